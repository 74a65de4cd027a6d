/*
 * Keeps handlers and operation names in one table and reports opcode bytes that have no handler. A
 * handler is stored in both OpcodeTable and OpcodeDispatch, so HandlerOf and the loop see the same
 * one.
 */
#include "core/opcode_table.h"

#include <cstdio>

#include "core/fatal.h"
#include "core/raise.h"
#include "core/registers.h"

namespace xrt {
namespace {

// The 60 operation names of the error-word encoding, index 1 first.
constexpr const char* kOperationNames[60] = {
    "&", "conditional", "array dimension", "array access", "array assign", "==", "=", "<>", "<",
    "<=", ">", ">=", ".NOT.", ".AND.", ".OR.", "-", "+", "-", "*", "/", "%", "++", "--", "^",
    "ABS", "INT", "WORD", "MIN", "MAX", "ROUND", "LOG", "EXP", "SQRT", "VAL", "STR", "TRIM",
    "LTRIM", "UPPER", "LOWER", "CHR", "SPACE", "REPLICATE", "ASC", "AT", "$", "SUBSTR", "LEN",
    "YEAR", "MONTH", "DAY", "DOW", "CMONTH", "CDOW", "DTOC", "CTOD", "DTOS", "TYPE", "TRANSFORM",
    "AADD", "LEFT"};

}  // namespace

uint16_t InvalidOpcode() {
  char text[32];
  // The instruction pointer is already past the opcode, so the byte to report lies just behind it.
  std::snprintf(text, sizeof text, "_0ERR() %lX", static_cast<unsigned long>(vm.ip[-1]));
  ErrorOutput(text);
  FatalError(999);
}

void InstallOperationNames() {
  for (unsigned i = 1; i <= 60; ++i) OpcodeTable[125 + i].name = kOperationNames[i - 1];
}

void InstallOpcode(uint8_t op, OpcodeHandler handler) {
  if (op >= 208) return;
  // Names fill entries 126 to 185, so opcode 126 lands on 186 and opcode 207 on 267, the last
  // entry.
  OpcodeTable[op < 126 ? op : op + 60].handler = handler;
  OpcodeDispatch[op] = handler;
}

}  // namespace xrt
