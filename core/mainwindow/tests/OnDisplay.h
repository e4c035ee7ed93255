// A window fixture shown on a private X server: skipped where the server is
// missing, on the real clock, with the kit's front end on the server.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "platform/classlib/LWindow.h"
#include "platform/display/tests/FrontEndAccess.h"
#include "platform/display/tests/XServer.h"
#include "platform/events/Pump.h"
#include "platform/time/Ticks.h"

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
  std::unique_ptr<vx::xtest::XServer> server_;

 private:
  bool started_ = false;
};

// A click on the private server in the middle of a pane of a shown window.
inline void ClickPaneOnServer(vx::xtest::XServer& inServer, LWindow* inWindow, PaneIDT inPane) {
  Rect frame{};
  inWindow->FindPaneByID(inPane)->CalcPortFrameRect(frame);
  Point p{SInt16((frame.top + frame.bottom) / 2), SInt16((frame.left + frame.right) / 2)};
  inWindow->PortToGlobalPoint(p);
  const Point o = vx::xtest::ScreenOrigin();
  inServer.Click(p.h + o.h, p.v + o.v);
}
