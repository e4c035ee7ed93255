// The window counts, group sorts and jump scan on 64-byte vectors, and the
// guess counts in bit planes (this file alone is compiled for AVX-512; the
// filter picks them by the processor level).
#include "core/filters/DustScratchCounts.h"

#if defined(__x86_64__)
namespace murl2 {
namespace {

VX_WINDOW_COUNTS_FORMATS(Avx512, 64)

// One mask bit a word, where the narrower scan has one a byte.
#define VX_WORD_HITS512(most, limit) _mm512_cmpge_epu16_mask(most, limit)
VX_JUMP_SCAN(JumpScanAvx512, __attribute__((aligned(64))), __m512i, 64, _mm512_loadu_si512,
             _mm512_set1_epi8, _mm512_set1_epi16, _mm512_subs_epu8, _mm512_max_epu8,
             _mm512_subs_epu16, _mm512_max_epu16, _mm512_srli_epi16, _mm512_cmpge_epu8_mask,
             VX_WORD_HITS512, 1)
#undef VX_WORD_HITS512

}  // namespace

// The group sorts stay at 32 levels a point: twice the registers keep the
// 25 points and the exchange out of memory.
extern const SCountKernels kCountKernelsAvx512 = {
    VX_WINDOW_COUNTERS(Avx512),
    {GuessPlanes<1, false>, GuessPlanes<1, true>, GuessPlanes<3, false>, GuessPlanes<3, true>},
    {{SortGroup<false, 5>, SortGroup<false, 9>, SortGroup<false, 25>},
     {SortGroup<true, 5>, SortGroup<true, 9>, SortGroup<true, 25>}},
    JumpScanAvx512,
};

}  // namespace murl2
#endif
