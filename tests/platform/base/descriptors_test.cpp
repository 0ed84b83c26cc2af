/*
 * Checks raising the process's soft limit on open files and counting the descriptors left once a
 * reserve is set aside. The limits are changed for the whole process, so each change is held by a
 * scoped SoftLimit.
 */
#include "platform/base/descriptors.h"
#include "tests/support/resource_limit.h"

#include <algorithm>
#include <unistd.h>

#include <gtest/gtest.h>

TEST(Descriptors, TheSoftLimitIsRaisedTowardsTheHardOneAndNeverLowered) {
    rlimit limit{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
    if (limit.rlim_max < 1024) GTEST_SKIP() << "a hard limit below 1024";
    // The target is the lower of the hard limit and DescriptorCeiling.
    const int ceiling = int(std::min<rlim_t>(limit.rlim_max, rlim_t(DescriptorCeiling)));
    {
        const SoftLimit low(RLIMIT_NOFILE, 512);
        EXPECT_EQ(DescriptorLimit(), 512);
        EXPECT_EQ(RaiseDescriptorLimit(), ceiling);
        EXPECT_EQ(DescriptorLimit(), ceiling);
    }
    if (limit.rlim_max > rlim_t(DescriptorCeiling)) {
        // Starts one above the ceiling: raising must leave it there, not pull it down.
        const SoftLimit high(RLIMIT_NOFILE, rlim_t(DescriptorCeiling) + 1);
        EXPECT_EQ(RaiseDescriptorLimit(), DescriptorCeiling + 1);
    }
}

TEST(Descriptors, CountsWhatIsOpenAndSparesTheReserve) {
    const int before = OpenDescriptors();
    EXPECT_GE(before, 3); // standard input, output and error at least
    const int a = dup(1), b = dup(1);
    EXPECT_EQ(OpenDescriptors(), before + 2);
    const SoftLimit files(RLIMIT_NOFILE, rlim_t(before + 2 + DescriptorReserve + 5));
    EXPECT_EQ(SpareDescriptors(), 5);
    close(a);
    close(b);
    // The limit is unchanged, so the two closed descriptors add to the 5 spare.
    EXPECT_EQ(SpareDescriptors(), 7);
    const SoftLimit tight(RLIMIT_NOFILE, rlim_t(before + 10));
    // 10 less the reserve would be negative; the result stops at 0.
    EXPECT_EQ(SpareDescriptors(), 0); // the reserve itself is short
}
