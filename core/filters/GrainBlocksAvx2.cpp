// The block routines for processors with AVX2 (this file alone is compiled
// for them; the caller asks the processor before calling it).
#define GRAIN_BLOCK_BYTES 32
#include "core/filters/GrainBlocksBody.h"

namespace gercg {

void BlockRowAvx2(const BlockRow& row, UInt32 channels, UInt32 bits) {
  Dispatch(row, channels, bits);
}

}  // namespace gercg
