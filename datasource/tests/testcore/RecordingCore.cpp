// A framework for the data source's tests, laid out as VellumixCore.framework
// in a scratch local domain. Its sTPM answers every triplet with success and
// writes each call, and its loading and unloading, as a line to the file
// $VELLUMIX_TEST_TPM_LOG names. With $VELLUMIX_TEST_TPM_REFUSE_OPEN set it
// refuses MSG_OPENDS, as a framework that finds no scanner does (its status
// then says TWCC_CHECKDEVICEONLINE); with $VELLUMIX_TEST_TPM_THROW_CLOSE set
// its Close throws. Once opened, it announces a transfer to the host through
// the source manager's DSM_Entry when the host process has one, as the
// protocol layer does. Built without VX_TEST_WITH_TPM it has no sTPM at all.

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "core/twain/ManagerEntry.h"
#include "core/twain/TpmEntry.h"

namespace {

void Log(const char* format, ...) {
  const char* path = std::getenv("VELLUMIX_TEST_TPM_LOG");
  if (!path) return;
  std::FILE* f = std::fopen(path, "a");
  if (!f) return;
  va_list args;
  va_start(args, format);
  std::vfprintf(f, format, args);
  va_end(args);
  std::fputc('\n', f);
  std::fclose(f);
}

struct LoadMark {
  LoadMark() { Log("load"); }
  ~LoadMark() { Log("unload"); }
} sLoadMark;

TW_IDENTITY sIdentity{};
TW_UINT16 sCondition = TWCC_SUCCESS;

[[maybe_unused]] SInt32 Open(const TW_IDENTITY& identity) {
  sIdentity = identity;
  Log("open %u %s", unsigned(identity.Id), identity.ProductName);
  return 0;
}

[[maybe_unused]] SInt32 Close() {
  Log("close");
  if (std::getenv("VELLUMIX_TEST_TPM_THROW_CLOSE")) throw std::runtime_error("close failed");
  return 0;
}

[[maybe_unused]] TW_UINT16 Dispatch(TW_IDENTITY* origin, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg,
                                    char* data) {
  Log("dispatch %u %u 0x%04x %s", unsigned(dg), unsigned(dat), unsigned(msg),
      origin ? origin->ProductName : "-");
  if (dat == DAT_IDENTITY && msg == MSG_OPENDS && std::getenv("VELLUMIX_TEST_TPM_REFUSE_OPEN")) {
    sCondition = TWCC_CHECKDEVICEONLINE;
    return TWRC_FAILURE;
  }
  if (dat == DAT_IDENTITY && msg == MSG_OPENDS && origin) {
    if (DSMENTRYPROC dsm = FindManagerEntry())
      dsm(&sIdentity, origin, DG_CONTROL, DAT_NULL, MSG_XFERREADY, nullptr);
  }
  if (dat == DAT_STATUS && data) {
    TW_STATUS status{};
    status.ConditionCode = sCondition;
    std::memcpy(data, &status, sizeof status);
    sCondition = TWCC_SUCCESS;
  }
  return TWRC_SUCCESS;
}

}  // namespace

#ifdef VX_TEST_WITH_TPM
extern "C" {
const TPMInterface sTPM = {Open, Close, Dispatch};
}
#endif
