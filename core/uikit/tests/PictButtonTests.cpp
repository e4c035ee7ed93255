// The picture button: its hot part from the mask picture, hit test,
// tracking, looks and result.

#include "core/uikit/CPictButton.h"
#include "core/uikit/UIKitClasses.h"
#include "core/uikit/tests/UIKitFixture.h"
#include "platform/classlib/URegistrar.h"
#include "platform/events/Input.h"
#include "platform/quickdraw/QuickDraw.h"

namespace {

// Lets a test press the button without a mouse.
class PressablePictButton : public CPictButton {
 public:
  // Sharing the base's class ID lets the layouts create this class wherever they name a picture
  // button.
  static constexpr ClassIDT class_ID = CPictButton::class_ID;
  explicit PressablePictButton(LStream* inStream) : CPictButton(inStream) {}
  using CPictButton::HotSpotAction;
};

struct PictButtons {
  kit::TestSession s{"uikit_tests.rsrc"};
  // Gives -1 when the file cannot be opened, and the destructor then has nothing to close.
  SInt16 layouts = vx::OpenResourceFile(UIKIT_LAYOUTS, false);
  LWindow* w = nullptr;

  explicit PictButtons(ResIDT layout = 2830) {
    s.HoldClock();
    RegisterUIKitClasses();
    // Must follow RegisterUIKitClasses: the later registration takes over the shared ID. The other
    // way round, the layouts would build plain buttons and Button would return null.
    RegisterClass_(PressablePictButton);
    w = LWindow::CreateWindow(layout, s.Top());
    w->Show();
    // An inactive window shows its buttons dimmed, so it is activated before any test reads a
    // normal look.
    w->Activate();
    s.Pump(1);
  }
  ~PictButtons() {
    // The window goes before the resource file that its layout came from is closed.
    delete w;
    if (layouts != -1) CloseResFile(layouts);
  }

  PressablePictButton* Button(const char* id) const {
    return dynamic_cast<PressablePictButton*>(w->FindPaneByID(kit::PaneID(id)));
  }
  // A point of the picture (its own coordinates) in the window's port.
  Point At(const char* id, SInt16 h, SInt16 v) const {
    Rect f{};
    Button(id)->CalcPortFrameRect(f);
    // A Point lists v before h. For a frame at top 100, left 20, the picture point h 12, v 30
    // becomes {130, 32}.
    return {SInt16(f.top + v), SInt16(f.left + h)};
  }
  Point Global(Point port) const {
    // Converts the by-value copy in place, so the caller's point stays in port coordinates.
    w->PortToGlobalPoint(port);
    return port;
  }
  void ClickAt(const char* id, SInt16 h, SInt16 v) {
    kit::Input::Click(Global(At(id, h, v)));
    s.Pump(3);  // the press, and the release it leaves behind
  }
  RGBColor Pixel(const char* id, SInt16 h, SInt16 v) const {
    Point p = At(id, h, v);
    return kit::PixelAt(w->GetMacPort(), p.h, p.v);
  }
};

// In the picture: the L's upright (black in the mask), the white corner
// above its foot (inside the L's bounds), and the picture's top left
// (outside them).
constexpr SInt16 kHotH = 12, kHotV = 30;  // below the title
// The mask's bounds run from 10 to 50 across and from 8 to 32 down. This point lies within them,
// while 3, 3 lies outside on both axes.
constexpr SInt16 kWhiteInBoundsH = 40, kWhiteInBoundsV = 12;
constexpr SInt16 kOutsideH = 3, kOutsideV = 3;

// Compares the high byte of each component only, so 0xEEEE and 0xEE00 count as the same colour.
bool Same(const RGBColor& a, const RGBColor& b) {
  return a.red >> 8 == b.red >> 8 && a.green >> 8 == b.green >> 8 && a.blue >> 8 == b.blue >> 8;
}

}  // namespace

TEST(PictButton, TheMasksBoundingRectangleTakesTheClicks) {
  PictButtons t;
  kit::Recorder heard(*t.w);
  Rect hot{};
  GetRegionBounds(t.Button("Pict")->GetHotRegion(), &hot);
  EXPECT_EQ(hot.top, 8);
  EXPECT_EQ(hot.left, 10);
  EXPECT_EQ(hot.bottom, 32);
  EXPECT_EQ(hot.right, 50);

  t.ClickAt("Pict", kOutsideH, kOutsideV);
  EXPECT_TRUE(heard.Messages().empty()) << "outside the mask's black pixels' bounds";
  t.ClickAt("Pict", kWhiteInBoundsH, kWhiteInBoundsV);
  EXPECT_EQ(heard.Messages(), std::vector<MessageT>{MessageT(Fcc("Pict"))})
      << "a white pixel inside the bounds";
  // A click sends the button's message but does not toggle it.
  EXPECT_EQ(t.Button("Pict")->GetValue(), 0) << "the value stays";
  EXPECT_EQ(t.Button("Pict")->GetLook(), CPictButton::kLookNormal);

  // Without a mask the whole frame is live.
  t.ClickAt("NoMk", kOutsideH, kOutsideV);
  EXPECT_EQ(heard.Messages().back(), MessageT(Fcc("NoMk")));
  // A null region means that there is no mask, and the hit test then takes the whole frame.
  EXPECT_EQ(t.Button("NoMk")->GetHotRegion(), nullptr);
}

TEST(PictButton, DraggingOutReleasesTheLookAndBroadcastsNothing) {
  PictButtons t;
  kit::Recorder heard(*t.w);
  const RGBColor normal = t.Pixel("Pict", kHotH, kHotV);
  // The arguments are the hot spot, whether the mouse is inside now, and whether it was inside
  // before. True then false is entering; false then true, below, is leaving.
  t.Button("Pict")->HotSpotAction(1, true, false);
  EXPECT_EQ(t.Button("Pict")->GetLook(), CPictButton::kLookPressed);
  EXPECT_FALSE(Same(t.Pixel("Pict", kHotH, kHotV), normal)) << "the hot part darkens";
  EXPECT_LT(t.Pixel("Pict", kHotH, kHotV).blue, normal.blue);
  EXPECT_TRUE(Same(t.Pixel("Pict", kOutsideH, kOutsideV), t.Pixel("NoMk", kOutsideH, kOutsideV)))
      << "the rest of the picture stays";
  t.Button("Pict")->HotSpotAction(1, false, true);
  EXPECT_TRUE(Same(t.Pixel("Pict", kHotH, kHotV), normal)) << "normal again at once";

  // The end point 55, 36 is beyond the hot part's right edge at 50 and its bottom at 32, so the
  // release counts as outside.
  kit::Input::Drag(t.Global(t.At("Pict", kHotH, kHotV)), t.Global(t.At("Pict", 55, 36)), 3);
  t.s.Pump(1);
  EXPECT_TRUE(heard.Messages().empty());
  EXPECT_EQ(t.Button("Pict")->GetLook(), CPictButton::kLookNormal);
  EXPECT_TRUE(Same(t.Pixel("Pict", kHotH, kHotV), normal));
}

TEST(PictButton, LooksFollowEnablingAndActivation) {
  PictButtons t;
  CPictButton* b = t.Button("Pict");
  b->Disable();
  EXPECT_EQ(b->GetLook(), CPictButton::kLookDimmed);
  b->Enable();
  EXPECT_EQ(b->GetLook(), CPictButton::kLookNormal);

  t.w->Deactivate();
  EXPECT_EQ(b->GetLook(), CPictButton::kLookDimmed);
  // Disabled while the window is inactive, so activation alone must not bring the normal look
  // back. Only Enable does, once the window is active.
  b->Disable();
  t.w->Activate();
  EXPECT_EQ(b->GetLook(), CPictButton::kLookDimmed) << "activated while disabled";
  b->Enable();
  EXPECT_EQ(b->GetLook(), CPictButton::kLookNormal);
}

TEST(PictButton, ADimmedButtonShowsOnlyItsHotPartWashedOut) {
  PictButtons t;
  const RGBColor hot = t.Pixel("Pict", kHotH, kHotV);
  const RGBColor rest = t.Pixel("Pict", kOutsideH, kOutsideV);
  const RGBColor white{0xFFFF, 0xFFFF, 0xFFFF};
  // Without this the checks for white below would pass even if the picture had never been drawn
  // there.
  ASSERT_FALSE(Same(rest, white)) << "the picture is drawn outside the hot part";
  t.Button("Pict")->Disable();
  t.s.Pump(1);
  EXPECT_TRUE(Same(t.Pixel("Pict", kOutsideH, kOutsideV), white)) << "the window shows through";
  EXPECT_TRUE(Same(t.Pixel("Pict", kWhiteInBoundsH, kWhiteInBoundsV), white));
  const RGBColor dimmed = t.Pixel("Pict", kHotH, kHotV);
  EXPECT_GT(dimmed.red, hot.red) << "towards 0xEEEE";
  EXPECT_FALSE(Same(dimmed, white));

  // Without a mask the whole picture is dimmed.
  t.Button("NoMk")->Disable();
  t.s.Pump(1);
  // The point that turned white in the masked button is dimmed here, to the same colour as the
  // other button's hot part.
  EXPECT_TRUE(Same(t.Pixel("NoMk", kOutsideH, kOutsideV), dimmed));
}

TEST(PictButton, TheThreeLooksMatchTheirGolden) {
  PictButtons t(2832);
  t.Button("Dimd")->Disable();
  t.s.Pump(1);
  // Enters the pressed look directly, with no mouse held, so nothing releases it before the
  // comparison.
  t.Button("Pres")->HotSpotAction(1, true, false);
  ASSERT_EQ(t.Button("Pres")->GetLook(), CPictButton::kLookPressed);
  ASSERT_EQ(t.Button("Dimd")->GetLook(), CPictButton::kLookDimmed);
  EXPECT_TRUE(t.s.MatchesGolden(t.w, "core/uikit/tests/golden/picture-button-looks"))
      << "normal, pressed and dimmed, left to right";
}
