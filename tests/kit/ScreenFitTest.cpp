#include "kit/ScreenFit.h"

#include <QApplication>
#include <QGridLayout>
#include <QLineEdit>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// Fitting installed for one test: what it added to the application goes with the test, so that the
// windows of later tests in the process are shown as they asked.
class FittingWhileAlive {
public:
    FittingWhileAlive() {
        const QObjectList before = qApp->children();
        ScreenFit::install();
        for (QObject* child : qApp->children()) {
            if (!before.contains(child)) {
                m_added.append(child);
            }
        }
    }
    ~FittingWhileAlive() { qDeleteAll(m_added); }
    FittingWhileAlive(const FittingWhileAlive&) = delete;
    FittingWhileAlive& operator=(const FittingWhileAlive&) = delete;

private:
    QObjectList m_added;
};

class ScreenFitTest : public ::testing::Test {
protected:
    void SetUp() override {
        room = ScreenFit::room(probe);
        ASSERT_FALSE(room.isEmpty());
        ASSERT_NE(probe.screen(), nullptr);
    }

    FittingWhileAlive fitting;
    QWidget probe;
    QSize room;
};

// As it is first shown, a window larger than the room on its screen is made smaller, its frame inside
// the screen, never below its minimum; a smaller one keeps its size.
TEST_F(ScreenFitTest, AWindowIsMadeToFitItsScreenAsItIsFirstShown) {
    const QRect available = probe.screen()->availableGeometry();
    const QSize large = available.size() + QSize(200, 100);
    struct Case {
        const char* name;
        QSize size;
        int minimumWidth;
        bool widthFits;
    };
    const QList<Case> cases{
        {"larger both ways", large, 0, true},
        {"wider only", QSize(large.width(), 200), 0, true},
        {"a minimum wider than the screen", large, available.width() + 50, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        window.setMinimumWidth(c.minimumWidth);
        window.resize(c.size);
        window.show();
        const QRect frame = window.frameGeometry();
        EXPECT_LE(frame.height(), available.height());
        EXPECT_EQ(frame.width() <= available.width(), c.widthFits) << frame.width();
        EXPECT_GE(window.width(), c.minimumWidth);
        EXPECT_LE(window.height(), c.size.height());
    }
    QWidget small;
    small.resize(300, 200);
    small.show();
    EXPECT_EQ(small.size(), QSize(300, 200));
}

// A window the program placed partly off its screen is moved inside it.
TEST_F(ScreenFitTest, AWindowPlacedOffTheScreenIsMovedInside) {
    QWidget window;
    window.resize(300, 200);
    const QRect available = window.screen()->availableGeometry();
    window.move(available.right() - 50, available.bottom() - 50);
    window.show();
    EXPECT_LE(window.geometry().right(), available.right());
    EXPECT_LE(window.geometry().bottom(), available.bottom());
    EXPECT_GE(window.x(), available.left());
}

// Only the first show fits: a size the user gives the window later is the user's.
TEST_F(ScreenFitTest, OnlyTheFirstShowFits) {
    QWidget window;
    window.resize(200, 150);
    window.show();
    window.hide();
    window.resize(room + QSize(40, 40));
    window.show();
    EXPECT_EQ(window.size(), room + QSize(40, 40));
}

// A field the keys give the focus to is brought whole into view in every scroll area around it, also
// from outside them (where QScrollArea's own Tab handling never runs); a click scrolls nothing.
class FocusIntoViewTest : public ::testing::Test {
protected:
    FocusIntoViewTest() {
        // Outer area: a document wider and taller than its view, with an inner area at its far end
        // whose own document is larger than the inner view.
        auto* document = new QWidget;
        auto* grid = new QGridLayout(document);
        grid->addWidget(nearField, 0, 0, Qt::AlignLeft | Qt::AlignTop);
        grid->addWidget(farField, 1, 1, Qt::AlignRight);
        grid->addWidget(wideField, 2, 0, 1, 2);
        grid->addWidget(inner, 3, 1, Qt::AlignRight);
        grid->setColumnMinimumWidth(0, 900);
        grid->setRowMinimumHeight(0, 700);
        wideField->setMinimumWidth(1500);
        auto* innerDocument = new QWidget;
        auto* innerGrid = new QGridLayout(innerDocument);
        innerGrid->setRowMinimumHeight(0, 500);
        innerGrid->addWidget(innerField, 1, 0, Qt::AlignLeft);
        inner->setWidget(innerDocument);
        inner->setWidgetResizable(true);
        inner->setFixedSize(200, 150);
        outer->setWidget(document);
        outer->setWidgetResizable(true);
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(outside);
        layout->addWidget(outer);
        window.resize(400, 300);
        window.show();
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    // The control lies whole inside every scroll area's view around it.
    static bool inView(const QWidget* control, const QScrollArea* area) {
        const QRect placed(control->mapTo(area->viewport(), QPoint(0, 0)), control->size());
        return area->viewport()->rect().contains(placed);
    }

    FittingWhileAlive fitting;
    QWidget window;
    QLineEdit* outside = new QLineEdit;
    QScrollArea* outer = new QScrollArea;
    QScrollArea* inner = new QScrollArea;
    QLineEdit* nearField = new QLineEdit;
    QLineEdit* farField = new QLineEdit;
    QLineEdit* wideField = new QLineEdit;
    QLineEdit* innerField = new QLineEdit;
};

TEST_F(FocusIntoViewTest, AFieldFocusedByTheKeysIsScrolledIntoViewInEveryArea) {
    struct Case {
        const char* name;
        QLineEdit* field;
        Qt::FocusReason reason;
    };
    for (const Case& c : {Case{"Tab from outside the areas", farField, Qt::TabFocusReason},
                          Case{"Shift+Tab", farField, Qt::BacktabFocusReason},
                          Case{"a shortcut, into a nested area", innerField, Qt::ShortcutFocusReason},
                          Case{"back to the start", nearField, Qt::TabFocusReason}}) {
        SCOPED_TRACE(c.name);
        outside->setFocus(Qt::OtherFocusReason);
        c.field->setFocus(c.reason);
        ASSERT_TRUE(c.field->hasFocus());
        EXPECT_TRUE(inView(c.field, outer));
        if (inner->isAncestorOf(c.field)) {
            EXPECT_TRUE(inView(c.field, inner));
        }
    }
    // Tab itself, from the field before the far one.
    nearField->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(nearField, Qt::Key_Tab);
    ASSERT_TRUE(farField->hasFocus());
    EXPECT_TRUE(inView(farField, outer));
}

TEST_F(FocusIntoViewTest, AFieldLargerThanTheViewShowsItsStartAndAClickScrollsNothing) {
    outer->horizontalScrollBar()->setValue(outer->horizontalScrollBar()->maximum());
    wideField->setFocus(Qt::TabFocusReason);
    const QPoint start = wideField->mapTo(outer->viewport(), QPoint(0, 0));
    EXPECT_GE(start.x(), 0);
    EXPECT_LT(start.x(), outer->viewport()->width() / 2);
    EXPECT_TRUE(outer->viewport()->rect().intersects(QRect(start, wideField->size())));

    outside->setFocus(Qt::OtherFocusReason);
    outer->horizontalScrollBar()->setValue(0);
    outer->verticalScrollBar()->setValue(0);
    farField->setFocus(Qt::MouseFocusReason);
    EXPECT_EQ(outer->horizontalScrollBar()->value(), 0);
    EXPECT_EQ(outer->verticalScrollBar()->value(), 0);
}

} // namespace
