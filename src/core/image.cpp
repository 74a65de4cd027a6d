// Module images: encoding and the verifying decoder. The layout is drawn at
// the top of image.h.
//
// Rules the decoder keeps (every byte of the file is hostile):
//   1. Nothing is read before its bound is checked: the header before its
//      fields, the file size against 80 + 64*r + p before any record, each
//      operand against the end of its extent before its bytes.
//   2. Extents are the procedures (entry to next entry or end of section) and
//      the bodies of PUSHBLOCK instructions; a body is verified as an extent
//      of its own, and the enclosing walk steps over it as one operand.
//   3. Jump and recover targets are checked after the walk of their extent,
//      against the instruction starts of that extent plus its end.
//   4. Block bodies are kept on a work list, never verified by recursion, so
//      a deeply nested file cannot exhaust the native stack.
#include "core/image.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <unordered_map>

#include "core/crc32.h"
#include "core/opcodes.h"
#include "core/verify.h"

namespace xrt {
namespace {

constexpr char kMagic[4] = {'X', 'R', 'T', 'M'};
constexpr uint16_t kVersion = 1;
constexpr size_t kModuleNameSize = 64;

// Joins text pieces (anything a string_view can be made from).
template <typename... Parts>
std::string Cat(const Parts&... parts) {
  std::string s;
  (s.append(std::string_view(parts)), ...);
  return s;
}

uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

uint32_t Get32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

void Put16(std::vector<uint8_t>& out, size_t at, uint16_t v) {
  out[at] = static_cast<uint8_t>(v);
  out[at + 1] = static_cast<uint8_t>(v >> 8);
}

void Put32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// Copies a name into a NUL-padded field of `width` bytes, keeping at least
// one NUL.
void PutName(std::vector<uint8_t>& out, size_t at, const std::string& name, size_t width) {
  size_t n = std::min(name.size(), width - 1);
  std::memcpy(out.data() + at, name.data(), n);
}

// Reads a NUL-padded name field. Answers an empty string and sets `error`
// (prefixed by `what`) when the field has no NUL, is empty, has bytes after
// its padding began, or holds a lower-case letter.
bool GetName(const uint8_t* field, size_t width, const std::string& what, std::string& name,
             std::string& error) {
  const uint8_t* nul = static_cast<const uint8_t*>(std::memchr(field, 0, width));
  if (nul == nullptr) {
    error = Cat(what, ": name is not NUL-terminated");
    return false;
  }
  if (nul == field) {
    error = Cat(what, ": name is empty");
    return false;
  }
  for (const uint8_t* p = nul; p < field + width; ++p) {
    if (*p != 0) {
      error = Cat(what, ": name padding is not zero");
      return false;
    }
  }
  name.assign(reinterpret_cast<const char*>(field), static_cast<size_t>(nul - field));
  for (char c : name) {
    if (c >= 'a' && c <= 'z') {
      error = Cat(what, ": name is not upper case");
      return false;
    }
  }
  return true;
}

struct Extent {
  uint32_t begin;  // first pcode offset
  uint32_t end;    // one past the last
  bool block;      // a PUSHBLOCK body rather than a procedure
};

struct Target {
  uint32_t at;      // offset of the instruction
  int64_t target;   // pcode offset it names
  OperandKind kind;  // REL or FWD
};

class PcodeVerifier {
 public:
  PcodeVerifier(const std::vector<uint8_t>& pcode, size_t records, std::string& error)
      : pcode_(pcode), records_(records), error_(error) {}

  // Verifies the extent and every block nested in it.
  bool Run(Extent procedure) {
    std::vector<Extent> work{procedure};
    while (!work.empty()) {
      Extent e = work.back();
      work.pop_back();
      if (!Walk(e, work)) return false;
    }
    return true;
  }

 private:
  bool Fail(uint32_t at, const char* what) {
    error_ = Cat("pcode offset ", std::to_string(at), ": ", what);
    return false;
  }

  // Walks one extent instruction by instruction, queueing nested bodies.
  bool Walk(const Extent& e, std::vector<Extent>& work) {
    const char* pastEnd = e.block ? "operand runs past the end of the block"
                                  : "operand runs past the end of the procedure";
    starts_.clear();
    targets_.clear();
    uint32_t pos = e.begin;
    uint32_t previous = UINT32_MAX;  // the instruction before `at`, for MAKESTATICS
    while (pos < e.end) {
      uint32_t at = pos;
      starts_.push_back(at);
      if (pcode_[at] == OP_MAKESTATICS) NoteStatics(previous);
      previous = at;
      OperandKind kind = InfoOf(pcode_[pos]).kind;
      ++pos;
      uint32_t room = e.end - pos;
      uint32_t size = static_cast<uint32_t>(OperandPrefixSize(kind));
      if (room < size) return Fail(at, pastEnd);
      const uint8_t* operand = pcode_.data() + pos;
      switch (kind) {
        case OperandKind::SYM:
          if (!KnownRecord(Get16(operand))) return Fail(at, "symbol operand names no record");
          break;
        case OperandKind::SYMPTR:
          if (!KnownRecord(Get32(operand))) return Fail(at, "symbol operand names no record");
          symbolOperands_.push_back(pos);
          break;
        case OperandKind::REL:
          targets_.push_back({at, int64_t{pos} + 2 + static_cast<int16_t>(Get16(operand)), kind});
          break;
        case OperandKind::FWD:
          targets_.push_back({at, int64_t{pos} + 2 + Get16(operand), kind});
          break;
        case OperandKind::STR: {
          uint32_t n = operand[0];
          if (room < n + 2) return Fail(at, "string literal runs past its extent");
          if (operand[1 + n] != 0) return Fail(at, "string literal lacks its NUL");
          size = n + 2;
          break;
        }
        case OperandKind::BLK: {
          uint32_t n = Get16(operand);
          if (room - 2 < n) return Fail(at, "block runs past its extent");
          work.push_back({pos + 2, pos + 2 + n, true});
          size = n + 2;
          break;
        }
        default:
          break;
      }
      pos += size;
    }
    return CheckTargets(e);
  }

  // MAKESTATICS reserves the count pushed before it; the verifier bounds
  // static operands by the largest. Any other count leaves them unbounded
  // only at run time, so the module is refused.
  void NoteStatics(uint32_t previous) {
    int32_t n = -1;
    if (previous != UINT32_MAX && previous < pcode_.size()) {
      switch (pcode_[previous]) {
        case OP_PUSHZERO: n = 0; break;
        case OP_PUSHONE: n = 1; break;
        case OP_PUSHUSHORT: n = Get16(pcode_.data() + previous + 1); break;
        case OP_PUSHSHORT: n = std::max<int16_t>(0, static_cast<int16_t>(Get16(pcode_.data() + previous + 1))); break;
        default: break;
      }
    }
    if (n < 0) staticsUnknown_ = true;
    else statics_ = std::max(statics_, n);
  }

  bool KnownRecord(uint32_t index) const { return index >= 1 && index <= records_; }

  bool CheckTargets(const Extent& e) {
    for (const Target& t : targets_) {
      bool jump = t.kind == OperandKind::REL;
      if (t.target < e.begin || t.target > e.end) {
        if (e.block) return Fail(t.at, jump ? "jump leaves the block" : "recover address leaves the block");
        return Fail(t.at, jump ? "jump leaves the procedure" : "recover address leaves the procedure");
      }
      auto target = static_cast<uint32_t>(t.target);
      if (target != e.end && !std::binary_search(starts_.begin(), starts_.end(), target)) {
        return Fail(t.at, jump ? "jump lands inside an instruction"
                               : "recover address lands inside an instruction");
      }
    }
    return true;
  }

  const std::vector<uint8_t>& pcode_;
  size_t records_;
  std::string& error_;
  std::vector<uint32_t> starts_;  // instruction starts of the extent being walked, ascending
  std::vector<Target> targets_;   // jumps of that extent

 public:
  std::vector<uint32_t> symbolOperands_;  // offsets of every symptr operand seen
  int32_t statics_ = 0;          // largest count reserved by MAKESTATICS
  bool staticsUnknown_ = false;  // a MAKESTATICS whose count is not a constant
};

// Checks a record name against the assembler's alphabet: upper-case
// letters, digits, "_" and "$", not starting with a digit.
bool CheckRecordName(const std::string& name, const std::string& what, std::string& error) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (char c : name) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$';
    if (ok) continue;
    const auto byte = static_cast<uint8_t>(c);
    error = Cat(what, ": name holds byte 0x", std::string{kHex[byte >> 4], kHex[byte & 15]});
    return false;
  }
  if (name[0] >= '0' && name[0] <= '9') {
    error = Cat(what, ": name starts with a digit");
    return false;
  }
  return true;
}

// The checks of the records that do not depend on the file's bytes: the
// names' alphabet, the scopes, the entries and one definition per name.
bool CheckRecords(const ModuleImage& image, std::string& error) {
  const size_t count = image.records.size();
  const auto pcodeSize = static_cast<uint32_t>(image.pcode.size());
  for (size_t k = 0; k < count; ++k) {
    const ImageRecord& r = image.records[k];
    if (!CheckRecordName(r.name, Cat("record ", std::to_string(k + 1)), error)) return false;
    if (r.scope != 0 && r.scope != 1 && r.scope != 2 && r.scope != 4) {
      error = Cat("record ", std::to_string(k + 1), ": scope ", std::to_string(r.scope), " is not valid");
      return false;
    }
    if (r.entry > pcodeSize) {
      error = Cat("record ", std::to_string(k + 1), ": entry ", std::to_string(r.entry), " is past the pcode");
      return false;
    }
  }
  std::unordered_map<std::string_view, size_t> defined;  // views into the records, which do not move
  for (size_t k = 0; k < count; ++k) {
    const ImageRecord& r = image.records[k];
    if (r.entry == 0) continue;
    const auto [first, fresh] = defined.emplace(r.name, k + 1);
    if (!fresh) {
      error = Cat("record ", std::to_string(k + 1), ": ", r.name, " is already defined by record ",
                  std::to_string(first->second));
      return false;
    }
  }
  return true;
}

bool DecodeRecords(const uint8_t* bytes, size_t count, ModuleImage& out, std::string& error) {
  out.records.resize(count);
  for (size_t k = 0; k < count; ++k) {
    const uint8_t* rec = bytes + kImageHeaderSize + kImageRecordSize * k;
    ImageRecord& r = out.records[k];
    if (!GetName(rec, kRecordNameSize, Cat("record ", std::to_string(k + 1)), r.name, error)) return false;
    r.scope = rec[59];
    r.entry = Get32(rec + 60);
  }
  return true;
}

bool VerifyPcode(ModuleImage& image, std::string& error, bool flow) {
  std::vector<uint32_t> entries;
  for (const ImageRecord& r : image.records) {
    if (r.entry != 0) entries.push_back(r.entry - 1);
  }
  std::sort(entries.begin(), entries.end());
  entries.erase(std::unique(entries.begin(), entries.end()), entries.end());
  PcodeVerifier verifier(image.pcode, image.records.size(), error);
  auto size = static_cast<uint32_t>(image.pcode.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    uint32_t end = i + 1 < entries.size() ? entries[i + 1] : size;
    if (!verifier.Run({entries[i], end, false})) return false;
  }
  if (verifier.staticsUnknown_) {
    error = "MAKESTATICS without a constant count";
    return false;
  }
  FlowScope scope;
  if (!flow) entries.clear();  // a built-in image: the analysis below is skipped
  scope.records = static_cast<uint32_t>(image.records.size());
  scope.statics = static_cast<uint16_t>(std::min(verifier.statics_, 0xFFFF));
  for (size_t i = 0; i < entries.size(); ++i) {
    uint32_t end = i + 1 < entries.size() ? entries[i + 1] : size;
    FlowFailure failure;
    if (!VerifyFlow(image.pcode.data(), entries[i], end, scope, failure)) {
      std::string name;
      for (const ImageRecord& r : image.records) {
        if (r.entry == entries[i] + 1) {
          name = r.name;
          break;
        }
      }
      error = Cat("procedure ", name, ", pcode offset ", std::to_string(failure.at), ": ", failure.reason);
      return false;
    }
  }
  image.symbolOperands = std::move(verifier.symbolOperands_);
  std::sort(image.symbolOperands.begin(), image.symbolOperands.end());
  return true;
}

}  // namespace

std::vector<uint8_t> EncodeImage(const ModuleImage& image) {
  size_t r = image.records.size();
  std::vector<uint8_t> out(kImageHeaderSize + kImageRecordSize * r + image.pcode.size(), 0);
  std::memcpy(out.data(), kMagic, sizeof kMagic);
  Put16(out, 4, kVersion);
  Put16(out, 6, static_cast<uint16_t>(r));
  Put32(out, 8, static_cast<uint32_t>(image.pcode.size()));
  PutName(out, 16, image.name, kModuleNameSize);
  for (size_t k = 0; k < r; ++k) {
    size_t at = kImageHeaderSize + kImageRecordSize * k;
    const ImageRecord& rec = image.records[k];
    PutName(out, at, rec.name, kRecordNameSize);
    out[at + 59] = rec.scope;
    Put32(out, at + 60, rec.entry);
  }
  if (!image.pcode.empty()) {
    std::memcpy(out.data() + kImageHeaderSize + kImageRecordSize * r, image.pcode.data(),
                image.pcode.size());
  }
  Put32(out, 12, Crc32Update(0xFFFFFFFFu, out.data() + 16, out.size() - 16) ^ 0xFFFFFFFFu);
  return out;
}

uint64_t ImageSizeFromHeader(const uint8_t* bytes, std::string& error) {
  if (std::memcmp(bytes, kMagic, sizeof kMagic) != 0) {
    error = "not a module image";
    return 0;
  }
  if (uint16_t version = Get16(bytes + 4); version != kVersion) {
    error = Cat("image version ", std::to_string(version), " is not supported");
    return 0;
  }
  size_t count = Get16(bytes + 6);
  if (count == 0) {
    error = "image has no symbol records";
    return 0;
  }
  uint32_t pcodeSize = Get32(bytes + 8);
  if (pcodeSize > kMaxImagePcode) {
    error = Cat("pcode size ", std::to_string(pcodeSize), " is larger than a module can be");
    return 0;
  }
  return kImageHeaderSize + uint64_t{kImageRecordSize} * count + pcodeSize;
}

// The decoding and checks of an image; `flow` adds the flow analysis.
static bool Decode(const uint8_t* bytes, size_t size, ModuleImage& out, std::string& error, bool flow) {
  out = ModuleImage{};
  if (bytes == nullptr || size < kImageHeaderSize) {
    error = "truncated image";
    return false;
  }
  uint64_t expected = ImageSizeFromHeader(bytes, error);
  if (expected == 0) return false;
  size_t count = Get16(bytes + 6);
  uint32_t pcodeSize = Get32(bytes + 8);
  if (size < expected) {
    error = "truncated image";
    return false;
  }
  if (size > expected) {
    error = Cat("image has ", std::to_string(size - expected), " bytes after its pcode");
    return false;
  }
  if ((Crc32Update(0xFFFFFFFFu, bytes + 16, size - 16) ^ 0xFFFFFFFFu) != Get32(bytes + 12)) {
    error = "bad checksum";
    return false;
  }
  ModuleImage image;
  if (!GetName(bytes + 16, kModuleNameSize, "module", image.name, error)) return false;
  if (!DecodeRecords(bytes, count, image, error)) return false;
  const uint8_t* pcode = bytes + kImageHeaderSize + kImageRecordSize * count;
  image.pcode.assign(pcode, pcode + pcodeSize);
  if (!CheckRecords(image, error) || !VerifyPcode(image, error, flow)) return false;
  out = std::move(image);
  return true;
}

bool DecodeImage(const uint8_t* bytes, size_t size, ModuleImage& out, std::string& error) {
  return Decode(bytes, size, out, error, true);
}

bool DecodeBuiltInImage(const uint8_t* bytes, size_t size, ModuleImage& out, std::string& error) {
  return Decode(bytes, size, out, error, false);
}

bool VerifyImage(ModuleImage& image, std::string& error) {
  if (image.records.empty() || image.records.size() > 0xFFFF) {
    error = Cat("image has ", std::to_string(image.records.size()), " symbol records");
    return false;
  }
  if (image.pcode.size() > kMaxImagePcode) {
    error = Cat("pcode size ", std::to_string(image.pcode.size()), " is larger than a module can be");
    return false;
  }
  const auto writable = [&](const std::string& name, size_t width, const std::string& what) {
    if (name.empty() || name.size() >= width) {
      error = Cat(what, ": name does not fit");
      return false;
    }
    if (std::any_of(name.begin(), name.end(), [](char c) { return (c >= 'a' && c <= 'z') || c == 0; })) {
      error = Cat(what, ": name is not upper case");
      return false;
    }
    return true;
  };
  if (!writable(image.name, kModuleNameSize, "module")) return false;
  for (size_t k = 0; k < image.records.size(); ++k)
    if (!writable(image.records[k].name, kRecordNameSize, Cat("record ", std::to_string(k + 1)))) return false;
  return CheckRecords(image, error) && VerifyPcode(image, error, true);
}

}  // namespace xrt
