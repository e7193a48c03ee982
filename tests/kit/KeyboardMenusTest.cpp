/*
 * Checks the letters put into menu titles, the current entry and letters of a list's context menu,
 * and the focus events a reader hears as a menu opens. Both fixtures call KeyboardMenus::install()
 * before a menu opens, then show and activate a real table. Menus are mostly opened by sending the
 * table key or context menu events, and the tests wait on the event loop before they read the
 * result.
 */
#include "kit/KeyboardMenus.h"
#include "kit/KeyboardTableView.h"
#include "kit/ListTable.h"

#include "AccessibleEvents.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QStandardItemModel>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <string>

#include <gtest/gtest.h>

namespace {

// Gives one text per action, hidden entries and separators included, so positions match those in
// the menu; a separator gives an empty text.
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
    // In the second case Открыть takes О, so Отметить, with no other word to turn to, gets т and
    // Оплата gets п. In the first case Отправить по почте… has a second word, so it gets the п of
    // по instead of a letter inside its first word.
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

    // The hidden entry still carries the mark of the first call, while the new text of the other
    // has none. The second call must remove one and add the other, and must not take the old mark
    // for an author's mnemonic, which would leave the menu as it is.
    open->setVisible(false);
    remove->setText(QStringLiteral("Удалить счета (2)"));
    KeyboardMenus::assignMnemonics(&menu);
    EXPECT_EQ(textsOf(menu), (QStringList{"Открыть", "", "&Удалить счета (2)"}));
}

// A list's context menu opens with its first available entry current, by the keyboard or the mouse,
// and a letter runs its entry.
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
        // The last callback reads firstEnabled when it runs, not here, so a test can change the
        // flag after SetUp() and before it opens the menu.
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
    // Takes down a popup the test left open before the table and model under it are destroyed.
    void TearDown() override { menu->hide(); }

    // The event goes to the viewport, whose coordinates visualRect() uses, and carries the centre
    // of the first row's cell for either reason.
    void openBy(QContextMenuEvent::Reason reason) {
        const QPoint at = table.visualRect(model.index(0, 0)).center();
        QContextMenuEvent event(reason, at, table.viewport()->mapToGlobal(at));
        QApplication::sendEvent(table.viewport(), &event);
        ASSERT_TRUE(QTest::qWaitFor([this] { return menu->isVisible(); }));
        // Lets whatever was queued while the menu opened run before the test looks at it.
        QCoreApplication::processEvents();
    }

    QStandardItemModel model;
    KeyboardTableView table;
    QMenu* menu = nullptr;
    bool firstEnabled = true;
    // Each entry appends its own word when it runs, so the list shows which entries ran and in
    // what order.
    QStringList ran;
};

TEST_F(KeyboardMenuTest, OpenedByKeyboardItsFirstEntryIsCurrent) {
    QTest::keyClick(&table, Qt::Key_F10, Qt::ShiftModifier);
    // Visibility alone is not enough to wait for, as the current entry may be set after the menu
    // is shown.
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

TEST_F(KeyboardMenuTest, OpenedByMouseItsFirstEntryIsCurrentToo) {
    openBy(QContextMenuEvent::Mouse);
    ASSERT_TRUE(QTest::qWaitFor([this] { return menu->activeAction(); }));
    EXPECT_EQ(menu->activeAction(), menu->actions().at(0));
}

TEST_F(KeyboardMenuTest, ALetterRunsItsEntry) {
    openBy(QContextMenuEvent::Keyboard);
    EXPECT_EQ(textsOf(*menu), (QStringList{"&Открыть", "&Дублировать", "&Удалить"}));
    // The key code is unknown and only the text says д, in lower case against the marked Д, so the
    // entry has to be found by the typed text and regardless of case.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QStringLiteral("д"));
    QApplication::sendEvent(menu, &press);
    EXPECT_EQ(ran, QStringList{"copy"});
}

} // namespace

// A table whose menu is its own actions, made anew by Qt at each opening and run in a loop of its own.
class ActionsMenuTest : public ::testing::Test {
protected:
    void SetUp() override {
        KeyboardMenus::install();
        model.setColumnCount(1);
        model.appendRow(new QStandardItem(QStringLiteral("17")));
        table.setModel(&model);
        table.setContextMenuPolicy(Qt::ActionsContextMenu);
        table.addAction(new QAction(QStringLiteral("Удалить оплату"), &table));
        table.resize(300, 200);
        table.show();
        table.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&table));
        table.setFocus(Qt::TabFocusReason);
        table.setCurrentIndex(model.index(0, 0));
    }

    // The entries of the menu `open` opens that a reader was told had the focus (as entries of that
    // menu it can read); the menu is then closed, when it has a current entry or after a while without.
    QStringList toldFocused(const std::function<void()>& open) {
        AccessibleEvents heard;
        QStringList told;
        // A menu run in a loop of its own keeps open() from returning until it closes, so the
        // events are read and the menu closed from a timer that fires inside that loop.
        QTimer poll;
        int ticks = 0;
        QObject::connect(&poll, &QTimer::timeout, &poll, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            // Ticks are counted only while a popup menu has no current entry. At 10 ms each, the
            // hundredth closes it after about a second, so such a menu cannot hold the test
            // forever.
            if (!menu || (!menu->activeAction() && ++ticks < 100)) {
                return;
            }
            for (const AccessibleEvents::Heard& event : heard.of(QAccessible::Focus)) {
                // Focus told for a table cell, or for an entry of another menu, does not count.
                if (event.valid && event.parent == menu) {
                    told.append(event.name);
                }
            }
            menu->close();
        });
        poll.start(10);
        open();
        // When open() returns with the popup still up, the wait keeps the timer and the locals it
        // refers to alive until the popup is gone.
        EXPECT_TRUE(QTest::qWaitFor([] { return !QApplication::activePopupWidget(); }));
        return told;
    }

    void send(QContextMenuEvent::Reason reason) {
        const QPoint at = table.visualRect(model.index(0, 0)).center();
        QContextMenuEvent event(reason, at, table.viewport()->mapToGlobal(at));
        QApplication::sendEvent(table.viewport(), &event);
    }

    QStandardItemModel model;
    KeyboardTableView table;
};

// Each opening tells its current entry, the second as the first, from the keyboard or the mouse.
TEST_F(ActionsMenuTest, EveryOpeningTellsItsCurrentEntry) {
    const struct {
        const char* name;
        std::function<void()> open;
    } openers[] = {
        {"Shift+F10", [this] { QTest::keyClick(&table, Qt::Key_F10, Qt::ShiftModifier); }},
        {"the Menu key", [this] { send(QContextMenuEvent::Keyboard); }},
        {"a right click", [this] { send(QContextMenuEvent::Mouse); }},
    };
    // Six openings on one table: from the second on, the menu is a new one with the same action,
    // so telling that works for the first menu alone would not pass.
    for (int round = 1; round <= 2; ++round) {
        for (const auto& opener : openers) {
            SCOPED_TRACE(std::string(opener.name) + ", opening " + std::to_string(round));
            const QStringList told = toldFocused(opener.open);
            EXPECT_TRUE(told.contains(QStringLiteral("Удалить оплату")))
                << told.join(QStringLiteral(" | ")).toStdString();
        }
    }
}

// An action in two menus that both live (a menu bar's and a list's): each menu, as it opens, tells the
// entry as its own.
TEST_F(ActionsMenuTest, AnActionInTwoMenusIsToldAsAnEntryOfTheMenuShown) {
    QAction* shared = table.actions().first();
    // The table stops building a menu from its actions, which leaves the shared action to the two
    // menus below.
    table.setContextMenuPolicy(Qt::CustomContextMenu);
    QMenu first(&table);
    QMenu second(&table);
    first.addAction(shared);
    second.addAction(shared);
    // The first menu comes back after the second has shown the action, so an entry still tied to
    // the menu shown before would be told with the wrong parent.
    for (QMenu* menu : {&first, &second, &first}) {
        SCOPED_TRACE(menu == &first ? "the first menu" : "the second menu");
        // A new listener for each opening keeps events of the previous menu out of the check.
        AccessibleEvents heard;
        // popup() returns at once, so the menu can be driven from here without a timer.
        menu->popup(table.viewport()->mapToGlobal(QPoint(10, 10)));
        ASSERT_TRUE(QTest::qWaitFor([menu] { return menu->isVisible(); }));
        menu->setActiveAction(shared);
        const QList<AccessibleEvents::Heard> focus = heard.of(QAccessible::Focus);
        EXPECT_TRUE(std::any_of(focus.begin(), focus.end(), [menu](const AccessibleEvents::Heard& event) {
            return event.valid && event.parent == menu && event.name == QStringLiteral("Удалить оплату");
        }));
        menu->close();
        ASSERT_TRUE(QTest::qWaitFor([menu] { return !menu->isVisible(); }));
    }
}
