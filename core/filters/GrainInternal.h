// Private to the grain filter: its kernels, ring and line routines. Other
// filter modules use the same names for their own things, so everything here
// stays inside namespace gercg.
#pragma once

#include <climits>
#include <vector>

#include "core/filters/GrainFilter.h"

namespace gercg {

// Kernels span dx and dy from -16 to 16; the ring holds at most 33 rows.
constexpr int kKernelHalf = 16;
constexpr int kKernelSpan = 2 * kKernelHalf + 1;
constexpr int kMaxRingRows = 33;
constexpr SInt32 kNoOffset = INT32_MIN;  // a ring slot the ring does not have

// One kernel point and its byte offset for every ring slot: offset[j] leads
// from pixel x of ring row j to the point's pixel.
struct tagFILTER_POINT {
  SInt32 dx;
  SInt32 dy;
  SInt32 offset[kMaxRingRows];
};

enum PointList { kAllPoints = 0, kInteriorPoints = 1, kRightEdge = 2, kLeftEdge = 3 };

struct tagFILTER_INFO {
  UInt8 mask[kKernelSpan][kKernelSpan];  // [dy + 16][dx + 16], 1 marks a point
  UInt8 top, bottom, left, right;        // extents; 0 for an empty kernel
  UInt16 count;
  // Each in order dy, then dx; the last entry's offsets are all kNoOffset.
  std::vector<tagFILTER_POINT> list[4];
};

// The line ring.
struct tagRASTER_INFO {
  UInt32 ImageWidth;
  UInt32 RingRows;  // top + bottom extent + 1
  UInt32 XResolution, YResolution;
  UInt16 SamplesPerPixel, BitsPerSample;
  UInt32 RowBytes;
  UInt32 RingSize;
  UInt8* Ring;
  UInt8* Row[kMaxRingRows];  // null beyond RingRows
  UInt32 NextInputSlot;
  UInt32 NextOutputSlot;
};

// Where the border routine takes over: left zone [0, LeftEnd), right zone
// [RightStart, Width), top zone [0, TopEnd), bottom zone [BottomStart, Height).
struct tagZONE_INFO {
  UInt32 LeftStart, LeftEnd, RightStart, Width;
  UInt32 TopStart, TopEnd, BottomStart, Height;
  UInt32 RowsReceived, RowsOutput;
};

void FilterClear(tagFILTER_INFO* kernel);
void FilterSetCircleSeep(tagFILTER_INFO* kernel, double radius);
void FilterSetCircle(tagFILTER_INFO* kernel, double radius);
void FilterScope(tagFILTER_INFO* kernel);
void FilterCalcOffset(tagFILTER_INFO* kernel, const tagRASTER_INFO& ring);
void InitWeightTable(tagGERCG_PARAM* param);
void InitAbsDiff();

// Each ring row split into one array a channel for the block routines, made
// once per row the first time a centre row needs it.
struct Planes {
  UInt32 stride;             // elements a plane
  UInt8* memory;             // levels of every slot, then samples (1 or 2 bytes each)
  UInt8 reach[2];            // rows above and below a pixel the block routines read
  UInt32 rows;               // slots: row y's planes are in slot y % rows
  SInt64 row[kMaxRingRows];  // the image row a slot's planes hold; -1 for none
  // Weights between each pixel and its forward seep points, for the last
  // rows (one slot per seep row below the pixel, and its own); or null.
  UInt8* weights;
  UInt32 weightPoints;  // forward seep points: half of them
  UInt32 weightRows;
  SInt64 weightRow[kMaxRingRows];  // the image row a slot holds; -1 for none
  SInt64 pointsRow;                // the row the block routines' points were set for; -1 for none
  bool weightsSet;                 // the block routines' weight tables are the image's
};

// The module's state, for the line routines and for tests.
struct State {
  tagGERCG_PARAM param;
  tagGERCG_IMAGE_INFO image;
  tagFILTER_INFO seep;
  tagFILTER_INFO histogram;
  UInt8 maxScope[4];  // top, bottom, left, right
  tagRASTER_INFO ring;
  tagZONE_INFO zone;
  tagGERCG_LINE_INFO lastLine;
  UInt8 (*line)(tagGERCG_LINE_INFO*);
  bool ringAllocated;
  Planes planes;
  bool ringRowsOnly;    // tests: no planes, as when there is no memory for them
  bool weighEveryPair;  // tests: no weights kept per row, as when there is no memory for them
};
State& S();

// |a - b| for a * 256 + b.
extern UInt32 s_Difference[65536];

// Allocates the planes for the ring just set up, or frees them (on = false);
// false when memory runs out.
bool SetUpPlanes(bool on);

UInt8 CopyLine(tagGERCG_LINE_INFO* line);
UInt8 GercGLine8(tagGERCG_LINE_INFO* line);
UInt8 GercGLine16(tagGERCG_LINE_INFO* line);
UInt8 GercGLine24(tagGERCG_LINE_INFO* line);
UInt8 GercGLine48(tagGERCG_LINE_INFO* line);

}  // namespace gercg
