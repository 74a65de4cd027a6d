// The parser: tree shapes, precedence and associativity, .NOT. placement,
// argument lists, postfix operators, the function table and refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "fixture.h"
#include "macro/parser.h"

namespace xrt::test {
namespace {

class Parser : public MacroTest {};

struct Case {
  const char* id;
  const char* text;
  const char* tree;  // "fail" for a text that does not parse
};

// An operator prints as its name around its operands, so nesting shows the grouping. .NOT. binds
// looser than a comparison but tighter than .AND.: ".NOT. a == b" is Not(ExactEq(A,B)), ".NOT. a
// .AND. b" is And(Not(A),B). A position left empty becomes NIL, so f(a,) has two arguments and f()
// none, while () is a list of one NIL. Index groups in a row merge into one node: a[1,2][3] has
// three subscripts.
const Case kShapes[] = {
    {"prec-mul-over-add", "1+2*3", "Add(1,Mul(2,3))"},
    {"prec-add-after-mul", "1*2+3", "Add(Mul(1,2),3)"},
    {"assoc-sub-left", "10-4-3", "Sub(Sub(10,4),3)"},
    {"assoc-pow-left", "2**3**2", "Pow(Pow(2,3),2)"},
    {"assoc-div-mod", "8/4%3*2", "Mul(Mod(Div(8,4),3),2)"},
    {"prec-compare-over-and", "a < b .AND. c >= d", "And(Lt(A,B),Ge(C,D))"},
    {"prec-and-over-or", "a .OR. b .AND. c", "Or(A,And(B,C))"},
    {"prec-or-after-and", "a .AND. b .OR. c", "Or(And(A,B),C)"},
    {"assign-right", "(x := y := 1)", "(Assign(X,Assign(Y,1)))"},
    {"assign-lowest", "(x := a + 1 .OR. b)", "(Assign(X,Or(Add(A,1),B)))"},
    {"compound-assign", "(x += 2 * 3)", "(AddAs(X,Mul(2,3)))"},
    {"pow-assign-spellings", "(x ^= 2, y **= 3)", "(PowAs(X,2),PowAs(Y,3))"},
    {"not-leftmost-of-and", ".NOT. a .AND. b", "And(Not(A),B)"},
    {"not-leftmost-of-chain", ".NOT. a .OR. b .AND. c", "Or(Not(A),And(B,C))"},
    {"not-over-compare", ".NOT. a == b", "Not(ExactEq(A,B))"},
    {"not-bang", "!a", "Not(A)"},
    {"not-after-and", "a .AND. .NOT. b .OR. c", "Or(And(A,Not(B)),C)"},
    {"not-after-assign", "(x := .NOT. y)", "(Assign(X,Not(Y)))"},
    {"not-after-eq", "x = .NOT. y", "Eq(X,Not(Y))"},
    {"negate", "-a * b", "Mul(Neg(A),B)"},
    {"unary-plus", "+a", "A"},
    {"double-negate", "- -a", "Neg(Neg(A))"},
    {"prefix-inc", "++a", "Inc(A)"},
    {"literals", "{NIL, 0, 1, 9999, 10000, 32767, 32768, 1.5, .T., .n.}",
     "{NIL,0,1,9999,10000,32767,32768#10.0,1.5#12.1,.T.,.F.}"},
    {"double-widths", "{123456789012.25, 1234567890}", "{123456789012.25#15.2,1234567890#11.0}"},
    {"long-literal-is-zero", "1234567890123456789012345678901234567890123456789012345678901234", "0"},
    {"strings", "{'', \"\", [], 'ab', [c d]}", "{'','','','ab','c d'}"},
    {"bracket-string", "[abc]", "'abc'"},
    {"bracket-index", "a[1]", "A[1]"},
    {"index-groups", "a[1,2][3]", "A[1,2,3]"},
    {"index-after-send", "a[1]:b[2]", "A[1]:B[2]"},
    {"number-then-and", "1.AND.x", "And(1,X)"},
    {"call-trailing-nil", "f(a,)", "F(A,NIL)"},
    {"call-empty-positions", "f(,)", "F(NIL,NIL)"},
    {"call-no-args", "f()", "F()"},
    {"array-middle-nil", "{1,,3}", "{1,NIL,3}"},
    {"array-empty", "{}", "{}"},
    {"array-trailing", "{1,}", "{1,NIL}"},
    {"by-reference", "f(@x, 1)", "F(@X,1)"},
    {"list-empty", "()", "(NIL)"},
    {"list-positions", "(a,,b)", "(A,NIL,B)"},
    {"block", "{|x, y| x + y, 2}", "{|X,Y|Add(X,Y),2}"},
    {"block-no-params", "{|| 1}", "{||1}"},
    {"nested-block", "{|x| {|y| x * y}}", "{|X|{|Y|Mul(X,Y)}}"},
    {"send", "o:name", "O:NAME"},
    {"send-args", "o:add(1, 2)", "O:ADD(1,2)"},
    {"send-chain", "o:a:b()", "O:A:B()"},
    {"alias-field", "cust->name", "CUST->NAME"},
    {"alias-number", "2->name", "2->NAME"},
    {"alias-list-part", "(n)->name", "(N)->NAME"},
    {"alias-paren-form", "cust->(a + 1, b)", "CUST->(Add(A,1),B)"},
    {"alias-macro-form", "cust->&f", "CUST->&'&F'"},
    {"alias-macro-then-op", "cust->&f. + 1", "Add(CUST->&'&F',1)"},
    {"alias-chain", "a->b->c", "A->B->C"},
    {"alias-memvar", "M->x", "M->X"},
    {"macro-name", "&name", "&NAME"},
    {"macro-name-dot", "&name.+1", "Add(&NAME,1)"},
    {"macro-ident", "abc&n.x", "M'ABC&N.X'"},
    {"macro-ident-amp", "&a&b", "M'&A&B'"},
    {"macro-list", "&(a + 'b')", "&(Add(A,'b'))"},
    {"macro-call", "&f(1)", "&F(1)"},
    {"if-call", "if(a, 1, 2)", "IF(A,1,2)"},
    {"if-alone", "if", "IF"},
    {"get-renamed", "_get_(a)", "__GET(A)"},
    {"inline-substr2", "substr(x,1)", "SUBSTR(X,1)#BD"},
    {"inline-subs3", "subs(x,1,2)", "SUBS(X,1,2)#BE"},
    {"not-in-table", "sub(x,1)", "SUB(X,1)"},
    {"inline-str-counts", "{str(1), str(1,2), str(1,2,3)}", "{STR(1)#BA,STR(1,2)#BB,STR(1,2,3)#BC}"},
    {"inline-select-inkey", "{select(), select(1), recc()}", "{SELECT()#87,SELECT(1)#88,RECC()#89}"},
    {"inline-trim", "{trim(a), rtri(a), valtype(a)}", "{TRIM(A)#C0,RTRI(A)#C0,VALTYPE(A)#C3}"},
    {"inline-eval", "eval(b, 1, 2)", "EVAL(B,1,2)#3D"},
    {"no-abbreviation", "{brea(1), qsup(), substrx(a)}", "{BREA(1),QSUP(),SUBSTRX(A)}"},
    {"macro-call-skips-table", "&substr(x)", "&SUBSTR(X)"},
};

// Whole numbers up to 32767 print bare; 32768 is already a double and shows its width and decimals
// as #10.0. The 64-digit literal prints 0 without that suffix, so it is not kept as a double. The
// hex suffix of a call depends on the argument count: substr gives BD for two arguments and BE for
// three. A macro call skips the table, so &substr(x) parses although substr(x) is refused.
TEST_F(Parser, Shapes) {
  for (const Case& c : kShapes) EXPECT_EQ(TreeOf(c.text), c.tree) << c.id << ": " << c.text;
}

// Many rows sit one step from an accepted shape. .NOT. may follow = or .AND. but not == or +. A
// reference is accepted as an argument, f(@x, 1), but not as the whole text, and a comma needs
// parentheses around the list. 2->name is accepted, 10000->x is not. In the long
// duplicate-parameter row the names differ only in their last letter and are refused all the same,
// so a change to how names are compared must keep that.
const Case kRefused[] = {
    {"not-after-exacteq", "x == .NOT. y", "fail"},
    {"not-after-plus", "x + .NOT. y", "fail"},
    {"not-where-operator", "a .NOT. b", "fail"},
    {"not-of-assignment", ".NOT. x := 1", "fail"},
    {"minus-not", "- .NOT. a", "fail"},
    {"inc-minus", "++ -a", "fail"},
    {"second-point", "1.5.2", "fail"},
    {"substr-one-arg", "substr(x)", "fail"},
    {"substr-four-args", "substr(a,b,c,d)", "fail"},
    {"str-no-args", "str()", "fail"},
    {"str-four-args", "str(1,2,3,4)", "fail"},
    {"eval-no-args", "eval()", "fail"},
    {"select-two", "select(1,2)", "fail"},
    {"len-two", "len(a,b)", "fail"},
    {"date-one", "date(1)", "fail"},
    {"empty-block", "{||}", "fail"},
    {"block-dup-param", "{|x, x| 1}", "fail"},
    {"block-dup-param-57", "{|aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaX,"
                           " aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaY| 1}", "fail"},
    {"block-param-not-name", "{|1| 1}", "fail"},
    {"block-empty-expr", "{|| 1,,2}", "fail"},
    {"block-unclosed", "{|| 1", "fail"},
    {"ref-of-literal", "f(@1)", "fail"},
    {"ref-at-root", "@x", "fail"},
    {"if-not-call", "if + 1", "fail"},
    {"amp-number", "&1", "fail"},
    {"amp-string", "&'x'", "fail"},
    {"send-then-alias", "o:x->y", "fail"},
    {"alias-of-call", "f()->x", "fail"},
    {"alias-of-nil", "nil->x", "fail"},
    {"alias-of-string", "'a'->x", "fail"},
    {"alias-of-integer", "10000->x", "fail"},
    {"alias-of-double", "1.5->x", "fail"},
    {"alias-of-block", "{||1}->x", "fail"},
    {"alias-of-array", "{1}->x", "fail"},
    {"alias-of-logical", ".t.->x", "fail"},
    {"alias-to-call", "a->f()", "fail"},
    {"alias-to-number", "a->1", "fail"},
    {"alias-macro-then-more", "a->&f[1]", "fail"},
    {"operator-at-end", "1 +", "fail"},
    {"leftover-tokens", "a b", "fail"},
    {"unclosed-paren", "(a", "fail"},
    {"extra-paren", "a)", "fail"},
    {"empty-index", "a[]", "fail"},
    {"empty-text", "", "fail"},
    {"dot-alone", ".", "fail"},
    {"comma-root", "a, b", "fail"},
};

TEST_F(Parser, Refusals) {
  // The comparison is with exactly "fail". A text that the checking pass accepts and the building
  // pass refuses answers "fail (building pass)", so a disagreement between the passes does not
  // count as a refusal.
  for (const Case& c : kRefused) EXPECT_EQ(TreeOf(c.text), c.tree) << c.id << ": " << c.text;
}

// Calls the table lookup directly. It has three outcomes: a known name with a fitting count gives
// true and its code, an unknown name such as myfunc gives true and 0, and a known name with a
// wrong count, abs(), gives false.
TEST_F(Parser, InlineCodeOfCallNode) {
  struct Inline {
    const char* text;
    bool ok;
    uint8_t code;
  } kCalls[] = {
      {"abs(1)", true, 0x56}, {"pcount()", true, 0x74}, {"qself()", true, 0x78},
      {"inkey()", true, 0xC9}, {"inkey(1)", true, 0xCA}, {"fieldnam(1)", true, 0x84},
      {"lastrec()", true, 0x89}, {"myfunc(1)", true, 0}, {"abs()", false, 0},
  };
  for (const Inline& c : kCalls) {
    // Build the call node with the table lookup done by hand.
    std::string text = c.text;
    TokenList tokens;
    ASSERT_TRUE(Tokenize(text.data(), static_cast<uint32_t>(text.size()), tokens));
    // Parsing refuses wrong counts, so count the commas for the node.
    Expression* call = NewNode(NK_CALL);
    const size_t open = text.find('(');
    std::string name = text.substr(0, open);
    // Clears the bit that separates lower from upper case in ASCII: 'a' 0x61 becomes 'A' 0x41.
    // This works for the letters used here but would change a digit, '1' 0x31 becoming 0x11.
    for (char& ch : name) ch = static_cast<char>(ch & ~0x20);
    SetText(call, name.data(), static_cast<uint32_t>(name.size()));
    // Arguments are one more than the commas, except for an empty pair of parentheses, which also
    // has no comma. NIL nodes are enough as arguments because the expected results depend on the
    // name and the count.
    if (text[open + 1] != ')') {
      const size_t commas = static_cast<size_t>(std::count(text.begin(), text.end(), ','));
      for (size_t i = 0; i <= commas; ++i) ListAppend(call->list, NewNode(NK_NIL));
    }
    // Starts at a value that no row expects, so a lookup that answers true without setting the
    // code is noticed, even for myfunc with its 0.
    uint8_t code = 0xFF;
    EXPECT_EQ(InlineCode(call, code), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(code, c.code) << c.text;
    }
    FreeExpression(call);
  }
}

// The depth that parses follows from the limit of 255 tokens. A block level takes four, so 63
// levels and the digit make 253 and 64 make 257; an index level takes three, so 84 levels make
// 253. Two minus signs in a row are one -- token, so the 254 signs make only 127 tokens, while 254
// exclamation marks stay separate and reach 255 with the digit.
TEST_F(Parser, NestingIsBoundedByTheTokenLimit) {
  struct Nest {
    const char* id;
    const char* open;
    const char* close;
    int depth;
    bool parses;
  } kNests[] = {
      {"parens-127", "(", ")", 127, true},   // 254 tokens + the 1
      {"parens-128", "(", ")", 128, false},  // 257 tokens
      {"parens-100000", "(", ")", 100000, false},
      {"blocks-63", "{||", "}", 63, true},
      {"blocks-64", "{||", "}", 64, false},
      {"minus-254", "-", "", 254, true},
      {"not-254", "!", "", 254, true},
      {"index-deep", "a[", "]", 84, true},
  };
  for (const Nest& n : kNests) {
    std::string text;
    for (int i = 0; i < n.depth; ++i) text += n.open;
    text += "1";
    for (int i = 0; i < n.depth; ++i) text += n.close;
    // The text with 100000 parentheses is refused by Tokenize, before the parser recurses at all.
    // Raising the token limit would therefore also deepen the recursion that parsing must stand.
    EXPECT_EQ(TreeOf(text) != "fail", n.parses) << n.id;
  }
}

}  // namespace
}  // namespace xrt::test
