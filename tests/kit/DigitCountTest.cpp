#include "kit/DigitCount.h"

#include <QAccessible>
#include <QLineEdit>

#include <gtest/gtest.h>

namespace {

// A text is right when empty or only digits of an allowed count; either way it stays as typed, and
// the field tells its rule, as wrong when it is broken.
TEST(DigitCountTest, AFieldTellsItsRuleAndWhenItsTextBreaksIt) {
    const QList<int> okpo{8, 10};
    const QString rule = QStringLiteral("8 цифр у организации, 10 у ИП");
    struct Case {
        const char* text;
        bool fits;
    };
    QLineEdit field;
    DigitCount::watch(&field, okpo, rule);
    const QColor usual = field.palette().color(QPalette::Text);
    for (const Case& c : {Case{"", true}, Case{"12345678", true}, Case{" 1234567890 ", true},
                          Case{"1234567", false}, Case{"123456789", false}, Case{"12345678901", false},
                          Case{"1234567a", false}, Case{"１２３４５６７８", false}, Case{"   ", true}}) {
        SCOPED_TRACE(c.text);
        const QString text = QString::fromUtf8(c.text);
        field.setText(text);
        EXPECT_EQ(DigitCount::fits(text, okpo), c.fits);
        EXPECT_EQ(field.text(), text);
        EXPECT_EQ(field.toolTip(), rule);
        QAccessibleInterface* read = QAccessible::queryAccessibleInterface(&field);
        EXPECT_EQ(read->text(QAccessible::Description),
                  c.fits ? rule : QStringLiteral("Неверно: нужно ") + rule);
        EXPECT_EQ(field.palette().color(QPalette::Text) == usual, c.fits);
    }
}

} // namespace
