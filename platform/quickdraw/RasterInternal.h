// Pixel access shared by the shapes and the copies (kit internals only).
#pragma once

#include <unordered_map>

#include "platform/quickdraw/Offscreen.h"
#include "platform/quickdraw/QuickDraw.h"
#include "platform/quickdraw/RegionsInternal.h"

namespace kit {

struct RGB8 {
  UInt8 r, g, b;
  bool operator==(const RGB8&) const = default;
};

inline RGB8 To8(const RGBColor& c) {
  return {UInt8(c.red >> 8), UInt8(c.green >> 8), UInt8(c.blue >> 8)};
}

// One pixel map seen as rows of pixels of any depth.
class PixelView {
 public:
  // A world's map when bits is a live port's map, else a 1-bit map.
  explicit PixelView(const BitMap* bits);
  bool Valid() const { return base_ != nullptr; }
  const Rect& Bounds() const { return bounds_; }
  int Depth() const { return depth_; }
  UInt8* Row(SInt32 v) const { return base_ + long(v - bounds_.top) * rowBytes_; }
  RGB8 Get(SInt32 h, SInt32 v) const;
  bool Bit(SInt32 h, SInt32 v) const;  // 1-bit maps: the raw bit
  void Put(SInt32 h, SInt32 v, RGB8 c);

 private:
  UInt8 Nearest(RGB8 c);

  UInt8* base_ = nullptr;
  SInt32 rowBytes_ = 0;
  Rect bounds_{0, 0, 0, 0};
  int depth_ = 1;
  CTabHandle table_ = nullptr;
  std::unordered_map<UInt32, UInt8> nearest_;
};

// The transfer of one pixel. bit: the source or pattern bit (1-bit sources
// and patterns); src: the source colour (deep sources, or the bit's colour).
struct Transfer {
  SInt16 mode;
  RGB8 fg, bg, op;
  bool deep;  // the source is a deep map

  RGB8 Apply(bool bit, RGB8 src, RGB8 dst) const;
};

// The region a drawing into port may change: its pixels and its clip.
void DrawableArea(GrafPort* port, MacRegion& out);

}  // namespace kit
