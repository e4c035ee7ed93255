// Measurements of an image: histograms of an area as the chain processes it
// or as the offscreen shows it, processed pixel read-outs, and the automatic
// tone (STAD) of an area with the reduced, de-gammaed copy it is computed
// from, which also gives the document type.

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/base/MemoryBlocks.h"
#include "core/image/CImage.h"
#include "core/image/ImageModules.h"
#include "core/image/Resampling.h"
#include "core/image/UImage.h"
#include "platform/classlib/LException.h"
#include "platform/classlib/LGWorld.h"

namespace {

// Word numbers within the scan flow. Number 8 indexes mFlowWords directly through StFlowWord,
// while the others are passed to FlowWord(); for the ones tested as switches here, 0 means the
// step is skipped.
enum { kWordDegamma = 6, kWordSoftMasking = 7, kWordSoftGamma = 8, kWordColorToGray = 9,
       kWordGrayToBW = 10 };

// A block from kNewPtr freed when the holder ends, unless released.
class StBlock {
 public:
  explicit StBlock(Ptr p = nullptr) : p_(p) {}
  ~StBlock() { kDisposePtr(p_); }
  StBlock(const StBlock&) = delete;
  StBlock& operator=(const StBlock&) = delete;
  Ptr get() const { return p_; }
  // Takes ownership of p. The comparison matters because a step such as DoDegamma is followed by
  // reset(desc.data), and if that is still the held block it must not be freed while the
  // descriptor points to it.
  void reset(Ptr p) {
    if (p != p_) kDisposePtr(p_);
    p_ = p;
  }
  Ptr release() {
    Ptr p = p_;
    p_ = nullptr;
    return p;
  }

 private:
  Ptr p_;
};

// Sizes arrive as 64-bit values so that a large area is refused instead of wrapping: 30000 x 30000
// pixels at 6 bytes need 5,400,000,000 bytes, which would become 1,105,032,704 in 32 bits. Zero
// bytes also give null, so callers treat an empty area and a failed allocation alike.
Ptr NewBlock(UInt64 bytes) { return bytes && bytes <= 0xFFFFFFFFu ? kNewPtr(UInt32(bytes)) : nullptr; }

// Sets a scan-flow word for one call and puts it back after.
class StFlowWord {
 public:
  // With has false the holder keeps a null array and both ends do nothing, so callers need not
  // test for a scan flow themselves. The word is put back at the end of the enclosing block, which
  // is why the callers open an inner scope around the one call that needs the changed value.
  StFlowWord(UInt32* words, bool has, int word, UInt32 value)
      : words_(has ? words : nullptr), word_(word) {
    if (words_) {
      saved_ = words_[word_];
      words_[word_] = value;
    }
  }
  ~StFlowWord() {
    if (words_) words_[word_] = saved_;
  }
  StFlowWord(const StFlowWord&) = delete;
  StFlowWord& operator=(const StFlowWord&) = delete;

 private:
  UInt32* words_;
  int word_;
  UInt32 saved_ = 0;
};

// The high byte of each sample of one pixel of a descriptor.
void PixelSamples(const SImageParam& d, UInt32 x, UInt32 y, UInt32 out[3]) {
  const auto* row = reinterpret_cast<const UInt8*>(d.data) + size_t(y) * d.rowBytes;
  switch (d.bitsPerPixel) {
    case 8:
      out[0] = out[1] = out[2] = row[x];
      break;
    case 16: {
      UInt16 v;
      std::memcpy(&v, row + 2 * x, 2);
      out[0] = out[1] = out[2] = v >> 8;
      break;
    }
    case 48:
      for (int c = 0; c < 3; ++c) {
        UInt16 v;
        std::memcpy(&v, row + 6 * x + 2 * c, 2);
        out[c] = v >> 8;
      }
      break;
    case 32:
      for (int c = 0; c < 3; ++c) out[c] = row[4 * x + 1 + c];
      break;
    default:
      for (int c = 0; c < 3; ++c) out[c] = row[3 * x + c];
      break;
  }
}

// Fixes the order in memory as 0, red, green, blue, the layout of an offscreen pixel, so the
// result can be compared with GetOffscreenPixel. The numeric value depends on the machine: samples
// 10, 20, 30 read as 0x000A141E on big-endian and 0x1E140A00 on little-endian.
UInt32 PackPixel(const UInt32 s[3]) {
  UInt8 bytes[4] = {0, UInt8(s[0]), UInt8(s[1]), UInt8(s[2])};
  UInt32 v;
  std::memcpy(&v, bytes, 4);
  return v;
}

}  // namespace

// ---- Histograms ----

void CImage::MakeHistogram(const SImageParam& buffer, UInt32* master, UInt32* red, UInt32* green,
                           UInt32* blue) {
  const UInt32 bpp = buffer.bitsPerPixel;
  int channels;
  if (bpp == 8 || bpp == 16) {
    channels = 1;
  } else if (bpp == 24 || bpp == 32 || bpp == 48) {
    channels = 3;
  } else {
    return;
  }
  const UInt32 W0 = buffer.width, H0 = buffer.height;
  UInt32 w = W0, h = H0;
  // A 32-bit buffer is the turned offscreen, so for quarter turns its sides are exchanged to get
  // the raw width and height; the other depths are already in raw orientation.
  const bool quarter = bpp == 32 && (mRotation == 1 || mRotation == 3);
  if (quarter) std::swap(w, h);
  if (w == 0 || h == 0 || !buffer.data) return;
  // Each side becomes half its length plus one, held between 512 and 1024, which bounds the work
  // for large areas and enlarges small ones. An area of 3000 x 400 gives 1501 and 201, limited to
  // 1024 x 512, so a complete run adds 524,288 counts to each table.
  auto limit = [](UInt32 v) { return v <= 512 ? 512u : v > 1024 ? 1024u : v; };
  const UInt32 W = limit(w / 2 + 1), H = limit(h / 2 + 1);

  kZoomInfo* zoom = nullptr;
  // The zoom is opened for 8-bit samples only; 16-bit rows are reduced to their high bytes before
  // they are sent.
  if (kImg_ZoomOpen(&zoom, SInt32(W), SInt32(H), SInt32(w), SInt32(h), channels == 1 ? 8 : 24)) {
    return;
  }
  std::vector<UInt8> out, gather;
  try {
    out.resize(size_t(W) * channels);
    if (bpp == 32) gather.resize(size_t(w) * 4);
    if (bpp == 16 || bpp == 48) gather.resize(size_t(w) * channels * 2);
  } catch (...) {
    // No holder owns the zoom, so a failed allocation has to close it here before leaving.
    kImg_ZoomClose(&zoom);
    return;
  }
  auto count = [&](const UInt8* p) {
    for (UInt32 x = 0; x < W; ++x) {
      if (channels == 1) {
        UInt8 v = p[x];
        ++master[v], ++red[v], ++green[v], ++blue[v];
      } else {
        const UInt8* px = p + 3 * x;
        // For colour, the master table is fed from green alone, not from a mix of the three
        // channels.
        ++red[px[0]], ++green[px[1]], ++blue[px[2]], ++master[px[1]];
      }
    }
  };
  const auto* data = reinterpret_cast<const UInt8*>(buffer.data);
  for (UInt32 r = 0; r < h; ++r) {
    const UInt8* row;
    if (bpp == 32) {
      // The offscreen is read back in the raw image's orientation.
      UInt8* g = gather.data();
      for (UInt32 x = 0; x < w; ++x, g += 3) {
        UInt32 ox = x, oy = r;
        // Inverse of the turn made by RawToOffscreenPixel, without the mirror. For a raw area of 6
        // x 4 under rotation 3 the offscreen is 4 wide and 6 high, and raw pixel (0, 0) is fetched
        // from column 0, row 5; under rotation 1 it comes from column 3, row 0.
        switch (mRotation) {
          case 2: ox = W0 - 1 - x; oy = H0 - 1 - r; break;
          case 3: ox = r; oy = H0 - 1 - x; break;
          case 1: ox = W0 - 1 - r; oy = x; break;
          default: break;
        }
        std::memcpy(g, data + size_t(oy) * buffer.rowBytes + 4 * size_t(ox) + 1, 3);
      }
      row = gather.data();
    } else if (bpp == 16 || bpp == 48) {
      const UInt8* src = data + size_t(r) * buffer.rowBytes;
      UInt8* g = gather.data();
      for (UInt32 i = 0; i < w * UInt32(channels); ++i) {
        UInt16 v;
        std::memcpy(&v, src + 2 * i, 2);
        g[i] = UInt8(v >> 8);
      }
      row = gather.data();
    } else {
      row = data + size_t(r) * buffer.rowBytes;
    }
    SInt32 ready = 0;
    if (kImg_ZoomSend(zoom, const_cast<UInt8*>(row), &ready)) break;
    bool failed = false;
    // One source row can complete no output row, one, or several when the area is being enlarged,
    // so the finished rows are drained before the next is sent. An error ends the loop and leaves
    // the counts gathered so far in the tables.
    while (ready > 0) {
      if (kImg_ZoomRead(zoom, out.data(), &ready)) {
        failed = true;
        break;
      }
      count(out.data());
    }
    if (failed) break;
  }
  kImg_ZoomClose(&zoom);
}

void CImage::GetHistogram(const Rect& area, UInt32* master, UInt32* red, UInt32* green,
                          UInt32* blue) {
  // Cleared before the first early return, so a missing image, an area outside it or a lack of
  // memory reads as empty tables.
  for (UInt32* a : {master, red, green, blue}) std::memset(a, 0, 256 * sizeof(UInt32));
  LoadRawImage();
  Ptr raw = GetRawImage();
  if (!raw) return;
  TRect<SInt32> r(area);
  r.SectRect(TRect<SInt32>(0, 0, GetWidth(), GetHeight()));
  if (r.IsEmpty()) return;
  const UInt32 w = UInt32(r.Width()), h = UInt32(r.Height());
  // Six bytes per pixel leave room for three 16-bit samples, the largest pixel the descriptor can
  // describe here.
  StBlock work(NewBlock(UInt64(w) * h * 6));
  if (!work.get()) return;
  const size_t pixelBytes = size_t(mBitsPerSample / 8) * mSamplesPerPixel;
  SImageParam desc{};
  desc.bitsPerPixel = UInt32(mSamplesPerPixel == 1 ? mBitsPerSample : 3 * mBitsPerSample);
  desc.width = w;
  desc.height = h;
  desc.rowBytes = UInt32(GetRowBytes());
  // Points straight into the raw image at the clipped corner and keeps the full row stride, so the
  // area is not copied first.
  desc.data = raw + size_t(r.top) * desc.rowBytes + size_t(r.left) * pixelBytes;
  {
    // The changed word lasts only for ImageProcessingSelf; the closing brace restores it before
    // colour matching and counting.
    StFlowWord histogramCurves(mFlowWords, mHasFlow, kWordSoftGamma, 5);
    ImageProcessingSelf(&desc, work.get(), w * 6, true);
  }
  if (mColorSetting == kColorSettingColorSync && IsColorMode(mColorMode)) {
    DoColorSync(mColorWorld, &desc);
  }
  MakeHistogram(desc, master, red, green, blue);
}

void CImage::GetOffscreenHist(const Rect& area, UInt32* master, UInt32* red, UInt32* green,
                              UInt32* blue) {
  Rect o;
  if (!RawToOffscreenRect(area, o)) return;
  TRect<SInt32> r(o);
  // The mapped rectangle is limited only here: RawToOffscreenRect cuts negative raw coordinates
  // but not those beyond the far edges.
  r.SectRect(TRect<SInt32>(0, 0, mOffscreen->GetWidth(), mOffscreen->GetHeight()));
  for (UInt32* a : {master, red, green, blue}) std::memset(a, 0, 256 * sizeof(UInt32));
  if (r.IsEmpty()) return;
  SImageParam desc{};
  desc.bitsPerPixel = 32;
  desc.width = UInt32(r.Width());
  desc.height = UInt32(r.Height());
  desc.rowBytes = UInt32(mOffscreen->GetRowBytes());
  desc.data = reinterpret_cast<Ptr>(mOffscreen->GetPixelAddr(r.left, r.top));
  MakeHistogram(desc, master, red, green, blue);
}

// ---- Pixel read-outs ----

UInt32 CImage::GetPixel(unsigned long x, unsigned long y, unsigned long width,
                        unsigned long height) {
  // Stored before any check, so NextPixel continues from the requested point even when this
  // read-out fails.
  mLastPixel.SetPoint(UInt32(x), UInt32(y));
  LoadRawImage();
  if (!GetRawImage()) return 0;
  if (x >= UInt32(GetWidth()) || y >= UInt32(GetHeight())) return 0;
  // The bounds test above guarantees that GetWidth() - x is at least 1, so the unsigned
  // subtraction cannot wrap. At x = 98 in an image 100 wide, a width of 5 becomes 2, and a width
  // of 0 becomes 1.
  width = std::max<unsigned long>(1, std::min<unsigned long>(width, GetWidth() - x));
  height = std::max<unsigned long>(1, std::min<unsigned long>(height, GetHeight() - y));
  const UInt64 pixels = UInt64(width) * height;
  StBlock source(NewBlock(UInt64(GetRawDataSize(width, height))));
  StBlock work(NewBlock(pixels * 6));
  if (!source.get() || !work.get()) return 0;
  GetRawData(source.get(), x, y, width, height);

  SImageParam desc{};
  ProcessReadOut(source.get(), work.get(), UInt32(width), UInt32(height), desc);
  UInt64 sum[3] = {0, 0, 0};
  for (UInt32 r = 0; r < desc.height; ++r) {
    for (UInt32 c = 0; c < desc.width; ++c) {
      UInt32 s[3];
      PixelSamples(desc, c, r, s);
      for (int k = 0; k < 3; ++k) sum[k] += s[k];
    }
  }
  UInt32 avg[3];
  // Integer division drops the fraction: samples 10 and 11 average to 10.
  for (int k = 0; k < 3; ++k) avg[k] = UInt32(sum[k] / pixels);
  return PackPixel(avg);
}

// Steps one pixel to the right in the same row. It does not move on to the next row, so past the
// last column GetPixel returns 0 while the stored point keeps advancing.
UInt32 CImage::NextPixel() { return GetPixel(mLastPixel.h + 1, mLastPixel.v, 1, 1); }

// Shared by GetPixel and GetPixels: runs a tightly packed raw block through the processing chain,
// colour matching and the black-and-white step, in that order. Both buffers belong to the caller
// and must outlive desc, whose depth, stride and data afterwards describe the result. The work
// buffer needs 6 bytes for each pixel.
void CImage::ProcessReadOut(Ptr raw, Ptr work, UInt32 width, UInt32 height, SImageParam& desc) {
  desc.bitsPerPixel = UInt32(mSamplesPerPixel == 1 ? mBitsPerSample : 3 * mBitsPerSample);
  desc.width = width;
  desc.height = height;
  desc.rowBytes = GetRawDataSize(width, 1);
  desc.data = raw;
  {
    StFlowWord curves(mFlowWords, mHasFlow, kWordSoftGamma,
                      mColorMode == kColorModeBlackWhite ? 0 : 5);
    ImageProcessingSelf(&desc, work, width * 6, true);
  }
  if (mColorSetting == kColorSettingColorSync && IsColorMode(mColorMode)) {
    DoColorSync(mColorWorld, &desc);
  }
  if (UInt32 method = FlowWord(kWordGrayToBW)) {
    // The descriptor is copied because desc is rewritten as the destination while the source must
    // keep its old depth and stride. Both name the same data, so the conversion runs in place, one
    // byte per pixel with no row padding.
    SImageParam bw = desc;
    desc.bitsPerPixel = 8;
    desc.rowBytes = desc.width;
    UImage::DoConvertToBW(&bw, &desc, mThreshold, ESFConvertBW(method), 0);
  }
}

// Writes width x height packed pixels row by row into outPixels, which must have room for them
// all. Unlike GetPixel it refuses an area that is empty or leaves the image instead of clipping
// it, and it does not move the point NextPixel uses.
Boolean CImage::GetPixels(unsigned long x, unsigned long y, unsigned long width,
                          unsigned long height, UInt32* outPixels) {
  LoadRawImage();
  if (!GetRawImage() || width == 0 || height == 0) return false;
  // The start point is tested first, so the subtractions cannot wrap, and comparing the sizes with
  // what remains avoids an overflowing x + width.
  if (x >= UInt32(GetWidth()) || y >= UInt32(GetHeight()) || width > GetWidth() - x ||
      height > GetHeight() - y)
    return false;
  StBlock source(NewBlock(UInt64(GetRawDataSize(width, height))));
  StBlock work(NewBlock(UInt64(width) * height * 6));
  if (!source.get() || !work.get()) return false;
  GetRawData(source.get(), x, y, width, height);
  SImageParam desc{};
  ProcessReadOut(source.get(), work.get(), UInt32(width), UInt32(height), desc);
  for (UInt32 r = 0; r < desc.height; ++r) {
    for (UInt32 c = 0; c < desc.width; ++c) {
      UInt32 s[3];
      PixelSamples(desc, c, r, s);
      *outPixels++ = PackPixel(s);
    }
  }
  return true;
}

// ---- Automatic tone ----

Ptr CImage::MakeStadImageInfo(short resolution, TRect<double>* area, tagSTAD_IMAGE_INFO& info,
                              unsigned char polygon, const SScanFlow* row) {
  if (!area) return nullptr;
  UInt32 w = ConvertCoord_<UInt32>(area->Width());
  UInt32 h = ConvertCoord_<UInt32>(area->Height());
  UInt32 bytes = UInt32(mBitsPerSample / 8);
  const UInt32 channels = UInt32(mSamplesPerPixel);
  UInt32 rowBytes = bytes * channels * w;
  // The chosen scan flow has to be set before the FlowWord tests below, which decide on the
  // corrections. It stays set after the return.
  SetScanFlow(row ? row : mScanFlow);
  if (w == 0 || h == 0) return nullptr;
  StBlock block(NewBlock(UInt64(h) * rowBytes));
  if (!block.get()) return nullptr;
  GetRawData(block.get(), ConvertCoord_<UInt32>(area->left), ConvertCoord_<UInt32>(area->top), w,
             h);

  SImageParam desc{};
  desc.bitsPerPixel = channels == 1 ? 8 * bytes : 24 * bytes;
  desc.width = w;
  desc.height = h;
  desc.rowBytes = rowBytes;
  desc.data = block.get();
  try {
    if (polygon && !mSkipAdjust) {
      // With polygon set, area must be the head of a complete SPoly, because the module is given
      // the whole polygon through this pointer.
      auto* poly = reinterpret_cast<SPoly*>(area);
      // The module input is described as 8-bit grey (1) or 8-bit RGB (3), so 16-bit samples are
      // reduced first. This holds for the rest of the method even if the module then fails: 48
      // bits per pixel stay 24, and 16 stay 8.
      if (bytes == 2) {
        UImage::Do16bitTo8bit(&desc, false);
        desc.bitsPerPixel /= 2;
        desc.rowBytes /= 2;
      }
      const UInt32 reso = Reso_(UInt32(mResolution));
      SMCImageInfo input{UInt32(channels == 1 ? 1 : 3), w, h, desc.rowBytes, reso, reso,
                         ConvertCoord_<UInt32>(area->left), ConvertCoord_<UInt32>(area->top),
                         desc.data};
      SMCImageInfo output{};
      SInt32 err = ImageModules().adjustImage
                       ? ImageModules().adjustImage(*poly, input, output, 1)
                       : SInt32(kErrModuleNotAvailable);
      // On success the straightened picture replaces the copied area, and block takes over the
      // buffer the module returned. On failure any returned buffer is disposed of and the plain
      // rectangle is used.
      if (err == 0 && output.pixels && output.width && output.height) {
        block.reset(output.pixels);
        desc.data = output.pixels;
        desc.width = output.width;
        desc.height = output.height;
        desc.rowBytes = output.rowBytes;
      } else {
        kDisposePtr(output.pixels);
      }
    }
    if (FlowWord(kWordDegamma) == 3 && (desc.bitsPerPixel == 8 || desc.bitsPerPixel == 24)) {
      if (DoDegamma(&desc, nullptr, 0) != noErr) return nullptr;
      // The descriptor may now point to a new buffer, which block adopts while freeing the
      // previous one.
      block.reset(desc.data);
    }
    if (mImageClass == kImageFilm) {
      Use1stGamma(true);
      if (s1stGamma) {
        // The three curves lie one after another in a single table, each kGammaCurveEntries long.
        UImage::DoApply16bitUserGamma(&desc, s1stGamma, s1stGamma + kGammaCurveEntries,
                                      s1stGamma + 2 * kGammaCurveEntries);
      }
    }
    if (FlowWord(kWordSoftMasking) && IsColorMode(mColorMode)) DoSoftMasking(&desc);
    if (UInt32 method = FlowWord(kWordColorToGray);
        method && (desc.bitsPerPixel == 24 || desc.bitsPerPixel == 48)) {
      // Converted in place like the black-and-white read-out: source keeps the colour layout while
      // desc takes the packed grey one.
      SImageParam source = desc;
      if (mColorMode == kColorModeGray16) {
        desc.bitsPerPixel = 16;
        desc.rowBytes = desc.width * 2;
      } else {
        desc.bitsPerPixel = 8;
        desc.rowBytes = desc.width;
      }
      UImage::DoColorToGray(&source, &desc, method == 2);
    }
    const UInt32 bpp = desc.bitsPerPixel;
    // Either side shorter than 50 is enlarged to 50 and the other is kept, so 30 x 200 becomes 50
    // x 200. At 24 bits that makes rows of 150 bytes, padded to 152. If the zoom or the memory
    // fails, the area goes on at its own size.
    if (desc.width < 50 || desc.height < 50) {
      UInt32 dw = std::max<UInt32>(50, desc.width), dh = std::max<UInt32>(50, desc.height);
      UInt32 packed = dw * (bpp / 8);
      UInt32 padded = (packed + 3) & ~3u;
      kZoomInfo* zoom = nullptr;
      if (kImg_ZoomOpen(&zoom, SInt32(dw), SInt32(dh), SInt32(desc.width), SInt32(desc.height),
                        SInt32(bpp)) == 0) {
        StBlock bigger(NewBlock(UInt64(dh) * padded));
        bool ok = bigger.get() != nullptr;
        Ptr at = bigger.get();
        for (UInt32 r = 0; ok && r < desc.height; ++r) {
          SInt32 ready = 0;
          ok = kImg_ZoomSend(zoom, desc.data + size_t(r) * desc.rowBytes, &ready) == 0;
          while (ok && ready > 0) {
            ok = kImg_ZoomRead(zoom, at, &ready) == 0;
            // The step is the padded row, not the packed one, so the enlarged copy already has the
            // 4-byte alignment required below.
            at += padded;
          }
        }
        kImg_ZoomClose(&zoom);
        if (ok) {
          block.reset(bigger.release());
          desc.data = block.get();
          desc.width = dw;
          desc.height = dh;
          desc.rowBytes = padded;
        }
      }
    }
    // Rows aligned to 4 bytes, as the module reads them.
    if (bpp == 48 && IsGrayMode(mColorMode)) {
      UInt32 greyRow = ((desc.rowBytes / 3) + 3) & ~3u;
      StBlock grey(NewBlock(UInt64(greyRow) * desc.height));
      if (!grey.get()) return nullptr;
      for (UInt32 r = 0; r < desc.height; ++r) {
        const Ptr src = desc.data + size_t(r) * desc.rowBytes;
        Ptr dst = grey.get() + size_t(r) * greyRow;
        for (UInt32 x = 0; x < desc.width; ++x) std::memcpy(dst + 2 * x, src + 6 * x, 2);
      }
      block.reset(grey.release());
      desc.data = block.get();
      desc.bitsPerPixel = 16;
      desc.rowBytes = greyRow;
    } else if (desc.rowBytes % 4) {
      UInt32 padded = (desc.rowBytes + 3) & ~3u;
      StBlock aligned(NewBlock(UInt64(padded) * desc.height));
      if (!aligned.get()) return nullptr;
      for (UInt32 r = 0; r < desc.height; ++r) {
        std::memcpy(aligned.get() + size_t(r) * padded, desc.data + size_t(r) * desc.rowBytes,
                    desc.rowBytes);
      }
      block.reset(aligned.release());
      desc.data = block.get();
      desc.rowBytes = padded;
    }
  } catch (const std::exception&) {
    return nullptr;
  }

  // Cleared first so that the fields not set below, among them the gamma bit depths the callers
  // add, start at zero. Width, stride and depth come from the descriptor and not from area, since
  // the steps above may have changed them.
  std::memset(&info, 0, sizeof info);
  info.DevTypeOption = mImageClass == kImageReflective ? kStadSourceReflective
                       : IsNegativeFilm()              ? kStadSourceNegativeFilm
                                                       : kStadSourcePositiveFilm;
  const bool grey = desc.bitsPerPixel == 8 || desc.bitsPerPixel == 16;
  info.Colors = grey ? 1 : 3;
  info.BitsPerSample = (desc.bitsPerPixel == 16 || desc.bitsPerPixel == 48) ? 16 : 8;
  info.ByteOrder = 1;
  info.ColorOrder = 1;
  info.ImageWidth = desc.width;
  info.BytesPerLine = desc.rowBytes;
  info.ImageLength = desc.height;
  info.XResolution = info.YResolution = Reso_(UInt32(resolution));
  info.AreaWidth = desc.width;
  info.AreaLength = desc.height;
  return block.release();
}

// Builds the automatic tone curves in sSTADGamma for an area, or for the whole image when the area
// is null or empty. True means the curves are in place, were kept, or the request was put off;
// false means the base curves were put in instead. A positive mStadLock leaves everything as it is
// and answers true.
Boolean CImage::AdaptiveGammaGenerate(TRect<double>* area, unsigned char evenWhenHidden,
                                      unsigned char polygon) {
  if (mStadLock.Get() > 0) return true;
  TRect<double> rect = area ? *area : TRect<double>();
  // A hidden image only notes the request, and Realize carries it out later. Just the rectangle is
  // stored, so a polygon request put off here is later run as a plain rectangle.
  if (!evenWhenHidden && !mVisible) {
    mPending |= 2;
    mPendingStadRect = Rect(rect);
    return true;
  }
  if (rect.IsEmpty()) rect = TRect<double>(0.0, 0.0, double(GetWidth()), double(GetHeight()));
  // A polygon is handed on whole: the rectangle heads it.
  TRect<double>* use = polygon && area ? area : &rect;
  mStadError = 0;
  SInt32 failure = 0;
  UInt8 moduleStatus = 0;
  Ptr pixels = nullptr;
  const Rect asked = Rect(rect);
  const bool sameArea = asked.top == mLastStadRect.top && asked.left == mLastStadRect.left &&
                        asked.bottom == mLastStadRect.bottom &&
                        asked.right == mLastStadRect.right;
  // Still empty after the whole-image fallback means that the image itself has no width or height.
  if (rect.IsEmpty()) {
    // Curves are computed again only for a polygon, for curves marked out of date, or for another
    // rectangle. Otherwise nothing runs, failure stays 0 and the existing curves are reported as
    // good.
    failure = kImageErrToneOrUnsharp;
  } else if (polygon || mStadOutOfDate || !sameArea) {
    try {
      // Keeps the parameter container loaded until the module call has returned; the hold ends
      // with the try block, also when something throws.
      StImageContainer container;
      if (container.GetError() != noErr) throw LException(container.GetError());
      if (!container.GetData()) throw LException(memFullErr);
      UseSTADGamma(false);
      mStadDirty = true;
      tagSTAD_IMAGE_INFO info;
      pixels = MakeStadImageInfo(SInt16(mResolution), use, info, polygon, nullptr);
      if (!pixels) throw LException(kErrNilPointer);
      info.GammaInputBits = info.GammaOutputBits = 16;
      if (!sSTADGamma) throw LException(memFullErr);
      if (!ImageModules().adaptiveGammaGenerate) throw LException(kErrModuleNotAvailable);
      UInt8 mode = 0;
      tagSTAD_GAMMA_INFO gamma{};
      moduleStatus = ImageModules().adaptiveGammaGenerate(
          &mode, sDeviceName, &info, pixels, &gamma, sSTADGamma, container.GetDataSize(),
          container.GetData());
      if (moduleStatus != 0) throw LException(moduleStatus);
      // A single table is used for all three channels, so it is copied to the second and third
      // positions.
      if (gamma.NumberOfGammaTable == 1) {
        std::memcpy(sSTADGamma + kGammaCurveEntries, sSTADGamma, kGammaCurveBytes);
        std::memcpy(sSTADGamma + 2 * kGammaCurveEntries, sSTADGamma, kGammaCurveBytes);
      }
      // A polygon result is never reused: the stored rectangle is emptied and the curves are
      // marked out of date, so the next request computes them again.
      mLastStadRect = polygon ? Rect{0, 0, 0, 0} : asked;
      mStadOutOfDate = polygon != 0;
    } catch (const std::exception& e) {
      const auto* l = dynamic_cast<const LException*>(&e);
      // Exceptions other than LException carry no code and are recorded as a lack of memory.
      failure = l ? l->GetErrorCode() : memFullErr;
    }
  }
  // Released here on both paths, since the module can fail after the pixels were made.
  kDisposePtr(pixels);
  mPending &= ~2u;
  if (failure == 0) return true;

  // Neutral curves instead of automatic tone.
  UseSTADGamma(false);
  mStadDirty = true;
  // Asked again: the base gamma lies in the parameter database's file slot,
  // which the analysis's masking may have loaded another file into.
  Get2ndBaseGamma(&mBaseGamma[0], &mBaseGamma[1], &mBaseGamma[2]);
  if (sSTADGamma) {
    for (int c = 0; c < 3; ++c) {
      // A channel without a base curve is skipped and keeps what its part of the table held.
      if (mBaseGamma[c]) std::memcpy(sSTADGamma + c * kGammaCurveEntries, mBaseGamma[c], kGammaCurveBytes);
    }
  }
  // The module's own status comes first, then the code for an absent module. Other failures, such
  // as a lack of memory, leave 0, so callers must look at the return value as well.
  mStadError = moduleStatus ? SInt16(moduleStatus)
               : failure == kErrModuleNotAvailable ? SInt16(kErrModuleNotAvailable)
                                                   : SInt16(0);
  return false;
}

// Prepares the area exactly as the automatic tone does, without a polygon, and lets the module
// classify it. Each failure on the way gives kDocumentTypeUnknown. An empty area stands for the
// whole image, and a null row for the image's own scan flow.
UInt16 CImage::GetDocumentType(short resolution, const Rect& area, const SScanFlow* row) {
  TRect<double> a(area);
  if (a.IsEmpty()) a = TRect<double>(0.0, 0.0, double(GetWidth()), double(GetHeight()));
  tagSTAD_IMAGE_INFO info;
  StBlock pixels(MakeStadImageInfo(resolution, &a, info, false, row));
  if (!pixels.get()) return kDocumentTypeUnknown;
  info.GammaInputBits = info.GammaOutputBits = 16;
  StImageContainer container;
  if (container.GetError() != noErr || !container.GetData()) return kDocumentTypeUnknown;
  if (!ImageModules().documentTypeRecognize) return kDocumentTypeUnknown;
  UInt8 mode = 0;
  UInt16 code = 0;
  if (ImageModules().documentTypeRecognize(&mode, sDeviceName, &info, pixels.get(), &code,
                                           container.GetDataSize(), container.GetData()) != 0) {
    return kDocumentTypeUnknown;
  }
  return code;
}

void CImage::Realize() {
  if (!(mPending & 2)) return;
  TRect<double> area(mPendingStadRect);
  // Passing true for evenWhenHidden keeps the request from being put off a second time; the call
  // clears the pending bit unless mStadLock is held.
  AdaptiveGammaGenerate(&area, true, false);
}
