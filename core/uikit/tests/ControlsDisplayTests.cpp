// The flat button, the picture button, the simple list and the preview pane's
// scroller on a private X server: the person's pointer, clicks and keys reach
// them and what they draw reaches the screen.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include "core/uikit/CFlatButton.h"
#include "core/uikit/CImageScroller.h"
#include "core/uikit/CSimpleList.h"
#include "core/uikit/CVXTabsControl.h"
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

// A window of one test layout, shown on the server.
class LayoutOnDisplay : public vx::xtest::KitOnDisplay {
 protected:
  void Open(ResIDT layout) {
    StartOn("uikit_tests.rsrc");
    if (!Started()) return;
    layouts_ = vx::OpenResourceFile(UIKIT_LAYOUTS, false);
    RegisterUIKitClasses();
    w_ = LWindow::CreateWindow(layout, S().Top());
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
  // The red of a pixel of the window's port as the server shows it; -1
  // when it cannot be read.
  int ServerRed(int h, int v) {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb = X().ReadRGB(id_, &width, &height);
    if (h >= width || v >= height) return -1;
    return int(rgb[(size_t(v) * width + h) * 3]);
  }
  // Some passes for the window's first frames to reach the server.
  void Settle() {
    PollUntil([] { return false; }, [] { kit::Pump(); }, 200);
  }
  SInt16 layouts_ = -1;
  LWindow* w_ = nullptr;
  unsigned long id_ = 0;
};

class ControlsOnDisplay : public LayoutOnDisplay {
 protected:
  void SetUp() override { Open(2850); }
};

// The preview pane's scroller around a plain view, zoomed in: its bars
// shown, each too short, so the arrow pairs stand in.
class ScrollerOnDisplay : public LayoutOnDisplay {
 protected:
  void SetUp() override {
    Open(2907);
    if (!w_) return;
    scroller_ = dynamic_cast<CImageScroller*>(w_->FindPaneByID(kit::PaneID("ImgS")));
    view_ = dynamic_cast<LView*>(w_->FindPaneByID(kit::PaneID("ImgV")));
    scroller_->HideScrollBars();
    scroller_->ShowScrollBars();
  }
  CImageScroller* scroller_ = nullptr;
  LView* view_ = nullptr;
};

class TabsOnDisplay : public LayoutOnDisplay {
 protected:
  void SetUp() override { Open(2950); }
};

// Hears the tab control's value message with its value.
struct HeardValues : LListener {
  std::vector<SInt32> values;
  void ListenToMessage(MessageT, void* param) override {
    values.push_back(param ? *static_cast<SInt32*>(param) : 0);
  }
};

TEST_F(TabsOnDisplay, ARealClickOnTheSecondTabSelectsItAndTheServerShowsTheKitsPixels) {
  ASSERT_NE(id_, 0u);
  auto* tabs = dynamic_cast<CVXTabsControl*>(w_->FindPaneByID(kit::PaneID("Nrth")));
  auto* imp = dynamic_cast<CVXTabsControlImp*>(tabs->GetControlImp());
  HeardValues heard;
  tabs->AddListener(&heard);
  Settle();
  Rect second{};
  imp->GetTabButtonByIndex(2)->CalcPortFrameRect(second);
  Point at =
      Real(SInt16((second.left + second.right) / 2), SInt16((second.top + second.bottom) / 2));
  X().Click(at.h, at.v);
  EXPECT_TRUE(PumpUntil([&] { return !heard.values.empty(); }));
  EXPECT_EQ(heard.values, std::vector<SInt32>{2});
  EXPECT_EQ(tabs->GetValue(), 2);
  EXPECT_TRUE(PumpUntil([&] { return ServerShowsTheKitsPixels(w_, id_); }, 3000));
}

}  // namespace

TEST_F(ControlsOnDisplay, OnlyTheHotPartOfAPictureButtonTakesAClick) {
  ASSERT_NE(id_, 0u);
  kit::Recorder heard(*w_);
  const Rect f = Frame("Pict");
  auto heardPict = [&] {
    const auto& m = heard.Messages();
    return std::count(m.begin(), m.end(), MessageT(Fcc("Pict")));
  };
  const int hotH = f.left + 12, hotV = f.top + 30;
  Settle();
  const int normal = ServerRed(hotH, hotV);
  Point outside = Real(SInt16(f.left + 3), SInt16(f.top + 3));
  X().Click(outside.h, outside.v);
  Point hot = Real(SInt16(hotH), SInt16(hotV));
  X().Click(hot.h, hot.v);
  EXPECT_TRUE(PumpUntil([&] { return heardPict() > 0; }));
  EXPECT_TRUE(PumpUntil([&] { return ServerRed(hotH, hotV) == normal; }, 3000))
      << "after the release the server shows " << ServerRed(hotH, hotV) << ", not " << normal;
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

TEST_F(ControlsOnDisplay, TheFlatButtonsBevelFollowsThePointerOnTheServer) {
  ASSERT_NE(id_, 0u);
  auto* flat = dynamic_cast<CFlatButton*>(w_->FindPaneByID(kit::PaneID("Flat")));
  ASSERT_NE(flat, nullptr);
  const Rect f = Frame("Flat");
  const int r = f.right - 1, b = f.bottom - 1;
  auto grey = [&](int h, int v) { return ServerRed(h, v); };
  auto bevel = [&] {
    return grey(r, b) == 0x88 && grey(f.left + 10, b) == 0x88 && grey(r, f.top) == 0xBB;
  };
  // The window's first frames are on the server before the pointer comes.
  ASSERT_TRUE(PumpUntil([&] { return grey(r, b) == 0xFF; }));
  Settle();

  const Point in = Real(SInt16(f.left + 5), SInt16(f.top + 5));
  X().MoveTo(in.h, in.v);
  ASSERT_TRUE(PumpUntil([&] { return flat->IsHovering(); })) << "a pass sees the moved pointer";
  EXPECT_TRUE(PumpUntil(bevel, 3000)) << "the server shows " << grey(r, b) << ", not the bevel";

  const Point away = Real(SInt16(f.right + 40), SInt16(f.bottom + 20));
  X().MoveTo(away.h, away.v);
  ASSERT_TRUE(PumpUntil([&] { return !flat->IsHovering(); }));
  EXPECT_TRUE(PumpUntil([&] { return grey(r, b) == 0xFF && grey(r, f.top) == 0xFF; }, 3000))
      << "the bevel stays on the server: " << grey(r, b);
}

TEST_F(ScrollerOnDisplay, HoldingTheRealDownArrowScrollsTheViewAndTheServerShowsIt) {
  ASSERT_NE(id_, 0u);
  ASSERT_FALSE(scroller_->GetVScrollbar()->IsVisible()) << "too short: its arrows stand in";
  Rect bar;
  scroller_->GetVScrollbar()->CalcPortFrameRect(bar);  // the arrows lie over it
  const Point down = Real(SInt16(bar.left + 7), SInt16(bar.bottom - 5));
  X().MoveTo(down.h, down.v);
  X().Press();
  // The person lets go a moment later, while the kit holds this thread in
  // the arrow's loop.
  std::thread person([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    X().Release();
  });
  SPoint32 pos{0, 0};
  PumpUntil([&] {
    view_->GetScrollPosition(pos);
    return pos.v > 0;
  });
  person.join();
  EXPECT_GT(pos.v, 0) << "the view scrolled down";
  EXPECT_EQ(pos.h, 0);
  EXPECT_TRUE(PumpUntil([&] { return ServerShowsTheKitsPixels(w_, id_); }));
}
