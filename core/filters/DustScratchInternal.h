// Private types and routines of the dust and scratch removal. The unsharp
// mask and the grain filter use some of the same names for other things, so
// everything here lives in its own namespace.
#pragma once

#include <cstring>

#include "core/filters/DustScratch.h"

namespace murl2 {

// Little-endian values at any byte address, as the parameter container has them.
UInt16 GetWordIntel(const void* p);
UInt32 GetDwordIntel(const void* p);
void SetWordIntel(void* p, UInt16 value);
void SetDwordIntel(void* p, UInt32 value);

constexpr int kMaxHalf = 32;                 // largest window half-size
constexpr int kGridSide = 2 * kMaxHalf + 3;  // the grid keeps an empty ring round the window
constexpr int kMaxPoints = (2 * kMaxHalf + 1) * (2 * kMaxHalf + 1);
constexpr SInt32 kListEnd = SInt32(0x80000000u);

enum : UInt8 { kInWindow = 1, kRightOut = 2, kLeftOut = 4, kAboveOut = 8, kBelowOut = 16 };
enum ListKind { kAll, kInterior, kRightEdge, kLeftEdge, kBoundary, kListCount };

// The window round the examined pixel: its shape as a grid of flags, the
// displacement of every point, and per list the byte offsets from the
// examined pixel in a buffer of the image's row length.
struct tagFILTER_INFO {
  UInt8 attribute[kGridSide][kGridSide];  // [dy + 33][dx + 33]
  SInt32 dx[kMaxPoints];
  SInt32 dy[kMaxPoints];
  UInt16 count[kListCount];
  SInt32 offset[kListCount][kMaxPoints + 1];
};

void FilterMakeCircle(tagFILTER_INFO* filter, double radius);
void FilterMakeSquare(tagFILTER_INFO* filter, double radius);
void FilterSetAttribute(tagFILTER_INFO* filter);
void FilterCalcOffset(tagFILTER_INFO* filter, const tagMURL2_IMAGE_INFO* image);

// The points a histogram kept without the window's right edge (the interior
// list) loses and gains when it moves down a line: offsets from the pixel
// on the line it leaves and on the line it reaches, each list ended by
// kListEnd.
struct SRowEdges {
  UInt16 aboveCount, belowCount;
  SInt32 above[kMaxPoints + 1];
  SInt32 below[kMaxPoints + 1];
};
void FilterCalcRowEdges(const tagFILTER_INFO* filter, const tagMURL2_IMAGE_INFO* image,
                        SRowEdges* edges);

// Photo windows of the cross and the 3 x 3 and 5 x 5 squares are sorted
// for each pixel instead of kept as histograms.
inline bool PhotoWindowSorted(const tagFILTER_INFO& filter) {
  const int n = filter.count[kAll];
  return n == 5 || n == 9 || n == 25;
}

// The window as runs of points side by side on one row, for painting it a
// row at a time.
struct SWindowRows {
  struct Row {
    SInt16 dy, dx;  // first point
    UInt16 length;
  };
  UInt16 count;
  Row row[kMaxPoints];
};
void FilterCalcRows(const tagFILTER_INFO* filter, SWindowRows* rows);

// The levels of one channel in the window. The two hints are bounds that no
// occupied bin lies outside, so the extremes are found without a full walk.
struct tagLOCAL_HISTOGRAM {
  UInt32 bin[256];
  UInt32 count;
  UInt32 half;
  UInt8 median;
  UInt8 minimum;
  UInt8 maximum;
  UInt8 lowHint;
  UInt8 highHint;
};

void ResetLocalHistogram(tagLOCAL_HISTOGRAM* histogram);
UInt8 CalcMedianLevel(tagLOCAL_HISTOGRAM* histogram, UInt8 level);

// The pixel formats: samples per pixel and whether a sample is 16 bits, of
// which the high byte is the level.
template <int Channels, bool Wide>
struct Format {
  static constexpr int kBytes = Channels * (Wide ? 2 : 1);
  static constexpr int kDecision = Channels == 3 ? 1 : 0;  // green decides in colour

  static UInt16 Sample(const UInt8* pixel, int c) {
    if constexpr (Wide) {
      UInt16 v;
      std::memcpy(&v, pixel + 2 * c, 2);
      return v;
    } else {
      return pixel[c];
    }
  }
  static UInt8 Level(const UInt8* pixel, int c) {
    if constexpr (Wide)
      return UInt8(Sample(pixel, c) >> 8);
    else
      return pixel[c];
  }
  static void Store(UInt8* pixel, int c, UInt8 level) {
    if constexpr (Wide) {
      const UInt16 v = UInt16(level * 257);
      std::memcpy(pixel + 2 * c, &v, 2);
    } else {
      pixel[c] = level;
    }
  }
};

// The widest vector in bytes (64, 32 or 16) the rules use at the processor
// level in force (vx::CurrentProcessorLevel).
int VectorWidth();

struct tagLINE_INFO {
  UInt32 x0;  // first pixel
  UInt32 x1;  // end pixel, exclusive
  UInt32 y;   // image line
};

UInt8 PhotoLine8(const tagLINE_INFO* line);
UInt8 PhotoLine16(const tagLINE_INFO* line);
UInt8 PhotoLine24(const tagLINE_INFO* line);
UInt8 PhotoLine48(const tagLINE_INFO* line);
UInt8 TextLine8(const tagLINE_INFO* line);
UInt8 TextLine16(const tagLINE_INFO* line);
UInt8 TextLine24(const tagLINE_INFO* line);
UInt8 TextLine48(const tagLINE_INFO* line);

// One tone window: its linear and its encoded levels, first and last.
struct SToneWindow {
  UInt32 firstLinear, lastLinear, firstEncoded, lastEncoded;
};
constexpr int kToneWindows = 258;  // up to 257 windows and the end mark

// Margins of the examined area: top, bottom, left, right.
struct SFilterScope {
  UInt16 top, bottom, left, right;
};

struct SParking;
struct SJumpRows;
struct SNearBlocks;

// The module's state: the settings and window of the current image, the
// lines kept between bands, the buffers of the current call and the output
// of the previous one.
struct SModuleState {
  tagMURL2_PARAM param{};
  SToneWindow toneWindows[3][kToneWindows];  // red, green, blue
  UInt16 toneStarts[3][256];                 // per level, the first window reaching it
  SInt16 toneReach[3][256];     // per level, the highest end of a window starting at or below it
  UInt8 toneAround[3][256][2];  // per level, the tone window reaching furthest either side of it
  UInt8 toneSteps[3][256][2];   // per guess count's first step, its medians' tone windows' span
  tagFILTER_INFO filter;
  SRowEdges rowEdges;
  SWindowRows windowRows;
  SFilterScope scope{};
  UInt8 (*lineRoutine)(const tagLINE_INFO*) = nullptr;
  bool imageOpen = false;  // a first band was taken and the last is still to come
  tagMURL2_IMAGE_INFO firstBand{};
  tagMURL2_IMAGE_INFO keepInfo{};
  UInt8* keep = nullptr;
  // The text rule keeps lines in two buffers in turn: the kept lines of a
  // call become the next call's work buffer in place, with room after them
  // for the band lines it holds, and the buffer they leave takes that call's
  // kept lines. `keepLines` is the room of each; `workIsKeep` says the work
  // buffer is one of them; `keepDirty` is the most lines either has held as
  // the work buffer, so lines past fewer held ones may not be clear.
  UInt8* spareKeep = nullptr;
  UInt32 keepLines = 0;
  bool workIsKeep = false;
  UInt32 keepDirty = 0;
  tagMURL2_IMAGE_INFO workInfo{};
  UInt8* work = nullptr;
  // The work buffer holds the work image's first `workLines` lines; the
  // rest are read in the band itself, where the caller holds them, after
  // `bandFrom` kept lines. A line from `inPlaceFrom` on has its whole
  // window, and the line above it, in the band.
  UInt32 workLines = 0;
  const UInt8* band = nullptr;
  UInt32 bandFrom = 0;
  UInt32 inPlaceFrom = ~UInt32(0);
  tagMURL2_IMAGE_INFO* destInfo = nullptr;
  UInt8* dest = nullptr;
  tagMURL2_IMAGE_INFO lastDestInfo{};
  // Text rule: the darkest and lightest level of the window round every
  // pixel of the lines corrected in the current call.
  UInt8* extremes = nullptr;
  UInt8* windowMin = nullptr;
  UInt8* windowMax = nullptr;
  UInt8* levels = nullptr;  // the deciding channel's level of every pixel there
  // The darkest and lightest level of the window's column through every
  // pixel there (square windows; null otherwise).
  UInt8* columnMin = nullptr;
  UInt8* columnMax = nullptr;
  // With column extremes, the window extremes are made from them as each
  // line is examined, into one line (windowMin, windowMax) that is still in
  // the cache when the line reads it; `lineWork` holds their passes.
  bool windowsByLine = false;
  UInt8* lineWork = nullptr;
  UInt32 extremesFirstLine = 0, extremesEnd = 0;
  // The deciding level of the output as painted so far, laid out as the
  // levels (which it equals until a speck is painted), and the bytes of both
  // from the window's first row.
  UInt8* outputLevels = nullptr;
  bool outputLevelsFilled = false;
  size_t levelsBytes = 0;
  // Per column, the line after the last one a speck's window painted in the
  // current call reached (0 for none).
  UInt32* paintedEnd = nullptr;
  // The block of the planes is held from call to call, `extremesRoom`
  // bytes, with the output's levels of the lines a call keeps at
  // `keptLevels`, from line `keptLevelsFirst` on: they begin the next call's
  // levels, its work image starting with those lines as this call left them.
  UInt32 extremesRoom = 0;
  const UInt8* keptLevels = nullptr;
  UInt32 keptLevelsFirst = 0, keptLevelsRows = 0;
  // Text rule: the levels' `levelRows` rows from line `levelsFirstLine` on
  // start at `levelPlane` once the block is set up for the call
  // (`levelsStarted`); rows before `levelsNext` hold their levels.
  bool levelsStarted = false;
  UInt8* levelPlane = nullptr;
  UInt32 levelsFirstLine = 0, levelRows = 0, levelsNext = 0;
  // Photo rule: histograms of windows left at the end of runs, for the runs
  // of the next line of the same call.
  SParking* parking = nullptr;
  // Photo rule: the cluster tests and the guess counts of the lines so far,
  // halved a line, which tell whether a guess count's span is worth counting.
  UInt32 clusterTests = 0, guessCounts = 0;
  // Photo rule, 48-bit colour: the levels of the last lines' rows as
  // channel planes, for the jump maps of the next lines, kept from call to
  // call of an image.
  SJumpRows* jumpRows = nullptr;
  // Photo rule, 48-bit colour: counts of the rows of blocks of a line,
  // kept from call to call of an image.
  SNearBlocks* nearBlocks = nullptr;
};

SModuleState& State();

// The address of image pixel (x, y) in a buffer described by `info`.
inline UInt8* CalcAdrsAt(const tagMURL2_IMAGE_INFO& info, void* buffer, UInt32 x, UInt32 y) {
  return static_cast<UInt8*>(buffer) + size_t(y - info.OriginY) * info.BytesPerLine +
         size_t(x - info.OriginX) * (info.BitsPerPixel / 8);
}

// The buffer line `y` of the work image and its window lie in (the work
// buffer, or the band), its size, and the line's first byte there.
struct SHeldLine {
  const UInt8* buffer;
  size_t bytes;
  const UInt8* row;
};
inline SHeldLine HeldLine(const SModuleState& s, UInt32 y) {
  const size_t rowBytes = s.workInfo.BytesPerLine;
  const UInt32 i = y - s.workInfo.OriginY;
  if (i < s.inPlaceFrom) return {s.work, s.workLines * rowBytes, s.work + i * rowBytes};
  return {s.band, (s.workInfo.ImageLength - s.bandFrom) * rowBytes,
          s.band + (i - s.bandFrom) * rowBytes};
}

// Line `i` of the work image (counted from its first line).
inline const UInt8* WorkLine(const SModuleState& s, UInt32 i) {
  const size_t rowBytes = s.workInfo.BytesPerLine;
  return i < s.workLines ? s.work + i * rowBytes : s.band + (i - s.bandFrom) * rowBytes;
}

// Prepares the window extremes of the text rule for lines [firstLine, end)
// of the work image, and frees them.
UInt8 PrepareTextExtremes(UInt32 firstLine, UInt32 end);
// Sets up the same block ahead of the fill.
UInt8 StartTextLevels(UInt32 firstLine, UInt32 end);
void FreeTextExtremes();
// Frees the block of the planes, held between the calls of an image.
void FreeKeptLevels();
// Prepares the parked windows of the photo rule for one call, and frees them.
void PreparePhotoParking(UInt32 width);
void FreePhotoParking();
// Prepares the planes of the photo rule's jump maps for one call of lines
// [x0, x1), and frees them; they are kept from call to call of an image.
void PreparePhotoJumps(UInt32 x0, UInt32 x1, UInt32 first, UInt32 end, bool ahead);
void FreePhotoJumps();
// Frees the row counts the photo rule keeps for an image.
void FreeNearBlocks();
// Makes the jump maps of work lines [from, to), just filled, ahead of the
// walk (with the maps made ahead prepared).
void MakePhotoJumps(UInt32 from, UInt32 to);
// Copies work line `i`, `bytes` bytes, from `from` to `to` and `also`
// (either null) and makes its jump map from the same reads, when its map
// is made ahead; false, copying nothing, when the caller is to copy it and
// make its map with MakePhotoJumps.
bool CopyMakingPhotoJumps(UInt32 i, const UInt8* from, UInt8* to, UInt8* also, size_t bytes);

// Fills the tone-window table of one channel.
void MakeToneWindows(SToneWindow* table, UInt8 width, double gamma);
// Per level, the index of the first tone window whose last encoded level reaches it.
void MakeToneStarts(const SToneWindow* table, UInt16* start);
// Per level, the highest last encoded level of the tone windows whose first
// encoded level is at most it (-1 when there is none): levels a to b share a
// window exactly when reach[a] >= b.
void MakeToneReach(const SToneWindow* table, SInt16* reach);
// Per level, the first and last encoded level of the tone window holding it
// with the widest margin on its narrower side (an empty range when none does).
void MakeToneAround(const SToneWindow* table, UInt8 (*around)[2]);
// Per first step of a guess count, the first and last encoded level of the
// tone windows holding any median its steps can find.
void MakeToneSteps(const SToneWindow* table, const UInt16* start, const SInt16* reach,
                   UInt8 (*span)[2]);

}  // namespace murl2
