// Wells, edit-text frames, group boxes and separators.

#include "platform/appearance/Appearance.h"
#include "platform/appearance/ColorRamp.h"
#include "platform/events/Session.h"

namespace {

// Draws with a normal pen and puts the pen and fore colour back after.
class StFrameDrawing {
 public:
  StFrameDrawing() {
    GetPenState(&pen_);
    GetForeColor(&fore_);
    PenNormal();
  }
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
  Paint(r.left, r.top, r.right - 1, r.top + 1, topLeft);
  Paint(r.left, r.top + 1, r.left + 1, r.bottom - 1, topLeft);
  Paint(r.left, r.bottom - 1, r.right, r.bottom, bottomRight);
  Paint(r.right - 1, r.top, r.right, r.bottom - 1, bottomRight);
}

Rect Outset(const Rect& r, SInt16 by) {
  return {SInt16(r.top - by), SInt16(r.left - by), SInt16(r.bottom + by), SInt16(r.right + by)};
}

bool Ready(const Rect* r) { return r && kit::TheSession().currentPort; }

}  // namespace

OSStatus DrawThemeGenericWell(const Rect* inRect, ThemeDrawState state, Boolean fillCenter) {
  if (!inRect) return paramErr;
  if (!Ready(inRect)) return noErr;
  StFrameDrawing drawing;
  bool active = state != kThemeStateInactive;
  Ring(Outset(*inRect, 2), colorRamp_Gray5, colorRamp_White);
  UInt8 inner = active ? colorRamp_Black : colorRamp_Gray7;
  Ring(Outset(*inRect, 1), inner, inner);
  if (fillCenter)
    Paint(inRect->left, inRect->top, inRect->right, inRect->bottom,
          active ? colorRamp_White : colorRamp_Gray1);
  return noErr;
}

OSStatus DrawThemeEditTextFrame(const Rect* inRect, ThemeDrawState state) {
  if (!inRect) return paramErr;
  if (!Ready(inRect)) return noErr;
  StFrameDrawing drawing;
  bool active = state != kThemeStateInactive;
  Ring(Outset(*inRect, 2), active ? colorRamp_Gray7 : colorRamp_Gray4, colorRamp_White);
  UInt8 inner = active ? colorRamp_Black : colorRamp_Gray5;
  Ring(Outset(*inRect, 1), inner, inner);
  return noErr;
}

OSStatus DrawThemePrimaryGroup(const Rect* inRect, ThemeDrawState state) {
  if (!inRect) return paramErr;
  if (!Ready(inRect)) return noErr;
  StFrameDrawing drawing;
  UInt8 shade = state != kThemeStateInactive ? colorRamp_Gray7 : colorRamp_Gray4;
  const Rect& r = *inRect;
  // Etched: a grey line with a white one below and right of it.
  Ring({r.top, r.left, SInt16(r.bottom - 1), SInt16(r.right - 1)}, shade, shade);
  Paint(r.left + 1, r.top + 1, r.right - 2, r.top + 2, colorRamp_White);
  Paint(r.left + 1, r.top + 2, r.left + 2, r.bottom - 2, colorRamp_White);
  Paint(r.left, r.bottom - 1, r.right, r.bottom, colorRamp_White);
  Paint(r.right - 1, r.top, r.right, r.bottom - 1, colorRamp_White);
  return noErr;
}

OSStatus DrawThemeSeparator(const Rect* inRect, ThemeDrawState state) {
  if (!inRect) return paramErr;
  if (!Ready(inRect)) return noErr;
  StFrameDrawing drawing;
  UInt8 shade = state != kThemeStateInactive ? colorRamp_Gray7 : colorRamp_Gray4;
  const Rect& r = *inRect;
  if (r.right - r.left > r.bottom - r.top) {
    Paint(r.left, r.top, r.right, r.top + 1, shade);
    Paint(r.left, r.top + 1, r.right, r.top + 2, colorRamp_White);
  } else {
    Paint(r.left, r.top, r.left + 1, r.bottom, shade);
    Paint(r.left + 1, r.top, r.left + 2, r.bottom, colorRamp_White);
  }
  return noErr;
}
