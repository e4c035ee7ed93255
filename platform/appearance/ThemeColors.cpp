// Theme brushes and text colours, and the theme drawing state.

#include <map>

#include "platform/appearance/Appearance.h"
#include "platform/appearance/ColorRamp.h"
#include "platform/appearance/ThemeLook.h"
#include "platform/events/Session.h"

// A snapshot of the current port's pen, colours, back pattern and text settings. It doesn't record
// which port it came from, so SetThemeDrawingState applies it to whichever port is current by
// then.
struct OpaqueThemeDrawingState {
  PenState pen;
  RGBColor fore, back, op;
  Pattern backPattern;
  SInt16 font, size, mode;
  Style face;
};

namespace {

// All bits set paints solid fore colour; the all-zero pattern below shows only the back colour
// when erasing.
constexpr Pattern kBlackPattern{{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}};
constexpr Pattern kClearPattern{{0, 0, 0, 0, 0, 0, 0, 0}};

// Looks a brush up in a table built on the first call. For a brush not listed it returns false and
// leaves out unset, so callers must test the result before using the colour.
bool BrushColor(ThemeBrush brush, RGBColor& out) {
  const RGBColor highlight{0x9999, 0xCCCC, 0xFFFF};
  static const std::map<ThemeBrush, RGBColor> kBrushes = {
      {kThemeBrushDialogBackgroundActive, kit::look::kWindow},
      {kThemeBrushDialogBackgroundInactive, kit::look::kWindowInactive},
      {kThemeBrushAlertBackgroundActive, kit::look::kWindow},
      {kThemeBrushAlertBackgroundInactive, kit::look::kWindowInactive},
      {kThemeBrushModelessDialogBackgroundActive, kit::look::kWindow},
      {kThemeBrushModelessDialogBackgroundInactive, kit::look::kWindowInactive},
      {kThemeBrushUtilityWindowBackgroundActive, kit::look::kWindow},
      {kThemeBrushUtilityWindowBackgroundInactive, kit::look::kWindowInactive},
      {kThemeBrushListViewSortColumnBackground, kit::RampColor(colorRamp_Gray1)},
      {kThemeBrushListViewBackground, kit::RampColor(colorRamp_White)},
      {kThemeBrushIconLabelBackground, kit::RampColor(colorRamp_White)},
      {kThemeBrushListViewSeparator, kit::RampColor(colorRamp_Gray2)},
      {kThemeBrushChasingArrows, kit::RampColor(colorRamp_Black)},
      {kThemeBrushDragHilite, highlight},
      {kThemeBrushDocumentWindowBackground, kit::RampColor(colorRamp_White)},
      {kThemeBrushFinderWindowBackground, kit::RampColor(colorRamp_White)},
      {kThemeBrushBlack, kit::RampColor(colorRamp_Black)},
      {kThemeBrushWhite, kit::RampColor(colorRamp_White)},
      {kThemeBrushPrimaryHighlightColor, highlight},
      {kThemeBrushSecondaryHighlightColor, kit::RampColor(colorRamp_Gray3)},
  };
  auto it = kBrushes.find(brush);
  if (it == kBrushes.end()) return false;
  out = it->second;
  return true;
}

GrafPort* Current() { return kit::TheSession().currentPort; }

}  // namespace

OSStatus GetThemeBrushAsColor(ThemeBrush brush, SInt16, Boolean, RGBColor* outColor) {
  RGBColor c;
  // The brush is checked even when outColor is null, so a caller can pass null just to learn
  // whether a brush is known.
  if (!BrushColor(brush, c)) return appearanceBadBrushIndexErr;
  if (outColor) *outColor = c;
  return noErr;
}

OSStatus SetThemeBackground(ThemeBrush brush, SInt16, Boolean) {
  RGBColor c;
  if (!BrushColor(brush, c)) return appearanceBadBrushIndexErr;
  RGBBackColor(&c);
  // A patterned background left from earlier drawing would mix the fore colour into every erase;
  // the clear pattern makes the brush a flat colour.
  BackPat(&kClearPattern);
  return noErr;
}

// Counterpart of SetThemeBackground for painting and framing. An unknown brush returns before the
// port is touched.
OSStatus SetThemePen(ThemeBrush brush, SInt16, Boolean) {
  RGBColor c;
  if (!BrushColor(brush, c)) return appearanceBadBrushIndexErr;
  RGBForeColor(&c);
  PenPat(&kBlackPattern);
  return noErr;
}

// Black and white are matched first. Within the dialog to window header range the choice rests on
// parity, odd codes giving black and even ones Gray7, so renumbering those constants would change
// the colours.
OSStatus SetThemeTextColor(ThemeTextColor color, SInt16, Boolean) {
  RGBColor c;
  if (color == kThemeTextColorBlack)
    c = kit::RampColor(colorRamp_Black);
  else if (color == kThemeTextColorWhite)
    c = kit::RampColor(colorRamp_White);
  else if (color >= kThemeTextColorDialogActive && color <= kThemeTextColorWindowHeaderInactive)
    c = color % 2 ? kit::RampColor(colorRamp_Black) : kit::RampColor(colorRamp_Gray7);
  else
    return appearanceBadTextColorIndexErr;
  RGBForeColor(&c);
  return noErr;
}

OSStatus GetThemeDrawingState(ThemeDrawingState* outState) {
  if (!outState) return paramErr;
  *outState = nullptr;
  // The output is already null here, so a caller that ignores the error holds no stale state.
  GrafPort* port = Current();
  if (!port) return paramErr;
  // The caller owns this block until it goes to SetThemeDrawingState with inDisposeNow set or to
  // DisposeThemeDrawingState; it must reach just one of them.
  auto* s = new OpaqueThemeDrawingState;
  GetPenState(&s->pen);
  s->fore = port->fgColor;
  s->back = port->bkColor;
  s->op = port->opColor;
  s->backPattern = port->bkPat;
  s->font = port->txFont;
  s->size = port->txSize;
  s->face = port->txFace;
  s->mode = port->txMode;
  *outState = s;
  return noErr;
}

OSStatus SetThemeDrawingState(ThemeDrawingState state, Boolean inDisposeNow) {
  if (!state) return paramErr;
  // Without a current port the restoring is skipped, but the state is still freed below if asked
  // and the call still succeeds.
  if (Current()) {
    SetPenState(&state->pen);
    RGBForeColor(&state->fore);
    RGBBackColor(&state->back);
    OpColor(&state->op);
    BackPat(&state->backPattern);
    TextFont(state->font);
    TextSize(state->size);
    TextFace(state->face);
    TextMode(state->mode);
  }
  if (inDisposeNow) delete state;
  return noErr;
}

// Null is accepted, since deleting a null pointer does nothing.
OSStatus DisposeThemeDrawingState(ThemeDrawingState state) {
  delete state;
  return noErr;
}

OSStatus NormalizeThemeDrawingState() {
  if (!Current()) return paramErr;
  PenNormal();
  RGBColor black = kit::RampColor(colorRamp_Black), white = kit::RampColor(colorRamp_White);
  RGBForeColor(&black);
  RGBBackColor(&white);
  BackPat(&kClearPattern);
  TextFont(systemFont);
  // In QuickDraw size 0 asks for the default size, not for text of no height.
  TextSize(0);
  TextFace(normal);
  TextMode(srcOr);
  return noErr;
}
