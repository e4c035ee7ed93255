// Private to the grain filter: the centre routine over whole blocks of
// pixels. The rows around the one being written are split into one array a
// channel ("planes"), so one instruction compares or adds many pixels at once.
// Levels are stored biased by 128 so that bytes compare as signed numbers.
// The AVX-512 build, which splits its own rows, also stores 16-bit samples
// moved by 32768, so they multiply as signed numbers.
//
// Built twice, for the baseline processor and for AVX2; the caller picks one.
// Both builds use raw pointers and builtins only, so no shared inline code is
// compiled for AVX2.
#pragma once

#include "platform/MacTypes.h"

namespace gercg {

// Every plane starts this many elements before pixel 0 and runs this many
// past the last pixel, so a block that overruns the row on the right reads
// padding, never beyond the allocation.
constexpr UInt32 kPlaneLead = 16;
constexpr UInt32 kPlaneTail = 192;

struct BlockRow {
  UInt32 x0, x1;                  // pixels of the row to write
  UInt32 limit;                   // an extreme has fewer than this below or above it (below 32768)
  bool all;                       // every pixel is an extreme: no counting
  UInt32 histPoints, seepPoints;  // histogram points besides the centre; seep points
  // The row's own planes, indexed by pixel: levels and samples (UInt8 or UInt16).
  const SInt8* level[3];
  const void* sample[3];
  // Per channel, then per point: the plane of the point's row moved by its dx.
  const SInt8* const* histLevel;
  const SInt8* const* seepLevel;
  const void* const* seepSample;
  // A row's planes of one channel lie this many elements after the last
  // channel's, levels and samples alike: the widest build takes channel 0's
  // pointer of each point and reaches the others from it.
  UInt32 planeStride;
  const SInt32* weight;  // by the levels' summed difference (grey: the colour table at 3 d)
  // The same weights as bytes, 768 of them, and the first difference from
  // which every weight is zero (or the largest difference there is).
  const UInt8* weightBytes;
  UInt32 weightCap;
  // Or null: per seep point, indexed by pixel, its weight, kept per row.
  const UInt8* const* seepWeight;
  void* result[3];  // per channel, indexed by pixel: the row before interleaving
  void* out;        // interleaved, as the ring rows
};

// A weight for every pixel of [x0, x1) in a row and each of its forward seep
// points (those below it, or right of it in its row): a pixel's weight to a
// point is the point's to the pixel, so each pair is weighed once.
struct WeightRow {
  UInt32 x0, x1;
  UInt32 points;
  const SInt8* level[3];           // the row's own level planes
  const SInt8* const* pointLevel;  // per channel, then per point, moved by its dx
  UInt32 planeStride;              // as in BlockRow
  const UInt8* weightBytes;
  UInt32 weightCap;
  UInt8* const* out;  // per point, indexed by pixel
};
void WeightRowAvx512(const WeightRow& job, UInt32 channels);

// channels 1 or 3, bits 8 or 16.
void BlockRowBaseline(const BlockRow& row, UInt32 channels, UInt32 bits);
void BlockRowAvx2(const BlockRow& row, UInt32 channels, UInt32 bits);
void BlockRowAvx512(const BlockRow& row, UInt32 channels, UInt32 bits);

// A ring row (width pixels) into its level and sample planes.
void SplitRowBaseline(const void* row, UInt32 width, UInt32 channels, UInt32 bits,
                      SInt8* const* level, void* const* sample);
void SplitRowAvx2(const void* row, UInt32 width, UInt32 channels, UInt32 bits, SInt8* const* level,
                  void* const* sample);
void SplitRowAvx512(const void* row, UInt32 width, UInt32 channels, UInt32 bits,
                    SInt8* const* level, void* const* sample);

namespace {

// The result planes into the interleaved output row. In an unnamed
// namespace: each build compiles its own copy.
template <class Sample, int C>
void Interleave(const BlockRow& r) {
  Sample* __restrict out = static_cast<Sample*>(r.out);
  if constexpr (C == 1) {
    __builtin_memcpy(out + r.x0, static_cast<const Sample*>(r.result[0]) + r.x0,
                     (r.x1 - r.x0) * sizeof(Sample));
  } else {
    const Sample* __restrict a = static_cast<const Sample*>(r.result[0]);
    const Sample* __restrict b = static_cast<const Sample*>(r.result[1]);
    const Sample* __restrict d = static_cast<const Sample*>(r.result[2]);
    for (UInt32 x = r.x0; x < r.x1; ++x) {
      out[3 * size_t(x)] = a[x];
      out[3 * size_t(x) + 1] = b[x];
      out[3 * size_t(x) + 2] = d[x];
    }
  }
}

}  // namespace

}  // namespace gercg
