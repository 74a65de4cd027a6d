#pragma once
// The function table: what a symbol's 32-bit function id names. An entry is
// either a native routine or a pcode procedure (its pcode and module base).
// Id 0 is "no function".
#include <cstdint>
#include <span>
#include <vector>

namespace xrt {

struct SymbolRecord;

// A native routine reads its parameters through the extend interface, leaves
// its result in the return slot and answers 0, or 0xFFFF when an error it
// raised is unwinding.
using NativeFn = uint16_t (*)();

struct NativeDef {
  const char* name;  // upper case
  NativeFn fn;
};

// Each subsystem lists its native routines in one table (its natives.cpp);
// the host joins them into the runtime's module of native records.
std::span<const NativeDef> VmNatives();
// The inline built-in functions by name (vm/inline_natives.cpp).
std::span<const NativeDef> InlineNatives();
std::span<const NativeDef> RtlNatives();
std::span<const NativeDef> ErrorNatives();
std::span<const NativeDef> ClassNatives();

struct FunctionEntry {
  NativeFn native;       // null for pcode
  const uint8_t* pcode;  // first byte of the procedure
  SymbolRecord* module;  // module base for its symbol operands
};

struct FunctionTable {
  std::vector<FunctionEntry> entries{FunctionEntry{nullptr, nullptr, nullptr}};
};
inline FunctionTable functions;

uint32_t AddNativeFunction(NativeFn fn);
uint32_t AddPcodeFunction(const uint8_t* pcode, SymbolRecord* module);
inline const FunctionEntry& FunctionOf(uint32_t id) { return functions.entries[id]; }
void ResetFunctions();

}  // namespace xrt
