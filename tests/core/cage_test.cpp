#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <random>
#include <vector>

#include "platform/cage.h"

namespace xrt::platform {
namespace {

struct Block {
  uint32_t off, size;
  uint8_t fill;
};

// Random allocation, growth and release keep the cage consistent and every
// live block's bytes intact.
TEST(Cage, RandomWorkloadKeepsBlocksIntact) {
  ASSERT_TRUE(CageReserve());
  std::mt19937 rng(7);
  std::vector<Block> live;
  for (int step = 0; step < 20000; ++step) {
    unsigned what = rng() % 10;
    if (what < 5 || live.empty()) {
      uint32_t size = rng() % 4 ? 1 + rng() % 200 : 1 + rng() % 20000;
      uint32_t off = CageAlloc(size);
      ASSERT_NE(off, 0u);
      ASSERT_EQ(off % 16, 0u);
      auto fill = static_cast<uint8_t>(rng());
      std::memset(CagePtr(off), fill, size);
      live.push_back({off, size, fill});
    } else {
      size_t i = rng() % live.size();
      Block& b = live[i];
      auto* p = static_cast<uint8_t*>(CagePtr(b.off));
      for (uint32_t k = 0; k < b.size; ++k) ASSERT_EQ(p[k], b.fill) << "step " << step;
      if (what < 8) {
        CageFree(b.off);
        live.erase(live.begin() + static_cast<long>(i));
      } else {
        uint32_t size = 1 + rng() % 30000;
        uint32_t off = CageRealloc(b.off, size);
        ASSERT_NE(off, 0u);
        p = static_cast<uint8_t*>(CagePtr(off));
        for (uint32_t k = 0; k < std::min(size, b.size); ++k) ASSERT_EQ(p[k], b.fill);
        std::memset(p, b.fill, size);
        b.off = off;
        b.size = size;
      }
    }
    if (step % 1000 == 0) {
      ASSERT_TRUE(CageVerify()) << "step " << step;
    }
  }
  for (Block& b : live) CageFree(b.off);
  ASSERT_TRUE(CageVerify());
  CageReset();
}

TEST(Cage, RefusesImpossibleSizesAndGivesSpaceBack) {
  ASSERT_TRUE(CageReserve());
  EXPECT_EQ(CageAlloc(0), 0u);
  EXPECT_EQ(CageAlloc(0xFFFFFFF0u), 0u);
  uint32_t a = CageAlloc(100000), b = CageAlloc(100000);
  CageFree(b);
  CageFree(a);
  // Both freed large blocks went back to the top: the next block reuses a.
  EXPECT_EQ(CageAlloc(200000), a);
  EXPECT_TRUE(CageVerify());
  CageReset();
}

// With the top spent, small and large requests are served from a freed
// large block in the middle, split to what they ask.
TEST(Cage, AFullCageServesRequestsFromFreedBlocks) {
  ASSERT_TRUE(CageReserve());
  uint32_t middle = 0;
  for (uint32_t size = 64u << 20; size >= 16;) {
    uint32_t off = CageAlloc(size);
    if (!off) size /= 2;
    else if (!middle && size == (64u << 20)) middle = CageAlloc(1u << 20);
  }
  ASSERT_NE(middle, 0u);
  EXPECT_EQ(CageAlloc(16), 0u);
  CageFree(middle);
  std::vector<uint32_t> got;
  for (uint32_t size : {16u, 1024u, 4096u, 100000u}) {
    got.push_back(CageAlloc(size));
    EXPECT_GE(got.back(), middle) << size;
    EXPECT_LT(got.back(), middle + (1u << 20)) << size;
  }
  EXPECT_TRUE(CageVerify());
  for (uint32_t off : got) CageFree(off);
  EXPECT_NE(CageAlloc(16), 0u);  // the freed small piece, from its class
  EXPECT_TRUE(CageVerify());
  CageReset();
}

bool AllZero(uint32_t off, uint32_t n) {
  auto* p = static_cast<const uint8_t*>(CagePtr(off));
  for (uint32_t k = 0; k < n; ++k)
    if (p[k]) return false;
  return true;
}

// A zeroed block is zero however its bytes were used before: reused from a
// size class, split from a freed large block, taken from a top that freed
// blocks were given back to, after an in-place growth, after a reset, and
// straddling the highest top so far.
TEST(Cage, ZeroedBlocksReadZeroWhereverTheyComeFrom) {
  struct Case {
    const char* id;
    uint32_t used, asked;  // a block filled and freed, then a zeroed request
    bool grow;             // the filled block first grows in place to 3 x used
    bool reset;            // the cage is reset between the two
  };
  const Case cases[] = {
      {"small-class", 48, 48, false, false},
      {"large-split", 100000, 5000, false, false},
      {"top-given-back", 100000, 100000, false, false},
      {"past-old-top", 3000, 9000, false, false},
      {"grown-in-place", 20000, 60000, true, false},
      {"after-reset", 300000, 300000, false, true},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(CageReserve());
    uint32_t keep = CageAlloc(64);  // so that the filled block is not the first
    uint32_t off = CageAlloc(c.used);
    uint32_t size = c.used;
    ASSERT_NE(off, 0u) << c.id;
    if (c.grow) {
      size = 3 * c.used;
      off = CageRealloc(off, size);
      ASSERT_NE(off, 0u) << c.id;
    }
    std::memset(CagePtr(off), 0xA5, size);
    uint32_t guard = c.asked < c.used ? CageAlloc(16) : 0;  // keeps the freed block off the top
    CageFree(off);
    if (c.reset) {
      CageReset();
      ASSERT_TRUE(CageReserve());
    }
    uint32_t z = CageAllocZero(c.asked);
    ASSERT_NE(z, 0u) << c.id;
    EXPECT_TRUE(AllZero(z, c.asked)) << c.id;
    EXPECT_TRUE(CageVerify()) << c.id;
    (void)keep;
    (void)guard;
    CageReset();
  }
}

// Zeroed and plain requests mixed at random, every block filled once it is
// checked: each zeroed block reads zero though it may reuse filled bytes.
TEST(Cage, ZeroedBlocksAmongRandomReuse) {
  ASSERT_TRUE(CageReserve());
  std::mt19937 rng(11);
  std::vector<uint32_t> live;
  for (int step = 0; step < 5000; ++step) {
    if (live.empty() || rng() % 3) {
      uint32_t size = rng() % 4 ? 1 + rng() % 300 : 1 + rng() % 40000;
      const bool zeroed = rng() % 2;
      uint32_t off = zeroed ? CageAllocZero(size) : CageAlloc(size);
      ASSERT_NE(off, 0u);
      if (zeroed) {
        ASSERT_TRUE(AllZero(off, size)) << "step " << step;
      }
      std::memset(CagePtr(off), 0x5A, size);
      live.push_back(off);
    } else {
      size_t i = rng() % live.size();
      CageFree(live[i]);
      live.erase(live.begin() + static_cast<long>(i));
    }
  }
  ASSERT_TRUE(CageVerify());
  CageReset();
}

// Resident pages of the n bytes at off.
size_t ResidentPages(uint32_t off, uint32_t n) {
  const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  uintptr_t from = reinterpret_cast<uintptr_t>(CagePtr(off)) & ~(page - 1);
  uintptr_t to = reinterpret_cast<uintptr_t>(CagePtr(off)) + n;
  std::vector<unsigned char> in((to - from + page - 1) / page);
  if (mincore(reinterpret_cast<void*>(from), to - from, in.data()) != 0) return SIZE_MAX;
  size_t count = 0;
  for (unsigned char c : in) count += c & 1;
  return count;
}

// A large zeroed block from fresh pages makes none of them resident: a
// program pays only for the part of its tables it reaches. A reused block
// is cleared, which is where its pages come from.
TEST(Cage, ZeroedBlocksOfFreshPagesStayUntouched) {
  ASSERT_TRUE(CageReserve());
  const uint32_t n = 8u << 20;
  uint32_t off = CageAllocZero(n);
  ASSERT_NE(off, 0u);
  EXPECT_LE(ResidentPages(off, n), 1u);  // at most the page of its header
  static_cast<uint8_t*>(CagePtr(off))[n / 2] = 1;
  EXPECT_LE(ResidentPages(off, n), 2u);
  EXPECT_TRUE(AllZero(off, n / 2));
  CageReset();
}

}  // namespace
}  // namespace xrt::platform
