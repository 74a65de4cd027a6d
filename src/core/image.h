#pragma once
// Module images: the file form of one assembled module, read by the link step.
//
// Layout (all numbers little-endian):
//
//   offset      size   meaning
//   0           4      magic "XRTM"
//   4           2      format version, 1
//   6           2      record count r, 1 .. 65535
//   8           4      pcode size p
//   12          4      CRC-32 (register started at 0xFFFFFFFF, final value
//                      inverted) of every byte from offset 16 to the end
//   16          64     module name, upper case, NUL-padded (at least one NUL)
//   80          64*r   symbol records, in module order (record 1 first):
//                        0   59  name, upper case, NUL-padded, not empty
//                        59  1   scope: 0 public, 1 static, 2 INIT, 4 EXIT
//                        60  4   entry: 0 = not defined in this module,
//                                else 1 + offset of the procedure's first
//                                pcode byte within the pcode section
//   80+64*r     p      pcode of every procedure of the module
//
// The file is exactly 80 + 64*r + p bytes. Symbol operands (sym) are record
// indexes 1 .. r. A symptr operand in an image also holds a record index in
// its four bytes; the link step replaces it by the record's symbol.
//
// A procedure's pcode runs from its entry to the next entry (in offset order)
// or to the end of the section. Decoding walks every procedure and every
// nested block instruction by instruction and refuses an image in which an
// operand runs past its extent, a symbol operand names no record, a jump or
// sequence target leaves its extent or lands inside an instruction, or a
// string literal lacks its NUL. Opcodes without a handler are accepted: they
// take the invalid-opcode path when they run.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace xrt {

inline constexpr size_t kImageHeaderSize = 80;
inline constexpr size_t kImageRecordSize = 64;
inline constexpr size_t kRecordNameSize = 59;

struct ImageRecord {
  std::string name;    // upper case, 1 .. 58 bytes
  uint8_t scope = 0;   // 0 public, 1 static, 2 INIT, 4 EXIT
  uint32_t entry = 0;  // 0, or 1 + pcode offset of the procedure
};

struct ModuleImage {
  std::string name;                 // module name, upper case
  std::vector<ImageRecord> records;  // record k is records[k - 1]
  std::vector<uint8_t> pcode;
  // Offsets in `pcode` of every symptr operand of the procedures, ascending;
  // filled by DecodeImage, read by the link step.
  std::vector<uint32_t> symbolOperands;
};

// The largest pcode section an image may hold: the linked program lives in
// the 4 GiB cage beside the stack, the pool and the heap.
inline constexpr uint32_t kMaxImagePcode = uint32_t{1} << 30;

// Checks the 16 header bytes (magic, version, record count, pcode size) and
// answers the size the whole file must have; 0 with `error` set when the
// header is refused. Lets a reader refuse a file before reading all of it.
[[nodiscard]] uint64_t ImageSizeFromHeader(const uint8_t* header, std::string& error);

// Reads a module image file: refuses what is not a regular file, reads the
// header first and refuses a file whose size disagrees with it, before
// reading the rest. Answers false with a one-line reason.
[[nodiscard]] bool ReadImageFile(const std::string& path, std::vector<uint8_t>& bytes,
                                 std::string& error);

// Serialises an image; the input is trusted (made by the assembler).
std::vector<uint8_t> EncodeImage(const ModuleImage& image);

// Decodes and verifies an image file. On failure answers false and sets
// `error` to a one-line reason ("truncated image", "bad checksum", "record 3:
// scope 7 is not valid", "pcode offset 120: jump leaves the procedure" ...).
[[nodiscard]] bool DecodeImage(const uint8_t* bytes, size_t size, ModuleImage& out,
                               std::string& error);
// DecodeImage without the flow analysis of the pcode (every other check is
// made): for the images built into the executable, which a test decodes in
// full. The analysis was most of a program's start-up.
[[nodiscard]] bool DecodeBuiltInImage(const uint8_t* bytes, size_t size, ModuleImage& out,
                                      std::string& error);

// Verifies an image made in memory (by the compiler) as DecodeImage verifies
// a file: names that fit their fields, scopes, entries, one definition per
// name, and the pcode. Fills symbolOperands as DecodeImage does.
[[nodiscard]] bool VerifyImage(ModuleImage& image, std::string& error);

}  // namespace xrt
