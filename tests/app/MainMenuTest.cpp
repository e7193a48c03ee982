#include "LaunchedAppTest.h"

#include "app/MainWindow.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

namespace {

using MainMenuTest = LaunchedAppTest;

QMenu* menuTitled(const MainWindow& window, const QString& title) {
    for (QAction* action : window.menuBar()->actions()) {
        if (action->text() == title) {
            return action->menu();
        }
    }
    return nullptr;
}

QAction* itemTitled(const MainWindow& window, const QString& menu, const QString& title) {
    for (QAction* action : menuTitled(window, menu)->actions()) {
        if (action->text() == title) {
            return action;
        }
    }
    return nullptr;
}

// Each menu as titles with their shortcuts ("—" for a separator).
QStringList describe(const QMenu* menu) {
    QStringList items;
    for (const QAction* action : menu->actions()) {
        items.append(action->isSeparator() ? QStringLiteral("—")
                                           : action->text() + QLatin1Char('|') +
                                                 action->shortcut().toString(QKeySequence::PortableText));
    }
    return items;
}

TEST_F(MainMenuTest, MenusCarryTheirItemsAndShortcuts) {
    launch();
    struct Case {
        QString menu;
        QStringList items;
    };
    const Case cases[] = {
        {QStringLiteral("Файл"),
         {QStringLiteral("Новый счёт|Ctrl+N"), QStringLiteral("Акт сверки…|Ctrl+Shift+N"),
          QStringLiteral("Импорт контрагентов…|Ctrl+Shift+I"),
          QStringLiteral("Импорт счетов (Кельвара)…|Ctrl+Shift+J"), QStringLiteral("—"),
          QStringLiteral("Настройки…|Ctrl+,"), QStringLiteral("—"), QStringLiteral("Закрыть окно|Ctrl+W"),
          QStringLiteral("—"), QStringLiteral("Завершить Зарник|Ctrl+Q")}},
        {QStringLiteral("Правка"),
         {QStringLiteral("Отменить|Ctrl+Z"), QStringLiteral("Повторить|Ctrl+Shift+Z"), QStringLiteral("—"),
          QStringLiteral("Вырезать|Ctrl+X"), QStringLiteral("Копировать|Ctrl+C"),
          QStringLiteral("Вставить|Ctrl+V"), QStringLiteral("Всё выделить|Ctrl+A")}},
        {QStringLiteral("Окно"),
         {QStringLiteral("Свернуть|Ctrl+M"), QStringLiteral("Увеличить|"), QStringLiteral("—")}},
        {QStringLiteral("Справка"), {QStringLiteral("О Зарнике|")}},
    };
    QStringList menus;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.menu.toStdString());
        menus.append(c.menu);
        const QMenu* menu = menuTitled(window(), c.menu);
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(describe(menu), c.items);
    }
    QStringList shown;
    for (const QAction* action : window().menuBar()->actions()) {
        shown.append(action->text());
    }
    EXPECT_EQ(shown, menus);
}

class ShortcutTest : public LaunchedAppTest {
protected:
    void SetUp() override {
        LaunchedAppTest::SetUp();
        launch();
        window().activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window()));
    }
};

TEST_F(ShortcutTest, ImportShortcutsAskForTheirFiles) {
    QTest::keyClick(&window(), Qt::Key_I, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_EQ(dialogs.openRequests.size(), 1);
    EXPECT_TRUE(dialogs.openRequests[0].nameFilters.join(' ').contains(QStringLiteral("*.csv")));

    QTest::keyClick(&window(), Qt::Key_J, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_EQ(dialogs.openRequests.size(), 2);
    EXPECT_EQ(dialogs.openRequests[1].nameFilters, QStringList{QStringLiteral("JSON (*.json)")});
}

TEST_F(ShortcutTest, CtrlWClosesTheActiveWindow) {
    QTest::keyClick(&window(), Qt::Key_W, Qt::ControlModifier);
    EXPECT_FALSE(window().isVisible());
    // The delegate keeps the closed main window.
    EXPECT_EQ(delegate->mainWindow(), &window());
}

TEST_F(ShortcutTest, TheMenusShortcutsServeAnotherWindowInFront) {
    QWidget other;
    other.show();
    QApplication::setActiveWindow(&other);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));

    QTest::keyClick(&other, Qt::Key_W, Qt::ControlModifier);

    EXPECT_FALSE(other.isVisible());
    EXPECT_TRUE(window().isVisible());
}

TEST_F(MainMenuTest, EditCommandsActOnTheFocusedField) {
    launch();
    QLineEdit field(QStringLiteral("пакет 105х190"));
    field.show();
    field.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&field));
    field.setFocus();
    field.deselect();

    itemTitled(window(), QStringLiteral("Правка"), QStringLiteral("Всё выделить"))->trigger();
    EXPECT_EQ(field.selectedText(), QStringLiteral("пакет 105х190"));

    itemTitled(window(), QStringLiteral("Правка"), QStringLiteral("Вырезать"))->trigger();
    EXPECT_TRUE(field.text().isEmpty());
    itemTitled(window(), QStringLiteral("Правка"), QStringLiteral("Отменить"))->trigger();
    EXPECT_EQ(field.text(), QStringLiteral("пакет 105х190"));
}

TEST_F(MainMenuTest, WindowMenuListsTheOpenWindowsWithTheActiveOneTicked) {
    launch();
    window().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window()));
    QMenu* menu = menuTitled(window(), QStringLiteral("Окно"));

    for (int opening = 0; opening < 2; ++opening) {
        SCOPED_TRACE(opening);
        Q_EMIT menu->aboutToShow();
        const QList<QAction*> items = menu->actions();
        ASSERT_EQ(items.size(), 4); // listed once, however often the menu opens
        EXPECT_EQ(items[3]->text(), QStringLiteral("Зарник"));
        EXPECT_TRUE(items[3]->isChecked());
    }
}

} // namespace
