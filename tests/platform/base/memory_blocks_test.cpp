// TMemoryBlock: large blocks made present up front.
#include "platform/base/memory_blocks.h"

#include <gtest/gtest.h>
#include <utility>

// Covers a tiny block, one a byte past 4096 and one of 3 MiB. Moving must hand over the memory and
// leave the source null with size 0.
TEST(MemoryBlock, IsZeroFilledWritableThroughoutAndMovesWhole) {
    for (const size_t size : {size_t(2), size_t(4096) + 1, size_t(3) << 20}) {
        TMemoryBlock block(size);
        ASSERT_NE(block.data(), nullptr);
        EXPECT_EQ(block.size(), size);
        // Counted rather than expected byte by byte, so a bad block gives one failure, not
        // millions.
        size_t nonZero = 0;
        for (size_t i = 0; i < size; ++i)
            nonZero += block.data()[i] != 0;
        EXPECT_EQ(nonZero, 0u) << size;
        block.data()[0] = 'a';
        // The last byte shows that the full size is usable.
        block.data()[size - 1] = 'z';

        TMemoryBlock moved(std::move(block));
        EXPECT_EQ(block.data(), nullptr);
        EXPECT_EQ(block.size(), 0u);
        EXPECT_EQ(moved.data()[0], 'a');
        EXPECT_EQ(moved.data()[size - 1], 'z');
        TMemoryBlock other(16);
        other = std::move(moved); // the block it held is given back
        EXPECT_EQ(other.size(), size);
        EXPECT_EQ(other.data()[size - 1], 'z');
    }
}
