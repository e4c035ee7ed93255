// Private to descreen: its filter record and table look-ups. Other filter
// modules use the same names for their own things, so everything here stays
// inside namespace moire.
#pragma once

#include "core/filters/Descreen.h"

namespace moire {

constexpr int kCentre = 6;
constexpr int kMaxTaps = 170;
constexpr SInt32 kNoOffset = SInt32(0x80000000);

struct tagTAP {
  SInt32 dx, dy;
  UInt32 weight;
  SInt32 offset;
};

enum TapList { kAllTaps = 0, kInteriorTaps = 1, kRunEnds = 2, kRunStarts = 3 };

struct tagFILTER_INFO {
  UInt32 weight[kMoirePatternSide][kMoirePatternSide];  // [row][column], centre at 6, 6
  UInt32 total;
  SInt32 top, bottom, left, right;  // extents over the non-zero weights
  SInt32 count[4];
  tagTAP list[4][kMaxTaps + 1];     // each ends with weight 0 and kNoOffset
};

// The model number of an identity string, or -1.
SInt32 CheckDevice(const UInt8* identity);
// The position of a resolution in the supported list, or -1.
SInt32 CheckResolution(UInt32 resolution);
// The sum of pattern `index`.
SInt32 CalcScale(SInt32 index);
void SetFilterPattern(tagFILTER_INFO* info, SInt32 index);
void SetFilterInfo(tagFILTER_INFO* info);
// Whether a filter takes the running sum at these reductions.
bool UsesRunningSum(const tagFILTER_INFO& info, UInt32 xRatio, UInt32 yRatio);

// What a test may look at.
struct Probe {
  bool keptBuffer;       // the kept rows' buffer is allocated
  bool runningSum;       // the image's centre function is the running sum
  UInt32 keptFirst, keptCount;
  UInt32 allocations;    // kept buffers made since the program started
};
Probe Look();

// Runs the direct centre function in place of the running sum, for tests
// that compare the two.
void ForceDirect(bool direct);

}  // namespace moire
