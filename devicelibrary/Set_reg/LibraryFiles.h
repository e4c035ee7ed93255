// The library's own files (shading, lamp-off time, reference positions) live
// in the folder "Quillect 7100R" of the user's Preferences folder, beside the
// driver's settings file.
#pragma once

#include <cstddef>

#include "platform/MacTypes.h"
#include "platform/files/Files.h"

// The folder's file records live in vRefNum and dirID. With create the
// Preferences folder and the folder are made when missing; without, a
// missing one answers fnfErr.
OSErr FindDriverFolder(Boolean create, SInt16* vRefNum, SInt32* dirID);
// The file record of a file of that folder (fnfErr when it does not exist,
// the record filled all the same).
OSErr DriverFile(Boolean createFolder, const char* name, FSSpec* file);

// Replaces the folder's file name by size bytes: written to a temporary file
// beside it and renamed over it, so a failure leaves the old file whole.
// False after a file error (ReportFileError).
bool WriteDriverFile(const char* name, const void* bytes, size_t size);
// A file error of the folder's file name: 252, and a message on stderr that
// names the file and says what is wrong with it (the folder in its place is
// a plain file, the file is a folder, ..., else detail). Answers 0.
int ReportFileError(const char* name, const char* detail = nullptr);
