// File file records: making them from folder ids and names, and the calls
// that create, delete, rename and describe what they name.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/files/FilesInternal.h"

namespace {

constexpr size_t kMaxLeaf = 63;
constexpr size_t kMaxComponent = 255;

bool IsValidVolume(SInt16 vRefNum) { return vRefNum == kVXVolume || vRefNum == 0; }

std::string Join(const std::string& folder, const std::string& leaf) {
  return folder == "/" ? "/" + leaf : folder + "/" + leaf;
}

bool IsFolder(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void FillSpec(FSSpec* fileSpec, SInt32 parID, const std::string& leaf) {
  std::memset(fileSpec, 0, sizeof *fileSpec);
  fileSpec->vRefNum = kVXVolume;
  fileSpec->parID = parID;
  vx::ToPString(leaf, fileSpec->name, sizeof fileSpec->name);
}

// The file record of an existing folder, as the folder in its parent.
void FolderSpec(const std::string& folder, SInt32 folderID, FSSpec* fileSpec) {
  size_t slash = folder.find_last_of('/');
  std::string leaf = folder.substr(slash + 1);
  if (folder == "/" || leaf.size() > kMaxLeaf) {
    FillSpec(fileSpec, folderID, "");  // the empty-name form names the folder itself
    return;
  }
  std::string parent = slash == 0 ? "/" : folder.substr(0, slash);
  FillSpec(fileSpec, vx::DirIDForPath(parent), leaf);
}

OSErr LeafState(const std::string& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) == 0) return noErr;
  return errno == ENOENT ? OSErr{fnfErr} : vx::files::ErrnoToOSErr(errno);
}

}  // namespace

namespace vx::files {

OSErr SpecToPath(const FSSpec& fileSpec, std::string* path) {
  if (!IsValidVolume(fileSpec.vRefNum)) return nsvErr;
  if (fileSpec.name[0] > kMaxLeaf) return bdNamErr;  // a damaged record: never read past it
  std::string folder = vx::PathForDirID(fileSpec.parID);
  if (folder.empty() || !IsFolder(folder)) return dirNFErr;
  std::string leaf = vx::ToString(fileSpec.name);
  if (leaf.empty()) {
    *path = folder;
    return noErr;
  }
  if (!IsValidLeaf(leaf, kMaxLeaf)) return bdNamErr;
  *path = Join(folder, leaf);
  return noErr;
}

}  // namespace vx::files

namespace vx {

std::string PathFromFSSpec(const FSSpec& fileSpec) {
  std::string path;
  return files::SpecToPath(fileSpec, &path) == noErr ? path : std::string();
}

OSErr FSSpecFromPath(const std::string& path, FSSpec* fileSpec) {
  if (!fileSpec || path.empty()) return paramErr;
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  if (p == "/") {
    FillSpec(fileSpec, fsRtDirID, "");
    return noErr;
  }
  size_t slash = p.find_last_of('/');
  std::string parent = slash == std::string::npos ? "." : (slash == 0 ? "/" : p.substr(0, slash));
  std::string leaf = slash == std::string::npos ? p : p.substr(slash + 1);
  if (!files::IsValidLeaf(leaf, kMaxLeaf)) return bdNamErr;
  SInt32 parID = DirIDForPath(parent);
  if (parID == 0) return dirNFErr;
  FillSpec(fileSpec, parID, leaf);
  return LeafState(Join(PathForDirID(parID), leaf));
}

}  // namespace vx

OSErr FSMakeFSSpec(SInt16 vRefNum, SInt32 dirID, ConstStr255Param fileName, FSSpec* fileSpec) {
  if (!fileSpec) return paramErr;
  if (!IsValidVolume(vRefNum)) return nsvErr;
  std::string folder = vx::PathForDirID(dirID);
  if (folder.empty() || !IsFolder(folder)) return dirNFErr;

  std::string name = vx::ToString(fileName);
  if (name.find("::") != std::string::npos) return bdNamErr;  // the parent step
  if (!name.empty() && name.find(':') != std::string::npos) {
    if (name.front() == ':') name.erase(0, 1);
    if (!name.empty() && name.back() == ':') name.pop_back();
  }
  if (name.empty()) {
    FolderSpec(folder, dirID, fileSpec);
    return noErr;
  }

  std::vector<std::string> parts;
  for (size_t start = 0;;) {
    size_t colon = name.find(':', start);
    parts.push_back(name.substr(start, colon - start));
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
  for (const std::string& part : parts) {
    if (!vx::files::IsValidLeaf(part, kMaxComponent)) return bdNamErr;
  }
  if (parts.back().size() > kMaxLeaf) return bdNamErr;

  std::string current = folder;
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    current = Join(current, parts[i]);
    if (!IsFolder(current)) return dirNFErr;
  }
  SInt32 parID = parts.size() == 1 ? dirID : vx::DirIDForPath(current);
  if (parID == 0) return dirNFErr;
  FillSpec(fileSpec, parID, parts.back());
  return LeafState(Join(current, parts.back()));
}

OSErr FSpCreate(const FSSpec* fileSpec, OSType, OSType, SInt16) {
  if (!fileSpec) return paramErr;
  if (OSErr err = vx::files::TakeInjectedFault()) return err;
  std::string path;
  if (OSErr err = vx::files::SpecToPath(*fileSpec, &path)) return err;
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return vx::files::ErrnoToOSErr(errno);
  close(fd);
  return noErr;
}

OSErr FSpDirCreate(const FSSpec* fileSpec, SInt16, SInt32* createdDirID) {
  if (!fileSpec) return paramErr;
  std::string path;
  if (OSErr err = vx::files::SpecToPath(*fileSpec, &path)) return err;
  if (mkdir(path.c_str(), 0777) != 0) return vx::files::ErrnoToOSErr(errno);
  SInt32 id = vx::DirIDForPath(path);
  if (createdDirID) *createdDirID = id;
  return id ? noErr : ioErr;
}

OSErr FSpDelete(const FSSpec* fileSpec) {
  if (!fileSpec) return paramErr;
  std::string path;
  if (OSErr err = vx::files::SpecToPath(*fileSpec, &path)) return err;
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return vx::files::ErrnoToOSErr(errno);
  if (S_ISDIR(st.st_mode)) {
    if (rmdir(path.c_str()) != 0)
      return errno == EEXIST ? OSErr{fBsyErr} : vx::files::ErrnoToOSErr(errno);
    return noErr;
  }
  std::string sidecar = vx::files::SidecarPath(path);
  if (vx::files::IsDataForkOpen(path) || vx::files::IsResourceFileOpen(sidecar)) return fBsyErr;
  if (unlink(path.c_str()) != 0) return vx::files::ErrnoToOSErr(errno);
  if (unlink(sidecar.c_str()) != 0 && errno != ENOENT) return vx::files::ErrnoToOSErr(errno);
  return noErr;
}

OSErr FSpRename(const FSSpec* fileSpec, ConstStr255Param newName) {
  if (!fileSpec) return paramErr;
  std::string path;
  if (OSErr err = vx::files::SpecToPath(*fileSpec, &path)) return err;
  std::string leaf = vx::ToString(newName);
  if (!vx::files::IsValidLeaf(leaf, kMaxLeaf)) return bdNamErr;
  if (vx::ToString(fileSpec->name).empty()) return bdNamErr;  // a folder is renamed by its own name
  std::string target = Join(path.substr(0, path.find_last_of('/')), leaf);

  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return vx::files::ErrnoToOSErr(errno);
  bool isFile = !S_ISDIR(st.st_mode);
  std::string sidecar = vx::files::SidecarPath(path);
  if (isFile && vx::files::IsResourceFileOpen(sidecar)) return fBsyErr;

  if (renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) != 0) {
    if (errno != EINVAL && errno != ENOSYS) return vx::files::ErrnoToOSErr(errno);
    // A file system without no-replace renames: check, then rename.
    if (lstat(target.c_str(), &st) == 0) return dupFNErr;
    if (rename(path.c_str(), target.c_str()) != 0) return vx::files::ErrnoToOSErr(errno);
  }
  if (!isFile) return noErr;

  std::string newSidecar = vx::files::SidecarPath(target);
  if (rename(sidecar.c_str(), newSidecar.c_str()) == 0) return noErr;
  if (errno == ENOENT) {
    unlink(newSidecar.c_str());  // a stray fork left by a data file deleted elsewhere
    return noErr;
  }
  OSErr err = vx::files::ErrnoToOSErr(errno);
  rename(target.c_str(), path.c_str());  // keep the two forks together
  return err;
}

OSErr FSpGetDirectoryID(const FSSpec* fileSpec, SInt32* dirID, Boolean* isDirectory) {
  if (!fileSpec) return paramErr;
  std::string path;
  if (OSErr err = vx::files::SpecToPath(*fileSpec, &path)) return err;
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return vx::files::ErrnoToOSErr(errno);
  bool folder = S_ISDIR(st.st_mode);
  SInt32 id = folder ? vx::DirIDForPath(path) : fileSpec->parID;
  if (id == 0) return ioErr;
  if (dirID) *dirID = id;
  if (isDirectory) *isDirectory = folder;
  return noErr;
}

namespace {

OSErr CheckIsFile(const FSSpec* fileSpec) {
  if (!fileSpec) return paramErr;
  std::string path;
  if (OSErr err = vx::files::SpecToPath(*fileSpec, &path)) return err;
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return vx::files::ErrnoToOSErr(errno);
  return S_ISDIR(st.st_mode) ? fnfErr : noErr;
}

}  // namespace

OSErr FSpGetFInfo(const FSSpec* fileSpec, FInfo* info) {
  OSErr err = CheckIsFile(fileSpec);
  if (err == noErr && info) std::memset(info, 0, sizeof *info);
  return err;
}

OSErr FSpSetFInfo(const FSSpec* fileSpec, const FInfo*) { return CheckIsFile(fileSpec); }

OSErr FSpSetHasCustomIcon(const FSSpec* fileSpec) {
  if (!fileSpec) return paramErr;
  std::string path;
  if (OSErr err = vx::files::SpecToPath(*fileSpec, &path)) return err;
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? OSErr{noErr} : vx::files::ErrnoToOSErr(errno);
}
