// Native routines of the class layer: the class-definition functions
// (docs/classes.md), and the class layer's hooks into the call protocol.
#include <cstring>
#include <string>
#include <vector>

#include "object/classes.h"
#include "rtl/collate.h"
#include "rtl/extend.h"
#include "core/array.h"
#include "core/call.h"
#include "core/functions.h"
#include "core/stack.h"
#include "core/symbols.h"

namespace xrt {
namespace {

const Item& Arg(int n) {
  static const Item nil{};
  return n <= vm.pcount ? *Deref(vm.frame + 1 + n) : nil;
}

// A class given by its handle or by one of its objects; 0 for anything else.
uint16_t ClassParam(int n) {
  const Item& a = Arg(n);
  int64_t h = a.type == TY_ARRAY ? a.Record()->classHandle : (a.IsNumeric() ? ParamLong(n) : 0);
  return ClassAt(static_cast<uint32_t>(h > 0 && h <= kMaxClasses ? h : 0)) ? static_cast<uint16_t>(h) : 0;
}

// A name argument without its surrounding blanks; "" when not a string.
std::string TextParam(int n) {
  if (!Arg(n).IsString()) return "";
  std::string s(ParamString(n), ParamLength(n));
  size_t first = s.find_first_not_of(' '), last = s.find_last_not_of(' ');
  return first == std::string::npos ? "" : s.substr(first, last - first + 1);
}

DynSymbol* SymbolParam(int n, const char* prefix = "") {
  std::string name = TextParam(n);
  return name.empty() ? nullptr : FindOrCreateSymbol((prefix + name).c_str());
}

int32_t IntParam(int n) { return Arg(n).IsNumeric() ? ParamLong(n) : 0; }

// The function of a name in the module whose base record is `base`.
uint32_t ModuleFunction(uint32_t base, const std::string& name) {
  char key[kNameLength + 1] = {};
  for (size_t i = 0; i < name.size() && i < kNameLength; ++i)
    key[i] = static_cast<char>(UpperChar(static_cast<uint8_t>(name[i])));
  auto* r = static_cast<SymbolRecord*>(platform::CagePtr(base));
  if (!r) return 0;
  for (++r; r < registry.areaEnd && r->name[0]; ++r)
    if (std::strncmp(r->name, key, sizeof r->name) == 0) return r->Symbol() ? r->Symbol()->function : 0;
  return 0;
}

// Fills the visibility fields of a new entry of class `cls`.
void Define(MethodEntry* e, uint16_t cls, int8_t kind, int8_t scope) {
  e->kind = kind;
  e->scope = scope;
  e->definingClass = cls;
  e->definingOwner = ClassAt(cls)->owner;
}

// __CLASSNEW(cName, nCapacity) -> handle, 0 without a name or a capacity.
uint16_t ClassNew() {
  DynSymbol* name = SymbolParam(1);
  int32_t capacity = IntParam(2);
  uint16_t h = name && capacity > 0 ? CreateClass(static_cast<uint16_t>(capacity > 0xFFFF ? 0xFFFF : capacity), name) : 0;
  ReturnLong(h);
  return 0;
}

// __CLASSINHERIT(cName, xOwner, [oParent]) -> handle of the new class.
uint16_t ClassInherit() {
  DynSymbol* name = SymbolParam(1);
  if (!name) {
    ReturnLong(0);
    return 0;
  }
  const Item& owner = Arg(2);
  uint32_t identity = owner.type == TY_BLOCK ? BlockIdentity(owner)
                      : owner.IsNumeric()   ? static_cast<uint32_t>(ParamLong(2))
                                            : 0;
  const Item& object = Arg(3);
  uint16_t ph = object.type == TY_ARRAY ? ClassParam(3) : 0;
  const ClassDef* p = ClassAt(ph);
  uint16_t h = CreateClass(p && p->methodCount > 127 ? p->methodCount : 128, name);
  ClassDef* c = ClassAt(h);
  if (c) {
    c->owner = identity;
    if (p) {
      std::memcpy(c->methods, p->methods, p->methodCount * sizeof(MethodEntry));
      c->methodCount = p->methodCount;
      c->parent = ph;
      *c->instanceTemplate = *p->instanceTemplate;  // shared with the parent
      *c->classData = *p->classData;
      c->constructorHook = p->constructorHook;
      c->initHook = p->initHook;
      c->fallback = p->fallback;
    }
  }
  ReturnLong(h);
  return 0;
}

// __CLASSADDMETHOD(hClass, cMessage, cFunction) -> .T. when added.
uint16_t ClassAddMethod() {
  uint16_t h = ClassParam(1);
  DynSymbol* message = SymbolParam(2);
  std::string fname = TextParam(3);
  DynSymbol* fn = fname.empty() ? nullptr : FindSymbol(fname.c_str());
  bool ok = h && message && fn && fn->function;
  if (ok) {
    MethodEntry* e = AddMethod(h, message, Routine{nullptr, fn->function});
    ok = e != nullptr;
  }
  SetReturnLogical(ok);
  return 0;
}

// __CLASSADDDATA(hClass, nKind, nScope, aNames, xInit) -> .T. when added.
uint16_t ClassAddData() {
  uint16_t h = ClassParam(1);
  int32_t kind = IntParam(2);
  const Item& names = Arg(4);
  if (!h || (kind != 0 && kind != 1) || names.type != TY_ARRAY) {
    SetReturnLogical(false);
    return 0;
  }
  auto scope = static_cast<int8_t>(IntParam(3));
  std::vector<std::string> list;
  for (uint32_t i = 1; i <= ArrayLength(names); ++i) {
    const Item& e = *ArrayAt(names, i);
    if (e.IsString()) list.emplace_back(StringBytes(e), e.StringLength());
  }
  Item init = Arg(5);
  bool ok = true;
  for (std::string& name : list) {
    name.erase(0, name.find_first_not_of(' '));
    name.erase(name.find_last_not_of(' ') + 1);
    if (name.empty()) continue;
    ClassDef* c = ClassAt(h);
    const Item& data = kind == 0 ? *c->instanceTemplate : *c->classData;
    if (ArrayLength(data) >= 0xFFFF) {
      ok = false;
      break;
    }
    ArrayGrow(data, 1);
    auto index = static_cast<uint16_t>(ArrayLength(data));
    (void)ArraySet(data, index, init);
    MethodEntry* get = AddMethod(h, FindOrCreateSymbol(name.c_str()), {kind == 0 ? InstanceGetter : ClassDataGetter, 0});
    if (get) {
      Define(get, h, static_cast<int8_t>(kind), scope);
      get->dataIndex = index;
    }
    MethodEntry* set = AddMethod(h, FindOrCreateSymbol(("_" + name).c_str()), {kind == 0 ? InstanceSetter : ClassDataSetter, 0});
    if (set) {
      Define(set, h, static_cast<int8_t>(kind), scope);
      set->dataIndex = index;
    }
    ok = ok && get && set;
  }
  SetReturnLogical(ok);
  return 0;
}

// __CLASSDELEGATE(hClass, nKind, nScope, cMessage, [xTarget], [cFunction])
// -> .T. when added.
uint16_t ClassDelegate() {
  uint16_t h = ClassParam(1);
  int32_t kind = IntParam(2);
  DynSymbol* message = SymbolParam(4);
  const Item& target = Arg(5);
  Routine routine, run;
  bool ok = h && message && (kind == 0 || kind == 1);
  if (ok && target.type == TY_NIL) {
    routine.native = kind == 0 ? AnswerSelfRoutine : DoNothingRoutine;
  } else if (ok && target.IsNumeric()) {
    run.function = static_cast<uint32_t>(ParamLong(5));  // a function id, checked when it runs
  } else if (ok && target.type == TY_BLOCK) {
    std::string fname = TextParam(6);
    run.function = fname.empty() ? 0 : ModuleFunction(BlockIdentity(target), fname);
    ok = run.function != 0;
  } else {
    ok = false;
  }
  if (ok && target.type != TY_NIL) routine.native = kind == 0 ? DelegateRoutine : DelegateNoResultRoutine;
  MethodEntry* e = ok ? AddMethod(h, message, routine) : nullptr;
  if (e) {
    Define(e, h, static_cast<int8_t>(kind), static_cast<int8_t>(IntParam(3)));
    e->target = run;
  }
  SetReturnLogical(e != nullptr);
  return 0;
}

// __CLASSADDPROPERTY(hClass, nScope, cName, cGetter, nGetKind, [cSetter],
// [nSetKind]) -> .T. when added.
uint16_t ClassAddProperty() {
  uint16_t h = ClassParam(1);
  auto scope = static_cast<int8_t>(IntParam(2));
  DynSymbol* name = SymbolParam(3);
  DynSymbol* setName = SymbolParam(3, "_");
  DynSymbol* getter = SymbolParam(4);
  DynSymbol* setter = SymbolParam(6);
  bool ok = h && name;
  if (ok) {
    MethodEntry* get = AddMethod(h, name, {RunProperty, 0});
    if (get) {
      Define(get, h, static_cast<int8_t>(IntParam(5)), scope);
      get->targetSymbol = getter;
      get->dataIndex = 0;
    }
    MethodEntry* set = AddMethod(h, setName, {setter ? RunProperty : ReadOnlyRoutine, 0});
    if (set) {
      Define(set, h, static_cast<int8_t>(setter ? IntParam(7) : 0), scope);
      set->targetSymbol = setter;
      set->dataIndex = 0;
    }
    ok = get && set;
  }
  SetReturnLogical(ok);
  return 0;
}

// __CLASSNAME(hClass) -> the name, "" for no class.
uint16_t ClassNameNative() {
  SetReturnString(ClassName(ClassParam(1)));
  return 0;
}

// __CLASSMESSAGES(hClass) -> the message names in table order.
uint16_t ClassMessages() {
  const ClassDef* c = ClassAt(ClassParam(1));
  NewArray(c ? c->methodCount : 0);
  Item list = ReturnSlot();
  PushItem(list);  // kept on the stack while the names are made
  for (uint32_t i = 0; c && i < c->methodCount; ++i) {
    const char* name = c->methods[i].message->Name();
    MakeString(*ArrayAt(list, i + 1), name, static_cast<uint32_t>(std::strlen(name)));
  }
  Pop();
  ReturnSlot() = list;
  return 0;
}

// __CLASSINSTANCE(hClass) -> a new object (NIL for no class).
uint16_t ClassInstance() {
  uint16_t h = ClassParam(1);
  if (!h) return 0;
  Item* object = PushSlot();  // the new object stays on the stack while it is built
  object->type = TY_NIL;
  uint16_t status = NewObject(h, *object);
  if (status == 0 && !ClassAt(h)->initHook) ReturnSlot() = *object;
  Pop();
  return status;
}

// __CLASSBLANK(hClass) -> an object of NILs, one per entry of the class.
uint16_t ClassBlank() {
  uint16_t h = ClassParam(1);
  const ClassDef* c = ClassAt(h);
  if (!c) return 0;
  NewArray(c->methodCount);
  ReturnSlot().Record()->classHandle = h;
  ReturnSlot().v.a.classView = h;
  return 0;
}

// __CLASSISA(hClass, cName) -> .T. when the class or an ancestor is named so.
uint16_t ClassIsANative() {
  SetReturnLogical(ClassIsA(ClassParam(1), TextParam(2).c_str()));
  return 0;
}

constexpr NativeDef kNatives[] = {
    {"__CLASSNEW", ClassNew},
    {"__CLASSINHERIT", ClassInherit},
    {"__CLASSADDMETHOD", ClassAddMethod},
    {"__CLASSADDDATA", ClassAddData},
    {"__CLASSDELEGATE", ClassDelegate},
    {"__CLASSADDPROPERTY", ClassAddProperty},
    {"__CLASSNAME", ClassNameNative},
    {"__CLASSMESSAGES", ClassMessages},
    {"__CLASSINSTANCE", ClassInstance},
    {"__CLASSBLANK", ClassBlank},
    {"__CLASSISA", ClassIsANative},
    {nullptr, nullptr},  // end marker; entries go above it
};

// The class layer answers every SEND, also before any class exists (EVAL
// to a block, CLASSNAME and CLASSH to any value), so it joins the call
// protocol when the runtime is loaded.
[[maybe_unused]] const bool kHooksInstalled = [] {
  callHooks.methodLookup = Dispatch;
  callHooks.className = ClassName;
  return true;
}();

}  // namespace

std::span<const NativeDef> ClassNatives() { return std::span(kNatives).first(std::size(kNatives) - 1); }

}  // namespace xrt
