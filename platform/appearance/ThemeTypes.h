// Types shared by the theme drawing calls.
#pragma once

#include "platform/MacTypes.h"

using ThemeDrawState = UInt32;
enum : ThemeDrawState {
  kThemeStateInactive = 0,
  kThemeStateActive = 1,
  kThemeStatePressed = 2,
};

// Erases behind a shape that does not cover its rectangle.
using ThemeEraseProcPtr = void (*)(const Rect* bounds, UInt32 eraseData, SInt16 depth,
                                   Boolean isColorDev);
using ThemeEraseUPP = ThemeEraseProcPtr;
