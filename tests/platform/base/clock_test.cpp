/*
 * Checks the time and date texts, with and without milliseconds. A FixedClock sets what Time, Date
 * and Now return while it lives, so exact texts can be expected; without one the system clock is
 * read.
 */
#include "platform/base/clock.h"
#include "tests/support/fixed_clock.h"

#include <QRegularExpression>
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
        // 60 seconds on from 04:05:06 is 04:06:06.
        clock.advance(60);
        EXPECT_EQ(Time(), QTime(4, 6, 6));
    }
    // The two clock readings are taken one after the other and may fall in different seconds,
    // hence the tolerance.
    EXPECT_LE(qAbs(Now().secsTo(QDateTime::currentDateTime())), 2);
}

TEST(Clock, MillisecondsFollowTheSeconds) {
    // 42 milliseconds must come out as 042; without the padding, .42 would read as 420.
    FixedClock clock(QDateTime(QDate(2024, 12, 14), QTime(14, 3, 27, 42)));
    EXPECT_EQ(TimeToStrMs(Time()), "14:03:27.042");
    EXPECT_EQ(TimeToStrNowMs(), "14:03:27.042");
    EXPECT_EQ(TimeToStrMs(QTime(0, 0, 0, 999)), "00:00:00.999");
    EXPECT_EQ(TimeToStrMs(QTime(23, 59, 59, 0)), "23:59:59.000");
    EXPECT_EQ(TimeToStrNow(), "14:03:27"); // the plain stamp is untouched
}

TEST(Clock, MillisecondsComeFromTheSystemClockToo) {
    // No fixed clock here, so only the shape of the stamp can be checked.
    const QByteArray stamp = TimeToStrNowMs();
    EXPECT_TRUE(QRegularExpression("^\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d$")
                    .match(QString::fromLatin1(stamp))
                    .hasMatch())
        << stamp.toStdString();
}
