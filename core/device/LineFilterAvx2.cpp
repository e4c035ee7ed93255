// The line filter's 3 × 3 kernel for processors with AVX2 (this file alone
// is compiled for them; the filter runs it at that processor level).
#define SMOOTH_ENTRY(name) name##Avx2
#include "core/device/LineFilterSmoothBody.h"
