// The module's symbol records.
#include "compiler/emitter.h"

namespace xrt::cc {

// Numbers the module's names from 1 in order of first use, so record k sits at index k - 1. INIT
// and EXIT procedures get a fresh record outside byName_; past 65535 records, full is set and 1 is
// answered as a filler.
uint16_t Records::Use(const std::string& name) {
  auto it = byName_.find(name);
  if (it != byName_.end()) return it->second;
  if (records_.size() >= 65535) {
    full = true;
    return 1;
  }
  records_.push_back(ImageRecord{name, 0, 0});
  const auto k = static_cast<uint16_t>(records_.size());
  byName_[name] = k;
  return k;
}

uint16_t Records::Define(const std::string& name, uint8_t scope, uint32_t entry) {
  if (scope == 2 || scope == 4) {  // INIT and EXIT records are never shared
    if (records_.size() >= 65535) {
      full = true;
      return 1;
    }
    records_.push_back(ImageRecord{name, scope, entry});
    return static_cast<uint16_t>(records_.size());
  }
  const uint16_t k = Use(name);
  records_[k - 1].scope = scope;
  records_[k - 1].entry = entry;
  return k;
}

}  // namespace xrt::cc
