/*
 * Checks how numbers, strings and held Items behave on the machine's evaluation stack: the width
 * and decimals a value gets when pushed or stored, the reuse of pool slots, and conversion to
 * integers. The tests start a machine with an empty MAIN and then work on its shared stack, pool
 * and sets directly, so the order of pushes, stores and releases matters.
 */
#include <cstring>

#include "machine.h"
#include "core/stack.h"

namespace xrt::test {
namespace {

class Stack : public MachineTest {
 protected:
  void SetUp() override { Start({"proc MAIN\n endproc\nend\n"}); }
};

TEST_F(Stack, WidthRule) {
  // The fixed cases count on two set decimals: an integer gets 10 + 1 + 2 = 13, and a double of
  // width 12 with 3 decimals gets 12 - 3 + 2 = 11.
  struct Case {
    const char* id;
    Item item;
    bool fixed;
    uint16_t width, decimals;
  } cases[] = {
      {"int -5", Int(-5), false, 10, 0},
      {"int 1e9", Int(1000000000), false, 20, 0},
      {"int -1e9", Int(-1000000000), false, 20, 0},
      {"double -3.5 dec 1", Dbl(-3.5, 0, 1), false, 14, 1},
      {"double 5", Dbl(5, 0, 0), false, 10, 0},
      {"double 2e9", Dbl(2e9, 0, 2), false, 23, 2},
      {"fixed int gets decimals", Int(7), true, 13, 2},
      {"fixed double keeps width minus its decimals", Dbl(1.5, 12, 3), true, 11, 2},
  };
  for (auto c : cases) {
    // Integers enter with width 0, so the expected 10 or 20 can only come from the rule.
    c.item.width = c.item.type == TY_INTEGER ? 0 : c.item.width;
    sets.logical[SET_FIXED] = c.fixed;
    ApplyWidthRule(c.item);
    EXPECT_EQ(c.item.width, c.width) << c.id;
    EXPECT_EQ(c.item.decimals, c.decimals) << c.id;
  }
}

TEST_F(Stack, PushDoubleDecAppliesTheWidthRule) {
  PushDoubleDec(-3.5, 1);
  EXPECT_EQ(stack.top->width, 14);
  PushDouble(1.25);
  EXPECT_EQ(stack.top->decimals, 2);  // SET DECIMALS
  stack.top -= 2;
}

TEST_F(Stack, HeldItemsAreReusedAtTheMarkOrFromTheFreeList) {
  // Slots are handed out downwards from the mark, so two holds move it from low to low - 2.
  Item* low = pool.lowWater;
  Item* a = HoldItem(nullptr);
  Item* b = HoldItem(nullptr);
  EXPECT_EQ(a, low);
  EXPECT_EQ(b, low - 1);
  ReleaseHeldItem(a);  // not at the mark: onto the free list
  EXPECT_EQ(pool.lowWater, low - 2);
  Item* c = HoldItem(nullptr);
  EXPECT_EQ(c, a);  // the free list first
  ReleaseHeldItem(b);  // just above the mark: the mark rises
  EXPECT_EQ(pool.lowWater, low - 1);
  ReleaseHeldItem(c);
}

TEST_F(Stack, StoresDropTheMemoBitAndShapeDoublesUnderFixed) {
  Item target{};
  Item memo = Str("text");
  memo.type = TY_MEMO;
  PushItem(memo);
  StoreTop(&target);
  EXPECT_EQ(target.type, TY_STRING);
  sets.logical[SET_FIXED] = true;
  PushItem(Dbl(1.5, 8, 4));
  StoreTop(&target);
  EXPECT_EQ(target.width, 0);
  EXPECT_EQ(target.decimals, 2);
  // Through a reference the value lands in the referenced Item.
  Item* slot = HoldItem(nullptr);
  Item ref{};
  ref.type = TY_ITEMREF;
  ref.v.ref = RefOf(slot);
  PushItem(Int(9));
  StoreTop(&ref);
  EXPECT_EQ(slot->type, TY_INTEGER);
  EXPECT_EQ(slot->v.i, 9);
  ReleaseHeldItem(slot);
}

TEST_F(Stack, LongStringsKeepTheirLengthInTwoFields) {
  // 70000 is 1 * 65536 + 4464: width keeps 4464 and decimals the 1.
  char* buf = NewString(70000);
  std::memset(buf, 'x', 70000);
  Item s = ReturnSlot();
  EXPECT_EQ(s.width, 70000 & 0xFFFF);
  EXPECT_EQ(s.decimals, 1);
  EXPECT_EQ(s.StringLength(), 70000u);
  EXPECT_EQ(StringBytes(s)[70000], 0);
}

TEST_F(Stack, IntConversions) {
  EXPECT_EQ(IntOf16(Int(70000)), 4464);
  // The fraction is cut towards zero, not rounded down to -3.
  EXPECT_EQ(IntOf(Dbl(-2.9)), -2);
  EXPECT_EQ(IntOf(Logical(true)), 0);
}

}  // namespace
}  // namespace xrt::test
