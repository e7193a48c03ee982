#include "kit/UnsavedDataQuestion.h"

#include <gtest/gtest.h>

using UnsavedDataQuestion::QuitCheck;

// A quit that was checked and ended (the user stayed) must not keep later closes from asking.
TEST(QuitCheckTest, IsUnderWayOnlyWhileAQuitCheckLives) {
    EXPECT_FALSE(QuitCheck::underWay());
    {
        const QuitCheck outer;
        EXPECT_TRUE(QuitCheck::underWay());
        {
            const QuitCheck inner;
            EXPECT_TRUE(QuitCheck::underWay());
        }
        EXPECT_TRUE(QuitCheck::underWay());
    }
    EXPECT_FALSE(QuitCheck::underWay());
}
