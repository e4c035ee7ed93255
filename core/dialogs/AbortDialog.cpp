/*
 * Lets a long operation notice a cancel request by pulling events itself. IsAbort sends a poll
 * message to the attachment, which takes one event and either treats it as an abort key or
 * dispatches it. An abort key or a click on the cancel control ends in mAbort, which is set by
 * clicks and reported only between the begin and end messages.
 */
#include "core/dialogs/AbortDialog.h"

#include "platform/classlib/LEventDispatcher.h"
#include "platform/classlib/UKeyFilters.h"
#include "platform/events/Events.h"

CAbortCheckAttachment::CAbortCheckAttachment() : LAttachment(msg_AnyMessage, true) {}

LControl* CAbortCheckAttachment::CancelControl() const {
  // A control that died unlinked itself from its listeners.
  return mCancelControl && HasBroadcaster(mCancelControl) ? mCancelControl : nullptr;
}

void CAbortCheckAttachment::ExecuteSelf(MessageT message, void* ioParam) {
  // Lets the host go on handling the message, since this attachment is registered for any message.
  SetExecuteHost(true);
  switch (message) {
    case msg_SetReturnAborts:
      if (ioParam) mReturnAborts = *static_cast<Boolean*>(ioParam);
      break;
    case msg_BeginAbortCheck:
      // Drops the old control first, so a repeated begin doesn't leave this listening to two.
      if (LControl* old = CancelControl()) old->RemoveListener(this);
      mAbort = false;
      mChecking = true;
      mCancelControl = static_cast<LControl*>(ioParam);
      if (mCancelControl) mCancelControl->AddListener(this);
      break;
    case msg_EndAbortCheck:
      mChecking = false;
      break;
    case msg_PollAbort: {
      Boolean aborted = false;
      if (mChecking) {
        // Polling comes before the read, so an abort caused by this very event is reported by the
        // same call.
        Poll();
        aborted = mAbort;
      }
      if (ioParam) *static_cast<Boolean*>(ioParam) = aborted;
      break;
    }
    default:
      break;
  }
}

void CAbortCheckAttachment::Poll() {
  LEventDispatcher* dispatcher = LEventDispatcher::GetCurrentEventDispatcher();
  if (!dispatcher) return;
  EventRecord event{};
  // With a sleep of 0 this returns at once, with a null event if none is waiting.
  WaitNextEvent(everyEvent, &event, 0, nullptr);
  if (event.what == keyDown && IsAbortKey(event)) {
    Abort();
  } else {
    dispatcher->DispatchEvent(event);
  }
}

bool CAbortCheckAttachment::IsAbortKey(const EventRecord& event) const {
  auto c = static_cast<UInt8>(event.message & charCodeMask);
  if (mReturnAborts && (c == char_Enter || c == char_Return)) return true;
  return UKeyFilters::IsEscapeKey(event) || UKeyFilters::IsCmdPeriod(event);
}

void CAbortCheckAttachment::Abort() {
  if (LControl* control = CancelControl()) {
    // The click makes the control broadcast, which sets the flag.
    control->SimulateHotSpotClick(kControlButtonPart);
  } else {
    mAbort = true;
  }
}

void CAbortCheckAttachment::ListenToMessage(MessageT message, void*) {
  LControl* control = CancelControl();
  if (mChecking && control && message == control->GetValueMessage()) mAbort = true;
}

CAbortDialog::CAbortDialog(ResIDT windowId, OSErr& error, Boolean show, PaneIDT cancelControlId,
                           Boolean returnAborts)
    : ShowDlog(windowId, error, show) {
  AddAttachment(new CAbortCheckAttachment, nullptr, true);
  LControl* control = nullptr;
  // A pane that isn't a control gives null here, and then the abort keys set the flag directly.
  if (LWindow* window = GetWindow(); window && cancelControlId != 0)
    control = dynamic_cast<LControl*>(window->FindPaneByID(cancelControlId));
  ExecuteAttachments(msg_BeginAbortCheck, control);
  Boolean flag = returnAborts;
  ExecuteAttachments(msg_SetReturnAborts, &flag);
}

// Sent from this body because the base destructors, which run after it, take the attachments away.
CAbortDialog::~CAbortDialog() { ExecuteAttachments(msg_EndAbortCheck, nullptr); }

Boolean CAbortDialog::IsAbort() {
  Boolean aborted = false;
  ExecuteAttachments(msg_PollAbort, &aborted);
  return aborted;
}
