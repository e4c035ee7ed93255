// The division of the scanner memory for a pass: the segment boundaries and
// the offset and image line counts, from the pass's width and transfer
// layout.

#include <algorithm>

#include "devicelibrary/DeviceStatus.h"
#include "devicelibrary/InnerStatus.h"
#include "devicelibrary/Set_reg/MemoryTables.h"
#include "devicelibrary/Set_reg/RegisterMap.h"
#include "devicelibrary/Set_reg/ScanRecords.h"
#include "devicelibrary/Set_reg/ScanSetup.h"

namespace {

constexpr long kMaxOffsetLines = 4095;
constexpr long kMaxImageLines = 8191;

long AtLeastZero(long v) { return v < 0 ? 0 : v; }

}  // namespace

int set_RAM_segment(unsigned short w, unsigned char n) {
  // Bytes of one channel line.
  const long bytes = Session().bits_per_pixel == 1 ? ((long(w) + 7) / 8 + 7) / 8 * 8
                                                   : long(w) * long(Session().bits_per_pixel / 8);
  const long channels = Session().channel_no;
  if (w == 0 || (Session().Scan_by_line && channels * bytes == 0)) {
    // Nothing sensible to divide by: the memory keeps its last division.
    si_gErrorCode = kDevStatusInvalid;
    return 0;
  }
  // Counted in signed arithmetic so that a layout too large for the memory
  // ends at 0 lines rather than wrapping round to the largest count.
  const long lines = (long(n) * long(w) + 1024) / 1024;
  long middle, image, offset, imageLines;
  if (Session().Scan_by_line) {
    middle = AtLeastZero((3967 - 3 * lines) / 6);
    image = (middle + lines) * 3 + 128;
    offset = AtLeastZero(middle * 1024 / long(w) - 3);
    imageLines = AtLeastZero((4086 - image) * 2048 / (channels * bytes));
  } else {
    middle = AtLeastZero((3967 - 3 * lines) / 3);
    image = 0;
    offset = AtLeastZero(middle * 1024 / long(w) - 1);
    imageLines = 1;
  }
  set_short_seg_p40_p41(128);
  set_middle_seg_p42_p43(static_cast<unsigned short>(middle + 128));
  set_long_seg_p44_p45(static_cast<unsigned short>(2 * middle + 128 + lines));
  set_image_seg_p46_p47(static_cast<unsigned short>(image));
  imageLines = AtLeastZero(imageLines - 1);
  if (offset > 7) offset -= 6;
  set_max_offset_RAM_p17_p18(static_cast<unsigned short>(std::min(offset, kMaxOffsetLines)));
  return set_max_image_RAM_p19_p1a(
      static_cast<unsigned short>(std::min(imageLines, kMaxImageLines)));
}
