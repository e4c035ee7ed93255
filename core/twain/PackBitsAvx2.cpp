// The packing routines for processors with AVX2 (this file alone is
// compiled for them; PackBitsRow runs it at that processor level).
#define PACKBITS_BYTES 32
#include "core/twain/PackBitsBody.h"
