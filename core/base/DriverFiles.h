// The driver's folders and small files: the driver folder inside the
// Preferences folder, the folder of temporary image files, thin file
// wrappers, the preference file with its resources, and the alert flags.
#pragma once

#include <cstdio>

#include "platform/MacTypes.h"
#include "platform/files/Files.h"

// String lists naming the driver's folders and files.
enum : SInt16 {
  kDriverNamesList = 16060,         // item 2: the driver folder
  kDriverNamesList2nd = 16061,      // the same for the second scanner model
  kDriverFileNamesList = 16062,     // item 2: the preference file
};

// A data file of the driver is there but cannot be used (empty, cut short or
// not of its kind); its message names the file and asks for the software to
// be installed again.
constexpr OSErr kErrDriverFileDamaged = -20090;
// The folder of temporary image files cannot be written; its message names
// the folder.
constexpr OSErr kErrTempFolderNotWritable = -20091;

constexpr OSType kAlertCheckType = Fcc("AlCk");
constexpr SInt16 kPrefFileIconID = 18000;

// The driver folder (created when missing) inside the Preferences folder of
// the local domain (when asked first) or the user domain. Without a
// controller: the Preferences folder itself.
OSErr kFindPrefDriverFolder(SInt16* vRefNum, SInt32* dirID, Boolean localFirst);

// The folder for temporary image files: the controller's choice, else the
// per-user temporary folder (which keeps spool files out of the settings
// folder).
OSErr kFindTempFolder(SInt16* vRefNum, SInt32* dirID);

// The folder of temporary image files as a scan starts: found (made when
// missing) and writable, with what a scan of a killed process left there
// deleted (the device image spool, the film passes, the band store, and,
// with pictureFiles, a native transfer's picture and its partial file).
// When the folder cannot take files, the message naming it is shown and
// kErrTempFolderNotWritable comes back.
OSErr kPrepareScanTempFolder(Boolean pictureFiles);

// Opens a file of the driver folder read-only: its reference number, or 0.
SInt16 kFSOpen(void* ignored, ConstStr255Param name, Boolean localFirst);
// The file error, or -1 when fewer bytes moved than asked; count holds what moved.
OSErr kFSRead(void* buffer, long* count, SInt16 refNum);
OSErr kFSWrite(const void* buffer, long* count, SInt16 refNum);
OSErr kFSClose(SInt16 refNum);

// A C stream on the file a file record names, or null.
std::FILE* FSp_fopen(const FSSpec& fileSpec, const char* mode);

// The preference file in the user's driver folder; created (with its icon)
// when missing and create is true. Never throws.
OSErr GetPrefFileSpec(FSSpec* fileSpec, Boolean create);
Boolean SetCustomIcon(const FSSpec& fileSpec, SInt16 iconId);
// A resource of a file's resource fork, written or read whole.
Boolean SetResource(const FSSpec& fileSpec, ResType type, ResID id, const void* data, Size size);
Boolean GetResource(const FSSpec& fileSpec, ResType type, ResID id, void* buffer, Size size);

// "Do not show again" flags of alerts, kept in the preference file.
void SetAlertCheck(Boolean flag, SInt16 alertId);
Boolean IsAlertCheck(SInt16 alertId);
