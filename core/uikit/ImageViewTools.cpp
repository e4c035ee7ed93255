// What the preview pane does with the mouse and the keyboard: the tools'
// clicks and drags, their cursors, Delete in multi-crop mode, and the idle
// following of the mouse by the point tools and pixel reading.
#include "core/base/MessageQueue.h"
#include "core/twain/UProcess.h"
#include "core/uikit/CImageView.h"
#include "core/uikit/CRectTracker.h"
#include "platform/classlib/LWindow.h"
#include "platform/events/Events.h"
#include "platform/quickdraw/Cursors.h"
#include "platform/windowmgr/Windows.h"

namespace {

// Delete (backspace) in the key message's low byte.
constexpr UInt32 kDeleteChar = 8;

// If the cursor resource cannot be found, the current cursor stays.
void ShowCursor(ResIDT id) {
  if (CursHandle cursor = GetCursor(id)) SetCursor(*cursor);
}

// Leaves the point as it is when the pane has no LWindow; GlobalToPort does the same.
void PortToGlobal(const LPane& pane, Point& ioPoint) {
  if (LWindow* window = LWindow::FetchWindowObject(pane.GetMacWindow())) {
    window->PortToGlobalPoint(ioPoint);
  }
}

void GlobalToPort(const LPane& pane, Point& ioPoint) {
  if (LWindow* window = LWindow::FetchWindowObject(pane.GetMacWindow())) {
    window->GlobalToPortPoint(ioPoint);
  }
}

// A failed process lookup counts as not being in front, so PointChanging then treats the mouse as
// off the view.
bool IsFrontProcess() {
  try {
    return UProcess::IsSame(UProcess::GetFront(), UProcess::GetMyPSN());
  } catch (...) {
    return false;
  }
}

}  // namespace

// The point tools and pixel reading share one repeater, which drives SpendTime. Leaving the point
// tools stops it only if pixel reading does not need it. A null msg_PointChanging tells listeners
// there is no point any more.
void CImageView::SetViewState(EViewState inState) {
  const bool wasPointTool = IsPointToolMode(mState);
  const bool isPointTool = IsPointToolMode(inState);
  if (wasPointTool && !isPointTool) {
    if (!mPixelReading) StopRepeating();
    BroadcastMessage(msg_PointChanging, nullptr);
  } else if (!wasPointTool && isPointTool) {
    // Saved only on entering the point tools from another state: going from crop to black point to
    // white point still leaves crop here.
    mStateBefore = mState;
    StartRepeating();
  }
  mState = inState;
}

// The counterpart of SetViewState: the repeater keeps running while a point tool is in use. The
// flag is written last because the off branch needs its old value to send the closing null only
// once.
void CImageView::SetFetchPixelMode(bool inOn) {
  if (!inOn) {
    if (!IsPointToolMode(mState)) StopRepeating();
    if (mPixelReading) BroadcastMessage(msg_PixelPoint, nullptr);
  } else {
    StartRepeating();
  }
  mPixelReading = inOn;
}

void CImageView::Click(SMouseDownEvent& inMouseDown) {
  // Set before the base passes the click on, so that whoever handles it already finds this view in
  // focus.
  sFocusImageView = this;
  LView::Click(inMouseDown);
}

// The tracker tools take the port point, while moving and zooming take the local one. On a double
// click the tool acts first and the double click is reported after it.
void CImageView::ClickSelf(const SMouseDownEvent& inMouseDown) {
  switch (mState) {
    case viewState_Crop:
      BroadcastMessage(msg_CropClick, nullptr);
      HandleCrop(inMouseDown.wherePort);
      break;
    case viewState_MoveImage:
      HandleMoveImage(inMouseDown.whereLocal);
      break;
    case viewState_Zoom:
      HandleZoom(inMouseDown.whereLocal, zoom_ByOptionKey);
      break;
    case viewState_BlackPoint:
    case viewState_MiddlePoint:
    case viewState_WhitePoint:
    case viewState_GreyPoint:
      HandlePointColor(inMouseDown.wherePort);
      break;
    default:
      break;
  }
  if (GetClickCount() > 1) HandleDoubleClick(inMouseDown.macEvent.where);
}

// The zoom cursor foretells what HandleZoom would do with the same option key, showing the no-zoom
// cursor at either limit. A state not listed here leaves the cursor alone.
void CImageView::AdjustMouseSelf(Point inPortPt, const EventRecord& inMacEvent, RgnHandle) {
  switch (mState) {
    case viewState_Crop:
      if (mMultiCropMode) {
        MultiCropServices().adjustCursorAll(this, inPortPt);
      } else if (!mTracker || !mTracker->AdjustCursor(inPortPt)) {
        ShowCursor(kCursorCrop);
      }
      break;
    case viewState_MoveImage:
      ShowCursor(kCursorMoveImage);
      break;
    case viewState_Zoom:
      if (inMacEvent.modifiers & optionKey) {
        ShowCursor(mZoomLevel == 0 ? kCursorNoZoom : kCursorZoomOut);
      } else {
        ShowCursor(mZoomLevel == kMaxZoomLevel ? kCursorNoZoom : kCursorZoomIn);
      }
      break;
    case viewState_BlackPoint:
      ShowCursor(kCursorBlackPoint);
      break;
    case viewState_MiddlePoint:
    case viewState_GreyPoint:
      ShowCursor(kCursorMiddlePoint);
      break;
    case viewState_WhitePoint:
      ShowCursor(kCursorWhitePoint);
      break;
    default:
      break;
  }
}

// ---- Crop tool ----

void CImageView::CropCallbackFunc(const Rect* inRect, void* inData) {
  // DoTrack hands back the pointer it was given, which both callers set to the view itself.
  if (inData) static_cast<CImageView*>(inData)->UpdateCropStatus(inRect);
}

// Called during a tracker's drag, for the crop tool and the point tools alike. It only broadcasts
// provisional values; the crop itself is written by HandleCrop when the drag is over.
void CImageView::UpdateCropStatus(const Rect* inRect) {
  const bool pointTool = IsPointToolMode(mState);
  if (pointTool || mPixelReading) {
    Point mouse;
    FocusDraw();
    GetMouse(&mouse);
    LocalToPortPoint(mouse);
    PointChanging(mouse);
    // The point has just been reported, so the next idle call must not report it again.
    mSkipIdle = true;
  }
  // A point tool's rectangle belongs to a temporary tracker and is not a crop.
  if (pointTool) return;
  if (inRect) {
    // The edges the drag does not move come from the crop being dragged.
    TRect<double> crop = mDragCrop ? *mDragCrop : mCrop;
    CalcCropRect(*inRect, crop, &mSavedSelection);
    if (!crop.IsEmpty()) BroadcastMessage(msg_CropChanging, &crop);
  } else {
    Point mouse;
    FocusDraw();
    GetMouse(&mouse);
    LocalToPortPoint(mouse);
    BroadcastMessage(msg_TrackImageView, &mouse);
  }
}

// Finds the tracker and the crop it stands for, tracks the drag, then compares the selection
// before and after to tell a click from a change. In multi-crop mode a click that hits no tracker
// only drops the focus.
void CImageView::HandleCrop(Point inPortPoint) {
  CRectTracker* tracker = mTracker;
  TRect<double>* crop = &mCrop;
  if (mMultiCropMode) {
    tracker = MultiCropServices().findTracker(this, inPortPoint);
    if (!tracker) {
      MultiCropServices().unfocusAll();
      return;
    }
    SMultiCropDesc* entry = FindEntry(tracker);
    if (!entry) return;
    crop = &EntryRect(*entry);
  }
  if (!tracker) return;
  const double ratio = *GetDimensionsRatio();
  // Both must be set before tracking, since UpdateCropStatus works out the moved edges from
  // mSavedSelection and takes the unmoved ones from mDragCrop.
  tracker->GetSelRect(mSavedSelection);
  mDragCrop = crop;
  tracker->DoTrack(inPortPoint, ratio, &CropCallbackFunc, this, true);
  mDragCrop = nullptr;
  Rect sel;
  tracker->GetSelRect(sel);
  FinishTracking();

  // An unchanged selection means a plain click: the crop's values stay, but clicking another crop
  // in multi-crop mode moves the focus to it and reports it.
  if (TRect<SInt32>(sel) == TRect<SInt32>(mSavedSelection)) {
    DrawCrop(true);
    if (mMultiCropMode && tracker != mFocusedCrop) {
      mCropInvalid = false;
      mFocusedCrop = tracker;
      BroadcastCrop(*crop);
    }
    if (!tracker->GetRemovalCropMode()) {
      Boolean hit = tracker->IsSelected();
      BroadcastMessage(msg_NoRemoveCrop, &hit);
    }
    CMessageSender* sender = CMessageSender::GetCurrentSender();
    // Deselection is reported only when nothing is selected and the current sender holds no
    // pending crop message.
    if (EmptyRect(&sel) &&
        !(sender && sender->ContainsMessage(kPendingCropMessage, nullptr, nullptr))) {
      TRect<double> none;
      BroadcastMessage(msg_DeselectCrop, &none);
    }
  } else {
    // A drag that began on the frame, a handle or inside keeps the edges it
    // did not move; one that began outside makes a new crop.
    CalcCropRect(sel, *crop, tracker->IsSelected() ? &mSavedSelection : nullptr);
    mCropInvalid = false;
    // The focus moves before the redraw and the broadcast, so both see the new crop as the focused
    // one.
    if (mMultiCropMode) mFocusedCrop = tracker;
    Draw(nullptr);
    BroadcastCrop(*crop);
  }
  mSavedSelection = Rect{0, 0, 0, 0};
}

// ---- Move-image tool ----

void CImageView::HandleMoveImage(Point inLocalPoint) {
  // Positions are compared in global coordinates, which scrolling the picture does not shift.
  Point previous = inLocalPoint;
  LocalToPortPoint(previous);
  PortToGlobal(*this, previous);
  while (StillDown()) {
    Point current;
    // GetMouse answers in the current port's coordinates, so the view is focused again on each
    // pass, after the scrolling and broadcasts of the one before.
    FocusDraw();
    GetMouse(&current);
    LocalToPortPoint(current);
    PortToGlobal(*this, current);
    // Previous minus current makes the picture follow the hand: moving from 100 to 105 gives -5.
    const SInt32 dh = previous.h - current.h, dv = previous.v - current.v;
    if (dh != 0 || dv != 0) ScrollPinnedImageBy(dh, dv, true);
    previous = current;
    GlobalToPort(*this, current);
    BroadcastMessage(msg_TrackImageView, &current);
  }
}

// ---- Point tools ----

void CImageView::HandlePointColor(Point inPortPoint) {
  // A temporary tracker with no fixed ratio lets the user click a point or drag an area, without
  // touching the view's own crop.
  CRectTracker tracker(this);
  tracker.DoTrack(inPortPoint, 0, &CropCallbackFunc, this, true);
  Rect sel;
  tracker.GetSelRect(sel);
  const bool click = EmptyRect(&sel);
  if (click) {
    Point local = inPortPoint;
    PortToLocalPoint(local);
    SPoint32 at;
    LocalToImagePoint(local, at);
    // A click selects nothing, but CalcCropRect needs a size to convert, so one pixel stands in
    // for the point.
    sel = Rect{SInt16(at.v), SInt16(at.h), SInt16(at.v + 1), SInt16(at.h + 1)};
  }
  TRect<double> area;
  CalcCropRect(sel, area, nullptr);
  sPointedImageView = this;
  if (click) {
    // The area is closed up again to a point, so a click reaches listeners with zero width and
    // height.
    area.right = area.left;
    area.bottom = area.top;
  }
  BroadcastMessage(msg_PointSelected, &area);
}

void CImageView::HandleDoubleClick(Point inGlobalPoint) {
  GlobalPointToImagePoint(inGlobalPoint);
  BroadcastMessage(msg_DoubleClick, &inGlobalPoint);
}

// ---- Keys ----

Boolean CImageView::HandleKeyPress(const EventRecord& inKeyEvent) {
  // Keys other than Delete go on to the commander chain. Delete stops here, even outside
  // multi-crop mode, where it does nothing.
  if ((inKeyEvent.message & 0xFF) != kDeleteChar) return LCommander::HandleKeyPress(inKeyEvent);
  if (!mMultiCropMode) return true;
  // Removing an entry shifts those after it, so the search starts over from index 1 each time
  // until no focused tracker is left. The entry leaves the array before it is deleted, so the list
  // does not hold a dead pointer.
  for (;;) {
    ArrayIndexT focused = 0;
    for (ArrayIndexT i = 1; i <= mMultiCrops.GetCount() && !focused; ++i) {
      if (mMultiCrops[i]->tracker && mMultiCrops[i]->tracker->IsFocus()) focused = i;
    }
    if (!focused) break;
    SMultiCropDesc* entry = mMultiCrops[focused];
    mMultiCrops.RemoveItemsAt(1, focused);
    DeleteEntry(entry);
  }
  mCropInvalid = false;
  // An empty crop tells listeners that no crop is focused now.
  BroadcastCrop(TRect<double>());
  Refresh();
  if (mMultiCrops.GetCount() == 0) BroadcastMessage(msg_EmptyMultiCrop, nullptr);
  return true;
}

// ---- Following the mouse ----

void CImageView::SpendTime(const EventRecord& inMacEvent) {
  // Skips a single turn after a drag has reported the point, then resumes.
  if (!mSkipIdle && (IsPointToolMode(mState) || mPixelReading) && IsVisible() && IsEnabled()) {
    Point at = inMacEvent.where;
    GlobalToPort(*this, at);
    PointChanging(at);
  }
  mSkipIdle = false;
}

void CImageView::PointChanging(Point inPortPoint) {
  Point global = inPortPoint;
  PortToGlobal(*this, global);
  bool over = false;
  // The mouse counts as over the view only if this process is in front and FindWindow finds the
  // view's own window there, so another window covering the view hides it from the tools.
  if (IsFrontProcess()) {
    WindowRef window = nullptr;
    FindWindow(global, &window);
    over = window && window == GetMacWindow() && PointIsInFrame(inPortPoint.h, inPortPoint.v);
  }
  if (over) {
    sPointedImageView = this;
    GlobalPointToImagePoint(global);
    if (IsPointToolMode(mState)) BroadcastMessage(msg_PointChanging, &global);
    if (mPixelReading) BroadcastMessage(msg_PixelPoint, &global);
  } else if (sPointedImageView == this) {
    sPointedImageView = nullptr;
    BroadcastMessage(msg_PointChanging, nullptr);
    if (mPixelReading) BroadcastMessage(msg_PixelPoint, nullptr);
  }
}
