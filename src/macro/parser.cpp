// The parser of macro texts. Every rule runs in both passes: the
// validating pass only answers the kind each rule would build, the
// building pass also makes the node.
#include "macro/parser.h"

#include <cstring>

#include "rtl/numbers.h"

namespace xrt {
namespace {

// Turns a token array into an expression tree by recursive descent. ParseExpression runs Expr,
// which reads a unary operand and an operator, recurses for all that stands to the right, and lets
// Combine regroup the two sides by binding level. Unary leads to Operand, where Postfix wraps a
// Primary in index, send and alias nodes. Kind 0 is a failure that passes up to the top while
// owning pointers free the partial nodes. Both passes must use the same tokens, so the rules
// choose them by token and kind, never by a node's content.
inline constexpr uint32_t kNameKept = 58;   // characters kept of a name
inline constexpr uint32_t kParamKept = 57;  // of a block parameter

// Node kind of a binary operator token; 0 for any other token.
uint8_t BinaryKindOf(uint8_t token) {
  // The token and node enums must keep the same order: TK_MUL is ten after TK_EQ, so it gives 31 +
  // 10 = 41, NK_MUL. TK_NOT lies between the two ranges and answers 0, as it has no left operand.
  if (token >= TK_ASSIGN && token <= TK_AND) return static_cast<uint8_t>(NK_ASSIGN + (token - TK_ASSIGN));
  if (token >= TK_EQ && token <= TK_POW) return static_cast<uint8_t>(NK_EQ + (token - TK_EQ));
  return 0;
}

// Kinds that may not stand before "->".
bool BadAliasPart(uint8_t kind) {
  // NK_ZERO, NK_ONE and NK_SMALLINT are not listed, so literals from 0 to 9999 pass: 5->NAME
  // parses, 10000->NAME fails.
  switch (kind) {
    case NK_NIL: case NK_INTEGER: case NK_DOUBLE: case NK_EMPTYSTR: case NK_STRING:
    case NK_BLOCK: case NK_LOGICAL: case NK_ARRAY: case NK_CALL:
      return true;
    default:
      return false;
  }
}

// Which rule combines a new binary node of kind n with the parsed right
// side of kind r: true when n becomes the root (see Combine).
bool NewNodeIsRoot(uint8_t n, uint8_t r) {
  // Levels 1 and 2 are assignments and operands, which are not split. In a + b * c, 39 < 41 makes
  // n the root; in a * b + c, r stays the root. The validating pass uses this with kinds alone to
  // predict the root.
  const uint8_t lr = LevelOf(r);
  return lr <= 2 || LevelOf(n) < lr;
}

// Combine: n has its left operand; r is the right side parsed after n's
// operator. Equal levels associate to the left, assignments to the right.
Expression* Combine(Expression* n, Expression* r) {
  if (NewNodeIsRoot(n->kind, r->kind)) {
    n->right = r;
    return n;
  }
  // n binds at least as tightly as r, so it sinks down r's left side. For a - b - c, r is b - c: n
  // takes b as its right operand and becomes r's left, giving (a - b) - c.
  r->left = Combine(n, r->left);
  return r;
}

// One pass over tokens it does not own. Texts are copied into the nodes, so the tree outlives the
// tokens. A token's kind is checked before it is stepped over, which keeps pos_ from passing
// TK_END.
class Parser {
 public:
  Parser(const Token* tokens, uint32_t position, bool build, bool compiled)
      : t_(tokens), pos_(position), build_(build), compiled_(compiled) {}

  uint32_t Position() const { return pos_; }

  Parsed Expr() {
    // Each operator's right side is a nested call, so a + b + c reaches depth 3. The early return
    // leaves depth_ raised, which has no effect because the failure ends the whole parse.
    if (++depth_ > kMaxNesting) return {};
    Parsed r = ExprAtDepth();
    --depth_;
    return r;
  }

 private:
  const Token& Peek() const { return t_[pos_]; }
  uint8_t Next() const { return t_[pos_].kind; }
  // Kind of the token after the current one; the current one is not TK_END.
  uint8_t After() const { return t_[pos_ + 1].kind; }
  bool Accept(uint8_t kind) {
    if (Next() != kind) return false;
    ++pos_;
    return true;
  }

  Parsed Make(uint8_t kind) {
    Parsed p;
    p.kind = kind;
    if (build_) p.node.reset(NewNode(kind));
    return p;
  }
  void Attach(Parsed& to, ExprList Expression::*list, Parsed& item) {
    if (build_) ListAppend((*to.node).*list, item.node.release());
  }
  void SetLeft(Parsed& to, Parsed& operand) {
    if (build_) to.node->left = operand.node.release();
  }

  Parsed ExprAtDepth();
  Parsed Unary();
  Parsed NotExpression();
  Parsed Operand();
  Parsed Primary(bool amp);
  Parsed Number();
  Parsed StringLiteral();
  Parsed Identifier(bool amp);
  Parsed ListExpr(bool amp);
  Parsed Block();
  bool Arguments(Parsed& to, uint8_t closing, uint32_t& count);
  bool Postfix(Parsed& base);
  bool IndexGroups(Parsed& base);
  bool Send(Parsed& base);
  bool Alias(Parsed& base);

  const Token* t_;
  uint32_t pos_;
  bool build_;
  bool compiled_;
  int depth_ = 0;
};

Parsed Parser::ExprAtDepth() {
  Parsed left = Unary();
  if (!left) return {};
  const uint8_t op = BinaryKindOf(Next());
  if (!op) return Next() == TK_NOT ? Parsed{} : std::move(left);
  ++pos_;
  if (Next() == TK_END) return {};
  // A right side may start with .NOT. only after an assignment, .OR., .AND. or =. So a = .NOT. b
  // parses, but a == .NOT. b fails.
  if (Next() == TK_NOT && !IsAssignment(op) && op != NK_OR && op != NK_AND && op != NK_EQ) return {};
  Parsed n = Make(op);
  SetLeft(n, left);
  Parsed right = Expr();
  if (!right) return {};
  Parsed out;
  out.kind = NewNodeIsRoot(op, right.kind) ? op : right.kind;
  if (build_) out.node.reset(Combine(n.node.release(), right.node.release()));
  return out;
}

Parsed Parser::Unary() {
  switch (Next()) {
    case TK_NOT:
      ++pos_;
      return NotExpression();
    case TK_SUB:
    case TK_ADD: {
      const bool minus = Next() == TK_SUB;
      ++pos_;
      // Unary calls itself without passing through Expr, so it counts its own nesting. Postfix
      // parts are read first and binary operators later: -a[1] negates the element, and -a ** 2 is
      // (-a) ** 2.
      if (Next() == TK_NOT || ++depth_ > kMaxNesting) return {};
      Parsed operand = Unary();
      --depth_;
      if (!operand || !minus) return operand;
      Parsed n = Make(NK_NEGATE);
      SetLeft(n, operand);
      return n;
    }
    case TK_INC:
    case TK_DEC: {
      const uint8_t kind = Next() == TK_INC ? NK_INC : NK_DEC;
      ++pos_;
      if (Next() == TK_NOT || Next() == TK_ADD || Next() == TK_SUB || ++depth_ > kMaxNesting) return {};
      Parsed operand = Unary();
      --depth_;
      if (!operand) return {};
      Parsed n = Make(kind);
      SetLeft(n, operand);
      return n;
    }
    default:
      return Operand();
  }
}

// .NOT. applies to the whole rest of the expression, except that in an
// .OR./.AND. chain it takes only the leftmost operand: .NOT. a .AND. b is
// (.NOT. a) .AND. b.
Parsed Parser::NotExpression() {
  Parsed e = Expr();
  // .NOT. a := b fails here. A chain inside parentheses has kind NK_LIST, so it is negated as a
  // whole.
  if (!e || IsAssignment(e.kind)) return {};
  const bool chain = e.kind == NK_OR || e.kind == NK_AND;
  if (!build_) {
    e.kind = chain ? e.kind : uint8_t{NK_NOT};
    return e;
  }
  Expression** slot = nullptr;
  Expression* root = e.node.release();
  // For .NOT. a = b .AND. c .OR. d, slot walks left through .OR. and .AND. and stops at a = b,
  // which the new node wraps. It holds the address of the parent's left pointer, so the swap is
  // one store.
  if (chain) {
    slot = &root->left;
    while ((*slot)->kind == NK_OR || (*slot)->kind == NK_AND) slot = &(*slot)->left;
  }
  Expression* n = NewNode(NK_NOT);
  if (slot) {
    n->left = *slot;
    *slot = n;
  } else {
    n->left = root;
    root = n;
  }
  Parsed out;
  out.kind = root->kind;
  out.node.reset(root);
  return out;
}

Parsed Parser::Operand() {
  const bool amp = Accept(TK_MACRO);
  if (amp && Next() != TK_IDENT && Next() != TK_NIL && Next() != TK_LPAREN) return {};
  Parsed base = Primary(amp);
  if (!base || !Postfix(base)) return {};
  return base;
}

Parsed Parser::Primary(bool amp) {
  switch (Next()) {
    case TK_NIL:
      ++pos_;
      return Make(NK_NIL);
    case TK_NUMBER:
      return Number();
    case TK_STRING:
      return StringLiteral();
    case TK_TRUE:
    case TK_FALSE: {
      Parsed p = Make(NK_LOGICAL);
      if (build_) p.node->code = Next() == TK_TRUE;
      ++pos_;
      return p;
    }
    case TK_IDENT:
      return Identifier(amp);
    case TK_LPAREN:
      return ListExpr(amp);
    case TK_LBRACE:
      if (After() == TK_PIPE) return Block();
      {
        ++pos_;
        Parsed p = Make(NK_ARRAY);
        uint32_t count;
        if (!Arguments(p, TK_RBRACE, count)) return {};
        return p;
      }
    default:
      return {};
  }
}

Parsed Parser::Number() {
  const Token& t = Peek();
  ++pos_;
  const char* point = static_cast<const char*>(std::memchr(t.text, '.', t.length));
  double value;
  // Fifteen digits stay below 2^53, so a double holds the integer exactly.
  if (!point && t.length <= 15) {
    uint64_t v = 0;  // exact: no rounding to do
    for (uint32_t i = 0; i < t.length; ++i) v = v * 10 + static_cast<uint64_t>(t.text[i] - '0');
    value = static_cast<double>(v);
  } else {
    value = TextToNumber(t.text, t.length);
  }
  uint8_t kind;
  uint16_t width = 0, decimals = 0;
  if (point) {
    kind = NK_DOUBLE;
    const uint32_t before = static_cast<uint32_t>(point - t.text);
    decimals = static_cast<uint16_t>(t.length - before - 1);
    // At least 10 places before the point, then the point and the decimals: 3.14 gives 10 + 2 + 1
    // = 13.
    width = static_cast<uint16_t>((before > 10 ? before : 10) + decimals + 1);
  } else if (value >= 32768) {
    kind = NK_DOUBLE;
    width = static_cast<uint16_t>((t.length > 9 ? t.length : 9) + 1);
  } else {
    kind = value == 0 ? NK_ZERO : value == 1 ? NK_ONE : value < 10000 ? NK_SMALLINT : NK_INTEGER;
  }
  // Only literals long enough to convert to 0 reach these limits.
  if (width > 255) width = 255;
  if (decimals > 255) decimals = 255;
  Parsed p = Make(kind);
  if (build_) {
    p.node->number = value;
    p.node->width = width;
    p.node->decimals = decimals;
  }
  return p;
}

Parsed Parser::StringLiteral() {
  const Token& t = Peek();
  ++pos_;
  if (t.length == 2) return Make(NK_EMPTYSTR);
  Parsed p = Make(NK_STRING);
  if (build_) SetText(p.node.get(), t.text + 1, t.length - 2);
  return p;
}

Parsed Parser::Identifier(bool amp) {
  const Token& t = Peek();
  ++pos_;
  const bool macro = amp || t.macro;
  // IF can be a plain name only as the last token: IF alone parses, IF + 1 fails.
  if (!macro && t.length == 2 && std::memcmp(t.text, "IF", 2) == 0 && Next() != TK_LPAREN &&
      Next() != TK_END)
    return {};
  if (amp && Next() == TK_DOT) ++pos_;  // &name. ends the macro name
  if (Next() == TK_LPAREN) {
    ++pos_;
    Parsed call = Make(NK_CALL);
    uint32_t argc;
    if (build_) {
      const bool get = !macro && t.length == 5 && std::memcmp(t.text, "_GET_", 5) == 0;
      if (get) SetText(call.node.get(), "__GET", 5);
      else SetText(call.node.get(), t.text, t.length, amp);
      call.node->macro = macro;
    }
    if (!Arguments(call, TK_RPAREN, argc)) return {};
    uint8_t code = 0;
    // Checked in both passes, so a wrong argument count already fails while validating. A name
    // written with "&" is not looked up and keeps code 0, an ordinary call.
    if (!macro && !InlineCodeFor(t.text, t.length, argc, code)) return {};
    if (build_) call.node->code = code;
    return call;
  }
  // Such a name becomes a string to evaluate at run time, not cut to kNameKept. Operand consumed a
  // separate leading "&", so amp puts it back into the text.
  if (t.macro) {
    Parsed s = Make(NK_STRING);
    if (build_) {
      SetText(s.node.get(), t.text, t.length, amp);
      s.node->flags = EF_MACROTEXT | EF_EVALNAME;
      s.node->macro = 1;
    }
    return s;
  }
  Parsed n = Make(NK_NAME);
  if (build_) {
    SetText(n.node.get(), t.text, t.length < kNameKept ? t.length : kNameKept);
    n.node->macro = amp;
  }
  return n;
}

Parsed Parser::ListExpr(bool amp) {
  ++pos_;  // "("
  Parsed list = Make(NK_LIST);
  if (build_) list.node->macro = amp;
  for (;;) {
    // An empty position gives NIL, so the list has at least one item: () holds one NIL, (a,) holds
    // a and NIL.
    Parsed item = Next() == TK_COMMA || Next() == TK_RPAREN ? Make(NK_NIL) : Expr();
    if (!item) return {};
    Attach(list, &Expression::list, item);
    if (Accept(TK_RPAREN)) return list;
    if (!Accept(TK_COMMA)) return {};
  }
}

Parsed Parser::Block() {
  pos_ += 2;  // "{" "|"
  Parsed block = Make(NK_BLOCK);
  // Parameters and commas alternate, so the duplicate check below steps by 2 from here and meets
  // names only.
  uint32_t first = pos_;
  if (!Accept(TK_PIPE)) {
    for (;;) {
      const Token& p = Peek();
      if (p.kind != TK_IDENT || p.macro) return {};
      const uint32_t kept = p.length < kParamKept ? p.length : kParamKept;
      for (uint32_t i = first; i < pos_; i += 2) {
        const Token& q = t_[i];
        const uint32_t qk = q.length < kParamKept ? q.length : kParamKept;
        // Names are compared as cut, so two that differ only after 57 characters count as
        // duplicates and fail.
        if (qk == kept && std::memcmp(q.text, p.text, kept) == 0) return {};
      }
      ++pos_;
      if (build_) {
        Expression* name = NewNode(NK_NAME);
        SetText(name, p.text, kept);
        ListAppend(block.node->params, name);
      }
      if (Accept(TK_PIPE)) break;
      if (!Accept(TK_COMMA)) return {};
    }
  }
  for (;;) {
    // Unlike ListExpr, no position may be empty, so {|a| } fails.
    Parsed e = Expr();
    if (!e) return {};
    Attach(block, &Expression::list, e);
    if (Accept(TK_RBRACE)) return block;
    if (!Accept(TK_COMMA)) return {};
  }
}

// Items of a call, send or array literal up to `closing`: an empty
// position or a trailing "," gives NIL; "@" name passes by reference.
bool Parser::Arguments(Parsed& to, uint8_t closing, uint32_t& count) {
  count = 0;
  if (Accept(closing)) return true;
  for (;;) {
    Parsed item;
    // The comma stays unread for the test after the item. So f(,) gives two NILs and f(a,,b) three
    // items.
    if (Next() == TK_COMMA) {
      item = Make(NK_NIL);
    } else if (Accept(TK_REF)) {
      const Token& name = Peek();
      if (name.kind != TK_IDENT || name.macro) return false;
      ++pos_;
      // Only the bare name is taken, so @a[1] fails at the "[".
      item = Make(NK_REF);
      if (build_) SetText(item.node.get(), name.text, name.length < kNameKept ? name.length : kNameKept);
    } else {
      item = Expr();
      if (!item) return false;
    }
    Attach(to, &Expression::list, item);
    ++count;
    if (Accept(closing)) return true;
    if (!Accept(TK_COMMA)) return false;
    if (Accept(closing)) {
      Parsed nil = Make(NK_NIL);
      Attach(to, &Expression::list, nil);
      ++count;
      return true;
    }
  }
}

bool Parser::Postfix(Parsed& base) {
  for (;;) {
    switch (Next()) {
      case TK_LBRACKET:
        if (!IndexGroups(base)) return false;
        break;
      case TK_COLON:
        if (!Send(base)) return false;
        break;
      case TK_INC:
      case TK_DEC: {
        // Without compiled the token stays unread and the operand ends before it; a caller that
        // needs TK_END, a comma or a closing token then fails.
        if (!compiled_) return true;
        Parsed n = Make(Next() == TK_INC ? NK_POSTINC : NK_POSTDEC);
        ++pos_;
        SetLeft(n, base);
        base = std::move(n);
        return true;
      }
      case TK_ALIAS:
        if (BadAliasPart(base.kind)) return false;
        if (After() == TK_MACRO) return Alias(base);  // the macro form ends the operand
        if (!Alias(base)) return false;
        break;
      default:
        return true;
    }
  }
}

bool Parser::IndexGroups(Parsed& base) {
  // All groups share one node: a[1][2] and a[1,2] both give the list 1, 2. An empty a[] fails, as
  // Expr finds no operand.
  Parsed index = Make(NK_INDEX);
  SetLeft(index, base);
  while (Accept(TK_LBRACKET)) {
    for (;;) {
      Parsed e = Expr();
      if (!e) return false;
      Attach(index, &Expression::list, e);
      if (Accept(TK_RBRACKET)) break;
      if (!Accept(TK_COMMA)) return false;
    }
  }
  base = std::move(index);
  return true;
}

bool Parser::Send(Parsed& base) {
  ++pos_;  // ":"
  const Token& name = Peek();
  if (name.kind != TK_IDENT || name.macro) return false;
  ++pos_;
  Parsed send = Make(NK_SEND);
  SetLeft(send, base);
  if (build_) SetText(send.node.get(), name.text, name.length);
  if (Accept(TK_LPAREN)) {
    // Tells o:f() from o:f, since both have an empty list.
    if (build_) send.node->flags = EF_PARENS;
    uint32_t count;
    if (!Arguments(send, TK_RPAREN, count)) return false;
  }
  if (Next() == TK_ALIAS) return false;
  base = std::move(send);
  return true;
}

bool Parser::Alias(Parsed& base) {
  ++pos_;  // "->"
  Parsed alias = Make(NK_ALIAS);
  SetLeft(alias, base);
  const Token& t = Peek();
  // A name followed by "(" fits none of the forms here, so A->F(x) fails while A->(F(x)) parses.
  if (t.kind == TK_IDENT && !t.macro && After() != TK_LPAREN) {
    ++pos_;
    if (build_) {
      alias.node->code = AF_FIELD;
      SetText(alias.node.get(), t.text, t.length < kNameKept ? t.length : kNameKept);
    }
  } else if (t.kind == TK_LPAREN) {
    Parsed list = ListExpr(false);
    if (!list) return false;
    if (build_) {
      alias.node->code = AF_LIST;
      // The items change owner. Clearing the old list keeps the destructor of the wrapper node
      // from freeing them too.
      alias.node->list = list.node->list;
      list.node->list = ExprList{};
    }
  } else if (t.kind == TK_MACRO) {
    ++pos_;
    Parsed right;
    if (Next() == TK_IDENT) {
      const Token& name = Peek();
      ++pos_;
      if (Next() == TK_DOT) ++pos_;
      right = Make(NK_STRING);
      if (build_) SetText(right.node.get(), name.text, name.length, true);
    } else if (Next() == TK_LPAREN) {
      right = ListExpr(false);
    }
    if (!right) return false;
    if (build_) {
      alias.node->code = AF_MACRO;
      alias.node->right = right.node.release();
    }
  } else {
    return false;
  }
  base = std::move(alias);
  return true;
}

}  // namespace

Parsed ParseExpression(const Token* tokens, uint32_t& position, bool build, bool compiled) {
  Parser parser(tokens, position, build, compiled);
  Parsed r = parser.Expr();
  // Written back on failure too, where it marks the stopping point. A second pass over the same
  // text needs the start position set again.
  position = parser.Position();
  return r;
}

}  // namespace xrt
