/*
 * Turns PNG bytes into pixels and draws them scaled into the current port. Drawing and
 * NewWorldFromPNG both decode first and then go through WorldFrom, which builds a 32-bit world;
 * DrawImage also asks it for an opacity mask and copies the world through a region made from that
 * mask. Decoded pixels are not cached: a PicHandle holds the compressed bytes, and each bounds
 * query or draw decodes them again.
 */
#include "platform/quickdraw/Pictures.h"

#include "platform/memory/Memory.h"
#include "platform/quickdraw/Offscreen.h"
#include "platform/quickdraw/Png.h"
#include "platform/quickdraw/RegionsInternal.h"
#include "platform/resources/Resources.h"

namespace {

bool Decode(PicHandle picture, kit::PngImage& image) {
  if (!picture || !*picture) return false;
  auto h = reinterpret_cast<Handle>(picture);
  return kit::DecodePNG(reinterpret_cast<const UInt8*>(*h), size_t(GetHandleSize(h)), image);
}

// Puts the decoded pixels into a 32-bit world; alpha decides which are kept.
GWorldPtr WorldFrom(const kit::PngImage& image, std::vector<bool>* opaque) {
  // Rect's order is top, left, bottom, right, so height comes before width. An image with a zero
  // side makes NewGWorld fail, and the result is null.
  Rect bounds{0, 0, SInt16(image.height), SInt16(image.width)};
  GWorldPtr world = nullptr;
  if (NewGWorld(&world, 32, &bounds, nullptr, nullptr, 0) != noErr) return nullptr;
  PixMapHandle pm = GetGWorldPixMap(world);
  auto* base = reinterpret_cast<UInt8*>(GetPixBaseAddr(pm));
  SInt32 rowBytes = GetPixRowBytes(pm);
  if (opaque) opaque->assign(size_t(image.width) * image.height, false);
  for (SInt32 y = 0; y < image.height; ++y)
    for (SInt32 x = 0; x < image.width; ++x) {
      const UInt8* in = &image.rgba[(size_t(y) * image.width + x) * 4];
      UInt8* out = base + long(y) * rowBytes + 4 * x;
      // The cut is all or nothing: alpha 127 becomes white and false in the mask, while alpha 128
      // keeps its colour at full strength.
      bool solid = in[3] >= 128;
      out[0] = 0;
      out[1] = solid ? in[0] : 0xFF;
      out[2] = solid ? in[1] : 0xFF;
      out[3] = solid ? in[2] : 0xFF;
      if (opaque) (*opaque)[size_t(y) * image.width + x] = solid;
    }
  return world;
}

}  // namespace

PicHandle GetPicture(SInt16 id) {
  Handle h = GetResource(Fcc("PICT"), id);
  if (!h) {
    if (ResError() == noErr) vx::SetResError(resNotFound);
    return nullptr;
  }
  // Decoded only to prove that the data is usable; the pixels are dropped on return and the handle
  // itself is the result.
  kit::PngImage image;
  if (!kit::DecodePNG(reinterpret_cast<const UInt8*>(*h), size_t(GetHandleSize(h)), image)) {
    ReleaseResource(h);
    // Set after the release, so that mapReadErr is the error the caller finds.
    vx::SetResError(mapReadErr);
    return nullptr;
  }
  return reinterpret_cast<PicHandle>(h);
}

Rect* QDGetPictureBounds(PicHandle picture, Rect* bounds) {
  if (!bounds) return bounds;
  kit::PngImage image;
  *bounds = Decode(picture, image) ? Rect{0, 0, SInt16(image.height), SInt16(image.width)}
                                   : Rect{0, 0, 0, 0};
  return bounds;
}

void DrawPicture(PicHandle picture, const Rect* dst) {
  kit::PngImage image;
  if (Decode(picture, image)) kit::DrawImage(image, dst);
}

namespace kit {

void DrawImage(const PngImage& image, const Rect* dst) {
  CGrafPtr port = nullptr;
  GetPort(&port);
  if (!dst || !GetPortBitMapForCopyBits(port) || dst->right <= dst->left || dst->bottom <= dst->top)
    return;
  std::vector<bool> opaque;
  GWorldPtr world = WorldFrom(image, &opaque);
  if (!world) return;
  // Only the opaque pixels, mapped onto the destination as CopyBits maps them.
  SInt32 dw = dst->right - dst->left, dh = dst->bottom - dst->top;
  // Each row lists left and right edges in pairs, one pair per opaque column: columns 10 and 11
  // give 10, 11, 11, 12.
  std::vector<std::vector<SInt32>> rows(static_cast<size_t>(dh));
  for (SInt32 y = 0; y < dh; ++y) {
    // Picks the source row by rounding down, with a 64-bit product so that it cannot overflow.
    // With height 4 and dh 8, y = 5 reads row 5 * 4 / 8 = 2.
    SInt32 sy = SInt32(SInt64(y) * image.height / dh);
    for (SInt32 x = 0; x < dw; ++x) {
      SInt32 sx = SInt32(SInt64(x) * image.width / dw);
      if (opaque[size_t(sy) * image.width + sx]) {
        rows[size_t(y)].push_back(dst->left + x);
        rows[size_t(y)].push_back(dst->left + x + 1);
      }
    }
  }
  RgnHandle solid = NewRgn();
  RegionFromRows(**solid, dst->top, rows);
  Rect src{0, 0, SInt16(image.height), SInt16(image.width)};
  CopyBits(GetPortBitMapForCopyBits(world), GetPortBitMapForCopyBits(port), &src, dst, srcCopy,
           solid);
  DisposeRgn(solid);
  DisposeGWorld(world);
}

GWorldPtr NewWorldFromPNG(const UInt8* data, size_t size) {
  PngImage image;
  if (!DecodePNG(data, size, image)) return nullptr;
  return WorldFrom(image, nullptr);
}

}  // namespace kit
