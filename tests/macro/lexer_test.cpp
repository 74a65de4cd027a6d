// The lexer: token kinds and texts, longest-match operators, the "[" rule,
// numbers and logical words, and what makes a text invalid.
#include <gtest/gtest.h>

#include <string>

#include "macro/lexer.h"
#include "fixture.h"

namespace xrt::test {
namespace {

class Lexer : public MacroTest {};

// Indexed by token kind, so the order must follow the kind values. Spellings with one meaning
// share an entry: #, != and <> all print as <>.
const char* const kTokenNames[] = {
    "end", "str", "nil", "id", "num", ".T.", ".F.", "dot", "(", ")", "[", "]", "{", "}", ",", "|", ":",
    "++", "--", "->", "&", "@", ":=", "+=", "-=", "*=", "/=", "%=", "^=", ".OR.", ".AND.", ".NOT.",
    "=", "==", "<", ">", "<=", ">=", "<>", "$", "+", "-", "*", "/", "%", "**"};

// The tokens as "kind" or "kind:text" (macro identifiers as "id&:text"),
// blank separated; "invalid" when the text does not tokenize.
std::string Tokens(const std::string& text) {
  TokenList list;
  if (!Tokenize(text.data(), static_cast<uint32_t>(text.size()), list)) return "invalid";
  std::string out;
  for (uint32_t i = 0; i < list.count; ++i) {
    const Token& t = list.tokens[i];
    if (i) out += " ";
    out += kTokenNames[t.kind];
    if (t.kind == TK_IDENT && t.macro) out += "&";
    if (t.kind == TK_STRING || t.kind == TK_IDENT || t.kind == TK_NUMBER) {
      out += ':';
      out.append(t.text, t.length);
    }
  }
  // The list holds one more entry than its count, the end token. The parser needs it to know where
  // to stop, so it is checked for every text that tokenizes, even the empty one.
  EXPECT_EQ(list.tokens[list.count].kind, TK_END) << text;
  return out;
}

struct Case {
  const char* id;
  const char* text;
  const char* tokens;
};

// A "[" after a name, ")" or "]" opens an index, even across a blank; elsewhere it starts a
// string, and the quotes or brackets stay in the token text. A point after digits goes to a
// logical word when one follows: 1.AND.x gives 1 and .AND., but "1. + 2" keeps "1." as the number.
// An & inside a name makes one macro identifier that takes in the point, while a leading & is a
// token of its own, and nil after it is a plain name.
const Case kCases[] = {
    {"blanks-trimmed", " \t a \t", "id:A"},
    {"empty", "", ""},
    {"ident-upper", "abc_1", "id:ABC_1"},
    {"ident-underscore-start", "_x", "id:_X"},
    {"ident-macro-dot", "abc&n.x", "id&:ABC&N.X"},
    {"macro-name-dot", "&name.+1", "& id:NAME dot + num:1"},
    {"nil-any-case", "nIl", "nil"},
    {"nil-after-amp", "&nil", "& id:NIL"},
    {"nil-prefix-of-name", "nilx nil1 nil_a", "id:NILX id:NIL1 id:NIL_A"},
    {"strings", "\"a'b\" 'c\"d'", "str:\"a'b\" str:'c\"d'"},
    {"bracket-string", "[abc]", "str:[abc]"},
    {"bracket-index", "a[1]", "id:A [ num:1 ]"},
    {"bracket-after-blank", "a [1]", "id:A [ num:1 ]"},
    {"bracket-after-rparen", "f()[1][2]", "id:F ( ) [ num:1 ] [ num:2 ]"},
    {"bracket-after-operator", "1+[x]", "num:1 + str:[x]"},
    {"bracket-after-comma", "f(a,[b])", "id:F ( id:A , str:[b] )"},
    {"number-and", "1.AND.x", "num:1 .AND. id:X"},
    {"number-trailing-point", "1. + 2", "num:1. + num:2"},
    {"number-leading-point", ".5", "num:.5"},
    {"number-point-then-word", "1.5.or.x", "num:1.5 .OR. id:X"},
    {"number-logical-letters", "1.t.", "num:1 .T."},
    {"logicals", ".t. .Y. .f. .n.", ".T. .T. .F. .F."},
    {"logical-words", ".and. .Or. .NOT. !", ".AND. .OR. .NOT. .NOT."},
    {"lone-dot", "a . b", "id:A dot id:B"},
    {"assignments", ":= += -= *= /= %= ^= **=", ":= += -= *= /= %= ^= ^="},
    {"comparisons", "= == < > <= >= <> # != $", "= == < > <= >= <> <> <> $"},
    {"arithmetic", "+ - * / % ** ^", "+ - * / % ** **"},
    {"inc-dec-alias", "++ -- ->", "++ -- ->"},
    {"longest-first", "a**=b", "id:A ^= id:B"},
    {"punctuation", "(){}|,:@&", "( ) { } | , : @ &"},
    {"no-spaces", "x:=y+1", "id:X := id:Y + num:1"},
};

TEST_F(Lexer, Tokens) {
  for (const Case& c : kCases) EXPECT_EQ(Tokens(c.text), c.tokens) << c.id;
}

TEST_F(Lexer, InvalidTexts) {
  // The third field stays null because the loop compares with "invalid" and never reads it.
  const Case kInvalid[] = {
      {"semicolon", "a ; b", nullptr},
      {"question", "?x", nullptr},
      {"unterminated-double", "\"abc", nullptr},
      {"unterminated-single", "'abc\"", nullptr},
      {"unterminated-bracket", "[abc", nullptr},
      {"second-point", "1.5.2", nullptr},
      {"two-points", "1..2", nullptr},
      {"newline", "a\nb", nullptr},
      {"accented-letter", "a\xF3", nullptr},
  };
  for (const Case& c : kInvalid) EXPECT_EQ(Tokens(c.text), "invalid") << c.id;
  // The length is given because a C string would end at the NUL, leaving the valid text "a".
  EXPECT_EQ(Tokens(std::string("a\0b", 3)), "invalid");
}

TEST_F(Lexer, TokenLimit) {
  struct Limit {
    const char* id;
    int tokens;
    bool valid;
  } kLimits[] = {{"255", 255, true}, {"256", 256, false}, {"5000", 5000, false}};
  for (const Limit& l : kLimits) {
    std::string text;
    // Digits and plus signs alternate so that no two characters join into one token: the text has
    // exactly as many tokens as characters. The lexer does not mind that an even count ends in an
    // operator.
    for (int i = 0; i < l.tokens; ++i) text += i % 2 ? "+" : "1";
    EXPECT_EQ(Tokens(text) != "invalid", l.valid) << l.id;
  }
}

TEST_F(Lexer, LongStringIsOneToken) {
  // 70000 letters and two quotes. The size is above 65535, so a length kept in 16 bits would come
  // out as 4466.
  std::string text(70002, 'x');
  text.front() = text.back() = '\'';
  TokenList list;
  // An assertion, because the lines below read the first token and need a filled list.
  ASSERT_TRUE(Tokenize(text.data(), static_cast<uint32_t>(text.size()), list));
  ASSERT_EQ(list.count, 1u);
  EXPECT_EQ(list.tokens[0].length, 70002u);
}

}  // namespace
}  // namespace xrt::test
