/*
 * Sends key events with explicit text and modifiers to a line edit, a text area and a menu, to
 * check that the filter from ChordKeys::install() drops only the text of a chord. The fixture
 * installs the filter first, then fills and activates a window, since focus and mnemonics need an
 * active one. One test checks what gets typed, the others that shortcuts, label mnemonics and menu
 * letters still act.
 */
#include "kit/ChordKeys.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// Qt names a letter key by its capital's code point.
const auto kEf = Qt::Key(u'Ф');
// The Cyrillic letter, not Latin H: it has to match the mnemonic in the «&Номер» label.
const auto kEn = Qt::Key(u'Н');

// A window of two labelled fields and a text area, with the chord filter on.
class ChordKeysTest : public ::testing::Test {
protected:
    // The fields are created without a parent; adding them to the layout hands them to the window,
    // which deletes them.
    ChordKeysTest()
        : filter(ChordKeys::install()) {
        auto* layout = new QVBoxLayout(&window);
        auto* label = new QLabel(QStringLiteral("&Номер"));
        // The buddy gives Alt+Н its target: a label's mnemonic moves the focus to its buddy.
        label->setBuddy(number);
        layout->addWidget(field);
        layout->addWidget(label);
        layout->addWidget(number);
        layout->addWidget(area);
        window.show();
        window.activateWindow();
        // EXPECT is used because ASSERT returns from the function, which a constructor does not
        // allow.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    // Deleting the filter also detaches it from Qt's event delivery, so filters do not pile up
    // from test to test. It goes before the window, as members are destroyed after this body.
    ~ChordKeysTest() override { delete filter; }

    QObject* filter;
    QWidget window;
    QLineEdit* field = new QLineEdit;
    QLineEdit* number = new QLineEdit;
    QPlainTextEdit* area = new QPlainTextEdit;
};

TEST_F(ChordKeysTest, ChordsTypeNothingWhileAltGrAndPlainKeysDo) {
    struct Case {
        const char* name;
        Qt::Key key;
        QString text;
        Qt::KeyboardModifiers modifiers;
        QString typed;
    };
    // An empty last column means that nothing may be typed. AltGr arrives as GroupSwitchModifier
    // rather than AltModifier, so its «₽» must get through, as must Shift and keypad keys.
    const Case cases[] = {
        {"Alt+F", Qt::Key_F, QStringLiteral("f"), Qt::AltModifier, {}},
        {"Alt+Ф", kEf, QStringLiteral("ф"), Qt::AltModifier, {}},
        {"Alt+Shift+Ф", kEf, QStringLiteral("Ф"), Qt::AltModifier | Qt::ShiftModifier, {}},
        {"Meta+F", Qt::Key_F, QStringLiteral("f"), Qt::MetaModifier, {}},
        {"Ctrl+Alt+F", Qt::Key_F, QStringLiteral("f"), Qt::ControlModifier | Qt::AltModifier, {}},
        {"AltGr+8", Qt::Key_8, QStringLiteral("₽"), Qt::GroupSwitchModifier, QStringLiteral("₽")},
        {"Ф", kEf, QStringLiteral("ф"), Qt::NoModifier, QStringLiteral("ф")},
        {"Shift+Ф", kEf, QStringLiteral("Ф"), Qt::ShiftModifier, QStringLiteral("Ф")},
        {"keypad 5", Qt::Key_5, QStringLiteral("5"), Qt::KeypadModifier, QStringLiteral("5")},
    };
    // The two widgets handle key text in separate code, so each chord is tried in both.
    for (QWidget* target : {static_cast<QWidget*>(field), static_cast<QWidget*>(area)}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " in " + target->metaObject()->className());
            field->clear();
            area->clear();
            target->setFocus();
            ASSERT_TRUE(QTest::qWaitFor([&] { return target->hasFocus(); }));
            // The text is passed explicitly, so the chord arrives carrying a letter that an
            // unfiltered field could insert.
            QTest::sendKeyEvent(QTest::Click, target, c.key, c.text, c.modifiers);
            const QString shown = target == field ? field->text() : area->toPlainText();
            EXPECT_EQ(shown, c.typed);
        }
    }
}

// Without their text the chords still do what their keys say.
TEST_F(ChordKeysTest, CommandsAndTheWindowsMnemonicsStillWork) {
    field->setText(QStringLiteral("5ф"));
    field->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return field->hasFocus(); }));
    // Ctrl+A carries the control character 0x01 as its text; the command has to come from the key
    // and modifier.
    QTest::sendKeyEvent(QTest::Click, field, Qt::Key_A, QStringLiteral("\x01"), Qt::ControlModifier);
    EXPECT_EQ(field->selectedText(), QStringLiteral("5ф"));

    field->setText(QStringLiteral("5"));
    // The mnemonic must work and the letter must land in neither field: the first stays «5» and
    // the second empty.
    QTest::sendKeyEvent(QTest::Click, field, kEn, QStringLiteral("н"), Qt::AltModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return number->hasFocus(); })) << "Alt+Н went to «Номер»";
    EXPECT_EQ(field->text(), QStringLiteral("5"));
    EXPECT_EQ(number->text(), QString());
}

// A menu takes no text: its letters work with Alt as without.
TEST_F(ChordKeysTest, AnOpenMenusLettersWorkWithAlt) {
    QMenu menu;
    bool opened = false;
    QObject::connect(menu.addAction(QStringLiteral("&Файл")), &QAction::triggered,
                     [&opened] { opened = true; });
    menu.popup(window.geometry().center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu.isVisible(); }));
    // Sent to the menu itself. The letter triggers the action during the call, so the flag can be
    // read straight after.
    QTest::sendKeyEvent(QTest::Click, &menu, kEf, QStringLiteral("ф"), Qt::AltModifier);
    EXPECT_TRUE(opened);
}

} // namespace
