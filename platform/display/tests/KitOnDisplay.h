// A test fixture that shows kit windows on a private Xvfb: the server, a kit
// session on a resource file, the real clock, and the front end closed again
// at the end. A test without Xvfb is skipped.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "platform/classlib/LWindow.h"
#include "platform/display/tests/FrontEndAccess.h"
#include "platform/display/tests/XServer.h"
#include "platform/events/Pump.h"
#include "platform/quickdraw/Png.h"
#include "platform/time/Ticks.h"
#include "platform/uitest/TestSession.h"

namespace vx::xtest {

// What a test does with kit windows on a server: waits for them to show,
// compares their pixels, clicks their panes as the person would.
class WindowsOnServer {
 public:
  explicit WindowsOnServer(XServer& server) : server_(server) {}

  static bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 10000) {
    return PollUntil(
        done, [] { kit::Pump(); }, timeoutMs);
  }
  // The real window that shows w once the server has mapped it, else 0.
  unsigned long Shown(LWindow* w) {
    unsigned long id = 0;
    PumpUntil([&] {
      id = NativeWindow(w->GetMacWindow());
      return id != 0 && server_.IsMapped(id);
    });
    return id;
  }
  // Whether the server shows exactly the kit's pixels of the window.
  bool ServerShowsTheKitsPixels(LWindow* w, unsigned long id) {
    const std::string path =
        testing::TempDir() + "kit-display-" + std::to_string(::getpid()) + ".png";
    if (!kit::WritePNG(w->GetMacWindow(), path)) return false;
    std::ifstream in(path, std::ios::binary);
    std::vector<UInt8> bytes{std::istreambuf_iterator<char>(in), {}};
    std::filesystem::remove(path);
    kit::PngImage png;
    if (!kit::DecodePNG(bytes.data(), bytes.size(), png)) return false;
    int width = 0, height = 0;
    const std::vector<unsigned char> rgb = server_.ReadRGB(id, &width, &height);
    if (width != png.width || height != png.height) return false;
    for (size_t k = 0; k < size_t(width) * size_t(height); ++k)
      if (!std::equal(&rgb[3 * k], &rgb[3 * k] + 3, &png.rgba[4 * k])) return false;
    return true;
  }
  // A point of w's port on the real screen.
  static Point OnScreen(LWindow* w, Point port) {
    w->PortToGlobalPoint(port);
    const Point o = ScreenOrigin();
    return {SInt16(port.v + o.v), SInt16(port.h + o.h)};
  }
  // Where the middle of a pane of w lies on the real screen.
  static Point PaneMiddle(LWindow* w, const char* pane) {
    Rect frame{};
    w->FindPaneByID(kit::PaneID(pane))->CalcPortFrameRect(frame);
    return OnScreen(
        w, Point{SInt16((frame.top + frame.bottom) / 2), SInt16((frame.left + frame.right) / 2)});
  }
  // The person's click in the middle of a pane of w.
  void ClickPane(LWindow* w, const char* pane) {
    const Point p = PaneMiddle(w, pane);
    server_.Click(p.h, p.v);
  }

 private:
  XServer& server_;
};

class KitOnDisplay : public ::testing::Test {
 protected:
  // Call first in SetUp; returns early (the test skipped or failed) when
  // there is no server to show on.
  void StartOn(const char* resources) {
    server_ = std::make_unique<XServer>();
    if (server_->Missing()) GTEST_SKIP() << server_->Why();
    ASSERT_TRUE(server_->Ready()) << server_->Why();
    server_->UseForFrontEnd();
    session_ = std::make_unique<kit::TestSession>(resources);
    vx::SetVirtualClock(false);
    kit::SetStarvationLimit(0);
  }
  bool Started() const { return session_ != nullptr; }
  void TearDown() override {
    session_.reset();
    CloseFrontEnd();
    setenv("VELLUMIX_DISPLAY", "off", 1);
  }

  XServer& X() { return *server_; }
  kit::TestSession& S() { return *session_; }

  bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 10000) {
    return WindowsOnServer::PumpUntil(done, timeoutMs);
  }
  unsigned long Shown(LWindow* w) { return Windows().Shown(w); }
  bool ServerShowsTheKitsPixels(LWindow* w, unsigned long id) {
    return Windows().ServerShowsTheKitsPixels(w, id);
  }
  static Point OnScreen(LWindow* w, Point port) { return WindowsOnServer::OnScreen(w, port); }
  static Point PaneMiddle(LWindow* w, const char* pane) {
    return WindowsOnServer::PaneMiddle(w, pane);
  }
  void ClickPane(LWindow* w, const char* pane) { Windows().ClickPane(w, pane); }

 private:
  WindowsOnServer Windows() { return WindowsOnServer(*server_); }

  std::unique_ptr<XServer> server_;
  std::unique_ptr<kit::TestSession> session_;
};

}  // namespace vx::xtest
