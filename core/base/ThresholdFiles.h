// The two small threshold text files of block selection and binarisation,
// and the gamma adjustment of the block-selection thresholds.
//
// A threshold file holds decimal integers, each line ended by a carriage
// return (13); only its first 255 bytes are read. The readers never throw:
// failures come back as codes (-43 for a missing value or a value of -1,
// the file system's code for file failures, -108 for memory).
#pragma once

#include "platform/MacTypes.h"

// Items of the string list naming the threshold files.
enum : SInt16 {
  kThresholdFileList = 16200,
  kBlockThresholdItem = 3,     // the block-selection thresholds, 12 values
  kUserThresholdItem = 4,      // the user's override of levels 3 to 6, 4 values
  kBinarizeThresholdItem = 5,  // the binarisation thresholds, 9 values
};

// The block-selection thresholds: 12 bytes, level[0] being the file's first
// value. Levels 3 to 11 (level[2] to level[10]) are on a 0 to 255 scale.
struct STHRESHOLD_DATA {
  UInt8 level[12];
};

struct SBinalizeThrData {
  SInt32 value[9];
};

// Each of levels 3 to 11 becomes 255 x (level / 255) to the power 1/gamma,
// truncated.
void Create_GammaThreshold(STHRESHOLD_DATA& record, double gamma);

// Reads the 12 levels from the driver folder (local domain first), each
// value kept as one byte; then the user's override file, when the user's
// driver folder has one, replaces levels 3 to 6 with as many values as it
// holds. 0, or the failure of the first file (the levels read before it
// stay).
OSErr GetFileThreshold(STHRESHOLD_DATA* record);
// Reads the 9 binarisation values from the driver folder (local domain
// first): 0 or the failure's code.
OSErr GetBinalizeData(SBinalizeThrData* record);

// The next value of a threshold text: the text up to the next carriage
// return (which is cut there) as a 32-bit integer; cursor moves past the
// carriage return, or becomes null at the last line. Throws LException(-43)
// when there is no value left (null cursor or the end of the text) or the
// value is -1.
SInt32 GetStrToValue(char*& cursor);
