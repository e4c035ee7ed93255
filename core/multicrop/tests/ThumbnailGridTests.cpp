// The thumbnail grids: no grid or wizard can be made in this build, so the
// class-wide queries answer as with no grid; over grid doubles the same
// queries number, tick and focus the frames across every listed grid.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>

#include "core/image/CImage.h"
#include "core/multicrop/CMultiWizardWindow.h"
#include "core/multicrop/CThumbnailListView.h"
#include "core/multicrop/tests/support/MultiCropTestSupport.h"
#include "platform/classlib/LException.h"
#include "platform/testsupport/ThrownCode.h"
#include "platform/uitest/TestSession.h"

namespace {

using multicroptest::TestThumbnailGrid;

// Made on the heap because Cleanup(true) deletes the images of the listed grids. An image kept out
// of those grids needs an owner of its own, which the unique_ptrs in the tests give it.
CImage* NewImage() { return new CImage(Rect{0, 0, 4, 4}, 75, 8, 3, 0, kImageFilm, 0); }

class ThumbnailGridTest : public ::testing::Test {
 protected:
  // The grid list and both flags are static, so what one test leaves would reach the next.
  // Cleanup(false) deletes the grids still listed, also after a failed ASSERT, and spares their
  // images. It runs while the session member still stands.
  void TearDown() override {
    CThumbnailListView::Cleanup(false);
    CThumbnailListView::SetFocusOffMode(false);
    CThumbnailListView::SetCheckButtonOffMode(false);
  }
  kit::TestSession s{"multicrop_tests.rsrc"};
};

TEST_F(ThumbnailGridTest, NoGridOrWizardCanBeMadeAndQueriesAnswerAsWithNone) {
  const SPaneInfo pane{};
  const SViewInfo view{};
  // The constructor throws, so the delete is not reached; it would free a grid if one were made
  // after all.
  EXPECT_EQ(vx::ThrownCode([&] { delete new CThumbnailListView(pane, view, 2, 3, 0, true, true); }),
            kErrMultiCropUnavailable);
  EXPECT_EQ(vx::ThrownCode([] { delete new CMultiWizardWindow(nullptr); }),
            kErrMultiCropUnavailable);

  // The setters run first, on the empty list: they must neither fail nor leave anything that the
  // queries below could report.
  CThumbnailListView::SetThumbnailCheckState(0xFF);
  CThumbnailListView::SetFocus(1, true);
  CThumbnailListView::SetSelectAll(true);
  SThumbnail thumbnail;
  CThumbnailListView* grid = nullptr;
  CImageValue width, height;
  EXPECT_EQ(CThumbnailListView::GetCurrentListView(), nullptr);
  EXPECT_EQ(CThumbnailListView::GetImageCount(), 0);
  EXPECT_FALSE(CThumbnailListView::GetIndThumbnail(1, thumbnail, &grid));
  EXPECT_FALSE(CThumbnailListView::GetFocusedThumbnail(thumbnail, &grid));
  EXPECT_EQ(grid, nullptr);
  EXPECT_EQ(CThumbnailListView::GetFocus(), 0);
  EXPECT_FALSE(CThumbnailListView::IsSelect(1));
  EXPECT_TRUE(CThumbnailListView::IsNonSelected());
  EXPECT_EQ(CThumbnailListView::GetThumbnailCheckState(), 0u);
  // Number 0 asks for the focused frame, and with no grid there is none.
  EXPECT_FALSE(CThumbnailListView::GetImageValue(width, height, 0));
  std::unique_ptr<CImage> loose(NewImage());
  // No frame shows this image, so nothing may be kept for it, and the lookup with null result
  // pointers must simply answer false.
  CThumbnailListView::SetCurrentItemID(0xA0000001, 7, loose.get());
  EXPECT_FALSE(CThumbnailListView::GetCurrentItemID(nullptr, nullptr, loose.get()));
  EXPECT_FALSE(CThumbnailListView::GetThumbnailInfo(nullptr, 1, thumbnail));
  TArray<CImage*> images;
  CThumbnailListView::GetAllImage(images, false);
  EXPECT_EQ(images.GetCount(), 0);

  CThumbnailListView::SetFocusOffMode(true);
  CThumbnailListView::SetCheckButtonOffMode(true);
  EXPECT_TRUE(CThumbnailListView::GetFocusOffMode());
  EXPECT_TRUE(CThumbnailListView::GetCheckButtonOffMode());
}

TEST(ThumbnailGridSizes, BestFrameSizeMarginsAndContrastBounds) {
  // The frame shrinks to whole cells of aspect 0.8. In 161 x 301 with 3 rows and 2 columns a cell
  // is 80 x 100 once the remainders are dropped, which is 0.8 already, so the frame becomes 160 x
  // 300.
  struct Size {
    long rows, columns;
    short width, height, wantWidth, wantHeight;
  };
  // Cells of 100 x 100: the width wins (80 x 100); of 60 x 100: the height
  // (60 x 75); no rows or columns: unchanged.
  for (const Size& c : {Size{2, 3, 300, 200, 240, 200}, Size{1, 5, 300, 100, 300, 75},
                        Size{3, 2, 161, 301, 160, 300}, Size{0, 3, 300, 200, 300, 200},
                        Size{2, 0, 300, 200, 300, 200}}) {
    short width = c.width, height = c.height;
    CThumbnailListView::CalcBestThumbnailViewFrameSize(c.rows, c.columns, width, height);
    EXPECT_EQ(width, c.wantWidth) << c.rows << "x" << c.columns;
    EXPECT_EQ(height, c.wantHeight) << c.rows << "x" << c.columns;
  }
  struct Margin {
    long cells;
    short top, left, bottom, right;
  };
  // The figures after the cell count run top, left, bottom, right. Five and six cells share the
  // same margins; four and seven have others.
  for (const Margin& m : {Margin{7, 13, 29, 12, 29}, Margin{6, 9, 59, 8, 59},
                          Margin{5, 9, 59, 8, 59}, Margin{4, 35, 6, 34, 6}}) {
    short top = 0, left = 0, bottom = 0, right = 0;
    CThumbnailListView::GetViewMargin(top, left, bottom, right, m.cells);
    EXPECT_EQ((std::vector<short>{top, left, bottom, right}),
              (std::vector<short>{m.top, m.left, m.bottom, m.right}))
        << m.cells;
  }
  TRect<double> to;
  // Going from 300 to 75 divides each edge by 4. The source is given as left, top, right, bottom
  // (60, 30, 600, 300), while the expected values start with the top: 30 / 4 = 7.5, then 60 / 4 =
  // 15.
  GetContrastBounds<double>(300, TRect<double>(60, 30, 600, 300), 75, to);
  EXPECT_EQ((std::vector<double>{to.top, to.left, to.bottom, to.right}),
            (std::vector<double>{7.5, 15, 75, 150}));
}

TEST_F(ThumbnailGridTest, DoublesAreNumberedTickedAndFocusedAcrossListedGrids) {
  // The listed grids are on the heap because Cleanup deletes them; the unlisted one is not on the
  // list and can live on the stack. It is made between the two to show that it takes no part in
  // the numbering.
  auto* first = new TestThumbnailGrid(1, 2);
  TestThumbnailGrid unlisted(1, 4, false, false);
  auto* second = new TestThumbnailGrid(2, 2);
  EXPECT_TRUE(CThumbnailListView::GetFocusOffMode());  // a grid without focus marks
  for (int i = 0; i < 2; ++i) EXPECT_EQ(first->AddThumbnail(NewImage(), false), i + 1);
  // The made-up pointer is not followed: the grid holds 2 of its 1 x 2 cells, so AddThumbnail
  // returns 0 before storing it.
  EXPECT_EQ(first->AddThumbnail(reinterpret_cast<CImage*>(1), false), 0);  // full
  for (int i = 0; i < 3; ++i) second->AddThumbnail(NewImage(), false);
  std::unique_ptr<CImage> notListed(NewImage());
  unlisted.AddThumbnail(notListed.get(), false);

  EXPECT_EQ(CThumbnailListView::GetCurrentListView(), second);
  EXPECT_EQ(CThumbnailListView::GetImageCount(), 5);
  SThumbnail frame;
  CThumbnailListView* grid = nullptr;
  // The first grid holds frames 1 and 2, so frame 4 is the second cell of the second grid.
  ASSERT_TRUE(CThumbnailListView::GetIndThumbnail(4, frame, &grid));
  EXPECT_EQ(grid, second);
  EXPECT_EQ(frame.number, 4);
  EXPECT_FALSE(CThumbnailListView::GetIndThumbnail(6, frame, &grid));

  EXPECT_TRUE(CThumbnailListView::GetThumbnailInfo(first, 2, frame));
  EXPECT_EQ(frame.number, 2);
  CThumbnailListView::SetCurrentItemID(0xA0000001, 7, frame.image);
  CThumbnailListView::SetCurrentItemID(0xA0000001, 8, notListed.get());  // no listed frame
  unsigned long purpose = 0, output = 0;
  EXPECT_TRUE(CThumbnailListView::GetCurrentItemID(&purpose, &output, frame.image));
  EXPECT_EQ(std::make_pair(purpose, output), std::make_pair(0xA0000001ul, 7ul));
  EXPECT_FALSE(CThumbnailListView::GetCurrentItemID(&purpose, &output, notListed.get()));

  // Bits 1, 2 and 4 are set, which ticks frames 2, 3 and 5: the second cell of the first grid and
  // cells 1 and 3 of the second.
  CThumbnailListView::SetThumbnailCheckState(0b10110);
  EXPECT_EQ(first->ticks, (std::vector<bool>{false, true}));
  EXPECT_EQ(second->ticks, (std::vector<bool>{true, false, true}));
  EXPECT_TRUE(CThumbnailListView::GetCheck(second, 3));
  EXPECT_EQ(CThumbnailListView::GetThumbnailCheckState(), 0b10110u);
  TArray<CImage*> ticked;
  CThumbnailListView::GetAllImage(ticked, true);
  EXPECT_EQ(ticked.GetCount(), 3);

  // Keeps the frame number at once, since the message carries only a pointer to the grid's own
  // cell.
  struct Heard : LListener {
    void ListenToMessage(MessageT message, void* param) override {
      heard.emplace_back(message, static_cast<SThumbnail*>(param)->number);
    }
    std::vector<std::pair<MessageT, SInt16>> heard;
  } listener;
  first->AddListener(&listener);
  second->AddListener(&listener);
  CThumbnailListView::SetFocus(2, true);
  CThumbnailListView::SetFocus(4, true);
  EXPECT_EQ(listener.heard,
            (std::vector<std::pair<MessageT, SInt16>>{
                {Fcc("TFCi"), 2}, {Fcc("TFCd"), 2}, {Fcc("TFCi"), 4}, {Fcc("TFCd"), 4}}));
  EXPECT_EQ(CThumbnailListView::GetFocus(), 4);
  // Frame 2 lies in the other grid, so moving the focus to frame 4 must clear marks across grids.
  EXPECT_FALSE(first->cells[1].focused);
  CThumbnailListView::UpdateFocusedThumbnail(true, nullptr);
  EXPECT_EQ(second->adjusted, (std::vector<SInt16>{4}));

  const CImageValue wide(2.5, 300, 0), high(4, 300, 0);
  // Written through number 0 and read back through number 4, so both must reach the same cell.
  CThumbnailListView::SetImageValue(wide, high, 0);  // the focused frame
  CImageValue width, height;
  ASSERT_TRUE(CThumbnailListView::GetImageValue(width, height, 4));
  EXPECT_EQ(std::memcmp(&width, &wide, sizeof wide), 0);
  EXPECT_EQ(std::memcmp(&height, &high, sizeof high), 0);

  // The images of the listed grids go, then the grids (AddressSanitizer).
  CThumbnailListView::Cleanup(true);
  // Both grid pointers dangle from here on, so only class-wide queries may follow.
  EXPECT_EQ(CThumbnailListView::GetCurrentListView(), nullptr);
  EXPECT_EQ(CThumbnailListView::GetImageCount(), 0);
}

}  // namespace
