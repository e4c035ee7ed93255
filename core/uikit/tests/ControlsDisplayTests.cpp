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
#include "platform/display/tests/XServer.h"
#include "platform/events/Pump.h"
#include "platform/events/Session.h"
#include "platform/resources/Resources.h"
#include "platform/time/Ticks.h"
#include "platform/uitest/TestSession.h"

using vx::xtest::PollUntil;
using vx::xtest::XServer;

namespace {

class ControlsOnDisplay : public ::testing::Test {
 protected:
  void SetUp() override {
    server_ = std::make_unique<XServer>();
    if (server_->Missing()) GTEST_SKIP() << server_->Why();
    ASSERT_TRUE(server_->Ready()) << server_->Why();
    server_->UseForFrontEnd();
    session_ = std::make_unique<kit::TestSession>("uikit_tests.rsrc");
    layouts_ = vx::OpenResourceFile(UIKIT_LAYOUTS, false);
    RegisterUIKitClasses();
    vx::SetVirtualClock(false);
    kit::SetStarvationLimit(0);
    w_ = LWindow::CreateWindow(2850, session_->Top());
    w_->Show();
    w_->Activate();
    id_ = Shown();
  }
  void TearDown() override {
    delete w_;
    if (layouts_ != -1) CloseResFile(layouts_);
    session_.reset();
    vx::xtest::CloseFrontEnd();
    setenv("VELLUMIX_DISPLAY", "off", 1);
  }

  bool PumpUntil(const std::function<bool()>& done) {
    return PollUntil(
        done, [] { kit::Pump(); }, 5000);
  }
  unsigned long Shown() {
    unsigned long id = 0;
    PumpUntil([&] {
      id = vx::xtest::NativeWindow(w_->GetMacWindow());
      return id != 0 && server_->IsMapped(id);
    });
    return id;
  }
  Rect Frame(const char* pane) const {
    Rect r{};
    w_->FindPaneByID(kit::PaneID(pane))->CalcPortFrameRect(r);
    return r;
  }
  // A point of the window's port on the real screen.
  Point Real(SInt16 h, SInt16 v) const {
    Point p{v, h};
    w_->PortToGlobalPoint(p);
    Point o = vx::xtest::ScreenOrigin();
    return {SInt16(p.v + o.v), SInt16(p.h + o.h)};
  }
  std::unique_ptr<XServer> server_;
  std::unique_ptr<kit::TestSession> session_;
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
  server_->Click(outside.h, outside.v);
  Point hot = Real(SInt16(f.left + 12), SInt16(f.top + 30));
  server_->Click(hot.h, hot.v);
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
  server_->Click(row1.h, row1.v);
  ASSERT_TRUE(PumpUntil([&] { return list->GetFirstSelectedCell().row == 1; }));
  server_->Key("Down");
  EXPECT_TRUE(PumpUntil([&] { return list->GetFirstSelectedCell().row == 2; }));
}
