/*
 * Wraps an offscreen graphics world: the constructor allocates it and may fill it with a
 * background, the destructor disposes of it. Pixel lookups build on the row lookup and take
 * coordinates in the world's own bounds, which need not start at zero.
 */
#include "platform/classlib/LGWorld.h"

#include <algorithm>
#include <cstring>

#include "platform/classlib/LException.h"
#include "platform/quickdraw/QuickDraw.h"

LGWorld::LGWorld(const Rect& bounds, SInt16 pixelDepth, GWorldFlags flags, CTabHandle colorTable,
                 GDHandle device, const RGBColor* background) {
  // The background is written over every pixel: clearing them first would
  // only touch the block twice.
  const bool fill = background && pixelDepth == 32;
  // Without a fill, kPixelsUncleared is removed even if the caller passed it; a background at a
  // depth other than 32 is ignored.
  QDErr err = NewGWorld(&mWorld, pixelDepth, &bounds, colorTable, device,
                        fill ? flags | kPixelsUncleared : flags & ~kPixelsUncleared);
  if (err != noErr) throw LException(err);
  if (fill) {
    // Bytes in memory order, an unused one then red, green, blue, each the high byte of its
    // component: 0xDDDD gives 0xDD. Copying them into the word keeps that order on any host.
    const UInt8 pixel[4] = {0, UInt8(background->red >> 8), UInt8(background->green >> 8),
                            UInt8(background->blue >> 8)};
    UInt32 word;
    std::memcpy(&word, pixel, 4);
    const SInt32 width = GetWidth();
    for (SInt32 v = bounds.top; v < bounds.bottom; ++v) {
      auto* row = reinterpret_cast<UInt32*>(GetRowAddr(v));  // rows are whole 32-bit words
      std::fill_n(row, width, word);
    }
  }
}

LGWorld::~LGWorld() { DisposeGWorld(mWorld); }

Ptr LGWorld::GetRowAddr(SInt32 v) const {
  const Rect& bounds = GetBounds();
  if (v < bounds.top || v >= bounds.bottom) return nullptr;
  Ptr base = GetBaseAddr();
  // With bounds.top 10, row 12 starts two row strides past the base.
  return base ? base + long(v - bounds.top) * GetRowBytes() : nullptr;
}

UInt8* LGWorld::GetPixelAddr(SInt32 h, SInt32 v) const {
  const Rect& bounds = GetBounds();
  // The four-byte step below holds only at depth 32, so other depths give null.
  if (h < bounds.left || h >= bounds.right || GetDepth() != 32) return nullptr;
  Ptr row = GetRowAddr(v);
  return row ? reinterpret_cast<UInt8*>(row) + 4L * (h - bounds.left) : nullptr;
}

void LGWorld::CopyImage(GrafPtr destPort, const Rect& destRect, SInt16 mode, RgnHandle mask) const {
  const BitMap* dest = GetPortBitMapForCopyBits(destPort);
  if (!dest) return;  // a port without pixels shows nothing
  // The whole world is mapped onto destRect, so differing sizes scale the image.
  CopyBits(GetPortBitMapForCopyBits(mWorld), dest, &GetBounds(), &destRect, mode, mask);
}
