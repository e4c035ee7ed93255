// The packing routines for processors with AVX-512 (this file alone is
// compiled for them; PackBitsRow runs it at that processor level).
#define PACKBITS_BYTES 64
#include "core/twain/PackBitsBody.h"
