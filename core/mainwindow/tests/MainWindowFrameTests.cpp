// The scanning window as a window: where the preview pane goes inside the
// preview frame, where the window goes on the screen, what its clicks in the
// corner and the close box do, when it draws, and the zoom queries.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/base/MessageQueue.h"
#include "core/device/CScanner.h"
#include "core/mainwindow/CVellumixUI.h"
#include "core/tone/CToneWindow.h"
#include "core/twain/CIop.h"
#include "core/twain/CapabilityIds.h"
#include "core/twain/CapabilityStore.h"
#include "core/uikit/UIKitClasses.h"
#include "platform/classlib/UDrawingState.h"
#include "platform/classlib/URegistrar.h"
#include "platform/events/Input.h"
#include "platform/quickdraw/Ports.h"
#include "platform/quickdraw/Regions.h"
#include "platform/resources/Resources.h"
#include "platform/uitest/TestSession.h"
#include "platform/windowmgr/Windows.h"

// Sets the window's state that the preview and the pages would set.
class CVellumixUIFrameTestAccess {
 public:
  // The setters write the private fields directly, so nothing is laid out again by them; a test
  // calls CalcFrameRect or the query it checks afterwards. The pointers are stored as given, so
  // what they point to must outlive its use by the window or be taken out again with null.
  static void SetPreviewFrame(CVellumixUI* ui, TRect<double> r) { ui->mPreviewFrameRect = r; }
  static void SetRulersShown(CVellumixUI* ui, bool on) { ui->mRulersShown = on; }
  static void SetAdvancedMode(CVellumixUI* ui, bool on) { ui->mAdvancedMode = on; }
  static void SetZoomMode(CVellumixUI* ui, UInt32 zoom) { ui->mZoomMode = zoom; }
  static void SetPreviewDPI(CVellumixUI* ui, UInt32 dpi) { ui->mPreviewDPI = dpi; }
  static void SetMainView(CVellumixUI* ui, CImageView* view) { ui->mMainView = view; }
  static void SetScanner(CVellumixUI* ui, CScanner* scanner) { ui->mScanner = scanner; }
  static void SetToneWindow(CVellumixUI* ui, int index, CToneWindow* w) {
    ui->mToneWindows[index] = w;
  }
};

namespace {

using Access = CVellumixUIFrameTestAccess;

// Both layouts are built by whichever class is registered under CVXWindow's id at that moment.
// That is how 9101 becomes the FrameProbe of the fixture and 9100 a CToneWindow in the test that
// needs one.
constexpr ResIDT kBareWindowID = 9100;
constexpr ResIDT kFrameWindowID = 9101;

// Writes down what the window hands on: the grow clicks, the background
// drawings, and the close flag at the moment the close command arrives, at
// which it deletes itself as the real close does.
class FrameProbe : public CVellumixUI {
 public:
  explicit FrameProbe(LStream* inStream) : CVellumixUI(inStream) {}

  // The frame alone: its layout has no pages, tools or palette to set up.
  void FinishCreateSelf() override { LWindow::FinishCreateSelf(); }

  // Commands other than the close go on to the real window. The close flag is copied before the
  // delete, and after it the method returns a constant and touches no member. The counters are
  // static because they are read when the window is gone. A test that lets this run must clear the
  // fixture's pointer first, or TearDown would delete the window twice.
  Boolean ObeyCommand(CommandT inCommand, void* ioParam) override {
    if (inCommand != cmd_Close) return CVellumixUI::ObeyCommand(inCommand, ioParam);
    closeFlagAtClose = CIop::sUICloseFlag;
    ++closes;
    delete this;
    return true;
  }
  void ClickInGrow(const EventRecord&) override { ++grows; }
  // TurnActivating has to be read in here, as it holds during the activation alone: the activation
  // test expects 1 at this point and false once Activate has returned.
  void ActivateSelf() override { activatingSeen = TurnActivating(); }
  void DrawSelf() override {
    ++draws;
    CVellumixUI::DrawSelf();
  }

  static inline int closes = 0;
  static inline int grows = 0;
  static inline int draws = 0;
  static inline UInt8 closeFlagAtClose = 0;
  // Minus one stands for "ActivateSelf has not run since the reset", so a call that saw the flag
  // off (0) can be told from no call.
  static inline int activatingSeen = -1;
};

// A scanner with nothing of a device, whose scan the test starts.
class IdleScanner : public CScanner {
 public:
  void SetFilmScanArea(TRect<UInt32>&) override {}
};

struct FrameWindow : ::testing::Test {
  // Declared first and so destroyed last: the capability store below goes while the session still
  // stands, and the window goes earlier still, in TearDown.
  kit::TestSession s{"mainwindow_tests.rsrc"};
  CCapMgr store;
  FrameProbe* ui = nullptr;

  void SetUp() override {
    // Reset before the window is built, so an activation during the building would show. The
    // counters further down are cleared after it, so whatever the building draws does not count.
    FrameProbe::activatingSeen = -1;
    store.MakeCapability(CCapMgr::sCapDesc, CCapMgr::sNumOfCapDesc);
    RegisterUIKitClasses();
    CVXWindow::Initialize();
    // A later registration under an id takes the place of the earlier one, so this comes after the
    // kit's own registration and before the window is created. The cast below yields null if
    // another class was built.
    RegisterClassID_(FrameProbe, CVXWindow::class_ID);
    ui = dynamic_cast<FrameProbe*>(LWindow::CreateWindow(kFrameWindowID, s.Top()));
    ASSERT_NE(ui, nullptr);
    FrameProbe::closes = FrameProbe::grows = FrameProbe::draws = 0;
    FrameProbe::closeFlagAtClose = 0;
    CIop::SetUICloseFlag(false);
  }
  void TearDown() override { delete ui; }

  static void Set(TW_UINT32 id, UInt32 value) {
    CCapMgr::SetCapValue(id, static_cast<CapValue>(value), -1);
  }
  // A missing pane is reported with its id and gives an empty rectangle, so the test goes on to
  // its other checks instead of crashing.
  Rect PortFrame(const char* pane) {
    Rect r{};
    LPane* p = ui->FindPaneByID(kit::PaneID(pane));
    EXPECT_NE(p, nullptr) << pane;
    if (p) p->CalcPortFrameRect(r);
    return r;
  }
  Rect Global() {
    Rect r;
    ui->GetGlobalBounds(r);
    return r;
  }
  // A Point holds the vertical coordinate first, hence the swap. The click handlers take global
  // coordinates, converted here with the window's present place, so a press made before a move
  // would miss its pixel.
  EventRecord PressAtPort(SInt16 h, SInt16 v) {
    EventRecord e{};
    e.what = mouseDown;
    e.where = Point{v, h};
    ui->PortToGlobalPoint(e.where);
    return e;
  }
};

// The numbers fit an area of 500 by 328 that begins 10 from the frame's left and 12 from its top,
// with the pane centred in it. A preview of 1200 by 600 is limited by the width: 500 wide, 250
// high, 12 + (328 - 250) / 2 = 51 down. Turned upright it is limited by the height: 328 high, 164
// wide, 10 + (500 - 164) / 2 = 178 across.
TEST_F(FrameWindow, ThePreviewPaneKeepsTheShapeOfThePreviewFrameInsideTheFrame) {
  struct Row {
    const char* what;
    UInt32 orientation;
    bool rulers;
    bool advanced;
    SInt16 width, height, dx, dy;  // the pane, and its place from the frame's corner
  };
  // The ruler row fits a band of 24: 500 - 24 = 476, half of it is 238, and with the band back the
  // pane is 262 high, at 12 + (328 - 262) / 2 = 45. The advanced row keeps the size and moves 14
  // down, as a top margin of 40 gives: 40 + (300 - 250) / 2 = 65.
  const Row rows[] = {
      {"twice as wide", 0, false, false, 500, 250, 10, 51},
      {"a quarter turn lays it out upright", 1, false, false, 164, 328, 178, 12},
      {"three quarters likewise", 3, false, false, 164, 328, 178, 12},
      {"a half turn does not", 2, false, false, 500, 250, 10, 51},
      {"the rulers' band is taken off and added back", 0, true, false, 500, 262, 10, 45},
      {"the advanced page's taller top margin", 0, false, true, 500, 250, 10, 65},
  };
  const Rect f = PortFrame("PFrm");
  // The rows' numbers hold for this frame size alone, so a changed layout stops the test here
  // instead of failing row by row.
  ASSERT_EQ(f.right - f.left, 522);
  ASSERT_EQ(f.bottom - f.top, 352);
  // TRect takes left, top, right, bottom, unlike Rect with its top, left, bottom, right. This is
  // 1200 wide and 600 high.
  Access::SetPreviewFrame(ui, TRect<double>(0, 0, 1200, 600));
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // A row sets all three inputs, so nothing carries over from the row before. CalcFrameRect has
    // to follow them, since it is what places the pane.
    Set(ICAP_ORIENTATION, r.orientation);
    Access::SetRulersShown(ui, r.rulers);
    Access::SetAdvancedMode(ui, r.advanced);
    ui->CalcFrameRect(false);
    const Rect p = PortFrame("Imge");
    EXPECT_EQ(p.right - p.left, r.width);
    EXPECT_EQ(p.bottom - p.top, r.height);
    EXPECT_EQ(p.left - f.left, r.dx);
    EXPECT_EQ(p.top - f.top, r.dy);
  }
}

TEST_F(FrameWindow, ATallFrameFitsTheHeightAndAGrownWindowLaysThePaneOutAgain) {
  Access::SetPreviewFrame(ui, TRect<double>(0, 0, 300, 900));
  ui->CalcFrameRect(false);
  Rect p = PortFrame("Imge");
  EXPECT_EQ(p.right - p.left, 109);  // trunc(328 / 3)
  EXPECT_EQ(p.bottom - p.top, 328);

  // Without bindings the frame keeps its size, so the pane keeps its own;
  // the rulers (none shown) follow.
  ui->ResizeFrameBy(40, 20, false);
  p = PortFrame("Imge");
  EXPECT_EQ(p.bottom - p.top, 328);
  EXPECT_FALSE(ui->HasAttribute(windAttr_SizeBox)) << "set only for the resize itself";
}

TEST_F(FrameWindow, AMovedWindowStaysOnTheScreenBelowTheMenuAndTitleBars) {
  Rect bar;
  ::GetWindowBounds(ui->GetMacWindow(), kWindowTitleBarRgn, &bar);
  // The highest place for the content is under the menu bar and the window's own title bar. The
  // bar is measured on the window, so the expected value follows its kind.
  const SInt16 top = SInt16(kit::kMenuBarHeight + (bar.bottom - bar.top));
  struct Row {
    const char* what;
    SInt16 width;  // of the content, before the move
    SInt16 h, v;
    UInt8 fit;
    Rect expected;  // global content bounds after it: top, left, bottom, right
  };
  // The screen is 1440 by 900, so the second row ends at 1440 - 860 = 580 and the third at 900 -
  // 468 = 432. A window of 1500 cannot fit: it goes to 0 and keeps its width unless the fit flag
  // is set, which cuts it to 1440.
  const Row rows[] = {
      {"inside", 860, 200, 300, false, {300, 200, 768, 1060}},
      {"past the right edge ends flush with it", 860, 1000, 300, false, {300, 580, 768, 1440}},
      {"past the bottom", 860, 100, 800, false, {432, 100, 900, 960}},
      {"above the top", 860, 100, 0, false, {top, 100, SInt16(top + 468), 960}},
      {"wider than the screen ends at its left edge", 1500, 300, 300, false, {300, 0, 768, 1500}},
      {"and fitted, is cut to the screen", 1500, 300, 300, true, {300, 0, 768, 1440}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // Sized anew before each move, because a fitted move changes the width.
    ui->ResizeWindowTo(r.width, 468);
    ui->MoveWindowInScreen(ui, r.h, r.v, r.fit);
    const Rect g = Global();
    EXPECT_EQ((std::vector<SInt16>{g.top, g.left, g.bottom, g.right}),
              (std::vector<SInt16>{r.expected.top, r.expected.left, r.expected.bottom,
                                   r.expected.right}));
  }
}

TEST_F(FrameWindow, CentringOnTheMainScreenAndTheStandardSizeKeepTheMinimumSize) {
  Rect bar;
  ::GetWindowBounds(ui->GetMacWindow(), kWindowTitleBarRgn, &bar);
  const SInt16 top = SInt16(kit::kMenuBarHeight + (bar.bottom - bar.top));
  const SInt16 height = SInt16(kit::kScreenHeight - top);

  Rect r{0, 0, 0, 0};  // empty: 90 % by 95 % of the screen
  // The percentages are cut to whole pixels: 1440 * 90 / 100 = 1296, which leaves 72 at either
  // side. With a title bar of 22 the free height is 856, of which 95 % is 813; half of the spare
  // 43 is 21, so the top is 44 + 21 = 65.
  CVellumixUI::GetCenterOfMainScreen(ui, r);
  const SInt16 w = SInt16(kit::kScreenWidth * 90 / 100);
  const SInt16 h = SInt16(height * 95 / 100);
  EXPECT_EQ((std::vector<SInt16>{r.top, r.left, r.bottom, r.right}),
            (std::vector<SInt16>{
                SInt16(top + (height - h) / 2), SInt16((kit::kScreenWidth - w) / 2),
                SInt16(top + (height - h) / 2 + h), SInt16((kit::kScreenWidth - w) / 2 + w)}));

  r = Rect{0, 0, 100, 200};  // smaller than the window's minimum of 700 x 400
  CVellumixUI::GetCenterOfMainScreen(ui, r);
  EXPECT_EQ(r.right - r.left, 700);
  EXPECT_EQ(r.bottom - r.top, 400);
  r = Rect{0, 0, 100, 200};  // no window: kept, below a title bar of 22
  CVellumixUI::GetCenterOfMainScreen(nullptr, r);
  EXPECT_EQ((std::vector<SInt16>{r.top, r.left, r.bottom, r.right}),
            (std::vector<SInt16>{SInt16(44 + (856 - 100) / 2), 620,
                                 SInt16(44 + (856 - 100) / 2 + 100), 820}));

  // A maximum below the minimum: the standard size still has the minimum.
  ui->SetMinMaxSize(Rect{400, 700, 300, 600});
  Rect screen{kit::kMenuBarHeight, 0, kit::kScreenHeight, kit::kScreenWidth};
  Rect standard;
  ui->CalcStandardBoundsForScreen(screen, standard);
  EXPECT_EQ(standard.right - standard.left, 700);
  EXPECT_EQ(standard.bottom - standard.top, 400);
}

TEST_F(FrameWindow, OnlyTheTenPixelCornerOfTheContentStartsAGrow) {
  Rect port;
  ui->CalcPortFrameRect(port);
  struct Row {
    const char* what;
    SInt16 h, v;
    int grows;
  };
  // The right and bottom edges lie just outside the content, so the corner runs from right - 10 to
  // right - 1 and right - 11 is the first miss. The last two rows are inside in one direction and
  // outside in the other, which is not enough.
  const Row rows[] = {
      {"inside the corner", SInt16(port.right - 5), SInt16(port.bottom - 5), 1},
      {"its top left pixel", SInt16(port.right - 10), SInt16(port.bottom - 10), 1},
      {"left of it", SInt16(port.right - 11), SInt16(port.bottom - 5), 0},
      {"above it", SInt16(port.right - 5), SInt16(port.bottom - 11), 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    FrameProbe::grows = 0;
    ui->ClickInContent(PressAtPort(r.h, r.v));
    EXPECT_EQ(FrameProbe::grows, r.grows);
  }
  // The title bar's press at the content's corner grows too; elsewhere it drags.
  FrameProbe::grows = 0;
  ui->ClickInTitleBar(PressAtPort(SInt16(port.right - 2), SInt16(port.bottom - 2)), inDrag);
  EXPECT_EQ(FrameProbe::grows, 1);
}

TEST_F(FrameWindow, TheCloseBoxSetsTheCloseFlagBeforeTheCloseCommandDeletesTheWindow) {
  ui->Show();
  const Rect box = kit::CloseBoxBounds(ui->GetMacWindow());
  const Point in{SInt16(box.top + 3), SInt16(box.left + 3)};
  const Point out{SInt16(box.top + 3), SInt16(box.right + 30)};

  // Dragged out of the box: nothing.
  kit::Input::Samples({{in, true, 0, {}}, {out, true, 0, {}}, {out, false, 0, {}}});
  EventRecord press{};
  press.what = mouseDown;
  press.where = in;
  // The mouse samples must be queued before this call, as the press is tracked from them inside it
  // until one has the button up.
  ui->ClickInGoAway(press);
  EXPECT_EQ(FrameProbe::closes, 0);
  EXPECT_EQ(CIop::sUICloseFlag, 0);

  // Released inside: the settings are saved (not here: the driver runs
  // without its full interface), the flag is set, then the command closes
  // (and here deletes) the window; the sanitizer watches that nothing of it
  // is touched after.
  Set(kCapUIOffMode, 1);
  kit::Input::Samples({{in, true, 0, {}}, {in, false, 0, {}}});
  FrameProbe* closing = ui;
  // The window deletes itself in the call below, so the fixture lets go of it first and TearDown
  // deletes null.
  ui = nullptr;
  closing->ClickInGoAway(press);
  EXPECT_EQ(FrameProbe::closes, 1);
  EXPECT_EQ(FrameProbe::closeFlagAtClose, 1);
  CIop::SetUICloseFlag(false);
}

TEST_F(FrameWindow, TheCloseBoxIsIgnoredDuringAPreviewOrAScan) {
  ui->Show();
  IdleScanner scanner;
  // The scanner lives on the test's stack and ends before TearDown deletes the window, so it is
  // taken out again on the last line.
  Access::SetScanner(ui, &scanner);
  const Rect box = kit::CloseBoxBounds(ui->GetMacWindow());
  const Point in{SInt16(box.top + 3), SInt16(box.left + 3)};
  EventRecord press{};
  press.what = mouseDown;
  press.where = in;
  for (bool preview : {true, false}) {
    SCOPED_TRACE(preview ? "preview" : "scan");
    // PrepareScan alone makes the scanner busy, with a preview or a scan by its argument.
    // FinishScan ends that state so the second round tests its own kind.
    scanner.PrepareScan(preview);
    ui->ClickInGoAway(press);
    EXPECT_EQ(FrameProbe::closes, 0);
    EXPECT_EQ(CIop::sUICloseFlag, 0);
    scanner.FinishScan();
  }
  Access::SetScanner(ui, nullptr);
}

TEST_F(FrameWindow, ActivatingSaysSoOnlyWhileAVisibleInactiveWindowIsActivated) {
  // Hidden: nothing is activated.
  ui->Activate();
  EXPECT_EQ(FrameProbe::activatingSeen, -1);
  EXPECT_FALSE(ui->IsActive());

  ui->Show();
  // What Show sets off is let through first, so the window's state is settled before the test
  // turns it off by hand.
  s.Pump(2);
  ui->Deactivate();
  ASSERT_EQ(ui->GetActiveState(), triState_Off);
  ui->Activate();
  EXPECT_EQ(FrameProbe::activatingSeen, 1);
  EXPECT_TRUE(ui->IsActive());
  EXPECT_FALSE(ui->TurnActivating());

  FrameProbe::activatingSeen = -1;
  ui->Activate();  // already active
  EXPECT_EQ(FrameProbe::activatingSeen, -1);
}

TEST_F(FrameWindow, DisablingForAPreviewGivesTheKeyboardTargetBackAfterIt) {
  ui->Show();
  s.Pump(2);
  LCommander* target = LCommander::GetTarget();
  ASSERT_NE(target, nullptr);
  // Disabling notes the target and enabling puts it back. The target is moved in between, as
  // otherwise it would still be the same without any restoring.
  ui->SetDisableUI(true);
  EXPECT_FALSE(ui->IsEnabled());
  LCommander::SwitchTarget(s.Top());  // the preview's progress takes the keys meanwhile
  ui->SetDisableUI(false);
  EXPECT_TRUE(ui->IsEnabled());
  EXPECT_EQ(LCommander::GetTarget(), target);
}

TEST_F(FrameWindow, TheBackgroundLeavesThePreviewThePagesAndTheStatusLineAlone) {
  ui->Show();
  s.Pump(2);
  // The window's port is made current and its clip opened to the whole content, so what the clip
  // lacks after DrawSelf was taken out by DrawSelf itself.
  ui->FocusDraw();
  Rect port;
  ui->CalcPortFrameRect(port);
  ::ClipRect(&port);
  ui->DrawSelf();
  StRegion clip;
  ::GetClip(clip);
  struct Row {
    const char* what;
    Point where;
    bool drawn;
  };
  // The points are vertical first: {200, 600} is 200 down and 600 across.
  const Row rows[] = {
      {"the preview frame", {200, 200}, false},
      {"the page view", {200, 600}, false},
      {"the status line", {440, 100}, false},
      {"between the frame and the status line", {420, 100}, true},
      {"beside the pages", {200, 853}, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    EXPECT_EQ(bool(::PtInRgn(r.where, clip)), r.drawn);
  }
}

TEST_F(FrameWindow, NothingIsDrawnWhileUpdatesAreHeld) {
  ui->Show();
  s.Pump(2);
  FrameProbe::draws = 0;
  ui->Refresh();
  {
    // The held update must leave the invalid area in place: one Refresh was made, and it still has
    // to bring exactly one drawing after this guard ends.
    StDisableUpdate held(ui);
    ui->UpdatePort();
    EXPECT_EQ(FrameProbe::draws, 0);
  }
  ui->UpdatePort();
  EXPECT_EQ(FrameProbe::draws, 1);
}

TEST_F(FrameWindow, TheSizeBoxIsDimmedWhenTheWindowIsInactive) {
  // The size box is the product's own icon.
  const auto folder = std::filesystem::read_symlink("/proc/self/exe").parent_path();
  // The product's layouts are looked for beside the running test program, not in the working
  // directory, and opened in addition to the fixture's resources.
  const SInt16 product = vx::OpenResourceFile((folder / "mainwindow_layouts.rsrc").string(), false);
  ASSERT_GE(product, 0);
  ui->Show();
  ui->Activate();
  s.Pump(2);
  ASSERT_TRUE(ui->IsActive());
  ui->DrawSizeBox();
  EXPECT_TRUE(s.MatchesGolden(ui, "core/mainwindow/tests/golden/size_box_active"));
  ui->Deactivate();
  ui->Refresh();  // a clean background, as a redraw of the inactive window has
  ui->UpdatePort();
  ui->DrawSizeBox();
  EXPECT_TRUE(s.MatchesGolden(ui, "core/mainwindow/tests/golden/size_box_inactive"));
  ::CloseResFile(product);
}

TEST_F(FrameWindow, ShowingWithARememberedToneWindowPostsItsShowingAndHoldsThePreview) {
  // Any driver window stands for a tone window.
  RegisterClassID_(CToneWindow, CVXWindow::class_ID);
  // Built while CToneWindow holds the shared class id. The line after it gives the id back to
  // FrameProbe before anything can end the test.
  auto* tone = dynamic_cast<CToneWindow*>(LWindow::CreateWindow(kBareWindowID, s.Top()));
  RegisterClassID_(FrameProbe, CVXWindow::class_ID);
  ASSERT_NE(tone, nullptr);
  CMessageSender sender;
  // With the clock held, ticks pass through PumpTicks alone, so 19 and then 2 more fall on either
  // side of the 20.
  s.HoldClock();
  CCapMgr::SetCapValue(kCapColorMode, 2, -1);
  struct Row {
    const char* what;
    bool remembered;
    bool previewPending;
    bool posted;
    unsigned long p1;
  };
  // A pending 1001 stays in the queue when no tone window is remembered. With one, it is taken out
  // and lives on as the first parameter of 4001, which is 1 in the last row and 0 in the one
  // before.
  const Row rows[] = {
      {"no tone window remembered", false, true, false, 0},
      {"remembered", true, false, true, 0},
      {"remembered, with a preview pending", true, true, true, 1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    Access::SetToneWindow(ui, 3, r.remembered ? tone : nullptr);
    tone->SetLatentVisible(r.remembered);
    if (r.previewPending) sender.PostMessage(ui, 1001, 0, 0, 100);
    // Hidden first, since from the second row on the window is already on screen and Show alone
    // would change nothing.
    ui->Hide();
    ui->Show();
    // Set to a value neither parameter can have in the rows, so a query that finds the message but
    // leaves them unwritten is noticed.
    unsigned long p1 = 99;
    unsigned long p2 = 99;
    EXPECT_EQ(sender.ContainsMessage(4001, &p1, &p2), r.posted);
    EXPECT_EQ(sender.ContainsMessage(1001, nullptr, nullptr), r.previewPending && !r.remembered);
    if (r.posted) {
      EXPECT_EQ(p1, r.p1);
      EXPECT_EQ(p2, 0u);
      // Handled after 20 ticks, not before.
      s.PumpTicks(19);
      EXPECT_TRUE(sender.ContainsMessage(4001, nullptr, nullptr));
      s.PumpTicks(2);
      EXPECT_FALSE(sender.ContainsMessage(4001, nullptr, nullptr));
      // The window handled it: the remembered window is back on screen.
      EXPECT_TRUE(tone->IsVisible());
      tone->Hide();
    }
    // The first row leaves its 1001 behind, and the second expects none, so the queue is emptied
    // between them.
    sender.RemoveMessage(-1, true);
  }
  Access::SetToneWindow(ui, 3, nullptr);
  delete tone;
}

TEST_F(FrameWindow, FinalZoomIsAZoomedFilmPreviewOutsideThumbnailMode) {
  struct Row {
    const char* what;
    // Minus one asks for the window's own zoom flag; 0 and 1 stand in for it, whatever the flag
    // says. Film (light path 1) and thumbnails off are required in both cases.
    SInt8 zoom;
    UInt32 zoomFlag, lightPath, thumbnails;
    bool expected;
  };
  const Row rows[] = {
      {"the flag, zoomed on film", -1, 1, 1, 0, true},
      {"the flag, not zoomed", -1, 0, 1, 0, false},
      {"given zoomed, flag off", 1, 0, 1, 0, true},
      {"given not zoomed, flag on", 0, 1, 1, 0, false},
      {"on the glass", 1, 1, 0, 0, false},
      {"in thumbnail mode", 1, 1, 1, 1, false},
      {"the flag, in thumbnail mode", -1, 1, 1, 1, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    Access::SetZoomMode(ui, r.zoomFlag);
    Set(ICAP_LIGHTPATH, r.lightPath);
    Set(kCapThumbnail, r.thumbnails);
    EXPECT_EQ(ui->IsFinalZoomMode(r.zoom), r.expected);
  }
}

TEST_F(FrameWindow, UndoingAZoomTurnsTheCropBackToTheNormalPreviewResolution) {
  SPaneInfo pane;
  pane.width = 200;
  pane.height = 200;
  pane.superView = dynamic_cast<LView*>(ui->FindPaneByID(kit::PaneID("Imge")));
  ASSERT_NE(pane.superView, nullptr);
  SViewInfo viewInfo;
  // The view joins the pane given as its superview, which deletes it along with the window. The
  // test therefore does not delete it and just clears the window's pointer at the end.
  auto* view = new CImageView(pane, viewInfo);
  view->FinishCreate();
  Access::SetMainView(ui, view);
  view->SetCropRect(TRect<double>(400, 200, 1000, 800), false);

  const UInt32 normal = UInt32(CScanner::GetDPI(kResPreview, 0));
  ASSERT_EQ(normal, 75u);
  TRect<double> crop;
  Access::SetPreviewDPI(ui, 300);
  // The crop is scaled by the normal resolution over the present one, 75 / 300, so 400, 200, 1000,
  // 800 become 100, 50, 250, 200. Quarters are exact in a double, which lets the rectangles be
  // compared for equality.
  ui->GetCropAfterUndoZoom(crop);
  EXPECT_EQ(crop, TRect<double>(100, 50, 250, 200));

  Access::SetPreviewDPI(ui, normal);
  ui->GetCropAfterUndoZoom(crop);
  EXPECT_EQ(crop, TRect<double>(400, 200, 1000, 800)) << "not zoomed: as it is";
  Access::SetMainView(ui, nullptr);
}

}  // namespace
