/*
 * Turns a modal dialog into a loop the caller polls. The constructor creates the window with the
 * handler as its super-commander, then walks the pane tree to listen to every broadcaster.
 * Broadcasts and commands both land in mMessage, the later overwriting the earlier. DoDialog
 * clears it, pumps once and returns what arrived; only when nothing was dispatched or heard does
 * it turn to the responder.
 */
#include "platform/classlib/StDialogHandler.h"

#include <cstdio>
#include <string>

#include "platform/classlib/LControl.h"
#include "platform/classlib/LDialogBox.h"
#include "platform/classlib/LStdControls.h"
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

std::string Text(const LPane& pane) {
  Str255 text{};
  pane.GetDescriptor(text);
  // A Str255 keeps its length in byte 0, so the bytes 2, 'O', 'K' become "OK".
  return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
}

// The dialog's captions, in layout order, one line.
void CollectCaptions(LPane* pane, std::string& out) {
  if (auto* caption = dynamic_cast<LCaption*>(pane)) {
    std::string text = Text(*caption);
    if (!text.empty()) out += (out.empty() ? "" : " ") + text;
  }
  if (auto* view = dynamic_cast<LView*>(pane)) {
    TArrayIterator<LPane*> it(view->GetSubPanes());
    LPane* sub;
    while (it.Next(sub)) CollectCaptions(sub, out);
  }
}

}  // namespace

namespace kit {

SInt32 AnswerDialogAlone(LWindow* dialog) {
  PaneIDT button = 0;
  if (auto* box = dynamic_cast<LDialogBox*>(dialog)) {
    button = box->GetDefaultButtonID();
    // An ID that names no pane counts as missing, so a stale default falls back to cancel, and a
    // stale cancel to closing.
    if (!button || !box->FindPaneByID(button)) button = box->GetCancelButtonID();
    if (button && !box->FindPaneByID(button)) button = 0;
  }
  std::string captions;
  CollectCaptions(dialog, captions);
  std::fprintf(stderr, "dialog %d (%s)%s%s\n", int(dialog->GetLayoutID()), Text(*dialog).c_str(),
               captions.empty() ? "" : ": ", captions.c_str());
  if (button) {
    std::fprintf(stderr, "  answered \"%s\" (no one can answer here)\n",
                 Text(*dialog->FindPaneByID(button)).c_str());
    return button;
  }
  std::fprintf(stderr, "  closed (no one can answer here)\n");
  return kCloseDialog;
}

}  // namespace kit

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
  // Fetched after the pump, because the pass may have closed the dialog.
  LWindow* dialog = GetDialog();
  if (dispatched || mMessage != msg_Nothing || !dialog) return mMessage;
  // A hidden dialog is not a question anyone sees.
  const PaneIDT answer = dialog->IsVisible() ? kit::CurrentResponder().AnswerDialog(dialog) : 0;
  if (answer == kit::kCloseDialog) {
    dialog->DoClose();
  } else if (auto* button =
                 answer ? dynamic_cast<LControl*>(dialog->FindPaneByID(answer)) : nullptr) {
    // The click runs before mMessage is returned, so a message it broadcasts comes back from this
    // same call.
    button->SimulateHotSpotClick(kControlButtonPart);
  } else {
    // Also reached when the answer names no LControl.
    kit::WaitForEvent(kIdleSleepTicks);
  }
  return mMessage;
}

LWindow* StDialogHandler::GetDialog() const {
  LCommander* dialog = mDialog;
  // mDialog is not cleared when the window goes, so membership among the sub-commanders decides
  // whether the pointer may be used.
  return const_cast<StDialogHandler*>(this)->GetSubCommanders().ContainsItem(dialog) ? mDialog
                                                                                     : nullptr;
}

void StDialogHandler::ListenToMessage(MessageT message, void*) { mMessage = message; }

Boolean StDialogHandler::ObeyCommand(CommandT command, void* ioParam) {
  // Tab selection goes to the base class; stored in mMessage, it would end up as DoDialog's
  // result.
  if (command == msg_TabSelect) return LCommander::ObeyCommand(command, ioParam);
  mMessage = command;
  return true;
}
