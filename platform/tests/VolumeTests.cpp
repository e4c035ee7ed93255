#include <gtest/gtest.h>

#include <sstream>

#include "platform/files/Files.h"
#include "platform/files/Volumes.h"
#include "platform/files/WriteFault.h"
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

TEST(Files, AnInjectedWriteFaultStopsAWritePartWayOnce) {
  const std::string root = ScratchFolder();
  FSSpec file{};
  ASSERT_EQ(vx::FSSpecFromPath(root + "/f", &file), fnfErr);
  ASSERT_EQ(FSpCreate(&file, 0, 0, 0), noErr);
  SInt16 ref = 0;
  ASSERT_EQ(FSpOpenDF(&file, fsRdWrPerm, &ref), noErr);
  const char bytes[] = "0123456789";

  // Six bytes go: four in the first write, two of the second.
  vx::files::FailWritesAfter(6, dskFulErr);
  long count = 4;
  EXPECT_EQ(FSWrite(ref, &count, bytes), noErr);
  count = 4;
  EXPECT_EQ(FSWrite(ref, &count, bytes + 4), dskFulErr);
  EXPECT_EQ(count, 2);
  count = 4;
  EXPECT_EQ(FSWrite(ref, &count, bytes + 6), noErr);  // once only
  FSClose(ref);
  EXPECT_EQ(ReadFile(root + "/f"), "0123456789");

  // A whole-file write that fails leaves the old file and no temporary one.
  vx::files::FailWritesAfter(3, dskFulErr);
  EXPECT_EQ(vx::files::WriteFileAtomically(root + "/f", "abcdef", 6), dskFulErr);
  EXPECT_EQ(ReadFile(root + "/f"), "0123456789");
  size_t entries = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(root)) ++entries;
  EXPECT_EQ(entries, 1u);

  vx::files::FailWritesAfter(0, dskFulErr);
  vx::files::FailWritesAfter(0, noErr);  // withdrawn
  EXPECT_EQ(vx::files::WriteFileAtomically(root + "/f", "abcdef", 6), noErr);
  EXPECT_EQ(ReadFile(root + "/f"), "abcdef");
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

TEST(Files, TheMountTableNamesTheDeepestFileSystemHoldingAPath) {
  // As the kernel writes it: a space in a mount point is \040.
  std::istringstream table(
      "22 1 8:2 / / rw,relatime shared:1 - ext4 /dev/sda2 rw\n"
      "40 22 8:17 / /media/user/NO\\040NAME rw,nosuid - vfat /dev/sdb1 rw\n"
      "41 22 0:50 / /srv/share ro - nfs4 host:/share ro\n"
      "42 41 0:51 / /srv/share rw master:2 - cifs //host/share rw\n"
      "short line\n");
  const std::string text = table.str();
  const struct {
    std::string path, mountPoint, device, type, options;
  } cases[] = {
      {"/media/user/NO NAME/scans", "/media/user/NO NAME", "8:17", "vfat", "rw,nosuid"},
      {"/media/user/NO", "/", "8:2", "ext4", "rw,relatime"},
      {"/srv/share", "/srv/share", "0:51", "cifs", "rw"},  // the later mount stands over
      {"/srv/shared", "/", "8:2", "ext4", "rw,relatime"},
  };
  for (const auto& c : cases) {
    std::istringstream in(text);
    const vx::files::MountEntry mount = vx::files::MountHolding(in, c.path);
    EXPECT_EQ(mount.mountPoint, c.mountPoint) << c.path;
    EXPECT_EQ(mount.device, c.device) << c.path;
    EXPECT_EQ(mount.type, c.type) << c.path;
    EXPECT_EQ(mount.options, c.options) << c.path;
  }
  std::istringstream empty("");
  EXPECT_EQ(vx::files::MountHolding(empty, "/a").mountPoint, "/");
}
