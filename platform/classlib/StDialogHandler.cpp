#include "platform/classlib/StDialogHandler.h"

#include "platform/classlib/LControl.h"
#include "platform/events/Pump.h"
#include "platform/events/Responder.h"

namespace {

void ListenToEveryControl(LListener* listener, LPane* pane) {
  if (auto* b = dynamic_cast<LBroadcaster*>(pane)) b->AddListener(listener);
  if (auto* view = dynamic_cast<LView*>(pane)) {
    TArrayIterator<LPane*> it(view->GetSubPanes());
    LPane* sub;
    while (it.Next(sub)) ListenToEveryControl(listener, sub);
  }
}

}  // namespace

StDialogHandler::StDialogHandler(ResIDT layoutID, LCommander* superCommander)
    : LCommander(superCommander) {
  mDialog = LWindow::CreateWindow(layoutID, this);
  ListenToEveryControl(this, mDialog);
}

// The dialog, while it is still this handler's (it may have closed itself),
// dies with the handler as its sub-commander.
StDialogHandler::~StDialogHandler() = default;

MessageT StDialogHandler::DoDialog() {
  mMessage = msg_Nothing;
  const bool dispatched = kit::Pump();
  LWindow* dialog = GetDialog();
  if (dispatched || mMessage != msg_Nothing || !dialog) return mMessage;
  // A hidden dialog is not a question anyone sees.
  const PaneIDT answer = dialog->IsVisible() ? kit::CurrentResponder().AnswerDialog(dialog) : 0;
  if (answer == kit::kCloseDialog) {
    dialog->DoClose();
  } else if (auto* button =
                 answer ? dynamic_cast<LControl*>(dialog->FindPaneByID(answer)) : nullptr) {
    button->SimulateHotSpotClick(kControlButtonPart);
  } else {
    kit::WaitForEvent(kIdleSleepTicks);
  }
  return mMessage;
}

LWindow* StDialogHandler::GetDialog() const {
  LCommander* dialog = mDialog;
  return const_cast<StDialogHandler*>(this)->GetSubCommanders().ContainsItem(dialog) ? mDialog
                                                                                     : nullptr;
}

void StDialogHandler::ListenToMessage(MessageT message, void*) { mMessage = message; }

Boolean StDialogHandler::ObeyCommand(CommandT command, void* ioParam) {
  if (command == msg_TabSelect) return LCommander::ObeyCommand(command, ioParam);
  mMessage = command;
  return true;
}
