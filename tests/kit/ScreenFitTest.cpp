#include "kit/ScreenFit.h"

#include <QScreen>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

class ScreenFitTest : public ::testing::Test {
protected:
    void SetUp() override {
        ScreenFit::install();
        room = ScreenFit::room(probe);
        ASSERT_FALSE(room.isEmpty());
        ASSERT_NE(probe.screen(), nullptr);
    }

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

} // namespace
