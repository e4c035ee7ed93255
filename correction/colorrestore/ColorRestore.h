// ColorRestore: restoration of faded colours. GERCCInciry measures an image,
// corrects it in place and fills the caller's 6,712-byte work area;
// GERCCExecute applies the same corrections to one line at a time from that
// work area. The work area holds one record for 8-bit and one for 16-bit
// samples, so either depth of final scan can follow either depth of preview.
//
// Module state: the six step switches (GERCCConfig) and the analysis'
// histogram table are process-wide. One analysis at a time per process; line
// calls only read their work area and may run on any thread.
#pragma once

#include <cstddef>
#include <cstdint>

// Statuses of the entries.
enum : std::uint8_t {
  kGerccOK = 0,
  kGerccBadChannels = 16,     // channels not 3
  kGerccBadBits = 17,         // bits not 8 or 16
  kGerccBadKind = 18,         // document kind not 0 or 1
  kGerccBadNegative = 19,     // negative flag above 1 for film
  kGerccTooLarge = 20,        // image or line larger than the limits
  kGerccBadParameter = 48,    // a zero divisor or a value out of range
  kGerccNoContainer = 209,    // not a parameter container of this version
  kGerccContainerSize = 210,  // the container's size is not the size given
  kGerccNoModule = 211,       // no colour-restoration module
  kGerccModuleSize = 212,     // the module block is not where or as large as listed
  kGerccModuleHead = 213,     // the module block's tag or id is wrong
  kGerccNoProduct = 214,      // no block for the product
  kGerccProductSize = 215,    // the product block is not where or as large as listed
  kGerccNoRecord = 216,       // wrong version, or no record for the document and level
  kGerccBadArgument = 255,    // bad product identity or pointer, no memory, no pixel counted
};

constexpr std::uint32_t kGerccMaxWidth = 21000;
constexpr std::uint32_t kGerccMaxHeight = 30000;
constexpr std::uint32_t kGerccRecordSize = 3356;
constexpr std::uint32_t kGerccWorkAreaSize = 2 * kGerccRecordSize;

// The image the analysis measures and corrects: pixel (x, y) is at
// y * bytesPerRow + x * 3 * bits / 8 from the analysis base.
struct tagGERCC_IMAGE_INFO {
  std::uint32_t width;   // at most 21,000
  std::uint32_t height;  // at most 30,000
  std::int32_t bytesPerRow;
  std::int32_t firstPixelOffset;  // of the first pixel from the pointer passed
  std::uint8_t channels;          // 3
  std::uint8_t bits;              // 8 or 16
};

struct tagGERCC_DOCUMENT_INFO {
  std::uint16_t kind;          // 0 reflective, 1 film
  std::uint16_t negative;      // 0 or 1; only film can be negative
  std::uint16_t documentType;  // top four bits 0x1 or 0x2: record class 1
};

struct tagGERCC_LINE_INFO {
  std::uint32_t width;         // at most 21,000 pixels
  std::uint32_t bytesPerLine;  // copied from source to destination
  std::uint8_t channels;       // 3
  std::uint8_t bits;           // 8 or 16
};

// One record of the work area, in its stored layout (little-endian host
// values, doubles on 4-byte boundaries). Levels and points are in the
// record's own sample scale; the colour tone table and mean stay in 8-bit
// units in both records.
#pragma pack(push, 4)
struct tagGERCC_RC_BIT_INFO_DAT {
  double dMarginX;
  double dMarginY;
  double dGrayShare;
  double dHueShare;
  double dToneDivisor;
  std::uint32_t dwMeanR, dwMeanG, dwMeanB;
  std::uint32_t dwToneTable[256][3];
  std::uint32_t dwBlackR, dwBlackRef, dwBlackB;
  double dWhiteGainR, dWhiteGainB;
  double dContrastMean;
  double dPowerR, dPowerG, dPowerB;
  std::uint32_t dwReservedA, dwReservedB;
  std::uint32_t dwHighR, dwHighG, dwHighB;
  std::uint32_t dwShadowR, dwShadowG, dwShadowB;
  std::uint32_t dwMaxValue;
  double dChromaMin, dChromaMax;
  std::uint32_t dwNeutralU, dwNeutralV;
  std::uint32_t dwHueLevel1, dwHueLevel2, dwHueLevel3, dwGrayLevel1, dwGrayLevel2;
  double dBlendFactor, dChromaScale, dMeanFactor;
  std::uint32_t dwContrastUpper, dwContrastLower;
  std::uint32_t dwReserved1, dwReserved2;
  std::uint32_t dwHighShadowPerChannel;
  std::uint32_t dwHighTargetR, dwHighTargetG, dwHighTargetB;
  std::uint32_t dwShadowTargetR, dwShadowTargetG, dwShadowTargetB;
  double dShineR, dShineG, dShineB;
};
#pragma pack(pop)

static_assert(sizeof(tagGERCC_RC_BIT_INFO_DAT) == kGerccRecordSize);
static_assert(offsetof(tagGERCC_RC_BIT_INFO_DAT, dMarginY) == 8);
static_assert(offsetof(tagGERCC_RC_BIT_INFO_DAT, dGrayShare) == 16);
static_assert(offsetof(tagGERCC_RC_BIT_INFO_DAT, dHueShare) == 24);
static_assert(offsetof(tagGERCC_RC_BIT_INFO_DAT, dToneDivisor) == 32);
static_assert(offsetof(tagGERCC_RC_BIT_INFO_DAT, dwMeanR) == 40);
static_assert(offsetof(tagGERCC_RC_BIT_INFO_DAT, dwMeanG) == 44);
static_assert(offsetof(tagGERCC_RC_BIT_INFO_DAT, dwMeanB) == 48);
static_assert(offsetof(tagGERCC_RC_BIT_INFO_DAT, dwToneTable) == 52);
static_assert(offsetof(tagGERCC_RC_BIT_INFO_DAT, dwBlackR) == 3124);
static_assert(offsetof(tagGERCC_RC_BIT_INFO_DAT, dwBlackRef) == 3128);
static_assert(offsetof(tagGERCC_RC_BIT_INFO_DAT, dwBlackB) == 3132);
static_assert(offsetof(tagGERCC_RC_BIT_INFO_DAT, dWhiteGainR) == 3136);
static_assert(offsetof(tagGERCC_RC_BIT_INFO_DAT, dWhiteGainB) == 3144);
static_assert(offsetof(tagGERCC_RC_BIT_INFO_DAT, dContrastMean) == 3152);
static_assert(offsetof(tagGERCC_RC_BIT_INFO_DAT, dPowerR) == 3160);
static_assert(offsetof(tagGERCC_RC_BIT_INFO_DAT, dPowerG) == 3168);
static_assert(offsetof(tagGERCC_RC_BIT_INFO_DAT, dPowerB) == 3176);
static_assert(offsetof(tagGERCC_RC_BIT_INFO_DAT, dwReservedA) == 3184);
static_assert(offsetof(tagGERCC_RC_BIT_INFO_DAT, dwReservedB) == 3188);
static_assert(offsetof(tagGERCC_RC_BIT_INFO_DAT, dwHighR) == 3192);
static_assert(offsetof(tagGERCC_RC_BIT_INFO_DAT, dwHighG) == 3196);
static_assert(offsetof(tagGERCC_RC_BIT_INFO_DAT, dwHighB) == 3200);
static_assert(offsetof(tagGERCC_RC_BIT_INFO_DAT, dwShadowR) == 3204);
static_assert(offsetof(tagGERCC_RC_BIT_INFO_DAT, dwShadowG) == 3208);
static_assert(offsetof(tagGERCC_RC_BIT_INFO_DAT, dwShadowB) == 3212);
static_assert(offsetof(tagGERCC_RC_BIT_INFO_DAT, dwMaxValue) == 3216);
static_assert(offsetof(tagGERCC_RC_BIT_INFO_DAT, dChromaMin) == 3220);
static_assert(offsetof(tagGERCC_RC_BIT_INFO_DAT, dChromaMax) == 3228);
static_assert(offsetof(tagGERCC_RC_BIT_INFO_DAT, dwNeutralU) == 3236);
static_assert(offsetof(tagGERCC_RC_BIT_INFO_DAT, dwNeutralV) == 3240);
static_assert(offsetof(tagGERCC_RC_BIT_INFO_DAT, dwHueLevel1) == 3244);
static_assert(offsetof(tagGERCC_RC_BIT_INFO_DAT, dwHueLevel2) == 3248);
static_assert(offsetof(tagGERCC_RC_BIT_INFO_DAT, dwHueLevel3) == 3252);
static_assert(offsetof(tagGERCC_RC_BIT_INFO_DAT, dwGrayLevel1) == 3256);
static_assert(offsetof(tagGERCC_RC_BIT_INFO_DAT, dwGrayLevel2) == 3260);
static_assert(offsetof(tagGERCC_RC_BIT_INFO_DAT, dBlendFactor) == 3264);
static_assert(offsetof(tagGERCC_RC_BIT_INFO_DAT, dChromaScale) == 3272);
static_assert(offsetof(tagGERCC_RC_BIT_INFO_DAT, dMeanFactor) == 3280);
static_assert(offsetof(tagGERCC_RC_BIT_INFO_DAT, dwContrastUpper) == 3288);
static_assert(offsetof(tagGERCC_RC_BIT_INFO_DAT, dwContrastLower) == 3292);
static_assert(offsetof(tagGERCC_RC_BIT_INFO_DAT, dwReserved1) == 3296);
static_assert(offsetof(tagGERCC_RC_BIT_INFO_DAT, dwReserved2) == 3300);
static_assert(offsetof(tagGERCC_RC_BIT_INFO_DAT, dwHighShadowPerChannel) == 3304);
static_assert(offsetof(tagGERCC_RC_BIT_INFO_DAT, dwHighTargetR) == 3308);
static_assert(offsetof(tagGERCC_RC_BIT_INFO_DAT, dwHighTargetG) == 3312);
static_assert(offsetof(tagGERCC_RC_BIT_INFO_DAT, dwHighTargetB) == 3316);
static_assert(offsetof(tagGERCC_RC_BIT_INFO_DAT, dwShadowTargetR) == 3320);
static_assert(offsetof(tagGERCC_RC_BIT_INFO_DAT, dwShadowTargetG) == 3324);
static_assert(offsetof(tagGERCC_RC_BIT_INFO_DAT, dwShadowTargetB) == 3328);
static_assert(offsetof(tagGERCC_RC_BIT_INFO_DAT, dShineR) == 3332);
static_assert(offsetof(tagGERCC_RC_BIT_INFO_DAT, dShineG) == 3340);
static_assert(offsetof(tagGERCC_RC_BIT_INFO_DAT, dShineB) == 3348);

extern "C" {

// Reads the record for the document and level (0 to 2) from the parameter
// container, analyses the image from its first pixel, restores it in place
// and fills the work area (kGerccWorkAreaSize bytes). productId is the
// scanner's 16-character identity.
std::uint8_t GERCCInciry(const void* container, std::uint32_t containerSize, const char* productId,
                         const tagGERCC_DOCUMENT_INFO* document, void* workArea,
                         std::uint16_t level, const tagGERCC_IMAGE_INFO* image, void* pixels);

// Copies bytesPerLine bytes from source to destination (they may be the same
// or overlap) and restores the destination line from the work area.
std::uint8_t GERCCExecute(const void* workArea, const tagGERCC_LINE_INFO* line, const void* source,
                          void* destination);

// Switches the six steps (colour tone, black, white, contrast, highlight and
// shadow, shine); all are on at load. Returns 0.
std::uint8_t GERCCConfig(std::uint32_t toneOn, std::uint32_t blackOn, std::uint32_t whiteOn,
                         std::uint32_t contrastOn, std::uint32_t highShadowOn,
                         std::uint32_t shineOn);

// The text of a status, for messages and tests.
const char* GERCCStatusText(std::uint8_t status);
}
