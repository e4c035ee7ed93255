/*
 * Finds the mounted file system that holds a path and reports its traits, and answers catalogue
 * questions about single items. HGetVolParms asks VolumeOf, which runs the replacement query when
 * one is set and QueryVolume otherwise. QueryVolume resolves the path, lets MountHolding pick its
 * line of the mount table and derives the network, removable and read-only facts. The catalogue
 * call works through file records instead. The replacement query is the state shared between
 * calls, and one lock guards it.
 */
#include "platform/files/Volumes.h"

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <vector>

#include "platform/files/FilesInternal.h"

namespace vx::files {
namespace {

std::mutex sQueryLock;
VolumeQuery sQuery;

bool IsNetworkType(const std::string& type) {
  static const char* const kTypes[] = {"nfs", "nfs4",       "cifs", "smb3", "smbfs",    "ncpfs",
                                       "afs", "fuse.sshfs", "9p",   "ceph", "glusterfs"};
  for (const char* t : kTypes)
    if (type == t) return true;
  return false;
}

bool Within(const std::string& path, const std::string& mountPoint) {
  if (mountPoint == "/") return true;
  // The match must end at a component boundary: "/media/card" holds "/media/card/a" but not
  // "/media/cards", whose next byte is "s".
  return path.compare(0, mountPoint.size(), mountPoint) == 0 &&
         (path.size() == mountPoint.size() || path[mountPoint.size()] == '/');
}

bool HasOption(const std::string& options, const char* option) {
  std::stringstream in(options);
  std::string item;
  // Options are compared whole, so "ro" is not found inside "errors=remount-ro".
  while (std::getline(in, item, ','))
    if (item == option) return true;
  return false;
}

bool ReadsOne(const std::string& path) {
  std::ifstream in(path);
  int value = 0;
  return in >> value && value == 1;
}

// Removable media: the block device, or the disk a partition belongs to,
// says so.
bool IsRemovable(const std::string& device) {
  // The entry named by major:minor is a link into the device tree, so "/.." leads from a partition
  // to its disk. A file that cannot be read counts as not removable.
  const std::string base = "/sys/dev/block/" + device;
  return ReadsOne(base + "/removable") || ReadsOne(base + "/../removable");
}

std::string UnescapeMountField(const std::string& field) {
  std::string out;
  for (size_t i = 0; i < field.size(); ++i) {
    const auto octal = [&](size_t at) {
      return at < field.size() && field[at] >= '0' && field[at] <= '7';
    };
    // "\040" becomes 0 * 64 + 4 * 8 + 0 = 32, a space. A backslash without three octal digits
    // after it is copied as it stands.
    if (field[i] == '\\' && octal(i + 1) && octal(i + 2) && octal(i + 3)) {
      out += char((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
      i += 3;
    } else {
      out += field[i];
    }
  }
  return out;
}

}  // namespace

MountEntry MountHolding(std::istream& mountinfo, const std::string& path) {
  MountEntry found;
  // id parent major:minor root mount-point options [tags] - type source super-options
  std::string line;
  while (std::getline(mountinfo, line)) {
    std::stringstream in(line);
    std::string id, parent, dev, root, mountPoint, opts, field;
    if (!(in >> id >> parent >> dev >> root >> mountPoint >> opts)) continue;
    // The number of tags varies from line to line, so the type can only be found by reading up to
    // the "-".
    while (in >> field && field != "-") {
    }
    std::string fsType;
    in >> fsType;
    // Spaces, tabs and backslashes in a mount point are written as octal.
    mountPoint = UnescapeMountField(mountPoint);
    // Mount points later in the table stand over earlier ones at the same place.
    if (!Within(path, mountPoint) || mountPoint.size() < found.mountPoint.size()) continue;
    found = {mountPoint, dev, fsType, opts};
  }
  return found;
}

VolumeFacts QueryVolume(const std::string& path) {
  VolumeFacts facts;
  char* resolved = realpath(path.c_str(), nullptr);
  if (!resolved) return facts;
  // The mount table lists real locations; a path that still ran through a symbolic link could
  // match the wrong mount point.
  const std::string real = resolved;
  std::free(resolved);
  facts.found = true;

  std::ifstream table("/proc/self/mountinfo");
  const MountEntry mount = MountHolding(table, real);
  facts.mountPoint = mount.mountPoint;
  facts.network = IsNetworkType(mount.type);
  facts.readOnly = HasOption(mount.options, "ro");
  struct statvfs vfs {};
  // The options read above belong to the mount alone; statvfs also tells when the file system
  // beneath it is read-only.
  if (statvfs(real.c_str(), &vfs) == 0 && (vfs.f_flag & ST_RDONLY)) facts.readOnly = true;
  facts.removable = !mount.device.empty() && !facts.network && IsRemovable(mount.device);
  return facts;
}

void SetVolumeQuery(VolumeQuery query) {
  std::lock_guard<std::mutex> g(sQueryLock);
  sQuery = std::move(query);
}

VolumeFacts VolumeOf(const std::string& path) {
  VolumeQuery query;
  {
    std::lock_guard<std::mutex> g(sQueryLock);
    // The query is copied under the lock and run after its release, so a slow query blocks nobody
    // and may itself call SetVolumeQuery.
    query = sQuery;
  }
  return query ? query(path) : QueryVolume(path);
}

}  // namespace vx::files

OSErr GetCatInfoNoName(SInt16 vRefNum, SInt32 dirID, ConstStr255Param name, CInfoPBRec* pb) {
  if (!pb) return paramErr;
  FSSpec item{};
  // A missing leaf ends here with fnfErr, although item has been filled; *pb is not written until
  // both lookups have succeeded.
  OSErr err = FSMakeFSSpec(vRefNum, dirID, name, &item);
  if (err) return err;
  SInt32 id = 0;
  Boolean isFolder = false;
  if ((err = FSpGetDirectoryID(&item, &id, &isFolder))) return err;
  *pb = CInfoPBRec{};
  pb->ioVRefNum = kVXVolume;
  pb->ioFlAttrib = isFolder ? kioFlAttribDirMask : SInt8(0);
  pb->ioDirID = id;
  return noErr;
}

OSErr HGetVolParms(ConstStr255Param volName, SInt16 vRefNum, GetVolParmsInfoBuffer* info,
                   long* infoSize) {
  if (!info) return paramErr;
  if (vRefNum != kVXVolume && vRefNum != 0) return nsvErr;
  const std::string path = volName && volName[0] ? vx::ToString(volName) : std::string("/");
  const vx::files::VolumeFacts facts = vx::files::VolumeOf(path);
  if (!facts.found) return fnfErr;
  *info = GetVolParmsInfoBuffer{};
  info->vMVersion = 4;
  info->vMServerAdr = facts.network ? 1 : 0;
  if (facts.removable) info->vMExtendedAttributes |= 1 << bIsEjectable;
  if (facts.readOnly) info->vMExtendedAttributes |= 1 << bIsReadOnly;
  if (infoSize) *infoSize = sizeof *info;
  return noErr;
}
