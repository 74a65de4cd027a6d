/*
 * Walks three blocks through growth, release and shutdown, checking the byte count and the block
 * list on the way.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "core/memory.h"

namespace xrt {
namespace {

TEST(Memory, ReallocMovesKeepTheListWalkableAndShutdownEmptiesIt) {
  ASSERT_TRUE(MemStart());
  void* a = MemAlloc(10);
  void* b = MemAlloc(20);
  void* c = MemAlloc(30);
  // Nineteen characters and the terminator fill b's 20 bytes exactly.
  std::memcpy(b, "0123456789abcdefghi", 20);
  EXPECT_EQ(memory.bytesInUse, 60u);
  void* moved = MemRealloc(b, 5000);  // b is boxed in by c: it must move
  EXPECT_NE(moved, b);
  EXPECT_EQ(std::memcmp(moved, "0123456789abcdefghi", 20), 0);
  // b's 20 bytes gave way to 5000: 10 + 5000 + 30.
  EXPECT_EQ(memory.bytesInUse, 5040u);
  EXPECT_TRUE(MemVerify());
  MemFree(a);
  EXPECT_EQ(MemRealloc(c, 0), nullptr);
  EXPECT_EQ(MemRealloc(nullptr, 8) != nullptr, true);
  EXPECT_TRUE(MemVerify());
  MemShutdown();
  EXPECT_EQ(memory.bytesInUse, 0u);
  EXPECT_EQ(memory.head, 0u);
}

}  // namespace
}  // namespace xrt
