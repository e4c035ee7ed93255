/*
 * Supplies the behaviour the tone windows share: reacting to the common controls, folding a part
 * of the window, showing and hiding, and sorting queue messages. Control broadcasts enter through
 * ListenToMessage and queue messages through the HandleMessage of a derived class, and both end in
 * virtual hooks such as OnChannel, OnReset and LoadToneInfo. Initialize must run before the hooks
 * can reach the tone model or the main window. Closing mostly means hiding, and mLatentVisible
 * separates a window the user closed from one hidden for a while.
 */
#include "core/tone/CToneWindow.h"

#include "core/mainwindow/CVellumixUI.h"
#include "core/tone/ToneMessages.h"
#include "core/twain/CIop.h"
#include "core/uikit/CIconDB.h"
#include "core/uikit/CVXEditText.h"
#include "platform/classlib/LControl.h"
#include "platform/classlib/LMenuController.h"
#include "platform/windowmgr/Windows.h"

namespace {

// Refuses a window before any of it is built.
LStream* Refuse(LStream*) { ThrowToneToolsUnavailable(); }

constexpr ResIDT kColorChannelMenu = 16005;
constexpr ResIDT kGrayChannelMenu = 5000;
constexpr long kIconExpanded = 30100;
constexpr long kIconCollapsed = 30200;

}  // namespace

CToneWindow::CToneWindow(LStream* inStream) : CVXWindow(inStream) {}

CToneWindow::~CToneWindow() { CloseBalloonHelp(mBalloon); }

void CToneWindow::Initialize(CAdvTone* tone, CVellumixUI* mainUI) {
  mAdvTone = tone;
  mMainUI = mainUI;
  // Runs after both pointers are stored, so an override may use them.
  InitializeSelf();
}

void CToneWindow::ListenToMessage(MessageT message, void* param) {
  switch (message) {
    case Fcc("Chnl"):
      // OnChannel has to precede RecomputeCurve, which works on the channel it selects. A missing
      // parameter is passed on as 0.
      OnChannel(param ? *static_cast<SInt32*>(param) : 0);
      RecomputeCurve();
      break;
    case Fcc("Rset"):
      OnReset();
      break;
    case Fcc("Clse"):
      // Cleared by hand because hiding alone leaves the flag, and the main window would open the
      // window again.
      mLatentVisible = false;
      Hide();
      break;
    case Fcc("vExp"):
      OnExpandView(-1);
      break;
    default:
      break;
  }
}

void CToneWindow::ChangeToneMode(unsigned char color) {
  auto* channels = dynamic_cast<LMenuController*>(FindPaneByID(Fcc("Chnl")));
  if (!channels) return;
  const ResIDT menu = color ? kColorChannelMenu : kGrayChannelMenu;
  if (channels->GetMenuID() != menu) channels->SetMenuID(menu);
}

// The expand control's user value holds the state. The size changes only on a real transition:
// with a part 40 high, expanding moves the pane below and the window's edge by 40, collapsing by
// -40, and asking for the present state by 0. Without the part only the state and the icon change.
void CToneWindow::OnExpandView(long expand) {
  LPane* control = FindPaneByID(Fcc("vExp"));
  if (!control) return;
  LPane* part = FindPaneByID(Fcc("vISt"));
  Rect partFrame{0, 0, 0, 0};
  if (part) part->CalcPortFrameRect(partFrame);
  const bool expanded = control->GetUserCon() != 0;
  const bool wanted = expand == -1 ? !expanded : expand != 0;
  SInt16 change = 0;
  if (wanted) {
    if (!expanded && part) {
      change = SInt16(partFrame.bottom - partFrame.top);
      part->Show();
    }
    control->SetUserCon(1);
    UIcons::SetIcon(this, long(Fcc("vExp")), kIconExpanded);
  } else {
    if (expanded && part) {
      change = SInt16(partFrame.top - partFrame.bottom);
      part->Hide();
    }
    control->SetUserCon(0);
    UIcons::SetIcon(this, long(Fcc("vExp")), kIconCollapsed);
  }
  if (change == 0) return;
  if (LPane* below = FindPaneByID(Fcc("mItm"))) below->MoveBy(0, change, true);
  ResizeWindowBy(0, change);
}

void CToneWindow::OnClose() { Hide(); }

bool CToneWindow::IsViewExpanded() {
  LPane* expand = FindPaneByID(Fcc("vExp"));
  return expand && expand->GetUserCon() != 0;
}

void CToneWindow::ShowSelf() {
  mLatentVisible = false;
  CVXWindow::ShowSelf();
}

void CToneWindow::HideSelf() {
  // The latent flag stays: the main window marks the windows it hides to
  // reopen them later; only the person's close clears it.
  CVXWindow::HideSelf();
  // The keyboard goes back to the main window's first commander.
  LCommander* main = mMainUI;
  // The commander list counts from 1, so an empty one has to be ruled out before the first entry
  // is read.
  if (!main || main->GetSubCommanders().GetCount() == 0) return;
  LCommander* first = main->GetSubCommanders()[1];
  // Making the window its own super commander would close the command chain into a loop.
  if (first == this) return;
  SetSuperCommander(first);
  LCommander::SwitchTarget(first);
}

void CToneWindow::AttemptClose() {
  CIop* iop = CIop::GetIop();
  // Only a failed user interface leads to a real close; otherwise the window survives with its
  // settings.
  if (iop && iop->GetState() == kStateUIFailed)
    CVXWindow::AttemptClose();
  else
    Hide();
}

void CToneWindow::ClickInGoAway(const EventRecord& event) {
  // False when the button is released outside the close box, which cancels the close.
  if (!TrackGoAway(mMacWindow, event.where)) return;
  auto* field = dynamic_cast<CVXEditText*>(LCommander::GetTarget());
  // Confirm returns true when the text is refused; the window then stays open with its latent flag
  // untouched.
  if (field && field->IsDirty() && field->Confirm(true)) return;
  mLatentVisible = false;
  ProcessCommand(cmd_Close, nullptr);
}

void CToneWindow::PostToneChange() {
  CIop* iop = CIop::GetIop();
  if (!iop || iop->GetState() == kStateNoUI) return;
  PostApply(kMsgToneChanged);
}

void CToneWindow::PostApply(SInt32 message) {
  CMessageSender* sender = CMessageSender::GetCurrentSender();
  // One waiting message is enough for a run of quick changes, so duplicates are dropped.
  if (!sender || sender->ContainsMessage(message, nullptr, nullptr)) return;
  sender->PostMessage(nullptr, message, 0, 0, 0);
}

void CToneWindow::SetQuietValue(PaneIDT pane, SInt32 value) {
  auto* control = dynamic_cast<LControl*>(FindPaneByID(pane));
  if (!control) return;
  // Remembers the earlier state, so a control that was already silent stays silent afterwards.
  const bool broadcasting = control->IsBroadcasting();
  control->StopBroadcasting();
  control->SetValue(value);
  if (broadcasting) control->StartBroadcasting();
}

void CToneWindow::HandleAdjustingMessage(SInt32 message, unsigned long p1, unsigned long p2,
                                         SInt32 apply, SInt32 reset) {
  if (message == apply)
    ApplyActiveChannel();
  else if (message == reset)
    OnReset();
  else if (message == kMsgSetToneInfo && p1)
    LoadToneInfo(*reinterpret_cast<const SToneInfo*>(p1), p2 != 0);
  else
    HandleWindowMessage(message, p1);
}

// Item numbers are one above channel numbers, so the master is item 1. Unlike SetQuietValue this
// leaves broadcasting on, so the change can run OnChannel and RecomputeCurve.
void CToneWindow::ShowChannel(short channel) {
  if (auto* channels = dynamic_cast<LControl*>(FindPaneByID(Fcc("Chnl"))))
    channels->SetValue(channel + 1);
}

PaneIDT CToneWindow::ConfirmedField(const SConfParam* confirm) {
  return confirm && confirm->editText ? confirm->editText->GetPaneID() : 0;
}

// Returns true when the message was one of the common ones. Showing clears the latent flag through
// ShowSelf, while hiding keeps it.
bool CToneWindow::HandleWindowMessage(SInt32 message, unsigned long p1) {
  switch (message) {
    case kMsgToneMode:
      ChangeToneMode(p1 != 0);
      return true;
    case kMsgToneWindowShow:
      Show();
      return true;
    case kMsgToneWindowHide:
      Hide();
      return true;
    default:
      return false;
  }
}

// Refuse runs while the base class argument is being evaluated, so it throws before any
// constructor body. No object comes into being, and the empty handler below has nothing to serve.
CHistWindow::CHistWindow(LStream* inStream) : CToneWindow(Refuse(inStream)) {}
void CHistWindow::HandleMessage(SInt32, unsigned long, unsigned long) {}
void CHistWindow::OnPointChanging(Point*) { ThrowToneToolsUnavailable(); }
void CHistWindow::OnPointSelected(const TRect<double>&) { ThrowToneToolsUnavailable(); }

// Refused in the same way, before the base window is constructed.
CHalftoneWindow::CHalftoneWindow(LStream* inStream) : CToneWindow(Refuse(inStream)) {}
void CHalftoneWindow::HandleMessage(SInt32, unsigned long, unsigned long) {}
void CHalftoneWindow::SetThreshold(unsigned long, unsigned char) { ThrowToneToolsUnavailable(); }

// Also refused through the base class argument, so a caller must expect the exception from the
// constructor itself.
CAfterHistWindow::CAfterHistWindow(LStream* inStream) : CToneWindow(Refuse(inStream)) {}
void CAfterHistWindow::HandleMessage(SInt32, unsigned long, unsigned long) {}
void CAfterHistWindow::OnShowPixel(Point*) { ThrowToneToolsUnavailable(); }
