// The library's entry.
#include "correction/dustremoval/DustRemoval.h"

extern "C" UInt8 Murl1Execute(const FSSpec* visibleFile, const tagDUST_IMAGE_INFO* visibleInfo,
                              const FSSpec* irFile, const tagDUST_IMAGE_INFO* irInfo,
                              UInt32 /*memoryBudget*/, const void* paramData, UInt32 /*paramSize*/,
                              const char* /*productIdentity*/, UInt16 /*level*/,
                              UInt16 /*progressInterval*/, DustProgressProc /*progress*/) {
  if (!visibleFile || !visibleInfo || !irFile || !irInfo || !paramData) return kDustNullArgument;
  // The repair itself is not in this build yet: the caller must not take the
  // visible file as repaired.
  return kDustNotAvailable;
}
