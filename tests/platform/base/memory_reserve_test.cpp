#include "platform/base/memory_reserve.h"
#include "tests/support/process_memory.h"
#include "tests/support/resource_limit.h"

#include <gtest/gtest.h>

TEST(MemoryReserve, IsGivenBackAtAFailureAndTakenBackBeforeAStoreGrows) {
    EXPECT_FALSE(MemoryReserveSpent()); // never taken: a store grows freely
    EXPECT_TRUE(MayGrowStore());
    ASSERT_TRUE(HoldMemoryReserve());
    EXPECT_TRUE(MemoryReserveHeld());
    EXPECT_TRUE(MayGrowStore());

    ReleaseMemoryReserve();
    ReleaseMemoryReserve(); // once is all it takes
    EXPECT_FALSE(MemoryReserveHeld());
    EXPECT_TRUE(MemoryReserveSpent());
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    {
        // No room to keep it again: the store must not grow.
        const SoftLimit memory(RLIMIT_AS, addressSpace() + (rlim_t(16) << 20));
        EXPECT_FALSE(MayGrowStore());
        EXPECT_TRUE(MemoryReserveSpent());
    }
#endif
    // Room again (the view was cleared, say): kept again, and the store grows.
    EXPECT_TRUE(MayGrowStore());
    EXPECT_TRUE(MemoryReserveHeld());
    EXPECT_FALSE(MemoryReserveSpent());
    ReleaseMemoryReserve();
}
