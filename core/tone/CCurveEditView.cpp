/*
 * Keeps up to fifteen control points for each of four channels, turns them into an 8-bit and a
 * 16-bit table through CSpline, and lets the mouse edit the active channel. In a Point, h is the
 * input level and v the output level. A click runs StartTrack, then ContinueTrack for each new
 * mouse position, then EndTrack; all three share mSelected, the index of the point in hand. Points
 * may lie out of order during a drag and are sorted again at release. Changing points alone leaves
 * the tables stale, so GenerateCurve must follow.
 */
#include "core/tone/CCurveEditView.h"

#include <algorithm>
#include <cstdlib>

#include "core/tone/TonePaneDrawing.h"
#include "core/uikit/StOffscreen.h"
#include "platform/classlib/LStream.h"
#include "platform/classlib/UDrawingState.h"
#include "platform/classlib/UGAColorRamp.h"
#include "platform/events/Events.h"
#include "platform/quickdraw/Cursors.h"
#include "platform/quickdraw/QuickDraw.h"

namespace {

constexpr RGBColor kChannelColors[4] = {{0, 0, 0}, {65535, 0, 0}, {0, 65535, 0}, {0, 0, 65535}};
constexpr UInt8 kControlKeyCode = 0x3B;
// Marks a point dragged away: absent from the curve, deleted at release.
constexpr SInt16 kDroppedOut = -100;

// Accepts the modifier recorded in the event or, failing that, the key being down at this moment.
// The KeyMap is read as an array of bits: code 0x3B is 59, so byte 7, bit 3.
bool ControlHeld(const SMouseDownEvent& inMouseDown) {
  if (inMouseDown.macEvent.modifiers & controlKey) return true;
  KeyMap keys;
  GetKeys(keys);
  const auto* bytes = reinterpret_cast<const UInt8*>(keys);
  return (bytes[kControlKeyCode / 8] >> (kControlKeyCode % 8)) & 1;
}

}  // namespace

// The 16-bit tables sit inside the object, 4 * 65536 * 2 bytes or 512 KB, which is too much for
// most stacks. The zeros set here give way to usable curves in FinishCreateSelf.
CCurveEditView::CCurveEditView(LStream* inStream) : LView(inStream) {
  std::fill(mCounts, mCounts + kChannels, SInt16(0));
  for (auto& channel : mPoints) std::fill(channel, channel + kMaxPoints, Point{0, 0});
  for (auto& table : mGraph) std::fill(table, table + 256, UInt8(0));
  for (auto& table : mGraph16) std::fill(table, table + 0x10000, UInt16(0));
}

CCurveEditView::~CCurveEditView() = default;

void CCurveEditView::FinishCreateSelf() {
  LView::FinishCreateSelf();
  for (short c = 0; c < kChannels; ++c) {
    mActiveChannel = c;
    Reset(c);
    AddPoint(c, Point{0, 0});
    AddPoint(c, Point{255, 255});
    GenerateCurve(c, false);
  }
  mActiveChannel = 0;
}

// Orders by input level alone. The sort is stable, so a point just appended lands after those with
// the same input.
void CCurveEditView::SortPoints(short channel) {
  std::stable_sort(mPoints[channel], mPoints[channel] + mCounts[channel],
                   [](const Point& a, const Point& b) { return a.h - b.h < 0; });
}

void CCurveEditView::SetPoints(short channel, const Point* points, short count) {
  if (!ValidChannel(channel)) return;
  Reset(channel);
  for (short i = 0; i < count; ++i) AddPoint(channel, points[i]);
}

// The pointer leads into mPoints itself: later edits show through it, and writing through it
// bypasses both the sort and the tables. An invalid channel returns 0 and leaves *outPoints
// untouched.
short CCurveEditView::GetPoints(short channel, Point** outPoints) {
  if (!ValidChannel(channel)) return 0;
  if (outPoints) *outPoints = mPoints[channel];
  return mCounts[channel];
}

void CCurveEditView::Reset(short channel) {
  if (ValidChannel(channel)) mCounts[channel] = 0;
}

void CCurveEditView::AddPoint(short channel, Point point) {
  short index;
  AddPoint(channel, point, index);
}

void CCurveEditView::AddPoint(short channel, Point point, short& outIndex) {
  outIndex = -1;
  if (!ValidChannel(channel) || mCounts[channel] >= kMaxPoints) return;
  mPoints[channel][mCounts[channel]++] = point;
  SortPoints(channel);
  // Sorting may have moved the new point, so it is looked up by value. Among exact duplicates the
  // first index is reported.
  for (short i = 0; i < mCounts[channel]; ++i)
    if (mPoints[channel][i].h == point.h && mPoints[channel][i].v == point.v) {
      outIndex = i;
      return;
    }
}

// Does not sort, which keeps the index in mSelected good while a drag carries the point past its
// neighbours.
void CCurveEditView::ChangePoint(short channel, short index, Point point) {
  if (ValidChannel(channel) && index >= 0 && index < mCounts[channel])
    mPoints[channel][index] = point;
}

// Shifts the later points down by one, so their indexes change; the callers here set mSelected to
// -1 afterwards.
void CCurveEditView::DeletePoint(short channel, short index) {
  if (!ValidChannel(channel) || index < 0 || index >= mCounts[channel]) return;
  std::copy(mPoints[channel] + index + 1, mPoints[channel] + mCounts[channel],
            mPoints[channel] + index);
  --mCounts[channel];
}

// The tables are rewritten in place, so pointers from GetGraphData and GetGraphData16 see the new
// curve without being fetched again.
void CCurveEditView::GenerateCurve(short channel, bool redraw) {
  if (!ValidChannel(channel)) return;
  mSpline.CalculateGraph(mGraph[channel], mPoints[channel], mCounts[channel]);
  mSpline.CalculateGraph16(mGraph16[channel], mPoints[channel], mCounts[channel]);
  if (redraw) DrawNow();
}

void CCurveEditView::GenerateCurve16(UInt16* table, const Point* points, long count) {
  CSpline spline;
  // Counts above 15 are cut to the first 15 points and anything below -1 becomes -1, before the
  // long is narrowed to int.
  spline.CalculateGraph16(table, points, int(std::clamp(count, -1L, long(kMaxPoints))));
}

UInt8* CCurveEditView::GetGraphData(short channel) {
  return ValidChannel(channel) ? mGraph[channel] : nullptr;
}

UInt16* CCurveEditView::GetGraphData16(short channel) {
  return ValidChannel(channel) ? mGraph16[channel] : nullptr;
}

void CCurveEditView::SetActiveChannel(short channel) {
  if (ValidChannel(channel)) mActiveChannel = channel;
}

void CCurveEditView::DeselectHandle() {
  if (mSelected < 0) return;
  mSelected = -1;
  DrawNow();
}

void CCurveEditView::DrawNow() { Draw(nullptr); }

Rect CCurveEditView::DrawingArea() const {
  Rect area;
  CalcLocalFrameRect(area);
  // Leaves out the outermost pixel and the border that DrawSelf frames at an inset of 1.
  InsetRect(&area, 2, 2);
  return area;
}

// View rows grow downwards, so level 0 is the bottom row. In a 256 by 256 area v 0 gives row 255
// and v 255 gives row 0, while h 255 gives column 256, one past the area but still inside the ring
// that DrawSelf tests against.
Point CCurveEditView::LPtoDP(Point logical) const {
  const Rect area = DrawingArea();
  const long width = area.right - area.left, height = area.bottom - area.top;
  return Point{SInt16(height - 1 - long(logical.v) * height / 256),
               SInt16(long(logical.h) * width / 255)};
}

// The lower limit of 1 keeps a collapsed area from dividing by zero. Integer division makes the
// round trip inexact: in an area 256 wide, column 255 gives 255 * 255 / 256 = 254.
Point CCurveEditView::DPtoLP(Point view) const {
  const Rect area = DrawingArea();
  const long width = std::max(1, area.right - area.left);
  const long height = std::max(1, area.bottom - area.top);
  return Point{SInt16((height - 1 - view.v) * 256 / height), SInt16(long(view.h) * 255 / width)};
}

// Only the horizontal distance counts, up to two pixels to either side at any height. Where two
// bands overlap, the lower index wins.
short CCurveEditView::IsNearCurvePoint(Point view) const {
  for (short i = 0; i < mCounts[mActiveChannel]; ++i)
    if (std::abs(view.h - LPtoDP(mPoints[mActiveChannel][i]).h) < 3) return i;
  return -1;
}

void CCurveEditView::ClickSelf(const SMouseDownEvent& inMouseDown) {
  const Rect area = DrawingArea();
  if (!PtInRect(inMouseDown.whereLocal, &area)) return;
  auto toView = [&area](Point local) {
    return Point{SInt16(local.v - area.top), SInt16(local.h - area.left)};
  };
  const Point click = toView(inMouseDown.whereLocal);
  if (ControlHeld(inMouseDown)) {
    ControlClick(click);
    return;
  }
  StartTrack(click);
  Point last = click;
  while (StillDown()) {
    // GetMouse answers in the coordinates of the current port, which drawing or a listener may
    // have changed since the last pass, so the focus is set again first.
    FocusDraw();
    Point local;
    GetMouse(&local);
    const Point now = toView(local);
    // A still mouse costs no work: the tables are recomputed and the view redrawn only after a
    // move.
    if (now.h != last.h || now.v != last.v) {
      ContinueTrack(now);
      last = now;
    }
  }
  EndTrack(click);
}

void CCurveEditView::ControlClick(Point view) {
  const short hit = IsNearCurvePoint(view);
  // The end points stay: the curve always spans the levels.
  if (hit <= 0 || hit >= mCounts[mActiveChannel] - 1) return;
  DeletePoint(mActiveChannel, hit);
  // Cleared before GenerateCurve draws, because the old index may now belong to another point.
  mSelected = -1;
  GenerateCurve(mActiveChannel, true);
  BroadcastMessage(msg_CurveChanging, nullptr);
  DrawNow();
  DontRefresh();
  BroadcastMessage(msg_CurveChanged, mGraph[mActiveChannel]);
}

void CCurveEditView::StartTrack(Point view) {
  const short hit = IsNearCurvePoint(view);
  if (hit >= 0) {
    // A click anywhere in a point's narrow band moves that point there.
    mSelected = hit;
    ChangePoint(mActiveChannel, hit, DPtoLP(view));
  } else {
    // In a full channel added stays -1: nothing is selected, msg_CurveChanging is not sent and
    // ContinueTrack changes nothing.
    short added = -1;
    AddPoint(mActiveChannel, DPtoLP(view), added);
    mSelected = added;
  }
  if (mSelected >= 0) {
    GenerateCurve(mActiveChannel, true);
    BroadcastMessage(msg_CurveChanging, nullptr);
  }
}

// Works the point out afresh from the mouse each time, so a dropped point returns once the pointer
// is back inside on a free input level. The position is clamped first, which keeps h within range
// even when v is replaced by the marker.
void CCurveEditView::ContinueTrack(Point view) {
  const Rect area = DrawingArea();
  const SInt16 width = SInt16(area.right - area.left), height = SInt16(area.bottom - area.top);
  const bool inside = view.h >= 0 && view.v >= 0 && view.h < width && view.v < height;
  if (!inside) {
    view.h = std::clamp<SInt16>(view.h, 0, SInt16(width - 1));
    view.v = std::clamp<SInt16>(view.v, 0, SInt16(height - 1));
  }
  Point p = DPtoLP(view);
  const short count = mCounts[mActiveChannel];
  const Point* points = mPoints[mActiveChannel];
  // With three or more points one can be spared, so leaving the area or meeting another point's
  // input drops it. With a neighbour at h 128, a drag to 128 sets v to -100, and moving on to a
  // free 129 restores it.
  if (count >= 3) {
    if (!inside) p.v = kDroppedOut;
    for (short i = 0; i < count; ++i)
      if (i != mSelected && points[i].h == p.h) p.v = kDroppedOut;
  } else if (count == 2) {
    // Two points never meet: the curve needs two distinct inputs.
    if (mSelected == 0 && p.h >= points[1].h) p.h = SInt16(points[1].h - 1);
    // With the first point at h 40, dragging the second to 30 holds it at 41.
    if (mSelected == 1 && p.h <= points[0].h) p.h = SInt16(points[0].h + 1);
  }
  if (mSelected < 0) return;
  ChangePoint(mActiveChannel, mSelected, p);
  GenerateCurve(mActiveChannel, true);
}

void CCurveEditView::EndTrack(Point) {
  // A clamped mouse position converts to a level of 0 or more, so a negative v here is the dropped
  // marker.
  if (mSelected >= 0 && mPoints[mActiveChannel][mSelected].v < 0) {
    DeletePoint(mActiveChannel, mSelected);
    mSelected = -1;
    GenerateCurve(mActiveChannel, false);
  }
  if (mSelected >= 0) {
    // Sorting may change the index, so the point is remembered by value and found again.
    const Point selected = mPoints[mActiveChannel][mSelected];
    SortPoints(mActiveChannel);
    for (short i = 0; i < mCounts[mActiveChannel]; ++i)
      if (mPoints[mActiveChannel][i].h == selected.h &&
          mPoints[mActiveChannel][i].v == selected.v) {
        mSelected = i;
        break;
      }
  } else {
    SortPoints(mActiveChannel);
  }
  DrawNow();
  // The view has just been drawn in full, so a pending update for it would only repeat the work.
  DontRefresh();
  BroadcastMessage(msg_CurveChanged, mGraph[mActiveChannel]);
}

void CCurveEditView::AdjustMouseSelf(Point inPortPt, const EventRecord& inMacEvent,
                                     RgnHandle ioMouseRgn) {
  Point local = inPortPt;
  PortToLocalPoint(local);
  const Rect area = DrawingArea();
  if (PtInRect(local, &area) &&
      IsNearCurvePoint(Point{SInt16(local.v - area.top), SInt16(local.h - area.left)}) >= 0) {
    // Without the cursor resource, control falls through to the inherited handling.
    if (CursHandle cursor = GetCursor(kMoveCursorID)) {
      SetCursor(*cursor);
      return;
    }
  }
  LView::AdjustMouseSelf(inPortPt, inMacEvent, ioMouseRgn);
}

void CCurveEditView::PaintCurve(short channel, const Rect& area) {
  const long width = area.right - area.left, height = area.bottom - area.top;
  Point points[256];
  for (short i = 0; i < 256; ++i) {
    const Point view = LPtoDP(Point{SInt16(mGraph[channel][i]), i});
    points[i] = Point{SInt16(view.v + area.top), SInt16(view.h + area.left)};
  }
  RGBForeColor(&kChannelColors[channel]);
  // In an area 255 wide the points stand one column apart; at 256 the last step jumps from column
  // 254 to 256, so from that size on they are joined by lines.
  if (width < 256 && height < 256)
    tonepane::PaintCurvePixels(points, 256);
  else
    tonepane::PaintCurveLines(points, 256);
}

void CCurveEditView::DrawSelf() {
  Rect frame;
  CalcLocalFrameRect(frame);
  StOffscreen offscreen(frame);
  StColorPenState savedPen;
  StColorPenState::Normalize();

  const RGBColor border = tonepane::DrawRing(*this, frame);
  Rect ring = frame;
  InsetRect(&ring, 1, 1);
  const Rect area = DrawingArea();
  RGBForeColor(&border);
  FrameRect(&ring);
  const RGBColor white = UGAColorRamp::GetWhiteColor();
  RGBForeColor(&white);
  PaintRect(&area);
  const RGBColor grid = UGAColorRamp::GetColor(4);
  RGBForeColor(&grid);
  tonepane::DrawGrid(area);

  // The master curve is shown alone. For a colour channel the other two colours go down first, so
  // that the active curve lies on top.
  if (mActiveChannel != 0)
    for (short c = 1; c < kChannels; ++c)
      if (c != mActiveChannel) PaintCurve(c, area);
  PaintCurve(mActiveChannel, area);

  for (short i = 0; i < mCounts[mActiveChannel]; ++i) {
    const Point view = LPtoDP(mPoints[mActiveChannel][i]);
    const Point at{SInt16(view.v + area.top), SInt16(view.h + area.left)};
    // A dropped point has v -100, which in an area 256 high maps to row 355, below the ring, so it
    // gets no handle.
    if (!PtInRect(at, &ring)) continue;
    // Five by five pixels, as the right and bottom of a Rect are exclusive. For the point (0, 0)
    // the left side starts one pixel outside the ring and is moved back by one.
    Rect handle{SInt16(at.v - 2), SInt16(at.h - 2), SInt16(at.v + 3), SInt16(at.h + 3)};
    // Kept within the ring so the end points show whole.
    if (handle.left < ring.left) OffsetRect(&handle, SInt16(ring.left - handle.left), 0);
    if (handle.right > ring.right) OffsetRect(&handle, SInt16(ring.right - handle.right), 0);
    if (handle.top < ring.top) OffsetRect(&handle, 0, SInt16(ring.top - handle.top));
    if (handle.bottom > ring.bottom) OffsetRect(&handle, 0, SInt16(ring.bottom - handle.bottom));
    RGBForeColor(&border);
    if (i == mSelected) {
      PaintRect(&handle);
      continue;
    }
    FrameRect(&handle);
    Rect inside = handle;
    InsetRect(&inside, 1, 1);
    RGBForeColor(&white);
    PaintRect(&inside);
    // The centre is taken from the handle and not from the point, because the handle may have been
    // shifted.
    UGraphicUtils::PaintColorPixel(SInt16(handle.left + 2), SInt16(handle.top + 2), border);
  }
  DontRefresh();
}

// Active and enabled count as one state in these four methods: a redraw is requested only when the
// pair as a whole turns on or off.
void CCurveEditView::ActivateSelf() {
  if (IsEnabled()) Refresh();
}

void CCurveEditView::DeactivateSelf() {
  if (IsEnabled()) Refresh();
}

void CCurveEditView::EnableSelf() {
  if (IsActive()) Refresh();
}

void CCurveEditView::DisableSelf() {
  if (IsActive()) Refresh();
}
