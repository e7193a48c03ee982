#pragma once

// The letter of the e-mail sheet: its templates filled in and its addresses checked.

#include "model/Settings.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace MailDraft {

// Replaces every "{cp}", then "{number}", then "{date}" ("d MMMM yyyy", ru_RU, local day), then "{org}";
// each step works on the result of the one before.
QString fillTemplate(const QString& text, const QString& counterparty, const QString& number,
                     const QDateTime& date, const QString& organization);

// One address as a whole: something@something.something with neither "@" nor white space in the parts
// and no control character anywhere (a line break at the end included).
bool isAddress(const QString& text);

// The sender's own address when a copy to self is asked for, is an address and is not the recipient.
std::optional<QString> copyRecipient(const EmailSettings& account, const QString& recipient);

} // namespace MailDraft
