// The disassembler: lists an image as assembler source. It reads only inside
// the image's pcode and decides per instruction whether it can be written as
// one; anything else becomes `byte` lines, so that a damaged image lists
// without harm.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <set>

#include "assembler.h"
#include "platform/text.h"
#include "syntax.h"
#include "core/opcodes.h"

namespace xrt::xasm {
namespace {

// Body calls itself once for each nested block, so this also bounds the recursion on a damaged
// image.
constexpr int kMaxBlockDepth = 64;     // deeper blocks are listed as bytes
constexpr size_t kCommentColumn = 40;  // where the offset comment starts
constexpr uint32_t kRawChunk = 12;     // bytes per `byte` line

uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

uint32_t Get32(const uint8_t* p) {
  return static_cast<uint32_t>(Get16(p)) | (static_cast<uint32_t>(Get16(p + 2)) << 16);
}

// `digits` is a minimum: 0x1F with four digits gives 001F, while a larger number simply grows
// longer.
std::string Hex(uint32_t v, int digits) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%0*X", digits, static_cast<unsigned>(v));
  return buf;
}

// Built from the pcode offset, so two targets cannot get the same name.
std::string LabelName(uint32_t offset) { return Cat("L", Hex(offset, 4)); }

// A string literal for Windows-1252 bytes: printable text as UTF-8, the rest
// as escapes, so that assembling it gives the same bytes.
std::string StringText(const uint8_t* bytes, size_t n) {
  std::string s = "\"";
  for (size_t i = 0; i < n; ++i) {
    uint8_t b = bytes[i];
    std::string utf8 =
        platform::Cp1252ToUtf8(std::string_view(reinterpret_cast<const char*>(bytes + i), 1));
    // Control characters are escaped: C0, DEL, and the C1 controls that the
    // five bytes without a Windows-1252 character stand for.
    bool control = b < 0x20 || b == 0x7F ||
                   (utf8.size() == 2 && utf8[0] == '\xC2' && static_cast<uint8_t>(utf8[1]) < 0xA0);
    if (b == '"' || b == '\\') {
      s += '\\';
      s += static_cast<char>(b);
    } else if (b == '\r') {
      s += "\\r";
    } else if (b == '\n') {
      s += "\\n";
    } else if (b == '\t') {
      s += "\\t";
    } else if (control) {
      s += Cat("\\x", Hex(b, 2));
    } else {
      s += utf8;
    }
  }
  s += '"';
  return s;
}

// The text of the 8-byte double at p, when reading that text back gives the
// same bits (not so for NaNs with a payload).
std::optional<std::string> DoubleText(const uint8_t* p) {
  uint64_t bits = Get32(p) | (uint64_t{Get32(p + 4)} << 32);
  double v = 0;
  std::memcpy(&v, &bits, sizeof v);
  char buf[40];
  // Seventeen significant digits are enough to bring back any finite double exactly.
  std::snprintf(buf, sizeof buf, "%.17g", v);
  double back = std::strtod(buf, nullptr);
  uint64_t backBits = 0;
  std::memcpy(&backBits, &back, sizeof back);
  // Compares bits, not values, because a NaN is unequal to itself and 0.0 equals -0.0.
  if (backBits != bits) return std::nullopt;
  return std::string(buf);
}

struct Item {
  enum Kind { kInstruction, kRaw, kBlock } kind;
  uint32_t at;    // pcode offset
  uint32_t size;  // bytes, operands (and a block's body) included
};

// Builds the listing in out_. Records must run first, since it fills symbols_, which Procedures
// and Instruction use to write names. The image is held by reference and must outlive the object.
class Lister {
 public:
  explicit Lister(const ModuleImage& image) : image_(image), pcode_(image.pcode) {}

  std::string Run() {
    Records();
    Procedures();
    return out_;
  }

 private:
  void Records();
  void Procedures();
  void Body(uint32_t begin, uint32_t end, int depth);
  std::vector<Item> Decode(uint32_t begin, uint32_t end, int depth) const;
  bool Writable(uint8_t op, const uint8_t* operand, uint32_t room, uint32_t& size) const;
  std::string Instruction(const Item& item, const std::set<uint32_t>& labels) const;
  void Dump(const char* what, uint32_t begin, uint32_t end);
  void Line(int depth, const std::string& text, uint32_t at);

  bool KnownRecord(uint32_t k) const { return k >= 1 && k <= image_.records.size(); }

  const ModuleImage& image_;
  const std::vector<uint8_t>& pcode_;
  std::vector<std::string> symbols_;  // how record k is written: symbols_[k - 1]
  std::string out_;
};

void Lister::Records() {
  out_ += Cat("; module ", image_.name, ": ", std::to_string(image_.records.size()),
              " records, ", std::to_string(pcode_.size()), " bytes of pcode\n");
  // A name is written only if the assembler would read back the same one; it turns names into
  // upper case, so one with lower-case letters would change.
  if (IsName(image_.name) && Upper(image_.name) == image_.name) {
    out_ += Cat("module ", image_.name, "\n");
  }
  std::set<std::string> seen;
  for (size_t k = 1; k <= image_.records.size(); ++k) {
    const ImageRecord& r = image_.records[k - 1];
    // The insert comes last, so only names that can be written enter the set. A second record with
    // the same name is refused here, since the assembler would merge the two, and is written as #k
    // instead.
    bool writable = IsName(r.name) && Upper(r.name) == r.name && seen.insert(r.name).second;
    symbols_.push_back(writable ? r.name : Cat("#", std::to_string(k)));
    if (!writable) {
      out_ += Cat("; record ", std::to_string(k), " has a name that cannot be written here\n");
      continue;
    }
    std::string line = Cat("symbol ", r.name);
    const char* word = ScopeWord(r.scope);
    if (word == nullptr) line += Cat("  ; scope ", std::to_string(r.scope), " is not valid");
    else if (r.scope != 0) line += Cat(" ", word);
    out_ += Cat(line, "\n");
  }
}

void Lister::Procedures() {
  std::vector<std::pair<uint32_t, size_t>> starts;  // (pcode offset, record index)
  for (size_t k = 1; k <= image_.records.size(); ++k) {
    uint32_t entry = image_.records[k - 1].entry;
    // An entry is the offset plus 1. Records without a procedure, or whose entry lies beyond the
    // pcode, get no listing.
    if (entry != 0 && entry <= pcode_.size()) starts.emplace_back(entry - 1, k);
  }
  // Pairs sort by offset, then by record number, so among records that share a start the lowest
  // number gets the listing.
  std::sort(starts.begin(), starts.end());
  Dump("before the first procedure", 0, starts.empty() ? static_cast<uint32_t>(pcode_.size())
                                                       : starts.front().first);
  for (size_t i = 0; i < starts.size(); ++i) {
    auto [begin, k] = starts[i];
    if (i > 0 && starts[i - 1].first == begin) {
      out_ += Cat("; record ", symbols_[k - 1], " starts at the same offset\n");
      continue;
    }
    // Skips records with the same start to find where this procedure ends. With starts 0, 0 and 12
    // in 30 bytes, the first is listed as 0 to 12, the second gets a remark and the third runs
    // from 12 to 30.
    size_t next = i + 1;
    while (next < starts.size() && starts[next].first == begin) ++next;
    uint32_t end = next < starts.size() ? starts[next].first : static_cast<uint32_t>(pcode_.size());
    out_ += Cat("\nproc ", symbols_[k - 1], "\n");
    Body(begin, end, 1);
    out_ += "end\n";
  }
}

// Written as a comment, because the assembler accepts `byte` lines only inside a procedure.
void Lister::Dump(const char* what, uint32_t begin, uint32_t end) {
  if (begin >= end) return;
  out_ += Cat("; ", std::to_string(end - begin), " bytes ", what, ":");
  for (uint32_t i = begin; i < end; ++i) out_ += Cat(" ", Hex(pcode_[i], 2));
  out_ += "\n";
}

// Size of the instruction at op if it can be written as one: its operands
// fit in `room` bytes and are well formed.
bool Lister::Writable(uint8_t op, const uint8_t* operand, uint32_t room, uint32_t& size) const {
  const OpcodeInfo& info = InfoOf(op);
  if (info.mnemonic == nullptr) return false;
  auto prefix = static_cast<uint32_t>(OperandPrefixSize(info.kind));
  // Leaves `size` as the caller set it; Decode passes 0 and reads that as "length unknown". After
  // this check the fixed part of the operands can be read.
  if (room < prefix) return false;
  size = 1 + prefix;
  switch (info.kind) {
    case OperandKind::SYM: return KnownRecord(Get16(operand));
    case OperandKind::SYMPTR: return KnownRecord(Get32(operand));
    case OperandKind::STR:
      // Adds the text and its closing zero. "AB" takes 5 bytes in all: opcode, length, two
      // characters and the zero.
      size += operand[0] + 1u;
      // The room is tested first, so the closing zero is read only when it lies within range.
      return room >= operand[0] + 2u && operand[operand[0] + 1] == 0;
    case OperandKind::BLK:
      size += Get16(operand);
      // Only the length is checked here; the contents are decoded when Body lists the block.
      return room - 2 >= Get16(operand);
    case OperandKind::DBL: return DoubleText(operand + 2).has_value();
    default: return true;
  }
}

std::vector<Item> Lister::Decode(uint32_t begin, uint32_t end, int depth) const {
  std::vector<Item> items;
  uint32_t pos = begin;
  while (pos < end) {
    uint8_t op = pcode_[pos];
    uint32_t size = 0;
    if (Writable(op, pcode_.data() + pos + 1, end - pos - 1, size)) {
      bool block = InfoOf(op).kind == OperandKind::BLK;
      // At the depth limit a block falls through to the raw bytes below, at its full size.
      if (!block || depth < kMaxBlockDepth) {
        items.push_back({block ? Item::kBlock : Item::kInstruction, pos, size});
        pos += size;
        continue;
      }
    } else if (size == 0 || size > end - pos) {
      size = 1;  // not an opcode, or the operands run out: list byte by byte
    }
    // Fills the last `byte` line up to 12 bytes before starting a new one. Thirty raw bytes after
    // an instruction become lines of 12, 12 and 6, and a raw byte that follows directly joins the
    // 6.
    for (uint32_t left = size; left > 0;) {
      Item* last = items.empty() ? nullptr : &items.back();
      if (last != nullptr && last->kind == Item::kRaw && last->at + last->size == pos &&
          last->size < kRawChunk) {
        ++last->size;  // runs of raw bytes share a line
        ++pos;
        --left;
        continue;
      }
      uint32_t chunk = std::min(left, kRawChunk);
      items.push_back({Item::kRaw, pos, chunk});
      pos += chunk;
      left -= chunk;
    }
  }
  return items;
}

// Called only for items that Writable accepted, so the record numbers are known and DoubleText has
// a value.
std::string Lister::Instruction(const Item& item, const std::set<uint32_t>& labels) const {
  uint8_t op = pcode_[item.at];
  const OpcodeInfo& info = InfoOf(op);
  const uint8_t* p = pcode_.data() + item.at + 1;
  std::string s = Lower(info.mnemonic);
  // Uses a label only where Body will print one; otherwise the distance is written as a number,
  // which the assembler takes back unchanged.
  auto target = [&](int64_t offset, int64_t raw) {
    if (offset >= 0 && labels.count(static_cast<uint32_t>(offset)) != 0) {
      return LabelName(static_cast<uint32_t>(offset));
    }
    return std::to_string(raw);
  };
  uint32_t next = item.at + 3;  // the byte after a 2-byte operand
  switch (info.kind) {
    case OperandKind::NONE: return s;
    case OperandKind::SYM: return Cat(s, " ", symbols_[Get16(p) - 1]);
    case OperandKind::SYMPTR: return Cat(s, " ", symbols_[Get32(p) - 1]);
    case OperandKind::U16: case OperandKind::BLK: return Cat(s, " ", std::to_string(Get16(p)));
    case OperandKind::I16: return Cat(s, " ", std::to_string(static_cast<int16_t>(Get16(p))));
    case OperandKind::BYTE: return Cat(s, " ", std::to_string(p[0]));
    case OperandKind::REL: {
      auto d = static_cast<int16_t>(Get16(p));
      return Cat(s, " ", target(int64_t{next} + d, d));
    }
    case OperandKind::FWD: return Cat(s, " ", target(int64_t{next} + Get16(p), Get16(p)));
    case OperandKind::STR: return Cat(s, " ", StringText(p + 1, p[0]));
    case OperandKind::DBL:
      return Cat(s, " ", std::to_string(p[0]), " ", std::to_string(p[1]), " ", *DoubleText(p + 2));
    case OperandKind::FRAME: return Cat(s, " ", std::to_string(p[0]), " ", std::to_string(p[1]));
  }
  return s;
}

// Works in two passes: the jump targets must be known before the first line is written, because a
// jump forward names a label that appears later.
void Lister::Body(uint32_t begin, uint32_t end, int depth) {
  std::vector<Item> items = Decode(begin, end, depth);
  std::set<uint32_t> starts;
  for (const Item& it : items) starts.insert(it.at);
  // The end counts as a place for a label, since a jump may lead just past the last instruction.
  starts.insert(end);
  std::set<uint32_t> labels;
  for (const Item& it : items) {
    if (it.kind != Item::kInstruction) continue;
    OperandKind kind = InfoOf(pcode_[it.at]).kind;
    if (kind != OperandKind::REL && kind != OperandKind::FWD) continue;
    uint16_t raw = Get16(pcode_.data() + it.at + 1);
    // Mirrors the assembler's distance: a jump at offset 10 with distance -8 leads to 10 + 3 - 8 =
    // 5.
    int64_t t = int64_t{it.at} + 3 + (kind == OperandKind::REL ? static_cast<int16_t>(raw) : raw);
    // Labels are local to a body, so the target must lie in this one and at the start of an item.
    // A jump into the middle of an instruction keeps its number.
    if (t >= begin && t <= end && starts.count(static_cast<uint32_t>(t)) != 0) {
      labels.insert(static_cast<uint32_t>(t));
    }
  }
  // Puts labels two columns to the left of the instructions.
  std::string indent(static_cast<size_t>(depth) * 4 - 2, ' ');
  for (const Item& it : items) {
    if (labels.count(it.at) != 0) out_ += Cat(indent, LabelName(it.at), ":\n");
    if (it.kind == Item::kRaw) {
      std::string s = "byte";
      for (uint32_t i = 0; i < it.size; ++i) s += Cat(" 0x", Hex(pcode_[it.at + i], 2));
      Line(depth, s, it.at);
    } else if (it.kind == Item::kBlock) {
      Line(depth, "block", it.at);
      // Skips the opcode and the two length bytes. The length is not printed, as the assembler
      // works it out again from `block` and `end`.
      Body(it.at + 3, it.at + it.size, depth + 1);
      out_ += Cat(std::string(static_cast<size_t>(depth) * 4, ' '), "end\n");
    } else {
      Line(depth, Instruction(it, labels), it.at);
    }
  }
  if (labels.count(end) != 0) out_ += Cat(indent, LabelName(end), ":\n");
}

void Lister::Line(int depth, const std::string& text, uint32_t at) {
  std::string line(static_cast<size_t>(depth) * 4, ' ');
  line += text;
  // Pads to the comment column, or adds a single blank when the text is already longer.
  line.resize(std::max(line.size() + 1, kCommentColumn), ' ');
  out_ += Cat(line, "; ", Hex(at, 4), "\n");
}

}  // namespace

std::string Disassemble(const ModuleImage& image) { return Lister(image).Run(); }

}  // namespace xrt::xasm
