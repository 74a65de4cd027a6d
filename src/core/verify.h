#pragma once
// The pcode verifier: proves, once per procedure and block before anything
// runs, that the code cannot leave its frame.
//
// Rules it keeps (each refusal names the rule's reason):
//   1. Every instruction lies inside its extent with all its operands; block
//      bodies are extents of their own, nested in their instruction.
//   2. Every path ends in the extent's end opcode (ENDPROC for a procedure
//      and for code compiled at run time, ENDBLOCK for a block), a BREAK or
//      an invalid opcode (which ends the program); none runs off the end.
//   3. Jump and recover targets are instruction starts inside the extent.
//   4. The stack depth at each instruction, counted from the frame's base
//      (above its parameters and locals), is the same on every path that
//      reaches it and never goes below 0: what each opcode pops and pushes
//      comes from the opcode list, calls count their callee and self slots.
//   5. FRAME, when present, is the first instruction. Local operands lie in
//      1 .. parameters + locals; outer operands occur only in blocks and lie
//      in 1 .. the home procedure's count; static operands need statics
//      reserved in the module (by MAKESTATICS of a constant count) and
//      selected by the procedure; symbol operands name records of the module
//      (code compiled at run time has no records: it uses symbol pointers).
// Blocks are kept on a work list, never verified by recursion.
#include <cstdint>
#include <string>

namespace xrt {

struct FlowScope {
  uint32_t records = 0;     // symbol records of the module; 0 for run-time code
  uint16_t statics = 0;     // statics the module reserves
  bool runtime = false;     // code compiled at run time
  uint16_t startDepth = 0;  // Items the code may take that were there before it
};

struct FlowFailure {
  uint32_t at = 0;     // offset of the refused instruction (or of the extent)
  std::string reason;  // one line
};

// Verifies the code in [begin, end) of `code` and every block nested in it.
[[nodiscard]] bool VerifyFlow(const uint8_t* code, uint32_t begin, uint32_t end, const FlowScope& scope,
                              FlowFailure& failure);

}  // namespace xrt
