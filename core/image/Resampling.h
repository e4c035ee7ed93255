// The row-streaming resampler: scales an image while it passes through one
// source row at a time, keeping two rows of 32-bit sums. Reduction averages
// the source pixels each destination pixel covers (area weights);
// enlargement interpolates between the two nearest source pixels.
//
// Calling order: kImg_ZoomOpen; for every source row, top to bottom, one
// kImg_ZoomSend, then kImg_ZoomRead while the rows-ready count it reports is
// non-zero; kImg_ZoomClose. Rows are packed samples: bytes for 8 and 24
// bits, 16-bit host-order samples for 16 and 48 bits, R, G, B for 24 and 48.
//
// The functions answer status codes and never throw. A state belongs to its
// caller; there is no shared data, so any thread may run one, one call at a
// time per state.
#pragma once

#include "platform/MacTypes.h"

enum : SInt32 {
  kImgErrNoMemory = 769,        // no memory, or a call out of order
  kImgErrBadArgument = 1776,    // a size of 0 or less, or unsupported bits
  kImgErrScaleTooLarge = 1777,  // a divisor too large for the 32-bit sums
};

// The state of one run, made by kImg_ZoomOpen and freed by kImg_ZoomClose.
struct kZoomInfo {
  UInt32 bits;  // 8, 16, 24 or 48
  UInt32 srcWidth;
  UInt32 srcHeight;
  UInt32 dstWidth;
  UInt32 dstHeight;
  UInt32 dstSamples;     // samples per destination row
  UInt32 rowsReceived;   // source rows accepted
  UInt32 rowsDelivered;  // destination rows read
  UInt32 rowsReady;      // destination rows that can be read now
  UInt32 vTablePos;      // next word of the vertical table (enlarging in height)
  SInt32* hTable;        // width steps, or null for equal widths
  SInt32* vTable;        // height steps, or null for equal heights
  UInt32 hDivisor;       // 1, the source width, or 65,536; 1 once combined
  UInt32 vDivisor;       // 1, the source height, 65,536, or both divisors combined
  UInt32 toggle;         // which row block takes the next row when enlarging in height
  UInt32* accumulator;   // dstWidth * 3 + 3 sums
  UInt32* rowBuffer;     // a second block of the same size
  UInt32 carry;          // reducing in height: the row buffer also starts the next row
  UInt32 pendingFirst;   // reducing in height: weight of the first source row, 0 once added
  UInt32 pendingWhole;   // source rows still to add with full weight
  UInt32 pendingLast;    // weight of the last, partial source row
};

// Opens a run. The destination size comes first. *info is null on failure
// and nothing stays allocated. 1776 for a size of 0 or less or bits other
// than 8, 16, 24, 48; 1777 when reducing from a width or height of 65,537 or
// more at 16 and 48 bits (16,777,217 at 8 and 24); 769 without memory.
SInt32 kImg_ZoomOpen(kZoomInfo** info, SInt32 dstWidth, SInt32 dstHeight, SInt32 srcWidth,
                     SInt32 srcHeight, SInt32 bits);
// Takes one source row. 769, changing nothing, for a null state, while rows
// are ready to be read, or after the last source row.
SInt32 kImg_ZoomSend(kZoomInfo* info, const void* srcRow, SInt32* rowsReady);
// Writes one destination row (dstSamples samples); 769 for a null state or
// when no row is ready.
SInt32 kImg_ZoomRead(kZoomInfo* info, void* dstRow, SInt32* rowsReady);
// As kImg_ZoomRead, with each destination pixel (3 samples for 24 and 48
// bits, else 1) written `step` bytes after the previous one.
SInt32 kImg_ZoomRead2(kZoomInfo* info, void* dst, SInt32 step, SInt32* rowsReady);
// Frees the run and nulls *info; a null state is accepted. Answers 0.
SInt32 kImg_ZoomClose(kZoomInfo** info);

// A zero-filled block (the context is not used); 769 without memory.
SInt32 kMem_NewMemory(void* context, UInt32 size, void** block);
// Frees a block and nulls the pointer; null is accepted. Answers 0.
SInt32 kMem_DisMemory(void* context, void** block);
// The single place where the library's status codes are formed.
SInt32 kErr_Encode(SInt32 code);
// A status as text for messages and tests ("no memory or call out of order").
const char* kErr_Text(SInt32 code);
