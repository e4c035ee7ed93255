#include <dirent.h>

#include <iterator>
#include <string>
#include <vector>

#include "datasource/SourceResources.h"
#include "datasource/tests/SourceFixture.h"
#include "platform/bundles/Bundles.h"
#include "platform/events/Responder.h"

using namespace dstest;

namespace {

size_t CountEntries(const char* folder) {
  size_t n = 0;
  for ([[maybe_unused]] auto& e : fs::directory_iterator(folder)) ++n;
  return n;
}

bool IsMapped(const fs::path& file) {
  std::ifstream maps("/proc/self/maps");
  std::string canonical = fs::canonical(file).string();
  for (std::string line; std::getline(maps, line);) {
    if (line.find(canonical) != std::string::npos) return true;
  }
  return false;
}

using DataSourceTest = SourceFixture;

}  // namespace

// The source manager loads every source to list it: loading and the identity
// query load no framework, keep no file open and leave nothing mapped once the
// source is unloaded. (Threads are not counted: a sanitizer may add its own.)
TEST_F(DataSourceTest, IdentityQueryNeedsNoFrameworkAndLeavesNothingBehind) {
  UseFramework(VX_TEST_DOMAIN);
  size_t files = CountEntries("/proc/self/fd");
  Load();
  TW_IDENTITY id{};
  id.Id = 42;
  std::memset(id.ProductName, 'x', sizeof id.ProductName);
  ASSERT_EQ(Call(DG_CONTROL, DAT_IDENTITY, MSG_GET, &id), TWRC_SUCCESS);
  EXPECT_EQ(id.Id, 42u);
  EXPECT_EQ(id.Version.MajorNum, 1);
  EXPECT_EQ(id.Version.MinorNum, 0);
  EXPECT_EQ(id.Version.Language, TWLG_ENGLISH);
  EXPECT_EQ(id.Version.Country, TWCY_USA);
  EXPECT_STREQ(id.Version.Info, "1.0");
  EXPECT_EQ(id.ProtocolMajor, 1);
  EXPECT_EQ(id.ProtocolMinor, 9);
  EXPECT_EQ(TW_UINT32{id.SupportedGroups}, DG_CONTROL | DG_IMAGE);
  EXPECT_STREQ(id.Manufacturer, "ORVEL");
  EXPECT_STREQ(id.ProductFamily, "Vellumix");
  EXPECT_STREQ(id.ProductName, "Quillect 7100R");

  // A query without a record to fill answers failure, never success.
  EXPECT_EQ(Call(DG_CONTROL, DAT_IDENTITY, MSG_GET, nullptr), TWRC_FAILURE);
  EXPECT_EQ(Call(DG_CONTROL, DAT_STATUS, MSG_GET, nullptr), TWRC_FAILURE);

  EXPECT_TRUE(LogLines().empty());  // the framework was never loaded
  EXPECT_EQ(CountEntries("/proc/self/fd"), files);
  ASSERT_EQ(dlclose(handle), 0);
  handle = nullptr;
  EXPECT_FALSE(IsMapped(object));
  EXPECT_FALSE(ReadGuard(nullptr));
}

TEST_F(DataSourceTest, OpenStatusCloseAndOpenAgainLoadsTheFrameworkAgain) {
  UseFramework(VX_TEST_DOMAIN);
  Load();
  for (int round = 0; round < 2; ++round) {
    ASSERT_EQ(OpenDs(), TWRC_SUCCESS);
    EXPECT_EQ(Status(), TWCC_SUCCESS);  // answered by the framework now
    ASSERT_EQ(CloseDs(), TWRC_SUCCESS);
  }
  std::vector<std::string> once = {
      "load",
      "open 9 Quillect 7100R",
      "dispatch 1 3 0x0401 Test Host",
      "dispatch 1 8 0x0001 Test Host",
      "dispatch 1 3 0x0402 Test Host",
      "close",
      "unload",
  };
  std::vector<std::string> twice = once;
  twice.insert(twice.end(), once.begin(), once.end());
  EXPECT_EQ(LogLines(), twice);
  // The guard is released and its block removed with the last user.
  EXPECT_FALSE(ReadGuard(nullptr));
  EXPECT_EQ(Status(), TWCC_MAXCONNECTIONS);
}

TEST_F(DataSourceTest, FailedOpeningUnloadsTheFrameworkAndReleasesTheGuard) {
  UseFramework(VX_TEST_DOMAIN);
  setenv("VELLUMIX_TEST_TPM_REFUSE_OPEN", "1", 1);
  Load();
  EXPECT_EQ(OpenDs(), TWRC_FAILURE);
  // The framework is asked why before it goes.
  EXPECT_EQ(LogLines(), (std::vector<std::string>{"load", "open 9 Quillect 7100R",
                                                  "dispatch 1 3 0x0401 Test Host",
                                                  "dispatch 1 8 0x0001 Test Host", "close",
                                                  "unload"}));
  EXPECT_FALSE(ReadGuard(nullptr));
  // The manager's status query right after the failure gets the failure's own
  // condition, and only that one query.
  EXPECT_EQ(Status(), TWCC_CHECKDEVICEONLINE);
  EXPECT_EQ(Status(), TWCC_MAXCONNECTIONS);

  unsetenv("VELLUMIX_TEST_TPM_REFUSE_OPEN");
  EXPECT_EQ(OpenDs(), TWRC_SUCCESS);
  EXPECT_EQ(CloseDs(), TWRC_SUCCESS);
}

TEST_F(DataSourceTest, AFrameworkWhoseCloseThrowsIsStillUnloadedAndTheGuardReleased) {
  UseFramework(VX_TEST_DOMAIN);
  setenv("VELLUMIX_TEST_TPM_THROW_CLOSE", "1", 1);
  Load();
  ASSERT_EQ(OpenDs(), TWRC_SUCCESS);
  ASSERT_TRUE(ReadGuard(nullptr));
  CloseDs();
  unsetenv("VELLUMIX_TEST_TPM_THROW_CLOSE");
  EXPECT_EQ(LogLines().back(), "unload");
  EXPECT_FALSE(ReadGuard(nullptr));
  ASSERT_EQ(OpenDs(), TWRC_SUCCESS);  // and the source opens again
  EXPECT_EQ(CloseDs(), TWRC_SUCCESS);
}

TEST_F(DataSourceTest, MissingFrameworkOrEntryTableShowsTheLoadAlert) {
  for (const char* framework : {static_cast<const char*>(nullptr), VX_TEST_DOMAIN_NOTPM}) {
    fs::remove(domain / "Library/Frameworks/VellumixCore.framework");
    if (framework) UseFramework(framework);
    Load();
    size_t alerts = kit::Alerts().size();
    EXPECT_EQ(OpenDs(), TWRC_FAILURE);
    ASSERT_EQ(kit::Alerts().size(), alerts + 1);
    EXPECT_EQ(kit::Alerts().back().message,
              "The Quillect 7100R scanner software could not be loaded. Please install the "
              "scanner software again.");
    EXPECT_EQ(kit::Alerts().back().okText, "OK");
    EXPECT_EQ(kit::Alerts().back().title, "Quillect 7100R") << "a desktop names its window";
    EXPECT_FALSE(ReadGuard(nullptr));
    EXPECT_EQ(Status(), TWCC_OPERATIONERROR);  // the source told the user itself
    dlclose(handle);
    handle = nullptr;
  }
}

TEST_F(DataSourceTest, GuardThatCannotBeSetUpLetsTheSourceOpenWithoutIt) {
  UseFramework(VX_TEST_DOMAIN);
  // A block of the wrong size under the guard's key: the guard cannot attach.
  int blocker = shmget(GuardKey(), 4, IPC_CREAT | IPC_EXCL | 0600);
  ASSERT_NE(blocker, -1);
  Load();
  EXPECT_EQ(OpenDs(), TWRC_SUCCESS);
  EXPECT_EQ(CloseDs(), TWRC_SUCCESS);
  EXPECT_EQ(shmctl(blocker, IPC_RMID, nullptr), 0);  // left as it was
}

// The installed copy the source manager finds in its own folder is not in a
// bundle: it finds its bundle, and the framework, in the local domain.
TEST_F(DataSourceTest, CopyOutsideTheBundleFindsItsBundleInTheLocalDomain) {
  UseFramework(VX_TEST_DOMAIN);
  fs::create_directories(scratch / "twain");
  fs::copy_file(object, scratch / "twain/Quillect 7100R.ds");
  object = scratch / "twain/Quillect 7100R.ds";
  Load();
  TW_IDENTITY id{};
  ASSERT_EQ(Call(DG_CONTROL, DAT_IDENTITY, MSG_GET, &id), TWRC_SUCCESS);
  EXPECT_STREQ(id.ProductName, "Quillect 7100R");
  EXPECT_STREQ(id.Version.Info, "1.0");
  ASSERT_EQ(OpenDs(), TWRC_SUCCESS);
  // Keyed by the bundle's path, as for the bundle's own object. The process
  // keeps the first bundle it found by identifier: this test's copy unless an
  // earlier test of the process found one.
  CFBundleRef found = CFBundleGetBundleWithIdentifier(kDataSourceBundleID);
  ASSERT_NE(found, nullptr);
  bundle = vx::BundlePath(found);
  EXPECT_TRUE(ReadGuard(nullptr));
  ASSERT_EQ(CloseDs(), TWRC_SUCCESS);
  EXPECT_EQ(LogLines().front(), "load");
}

// A damaged resource file gives no identity with blank texts: the query
// fails with a condition, and the alert names the file.
TEST_F(DataSourceTest, DamagedResourceFileFailsTheIdentityAndNamesTheFile) {
  const fs::path resources = bundle / "Contents/Resources/Quillect 7100R.rsrc";
  const std::string whole = [&] {
    std::ifstream in(resources, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }();
  ASSERT_GT(whole.size(), 64u);
  std::string flipped = whole;
  flipped[flipped.size() / 2] = char(flipped[flipped.size() / 2] ^ 0x5A);
  for (const std::string& damaged : {whole.substr(0, whole.size() / 2), flipped}) {
    std::ofstream(resources, std::ios::binary | std::ios::trunc) << damaged;
    Load();
    const size_t alerts = kit::Alerts().size();
    TW_IDENTITY id{};
    EXPECT_EQ(Call(DG_CONTROL, DAT_IDENTITY, MSG_GET, &id), TWRC_FAILURE);
    EXPECT_EQ(Status(), TWCC_OPERATIONERROR);
    ASSERT_EQ(kit::Alerts().size(), alerts + 1);
    EXPECT_NE(kit::Alerts().back().message.find(resources.filename().string()), std::string::npos)
        << kit::Alerts().back().message;
    EXPECT_EQ(OpenDs(), TWRC_FAILURE);
    dlclose(handle);
    handle = nullptr;
  }
  std::ofstream(resources, std::ios::binary | std::ios::trunc) << whole;
}
