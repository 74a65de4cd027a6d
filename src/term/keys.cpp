// Terminal input bytes to key codes.
#include "term/keys.h"

#include <cctype>

namespace xrt::term {
namespace {

// Raw terminal bytes are turned into key codes by one loop, Decode, which works through a buffer
// the caller keeps between calls. At an Esc it tries the added sequences first, then the general
// CSI/SS3 form, and last Alt with the next byte or a plain Esc. High bytes are gathered as UTF-8
// and passed through the code-page callback, and other bytes mostly stand for themselves. An
// unfinished sequence stays in the buffer until more bytes arrive or the caller says that the
// input is final.
constexpr char kEsc = 0x1B;

// Modifier bits of a CSI sequence's second parameter minus one.
constexpr int kShift = 1, kAlt = 2, kCtrl = 4;

// A movement key in its plain, Ctrl and Alt forms.
struct Movement {
  // Home and End have several entries because they can arrive with a letter or with either of two
  // numbers.
  char final;  // CSI/SS3 final byte, or 0
  int tilde;   // CSI n ~ number, or 0
  int plain, ctrl, alt;
};
constexpr Movement kMovements[] = {
    {'A', 0, kKeyUp, kKeyCtrlUp, kKeyAltUp},         {'B', 0, kKeyDown, kKeyCtrlDown, kKeyAltDown},
    {'C', 0, kKeyRight, kKeyCtrlRight, kKeyAltRight}, {'D', 0, kKeyLeft, kKeyCtrlLeft, kKeyAltLeft},
    {'H', 1, kKeyHome, kKeyCtrlHome, kKeyAltHome},     {'F', 4, kKeyEnd, kKeyCtrlEnd, kKeyAltEnd},
    {0, 7, kKeyHome, kKeyCtrlHome, kKeyAltHome},       {0, 8, kKeyEnd, kKeyCtrlEnd, kKeyAltEnd},
    {0, 2, kKeyIns, kKeyCtrlIns, kKeyAltIns},          {0, 3, kKeyDel, kKeyCtrlDel, kKeyAltDel},
    {0, 5, kKeyPgUp, kKeyCtrlPgUp, kKeyAltPgUp},       {0, 6, kKeyPgDn, kKeyCtrlPgDn, kKeyAltPgDn},
};

// Function keys: CSI/SS3 final byte or CSI n ~ number.
struct Function {
  char final;
  int tilde;
  int n;
};
constexpr Function kFunctions[] = {
    {'P', 11, 1}, {'Q', 12, 2}, {'R', 13, 3}, {'S', 14, 4}, {0, 15, 5},  {0, 17, 6},
    {0, 18, 7},   {0, 19, 8},   {0, 20, 9},   {0, 21, 10},  {0, 23, 11}, {0, 24, 12},
};

// Ctrl wins when both bits are set, and Shift alone gives the plain key.
int WithModifier(const Movement& m, int mod) {
  if (mod & kCtrl) return m.ctrl;
  if (mod & kAlt) return m.alt;
  return m.plain;
}

// Turns the modifier bits into the 0-3 index FunctionKey takes. Combinations collapse to one: Ctrl
// with Shift (5) counts as Ctrl.
int FunctionModifier(int mod) {
  if (mod & kCtrl) return 2;
  if (mod & kAlt) return 3;
  if (mod & kShift) return 1;
  return 0;
}

// The key of a CSI/SS3 sequence by its final byte or tilde number; 0 when
// the sequence means no key of ours.
int KeyOf(char final, int tilde, int mod) {
  if (final == 'Z') return kKeyShiftTab;
  if (final == 'M' && tilde < 0) return kKeyEnter;  // keypad Enter (SS3 M)
  for (const Movement& m : kMovements)
    if ((final != '~' && final == m.final) || (final == '~' && tilde == m.tilde)) return WithModifier(m, mod);
  for (const Function& f : kFunctions)
    if ((final != '~' && final == f.final) || (final == '~' && tilde == f.tilde)) return FunctionKey(f.n, FunctionModifier(mod));
  return 0;
}

}  // namespace

// Apart from plain F1 the codes are negative, in blocks of ten per modifier: F2 is -1, Shift-F1
// -10, Alt-F10 -39. F11 and F12 follow in pairs from -40, so Alt-F12 is -47 and no two codes
// collide.
int FunctionKey(int n, int modifier) {
  if (n < 1 || n > 12 || modifier < 0 || modifier > 3) return 0;
  if (n <= 10) {
    if (modifier == 0) return n == 1 ? kKeyF1 : -(n - 1);
    return -(modifier * 10 + n - 1);
  }
  return -(40 + modifier * 2 + (n - 11));
}

int AltKey(char c) {
  static constexpr const char* kRows[] = {"QWERTYUIOP", "ASDFGHJKL", "ZXCVBNM"};
  static constexpr int kScan[] = {16, 30, 44};
  const char u = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // A letter's code is its row's start plus its place in the row: S is 256 + 30 + 1 = 287.
  for (int r = 0; r < 3; ++r)
    for (int i = 0; kRows[r][i]; ++i)
      if (kRows[r][i] == u) return 256 + kScan[r] + i;
  if (c >= '1' && c <= '9') return 376 + (c - '1');
  if (c == '0') return 385;
  return 0;
}

KeyDecoder::KeyDecoder(ToCodePage toCodePage) : toCodePage_(toCodePage) {}

void KeyDecoder::AddSequence(std::string_view bytes, int key) {
  if (bytes.size() < 2 || bytes[0] != kEsc) return;  // single bytes decode by themselves
  for (Sequence& s : sequences_)
    if (s.bytes == bytes) {
      // Replacing the key in place keeps each byte string in the list once.
      s.key = key;
      return;
    }
  sequences_.push_back({std::string(bytes), key});
}

// ESC [ params final, ESC O final, ESC [ [ letter (the Linux console's F1-F5).
bool KeyDecoder::Parametric(std::string_view b, int& key, size_t& length, bool& incomplete) {
  incomplete = false;
  length = 0;
  // From here on, true with key 0 means a well-formed sequence without a key; Decode still removes
  // it whole, so its bytes don't show up as typed characters.
  key = 0;
  if (b.size() < 2 || b[0] != kEsc || (b[1] != '[' && b[1] != 'O')) return false;
  if (b.size() < 3) {
    incomplete = true;
    return true;
  }
  if (b[1] == 'O') {
    length = 3;
    key = KeyOf(b[2], -1, 0);
    return true;
  }
  if (b[2] == '[') {
    if (b.size() < 4) {
      incomplete = true;
      return true;
    }
    length = 4;
    key = b[3] >= 'A' && b[3] <= 'E' ? FunctionKey(b[3] - 'A' + 1, 0) : 0;
    return true;
  }
  int params[2] = {0, 0};
  int count = 0;
  size_t i = 2;
  for (; i < b.size(); ++i) {
    const char c = b[i];
    if (c >= '0' && c <= '9') {
      // Parameters after the second are skipped, and a value stops growing once it reaches 10000,
      // so long digit runs cannot overflow.
      if (count < 2 && params[count] < 10000) params[count] = params[count] * 10 + (c - '0');
    } else if (c == ';') {
      ++count;
    } else if (c < 0x20 || c > 0x3F) {
      break;  // the final byte (bytes 0x20-0x3F are markers and intermediates)
    }
  }
  if (i >= b.size()) {
    incomplete = true;
    return true;
  }
  length = i + 1;
  // A missing parameter stays 0 and means no modifier. ESC [ 1;5C gives 5 - 1 = 4, the Ctrl bit,
  // and so Ctrl-Right.
  const int mod = params[1] > 1 ? params[1] - 1 : 0;  // 1 + the modifier bits
  key = KeyOf(b[i], b[i] == '~' ? params[0] : -1, mod);
  return true;
}

// The longest added sequence that the input starts with wins, and a full match beats a prefix
// whatever the list order. The key is set only on a full match; otherwise the length is 0.
KeyDecoder::Match KeyDecoder::Lookup(std::string_view bytes, int& key, size_t& length) const {
  Match result = Match::None;
  size_t best = 0;
  for (const Sequence& s : sequences_) {
    if (s.bytes.size() > bytes.size()) {
      if (s.bytes.compare(0, bytes.size(), bytes) == 0 && result == Match::None) result = Match::Prefix;
    } else if (bytes.compare(0, s.bytes.size(), s.bytes) == 0 && s.bytes.size() >= best) {
      best = s.bytes.size();
      key = s.key;
      result = Match::Full;
    }
  }
  length = best;
  return result;
}

void KeyDecoder::Decode(std::string& pending, bool final, std::vector<int>& keys) const {
  size_t at = 0;
  while (at < pending.size()) {
    std::string_view rest(pending.data() + at, pending.size() - at);
    const unsigned char b = static_cast<unsigned char>(rest[0]);
    if (b == kEsc) {
      if (rest.size() == 1) {
        // A lone Esc may be the start of a sequence, so it waits for the final call.
        if (!final) break;
        keys.push_back(kKeyEsc);
        ++at;
        continue;
      }
      int key = 0;
      size_t length = 0;
      bool incomplete = false;
      Match m = Lookup(rest, key, length);
      if (m != Match::Full) {
        size_t plen = 0;
        int pkey = 0;
        const bool parametric = Parametric(rest, pkey, plen, incomplete);
        // A complete parametric sequence is taken even if the bytes are also a prefix of a longer
        // added one.
        if (parametric && !incomplete) {
          key = pkey;
          length = plen;
          m = Match::Full;
        } else if (incomplete || m == Match::Prefix) {
          // Breaking leaves the Esc and what follows in the buffer. On the final call the bytes
          // are read as Alt or Esc instead: ESC O becomes Alt-O.
          if (!final) break;
          m = Match::None;
        }
      }
      if (m == Match::Full) {
        if (key != 0) keys.push_back(key);
        at += length;
        continue;
      }
      const char next = rest[1];
      int alt = AltKey(next);
      if (next == '\r') alt = kKeyAltEnter;
      if (next == 0x7F || next == 0x08) alt = kKeyAltBackspace;
      if (next == '\t') alt = kKeyAltTab;
      if (alt != 0) {
        keys.push_back(alt);
        at += 2;
      } else {
        // Only the Esc is consumed, so the next byte is decoded afresh: ESC ESC [ A gives Esc,
        // then Up.
        keys.push_back(kKeyEsc);
        ++at;
      }
      continue;
    }
    if (b >= 0x80) {
      const size_t need = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
      if (need == 1) {  // a stray continuation byte
        ++at;
        continue;
      }
      if (rest.size() < need) {
        if (!final) break;
        // A character cut off at the end of input is dropped.
        at = pending.size();
        break;
      }
      // The mask keeps the lead byte's payload bits, five for a two-byte character. C3 A9 gives 3,
      // then 3 * 64 + 41 = 233.
      uint32_t cp = b & (0x7F >> need);
      bool valid = true;
      for (size_t k = 1; k < need; ++k) {
        const unsigned char c = static_cast<unsigned char>(rest[k]);
        if ((c & 0xC0) != 0x80) valid = false;
        cp = (cp << 6) | (c & 0x3F);
      }
      if (!valid) {
        // Skipping just the lead byte keeps a following ordinary key: C3 then "A" still yields
        // "A".
        ++at;
        continue;
      }
      at += need;
      // A character the callback maps to 0 is consumed without a key, as are all of them when the
      // callback is null.
      if (int k = toCodePage_ ? toCodePage_(cp) : 0) keys.push_back(k);
      continue;
    }
    ++at;
    if (b == 0x7F) keys.push_back(kKeyBackspace);
    else if (b == 0x03) keys.push_back(kKeyInterrupt);
    else if (b != 0) keys.push_back(b);
  }
  // Erasing once at the end keeps the views into the buffer valid during the loop. After a final
  // call nothing is left.
  pending.erase(0, at);
}

}  // namespace xrt::term
