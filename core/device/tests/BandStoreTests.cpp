/*
 * Checks the file streams and the band store built for rotated images, against real files. Scratch
 * gives each test an empty folder, and the helpers write bytes whose values follow from their
 * position, so an expected value can be worked out by hand. The store tests append bands, read
 * rows back across them and compare bytes, for half and quarter turns. The rest cover the
 * temporary file's life and the errors for full, shortened or uncreatable files.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/base/DriverFiles.h"
#include "core/device/CForkStream.h"
#include "core/device/CRotateBand.h"
#include "platform/files/Files.h"
#include "platform/memory/Memory.h"

namespace fs = std::filesystem;

namespace {

std::string Scratch() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  const char* root = std::getenv("VELLUMIX_TEST_ROOT");
  // The suite and test names go into the path, so two tests never share files; whatever an earlier
  // run left there is removed first.
  fs::path p = fs::path(root ? root : fs::temp_directory_path().string()) / "bands" /
               (std::string(info->test_suite_name()) + "." + info->name());
  fs::remove_all(p);
  fs::create_directories(p);
  // The canonical path can only be taken once the folder exists. It resolves links, such as a
  // temporary folder that is itself one.
  return fs::canonical(p).string();
}

FSSpec SpecOf(const std::string& path) {
  FSSpec fileSpec{};
  vx::FSSpecFromPath(path, &fileSpec);
  return fileSpec;
}

void WriteBytes(const std::string& path, size_t n) {
  std::vector<char> bytes(n);
  // Each byte holds its own offset modulo 256, so the byte read at offset 90 must be 90.
  for (size_t i = 0; i < n; ++i) bytes[i] = char(i);
  FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(bytes.data(), 1, n, f);
  std::fclose(f);
}

// A band of lines lines, line k filled with tag + k.
std::vector<UInt8> Band(UInt32 lines, UInt32 bytesPerLine, UInt8 tag) {
  // The product is widened first, so it is not computed in 32 bits.
  std::vector<UInt8> v(size_t(lines) * bytesPerLine);
  for (UInt32 k = 0; k < lines; ++k)
    std::fill_n(v.begin() + k * bytesPerLine, bytesPerLine, UInt8(tag + k));
  return v;
}

}  // namespace

TEST(ForkStream, MarkerFromTheEndAndShortReads) {
  std::string dir = Scratch();
  WriteBytes(dir + "/spool", 100);
  CForkStream s(SpecOf(dir + "/spool"));
  s.CloseDataFork();  // never opened: nothing
  s.OpenDataFork(fsRdWrPerm);
  // From the end, the distance counts backwards whatever its sign: 10 and -10 both lead to 90 in a
  // 100-byte file.
  s.SetMarker(10, streamFrom_End);
  SInt64 mark = 0;
  s.GetMarker(&mark);
  EXPECT_EQ(mark, 90);
  s.SetMarker(-10, streamFrom_End);
  EXPECT_EQ(s.GetMarker(), 90);
  UInt8 buf[20];
  // The count goes in as the bytes wanted and comes back as the bytes delivered. From 90 only 10
  // of the 20 exist, so eofErr comes with a count of 10 and valid data.
  StreamSize n = 20;
  EXPECT_EQ(s.GetBytes(buf, n), eofErr);
  EXPECT_EQ(n, 10);
  EXPECT_EQ(buf[0], 90);

  // Beyond 4 GB positions stay whole.
  s.SetLength(SInt64(5) << 30);
  // 5 << 30 is 5368709120, more than 32 bits can hold, so a cut-off position would show at once.
  SInt64 length = 0;
  s.GetLength(&length);
  EXPECT_EQ(length, SInt64(5) << 30);
  s.SetMarker(SInt64(5) << 30, streamFrom_Start);
  n = 3;
  EXPECT_EQ(s.PutBytes("end", n), noErr);
  EXPECT_EQ(s.GetLength(), (SInt64(5) << 30) + 3);
  // Shortens the file again, so that no file of 5 GB stays in the scratch folder.
  s.SetLength(0);
}

TEST(ForkStream, WholeForkWritesAndReads) {
  std::string dir = Scratch();
  WriteBytes(dir + "/fork", 100);
  CFork f(SpecOf(dir + "/fork"));
  f.OpenDataFork(fsRdWrPerm);
  // Writing the whole fork replaces it: the 100 bytes there before must shrink to 5, not keep a
  // tail of 95.
  EXPECT_EQ(f.WriteDataFork("abcde", 5), 5);
  EXPECT_EQ(fs::file_size(dir + "/fork"), 5u);
  // The handle belongs to the caller, who disposes of it below.
  Handle h = f.ReadDataFork();
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(std::string(*h, GetHandleSize(h)), "abcde");
  DisposeHandle(h);
}

// The members are initialised in the order declared: dir has to come first because dirID and file
// are made from it. The file name must match the one the store creates.
class BandStore : public ::testing::Test {
 protected:
  std::string dir = Scratch();
  SInt32 dirID = vx::DirIDForPath(dir);
  std::string file = dir + "/~VXRot.tmp";
};

TEST_F(BandStore, HalfTurnReadsTheBandsLastFirst) {
  CRotateBand store({0, 0}, CRotateBand::kRotate180, kVXVolume, dirID);
  ASSERT_TRUE(fs::exists(file));
  // Three bands of 30, 30 and 20 lines make 80 rows of 2 bytes, and the tags 0, 100 and 200 show
  // which band a byte came from.
  for (UInt8 tag : {0, 100, 200}) {
    UInt32 lines = tag == 200 ? 20 : 30;
    ASSERT_EQ(store.Append({lines, 2}, Band(lines, 2, tag).data()), noErr);
  }
  ASSERT_EQ(store.GetBands().size(), 3u);
  std::vector<UInt8> out(10 * 2);
  // Turned, the last band fills rows 0 to 19 and the middle one starts at row 20. Rows 15 to 24
  // thus cross the seam. The lines inside a band keep their order; only the bands are reversed.
  ASSERT_EQ(store.Read(15, 10, 2, out.data()), noErr);
  // Lines 15 to 19 of the last band, then 0 to 4 of the middle one.
  const UInt8 expected[] = {215, 216, 217, 218, 219, 100, 101, 102, 103, 104};
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(out[2 * i], expected[i]) << i;
    EXPECT_EQ(out[2 * i + 1], expected[i]) << i;
  }
  // Past the stored lines is an error, not a row.
  EXPECT_EQ(store.Read(75, 10, 2, out.data()), paramErr);
}

TEST_F(BandStore, QuarterTurnsPutTheBandsSideBySide) {
  for (UInt32 mode : {CRotateBand::kRotate90, CRotateBand::kRotate270}) {
    CRotateBand store({0, 0}, mode, kVXVolume, dirID);
    ASSERT_EQ(store.Append({8, 3}, Band(8, 3, 10).data()), noErr);
    ASSERT_EQ(store.Append({8, 2}, Band(8, 2, 50).data()), noErr);
    // The bands are 3 and 2 bytes wide, so a row fills 5 of the 6 bytes. The 0xEE filler shows
    // that the sixth is left untouched.
    std::vector<UInt8> out(2 * 6, 0xEE);
    ASSERT_EQ(store.Read(4, 2, 6, out.data()), noErr);
    const std::vector<UInt8> expected =
        mode == CRotateBand::kRotate270
            ? std::vector<UInt8>{14, 14, 14, 54, 54, 0xEE, 15, 15, 15, 55, 55, 0xEE}
            : std::vector<UInt8>{54, 54, 14, 14, 14, 0xEE, 55, 55, 15, 15, 15, 0xEE};
    EXPECT_EQ(out, expected) << mode;
    EXPECT_EQ(store.Read(7, 2, 6, out.data()), paramErr);  // beyond the lines
    // The 4 bytes offered are fewer than the 5 that both bands need side by side.
    EXPECT_EQ(store.Read(0, 1, 4, out.data()), paramErr);  // a row too narrow
  }
}

TEST_F(BandStore, EmptyBandsAreNotListedAndTheFileGoesWithTheStore) {
  WriteBytes(file, 50);  // left over from an earlier run
  {
    CRotateBand store({0, 0}, CRotateBand::kRotate90, kVXVolume, dirID);
    // Opening the store must empty a leftover file, or its 50 old bytes would lie under the new
    // bands.
    EXPECT_EQ(fs::file_size(file), 0u);
    // With no lines or no width there are no bytes to store, so a null pointer is accepted and the
    // result is still noErr.
    EXPECT_EQ(store.Append({0, 10}, nullptr), noErr);
    EXPECT_EQ(store.Append({10, 0}, nullptr), noErr);
    EXPECT_TRUE(store.GetBands().empty());
    std::vector<UInt8> band = Band(4, 4, 0);
    ASSERT_EQ(store.Append({4, 4}, band.data()), noErr);
    EXPECT_EQ(store.GetBands()[0].position, 0u);
    EXPECT_EQ(store.Append({4, 4}, band.data()), noErr);
    // The position is a byte offset in the file: the first band takes 4 times 4 bytes, so the
    // second starts at 16.
    EXPECT_EQ(store.GetBands()[1].position, 16u);
  }
  // Checked after the inner block, because it is the store's destructor that removes the file.
  EXPECT_FALSE(fs::exists(file));
}

TEST_F(BandStore, AFolderThatCannotHoldTheFileThrows) {
  EXPECT_THROW(CRotateBand({0, 0}, 1, kVXVolume, 0x7ABCDEF), LException);
  EXPECT_FALSE(fs::exists(file));
  // The name taken by a folder: refused, and the folder stays.
  fs::create_directory(file);
  EXPECT_THROW(CRotateBand({0, 0}, 1, kVXVolume, dirID), LException);
  EXPECT_TRUE(fs::is_directory(file));
}

namespace {

// In a child process whose files cannot grow past 1000 bytes: 0 when the
// second band of 600 bytes is refused and only the first is listed.
int AppendBeyondTheLimit(SInt32 dirID) {
  // Going past the limit raises SIGXFSZ, which would end the process by default. Ignored, it lets
  // the write fail with an error the store can report.
  signal(SIGXFSZ, SIG_IGN);
  // The hard limit is lowered too, and an ordinary process cannot raise it again, which is why
  // this runs in a child. Two bands of 600 bytes need 1200, over the 1000 allowed.
  rlimit limit{1000, 1000};
  setrlimit(RLIMIT_FSIZE, &limit);
  CRotateBand store({0, 0}, CRotateBand::kRotate180, kVXVolume, dirID);
  std::vector<UInt8> band = Band(10, 60, 0);
  bool first = store.Append({10, 60}, band.data()) == noErr;
  bool second = store.Append({10, 60}, band.data()) != noErr;
  return first && second && store.GetBands().size() == 1 ? 0 : 1;
}

}  // namespace

// A band the file cannot take is reported and not listed; a band the file
// lost is reported when read, never handed on as rows.
TEST_F(BandStore, WriteAndReadErrorsAreReported) {
  // The limit stays confined to the child. _exit hands the result back as the exit code without
  // running the parent's inherited exit handlers.
  EXPECT_EXIT(_exit(AppendBeyondTheLimit(dirID)), ::testing::ExitedWithCode(0), "");

  CRotateBand store({0, 0}, CRotateBand::kRotate270, kVXVolume, dirID);
  std::vector<UInt8> band = Band(10, 4, 0);
  ASSERT_EQ(store.Append({10, 4}, band.data()), noErr);
  // Half of the 40 stored bytes are cut off behind the store's back. Its list still names 10 full
  // lines, so only the read itself can notice.
  fs::resize_file(file, 20);
  std::vector<UInt8> out(40);
  EXPECT_EQ(store.Read(0, 10, 4, out.data()), eofErr);
}

// Without a controller the store goes to the per-user temporary folder.
TEST(BandStoreFolder, TheTemporaryFolderHoldsTheStore) {
  SInt16 volume;
  SInt32 directory;
  ASSERT_EQ(kFindTempFolder(&volume, &directory), noErr);
  const fs::path file = fs::path(vx::PathForDirID(directory)) / "~VXRot.tmp";
  {
    // The inner block ends the store's life before the final check, so no file stays behind in the
    // shared temporary folder.
    CRotateBand store({0, 0}, CRotateBand::kRotate90, volume, directory);
    EXPECT_TRUE(fs::exists(file)) << file;
  }
  EXPECT_FALSE(fs::exists(file));
}
