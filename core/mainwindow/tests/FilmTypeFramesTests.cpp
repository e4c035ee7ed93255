// A change of film type in film thumbnail mode: every frame in the grids has
// its own view, and each is exposed again exactly once per change, with the
// polarity of the new type.
#include <gtest/gtest.h>

#include <vector>

#include "core/advanced/CAdvMain.h"
#include "core/advanced/CPageAdvanced.h"
#include "core/base/MessageQueue.h"
#include "core/film/tests/support/FilmTestSupport.h"
#include "core/mainwindow/tests/ThumbnailTestSupport.h"

namespace {

// Image-source positions of the film types.
constexpr long kColourNegative = 2;
constexpr long kColourPositive = 3;
constexpr long kMonochromeNegative = 4;

class FilmTypeFrames : public thumbtest::ThumbnailWindowTest {
 protected:
  void SetUp() override {
    ThumbnailWindowTest::SetUp();
    if (HasFatalFailure()) return;
    useViews = true;
    main = w->GetPageAdvanced()->GetAdvMain();
    main->OnImageSource(kColourNegative, false, false);
    ASSERT_EQ(CCapMgr::GetCapValue(kCapFilmType, -1), 0u);
    ASSERT_EQ(CCapMgr::GetCapValue(kCapThumbnail, -1), 1u);
    for (int n = 0; n < 3; ++n) {
      auto* frame = new filmtest::TestFilmImage(Rect{0, 0, 40, 60});
      frame->SetIsNegativeFilm(true);
      SThumbnail record;
      w->AddThumbnailImage(frame, record, false);
      ASSERT_NE(record.view, nullptr);
      frames.push_back(frame);
      views.push_back(record.view);
    }
    CThumbnailListView::GetCurrentListView()->Focus(1, false);
    Drain();
    for (auto* frame : frames) frame->livePreviews.clear();
  }
  void TearDown() override {
    if (CMessageSender* queue = CMessageSender::GetCurrentSender()) queue->RemoveMessage(-1, true);
    ThumbnailWindowTest::TearDown();
  }
  // Runs what the change left in the queue, as the idle loop would.
  static void Drain() {
    CMessageSender* queue = CMessageSender::GetCurrentSender();
    for (int n = 0; queue && queue->GetMsgQCount() > 0 && n < 100; ++n) queue->DispatchMessage();
  }
  // Each frame's exposures since the set-up.
  std::vector<size_t> Exposures() const {
    std::vector<size_t> counts;
    for (auto* frame : frames) counts.push_back(frame->livePreviews.size());
    return counts;
  }

  CAdvMain* main = nullptr;
  std::vector<filmtest::TestFilmImage*> frames;
  std::vector<CImageView*> views;
};

TEST_F(FilmTypeFrames, EachFrameViewIsExposedOncePerChangeWithTheNewPolarity) {
  // The frames are shown by views of their own, not by the main view.
  EXPECT_EQ(w->GetImageCount(), 3);
  for (long n = 1; n <= 3; ++n) EXPECT_EQ(w->GetIndImageView(n), views[size_t(n - 1)]);

  struct Step {
    long position;
    bool negative;
    size_t exposures;
  };
  const Step steps[] = {{kMonochromeNegative, true, 1},
                        {kColourPositive, false, 2},
                        {kColourPositive, false, 2},  // the same type is no change
                        {kColourNegative, true, 3}};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.position);
    main->OnImageSource(step.position, false, true);
    Drain();
    EXPECT_EQ(Exposures(), std::vector<size_t>(3, step.exposures));
    for (auto* frame : frames) EXPECT_EQ(bool(frame->IsNegativeFilm()), step.negative);
  }
}

}  // namespace
