// The loop's status check answered with retry, and the text that
// MACROALIASPUSH hands to the macro compiler.
#include <string>
#include <vector>

#include "core/opcode_table.h"
#include "core/opcodes.h"
#include "opcode_cases.h"

namespace xrt::test {
namespace {

class Status : public OpcodeTest {};

// Stands in for TMPVAL (an opcode with a one-byte operand): fails with a
// retry-enabled word on its first run, before it reads its operand; on a
// later run pushes operand * runs.
int flakyRuns = 0;
uint16_t Flaky() {
  if (++flakyRuns == 1) return MakeErrorWord(4, 2, 0, true, false);
  PushInteger(*vm.ip++ * flakyRuns);
  return 0;
}

TEST_F(Status, RetryRunsTheOpcodeAgainFromItsOpcodeByte) {
  // The NIL keeps the verifier content: it takes TMPVAL 7 for a drop that pushes nothing.
  StartWith({}, "proc FLAKYRUN\n  pushnil\n  tmpval 7\n  popreturn\n  endproc\nend\n");
  InstallOpcode(OP_TMPVAL, Flaky);
  substitute = Item{};
  substitute.type = TY_LOGICAL;
  substitute.v.i = 1;  // the error block answers .T.: retry
  flakyRuns = 0;
  ASSERT_EQ(Call("FLAKYRUN"), 0);
  EXPECT_EQ(raised.count, 1);
  EXPECT_EQ(flakyRuns, 2);
  EXPECT_EQ(ReturnSlot().type, TY_INTEGER);
  EXPECT_EQ(ReturnSlot().v.i, 14);  // the operand read by the second run
}

// Records the texts the macro compiler is asked for and compiles nothing,
// which the opcode reports as a syntax error.
std::vector<std::string> compiled;
uint8_t* RecordText(const char* text, uint32_t length, bool, uint32_t*) {
  compiled.emplace_back(text, length);
  return nullptr;
}

TEST_F(Status, MacroAliasPushSpellsTheAreaInThreeDigits) {
  StartWith({"B_MACROALIASPUSH"});
  auto saved = vmHooks.macroCompile;
  vmHooks.macroCompile = RecordText;
  struct AliasCase {
    V alias;
    const char* text;
  } cases[] = {
      {I(7), "007->X"},       {I(256), "256->X"},  {I(257), "000->X"},
      {I(300), "000->X"},     {I(-1), "000->X"},   {D(12.9), "012->X"},
      {S("CUST"), "CUST->X"},
  };
  for (const AliasCase& c : cases) {
    compiled.clear();
    Expect(c.text, "B_MACROALIASPUSH", {c.alias, S("X")}, Err(0x89C1));
    ASSERT_EQ(compiled.size(), 1u) << c.text;
    EXPECT_EQ(compiled[0], c.text);
  }
  vmHooks.macroCompile = saved;
}

}  // namespace
}  // namespace xrt::test
