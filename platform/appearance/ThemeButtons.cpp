#include "platform/appearance/ThemeButtons.h"

#include <string>

#include "platform/events/KitErrors.h"
#include "platform/quickdraw/PortState.h"
#include "platform/quickdraw/QuickDraw.h"

namespace {

constexpr RGBColor Grey(UInt16 g) { return RGBColor{g, g, g}; }

void Paint(const Rect& r, const RGBColor& colour) {
  RGBForeColor(&colour);
  PaintRect(&r);
}

struct BevelLook {
  RGBColor frame, face;
  bool bevel;
  RGBColor topLeft, bottomRight;
};

BevelLook LookOf(const ThemeButtonDrawInfo& info) {
  bool on = info.value != kThemeButtonOff;
  if (info.state == kThemeStateInactive)
    return {Grey(0xAAAA), Grey(on ? 0xCCCC : 0xEEEE), false, {}, {}};
  if (info.state == kThemeStatePressed || on)
    return {Grey(0x7777), Grey(0x7777), true, Grey(0x5555), Grey(0x9999)};
  return {Grey(0x7777), Grey(0xDDDD), true, Grey(0xFFFF), Grey(0xAAAA)};
}

}  // namespace

OSStatus DrawThemeButton(const Rect* inBounds, ThemeButtonKind inKind,
                         const ThemeButtonDrawInfo* inNewInfo, const ThemeButtonDrawInfo*,
                         ThemeEraseUPP, ThemeButtonDrawUPP inLabelProc, UInt32 inUserData) {
  if (!inBounds || !inNewInfo || inNewInfo->state > kThemeStatePressed) return paramErr;
  if (inKind != kThemeSmallBevelButton)
    throw kit::Unsupported("theme button kind " + std::to_string(inKind));
  const Rect& r = *inBounds;
  if (r.right <= r.left || r.bottom <= r.top) return noErr;
  kit::SavedPenAndColors saved;
  kit::SavedPenAndColors::Normalize();
  BevelLook look = LookOf(*inNewInfo);
  if ((inNewInfo->adornment & kThemeAdornmentDefault) && inNewInfo->state != kThemeStateInactive)
    look.frame = Grey(0x2222);
  RGBForeColor(&look.frame);
  FrameRect(&r);
  Rect face = r;
  InsetRect(&face, 1, 1);
  if (!EmptyRect(&face)) {
    Paint(face, look.face);
    if (look.bevel) {
      Paint({face.top, face.left, SInt16(face.top + 1), face.right}, look.topLeft);
      Paint({face.top, face.left, face.bottom, SInt16(face.left + 1)}, look.topLeft);
      Paint({SInt16(face.bottom - 1), SInt16(face.left + 1), face.bottom, face.right},
            look.bottomRight);
      Paint({SInt16(face.top + 1), SInt16(face.right - 1), face.bottom, face.right},
            look.bottomRight);
    }
  }
  if (inLabelProc) {
    Rect label = r;
    InsetRect(&label, 2, 2);
    kit::SavedPenAndColors::Normalize();
    inLabelProc(&label, inKind, inNewInfo, inUserData, 32, true);
  }
  return noErr;
}

OSStatus DrawThemePopupArrow(const Rect* bounds, ThemeArrowOrientation orientation,
                             ThemePopupArrowSize size, ThemeDrawState state, ThemeEraseUPP,
                             UInt32) {
  if (!bounds || orientation > kThemeArrowUp || size > kThemeArrow9pt || state > kThemeStatePressed)
    return paramErr;
  const SInt16 base = SInt16(3 + 2 * size);
  const SInt16 height = SInt16((base + 1) / 2);
  const bool vertical = orientation == kThemeArrowDown || orientation == kThemeArrowUp;
  const SInt16 width = vertical ? base : height, tall = vertical ? height : base;
  const SInt16 left = SInt16(bounds->left + (bounds->right - bounds->left - width) / 2);
  const SInt16 top = SInt16(bounds->top + (bounds->bottom - bounds->top - tall) / 2);
  kit::SavedPenAndColors saved;
  kit::SavedPenAndColors::Normalize();
  RGBColor colour = state == kThemeStateActive    ? Grey(0x0000)
                    : state == kThemeStatePressed ? Grey(0xFFFF)
                                                  : Grey(0x8888);
  RGBForeColor(&colour);
  // Step k from the base: a line of base - 2k pixels, k pixels in from each end.
  for (SInt16 k = 0; k < height; ++k) {
    SInt16 from = k, to = SInt16(base - k);
    Rect line;
    switch (orientation) {
      case kThemeArrowDown:
        line = {SInt16(top + k), SInt16(left + from), SInt16(top + k + 1), SInt16(left + to)};
        break;
      case kThemeArrowUp:
        line = {SInt16(top + height - 1 - k), SInt16(left + from), SInt16(top + height - k),
                SInt16(left + to)};
        break;
      case kThemeArrowRight:
        line = {SInt16(top + from), SInt16(left + k), SInt16(top + to), SInt16(left + k + 1)};
        break;
      default:  // left
        line = {SInt16(top + from), SInt16(left + height - 1 - k), SInt16(top + to),
                SInt16(left + height - k)};
        break;
    }
    PaintRect(&line);
  }
  return noErr;
}
