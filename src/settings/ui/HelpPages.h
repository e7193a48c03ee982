#pragma once

#include "settings/ui/HelpBlock.h"

namespace HelpPages {

// The eight pages of the help window, in the order of its tabs.
const QList<HelpPage>& all();

} // namespace HelpPages
