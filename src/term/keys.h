#pragma once
// Key codes as programs compare them, and the decoder that turns the bytes
// a terminal sends into them.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace xrt::term {

// Key codes. Printable keys are their code-page byte; Ctrl-letters 1-26
// share codes with the movement keys as programs expect.
enum Key : int {
  kKeyNone = 0,
  kKeyHome = 1, kKeyCtrlRight = 2, kKeyPgDn = 3, kKeyRight = 4, kKeyUp = 5, kKeyEnd = 6,
  kKeyDel = 7, kKeyBackspace = 8, kKeyTab = 9, kKeyCtrlEnter = 10, kKeyEnter = 13,
  kKeyPgUp = 18, kKeyLeft = 19, kKeyIns = 22, kKeyCtrlEnd = 23, kKeyDown = 24,
  kKeyCtrlLeft = 26, kKeyEsc = 27, kKeyF1 = 28, kKeyCtrlHome = 29, kKeyCtrlPgDn = 30,
  kKeyCtrlPgUp = 31, kKeyCtrlBackspace = 127,
  kKeyAltEsc = 257, kKeyAltBackspace = 270, kKeyShiftTab = 271, kKeyAltEnter = 284,
  kKeyCtrlUp = 397, kKeyCtrlDown = 401, kKeyCtrlIns = 402, kKeyCtrlDel = 403, kKeyCtrlTab = 404,
  kKeyAltHome = 407, kKeyAltUp = 408, kKeyAltPgUp = 409, kKeyAltLeft = 411, kKeyAltRight = 413,
  kKeyAltEnd = 415, kKeyAltDown = 416, kKeyAltPgDn = 417, kKeyAltIns = 418, kKeyAltDel = 419,
  kKeyAltTab = 421,
  // Ctrl-C as typed (not the Page Down that shares its code): the cancel
  // key when cancelling is on, else 3.
  kKeyInterrupt = 0x10003,
};

// Function key n (1-12) with modifiers: 0 none, 1 Shift, 2 Ctrl, 3 Alt.
int FunctionKey(int n, int modifier);
// Alt with a letter (any case) or digit; 0 for other bytes.
int AltKey(char c);

// Turns terminal input into key codes. Escape sequences come from the
// terminal description (AddSequence) and a built-in list of the common
// xterm, VT and Linux-console sequences; modified keys (CSI 1;m X and
// CSI n;m ~) are decoded from their modifier. An Esc followed by nothing
// within the caller's timeout is Esc; Esc followed by a byte that starts
// no sequence is Alt with that byte. Bytes 128 and above are UTF-8 and are
// turned into the code page by `toCodePage` (1 byte, or 0 when it has none).
class KeyDecoder {
 public:
  using ToCodePage = int (*)(uint32_t codePoint);
  explicit KeyDecoder(ToCodePage toCodePage);

  // Adds a sequence (a terminfo key string); later ones win on a tie.
  void AddSequence(std::string_view bytes, int key);

  // Takes keys out of `pending` (consumed bytes are removed) and appends
  // them to `keys`. Bytes that may still grow into a sequence stay unless
  // `final` (the wait for more timed out, or the input ended).
  void Decode(std::string& pending, bool final, std::vector<int>& keys) const;

 private:
  enum class Match { None, Prefix, Full };
  Match Lookup(std::string_view bytes, int& key, size_t& length) const;
  // A CSI or SS3 sequence decoded from its parts: false when the bytes
  // start none; else its length and key (0: no key of ours), or
  // `incomplete` when more bytes are needed.
  static bool Parametric(std::string_view bytes, int& key, size_t& length, bool& incomplete);
  struct Sequence {
    std::string bytes;
    int key;
  };
  std::vector<Sequence> sequences_;
  ToCodePage toCodePage_;
};

}  // namespace xrt::term
