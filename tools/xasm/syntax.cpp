/*
 * Classifies name characters, folds case, decodes single UTF-8 characters, and looks up opcodes
 * and scopes. Case folding touches ASCII letters only, so results do not depend on the locale. The
 * lookups fold the given word first and then compare exactly, which works only while the stored
 * words keep one case: upper for mnemonics, lower for scope words.
 */
#include "syntax.h"

#include <map>

#include "core/opcodes.h"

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

size_t DecodeUtf8(std::string_view text, size_t at, uint32_t& c) {
  auto lead = static_cast<uint8_t>(text[at]);
  size_t n = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3
                         : (lead & 0xF8) == 0xF0 ? 4 : 0;
  // The subtraction cannot wrap as long as the caller keeps at < text.size(), which reading
  // text[at] needs as well.
  if (n == 0 || text.size() - at < n) return 0;
  static constexpr uint8_t kLeadBits[5] = {0, 0x7F, 0x1F, 0x0F, 0x07};
  // Smallest value each length may carry. The bytes C0 80 decode to 0, which is below 0x80, so the
  // two-byte form is refused as overlong.
  static constexpr uint32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
  c = lead & kLeadBits[n];
  for (size_t k = 1; k < n; ++k) {
    auto next = static_cast<uint8_t>(text[at + k]);
    if ((next & 0xC0) != 0x80) return 0;
    c = (c << 6) | (next & 0x3Fu);
  }
  if (c < kMin[n] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
  return n;
}

std::optional<uint8_t> OpcodeOf(std::string_view mnemonic) {
  static const std::map<std::string, uint8_t, std::less<>> kByName = [] {
    std::map<std::string, uint8_t, std::less<>> m;
    for (int op = 0; op < 256; ++op) {
      const char* name = InfoOf(static_cast<uint8_t>(op)).mnemonic;
      // Opcodes without a mnemonic are skipped. emplace keeps the first entry, so the lowest
      // opcode wins if two share a name.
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
