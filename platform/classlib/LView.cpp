/*
 * Holds a tree of subpanes and an image that slides under the view's frame. The frame's and the
 * image's locations are both in port coordinates, and the scroll position is their difference.
 * Scrolling therefore goes through ShiftImage, which moves the image, works out the local shift
 * again and passes the move down to the subpanes. Drawing runs from the back of the subpane list
 * to the front, hit testing the other way. Whatever changes the image size, image location or
 * frame has to leave mLocalShift up to date, as the point conversions depend on it.
 */
#include "platform/classlib/LView.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/quickdraw/Offscreen.h"
#include "platform/quickdraw/PortsInternal.h"

namespace {

// Values out of range stick at the limit instead of wrapping: 40000 gives 32767, not a negative
// coordinate.
SInt16 Clamp16(SInt32 v) { return static_cast<SInt16>(std::clamp<SInt32>(v, SHRT_MIN, SHRT_MAX)); }

}  // namespace

LView::LView() = default;

LView::LView(LStream* inStream) : LPane(inStream) {
  SViewInfo info;
  bool reconcile = false;
  *inStream >> info.imageSize.width >> info.imageSize.height >> info.scrollUnit.h >>
      info.scrollUnit.v >> reconcile;
  info.reconcileOverhang = reconcile;
  TakeViewFields(info);
}

LView::LView(const SPaneInfo& paneInfo, const SViewInfo& viewInfo) : LPane(paneInfo) {
  TakeViewFields(viewInfo);
}

void LView::TakeViewFields(const SViewInfo& info) {
  mImageSize = info.imageSize;
  if (mImageSize.width == 0 && mImageSize.height == 0)
    mImageSize = {mFrameSize.width, mFrameSize.height};
  // With the frame at 10 and a scroll position of 30 the image lies at -20, and GetScrollPosition
  // gives back 10 - (-20) = 30.
  mImageLocation = {mFrameLocation.h - info.scrollPos.h, mFrameLocation.v - info.scrollPos.v};
  CalcLocalShift();
  SetScrollUnit(info.scrollUnit);
  mReconcileOverhang = info.reconcileOverhang;
}

LView::LView(LStream* inStream, PaneFieldsOnly) : LPane(inStream) {
  mImageSize = {mFrameSize.width, mFrameSize.height};
  mImageLocation = mFrameLocation;
}

// Subpanes go from the front one back. The loop ends only because deleting a pane also takes it
// out of mSubPanes.
LView::~LView() {
  while (mSubPanes.GetCount() > 0) delete mSubPanes[mSubPanes.GetCount()];
}

void LView::AddSubPane(LPane* pane) {
  if (!pane || mSubPanes.ContainsItem(pane)) return;
  mSubPanes.AddItem(pane);
  pane->mSuperView = this;
}

void LView::RemoveSubPane(LPane* pane) {
  if (!pane || !mSubPanes.ContainsItem(pane)) return;
  mSubPanes.Remove(pane);
  pane->mSuperView = nullptr;
}

LPane* LView::FindPaneByID(PaneIDT id) {
  if (LPane* self = LPane::FindPaneByID(id)) return self;
  TArrayIterator<LPane*> it(mSubPanes);
  LPane* sub;
  while (it.Next(sub)) {
    if (LPane* found = sub->FindPaneByID(id)) return found;
  }
  return nullptr;
}

LPane* LView::FindSubPaneHitBy(SInt32 h, SInt32 v) const {
  // Indexes are 1-based and the last pane is in front, so the search runs downwards and the first
  // hit is the frontmost.
  for (ArrayIndexT i = mSubPanes.GetCount(); i >= 1; --i) {
    LPane* sub = mSubPanes[i];
    if (sub->IsHitBy(h, v)) return sub;
  }
  return nullptr;
}

LPane* LView::FindDeepSubPaneContaining(SInt32 h, SInt32 v) const {
  LPane* hit = FindSubPaneHitBy(h, v);
  if (!hit) return const_cast<LView*>(this);
  if (auto* view = dynamic_cast<LView*>(hit)) return view->FindDeepSubPaneContaining(h, v);
  return hit;
}

void LView::GetScrollPosition(SPoint32& out) const {
  out = {mFrameLocation.h - mImageLocation.h, mFrameLocation.v - mImageLocation.v};
}

void LView::SetScrollUnit(const SPoint32& unit) {
  mScrollUnit = {std::max<SInt32>(1, unit.h), std::max<SInt32>(1, unit.v)};
}

void LView::SetReconcileOverhang(Boolean reconcile) { mReconcileOverhang = reconcile; }

void LView::ReconcileFrameAndImage(Boolean refresh) {
  if (!mReconcileOverhang) return;
  SPoint32 pos;
  GetScrollPosition(pos);
  // An image 500 wide in a frame 300 wide may scroll to 200 at most, so a position of 250 is
  // pulled back by 50. When the image is smaller than the frame the limit is 0.
  SInt32 h = std::clamp<SInt32>(pos.h, 0, std::max<SInt32>(0, mImageSize.width - mFrameSize.width));
  SInt32 v =
      std::clamp<SInt32>(pos.v, 0, std::max<SInt32>(0, mImageSize.height - mFrameSize.height));
  // Only an overhang past the end is pulled back: an image scrolled before
  // its start on purpose stays.
  if (pos.h < 0) h = pos.h;
  if (pos.v < 0) v = pos.v;
  ScrollImageBy(h - pos.h, v - pos.v, refresh);
}

void LView::ResizeImageTo(SInt32 width, SInt32 height, Boolean refresh) {
  mImageSize = {std::max(0, width), std::max(0, height)};
  CalcLocalShift();
  // No refresh is asked for here, because the whole frame is refreshed next when the caller wants
  // it.
  ReconcileFrameAndImage(false);
  if (refresh) Refresh();
  if (mSuperView) mSuperView->SubImageChanged(this);
}

void LView::ResizeImageBy(SInt32 dw, SInt32 dh, Boolean refresh) {
  ResizeImageTo(mImageSize.width + dw, mImageSize.height + dh, refresh);
}

void LView::ScrollImageTo(SInt32 left, SInt32 top, Boolean refresh) {
  SPoint32 pos;
  GetScrollPosition(pos);
  ScrollImageBy(left - pos.h, top - pos.v, refresh);
}

void LView::ScrollImageBy(SInt32 dh, SInt32 dv, Boolean refresh) {
  if (dh == 0 && dv == 0) return;
  // When the pixels could be moved, only the uncovered band waits for drawing; otherwise the whole
  // frame is refreshed after the image has shifted.
  bool moved = refresh && ScrollRevealedPixels(dh, dv);
  ShiftImage(-dh, -dv);
  if (refresh && !moved) Refresh();
  if (mSuperView) mSuperView->SubImageChanged(this);
}

bool LView::ScrollRevealedPixels(SInt32 dh, SInt32 dv) {
  // What the frame shows moves with the image, so only the band it uncovers
  // is drawn again. Pixels that wait for an update are stale: then the
  // whole frame is refreshed instead.
  if (!IsVisible()) return false;
  Rect r;
  if (!GetRevealedRect(r)) return false;
  CGrafPtr port = GetMacPort();
  // The copy below counts 4 bytes to a pixel, so other depths take the full refresh.
  if (!port || !port->pixMap || (**port->pixMap).pixelSize != 32) return false;
  SInt32 width = r.right - r.left, height = r.bottom - r.top;
  // After a scroll by the whole width or height nothing now shown stays in view, so there is
  // nothing to copy.
  if (std::abs(dh) >= width || std::abs(dv) >= height) return false;
  if (RectInRgn(&r, port->invalid)) return false;
  const PixMap& map = **port->pixMap;
  SInt32 mapWidth = map.bounds.right - map.bounds.left;
  SInt32 mapHeight = map.bounds.bottom - map.bounds.top;
  // A rectangle reaching outside the pixel map would make the copy read or write beyond its
  // memory.
  if (r.left < 0 || r.top < 0 || r.right > mapWidth || r.bottom > mapHeight) return false;
  // Pixel (h, v) of the port at origin (0, 0) is at row v, column h.
  auto* base = reinterpret_cast<UInt8*>(map.baseAddr);
  // For a frame from 0 to 100, dh = 10 copies 90 columns from column 10 to column 0, and dh = -10
  // copies 90 from column 0 to column 10.
  SInt32 rowWidth = width - std::abs(dh);
  SInt32 dstLeft = r.left + std::max<SInt32>(0, -dh), srcLeft = r.left + std::max<SInt32>(0, dh);
  SInt32 rows = height - std::abs(dv);
  for (SInt32 k = 0; k < rows; ++k) {
    // Rows are copied in the order that never reads one already written.
    SInt32 dstRow = dv >= 0 ? r.top + k : r.bottom - 1 - k;
    SInt32 srcRow = dstRow + dv;
    // Source and destination overlap within one row when dv is 0, which memmove allows and memcpy
    // does not.
    std::memmove(base + SInt64{dstRow} * map.rowBytes + dstLeft * 4,
                 base + SInt64{srcRow} * map.rowBytes + srcLeft * 4, size_t(rowWidth) * 4);
  }
  // With the bottom at 300, dv = 20 uncovers rows 280 to 300. A diagonal scroll refreshes one
  // horizontal and one vertical band, which share a corner.
  if (dv > 0) RefreshRect({static_cast<SInt16>(r.bottom - dv), r.left, r.bottom, r.right});
  if (dv < 0) RefreshRect({r.top, r.left, static_cast<SInt16>(r.top - dv), r.right});
  if (dh > 0) RefreshRect({r.top, static_cast<SInt16>(r.right - dh), r.bottom, r.right});
  if (dh < 0) RefreshRect({r.top, r.left, r.bottom, static_cast<SInt16>(r.left - dh)});
  return true;
}

Boolean LView::ScrollPinnedImageBy(SInt32 dh, SInt32 dv, Boolean refresh) {
  SPoint32 pos;
  GetScrollPosition(pos);
  SInt32 maxH = std::max<SInt32>(0, mImageSize.width - mFrameSize.width);
  SInt32 maxV = std::max<SInt32>(0, mImageSize.height - mFrameSize.height);
  // The sum is clamped, not the step: at -20 a step of 5 goes to 0, a move of 20. False means that
  // the position was already at the limit.
  SInt32 h = std::clamp<SInt32>(pos.h + dh, 0, maxH);
  SInt32 v = std::clamp<SInt32>(pos.v + dv, 0, maxV);
  if (h == pos.h && v == pos.v) return false;
  ScrollImageBy(h - pos.h, v - pos.v, refresh);
  return true;
}

void LView::ShiftImage(SInt32 dh, SInt32 dv) {
  mImageLocation.h += dh;
  mImageLocation.v += dv;
  // The scroll position has just changed, so the shift may have to go to another multiple of 8192.
  CalcLocalShift();
  TArrayIterator<LPane*> it(mSubPanes);
  LPane* sub;
  while (it.Next(sub)) sub->AdaptToSuperScroll(dh, dv);
}

// Take an image 40000 high, the frame's top at 0 and a scroll position of 20000. The image lies at
// -20000 and the shift is 16384, so port row 10 is local row 3626, and 3626 + 16384 is image row
// 20010.
void LView::PortToLocalPoint(Point& p) const {
  p.h = Clamp16(p.h - mImageLocation.h - mLocalShift.h);
  p.v = Clamp16(p.v - mImageLocation.v - mLocalShift.v);
}

void LView::LocalToPortPoint(Point& p) const {
  p.h = Clamp16(p.h + mImageLocation.h + mLocalShift.h);
  p.v = Clamp16(p.v + mImageLocation.v + mLocalShift.v);
}

void LView::ImageToLocalPoint(const SPoint32& image, Point& local) const {
  local = {Clamp16(image.v - mLocalShift.v), Clamp16(image.h - mLocalShift.h)};
}

void LView::LocalToImagePoint(const Point& local, SPoint32& image) const {
  image = {local.h + mLocalShift.h, local.v + mLocalShift.v};
}

void LView::CalcLocalShift() {
  SPoint32 pos;
  GetScrollPosition(pos);
  auto shift = [](SInt32 extent, SInt32 at) -> SInt64 {
    if (extent <= 30000) return 0;
    // Rounds down to a multiple of 8192, below zero too: 20000 gives 16384, and -1 gives -8192.
    // Plain division would round -1 to 0. The 64-bit type keeps the negation from overflowing.
    return at >= 0 ? at / 8192 * 8192 : -((-SInt64{at} + 8191) / 8192 * 8192);
  };
  mLocalShift = {static_cast<SInt32>(shift(mImageSize.width, pos.h)),
                 static_cast<SInt32>(shift(mImageSize.height, pos.v))};
}

void LView::ResizeFrameBy(SInt16 dw, SInt16 dh, Boolean refresh) {
  LPane::ResizeFrameBy(dw, dh, refresh);
  TArrayIterator<LPane*> it(mSubPanes);
  LPane* sub;
  while (it.Next(sub)) sub->AdaptToSuperFrameSize(dw, dh, refresh);
  // The subpanes take their new sizes before the image is pulled back, so the scroll moves them
  // from their final places.
  ReconcileFrameAndImage(refresh);
  if (mSuperView) mSuperView->SubImageChanged(this);
}

void LView::MoveBy(SInt32 dh, SInt32 dv, Boolean refresh) {
  if (refresh) Refresh();
  LPane::MoveBy(dh, dv, false);
  // The image location is in port coordinates, so it must move as far as the frame or the scroll
  // position would change. The refreshes before and after cover the old place and the new one.
  ShiftImage(dh, dv);
  if (refresh) Refresh();
}

void LView::AdaptToSuperScroll(SInt32 dh, SInt32 dv) {
  LPane::AdaptToSuperScroll(dh, dv);
  ShiftImage(dh, dv);
}

// State changes: when this view turned on or off, its subpanes follow.
#define VX_PROPAGATE(Method, Is, Sub, turnsOn) \
  void LView::Method() {                       \
    bool was = Is();                           \
    LPane::Method();                           \
    if (was != Is() && Is() == (turnsOn)) {    \
      TArrayIterator<LPane*> it(mSubPanes);    \
      LPane* sub;                              \
      while (it.Next(sub)) sub->Sub();         \
    }                                          \
  }

// Subpanes are told only when the state really flips: a Show that finds the view visible, or
// leaves it invisible, tells none. They get the Super form, whether the change began at this view
// or above it.
VX_PROPAGATE(Show, IsVisible, SuperShow, true)
VX_PROPAGATE(SuperShow, IsVisible, SuperShow, true)
VX_PROPAGATE(Hide, IsVisible, SuperHide, false)
VX_PROPAGATE(SuperHide, IsVisible, SuperHide, false)
VX_PROPAGATE(Enable, IsEnabled, SuperEnable, true)
VX_PROPAGATE(SuperEnable, IsEnabled, SuperEnable, true)
VX_PROPAGATE(Disable, IsEnabled, SuperDisable, false)
VX_PROPAGATE(SuperDisable, IsEnabled, SuperDisable, false)
VX_PROPAGATE(Activate, IsActive, SuperActivate, true)
VX_PROPAGATE(SuperActivate, IsActive, SuperActivate, true)
VX_PROPAGATE(Deactivate, IsActive, SuperDeactivate, false)
VX_PROPAGATE(SuperDeactivate, IsActive, SuperDeactivate, false)

#undef VX_PROPAGATE

void LView::Draw(RgnHandle rgn) {
  if (!IsVisible()) return;
  // The view draws itself first, then its subpanes over it in list order, so later ones end up in
  // front.
  LPane::Draw(rgn);
  TArrayIterator<LPane*> it(mSubPanes);
  LPane* sub;
  while (it.Next(sub)) sub->Draw(rgn);
}

void LView::Click(SMouseDownEvent& mouseDown) {
  if (LPane* hit = FindSubPaneHitBy(mouseDown.wherePort.h, mouseDown.wherePort.v)) {
    hit->Click(mouseDown);
  } else {
    LPane::Click(mouseDown);
  }
}

void LView::DontRefresh(Boolean okIfHidden) {
  Rect exposed;
  if (!CalcPortExposedRect(exposed, okIfHidden)) return;
  CGrafPtr port = GetMacPort();
  if (port) kit::ValidatePortRect(port, exposed);
}
