/*
 * Finds the driver's folders and reads and writes files and resources in them.
 * kFindPrefDriverFolder locates the preferences folder, and both kFSOpen and GetPrefFileSpec build
 * their file specifications on it. The alert flags sit on top: each is a one-byte resource in the
 * preferences file, stored with SetResource and read with GetResource. Scan files go to a separate
 * temporary folder, which kPrepareScanTempFolder checks and clears. Which folders are used depends
 * on the hooks and the model held in the driver context.
 */
#include "core/base/DriverFiles.h"

#include <unistd.h>

#include <cstring>
#include <exception>
#include <iterator>
#include <string>

#include "core/base/DriverContext.h"
#include "core/base/ShowMessage.h"
#include "platform/folders/Folders.h"
#include "platform/memory/Memory.h"
#include "platform/resources/Resources.h"

namespace {

constexpr OSType kAnyType = Fcc("????");

// The files of a running scan in the folder of temporary image files, which
// a process killed in a scan leaves behind: the device image spool, the
// film's visible and infrared passes and the band store of a turned image;
// and a native transfer's picture with its partial file.
constexpr const char* kScanSpools[] = {"~VXTemp.tmp", "~VisFile.tmp", "~IrFile.tmp", "~VXRot.tmp"};
constexpr const char* kPictureFiles[] = {"~VXImage.tmp", "~VXImage.tmp.part"};

// FSMakeFSSpec returns noErr only for an existing file, so missing ones are skipped. Failed
// deletions are ignored.
void DeleteFiles(SInt16 vRefNum, SInt32 dirID, const char* const* leaves, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    Str255 name;
    vx::ToPString(leaves[i], name);
    FSSpec fileSpec;
    if (FSMakeFSSpec(vRefNum, dirID, name, &fileSpec) == noErr) FSpDelete(&fileSpec);
  }
}

// The alert whose "do not show again" box starts ticked.
constexpr SInt16 kAlertShownOffByDefault = 16000;

// Saves and restores the current resource file around a file's fork.
class StCurResFile {
 public:
  // The current resource file is shared by the whole process, so the host must get its own back on
  // every way out.
  StCurResFile() : saved_(CurResFile()) {}
  ~StCurResFile() { UseResFile(saved_); }

 private:
  SInt16 saved_;
};

}  // namespace

// With localFirst the local domain is tried first and the user's domain is the fallback; otherwise
// only the user's domain is used.
OSErr kFindPrefDriverFolder(SInt16* vRefNum, SInt32* dirID, Boolean localFirst) {
  OSErr err = fnfErr;
  if (localFirst) err = FindFolder(kLocalDomain, kPreferencesFolderType, kCreateFolder, vRefNum, dirID);
  if (!localFirst || err != noErr) {
    err = FindFolder(kUserDomain, kPreferencesFolderType, kCreateFolder, vRefNum, dirID);
  }
  // Without a controller the result is the Preferences folder itself, with no driver folder inside
  // it.
  if (!ControllerHooks()) return err;
  if (err != noErr) {
    // Neither domain has a Preferences folder: no folder to give.
    *vRefNum = 0;
    *dirID = 0;
    return err;
  }
  Str255 name;
  // The name comes from the current resource chain, so the framework's resources must be reachable
  // through it.
  GetIndString(name, IsSecondModel() ? kDriverNamesList2nd : kDriverNamesList, 2);
  if (name[0] == 0) return resNotFound;
  FSSpec fileSpec;
  if (FSMakeFSSpec(*vRefNum, *dirID, name, &fileSpec) != noErr) {
    SInt32 created = 0;
    // The result is not tested here: if the folder could not be made, the lookup below returns the
    // error.
    FSpDirCreate(&fileSpec, smSystemScript, &created);
  }
  Boolean isDirectory = false;
  SInt32 folder = 0;
  err = FSpGetDirectoryID(&fileSpec, &folder, &isDirectory);
  if (err == noErr && !isDirectory) return dupFNErr;  // a file stands where the folder belongs
  if (err == noErr) *dirID = folder;
  return err;
}

OSErr kFindTempFolder(SInt16* vRefNum, SInt32* dirID) {
  const SControllerHooks* hooks = ControllerHooks();
  // An error from the hook is not reported; it only means the user's temporary folder is taken
  // instead.
  if (hooks && hooks->imageCacheFolder(vRefNum, dirID) == noErr) return noErr;
  return FindFolder(kUserDomain, kTemporaryFolderType, kCreateFolder, vRefNum, dirID);
}

// The folder is tested before anything is deleted, and a failure is shown to the user as well as
// returned. pictureFiles also clears a native transfer's leftovers, so it must be false while
// those files are still needed.
OSErr kPrepareScanTempFolder(Boolean pictureFiles) {
  SInt16 vRefNum = 0;
  SInt32 dirID = 0;
  OSErr err = kFindTempFolder(&vRefNum, &dirID);
  // When no folder was found, the per-user path is used just to give the message a name.
  const std::string path = err == noErr ? vx::PathForDirID(dirID) : vx::UserTemporaryPathName();
  // access() also answers for a read-only file system, where the owner's
  // mode bits say nothing.
  if (err != noErr || path.empty() || ::access(path.c_str(), W_OK | X_OK) != 0) {
    Str255 name;
    vx::ToPString(path, name);
    ShowMessage(kErrTempFolderNotWritable, name);
    return kErrTempFolderNotWritable;
  }
  DeleteFiles(vRefNum, dirID, kScanSpools, std::size(kScanSpools));
  if (pictureFiles) DeleteFiles(vRefNum, dirID, kPictureFiles, std::size(kPictureFiles));
  return noErr;
}

// Returns 0 for failure. A missing folder fails silently, while a file that cannot be opened is
// reported as not found, whatever the cause. The caller closes the returned reference.
SInt16 kFSOpen(void*, ConstStr255Param name, Boolean localFirst) {
  SInt16 vRefNum = 0;
  SInt32 dirID = 0;
  if (kFindPrefDriverFolder(&vRefNum, &dirID, localFirst) != noErr) return 0;
  FSSpec fileSpec;
  SInt16 refNum = 0;
  if (FSMakeFSSpec(vRefNum, dirID, name, &fileSpec) != noErr ||
      FSpOpenDF(&fileSpec, fsRdPerm, &refNum) != noErr) {
    ShowMessage(fnfErr);
    return 0;
  }
  return refNum;
}

OSErr kFSRead(void* buffer, long* count, SInt16 refNum) {
  // FSRead overwrites count with the bytes it read, so the request is kept for the comparison.
  long asked = *count;
  OSErr err = FSRead(refNum, count, buffer);
  // Reaching the end of the file and a short read both become -1; other errors pass through.
  if (err == eofErr || (err == noErr && *count < asked)) return -1;
  return err;
}

OSErr kFSWrite(const void* buffer, long* count, SInt16 refNum) {
  long asked = *count;
  OSErr err = FSWrite(refNum, count, buffer);
  // Catches a write that stopped early without reporting an error.
  if (err == noErr && *count < asked) return -1;
  return err;
}

OSErr kFSClose(SInt16 refNum) { return FSClose(refNum); }

// The caller owns the stream and must close it; null means there was no path or the open failed.
std::FILE* FSp_fopen(const FSSpec& fileSpec, const char* mode) {
  std::string path = vx::PathFromFSSpec(fileSpec);
  if (path.empty()) return nullptr;
  return std::fopen(path.c_str(), mode);
}

OSErr GetPrefFileSpec(FSSpec* fileSpec, Boolean create) {
  try {
    SInt16 vRefNum = 0;
    SInt32 dirID = 0;
    OSErr err = kFindPrefDriverFolder(&vRefNum, &dirID, false);
    if (err != noErr) return err;
    Str255 name;
    GetIndString(name, kDriverFileNamesList, 2);
    if (name[0] == 0) return resNotFound;
    err = FSMakeFSSpec(vRefNum, dirID, name, fileSpec);
    // FSMakeFSSpec fills the specification even when the file is missing, so it can be used to
    // create it. Without create the caller receives fnfErr.
    if (err == fnfErr && create) {
      err = FSpCreate(fileSpec, kAnyType, kAnyType, smSystemScript);
      if (err != noErr) return err;
      // A failure here is ignored, since the file already exists.
      SetCustomIcon(*fileSpec, kPrefFileIconID);
      return noErr;
    }
    return err;
  } catch (const std::exception&) {
    // Keeps exceptions from reaching callers that expect only an error code.
    return ioErr;
  }
}

Boolean SetCustomIcon(const FSSpec& fileSpec, SInt16) {
  // Custom icons have no meaning here: the file only has to exist.
  return FSpSetHasCustomIcon(&fileSpec) == noErr;
}

Boolean SetResource(const FSSpec& fileSpec, ResType type, ResID id, const void* data, Size size) {
  // A size of zero may come with a null pointer and stores an empty resource.
  if (size < 0 || (size > 0 && !data)) return false;
  StCurResFile keep;
  SInt16 refNum = FSpOpenResFile(&fileSpec, fsRdWrPerm);
  // -1 means the file has no resource map to open yet, so one is created and the open is tried
  // once more.
  if (refNum == -1) {
    FSpCreateResFile(&fileSpec, kAnyType, kAnyType, smSystemScript);
    refNum = FSpOpenResFile(&fileSpec, fsRdWrPerm);
    if (refNum == -1) return false;
  }
  UseResFile(refNum);
  // Get1Resource searches only the current file, so an equal type and ID elsewhere in the chain is
  // not removed.
  if (Handle old = Get1Resource(type, id)) {
    // Removal detaches the handle from the map, and from then on it must be disposed of here.
    RemoveResource(old);
    DisposeHandle(old);
  }
  Handle h = nullptr;
  bool ok = PtrToHand(data, &h, size) == noErr;
  if (ok) {
    // Once added, the handle belongs to the resource map and is released with the file; only a
    // failed add leaves it to be disposed of here.
    AddResource(h, type, id, reinterpret_cast<ConstStr255Param>(""));
    ok = ResError() == noErr;
    if (ok) {
      WriteResource(h);
      ok = ResError() == noErr;
    } else {
      DisposeHandle(h);
    }
  }
  CloseResFile(refNum);
  // ResError now covers the closing as well, which writes the map back.
  return ok && ResError() == noErr;
}

Boolean GetResource(const FSSpec& fileSpec, ResType type, ResID id, void* buffer, Size size) {
  StCurResFile keep;
  SInt16 refNum = FSpOpenResFile(&fileSpec, fsRdPerm);
  if (refNum == -1) return false;
  UseResFile(refNum);
  Handle h = Get1Resource(type, id);
  // A resource shorter than asked is damaged: never read past its end.
  bool ok = h && GetHandleSize(h) >= size;
  // Copied before the file is closed, because closing releases the handle. A longer resource gives
  // just its first size bytes.
  if (ok && size > 0) std::memcpy(buffer, *h, size_t(size));
  CloseResFile(refNum);
  return ok;
}

// Creates the preferences file if needed. A failure is dropped, so the flag may not be kept.
void SetAlertCheck(Boolean flag, SInt16 alertId) {
  FSSpec fileSpec;
  if (GetPrefFileSpec(&fileSpec, true) != noErr) return;
  UInt8 value = flag ? 1 : 0;
  SetResource(fileSpec, kAlertCheckType, alertId, &value, 1);
}

Boolean IsAlertCheck(SInt16 alertId) {
  FSSpec fileSpec;
  UInt8 value = 0;
  // A file or flag that is missing or unreadable leads to the default below.
  if (GetPrefFileSpec(&fileSpec, false) == noErr &&
      GetResource(fileSpec, kAlertCheckType, alertId, &value, 1)) {
    return value;
  }
  Boolean fallback = alertId == kAlertShownOffByDefault ? 0 : 1;
  // Stores the default, so a first query can create the file and later ones find the flag: 0 for
  // alert 16000 and 1 for the others.
  SetAlertCheck(fallback, alertId);
  return fallback;
}
