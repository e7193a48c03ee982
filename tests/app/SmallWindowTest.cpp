/*
 * Drives the launched main window at small sizes and measures where its controls end up. The
 * fixture stores a few records, launches the program and waits until the window is active; each
 * test then resizes the window and switches sections through show(), which waits until the scroll
 * area holds the new screen. Controls are located in the coordinates of that area's viewport, so a
 * test judges what is in view rather than where a control lies in its screen.
 */
#include "LaunchedAppTest.h"

#include "app/ContentContainerViewController.h"
#include "app/MainSplitViewController.h"
#include "app/MainWindow.h"
#include "app/SidebarViewController.h"
#include "kit/ScreenFit.h"
#include "app/SidebarSection.h"
#include "model/RecordCoding.h"
#include "model/Samples.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

namespace {

// What a 1024×700 screen leaves the main window inside a usual frame.
constexpr QSize kSmallScreenWindow{1012, 662};

AppData someRecords() {
    AppData data;
    const Counterparty counterparty = Samples::counterparty();
    data.counterparties = {counterparty};
    data.invoices = {Samples::invoice(counterparty.id)};
    Expense expense;
    expense.payeeName = QStringLiteral("ООО «Аренда и обслуживание помещений»");
    expense.purpose = QStringLiteral("Оплата аренды за декабрь по договору 12/7");
    expense.category = QStringLiteral("Вывод на карту (не расход)");
    expense.amount = 3228.30;
    data.expenses = QList<Expense>{expense};
    return data;
}

class SmallWindowTest : public LaunchedAppTest {
protected:
    // The records must be on disk before launch(), and the window active before a test begins,
    // because hasFocus() is true only inside the active window. A failed ASSERT here keeps the
    // test body from running.
    void SetUp() override {
        LaunchedAppTest::SetUp();
        ScreenFit::install(); // as the window application does
        writeFile(QStringLiteral("data.json"), encodeAppData(someRecords()));
        launch();
        window().activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window()));
    }

    // The area that scrolls the shown section screen.
    QScrollArea* sectionArea() const {
        // Only a direct child of the container counts, so a scroll area inside a screen is not
        // taken for the outer one.
        return window().split()->container()->findChild<QScrollArea*>(QString(), Qt::FindDirectChildrenOnly);
    }

    // Selecting a section may not finish at once: the wait ends when the scroll area holds the
    // screen, and processEvents() then delivers pending layout events, so that sizes read by the
    // caller are settled.
    QWidget* show(SidebarSection section) {
        window().split()->select(section);
        QWidget* screen = window().split()->screen(section);
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return screen->isVisible() && sectionArea()->widget() == screen; }));
        QApplication::processEvents();
        return screen;
    }
};

// At what a 1024×700 screen leaves, every section screen fits the window's width: nothing to scroll
// sideways, and every control of its rows whole in view and as wide as it asks.
TEST_F(SmallWindowTest, EverySectionFitsTheWidthA1024By700ScreenLeaves) {
    window().resize(kSmallScreenWindow);
    for (SidebarSection section : allSidebarSections()) {
        QWidget* screen = show(section);
        SCOPED_TRACE(title(section).toStdString());
        QScrollArea* area = sectionArea();
        EXPECT_EQ(area->horizontalScrollBar()->maximum(), 0) << "the screen scrolls sideways";
        for (QWidget* control : screen->findChildren<QWidget*>()) {
            const bool command = qobject_cast<QLineEdit*>(control) || qobject_cast<QComboBox*>(control) ||
                                 qobject_cast<QAbstractButton*>(control);
            // The line edit of a spin box and widgets placed directly in an item view are parts of
            // a larger control, so they are not measured on their own.
            if (!command || !control->isVisible() || control->parentWidget()->inherits("QAbstractItemView") ||
                control->parentWidget()->inherits("QAbstractSpinBox")) {
                continue;
            }
            const QRect placed(control->mapTo(area->viewport(), QPoint(0, 0)), control->size());
            EXPECT_TRUE(area->viewport()->rect().contains(placed))
                << control->metaObject()->className() << " «" << control->accessibleName().toStdString()
                << "» at " << placed.x() << "," << placed.y() << " " << placed.width() << "×"
                << placed.height() << " of " << area->viewport()->width();
            // The smaller hint is the floor: with hints of 80 and 120 pixels, a control 90 wide
            // passes and one 70 wide fails.
            EXPECT_GE(control->width(),
                      std::min(control->minimumSizeHint().width(), control->sizeHint().width()))
                << control->accessibleName().toStdString();
        }
    }
}

// The heading of «Расходы» stays on one or two lines at that size.
TEST_F(SmallWindowTest, TheExpensesHeadingIsNotWrappedIntoAColumn) {
    window().resize(kSmallScreenWindow);
    QWidget* screen = show(SidebarSection::Expenses);
    QLabel* heading = nullptr;
    for (QLabel* label : screen->findChildren<QLabel*>()) {
        if (label->text().startsWith(QStringLiteral("Расходы — "))) {
            heading = label;
        }
    }
    ASSERT_NE(heading, nullptr);
    // With a line spacing of 20 the limit is 44 pixels: two lines take 40 and pass, three take 60
    // and fail.
    EXPECT_LE(heading->height(), 2 * heading->fontMetrics().lineSpacing() + 4) << heading->width();
}

// In a window smaller than its screens, each control of every section that the keys focus is
// scrolled whole into view (its start when it is larger than the view).
TEST_F(SmallWindowTest, AControlFocusedByTheKeysIsScrolledIntoViewOnEveryScreen) {
    // The window's own minimum size would otherwise hold the resize above 520×380.
    window().setMinimumSize(0, 0);
    window().resize(520, 380);
    int tried = 0;
    for (SidebarSection section : allSidebarSections()) {
        QWidget* screen = show(section);
        SCOPED_TRACE(title(section).toStdString());
        QScrollArea* area = sectionArea();
        for (QWidget* control : screen->findChildren<QWidget*>()) {
            if (!control->isVisible() || !control->isEnabled() || !(control->focusPolicy() & Qt::TabFocus) ||
                control->focusProxy()) {
                continue;
            }
            // Each control starts from the same state: scrolled to the top left, with focus sent
            // to the sidebar. Calling setFocus() on a widget that already has focus sends no focus
            // event, so nothing would react to it.
            area->horizontalScrollBar()->setValue(0);
            area->verticalScrollBar()->setValue(0);
            window().split()->sidebar()->setFocus(Qt::OtherFocusReason);
            control->setFocus(Qt::TabFocusReason);
            if (!control->hasFocus()) {
                continue;
            }
            ++tried;
            const QRect view = area->viewport()->rect();
            const QRect placed(control->mapTo(area->viewport(), QPoint(0, 0)), control->size());
            const bool fits = placed.width() <= view.width() && placed.height() <= view.height();
            EXPECT_TRUE(fits ? view.contains(placed) : view.contains(placed.topLeft()))
                << control->metaObject()->className() << " «" << control->accessibleName().toStdString()
                << "» at " << placed.x() << "," << placed.y() << " " << placed.width() << "×"
                << placed.height();
        }
    }
    // Controls that are skipped or do not take focus are not counted, so this floor over all
    // sections together keeps the test from passing with hardly anything tried.
    EXPECT_GE(tried, 16) << "the controls of every screen were tried";
}

} // namespace
