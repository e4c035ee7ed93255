// Tests only: a write that fails part-way, as on a full disk.
#pragma once

#include <cstddef>

#include "platform/MacTypes.h"

namespace vx::files {

// Once `bytes` more bytes have been written (FSWrite and
// WriteFileAtomically), the write that would pass them writes up to there and
// answers err, such as dskFulErr; once. noErr withdraws it.
void FailWritesAfter(size_t bytes, OSErr err);
// Of want bytes about to be written, how many may be; err receives the fault
// when fewer (noErr otherwise).
size_t TakeWriteAllowance(size_t want, OSErr* err);

}  // namespace vx::files
