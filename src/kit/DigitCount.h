#pragma once

// A field for a code of a fixed number of digits (БИК, ОКПО) tells its rule: the rule is the field's
// tool tip and description, and a text that breaks it turns red and is described as wrong. What was
// typed is kept as it is.

#include <QList>
#include <QString>

class QLineEdit;

namespace DigitCount {

// `lengths`: the counts of digits allowed; `rule`: what the field's description says, as «9 цифр».
void watch(QLineEdit* field, const QList<int>& lengths, const QString& rule);
// The bank's БИК (9 digits) and the ОКПО (8 for an organisation, 10 for a sole trader); the field's
// placeholder becomes the digits it takes.
void watchBik(QLineEdit* field);
void watchOkpo(QLineEdit* field);
// Whether the text, trimmed, is empty or only digits of one of the lengths.
bool fits(const QString& text, const QList<int>& lengths);
// The description the field has for that text.
QString description(const QString& text, const QList<int>& lengths, const QString& rule);

} // namespace DigitCount
