// Film thumbnails put back from a preview file: the frames come back in the
// grids with the focus and ticks the file holds, and a damaged file is
// refused before any frame is made.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/film/tests/support/FilmTestSupport.h"
#include "core/mainwindow/PreviewFile.h"
#include "core/mainwindow/UserFiles.h"
#include "core/mainwindow/tests/ThumbnailTestSupport.h"
#include "platform/Exception.h"
#include "platform/bytes/ByteOrder.h"
#include "platform/files/Files.h"

namespace {

// A film frame that flattens under the film tag and is made again from it,
// as the film library's images will be.
class FlatFilm : public filmtest::TestFilmImage {
 public:
  using TestFilmImage::TestFilmImage;
  UInt32 Flatten(Ptr block) override {
    const UInt32 n = CImage::Flatten(block);
    if (block) std::memcpy(block, "FImg", 4);
    return n;
  }
  static CImage* Make(Ptr block, UInt32 length) {
    std::unique_ptr<CImage> plain(CImage::CreateImage(block, length));
    if (!plain) return nullptr;
    auto* film = new FlatFilm(plain->GetBounds(), plain->GetResolution());
    film->CreateImageSelf(block, length);
    return film;
  }
};

struct FileImage {
  SInt16 height, width;
  bool film;
};

// A preview file: the record with the reserve words (maximum, focus, ticks),
// then each image with its length.
std::vector<UInt8> PreviewFile(UInt8 leading, UInt32 count, UInt32 focus, UInt32 ticks,
                               const std::vector<FileImage>& images) {
  SPrevData head{};
  head.version = SPrevData::kVersion;
  head.imageCount = count;
  head.leadingImage = leading;
  const UInt32 words[3] = {12, focus, ticks};
  std::memcpy(head.reserve, words, sizeof words);
  CVellumixUI::SPrevDataSwapHostToBig(&head);
  std::vector<UInt8> bytes(sizeof head);
  std::memcpy(bytes.data(), &head, sizeof head);
  for (const FileImage& i : images) {
    const Rect bounds{0, 0, i.height, i.width};
    std::unique_ptr<CImage> image(i.film ? new FlatFilm(bounds)
                                         : new CImage(bounds, 75, 8, 3, 0, kImageFilm, 0));
    const UInt32 length = image->Flatten(nullptr);
    const size_t at = bytes.size();
    bytes.resize(at + 4 + length);
    vx::StoreBe32(bytes.data() + at, length);
    image->Flatten(reinterpret_cast<Ptr>(bytes.data() + at + 4));
  }
  return bytes;
}

class ThumbnailRestore : public thumbtest::ThumbnailWindowTest {
 protected:
  void SetUp() override {
    ThumbnailWindowTest::SetUp();
    if (HasFatalFailure()) return;
    // The image classes are the process's: the fixture puts them back.
    CImage::Register(kImageClassTag, &CImage::CreateImage);
    CImage::Register(kFilmImageClassTag, &FlatFilm::Make);
    // Not there yet: the location is made all the same.
    const OSErr err = ui::UserFileLocation(ui::kPreviewFile0Name, &location);
    ASSERT_TRUE(err == noErr || err == fnfErr) << err;
  }
  void Write(const std::vector<UInt8>& bytes) {
    std::ofstream out(vx::PathFromFSSpec(location), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  // The error the restore throws, noErr for none.
  OSErr Restore() {
    try {
      w->SetThumbnailPreviewData(0, location);
    } catch (const LException& e) {
      return OSErr(e.GetErrorCode());
    }
    return noErr;
  }
  long Frames() {
    CThumbnailListView* grid = w->GetCurrentThumbnailView();
    return grid ? grid->GetThumbnailCount() : 0;
  }

  FSSpec location{};
};

TEST_F(ThumbnailRestore, TheFramesComeBackWithTheFocusAndTicksOfTheFile) {
  Write(PreviewFile(1, 2, 0, 0x2, {{40, 60, true}, {20, 30, true}, {30, 20, true}}));
  ASSERT_EQ(Restore(), noErr);
  CImage* preview = CVellumixUITestAccess::Preview(w);
  ASSERT_NE(preview, nullptr);
  EXPECT_EQ(TRect<SInt16>(preview->GetBounds()), TRect<SInt16>(Rect{0, 0, 40, 60}));
  EXPECT_EQ(Frames(), 2);
  EXPECT_EQ(CThumbnailListView::GetFocus(), 1) << "a focus stored as 0 is the first frame";
  EXPECT_EQ(CThumbnailListView::GetThumbnailCheckState(), 0x2u);
  SThumbnail second;
  ASSERT_TRUE(w->GetCurrentThumbnailView()->GetThumbnailInfo(2, second));
  EXPECT_EQ(TRect<SInt16>(second.image->GetBounds()), TRect<SInt16>(Rect{0, 0, 30, 20}));
}

TEST_F(ThumbnailRestore, ADamagedFileIsRefusedBeforeAnyFrameIsMade) {
  const std::vector<UInt8> whole =
      PreviewFile(1, 2, 1, 0, {{4, 6, true}, {2, 3, true}, {3, 2, true}});
  struct Case {
    const char* what;
    std::vector<UInt8> bytes;
    OSErr error;
  };
  const Case cases[] = {
      {"no base image", PreviewFile(0, 1, 1, 0, {{2, 3, true}}), OSErr(0x61737274)},
      {"cut inside the last frame", {whole.begin(), whole.end() - 5}, eofErr},
      {"more frames than the file holds", PreviewFile(1, 40, 1, 0, {{4, 6, true}}), eofErr},
      {"record cut short", {whole.begin(), whole.begin() + 100}, eofErr},
      {"a frame that is no film image", PreviewFile(1, 1, 1, 0, {{4, 6, true}, {2, 3, false}}),
       memFullErr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Write(c.bytes);
    EXPECT_EQ(Restore(), c.error);
    EXPECT_EQ(Frames(), 0);
    EXPECT_EQ(CVellumixUITestAccess::Preview(w), nullptr);
  }
}

TEST_F(ThumbnailRestore, OutsideThumbnailModeTheFileIsNotRead) {
  Write(PreviewFile(0, 1, 1, 0, {{2, 3, true}}));
  SetCap(kCapThumbnail, 0);
  EXPECT_EQ(Restore(), noErr);
  EXPECT_EQ(CVellumixUITestAccess::Preview(w), nullptr);
}

}  // namespace
