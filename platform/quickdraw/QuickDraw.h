// Drawing into the current port: pen, patterns, colours, transfer modes,
// shapes and copies between pixel maps.
//
// Pixels follow these rules:
//   - a point names the grid line above and left of a pixel: the pixel of
//     point (h, v) is the one below and right of it;
//   - a rectangle covers [left, right) x [top, bottom);
//   - the pen (pnSize wide and high) hangs below and right of the pen
//     location; LineTo stamps it at every point of the Bresenham path, both
//     ends included, and FrameRect keeps it inside the rectangle;
//   - patterns are 8 x 8 bits, bit set = fore colour, aligned to local (0, 0)
//     of the port they are drawn in, so they stay put on the page when
//     SetOrigin moves the coordinates.
// Every shape is cut to the port's clip region and to its pixels; a port
// without pixels (the screen) draws nothing.
//
// Colours are 16-bit channels of which a pixel keeps the high byte; at
// depths 1 and 8 a pixel takes the colour table's nearest entry.
//
// Transfer modes (any other throws kit::Unsupported naming it):
//   srcCopy 0, srcOr 1, srcXor 2, srcBic 3, notSrcCopy 4 and the pattern
//   modes patCopy 8 ... notPatCopy 12. Where the source or pattern bit is 1:
//   copy puts the fore colour, or the fore colour, XOR inverts the pixel,
//   bic puts the back colour; where it is 0, copy puts the back colour and
//   the others leave the pixel. not-copy swaps fore and back. Shapes drawn
//   with a source mode act as its pattern mode.
//   blend 32: dst + (src - dst) * w / 65535 per channel, w the operation
//   colour's channel, truncated; addMax 37 keeps the lighter channel;
//   addMin 39 keeps the darker. With patterns the source is the fore or back
//   colour by the bit.
// CopyBits of a deep (8- or 32-bit) source under the bit modes: copy takes
// the source, or keeps the darker channel, XOR inverts by the source's
// darkness (black inverts, white keeps), bic lightens by it, not-copy takes
// the inverse. A 1-bit source acts by its bits in the fore and back colours.
#pragma once

#include <vector>

#include "platform/MacTypes.h"
#include "platform/quickdraw/ColorTables.h"
#include "platform/quickdraw/Ports.h"
#include "platform/quickdraw/Regions.h"

struct Pattern {
  UInt8 pat[8];
};
using PatPtr = Pattern*;
using PatHandle = Pattern**;

struct PenState {
  Point pnLoc;
  Point pnSize;
  SInt16 pnMode;
  Pattern pnPat;
};

enum : SInt16 {
  srcCopy = 0,
  srcOr = 1,
  srcXor = 2,
  srcBic = 3,
  notSrcCopy = 4,
  patCopy = 8,
  patOr = 9,
  patXor = 10,
  patBic = 11,
  notPatCopy = 12,
  blend = 32,
  addMax = 37,
  addMin = 39,
};

// Pen.
void PenNormal();  // 1 x 1, patCopy, black pattern
void PenSize(SInt16 width, SInt16 height);
void PenMode(SInt16 mode);  // checked when drawing
void PenPat(const Pattern* pat);
void BackPat(const Pattern* pat);
void GetPenState(PenState* state);
void SetPenState(const PenState* state);
void GetPen(Point* pt);
void MoveTo(SInt16 h, SInt16 v);
void Move(SInt16 dh, SInt16 dv);
void LineTo(SInt16 h, SInt16 v);
void Line(SInt16 dh, SInt16 dv);

// Colours.
void RGBForeColor(const RGBColor* color);
void RGBBackColor(const RGBColor* color);
void GetForeColor(RGBColor* color);
void GetBackColor(RGBColor* color);
void OpColor(const RGBColor* color);
void GetCPixel(SInt16 h, SInt16 v, RGBColor* color);  // black outside the pixels
void SetCPixel(SInt16 h, SInt16 v, const RGBColor* color);

// Shapes: Frame and Paint use the pen, Erase the back pattern in patCopy
// (a clear back pattern, the default, paints the back colour), Fill the
// given pattern in patCopy, Invert inverts every pixel.
void FrameRect(const Rect* r);
void PaintRect(const Rect* r);
void EraseRect(const Rect* r);
void FillRect(const Rect* r, const Pattern* pat);
void InvertRect(const Rect* r);
void FrameRgn(RgnHandle rgn);
void PaintRgn(RgnHandle rgn);
void EraseRgn(RgnHandle rgn);
void FillRgn(RgnHandle rgn, const Pattern* pat);
void InvertRgn(RgnHandle rgn);

// Rectangles and points between two frames, scaled (truncating).
void MapPt(Point* pt, const Rect* srcRect, const Rect* dstRect);
void MapRect(Rect* r, const Rect* srcRect, const Rect* dstRect);
Boolean SectRect(const Rect* a, const Rect* b, Rect* dst);  // false (and empty) when apart
void UnionRect(const Rect* a, const Rect* b, Rect* dst);
void OffsetRect(Rect* r, SInt16 dh, SInt16 dv);
void InsetRect(Rect* r, SInt16 dh, SInt16 dv);
void SetRect(Rect* r, SInt16 left, SInt16 top, SInt16 right, SInt16 bottom);
Boolean EmptyRect(const Rect* r);
Boolean PtInRect(Point pt, const Rect* r);

// The port's pixels as a map for CopyBits (null for a port without them).
const BitMap* GetPortBitMapForCopyBits(CGrafPtr port);

// Copies srcRect of src onto dstRect of dst, scaled nearest-neighbour:
// destination column x takes source column
// srcRect.left + floor((x - dstRect.left) * srcWidth / dstWidth), rows
// likewise. maskRgn (destination coordinates, may be null) limits the
// change; when dst is the current port's map, so does the port's clip.
// Rectangles are cut to both maps' bounds. src and dst may be world maps
// (GetPortBitMapForCopyBits, GetGWorldPixMap) or 1-bit BitMaps.
void CopyBits(const BitMap* src, const BitMap* dst, const Rect* srcRect, const Rect* dstRect,
              SInt16 mode, RgnHandle maskRgn);
// As CopyBits, then mixed by the mask map's grey (maskRect maps onto
// dstRect like srcRect): black gives the copy, white keeps the
// destination, greys blend linearly per channel.
void CopyDeepMask(const BitMap* src, const BitMap* mask, const BitMap* dst, const Rect* srcRect,
                  const Rect* maskRect, const Rect* dstRect, SInt16 mode, RgnHandle maskRgn);

namespace kit {

// The colour of a port's pixel in port coordinates (black outside).
RGBColor PixelAt(CGrafPtr port, SInt16 h, SInt16 v);
// Throws kit::Unsupported naming the mode unless it is one of the list.
void CheckTransferMode(SInt16 mode);

}  // namespace kit
