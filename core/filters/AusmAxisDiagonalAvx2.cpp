// The axis-and-diagonal filter's centre zone for processors with AVX2 (this
// file alone is compiled for them; the filter runs it at that processor level).
#define CENTRE_ENTRY(name) name##Avx2
#include "core/filters/AusmAxisDiagonalBody.h"
