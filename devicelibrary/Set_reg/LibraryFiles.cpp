#include "devicelibrary/Set_reg/LibraryFiles.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "devicelibrary/DeviceStatus.h"
#include "devicelibrary/InnerStatus.h"
#include "platform/folders/Folders.h"

namespace {

constexpr const char* kFolderName = "Quillect 7100R";

// The folder's path, or an empty string when the Preferences folder cannot
// be found.
std::string FolderPath() {
  SInt16 vRefNum;
  SInt32 dirID;
  if (FindFolder(kOnSystemDisk, kPreferencesFolderType, kDontCreateFolder, &vRefNum, &dirID) !=
      noErr)
    return {};
  const std::string preferences = vx::PathForDirID(dirID);
  return preferences.empty() ? preferences : preferences + "/" + kFolderName;
}

// What stands in the way of the file, in words; detail when nothing does.
std::string Problem(const std::string& folder, const std::string& file, const char* detail) {
  struct stat st;
  if (folder.empty()) return "the Preferences folder cannot be found";
  if (stat(folder.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) return folder + " is not a folder";
  if (stat(file.c_str(), &st) != 0) {
    const int err = errno;
    return file + ": " + (err == ENOENT ? "missing or cannot be created" : std::strerror(err));
  }
  if (S_ISDIR(st.st_mode)) return file + " is a folder";
  if (!S_ISREG(st.st_mode)) return file + " is not a regular file";
  return file + ": " + (detail ? detail : "cannot be read or written");
}

}  // namespace

OSErr FindDriverFolder(Boolean create, SInt16* vRefNum, SInt32* dirID) {
  SInt16 prefVRefNum;
  SInt32 prefDirID;
  OSErr err = FindFolder(kOnSystemDisk, kPreferencesFolderType, create, &prefVRefNum, &prefDirID);
  if (err != noErr) return err;
  Str255 name;
  vx::ToPString(kFolderName, name);
  FSSpec folder;
  err = FSMakeFSSpec(prefVRefNum, prefDirID, name, &folder);
  if (err == fnfErr && create) err = FSpDirCreate(&folder, 0, nullptr);
  if (err != noErr) return err;
  Boolean isFolder = false;
  err = FSpGetDirectoryID(&folder, dirID, &isFolder);
  if (err != noErr) return err;
  if (!isFolder) return dirNFErr;
  *vRefNum = prefVRefNum;
  return noErr;
}

OSErr DriverFile(Boolean createFolder, const char* name, FSSpec* file) {
  SInt16 vRefNum;
  SInt32 dirID;
  const OSErr err = FindDriverFolder(createFolder, &vRefNum, &dirID);
  if (err != noErr) return err;
  Str255 leaf;
  vx::ToPString(name, leaf);
  return FSMakeFSSpec(vRefNum, dirID, leaf, file);
}

bool WriteDriverFile(const char* name, const void* bytes, size_t size) {
  FSSpec file;
  const OSErr err = DriverFile(kCreateFolder, name, &file);
  if (err != noErr && err != fnfErr) return ReportFileError(name);
  const std::string path = vx::PathFromFSSpec(file);
  if (path.empty() || vx::files::WriteFileAtomically(path, bytes, size) != noErr)
    return ReportFileError(name);
  return true;
}

int ReportFileError(const char* name, const char* detail) {
  si_gErrorCode = kDevStatusFileError;
  const std::string folder = FolderPath();
  std::fprintf(stderr, "DeviceLibrary: file error: %s\n",
               Problem(folder, folder + "/" + name, detail).c_str());
  return 0;
}
