// The line filter: a small smoothing convolution run on the rows of the
// highest-resolution scans while they are read from the device. Lines go in
// one at a time; the filter lags behind its input by half the kernel's rows
// and releases the remaining lines after the image's last line. Samples
// outside the image never count: edge pixels are averaged over their inside
// neighbours only.
//
// kImg_Filter* are plain functions over one state record (FilterInfo);
// CFilter wraps them for the device scanner. A state owns one work block,
// allocated at open; lines are rotated by swapping row pointers.
#pragma once

#include "platform/MacTypes.h"

constexpr int kFilterMaxSize = 10;

// A kernel: columns × rows coefficients (at most 10 × 10), stored row by
// row with 10 per row.
struct FilterParam {
  UInt8 columns;
  UInt8 rows;
  SInt8 matrix[kFilterMaxSize * kFilterMaxSize];
};

// One row of the device scanner's filter table: the kernel for a light-path
// mode (1 reflective, 2 film, 3 film of kind 1 or 3) at a resolution.
struct SFilterTableRow {
  UInt32 enabled;
  UInt32 mode;
  UInt32 xResolution;
  UInt32 yResolution;
  FilterParam kernel;
};
extern const SFilterTableRow sFilterParam[];
extern const UInt32 sFilterParamCount;

constexpr UInt32 kFilterCheckWord = 0x11992288;

struct FilterInfo {
  UInt32 check;  // kFilterCheckWord while open
  long bytesPerLine;
  long width;
  long height;
  long bytesPerPixel;  // 1 grey 8-bit, 2 grey 16-bit, 3 colour 8-bit, 6 colour 16-bit
  Ptr work;
  UInt8* window[kFilterMaxSize];      // one per kernel row, oldest first
  UInt8* output[kFilterMaxSize / 2];  // lines ready, next first
  long lineNumber[kFilterMaxSize];    // the image line each window row holds, -1 none
  UInt8 h;                            // half the columns, rounded up
  UInt8 v;                            // half the rows, rounded up
  UInt8 columns;
  UInt8 rows;
  UInt8 halfColumns;
  UInt8 lastRow;
  long leftMargin;   // bytes before the first pixel of every row
  long paddedWidth;  // pixels a row has room for
  long nextLine;     // -1 after the last
  long ready;        // output lines ready
  long stride;       // bytes from one row of the work block to the next
  FilterParam kernel;
};

// 0, or 1 when the sizes make no filter or the work block cannot be had.
long kImg_FilterOpen(FilterInfo* info, long bytesPerLine, long width, long height, long bytesPerPixel,
                     const FilterParam* kernel);
// Puts one line in: 0, or 2 when the state is not open; ready receives the
// number of output lines now available.
long kImg_FilterSend(FilterInfo* info, unsigned char* line, long* ready);
// Copies the next output line out: 0, or 3 when none is ready; remaining
// receives the lines still ready.
long kImg_FilterRead(FilterInfo* info, unsigned char* line, long* remaining);
// Frees the work block and clears the state: 0, or 2 when not open.
long kImg_FilterClose(FilterInfo* info);
// The kernel in effect at column x for the lines the window holds now, and
// its divisor (the sum of the kept coefficients).
long kImg_GetDivAndMatrix(FilterInfo* info, long x, SInt8 matrix[kFilterMaxSize * kFilterMaxSize]);

struct SFilterImageInfo {
  UInt32 bytesPerLine;
  UInt32 width;
  UInt32 height;
  UInt32 bytesPerPixel;
  const FilterParam* kernel;
};

// The filter error of misuse (reading with nothing ready, a closed filter,
// a count other than 1).
constexpr OSErr kFilterMisuse = -20005;

class CFilter {
 public:
  CFilter() = default;
  ~CFilter() { kImg_FilterClose(&info_); }
  CFilter(const CFilter&) = delete;
  CFilter& operator=(const CFilter&) = delete;

  // 0, or -108 when the filter cannot be opened.
  OSErr Initialize(const SFilterImageInfo& image);
  // count must be 1 on entry; on return 1 when line now holds a filtered
  // line, 0 when nothing came out.
  OSErr DoExecuteFilter(unsigned char* line, unsigned long* count);

 private:
  UInt32 waiting_ = 0;
  FilterInfo info_{};
};
