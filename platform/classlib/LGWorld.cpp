#include "platform/classlib/LGWorld.h"

#include <cstring>

#include "platform/classlib/LException.h"

LGWorld::LGWorld(const Rect& bounds, SInt16 pixelDepth, GWorldFlags flags, CTabHandle colorTable,
                 GDHandle device, const RGBColor* background)
    : mBounds(bounds) {
  QDErr err = NewGWorld(&mWorld, pixelDepth, &bounds, colorTable, device, flags);
  if (err != noErr) throw LException(err);
  if (background && pixelDepth == 32) {
    const UInt8 pixel[4] = {0, UInt8(background->red >> 8), UInt8(background->green >> 8),
                            UInt8(background->blue >> 8)};
    for (SInt32 v = mBounds.top; v < mBounds.bottom; ++v) {
      auto* row = reinterpret_cast<UInt8*>(GetRowAddr(v));
      for (SInt32 h = 0; h < GetWidth(); ++h) std::memcpy(row + 4 * h, pixel, 4);
    }
  }
}

LGWorld::~LGWorld() { DisposeGWorld(mWorld); }

Ptr LGWorld::GetRowAddr(SInt32 v) const {
  if (v < mBounds.top || v >= mBounds.bottom) return nullptr;
  Ptr base = GetBaseAddr();
  return base ? base + long(v - mBounds.top) * GetRowBytes() : nullptr;
}

UInt8* LGWorld::GetPixelAddr(SInt32 h, SInt32 v) const {
  if (h < mBounds.left || h >= mBounds.right || GetDepth() != 32) return nullptr;
  Ptr row = GetRowAddr(v);
  return row ? reinterpret_cast<UInt8*>(row) + 4L * (h - mBounds.left) : nullptr;
}
