// The block routines for processors with AVX2 (this file alone is compiled
// for them; the caller asks the processor before calling it).
#define GRAIN_BLOCK_BYTES 32
#define GRAIN_BLOCK_ENTRY(name) name##Avx2
#include "core/filters/GrainBlocksBody.h"
