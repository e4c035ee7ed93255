/*
 * Looks up which processing steps a scan needs, in a constant table keyed by kind of scan, film
 * flag and colour mode. A colour mode becomes one bit through FlowModeBit, Get matches that bit
 * against the rows' masks, and Change keeps the result as the current row. The scan thread later
 * reads that row through Current(), so Change has to run before a scan starts. Rows are handed out
 * as pointers into the static table and outlive the singleton.
 */
#include "core/device/CScanFlow.h"

#include <iterator>

CScanFlow* CScanFlow::sTheScanFlow = nullptr;

// kind, film, mode bits, then flow words 3 to 10.
const SScanFlow CScanFlow::sScanFlow[] = {
    {0, 0, 0x3, 1, 2, 0, 3, 1, 2, 0, 0},     {0, 0, 0x30, 1, 2, 0, 3, 0, 2, 1, 0},
    {0, 0, 0x1000, 1, 2, 0, 3, 0, 0, 1, 1},  {6, 0, 0x1, 2, 4, 0, 0, 0, 0, 0, 0},
    {6, 0, 0x2, 2, 1, 1, 0, 0, 2, 0, 0},     {6, 0, 0x10, 2, 4, 2, 0, 0, 0, 0, 0},
    {6, 0, 0x1000, 2, 1, 2, 0, 0, 0, 0, 1},  {9, 0, 0x1, 2, 2, 0, 3, 0, 2, 0, 0},
    {9, 0, 0x10, 2, 2, 2, 3, 0, 2, 0, 0},    {9, 0, 0x1000, 2, 2, 2, 0, 0, 0, 0, 3},
    {1, 0, 0x3, 1, 2, 0, 3, 0, 3, 0, 0},     {7, 0, 0x1, 1, 2, 0, 0, 0, 0, 0, 0},
    {7, 0, 0x2, 1, 1, 1, 0, 0, 3, 0, 0},     {2, 0, 0x3, 1, 2, 0, 3, 0, 2, 0, 0},
    {2, 0, 0x30, 1, 2, 0, 3, 0, 2, 1, 0},    {2, 0, 0x1000, 1, 2, 0, 3, 0, 0, 1, 1},
    {8, 0, 0x1, 1, 4, 0, 0, 0, 0, 0, 0},     {8, 0, 0x2, 1, 1, 1, 0, 0, 2, 0, 0},
    {8, 0, 0x10, 2, 4, 2, 0, 0, 0, 0, 0},    {8, 0, 0x1000, 2, 1, 2, 0, 0, 0, 0, 1},
    {10, 0, 0x1, 1, 2, 0, 0, 0, 0, 0, 0},    {10, 0, 0x10, 2, 2, 2, 0, 0, 0, 0, 0},
    {10, 0, 0x1000, 2, 2, 2, 0, 0, 0, 0, 3}, {0, 1, 0x3, 1, 1, 1, 0, 1, 2, 0, 0},
    {0, 1, 0x30, 1, 1, 1, 0, 0, 2, 1, 0},    {3, 1, 0x1, 2, 1, 1, 0, 0, 2, 0, 0},
    {3, 1, 0x2, 2, 1, 1, 0, 0, 2, 0, 0},     {3, 1, 0x10, 2, 1, 3, 0, 0, 2, 0, 0},
    {3, 1, 0x20, 2, 1, 3, 0, 0, 2, 0, 0},    {6, 1, 0x1, 2, 4, 0, 0, 0, 0, 0, 0},
    {6, 1, 0x2, 2, 1, 1, 0, 0, 2, 0, 0},     {6, 1, 0x10, 2, 4, 2, 0, 0, 0, 0, 0},
    {6, 1, 0x20, 2, 1, 3, 0, 0, 2, 0, 0},    {9, 1, 0x1, 2, 4, 0, 0, 0, 0, 0, 0},
    {9, 1, 0x2, 2, 1, 1, 0, 0, 2, 0, 0},     {9, 1, 0x10, 2, 4, 2, 0, 0, 0, 0, 0},
    {9, 1, 0x20, 2, 1, 3, 0, 0, 2, 0, 0},    {1, 1, 0x3, 1, 1, 1, 0, 0, 3, 0, 0},
    {4, 1, 0x1, 1, 1, 1, 0, 0, 3, 0, 0},     {4, 1, 0x2, 1, 1, 1, 0, 0, 3, 0, 0},
    {7, 1, 0x1, 1, 2, 0, 0, 0, 0, 0, 0},     {7, 1, 0x2, 1, 1, 1, 0, 0, 3, 0, 0},
    {2, 1, 0x3, 1, 1, 1, 0, 0, 2, 0, 0},     {2, 1, 0x30, 1, 1, 1, 0, 0, 2, 1, 0},
    {5, 1, 0x1, 1, 1, 1, 0, 0, 2, 0, 0},     {5, 1, 0x2, 1, 1, 1, 0, 0, 2, 0, 0},
    {5, 1, 0x10, 2, 1, 3, 0, 0, 2, 0, 0},    {5, 1, 0x20, 2, 1, 3, 0, 0, 2, 0, 0},
    {8, 1, 0x1, 1, 1, 1, 0, 0, 2, 0, 0},     {8, 1, 0x2, 1, 1, 1, 0, 0, 2, 0, 0},
    {8, 1, 0x10, 2, 1, 3, 0, 0, 2, 0, 0},    {8, 1, 0x20, 2, 1, 3, 0, 0, 2, 0, 0},
    {10, 1, 0x1, 1, 1, 1, 0, 0, 2, 0, 0},    {10, 1, 0x2, 1, 1, 1, 0, 0, 2, 0, 0},
    {10, 1, 0x10, 2, 1, 3, 0, 0, 2, 0, 0},   {10, 1, 0x20, 2, 1, 3, 0, 0, 2, 0, 0},
};
// Has to follow the table: the header declares the array without a bound, so its size is known
// only from here on.
const UInt32 CScanFlow::sNumOfScanFlow = std::size(CScanFlow::sScanFlow);

// Modes 3 and 4 share a bit and so get the same row. The 0 for an unknown mode overlaps no mask,
// so its lookup ends in null.
UInt32 FlowModeBit(SInt32 colorMode) {
  switch (colorMode) {
    case 0:
      return kFlowBlackWhite;
    case 1:
      return kFlowGray8;
    case 2:
      return kFlowGray16;
    case 3:
    case 4:
      return kFlowColor8;
    case 5:
      return kFlowColor16;
    default:
      return 0;
  }
}

CScanFlow::CScanFlow() {
  // Replacing the singleton: the old one's destructor must not clear this one.
  CScanFlow* old = sTheScanFlow;
  sTheScanFlow = this;
  delete old;
}

CScanFlow::~CScanFlow() {
  // After an ordinary deletion Current() returns null again instead of reading a freed object.
  if (sTheScanFlow == this) sTheScanFlow = nullptr;
}

const SScanFlow* CScanFlow::Get(const SFlowHeader& header) {
  for (const SScanFlow& row : sScanFlow) {
    // One mask can serve two depths: 0x3 takes both 0x1 and 0x2. For one kind and film the masks
    // do not overlap, so a one-bit mode fits at most one row. Kind 6 without film has no 0x20 row,
    // so 16-bit grey gives null there.
    if (row.kind == header.kind && row.film == header.film && (row.modeMask & header.mode)) {
      return &row;
    }
  }
  return nullptr;
}

const SScanFlow* CScanFlow::Change(const SFlowHeader& header) {
  // A failed lookup also replaces the old row, so a scan cannot run on stale steps: the scan
  // thread finds null and stops with kErrNoScanFlow.
  mCurrent = Get(header);
  return mCurrent;
}
