#include "platform/classlib/LLittleArrows.h"

#include "platform/events/Events.h"
#include "platform/quickdraw/QuickDraw.h"

void LLittleArrows::CalcArrowRect(SInt16 hotSpot, Rect& r) const {
  CalcLocalFrameRect(r);
  SInt16 middle = static_cast<SInt16>(r.top + (r.bottom - r.top) / 2);
  if (hotSpot == kControlUpButtonPart) {
    r.bottom = middle;
  } else {
    r.top = middle;
  }
}

SInt16 LLittleArrows::FindHotSpot(Point local) const {
  for (SInt16 part : {kControlUpButtonPart, kControlDownButtonPart})
    if (PointInHotSpot(local, part)) return part;
  return 0;
}

Boolean LLittleArrows::PointInHotSpot(Point local, SInt16 hotSpot) const {
  Rect r;
  CalcArrowRect(hotSpot, r);
  return PtInRect(local, &r);
}

Boolean LLittleArrows::TrackHotSpot(SInt16 hotSpot, Point, EventModifiers) {
  // The timeline's first sample is the press itself: every sample with the
  // button down on the arrow is one step; a press with no samples is one.
  bool stepped = false;
  while (StillDown()) {
    FocusDraw();
    Point p;
    GetMouse(&p);
    bool inside = PointInHotSpot(p, hotSpot);
    HotSpotAction(hotSpot, inside, true);
    stepped = true;
  }
  if (!stepped) HotSpotAction(hotSpot, true, false);
  mPushedPart = 0;
  Refresh();
  return false;  // the steps were the result
}

void LLittleArrows::HotSpotAction(SInt16 hotSpot, Boolean currInside, Boolean) {
  SInt16 pushed = currInside ? hotSpot : 0;
  if (pushed != mPushedPart) {
    mPushedPart = pushed;
    Refresh();
  }
  if (currInside) SetValue(mValue + (hotSpot == kControlUpButtonPart ? 1 : -1));
}

void LLittleArrows::HotSpotResult(SInt16) {
  // Only simulated clicks get here; their press already stepped.
  mPushedPart = 0;
  Refresh();
}

void LLittleArrows::DrawSelf() {
  RGBColor black{0, 0, 0}, grey{0x8888, 0x8888, 0x8888}, face{0xDDDD, 0xDDDD, 0xDDDD};
  for (SInt16 part : {kControlUpButtonPart, kControlDownButtonPart}) {
    Rect r;
    CalcArrowRect(part, r);
    if (part == kControlDownButtonPart) r.top = static_cast<SInt16>(r.top - 1);
    RGBForeColor(mPushedPart == part ? &grey : &face);
    PaintRect(&r);
    RGBForeColor(IsEnabled() && IsActive() ? &black : &grey);
    FrameRect(&r);
    // A triangle pointing away from the middle, drawn row by row.
    SInt16 cx = static_cast<SInt16>(r.left + (r.right - r.left) / 2);
    SInt16 cy = static_cast<SInt16>(r.top + (r.bottom - r.top) / 2);
    for (SInt16 row = 0; row < 3; ++row) {
      SInt16 v = part == kControlUpButtonPart ? static_cast<SInt16>(cy - 1 + row)
                                              : static_cast<SInt16>(cy + 1 - row);
      MoveTo(static_cast<SInt16>(cx - row), v);
      LineTo(static_cast<SInt16>(cx + row), v);
    }
  }
}
