/*
 * Checks the settings window as a single shared object, from creation through closing and
 * reopening to the reset that destroys it, and then its use by keyboard alone. shared() creates
 * the window when there is none, whereas existing() only reports it, so tests use the latter to
 * see whether a window is alive. The fixture's TearDown resets the window, which lets each test
 * start without one. The keyboard tests need an active window, because focus and key presses
 * depend on it.
 */
#include "KeyProbes.h"
#include "SettingsTestSupport.h"

#include "app/AppDelegate.h"
#include "model/UserDefaults.h"
#include "settings/ui/HelpWindowController.h"
#include "settings/ui/SettingsWindowController.h"

#include <QAction>
#include <QAbstractItemView>
#include <QApplication>
#include <QPlainTextEdit>
#include <QCoreApplication>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTest>
#include <QTextEdit>
#include <QToolBar>

namespace {

using SettingsWindowBuildTest = SettingsWindowTest;

QStringList tabTitles(const SettingsWindowController& window) {
    QStringList titles;
    for (const QAction* action : window.toolbar()->actions()) {
        titles.append(action->text());
    }
    return titles;
}

TEST_F(SettingsWindowBuildTest, OneWindowWithItsTabsInOrder) {
    SettingsWindowController& window = SettingsWindowController::shared();
    EXPECT_EQ(&SettingsWindowController::shared(), &window);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Настройки — Зарник"));
    EXPECT_EQ(tabTitles(window), (QStringList{QStringLiteral("Общие"), QStringLiteral("Организация"),
                                              QStringLiteral("Печать и подпись"), QStringLiteral("Документы"),
                                              QStringLiteral("Email")}));
    // One toolbar action per page and nothing else in the bar, so an action's index is also its
    // section's index; the keyboard tests below rely on that.
    EXPECT_EQ(window.tabs()->count(), window.toolbar()->actions().size());
    EXPECT_EQ(window.tabs()->currentIndex(), 0);
    EXPECT_EQ(window.tabs()->minimumWidth(), 873);
    EXPECT_EQ(window.width(), 873);
}

TEST_F(SettingsWindowBuildTest, TheSettingsCommandShowsTheSameWindowAndClosingOnlyHidesIt) {
    AppDelegate delegate;
    delegate.openSettings();
    QCoreApplication::processEvents();
    SettingsWindowController* window = SettingsWindowController::existing();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    // The last tab is chosen because a newly built window would open on the first, so finding it
    // again after reopening shows that the state survived.
    window->selectTab(window->tabs()->count() - 1);

    window->close();
    EXPECT_EQ(SettingsWindowController::existing(), window);
    delegate.openSettings();
    QCoreApplication::processEvents();

    EXPECT_EQ(SettingsWindowController::existing(), window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->tabs()->currentIndex(), window->tabs()->count() - 1);
}

TEST_F(SettingsWindowBuildTest, TheFrameIsKeptAcrossWindows) {
    // A size other than the opening one, so that the second window can only have it from the
    // stored frame. The frame must be in the user defaults by the time close() returns, as the
    // reset then destroys the window.
    SettingsWindowController::shared().resize(1000, 720);
    SettingsWindowController::shared().show();
    SettingsWindowController::shared().close();
    EXPECT_TRUE(UserDefaults::open()->contains(SettingsWindowController::kFrameKey));

    SettingsWindowController::resetForRestore();

    EXPECT_EQ(SettingsWindowController::existing(), nullptr);
    EXPECT_EQ(SettingsWindowController::shared().size(), QSize(1000, 720));
}

TEST_F(SettingsWindowBuildTest, ResetForRestoreHidesTheWindowAndTheNextOneIsNew) {
    SettingsWindowController::shared().show();
    // A QPointer turns null when its object is destroyed, which a raw pointer could not show. It
    // is read with no event processing in between, so the deletion has to be immediate.
    QPointer<SettingsWindowController> before = &SettingsWindowController::shared();

    SettingsWindowController::resetForRestore();

    EXPECT_TRUE(before.isNull());
    EXPECT_EQ(SettingsWindowController::existing(), nullptr);
    // A repeated call must be harmless, since TearDown makes one more after every test, whether or
    // not a window is left.
    SettingsWindowController::resetForRestore(); // nothing to do
}

// Settings and help by keyboard alone: Tab reaches the section bar, the arrows show every section,
// Ctrl+PgDown goes round, Escape closes the window.
TEST_F(SettingsWindowBuildTest, EverySectionIsReachedByKeyboardAndEscapeCloses) {
    struct Case {
        const char* name;
        QWidget* window;
        QToolBar* bar;
        QStackedWidget* sections;
    };
    SettingsWindowController& settings = SettingsWindowController::shared();
    HelpWindowController& help = HelpWindowController::shared();
    const Case cases[] = {
        {"settings", &settings, settings.toolbar(), settings.tabs()},
        {"help", &help, help.toolbar(), help.tabs()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Brings the pages and the bar's checked action to the first section together, whatever
        // was shown before.
        c.sections->setCurrentIndex(0);
        c.bar->actions().first()->trigger();
        c.window->show();
        c.window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(c.window));
        // True only when a button inside the bar has the focus; isAncestorOf() does not count the
        // bar itself.
        const auto onBar = [&] { return c.bar->isAncestorOf(QApplication::focusWidget()); };
        // The limit of 200 presses ends the loop when the Tab chain never enters the bar, and the
        // assertion after it then reports that. With no focus widget yet, the key goes to the
        // window.
        for (int presses = 0; presses < 200 && !onBar(); ++presses) {
            QWidget* focus = QApplication::focusWidget();
            QTest::keyClick(focus ? focus : c.window, Qt::Key_Tab);
        }
        ASSERT_TRUE(onBar()) << "Tab never reached the section bar";
        // Starts at 1 because section 0 is already shown: each press of Right must move exactly
        // one section on and check the matching action. The loop ends on the last section, from
        // which Ctrl+PgDown has to come round to 0.
        for (int section = 1; section < c.sections->count(); ++section) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
            EXPECT_EQ(c.sections->currentIndex(), section);
            EXPECT_TRUE(c.bar->actions().at(section)->isChecked());
        }
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_PageDown, Qt::ControlModifier);
        EXPECT_EQ(c.sections->currentIndex(), 0) << "round the end";

        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        EXPECT_FALSE(c.window->isVisible());
    }
}

// Every stop of the Tab chain in each section is a control a user sees: no scroll area or container.
TEST_F(SettingsWindowBuildTest, EveryFocusStopIsAControl) {
    SettingsWindowController& window = SettingsWindowController::shared();
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    for (int section = 0; section < window.tabs()->count(); ++section) {
        window.selectTab(section);
        SCOPED_TRACE(window.tabs()->currentWidget()->accessibleName().toStdString());
        // Each round starts from the section's own button in the bar, a known place in the chain.
        // Coming back to it means the whole circle has been walked.
        window.toolbar()
            ->widgetForAction(window.toolbar()->actions().at(section))
            ->setFocus(Qt::TabFocusReason);
        QWidget* start = QApplication::focusWidget();
        ASSERT_NE(start, nullptr);
        for (int presses = 0; presses < 100; ++presses) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QWidget* focus = QApplication::focusWidget();
            ASSERT_NE(focus, nullptr);
            if (focus == start) {
                break;
            }
            // Item views and text editors inherit from the scroll area class but are real
            // controls, so they are let through; any other scroll area that takes the focus fails.
            EXPECT_FALSE(qobject_cast<QAbstractScrollArea*>(focus) &&
                         !qobject_cast<QAbstractItemView*>(focus) && !qobject_cast<QPlainTextEdit*>(focus) &&
                         !qobject_cast<QTextEdit*>(focus))
                << focus->metaObject()->className() << " takes the focus";
            // Compares the exact class, so labels, buttons and other Qt subclasses of QWidget pass
            // and only a bare QWidget is caught.
            EXPECT_NE(focus->metaObject(), &QWidget::staticMetaObject) << "a plain container takes the focus";
        }
    }
    window.hide();
}

// In each section Tab goes through the controls as they are read on the screen.
TEST_F(SettingsWindowBuildTest, EverySectionsTabOrderFollowsTheScreen) {
    SettingsWindowController& window = SettingsWindowController::shared();
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    for (int section = 0; section < window.tabs()->count(); ++section) {
        // The section is shown before the probe runs, since the order is judged by where its
        // controls stand on the screen. The trace names the section that fails.
        window.selectTab(section);
        SCOPED_TRACE(window.tabs()->currentWidget()->accessibleName().toStdString());
        expectTabFollowsTheScreen(&window);
    }
    window.hide();
}

} // namespace
