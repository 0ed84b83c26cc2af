#include "platform/clock.h"
#include "tests/support/fixed_clock.h"

#include <gtest/gtest.h>

// The tests run with LC_ALL=C: long time "%H:%M:%S", short date "%m/%d/%y".
TEST(Clock, FormatsInTheUsersLocale) {
    FixedClock clock(QDateTime(QDate(2024, 12, 14), QTime(14, 3, 27)));
    EXPECT_EQ(TimeToStr(Time()), "14:03:27");
    EXPECT_EQ(TimeToStr(QTime(0, 0, 5)), "00:00:05");
    EXPECT_EQ(DateTimeToStr(Date()), "12/14/24"); // midnight: the date alone
    EXPECT_EQ(DateTimeToStr(Now()), "12/14/24 14:03:27");
}

TEST(Clock, FollowsTheSeamAndReturnsToTheSystemClock) {
    {
        FixedClock clock(QDateTime(QDate(2001, 2, 3), QTime(4, 5, 6)));
        clock.advance(60);
        EXPECT_EQ(Time(), QTime(4, 6, 6));
    }
    EXPECT_LE(qAbs(Now().secsTo(QDateTime::currentDateTime())), 2);
}
