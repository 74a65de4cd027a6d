// The link check: the calls that the link step would leave without a
// function, found before anything runs.
#include <algorithm>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>

#include "core/opcodes.h"
#include "host/executable.h"

namespace xrt {
namespace {

uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// Size of the instruction at `p` (at most `room` bytes), or 0 when it does
// not fit. A block instruction counts only its header: its body follows it
// in the same byte run and is walked as part of the procedure.
uint32_t InstructionSize(const uint8_t* p, uint32_t room) {
  const OperandKind kind = InfoOf(p[0]).kind;
  uint32_t size = 1 + static_cast<uint32_t>(OperandPrefixSize(kind));
  if (kind == OperandKind::STR && room >= 2) size += p[1] + 1u;
  return size <= room ? size : 0;
}

}  // namespace

std::vector<MissingFunction> FindMissingFunctions(const std::vector<ModuleImage>& modules,
                                                  std::span<const NativeDef> natives, size_t walked) {
  // Views of the names, which outlive the check: this runs at every start.
  std::unordered_set<std::string_view> known(natives.size() * 2);
  for (const ModuleImage& m : modules)
    for (const ImageRecord& r : m.records)
      if (r.entry != 0 && r.scope == 0) known.insert(r.name);
  for (const NativeDef& n : natives) known.insert(n.name);

  std::vector<MissingFunction> missing;
  for (size_t k = 0; k < modules.size() && k < walked; ++k) {
    const ModuleImage& m = modules[k];
    std::vector<uint32_t> starts;
    for (const ImageRecord& r : m.records)
      if (r.entry != 0) starts.push_back(r.entry - 1);
    std::sort(starts.begin(), starts.end());
    std::set<std::pair<uint32_t, std::string>> seen;  // (line, name) per module
    for (size_t s = 0; s < starts.size(); ++s) {
      const uint32_t end = s + 1 < starts.size() ? starts[s + 1] : static_cast<uint32_t>(m.pcode.size());
      uint32_t line = 0;
      for (uint32_t pos = starts[s]; pos < end;) {
        const uint8_t* p = m.pcode.data() + pos;
        const uint32_t size = InstructionSize(p, end - pos);
        if (size == 0) break;
        if (p[0] == OP_LINE) line = Get16(p + 1);
        if (p[0] == OP_PUSHFUNC) {
          const uint16_t record = Get16(p + 1);
          if (record >= 1 && record <= m.records.size()) {
            const ImageRecord& r = m.records[record - 1];
            if (r.entry == 0 && !known.count(r.name) && seen.insert({line, r.name}).second)
              missing.push_back({k, r.name, line});
          }
        }
        pos += size;
      }
    }
  }
  return missing;
}

}  // namespace xrt
