// Code generation: the code of each node kind, strings in pieces, blocks,
// IIF, assignments, aliases, the root rules and assignment mode.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "fixture.h"
#include "core/memory.h"
#include "core/symbols.h"
#include "vm/vm.h"
#include "platform/notice.h"

namespace xrt::test {
namespace {

// Tests that compare generated code go through CodeOf, which gives a readable listing. Tests that
// need the raw bytes or watch the heap call MacroCompile directly, and then own the returned
// buffer and release it with MemFree.
class Codegen : public MacroTest {};

uint16_t AnyHandler() { return 0; }  // only its presence matters

// One row of a listing table, used for both ordinary compilation and assignment mode. The listing
// is compared as one whole string, so opcode names, operands and the "; " separators must all
// match exactly.
struct Case {
  const char* id;
  const char* text;
  const char* code;  // the listing, or "fail"
};

// Jump and block operands count bytes from the end of their own instruction. In "iif(a, 1, 2)"
// JUMPFALSE skips PUSHONE (1 byte) and JUMP (3 bytes), hence 4, and JUMP skips the 3 bytes of
// PUSHUSHORT 2. An operand must therefore change whenever an instruction inside its span changes
// size. In an ordinary assignment the value is computed first and DUP keeps a copy as the result
// of the expression. An assignment to a send instead passes the value as the single argument of
// the underscore-prefixed name.
const Case kCode[] = {
    {"add-one", "a+1", "PUSHVARIABLE_P A; PUSHONE; ADD; ENDPROC"},
    {"literals", "{NIL, 0, 1, 2, 9999, 10000, -1}",
     "PUSHNIL; PUSHZERO; PUSHONE; PUSHUSHORT 2; PUSHUSHORT 9999; PUSHSHORT 10000; PUSHONE; NEGATE; "
     "ARRAYLIT 7; ENDPROC"},
    {"doubles", "{1.5, 32768}", "PUSHDBL 12 1 1.5; PUSHDBL 10 0 32768; ARRAYLIT 2; ENDPROC"},
    {"strings", "{'', 'ab', .T., .F.}", "PUSHEMPTYSTR; PUSHSTR 'ab'; PUSHTRUE; PUSHFALSE; ARRAYLIT 4; ENDPROC"},
    {"string-macro-text", "'a&b'", "PUSHSTR 'a&b'; MACROTEXT; ENDPROC"},
    {"macro-ident", "a&b", "PUSHSTR 'A&B'; MACROPUSH; ENDPROC"},
    {"macro-name", "&n", "PUSHVARIABLE_P N; MACROPUSH; ENDPROC"},
    {"macro-list", "&('a' + 'b')", "PUSHSTR 'a'; PUSHSTR 'b'; ADD; MACROPUSH; ENDPROC"},
    {"block", "{|x| x*2}", "PUSHBLOCK 11; FRAME 1 0; PUSHLOCAL 1; PUSHUSHORT 2; MUL; ENDBLOCK; ENDPROC"},
    {"block-no-params", "{|| a, 1}", "PUSHBLOCK 8; PUSHVARIABLE_P A; POP; PUSHONE; ENDBLOCK; ENDPROC"},
    {"block-outer-param-is-variable", "{|x| {|y| x+y}}",
     "PUSHBLOCK 20; FRAME 1 0; PUSHBLOCK 13; FRAME 1 0; PUSHVARIABLE_P X; PUSHLOCAL 1; ADD; ENDBLOCK; "
     "ENDBLOCK; ENDPROC"},
    {"block-ref-param", "{|x| f(@x, @y)}",
     "PUSHBLOCK 20; FRAME 1 0; PUSHFUNC_P F; PUSHLOCALREF 1; PUSHMEMVARREF_P Y; FUNCALL 2; ENDBLOCK; ENDPROC"},
    {"index", "a[1, i, 0][10000]",
     "PUSHVARIABLE_P A; ARRAYGETN 1; PUSHVARIABLE_P I; ARRAYGET; ARRAYGETN 0; PUSHSHORT 10000; ARRAYGET; ENDPROC"},
    {"call", "f(a,)", "PUSHFUNC_P F; PUSHVARIABLE_P A; PUSHNIL; FUNCALL 2; ENDPROC"},
    {"call-sub-ordinary", "sub(x,1)", "PUSHFUNC_P SUB; PUSHVARIABLE_P X; PUSHONE; FUNCALL 2; ENDPROC"},
    {"call-macro-name", "&f()", "PUSHSTR '&F'; MACROSYM; PUSHNIL; FUNCALL 0; ENDPROC"},
    {"call-macro-ident", "a&b(1)", "PUSHSTR 'A&B'; MACROSYM; PUSHNIL; PUSHONE; FUNCALL 1; ENDPROC"},
    {"call-macro-iif", "&iif(a,1,2)",
     "PUSHSTR '&IIF'; MACROSYM; PUSHNIL; PUSHVARIABLE_P A; PUSHONE; PUSHUSHORT 2; FUNCALL 3; ENDPROC"},
    {"iif", "iif(a, 1, 2)", "PUSHVARIABLE_P A; JUMPFALSE 4; PUSHONE; JUMP 3; PUSHUSHORT 2; ENDPROC"},
    {"if", "if(a, 'x', b)", "PUSHVARIABLE_P A; JUMPFALSE 7; PUSHSTR 'x'; JUMP 5; PUSHVARIABLE_P B; ENDPROC"},
    {"iif-two-args", "iif(a, 1)", "fail"},
    {"iif-four-args", "iif(a, 1, 2, 3)", "fail"},
    {"substr2", "substr(c, 2)", "PUSHVARIABLE_P C; PUSHUSHORT 2; SUBSTR2; ENDPROC"},
    {"subs3", "subs(x,1,2)", "PUSHVARIABLE_P X; PUSHONE; PUSHUSHORT 2; SUBSTR3; ENDPROC"},
    {"inline-len", "len(s)", "PUSHVARIABLE_P S; LEN; ENDPROC"},
    {"inline-pcount", "pcount()", "PUSHPCOUNT; ENDPROC"},
    {"eval", "eval(b, 1, 2)", "PUSHSYM_P EVAL; PUSHVARIABLE_P B; PUSHONE; PUSHUSHORT 2; EVALBLOCK 2; ENDPROC"},
    {"eval-block-only", "eval({|| 1})", "PUSHSYM_P EVAL; PUSHBLOCK 2; PUSHONE; ENDBLOCK; EVALBLOCK 0; ENDPROC"},
    {"list", "(a, b, 1)", "PUSHVARIABLE_P A; POP; PUSHVARIABLE_P B; POP; PUSHONE; ENDPROC"},
    {"send-in-list", "(o:name)", "PUSHSYM_P NAME; PUSHVARIABLE_P O; SEND 0; ENDPROC"},
    {"send-args-in-list", "(o:add(1, 2))", "PUSHSYM_P ADD; PUSHVARIABLE_P O; PUSHONE; PUSHUSHORT 2; SEND 2; ENDPROC"},
    {"and-evaluates-both", "a .AND. f()", "PUSHVARIABLE_P A; PUSHFUNC_P F; FUNCALL 0; AND; ENDPROC"},
    {"logic-not", ".NOT. a .OR. b", "PUSHVARIABLE_P A; NOT; PUSHVARIABLE_P B; OR; ENDPROC"},
    {"comparisons", "{a == b, a < b, a > b, a <= b, a >= b, a <> b, a $ b, (a = b)}",
     "PUSHVARIABLE_P A; PUSHVARIABLE_P B; EXACTEQ; PUSHVARIABLE_P A; PUSHVARIABLE_P B; LT; "
     "PUSHVARIABLE_P A; PUSHVARIABLE_P B; GT; PUSHVARIABLE_P A; PUSHVARIABLE_P B; LE; "
     "PUSHVARIABLE_P A; PUSHVARIABLE_P B; GE; PUSHVARIABLE_P A; PUSHVARIABLE_P B; NE; "
     "PUSHVARIABLE_P A; PUSHVARIABLE_P B; INSTR; PUSHVARIABLE_P A; PUSHVARIABLE_P B; EQ; ARRAYLIT 8; ENDPROC"},
    {"arithmetic", "1 - 2 / 3 % 4 ** 5",
     "PUSHONE; PUSHUSHORT 2; PUSHUSHORT 3; DIV; PUSHUSHORT 4; PUSHUSHORT 5; POWER; MOD; SUB; ENDPROC"},
    // Assignments (inside parentheses: an assignment is no root).
    {"assign-memvar", "(x := 5)", "PUSHUSHORT 5; DUP; POPMEMVAR_P X; ENDPROC"},
    {"assign-compound", "(x += 2)", "PUSHVARIABLE_P X; PUSHUSHORT 2; ADD; DUP; POPMEMVAR_P X; ENDPROC"},
    {"assign-compounds", "(a -= 1, a *= 1, a /= 1, a %= 1, a ^= 1)",
     "PUSHVARIABLE_P A; PUSHONE; SUB; DUP; POPMEMVAR_P A; POP; PUSHVARIABLE_P A; PUSHONE; MUL; DUP; "
     "POPMEMVAR_P A; POP; PUSHVARIABLE_P A; PUSHONE; DIV; DUP; POPMEMVAR_P A; POP; PUSHVARIABLE_P A; "
     "PUSHONE; MOD; DUP; POPMEMVAR_P A; POP; PUSHVARIABLE_P A; PUSHONE; POWER; DUP; POPMEMVAR_P A; ENDPROC"},
    {"assign-param", "{|x| x := 1}", "PUSHBLOCK 9; FRAME 1 0; PUSHONE; DUP; POPLOCAL 1; ENDBLOCK; ENDPROC"},
    {"assign-index", "(a[1, i] := 2)",
     "PUSHUSHORT 2; DUP; PUSHVARIABLE_P A; ARRAYGETN 1; PUSHVARIABLE_P I; ARRAYPUT; ENDPROC"},
    {"assign-index-literal", "(a[i][3] := 2)",
     "PUSHUSHORT 2; DUP; PUSHVARIABLE_P A; PUSHVARIABLE_P I; ARRAYGET; ARRAYPUTN 3; ENDPROC"},
    {"assign-macro-name", "(&n := 1)", "PUSHONE; DUP; PUSHVARIABLE_P N; MACROPOP; ENDPROC"},
    {"assign-macro-ident", "(a&b := 1)", "PUSHONE; DUP; PUSHSTR 'A&B'; MACROPOP; ENDPROC"},
    {"assign-list-of-one", "((x) := 1)", "PUSHONE; DUP; POPMEMVAR_P X; ENDPROC"},
    {"assign-list-of-two", "((x, y) := 1)", "fail"},
    {"assign-string", "('x' := 1)", "fail"},
    {"assign-call", "(f() := 1)", "fail"},
    {"assign-send", "(o:name := 1)", "PUSHSYM_P _NAME; PUSHVARIABLE_P O; PUSHONE; SEND 1; ENDPROC"},
    {"assign-send-compound", "(o:n += 1)",
     "PUSHSYM_P _N; PUSHVARIABLE_P O; PUSHSYM_P N; PUSHVARIABLE_P O; SEND 0; PUSHONE; ADD; SEND 1; ENDPROC"},
    {"assign-alias-paren", "(a->(x) := 1)", "fail"},
    {"increment", "(++x)", "fail"},
    // Aliases, reading.
    {"memvar-read", "M->x", "PUSHMEMVAR_P X; ENDPROC"},
    {"memvar-read-long", "memva->x", "PUSHMEMVAR_P X; ENDPROC"},
    {"field-read", "_fiel->x", "PUSHFIELD_P X; ENDPROC"},
    {"alias-field-read", "cust->name", "PUSHALIAS_P CUST; PUSHALIASFIELD_P NAME; ENDPROC"},
    {"area-number-read", "2->name", "PUSHUSHORT 2; PUSHALIASFIELD_P NAME; ENDPROC"},
    {"computed-alias-read", "(n)->name", "PUSHVARIABLE_P N; PUSHSTR 'NAME'; MACROALIASPUSH; ENDPROC"},
    {"macro-alias-read", "&a->name", "PUSHSTR '&A'; MACROALIAS; PUSHSTR 'NAME'; MACROALIASPUSH; ENDPROC"},
    {"alias-paren-read", "cust->(a, 1)",
     "PUSHALIAS_P CUST; SELECTAREA; PUSHVARIABLE_P A; POP; PUSHONE; ENDALIAS; ENDPROC"},
    {"alias-macro-field-read", "cust->&f", "PUSHSTR 'CUST'; PUSHSTR '&F'; MACROALIASPUSH; ENDPROC"},
    {"alias-chain-read", "a->b->c", "PUSHALIAS_P B; PUSHALIASFIELD_P C; ENDPROC"},
    {"alias-of-index", "a[1]->x", "fail"},
    // Aliases, writing.
    {"memvar-write", "(M->x := 1)", "PUSHONE; DUP; POPMEMVAR_P X; ENDPROC"},
    {"memvar-long-is-alias", "(MEMVAR->x := 1)", "PUSHONE; DUP; PUSHALIAS_P MEMVAR; POPALIASFIELD_P X; ENDPROC"},
    {"field-write", "(field->x := 1)", "PUSHONE; DUP; POPFIELD_P X; ENDPROC"},
    {"field-short-is-alias", "(fiel->x := 1)", "PUSHONE; DUP; PUSHALIAS_P FIEL; POPALIASFIELD_P X; ENDPROC"},
    {"computed-alias-write", "((n)->x := 1)", "PUSHONE; DUP; PUSHVARIABLE_P N; PUSHSTR 'X'; MACROALIASPOP; ENDPROC"},
    {"alias-chain-write", "(a->b->x := 1)", "PUSHONE; DUP; PUSHALIAS_P B; POPALIASFIELD_P X; ENDPROC"},
    // Root rules.
    {"root-assign", "x := 5", "fail"},
    {"root-send", "o:name", "fail"},
    {"root-eq", "a = 1", "fail"},
    {"root-inc", "++x", "fail"},
    {"root-dec", "--x", "fail"},
    {"root-ref", "@x", "fail"},
    {"root-exacteq", "a == 1", "PUSHVARIABLE_P A; PUSHONE; EXACTEQ; ENDPROC"},
};

// Compiles every row for its value, without the assignment flag. The choice of opcode depends on
// the number: 0 and 1 have their own opcodes, 9999 still goes out as PUSHUSHORT, 10000 as
// PUSHSHORT and 32768 as a double. Parameters are numbered per block, so in "{|x| {|y| x+y}}" the
// inner block reaches y as local 1 but x only by name.
TEST_F(Codegen, Listings) {
  for (const Case& c : kCode) EXPECT_EQ(CodeOf(c.text), c.code) << c.id << ": " << c.text;
}

// The bytes of two examples, symbol operands included.
TEST_F(Codegen, Bytes) {
  // Receives the length of the code in bytes; the buffer is compared over exactly this range.
  uint32_t n = 0;
  uint8_t* code = MacroCompile("a+1", 3, false, &n);
  ASSERT_NE(code, nullptr);
  // Looked up after compiling, because the compiler is what enters the symbol. The source says
  // "a", but names are stored in upper case.
  const uint32_t a = RefOf(FindSymbol("A"));
  // The symbol operand is the 32-bit reference, low byte first, so PUSHVARIABLE_P takes 5 bytes.
  // PUSHONE, ADD and ENDPROC follow with one byte each, 8 bytes in all.
  std::vector<uint8_t> want = {0x53, static_cast<uint8_t>(a), static_cast<uint8_t>(a >> 8),
                               static_cast<uint8_t>(a >> 16), static_cast<uint8_t>(a >> 24), 0x72, 0x75, 0x60};
  EXPECT_EQ(std::vector<uint8_t>(code, code + n), want);
  MemFree(code);

  code = MacroCompile("{|x| x*2}", 9, false, &n);
  ASSERT_NE(code, nullptr);
  // The 16-bit operands are also low byte first. The block length 11 covers FRAME, PUSHLOCAL and
  // PUSHUSHORT at 3 bytes each plus MUL and ENDBLOCK at 1 each; the closing ENDPROC lies outside
  // it.
  want = {0x23, 11, 0, 0x28, 1, 0, 0x37, 1, 0, 0x3B, 2, 0, 0x6B, 0x5F, 0x60};
  EXPECT_EQ(std::vector<uint8_t>(code, code + n), want);
  MemFree(code);
}

// A piece holds at most 255 characters, and an ADD follows each piece after the first, so the
// stack never holds more than two of them. 600 characters give 255 + 255 + 90, while 510 divides
// evenly and must not produce an empty third piece.
TEST_F(Codegen, LongStringsArePushedInPieces) {
  struct Long {
    const char* id;
    uint32_t length;
    const char* shape;  // the listing with each piece shown by its length
  } kLong[] = {
      {"255", 255, "PUSHSTR 255; MACROTEXT; ENDPROC"},
      {"256", 256, "PUSHSTR 255; PUSHSTR 1; ADD; ENDPROC"},
      {"600", 600, "PUSHSTR 255; PUSHSTR 255; ADD; PUSHSTR 90; ADD; ENDPROC"},
      {"510", 510, "PUSHSTR 255; PUSHSTR 255; ADD; ENDPROC"},
  };
  for (const Long& l : kLong) {
    // From 256 bytes on, "&" in a literal stays as it is: no MACROTEXT.
    std::string body(l.length, 'x');
    // Replaces a character instead of adding one, so the literal keeps exactly the length under
    // test.
    body[l.length / 2] = '&';
    std::string text = "'" + body;
    text += '\'';
    std::string listing = CodeOf(text);
    std::string shape;
    // Cuts the listing at "; " and rewrites the string pushes. This works because the literals
    // hold just "x" and "&", so a separator cannot occur inside a piece.
    for (size_t at = 0; at < listing.size();) {
      size_t end = listing.find("; ", at);
      std::string op = listing.substr(at, end == std::string::npos ? std::string::npos : end - at);
      // The 10 characters taken off are the nine of "PUSHSTR '" and the closing quote. A piece of
      // one character has a size of 11 and becomes "PUSHSTR 1".
      if (op.rfind("PUSHSTR '", 0) == 0) op = "PUSHSTR " + std::to_string(op.size() - 10);
      if (!shape.empty()) shape += "; ";
      shape += op;
      at = end == std::string::npos ? listing.size() : end + 2;
    }
    EXPECT_EQ(shape, l.shape) << l.id;
  }
  // Below 256 bytes the "&" asks for expansion.
  EXPECT_EQ(CodeOf("'" + std::string(254, 'x') + "&'").substr(0, 8), "PUSHSTR ");
  // 254 letters and the "&" make 255 characters, the longest literal that still expands, here with
  // the "&" in the last position.
  EXPECT_NE(CodeOf("'" + std::string(254, 'x') + "&'").find("MACROTEXT"), std::string::npos);
}

// In this mode the value is already on the stack before the code runs. The code just stores it,
// with no value push and no DUP: "a[2]" becomes the push of A and ARRAYPUTN 2. Texts that name no
// place to store into, and a text that is itself an assignment, are refused.
TEST_F(Codegen, AssignmentModeStoresTheValueOnTheStack) {
  const Case kAssign[] = {
      {"memvar", "M->x", "POPMEMVAR_P X; ENDPROC"},
      {"field", "_field->x", "POPFIELD_P X; ENDPROC"},
      {"alias", "cust->x", "PUSHALIAS_P CUST; POPALIASFIELD_P X; ENDPROC"},
      {"area", "3->x", "PUSHUSHORT 3; POPALIASFIELD_P X; ENDPROC"},
      {"computed", "(c)->x", "PUSHVARIABLE_P C; PUSHSTR 'X'; MACROALIASPOP; ENDPROC"},
      {"macro-field", "cust->&f", "PUSHSTR 'CUST'; PUSHSTR '&F'; MACROALIASPOP; ENDPROC"},
      {"name", "x", "POPMEMVAR_P X; ENDPROC"},
      {"index", "a[2]", "PUSHVARIABLE_P A; ARRAYPUTN 2; ENDPROC"},
      {"paren-form", "cust->(x)", "fail"},
      {"not-assignable", "1 + x", "fail"},
      {"call", "f()", "fail"},
      {"assignment-root", "x := 1", "fail"},
  };
  for (const Case& c : kAssign) EXPECT_EQ(CodeOf(c.text, true), c.code) << c.id;
}

// A table function whose opcode this machine has no handler for (the
// database and screen layers install theirs) is called by its full name.
TEST_F(Codegen, InlineWithoutHandlerIsAnOrdinaryCall) {
  // The dispatch table is global, so the entry has to be put back for later tests. The checks in
  // between are EXPECT_EQ, which carries on after a mismatch and still reaches the restoring line.
  const OpcodeHandler saved = OpcodeDispatch[OP_RECNO];
  // InvalidOpcode in an entry is how the compiler recognises an opcode without a handler.
  OpcodeDispatch[OP_RECNO] = InvalidOpcode;
  // The abbreviation "recn" is widened to RECNO in the fallback too, so the call reaches the
  // function under its full name.
  EXPECT_EQ(CodeOf("recn()"), "PUSHFUNC_P RECNO; FUNCALL 0; ENDPROC");
  OpcodeDispatch[OP_RECNO] = AnyHandler;
  EXPECT_EQ(CodeOf("recn()"), "RECNO; ENDPROC");
  OpcodeDispatch[OP_RECNO] = saved;
}

// Each length is checked against its own operand, and the limit for a jump is lower than the one
// for a block.
TEST_F(Codegen, JumpAndBlockLimitsFailCleanly) {
  // A block body or an IIF branch beyond its 16-bit operand does not compile.
  const std::string big = "'" + std::string(40000, 'x') + "'";
  const std::string fits = "'" + std::string(30000, 'x') + "'";
  // 40000 characters plus the overhead of their pieces stay below 65535, so one such string fits
  // in a block. Two of them need over 80000 bytes and do not.
  EXPECT_NE(CodeOf("{|| " + big + "}"), "fail");
  EXPECT_EQ(CodeOf("{|| " + big + "," + big + "}"), "fail");
  // A branch of 40000 characters is already too long for a jump. A long first branch overruns the
  // distance of JUMPFALSE, which also spans the JUMP after it; a long second branch overruns that
  // of JUMP.
  EXPECT_EQ(CodeOf("iif(a, " + big + ", 1)"), "fail");
  EXPECT_EQ(CodeOf("iif(a, 1, " + big + ")"), "fail");
  // The two distances are separate: each branch of 30000 characters fits, although together they
  // pass 60000 bytes.
  EXPECT_NE(CodeOf("iif(a, " + fits + ", " + fits + ")"), "fail");
}

TEST_F(Codegen, FailuresLeaveNothingAllocated) {
  // The texts stop at different stages: at the root, on an argument count, inside a nested block
  // or array, or on a stray bracket after a complete expression. Each leaves a different set of
  // nodes and partial code to release.
  const char* kTexts[] = {"x := 5", "iif(a, 1)", "(++x)", "{|| 1, f(@1)}", "a[1]->x", "(a->(x) := 1)",
                          "substr(x)", "{1, 2, {3, o:x}, 'abc'} [", "(f() := 1)", "{|x| x + (y := 2), '&a' + b:c}"};
  for (const char* text : kTexts) {
    uint32_t n = 7;
    uint8_t* code = MacroCompile(text, static_cast<uint32_t>(std::strlen(text)), false, &n);
    // Null means the text was refused and there is nothing to free. A text that does compile is
    // accepted here as well, since just the memory balance counts.
    if (code) MemFree(code);
    // Symbols made on the way stay (the registry never shrinks); compile
    // the text again to measure only the compiler's own blocks.
    const uint32_t warmed = memory.bytesInUse;
    code = MacroCompile(text, static_cast<uint32_t>(std::strlen(text)), false, &n);
    if (code) MemFree(code);
    EXPECT_EQ(memory.bytesInUse, warmed) << text;
  }
}

// A node of an unknown kind (only a defect makes one) is reported and
// refused, and freeing it frees just the node.
TEST_F(Codegen, UnknownNodeKindsAreReported) {
  // The notices expected for one kind. A null free text means that freeing this kind is silent: 19
  // is refused by PushExpression but released without a report.
  struct Bad {
    uint8_t kind;
    const char* push;
    const char* free;
  } kBad[] = {{0, "PushExpression() de tipo: 0", "FreeExpression() de tipo: 0"},
              {19, "PushExpression() de tipo: 19", nullptr},
              {50, "PushExpression() de tipo: 50", "FreeExpression() de tipo: 50"}};
  for (const Bad& b : kBad) {
    Expression* node = NewNode(b.kind);
    // Drops the notices of the previous round, so that the count below covers this node alone.
    platform::ClearCapturedNotices();
    CodeBuffer code;
    // A nonzero result means refusal, and the buffer must stay empty so that no partial code is
    // left behind. PushExpression does not release the node; that remains for FreeExpression
    // below.
    EXPECT_NE(PushExpression(code, node), 0) << int{b.kind};
    EXPECT_EQ(code.length, 0u);
    const uint32_t before = memory.bytesInUse;
    FreeExpression(node);
    EXPECT_LT(memory.bytesInUse, before);
    const auto& notices = platform::CapturedNotices();
    // Stops the test on a wrong count, because the lines below index the list. The push notice
    // comes first and the free notice, if there is one, second.
    ASSERT_EQ(notices.size(), b.free ? 2u : 1u) << int{b.kind};
    EXPECT_NE(notices[0].text.find(b.push), std::string::npos) << notices[0].text;
    if (b.free) {
      EXPECT_NE(notices[1].text.find(b.free), std::string::npos) << notices[1].text;
    }
  }
}

}  // namespace
}  // namespace xrt::test
