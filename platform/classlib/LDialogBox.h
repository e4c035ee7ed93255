// Dialog boxes: windows that hear their controls (those of the listener
// list with the layout's id) and pass what they hear up the commander chain
// as commands. Return and Enter press the default button, Escape and
// Command-period the cancel button (when they exist and are enabled); Tab
// moves the target to the next sub-commander that takes it (msg_TabSelect),
// Shift-Tab to the previous one.
#pragma once

#include "platform/classlib/LWindow.h"

class LDialogBox : public LWindow, public LListener {
 public:
  static constexpr ClassIDT class_ID = Fcc("dlgb");

  explicit LDialogBox(LStream* inStream);

  PaneIDT GetDefaultButtonID() const { return mDefaultButtonID; }
  void SetDefaultButton(PaneIDT id) { mDefaultButtonID = id; }
  PaneIDT GetCancelButtonID() const { return mCancelButtonID; }
  void SetCancelButton(PaneIDT id) { mCancelButtonID = id; }

  void ListenToMessage(MessageT message, void* ioParam) override;
  Boolean HandleKeyPress(const EventRecord& keyEvent) override;

 protected:
  void FinishCreateSelf() override;
  // Presses a button as a click on its hot spot would; false when the
  // button is missing or disabled.
  Boolean PressButton(PaneIDT id);
  void RotateTarget(bool backward);

  PaneIDT mDefaultButtonID = 0;
  PaneIDT mCancelButtonID = 0;
};

namespace kit {
// What the desktop's close button asks of a window, whether or not it has
// the keyboard: a window with a close box closes as the box would; any
// other is handed Escape through its own commander chain (not the target's),
// so a dialog's cancel button is pressed and one without a cancel button
// stays. A window behind a modal one stays, as it takes no clicks.
void AskWindowToClose(LWindow* window);
}  // namespace kit
