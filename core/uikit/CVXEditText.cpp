/*
 * Decides when an edited text counts as final and keeps fields quiet while the main window holds
 * its drawing back. Typing only marks a field dirty and sends its value message; Confirm, reached
 * from a key or from the click attachment, tidies the text, asks the listeners and clears the
 * mark. Focus changes go through BeTarget and DontBeTarget, which draw nothing while
 * UpdatesHeldBack is true. The constructor and destructor keep sEditTextList in step with the
 * living fields.
 */
#include "core/uikit/CVXEditText.h"

#include <algorithm>

#include "core/base/DecimalText.h"
#include "platform/classlib/LStream.h"
#include "platform/classlib/LWindow.h"
#include "platform/classlib/UDrawingState.h"
#include "platform/events/Events.h"

std::vector<CVXEditText*> CVXEditText::sEditTextList;
CMainWindowUpdates* CVXEditText::sMainWindow = nullptr;

CVXEditText::CVXEditText(LStream* inStream) : LEditText(inStream) {
  *inStream >> mOptions;
  sEditTextList.push_back(this);
}

CVXEditText::~CVXEditText() {
  sEditTextList.erase(std::remove(sEditTextList.begin(), sEditTextList.end(), this),
                      sEditTextList.end());
}

CVXEditText* CVXEditText::FetchEditTextObject(TEHandle inTEH) {
  for (CVXEditText* field : sEditTextList)
    if (field->GetMacTEH() == inTEH) return field;
  return nullptr;
}

void CVXEditText::SetMainWindowUpdates(CMainWindowUpdates* inMainWindow) {
  sMainWindow = inMainWindow;
}

void CVXEditText::WriteBack(const std::string& inText) {
  // Out of the target and back, so the field draws its new text as it
  // would on any focus change, and says so with "BTgt".
  bool wasTarget = IsTarget();
  // Without a super commander the field cannot step aside and stays the target while its text is
  // set.
  if (wasTarget && GetSuperCommander()) SwitchTarget(GetSuperCommander());
  SetText(inText);
  if (wasTarget) SwitchTarget(this);
}

Boolean CVXEditText::Confirm(Boolean inByUser) {
  if (mOptions & option_Numeric) {
    std::string text = GetText();
    if (text.empty()) {
      if (!(mOptions & option_EmptyAllowed)) WriteBack("0");
    } else {
      // Counts the leading zeros to cut. "007" becomes "7"; "000" keeps its last zero; "00.5"
      // keeps the one before the decimal point and becomes "0.5". "0.5" ends with nothing to cut
      // and is not written back.
      size_t zeros = 0;
      while (zeros < text.size() && text[zeros] == '0') ++zeros;
      if (zeros > 0 && text.size() > 1) {
        if (zeros == text.size()) --zeros;
        if (zeros > 0 && zeros < text.size() && text[zeros] == GetLocalizedDecPointChar()) --zeros;
        if (zeros > 0) WriteBack(text.substr(zeros));
      }
    }
  }
  // Listeners get the tidied text, and the refused flag starts false, so a text nobody objects to
  // is accepted.
  SConfParam param{this, false, inByUser};
  BroadcastMessage(msg_ConfirmText, &param);
  mDirty = false;
  return param.refused;
}

Boolean CVXEditText::HandleKeyPress(const EventRecord& inKeyEvent) {
  auto c = static_cast<UInt8>(inKeyEvent.message & charCodeMask);
  if (c != char_Return && c != char_Enter && c != char_Tab)
    return LEditText::HandleKeyPress(inKeyEvent);
  // Return and Enter send the value message before confirming; Tab goes straight to Confirm.
  if ((c == char_Return || c == char_Enter) && GetValueMessage() != msg_Nothing)
    BroadcastMessage(GetValueMessage(), this);
  // Returning true reports the key as handled, so a refused text keeps Tab from moving on.
  if (Confirm(true)) return true;
  return LEditText::HandleKeyPress(inKeyEvent);
}

void CVXEditText::UserChangedText() {
  mDirty = true;
  if (GetValueMessage() != msg_Nothing) BroadcastMessage(GetValueMessage(), this);
}

Boolean CVXEditText::UpdatesHeldBack() const {
  if (!sMainWindow) return false;
  LWindow* window = LWindow::FetchWindowObject(GetMacWindow());
  return window && sMainWindow->IsMainWindow(window) && sMainWindow->IsDisableUpdate();
}

void CVXEditText::BeTarget() {
  if (UpdatesHeldBack()) {
    // The main window redraws as a whole when its updates resume: draw
    // nothing now (a redraw would focus the field's whole exposed part
    // again), only mark the field for that redraw.
    FocusDraw();
    // The empty clip lets TextEdit switch its active state without any pixel reaching the screen.
    StClipRgnState nothing(Rect{0, 0, 0, 0});
    TEActivate(mTextEditH);
    StartIdling(TicksToEventTime(GetCaretTime()));
    Refresh();
  } else {
    LEditText::BeTarget();
  }
  PaneIDT id = GetPaneID();
  BroadcastMessage(msg_BecameTarget, &id);
}

void CVXEditText::DontBeTarget() {
  if (!UpdatesHeldBack()) return LEditText::DontBeTarget();
  FocusDraw();
  StClipRgnState nothing(Rect{0, 0, 0, 0});
  TEDeactivate(mTextEditH);
  StopIdling();
  Refresh();
}

void CVXEditText::DrawSelf() {
  Rect exposed;
  // A field with no exposed part draws nothing. Otherwise the exposed rectangle, given in port
  // coordinates, is converted to local ones to serve as the clip.
  if (!CalcPortExposedRect(exposed, false)) return;
  Point topLeft{exposed.top, exposed.left}, bottomRight{exposed.bottom, exposed.right};
  PortToLocalPoint(topLeft);
  PortToLocalPoint(bottomRight);
  StClipRgnState clip(Rect{topLeft.v, topLeft.h, bottomRight.v, bottomRight.h});
  LEditText::DrawSelf();
}

// Confirmation on clicks elsewhere.

CVXEditConfirmAttachment::CVXEditConfirmAttachment(MessageT inMessage, Boolean inExecuteHost)
    : LAttachment(inMessage, inExecuteHost) {}

void CVXEditConfirmAttachment::ExecuteSelf(MessageT inMessage, void* ioParam) {
  // Undoes the false that an earlier refusal may have left, so the host handles every event not
  // refused below.
  SetExecuteHost(true);
  if (inMessage != msg_Event || !ioParam) return;
  const auto& event = *static_cast<const EventRecord*>(ioParam);
  if (event.what != mouseDown) return;
  WindowRef macWindow = nullptr;
  FindWindow(event.where, &macWindow);
  LWindow* window = macWindow ? LWindow::FetchWindowObject(macWindow) : nullptr;
  // A click in an inactive window confirms nothing.
  if (!window || !window->IsActive()) return;
  Point where = event.where;
  window->GlobalToPortPoint(where);
  Rect frame;
  window->CalcLocalFrameRect(frame);
  // Leaves out clicks on the window's own parts outside its content, such as the title bar.
  if (!PtInRect(where, &frame)) return;
  LPane* hit = window->FindDeepSubPaneContaining(where.h, where.v);
  auto* field = dynamic_cast<CVXEditText*>(LCommander::GetTarget());
  if (!field || hit == field || !field->IsDirty()) return;
  // A refusal makes this false, and the host then never sees the click.
  SetExecuteHost(!field->Confirm(true));
}
