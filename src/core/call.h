#pragma once
// The call protocol shared by DO, FUNCALL, SEND and EVALBLOCK.
//
// Frame layout (F = callee slot):
//   F+0  TY_SYMBOL of the callee (TY_ARRAY once its locals are detached).
//        width + spare: index of the caller's frame from the stack base;
//        decimals: low byte PCOUNT, high byte local count while calling out;
//        v.f.symbol: the running function's DynSymbol.
//   F+1  self: NIL, the receiver of a send or the evaluated block.
//        width: VmFlags and decimals: current line while calling out.
//   F+2  parameters 1 .. p, then the locals.
#include <cstdint>

#include "core/functions.h"
#include "core/registers.h"
#include "core/stack.h"

namespace xrt {

enum class CallKind : uint8_t { Do, Funcall, Send, EvalBlock };

// Hooks of the layers above (the interpreter, blocks, memvars, classes).
struct CallHooks {
  // Runs a pcode function (the interpreter loop).
  uint16_t (*runPcode)(const uint8_t* pcode, SymbolRecord* module) = nullptr;
  void (*closeDetachedLocals)(Item* frame) = nullptr;
  void (*releasePrivates)(Item* frame) = nullptr;
  NativeFn (*methodLookup)(Item* frame) = nullptr;  // SEND
  NativeFn blockEvaluator = nullptr;                // EVALBLOCK
  // Offered the name of an undefined function first: 0 handled, 0xFFFF
  // unwinding, anything else raises the error.
  uint16_t (*resolveUndefined)(DynSymbol* symbol) = nullptr;
  // The name of a class handle ("" for none), for the names of method frames.
  const char* (*className)(uint32_t handle) = nullptr;
};
inline CallHooks callHooks;

// Runs the call protocol for the symbol, self and n arguments on the stack.
[[nodiscard]] uint16_t CallProtocol(uint16_t n, CallKind kind);
// The native entry to a call: after pushing symbol, NIL and n arguments.
[[nodiscard]] inline uint16_t CallWithArgs(uint16_t n) { return CallProtocol(n, CallKind::Do); }
// Calls a function id the way a symbol's function is called.
[[nodiscard]] uint16_t CallFunction(uint32_t id);

inline uint32_t FrameIndex(const Item* frame) { return static_cast<uint32_t>(frame - stack.base); }
inline Item* CallerOf(const Item* frame) {
  return stack.base + (frame->width | (uint32_t{frame->spare} << 16));
}
inline DynSymbol* FrameSymbol(const Item* frame) {
  return static_cast<DynSymbol*>(platform::CagePtr(frame->v.f.symbol));
}

// The frame `level` levels out from the running one (0 = running), or null
// past the outermost. Writes the running frame's line and flags into its self
// slot first, so the walk sees them.
Item* FrameAt(int level);
// The frame's line: the line at which it made its pending call.
inline uint16_t FrameLine(const Item* frame) { return frame[1].decimals; }
// Room for any frame name: "(b)" or a class name and ":" before a name.
inline constexpr size_t kFrameNameSize = 160;
// The frame's name as PROCNAME shows it.
void FrameName(const Item* frame, char* out, size_t size);

// Machine release: forgets the routine installed for undefined functions.
void ResetCallState();

}  // namespace xrt
