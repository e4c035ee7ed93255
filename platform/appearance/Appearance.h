// The appearance's theme: its fonts and text, its colours as brushes, the
// frames it draws (wells, edit-text frames, group boxes, separators) and the
// drawing state a caller saves around theme drawing.
//
// Looks are the modern theme's (ThemeLook): light backgrounds, inset frames
// and rounded group boxes. Every call draws into the current port, in its
// coordinates, within its clip.
#pragma once

#include "platform/MacTypes.h"
#include "platform/bundles/CFString.h"
#include "platform/quickdraw/QuickDraw.h"
#include "platform/quickdraw/Text.h"

using ThemeDrawState = UInt32;
enum : ThemeDrawState {
  kThemeStateInactive = 0,
  kThemeStateActive = 1,
  kThemeStatePressed = 2,
};

// Theme fonts, on the kit's one typeface:
//   system 13 plain, emphasized system 13 bold, small system 11 plain,
//   small emphasized system 11 bold, views 12, application 12, label 10;
//   current port: the port's own font, size and style.
using ThemeFontID = UInt16;
enum : ThemeFontID {
  kThemeSystemFont = 0,
  kThemeSmallSystemFont = 1,
  kThemeSmallEmphasizedSystemFont = 2,
  kThemeViewsFont = 3,
  kThemeEmphasizedSystemFont = 4,
  kThemeApplicationFont = 5,
  kThemeLabelFont = 6,
  kThemeCurrentPortFont = 200,
};

enum : OSStatus {
  appearanceBadBrushIndexErr = -30560,
  appearanceBadTextColorIndexErr = -30563,
};

// The theme font's name, size and style; an unknown id is paramErr.
OSStatus GetThemeFont(ThemeFontID fontID, ScriptCode script, Str255 outFontName,
                      SInt16* outFontSize, Style* outStyle);
// Sets the current port's font, size and style to the theme font's.
OSStatus UseThemeFont(ThemeFontID fontID, ScriptCode script);

// The size of the text in the theme font. With inWrapToWidth, ioBounds->h
// on entry is the width the lines break at; the lines are broken as
// StyledLineBreak breaks them; a carriage return always ends a line. On
// return ioBounds holds the widest line's width and the height of the
// lines (each line ascent + descent, with the leading between lines);
// outBaseline (may be null) is -descent, the baseline's offset from the
// bottom of the last line.
OSStatus GetThemeTextDimensions(CFStringRef inString, ThemeFontID fontID, ThemeDrawState state,
                                Boolean inWrapToWidth, Point* ioBounds, SInt16* outBaseline);
// Draws the text into the box, from its top, one line after another, each
// justified (teFlushDefault and teFlushLeft at the left, teCenter in the
// middle, teFlushRight at the right, spaces at a line's end not counted),
// clipped to the box. Active and pressed text takes the port's fore colour,
// inactive text grey 7 of the ramp. inContext is not used.
OSStatus DrawThemeTextBox(CFStringRef inString, ThemeFontID fontID, ThemeDrawState state,
                          Boolean inWrapToWidth, const Rect* inBox, SInt16 inJust, void* inContext);

// Frames. The well and the edit-text frame lie in the two pixels around the
// rectangle (callers inset by 2 first); the primary group and the
// separator lie inside it.
OSStatus DrawThemeGenericWell(const Rect* inRect, ThemeDrawState state, Boolean fillCenter);
OSStatus DrawThemeEditTextFrame(const Rect* inRect, ThemeDrawState state);
OSStatus DrawThemePrimaryGroup(const Rect* inRect, ThemeDrawState state);
// Horizontal when wider than tall, vertical otherwise.
OSStatus DrawThemeSeparator(const Rect* inRect, ThemeDrawState state);

// A frame with its title in a gap of its top line. inFrame is the whole
// room (the title's line at its top); the frame's top line runs through
// the middle of the title, and is left out under the title and a few
// pixels either side of it, so the title never sits on the line. The
// title is one line in the theme font, truncated to the frame, placed by
// inJust (left, centre or right, 10 pixels in from the corners). A well or
// an edit-text frame is drawn inset by 2 as the untitled ones are; the
// edit-text frame's room is erased white first.
using ThemeTitledFrameKind = UInt32;
enum : ThemeTitledFrameKind {
  kThemeTitledWell = 0,
  kThemeTitledEditTextFrame = 1,
  kThemeTitledPrimaryGroup = 2,
};
OSStatus DrawThemeTitledFrame(ThemeTitledFrameKind kind, const Rect* inFrame, CFStringRef inTitle,
                              ThemeFontID fontID, ThemeDrawState state, SInt16 inJust);

// Brushes: the theme's colours, each a documented grey or colour.
using ThemeBrush = SInt16;
enum : ThemeBrush {
  kThemeBrushDialogBackgroundActive = 1,            // grey 0xECEC
  kThemeBrushDialogBackgroundInactive = 2,          // grey 0xF4F4
  kThemeBrushAlertBackgroundActive = 3,             // grey 0xECEC
  kThemeBrushAlertBackgroundInactive = 4,           // grey 0xF4F4
  kThemeBrushModelessDialogBackgroundActive = 5,    // grey 0xECEC
  kThemeBrushModelessDialogBackgroundInactive = 6,  // grey 0xF4F4
  kThemeBrushUtilityWindowBackgroundActive = 7,     // grey 0xECEC
  kThemeBrushUtilityWindowBackgroundInactive = 8,   // grey 0xF4F4
  kThemeBrushListViewSortColumnBackground = 9,      // grey 0xEEEE
  kThemeBrushListViewBackground = 10,               // white
  kThemeBrushIconLabelBackground = 11,              // white
  kThemeBrushListViewSeparator = 12,                // grey 0xDDDD
  kThemeBrushChasingArrows = 13,                    // black
  kThemeBrushDragHilite = 14,                       // 0x9999 0xCCCC 0xFFFF
  kThemeBrushDocumentWindowBackground = 15,         // white
  kThemeBrushFinderWindowBackground = 16,           // white
  kThemeBrushBlack = -1,
  kThemeBrushWhite = -2,
  kThemeBrushPrimaryHighlightColor = -3,    // 0x9999 0xCCCC 0xFFFF
  kThemeBrushSecondaryHighlightColor = -4,  // grey 0xCCCC
};
// An unknown brush is appearanceBadBrushIndexErr and changes nothing. depth and
// isColorDevice do not change the colour.
OSStatus GetThemeBrushAsColor(ThemeBrush brush, SInt16 depth, Boolean isColorDevice,
                              RGBColor* outColor);
// The back colour (and a clear back pattern, so erasing paints it).
OSStatus SetThemeBackground(ThemeBrush brush, SInt16 depth, Boolean isColorDevice);
// The pen: fore colour and a black pen pattern.
OSStatus SetThemePen(ThemeBrush brush, SInt16 depth, Boolean isColorDevice);

using ThemeTextColor = SInt16;
enum : ThemeTextColor {
  kThemeTextColorDialogActive = 1,    // black
  kThemeTextColorDialogInactive = 2,  // grey 0x8888
  kThemeTextColorAlertActive = 3,
  kThemeTextColorAlertInactive = 4,
  kThemeTextColorModelessDialogActive = 5,
  kThemeTextColorModelessDialogInactive = 6,
  kThemeTextColorWindowHeaderActive = 7,
  kThemeTextColorWindowHeaderInactive = 8,
  kThemeTextColorBlack = -1,
  kThemeTextColorWhite = -2,
};
// Fore colour: black for the active colours, grey 0x8888 for the inactive
// ones (even numbers), white for white; any other is
// appearanceBadTextColorIndexErr.
OSStatus SetThemeTextColor(ThemeTextColor color, SInt16 depth, Boolean isColorDevice);

// The current port's drawing state: pen, fore, back and operation colours,
// back pattern and text font, size, style and mode. A state is the
// caller's until DisposeThemeDrawingState, or SetThemeDrawingState with
// inDisposeNow.
using ThemeDrawingState = struct OpaqueThemeDrawingState*;
OSStatus GetThemeDrawingState(ThemeDrawingState* outState);
OSStatus SetThemeDrawingState(ThemeDrawingState state, Boolean inDisposeNow);
OSStatus DisposeThemeDrawingState(ThemeDrawingState state);
// Makes the current port's drawing state the normal one: pen normal, black
// on white, clear back pattern, system font in srcOr.
OSStatus NormalizeThemeDrawingState();
