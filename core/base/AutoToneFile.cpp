/*
 * Saves, loads and deletes one raw data file in the driver's preferences folder. The save, load
 * and delete calls first ask StadFileSpec to locate the file. Saving and loading then hold it open
 * in a StOpenFile, so early returns close it too. The header comes first and leaves the file mark
 * where the tables begin.
 */
#include "core/base/AutoToneFile.h"

#include "core/base/BundleResources.h"
#include "core/base/DriverFiles.h"
#include "platform/files/Files.h"
#include "platform/resources/Resources.h"

namespace {

constexpr SInt16 kStadFileItem = 5;  // of the user files list

OSErr StadFileSpec(FSSpec* fileSpec) {
  StCurResAndSetVXResFile frameworkResources;  // the file name and the driver folder's
  Str255 name;
  GetIndString(name, kDriverFileNamesList, kStadFileItem);
  // An empty name means the string list or its item was not found.
  if (name[0] == 0) return resNotFound;
  SInt16 vRefNum = 0;
  SInt32 dirID = 0;
  OSErr err = kFindPrefDriverFolder(&vRefNum, &dirID, false);
  if (err != noErr) return err;
  // A missing file gives fnfErr here, which DeleteStadData counts as success.
  return FSMakeFSSpec(vRefNum, dirID, name, fileSpec);
}

// Closes the file whatever happens.
class StOpenFile {
 public:
  StOpenFile(const FSSpec& fileSpec, SInt8 permission) { err_ = FSpOpenDF(&fileSpec, permission, &ref_); }
  ~StOpenFile() {
    // A failed open leaves no reference to close.
    if (err_ == noErr) FSClose(ref_);
  }
  // A copy would close the same reference twice.
  StOpenFile(const StOpenFile&) = delete;
  StOpenFile& operator=(const StOpenFile&) = delete;
  OSErr Error() const { return err_; }
  SInt16 Ref() const { return ref_; }

 private:
  SInt16 ref_ = 0;
  OSErr err_;
};

}  // namespace

OSErr SaveStadData(const void* header, const void* tables) {
  FSSpec fileSpec;
  OSErr err = StadFileSpec(&fileSpec);
  if (err != noErr) return err;
  StOpenFile file(fileSpec, fsRdWrPerm);
  if (file.Error() != noErr) return file.Error();
  if (header) {
    long count = kStadHeaderBytes;
    err = kFSWrite(header, &count, file.Ref());
  } else {
    // No header to write: the file is set to 768 bytes, which drops the old tables, and the mark
    // moves to its end.
    err = SetEOF(file.Ref(), kStadHeaderBytes);
    if (err == noErr) err = SetFPos(file.Ref(), fsFromStart, kStadHeaderBytes);
  }
  if (err == noErr && tables) {
    long count = kStadTableBytes;
    err = kFSWrite(tables, &count, file.Ref());
  }
  return err;
}

OSErr LoadStadData(void* header, void* tables) {
  FSSpec fileSpec;
  OSErr err = StadFileSpec(&fileSpec);
  if (err != noErr) return err;
  StOpenFile file(fileSpec, fsRdPerm);
  if (file.Error() != noErr) return file.Error();
  if (header) {
    long count = kStadHeaderBytes;
    err = kFSRead(header, &count, file.Ref());
  } else {
    err = SetFPos(file.Ref(), fsFromStart, kStadHeaderBytes);
  }
  // Either branch leaves the mark at 768, so the tables are read from there.
  if (err == noErr && tables) {
    long count = kStadTableBytes;
    err = kFSRead(tables, &count, file.Ref());
  }
  return err;
}

OSErr DeleteStadData() {
  FSSpec fileSpec;
  OSErr err = StadFileSpec(&fileSpec);
  if (err == fnfErr) return noErr;
  if (err != noErr) return err;
  return FSpDelete(&fileSpec);
}
