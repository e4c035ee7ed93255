// The settings file: the capability record the controller keeps in the data
// fork of the settings file, the defaults that do not come from the
// descriptor table, the temporary folder setting, and the profiles handed to
// the scanner object.
//
// The record is one table of fields (offset, capability, kind) that the
// save, the load and both byte-order conversions walk, so the four always
// agree on the layout.
#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <vector>

#include "core/base/ColorModes.h"
#include "core/base/DriverFiles.h"
#include "core/base/InterfaceLanguage.h"
#include "core/base/MemoryBlocks.h"
#include "core/base/ShowMessage.h"
#include "core/device/CScanner.h"
#include "core/image/ColorMatching.h"
#include "core/twain/CIop.h"
#include "core/twain/CapabilityHandlers.h"
#include "core/twain/CapabilityIds.h"
#include "core/twain/CapabilityStore.h"
#include "core/twain/SettingsRecord.h"
#include "core/twain/TwException.h"
#include "core/uikit/CPrefsWindow.h"
#include "platform/classlib/LException.h"
#include "platform/folders/Folders.h"
#include "platform/resources/Resources.h"

namespace {

using vx::settings::SField;

// Settings files are small; anything this large is not one.
constexpr size_t kMaxSettingsFileBytes = 1 << 20;

UInt32 ReadWord(const UInt8* p) {
  UInt32 v;
  std::memcpy(&v, p, 4);
  return v;
}

void WriteWord(UInt8* p, UInt32 v) { std::memcpy(p, &v, 4); }

void Swap16At(UInt8* p) { std::swap(p[0], p[1]); }

void Swap32At(UInt8* p) {
  std::swap(p[0], p[3]);
  std::swap(p[1], p[2]);
}

// Byte order of one field; toStored: host to file.
void SwapField(UInt8* record, const SField& f, bool toStored) {
  UInt8* p = record + f.offset;
  if constexpr (std::endian::native == std::endian::big) return;
  switch (f.kind) {
    case SField::kWord:
      Swap32At(p);
      break;
    case SField::kFileSpec:
      Swap16At(p);
      Swap32At(p + 2);
      break;
    case SField::kProfile:
      if (toStored) {
        ProfileHeaderToStored(p + 512, p + 512);
      } else {
        ProfileHeaderFromStored(p + 512, p + 512);
      }
      break;
  }
}

}  // namespace

namespace vx::settings {

const SField kBaseFields[] = {
    {8, kCapColorMode, SField::kWord},
    {12, ICAP_XRESOLUTION, SField::kWord},
    {16, ICAP_YRESOLUTION, SField::kWord},
    {20, ICAP_SUPPORTEDSIZES, SField::kWord},
    {24, kCapCustomUnits, SField::kWord},
    {28, kCapFilterDescreen, SField::kWord},
    {32, kCapFilterUnsharp, SField::kWord},
    {36, kCapRemoveDust, SField::kWord},
    {40, kCapColorSetting, SField::kWord},
    {44, kCapTempColorSetting, SField::kWord},
    {48, kCapTempGBWColorSetting, SField::kWord},
    {52, kCapColorDocument, SField::kWord},
    {56, kCapPreviewType, SField::kWord},
    {60, kCapAutoToneAdjustment, SField::kWord},
    {64, kCapAutoQuit, SField::kWord},
    {68, kCapStadProcessing, SField::kWord},
    {72, kCapNegaPosi, SField::kWord},
    {76, ICAP_THRESHOLD, SField::kWord},
    {80, ICAP_LIGHTPATH, SField::kWord},
    {84, ICAP_AUTOBRIGHT, SField::kWord},
    {88, kCapCalibEveryScan, SField::kWord},
    {92, kCapMultiResolution, SField::kWord},
    {96, kCapMultiDescreen, SField::kWord},
    {100, kCapPreviewCropType, SField::kWord},
    {104, kCapWhiteFrame, SField::kWord},
    {108, kCapHighQualityMode, SField::kWord},
    {112, kCapGercC, SField::kWord},
    {116, kCapGercG, SField::kWord},
    {120, kCapApplyHighBit, SField::kWord},
    {124, kCapSoundFileSpec, SField::kFileSpec},
    {196, kCapTellToFinishSound, SField::kWord},
    {270, kCapTempSpec, SField::kFileSpec},
    {340, kCapMonitor, SField::kWord},
    {344, kCapCMMInputBook, SField::kProfile},
    {984, kCapCMMOutput, SField::kProfile},
    {1632, kCapInputResolution, SField::kWord},
    {1636, kCapThumbnailSizeType, SField::kWord},
    {1640, kCapFreeResolution, SField::kWord},
    {1644, kCapPrintResolution, SField::kWord},
    {1648, kCapScreenResolution, SField::kWord},
};
const size_t kBaseFieldCount = sizeof(kBaseFields) / sizeof(kBaseFields[0]);

void FillFields(UInt8* record, const SField* fields, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    const SField& f = fields[i];
    CapValue v = CCapMgr::GetCapValue(f.capId, -1);
    UInt8* p = record + f.offset;
    if (f.kind == SField::kWord) {
      WriteWord(p, UInt32(v));
    } else if (v) {
      std::memcpy(p, reinterpret_cast<const void*>(v), f.Size());
    }
  }
}

bool SafeFileSpec(FSSpec* fileSpec) {
  fileSpec->name[0] = std::min<UInt8>(fileSpec->name[0], 63);
  const UInt8* name = fileSpec->name + 1;
  size_t length = fileSpec->name[0];
  if (std::find(name, name + length, '/') != name + length) return false;
  if (std::find(name, name + length, 0) != name + length) return false;
  if ((length == 1 && name[0] == '.') || (length == 2 && name[0] == '.' && name[1] == '.')) {
    return false;
  }
  return true;
}

void TakeFields(const UInt8* record, const SField* fields, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    const SField& f = fields[i];
    const UInt8* p = record + f.offset;
    switch (f.kind) {
      case SField::kWord:
        CCapMgr::CheckWithinBounds(f.capId, ReadWord(p));
        CCapMgr::SetCapValue(f.capId, ReadWord(p), -1);
        break;
      case SField::kFileSpec: {
        // A stored name that would leave its folder is not taken.
        FSSpec fileSpec;
        std::memcpy(&fileSpec, p, sizeof fileSpec);
        if (SafeFileSpec(&fileSpec)) CCapMgr::SetCapValue(f.capId, CapValue(&fileSpec), -1);
        break;
      }
      case SField::kProfile: {
        SCMMProfInfo info;
        std::memcpy(&info, p, sizeof info);
        CCapMgr::SetCapValue(f.capId, CapValue(&info), -1);
        break;
      }
    }
  }
}

void SwapFields(UInt8* record, const SField* fields, size_t count, bool toStored) {
  for (size_t i = 0; i < count; ++i) SwapField(record, fields[i], toStored);
}

}  // namespace vx::settings

using namespace vx::settings;

OSErr CIop::SetupCapabilities() {
  OSErr err = SetDefaultCapabilities();
  if (err != noErr) return err;
  LoadCapabilities();
  CCapMgr::FillEmptyFrame();
  SetCurrentProfile();
  return noErr;
}

OSErr CIop::SetDefaultCapabilities() {
  OSErr err = noErr;
  try {
    bool english = vx::IsEnglishInterface();
    CCapMgr::SetCapValue(ICAP_SUPPORTEDSIZES, english ? TWSS_USLETTER : TWSS_A4, -1);
    CCapMgr::SetCapValue(kCapCustomUnits, english ? TWUN_INCHES : TWUN_CENTIMETERS, -1);

    // A temporary folder that cannot be made now is reported when a scan
    // needs it; the source opens all the same.
    FSSpec folder{};
    if (LoadDefultPrefsFolder(&folder) == noErr)
      CCapMgr::SetCapValue(kCapTempSpec, CapValue(&folder), -1);

    SCMMProfInfo source{};
    GetIndString(source.fileName, CScanner::Is2ndScanner() ? kDriverNamesList2nd : kDriverNamesList,
                 kSourceProfileItem);
    err = GetProfileNameAndHeader(&source, 0);
    if (err == kCMMProfileOpenError) {
      // A profile that is there but cannot be read is a damaged install,
      // not a scanner status: name the file.
      ShowMessage(kErrDriverFileDamaged, source.fileName);
      return kErrDriverFileDamaged;
    }
    if (err == noErr) {
      CCapMgr::SetCapValue(kCapCMMInputBook, CapValue(&source), -1);
      SCMMProfInfo display{};
      err = GetProfileNameAndHeader(&display, 1);
      if (err == noErr) CCapMgr::SetCapValue(kCapCMMOutput, CapValue(&display), -1);
    }
  } catch (const CTwException&) {
    err = -1;
  } catch (const LException& e) {
    err = e.GetErrorCode() != noErr ? OSErr(e.GetErrorCode()) : OSErr(-1);
  }
  if (err != noErr) ShowMessage(err);
  return err;
}

SInt16 CIop::LoadDefultPrefsFolder(FSSpec* folder) {
  // Temporary files go to the per-user temporary folder unless the user
  // chose another: never into the settings folders.
  SInt16 vRefNum = 0;
  SInt32 dirID = 0;
  OSErr err = FindFolder(kUserDomain, kTemporaryFolderType, kCreateFolder, &vRefNum, &dirID);
  if (err != noErr) return err;
  *folder = FSSpec{};
  folder->vRefNum = vRefNum;
  folder->parID = dirID;
  return noErr;
}

SInt16 CIop::GetFolderMdata(SInt16* volume, SInt32* directory) {
  if (UInt32(CCapMgr::GetCapValue(kCapUIOffMode, -1)) != 0) return -1;
  OSErr err = noErr;
  SInt32 folderID = 0;
  try {
    FSSpec chosen{};
    if (CapValue v = CCapMgr::GetCapValue(kCapTempSpec, -1))
      std::memcpy(&chosen, reinterpret_cast<const void*>(v), sizeof chosen);
    FSSpec folder;
    err = FSMakeFSSpec(chosen.vRefNum, chosen.parID, chosen.name, &folder);
    Boolean isDirectory = false;
    if (err == noErr) err = FSpGetDirectoryID(&folder, &folderID, &isDirectory);
    if (err == noErr && !isDirectory) err = dirNFErr;
    // The image cache is written there: a folder that cannot take a file
    // is as good as gone.
    if (err == noErr) err = CPrefsWindow::CheckFolderAccess(folder);
  } catch (const CTwException&) {
    err = -1;
  }
  if (err != noErr) {
    FSSpec fallback{};
    if (LoadDefultPrefsFolder(&fallback) == noErr) {
      try {
        CCapMgr::SetCapValue(kCapTempSpec, CapValue(&fallback), -1);
      } catch (const CTwException&) {
      }
    }
    return err;
  }
  if (volume) *volume = kVXVolume;
  if (directory) *directory = folderID;
  return noErr;
}

void CIop::SetCurrentProfile() {
  if (!mScanner) return;
  auto profile = [](TW_UINT32 id) {
    return reinterpret_cast<const SCMMProfInfo*>(CCapMgr::GetCapValue(id, -1));
  };
  if (UInt32(CCapMgr::GetCapValue(ICAP_LIGHTPATH, -1)) == TWLP_REFLECTIVE) {
    mScanner->SetCMProf(kProfileSource, profile(kCapCMMInputBook), 0);
  }
  mScanner->SetCMProf(kProfileDestination, profile(kCapCMMOutput),
                      UInt8(CCapMgr::GetCapValue(kCapMonitor, -1)));
}

Boolean CIop::SaveCapabilitiesSelf(Ptr record) {
  auto* r = reinterpret_cast<UInt8*>(record);
  WriteWord(r, kRecordMagic);
  WriteWord(r + 4, kRecordVersion);
  FillFields(r, kBaseFields, kBaseFieldCount);
  return true;
}

Boolean CIop::SaveCapSwapHostToBig(Ptr record) {
  auto* r = reinterpret_cast<UInt8*>(record);
  if constexpr (std::endian::native != std::endian::big) {
    Swap32At(r);
    Swap32At(r + 4);
  }
  SwapFields(r, kBaseFields, kBaseFieldCount, true);
  return true;
}

Boolean CIop::LoadCapSwapBigToHost(Ptr record) {
  auto* r = reinterpret_cast<UInt8*>(record);
  if constexpr (std::endian::native != std::endian::big) {
    Swap32At(r);
    Swap32At(r + 4);
  }
  SwapFields(r, kBaseFields, kBaseFieldCount, false);
  return true;
}

Boolean CIop::LoadCapabilitiesSelf(Ptr record) {
  auto* r = reinterpret_cast<const UInt8*>(record);
  if (ReadWord(r) != kRecordMagic || ReadWord(r + 4) != kRecordVersion) return false;
  TakeFields(r, kBaseFields, kBaseFieldCount);
  return true;
}

Boolean CIop::LoadCapabilities() {
  UInt32 size = GetVXCapDataSize();
  std::unique_ptr<UInt8, void (*)(void*)> buffer(reinterpret_cast<UInt8*>(kNewPtr(size)),
                                                 kDisposePtr);
  if (!buffer) return false;
  FSSpec fileSpec;
  if (GetPrefFileSpec(&fileSpec, false) != noErr) return false;
  SInt16 refNum = 0;
  if (FSpOpenDF(&fileSpec, fsRdPerm, &refNum) != noErr) return false;
  long count = long(size);
  OSErr err = FSRead(refNum, &count, buffer.get());
  FSClose(refNum);
  if (err != noErr && err != eofErr) return false;
  return TakeCapRecord(Ptr(buffer.get()), UInt32(count));
}

Boolean CIop::TakeCapRecord(Ptr record, UInt32 count) {
  UInt32 size = GetVXCapDataSize();
  LoadCapSwapBigToHost(record);
  if (count != size) return false;
  std::unique_ptr<UInt8, void (*)(void*)> saved(reinterpret_cast<UInt8*>(kNewPtr(size)),
                                                kDisposePtr);
  if (!saved) return false;

  // A record that names a value the store refuses is damaged: the settings
  // it had already set go back to what they were, so a half-taken record
  // never mixes with the defaults.
  Boolean taken = false;
  try {
    SaveCapabilitiesSelf(Ptr(saved.get()));
    taken = LoadCapabilitiesSelf(record);
    // A 16-bit mode with no final scan on the record's light path (16-bit
    // grey on the glass) would scan without its scan-flow row.
    if (taken && !HasFinalScanFor(SInt32(CCapMgr::GetCapValue(kCapColorMode, -1)))) {
      CTwException::Throw(TWRC_FAILURE, TWCC_BADVALUE);
    }
  } catch (...) {
    try {
      LoadCapabilitiesSelf(Ptr(saved.get()));
    } catch (...) {
    }
    taken = false;
  }
  return taken;
}

Boolean CIop::SaveCapabilities() {
  UInt32 size = GetVXCapDataSize();
  std::unique_ptr<UInt8, void (*)(void*)> buffer(reinterpret_cast<UInt8*>(kNewPtr(size)),
                                                 kDisposePtr);
  if (!buffer) return false;
  try {
    FSSpec fileSpec;
    if (GetPrefFileSpec(&fileSpec, true) != noErr) return false;
    if (!SaveCapabilitiesSelf(Ptr(buffer.get()))) return false;
    SaveCapSwapHostToBig(Ptr(buffer.get()));

    // The record goes over the start of the data fork and what follows it
    // stays (a longer record of the model controller keeps its tail). The
    // file is replaced whole, so a failed write leaves the old settings.
    std::string path = vx::PathFromFSSpec(fileSpec);
    if (path.empty()) return false;
    std::vector<UInt8> bytes;
    if (vx::files::ReadWholeFile(path, &bytes, kMaxSettingsFileBytes) != noErr) bytes.clear();
    if (bytes.size() < size) bytes.resize(size);
    std::memcpy(bytes.data(), buffer.get(), size);
    return vx::files::WriteFileAtomically(path, bytes.data(), bytes.size()) == noErr;
  } catch (...) {
    return false;
  }
}
