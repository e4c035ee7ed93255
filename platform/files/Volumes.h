// What a folder's volume is: catalogue information of an item, and the
// volume's parameters (a server address for a network file system, the
// ejectable flag for removable media, and whether it is mounted read-only).
//
// There is one volume numbering (kVXVolume), but a folder may lie on any
// mounted file system; HGetVolParms answers for the file system holding the
// folder a path names. The mount table is read from /proc/self/mountinfo and
// removable media from /sys/dev/block; tests replace the whole query.
#pragma once

#include <functional>
#include <istream>
#include <string>

#include "platform/MacTypes.h"
#include "platform/files/Files.h"

// Catalogue information of a file or folder, as far as it means anything
// here.
struct CInfoPBRec {
  SInt16 ioVRefNum;
  SInt8 ioFlAttrib;    // 0x10: a folder
  UInt16 ioFndrFlags;  // Finder flags: always 0 on Linux
  SInt32 ioDirID;      // a folder's own id, or the id of a file's folder
};
constexpr SInt8 kioFlAttribDirMask = 0x10;

// The catalogue information of the item name in dirID (an empty or null name:
// the folder dirID itself). fnfErr when missing.
OSErr GetCatInfoNoName(SInt16 vRefNum, SInt32 dirID, ConstStr255Param name, CInfoPBRec* pb);

// Extended attribute bits of the volume parameters.
enum : SInt32 {
  bIsEjectable = 0,  // removable media
  bIsReadOnly = 1,   // mounted read-only (or refusing writes)
};

struct GetVolParmsInfoBuffer {
  SInt16 vMVersion;
  SInt32 vMAttrib;
  SInt32 vMServerAdr;  // non-zero for a network file system
  SInt32 vMExtendedAttributes;
};

inline bool volIsEjectable(const GetVolParmsInfoBuffer& p) {
  return (p.vMExtendedAttributes & (1 << bIsEjectable)) != 0;
}
inline bool volIsReadOnly(const GetVolParmsInfoBuffer& p) {
  return (p.vMExtendedAttributes & (1 << bIsReadOnly)) != 0;
}
inline bool isNetworkVolume(const GetVolParmsInfoBuffer& p) { return p.vMServerAdr != 0; }

// The parameters of the volume holding the folder that volName names as a
// full path ("/media/card"); a null or empty name asks for the root's.
// nsvErr for another volume number, fnfErr for a path that does not exist,
// paramErr without a buffer. infoSize receives the size filled.
OSErr HGetVolParms(ConstStr255Param volName, SInt16 vRefNum, GetVolParmsInfoBuffer* info,
                   long* infoSize);

namespace vx::files {

// What the mount table says of the file system holding a path.
struct VolumeFacts {
  bool found = false;      // false: the path does not exist
  std::string mountPoint;  // the file system's root folder
  bool network = false;
  bool removable = false;
  bool readOnly = false;
};
using VolumeQuery = std::function<VolumeFacts(const std::string& path)>;

// One file system of the mount table; the root's when no line holds the path.
struct MountEntry {
  std::string mountPoint = "/";
  std::string device;  // major:minor
  std::string type;
  std::string options;
};
// The file system of a mount table (mountinfo lines) holding an absolute,
// resolved path: the deepest mount point, the last of equal ones. Lines
// that are too short are passed over.
MountEntry MountHolding(std::istream& mountinfo, const std::string& path);

// The system's answer for a path.
VolumeFacts QueryVolume(const std::string& path);
// Tests only: replaces the query (an empty one puts the system's back).
void SetVolumeQuery(VolumeQuery query);
// The query in force.
VolumeFacts VolumeOf(const std::string& path);

}  // namespace vx::files
