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
  return path.compare(0, mountPoint.size(), mountPoint) == 0 &&
         (path.size() == mountPoint.size() || path[mountPoint.size()] == '/');
}

bool HasOption(const std::string& options, const char* option) {
  std::stringstream in(options);
  std::string item;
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
  const std::string base = "/sys/dev/block/" + device;
  return ReadsOne(base + "/removable") || ReadsOne(base + "/../removable");
}

}  // namespace

VolumeFacts QueryVolume(const std::string& path) {
  VolumeFacts facts;
  char* resolved = realpath(path.c_str(), nullptr);
  if (!resolved) return facts;
  const std::string real = resolved;
  std::free(resolved);
  facts.found = true;
  facts.mountPoint = "/";

  // mountinfo: id parent major:minor root mount-point options [tags] - type source super-options
  std::ifstream table("/proc/self/mountinfo");
  std::string line;
  std::string device;
  std::string type;
  std::string options;
  size_t best = 0;
  while (std::getline(table, line)) {
    std::stringstream in(line);
    std::string id, parent, dev, root, mountPoint, opts, field;
    if (!(in >> id >> parent >> dev >> root >> mountPoint >> opts)) continue;
    while (in >> field && field != "-") {
    }
    std::string fsType;
    in >> fsType;
    // Mount points later in the table stand over earlier ones at the same place.
    if (!Within(real, mountPoint) || mountPoint.size() < best) continue;
    best = mountPoint.size();
    facts.mountPoint = mountPoint;
    device = dev;
    type = fsType;
    options = opts;
  }
  facts.network = IsNetworkType(type);
  facts.readOnly = HasOption(options, "ro");
  struct statvfs vfs {};
  if (statvfs(real.c_str(), &vfs) == 0 && (vfs.f_flag & ST_RDONLY)) facts.readOnly = true;
  facts.removable = !device.empty() && !facts.network && IsRemovable(device);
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
    query = sQuery;
  }
  return query ? query(path) : QueryVolume(path);
}

}  // namespace vx::files

OSErr GetCatInfoNoName(SInt16 vRefNum, SInt32 dirID, ConstStr255Param name, CInfoPBRec* pb) {
  if (!pb) return paramErr;
  FSSpec item{};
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
