// The one-pass line kernel for processors with AVX2 (this file alone is
// compiled for them; the line entry asks the processor before calling it).
#define GERCC_LANES 4
#define GERCC_LANES_ENTRY(name) name##Avx2
#include "correction/colorrestore/ColorRestoreLanesBody.h"
