// The Resource Manager: typed, numbered resources read from open resource
// files, searched as a chain.
//
// Open resource files form a chain, newest first. Opening a file makes it the
// current resource file. GetResource and the other unnumbered calls search
// from the current file down to the oldest open file; the "1" calls look in
// the current file only. Callers that need another file's resources save
// CurResFile, UseResFile the other and restore the saved one afterwards; that
// nests like a stack. Reference number 0 stands for no file: CurResFile
// answers it when nothing is open, and a search from it finds nothing.
//
// A resource file is a resource container (README.md here): the resource fork
// of a file (its sidecar "<name>.rsrc") or a bundle's compiled resources. The
// whole map and data are read when the file is opened, so a damaged file is
// refused at once (mapReadErr) and never read past its end.
//
// Resource handles come from the memory layer. GetResource hands out one
// handle per resource and gives the same one back until ReleaseResource;
// DetachResource makes it the caller's. CloseResFile writes the changes of a
// writable file and disposes of every handle of the file not detached.
// Changes are written as a whole new container, atomically. A file opened
// read-only refuses every change (wrPermErr, or addResFailed/rmvResFailed).
//
// Every call sets ResError (kept per thread, like MemError): noErr on
// success, resNotFound for a missing resource or a handle that is not a
// resource, resFNotFound for a reference number that is not open.
//
// The chain is process-wide state behind a lock; the cooperative threads of
// the driver share it, which is why they save and restore the current file.
#pragma once

#include <string>

#include "platform/MacTypes.h"
#include "platform/files/Files.h"

// Resource attributes.
enum : UInt8 {
  resSysHeap = 64,
  resPurgeable = 32,
  resLocked = 16,
  resProtected = 8,
  resPreload = 4,
  resChanged = 2,
};

// Opens the resource fork of a file; -1 on failure (ResError: fnfErr or
// dirNFErr without the file, eofErr when it has no resource fork, mapReadErr
// when the fork is damaged, permErr when write permission is refused).
// fsRdPerm opens read-only; fsCurPerm read-write when the fork may be written,
// else read-only; the others read-write. A fork already open gives its
// reference number again and does not change the current file.
SInt16 FSpOpenResFile(const FSSpec* fileSpec, SInt8 permission);
// Creates an empty resource fork, creating the data file when missing.
// ResError dupFNErr when the fork exists.
void FSpCreateResFile(const FSSpec* fileSpec, OSType creator, OSType fileType, SInt16 scriptTag);
// Writes the changes (writable files), disposes of the handles and closes.
// When it was current, the file opened before it becomes current.
void CloseResFile(SInt16 refNum);
void UseResFile(SInt16 refNum);  // resFNotFound (nothing changes) when not open
SInt16 CurResFile();
OSErr ResError();

Handle GetResource(ResType type, ResID id);
Handle Get1Resource(ResType type, ResID id);
Handle GetNamedResource(ResType type, ConstStr255Param name);
Handle Get1NamedResource(ResType type, ConstStr255Param name);
SInt16 Count1Resources(ResType type);
// index counts from 1, in file order.
Handle Get1IndResource(ResType type, SInt16 index);
// Outputs are optional. name receives the resource's name (length-prefixed).
void GetResInfo(Handle h, ResID* id, ResType* type, StringPtr name);
// Frees the handle; a later GetResource makes a new one. Changed data not yet
// written is kept for the file's next write.
void ReleaseResource(Handle h);
// Gives the handle to the caller; the resource stays in the file.
void DetachResource(Handle h);
// Adds h (a handle that is not a resource) to the current file. A resource of
// the same type and id must be removed first (addResFailed).
void AddResource(Handle h, ResType type, ResID id, ConstStr255Param name);
// Removes the resource from its file; h becomes an ordinary handle that the
// caller disposes of.
void RemoveResource(Handle h);
// Marks a resource changed, to be written by WriteResource, UpdateResFile or
// CloseResFile.
void ChangedResource(Handle h);
// Writes the file holding a changed resource now.
void WriteResource(Handle h);
// Writes a file's changes now.
void UpdateResFile(SInt16 refNum);
// The reference number of the file holding the resource, or -1.
SInt16 HomeResFile(Handle h);
// The size of the resource's data as the file holds it (changes not yet
// written do not count; a resource added and not yet written holds 0), or -1.
long GetResourceSizeOnDisk(Handle h);

// Item index (from 1) of the 'STR#' strListID found through the chain; an
// empty string when the list or the item is missing or the list is damaged.
void GetIndString(Str255 theString, SInt16 strListID, SInt16 index);

namespace vx {

// Opens a resource container file directly (a bundle's resources); -1 on
// failure, ResError telling why. Joins the chain and becomes current as
// FSpOpenResFile does.
SInt16 OpenResourceFile(const std::string& path, bool writable);

// The file an open resource file belongs to (what the File Manager tells of
// an open fork): the data file of a fork opened with FSpOpenResFile, the
// container itself for one opened here; FSpOpenResFile of that record gives
// the same reference number again. rfNumErr when refNum is not open,
// paramErr without an output.
OSErr GetResFileSpec(SInt16 refNum, FSSpec* fileSpec);

// Sets ResError for readers of resource data built on these calls (a
// picture whose data does not decode reports mapReadErr).
void SetResError(OSErr err);

}  // namespace vx
