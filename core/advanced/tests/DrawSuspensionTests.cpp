// The preview view's draw suspension as the panel takes it: each guard holds
// its own view's count for its life, nested guards stack, and the view draws
// again only when the last one ends.
#include <gtest/gtest.h>

#include "core/advanced/CPageAdvanced.h"
#include "core/uikit/CImageView.h"
#include "platform/uitest/TestSession.h"

namespace {

TEST(DrawSuspension, GuardsStackOnTheirOwnViewAndTheLastOneToEndLetsItDraw) {
  kit::TestSession s;
  SPaneInfo pane;
  pane.width = 80;
  pane.height = 60;
  CImageView frame1(pane, SViewInfo{});
  CImageView frame2(pane, SViewInfo{});
  const auto held = [](CImageView& v) { return v.GetDrawSuspension()->Get(); };
  {
    StDisableDrawSelf outer(&frame1);
    EXPECT_EQ(held(frame1), 1);
    EXPECT_EQ(held(frame2), 0) << "another view keeps drawing";
    {
      StDisableDrawSelf inner(&frame1);
      StDisableDrawSelf other(&frame2);
      EXPECT_EQ(held(frame1), 2);
      EXPECT_EQ(held(frame2), 1);
    }
    EXPECT_EQ(held(frame1), 1) << "the outer guard still holds it";
    EXPECT_EQ(held(frame2), 0);
  }
  EXPECT_EQ(held(frame1), 0);
}

}  // namespace
