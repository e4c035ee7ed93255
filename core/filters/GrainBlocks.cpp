// The block routines for the baseline processor.
#define GRAIN_BLOCK_BYTES 16
#include "core/filters/GrainBlocksBody.h"

namespace gercg {

void BlockRowBaseline(const BlockRow& row, UInt32 channels, UInt32 bits) {
  Dispatch(row, channels, bits);
}

}  // namespace gercg
