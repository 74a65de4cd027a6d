// The pcode verifier (rules in verify.h).
#include "core/verify.h"

#include <algorithm>
#include <vector>

#include "core/opcodes.h"

namespace xrt {
namespace {

uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

constexpr int32_t kUnknown = -1;

struct Extent {
  uint32_t begin, end;  // offsets in the code
  bool block;
  uint16_t homeLocals;  // blocks: the home procedure's parameters + locals
  bool selectsStatics;  // the procedure (or the block's home) selects statics
};

struct Instruction {
  uint32_t at;    // offset of the opcode byte
  uint32_t size;  // opcode and operands
};

class FlowVerifier {
 public:
  FlowVerifier(const uint8_t* code, const FlowScope& scope, FlowFailure& failure)
      : code_(code), scope_(scope), failure_(failure) {}

  bool Run(uint32_t begin, uint32_t end) {
    work_.push_back({begin, end, false, 0, false});
    while (!work_.empty()) {
      Extent e = work_.back();
      work_.pop_back();
      if (!Decode(e) || !Flow(e)) return false;
    }
    return true;
  }

 private:
  bool Fail(uint32_t at, std::string reason) {
    failure_.at = at;
    failure_.reason = std::move(reason);
    return false;
  }

  const char* Name(uint32_t at) const {
    const char* m = InfoOf(code_[at]).mnemonic;
    return m ? m : "invalid opcode";
  }

  // Rule 1: splits the extent into instructions.
  bool Decode(const Extent& e) {
    ins_.clear();
    for (uint32_t pos = e.begin; pos < e.end;) {
      const OperandKind kind = InfoOf(code_[pos]).kind;
      const uint32_t room = e.end - pos - 1;
      uint32_t size = static_cast<uint32_t>(OperandPrefixSize(kind));
      if (room < size) return Fail(pos, "operand runs past the end of its extent");
      const uint8_t* operand = code_ + pos + 1;
      if (kind == OperandKind::STR) {
        if (room < operand[0] + 2u || operand[1 + operand[0]] != 0) return Fail(pos, "malformed string literal");
        size = operand[0] + 2u;
      } else if (kind == OperandKind::BLK) {
        if (room - 2 < Get16(operand)) return Fail(pos, "block runs past its extent");
        size = Get16(operand) + 2u;
      } else if (kind == OperandKind::SYM) {
        uint16_t k = Get16(operand);
        if (k == 0 || k > scope_.records) return Fail(pos, "symbol operand names no record");
      }
      ins_.push_back({pos, size + 1});
      pos += size + 1;
    }
    return true;
  }

  // Index of the instruction starting at `offset`, or -1.
  int64_t IndexOf(int64_t offset) const {
    auto it = std::lower_bound(ins_.begin(), ins_.end(), offset,
                               [](const Instruction& i, int64_t o) { return i.at < o; });
    return it != ins_.end() && it->at == offset ? it - ins_.begin() : -1;
  }

  // Records the state at instruction `index` (rule 4). Paths that meet with
  // different depths keep the smaller one: every check below holds for the
  // least depth, so it holds for every path (what a path leaves above it is
  // dropped when the frame returns). Depths only decrease, so the walk ends.
  bool Reach(size_t from, int64_t index, int32_t depth, bool framed) {
    if (index < 0) return Fail(ins_[from].at, "jump target is not an instruction of its extent");
    auto i = static_cast<size_t>(index);
    if (depth_[i] == kUnknown) {
      framed_[i] = framed;
    } else if (framed_[i] != framed) {
      return Fail(ins_[i].at, "reached both before and after FRAME");
    } else if (depth <= depth_[i]) {
      if (depth == depth_[i]) return true;
    } else {
      return true;
    }
    depth_[i] = depth;
    pending_.push_back(i);
    return true;
  }

  bool Flow(const Extent& e) {
    if (ins_.empty()) return Fail(e.begin, e.block ? "block has no ENDBLOCK" : "procedure has no ENDPROC");
    uint16_t locals = 0;
    int frames = 0;
    bool selects = e.selectsStatics;
    for (const Instruction& i : ins_) {
      if (code_[i.at] == OP_FRAME && frames++ == 0) locals = static_cast<uint16_t>(code_[i.at + 1] + code_[i.at + 2]);
      selects = selects || code_[i.at] == OP_SELSTATICS;
    }
    if (frames > 1) return Fail(e.begin, "more than one FRAME");
    depth_.assign(ins_.size(), kUnknown);
    framed_.assign(ins_.size(), false);
    pending_.clear();
    if (!Reach(0, 0, e.block ? 0 : scope_.startDepth, false)) return false;
    while (!pending_.empty()) {
      size_t i = pending_.back();
      pending_.pop_back();
      if (!Step(e, i, locals, selects)) return false;
    }
    return true;
  }

  // Checks one instruction at its known depth and passes the depth on.
  bool Step(const Extent& e, size_t i, uint16_t locals, bool selects) {
    using namespace stack_count;
    const Instruction& ins = ins_[i];
    const uint8_t op = code_[ins.at];
    const OpcodeInfo& info = InfoOf(op);
    const uint8_t* operand = code_ + ins.at + 1;
    const int32_t d = depth_[i];
    bool framed = framed_[i];
    if (!info.mnemonic) return true;  // the invalid-opcode path ends the program
    const int32_t n = (info.kind == OperandKind::U16) ? Get16(operand) : 0;
    int32_t pops = info.pops, pushes = info.pushes;
    if (pops == N) pops = n;
    if (pops == C) pops = n + 2;
    if (op == OP_TMPVAL) {
      pops = operand[0] == 2 ? 1 : 0;
      pushes = 0;
    } else if (op == OP_FRAME) {
      // It shapes the arguments above the frame's base: nothing else may be there.
      if (d != 0) return Fail(ins.at, "FRAME with Items on the stack");
      pops = pushes = 0;
      framed = true;
    } else if (op == OP_JUMPFALSEKEEP || op == OP_JUMPTRUEKEEP) {
      pops = 1;
      pushes = 0;
    }
    if (d < pops) {
      return Fail(ins.at, std::string(info.mnemonic) + " takes " + std::to_string(pops) + " Items, the stack holds " +
                              std::to_string(d) + " above the frame");
    }
    if (!CheckIndex(e, ins, op, framed ? locals : 0, selects)) return false;
    const int32_t after = d - pops + pushes;
    const size_t next = i + 1;
    auto target = [&]() -> int64_t {
      int64_t from = ins.at + ins.size;
      return info.kind == OperandKind::REL ? from + static_cast<int16_t>(Get16(operand)) : from + Get16(operand);
    };
    switch (op) {
      case OP_ENDPROC:
      case OP_ENDBLOCK:
        if ((op == OP_ENDBLOCK) != e.block)
          return Fail(ins.at, e.block ? "block ends with ENDPROC" : "procedure ends with ENDBLOCK");
        return true;
      case OP_BREAKVAL:
        return true;  // unwinds to a recover point or out of the loop
      case OP_JUMP:
      case OP_JUMPX:
        return Reach(i, IndexOf(target()), after, framed);
      case OP_JUMPFALSE:
      case OP_JUMPTRUE:
      case OP_JUMPNE:
        if (!Reach(i, IndexOf(target()), after, framed)) return false;
        break;
      case OP_JUMPFALSEKEEP:
      case OP_JUMPTRUEKEEP:
        if (!Reach(i, IndexOf(target()), d, framed)) return false;
        break;
      case OP_SEQBEGIN:  // recovery lowers the stack to its height here
        if (!Reach(i, IndexOf(target()), d, framed)) return false;
        break;
      case OP_PUSHBLOCK:
        work_.push_back({ins.at + 3, ins.at + ins.size, true, e.block ? e.homeLocals : locals, selects});
        break;
      default:
        break;
    }
    if (next == ins_.size()) {
      return Fail(ins.at, e.block ? "block runs past its end without ENDBLOCK"
                                  : "procedure runs past its end without ENDPROC");
    }
    return Reach(i, static_cast<int64_t>(next), after, framed);
  }

  // Rule 5.
  bool CheckIndex(const Extent& e, const Instruction& ins, uint8_t op, uint16_t locals, bool selects) {
    const uint16_t k = InfoOf(op).kind == OperandKind::U16 ? Get16(code_ + ins.at + 1) : 0;
    switch (op) {
      case OP_PUSHLOCAL:
      case OP_PUSHLOCALREF:
      case OP_POPLOCAL:
        if (k == 0 || k > locals) return Fail(ins.at, "local " + std::to_string(k) + " is outside the frame");
        return true;
      case OP_PUSHOUTER:
      case OP_PUSHOUTERREF:
      case OP_POPOUTER:
        if (!e.block) return Fail(ins.at, "outer local outside a block");
        if (k == 0 || k > e.homeLocals)
          return Fail(ins.at, "outer local " + std::to_string(k) + " is outside the home frame");
        return true;
      case OP_PUSHSTATIC:
      case OP_PUSHSTATICREF:
      case OP_POPSTATIC:
        if (k == 0 || k > scope_.statics)
          return Fail(ins.at, "static " + std::to_string(k) + " is outside the module's statics");
        if (!selects) return Fail(ins.at, "static used without SELSTATICS");
        return true;
      case OP_SELSTATICS:
      case OP_MAKESTATICS:
        if (scope_.runtime) return Fail(ins.at, "statics in code compiled at run time");
        return true;
      default:
        return true;
    }
  }

  const uint8_t* code_;
  const FlowScope& scope_;
  FlowFailure& failure_;
  std::vector<Extent> work_;
  std::vector<Instruction> ins_;    // instructions of the extent being verified
  std::vector<int32_t> depth_;      // depth before each instruction, or kUnknown
  std::vector<bool> framed_;        // FRAME has run before each instruction
  std::vector<size_t> pending_;     // instructions whose successors are still to visit
};

}  // namespace

bool VerifyFlow(const uint8_t* code, uint32_t begin, uint32_t end, const FlowScope& scope, FlowFailure& failure) {
  return FlowVerifier(code, scope, failure).Run(begin, end);
}

}  // namespace xrt
