/*
 * Runs questions modally: a handler on the stack owns the run, and DoDialog is called in a loop
 * until an answer is heard or the dialog is gone. DialogAlert wraps this loop in a stored flag,
 * read before anything is shown and written back only with a yes. ResourceMessage finds its window
 * by id, so it works only once that window exists.
 */
#include "core/dialogs/DialogAlert.h"

#include "core/base/DriverFiles.h"
#include "core/base/ShowMessage.h"
#include "core/dialogs/ModalDialogs.h"
#include "core/uikit/UUI.h"
#include "platform/classlib/LControl.h"
#include "platform/classlib/LException.h"
#include "platform/classlib/StDialogHandler.h"

namespace {

// Shows the handler's dialog: the dialog, or null when it closed as it
// appeared. Throws when there is none to show.
LWindow* ShowHandlerDialog(StDialogHandler& handler) {
  LWindow* dialog = handler.GetDialog();
  if (!dialog) throw LException(memFullErr);
  dialog->Show();
  // Asked again instead of returning the local pointer, which is stale if showing the window also
  // closed it.
  return handler.GetDialog();
}

}  // namespace

SInt16 DialogAlert(SInt16 alertId, ResIDT dialogId, ConstStr255Param message) {
  Boolean show = IsAlertCheck(alertId);
  if (!show) {
    SetAlertCheck(false, alertId);
    return 1;
  }
  try {
    StDialogHandler handler(dialogId, LCommander::GetTopCommander());
    LWindow* dialog = ShowHandlerDialog(handler);
    if (!dialog) return 2;
    if (auto* box = dynamic_cast<LControl*>(dialog->FindPaneByID(kDoNotShowAgainBox)))
      box->SetValue(0);
    if (dialogId == kMessageDialogID) ResourceMessage(message);
    handler.SetMessage(msg_Nothing);
    for (;;) {
      MessageT heard = handler.DoDialog();
      if (heard == kDoNotShowAgainBox) {
        // Starts true, matching the cleared box, and flips on each click. One click then Yes
        // stores false, so the next call answers 1 without a dialog; two clicks store true, and No
        // stores nothing.
        show = !show;
      } else if (heard == kYesButton) {
        SetAlertCheck(show, alertId);
        return 1;
      } else if (heard == kNoButton || !handler.GetDialog()) {
        return 2;  // a dialog closed another way answers no
      }
    }
  } catch (const LException&) {
    ShowMessage(memFullErr);
    return 2;
  }
}

Boolean ShowAlertDialog(ResIDT dialogId) {
  try {
    StDialogHandler handler(dialogId, LCommander::GetTopCommander());
    if (!ShowHandlerDialog(handler)) return false;
    for (;;) {
      MessageT heard = handler.DoDialog();
      if (heard == msg_OK) return true;
      // A window closed without msg_Cancel being heard must also end the loop.
      if (heard == msg_Cancel || !handler.GetDialog()) return false;
    }
  } catch (const LException&) {
    return false;
  }
}

void ResourceMessage(ConstStr255Param text) {
  LWindow* window = LWindow::FindWindowByID(kMessageDialogID);
  LPane* pane = window ? window->FindPaneByID(kDialogMessageText) : nullptr;
  if (!pane) return;
  static const unsigned char kEmpty[1] = {0};
  pane->SetDescriptor(text ? text : kEmpty);
  pane->Refresh();
  UUI::UpdatePort(window);
}
