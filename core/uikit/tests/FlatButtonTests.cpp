// The flat toolbar button: hover tracking as a repeater, its faces and
// icons, and its data tags.

#include <memory>

#include "core/twain/CapabilityIds.h"
#include "core/twain/CapabilityStore.h"
#include "core/uikit/CFlatButton.h"
#include "core/uikit/CIconDB.h"
#include "core/uikit/UIKitClasses.h"
#include "core/uikit/tests/UIKitFixture.h"
#include "platform/classlib/UDrawingState.h"
#include "platform/quickdraw/QuickDraw.h"
#include "platform/windowmgr/Controls.h"

namespace {

// Icon numbers, not colours: at their centre the icons show red, green and blue at 0xCC, which is
// how the tests tell which one was drawn.
constexpr long kRed = 2900, kGreen = 2901, kBlue = 2902;

// A window of flat buttons, built after the icon registry, as the
// controller does it.
struct FlatButtons {
  // The members are built in this order: the session first, then the layouts file, then the
  // registry that takes the file's number. The destructor body deletes the window before it closes
  // the file, while the registry still exists.
  kit::TestSession s{"uikit_tests.rsrc"};
  SInt16 layouts = vx::OpenResourceFile(UIKIT_LAYOUTS, false);
  CIconDB db{Fcc("UIof"), layouts};
  LWindow* w = nullptr;

  explicit FlatButtons(ResIDT layout = 2820) {
    s.HoldClock();
    const long ids[] = {kRed, kGreen, kBlue};
    // The count has to match the array. The icons are registered before CreateWindow, so buttons
    // can find them while the window is built.
    db.RegisterIcons(3, ids);
    RegisterUIKitClasses();
    w = LWindow::CreateWindow(layout, s.Top());
    w->Show();
    w->Activate();
  }
  ~FlatButtons() {
    delete w;
    if (layouts != -1) CloseResFile(layouts);
  }

  CFlatButton* Button(const char* id) const {
    return dynamic_cast<CFlatButton*>(w->FindPaneByID(kit::PaneID(id)));
  }
  // Goes through Button without a null check, so the id has to name a flat button.
  CFlatButtonImp* Imp(const char* id) const {
    return dynamic_cast<CFlatButtonImp*>(Button(id)->GetControlImp());
  }
  Rect Frame(const char* id) const {
    Rect r{};
    Button(id)->CalcPortFrameRect(r);
    return r;
  }
  // One repeater call with the mouse at a point of the window's port.
  void MouseAt(const char* id, SInt16 h, SInt16 v) const {
    // Calls SpendTime directly with a made-up null event, so the test decides where the mouse is
    // and when the button looks. The point is given in port coordinates, like Frame's rectangle,
    // and turned into global ones as an event carries them.
    EventRecord e{};
    e.what = nullEvent;
    e.where = {v, h};
    w->PortToGlobalPoint(e.where);
    Button(id)->SpendTime(e);
  }
  void MouseInside(const char* id) const {
    Rect f = Frame(id);
    MouseAt(id, SInt16(f.left + 3), SInt16(f.top + 3));
  }
  // Five pixels left of the frame, at the same height as the inside point.
  void MouseOutside(const char* id) const {
    Rect f = Frame(id);
    MouseAt(id, SInt16(f.left - 5), SInt16(f.top + 3));
  }
  // The grey at a point of the window (red for colours).
  int Grey(SInt16 h, SInt16 v) const { return kit::PixelAt(w->GetMacPort(), h, v).red >> 8; }
  RGBColor Colour(SInt16 h, SInt16 v) const { return kit::PixelAt(w->GetMacPort(), h, v); }
  void ShowIcon(const char* id, long icon) const { UIcons::SetIcon(w, kit::PaneID(id), icon); }
};

// A capability store holding only the frame mode.
struct FrameMode {
  // Sets the mode for as long as the object lives. It is not passed to the buttons; having it in
  // scope is enough.
  explicit FrameMode(TW_UINT32 on) : value(on) {
    const SMakeCapParam row{kCapThumbnail, TWON_ONEVALUE, TWTY_BOOL, &value, 0, kNoCapHandler};
    store.MakeCapability(&row, 1);
  }
  // The capability row points at this member, so it is declared before store: built first and
  // destroyed last.
  TW_UINT32 value;
  CCapMgr store;
};

// Compares the high bytes of the 16-bit components, so 0xCCCC matches 0xCC.
bool IsColour(const RGBColor& c, int r, int g, int b) {
  return c.red >> 8 == r && c.green >> 8 == g && c.blue >> 8 == b;
}

}  // namespace

TEST(FlatButton, ABevelShowsOnlyWhileTheMouseIsOverItsOwnWindow) {
  FlatButtons t;
  CFlatButton* b = t.Button("Flat");
  ASSERT_TRUE(b);
  EXPECT_TRUE(b->IsRepeating());
  EXPECT_FALSE(b->IsHovering());
  Rect f = t.Frame("Flat");
  EXPECT_EQ(t.Grey(f.left, f.top), 0xFF) << "no bevel, the window's white";
  // This corner is the telling one: a hovered bevel is 0x88 here, while its top left is 0xFF, just
  // like the bare window.
  EXPECT_EQ(t.Grey(SInt16(f.right - 1), SInt16(f.bottom - 1)), 0xFF);

  std::unique_ptr<LWindow> cover(LWindow::CreateWindow(2821, t.s.Top()));
  cover->Show();
  ASSERT_TRUE(t.w->IsActive()) << "a palette leaves the document active";
  t.MouseInside("Flat");
  EXPECT_TRUE(b->IsHovering());
  // The palette covers the button's right half: there the mouse is over
  // another window.
  t.MouseAt("Flat", SInt16(f.right - 3), SInt16(f.top + 3));
  EXPECT_FALSE(b->IsHovering());
  EXPECT_EQ(t.Grey(SInt16(f.right - 1), SInt16(f.bottom - 1)), 0xFF);
  // A second call at the same covered point must not bring the hover back.
  t.MouseAt("Flat", SInt16(f.right - 3), SInt16(f.top + 3));
  EXPECT_FALSE(b->IsHovering());

  // Inside, then far away by the next call: cleared at once.
  t.MouseInside("Flat");
  // No call comes in between, so the button has to notice the jump from this single position.
  t.MouseAt("Flat", 190, 90);
  EXPECT_FALSE(b->IsHovering());
  EXPECT_EQ(t.Grey(SInt16(f.right - 1), SInt16(f.bottom - 1)), 0xFF);
}

// Hovered, the bevel is light at the top and left and dark at the bottom and right; pushed, the
// top and left are the darker sides. The two corners where light meets dark have a grey of their
// own.
TEST(FlatButton, HoveredAndPushedFacesHaveTheirGreys) {
  FlatButtons t;
  t.ShowIcon("Togl", kRed);
  t.MouseInside("Togl");
  const Rect f = t.Frame("Togl");
  // Right and bottom of a Rect lie one past the last pixel, hence the - 1. Ten pixels along each
  // edge is clear of the corners.
  const SInt16 l = f.left, tp = f.top, r = SInt16(f.right - 1), bt = SInt16(f.bottom - 1);
  const SInt16 mh = SInt16(l + 10), mv = SInt16(tp + 10);
  struct Pixel {
    const char* where;
    SInt16 h, v;
    int hovered, pushed;
  } pixels[] = {
      {"top left", l, tp, 0xFF, 0x55},
      {"top", mh, tp, 0xFF, 0x55},
      {"left", l, mv, 0xFF, 0x55},
      {"bottom", mh, bt, 0x88, 0x99},
      {"right", r, mv, 0x88, 0x99},
      {"bottom right", r, bt, 0x88, 0x99},
      {"top right", r, tp, 0xBB, 0x77},
      {"bottom left", l, bt, 0xBB, 0x77},
      {"face", SInt16(l + 1), SInt16(tp + 1), 0xFF, 0x99},  // black at 0x6666 over white
  };
  for (const Pixel& p : pixels) EXPECT_EQ(t.Grey(p.h, p.v), p.hovered) << "hovered " << p.where;
  // Puts the button into its pushed face without a click; the third argument is false in each use
  // here.
  t.Imp("Togl")->HotSpotAction(1, true, false);
  for (const Pixel& p : pixels) EXPECT_EQ(t.Grey(p.h, p.v), p.pushed) << "pushed " << p.where;
  EXPECT_EQ(t.Imp("Togl")->GetIconTransform(), kTransformSelected);
}

TEST(FlatButton, ADisabledButtonKeepsItsHoverUntilEnabledAgain) {
  FlatButtons t;
  FrameMode frames(1);
  t.ShowIcon("Flat", kRed);
  CFlatButton* b = t.Button("Flat");
  const Rect f = t.Frame("Flat");
  const SInt16 mh = SInt16((f.left + f.right) / 2), mv = SInt16((f.top + f.bottom) / 2);
  t.MouseInside("Flat");
  ASSERT_TRUE(b->IsHovering());
  EXPECT_TRUE(IsColour(t.Colour(mh, mv), 0, 0xCC, 0)) << "the hover icon";

  // From here SpendTime must leave the hover alone, so moving the mouse out changes nothing until
  // the button is enabled.
  b->Disable();
  t.MouseOutside("Flat");
  EXPECT_TRUE(b->IsHovering()) << "frozen while disabled";
  b->Draw(nullptr);
  EXPECT_EQ(t.Grey(f.left, f.top), 0xFF) << "dimmed: no bevel";
  EXPECT_EQ(t.Grey(SInt16(f.right - 1), SInt16(f.bottom - 1)), 0xFF);
  EXPECT_EQ(t.Imp("Flat")->GetIconTransform(), kTransformDisabled);
  // Dimming changes the colours, so the test only rules out the normal icon's red instead of
  // naming an exact value.
  EXPECT_FALSE(IsColour(t.Colour(mh, mv), 0xCC, 0, 0)) << "still the hover icon, not the normal";

  b->Enable();
  // Enabling alone does not reread the mouse, which is still outside; the hover ends with the next
  // SpendTime.
  EXPECT_TRUE(b->IsHovering());
  t.MouseOutside("Flat");
  EXPECT_FALSE(b->IsHovering()) << "the next call reads the mouse";
  EXPECT_TRUE(IsColour(t.Colour(mh, mv), 0xCC, 0, 0));
}

TEST(FlatButton, TheFrameModeChoosesBetweenTheHoverIcons) {
  FlatButtons t;
  t.ShowIcon("Flat", kRed);
  const Rect f = t.Frame("Flat");
  const SInt16 mh = SInt16((f.left + f.right) / 2), mv = SInt16((f.top + f.bottom) / 2);
  struct Case {
    TW_UINT32 frames;
    int r, g, b;
  } cases[] = {{1, 0, 0xCC, 0}, {0, 0, 0, 0xCC}};
  for (const Case& c : cases) {
    // Made anew for each case and gone at its end. With the same normal icon, mode 1 must show the
    // green hover icon and mode 0 the blue one.
    FrameMode mode(c.frames);
    t.MouseInside("Flat");
    t.Button("Flat")->Draw(nullptr);
    EXPECT_TRUE(IsColour(t.Colour(mh, mv), c.r, c.g, c.b)) << "frame mode " << c.frames;
    // Leaves the button without hover, so the second case starts like the first.
    t.MouseOutside("Flat");
    EXPECT_TRUE(IsColour(t.Colour(mh, mv), 0xCC, 0, 0)) << "the normal icon again";
  }
}

TEST(FlatButton, AClickClearsTheHoverUntilTheNextRepeaterCall) {
  FlatButtons t;
  kit::Recorder heard(*t.w);
  t.MouseInside("Flat");
  ASSERT_TRUE(t.s.Click(t.w, "Flat"));
  t.s.Pump(1);
  EXPECT_EQ(heard.Messages(), std::vector<MessageT>{MessageT(Fcc("Flat"))});
  EXPECT_TRUE(t.Button("Flat")->IsHovering()) << "the pass's repeaters saw the mouse there";

  // The pump has already set the hover again, so the clearing is checked by calling DoneTracking
  // directly, with no repeater call after it.
  t.Imp("Flat")->DoneTracking(1, true);
  EXPECT_FALSE(t.Button("Flat")->IsHovering());
  t.MouseInside("Flat");
  EXPECT_TRUE(t.Button("Flat")->IsHovering());
}

// Norm is left alone, Hovr and Push get the mouse, and Push is then pressed. Dimd comes disabled
// from the layout, since nothing here disables it.
TEST(FlatButton, TheFourLooksMatchTheirGolden) {
  FlatButtons t(2822);
  for (const char* id : {"Norm", "Hovr", "Push", "Dimd"}) t.ShowIcon(id, kRed);
  t.MouseInside("Hovr");
  t.MouseInside("Push");
  t.Imp("Push")->HotSpotAction(1, true, false);
  ASSERT_TRUE(t.Button("Hovr")->IsHovering());
  ASSERT_FALSE(t.Button("Dimd")->IsEnabled());
  EXPECT_TRUE(t.s.MatchesGolden(t.w, "core/uikit/tests/golden/flat-button-looks"))
      << "normal, hovered, pushed and dimmed, left to right";
}

TEST(FlatButton, AnIconIsCentredOnTheFrameNotTheFace) {
  FlatButtons t;
  t.ShowIcon("Flat", kRed);
  Rect frame{}, graphic{};
  t.Button("Flat")->CalcLocalFrameRect(frame);
  t.Imp("Flat")->CalcLocalGraphicRect(graphic);
  // Half of 31 rounds down to 15, and taking off half the icon's 32 gives -1: the icon starts one
  // pixel above the frame instead of being cut or shifted to fit.
  EXPECT_EQ(graphic.top, frame.top - 1) << "31 high, 32 x 32: 15 - 16";
  EXPECT_EQ(graphic.left, frame.left + 20 - 16);
  EXPECT_EQ(graphic.bottom - graphic.top, 32);
  t.ShowIcon("Togl", kRed);
  t.Imp("Togl")->CalcLocalGraphicRect(graphic);
  EXPECT_EQ(graphic.right - graphic.left, 16) << "icon size 0 is 16 x 16";
}

// Content that is an icon reference replaces the normal icon; another content type is stored but
// leaves that icon as it was.
TEST(FlatButton, DataTags) {
  FlatButtons t;
  CFlatButton* b = t.Button("Flat");
  IconRef normal = b->GetNormalIcon();
  ASSERT_NE(normal, nullptr);
  ControlButtonContentInfo content{};
  content.contentType = kControlContentCIconHandle;
  content.u.cIconHandle = nullptr;
  b->SetDataTag(0, kControlBevelButtonContentTag, sizeof content, &content);
  EXPECT_EQ(b->GetNormalIcon(), normal) << "a colour icon goes to the bevel button";
  EXPECT_EQ(t.Imp("Flat")->GetContentType(), kControlContentCIconHandle);

  content.contentType = kControlContentIconRef;
  content.u.iconRef = t.db.GetIcon(kBlue);
  b->SetDataTag(0, kControlBevelButtonContentTag, sizeof content, &content);
  EXPECT_EQ(b->GetNormalIcon(), t.db.GetIcon(kBlue));
  // The tag sets only the normal icon, so the hover icon is not kBlue too.
  EXPECT_EQ(b->GetHoverIcon(), t.db.GetIcon(kGreen));

  // 1 is never used as a handle, only as a mark that would show if the call wrote to it. For this
  // tag the call reports size 0 instead.
  MenuHandle menu = reinterpret_cast<MenuHandle>(1);
  Size size = -1;
  b->GetDataTag(0, kControlBevelButtonMenuHandleTag, sizeof menu, &menu, &size);
  EXPECT_EQ(size, 0);
  EXPECT_EQ(menu, reinterpret_cast<MenuHandle>(1)) << "nothing written";
  // -1 is a mark as well; here the value must be written, and the size is that of an SInt16.
  SInt16 item = -1;
  b->SetCurrentMenuItem(3);
  b->GetDataTag(0, kControlBevelButtonMenuValueTag, sizeof item, &item, &size);
  EXPECT_EQ(size, 2);
  EXPECT_EQ(item, 3);

  RGBColor fore{}, back{};
  // Both colours start as zero, so only the white background proves that the call wrote something.
  EXPECT_TRUE(t.Imp("Flat")->GetForeAndBackColors(&fore, &back));
  EXPECT_EQ(fore.red, 0);
  EXPECT_EQ(back.red, 0xFFFF);
}
