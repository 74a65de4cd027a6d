// Memvar and alias lookups and their opcodes: PUSHMEMVAR, PUSHMEMVARREF,
// POPMEMVAR, PUSHVARIABLE, PUSHALIAS (sym and symptr forms), PUBLIC,
// PRIVATE and PARAMETERS.
#include "error/error.h"
#include "core/memvar.h"
#include "vm/vm.h"

namespace xrt {
namespace {

// The lookup errors answer 1 to look again; anything else leaves the
// operation (an abandoned raise, or errors suppressed while TYPE runs).
bool Retry(uint16_t status) { return status == 1; }

// Raises the missing-variable error until s has a memvar; answers its slot,
// or null when abandoned.
Item* FindMemvar(DynSymbol* s) {
  for (uint16_t tries = 1; !s->memvar; ++tries)
    if (!Retry(VariableNotFoundError(s, tries))) return nullptr;
  return MemvarOf(s);
}

}  // namespace

uint16_t PushMemvar(DynSymbol* s) {
  Item* slot = FindMemvar(s);
  if (!slot) return kUnwind;
  PushDeref(slot);
  return 0;
}

uint16_t PushMemvarRef(DynSymbol* s) {
  Item* slot = FindMemvar(s);
  if (!slot) return kUnwind;
  if (slot->IsRef()) {
    PushItem(*slot);
    return 0;
  }
  Item* t = PushSlot();
  *t = Item{};
  t->type = TY_MEMVARREF;
  t->v.ref = s->memvar;
  return 0;
}

void PopMemvar(DynSymbol* s) {
  Item* slot = MemvarOf(s);
  if (!slot) slot = CreatePrivate(s);
  StoreTop(slot);
}

uint16_t PushVariable(DynSymbol* s) {
  for (uint16_t tries = 1;; ++tries) {
    uint16_t status = 0;
    if (fieldHooks.pushCurrentField && fieldHooks.pushCurrentField(s, status)) return status;
    if (Item* slot = MemvarOf(s)) {
      PushDeref(slot);
      return 0;
    }
    if (!Retry(VariableNotFoundError(s, tries))) return kUnwind;
  }
}

uint16_t AliasArea(DynSymbol* s, uint16_t& area) {
  for (uint16_t tries = 1; !s->area; ++tries)
    if (!Retry(AliasNotFoundError(s, tries))) return kUnwind;
  area = s->area;
  return 0;
}

uint16_t PushAlias(DynSymbol* s) {
  uint16_t area = 0;
  if (AliasArea(s, area)) return kUnwind;
  Item* t = PushSlot();
  *t = Item{};
  t->type = TY_ALIAS;
  t->v.ref = area;
  return 0;
}

namespace {

using Operand = DynSymbol* (*)();

template <Operand operand>
uint16_t OpPushMemvar() { return PushMemvar(operand()); }
template <Operand operand>
uint16_t OpPushMemvarRef() { return PushMemvarRef(operand()); }
template <Operand operand>
uint16_t OpPopMemvar() {
  PopMemvar(operand());
  return 0;
}
template <Operand operand>
uint16_t OpPushVariable() { return PushVariable(operand()); }
template <Operand operand>
uint16_t OpPushAlias() { return PushAlias(operand()); }

// The n symbols of a declaration, deepest first; anything but a symbol
// there is skipped rather than taken for one.
template <class Fn>
void ForEachDeclared(uint16_t n, Fn fn) {
  Item* first = stack.top - n + 1;
  for (uint16_t k = 0; k < n; ++k)
    if (first[k].type == TY_SYMBOL) fn(first[k].Symbol(), k, first);
  stack.top -= n;
}

uint16_t CountOperand() {
  uint16_t n = ReadU16(vm.ip);
  vm.ip += 2;
  return n;
}

uint16_t OpPublic() {
  ForEachDeclared(CountOperand(), [](DynSymbol* s, uint16_t, Item*) { DeclarePublic(s); });
  return 0;
}

uint16_t OpPrivate() {
  ForEachDeclared(CountOperand(), [](DynSymbol* s, uint16_t, Item*) { CreatePrivate(s); });
  return 0;
}

// Symbol k receives a copy of parameter k, by-reference parameters keeping
// their reference. A parameter that was never passed, or whose stack slot
// the prologue has since given to something else, leaves the private NIL.
uint16_t OpParameters() {
  ForEachDeclared(CountOperand(), [](DynSymbol* s, uint16_t k, Item* symbols) {
    Item* slot = CreatePrivate(s);
    Item* param = vm.frame + 2 + k;
    if (k < vm.pcount && param < symbols) *slot = *param;
  });
  return 0;
}

}  // namespace

void InstallMemvarOpcodes() {
  InstallOpcode(OP_PUSHMEMVAR, OpPushMemvar<SymOperand>);
  InstallOpcode(OP_PUSHMEMVAR_P, OpPushMemvar<SymPtrOperand>);
  InstallOpcode(OP_PUSHMEMVARREF, OpPushMemvarRef<SymOperand>);
  InstallOpcode(OP_PUSHMEMVARREF_P, OpPushMemvarRef<SymPtrOperand>);
  InstallOpcode(OP_POPMEMVAR, OpPopMemvar<SymOperand>);
  InstallOpcode(OP_POPMEMVAR_P, OpPopMemvar<SymPtrOperand>);
  InstallOpcode(OP_PUSHVARIABLE, OpPushVariable<SymOperand>);
  InstallOpcode(OP_PUSHVARIABLE_P, OpPushVariable<SymPtrOperand>);
  InstallOpcode(OP_PUSHALIAS, OpPushAlias<SymOperand>);
  InstallOpcode(OP_PUSHALIAS_P, OpPushAlias<SymPtrOperand>);
  InstallOpcode(OP_PUBLIC, OpPublic);
  InstallOpcode(OP_PRIVATE, OpPrivate);
  InstallOpcode(OP_PARAMETERS, OpParameters);
}

}  // namespace xrt
