// The window's preview files and film exposure file: what is written, the
// checked reading back, and a write that fails part-way.
#include <dirent.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/base/DriverFiles.h"
#include "core/film/tests/support/FilmTestSupport.h"
#include "core/mainwindow/ExposureFile.h"
#include "core/mainwindow/PreviewFile.h"
#include "core/mainwindow/UserFiles.h"
#include "core/mainwindow/tests/FilesTestAccess.h"
#include "core/mainwindow/tests/ImageAreaPanes.h"
#include "core/mainwindow/tests/MainWindowFixture.h"
#include "core/multicrop/tests/support/MultiCropTestSupport.h"
#include "core/twain/CapabilityIds.h"
#include "core/twain/CapabilityStore.h"
#include "platform/bytes/ByteOrder.h"
#include "platform/files/WriteFault.h"

namespace {

// A location that cannot be resolved gives an empty vector, the same as an empty file would. Tests
// that index into the result therefore assert its size first.
std::vector<UInt8> FileBytes(SInt16 nameIndex) {
  FSSpec location;
  std::vector<UInt8> bytes;
  if (ui::UserFileLocation(nameIndex, &location) == noErr)
    vx::files::ReadWholeFile(vx::PathFromFSSpec(location), &bytes, size_t(1) << 30);
  return bytes;
}

// Any result but dirNFErr is accepted for the location, because the file to be written need not
// exist yet. The asserts leave only this helper; the calling test runs on after a failure.
void PutFile(SInt16 nameIndex, const std::vector<UInt8>& bytes) {
  FSSpec location;
  ASSERT_NE(ui::UserFileLocation(nameIndex, &location), dirNFErr);
  ASSERT_EQ(
      vx::files::WriteFileAtomically(vx::PathFromFSSpec(location), bytes.data(), bytes.size()),
      noErr);
}

// The names in the driver folder, hidden ones too.
std::vector<std::string> DriverFolder() {
  // Names stay in the order readdir gives them, unsorted, and a folder that cannot be found or
  // opened gives an empty list.
  SInt16 vRefNum = 0;
  SInt32 dirID = 0;
  std::vector<std::string> names;
  if (kFindPrefDriverFolder(&vRefNum, &dirID, false) != noErr) return names;
  if (DIR* d = opendir(vx::PathForDirID(dirID).c_str())) {
    while (dirent* e = readdir(d))
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
        names.push_back(e->d_name);
    closedir(d);
  }
  return names;
}

// The caller owns the image. The fill runs over whole rows as GetRowBytes counts them, so any row
// padding gets a value too. The pattern is i * 7 cut to a byte: byte 36 is 252, byte 37 is 259 -
// 256 = 3, and it repeats after 256 bytes.
CImage* NewPreview(SInt16 height = 6, SInt16 width = 8) {
  auto* image = new CImage(Rect{0, 0, height, width}, 75, 8, 3, 0, kImageReflective, 0);
  std::vector<UInt8> rows(size_t(image->GetRowBytes()) * height);
  for (size_t i = 0; i < rows.size(); ++i) rows[i] = UInt8(i * 7);
  image->SetRawData(0, height, rows.data());
  return image;
}

// A film image that flattens under the film tag, copies a part of itself and
// is made again from its flattened form, as the film image will.
class ExposureFilm : public filmtest::TestFilmImage {
 public:
  using TestFilmImage::TestFilmImage;
  // With a null block only the size is returned, as in the base class. With a real block the base
  // writes its own form first, so the tag has to be put over its first four bytes afterwards.
  UInt32 Flatten(Ptr block) override {
    const UInt32 n = CImage::Flatten(block);
    if (block) std::memcpy(block, "FImg", 4);
    return n;
  }
  // No pixels are copied: the area is noted and a new film image of the same size is returned,
  // moved to the origin. {4, 6, 24, 36} becomes {0, 0, 20, 30}. The caller owns the result.
  CFImage* CopyImage(const Rect& area) override {
    copies.push_back(area);
    return new ExposureFilm(
        Rect{0, 0, SInt16(area.bottom - area.top), SInt16(area.right - area.left)});
  }
  // The film constructor needs bounds and resolution before the block can be read into it, so the
  // block is first read as a plain image to learn them. That image is freed on return. A block the
  // plain reader refuses gives null.
  static CImage* Create(Ptr block, UInt32 length) {
    std::unique_ptr<CImage> plain(CImage::CreateImage(block, length));
    if (!plain) return nullptr;
    auto* film = new ExposureFilm(plain->GetBounds(), plain->GetResolution());
    film->CreateImageSelf(block, length);
    return film;
  }
  // The areas asked of CopyImage, in call order, so a test can see which part was saved.
  std::vector<Rect> copies;
};

// The fixture owns the preview image and the window only borrows the pointer, except where a load
// makes the window replace it.
class PreviewFiles : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    ASSERT_NE(Build(), nullptr);
    // The image classes are the process's, the first maker of a class
    // stays; the fixture puts them back at the end.
    CImage::Register(kImageClassTag, &CImage::CreateImage);
    CImage::Register(kFilmImageClassTag, &ExposureFilm::Create);
  }
  // The window must let go of the preview before the base class takes the window down, since the
  // image belongs to the unique_ptr and is freed later with the fixture. The window is null when
  // SetUp failed before building it.
  void TearDown() override {
    if (w) {
      CVellumixUITestAccess::SetPreview(w, nullptr);
      CVellumixUITestAccess::SetPreviewPresent(w, false);
    }
    MainWindowTest::TearDown();
  }
  // Takes ownership of the image and frees the one held before.
  void ShowPreview(CImage* image) {
    preview.reset(image);
    CVellumixUITestAccess::SetPreview(w, image);
  }
  std::unique_ptr<CImage> preview;
};

TEST_F(PreviewFiles, AGlassPreviewIsTheRecordAndOneImageWithTheCropShown) {
  // Large enough that the crop stays above the smallest crop the window
  // allows.
  ShowPreview(NewPreview(40, 60));
  CImageView* view = CVellumixUITestAccess::MainView(w);
  ASSERT_NE(view, nullptr);
  // Top, left, bottom, right: 24 rows by 35 columns inside the 40 by 60 preview.
  const TRect<double> crop{1, 2, 25, 37};
  view->SetCropRect(crop, false);
  w->SavePreviewImage(1);

  const std::vector<UInt8> bytes = FileBytes(ui::kPreviewFile1Name);
  // 344 is the 340-byte record plus the four-byte length in front of the first image.
  ASSERT_GT(bytes.size(), 344u);
  EXPECT_EQ(vx::LoadBe32(bytes.data()), 8u);
  EXPECT_EQ(vx::LoadBe32(bytes.data() + 332), 1u);
  EXPECT_EQ(bytes[336], 0);  // no leading image
  // The one image's length accounts for every byte after the length field, so nothing trails it.
  EXPECT_EQ(vx::LoadBe32(bytes.data() + 340), bytes.size() - 344);

  FSSpec location;
  ASSERT_EQ(ui::UserFileLocation(ui::kPreviewFile1Name, &location), noErr);
  ui::SPreviewFileContents read;
  ASSERT_EQ(ui::ReadPreviewFile(location, 1, &read), noErr);
  ASSERT_EQ(read.images.size(), 1u);
  EXPECT_EQ(read.head.imageCount, 1u);
  // The crop was given only to the view, so finding it as the stored image's selection shows that
  // saving carried it over.
  EXPECT_EQ(read.images[0]->GetSelectInfo(), crop);
  EXPECT_EQ(TRect<SInt16>(read.images[0]->GetBounds()), TRect<SInt16>(preview->GetBounds()));
}

TEST_F(PreviewFiles, FilmThumbnailsAreTheBaseImageThenEachFrameWithTheReserveWords) {
  SetCap(ICAP_LIGHTPATH, 1);
  SetCap(kCapThumbnail, 1);
  ShowPreview(NewPreview(20, 30));
  multicroptest::TestThumbnailGrid grid(2, 3);
  // Each frame has its own size, n by n + 1, so a frame stored in the wrong place shows in its
  // bounds: the third must be 3 by 4.
  for (SInt16 n = 1; n <= 6; ++n) grid.AddThumbnail(NewPreview(n, SInt16(n + 1)), false);
  grid.SetCheck(2, true);
  grid.SetCheck(5, true);
  grid.Focus(3, false);
  CVellumixUI::SetThumbnailMaximum(6);
  w->SavePreviewImage(0);

  FSSpec location;
  ASSERT_EQ(ui::UserFileLocation(ui::kPreviewFile0Name, &location), noErr);
  ui::SPreviewFileContents read;
  // The largest size_t as the limit asks for every image in the file.
  ASSERT_EQ(ui::ReadPreviewFile(location, size_t(-1), &read), noErr);
  EXPECT_EQ(read.head.leadingImage, 1);
  // The count covers the frames only. The base image is told by the leading flag, so six frames
  // give seven images.
  EXPECT_EQ(read.head.imageCount, 6u);
  ASSERT_EQ(read.images.size(), 7u);
  EXPECT_EQ(TRect<SInt16>(read.images[0]->GetBounds()), TRect<SInt16>(Rect{0, 0, 20, 30}));
  for (SInt16 n = 1; n <= 6; ++n)
    EXPECT_EQ(TRect<SInt16>(read.images[size_t(n)]->GetBounds()),
              TRect<SInt16>(Rect{0, 0, n, SInt16(n + 1)}));
  UInt32 words[3];
  std::memcpy(words, read.head.reserve, sizeof words);
  EXPECT_EQ(words[0], 6u);
  EXPECT_EQ(words[1], UInt32(CThumbnailListView::GetFocus()));
  EXPECT_EQ(words[2], CThumbnailListView::GetThumbnailCheckState());
  // One bit for each checked frame, the first frame being bit 0: frames 2 and 5 give 0x02 + 0x10 =
  // 0x12.
  EXPECT_EQ(words[2], 0x12u);
  // The working preview is never written in thumbnail mode.
  w->SavePreviewImage(1);
  EXPECT_FALSE(w->PreviewImageFileExists(1));
  // The grid's images are freed here by the test, through a copy of each cell.
  for (long n = 1; n <= 6; ++n) {
    SThumbnail cell;
    if (grid.GetThumbnailInfo(n, cell)) delete cell.image;
  }
}

TEST_F(PreviewFiles, AZoomedFramesMirrorTurnAndCropGoToItsOwnViewFirst) {
  SetCap(ICAP_LIGHTPATH, 1);
  SetCap(kCapThumbnail, 1);
  ShowPreview(NewPreview(20, 30));
  SPaneInfo pane;
  pane.width = 100;
  pane.height = 100;
  pane.superView = w;
  auto newView = [&] {
    auto* view = new CImageView(pane, SViewInfo{});
    view->FinishCreate();
    return view;
  };
  multicroptest::TestThumbnailGrid grid(1, 3);
  for (int n = 0; n < 3; ++n) {
    grid.AddThumbnail(NewPreview(), false);
    grid.cells[size_t(n)].view = newView();
  }
  // Frames count from 1, so the focused frame is cells[1], the one whose view is examined below.
  grid.Focus(2, false);
  multicroptest::TestThumbnailGrid zoom(1, 1, false);
  zoom.AddThumbnail(NewPreview(), false);
  CImageView* zoomed = zoom.cells[0].view = newView();
  zoomed->SetMirror(true);
  zoomed->SetRotate(1);
  const TRect<double> crop(Rect{2, 3, 12, 17});
  zoomed->SetCropRect(crop, false);
  CVellumixUIFilesTestAccess::SetZoomGrid(w, &zoom);
  CVellumixUITestAccess::SetZoom(w, 1);

  // With a zoom on, saving first hands the zoomed view's settings to the focused frame's own view.
  w->SavePreviewImage(0);
  CImageView* own = grid.cells[1].view;
  EXPECT_TRUE(own->GetMirror());
  EXPECT_EQ(own->GetRotate(), 1);
  TRect<double> got;
  own->GetCropRect(got);
  EXPECT_EQ(got, crop);
  // The frame's view must still be broadcasting once the settings have been handed over.
  EXPECT_TRUE(own->IsBroadcasting());
  // A frame without the focus keeps its own settings.
  EXPECT_FALSE(grid.cells[0].view->GetMirror());

  // The window outlives both grids, so the zoom is ended and the grid pointer cleared before the
  // views are deleted and the grids go out of scope.
  CVellumixUITestAccess::SetZoom(w, 0);
  CVellumixUIFilesTestAccess::SetZoomGrid(w, nullptr);
  for (auto* g : {&grid, &zoom})
    for (SThumbnail& cell : g->cells) {
      delete cell.image;
      delete cell.view;
    }
}

// Only the working preview, index 1, is held back in this mode; the thumbnail test above saves
// index 0 under the same two capabilities.
TEST_F(PreviewFiles, FilmThumbnailModeNeverWritesTheWorkingPreview) {
  ShowPreview(NewPreview());
  SetCap(ICAP_LIGHTPATH, 1);
  SetCap(kCapThumbnail, 1);
  w->SavePreviewImage(1);
  EXPECT_FALSE(w->PreviewImageFileExists(1));
}

TEST_F(PreviewFiles, ThePreviewOfTheLastSessionIsUsedOnce) {
  ShowPreview(NewPreview());
  w->SavePreviewImage(0);
  ASSERT_TRUE(w->PreviewImageFileExists(0));
  // Rulers shown in inches; the loaded preview brings them to the units now set.
  SetCap(kCapCustomUnits, 0);
  w->OnRulerTool(true);
  SetCap(kCapCustomUnits, 1);
  w->LoadPreviewImage(0);
  // Loading also removes the file, which is what makes the preview usable only once.
  EXPECT_FALSE(w->PreviewImageFileExists(0));
  // The window replaced its preview with the file's (and deleted the old).
  preview.release();
  preview.reset(CVellumixUITestAccess::Preview(w));
  ASSERT_NE(preview, nullptr);
  EXPECT_EQ(preview->GetWidth(), 8);
  const std::vector<CRuler*> rulers = RulersInImageArea(w);
  EXPECT_EQ(rulers.size(), 2u);
  for (const CRuler* ruler : rulers) EXPECT_EQ(ruler->GetUnit(), rulerUnit_Centimeters);
  w->LoadPreviewImage(0);
  w->DeletePreviewImage(0);  // a missing file is no error
}

TEST_F(PreviewFiles, AFailedWriteShowsTheErrorAndLeavesNoFile) {
  ShowPreview(NewPreview());
  const std::vector<std::string> before = DriverFolder();
  // The answer is set before the save, because the alert comes up inside it.
  s->Answer(1);
  vx::files::FailWritesAfter(1000, dskFulErr);
  w->SavePreviewImage(1);
  // The fault is cleared before anything is checked, so that it does not reach later writes.
  vx::files::FailWritesAfter(0, noErr);
  EXPECT_EQ(s->Alerts().size(), 1u);
  EXPECT_FALSE(w->PreviewImageFileExists(1));
  // Comparing the whole folder, hidden names included, also catches a temporary file left behind
  // by the failed write.
  EXPECT_EQ(DriverFolder(), before);
  EXPECT_TRUE(CIop::GetExitDriverFlag());
  EXPECT_EQ(CVellumixUITestAccess::Preview(w), preview.get());
}

// The first few bytes of a file whose record says so many images follow.
std::vector<UInt8> PreviewFile(UInt32 version, UInt32 count, UInt8 leading,
                               const std::vector<std::vector<UInt8>>& images) {
  // The record is 340 bytes: version at 0, image count at 332, leading flag at 336, the rest zero.
  // Each image follows behind its own big-endian length. Count and flag are taken as given and not
  // checked against the images, which lets a test build a record that lies.
  std::vector<UInt8> bytes(340, 0);
  vx::StoreBe32(bytes.data(), version);
  vx::StoreBe32(bytes.data() + 332, count);
  bytes[336] = leading;
  for (const auto& image : images) {
    UInt8 length[4];
    vx::StoreBe32(length, UInt32(image.size()));
    bytes.insert(bytes.end(), length, length + 4);
    bytes.insert(bytes.end(), image.begin(), image.end());
  }
  return bytes;
}

// Flattens twice: the null call gives the size, the second fills the buffer.
std::vector<UInt8> Flattened(CImage* image) {
  std::vector<UInt8> bytes(image->Flatten(nullptr));
  image->Flatten(reinterpret_cast<Ptr>(bytes.data()));
  return bytes;
}

TEST_F(PreviewFiles, TheReaderChecksEveryLengthAndTheCountAgainstTheFile) {
  std::unique_ptr<CImage> a(NewPreview(4, 5)), b(NewPreview(3, 2));
  const std::vector<UInt8> fa = Flattened(a.get()), fb = Flattened(b.get());
  std::vector<UInt8> damaged = fb;
  damaged[4] ^= 0xFF;  // the form's version
  std::vector<UInt8> cut = PreviewFile(8, 1, 1, {fa, fb});
  // One byte is lost from the end while the length fields still promise it.
  cut.pop_back();
  std::vector<UInt8> lengthPast = PreviewFile(8, 1, 0, {fa});
  // The first length field sits right after the record, at 340, and now claims one byte more than
  // the file has.
  vx::StoreBe32(lengthPast.data() + 340, UInt32(fa.size() + 1));
  struct Row {
    const char* name;
    std::vector<UInt8> bytes;
    // The most images the caller wants. A good file yields the smaller of this and count plus
    // leading image: a limit of 1 on a file of two gives 1.
    size_t maxImages;
    OSErr err;
    size_t images;
  };
  // The count is checked even when just one image is wanted. 0xFFFFFFFF plus a leading image would
  // wrap to 0 in 32 bits, yet the result must be eofErr. Lengths that do not fit give eofErr; a
  // well-framed image that cannot be read gives paramErr.
  const std::vector<Row> rows = {
      {"one image", PreviewFile(8, 1, 0, {fa}), 10, noErr, 1},
      {"any version", PreviewFile(77, 1, 0, {fa}), 10, noErr, 1},
      {"leading and one", PreviewFile(8, 1, 1, {fa, fb}), 10, noErr, 2},
      {"the first only", PreviewFile(8, 1, 1, {fa, fb}), 1, noErr, 1},
      {"a record cut short", std::vector<UInt8>(339, 0), 10, eofErr, 0},
      {"more images than the file holds", PreviewFile(8, 0xFFFFFFFF, 1, {fa}), 1, eofErr, 0},
      {"a count one too many", PreviewFile(8, 2, 0, {fa}), 10, eofErr, 0},
      {"the last image cut", cut, 10, eofErr, 0},
      {"a length past the end", lengthPast, 10, eofErr, 0},
      {"a damaged image", PreviewFile(8, 1, 1, {fa, damaged}), 10, paramErr, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ui::SPreviewFileContents read;
    EXPECT_EQ(ui::ParsePreviewFile(row.bytes.data(), row.bytes.size(), row.maxImages, &read),
              row.err);
    // A failure hands back no images, not even the good ones in front of the bad one.
    ASSERT_EQ(read.images.size(), row.images);
    if (row.images)
      EXPECT_EQ(TRect<SInt16>(read.images[0]->GetBounds()), TRect<SInt16>(a->GetBounds()));
  }
}

TEST_F(PreviewFiles, AFlattenedPreviewKeepsItsToneRecordItemsUnitsAndGammaTables) {
  std::unique_ptr<CImage> image(NewPreview());
  UInt8 tone[444];
  for (size_t i = 0; i < sizeof tone; ++i) tone[i] = UInt8(i * 3 + 1);
  image->SetToneInfo(tone, sizeof tone);
  image->SetPurItemID(0xA0000001);
  image->SetOutItemID(0x44000003, false);
  image->SetUnits(1);
  std::vector<UInt16> curves(3 * 65536);
  // Values wrap at 16 bits: entry 5958 is 65538 - 65536 = 2. Three tables of 65536 entries lie one
  // after another.
  for (size_t i = 0; i < curves.size(); ++i) curves[i] = UInt16(i * 11);
  image->SetFirstGamma(curves.data());
  image->SetSTADGamma(curves.data());
  const std::vector<UInt8> file = PreviewFile(8, 1, 0, {Flattened(image.get())});

  ui::SPreviewFileContents read;
  ASSERT_EQ(ui::ParsePreviewFile(file.data(), file.size(), 1, &read), noErr);
  CImage* again = read.images.at(0).get();
  ASSERT_EQ(again->GetToneInfoSize(), sizeof tone);
  EXPECT_EQ(std::memcmp(again->GetToneInfo(), image->GetToneInfo(), sizeof tone), 0);
  EXPECT_EQ(again->GetPurItemID(), 0xA0000001u);
  EXPECT_EQ(again->GetOutItemID(), 0x44000003u);
  EXPECT_EQ(again->GetUnits(), 1);
  // Flattening the image again must give the same bytes, which also covers fields not compared
  // singly above.
  EXPECT_EQ(Flattened(again), Flattened(image.get()));
}

// ---- The film exposure file ----

class ExposureFile : public PreviewFiles {
 protected:
  // Film light path with thumbnails off, set after the base fixture has built the window.
  void SetUp() override {
    PreviewFiles::SetUp();
    SetCap(ICAP_LIGHTPATH, 1);
    SetCap(kCapThumbnail, 0);
  }
  // Steps of 257 change both bytes of a word, so swapped or shifted bytes show up: seed 3 gives 3,
  // 260, 517. Two different seeds differ in every word.
  static tagsAgParameter Record(UInt16 seed) {
    tagsAgParameter r;
    for (int i = 0; i < 22; ++i) r.words[i] = UInt16(seed + i * 257);
    return r;
  }
};

TEST_F(ExposureFile, WithoutAFileNothingIsTakenAndAFinalZoomIsUndone) {
  ExposureFilm film(Rect{0, 0, 4, 4});
  film.SetAGData(Record(5));
  tagsAgParameter out = Record(9);
  EXPECT_EQ(CVellumixUI::LoadAGData(&film, &out, nullptr), fnfErr);
  tagsAgParameter kept;
  film.GetAGData(kept);
  const tagsAgParameter five = Record(5), nine = Record(9);
  // Neither the film's record nor the caller's may be touched when there is no file.
  EXPECT_EQ(std::memcmp(&kept, &five, sizeof kept), 0);
  EXPECT_EQ(std::memcmp(&out, &nine, sizeof out), 0);

  // A failed load undoes a final zoom and releases a held exposure, and
  // the panel applies an empty record either way.
  struct Row {
    UInt32 zoom;
    SInt32 held;
  };
  // The release is seen in the held flag.
  const Row rows[] = {{1, 0}, {0, 1}, {0, 0}};
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.zoom << " " << row.held);
    CVellumixUITestAccess::SetZoom(w, row.zoom);
    w->UpdateControls();  // the Zoom button offers undoing a zoom
    SetCap(kCapSavedAutoGain, row.held);
    w->LoadAGAndApplyImage(&film, false, false);
    EXPECT_EQ(w->IsZoomInMode(), 0u);
    EXPECT_EQ(SInt32(CCapMgr::GetCapValue(kCapSavedAutoGain, -1)), 0);
  }
  CVellumixUITestAccess::SetZoom(w, 0);
  SetCap(kCapSavedAutoGain, 0);
}

TEST_F(ExposureFile, SavingAndLoadingGivesTheSameExposureAndTheSelectedPart) {
  auto* film = new ExposureFilm(Rect{0, 0, 40, 60});
  film->SetAGData(Record(3));
  std::vector<UInt16> curves(3 * 65536);
  for (size_t i = 0; i < curves.size(); ++i) curves[i] = UInt16(i * 13 + 1);
  film->SetFirstGamma(curves.data());
  film->SetSelectInfo(TRect<double>{4, 6, 24, 36});
  ShowPreview(film);
  // A null image means the window's own preview, as the copy noted in this film shows.
  w->SaveAGData(nullptr);
  ASSERT_EQ(film->copies.size(), 1u);
  EXPECT_EQ(TRect<SInt16>(film->copies[0]), (TRect<SInt16>{4, 6, 24, 36}));

  const std::vector<UInt8> bytes = FileBytes(ui::kExposureFileName);
  ASSERT_GT(bytes.size(), ui::kExposureImageOffset);
  EXPECT_EQ(std::memcmp(bytes.data() + ui::kExposureImageOffset, "FImg", 4), 0);
  // The curves start behind the 44-byte exposure record (22 words), stored big-endian. Entry 1 is
  // two bytes in and holds 1 * 13 + 1 = 14.
  EXPECT_EQ(vx::LoadBe16(bytes.data() + 44 + 2), curves[1]);

  // The curves are shared by the film images: they are put back from the
  // file, not kept.
  std::vector<UInt16> other(3 * 65536, 7);
  film->SetFirstGamma(other.data());
  ExposureFilm into(Rect{0, 0, 4, 4});
  tagsAgParameter out{};
  CFImage* stored = nullptr;
  ASSERT_EQ(CVellumixUI::LoadAGData(&into, &out, &stored), noErr);
  // The stored image belongs to the caller of LoadAGData.
  std::unique_ptr<CFImage> keep(stored);
  tagsAgParameter got;
  into.GetAGData(got);
  const tagsAgParameter expected = Record(3);
  // 42 bytes are the first 21 of the 22 words; the last word is left out of the comparison.
  EXPECT_EQ(std::memcmp(&got.words, &expected.words, 42), 0);
  EXPECT_EQ(std::memcmp(&out.words, &expected.words, 42), 0);
  UInt16 *red = nullptr, *green = nullptr, *blue = nullptr;
  into.GetFirstGamma(&red, &green, &blue);
  ASSERT_TRUE(red && green && blue);
  // Sizes are in bytes but offsets in entries: each table is 65536 * 2 = 131072 bytes, and blue
  // starts at entry 2 * 65536 = 131072.
  EXPECT_EQ(std::memcmp(red, curves.data(), 131072), 0);
  EXPECT_EQ(std::memcmp(green, curves.data() + 65536, 131072), 0);
  EXPECT_EQ(std::memcmp(blue, curves.data() + 131072, 131072), 0);
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(TRect<SInt16>(stored->GetBounds()), (TRect<SInt16>{0, 0, 20, 30}));

  // A smaller selection later: the file ends with the smaller image.
  film->SetSelectInfo(TRect<double>{0, 0, 2, 3});
  w->SaveAGData(film);
  // Made only to learn how long a 2 by 3 film image is when flattened. Bytes left over from the
  // longer first save would make the file too large.
  ExposureFilm small(Rect{0, 0, 2, 3});
  EXPECT_EQ(FileBytes(ui::kExposureFileName).size(),
            ui::kExposureImageOffset + small.Flatten(nullptr));
}

TEST_F(ExposureFile, AGlassImageWritesNothingButReadsTheStoredFilmImage) {
  auto* film = new ExposureFilm(Rect{0, 0, 10, 12});
  film->SetSelectInfo(TRect<double>{0, 0, 10, 12});
  ShowPreview(film);
  w->SaveAGData(nullptr);
  const std::vector<UInt8> saved = FileBytes(ui::kExposureFileName);
  std::unique_ptr<CImage> glass(NewPreview());
  w->SaveAGData(glass.get());
  EXPECT_EQ(FileBytes(ui::kExposureFileName), saved);

  CFImage* stored = nullptr;
  // The exposure record may be null, and a glass image still gets the stored film image.
  ASSERT_EQ(CVellumixUI::LoadAGData(glass.get(), nullptr, &stored), noErr);
  std::unique_ptr<CFImage> keep(stored);
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(TRect<SInt16>(stored->GetBounds()), (TRect<SInt16>{0, 0, 10, 12}));
}

TEST_F(ExposureFile, AFileShorterThanTheExposureIsNotTaken) {
  // An empty file, one that ends right after the exposure record, and one a single byte short of
  // where the image starts.
  for (size_t size : {size_t(0), size_t(44), ui::kExposureImageOffset - 1}) {
    SCOPED_TRACE(size);
    // The filler is not zero and differs from the film's record, so any word taken from the file
    // would show in the comparison below.
    PutFile(ui::kExposureFileName, std::vector<UInt8>(size, 0x5A));
    ExposureFilm film(Rect{0, 0, 4, 4});
    film.SetAGData(Record(5));
    CFImage* stored = nullptr;
    EXPECT_EQ(CVellumixUI::LoadAGData(&film, nullptr, &stored), eofErr);
    EXPECT_EQ(stored, nullptr);
    tagsAgParameter kept;
    film.GetAGData(kept);
    const tagsAgParameter five = Record(5);
    EXPECT_EQ(std::memcmp(&kept, &five, sizeof kept), 0);
  }
  // The first call removes the file from the last round; the second finds none and says so.
  EXPECT_EQ(CVellumixUI::DeleteSaveAGFile(), noErr);
  EXPECT_EQ(CVellumixUI::DeleteSaveAGFile(), fnfErr);
}

}  // namespace
