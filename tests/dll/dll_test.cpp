// The DLL bridge against the partner library and libraries lacking one entry
// point each: loading, symbol lookup, calls with their arguments and the
// copies of their results.
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "host/dll.h"
#include "machine.h"
#include "platform/library.h"
#include "core/array.h"
#include "core/gc.h"
#include "core/memory.h"

namespace xrt::test {
namespace {

// The order is a contract: LibraryLackingAnEntryPoint pairs entry k here with names[k] and treats
// k = 0 as the library without a lookup.
const char* const kLacking[] = {XRT_DLL_LACKING};  // GetSymbol, PutSymbol, PutItem, Do, GetEval

Item Nil() { return Item{}; }

// A readable form of a value: 5, 2.5, "ab", .T., NIL, {1, "x"}; an array
// met again inside itself shows as <cycle>.
std::string Show(const Item& it, std::vector<uint32_t>* open = nullptr) {
  char buf[64];
  switch (it.type) {
    case TY_NIL: return "NIL";
    case TY_INTEGER: return std::to_string(it.v.i);
    // %g keeps six significant digits, so 2147483648 shows as 2.14748e+09; expected texts must be
    // written in that rounded form.
    case TY_DOUBLE:
      std::snprintf(buf, sizeof buf, "%g", it.v.d);
      return buf;
    case TY_LOGICAL: return it.v.i ? ".T." : ".F.";
    // The stored length decides how much is copied, so a NUL inside the string does not cut the
    // text short.
    case TY_STRING: {
      std::string s(1, '"');
      s.append(StringBytes(it), it.StringLength());
      s += '"';
      return s;
    }
    case TY_ARRAY: {
      std::vector<uint32_t> mine;
      // The outermost call owns the list of open arrays; nested calls share it through the
      // pointer.
      if (!open) open = &mine;
      for (uint32_t r : *open) {
        if (r == it.v.ref) return "<cycle>";
      }
      open->push_back(it.v.ref);
      std::string s = "{";
      for (uint32_t i = 1; i <= ArrayLength(it); ++i) s += (i > 1 ? ", " : "") + Show(*ArrayAt(it, i), open);
      // Leaving the array takes it off the path, so only an array inside itself shows as <cycle>.
      // One that appears twice side by side is written out twice.
      open->pop_back();
      return s + "}";
    }
    default:
      std::snprintf(buf, sizeof buf, "<type %04X>", it.type);
      return buf;
  }
}

// Fixture that runs the bridge's natives on a minimal program with the partner library loaded.
// Tests get a symbol's handle through Handle, call it through DllCallWith and compare the result,
// as Show writes it, and the partner's log with fixed texts. Strings made by S live until the
// machine stops.
class DllBridge : public MachineTest {
 protected:
  void SetUp() override {
    Start({"proc MAIN\n endproc\nend\n"});
    partner_ = Load(XRT_DLL_PARTNER);
    ASSERT_NE(partner_, 0u) << platform::LibraryError();
    Log();  // forget what earlier tests left
  }
  void TearDown() override {
    platform::LibraryClose(partner_);
    StopMachine();
  }
  // Kept apart from TearDown so that a test can change machines while the partner stays loaded.
  // Held items are released while their machine still runs, and clearing the list keeps a second
  // call from releasing them again.
  void StopMachine() {
    for (Item* h : held_) ReleaseHeldItem(h);
    held_.clear();
    MachineTest::TearDown();
  }

  // A string kept alive until the test ends.
  Item S(const char* text) {
    Item it = Str(text);
    held_.push_back(HoldItem(&it));
    return it;
  }

  // The answer is a copy of the return slot and is not held. A test that forces a collection must
  // first put a string or array result into a HeldItem.
  Item Native(const char* name, const std::vector<Item>& args) {
    EXPECT_EQ(Call(name, args), 0) << name;
    return ReturnSlot();
  }
  uint32_t Load(const char* path) { return static_cast<uint32_t>(Native("DLLLOAD", {S(path)}).v.i); }
  Item Symbol(uint32_t module, const char* name) { return Native("DLLSYMBOL", {Int(int32_t(module)), S(name)}); }
  // The handle answered as a number; one above 2^31 comes as a negative one.
  uint32_t Handle(const char* name) {
    // The step through int64_t matters: converting a negative double straight to an unsigned type
    // is undefined, while this wraps modulo 2^32, so -16 becomes 4294967280.
    return static_cast<uint32_t>(static_cast<int64_t>(Symbol(partner_, name).v.d));
  }
  // The symbol goes back as a signed number in a double, the form Handle decodes. The arguments
  // are taken by value, so putting the module and symbol in front leaves the caller's list
  // unchanged.
  Item DllCallWith(uint32_t module, uint32_t symbol, std::vector<Item> args) {
    args.insert(args.begin(), {Int(int32_t(module)), Dbl(int32_t(symbol))});
    return Native("DLLCALL", args);
  }
  // The partner's entry calls since the last look.
  std::string Log() {
    // Looked up through the platform rather than DLLSYMBOL, so reading the log does not go through
    // the bridge under test.
    auto log = reinterpret_cast<const char* (*)()>(platform::LibrarySymbol(partner_, "PartnerLog"));
    return log ? log() : "<no log>";
  }

  uint32_t partner_ = 0;
  std::vector<Item*> held_;
};

TEST_F(DllBridge, LoadAnswersZeroForWhatIsNotALibrary) {
  const std::string dir = ::testing::TempDir();
  // The temporary stream closes at the end of this statement, so the file is complete before
  // DLLLOAD sees it.
  std::ofstream(dir + "dll_text.so") << "not a shared object\n";
  struct Case {
    const char* id;
    Item path;
    bool message;  // the loader was asked and said why
  } cases[] = {
      {"missing file", S("/no/such/dir/lib.so"), true},
      {"missing in current folder", S("no_such_lib.so"), true},
      {"folder", S(dir.c_str()), true},
      {"text file", S((dir + "dll_text.so").c_str()), true},
      {"empty path", S(""), false},
      {"not a string", Int(7), false},
  };
  for (const Case& c : cases) {
    Item r = Native("DLLLOAD", {c.path});
    EXPECT_EQ(r.type, TY_INTEGER) << c.id;
    EXPECT_EQ(r.v.i, 0) << c.id;
    // The order of the rows counts: the text file leaves a message behind, and the empty path
    // after it must answer with none, so a stale message would fail here.
    EXPECT_EQ(Native("DLLERROR", {}).StringLength() > 0, c.message) << c.id;
  }
  const uint32_t again = Load(XRT_DLL_PARTNER);
  EXPECT_NE(again, 0u);
  EXPECT_NE(again, partner_);  // numbers are not reused, even for one library
  EXPECT_EQ(Native("DLLERROR", {}).StringLength(), 0u);
  EXPECT_TRUE(platform::LibraryClose(again));
}

TEST_F(DllBridge, UnloadKillsTheNumber) {
  // The handle comes from the partner's number but is used below with a second number for the same
  // library; it works with both.
  const uint32_t handle = Handle("ADD");
  const uint32_t module = Load(XRT_DLL_PARTNER);
  ASSERT_NE(module, 0u);
  EXPECT_EQ(Show(DllCallWith(module, handle, {Int(1), Int(2)})), "3");
  EXPECT_EQ(Native("DLLUNLOAD", {Int(int32_t(module))}).v.i, 1);
  EXPECT_EQ(Native("DLLUNLOAD", {Int(int32_t(module))}).v.i, 0);  // already gone
  EXPECT_EQ(Native("DLLUNLOAD", {Int(0)}).v.i, 0);
  EXPECT_EQ(Native("DLLUNLOAD", {S("x")}).v.i, 0);
  // The function itself is still in memory through partner_, so NIL here comes from the dead
  // number alone.
  EXPECT_EQ(DllCallWith(module, handle, {Int(1), Int(2)}).type, TY_NIL);
  EXPECT_EQ(Symbol(module, "ADD").v.i, 0);
  // The partner is still loaded under its own number.
  EXPECT_EQ(Show(DllCallWith(partner_, handle, {Int(1), Int(2)})), "3");
}

TEST_F(DllBridge, SymbolLookup) {
  struct Case {
    const char* id;
    Item module, name;
    bool found;
    // The type tells how far the lookup got: an unknown name in a loaded library answers 0 as a
    // double, while a bad module or name answers 0 as an integer.
    uint16_t type;  // of the answer
  } cases[] = {
      {"function", Int(int32_t(partner_)), S("ADD"), true, TY_DOUBLE},
      {"name without a function", Int(int32_t(partner_)), S("NOFUNC"), true, TY_DOUBLE},
      {"unknown name", Int(int32_t(partner_)), S("NOSUCH"), false, TY_DOUBLE},
      {"module as a double", Dbl(double(partner_)), S("JOIN"), true, TY_DOUBLE},
      {"module 0", Int(0), S("ADD"), false, TY_INTEGER},
      {"module never loaded", Int(999999), S("ADD"), false, TY_INTEGER},
      {"name missing", Int(int32_t(partner_)), Nil(), false, TY_INTEGER},
      {"name not a string", Int(int32_t(partner_)), Int(1), false, TY_INTEGER},
  };
  for (const Case& c : cases) {
    Item r = Native("DLLSYMBOL", {c.module, c.name});
    EXPECT_EQ(r.type, c.type) << c.id;
    const double v = r.type == TY_DOUBLE ? r.v.d : r.v.i;
    EXPECT_EQ(v != 0, c.found) << c.id;
  }
}

TEST_F(DllBridge, CallsPassEveryArgumentAsPushed) {
  // The largest 32-bit integer: adding 1 must give 2147483648 as a double, not wrap to a negative
  // number.
  Item big = Int(2147483647);
  struct Case {
    const char* id;
    const char* function;
    std::vector<Item> args;
    const char* result;
    // Each item entry carries the type of one argument in hexadecimal: 0002 integer, 0008 double,
    // 0080 logical, 0400 string, 0000 NIL. The number after do is the argument count, and trailing
    // NILs count too, as the COUNT row shows.
    const char* log;
  } cases[] = {
      {"two integers", "ADD", {Int(2), Int(3)}, "5", "sym ADD;item 0002;item 0002;do 2;eval;"},
      {"double and integer", "ADD", {Dbl(1.5, 0, 1), Int(2)}, "3.5", "sym ADD;item 0008;item 0002;do 2;eval;"},
      {"integer overflow", "ADD", {big, Int(1)}, "2.14748e+09", "sym ADD;item 0002;item 0002;do 2;eval;"},
      {"not numbers", "ADD", {Logical(true), Int(1)}, "NIL", "sym ADD;item 0080;item 0002;do 2;eval;"},
      {"no arguments", "JOIN", {}, "\"\"", "sym JOIN;do 0;eval;"},
      {"two strings", "JOIN", {S("ab"), S("cd")}, "\"abcd\"", "sym JOIN;item 0400;item 0400;do 2;eval;"},
      {"several", "JOIN", {S("a"), Int(1), S("b"), Nil(), S("c")}, "\"abc\"",
       "sym JOIN;item 0400;item 0002;item 0400;item 0000;item 0400;do 5;eval;"},
      {"count", "COUNT", {Nil(), Nil(), Nil(), Nil(), Nil(), Nil(), Nil()}, "7",
       "sym COUNT;item 0000;item 0000;item 0000;item 0000;item 0000;item 0000;item 0000;do 7;eval;"},
      {"list", "LIST", {Int(1), S("dos"), Logical(false)}, "{1, \"dos\", .F.}",
       "sym LIST;item 0002;item 0400;item 0080;do 3;eval;"},
  };
  for (const Case& c : cases) {
    const uint32_t h = Handle(c.function);
    ASSERT_NE(h, 0u) << c.id;
    // Drops anything logged while the handle was looked up, so the comparison covers the call
    // alone.
    Log();
    EXPECT_EQ(Show(DllCallWith(partner_, h, c.args)), c.result) << c.id;
    EXPECT_EQ(Log(), c.log) << c.id;
  }
}

TEST_F(DllBridge, ReferencesAreNotFollowed) {
  // The 5 is the telltale: if the reference were followed, the log would show item 0002 and the
  // list would be {5, 1}.
  HeldItem target(nullptr);
  *target.get() = Int(5);
  Item ref{};
  ref.type = TY_ITEMREF;
  ref.v.ref = RefOf(target.get());
  const uint32_t list = Handle("LIST");
  Log();
  // The partner sees the reference itself; a reference in a result is not
  // brought back (it may name anything on the library's side).
  EXPECT_EQ(Show(DllCallWith(partner_, list, {ref, Int(1)})), "{NIL, 1}");
  EXPECT_EQ(Log(), "sym LIST;item 2000;item 0002;do 2;eval;");
  EXPECT_EQ(target.get()->v.i, 5);
}

TEST_F(DllBridge, NothingIsCalledWithoutAFunction) {
  const uint32_t add = Handle("ADD");
  // Each row is called with 1 and 2, so a call that slipped through to ADD would answer 3. NOFUNC
  // has a nonzero handle, as SymbolLookup shows, so testing the handle for zero is not enough to
  // refuse it.
  struct Case {
    const char* id;
    Item module, symbol;
  } cases[] = {
      {"module 0", Int(0), Dbl(add)},
      {"symbol 0", Int(int32_t(partner_)), Int(0)},
      {"symbol without a function", Int(int32_t(partner_)), Dbl(Handle("NOFUNC"))},
      {"symbol beyond the cage's memory", Int(int32_t(partner_)), Dbl(0x7FFFFFF0)},
      {"module never loaded", Int(424242), Dbl(add)},
      {"misaligned handle, no library", Int(999), Int(1)},
      {"no arguments at all", Nil(), Nil()},
  };
  Log();
  for (const Case& c : cases) {
    EXPECT_EQ(Native("DLLCALL", {c.module, c.symbol, Int(1), Int(2)}).type, TY_NIL) << c.id;
    // Empty means that not even the symbol was pushed: the refusal comes before the first entry
    // call, not halfway through.
    EXPECT_EQ(Log(), "") << c.id;
  }
  EXPECT_EQ(Native("DLLCALL", {}).type, TY_NIL);
}

TEST_F(DllBridge, LibraryLackingAnEntryPoint) {
  const uint32_t add = Handle("ADD");
  const char* const names[] = {"GetSymbol", "PutSymbol", "PutItem", "Do", "GetEval"};
  for (int k = 0; k < 5; ++k) {
    SCOPED_TRACE(names[k]);
    const uint32_t module = Load(kLacking[k]);
    ASSERT_NE(module, 0u) << platform::LibraryError();
    // The library's own count of entry calls. Lookups are not in it: for k above 0 the lookup has
    // just answered 64, and the count must still be 0.
    auto calls = reinterpret_cast<uint32_t (*)()>(platform::LibrarySymbol(module, "LackingCalls"));
    ASSERT_NE(calls, nullptr);
    Item found = Symbol(module, "ADD");
    if (k == 0) {
      EXPECT_EQ(found.type, TY_INTEGER);
      EXPECT_EQ(found.v.i, 0);
    } else {
      EXPECT_EQ(found.v.d, 64.0);  // what its lookup answers
    }
    // The partner's handle names a function. Without a lookup the module can
    // still run it (its result is NIL); without any other entry nothing runs.
    EXPECT_EQ(DllCallWith(module, add, {Int(1), Int(2)}).type, TY_NIL);
    EXPECT_EQ(calls(), k == 0 ? 5u : 0u) << "symbol, two items, do, eval; or nothing";
    EXPECT_TRUE(platform::LibraryClose(module));
  }
}

TEST_F(DllBridge, ResultsAreCopiedIntoTheRuntime) {
  const uint32_t join = Handle("JOIN");
  HeldItem first(nullptr);
  *first.get() = DllCallWith(partner_, join, {S("prim"), S("era")});
  // The partner writes its next result over the memory of the first one.
  EXPECT_EQ(Show(DllCallWith(partner_, join, {S("segunda")})), "\"segunda\"");
  // By now the partner has overwritten its buffer, and the collection frees what nothing holds;
  // the first result survives only if it is a held copy in the runtime's memory.
  ForceCollection();
  EXPECT_EQ(Show(*first.get()), "\"primera\"");
  EXPECT_EQ(first.get()->Record()->Kind(), GC_STRING);

  HeldItem nest(nullptr);
  *nest.get() = DllCallWith(partner_, Handle("NEST"), {});
  const Item& r = *nest.get();
  EXPECT_EQ(Show(r), "{<cycle>, {7, \"hoja\"}, {7, \"hoja\"}}");
  ASSERT_EQ(r.type, TY_ARRAY);
  EXPECT_EQ(r.Record()->Kind(), GC_ARRAY);
  EXPECT_EQ(ArrayAt(r, 1)->v.ref, r.v.ref) << "the cycle is kept";
  // Show writes a shared array and two equal ones alike, so only comparing the references proves
  // the sharing.
  EXPECT_EQ(ArrayAt(r, 2)->v.ref, ArrayAt(r, 3)->v.ref) << "a shared element stays shared";
  (void)DllCallWith(partner_, Handle("LIST"), {S("x")});  // reuses the partner's array memory
  ForceCollection();
  EXPECT_EQ(Show(*nest.get()), "{<cycle>, {7, \"hoja\"}, {7, \"hoja\"}}");

  // An array argument comes back as a copy, not as the caller's array.
  NewArray(1);
  // The new array sits in the return slot, which the next native call overwrites, so it is held
  // before anything else runs.
  HeldItem arg(&ReturnSlot());
  ASSERT_TRUE(ArraySet(*arg.get(), 1, Int(3)));
  Item list = DllCallWith(partner_, Handle("LIST"), {*arg.get()});
  EXPECT_EQ(Show(list), "{{3}}");
  EXPECT_NE(ArrayAt(list, 1)->v.ref, arg.get()->v.ref);
  EXPECT_TRUE(GcVerify());
  EXPECT_TRUE(MemVerify());
}

TEST_F(DllBridge, ResultsThatReferToForeignMemoryAnswerNil) {
  // The whole result becomes NIL here, unlike a reference inside a list, where only that element
  // turns to NIL and the rest is kept.
  for (const char* f : {"BLOCK", "BROKEN"}) EXPECT_EQ(DllCallWith(partner_, Handle(f), {}).type, TY_NIL) << f;
}

TEST_F(DllBridge, ReachedFromPcode) {
  // Stops only the machine: partner_ stays open for TearDown, which then stops the machine started
  // below.
  StopMachine();
  // Local 1 is the path, 2 the module and 3 the symbol. The last funcall counts 4 because the
  // module and symbol precede the two strings.
  Start({R"(proc RUN
    frame 1 2               ; PATH, then the module and the symbol
    pushfunc DLLLOAD
    pushlocal 1
    funcall 1
    poplocal 2
    pushfunc DLLSYMBOL
    pushlocal 2
    pushstr "JOIN"
    funcall 2
    poplocal 3
    pushfunc DLLCALL
    pushlocal 2
    pushlocal 3
    pushstr "Hola, "
    pushstr "mundo"
    funcall 4
    popreturn
    endproc
end
)"});
  // The path string is made after the restart because it must belong to the machine now running.
  ASSERT_EQ(Call("RUN", {S(XRT_DLL_PARTNER)}), 0);
  EXPECT_EQ(Show(ReturnSlot()), "\"Hola, mundo\"");
}

}  // namespace
}  // namespace xrt::test
