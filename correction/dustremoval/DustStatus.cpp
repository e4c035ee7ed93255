// Texts of the library's statuses.
#include "correction/dustremoval/DustRemoval.h"

// Maps a status byte to a fixed English text; the texts are string literals, so the caller must
// not free them, and a value outside the enumeration still gets a text, not null.
extern "C" const char* DustStatusText(UInt8 status) {
  switch (status) {
    case kDustOK:
      return "done";
    case kDustCancelled:
      return "cancelled";
    // A band run answers this only if no band was repaired; with bands of 2 and 3 the smaller, 2,
    // wins.
    case kDustNoDefect:
      return "no defect found";
    case kDustNoInfrared:
      return "no usable infrared pixels";
    case kDustBadChannels:
      return "unsupported number of channels";
    case kDustBadBits:
      return "unsupported bits per sample";
    case kDustBadLayout:
      return "colour samples not interleaved per pixel";
    case kDustBadResolution:
      return "unsupported or differing resolutions";
    case kDustBadInverted:
      return "bad inversion flag";
    // Murl1Execute needs 2 * M + 1 lines: at 2400 dpi with wSlideRangeY 4, M is 8, so 16 lines are
    // refused.
    case kDustTooSmall:
      return "image too small for the filter, or visible and infrared sizes differ";
    case kDustBadPosition:
      return "infrared strip does not lie around the visible image";
    case kDustBadParameter:
      return "correction parameter out of range";
    case kDustNullArgument:
      return "missing argument";
    // Also the answer when the bands would number over 65535, as gwBandCnt is 16 bits wide.
    case kDustBudgetTooSmall:
      return "memory budget too small";
    // Covers a file shorter than its record as well, and a failed flush or close.
    case kDustFileError:
      return "image file cannot be opened, read or written";
    case kDustNotAvailable:
      return "dust removal stage not available";
    case kDustContainerHead:
      return "parameter container: bad magic or version";
    case kDustContainerSize:
      return "parameter container: size differs from the data";
    case kDustNoModule:
      return "parameter container: no dust removal module";
    case kDustModuleSize:
      return "parameter container: module size differs";
    case kDustModuleBlock:
      return "parameter container: bad module block";
    case kDustNoProduct:
      return "parameter container: product not found";
    case kDustSubBlockSize:
      return "parameter container: product block size differs";
    // A failed buffer allocation ends here even after the container was accepted.
    case kDustSubBlock:
      return "parameter container: bad product block, or out of memory";
    case kDustBadArgument:
      return "bad argument";
    default:
      return "unknown status";
  }
}
