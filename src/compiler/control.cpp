// Control structures: IF, DO WHILE, FOR, DO CASE, BEGIN SEQUENCE, and the
// statements that leave them (EXIT, LOOP, RETURN, BREAK).
//
// Code shapes (L: a label):
//   IF c ... ELSEIF d ... ELSE ... ENDIF
//       c JUMPFALSE L1 ... JUMP Lend  L1: d JUMPFALSE L2 ... JUMP Lend  L2: ...  Lend:
//   DO WHILE c ... ENDDO          Ltop: c JUMPFALSE Lend ... JUMP Ltop  Lend:
//   FOR v := a TO b STEP s ... NEXT
//       a ->v  JUMP Ltest  Lnext: v+s ->v  Ltest: v b GT(LT when s < 0) JUMPTRUE Lend ... JUMP Lnext  Lend:
//   BEGIN SEQUENCE ... RECOVER USING v ... END
//       SEQBEGIN Lrec ... SEQEND JUMP Lend  Lrec: PUSHRETURN ->v ...  Lend:
// A jump out of a protected part (EXIT, LOOP, RETURN) ends each sequence it
// leaves with SEQEND first.
#include "compiler/unit.h"

namespace xrt::cc {
namespace {

// Control statements are compiled in one pass, straight into code_, with controls_ as the stack of
// open structures. An opening statement pushes a Control holding the operand offsets of jumps
// whose target is still unknown. Middle statements such as ELSEIF, CASE and RECOVER patch the
// pending one and add jumps to the end; CloseStatement patches the rest and pops. EXIT and LOOP
// look down the stack for a loop, while RETURN goes through all of it, to end the sequences being
// left.
bool IsNumberLiteral(const Expression* n) {
  return n->kind == NK_ZERO || n->kind == NK_ONE || n->kind == NK_SMALLINT || n->kind == NK_INTEGER ||
         n->kind == NK_DOUBLE;
}

// +1 for a step known to be positive (or zero), -1 for one known to be
// negative, 0 when only the run can tell.
int StepSign(const Expression* step) {
  // Without STEP the loop counts up by one.
  if (!step) return 1;
  if (IsNumberLiteral(step)) return 1;
  // STEP -2 is a negation over the literal 2 and gives -1. STEP -0 gives 1, in line with the
  // run-time test, which asks whether the step is below zero.
  if (step->kind == NK_NEGATE && IsNumberLiteral(step->left)) return step->left->number == 0 ? 1 : -1;
  return 0;
}

}  // namespace

// Searches from the top of the stack; asking for While also finds a For. The pointer goes into
// controls_, so a push or pop can invalidate it.
Unit::Control* Unit::Innermost(int kind) {
  for (size_t i = controls_.size(); i-- > 0;)
    if (controls_[i].kind == kind || (kind == Control::While && controls_[i].kind == Control::For))
      return &controls_[i];
  return nullptr;
}

// Opens a control structure at the statement's first token.
static Unit::Control Opened(int kind, const pp::Statement& s) {
  Unit::Control c;
  c.kind = static_cast<Unit::Control::Kind>(kind);
  c.file = s.file;
  c.line = s.line;
  c.column = s.tokens.empty() ? 0 : s.tokens.front().column;
  return c;
}

bool Unit::ControlStatement(const std::string& word, uint32_t& pos, bool& handled) {
  // Stays true when a statement is in error, so the caller does not take it for another kind of
  // statement; only an unmatched word clears it.
  handled = true;
  Emitter& c = *code_;
  pos = 1;
  if (word == "IF") {
    IfStatement(pos);
  } else if (Word(0, "ELSEIF", 6)) {
    Branch(true, pos);
  } else if (word == "ELSE") {
    Branch(false, pos);
    EndOfStatement(pos);
  } else if (Word(0, "ENDIF")) {
    CloseStatement(Control::If, pos);
  } else if (word == "DO" && Word(1, "WHILE")) {
    pos = 2;
    WhileStatement(pos);
  } else if (Word(0, "WHILE")) {
    WhileStatement(pos);
  } else if (Word(0, "ENDDO")) {
    CloseStatement(Control::While, pos);
  } else if (word == "FOR") {
    ForStatement(pos);
  } else if (word == "NEXT" || Word(0, "ENDFOR", 6)) {
    if (Kind(pos, TK_IDENT)) ++pos;  // NEXT i
    CloseStatement(Control::For, pos);
  } else if (word == "DO" && Word(1, "CASE", 4)) {
    pos = 2;
    EndOfStatement(pos);
    controls_.push_back(Opened(Control::Case, *statement_));
  } else if (word == "CASE" || Word(0, "OTHERWISE")) {
    // Only the innermost structure counts: a CASE inside an IF that is still open is an error even
    // within DO CASE.
    Control* k = controls_.empty() || controls_.back().kind != Control::Case ? nullptr : &controls_.back();
    if (!k) {
      Error(word + " outside DO CASE");
      return true;
    }
    if (k->elseSeen) {
      Error(word == "CASE" ? "CASE after OTHERWISE" : "a second OTHERWISE");
      return true;
    }
    // The finished branch gets its jump to the end first, so the failed test lands behind that
    // jump. With JUMPFALSE at 10 (operand at 11) and JUMP at 20, the target is 23 and the stored
    // distance 23 - 13 = 10.
    if (k->next >= 0) {
      k->ends.push_back(c.Jump(OP_JUMP));
      c.PatchHere(static_cast<uint32_t>(k->next));
      k->next = -1;
    }
    if (word == "CASE") {
      OwnedExpression cond = Parse(pos, "the condition");
      if (!cond) return true;
      WarnCondition(cond.get());
      EndOfStatement(pos);
      PushNode(*this, cond.get());
      k->next = c.Jump(OP_JUMPFALSE);
    } else {
      k->elseSeen = true;
      EndOfStatement(pos);
    }
  } else if (Word(0, "ENDCASE")) {
    CloseStatement(Control::Case, pos);
  } else if (Word(0, "BEGIN") && Word(1, "SEQUENCE")) {
    pos = 2;
    EndOfStatement(pos);
    Control k = Opened(Control::Sequence, *statement_);
    k.seqBegin = c.Jump(OP_SEQBEGIN);
    controls_.push_back(std::move(k));
  } else if (Word(0, "RECOVER")) {
    Control* k = controls_.empty() || controls_.back().kind != Control::Sequence ? nullptr : &controls_.back();
    if (!k || k->recover) {
      Error(k ? "a second RECOVER" : "RECOVER outside BEGIN SEQUENCE");
      return true;
    }
    // The normal path ends the sequence and jumps over the recovery code; SEQBEGIN's operand then
    // points here.
    c.Op(OP_SEQEND);
    k->ends.push_back(c.Jump(OP_JUMP));
    c.PatchHere(k->seqBegin);
    // From now on the sequence counts as ended, so EXIT, RETURN and the closing END emit no second
    // SEQEND for it.
    k->recover = true;
    if (Word(pos, "USING", 4)) {
      ++pos;
      OwnedExpression v = Parse(pos, "the RECOVER variable");
      if (!v) return true;
      if (!Assignable(v.get())) {
        Error("RECOVER USING needs a variable");
        return true;
      }
      c.Op(OP_PUSHRETURN);
      StoreNode(*this, v.get());
    }
    EndOfStatement(pos);
  } else if (word == "END" || Word(0, "ENDSEQUENCE", 7)) {
    if (controls_.empty()) {
      Error("END without a structure to close");
      return true;
    }
    if (word == "END" && Kind(pos, TK_IDENT)) ++pos;  // END SEQUENCE, END IF ...
    // Passes the innermost structure's own kind, so END closes whichever is open and cannot
    // mismatch.
    CloseStatement(controls_.back().kind, pos);
  } else if (word == "EXIT" || word == "LOOP") {
    EndOfStatement(pos);
    Exit(word == "LOOP");
  } else if (Word(0, "RETURN")) {
    Return(pos);
  } else if (Word(0, "BREAK") && !Kind(1, TK_LPAREN)) {
    // A bare BREAK pushes NIL, so BREAKVAL finds a value in both forms. BREAK followed by "(" is
    // left unhandled, as a function call.
    if (Kind(pos, TK_END)) {
      c.Op(OP_PUSHNIL);
    } else {
      OwnedExpression v = Parse(pos, "the BREAK value");
      if (!v) return true;
      EndOfStatement(pos);
      PushNode(*this, v.get());
    }
    c.Op(OP_BREAKVAL);
  } else if (word == "DO" && (Kind(1, TK_IDENT) || Kind(1, TK_MACRO))) {
    // Reached only after DO WHILE and DO CASE were ruled out above; tested earlier, this branch
    // would take both words for names.
    DoCommand(pos);
  } else {
    handled = false;
  }
  return handled;
}

void Unit::IfStatement(uint32_t& pos) {
  OwnedExpression cond = Parse(pos, "the condition");
  if (!cond) return;
  WarnCondition(cond.get());
  EndOfStatement(pos);
  PushNode(*this, cond.get());
  Control k = Opened(Control::If, *statement_);
  // Left pending in next until ELSEIF, ELSE or ENDIF shows where a false condition goes.
  k.next = code_->Jump(OP_JUMPFALSE);
  controls_.push_back(std::move(k));
}

void Unit::Branch(bool condition, uint32_t& pos) {
  Control* k = controls_.empty() || controls_.back().kind != Control::If ? nullptr : &controls_.back();
  const char* word = condition ? "ELSEIF" : "ELSE";
  if (!k) return Error(std::string(word) + " outside IF");
  if (k->elseSeen) return Error(std::string(word) + " after ELSE");
  Emitter& c = *code_;
  k->ends.push_back(c.Jump(OP_JUMP));
  if (k->next >= 0) c.PatchHere(static_cast<uint32_t>(k->next));  // none after an ELSEIF in error
  // Cleared so that CloseStatement does not patch the same operand again after an ELSE or a
  // condition that fails to parse.
  k->next = -1;
  if (!condition) {
    k->elseSeen = true;
    return;
  }
  OwnedExpression cond = Parse(pos, "the condition");
  if (!cond) return;
  WarnCondition(cond.get());
  EndOfStatement(pos);
  PushNode(*this, cond.get());
  k->next = c.Jump(OP_JUMPFALSE);
}

void Unit::WhileStatement(uint32_t& pos) {
  OwnedExpression cond = Parse(pos, "the condition");
  if (!cond) return;
  WarnCondition(cond.get());
  EndOfStatement(pos);
  Control k = Opened(Control::While, *statement_);
  // Taken before the condition is emitted, so each pass evaluates it again.
  k.top = code_->Here();
  PushNode(*this, cond.get());
  // Kept in ends with the jumps of EXIT, as both leave for the same place.
  k.ends.push_back(code_->Jump(OP_JUMPFALSE));
  controls_.push_back(std::move(k));
}

void Unit::ForStatement(uint32_t& pos) {
  OwnedExpression init = Parse(pos, "the FOR variable");
  if (!init) return;
  // "FOR i = 1" parses as a comparison, so NK_EQ is accepted and its two sides are used as target
  // and first value.
  if ((init->kind != NK_ASSIGN && init->kind != NK_EQ) || !Assignable(init->left))
    return Error("FOR needs a variable and its first value (FOR i := 1 TO n)");
  if (!Word(pos, "TO", 2)) return ErrorAtToken(pos, std::string("TO expected, not ") + ErrorAt(pos));
  ++pos;
  OwnedExpression limit = Parse(pos, "the FOR limit");
  if (!limit) return;
  OwnedExpression step;
  if (Word(pos, "STEP", 4)) {
    ++pos;
    step = Parse(pos, "the FOR step");
    if (!step) return;
  }
  EndOfStatement(pos);
  Emitter& c = *code_;
  // Points into init, which must therefore live until the last PushNode of var.
  const Expression* var = init->left;
  PushNode(*this, init->right);
  StoreNode(*this, var);
  // The first pass skips the increment, so the starting value is tested as it is.
  const uint32_t toTest = c.Jump(OP_JUMP);
  Control k = Opened(Control::For, *statement_);
  // The top is the increment, not the test: NEXT and LOOP both jump here and so advance the
  // variable first.
  k.top = c.Here();
  PushNode(*this, var);
  if (step) {
    PushNode(*this, step.get());
    c.Op(OP_ADD);
  } else {
    c.Op(OP_INC);
  }
  StoreNode(*this, var);
  c.PatchHere(toTest);
  // The limit is evaluated on each pass. The comparison is strict, so the body still runs when
  // variable and limit are equal: 3 TO 1 STEP -1 runs for 3, 2 and 1 and leaves at 0.
  const int sign = StepSign(step.get());
  if (sign != 0) {
    PushNode(*this, var);
    PushNode(*this, limit.get());
    c.Op(sign > 0 ? OP_GT : OP_LT);
  } else {
    // The sign is asked anew on each pass, so the step is evaluated twice per round, here and for
    // the addition. Both paths leave one logical value for the shared JUMPTRUE below.
    PushNode(*this, step.get());
    c.Op(OP_PUSHZERO);
    c.Op(OP_LT);
    const uint32_t toDown = c.Jump(OP_JUMPTRUE);
    PushNode(*this, var);
    PushNode(*this, limit.get());
    c.Op(OP_GT);
    const uint32_t toCheck = c.Jump(OP_JUMP);
    c.PatchHere(toDown);
    PushNode(*this, var);
    PushNode(*this, limit.get());
    c.Op(OP_LT);
    c.PatchHere(toCheck);
  }
  k.ends.push_back(c.Jump(OP_JUMPTRUE));
  controls_.push_back(std::move(k));
}

void Unit::CloseStatement(int kind, uint32_t& pos) {
  EndOfStatement(pos);
  static const char* const kEnds[] = {"ENDIF", "ENDDO", "NEXT", "ENDCASE", "END SEQUENCE"};
  if (controls_.empty()) return Error(std::string(kEnds[kind]) + " without a structure to close");
  Control& k = controls_.back();
  // On a mismatch the structure stays open, so its proper closing word can still match later.
  if (k.kind != kind) {
    static const char* const kNames[] = {"IF", "DO WHILE", "FOR", "DO CASE", "BEGIN SEQUENCE"};
    return Error(std::string(kEnds[kind]) + std::string(" does not close the ") + kNames[k.kind] + " of line " +
                 std::to_string(k.line));
  }
  Emitter& c = *code_;
  switch (k.kind) {
    case Control::While:
    case Control::For:
      // Emitted before ends is patched, so that leaving the loop lands behind this jump.
      c.JumpBack(OP_JUMP, k.top);
      break;
    case Control::Sequence:
      // Without RECOVER, the normal path runs SEQEND and a break lands just behind it; both then
      // continue after the structure.
      if (!k.recover) {
        c.Op(OP_SEQEND);
        c.PatchHere(k.seqBegin);
      }
      break;
    default:
      break;
  }
  // Still pending for an IF without ELSE or a DO CASE without OTHERWISE: a false condition then
  // skips to the end.
  if (k.next >= 0) c.PatchHere(static_cast<uint32_t>(k.next));
  for (uint32_t at : k.ends) c.PatchHere(at);
  // Comes last because k refers to the element being removed.
  controls_.pop_back();
}

void Unit::Exit(bool loop) {
  Control* target = Innermost(Control::While);
  if (!target) return Error(loop ? "LOOP outside a loop" : "EXIT outside a loop");
  Emitter& c = *code_;
  // Goes from the innermost structure out to the loop, so a sequence around the loop stays active.
  // In sequence, loop, sequence, EXIT emits one SEQEND.
  for (size_t i = controls_.size(); i-- > 0 && &controls_[i] != target;)
    if (controls_[i].kind == Control::Sequence && !controls_[i].recover) c.Op(OP_SEQEND);
  // The loop's top is already known, while its end is not, so EXIT's jump waits in ends for
  // CloseStatement.
  if (loop) c.JumpBack(OP_JUMP, target->top);
  else target->ends.push_back(c.Jump(OP_JUMP));
}

void Unit::Return(uint32_t& pos) {
  OwnedExpression value;
  if (!Kind(pos, TK_END)) {
    value = Parse(pos, "the RETURN value");
    if (!value) return;
    EndOfStatement(pos);
  }
  Emitter& c = *code_;
  // Ends the routine's open sequences before the value is evaluated, so a break raised by that
  // expression is not caught by them. The entries stay in controls_, because the statements after
  // RETURN still need their ENDIF or END.
  for (const Control& k : controls_)
    if (k.kind == Control::Sequence && !k.recover) c.Op(OP_SEQEND);
  if (value) {
    PushNode(*this, value.get());
    c.Op(OP_POPRETURN);
  }
  c.Op(OP_ENDPROC);
}

}  // namespace xrt::cc
