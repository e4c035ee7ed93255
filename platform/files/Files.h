// Files: file records, directory ids and data forks.
//
// There is one volume, kVXVolume; a file is named by the id of its folder and
// a leaf name of at most 63 bytes. Directory ids are 32-bit numbers derived
// from the folder's canonical absolute path (a hash, probed on collision), so
// the same folder gets the same id in every process and a file record
// stored in a settings file still names its file in the next session. A
// process knows the ids of the folders it has been given (FindFolder,
// FSMakeFSSpec, FSpDirCreate, FSpGetDirectoryID, FSSpecFromPath); an id it has
// not seen resolves only when it belongs to a folder the registry can find by
// itself: the well-known folders of every domain, their ancestors, their direct
// subfolders, and the home folder with its direct subfolders. Renaming a folder
// gives it a new id; the old id no longer resolves.
//
// Resource forks: a file's resource fork is a sidecar file "<name>.rsrc"
// beside its data file, in the resource container format of
// platform/resources/README.md. Deleting or renaming the file takes the sidecar
// along. Data forks are the plain files themselves, byte for byte.
//
// Type, creator, Finder flags and custom icons have no meaning on Linux: the
// calls that set them succeed for an existing file and change nothing, and
// the calls that read them report zeros.
//
// Names are bytes (UTF-8 by convention), compared exactly as Linux does. A
// name containing "/", a name "." or "..", or an empty or over-long leaf is
// refused with bdNamErr, so no name given to these calls leaves its folder.
#pragma once

#include <string>
#include <vector>

#include "platform/MacTypes.h"

// The one volume.
constexpr SInt16 kVXVolume = -1;
// The root folder's id, as the system numbered it.
constexpr SInt32 fsRtDirID = 2;

// A file record, laid out as settings files store it.
#pragma pack(push, 2)
struct FSSpec {
  SInt16 vRefNum;
  SInt32 parID;
  Str63 name;
};
#pragma pack(pop)
static_assert(sizeof(FSSpec) == 70, "FSSpec is stored in settings files");

// Finder information; always zeros here.
struct FInfo {
  OSType fdType;
  OSType fdCreator;
  UInt16 fdFlags;
  Point fdLocation;
  UInt16 fdFldr;
};

// Open permissions.
enum : SInt8 {
  fsCurPerm = 0,  // read and write when the file allows it, else read only
  fsRdPerm = 1,
  fsWrPerm = 2,
  fsRdWrPerm = 3,
};

// Position modes of SetFPos.
enum : SInt16 {
  fsAtMark = 0,
  fsFromStart = 1,
  fsFromLEOF = 2,
  fsFromMark = 3,
};

// Makes the file record of fileName inside the folder dirID. vRefNum is
// kVXVolume or 0 (the default volume, the same one).
// - An empty or null name gives the folder dirID itself, as the file record
//   of the folder in its parent (or, when its name does not fit 63 bytes or it
//   is the root, as dirID with an empty name, which every call here accepts
//   as the folder itself).
// - Names with ':' are partial paths, ":A:B" or "A:B", resolved one component
//   at a time inside dirID; a trailing ':' is allowed.
// - bdNamErr: a component containing '/' or NUL, a component ".", ".." or empty
//   (the "::" parent step), a leaf over 63 bytes. Nothing outside dirID is
//   ever named.
// - dirNFErr: an unknown dirID, or a missing (or non-folder) intermediate
//   component. nsvErr: another volume.
// - fnfErr: the leaf does not exist; the file record is filled all the
//   same, so the caller can create the file.
OSErr FSMakeFSSpec(SInt16 vRefNum, SInt32 dirID, ConstStr255Param fileName, FSSpec* fileSpec);

// Creates an empty data file (no resource fork). dupFNErr when the name
// exists, dirNFErr when the folder does not. Creator, type and script are
// ignored.
OSErr FSpCreate(const FSSpec* fileSpec, OSType creator, OSType fileType, SInt16 scriptTag);

// Creates a folder; createdDirID (optional) receives its id. dupFNErr when the
// name exists.
OSErr FSpDirCreate(const FSSpec* fileSpec, SInt16 scriptTag, SInt32* createdDirID);

// Deletes a file together with its resource fork, or an empty folder.
// fnfErr when missing; fBsyErr when a fork of the file is open in this process
// or the folder is not empty.
OSErr FSpDelete(const FSSpec* fileSpec);

// Renames a file (its resource fork follows) or a folder within its folder.
// dupFNErr when newName exists; fBsyErr while the file's resource fork is
// open in this process (its changes would be written under the old name).
OSErr FSpRename(const FSSpec* fileSpec, ConstStr255Param newName);

// For a folder: its own id and isDirectory true. For a file: the id of the
// folder holding it and isDirectory false. fnfErr when missing. Both outputs
// are optional.
OSErr FSpGetDirectoryID(const FSSpec* fileSpec, SInt32* dirID, Boolean* isDirectory);

// Finder information of an existing file: zeros on read, ignored on write.
// fnfErr for a missing file or a folder.
OSErr FSpGetFInfo(const FSSpec* fileSpec, FInfo* info);
OSErr FSpSetFInfo(const FSSpec* fileSpec, const FInfo* info);
// Marks a file as carrying a custom icon: succeeds for an existing file or
// folder and changes nothing.
OSErr FSpSetHasCustomIcon(const FSSpec* fileSpec);

// Opens the data fork. refNum receives a small positive reference number
// (never 0). Opening for writing never truncates. Opening for writing a file
// this process already has open for writing answers opWrErr and gives the
// existing reference number, as the system did; fsCurPerm then opens it
// read-only. fnfErr for a missing file or a folder, permErr when the file
// refuses the permission, tmfoErr when too many files are open.
OSErr FSpOpenDF(const FSSpec* fileSpec, SInt8 permission, SInt16* refNum);

// Reads *count bytes at the mark and advances it. A short read sets *count to
// the bytes read and answers eofErr. permErr when opened for writing only.
OSErr FSRead(SInt16 refNum, long* count, void* buffer);
// Writes *count bytes at the mark, extending the file as needed. wrPermErr
// when opened read-only, dskFulErr when the disk is full (*count then holds
// what was written).
OSErr FSWrite(SInt16 refNum, long* count, const void* buffer);
OSErr FSClose(SInt16 refNum);
OSErr GetEOF(SInt16 refNum, long* logEOF);
// Sets the length; the mark moves back to the end when it lay beyond it.
OSErr SetEOF(SInt16 refNum, long logEOF);
OSErr GetFPos(SInt16 refNum, long* filePos);
// Moves the mark. posErr (mark unchanged) before the start; eofErr (mark at
// the end) beyond the end. Only the low two bits of posMode count.
OSErr SetFPos(SInt16 refNum, SInt16 posMode, long posOff);
// Every call with a reference number that is not open answers rfNumErr.

namespace vx {

// The canonical path of a folder id, or an empty string.
std::string PathForDirID(SInt32 dirID);
// The id of an existing folder (registering it), or 0.
SInt32 DirIDForPath(const std::string& path);
// The path a file record names (existing or not), or an empty string when
// its volume, folder or name is not valid. A file record with an empty name
// names its folder parID.
std::string PathFromFSSpec(const FSSpec& fileSpec);
// The file record of a path: noErr, fnfErr (missing leaf, fileSpec filled),
// dirNFErr (missing folder) or bdNamErr (leaf over 63 bytes).
OSErr FSSpecFromPath(const std::string& path, FSSpec* fileSpec);

// The C string of a length-prefixed name, and the reverse (cut to 255 bytes).
std::string ToString(ConstStr255Param p);
void ToPString(const std::string& s, StringPtr out, size_t capacity = 256);

}  // namespace vx

namespace vx::files {

// Replaces the file at path by bytes: written to a temporary file in the same
// folder, flushed, then renamed over it, so a crash leaves either the old or
// the new file. A new file gets mode 0666 less the umask; an existing one
// keeps its mode.
OSErr WriteFileAtomically(const std::string& path, const void* bytes, size_t size);
// Reads a whole regular file of at most maxBytes bytes: fnfErr for a path
// that is not a regular file (a folder, a device), memFullErr for a larger
// one, read before anything of it is read.
OSErr ReadWholeFile(const std::string& path, std::vector<UInt8>* out, size_t maxBytes);

// Tests only: the next FSpCreate or FSpOpenDF answers err without touching
// the disk, once; noErr withdraws a pending fault. Running as root, a test
// cannot make the system refuse a file by its permission bits.
void FailNextCreateOrOpen(OSErr err);
// Consumes the pending fault: noErr when none is pending.
OSErr TakeInjectedFault();

}  // namespace vx::files
