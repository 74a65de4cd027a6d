// The editing model of a Get: masks, cursor moves, typing and deleting over
// the edit buffer, and the value the buffer stands for.
#include "screen/get_editor.h"

#include <cstdlib>
#include <cstring>

#include "core/charcase.h"
#include "rtl/collate.h"

namespace xrt {
namespace {

// CharClass gives bit flags, so one character can belong to several classes, such as letter and
// yes.
bool IsDigit(uint8_t c) { return CharClass(c) & kClassDigit; }
bool IsLetter(uint8_t c) { return CharClass(c) & kClassLetter; }
bool IsYes(uint8_t c) { return CharClass(c) & kClassYes; }
bool IsNo(uint8_t c) { return CharClass(c) & kClassNo; }
bool IsSign(uint8_t c) { return c == '-' || c == '+'; }

}  // namespace

// Decides which template characters can be typed over; the rest are literals. It depends on the
// type: X is editable in a character get but a literal in a numeric one.
bool IsEditMask(char type, uint8_t c) {
  switch (type) {
    case 'N':
    case 'D': return c == '9' || c == '#' || c == '$' || c == '*';
    case 'L': return c == 'L' || c == 'Y' || c == '#';
    // strchr also finds the terminating zero of its string, so a zero byte has to be ruled out
    // first.
    default: return c != 0 && std::strchr("9#ALNXY!", c) != nullptr;
  }
}

void GetEditor::Start(char type, const std::string& tmpl, const PictureFunctions& functions, const std::string& text) {
  type_ = type;
  tmpl_ = tmpl;
  f_ = functions;
  buffer_.clear();
  // Needs the type, template and functions set above, as they decide which positions are literals.
  SetBuffer(text);
  decPos_ = npos;
  if (type_ == 'N') {
    size_t point = tmpl_.find('.');
    // The index of the point in the template, 3 for "999.99". It stays npos for other types and
    // for whole numbers.
    if (point != std::string::npos) decPos_ = static_cast<uint32_t>(point);
  }
  changed_ = typeOut_ = rejected_ = false;
  // Numbers, and gets with the keep function, are replaced as a whole when the first key is typed
  // at the first position.
  clear_ = type_ == 'N' || f_.keep;
  uint32_t first = FirstEditable();
  pos_ = first == npos ? 0 : first;
}

// Restores a state over a buffer that is already set, since the position is checked against its
// size.
void GetEditor::Load(const State& s) {
  changed_ = s.changed;
  clear_ = s.clear;
  typeOut_ = s.typeOut;
  rejected_ = s.rejected;
  // A position past the end is valid only after typing ran out; otherwise SetPos brings it back to
  // the last editable one.
  if (s.pos >= buffer_.size()) {
    pos_ = static_cast<uint32_t>(buffer_.size());
    if (!typeOut_) SetPos(s.pos);
  } else {
    SetPos(s.pos);
  }
  // Set again because SetPos clears it.
  typeOut_ = s.typeOut;
}

// False past the template's end, so callers may pass the position one after the last.
bool GetEditor::Editable(uint32_t i) const {
  return i < tmpl_.size() && IsEditMask(type_, static_cast<uint8_t>(tmpl_[i]));
}

// Keeps the buffer exactly as long as the template, padding with blanks or cutting; CharValue adds
// the cut tail back.
void GetEditor::SetBuffer(const std::string& text) {
  buffer_ = text;
  buffer_.resize(tmpl_.size(), ' ');
  // Literals come from the template whatever the text held there; the
  // function E shows a number's point and separators exchanged.
  for (uint32_t i = 0; i < tmpl_.size(); ++i) {
    // Character gets are left out: what the text holds at a literal position stays there.
    if (Editable(i) || type_ == 'C') continue;
    char c = tmpl_[i];
    // The template "9,999.99" shows as "9.999,99". Only the buffer is exchanged; decPos_ still
    // comes from the template.
    if (type_ == 'N' && f_.european) c = c == '.' ? ',' : c == ',' ? '.' : c;
    buffer_[i] = c;
  }
}

// Takes the next editable position from i on, or else the last one: in "99/99", 2 gives 3 and 9
// gives 4. With none at all the cursor is at 0.
void GetEditor::SetPos(uint32_t i) {
  uint32_t next = NextEditable(i);
  if (next == npos) next = LastEditable();
  pos_ = next == npos ? 0 : next;
  typeOut_ = false;
}

// The search includes `from` itself, whereas PrevEditable starts just below it.
uint32_t GetEditor::NextEditable(uint32_t from) const {
  for (uint32_t i = from; i < buffer_.size(); ++i)
    if (Editable(i)) return i;
  return npos;
}

uint32_t GetEditor::PrevEditable(uint32_t from) const {
  // The test comes before the decrement, so the unsigned index ends at 0 without wrapping.
  for (uint32_t i = from; i-- > 0;)
    if (Editable(i)) return i;
  return npos;
}

// Whether the typed character fits the mask; c is changed to the form the
// buffer keeps (upper case, Y/N).
bool GetEditor::Accept(uint8_t mask, uint8_t& c) const {
  if (type_ == 'N' || type_ == 'D') {
    if (IsDigit(c)) return true;
    if (type_ == 'D') return false;
    // A sign fits at any editable position of a number; a blank fits only under #.
    return IsSign(c) || (c == ' ' && mask == '#');
  }
  if (type_ == 'L' || mask == 'L' || mask == 'Y') {
    if (!IsYes(c) && !IsNo(c)) return false;
    // Under Y the buffer gets Y or N whichever yes or no letter was typed; otherwise it keeps that
    // letter in upper case.
    c = mask == 'Y' ? (IsYes(c) ? 'Y' : 'N') : UpperChar(c);
    return true;
  }
  bool ok = true;
  switch (mask) {
    case '9': ok = IsDigit(c); break;
    case '#': ok = IsDigit(c) || IsSign(c) || c == ' '; break;
    case 'A': ok = IsLetter(c); break;
    case 'N': ok = IsLetter(c) || IsDigit(c); break;
    default: break;  // X and !
  }
  if (ok && (mask == '!' || f_.upper)) c = UpperChar(c);
  return ok;
}

bool GetEditor::Input(uint8_t c, bool insert) {
  rejected_ = false;
  // In a number these keys never enter the buffer; they move to the decimals, or are rejected when
  // the template has no point.
  if (type_ == 'N' && (c == '.' || c == ',')) {
    if (decPos_ == npos) {
      rejected_ = true;
      return false;
    }
    ToDecPos();
    return true;
  }
  // Editable comes first because pos_ can be one past the template after typing ran out. Only that
  // case sets typeOut_; a key that does not fit its mask does not.
  if (!Editable(pos_) || !Accept(static_cast<uint8_t>(tmpl_[pos_]), c)) {
    rejected_ = true;
    if (!Editable(pos_)) typeOut_ = true;
    return false;
  }
  // Runs only once the key has been accepted, so a rejected key leaves the old value whole.
  if (clear_ && pos_ == FirstEditable()) ClearBuffer();
  clear_ = false;
  if (insert) {
    // Every editable character from the cursor on moves one editable
    // position right; the one in the last position is dropped.
    uint32_t to = LastEditable();
    // Left of the point only the whole part moves, the decimals stay: 9 inserted at the start of
    // "12 .50" gives "912.50".
    if (type_ == 'N' && decPos_ != npos && pos_ < decPos_) to = PrevEditable(decPos_);
    for (uint32_t from = PrevEditable(to); to != pos_ && from != npos; to = from, from = PrevEditable(from))
      buffer_[to] = buffer_[from];
  }
  buffer_[pos_] = static_cast<char>(c);
  changed_ = true;
  uint32_t next = NextEditable(pos_ + 1);
  if (next == npos) {
    // One past the end, where nothing is editable: further keys are rejected until a move brings
    // the cursor back.
    pos_ = static_cast<uint32_t>(buffer_.size());
    typeOut_ = true;
  } else {
    pos_ = next;
  }
  return true;
}

// Like Home, but the next typed key may again clear the buffer.
void GetEditor::Rewind() {
  Moved();
  SetPos(0);
  clear_ = type_ == 'N' || f_.keep;
}

// The common first step of moves and deletions. After it a typed key no longer clears the value.
void GetEditor::Moved() {
  clear_ = false;
  typeOut_ = false;
  rejected_ = false;
  // Past the end after typing ran out: back onto the last position.
  if (pos_ >= buffer_.size()) SetPos(pos_);
}

void GetEditor::Home() {
  Moved();
  SetPos(0);
}

// Goes just after the last character that is not blank, index 2 in "AB   ", or onto it when no
// editable position follows. A blank buffer gives the first position.
void GetEditor::End() {
  Moved();
  uint32_t last = npos;
  for (uint32_t i = 0; i < buffer_.size(); ++i)
    if (Editable(i) && buffer_[i] != ' ') last = i;
  if (last == npos) return SetPos(0);
  uint32_t next = NextEditable(last + 1);
  pos_ = next == npos ? last : next;
}

void GetEditor::Left() {
  // Taken before Moved, which pulls a cursor past the end back onto the last position; starting
  // from there would skip that position.
  uint32_t from = pos_;
  Moved();
  uint32_t p = PrevEditable(from);
  if (p != npos) pos_ = p;
}

void GetEditor::Right() {
  Moved();
  uint32_t n = NextEditable(pos_ + 1);
  if (n != npos) pos_ = n;
}

// The word moves step from one editable position to the next, so a literal does not part words:
// "12/34" is one word.
bool GetEditor::IsWordChar(uint32_t i) const { return Editable(i) && buffer_[i] != ' '; }

// Skips blanks, then goes back to the start of the word: in "AB CD", 4 gives 3, and 3 gives 0.
void GetEditor::WordLeft() {
  Moved();
  uint32_t p = PrevEditable(pos_);
  while (p != npos && !IsWordChar(p)) p = PrevEditable(p);
  while (p != npos) {
    uint32_t q = PrevEditable(p);
    if (q == npos || !IsWordChar(q)) break;
    p = q;
  }
  if (p != npos) pos_ = p;
}

// Skips the rest of this word and the blanks after it. With no further word the cursor stays.
void GetEditor::WordRight() {
  Moved();
  uint32_t p = pos_;
  while (p < buffer_.size() && IsWordChar(p)) p = NextEditable(p + 1);
  while (p != npos && p < buffer_.size() && !IsWordChar(p)) p = NextEditable(p + 1);
  if (p != npos && p < buffer_.size()) pos_ = p;
}

void GetEditor::ToDecPos() {
  Moved();
  if (decPos_ == npos) return;
  // A point typed first in an untouched number starts a new one, so the old digits go.
  if (pos_ == FirstEditable() && !changed_) ClearBuffer();
  std::string digits;
  for (uint32_t i = 0; i < decPos_; ++i)
    if (Editable(i) && buffer_[i] != ' ') digits += buffer_[i];
  // Sets the whole part against the point, filling from the right: "12 .50" becomes " 12.50".
  // Separators are passed over and stay.
  for (uint32_t i = decPos_; i-- > 0;) {
    if (!Editable(i)) continue;
    buffer_[i] = digits.empty() ? ' ' : digits.back();
    if (!digits.empty()) digits.pop_back();
  }
  changed_ = true;
  uint32_t next = NextEditable(decPos_ + 1);
  if (next != npos) pos_ = next;
}

// Removes the character at `at` by moving the later editable ones one place left, with a blank in
// the last. Left of the point it stops there: "123.45" at 0 becomes "23 .45".
void GetEditor::ShiftLeft(uint32_t at) {
  uint32_t end = static_cast<uint32_t>(buffer_.size());
  if (type_ == 'N' && decPos_ != npos && at < decPos_) end = decPos_;
  uint32_t to = at;
  for (uint32_t from = NextEditable(at + 1); from != npos && from < end; to = from, from = NextEditable(from + 1))
    buffer_[to] = buffer_[from];
  buffer_[to] = ' ';
  changed_ = true;
}

void GetEditor::BackSpace() {
  // As in Left, the position before Moved counts, so after typing ran out the last character is
  // the one deleted.
  uint32_t from = pos_;
  Moved();
  uint32_t p = PrevEditable(from);
  if (p == npos) return;
  pos_ = p;
  ShiftLeft(p);
}

void GetEditor::Delete() {
  Moved();
  if (Editable(pos_)) ShiftLeft(pos_);
}

// Blanks in place and, unlike ShiftLeft, goes on across the point.
void GetEditor::DelEnd() {
  Moved();
  for (uint32_t i = pos_; i < buffer_.size(); ++i)
    if (Editable(i)) buffer_[i] = ' ';
  changed_ = true;
}

void GetEditor::DelWordRight() {
  Moved();
  if (!Editable(pos_)) return;
  // The characters up to the next word: the rest of this word, then blanks.
  uint32_t count = 0, p = pos_;
  while (p != npos && IsWordChar(p)) p = NextEditable(p + 1), ++count;
  while (p != npos && !IsWordChar(p)) p = NextEditable(p + 1), ++count;
  if (p == npos) return DelEnd();
  // The count is fixed before shifting, as each shift changes what is under the cursor: "AB CD" at
  // 0 counts 3 and becomes "CD   ".
  for (uint32_t k = 0; k < count; ++k) ShiftLeft(pos_);
}

void GetEditor::DelWordLeft() {
  uint32_t end = pos_;
  WordLeft();
  uint32_t count = 0;
  // Counts only editable positions, since each ShiftLeft removes one of those; the size test
  // covers a start past the end.
  for (uint32_t i = pos_; i < end && i < buffer_.size(); ++i) count += Editable(i);
  for (uint32_t k = 0; k < count; ++k) ShiftLeft(pos_);
}

void GetEditor::ClearBuffer() {
  for (uint32_t i = 0; i < buffer_.size(); ++i)
    if (Editable(i)) buffer_[i] = ' ';
  changed_ = true;
}

std::string GetEditor::CharValue(const std::string& original) const {
  std::string value;
  // With this function literals are not part of the value: "123-456" under "999-999" gives
  // "123456".
  if (f_.insert) {
    for (uint32_t i = 0; i < buffer_.size(); ++i)
      if (Editable(i)) value += buffer_[i];
  } else {
    value = buffer_;
  }
  // The tail of a value longer than its template is kept.
  uint32_t consumed = 0;
  // Counts the characters of the original that the template covers: with "XXXXX" and "ABCDEFGH"
  // that is 5, and "FGH" is added again.
  for (uint32_t i = 0; i < tmpl_.size(); ++i) consumed += !f_.insert || Editable(i);
  if (original.size() > consumed) value += original.substr(consumed);
  return value;
}

double GetEditor::NumberValue(uint16_t& decimals) const {
  std::string text;
  bool negative = false;
  decimals = 0;
  for (uint32_t i = 0; i < buffer_.size(); ++i) {
    uint8_t c = static_cast<uint8_t>(buffer_[i]);
    // Goes by position, not by character, so a point shown as a comma still reads as a point.
    if (i == decPos_) {
      text += '.';
      continue;
    }
    if (!Editable(i)) {
      negative |= c == '(';
      continue;
    }
    // Counts positions, filled or blank, so "999.99" always gives 2.
    if (decPos_ != npos && i > decPos_) ++decimals;
    // A minus anywhere makes the number negative, as does an opening parenthesis, even a literal
    // one. Blanks are dropped.
    if (c == '-' || c == '(') negative = true;
    if (IsDigit(c)) text += static_cast<char>(c);
  }
  double v = text.empty() || text == "." ? 0.0 : std::strtod(text.c_str(), nullptr);
  return negative ? -v : v;
}

// The first editable position alone decides; a blank there is false.
bool GetEditor::LogicalValue() const {
  for (uint32_t i = 0; i < buffer_.size(); ++i)
    if (Editable(i)) return IsYes(static_cast<uint8_t>(buffer_[i]));
  return false;
}

}  // namespace xrt
