/*
 * Allocates, describes and frees pixel buffers that can be drawn into as ports. NewGWorld checks
 * its arguments, works out the row length, allocates pixels, map and colour table, and only then
 * builds the port that owns all three; DisposeGWorld ends that ownership by deleting the port. The
 * accessors read through the map handle and tolerate null. gFail is state shared by all calls, so
 * a forced failure stays in force until it is switched off.
 */
#include "platform/quickdraw/Offscreen.h"

#include <cstring>

#include "platform/events/Session.h"
#include "platform/memory/Memory.h"

namespace {

SInt16 ComponentCount(SInt16 depth) { return depth == 32 ? 3 : 1; }
SInt16 ComponentSize(SInt16 depth) { return depth == 1 ? 1 : 8; }

struct {
  bool temporary = false;
  bool heap = false;
} gFail;

}  // namespace

QDErr NewGWorld(GWorldPtr* offscreenGWorld, SInt16 pixelDepth, const Rect* boundsRect,
                CTabHandle cTable, GDHandle, GWorldFlags flags) {
  if (!offscreenGWorld) return paramErr;
  *offscreenGWorld = nullptr;
  if (!boundsRect) return paramErr;
  long width = long(boundsRect->right) - boundsRect->left;
  long height = long(boundsRect->bottom) - boundsRect->top;
  if (width <= 0 || height <= 0) return paramErr;
  if (pixelDepth != 1 && pixelDepth != 8 && pixelDepth != 32) return cDepthErr;
  // Tested before anything is allocated, so a forced failure has nothing to free.
  if ((flags & useTempMem) ? gFail.temporary : gFail.heap) return memFullErr;

  // Rounds the row's bits up to whole 32-bit words: 33 pixels at depth 1 give (33 + 31) / 32 * 4 =
  // 8 bytes, and 10 pixels at depth 8 give 111 / 32 * 4 = 12.
  SInt32 rowBytes = static_cast<SInt32>((width * pixelDepth + 31) / 32 * 4);
  Size bytes = Size(rowBytes) * height;
  Handle pixels = nullptr;
  const bool clear = !(flags & kPixelsUncleared);
  if (flags & useTempMem) {
    OSErr err = noErr;
    // The heap clears only reused pages; fresh ones come zeroed.
    pixels = clear ? TempNewHandleClear(bytes, &err) : TempNewHandle(bytes, &err);
  } else {
    pixels = clear ? NewHandleClear(bytes) : NewHandle(bytes);
  }
  auto map = reinterpret_cast<PixMapHandle>(NewHandleClear(sizeof(PixMap)));
  CTabHandle table = nullptr;
  if (pixelDepth != 32) table = cTable ? CopyCTable(cTable) : GetDefaultCTable(pixelDepth);
  // All three allocations are tried before this single test, so some handles may be null here and
  // the dispose calls must accept that. At depth 32 a null table is normal, not a failure.
  if (!pixels || !map || (pixelDepth != 32 && !table)) {
    DisposeHandle(pixels);
    DisposeHandle(reinterpret_cast<Handle>(map));
    DisposeCTable(table);
    return memFullErr;
  }
  // The map stores the raw address *pixels, so the block has to be locked before that address is
  // taken.
  HLock(pixels);
  **map = PixMap{*pixels,
                 rowBytes,
                 *boundsRect,
                 static_cast<SInt16>(pixelDepth == 32 ? 16 : 0),
                 pixelDepth,
                 ComponentCount(pixelDepth),
                 ComponentSize(pixelDepth),
                 table};
  auto* world = new GrafPort;
  world->bounds = *boundsRect;
  world->pixMap = map;
  world->pixels = pixels;
  kit::RegisterPortPixMap(*map, true);
  *offscreenGWorld = world;
  return noErr;
}

namespace kit {
void FailGWorlds(bool temporary, bool heap) {
  gFail.temporary = temporary;
  gFail.heap = heap;
}
}  // namespace kit

void DisposeGWorld(GWorldPtr offscreenGWorld) {
  if (!offscreenGWorld) return;
  kit::Session& s = kit::TheSession();
  // Done before the delete, or the session would keep a freed port as its current one.
  if (s.currentPort == offscreenGWorld) s.currentPort = &s.screenPort;
  delete offscreenGWorld;  // the port frees its map, table and pixels
}

PixMapHandle GetGWorldPixMap(GWorldPtr offscreenGWorld) { return GetPortPixMap(offscreenGWorld); }

PixMapHandle GetPortPixMap(CGrafPtr port) { return port ? port->pixMap : nullptr; }

Boolean LockPixels(PixMapHandle pm) { return pm != nullptr; }

// The pixel block is locked for the world's whole life, so nothing moves it.
void UnlockPixels(PixMapHandle) {}

GWorldFlags GetPixelsState(PixMapHandle pm) { return pm ? GWorldFlags(pixelsLocked) : 0; }

Ptr GetPixBaseAddr(PixMapHandle pm) { return pm ? (*pm)->baseAddr : nullptr; }
SInt32 GetPixRowBytes(PixMapHandle pm) { return pm ? (*pm)->rowBytes : 0; }
SInt16 GetPixDepth(PixMapHandle pm) { return pm ? (*pm)->pixelSize : 0; }

// With a null map the caller's rectangle is left unwritten, though its pointer is still returned.
Rect* GetPixBounds(PixMapHandle pm, Rect* bounds) {
  if (pm && bounds) *bounds = (*pm)->bounds;
  return bounds;
}
