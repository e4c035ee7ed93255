// The window counts, group sorts and jump scan on 32-byte vectors (this
// file alone is compiled for AVX2; the filter picks them by the processor
// level).
#include "core/filters/DustScratchCounts.h"

#if defined(__x86_64__)
namespace murl2 {
namespace {

VX_WINDOW_COUNTS_FORMATS(Avx2, 32)

#define VX_LOAD256(q) _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q))
#define VX_BYTE_HITS256(most, limit) \
  UInt64(UInt32(_mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_max_epu8(most, limit), most))))
#define VX_WORD_HITS256(most, limit) \
  UInt64(UInt32(_mm256_movemask_epi8(_mm256_cmpeq_epi16(_mm256_max_epu16(most, limit), most))))
VX_JUMP_SCAN(JumpScanAvx2, __attribute__((aligned(64))), __m256i, 32, VX_LOAD256, _mm256_set1_epi8,
             _mm256_set1_epi16, _mm256_subs_epu8, _mm256_max_epu8, _mm256_subs_epu16,
             _mm256_max_epu16, _mm256_srli_epi16, VX_BYTE_HITS256, VX_WORD_HITS256, 0)
#undef VX_WORD_HITS256
#undef VX_BYTE_HITS256
#undef VX_LOAD256

}  // namespace

extern const SCountKernels kCountKernelsAvx2 = {
    VX_WINDOW_COUNTERS(Avx2),
    {},
    {{SortGroup<false, 5>, SortGroup<false, 9>, SortGroup<false, 25>},
     {SortGroup<true, 5>, SortGroup<true, 9>, SortGroup<true, 25>}},
    JumpScanAvx2,
};

}  // namespace murl2
#endif
