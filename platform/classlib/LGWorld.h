// The class library's offscreen: an object that owns one offscreen graphics
// world (platform/quickdraw/Offscreen.h) for its lifetime. Images render
// into it and windows copy from it.
#pragma once

#include "platform/MacTypes.h"
#include "platform/quickdraw/Offscreen.h"

class LGWorld {
 public:
  // Makes a world over bounds (any origin) of depth 1, 8 or 32 and fills it
  // with the background colour when one is given (else its pixels are
  // zero: black at depth 32). Throws LException with the world's error
  // (paramErr for empty bounds, cDepthErr, memFullErr).
  LGWorld(const Rect& bounds, SInt16 pixelDepth = 32, GWorldFlags flags = 0,
          CTabHandle colorTable = nullptr, GDHandle device = nullptr,
          const RGBColor* background = nullptr);
  virtual ~LGWorld();
  LGWorld(const LGWorld&) = delete;
  LGWorld& operator=(const LGWorld&) = delete;

  GWorldPtr GetMacGWorld() const { return mWorld; }
  PixMapHandle GetPixMap() const { return GetGWorldPixMap(mWorld); }
  // The world's bounds as they stand: SetOrigin on the world moves them.
  void GetBounds(Rect& bounds) const { bounds = GetBounds(); }
  const Rect& GetBounds() const { return (*GetPixMap())->bounds; }
  SInt32 GetWidth() const { return GetBounds().right - GetBounds().left; }
  SInt32 GetHeight() const { return GetBounds().bottom - GetBounds().top; }
  SInt16 GetDepth() const { return GetPixDepth(GetPixMap()); }
  // The whole row length in bytes, never masked.
  SInt32 GetRowBytes() const { return GetPixRowBytes(GetPixMap()); }
  Ptr GetBaseAddr() const { return GetPixBaseAddr(GetPixMap()); }
  // The first byte of the row holding pixel row v of the bounds, or null
  // outside the bounds.
  Ptr GetRowAddr(SInt32 v) const;
  // The four bytes of a 32-bit pixel (h, v) of the bounds, or null outside
  // them or at another depth.
  UInt8* GetPixelAddr(SInt32 h, SInt32 v) const;

  // Copies the whole world onto destRect of the port (its current
  // coordinates), stretched nearest-neighbour, in the transfer mode, limited
  // by the mask region when one is given and by the port's clip when it is
  // the current port (CopyBits).
  void CopyImage(GrafPtr inDestPort, const Rect& inDestRect, SInt16 inXferMode = 0,
                 RgnHandle inMaskRegion = nullptr) const;

 private:
  GWorldPtr mWorld = nullptr;
};
