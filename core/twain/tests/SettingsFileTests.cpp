// The settings file: the capability record's layout and byte order, its
// round trip, and the files it must refuse without touching the settings.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/base/BundleResources.h"
#include "core/base/ShowMessage.h"
#include "core/image/ColorMatching.h"
#include "core/twain/CIop.h"
#include "core/twain/CapabilityIds.h"
#include "core/twain/CapabilityStore.h"
#include "core/twain/SettingsRecord.h"
#include "core/twain/TwHelper.h"
#include "platform/folders/Folders.h"

namespace fs = std::filesystem;

namespace {

class SettingsIop : public CIop {
 public:
  OSErr Initialize() override { return noErr; }
  void CloseDriver() override {}
};

// XDG_CONFIG_HOME must be set, since a path cannot be made from the null pointer getenv would
// give.
fs::path SettingsPath() {
  return fs::path(std::getenv("XDG_CONFIG_HOME")) / "Quillect 7100R" / "Quillect 7100R Prefs";
}

// A missing file reads as an empty vector, without an error.
std::vector<UInt8> ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::vector<UInt8>(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const fs::path& p, const std::vector<UInt8>& bytes) {
  // The folder has to exist before the stream opens. The stream is a temporary, so the file is
  // written out and closed when its statement ends, before a test loads it.
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

UInt32 BigWord(const std::vector<UInt8>& b, size_t at) {
  return UInt32(b[at]) << 24 | UInt32(b[at + 1]) << 16 | UInt32(b[at + 2]) << 8 | b[at + 3];
}

void PutBigWord(std::vector<UInt8>& b, size_t at, UInt32 v) {
  // The highest byte goes first: 0x012C8000 is written as 01 2C 80 00. The caller sees to it that
  // the four bytes from at on exist.
  for (int i = 0; i < 4; ++i) b[at + size_t(i)] = UInt8(v >> (24 - 8 * i));
}

UInt32 Value(TW_UINT32 id) { return UInt32(CCapMgr::GetCapValue(id, -1)); }

// The capability's value is itself the address of the profile record. A test that compares across
// NewStore copies the record first.
const SCMMProfInfo* Profile(TW_UINT32 id) {
  return reinterpret_cast<const SCMMProfInfo*>(CCapMgr::GetCapValue(id, -1));
}

const FSSpec* FileRecord(TW_UINT32 id) {
  return reinterpret_cast<const FSSpec*>(CCapMgr::GetCapValue(id, -1));
}

class SettingsFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Removing a file that is not there is no error, so the first test starts like the rest:
    // without settings on disk.
    fs::remove(SettingsPath());
    NewStore();
  }
  void NewStore() {
    // Destroys the old store before the next is built; assignment alone would build the new one
    // first and run the old one's destructor after it.
    store_.reset();
    store_ = std::make_unique<CCapMgr>();
    store_->MakeCapability(CCapMgr::sCapDesc, CCapMgr::sNumOfCapDesc);
  }
  // Every field of the record as the store now holds it.
  std::vector<UInt8> Snapshot() {
    // The record starts zeroed, so bytes that no field covers are equal in any two snapshots.
    std::vector<UInt8> r(CIop::kCapDataSize);
    vx::settings::FillFields(r.data(), vx::settings::kBaseFields, vx::settings::kBaseFieldCount);
    return r;
  }

  StBundleRes framework_{kFrameworkBundleID};
  StCurResAndSetVXResFile current_;
  StDisableErr quiet_;
  SettingsIop iop_;
  std::unique_ptr<CCapMgr> store_;
};

}  // namespace

TEST_F(SettingsFileTest, SetupGivesTheLanguagesDefaultsAndTheInstalledProfiles) {
  ASSERT_EQ(iop_.SetupCapabilities(), noErr);
  EXPECT_EQ(Value(ICAP_SUPPORTEDSIZES), 3u);  // the framework's language is English
  EXPECT_EQ(Value(kCapCustomUnits), 0u);
  EXPECT_EQ(vx::ToString(Profile(kCapCMMInputBook)->fileName), "Quillect 7100R Reflective.icc");
  EXPECT_EQ(ProfileHeaderClass(Profile(kCapCMMInputBook)->header), Fcc("scnr"));
  EXPECT_EQ(ProfileHeaderClass(Profile(kCapCMMOutput)->header), Fcc("mntr"));
  // The temporary folder starts as the per-user temporary folder.
  SInt16 v = 0;
  SInt32 d = 0;
  ASSERT_EQ(iop_.GetFolderMdata(&v, &d), noErr);
  EXPECT_EQ(vx::PathForDirID(d), vx::UserTemporaryPath());
}

TEST_F(SettingsFileTest, RecordIsBigEndianWithTheFieldsAtTheirOffsets) {
  ASSERT_EQ(iop_.SetupCapabilities(), noErr);
  CCapMgr::SetCapValue(kCapColorMode, 5, -1);
  CCapMgr::SetCapValue(ICAP_XRESOLUTION, ff_(300.5f), -1);
  CCapMgr::SetCapValue(kCapScreenResolution, 96, -1);
  ASSERT_TRUE(iop_.SaveCapabilities());

  std::vector<UInt8> b = ReadFile(SettingsPath());
  // The last field, the screen resolution, is the word at 1648, which makes 1652 bytes.
  ASSERT_EQ(b.size(), 1652u);
  EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "SCDT");
  EXPECT_EQ(BigWord(b, 4), 16u);
  EXPECT_EQ(BigWord(b, 8), 5u);
  EXPECT_EQ(BigWord(b, 12), 0x012C8000u);  // 300, then half of 65536
  EXPECT_EQ(BigWord(b, 1648), 96u);
  // The profile's header is stored as in a profile file: size first, big-endian.
  EXPECT_EQ(std::string(b.begin() + 344 + 512 + 12, b.begin() + 344 + 512 + 16), "scnr");
  for (size_t at : {194u, 200u, 268u, 1624u, 1631u}) EXPECT_EQ(b[at], 0) << at;
}

TEST_F(SettingsFileTest, SettingsSurviveASaveAndALoadBitForBit) {
  ASSERT_EQ(iop_.SetupCapabilities(), noErr);
  CCapMgr::SetCapValue(ICAP_XRESOLUTION, ff_(1234.25f), -1);
  // 0x00960001 is 150 and 1/65536; a save that rounded the fraction would lose it.
  CCapMgr::SetCapValue(ICAP_YRESOLUTION, 0x00960001, -1);  // the smallest fraction
  CCapMgr::SetCapValue(ICAP_THRESHOLD, ff_(99.75f), -1);
  CCapMgr::SetCapValue(kCapColorMode, 1, -1);
  CCapMgr::SetCapValue(ICAP_LIGHTPATH, 1, -1);
  FSSpec sound{kVXVolume, 1234, {5, 'c', 'h', 'i', 'm', 'e'}};
  CCapMgr::SetCapValue(kCapSoundFileSpec, CapValue(&sound), -1);
  std::vector<UInt8> before = Snapshot();
  // Copied by value, because the store that holds the record is replaced before the comparison.
  SCMMProfInfo source = *Profile(kCapCMMInputBook);
  ASSERT_TRUE(iop_.SaveCapabilities());

  // With a fresh store no setting can carry over in memory; it has to come through the file.
  NewStore();
  ASSERT_TRUE(iop_.LoadCapabilities());
  EXPECT_EQ(Snapshot(), before);
  EXPECT_EQ(Value(ICAP_YRESOLUTION), 0x00960001u);
  EXPECT_TRUE(EqualProfile(Profile(kCapCMMInputBook), &source));
  EXPECT_EQ(std::memcmp(FileRecord(kCapSoundFileSpec), &sound, sizeof sound), 0);
}

// Each file must leave every setting as it was, without a message.
TEST_F(SettingsFileTest, DamagedFilesLeaveTheDefaults) {
  ASSERT_EQ(iop_.SetupCapabilities(), noErr);
  ASSERT_TRUE(iop_.SaveCapabilities());
  const std::vector<UInt8> good = ReadFile(SettingsPath());
  struct Case {
    const char* what;
    std::vector<UInt8> bytes;
  };
  auto changed = [&](size_t at, UInt32 value) {
    std::vector<UInt8> b = good;
    // Were the fields applied one by one up to the bad one, mode 5 would remain and the snapshot
    // would differ from the defaults. For the cases at offset 8 the second write replaces the 5.
    PutBigWord(b, 8, 5);  // a valid colour mode first, to be undone
    PutBigWord(b, at, value);
    return b;
  };
  std::vector<Case> cases = {
      {"empty", {}},
      {"short by one byte", std::vector<UInt8>(good.begin(), good.end() - 1)},
      {"wrong magic", changed(0, Fcc("SCDX"))},
      {"older version", changed(4, 15)},
      {"colour mode not in its list", changed(8, 4)},
      {"16-bit grey on the glass", changed(8, 2)},
      {"paper size not in its list", changed(20, 99)},
      {"a late field not in its list", changed(1636, 7)},
      {"resolution 0", changed(12, 0)},
      {"resolution beyond its range", changed(16, ff_(10000))},
      {"threshold beyond its range", changed(76, ff_(300))},
  };
  NewStore();
  ASSERT_EQ(iop_.SetDefaultCapabilities(), noErr);
  const std::vector<UInt8> defaults = Snapshot();
  // The store is not renewed between the cases, so a setting that slipped through once would fail
  // the later cases too.
  for (const Case& c : cases) {
    WriteFile(SettingsPath(), c.bytes);
    EXPECT_FALSE(iop_.LoadCapabilities()) << c.what;
    EXPECT_EQ(Snapshot(), defaults) << c.what;
  }
  // Film has a final scan for 16-bit grey.
  std::vector<UInt8> film = changed(8, 2);
  // Offset 80 is the light path. The same mode 2 was refused above, so the check weighs the two
  // fields together and not the mode by itself.
  PutBigWord(film, 80, TWLP_TRANSMISSIVE);
  WriteFile(SettingsPath(), film);
  EXPECT_TRUE(iop_.LoadCapabilities());
  EXPECT_EQ(Value(kCapColorMode), 2u);
}

TEST_F(SettingsFileTest, ALongerModelRecordGivesItsBasePartAndKeepsItsTail) {
  ASSERT_EQ(iop_.SetupCapabilities(), noErr);
  CCapMgr::SetCapValue(kCapColorMode, 1, -1);
  ASSERT_TRUE(iop_.SaveCapabilities());
  std::vector<UInt8> b = ReadFile(SettingsPath());
  // Adds 1336 bytes behind the 1652 of the base record. The word put at 1652 differs from the
  // filling, so a shifted tail would show.
  b.resize(2988, 0xAB);
  PutBigWord(b, 1652, 0xFFFFFF01);
  WriteFile(SettingsPath(), b);

  NewStore();
  ASSERT_TRUE(iop_.LoadCapabilities());
  EXPECT_EQ(Value(kCapColorMode), 1u);
  // Mode 5 replaces the 1 read from the file, so the save has to rewrite the base part while the
  // tail stays.
  CCapMgr::SetCapValue(kCapColorMode, 5, -1);
  ASSERT_TRUE(iop_.SaveCapabilities());
  std::vector<UInt8> after = ReadFile(SettingsPath());
  ASSERT_EQ(after.size(), 2988u);
  EXPECT_EQ(BigWord(after, 8), 5u);
  EXPECT_TRUE(std::equal(after.begin() + 1652, after.end(), b.begin() + 1652));
}

TEST_F(SettingsFileTest, StoredFileNamesStayInsideTheirFolder) {
  ASSERT_EQ(iop_.SetupCapabilities(), noErr);
  ASSERT_TRUE(iop_.SaveCapabilities());
  const std::vector<UInt8> good = ReadFile(SettingsPath());
  auto withSoundName = [&](std::vector<UInt8> name) {
    std::vector<UInt8> b = good;
    // The sound file's record starts at 124, and its volume number and folder id take 2 and 4
    // bytes before the name, whose first byte is the length.
    std::copy(name.begin(), name.end(), b.begin() + 124 + 6);
    return b;
  };
  // Refused names keep the sound file as it was.
  for (std::vector<UInt8> name :
       {std::vector<UInt8>{2, '.', '.'}, std::vector<UInt8>{4, 'a', '/', 'b', 'c'},
        std::vector<UInt8>{2, 'a', 0}}) {
    WriteFile(SettingsPath(), withSoundName(name));
    NewStore();
    // A bad name does not fail the load, unlike the damage in the test above; the name just stays
    // empty, with length 0.
    EXPECT_TRUE(iop_.LoadCapabilities());
    EXPECT_EQ(FileRecord(kCapSoundFileSpec)->name[0], 0);
  }
  // A length beyond the field is cut to it.
  std::vector<UInt8> longName(64, 'x');
  // The length byte claims 200, but the field has room for 63 characters after it.
  longName[0] = 200;
  WriteFile(SettingsPath(), withSoundName(longName));
  NewStore();
  EXPECT_TRUE(iop_.LoadCapabilities());
  EXPECT_EQ(FileRecord(kCapSoundFileSpec)->name[0], 63);
}

TEST_F(SettingsFileTest, AnUnusableTemporaryFolderFallsBackToThePerUserOne) {
  ASSERT_EQ(iop_.SetupCapabilities(), noErr);
  fs::path gone = fs::path(std::getenv("VELLUMIX_TEST_ROOT")) / "gone";
  fs::create_directories(gone);
  FSSpec chosen;
  ASSERT_EQ(vx::FSSpecFromPath(gone.string(), &chosen), noErr);
  CCapMgr::SetCapValue(kCapTempSpec, CapValue(&chosen), -1);
  SInt16 v = 0;
  SInt32 d = 0;
  ASSERT_EQ(iop_.GetFolderMdata(&v, &d), noErr);
  EXPECT_EQ(vx::PathForDirID(d), fs::canonical(gone).string());

  // A folder that refuses a file is as unusable as one that is gone.
  vx::files::FailNextCreateOrOpen(permErr);
  // The failure is reported once, and the next call succeeds with the per-user folder.
  EXPECT_EQ(iop_.GetFolderMdata(&v, &d), permErr);
  ASSERT_EQ(iop_.GetFolderMdata(&v, &d), noErr);
  EXPECT_EQ(vx::PathForDirID(d), vx::UserTemporaryPath());
  EXPECT_TRUE(fs::exists(gone)) << "the chosen folder is left alone";

  // Chosen again, because the fallback has taken its place.
  CCapMgr::SetCapValue(kCapTempSpec, CapValue(&chosen), -1);
  fs::remove(gone);
  EXPECT_NE(iop_.GetFolderMdata(&v, &d), noErr);
  ASSERT_EQ(iop_.GetFolderMdata(&v, &d), noErr);
  EXPECT_EQ(vx::PathForDirID(d), vx::UserTemporaryPath());

  CCapMgr::SetCapValue(kCapUIOffMode, 1, -1);
  // Without the user interface no folder is given, even though the call before has just succeeded.
  EXPECT_EQ(iop_.GetFolderMdata(&v, &d), -1);
}
