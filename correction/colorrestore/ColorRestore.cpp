// The entries of ColorRestore, their checks, the derivation of the second
// work-area record, pixel access and the colour conversions.
//
// Module state: gExecFlug, the process-wide step switches.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "correction/colorrestore/ColorRestoreInternal.h"

using namespace gercc;

namespace {

// Pairs a step's measurement with the line routine that applies it. GERCCInciry runs view over the
// area inside the margins, which fills fields of the record, then exec over every row of the image
// with that same record.
struct Step {
  GERCC_View view;  // null: the step has no analysis
  GERCC_Exec exec;
};

// The position in this table is the step's number: gExecFlug and the arguments of GERCCConfig use
// the same order, so a step moved here must move there too.
constexpr Step kSteps[6] = {
    {ViewColorToneBalance, ExecColorToneBalance},   {ViewBlackBalance, ExecBlackBalance},
    {ViewWhiteBalance, ExecWhiteBalance},           {ViewContrastBalance, ExecContrastBalance},
    {ViewHighShadowBalance, ExecHighShadowBalance}, {nullptr, ExecShineHigher},
};

// Any depth other than 16 counts as 8 bits here, so the depth must have been checked before.
std::uint32_t BytesPerPixel(std::uint8_t bits) { return bits == 16 ? 6 : 3; }

}  // namespace

extern "C" {

// A step switched off during the analysis leaves its measurements out of the work area, so the
// line calls need the same switches as the analysis they follow.
std::uint32_t gExecFlug[6] = {1, 1, 1, 1, 1, 1};

// The depth is tested first: an image wrong in both depth and channels reports kGerccBadBits.
std::uint8_t GERCC_ChkImageInfo(const tagGERCC_IMAGE_INFO* image) {
  if (image->bits != 8 && image->bits != 16) return kGerccBadBits;
  if (image->channels != 3) return kGerccBadChannels;
  return kGerccOK;
}

// The limits themselves are allowed. A width or height of 0 passes here and is refused later, when
// GERCCInciry finds the analysis area empty.
std::uint8_t GERCC_ChkImageSize(const tagGERCC_IMAGE_INFO* image) {
  if (image->width > kGerccMaxWidth || image->height > kGerccMaxHeight) return kGerccTooLarge;
  return kGerccOK;
}

// May write to its argument: for kind 0 any negative flag is cleared, not refused, which is why
// GERCCInciry hands over a copy of the caller's document. A flag of 5 becomes 0 with kind 0 but
// gives kGerccBadNegative with kind 1.
std::uint8_t GERCC_ChkDocumentInfo(tagGERCC_DOCUMENT_INFO* document) {
  if (document->kind == 0) {
    document->negative = 0;
    return kGerccOK;
  }
  if (document->kind != 1) return kGerccBadKind;
  if (document->negative > 1) return kGerccBadNegative;
  return kGerccOK;
}

// Padding after the pixels is accepted, a short line is not: 21,000 pixels at 16 bits need at
// least 126,000 bytes.
std::uint8_t GERCC_ChkLineInfo(const tagGERCC_LINE_INFO* line) {
  if (line->bits != 8 && line->bits != 16) return kGerccBadBits;
  if (line->channels != 3) return kGerccBadChannels;
  if (line->width > kGerccMaxWidth) return kGerccTooLarge;
  // The steps touch every pixel of the line in the destination: the bytes
  // copied must hold them.
  if (std::uint64_t(line->width) * BytesPerPixel(line->bits) > line->bytesPerLine)
    return kGerccBadArgument;
  return kGerccOK;
}

// Only the four pointers tested first leave the work area untouched when refused; any later
// failure leaves it zeroed or partly filled. A failure inside the step loop also leaves the pixels
// with the corrections made so far, as nothing is undone.
std::uint8_t GERCCInciry(const void* container, std::uint32_t containerSize, const char* productId,
                         const tagGERCC_DOCUMENT_INFO* documentIn, void* workArea,
                         std::uint16_t level, const tagGERCC_IMAGE_INFO* image, void* pixels) {
  if (!documentIn || !workArea || !image || !pixels) return kGerccBadArgument;
  std::memset(workArea, 0, kGerccWorkAreaSize);
  tagGERCC_DOCUMENT_INFO document = *documentIn;
  if (std::uint8_t s = GERCC_ChkImageInfo(image)) return s;
  auto* records = static_cast<tagGERCC_RC_BIT_INFO_DAT*>(workArea);
  // GERCCExecute picks its record by the same rule: 0 for 8 bits, 1 for 16.
  const int index = image->bits == 16 ? 1 : 0;
  tagGERCC_RC_BIT_INFO_DAT& record = records[index];
  if (std::uint8_t s = GERCC_ChkImageSize(image)) return s;
  if (std::uint8_t s = GERCC_ChkDocumentInfo(&document)) return s;

  tagGERCC_PARAM param{}, param8{}, param16{};
  if (std::uint8_t s =
          GERCC_SetParam(&param, container, containerSize, productId, &document, level))
    return s;
  SetConvParam(&param, workArea, &param8, &param16);
  const tagGERCC_PARAM& chosen = index == 1 ? param16 : param8;
  // The record must be filled before the margins are read from it below.
  SaveDataToRCinfo(&chosen, &record);
  SetMinMaxDataToRCinfo(&record, image->bits);

  // The analysis area: the image less its margins.
  const std::uint32_t mx = record.dMarginX != 0 ? std::uint32_t(image->width * record.dMarginX) : 0;
  const std::uint32_t my =
      record.dMarginY != 0 ? std::uint32_t(image->height * record.dMarginY) : 0;
  tagGERCC_IMAGE_INFO area = *image;
  // The margin comes off both sides, cut to whole pixels: 0.25 of a width of 1001 gives 250,
  // leaving 501. The subtraction is unsigned, so a margin may be at most half a side; exactly half
  // can leave nothing and is refused below.
  area.width = image->width - 2 * mx;
  area.height = image->height - 2 * my;
  area.firstPixelOffset = 0;
  // Every share the analyses take is of the area's pixels.
  if (area.width == 0 || area.height == 0) return kGerccBadArgument;
  auto* base = static_cast<std::uint8_t*>(pixels) + image->firstPixelOffset;
  // The products are signed and 64 bits wide, so a negative bytesPerRow, with rows running
  // backwards in memory, also works.
  const std::uint8_t* areaBase =
      base + std::int64_t(my) * image->bytesPerRow + std::int64_t(mx) * BytesPerPixel(image->bits);
  tagGERCC_IMAGE_INFO whole = *image;
  // base already includes the offset, and ExecLineRestore would add it a second time.
  whole.firstPixelOffset = 0;

  // Each step is measured on pixels that the steps before it have already corrected. Measuring
  // everything first would give other values, and switching one step off changes what the later
  // ones see.
  for (int k = 0; k < 6; ++k) {
    if (!gExecFlug[k]) continue;
    if (kSteps[k].view)
      if (std::uint8_t s = kSteps[k].view(&chosen, &record, &area, areaBase)) return s;
    if (std::uint8_t s = ExecLineRestore(kSteps[k].exec, &record, &whole, base)) return s;
  }
  // Must follow the loop, since it derives the other depth's record from the values measured
  // there.
  Conv_Dat_Bit(workArea, image->bits);
  return kGerccOK;
}

// The depth of the line, not that of the analysed image, selects the record. The work area is only
// read, so one analysis can serve any number of lines.
std::uint8_t GERCCExecute(const void* workArea, const tagGERCC_LINE_INFO* line, const void* source,
                          void* destination) {
  if (!workArea || !line || !source || !destination) return kGerccBadArgument;
  if (std::uint8_t s = GERCC_ChkLineInfo(line)) return s;
  const auto* records = static_cast<const tagGERCC_RC_BIT_INFO_DAT*>(workArea);
  const tagGERCC_RC_BIT_INFO_DAT& record = records[line->bits == 16 ? 1 : 0];
  ExecuteLine(record, *line, gExecFlug, source, destination);
  return kGerccOK;
}

// Any nonzero value switches a step on. All six are replaced at once, so a caller changing one
// must pass the other five again. Call it before the line calls start, as they read the same
// array.
std::uint8_t GERCCConfig(std::uint32_t toneOn, std::uint32_t blackOn, std::uint32_t whiteOn,
                         std::uint32_t contrastOn, std::uint32_t highShadowOn,
                         std::uint32_t shineOn) {
  const std::uint32_t flags[6] = {toneOn, blackOn, whiteOn, contrastOn, highShadowOn, shineOn};
  std::memcpy(gExecFlug, flags, sizeof gExecFlug);
  return kGerccOK;
}

// The texts are string literals: they stay valid and must not be freed.
const char* GERCCStatusText(std::uint8_t status) {
  switch (status) {
    case kGerccOK:
      return "done";
    case kGerccBadChannels:
      return "channels not 3";
    case kGerccBadBits:
      return "bits not 8 or 16";
    case kGerccBadKind:
      return "document kind not 0 or 1";
    case kGerccBadNegative:
      return "negative flag above 1 for film";
    case kGerccTooLarge:
      return "image larger than 21,000 x 30,000 or line longer than 21,000";
    case kGerccBadParameter:
      return "parameter out of range or zero divisor";
    case kGerccNoContainer:
      return "not a parameter container";
    case kGerccContainerSize:
      return "container size differs";
    case kGerccNoModule:
      return "no colour-restoration module";
    case kGerccModuleSize:
      return "colour-restoration module damaged";
    case kGerccModuleHead:
      return "colour-restoration module head wrong";
    case kGerccNoProduct:
      return "no parameters for this scanner";
    case kGerccProductSize:
      return "scanner parameters damaged";
    case kGerccNoRecord:
      return "no parameters for this document and level";
    case kGerccBadArgument:
      return "bad argument, no memory or no pixel";
    default:
      return "unknown status";
  }
}

// Fills the record of the depth that was not analysed. Maximum value, chroma bounds, neutral
// values, highlight and shadow targets and the last two reserved words are not derived here; they
// keep what that record already holds.
void Conv_Dat_Bit(void* workArea, std::uint8_t analysedBits) {
  auto* records = static_cast<tagGERCC_RC_BIT_INFO_DAT*>(workArea);
  const bool up = analysedBits != 16;
  const tagGERCC_RC_BIT_INFO_DAT& from = records[up ? 0 : 1];
  tagGERCC_RC_BIT_INFO_DAT& to = records[up ? 1 : 0];
  // Going up multiplies by 256, going down drops the low byte: 200 becomes 51200, while 51455
  // comes back as 200.
  auto scale = [up](std::uint32_t v) { return up ? v << 8 : v >> 8; };
  to.dMarginX = from.dMarginX;
  to.dMarginY = from.dMarginY;
  to.dGrayShare = from.dGrayShare;
  to.dHueShare = from.dHueShare;
  to.dToneDivisor = from.dToneDivisor;
  to.dwMeanR = from.dwMeanR;
  to.dwMeanG = from.dwMeanG;
  to.dwMeanB = from.dwMeanB;
  std::memcpy(to.dwToneTable, from.dwToneTable, sizeof to.dwToneTable);
  to.dwBlackR = scale(from.dwBlackR);
  to.dwBlackRef = scale(from.dwBlackRef);
  to.dwBlackB = scale(from.dwBlackB);
  // Gains, like the powers and shine factors, are copied without scaling.
  to.dWhiteGainR = from.dWhiteGainR;
  to.dWhiteGainB = from.dWhiteGainB;
  // Divided as a double, so the fraction survives: 25700 becomes 100.390625.
  to.dContrastMean = up ? from.dContrastMean * 256 : from.dContrastMean / 256;
  to.dPowerR = from.dPowerR;
  to.dPowerG = from.dPowerG;
  to.dPowerB = from.dPowerB;
  if (up) {
    to.dwReservedA = from.dwReservedA << 8;
    to.dwReservedB = from.dwReservedB << 8;
  }
  to.dwHighR = scale(from.dwHighR);
  to.dwHighG = scale(from.dwHighG);
  to.dwHighB = scale(from.dwHighB);
  to.dwShadowR = scale(from.dwShadowR);
  to.dwShadowG = scale(from.dwShadowG);
  to.dwShadowB = scale(from.dwShadowB);
  to.dwHueLevel1 = from.dwHueLevel1;
  to.dwHueLevel2 = from.dwHueLevel2;
  to.dwHueLevel3 = from.dwHueLevel3;
  to.dwGrayLevel1 = from.dwGrayLevel1;
  to.dwGrayLevel2 = from.dwGrayLevel2;
  to.dBlendFactor = from.dBlendFactor;
  to.dChromaScale = from.dChromaScale;
  to.dMeanFactor = from.dMeanFactor;
  to.dwContrastUpper = scale(from.dwContrastUpper);
  to.dwContrastLower = scale(from.dwContrastLower);
  to.dwHighShadowPerChannel = from.dwHighShadowPerChannel;
  to.dShineR = from.dShineR;
  to.dShineG = from.dShineG;
  to.dShineB = from.dShineB;
}

// Rows are stepped by bytesPerRow, but the step is told only the bytes of the pixels, so row
// padding is outside its line. The first failing row ends the run, with the rows before it already
// changed.
std::uint8_t ExecLineRestore(GERCC_Exec step, const tagGERCC_RC_BIT_INFO_DAT* record,
                             const tagGERCC_IMAGE_INFO* image, void* base) {
  const tagGERCC_LINE_INFO line{image->width, image->width * BytesPerPixel(image->bits),
                                image->channels, image->bits};
  auto* row = static_cast<std::uint8_t*>(base) + image->firstPixelOffset;
  for (std::uint32_t y = 0; y < image->height; ++y, row += image->bytesPerRow)
    if (std::uint8_t s = step(record, &line, row)) return s;
  return kGerccOK;
}

// Unlike ExecLineRestore this does not add firstPixelOffset: base must point at the first pixel. x
// and y are not checked.
void GetImagePixelValue(const tagGERCC_IMAGE_INFO* image, const void* base, std::uint32_t x,
                        std::uint32_t y, std::uint32_t rgb[3]) {
  const tagGERCC_LINE_INFO line{image->width, 0, image->channels, image->bits};
  GetLinePixelValue(
      &line, static_cast<const std::uint8_t*>(base) + std::int64_t(y) * image->bytesPerRow, x, rgb);
}

void SetImagePixelValue(const tagGERCC_IMAGE_INFO* image, void* base, std::uint32_t x,
                        std::uint32_t y, const std::uint32_t rgb[3]) {
  const tagGERCC_LINE_INFO line{image->width, 0, image->channels, image->bits};
  SetLinePixelValue(&line, static_cast<std::uint8_t*>(base) + std::int64_t(y) * image->bytesPerRow,
                    x, rgb);
}

void GetLinePixelValue(const tagGERCC_LINE_INFO* line, const void* buffer, std::uint32_t x,
                       std::uint32_t rgb[3]) {
  const auto* p =
      static_cast<const std::uint8_t*>(buffer) + std::size_t(x) * BytesPerPixel(line->bits);
  // Built byte by byte, low byte first, so the buffer needs no alignment: bytes 0x34, 0x12 give
  // 0x1234.
  for (int c = 0; c < 3; ++c)
    rgb[c] = line->bits == 16 ? std::uint32_t(p[2 * c] | p[2 * c + 1] << 8) : p[c];
}

// Nothing is clamped, only the low 8 or 16 bits are kept: 256 stored at 8 bits becomes 0. Callers
// must limit the values first.
void SetLinePixelValue(const tagGERCC_LINE_INFO* line, void* buffer, std::uint32_t x,
                       const std::uint32_t rgb[3]) {
  auto* p = static_cast<std::uint8_t*>(buffer) + std::size_t(x) * BytesPerPixel(line->bits);
  for (int c = 0; c < 3; ++c) {
    if (line->bits == 16) {
      p[2 * c] = std::uint8_t(rgb[c]);
      p[2 * c + 1] = std::uint8_t(rgb[c] >> 8);
    } else {
      p[c] = std::uint8_t(rgb[c]);
    }
  }
}

// The weights of y add up to 1 and those of u and of v to 0, so a grey pixel keeps its level in y
// and has u and v at zero, save for rounding.
void RGBtoYUV(double r, double g, double b, double* y, double* u, double* v) {
  *y = 0.299 * r + 0.587 * g + 0.114 * b;
  *u = 0.511 * r - 0.428 * g - 0.083 * b;
  *v = -0.172 * r - 0.339 * g + 0.511 * b;
}

// Not an exact inverse of RGBtoYUV, as the factors are rounded and the result is truncated: (100,
// 0, 0) comes back as (99, 0, 0). Results are not held to a sample's maximum; that is left to the
// caller.
void YUVtoRGB(double y, double u, double v, std::int32_t* r, std::int32_t* g, std::int32_t* b) {
  // Values beyond any sample are held at 2^31 - 1 so the truncation stays defined.
  auto cut = [](double x) { return std::int32_t(ToSample(x, 0x7FFFFFFF)); };
  *r = cut(y + 1.371 * u);
  *g = cut(y - 0.698 * u - 0.336 * v);
  *b = cut(y + 1.732 * v);
}

// Expects samples of 0 to 255, as the constants 129 and 512 show; hue comes out in degrees from 0
// to 359, saturation from 0 to 256. For (200, 100, 50): lightness 125, saturation 256 * 150 / 250
// = 153, hue 60 * 50 / 150 = 20.
void RGBtoHLS(std::int32_t r, std::int32_t g, std::int32_t b, std::int32_t* h, std::int32_t* l,
              std::int32_t* s) {
  const std::int32_t mx = std::max(r, std::max(g, b)), mn = std::min(r, std::min(g, b));
  *l = (mx + mn) / 2;
  // Greys leave here because the hue below divides by the spread, which is 0 for them.
  if (mx == mn) {
    *h = 0;
    *s = 0;
    return;
  }
  const std::int32_t d = mx - mn;
  *s = *l >= 129 ? 256 * d / (512 - mx - mn) : 256 * d / (mx + mn);
  // The largest channel picks the sector, and on a tie red goes before green and green before
  // blue.
  std::int32_t hue;
  if (mx == r)
    hue = 60 * (g - b) / d;
  else if (mx == g)
    hue = 120 + 60 * (b - r) / d;
  else
    hue = 240 + 60 * (r - g) / d;
  // Red with more blue than green falls below 0: (200, 50, 100) gives -20, which becomes 340.
  if (hue < 0) hue += 360;
  if (hue >= 360) hue -= 360;
  *h = hue;
}

// Ascending order in the form qsort takes. It compares instead of subtracting, because a 32-bit
// unsigned difference does not fit an int: 0 minus 4,000,000,000 would wrap to a positive number.
int Minus_DW(const void* a, const void* b) {
  const std::uint32_t x = *static_cast<const std::uint32_t*>(a);
  const std::uint32_t y = *static_cast<const std::uint32_t*>(b);
  return x < y ? -1 : x > y ? 1 : 0;
}

}  // extern "C"
