#pragma once
// Table-driven opcode tests: values written in case tables, a module with
// one procedure per opcode under test, and an error block that records what
// was raised and substitutes a known value.
//
// A procedure named K_MNEMONIC (K = N, U, B or T for 0, 1, 2 or 3 arguments)
// pushes its parameters in order, runs the one opcode and returns the top.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "vm/vm.h"
#include "error/error.h"
#include "machine.h"
#include "core/array.h"
#include "core/gc.h"
#include "core/memory.h"

namespace xrt::test {

// The type word that marks an expected error word in a case.
inline constexpr uint16_t kErrorMark = 0xFFFF;
// Arrays: an `i` of -1 means the same array as the previous argument, -2 an
// empty array that is an object (it carries a class handle).
inline constexpr int32_t kSameArray = -1, kObject = -2;

// A value as written in a table; made into an Item once the machine runs.
struct V {
  uint16_t type = TY_NIL;
  int32_t i = 0;
  double d = 0;
  const char* s = nullptr;
  int width = -1;     // checked when not -1
  int decimals = -1;  // checked when not -1
};

inline V Nil() { return V{}; }
inline V I(int32_t v) { return V{TY_INTEGER, v, 0, nullptr, -1, -1}; }
inline V Iw(int32_t v, int width) { return V{TY_INTEGER, v, 0, nullptr, width, 0}; }
inline V D(double v) { return V{TY_DOUBLE, 0, v, nullptr, -1, -1}; }
inline V Dd(double v, int decimals, int width = 0) { return V{TY_DOUBLE, 0, v, nullptr, width, decimals}; }
inline V Dt(int32_t day) { return V{TY_DATE, day, 0, nullptr, -1, -1}; }
inline V L(bool v) { return V{TY_LOGICAL, v, 0, nullptr, -1, -1}; }
inline V S(const char* s) { return V{TY_STRING, 0, 0, s, -1, -1}; }
inline V M(const char* s) { return V{TY_MEMO, 0, 0, s, -1, -1}; }
inline V W(int32_t v) { return V{TY_WORD, v, 0, nullptr, -1, -1}; }
inline V A(int32_t n) { return V{TY_ARRAY, n, 0, nullptr, -1, -1}; }
inline V SameA() { return V{TY_ARRAY, kSameArray, 0, nullptr, -1, -1}; }
inline V Obj() { return V{TY_ARRAY, kObject, 0, nullptr, -1, -1}; }
inline V Blk() { return V{TY_BLOCK, 0, 0, nullptr, -1, -1}; }
inline V Err(uint16_t word) { return V{kErrorMark, word, 0, nullptr, -1, -1}; }

// A block object with an empty record (enough to be an error block).
inline Item MakeBlock() {
  GcRecord* r = NewGcObject(GC_BLOCK);
  r->data = RefOf(MemAllocZero(sizeof(BlockRecord)));
  Item it{};
  it.type = TY_BLOCK;
  it.v.ref = RefOf(r);
  return it;
}

// `previous` is the Item made for the argument before (for SameA).
inline Item Make(const V& v, const Item* previous) {
  Item it{};
  switch (v.type) {
    case TY_STRING:
    case TY_MEMO:
      MakeString(it, v.s, static_cast<uint32_t>(std::strlen(v.s)));
      it.type = v.type;
      return it;
    case TY_ARRAY:
      if (v.i == kSameArray && previous) return *previous;
      NewArray(v.i == kObject ? 0 : static_cast<uint32_t>(v.i));
      it = ReturnSlot();
      if (v.i == kObject) it.Record()->classHandle = 1;
      return it;
    case TY_BLOCK:
      return MakeBlock();
    default:
      it.type = v.type;
      it.width = static_cast<uint16_t>(v.width < 0 ? (v.type == TY_INTEGER ? 10 : 0) : v.width);
      it.decimals = static_cast<uint16_t>(v.decimals < 0 ? 0 : v.decimals);
      if (v.type == TY_DOUBLE) it.v.d = v.d;
      else it.v.i = v.i;
      return it;
  }
}

inline std::string TextOf(const Item& it) {
  return it.type & TY_STRING ? std::string(StringBytes(it), it.StringLength()) : std::string();
}

inline std::string Show(const Item& it) {
  char buf[64];
  switch (it.type) {
    case TY_DOUBLE: std::snprintf(buf, sizeof buf, "double %.17g w%u d%u", it.v.d, it.width, it.decimals); break;
    case TY_INTEGER: std::snprintf(buf, sizeof buf, "integer %d w%u", it.v.i, it.width); break;
    case TY_STRING: case TY_MEMO: return "string '" + TextOf(it) + "'" + (it.type == TY_MEMO ? " (memo)" : "");
    default: std::snprintf(buf, sizeof buf, "type %04X value %d", it.type, it.v.i); break;
  }
  return buf;
}

// Compares a result with the expected value; answers "" when they agree.
inline std::string Mismatch(const Item& got, const V& want) {
  bool same = got.type == want.type;
  if (same) {
    switch (want.type) {
      case TY_NIL: break;
      case TY_DOUBLE: same = std::isnan(want.d) ? std::isnan(got.v.d) : got.v.d == want.d; break;
      case TY_STRING: case TY_MEMO: same = TextOf(got) == want.s; break;
      case TY_ARRAY: same = ArrayLength(got) == static_cast<uint32_t>(want.i); break;
      case TY_BLOCK: break;  // any block
      default: same = got.v.i == want.i; break;
    }
  }
  if (same && want.width >= 0) same = got.width == want.width;
  if (same && want.decimals >= 0) same = got.decimals == want.decimals;
  return same ? "" : "got " + Show(got);
}

// The operation name an error word's low six bits stand for, written out
// here so that the names the machine reports are checked against the
// texts themselves.
inline const char* ExpectedOperation(unsigned number) {
  static const struct {
    unsigned number;
    const char* name;
  } names[] = {
    {1, "&"}, {2, "conditional"}, {3, "array dimension"}, {4, "array access"}, {5, "array assign"},
    {6, "=="}, {7, "="}, {8, "<>"}, {9, "<"}, {10, "<="}, {11, ">"}, {12, ">="}, {13, ".NOT."},
    {14, ".AND."}, {15, ".OR."}, {16, "-"}, {17, "+"}, {18, "-"}, {19, "*"}, {20, "/"}, {21, "%"},
    {22, "++"}, {23, "--"}, {24, "^"}, {25, "ABS"}, {26, "INT"}, {27, "WORD"}, {28, "MIN"},
    {29, "MAX"}, {30, "ROUND"}, {31, "LOG"}, {32, "EXP"}, {33, "SQRT"}, {34, "VAL"}, {35, "STR"},
    {36, "TRIM"}, {37, "LTRIM"}, {38, "UPPER"}, {39, "LOWER"}, {40, "CHR"}, {41, "SPACE"},
    {42, "REPLICATE"}, {43, "ASC"}, {44, "AT"}, {45, "$"}, {46, "SUBSTR"}, {47, "LEN"},
    {48, "YEAR"}, {49, "MONTH"}, {50, "DAY"}, {51, "DOW"}, {52, "CMONTH"}, {53, "CDOW"},
    {54, "DTOC"}, {55, "CTOD"}, {56, "DTOS"}, {57, "TYPE"}, {58, "TRANSFORM"}, {59, "AADD"},
    {60, "LEFT"},
  };
  for (const auto& n : names)
    if (n.number == number) return n.name;
  return "<no such operation>";
}

// What the recording error block saw at its last raise.
struct Raised {
  int count = 0;
  ErrorInfo info;
  std::string operation, description;
  std::vector<uint16_t> argTypes;
};
inline Raised raised;
// The value the recording error block answers, or with breakOut set, no
// answer: the block leaves by BREAK.
inline Item substitute;
inline bool breakOut = false;

inline void RecordError(const ErrorInfo& info, const Item* args, uint16_t count, Item& out) {
  ++raised.count;
  raised.info = info;
  raised.operation = info.operation ? info.operation : "";
  raised.description = info.description ? info.description : "";
  raised.argTypes.clear();
  for (uint16_t k = 0; k < count; ++k) raised.argTypes.push_back(args[k].type);
  out.type = TY_NIL;
}

inline uint16_t AnswerSubstitute(const Item&, const Item&) {
  if (breakOut) return kUnwind;
  ReturnSlot() = substitute;
  return 0;
}

// One row of a case table: procedure, arguments, the result or Err(word).
struct Case {
  const char* id;
  const char* proc;
  std::vector<V> args;
  V want;
};

class OpcodeTest : public MachineTest {
 protected:
  // Starts a machine with the procedures for the given mnemonics (K_NAME).
  void StartWith(const std::vector<std::string>& names, const std::string& extra = "") {
    std::string src = "proc MAIN\n  endproc\nend\n" + extra;
    for (const std::string& k : names) {
      int n = k[0] == 'N' ? 0 : k[0] == 'U' ? 1 : k[0] == 'B' ? 2 : 3;
      src += "proc " + k + "\n";
      if (n) src += "  frame " + std::to_string(n) + " 0\n";
      for (int p = 1; p <= n; ++p) src += "  pushlocal " + std::to_string(p) + "\n";
      src += "  " + k.substr(2) + "\n  popreturn\n  endproc\nend\n";
    }
    Start({src});
    saved_ = errors;
    errors.errorBlock = HoldItem(nullptr);
    *errors.errorBlock = MakeBlock();
    errors.makeErrorObject = RecordError;
    errors.evalErrorBlock = AnswerSubstitute;
    raised = Raised{};
    substitute = Item{};
    substitute.type = TY_INTEGER;
    substitute.v.i = -777;
  }

  void TearDown() override {
    if (started_) errors = saved_;
    MachineTest::TearDown();
  }

  // Runs procedure `proc` with the arguments and checks its result, or the
  // error word it raised (then the substitute must be the result).
  void Expect(const char* id, const std::string& proc, const std::vector<V>& args, const V& want) {
    SCOPED_TRACE(std::string(id) + ": " + proc);
    std::vector<Item*> held;
    for (const V& v : args) {
      Item* prev = held.empty() ? nullptr : held.back();
      held.push_back(HoldItem(nullptr));
      *held.back() = Make(v, prev);
    }
    std::vector<Item> items;
    for (Item* h : held) items.push_back(*h);
    raised = Raised{};
    auto word = static_cast<uint16_t>(want.i);
    // An error that offers no substitute is left by BREAK from the block.
    breakOut = want.type == kErrorMark && !(word & 0x8000);
    uint16_t status = Call(proc.c_str(), items);
    Item got = ReturnSlot();
    if (breakOut) {
      EXPECT_EQ(status, kUnwind);
      vm.callStatus = 0;
      breakOut = false;
    } else {
      EXPECT_EQ(status, 0);
    }
    if (want.type == kErrorMark) {
      ASSERT_EQ(raised.count, 1) << "no error raised; " << Show(got);
      EXPECT_EQ(raised.info.genCode, (word >> 6) & 0x1F);
      EXPECT_EQ(raised.info.subCode, 1000 + (word & 0x7FF));
      EXPECT_EQ(raised.info.flags, (word & 0x8000 ? EF_SUBSTITUTE : 0) | (word & 0x4000 ? EF_RETRY : 0));
      EXPECT_STREQ(raised.operation.c_str(), ExpectedOperation(word & 0x3F));
      EXPECT_EQ(raised.argTypes.size(), (word >> 11) & 7u);
      if (word & 0x8000) {
        EXPECT_EQ(got.v.i, -777) << Show(got);
      }
    } else {
      EXPECT_EQ(raised.count, 0) << "raised subCode " << raised.info.subCode;
      EXPECT_EQ(Mismatch(got, want), "");
    }
    for (auto it = held.rbegin(); it != held.rend(); ++it) ReleaseHeldItem(*it);
  }

  void Run(const std::vector<Case>& cases) {
    for (const Case& c : cases) Expect(c.id, c.proc, c.args, c.want);
  }

 private:
  ErrorState saved_;
};

}  // namespace xrt::test
