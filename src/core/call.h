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

// A frame's place from the stack base, which the frames it calls keep, and
// the frame that called the one at `frame`.
inline uint32_t FrameIndex(const Item* frame) { return static_cast<uint32_t>(frame - stack.base); }
inline Item* CallerOf(const Item* frame) {
  return stack.base + (frame->width | (uint32_t{frame->spare} << 16));
}

// The first half of the call protocol, for the symbol at f with self and n
// arguments above it, the stack's top: keeps the caller's registers in its
// frame and makes the callee's frame the running one.
inline void EnterFrame(Item* f, uint16_t n) {
  ReturnSlot().type = TY_NIL;
  Item* caller = vm.frame;
  if (caller != stack.base) {
    caller->decimals = static_cast<uint16_t>((vm.pcount & 0xFF) | (vm.localCount << 8));
    caller[1].width = vm.flags;
    caller[1].decimals = vm.line;
  }
  vm.flags = 0;
  vm.line = 0;
  vm.pcount = n;
  vm.localCount = 0;
  uint32_t callerIndex = FrameIndex(caller);
  f->width = static_cast<uint16_t>(callerIndex);
  f->spare = static_cast<uint16_t>(callerIndex >> 16);
  f->v.f.symbol = f->v.ref;
  vm.frame = f;
}

// The second half, once the routine answered `status`: drops the frame at f,
// gives the caller back its registers and the statics it ran with, and puts
// the result where the callee slot was (nothing for DO, nor when unwinding).
inline void LeaveFrame(Item* f, CallKind kind, uint16_t status, Item* statics) {
  if (status == kUnwind) vm.callStatus = kUnwind;
  stack.top = f;
  if (kind != CallKind::EvalBlock && f->type == TY_ARRAY && callHooks.closeDetachedLocals)
    callHooks.closeDetachedLocals(f);
  if ((vm.flags & VF_PRIVATES) && callHooks.releasePrivates) callHooks.releasePrivates(f);
  Item* caller = CallerOf(f);
  vm.frame = caller;
  if (caller != stack.base) {
    vm.flags = caller[1].width;
    vm.line = caller[1].decimals;
    vm.pcount = caller->decimals & 0xFF;
    vm.localCount = static_cast<uint8_t>(caller->decimals >> 8);
  } else {
    vm.flags = 0;
    vm.line = 0;
    vm.pcount = 0;
    vm.localCount = 0;
  }
  vm.staticsBase = statics;
  if (kind == CallKind::Do) {
    stack.top = f - 1;
  } else if (status != kUnwind) {
    *f = ReturnSlot();
    ReturnSlot().type = TY_NIL;
  }
}

// The function a method lookup chose, for RunPendingFunction: the call
// protocol runs the answered routine right after the lookup, so one slot is
// enough.
inline uint32_t pendingFunction = 0;
// The routine a lookup answers for a method that is a function (pcode or
// native): runs pendingFunction.
[[nodiscard]] uint16_t RunPendingFunction();

// Runs the call protocol for the symbol, self and n arguments on the stack.
[[nodiscard]] uint16_t CallProtocol(uint16_t n, CallKind kind);
// The native entry to a call: after pushing symbol, NIL and n arguments.
[[nodiscard]] inline uint16_t CallWithArgs(uint16_t n) { return CallProtocol(n, CallKind::Do); }
// Calls a function id the way a symbol's function is called.
[[nodiscard]] uint16_t CallFunction(uint32_t id);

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
