#pragma once
// Tokens of a macro text and the lexer that makes them.
#include <cstdint>

namespace xrt {

enum TokenKind : uint8_t {
  TK_END = 0,  // after the last token
  TK_STRING,   // "..." '...' [...], delimiters included in the token
  TK_NIL,
  TK_IDENT,    // upper-cased; macro flag when it contains "&"
  TK_NUMBER,
  TK_TRUE,     // .T. .Y.
  TK_FALSE,    // .F. .N.
  TK_DOT,      // a lone "."
  TK_LPAREN, TK_RPAREN, TK_LBRACKET, TK_RBRACKET, TK_LBRACE, TK_RBRACE,
  TK_COMMA, TK_PIPE, TK_COLON,
  TK_INC, TK_DEC, TK_ALIAS, TK_MACRO, TK_REF,
  // Binary operators, in the order of the node kinds they make (see
  // BinaryKindOf in tree.h): := += -= *= /= %= ^=, .OR. .AND., .NOT.,
  // = == < > <= >= <> $, + - * / % **.
  TK_ASSIGN, TK_ADDASSIGN, TK_SUBASSIGN, TK_MULASSIGN, TK_DIVASSIGN, TK_MODASSIGN, TK_POWASSIGN,
  TK_OR, TK_AND, TK_NOT,
  TK_EQ, TK_EXACTEQ, TK_LT, TK_GT, TK_LE, TK_GE, TK_NE, TK_INSTR,
  TK_ADD, TK_SUB, TK_MUL, TK_DIV, TK_MOD, TK_POW,
};

struct Token {
  uint8_t kind;
  uint8_t macro;       // identifier containing "&"
  uint32_t length;     // characters, delimiters of strings included
  const char* text;    // first character in the working copy
};

inline constexpr uint32_t kMaxTokens = 255;  // a 256th token makes the text invalid

// The tokens of one text and the working copy they point into. Owns the
// copy; not copyable.
class TokenList {
 public:
  TokenList() = default;
  TokenList(const TokenList&) = delete;
  TokenList& operator=(const TokenList&) = delete;
  ~TokenList();

  Token tokens[kMaxTokens + 1];  // the last used entry is TK_END
  uint32_t count = 0;            // tokens before TK_END

 private:
  friend bool Tokenize(const char* text, uint32_t length, TokenList& out);
  char* copy_ = nullptr;         // working copy (inline_ or from MemAlloc)
  char inline_[256];
};

// Scans the one token that starts at p (not a blank), before end; previous
// is the kind of the token before it (TK_END at the start), which decides
// whether "[" opens a string or an index. Answers its length (0 for an
// invalid character, an unterminated string or a bad number) and fills t.
// The text is not changed: names and logical words keep their case.
[[nodiscard]] uint32_t ScanToken(const char* p, const char* end, uint8_t previous, Token& t);

// Splits text into tokens after dropping leading and trailing blanks and
// tabs. False for an invalid character, an unterminated string, a number
// with a second decimal point before a digit, or more than 255 tokens.
[[nodiscard]] bool Tokenize(const char* text, uint32_t length, TokenList& out);

}  // namespace xrt
