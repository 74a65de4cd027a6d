// The class table: entries, growth, names, ancestry, deep copies, the
// installation of SUPERSELF and the release with the machine.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "objects.h"
#include "object/classes.h"
#include "vm/vm.h"

namespace xrt::test {
namespace {

// A MAIN that does nothing is enough to start the machine; the tests then call the class functions
// directly from C++.
const char* kMain = R"(
proc MAIN
  endproc
end
)";

// Each test starts its own machine, so the class table begins empty and handles count from 1.
// Tests that compare handles with fixed numbers depend on this.
class Classes : public MachineTest {
 protected:
  void SetUp() override { Start({kMain}); }
  static DynSymbol* Sym(const char* name) { return FindOrCreateSymbol(name); }
  // The symbol of a numbered name such as "M12".
  static DynSymbol* Sym(const char* prefix, int n) {
    char name[32];
    std::snprintf(name, sizeof name, "%s%d", prefix, n);
    return FindOrCreateSymbol(name);
  }
};

TEST_F(Classes, AddingAMessageTwiceReplacesItsRoutine) {
  uint16_t h = CreateClass(4, Sym("POINT"));
  ASSERT_NE(AddMethod(h, Sym("X"), {InstanceGetter, 0}), nullptr);
  ASSERT_NE(AddMethod(h, Sym("X"), {ClassDataGetter, 0}), nullptr);
  EXPECT_EQ(ClassAt(h)->methodCount, 1);
  EXPECT_EQ(FindMethod(ClassAt(h), Sym("X"))->routine.native, ClassDataGetter);
}

// The capacity starts as the size given to CreateClass. The 29th entry still fits; the 30th adds
// 128, giving 29 + 128 = 157.
TEST_F(Classes, MethodArrayGrowsBy128OnlyWhenFull) {
  uint16_t h = CreateClass(29, Sym("ERRORLIKE"));
  for (int i = 1; i <= 29; ++i) ASSERT_NE(AddMethod(h, Sym("M", i), {DoNothingRoutine, 0}), nullptr);
  EXPECT_EQ(ClassAt(h)->methodCapacity, 29);
  ASSERT_NE(AddMethod(h, Sym("M30"), {DoNothingRoutine, 0}), nullptr);
  EXPECT_EQ(ClassAt(h)->methodCapacity, 157);
  uint16_t empty = CreateClass(0, Sym("EMPTY"));  // no array until the first entry
  ASSERT_NE(AddMethod(empty, Sym("M1"), {DoNothingRoutine, 0}), nullptr);
  EXPECT_EQ(ClassAt(empty)->methodCapacity, 128);
}

// Starting at 8, the array grows to 136, 264 and 392 on the way to 300 entries, so order and
// lookup are checked across three growths.
TEST_F(Classes, EntriesStaySortedByDescendingKeyAndAreFound) {
  uint16_t h = CreateClass(8, Sym("MANY"));
  for (int i = 0; i < 300; ++i) ASSERT_NE(AddMethod(h, Sym("MSG", i), {DoNothingRoutine, 0}), nullptr);
  const ClassDef* c = ClassAt(h);
  ASSERT_EQ(c->methodCount, 300);
  // Equal neighbours are allowed, because two different messages may share a key.
  for (uint32_t i = 1; i < c->methodCount; ++i) EXPECT_GE(c->methods[i - 1].key, c->methods[i].key);
  for (int i = 0; i < 300; ++i) {
    DynSymbol* m = Sym("MSG", i);
    const MethodEntry* e = FindMethod(c, m);
    ASSERT_NE(e, nullptr) << i;
    EXPECT_EQ(e->message, m);
  }
  // Sym creates the symbol, but no entry was added for it, so the lookup must come back empty.
  EXPECT_EQ(FindMethod(c, Sym("MSG300")), nullptr);
}

TEST_F(Classes, MessagesWithEqualHashesKeepTheirOwnEntries) {
  DynSymbol* a = Sym("FIRSTNAME");
  DynSymbol* b = Sym("OTHERNAME");
  uint32_t saved = b->hash;
  // Forcing both symbols to one hash makes a lookup that trusts the hash alone return the wrong
  // entry; the message itself has to be compared. The old value is put back at the end.
  b->hash = a->hash;
  uint16_t h = CreateClass(4, Sym("TWINS"));
  (void)AddMethod(h, a, {InstanceGetter, 0});
  (void)AddMethod(h, b, {ClassDataGetter, 0});
  (void)AddMethod(h, a, {InstanceSetter, 0});  // replaces a's routine, not b's
  const ClassDef* c = ClassAt(h);
  EXPECT_EQ(c->methodCount, 2);
  EXPECT_EQ(FindMethod(c, a)->routine.native, InstanceSetter);
  EXPECT_EQ(FindMethod(c, b)->routine.native, ClassDataGetter);
  b->hash = saved;
}

TEST_F(Classes, NamesAndAncestry) {
  uint16_t base = CreateClass(4, Sym("SHAPE"));
  uint16_t mid = CreateClass(4, Sym("POLYGON"));
  uint16_t leaf = CreateClass(4, Sym("SQUARE"));
  // The parent links are set by hand and form the chain SQUARE, POLYGON, SHAPE. The cases show
  // that the walk starts at the class itself, ignores letter case, compares whole names and
  // answers false for handles that name no class.
  ClassAt(mid)->parent = base;
  ClassAt(leaf)->parent = mid;
  struct Case {
    const char* id;
    uint32_t handle;
    const char* name;
    bool expected;
  } cases[] = {
      {"itself", leaf, "SQUARE", true},       {"parent", leaf, "POLYGON", true},
      {"root", leaf, "shape", true},          {"not a descendant", base, "SQUARE", false},
      {"unknown name", leaf, "CIRCLE", false}, {"prefix only", leaf, "SQUAR", false},
      {"no class", 0, "SHAPE", false},        {"beyond the table", 99, "SHAPE", false},
  };
  for (const Case& c : cases) EXPECT_EQ(ClassIsA(c.handle, c.name), c.expected) << c.id;
  ClassAt(base)->parent = leaf;  // a cycle set by native code still ends the walk
  EXPECT_FALSE(ClassIsA(leaf, "CIRCLE"));
  EXPECT_STREQ(ClassName(leaf), "SQUARE");
  EXPECT_STREQ(ClassName(0), "");
  EXPECT_STREQ(ClassName(99), "");
}

// Growing in steps of 64, the table passes 64 and 128, so the 130th class needs the third step,
// 192.
TEST_F(Classes, TableGrowsBy64) {
  for (int i = 1; i <= 130; ++i) ASSERT_EQ(CreateClass(1, Sym("C", i)), i);
  EXPECT_EQ(classTable.capacity, 192u);
  EXPECT_STREQ(ClassName(130), "C130");
}

TEST_F(Classes, DeepCopyKeepsSharingCyclesAndNestedClasses) {
  uint16_t h = CreateClass(1, Sym("INNER"));
  // The same inner array goes into two slots of the root below, so a copy made per slot instead of
  // per array would show up as two different records.
  Item inner = Array({Int(7)});
  Item object = Array({});
  // An object here is an array whose record carries a class handle; the item holds its own
  // classView, and the copy must keep both.
  object.Record()->classHandle = h;
  object.v.a.classView = h;
  Item root = Array({inner, inner, Int(0), object});
  *ArrayAt(root, 3) = root;  // the root contains itself

  Item* copy = HoldItem(nullptr);
  DeepCopyArray(root, *copy);
  ASSERT_EQ(copy->type, TY_ARRAY);
  EXPECT_NE(copy->Record(), root.Record());
  // ArrayAt counts from 1 while e counts from 0, so e[2] is the element that refers back to the
  // root and e[3] is the object.
  const Item* e = ArrayAt(*copy, 1);
  EXPECT_NE(e[0].Record(), inner.Record());     // copied
  EXPECT_EQ(e[0].Record(), e[1].Record());      // once: both elements share the copy
  EXPECT_EQ(e[2].Record(), copy->Record());     // the cycle points at the copy itself
  EXPECT_EQ(ArrayAt(e[0], 1)->v.i, 7);
  EXPECT_NE(e[3].Record(), object.Record());
  EXPECT_EQ(e[3].Record()->classHandle, h);     // nested objects keep their class
  EXPECT_EQ(e[3].v.a.classView, h);
  ForceCollection();
  EXPECT_TRUE(GcVerify());
  // Reading 7 through the second slot after a collection shows that the shared inner copy is still
  // reachable and intact.
  EXPECT_EQ(ArrayAt(*ArrayAt(*copy, 2), 1)->v.i, 7);
}

TEST_F(Classes, SuperSelfArrivesWithTheFirstClassAndLeavesWithTheMachine) {
  EXPECT_EQ(HandlerOf(OP_SUPERSELF), InvalidOpcode);
  (void)CreateClass(1, Sym("FIRST"));
  EXPECT_NE(HandlerOf(OP_SUPERSELF), InvalidOpcode);
  // TearDown is called by hand to end the first machine inside the test; the fixture's own call
  // afterwards ends the second one.
  TearDown();
  Start({kMain});
  EXPECT_EQ(classTable.count, 0u);
  EXPECT_EQ(HandlerOf(OP_SUPERSELF), InvalidOpcode);
  EXPECT_EQ(CreateClass(1, Sym("AGAIN")), 1);
}

// This handler only has to differ from the class layer's own, so that the opcode is already taken
// when the first class is created.
uint16_t OtherLayer() { return 0; }

// The machine is started inside the EXPECT_EXIT statement, which runs in a child process, so the
// fatal exit does not end the test program. Exit codes 9 and 8 tell a failed start and a
// CreateClass that returned apart from the expected 1.
TEST(ClassLayerDeathTest, AForeignSuperSelfHandlerIsFatal30) {
  std::string folder = ::testing::TempDir() + "classes_fatal30/";
  std::filesystem::create_directories(folder);
  // A log left by an earlier run would otherwise be able to satisfy or spoil the text comparison
  // at the end.
  std::filesystem::remove(folder + "Error.txt");
  EXPECT_EXIT(
      {
        Program program;
        program.folder = folder;
        platform::SetNoticeSink(platform::NoticeSink::Capture);
        if (!StartMachineForTest(program)) std::_Exit(9);
        InstallOpcode(OP_SUPERSELF, OtherLayer);
        (void)CreateClass(1, FindOrCreateSymbol("LATE"));
        std::_Exit(8);
      },
      ::testing::ExitedWithCode(1), "");
  // Binary mode keeps the carriage return and the single-byte accented letter exactly as written.
  std::ifstream in(folder + "Error.txt", std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "  Error no recuperable 30: Operaci\xF3n no soportada\r\n");
}

}  // namespace
}  // namespace xrt::test
