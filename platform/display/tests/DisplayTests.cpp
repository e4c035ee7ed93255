// The kit's windows on a real display: a private Xvfb server per test, real
// input through XTest, pixels read back from the server.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "platform/classlib/LAttachment.h"
#include "platform/classlib/LEditText.h"
#include "platform/classlib/LPopupButton.h"
#include "platform/classlib/LStdControls.h"
#include "platform/classlib/LWindow.h"
#include "platform/classlib/URegistrar.h"
#include "platform/display/tests/FrontEndAccess.h"
#include "platform/display/tests/KitOnDisplay.h"
#include "platform/display/tests/XServer.h"
#include "platform/events/Events.h"
#include "platform/events/Pump.h"
#include "platform/events/Session.h"
#include "platform/quickdraw/Cursors.h"
#include "platform/quickdraw/QuickDraw.h"
#include "platform/testsupport/MappedFiles.h"
#include "platform/time/Ticks.h"
#include "platform/uitest/TestSession.h"
#include "platform/uitest/tests/KitTestSupport.h"
#include "platform/windowmgr/ClassLibraryHooks.h"
#include "platform/windowmgr/Dialogs.h"

namespace {

using vx::xtest::PollUntil;
using vx::xtest::XServer;

// Paints bands whose three channels all differ, so a swapped channel or a
// shifted row shows.
class Painter : public LAttachment {
 public:
  Painter() : LAttachment(msg_DrawOrPrint, true) {}

 protected:
  void ExecuteSelf(MessageT, void*) override {
    static const RGBColor kColours[] = {{0xFFFF, 0x8000, 0x0000},
                                        {0x1200, 0x3400, 0x5600},
                                        {0x0000, 0xC000, 0x4000},
                                        {0xAB00, 0xCD00, 0xEF00}};
    for (SInt16 k = 0; k < 12; ++k) {
      RGBForeColor(&kColours[k % 4]);
      Rect r{static_cast<SInt16>(k * 5), static_cast<SInt16>(k * 7), static_cast<SInt16>(k * 5 + 9),
             static_cast<SInt16>(k * 7 + 60)};
      PaintRect(&r);
    }
  }
};

// Hears the keys that reach it as the kit's target.
class Typist : public LCommander {
 public:
  explicit Typist(LCommander* super) : LCommander(super) {}
  Boolean HandleKeyPress(const EventRecord& e) override {
    keys.push_back(e);
    return true;
  }
  std::vector<EventRecord> keys;
};

class OnDisplay : public vx::xtest::KitOnDisplay {
 protected:
  void SetUp() override {
    StartOn(KIT_TEST_RSRC);
    if (!Started()) return;
    RegisterClassID_(LAttachment, Fcc("Tatt"));  // the test document's attachment
  }

  void PumpFor(int ms) {
    PollUntil([] { return false; }, [] { kit::Pump(); }, ms);
  }

  // The person's hands on a thread of their own while the kit tracks a
  // menu on this one: waits for a window the server did not show before
  // (the menu), acts on it, then waits for it to go.
  using MenuAct = std::function<void(unsigned long menu, int x, int y, int width, int height)>;
  std::thread OnTheMenu(MenuAct act) {
    std::vector<unsigned long> before = X().Stack();
    return std::thread([this, before, act] {
      const bool seen = PollUntil(
          [&] {
            for (unsigned long w : X().Stack()) {
              if (std::find(before.begin(), before.end(), w) != before.end() || !X().IsMapped(w))
                continue;
              int x = 0, y = 0, width = 0, height = 0;
              if (!X().Geometry(w, &x, &y, &width, &height)) return false;
              act(w, x, y, width, height);
              return PollUntil([&] { return !X().IsMapped(w); }, [] {}, 5000);
            }
            return false;
          },
          [] {}, 10000);
      // No menu came: the hand lets go, so a kit waiting for it does not wait for ever.
      if (!seen) X().Release();
    });
  }

  static long IndexIn(const std::vector<unsigned long>& stack, unsigned long id) {
    auto it = std::find(stack.begin(), stack.end(), id);
    return it == stack.end() ? -1 : long(it - stack.begin());
  }
};

TEST_F(OnDisplay, AWindowsPixelsOnTheServerEqualItsPNG) {
  LWindow* w = LWindow::CreateWindow(1001, S().Top());
  w->AddAttachment(new Painter, nullptr, true);
  w->Show();
  unsigned long id = Shown(w);
  ASSERT_NE(id, 0u);
  // The front end came with the display, as a module of its own.
  EXPECT_FALSE(vx::MappedFilesNaming({"libvxdisplay"}).empty());

  EXPECT_TRUE(PumpUntil([&] { return ServerShowsTheKitsPixels(w, id); }));
  int width = 0, height = 0;
  const std::vector<unsigned char> rgb = X().ReadRGB(id, &width, &height);
  ASSERT_EQ(width, 320);
  // The painted bands are there, not just a white window.
  EXPECT_EQ(rgb[(5 * size_t(width) + 8) * 3], 0x12);
}

TEST_F(OnDisplay, AClickOnAPushButtonAnswersTheDialog) {
  LWindow* w = LWindow::CreateWindow(1001, S().Top());
  kit::Recorder heard(*w);
  w->Show();
  ASSERT_NE(Shown(w), 0u);
  Point yes = PaneMiddle(w, "Yes ");
  X().Click(yes.h, yes.v);
  EXPECT_TRUE(PumpUntil([&] {
    auto& m = heard.Messages();
    return std::find(m.begin(), m.end(), MessageT(Fcc("Yes "))) != m.end();
  }));
  EXPECT_EQ(std::count(heard.Messages().begin(), heard.Messages().end(), MessageT(Fcc(" No "))), 0);
}

TEST_F(OnDisplay, AClickedCheckBoxShowsTheThemesCheckMarkOnTheServer) {
  LWindow* w = LWindow::CreateWindow(1020, S().Top());
  w->Show();
  unsigned long id = Shown(w);
  ASSERT_NE(id, 0u);
  auto* box = dynamic_cast<LControlPane*>(w->FindPaneByID(kit::PaneID("chk1")));
  ASSERT_TRUE(box && box->GetValue() == 0);
  Rect frame{};
  box->CalcPortFrameRect(frame);
  // The 12-pixel box at the frame's left, centred on its height.
  const int left = frame.left, top = frame.top + (frame.bottom - frame.top - 12) / 2;
  std::vector<unsigned char> rgb;
  int width = 0, height = 0;
  auto pixel = [&](int h, int v) {
    rgb = X().ReadRGB(id, &width, &height);
    if (h >= width || v >= height) return std::array<int, 3>{-1, -1, -1};
    size_t k = (size_t(v) * width + h) * 3;
    return std::array<int, 3>{rgb[k], rgb[k + 1], rgb[k + 2]};
  };
  auto accent = [](const std::array<int, 3>& c) { return c[0] < 0x60 && c[2] > 0xC0; };
  auto white = [](const std::array<int, 3>& c) {
    return c[0] > 0xE0 && c[1] > 0xE0 && c[2] > 0xE0;
  };
  ASSERT_TRUE(PumpUntil([&] { return white(pixel(left + 6, top + 3)); })) << "an empty light box";
  Point p = PaneMiddle(w, "chk1");
  X().Click(p.h, p.v);
  EXPECT_TRUE(PumpUntil([&] { return box->GetValue() == 1 && accent(pixel(left + 6, top + 3)); }))
      << "the box fills with the accent";
  EXPECT_TRUE(white(pixel(left + 5, top + 8))) << "the check mark's bend";
  EXPECT_TRUE(accent(pixel(left + 3, top + 3))) << "no X through the corner";
}

TEST_F(OnDisplay, TypedKeysReachTheTarget) {
  LWindow* w = LWindow::CreateWindow(1002, S().Top());
  w->Show();
  ASSERT_NE(Shown(w), 0u);
  PumpFor(50);
  Typist typist(w);
  LCommander::SwitchTarget(&typist);
  X().Type("Ab1");
  X().Key("Return");
  X().Key("s", true);
  ASSERT_TRUE(PumpUntil([&] { return typist.keys.size() >= 5; }));
  struct Expected {
    char c;
    UInt8 code;
    EventModifiers modifiers;
  };
  const Expected expected[] = {
      {'A', 0, shiftKey}, {'b', 11, 0}, {'1', 18, 0}, {'\r', 36, 0}, {'s', 1, cmdKey}};
  for (size_t k = 0; k < 5; ++k) {
    const EventRecord& e = typist.keys[k];
    EXPECT_EQ(e.what, keyDown) << k;
    EXPECT_EQ(char(e.message & charCodeMask), expected[k].c) << k;
    EXPECT_EQ((e.message & keyCodeMask) >> 8, expected[k].code) << k;
    EXPECT_EQ(e.modifiers & (shiftKey | cmdKey), expected[k].modifiers) << k;
  }
}

TEST_F(OnDisplay, AClickAndTypedKeysReachAnEditField) {
  LWindow* w = LWindow::CreateWindow(1112, S().Top());
  w->Show();
  ASSERT_NE(Shown(w), 0u);
  PumpFor(50);
  auto* field = dynamic_cast<LEditText*>(w->FindPaneByID(kit::PaneID("Empt")));
  ASSERT_NE(field, nullptr);
  Point middle = PaneMiddle(w, "Empt");
  X().Click(middle.h, middle.v);
  ASSERT_TRUE(PumpUntil([&] { return field->IsTarget(); }));
  X().Type("12");
  EXPECT_TRUE(PumpUntil([&] { return field->GetText() == "12"; })) << field->GetText();
  EXPECT_EQ(field->GetValue(), 12);
}

TEST_F(OnDisplay, WindowsStackInTheKitsOrderAndAPaletteStaysAbove) {
  LWindow* back = LWindow::CreateWindow(1002, S().Top());
  back->Show();
  LWindow* doc = LWindow::CreateWindow(1002, S().Top());
  doc->MoveWindowBy(40, 40);
  doc->Show();
  LWindow* palette = LWindow::CreateWindow(1006, S().Top());
  palette->Show();
  unsigned long backId = Shown(back), docId = Shown(doc), paletteId = Shown(palette);
  ASSERT_TRUE(backId && docId && paletteId);
  PumpFor(50);
  auto stack = X().Stack();
  EXPECT_LT(IndexIn(stack, backId), IndexIn(stack, docId));
  EXPECT_LT(IndexIn(stack, docId), IndexIn(stack, paletteId));

  // A click on the document behind brings it forward, under the palette.
  Point o = vx::xtest::ScreenOrigin();
  X().Click(o.h + 110, o.v + 110);
  EXPECT_TRUE(PumpUntil([&] {
    stack = X().Stack();
    return IndexIn(stack, docId) < IndexIn(stack, backId);
  }));
  EXPECT_LT(IndexIn(stack, backId), IndexIn(stack, paletteId));
  EXPECT_EQ(FrontWindow(), palette->GetMacWindow());
  EXPECT_EQ(FrontNonFloatingWindow(), back->GetMacWindow());
}

TEST_F(OnDisplay, AWindowClosedFromTheDesktopClosesInTheKit) {
  LWindow* w = LWindow::CreateWindow(1002, S().Top());
  w->Show();
  unsigned long id = Shown(w);
  ASSERT_NE(id, 0u);
  X().AskToClose(id);
  EXPECT_TRUE(PumpUntil([&] { return GetWindowList() == nullptr; }));
  auto stack = X().Stack();
  EXPECT_EQ(IndexIn(stack, id), -1);
}

// The person's drag from the grow corner reaches the window's grow, and the
// real window follows each new size.
TEST_F(OnDisplay, ADragFromTheGrowCornerResizesTheWindowOnTheServer) {
  RegisterClassID_(TestGrowWindow, Fcc("Tgro"));
  auto* w = dynamic_cast<TestGrowWindow*>(LWindow::CreateWindow(1008, S().Top()));
  ASSERT_NE(w, nullptr);
  w->Show();
  unsigned long id = Shown(w);
  ASSERT_NE(id, 0u);
  const Point corner = OnScreen(w, Point{195, 295});
  X().MoveTo(corner.h, corner.v);
  X().Press();
  std::thread hands([this, corner] {
    for (int k = 1; k <= 5; ++k) {
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
      X().MoveTo(corner.h + 20 * k, corner.v + 10 * k);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    X().Release();
  });
  const bool grown = PumpUntil([&] {
    return !w->resized.empty() && w->resized.back() == std::pair<int, int>{400, 250};
  });
  hands.join();
  EXPECT_TRUE(grown);
  EXPECT_GT(w->resized.size(), 1u) << "it grew step by step, not only at the release";
  int x = 0, y = 0, width = 0, height = 0;
  EXPECT_TRUE(PumpUntil([&] {
    return X().Geometry(id, &x, &y, &width, &height) && width == 400 && height == 250;
  })) << width
      << " x " << height;
  EXPECT_TRUE(PumpUntil([&] { return ServerShowsTheKitsPixels(w, id); }));
}

TEST_F(OnDisplay, OffOpensNothing) {
  setenv("VELLUMIX_DISPLAY", "off", 1);
  LWindow* w = LWindow::CreateWindow(1002, S().Top());
  w->Show();
  PumpFor(100);
  EXPECT_EQ(kit::OpenedFrontEnd(), nullptr);
  EXPECT_TRUE(X().Stack().empty());
}

TEST_F(OnDisplay, AnAlertWaitsForThePersonsAnswer) {
  kit::SetResponder(nullptr);  // the product's: it answers nothing by itself here
  LWindow* doc = LWindow::CreateWindow(1002, S().Top());
  doc->Show();
  unsigned long docId = Shown(doc);
  ASSERT_NE(docId, 0u);

  // The person, on a thread of their own while the alert holds this one:
  // waits for the alert's window, then answers it, and answers again while
  // it stays. The window maps before the alert sizes and centres it, so an
  // answer sent at once can miss it on a busy machine.
  kit::SetAlertTitle("Quillect 7100R");
  std::string title;  // as the desktop lists the alert
  auto answer = [&](bool byClick) {
    return std::thread([this, docId, byClick, &title] {
      bool answered = false;
      PollUntil(
          [&] {
            unsigned long alert = 0;
            int x = 0, y = 0, width = 0, height = 0;
            for (unsigned long w : X().Stack())
              if (w != docId && X().IsMapped(w)) alert = w;
            if (!alert) return answered;
            if (!X().Geometry(alert, &x, &y, &width, &height)) return false;
            title = X().Title(alert);
            if (byClick) {
              // The default button stands at the bottom right.
              X().Click(x + width - 20 - 30, y + height - 20 - 10);
            } else {
              X().Key("Escape");
            }
            answered = true;
            return PollUntil([&] { return !X().IsMapped(alert); }, [] {}, 3000);
          },
          [] {}, 30000);
    });
  };
  AlertStdAlertParamRec param;
  GetStandardAlertDefaultParams(&param, 1);
  param.cancelText = kAlertDefaultCancelText;
  param.cancelButton = kAlertStdAlertCancelButton;
  const char text[] = "The lamp is still warming up.";
  Str255 message{};
  message[0] = sizeof text - 1;
  std::memcpy(message + 1, text, sizeof text - 1);
  SInt16 item = 0;

  testing::internal::CaptureStderr();
  std::thread person = answer(true);
  StandardAlert(kAlertCautionAlert, message, nullptr, &param, &item);
  person.join();
  EXPECT_EQ(item, kAlertStdAlertOKButton);
  EXPECT_EQ(title, "Quillect 7100R");
  person = answer(false);
  StandardAlert(kAlertCautionAlert, message, nullptr, &param, &item);
  person.join();
  EXPECT_EQ(item, kAlertStdAlertCancelButton);
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("alert (caution): The lamp is still warming up."), std::string::npos) << log;
  ASSERT_EQ(kit::Alerts().size(), 2u);
  EXPECT_EQ(kit::Alerts()[0].answer, kAlertStdAlertOKButton);
}

TEST_F(OnDisplay, APopupMenuOpensUnderTheMouseAndAReleaseChoosesAnItem) {
  kit::SetResponder(nullptr);  // the product's: the person chooses
  LWindow* w = LWindow::CreateWindow(1020, S().Top());
  w->Show();
  const unsigned long gallery = Shown(w);
  ASSERT_NE(gallery, 0u);
  PumpFor(50);
  auto* units = dynamic_cast<LPopupButton*>(w->FindPaneByID(kit::PaneID("gpop")));
  ASSERT_NE(units, nullptr);
  ASSERT_EQ(units->GetValue(), 2);  // "inches", of three items

  const Point at = PaneMiddle(w, "gpop");
  double openedAt = -1;
  bool onTop = false;
  std::thread person = OnTheMenu([&](unsigned long menu, int x, int y, int width, int height) {
    openedAt = double(at.v - y) / height;
    const auto stack = X().Stack();
    onTop = IndexIn(stack, menu) > IndexIn(stack, gallery);
    // Held down, to the third item, and let go there.
    X().MoveTo(x + width / 2, y + height / 2);
    X().MoveTo(x + width / 2, y + height * 5 / 6);
    X().Release();
  });
  X().MoveTo(at.h, at.v);
  X().Press();
  EXPECT_TRUE(PumpUntil([&] { return units->GetValue() == 3; })) << units->GetValue();
  person.join();
  EXPECT_TRUE(onTop) << "the menu stands above the window it opened from";
  EXPECT_GT(openedAt, 1.0 / 3) << "the current item, the second, opens under the mouse";
  EXPECT_LT(openedAt, 2.0 / 3);
  ASSERT_FALSE(S().Popups().empty());
  EXPECT_EQ(S().Popups().back().answer, 3);
}

TEST_F(OnDisplay, APopupMenuFollowsArrowsReturnTypingAndEscape) {
  kit::SetResponder(nullptr);
  LWindow* w = LWindow::CreateWindow(1020, S().Top());
  w->Show();
  ASSERT_NE(Shown(w), 0u);
  PumpFor(50);
  auto* units = dynamic_cast<LPopupButton*>(w->FindPaneByID(kit::PaneID("gpop")));
  ASSERT_NE(units, nullptr);
  const Point at = PaneMiddle(w, "gpop");
  // A click (press and release on the current item) leaves the menu open
  // for the keys; items: "pixels", "inches", "centimetres".
  struct Round {
    const char* keys;
    std::function<void(XServer&)> type;
    UInt16 answer;
    SInt32 value;
  };
  const Round rounds[] = {
      {"Down, Return", [](XServer& x) { x.Key("Down"), x.Key("Return"); }, 3, 3},
      {"Escape", [](XServer& x) { x.Key("Escape"); }, 0, 3},
      {"Up, Up, Return", [](XServer& x) { x.Key("Up"), x.Key("Up"), x.Key("Return"); }, 1, 1},
      {"typed \"in\", Return", [](XServer& x) { x.Type("in"), x.Key("Return"); }, 2, 2},
  };
  for (const Round& round : rounds) {
    const size_t popups = S().Popups().size();
    std::thread person = OnTheMenu([&](unsigned long, int, int, int, int) { round.type(X()); });
    X().Click(at.h, at.v);
    EXPECT_TRUE(PumpUntil([&] { return S().Popups().size() > popups; })) << round.keys;
    person.join();
    if (S().Popups().size() <= popups) break;
    EXPECT_EQ(S().Popups().back().answer, round.answer) << round.keys;
    EXPECT_EQ(units->GetValue(), round.value) << round.keys;
  }
}

TEST_F(OnDisplay, TheKitsCursorIsTheOneTheServerShows) {
  LWindow* w = LWindow::CreateWindow(1002, S().Top());
  w->Show();
  const unsigned long id = Shown(w);
  ASSERT_NE(id, 0u);
  int x = 0, y = 0, width = 0, height = 0;
  ASSERT_TRUE(X().Geometry(id, &x, &y, &width, &height));
  X().MoveTo(x + width / 2, y + height / 2);
  PumpFor(50);

  XServer::ShownCursor shown;
  auto showing = [&](SInt32 cursor) {
    const kit::CursorImage* image = kit::CursorImageOf(cursor);
    if (!image || !X().CursorAtPointer(&shown)) return false;
    if (shown.width != image->width || shown.height != image->height ||
        shown.hotX != image->hotSpot.h || shown.hotY != image->hotSpot.v)
      return false;
    for (size_t k = 0; k < shown.argb.size(); ++k) {
      const UInt8* p = &image->rgba[4 * k];
      const unsigned long alpha = (shown.argb[k] >> 24) & 0xFF;
      if (alpha != p[3]) return false;
      if (alpha == 0xFF && (shown.argb[k] & 0xFFFFFF) != ((p[0] << 16) | (p[1] << 8) | p[2]))
        return false;
    }
    return true;
  };
  // The window's panes set the arrow on every pass while the pointer rests
  // over them; cursors set directly need that pass quiet.
  const kit::ClassLibraryHooks saved = kit::ClassLibrary();
  kit::ClassLibraryHooks quiet = saved;
  quiet.adjustCursor = [] {};
  kit::SetClassLibraryHooks(quiet);
  SetThemeCursor(kThemeCrossCursor);
  EXPECT_TRUE(PumpUntil([&] { return showing(kit::kThemeCursorBase + kThemeCrossCursor); }))
      << shown.width << "x" << shown.height << " at " << shown.hotX << "," << shown.hotY;
  CursHandle vertical = GetCursor(16005);
  ASSERT_NE(vertical, nullptr);
  SetCursor(*vertical);
  EXPECT_TRUE(PumpUntil([&] { return showing(16005); })) << shown.width << "x" << shown.height;
  InitCursor();
  EXPECT_TRUE(PumpUntil([&] { return showing(0); })) << shown.width << "x" << shown.height;

  // With the passes adjusting again, the window puts back its arrow.
  SetCursor(*vertical);
  EXPECT_TRUE(PumpUntil([&] { return showing(16005); }));
  kit::SetClassLibraryHooks(saved);
  EXPECT_TRUE(PumpUntil([&] { return showing(0); })) << shown.width << "x" << shown.height;
}

TEST_F(OnDisplay, VxlayoutShowsALayoutUntilItIsClosed) {
  // No session bus named, as on a build machine: the front end must not
  // try to start one. An instrumented vxlayout checks for leaks at its exit,
  // with nothing suppressed, and fails its exit status on any.
  unsetenv("DBUS_SESSION_BUS_ADDRESS");
  unsetenv("LSAN_OPTIONS");
  pid_t pid = fork();
  if (pid == 0) {
    execl(VXLAYOUT, VXLAYOUT, "--res", KIT_TEST_RSRC, "--id", "1001", "--show",
          static_cast<char*>(nullptr));
    _exit(127);
  }
  ASSERT_GT(pid, 0);
  unsigned long id = 0;
  bool up = PollUntil(
      [&] {
        for (unsigned long w : X().Stack())
          if (X().IsMapped(w)) id = w;
        return id != 0;
      },
      [] {}, 10000);
  int status = -1;
  if (up) {
    // The dialog has no close box: the desktop's close cancels it.
    X().AskToClose(id);
    PollUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; }, [] {}, 10000);
  }
  if (status == -1) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  ASSERT_TRUE(up) << "vxlayout showed no window";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// The driver's waiting dialogs under vxlayout --show end as a person ends
// them: a click on their one button, Escape, or the desktop's close button,
// also while another program's window has the keyboard (the dialog then
// is inactive in the kit, and its cancel button is pressed all the same).
TEST_F(OnDisplay, VxlayoutShowEndsTheDriversWaitingDialogs) {
  enum class Way { Button, Escape, DesktopClose, DesktopCloseUnfocused };
  // 208 "preparing" and 602 "next image": the button's middle, from the
  // layouts (frame 240 62 80 20 in both).
  const struct {
    const char* id;
    int buttonX, buttonY;
  } dialogs[] = {{"208", 280, 72}, {"602", 280, 72}};
  const Way ways[] = {Way::Button, Way::Escape, Way::DesktopClose, Way::DesktopCloseUnfocused};
  unsetenv("LSAN_OPTIONS");
  for (const auto& d : dialogs) {
    for (Way way : ways) {
      SCOPED_TRACE(std::string("dialog ") + d.id + ", way " + std::to_string(int(way)));
      pid_t pid = fork();
      if (pid == 0) {
        execl(VXLAYOUT, VXLAYOUT, "--res", FRAMEWORK_RSRC, "--id", d.id, "--show",
              static_cast<char*>(nullptr));
        _exit(127);
      }
      ASSERT_GT(pid, 0);
      const auto before = X().Stack();
      unsigned long id = 0;
      bool up = PollUntil(
          [&] {
            for (unsigned long w : X().Stack())
              if (IndexIn(before, w) < 0 && X().IsMapped(w)) id = w;
            return id != 0;
          },
          [] {}, 10000);
      int status = -1;
      auto ended = [&] { return waitpid(pid, &status, WNOHANG) == pid; };
      if (up) {
        int x = 0, y = 0, width = 0, height = 0;
        X().Geometry(id, &x, &y, &width, &height);
        if (way == Way::DesktopCloseUnfocused) X().FocusElsewhere();
        // Asked again until it ends: the window may not have the keyboard
        // yet when it first maps.
        PollUntil(
            ended,
            [&] {
              if (way == Way::Button) X().Click(x + d.buttonX, y + d.buttonY);
              if (way == Way::Escape) X().Key("Escape");
              if (way == Way::DesktopClose || way == Way::DesktopCloseUnfocused) X().AskToClose(id);
              std::this_thread::sleep_for(std::chrono::milliseconds(200));
            },
            10000);
      }
      if (status == -1) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
      }
      ASSERT_TRUE(up) << "vxlayout showed no window";
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "not ended: " << status;
    }
  }
}

TEST_F(OnDisplay, VxlayoutsGalleryPopupOpensAndCloses) {
  unsetenv("LSAN_OPTIONS");
  pid_t pid = fork();
  if (pid == 0) {
    execl(VXLAYOUT, VXLAYOUT, "--res", KIT_TEST_RSRC, "--id", "1020", "--show",
          static_cast<char*>(nullptr));
    _exit(127);
  }
  ASSERT_GT(pid, 0);
  unsigned long gallery = 0;
  bool up = PollUntil(
      [&] {
        for (unsigned long w : X().Stack())
          if (X().IsMapped(w)) gallery = w;
        return gallery != 0;
      },
      [] {}, 10000);
  bool opened = false, closed = false;
  int status = -1;
  if (up) {
    int x = 0, y = 0, width = 0, height = 0;
    X().Geometry(gallery, &x, &y, &width, &height);
    // The popup's frame is 110 x 20 at (16, 390) of the window.
    std::thread person = OnTheMenu([&](unsigned long menu, int, int, int, int) {
      opened = true;
      X().Key("Down");
      X().Key("Return");
      closed = PollUntil([&] { return !X().IsMapped(menu); }, [] {}, 5000);
    });
    X().Click(x + 16 + 55, y + 390 + 10);
    person.join();
    X().AskToClose(gallery);
    PollUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; }, [] {}, 10000);
  }
  if (status == -1) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  ASSERT_TRUE(up) << "vxlayout showed no window";
  EXPECT_TRUE(opened) << "no menu opened";
  EXPECT_TRUE(closed) << "the menu stayed";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// The front end is looked for beside the platform library's own file only:
// a platform library with no module beside it stays headless and says so,
// though the environment's library path and the current folder lead to one.
TEST_F(OnDisplay, APlatformLibraryWithoutItsModuleStaysHeadless) {
  namespace fs = std::filesystem;
  const fs::path lonely = fs::path(std::getenv("TMPDIR")) / "lonely";
  fs::create_directories(lonely);
  fs::copy_file(VXPLATFORM, lonely / fs::path(VXPLATFORM).filename());
  const fs::path modules = fs::path(VXDISPLAY).parent_path();
  const std::string said = std::string(std::getenv("TMPDIR")) + "/said.txt";
  const std::string path = lonely.string() + ":" + modules.string();
  pid_t pid = fork();
  if (pid == 0) {
    setenv("LD_LIBRARY_PATH", path.c_str(), 1);
    if (chdir(modules.c_str()) != 0 || !freopen(said.c_str(), "w", stderr)) _exit(126);
    execl(VXLAYOUT, VXLAYOUT, "--res", KIT_TEST_RSRC, "--id", "1001", "--show",
          static_cast<char*>(nullptr));
    _exit(127);
  }
  ASSERT_GT(pid, 0);
  int status = -1;
  // A module found after all shows the window until it is closed.
  bool ended = PollUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; }, [] {}, 10000);
  if (!ended) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  EXPECT_TRUE(ended) << "vxlayout showed the window";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
  std::ifstream in(said);
  const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string report = "display: cannot load the front end: ";
  ASSERT_NE(log.find(report), std::string::npos) << log;
  EXPECT_EQ(log.find(report, log.find(report) + 1), std::string::npos) << log;
  EXPECT_NE(log.find((lonely / "libvxdisplay.so").string()), std::string::npos) << log;
  EXPECT_TRUE(X().Stack().empty());
}

}  // namespace
