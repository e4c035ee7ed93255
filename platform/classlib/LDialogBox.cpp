/*
 * Turns control messages and a few keys into dialog behaviour. A control's message arrives in
 * ListenToMessage and goes on as a command; a key arrives in HandleKeyPress, which presses one of
 * the two buttons, moves the target or leaves the key to LWindow. AskWindowToClose joins the key
 * path for a window without a close box by making up an Escape key.
 */
#include "platform/classlib/LDialogBox.h"

#include "platform/classlib/LControl.h"
#include "platform/classlib/LEventDispatcher.h"
#include "platform/classlib/LTabGroup.h"
#include "platform/classlib/UKeyFilters.h"
#include "platform/classlib/UReanimator.h"
#include "platform/events/Session.h"
#include "platform/time/Ticks.h"

LDialogBox::LDialogBox(LStream* inStream) : LWindow(inStream) {
  *inStream >> mDefaultButtonID >> mCancelButtonID;
}

void LDialogBox::FinishCreateSelf() {
  LWindow::FinishCreateSelf();
  if (mLayoutID != 0) UReanimator::LinkListenerToControls(this, this, mLayoutID);
}

void LDialogBox::ListenToMessage(MessageT message, void* ioParam) {
  ProcessCommand(message, ioParam);
}

// ID 0 stands for no button. A false result lets HandleKeyPress go on to its later tests, so
// Return with a disabled default button still reaches LWindow.
Boolean LDialogBox::PressButton(PaneIDT id) {
  if (id == 0) return false;
  auto* button = dynamic_cast<LControl*>(FindPaneByID(id));
  if (!button || !button->IsEnabled()) return false;
  button->SimulateHotSpotClick(kControlButtonPart);
  return true;
}

Boolean LDialogBox::HandleKeyPress(const EventRecord& keyEvent) {
  auto c = static_cast<UInt8>(keyEvent.message & 0xFF);
  if (keyEvent.what == keyDown || keyEvent.what == autoKey) {
    if (UKeyFilters::IsReturnOrEnter(keyEvent) && PressButton(mDefaultButtonID)) return true;
    if ((UKeyFilters::IsEscapeKey(keyEvent) || UKeyFilters::IsCmdPeriod(keyEvent)) &&
        PressButton(mCancelButtonID))
      return true;
    // Command-Tab is not taken here; it falls through to LWindow.
    if (c == char_Tab && !(keyEvent.modifiers & cmdKey)) {
      RotateTarget((keyEvent.modifiers & shiftKey) != 0);
      return true;
    }
  }
  return LWindow::HandleKeyPress(keyEvent);
}

void LDialogBox::RotateTarget(bool backward) { LTabGroup::RotateTarget(*this, backward); }

void kit::AskWindowToClose(LWindow* window) {
  if (!window || BehindModal(window->GetMacWindow())) return;
  DispatchScope scope;  // the window may go while it answers
  if (window->HasAttribute(windAttr_CloseBox)) {
    window->ProcessCommand(cmd_Close, nullptr);
    return;
  }
  EventRecord escape{};
  escape.what = keyDown;
  // Laid out as in a real key-down, with the key code in the second byte and the character in the
  // lowest, because the key tests read the message field.
  escape.message = (UInt32{keyCode_Escape} << 8) | UInt32{char_Escape};
  escape.when = TickCount();
  window->ProcessKeyPress(escape);
}
