// A modal dialog run by hand: the handler builds the dialog of a layout
// under itself, hears every control in it (and every command it sends up),
// and DoDialog runs one pump pass and answers the last message heard in it
// (0 when none). A pass that brings nothing asks the responder, which
// without a display presses the default button; otherwise it sleeps until
// an event or a timer is due, so a loop of DoDialog never spins. The dialog
// is deleted with the handler, unless it closed itself before.
#pragma once

#include "platform/classlib/LCommander.h"
#include "platform/classlib/LWindow.h"

namespace kit {
// The product's answer to a dialog that no person can answer: it presses
// the dialog's default button (its cancel button when it has no default),
// or closes it when it has neither, and says so on the standard error stream.
SInt32 AnswerDialogAlone(LWindow* dialog);
}  // namespace kit

class StDialogHandler : public LCommander, public LListener {
 public:
  StDialogHandler(ResIDT layoutID, LCommander* superCommander);
  ~StDialogHandler() override;
  StDialogHandler(const StDialogHandler&) = delete;
  StDialogHandler& operator=(const StDialogHandler&) = delete;

  MessageT DoDialog();
  // What DoDialog sleeps, at most, after a pass that brought nothing.
  static constexpr UInt32 kIdleSleepTicks = 2;
  LWindow* GetDialog() const;
  MessageT GetMessage() const { return mMessage; }
  void SetMessage(MessageT message) { mMessage = message; }

  void ListenToMessage(MessageT message, void* ioParam) override;
  Boolean ObeyCommand(CommandT command, void* ioParam) override;

 private:
  LWindow* mDialog = nullptr;
  MessageT mMessage = msg_Nothing;
};
