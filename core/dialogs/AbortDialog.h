// A message window the user can abort from, although the driver owns no
// event loop: polling IsAbort takes the next event itself, reads the abort
// keys from it and hands every other event to the class library, so the
// host's windows keep working meanwhile.
#pragma once

#include "core/dialogs/ModalDialogs.h"
#include "platform/classlib/LAttachment.h"
#include "platform/classlib/LControl.h"

// The abort protocol, as attachment messages.
enum : MessageT {
  msg_BeginAbortCheck = Fcc("BAbt"),  // param: the cancel control, or null
  msg_SetReturnAborts = Fcc("BMok"),  // param: Boolean*
  msg_PollAbort = Fcc("Abrt"),        // param: Boolean* for the answer
  msg_EndAbortCheck = Fcc("EAbt"),
};

// Idle, then checking from "BAbt" to "EAbt"; aborted once an abort key or a
// click on the cancel control came while checking (the flag stays set until
// the next "BAbt"). Abort keys: Escape and Command-period, and Return and
// Enter when return-aborts is set. With a cancel control an abort key clicks
// it; without one the key aborts directly.
class CAbortCheckAttachment : public LAttachment, public LListener {
 public:
  CAbortCheckAttachment();

  void ListenToMessage(MessageT message, void* ioParam) override;
  Boolean IsChecking() const { return mChecking; }

 protected:
  void ExecuteSelf(MessageT message, void* ioParam) override;

 private:
  void Poll();
  bool IsAbortKey(const EventRecord& event) const;
  void Abort();
  // The cancel control, while it still lives.
  LControl* CancelControl() const;

  LControl* mCancelControl = nullptr;
  Boolean mAbort = false;
  Boolean mChecking = false;
  Boolean mReturnAborts = false;
};

class CAbortDialog : public ShowDlog, public LAttachable {
 public:
  // As ShowDlog; then checks for aborts with the control cancelControlId of
  // the window (none for 0, or without a window: the keys still abort).
  CAbortDialog(ResIDT windowId, OSErr& error, Boolean show, PaneIDT cancelControlId,
               Boolean returnAborts);
  ~CAbortDialog() override;

  // True once the user has asked to abort.
  Boolean IsAbort();
};
