// The photo rule's lane counts on 64-byte vectors, and the ones from the
// bit planes (this file alone is compiled for AVX-512; the rule picks them
// by the processor level).
#include "core/filters/DustScratchPhotoKernels.h"

#if defined(__x86_64__)
namespace murl2 {
namespace {

VX_LANE_COUNTS_FORMATS(Avx512, 64)

}  // namespace

extern const SPhotoKernels kPhotoKernelsAvx512 = {
    VX_LANE_COUNTERS(Avx512, 64, (LanePlanes<1, false>), (LanePlanes<1, true>),
                     (LanePlanes<3, false>), (LanePlanes<3, true>), nullptr, nullptr),
    nullptr,
};

}  // namespace murl2
#endif
