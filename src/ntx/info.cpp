// Choosing the controlling order, the order information codes and scopes.
#include "ntx/internal.h"
#include "core/charcase.h"
#include "core/stack.h"

namespace xrt {

namespace {

void SetText(Item* out, const std::string& s) { MakeString(*out, s.data(), static_cast<uint32_t>(s.size())); }
void SetInt(Item* out, int32_t v) {
  *out = Item{};
  out->type = TY_INTEGER;
  out->width = 10;
  out->v.i = v;
}

// Resolves an order given by name or number: 0 for none; -1 when a name matches no open order.
int ResolveSpec(WorkArea* a, const Item* spec) {
  DbfArea* d = Dbf(a);
  if (!spec || spec->type == TY_NIL) return d->controllingOrder;
  if (spec->IsNumeric()) {
    // A number is not checked against the open orders here, so callers must test the upper bound
    // themselves.
    const int32_t n = IntOf(*spec);
    return n < 0 ? -1 : n;
  }
  if (!(spec->type & TY_STRING)) return -1;
  std::string name(StringBytes(*spec), spec->StringLength());
  while (!name.empty() && name.back() == ' ') name.pop_back();
  size_t lead = 0;
  while (lead < name.size() && name[lead] == ' ') ++lead;
  name = name.substr(lead);
  // A name of nothing but spaces selects order 0, the table's own record order.
  if (name.empty()) return 0;
  for (char& c : name) c = static_cast<char>(UpperChar(static_cast<uint8_t>(c)));
  // The search runs from the last order to the first, so among equal names the one opened last is
  // found.
  for (int i = d->orderCount; i >= 1; --i)
    if (name == OrderAt(a, static_cast<unsigned>(i))->orderName) return i;
  return -1;
}

void ReleaseScope(Scope& s) { ReleaseHeld(s.value); }

void SetScope(NtxIndex* x, Scope& s, const Item* v, bool bottom) {
  x->emptyRange = false;
  ReleaseScope(s);
  s.value = HoldCopy(v);
  // A value that cannot be turned into a key becomes all spaces, so the scope still has defined
  // bytes to compare.
  if (!EncodeKey(*v, x->keyLength, x->decimals, s.key)) std::memset(s.key, ' ', x->keyLength);
  s.length = x->keyLength;
  // A short string limits the scope to its own bytes, so that it works as a prefix; the padding
  // after it does not count.
  if ((v->type & TY_STRING) && v->StringLength() < x->keyLength) s.length = static_cast<uint16_t>(v->StringLength());
  if (bottom) {
    std::memcpy(x->bottomLimit, s.key, x->keyLength);
    // The limit key: the last significant byte raised by one, so that every
    // key starting with the scope's bytes sorts before it.
    if (s.length > 0 && x->bottomLimit[s.length - 1] < 0xFF) ++x->bottomLimit[s.length - 1];
    else if (s.length == 0) std::memset(x->bottomLimit, 0xFF, x->keyLength);
  }
  // The ends can cross only when both are set. Top "M" with bottom "D" is empty in an ascending
  // order but a proper range in a descending one.
  if (x->top.value && x->bottom.value) {
    const int c = CompareKeys(x->top.key, x->bottom.key, x->keyLength, false);
    x->emptyRange = x->descending ? c < 0 : c > 0;
  }
}

// Without a target it counts every key walked. With one it stops the walk at that record by
// answering false, and found holds its position counted from 1.
struct Counter {
  uint32_t count = 0, target = 0, found = 0;
  bool operator()(uint32_t record, const uint8_t*) {
    ++count;
    if (target && record == target) {
      found = count;
      return false;
    }
    return true;
  }
};

}  // namespace

uint16_t NtxOrderListFocus(WorkArea* a, void* argument) {
  auto* info = static_cast<OrderInfoArgs*>(argument);
  DbfArea* d = Dbf(a);
  if (d->orderCount == 0) {
    SetText(info->value, "");
    return 0;
  }
  NtxIndex* current = Controlling(a);
  // The answer is the order in control before the call, so it must be taken before the switch
  // below.
  SetText(info->value, current ? current->orderName : "");
  if (!info->orderSpec || info->orderSpec->type == TY_NIL) return 0;
  const int n = ResolveSpec(a, info->orderSpec);
  // An unknown name, a number out of range or the order already in control changes nothing and
  // raises no error.
  if (n < 0 || n > d->orderCount || n == d->controllingOrder) return 0;
  // Changes to the current record are written while the old order still controls. Both key stacks
  // are then emptied, since neither can be relied on for the position after the switch.
  if (uint16_t status = a->methods->GoCold(a)) return status;
  if (current) EmptyStack(current);
  d->controllingOrder = static_cast<uint16_t>(n);
  if (NtxIndex* x = Controlling(a)) EmptyStack(x);
  return 0;
}

uint16_t NtxOrderInfo(WorkArea* a, uint16_t code, void* argument) {
  auto* info = static_cast<OrderInfoArgs*>(argument);
  Item* out = info->value;
  HeldItem givenHold(out);  // the caller's value stays reachable once out is overwritten
  const Item& given = *givenHold.get();
  const bool hasValue = given.type != TY_NIL;
  DbfArea* d = Dbf(a);
  const int n = ResolveSpec(a, info->orderSpec);
  NtxIndex* x = n >= 1 && n <= d->orderCount ? OrderAt(a, static_cast<unsigned>(n)) : nullptr;
  *out = Item{};
  if (!x) {
    switch (code) {
      case DBOI_CONDITION:
      case DBOI_EXPRESSION:
      case DBOI_NAME:
      case DBOI_BAGNAME: SetText(out, ""); break;
      case DBOI_POSITION:
      case DBOI_NUMBER:
      case DBOI_KEYCOUNT: SetInt(out, 0); break;
      case DBOI_BAGEXT: SetText(out, ".NTX"); break;
      default: break;
    }
    // A request to move to a position answers NIL instead of 0 when there is no order.
    if (code == DBOI_POSITION && hasValue) *out = Item{};
    return 0;
  }
  switch (code) {
    case DBOI_CONDITION: SetText(out, x->conditionText); return 0;
    case DBOI_EXPRESSION: SetText(out, x->keyText); return 0;
    case DBOI_NAME: SetText(out, x->orderName); return 0;
    case DBOI_NUMBER: SetInt(out, n); return 0;
    case DBOI_BAGNAME: SetText(out, x->fileName); return 0;
    case DBOI_BAGEXT: SetText(out, ".NTX"); return 0;
    case DBOI_ISDESC:
      out->type = TY_LOGICAL;
      out->v.i = x->descending;
      return 0;
    case DBOI_UNIQUE:
      out->type = TY_LOGICAL;
      out->v.i = x->unique;
      return 0;
    case DBOI_KEYCOUNT: {
      if (uint16_t status = a->methods->GoCold(a)) return status;
      Counter c;
      // Crossed scopes hold no keys, so the count is 0 without a walk.
      if (!x->emptyRange) {
        if (uint16_t status = LockNtx(a, x)) return status;
        uint16_t status = WalkKeys(a, x, c);
        uint16_t unlocked = UnlockNtx(a, x);
        if (status || unlocked) return status ? status : unlocked;
      }
      SetInt(out, static_cast<int32_t>(c.count));
      return 0;
    }
    case DBOI_POSITION: {
      if (uint16_t status = a->methods->GoCold(a)) return status;
      if (uint16_t status = LockNtx(a, x)) return status;
      Counter c;
      uint16_t status = 0;
      if (hasValue && given.IsNumeric()) {
        const int32_t want = IntOf(given);
        uint32_t record = 0;
        // Counts down to the wanted key: for 3, left goes 2, 1, 0 and the third key supplies the
        // record. It must not start at 0, as the unsigned count would wrap, hence the test before
        // the walk. Beyond the last key the record stays 0.
        struct Nth {
          uint32_t left, record = 0;
          bool operator()(uint32_t r, const uint8_t*) {
            if (--left == 0) {
              record = r;
              return false;
            }
            return true;
          }
        } nth{want > 0 ? static_cast<uint32_t>(want) : 0};
        if (want > 0 && !x->emptyRange) status = WalkKeys(a, x, nth);
        record = nth.record;
        if (!status) {
          if (x == Controlling(a)) EmptyStack(x);
          status = ntxSuper.GoTo(a, record);
        }
      } else if (d->positioned && !x->emptyRange) {
        // Without a number given, the answer is the place of the current record in the order. A
        // record that is not among the keys gives the number of keys instead.
        c.target = d->recordNumber;
        status = WalkKeys(a, x, c);
        SetInt(out, static_cast<int32_t>(c.found ? c.found : c.count));
      } else {
        SetInt(out, 0);
      }
      uint16_t unlocked = UnlockNtx(a, x);
      return status ? status : unlocked;
    }
    case DBOI_SCOPETOP:
    case DBOI_SCOPEBOTTOM: {
      Scope& s = code == DBOI_SCOPETOP ? x->top : x->bottom;
      if (s.value) *out = *s.value;
      if (hasValue) {
        Item old = *out;
        // SetScope releases the stored value, so the old one needs a hold of its own until it is
        // back in the result.
        HeldItem hold(&old);
        SetScope(x, s, &given, code == DBOI_SCOPEBOTTOM);
        *out = *hold.get();
      }
      return 0;
    }
    case DBOI_SCOPETOPCLEAR:
    case DBOI_SCOPEBOTTOMCLEAR: {
      Scope& s = code == DBOI_SCOPETOPCLEAR ? x->top : x->bottom;
      if (s.value) *out = *s.value;
      ReleaseScope(s);
      // With one end gone the two can no longer cross, so the range is not empty by definition.
      x->emptyRange = false;
      return 0;
    }
    default: return 0;
  }
}

}  // namespace xrt
