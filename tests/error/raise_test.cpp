// The raise primitives and the judging of the error block's answer, the
// lookup errors, and the paths that end the process.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "objects.h"
#include "rtl/extend.h"
#include "vm/vm.h"

namespace xrt::test {
namespace {

// CALLRAISER puts a compiled frame with a line number beneath the native RAISER. CALLUNDEFINED
// pushes the arguments 1 and 2 for a function that does not exist, so the lookup error has two
// values to report in ARGS.
const char* kModule = R"(
proc MAIN
  endproc
end

; CALLRAISER(): line 6, then the native RAISER
proc CALLRAISER
  line 6
  pushfunc RAISER
  do 0
  endproc
end

; CALLS UNDEFINED(1, 2) and answers its result
proc CALLUNDEFINED
  pushfunc NOSUCHFUNCTION
  pushone
  pushushort 2
  funcall 2
  popreturn
  endproc
end
)";

class Raise : public MachineTest {
 protected:
  // The default answer is .T., which means retry where retry is offered; tests that need another
  // answer set it before raising.
  void SetUp() override {
    Start({kModule});
    RecordingHandler::Install(Logical(true));
  }
  // Sends a getter to the object the handler recorded, so it is valid only after a raise has
  // reached the handler.
  static Item Last(const char* message) { return Answer(message, RecordingHandler::object); }
};

ErrorInfo Info(uint16_t genCode, uint16_t flags) {
  ErrorInfo info;
  info.genCode = genCode;
  info.subSystem = "BASE";
  info.flags = flags;
  return info;
}

TEST_F(Raise, OperandErrorsSubstituteOrAreJudged) {
  // `left` counts from the stack as it was before the two pushes. Substituting for 2 operands
  // leaves 2 - 2 + 1 = 1 item, and for 0 operands 2 + 1 = 3. Retry, default and unwinding leave
  // both operands where they were. When retry and substitute are both offered, .T. is taken as the
  // substitute value and the status is 0, not 1.
  struct Case {
    const char* id;
    uint16_t flags;
    uint16_t count;
    Item answer;
    uint16_t handlerStatus;
    uint16_t status;
    int left;  // stack items above the two pushed
  } cases[] = {
      {"substitute replaces the operands", EF_SUBSTITUTE, 2, Int(9), 0, 0, 1},
      {"retry and substitute always substitute", EF_RETRY | EF_SUBSTITUTE, 2, Logical(true), 0, 0, 1},
      {"substitute of no operands pushes", EF_SUBSTITUTE, 0, Int(9), 0, 0, 3},
      {"true with retry retries", EF_RETRY, 2, Logical(true), 0, 1, 2},
      {"false with default takes the default", EF_DEFAULT, 1, Logical(false), 0, 0, 2},
      {"an unwinding block passes it on", EF_SUBSTITUTE, 2, Int(9), kUnwind, kUnwind, 2},
  };
  for (const Case& c : cases) {
    Item* base = stack.top;
    PushInteger(1);
    PushInteger(2);
    RecordingHandler::answer = c.answer;
    // An unwinding status from the block goes straight back to the caller, without its answer
    // being judged.
    RecordingHandler::status = c.handlerStatus;
    uint16_t status = RaiseForOperands(Info(1, c.flags), c.count);
    EXPECT_EQ(status, c.status) << c.id;
    EXPECT_EQ(stack.top - base, c.left) << c.id;
    // The unwinding row offers substitution too, but has no value on the stack, hence the test of
    // the status. A substituted value moves to the stack, and the return slot must be left NIL.
    if (status == 0 && (c.flags & EF_SUBSTITUTE)) {
      EXPECT_EQ(stack.top->v.i, c.answer.v.i) << c.id;
      EXPECT_EQ(ReturnSlot().type, TY_NIL) << c.id;
    }
    // The operands are recorded even when the block unwinds, since the object is made before the
    // block runs.
    Item args = Last("ARGS");  // the operands
    EXPECT_EQ(c.count == 0 ? args.type == TY_NIL : ArrayLength(args) == c.count, true) << c.id;
    // The rows leave different numbers of items, so the stack goes back to its starting height.
    stack.top = base;
  }
}

TEST_F(Raise, ActionsNeverSubstitute) {
  // .F. selects the default. The substitute flag is dropped before the object is made, so the
  // error block sees only what an action can accept.
  RecordingHandler::answer = Logical(false);
  EXPECT_EQ(RaiseForAction(Info(21, EF_SUBSTITUTE | EF_DEFAULT)), 0);
  EXPECT_FALSE(Last("CANSUBSTITUTE").v.i);
  EXPECT_TRUE(Last("CANDEFAULT").v.i);
  EXPECT_EQ(Last("ARGS").type, TY_NIL);
}

// EF_RETRY is passed on purpose, to show that the object does not offer it.
uint16_t ArgumentRaiser() { return ArgumentError("DBCMD", 2001, EF_RETRY | EF_SUBSTITUTE); }
uint16_t NotInUseRaiser() { return NotInUseError("DBCMD", 2001); }

TEST_F(Raise, ArgumentErrorsNameTheRunningFunctionAndItsParameters) {
  // The raiser passes no function name or arguments; both must come from the running call, so the
  // raise has to happen inside a real call of ARGFN.
  Define("ARGFN", ArgumentRaiser);
  RecordingHandler::answer = KeptStr("result");
  ASSERT_EQ(Call("ARGFN", {Int(1), KeptStr("a")}), 0);
  EXPECT_EQ(Text(ReturnSlot()), "result");  // the answer is the function's result
  EXPECT_EQ(Text(Last("OPERATION")), "ARGFN");
  EXPECT_EQ(Text(Last("SUBSYSTEM")), "DBCMD");
  EXPECT_EQ(Last("SUBCODE").v.i, 2001);
  EXPECT_FALSE(Last("CANRETRY").v.i);  // never offered to argument errors
  EXPECT_EQ(ArrayLength(Last("ARGS")), 2u);

  Define("NOTINUSE", NotInUseRaiser);
  RecordingHandler::answer = Logical(false);
  ASSERT_EQ(Call("NOTINUSE"), 0);
  EXPECT_EQ(Last("GENCODE").v.i, 35);
  EXPECT_EQ(Text(Last("DESCRIPTION")), "Area de trabajo no usada");
  EXPECT_EQ(Text(Last("OPERATION")), "NOTINUSE");
}

TEST_F(Raise, LookupErrors) {
  // The undefined call does not end the caller: the handler's answer takes the place of the
  // function's result and CALLUNDEFINED returns it.
  ASSERT_EQ(Call("CALLUNDEFINED"), 0);
  EXPECT_EQ(ReturnSlot().v.i, 1);  // the handler's .T. is the call's result
  EXPECT_EQ(Last("GENCODE").v.i, 12);
  EXPECT_EQ(Last("SUBCODE").v.i, 1001);
  EXPECT_EQ(Text(Last("OPERATION")), "NOSUCHFUNCTION");
  EXPECT_EQ(ArrayLength(Last("ARGS")), 2u);

  struct Case {
    const char* id;
    // Both errors take the symbol that was not found and the number of tries, which the object
    // reports as OPERATION and TRIES.
    uint16_t (*raise)(DynSymbol*, uint16_t);
    int genCode, subCode;
  } cases[] = {
      {"alias", AliasNotFoundError, 15, 1002},
      {"variable", VariableNotFoundError, 14, 1003},
  };
  for (const Case& c : cases) {
    RecordingHandler::answer = Logical(true);
    EXPECT_EQ(c.raise(FindOrCreateSymbol("CUST"), 3), 1) << c.id;  // .T. retries
    EXPECT_EQ(Last("GENCODE").v.i, c.genCode) << c.id;
    EXPECT_EQ(Last("SUBCODE").v.i, c.subCode) << c.id;
    EXPECT_EQ(Last("TRIES").v.i, 3) << c.id;
    EXPECT_TRUE(Last("CANRETRY").v.i) << c.id;
    EXPECT_EQ(Text(Last("OPERATION")), "CUST") << c.id;
    // Taken before the silent raise, to show that the handler is not called again.
    int calls = RecordingHandler::calls;
    vm.flags |= VF_NOERRORS;
    EXPECT_EQ(c.raise(FindOrCreateSymbol("CUST"), 1), kUnwind) << c.id;
    // Cleared again so that the next row's first raise reaches the handler.
    vm.flags &= ~VF_NOERRORS;
    EXPECT_EQ(RecordingHandler::calls, calls) << c.id;  // abandoned without a raise
  }
}

TEST_F(Raise, ErrorWordsDecode) {
  // In these rows the subCode is 1000 plus the low bits of the word: 0x4D is 77, giving 1077, and
  // 0x154 is 340, giving 1340. The zero word therefore yields 1000, with an empty operation rather
  // than a null one.
  struct Case {
    uint16_t word;
    const char* operation;
    int genCode, subCode;
    uint16_t flags;
    unsigned operands;
  } cases[] = {
      {0x884D, ".NOT.", 1, 1077, EF_SUBSTITUTE, 1},
      {0x0842, "conditional", 1, 1066, 0, 1},
      {0xD154, "/", 5, 1340, EF_RETRY | EF_SUBSTITUTE, 2},
      {0x0000, "", 0, 1000, 0, 0},
  };
  for (const Case& c : cases) {
    ErrorInfo info = ErrorInfoFromWord(c.word);
    EXPECT_STREQ(info.operation, c.operation) << c.word;
    EXPECT_EQ(info.genCode, c.genCode) << c.word;
    EXPECT_EQ(info.subCode, c.subCode) << c.word;
    EXPECT_EQ(info.flags, c.flags) << c.word;
    EXPECT_EQ(ErrorWordOperands(c.word), c.operands) << c.word;
    EXPECT_STREQ(info.subSystem, "BASE");
    EXPECT_EQ(info.description, nullptr);
  }
}

TEST(StandardDescriptions, ByUnsignedCode) {
  // Codes without a text of their own, whether in a gap such as 9 and 42 or past the last one such
  // as 9999, share the generic text. 65535 would be -1 if the code were taken as signed.
  struct Case {
    uint16_t code;
    const char* text;
  } cases[] = {
      {1, "Error de argumento"},        {5, "Divisi\xF3n por cero"},
      {11, "Poca memoria"},             {17, "Alias con caracteres no v\xE1lidos"},
      {41, "Fallo en bloqueo"},         {668, "Fallo en la pila de evaluaci\xF3n"},
      {9997, "Fallo en la recuperaci\xF3n de un error"}, {9998, "Error no recuperable"},
      {0, "Error interno"},             {9, "Error interno"},
      {42, "Error interno"},            {1101, "Error interno"},
      {9999, "Error interno"},          {65535, "Error interno"},
  };
  for (const Case& c : cases) EXPECT_STREQ(StandardDescription(c.code), c.text) << c.code;
}

// --- Paths that end the process -------------------------------------------

std::string ReadErrorTxt(const std::string& folder) {
  // Binary mode keeps the \r\n pairs as written, and "<no file>" tells a file that was never made
  // from an empty one.
  std::ifstream in(folder + "Error.txt", std::ios::binary);
  if (!in) return "<no file>";
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Removes what an earlier run left, since a stale Error.txt would hide an ending that writes
// nothing. The trailing slash matters: ReadErrorTxt() appends the file name directly.
std::string FreshFolder(const char* name) {
  std::string folder = ::testing::TempDir() + name + "/";
  std::filesystem::create_directories(folder);
  std::filesystem::remove(folder + "Error.txt");
  return folder;
}

enum class Ending { AnswerNotOffered, ErrorInsideTheBlock, NoBlockNoFrame, NoBlockInAFrame, Fatal11, Fatal1101, Fatal660 };
// Raiser() is called by the machine without parameters, so Run() passes the choice through this
// variable.
Ending ending;

// Stands in for the evaluation of the error block and raises a second error while the first is
// still being handled.
uint16_t RaiseAgain(const Item&, const Item&) { return RaiseError(Info(2, EF_SUBSTITUTE), nullptr, 0); }

uint16_t Raiser() {
  switch (ending) {
    case Ending::AnswerNotOffered:
      // Only the default is offered, and that takes .F.; the .T. set up by Run() is an answer the
      // raise cannot accept.
      return RaiseForAction(Info(21, EF_DEFAULT));  // answered .T.
    case Ending::Fatal11:
      // Ends the process, so control does not run on into the next case.
      FatalError(11);
    case Ending::Fatal1101:
      FatalError(1101);
    case Ending::Fatal660: {  // a string copied out of a logical
      char buffer[4];
      // A logical has no string to copy, so the copy below ends the process with fatal 660.
      ItemHandle h = ItemPutLogical(nullptr, 1);
      (void)ItemCopyString(h, buffer, sizeof buffer);
      return 0;
    }
    default:
      // Serves the endings whose difference lies in the setup: no block at all, or a block that
      // raises again.
      return RaiseError(Info(1, EF_SUBSTITUTE), nullptr, 0);
  }
}

class RaiseDeathTest : public MachineTest {
 protected:
  // Starts the machine in the child, sets the ending up and runs it.
  [[noreturn]] void Run(const std::string& folder, Ending how) {
    // EXPECT_EXIT runs this in a child process, so the machine, the block and the folder set here
    // do not reach the parent.
    Start({kModule});
    Define("RAISER", Raiser);
    SetErrorOutputFolder(folder);
    ending = how;
    if (how != Ending::NoBlockNoFrame && how != Ending::NoBlockInAFrame) RecordingHandler::Install(Logical(true));
    if (how == Ending::ErrorInsideTheBlock) errors.evalErrorBlock = RaiseAgain;
    // Calling Raiser() directly leaves no procedure frame, while going through CALLRAISER makes
    // RAISER the running function, whose name then appears in the text.
    if (how == Ending::NoBlockNoFrame || how == Ending::Fatal11 || how == Ending::Fatal1101 ||
        how == Ending::Fatal660) (void)Raiser();
    else (void)Call("CALLRAISER");
    // Reached only if the ending returned. Code 8 differs from the expected 1, so surviving makes
    // the test fail.
    std::_Exit(8);
  }
};

TEST_F(RaiseDeathTest, EndingsWriteTheirTextAndExitWith1) {
  struct Case {
    const char* id;
    Ending how;
    const char* errorTxt;
  } cases[] = {
      {"an answer the raiser did not offer", Ending::AnswerNotOffered,
       "\r\nFallo en la recuperaci\xF3n de un error, RAISER (0)"},
      {"an error inside the error block", Ending::ErrorInsideTheBlock, "<no file>"},
      {"no error block and no frame", Ending::NoBlockNoFrame, "<no file>"},
      {"no error block", Ending::NoBlockInAFrame, "\r\nNo ERRORBLOCK() for error at: RAISER (0)"},
      {"fatal 11", Ending::Fatal11, "  Error no recuperable 11: Poca memoria\r\n"},
      {"fatal 1101", Ending::Fatal1101, "  Error no recuperable 1101: Error interno\r\n"},
      {"fatal 660", Ending::Fatal660, "  Error no recuperable 660: Error interno\r\n"},
  };
  int n = 0;
  for (const Case& c : cases) {
    char name[32];
    // Each row gets its own folder, so one ending's text cannot be mistaken for another's.
    std::snprintf(name, sizeof name, "raise_ending_%d", n++);
    std::string folder = FreshFolder(name);
    // The empty pattern matches whatever the child prints; the exit code and the file read
    // afterwards decide the result.
    EXPECT_EXIT(Run(folder, c.how), ::testing::ExitedWithCode(1), "") << c.id;
    EXPECT_EQ(ReadErrorTxt(folder), c.errorTxt) << c.id;
  }
}

}  // namespace
}  // namespace xrt::test
