// Offscreen graphics worlds: ports that own pixels in memory.
//
// A world is a port (it can be made current with SetGWorld) with a pixel
// map: depth 1, 8 or 32, bounds of any origin, rows of rowBytes bytes each.
// Pixel (h, v) of the bounds lies in row v - bounds.top at pixel
// h - bounds.left. Layouts in memory:
//   32  four bytes X, R, G, B; X carries no colour and is written as 0;
//   8   one byte, an index into the colour table;
//   1   one bit, most significant bit first, an index into the colour
//       table (with the default table a set bit is black).
// Row bytes are the whole row length (no flag bits), the row's bits rounded
// up to 4 bytes: a 32-bit world's rows are exactly width * 4 bytes, so its
// pixels are packed. New pixels are all zero bytes.
//
// This is the one pixel buffer of the system: images render into it and
// windows draw with it.
#pragma once

#include "platform/MacTypes.h"
#include "platform/quickdraw/ColorTables.h"
#include "platform/quickdraw/Ports.h"

using QDErr = OSErr;
using GWorldFlags = UInt32;
using GWorldPtr = CGrafPtr;

enum : GWorldFlags {
  pixelsLocked = 1,  // answered by GetPixelsState
  useTempMem = 4,    // NewGWorld: take the pixels from temporary memory
  // NewGWorld: leave the pixels as the allocator gives them; for a caller
  // that writes every pixel before anything reads one.
  kPixelsUncleared = 0x10000,
};

enum : QDErr {
  cDepthErr = -157,  // a depth other than 1, 8 or 32
};

struct PixMap {
  Ptr baseAddr;        // first byte of the top row
  SInt32 rowBytes;     // bytes from one row to the next (the whole value)
  Rect bounds;         // the world's bounds
  SInt16 pixelType;    // 0 indexed (depths 1 and 8), 16 direct (32)
  SInt16 pixelSize;    // 1, 8 or 32
  SInt16 cmpCount;     // 1 indexed, 3 direct
  SInt16 cmpSize;      // 1, 8, or 8 for 32-bit
  CTabHandle pmTable;  // the world's own colour table (null for 32-bit)
};
using PixMapPtr = PixMap*;
using PixMapHandle = PixMap**;

// Makes a world of `pixelDepth` (1, 8 or 32) over `boundsRect`.
//   cTable: for depths 1 and 8 the world takes a copy of it (the caller
//     keeps its own); null gives the depth's default table (GetDefaultCTable).
//     Ignored at depth 32.
//   aGDevice: ignored (there is one device).
//   flags: useTempMem takes the pixels from temporary memory;
//     kPixelsUncleared leaves them uncleared (else they are zero); other bits
//     are ignored.
// Errors, with *offscreenGWorld null: paramErr without an output or bounds,
// or when the bounds are empty; cDepthErr for another depth; memFullErr when
// the pixels, the map or the table cannot be allocated (nothing is left
// allocated).
QDErr NewGWorld(GWorldPtr* offscreenGWorld, SInt16 pixelDepth, const Rect* boundsRect,
                CTabHandle cTable, GDHandle aGDevice, GWorldFlags flags);

namespace kit {
// Tests: makes every NewGWorld with (temporary) or without (heap) useTempMem
// fail with memFullErr until switched off.
void FailGWorlds(bool temporary, bool heap);
}  // namespace kit

// Frees the world, its pixels, its map and its table. Null is ignored. When
// the world is the current port, the screen's port becomes current.
void DisposeGWorld(GWorldPtr offscreenGWorld);

// The world's pixel map; null for null or for a port without pixels (the
// screen's). GetPortPixMap is the same for any port, windows included.
PixMapHandle GetGWorldPixMap(GWorldPtr offscreenGWorld);
PixMapHandle GetPortPixMap(CGrafPtr port);

// Callers lock the pixels around direct access. Pixels are never purged or
// moved here, so LockPixels answers true (false only for a null map),
// UnlockPixels changes nothing and GetPixelsState answers pixelsLocked for
// any map (0 for null).
Boolean LockPixels(PixMapHandle pm);
void UnlockPixels(PixMapHandle pm);
GWorldFlags GetPixelsState(PixMapHandle pm);

// Plain reads of the map; null or 0 for a null map.
Ptr GetPixBaseAddr(PixMapHandle pm);
SInt32 GetPixRowBytes(PixMapHandle pm);
SInt16 GetPixDepth(PixMapHandle pm);
Rect* GetPixBounds(PixMapHandle pm, Rect* bounds);
