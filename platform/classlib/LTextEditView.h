// A view of wrapped text on a TextEdit record: a commander that takes typed
// keys while it is the target (when editable), a periodical that blinks the
// caret, and a broadcaster. Return types a line break; Tab, Escape and
// command keys pass up. The text's height sets the image height.
#pragma once

#include <string>

#include "platform/classlib/LBroadcaster.h"
#include "platform/classlib/LView.h"
#include "platform/classlib/TTextEditPane.h"

class LTextEditView : public TTextEditPane<LView>, public LBroadcaster {
 public:
  static constexpr ClassIDT class_ID = Fcc("txtv");

  // The layout's fields end with the text and the editable flag.
  explicit LTextEditView(LStream* inStream);
  ~LTextEditView() override;

  virtual void SetTextPtr(const void* inText, Size inLength);
  void SetText(const std::string& text) { SetTextPtr(text.data(), static_cast<Size>(text.size())); }
  std::string GetText() const;
  StringPtr GetDescriptor(Str255 outDescriptor) const override;
  void SetDescriptor(ConstStringPtr text) override;
  Boolean IsEditable() const { return mEditable; }
  void SetEditable(Boolean editable) { mEditable = editable; }

  Boolean HandleKeyPress(const EventRecord& keyEvent) override;

 protected:
  virtual void UserChangedText();
  void DrawSelf() override;
  // The record follows the image; the image's height follows the text.
  void AlignTextEditRects() override;
  void AdjustImageToText();

  Boolean mEditable = true;
  MessageT mChangeMessage = msg_Nothing;
};
