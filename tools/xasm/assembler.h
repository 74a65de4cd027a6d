#pragma once
// The pcode assembler: module sources in, module images out, and back.
// The language is described in docs/assembly.md.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/image.h"

namespace xrt::xasm {

struct AsmError {
  int line;             // 1-based source line; 0 for the module as a whole
  std::string message;  // one line, without the position
};

// Assembles one module source. On success answers true and replaces `out`;
// otherwise answers false, leaves `out` alone and appends every error found,
// in line order, to `errors`. The image is not verified: `byte` lines can
// make pcode that DecodeImage refuses, on purpose.
bool Assemble(std::string_view source, ModuleImage& out, std::vector<AsmError>& errors);

// Lists an image as assembler source: symbol declarations in record order,
// procedures with their instructions, labels at jump targets and the pcode
// offset of each instruction in a comment. For an image the assembler made,
// assembling the listing gives the same image back. Anything that cannot be
// written as an instruction (invalid opcodes, damaged operands) is listed as
// `byte` lines; the image need not have been verified.
std::string Disassemble(const ModuleImage& image);

// Offset of the ';' that starts the comment of one source line (a ';' inside
// a string literal does not count), or std::string_view::npos.
size_t CommentStart(std::string_view line);

}  // namespace xrt::xasm
