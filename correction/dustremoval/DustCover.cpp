// The second half of a band's work: the defect map and the covering.
#include "correction/dustremoval/DustInternal.h"

UInt8 Extract_Expand_Resample_Average(UInt8* visible, const tagDUST_IMAGE_INFO* visibleInfo,
                                      UInt8* map, const tagDUST_IMAGE_INFO* mapInfo,
                                      const UInt16* T, SInt8 /*dy*/, const double* kB, double /*m*/,
                                      const tagDUST_CORRECT_PARAM* param, UInt16 /*interval*/,
                                      DustStageProgress /*progress*/) {
  if (!visible || !visibleInfo || !map || !mapInfo || !T || !kB || !param) return kDustNullArgument;
  // Detection and cover are not in this build yet: the band must not be
  // taken as repaired.
  return kDustNotAvailable;
}
