// The picture button and the simple list on a private X server: the
// person's clicks and keys reach them.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>
#include <vector>

#include "core/uikit/CSimpleList.h"
#include "core/uikit/UIKitClasses.h"
#include "platform/classlib/LWindow.h"
#include "platform/display/tests/FrontEndAccess.h"
#include "platform/display/tests/KitOnDisplay.h"
#include "platform/display/tests/XServer.h"
#include "platform/events/Pump.h"
#include "platform/events/Session.h"
#include "platform/resources/Resources.h"
#include "platform/time/Ticks.h"
#include "platform/uitest/TestSession.h"

using vx::xtest::PollUntil;
using vx::xtest::XServer;

namespace {

class ControlsOnDisplay : public vx::xtest::KitOnDisplay {
 protected:
  void SetUp() override {
    StartOn("uikit_tests.rsrc");
    if (!Started()) return;
    layouts_ = vx::OpenResourceFile(UIKIT_LAYOUTS, false);
    RegisterUIKitClasses();
    w_ = LWindow::CreateWindow(2850, S().Top());
    w_->Show();
    w_->Activate();
    id_ = Shown(w_);
  }
  void TearDown() override {
    delete w_;
    if (layouts_ != -1) CloseResFile(layouts_);
    KitOnDisplay::TearDown();
  }

  Rect Frame(const char* pane) const {
    Rect r{};
    w_->FindPaneByID(kit::PaneID(pane))->CalcPortFrameRect(r);
    return r;
  }
  // A point of the window's port on the real screen.
  Point Real(SInt16 h, SInt16 v) const { return OnScreen(w_, Point{v, h}); }
  SInt16 layouts_ = -1;
  LWindow* w_ = nullptr;
  unsigned long id_ = 0;
};

}  // namespace

TEST_F(ControlsOnDisplay, OnlyTheHotPartOfAPictureButtonTakesAClick) {
  ASSERT_NE(id_, 0u);
  kit::Recorder heard(*w_);
  const Rect f = Frame("Pict");
  auto heardPict = [&] {
    const auto& m = heard.Messages();
    return std::count(m.begin(), m.end(), MessageT(Fcc("Pict")));
  };
  Point outside = Real(SInt16(f.left + 3), SInt16(f.top + 3));
  X().Click(outside.h, outside.v);
  Point hot = Real(SInt16(f.left + 12), SInt16(f.top + 30));
  X().Click(hot.h, hot.v);
  EXPECT_TRUE(PumpUntil([&] { return heardPict() > 0; }));
  EXPECT_EQ(heardPict(), 1) << "the click outside the mask's bounds was not taken";
}

TEST_F(ControlsOnDisplay, AfterAClickInTheListDownMovesItsSelection) {
  ASSERT_NE(id_, 0u);
  auto* list = dynamic_cast<CSimpleList*>(w_->FindPaneByID(kit::PaneID("List")));
  Str255 text = {4, 'R', 'o', 'w', ' '};
  for (int i = 0; i < 4; ++i) list->InsertCell(TableIndexT(i), text, i, true);
  const Rect f = Frame("List");
  Point row1 = Real(SInt16(f.left + 10), SInt16(f.top + 5));
  X().Click(row1.h, row1.v);
  ASSERT_TRUE(PumpUntil([&] { return list->GetFirstSelectedCell().row == 1; }));
  X().Key("Down");
  EXPECT_TRUE(PumpUntil([&] { return list->GetFirstSelectedCell().row == 2; }));
}
