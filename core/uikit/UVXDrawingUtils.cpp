/*
 * Keeps one picture as a 32-bit offscreen sheet and cuts small parts out of it by the table of
 * places. Initialize loads the sheet, and until then DrawParts draws nothing. A part serves as a
 * mask, never as a source of colour: DrawParts lets a plain fill through it, and BuildPartsMask
 * turns its black pixels into a region. RotateBits and DrawShadowPair do not use the sheet.
 */
#include "core/uikit/UVXDrawingUtils.h"

#include <memory>

#include "platform/classlib/LException.h"
#include "platform/classlib/LGWorld.h"
#include "platform/classlib/UDrawingState.h"
#include "platform/memory/Memory.h"
#include "platform/quickdraw/Pictures.h"
#include "platform/quickdraw/Ports.h"
#include "platform/resources/Resources.h"

// Owned here; null means not loaded, which is what Initialize and DrawParts test.
LGWorld* UVXDrawingUtils::sTabsParts = nullptr;

// Indexed by ETabsParts, so the order must follow the enumeration. Each entry is height and width,
// then the top and left in the sheet: the second part starts at row 12, right below the 12 rows of
// the first.
const SPartsPlace UVXDrawingUtils::sPartsPlace[kPartsCount] = {
    {{12, 20}, {0, 0}},  {{12, 20}, {12, 0}},  {{14, 20}, {24, 0}},  {{20, 12}, {38, 0}},
    {{20, 12}, {58, 0}}, {{20, 14}, {38, 12}}, {{20, 14}, {58, 12}}, {{6, 6}, {0, 20}},
    {{6, 6}, {6, 20}},   {{6, 6}, {0, 26}},    {{6, 6}, {6, 26}},    {{6, 6}, {12, 20}},
    {{8, 6}, {18, 20}},  {{6, 8}, {12, 26}},   {{8, 8}, {18, 26}},
};

void UVXDrawingUtils::Initialize() {
  if (sTabsParts) return;
  PicHandle picture = GetPicture(kPartsPictureID);
  if (!picture) {
    // A missing resource can leave ResError at noErr, so resNotFound stands in for it.
    OSErr err = ResError();
    throw LException(err != noErr ? ExceptionCode(err) : ExceptionCode(resNotFound));
  }
  Rect bounds;
  QDGetPictureBounds(picture, &bounds);
  try {
    auto world = std::make_unique<LGWorld>(bounds, 32);
    CGrafPtr savedPort;
    GDHandle savedDevice;
    GetGWorld(&savedPort, &savedDevice);
    SetGWorld(world->GetMacGWorld(), nullptr);
    DrawPicture(picture, &bounds);
    SetGWorld(savedPort, savedDevice);
    // Stored only once the picture is drawn, so a failure leaves the pointer null and Initialize
    // can be tried again.
    sTabsParts = world.release();
  } catch (...) {
    ReleaseResource(reinterpret_cast<Handle>(picture));
    throw;
  }
  ReleaseResource(reinterpret_cast<Handle>(picture));
}

void UVXDrawingUtils::Terminate() {
  delete sTabsParts;
  // Cleared so that a later Initialize loads the sheet afresh.
  sTabsParts = nullptr;
}

void UVXDrawingUtils::GetPartsRect(ETabsParts part, Rect& out) {
  const SPartsPlace& p = sPartsPlace[part];
  // The entry {8, 6}, {18, 20} gives top 18, left 20, bottom 26, right 26.
  out = {SInt16(p.origin.v), SInt16(p.origin.h), SInt16(p.origin.v + p.size.height),
         SInt16(p.origin.h + p.size.width)};
}

// The region starts at 0, 0 rather than at the part's place in the sheet, and the caller must
// dispose of it. On failure it is freed here and the error thrown.
RgnHandle UVXDrawingUtils::BuildPartsMask(ETabsParts part) {
  RgnHandle rgn = NewRgn();
  if (!rgn) {
    OSErr err = MemError();
    throw LException(err != noErr ? ExceptionCode(err) : ExceptionCode(memFullErr));
  }
  Rect r;
  GetPartsRect(part, r);
  Rect local{0, 0, SInt16(r.bottom - r.top), SInt16(r.right - r.left)};
  OSErr err = noErr;
  try {
    LGWorld bits(local, 1);
    auto* base = reinterpret_cast<UInt8*>(bits.GetBaseAddr());
    for (SInt32 y = 0; y < local.bottom; ++y)
      for (SInt32 x = 0; x < local.right; ++x) {
        const UInt8* px = sTabsParts ? sTabsParts->GetPixelAddr(r.left + x, r.top + y) : nullptr;
        // Byte 0 of a pixel is not colour; the other three are red, green and blue, and only pure
        // black counts. Column 10 sets bit 0x20 of byte 1 in its row, as the leftmost pixel is the
        // high bit.
        if (px && px[1] == 0 && px[2] == 0 && px[3] == 0)
          base[long(y) * bits.GetRowBytes() + x / 8] |= UInt8(0x80 >> (x % 8));
      }
    err = BitMapToRegion(rgn, reinterpret_cast<const BitMap*>(*bits.GetPixMap()));
  } catch (...) {
    DisposeRgn(rgn);
    throw;
  }
  if (err != noErr) {
    DisposeRgn(rgn);
    throw LException(err);
  }
  return rgn;
}

void UVXDrawingUtils::DrawParts(ETabsParts part, const RGBColor& colour, const BitMap* dest,
                                const Rect& destRect, SInt16 mode, RgnHandle maskRgn) {
  if (!sTabsParts) return;
  StColorPenState pen;
  // Copying tints by the port's colours, so they are set to black and white first.
  StColorPenState::Normalize();
  Rect r;
  GetPartsRect(part, r);
  Rect s{0, 0, SInt16(r.bottom - r.top), SInt16(r.right - r.left)};
  std::unique_ptr<LGWorld> fill;
  try {
    fill = std::make_unique<LGWorld>(s, 32, useTempMem, nullptr, nullptr, &colour);
  } catch (const LException&) {
    fill = std::make_unique<LGWorld>(s, 32, 0, nullptr, nullptr, &colour);
  }
  // Where the mask is black the fill covers the destination, where it is white the destination
  // stays, and greys blend the two, which keeps edges smooth.
  CopyDeepMask(GetPortBitMapForCopyBits(fill->GetMacGWorld()),
               GetPortBitMapForCopyBits(sTabsParts->GetMacGWorld()), dest, &s, &r, &destRect, mode,
               maskRgn);
}

void UVXDrawingUtils::DrawPartsWithShadow(ETabsParts part, ETabsParts shadow,
                                          const RGBColor& colour, const BitMap* dest,
                                          const Rect& destRect, SInt16 mode) {
  const RGBColor black{0, 0, 0};
  const SPartsPlace& sp = sPartsPlace[shadow];
  // The shadow sits at the bottom right of destRect and the part at the top left. For two 12 by 20
  // parts in a 14 by 22 rectangle the shadow is offset by 2 each way. It is drawn first so that
  // the part covers it.
  Rect shadowRect{SInt16(destRect.bottom - sp.size.height), SInt16(destRect.right - sp.size.width),
                  destRect.bottom, destRect.right};
  DrawParts(shadow, black, dest, shadowRect, mode, nullptr);
  const SPartsPlace& pp = sPartsPlace[part];
  Rect partRect{destRect.top, destRect.left, SInt16(destRect.top + pp.size.height),
                SInt16(destRect.left + pp.size.width)};
  DrawParts(part, colour, dest, partRect, mode, nullptr);
}

// A quarter turn clockwise: each destination row is a source column read from the bottom up, so
// the destination's top left pixel comes from the source's bottom left. rd sets the size, so rs
// should have its height and width swapped. Pixels outside either map are skipped. Both maps are
// reached through baseAddr, so their pixels must stay locked.
void UVXDrawingUtils::RotateBits(PixMapHandle source, PixMapHandle dest, const Rect& rs,
                                 const Rect& rd) {
  if (!source || !dest || (*source)->pixelSize != 32 || (*dest)->pixelSize != 32) return;
  const PixMap& s = **source;
  const PixMap& d = **dest;
  SInt32 w = rd.right - rd.left, h = rd.bottom - rd.top;
  for (SInt32 y = 0; y < h; ++y) {
    SInt32 dv = rd.top + y, sh = rs.left + y;
    if (dv < d.bounds.top || dv >= d.bounds.bottom || sh < s.bounds.left || sh >= s.bounds.right)
      continue;
    for (SInt32 x = 0; x < w; ++x) {
      SInt32 dh = rd.left + x, sv = rs.bottom - 1 - x;
      if (dh < d.bounds.left || dh >= d.bounds.right || sv < s.bounds.top || sv >= s.bounds.bottom)
        continue;
      const UInt8* in = reinterpret_cast<const UInt8*>(s.baseAddr) +
                        long(sv - s.bounds.top) * s.rowBytes + 4L * (sh - s.bounds.left);
      UInt8* out = reinterpret_cast<UInt8*>(d.baseAddr) + long(dv - d.bounds.top) * d.rowBytes +
                   4L * (dh - d.bounds.left);
      out[0] = 0;
      out[1] = in[1];
      out[2] = in[2];
      out[3] = in[3];
    }
  }
}

const BitMap* UVXDrawingUtils::CurrentPortBits() {
  CGrafPtr port = nullptr;
  GetGWorld(&port, nullptr);
  return GetPortBitMapForCopyBits(port);
}

// inner is a copy, so moving it for the second, fainter pass does not affect the caller's
// rectangle.
void UVXDrawingUtils::DrawShadowPair(Rect inner, SInt16 dh, SInt16 dv) {
  if (inner.bottom <= inner.top || inner.right <= inner.left) return;
  const RGBColor black{0, 0, 0};
  UGraphicUtils::BlendGraphic(inner, kShadowStrong, black);
  OffsetRect(&inner, dh, dv);
  UGraphicUtils::BlendGraphic(inner, kShadowFaint, black);
}
