// The scanner's static tables: device resolutions for an output resolution,
// the default resolution lists and the crop size limits.

#include <algorithm>
#include <iterator>

#include "core/device/CScanner.h"

// Light-path mask, bound of the output resolution (-1 none), device x, y.
const SResRow CScanner::sScanResolutions[] = {
    {3, 75, 75, 75},       {3, 150, 150, 150},    {3, 300, 300, 300},  {3, 600, 600, 600},
    {3, 1200, 1200, 1200}, {3, 2400, 2400, 2400}, {3, -1, 2400, 4800},
};
// With dust removal.
const SResRow CScanner::sMurlResolutions[] = {
    {1, 300, 300, 300},    {3, 600, 600, 600},  {3, 1200, 1200, 1200},
    {3, 2400, 2400, 2400}, {3, -1, 2400, 2400},
};
// Read by a descreen scan; film has no descreen (the last row).
const SResRow CScanner::sDescreenResolutions[] = {
    {1, 150, 300, 300},    {1, 600, 600, 600},  {1, 1200, 1200, 1200},
    {1, 2400, 2400, 2400}, {1, -1, 2400, 2400}, {2, -1, 0, 0},
};
// Made by the descreen filter.
const SResRow CScanner::sDescreenOutputResolutions[] = {
    {1, 75, 75, 75},       {1, 150, 150, 150},  {1, 200, 200, 200},
    {1, 300, 300, 300},    {1, 600, 600, 600},  {1, 1200, 1200, 1200},
    {1, 2400, 2400, 2400}, {1, -1, 2400, 2400}, {3, -1, 0, 0},
};
// The infrared pass of film dust removal.
const SResRow CScanner::sMurlIrResolutions[] = {
    {3, 600, 600, 600},
    {3, -1, 1200, 1200},
};

// The counts come from the arrays themselves, so adding a row needs no second edit.
const SInt32 CScanner::sNumOfScanResolutions = std::size(sScanResolutions);
const SInt32 CScanner::sNumOfMurlResolutions = std::size(sMurlResolutions);
const SInt32 CScanner::sNumOfDescreenResolutions = std::size(sDescreenResolutions);
const SInt32 CScanner::sNumOfDescreenOutputResolutions = std::size(sDescreenOutputResolutions);
const SInt32 CScanner::sNumOfMurlIrResolutions = std::size(sMurlIrResolutions);

// GetRealScanRes reads these replaceable pointers, while the two descreen lookups below use the
// fixed tables. A pointer and its count belong together: changing one alone would make the search
// stop early or run past the table.
const SResRow* CScanner::sTargetScanResolutions = sScanResolutions;
const SResRow* CScanner::sTargetMurlResolutions = sMurlResolutions;
const SResRow* CScanner::sTargetDescreenResolutions = sDescreenResolutions;
SInt32 CScanner::sNumOfTargetScanResolutions = std::size(sScanResolutions);
SInt32 CScanner::sNumOfTargetMurlResolutions = std::size(sMurlResolutions);
SInt32 CScanner::sNumOfTargetDescreenResolutions = std::size(sDescreenResolutions);

namespace {

// Only the first count entries of dpi are meaningful; the rest of the ten are zero from the
// initializer.
struct SDefaultDPI {
  SInt32 mode;
  SInt32 count;
  SInt32 dpi[10];
};

const SDefaultDPI sDefaultDPI[] = {
    {0, 1, {75}},    {1, 1, {300}},   {2, 1, {300}},
    {3, 1, {300}},   {4, 1, {600}},   {5, 1, {200}},
    {6, 1, {2400}},  {7, 1, {2400}},  {8, 1, {2400}},
    {9, 1, {2400}},  {10, 1, {1200}}, {11, 1, {75}},
    {12, 1, {150}},  {13, 1, {300}},  {14, 1, {150}},
    {15, 1, {300}},  {16, 1, {1200}}, {17, 5, {25, 2400, 4800, 7200, 9600}},
    {18, 1, {1200}}, {19, 1, {300}},
};

const SCropSize sCropSizeTable[] = {
    {0, 300, 48, 48},
    {1, 300, 2552, 3508},
    {2, 300, 12, 12},
    {3, 300, 10000, 10000},
};

// Rows are found by their mode value and not by position, so their order is free; an unknown mode
// gives null, which both callers handle.
const SDefaultDPI* FindDPI(EDefaultResMode mode) {
  for (const SDefaultDPI& row : sDefaultDPI) {
    if (row.mode == mode) return &row;
  }
  return nullptr;
}

}  // namespace

// The first row that fits wins, so bounds must rise and the -1 row must come after the bounded
// rows for the same light path. In the ordinary table 200 passes over 75 and 150 and gives 300 by
// 300, while 3000 falls through to 2400 by 4800.
void CScanner::GetScanResolution(const SResRow* table, SInt32 count, UInt8 film, SInt32 resolution,
                                 SInt32& x, SInt32& y) {
  // Bit 1 stands for reflective originals and bit 2 for film, so mask 3 serves both. Film at 150
  // dpi with dust removal skips the 300 row, whose mask is 1, and gets 600.
  const SInt32 bit = film ? 2 : 1;
  for (SInt32 i = 0; i < count; ++i) {
    const SResRow& row = table[i];
    if ((row[0] & bit) && (row[1] == -1 || row[1] >= resolution)) {
      x = row[2];
      y = row[3];
      return;
    }
  }
  // Zero means no resolution for this light path; an empty table ends here as well.
  x = y = 0;
}

void CScanner::GetInputDescreenResolution(UInt8 film, SInt32 resolution, SInt32& x, SInt32& y) {
  GetScanResolution(sDescreenResolutions, sNumOfDescreenResolutions, film, resolution, x, y);
}

// Reflective requests above 2400 stop at the 2400 row before the last one. Film matches only the
// final row and so gets zeros.
void CScanner::GetOutputDescreenResolution(UInt8 film, SInt32 resolution, SInt32& x, SInt32& y) {
  GetScanResolution(sDescreenOutputResolutions, sNumOfDescreenOutputResolutions, film, resolution,
                    x, y);
}

// The largest of the ordinary, descreen and dust-removal resolutions, held
// to what descreen and dust removal can work at.
void CScanner::GetRealScanRes(UInt8 film, bool preview, UInt32 resolution, bool descreen, bool dust,
                              UInt32& x, UInt32& y) {
  // Without the limit a huge request would turn negative: 0xFFFFFFFF would become -1 and match the
  // very first row, 75 dpi.
  const SInt32 res = SInt32(std::min<UInt32>(resolution, 0x7FFFFFFF));

  SInt32 sx, sy;
  GetScanResolution(sTargetScanResolutions, sNumOfTargetScanResolutions, film, res, sx, sy);
  if (!preview) {
    // The zeros keep a feature that is off, or one with no row for this light path, from affecting
    // the maximum below.
    SInt32 dx = 0, dy = 0, mx = 0, my = 0;
    if (descreen) {
      GetScanResolution(sTargetDescreenResolutions, sNumOfTargetDescreenResolutions, film, res, dx,
                        dy);
    }
    if (dust) {
      GetScanResolution(sTargetMurlResolutions, sNumOfTargetMurlResolutions, film, res, mx, my);
    }
    // Reflective at 150 dpi with descreen gives 150 from the ordinary table and 300 from the
    // descreen table, so the scan runs at 300. Each axis is chosen separately.
    sx = std::max({sx, dx, mx});
    sy = std::max({sy, dy, my});
    // The ordinary table can answer 2400 by 4800, but the last dust-removal row stops at 2400, so
    // the y value is cut to 2400.
    if (dust && sNumOfTargetMurlResolutions > 0) {
      const SResRow& last = sTargetMurlResolutions[sNumOfTargetMurlResolutions - 1];
      sx = std::min(sx, last[2]);
      sy = std::min(sy, last[3]);
    }
    // The last descreen row is the film row with zeros, and using it as the limit would cut
    // everything to 0. The limit is therefore the row before it, which is why more than one row is
    // required. A replacement table must keep this layout.
    if (descreen && sNumOfTargetDescreenResolutions > 1) {
      const SResRow& last = sTargetDescreenResolutions[sNumOfTargetDescreenResolutions - 2];
      sx = std::min(sx, last[2]);
      sy = std::min(sy, last[3]);
    }
  }
  x = UInt32(sx);
  y = UInt32(sy);
}

SInt32 CScanner::GetDPI(EDefaultResMode mode, SInt32 position) {
  const SDefaultDPI* row = FindDPI(mode);
  // An unknown mode and a position outside the list both give -1. Mode 17 has five values, so
  // position 4 gives 9600 and position 5 gives -1.
  if (!row || position < 0 || position >= row->count) return -1;
  return row->dpi[position];
}

// The pointer leads into the static table, so the caller must not free it. The count is set in
// every case, to 0 along with a null list.
const SInt32* CScanner::GetDPIList(EDefaultResMode mode, SInt32& count) {
  const SDefaultDPI* row = FindDPI(mode);
  count = row ? row->count : 0;
  return row ? row->dpi : nullptr;
}

SCropSize CScanner::GetCropSize(ECropMode mode) {
  for (const SCropSize& row : sCropSizeTable) {
    if (row.mode == mode) return row;
  }
  // An unknown mode gives all zeros instead of an error, so the caller has to recognise an empty
  // size.
  return SCropSize{0, 0, 0, 0};
}
