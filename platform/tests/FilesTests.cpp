#include <gtest/gtest.h>

#include <cstddef>

#include "platform/files/Files.h"
#include "platform/tests/FileTestSupport.h"

using namespace vxtest;

// Its size is held at compile time; where its fields lie is checked here.
TEST(Files, FSSpecKeepsItsStoredLayout) {
  EXPECT_EQ(offsetof(FSSpec, parID), 2u);
  EXPECT_EQ(offsetof(FSSpec, name), 6u);
}

TEST(Files, MakeFSSpecResolvesNamesInsideTheirFolder) {
  std::string root = ScratchFolder();
  fs::create_directories(root + "/sub/deeper");
  WriteFile(root + "/a.txt", "a");
  WriteFile(root + "/sub/b", "b");
  SInt32 rootID = vx::DirIDForPath(root);
  SInt32 subID = vx::DirIDForPath(root + "/sub");
  ASSERT_GT(rootID, 2);
  ASSERT_GT(subID, 2);
  const std::string leaf63(63, 'x');
  const std::string leaf64(64, 'x');

  const struct {
    std::string name;
    OSErr err;
    SInt32 parID;      // expected when err is noErr or fnfErr
    const char* leaf;  // likewise
  } cases[] = {
      {"a.txt", noErr, rootID, "a.txt"},
      {"missing", fnfErr, rootID, "missing"},  // filled so that the caller can create it
      {":sub:b", noErr, subID, "b"},
      {"sub:b", noErr, subID, "b"},
      {":sub:new", fnfErr, subID, "new"},
      {":sub:deeper:", noErr, subID, "deeper"},
      {leaf63, fnfErr, rootID, leaf63.c_str()},
      {":nosub:b", dirNFErr, 0, nullptr},
      {":a.txt:b", dirNFErr, 0, nullptr},  // a file is no folder
      {leaf64, bdNamErr, 0, nullptr},
      {":sub:" + leaf64, bdNamErr, 0, nullptr},
      {"..", bdNamErr, 0, nullptr},
      {".", bdNamErr, 0, nullptr},
      {":..:etc", bdNamErr, 0, nullptr},
      {"::etc", bdNamErr, 0, nullptr},  // the parent step
      {":sub::b", bdNamErr, 0, nullptr},
      {"../a.txt", bdNamErr, 0, nullptr},
      {"sub/b", bdNamErr, 0, nullptr},
      {std::string("a\0b", 3), bdNamErr, 0, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FSSpec fileSpec{};
    EXPECT_EQ(FSMakeFSSpec(kVXVolume, rootID, PStr(c.name), &fileSpec), c.err);
    if (c.leaf) {
      SInt16 vol = fileSpec.vRefNum;  // packed fields: copied, not bound to references
      SInt32 parID = fileSpec.parID;
      EXPECT_EQ(vol, kVXVolume);
      EXPECT_EQ(parID, c.parID);
      EXPECT_EQ(vx::ToString(fileSpec.name), c.leaf);
    }
  }

  FSSpec fileSpec{};
  EXPECT_EQ(FSMakeFSSpec(kVXVolume, 12345, PStr("a"), &fileSpec), dirNFErr);
  EXPECT_EQ(FSMakeFSSpec(7, rootID, PStr("a.txt"), &fileSpec), nsvErr);
  EXPECT_EQ(FSMakeFSSpec(0, rootID, PStr("a.txt"), &fileSpec), noErr);  // the default volume

  // An empty name is the folder itself, as the folder in its parent.
  ASSERT_EQ(FSMakeFSSpec(kVXVolume, subID, nullptr, &fileSpec), noErr);
  SInt32 parID = fileSpec.parID;
  EXPECT_EQ(parID, rootID);
  EXPECT_EQ(vx::ToString(fileSpec.name), "sub");
  ASSERT_EQ(FSMakeFSSpec(kVXVolume, fsRtDirID, PStr(""), &fileSpec), noErr);
  EXPECT_EQ(vx::PathFromFSSpec(fileSpec), "/");
}

TEST(Files, PathsAndSpecsConvertBothWays) {
  std::string root = ScratchFolder();
  WriteFile(root + "/f", "");
  FSSpec fileSpec{};
  ASSERT_EQ(vx::FSSpecFromPath(root + "/f", &fileSpec), noErr);
  EXPECT_EQ(vx::PathFromFSSpec(fileSpec), root + "/f");
  EXPECT_EQ(vx::FSSpecFromPath(root + "/new", &fileSpec), fnfErr);
  EXPECT_EQ(vx::PathFromFSSpec(fileSpec), root + "/new");
  EXPECT_EQ(vx::FSSpecFromPath(root + "/no/such", &fileSpec), dirNFErr);
  EXPECT_EQ(vx::FSSpecFromPath(root + "/" + std::string(64, 'y'), &fileSpec), bdNamErr);

  // A file record with an empty name names its folder.
  FSSpec folder{kVXVolume, vx::DirIDForPath(root), {0}};
  EXPECT_EQ(vx::PathFromFSSpec(folder), root);

  // Damaged records (as read from a settings file) give no path.
  FSSpec bad = fileSpec;
  bad.name[0] = 200;  // longer than the record holds
  EXPECT_EQ(vx::PathFromFSSpec(bad), "");
  vx::ToPString("..", bad.name, sizeof bad.name);
  EXPECT_EQ(vx::PathFromFSSpec(bad), "");
  bad = fileSpec;
  bad.parID = 0;
  EXPECT_EQ(vx::PathFromFSSpec(bad), "");
  bad = fileSpec;
  bad.vRefNum = 3;
  EXPECT_EQ(vx::PathFromFSSpec(bad), "");
}

TEST(Files, CreateRenameAndDeleteKeepTheResourceForkAlong) {
  std::string root = ScratchFolder();
  FSSpec fileSpec = SpecIn(root, "Settings");
  ASSERT_EQ(FSpCreate(&fileSpec, Fcc("????"), Fcc("????"), smSystemScript), noErr);
  EXPECT_TRUE(fs::is_regular_file(root + "/Settings"));
  EXPECT_EQ(FSpCreate(&fileSpec, 0, 0, 0), dupFNErr);
  WriteFile(root + "/Settings.rsrc", "fork");

  ASSERT_EQ(FSpRename(&fileSpec, PStr("Renamed")), noErr);
  EXPECT_FALSE(fs::exists(root + "/Settings"));
  EXPECT_FALSE(fs::exists(root + "/Settings.rsrc"));
  EXPECT_EQ(ReadFile(root + "/Renamed.rsrc"), "fork");

  FSSpec renamed = SpecIn(root, "Renamed");
  WriteFile(root + "/Other", "");
  EXPECT_EQ(FSpRename(&renamed, PStr("Other")), dupFNErr);
  EXPECT_EQ(FSpRename(&renamed, PStr("../escape")), bdNamErr);
  EXPECT_EQ(FSpRename(&renamed, PStr(std::string(64, 'z'))), bdNamErr);
  EXPECT_TRUE(fs::exists(root + "/Renamed"));

  ASSERT_EQ(FSpDelete(&renamed), noErr);
  EXPECT_FALSE(fs::exists(root + "/Renamed"));
  EXPECT_FALSE(fs::exists(root + "/Renamed.rsrc"));
  EXPECT_EQ(FSpDelete(&renamed), fnfErr);

  FSSpec inMissing = fileSpec;
  inMissing.parID = 999;
  EXPECT_EQ(FSpCreate(&inMissing, 0, 0, 0), dirNFErr);
}

TEST(Files, FoldersAreCreatedDescribedAndDeletedOnlyWhenEmpty) {
  std::string root = ScratchFolder();
  FSSpec fileSpec = SpecIn(root, "Quillect 7100R");
  SInt32 created = 0;
  ASSERT_EQ(FSpDirCreate(&fileSpec, smSystemScript, &created), noErr);
  EXPECT_EQ(vx::PathForDirID(created), root + "/Quillect 7100R");
  EXPECT_EQ(FSpDirCreate(&fileSpec, smSystemScript, nullptr), dupFNErr);

  SInt32 id = 0;
  Boolean isDir = false;
  ASSERT_EQ(FSpGetDirectoryID(&fileSpec, &id, &isDir), noErr);
  EXPECT_EQ(id, created);
  EXPECT_TRUE(isDir);

  FSSpec file = SpecIn(root + "/Quillect 7100R", "f");
  ASSERT_EQ(FSpCreate(&file, 0, 0, 0), noErr);
  ASSERT_EQ(FSpGetDirectoryID(&file, &id, &isDir), noErr);
  EXPECT_EQ(id, created);  // a file answers the folder holding it
  EXPECT_FALSE(isDir);

  EXPECT_EQ(FSpDelete(&fileSpec), fBsyErr);
  ASSERT_EQ(FSpDelete(&file), noErr);
  EXPECT_EQ(FSpDelete(&fileSpec), noErr);
  EXPECT_EQ(FSpGetDirectoryID(&fileSpec, &id, &isDir), fnfErr);
}

TEST(Files, FinderInformationIsAcceptedAndReadsAsZeros) {
  std::string root = ScratchFolder();
  FSSpec fileSpec = SpecIn(root, "f");
  FInfo info{};
  EXPECT_EQ(FSpGetFInfo(&fileSpec, &info), fnfErr);
  EXPECT_EQ(FSpSetHasCustomIcon(&fileSpec), fnfErr);
  ASSERT_EQ(FSpCreate(&fileSpec, Fcc("QL65"), Fcc("Calb"), 0), noErr);
  info.fdType = Fcc("ColO");
  EXPECT_EQ(FSpSetFInfo(&fileSpec, &info), noErr);
  info.fdCreator = 7;
  ASSERT_EQ(FSpGetFInfo(&fileSpec, &info), noErr);
  EXPECT_EQ(info.fdType, 0u);
  EXPECT_EQ(info.fdCreator, 0u);
  EXPECT_EQ(FSpSetHasCustomIcon(&fileSpec), noErr);
  FSSpec folder = SpecIn(root, "");
  EXPECT_EQ(FSpGetFInfo(&folder, &info), fnfErr);
}
