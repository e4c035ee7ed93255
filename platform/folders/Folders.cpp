// Domains and folders, read from the environment on every call.

#include "platform/folders/Folders.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "platform/files/FilesInternal.h"
#include "platform/folders/FoldersInternal.h"

#ifndef VX_INSTALL_LOCAL_DOMAIN
#error "VX_INSTALL_LOCAL_DOMAIN must name the installed local domain"
#endif

namespace {

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

// A lone "/" is kept, so the root never turns into an empty string; "/a//" becomes "/a".
std::string WithoutTrailingSlash(std::string p) {
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  return p;
}

std::string HomePath() {
  std::string home = Env("HOME");
  // An unset, empty or relative HOME is passed over in favour of the password entry of the real
  // user.
  if (!home.empty() && home[0] == '/') return WithoutTrailingSlash(home);
  struct passwd pw {};
  struct passwd* found = nullptr;
  // The entry's strings lie in this buffer, so the folder must be copied into a string before the
  // function returns.
  std::vector<char> buf(16384);
  if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir)
    return WithoutTrailingSlash(found->pw_dir);
  return {};
}

// An XDG base folder: the variable when it holds an absolute path (relative
// ones are ignored, as the XDG rules say), else the default under home.
std::string XdgFolder(const char* variable, const char* underHome) {
  std::string v = Env(variable);
  if (!v.empty() && v[0] == '/') return WithoutTrailingSlash(v);
  std::string home = HomePath();
  // Without a home the result stays empty, which Locate reports as fnfErr, rather than becoming a
  // path such as "/.config" at the root.
  return home.empty() ? std::string() : home + underHome;
}

bool IsFolder(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string TemporaryPath() {
  std::string tmp = Env("TMPDIR");
  if (tmp.empty() || tmp[0] != '/') tmp = "/tmp";
  // The effective user id keeps users apart in a shared folder: for user 1000 and TMPDIR
  // "/var/tmp/", the path lies in "/var/tmp" and ends in "-1000".
  return WithoutTrailingSlash(tmp) + "/vellumix-" + std::to_string(geteuid());
}

// Checks, and with create makes, the per-user temporary folder.
OSErr PrepareTemporaryFolder(bool create, std::string* path) {
  *path = TemporaryPath();
  // O_NOFOLLOW refuses a symbolic link as the last component. The owner and mode are then checked
  // on this descriptor, so they belong to the folder opened, whatever happens to the path.
  int fd = open(path->c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0 && errno == ENOENT) {
    if (!create) return fnfErr;
    // EEXIST means that somebody made the folder since the first open. It is opened again and goes
    // through the same checks as one that was there before.
    if (mkdir(path->c_str(), 0700) != 0 && errno != EEXIST) return vx::files::ErrnoToOSErr(errno);
    fd = open(path->c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  }
  if (fd < 0) {
    // A symbolic link (ELOOP) or a file (ENOTDIR) in its place is refused.
    return errno == ELOOP || errno == ENOTDIR ? OSErr{permErr} : vx::files::ErrnoToOSErr(errno);
  }
  // The owner is checked before the mode is touched. All mode bits are compared, so a folder that
  // inherited the set-group-ID bit (02700) is also put back to 0700.
  struct stat st {};
  OSErr err = noErr;
  if (fstat(fd, &st) != 0) {
    err = vx::files::ErrnoToOSErr(errno);
  } else if (st.st_uid != geteuid()) {
    err = permErr;  // someone else's folder: never put our spools there
  } else if ((st.st_mode & 07777) != 0700 && fchmod(fd, 0700) != 0) {
    err = vx::files::ErrnoToOSErr(errno);
  }
  close(fd);
  return err;
}

enum class Domain { Local, User, None };

// The folder of a domain and type; also the folder inside which missing
// folders may be created (the local domain's own folder, or "/" for the
// user's folders).
struct Place {
  std::string path;
  // Empty for the system sounds; CreateFolders then finds no base folder and answers fnfErr
  // without creating anything.
  std::string createBelow;
  // Given to each folder that is created, less the umask; folders that already exist keep theirs.
  mode_t mode;
};

// Only works out the path; whether the folder exists is left to the caller. A type the domain does
// not have, such as frameworks for the user, leaves the path empty and gives fnfErr.
OSErr Locate(SInt16 vRefNum, OSType type, Place* place) {
  Domain domain;
  switch (vRefNum) {
    case kSystemDomain:
    case kLocalDomain:
      domain = Domain::Local;
      break;
    case kUserDomain:
    case kOnSystemDisk:
    case kOnAppropriateDisk:
    case kVXVolume:
    case 0:
      domain = Domain::User;
      break;
    case kNetworkDomain:
      // Neither branch below assigns the place for this domain, so the fnfErr at the end relies on
      // the caller passing a fresh Place.
      domain = Domain::None;
      break;
    default:
      return nsvErr;
  }
  if (type == kSystemSoundsFolderType) {
    // The system's own: never created here.
    if (vRefNum != kSystemDomain) return fnfErr;
    const std::string sounds = Env("VELLUMIX_SYSTEM_SOUNDS");
    *place = {WithoutTrailingSlash(sounds.empty() ? "/usr/share/sounds" : sounds), "", 0755};
    return noErr;
  }
  if (domain == Domain::Local) {
    std::string local = vx::LocalDomainPath();
    *place = {"", local, 0755};
    if (type == kPreferencesFolderType) place->path = local + "/Library/Preferences";
    if (type == kFrameworksFolderType) place->path = local + "/Library/Frameworks";
    if (type == kColorSyncProfilesFolderType) place->path = local + "/Library/ColorSync/Profiles";
  } else if (domain == Domain::User) {
    // XDG asks for 0700 on the base folders it creates.
    *place = {"", "/", 0700};
    if (type == kPreferencesFolderType) place->path = XdgFolder("XDG_CONFIG_HOME", "/.config");
    if (type == kColorSyncProfilesFolderType) {
      std::string data = XdgFolder("XDG_DATA_HOME", "/.local/share");
      if (!data.empty()) place->path = data + "/icc";
    }
    if (type == kDesktopFolderType) {
      std::string home = HomePath();
      if (!home.empty()) place->path = home + "/Desktop";
      place->mode = 0755;
    }
  }
  return place->path.empty() ? fnfErr : noErr;
}

// Creates the missing folders of path below base (which must exist).
OSErr CreateFolders(const std::string& base, const std::string& path, mode_t mode) {
  if (!IsFolder(base)) return fnfErr;
  // Skips the base and its slash. For base "/opt/v" and path "/opt/v/Library/Preferences" it
  // starts at 7, makes "/opt/v/Library", goes on at 15 and makes the whole path. The root already
  // ends in its slash, hence 1.
  size_t from = base == "/" ? 1 : base.size() + 1;
  while (from <= path.size()) {
    size_t slash = path.find('/', from);
    std::string prefix = path.substr(0, slash);
    // EEXIST is the normal answer for the part that is already there, and also covers another
    // process making the same folder. It is given for a plain file too, which is why the result is
    // checked at the end.
    if (mkdir(prefix.c_str(), mode) != 0 && errno != EEXIST) return vx::files::ErrnoToOSErr(errno);
    if (slash == std::string::npos) break;
    from = slash + 1;
  }
  return IsFolder(path) ? noErr : dirNFErr;
}

}  // namespace

OSErr FindFolder(SInt16 vRefNum, OSType folderType, Boolean createFolder, SInt16* foundVRefNum,
                 SInt32* foundDirID) {
  std::string path;
  // Temporary items bypass Locate because they need the owner and mode checks on each call, even
  // when the folder exists. The domain makes no difference to the path, but a volume number
  // outside the accepted ones is still refused.
  if (folderType == kTemporaryFolderType || folderType == kChewableItemsFolderType) {
    if (vRefNum != kVXVolume && vRefNum != 0 && (vRefNum < kOnSystemDisk || vRefNum > kUserDomain))
      return nsvErr;
    if (OSErr err = PrepareTemporaryFolder(createFolder, &path)) return err;
  } else {
    Place place;
    if (OSErr err = Locate(vRefNum, folderType, &place)) return err;
    path = place.path;
    if (!IsFolder(path)) {
      if (!createFolder) return fnfErr;
      if (OSErr err = CreateFolders(place.createBelow, path, place.mode)) return err;
    }
  }
  // Registers the folder, so its id can be resolved later in this process. That needs an existing
  // folder, hence the creation before it.
  SInt32 id = vx::DirIDForPath(path);
  if (id == 0) return dirNFErr;
  if (foundVRefNum) *foundVRefNum = kVXVolume;
  if (foundDirID) *foundDirID = id;
  return noErr;
}

namespace vx {

std::string LocalDomainPath() {
  std::string env = Env("VELLUMIX_LOCAL_DOMAIN");
  return WithoutTrailingSlash(env.empty() ? std::string(VX_INSTALL_LOCAL_DOMAIN) : env);
}

std::string LocalPath(const std::string& macPath) {
  std::string rest = macPath;
  while (!rest.empty() && rest.front() == '/') rest.erase(0, 1);
  for (size_t start = 0; start <= rest.size();) {
    size_t slash = rest.find('/', start);
    // Whole components are compared: "a/../b" is refused with an empty result, while "a..b"
    // passes. This keeps the joined path from climbing out of the local domain by name.
    if (rest.substr(start, slash - start) == "..") return {};
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  std::string local = LocalDomainPath();
  return rest.empty() ? local : local + "/" + rest;
}

// Creates the folder when it is missing. An empty result means it could not be made or failed the
// checks, so callers must test for it before appending a name.
std::string UserTemporaryPath() {
  std::string path;
  return PrepareTemporaryFolder(true, &path) == noErr ? path : std::string();
}

// Gives the name alone: nothing is created, and neither existence nor owner is checked.
std::string UserTemporaryPathName() { return TemporaryPath(); }

namespace folders {

std::vector<std::string> ExistingWellKnownFolders() {
  std::vector<std::string> found;
  std::string local = LocalDomainPath();
  for (const std::string& p : {local, local + "/Library"}) {
    if (IsFolder(p)) found.push_back(p);
  }
  const OSType types[] = {kPreferencesFolderType, kFrameworksFolderType,
                          kColorSyncProfilesFolderType, kDesktopFolderType};
  // The system domain is left out because Locate gives it the same paths as the local one for
  // these types.
  for (SInt16 domain : {kLocalDomain, kUserDomain}) {
    for (OSType type : types) {
      Place place;
      if (Locate(domain, type, &place) == noErr && IsFolder(place.path))
        found.push_back(place.path);
    }
  }
  std::string temp;
  // Passing false keeps this listing from creating the folder; one that fails the checks is left
  // out.
  if (PrepareTemporaryFolder(false, &temp) == noErr) found.push_back(temp);
  return found;
}

}  // namespace folders
}  // namespace vx
