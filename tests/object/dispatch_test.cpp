// Message dispatch: the built-in answers, message-not-understood, data
// accessors, properties, delegation, visibility and the super send, driven
// through the class-definition functions and SEND.
#include <string>

#include "objects.h"
#include "object/classes.h"
#include "rtl/extend.h"
#include "core/call.h"
#include "vm/vm.h"

namespace xrt::test {
namespace {

// Arguments are read as locals numbered from 1. A send pushes the message symbol, the receiver and
// then the arguments, and its operand counts the arguments without the receiver: SETX pushes _X,
// local 1 and local 2 but says send 1.
const char* kModule = R"(
proc MAIN
  endproc
end

; SENDX(o): o:X
proc SENDX
  frame 1 0
  pushsym X
  pushlocal 1
  send 0
  popreturn
  endproc
end

; SETX(o, v): o:_X(v)
proc SETX
  frame 2 0
  pushsym _X
  pushlocal 1
  pushlocal 2
  send 1
  popreturn
  endproc
end

proc PARENTHELLO
  pushstr "parent"
  popreturn
  endproc
end

; The subclass's HELLO answers what its parent class answers.
proc CHILDHELLO
  pushsym HELLO
  superself
  send 0
  popreturn
  endproc
end

; A method naming its own frame.
proc WHOAMI
  pushfunc PROCNAME
  pushzero
  funcall 1
  popreturn
  endproc
end

proc RETURNSM
  pushstr "m"
  popreturn
  endproc
end

; SELFIE(): answers SELF as PUSHSELF pushes it.
proc SELFIE
  pushself
  popreturn
  endproc
end

; PEERX as a method: sends X to its argument from inside the class.
proc PEERX
  frame 1 0
  pushsym X
  pushlocal 1
  send 0
  popreturn
  endproc
end
)";

// The same send, from code of another module.
const char* kOther = R"(
proc OTHERMAIN
  endproc
end

proc OTHERSENDX
  frame 1 0
  pushsym X
  pushlocal 1
  send 0
  popreturn
  endproc
end
)";

// Sends X onward from native code. The called symbol is at frame + 0 and self at frame + 1, so the
// first argument is at frame + 2. The status goes back unchanged, so an unwind raised in the inner
// send reaches the caller.
uint16_t SendXToFirst() {
  Item result;
  uint16_t status = Send("X", *Deref(vm.frame + 2), {}, &result);
  ReturnSlot() = result;
  return status;
}

// Each test starts with both modules loaded and a handler that answers "substituted". A failed
// send therefore still returns status 0, and the tests recognize it by that text or by the
// handler's call count.
class Dispatch : public MachineTest {
 protected:
  void SetUp() override {
    Start({kModule, kOther});
    // Install also sets the call count to 0, so the counts checked below belong to one test. It
    // must follow Start, because the kept string is held by the running machine.
    RecordingHandler::Install(KeptStr("substituted"));
  }
  // Calls a function by name and keeps its result.
  Item Fn(const char* name, const std::vector<Item>& args = {}) {
    // EXPECT rather than ASSERT, since ASSERT needs a function returning void. The result is kept
    // because the next call reuses the return slot.
    EXPECT_EQ(Call(name, args), 0) << name;
    return Keep(ReturnSlot());
  }
  // The requested capacity of 8 does not cap the messages: the properties test puts at least 13 on
  // one class.
  uint16_t NewClass(const char* name) { return static_cast<uint16_t>(Fn("__CLASSNEW", {KeptStr(name), Int(8)}).v.i); }
  Item Instance(uint16_t h) { return Fn("__CLASSINSTANCE", {Int(h)}); }
  // The method body is found by function name, so the function must exist before this call. An
  // answer of 1 means the method was added.
  void AddMethod(uint16_t h, const char* message, const char* function) {
    EXPECT_EQ(Fn("__CLASSADDMETHOD", {Int(h), KeptStr(message), KeptStr(function)}).v.i, 1) << message;
  }
  // Kind 0 is data held per object and kind 1 is data shared by the class. Scope 0 is open, 1
  // limits access to the owning module and 2 to the class family. One name gives two messages, X
  // to read and _X to assign.
  void AddData(uint16_t h, int kind, int scope, const char* name, const Item& init) {
    EXPECT_EQ(Fn("__CLASSADDDATA", {Int(h), Int(kind), Int(scope), Array({KeptStr(name)}), init}).v.i, 1) << name;
  }
  // The module reference as a plain number, the same form that a class owner and a FakeBlock
  // module take, so the three can be compared.
  static uint32_t ModuleOf(const char* procedure) {
    return RefOf(FunctionOf(FindSymbol(procedure)->function).module);
  }
};

TEST_F(Dispatch, ClassNameAndClassHOfEveryKindOfValue) {
  // The held slot comes first, so the error object is built in a place the collector already sees.
  // The copy below then stays valid without a Keep of its own.
  Item* held = HoldItem(nullptr);
  MakeErrorObject(ErrorInfo{}, nullptr, 0, *held);
  Item error = *held;
  // Shares the bytes of a string that is already kept; the type tag alone makes it a memo.
  Item memo = KeptStr("m");
  memo.type = TY_MEMO;
  Item date{};
  date.type = TY_DATE;
  struct Case {
    const char* id;
    Item value;
    const char* name;
  } cases[] = {
      {"integer", Int(5), "NUMERIC"},         {"double", Dbl(2.5), "NUMERIC"},
      {"string", KeptStr("x"), "CHARACTER"},  {"memo", memo, "CHARACTER"},
      {"array", Array({}), "ARRAY"},          {"nil", Item{}, "NIL"},
      {"date", date, "DATE"},                 {"logical", Logical(true), "LOGICAL"},
      {"block", FakeBlock(), "BLOCK"},        {"error object", error, "ERROR"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Text(Answer("CLASSNAME", c.value)), c.name) << c.id;
    Item h = Answer("CLASSH", c.value);
    EXPECT_EQ(h.type, TY_INTEGER) << c.id;
    // Arrays alone carry a class handle, so Record() is read just for them and every other type
    // must answer 0. The error object is an array too, and its handle is checked again below
    // against ErrorClass().
    EXPECT_EQ(h.v.i, c.value.type == TY_ARRAY ? static_cast<int32_t>(c.value.Record()->classHandle) : 0) << c.id;
  }
  EXPECT_EQ(Answer("CLASSH", error).v.i, ErrorClass());
  EXPECT_EQ(RecordingHandler::calls, 0);
}

// PUSHSELF marks the pushed array as a self and views it from the class of
// its record, whatever view the self slot held.
TEST_F(Dispatch, PushSelfSetsTheSelfViewAndTheRecordsClassView) {
  uint16_t h = NewClass("POINT");
  Item plain = Array({});
  struct Case {
    const char* id;
    Item self;
    uint16_t classView;
  } cases[] = {{"object", Instance(h), h}, {"array without a class", plain, 0}};
  for (Case& c : cases) {
    Item viewed = c.self;
    // Spoils both view fields in the copy, so correct values in the result must come from PUSHSELF
    // and not from the pushed item. c.self stays as it was for the comparison.
    viewed.v.a.selfView = 0;
    viewed.v.a.classView = 77;  // a view other than the record's class
    PushSymbol(FindSymbol("SELFIE"));
    PushItem(viewed);
    // The symbol and self are pushed by hand, and the argument count leaves self out, hence 0.
    ASSERT_EQ(CallWithArgs(0), 0) << c.id;
    Item got = ReturnSlot();
    ASSERT_EQ(got.type, TY_ARRAY) << c.id;
    EXPECT_EQ(got.Record(), c.self.Record()) << c.id;
    EXPECT_EQ(got.v.a.selfView, 1) << c.id;
    EXPECT_EQ(got.v.a.classView, c.classView) << c.id;
  }
  PushSymbol(FindSymbol("SELFIE"));
  PushItem(Int(5));
  ASSERT_EQ(CallWithArgs(0), 0);
  EXPECT_EQ(ReturnSlot().type, TY_INTEGER);  // any other self as it is
  EXPECT_EQ(ReturnSlot().v.i, 5);
}

TEST_F(Dispatch, UnansweredMessagesRaiseMessageNotUnderstood) {
  uint16_t h = NewClass("THING");
  Item thing = Instance(h);
  // An ordinary message gives codes 13 and 1004, an assignment 16 and 1005. The operation drops
  // the leading underscore, so _WIDTH is reported as WIDTH.
  struct Case {
    const char* id;
    Item receiver;
    const char* message;
    std::vector<Item> args;
    int genCode, subCode;
    const char* operation;
  } cases[] = {
      {"number", Int(5), "LENGTH", {}, 13, 1004, "LENGTH"},
      {"object", thing, "LENGTH", {Int(1), Int(2)}, 13, 1004, "LENGTH"},
      {"assignment", thing, "_WIDTH", {Int(3)}, 16, 1005, "WIDTH"},
      {"eval of a non-block", Int(1), "EVAL", {}, 13, 1004, "EVAL"},
      {"plain array", Array({}), "X", {}, 13, 1004, "X"},
  };
  for (const Case& c : cases) {
    Item result;
    ASSERT_EQ(Send(c.message, c.receiver, c.args, &result), 0) << c.id;
    EXPECT_EQ(Text(result), "substituted") << c.id;  // the answer is the message's result
    // A reference to the handler's latest object. The queries below must not raise errors
    // themselves, or the object under inspection would be replaced halfway.
    const Item& e = RecordingHandler::object;
    EXPECT_EQ(Answer("GENCODE", e).v.i, c.genCode) << c.id;
    EXPECT_EQ(Answer("SUBCODE", e).v.i, c.subCode) << c.id;
    EXPECT_EQ(Text(Answer("SUBSYSTEM", e)), "BASE") << c.id;
    EXPECT_EQ(Text(Answer("OPERATION", e)), c.operation) << c.id;
    EXPECT_TRUE(Answer("CANSUBSTITUTE", e).v.i) << c.id;
    Item args = Answer("ARGS", e);  // self, then the arguments
    ASSERT_EQ(args.type, TY_ARRAY) << c.id;
    // Self comes first in the list, so the "object" case with two arguments gives length 3.
    EXPECT_EQ(ArrayLength(args), c.args.size() + 1) << c.id;
  }
}

// Returns the status of the send itself, so the test sees how the send ended and not a substituted
// value.
uint16_t SendWithoutErrors() {
  vm.flags |= VF_NOERRORS;  // as while TYPE evaluates
  return Send("NOSUCHMESSAGE", Int(1));
}

TEST_F(Dispatch, MessageNotUnderstoodAbandonsWhileErrorsAreSuppressed) {
  Define("QUIETSEND", SendWithoutErrors);
  // With errors suppressed there is no answer to substitute: the send unwinds and the handler is
  // not reached.
  EXPECT_EQ(Call("QUIETSEND"), kUnwind);
  EXPECT_EQ(RecordingHandler::calls, 0);
}

TEST_F(Dispatch, InstanceAndClassData) {
  uint16_t h = NewClass("COUNTER");
  AddData(h, 0, 0, "X", Int(0));
  AddData(h, 1, 0, "SHARED", KeptStr("first"));
  AddData(h, 0, 0, "LIST", Array({Int(1)}));
  Item a = Instance(h), b = Instance(h);
  EXPECT_EQ(Answer("X", a).v.i, 0);
  // The assignment message is the data name with an underscore in front.
  EXPECT_EQ(Answer("_X", a, {Int(5)}).v.i, 5);  // a setter answers its argument
  EXPECT_EQ(Answer("X", a).v.i, 5);
  EXPECT_EQ(Answer("X", b).v.i, 0);               // instance data is per object
  (void)Answer("_SHARED", b, {KeptStr("second")});
  EXPECT_EQ(Text(Answer("SHARED", a)), "second");  // class data is shared
  EXPECT_NE(Answer("LIST", a).Record(), Answer("LIST", b).Record());  // the template is copied deeply
  // The same store and load again, now through compiled SEND instructions instead of the native
  // helper.
  EXPECT_EQ(Call("SETX", {b, Int(9)}), 0);
  EXPECT_EQ(Call("SENDX", {b}), 0);
  EXPECT_EQ(ReturnSlot().v.i, 9);

  Item early = Instance(h);
  AddData(h, 0, 0, "LATE", Int(4));  // objects made before have no such element
  // The class now has an entry that this object's storage lacks. Reading it must give NIL, and the
  // assignment that follows must not raise an error; the call count at the end checks that.
  EXPECT_EQ(Answer("LATE", early).type, TY_NIL);
  (void)Answer("_LATE", early, {Int(1)});
  // An object made after the definition does get the initial value.
  EXPECT_EQ(Answer("LATE", Instance(h)).v.i, 4);
  EXPECT_EQ(RecordingHandler::calls, 0);
}

TEST_F(Dispatch, SuperSendLooksUpInTheParentClass) {
  uint16_t p = NewClass("PARENT");
  AddMethod(p, "HELLO", "PARENTHELLO");
  // The parent is passed as an object of the parent class, not as a handle.
  uint16_t c = static_cast<uint16_t>(Fn("__CLASSINHERIT", {KeptStr("CHILD"), Int(0), Instance(p)}).v.i);
  AddMethod(c, "HELLO", "CHILDHELLO");
  // GRANDCHILD has no HELLO of its own and inherits CHILDHELLO. Each super send has to look one
  // class higher than the last; if it started from the object's own class again, CHILDHELLO would
  // find itself without end.
  uint16_t g = static_cast<uint16_t>(Fn("__CLASSINHERIT", {KeptStr("GRANDCHILD"), Int(0), Instance(c)}).v.i);
  EXPECT_EQ(ClassAt(g)->parent, c);
  // ISA looks past the direct parent, and the lower-case name shows that case is ignored.
  EXPECT_TRUE(Fn("__CLASSISA", {Int(g), KeptStr("parent")}).v.i);
  EXPECT_EQ(Text(Answer("HELLO", Instance(c))), "parent");
  EXPECT_EQ(Text(Answer("HELLO", Instance(g))), "parent");  // two super sends up the chain
  EXPECT_EQ(RecordingHandler::calls, 0);
}

TEST_F(Dispatch, MethodFramesAreNamedClassColonMessage) {
  uint16_t h = NewClass("NAMED");
  // WHOAMI asks PROCNAME for its own frame, so the answer shows the class and the message, not the
  // name of the procedure that implements them.
  AddMethod(h, "WHO", "WHOAMI");
  EXPECT_EQ(Text(Answer("WHO", Instance(h))), "NAMED:WHO");
  char name[160];
  // A frame made by hand: slot 0, the symbol, is left empty and slot 1 is self. With no class and
  // no message, just the fixed text "obj:" remains.
  Item frame[2] = {};
  frame[1] = Array({});  // an object without a class
  FrameName(frame, name, sizeof name);
  EXPECT_STREQ(name, "obj:");
}

TEST_F(Dispatch, VisibilityByOwnerAndByFamily) {
  uint32_t owner = ModuleOf("SENDX");
  // If both procedures were in one module, the "other module" case below would prove nothing.
  ASSERT_NE(owner, ModuleOf("OTHERSENDX"));
  // The second argument is the owner: the module holding SENDX, which scope 1 compares with the
  // sender's module.
  uint16_t secret = static_cast<uint16_t>(Fn("__CLASSINHERIT", {KeptStr("SECRET"), Int(static_cast<int32_t>(owner))}).v.i);
  AddData(secret, 0, 1, "X", Int(7));
  uint16_t family = NewClass("FAMILY");
  AddData(family, 0, 2, "X", Int(8));
  AddMethod(family, "PEER", "PEERX");
  Item s = Instance(secret), f = Instance(family);
  struct Case {
    const char* id;
    const char* caller;
    Item receiver;
    const char* expected;  // "" = visible (numeric answer)
  } cases[] = {
      {"owner scope, owning module", "SENDX", s, ""},
      {"owner scope, other module", "OTHERSENDX", s, "substituted"},
      {"family scope, plain procedure", "SENDX", f, "substituted"},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(Call(c.caller, {c.receiver}), 0) << c.id;
    // A refused send still returns 0, so the cases are told apart by the result: the handler's
    // text when hidden, a number when visible.
    if (*c.expected) EXPECT_EQ(Text(ReturnSlot()), c.expected) << c.id;
    else EXPECT_TRUE(ReturnSlot().IsNumeric()) << c.id;
  }
  EXPECT_EQ(Answer("PEER", f, {Instance(family)}).v.i, 8);  // sent from a method of the class

  // A block whose module owns the class or one of its ancestors sees it too.
  uint16_t owned = static_cast<uint16_t>(Fn("__CLASSINHERIT", {KeptStr("OWNED"), Int(1234)}).v.i);
  AddData(owned, 0, 2, "X", Int(9));
  // Owned by 5, so a sender from 1234 can reach X just through the ancestor OWNED.
  uint16_t child = static_cast<uint16_t>(Fn("__CLASSINHERIT", {KeptStr("OWNEDCHILD"), Int(5), Instance(owned)}).v.i);
  Define("SENDXNATIVE", SendXToFirst);
  // Puts the chosen value in the self slot of a native call, which then sends X. The inner send
  // judges visibility by that frame, so a block there sends on behalf of its module. The count of
  // 1 is the receiver; the sender's self is not counted.
  auto sendFrom = [&](const Item& senderSelf, const Item& receiver) {
    PushSymbol(FindSymbol("SENDXNATIVE"));
    PushItem(senderSelf);
    PushItem(receiver);
    EXPECT_EQ(CallProtocol(1, CallKind::Do), 0);
    return Keep(ReturnSlot());
  };
  EXPECT_EQ(sendFrom(FakeBlock(1234), Instance(owned)).v.i, 9);
  EXPECT_EQ(sendFrom(FakeBlock(1234), Instance(child)).v.i, 9);
  // Module 99 owns neither the class nor an ancestor.
  EXPECT_EQ(Text(sendFrom(FakeBlock(99), Instance(owned))), "substituted");
}

uint16_t PeekView() {
  // Reads the view while the target runs, from the self slot. No class handle can be mistaken for
  // -1, since handles are 16-bit unsigned.
  ReturnLong(vm.frame[1].type == TY_ARRAY ? vm.frame[1].v.a.classView : -1);
  return 0;
}

TEST_F(Dispatch, DelegatingEntriesRunTheirTargetViewedFromTheDefiningClass) {
  Define("PEEKVIEW", PeekView);
  // A delegate target is given as a function number.
  auto peek = static_cast<int32_t>(FindSymbol("PEEKVIEW")->function);
  uint16_t p = NewClass("BASE");
  // Kind 0 answers what the target returns; kind 1 runs the target but answers NIL. With NIL as
  // the target, kind 0 answers the object itself and kind 1 answers NIL.
  struct Def {
    const char* message;
    int kind;
    Item target;
  } defs[] = {
      {"VIEW", 0, Int(peek)},          {"VIEWQUIET", 1, Int(peek)},
      {"ME", 0, Item{}},               {"NOTHING", 1, Item{}},
      {"BROKEN", 0, Int(0x7FFFFFF0)},  // not a function: message not understood
  };
  // BROKEN is accepted here as well: a bad function number shows up when the message is sent, not
  // when it is defined.
  for (const Def& d : defs)
    EXPECT_TRUE(Fn("__CLASSDELEGATE", {Int(p), Int(d.kind), Int(0), KeptStr(d.message), d.target}).v.i) << d.message;
  // Refused at definition: a string is no target, and a block needs the function name that the
  // next call supplies.
  EXPECT_FALSE(Fn("__CLASSDELEGATE", {Int(p), Int(0), Int(0), KeptStr("BAD"), KeptStr("x")}).v.i);
  EXPECT_FALSE(Fn("__CLASSDELEGATE", {Int(p), Int(0), Int(0), KeptStr("NOFN"), FakeBlock(ModuleOf("SENDX"))}).v.i);
  EXPECT_TRUE(Fn("__CLASSDELEGATE", {Int(p), Int(0), Int(0), KeptStr("INMODULE"), FakeBlock(ModuleOf("SENDX")),
                                     KeptStr("returnsm")}).v.i);

  // Sending to an object of a derived class makes the defining class and the object's class
  // differ, so VIEW can tell which one the target sees.
  uint16_t c = static_cast<uint16_t>(Fn("__CLASSINHERIT", {KeptStr("DERIVED"), Int(0), Instance(p)}).v.i);
  Item object = Instance(c);
  EXPECT_EQ(Answer("VIEW", object).v.i, p);  // the defining class, while the target runs
  EXPECT_EQ(Answer("VIEWQUIET", object).type, TY_NIL);
  EXPECT_EQ(Answer("ME", object).Record(), object.Record());
  EXPECT_EQ(Answer("NOTHING", object).type, TY_NIL);
  EXPECT_EQ(Text(Answer("INMODULE", object)), "m");
  // Zero here and one after BROKEN ties the single error to that message.
  EXPECT_EQ(RecordingHandler::calls, 0);
  EXPECT_EQ(Text(Answer("BROKEN", object)), "substituted");
  EXPECT_EQ(RecordingHandler::calls, 1);
}

TEST_F(Dispatch, PropertiesStandForDataAndMethods) {
  uint16_t h = NewClass("PROPS");
  AddData(h, 0, 0, "V", Int(1));
  AddData(h, 1, 0, "CD", Int(3));
  AddMethod(h, "M", "RETURNSM");
  // Kind 0 stands for a message, 1 for instance data and 2 for class data; K3 uses 3, which no
  // property supports. Definition accepts all eight rows, and the faulty ones are noticed when
  // used.
  struct Def {
    const char* name;
    const char* getter;
    int getKind;
    const char* setter;
    int setKind;
  } defs[] = {
      {"P", "V", 1, "_V", 1}, {"R", "V", 1, nullptr, 0}, {"PC", "CD", 2, "_CD", 2}, {"PM", "M", 0, nullptr, 0},
      {"K3", "V", 3, nullptr, 0}, {"LOOP", "LOOP", 0, nullptr, 0}, {"NOPE", "MISSING", 1, nullptr, 0},
      {"WRONGKIND", "CD", 1, nullptr, 0},
  };
  for (const Def& d : defs) {
    std::vector<Item> args = {Int(h), Int(0), KeptStr(d.name), KeptStr(d.getter), Int(d.getKind)};
    // Without these two arguments the property is read-only, as R is.
    if (d.setter) args.insert(args.end(), {KeptStr(d.setter), Int(d.setKind)});
    EXPECT_TRUE(Fn("__CLASSADDPROPERTY", args).v.i) << d.name;
  }
  Item o = Instance(h);
  EXPECT_EQ(Answer("P", o).v.i, 1);
  EXPECT_EQ(Answer("_P", o, {Int(6)}).v.i, 6);
  EXPECT_EQ(Answer("V", o).v.i, 6);  // the setter property stored through to the data
  EXPECT_EQ(Answer("PC", o).v.i, 3);
  (void)Answer("_PC", o, {Int(4)});
  // Read from a new object, so the 4 must have gone into the class data.
  EXPECT_EQ(Answer("CD", Instance(h)).v.i, 4);
  EXPECT_EQ(Text(Answer("PM", o)), "m");
  EXPECT_EQ(RecordingHandler::calls, 0);

  // Drops earlier notices, so the single one counted below comes from K3.
  platform::ClearCapturedNotices();
  // An unsupported kind answers NIL with a notice that ends in the kind number, and raises no
  // error object.
  EXPECT_EQ(Answer("K3", o).type, TY_NIL);
  ASSERT_EQ(platform::CapturedNotices().size(), 1u);
  EXPECT_EQ(platform::CapturedNotices()[0].text, "RunProperty: 3");

  struct Failure {
    const char* message;
    std::vector<Item> args;
    int genCode;
    const char* operation;
  } failures[] = {
      {"_R", {Int(1)}, 39, "R"},       // read-only property
      {"LOOP", {}, 13, "LOOP"},        // a property standing for itself
      {"NOPE", {}, 13, "NOPE"},        // its member does not exist
      {"WRONGKIND", {}, 13, "WRONGKIND"},  // its member is class data, not instance data
  };
  // Assigning to read-only R gives 39 with 1005; the others end as message not understood, 13 with
  // 1004. LOOP must also come to an end instead of resolving itself forever.
  for (const Failure& f : failures) {
    EXPECT_EQ(Text(Answer(f.message, o, f.args)), "substituted") << f.message;
    EXPECT_EQ(Answer("GENCODE", RecordingHandler::object).v.i, f.genCode) << f.message;
    EXPECT_EQ(Answer("SUBCODE", RecordingHandler::object).v.i, f.genCode == 39 ? 1005 : 1004) << f.message;
    EXPECT_EQ(Text(Answer("OPERATION", RecordingHandler::object)), f.operation) << f.message;
  }
}

// ONLY is created before the loop and gets handle 1, so the cases that name class 1 are refused
// for their own bad argument and not for a missing class. A name of blanks counts as no name.
TEST_F(Dispatch, DefinitionFunctionsRefuseWhatTheyCannotUse) {
  struct Case {
    const char* id;
    const char* function;
    std::vector<Item> args;
  } cases[] = {
      {"class without a name", "__CLASSNEW", {Item{}, Int(4)}},
      {"class of capacity 0", "__CLASSNEW", {KeptStr("ZERO"), Int(0)}},
      {"subclass without a name", "__CLASSINHERIT", {KeptStr("  "), Int(0)}},
      {"method of no class", "__CLASSADDMETHOD", {Int(0), KeptStr("M"), KeptStr("RETURNSM")}},
      {"method without a function", "__CLASSADDMETHOD", {Int(1), KeptStr("M"), KeptStr("NOSUCHFUNCTION")}},
      {"data of an unknown kind", "__CLASSADDDATA", {Int(1), Int(2), Int(0), Array({KeptStr("D")})}},
      {"data without names", "__CLASSADDDATA", {Int(1), Int(0), Int(0), KeptStr("D")}},
      {"property of a class beyond the table", "__CLASSADDPROPERTY", {Int(77), Int(0), KeptStr("P")}},
  };
  (void)NewClass("ONLY");
  for (const Case& c : cases) {
    Item r = Fn(c.function, c.args);
    // Some functions answer a logical and others a handle or number; both keep their value in v.i,
    // and 0 means refused.
    EXPECT_TRUE((r.type == TY_LOGICAL || r.type == TY_INTEGER) && r.v.i == 0) << c.id;
  }
  // A refused definition leaves nothing behind: ONLY is still the one class, and it has no
  // methods.
  EXPECT_EQ(classTable.count, 1u);
  EXPECT_EQ(ClassAt(1)->methodCount, 0);
}

TEST_F(Dispatch, NamesMessagesBlankObjectsAndInstances) {
  uint16_t h = NewClass("SHAPE");
  AddData(h, 0, 0, "AREA", Int(0));
  Item names = Fn("__CLASSMESSAGES", {Int(h)});
  ASSERT_EQ(ArrayLength(names), 2u);
  const ClassDef* c = ClassAt(h);
  // Script arrays count from 1 and the method table from 0, hence i - 1. AREA accounts for both
  // entries, its reader and its assignment.
  for (uint32_t i = 1; i <= 2; ++i) EXPECT_EQ(Text(*ArrayAt(names, i)), c->methods[i - 1].message->Name());
  Item blank = Fn("__CLASSBLANK", {Int(h)});
  EXPECT_EQ(ArrayLength(blank), 2u);  // one NIL per entry
  EXPECT_EQ(blank.Record()->classHandle, h);
  EXPECT_EQ(Text(Fn("__CLASSNAME", {blank})), "SHAPE");  // an object names its class
  EXPECT_EQ(Text(Fn("__CLASSNAME", {Int(0)})), "");
  // Class 99 is not in the table: the instance function answers NIL, while the message list below
  // is an empty array.
  EXPECT_EQ(Fn("__CLASSINSTANCE", {Int(99)}).type, TY_NIL);
  EXPECT_EQ(ArrayLength(Fn("__CLASSMESSAGES", {Int(99)})), 0u);
  Item o = Instance(h);
  // A new object is viewed from its own class.
  EXPECT_EQ(o.v.a.classView, h);
  EXPECT_EQ(Text(Answer("CLASSNAME", o)), "SHAPE");
}

}  // namespace
}  // namespace xrt::test
