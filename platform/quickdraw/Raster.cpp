/*
 * Draws by turning shapes into regions. Frame, Paint, Erase, Fill, Invert and LineTo each build a
 * MacRegion and hand it to FillShape, which cuts it to the port's pixels and clip, then runs the
 * pixels through Transfer::Apply and PixelView, or writes them straight into the rows for a solid
 * copy. The shared state is the session's current port: the pen and colour setters just store into
 * it, and the values take effect at the next drawing call. A registry of live map addresses
 * decides whether a BitMap pointer is read as a deep map or as plain bits.
 */
#include <algorithm>
#include <cstring>
#include <set>

#include "platform/events/KitErrors.h"
#include "platform/events/Session.h"
#include "platform/memory/Memory.h"
#include "platform/quickdraw/RasterInternal.h"

using kit::RGB8;
using kit::TheSession;

namespace {

// Maps that belong to live ports, so that CopyBits can tell a deep map from
// a plain 1-bit BitMap.
std::set<const void*>& LiveMaps() {
  // The keys are the addresses of the PixMap records themselves (what *pixMap yields), not their
  // handles, so a record has to keep its address while it is registered.
  static std::set<const void*> maps;
  return maps;
}

// FillShape accepts a null result, but the pen and colour calls dereference it directly, so a port
// must be current before they are used.
GrafPort* Current() { return TheSession().currentPort; }

RGB8 Invert(RGB8 c) { return {UInt8(~c.r), UInt8(~c.g), UInt8(~c.b)}; }

// The difference is signed and the division truncates toward zero. With dst 200, src 100 and w
// 32896, -100 * 32896 / 65535 gives -50, so the result is 150. A weight of 65535 yields src
// exactly and 0 yields dst.
UInt8 BlendChannel(UInt8 dst, UInt8 src, UInt16 w) {
  return UInt8(int(dst) + (int(src) - int(dst)) * int(w) / 65535);
}

// Masking with 7 also wraps negative coordinates (-1 becomes 7), so the pattern runs on without a
// seam across the origin. The high bit of a byte is the leftmost pixel: h = 10 tests bit 5.
bool PatBit(const Pattern& pat, SInt32 h, SInt32 v) {
  return (pat.pat[v & 7] >> (7 - (h & 7))) & 1;
}

// Fills the shape (port coordinates) into the current port with a pattern.
void FillShape(const MacRegion& shape, const Pattern& pat, SInt16 mode) {
  // Checked before the early returns, so a bad mode throws even when there is no port or nothing
  // would be visible.
  kit::CheckTransferMode(mode);
  GrafPort* port = Current();
  if (!port || !port->pixMap) return;
  // Adding 8 turns srcOr 1 into patOr 9, and so on; blend, addMax and addMin lie above patCopy and
  // pass through unchanged.
  if (mode < patCopy) mode = SInt16(mode + patCopy);  // shapes: source modes act as pattern modes
  MacRegion area;
  kit::DrawableArea(port, area);
  // Combine builds its result apart from its operands, so area can be both input and output.
  kit::Combine(area, shape, kit::RgnOp::Sect, area);
  if (area.Empty()) return;
  kit::PixelView view(reinterpret_cast<const BitMap*>(*port->pixMap));
  kit::Transfer t{mode, kit::To8(port->fgColor), kit::To8(port->bkColor), kit::To8(port->opColor),
                  false};
  // A solid copy into 32-bit pixels (every erase and most paints) writes the
  // one colour straight into the rows.
  bool allSet = true, allClear = true;
  // A pattern that is neither all set nor all clear needs a decision per pixel and takes the
  // general loop below.
  for (UInt8 row : pat.pat) {
    allSet = allSet && row == 0xFF;
    allClear = allClear && row == 0;
  }
  if (view.Depth() == 32 && (mode == patCopy || mode == notPatCopy) && (allSet || allClear)) {
    // The two flags fold four cases into one test: a set pattern under patCopy, or a clear one
    // under notPatCopy, gives the fore colour; the other two pairings give the back colour.
    kit::RGB8 c = (allSet == (mode == patCopy)) ? t.fg : t.bg;
    UInt32 pixel = 0;
    // The bytes are laid out in memory order and copied as a block, so the result does not depend
    // on the machine's byte order.
    UInt8 bytes[4] = {0, c.r, c.g, c.b};
    std::memcpy(&pixel, bytes, 4);
    const SInt32 left = view.Bounds().left;
    for (const auto& band : area.bands) {
      for (SInt32 v = band.top; v < band.bottom; ++v) {
        UInt8* row = view.Row(v);
        // Span ends come in pairs, start included and end excluded, hence the step of 2.
        for (UInt32 k = 0; k < band.count; k += 2) {
          for (SInt32 h = area.xs[band.first + k]; h < area.xs[band.first + k + 1]; ++h)
            std::memcpy(row + 4 * (h - left), &pixel, 4);
        }
      }
    }
    return;
  }
  for (const auto& band : area.bands) {
    for (SInt32 v = band.top; v < band.bottom; ++v) {
      for (UInt32 k = 0; k < band.count; k += 2) {
        for (SInt32 h = area.xs[band.first + k]; h < area.xs[band.first + k + 1]; ++h) {
          bool bit = PatBit(pat, h, v);
          // The old pixel is read for each mode, as the Or, Xor, Bic and arithmetic modes need it.
          // At depths 1 and 8 the result then goes through the nearest colour lookup in Put.
          view.Put(h, v, t.Apply(bit, bit ? t.fg : t.bg, view.Get(h, v)));
        }
      }
    }
  }
}

void RectShape(const Rect* r, MacRegion& out) { out.SetRect(r->left, r->top, r->right, r->bottom); }

// The frame is the shape minus its copy inset by the pen size. For a 10 by 6 rectangle and a pen 2
// wide and 1 high, the inner part is [2, 8) x [1, 5) and the ring around it remains. A pen too
// large for the shape empties the inner part, so the whole shape is painted.
void FrameShape(const MacRegion& shape, MacRegion& out) {
  const GrafPort* port = Current();
  MacRegion inner = shape;
  // InsetRgn wants a handle, so one is made from the address of a local pointer to inner. It must
  // not reach DisposeRgn, which frees a heap block made by NewRgn.
  RgnHandle h = nullptr;
  MacRegion* master = &inner;
  h = &master;
  InsetRgn(h, port->pnSize.h, port->pnSize.v);
  kit::Combine(shape, inner, kit::RgnOp::Diff, out);
}

void DrawWithPen(const MacRegion& shape) {
  const GrafPort* port = Current();
  FillShape(shape, port->pnPat, port->pnMode);
}

}  // namespace

GrafPort::GrafPort() {
  clipRgn = NewRgn();
  invalid = NewRgn();
  // The right and bottom ends are excluded, so coordinate 32767 lies outside even the open clip.
  SetRectRgn(clipRgn, -32768, -32768, 32767, 32767);
}

GrafPort::~GrafPort() {
  DisposeRgn(clipRgn);
  DisposeRgn(invalid);
  if (pixMap) {
    // Unregistered while *pixMap can still be read; an address left in the set could later match
    // an unrelated block and have it taken for a deep map.
    LiveMaps().erase(*pixMap);
    DisposeCTable((*pixMap)->pmTable);
  }
  DisposeHandle(reinterpret_cast<Handle>(pixMap));
  DisposeHandle(pixels);
}

namespace kit {

void RegisterPortPixMap(const void* map, bool live) {
  if (live)
    LiveMaps().insert(map);
  else
    LiveMaps().erase(map);
}

// Compares the address alone and does not read through it, so a pointer to a plain BitMap can be
// tested too.
bool IsPortPixMap(const void* bits) { return bits && LiveMaps().count(bits) != 0; }

// Brings the pixels in line with the port's bounds. Another size discards the old picture and
// starts white, while an empty or reversed rectangle leaves the port without pixels, a state in
// which shapes draw nothing.
void SizePortPixels(GrafPort& port) {
  SInt32 width = SInt32(port.bounds.right) - port.bounds.left;
  SInt32 height = SInt32(port.bounds.bottom) - port.bounds.top;
  if (port.pixMap) {
    const Rect& b = (*port.pixMap)->bounds;
    // Just the size is compared: when the origin alone has moved, the map takes the new
    // coordinates and the picture is kept.
    if (b.right - b.left == width && b.bottom - b.top == height) {
      (*port.pixMap)->bounds = port.bounds;
      return;
    }
    LiveMaps().erase(*port.pixMap);
    DisposeHandle(reinterpret_cast<Handle>(port.pixMap));
    DisposeHandle(port.pixels);
    // Cleared at once, so that the early return or the throw below leaves a port without pixels
    // instead of one holding freed handles.
    port.pixMap = nullptr;
    port.pixels = nullptr;
  }
  if (width <= 0 || height <= 0) return;
  // Four bytes per pixel with no padding between rows, which lets the white fill below run over
  // the block as one sequence.
  Handle pixels = NewHandle(Size(width) * height * 4);
  auto map = reinterpret_cast<PixMapHandle>(NewHandleClear(sizeof(PixMap)));
  // One of the two allocations may have succeeded, so both handles are released before the throw.
  if (!pixels || !map) {
    DisposeHandle(pixels);
    DisposeHandle(reinterpret_cast<Handle>(map));
    throw LException(memFullErr, "no memory for a window's pixels");
  }
  // The map stores the block's raw address, which stays right only while the block cannot move; it
  // is left locked.
  HLock(pixels);
  // White, with the unused byte 0.
  auto* p = reinterpret_cast<UInt8*>(*pixels);
  for (long k = 0; k < long(width) * height; ++k) {
    p[4 * k] = 0;
    p[4 * k + 1] = p[4 * k + 2] = p[4 * k + 3] = 0xFF;
  }
  **map = PixMap{*pixels, width * 4, port.bounds, 16, 32, 3, 8, nullptr};
  port.pixMap = map;
  port.pixels = pixels;
  LiveMaps().insert(*map);
}

void CheckTransferMode(SInt16 mode) {
  if ((mode >= srcCopy && mode <= notSrcCopy) || (mode >= patCopy && mode <= notPatCopy) ||
      mode == blend || mode == addMax || mode == addMin)
    return;
  throw Unsupported("transfer mode " + std::to_string(mode));
}

// The port must have a pixel map. Cutting to the map's bounds is what keeps drawing inside the
// block, since Row, Get and Put test no coordinates.
void DrawableArea(GrafPort* port, MacRegion& out) {
  const Rect& b = (*port->pixMap)->bounds;
  MacRegion pixels;
  pixels.SetRect(b.left, b.top, b.right, b.bottom);
  Combine(pixels, **port->clipRgn, RgnOp::Sect, out);
}

// Copies the address and bounds out of the map, so a view must not be used after the port's pixels
// have been resized or freed. With a null map or address it stays invalid.
PixelView::PixelView(const BitMap* bits) {
  if (!bits || !bits->baseAddr) return;
  base_ = reinterpret_cast<UInt8*>(bits->baseAddr);
  rowBytes_ = bits->rowBytes;
  bounds_ = bits->bounds;
  // The registry check has to come first: a plain BitMap has no depth or table to read.
  // Unregistered maps keep the defaults, depth 1 and no table.
  if (IsPortPixMap(bits)) {
    const auto* map = reinterpret_cast<const PixMap*>(bits);
    depth_ = map->pixelSize;
    table_ = map->pmTable;
  }
}

// The high bit is leftmost: at x = 10 this reads byte 1, bit 5.
bool PixelView::Bit(SInt32 h, SInt32 v) const {
  SInt32 x = h - bounds_.left;
  return (Row(v)[x >> 3] >> (7 - (x & 7))) & 1;
}

RGB8 PixelView::Get(SInt32 h, SInt32 v) const {
  SInt32 x = h - bounds_.left;
  if (depth_ == 32) {
    const UInt8* p = Row(v) + 4 * x;
    return {p[1], p[2], p[3]};
  }
  int index = depth_ == 8 ? Row(v)[x] : Bit(h, v);
  // Without a table, 0 is white and any other index is black.
  if (!table_) return index ? RGB8{0, 0, 0} : RGB8{255, 255, 255};
  const ColorTable& t = **table_;
  // Entries are matched by their value field, not their position. ctSize is the last index rather
  // than the count, hence <=. An index that no entry carries reads as black.
  for (int k = 0; k <= t.ctSize; ++k)
    if (t.ctTable[k].value == index) return To8(t.ctTable[k].rgb);
  return {0, 0, 0};
}

// Finds the table entry with the least squared RGB distance. Answers are remembered per view, so a
// long fill searches the table once per distinct colour; the table must not change during the
// view's life.
UInt8 PixelView::Nearest(RGB8 c) {
  UInt32 key = UInt32(c.r) << 16 | UInt32(c.g) << 8 | c.b;
  auto it = nearest_.find(key);
  if (it != nearest_.end()) return it->second;
  UInt8 best = 0;
  long bestDistance = -1;
  if (table_) {
    const ColorTable& t = **table_;
    for (int k = 0; k <= t.ctSize; ++k) {
      RGB8 e = To8(t.ctTable[k].rgb);
      long d = long(e.r - c.r) * (e.r - c.r) + long(e.g - c.g) * (e.g - c.g) +
               long(e.b - c.b) * (e.b - c.b);
      // The strict comparison lets the first of equally near entries win; -1 means none has been
      // measured yet.
      if (bestDistance < 0 || d < bestDistance) {
        bestDistance = d;
        // Stores the entry's value, because Get looks entries up by that field.
        best = UInt8(t.ctTable[k].value);
      }
    }
  } else {
    // The split is about half of 765, the sum for white: grey 127 sums to 381 and becomes 1
    // (black), grey 128 sums to 384 and becomes 0.
    best = (int(c.r) + c.g + c.b) < 383 ? 1 : 0;
  }
  nearest_.emplace(key, best);
  return best;
}

// The coordinates must already be cut to the map's bounds.
void PixelView::Put(SInt32 h, SInt32 v, RGB8 c) {
  SInt32 x = h - bounds_.left;
  if (depth_ == 32) {
    UInt8* p = Row(v) + 4 * x;
    p[0] = 0;
    p[1] = c.r;
    p[2] = c.g;
    p[3] = c.b;
    return;
  }
  UInt8 index = Nearest(c);
  if (depth_ == 8) {
    Row(v)[x] = index;
    return;
  }
  // Eight pixels share the byte, so just this pixel's bit is changed. At x = 10 the mask is 0x20
  // in byte 1.
  UInt8& byte = Row(v)[x >> 3];
  UInt8 bit = UInt8(0x80 >> (x & 7));
  byte = (index & 1) ? UInt8(byte | bit) : UInt8(byte & ~bit);
}

// Works out one pixel without touching memory. deep matters to the source modes alone; the pattern
// modes go by the bit, and blend, addMax and addMin by src whatever its origin.
RGB8 Transfer::Apply(bool bit, RGB8 src, RGB8 dst) const {
  switch (mode) {
    case srcCopy:
      return deep ? src : (bit ? fg : bg);
    case srcOr:
      if (deep) return {std::min(src.r, dst.r), std::min(src.g, dst.g), std::min(src.b, dst.b)};
      return bit ? fg : dst;
    case srcXor:
      // Black complements to 255 and flips each bit of dst; white complements to 0 and leaves dst
      // as it was.
      if (deep) return {UInt8(dst.r ^ ~src.r), UInt8(dst.g ^ ~src.g), UInt8(dst.b ^ ~src.b)};
      return bit ? Invert(dst) : dst;
    case srcBic:
      // A black source sets the channel to 255, a white one adds nothing.
      if (deep) return {UInt8(dst.r | ~src.r), UInt8(dst.g | ~src.g), UInt8(dst.b | ~src.b)};
      return bit ? bg : dst;
    case notSrcCopy:
      return deep ? Invert(src) : (bit ? bg : fg);
    case patCopy:
      return bit ? fg : bg;
    case patOr:
      return bit ? fg : dst;
    case patXor:
      return bit ? Invert(dst) : dst;
    case patBic:
      return bit ? bg : dst;
    case notPatCopy:
      return bit ? bg : fg;
    case blend:
      // Multiplying by 257 stretches 8 bits over the full 16-bit range: 255 becomes 65535, so a
      // full operation colour reproduces the source exactly.
      return {BlendChannel(dst.r, src.r, UInt16(op.r * 257)),
              BlendChannel(dst.g, src.g, UInt16(op.g * 257)),
              BlendChannel(dst.b, src.b, UInt16(op.b * 257))};
    case addMax:
      return {std::max(src.r, dst.r), std::max(src.g, dst.g), std::max(src.b, dst.b)};
    case addMin:
      return {std::min(src.r, dst.r), std::min(src.g, dst.g), std::min(src.b, dst.b)};
    default:
      // The listed modes have their cases above, so this call throws and the return after it is
      // not reached.
      CheckTransferMode(mode);
      return dst;
  }
}

// Reads without regard to the clip. A channel comes back as its high byte repeated: a colour set
// as 0x1234 in a 32-bit port reads as 0x1212, and white as 0xFFFF.
RGBColor PixelAt(CGrafPtr port, SInt16 h, SInt16 v) {
  if (!port || !port->pixMap) return {0, 0, 0};
  const Rect& b = (*port->pixMap)->bounds;
  if (h < b.left || h >= b.right || v < b.top || v >= b.bottom) return {0, 0, 0};
  PixelView view(reinterpret_cast<const BitMap*>(*port->pixMap));
  RGB8 c = view.Get(h, v);
  return {UInt16(c.r * 257), UInt16(c.g * 257), UInt16(c.b * 257)};
}

}  // namespace kit

// The pen's location and the port's colours are left as they are.
void PenNormal() {
  GrafPort* p = Current();
  p->pnSize = {1, 1};
  p->pnMode = patCopy;
  std::memset(p->pnPat.pat, 0xFF, 8);
}

// Point holds v before h, so the height goes first.
void PenSize(SInt16 width, SInt16 height) { Current()->pnSize = {height, width}; }
void PenMode(SInt16 mode) { Current()->pnMode = mode; }
void PenPat(const Pattern* pat) {
  if (pat) Current()->pnPat = *pat;
}
void BackPat(const Pattern* pat) {
  if (pat) Current()->bkPat = *pat;
}

// Together with SetPenState this saves and restores the pen around a drawing. Colours and the back
// pattern are not part of the state.
void GetPenState(PenState* state) {
  if (!state) return;
  const GrafPort* p = Current();
  *state = {p->pnLoc, p->pnSize, p->pnMode, p->pnPat};
}

void SetPenState(const PenState* state) {
  if (!state) return;
  GrafPort* p = Current();
  p->pnLoc = state->pnLoc;
  p->pnSize = state->pnSize;
  p->pnMode = state->pnMode;
  p->pnPat = state->pnPat;
}

void GetPen(Point* pt) {
  if (pt) *pt = Current()->pnLoc;
}

void MoveTo(SInt16 h, SInt16 v) { Current()->pnLoc = {v, h}; }

void Move(SInt16 dh, SInt16 dv) {
  Point& at = Current()->pnLoc;
  MoveTo(SInt16(at.h + dh), SInt16(at.v + dv));
}

// Gathers the pen's stamps along the path into one region and fills it once, so that under an XOR
// mode a pixel covered by several stamps is inverted just once.
void LineTo(SInt16 h, SInt16 v) {
  GrafPort* port = Current();
  Point from = port->pnLoc;
  // The pen moves before anything is drawn, so it arrives even when its size is empty or the fill
  // throws.
  port->pnLoc = {v, h};
  SInt32 pw = port->pnSize.h, ph = port->pnSize.v;
  if (pw <= 0 || ph <= 0) return;
  // The union of the pen's stamps, each row's spans gathered and merged.
  SInt32 x = from.h, y = from.v, x1 = h, y1 = v;
  SInt32 top = std::min(y, y1), bottom = std::max(y, y1) + ph;
  std::vector<std::vector<SInt32>> rows(size_t(bottom - top));
  // dy is kept negative so that one error term serves both axes. From (0, 0) to (3, 1) with a 1 x
  // 1 pen, err starts at 2 and the points are (0, 0), (1, 0), (2, 1), (3, 1), giving spans [0, 2)
  // and [2, 4).
  SInt32 dx = std::abs(x1 - x), dy = -std::abs(y1 - y);
  SInt32 sx = x < x1 ? 1 : -1, sy = y < y1 ? 1 : -1, err = dx + dy;
  for (;;) {
    for (SInt32 r = 0; r < ph; ++r) {
      auto& row = rows[size_t(y + r - top)];
      // Consecutive stamps on one row overlap: widen the last span.
      if (!row.empty() && row[row.size() - 2] <= x + pw && x <= row.back()) {
        // The left end can move too, because the path may run leftward.
        row[row.size() - 2] = std::min(row[row.size() - 2], x);
        row.back() = std::max(row.back(), x + pw);
      } else {
        row.push_back(x);
        row.push_back(x + pw);
      }
    }
    // Tested after stamping, so the end point is drawn and a line of zero length still leaves one
    // stamp.
    if (x == x1 && y == y1) break;
    SInt32 e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y += sy;
    }
  }
  MacRegion shape;
  kit::RegionFromRows(shape, top, rows);
  DrawWithPen(shape);
}

void Line(SInt16 dh, SInt16 dv) {
  Point at = Current()->pnLoc;
  LineTo(SInt16(at.h + dh), SInt16(at.v + dv));
}

void RGBForeColor(const RGBColor* c) {
  if (c) Current()->fgColor = *c;
}
void RGBBackColor(const RGBColor* c) {
  if (c) Current()->bkColor = *c;
}
void GetForeColor(RGBColor* c) {
  if (c) *c = Current()->fgColor;
}
void GetBackColor(RGBColor* c) {
  if (c) *c = Current()->bkColor;
}
void OpColor(const RGBColor* c) {
  if (c) Current()->opColor = *c;
}

void GetCPixel(SInt16 h, SInt16 v, RGBColor* c) {
  if (c) *c = kit::PixelAt(Current(), h, v);
}

// Writes the colour directly: pen, pattern and transfer mode play no part.
void SetCPixel(SInt16 h, SInt16 v, const RGBColor* c) {
  if (!c) return;
  GrafPort* port = Current();
  if (!port->pixMap) return;
  Point pt{v, h};
  if (!PtInRgn(pt, port->clipRgn)) return;
  // The clip may reach beyond the pixels, so passing it does not make the address valid.
  const Rect& b = (*port->pixMap)->bounds;
  if (h < b.left || h >= b.right || v < b.top || v >= b.bottom) return;
  kit::PixelView view(reinterpret_cast<const BitMap*>(*port->pixMap));
  view.Put(h, v, kit::To8(*c));
}

void FrameRect(const Rect* r) {
  if (!r) return;
  MacRegion shape, frame;
  RectShape(r, shape);
  FrameShape(shape, frame);
  DrawWithPen(frame);
}

void PaintRect(const Rect* r) {
  if (!r) return;
  MacRegion shape;
  RectShape(r, shape);
  DrawWithPen(shape);
}

void EraseRect(const Rect* r) {
  if (!r) return;
  MacRegion shape;
  RectShape(r, shape);
  FillShape(shape, Current()->bkPat, patCopy);
}

void FillRect(const Rect* r, const Pattern* pat) {
  if (!r || !pat) return;
  MacRegion shape;
  RectShape(r, shape);
  FillShape(shape, *pat, patCopy);
}

void InvertRect(const Rect* r) {
  if (!r) return;
  MacRegion shape;
  RectShape(r, shape);
  // With each bit set, patXor inverts the whole shape, whatever the pen's own pattern and mode
  // are.
  Pattern black;
  std::memset(black.pat, 0xFF, 8);
  FillShape(shape, black, patXor);
}

void FrameRgn(RgnHandle rgn) {
  if (!rgn || !*rgn) return;
  MacRegion frame;
  FrameShape(**rgn, frame);
  DrawWithPen(frame);
}

void PaintRgn(RgnHandle rgn) {
  if (rgn && *rgn) DrawWithPen(**rgn);
}

void EraseRgn(RgnHandle rgn) {
  if (rgn && *rgn) FillShape(**rgn, Current()->bkPat, patCopy);
}

void FillRgn(RgnHandle rgn, const Pattern* pat) {
  if (rgn && *rgn && pat) FillShape(**rgn, *pat, patCopy);
}

void InvertRgn(RgnHandle rgn) {
  if (!rgn || !*rgn) return;
  Pattern black;
  std::memset(black.pat, 0xFF, 8);
  FillShape(**rgn, black, patXor);
}

// Multiplies before dividing to keep precision: 25 mapped from a width of 100 to one of 50 gives
// 1250 / 100 = 12. A source without width or height leaves both coordinates unchanged.
void MapPt(Point* pt, const Rect* s, const Rect* d) {
  if (!pt || !s || !d) return;
  SInt32 sw = s->right - s->left, sh = s->bottom - s->top;
  SInt32 dw = d->right - d->left, dh = d->bottom - d->top;
  if (sw == 0 || sh == 0) return;
  pt->h = SInt16(d->left + (SInt32(pt->h) - s->left) * dw / sw);
  pt->v = SInt16(d->top + (SInt32(pt->v) - s->top) * dh / sh);
}

// The corners are mapped separately instead of scaling the size, so rectangles sharing an edge
// still share it afterwards.
void MapRect(Rect* r, const Rect* s, const Rect* d) {
  if (!r) return;
  Point tl{r->top, r->left}, br{r->bottom, r->right};
  MapPt(&tl, s, d);
  MapPt(&br, s, d);
  *r = {tl.v, tl.h, br.v, br.h};
}

// Rectangles that merely touch count as apart, as [0, 10) and [10, 20) have no pixel in common.
// The result is built before dst is written, so dst may be a or b.
Boolean SectRect(const Rect* a, const Rect* b, Rect* dst) {
  Rect r{std::max(a->top, b->top), std::max(a->left, b->left), std::min(a->bottom, b->bottom),
         std::min(a->right, b->right)};
  bool apart = r.top >= r.bottom || r.left >= r.right;
  if (dst) *dst = apart ? Rect{0, 0, 0, 0} : r;
  return !apart;
}

void UnionRect(const Rect* a, const Rect* b, Rect* dst) {
  if (!dst) return;
  *dst = {std::min(a->top, b->top), std::min(a->left, b->left), std::max(a->bottom, b->bottom),
          std::max(a->right, b->right)};
}

void OffsetRect(Rect* r, SInt16 dh, SInt16 dv) {
  if (!r) return;
  *r = {SInt16(r->top + dv), SInt16(r->left + dh), SInt16(r->bottom + dv), SInt16(r->right + dh)};
}

// Negative amounts grow the rectangle. One inset to nothing becomes all zeros: a width of 10 inset
// by 5 does not keep its position.
void InsetRect(Rect* r, SInt16 dh, SInt16 dv) {
  if (!r) return;
  *r = {SInt16(r->top + dv), SInt16(r->left + dh), SInt16(r->bottom - dv), SInt16(r->right - dh)};
  if (r->top >= r->bottom || r->left >= r->right) *r = {0, 0, 0, 0};
}

void SetRect(Rect* r, SInt16 left, SInt16 top, SInt16 right, SInt16 bottom) {
  if (r) *r = {top, left, bottom, right};
}

Boolean EmptyRect(const Rect* r) { return !r || r->top >= r->bottom || r->left >= r->right; }

Boolean PtInRect(Point pt, const Rect* r) {
  return r && pt.h >= r->left && pt.h < r->right && pt.v >= r->top && pt.v < r->bottom;
}

// Answers the very address that was registered, which is how the map is later recognised as deep.
// It holds until the port's pixels are resized or freed.
const BitMap* GetPortBitMapForCopyBits(CGrafPtr port) {
  if (!port || !port->pixMap) return nullptr;
  return reinterpret_cast<const BitMap*>(*port->pixMap);
}
