// The one-pass line kernel for processors with AVX-512 (foundation, byte and
// word, vector length and byte permutes; this file alone is compiled for
// them; the line entry asks the processor before calling it).
#define GERCC_LANES 8
#define GERCC_LANES_ENTRY(name) name##Avx512
#include "correction/colorrestore/ColorRestoreLanesBody.h"
