/*
 * Holds one selection rectangle and runs the modal drag that replaces it. AdjustCursor leaves the
 * edges it hit in mTrackEdges, and DoTrack moves just those without a hit test of its own, so the
 * hit test has to come first. During the drag StartTrack, ContinueTrack and EndTrack work on
 * mTrackRect, while mSelRect stays as the fixed starting point until EndTrack passes the result to
 * SetSelRect, which also rebuilds the handles. The edges of the last drag stay in mLastTrackEdges,
 * where SetCropSize later finds which side to hold still.
 */
#include "core/uikit/CRectTracker.h"

#include <algorithm>
#include <cmath>

#include "platform/classlib/LView.h"
#include "platform/classlib/UDrawingState.h"
#include "platform/classlib/UQDGlobals.h"
#include "platform/events/Events.h"
#include "platform/memory/Memory.h"
#include "platform/quickdraw/Cursors.h"
#include "platform/resources/Resources.h"

namespace {

// A corner handle reaches this far to either side of its corner, which makes it 6 by 6 pixels.
constexpr SInt16 kHandleHalf = 3;
constexpr SInt16 kMinimumSide = 2;

// What each handle moves and shows, by handle index.
struct SHandleHit {
  ETrackEdges edges;
  ResIDT cursor;
};
// The rows must stay in the order of the handle enum, because AdjustCursor uses one index for both
// this table and mHandles.
constexpr SHandleHit kHandleHits[CRectTracker::kHandleCount] = {
    {kTrackTopLeft, CRectTracker::kCursorDiagonalDown},
    {kTrackLeft, CRectTracker::kCursorHorizontal},
    {kTrackBottomLeft, CRectTracker::kCursorDiagonalUp},
    {kTrackBottom, CRectTracker::kCursorVertical},
    {kTrackBottomRight, CRectTracker::kCursorDiagonalDown},
    {kTrackRight, CRectTracker::kCursorHorizontal},
    {kTrackTopRight, CRectTracker::kCursorDiagonalUp},
    {kTrackTop, CRectTracker::kCursorVertical},
};

// Coordinates are 16-bit in rectangles; conversions from double truncate.
SInt16 To16(SInt32 value) { return static_cast<SInt16>(value); }
// Truncation goes toward zero, so 10.9 gives 10 and -10.9 gives -10; a NaN gives 0.
SInt16 Trunc16(double value) {
  // Only an absurd ratio takes a value past 32 bits, where the conversion
  // would be undefined.
  value = std::isnan(value) ? 0.0 : std::clamp(value, -2147483648.0, 2147483647.0);
  return static_cast<SInt16>(static_cast<SInt32>(value));
}

// Takes left, top, right, bottom, while Rect stores top before left; the swap happens here.
Rect MakeRect(SInt32 left, SInt32 top, SInt32 right, SInt32 bottom) {
  return Rect{To16(top), To16(left), To16(bottom), To16(right)};
}

SInt32 Width(const Rect& r) { return r.right - r.left; }
SInt32 Height(const Rect& r) { return r.bottom - r.top; }

bool SameRect(const Rect& a, const Rect& b) {
  return a.top == b.top && a.left == b.left && a.bottom == b.bottom && a.right == b.right;
}

// Clamping instead of cutting to 16 bits keeps a far-off point far off; a cut value could wrap
// round and land inside the selection.
Point Clamp16(const SPoint32& p) {
  auto clamp = [](SInt32 x) { return static_cast<SInt16>(std::clamp<SInt32>(x, -32768, 32767)); };
  return Point{clamp(p.v), clamp(p.h)};
}

// The selection s with the horizontal edge of inCorner where the drag's
// ratio puts it for s's width, cut to the largest rectangle of that ratio
// that fits the limit from the opposite corner (outLimit); true when the
// limit cut it.
bool RatioBase(CRectTracker& tracker, EFramePos inCorner, double r, const Rect& s,
               const Rect& inLimit, Rect& outBase, Rect& outLimit) {
  const bool bottomMoves = inCorner == kFrameBottomRight || inCorner == kFrameBottomLeft;
  const bool rightMoves = inCorner == kFrameBottomRight || inCorner == kFrameTopRight;
  outBase = s;
  SInt16& baseV = bottomMoves ? outBase.bottom : outBase.top;
  SInt16& baseH = rightMoves ? outBase.right : outBase.left;
  // The edge is derived from the width, whatever height s had: a selection 100 wide with its top
  // at 10 and a ratio of 0.5 gets its bottom at 60.
  baseV = bottomMoves ? Trunc16(s.top + r * Width(s)) : Trunc16(s.bottom - r * Width(s));
  outLimit = inLimit;
  tracker.LimitTrackRect(inCorner, s, &outLimit);
  const SInt16 limitV = bottomMoves ? outLimit.bottom : outLimit.top;
  const SInt16 limitH = rightMoves ? outLimit.right : outLimit.left;
  const bool cutV = bottomMoves ? limitV < baseV : limitV > baseV;
  const bool cutH = rightMoves ? limitH < baseH : limitH > baseH;
  // outLimit is already filled at this point, also when the answer is false, because the caller
  // clips the result to it.
  if (!cutV && !cutH) return false;
  baseV = limitV;
  baseH = limitH;
  return true;
}

void ShowCursor(ResIDT id) {
  if (CursHandle cursor = GetCursor(id)) SetCursor(*cursor);
}

}  // namespace

CRectTracker::CRectTracker(LView* inView)
    : mView(inView),
      mSelRect{0, 0, 0, 0},
      mTrackRect{0, 0, 0, 0},
      mTrackEdges(kTrackNothing),
      mLastTrackEdges(kTrackNothing),
      mHandles{},
      mStartPoint{0, 0},
      mCurrentPoint{0, 0},
      mRemovalCropMode(true),
      mRatio(0.0) {
  Rect empty{0, 0, 0, 0};
  // The base version is named outright; a virtual call during construction would not reach a
  // derived override anyway.
  CRectTracker::SetSelRect(&empty, false);
}

CRectTracker::~CRectTracker() = default;

ResIDT CRectTracker::GetTrackerPatID() { return kTrackerPatID; }

void CRectTracker::SetSelRect(const Rect* inRect, bool inRefresh) {
  Rect old = mSelRect;
  mSelRect = *inRect;
  CalcHandles();
  if (!inRefresh || !mView) return;
  StRegion area;
  for (Rect r : {old, mSelRect}) {
    // An empty rectangle must be skipped before it grows: (0,0,0,0) would become a 2 by 2 square
    // and be redrawn for nothing.
    if (EmptyRect(&r)) continue;
    InsetRect(&r, -1, -1);
    ImageRectToLocalRect(r);
    Point topLeft{r.top, r.left}, botRight{r.bottom, r.right};
    mView->LocalToPortPoint(topLeft);
    mView->LocalToPortPoint(botRight);
    Rect port{topLeft.v, topLeft.h, botRight.v, botRight.h};
    StRegion part(port);
    area += part;
  }
  if (!EmptyRgn(area)) mView->RefreshRgn(area);
}

void CRectTracker::GetSelRegion(RgnHandle outRgn) { RectRgn(outRgn, &mSelRect); }

void CRectTracker::Draw() {
  if (!mView || !mView->FocusExposed(false)) return;
  PenNormal();
  if (!ExecuteAttachments(msg_DrawTrackerFrame, this)) return;
  // PenPat copies the pattern into the port, so the resource can be released before the frame is
  // drawn. Without the resource, the black pen from PenNormal stays.
  if (PatHandle pattern = GetPattern(GetTrackerPatID())) {
    HLock(reinterpret_cast<Handle>(pattern));
    PenPat(*pattern);
    HUnlock(reinterpret_cast<Handle>(pattern));
    ReleaseResource(reinterpret_cast<Handle>(pattern));
  }
  PenMode(patCopy);
  StRegion frame;
  // The frame comes from the virtual GetCropRegion, so it is already cut to the picture; an empty
  // region leaves nothing to draw.
  GetCropRegion(frame);
  Rect bounds;
  GetRegionBounds(frame, &bounds);
  if (!EmptyRect(&bounds)) {
    ImageRectToLocalRect(bounds);
    FrameRect(&bounds);
  }
  PenNormal();
}

bool CRectTracker::AdjustCursor(Point inPortPoint) {
  Point at = inPortPoint;
  if (mView) {
    mView->PortToLocalPoint(at);
    SPoint32 image;
    mView->LocalToImagePoint(at, image);
    at = Clamp16(image);
  }
  // Handles go before the inside because they overlap it: with a corner at (10,10), the point
  // (11,11) lies in both and must resize, not move. Where handles of a small selection overlap
  // each other, the lower index wins.
  for (SInt16 i = 0; i < kHandleCount; ++i) {
    if (PtInRect(at, &mHandles[i])) {
      mTrackEdges = kHandleHits[i].edges;
      ShowCursor(kHandleHits[i].cursor);
      return true;
    }
  }
  if (PtInRect(at, &mSelRect)) {
    mTrackEdges = kTrackMove;
    ShowCursor(kCursorMove);
    return true;
  }
  // With no edges set, the next drag draws a new rectangle.
  mTrackEdges = kTrackNothing;
  return false;
}

bool CRectTracker::IsFocus() { return false; }

void CRectTracker::SetFocus(bool) {}

void CRectTracker::GetCropRegion(RgnHandle outRgn) {
  SDimension32 size{0, 0};
  if (mView) mView->GetImageSize(size);
  Rect picture = MakeRect(0, 0, size.width, size.height);
  Rect frame;
  // The selection is cut to the picture before the inside is removed, so a selection that sticks
  // out still gets a closed frame along the picture's edge. Without a view the picture is empty,
  // and so is the region.
  SectRect(&mSelRect, &picture, &frame);
  RectRgn(outRgn, &frame);
  Rect inside = frame;
  InsetRect(&inside, 1, 1);
  StRegion hole(inside);
  DiffRgn(outRgn, hole, outRgn);
}

void CRectTracker::StartTrack(Point inPortPoint) {
  // The outline must start empty: the first DrawTrackRect of a drag is meant as an erase, and
  // nothing has been drawn yet.
  mTrackRect = Rect{0, 0, 0, 0};
  Point local = inPortPoint;
  mStartPoint = SPoint32{inPortPoint.h, inPortPoint.v};
  if (!mView) return;
  mView->PortToLocalPoint(local);
  mView->LocalToImagePoint(local, mStartPoint);
}

void CRectTracker::ContinueTrack(Point inLocalPoint, bool inFirst) {
  SPoint32 previous = mCurrentPoint;
  if (mView)
    mView->LocalToImagePoint(inLocalPoint, mCurrentPoint);
  else
    mCurrentPoint = SPoint32{inLocalPoint.h, inLocalPoint.v};
  // The first call only records the mouse position. Nothing is calculated or drawn until the mouse
  // leaves it, so a plain click leaves mTrackRect empty.
  if (inFirst) previous = mCurrentPoint;
  if (previous.h == mCurrentPoint.h && previous.v == mCurrentPoint.v) return;
  // The first XOR removes the old outline and the second draws the new one. mTrackRect must not
  // change between a draw and its matching erase, or a stale outline stays on the screen.
  DrawTrackRect();
  CalcTrackRect();
  DrawTrackRect();
}

void CRectTracker::EndTrack(bool inRefresh) {
  DrawTrackRect();
  // An empty result keeps the old selection, with one exception: a click outside it, with
  // removal-crop mode on, clears it.
  if (EmptyRect(&mTrackRect) && !(mTrackEdges == kTrackNothing && mRemovalCropMode))
    mTrackRect = mSelRect;
  Rect chosen = mTrackRect;
  SetSelRect(&chosen, inRefresh);
  mTrackRect = Rect{0, 0, 0, 0};
}

void CRectTracker::CalcTrackRect() {
  Rect limit;
  GetLimitRect(limit);
  if (mTrackEdges == kTrackNothing) {
    CalcNewTrackRect(limit);
    return;
  }
  if (mTrackEdges == kTrackMove) {
    // Each step starts again from the untouched selection and adds the whole distance from the
    // start point, so offsets do not pile up.
    mTrackRect = mSelRect;
    MoveCropSelf(limit);
  } else {
    // The resize answers a narrower limit than the picture, and the clip below has to use that
    // one.
    limit = CalcResizeTrackRect(limit);
    mLastTrackEdges = mTrackEdges;
  }
  SectRect(&mTrackRect, &limit, &mTrackRect);
}

void CRectTracker::CalcNewTrackRect(const Rect& inLimit) {
  const SPoint32 start = mStartPoint, now = mCurrentPoint;
  const SInt32 dx = now.h - start.h;
  const double r = mRatio;
  // The quadrant of the mouse from the start point, tested in this order, so
  // a point level with the start falls into the first that fits.
  bool rightward, downward;
  if (now.h >= start.h && now.v >= start.v) {
    rightward = downward = true;
  } else if (now.h <= start.h && now.v <= start.v) {
    rightward = downward = false;
  } else {
    // Only the two mixed quadrants are left here, so one direction settles the other.
    rightward = now.h >= start.h;
    downward = !rightward;
  }
  Rect& t = mTrackRect;
  // The references pick which edges follow the mouse, which keeps left and top the smaller values.
  // Without a ratio, a drag from (50,50) to (30,80) fixes the right and top edges and gives left
  // 30, top 50, right 50, bottom 80.
  SInt16& fixedH = rightward ? t.left : t.right;
  SInt16& movingH = rightward ? t.right : t.left;
  SInt16& fixedV = downward ? t.top : t.bottom;
  SInt16& movingV = downward ? t.bottom : t.top;
  fixedH = To16(start.h);
  fixedV = To16(start.v);
  Rect limit = inLimit;
  if (r == 0) {
    movingH = To16(now.h);
    movingV = To16(now.v);
  } else {
    // The height follows the horizontal movement only.
    static constexpr EFramePos kCorner[2][2] = {{kFrameTopLeft, kFrameBottomLeft},
                                                {kFrameTopRight, kFrameBottomRight}};
    // Only the two fixed edges of t are read for this corner, so it may run before the moving
    // edges are set.
    LimitTrackRect(kCorner[rightward][downward], t, &limit);
    movingH = To16(fixedH + dx);
    // At ratio 0.5 from (100,100), a move of 40 to the right gives a bottom of 120 when dragging
    // down and a top of 80 when dragging up. The added half pixel rounds only the down-right case;
    // the others truncate.
    const double rise = rightward == downward ? r * dx : -r * dx;
    movingV = Trunc16((rightward && downward ? 0.5 : 0.0) + rise + fixedV);
  }
  // The quadrant is kept so that SetCropSize can later hold the corner where the drag began.
  mLastTrackEdges = static_cast<ETrackEdges>((rightward ? kTrackRight : kTrackLeft) |
                                             (downward ? kTrackBottom : kTrackTop));
  SectRect(&t, &limit, &t);
}

Rect CRectTracker::CalcResizeTrackRect(const Rect& inLimit) {
  const SInt32 dx = mCurrentPoint.h - mStartPoint.h;
  const SInt32 dy = mCurrentPoint.v - mStartPoint.v;
  const double r = mRatio;
  const ETrackEdges edges = mTrackEdges;
  const Rect s = mSelRect;
  Rect& t = mTrackRect;
  t = s;
  Rect limit = inLimit;  // becomes the last ratio limit computed
  Rect base;
  // A corner sets two flags and so passes through two of these blocks. With a ratio, the
  // horizontal movement drives the left and right edges and the bottom corners, while the vertical
  // movement drives the top and bottom edges and the top corners, whose block overwrites what was
  // set here.
  if (edges & kTrackLeft) {
    t.left = To16(s.left + dx);
    // An edge pulled past its opposite stops two pixels short of it: with left 10 and right 110, a
    // move of 120 gives 130, which becomes 108.
    if (Width(t) <= 0) t.left = To16(s.right - kMinimumSide);
    if (r != 0 && (edges == kTrackLeft || edges == kTrackBottomLeft)) {
      if (RatioBase(*this, kFrameBottomLeft, r, s, inLimit, base, limit))
        t.left = To16(limit.left + dx);
      t.bottom = Trunc16(base.bottom - r * dx);
    }
  }
  if (edges & kTrackRight) {
    t.right = To16(s.right + dx);
    if (Width(t) <= 0) t.right = To16(s.left + kMinimumSide);
    // A selection 100 by 50 at ratio 0.5, dragged 20 to the right, becomes 120 by 60. If the limit
    // cut the base, the movement counts from the limit's edge instead of the selection's.
    if (r != 0 && (edges == kTrackRight || edges == kTrackBottomRight)) {
      if (RatioBase(*this, kFrameBottomRight, r, s, inLimit, base, limit))
        t.right = To16(limit.right + dx);
      t.bottom = Trunc16(base.bottom + r * dx);
    }
  }
  if (edges & kTrackTop) {
    if (r == 0) {
      t.top = To16(s.top + dy);
      if (Height(t) <= 0) t.top = To16(s.bottom - kMinimumSide);
    } else if (edges == kTrackTopLeft) {
      RatioBase(*this, kFrameTopLeft, r, s, inLimit, base, limit);
      // The vertical movement goes in full into the width and, times the ratio, into the height:
      // 10 down at ratio 0.5 turns 100 by 50 into 90 by 45.
      t.top = Trunc16(base.top + r * dy);
      t.left = To16(base.left + dy);
    } else {
      RatioBase(*this, kFrameTopRight, r, s, inLimit, base, limit);
      t.top = Trunc16(base.top + r * dy);
      t.right = To16(base.right - dy);
    }
  }
  if (edges & kTrackBottom) {
    if (r == 0) {
      t.bottom = To16(s.bottom + dy);
      if (Height(t) <= 0) t.bottom = To16(s.top + kMinimumSide);
    } else if (edges == kTrackBottom) {
      RatioBase(*this, kFrameBottomRight, r, s, inLimit, base, limit);
      t.bottom = Trunc16(base.bottom + r * dy);
      t.right = To16(base.right + dy);
    }
  }
  // The edges that stay do not move because of the clip.
  if (edges & kTrackLeft) limit.right = s.right;
  if (edges & kTrackRight) limit.left = s.left;
  // With a ratio this is not needed, since LimitTrackRect has already pinned the limit's fixed
  // horizontal edge to the selection.
  if (r == 0 && (edges & kTrackTop)) limit.bottom = s.bottom;
  if (r == 0 && (edges & kTrackBottom)) limit.top = s.top;
  return limit;
}

void CRectTracker::GetLimitRect(Rect& outLimit) {
  SDimension32 size{0, 0};
  if (mView) mView->GetImageSize(size);
  outLimit = MakeRect(0, 0, size.width, size.height);
}

void CRectTracker::MoveCropSelf(const Rect& inLimit) {
  Rect& t = mTrackRect;
  OffsetRect(&t, To16(mCurrentPoint.h - mStartPoint.h), To16(mCurrentPoint.v - mStartPoint.v));
  // Pushing back shifts the rectangle without resizing it: in a picture 200 wide, a selection from
  // 150 to 190 moved by 30 lands on 180 to 220 and is pushed to 160 to 200.
  if (t.top < inLimit.top) OffsetRect(&t, 0, To16(inLimit.top - t.top));
  if (t.left < inLimit.left) OffsetRect(&t, To16(inLimit.left - t.left), 0);
  if (t.bottom > inLimit.bottom) OffsetRect(&t, 0, To16(inLimit.bottom - t.bottom));
  if (t.right > inLimit.right) OffsetRect(&t, To16(inLimit.right - t.right), 0);
  // After a move, an exact size is applied from the top-left corner, as if the bottom-right one
  // had been dragged.
  mLastTrackEdges = kTrackBottomRight;
}

void CRectTracker::DoTrack(Point inPortStart, double inRatio, TrackCallback inCallback,
                           void* inData, bool inRefresh) {
  mRatio = inRatio;
  // A result clipped to the picture cannot equal this, so the first rectangle always counts as
  // new.
  Rect lastReported{-1, -1, -1, -1};
  bool first = true;
  if (ExecuteAttachments(msg_TrackCrop, this)) {
    StartTrack(inPortStart);
    while (StillDown()) {
      Point mouse{0, 0};
      if (mView) mView->FocusDraw();
      GetMouse(&mouse);  // in the focused view's local coordinates
      ContinueTrack(mouse, first);
      first = false;
      if (!inCallback) continue;
      // Before the mouse moves, a drag on the selection reports the
      // selection itself; the track rectangle stays empty, so the XOR
      // erase that follows never inverts what was not drawn.
      Rect shown = mTrackRect;
      if (EmptyRect(&shown) && mTrackEdges != kTrackNothing) shown = mSelRect;
      // The callback runs on each pass while the button is down, also when the mouse rests; null
      // then says that there is nothing new to show.
      if (mTrackEdges == kTrackMove || SameRect(shown, lastReported)) {
        inCallback(nullptr, inData);
        continue;
      }
      // With removal-crop mode off, an empty new rectangle will not replace the selection in
      // EndTrack, so the selection is what gets reported.
      if (EmptyRect(&shown) && !mRemovalCropMode)
        inCallback(&mSelRect, inData);
      else
        inCallback(&shown, inData);
      lastReported = shown;
    }
    EndTrack(inRefresh);
  }
  // The ratio is cleared even when an attachment refused the drag, so that LimitTrackRect outside
  // a drag sizes freely.
  mRatio = 0.0;
}

void CRectTracker::LimitTrackRect(EFramePos inCorner, Rect inAnchor, Rect* ioLimit) {
  Rect& m = *ioLimit;
  const bool bottomMoves = inCorner == kFrameBottomRight || inCorner == kFrameBottomLeft;
  const bool rightMoves = inCorner == kFrameBottomRight || inCorner == kFrameTopRight;
  // The anchor's corner opposite the moving one stays.
  if (bottomMoves)
    m.top = inAnchor.top;
  else
    m.bottom = inAnchor.bottom;
  if (rightMoves)
    m.left = inAnchor.left;
  else
    m.right = inAnchor.right;
  const double r = mRatio;
  if (r <= 0) return;  // free sizing: no edge to shorten
  const SInt32 width = Width(m), height = Height(m);
  // The side that is too long for the ratio is shortened. From an anchor at (10,10) in a picture
  // 200 by 100, 190 by 90 is free: at ratio 0.25 the height may be 47, so the bottom becomes 57;
  // at 0.5 it may be 95, so the right edge becomes 190.
  if (height > Trunc16(width * r)) {
    if (bottomMoves)
      m.bottom = Trunc16(r * width + inAnchor.top);
    else
      m.top = Trunc16(inAnchor.bottom - r * width);
  } else {
    if (rightMoves)
      m.right = Trunc16(height / r + inAnchor.left);
    else
      m.left = Trunc16(inAnchor.right - height / r);
  }
}

void CRectTracker::DrawTrackRect() {
  if (!mView || !mView->FocusDraw()) return;
  // Restores the pen on return, so the XOR mode does not leak into later drawing.
  StColorPenState saved;
  PenNormal();
  PenMode(patXor);
  Pattern grey;
  PenPat(UQDGlobals::GetGrayPat(&grey));
  Rect r = mTrackRect;
  ImageRectToLocalRect(r);
  FrameRect(&r);
}

void CRectTracker::SetCropSize(long inWidth, long inHeight, Rect& outRect) {
  Rect t = mSelRect;
  const ETrackEdges e = mLastTrackEdges;
  // Before the first drag there is no edge to resize about, and the selection is answered
  // unchanged.
  if (e == kTrackNothing) {
    outRect = t;
    return;
  }
  const SInt32 w = static_cast<SInt32>(inWidth), h = static_cast<SInt32>(inHeight);
  const bool horizontal = e & (kTrackLeft | kTrackRight);
  const bool vertical = e & (kTrackTop | kTrackBottom);
  // The edge opposite the dragged one stays. For a selection from (10,10) to (110,60) resized to
  // 80 by 40, a last drag at the top-left gives (30,20) to (110,60), and one at the bottom-right
  // gives (10,10) to (90,50). After a drag of a single edge, the other dimension is measured from
  // the left or top.
  if (e & kTrackTop) {
    t.top = To16(t.bottom - h);
    if (!horizontal) t.right = To16(t.left + w);
  }
  if (e & kTrackLeft) {
    t.left = To16(t.right - w);
    if (!vertical) t.bottom = To16(t.top + h);
  }
  if (e & kTrackBottom) {
    t.bottom = To16(t.top + h);
    if (!horizontal) t.right = To16(t.left + w);
  }
  if (e & kTrackRight) {
    t.right = To16(t.left + w);
    if (!vertical) t.bottom = To16(t.top + h);
  }
  Rect limit;
  // The base version is named on purpose: the bounds here are the whole picture even if a derived
  // tracker narrows its drag limit.
  CRectTracker::GetLimitRect(limit);
  if (t.top < 0) {
    t.top = 0;
    t.bottom = To16(h);
  }
  if (t.left < 0) {
    t.left = 0;
    t.right = To16(w);
  }
  if (t.bottom > limit.bottom) {
    t.bottom = limit.bottom;
    t.top = To16(t.bottom - h);
  }
  if (t.right > limit.right) {
    t.right = limit.right;
    t.left = To16(t.right - w);
  }
  outRect = t;
}

void CRectTracker::ImageRectToLocalRect(Rect& ioRect) {
  // Without a view there is nothing to convert with, and the rectangle stays as it is.
  if (!mView) return;
  Point topLeft, botRight;
  mView->ImageToLocalPoint(SPoint32{ioRect.left, ioRect.top}, topLeft);
  mView->ImageToLocalPoint(SPoint32{ioRect.right, ioRect.bottom}, botRight);
  ioRect = Rect{topLeft.v, topLeft.h, botRight.v, botRight.h};
}

void CRectTracker::LocalRectToImageRect(Rect& ioRect) {
  if (!mView) return;
  SPoint32 topLeft, botRight;
  mView->LocalToImagePoint(Point{ioRect.top, ioRect.left}, topLeft);
  mView->LocalToImagePoint(Point{ioRect.bottom, ioRect.right}, botRight);
  ioRect = MakeRect(topLeft.h, topLeft.v, botRight.h, botRight.v);
}

void CRectTracker::SetRemovalCropMode(bool) { mRemovalCropMode = false; }

void CRectTracker::CalcHandles() {
  // Empty handles contain no point, so without a selection AdjustCursor finds nothing.
  if (EmptyRect(&mSelRect)) {
    std::fill(std::begin(mHandles), std::end(mHandles), Rect{0, 0, 0, 0});
    return;
  }
  const SInt32 l = mSelRect.left, t = mSelRect.top, r = mSelRect.right, b = mSelRect.bottom;
  const SInt32 d = kHandleHalf;
  mHandles[kHandleTopLeft] = MakeRect(l - d, t - d, l + d, t + d);
  // The side handles fill the whole edge between the corners: for a selection from (10,10) to
  // (110,60), this one spans 7 to 13 across and 13 to 57 down. On a side of 6 pixels or less
  // nothing is left between the corners, and only these can be hit.
  mHandles[kHandleLeft] = MakeRect(l - d, t + d, l + d, b - d);
  mHandles[kHandleBottomLeft] = MakeRect(l - d, b - d, l + d, b + d);
  mHandles[kHandleBottom] = MakeRect(l + d, b - d, r - d, b + d);
  mHandles[kHandleBottomRight] = MakeRect(r - d, b - d, r + d, b + d);
  mHandles[kHandleRight] = MakeRect(r - d, t + d, r + d, b - d);
  mHandles[kHandleTopRight] = MakeRect(r - d, t - d, r + d, t + d);
  mHandles[kHandleTop] = MakeRect(l + d, t - d, r - d, t + d);
}
