// Pieces of the file layer shared with folders and resources, not exported
// to the rest of the system.
#pragma once

#include <string>
#include <vector>

#include "platform/MacTypes.h"
#include "platform/files/Files.h"

namespace vx::files {

// The system-style code of an errno value.
OSErr ErrnoToOSErr(int err);

// True for a leaf name that stays inside its folder: not empty, no '/' or NUL,
// not "." or "..", at most maxBytes bytes.
bool IsValidLeaf(const std::string& name, size_t maxBytes = 63);

// Resolves a file record to a path, with the reason when it cannot.
OSErr SpecToPath(const FSSpec& fileSpec, std::string* path);

// The sidecar file holding the resource fork of a data file.
std::string SidecarPath(const std::string& dataPath);

// Reference numbers are shared by data forks and resource files, so one
// number never means two open files.
SInt16 AllocateRefNum();  // 0 when all are taken
void ReleaseRefNum(SInt16 refNum);

// Paths of resource files the resource manager holds open; a file whose
// resource fork is open is neither deleted nor renamed.
void NoteResourceFileOpen(const std::string& path, bool open);
bool IsResourceFileOpen(const std::string& path);
// True when this process has the data fork of that file open.
bool IsDataForkOpen(const std::string& path);

}  // namespace vx::files
