/*
 * Checks that a TByteRing hands bytes out once and in order while its indexes wrap, its room runs
 * out or its capacity grows.
 */
#include "platform/base/byte_ring.h"

#include <gtest/gtest.h>
#include <numeric>
#include <string>
#include <vector>

namespace {

// Cuts the result to what Read returned, so asking for more than waits, as with 100 below, simply
// empties the ring.
std::string take(TByteRing& ring, size_t count) {
    std::string out(count, '\0');
    out.resize(ring.Read(out.data(), count));
    return out;
}

} // namespace

TEST(ByteRing, TakesNoMoreThanItsRoomAndKeepsOrder) {
    TByteRing ring(8);
    EXPECT_EQ(ring.Write("abcdef", 6), 6u);
    EXPECT_EQ(ring.Write("ghijk", 5), 2u); // full: the rest is refused, nothing overwritten
    EXPECT_EQ(ring.Room(), 0u);
    EXPECT_EQ(take(ring, 3), "abc");
    EXPECT_EQ(ring.Write("XYZ", 3), 3u); // wraps round the end
    // The first 8 bytes brought the index back to 0; the three after the wrap leave it at 3.
    EXPECT_EQ(ring.WriteIndex(), 3u);
    EXPECT_EQ(take(ring, 100), "defghXYZ");
    EXPECT_TRUE(ring.Empty());
}

TEST(ByteRing, EveryByteOnceAcrossManyWraps) {
    TByteRing ring(1000);
    std::vector<uint8_t> in(7919);
    std::iota(in.begin(), in.end(), 0);
    std::vector<uint8_t> out;
    size_t written = 0;
    // Steps run 1, 98, 195, 292, 389 and so on, while reads take step % 300, so 389 reads only 89.
    // Writes outrun reads, the ring fills, and written advances only by what Write accepted.
    for (size_t step = 1; written < in.size(); step = step % 613 + 97) {
        written += ring.Write(in.data() + written, std::min(step, in.size() - written));
        uint8_t chunk[300];
        const size_t n = ring.Read(chunk, step % 300);
        out.insert(out.end(), chunk, chunk + n);
    }
    while (!ring.Empty()) {
        uint8_t b;
        ring.Read(&b, 1);
        out.push_back(b);
    }
    EXPECT_EQ(out, in);
}

TEST(ByteRing, GrowKeepsWhatWaitsAndClearStartsOver) {
    TByteRing ring(4);
    ring.Write("abcd", 4);
    EXPECT_EQ(take(ring, 2), "ab");
    ring.Write("ef", 2); // "cdef", wrapped
    ring.Grow(10);
    EXPECT_EQ(ring.Capacity(), 10u);
    EXPECT_EQ(ring.Write("ghij", 4), 4u);
    EXPECT_EQ(take(ring, 100), "cdefghij");
    ring.Grow(3); // smaller: nothing changes
    EXPECT_EQ(ring.Capacity(), 10u);
    ring.Write("xy", 2);
    ring.Clear();
    EXPECT_EQ(ring.ReadIndex(), 0u);
    EXPECT_EQ(ring.WriteIndex(), 0u);
    EXPECT_TRUE(ring.Empty());
}
