// A stand-in for the platform's source manager library (libtwaindsm.so.2),
// as much of it as the data source's notifications and a failed opening
// need. A test host loads it with RTLD_LOCAL, as many hosts load the real
// one, so DSM_Entry is not among the process's global symbols.
//
// It opens the one source StandInUseSource names; a host registers its
// callback before opening (the real manager takes it after). A message the
// source sends with DAT_NULL goes to the callback. After a failed MSG_OPENDS
// it asks the source for its status at once and keeps that as its own, which
// the host then reads with DAT_STATUS and no destination.

#include <dlfcn.h>

#include <cstring>
#include <string>

#include "core/twain/Twain.h"

namespace {

std::string sSourcePath;
void* sSource = nullptr;
DSENTRYPROC sEntry = nullptr;
unsigned char sCallback[sizeof(TW_CALLBACK)] = {};
TW_UINT16 sCondition = TWCC_SUCCESS;

using CallbackProc = TW_UINT16 (*)(TW_IDENTITY* origin, TW_IDENTITY* dest, TW_UINT32 dg,
                                   TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data);

TW_UINT16 Fail(TW_UINT16 condition) {
  sCondition = condition;
  return TWRC_FAILURE;
}

TW_UINT16 OpenSource(TW_IDENTITY* app, TW_MEMREF data) {
  if (!sSource) sSource = dlopen(sSourcePath.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!sSource) return Fail(TWCC_NODS);
  sEntry = reinterpret_cast<DSENTRYPROC>(dlsym(sSource, "DS_Entry"));
  if (!sEntry) return Fail(TWCC_NODS);
  TW_UINT16 rc = sEntry(app, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, data);
  if (rc != TWRC_SUCCESS) {
    TW_STATUS status{};
    sEntry(app, DG_CONTROL, DAT_STATUS, MSG_GET, &status);
    sCondition = status.ConditionCode;
  }
  return rc;
}

// The host's callback, read from the record as the platform lays it out:
// the procedure at 0, RefCon (32 bits) at 8, Message at 12.
TW_UINT16 Deliver(TW_IDENTITY* source, TW_IDENTITY* app, TW_UINT16 msg) {
  CallbackProc proc;
  std::memcpy(&proc, sCallback, sizeof proc);
  if (!proc) return Fail(TWCC_BUMMER);
  return proc(source, app, DG_CONTROL, DAT_NULL, msg, nullptr);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void StandInUseSource(const char* path) {
  sSourcePath = path;
}

extern "C" __attribute__((visibility("default"))) TW_UINT16 DSM_Entry(
    TW_IDENTITY* origin, TW_IDENTITY* dest, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg,
    TW_MEMREF data) {
  if (dg != DG_CONTROL) return sEntry ? sEntry(origin, dg, dat, msg, data) : Fail(TWCC_BADDEST);
  if (dat == DAT_NULL) return Deliver(origin, dest, msg);  // from the source
  if (dat == DAT_CALLBACK && msg == MSG_REGISTER_CALLBACK && data) {
    std::memcpy(sCallback, data, sizeof sCallback);
    return TWRC_SUCCESS;
  }
  if (dat == DAT_IDENTITY && msg == MSG_OPENDS) return OpenSource(origin, data);
  if (dat == DAT_STATUS && msg == MSG_GET && data && !dest) {
    TW_STATUS status{};
    status.ConditionCode = sCondition;
    std::memcpy(data, &status, sizeof status);
    sCondition = TWCC_SUCCESS;
    return TWRC_SUCCESS;
  }
  if (!sEntry) return Fail(TWCC_SEQERROR);
  return sEntry(origin, dg, dat, msg, data);
}
