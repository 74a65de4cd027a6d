#include "syntax.h"

#include <map>

#include "vm/opcodes.h"

namespace xrt::xasm {

bool IsNameChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '$';
}

bool IsName(std::string_view text) {
  if (text.empty() || text.size() > kMaxNameLength || (text[0] >= '0' && text[0] <= '9')) {
    return false;
  }
  for (char c : text) {
    if (!IsNameChar(c)) return false;
  }
  return true;
}

std::string Upper(std::string_view text) {
  std::string s(text);
  for (char& c : s) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return s;
}

std::string Lower(std::string_view text) {
  std::string s(text);
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

std::optional<uint8_t> OpcodeOf(std::string_view mnemonic) {
  static const std::map<std::string, uint8_t, std::less<>> kByName = [] {
    std::map<std::string, uint8_t, std::less<>> m;
    for (int op = 0; op < 256; ++op) {
      const char* name = InfoOf(static_cast<uint8_t>(op)).mnemonic;
      if (name != nullptr) m.emplace(name, static_cast<uint8_t>(op));
    }
    return m;
  }();
  auto it = kByName.find(Upper(mnemonic));
  if (it == kByName.end()) return std::nullopt;
  return it->second;
}

namespace {

struct ScopeName {
  const char* word;
  uint8_t scope;
};

constexpr ScopeName kScopes[] = {{"public", 0}, {"static", 1}, {"init", 2}, {"exit", 4}};

}  // namespace

std::optional<uint8_t> ScopeOf(std::string_view word) {
  std::string lower = Lower(word);
  for (const ScopeName& s : kScopes) {
    if (lower == s.word) return s.scope;
  }
  return std::nullopt;
}

const char* ScopeWord(uint8_t scope) {
  for (const ScopeName& s : kScopes) {
    if (s.scope == scope) return s.word;
  }
  return nullptr;
}

}  // namespace xrt::xasm
