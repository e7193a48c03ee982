#pragma once

// A date field to readers: a spin button named by its label whose day, month and year are its
// children, spin buttons with values of their own; the value of the field is that of the part being
// edited (Qt's own reads 0 for a date). Its text is the field's text, caret and all.

class QAccessibleInterface;
class QDateTimeEdit;

namespace AccessibleDateField {

QAccessibleInterface* make(QDateTimeEdit* field);

// Tells a reader that the part being edited has the focus, by name and value. Call after the field's
// own focus was told, and as the part changes.
void announcePart(QDateTimeEdit* field);

} // namespace AccessibleDateField
