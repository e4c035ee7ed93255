// The defect map and the covering stages' shared pieces.
#pragma once

#include "correction/dustremoval/DustInternal.h"

// Map values: what became of each pixel.
enum tagDUST_MARK : UInt8 {
  kDustMarkDefect = 0,      // found by detection
  kDustMarkExpanded = 1,    // added by expansion
  kDustMarkHorizontal = 4,  // covered by a horizontal pattern in this pass
  kDustMarkVertical = 8,    // covered by a vertical pattern in this pass
  kDustMarkOctagon = 16,    // covered by the eight-direction mean
  kDustMarkLine = 32,       // covered by line interpolation
  kDustMarkPattern = 64,    // covered by a pattern
  kDustMarkClean = 255,
};

// One band's images and settings as the stages see them. Map line y lies
// over visible line y + d, for the lines where both exist.
struct DustCoverContext {
  UInt8* visible;
  const tagDUST_IMAGE_INFO* vi;
  UInt8* map;
  const tagDUST_IMAGE_INFO* mi;
  const tagDUST_CORRECT_PARAM* param;
  int d;             // vertical offset in lines
  long first, last;  // paired map lines, inclusive (first > last: none)
  UInt32 maxSample;  // 255 or 65535
  UInt32 unit;       // 1, or 256 for 16-bit samples
  UInt16 interval;
  DustStageProgress progress;

  UInt8* MapLine(UInt32 y) const { return map + size_t(y) * mi->bytesPerLine; }
  UInt8& MapAt(long x, long y) const { return map[size_t(y) * mi->bytesPerLine + size_t(x)]; }
  int Channels() const { return vi->channels > 3 ? 3 : vi->channels; }
  // The visible pixel under map pixel (x, y).
  void Read(long x, long y, UInt32 s[3]) const {
    ReadDustPixel(visible, vi, UInt32(x), UInt32(y + d), s);
  }
};

UInt16 CalcBlockThreshold(const UInt32* histogram, UInt64 n, double sum, double sumSquares,
                          double kB, UInt16 method);
float CalcBlockDeviation(UInt64 n, double sum, double sumSquares);
UInt8 BlockingDetectDefect(DustCoverContext& c, UInt16 T, double kB, double m);
// Half-widths w[0..radius] of a digital disc.
void MakeSearchPattern(int radius, int* w);
UInt8 ExpandDefect(DustCoverContext& c);
// Replaces the visible pixel under map pixel (x, y) unless the darkness
// conditions say no; marks the map either way.
void CorrectPixel(DustCoverContext& c, long x, long y, const UInt32 value[3], UInt8 mark);
// The first pixel of map value at least 16 from (x0, y0) in a direction
// (0 right, then clockwise in steps of 45 degrees with lines growing down).
bool OctagonSearch(const DustCoverContext& c, long x0, long y0, int direction, int reach,
                   UInt32 found[3], int* distance);
UInt8 PatternCoverDefect(DustCoverContext& c);
UInt8 OctagonDiagonalDefect(DustCoverContext& c);
UInt8 OctagonCoverDefect(DustCoverContext& c);
UInt8 CoverDefect(DustCoverContext& c);
UInt8 AverageDefect(DustCoverContext& c);
