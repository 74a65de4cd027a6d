#include "machine.h"
#include "core/array.h"
#include "core/gc.h"
#include "core/memory.h"

namespace xrt::test {
namespace {

class Collector : public MachineTest {
 protected:
  void SetUp() override { Start({"proc MAIN\n pushstr \"literal\"\n pop\n endproc\nend\n"}); }
};

// Two arrays that hold each other survive while one is reachable, and are
// freed by the next collection once nothing reaches them.
TEST_F(Collector, CyclesSurviveWhileReachableAndGoAfter) {
  NewArray(1);
  Item a = ReturnSlot();
  Item* held = HoldItem(&a);
  NewArray(1);
  Item b = ReturnSlot();
  ReturnSlot().type = TY_NIL;
  ASSERT_TRUE(ArraySet(a, 1, b));
  ASSERT_TRUE(ArraySet(b, 1, a));
  uint32_t before = collector.objectCount;
  ForceCollection();
  EXPECT_EQ(collector.objectCount, before);
  Item back;
  ASSERT_TRUE(ArrayGet(b, 1, back));
  EXPECT_EQ(back.v.ref, a.v.ref);
  EXPECT_TRUE(GcVerify());
  ReleaseHeldItem(held);
  ForceCollection();
  EXPECT_EQ(collector.objectCount, before - 2);
  EXPECT_TRUE(GcVerify());
  EXPECT_TRUE(MemVerify());
}

// A deeply nested array is marked without native recursion.
TEST_F(Collector, DeepNestingMarksWithoutRecursion) {
  NewArray(1);
  Item* root = HoldItem(&ReturnSlot());
  Item cur = *root;
#if defined(XRT_STRESS)
  constexpr int kDepth = 2000;  // every allocation collects: keep it quadratic-safe
#else
  constexpr int kDepth = 200000;
#endif
  for (int i = 0; i < kDepth; ++i) {
    NewArray(1);
    Item next = ReturnSlot();
    ASSERT_TRUE(ArraySet(cur, 1, next));
    cur = next;
  }
  ReturnSlot().type = TY_NIL;
  ForceCollection();
  EXPECT_EQ(collector.objectCount, kDepth + 1u);
  ReleaseHeldItem(root);
  ForceCollection();
  EXPECT_EQ(collector.objectCount, 0u);
}

// A pcode string literal's object is freed when unreachable; its bytes,
// which belong to the pcode, are untouched.
TEST_F(Collector, PcodeLiteralsKeepTheirBytes) {
  ASSERT_EQ(Call("MAIN"), 0);
  ASSERT_EQ(collector.objectCount, 1u);  // the literal's object, left in the return slot
  const char* bytes = ReturnSlot().Record()->Chars();
  ReturnSlot().type = TY_NIL;
  ForceCollection();
  EXPECT_EQ(collector.objectCount, 0u);
  EXPECT_STREQ(bytes, "literal");
}

// Freeing memory outside the collector so that bytes in use drop below the
// last collection's level makes the next new object collect.
TEST_F(Collector, ADropInBytesInUseTriggersACollection) {
  void* scratch = MemAlloc(1000);
  ForceCollection();
  uint32_t runs = collector.collections;
  (void)NewGcObject(GC_ARRAY);  // +36 bytes: not due
  EXPECT_EQ(collector.collections, runs);
  MemFree(scratch);
  (void)NewGcObject(GC_ARRAY);
  EXPECT_EQ(collector.collections, runs + 1);
}

TEST_F(Collector, GrowthOfFourMillionBytesTriggersACollection) {
  ForceCollection();
  uint32_t runs = collector.collections;
  void* big = MemAlloc(3990000);
  (void)NewGcObject(GC_ARRAY);
  EXPECT_EQ(collector.collections, runs);
  void* more = MemAlloc(20000);
  (void)NewGcObject(GC_ARRAY);
  EXPECT_EQ(collector.collections, runs + 1);
  MemFree(more);
  MemFree(big);
}

}  // namespace
}  // namespace xrt::test

namespace xrt::test {
namespace {

// Appending to a string with spare room shares its buffer; every string of
// the chain keeps its own bytes and terminator, and the chain survives a
// collection through any one of its members.
TEST_F(Collector, AppendsInPlaceKeepEveryStringIntact) {
  std::string expect(100, 'a');
  Item s = Str(expect.c_str());
  ConcatStrings(s, "b", 1);  // 101 bytes: gets spare room
  Item* first = HoldItem(&ReturnSlot());
  std::vector<Item*> chain{first};
  for (int i = 0; i < 20; ++i) {
    Item prev = *chain.back();
    char c = static_cast<char>('c' + i);
    ConcatStrings(prev, &c, 1);
    chain.push_back(HoldItem(&ReturnSlot()));
  }
  GcRecord* last = chain.back()->Record();
  EXPECT_EQ(last->data, chain[1]->Record()->data) << "appends went in place";
  // Drop the newest owners: the older strings still reach the buffer.
  for (int i = 0; i < 10; ++i) {
    ReleaseHeldItem(chain.back());
    chain.pop_back();
  }
  ReturnSlot().type = TY_NIL;
  ForceCollection();
  EXPECT_TRUE(GcVerify());
  std::string want = expect + "b";
  for (size_t i = 0; i < chain.size(); ++i) {
    if (i) want += static_cast<char>('c' + i - 1);
    const char* bytes = StringBytes(*chain[i]);
    EXPECT_EQ(std::string(bytes), want) << "string " << i;
  }
  // Appending to an older string (now with its own copy) does not disturb
  // the newer ones.
  ConcatStrings(*chain[3], "!", 1);
  EXPECT_EQ(std::string(StringBytes(*chain[4])), want.substr(0, 105));
  for (Item* h : chain) ReleaseHeldItem(h);
  ReturnSlot().type = TY_NIL;
  ForceCollection();
  EXPECT_EQ(collector.objectCount, 0u);
  EXPECT_TRUE(MemVerify());
}

}  // namespace
}  // namespace xrt::test
