/*
 * Every guard records whether its constructor changed anything, in a flag or in a pane pointer
 * that is null otherwise, and its destructor acts only on that record. So two listener or
 * broadcaster guards can nest on one object: the inner one finds the state already set and leaves
 * the undoing to the outer. The guards hold plain pointers, so the object passed in has to outlive
 * the guard.
 */
#include "core/uikit/UIGuards.h"

#include "platform/classlib/LPopupButton.h"
#include "platform/windowmgr/Ports.h"

StStopListener::StStopListener(LListener* inListener) : mListener(inListener) {
  if (mListener && mListener->IsListening()) {
    mListener->StopListening();
    mStopped = true;
  }
}

StStopListener::~StStopListener() {
  if (mStopped) mListener->StartListening();
}

StStartListener::StStartListener(LListener* inListener) : mListener(inListener) {
  if (mListener && !mListener->IsListening()) {
    mWasListening = false;
    mListener->StartListening();
  }
}

StStartListener::~StStartListener() {
  if (!mWasListening) mListener->StopListening();
}

StStopBroadcaster::StStopBroadcaster(LBroadcaster* inBroadcaster) : mBroadcaster(inBroadcaster) {
  if (mBroadcaster && mBroadcaster->IsBroadcasting()) {
    mBroadcaster->StopBroadcasting();
    mStopped = true;
  }
}

StStopBroadcaster::StStopBroadcaster(LView* inView, long inID)
    : StStopBroadcaster(inView ? dynamic_cast<LBroadcaster*>(inView->FindPaneByID(inID))
                               : nullptr) {}

StStopBroadcaster::~StStopBroadcaster() {
  if (mStopped) mBroadcaster->StartBroadcasting();
}

StHideItem::StHideItem(LPane* inPane) {
  Rect exposed;
  // A pane with no exposed part leaves mPane null, so the destructor does not show a pane this
  // guard never hid.
  if (inPane && inPane->CalcPortExposedRect(exposed)) {
    mPane = inPane;
    mPane->Hide();
  }
}

StHideItem::StHideItem(LView* inView, long inID)
    : StHideItem(inView ? inView->FindPaneByID(inID) : nullptr) {}

StHideItem::~StHideItem() {
  if (!mPane) return;
  if (dynamic_cast<LPopupButton*>(mPane)) {
    // A popup draws a pixel past its frame.
    Rect frame;
    if (mPane->CalcPortFrameRect(frame)) {
      // A negative inset enlarges: a frame from 10, 10 to 30, 90 becomes 9, 9 to 31, 91, so the
      // extra pixel is redrawn too.
      InsetRect(&frame, -1, -1);
      if (WindowRef window = mPane->GetMacWindow()) InvalPortRect(GetWindowPort(window), &frame);
    }
  }
  mPane->Show();
}

StItemClipOut::StItemClipOut(LView* inView, long inID) {
  GetClip(mSavedClip);
  LPane* pane = inView ? inView->FindPaneByID(inID) : nullptr;
  Rect exposed;
  if (!pane || !pane->CalcPortExposedRect(exposed)) return;
  // The clip is in the view's local coordinates.
  Point topLeft{exposed.top, exposed.left}, bottomRight{exposed.bottom, exposed.right};
  inView->PortToLocalPoint(topLeft);
  inView->PortToLocalPoint(bottomRight);
  StRegion clip(mSavedClip.Get());
  StRegion cut(Rect{topLeft.v, topLeft.h, bottomRight.v, bottomRight.h});
  clip -= cut;
  SetClip(clip);
  // Set last, as the sign that the clip was changed.
  mPane = pane;
}

StItemClipOut::~StItemClipOut() {
  if (!mPane) return;
  // SetClip acts on the current port, so the port and origin of the constructor must be current
  // again here.
  SetClip(mSavedClip);
  mPane->Refresh();
}

StStopAttachment::StStopAttachment(LAttachable* inHost, LAttachment* inAttachment)
    : mHost(inHost), mAttachment(inAttachment) {
  if (mHost && mAttachment) {
    mHost->RemoveAttachment(mAttachment);
    mRemoved = true;
  }
}

StStopAttachment::~StStopAttachment() {
  if (!mRemoved) return;
  TArray<LAttachment*>& list = mHost->GetAttachmentsList();
  // The list counts from 1. An empty list has nothing to go in front of, hence the null.
  LAttachment* first = list.GetCount() > 0 ? list[1] : nullptr;
  mHost->AddAttachment(mAttachment, first, true);
}
