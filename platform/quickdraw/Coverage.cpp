#include "platform/quickdraw/Coverage.h"

#include <algorithm>

#include "platform/events/Session.h"
#include "platform/quickdraw/RasterInternal.h"

namespace kit {
namespace {

// Sample points per pixel on each axis, at eighths 1, 3, 5 and 7.
constexpr int kGrid = 4;
constexpr int kSamples = kGrid * kGrid;

UInt16 Mix(UInt16 from, UInt16 to, SInt32 step, SInt32 steps) {
  if (steps <= 0) return from;
  return UInt16(SInt32(from) + (SInt32(to) - SInt32(from)) * step / steps);
}

RGB8 RowColour(const ShapeFill& fill, SInt32 v, const Rect& box) {
  SInt32 step = v - box.top, steps = box.bottom - box.top - 1;
  return To8({Mix(fill.top.red, fill.bottom.red, step, steps),
              Mix(fill.top.green, fill.bottom.green, step, steps),
              Mix(fill.top.blue, fill.bottom.blue, step, steps)});
}

UInt8 Over(UInt8 dst, UInt8 src, int covered) {
  return UInt8(int(dst) + (int(src) - int(dst)) * covered / kSamples);
}

// A pixel whose coverage only the full grid of samples can tell.
constexpr int kSample = -1;

// Every pixel of every row is sampled.
constexpr auto kSampleEveryPixel = [](SInt32) { return [](SInt32) { return kSample; }; };

// Blends the fill into every pixel of box that the shape covers, in
// proportion to the samples inside it. gradient is the box the fill's rows
// run over. rowOf(v) gives row v's classifier: for pixel h the samples
// covered when the shape's edge leaves the pixel whole (0 or kSamples), or
// kSample when the edge crosses it.
template <class Inside, class RowOf = decltype(kSampleEveryPixel)>
void Blend(const Rect& box, const Rect& gradient, const ShapeFill& fill, Inside inside,
           RowOf rowOf = kSampleEveryPixel) {
  GrafPort* port = TheSession().currentPort;
  if (!port || !port->pixMap || box.left >= box.right || box.top >= box.bottom) return;
  MacRegion area, shape;
  DrawableArea(port, area);
  shape.SetRect(box.left, box.top, box.right, box.bottom);
  Combine(area, shape, RgnOp::Sect, area);
  if (area.Empty()) return;
  PixelView view(reinterpret_cast<const BitMap*>(*port->pixMap));
  // A 32-bit map is written in place; other depths go through the view.
  const bool direct = view.Depth() == 32;
  for (const auto& band : area.bands) {
    for (SInt32 v = band.top; v < band.bottom; ++v) {
      const RGB8 c = RowColour(fill, v, gradient);
      const auto classify = rowOf(v);
      UInt8* row = direct ? view.Row(v) : nullptr;
      for (UInt32 k = 0; k < band.count; k += 2) {
        for (SInt32 h = area.xs[band.first + k]; h < area.xs[band.first + k + 1]; ++h) {
          int covered = classify(h);
          if (covered == kSample) {
            covered = 0;
            for (int j = 0; j < kGrid; ++j)
              for (int i = 0; i < kGrid; ++i)
                covered += inside(8 * h + 2 * i + 1, 8 * v + 2 * j + 1) ? 1 : 0;
          }
          if (covered == 0) continue;
          if (row) {
            UInt8* p = row + 4 * (h - view.Bounds().left);
            p[0] = 0;
            if (covered == kSamples) {
              p[1] = c.r, p[2] = c.g, p[3] = c.b;
            } else {
              p[1] = Over(p[1], c.r, covered);
              p[2] = Over(p[2], c.g, covered);
              p[3] = Over(p[3], c.b, covered);
            }
            continue;
          }
          if (covered == kSamples) {
            view.Put(h, v, c);
            continue;
          }
          RGB8 d = view.Get(h, v);
          view.Put(h, v,
                   {Over(d.r, c.r, covered), Over(d.g, c.g, covered), Over(d.b, c.b, covered)});
        }
      }
    }
  }
}

SInt32 FloorDiv8(SInt32 e) { return e >= 0 ? e / 8 : -((-e + 7) / 8); }
SInt32 CeilDiv8(SInt32 e) { return -FloorDiv8(-e); }

// A rounded rectangle in eighths of a pixel.
struct RoundBox {
  SInt32 left, top, right, bottom, radius;

  RoundBox(const Rect& r, SInt32 pixels)
      : left(8 * r.left), top(8 * r.top), right(8 * r.right), bottom(8 * r.bottom) {
    SInt32 shorter = std::min(right - left, bottom - top);
    radius = std::clamp<SInt32>(8 * pixels, 0, std::max<SInt32>(shorter / 2, 0));
  }
  bool Contains(SInt32 x, SInt32 y) const {
    if (x < left || x >= right || y < top || y >= bottom) return false;
    SInt64 dx = x - std::clamp(x, left + radius, right - radius);
    SInt64 dy = y - std::clamp(y, top + radius, bottom - radius);
    return dx * dx + dy * dy <= SInt64(radius) * radius;
  }

  // The pixels of one row: [from, to) lie in the box, and of them
  // [solidFrom, solidTo) wholly inside its shape; the rest of the box's
  // pixels reach into a corner's square. Edges fall between pixels, so no
  // other pixel is partly covered.
  struct Row {
    SInt32 from = 0, to = 0, solidFrom = 0, solidTo = 0;
    bool In(SInt32 h) const { return h >= from && h < to; }
    bool Solid(SInt32 h) const { return h >= solidFrom && h < solidTo; }
  };
  Row RowAt(SInt32 v) const {
    const SInt32 y = 8 * v;
    if (y + 8 <= top || y >= bottom || left >= right) return {};
    Row row{left / 8, right / 8, left / 8, right / 8};
    if (y >= top + radius && y + 8 <= bottom - radius) return row;
    row.solidFrom = CeilDiv8(left + radius);
    row.solidTo = std::max(FloorDiv8(right - radius), row.solidFrom);
    return row;
  }
};

// An oval in doubled eighths, so its centre falls on a whole unit.
struct OvalBox {
  SInt64 sumH, sumV, width, height;

  explicit OvalBox(const Rect& r)
      : sumH(8 * (r.left + r.right)),
        sumV(8 * (r.top + r.bottom)),
        width(8 * (r.right - r.left)),
        height(8 * (r.bottom - r.top)) {}
  bool Contains(SInt32 x, SInt32 y) const {
    if (width <= 0 || height <= 0) return false;
    __int128 dx = 2 * SInt64(x) - sumH, dy = 2 * SInt64(y) - sumV;
    __int128 w2 = __int128(width) * width, h2 = __int128(height) * height;
    return dx * dx * h2 + dy * dy * w2 <= w2 * h2;
  }
};

Rect Inset(Rect r, SInt16 by) {
  InsetRect(&r, by, by);
  return r;
}

bool NearSegment(SInt64 px, SInt64 py, const SubPoint& a, const SubPoint& b, SInt64 width2) {
  SInt64 dx = b.h - a.h, dy = b.v - a.v, ax = px - a.h, ay = py - a.v;
  SInt64 length2 = dx * dx + dy * dy, along = ax * dx + ay * dy;
  if (length2 == 0 || along <= 0) return 4 * (ax * ax + ay * ay) <= width2;
  if (along >= length2) {
    SInt64 bx = px - b.h, by = py - b.v;
    return 4 * (bx * bx + by * by) <= width2;
  }
  __int128 across = __int128(ax) * dy - __int128(ay) * dx;
  return 4 * across * across <= __int128(width2) * length2;
}

}  // namespace

void FillRoundRectAA(const Rect& r, SInt16 radius, const ShapeFill& fill) {
  RoundBox shape(r, radius);
  Blend(
      r, r, fill, [&](SInt32 x, SInt32 y) { return shape.Contains(x, y); },
      [&](SInt32 v) {
        return [row = shape.RowAt(v)](SInt32 h) {
          if (!row.In(h)) return 0;
          return row.Solid(h) ? kSamples : kSample;
        };
      });
}

void FrameRoundRectAA(const Rect& r, SInt16 radius, SInt16 width, const ShapeFill& fill) {
  RoundBox outer(r, radius), inner(Inset(r, width), std::max<SInt16>(SInt16(radius - width), 0));
  Blend(
      r, r, fill, [&](SInt32 x, SInt32 y) { return outer.Contains(x, y) && !inner.Contains(x, y); },
      [&](SInt32 v) {
        return [out = outer.RowAt(v), in = inner.RowAt(v)](SInt32 h) {
          if (!out.In(h)) return 0;
          if (!out.Solid(h)) return kSample;
          if (!in.In(h)) return kSamples;
          return in.Solid(h) ? 0 : kSample;
        };
      });
}

void FillOvalAA(const Rect& r, const ShapeFill& fill) {
  OvalBox shape(r);
  Blend(r, r, fill, [&](SInt32 x, SInt32 y) { return shape.Contains(x, y); });
}

void FrameOvalAA(const Rect& r, SInt16 width, const ShapeFill& fill) {
  OvalBox outer(r), inner(Inset(r, width));
  Blend(r, r, fill,
        [&](SInt32 x, SInt32 y) { return outer.Contains(x, y) && !inner.Contains(x, y); });
}

void StrokeAA(const SubPoint* points, int count, SInt32 width, const RGBColor& colour) {
  if (!points || count <= 0 || width <= 0) return;
  SInt32 left = points[0].h, right = left, top = points[0].v, bottom = top;
  for (int k = 1; k < count; ++k) {
    left = std::min(left, points[k].h);
    right = std::max(right, points[k].h);
    top = std::min(top, points[k].v);
    bottom = std::max(bottom, points[k].v);
  }
  const SInt32 half = width / 2 + 1;
  auto down = [](SInt32 e) { return SInt16(FloorDiv8(e)); };
  Rect box{down(top - half), down(left - half), SInt16(down(bottom + half) + 1),
           SInt16(down(right + half) + 1)};
  const SInt64 width2 = SInt64(width) * width;
  Blend(box, box, Plain(colour), [&](SInt32 x, SInt32 y) {
    if (count == 1) return NearSegment(x, y, points[0], points[0], width2);
    for (int k = 0; k + 1 < count; ++k)
      if (NearSegment(x, y, points[k], points[k + 1], width2)) return true;
    return false;
  });
}

}  // namespace kit
