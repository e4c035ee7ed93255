// Edit fields: one line of editable text on a TextEdit record.
//
// LEditText is a control pane (implementation "ietx"), a commander that
// takes typed keys while it is the target, a periodical that blinks the
// caret, and a broadcaster of its value message. Each key goes through the
// field's key filter: input is typed (a field at its maximum length beeps
// and keeps its text), deleting and cursor keys edit, a rejected key beeps,
// and a key passed up goes to the super-commander (so Return reaches the
// dialog's default button and Tab its rotation). Every change the user
// makes calls UserChangedText, which broadcasts the value message with the
// field.
//
// A password field draws a bullet for each character; its text stays
// whole.
#pragma once

#include <string>

#include "platform/classlib/LControl.h"
#include "platform/classlib/TTextEditPane.h"
#include "platform/classlib/UKeyFilters.h"
#include "platform/windowmgr/TextEdit.h"

class LEditText : public TTextEditPane<LControlPane> {
 public:
  static constexpr ClassIDT class_ID = Fcc("etxt");

  // The layout's fields end with the text, the maximum number of bytes and
  // the password flag.
  explicit LEditText(LStream* inStream);
  ~LEditText() override;

  virtual void SetText(const void* inText, Size inLength);
  void SetText(const std::string& text) { SetText(text.data(), static_cast<Size>(text.size())); }
  // Copies at most inBufferLength bytes; *outLength receives the count.
  virtual void GetText(void* outBuffer, Size inBufferLength, Size* outLength) const;
  std::string GetText() const;
  StringPtr GetDescriptor(Str255 outDescriptor) const override;
  void SetDescriptor(ConstStringPtr text) override;
  // The text as a number (0 when it is none), and a number as text.
  SInt32 GetValue() const override;
  void SetValue(SInt32 value) override;

  void SetKeyFilter(TEKeyFilterFunc filter) { mKeyFilter = filter; }
  TEKeyFilterFunc GetKeyFilter() const { return mKeyFilter; }
  SInt16 GetMaxChars() const { return mMaxChars; }
  void SetMaxChars(SInt16 maxChars) { mMaxChars = maxChars; }
  Boolean IsPassword() const { return mPassword; }

  // The implementation draws the field again now (focused, in its port).
  virtual void RedrawImp();

  Boolean HandleKeyPress(const EventRecord& keyEvent) override;

 protected:
  // The user changed the text (typing, deleting).
  virtual void UserChangedText();
  // The field draws its new state at once.
  void DrawTargetChange() override { RedrawImp(); }
  void DrawSelf() override;
  void ActivateSelf() override;
  void DeactivateSelf() override;
  void DisableSelf() override;
  // The text area inside the field's box, in local coordinates.
  void CalcTextRect(Rect& outRect) const;
  // Beeps when a key cannot be typed.
  virtual void Beep();
  // Makes the record's rectangles follow the frame.
  void AlignTextEditRects() override;

  TEKeyFilterFunc mKeyFilter = nullptr;
  SInt16 mMaxChars = 255;
  Boolean mPassword = false;
  RGBColor mTextColor{0, 0, 0};  // from the pane's text traits
};

// The implementation of edit fields: it makes the field's control.
class LEditTextImp : public LControlImp {
 public:
  static constexpr ClassIDT class_ID = Fcc("ietx");
  explicit LEditTextImp(LStream* inStream = nullptr) : LControlImp(inStream) {}
};

namespace kit {
// Draws each character as a bullet and measures it as a cell: the password
// field's drawing procedures.
void DrawPasswordText(const char* text, SInt16 length, TEHandle te);
SInt16 PasswordTextWidth(const char* text, SInt16 length, TEHandle te);
}  // namespace kit
