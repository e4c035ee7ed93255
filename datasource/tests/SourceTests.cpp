// The source's parts, linked directly: the version resource, the alerts of a
// failed opening, and the guard's own view of its block.

#include <sys/shm.h>
#include <unistd.h>

#include <string>

#include "datasource/DSEntry.h"
#include "datasource/SingleInstance.h"
#include "datasource/SourceIdentity.h"
#include "datasource/SourceResources.h"
#include "datasource/tests/SourceFixture.h"
#include "platform/events/Responder.h"

using namespace dstest;

TEST(SourceVersion, VersionResourceGivesTheIdentitysVersion) {
  const UInt8 vers[] = {0x02, 0x10, 0x80, 0x00, 0x00, 14, 3, '2', '.', '1', 0};
  TW_VERSION v{};
  FillVersion(vers, sizeof vers, v);
  EXPECT_EQ(v.MajorNum, 2);
  EXPECT_EQ(v.MinorNum, 10);
  EXPECT_EQ(v.Language, 68);
  EXPECT_EQ(v.Country, 81);
  EXPECT_STREQ(v.Info, "2.1");

  struct Region {
    UInt16 code;
    TW_UINT16 language, country;
  };
  for (Region r : {Region{0, 2, 1}, Region{1, 5, 33}, Region{3, 6, 49}, Region{14, 68, 81},
                   Region{2, 2, 1}, Region{0x010E, 2, 1}}) {
    const UInt8 bytes[] = {0x12, 0x34, 0x80, 0, UInt8(r.code >> 8), UInt8(r.code), 0};
    FillVersion(bytes, sizeof bytes, v);
    EXPECT_EQ(v.MajorNum, 12);
    EXPECT_EQ(v.MinorNum, 34);
    EXPECT_EQ(v.Language, r.language) << r.code;
    EXPECT_EQ(v.Country, r.country) << r.code;
    EXPECT_STREQ(v.Info, "");
  }
}

TEST(SourceVersion, ShortVersionTextIsCutToItsFieldAndNeverReadPastTheResource) {
  std::vector<UInt8> bytes = {0x01, 0x00, 0x80, 0, 0, 0, 40};
  for (int i = 0; i < 40; ++i) bytes.push_back('a' + i % 26);
  TW_VERSION v{};
  FillVersion(bytes.data(), bytes.size(), v);
  EXPECT_EQ(std::string(v.Info), std::string(bytes.begin() + 7, bytes.begin() + 40));
  EXPECT_EQ(v.Info[33], 0);

  bytes.resize(10);  // the text claims 40 bytes, 3 are there
  FillVersion(bytes.data(), bytes.size(), v);
  EXPECT_STREQ(v.Info, "abc");
  FillVersion(bytes.data(), 1, v);
  EXPECT_EQ(v.MajorNum, 1);
  EXPECT_EQ(v.MinorNum, 0);
  EXPECT_EQ(v.Language, TWLG_ENGLISH);
}

namespace {
// Linked directly, the parts find their bundle by identifier, and the
// process keeps the first bundle it found (Bundles.h): the guard is that
// bundle's, which is this test's copy only in the process's first test.
class SourcePartsTest : public SourceFixture {
 protected:
  void SetUp() override {
    SourceFixture::SetUp();
    if (HasFatalFailure()) return;
    StSourceResources resources;
    ASSERT_FALSE(resources.BundlePath().empty());
    bundle = resources.BundlePath();
  }
};
}  // namespace

TEST_F(SourcePartsTest, LoadFailureAlertsReadTheirTextsFromTheBundle) {
  size_t before = kit::Alerts().size();
  ReportLoadFailure(memFullErr);
  ASSERT_EQ(kit::Alerts().size(), before + 1);
  const kit::AlertRecord& memory = kit::Alerts().back();
  EXPECT_EQ(memory.type, kAlertStopAlert);
  EXPECT_EQ(memory.message,
            "There is not enough memory to open the Quillect 7100R scanner software.");
  EXPECT_EQ(memory.explanation, "Close other documents or applications, then try again.");
  EXPECT_EQ(memory.okText, "OK");
  EXPECT_EQ(memory.cancelText, "");

  ReportLoadFailure(fnfErr);
  ASSERT_EQ(kit::Alerts().size(), before + 2);
  EXPECT_EQ(kit::Alerts().back().message,
            "The Quillect 7100R scanner software could not be loaded. Please install the "
            "scanner software again.");
  EXPECT_EQ(kit::Alerts().back().explanation, "");

  ReportLoadFailure(-1);
  ReportLoadFailure(dirNFErr);
  EXPECT_EQ(kit::Alerts().size(), before + 2);
}

// The status query of an unopened source tells this process's own claim
// (an operation error) from another's (too many connections).
TEST_F(SourcePartsTest, StatusBeforeOpeningNamesWhoHoldsTheGuard) {
  TW_STATUS status{};
  ASSERT_EQ(DS_Entry(&host, DG_CONTROL, DAT_STATUS, MSG_GET, &status), TWRC_SUCCESS);
  EXPECT_EQ(status.ConditionCode, TWCC_MAXCONNECTIONS);

  ASSERT_TRUE(CreateSharedMemory());
  ASSERT_TRUE(IsUnusedVellumix());
  ASSERT_EQ(DS_Entry(&host, DG_CONTROL, DAT_STATUS, MSG_GET, &status), TWRC_SUCCESS);
  EXPECT_EQ(status.ConditionCode, TWCC_OPERATIONERROR);
  EXPECT_FALSE(IsUnusedVellumix());  // this process holds it already

  DeleteSharedMemory();
  ASSERT_EQ(DS_Entry(&host, DG_CONTROL, DAT_STATUS, MSG_GET, &status), TWRC_SUCCESS);
  EXPECT_EQ(status.ConditionCode, TWCC_MAXCONNECTIONS);
  EXPECT_FALSE(ReadGuard(nullptr));
  DeleteSharedMemory();  // again: nothing to release
}

// Releasing never touches a claim that names another process, held or not.
TEST_F(SourcePartsTest, ReleaseLeavesAnotherProcesssClaimAsItIs) {
  int id = shmget(GuardKey(), sizeof(GuardBlock), IPC_CREAT | 0666);
  ASSERT_NE(id, -1);
  auto* block = static_cast<GuardBlock*>(shmat(id, nullptr, 0));
  ASSERT_NE(block, reinterpret_cast<GuardBlock*>(-1));
  for (unsigned char inUse : {0, 1}) {
    *block = GuardBlock{inUse, {0, 0, 0}, 1};
    ASSERT_TRUE(CreateSharedMemory());
    DeleteSharedMemory();
    EXPECT_EQ(block->inUse, inUse);
    EXPECT_EQ(block->holder, 1);
  }
  // A holder number that is no process id names no holder.
  *block = GuardBlock{1, {0, 0, 0}, 0};
  ASSERT_TRUE(CreateSharedMemory());
  EXPECT_TRUE(IsUnusedVellumix());
  EXPECT_EQ(block->holder, getpid());
  DeleteSharedMemory();
  EXPECT_EQ(block->inUse, 0);
  shmdt(block);
}
