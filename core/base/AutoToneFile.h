// The automatic-tone data file in the user's driver folder: a 768-byte
// header block, then three tables of 65,536 16-bit entries, written and read
// as raw bytes. Nothing in the driver uses it at present.
#pragma once

#include "platform/MacTypes.h"

constexpr long kStadHeaderBytes = 768;
constexpr long kStadTableBytes = 3 * 65536 * 2;

// Writes into the existing file (a missing file is an error): the header
// when given, else the file is cut to the header's length; then the tables
// when given. 0, the file system's code, or -1 for a short write.
OSErr SaveStadData(const void* header, const void* tables);
// Reads the header (or skips it) and the tables when given. 0, the file
// system's code, or -1 for a short read.
OSErr LoadStadData(void* header, void* tables);
// Deletes the file when it exists.
OSErr DeleteStadData();
