// The framework's block allocator. Blocks are zero-filled, never move, and
// are freed with kDisposePtr by their last holder. Large free temporary
// memory is used first so the host's heap is spared.
#pragma once

#include "platform/MacTypes.h"

// Null when memory is short; callers report -108 themselves.
Ptr kNewPtr(UInt32 size);
// The same block left as the heap gives it, for a caller that writes each
// byte before anything reads it.
Ptr kNewPtrUncleared(UInt32 size);
// Null is ignored; a pointer that is not a block is left alone.
void kDisposePtr(void* pointer);
