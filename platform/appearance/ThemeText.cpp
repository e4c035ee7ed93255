// Theme fonts and the measuring and drawing of theme text.

#include <algorithm>
#include <string>
#include <vector>

#include "platform/appearance/Appearance.h"
#include "platform/appearance/ColorRamp.h"
#include "platform/events/Session.h"
#include "platform/quickdraw/PortState.h"

namespace {

// Holds no font number because the callers pair it with systemFont.
struct ThemeFont {
  SInt16 size;
  Style face;
};

// The theme's fonts on the kit's typeface, in the sizes of the desktop the
// layouts were designed for: 13-point system text, 11-point small text,
// 12-point views and application text and 10-point labels.
bool FindThemeFont(ThemeFontID id, ThemeFont& out) {
  switch (id) {
    case kThemeSystemFont:
      out = {13, normal};
      return true;
    case kThemeEmphasizedSystemFont:
      out = {13, bold};
      return true;
    case kThemeSmallSystemFont:
      out = {11, normal};
      return true;
    case kThemeSmallEmphasizedSystemFont:
      out = {11, bold};
      return true;
    case kThemeViewsFont:
    case kThemeApplicationFont:
      out = {12, normal};
      return true;
    case kThemeLabelFont:
      out = {10, normal};
      return true;
    default:
      return false;
  }
}

// Sets the port's font for the theme font for the guard's life.
class StThemeFont {
 public:
  explicit StThemeFont(ThemeFontID id) {
    ThemeFont font;
    // Keeps the port's own font and stays valid. It must be tested before the lookup, since
    // FindThemeFont has no entry for this id.
    if (id == kThemeCurrentPortFont) return;
    if (!FindThemeFont(id, font)) {
      // The port's font is unchanged here; callers have to ask Valid before they measure or draw.
      valid_ = false;
      return;
    }
    TextFont(systemFont);
    TextSize(font.size);
    TextFace(font.face);
  }
  bool Valid() const { return valid_; }

 private:
  // Built before the constructor's body runs, so it is in place before the font, size and face are
  // changed.
  kit::SavedTextStyle saved_;
  bool valid_ = true;
};

// Byte offsets into the whole text, with end one past the last byte shown.
struct TextLine {
  SInt32 start, end;  // without the carriage return that ends it
};

// The text's lines in the current port's font: broken at carriage returns,
// and with wrap at the width too.
std::vector<TextLine> BreakLines(const std::string& text, bool wrap, long width) {
  std::vector<TextLine> lines;
  auto* bytes = const_cast<char*>(text.data());
  SInt32 length = SInt32(std::min<size_t>(text.size(), 0x7FFFFFFF));
  SInt32 start = 0;
  // Runs at least once, so empty text still gives one empty line. "ab\rcd" gives 0 to 2 and 3 to
  // 5; a carriage return at the very end adds no further line.
  while (true) {
    SInt32 end = start;
    if (wrap) {
      // Fixed holds 16 bits of whole pixels, so the width is clamped before the shift. It is set
      // afresh for each line because StyledLineBreak changes the value it is handed.
      Fixed w = Fixed(std::clamp<long>(width, 0, 32767) << 16);
      SInt32 offset = 1;  // each line's run begins it
      StyledLineBreak(bytes, length, start, length, 0, &w, &offset);
      // Taken as an offset from the start of the text, not of the line. It has to lie past start
      // or the loop would not move on.
      end = offset;
    } else {
      while (end < length && bytes[end] != '\r') ++end;
      if (end < length) ++end;
    }
    // Two ends are kept: shown drops the carriage return from the line, while end stays past it so
    // that the next line starts after it.
    SInt32 shown = end;
    if (shown > start && bytes[shown - 1] == '\r') --shown;
    lines.push_back({start, shown});
    if (end >= length) break;
    start = end;
  }
  return lines;
}

// Trailing spaces don't count, so a line broken after a space still centres or aligns right by its
// visible letters.
long VisibleWidth(const std::string& text, const TextLine& line) {
  SInt32 end = line.end;
  while (end > line.start && text[size_t(end - 1)] == ' ') --end;
  return kit::MeasureText(reinterpret_cast<const UInt8*>(text.data()) + line.start,
                          end - line.start);
}

}  // namespace

// Each output is optional and is filled only when its pointer is given. The port is not touched.
OSStatus GetThemeFont(ThemeFontID id, ScriptCode, Str255 outFontName, SInt16* outFontSize,
                      Style* outStyle) {
  ThemeFont font;
  if (!FindThemeFont(id, font)) return paramErr;
  if (outFontName) outFontName[0] = 0;
  if (outFontSize) *outFontSize = font.size;
  if (outStyle) *outStyle = font.face;
  return noErr;
}

// Unlike StThemeFont this leaves the font set in the port. An unknown id changes nothing.
OSStatus UseThemeFont(ThemeFontID id, ScriptCode) {
  ThemeFont font;
  if (!FindThemeFont(id, font)) return paramErr;
  TextFont(systemFont);
  TextSize(font.size);
  TextFace(font.face);
  return noErr;
}

// On entry ioBounds->h is the width to wrap at, used only when wrapping is on; on return the point
// holds the measured width and height.
OSStatus GetThemeTextDimensions(CFStringRef inString, ThemeFontID fontID, ThemeDrawState,
                                Boolean inWrapToWidth, Point* ioBounds, SInt16* outBaseline) {
  const std::string* text = vx::StringBytes(inString);
  if (!text || !ioBounds) return paramErr;
  StThemeFont font(fontID);
  if (!font.Valid()) return paramErr;
  FontInfo info;
  GetFontInfo(&info);
  std::vector<TextLine> lines = BreakLines(*text, inWrapToWidth, ioBounds->h);
  long widest = 0;
  for (const TextLine& line : lines) widest = std::max(widest, VisibleWidth(*text, line));
  long lineHeight = info.ascent + info.descent;
  // Leading counts only between lines: three lines with ascent 10, descent 3 and leading 2 come to
  // 3 * 15 - 2 = 43.
  long height = long(lines.size()) * (lineHeight + info.leading) - info.leading;
  ioBounds->h = SInt16(std::min<long>(widest, 32767));
  ioBounds->v = SInt16(std::min<long>(height, 32767));
  // Given from the bottom of the text upwards, hence negative: a descent of 3 gives -3.
  if (outBaseline) *outBaseline = SInt16(-info.descent);
  return noErr;
}

OSStatus DrawThemeTextBox(CFStringRef inString, ThemeFontID fontID, ThemeDrawState state,
                          Boolean inWrapToWidth, const Rect* inBox, SInt16 inJust, void*) {
  const std::string* text = vx::StringBytes(inString);
  GrafPort* port = kit::TheSession().currentPort;
  if (!text || !inBox) return paramErr;
  if (!port) return noErr;
  StThemeFont font(fontID);
  // Returns before any region is made, so there is nothing to dispose of.
  if (!font.Valid()) return paramErr;

  // Drawn within the box and the port's clip, which is put back after.
  RgnHandle savedClip = NewRgn();
  GetClip(savedClip);
  RgnHandle clip = NewRgn();
  RectRgn(clip, inBox);
  // Limits drawing to the box without widening the clip the caller had set, which
  // DrawThemeTitledFrame depends on.
  SectRgn(clip, savedClip, clip);
  SetClip(clip);
  DisposeRgn(clip);

  RGBColor savedFore;
  GetForeColor(&savedFore);
  // Other states use the port's fore colour, so a colour set beforehand, for instance by
  // SetThemeTextColor, shows in the text.
  if (state == kThemeStateInactive) {
    RGBColor grey = kit::RampColor(colorRamp_Gray7);
    RGBForeColor(&grey);
  }
  PenState savedPen;
  // MoveTo and the text drawing move the pen, so its location is saved along with the rest.
  GetPenState(&savedPen);

  FontInfo info;
  GetFontInfo(&info);
  long boxWidth = long(inBox->right) - inBox->left;
  long baseline = long(inBox->top) + info.ascent;
  for (const TextLine& line : BreakLines(*text, inWrapToWidth, boxWidth)) {
    if (baseline - info.ascent >= inBox->bottom) break;
    long width = VisibleWidth(*text, line);
    long left = inBox->left;
    // A line wider than the box starts left of it: 120 pixels centred in 100 begin at -10, and the
    // clip trims both ends.
    if (inJust == teCenter)
      left += (boxWidth - width) / 2;
    else if (inJust == teFlushRight)
      left += boxWidth - width;
    MoveTo(SInt16(std::clamp<long>(left, -32768, 32767)),
           SInt16(std::clamp<long>(baseline, -32768, 32767)));
    // Draws the full line, including the trailing spaces that the width left out.
    kit::DrawTextBytes(reinterpret_cast<const UInt8*>(text->data()) + line.start,
                       line.end - line.start);
    baseline += info.ascent + info.descent + info.leading;
  }

  SetPenState(&savedPen);
  RGBForeColor(&savedFore);
  // Put back before the font guard ends; the saved region can be disposed of only after this.
  SetClip(savedClip);
  DisposeRgn(savedClip);
  return noErr;
}
