// The data source behind a source manager that the host loaded with
// RTLD_LOCAL (the stand-in in manager/): notifications reach the host's
// callback through it, and a failed opening's own condition reaches the host
// as the manager's status.
#include <dlfcn.h>

#include <vector>

#include "datasource/tests/SourceFixture.h"

using namespace dstest;

namespace {

std::vector<TW_UINT16> sDelivered;

TW_UINT16 HostCallback(TW_IDENTITY*, TW_IDENTITY*, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg,
                       TW_MEMREF) {
  if (dg == DG_CONTROL && dat == DAT_NULL) sDelivered.push_back(msg);
  return TWRC_SUCCESS;
}

class ManagerTest : public SourceFixture {
 protected:
  void SetUp() override {
    SourceFixture::SetUp();
    UseFramework(VX_TEST_DOMAIN);
    manager = dlopen(VX_STANDIN_MANAGER, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(manager, nullptr) << dlerror();
    ASSERT_EQ(dlsym(RTLD_DEFAULT, "DSM_Entry"), nullptr) << "the manager is not global";
    dsm = reinterpret_cast<DSMENTRYPROC>(dlsym(manager, "DSM_Entry"));
    auto use = reinterpret_cast<void (*)(const char*)>(dlsym(manager, "StandInUseSource"));
    ASSERT_TRUE(dsm && use);
    use(object.c_str());
    // The host's callback in the platform's 14-byte record.
    TW_CALLBACK callback{};
    callback.CallBackProc = reinterpret_cast<TW_MEMREF>(&HostCallback);
    callback.RefCon = 0x12345678;
    ASSERT_EQ(dsm(&host, nullptr, DG_CONTROL, DAT_CALLBACK, MSG_REGISTER_CALLBACK, &callback),
              TWRC_SUCCESS);
    sDelivered.clear();
  }

  TW_UINT16 ManagerStatus() {
    TW_STATUS status{0xEEEE, 0};
    EXPECT_EQ(dsm(&host, nullptr, DG_CONTROL, DAT_STATUS, MSG_GET, &status), TWRC_SUCCESS);
    return status.ConditionCode;
  }

  void* manager = nullptr;
  DSMENTRYPROC dsm = nullptr;
};

}  // namespace

TEST_F(ManagerTest, TransferReadyReachesTheHostThroughALocallyLoadedManager) {
  ASSERT_EQ(dsm(&host, nullptr, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &source), TWRC_SUCCESS);
  EXPECT_EQ(sDelivered, std::vector<TW_UINT16>{MSG_XFERREADY});
  EXPECT_EQ(dsm(&host, &source, DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &source), TWRC_SUCCESS);
}

TEST_F(ManagerTest, AFailedOpeningsOwnConditionReachesTheHost) {
  setenv("VELLUMIX_TEST_TPM_REFUSE_OPEN", "1", 1);
  EXPECT_EQ(dsm(&host, nullptr, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &source), TWRC_FAILURE);
  EXPECT_EQ(ManagerStatus(), TWCC_CHECKDEVICEONLINE) << "not \"too many connections\"";
  EXPECT_TRUE(sDelivered.empty());
  EXPECT_FALSE(ReadGuard(nullptr));

  unsetenv("VELLUMIX_TEST_TPM_REFUSE_OPEN");
  ASSERT_EQ(dsm(&host, nullptr, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &source), TWRC_SUCCESS);
  EXPECT_EQ(dsm(&host, &source, DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &source), TWRC_SUCCESS);
}
