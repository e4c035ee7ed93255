// Paths and names as text: the full path of a file record and the
// comparison of names.
#pragma once

#include "platform/MacTypes.h"
#include "platform/files/Files.h"

// The POSIX path a file record names, in a new handle (the caller disposes of
// it) without a terminating zero; its length in fullPathLength. fnfErr when
// the record names no valid place, memFullErr without memory.
OSErr FSpGetFullPath(const FSSpec* fss, SInt16* fullPathLength, Handle* fullPath);

// Whether two length-prefixed texts are equal. Without case sensitivity
// ASCII letters compare regardless of case; accented letters (UTF-8) always
// compare as they stand, whatever diacSensitive says.
Boolean EqualString(ConstStr255Param str1, ConstStr255Param str2, Boolean caseSensitive,
                    Boolean diacSensitive);
