/*
 * Drives the help tags by polling: messages reach ExecuteSelf through the attachment, and each
 * event makes it compare the pane under the mouse with the one whose tag was last shown. A pane
 * goes from waiting to shown: the wait fields time the rest, ShowTag puts the tag up and records
 * it in the shown fields, and ForgetTag clears both stages. A CBalloon serves one window, while
 * sTargetWindows is common to them, so that one balloon can tell another window with tags from a
 * foreign one.
 */
#include "core/uikit/CBalloon.h"

#include "platform/classlib/LCommander.h"
#include "platform/events/EventRecord.h"
#include "platform/events/Events.h"
#include "platform/process/Processes.h"
#include "platform/time/Ticks.h"
#include "platform/windowmgr/HelpTags.h"
#include "platform/windowmgr/Ports.h"
#include "platform/windowmgr/Windows.h"

TArray<LWindow*> CBalloon::sTargetWindows;

namespace {

// Takes a tag off the screen and leaves the user's setting as it was.
void CloseTag() {
  Boolean on = HMAreHelpTagsDisplayed();
  HMSetHelpTagsDisplayed(false);
  HMSetHelpTagsDisplayed(on);
}

bool DriverIsFront() {
  ProcessSerialNumber mine{}, front{};
  Boolean same = false;
  return GetCurrentProcess(&mine) == noErr && GetFrontProcess(&front) == noErr &&
         SameProcess(&mine, &front, &same) == noErr && same;
}

bool IsTargetWindow(WindowRef inWindow) {
  for (ArrayIndexT i = 1; i <= CBalloon::sTargetWindows.GetCount(); ++i) {
    LWindow* w = CBalloon::sTargetWindows[i];
    if (w && w->GetMacWindow() == inWindow) return true;
  }
  return false;
}

bool AnyTargetActive() {
  for (ArrayIndexT i = 1; i <= CBalloon::sTargetWindows.GetCount(); ++i) {
    LWindow* w = CBalloon::sTargetWindows[i];
    if (w && w->IsActive()) return true;
  }
  return false;
}

}  // namespace

CBalloon::CBalloon(LWindow* inWindow, const SBalloonTip* inTips, short inCount,
                   CBalloonHandler* inHandler)
    : LAttachment(msg_AnyMessage, true), mWindow(inWindow), mHandler(inHandler) {
  for (short i = 0; inTips && i < inCount; ++i) mTips.AddItem(inTips[i]);
  sTargetWindows.AddItem(mWindow);
}

CBalloon::~CBalloon() {
  CloseTag();
  sTargetWindows.Remove(mWindow);
}

const SBalloonTip* CBalloon::FindTip(PaneIDT inPaneID) const {
  for (ArrayIndexT i = 1; i <= mTips.GetCount(); ++i) {
    const SBalloonTip& tip = mTips[i];
    if (tip.paneID == inPaneID) return &tip;  // the first row of an id wins
  }
  return nullptr;
}

void CBalloon::ForgetTag() {
  mShownPaneID = -1;
  mShownListID = 0;
  mShownIndex = 0;
  mWaiting = false;
}

void CBalloon::ExecuteSelf(MessageT inMessage, void* ioParam) {
  executeHost_ = true;  // the tags never hold an event back
  bool front = DriverIsFront();
  Boolean tagsOn = HMAreHelpTagsDisplayed();
  // With no tagged window active, a tag still up is taken down on whatever message arrives, by the
  // same off-and-on switch as CloseTag.
  if (tagsOn && !AnyTargetActive()) {
    HMSetHelpTagsDisplayed(false);
    HMSetHelpTagsDisplayed(true);
  }
  if (!tagsOn || inMessage != msg_Event || !front || !mWindow || !mWindow->IsActive() || !ioParam)
    return;

  mHasTip = false;
  const auto* event = static_cast<const EventRecord*>(ioParam);
  bool ends = event->what == mouseDown || event->what == activateEvt;
  Point global{0, 0};
  GetMouse(&global);
  LocalToGlobal(&global);
  LPane* pane = nullptr;
  if (!ends) {
    Point port = global;
    mWindow->GlobalToPortPoint(port);
    pane = mWindow->FindDeepSubPaneContaining(port.h, port.v);
  }
  WindowRef under = nullptr;
  WindowPartCode part = FindWindow(global, &under);
  if (ends || under != mWindow->GetMacWindow()) {
    // Over another window with tags, the tag on screen may belong to that window's balloon, so
    // only this balloon's own record is dropped.
    if (ends || (part == inContent && !IsTargetWindow(under))) CloseTag();
    ForgetTag();
    return;
  }

  if (pane && pane->IsEnabled()) {
    const SBalloonTip* row = nullptr;
    LPane* tagged = pane;
    // Climbs from the deepest pane outwards and leaves tagged on the view that owns the row, so
    // ShowTag frames that view and not the pane inside it.
    for (; tagged && !row; tagged = row ? tagged : tagged->GetSuperView())
      row = FindTip(tagged->GetPaneID());
    if (row) {
      mHasTip = true;
      // A pane whose tag was already shown is due again only when the handler rejects the recorded
      // text.
      bool due = row->paneID != mShownPaneID;
      if (!due && mShownListID != 0 && mHandler) {
        SBalloonTip shown{row->paneID, mShownListID, mShownIndex};
        due = !mHandler->GetBalloonConfirmStrByPaneID(&shown);
      }
      if (!due) return;
      UInt32 now = TickCount();
      if (!mWaiting || mWaitPaneID != row->paneID) {
        mWaiting = true;
        mWaitPaneID = row->paneID;
        mWaitStart = now;
      }
      // A rest begun at tick 1000 shows nothing at 1059 and a tag from 1060 on, at the next event.
      // The unsigned difference stays right when the tick count wraps.
      if (now - mWaitStart < kTagDelay) return;
      mWaiting = false;
      ShowTag(*row, tagged);
      return;
    }
  }
  CloseTag();
  ForgetTag();
}

void CBalloon::ShowTag(const SBalloonTip& inRow, LPane* inPane) {
  SBalloonTip tip{inRow.paneID, 0, 0};
  // An answer of true restores the whole table row, whatever the handler wrote into tip.
  if (!mHandler || mHandler->GetBalloonStrByPaneID(&tip, inPane)) tip = inRow;
  Rect frame{0, 0, 0, 0};
  inPane->CalcPortFrameRect(frame);
  Point topLeft{frame.top, frame.left}, botRight{frame.bottom, frame.right};
  mWindow->PortToGlobalPoint(topLeft);
  mWindow->PortToGlobalPoint(botRight);

  HMHelpContentRec content{};
  content.version = kMacHelpVersion;
  content.absHotRect = {topLeft.v, topLeft.h, botRight.v, botRight.h};
  content.tagSide = kHMDefaultSide;
  // Each content entry gets the same string, so the tag has no separate expanded text.
  for (HMHelpContent& c : content.content) {
    c.contentType = kHMStringResContent;
    c.u.tagStringRes = {tip.strListID, tip.strIndex};
  }
  CloseTag();
  // A tag that fails is not recorded, so it is tried again after a wait.
  if (HMDisplayTag(&content) != noErr) return;
  // Keeps the row's ID, not tip.paneID, because ExecuteSelf compares it with the row it finds.
  mShownPaneID = inRow.paneID;
  mShownListID = tip.strListID;
  mShownIndex = tip.strIndex;
}

CBalloon* SetBalloonHelp(LWindow* inWindow, const SBalloonTip* inTips, short inCount,
                         CBalloonHandler* inHandler) {
  auto* balloon = new CBalloon(inWindow, inTips, inCount, inHandler);
  if (LCommander* top = LCommander::GetTopCommander()) top->AddAttachment(balloon, nullptr, true);
  return balloon;
}

void CloseBalloonHelp(CBalloon* inBalloon) {
  if (!inBalloon) return;
  // Removed before the delete, so the commander does not keep a pointer to a dead attachment.
  if (LCommander* top = LCommander::GetTopCommander()) top->RemoveAttachment(inBalloon);
  delete inBalloon;
}
