// Pictures: 'PICT' resources hold PNG data (compiled in by mkres), drawn
// through the raster.
#pragma once

#include "platform/MacTypes.h"
#include "platform/quickdraw/Offscreen.h"
#include "platform/quickdraw/QuickDraw.h"

struct Picture;
using PicPtr = Picture*;
using PicHandle = Picture**;

// The resource handle of 'PICT' id, or null: ResError resNotFound when it is
// missing, mapReadErr when its data is not a decodable PNG (the handle is
// then released). Release it with ReleaseResource.
PicHandle GetPicture(SInt16 id);
// {0, 0, height, width}; {0,0,0,0} when the data does not decode.
Rect* QDGetPictureBounds(PicHandle picture, Rect* bounds);
// Draws the picture scaled onto dst in the current port (srcCopy through the
// clip); pixels with alpha below 128 are left as they were. Undecodable data
// draws nothing.
void DrawPicture(PicHandle picture, const Rect* dst);

namespace kit {
struct PngImage;
// Draws decoded pixels scaled onto dst in the current port (srcCopy through
// the clip), only where alpha is 128 or more.
void DrawImage(const PngImage& image, const Rect* dst);
// A 32-bit world of the PNG's size (origin 0, 0) holding its pixels over
// white where alpha is below 128; null when the data does not decode.
GWorldPtr NewWorldFromPNG(const UInt8* data, size_t size);
}  // namespace kit
