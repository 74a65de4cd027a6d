// The default method table and its generic methods for navigation,
// fields, information, filters, locate, record scopes and errors.
#include <cstring>

#include "rdd/generic.h"
#include "rtl/collate.h"
#include "rtl/extend.h"
#include "macro/macro.h"
#include "core/array.h"
#include "core/block.h"
#include "core/memory.h"
#include "core/sets.h"
#include "core/stack.h"
#include "vm/vm.h"

namespace xrt {

namespace {

// Supplies the fallback behaviour of a work area as a table with one function per slot: a slot
// marked G gets its Generic function, one marked U an instantiation of Unsupported. The functions
// reach other slots through a->methods, so a driver that replaces SkipRaw or GoTop also changes
// what Skip, the filter and the scope loops do. They share the bof and eof flags and the area's
// result item, which EvalInArea fills and the scope loop reads. Status 0 means success.
constexpr RddMethodTable kDefaultTable = {
#define RDD_DEF_G(name, ...) &Generic##name,
#define RDD_DEF_U(name, ...) &Unsupported<__VA_ARGS__>,
#define RDD_SLOT(n, name, def, ...) RDD_DEF_##def(name __VA_OPT__(, ) __VA_ARGS__)
#include "rdd/slots.def"
#undef RDD_SLOT
#undef RDD_DEF_G
#undef RDD_DEF_U
};

void Store(int16_t* out, uint32_t flag) { *out = flag ? 1 : 0; }

// Anything that is not a logical counts as false, so a FOR or WHILE block answering NIL or a
// number does not pass.
bool IsTrue(const Item& it) { return it.type == TY_LOGICAL && it.v.i; }

}  // namespace

const RddMethodTable& DefaultTable() { return kDefaultTable; }

uint16_t EvalNoArgs(const Item& block) {
  Item copy = block;
  return EvalBlock(copy, nullptr);
}

uint16_t UnsupportedOperation(WorkArea* a) {
  ErrorInfo info;
  info.genCode = 30;
  return AreaError(a, info);
}

uint16_t GenericBof(WorkArea* a, int16_t* out) { Store(out, a->bof); return 0; }
uint16_t GenericEof(WorkArea* a, int16_t* out) { Store(out, a->eof); return 0; }
uint16_t GenericFound(WorkArea* a, int16_t* out) { Store(out, a->found); return 0; }

uint16_t GenericSkip(WorkArea* a, int32_t n) {
  // A zero move goes straight to SkipRaw without the filter, so a current record that the filter
  // would hide is not skipped.
  if (n == 0) return a->methods->SkipRaw(a, 0);
  // SkipFilter reads these markers to tell a move to the top or bottom from a plain skip, so they
  // must be cleared first.
  a->topMarker = a->bottomMarker = 0;
  const int32_t d = n > 0 ? 1 : -1;
  uint16_t status = 0;
  // Counts visible records only, since SkipFilter passes the hidden ones inside a single step.
  // With n = -3, d is -1 and n runs -3, -2, -1, 0 unless an end or an error stops it.
  while (n != 0) {
    status = a->methods->SkipRaw(a, d);
    if (!status) status = a->methods->SkipFilter(a, d);
    if (status || a->bof || a->eof) break;
    n -= d;
  }
  // Only the flag for the direction of travel may remain: a backward move never reports EOF, a
  // forward one never BOF.
  if (d < 0) a->eof = 0;
  else a->bof = 0;
  return status;
}

uint16_t SkipUnhidden(WorkArea* a, int32_t n) {
  a->topMarker = a->bottomMarker = 0;
  uint16_t status = a->methods->SkipRaw(a, n);
  if (!status && a->bof && n < 0) {
    status = a->methods->GoTop(a);
    // Set after GoTop, which may change the flags, so the caller still learns that the move ran
    // past the first record.
    a->bof = 1;
  }
  if (n < 0) a->eof = 0;
  else a->bof = 0;
  return status;
}

uint16_t GenericSkipFilter(WorkArea* a, int32_t d) {
  // Read before the loop, so the end handling below uses the markers as they stood on entry,
  // whatever the calls in between do to them.
  const bool top = a->topMarker, bottom = a->bottomMarker;
  uint16_t status = 0;
  while (!a->bof && !a->eof) {
    bool rejected = false;
    if (a->filterBlock) {
      // The block runs with this area selected, and the previous area is selected again before the
      // status is looked at, so a failed block does not leave the selection changed.
      uint16_t prev = SelectArea(a->areaNumber);
      status = EvalNoArgs(*a->filterBlock);
      (void)SelectArea(prev);
      if (status) return status;
      // Only a logical false hides the record. A filter block that answers any other type leaves
      // it visible, unlike the test in IsTrue.
      rejected = ReturnSlot().type == TY_LOGICAL && !ReturnSlot().v.i;
    }
    if (!rejected && sets.logical[SET_DELETED]) {
      int16_t deleted = 0;
      if ((status = a->methods->Deleted(a, &deleted))) return status;
      rejected = deleted != 0;
    }
    if (!rejected) break;
    if ((status = a->methods->SkipRaw(a, d))) return status;
  }
  // A search from the top that ends at EOF found nothing visible, so both flags are set. The next
  // branch does the same for a search from the bottom.
  if (top && a->eof) {
    a->bof = 1;
  } else if (bottom && a->bof) {
    a->eof = 1;
  } else if (a->bof && d < 0) {
    // A backward skip ran out of visible records: go to the top, then set the flags again because
    // GoTop may have changed them.
    if ((status = a->methods->GoTop(a))) return status;
    a->bof = 1;
    a->eof = 0;
  }
  return status;
}

// Discards all existing field definitions, so pointers into the old array become invalid. It must
// run before AddField, which fills the new array up to n entries; n = 0 leaves no array.
uint16_t GenericSetFieldExtent(WorkArea* a, uint16_t n) {
  MemFree(a->fields);
  a->fields = n ? static_cast<FieldDef*>(MemAllocZero(n * uint32_t{sizeof(FieldDef)})) : nullptr;
  a->fieldCapacity = n;
  a->fieldCount = 0;
  return 0;
}

uint16_t GenericAddField(WorkArea* a, const FieldSpec* spec) {
  // A field beyond the reserved extent is ignored and still answers 0.
  if (a->fieldCount >= a->fieldCapacity) return 0;
  FieldDef& f = a->fields[a->fieldCount++];
  f = FieldDef{};
  f.type = spec->type;
  f.typeLetter = spec->typeLetter;
  f.length = spec->length;
  f.decimals = spec->decimals;
  f.name = platform::CageOffset(FindOrCreateSymbol(spec->name));
  return 0;
}

// Each element must hold at least name, type, length and decimals. For example {"Price", "n", 8,
// 2} becomes a TY_DOUBLE field PRICE of length 8 with 2 decimals. A structure that is not an array
// counts as empty and clears the fields. A bad element answers 1, with the fields before it
// already added.
uint16_t GenericCreateFields(WorkArea* a, const Item* structure) {
  const uint32_t n = structure->type == TY_ARRAY ? ArrayLength(*structure) : 0;
  if (n > 0xFFFF) return 1;
  if (uint16_t status = a->methods->SetFieldExtent(a, static_cast<uint16_t>(n))) return status;
  for (uint32_t i = 1; i <= n; ++i) {
    const Item* e = ArrayAt(*structure, i);
    if (e->type != TY_ARRAY || ArrayLength(*e) < 4) return 1;
    const Item* name = ArrayAt(*e, 1);
    const Item* type = ArrayAt(*e, 2);
    const Item* length = ArrayAt(*e, 3);
    const Item* decimals = ArrayAt(*e, 4);
    if (!(type->IsString() && type->StringLength() > 0 && length->IsNumeric() && decimals->IsNumeric() &&
          name->IsString() && name->StringLength() > 0))
      return 1;
    FieldSpec spec{};
    switch (UpperChar(static_cast<uint8_t>(StringBytes(*type)[0]))) {
      case 'C': spec.type = TY_STRING; break;
      case 'D': spec.type = TY_DATE; break;
      case 'L': spec.type = TY_LOGICAL; break;
      case 'M': spec.type = TY_MEMO; break;
      case 'N': spec.type = TY_DOUBLE; break;
      // Stored like N; the letter is kept so that GenericFieldInfo can report F again.
      case 'F': spec.type = TY_DOUBLE; spec.typeLetter = 'F'; break;
      // An unknown letter is accepted with type 0 and kept in upper case, which leaves its meaning
      // to the driver.
      default: spec.type = 0; spec.typeLetter = UpperChar(static_cast<uint8_t>(StringBytes(*type)[0])); break;
    }
    char text[kNameLength + 1];
    // Longer names are cut to kNameLength; the buffer has one more byte for the terminator.
    uint32_t len = name->StringLength() < kNameLength ? name->StringLength() : kNameLength;
    UpperCopy(text, StringBytes(*name), len);
    text[len] = 0;
    spec.name = text;
    const int32_t l = IntOf(*length), d = IntOf(*decimals);
    // Clamped before narrowing, because a plain cast would wrap: 70000 becomes 65535 here, not
    // 4464, and -1 becomes 0.
    spec.length = static_cast<uint16_t>(l < 0 ? 0 : l > 0xFFFF ? 0xFFFF : l);
    spec.decimals = static_cast<uint16_t>(d < 0 ? 0 : d > 0xFF ? 0xFF : d);
    if (uint16_t status = a->methods->AddField(a, &spec)) return status;
  }
  return 0;
}

uint16_t GenericFieldCount(WorkArea* a, int16_t* out) {
  *out = static_cast<int16_t>(a->fieldCount);
  return 0;
}

uint16_t GenericFieldInfo(WorkArea* a, uint16_t index, uint16_t what, Item* out) {
  // Field indexes start at 1, while the array starts at 0.
  if (index == 0 || index > a->fieldCount) return 1;
  const FieldDef& f = a->fields[index - 1];
  switch (what) {
    case 1: {
      const char* name = f.Name()->Name();
      MakeString(*out, name, static_cast<uint32_t>(std::strlen(name)));
      return 0;
    }
    case 2: {
      char letter = 'U';
      // The stored letter goes first; otherwise an F field would match the numeric mask and answer
      // N.
      if (f.typeLetter) letter = static_cast<char>(f.typeLetter);
      else if (f.type & kNumericMask) letter = 'N';
      else if (f.type == TY_DATE) letter = 'D';
      else if (f.type == TY_LOGICAL) letter = 'L';
      else if (f.type == TY_MEMO) letter = 'M';
      else if (f.type == TY_STRING) letter = 'C';
      MakeString(*out, &letter, 1);
      return 0;
    }
    case 3:
    case 4:
      *out = Item{};
      out->type = TY_INTEGER;
      out->width = 10;
      out->v.i = what == 3 ? f.length : f.decimals;
      return 0;
    default: return UnsupportedOperation(a);
  }
}

// The buffer needs 11 bytes. An index out of range leaves it untouched and still answers 0.
uint16_t GenericFieldName(WorkArea* a, uint16_t index, char* buffer) {
  if (index == 0 || index > a->fieldCount) return 0;
  std::strncpy(buffer, a->fields[index - 1].Name()->Name(), 10);
  buffer[10] = 0;
  return 0;
}

uint16_t GenericRecordInfo(WorkArea* a, const Item* id, uint16_t what, Item* out) {
  switch (what) {
    case 1:
    case 2:
    case 5:
      *out = Item{};
      out->type = TY_LOGICAL;
      return 0;
    case 4: *out = id ? *id : Item{}; return 0;
    default: return UnsupportedOperation(a);
  }
}

// Without an alias the buffer is left as it was, so the caller should fill it beforehand.
uint16_t GenericAlias(WorkArea* a, char* buffer) {
  if (a->alias) std::strcpy(buffer, a->alias->Name());
  return 0;
}

uint16_t GenericInfo(WorkArea* a, uint16_t code, Item* out) {
  *out = Item{};
  auto logical = [&](uint32_t v) {
    out->type = TY_LOGICAL;
    out->v.i = v ? 1 : 0;
  };
  auto integer = [&](int32_t v) {
    out->type = TY_INTEGER;
    out->width = 10;
    out->v.i = v;
  };
  switch (code) {
    case DBI_CanTransfer:
    case DBI_CanPutRecord: logical(0); return 0;
    case DBI_RelationCount: {
      int32_t n = 0;
      for (Relation* r = a ? a->relations : nullptr; r; r = r->next) ++n;
      integer(n);
      return 0;
    }
    case DBI_BofFlag: logical(a->bof); return 0;
    case DBI_EofFlag: logical(a->eof); return 0;
    case DBI_FoundFlag: logical(a->found); return 0;
    case DBI_FieldTotal: integer(a->fieldCount); return 0;
    case DBI_LocateItem:
      if (a->locate[1]) *out = *a->locate[1];
      else MakeString(*out, "", 0);
      return 0;
    case DBI_AliasName:
      if (a->alias) MakeString(*out, a->alias->Name(), static_cast<uint32_t>(std::strlen(a->alias->Name())));
      return 0;
    case DBI_RddVersion:
      out->type = TY_DOUBLE;
      out->width = 3;
      out->decimals = 1;
      out->v.d = 3.0;
      return 0;
    // The item was emptied at the start, so an unknown code gives an empty result along with
    // status 1.
    default: return 1;
  }
}

uint16_t GenericNewArea(WorkArea* a) {
  Item nil{};
  // EvalInArea and RunCompiledBlock write through this pointer without testing it, so the item
  // must exist before either runs.
  a->result = HoldItem(&nil);
  return 0;
}

uint16_t GenericStructSize(WorkArea*, int16_t* out) {
  *out = static_cast<int16_t>(sizeof(WorkArea));
  return 0;
}

// Succeeds without touching the arguments, so the order functions answer whatever value they put
// in the result item.
uint16_t GenericOrderInfo(WorkArea*, uint16_t, void*) { return 0; }

uint16_t GenericClearFilter(WorkArea* a) {
  ReleaseHeld(a->filterBlock);
  ReleaseHeld(a->filterText);
  return 0;
}

uint16_t GenericClearLocate(WorkArea* a) {
  for (Item*& it : a->locate) ReleaseHeld(it);
  return 0;
}

uint16_t GenericFilterText(WorkArea* a, char* buffer) {
  buffer[0] = 0;
  if (a->filterText && a->filterText->IsString()) {
    uint32_t n = a->filterText->StringLength();
    // With the terminator, the caller's buffer needs up to 256 bytes.
    if (n > 255) n = 255;
    std::memcpy(buffer, StringBytes(*a->filterText), n);
    buffer[n] = 0;
  }
  return 0;
}

uint16_t GenericSetFilter(WorkArea* a, const FilterInfo* info) {
  if (uint16_t status = a->methods->ClearFilter(a)) return status;
  a->filterBlock = HoldCopy(info->block);
  a->filterText = HoldCopy(info->text);
  return 0;
}

uint16_t GenericSetLocate(WorkArea* a, const Item* const* items) {
  if (uint16_t status = a->methods->ClearLocate(a)) return status;
  // The caller passes seven entries; a null one leaves its slot empty.
  for (int i = 0; i < 7; ++i) a->locate[i] = HoldCopy(items[i]);
  return 0;
}

uint16_t GenericCompile(WorkArea* a, const char* text) {
  if (!text) FatalError(1254);
  const size_t n = std::strlen(text);
  if (n > 256) FatalError(1255);
  // Makes the text the body of a block without parameters: Price > 10 becomes {||Price > 10}.
  std::string wrapped = std::string("{||") + text + "}";
  uint32_t length = 0;
  return RunCompiledBlock(a, MacroCompile(wrapped.data(), static_cast<uint32_t>(wrapped.size()), false, &length));
}

// Takes ownership of code and frees it once it has run, whether or not it succeeded. The value
// goes to the area's result item, and the evaluation stack returns to its height on entry.
uint16_t RunCompiledBlock(WorkArea* a, uint8_t* code) {
  if (!code) {
    *a->result = Item{};
    return 2;
  }
  Item* base = stack.top;
  const uint16_t savedFlags = vm.flags;
  vm.flags |= VF_RUNTIME;
  uint16_t status = PcodeRun(code, registry.areaStart);
  vm.flags = savedFlags;
  MemFree(code);
  // An unchanged stack top means the code pushed no value, which is reported as 2 even though the
  // run itself succeeded.
  if (status || stack.top == base) {
    stack.top = base;
    *a->result = Item{};
    return status ? status : 2;
  }
  *a->result = *stack.top;
  stack.top = base;
  return 0;
}

uint16_t GenericError(WorkArea* a, ErrorInfo* info) {
  char name[64] = "";
  bool filled = false;
  if (!info->subSystem) {
    // SysName is called only if the driver replaced the default one; otherwise a fixed label is
    // used.
    if (reinterpret_cast<const void*>(a->methods->SysName) ==
        reinterpret_cast<const void*>(kDefaultTable.SysName)) {
      info->subSystem = "???DRIVE";
    } else {
      (void)a->methods->SysName(a, name);
      info->subSystem = name;
    }
    filled = true;
  }
  uint16_t status = RaiseForAction(*info);
  // The name may point into this function's local buffer, so it must not stay in the caller's info
  // after the return.
  if (filled) info->subSystem = nullptr;
  return status;
}

uint16_t GenericEvalInArea(WorkArea* a, const Item* block) {
  uint16_t prev = SelectArea(a->areaNumber);
  uint16_t status = EvalNoArgs(*block);
  (void)SelectArea(prev);
  // The value is copied to the area's result because the next evaluation reuses the return slot;
  // after an error the result is emptied, so no older value is mistaken for it.
  if (status) {
    *a->result = Item{};
    return status;
  }
  *a->result = ReturnSlot();
  return 0;
}

namespace {

// The record-scope loop of EvalRecords and Transfer: `each` runs for every
// record that passes the scope.
template <typename Each>
uint16_t ScopeLoop(WorkArea* a, const EvalScope& s, Each each) {
  uint16_t status = 0;
  int64_t count = -1;  // -1: not a counted loop
  // A record number wins over a NEXT count, and both win over the rest. A WHILE block or a true
  // REST starts at the current record; with none of these the loop starts at the top.
  if (s.record && s.record->IsNumeric()) {
    if ((status = a->methods->GoTo(a, static_cast<uint32_t>(IntOf(*s.record))))) return status;
    count = 1;
  } else if (s.next && s.next->IsNumeric()) {
    count = IntOf(*s.next);
    // A count of zero or less ends here, before the record pointer moves.
    if (count <= 0) return 0;
  } else if (!(s.whileBlock && s.whileBlock->type == TY_BLOCK) && !(s.rest && IsTrue(*s.rest))) {
    if ((status = a->methods->GoTop(a))) return status;
  }
  while (!status && !a->eof) {
    if (s.whileBlock && s.whileBlock->type == TY_BLOCK) {
      if ((status = a->methods->EvalInArea(a, s.whileBlock))) break;
      // WHILE is tested before FOR, and its result must be read at once because the FOR evaluation
      // overwrites it.
      if (!IsTrue(*a->result)) break;
    }
    bool take = true;
    if (s.forBlock && s.forBlock->type == TY_BLOCK) {
      if ((status = a->methods->EvalInArea(a, s.forBlock))) break;
      take = IsTrue(*a->result);
    }
    if (take && (status = each())) {
      // kScopeStop lets the callback end the loop early without the caller seeing an error.
      if (status == kScopeStop) status = 0;
      break;
    }
    // Counts records examined, not records taken: with NEXT 3 and a FOR that accepts one of them,
    // count still goes 3, 2, 1, 0. Leaving before the Skip keeps the area on the last record
    // examined.
    if (count > 0 && --count == 0) break;
    if (areas.poll) areas.poll();
    status = a->methods->Skip(a, 1);
  }
  return status;
}

}  // namespace

uint16_t ForEachInScope(WorkArea* a, const EvalScope& s, uint16_t (*each)(void*), void* context) {
  return ScopeLoop(a, s, [&] { return each(context); });
}

uint16_t GenericEvalRecords(WorkArea* a, const EvalScope* s) {
  // Only the status can end the loop; the value the block returns is not looked at.
  return ScopeLoop(a, *s, [&] { return a->methods->EvalInArea(a, s->block); });
}

uint16_t GenericTransfer(WorkArea* a, TransferInfo* info) {
  return ScopeLoop(a, info->scope, [&] { return a->methods->TransferRecord(a, info); });
}

uint16_t GenericTransferRecord(WorkArea* a, TransferInfo* info) {
  WorkArea* d = info->destination;
  if (uint16_t status = d->methods->Append(d, 1)) return status;
  for (uint16_t i = 0; i < info->pairCount; ++i) {
    const FieldPair& p = info->pairs[i];
    // The source is a zero-based position in the field array, unlike the index that
    // GenericFieldInfo takes.
    if (uint16_t status = PushFieldValue(a, &a->fields[p.source])) return status;
    uint16_t status = d->methods->PutValue(d, p.destination, stack.top);
    // Popped before the status test, so the stack stays balanced when PutValue fails.
    Pop();
    if (status) return status;
  }
  int16_t deleted = 0;
  if (uint16_t status = a->methods->Deleted(a, &deleted)) return status;
  // A record deleted in the source is copied all the same and then marked deleted in the
  // destination.
  return deleted ? d->methods->DeleteRecord(d) : 0;
}

const Item* ParamRef(int n) {
  static Item nil;
  if (n < 1 || n > vm.pcount) {
    // Every missing parameter shares this one item, so it is emptied again in case an earlier
    // caller changed it.
    nil = Item{};
    return &nil;
  }
  // Parameter 1 is at frame + 2.
  return Deref(vm.frame + 1 + n);
}

Item* HoldCopy(const Item* src) { return src ? HoldItem(src) : nullptr; }

// Takes the pointer by reference and clears it, so releasing the same field twice does nothing the
// second time.
void ReleaseHeld(Item*& item) {
  if (item) ReleaseHeldItem(item);
  item = nullptr;
}

uint16_t AreaError(WorkArea* a, ErrorInfo& info) { return a->methods->Error(a, &info); }

}  // namespace xrt
