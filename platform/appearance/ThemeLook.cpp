/*
 * Turns a control's rectangle, value and look into anti-aliased fills, outlines and strokes in the
 * current port. LightFace and AccentFace choose the colours, DrawFace lays them down, and marks or
 * arrows go on top. Partial shapes, such as a progress fill, a popup's arrow segment or one tab,
 * are drawn as the whole rounded shape through a narrowed clip, so their corners match the
 * outline. Nothing is kept between calls: callers pass the full state each time and place labels
 * with PushButtonFace and PopupLabelRoom, which share their measures with the drawing.
 */
#include "platform/appearance/ThemeLook.h"

#include <algorithm>

#include "platform/quickdraw/Coverage.h"
#include "platform/quickdraw/Regions.h"

namespace kit::look {
namespace {

constexpr RGBColor Grey(UInt16 g) { return RGBColor{g, g, g}; }

// Takes the rectangle by value, so the caller's copy keeps its size.
Rect Inset(Rect r, SInt16 dh, SInt16 dv) {
  InsetRect(&r, dh, dv);
  return r;
}

bool Empty(const Rect& r) { return r.right <= r.left || r.bottom <= r.top; }

// Caps the radius at half the shorter side so opposite corners can't overlap: a box 20 by 7 asked
// for 5 gets 3.
SInt16 RadiusFor(const Rect& r, SInt16 wanted) {
  return std::min<SInt16>(wanted, SInt16(std::min(r.right - r.left, r.bottom - r.top) / 2));
}

// Narrows the port's clip to a rectangle while it lives.
class ClipTo {
 public:
  explicit ClipTo(const Rect& r) : saved_(NewRgn()) {
    GetClip(saved_);
    RgnHandle part = NewRgn();
    RectRgn(part, &r);
    // Intersecting with the old clip, rather than replacing it, keeps the caller's limits in force
    // and lets these guards nest.
    SectRgn(saved_, part, part);
    SetClip(part);
    DisposeRgn(part);
  }
  ~ClipTo() {
    SetClip(saved_);
    DisposeRgn(saved_);
  }
  // A copy would restore the clip and dispose of the same region twice.
  ClipTo(const ClipTo&) = delete;
  ClipTo& operator=(const ClipTo&) = delete;

 private:
  RgnHandle saved_;
};

// A light control face: its fill and its one-pixel edge.
struct Face {
  ShapeFill fill;
  RGBColor edge;
};

// Disabled is tested before pressed, so a disabled control never shows as pressed. AccentFace
// keeps the same order.
Face LightFace(ControlLook look) {
  if (!look.enabled) return {Plain(Grey(0xF6F6)), kEdgeDim};
  if (look.pressed) return {{Grey(0xD6D6), Grey(0xC8C8)}, Grey(0x8A8A)};
  return {{kWhite, Grey(0xF0F0)}, kEdge};
}

Face AccentFace(ControlLook look) {
  if (!look.enabled) return {Plain(Grey(0xC4C4)), Grey(0xB0B0)};
  if (look.pressed)
    return {{RGBColor{0x1E1E, 0x6E6E, 0xD2D2}, RGBColor{0x0A0A, 0x5050, 0xAAAA}},
            RGBColor{0x0808, 0x3C3C, 0x8C8C}};
  return {{kAccentTop, kAccentBottom}, kAccentEdge};
}

void DrawFace(const Rect& r, SInt16 radius, const Face& face) {
  // The fill goes first; drawn after the edge it would cover the one-pixel line.
  FillRoundRectAA(r, radius, face.fill);
  FrameRoundRectAA(r, radius, 1, Plain(face.edge));
}

// A point of a mark at a fraction (percent) of the box, in eighths.
SubPoint At(const Rect& box, int h, int v) {
  // Multiplies before dividing to keep the fraction: 24 percent of a box 16 wide is 8 * 16 * 24 /
  // 100 = 30 eighths, or 3.75 pixels.
  return {8 * box.left + 8 * (box.right - box.left) * h / 100,
          8 * box.top + 8 * (box.bottom - box.top) * v / 100};
}

void DrawDash(const Rect& box, const RGBColor& colour) {
  SubPoint dash[] = {At(box, 28, 50), At(box, 72, 50)};
  StrokeAA(dash, 2, 14, colour);
}

}  // namespace

// A frame 80 by 20 gives a face 76 by 16. Lay labels out in this rectangle, default button or not.
Rect PushButtonFace(const Rect& frame) { return Inset(frame, kRingRoom, kRingRoom); }

void DrawPushButton(const Rect& frame, ControlLook look, bool isDefault) {
  Rect face = PushButtonFace(frame);
  if (Empty(face)) return;
  SInt16 radius = RadiusFor(face, 5);
  // Adding the ring's distance to the radius keeps both curves concentric: a face with radius 5
  // gets a ring with radius 7.
  if (isDefault)
    FrameRoundRectAA(frame, SInt16(radius + kRingRoom), 1, Plain(look.enabled ? kFocus : kEdgeDim));
  // A disabled default button falls back to the light face, which is why PushButtonLabelColour
  // gives the dim label before it looks at isDefault.
  DrawFace(face, radius, isDefault && look.enabled ? AccentFace(look) : LightFace(look));
}

RGBColor PushButtonLabelColour(ControlLook look, bool isDefault) {
  if (!look.enabled) return kLabelDim;
  return isDefault ? kWhite : kBlack;
}

void DrawCheckBoxMark(const Rect& box, SInt32 value, ControlLook look) {
  if (Empty(box)) return;
  SInt16 radius = RadiusFor(box, 3);
  if (value == 0) {
    DrawFace(box, radius, LightFace(look));
    return;
  }
  DrawFace(box, radius, AccentFace(look));
  if (value > 1) {
    DrawDash(box, kWhite);
    return;
  }
  // A short stroke down and a long one up. In a box 16 wide at the origin the points are (30, 66),
  // (53, 92) and (97, 33) in eighths.
  SubPoint check[] = {At(box, 24, 52), At(box, 42, 72), At(box, 76, 26)};
  StrokeAA(check, 3, 13, kWhite);
}

void DrawRadioMark(const Rect& box, SInt32 value, ControlLook look) {
  if (Empty(box)) return;
  const Face face = value == 0 ? LightFace(look) : AccentFace(look);
  FillOvalAA(box, face.fill);
  FrameOvalAA(box, 1, Plain(face.edge));
  if (value > 1) {
    DrawDash(box, kWhite);
  } else if (value == 1) {
    // Three eighths off each side leaves a dot a quarter of the box wide: 16 pixels give an inset
    // of 6 and a dot of 4. The width serves both directions, so the box must be square.
    SInt16 in = SInt16((box.right - box.left) * 3 / 8);
    FillOvalAA(Inset(box, in, in), Plain(kWhite));
  }
}

namespace {

void DrawTrack(const Rect& frame, SInt16 radius, bool enabled) {
  DrawFace(frame, radius, {{Grey(0xDEDE), Grey(0xEAEA)}, enabled ? Grey(0xB4B4) : kEdgeDim});
}

}  // namespace

void DrawProgressTrack(const Rect& frame, long filled, bool enabled) {
  if (Empty(frame)) return;
  SInt16 radius = RadiusFor(frame, 4);
  DrawTrack(frame, radius, enabled);
  if (filled <= 0) return;
  Rect part = frame;
  // Clamped while still long, so a filled count beyond the frame stops at its right edge instead
  // of overflowing SInt16.
  part.right = SInt16(std::min<long>(frame.right, frame.left + filled));
  ClipTo clip(part);
  // The whole track shape is filled through the clip, giving a rounded left end and a straight
  // moving end.
  FillRoundRectAA(frame, radius,
                  enabled ? ShapeFill{kAccentTop, kAccentBottom} : Plain(Grey(0xB8B8)));
}

void DrawIndeterminateTrack(const Rect& frame, UInt32 phase, bool enabled) {
  if (Empty(frame)) return;
  SInt16 radius = RadiusFor(frame, 4);
  FillRoundRectAA(frame, radius, Plain(enabled ? kFocus : Grey(0xDCDC)));
  // Stripes leaning right, one every 16 pixels, moving right with the phase.
  constexpr SInt32 kPeriod = 16;
  const SInt32 height = frame.bottom - frame.top;
  const RGBColor stripe = enabled ? kAccent : Grey(0xB8B8);
  {
    ClipTo clip(Inset(frame, 1, 1));
    // Each stripe runs from h at the bottom to h + height at the top, so the first must start well
    // left of the frame. With left 0, height 12 and phase 5 the starts are -23, -7, 9 and so on.
    // Phase 16 draws the same as phase 0, so the motion repeats without a jump.
    for (SInt32 h = frame.left - height - kPeriod + SInt32(phase % kPeriod); h < frame.right;
         h += kPeriod) {
      SubPoint line[] = {{8 * h, 8 * frame.bottom}, {8 * (h + height), 8 * frame.top}};
      StrokeAA(line, 2, 8 * 6, stripe);
    }
  }
  // Drawn after the inner clip has ended, so the edge line is complete and lies over the stripes.
  FrameRoundRectAA(frame, radius, 1, Plain(enabled ? Grey(0xB4B4) : kEdgeDim));
}

namespace {

// Shared by DrawPopupFace and PopupLabelRoom so that the text stops short of the arrows.
constexpr SInt16 kArrowSegment = 18;

}  // namespace

void DrawPopupFace(const Rect& frame, ControlLook look) {
  if (Empty(frame)) return;
  SInt16 radius = RadiusFor(frame, 5);
  DrawFace(frame, radius, LightFace(look));
  Rect segment = frame;
  // A frame narrower than the segment becomes all segment.
  segment.left = SInt16(std::max<SInt32>(frame.left, frame.right - kArrowSegment));
  {
    ClipTo clip(segment);
    DrawFace(frame, radius, AccentFace(look));
  }
  // The double arrow: a chevron up over a chevron down.
  const SInt32 ch = 4 * (segment.left + segment.right), cv = 4 * (frame.top + frame.bottom);
  // Tips are 28 eighths from the centre and feet 6, which leaves 1.5 pixels between the two
  // chevrons.
  SubPoint up[] = {{ch - 22, cv - 6}, {ch, cv - 28}, {ch + 22, cv - 6}};
  SubPoint down[] = {{ch - 22, cv + 6}, {ch, cv + 28}, {ch + 22, cv + 6}};
  StrokeAA(up, 3, 11, kWhite);
  StrokeAA(down, 3, 11, kWhite);
}

// A frame from 0 to 100 gives text room from 8 to 78. Below 30 pixels wide there is no room, and
// right comes before left.
Rect PopupLabelRoom(const Rect& frame) {
  Rect room = frame;
  room.left = SInt16(frame.left + 8);
  room.right = SInt16(frame.right - kArrowSegment - 4);
  return room;
}

void DrawScrollTrack(const Rect& frame, bool vertical) {
  ClipTo clip(frame);
  FillRoundRectAA(frame, 0, Plain(Grey(0xF6F6)));
  Rect edge = frame;
  // The one-pixel edge is on the left of a vertical bar and on top of a horizontal one.
  if (vertical)
    edge.right = SInt16(frame.left + 1);
  else
    edge.bottom = SInt16(frame.top + 1);
  FillRoundRectAA(edge, 0, Plain(Grey(0xDCDC)));
}

void DrawScrollArrow(const Rect& square, bool vertical, bool first, bool enabled) {
  if (Empty(square)) return;
  // The centre in eighths is 8 * (left + right) / 2, so multiplying by 4 keeps half pixels exact.
  const SInt32 ch = 4 * (square.left + square.right), cv = 4 * (square.top + square.bottom);
  // The sign turns the arrow round: with first set, the point of a vertical arrow is 10 eighths
  // above the centre and its arms 10 below.
  const SInt32 tip = first ? -10 : 10;
  SubPoint arrow[3];
  if (vertical) {
    arrow[0] = {ch - 16, cv - tip};
    arrow[1] = {ch, cv + tip};
    arrow[2] = {ch + 16, cv - tip};
  } else {
    arrow[0] = {ch - tip, cv - 16};
    arrow[1] = {ch + tip, cv};
    arrow[2] = {ch - tip, cv + 16};
  }
  StrokeAA(arrow, 3, 11, enabled ? Grey(0x5A5A) : Grey(0xB4B4));
}

void DrawScrollThumb(const Rect& thumb, bool vertical) {
  if (Empty(thumb)) return;
  // A pill 7 pixels across, centred in the bar, 2 pixels short of each end.
  Rect pill = thumb;
  if (vertical) {
    // From mid - 3 to mid + 4 is 7 pixels; in a bar from 0 to 15 mid is 7 and the pill spans 4 to
    // 11, leaving 4 on each side.
    SInt16 mid = SInt16((thumb.left + thumb.right) / 2);
    pill = {SInt16(thumb.top + 2), SInt16(mid - 3), SInt16(thumb.bottom - 2), SInt16(mid + 4)};
  } else {
    SInt16 mid = SInt16((thumb.top + thumb.bottom) / 2);
    pill = {SInt16(mid - 3), SInt16(thumb.left + 2), SInt16(mid + 4), SInt16(thumb.right - 2)};
  }
  FillRoundRectAA(pill, 4, Plain(Grey(0x9E9E)));
}

void DrawTabSegment(const Rect& row, const Rect& segment, bool selected, ControlLook look) {
  if (Empty(row) || Empty(segment)) return;
  SInt16 radius = RadiusFor(row, 5);
  // With the whole row drawn through one segment's clip, only the end tabs show rounded corners.
  ClipTo clip(segment);
  DrawFace(row, radius, selected ? AccentFace(look) : LightFace(look));
  // Each unselected tab after the first draws the divider on its own left edge, so no boundary is
  // drawn twice and the accent tab has none inside it.
  if (segment.left > row.left && !selected) {
    Rect divider{SInt16(row.top + 1), segment.left, SInt16(row.bottom - 1),
                 SInt16(segment.left + 1)};
    FillRoundRectAA(divider, 0, Plain(look.enabled ? kEdge : kEdgeDim));
  }
}

RGBColor TabLabelColour(bool selected, ControlLook look) {
  if (!look.enabled) return kLabelDim;
  return selected ? kWhite : kBlack;
}

void DrawFocusRing(const Rect& r, SInt16 width) {
  // The radius follows the width, so a 2-pixel ring has an outer radius of 3.
  FrameRoundRectAA(r, SInt16(width + 1), width, Plain(kFocus));
}

}  // namespace kit::look
