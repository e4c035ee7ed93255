// Text drawing and measuring on the kit's bitmap font.
//
// DrawTextBytes keeps one mask buffer for the text being drawn: kit state,
// used by the baton holder only.

#include "platform/quickdraw/Text.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/events/Session.h"
#include "platform/quickdraw/FontTable.h"
#include "platform/quickdraw/RasterInternal.h"

namespace {

constexpr UInt8 kEllipsisBytes[] = {0xE2, 0x80, 0xA6};

GrafPort* Current() { return kit::TheSession().currentPort; }

const kit::FontStrike& StrikeFor(SInt16 size) {
  if (size <= 0) size = kSystemFontSize;
  return kit::kFontStrikes[size <= 10 ? 0 : 1];
}

int AdvanceFor(const kit::FontStrike& strike, Style face) {
  int advance = strike.cellWidth;
  if (face & bold) ++advance;
  if (face & condense) --advance;
  if (face & extend) ++advance;
  return advance;
}

// The glyph of the character at text[at, end): its table index, or -1 for
// a character drawn as a box.
int GlyphOf(const UInt8* text, long at, long end) {
  UInt8 b = text[at];
  if (end - at == 1) return b >= 0x20 && b <= 0x7E ? b - 0x20 : -1;
  if (end - at == 3 && std::memcmp(text + at, kEllipsisBytes, 3) == 0)
    return kit::kFontEllipsisGlyph;
  return -1;
}

long CountCharacters(const UInt8* text, long length) {
  long n = 0;
  for (long at = 0; at < length; at = kit::NextCharacter(text, length, at)) ++n;
  return n;
}

struct State {
  const kit::FontStrike* strike;
  Style face;
  int advance;
};

State CurrentState() {
  const GrafPort* port = Current();
  SInt16 size = port ? port->txSize : 0;
  Style face = port ? port->txFace : 0;
  const kit::FontStrike& strike = StrikeFor(size);
  return {&strike, face, AdvanceFor(strike, face)};
}

// Character boundaries of a Pascal string's text: starts[k] is where
// character k begins; starts.back() is the length.
std::vector<long> Boundaries(const UInt8* text, long length) {
  std::vector<long> starts;
  for (long at = 0; at < length; at = kit::NextCharacter(text, length, at)) starts.push_back(at);
  starts.push_back(length);
  return starts;
}

}  // namespace

namespace kit {

TextMetrics MetricsFor(SInt16 size, Style face) {
  const FontStrike& strike = StrikeFor(size);
  return {strike.ascent, strike.descent, strike.leading, AdvanceFor(strike, face)};
}

long NextCharacter(const UInt8* text, long length, long at) {
  UInt8 lead = text[at++];
  int more = lead >= 0xF0 && lead < 0xF8 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
  if (lead >= 0xF8) more = 0;
  while (more-- > 0 && at < length && (text[at] & 0xC0) == 0x80) ++at;
  return at;
}

long MeasureText(const UInt8* text, long length) {
  if (!text || length <= 0) return 0;
  return CountCharacters(text, length) * CurrentState().advance;
}

void DrawTextBytes(const UInt8* text, long length) {
  GrafPort* port = Current();
  if (!port || !text || length <= 0) return;
  State st = CurrentState();
  const FontStrike& strike = *st.strike;
  long count = CountCharacters(text, length);
  long width = count * st.advance;
  SInt32 h0 = port->pnLoc.h;
  SInt32 top = SInt32(port->pnLoc.v) - strike.ascent;
  port->pnLoc.h = SInt16(std::clamp<long>(h0 + width, -32768, 32767));
  if (!port->pixMap) return;
  CheckTransferMode(port->txMode);

  int rows = strike.ascent + strike.descent;
  long maskWidth = std::max<long>(width, (count - 1) * st.advance + strike.cellWidth + 1);
  MacRegion area, cells;
  DrawableArea(port, area);
  cells.SetRect(h0, top, SInt32(h0 + maskWidth), top + rows);
  Combine(area, cells, RgnOp::Sect, area);
  if (area.Empty()) return;
  PixelView view(reinterpret_cast<const BitMap*>(*port->pixMap));
  Transfer t{port->txMode, To8(port->fgColor), To8(port->bkColor), To8(port->opColor), false};

  // srcOr into 32-bit pixels under a rectangular clip (most text): each set
  // glyph pixel is written straight; otherwise the text's cells go through
  // a mask, one byte per pixel.
  bool direct = t.mode == srcOr && view.Depth() == 32 && area.bands.size() == 1 &&
                area.bands[0].count == 2;
  const Rect clip = area.Bounds();
  UInt8 ink[4] = {0, t.fg.r, t.fg.g, t.fg.b};
  static std::vector<UInt8> mask;
  if (!direct) mask.assign(size_t(maskWidth) * rows, 0);
  auto set = [&](long gx, int r) {
    if (!direct) {
      mask[size_t(r) * maskWidth + gx] = 1;
      return;
    }
    SInt32 h = SInt32(h0 + gx), v = top + r;
    if (h >= clip.left && h < clip.right && v >= clip.top && v < clip.bottom)
      std::memcpy(view.Row(v) + 4 * (h - view.Bounds().left), ink, 4);
  };

  // Bold and a narrowed advance let a glyph reach past its cell.
  bool doubled = (st.face & bold) != 0;
  long x = 0;
  for (long at = 0; at < length; x += st.advance) {
    long end = NextCharacter(text, length, at);
    int glyph = GlyphOf(text, at, end);
    at = end;
    for (int pass = 0; pass <= int(doubled); ++pass) {
      long gx = x + pass;
      if (glyph >= 0) {
        const UInt8* g = strike.rows + size_t(glyph) * rows;
        for (int r = 0; r < rows; ++r) {
          UInt8 bits = g[r];
          for (int c = 0; bits; ++c, bits = UInt8(bits << 1))
            if (bits & 0x80) set(gx + c, r);
        }
      } else {
        // A box over the cap height, as wide as a glyph.
        int right = strike.cellWidth - 2, bottom = strike.ascent - 1;
        for (int r = 1; r <= bottom; ++r)
          for (int c = 0; c <= right; ++c)
            if (r == 1 || r == bottom || c == 0 || c == right) set(gx + c, r);
      }
    }
  }
  if (direct) return;

  bool onlySet = t.mode == srcOr || t.mode == srcXor || t.mode == srcBic || t.mode == blend ||
                 t.mode == addMax || t.mode == addMin;
  for (const auto& band : area.bands) {
    for (SInt32 v = band.top; v < band.bottom; ++v) {
      const UInt8* row = mask.data() + size_t(v - top) * maskWidth;
      for (UInt32 k = 0; k < band.count; k += 2) {
        for (SInt32 h = area.xs[band.first + k]; h < area.xs[band.first + k + 1]; ++h) {
          bool bit = row[h - h0] != 0;
          // Cells end at the advance; a glyph may reach past it.
          if (!bit && (onlySet || h - h0 >= width)) continue;
          view.Put(h, v, t.Apply(bit, bit ? t.fg : t.bg, view.Get(h, v)));
        }
      }
    }
  }
}

}  // namespace kit

void TextFont(SInt16 font) {
  if (GrafPort* port = Current()) port->txFont = font;
}

void TextSize(SInt16 size) {
  if (GrafPort* port = Current()) port->txSize = size < 0 ? 0 : size;
}

void TextFace(StyleParameter face) {
  if (GrafPort* port = Current()) port->txFace = Style(face);
}

void TextMode(SInt16 mode) {
  if (GrafPort* port = Current()) port->txMode = mode;
}

void GetFontInfo(FontInfo* info) {
  if (!info) return;
  State st = CurrentState();
  info->ascent = SInt16(st.strike->ascent);
  info->descent = SInt16(st.strike->descent);
  info->leading = SInt16(st.strike->leading);
  info->widMax = SInt16(st.advance);
}

SInt16 GetPortTextFont(CGrafPtr port) { return port ? port->txFont : 0; }
SInt16 GetPortTextSize(CGrafPtr port) { return port ? port->txSize : 0; }
Style GetPortTextFace(CGrafPtr port) { return port ? port->txFace : 0; }
SInt16 GetPortTextMode(CGrafPtr port) { return port ? port->txMode : 0; }

void GetFNum(ConstStr255Param name, SInt16* familyID) {
  if (familyID) *familyID = name && name[0] ? applicationFont : systemFont;
}

void DrawString(ConstStr255Param s) {
  if (s) kit::DrawTextBytes(s + 1, s[0]);
}

void DrawText(const void* textBuf, SInt16 firstByte, SInt16 byteCount) {
  if (!textBuf || firstByte < 0) return;
  kit::DrawTextBytes(static_cast<const UInt8*>(textBuf) + firstByte, byteCount);
}

SInt16 StringWidth(ConstStr255Param s) { return s ? SInt16(kit::MeasureText(s + 1, s[0])) : 0; }

SInt16 TextWidth(const void* textBuf, SInt16 firstByte, SInt16 byteCount) {
  if (!textBuf || firstByte < 0) return 0;
  long w = kit::MeasureText(static_cast<const UInt8*>(textBuf) + firstByte, byteCount);
  return SInt16(std::min<long>(w, 32767));
}

SInt16 TruncString(SInt16 width, Str255 theString, TruncCode truncWhere) {
  if (!theString) return smTruncErr;
  const UInt8* text = theString + 1;
  long length = theString[0];
  long advance = CurrentState().advance;
  std::vector<long> starts = Boundaries(text, length);
  long chars = long(starts.size()) - 1;
  if (chars * advance <= width) return notTruncated;

  // Kept characters plus the ellipsis must fit the width and 255 bytes.
  long room = width / advance - 1;
  if (room < 0) {
    theString[0] = 0;
    return smTruncErr;
  }
  long keep = std::min(room, chars - 1);
  long head = 0, tail = 0;
  for (;; --keep) {
    head = truncWhere == truncMiddle ? (keep + 1) / 2 : keep;
    tail = keep - head;
    long bytes = starts[head] + (length - starts[chars - tail]);
    if (bytes + long(sizeof kEllipsisBytes) <= 255) break;
  }
  UInt8 out[256];
  long n = 0;
  std::memcpy(out, text, size_t(starts[head]));
  n += starts[head];
  std::memcpy(out + n, kEllipsisBytes, sizeof kEllipsisBytes);
  n += sizeof kEllipsisBytes;
  long tailStart = starts[chars - tail];
  std::memcpy(out + n, text + tailStart, size_t(length - tailStart));
  n += length - tailStart;
  theString[0] = UInt8(n);
  std::memcpy(theString + 1, out, size_t(n));
  return truncated;
}

StyledLineBreakCode StyledLineBreak(Ptr textPtr, SInt32 textLen, SInt32 textStart, SInt32 textEnd,
                                    SInt32 /*flags*/, Fixed* textWidth, SInt32* textOffset) {
  const auto* text = reinterpret_cast<const UInt8*>(textPtr);
  bool lineStart = textOffset && *textOffset != 0;
  textEnd = std::clamp<SInt32>(textEnd, 0, std::max<SInt32>(textLen, 0));
  textStart = std::clamp<SInt32>(textStart, 0, textEnd);
  long available = textWidth ? *textWidth >> 16 : 0;
  long advance = CurrentState().advance;
  auto answer = [&](SInt32 offset, StyledLineBreakCode code) {
    if (textOffset) *textOffset = offset;
    return code;
  };

  long used = 0;
  SInt32 lastWord = -1;  // the start of the last word that began after a space
  SInt32 at = textStart;
  while (at < textEnd) {
    UInt8 b = text[at];
    if (b == '\r') return answer(at + 1, smBreakWord);
    SInt32 next = SInt32(kit::NextCharacter(text, textEnd, at));
    if (b == ' ') {
      // Spaces may overhang the width; the next word starts after them.
      used += advance;
      at = next;
      if (at < textEnd && text[at] != ' ') lastWord = at;
      continue;
    }
    if (used + advance > available) {
      if (lastWord > textStart) return answer(lastWord, smBreakWord);
      if (!lineStart) return answer(textStart, smBreakWord);
      return answer(at == textStart ? next : at, smBreakChar);
    }
    used += advance;
    at = next;
  }
  if (textWidth) {
    long long rest = (long long)*textWidth - ((long long)used << 16);
    *textWidth = Fixed(std::max<long long>(rest, INT32_MIN));
  }
  return answer(textEnd, smBreakOverflow);
}

SInt16 CharacterByteType(Ptr textBuf, SInt16 textOffset, ScriptCode /*script*/) {
  if (!textBuf || textOffset < 0) return smSingleByte;
  auto b = UInt8(textBuf[textOffset]);
  if (b < 0x80) return smSingleByte;
  return b < 0xC0 ? smLastByte : smFirstByte;
}
