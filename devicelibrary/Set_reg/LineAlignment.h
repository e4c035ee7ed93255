// The line reader: at 2400 dpi across, the sensor's even and odd pixels come
// from two rows that lie D lines apart along the travel; the reader keeps the
// even halves of the last lines in a ring and delivers each line from the odd
// half just read and the even half read D lines earlier. Below 2400 dpi lines
// pass through unchanged.
//
// Module state: the ring's delay (LineAlignment.cpp); the alignment buffers,
// the ring's position, the priming flag and the count of lines delivered are
// the scan session's (ScanRecords.h); not reentrant. The library's scan record (ScanPar) says
// the resolutions, the lines and the compressed transfer of the pass read.
#pragma once

#include "platform/MacTypes.h"

// Releases the alignment buffers when a 2400-dpi scan holds them.
void FreeAlignmentBuffers();

// Splits two line-art bytes (pixels a7..a0, b7..b0) into the byte of their
// even pixels (a7 a5 a3 a1 b7 b5 b3 b1) and of their odd ones (a6 a4 ... b0).
void Lineart_calculate(unsigned char a, unsigned char b, unsigned char* even, unsigned char* odd);

// One aligned line into the caller's arrays (at least pixels entries each);
// the arguments are get_one_line's, the compressed flag taken from the scan
// record. 1; 0 when the status word is non-zero at its end (152 without
// alignment buffers; 151 for a 2400-dpi line wider than the sensor, or one
// below 2400 dpi along the travel, which has no line delay).
int readline(int colour, UInt16* red, UInt16* green, UInt16* blue, UInt16 pixels, UInt32 blockSize,
             UInt32* position, UInt8* block, int compressed, int format);

// Reads lines of the one-channel 8-bit pass the scan record describes into
// image, one byte per pixel, through block with the library's block size and
// read position; stops at the first line that fails. 127 without its sample
// arrays.
void read_image(unsigned short lines, unsigned char* image, unsigned char* block);
