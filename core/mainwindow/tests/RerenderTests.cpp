// How often the window renders its preview again: a reset draws each changed
// image once, whatever it put back; a change of film type re-exposes the film
// and flips its polarity.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/advanced/CAdvMain.h"
#include "core/advanced/CPageAdvanced.h"
#include "core/film/CFImage.h"
#include "core/mainwindow/tests/MainWindowFixture.h"
#include "core/twain/CapabilityIds.h"
#include "core/uikit/CImageView.h"

namespace {

// Fills an image's rows with one grey.
void FillGrey(CImage& image) {
  std::vector<UInt8> rows(size_t(image.GetRowBytes()) * size_t(image.GetHeight()), 0x80);
  image.SetRawData(0, image.GetHeight(), rows.data());
}

// A preview that counts the renderings that are not held back.
class CountingImage : public CImage {
 public:
  CountingImage() : CImage(Rect{0, 0, 40, 60}, 75, 8, 3, 0, kImageReflective, 0) {
    FillGrey(*this);
  }
  OSErr ImageProcessing(long first, long end, unsigned char firstGamma,
                        unsigned char partial) override {
    if (GetRefreshLock()->Get() == 0) ++renders;
    return CImage::ImageProcessing(first, end, firstGamma, partial);
  }
  int renders = 0;
};

// A film whose re-exposures are counted.
class ExposedFilm : public CFImage {
 public:
  ExposedFilm() : CFImage(SFilmUnit{}, Rect{0, 0, 40, 60}, 150, 8, 3, 0, kImageFilm, 0) {
    FillGrey(*this);
  }
  SInt16 LivePreview(const Rect&, Boolean, UInt16*, Boolean) override {
    ++exposures;
    return 0;
  }
  int exposures = 0;
};

class Rerender : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    ASSERT_NE(Build(), nullptr);
    view = CVellumixUITestAccess::MainView(w);
  }
  void TearDown() override {
    if (view) view->SetImage(nullptr);
    MainWindowTest::TearDown();
  }
  // The window shows the image and owns it.
  void Show(CImage* image) {
    CVellumixUITestAccess::SetPreview(w, image);
    view->SetImage(image);
  }
  CImageView* view = nullptr;
};

TEST_F(Rerender, AResetRendersAChangedImageExactlyOnceAndAnUnchangedOneNotAtAll) {
  struct Case {
    const char* name;
    bool quarterTurn;
    bool resetToneAndThreshold;
    int renders;
  };
  const Case cases[] = {
      {"turned, tone and threshold reset", true, true, 1},
      {"turned only", true, false, 1},
      {"nothing to undo", false, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto* image = new CountingImage;
    Show(image);
    if (c.quarterTurn) image->RotateImage(1, false);
    image->renders = 0;
    w->DoReset(c.resetToneAndThreshold, c.resetToneAndThreshold);
    EXPECT_EQ(image->GetRotate(), 0);
    EXPECT_FALSE(image->GetMirror());
    EXPECT_FALSE(image->GetNegaPosi());
    EXPECT_EQ(image->renders, c.renders);
    view->SetImage(nullptr);
    CVellumixUITestAccess::SetPreview(w, nullptr);
    delete image;
  }
}

TEST_F(Rerender, AFilmTypeChangeFlipsThePolarityAndReexposesTheFilmEachTime) {
  SetCap(ICAP_LIGHTPATH, 1);
  SetCap(kCapThumbnail, 0);  // the whole strip in the main view
  auto* film = new ExposedFilm;
  Show(film);
  ASSERT_EQ(CCapMgr::GetCapValue(ICAP_LIGHTPATH, -1), 1u);
  ASSERT_EQ(w->GetImageCount(), 1);
  ASSERT_EQ(w->GetIndImageView(1), view);
  CAdvMain* main = w->GetPageAdvanced()->GetAdvMain();
  main->HandleChangeFilmType(1, false);
  EXPECT_TRUE(film->IsNegativeFilm());
  EXPECT_EQ(film->exposures, 1);
  // Same polarity again: still re-exposed, as a type of that polarity changed.
  main->HandleChangeFilmType(1, false);
  EXPECT_TRUE(film->IsNegativeFilm());
  EXPECT_EQ(film->exposures, 2);
  main->HandleChangeFilmType(0, false);
  EXPECT_FALSE(film->IsNegativeFilm());
  EXPECT_EQ(film->exposures, 3);
}

}  // namespace
