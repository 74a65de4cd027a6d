// The lexer of macro texts.
#include "macro/lexer.h"

#include <cstring>

#include "rtl/collate.h"
#include "core/memory.h"

namespace xrt {
namespace {

// Splits a macro text into tokens. Tokenize trims the blanks, copies the text into the TokenList
// and calls ScanToken at each non-blank character. ScanToken picks the token class from the first
// character and returns the length, or 0 for text that forms no token, which fails the whole run.
// Tokens point into the copy, so they are valid only while their TokenList lives. The kind of the
// previous token is passed along because it decides what "[" means.
inline bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }
inline bool IsBlank(char c) { return c == ' ' || c == '\t'; }
inline bool IsNameChar(char c) { return IsLetter(c) || IsDigit(c) || c == '_' || c == '&'; }

// Case-insensitive test for the ASCII word w (upper case) at p, within end.
bool WordAt(const char* p, const char* end, const char* w) {
  for (; *w; ++p, ++w) {
    // The end is tested before the character is read, since the text carries no terminator.
    if (p == end || UpperChar(static_cast<uint8_t>(*p)) != static_cast<uint8_t>(*w)) return false;
  }
  return true;
}

struct DotWord {
  const char* word;  // with both dots
  uint8_t kind;
};
constexpr DotWord kDotWords[] = {
    {".AND.", TK_AND}, {".OR.", TK_OR}, {".NOT.", TK_NOT}, {".T.", TK_TRUE},
    {".F.", TK_FALSE}, {".Y.", TK_TRUE}, {".N.", TK_FALSE},
};

// The logical word starting at the "." at p, or null.
const DotWord* DotWordAt(const char* p, const char* end) {
  for (const DotWord& d : kDotWords)
    if (WordAt(p, end, d.word)) return &d;
  return nullptr;
}

// Length of the operator or punctuation token at p and its kind; 0 when
// the character starts no such token. Longest spelling first.
uint32_t OperatorAt(const char* p, const char* end, uint8_t& kind) {
  const char c = p[0];
  // Past the end the lookahead is NUL, which matches none of the second characters below.
  const char d = p + 1 < end ? p[1] : '\0';
  const char e = p + 2 < end ? p[2] : '\0';
  auto one = [&](uint8_t k) { kind = k; return 1u; };
  auto two = [&](uint8_t k) { kind = k; return 2u; };
  switch (c) {
    case '(': return one(TK_LPAREN);
    case ')': return one(TK_RPAREN);
    case '[': return one(TK_LBRACKET);
    case ']': return one(TK_RBRACKET);
    case '{': return one(TK_LBRACE);
    case '}': return one(TK_RBRACE);
    case ',': return one(TK_COMMA);
    case '|': return one(TK_PIPE);
    case '$': return one(TK_INSTR);
    case '#': return one(TK_NE);
    case '&': return one(TK_MACRO);
    case '@': return one(TK_REF);
    case ':': return d == '=' ? two(TK_ASSIGN) : one(TK_COLON);
    case '+': return d == '+' ? two(TK_INC) : d == '=' ? two(TK_ADDASSIGN) : one(TK_ADD);
    case '-':
      return d == '-' ? two(TK_DEC) : d == '=' ? two(TK_SUBASSIGN) : d == '>' ? two(TK_ALIAS) : one(TK_SUB);
    case '*':
      if (d == '*') {
        if (e == '=') { kind = TK_POWASSIGN; return 3; }
        return two(TK_POW);
      }
      return d == '=' ? two(TK_MULASSIGN) : one(TK_MUL);
    case '/': return d == '=' ? two(TK_DIVASSIGN) : one(TK_DIV);
    case '%': return d == '=' ? two(TK_MODASSIGN) : one(TK_MOD);
    case '^': return d == '=' ? two(TK_POWASSIGN) : one(TK_POW);
    case '=': return d == '=' ? two(TK_EXACTEQ) : one(TK_EQ);
    case '<': return d == '=' ? two(TK_LE) : d == '>' ? two(TK_NE) : one(TK_LT);
    case '>': return d == '=' ? two(TK_GE) : one(TK_GT);
    case '!': return d == '=' ? two(TK_NE) : one(TK_NOT);
    default: return 0;
  }
}

// Length of the number at p (a digit, or "." before a digit); 0 for a
// second decimal point followed by a digit.
uint32_t NumberAt(const char* p, const char* end) {
  const char* q = p;
  bool point = false;
  while (q < end) {
    if (IsDigit(*q)) {
      ++q;
    } else if (*q == '.') {
      const bool digitNext = q + 1 < end && IsDigit(q[1]);
      // "1.2.3" gives 0 and fails, while "1.2." ends before its second point with length 3.
      if (point) return digitNext ? 0 : static_cast<uint32_t>(q - p);
      // In "1.AND.2" the point belongs to the operator, so the number is just "1". In "1.+2" it
      // belongs to the number.
      if (!digitNext && DotWordAt(q, end)) break;
      point = true;
      ++q;
    } else {
      break;
    }
  }
  return static_cast<uint32_t>(q - p);
}

// "[" opens an index instead of a string after these tokens.
bool IndexFollows(uint8_t previous) {
  return previous == TK_IDENT || previous == TK_NIL || previous == TK_RBRACKET ||
         previous == TK_RPAREN || previous == TK_RBRACE || previous == TK_DOT;
}

}  // namespace

TokenList::~TokenList() {
  // Short texts live in the inline buffer, so only an allocated copy is freed.
  if (copy_ != inline_) MemFree(copy_);
}

uint32_t ScanToken(const char* p, const char* end, uint8_t previous, Token& t) {
  t.text = p;
  t.macro = 0;
  const char c = *p;
  uint32_t len = 0;
  if (c == '"' || c == '\'' || (c == '[' && !IndexFollows(previous))) {
    const char close = c == '[' ? ']' : c;
    const void* q = std::memchr(p + 1, close, static_cast<size_t>(end - p - 1));
    // A string without its closing delimiter is an error. There is no escape, so a string cannot
    // contain the character that closes it.
    if (!q) return 0;
    len = static_cast<uint32_t>(static_cast<const char*>(q) - p) + 1;
    t.kind = TK_STRING;
  } else if (IsLetter(c) || c == '_') {
    bool amp = false;
    while (p + len < end) {
      const char d = p[len];
      if (d == '&') amp = true;
      // Once a "&" has been seen, a point is part of the word: A&B.C is one token of five
      // characters, while A.B stops after A.
      if (!IsNameChar(d) && !(amp && d == '.')) break;
      ++len;
    }
    t.macro = amp;
    // After a "&" operator NIL is an ordinary name, so that a variable called NIL can be used as a
    // macro.
    t.kind = len == 3 && !amp && WordAt(p, end, "NIL") && previous != TK_MACRO ? uint8_t{TK_NIL} : uint8_t{TK_IDENT};
  } else if (IsDigit(c) || (c == '.' && p + 1 < end && IsDigit(p[1]))) {
    len = NumberAt(p, end);
    if (!len) return 0;
    t.kind = TK_NUMBER;
  } else if (c == '.') {
    const DotWord* w = DotWordAt(p, end);
    len = w ? static_cast<uint32_t>(std::strlen(w->word)) : 1;
    t.kind = w ? w->kind : uint8_t{TK_DOT};
  } else {
    len = OperatorAt(p, end, t.kind);
    if (!len) return 0;
  }
  t.length = len;
  return len;
}

bool Tokenize(const char* text, uint32_t length, TokenList& out) {
  while (length && IsBlank(text[0])) ++text, --length;
  while (length && IsBlank(text[length - 1])) --length;
  out.copy_ = length <= sizeof out.inline_ ? out.inline_ : static_cast<char*>(MemAlloc(length));
  if (length) std::memcpy(out.copy_, text, length);
  char* p = out.copy_;
  char* const end = p + length;
  uint32_t n = 0;
  uint8_t previous = TK_END;
  while (p < end) {
    if (IsBlank(*p)) {
      ++p;
      continue;
    }
    // n can reach kMaxTokens, so the array needs one more entry for the TK_END written after the
    // loop.
    if (n == kMaxTokens) return false;
    Token& t = out.tokens[n];
    const uint32_t len = ScanToken(p, end, previous, t);
    if (!len) return false;
    // Words are put in upper case in the copy, leaving the caller's text as it was and letting
    // later code compare names byte by byte. Strings keep their case.
    if (t.kind == TK_IDENT || t.kind == TK_NIL || (t.kind >= TK_TRUE && t.kind <= TK_DOT) ||
        t.kind == TK_OR || t.kind == TK_AND || t.kind == TK_NOT)
      UpperCopy(p, p, len);
    // Blanks do not change it, so "a [1]" is still an index.
    previous = t.kind;
    p += len;
    ++n;
  }
  out.tokens[n] = Token{TK_END, 0, 0, end};
  out.count = n;
  return true;
}

}  // namespace xrt
