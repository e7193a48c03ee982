/*
 * Builds real Qt widgets, asks QAccessible for their interfaces and compares roles, names, values,
 * states and children with what a screen reader should get. The fixture calls
 * Accessibility::install() before each test body, ahead of the first query, because Qt keeps the
 * interface it has once made for an object. Most tests then change a widget and read the same
 * interface again, so they also check that answers are computed live. The last test works on
 * events instead: it needs an active window and a focused field before it starts to record.
 */
#include "kit/Accessibility.h"

#include "kit/UI.h"

#include "AccessibleEvents.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QLineEdit>
#include <QTest>
#include <QToolBar>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

class AccessibilityTest : public ::testing::Test {
protected:
    // This runs once per test, so in a full run install() is called repeatedly in one process and
    // has to bear that.
    void SetUp() override { Accessibility::install(); }
};

// The object must have an accessible interface, since the result is used without a null check.
QAccessible::Role roleOf(QObject* object) {
    return QAccessible::queryAccessibleInterface(object)->role();
}

TEST_F(AccessibilityTest, PlainWidgetWindowsAreWindowsAndOthersKeepTheirRoles) {
    QWidget window;
    // Having a parent and no window flag makes this an ordinary child, so it must keep Client
    // while its parent becomes Window.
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
    // The menu has a widget parent and is still a top-level pop-up, so once shown it is looked for
    // under the application rather than only under its parent.
    QMenu menu(&window);
    menu.addAction(QStringLiteral("Открыть счёт"));
    QAccessibleInterface* app = QAccessible::queryAccessibleInterface(qApp);
    ASSERT_NE(app, nullptr);
    // The children are walked afresh on each call, so one lambda serves before, during and after
    // the pop-up.
    const auto children = [&] {
        QList<QObject*> objects;
        for (int i = 0; i < app->childCount(); ++i) {
            QAccessibleInterface* child = app->child(i);
            // A missing child is kept as a null entry, so a position in the list stays equal to
            // the index for child(); the lookup of the menu below relies on that.
            objects.append(child ? child->object() : nullptr);
            if (child) {
                // Going down by index and back up by child must agree, or a reader would lose its
                // place among the windows.
                EXPECT_EQ(app->indexOfChild(child), i);
            }
        }
        return objects;
    };
    EXPECT_TRUE(children().contains(&window));
    EXPECT_FALSE(children().contains(&menu));

    // popup() returns at once, where exec() would block the test until the menu closed.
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

// A drop-down list is named by its label, whether a form row or a label's buddy gives it, and reads its
// entry as its value and text; one without any label still says its entry.
TEST_F(AccessibilityTest, ADropDownListIsNamedByItsLabelAndGivesItsEntryAsValue) {
    QWidget window;
    auto* rate = new QComboBox;
    rate->addItems({QStringLiteral("20%"), QStringLiteral("Без НДС")});
    auto* theme = new QComboBox;
    theme->addItems({QStringLiteral("Системная"), QStringLiteral("Тёмная")});
    auto* themeLabel = new QLabel(QStringLiteral("Тема оформления"));
    themeLabel->setBuddy(theme);
    auto* bare = new QComboBox;
    bare->addItem(QStringLiteral("Все"));
    auto* layout = new QVBoxLayout(&window);
    // The rate box gets no buddy or accessible name here: «НДС» is given only as the row's
    // caption, so the name expected below has to come through formRow.
    layout->addWidget(UI::formRow({{QStringLiteral("НДС"), rate, std::nullopt, std::nullopt}}, 80, 8, 0));
    layout->addWidget(themeLabel);
    layout->addWidget(theme);
    layout->addWidget(bare);
    // Moves off the first entry, so the value «Тёмная» shows that the current entry is read and
    // not just entry 0.
    theme->setCurrentIndex(1);

    struct Case {
        QComboBox* box;
        QString name;
        QString value;
    };
    // The three ways to a name: a form row's caption, a buddy label, and no label at all, where
    // «Все» serves as both name and value.
    for (const Case& c : {Case{rate, QStringLiteral("НДС"), QStringLiteral("20%")},
                          Case{theme, QStringLiteral("Тема оформления"), QStringLiteral("Тёмная")},
                          Case{bare, QStringLiteral("Все"), QStringLiteral("Все")}}) {
        SCOPED_TRACE(c.name.toStdString());
        QAccessibleInterface* list = QAccessible::queryAccessibleInterface(c.box);
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->role(), QAccessible::ComboBox);
        EXPECT_EQ(list->text(QAccessible::Name), c.name);
        EXPECT_EQ(list->text(QAccessible::Value), c.value);
        ASSERT_NE(list->textInterface(), nullptr);
        // Reads from 0 to characterCount(), so a wrong count shows up as cut or surplus text.
        EXPECT_EQ(list->textInterface()->text(0, list->textInterface()->characterCount()), c.value);
        ASSERT_EQ(list->childCount(), 1);
        // The only child of a list that can't be edited is its pop-up view, expected even though
        // the list has not been opened.
        EXPECT_EQ(list->child(0)->object(), static_cast<QObject*>(c.box->view()));
        EXPECT_EQ(list->indexOfChild(list->child(0)), 0);
    }
    // Only the value may follow the entry: after the switch to index 1 it is «Без НДС», while the
    // name stays «НДС».
    rate->setCurrentIndex(1);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(rate)->text(QAccessible::Value),
              QStringLiteral("Без НДС"));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(rate)->text(QAccessible::Name), QStringLiteral("НДС"));

    // An editable list's text is its field's.
    auto* editable = new QComboBox(&window);
    // Has to come before lineEdit() is used, which returns null for a combo box that is not
    // editable.
    editable->setEditable(true);
    editable->setAccessibleName(QStringLiteral("Организация"));
    editable->lineEdit()->setText(QStringLiteral("ООО Ромашка"));
    QAccessibleInterface* field = QAccessible::queryAccessibleInterface(editable);
    EXPECT_EQ(field->text(QAccessible::Name), QStringLiteral("Организация"));
    EXPECT_EQ(field->text(QAccessible::Value), QStringLiteral("ООО Ромашка"));
    // An editable list has its field as a second child; the field is at index 1, after the view.
    EXPECT_EQ(field->childCount(), 2);
    EXPECT_EQ(field->child(1)->object(), static_cast<QObject*>(editable->lineEdit()));
}

// Tool bar buttons that switch pages are page tabs of a page tab list: only the tabs are its children,
// the checked one is selected. (The events a reader hears are seen on the desktop's bus end to end.)
TEST_F(AccessibilityTest, AToolBarShownAsTabsIsAPageTabList) {
    QWidget window;
    auto* toolbar = new QToolBar(&window);
    toolbar->setAccessibleName(QStringLiteral("Вкладки настроек"));
    QList<QAction*> actions;
    for (const QString& title :
         {QStringLiteral("Общие"), QStringLiteral("Организация"), QStringLiteral("Email")}) {
        QAction* action = toolbar->addAction(title);
        // Being checkable is what sets the three page actions apart from the separator and the
        // help action added later.
        action->setCheckable(true);
        actions.append(action);
    }
    toolbar->addSeparator();
    toolbar->addAction(QStringLiteral("Справка")); // not a tab
    int switchedTo = -1;
    for (int i = 0; i < actions.size(); ++i) {
        // triggered is not emitted by setChecked(), so the handler can set the checks without
        // calling itself, and the initial check below leaves switchedTo at -1. The index is
        // captured by value because the loop variable is gone when the handler runs.
        QObject::connect(actions.at(i), &QAction::triggered, &window, [&, i] {
            switchedTo = i;
            for (int j = 0; j < actions.size(); ++j) {
                // Keeps exactly one action checked, whatever the click did to the pressed one: for
                // i = 2 the states become false, false, true.
                actions.at(j)->setChecked(j == i);
            }
        });
    }
    Accessibility::showAsTabs(toolbar);
    actions.first()->setChecked(true);
    window.show();

    QAccessibleInterface* strip = QAccessible::queryAccessibleInterface(toolbar);
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(strip->role(), QAccessible::PageTabList);
    EXPECT_EQ(strip->text(QAccessible::Name), QStringLiteral("Вкладки настроек"));
    // The bar holds five actions, three pages, a separator and the help action, and only the pages
    // count.
    ASSERT_EQ(strip->childCount(), 3);
    const QStringList names{QStringLiteral("Общие"), QStringLiteral("Организация"), QStringLiteral("Email")};
    for (int i = 0; i < 3; ++i) {
        QAccessibleInterface* tab = strip->child(i);
        ASSERT_NE(tab, nullptr);
        EXPECT_EQ(tab->role(), QAccessible::PageTab);
        EXPECT_EQ(tab->text(QAccessible::Name), names.at(i));
        // A QAction without a tool tip of its own gives its text as the tip, so a description
        // taken from there would repeat the name.
        EXPECT_EQ(tab->text(QAccessible::Description), QString()) << "not the title twice";
        EXPECT_EQ(strip->indexOfChild(tab), i);
        EXPECT_EQ(tab->parent(), strip);
        EXPECT_TRUE(tab->state().selectable);
        // The underlying actions are checkable, but a tab is to be told as selected or not, never
        // as a check box.
        EXPECT_FALSE(tab->state().checkable);
        EXPECT_EQ(tab->state().selected, i == 0);
    }

    QAccessibleInterface* third = strip->child(2);
    // Pressing through the accessible interface must reach the action's own handler: switchedTo
    // goes from -1 to 2 and the selection moves from the first tab to the third.
    third->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(switchedTo, 2);
    EXPECT_TRUE(third->state().selected);
    EXPECT_FALSE(strip->child(0)->state().selected);
}

// A status line is a status bar named by its text; an error line is an alert described as an error,
// and a status bar again when the next text is not one.
TEST_F(AccessibilityTest, AStatusLineIsToldWhenItChangesAndSaysItsErrors) {
    QWidget window;
    auto* line = new QLabel(&window);
    // This description is the base text: an error appends to it, and clearing the error must bring
    // it back unchanged.
    line->setAccessibleDescription(QStringLiteral("Результат проверки"));
    Accessibility::announceChanges(line);
    window.show();
    // The one pointer is used to the end of the test, so the role has to change within a living
    // interface rather than by replacing it.
    QAccessibleInterface* status = QAccessible::queryAccessibleInterface(line);
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->role(), QAccessible::StatusBar);

    line->setText(QStringLiteral("Подключаемся к smtp.example.ru:465…"));
    EXPECT_EQ(status->text(QAccessible::Name), QStringLiteral("Подключаемся к smtp.example.ru:465…"));

    // The flag is set before the text, so the line is already marked as an error when its text
    // changes.
    Accessibility::setError(line, true);
    line->setText(QStringLiteral("Сервер не отвечает"));
    EXPECT_EQ(status->role(), QAccessible::AlertMessage);
    EXPECT_EQ(status->text(QAccessible::Name), QStringLiteral("Сервер не отвечает"));
    EXPECT_EQ(status->text(QAccessible::Description), QStringLiteral("Результат проверки, ошибка"));

    // Both the role and the «, ошибка» ending must go, or an ordinary message would still be read
    // as a failure.
    Accessibility::setError(line, false);
    line->setText(QStringLiteral("Подключение и авторизация — ОК."));
    EXPECT_EQ(status->role(), QAccessible::StatusBar);
    EXPECT_EQ(status->text(QAccessible::Description), QStringLiteral("Результат проверки"));
}

} // namespace

// Cleared, the window's focus is no widget's, and a reader hears the window rather than the widget that
// lost the focus.
TEST_F(AccessibilityTest, ClearingAWindowsFocusTellsTheWindow) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* field = new QLineEdit;
    layout->addWidget(field);
    window.show();
    window.activateWindow();
    // A widget has the keyboard focus only in the active window, so without this wait the focus
    // step below could not succeed.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    field->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([field] { return field->hasFocus(); }));
    // Created only once the field has the focus, so the event of the field gaining it is not among
    // those checked.
    AccessibleEvents heard;
    Accessibility::clearFocus(&window);
    EXPECT_EQ(QApplication::focusWidget(), nullptr);
    const QList<AccessibleEvents::Heard> focus = heard.of(QAccessible::Focus);
    // Stops here on an empty list: the loop would pass without checking anything, and last() needs
    // an element.
    ASSERT_FALSE(focus.isEmpty());
    for (const AccessibleEvents::Heard& event : focus) {
        EXPECT_NE(event.object, field);
    }
    EXPECT_EQ(focus.last().object, &window);
}
