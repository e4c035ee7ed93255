// The image's 32-bit offscreen: the rotated and mirrored picture the preview
// pane shows. Its bounds are the image bounds moved to (0, 0), width and
// height exchanged for the quarter turns; its rows are the world's whole row
// bytes, so images of any width map correctly.

#include <algorithm>
#include <cstring>

#include "core/image/CImage.h"
#include "core/image/UImage.h"
#include "platform/classlib/LGWorld.h"

Rect CImage::OffscreenBounds() const {
  SInt16 w = SInt16(GetWidth());
  SInt16 h = SInt16(GetHeight());
  if (mRotation == 1 || mRotation == 3) std::swap(w, h);
  // Rect lists top, left, bottom, right, so height comes before width. A 600 x 400 image under
  // rotation 1 gives {0, 0, 600, 400}: 400 wide and 600 high.
  return Rect{0, 0, h, w};
}

LGWorld* CImage::UpdateOffscreen(const RGBColor* background) {
  LGWorld* current = mOffscreen;
  mOffscreen = nullptr;  // deleted by the update when its bounds change
  mOffscreen = UImage::UpdateOffscreen(current, OffscreenBounds(), background);
  return mOffscreen;
}

// Maps corners between pixels, so x may equal the raw width and y the raw height. For a 600 x 400
// image, unmirrored, the point (10, 20) becomes (20, 590) under rotation 3 and (380, 10) under
// rotation 1.
Boolean CImage::RawToOffscreenPoint(unsigned long x, unsigned long y, unsigned long& ox,
                                    unsigned long& oy) const {
  if (!mOffscreen) return false;
  const Rect& b = mOffscreen->GetBounds();
  long W = b.right - b.left, H = b.bottom - b.top, L = b.left, T = b.top;
  long sx = long(x), sy = long(y);
  // For the upright and half-turned cases the mirror is applied before the turn; quarter turns
  // choose the mirrored row in their own cases below.
  if (mMirror && (mRotation == 0 || mRotation == 2)) sx = L + W - sx;
  long rx = sx, ry = sy;
  switch (mRotation) {
    case 2:
      rx = L + W - sx;
      ry = T + H - sy;
      break;
    case 3:
      rx = L + sy;
      ry = mMirror ? T + sx : T + H - sx;
      break;
    case 1:
      rx = L + W - sy;
      ry = mMirror ? T + H - sx : T + sx;
      break;
    default:
      break;
  }
  ox = (unsigned long)rx;
  oy = (unsigned long)ry;
  return true;
}

// Wherever a coordinate was subtracted from the width or height, the corner lies one past the
// pixel, so 1 is taken off. Under rotation 2 without mirror, raw (0, 0) maps to corner (W, H) and
// so to pixel (W - 1, H - 1).
Boolean CImage::RawToOffscreenPixel(unsigned long x, unsigned long y, unsigned long& ox,
                                    unsigned long& oy) const {
  if (!RawToOffscreenPoint(x, y, ox, oy)) return false;
  // The mapped corner is exclusive on the sides it counts from.
  switch (mRotation) {
    case 0:
      if (mMirror) --ox;
      break;
    case 1:
      --ox;
      if (mMirror) --oy;
      break;
    case 2:
      --oy;
      if (!mMirror) --ox;
      break;
    case 3:
      if (!mMirror) --oy;
      break;
    default:
      break;
  }
  return true;
}

UInt32 CImage::GetOffscreenPixel(unsigned long x, unsigned long y) const {
  unsigned long ox, oy;
  if (!RawToOffscreenPixel(x, y, ox, oy)) return 0;
  const UInt8* p = mOffscreen->GetPixelAddr(SInt32(ox), SInt32(oy));
  if (!p) return 0;
  UInt32 v;
  std::memcpy(&v, p, 4);
  return v;
}

Boolean CImage::RawToOffscreenRect(const Rect& raw, Rect& result) const {
  unsigned long h1, v1, h2, v2;
  if (!RawToOffscreenPoint(UInt32(std::max<SInt16>(raw.left, 0)),
                           UInt32(std::max<SInt16>(raw.top, 0)), h1, v1) ||
      !RawToOffscreenPoint(UInt32(std::max<SInt16>(raw.right, 0)),
                           UInt32(std::max<SInt16>(raw.bottom, 0)), h2, v2)) {
    return false;
  }
  // Turning and mirroring can exchange the corners, so they are sorted again. In a 100 x 50 image
  // under rotation 2, raw columns 10 to 30 become 90 and 70, stored as 70 to 90. The casts to long
  // bring back negative results held in the unsigned outputs.
  result.left = SInt16(std::min(long(h1), long(h2)));
  result.right = SInt16(std::max(long(h1), long(h2)));
  result.top = SInt16(std::min(long(v1), long(v2)));
  result.bottom = SInt16(std::max(long(v1), long(v2)));
  return true;
}

// A null destination only asks for the size, so a caller can allocate first. Rows are written
// without padding, three bytes per pixel.
UInt32 CImage::GetOffscreenImage(void* destination) const {
  if (!mOffscreen) return 0;
  SInt32 W = mOffscreen->GetWidth(), H = mOffscreen->GetHeight();
  if (destination) {
    auto* out = static_cast<UInt8*>(destination);
    for (SInt32 v = 0; v < H; ++v) {
      const auto* row = reinterpret_cast<const UInt8*>(mOffscreen->GetRowAddr(v));
      for (SInt32 h = 0; h < W; ++h, out += 3) std::memcpy(out, row + 4 * h + 1, 3);
    }
  }
  return UInt32(W) * UInt32(H) * 3;
}

// Reads the packed layout GetOffscreenImage writes. The current rotation decides the bounds, so it
// must give the same width and height as when the bytes were saved, or rows would shift and the
// read could run past the data.
void CImage::RestoreOffscreen(const UInt8* rgb) {
  if (GetWidth() == 0 || GetHeight() == 0) return;
  UpdateOffscreen(nullptr);
  SInt32 W = mOffscreen->GetWidth(), H = mOffscreen->GetHeight();
  for (SInt32 v = 0; v < H; ++v) {
    auto* row = reinterpret_cast<UInt8*>(mOffscreen->GetRowAddr(v));
    for (SInt32 h = 0; h < W; ++h, rgb += 3) {
      row[4 * h] = 0;
      std::memcpy(row + 4 * h + 1, rgb, 3);
    }
  }
}
