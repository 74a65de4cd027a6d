#pragma once
// The editing model of a Get: the edit buffer of one value, the template
// that says which of its positions take typed characters and which hold
// literals, the cursor, and the editing operations the reader applies for
// keys. It knows nothing of the screen or of Items: the Get class builds it
// from a value's edit text and turns its buffer back into a value.
//
// Rules kept by every operation:
//  1. The buffer and the template have the same length; a literal position
//     (a template character that is not a mask of the type) never changes.
//  2. `pos` is an editable position, or the buffer length once typing ran
//     past the last one (`typeOut`); a buffer without editable positions
//     keeps `pos` at 0.
//  3. Deleting and inserting move characters between editable positions
//     only, so literals stay where the template has them.
#include <cstdint>
#include <string>

#include "rtl/transform.h"

namespace xrt {

class GetEditor {
 public:
  // Starts editing: type is 'C', 'N', 'D' or 'L'; tmpl the edit template
  // (one character a buffer position; the Get class derives it when the
  // picture has none); text the value's edit text, padded or cut to the
  // template's length. The cursor goes to the first editable position.
  // A numeric get, and a get with the function K, clears its buffer when
  // the first key typed is a character at that position.
  void Start(char type, const std::string& tmpl, const PictureFunctions& functions, const std::string& text);

  // The state a Get object keeps between messages.
  struct State {
    uint32_t pos = 0;
    bool changed = false, clear = false, typeOut = false, rejected = false;
  };
  State Save() const { return State{pos_, changed_, clear_, typeOut_, rejected_}; }
  // Restores a saved state over a started editor (pos kept in range).
  void Load(const State& s);

  char Type() const { return type_; }
  const std::string& Buffer() const { return buffer_; }
  const std::string& Template() const { return tmpl_; }
  uint32_t Pos() const { return pos_; }
  bool Changed() const { return changed_; }
  bool TypeOut() const { return typeOut_; }
  bool Rejected() const { return rejected_; }
  bool Clear() const { return clear_; }
  // The position of the decimal point of a numeric template, or npos.
  uint32_t DecPos() const { return decPos_; }
  static constexpr uint32_t npos = 0xFFFFFFFF;

  bool Editable(uint32_t i) const;
  // Replaces the buffer (padded or cut to the template), cursor kept.
  void SetBuffer(const std::string& text);
  // Sets the cursor to i when editable, else to the next editable
  // position (or the last one).
  void SetPos(uint32_t i);

  // Typing: the character goes through the mask at the cursor (rejected
  // characters change nothing and set Rejected()); insert shifts the
  // editable characters after the cursor right, the last one dropped.
  // Answers whether the character was taken.
  bool Input(uint8_t c, bool insert);

  // Back to the state editing started in, buffer kept: cursor on the first
  // editable position, the clear flag as Start sets it.
  void Rewind();

  // Cursor moves (each clears the clear flag and typeOut).
  void Home();
  void End();
  void Left();
  void Right();
  void WordLeft();
  void WordRight();
  // Numbers: the integer part right-aligned before the point and the
  // cursor just after it.
  void ToDecPos();

  // Deleting.
  void BackSpace();      // the character left of the cursor, cursor moves onto it
  void Delete();         // the character at the cursor
  void DelEnd();         // from the cursor to the end
  void DelWordLeft();    // the word left of the cursor
  void DelWordRight();   // from the cursor to the start of the next word
  // Blanks every editable position (a new value is being typed).
  void ClearBuffer();

  // The value the buffer stands for.
  // Characters: the buffer; with the function R only the editable
  // positions. `original` is the text editing started from: when it was
  // longer than the buffer its tail is kept, so nothing is lost.
  std::string CharValue(const std::string& original) const;
  // Numbers: the digits, sign and point of the buffer; decimals gets the
  // template's decimal places. A buffer of blanks is 0.
  double NumberValue(uint16_t& decimals) const;
  bool LogicalValue() const;

 private:
  bool Accept(uint8_t mask, uint8_t& c) const;
  uint32_t NextEditable(uint32_t from) const;   // first editable >= from, or npos
  uint32_t PrevEditable(uint32_t from) const;   // last editable < from, or npos
  uint32_t FirstEditable() const { return NextEditable(0); }
  uint32_t LastEditable() const { return PrevEditable(static_cast<uint32_t>(buffer_.size())); }
  void ShiftLeft(uint32_t at);    // editable chars after `at` move onto it
  bool IsWordChar(uint32_t i) const;
  void Moved();

  char type_ = 'C';
  std::string tmpl_;
  std::string buffer_;
  PictureFunctions f_;
  uint32_t pos_ = 0;
  uint32_t decPos_ = npos;
  bool changed_ = false;
  bool typeOut_ = false;
  bool rejected_ = false;
  bool clear_ = false;
};

// Whether c is a mask character of the edit template for the type.
bool IsEditMask(char type, uint8_t c);

}  // namespace xrt
