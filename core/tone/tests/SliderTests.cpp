// The icon slider on a 270-pixel test window, values 0 to 255: geometry,
// clicks on the track, drags past the ends, stored values and its looks.
#include <gtest/gtest.h>

#include "core/tone/CVXSlider.h"
#include "core/tone/tests/TonePaneFixture.h"
#include "platform/testsupport/ThrownCode.h"

namespace {

using tonetest::Heard;
using tonetest::PaneWindow;

// slider is declared before heard, which is built from it.
struct Slider : PaneWindow {
  CVXSlider* slider;
  Rect f;
  Heard<long> heard;
  const MessageT id = kit::PaneID("Sldr");
  Slider()
      : PaneWindow(3914), slider(Find<CVXSlider>("Sldr")), f(PortFrame("Sldr")), heard(slider) {}
  // The port point of a value's position, at the thumb's middle height.
  Point At(long value) const { return Point{SInt16(f.top + 8), SInt16(f.left + value + 7)}; }
};

using Got = std::vector<Heard<long>::Message>;

TEST(IconSlider, ValueAndPositionMapOneToOne) {
  Slider t;
  Rect local;
  t.slider->CalcLocalFrameRect(local);
  // A value lies 7 pixels plus itself from the frame's left, so 255 is at 262 of 270. Both ends
  // and their neighbours are tried, since rounding would show there first.
  for (long v : {0L, 1L, 128L, 254L, 255L}) {
    SCOPED_TRACE(v);
    EXPECT_EQ(t.slider->LPtoDP(v) - local.left, v + 7);
    EXPECT_EQ(t.slider->DPtoLP(local.left + v + 7), v);
  }
  EXPECT_EQ(t.slider->DPtoLP(local.left - 50), 0);
  EXPECT_EQ(t.slider->DPtoLP(local.right + 50), 255);
  Rect handle;
  t.slider->GetHandleRect(handle, 100);
  // The thumb is 15 pixels wide and not centred: value 100 sits at 107, and the thumb runs from 99
  // up to but not including 114.
  EXPECT_EQ(handle.left - local.left, 107 - 8);
  EXPECT_EQ(handle.right - local.left, 107 + 7);
}

TEST(IconSlider, AClickOnTheTrackJumpsThereAndAStillReleaseAddsNothing) {
  Slider t;
  ASSERT_EQ(t.slider->GetValue(), 128);
  t.Click(t.At(50));
  EXPECT_EQ(t.slider->GetValue(), 50);
  // Exactly one message: the jump is heard at the press, and the release at the same spot gives
  // neither a second value nor an end message.
  EXPECT_EQ(t.heard.got, (Got{{t.id, 50}}));
}

TEST(IconSlider, ADragPastEitherEndClampsAndEndsWithANullBroadcast) {
  for (auto [to, value] : {std::pair<SInt16, long>{-60, 0}, {400, 255}}) {
    SCOPED_TRACE(value);
    Slider t;
    t.Drag(t.At(128), Point{SInt16(t.f.top + 8), SInt16(t.f.left + to)}, 3);
    EXPECT_EQ(t.slider->GetValue(), value);
    // Stops the test here if too little was heard, because the next line indexes the last message
    // but one.
    ASSERT_GE(t.heard.got.size(), 2u);
    EXPECT_EQ(t.heard.got[t.heard.got.size() - 2].value, value);
    // The closing broadcast has no value to point to, which the listener records as -1. The
    // clamped value must come just before it.
    EXPECT_EQ(t.heard.got.back(), (Heard<long>::Message{t.id, -1}));
  }
}

TEST(IconSlider, SetValueStoresAnyValueSilently) {
  Slider t;
  // 300 lies above the range that clicks and drags are held to; the setter leaves such checks to
  // its caller.
  t.slider->SetValue(300);
  EXPECT_EQ(t.slider->GetValue(), 300);
  EXPECT_TRUE(t.heard.got.empty());
}

TEST(IconSlider, TheThumbLooksDisabledUntilEnabledAndActive) {
  Slider t;
  // Near the thumb's top left corner.
  const Point thumb{SInt16(t.f.top + 1), SInt16(t.f.left + 128 + 7 - 6)};
  const RGBColor normal = t.Pixel(thumb.h, thumb.v);
  // Halfway between the colour and white, with the fraction dropped.
  auto dimmed = [](UInt16 c) { return ((c >> 8) + 255) / 2; };
  auto isDimmed = [&] {
    const RGBColor now = t.Pixel(thumb.h, thumb.v);
    return (now.red >> 8) == dimmed(normal.red) && (now.green >> 8) == dimmed(normal.green) &&
           (now.blue >> 8) == dimmed(normal.blue);
  };
  ASSERT_FALSE(isDimmed());
  t.slider->Disable();
  t.s.Pump(1);
  EXPECT_TRUE(isDimmed());
  EXPECT_TRUE(t.s.MatchesGolden(t.w, "core/tone/tests/golden/slider-disabled"));
  // The window is made inactive before the slider is enabled, so the thumb stays dimmed for a
  // different reason than in the step before.
  t.w->Deactivate();
  t.slider->Enable();
  t.s.Pump(1);
  EXPECT_TRUE(isDimmed());
  t.w->Activate();
  t.s.Pump(1);
  EXPECT_FALSE(isDimmed());
  EXPECT_TRUE(t.s.MatchesGolden(t.w, "core/tone/tests/golden/slider-enabled"));
}

TEST(IconSlider, WithoutItsIconTheSliderIsNotBuilt) {
  PaneWindow t(0, tonetest::Icons::missing);
  // The delete covers the case where the window is built in spite of the lack of an icon; normally
  // the exception comes first.
  EXPECT_EQ(vx::ThrownCode([&] { delete LWindow::CreateWindow(3914, t.s.Top()); }), memFullErr);
}

}  // namespace
