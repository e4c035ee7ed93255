// Colour masking: the 3 x 9 matrices that mix each pixel's red, green and
// blue samples to correct the scanner's colour. The device applies the
// download table in hardware; the software table (SMasking) is applied to
// preview and final-scan pixels by UImage::DoMaskingImage. Coefficients use
// 8192 = 1.0; within a row they weigh R, G, B, R², G², B², R·G, G·B, B·R.
#pragma once

#include "platform/MacTypes.h"

constexpr int kMaskingTerms = 9;
constexpr int kMaskingRows = 3;
constexpr int kMaskingEntries = kMaskingTerms * kMaskingRows;  // 27
constexpr SInt32 kMaskingUnit = 8192;
// The record type of a software-masking query.
constexpr UInt32 kSoftMaskingRecordType = 0x10000007;
// Flags of the queries: the first set, or the second set when the caller's
// flag byte is set.
enum : UInt32 {
  kSoftMaskingFlag = 1,
  kDownloadMaskingFlag = 2,
  kSoftMaskingFlag2 = 16,
  kDownloadMaskingFlag2 = 32,
};

// The software table: 3 or 9 terms used, three rows of nine coefficients.
struct SMasking {
  SInt32 terms;
  SInt32 coefficient[kMaskingRows][kMaskingTerms];
};
