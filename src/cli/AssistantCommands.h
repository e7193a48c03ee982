#pragma once

#include <QStringList>

namespace AssistantCommands {

// "--ai-intent": prints how the assistant's rules read a request and what it would do; changes nothing.
int aiIntent(const QStringList& args, qsizetype index);

} // namespace AssistantCommands
