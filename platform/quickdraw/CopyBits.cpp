/*
 * Copies pixels between maps with scaling, a transfer mode, an optional region and an optional
 * mask. Both entry points run through one routine, which first maps destination columns and rows
 * back to source positions, then narrows the destination to an area of bands where a source, and a
 * mask if given, exists. The pixel loops walk just that area, so they look up positions without
 * further range checks. Colours for the transfer come from the current port, whichever map is
 * written.
 */
#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/events/Session.h"
#include "platform/quickdraw/RasterInternal.h"

namespace {

using kit::RGB8;

// For each destination position from..to-1 of a side, the source position
// it takes; the valid destination range is cut to where the source lies
// inside [lo, hi).
struct Axis {
  SInt32 from = 0, to = 0;  // destination positions with a source inside
  std::vector<SInt32> map;  // indexed by position - from

  // Scales by rounding down: destination 0..4 from source 10..12 takes 10, 10, 11, 11. With lo =
  // 11 the first two drop out, leaving from = 2, to = 4 and map {11, 11}. False means an empty
  // side or no source position in range.
  bool Build(SInt32 dstStart, SInt32 dstEnd, SInt32 srcStart, SInt32 srcEnd, SInt32 lo, SInt32 hi) {
    SInt64 dstLen = SInt64(dstEnd) - dstStart, srcLen = SInt64(srcEnd) - srcStart;
    if (dstLen <= 0 || srcLen <= 0) return false;
    // Starts as an inverted range, so it stays empty unless some position hits. Source positions
    // never decrease with k, so the hits are contiguous and the slice kept below holds no position
    // outside [lo, hi).
    from = dstEnd;
    to = dstStart;
    std::vector<SInt32> all(static_cast<size_t>(dstLen));
    for (SInt64 k = 0; k < dstLen; ++k) {
      SInt32 s = SInt32(srcStart + k * srcLen / dstLen);
      all[size_t(k)] = s;
      if (s >= lo && s < hi) {
        from = std::min(from, SInt32(dstStart + k));
        to = std::max(to, SInt32(dstStart + k + 1));
      }
    }
    if (from >= to) return false;
    map.assign(all.begin() + (from - dstStart), all.begin() + (to - dstStart));
    return true;
  }
  // pos must lie in [from, to); nothing is checked here.
  SInt32 operator[](SInt32 pos) const { return map[size_t(pos - from)]; }
};

// The division truncates toward zero, so the 127 takes the sign of the difference to round to
// nearest both ways. With dst 100, res 200 and grey 128, w is 127 and the answer 150; grey 255
// leaves dst as it was.
UInt8 Mix(UInt8 dst, UInt8 res, UInt8 maskGrey) {
  int w = 255 - maskGrey;  // black mask: all of the result
  return UInt8(dst + ((int(res) - int(dst)) * w + (res >= dst ? 127 : -127)) / 255);
}

void Copy(const BitMap* src, const BitMap* mask, const BitMap* dst, const Rect* srcRect,
          const Rect* maskRect, const Rect* dstRect, SInt16 mode, RgnHandle maskRgn) {
  kit::CheckTransferMode(mode);
  if (!src || !dst || !srcRect || !dstRect || (mask && !maskRect)) return;
  kit::PixelView s(src), d(dst), m(mask);
  if (!s.Valid() || !d.Valid() || (mask && !m.Valid())) return;
  const Rect& sb = s.Bounds();
  const Rect& db = d.Bounds();
  Axis cols, rows, mcols, mrows;
  if (!cols.Build(dstRect->left, dstRect->right, srcRect->left, srcRect->right, sb.left,
                  sb.right) ||
      !rows.Build(dstRect->top, dstRect->bottom, srcRect->top, srcRect->bottom, sb.top, sb.bottom))
    return;
  // Clipping comes after the maps are built over the whole rectangles, so cutting off part of the
  // destination doesn't change the scale.
  SInt32 left = std::max<SInt32>(cols.from, db.left), right = std::min<SInt32>(cols.to, db.right);
  SInt32 top = std::max<SInt32>(rows.from, db.top), bottom = std::min<SInt32>(rows.to, db.bottom);
  if (mask) {
    const Rect& mb = m.Bounds();
    // The mask has its own scale onto the same destination rectangle, so maskRect may differ in
    // size from srcRect.
    if (!mcols.Build(dstRect->left, dstRect->right, maskRect->left, maskRect->right, mb.left,
                     mb.right) ||
        !mrows.Build(dstRect->top, dstRect->bottom, maskRect->top, maskRect->bottom, mb.top,
                     mb.bottom))
      return;
    left = std::max(left, mcols.from);
    right = std::min(right, mcols.to);
    top = std::max(top, mrows.from);
    bottom = std::min(bottom, mrows.to);
  }
  MacRegion area;
  area.SetRect(left, top, right, bottom);
  if (maskRgn && *maskRgn) kit::Combine(area, **maskRgn, kit::RgnOp::Sect, area);
  GrafPort* port = kit::TheSession().currentPort;
  // The port's clip applies only when dst is the very map the current port draws into; a copy to
  // another map ignores it.
  if (port && port->pixMap && reinterpret_cast<const void*>(*port->pixMap) == dst)
    kit::Combine(area, **port->clipRgn, kit::RgnOp::Sect, area);
  if (area.Empty()) return;

  RGBColor fg16{0, 0, 0}, bg16{0xFFFF, 0xFFFF, 0xFFFF}, op16{0, 0, 0};
  if (port) {
    fg16 = port->fgColor;
    bg16 = port->bkColor;
    op16 = port->opColor;
  }
  kit::Transfer t{mode, kit::To8(fg16), kit::To8(bg16), kit::To8(op16), s.Depth() > 1};
  // Plain copies between 32-bit maps need neither the old destination pixel nor a conversion, so
  // they move bytes directly.
  bool fast = !mask && mode == srcCopy && s.Depth() == 32 && d.Depth() == 32;
  for (const auto& band : area.bands) {
    for (SInt32 v = band.top; v < band.bottom; ++v) {
      SInt32 sv = rows[v];
      const UInt8* srow = s.Row(sv);
      UInt8* drow = d.Row(v);
      // xs holds pairs of edges, start and end, each run half open; hence the step of two.
      for (UInt32 k = 0; k < band.count; k += 2) {
        SInt32 h0 = area.xs[band.first + k], h1 = area.xs[band.first + k + 1];
        if (fast) {
          for (SInt32 h = h0; h < h1; ++h) {
            UInt8* out = drow + 4 * (h - db.left);
            const UInt8* in = srow + 4 * (cols[h] - sb.left);
            out[0] = 0;
            out[1] = in[1];
            out[2] = in[2];
            out[3] = in[3];
          }
          continue;
        }
        for (SInt32 h = h0; h < h1; ++h) {
          SInt32 sh = cols[h];
          bool bit = s.Depth() == 1 && s.Bit(sh, sv);
          // A 1-bit source has no colours of its own here: set bits take the foreground, clear
          // bits the background.
          RGB8 sc = s.Depth() == 1 ? (bit ? t.fg : t.bg) : s.Get(sh, sv);
          RGB8 dc = d.Get(h, v);
          RGB8 res = t.Apply(bit, sc, dc);
          if (mask) {
            // Each channel of the mask weighs its own channel of the result, so a coloured mask
            // can let red through and hold blue back.
            RGB8 g = m.Get(mcols[h], mrows[v]);
            res = {Mix(dc.r, res.r, g.r), Mix(dc.g, res.g, g.g), Mix(dc.b, res.b, g.b)};
          }
          d.Put(h, v, res);
        }
      }
    }
  }
}

}  // namespace

void CopyBits(const BitMap* src, const BitMap* dst, const Rect* srcRect, const Rect* dstRect,
              SInt16 mode, RgnHandle maskRgn) {
  Copy(src, nullptr, dst, srcRect, nullptr, dstRect, mode, maskRgn);
}

void CopyDeepMask(const BitMap* src, const BitMap* mask, const BitMap* dst, const Rect* srcRect,
                  const Rect* maskRect, const Rect* dstRect, SInt16 mode, RgnHandle maskRgn) {
  Copy(src, mask, dst, srcRect, maskRect, dstRect, mode, maskRgn);
}
