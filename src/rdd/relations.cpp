// Relations between work areas: the generic relation slots and
// DBSETRELATION. A child follows its parent lazily: the parent's move only
// makes the child's move pending, and the child carries it out when read.
#include <cstring>

#include "rdd/generic.h"
#include "rtl/extend.h"
#include "core/memory.h"
#include "core/stack.h"
#include "vm/vm.h"

namespace xrt {

// Links a parent work area to child areas through a list of relations that the parent owns.
// DBSETRELATION resolves its parameters to two areas and calls the parent's SetRelation slot; the
// generic version appends a node at the end, with held copies of block and text, and reports it to
// the child through ChildStart. Queries and GenericSyncChildren walk the list in the order of
// setting, and GenericClearRelations frees it, balancing ChildStart with ChildEnd.
uint16_t GenericSetRelation(WorkArea* a, const RelationInfo* info) {
  auto* r = static_cast<Relation*>(MemAllocZero(sizeof(Relation)));
  r->block = HoldCopy(info->block);
  r->text = HoldCopy(info->text);
  r->parent = info->parent;
  r->child = info->child;
  Relation** link = &a->relations;
  while (*link) link = &(*link)->next;
  *link = r;
  return r->child->methods->ChildStart(r->child, r);
}

uint16_t GenericClearRelations(WorkArea* a) {
  uint16_t status = 0;
  while (Relation* r = a->relations) {
    // ChildEnd receives the node, so it has to run before the node is unlinked and freed.
    status = r->child->methods->ChildEnd(r->child, r);
    a->relations = r->next;
    ReleaseHeld(r->block);
    ReleaseHeld(r->text);
    MemFree(r);
  }
  return status;
}

uint16_t GenericSyncChildren(WorkArea* a) {
  for (Relation* r = a->relations; r; r = r->next)
    if (uint16_t status = r->child->methods->ChildSync(r->child, r)) return status;
  return 0;
}

namespace {

Relation* NthRelation(WorkArea* a, uint16_t n) {
  // Positions count from 1, and 0 also means the first; n = 3 takes two steps to the third node,
  // and a position past the end gives null.
  if (n == 0) n = 1;
  Relation* r = a->relations;
  while (r && --n) r = r->next;
  return r;
}

}  // namespace

uint16_t GenericRelationArea(WorkArea* a, uint16_t n, int16_t* out) {
  if (Relation* r = NthRelation(a, n)) *out = static_cast<int16_t>(r->child->areaNumber);
  return 0;
}

uint16_t GenericRelationText(WorkArea* a, uint16_t n, char* buffer) {
  buffer[0] = 0;
  Relation* r = NthRelation(a, n);
  if (r && r->text && r->text->IsString()) {
    uint32_t len = r->text->StringLength();
    // With the terminator this fills up to 256 bytes, so the caller's buffer must hold that many.
    if (len > 255) len = 255;
    std::memcpy(buffer, StringBytes(*r->text), len);
    buffer[len] = 0;
  }
  return 0;
}

uint16_t GenericRelationEval(WorkArea* a, Relation* r) {
  // The block runs with the parent selected, and the earlier selection comes back even when it
  // fails; a->result changes only on success.
  uint16_t prev = SelectArea(r->parent->areaNumber);
  uint16_t status = EvalNoArgs(*r->block);
  (void)SelectArea(prev);
  if (!status) *a->result = ReturnSlot();
  return status;
}

uint16_t GenericChildStart(WorkArea* a, Relation*) {
  // GenericClose searches other areas for links to this one only while this count is above zero.
  ++a->childCount;
  return 0;
}

uint16_t GenericChildEnd(WorkArea* a, Relation*) {
  --a->childCount;
  return 0;
}

// DBSETRELATION(area or alias, block, [text])
uint16_t DBSETRELATION() {
  ReturnNil();
  WorkArea* parent = CurrentArea();
  if (!parent) return NotInUseError("DBCMD", 2001) == kUnwind ? kUnwind : 0;
  int32_t area = 0;
  if (ParamInfo(1) & PT_NUMERIC) {
    area = ParamLong(1);
  } else if (ParamInfo(1) & PT_CHARACTER) {
    const char* s = ParamString(1);
    while (*s == ' ') ++s;
    if (*s >= '0' && *s <= '9') {
      area = std::atoi(s);
    } else {
      DynSymbol* sym = FindOrCreateSymbol(s);
      // An answer of 1 means try again, so the symbol's area is read anew each round.
      for (uint16_t tries = 1; !sym->area; ++tries)
        if (AliasNotFoundError(sym, tries) != 1) return 0;
      area = sym->area;
    }
  }
  if (area < 0 || area >= static_cast<int32_t>(kAreaCount)) area = 0;
  WorkArea* child = area ? AreaAt(static_cast<unsigned>(area)) : nullptr;
  if (!child) return ArgumentError("DBCMD", 1004, 0) == kUnwind ? kUnwind : 0;
  if (child == parent) {
    ErrorInfo e;
    e.genCode = 1;
    e.subCode = 1013;
    e.flags = EF_DEFAULT;
    e.subSystem = "DBCMD";
    e.operation = "DBSETRELATION";
    return RaiseForAction(e) == kUnwind ? kUnwind : 0;
  }
  if (!IsBlockParam(2)) return ArgumentError("DBCMD", 1004, 0) == kUnwind ? kUnwind : 0;
  Item block = *ParamRef(2);
  Item text = (ParamInfo(3) & PT_CHARACTER) ? *ParamRef(3) : Item{};
  RelationInfo info{&block, (ParamInfo(3) & PT_CHARACTER) ? &text : nullptr, parent, child};
  uint16_t status = parent->methods->SetRelation(parent, &info);
  if (!status) status = parent->methods->Skip(parent, 0);
  ReturnNil();
  return status == kUnwind ? kUnwind : 0;
}

}  // namespace xrt
