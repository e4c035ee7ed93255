// Theme buttons and popup arrows, drawn in the current port with plain looks
// of the kit's own (greys of the class library's colour ramp).
//
// Small bevel button (kind 8): a one-pixel frame around a face with a
// one-pixel bevel inside it.
//   state       frame    face     top-left  bottom-right
//   inactive 0  0xAAAA   0xEEEE   (none)    (none)
//   active   1  0x7777   0xDDDD   0xFFFF    0xAAAA
//   pressed  2  0x7777   0x7777   0x5555    0x9999
// A value of on (1) or mixed (2) draws the pressed face in the active state
// and 0xCCCC without bevel when inactive. The default adornment (1) draws
// the frame of an active or pressed button in 0x2222; other adornments add
// nothing. The button covers its
// whole rectangle, so the erase procedure is never called.
//
// Popup arrow: a solid triangle of base 3, 5, 7 or 9 pixels (sizes 0 to 3)
// and height (base + 1) / 2, centred in the rectangle (halves rounded
// down), pointing left 0, down 1, right 2 or up 3: black when active, 0x8888
// when inactive, white when pressed.
#pragma once

#include "platform/appearance/Appearance.h"

// Erases behind a shape that does not cover its rectangle.
using ThemeEraseProcPtr = void (*)(const Rect* bounds, UInt32 eraseData, SInt16 depth,
                                   Boolean isColorDev);
using ThemeEraseUPP = ThemeEraseProcPtr;

using ThemeButtonKind = UInt16;
enum : ThemeButtonKind { kThemeSmallBevelButton = 8 };

using ThemeButtonValue = UInt16;
enum : ThemeButtonValue { kThemeButtonOff = 0, kThemeButtonOn = 1, kThemeButtonMixed = 2 };

using ThemeButtonAdornment = UInt16;
enum : ThemeButtonAdornment {
  kThemeAdornmentNone = 0,
  kThemeAdornmentDefault = 1,
  kThemeAdornmentFocus = 4,
};

struct ThemeButtonDrawInfo {
  ThemeDrawState state;
  ThemeButtonValue value;
  ThemeButtonAdornment adornment;
};

// Draws the label after the face, with the face's inner rectangle (the
// bounds inset by 2).
using ThemeButtonDrawProcPtr = void (*)(const Rect* bounds, ThemeButtonKind kind,
                                        const ThemeButtonDrawInfo* info, UInt32 userData,
                                        SInt16 depth, Boolean isColorDev);
using ThemeButtonDrawUPP = ThemeButtonDrawProcPtr;

// paramErr without bounds or info or with a state above 2; a kind other than
// 8 throws kit::Unsupported. The previous state is not needed.
OSStatus DrawThemeButton(const Rect* inBounds, ThemeButtonKind inKind,
                         const ThemeButtonDrawInfo* inNewInfo,
                         const ThemeButtonDrawInfo* inPrevInfo, ThemeEraseUPP inEraseProc,
                         ThemeButtonDrawUPP inLabelProc, UInt32 inUserData);

using ThemeArrowOrientation = UInt16;
enum : ThemeArrowOrientation {
  kThemeArrowLeft = 0,
  kThemeArrowDown = 1,
  kThemeArrowRight = 2,
  kThemeArrowUp = 3,
};

using ThemePopupArrowSize = UInt16;
enum : ThemePopupArrowSize {
  kThemeArrow3pt = 0,
  kThemeArrow5pt = 1,
  kThemeArrow7pt = 2,
  kThemeArrow9pt = 3,
};

// paramErr without bounds or for an orientation, size or state out of range.
OSStatus DrawThemePopupArrow(const Rect* bounds, ThemeArrowOrientation orientation,
                             ThemePopupArrowSize size, ThemeDrawState state,
                             ThemeEraseUPP eraseProc, UInt32 eraseData);
