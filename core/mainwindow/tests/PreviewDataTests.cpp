// The window's preview data: a saved preview put back, the start-up preview
// preference, the re-rendering of its images with the progress shown on
// film, and the film's first gamma handed to the scanner.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/advanced/CAdvMain.h"
#include "core/advanced/CPageAdvanced.h"
#include "core/base/DriverFiles.h"
#include "core/base/MessageQueue.h"
#include "core/device/CScanner.h"
#include "core/film/tests/support/FilmTestSupport.h"
#include "core/mainwindow/MainWindowRecords.h"
#include "core/mainwindow/UserFiles.h"
#include "core/mainwindow/tests/PreviewShown.h"
#include "core/mainwindow/tests/ThumbnailTestSupport.h"
#include "core/twain/CapabilityIds.h"
#include "core/twain/CapabilityStore.h"
#include "core/uikit/CImageView.h"
#include "core/uikit/CPreProgDialog.h"
#include "platform/classlib/LControl.h"
#include "platform/files/Files.h"

namespace {

// A preview of the given size, class and resolution with some samples.
CImage* NewImage(SInt16 height, SInt16 width, EImageClass imageClass = kImageReflective,
                 long resolution = 75) {
  // A height or width of 0 gives an image without samples, which stands for a preview stored as a
  // bare frame. The caller receives a plain pointer: tests keep it in a unique_ptr when they just
  // write it to a file, or pass it to Show.
  auto* image = new CImage(Rect{0, 0, height, width}, resolution, 8, 3, 0, imageClass, 0);
  if (height > 0 && width > 0) {
    std::vector<UInt8> rows(size_t(image->GetRowBytes()) * size_t(height));
    // The pattern wraps at 256: sample 51 is 255 and sample 52 is 260 - 256 = 4.
    for (size_t i = 0; i < rows.size(); ++i) rows[i] = UInt8(i * 5);
    image->SetRawData(0, height, rows.data());
  }
  return image;
}

// Most significant byte first, whatever the machine's own order: 0x00000102 becomes 00 00 01 02.
void AppendBig32(std::vector<UInt8>& bytes, UInt32 value) {
  for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(UInt8(value >> shift));
}

// A preview file's bytes: the record with this frame, then the image.
std::vector<UInt8> PreviewFileBytes(CImage* image, const TRect<double>& frame) {
  SPrevData head{};
  head.version = SPrevData::kVersion;
  head.frameLeft = frame.left;
  head.frameTop = frame.top;
  // The record keeps a corner and a size, not two corners: left 10 and right 410 are stored as 10
  // and 400.
  head.frameWidth = frame.right - frame.left;
  head.frameHeight = frame.bottom - frame.top;
  head.imageCount = 1;
  // Swapped last, since the fields no longer read as host values afterwards.
  CVellumixUI::SPrevDataSwapHostToBig(&head);
  std::vector<UInt8> bytes(reinterpret_cast<const UInt8*>(&head),
                           reinterpret_cast<const UInt8*>(&head) + sizeof head);
  // Without a buffer Flatten answers the length alone. It goes into the file as four bytes between
  // the record and the image.
  const UInt32 length = image->Flatten(nullptr);
  AppendBig32(bytes, length);
  const size_t at = bytes.size();
  bytes.resize(at + length);
  // The address is taken after the resize, which may have moved the buffer; the offset in at stays
  // valid.
  image->Flatten(reinterpret_cast<Ptr>(bytes.data() + at));
  return bytes;
}

FSSpec PreviewFile(UInt8 kind) {
  FSSpec location{};
  ui::UserFileLocation(kind == 0 ? ui::kPreviewFile0Name : ui::kPreviewFile1Name, &location);
  return location;
}

void PutPreviewFile(UInt8 kind, const std::vector<UInt8>& bytes) {
  ASSERT_EQ(vx::files::WriteFileAtomically(vx::PathFromFSSpec(PreviewFile(kind)), bytes.data(),
                                           bytes.size()),
            noErr);
}

bool PreviewFileExists(UInt8 kind) {
  // Exists here means that it can be read whole, within a limit of 1 << 30 bytes.
  std::vector<UInt8> bytes;
  return vx::files::ReadWholeFile(vx::PathFromFSSpec(PreviewFile(kind)), &bytes, 1 << 30) == noErr;
}

class PreviewData : public PreviewShownTest {
 protected:
  void SetUp() override {
    PreviewShownTest::SetUp();
    // A failed ASSERT in the base SetUp returns only from there, so the window may be missing and
    // must not be used below.
    if (HasFatalFailure()) return;
    // Reading a stored preview creates its image through the creator registered under the class
    // tag.
    CImage::Register(kImageClassTag, &CImage::CreateImage);
    CPageAdvanced* page = w->GetPageAdvanced();
    advanced = page ? page->GetAdvMain() : nullptr;
  }
  void TearDown() override {
    // Both files go after each test, so that a stored preview cannot turn up in the next one.
    for (UInt8 kind : {0, 1}) {
      FSSpec location = PreviewFile(kind);
      FSpDelete(&location);
    }
    PreviewShownTest::TearDown();
  }

  CAdvMain* advanced = nullptr;
};

TEST_F(PreviewData, AStoredFrameWithoutPixelsRestoresFrameAndResolution) {
  struct Case {
    UInt8 kind;
    bool keepsImage;
  };
  const TRect<double> frame(10, 20, 410, 320);
  for (const Case c : {Case{0, false}, Case{1, true}}) {
    SCOPED_TRACE(int(c.kind));
    // The image has no pixels but carries 150 dpi, which is where the preview resolution expected
    // below comes from.
    std::unique_ptr<CImage> empty(NewImage(0, 0, kImageReflective, 150));
    PutPreviewFile(c.kind, PreviewFileBytes(empty.get(), frame));
    ASSERT_NO_THROW(w->SetPreviewData(c.kind, PreviewFile(c.kind)));
    EXPECT_TRUE(w->IsPreviewPresent());
    EXPECT_EQ(w->GetPreviewDPI(), 150u);
    // The right and bottom edges are rebuilt from the stored size: 10 + 400 = 410 and 20 + 300 =
    // 320.
    const TRect<double>& shown = view->GetImageFrame();
    EXPECT_EQ((std::vector<double>{shown.left, shown.top, shown.right, shown.bottom}),
              (std::vector<double>{10, 20, 410, 320}));
    CImage* kept = CVellumixUITestAccess::Preview(w);
    // Kind 1 keeps the empty image as the preview, kind 0 leaves none, yet both report a preview
    // as present.
    EXPECT_EQ(kept != nullptr, c.keepsImage);
    if (kept) EXPECT_EQ(kept->GetWidth(), 0);
  }
}

TEST_F(PreviewData, AFilmPreviewReadOnTheGlassIsDroppedWithTheSavedCrop) {
  ASSERT_NE(advanced, nullptr);
  SetCap(ICAP_LIGHTPATH, 0);
  // A crop is put in first, so that finding it empty afterwards shows it was cleared. The film
  // image itself is dropped without an exception.
  advanced->SetSavedCrop(TRect<double>(5, 5, 50, 50));
  std::unique_ptr<CImage> film(NewImage(20, 30, kImageFilm));
  PutPreviewFile(1, PreviewFileBytes(film.get(), TRect<double>(0, 0, 30, 20)));
  ASSERT_NO_THROW(w->SetPreviewData(1, PreviewFile(1)));
  EXPECT_EQ(CVellumixUITestAccess::Preview(w), nullptr);
  EXPECT_FALSE(w->IsPreviewPresent());
  EXPECT_TRUE(advanced->GetSavedCrop().IsEmpty());
}

TEST_F(PreviewData, AFileThatCannotBeReadLeavesThePreviewShown) {
  std::unique_ptr<CImage> stored(NewImage(20, 30));
  const std::vector<UInt8> whole = PreviewFileBytes(stored.get(), TRect<double>(0, 0, 30, 20));
  std::vector<UInt8> notAnImage = whole;
  // Overwrites the first 16 bytes of the flattened image, just behind the record and its four
  // length bytes. The length still fits, so the failure comes from the content.
  std::memset(notAnImage.data() + sizeof(SPrevData) + 4, 0x5A, 16);
  struct Case {
    const char* name;
    std::vector<UInt8> bytes;  // none: no file
  };
  const std::vector<Case> cases = {
      {"missing", {}},
      {"cut short", std::vector<UInt8>(whole.begin(), whole.end() - 40)},
      {"only the record", std::vector<UInt8>(whole.begin(), whole.begin() + sizeof(SPrevData))},
      {"not an image", notAnImage},
  };
  CImage* shown = NewImage(12, 16);
  Show(shown);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FSSpec location = PreviewFile(1);
    // Removes the file of the previous case, which the "missing" case depends on.
    FSpDelete(&location);
    if (!c.bytes.empty()) PutPreviewFile(1, c.bytes);
    // Each failure leaves as an LException and must not have touched what is shown: the same image
    // stays with the window and the view and can still be read.
    EXPECT_THROW(w->SetPreviewData(1, PreviewFile(1)), LException);
    EXPECT_EQ(CVellumixUITestAccess::Preview(w), shown);
    EXPECT_EQ(view->GetImage(), shown);
    EXPECT_EQ(shown->GetWidth(), 16);
  }
}

TEST_F(PreviewData, AKindZeroFileShowsItsImageWithItsSettings) {
  std::unique_ptr<CImage> stored(NewImage(20, 30));
  // Mirroring and inversion are applied to the stored image. After the restore they must appear in
  // the capabilities as well, so that the settings agree with the picture.
  stored->MirrorImage(true, false, nullptr);
  stored->NegaPosiImage(true, false);
  PutPreviewFile(0, PreviewFileBytes(stored.get(), TRect<double>(0, 0, 30, 20)));
  CImage* old = NewImage(12, 16);
  old->SetPurItemID(0xA0000001);
  Show(old);
  ASSERT_NO_THROW(w->SetPreviewData(0, PreviewFile(0)));
  CImage* restored = CVellumixUITestAccess::Preview(w);
  ASSERT_NE(restored, nullptr);
  EXPECT_NE(restored, old);
  EXPECT_EQ(restored->GetWidth(), 30);
  EXPECT_EQ(view->GetImage(), restored);
  // Kind 0 shows its image and still does not count as a present preview, unlike the bare frame of
  // the same kind above.
  EXPECT_FALSE(w->IsPreviewPresent());
  EXPECT_EQ(CapNow(kCapMirror), 1u);
  EXPECT_EQ(CapNow(kCapNegaPosi), 1u);
  EXPECT_EQ(restored->GetPurItemID(), 0u) << "kind 0 keeps the stored ids";
}

TEST_F(PreviewData, AKindOneFileKeepsThePurposeAndOutputSizeOfTheShownImage) {
  std::unique_ptr<CImage> stored(NewImage(20, 30));
  PutPreviewFile(1, PreviewFileBytes(stored.get(), TRect<double>(0, 0, 30, 20)));
  CImage* old = NewImage(12, 16);
  // The stored image has none of these three settings, so finding them on the restored one shows
  // that they were carried over from the image it replaces.
  old->SetPurItemID(0xA0000001);
  old->SetOutItemID(0x4B000001, false);
  old->SwapOutputItemWH();
  Show(old);
  ASSERT_NO_THROW(w->SetPreviewData(1, PreviewFile(1)));
  CImage* restored = CVellumixUITestAccess::Preview(w);
  ASSERT_NE(restored, nullptr);
  EXPECT_EQ(restored->GetPurItemID(), 0xA0000001u);
  EXPECT_EQ(restored->GetOutItemID(), 0x4B000001u);
  EXPECT_TRUE(restored->GetOutputSwapMode());
}

TEST_F(PreviewData, TheStartUpPreferenceChoosesPreviewRestoreOrDefaults) {
  CMessageSender* sender = CMessageSender::GetCurrentSender();
  ASSERT_NE(sender, nullptr);

  // 0: a preview once the window has finished initialising.
  SetCap(kCapNegaPosi, 1);
  SetCap(kCapPreviewType, 0);
  // Takes out any 1001 already waiting from the window's start, so that one found after the call
  // was put there by it.
  sender->RemoveMessage(1001, true);
  w->PreviewSetting();
  EXPECT_EQ(CapNow(kCapNegaPosi), 0u);
  EXPECT_TRUE(sender->ContainsMessage(1001, nullptr, nullptr));
  // Removed again, because the two following cases check that no such message is queued.
  sender->RemoveMessage(1001, true);

  // 1: the last preview comes back and its file goes.
  std::unique_ptr<CImage> stored(NewImage(20, 30));
  PutPreviewFile(0, PreviewFileBytes(stored.get(), TRect<double>(0, 0, 30, 20)));
  SetCap(kCapPreviewType, 1);
  w->PreviewSetting();
  ASSERT_NE(CVellumixUITestAccess::Preview(w), nullptr);
  EXPECT_EQ(CVellumixUITestAccess::Preview(w)->GetWidth(), 30);
  // The file serves one start only: it is deleted once its preview is back.
  EXPECT_FALSE(PreviewFileExists(0));
  EXPECT_FALSE(sender->ContainsMessage(1001, nullptr, nullptr));

  // 2: scale 100 %, the threshold's default, the tone reset.
  SetCap(kCapNegaPosi, 1);
  SetCap(kCapScale, 250);
  // Like the scale of 250 and the inversion, a value set before the reset so that the reset has
  // something to undo; the expected one is read from the store's own default.
  CCapMgr::SetCapValue(ICAP_THRESHOLD, 20, TWTY_UINT32);
  SetCap(kCapPreviewType, 2);
  w->PreviewSetting();
  EXPECT_EQ(CapNow(kCapNegaPosi), 0u);
  EXPECT_EQ(CapNow(kCapScale), 100u);
  EXPECT_EQ(CCapMgr::GetCapValue(ICAP_THRESHOLD, TWTY_UINT32),
            CCapMgr::GetCapDefaultValue(ICAP_THRESHOLD, TWTY_UINT32));
  EXPECT_FALSE(sender->ContainsMessage(1001, nullptr, nullptr));
}

// Counts the renders that reach their last row.
struct RenderCount {
  static void Proc(UInt32 done, UInt32 total, void*, void* user) {
    // The procedure is called repeatedly during a render. Counting just the call with done equal
    // to total gives one per finished image.
    if (done == total) ++*static_cast<int*>(user);
  }
};

TEST_F(PreviewData, RenderMessagesRenderAllImagesOrTheCurrentOne) {
  // The glass shows one image: (0, 1) renders it without progress; so does
  // (1, 0), the current image, with the window's progress route in place.
  CImage* shown = NewImage(60, 40);
  Show(shown);
  int renders = 0;
  // Installed around the messages to count renders. The interval of 20 is what must be found again
  // once the progress route has been taken down.
  CImage::SetProcessingCallback(&RenderCount::Proc, nullptr, &renders, 20);
  w->HandleMessage(1000, 0, 1);
  EXPECT_EQ(renders, 1);
  EXPECT_EQ(CImage::GetProcessingCallback(), &RenderCount::Proc) << "no progress installed";
  w->HandleMessage(1000, 1, 0);
  EXPECT_EQ(CImage::GetProcessingCallbackLines(), 20u) << "the progress route ended";
  // The callback holds the address of a local counter, so it is removed before the test ends.
  CImage::SetProcessingCallback(nullptr, nullptr, nullptr, 20);
}

TEST_F(PreviewData, ThreeFilmImagesShowTheirThirdsOfTheProgressThenTheWhole) {
  SetCap(ICAP_LIGHTPATH, 1);
  // Created beforehand so that the test can hold the dialog's bar and read it between the calls.
  LWindow* dialog = LWindow::CreateWindow(CPreProgDialog::kLayoutID, w);
  ASSERT_NE(dialog, nullptr);
  auto* bar = dynamic_cast<LControl*>(dialog->FindPaneByID(Fcc("pPrg")));
  ASSERT_NE(bar, nullptr);
  // The image rendered (from 1) over the number of images.
  UInt32 record = MakeUInt32_(1, 3);
  std::vector<long> shown;
  for (int image = 1; image <= 3; ++image)
    for (unsigned long rows : {0ul, 120ul, 240ul}) {
      // The very last step is left out of the loop because it closes the dialog, after which the
      // bar may no longer be read.
      const bool whole = image == 3 && rows == 240;
      if (!whole) {
        // The record is passed by address and never changed here: on an image's last row the
        // callback itself moves on to the next one.
        w->ImageProDlgCallBackSelf(rows, 240, &record);
        shown.push_back(bar->GetValue());
      }
    }
  // Each image has 33 points of the bar, and half of them count as 16. The second image's middle
  // is therefore 33 + 16 = 49 and the third's 66 + 16 = 82.
  EXPECT_EQ(shown, (std::vector<long>{0, 16, 33, 33, 49, 66, 66, 82}));
  // The last step shows the whole bar and closes the dialog.
  w->ImageProDlgCallBackSelf(240, 240, &record);
  EXPECT_EQ(LWindow::FindWindowByID(CPreProgDialog::kLayoutID), nullptr) << "closed at the end";

  // Suppressed, or on the glass, nothing is shown.
  record = MakeUInt32_(1, 3);
  {
    StDisableImageProDlg quiet(w);
    w->ImageProDlgCallBackSelf(120, 240, &record);
  }
  SetCap(ICAP_LIGHTPATH, 0);
  // The record still has images to go, so it is the light path that keeps the dialog from
  // appearing.
  w->ImageProDlgCallBackSelf(120, 240, &record);
  EXPECT_EQ(LWindow::FindWindowByID(CPreProgDialog::kLayoutID), nullptr);
}

class RenderFrames : public thumbtest::ThumbnailWindowTest {};

TEST_F(RenderFrames, AllFramesWithoutProgressOrTheFocusedOneWithIt) {
  useViews = true;
  SThumbnail record;
  for (int n = 1; n <= 3; ++n) {
    auto* frame = new filmtest::TestFilmImage(Rect{0, 0, 120, 80});
    // Rows are sized by the frame's own row length and filled evenly, giving the renders samples
    // to work on.
    std::vector<UInt8> rows(size_t(frame->GetRowBytes()) * 120, 0x60);
    frame->SetRawData(0, 120, rows.data());
    w->AddThumbnailImage(frame, record, false);
  }
  // Chooses the frame that the later current-image message renders.
  CThumbnailListView::SetSelect(2, false);
  ASSERT_EQ(w->GetImageCount(), 3);
  LWindow* dialog = LWindow::CreateWindow(CPreProgDialog::kLayoutID, w);
  ASSERT_NE(dialog, nullptr);
  auto* bar = dynamic_cast<LControl*>(dialog->FindPaneByID(Fcc("pPrg")));
  ASSERT_NE(bar, nullptr);

  int renders = 0;
  CImage::SetProcessingCallback(&RenderCount::Proc, nullptr, &renders, 20);
  // The pair (0, 1) asks for all frames without progress: the counter stays installed and sees
  // each of the three finish.
  w->HandleMessage(1000, 0, 1);
  EXPECT_EQ(renders, 3);
  EXPECT_EQ(bar->GetValue(), 0) << "no progress";

  // The focused frame alone, its third of the bar shown.
  w->Show();
  // Now (1, 0) asks for the current frame with progress. The progress route takes the counter's
  // place during the render, so the count stays at 3, and one finished image out of three fills 33
  // of the bar.
  w->HandleMessage(1000, 1, 0);
  EXPECT_EQ(renders, 3) << "the progress route in place of the counter";
  EXPECT_EQ(bar->GetValue(), 33);
  EXPECT_EQ(CImage::GetProcessingCallbackLines(), 20u);
  CImage::SetProcessingCallback(nullptr, nullptr, nullptr, 20);
  // The bar never reached its end, so nothing has closed the dialog and the test deletes it.
  delete dialog;
}

class FirstGamma : public PreviewData {
 protected:
  void SetUp() override {
    PreviewData::SetUp();
    if (HasFatalFailure()) return;
    SetCap(ICAP_LIGHTPATH, 1);
    SetCap(kCapThumbnail, 0);
    // Off, so that the exposure is measured on the image instead of taken from the exposure file.
    SetCap(kCapSavedAutoGain, 0);
    // The buffer belongs to the object that hands it out; the tests read and fill it but do not
    // free it.
    buffer = iop->GetDownloadFirstGammaBuffer();
    ASSERT_NE(buffer, nullptr);
  }
  UInt16* buffer = nullptr;
};

TEST_F(FirstGamma, TheFilmExposureIsMeasuredOverTheCrop) {
  auto* film = new filmtest::TestFilmImage(Rect{0, 0, 200, 300});
  tagsAgParameter measured;
  // A pattern unlike the zeros put into the receiving record below, so a match can only come from
  // a real hand-over.
  std::memset(&measured, 0x3C, sizeof measured);
  film->SetAGData(measured);
  Show(film);
  view->SetCropRect(TRect<double>(40, 30, 140, 90), false);
  TRect<double> crop;
  // Read back after setting, since the measured area has to match the crop the view really holds,
  // cut to whole pixels.
  view->GetCropRect(crop);
  EXPECT_TRUE(w->SetDownload1stGamma());
  ASSERT_EQ(film->livePreviews.size(), 1u);
  const Rect area = film->livePreviews[0];
  EXPECT_EQ((std::vector<int>{area.top, area.left, area.bottom, area.right}),
            (std::vector<int>{int(crop.top), int(crop.left), int(crop.bottom), int(crop.right)}));
  tagsAgParameter handed;
  std::memset(&handed, 0, sizeof handed);
  iop->GetScanner()->GetDownloadAGData(&handed);
  EXPECT_EQ(std::memcmp(&handed, &measured, sizeof handed), 0) << "the image's exposure record";

  // With the exposure held for all images it comes from the exposure file;
  // without one the scanner gets an empty record.
  FSSpec exposure{};
  if (ui::UserFileLocation(ui::kExposureFileName, &exposure) == noErr) FSpDelete(&exposure);
  SetCap(kCapSavedAutoGain, 1);
  EXPECT_TRUE(w->SetDownload1stGamma());
  // The count is still 1 from the first call, so the second one did not measure.
  EXPECT_EQ(film->livePreviews.size(), 1u) << "not measured afresh";
  iop->GetScanner()->GetDownloadAGData(&handed);
  const tagsAgParameter empty{};
  EXPECT_EQ(std::memcmp(&handed, &empty, sizeof handed), 0);
}

TEST_F(FirstGamma, NothingToComputeAnswersFalseAndTheScanGetsLinearCurves) {
  SetCap(ICAP_LIGHTPATH, 0);
  // The three refusals differ: the light path is wrong, then there is no image, then there is one
  // of the film class whose object is not a film image.
  EXPECT_FALSE(w->SetDownload1stGamma()) << "on the glass";
  SetCap(ICAP_LIGHTPATH, 1);
  EXPECT_FALSE(w->SetDownload1stGamma()) << "no film image, no preview";
  Show(NewImage(20, 30, kImageFilm));
  EXPECT_FALSE(w->SetDownload1stGamma()) << "not a film image";

  // The final scan then hands the identity to the device.
  std::fill(buffer, buffer + 3 * 65536, UInt16(0x1234));
  // The buffer was filled with one constant, so the straight line found below must have been
  // written by this call, which answers 0.
  EXPECT_EQ(w->SetScanGamma(0), 0);
  // Three curves of 65536 entries lie one after the other, so entry i of curve c is at c * 65536 +
  // i. In a linear curve each entry equals its own index, sampled here at both ends and in
  // between.
  for (size_t c = 0; c < 3; ++c)
    for (size_t i : {size_t(0), size_t(1), size_t(40000), size_t(65535)})
      EXPECT_EQ(buffer[c * 65536 + i], UInt16(i)) << c << " " << i;
}

}  // namespace
