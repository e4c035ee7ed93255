// The block routines for the baseline processor.
#define GRAIN_BLOCK_BYTES 16
#define GRAIN_BLOCK_ENTRY(name) name##Baseline
#include "core/filters/GrainBlocksBody.h"
