#pragma once
// The pcode of one procedure being compiled, the symbol records of the
// module, and the names a procedure can see.
#include <cstdint>
#include <map>
#include <unordered_map>
#include <string>
#include <vector>

#include "core/image.h"
#include "core/opcodes.h"

namespace xrt::cc {

// Pcode of one procedure (or of the prompt's line). Jumps are written with
// a 0 operand and patched when their target is known.
class Emitter {
 public:
  std::vector<uint8_t> code;
  bool tooFar = false;  // a jump or block that 16 bits cannot span

  uint32_t Here() const { return static_cast<uint32_t>(code.size()); }
  void Op(uint8_t op) { code.push_back(op); }
  void U16(uint16_t v) {
    code.push_back(static_cast<uint8_t>(v));
    code.push_back(static_cast<uint8_t>(v >> 8));
  }
  void OpU16(uint8_t op, uint16_t v) {
    Op(op);
    U16(v);
  }
  void OpByte(uint8_t op, uint8_t b) {
    Op(op);
    code.push_back(b);
  }
  void PutU16(uint32_t at, uint16_t v) {
    code[at] = static_cast<uint8_t>(v);
    code[at + 1] = static_cast<uint8_t>(v >> 8);
  }
  // A forward jump; answers the operand's offset for PatchHere.
  uint32_t Jump(uint8_t op) {
    OpU16(op, 0);
    return Here() - 2;
  }
  // Points the jump operand at `at` to the current end.
  void PatchHere(uint32_t at) { PatchTo(at, Here()); }
  void PatchTo(uint32_t at, uint32_t target) {
    const int64_t d = static_cast<int64_t>(target) - static_cast<int64_t>(at + 2);
    if (d > 0x7FFF || d < -0x8000) tooFar = true;
    PutU16(at, static_cast<uint16_t>(static_cast<int16_t>(d)));
  }
  // A jump back to target.
  void JumpBack(uint8_t op, uint32_t target) {
    OpU16(op, 0);
    PatchTo(Here() - 2, target);
  }
};

// The symbol records of a module: names in first-use order, the first
// procedure first.
class Records {
 public:
  // Record number of a name used as an operand (scope 0, no entry unless
  // the module defines it later).
  uint16_t Use(const std::string& name);
  // A procedure of this module; an INIT or EXIT procedure and a static one
  // get a record of their own kind. Answers its record number.
  uint16_t Define(const std::string& name, uint8_t scope, uint32_t entry);
  size_t Count() const { return records_.size(); }
  std::vector<ImageRecord>& All() { return records_; }
  bool full = false;  // more than 65535 names

 private:
  std::vector<ImageRecord> records_;
  std::unordered_map<std::string, uint16_t> byName_;
};

}  // namespace xrt::cc
