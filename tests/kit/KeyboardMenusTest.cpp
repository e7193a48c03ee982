#include "kit/KeyboardMenus.h"
#include "kit/KeyboardTableView.h"
#include "kit/ListTable.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QStandardItemModel>
#include <QTest>

#include <gtest/gtest.h>

namespace {

QStringList textsOf(const QMenu& menu) {
    QStringList texts;
    for (const QAction* action : menu.actions()) {
        texts.append(action->text());
    }
    return texts;
}

TEST(KeyboardMenus, EachEntryGetsALetterOfItsOwn) {
    struct Case {
        const char* name;
        QStringList titles;
        QStringList marked;
    };
    const QList<Case> cases{
        {"first letters of words",
         {"Открыть", "Дублировать", "Отправить по почте…", "Акт сверки…", "Удалить"},
         {"&Открыть", "&Дублировать", "Отправить &по почте…", "&Акт сверки…", "&Удалить"}},
        {"a letter inside the word when the words' letters are taken",
         {"Открыть", "Отметить", "Оплата"},
         {"&Открыть", "О&тметить", "О&плата"}},
        {"the case of a letter does not tell it apart",
         {"Экспорт в XLS…", "экран"},
         {"&Экспорт в XLS…", "э&кран"}},
        {"an author's mnemonic leaves the menu as it is", {"&Файл", "Правка"}, {"&Файл", "Правка"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QMenu menu;
        for (const QString& title : c.titles) {
            menu.addAction(title);
        }
        KeyboardMenus::assignMnemonics(&menu);
        EXPECT_EQ(textsOf(menu), c.marked);
    }
}

// Texts change between openings (a count in a title, an entry hidden): the letters are given anew,
// hidden entries keep none and separators are passed over.
TEST(KeyboardMenus, LettersFollowTheEntriesAsTheyChange) {
    QMenu menu;
    QAction* open = menu.addAction(QStringLiteral("Открыть"));
    menu.addSeparator();
    QAction* remove = menu.addAction(QStringLiteral("Удалить счёт"));
    KeyboardMenus::assignMnemonics(&menu);
    EXPECT_EQ(textsOf(menu), (QStringList{"&Открыть", "", "&Удалить счёт"}));

    open->setVisible(false);
    remove->setText(QStringLiteral("Удалить счета (2)"));
    KeyboardMenus::assignMnemonics(&menu);
    EXPECT_EQ(textsOf(menu), (QStringList{"Открыть", "", "&Удалить счета (2)"}));
}

// A list's context menu opened by the keyboard has its first available entry current, and a letter
// runs its entry; opened by the mouse, nothing is current.
class KeyboardMenuTest : public ::testing::Test {
protected:
    void SetUp() override {
        KeyboardMenus::install();
        model.setColumnCount(1);
        for (const char* text : {"a", "b"}) {
            model.appendRow(new QStandardItem(QString::fromLatin1(text)));
        }
        table.setModel(&model);
        ListTable::setUp(&table);
        menu = ListTable::contextMenu(&table, &table,
                                      {{QStringLiteral("Открыть"), [this] { ran.append("open"); }},
                                       {QStringLiteral("Дублировать"), [this] { ran.append("copy"); }},
                                       {QStringLiteral("Удалить"), [this] { ran.append("delete"); }}},
                                      [this] { menu->actions().first()->setEnabled(firstEnabled); });
        table.resize(300, 200);
        table.show();
        table.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&table));
        table.setFocus(Qt::TabFocusReason);
    }
    void TearDown() override { menu->hide(); }

    void openBy(QContextMenuEvent::Reason reason) {
        const QPoint at = table.visualRect(model.index(0, 0)).center();
        QContextMenuEvent event(reason, at, table.viewport()->mapToGlobal(at));
        QApplication::sendEvent(table.viewport(), &event);
        ASSERT_TRUE(QTest::qWaitFor([this] { return menu->isVisible(); }));
        QCoreApplication::processEvents();
    }

    QStandardItemModel model;
    KeyboardTableView table;
    QMenu* menu = nullptr;
    bool firstEnabled = true;
    QStringList ran;
};

TEST_F(KeyboardMenuTest, OpenedByKeyboardItsFirstEntryIsCurrent) {
    QTest::keyClick(&table, Qt::Key_F10, Qt::ShiftModifier);
    ASSERT_TRUE(QTest::qWaitFor([this] { return menu->isVisible() && menu->activeAction(); }));
    EXPECT_EQ(menu->activeAction(), menu->actions().at(0));
    QTest::keyClick(menu, Qt::Key_Return);
    EXPECT_EQ(ran, QStringList{"open"});
}

TEST_F(KeyboardMenuTest, AnUnavailableFirstEntryIsPassedOver) {
    firstEnabled = false;
    openBy(QContextMenuEvent::Keyboard);
    ASSERT_TRUE(QTest::qWaitFor([this] { return menu->activeAction(); }));
    EXPECT_EQ(menu->activeAction(), menu->actions().at(1));
}

TEST_F(KeyboardMenuTest, OpenedByMouseNothingIsCurrent) {
    openBy(QContextMenuEvent::Mouse);
    EXPECT_EQ(menu->activeAction(), nullptr);
}

TEST_F(KeyboardMenuTest, ALetterRunsItsEntry) {
    openBy(QContextMenuEvent::Keyboard);
    EXPECT_EQ(textsOf(*menu), (QStringList{"&Открыть", "&Дублировать", "&Удалить"}));
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QStringLiteral("д"));
    QApplication::sendEvent(menu, &press);
    EXPECT_EQ(ran, QStringList{"copy"});
}

} // namespace
