// Radio groups and little arrows.

#include <gtest/gtest.h>

#include "platform/classlib/LLittleArrows.h"
#include "platform/classlib/LRadioGroup.h"
#include "platform/events/Input.h"
#include "platform/uitest/TestSession.h"

using kit::PaneID;

namespace {

class ValueListener : public LListener {
 public:
  std::vector<std::pair<MessageT, SInt32>> heard;
  void ListenToMessage(MessageT message, void* ioParam) override {
    heard.emplace_back(message, *static_cast<SInt32*>(ioParam));
  }
};

// The global point in the middle of the upper or lower half of a pane.
Point ArrowPoint(LWindow* w, LPane* pane, bool up) {
  Rect r;
  pane->CalcPortFrameRect(r);
  SInt16 quarter = static_cast<SInt16>((r.bottom - r.top) / 4);
  Point p{static_cast<SInt16>(up ? r.top + quarter : r.bottom - quarter - 1),
          static_cast<SInt16>((r.left + r.right) / 2)};
  w->PortToGlobalPoint(p);
  return p;
}

}  // namespace

TEST(RadioGroups, AClickTurnsTheOthersOffWithOneValueMessage) {
  kit::TestSession s{"kit_tests.rsrc"};
  LWindow* w = LWindow::CreateWindow(1120, s.Top());
  w->Show();
  auto* group = dynamic_cast<LRadioGroup*>(w->FindPaneByID(PaneID("RGrp")));
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->GetCurrentRadioID(), PaneID("rdA "))
      << "of two on in the layout, the first stays";
  EXPECT_EQ(s.Value(w, "rdB "), 0);

  kit::Recorder heard(*w);
  ASSERT_TRUE(s.Click(w, "rdC "));
  s.Pump(2);
  EXPECT_EQ(s.Value(w, "rdA "), 0);
  EXPECT_EQ(s.Value(w, "rdC "), 1);
  EXPECT_EQ(heard.Messages(), std::vector<MessageT>{Fcc("rdC ")});

  // Clicking the button that is on changes nothing; setting a value works
  // as a click does; a radio outside the group is left alone.
  heard.Clear();
  ASSERT_TRUE(s.Click(w, "rdC "));
  s.Pump(2);
  EXPECT_TRUE(heard.Messages().empty());
  group->SetCurrentRadioID(PaneID("rdB "));
  EXPECT_EQ(s.Value(w, "rdC "), 0);
  EXPECT_EQ(heard.Messages(), std::vector<MessageT>{Fcc("rdB ")});
  EXPECT_EQ(s.Value(w, "rdX "), 1);
  delete w;
}

TEST(LittleArrows, EachStepMovesTheValueByOneAndHoldingRepeats) {
  kit::TestSession s{"kit_tests.rsrc"};
  LWindow* w = LWindow::CreateWindow(1120, s.Top());
  w->Show();
  auto* arrows = dynamic_cast<LLittleArrows*>(w->FindPaneByID(PaneID("Arro")));
  ASSERT_NE(arrows, nullptr);
  ValueListener heard;
  arrows->AddListener(&heard);

  kit::Input::Click(ArrowPoint(w, arrows, true));
  s.Pump(2);
  EXPECT_EQ(heard.heard, (std::vector<std::pair<MessageT, SInt32>>{{Fcc("Arro"), 6}}));

  // Held for three samples (the press is the first): one step a sample.
  heard.heard.clear();
  Point down = ArrowPoint(w, arrows, false);
  kit::Input::MouseDown(down);
  kit::MouseSample held;
  held.where = down;
  held.down = true;
  kit::MouseSample up = held;
  up.down = false;
  kit::Input::Samples({held, held, held, up});
  s.Pump(2);
  EXPECT_EQ(heard.heard, (std::vector<std::pair<MessageT, SInt32>>{
                             {Fcc("Arro"), 5}, {Fcc("Arro"), 4}, {Fcc("Arro"), 3}}));

  // At the maximum a step changes nothing and says nothing.
  heard.heard.clear();
  arrows->SetValue(arrows->GetMaxValue());
  heard.heard.clear();
  kit::Input::Click(ArrowPoint(w, arrows, true));
  s.Pump(2);
  EXPECT_TRUE(heard.heard.empty());
  EXPECT_EQ(arrows->GetValue(), 9);
  arrows->SimulateHotSpotClick(kControlDownButtonPart);
  EXPECT_EQ(arrows->GetValue(), 8) << "a simulated click steps once";
  delete w;
}
