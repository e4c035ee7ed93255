// Colour matching: which installed profile a descriptor finds, the colour
// world, the system profile and the stored form of a header.
#include <gtest/gtest.h>
#include <lcms2.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/image/ColorMatching.h"
#include "core/image/tests/ProfileTestSupport.h"

namespace fs = std::filesystem;
using imagetest::MakeProfile;
using imagetest::SetName;
using imagetest::SProfileSpec;

namespace {

// File names are length-prefixed, so the length comes from byte 0. A null descriptor becomes
// "(none)", which is how Found reports that nothing matched.
std::string Name(const SCMMProfInfo* info) {
  return info ? std::string(reinterpret_cast<const char*>(info->fileName + 1), info->fileName[0])
              : std::string("(none)");
}

// Gives each test two empty profile folders, one in the local domain and one for the user, and
// checks afterwards that no profile reference stayed open.
class ColorMatchingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedDomain_ = std::getenv("VELLUMIX_LOCAL_DOMAIN");
    const fs::path root = std::getenv("VELLUMIX_TEST_ROOT");
    local_ = root / "local";
    // Both folders are emptied first, because a profile left by an earlier test could match by
    // header or by name.
    fs::remove_all(local_);
    localProfiles_ = local_ / "Library/ColorSync/Profiles";
    userProfiles_ = fs::path(std::getenv("XDG_DATA_HOME")) / "icc";
    fs::remove_all(userProfiles_);
    fs::create_directories(localProfiles_);
    fs::create_directories(userProfiles_);
    setenv("VELLUMIX_LOCAL_DOMAIN", local_.c_str(), 1);
  }
  void TearDown() override {
    setenv("VELLUMIX_LOCAL_DOMAIN", savedDomain_.c_str(), 1);
    // The check runs after every test, so any helper that opens a reference, as Found does, has to
    // close it.
    EXPECT_EQ(cmm_OpenProfileCount(), 0u) << "a profile reference was left open";
  }

  static void Install(const fs::path& folder, const std::string& name, const SProfileSpec& s) {
    const auto bytes = MakeProfile(s);
    // The stream is a temporary, so the file is flushed and closed by the end of the statement and
    // can be read on the next line.
    std::ofstream(folder / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  // The descriptor of an installed local profile.
  static SCMMProfInfo Describe(const std::string& name) {
    // Only the name is set here; the lookup fills in the header from the file. A second argument
    // of 0 looks up the named file, while 1 asks for the system profile.
    SCMMProfInfo info{};
    SetName(info, name);
    EXPECT_EQ(GetProfileNameAndHeader(&info, 0), noErr) << name;
    return info;
  }
  // Returns "file / description" of the profile chosen for a role. With no match the null
  // reference still passes through CMProfileDescriptor and CMCloseProfile, so both must accept it.
  static std::string Found(const SCMMProfInfo& info, UInt8 role) {
    CMProfileRef p = GetProfileReference(&info, role);
    std::string name = Name(CMProfileDescriptor(p));
    if (p) name += " / " + std::string(reinterpret_cast<const char*>(
                                           CMProfileDescriptor(p)->description + 1),
                                       CMProfileDescriptor(p)->description[0]);
    CMCloseProfile(p);
    return name;
  }

  std::string savedDomain_;
  fs::path local_, localProfiles_, userProfiles_;
};

TEST_F(ColorMatchingTest, ExactMatchBeatsFileNameAndLastNameWins) {
  Install(localProfiles_, "a.icc", {.description = "Scanner A"});
  const SCMMProfInfo saved = Describe("a.icc");
  // The profile moved to another name; another profile took its old name,
  // in both folders.
  fs::rename(localProfiles_ / "a.icc", localProfiles_ / "renamed.icc");
  // The newcomers reuse the old file name but differ in content, so a search that trusted the name
  // first would pick one of them.
  Install(localProfiles_, "a.icc", {.description = "Scanner B", .gamma = 1.8});
  Install(userProfiles_, "a.icc", {.description = "Scanner C", .gamma = 2.2});
  EXPECT_EQ(Found(saved, kCMMSourceRole), "renamed.icc / Scanner A");

  fs::remove(localProfiles_ / "renamed.icc");
  // With no exact match left, the name decides. Both folders hold an a.icc; the user folder is
  // searched after the local one and its hit replaces the earlier one.
  EXPECT_EQ(Found(saved, kCMMSourceRole), "a.icc / Scanner C") << "the last one searched";
  fs::remove(localProfiles_ / "a.icc");
  fs::remove(userProfiles_ / "a.icc");
  EXPECT_EQ(Found(saved, kCMMSourceRole), "(none)");
}

TEST_F(ColorMatchingTest, OnlyAcceptedProfilesServeTheirRole) {
  // An empty spec is a version 2 RGB scanner profile. Sources must be scanner profiles;
  // destinations may be display or printer profiles but must be RGB; version 4 is refused in both
  // roles.
  struct {
    const char* name;
    SProfileSpec fileSpec;
    UInt8 role;
    bool chosen;
  } cases[] = {
      {"scanner.icc", {}, kCMMSourceRole, true},
      {"scanner4.icc", {.version = 4.3}, kCMMSourceRole, false},
      {"scanner-as-target.icc", {}, kCMMDestinationRole, false},
      {"monitor.icc", {.cls = cmsSigDisplayClass}, kCMMDestinationRole, true},
      {"monitor4.icc", {.cls = cmsSigDisplayClass, .version = 4.3}, kCMMDestinationRole, false},
      {"monitor-as-source.icc", {.cls = cmsSigDisplayClass}, kCMMSourceRole, false},
      {"printer.icc", {.cls = cmsSigOutputClass}, kCMMDestinationRole, true},
      {"cmyk.icc", {.cls = cmsSigOutputClass, .cmyk = true}, kCMMDestinationRole, false},
  };
  for (const auto& c : cases) {
    Install(localProfiles_, c.name, c.fileSpec);
    const SCMMProfInfo info = Describe(c.name);
    const std::string found = Found(info, c.role);
    // rfind at position 0 is a "starts with" test, so a refused profile passes whether the search
    // returned nothing or some other profile.
    EXPECT_EQ(found.rfind(c.name, 0) == 0, c.chosen) << c.name << " -> " << found;
    // Removed so that the next case is decided by its own profile alone.
    fs::remove(localProfiles_ / c.name);
  }
}

TEST_F(ColorMatchingTest, SearchListsWhatTheFilterKeepsInSearchOrder) {
  Install(userProfiles_, "b-user.icc", {.description = "User scanner"});
  Install(localProfiles_, "z.icc", {.description = "Scanner Z"});
  Install(localProfiles_, "a.icc", {.description = "Scanner A"});
  Install(localProfiles_, "m.icc", {.cls = cmsSigDisplayClass, .description = "Monitor"});
  // At 200 bytes the junk is longer than a 128-byte profile header, so its size alone does not
  // rule it out. The search must skip it and still return noErr.
  std::ofstream(localProfiles_ / "junk.icc") << std::string(200, 'x');  // no profile

  auto names = [](UInt8 role) {
    std::vector<SCMMProfInfo> found;
    EXPECT_EQ(CMProfileSearch(CMMSearchFilterProc, &role, &found), noErr);
    std::vector<std::string> out;
    for (const SCMMProfInfo& info : found) out.push_back(Name(&info));
    return out;
  };
  // The local folder comes first, sorted by name although z was installed before a, and the user
  // folder follows.
  EXPECT_EQ(names(kCMMSourceRole), (std::vector<std::string>{"a.icc", "z.icc", "b-user.icc"}));
  // The system profile is a display profile, so it is listed as a destination, after the installed
  // ones.
  EXPECT_EQ(names(kCMMDestinationRole), (std::vector<std::string>{"m.icc", kSystemProfileName}));

  std::vector<SCMMProfInfo> found;
  ASSERT_EQ(CMProfileSearch(CMMSearchFilterProc, nullptr, &found), noErr);
  EXPECT_TRUE(found.empty()) << "without a role every profile is skipped";
  UInt8 role = kCMMSourceRole;
  ASSERT_EQ(CMProfileSearch(CMMSearchFilterProc, &role, &found), noErr);
  const SCMMProfInfo first = Describe("a.icc");
  // The search and the lookup by name must produce equal descriptors, or a profile chosen from the
  // list would not be matched exactly later.
  EXPECT_TRUE(EqualProfile(&found[0], &first));
}

TEST_F(ColorMatchingTest, WorldMatchesEveryPixelSize) {
  Install(localProfiles_, "scanner.icc", {.gamma = 1.0});
  Install(userProfiles_, "monitor.icc", {.cls = cmsSigDisplayClass, .gamma = 2.2});
  const SCMMProfInfo source = Describe("scanner.icc");
  SCMMProfInfo target{};
  // The header stays zero, so no exact match is possible and the file name has to find it.
  SetName(target, "monitor.icc");  // known by name only: still found

  CMWorldRef world = nullptr;
  ASSERT_EQ(cmm_Open(&source, &target, &world), noErr);
  ASSERT_NE(world, nullptr);
  EXPECT_EQ(cmm_OpenProfileCount(), 0u) << "profiles live only for the call";

  // Linear to gamma 2.2: middle grey brightens; black and white stay.
  UInt8 rgb[] = {0, 0, 0, 64, 64, 64, 255, 255, 255};
  // 64 / 255 is about 0.25 in linear light; raised to 1 / 2.2 it is about 0.53, or 136, well above
  // the limit of 120.
  ASSERT_EQ(CWMatchBitmap(world, rgb, 3, 24), noErr);
  EXPECT_LE(rgb[0], 1);
  EXPECT_GT(rgb[3], 120);
  EXPECT_GE(rgb[6], 254);
  UInt8 xrgb[] = {0xAB, 64, 64, 64};
  ASSERT_EQ(CWMatchBitmap(world, xrgb, 1, 32), noErr);
  EXPECT_EQ(xrgb[0], 0xAB) << "X carries no colour";
  EXPECT_NEAR(xrgb[1], rgb[3], 1);
  // 16448 is 64 * 257, the same grey at 16 bits, so its high byte must agree with the 8-bit result
  // to within 1.
  UInt16 rgb48[] = {16448, 16448, 16448};
  ASSERT_EQ(CWMatchBitmap(world, rgb48, 1, 48), noErr);
  EXPECT_NEAR(rgb48[0] >> 8, rgb[3], 1) << "16-bit samples in host order";
  EXPECT_EQ(CWMatchBitmap(world, rgb, 1, 16), kCMMMatchFailed);
  EXPECT_EQ(cmm_Close(world), noErr);
  EXPECT_EQ(CWMatchBitmap(nullptr, rgb, 1, 24), kCMMMatchFailed);
}

TEST_F(ColorMatchingTest, RemovedSourceGives1283AndLeavesNothingOpen) {
  Install(localProfiles_, "scanner.icc", {});
  const SCMMProfInfo source = Describe("scanner.icc");
  fs::remove(localProfiles_ / "scanner.icc");
  // Starts as a non-null junk value, so the null check below proves that a failed open clears it.
  CMWorldRef world = reinterpret_cast<CMWorldRef>(&world);
  // A null destination stands for the system profile, so the error can come only from the source.
  EXPECT_EQ(cmm_Open(&source, nullptr, &world), kCMMProfileNotAvailable);
  EXPECT_EQ(world, nullptr);
  EXPECT_EQ(cmm_OpenProfileCount(), 0u);
  // Closing null succeeds, so a caller can close after a failed open without testing first.
  EXPECT_EQ(cmm_Close(nullptr), noErr);
}

TEST_F(ColorMatchingTest, SystemProfileIsSRGBAndFoundAgain) {
  SCMMProfInfo system{};
  ASSERT_EQ(GetProfileNameAndHeader(&system, 1), noErr);
  EXPECT_EQ(Name(&system), kSystemProfileName);
  EXPECT_EQ(ProfileHeaderVersion(system.header) >> 24, 2u);
  EXPECT_EQ(ProfileHeaderClass(system.header), Fcc("mntr"));
  EXPECT_EQ(ProfileHeaderColorSpace(system.header), Fcc("RGB "));
  SCMMProfInfo again{};
  ASSERT_EQ(GetProfileNameAndHeader(&again, 1), noErr);
  // A header that changed between calls, for instance in its creation time, would stop a saved
  // descriptor from matching exactly.
  EXPECT_TRUE(EqualProfile(&system, &again)) << "the same header in every call";
  EXPECT_EQ(Found(system, kCMMDestinationRole).rfind(kSystemProfileName, 0), 0u);

  Install(localProfiles_, "scanner.icc", {});
  const SCMMProfInfo source = Describe("scanner.icc");
  CMWorldRef world = nullptr;
  EXPECT_EQ(cmm_Open(&source, &system, &world), noErr);
  cmm_Close(world);
}

TEST_F(ColorMatchingTest, HeaderIsHeldInHostOrderAndStoredAsTheFileHasIt) {
  Install(localProfiles_, "scanner.icc", {});
  const SCMMProfInfo info = Describe("scanner.icc");
  // Version 2.1 read as a host number; in the file the same four bytes are big-endian.
  EXPECT_EQ(ProfileHeaderVersion(info.header), 0x02100000u);
  EXPECT_EQ(ProfileHeaderClass(info.header), Fcc("scnr"));
  std::vector<UInt8> file(128);
  std::ifstream(localProfiles_ / "scanner.icc", std::ios::binary)
      .read(reinterpret_cast<char*>(file.data()), 128);
  UInt8 stored[128];
  ProfileHeaderToStored(info.header, stored);
  EXPECT_EQ(std::vector<UInt8>(stored, stored + 128), file);

  // A descriptor saved and read back still matches exactly.
  SCMMProfInfo restored = info;
  // Source and destination are the same buffer, so both conversions have to work in place.
  ProfileHeaderToStored(restored.header, restored.header);
  ProfileHeaderFromStored(restored.header, restored.header);
  EXPECT_TRUE(EqualProfile(&restored, &info));
  EXPECT_EQ(Found(restored, kCMMSourceRole), "scanner.icc / Scanner");
}

TEST_F(ColorMatchingTest, DescriptorComparisons) {
  SCMMProfInfo a{}, b{};
  SetName(a, "Scan.icc");
  SetName(b, "scan.icc");
  EXPECT_FALSE(EqualFileNameOnly(&a, &b)) << "case is significant";
  SetName(b, "Scan.icc");
  EXPECT_TRUE(EqualFileNameOnly(&a, &b));
  EXPECT_TRUE(EqualProfile(&a, &b));
  // A single differing header byte is enough to make two descriptors with equal names unequal.
  b.header[100] = 1;
  EXPECT_FALSE(EqualProfile(&a, &b));
}

TEST_F(ColorMatchingTest, NamedFileErrors) {
  std::ofstream(localProfiles_ / "notes.txt") << "not a profile";
  struct {
    const char* name;
    OSErr err;
  } cases[] = {{"missing.icc", fnfErr}, {"../escape.icc", bdNamErr}, {"notes.txt", kCMMProfileOpenError}};
  for (const auto& c : cases) {
    SCMMProfInfo info{};
    SetName(info, c.name);
    EXPECT_EQ(GetProfileNameAndHeader(&info, 0), c.err) << c.name;
  }
}

}  // namespace
