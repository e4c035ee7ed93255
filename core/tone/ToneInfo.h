// The tone record: every setting of the four adjusting tone windows in one
// 444-byte block. It travels in preview images, the window settings file and
// tone files, so its bytes are exact. In memory it is in host order; stored,
// it is big-endian (CAdvTone::GetToneInfoSwapHostToBig and
// SetToneInfoSwapBigToHost convert it in place).
#pragma once

#include <cstddef>

#include "core/image/CImage.h"
#include "platform/MacTypes.h"

// Colour tags of the record, read as four characters in a file.
constexpr OSType kToneTagColor = Fcc("ColO");
constexpr OSType kToneTagGray = Fcc("GraY");
constexpr UInt32 kToneInfoVersion = 8;
constexpr int kToneChannels = 4;         // master, red, green, blue
constexpr int kToneMaxCurvePoints = 15;  // slots of one channel

// The gammas lie on 4-byte boundaries only.
#pragma pack(push, 4)
struct SToneInfo {
  OSType tag;       // kToneTagColor in the colour modes, else kToneTagGray
  UInt32 version;   // kToneInfoVersion
  SInt32 reserved;  // carried over, never interpreted

  UInt32 briContChannel;
  SInt32 brightness[kToneChannels];  // 128 neutral
  SInt32 contrast[kToneChannels];    // 128 neutral

  UInt32 gammaChannel;
  double gamma[kToneChannels];  // two decimals

  UInt32 levelsChannel;
  UInt32 black[kToneChannels];
  UInt32 middle[kToneChannels];
  UInt32 white[kToneChannels];
  UInt32 gray[kToneChannels];

  UInt32 curveChannel;
  // Output level in v, input level in h; slots past the count are not settings.
  Point points[kToneChannels][kToneMaxCurvePoints];
  SInt16 pointCount[kToneChannels];
  UInt16 preset[kToneChannels];  // the preset menu's value

  double inverseGamma[kToneChannels];  // 1 / gamma, derived on loading
};
#pragma pack(pop)

static_assert(sizeof(SToneInfo) == kToneInfoSize);
static_assert(offsetof(SToneInfo, version) == 4);
static_assert(offsetof(SToneInfo, reserved) == 8);
static_assert(offsetof(SToneInfo, briContChannel) == 12);
static_assert(offsetof(SToneInfo, brightness) == 16);
static_assert(offsetof(SToneInfo, contrast) == 32);
static_assert(offsetof(SToneInfo, gammaChannel) == 48);
static_assert(offsetof(SToneInfo, gamma) == 52);
static_assert(offsetof(SToneInfo, levelsChannel) == 84);
static_assert(offsetof(SToneInfo, black) == 88);
static_assert(offsetof(SToneInfo, middle) == 104);
static_assert(offsetof(SToneInfo, white) == 120);
static_assert(offsetof(SToneInfo, gray) == 136);
static_assert(offsetof(SToneInfo, curveChannel) == 152);
static_assert(offsetof(SToneInfo, points) == 156);
static_assert(offsetof(SToneInfo, pointCount) == 396);
static_assert(offsetof(SToneInfo, preset) == 404);
static_assert(offsetof(SToneInfo, inverseGamma) == 412);
