#pragma once
// Memory variables reached by name at run time: the memvar table of public
// and private slots, the undo stack that gives hidden memvars back when the
// frame that hid them returns, the name lookups with their retry-driven
// errors, and alias lookups.
//
// MemvarTable: kMemvarSlots Items, created with the undo stack at the first
// memvar creation. Slot n (1-based, as DynSymbol::memvar and TY_MEMVARREF
// hold it) is element n - 1.
//
// PrivateUndoEntry (one per private, pushed when it is made):
//   previous  the symbol's memvar slot before the private hid it (0 = none)
//   frame     callee slot of the frame that made the private
//   symbol    the DynSymbol
//
// Table rules:
//  1. Public slots are 1 .. publicCount, taken upward; private slots are
//     privateTop + 2 .. 65535, taken downward; publicCount <= privateTop + 1.
//  2. Undo entry k (0 = oldest) belongs to private slot 65535 - k, so the
//     undo count is 65534 - privateTop.
//  3. An entry's frame is never below the frame of an older entry.
//  4. A symbol's memvar slot is 0, a public slot or its newest private's
//     slot; a private's previous slot is what the symbol had when the
//     private was made: 0, a public slot or an older private of the symbol.
//  5. Only the slots of rule 1 are collector roots; a released private slot
//     keeps its stale value until it is taken again.
#include <cstdint>

#include "platform/cage.h"
#include "core/item.h"
#include "core/symbols.h"

namespace xrt {

inline constexpr uint32_t kMemvarSlots = 65535;

struct PrivateUndoEntry {
  uint16_t previous;
  Ref<Item> frame;
  Ref<DynSymbol> symbol;
};

struct MemvarTable {
  Item* slots = nullptr;             // null until the first memvar exists
  PrivateUndoEntry* undo = nullptr;  // kMemvarSlots entries, with the slots
  uint32_t undoCount = 0;
  uint16_t publicCount = 0;
  int32_t privateTop = kMemvarSlots - 1;  // index of the next private slot
};
inline MemvarTable memvars;

// The work-area layer's field read, consulted first by PUSHVARIABLE: when
// the current area has a field of the symbol's name it pushes the field's
// value, sets `status` to the read's status and answers true. The write
// (MACROPOPFIELD) stores and pops the top into that field of the current
// area, raising the missing-variable error while there is none.
struct FieldHooks {
  bool (*pushCurrentField)(DynSymbol* name, uint16_t& status) = nullptr;
  bool (*popCurrentField)(DynSymbol* name, uint16_t& status) = nullptr;
};
inline FieldHooks fieldHooks;

// --- The table --------------------------------------------------------
// The symbol's slot, or null when it has no memvar.
Item* MemvarOf(const DynSymbol* s);
// Unless s has a memvar (public or private) already: a new public, .F., or
// .T. for QUENTAR. A full table is fatal 669.
void DeclarePublic(DynSymbol* s);
// A new private NIL for s made by the running frame, hiding any memvar of
// that name until the frame returns; answers its slot. Fatal 669 when full.
Item* CreatePrivate(DynSymbol* s);
// The call protocol's step for a returning frame: frees the privates made
// by it (and by any frame above it) and gives back the memvars they hid.
void ReleasePrivates(Item* frame);
// Machine release: no publics left, the table and the undo stack freed.
void ReleaseMemvars();
// Checks rules 1-4; answers true when they hold (true with no table).
[[nodiscard]] bool MemvarVerify();

// --- Lookups (all answer 0 done or 0xFFFF abandoned) --------------------
// A missing name raises VariableNotFoundError or AliasNotFoundError with
// tries counted from 1 and looks again after each retry answer.

// Pushes the memvar's value once it exists.
[[nodiscard]] uint16_t PushMemvar(DynSymbol* s);
// The same lookup; pushes the reference the slot holds, or a TY_MEMVARREF.
[[nodiscard]] uint16_t PushMemvarRef(DynSymbol* s);
// Pops the top into the memvar (a private of the running frame when s has
// none): memo bit dropped, SET FIXED applied, a held reference written
// through.
void PopMemvar(DynSymbol* s);
// A field of the current area of that name, else the memvar; both are
// looked for again after each retry.
[[nodiscard]] uint16_t PushVariable(DynSymbol* s);
// The area bound to s as an alias, once it is bound.
[[nodiscard]] uint16_t AliasArea(DynSymbol* s, uint16_t& area);
// Pushes TY_ALIAS with the area bound to s (AliasArea).
[[nodiscard]] uint16_t PushAlias(DynSymbol* s);

}  // namespace xrt
