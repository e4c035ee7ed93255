// Wells, edit-text frames, group boxes and separators.

#include <algorithm>

#include "platform/appearance/Appearance.h"
#include "platform/appearance/ColorRamp.h"
#include "platform/events/Session.h"
#include "platform/quickdraw/Coverage.h"
#include "platform/quickdraw/Regions.h"

namespace {

// Draws with a normal pen and puts the pen and fore colour back after.
class StFrameDrawing {
 public:
  // Needs a current port, so the drawing calls test Ready before making one. The normal pen
  // matters because PaintRect uses the pen's pattern and mode.
  StFrameDrawing() {
    GetPenState(&pen_);
    GetForeColor(&fore_);
    PenNormal();
  }
  // Runs on every way out of the caller's scope, which lets Paint change the fore colour without
  // putting it back.
  ~StFrameDrawing() {
    SetPenState(&pen_);
    RGBForeColor(&fore_);
  }
  StFrameDrawing(const StFrameDrawing&) = delete;
  StFrameDrawing& operator=(const StFrameDrawing&) = delete;

 private:
  PenState pen_;
  RGBColor fore_;
};

// Fills the half-open span from left to right and top to bottom; an empty or inverted one draws
// nothing. Coordinates come in wide so that sums are compared before they are narrowed. Note that
// Rect takes top before left.
void Paint(SInt32 left, SInt32 top, SInt32 right, SInt32 bottom, UInt8 ramp) {
  if (left >= right || top >= bottom) return;
  RGBColor c = kit::RampColor(ramp);
  RGBForeColor(&c);
  Rect r{SInt16(top), SInt16(left), SInt16(bottom), SInt16(right)};
  PaintRect(&r);
}

// A one-pixel ring just inside r: top and left in one grey, bottom and
// right in another.
void Ring(const Rect& r, UInt8 topLeft, UInt8 bottomRight) {
  // The four strips don't overlap. For a square from 0 to 10 the top covers columns 0 to 8 and the
  // left rows 1 to 8, while the bottom takes all of row 9 and the right rows 0 to 8. The top right
  // and bottom left corners thus get the bottomRight grey.
  Paint(r.left, r.top, r.right - 1, r.top + 1, topLeft);
  Paint(r.left, r.top + 1, r.left + 1, r.bottom - 1, topLeft);
  Paint(r.left, r.bottom - 1, r.right, r.bottom, bottomRight);
  Paint(r.right - 1, r.top, r.right, r.bottom - 1, bottomRight);
}

Rect Outset(const Rect& r, SInt16 by) {
  return {SInt16(r.top - by), SInt16(r.left - by), SInt16(r.bottom + by), SInt16(r.right + by)};
}

// Callers reject a null rectangle with paramErr beforehand, so a false here means there is no
// port, and they return noErr with nothing drawn.
bool Ready(const Rect* r) { return r && kit::TheSession().currentPort; }

}  // namespace

// Wells and edit-text frames look sunk into the window: a soft shade
// outside a darker top edge and a lighter rest.
OSStatus DrawThemeGenericWell(const Rect* inRect, ThemeDrawState state, Boolean fillCenter) {
  if (!inRect) return paramErr;
  if (!Ready(inRect)) return noErr;
  StFrameDrawing drawing;
  bool active = state != kThemeStateInactive;
  // Both rings lie outside inRect, at two pixels and at one, so the caller must leave a two-pixel
  // margin. The centre fill covers inRect itself.
  Ring(Outset(*inRect, 2), colorRamp_Gray3, colorRamp_White);
  Ring(Outset(*inRect, 1), active ? colorRamp_Gray7 : colorRamp_Gray5,
       active ? colorRamp_Gray5 : colorRamp_Gray3);
  if (fillCenter)
    Paint(inRect->left, inRect->top, inRect->right, inRect->bottom,
          active ? colorRamp_White : colorRamp_Gray1);
  return noErr;
}

// Same geometry as the well, but the centre is left alone; a caller that wants it filled paints it
// first, as DrawThemeTitledFrame does.
OSStatus DrawThemeEditTextFrame(const Rect* inRect, ThemeDrawState state) {
  if (!inRect) return paramErr;
  if (!Ready(inRect)) return noErr;
  StFrameDrawing drawing;
  bool active = state != kThemeStateInactive;
  Ring(Outset(*inRect, 2), active ? colorRamp_Gray3 : colorRamp_Gray2, colorRamp_White);
  Ring(Outset(*inRect, 1), active ? colorRamp_Gray7 : colorRamp_Gray4,
       active ? colorRamp_Gray5 : colorRamp_Gray3);
  return noErr;
}

// A group box is a rounded one-pixel line, softer when inactive.
OSStatus DrawThemePrimaryGroup(const Rect* inRect, ThemeDrawState state) {
  if (!inRect) return paramErr;
  if (!Ready(inRect)) return noErr;
  StFrameDrawing drawing;
  RGBColor line = kit::RampColor(state != kThemeStateInactive ? colorRamp_Gray5 : colorRamp_Gray3);
  kit::FrameRoundRectAA(*inRect, 5, 1, kit::Plain(line));
  return noErr;
}

OSStatus DrawThemeTitledFrame(ThemeTitledFrameKind kind, const Rect* inFrame, CFStringRef inTitle,
                              ThemeFontID fontID, ThemeDrawState state, SInt16 inJust) {
  if (!inFrame || !inTitle || kind > kThemeTitledPrimaryGroup) return paramErr;
  if (!Ready(inFrame)) return noErr;
  Point size{0, 0};
  // Measured without wrapping, before anything is painted, so a bad font returns its error with no
  // half-drawn frame.
  OSStatus err = GetThemeTextDimensions(inTitle, fontID, state, false, &size, nullptr);
  if (err != noErr) return err;
  constexpr SInt16 kIndent = 10, kGapRoom = 4;
  const Rect& room = *inFrame;
  // The frame: its top line through the middle of the title's line.
  Rect frame = room;
  // With room.top at 20 and a title 16 high, the frame's top line falls at 28.
  frame.top = SInt16(room.top + size.v / 2);
  Rect inner = frame;
  // Wells and edit-text frames draw two pixels outside their rectangle, so insetting by 2 puts
  // their outer ring on frame's edge.
  if (kind != kThemeTitledPrimaryGroup) InsetRect(&inner, 2, 2);
  // The title: on one line, within the frame's corners.
  SInt16 width =
      std::min<SInt16>(size.h, SInt16(room.right - room.left - 2 * kIndent - 2 * kGapRoom));
  // A room 60 wide leaves 60 - 20 - 8 = 32 pixels for the title; below 28 the result turns
  // negative and counts as none.
  if (width < 0) width = 0;
  SInt16 left = SInt16(room.left + kIndent + kGapRoom);
  // In a room from 0 to 200, a title 60 wide starts at 14 by default, at 70 when centred and at
  // 126 when flush right.
  if (inJust == teCenter)
    left = SInt16(room.left + (room.right - room.left - width) / 2);
  else if (inJust == teFlushRight)
    left = SInt16(room.right - kIndent - kGapRoom - width);
  Rect title{room.top, left, SInt16(room.top + size.v), SInt16(left + width)};
  // The gap: the frame's top rows under the title and a little either side.
  Rect gap{room.top, SInt16(left - kGapRoom),
           SInt16(kind == kThemeTitledPrimaryGroup ? frame.top + 2 : inner.top),
           SInt16(left + width + kGapRoom)};
  {
    RgnHandle saved = NewRgn(), clip = NewRgn(), hole = NewRgn();
    GetClip(saved);
    RectRgn(hole, &gap);
    // The difference goes into a third region so that saved stays intact for the restore.
    DiffRgn(saved, hole, clip);
    SetClip(clip);
    switch (kind) {
      case kThemeTitledWell:
        DrawThemeGenericWell(&inner, state, true);
        break;
      case kThemeTitledEditTextFrame: {
        StFrameDrawing drawing;
        // The edit-text frame has no fill of its own, so the white goes down first, under a guard
        // that puts the fore colour back.
        Paint(inner.left, inner.top, inner.right, inner.bottom, colorRamp_White);
        DrawThemeEditTextFrame(&inner, state);
        break;
      }
      default:
        DrawThemePrimaryGroup(&frame, state);
        break;
    }
    // Must come before the title is drawn: the title lies over the hole, and DrawThemeTextBox only
    // narrows the port's clip, so its upper part would be cut away.
    SetClip(saved);
    DisposeRgn(saved);
    DisposeRgn(clip);
    DisposeRgn(hole);
  }
  if (width == 0) return noErr;
  // Flush left whatever inJust says, because the title's box has already been placed by it.
  return DrawThemeTextBox(inTitle, fontID, state, false, &title, teFlushLeft, nullptr);
}

OSStatus DrawThemeSeparator(const Rect* inRect, ThemeDrawState state) {
  if (!inRect) return paramErr;
  if (!Ready(inRect)) return noErr;
  StFrameDrawing drawing;
  UInt8 shade = state != kThemeStateInactive ? colorRamp_Gray7 : colorRamp_Gray4;
  const Rect& r = *inRect;
  // Wider than high means a horizontal line; a square counts as vertical. Only the first two rows
  // or columns are painted, however thick the rectangle is.
  if (r.right - r.left > r.bottom - r.top) {
    Paint(r.left, r.top, r.right, r.top + 1, shade);
    Paint(r.left, r.top + 1, r.right, r.top + 2, colorRamp_White);
  } else {
    Paint(r.left, r.top, r.left + 1, r.bottom, shade);
    Paint(r.left + 1, r.top, r.left + 2, r.bottom, colorRamp_White);
  }
  return noErr;
}
