// Text drawing and measuring on the kit's typeface (font/GlyphCache.h).
//
// Every width is the sum of the characters' whole-pixel advances, without
// kerning, so drawing, StringWidth, TruncString, StyledLineBreak and text
// boxes agree to the pixel.
//
// DrawTextBytes keeps one coverage buffer for the text being drawn: kit
// state, used by the baton holder only.

#include "platform/quickdraw/Text.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/events/Session.h"
#include "platform/quickdraw/RasterInternal.h"
#include "platform/quickdraw/font/GlyphCache.h"

namespace {

// Measures, draws, shortens and breaks UTF-8 text in the style of the current port. Each path
// walks the bytes with NextCharacter, decodes a character, looks its glyph up in the strike for
// the port's size and face, and adds the advance to a running width. Drawing first lays the glyphs
// out to find a box, gathers their coverage in a buffer of that size, then transfers it through
// the port's drawable area. TextSize, TextFace and TextMode only store state in the port, which
// the next measuring or drawing call reads.
constexpr UInt8 kEllipsisBytes[] = {0xE2, 0x80, 0xA6};

GrafPort* Current() { return kit::TheSession().currentPort; }

// Zero and negative sizes both become 13, so callers may pass a port's stored size as it is.
int PixelSize(SInt16 size) { return size <= 0 ? kSystemFontSize : size; }

const kit::font::Strike& CurrentStrike() {
  // Without a port this falls back to the plain face at 13 pixels, so text can be measured before
  // any port is set.
  const GrafPort* port = Current();
  return kit::font::StrikeOf(PixelSize(port ? port->txSize : 0), port ? port->txFace : 0);
}

Style CurrentFace() {
  const GrafPort* port = Current();
  return port ? port->txFace : 0;
}

// Character boundaries: starts[k] is where character k begins;
// starts.back() is the length.
std::vector<long> Boundaries(const UInt8* text, long length) {
  std::vector<long> starts;
  // For the bytes 68 C3 A9 79 the result is 0, 1, 3, 4. Empty text gives just 0, so the character
  // count is the size less one in every case.
  for (long at = 0; at < length; at = kit::NextCharacter(text, length, at)) starts.push_back(at);
  starts.push_back(length);
  return starts;
}

long Advance(const kit::font::Strike& strike, const UInt8* text, long at, long end) {
  return strike.Get(kit::font::DecodeCharacter(text, at, end)).advance;
}

// from + (to - from) * cover / 255, rounded to nearest either way.
UInt8 Mix(UInt8 from, UInt8 to, unsigned cover) {
  int d = (int(to) - int(from)) * int(cover);
  // The division truncates toward zero, so the half added must carry the sign of d. From 200 to
  // 100 at cover 128, d is -12800, (-12800 - 127) / 255 is -50 and the result 150. Cover 0 gives
  // from exactly and 255 gives to.
  return UInt8(from + (d + (d < 0 ? -127 : 127)) / 255);
}

kit::RGB8 Mix(kit::RGB8 from, kit::RGB8 to, unsigned cover) {
  return {Mix(from.r, to.r, cover), Mix(from.g, to.g, cover), Mix(from.b, to.b, cover)};
}

}  // namespace

namespace kit {

TextMetrics MetricsFor(SInt16 size, Style face) {
  const font::Metrics& m = font::StrikeOf(PixelSize(size), face).GetMetrics();
  return {m.ascent, m.descent, m.leading, m.widMax};
}

long NextCharacter(const UInt8* text, long length, long at) {
  // The lead byte is consumed whatever it is, so every call moves forward and the loops over text
  // end even on malformed bytes.
  UInt8 lead = text[at++];
  int more = lead >= 0xF0 && lead < 0xF8 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
  // Bytes from F8 up fall through to the three-byte case above and are put back to standing alone
  // here.
  if (lead >= 0xF8) more = 0;
  while (more-- > 0 && at < length && (text[at] & 0xC0) == 0x80) ++at;
  return at;
}

long MeasureText(const UInt8* text, long length) {
  if (!text || length <= 0) return 0;
  const font::Strike& strike = CurrentStrike();
  long width = 0;
  for (long at = 0; at < length;) {
    long end = NextCharacter(text, length, at);
    width += Advance(strike, text, at, end);
    at = end;
  }
  return width;
}

void DrawTextBytes(const UInt8* text, long length) {
  GrafPort* port = Current();
  if (!port || !text || length <= 0) return;
  const font::Strike& strike = CurrentStrike();
  const font::Metrics& metrics = strike.GetMetrics();
  Style face = CurrentFace();

  // The glyphs and where they go, and the box that holds them all.
  struct Placed {
    const font::Glyph* glyph;
    long x;
  };
  static std::vector<Placed> placed;
  placed.clear();
  long width = 0;
  // Offsets from the pen and baseline: up counts rows above the baseline, down rows below it.
  // Starting from 0, ascent and descent makes the box cover the cells even when the glyphs are
  // smaller; a first glyph with left -1 moves the box's left edge one pixel before the pen.
  long left = 0, right = 0, up = metrics.ascent, down = metrics.descent;
  for (long at = 0; at < length;) {
    long end = NextCharacter(text, length, at);
    const font::Glyph& g = strike.Get(font::DecodeCharacter(text, at, end));
    at = end;
    placed.push_back({&g, width});
    if (g.width > 0 && g.rows > 0) {
      left = std::min(left, width + g.left);
      right = std::max(right, width + g.left + g.width);
      up = std::max(up, long(g.top));
      down = std::max(down, long(g.rows - g.top));
    }
    width += g.advance;
  }
  bool underlined = (face & underline) != 0;
  // The box must include the underline's last row, because the stamping below does not check its
  // bounds.
  if (underlined) down = std::max(down, long(metrics.underlineOffset + metrics.underlineThickness));
  right = std::max(right, width);

  SInt32 h0 = port->pnLoc.h;
  SInt32 baseline = port->pnLoc.v;
  // The pen moves before the tests for a pixel map and a visible area, so text that is clipped
  // away still advances it. h0 keeps the old position for the drawing.
  port->pnLoc.h = SInt16(std::clamp<long>(h0 + width, -32768, 32767));
  if (!port->pixMap) return;
  CheckTransferMode(port->txMode);

  // The cells are the advance wide and ascent + descent tall; srcCopy
  // paints them. Glyphs may reach past them.
  SInt32 boxLeft = SInt32(h0 + left), boxTop = SInt32(baseline - up);
  long boxWidth = right - left, boxRows = up + down;
  MacRegion area, box;
  DrawableArea(port, area);
  box.SetRect(boxLeft, boxTop, SInt32(boxLeft + boxWidth), SInt32(boxTop + boxRows));
  // Clipping to the box as well as to the drawable area keeps each h and v below inside the
  // coverage buffer.
  Combine(area, box, RgnOp::Sect, area);
  if (area.Empty()) return;

  static std::vector<UInt8> cover;
  cover.assign(size_t(boxWidth) * size_t(boxRows), 0);
  auto stamp = [&](long x, long y, unsigned c) {
    UInt8& cell = cover[size_t(y) * size_t(boxWidth) + size_t(x)];
    // Overlapping glyphs add up and stop at 255: 200 and 100 give 255, where a plain byte sum
    // would wrap to 44.
    cell = UInt8(std::min(255u, cell + c));
  };
  for (const Placed& p : placed) {
    const font::Glyph& g = *p.glyph;
    // Moves from pen offsets to buffer cells: the baseline lies at row up and the pen at column
    // -left. With left -1, a glyph at x 0 whose own left is -1 starts in column 0.
    long x0 = p.x + g.left - left, y0 = up - g.top;
    for (int r = 0; r < g.rows; ++r) {
      const UInt8* src = g.coverage.data() + size_t(r) * size_t(g.width);
      for (int c = 0; c < g.width; ++c)
        if (src[c]) stamp(x0 + c, y0 + r, src[c]);
    }
  }
  if (underlined) {
    for (int t = 0; t < metrics.underlineThickness; ++t)
      for (long x = 0; x < width; ++x) stamp(x - left, up + metrics.underlineOffset + t, 255);
  }

  PixelView view(reinterpret_cast<const BitMap*>(*port->pixMap));
  Transfer t{port->txMode, To8(port->fgColor), To8(port->bkColor), To8(port->opColor), false};
  // The cells use the font's ascent and descent, not up and down, so a glyph that reaches higher
  // does not enlarge the area painted in the back colour.
  SInt32 cellTop = baseline - metrics.ascent, cellBottom = baseline + metrics.descent;
  auto inCell = [&](SInt32 h, SInt32 v) {
    return h >= h0 && h < h0 + width && v >= cellTop && v < cellBottom;
  };

  // srcOr blends the coverage into the pixels in the fore colour; srcCopy
  // blends it over the back colour in the cells. The other modes act on
  // bits, so their coverage is cut at half.
  bool onlySet = t.mode == srcOr || t.mode == srcXor || t.mode == srcBic || t.mode == blend ||
                 t.mode == addMax || t.mode == addMin;
  bool direct = t.mode == srcOr && view.Depth() == 32;
  for (const auto& band : area.bands) {
    for (SInt32 v = band.top; v < band.bottom; ++v) {
      const UInt8* row = cover.data() + size_t(v - boxTop) * size_t(boxWidth);
      // The row pointer is shifted by the left bound so that h indexes it directly: with
      // bounds.left 10, pixel h = 10 lands on the row's first byte. Bytes 1 to 3 of a pixel are
      // red, green and blue; byte 0 is left as it was.
      UInt8* pixels = direct ? view.Row(v) - 4 * view.Bounds().left : nullptr;
      // count is the number of span ends, so k steps over left and right pairs.
      for (UInt32 k = 0; k < band.count; k += 2) {
        for (SInt32 h = area.xs[band.first + k]; h < area.xs[band.first + k + 1]; ++h) {
          unsigned c = row[h - boxLeft];
          if (direct) {
            if (!c) continue;
            UInt8* px = pixels + 4 * h;
            px[1] = Mix(px[1], t.fg.r, c);
            px[2] = Mix(px[2], t.fg.g, c);
            px[3] = Mix(px[3], t.fg.b, c);
            continue;
          }
          if (t.mode == srcOr) {
            if (c) view.Put(h, v, Mix(view.Get(h, v), t.fg, c));
            continue;
          }
          if (t.mode == srcCopy) {
            // Inside a cell even zero coverage is written, which paints the back colour. Outside,
            // the glyph's overhang blends with what is already there.
            if (inCell(h, v))
              view.Put(h, v, Mix(t.bg, t.fg, c));
            else if (c)
              view.Put(h, v, Mix(view.Get(h, v), t.fg, c));
            continue;
          }
          bool bit = c >= 128;
          if (!bit && (onlySet || !inCell(h, v))) continue;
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
  // A negative size is stored as 0, which selects the system size when text is drawn or measured.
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
  const kit::font::Metrics& m = CurrentStrike().GetMetrics();
  info->ascent = SInt16(m.ascent);
  info->descent = SInt16(m.descent);
  info->leading = SInt16(m.leading);
  info->widMax = SInt16(m.widMax);
}

SInt16 GetPortTextFont(CGrafPtr port) { return port ? port->txFont : 0; }
// Answers the stored value: a port at size 0 gives 0, although its text is drawn at 13.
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
  // A long run can be wider than an SInt16 holds, so the width stops at 32767 instead of wrapping.
  return SInt16(std::min<long>(w, 32767));
}

SInt16 TruncString(SInt16 width, Str255 theString, TruncCode truncWhere) {
  if (!theString) return smTruncErr;
  const UInt8* text = theString + 1;
  long length = theString[0];
  const kit::font::Strike& strike = CurrentStrike();
  std::vector<long> starts = Boundaries(text, length);
  long chars = long(starts.size()) - 1;
  // x[k]: the width of the first k characters.
  std::vector<long> x(size_t(chars) + 1, 0);
  // Advances 7, 8 and 5 give x = 0, 7, 15, 20. The width of any stretch of characters is then one
  // subtraction, which the search below uses for the tail.
  for (long k = 0; k < chars; ++k)
    x[size_t(k) + 1] =
        x[size_t(k)] + Advance(strike, text, starts[size_t(k)], starts[size_t(k) + 1]);
  if (x.back() <= width) return notTruncated;

  // U+2026 is the character that kEllipsisBytes encodes, so the width reserved here is the one
  // measured later for the finished string.
  long ellipsis = strike.Get(0x2026).advance;
  if (ellipsis > width) {
    theString[0] = 0;
    return smTruncErr;
  }
  // The most characters kept that, with the ellipsis, fit the width and
  // 255 bytes.
  long head = 0, tail = 0;
  // Starts one below the full count, since the whole string is known not to fit. At keep 0 only
  // the ellipsis remains, and it was checked to fit above, so the loop ends by its break with head
  // and tail set.
  for (long keep = chars - 1; keep >= 0; --keep) {
    // In the middle mode an odd count favours the head: 5 characters kept are 3 in front and 2
    // behind.
    head = truncWhere == truncMiddle ? (keep + 1) / 2 : keep;
    tail = keep - head;
    long used = x[size_t(head)] + ellipsis + (x.back() - x[size_t(chars - tail)]);
    // The byte limit matters even when the width is met: dropping one ASCII character from 255 and
    // adding the three-byte ellipsis would make 257 bytes.
    long bytes = starts[size_t(head)] + (length - starts[size_t(chars - tail)]);
    if (used <= width && bytes + long(sizeof kEllipsisBytes) <= 255) break;
  }
  // Assembled apart from theString because text points into it: writing the ellipsis in place
  // could overwrite tail bytes not yet copied.
  UInt8 out[256];
  long n = 0;
  std::memcpy(out, text, size_t(starts[size_t(head)]));
  n += starts[size_t(head)];
  std::memcpy(out + n, kEllipsisBytes, sizeof kEllipsisBytes);
  n += sizeof kEllipsisBytes;
  long tailStart = starts[size_t(chars - tail)];
  std::memcpy(out + n, text + tailStart, size_t(length - tailStart));
  n += length - tailStart;
  theString[0] = UInt8(n);
  std::memcpy(theString + 1, out, size_t(n));
  return truncated;
}

StyledLineBreakCode StyledLineBreak(Ptr textPtr, SInt32 textLen, SInt32 textStart, SInt32 textEnd,
                                    SInt32 /*flags*/, Fixed* textWidth, SInt32* textOffset) {
  const auto* text = reinterpret_cast<const UInt8*>(textPtr);
  // Read on entry, because the same variable carries the answer out. A null textOffset counts as
  // not beginning the line.
  bool lineStart = textOffset && *textOffset != 0;
  // The end is clamped first, so that the start can then be clamped to a valid range.
  textEnd = std::clamp<SInt32>(textEnd, 0, std::max<SInt32>(textLen, 0));
  textStart = std::clamp<SInt32>(textStart, 0, textEnd);
  // Only whole pixels count for fitting: 100.5 gives 100. The fraction is kept for the remainder
  // handed back at the end.
  long available = textWidth ? *textWidth >> 16 : 0;
  const kit::font::Strike& strike = CurrentStrike();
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
    long advance = Advance(strike, text, at, next);
    if (b == ' ') {
      // Spaces may overhang the width; the next word starts after them.
      used += advance;
      at = next;
      // With letters 7 wide, a space 4 and 20 available, "ab cd" reaches 18 after the space and
      // sets lastWord to 3. The c would make 25, so the line breaks at 3. Spaces that end the run
      // set no word start.
      if (at < textEnd && text[at] != ' ') lastWord = at;
      continue;
    }
    if (used + advance > available) {
      if (lastWord > textStart) return answer(lastWord, smBreakWord);
      // The run follows other text on the line, so it is moved whole to the next line instead of
      // being split.
      if (!lineStart) return answer(textStart, smBreakWord);
      // When not even the first character fits, it is taken all the same, so a caller that
      // continues from the offset makes progress.
      return answer(at == textStart ? next : at, smBreakChar);
    }
    used += advance;
    at = next;
  }
  if (textWidth) {
    // Trailing spaces may have passed the width, so the remainder can be negative: 20 pixels less
    // 24 leaves -4. The sum is done in 64 bits because used << 16 can exceed 32.
    long long rest = (long long)*textWidth - ((long long)used << 16);
    *textWidth = Fixed(std::max<long long>(rest, INT32_MIN));
  }
  return answer(textEnd, smBreakOverflow);
}

SInt16 CharacterByteType(Ptr textBuf, SInt16 textOffset, ScriptCode /*script*/) {
  if (!textBuf || textOffset < 0) return smSingleByte;
  auto b = UInt8(textBuf[textOffset]);
  if (b < 0x80) return smSingleByte;
  // Judged from this one byte, without looking at its neighbours: E2 80 A6 answers first, last,
  // last, and smMiddleByte is not returned. No length is passed, so the caller must keep
  // textOffset inside the buffer.
  return b < 0xC0 ? smLastByte : smFirstByte;
}
