#pragma once
// The DLL bridge: calls into a shared object built against this runtime that
// exports the five entry points below and takes arguments and answers
// results as 16-byte Items. Exports are looked up at every call; nothing is
// cached, so a library may be unloaded and loaded again between calls.
//
//   export              argument                 result
//   "_DllGetSymbol@4"   NUL-terminated name      32-bit symbol handle, 0 for
//                                                no such function
//   "_DllPutSymbol@4"   symbol handle            -   (starts a call)
//   "_DllPutItem@4"     Item*                    -   (one argument)
//   "_DllDo@4"          argument count           -   (runs the call)
//   "_DllGetEval@0"     -                        Item* holding the result
//
// A symbol handle is a cage reference to a record whose fourth 32-bit word
// is nonzero when the name has a function (the layout of a DynSymbol).
#include <cstdint>

namespace xrt {

struct Item;

inline constexpr const char* kDllGetSymbol = "_DllGetSymbol@4";
inline constexpr const char* kDllPutSymbol = "_DllPutSymbol@4";
inline constexpr const char* kDllPutItem = "_DllPutItem@4";
inline constexpr const char* kDllDo = "_DllDo@4";
inline constexpr const char* kDllGetEval = "_DllGetEval@0";

// The entry points' types on this side of the boundary.
using DllGetSymbolFn = uint32_t (*)(const char* name);
using DllPutSymbolFn = void (*)(uint32_t symbol);
using DllPutItemFn = void (*)(Item* item);
using DllDoFn = void (*)(uint32_t count);
using DllGetEvalFn = Item* (*)();

// DLLSYMBOL(nModule, cName): the library's symbol handle for cName as a
// number; the integer 0 when the module number or the name is missing or
// zero, or the library does not export "_DllGetSymbol@4".
uint16_t DllSymbol();
// DLLCALL(nModule, nSymbol, ...): calls the function with the arguments
// after the second, each passed as the Item the caller pushed (a reference
// stays a reference), and answers a copy of its result. NIL without calling
// anything when a number is 0, the handle names no readable record or one
// without a function, or an export is missing. A string or array result is
// copied into this runtime's memory (nested arrays too, keeping shared and
// cyclic elements shared), so it stays valid whatever the library does with
// its own memory afterwards; a result of any other type that refers to
// memory (block, symbol, reference) answers NIL.
uint16_t DllCall();
// DLLLOAD(cPath): loads the shared object at cPath and answers its module
// number, or 0 when it cannot be loaded (DLLERROR() then says why).
uint16_t DllLoad();
// DLLUNLOAD(nModule): unloads; .T. when the number named a loaded module.
uint16_t DllUnload();
// DLLERROR(): the loader's message of the last failed DLLLOAD or DLLUNLOAD,
// "" after a success.
uint16_t DllError();

// Copies `result` into the return slot as DLLCALL does (null gives NIL).
// The source is read completely before anything is allocated.
void CopyDllResult(const Item* result);

}  // namespace xrt
