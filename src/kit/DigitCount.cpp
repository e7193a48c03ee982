/*
 * Checks a line edit's text against the allowed digit counts, once when the watch begins and again
 * on each change. The verdict sets only the text colour and the accessible description, so unfit
 * input stays in the field.
 */
#include "kit/DigitCount.h"

#include <QLineEdit>

#include <algorithm>

namespace DigitCount {

namespace {

const QColor kWrongColour(0xFF, 0x3B, 0x30);

void show(QLineEdit* field, const QList<int>& lengths, const QString& rule) {
    const QString text = field->text();
    field->setAccessibleDescription(description(text, lengths, rule));
    if (fits(text, lengths)) {
        field->setPalette(QPalette()); // the window's own colours again, whatever the theme
        return;
    }
    QPalette palette = field->palette();
    palette.setColor(QPalette::Text, kWrongColour);
    field->setPalette(palette);
}

} // namespace

bool fits(const QString& text, const QList<int>& lengths) {
    const QString code = text.trimmed();
    // Length is taken after trimming: with {8, 10}, "12345678 " fits and "123456789" does not. The
    // range test takes ASCII digits only, where QChar::isDigit would let other scripts' digits
    // through.
    return code.isEmpty() ||
           (lengths.contains(int(code.size())) &&
            std::all_of(code.begin(), code.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }));
}

QString description(const QString& text, const QList<int>& lengths, const QString& rule) {
    return fits(text, lengths) ? rule : QStringLiteral("Неверно: нужно ") + rule;
}

void watch(QLineEdit* field, const QList<int>& lengths, const QString& rule) {
    field->setToolTip(rule);
    // textChanged tells only of later edits, so text already there is judged now.
    show(field, lengths, rule);
    // The lambda copies lengths and rule, since the references may not outlive this call; the
    // field as context ends the connection with it.
    QObject::connect(field, &QLineEdit::textChanged, field,
                     [field, lengths, rule] { show(field, lengths, rule); });
}

// An empty field shows the digits it takes; it keeps the name it has (the label's).
void watchBik(QLineEdit* field) {
    watch(field, {9}, QStringLiteral("БИК — 9 цифр"));
    field->setPlaceholderText(QStringLiteral("9 цифр"));
}

void watchOkpo(QLineEdit* field) {
    watch(field, {8, 10}, QStringLiteral("ОКПО — 8 цифр у организации, 10 у ИП"));
    field->setPlaceholderText(QStringLiteral("8 или 10 цифр"));
}

} // namespace DigitCount
