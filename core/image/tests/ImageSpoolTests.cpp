/*
 * Checks how an image's raw rows move between memory and its spool file, and what a reader sees at
 * each stage. SetRawData brings rows into memory, Purge writes them to the spool and frees them,
 * and LoadRawImage or a plain GetRawData brings them back. The spool keeps the gamma tables in
 * front and the rows from 0x180000 on. An image attached to a base has no rows of its own and
 * reads the base's, so it depends on whether the base is purged.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/image/CImage.h"
#include "core/image/tests/ImageTestSupport.h"
#include "platform/memory/Memory.h"

using imagetest::ImageCacheTest;
using imagetest::Pattern;
using imagetest::R;

namespace {

std::string Leaf(const CImage& image) { return vx::ToString(image.GetSpoolSpec().name); }

}  // namespace

TEST_F(ImageCacheTest, SpoolFilesAreNumberedFromZeroAtEachInitialisation) {
  CImage first(R(0, 0, 10, 10), 75, 8, 3, 0, kImageReflective, 0);
  CImage second(R(0, 0, 10, 10), 75, 8, 3, 0, kImageReflective, 0);
  EXPECT_EQ(Leaf(first), "~VXI_0000.tmp");
  EXPECT_EQ(Leaf(second), "~VXI_0001.tmp");
  EXPECT_EQ(SInt32(second.GetSpoolSpec().parID), dirID);

  Str63 name;
  CImage::MakeSpoolName(12345, name);
  // Numbers are padded to four digits, but a longer one is written whole and not cut.
  EXPECT_EQ(vx::ToString(name), "~VXI_12345.tmp");
  // Sets the number the next image takes for its file.
  CImage::SetUniqueNum(12345);
  CImage big(R(0, 0, 1, 1), 75, 8, 1, 0, kImageReflective, 0);
  EXPECT_EQ(Leaf(big), "~VXI_12345.tmp");
}

TEST_F(ImageCacheTest, SpoolFileHoldsTheGammaSectionsThenThePurgedRows) {
  CImage image(R(0, 0, 50, 100), 75, 8, 3, 0, kImageReflective, 0);
  std::vector<UInt16> curves(3 * kGammaCurveEntries, 7);
  ASSERT_TRUE(CImage::SetImageData(image.GetSpoolSpec(), CImage::kHistGamma, curves.data(),
                                   kGammaTableBytes));
  // Writing a single table already gives the file its full front part of 0x180000 bytes, so the
  // rows have a fixed place whichever tables were written.
  EXPECT_EQ(FileSize(SpoolPath(image)), 0x180000);

  auto rows = Pattern(100, 50, 3, 1);
  ASSERT_EQ(image.SetRawData(0, 50, rows.data()), noErr);
  image.Purge();
  EXPECT_TRUE(image.IsPurged());
  EXPECT_EQ(image.GetRawImage(), nullptr);
  // 100 by 50 pixels of 3 bytes are 15000 bytes, placed right behind the tables.
  EXPECT_EQ(FileSize(SpoolPath(image)), 0x180000 + 15000);

  std::vector<UInt8> back(rows.size());
  // Four zeros ask for the whole image. Reading reloads a purged image by itself; no LoadRawImage
  // is needed first.
  image.GetRawData(back.data(), 0, 0, 0, 0);
  EXPECT_FALSE(image.IsPurged());
  EXPECT_EQ(back, rows);

  std::string path = SpoolPath(image);
  {
    CImage gone(R(0, 0, 1, 1), 75, 8, 1, 0, kImageReflective, 0);
  }
  // Destroying another image removes that image's spool only.
  EXPECT_TRUE(std::filesystem::exists(path));
}

TEST_F(ImageCacheTest, DestroyingTheImageDeletesItsSpoolFile) {
  std::string path;
  {
    CImage image(R(0, 0, 2, 2), 75, 16, 1, 0, kImageReflective, 0);
    std::vector<UInt8> rows(8, 1);
    image.SetRawData(0, 2, rows.data());
    image.Purge();
    path = SpoolPath(image);
    ASSERT_TRUE(std::filesystem::exists(path));
  }
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(ImageCacheTest, RowsNotGivenAreWhite) {
  CImage image(R(0, 0, 4, 3), 75, 8, 1, 0, kImageReflective, 0);
  std::vector<UInt8> source(12, 0x10);
  // Row 1 alone is given. A row has 3 bytes, so raw[0], raw[3] and raw[6] are the first bytes of
  // rows 0, 1 and 2.
  ASSERT_EQ(image.SetRawData(1, 2, source.data()), noErr);
  const auto* raw = reinterpret_cast<const UInt8*>(image.GetRawImage());
  EXPECT_EQ(raw[0], 0xFF);
  EXPECT_EQ(raw[3], 0x10);
  EXPECT_EQ(raw[6], 0xFF);

  CImage empty(R(5, 5, 5, 5), 75, 8, 3, 0, kImageReflective, 0);
  // An image without area is no error, but no memory is taken for it and the raw pointer stays
  // null.
  EXPECT_EQ(empty.SetRawData(0, 0, source.data()), noErr);
  EXPECT_EQ(empty.GetRawImage(), nullptr);
}

// Rows that have not arrived are whitened only when something reads them:
// every way of reading sees white there and the delivered rows intact.
TEST_F(ImageCacheTest, RowsNotYetDeliveredReadWhiteWhateverReadsThem) {
  enum Reader { kRawRows, kPurgeAndReload, kPartImage };
  for (Reader reader : {kRawRows, kPurgeAndReload, kPartImage}) {
    SCOPED_TRACE(int(reader));
    CImage image(R(0, 0, 6, 40), 75, 8, 3, 0, kImageReflective, 0);
    const auto rows = Pattern(6, 40, 3, 1);
    // Row 3 first, then row 0: rows 1, 2, 4 and 5 never arrive.
    ASSERT_EQ(image.SetRawData(3, 4, rows.data()), noErr);
    // Rows may come in any order. The source pointer is that of row 0 even when a later row is
    // given: row 3 is compared below with the source from byte 3 * 120 = 360.
    ASSERT_EQ(image.SetRawData(0, 1, rows.data()), noErr);
    std::vector<UInt8> out(rows.size());
    if (reader == kPurgeAndReload) {
      // Purging now makes the rows pass through the spool before they are read, so the missing
      // ones must be white after the round trip too.
      image.Purge();
      ASSERT_TRUE(image.IsPurged());
    }
    if (reader == kPartImage) {
      CImage part(R(0, 0, 6, 40), 75, 8, 3, 0, kImageReflective, 0);
      part.AttachBaseImage(&image);
      part.GetRawData(out.data(), 0, 0, 0, 0);
      part.DetachBaseImage();
    } else {
      image.GetRawData(out.data(), 0, 0, 0, 0);
    }
    for (long row = 0; row < 6; ++row) {
      const size_t at = size_t(row) * 120;
      if (row == 0 || row == 3) {
        EXPECT_EQ(0, std::memcmp(out.data() + at, rows.data() + at, 120)) << row;
      } else {
        EXPECT_EQ(std::vector<UInt8>(out.begin() + long(at), out.begin() + long(at) + 120),
                  std::vector<UInt8>(120, 0xFF))
            << row;
      }
    }
  }
}

TEST_F(ImageCacheTest, NoMemoryForRowsIsReported) {
  CImage image(R(0, 0, 4, 3), 75, 8, 1, 0, kImageReflective, 0);
  std::vector<UInt8> source(12, 0x10);
  vx::FailNextAllocations(4);
  EXPECT_EQ(image.SetRawData(0, 4, source.data()), memFullErr);
  // Failures still armed would strike later, unrelated allocations, so they are cancelled before
  // going on.
  vx::FailNextAllocations(0);
  EXPECT_EQ(image.GetRawImage(), nullptr);
}

TEST_F(ImageCacheTest, ThumbnailShowsItsPartOfTheBaseRows) {
  CImage base(R(0, 0, 100, 1000), 75, 8, 3, 0, kImageReflective, 0);
  auto rows = Pattern(1000, 100, 3, 1);
  base.SetRawData(0, 100, rows.data());
  CImage thumb(R(10, 20, 30, 60), 75, 8, 3, 0, kImageReflective, 0);
  thumb.AttachBaseImage(&base);
  EXPECT_EQ(thumb.GetRowBytes(), 3000);
  // The thumbnail starts at row 10, column 20 of the base: 10 * 3000 + 20 * 3 = 30060 bytes in. It
  // steps by the base's 3000 bytes a row and not by its own 40 * 3 = 120.
  EXPECT_EQ(thumb.GetRawImage(), base.GetRawImage() + 30000 + 60);

  base.Purge();
  // The pointer goes into the base's memory, so purging the base takes it away; one fetched
  // earlier must not be used any more. Reading through the thumbnail reloads the base.
  EXPECT_EQ(thumb.GetRawImage(), nullptr);
  std::vector<UInt8> part(40 * 3 * 2);
  thumb.GetRawData(part.data(), 0, 0, 0, 2);
  EXPECT_FALSE(base.IsPurged());
  EXPECT_EQ(0, std::memcmp(part.data(), rows.data() + 30000 + 60, 120));
  EXPECT_EQ(thumb.DetachBaseImage(), &base);
}

TEST_F(ImageCacheTest, RawDataCopiesARectanglePacked) {
  CImage image(R(0, 0, 3, 4), 75, 16, 3, 0, kImageReflective, 0);
  auto rows = Pattern(4, 3, 3, 2);
  image.SetRawData(0, 3, rows.data());
  EXPECT_EQ(image.GetRawDataSize(0, 0), 3u * 24u);
  EXPECT_EQ(image.GetRawDataSize(2, 1), 12u);
  std::vector<UInt8> out(2 * 2 * 6);
  // Column 1, row 1, 2 wide and 2 high. A raw row has 4 * 6 = 24 bytes, so the copy starts at 24 +
  // 6 and 48 + 6, and the two pieces of 12 bytes follow each other without a gap.
  image.GetRawData(out.data(), 1, 1, 2, 2);
  EXPECT_EQ(0, std::memcmp(out.data(), rows.data() + 24 + 6, 12));
  EXPECT_EQ(0, std::memcmp(out.data() + 12, rows.data() + 48 + 6, 12));
}

// A purge whose spool cannot be written keeps the rows; a reload that cannot
// get memory or read the spool keeps the image purged, so nothing is lost.
TEST_F(ImageCacheTest, FailedPurgeOrReloadLosesNoRows) {
  CImage image(R(0, 0, 10, 10), 75, 8, 3, 0, kImageReflective, 0);
  auto rows = Pattern(10, 10, 3, 1);
  image.SetRawData(0, 10, rows.data());
  // A directory under the spool's name keeps the file from being created, so Purge fails and must
  // not free the only copy of the rows.
  std::filesystem::create_directory(SpoolPath(image));  // the spool name is taken
  image.Purge();
  EXPECT_FALSE(image.IsPurged());
  ASSERT_NE(image.GetRawImage(), nullptr);
  EXPECT_EQ(0, std::memcmp(image.GetRawImage(), rows.data(), rows.size()));
  std::filesystem::remove(SpoolPath(image));

  image.Purge();
  ASSERT_TRUE(image.IsPurged());
  vx::FailNextAllocations(4);
  image.LoadRawImage();
  vx::FailNextAllocations(0);
  EXPECT_TRUE(image.IsPurged());
  EXPECT_EQ(image.GetRawImage(), nullptr);
  // The spool was left alone by the failed attempt, so a second try with memory available gets
  // every row back.
  image.LoadRawImage();
  EXPECT_FALSE(image.IsPurged());
  EXPECT_EQ(0, std::memcmp(image.GetRawImage(), rows.data(), rows.size()));

  image.Purge();
  // Only 100 of the 300 row bytes are left. A short read must not pass for a loaded image, so it
  // stays purged with no raw pointer.
  std::filesystem::resize_file(SpoolPath(image), 0x180000 + 100);  // a damaged spool
  image.LoadRawImage();
  EXPECT_TRUE(image.IsPurged());
  EXPECT_EQ(image.GetRawImage(), nullptr);
}

TEST_F(ImageCacheTest, ReleasingTheCacheDeletesOnlySpoolFiles) {
  // The prefix ~VXI_ decides: the bare prefix counts as a spool file, the shorter ~VX does not,
  // and a directory is kept whatever its name.
  for (const char* leaf : {"~VXI_0042.tmp", "~VXI_", "~VX", "~VXJ_0001.tmp", "notes.txt"}) {
    vxtest::WriteFile(folder + "/" + leaf, "x");
  }
  std::filesystem::create_directory(folder + "/~VXI_folder");
  CImage::ReleaseImageCache();
  EXPECT_FALSE(std::filesystem::exists(folder + "/~VXI_0042.tmp"));
  EXPECT_FALSE(std::filesystem::exists(folder + "/~VXI_"));
  EXPECT_TRUE(std::filesystem::exists(folder + "/~VX"));
  EXPECT_TRUE(std::filesystem::exists(folder + "/~VXJ_0001.tmp"));
  EXPECT_TRUE(std::filesystem::exists(folder + "/notes.txt"));
  EXPECT_TRUE(std::filesystem::exists(folder + "/~VXI_folder"));
  EXPECT_EQ(CImage::GetShared1stGamma(), nullptr);

  // Initialising again deletes what a crash left behind and makes the tables.
  vxtest::WriteFile(folder + "/~VXI_0001.tmp", "x");
  CImage::InitializeImageCache(kVXVolume, dirID);
  EXPECT_FALSE(std::filesystem::exists(folder + "/~VXI_0001.tmp"));
  const UInt16* first = CImage::GetShared1stGamma();
  ASSERT_NE(first, nullptr);
  // The first shared table starts as the identity, with its three channels one behind the other;
  // the second lookup is the last entry of the third channel.
  EXPECT_EQ(first[0x1234], 0x1234);
  EXPECT_EQ(first[2 * kGammaCurveEntries + 0xFFFF], 0xFFFF);
  EXPECT_EQ(CImage::GetShared2ndGamma()[77], 0);
}

TEST_F(ImageCacheTest, SectionReadsNeverPassTheBuffer) {
  CImage image(R(0, 0, 2, 2), 75, 8, 1, 0, kImageReflective, 0);
  std::vector<UInt8> rows(4, 9);
  // The size works both ways: it goes in as the room in the buffer and comes back as the bytes
  // read. A missing file is a success with 0 bytes.
  long size = 4;
  std::vector<UInt8> buffer(4);
  EXPECT_TRUE(CImage::GetImageData(image.GetSpoolSpec(), CImage::kRawData, buffer.data(), size));
  EXPECT_EQ(size, 0);  // no file yet
  ASSERT_TRUE(CImage::SetImageData(image.GetSpoolSpec(), CImage::kRawData, rows.data(), 4));
  // The section holds 4 bytes and the buffer is said to take 3, so the read is refused rather than
  // cut short.
  long small = 3;
  EXPECT_FALSE(CImage::GetImageData(image.GetSpoolSpec(), CImage::kRawData, buffer.data(), small));
  long offset, sectionSize;
  CImage::GetDataOffsetAndSize(CImage::kFirstGamma, offset, sectionSize);
  EXPECT_EQ(offset, 0xC0000);
  EXPECT_EQ(sectionSize, 0x60000);
  CImage::GetDataOffsetAndSize(CImage::kRawData, offset, sectionSize);
  EXPECT_EQ(offset, 0x180000);
  // The rows have no fixed length, so 0 is answered here, unlike the 0x60000 bytes of a gamma
  // table.
  EXPECT_EQ(sectionSize, 0);
}
