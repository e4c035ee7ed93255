// How the scanning window hands on what reaches it: its controls' and
// workers' broadcasts, the queued messages, the close command and its keys;
// the shield that holds user input back behind queued work; and the help
// tags whose text follows the window's state.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/base/CThread.h"
#include "core/base/DriverFiles.h"
#include "core/base/MessageQueue.h"
#include "core/device/CPreviewThread.h"
#include "core/device/CScanner.h"
#include "core/image/CImage.h"
#include "core/image/CropPolygon.h"
#include "core/mainwindow/CShield.h"
#include "core/mainwindow/CVellumixUI.h"
#include "core/mainwindow/tests/MainWindowFixture.h"
#include "core/mainwindow/tests/PlainTrackers.h"
#include "core/multicrop/CThumbnailListView.h"
#include "core/tone/CToneWindow.h"
#include "core/twain/CIop.h"
#include "core/twain/CMultiMode.h"
#include "core/twain/CapabilityIds.h"
#include "core/twain/TwainProtocol.h"
#include "core/uikit/CInfoWindow.h"
#include "core/uikit/CRuler.h"
#include "core/uikit/CVXEditText.h"
#include "core/uikit/UIGuards.h"
#include "platform/classlib/LControl.h"
#include "platform/classlib/UDesktop.h"
#include "platform/classlib/URegistrar.h"
#include "platform/events/EventRecord.h"
#include "platform/events/Session.h"
#include "platform/memory/Memory.h"
#include "platform/resources/Resources.h"
#include "platform/windowmgr/Windows.h"

// What the preview and the tone tools would have set.
class CVellumixUIRoutingTestAccess {
 public:
  static void SetRowsAccepted(CVellumixUI* ui, bool on) { ui->mRowsAccepted = on; }
  static void SetAdvancedMode(CVellumixUI* ui, bool on) { ui->mAdvancedMode = on; }
  static void SetToneWindow(CVellumixUI* ui, int index, CToneWindow* w) {
    ui->mToneWindows[index] = w;
  }
  static CRuler* Ruler(CVellumixUI* ui, int index) { return ui->mRulers[index]; }
};

namespace {

using Access = CVellumixUIRoutingTestAccess;

constexpr SInt32 kMsgToneChanged = 1102;

MessageT Code(const char* four) {
  return MessageT(UInt32(UInt8(four[0])) << 24 | UInt32(UInt8(four[1])) << 16 |
                  UInt32(UInt8(four[2])) << 8 | UInt32(UInt8(four[3])));
}

// Stands between the window and the controller: writes down the commands
// that climb to it with the close flag at that moment, accepts the
// multi-scan command as a multi-image controller that starts its scan, and
// passes every other command on.
class ControllerRelay : public LCommander {
 public:
  explicit ControllerRelay(LCommander* inController) : LCommander(inController) {}
  Boolean ObeyCommand(CommandT inCommand, void* ioParam) override {
    commands.push_back(inCommand);
    closeFlags.push_back(CIop::sUICloseFlag);
    if (inCommand == kCmdMultiCrop) {
      const auto* request = static_cast<const SMultiCropRequest*>(ioParam);
      previewDPI = request->previewDPI;
      polygons = request->polygons->GetCount();
      skipAdjust = request->skipAdjust;
      enabledAtCommand = sUI && sUI->IsEnabled();
      return true;
    }
    return LCommander::ObeyCommand(inCommand, ioParam);
  }
  std::vector<CommandT> commands;
  std::vector<UInt8> closeFlags;
  UInt32 previewDPI = 0;
  long polygons = -1;
  UInt8 skipAdjust = 0xFF;
  bool enabledAtCommand = true;
  static inline CVellumixUI* sUI = nullptr;
};

class RoutingTest : public MainWindowTest {
 protected:
  CVellumixUI* BuildShown() {
    CVellumixUI* ui = Build();
    if (!ui) return nullptr;
    ui->Show();
    ui->Select();
    // The start queued the film exposure's follow-up (2004), which nothing
    // handles; the next idle time delivers it.
    if (Queue().GetNextMessage() == 2004) Queue().DispatchMessage();
    return ui;
  }
  // Puts the relay between the window and the controller.
  ControllerRelay* Relay() {
    relay_ = new ControllerRelay(iop);
    w->SetSuperCommander(relay_);
    ControllerRelay::sUI = w;
    return relay_;
  }
  // The window has closed itself.
  void Closed() { w = nullptr; }
  void TearDown() override {
    if (w && relay_) w->SetSuperCommander(iop);
    delete relay_;
    relay_ = nullptr;
    ControllerRelay::sUI = nullptr;
    CIop::SetUICloseFlag(false);
    MainWindowTest::TearDown();
  }
  static EventRecord KeyEvent(char c, EventModifiers modifiers) {
    EventRecord e{};
    e.what = keyDown;
    e.message = UInt32(UInt8(c));
    e.modifiers = modifiers;
    return e;
  }

  // The controller's queue.
  static CMessageSender& Queue() { return *CMessageSender::GetCurrentSender(); }

  // Ends a preview a click started as its Cancel would once the run is under
  // way, so the next case starts from an idle window.
  void CancelRun(CVellumixUI* ui) {
    CScanner* scanner = CVellumixUITestAccess::Scanner(ui);
    CThread* thread = scanner ? scanner->GetPreviewThread() : nullptr;
    if (!thread || thread->GetState() == kStoppedThreadState) return;
    CThread::Yield(thread);
    ui->ListenToMessage(Fcc("PCaB"), nullptr);
    scanner->WaitThreadClosed(true);
    for (int pass = 0; pass < 20 && LWindow::FindWindowByID(kProgressID); ++pass) s->Pump(1);
    ASSERT_TRUE(ui->IsEnabled());
  }
  static constexpr ResIDT kProgressID = 209;

 private:
  ControllerRelay* relay_ = nullptr;
};

TEST_F(RoutingTest, EveryBroadcastReachesItsHandlerAndTheRestDoNothing) {
  CVellumixUI* ui = BuildShown();
  ASSERT_NE(ui, nullptr);
  SInt32 on = 1;
  SInt32 off = 0;
  UInt8 outside = 0;
  UInt8 onCrop = 1;
  SInt16 scroll[2] = {3, -4};
  Point where{5, 6};
  TRect<double> crop(0, 0, 10, 10);
  SThumbnail thumbnail{};
  thumbnail.image = nullptr;  // no film frame: the focus handlers ignore it
  thumbnail.view = nullptr;
  Rect frame{0, 0, 10, 10};
  UInt32 filmSize = 2;
  char record[64] = {};  // stands for the thread's and the wizard's records
  CImageView* view = CVellumixUITestAccess::MainView(ui);
  ASSERT_NE(view, nullptr);
  LPane* move = ui->FindPaneByID(Fcc("tMvI"));
  ASSERT_NE(move, nullptr);
  CInfoWindow* palette = CInfoWindow::GetInfoWindow();
  ASSERT_NE(palette, nullptr);
  const auto cap = [](TW_UINT32 id) { return UInt32(CCapMgr::GetCapValue(id, -1)); };
  const auto state = [view] { return view->GetViewState(); };
  // Without a preview the control pass leaves Clear and Zoom disabled.
  LPane* clear = ui->FindPaneByID(Fcc("Cler"));
  LPane* zoom = ui->FindPaneByID(Fcc("ZomB"));
  ASSERT_NE(clear, nullptr);
  ASSERT_NE(zoom, nullptr);
  const auto enableClearAndZoom = [clear, zoom] {
    clear->Enable();
    zoom->Enable();
  };
  const auto controlPass = [clear, zoom] { return !clear->IsEnabled() && !zoom->IsEnabled(); };
  CScanner* scanner = CVellumixUITestAccess::Scanner(ui);
  ASSERT_NE(scanner, nullptr);
  TRect<double> cropBefore;
  const auto keepCrop = [&] { view->GetCropRect(cropBefore); };
  const auto cropKept = [&] {
    TRect<double> now;
    view->GetCropRect(now);
    return now == cropBefore;
  };
  const auto runImage = [scanner] {
    CImage* image = nullptr;
    scanner->GetPreviewImage(&image);
    return image;
  };
  // Inside the preview, where the rulers mark the pointer.
  Point inside{};
  const auto pointInside = [&] {
    Rect bounds{};
    view->CalcPortFrameRect(bounds);
    inside = Point{SInt16(bounds.top + 20), SInt16(bounds.left + 30)};
  };
  // The scan is handed over to the controller; the window is made usable
  // again for the rows that follow.
  const auto scanHandedOver = [&] {
    const bool sent = std::count(notified().begin(), notified().end(), kNotifyScan) == 1;
    ui->SetDisableUI(false);
    ui->Show();
    return sent;
  };
  struct Row {
    const char* message;
    void* param;
    // A handler shows the route by what it leaves behind, from where the
    // row starts.
    std::function<bool()> done = nullptr;
    std::function<void()> before = nullptr;
  };
  const Row rows[] = {
      {"Scan", nullptr, scanHandedOver},
      // Clear asks first; answered no (below), it does nothing.
      {"Cler", nullptr},
      // Without a crop there is nothing to zoom in on.
      {"ZomB", nullptr, [&] { return ui->IsZoomInMode() == 0; },
       [&] { view->SetCropRect(TRect<double>(), false); }},
      // Without a preview the automatic crop has nothing to frame.
      {"AuCr", nullptr},
      // The preview's tool bar: without a preview the store still follows.
      {"Mirr", nullptr, [&] { return cap(kCapMirror) == 1; }, [] { SetCap(kCapMirror, 0); }},
      {"NePo", nullptr, [&] { return cap(kCapNegaPosi) == 1; }, [] { SetCap(kCapNegaPosi, 0); }},
      {"t 90", nullptr, [&] { return cap(ICAP_ORIENTATION) == 1; },
       [] { SetCap(ICAP_ORIENTATION, 0); }},
      {"t270", nullptr, [&] { return cap(ICAP_ORIENTATION) == 0; }},
      {"tZom", &on, [&] { return state() == viewState_Zoom; }},
      {"tMvI", &on, [&] { return state() == viewState_MoveImage; }},
      {"tCrp", &on, [&] { return state() == viewState_Crop; }},
      // Turning a view tool off changes nothing.
      {"tCrp", &off, [&] { return state() == viewState_Crop; }},
      {"tMvI", &off, [&] { return state() == viewState_Crop; }},
      {"tZom", &off, [&] { return state() == viewState_Crop; }},
      {"tRlr", &on, [&] { return Access::Ruler(ui, 0) && Access::Ruler(ui, 1); }},
      {"mSIV", scroll},
      {"mTIV", &inside,
       [&] { return Access::Ruler(ui, 0) && Access::Ruler(ui, 0)->GetMouseMark() != -1; },
       pointInside},
      {"tRlr", &off, [&] { return !Access::Ruler(ui, 0) && !Access::Ruler(ui, 1); }},
      {"tIfo", nullptr, [&] { return palette->IsVisible(); }, [&] { palette->Hide(); }},
      // The tool turns thumbnail mode over, and the film exposure is
      // forgotten on the way.
      {"ThuB", nullptr,
       [&] { return cap(kCapAutoGain) == 1 && cap(kCapMECount) == 100 && controlPass(); },
       [&] {
         enableClearAndZoom();
         SetCap(kCapSavedAutoGain, 0);
         SetCap(kCapAutoGain, 0);
         SetCap(kCapMECount, 50);
       }},
      // Nothing to move at a zoom of one.
      {"mZom", nullptr, [&] { return !move->IsEnabled(); }, [&] { move->Enable(); }},
      // The crop handlers: outside film thumbnail mode a drag and a click
      // tick no frame, a change updates the controls, and a click beside
      // the crop asks whether the output size is free.
      {"mCCi", &crop},
      {"mCCd", &crop, controlPass, enableClearAndZoom},
      {"mCVw", nullptr},
      {"mNRc", &outside},
      {"mNRc", &onCrop},
      // A double click acts on film only: the crop stays.
      {"mDbl", &where, cropKept, keepCrop},
      {"TFDc", &where, cropKept, keepCrop},
      {"TFCi", &thumbnail},
      {"TFCd", &thumbnail},
      {"ThSz", &frame},  // frames kept as detected
      {"TmPg", nullptr},
      {"TmFs", &filmSize, [&] { return cap(kCapFilmSize) == 2; }, [] { SetCap(kCapFilmSize, 0); }},
      {"TmIm", record},
      // The film frames' abort deletes the preview.
      {"TmAb", nullptr, [&] { return CVellumixUITestAccess::Preview(ui) == nullptr; },
       [&] { CVellumixUITestAccess::SetPreview(ui, PreviewFromPng(PREVIEW_PNG, 150)); }},
      {"CpFs", record},
      {"MlWi", record},
      // Without the histogram and final-review windows.
      {"mPCi", &where},
      {"mPSL", &crop},
      {"mSPx", &where},
      {"mDcs", &crop},
      // A preview starts with the window disabled, and Cancel ends it.
      {"PrvB", nullptr, [&] { return runImage() != nullptr && !ui->IsEnabled(); }},
      {"PCaB", nullptr, [&] { return scanner->GetScanError() == userCanceledErr; }},
      {"none", nullptr},
  };
  s->Answer(2);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.message);
    const MessageT message = Code(r.message);
    if (r.before) r.before();
    ui->ListenToMessage(message, r.param);
    if (r.done) EXPECT_TRUE(r.done());
  }
  auto* tabs = dynamic_cast<LControl*>(ui->FindPaneByID(CVellumixUI::kPageTabsID));
  ASSERT_NE(tabs, nullptr);
  {
    StStopListener quiet(ui);
    tabs->SetValue(2);
  }
  enableClearAndZoom();
  ui->ListenToMessage(CVellumixUI::kPageTabsID, nullptr);
  // The page switch turns the window to the chosen page, then updates its
  // controls.
  EXPECT_FALSE(ui->IsSimpleMode());
  EXPECT_TRUE(controlPass());
  // The frame count is the window's own.
  SInt32 frames = 12;
  ui->ListenToMessage(Fcc("TmCt"), &frames);
  EXPECT_EQ(CVellumixUI::GetThumbnailMaximum(), 12);
}

TEST_F(RoutingTest, TheMoveToolIsDisabledAtAZoomOfExactlyOne) {
  CVellumixUI* ui = BuildShown();
  ASSERT_NE(ui, nullptr);
  CImageView* view = CVellumixUITestAccess::MainView(ui);
  LPane* move = ui->FindPaneByID(Fcc("tMvI"));
  ASSERT_NE(view, nullptr);
  ASSERT_NE(move, nullptr);
  ASSERT_EQ(view->GetZoomRatio(), 1.0);
  ui->ListenToMessage(Fcc("mZom"), nullptr);
  EXPECT_FALSE(move->IsEnabled());
  // A view zoomed in: there is an image to move.
  view->SetImage(nullptr);
  CImage* image = PreviewFromPng(PREVIEW_PNG, 150);
  ASSERT_NE(image, nullptr);
  view->SetImage(image);
  view->ExecZoom(true);
  if (view->GetZoomRatio() != 1.0) {
    ui->ListenToMessage(Fcc("mZom"), nullptr);
    EXPECT_TRUE(move->IsEnabled());
  } else {
    ADD_FAILURE() << "the view did not zoom";
  }
  view->ResetZoom(false);
  view->SetImage(nullptr);
  delete image;
}

TEST_F(RoutingTest, EveryQueuedMessageReachesItsHandlerAndTheRestDoNothing) {
  CVellumixUI* ui = BuildShown();
  ASSERT_NE(ui, nullptr);
  CScanner* scanner = CVellumixUITestAccess::Scanner(ui);
  ASSERT_NE(scanner, nullptr);
  const auto runImage = [scanner] {
    CImage* image = nullptr;
    scanner->GetPreviewImage(&image);
    return image;
  };
  struct Row {
    SInt32 message;
    bool rowsAccepted;
    // What the built handler leaves behind, from where the row starts.
    std::function<bool()> done;
  };
  const auto none = [] { return true; };
  const Row rows[] = {
      // Re-rendering without an image to render.
      {1000, false, [&] { return ui->GetImage(false) == nullptr; }},
      {1103, false, [&] { return ui->GetImage(false) == nullptr; }},
      // The preview starts: the scanner fills a new image behind the
      // progress dialog.
      {1001, false, [&] { return runImage() && LWindow::FindWindowByID(kProgressID); }},
      {2100, false, none},
      // Rows come in only while the window takes them; then the run's image
      // becomes the preview.
      {10000, false, [&] { return CVellumixUITestAccess::Preview(ui) != runImage(); }},
      {10000, true, [&] { return CVellumixUITestAccess::Preview(ui) == runImage(); }},
      {11000, false, [&] { return !LWindow::FindWindowByID(kProgressID); }},
      {1102, false, none},
      {0, false, none},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.message);
    Access::SetRowsAccepted(ui, r.rowsAccepted);
    ui->HandleMessage(r.message, 0, 1);
    EXPECT_TRUE(r.done());
    EXPECT_EQ(Queue().GetMsgQCount(), 0u);
  }
  // The run goes on: the window ends it when it goes.
  Access::SetRowsAccepted(ui, false);
}

TEST_F(RoutingTest, AMultiCropScanHandsItsRequestOverAndWaitsForTheScanToEnd) {
  CVellumixUI* ui = BuildShown();
  ASSERT_NE(ui, nullptr);
  ControllerRelay* relay = Relay();
  StPlainTrackers trackers;
  CImageView* view = CVellumixUITestAccess::MainView(ui);
  ASSERT_NE(view, nullptr);
  CImage* image = PreviewFromPng(PREVIEW_PNG, 150);
  ASSERT_NE(image, nullptr);
  image->SetSkipAdjustImageFlag(1);
  CVellumixUITestAccess::SetPreview(ui, image);
  view->SetImage(image);
  view->SetMultiCropMode(true, false);
  TArray<SPoly> crops;
  crops.AddItem(SPoly(TRect<double>(0, 0, 5, 5)));
  crops.AddItem(SPoly(TRect<double>(6, 6, 9, 9)));
  view->SetPolyCrop(crops, false);

  ui->HandleMessage(3102, 0, 0);
  EXPECT_EQ(relay->commands, std::vector<CommandT>{kCmdMultiCrop});
  EXPECT_EQ(relay->previewDPI, ui->GetPreviewDPI());
  EXPECT_EQ(relay->polygons, 2);
  EXPECT_EQ(relay->skipAdjust, 1);
  EXPECT_FALSE(relay->enabledAtCommand);
  EXPECT_FALSE(ui->IsEnabled());
  EXPECT_TRUE(Queue().ContainsMessage(3103, nullptr, nullptr));
  Queue().RemoveMessage(-1, true);

  // While the scan runs the check repeats at the next idle time.
  SetCap(kCapMultiScanMode, 1);
  ui->HandleMessage(3103, 0, 0);
  EXPECT_EQ(Queue().GetMsgQCount(), 1u);
  EXPECT_EQ(Queue().GetNextMessage(), 3103);
  Queue().RemoveMessage(-1, true);
  // Then the multiple crops go; the window stays disabled for the scan's end.
  SetCap(kCapMultiScanMode, 0);
  ui->HandleMessage(3103, 0, 0);
  EXPECT_EQ(Queue().GetMsgQCount(), 0u);
  EXPECT_FALSE(view->GetMultiCropMode());
  // Outside multi-crop mode nothing is left to release.
  ui->HandleMessage(3103, 0, 0);

  view->SetImage(nullptr);
  CVellumixUITestAccess::SetPreview(ui, nullptr);
  delete image;
}

TEST_F(RoutingTest, ARefusedMultiCropScanIsShownAndTheWindowComesBack) {
  CVellumixUI* ui = BuildShown();
  ASSERT_NE(ui, nullptr);
  s->Answer(1);
  ui->HandleMessage(3102, 0, 0);
  ASSERT_EQ(s->Alerts().size(), 1u);
  EXPECT_TRUE(ui->IsEnabled());
  EXPECT_EQ(Queue().GetMsgQCount(), 0u);
}

TEST_F(RoutingTest, RememberedToneWindowsComeBackByColourModeThenThePreviewFollows) {
  CVellumixUI* ui = BuildShown();
  ASSERT_NE(ui, nullptr);
  // Any driver window stands for a tone window.
  RegisterClassID_(CToneWindow, CVXWindow::class_ID);
  CToneWindow* tones[6] = {};
  for (int n = 0; n < 6; ++n) {
    tones[n] = dynamic_cast<CToneWindow*>(LWindow::CreateWindow(9100, s->Top()));
    ASSERT_NE(tones[n], nullptr);
    Access::SetToneWindow(ui, n, tones[n]);
  }
  struct Row {
    const char* what;
    SInt32 colourMode;
    bool remembered[6];
    bool shown[6];
  };
  const Row rows[] = {
      {"colour", 2, {true, false, true, true, true, true}, {true, false, true, true, true, false}},
      {"black and white",
       0,
       {true, true, true, true, true, true},
       {false, false, false, false, false, true}},
      {"black and white, threshold not remembered", 0, {true, true, true, true, true, false}, {}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    SetCap(kCapColorMode, r.colourMode);
    for (int n = 0; n < 6; ++n) {
      tones[n]->Hide();
      tones[n]->SetLatentVisible(r.remembered[n]);
    }
    ui->HandleMessage(4001, 0, 0);
    for (int n = 0; n < 6; ++n) EXPECT_EQ(tones[n]->IsVisible(), r.shown[n]) << n;
    EXPECT_EQ(Queue().GetMsgQCount(), 0u);
  }
  // With p1 the preview follows after 10 ticks.
  s->HoldClock();
  ui->HandleMessage(4001, 1, 0);
  s->PumpTicks(9);
  EXPECT_TRUE(Queue().ContainsMessage(1001, nullptr, nullptr));
  s->PumpTicks(2);
  EXPECT_FALSE(Queue().ContainsMessage(1001, nullptr, nullptr));
  // The preview has started: the scanner fills the run's image and the
  // window waits for its rows.
  CImage* run = nullptr;
  CVellumixUITestAccess::Scanner(ui)->GetPreviewImage(&run);
  EXPECT_NE(run, nullptr);
  EXPECT_FALSE(ui->IsEnabled());
  // The window ends the run when it goes, which takes the clock's ticks.
  s->HoldClock(false);
  for (int n = 0; n < 6; ++n) {
    Access::SetToneWindow(ui, n, nullptr);
    delete tones[n];
  }
}

TEST_F(RoutingTest, CloseTellsTheControllerFirstThenTheWindowCloses) {
  CVellumixUI* ui = BuildShown();
  ASSERT_NE(ui, nullptr);
  ControllerRelay* relay = Relay();
  notified().clear();
  EXPECT_TRUE(ui->ProcessCommand(cmd_Close, nullptr));
  Closed();
  EXPECT_EQ(relay->commands, std::vector<CommandT>{kCmdQuit});
  EXPECT_EQ(notified(), std::vector<UInt32>{kNotifyClose});
  EXPECT_EQ(CVellumixUI::sMainUI, nullptr);
}

TEST_F(RoutingTest, OtherCommandsClimbToTheController) {
  CVellumixUI* ui = BuildShown();
  ASSERT_NE(ui, nullptr);
  ControllerRelay* relay = Relay();
  EXPECT_TRUE(ui->ProcessCommand(kCmdScan, nullptr));
  EXPECT_EQ(relay->commands, std::vector<CommandT>{kCmdScan});
  EXPECT_EQ(CVellumixUI::sMainUI, ui);
}

TEST_F(RoutingTest, KeysClickTheirButtonsOnlyInTheirScannerStates) {
  CVellumixUI* ui = BuildShown();
  ASSERT_NE(ui, nullptr);
  CScanner* scanner = CVellumixUITestAccess::Scanner(ui);
  ASSERT_NE(scanner, nullptr);
  kit::Recorder heard(*ui);
  enum State { kIdle, kPreview, kScan };
  struct Row {
    const char* what;
    char key;
    EventModifiers modifiers;
    State state;
    bool advanced;
    Boolean used;
    std::vector<MessageT> clicks;
  };
  // The preview a click starts takes the keyboard target from the advanced
  // page's field, which says so ("BTgt") before the recorder, listening
  // after the window, hears the click. Each run is cancelled after its case.
  const std::vector<MessageT> fromField = {Fcc("BTgt"), Fcc("PrvB")};
  const Row rows[] = {
      {"Escape during a preview", char(0x1B), 0, kPreview, true, true, fromField},
      {"Command-period during a preview", '.', cmdKey, kPreview, true, true, {Fcc("PrvB")}},
      {"Escape while idle", char(0x1B), 0, kIdle, true, false, {}},
      {"Escape during a scan", char(0x1B), 0, kScan, true, false, {}},
      {"Command-2 during a scan", '2', cmdKey, kScan, true, false, {}},
      {"Command-2 advanced", '2', cmdKey, kIdle, true, true, {Fcc("Scan")}},
      {"Command-1 advanced", '1', cmdKey, kIdle, true, true, {Fcc("PrvB")}},
      // The simple page's buttons broadcast the advanced page's messages.
      {"Command-1 simple", '1', cmdKey, kIdle, false, true, {Fcc("PrvB")}},
      {"Command-2 simple", '2', cmdKey, kIdle, false, true, {Fcc("Scan")}},
      {"Command-1 during a preview", '1', cmdKey, kPreview, true, false, {}},
      {"1 without Command", '1', 0, kIdle, true, false, {}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // The scanner's own states, without starting the device.
    if (r.state != kIdle) scanner->CScanner::PrepareScan(r.state == kPreview);
    Access::SetAdvancedMode(ui, r.advanced);
    heard.Clear();
    const EventRecord key = KeyEvent(r.key, r.modifiers);
    EXPECT_EQ(ui->HandleKeyPress(key), r.used);
    EXPECT_EQ(heard.Messages(), r.clicks);
    // The scan it starts leaves the window disabled for the transfer.
    if (r.clicks == std::vector<MessageT>{Fcc("Scan")}) ui->SetDisableUI(false);
    CancelRun(ui);
    if (r.state != kIdle) scanner->CScanner::FinishScan();
  }
  Access::SetAdvancedMode(ui, false);
}

TEST_F(RoutingTest, CommandOneConfirmsAChangedFieldBeforeItsClick) {
  CVellumixUI* ui = BuildShown();
  ASSERT_NE(ui, nullptr);
  Access::SetAdvancedMode(ui, true);
  auto* field = dynamic_cast<CVXEditText*>(ui->FindPaneByID(Fcc("aCRs")));
  ASSERT_NE(field, nullptr);
  kit::Recorder heard(*ui);
  LCommander::SwitchTarget(field);
  field->SelectAll();
  for (char c : std::string("0400")) field->HandleKeyPress(KeyEvent(c, 0));
  ASSERT_TRUE(field->IsDirty());
  heard.Clear();
  EXPECT_TRUE(ui->HandleKeyPress(KeyEvent('1', cmdKey)));
  EXPECT_FALSE(field->IsDirty());
  EXPECT_EQ(field->GetText(), "400");
  const std::vector<MessageT>& messages = heard.Messages();
  const auto confirmed = std::find(messages.begin(), messages.end(), msg_ConfirmText);
  const auto clicked = std::find(messages.begin(), messages.end(), MessageT(Fcc("PrvB")));
  ASSERT_NE(confirmed, messages.end());
  ASSERT_NE(clicked, messages.end());
  EXPECT_LT(confirmed, clicked) << "the typed value counts for the preview it starts";
  Access::SetAdvancedMode(ui, false);
}

TEST_F(RoutingTest, CommandMinusBackToFullViewLeavesTheMoveTool) {
  CVellumixUI* ui = BuildShown();
  ASSERT_NE(ui, nullptr);
  auto* move = dynamic_cast<LControl*>(ui->FindPaneByID(Fcc("tMvI")));
  LPane* zoom = ui->FindPaneByID(Fcc("tZom"));
  CImageView* view = CVellumixUITestAccess::MainView(ui);
  ASSERT_NE(move, nullptr);
  ASSERT_NE(zoom, nullptr);
  ASSERT_NE(view, nullptr);
  zoom->Enable();
  struct Row {
    const char* what;
    char key;
    SInt32 moveTool;
    EViewState state;
  };
  // Zooming out ends at the full view, zooming in leaves it: only the
  // first returns to the crop state.
  const Row rows[] = {
      {"Command-minus, move tool on", '-', 1, viewState_Crop},
      {"Command-minus, move tool off", '-', 0, viewState_MoveImage},
      {"Command-plus, move tool on", '+', 1, viewState_MoveImage},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    view->SetViewState(viewState_MoveImage);
    move->SetValue(r.moveTool);
    ui->HandleKeyPress(KeyEvent(r.key, cmdKey));
    EXPECT_EQ(view->GetViewState(), r.state);
  }
  // A disabled zoom tool zooms nothing.
  zoom->Disable();
  move->SetValue(1);
  ui->HandleKeyPress(KeyEvent('-', cmdKey));
}

TEST_F(RoutingTest, CommandWSavesSetsTheCloseFlagThenCloses) {
  CVellumixUI* ui = BuildShown();
  ASSERT_NE(ui, nullptr);
  ControllerRelay* relay = Relay();
  notified().clear();
  CIop::SetUICloseFlag(false);
  // With its full interface the driver keeps the window's settings.
  CCapMgr::SetCapValue(kCapUIOffMode, static_cast<CapValue>(0u), -1);
  EXPECT_TRUE(ui->HandleKeyPress(KeyEvent('w', cmdKey)));
  Closed();
  FSSpec settings;
  ASSERT_EQ(GetPrefFileSpec(&settings, false), noErr);
  const SInt16 ref = FSpOpenResFile(&settings, fsRdPerm);
  ASSERT_NE(ref, -1);
  Handle record = Get1Resource(Fcc("uInf"), 0);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(GetHandleSize(record), 732);
  ReleaseResource(record);
  CloseResFile(ref);
  ASSERT_EQ(relay->commands, std::vector<CommandT>{kCmdQuit});
  EXPECT_EQ(relay->closeFlags, std::vector<UInt8>{1});
  EXPECT_EQ(notified(), std::vector<UInt32>{kNotifyClose});
  EXPECT_EQ(CVellumixUI::sMainUI, nullptr);
}

// The points of the window's content and title bar, in global coordinates.
Point ContentPoint(LWindow* w) {
  Rect r;
  ::GetWindowBounds(w->GetMacWindow(), kWindowContentRgn, &r);
  return Point{SInt16(r.top + 40), SInt16(r.left + 40)};
}
Point TitleBarPoint(LWindow* w) {
  Rect r;
  ::GetWindowBounds(w->GetMacWindow(), kWindowTitleBarRgn, &r);
  return Point{SInt16((r.top + r.bottom) / 2), SInt16((r.left + r.right) / 2)};
}

TEST_F(RoutingTest, TheShieldHoldsClicksAndKeysBackBehindQueuedWork) {
  CVellumixUI* ui = BuildShown();
  ASSERT_NE(ui, nullptr);
  CShield* shield = ui->GetShield();
  ASSERT_NE(shield, nullptr);
  ASSERT_NE(LCommander::GetTarget(), nullptr);
  EventRecord content{};
  content.what = mouseDown;
  content.where = ContentPoint(ui);
  EventRecord title = content;
  title.where = TitleBarPoint(ui);
  EventRecord key = KeyEvent('a', 0);
  EventRecord repeat = key;
  repeat.what = autoKey;
  EventRecord up = content;
  up.what = mouseUp;
  struct Row {
    const char* what;
    SInt32 queued;  // 0: none
    const EventRecord* event;
    Boolean passes;
  };
  const Row rows[] = {
      {"nothing queued: content click", 0, &content, true},
      {"nothing queued: key", 0, &key, true},
      {"thumbnail check: content click", 2100, &content, true},
      {"crop release: key", 2001, &key, true},
      {"film exposure follow-up: content click", 2004, &content, false},
      {"tone change: content click", kMsgToneChanged, &content, false},
      {"tone change: title-bar click", kMsgToneChanged, &title, true},
      {"tone change: key", kMsgToneChanged, &key, false},
      {"tone change: auto-key", kMsgToneChanged, &repeat, false},
      {"tone change: mouse-up", kMsgToneChanged, &up, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    if (r.queued) Queue().PostMessage(ui, r.queued, 0, 0, 100);
    EventRecord event = *r.event;
    EXPECT_EQ(iop->ExecuteAttachments(CShield::kEventMessage, &event), r.passes);
    Queue().RemoveMessage(-1, true);
  }
}

TEST_F(RoutingTest, ATypedKeyIsHeldBackWhileWorkIsQueued) {
  CVellumixUI* ui = BuildShown();
  ASSERT_NE(ui, nullptr);
  Access::SetAdvancedMode(ui, true);
  kit::Recorder heard(*ui);
  struct Row {
    SInt32 queued;
    std::vector<MessageT> clicks;
  };
  // The preview the key starts takes the keyboard target from the advanced
  // page's field, which says so before the recorder hears the click.
  const Row rows[] = {
      {kMsgToneChanged, {}},
      {2100, {Fcc("BTgt"), Fcc("PrvB")}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.queued);
    heard.Clear();
    Queue().PostMessage(ui, r.queued, 0, 0, 1000);
    s->Key('1', 0, cmdKey);
    s->Pump(2);
    EXPECT_EQ(heard.Messages(), r.clicks);
    Queue().RemoveMessage(-1, true);
    CancelRun(ui);
  }
  Access::SetAdvancedMode(ui, false);
}

// Item n of string list 17001 as a pane title.
void SetTitleToItem(CVellumixUI* ui, OSType pane, SInt16 item) {
  Str255 text{};
  GetIndString(text, 17001, item);
  LPane* p = ui->FindPaneByID(PaneIDT(pane));
  ASSERT_NE(p, nullptr);
  p->SetDescriptor(text);
}
void SetTitle(CVellumixUI* ui, OSType pane, const char* title) {
  Str255 text{};
  text[0] = UInt8(std::strlen(title));
  std::memcpy(text + 1, title, text[0]);
  LPane* p = ui->FindPaneByID(PaneIDT(pane));
  ASSERT_NE(p, nullptr);
  p->SetDescriptor(text);
}

TEST_F(RoutingTest, HelpTagsFollowTheStateOfTheWindow) {
  CVellumixUI* ui = BuildShown();
  ASSERT_NE(ui, nullptr);
  struct Row {
    const char* what;
    std::function<void()> set;
    OSType pane;
    SInt16 list;
    SInt16 index;
  };
  const Row rows[] = {
      {"zoom, titled as zoom",
       [&] {
         SetCap(ICAP_LIGHTPATH, 0);
         SetTitleToItem(ui, Fcc("ZomB"), 9);
       },
       Fcc("ZomB"), 16100, 6},
      {"zoom, film thumbnail mode",
       [&] {
         SetCap(ICAP_LIGHTPATH, 1);
         SetCap(kCapThumbnail, 1);
       },
       Fcc("ZomB"), 16100, 8},
      {"zoom, titled otherwise", [&] { SetTitle(ui, Fcc("ZomB"), "Back"); }, Fcc("ZomB"), 16100, 7},
      {"dust removal, reflective", [&] { SetCap(ICAP_LIGHTPATH, 0); }, Fcc("reDu"), 16106, 5},
      {"dust removal, film", [&] { SetCap(ICAP_LIGHTPATH, 1); }, Fcc("reDu"), 16106, 6},
      {"purpose", [] {}, Fcc("sPps"), 16101, 9},
      {"multi-crop, titled as multi-crop", [&] { SetTitleToItem(ui, Fcc("aMul"), 15); },
       Fcc("MuCp"), 16103, 10},
      {"reset multi-crop, titled as multi-crop", [] {}, Fcc("RsMc"), 16103, 11},
      {"multi-crop, titled otherwise", [&] { SetTitle(ui, Fcc("aMul"), "Single"); }, Fcc("MuCp"),
       16103, 14},
      {"reset multi-crop, titled otherwise", [] {}, Fcc("RsMc"), 16103, 15},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    r.set();
    SBalloonTip tip{SInt32(r.pane), 0, 0};
    EXPECT_FALSE(ui->GetBalloonStrByPaneID(&tip, ui->FindPaneByID(PaneIDT(r.pane))));
    EXPECT_EQ(tip.paneID, SInt32(r.pane));
    EXPECT_EQ(tip.strListID, r.list);
    EXPECT_EQ(tip.strIndex, r.index);
    EXPECT_TRUE(ui->GetBalloonConfirmStrByPaneID(&tip));
  }
  SetCap(ICAP_LIGHTPATH, 0);
  SetCap(kCapThumbnail, 0);
  // The shown tag goes stale when the title changes under it.
  SetTitleToItem(ui, Fcc("ZomB"), 9);
  SBalloonTip shown{SInt32(Fcc("ZomB")), 0, 0};
  ui->GetBalloonStrByPaneID(&shown, nullptr);
  EXPECT_EQ(shown.strIndex, 6);
  SetTitle(ui, Fcc("ZomB"), "Back");
  EXPECT_FALSE(ui->GetBalloonConfirmStrByPaneID(&shown));
  // Other panes keep their table rows.
  SBalloonTip other{SInt32(Fcc("Scan")), 16100, 3};
  EXPECT_TRUE(ui->GetBalloonStrByPaneID(&other, nullptr));
  EXPECT_TRUE(ui->GetBalloonConfirmStrByPaneID(&other));
  EXPECT_EQ(other.strIndex, 3);
  for (long id : {long(Fcc("ZomB")), long(Fcc("Scan")), long(Fcc("vExp")), 0L, -1L})
    EXPECT_TRUE(ui->GetIgnoreBalloonByPaneID(id)) << id;
}

TEST_F(RoutingTest, ASectionsDisclosureTagTellsOfItsSection) {
  CVellumixUI* ui = BuildShown();
  ASSERT_NE(ui, nullptr);
  LControl disclosure;
  struct Row {
    MessageT valueMessage;
    SInt16 list;
    SInt16 index;
  };
  const Row rows[] = {
      {Fcc("Vie3"), 16106, 22},
      {Fcc("Vie4"), 16106, 23},
      {Fcc("Vie5"), 16106, 26},
      {Fcc("Vie9"), 1, 2},  // the record stays as it came
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.index);
    disclosure.SetValueMessage(r.valueMessage);
    SBalloonTip tip{SInt32(Fcc("vExp")), 1, 2};
    EXPECT_FALSE(ui->GetBalloonStrByPaneID(&tip, &disclosure));
    EXPECT_EQ(tip.paneID, SInt32(Fcc("vExp")));
    EXPECT_EQ(tip.strListID, r.list);
    EXPECT_EQ(tip.strIndex, r.index);
  }
}

}  // namespace
