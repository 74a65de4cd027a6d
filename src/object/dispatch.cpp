// Message dispatch for SEND, SUPERSELF, and the routines that entries run.
#include <cstring>

#include "core/raise.h"
#include "object/classes.h"
#include "rtl/extend.h"
#include "core/array.h"
#include "core/call.h"
#include "core/stack.h"
#include "core/registers.h"
#include "core/opcode_table.h"

namespace xrt {
namespace {

// Turns a message into a native routine for SEND to run in the message's frame. A NativeFn takes
// no arguments, so a data accessor, delegate or property routine finds its entry again from the
// frame's symbol and the receiver's class view, which must therefore still name the class that
// Dispatch searched. Delegates and properties then set the view to the entry's defining class
// while their target runs, and put it back to the object's own class afterwards. Answers travel in
// the return slot; the returned number is a status.
bool ValidFunction(uint32_t id) { return id != 0 && id < functions.entries.size(); }

// A function id cannot travel in a NativeFn, so it is left in pendingFunction for
// RunPendingFunction; another lookup in between would overwrite it.
NativeFn Answer(const Routine& r) {
  if (r.native) return r.native;
  if (!ValidFunction(r.function)) return MessageNotUnderstoodRoutine;
  pendingFunction = r.function;
  return RunPendingFunction;
}

bool Named(const DynSymbol* m, const char* name) { return m && std::strcmp(m->Name(), name) == 0; }

uint32_t ClassOfItem(const Item& it) { return it.type == TY_ARRAY ? it.Record()->classHandle : 0; }

// Visibility of an entry found in class `view` for the send in `frame`.
bool Visible(const MethodEntry& e, uint16_t view, Item* frame) {
  switch (e.scope) {
    case SCOPE_OPEN:
      return true;
    case SCOPE_OWNER:
      // Compares with the module current at lookup time; the receiver's class plays no part.
      return e.definingOwner == RefOf(vm.module);
    case SCOPE_FAMILY: {
      Item* sender = CallerOf(frame);
      if (sender == stack.base) return false;
      const Item& senderSelf = sender[1];
      // The handles must be equal: a sender of class 6 fails this test against a receiver of class
      // 5, even if 5 is its parent.
      if (senderSelf.type == TY_ARRAY && ClassOfItem(frame[1]) == ClassOfItem(senderSelf)) return true;
      return senderSelf.type == TY_BLOCK && FamilyHasOwner(view, BlockIdentity(senderSelf));
    }
    default:
      // Scopes arrive as plain numbers from the class-definition functions; an unknown one counts
      // as open.
      return true;
  }
}

// Reached when the class has no entry or the entry is not visible, so a class can override EVAL,
// CLASSNAME or CLASSH with a visible entry of its own.
NativeFn Fallback(Item* frame, const DynSymbol* m) {
  const Item& self = frame[1];
  if (Named(m, "EVAL") && self.type == TY_BLOCK && callHooks.blockEvaluator) return callHooks.blockEvaluator;
  if (Named(m, "CLASSNAME")) return ClassNameRoutine;
  if (Named(m, "CLASSH")) return ClassHRoutine;
  if (const ClassDef* c = ClassAt(ClassOfItem(self))) return c->fallback;
  return MessageNotUnderstoodRoutine;
}

// The running frame's receiver when it is an array, else null.
Item* SelfArray() {
  Item* self = vm.frame + 1;
  return self->type == TY_ARRAY ? self : nullptr;
}

// Puts the receiver's class view back to its own class, unless the frame's
// self no longer holds that object.
void ResetView(const GcRecord* record) {
  Item* self = SelfArray();
  // The view returns to the object's own class, not to the view before the call: an object of
  // class 7 sent to through view 3 ends with view 7.
  if (self && self->Record() == record) self->v.a.classView = static_cast<uint16_t>(record->classHandle);
}

// The entry of the running message in the class of the receiver's view.
MethodEntry* OwnEntry(ClassDef** cls = nullptr) {
  Item* self = SelfArray();
  ClassDef* c = self ? ClassAt(self->v.a.classView) : nullptr;
  // Set even when no entry is found; callers read it only after testing the entry.
  if (cls) *cls = c;
  return FindMethod(c, FrameSymbol(vm.frame));
}

Item FirstArgument() { return vm.pcount >= 1 ? *Deref(vm.frame + 2) : Item{}; }

uint16_t GetElement(const Item* array, uint16_t index) {
  // No array or an index that ArrayGet refuses answers NIL with status 0, not an error.
  if (!array || !ArrayGet(*array, index, ReturnSlot())) ReturnSlot().type = TY_NIL;
  return 0;
}

uint16_t SetElement(const Item* array, uint16_t index) {
  Item value = FirstArgument();
  if (array) (void)ArraySet(*array, index, value);
  // An assignment answers its argument, whether or not an element was stored.
  ReturnSlot() = value;
  return 0;
}

uint16_t Delegate(bool keepResult) {
  Item* self = SelfArray();
  MethodEntry* e = OwnEntry();
  if (!e || (!e->target.native && !ValidFunction(e->target.function))) return MessageNotUnderstoodRoutine();
  // Copied because the target may add methods to the class, after which the entry pointer is no
  // longer valid.
  Routine target = e->target;
  GcRecord* record = self->Record();
  // Makes SUPERSELF in the target start above the defining class. For an object of class 7
  // inheriting from 5, whose parent is 3, a method defined in 5 must reach 3; with view 7 it would
  // reach 5 and find itself again.
  self->v.a.classView = e->definingClass;
  uint16_t status = RunRoutine(target);
  ResetView(record);
  if (!keepResult && status != kUnwind) ReturnSlot().type = TY_NIL;
  return status;
}

// Resolves a property's data index once, from the entry of the member it
// stands for when that entry is data of the wanted kind.
uint16_t ResolveIndex(ClassDef* c, MethodEntry* e, int8_t memberKind) {
  // An index of 0 means unresolved, so a failed search is repeated on the next use.
  if (e->dataIndex == 0) {
    const MethodEntry* member = FindMethod(c, e->targetSymbol);
    if (member && member->kind == memberKind) e->dataIndex = member->dataIndex;
  }
  return e->dataIndex;
}

// The data access of a property: answers the element; an assignment
// message stores its argument there first.
uint16_t PropertyData(const Item* array, uint16_t index) {
  const char* name = FrameSymbol(vm.frame)->Name();
  // Assignment messages are registered with a leading underscore: "_TOTAL" stores, "TOTAL" reads.
  return name[0] == '_' ? SetElement(array, index) : GetElement(array, index);
}

uint16_t PropertyBody(ClassDef* c, uint16_t view, MethodEntry* e) {
  // Unlike Visible, owner scope here tests the owner of the class searched, not the running
  // module. If a class with owner 20 inherits an entry from owner 10, owner scope refuses it but
  // family scope accepts it through the ancestor.
  bool visible = e->scope == SCOPE_OWNER    ? c->owner == e->definingOwner
                 : e->scope == SCOPE_FAMILY ? FamilyHasOwner(view, e->definingOwner)
                                            : true;
  if (!visible) return MessageNotUnderstoodRoutine();
  switch (e->kind) {
    case KIND_METHOD: {
      // Searched in the class of the original view, so a subclass's replacement of the member is
      // the one that runs.
      const MethodEntry* member = FindMethod(c, e->targetSymbol);
      // A property standing for another property would run itself forever.
      if (!member || member->routine.native == RunProperty) return MessageNotUnderstoodRoutine();
      return RunRoutine(member->routine);
    }
    case KIND_INSTANCE: {
      // Data entries number their kinds differently: property kind 1 looks for data kind 0, and
      // property kind 2 for data kind 1.
      uint16_t index = ResolveIndex(c, e, 0);
      if (!index) return MessageNotUnderstoodRoutine();
      return PropertyData(SelfArray(), index);
    }
    case KIND_CLASSDATA: {
      uint16_t index = ResolveIndex(c, e, 1);
      if (!index) return MessageNotUnderstoodRoutine();
      return PropertyData(c->classData, index);
    }
    case 3:
      ErrorOutput("RunProperty: 3");
      return 0;
    case 4:
      ErrorOutput("RunProperty: 4");
      return 0;
    default:
      return MessageNotUnderstoodRoutine();
  }
}

uint16_t OpSuperSelf() {
  PushDeref(vm.frame + 1);
  Item* t = stack.top;
  if (t->type == TY_ARRAY) {
    t->v.a.selfView = 1;
    const ClassDef* view = t->Record()->classHandle ? ClassAt(t->v.a.classView) : nullptr;
    // Only the pushed copy changes view. With no parent the view becomes 0, so the next send finds
    // no entry and goes to Fallback.
    t->v.a.classView = view ? view->parent : 0;
  }
  return 0;
}

}  // namespace

// Repeated calls are harmless, since the handler already being in place is accepted.
void InstallClassLayer() {
  OpcodeHandler present = HandlerOf(OP_SUPERSELF);
  if (present != InvalidOpcode && present != OpSuperSelf) FatalError(30);
  InstallOpcode(OP_SUPERSELF, OpSuperSelf);
}

NativeFn Dispatch(Item* frame) {
  Item* self = frame + 1;
  if (self->IsRef()) {
    // A receiver passed by reference is looked up (and viewed) as its value.
    Item* target = Deref(self);
    // Written into the frame because the entry routines expect an array there. References to other
    // values stay, so routines that accept any receiver dereference it themselves.
    if (target->type == TY_ARRAY) *self = *target;
  }
  const DynSymbol* m = FrameSymbol(frame);
  if (self->type == TY_ARRAY && self->Record()->classHandle) {
    uint16_t view = self->v.a.classView;
    MethodEntry* e = FindMethod(ClassAt(view), m);
    if (e && Visible(*e, view, frame)) return Answer(e->routine);
  }
  return Fallback(frame, m);
}

uint16_t RunRoutine(const Routine& r) {
  if (r.native) return r.native();
  if (ValidFunction(r.function)) return CallFunction(r.function);
  return MessageNotUnderstoodRoutine();
}

uint16_t MessageNotUnderstoodRoutine() {
  Item* f = vm.frame;
  // The count includes the receiver, which lies just before the arguments: two arguments give 3.
  return MessageNotUnderstood(FrameSymbol(f), f + 1, static_cast<uint16_t>(vm.pcount + 1));
}

uint16_t ReadOnlyRoutine() {
  Item* f = vm.frame;
  return ReadOnlyPropertyError(FrameSymbol(f), f + 1, static_cast<uint16_t>(vm.pcount + 1));
}

uint16_t InstanceGetter() {
  MethodEntry* e = OwnEntry();
  if (!e) return MessageNotUnderstoodRoutine();
  return GetElement(SelfArray(), e->dataIndex);
}

uint16_t InstanceSetter() {
  MethodEntry* e = OwnEntry();
  if (!e) return MessageNotUnderstoodRoutine();
  return SetElement(SelfArray(), e->dataIndex);
}

uint16_t ClassDataGetter() {
  ClassDef* c;
  MethodEntry* e = OwnEntry(&c);
  if (!e) return MessageNotUnderstoodRoutine();
  // Class data comes from the view's class, so a send through SUPERSELF reads the parent's array.
  return GetElement(c->classData, e->dataIndex);
}

uint16_t ClassDataSetter() {
  ClassDef* c;
  MethodEntry* e = OwnEntry(&c);
  if (!e) return MessageNotUnderstoodRoutine();
  return SetElement(c->classData, e->dataIndex);
}

uint16_t DelegateRoutine() { return Delegate(true); }
uint16_t DelegateNoResultRoutine() { return Delegate(false); }

uint16_t AnswerSelfRoutine() {
  ReturnSlot() = *Deref(vm.frame + 1);
  return 0;
}

uint16_t DoNothingRoutine() { return 0; }

uint16_t RunProperty() {
  Item* self = SelfArray();
  uint16_t view = self ? self->v.a.classView : 0;
  ClassDef* c = ClassAt(view);
  MethodEntry* e = FindMethod(c, FrameSymbol(vm.frame));
  if (!e) return MessageNotUnderstoodRoutine();
  GcRecord* record = self->Record();
  self->v.a.classView = e->definingClass;
  // Visibility needs the view from before the switch, so it is passed separately.
  uint16_t status = PropertyBody(c, view, e);
  ResetView(record);
  return status;
}

uint16_t ClassNameRoutine() {
  const Item& self = *Deref(vm.frame + 1);
  const char* name;
  // A plain array has class 0 and hence an empty class name, and goes on to the type names.
  if (const char* cls = ClassName(ClassOfItem(self)); *cls) {
    name = cls;
  } else if (self.IsNumeric()) {
    name = "NUMERIC";
  } else if (self.IsString()) {
    name = "CHARACTER";
  } else {
    switch (self.type) {
      case TY_DATE: name = "DATE"; break;
      case TY_LOGICAL: name = "LOGICAL"; break;
      case TY_BLOCK: name = "BLOCK"; break;
      case TY_ARRAY: name = "ARRAY"; break;
      default: name = "NIL"; break;
    }
  }
  SetReturnString(name);
  return 0;
}

uint16_t ClassHRoutine() {
  // Uses the object's own class, whatever its view; anything but an object gives 0.
  ReturnLong(static_cast<int32_t>(ClassOfItem(*Deref(vm.frame + 1))));
  return 0;
}

}  // namespace xrt
