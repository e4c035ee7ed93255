// Text in the current port: its font, size, style and transfer mode, and
// drawing, measuring, truncating and breaking of UTF-8 text.
//
// Every font number maps to one proportional typeface, DejaVu Sans (see
// font/GlyphCache.h), anti-aliased, its size in pixels (sizes over 255 draw
// at 255). Size 0 is the system size, 13: the layouts were designed around
// a 13-point system font with 11-point small text. Bold, italic (the
// oblique face) and condense use the family's own faces; extend widens the
// plain outlines by a fifth; underline draws a line under the advance;
// outline and shadow draw plain. A character advances by its whole-pixel
// advance, without kerning, and every measurement sums the same advances.
//
// Text is UTF-8 (the system script): a character is a lead byte and the
// continuation bytes after it, or a stray byte. A character the face lacks
// is drawn as the face's own missing-glyph box; a malformed sequence is
// one U+FFFD.
//
// Drawing puts the baseline at the pen and moves the pen right by the
// width. The cells are the advances wide, ascent + descent tall. The text
// mode is a source transfer mode: srcOr (the default) blends the glyphs'
// grey coverage into the pixels in the fore colour; srcCopy also paints the
// cells in the back colour under them. The other modes act on bits, a
// pixel counting as set where its coverage is at least half.
#pragma once

#include "platform/MacTypes.h"
#include "platform/quickdraw/Ports.h"

using Fixed = SInt32;  // 16.16
using ScriptCode = SInt16;
using StyleParameter = SInt16;
using Style = UInt8;

enum : SInt16 { systemFont = 0, applicationFont = 1 };

// Justifications of text in a line.
enum : SInt16 { teFlushDefault = 0, teCenter = 1, teFlushRight = -1, teFlushLeft = -2 };
enum : SInt16 { teJustLeft = 0, teJustCenter = 1, teJustRight = -1, teForceLeft = -2 };
enum : SInt16 { kSystemFontSize = 13 };

enum : Style {
  normal = 0,
  bold = 1,
  italic = 2,
  underline = 4,
  outline = 8,
  shadow = 0x10,
  condense = 0x20,
  extend = 0x40,
};

struct FontInfo {
  SInt16 ascent;
  SInt16 descent;
  SInt16 widMax;
  SInt16 leading;
};

void TextFont(SInt16 font);
void TextSize(SInt16 size);
void TextFace(StyleParameter face);
void TextMode(SInt16 mode);  // checked when drawing
// The current port's: ascent, descent, leading and the widest advance of
// printable ASCII.
void GetFontInfo(FontInfo* info);

// A port's text state (0 for a null port).
SInt16 GetPortTextFont(CGrafPtr port);
SInt16 GetPortTextSize(CGrafPtr port);
Style GetPortTextFace(CGrafPtr port);
SInt16 GetPortTextMode(CGrafPtr port);

// The font number of a family name; every name is the kit's one typeface, so
// this answers applicationFont (systemFont for an empty name).
void GetFNum(ConstStr255Param name, SInt16* familyID);

void DrawString(ConstStr255Param s);
void DrawText(const void* textBuf, SInt16 firstByte, SInt16 byteCount);
SInt16 StringWidth(ConstStr255Param s);
SInt16 TextWidth(const void* textBuf, SInt16 firstByte, SInt16 byteCount);

// Shortens theString in place so that it fits width, at the end or in the
// middle, with an ellipsis in place of what it left out, never splitting a
// character and never over 255 bytes. A string that fits stays unchanged.
using TruncCode = SInt16;
enum : TruncCode { truncEnd = 0, truncMiddle = 0x4000 };
enum : SInt16 { notTruncated = 0, truncated = 1, smTruncErr = -1 };
// smTruncErr when not even the ellipsis fits: the string is then empty.
SInt16 TruncString(SInt16 width, Str255 theString, TruncCode truncWhere);

// Finds where the run textStart..textEnd of the line that begins at textPtr
// breaks within *textWidth (16.16 pixels).
//   - The whole run fits: smBreakOverflow, *textOffset = textEnd, and
//     *textWidth is reduced by its width.
//   - Otherwise the break follows the last word that fits (spaces after it
//     may overhang): smBreakWord, *textOffset the first byte of the next
//     line. A carriage return breaks the line after it.
//   - No word fits: when *textOffset was not 0 on entry (the run begins the
//     line) the break falls between characters, at least one character on
//     the line: smBreakChar; otherwise smBreakWord at textStart.
// flags is not used.
using StyledLineBreakCode = SInt8;
enum : StyledLineBreakCode { smBreakWord = 0, smBreakChar = 1, smBreakOverflow = 2 };
StyledLineBreakCode StyledLineBreak(Ptr textPtr, SInt32 textLen, SInt32 textStart, SInt32 textEnd,
                                    SInt32 flags, Fixed* textWidth, SInt32* textOffset);

// The byte at textOffset in UTF-8: ASCII a single byte, a lead byte the
// first byte, a continuation byte the last byte of a character.
enum : SInt16 { smSingleByte = 0, smFirstByte = -1, smLastByte = 1, smMiddleByte = 2 };
SInt16 CharacterByteType(Ptr textBuf, SInt16 textOffset, ScriptCode script);

namespace kit {

// The text metrics of a font size and style, without a port.
struct TextMetrics {
  int ascent, descent, leading;
  int advance;  // the widest advance of printable ASCII
};
TextMetrics MetricsFor(SInt16 size, Style face);
// The end of the UTF-8 character that begins at offset `at` (at < length).
long NextCharacter(const UInt8* text, long length, long at);
// The width of text in the current port's font, size and style.
long MeasureText(const UInt8* text, long length);
// Draws text at the pen in the current port, moving the pen.
void DrawTextBytes(const UInt8* text, long length);

}  // namespace kit
