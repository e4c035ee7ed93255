// The preview pane's arithmetic: crops between frame units and view pixels,
// exact crop sizes, zoom and scrolling.
#include <algorithm>
#include <cmath>
#include <utility>

#include "core/uikit/CImageScroller.h"
#include "core/uikit/CImageView.h"
#include "core/uikit/CRectTracker.h"
#include "platform/classlib/LWindow.h"
#include "platform/events/Events.h"

namespace {

// View pixels from a double: add a half, then truncate.
SInt32 PixelOf(double v) { return SInt32(std::trunc(0.5 + v)); }

}  // namespace

// Turns the view's image size back to the upright picture's: a quarter turn (rotation 1 or 3)
// swaps the sides, so an image 100 wide and 200 high answers 200 by 100. Callers divide by the
// frame's width and height, so they must stop on false, which also covers an empty mImageFrame.
// The two sizes are written either way.
bool CImageView::UprightSize(SInt32& outWidth, SInt32& outHeight) const {
  SDimension32 size;
  GetImageSize(size);
  outWidth = size.width;
  outHeight = size.height;
  if (mRotation == 1 || mRotation == 3) std::swap(outWidth, outHeight);
  return outWidth > 0 && outHeight > 0 && !mImageFrame.IsEmpty();
}

// ---- Image size, zoom and scrolling ----

void CImageView::CalcImageRect(bool inRefresh) {
  // The picture's size follows from the frame and the zoom level alone, so mZoomLevel must be set
  // before this is called. The scroll bar margin counts only when zoomed in, since the bars are
  // hidden at level 0.
  Rect frame;
  CalcLocalFrameRect(frame);
  const SInt32 margin = mZoomLevel != 0 ? kScrollBarMargin : 0;
  const double factor = sZoomRatio[mZoomLevel];
  ResizeImageTo(SInt32((frame.right - frame.left + margin) * factor),
                SInt32((frame.bottom - frame.top + margin) * factor), inRefresh);
}

// The base must resize the frame first, because CalcImageRect reads the new frame to size the
// picture.
void CImageView::ResizeFrameBy(SInt16 inWidthDelta, SInt16 inHeightDelta, Boolean inRefresh) {
  LView::ResizeFrameBy(inWidthDelta, inHeightDelta, inRefresh);
  CalcImageRect(inRefresh);
}

// Listeners get the requested deltas, horizontal first, even when the pinned picture did not move.
// The array lives on the stack, so they must not keep the pointer.
Boolean CImageView::ScrollPinnedImageBy(SInt32 inLeftDelta, SInt32 inTopDelta, Boolean inRefresh) {
  Boolean moved = LView::ScrollPinnedImageBy(inLeftDelta, inTopDelta, inRefresh);
  SInt16 deltas[2] = {SInt16(inLeftDelta), SInt16(inTopDelta)};
  BroadcastMessage(msg_ScrollImageView, deltas);
  return moved;
}

// Steps one zoom level and keeps the given local point as near the frame's centre as the picture's
// edges allow. At either limit the level stays as it was and nothing is resized or broadcast.
void CImageView::HandleZoom(Point inLocalPoint, EZoomParam inParam) {
  if (!mScroller) return;
  bool zoomIn = inParam == zoom_In ||
                (inParam == zoom_ByOptionKey && !(GetCurrentKeyModifiers() & optionKey));
  const SInt16 oldLevel = mZoomLevel;
  const SInt16 newLevel =
      zoomIn ? std::min<SInt16>(oldLevel + 1, kMaxZoomLevel) : std::max<SInt16>(oldLevel - 1, 0);
  // Overhang reconciling stays off while the picture is resized and scrolled back to level 0, and
  // is turned on again at the end.
  if (newLevel == 0) SetReconcileOverhang(false);
  if (newLevel != oldLevel) {
    // The point must be converted before the resize, while the old scale still holds. If the ratio
    // goes from 1 to 2, image point 100 becomes 200.
    SPoint32 at;
    LocalToImagePoint(inLocalPoint, at);
    const double scale = sZoomRatio[newLevel] / sZoomRatio[oldLevel];
    SInt32 h = SInt32(at.h * scale), v = SInt32(at.v * scale);
    mZoomLevel = newLevel;
    if (newLevel == 0) mScroller->HideScrollBars();
    if (oldLevel == 0) mScroller->ShowScrollBars();
    CalcImageRect(false);
    ScrollImageTo(0, 0, false);
    Rect frame;
    CalcLocalFrameRect(frame);
    const SInt32 fw = frame.right - frame.left, fh = frame.bottom - frame.top;
    SDimension32 size;
    GetImageSize(size);
    // Centre the point, never showing past either end of the picture.
    auto place = [](SInt32 p, SInt32 frameSize, SInt32 pictureSize) {
      // For a frame of 300 and a picture of 600, point 200 scrolls to 50, point 100 is held at 0,
      // and point 500 would give 350 but is held at 300.
      SInt32 at = p - frameSize / 2;
      if (at < 0) return SInt32(0);
      return std::min(at, pictureSize - frameSize);
    };
    ScrollImageTo(place(h, fw, size.width), place(v, fh, size.height), false);
    Refresh();
    double factor = sZoomRatio[newLevel];
    BroadcastMessage(msg_Zoom, &factor);
  }
  if (mZoomLevel == 0) SetReconcileOverhang(true);
}

// HandleZoom wants a local point, so the centre is taken from the local frame: edges at 10 and 110
// give 60.
void CImageView::ExecZoom(bool inZoomIn) {
  Rect frame;
  CalcLocalFrameRect(frame);
  Point centre{SInt16(frame.top + (frame.bottom - frame.top) / 2),
               SInt16(frame.left + (frame.right - frame.left) / 2)};
  HandleZoom(centre, inZoomIn ? zoom_In : zoom_Out);
}

// Goes straight to level 0 from any level, in the same order as HandleZoom: level first, then the
// bars, the size and the scroll position. Listeners hear msg_Zoom only if the level changed, but a
// requested refresh happens regardless.
void CImageView::ResetZoom(bool inRefresh) {
  if (mScroller && mZoomLevel != 0) {
    mZoomLevel = 0;
    SetReconcileOverhang(false);
    mScroller->HideScrollBars();
    CalcImageRect(false);
    ScrollImageTo(0, 0, false);
    double factor = sZoomRatio[0];
    BroadcastMessage(msg_Zoom, &factor);
    SetReconcileOverhang(true);
  }
  if (inRefresh) Refresh();
}

// ---- Frame units to view pixels ----

void CImageView::CalcSelRect(const TRect<double>& inCrop, TRect<double>& outSel) const {
  // Scales to the upright picture first, then mirrors, then turns; CalcCropRect undoes these steps
  // in reverse order, so the two must change together. An empty crop or picture gives an empty
  // selection.
  SInt32 W, H;
  if (inCrop.IsEmpty() || !UprightSize(W, H)) {
    outSel.Empty();
    return;
  }
  const TRect<double>& F = mImageFrame;
  const double Fw = F.Width(), Fh = F.Height();
  // The size is rounded on its own, not as the difference of two rounded edges, so a crop keeps
  // its pixel size wherever it lies. A width of 1.4 pixels is 1 here, while rounding edges at 0.3
  // and 1.7 would make it 2.
  const SInt32 w = PixelOf(W * inCrop.Width() / Fw), h = PixelOf(H * inCrop.Height() / Fh);
  const SInt32 top = PixelOf((inCrop.top - F.top) * H / Fh);
  SInt32 left = PixelOf((inCrop.left - F.left) * W / Fw);
  const SInt32 bottom = top + h;
  SInt32 right = left + w;
  if (mMirror) {
    // With W 200, edges 50 and 130 become 70 and 150.
    const SInt32 mirroredLeft = W - right;
    right = W - left;
    left = mirroredLeft;
  }
  // Rotation counts clockwise quarter turns. With H 100, the upright rectangle left 70, top 10,
  // right 150, bottom 40 becomes left 60, top 70, right 90, bottom 150 for rotation 1.
  switch (mRotation) {
    case 1:
      outSel.SetRect(H - bottom, left, H - top, right);
      break;
    case 2:
      outSel.SetRect(W - right, H - bottom, W - left, H - top);
      break;
    case 3:
      outSel.SetRect(top, W - right, bottom, W - left);
      break;
    default:
      outSel.SetRect(left, top, right, bottom);
      break;
  }
}

void CImageView::CalcSelPoly(const SPoly& inCrop, SPoly& outSel) const {
  outSel = SPoly();
  SInt32 W, H;
  if (!UprightSize(W, H)) return;
  CalcSelRect(inCrop.bounds, outSel.bounds);
  const TRect<double>& F = mImageFrame;
  const double Fw = F.Width(), Fh = F.Height();
  // Corners are mapped one by one with the same mirror and turn as CalcSelRect, and keep their
  // index, so corner i on screen is still corner i of the crop.
  for (int i = 0; i < 4; ++i) {
    SInt32 h = PixelOf((inCrop.corner[i].h - F.left) * W / Fw);
    const SInt32 v = PixelOf((inCrop.corner[i].v - F.top) * H / Fh);
    if (mMirror) h = W - h;
    switch (mRotation) {
      case 1:
        outSel.corner[i] = TPoint<double>(H - v, h);
        break;
      case 2:
        outSel.corner[i] = TPoint<double>(W - h, H - v);
        break;
      case 3:
        outSel.corner[i] = TPoint<double>(v, W - h);
        break;
      default:
        outSel.corner[i] = TPoint<double>(h, v);
        break;
    }
  }
}

// ---- View pixels to frame units ----

void CImageView::CalcCropRect(const Rect& inSel, TRect<double>& ioCrop,
                              const Rect* inPrevSel) const {
  // W and H start as the sides seen on screen, turned or not, and become the upright ones after
  // the swap below. With no picture or frame, ioCrop is left untouched.
  SDimension32 size;
  GetImageSize(size);
  SInt32 W = size.width, H = size.height;
  if (W <= 0 || H <= 0 || mImageFrame.IsEmpty()) return;

  // Which edges moved; the others keep their frame-unit values.
  bool top = true, left = true, bottom = true, right = true, wide = true, high = true;
  // Without a previous selection all edges count as moved and the crop is computed afresh. The
  // wide and high flags tell a resize from a move: shifting a selection changes left and right but
  // not its width.
  if (inPrevSel) {
    top = inSel.top != inPrevSel->top;
    left = inSel.left != inPrevSel->left;
    bottom = inSel.bottom != inPrevSel->bottom;
    right = inSel.right != inPrevSel->right;
    wide = (inSel.right - inSel.left) != (inPrevSel->right - inPrevSel->left);
    high = (inSel.bottom - inSel.top) != (inPrevSel->bottom - inPrevSel->top);
  }
  SInt32 w = inSel.right - inSel.left, h = inSel.bottom - inSel.top;
  SInt32 x = inSel.left, y = inSel.top;

  // Back to the upright picture, the flags following the edges.
  const bool t = top, l = left, b = bottom, r = right;
  // Undoes the turn. For rotation 1 with a view 100 wide, the selection left 60, top 70, right 90,
  // bottom 150 gives x 70 and y 10. The upright left edge was the top on screen, so its flag comes
  // from there.
  switch (mRotation) {
    case 1:
      x = inSel.top;
      y = W - inSel.right;
      left = t, top = r, right = b, bottom = l;
      break;
    case 2:
      x = W - inSel.right;
      y = H - inSel.bottom;
      left = r, top = b, right = l, bottom = t;
      break;
    case 3:
      x = H - inSel.bottom;
      y = inSel.left;
      left = b, top = l, right = t, bottom = r;
      break;
    default:
      break;
  }
  // A quarter turn swaps the picture's sides.
  if (mRotation == 1 || mRotation == 3) {
    std::swap(W, H);
    std::swap(w, h);
    std::swap(wide, high);
  }
  if (mMirror) {
    // The mirror was applied before the turn, so it is undone after it: with W 200, x 70 and w 80
    // give back 50.
    x = W - (x + w);
    std::swap(left, right);
  }

  const TRect<double>& F = mImageFrame;
  const double Fw = F.Width(), Fh = F.Height();
  // The old crop is copied because c writes into ioCrop, and the kept height and width are still
  // needed after top and left have changed.
  const TRect<double> P = ioCrop;
  TRect<double>& c = ioCrop;
  if (top) {
    // When only the top edge is dragged, the new top is measured from the untouched bottom, so the
    // bottom keeps its exact value instead of being rounded to a pixel.
    c.top = (high && !bottom) ? c.bottom - Fh * h / H : F.top + Fh * y / H;
    if (c.top < F.top) {
      c.top = F.top;
      // A top held at the frame's edge makes the bottom follow, so the height survives: a bottom
      // of 2.9 and a height of 3 give a top of -0.1, which becomes 0 to 3.
      bottom = true;
    }
  }
  if (left) {
    c.left = (wide && !right) ? c.right - Fw * w / W : F.left + Fw * x / W;
    if (c.left < F.left) {
      c.left = F.left;
      right = true;
    }
  }
  // A far edge past the frame moves the whole crop back, its size kept.
  auto pullBack = [](double& nearEdge, double& farEdge, double limit) {
    // With a limit of 10, a crop from 8 to 11 becomes 7 to 10.
    if (farEdge <= limit) return;
    const double over = farEdge - limit;
    nearEdge -= over;
    farEdge -= over;
  };
  if (bottom) {
    // A plain move reuses the old height in frame units, so repeated moves do not let pixel
    // rounding change the size.
    c.bottom = c.top + (high ? Fh * h / H : P.bottom - P.top);
    pullBack(c.top, c.bottom, F.bottom);
  }
  if (right) {
    c.right = c.left + (wide ? Fw * w / W : P.right - P.left);
    pullBack(c.left, c.right, F.right);
  }
}

// The result is in whole frame units, not image pixels. The point is widened to a one-pixel
// selection so that CalcCropRect does the turning, mirroring and holding within the frame.
void CImageView::GlobalPointToImagePoint(Point& ioPoint) const {
  if (LWindow* window = LWindow::FetchWindowObject(GetMacWindow())) {
    window->GlobalToPortPoint(ioPoint);
  }
  PortToLocalPoint(ioPoint);
  SPoint32 at;
  LocalToImagePoint(ioPoint, at);
  const Rect pixel{SInt16(at.v), SInt16(at.h), SInt16(at.v + 1), SInt16(at.h + 1)};
  TRect<double> crop = mCrop;
  CalcCropRect(pixel, crop, nullptr);
  ioPoint.h = SInt16(std::trunc(crop.left));
  ioPoint.v = SInt16(std::trunc(crop.top));
}

// ---- Exact crop size ----

void CImageView::SetCropSize(double inWidth, double inHeight, bool inRedraw) {
  SInt32 W, H;
  if (!UprightSize(W, H)) return;
  // The tracker works on the turned picture, so the upright pixel sizes are swapped for a quarter
  // turn.
  SInt32 pw = PixelOf(W * inWidth / mImageFrame.Width());
  SInt32 ph = PixelOf(H * inHeight / mImageFrame.Height());
  if (mRotation == 1 || mRotation == 3) std::swap(pw, ph);

  CRectTracker* tracker = mTracker;
  TRect<double>* crop = &mCrop;
  if (mMultiCropMode && mFocusedCrop) {
    if (SMultiCropDesc* entry = FindEntry(mFocusedCrop)) {
      tracker = mFocusedCrop;
      crop = &EntryRect(*entry);
    }
  }
  if (!tracker) return;
  Rect oldSel, newSel;
  // The old selection is needed to see which edges the tracker moved to reach the new size.
  tracker->GetSelRect(oldSel);
  tracker->SetCropSize(pw, ph, newSel);
  tracker->SetSelRect(&newSel, true);
  CalcCropRect(newSel, *crop, &oldSel);
  // Pixels cannot hold every size. With 200 pixels over 10 units, a width of 3.33 becomes 67
  // pixels, or 3.35 units; this call puts the exact 3.33 back.
  SetCropSizeSelf(newSel, oldSel, *crop, inWidth, inHeight);
  if (inRedraw) tracker->Draw();
  mCropInvalid = false;
  BroadcastCrop(*crop);
}

void CImageView::SetCropSizeSelf(const Rect& inNewSel, const Rect& inOldSel, TRect<double>& ioCrop,
                                 double inWidth, double inHeight) const {
  // The corners run clockwise, so a quarter turn is a step of one, modulo 4.
  enum { kTopLeft, kTopRight, kBottomRight, kBottomLeft };
  const bool left = inNewSel.left != inOldSel.left, top = inNewSel.top != inOldSel.top;
  const bool right = inNewSel.right != inOldSel.right;
  const bool bottom = inNewSel.bottom != inOldSel.bottom;
  // The corner on screen that stays.
  int fixed = kTopLeft;
  if (left) {
    fixed = top ? kBottomRight : kTopRight;
  } else if ((top && !right) || (top && right && !bottom)) {
    fixed = kBottomLeft;
  }
  // The same corner of the upright picture.
  static constexpr int kTurn[4] = {0, 3, 2, 1};
  // For rotation 1 the top right corner on screen is 1 + 3 = 4, so 0, the upright top left.
  fixed = (fixed + kTurn[mRotation & 3]) % 4;
  // Flipping the low bit swaps left and right: 0 with 1, and 2 with 3.
  if (mMirror) fixed ^= 1;

  // Only the edges opposite the fixed corner are rewritten, so that corner keeps its exact frame
  // units.
  if (fixed == kTopLeft || fixed == kBottomLeft) {
    ioCrop.right = ioCrop.left + inWidth;
  } else {
    ioCrop.left = ioCrop.right - inWidth;
  }
  if (fixed == kTopLeft || fixed == kTopRight) {
    ioCrop.bottom = ioCrop.top + inHeight;
  } else {
    ioCrop.top = ioCrop.bottom - inHeight;
  }
}
