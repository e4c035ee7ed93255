// Descreen: removes the dot screen of printed documents from a reflective
// final scan. The scan is read at a higher resolution than asked for; each
// band is low-pass filtered with a 13 x 13 pattern chosen by scanner model,
// resolution and reduction, and every x-th pixel of every y-th row is kept,
// so the image is smoothed and reduced by whole factors of 1 to 4. The module
// holds the rows the next band's filtering needs. Its model table and
// patterns are built in.
//
// Module state lives in statics: one image at a time, from the scan thread.
// Not reentrant.
#pragma once

#include "platform/MacTypes.h"

enum MoireStatus : UInt8 {
  kMoireOK = 0,
  kMoireBadChannels = 16,
  kMoireBadBits = 17,
  kMoireBadWidth = 18,
  kMoireBadRowBytes = 19,
  kMoireBadHeight = 20,
  kMoireBadXResolution = 21,
  kMoireBadYResolution = 22,
  kMoireNoTableRow = 23,       // the model has no row for these resolutions and reductions
  kMoireBadReduction = 32,
  kMoireNarrowBand = 33,       // band narrower than the x reduction
  kMoireBadFirst = 48,
  kMoireBadLast = 49,
  kMoireUnknownModel = 64,
  kMoireNoMemory = 224,
  kMoireBadState = 240,        // missing buffer, alignment, or a band outside an open image
};

// A band, or the module's output.
struct tagMOIRE_IMAGE_INFO {
  UInt16 channels;  // 1 grey, 3 colour
  UInt16 bits;      // 8 or 16 per sample, host order
  UInt32 width;
  UInt32 rowBytes;
  UInt32 rows;
  UInt32 xResolution;
  UInt32 yResolution;
  UInt16 alignment;  // row bytes are a multiple of it; for the output, the one wanted
};

constexpr int kMoirePatternSide = 13;
constexpr int kMoirePatternBytes = kMoirePatternSide * kMoirePatternSide;

// Fills `destination` for a whole input image reduced by the ratios and
// returns its size in bytes; 0 for a record that cannot be reduced, 16 for
// bad channels and 17 for bad bits (check those first: a status is not a
// size).
UInt32 MoireCalcDestImage(tagMOIRE_IMAGE_INFO* destination, const tagMOIRE_IMAGE_INFO* source,
                          UInt32 xRatio, UInt32 yRatio);

// Filters and reduces one band; writes the rows that are ready from the start
// of `destinationBuffer` (up to (band rows + 6) / yRatio rounded up) and sets
// `destination` to them. `first` is 1 on an image's first band, `last` 1 on
// its last. `identity` is the scanner model's identity string.
UInt8 MoireExecute(tagMOIRE_IMAGE_INFO* destination, void* destinationBuffer,
                   const tagMOIRE_IMAGE_INFO* source, const void* sourceBuffer, UInt32 xRatio,
                   UInt32 yRatio, UInt8 first, UInt8 last, const UInt8* identity);

// Ends an image early: forgets and frees the kept rows.
UInt8 MoireCancel();

// The pattern of the model's first row for these input resolutions and
// reductions; -1 when the model or the row is missing.
SInt32 MoireGetTable(UInt32 xResolution, UInt32 yResolution, UInt32 xRatio, UInt32 yRatio,
                     const UInt8* identity);
// Sets the pattern of that row (0 to 15); -1 when the model is missing.
SInt32 MoireSetTable(UInt32 xResolution, UInt32 yResolution, UInt32 xRatio, UInt32 yRatio,
                     UInt8 pattern, const UInt8* identity);

// Copies pattern `index` out (169 bytes, row by row) and returns its sum.
SInt32 MoireGetFilterPattern(SInt32 index, UInt8* pattern);
// Replaces pattern `index`; -1 for an index outside 0 to 15 or a weight
// above 32; else its sum.
SInt32 MoireSetFilterPattern(SInt32 index, const UInt8* pattern);
