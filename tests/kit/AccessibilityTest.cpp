#include "kit/Accessibility.h"

#include <QAccessible>
#include <QApplication>
#include <QDialog>
#include <QMainWindow>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class AccessibilityTest : public ::testing::Test {
protected:
    void SetUp() override { Accessibility::install(); }
};

QAccessible::Role roleOf(QObject* object) {
    return QAccessible::queryAccessibleInterface(object)->role();
}

TEST_F(AccessibilityTest, PlainWidgetWindowsAreWindowsAndOthersKeepTheirRoles) {
    QWidget window;
    QWidget* inside = new QWidget(&window);
    QDialog dialog;
    QMainWindow main;
    EXPECT_EQ(roleOf(&window), QAccessible::Window);
    EXPECT_EQ(roleOf(inside), QAccessible::Client);
    EXPECT_EQ(roleOf(&dialog), QAccessible::Dialog);
    EXPECT_EQ(roleOf(&main), QAccessible::Window);
}

// A shown pop-up is among the application's children, as a walk down from it finds it.
TEST_F(AccessibilityTest, AShownPopUpIsAChildOfTheApplication) {
    QWidget window;
    window.show();
    QMenu menu(&window);
    menu.addAction(QStringLiteral("Открыть счёт"));
    QAccessibleInterface* app = QAccessible::queryAccessibleInterface(qApp);
    ASSERT_NE(app, nullptr);
    const auto children = [&] {
        QList<QObject*> objects;
        for (int i = 0; i < app->childCount(); ++i) {
            QAccessibleInterface* child = app->child(i);
            objects.append(child ? child->object() : nullptr);
            if (child) {
                EXPECT_EQ(app->indexOfChild(child), i);
            }
        }
        return objects;
    };
    EXPECT_TRUE(children().contains(&window));
    EXPECT_FALSE(children().contains(&menu));

    menu.popup(window.geometry().center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu.isVisible(); }));
    EXPECT_TRUE(children().contains(&menu));
    QAccessibleInterface* shown = app->child(int(children().indexOf(&menu)));
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->role(), QAccessible::PopupMenu);
    ASSERT_EQ(shown->childCount(), 1);
    EXPECT_EQ(shown->child(0)->text(QAccessible::Name), QStringLiteral("Открыть счёт"));

    menu.hide();
    EXPECT_FALSE(children().contains(&menu));
}

} // namespace
