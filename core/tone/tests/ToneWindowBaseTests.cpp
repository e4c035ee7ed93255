// The tone window base: binding to the model, the latent flag the main window
// reopens windows by, and the common controls, each skipped when missing.
#include <gtest/gtest.h>

#include <memory>

#include "core/tone/CAdvTone.h"
#include "core/tone/CToneWindow.h"
#include "core/tone/tests/support/ToneTestSupport.h"
#include "core/uikit/UIKitClasses.h"
#include "platform/testsupport/ThrownCode.h"
#include "platform/uitest/TestSession.h"

namespace {

using tonetest::TestToneWindow;

// Exercises the tone window base through a test window that records its initializations, channels
// and resets. The constructor registers the window classes before Make builds a window from a
// layout and hands it to the caller. Each test declares the session first, so its windows are
// destroyed before the session ends.
struct Windows {
  kit::TestSession s{"tone_tests.rsrc"};
  Windows() {
    RegisterUIKitClasses();
    TestToneWindow::Register();
    CVXWindow::Initialize();
  }
  std::unique_ptr<TestToneWindow> Make(ResIDT id) {
    auto* w = dynamic_cast<TestToneWindow*>(LWindow::CreateWindow(id, s.Top()));
    EXPECT_NE(w, nullptr);
    return std::unique_ptr<TestToneWindow>(w);
  }
};

TEST(ToneWindowBase, BindsToTheModelAndKeepsTheLatentFlagUntilShownOrClosed) {
  Windows k;
  // The window holds a pointer to this model, so the model is declared first and outlives it.
  CAdvTone tone(nullptr);
  auto window = k.Make(3900);
  EXPECT_FALSE(window->GetLatentVisible());
  window->Initialize(&tone, nullptr);
  EXPECT_EQ(window->GetAdvTone(), &tone);
  EXPECT_EQ(window->initialized, 1);

  window->SetLatentVisible(true);
  window->Show();
  EXPECT_TRUE(window->IsVisible());
  EXPECT_FALSE(window->GetLatentVisible());  // showing clears it

  // Set again because showing cleared it; otherwise the check after closing would prove nothing.
  window->SetLatentVisible(true);
  window->ListenToMessage(Fcc("Clse"), nullptr);
  EXPECT_FALSE(window->IsVisible());
  EXPECT_FALSE(window->GetLatentVisible());

  // The channel is passed by pointer, and the window must record the value 4 it points at.
  SInt32 blue = 4;
  window->ListenToMessage(Fcc("Chnl"), &blue);
  window->ListenToMessage(Fcc("Rset"), nullptr);
  EXPECT_EQ(window->channels, (std::vector<long>{4}));
  EXPECT_EQ(window->resets, 1);
}

TEST(ToneWindowBase, CommonPanesAreSkippedWhenMissing) {
  Windows k;
  auto full = k.Make(3900);
  auto bare = k.Make(3901);
  EXPECT_TRUE(full->IsViewExpanded());
  EXPECT_FALSE(bare->IsViewExpanded());
  // Without a part to fold the expand control only keeps the state.
  EXPECT_EQ(vx::ThrownCode([&] { full->ExpandView(false); }), noErr);
  EXPECT_FALSE(full->IsViewExpanded());
  EXPECT_EQ(vx::ThrownCode([&] {
              bare->ExpandView(true);
              bare->ChangeToneMode(0);
              bare->ListenToMessage(Fcc("vExp"), nullptr);
            }),
            noErr);
  // Still false after ExpandView(true), whereas the full window took the state it was given.
  EXPECT_FALSE(bare->IsViewExpanded());
}

}  // namespace
