#include <gtest/gtest.h>

#include "platform/files/Files.h"
#include "platform/files/Volumes.h"
#include "platform/tests/FileTestSupport.h"

using namespace vxtest;

namespace {

// The volume parameters of the folder at path, or the error.
OSErr ParmsOf(const std::string& path, GetVolParmsInfoBuffer* info) {
  Str255 name;
  vx::ToPString(path, name);
  long size = 0;
  return HGetVolParms(name, kVXVolume, info, &size);
}

struct VolumeQueryDouble {
  explicit VolumeQueryDouble(vx::files::VolumeFacts facts) {
    vx::files::SetVolumeQuery([facts](const std::string&) { return facts; });
  }
  ~VolumeQueryDouble() { vx::files::SetVolumeQuery({}); }
};

}  // namespace

TEST(Files, AnInjectedFaultAnswersTheNextCreateOrOpenOnce) {
  const std::string root = ScratchFolder();
  FSSpec file{};
  ASSERT_EQ(vx::FSSpecFromPath(root + "/f", &file), fnfErr);

  vx::files::FailNextCreateOrOpen(dskFulErr);
  EXPECT_EQ(FSpCreate(&file, 0, 0, 0), dskFulErr);
  EXPECT_FALSE(fs::exists(root + "/f"));  // the disk was not touched
  ASSERT_EQ(FSpCreate(&file, 0, 0, 0), noErr);

  vx::files::FailNextCreateOrOpen(permErr);
  SInt16 ref = 0;
  EXPECT_EQ(FSpOpenDF(&file, fsRdWrPerm, &ref), permErr);
  ASSERT_EQ(FSpOpenDF(&file, fsRdWrPerm, &ref), noErr);
  FSClose(ref);

  vx::files::FailNextCreateOrOpen(ioErr);
  vx::files::FailNextCreateOrOpen(noErr);  // withdrawn
  EXPECT_EQ(FSpDelete(&file), noErr);
  EXPECT_EQ(FSpCreate(&file, 0, 0, 0), noErr);
}

TEST(Files, CatalogInformationTellsFoldersAndHasNoFinderFlags) {
  const std::string root = ScratchFolder();
  WriteFile(root + "/a", "a");
  const SInt32 id = vx::DirIDForPath(root);
  CInfoPBRec pb{};
  ASSERT_EQ(GetCatInfoNoName(kVXVolume, id, nullptr, &pb), noErr);
  EXPECT_EQ(pb.ioFlAttrib & kioFlAttribDirMask, kioFlAttribDirMask);
  EXPECT_EQ(pb.ioDirID, id);
  EXPECT_EQ(pb.ioFndrFlags, 0);
  ASSERT_EQ(GetCatInfoNoName(kVXVolume, id, reinterpret_cast<ConstStr255Param>("\1a"), &pb), noErr);
  EXPECT_EQ(pb.ioFlAttrib & kioFlAttribDirMask, 0);
  EXPECT_EQ(pb.ioDirID, id);
  EXPECT_EQ(GetCatInfoNoName(kVXVolume, id, reinterpret_cast<ConstStr255Param>("\1b"), &pb),
            fnfErr);
}

TEST(Files, VolumeParametersComeFromTheMountTable) {
  GetVolParmsInfoBuffer info{};
  // /proc is a file system of its own that refuses new files, but is no
  // server and no removable medium.
  ASSERT_EQ(ParmsOf("/proc/self", &info), noErr);
  EXPECT_FALSE(isNetworkVolume(info));
  EXPECT_FALSE(volIsEjectable(info));
  EXPECT_EQ(vx::files::QueryVolume("/proc/self").mountPoint, "/proc");
  EXPECT_EQ(ParmsOf("/no/such/folder", &info), fnfErr);
  long size = 0;
  EXPECT_EQ(HGetVolParms(nullptr, 7, &info, &size), nsvErr);
  EXPECT_EQ(HGetVolParms(nullptr, kVXVolume, nullptr, &size), paramErr);
}

TEST(Files, VolumeParametersReportWhatTheQueryFinds) {
  const struct {
    vx::files::VolumeFacts facts;
    bool network, ejectable, readOnly;
  } cases[] = {
      {{true, "/srv", true, false, false}, true, false, false},
      {{true, "/media/card", false, true, false}, false, true, false},
      {{true, "/mnt/cd", false, true, true}, false, true, true},
  };
  for (const auto& c : cases) {
    VolumeQueryDouble query(c.facts);
    GetVolParmsInfoBuffer info{};
    ASSERT_EQ(ParmsOf(c.facts.mountPoint, &info), noErr);
    EXPECT_EQ(isNetworkVolume(info), c.network) << c.facts.mountPoint;
    EXPECT_EQ(volIsEjectable(info), c.ejectable) << c.facts.mountPoint;
    EXPECT_EQ(volIsReadOnly(info), c.readOnly) << c.facts.mountPoint;
  }
}
