/*
 * Checks keyboard movement between the sections of a window whose toolbar buttons switch the pages
 * of a stack. SectionKeys::install receives the window, the bar and the section actions; a key
 * then has to end in the action's triggered signal, whose handler select() changes the page and
 * the check marks. The tests send keys to the widget holding the focus and compare the page, the
 * checked action, the focus and the accessibility events. The actions must exist and one section
 * must be current before install is called, and the window must be active before focus can be
 * checked.
 */
#include "kit/SectionKeys.h"

#include "AccessibleEvents.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTableWidget>
#include <QStackedWidget>
#include <QTest>
#include <QToolBar>
#include <QVBoxLayout>

#include <functional>

#include <gtest/gtest.h>

namespace {

// A window of three sections picked from a toolbar, each with one field.
class SectionKeysTest : public ::testing::Test {
protected:
    // Adding the bar and the stack to the layout hands them to window, which deletes them with
    // itself; the actions belong to the bar and the fields to the stack.
    SectionKeysTest() {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(bar);
        layout->addWidget(stack);
        for (int i = 0; i < 3; ++i) {
            QAction* action = bar->addAction(QStringLiteral("Раздел %1").arg(i + 1));
            action->setCheckable(true);
            // i is captured by value, so each action keeps its own index after the loop has moved
            // on.
            QObject::connect(action, &QAction::triggered, &window, [this, i] { select(i); });
            sections.append(action);
            fields.append(new QLineEdit);
            stack->addWidget(fields.last());
        }
        select(0);
        SectionKeys::install(&window, bar, sections);
        window.show();
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    void select(int index) {
        stack->setCurrentIndex(index);
        for (int i = 0; i < sections.size(); ++i) {
            // Triggering a checkable action flips its mark before the handler runs, so choosing
            // the current section again would uncheck it. Setting all the marks from the index
            // restores exactly one.
            sections[i]->setChecked(i == index);
        }
    }
    // Actions themselves take no focus; the toolbar's button for the action does, so the focus
    // checks compare against this widget.
    QWidget* button(int index) const { return bar->widgetForAction(sections[index]); }

    QWidget window;
    QToolBar* bar = new QToolBar;
    QStackedWidget* stack = new QStackedWidget;
    QList<QAction*> sections;
    QList<QLineEdit*> fields;
};

TEST_F(SectionKeysTest, TabReachesTheCurrentSectionsButtonOnly) {
    fields[0]->setFocus(Qt::OtherFocusReason);
    // Focus may arrive after setFocus has returned, and a key sent too early would test the wrong
    // starting point.
    ASSERT_TRUE(QTest::qWaitFor([&] { return fields[0]->hasFocus(); }));
    QTest::keyClick(fields[0], Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), button(0));
    // If all three buttons were tab stops, this Tab would go on to button 1 instead of the page's
    // field.
    QTest::keyClick(button(0), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), fields[0]) << "one stop for the whole bar";
}

TEST_F(SectionKeysTest, ArrowsOnTheBarWalkTheSectionsAndStopAtTheEnds) {
    button(0)->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(QTest::qWaitFor([&] { return button(0)->hasFocus(); }));
    // Right and Down go forward, Left and Up back. From section 0 the steps give 1, 2, 2, 1, 0, 0,
    // 1: the third and the sixth press run into an end and change nothing.
    const struct {
        Qt::Key key;
        int section;
    } steps[] = {{Qt::Key_Right, 1}, {Qt::Key_Right, 2}, {Qt::Key_Right, 2}, {Qt::Key_Left, 1},
                 {Qt::Key_Up, 0},    {Qt::Key_Left, 0},  {Qt::Key_Down, 1}};
    for (const auto& step : steps) {
        // The key goes to whichever button has the focus now, so a step works only if the previous
        // one moved the focus along with the section.
        QTest::keyClick(QApplication::focusWidget(), step.key);
        EXPECT_EQ(stack->currentIndex(), step.section);
        EXPECT_EQ(QApplication::focusWidget(), button(step.section)) << "the focus follows the section";
    }
    QTest::keyClick(button(1), Qt::Key_Tab);
    // The tab stop has to move with the section: going back from page 1 must land on button 1,
    // though the bar was first entered at button 0.
    QTest::keyClick(fields[1], Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), button(1)) << "the bar's stop is the shown section's";
}

TEST_F(SectionKeysTest, ControlKeysChooseSectionsFromInsideASectionRoundTheEnds) {
    fields[0]->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(QTest::qWaitFor([&] { return fields[0]->hasFocus(); }));
    // Unlike the arrows, these keys wrap: from section 0 the steps give 1, 2, then 0 past the end,
    // 2 past the start, and 1.
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int section;
    } steps[] = {
        {Qt::Key_Tab, Qt::ControlModifier, 1},
        {Qt::Key_PageDown, Qt::ControlModifier, 2},
        {Qt::Key_Tab, Qt::ControlModifier, 0},
        {Qt::Key_PageUp, Qt::ControlModifier, 2},
        {Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, 1},
    };
    for (const auto& step : steps) {
        QTest::keyClick(QApplication::focusWidget(), step.key, step.modifiers);
        EXPECT_EQ(stack->currentIndex(), step.section);
        // The checked mark is set in select(), so this shows that the action's handler ran and the
        // page was not switched past it.
        EXPECT_TRUE(sections[step.section]->isChecked());
    }
}

// Choosing a section tells only the new section's tab as focused (from a field, then the field of its
// page), and nothing of the section left.
TEST_F(SectionKeysTest, ChoosingASectionTellsTheNewTabAndNothingOfTheOneLeft) {
    // told lists the expected objects in the order their focus events arrive. From a field the tab
    // is named first and then the field on its page; on the bar the focus stays on the tab, so
    // there is one event.
    const struct {
        const char* name;
        std::function<QWidget*()> start;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        std::function<QList<QObject*>()> told;
    } cases[] = {
        {"Ctrl+Tab from a field", [this] { return static_cast<QWidget*>(fields[0]); }, Qt::Key_Tab,
         Qt::ControlModifier,
         [this] {
             return QList<QObject*>{button(1), fields[1]};
         }},
        {"Right on the bar", [this] { return button(0); }, Qt::Key_Right, Qt::NoModifier,
         [this] { return QList<QObject*>{button(1)}; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        select(0);
        QWidget* start = c.start();
        start->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(QTest::qWaitFor([&] { return start->hasFocus(); }));
        // Created once the starting widget has the focus, so the events of preparing the case are
        // not among those compared.
        AccessibleEvents heard;
        QTest::keyClick(start, c.key, c.modifiers);
        QList<QObject*> focused;
        for (const AccessibleEvents::Heard& event : heard.of(QAccessible::Focus)) {
            focused.append(event.object);
        }
        // The lists are compared by order and length, so a repeated event or one for the section
        // left behind fails the case.
        EXPECT_EQ(focused, c.told());
    }
}

TEST_F(SectionKeysTest, EscapeClosesTheWindow) {
    fields[0]->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(QTest::qWaitFor([&] { return fields[0]->hasFocus(); }));
    QTest::keyClick(fields[0], Qt::Key_Escape);
    EXPECT_FALSE(window.isVisible());
}

// An Escape that an open drop-down list or a cell editor takes closes only that, not the window.
TEST_F(SectionKeysTest, EscapeTakenByAListOrACellEditorLeavesTheWindowOpen) {
    // This page goes into the stack without an action of its own, so it is shown directly and the
    // first section stays checked.
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    auto* combo = new QComboBox;
    combo->addItems(
        {QStringLiteral("Без шифрования"), QStringLiteral("SSL/TLS"), QStringLiteral("STARTTLS")});
    auto* table = new QTableWidget(2, 2);
    table->setItem(0, 0, new QTableWidgetItem(QStringLiteral("1")));
    layout->addWidget(combo);
    layout->addWidget(table);
    stack->addWidget(page);
    stack->setCurrentWidget(page);

    combo->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(QTest::qWaitFor([&] { return combo->hasFocus(); }));
    combo->showPopup();
    ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activePopupWidget() != nullptr; }));
    // The key is sent to the popup, which holds the keyboard while the list is open, not to the
    // combo box beneath it.
    QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([] { return QApplication::activePopupWidget() == nullptr; }));
    EXPECT_TRUE(window.isVisible()) << "the list's Escape";
    // Its window's Escape, once the list is closed.
    QApplication::setActiveWindow(&window);
    // The next Escape is meant for the window, so the list must be gone and the focus back on the
    // combo box first.
    EXPECT_TRUE(QTest::qWaitFor([&] { return combo->hasFocus(); }));
    QTest::keyClick(combo, Qt::Key_Escape);
    EXPECT_FALSE(window.isVisible());

    // Closing only hid the window, as it is a member without delete-on-close, so the same one can
    // be shown again for the second half.
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    table->setFocus(Qt::OtherFocusReason);
    table->setCurrentCell(0, 0);
    table->editItem(table->item(0, 0));
    // The table creates its editor on demand and gives it the focus, which is how the test gets
    // hold of it.
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr);
    QTest::keyClick(editor, Qt::Key_Escape);
    // Either outcome counts: the editor destroyed or merely hidden. The order matters, since an
    // empty search means the pointer may be dangling, and then isVisible is not called.
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return table->findChildren<QLineEdit*>().isEmpty() || !editor->isVisible(); }));
    EXPECT_TRUE(window.isVisible()) << "the cell editor's Escape";
}

} // namespace
