// The entry: the working record, the checks of the image record, the working
// copy of the area and the hand-back of the record.
#include "correction/autoexposure/AutoExposure.h"

#include <cstdlib>
#include <cstring>

#include "correction/autoexposure/AutoExposureInternal.h"

namespace autoexposure {

// Takes one request from the C entry point to the analysis and back. DoAgFunc builds a working
// record from the caller's, fills the live-preview record and calls LivePreview, which checks the
// image, points gAg at 16-bit samples and runs AgMain. All stages share the one gAg, so calls must
// not overlap. The sample pointers and the scratch rows in it are valid only while AgMain runs.
AgState gAg;

namespace {
// malloc may return null for zero bytes, which callers would take for lack of memory, so at least
// one byte is requested.
void* DefaultAllocate(std::size_t bytes) { return std::malloc(bytes ? bytes : 1); }

// Words the library works with whatever the caller held.
void BuildWorkingRecord(const tagsAgParameter& in, std::uint16_t* w) {
  // Only words 2, 6 to 10 and 18 to 20 come from the caller; the rest start at fixed values.
  for (int i = 0; i < kAgWords; ++i) w[i] = kAgUnity;
  w[1] = 65535;
  w[2] = in.words[2];
  w[6] = in.words[6];
  w[7] = in.words[7];
  for (int i = 8; i <= 10; ++i) w[i] = in.words[i];
  w[17] = 61000;
  for (int i = 18; i <= 20; ++i) w[i] = in.words[i];
}
}  // namespace

// Blocks obtained here are released with std::free, so a replacement must return memory that
// std::free accepts.
void* (*gAgAllocate)(std::size_t) = DefaultAllocate;
void (*gAgScanGainHook)(std::uint32_t[3]) = nullptr;

// The area widened into 3 16-bit samples per pixel, packed rows: 8-bit
// samples are widened and a grey sample stands for all three channels, so
// the analysis has one layout.
void make16to8(const std::uint8_t* pixels, const tagIMAGE_INFO* info) {
  const std::uint32_t w = info->width, h = info->height, ch = info->channels;
  const bool wide = info->bits == 16;
  const std::size_t bytesPerSample = wide ? 2 : 1;
  std::uint16_t* out = gAg.imgCopy;
  for (std::uint32_t r = 0; r < h; ++r) {
    const std::uint8_t* row = pixels + std::size_t(info->top + r) * info->rowBytes +
                              std::size_t(info->left) * ch * bytesPerSample;
    for (std::uint32_t x = 0; x < w; ++x) {
      for (std::uint32_t c = 0; c < 3; ++c) {
        const std::uint32_t k = ch == 3 ? x * 3 + c : x;
        std::uint16_t s;
        // Copied bytewise because a 16-bit sample may start at an odd address here. An 8-bit
        // sample is multiplied by 257 so that 255 becomes 65535 and the full range is kept.
        if (wide)
          std::memcpy(&s, row + std::size_t(k) * 2, 2);
        else
          s = std::uint16_t(row[k] * 257);
        *out++ = s;
      }
    }
  }
}

std::uint8_t LivePreview(std::uint8_t device, const std::uint16_t* pixels,
                         const tagIMAGE_INFO* info, std::uint16_t* agData, tagRGBSET* scanTables,
                         tagRGBSET* displayTables, const tagLVPARAM* lv) {
  gAg.deviceType = device;
  gAg.E_AgOnOff = lv->onOff;
  gAg.E_NP = info->negative;
  gAg.E_Fstgammasize = kAgTableSize;
  gAg.E_Width = info->width;
  gAg.E_Length = info->height;
  gAg.E_Widthbytes = info->rowBytes;
  gAg.E_ScanXReso = lv->scanXResolution;
  gAg.E_ScanYReso = lv->scanYResolution;
  gAg.E_Area = lv->areaPercent;
  gAg.E_ReScan = lv->rescan;

  if (info->channels == 3) {
    gAg.E_Color = 1;
    if (info->format != 1) return kAgBadFormat;
  } else if (info->channels == 1) {
    gAg.E_Color = 0;
  } else {
    return kAgBadChannels;
  }
  if (info->bits != 16 && info->bits != 8) return kAgBadChannels;
  // A row must hold every sample the analysis reads, from column left on.
  const std::uint64_t need =
      (std::uint64_t(info->left) + info->width) * info->channels * (info->bits / 8);
  // The sum is kept in 64 bits so that a huge left or width cannot wrap round and pass. Left 10
  // and width 100 with three 16-bit channels need 110 * 6 = 660 bytes.
  if (need > info->rowBytes) return kAgRowTooShort;
  if (info->width == 0 || info->height == 0) return kAgEmptyArea;

  const std::uint8_t* bytes = reinterpret_cast<const std::uint8_t*>(pixels);
  // Three rows of 8-bit values and their 16-bit column sums.
  const std::size_t scratch = (std::size_t(info->width) + 2) * 15 + 1;
  // Each column, with one extra on either side, takes 9 bytes of values and 6 of sums, plus one
  // byte for alignment: a width of 100 gives 102 * 15 + 1 = 1531. cutbrightcolor lays the block
  // out this way, so both must change together.
  gAg.rowScratch = static_cast<std::uint8_t*>(gAgAllocate(scratch));
  if (!gAg.rowScratch) return kAgNoMemory;
  // Interleaved 16-bit rows on sample boundaries are read where they are.
  const bool inPlace = info->channels == 3 && info->bits == 16 && info->rowBytes % 2 == 0 &&
                       reinterpret_cast<std::uintptr_t>(pixels) % 2 == 0;
  if (inPlace) {
    gAg.imgCopy = nullptr;
    // The stride counts 16-bit samples, not bytes, hence the halved rowBytes; the copied layout
    // below uses the same unit.
    gAg.img16 =
        pixels + std::size_t(info->top) * (info->rowBytes / 2) + std::size_t(info->left) * 3;
    gAg.imgStride = info->rowBytes / 2;
  } else {
    const std::uint64_t samples = std::uint64_t(info->width) * info->height * 3;
    // A sample count whose byte size would not fit size_t is treated like a failed allocation.
    gAg.imgCopy = samples <= SIZE_MAX / 2
                      ? static_cast<std::uint16_t*>(gAgAllocate(std::size_t(samples) * 2))
                      : nullptr;
    if (!gAg.imgCopy) {
      std::free(gAg.rowScratch);
      gAg.rowScratch = nullptr;
      return kAgNoMemory;
    }
    make16to8(bytes, info);
    gAg.img16 = gAg.imgCopy;
    gAg.imgStride = std::size_t(info->width) * 3;
  }
  // AgMain takes the display tables before the scan tables, the reverse of this function's own
  // order.
  const std::uint8_t status = AgMain(agData, displayTables, scanTables);
  // For samples read in place imgCopy is null and std::free does nothing, so the caller's buffer
  // is never released.
  std::free(gAg.imgCopy);
  std::free(gAg.rowScratch);
  gAg.img16 = gAg.imgCopy = nullptr;
  gAg.rowScratch = nullptr;
  return status;
}

}  // namespace autoexposure

using namespace autoexposure;

extern "C" std::uint8_t DoAgFunc(const std::uint16_t* pixels, tagIMAGE_INFO* info,
                                 tagsAgParameter* agData, tagRGBSET* scanTables,
                                 tagRGBSET* displayTables, tagAGSCANINFO* scan, long rescan,
                                 const std::uint8_t* hq, std::uint8_t ratio, long red, long green,
                                 long blue) {
  if (!pixels || !info || !agData || !scanTables || !displayTables || !scan || !hq)
    return kAgNullArgument;
  EnsureTables();
  BuildWorkingRecord(*agData, gAg.wAGData);

  tagLVPARAM& lv = gAg.structLvPrm;
  // The values are matched by position, so they must follow the member order of tagLVPARAM. Any
  // rescan other than 1 counts as 0.
  lv = tagLVPARAM{1,
                  85,
                  rescan == 1 ? 1u : 0u,
                  4096,
                  4096,
                  16,
                  scan->xResolution,
                  scan->yResolution,
                  scan->bits & 0xFF,
                  scan->width,
                  scan->height};
  gAg.MeRatio = ratio;
  gAg.NegaBase_r = std::uint16_t(red);
  gAg.NegaBase_g = std::uint16_t(green);
  gAg.NegaBase_b = std::uint16_t(blue);

  const std::uint8_t status =
      LivePreview(*hq, pixels, info, gAg.wAGData, scanTables, displayTables, &lv);
  // Runs for every status LivePreview returns, so a refused image still leaves the caller's words
  // 0 to 20 replaced by the working values. Only the null-argument exit leaves the record
  // untouched.
  std::memcpy(agData->words, gAg.wAGData, 21 * sizeof(std::uint16_t));
  return status;
}

// Returns string literals, which the caller must not free; an unlisted status still gets a text,
// never null.
extern "C" const char* AgStatusText(std::uint8_t status) {
  switch (status) {
    case kAgOK:
      return "success";
    case kAgBadFormat:
      return "colour samples are not interleaved";
    case kAgBadChannels:
      return "unsupported channel count or sample size";
    case kAgEmptyArea:
      return "the area has no pixel";
    case kAgRowTooShort:
      return "a row is too short for the area";
    case kAgZeroGain:
      return "a scan gain came out as zero";
    case kAgNoMemory:
      return "no memory for the working copy";
    case kAgNullArgument:
      return "a required argument is missing";
    default:
      return "unknown status";
  }
}
