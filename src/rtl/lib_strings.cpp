// The string functions of the standard library. Strings are Windows-1252
// bytes; results are new strings, or the argument itself where nothing
// changes.
#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "rtl/collate.h"
#include "rtl/dates.h"
#include "rtl/library.h"
#include "rtl/numbers.h"
#include "core/stack.h"

namespace xrt {
namespace {

constexpr uint8_t kSoftCr = 141;  // the line end a memo editor inserts when it wraps

std::string_view TextOf(const Item* it) { return {StringBytes(*it), it->StringLength()}; }

void ReturnText(std::string_view s) {
  char* out = NewString(static_cast<uint32_t>(s.size()));
  if (!s.empty()) std::memcpy(out, s.data(), s.size());
}

// The text PADR and its kin pad: a string as it is, a number as shown
// without its leading blanks, a date or logical as shown. False for any other type.
bool PadSource(const Item* it, std::string& out) {
  if (IsTextItem(it)) {
    out.assign(TextOf(it));
    return true;
  }
  if (IsNumberItem(it) || it->type == TY_DATE || it->type == TY_LOGICAL) {
    const Text t = ItemToText(*it, false);
    out.assign(t.text, t.length);
    if (IsNumberItem(it)) out.erase(0, out.find_first_not_of(' ') == std::string::npos ? 0 : out.find_first_not_of(' '));
    return true;
  }
  return false;
}

enum class Side { Right, Left, Center };

template <Side S, uint16_t Sub>
uint16_t Pad() {
  std::string text;
  if (!PadSource(ParamValue(1), text) || !IsNumberItem(ParamValue(2))) return ArgError(Sub);
  const int32_t n = IntParam(2, 0);
  const size_t width = n > 0 ? static_cast<size_t>(n) : 0;
  if (width > kMaxStringLength) return TooLongError(Sub);
  const char* fill = ParamString(3);
  const char f = fill && ParamLength(3) ? fill[0] : ' ';
  if (text.size() >= width) {
    ReturnText(std::string_view(text).substr(0, width));
    return 0;
  }
  const size_t room = width - text.size();
  const size_t left = S == Side::Right ? 0 : S == Side::Left ? room : room / 2;
  char* out = NewString(static_cast<uint32_t>(width));
  std::memset(out, f, width);
  if (!text.empty()) std::memcpy(out + left, text.data(), text.size());
  return 0;
}

uint16_t ALLTRIM() {
  const Item* s = ParamValue(1);
  if (!IsTextItem(s)) return ArgError(kSubAlltrim);
  const std::string_view t = TextOf(s);
  const size_t lead = SkipBlanks(t.data(), t.size());
  const size_t end = lead + TrimRightLength(t.data() + lead, t.size() - lead);
  if (lead == 0 && end == t.size()) ReturnItem(*s);
  else ReturnText(t.substr(lead, end - lead));
  return 0;
}

uint16_t RIGHT() {
  const Item* s = ParamValue(1);
  if (!IsTextItem(s) || !IsNumberItem(ParamValue(2))) return ArgError(kSubRight);
  const int32_t n = IntParam(2, 0);
  const std::string_view t = TextOf(s);
  if (n >= 0 && static_cast<uint32_t>(n) >= t.size()) ReturnItem(*s);
  else ReturnText(n > 0 ? t.substr(t.size() - static_cast<uint32_t>(n)) : std::string_view{});
  return 0;
}

// AT(needle, haystack [, start]): the search begins at byte `start` (from
// 1; 0 or less counts as 1) and the answer counts from the string's start.
uint16_t AT() {
  const Item* needle = ParamValue(1);
  const Item* hay = ParamValue(2);
  const Item* start = ParamValue(3);
  if (!IsTextItem(needle) || !IsTextItem(hay) || (start->type != TY_NIL && !IsNumberItem(start)))
    return ArgError(kSubAt);
  const std::string_view n = TextOf(needle), h = TextOf(hay);
  const int32_t from = IntParam(3, 1);
  const size_t offset = from > 1 ? static_cast<size_t>(from - 1) : 0;
  size_t at = std::string_view::npos;
  if (!n.empty() && offset < h.size()) at = h.find(n, offset);
  ReturnInteger(at == std::string_view::npos ? 0 : static_cast<int32_t>(at + 1));
  return 0;
}

uint16_t RAT() {
  const Item* needle = ParamValue(1);
  const Item* hay = ParamValue(2);
  if (!IsTextItem(needle) || !IsTextItem(hay)) return ArgError(kSubRat);
  const std::string_view n = TextOf(needle), h = TextOf(hay);
  const size_t at = n.empty() ? std::string_view::npos : h.rfind(n);
  ReturnInteger(at == std::string_view::npos ? 0 : static_cast<int32_t>(at + 1));
  return 0;
}

// STRTRAN(s, search [, replace [, first [, count]]]): replaces the
// occurrences from the first-th on (1 when absent), at most count of them
// (all when absent). An empty search changes nothing.
uint16_t STRTRAN() {
  const Item* s = ParamValue(1);
  const Item* search = ParamValue(2);
  const Item* replace = ParamValue(3);
  if (!IsTextItem(s) || !IsTextItem(search) || (replace->type != TY_NIL && !IsTextItem(replace)))
    return ArgError(kSubStrtran);
  const std::string_view t = TextOf(s), what = TextOf(search);
  const std::string_view with = IsTextItem(replace) ? TextOf(replace) : std::string_view{};
  const int32_t first = IntParam(4, 1);
  const int32_t count = IntParam(5, -1);
  if (what.empty() || count == 0) {
    ReturnItem(*s);
    return 0;
  }
  // Calls replaced(at) for each occurrence that is replaced, in order;
  // answers how many were.
  auto walk = [&](auto&& replaced) {
    int64_t seen = 0, done = 0;
    for (size_t pos = 0; pos < t.size() && (count < 0 || done < count);) {
      const size_t at = t.find(what, pos);
      if (at == std::string_view::npos) break;
      if (++seen >= first) {
        replaced(at);
        ++done;
      }
      pos = at + what.size();
    }
    return done;
  };
  // The length is known before anything is built, so a result longer than
  // a string may be is refused without building it.
  const int64_t done = walk([](size_t) {});
  if (done == 0) {
    ReturnItem(*s);
    return 0;
  }
  const auto growth = static_cast<int64_t>(with.size()) - static_cast<int64_t>(what.size());
  const int64_t length = static_cast<int64_t>(t.size()) + done * growth;
  if (length > int64_t{kMaxStringLength}) return TooLongError(kSubStrtran);
  std::string out;
  out.reserve(static_cast<size_t>(length));
  size_t kept = 0;  // t is copied up to here
  walk([&](size_t at) {
    out.append(t.substr(kept, at - kept));
    out.append(with);
    kept = at + what.size();
  });
  out.append(t.substr(kept));
  ReturnText(out);
  return 0;
}

// STUFF(s, start, delete, insert): start counts from 1 and is kept within
// 1 .. length + 1; delete is kept within 0 .. what follows start.
uint16_t STUFF() {
  const Item* s = ParamValue(1);
  const Item* ins = ParamValue(4);
  if (!IsTextItem(s) || !IsNumberItem(ParamValue(2)) || !IsNumberItem(ParamValue(3)) ||
      (ins->type != TY_NIL && !IsTextItem(ins)))
    return ArgError(kSubStuff);
  const std::string_view t = TextOf(s);
  const std::string_view with = IsTextItem(ins) ? TextOf(ins) : std::string_view{};
  const int64_t start = std::clamp<int64_t>(IntParam(2, 1), 1, static_cast<int64_t>(t.size()) + 1) - 1;
  const int64_t del = std::clamp<int64_t>(IntParam(3, 0), 0, static_cast<int64_t>(t.size()) - start);
  if (t.size() - static_cast<size_t>(del) + with.size() > kMaxStringLength) return TooLongError(kSubStuff);
  std::string out(t.substr(0, static_cast<size_t>(start)));
  out.append(with);
  out.append(t.substr(static_cast<size_t>(start + del)));
  ReturnText(out);
  return 0;
}

// STRZERO(n [, w [, d]]): STR's text with the leading blanks as zeros and a
// minus sign, if any, in front of them. A field of asterisks stays as it is.
uint16_t STRZERO() {
  const Item* n = ParamValue(1);
  const Item* w = ParamValue(2);
  const Item* d = ParamValue(3);
  if (!IsNumberItem(n) || (w->type != TY_NIL && !IsNumberItem(w)) || (d->type != TY_NIL && !IsNumberItem(d)))
    return ArgError(kSubStrzero);
  NumberShape shape = w->type == TY_NIL   ? StrShape(*n)
                      : d->type == TY_NIL ? StrShape(*n, IntParam(2, 10))
                                          : StrShape(*n, IntParam(2, 10), IntParam(3, 0));
  if (shape.width <= 0) shape.width = 10;
  std::string text(static_cast<size_t>(shape.width), ' ');
  FormatNumber(*n, shape, text.data());
  const size_t digits = text.find_first_not_of(' ');
  if (digits != std::string::npos && digits > 0) {
    const bool negative = text[digits] == '-';
    std::fill(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(digits), '0');
    if (negative) {
      text[digits] = '0';
      text[0] = '-';
    }
  }
  ReturnText(text);
  return 0;
}

// HARDCR(s): every soft line end (141, 10) becomes a hard one (13, 10).
uint16_t HARDCR() {
  const Item* s = ParamValue(1);
  if (!IsTextItem(s)) return ArgError(kSubHardcr);
  std::string out(TextOf(s));
  for (size_t i = 0; i + 1 < out.size(); ++i)
    if (static_cast<uint8_t>(out[i]) == kSoftCr && out[i + 1] == '\n') out[i] = '\r';
  ReturnText(out);
  return 0;
}

// MEMOTRAN(s [, hard [, soft]]): hard line ends (13, 10) become `hard` (";"
// when absent) and soft ones (141, 10) `soft` (a blank when absent); each
// replacement is the first byte of the text given, or nothing for "".
uint16_t MEMOTRAN() {
  const Item* s = ParamValue(1);
  if (!IsTextItem(s)) return ArgError(kSubMemotran);
  const Item* hard = ParamValue(2);
  const Item* soft = ParamValue(3);
  const std::string_view h = IsTextItem(hard) ? TextOf(hard).substr(0, 1) : ";";
  const std::string_view o = IsTextItem(soft) ? TextOf(soft).substr(0, 1) : " ";
  const std::string_view t = TextOf(s);
  std::string out;
  out.reserve(t.size());
  for (size_t i = 0; i < t.size(); ++i) {
    const uint8_t c = static_cast<uint8_t>(t[i]);
    if ((c == '\r' || c == kSoftCr) && i + 1 < t.size() && t[i + 1] == '\n') {
      out.append(c == '\r' ? h : o);
      ++i;
    } else {
      out.push_back(t[i]);
    }
  }
  ReturnText(out);
  return 0;
}

}  // namespace

std::vector<std::string> MemoLayout(std::string_view t, size_t width, size_t tab, bool wrap, MemoPlaces* places) {
  std::vector<std::string> lines;
  std::string line;
  std::vector<uint32_t> from;  // source offset of each column of `line`
  uint32_t lineStart = 0;
  bool pending = false;  // a line is open (it may be empty)
  auto emit = [&](std::string text, std::vector<uint32_t> columns) {
    if (places) {
      places->starts.push_back(lineStart);
      places->columns.push_back(std::move(columns));
    }
    lines.push_back(std::move(text));
  };
  for (size_t i = 0; i < t.size(); ++i) {
    const uint8_t c = static_cast<uint8_t>(t[i]);
    if ((c == '\r' || c == kSoftCr) && i + 1 < t.size() && t[i + 1] == '\n') {
      ++i;
      if (c == kSoftCr) {
        if (line.empty()) lineStart = static_cast<uint32_t>(i + 1);
        continue;
      }
      emit(line, from);
      line.clear();
      from.clear();
      lineStart = static_cast<uint32_t>(i + 1);
      pending = false;
      continue;
    }
    pending = true;
    if (c == '\t') {
      const size_t stop = (line.size() / tab + 1) * tab;
      const size_t n = std::min(stop, width) - std::min(line.size(), width);
      line.append(n, ' ');
      from.insert(from.end(), n, static_cast<uint32_t>(i));
    } else {
      line.push_back(static_cast<char>(c));
      from.push_back(static_cast<uint32_t>(i));
    }
    if (line.size() <= width) continue;
    // The line passed the width: keep `width` columns or up to the last blank.
    size_t cut = width;
    size_t next = width;
    if (wrap) {
      const size_t blank = line.find_last_of(' ', width);
      if (blank != std::string::npos && blank > 0) {
        cut = line.find_last_not_of(' ', blank) == std::string::npos ? 0 : line.find_last_not_of(' ', blank) + 1;
        next = blank + 1;
      }
    }
    emit(line.substr(0, cut), std::vector<uint32_t>(from.begin(), from.begin() + static_cast<long>(cut)));
    line.erase(0, next);
    from.erase(from.begin(), from.begin() + static_cast<long>(next));
    if (wrap) {
      const size_t lead = line.find_first_not_of(' ') == std::string::npos ? line.size() : line.find_first_not_of(' ');
      line.erase(0, lead);
      from.erase(from.begin(), from.begin() + static_cast<long>(lead));
    }
    lineStart = from.empty() ? static_cast<uint32_t>(i + 1) : from.front();
  }
  if (pending || !line.empty()) emit(line, from);
  return lines;
}

namespace {

// The lines a memo shows in a window `width` columns wide: tabs expand to
// the next multiple of `tab`; a hard line end ends a line; a soft one is
// dropped. With `wrap`, a line that would pass the width breaks after its
// last blank (the word moves down; the blanks at the break go), or at the
// width when it has none; without it, the line breaks at the width.
std::vector<std::string> MemoLines(std::string_view t, size_t width, size_t tab, bool wrap) {
  return MemoLayout(t, width, tab, wrap, nullptr);
}

struct MemoShape {
  size_t width, tab;
  bool wrap;
};

// Width (79 when absent; 4 to 254), tab size (4 when absent; 1 to width -
// 1) and word wrap (.T. when absent) from parameters w, t and r.
MemoShape ShapeOf(int w, int t, int r) {
  MemoShape s;
  s.width = static_cast<size_t>(std::clamp<int32_t>(IntParam(w, 79), 4, 254));
  s.tab = static_cast<size_t>(std::clamp<int32_t>(IntParam(t, 4), 1, static_cast<int32_t>(s.width) - 1));
  const Item* wrap = ParamValue(r);
  s.wrap = wrap->type != TY_LOGICAL || wrap->v.i != 0;
  return s;
}

// MLCOUNT(s [, width [, tab [, wrap]]]): the number of lines.
uint16_t MLCOUNT() {
  const Item* s = ParamValue(1);
  if (!IsTextItem(s)) return ArgError(kSubMlcount);
  const MemoShape shape = ShapeOf(2, 3, 4);
  ReturnInteger(static_cast<int32_t>(MemoLines(TextOf(s), shape.width, shape.tab, shape.wrap).size()));
  return 0;
}

// MEMOLINE(s [, width [, line [, tab [, wrap]]]]): line `line` (from 1),
// padded with blanks to the width; blanks past the last line.
uint16_t MEMOLINE() {
  const Item* s = ParamValue(1);
  if (!IsTextItem(s)) return ArgError(kSubMemoline);
  const MemoShape shape = ShapeOf(2, 4, 5);
  const int32_t n = IntParam(3, 1);
  const std::vector<std::string> lines = MemoLines(TextOf(s), shape.width, shape.tab, shape.wrap);
  std::string line = n >= 1 && static_cast<size_t>(n) <= lines.size() ? lines[static_cast<size_t>(n - 1)] : "";
  line.resize(shape.width, ' ');
  ReturnText(line);
  return 0;
}

// DESCEND(x): a value that orders in reverse: a string byte by byte through
// the reversed collation order (each byte becomes the first byte of the
// mirrored weight, so bytes of one weight become one byte), a number negated, a date as its negated day
// number, a logical inverted; NIL stays NIL.
uint16_t DESCEND() {
  const Item* x = ParamValue(1);
  if (IsTextItem(x)) {
    const std::string_view t = TextOf(x);
    char* out = NewString(static_cast<uint32_t>(t.size()));
    for (size_t i = 0; i < t.size(); ++i) out[i] = static_cast<char>(DescendChar(static_cast<uint8_t>(t[i])));
  } else if (x->type == TY_INTEGER && x->v.i != INT32_MIN) {
    ReturnInteger(-x->v.i, x->width);
  } else if (IsNumberItem(x)) {
    Item r = *x;
    r.type = TY_DOUBLE;
    r.v.d = -NumberOf(x);
    ReturnItem(r);
  } else if (x->type == TY_DATE) {
    ReturnInteger(-x->v.i);
  } else if (x->type == TY_LOGICAL) {
    ReturnLogical(x->v.i == 0);
  } else if (x->type != TY_NIL) {
    return ArgError(kSubDescend);
  }
  return 0;
}

// The plain capital of a letter (accented Windows-1252 letters lose their
// accent), or 0 for anything else.
char BaseLetter(uint8_t c) {
  c = UpperChar(c);
  if (c >= 'A' && c <= 'Z') return static_cast<char>(c);
  static constexpr struct {
    uint8_t from, to;
    char letter;
  } kAccented[] = {{0xC0, 0xC5, 'A'}, {0xC7, 0xC7, 'C'}, {0xC8, 0xCB, 'E'}, {0xCC, 0xCF, 'I'},
                   {0xD1, 0xD1, 'N'}, {0xD2, 0xD6, 'O'}, {0xD9, 0xDC, 'U'}, {0xDD, 0xDD, 'Y'},
                   {0x8A, 0x8A, 'S'}, {0x8E, 0x8E, 'Z'}, {0x9F, 0x9F, 'Y'}};
  for (const auto& r : kAccented)
    if (c >= r.from && c <= r.to) return r.letter;
  return 0;
}

// SOUNDEX(s): the first letter and three digits of the sounds that follow
// (B F P V 1, C G J K Q S X Z 2, D T 3, L 4, M N 5, R 6); vowels separate
// equal codes, H and W do not; padded with zeros. Characters that are not
// letters are skipped; a text without letters gives "0000".
uint16_t SOUNDEX() {
  const Item* s = ParamValue(1);
  if (!IsTextItem(s)) return ArgError(kSubSoundex);
  static constexpr char kCodes[] = "01230120022455012623010202";  // A .. Z
  char out[5] = "0000";
  size_t n = 0;
  char last = 0;
  for (char raw : TextOf(s)) {
    const char c = BaseLetter(static_cast<uint8_t>(raw));
    if (!c) continue;
    const char code = kCodes[c - 'A'];
    if (n == 0) {
      out[n++] = c;
      last = code;
      continue;
    }
    if (c == 'H' || c == 'W') continue;
    if (code != '0' && code != last) out[n++] = code;
    last = code;
    if (n == 4) break;
  }
  ReturnText(std::string_view(out, 4));
  return 0;
}

constexpr NativeDef kNatives[] = {
    {"ALLTRIM", ALLTRIM},
    {"PADR", Pad<Side::Right, kSubPadr>},
    {"PAD", Pad<Side::Right, kSubPadr>},
    {"PADL", Pad<Side::Left, kSubPadl>},
    {"PADC", Pad<Side::Center, kSubPadc>},
    {"RIGHT", RIGHT},
    {"AT", AT},
    {"RAT", RAT},
    {"STRTRAN", STRTRAN},
    {"STUFF", STUFF},
    {"STRZERO", STRZERO},
    {"HARDCR", HARDCR},
    {"MEMOTRAN", MEMOTRAN},
    {"MLCOUNT", MLCOUNT},
    {"MEMOLINE", MEMOLINE},
    {"DESCEND", DESCEND},
    {"SOUNDEX", SOUNDEX},
};

}  // namespace

uint8_t DescendChar(uint8_t c) {
  // The distinct weights in order; weight i of k maps to the first byte
  // (the smallest) of weight k - 1 - i.
  static const auto table = [] {
    std::array<int, 256> first;
    first.fill(-1);
    for (int b = 255; b >= 0; --b) first[SpanishWeight(static_cast<uint8_t>(b))] = b;
    std::vector<int> weights;
    for (int w = 0; w < 256; ++w)
      if (first[static_cast<size_t>(w)] >= 0) weights.push_back(w);
    std::array<uint8_t, 256> mirror{};
    for (int b = 0; b < 256; ++b) {
      const int w = SpanishWeight(static_cast<uint8_t>(b));
      const size_t i = static_cast<size_t>(std::lower_bound(weights.begin(), weights.end(), w) - weights.begin());
      mirror[static_cast<size_t>(b)] = static_cast<uint8_t>(first[static_cast<size_t>(weights[weights.size() - 1 - i])]);
    }
    return mirror;
  }();
  return table[c];
}

std::span<const NativeDef> StringNatives() { return kNatives; }

}  // namespace xrt
