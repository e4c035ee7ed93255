// The packing routines for processors with AVX2 (this file alone is
// compiled for them; PackBitsRow asks the processor first).
#define PACKBITS_BYTES 32
#include "core/twain/PackBitsBody.h"
