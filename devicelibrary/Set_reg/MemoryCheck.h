// The check of the scanner memory run by the self test: a pattern written and
// read back.
#pragma once

#include "platform/MacTypes.h"

// Writes the 16-bit pattern over the first 4 MB of the scanner memory in
// blocks of 256 KB, reads each block back and compares it. Non-zero when
// every block passed. Otherwise the inner status word holds 4 (a word read
// back differs), 155 (a transfer failed) or 152 (no buffer), *failedAddress
// the failing block's address (unchanged for 152), and the error indication
// is on (not for 152).
int si_RAM_Test(UInt16 pattern, UInt32* failedAddress);
// si_RAM_Test with 0x5555, then with 0xAAAA.
int RAM_test();
