// The order functions of the run-time library: creating, opening and
// closing index files, the controlling order, rebuilding, order
// information, key positions and scopes. Each is a thin layer over the
// order slots of the current area, so they work with every index driver.
#include <string>

#include "rdd/generic.h"
#include "rdd/native_args.h"
#include "rtl/extend.h"
#include "core/stack.h"
#include "vm/vm.h"

namespace xrt {

namespace {

std::string TextParam(int n) {
  const Item* p = ParamRef(n);
  return (p->type & TY_STRING) ? std::string(StringBytes(*p), p->StringLength()) : std::string();
}

// Runs OrderInfo (code) for `order` (a name or a number) with `value` (null:
// none) and leaves its result as the function's answer.
uint16_t Info(WorkArea* a, uint16_t code, const Item* order, const Item* value, const Item* bag = nullptr) {
  Item v = value ? *value : Item{};
  HeldItem held(&v);
  OrderInfoArgs args{bag, order, held.get()};
  const uint16_t status = a->methods->OrderInfo(a, code, &args);
  if (status != kUnwind) ReturnSlot() = *held.get();
  return Done(status);
}

// ORDCREATE(bag, [order], key, [block], [unique]) and
// DBCREATEINDEX(bag, key, [block], [unique]).
uint16_t Create(const std::string& bag, const std::string& order, int keyParam) {
  WITH_AREA(a);
  const Item* key = ParamRef(keyParam);
  const Item* block = ParamRef(keyParam + 1);
  const Item* unique = ParamRef(keyParam + 2);
  if (!(key->type & TY_STRING)) return Done(ArgumentError("DBCMD", 1006, 0));
  // No bag: the driver's production file, or an argument error where the
  // driver has none.
  OrderCreateArgs args{bag.empty() ? nullptr : bag.c_str(), order.empty() ? nullptr : order.c_str(),
                       unique->type == TY_LOGICAL && unique->v.i != 0, block->type == TY_BLOCK ? block : nullptr,
                       key};
  status = a->methods->OrderCreate(a, &args);
  ReturnNil();
  return Done(status);
}

uint16_t ORDCREATE() { return Create(TextParam(1), TextParam(2), 3); }
uint16_t DBCREATEINDEX() { return Create(TextParam(1), "", 2); }

// ORDLISTADD(bag) and DBSETINDEX(file): opens an index file.
uint16_t ORDLISTADD() {
  WITH_AREA(a);
  if (!(ParamRef(1)->type & TY_STRING)) return Done(ArgumentError("DBCMD", 1006, 0));
  Item name = *ParamRef(1);
  status = a->methods->OrderListAdd(a, &name);
  ReturnNil();
  return Done(status);
}

uint16_t ORDLISTCLEAR() {
  WITH_AREA(a);
  return Done(a->methods->OrderListClear(a));
}

uint16_t ORDLISTREBUILD() {
  WITH_AREA(a);
  return Done(a->methods->OrderListRebuild(a));
}

// ORDSETFOCUS([order]): the name of the controlling order before the call.
uint16_t ORDSETFOCUS() {
  WITH_AREA(a);
  Item v{};
  HeldItem held(&v);
  OrderInfoArgs args{OptionalParam(2), OptionalParam(1), held.get()};
  status = a->methods->OrderListFocus(a, &args);
  if (status != kUnwind) ReturnSlot() = *held.get();
  return Done(status);
}

// DBSETORDER(n): chooses the controlling order by number (0: natural order).
uint16_t DBSETORDER() {
  WITH_AREA(a);
  if (!ParamRef(1)->IsNumeric()) return Done(ArgumentError("DBCMD", 1006, 0));
  Item v{};
  HeldItem held(&v);
  OrderInfoArgs args{nullptr, ParamRef(1), held.get()};
  status = a->methods->OrderListFocus(a, &args);
  ReturnNil();
  return Done(status);
}

// ORDCONDSET(for text, for block, all, while block, eval block, interval,
// start, next, record, rest, descending): the conditions of the next
// creation; the slot reads this function's parameters.
uint16_t ORDCONDSET() {
  WITH_AREA(a);
  status = a->methods->OrderCondition(a);
  if (status != kUnwind) SetReturnLogical(status == 0);
  return Done(status);
}

uint16_t ORDDESTROY() {
  WITH_AREA(a);
  Item v{};
  HeldItem held(&v);
  OrderInfoArgs args{OptionalParam(2), OptionalParam(1), held.get()};
  status = a->methods->OrderDestroy(a, &args);
  ReturnNil();
  return Done(status);
}

#define INFO_FUNCTION(name, code)                     \
  uint16_t name() {                                   \
    WITH_AREA(a);                                     \
    return Info(a, code, OptionalParam(1), nullptr, OptionalParam(2)); \
  }
INFO_FUNCTION(ORDFOR, DBOI_CONDITION)
INFO_FUNCTION(ORDKEY, DBOI_EXPRESSION)
INFO_FUNCTION(ORDNAME, DBOI_NAME)
INFO_FUNCTION(ORDBAGNAME, DBOI_BAGNAME)
INFO_FUNCTION(ORDKEYCOUNT, DBOI_KEYCOUNT)
INFO_FUNCTION(ORDKEYNO, DBOI_POSITION)
INFO_FUNCTION(ORDDESCEND, DBOI_ISDESC)
INFO_FUNCTION(ORDISUNIQUE, DBOI_UNIQUE)
#undef INFO_FUNCTION

// ORDNUMBER([name]): 0 for a name that is not open.
uint16_t ORDNUMBER() {
  WITH_AREA(a);
  return Info(a, DBOI_NUMBER, OptionalParam(1), nullptr, OptionalParam(2));
}

uint16_t ORDBAGEXT() {
  WorkArea* a = CurrentArea();
  if (!a) {
    SetReturnString(".ntx");
    return 0;
  }
  return Info(a, DBOI_BAGEXT, nullptr, nullptr);
}

// INDEXORD(): the controlling order's number; INDEXKEY(n): an order's key
// (n 0: the controlling one); INDEXEXT(): the index file extension.
uint16_t INDEXORD() {
  WorkArea* a = CurrentArea();
  if (!a) {
    ReturnLong(0);
    return 0;
  }
  return Info(a, DBOI_NUMBER, nullptr, nullptr);
}

uint16_t INDEXKEY() {
  WorkArea* a = CurrentArea();
  if (!a) {
    SetReturnString("");
    return 0;
  }
  return Info(a, DBOI_EXPRESSION, OptionalParam(1), nullptr);
}

uint16_t INDEXEXT() { return ORDBAGEXT(); }

// ORDKEYGOTO(n): goes to the record of the n-th key of the controlling order.
uint16_t ORDKEYGOTO() {
  WITH_AREA(a);
  if (!ParamRef(1)->IsNumeric()) return Done(ArgumentError("DBCMD", 1006, 0));
  status = Info(a, DBOI_POSITION, nullptr, ParamRef(1));
  int16_t eof = 1;
  if (!status) status = Done(a->methods->Eof(a, &eof));
  SetReturnLogical(!eof);
  return status;
}

// ORDSCOPE(which, [value]): which 0 top, 1 bottom; answers the scope before
// the call. A second parameter given as NIL clears the scope.
uint16_t ORDSCOPE() {
  WITH_AREA(a);
  const int which = ParamRef(1)->IsNumeric() ? IntOf(*ParamRef(1)) : 0;
  if (vm.pcount >= 2 && ParamRef(2)->type == TY_NIL)
    return Info(a, which ? DBOI_SCOPEBOTTOMCLEAR : DBOI_SCOPETOPCLEAR, nullptr, nullptr);
  return Info(a, which ? DBOI_SCOPEBOTTOM : DBOI_SCOPETOP, nullptr, OptionalParam(2));
}

constexpr NativeDef kOrderNatives[] = {
    {"ORDCREATE", ORDCREATE},       {"DBCREATEINDEX", DBCREATEINDEX}, {"ORDLISTADD", ORDLISTADD},
    {"DBSETINDEX", ORDLISTADD},     {"ORDLISTCLEAR", ORDLISTCLEAR},   {"DBCLEARINDEX", ORDLISTCLEAR},
    {"ORDLISTREBUILD", ORDLISTREBUILD}, {"DBREINDEX", ORDLISTREBUILD}, {"ORDSETFOCUS", ORDSETFOCUS},
    {"DBSETORDER", DBSETORDER},     {"ORDCONDSET", ORDCONDSET},       {"ORDDESTROY", ORDDESTROY},
    {"ORDFOR", ORDFOR},             {"ORDKEY", ORDKEY},               {"ORDNAME", ORDNAME},
    {"ORDNUMBER", ORDNUMBER},       {"ORDBAGNAME", ORDBAGNAME},       {"ORDBAGEXT", ORDBAGEXT},
    {"ORDKEYCOUNT", ORDKEYCOUNT},   {"ORDKEYNO", ORDKEYNO},           {"ORDKEYGOTO", ORDKEYGOTO},
    {"ORDSCOPE", ORDSCOPE},         {"ORDDESCEND", ORDDESCEND},       {"ORDISUNIQUE", ORDISUNIQUE},
    {"INDEXORD", INDEXORD},         {"INDEXKEY", INDEXKEY},           {"INDEXEXT", INDEXEXT},
};

}  // namespace

std::span<const NativeDef> OrderNatives() { return kOrderNatives; }

}  // namespace xrt
