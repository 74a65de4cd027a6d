// Built-in string functions compiled as one-byte opcodes. Strings are never
// changed in place: a result is a new string, or the argument itself where
// nothing changes.
#include <cstring>
#include <string_view>

#include "error/error.h"
#include "rtl/collate.h"
#include "core/array.h"
#include "vm/inline.h"
#include "vm/vm.h"

namespace xrt {
namespace {

// Error words: genCode 1, canSubstitute, the argument count.
constexpr uint16_t kErrTrim = 0x8864;
constexpr uint16_t kErrLtrim = 0x8865;
constexpr uint16_t kErrUpper = 0x8866;
constexpr uint16_t kErrLower = 0x8867;
constexpr uint16_t kErrChr = 0x8868;
constexpr uint16_t kErrSpace = 0x8869;
constexpr uint16_t kErrReplicate = 0x906A;
constexpr uint16_t kErrAsc = 0x886B;
constexpr uint16_t kErrAt = 0x906C;
constexpr uint16_t kErrInstr = 0x906D;
constexpr uint16_t kErrSubstr2 = 0x906E;
// The argument count starts at bit 11, so this word is kErrSubstr2 plus 0x0800: 0x906E carries 2
// and 0x986E carries 3.
constexpr uint16_t kErrSubstr3 = 0x986E;
constexpr uint16_t kErrLen = 0x886F;
constexpr uint16_t kErrLeft = 0x907C;
// A result too long for a string: genCode 3.
constexpr uint16_t kErrReplicateOverflow = MakeErrorWord(42, 3, 2, false, true);

// Replaces s by its bytes [offset, offset + count).
void PutPart(Item* s, uint32_t offset, uint32_t count) { PutString(s, StringBytes(*s) + offset, count); }

// A refused argument returns its error word with the stack untouched, because StatusCheck raises
// the error over the operands still lying there and, on a retry, steps vm.ip back one byte to run
// the same opcode again.
uint16_t OpLen() {
  Item* a = stack.top;
  uint32_t n;
  if (IsText(a)) n = a->StringLength();
  else if (a->type == TY_ARRAY) n = ArrayLength(*a);
  else return kErrLen;
  PutInteger(a, static_cast<int32_t>(n), 10);
  return 0;
}

uint16_t OpAsc() {
  Item* a = stack.top;
  if (!IsText(a)) return kErrAsc;
  // The cast through uint8_t keeps bytes from 0x80 up positive where char is signed: byte 0xE9
  // gives 233, not -23. An empty string gives 0, just as a leading zero byte does.
  int32_t code = a->StringLength() ? static_cast<uint8_t>(StringBytes(*a)[0]) : 0;
  PutInteger(a, code, 10);
  return 0;
}

uint16_t OpChr() {
  Item* a = stack.top;
  if (!IsNumber(a)) return kErrChr;
  // Only the low eight bits survive, so 321 gives the same byte as 65. A code of 0 gives a
  // one-byte string, not an empty one.
  char c = static_cast<char>(IntegerArg(a));
  PutString(a, &c, 1);
  return 0;
}

uint16_t OpSpace() {
  Item* a = stack.top;
  if (!IsNumber(a)) return kErrSpace;
  int32_t n = IntegerArg(a);
  // Negative counts become 0 before the unsigned cast, which would turn -1 into 4294967295.
  uint32_t length = n > 0 ? static_cast<uint32_t>(n) : 0;
  std::memset(NewString(length), ' ', length);
  *a = ReturnSlot();
  return 0;
}

uint16_t OpReplicate() {
  Item* b = stack.top;
  Item* a = b - 1;
  if (!IsText(a) || !IsNumber(b)) return kErrReplicate;
  uint32_t unit = a->StringLength();
  int32_t n = IntegerArg(b);
  // An empty unit forces times to 0, which spares the loop up to two billion copies of nothing.
  uint64_t times = n > 0 && unit ? static_cast<uint64_t>(n) : 0;
  // The product is taken in 64 bits: 65536 bytes repeated 65536 times would wrap to 0 in 32 bits
  // and pass the check.
  if (unit * times > kMaxStringLength) return kErrReplicateOverflow;
  char* out = NewString(static_cast<uint32_t>(unit * times));
  const char* bytes = StringBytes(*a);
  for (uint64_t i = 0; i < times; ++i) std::memcpy(out + i * unit, bytes, unit);
  *a = ReturnSlot();
  stack.top = a;
  return 0;
}

uint16_t OpLeft() {
  Item* b = stack.top;
  Item* a = b - 1;
  if (!IsText(a) || !IsNumber(b)) return kErrLeft;
  int32_t n = IntegerArg(b);
  uint32_t count = n > 0 ? static_cast<uint32_t>(n) : 0;
  // A count at or past the length leaves the argument itself as the result.
  if (count < a->StringLength()) PutPart(a, 0, count);
  stack.top = a;
  return 0;
}

// The offset a SUBSTR start gives in a string of `length` bytes: counted from
// 1, from the end when negative (-1 is the last byte), 0 for 0; never beyond
// either end.
uint32_t SubstrOffset(int32_t start, uint32_t length) {
  int64_t offset = 0;
  if (start > 0) offset = start - 1 < int64_t{length} ? start - 1 : length;
  else if (start < 0) offset = int64_t{length} + start;
  return offset < 0 ? 0 : static_cast<uint32_t>(offset);
}

uint16_t OpSubstr2() {
  Item* b = stack.top;
  Item* a = b - 1;
  if (!IsText(a) || !IsNumber(b)) return kErrSubstr2;
  uint32_t length = a->StringLength();
  uint32_t offset = SubstrOffset(IntegerArg(b), length);
  // The subtraction cannot wrap, since SubstrOffset never exceeds length.
  PutPart(a, offset, length - offset);
  stack.top = a;
  return 0;
}

uint16_t OpSubstr3() {
  Item* c = stack.top;
  Item* b = c - 1;
  Item* a = c - 2;
  if (!IsText(a) || !IsNumber(b) || !IsNumber(c)) return kErrSubstr3;
  uint32_t length = a->StringLength();
  uint32_t offset = SubstrOffset(IntegerArg(b), length);
  int32_t n = IntegerArg(c);
  uint32_t count = n > 0 ? static_cast<uint32_t>(n) : 0;
  // Comparing with the bytes left avoids offset + count, which could wrap. For "abcdef", 5, 10 the
  // offset is 4 and the count is cut to 2, giving "ef". A start clamped to the beginning does not
  // shorten the count: -9, 2 gives "ab".
  if (count > length - offset) count = length - offset;
  PutPart(a, offset, count);
  stack.top = a;
  return 0;
}

// TRIM drops trailing spaces only; LTRIM leading spaces and tabs.
uint16_t OpTrim() {
  Item* a = stack.top;
  if (!IsText(a)) return kErrTrim;
  uint32_t length = a->StringLength();
  uint32_t kept = length ? static_cast<uint32_t>(TrimRightLength(StringBytes(*a), length)) : 0;
  if (kept < length) PutPart(a, 0, kept);
  return 0;
}

uint16_t OpLtrim() {
  Item* a = stack.top;
  if (!IsText(a)) return kErrLtrim;
  uint32_t length = a->StringLength();
  uint32_t skipped = length ? static_cast<uint32_t>(SkipBlanks(StringBytes(*a), length)) : 0;
  if (skipped) PutPart(a, skipped, length - skipped);
  return 0;
}

// Err is a template parameter so that each instantiation is a plain handler without arguments, as
// InstallOpcode takes. Map is given one length for both buffers, so the result is as long as the
// argument.
template <void (*Map)(char*, const char*, size_t), uint16_t Err>
uint16_t OpCase() {
  Item* a = stack.top;
  if (!IsText(a)) return Err;
  uint32_t length = a->StringLength();
  char* out = NewString(length);
  Map(out, StringBytes(*a), length);
  *a = ReturnSlot();
  return 0;
}

// 1-based position of the first occurrence of needle in haystack; 0 when
// there is none or the needle is empty.
uint32_t Find(const Item& needle, const Item& haystack) {
  uint32_t n = needle.StringLength(), h = haystack.StringLength();
  // The empty needle needs its own test, because string_view::find would match it at offset 0 and
  // the result would be 1.
  if (n == 0 || n > h) return 0;
  std::string_view in(StringBytes(haystack), h);
  size_t at = in.find(std::string_view(StringBytes(needle), n));
  return at == std::string_view::npos ? 0 : static_cast<uint32_t>(at + 1);
}

uint16_t OpAt() {
  Item* b = stack.top;
  Item* a = b - 1;
  if (!IsText(a) || !IsText(b)) return kErrAt;
  // The needle is the lower operand and the haystack the top one: "lo" in "hello" is found at
  // offset 3 and gives 4.
  PutInteger(a, static_cast<int32_t>(Find(*a, *b)), 10);
  stack.top = a;
  return 0;
}

uint16_t OpInstr() {
  Item* b = stack.top;
  Item* a = b - 1;
  if (!IsText(a) || !IsText(b)) return kErrInstr;
  PutLogical(a, Find(*a, *b) != 0);
  stack.top = a;
  return 0;
}

}  // namespace

// This must run after BuildOpcodeTable has filled the tables with InvalidOpcode, which would
// overwrite these entries. PcodeRun has no fast path for these opcodes, so they arrive through its
// slow label with vm.ip and stack.top saved.
void InstallStringOpcodes() {
  InstallOpcode(OP_LEN, OpLen);
  InstallOpcode(OP_ASC, OpAsc);
  InstallOpcode(OP_CHR, OpChr);
  InstallOpcode(OP_SPACE, OpSpace);
  InstallOpcode(OP_REPLICATE, OpReplicate);
  InstallOpcode(OP_LEFT, OpLeft);
  InstallOpcode(OP_SUBSTR2, OpSubstr2);
  InstallOpcode(OP_SUBSTR3, OpSubstr3);
  InstallOpcode(OP_TRIM, OpTrim);
  InstallOpcode(OP_LTRIM, OpLtrim);
  InstallOpcode(OP_UPPER, OpCase<UpperCopy, kErrUpper>);
  InstallOpcode(OP_LOWER, OpCase<LowerCopy, kErrLower>);
  InstallOpcode(OP_AT, OpAt);
  InstallOpcode(OP_INSTR, OpInstr);
}

}  // namespace xrt
