// The zero-filled blocks of the big hash tables: every byte asked for is
// there and zero, and a block large enough for huge pages sits on a huge
// page's boundary in whole huge pages (a mapping that does not cannot be
// backed by huge pages at all).
#include "platform/base/zeroed_block.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

using common::ZeroedArray;
using common::ZeroedBlock;

constexpr std::size_t kHuge = ZeroedBlock::kHugePage;

bool allZero(const char* p, std::size_t n) { return std::all_of(p, p + n, [](char c) { return c == 0; }); }

TEST(ZeroedBlock, EveryByteAskedForIsThereAndZero)
{
    struct Case {
        std::size_t bytes;
        std::size_t hugeFrom;
        bool huge;   ///< whole huge pages on a huge page's boundary
    };
    const Case cases[] = {
        {1, kHuge, false},
        {4096, kHuge, false},
        {kHuge - 1, kHuge, false},
        {kHuge, kHuge, true},
        {3 * kHuge + 5, kHuge, true},
        {3 * kHuge, 4 * kHuge, false},   // below the caller's own threshold
        {4 * kHuge + 1, 2 * kHuge, true},
    };
    for (const Case& c : cases) {
        ZeroedBlock b(c.bytes, c.hugeFrom);
        ASSERT_NE(b.get(), nullptr) << c.bytes;
        ASSERT_GE(b.size(), c.bytes) << c.bytes;
        EXPECT_TRUE(allZero(b.get(), b.size())) << c.bytes;
        std::memset(b.get(), 0x5A, b.size());   // all of it can be written
        if (c.huge) {
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(b.get()) % kHuge, 0u) << c.bytes;
            EXPECT_EQ(b.size() % kHuge, 0u) << c.bytes;
            EXPECT_LT(b.size() - c.bytes, kHuge) << c.bytes;
        } else {
            EXPECT_EQ(b.size(), c.bytes) << c.bytes;
        }
    }
}

TEST(ZeroedBlock, NothingAskedForIsAnEmptyBlock)
{
    const ZeroedBlock b(0);
    EXPECT_EQ(b.get(), nullptr);
    EXPECT_EQ(b.size(), 0u);
}

TEST(ZeroedBlock, AMoveHandsTheBytesOverAndLeavesNothingBehind)
{
    ZeroedBlock a(kHuge);
    a.get()[17] = 'x';
    ZeroedBlock b(std::move(a));
    EXPECT_EQ(a.get(), nullptr);
    EXPECT_EQ(a.size(), 0u);
    EXPECT_EQ(b.get()[17], 'x');
    ZeroedBlock c(100);
    c = std::move(b);   // c's own bytes go, b's come
    EXPECT_EQ(c.get()[17], 'x');
    EXPECT_EQ(c.size(), kHuge);
    EXPECT_EQ(b.get(), nullptr);
}

TEST(ZeroedArray, ValuesStartAtZeroAndSwapWhole)
{
    struct Slot {
        std::uint32_t hash;
        std::uint32_t place;
    };
    ZeroedArray<Slot> small(8);
    ZeroedArray<Slot> big(kHuge / sizeof(Slot) * 2);
    EXPECT_TRUE(std::all_of(big.begin(), big.end(), [](const Slot& s) { return s.hash == 0 && s.place == 0; }));
    small[3] = Slot{7, 9};
    small.swap(big);
    EXPECT_EQ(small.size(), kHuge / sizeof(Slot) * 2);
    ASSERT_EQ(big.size(), 8u);
    EXPECT_EQ(big[3].hash, 7u);
    EXPECT_EQ(big[3].place, 9u);
}

} // namespace
