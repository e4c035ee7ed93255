// A window fixture shown on a private X server: skipped where the server is
// missing, on the real clock, with the kit's front end on the server.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>

#include "platform/classlib/LWindow.h"
#include "platform/display/tests/FrontEndAccess.h"
#include "platform/display/tests/XServer.h"
#include "platform/events/Pump.h"
#include "platform/time/Ticks.h"

// A click on the private server in the middle of a pane of a shown window.
inline void ClickPaneOnServer(vx::xtest::XServer& inServer, LWindow* inWindow, PaneIDT inPane) {
  Rect frame{};
  inWindow->FindPaneByID(inPane)->CalcPortFrameRect(frame);
  Point p{SInt16((frame.top + frame.bottom) / 2), SInt16((frame.left + frame.right) / 2)};
  inWindow->PortToGlobalPoint(p);
  const Point o = vx::xtest::ScreenOrigin();
  inServer.Click(p.h + o.h, p.v + o.v);
}

template <class Fixture>
class OnDisplay : public Fixture {
 protected:
  void SetUp() override {
    server_ = std::make_unique<vx::xtest::XServer>();
    if (server_->Missing()) GTEST_SKIP() << server_->Why();
    ASSERT_TRUE(server_->Ready()) << server_->Why();
    server_->UseForFrontEnd();
    started_ = true;
    Fixture::SetUp();
    vx::SetVirtualClock(false);
    kit::SetStarvationLimit(0);
  }
  void TearDown() override {
    if (!started_) return;
    Fixture::TearDown();
    vx::xtest::CloseFrontEnd();
    setenv("VELLUMIX_DISPLAY", "off", 1);
  }
  // Pumps the kit until done answers true or the time runs out.
  bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 10000) {
    return vx::xtest::PollUntil(
        done, [] { kit::Pump(); }, timeoutMs);
  }
  // The window's native id once the server has mapped it; 0 when it never is.
  unsigned long Shown(LWindow* window) {
    unsigned long id = 0;
    PumpUntil([&] {
      id = vx::xtest::NativeWindow(window->GetMacWindow());
      return id != 0 && server_->IsMapped(id);
    });
    return server_->IsMapped(id) ? id : 0;
  }
  void ClickPane(LWindow* window, PaneIDT pane) { ClickPaneOnServer(*server_, window, pane); }

  std::unique_ptr<vx::xtest::XServer> server_;

 private:
  bool started_ = false;
};
