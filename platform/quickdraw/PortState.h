// Guards that save a piece of the current port's state and put it back into
// the same port when they go, whichever port is current then. The class
// library knows them by its own names (StColorState, StColorPenState,
// StTextState); the theme's drawing uses them below it.
#pragma once

#include "platform/MacTypes.h"
#include "platform/quickdraw/QuickDraw.h"
#include "platform/quickdraw/Text.h"

namespace kit {

// The fore and back colours.
class SavedColors {
 public:
  SavedColors();
  ~SavedColors();
  SavedColors(const SavedColors&) = delete;
  SavedColors& operator=(const SavedColors&) = delete;
  // Black fore colour, white back colour.
  static void Normalize();

 private:
  GrafPtr mPort;
  RGBColor mFore, mBack;
};

// The pen state and the colours.
class SavedPenAndColors {
 public:
  SavedPenAndColors();
  ~SavedPenAndColors();
  SavedPenAndColors(const SavedPenAndColors&) = delete;
  SavedPenAndColors& operator=(const SavedPenAndColors&) = delete;
  // PenNormal, black fore colour, white back colour.
  static void Normalize();

 private:
  GrafPtr mPort;
  PenState mPen;
  RGBColor mFore, mBack;
};

// The font, size, style and mode.
class SavedTextStyle {
 public:
  SavedTextStyle();
  ~SavedTextStyle();
  SavedTextStyle(const SavedTextStyle&) = delete;
  SavedTextStyle& operator=(const SavedTextStyle&) = delete;

 private:
  CGrafPtr mPort = nullptr;
  SInt16 mFont = 0, mSize = 0, mMode = 0;
  Style mFace = 0;
};

}  // namespace kit
