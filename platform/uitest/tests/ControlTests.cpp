// Controls as models: clamped values, value messages with the value,
// clicks tracked with the mouse timeline, simulated clicks.

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "platform/classlib/LStdControls.h"
#include "platform/events/Input.h"
#include "platform/uitest/TestSession.h"
#include "platform/uitest/tests/KitTestSupport.h"

using kit::PaneID;

TEST(Controls, SetValueClampsAndBroadcastsTheNewValueOnlyOnChange) {
  kit::TestSession s{"kit_tests.rsrc"};
  LWindow* w = LWindow::CreateWindow(1000, s.Top());
  auto* bar = dynamic_cast<LControl*>(w->FindPaneByID(PaneID("pPrg")));
  ASSERT_NE(bar, nullptr);
  ValueListener l;
  bar->AddListener(&l);
  bar->SetValueMessage(Fcc("Prog"));
  bar->SetValue(25);
  bar->SetValue(25);
  bar->SetValue(250);
  bar->SetValue(-3);
  EXPECT_EQ(l.heard, (std::vector<std::pair<MessageT, SInt32>>{
                         {Fcc("Prog"), 25}, {Fcc("Prog"), 100}, {Fcc("Prog"), 0}}));
  bar->SetMaxValue(10);
  bar->SetValue(50);
  EXPECT_EQ(bar->GetValue(), 10);
  bar->SetValue(5);
  bar->SetMaxValue(3);
  EXPECT_EQ(bar->GetValue(), 3) << "a lower maximum pulls the value down";
  EXPECT_EQ(s.Value(w, "pPrg"), 3);
}

TEST(Controls, AClickReleasedInsideResultsAndOneReleasedOutsideDoesNot) {
  kit::TestSession s{"kit_tests.rsrc"};
  LWindow* w = LWindow::CreateWindow(1001, s.Top());
  w->Show();
  kit::Recorder heard(*w);
  ASSERT_TRUE(s.Click(w, "Chek"));
  s.Pump(2);  // the mouse-down, then the mouse-up its release queued
  EXPECT_EQ(s.Value(w, "Chek"), 1);
  ASSERT_TRUE(s.Click(w, "Chek"));
  s.Pump(2);
  EXPECT_EQ(s.Value(w, "Chek"), 0);
  EXPECT_EQ(heard.Messages(), (std::vector<MessageT>{Fcc("Chek"), Fcc("Chek")}));

  // Pressed on "Yes ", dragged off it and released: nothing.
  heard.Clear();
  s.Drag(w, {95, 260}, {10, 10}, 3);
  s.Pump(2);
  EXPECT_TRUE(heard.Messages().empty());
  // Pressed, moved off and back on, released inside: it counts.
  Rect r;
  w->GetGlobalBounds(r);
  auto global = [&](SInt16 v, SInt16 h) { return Point{SInt16(r.top + v), SInt16(r.left + h)}; };
  kit::Input::MouseDown(global(95, 260));
  kit::Input::Samples({{global(95, 260), true, 0, {}},
                       {global(10, 10), true, 0, {}},
                       {global(100, 280), true, 0, {}},
                       {global(100, 280), false, 0, {}}});
  s.Pump(1);
  EXPECT_EQ(heard.Messages(), std::vector<MessageT>{Fcc("Yes ")});
  EXPECT_EQ(s.Top()->Commands(), (std::vector<CommandT>{Fcc("Chek"), Fcc("Chek"), Fcc("Yes ")}))
      << "the dialog passes what it hears up as commands";
}

TEST(Controls, DisabledOrHiddenControlsTakeNoClicks) {
  kit::TestSession s{"kit_tests.rsrc"};
  LWindow* w = LWindow::CreateWindow(1001, s.Top());
  w->Show();
  kit::Recorder heard(*w);
  auto* yes = dynamic_cast<LControl*>(w->FindPaneByID(PaneID("Yes ")));
  yes->Disable();
  yes->SimulateHotSpotClick(kControlButtonPart);
  EXPECT_TRUE(heard.Messages().empty());
  // A click the test would make on it fails the test instead.
  EXPECT_NONFATAL_FAILURE(s.Click(w, "Yes "), "the pane is disabled");
  yes->Enable();
  yes->Hide();
  EXPECT_NONFATAL_FAILURE(s.Click(w, "Yes "), "the pane is hidden");
  yes->Show();
  yes->SimulateHotSpotClick(kControlButtonPart);
  EXPECT_EQ(heard.Messages(), std::vector<MessageT>{Fcc("Yes ")});

  // A click injected anyway on the disabled button reaches nothing.
  yes->Disable();
  Rect r;
  w->GetGlobalBounds(r);
  kit::Input::Click({static_cast<SInt16>(r.top + 95), static_cast<SInt16>(r.left + 260)});
  s.Pump(2);
  EXPECT_EQ(heard.Messages().size(), 1u);
}
