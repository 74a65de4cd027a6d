// Array opcodes and functions: statuses of access and assignment, nested
// construction, growth, and arrays under the collector.
#include <set>
#include <string>
#include <vector>

#include "vm/vm.h"
#include "machine.h"
#include "core/array.h"

namespace xrt::test {
namespace {

// The started program has an empty MAIN. The tests push operands and run opcode handlers or
// library functions themselves, so the machine is needed only for its stack, return slot and
// collector.
class Arrays : public MachineTest {
 protected:
  void SetUp() override { Start({"proc MAIN\n  endproc\nend\n"}); }
};

// {10, 20, 30}, kept on the stack by the caller.
Item Tens() {
  // NewArray leaves its result in the return slot, which later calls overwrite, so the item is
  // copied out. The copy refers to the same record, and the elements set below are seen through
  // every copy. Elements count from 1.
  NewArray(3);
  Item a = ReturnSlot();
  for (uint32_t i = 1; i <= 3; ++i) EXPECT_TRUE(ArraySet(a, i, Int(static_cast<int32_t>(i * 10))));
  return a;
}

// Runs one opcode handler on the given stack; `operand` is its u16 operand.
uint16_t RunOp(uint8_t op, uint16_t operand) {
  // Static, because vm.ip still points here after the function returns.
  static uint8_t bytes[2];
  // Operands are stored low byte first: 2000, which is 0x07D0, becomes D0 07.
  bytes[0] = static_cast<uint8_t>(operand);
  bytes[1] = static_cast<uint8_t>(operand >> 8);
  vm.ip = bytes;
  return HandlerOf(op)();
}

// One stack operand: A the array {10, 20, 30}, i an integer, d a double,
// s the string "1", n NIL.
Item Operand(char kind, double value, const Item& array) {
  // The value is used only by i and d; for the other kinds the table's number is a placeholder.
  switch (kind) {
    case 'A': return array;
    case 'i': return Int(static_cast<int32_t>(value));
    case 'd': return Dbl(value);
    case 's': return Str("1");
    default: return Item{};
  }
}

TEST_F(Arrays, AccessAndAssignStatuses) {
  struct Case {
    const char* id;
    uint8_t op;
    uint16_t operand;
    const char* shape;  // the stack, bottom first
    // One entry for each letter of shape, at the same position. "iAi" with {99, 0, 2} pushes 99,
    // the array and the index 2, and the 0 under A is ignored.
    double values[3];
    uint16_t status;
    int depth;         // items left on success
    int32_t top;       // the value on top on success (when depth is 1)
    uint32_t element;  // on success, element of the array to check (0 none)
    int32_t elementValue;
  };
  // Double indexes are truncated before the range check, so 2.9 reads element 2 and 0.5 counts as
  // 0. A get through the stack tells index 0 (0xD084) from one outside the array (0x0084), whereas
  // ARRAYGETN, with its index in the operand, answers 0x0084 for both. The puts differ in the same
  // way, with 0x5885 against 0x0085.
  const Case cases[] = {
      {"get 2", OP_ARRAYGET, 0, "Ai", {0, 2}, 0, 1, 20, 0, 0},
      {"get 2.9 truncated", OP_ARRAYGET, 0, "Ad", {0, 2.9}, 0, 1, 20, 0, 0},
      {"get 3", OP_ARRAYGET, 0, "Ai", {0, 3}, 0, 1, 30, 0, 0},
      {"get above the count", OP_ARRAYGET, 0, "Ai", {0, 4}, 0x0084, 0, 0, 0, 0},
      {"get negative", OP_ARRAYGET, 0, "Ai", {0, -1}, 0x0084, 0, 0, 0, 0},
      {"get huge double", OP_ARRAYGET, 0, "Ad", {0, 1e10}, 0x0084, 0, 0, 0, 0},
      {"get 0", OP_ARRAYGET, 0, "Ai", {0, 0}, 0xD084, 0, 0, 0, 0},
      {"get 0.5", OP_ARRAYGET, 0, "Ad", {0, 0.5}, 0xD084, 0, 0, 0, 0},
      {"get string index", OP_ARRAYGET, 0, "As", {}, 0x9044, 0, 0, 0, 0},
      {"get NIL index", OP_ARRAYGET, 0, "An", {}, 0x9044, 0, 0, 0, 0},
      {"get from a number", OP_ARRAYGET, 0, "ii", {5, 1}, 0x9044, 0, 0, 0, 0},
      {"getn 1", OP_ARRAYGETN, 1, "A", {}, 0, 1, 10, 0, 0},
      {"getn 0", OP_ARRAYGETN, 0, "A", {}, 0x0084, 0, 0, 0, 0},
      {"getn above the count", OP_ARRAYGETN, 4, "A", {}, 0x0084, 0, 0, 0, 0},
      {"getn from a number", OP_ARRAYGETN, 1, "i", {5}, 0x8844, 0, 0, 0, 0},
      {"put 2", OP_ARRAYPUT, 0, "iAi", {99, 0, 2}, 0, 0, 0, 2, 99},
      {"put 3.5 truncated", OP_ARRAYPUT, 0, "iAd", {99, 0, 3.5}, 0, 0, 0, 3, 99},
      {"put 0", OP_ARRAYPUT, 0, "iAi", {99, 0, 0}, 0x5885, 0, 0, 0, 0},
      {"put above the count", OP_ARRAYPUT, 0, "iAi", {99, 0, 4}, 0x0085, 0, 0, 0, 0},
      {"put negative", OP_ARRAYPUT, 0, "iAi", {99, 0, -2}, 0x0085, 0, 0, 0, 0},
      {"put string index", OP_ARRAYPUT, 0, "iAs", {99}, 0x1845, 0, 0, 0, 0},
      {"put into a number", OP_ARRAYPUT, 0, "iii", {99, 5, 1}, 0x1845, 0, 0, 0, 0},
      {"putn 3", OP_ARRAYPUTN, 3, "iA", {99}, 0, 0, 0, 3, 99},
      {"putn 0", OP_ARRAYPUTN, 0, "iA", {99}, 0x0085, 0, 0, 0, 0},
      {"putn above the count", OP_ARRAYPUTN, 4, "iA", {99}, 0x0085, 0, 0, 0, 0},
      {"putn into a number", OP_ARRAYPUTN, 1, "ii", {99, 5}, 0x1045, 0, 0, 0, 0},
      {"aadd", OP_AADD, 0, "Ai", {0, 99}, 0, 1, 99, 4, 99},
      {"aadd to a number", OP_AADD, 0, "ii", {5, 99}, 0x907B, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    // A new array for each case, so an element stored by one case cannot satisfy the check of
    // another.
    Item array = Tens();
    Item* base = stack.top;
    std::string shape = c.shape;
    for (size_t k = 0; k < shape.size(); ++k) PushItem(Operand(shape[k], c.values[k], array));
    // stack.top points at the last item pushed, not past it. The operands therefore fill base + 1
    // to stack.top, and their number is stack.top - base.
    std::vector<Item> before(base + 1, stack.top + 1);
    uint16_t status = RunOp(c.op, c.operand);
    EXPECT_EQ(status, c.status);
    if (status) {
      // Errors leave every operand in place (an index as the integer it was
      // taken as), for the error's ARGS and for a retry.
      ASSERT_EQ(stack.top - base, static_cast<ptrdiff_t>(before.size()));
      for (size_t k = 0; k < before.size(); ++k) {
        // A double strictly between -1 and 1 truncates to 0, so the slot must now hold the integer
        // 0, as for 0.5. The index 1e10 does not come here and must still have the type it was
        // pushed with.
        if (shape[k] == 'd' && c.values[k] > -1 && c.values[k] < 1) {
          EXPECT_EQ(base[1 + k].type, TY_INTEGER);
          EXPECT_EQ(base[1 + k].v.i, 0);
        } else {
          EXPECT_EQ(base[1 + k].type, before[k].type) << k;
        }
      }
    } else {
      ASSERT_EQ(stack.top - base, c.depth);
      if (c.depth) {
        EXPECT_EQ(stack.top->v.i, c.top);
      }
      // Read through the local copy of the array, because the puts have taken theirs off the
      // stack.
      if (c.element) {
        EXPECT_EQ(ArrayAt(array, c.element)->v.i, c.elementValue);
      }
    }
    // Drops whatever the case left, operands after an error or a result after success, so that
    // each case starts at the same depth.
    stack.top = base;
  }
}

TEST_F(Arrays, StoresMakeMemosStrings) {
  Item memo = Str("m");
  // Only the type tag is changed, so the memo has the same bytes as the string and the tests can
  // look at the tag alone.
  memo.type = TY_MEMO;
  // The memo sits in a C++ local while the loop creates arrays, so it is held for the length of
  // the test.
  HeldItem keepMemo(&memo);
  struct Case {
    const char* id;
    uint8_t op;
    uint16_t operand;
    uint32_t element;
  };
  const Case cases[] = {
      {"arrayput", OP_ARRAYPUT, 0, 1},
      {"arrayputn", OP_ARRAYPUTN, 2, 2},
      {"aadd", OP_AADD, 0, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    Item array = Tens();
    Item* base = stack.top;
    // AADD takes the array below the value, the puts take the value below the array. Only ARRAYPUT
    // has its index on the stack; ARRAYPUTN has it in the operand. AADD is checked at element 4,
    // the one it adds after the three of Tens.
    if (c.op == OP_AADD) {
      PushItem(array);
      PushItem(memo);
    } else {
      PushItem(memo);
      PushItem(array);
      if (c.op == OP_ARRAYPUT) PushItem(Int(static_cast<int32_t>(c.element)));
    }
    ASSERT_EQ(RunOp(c.op, c.operand), 0);
    EXPECT_EQ(ArrayAt(array, c.element)->type, TY_STRING);
    stack.top = base;
  }
  // The memo is pushed first and so becomes element 1 of the two-element literal.
  PushItem(memo);
  PushItem(Int(1));
  ASSERT_EQ(RunOp(OP_ARRAYLIT, 2), 0);
  EXPECT_EQ(ArrayAt(*stack.top, 1)->type, TY_STRING);
  Pop();
}

TEST_F(Arrays, LiteralKeepsOrder) {
  Item* base = stack.top;
  ASSERT_EQ(RunOp(OP_ARRAYLIT, 0), 0);
  EXPECT_EQ(ArrayLength(*stack.top), 0u);
  Pop();
  for (int32_t v : {7, 8, 9}) PushItem(Int(v));
  ASSERT_EQ(RunOp(OP_ARRAYLIT, 3), 0);
  // Three operands are replaced by one array, so the stack is one item above where it began.
  ASSERT_EQ(stack.top, base + 1);
  for (uint32_t i = 1; i <= 3; ++i) EXPECT_EQ(ArrayAt(*stack.top, i)->v.i, static_cast<int32_t>(6 + i));
  Pop();
}

// Checks that `array` has the shape of dims (from `level` on), NIL leaves,
// and that no record appears twice.
void ExpectShape(const Item& array, const std::vector<uint32_t>& dims, size_t level, std::set<GcRecord*>& seen) {
  // A failed ASSERT leaves only this call, not the test, so the callers go on with the other
  // elements.
  ASSERT_EQ(array.type, TY_ARRAY);
  EXPECT_TRUE(seen.insert(array.Record()).second) << "shared inner array";
  // With dims {2, 3}, level 0 must have 2 elements, each an array of 3 NILs at level 1. With no
  // dims at all, the array must be empty. After a dimension of 0 the loop does not run, so later
  // dimensions go unchecked.
  ASSERT_EQ(ArrayLength(array), level < dims.size() ? dims[level] : 0u);
  for (uint32_t i = 1; i <= ArrayLength(array); ++i) {
    const Item& e = *ArrayAt(array, i);
    if (level + 1 < dims.size()) {
      ExpectShape(e, dims, level + 1, seen);
    } else {
      EXPECT_EQ(e.type, TY_NIL);
    }
  }
}

TEST_F(Arrays, NestedDimensionsByOpcodeAndFunction) {
  struct Case {
    const char* id;
    std::vector<Item> args;
    std::vector<uint32_t> shape;
  };
  const Case cases[] = {
      {"2 x 3", {Int(2), Int(3)}, {2, 3}},
      {"one dimension", {Int(4)}, {4}},
      {"2 x 2 x 2", {Int(2), Int(2), Int(2)}, {2, 2, 2}},
      {"empty outer", {Int(0), Int(5)}, {0, 5}},
      {"empty inner", {Int(2), Int(0)}, {2, 0}},
      {"double truncated", {Dbl(2.7), Dbl(1.2)}, {2, 1}},
      {"negative is empty", {Int(-3)}, {0}},
      {"other types are 0", {Logical(true)}, {0}},
      {"no dimensions", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    Item* base = stack.top;
    for (const Item& a : c.args) PushItem(a);
    // The operand is the number of dimensions on the stack, the outermost pushed first.
    ASSERT_EQ(RunOp(OP_ARRAYDIM, static_cast<uint16_t>(c.args.size())), 0);
    ASSERT_EQ(stack.top, base + 1);
    std::set<GcRecord*> seen;
    ExpectShape(*stack.top, c.shape, 0, seen);
    Pop();
    ASSERT_EQ(Call("ARRAY", c.args), 0);
    // The popped array may be collected and its record's address used again, which would look like
    // sharing if the old addresses stayed in the set.
    seen.clear();
    ExpectShape(ReturnSlot(), c.shape, 0, seen);
    EXPECT_EQ(stack.top, base);
  }
}

// ARRAY(2, 3): assigning into one inner array leaves the other alone.
TEST_F(Arrays, InnerArraysAreDistinct) {
  ASSERT_EQ(Call("ARRAY", {Int(2), Int(3)}), 0);
  Item a = ReturnSlot();
  HeldItem keep(&a);
  ASSERT_TRUE(ArraySet(*ArrayAt(a, 1), 1, Int(5)));
  EXPECT_EQ(ArrayAt(*ArrayAt(a, 2), 1)->type, TY_NIL);
}

// A deep nest is built and marked without native recursion.
TEST_F(Arrays, DeepNestSurvivesACollection) {
  const uint16_t depth = 2000;
  // 2000 dimensions of size 1 make a chain of arrays, each the only element of the one around it.
  for (int i = 0; i < depth; ++i) PushItem(Int(1));
  ASSERT_EQ(RunOp(OP_ARRAYDIM, depth), 0);
  ForceCollection();
  ASSERT_TRUE(GcVerify());
  const Item* e = stack.top;
  // Starts at 1 for the outermost array. The innermost holds NIL, which ends the loop with levels
  // at 2000. The array stays on the stack until the Pop, so the pointers followed here remain
  // valid.
  int levels = 1;
  while (ArrayLength(*e) == 1 && ArrayAt(*e, 1)->type == TY_ARRAY) {
    e = ArrayAt(*e, 1);
    ++levels;
  }
  EXPECT_EQ(levels, depth);
  Pop();
}

// AADD within the capacity appends in place; past it the vector moves but
// keeps every element in order.
TEST_F(Arrays, AaddGrowth) {
  NewArray(0);
  Item a = ReturnSlot();
  HeldItem keep(&a);
  EXPECT_EQ(a.Record()->capacity, 64u);
  int moves = 0;
  // 200 is enough to pass the capacities 64 and 193, but not the third one, 451.
  for (int32_t v = 1; v <= 200; ++v) {
    // The address and the free room must be read before the call, since AADD may change both.
    const Item* vector = a.Record()->Elements();
    bool room = ArrayLength(a) < a.Record()->capacity;
    ASSERT_EQ(Call("AADD", {a, Int(v)}), 0);
    EXPECT_EQ(ReturnSlot().v.i, v);  // AADD answers the value added
    if (room) {
      ASSERT_EQ(a.Record()->Elements(), vector) << v;
    } else {
      // Counts appends made when the vector was full; the new address is not compared.
      ++moves;
    }
  }
  EXPECT_EQ(moves, 2);                                // at 65 and at 194
  EXPECT_EQ(a.Record()->capacity, 194u + 193 + 64);  // 193 = 65 + 64 + 64
  ASSERT_EQ(ArrayLength(a), 200u);
  for (uint32_t i = 1; i <= 200; ++i) ASSERT_EQ(ArrayAt(a, i)->v.i, static_cast<int32_t>(i));
}

TEST_F(Arrays, GrowthRuleAndLimits) {
  NewArray(10);
  Item a = ReturnSlot();
  HeldItem keep(&a);
  EXPECT_EQ(a.Record()->capacity, 74u);
  // The second argument is the number of elements to add, not the new length: 10 + 100 gives 110.
  ArrayGrow(a, 100);  // 110 > 74: new count + old capacity + 64
  EXPECT_EQ(ArrayLength(a), 110u);
  EXPECT_EQ(a.Record()->capacity, 110u + 74 + 64);
  EXPECT_EQ(ArrayAt(a, 110)->type, TY_NIL);
  // The limit itself is allowed: 110 elements plus kArrayMaxCount - 110 reach it exactly, and one
  // more is refused. In 32 bits, 110 + 0xFFFFFFFF would come out as 109 and seem to fit, which the
  // last check rules out.
  EXPECT_TRUE(ArrayCanGrow(a, kArrayMaxCount - 110));
  EXPECT_FALSE(ArrayCanGrow(a, kArrayMaxCount - 109));
  EXPECT_FALSE(ArrayCanGrow(a, 0xFFFFFFFF));  // no wrap-around
}

}  // namespace
}  // namespace xrt::test
