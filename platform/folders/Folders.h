// Domains and their well-known folders.
//
// The local domain is the installed system: the folder holding Library/, named
// by $VELLUMIX_LOCAL_DOMAIN when set, else the installed one. The user domain
// is the user's XDG folders. Environment variables are read on every call, so
// a test may change them.
//
// | type   | local / system domain           | user domain (also kOnSystemDisk, kOnAppropriateDisk)
// |
// |--------|---------------------------------|-----------------------------------------------|
// | 'pref' | <L>/Library/Preferences         | $XDG_CONFIG_HOME, else ~/.config              |
// | 'fram' | <L>/Library/Frameworks          | -                                             |
// | 'prof' | <L>/Library/ColorSync/Profiles  | $XDG_DATA_HOME/icc, else ~/.local/share/icc   |
// | 'desk' | -                               | ~/Desktop                                     |
// | 'ssnd' | system domain only: the system's sounds, $VELLUMIX_SYSTEM_SOUNDS, else
// /usr/share/sounds; never created | | 'temp', 'flnt' | the per-user temporary folder
// $TMPDIR/vellumix-<uid> (TMPDIR default /tmp) |
//
// The temporary folder is created with mode 0700. It is refused (permErr) when
// it exists as a symbolic link, as something other than a folder, or owned by
// another user; when it is ours its mode is put back to 0700. Spools and
// scratch files go there rather than into the settings folders.
//
// The network domain has no folders here, and a type a domain lacks answers
// fnfErr.
#pragma once

#include <string>

#include "platform/MacTypes.h"

enum : SInt16 {
  kOnSystemDisk = -32768,
  kOnAppropriateDisk = -32767,
  kSystemDomain = -32766,
  kLocalDomain = -32765,
  kNetworkDomain = -32764,
  kUserDomain = -32763,
};

constexpr OSType kPreferencesFolderType = Fcc("pref");
constexpr OSType kTemporaryFolderType = Fcc("temp");
constexpr OSType kChewableItemsFolderType = Fcc("flnt");
constexpr OSType kFrameworksFolderType = Fcc("fram");
constexpr OSType kColorSyncProfilesFolderType = Fcc("prof");
constexpr OSType kDesktopFolderType = Fcc("desk");
constexpr OSType kSystemSoundsFolderType = Fcc("ssnd");

constexpr Boolean kCreateFolder = true;
constexpr Boolean kDontCreateFolder = false;

// Finds a domain's folder; its volume and directory id go to the outputs
// (both optional) and the folder is registered, so its id resolves in every
// later call of this process. With createFolder false a missing folder gives
// fnfErr; with it true the folder and the missing folders above it inside the
// domain are created (a missing local domain itself is not: fnfErr). vRefNum is
// a domain constant, or kVXVolume/0 meaning the user's.
OSErr FindFolder(SInt16 vRefNum, OSType folderType, Boolean createFolder, SInt16* foundVRefNum,
                 SInt32* foundDirID);

namespace vx {

// The local domain's folder (no trailing '/').
std::string LocalDomainPath();
// An absolute path as the driver names it ("/Library/..."), taken inside the
// local domain; a leading '/' is optional. Empty when a component is "..",
// so no such path leaves the domain.
std::string LocalPath(const std::string& macPath);
// The per-user temporary folder, created and checked as FindFolder does;
// empty when it cannot be made safe.
std::string UserTemporaryPath();
// Where the per-user temporary folder is, whether or not it exists or can be
// made: the name to give a user who must put it right.
std::string UserTemporaryPathName();

}  // namespace vx
