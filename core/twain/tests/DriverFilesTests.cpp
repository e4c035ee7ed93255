/*
 * Checks where the driver keeps its preferences and temporary files, and how it stores small
 * resources and alert flags there. The lookups depend on whether a controller is alive:
 * constructing a TestIop is enough to move the preferences into the driver's own folder, and
 * destroying it moves them back. Most tests therefore begin by making one. The fixture keeps the
 * framework's resources current throughout, because folder names and messages are read from them.
 * The folders are real ones below directories named by environment variables, so what a test
 * leaves on disk can be seen by another that shares them.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "core/base/BundleResources.h"
#include "core/base/DriverFiles.h"
#include "core/base/ShowMessage.h"
#include "core/twain/CIop.h"
#include "platform/events/Responder.h"
#include "platform/folders/Folders.h"
#include "platform/resources/Resources.h"

namespace fs = std::filesystem;

namespace {

// A controller with nothing behind it but an answer about the chosen folder. Its tests need it
// only to exist, or to give that answer.
class TestIop : public CIop {
 public:
  // Any value but noErr means that no folder was chosen; the caller's variables are then left
  // untouched.
  SInt16 folderErr = -1;
  SInt16 folderVolume = 0;
  SInt32 folderDir = 0;
  SInt16 GetFolderMdata(SInt16* volume, SInt32* directory) override {
    if (folderErr == noErr) {
      *volume = folderVolume;
      *directory = folderDir;
    }
    return folderErr;
  }
  OSErr Initialize() override { return noErr; }
  OSErr SetupCapabilities() override { return noErr; }
  void CloseDriver() override {}
};

// The variable must be set, since a std::string cannot be made from a null pointer.
std::string UserPrefs() { return std::getenv("XDG_CONFIG_HOME"); }

// A Pascal string: the first byte is the length, 4, and no zero ends it.
Str255 kName = {4, 'd', 'a', 't', 'a'};

class DriverFilesTest : public ::testing::Test {
 protected:
  // The framework's resources are current, as while the source is open.
  StBundleRes framework{kFrameworkBundleID};
  // Must follow the framework member: members are built in order, and the bundle has to be open
  // before its file can be made current.
  StCurResAndSetVXResFile current;
};

}  // namespace

TEST_F(DriverFilesTest, FrameworkResourcesAreOpenAndCurrent) {
  ASSERT_NE(StBundleRes::GetBundleRes(), -1);
  EXPECT_EQ(CurResFile(), StBundleRes::GetBundleRes());
  Str255 folder;
  GetIndString(folder, kDriverNamesList, 2);
  // The length byte, here 14, bounds the text.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(folder + 1), folder[0]), "Quillect 7100R");
}

TEST_F(DriverFilesTest, WithoutControllerTheDriverFolderIsThePreferencesFolder) {
  SInt16 v;
  SInt32 d;
  ASSERT_EQ(kFindPrefDriverFolder(&v, &d, false), noErr);
  // Both sides are compared in canonical form, so a symbolic link in the configured path makes no
  // difference.
  EXPECT_EQ(vx::PathForDirID(d), fs::canonical(UserPrefs()).string());
}

// The controller is asked only while it lives: once it has ended, the
// folders are those of a process without one.
TEST_F(DriverFilesTest, AnEndedControllerIsAskedNoMore) {
  SInt16 v;
  SInt32 d;
  {
    TestIop iop;
    // Any existing folder would serve as the chosen one; this call supplies a valid volume and
    // directory number.
    ASSERT_EQ(FindFolder(kUserDomain, kPreferencesFolderType, kCreateFolder, &iop.folderVolume,
                         &iop.folderDir),
              noErr);
    // Set only after the folder is known, so the controller never offers an unfilled one.
    iop.folderErr = noErr;
    ASSERT_EQ(kFindTempFolder(&v, &d), noErr);
    EXPECT_EQ(d, iop.folderDir) << "the user's choice of folder";
    ASSERT_EQ(kFindPrefDriverFolder(&v, &d, false), noErr);
    EXPECT_EQ(vx::PathForDirID(d), (fs::canonical(UserPrefs()) / "Quillect 7100R").string());
  }
  // The same variables are looked up again after the block has destroyed the controller; a stale
  // pointer to it would show here.
  ASSERT_EQ(kFindTempFolder(&v, &d), noErr);
  EXPECT_EQ(vx::PathForDirID(d), vx::UserTemporaryPath());
  ASSERT_EQ(kFindPrefDriverFolder(&v, &d, false), noErr);
  EXPECT_EQ(vx::PathForDirID(d), fs::canonical(UserPrefs()).string());
}

TEST_F(DriverFilesTest, DriverFolderIsMadeOnFirstLookup) {
  TestIop iop;
  fs::path folder = fs::path(UserPrefs()) / "Quillect 7100R";
  // A precondition: if another test sharing this directory had made the folder, the lookup below
  // would prove nothing.
  ASSERT_FALSE(fs::exists(folder));
  SInt16 v;
  SInt32 d;
  ASSERT_EQ(kFindPrefDriverFolder(&v, &d, false), noErr);
  EXPECT_TRUE(fs::is_directory(folder));
  EXPECT_EQ(vx::PathForDirID(d), fs::canonical(folder).string());
  SInt32 again;
  ASSERT_EQ(kFindPrefDriverFolder(&v, &again, false), noErr);
  // The second lookup finds the folder that the first one made and gives the same number for it.
  EXPECT_EQ(again, d);
}

TEST_F(DriverFilesTest, LocalDomainFirstUsesTheLocalPreferences) {
  TestIop iop;
  std::string local = std::string(std::getenv("VELLUMIX_TEST_ROOT")) + "/local";
  // Only Library is made. The two levels below it must come from the lookup, and fs::canonical
  // throws if they are not there.
  fs::create_directories(local + "/Library");
  setenv("VELLUMIX_LOCAL_DOMAIN", local.c_str(), 1);
  SInt16 v;
  SInt32 d;
  ASSERT_EQ(kFindPrefDriverFolder(&v, &d, true), noErr);
  EXPECT_EQ(vx::PathForDirID(d), fs::canonical(local + "/Library/Preferences/Quillect 7100R").string());
}

TEST_F(DriverFilesTest, AFileWhereTheFolderBelongsIsAnError) {
  TestIop iop;
  // Opening a directory for writing fails, so a null result means that the folder got there first.
  std::FILE* f = std::fopen((UserPrefs() + "/Quillect 7100R").c_str(), "w");
  ASSERT_NE(f, nullptr) << "the driver folder was made before the test";
  std::fclose(f);
  SInt16 v;
  SInt32 d;
  EXPECT_NE(kFindPrefDriverFolder(&v, &d, false), noErr);
}

TEST_F(DriverFilesTest, TemporaryFolderFallsBackToThePrivateTemporaryFolder) {
  // Its folderErr stays at -1, so no chosen folder is offered.
  TestIop iop;
  SInt16 v;
  SInt32 d;
  ASSERT_EQ(kFindTempFolder(&v, &d), noErr);
  std::string path = vx::PathForDirID(d);
  EXPECT_EQ(path, vx::UserTemporaryPath());
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  // The mask drops the file type bits; what remains must give access to the owner alone.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(DriverFilesTest, AlertFlagsAndTheirDefaults) {
  TestIop iop;
  FSSpec fileSpec;
  EXPECT_EQ(GetPrefFileSpec(&fileSpec, false), fnfErr);
  fs::path prefs = fs::path(UserPrefs()) / "Quillect 7100R" / "Quillect 7100R Prefs";
  EXPECT_FALSE(fs::exists(prefs)) << "asking without create makes nothing";

  // Unlike the lookup above, asking for a flag makes the file and stores the default: 0 for 16000,
  // 1 for 16001.
  EXPECT_EQ(IsAlertCheck(16000), 0);
  EXPECT_TRUE(fs::exists(prefs));
  EXPECT_EQ(IsAlertCheck(16001), 1);
  ASSERT_EQ(GetPrefFileSpec(&fileSpec, false), noErr);
  // Neither of the two flag values, so a read that stored nothing would show.
  UInt8 stored = 9;
  ASSERT_TRUE(GetResource(fileSpec, kAlertCheckType, 16000, &stored, 1));
  EXPECT_EQ(stored, 0);
  ASSERT_TRUE(GetResource(fileSpec, kAlertCheckType, 16001, &stored, 1));
  EXPECT_EQ(stored, 1);
  SetAlertCheck(false, 16001);
  EXPECT_EQ(IsAlertCheck(16001), 0);
  EXPECT_EQ(fs::file_size(prefs), 0u) << "flags live in the resource fork, not in the settings data";
}

TEST_F(DriverFilesTest, FileResourcesRoundTripAndShortOnesAreRefused) {
  TestIop iop;
  FSSpec fileSpec;
  ASSERT_EQ(GetPrefFileSpec(&fileSpec, true), noErr);
  const char data[] = "window";
  ASSERT_TRUE(SetResource(fileSpec, Fcc("uInf"), 0, data, sizeof data));
  // The first write stored 7 bytes, counting the final zero. This one leaves 3, so the 8-byte
  // request below must fail.
  ASSERT_TRUE(SetResource(fileSpec, Fcc("uInf"), 0, data, 3));  // replaced
  char back[8] = {};
  EXPECT_TRUE(GetResource(fileSpec, Fcc("uInf"), 0, back, 3));
  EXPECT_EQ(std::string(back, 3), "win");
  EXPECT_FALSE(GetResource(fileSpec, Fcc("uInf"), 0, back, sizeof back)) << "never read past its end";
  EXPECT_FALSE(GetResource(fileSpec, Fcc("uInf"), 1, back, 1));
  EXPECT_EQ(CurResFile(), StBundleRes::GetBundleRes()) << "the current file is restored";
}

TEST_F(DriverFilesTest, ThinFileWrappers) {
  TestIop iop;
  // Counted first, since this fixture has no session that starts the record afresh.
  size_t alerts = kit::Alerts().size();
  EXPECT_EQ(kFSOpen(nullptr, kName, false), 0);
  ASSERT_EQ(kit::Alerts().size(), alerts + 1) << "the missing file is reported";
  Str255 fileNotFound;
  GetIndString(fileNotFound, kDriverMessageList, 8);
  EXPECT_EQ(kit::Alerts().back().message, vx::ToString(fileNotFound));

  SInt16 v;
  SInt32 d;
  ASSERT_EQ(kFindPrefDriverFolder(&v, &d, false), noErr);
  FSSpec fileSpec;
  FSMakeFSSpec(v, d, kName, &fileSpec);
  std::FILE* f = FSp_fopen(fileSpec, "wb");
  ASSERT_NE(f, nullptr);
  std::fputs("abc", f);
  std::fclose(f);

  // Without a file spec, the name is looked up in the driver folder, where the file was just
  // written. Zero stands for failure, so a valid reference is never 0.
  SInt16 ref = kFSOpen(nullptr, kName, false);
  ASSERT_NE(ref, 0);
  char buf[8];
  long count = 2;
  EXPECT_EQ(kFSRead(buf, &count, ref), noErr);
  // The file holds 3 bytes and 2 are read, so asking for 5 delivers 1, and the count is rewritten
  // to say so.
  count = 5;
  EXPECT_EQ(kFSRead(buf, &count, ref), -1) << "a short read";
  EXPECT_EQ(count, 1);
  count = 1;
  EXPECT_NE(kFSWrite(buf, &count, ref), noErr) << "opened read-only";
  EXPECT_EQ(kFSClose(ref), noErr);
}
