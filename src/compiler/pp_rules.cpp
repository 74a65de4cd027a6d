// #command and #translate rules: reading them, matching them against the
// tokens of a statement and writing their results.
//
// Match markers:  <x> an expression, <x,...> a list of them, <x:W1,W2> one
// of the words, <*x*> the rest of the statement, <(x)> a name, file name or
// parenthesised expression; [ ... ] an optional clause, which may match
// again and again, in any order with the optional clauses beside it.
// Result markers: <x> as written, #<x> as one string, <"x"> each list item
// as a string, <(x)> as a string unless it is a string or in parentheses,
// <{x}> each item as a block, <.x.> .T. when matched; [ ... ] is written once
// for every match of the markers inside it.
#include <map>

#include "compiler/pp.h"
#include "macro/lexer.h"
#include "macro/parser.h"

namespace xrt::pp {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\f' || c == '\v' || c == '\r'; }
// ASCII letters, digits and the underscore, tested by range so that the result does not depend on
// the locale. Digits count too, so callers that need the start of a name exclude them themselves,
// as MarkerStarts does.
bool IsNameChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// --- Reading a rule ----------------------------------------------------------

class RuleReader {
 public:
  // The result flag picks the marker grammar. The same characters mean different things on the two
  // sides of "=>": <(x)> is an Extended marker when matching and a Smart one when writing, and
  // #<x> is a marker in a result but not in a match.
  RuleReader(std::string_view text, uint16_t file, uint32_t line, uint32_t column, bool result)
      : s_(text), file_(file), line_(line), column_(column), result_(result) {}

  bool Read(std::vector<RuleItem>& out, std::string& message) {
    if (!Items(out, 0, message)) return false;
    if (p_ < s_.size()) {
      message = "unbalanced ] in the rule";
      return false;
    }
    return true;
  }

 private:
  // Reports whether blanks were skipped, because the flag ends up in the item's token and decides
  // the spacing of the text that Writer produces.
  void SkipBlanks(bool& space) {
    space = false;
    while (p_ < s_.size() && IsBlank(s_[p_])) ++p_, space = true;
  }
  // Answers an empty string when no name starts here, which the callers turn into a bad marker.
  // Names are folded to upper case so that <Name> in the match and <NAME> in the result reach the
  // same capture.
  std::string NameAt() {
    size_t a = p_;
    while (p_ < s_.size() && IsNameChar(s_[p_])) ++p_;
    return Upper(s_.substr(a, p_ - a));
  }
  // Blanks before the text are skipped even when the answer is false, but nothing else is
  // consumed. Marker can therefore try ",", ":" and ">" in turn at one place, and "< x , ... >"
  // reads like "<x,...>".
  bool Expect(std::string_view what) {
    while (p_ < s_.size() && IsBlank(s_[p_])) ++p_;
    if (s_.substr(p_, what.size()) != what) return false;
    p_ += what.size();
    return true;
  }

  // A literal token at p_ (after a "\" escape when escaped).
  void Literal(std::vector<RuleItem>& out, bool space) {
    // Scans the rest of the rule but keeps just the first token; the next item is scanned again
    // from the new p_. That lets markers, brackets and escapes be recognised between tokens before
    // Scan could swallow them.
    Tokens t = Scan(s_.substr(p_), file_, line_, column_ + static_cast<uint32_t>(p_));
    if (t.empty()) {  // only blanks were left (after a "\" at the end)
      p_ = s_.size();
      return;
    }
    RuleItem item;
    item.kind = RuleItem::Kind::Literal;
    item.token = t.front();
    item.token.space = space;
    p_ += item.token.text.size();
    // For \[a\] Scan answers one string token of four characters. The token is cut to "[" and p_
    // goes back three, a net advance of one, so that "a" and the escaped "]" are read as items of
    // their own.
    if (previousBracket_ && item.token.kind == TK_STRING && item.token.text[0] == '[') {
      // Scan saw "[" as a string opener; in rule text it is an escaped bracket.
      item.token.text = "[";
      item.token.kind = TK_LBRACKET;
      p_ -= t.front().text.size() - 1;
    }
    out.push_back(std::move(item));
  }

  // Reads one marker with p_ on its "<" and leaves p_ after the closing ">". An item is appended
  // only on success; the failure message quotes up to 20 characters from the "<".
  bool Marker(std::vector<RuleItem>& out, bool space, std::string& message) {
    const size_t start = p_;
    ++p_;  // "<"
    RuleItem m;
    m.kind = RuleItem::Kind::Marker;
    m.token.space = space;
    auto fail = [&] {
      message = std::string("bad marker at ") + std::string(s_.substr(start, 20));
      return false;
    };
    while (p_ < s_.size() && IsBlank(s_[p_])) ++p_;
    // A zero stands for the end of the text. It matches none of the opening characters below, so
    // the marker then fails on its empty name.
    char open = p_ < s_.size() ? s_[p_] : '\0';
    if (!result_) {
      if (open == '*') {
        ++p_;
        m.marker = MarkerKind::Wild;
        m.name = NameAt();
        if (m.name.empty() || !Expect("*>")) return fail();
      } else if (open == '(') {
        ++p_;
        m.marker = MarkerKind::Extended;
        m.name = NameAt();
        if (m.name.empty() || !Expect(")>")) return fail();
      } else if (open == '!') {
        // <!x!> is accepted as another spelling of <x>: both become Regular markers and match an
        // expression.
        ++p_;
        m.marker = MarkerKind::Regular;
        m.name = NameAt();
        if (m.name.empty() || !Expect("!>")) return fail();
      } else {
        m.name = NameAt();
        if (m.name.empty()) return fail();
        // The kind of a plain marker shows only after its name, so the three possible
        // continuations are tried in turn.
        if (Expect(",")) {
          if (!Expect("...") || !Expect(">")) return fail();
          m.marker = MarkerKind::List;
        } else if (Expect(":")) {
          m.marker = MarkerKind::Restricted;
          // The word list ends at the first ">", so a word cannot contain that character.
          size_t close = s_.find('>', p_);
          if (close == std::string_view::npos) return fail();
          std::string_view words = s_.substr(p_, close - p_);
          size_t q = 0;
          // The bound is inclusive because a trailing comma leaves q at words.size(), where substr
          // gives an empty word. Empty words are dropped: "ON, OFF," yields ON and OFF. A list
          // with no words left is refused below.
          while (q <= words.size()) {
            size_t comma = words.find(',', q);
            std::string_view w = words.substr(q, comma == std::string_view::npos ? std::string_view::npos : comma - q);
            size_t a = w.find_first_not_of(" \t"), b = w.find_last_not_of(" \t");
            if (a != std::string_view::npos) m.words.push_back(Upper(w.substr(a, b - a + 1)));
            if (comma == std::string_view::npos) break;
            q = comma + 1;
          }
          p_ = close + 1;
          if (m.words.empty()) return fail();
        } else if (Expect(">")) {
          m.marker = MarkerKind::Regular;
        } else {
          return fail();
        }
      }
    } else {
      struct Form {
        char open;
        const char* close;
        MarkerKind kind;
      };
      // The opening character decides the kind and the closing text that must follow the name.
      // With no match in the table the marker is <x>, kept as Regular, which Writer copies as
      // written.
      static constexpr Form kForms[] = {{'"', "\">", MarkerKind::Normal}, {'(', ")>", MarkerKind::Smart},
                                        {'{', "}>", MarkerKind::Blockify}, {'.', ".>", MarkerKind::Logify},
                                        {'-', "->", MarkerKind::Empty}};
      m.marker = MarkerKind::Regular;
      const char* close = ">";
      for (const Form& f : kForms)
        if (open == f.open) {
          ++p_;
          m.marker = f.kind;
          close = f.close;
        }
      m.name = NameAt();
      if (m.name.empty() || !Expect(close)) return fail();
    }
    out.push_back(std::move(m));
    return true;
  }

  // True when "<" at p_ starts a marker rather than standing for itself.
  bool MarkerStarts() const {
    // A "<" counts as a marker if a letter, an underscore or an opening character of this side's
    // grammar follows, and a ">" comes somewhere later. So "< 5" stays an operator, as does "< y"
    // with no ">" after it.
    size_t q = p_ + 1;
    while (q < s_.size() && IsBlank(s_[q])) ++q;
    if (q >= s_.size()) return false;
    const char c = s_[q];
    if (IsNameChar(c) && !(c >= '0' && c <= '9')) return s_.find('>', q) != std::string_view::npos;
    return (c == '*' || c == '(' || c == '!' || (result_ && (c == '"' || c == '{' || c == '.' || c == '-'))) &&
           s_.find('>', q) != std::string_view::npos;
  }

  // Reads items until the text ends or a "]" closes the current clause, calling itself for nested
  // clauses. The "]" is left unread, so the caller that opened the clause can tell a closed one
  // from a text that ran out. Depth is the number of clauses open.
  bool Items(std::vector<RuleItem>& out, int depth, std::string& message) {
    while (p_ < s_.size()) {
      bool space;
      SkipBlanks(space);
      if (p_ >= s_.size()) break;
      const char c = s_[p_];
      // Cleared for every item, so that only a "[" directly after a backslash gets the special
      // treatment in Literal.
      previousBracket_ = false;
      // The character after a backslash goes straight to Literal, which is how "[", "]" and "<"
      // can stand for themselves. A backslash that ends the text has nothing to escape and is read
      // as a literal itself.
      if (c == '\\' && p_ + 1 < s_.size()) {
        ++p_;
        previousBracket_ = s_[p_] == '[';
        Literal(out, space);
      } else if (c == '[') {
        ++p_;
        RuleItem opt;
        opt.kind = RuleItem::Kind::Optional;
        opt.token.space = space;
        if (!Items(opt.children, depth + 1, message)) return false;
        if (p_ >= s_.size() || s_[p_] != ']') {
          message = "missing ] in the rule";
          return false;
        }
        ++p_;
        out.push_back(std::move(opt));
      } else if (c == ']') {
        if (depth == 0) {
          message = "unbalanced ] in the rule";
          return false;
        }
        return true;
      } else if (result_ && c == '#' && p_ + 1 < s_.size() && s_[p_ + 1] == '<') {
        // The "#" is skipped and the rest read as an ordinary result marker, whose kind is then
        // overwritten with Dumb.
        ++p_;
        if (!Marker(out, space, message)) return false;
        out.back().marker = MarkerKind::Dumb;
      } else if (c == '<' && MarkerStarts()) {
        if (!Marker(out, space, message)) return false;
      } else {
        Literal(out, space);
      }
    }
    if (depth > 0) {
      message = "missing ] in the rule";
      return false;
    }
    return true;
  }

  std::string_view s_;
  size_t p_ = 0;
  uint16_t file_;
  uint32_t line_;
  uint32_t column_;
  bool result_;
  bool previousBracket_ = false;
};

// Offset of "=>" outside quotes, or npos.
size_t ArrowAt(std::string_view s) {
  // Outside quotes a backslash hides the next character, so "\=>" does not split the rule. The
  // first arrow found wins; later ones belong to the result. Square brackets do not quote here,
  // since in rule text they enclose optional clauses.
  char quote = 0;
  for (size_t i = 0; i + 1 < s.size(); ++i) {
    const char c = s[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '\\') {
      ++i;
    } else if (c == '=' && s[i + 1] == '>') {
      return i;
    }
  }
  return std::string_view::npos;
}

// --- Matching ------------------------------------------------------------------

// One capture of a marker: its list items (one for a marker that is no list).
struct Capture {
  // An item may hold no tokens: the list "a,,b" gives three items with the middle one empty, so
  // that the result keeps its comma.
  std::vector<Tokens> items;
};
using Captures = std::map<std::string, std::vector<Capture>>;

}  // namespace

// pos may equal the number of tokens, because Build adds an end token after the last one. The
// answer is an index into the PPTokens as well, since both lists run in step.
size_t ExpressionView::ExpressionEnd(size_t pos) {
  Build();
  uint32_t at = static_cast<uint32_t>(pos);
  if (!ParseExpression(tokens_.data(), at, false, true)) return pos;
  return at;
}

// The end token makes tokens_ non-empty after the first call, even for an empty statement, so the
// work is done once per view.
void ExpressionView::Build() {
  if (!tokens_.empty()) return;
  upper_.reserve(in_.size());
  // All strings are in place before the next loop takes pointers into them. Filling both lists in
  // one loop would rely on upper_ never moving its strings. String literals keep their case, as it
  // is part of their value.
  for (const PPToken& p : in_) upper_.push_back(p.kind == TK_STRING ? p.text : Upper(p.text));
  tokens_.reserve(in_.size() + 1);
  for (size_t i = 0; i < in_.size(); ++i) {
    const PPToken& p = in_[i];
    const std::string& u = upper_[i];
    Token t{};
    // Characters the expression lexer does not know become end tokens, so an expression stops in
    // front of them instead of running across.
    t.kind = p.kind == TK_OTHER ? uint8_t{TK_END} : p.kind;
    t.macro = p.macro;
    t.length = static_cast<uint32_t>(u.size());
    t.text = u.data();
    tokens_.push_back(t);
  }
  tokens_.push_back(Token{TK_END, 0, 0, ""});
}

namespace {

// Matches the items of one rule from left to right against the tokens. It is greedy: once a marker
// has taken its expression, no shorter one is tried if a later item fails.
class Matcher {
 public:
  Matcher(const Rule& rule, const Tokens& in, ExpressionView& view) : rule_(rule), in_(in), view_(view) {}

  // On success pos is after the last matched token and caps holds the captures. On failure both
  // may have been partly changed, so a caller that wants to go on must pass copies, as the clause
  // loop below does.
  bool Match(const std::vector<RuleItem>& items, size_t& pos, Captures& caps) {
    for (size_t i = 0; i < items.size(); ++i) {
      const RuleItem& it = items[i];
      if (it.kind == RuleItem::Kind::Optional) {
        // Neighbouring optional clauses are handled as one group, items i to j - 1, because the
        // user may write them in any order.
        size_t j = i;
        while (j < items.size() && items[j].kind == RuleItem::Kind::Optional) ++j;
        // A clause that starts with a marker does not start at a keyword
        // that opens a clause beside it (LIST FOR x: FOR is no list item).
        std::vector<std::string> keywords;
        for (size_t k = i; k < j; ++k) {
          const auto& ch = items[k].children;
          if (ch.empty()) continue;
          if (ch.front().kind == RuleItem::Kind::Literal && ch.front().token.kind == TK_IDENT)
            keywords.push_back(ch.front().token.text);
          if (ch.front().kind == RuleItem::Kind::Marker && ch.front().marker == MarkerKind::Restricted)
            keywords.insert(keywords.end(), ch.front().words.begin(), ch.front().words.end());
        }
        // The keyword that follows the group also ends it; otherwise a clause starting with a
        // marker could take that keyword as an expression and the rule would fail.
        if (j < items.size() && items[j].kind == RuleItem::Kind::Literal && items[j].token.kind == TK_IDENT)
          keywords.push_back(items[j].token.text);
        // Uses LiteralMatches, so a shortened keyword is recognised here under the same conditions
        // as in the match itself.
        auto atKeyword = [&](size_t p) {
          if (p >= in_.size() || in_[p].kind != TK_IDENT) return false;
          PPToken kw;
          kw.kind = TK_IDENT;
          for (const std::string& w : keywords) {
            kw.text = w;
            if (LiteralMatches(kw, in_[p])) return true;
          }
          return false;
        };
        // After a clause matches, the search starts again from the first one, which allows repeats
        // and any order. For [FOR <f>] [WHILE <w>] and the input "WHILE a FOR b", the first round
        // takes WHILE a, the second FOR b, and the third finds nothing and ends the loop.
        for (bool progress = true; progress;) {
          progress = false;
          for (size_t k = i; k < j; ++k) {
            const auto& ch = items[k].children;
            // Restricted markers are exempt: they match given words, and those words are among the
            // keywords, so the test would shut out the clause itself.
            if (!ch.empty() && ch.front().kind == RuleItem::Kind::Marker &&
                ch.front().marker != MarkerKind::Restricted && atKeyword(pos))
              continue;
            // Tried on copies, so a clause that fails halfway leaves no captures behind.
            Captures trial = caps;
            size_t p = pos;
            // A clause must consume at least one token. One made up of optional parts can match
            // nothing, and accepting that would repeat the loop forever.
            if (Match(items[k].children, p, trial) && p > pos) {
              caps = std::move(trial);
              pos = p;
              progress = true;
              break;
            }
          }
        }
        // The for loop adds one, so matching goes on at item j.
        i = j - 1;
        continue;
      }
      if (it.kind == RuleItem::Kind::Literal) {
        if (pos >= in_.size() || !LiteralMatches(it.token, in_[pos])) return false;
        ++pos;
        continue;
      }
      if (!MarkerMatch(it, pos, caps)) return false;
    }
    return true;
  }

  // A keyword may be cut to four letters or more unless the rule is exact: for REPLACE both REPL
  // and REPLAC match, REP does not. NIL has a token kind of its own but can still serve as a
  // keyword. Other tokens must agree in full, ignoring case.
  bool LiteralMatches(const PPToken& lit, const PPToken& t) const {
    if (lit.kind == TK_IDENT) {
      if (t.kind != TK_IDENT && t.kind != TK_NIL) return false;
      if (SameWord(lit.text, t.text)) return true;
      return !rule_.exact && t.text.size() >= 4 && t.text.size() < lit.text.size() &&
             SameWord(std::string_view(lit.text).substr(0, t.text.size()), t.text);
    }
    return SameWord(lit.text, t.text);
  }

 private:
  // Matches one marker at pos. On failure pos and caps are unchanged. On success a new capture is
  // added under the marker's name, so a clause matched twice leaves two captures, which Writer
  // picks by index.
  bool MarkerMatch(const RuleItem& m, size_t& pos, Captures& caps) {
    Capture c;
    const size_t n = in_.size();
    switch (m.marker) {
      case MarkerKind::Regular: {
        size_t e = view_.ExpressionEnd(pos);
        if (e == pos) return false;
        c.items.emplace_back(in_.begin() + static_cast<long>(pos), in_.begin() + static_cast<long>(e));
        pos = e;
        break;
      }
      case MarkerKind::List: {
        for (;;) {
          // A comma where an item should start means an omitted item, so the parser is not asked.
          // For "a,,b" the rounds store a, an empty item and b.
          size_t e = pos < n && in_[pos].kind == TK_COMMA ? pos : view_.ExpressionEnd(pos);
          // Reached after a comma with no expression behind it: "a," gives two items, the second
          // empty. The list still matches, and whatever follows is left for the next items of the
          // rule.
          if (e == pos && (pos >= n || in_[pos].kind != TK_COMMA) && !c.items.empty()) {
            c.items.emplace_back();  // a trailing empty item
            break;
          }
          // With neither an expression nor a comma at the start there is no list. This is the only
          // way a List marker fails.
          if (e == pos && c.items.empty() && (pos >= n || in_[pos].kind != TK_COMMA)) return false;
          c.items.emplace_back(in_.begin() + static_cast<long>(pos), in_.begin() + static_cast<long>(e));
          pos = e;
          if (pos < n && in_[pos].kind == TK_COMMA) {
            ++pos;
            continue;
          }
          break;
        }
        break;
      }
      case MarkerKind::Restricted: {
        if (pos >= n) return false;
        bool ok = false;
        for (const std::string& w : m.words) {
          // The word "&" in the rule's list admits a macro, and the whole expression that starts
          // there is captured, not just one token. Other words take exactly one token and must be
          // written in full.
          if (w == "&" && in_[pos].kind == TK_MACRO && pos + 1 < n) {
            size_t e = view_.ExpressionEnd(pos);
            if (e == pos) continue;
            c.items.emplace_back(in_.begin() + static_cast<long>(pos), in_.begin() + static_cast<long>(e));
            pos = e;
            ok = true;
            break;
          }
          if (SameWord(w, in_[pos].text)) {
            c.items.emplace_back(in_.begin() + static_cast<long>(pos), in_.begin() + static_cast<long>(pos + 1));
            ++pos;
            ok = true;
            break;
          }
        }
        if (!ok) return false;
        break;
      }
      // Succeeds even with no tokens left and then captures one empty item. Inside an optional
      // clause, such a match of nothing is rejected by the progress test in Match.
      case MarkerKind::Wild:
        c.items.emplace_back(in_.begin() + static_cast<long>(pos), in_.end());
        pos = n;
        break;
      case MarkerKind::Extended: {
        if (pos >= n) return false;
        size_t e = pos;
        if (in_[pos].kind == TK_LPAREN) {
          e = view_.ExpressionEnd(pos);
          if (e == pos) return false;
        } else if (in_[pos].kind == TK_MACRO || in_[pos].kind == TK_STRING) {
          e = in_[pos].kind == TK_STRING ? pos + 1 : view_.ExpressionEnd(pos);
          if (e == pos) return false;
        } else {
          if (in_[pos].kind == TK_COMMA || in_[pos].kind == TK_RPAREN) return false;
          // An unquoted file name comes as several tokens, so tokens are joined as long as no
          // blank separates them: in "data.dbf NEW" the marker takes data.dbf and leaves NEW.
          // Commas, parentheses and ";" end the name as well.
          e = pos + 1;
          while (e < n && !in_[e].space && in_[e].kind != TK_COMMA && in_[e].kind != TK_RPAREN &&
                 in_[e].kind != TK_LPAREN && !(in_[e].kind == TK_OTHER && in_[e].text == ";"))
            ++e;
        }
        c.items.emplace_back(in_.begin() + static_cast<long>(pos), in_.begin() + static_cast<long>(e));
        pos = e;
        break;
      }
      default:
        return false;
    }
    caps[m.name].push_back(std::move(c));
    return true;
  }

  const Rule& rule_;
  const Tokens& in_;
  ExpressionView& view_;
};

// --- Writing the result ----------------------------------------------------

std::string TextOf(const Tokens& t) {
  // Blanks in front of the first token are dropped, and a run of blanks between tokens becomes one
  // space.
  std::string s;
  for (size_t i = 0; i < t.size(); ++i) {
    if (i && t[i].space) s += ' ';
    s += t[i].text;
  }
  return s;
}

// File, line and column stay zero here; ApplyRule fills them in for the whole result.
PPToken MakeToken(uint8_t kind, std::string text, bool space) {
  PPToken t;
  t.kind = kind;
  t.text = std::move(text);
  t.space = space;
  return t;
}

// A string literal holding s, with a delimiter that s does not contain.
PPToken StringToken(const std::string& s, bool space) {
  std::string q = s.find('"') == std::string::npos ? std::string("\"") + s + "\""
                  : s.find('\'') == std::string::npos ? std::string("'") + s + "'"
                                                      : std::string("[") + s + "]";
  return MakeToken(TK_STRING, q, space);
}

// Walks the result items and appends tokens to out. The index selects which capture of a marker is
// written: -1 outside optional clauses, otherwise the number of the current repetition.
class Writer {
 public:
  Writer(const Captures& caps, Tokens& out) : caps_(caps), out_(out) {}

  void Write(const std::vector<RuleItem>& items, int index) {
    for (const RuleItem& it : items) {
      switch (it.kind) {
        case RuleItem::Kind::Literal:
          out_.push_back(it.token);
          break;
        case RuleItem::Kind::Optional: {
          // A clause whose markers captured nothing is written zero times, and so is one without
          // markers. For captures a and b of x, the clause [, <x>] is written twice and gives ",
          // a, b". A nested clause counts from zero again, independent of the outer index.
          const size_t times = Count(it.children);
          for (size_t k = 0; k < times; ++k) Write(it.children, static_cast<int>(k));
          break;
        }
        case RuleItem::Kind::Marker:
          Marker(it, index);
          break;
      }
    }
  }

 private:
  // How many times an optional result clause is written: the most matches
  // of any marker inside it.
  size_t Count(const std::vector<RuleItem>& items) const {
    size_t n = 0;
    for (const RuleItem& it : items) {
      if (it.kind == RuleItem::Kind::Marker) {
        auto c = caps_.find(it.name);
        if (c != caps_.end()) n = std::max(n, c->second.size());
      } else if (it.kind == RuleItem::Kind::Optional) {
        n = std::max(n, Count(it.children));
      }
    }
    return n;
  }

  void Marker(const RuleItem& m, int index) {
    auto found = caps_.find(m.name);
    const Capture* c = nullptr;
    // c stays null if the marker did not match, or has fewer captures than the current repetition
    // asks for. Outside a clause the first capture is used.
    if (found != caps_.end() && !found->second.empty()) {
      const auto& all = found->second;
      if (index < 0) c = &all.front();
      else if (static_cast<size_t>(index) < all.size()) c = &all[static_cast<size_t>(index)];
    }
    const bool space = m.token.space;
    // Comes before the test for a missing capture, since this form must write .F. in that case;
    // the other forms write nothing.
    if (m.marker == MarkerKind::Logify) {
      out_.push_back(MakeToken(c ? TK_TRUE : TK_FALSE, c ? ".T." : ".F.", space));
      return;
    }
    if (!c) return;
    // The list becomes a single string with its commas put back, unlike Normal, which makes one
    // string per item. A capture with no tokens gives an empty string literal.
    if (m.marker == MarkerKind::Dumb) {
      Tokens all;
      for (size_t i = 0; i < c->items.size(); ++i) {
        if (i) all.push_back(MakeToken(TK_COMMA, ",", false));
        all.insert(all.end(), c->items[i].begin(), c->items[i].end());
      }
      out_.push_back(StringToken(TextOf(all), space));
      return;
    }
    for (size_t i = 0; i < c->items.size(); ++i) {
      const Tokens& item = c->items[i];
      // The comma is written even if the item before or after it is empty, so positions in an
      // argument list are kept: "a,,b" with <"x"> becomes "a",,"b".
      if (i) out_.push_back(MakeToken(TK_COMMA, ",", false));
      const bool s = i ? false : space;
      switch (m.marker) {
        case MarkerKind::Normal:
          if (!item.empty()) out_.push_back(StringToken(TextOf(item), s));
          break;
        case MarkerKind::Smart:
          if (item.empty()) break;
          // A lone string or number, or text that starts with a parenthesis, is already a value
          // and is copied unchanged.
          if ((item.size() == 1 && (item[0].kind == TK_STRING || item[0].kind == TK_NUMBER)) ||
              item.front().kind == TK_LPAREN) {
            // A macro's value is wanted, not its text, so the leading macro token is dropped and
            // the rest is put in parentheses as an expression.
            Append(item, s);
          } else if (item.front().kind == TK_MACRO) {
            out_.push_back(MakeToken(TK_LPAREN, "(", s));
            Append(Tokens(item.begin() + 1, item.end()), false);
            out_.push_back(MakeToken(TK_RPAREN, ")", false));
          } else {
            out_.push_back(StringToken(TextOf(item), s));
          }
          break;
        case MarkerKind::Blockify:
          if (item.empty()) break;
          // Writes {|| item }, so "x > 1" becomes {|| x > 1 }.
          out_.push_back(MakeToken(TK_LBRACE, "{", s));
          out_.push_back(MakeToken(TK_PIPE, "|", false));
          out_.push_back(MakeToken(TK_PIPE, "|", false));
          Append(item, true);
          out_.push_back(MakeToken(TK_RBRACE, "}", true));
          break;
        case MarkerKind::Empty:
          break;
        default:
          Append(item, s);
          break;
      }
    }
  }

  // The first token takes the spacing of the marker it replaces, while the others keep their own.
  // The flags matter beyond looks: Extended markers use them to find where a file name ends if
  // another rule reads this output.
  void Append(const Tokens& item, bool space) {
    for (size_t i = 0; i < item.size(); ++i) {
      out_.push_back(item[i]);
      if (i == 0) out_.back().space = space;
    }
  }

  const Captures& caps_;
  Tokens& out_;
};

}  // namespace

// On failure rule may be partly filled and should be discarded. An empty match is refused, which
// ApplyRule relies on when it takes match.front(). An empty result is fine: the matched tokens
// then simply disappear.
bool ParseRule(std::string_view text, uint16_t file, uint32_t line, uint32_t column, bool command, bool exact,
               Rule& rule, std::string& message) {
  const size_t arrow = ArrowAt(text);
  if (arrow == std::string_view::npos) {
    message = "the rule has no =>";
    return false;
  }
  rule.command = command;
  rule.exact = exact;
  RuleReader m(text.substr(0, arrow), file, line, column, false);
  if (!m.Read(rule.match, message)) return false;
  if (rule.match.empty()) {
    message = "the rule matches nothing";
    return false;
  }
  // The column is moved past the arrow, so tokens of the result carry their true place in the
  // line.
  RuleReader r(text.substr(arrow + 2), file, line, column + static_cast<uint32_t>(arrow + 2), true);
  return r.Read(rule.result, message);
}

bool ApplyRule(const Rule& rule, Tokens& tokens, size_t start, ExpressionView& view) {
  if (start >= tokens.size()) return false;
  const RuleItem& first = rule.match.front();
  Matcher matcher(rule, tokens, view);
  // A cheap test that turns down most rules before any captures are built. It does not apply to
  // rules that start with a marker or an optional clause.
  if (first.kind == RuleItem::Kind::Literal && !matcher.LiteralMatches(first.token, tokens[start])) return false;
  size_t pos = start;
  Captures caps;
  if (!matcher.Match(rule.match, pos, caps)) return false;
  if (rule.command && pos != tokens.size()) return false;
  // A rule of optional clauses alone can match no tokens. Applying it would insert its result
  // without removing anything, and it could then apply again without end.
  if (pos == start) return false;
  Tokens result;
  Writer(caps, result).Write(rule.result, -1);
  // A reference into tokens, so it must be used before the erase below. Captured tokens also take
  // this position, so later errors point to where the rule's match began.
  const PPToken& at = tokens[start];
  for (PPToken& t : result) {
    t.file = at.file;
    t.line = at.line;
    t.column = at.column;
  }
  if (!result.empty()) result.front().space = at.space;
  // The result holds copies of the captured tokens, so the originals can go first. Until this line
  // tokens is untouched, which leaves the statement and the view intact for the next rule whenever
  // the answer is false.
  tokens.erase(tokens.begin() + static_cast<long>(start), tokens.begin() + static_cast<long>(pos));
  tokens.insert(tokens.begin() + static_cast<long>(start), result.begin(), result.end());
  return true;
}

}  // namespace xrt::pp
