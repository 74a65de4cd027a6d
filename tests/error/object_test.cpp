// The error object: what a raise puts in it, and the rules of its
// assignment messages.
#include <cmath>
#include <string>

#include "objects.h"
#include "object/classes.h"

namespace xrt::test {
namespace {

// Same type and value (strings by their bytes, arrays by identity).
bool Same(const Item& a, const Item& b) {
  // There is no conversion between number types: Int(7) and Dbl(7) are different, so a setter that
  // changes the type of what it answers is noticed.
  if (a.type != b.type) return false;
  if (a.IsString()) return Text(a) == Text(b);
  if (a.type == TY_ARRAY) return a.Record() == b.Record();
  if (a.type == TY_DOUBLE) return a.v.d == b.v.d;
  // NIL carries no value, so its other words are ignored; integers and logicals compare by v.i.
  return a.type == TY_NIL || a.v.i == b.v.i;
}

class ErrorObject : public MachineTest {
 protected:
  // The handler answers a recognisable string. A refused assignment raises, and that string then
  // becomes its result, which is how the tests below tell refusal from acceptance.
  void SetUp() override {
    Start({"proc MAIN\n  endproc\nend\n"});
    RecordingHandler::Install(KeptStr("handler"));
  }
  // The Item returned is a copy that shares the array record with the held one, so messages sent
  // to the copy change the same object.
  static Item Make(const ErrorInfo& info, const std::vector<Item>& args = {}) {
    Item* out = HoldItem(nullptr);
    MakeErrorObject(info, args.data(), static_cast<uint16_t>(args.size()), *out);
    return *out;
  }
  // The fields get values that differ from one another, so a getter reading the wrong field fails.
  // EF_SUBSTITUTE is left out to have one flag that must read false beside two that read true.
  static ErrorInfo Full() {
    ErrorInfo info;
    info.severity = 2;
    info.genCode = 21;
    info.osCode = 32;
    info.flags = EF_RETRY | EF_DEFAULT;
    info.tries = 3;
    info.subCode = 1001;
    info.subSystem = "DBFNTX";
    info.description = "own text";
    info.operation = "DBUSEAREA";
    info.filename = "cust.dbf";
    return info;
  }
};

TEST_F(ErrorObject, ExactlySevenElementsCarryingClassError) {
  Item e = Make(Full());
  EXPECT_EQ(ArrayLength(e), 7u);
  // The class is recorded twice, in the array's record and in the Item's own view, and the two
  // must agree.
  EXPECT_EQ(e.Record()->classHandle, ErrorClass());
  EXPECT_EQ(e.v.a.classView, ErrorClass());
  EXPECT_EQ(ClassAt(ErrorClass())->methodCount, 29);
  EXPECT_EQ(ClassAt(ErrorClass())->methodCapacity, 29);
  // A second object must reuse the class: after both, the class table still holds one entry.
  EXPECT_EQ(Make(ErrorInfo{}).Record()->classHandle, ErrorClass());  // registered once
  EXPECT_EQ(classTable.count, 1u);
}

TEST_F(ErrorObject, GettersAnswerTheRaisedFields) {
  Item e = Make(Full(), {Int(1), KeptStr("two")});
  struct Case {
    const char* message;
    Item expected;
  } cases[] = {
      {"CLASSNAME", KeptStr("ERROR")},    {"SEVERITY", Int(2)},        {"GENCODE", Int(21)},
      {"OSCODE", Int(32)},                {"TRIES", Int(3)},           {"SUBCODE", Int(1001)},
      {"CANRETRY", Logical(true)},        {"CANDEFAULT", Logical(true)}, {"CANSUBSTITUTE", Logical(false)},
      {"SUBSYSTEM", KeptStr("DBFNTX")},   {"DESCRIPTION", KeptStr("own text")},
      {"OPERATION", KeptStr("DBUSEAREA")}, {"FILENAME", KeptStr("cust.dbf")},
  };
  for (const Case& c : cases) {
    Item r = Answer(c.message, e);
    EXPECT_TRUE(Same(r, c.expected)) << c.message;
    // Integers come back with width 0, which Same() does not look at, so it is checked here.
    if (r.type == TY_INTEGER) {
      EXPECT_EQ(r.width, 0) << c.message;
    }
  }
  // Array positions count from 1, so element 1 is the first argument.
  Item args = Answer("ARGS", e);
  ASSERT_EQ(ArrayLength(args), 2u);
  EXPECT_EQ(ArrayAt(args, 1)->v.i, 1);
  EXPECT_EQ(Text(*ArrayAt(args, 2)), "two");
  EXPECT_EQ(Answer("CARGO", e).type, TY_NIL);
}

TEST_F(ErrorObject, RaisesFillDescriptionArgsAndTheLastOsCode) {
  // A null description is filled from the standard text of the genCode, while the raiser's own
  // text wins over it. GenCode 0 has to be handled apart, since StandardDescription(0) answers
  // "Error interno" but the object must hold "".
  struct Case {
    const char* id;
    uint16_t genCode;
    const char* description;
    const char* expected;
  } cases[] = {
      {"standard text of genCode 5", 5, nullptr, "Divisi\xF3n por cero"},
      {"genCode 0 keeps it empty", 0, nullptr, ""},
      {"the raiser's own text", 5, "mine", "mine"},
      {"a code without its own text", 42, nullptr, "Error interno"},
  };
  for (const Case& c : cases) {
    ErrorInfo info;
    info.genCode = c.genCode;
    info.description = c.description;
    info.osCode = 17;
    info.flags = EF_SUBSTITUTE;
    // EF_SUBSTITUTE makes the handler's string an acceptable answer, so the raise returns 0 and
    // the recorded object can be examined.
    ASSERT_EQ(RaiseError(info, nullptr, 0), 0) << c.id;
    const Item& e = RecordingHandler::object;
    EXPECT_EQ(Text(Answer("DESCRIPTION", e)), c.expected) << c.id;
    EXPECT_EQ(Answer("ARGS", e).type, TY_NIL) << c.id;  // no arguments: NIL, not {}
    // Texts the raiser left unset read as empty strings, not NIL, unlike missing arguments.
    EXPECT_EQ(Text(Answer("SUBSYSTEM", e)), "") << c.id;
    EXPECT_EQ(Text(Answer("FILENAME", e)), "") << c.id;
    EXPECT_EQ(errors.lastOsCode, 17) << c.id;
  }
}

TEST_F(ErrorObject, ArgsHoldValuesNotReferences) {
  Item local = KeptStr("value");
  // Builds a by-reference argument by hand: an ITEMREF pointing at a held Item with the string.
  // ARGS must hold the string itself, or a later change to the variable would show up in the error
  // object.
  Item ref{};
  ref.type = TY_ITEMREF;
  ref.v.ref = RefOf(HoldItem(&local));
  Item e = Make(ErrorInfo{}, {ref});
  const Item* first = ArrayAt(Answer("ARGS", e), 1);
  EXPECT_EQ(first->type, TY_STRING);
  EXPECT_EQ(Text(*first), "value");
}

TEST_F(ErrorObject, AssignmentRules) {
  Item cargo = KeptStr("old cargo");
  Item list = Array({Int(1)});
  Item handler = KeptStr("handler");
  // The result of an accepted number is the argument as passed, while the field keeps a reduced
  // value: 70000 stores 70000 - 65536 = 4464, and 40000 reads back as 40000 - 65536 = -25536.
  // 4294967297.0 is 2^32 + 1 and stores 1. The sign is tested before truncation, so -0.5 is
  // refused although it would truncate to 0. Wrong types differ by setter: numbers raise, flags
  // answer NIL, texts echo the argument without storing it, and ARGS stores NIL.
  struct Case {
    const char* id;
    const char* message;
    std::vector<Item> args;
    Item result;         // the assignment's result
    const char* getter;  // shows the effect
    Item field;
  } cases[] = {
      {"subCode -1 is refused", "_SUBCODE", {Int(-1)}, handler, "SUBCODE", Int(1001)},
      {"subCode keeps the low 16 bits", "_SUBCODE", {Int(70000)}, Int(70000), "SUBCODE", Int(4464)},
      {"subCode reads back signed", "_SUBCODE", {Int(40000)}, Int(40000), "SUBCODE", Int(-25536)},
      {"a double is truncated", "_TRIES", {Dbl(7.9)}, Dbl(7.9), "TRIES", Int(7)},
      {"a huge double keeps its low bits", "_SEVERITY", {Dbl(4294967297.0)}, Dbl(4294967297.0), "SEVERITY", Int(1)},
      {"a negative double is refused", "_OSCODE", {Dbl(-0.5)}, handler, "OSCODE", Int(32)},
      {"infinity is refused", "_OSCODE", {Dbl(HUGE_VAL)}, handler, "OSCODE", Int(32)},
      {"a string is refused", "_SEVERITY", {KeptStr("2")}, handler, "SEVERITY", Int(2)},
      {"a missing argument is refused", "_TRIES", {}, handler, "TRIES", Int(3)},
      {"a flag set", "_CANSUBSTITUTE", {Logical(true)}, Logical(true), "CANSUBSTITUTE", Logical(true)},
      {"a flag cleared", "_CANDEFAULT", {Logical(false)}, Logical(false), "CANDEFAULT", Logical(false)},
      {"a string to a flag changes nothing", "_CANRETRY", {KeptStr("x")}, Item{}, "CANRETRY", Logical(true)},
      {"a text setter", "_OPERATION", {KeptStr("SEEK")}, KeptStr("SEEK"), "OPERATION", KeptStr("SEEK")},
      {"a number to a text setter", "_FILENAME", {Int(5)}, Int(5), "FILENAME", KeptStr("cust.dbf")},
      {"an array to ARGS", "_ARGS", {list}, list, "ARGS", list},
      {"a string to ARGS", "_ARGS", {KeptStr("x")}, KeptStr("x"), "ARGS", Item{}},
      {"cargo of any type", "_CARGO", {list}, list, "CARGO", list},
      {"NIL cargo is not stored", "_CARGO", {Item{}}, Item{}, "CARGO", cargo},
  };
  for (const Case& c : cases) {
    // A new object per row keeps one assignment from affecting the next row's field.
    Item e = Make(Full());
    (void)Answer("_CARGO", e, {cargo});  // every object starts with a cargo
    // Reset after the cargo is stored, so that only the message under test and its getter are
    // counted.
    RecordingHandler::calls = 0;
    Item result;
    ASSERT_EQ(Send(c.message, e, c.args, &result), 0) << c.id;
    EXPECT_TRUE(Same(result, c.result)) << c.id;
    EXPECT_TRUE(Same(Answer(c.getter, e), c.field)) << c.id;
    // Whether a raise is expected follows from the expected result being the handler's string, so
    // no accepted row may use "handler" as its value.
    bool raises = Same(c.result, handler);
    ASSERT_EQ(RecordingHandler::calls, raises ? 1 : 0) << c.id;
    if (!raises) continue;
    // A refusal is itself an error object, of subsystem ERROR and genCode 1, which offers
    // substitution but no retry. Its operation is the message name with the leading underscore.
    const Item& err = RecordingHandler::object;
    EXPECT_EQ(Text(Answer("SUBSYSTEM", err)), "ERROR") << c.id;
    EXPECT_EQ(Answer("GENCODE", err).v.i, 1) << c.id;
    EXPECT_EQ(Answer("SUBCODE", err).v.i, 0) << c.id;
    EXPECT_TRUE(Answer("CANSUBSTITUTE", err).v.i) << c.id;
    EXPECT_FALSE(Answer("CANRETRY", err).v.i) << c.id;
    EXPECT_EQ(Text(Answer("OPERATION", err)), c.message) << c.id;
    Item args = Answer("ARGS", err);  // the message's arguments
    // With no arguments ARGS is NIL, so its length is taken only in the other case.
    EXPECT_EQ(c.args.empty() ? args.type == TY_NIL : ArrayLength(args) == c.args.size(), true) << c.id;
  }
}

TEST_F(ErrorObject, GenCodeReplacesTheDescriptionAndNilKeepsTheCargo) {
  Item e = Make(Full());
  // Assigning the code the object already has still replaces "own text" with the standard text.
  EXPECT_EQ(Answer("_GENCODE", e, {Int(21)}).v.i, 21);
  EXPECT_EQ(Text(Answer("DESCRIPTION", e)), "Error de apertura");
  (void)Answer("_GENCODE", e, {Int(9)});
  EXPECT_EQ(Text(Answer("DESCRIPTION", e)), "Error interno");
  // A refused code must leave the description alone too, so the text of code 9 remains.
  EXPECT_EQ(Answer("_GENCODE", e, {KeptStr("x")}).IsString(), true);  // refused: the handler answered
  EXPECT_EQ(Text(Answer("DESCRIPTION", e)), "Error interno");

  Item cargo = KeptStr("kept");
  (void)Answer("_CARGO", e, {cargo});
  // The answer is the NIL passed in, yet the cargo stored before it stays.
  EXPECT_EQ(Answer("_CARGO", e, {Item{}}).type, TY_NIL);
  EXPECT_EQ(Text(Answer("CARGO", e)), "kept");
}

TEST_F(ErrorObject, ObjectsWithoutTheirFieldsAreLeftAlone) {
  // A blank object of class ERROR holds NILs: its messages answer empty
  // values and its setters store nothing, instead of writing into bytes the
  // object does not own.
  Item blank = Array({Item{}, Item{}, KeptStr("0123456789AB")});
  // Both places that name the class are set, as in a real error object, so that messages reach
  // ERROR's methods.
  blank.Record()->classHandle = ErrorClass();
  blank.v.a.classView = ErrorClass();
  EXPECT_EQ(Answer("SUBCODE", blank).v.i, 0);
  // The setter answers its argument as if it had worked; the getter after it still reads 0, which
  // shows that nothing was stored.
  EXPECT_EQ(Answer("_SUBCODE", blank, {Int(5)}).v.i, 5);
  EXPECT_EQ(Answer("SUBCODE", blank).v.i, 0);
  EXPECT_FALSE(Answer("CANRETRY", blank).v.i);
  EXPECT_EQ(Answer("DESCRIPTION", blank).type, TY_NIL);
  EXPECT_EQ(Answer("_GENCODE", blank, {Int(5)}).v.i, 5);
  EXPECT_EQ(Answer("CARGO", blank).type, TY_NIL);
}

}  // namespace
}  // namespace xrt::test
