// The preview's tool bar: the view tools, quarter turns and mirror, the
// negative/positive reset, the information palette and the rulers.
#include "core/mainwindow/tests/ImageAreaPanes.h"
#include "core/mainwindow/tests/MainWindowFixture.h"
#include "core/mainwindow/tests/QueuedMessages.h"
#include "core/twain/CapabilityIds.h"
#include "core/uikit/CInfoWindow.h"
#include "core/uikit/CRuler.h"
#include "platform/classlib/LControl.h"

// Gives the tests direct access to window members, so they can watch the ruler objects come and go
// and fake a preview size without running a preview.
class CVellumixUIViewToolsTestAccess {
 public:
  // Index 0 is the ruler down the side and 1 the one across the top. The pointer is null while the
  // rulers are off.
  static CRuler* Ruler(CVellumixUI* ui, int index) { return ui->mRulers[index]; }
  // The preview area in preview pixels at the preview resolution.
  static void SetPreviewArea(CVellumixUI* ui, double width, double height, UInt32 dpi) {
    // The size and the resolution have to be set as a pair, because a length in centimetres
    // follows from both: 1378 pixels at 100 dpi are about 35 cm.
    ui->mPreviewFrameRect = TRect<double>(0, 0, width, height);
    ui->mPreviewDPI = dpi;
  }
};

namespace {

using Access = CVellumixUIViewToolsTestAccess;

// Window resource the eyedropper test opens by hand. Its hidden "Dumy" button is the one pressed
// there.
constexpr PaneIDT kLevelsWindowID = 1005;

// Fixture for the tool bar tests. The window owns the preview image and the main view merely
// points at it, which decides the order of the teardown.
class ViewToolsTest : public MainWindowTest {
 protected:
  void TearDown() override {
    if (w) {
      // The view lets go of the image first, so it holds no pointer to a preview that is deleted
      // with the window.
      if (CImageView* view = CVellumixUITestAccess::MainView(w)) view->SetImage(nullptr);
      // The window deletes its preview.
    }
    // Null in the tests that open no levels window, where the delete does nothing.
    delete levels;
    levels = nullptr;
    MainWindowTest::TearDown();
  }
  // The window with the test chart as its preview, shown in the main view.
  CVellumixUI* BuildWithPreview() {
    // Null means the window or the chart could not be made, so callers assert on the result before
    // using it.
    CVellumixUI* ui = Build();
    if (!ui) return nullptr;
    CImage* image = PreviewFromPng(PREVIEW_PNG, 150);
    if (!image) return nullptr;
    // Window and view get the same image. A tool that changes the preview can therefore be checked
    // on either of them.
    CVellumixUITestAccess::SetPreview(ui, image);
    CVellumixUITestAccess::MainView(ui)->SetImage(image);
    return ui;
  }
  // A missing pane, or one that is no control, records a failure and reads as -1, so the test goes
  // on instead of dereferencing null.
  SInt32 Value(LView* view, PaneIDT pane) {
    auto* control = dynamic_cast<LControl*>(view->FindPaneByID(pane));
    EXPECT_NE(control, nullptr);
    return control ? control->GetValue() : -1;
  }
  static CapValue Orientation() { return CCapMgr::GetCapValue(ICAP_ORIENTATION, -1); }
  // Dereferenced without a check: a current message sender must exist when this is called.
  static CMessageSender& Queue() { return *CMessageSender::GetCurrentSender(); }
  static int Queued(SInt32 message) { return CountQueued(message); }

  LWindow* levels = nullptr;
};

// Orientation counts quarter turns from 0 to 3. A turn has to reach the stored capability, the
// view and the preview image alike, or the shown picture and the scan settings drift apart.
TEST_F(ViewToolsTest, QuarterTurnsWrapBothWaysAndTheStoreFollows) {
  CVellumixUI* ui = BuildWithPreview();
  ASSERT_NE(ui, nullptr);
  CImageView* view = CVellumixUITestAccess::MainView(ui);
  SetCap(ICAP_ORIENTATION, 0);
  // Four turns from 0: the first three count up and the fourth wraps from 3 back to 0.
  const SInt32 expectedForward[] = {1, 2, 3, 0};
  for (SInt32 expected : expectedForward) {
    ui->ListenToMessage(Fcc("t 90"), nullptr);
    EXPECT_EQ(Orientation(), CapValue(expected));
    EXPECT_EQ(view->GetRotate(), expected);
    EXPECT_EQ(CVellumixUITestAccess::Preview(ui)->GetRotate(), expected);
  }
  // Turning the other way from 0 must give 3, not -1: (0 + 3) % 4 = 3.
  ui->ListenToMessage(Fcc("t270"), nullptr);
  EXPECT_EQ(Orientation(), 3u);
  EXPECT_EQ(view->GetRotate(), 3);
}

// Mirroring reverses the sense of a turn, so orientation 1 has to become 3 (4 - 1) when the mirror
// goes on.
TEST_F(ViewToolsTest, MirroringAPreviewAtNinetyDegreesTurnsItToTwoSeventy) {
  CVellumixUI* ui = BuildWithPreview();
  ASSERT_NE(ui, nullptr);
  CImageView* view = CVellumixUITestAccess::MainView(ui);
  SetCap(ICAP_ORIENTATION, 0);
  SetCap(kCapMirror, 0);
  // Takes the orientation from 0 to 1. At 0 the mirror would have no turn to reverse.
  ui->OnRotateTool(true);
  ui->ListenToMessage(Fcc("Mirr"), nullptr);
  EXPECT_EQ(CCapMgr::GetCapValue(kCapMirror, -1), 1u);
  EXPECT_EQ(Orientation(), 3u);
  EXPECT_EQ(view->GetRotate(), 3);
  EXPECT_TRUE(view->GetMirror());
  // Back again: 90 degrees, not mirrored.
  ui->OnMirrorTool();
  // 4 - 3 = 1, so mirroring twice restores the starting state.
  EXPECT_EQ(Orientation(), 1u);
  EXPECT_FALSE(view->GetMirror());
}

TEST_F(ViewToolsTest, AToolAlreadyDownReleasesTheEyedroppersAndPointStatesReleaseTheTools) {
  CVellumixUI* ui = Build();
  ASSERT_NE(ui, nullptr);
  // Kept in the fixture and not in a local, so that TearDown deletes the window even when an
  // assertion leaves the test early.
  levels = LWindow::CreateWindow(kLevelsWindowID, s->Top());
  ASSERT_NE(levels, nullptr);
  CImageView* view = CVellumixUITestAccess::MainView(ui);

  // The crop tool is down as the window is made: the levels window's
  // hidden button takes the press.
  ASSERT_EQ(Value(ui, Fcc("tCrp")), 1);
  // The crop button already has the value 1, so this request changes no button on the bar. The
  // press on the levels window is the visible effect.
  ui->SetViewState(viewState_Crop);
  EXPECT_EQ(Value(levels, Fcc("Dumy")), 1);

  // (Releasing the other tools is the radio group's part.)
  ui->SetViewState(viewState_Zoom);
  EXPECT_EQ(Value(ui, Fcc("tZom")), 1);
  EXPECT_EQ(view->GetViewState(), viewState_Zoom);
  EXPECT_EQ(ui->GetViewState(nullptr), viewState_Zoom);

  for (EViewState point :
       {viewState_BlackPoint, viewState_MiddlePoint, viewState_WhitePoint, viewState_GreyPoint}) {
    auto* dummy = dynamic_cast<LControl*>(ui->FindPaneByID(Fcc("tDmy")));
    ASSERT_NE(dummy, nullptr);
    // Cleared on each pass, so a 1 afterwards comes from this state and not from the one before
    // it.
    dummy->SetValue(0);
    ui->SetViewState(point);
    EXPECT_EQ(dummy->GetValue(), 1) << point;
    EXPECT_EQ(view->GetViewState(), point);
  }
}

// Switching the rulers on or off twice must act once: the same objects stay, and the scroller's
// inset is neither added nor removed a second time.
TEST_F(ViewToolsTest, RulersComeOnceAndGoWithTheScrollerInset) {
  CVellumixUI* ui = BuildWithPreview();
  ASSERT_NE(ui, nullptr);
  ui->Show();
  LPane* scroller = ui->FindPaneByID(Fcc("ImgS"));
  ASSERT_NE(scroller, nullptr);
  // The inset without rulers is the baseline for the differences below.
  Rect before = InsetInImageArea(scroller);

  ui->OnRulerTool(true);
  CRuler* vertical = Access::Ruler(ui, 0);
  CRuler* horizontal = Access::Ruler(ui, 1);
  ASSERT_NE(vertical, nullptr);
  ASSERT_NE(horizontal, nullptr);
  ui->OnRulerTool(true);
  // Equal pointers show that the second call made no new rulers in place of the first pair.
  EXPECT_EQ(Access::Ruler(ui, 0), vertical);
  EXPECT_EQ(Access::Ruler(ui, 1), horizontal);
  EXPECT_TRUE(vertical->IsVisible());
  const Rect on = InsetInImageArea(scroller);
  // The scroller moves in by 25, one more than the 24 the ruler itself takes up. The right and
  // bottom sides stay put.
  EXPECT_EQ(on.left - before.left, 25);
  EXPECT_EQ(on.top - before.top, 25);
  EXPECT_EQ(on.right, before.right);
  EXPECT_EQ(on.bottom, before.bottom);
  SDimension16 size;
  vertical->GetFrameSize(size);
  EXPECT_EQ(size.width, 24);
  horizontal->GetFrameSize(size);
  EXPECT_EQ(size.height, 24);

  ui->OnRulerTool(false);
  EXPECT_EQ(Access::Ruler(ui, 0), nullptr);
  EXPECT_EQ(Access::Ruler(ui, 1), nullptr);
  Rect off = InsetInImageArea(scroller);
  EXPECT_EQ(off.left, before.left);
  EXPECT_EQ(off.top, before.top);
  // Switching off again with no rulers present must not take another 25 off the inset.
  ui->OnRulerTool(false);
  off = InsetInImageArea(scroller);
  EXPECT_EQ(off.left, before.left);
}

// The label step depends on the longer side of the preview and applies to centimetres alone.
// Inches and pixels change the unit but keep the label setting.
TEST_F(ViewToolsTest, CentimetreRulersLabelEveryNthCentimetreOfLargePreviews) {
  CVellumixUI* ui = BuildWithPreview();
  ASSERT_NE(ui, nullptr);
  struct Case {
    UInt32 units;  // 0 inch, 1 centimetre, 5 pixels
    double widthCm, heightCm;
    SInt32 step;
  };
  // 25 cm gives 2 and 35 cm gives 4, whichever side is the long one. At 9 cm and at exactly 10 cm
  // the step is still 0.
  const Case cases[] = {
      {1, 25, 12, 2}, {1, 35, 12, 4}, {1, 12, 35, 4}, {1, 9, 9, 0},
      {1, 10, 10, 0}, {0, 35, 12, 0}, {5, 35, 12, 0},
  };
  constexpr UInt32 kDPI = 100;
  // The rulers must exist before the loop, which reaches through their pointers without a check.
  ui->OnRulerTool(true);
  for (const Case& c : cases) {
    SetCap(kCapCustomUnits, SInt32(c.units));
    // Centimetres become pixels by way of inches: 25 / 2.54 * 100 is about 984.
    Access::SetPreviewArea(ui, c.widthCm / 2.54 * kDPI, c.heightCm / 2.54 * kDPI, kDPI);
    // A marker outside the steps in the table. If it is still -1 after the adjustment, the label
    // was not touched.
    Access::Ruler(ui, 0)->SetLabel(-1);
    ui->AdjustRulers(false);
    const SInt32 expected = c.units == 1 ? c.step : -1;  // others are left alone
    EXPECT_EQ(Access::Ruler(ui, 0)->GetLabel(), expected)
        << c.units << ": " << c.widthCm << " x " << c.heightCm;
    const ERulerUnits unit = c.units == 0   ? rulerUnit_Inches
                             : c.units == 1 ? rulerUnit_Centimeters
                                            : rulerUnit_Pixels;
    // The unit is read from the horizontal ruler and the label from the vertical one, so the loop
    // looks at both.
    EXPECT_EQ(Access::Ruler(ui, 1)->GetUnit(), unit);
  }
}

// Each ruler follows the view along its own axis, for scrolling as well as for the mark under the
// mouse.
TEST_F(ViewToolsTest, ScrollAndTrackingMoveTheRulers) {
  CVellumixUI* ui = BuildWithPreview();
  ASSERT_NE(ui, nullptr);
  SetCap(kCapCustomUnits, 5);
  CVellumixUITestAccess::MainView(ui)->ExecZoom(true);
  ui->OnRulerTool(true);
  CRuler* vertical = Access::Ruler(ui, 0);
  CRuler* horizontal = Access::Ruler(ui, 1);
  ASSERT_NE(vertical, nullptr);
  SPoint32 v0, h0;
  vertical->GetScrollPosition(v0);
  horizontal->GetScrollPosition(h0);
  // The message carries a pointer to two 16-bit distances, so the array must live until the call
  // returns.
  SInt16 delta[2] = {7, 5};
  ui->ListenToMessage(msg_ScrollImageView, delta);
  SPoint32 v1, h1;
  vertical->GetScrollPosition(v1);
  horizontal->GetScrollPosition(h1);
  // The vertical ruler must not move sideways, nor the horizontal one up or down.
  EXPECT_EQ(v1.h, v0.h);
  EXPECT_EQ(h1.v, h0.v);
  // Pinned: never before the start, and moved where there is room.
  EXPECT_GE(v1.v, 0);
  EXPECT_GE(h1.h, 0);
  // One axis may have no room to scroll and stay pinned, so movement on either of them is enough.
  EXPECT_TRUE(v1.v != v0.v || h1.h != h0.h);

  // -1 means that no mouse position is marked yet.
  EXPECT_EQ(vertical->GetMouseMark(), -1);
  ui->Show();
  Rect frame;
  CVellumixUITestAccess::MainView(ui)->CalcPortFrameRect(frame);
  // A Point takes the vertical part first: this is 20 below and 30 to the right of the view's
  // corner.
  Point inside{SInt16(frame.top + 20), SInt16(frame.left + 30)};
  ui->ListenToMessage(msg_TrackImageView, &inside);
  EXPECT_NE(horizontal->GetMouseMark(), -1);
  EXPECT_NE(vertical->GetMouseMark(), -1);
}

// The reset has to clear the stored value in both cases, but asks for a new render only if an
// image was really inverted.
TEST_F(ViewToolsTest, ResettingNegativePositiveRequeuesOneRenderPerInvertedImage) {
  CVellumixUI* ui = BuildWithPreview();
  ASSERT_NE(ui, nullptr);
  CImage* image = CVellumixUITestAccess::Preview(ui);
  // Starts from an empty queue, so the counts below hold nothing left over from building the
  // window.
  Queue().RemoveMessage(-1, true);

  // Nothing inverted: the store is cleared and nothing is queued.
  SetCap(kCapNegaPosi, 1);
  ui->DoResetNegaPosi();
  // Setting the capability directly left the image itself uninverted. The store goes back to 0
  // without any render being needed.
  EXPECT_EQ(CCapMgr::GetCapValue(kCapNegaPosi, -1), 0u);
  EXPECT_EQ(Queue().GetMsgQCount(), 0u);

  // Inverted, with renders already asked for: one 1000 replaces them.
  ui->OnNegaPosiTool();
  EXPECT_TRUE(image->GetNegaPosi());
  EXPECT_EQ(CCapMgr::GetCapValue(kCapNegaPosi, -1), 1u);
  // Two full renders and one 1103 are waiting. After the reset a single 1000 must remain and the
  // 1103 must be gone.
  Queue().PostMessage(nullptr, 1000, 0, 0, 0);
  Queue().PostMessage(nullptr, 1103, 0, 1, 0);
  Queue().PostMessage(nullptr, 1000, 0, 0, 0);
  ui->DoResetNegaPosi();
  EXPECT_FALSE(image->GetNegaPosi());
  EXPECT_EQ(CCapMgr::GetCapValue(kCapNegaPosi, -1), 0u);
  EXPECT_EQ(Queued(1000), 1);
  EXPECT_EQ(Queued(1103), 0);
  // Drops the render still queued, so that it does not run after the test.
  Queue().RemoveMessage(-1, true);
}

TEST_F(ViewToolsTest, ThePaletteToolPlacesAPaletteNeverPlacedAndLeavesAVisibleOneAlone) {
  CVellumixUI* ui = Build();
  ASSERT_NE(ui, nullptr);
  CInfoWindow* palette = CInfoWindow::GetInfoWindow();
  ASSERT_NE(palette, nullptr);
  palette->Hide();
  // Bounds far off every screen stand for a palette that was never placed.
  palette->DoSetBounds(Rect{-30000, -30000, -29800, -29800});
  ui->ListenToMessage(Fcc("tIfo"), nullptr);
  EXPECT_TRUE(palette->IsVisible());
  Rect placed;
  palette->GetGlobalBounds(placed);
  EXPECT_GT(placed.top, -30000);
  EXPECT_GT(placed.left, -30000);
  Rect centred = placed;
  // The centre is worked out again from a copy of the placed bounds. A palette that is centred
  // already gets its own corner back.
  CVellumixUI::GetCenterOfMainScreen(palette, centred);
  EXPECT_EQ(placed.left, centred.left);
  EXPECT_EQ(placed.top, centred.top);

  // Visible: a second press moves nothing.
  palette->DoSetBounds(Rect{60, 70, 200, 240});
  // The bounds set just above are off centre, so centring the palette again would show as a
  // changed corner.
  ui->OnSetInfoTool();
  Rect still;
  palette->GetGlobalBounds(still);
  EXPECT_EQ(still.top, 60);
  EXPECT_EQ(still.left, 70);
}

// Sends the messages the buttons broadcast instead of calling the tools, which checks the dispatch
// in ListenToMessage.
TEST_F(ViewToolsTest, TheToolButtonsReachTheirTools) {
  CVellumixUI* ui = BuildWithPreview();
  ASSERT_NE(ui, nullptr);
  CImageView* view = CVellumixUITestAccess::MainView(ui);
  SInt32 on = 1;
  SInt32 off = 0;
  struct Row {
    MessageT message;
    SInt32* value;
    EViewState before, after;
  };
  // In the first three rows the state before differs from the one expected, so an ignored message
  // fails. The last row sends a button going up, which must leave the crop state alone.
  const Row tools[] = {
      {Fcc("tCrp"), &on, viewState_Zoom, viewState_Crop},
      {Fcc("tMvI"), &on, viewState_Crop, viewState_MoveImage},
      {Fcc("tZom"), &on, viewState_Crop, viewState_Zoom},
      {Fcc("tZom"), &off, viewState_Crop, viewState_Crop},
  };
  for (const Row& r : tools) {
    // Set on the view directly, so the starting state does not depend on the window's own tool
    // handling.
    view->SetViewState(r.before);
    ui->ListenToMessage(r.message, r.value);
    EXPECT_EQ(view->GetViewState(), r.after) << *r.value;
  }

  SetCap(ICAP_ORIENTATION, 2);
  ui->ListenToMessage(Fcc("t270"), nullptr);
  // A turn back without wrapping: (2 + 3) % 4 = 1.
  EXPECT_EQ(Orientation(), 1u);

  SetCap(kCapNegaPosi, 0);
  ui->ListenToMessage(Fcc("NePo"), nullptr);
  EXPECT_EQ(CCapMgr::GetCapValue(kCapNegaPosi, -1), 1u);
  EXPECT_TRUE(CVellumixUITestAccess::Preview(ui)->GetNegaPosi());

  ui->ListenToMessage(Fcc("tRlr"), &on);
  EXPECT_NE(Access::Ruler(ui, 0), nullptr);
  ui->ListenToMessage(Fcc("tRlr"), &off);
  EXPECT_EQ(Access::Ruler(ui, 0), nullptr);
}

}  // namespace
