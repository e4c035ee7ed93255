// The entry point the source manager calls for every triplet. The source
// answers the identity query itself, guards against a second process when it
// is opened, loads the framework VellumixCore from the local domain's
// Frameworks folder and forwards every other triplet to the framework's
// protocol layer; when the source is closed it unloads the framework again.
//
// State is static, one set per loaded source; the source manager calls from
// one thread. Loading the source and asking its identity touch no device and
// start no thread.

#include <dlfcn.h>

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "core/twain/TpmEntry.h"
#include "datasource/DSEntry.h"
#include "datasource/SingleInstance.h"
#include "datasource/SourceIdentity.h"
#include "datasource/SourceResources.h"
#include "platform/bundles/Bundles.h"
#include "platform/files/Files.h"
#include "platform/folders/Folders.h"
#include "platform/resources/Resources.h"
#include "platform/threads/Threads.h"

OSErr LoadTPM();
void UnloadTPM();

namespace {

TW_IDENTITY sIdentity{};
bool sIdentityMade = false;
// The condition of an identity that could not be made from the resources,
// for the status query that follows; 0 none.
TW_UINT16 sIdentityCondition = 0;
bool sOpend = false;
// The protocol layer has the source open (MSG_OPENDS succeeded, no
// MSG_CLOSEDS yet): a further MSG_OPENDS is the layer's to refuse, and its
// failure closes nothing.
bool sSourceOpen = false;
// The condition of the last failed MSG_OPENDS until a status query takes it:
// the source manager asks right after the failure, when the source has
// already closed itself, and hands the answer to the host.
TW_UINT16 sFailedOpenCondition = TWCC_SUCCESS;
CFBundleRef sCoreModule = nullptr;
const TPMInterface* sTPMIntf = nullptr;

// Another process holds the source.
constexpr OSErr kGuardHeldElsewhere = -1;

bool Is(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_UINT32 wantDg, TW_UINT16 wantDat,
        TW_UINT16 wantMsg) {
  return dg == wantDg && dat == wantDat && msg == wantMsg;
}

OSErr LoadFramework() {
  StSourceResources resources;
  SInt16 vRefNum = 0;
  SInt32 dirID = 0;
  if (OSErr err =
          FindFolder(kLocalDomain, kFrameworksFolderType, kDontCreateFolder, &vRefNum, &dirID)) {
    return err;
  }
  Str255 name = {0};
  if (resources.IsOpen()) GetIndString(name, kFrameworkNameList, 1);
  if (name[0] == 0) return fnfErr;
  Str255 leaf;
  vx::ToPString(vx::ToString(name) + ".framework", leaf);
  FSSpec fileSpec;
  if (FSMakeFSSpec(vRefNum, dirID, leaf, &fileSpec) != noErr) return fnfErr;
  std::string path = vx::PathFromFSSpec(fileSpec);
  if (path.empty()) return fnfErr;

  sCoreModule = CFBundleCreate(path.c_str());
  if (!sCoreModule) return fnfErr;
  if (!CFBundleLoadExecutable(sCoreModule)) {
    const char* why = dlerror();
    std::fprintf(stderr, "Quillect 7100R: cannot load %s: %s\n", path.c_str(),
                 why ? why : "unknown error");
    return fnfErr;
  }
  sTPMIntf =
      static_cast<const TPMInterface*>(CFBundleGetDataPointerForName(sCoreModule, kTPMSymbolName));
  return sTPMIntf ? noErr : fnfErr;
}

// The framework is unloaded and the guard released whatever closing the
// framework does.
void CloseSource() {
  struct ReleaseGuard {
    ~ReleaseGuard() { DeleteSharedMemory(); }
  } release;
  sSourceOpen = false;
  if (sOpend) {
    sOpend = false;
    try {
      if (sTPMIntf) sTPMIntf->Close();
    } catch (...) {
    }
    UnloadTPM();
  }
}

// Why an opening failed, as a status query will report it.
TW_UINT16 FailedOpenCondition(OSErr err, TW_IDENTITY* origin) {
  if (err == kGuardHeldElsewhere) return TWCC_MAXCONNECTIONS;
  if (err == memFullErr) return TWCC_LOWMEMORY;
  // The framework could not be loaded: the source has shown its own alert.
  if (err != noErr || !sTPMIntf) return TWCC_OPERATIONERROR;
  TW_STATUS status{};
  if (sTPMIntf->Dispatch(origin, DG_CONTROL, DAT_STATUS, MSG_GET,
                         reinterpret_cast<char*>(&status)) != TWRC_SUCCESS ||
      status.ConditionCode == TWCC_SUCCESS)
    return TWCC_BUMMER;
  return status.ConditionCode;
}

}  // namespace

OSErr LoadTPM() {
  OSErr err;
  try {
    err = LoadFramework();
  } catch (const std::bad_alloc&) {
    err = memFullErr;
  }
  if (err != noErr) UnloadTPM();
  return err;
}

void UnloadTPM() {
  if (sCoreModule) {
    CFBundleUnloadExecutable(sCoreModule);
    CFRelease(sCoreModule);
  }
  sCoreModule = nullptr;
  sTPMIntf = nullptr;
}

TW_UINT16 DS_Entry(TW_IDENTITY* origin, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg,
                   TW_MEMREF data) {
  // The source's own pump thread may be between passes: the whole triplet
  // is the host's turn.
  vx::StBaton baton;
  // Nothing may unwind into the host.
  try {
    if (!sOpend && Is(dg, dat, msg, DG_CONTROL, DAT_STATUS, MSG_GET)) {
      if (!data) return TWRC_FAILURE;  // no status reaches a host that gave no record
      TW_UINT16 condition = sFailedOpenCondition;
      sFailedOpenCondition = TWCC_SUCCESS;
      if (condition == TWCC_SUCCESS) condition = sIdentityCondition;
      if (condition == TWCC_SUCCESS)
        condition = IsGuardHeldByThisProcess() ? TWCC_OPERATIONERROR : TWCC_MAXCONNECTIONS;
      std::memcpy(static_cast<char*>(data) + offsetof(TW_STATUS, ConditionCode), &condition,
                  sizeof condition);
      return TWRC_SUCCESS;
    }

    const bool openDs = Is(dg, dat, msg, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS);
    TW_UINT16 result = TWRC_FAILURE;
    OSErr err = noErr;
    if (Is(dg, dat, msg, DG_CONTROL, DAT_IDENTITY, MSG_GET)) {
      if (data) {
        TW_IDENTITY identity;
        std::memcpy(&identity, data, sizeof identity);
        // An identity with blank texts is no answer: the host hears of the
        // failure and the user has seen the alert naming the file.
        if (MakeIdentity(identity)) {
          std::memcpy(data, &identity, sizeof identity);
          sIdentity = identity;
          sIdentityMade = true;
          sIdentityCondition = 0;
          result = TWRC_SUCCESS;
        } else {
          sIdentityCondition = TWCC_OPERATIONERROR;
        }
      }
    } else {
      if (!sOpend) {
        if (!sIdentityMade) {
          sIdentity = TW_IDENTITY{};
          if (!MakeIdentity(sIdentity)) {
            sIdentityCondition = TWCC_OPERATIONERROR;
            err = resFNotFound;
          }
          if (data) std::memcpy(&sIdentity.Id, data, sizeof sIdentity.Id);
        }
        // The manager hands the source its identity, with the Id it assigned,
        // when it opens it; the source's messages to the manager carry it.
        if (openDs && data) std::memcpy(&sIdentity.Id, data, sizeof sIdentity.Id);
        if (openDs) sFailedOpenCondition = TWCC_SUCCESS;
        if (err == noErr && openDs && CreateSharedMemory() && !IsUnusedVellumix()) {
          err = kGuardHeldElsewhere;
          ReportSourceInUse();
        }
        if (err == noErr) err = LoadTPM();
        if (err == noErr && sTPMIntf->Open(sIdentity) != 0) err = memFullErr;
        if (err != noErr) ReportLoadFailure(err);
        sOpend = true;
      }
      if (sTPMIntf && err == noErr) {
        result = sTPMIntf->Dispatch(origin, dg, dat, msg, static_cast<char*>(data));
      }
    }

    if (openDs && result == TWRC_SUCCESS) {
      sSourceOpen = true;
    } else if (openDs && !sSourceOpen) {
      sFailedOpenCondition = FailedOpenCondition(err, origin);
      CloseSource();
    } else if (Is(dg, dat, msg, DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS) &&
               (result == TWRC_SUCCESS || !sSourceOpen)) {
      // A close the protocol layer refused (the source still enabled) leaves
      // the source open: the host disables it and closes again.
      CloseSource();
    }
    return result;
  } catch (...) {
    return TWRC_FAILURE;
  }
}
