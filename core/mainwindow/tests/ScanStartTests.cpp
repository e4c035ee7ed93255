// The Scan button: the pixel and data-size limits, the questions and their
// order, the scan frame and image type the window hands the controller, and
// the multi-crop and film-frame roads; the multiple-photo wizard's fallback
// and answer. The real window and controller on the emulated scanner.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/advanced/CAdvMain.h"
#include "core/advanced/CPageAdvanced.h"
#include "core/base/DriverFiles.h"
#include "core/base/MessageQueue.h"
#include "core/base/ShowMessage.h"
#include "core/device/ParamDB.h"
#include "core/dialogs/DialogAlert.h"
#include "core/image/CropPolygon.h"
#include "core/mainwindow/tests/CropTestAccess.h"
#include "core/mainwindow/tests/PlainTrackers.h"
#include "core/mainwindow/tests/ThumbnailTestSupport.h"
#include "core/multicrop/CMultiRectTracker.h"
#include "core/multicrop/CMultiWizardWindow.h"
#include "core/twain/CMultiMode.h"
#include "core/twain/CapabilityIds.h"
#include "core/twain/TwHelper.h"
#include "core/uikit/CInfoWindow.h"
#include "core/uikit/UUI.h"

namespace {

constexpr ResIDT kSizeQuestion = kLargeImageDialogID;
constexpr ResIDT k16BitQuestion = k16BitScanDialogID;
// Written to the settings file in place of the window record. As long as these four bytes are
// still there, no save has taken place.
constexpr char kSentinel[4] = {'S', 'E', 'N', 'T'};

// Gives the expected text from the program's own message table, so the tests need not repeat it. A
// Str255 keeps its length in byte 0 and its characters from byte 1 on.
std::string MessageText(SInt16 code) {
  Str255 text{};
  ShowMessage(code, text, true);
  return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
}

std::string TooLarge(int width) {
  return "The output image is too large. It can be at most " + std::to_string(width) +
         " pixels wide and 30000 pixels high.";
}

// A frame capability holds the address of a double, not the number. The double is read at once and
// returned by value, so a result kept by a test doesn't change with the next scan.
double FrameEdge(TW_UINT32 id) {
  return *reinterpret_cast<const double*>(CCapMgr::GetCapValue(id, -1));
}

// Stands between the window and the controller: writes down each command
// with the window's state at that moment, keeps the film frames' list, takes
// the multi-scan command when told to and passes the rest on.
class ControllerRelay : public LCommander {
 public:
  // The controller becomes the relay's super commander, which is where LCommander::ObeyCommand
  // sends a command that isn't handled here.
  ControllerRelay(LCommander* controller, LWindow* window)
      : LCommander(controller), window_(window) {}
  Boolean ObeyCommand(CommandT command, void* ioParam) override {
    commands.push_back(command);
    // Noted before the command is passed on, because carrying it out may hide or enable the window
    // again.
    shownAtCommand = window_->IsVisible();
    enabledAtCommand = window_->IsEnabled();
    if (command == kCmdMultiCrop && takeMultiScan) {
      const auto* param = static_cast<const SThumbnailScanParam*>(ioParam);
      // The frames are copied out during the call, so the tests don't depend on the parameter
      // block afterwards. The array counts from 1.
      for (ArrayIndexT i = 1; i <= param->frames.GetCount(); ++i)
        frames.push_back(param->frames[i]);
      // True tells the window that the command was accepted. The real controller never sees it.
      return true;
    }
    return LCommander::ObeyCommand(command, ioParam);
  }

  std::vector<CommandT> commands;
  std::vector<SFMultiInfo> frames;
  bool shownAtCommand = false;
  bool enabledAtCommand = false;
  bool takeMultiScan = false;

 private:
  LWindow* window_;
};

// The window shown over the controller as a host's enable leaves it, with
// the relay between them, settings saved as with a window, the glass at
// 300 dpi in 8-bit colour, and both questions answered from a table.
template <class Base>
class ScanStartBase : public Base {
 protected:
  // Runs after the derived SetUp has built the window. It reports trouble through ASSERT, so a
  // caller with more to do must check HasFatalFailure afterwards.
  void Prepare() {
    // Base is a template parameter, so inherited names are found only through this-> or Base::.
    CVellumixUI* w = this->w;
    ASSERT_NE(w, nullptr);
    w->Show();
    w->Select();
    // If showing and selecting the window left message 2004 next in the queue, it is handled now
    // and doesn't disturb the test.
    if (Queue().GetNextMessage() == 2004) Queue().DispatchMessage();
    relay = new ControllerRelay(this->iop, w);
    // Commands now go from the window to the relay and from there to the controller.
    w->SetSuperCommander(relay);
    advanced = w->GetPageAdvanced()->GetAdvMain();
    ASSERT_NE(advanced, nullptr);
    // Enabled without its window, the driver would save nothing, and the tests that look for a
    // save would fail.
    Base::SetCap(kCapUIOffMode, 0);
    Base::SetCap(kCapColorMode, 3);
    Base::SetCap(kCapScale, 100);
    Base::SetCap(kCapInputResolution, 0);
    Base::SetCap(kCapRemoveDust, 3);
    Base::SetCap(kCapFilterUnsharp, 0);
    Base::SetCap(CAP_INDICATORS, 1);
    Base::SetCap(ICAP_ORIENTATION, 0);
    CCapMgr::SetCapValue(ICAP_XRESOLUTION, 300, TWTY_UINT32);
    for (ResIDT question : {kSizeQuestion, k16BitQuestion}) {
      // The handler reads the answers when the dialog opens, so a test can change them at any time
      // before the scan. The question is captured by value, since the loop variable is gone by
      // then. Noting it first gives the order in which the questions came.
      this->s->When(question, [this, question](LWindow* dialog) {
        asked.push_back(question);
        const bool yes = question == kSizeQuestion ? sizeAnswer : bitAnswer;
        this->s->Click(dialog, yes ? "Yes " : " No ");
      });
    }
    FSSpec settings;
    ASSERT_EQ(GetPrefFileSpec(&settings, true), noErr);
    // Written last, so that a save during the preparation above can't be taken for one made by the
    // test.
    ASSERT_TRUE(SetResource(settings, Fcc("uInf"), 0, kSentinel, sizeof kSentinel));
  }
  void TearDown() override {
    // The window must point at the controller again before the relay is deleted, or it would keep
    // a dead super commander. The queue is cleared before the base takes down the window, so that
    // no message left by a test comes after it.
    if (this->w) this->w->SetSuperCommander(this->iop);
    delete relay;
    relay = nullptr;
    Queue().RemoveMessage(-1, true);
    Base::TearDown();
  }

  // The advanced panel's output width and height, in pixels at 300 dpi.
  void PanelSize(double width, double height) {
    // Both values are pixels at 300 dpi, matching the output resolution that Prepare sets.
    advanced->SetImageValue(CImageValue(width, 300, kUnitPixels),
                            CImageValue(height, 300, kUnitPixels), 0);
  }
  // Whether the window record in the settings file was written.
  static bool SettingsSaved() {
    FSSpec settings;
    char bytes[sizeof kSentinel] = {};
    return GetPrefFileSpec(&settings, false) != noErr ||
           !GetResource(settings, Fcc("uInf"), 0, bytes, sizeof bytes) ||
           std::memcmp(bytes, kSentinel, sizeof bytes) != 0;
  }
  static CMessageSender& Queue() { return *CMessageSender::GetCurrentSender(); }

  // Owned by the fixture and deleted in TearDown.
  ControllerRelay* relay = nullptr;
  CAdvMain* advanced = nullptr;
  // The questions in the order they were asked, until a test clears the list.
  std::vector<ResIDT> asked;
  bool sizeAnswer = true;
  bool bitAnswer = true;
};

class ScanStart : public ScanStartBase<MainWindowTest> {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_NE(Build(), nullptr);
    Prepare();
  }
  void TearDown() override {
    if (w) {
      // The view lets go of the image before it is deleted, and the window's pointer is cleared
      // after that. ShowPreview allocates the image, and this is where it ends.
      if (CImageView* view = CVellumixUITestAccess::MainView(w)) view->SetImage(nullptr);
      delete CVellumixUITestAccess::Preview(w);
      CVellumixUITestAccess::SetPreview(w, nullptr);
    }
    ScanStartBase::TearDown();
  }
  // A preview of 300 x 200 pixels at 75 dpi in the main view.
  CImage* ShowPreview() {
    auto* image = new CImage(Rect{0, 0, 200, 300}, 75, 8, 3, 0, kImageReflective, 0);
    // The window has to be told the preview's resolution separately. It must match the image's 75
    // dpi, because crops are converted to output pixels with it.
    CVellumixUICropTestAccess::SetPreviewDPI(w, 75);
    CVellumixUITestAccess::SetPreview(w, image);
    CVellumixUITestAccess::MainView(w)->SetImage(image);
    return image;
  }
  // Ready for the next scan of a table.
  void Again() {
    relay->commands.clear();
    asked.clear();
    // A scan leaves the window disabled, and hidden when the indicators are off. Both are undone
    // so that the next row starts like the first. The settings file is not reset here.
    w->SetDisableUI(false);
    w->Show();
  }
};

TEST_F(ScanStart, TheOutputSizeLimitsAndTheDataSizeQuestion) {
  struct Row {
    const char* what;
    SInt32 colourMode;
    SInt32 orientation;
    unsigned long width, height;
    double panelWidth, panelHeight;  // the data size, at one byte a pixel in grey
    bool window;
    bool sizeAnswer;
    bool passes;
    int limitShown;  // 0: no message
    bool sizeAsked;
  };
  // The two pairs of sizes are independent: width and height are tested against the pixel limits,
  // the panel's size gives the amount of data. 10240 x 10240 is exactly 104,857,600 and asks,
  // 10239 x 10241 is one byte less and doesn't. With a quarter turn 25000 x 15000 is tested as
  // 15000 x 25000 and fits.
  const Row rows[] = {
      {"8-bit colour at both limits", 3, 0, 21000, 30000, 10, 10, true, true, true, 0, false},
      {"one pixel too wide", 3, 0, 21001, 30000, 10, 10, true, true, false, 21000, false},
      {"one pixel too high", 3, 0, 21000, 30001, 10, 10, true, true, false, 21000, false},
      {"16-bit colour at its limit", 5, 0, 10000, 30000, 10, 10, true, true, true, 0, false},
      {"16-bit colour too wide", 5, 0, 10001, 100, 10, 10, true, true, false, 10000, false},
      {"16-bit grey too wide", 2, 0, 10001, 100, 10, 10, true, true, false, 10000, false},
      {"a quarter turn is tested turned", 3, 1, 25000, 15000, 10, 10, true, true, true, 0, false},
      {"unturned it is too wide", 3, 0, 25000, 15000, 10, 10, true, true, false, 21000, false},
      {"three quarters turned too", 3, 3, 15000, 25000, 10, 10, true, true, false, 21000, false},
      {"a host without the window", 3, 0, 30001, 30001, 10, 10, false, true, true, 0, false},
      {"104,857,600 bytes ask", 1, 0, 100, 100, 10240, 10240, true, true, true, 0, true},
      {"and no stops the scan", 1, 0, 100, 100, 10240, 10240, true, false, false, 0, true},
      {"104,857,599 bytes do not", 1, 0, 100, 100, 10239, 10241, true, false, true, 0, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    SetCap(kCapColorMode, r.colourMode);
    SetCap(ICAP_ORIENTATION, r.orientation);
    // Without the driver's window the pixel limits are not applied, so even 30001 x 30001 passes.
    iop->SetState(r.window ? kStateUIShown : kStateNoUI);
    PanelSize(r.panelWidth, r.panelHeight);
    sizeAnswer = r.sizeAnswer;
    asked.clear();
    // The list of alerts grows over all rows, so a row can only be judged by what it adds.
    const size_t alerts = s->Alerts().size();
    s->Answer(1);
    EXPECT_EQ(w->IsExecuteScan(r.width, r.height, nullptr), r.passes);
    EXPECT_EQ(asked, r.sizeAsked ? std::vector<ResIDT>{kSizeQuestion} : std::vector<ResIDT>{});
    if (r.limitShown) {
      ASSERT_EQ(s->Alerts().size(), alerts + 1);
      EXPECT_EQ(s->Alerts().back().message, TooLarge(r.limitShown));
    } else {
      EXPECT_EQ(s->Alerts().size(), alerts);
    }
  }
  // The last row may not be the one without a window, but the state is put back whatever the order
  // of the table.
  iop->SetState(kStateUIShown);
}

TEST_F(ScanStart, AZeroSizeIsRefusedAndTheKeyboardGoesToTheFieldToFix) {
  w->AdvancedMode();
  struct Row {
    const char* widthField;
    unsigned long width, height;
    PaneIDT target;
  };
  // The field's text picks the target, together with the size that is zero. With "5" in the width
  // field the height is at fault, with "0" the width itself.
  for (const Row r : {Row{"5", 100, 0, Fcc("aHeS")}, Row{"0", 0, 100, Fcc("aWiS")}}) {
    SCOPED_TRACE(r.widthField);
    Str255 field{UInt8(std::strlen(r.widthField))};
    std::memcpy(field + 1, r.widthField, field[0]);
    UUI::SetDescriptor(w, Fcc("aWiS"), field, false);
    // The keyboard starts in a third field, so it has to move for either row to pass.
    UUI::SwitchTarget(w, Fcc("aSca"));
    s->Answer(1);
    EXPECT_FALSE(w->IsExecuteScan(r.width, r.height, nullptr));
    ASSERT_FALSE(s->Alerts().empty());
    EXPECT_EQ(s->Alerts().back().message, MessageText(-20011));
    EXPECT_EQ(LCommander::GetTarget(), dynamic_cast<LCommander*>(w->FindPaneByID(r.target)));
  }
}

TEST_F(ScanStart, TheScanFrameFollowsTheCropAndTheInputResolution) {
  ShowPreview();
  // A crop whose left edge is at 50 and top at 20 preview pixels; the panel
  // says 800 x 600 output pixels.
  CVellumixUITestAccess::MainView(w)->SetCropRect(TRect<double>(50, 20, 150, 95), false);
  PanelSize(800, 600);
  // 600 over 300 doubles the frame, and 300 over the preview's 75 dpi multiplies it by four, so
  // one preview pixel becomes 8 scan pixels.
  SetCap(kCapInputResolution, 600);
  // Set to 2 beforehand, so that the 1 found after the scan must have been written by it.
  SetCapNow(ICAP_XSCALING, CapValue(ff_(2.0f)));
  w->OnScan();
  ASSERT_EQ(relay->commands, std::vector<CommandT>{kCmdScan});
  // 50 x 600/300 x 300/75 = 400.
  EXPECT_EQ(FrameEdge(kCapFrameLeft), 400.0);
  EXPECT_EQ(FrameEdge(kCapFrameTop), 160.0);
  // The edges lie 800 and 600 beyond the left and top ones: 400 + 800 and 160 + 600.
  EXPECT_EQ(FrameEdge(kCapFrameRight), 1200.0);
  EXPECT_EQ(FrameEdge(kCapFrameBottom), 760.0);
  EXPECT_EQ(UInt32(CapNow(ICAP_XSCALING)), ff_(1.0f));
  // By the time the command goes out the window no longer takes input, but it stays in sight
  // because the indicators are on.
  EXPECT_FALSE(relay->enabledAtCommand);
  EXPECT_TRUE(relay->shownAtCommand);
  EXPECT_TRUE(SettingsSaved());

  // Without an input resolution the scale stands in for it: 50 x 2 x 4.
  Again();
  SetCap(kCapInputResolution, 0);
  SetCap(kCapScale, 200);
  w->OnScan();
  EXPECT_EQ(FrameEdge(kCapFrameLeft), 400.0);
}

TEST_F(ScanStart, TheImageTypeFollowsTheColourModeAndTheIndicatorsHideTheWindow) {
  PanelSize(400, 300);
  struct Row {
    SInt32 colourMode;
    UInt32 pixelType, bitDepth;
    SInt32 indicators;
  };
  // Mode 4 is mode 3 to the image type; the store does not take it.
  const Row rows[] = {{0, TWPT_BW, 1, 1},
                      {1, TWPT_GRAY, 8, 0},
                      {2, TWPT_GRAY, 16, 1},
                      {3, TWPT_RGB, 8, 0},
                      {5, TWPT_RGB, 16, 1}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.colourMode);
    Again();
    SetCap(kCapColorMode, r.colourMode);
    SetCap(CAP_INDICATORS, r.indicators);
    // Set to 1 in every row, so the 0 expected below shows that the scan itself cleared it.
    SetCap(kCapStadProcessing, 1);
    w->OnScan();
    ASSERT_EQ(relay->commands, std::vector<CommandT>{kCmdScan});
    EXPECT_EQ(UInt32(CapNow(ICAP_PIXELTYPE)), r.pixelType);
    EXPECT_EQ(UInt32(CapNow(ICAP_BITDEPTH)), r.bitDepth);
    EXPECT_EQ(relay->shownAtCommand, r.indicators != 0);
    EXPECT_EQ(asked,
              r.bitDepth == 16 ? std::vector<ResIDT>{k16BitQuestion} : std::vector<ResIDT>{});
    // Nothing to take automatic tone from without a preview.
    EXPECT_EQ(CapNow(kCapStadProcessing), 0u);
  }
}

TEST_F(ScanStart, AnsweringNoSavesAndSendsNothing) {
  SetCap(kCapColorMode, 5);
  // The frame must keep this value, since a refused scan may not write the scan area either.
  const double before = FrameEdge(kCapFrameRight);
  struct Row {
    const char* what;
    bool sizeAnswer, bitAnswer;
    double width;
  };
  // Sizes chosen so that only one answer can stop the scan. 9000 x 9000 at six bytes a pixel is
  // 486,000,000 bytes and raises the size question. 100 x 9000 is 5,400,000, well below the limit,
  // so only the 16-bit question is left.
  for (const Row r : {Row{"the data size", false, true, 9000}, Row{"16 bits", true, false, 100}}) {
    SCOPED_TRACE(r.what);
    Again();
    PanelSize(r.width, 9000);
    sizeAnswer = r.sizeAnswer;
    bitAnswer = r.bitAnswer;
    w->OnScan();
    EXPECT_FALSE(asked.empty());
    EXPECT_TRUE(relay->commands.empty());
    EXPECT_FALSE(SettingsSaved());
    EXPECT_EQ(FrameEdge(kCapFrameRight), before);
    EXPECT_TRUE(w->IsEnabled());
  }
}

TEST_F(ScanStart, AFailedGammaHandOverSendsNoScanAndTheDriverCloses) {
  PanelSize(400, 300);
  // Without the database SetScanGamma has no base curve. The questions are already past at that
  // point, so the failure has to stop the command itself.
  delete CParamDB::GetDB();
  s->Answer(1);
  w->OnScan();
  EXPECT_EQ(s->Alerts().size(), 1u) << "the hand-over's error";
  EXPECT_TRUE(relay->commands.empty());
  EXPECT_TRUE(CIop::GetExitDriverFlag());
}

TEST_F(ScanStart, ScanFromTheWindowReachesTheHostAsTransferReady) {
  PanelSize(400, 300);
  // Notifications from opening the window must not count as the answer to the click.
  HostNotifications().clear();
  s->Click(w, "SScn");
  // The click only starts the scan. The events that carry it on to the host need the loop to run.
  // Here the relay passes the command to the real controller.
  s->Pump(2);
  EXPECT_EQ(relay->commands, std::vector<CommandT>{kCmdScan});
  const auto ready = std::find_if(
      HostNotifications().begin(), HostNotifications().end(),
      [](const HostNotification& n) { return n.dat == DAT_NULL && n.msg == MSG_XFERREADY; });
  EXPECT_NE(ready, HostNotifications().end());
}

// Several crops on the glass, each of 400 x 400 preview pixels: at 75 dpi
// and 1,200 output dpi, 6,400 x 6,400 pixels of 8-bit colour, above 100 MB.
class MultiCropScan : public ScanStart {
 protected:
  void SetUp() override {
    ScanStart::SetUp();
    if (HasFatalFailure()) return;
    CImage* image = ShowPreview();
    CImageView* view = CVellumixUITestAccess::MainView(w);
    view->SetMultiCropMode(true, false);
    TArray<SPoly> crops;
    crops.AddItem(SPoly(TRect<double>(0, 0, 400, 400)));
    // Two crops of the same size, either of them large enough to ask on its own: 6,400 x 6,400 x 3
    // is 122,880,000 bytes. A single question therefore shows that the crops are not asked about
    // one by one.
    crops.AddItem(SPoly(TRect<double>(0, 0, 400, 400)));
    view->SetPolyCrop(crops, false);
    ASSERT_TRUE(view->GetMultiCropMode() && image);
    // Replaces the 300 dpi of Prepare. At 1,200 the factor from preview to output is 16, which
    // brings the crops over the limit.
    CCapMgr::SetCapValue(ICAP_XRESOLUTION, 1200, TWTY_UINT32);
  }
  // On this road the window queues message 3102 instead of sending a command at once, so the queue
  // is the place to look for a started scan.
  bool Started() { return Queue().ContainsMessage(3102, nullptr, nullptr); }
  StPlainTrackers trackers;
};

TEST_F(MultiCropScan, OneSizeQuestionForEveryCropAndYesStartsTheScan) {
  w->OnScan();
  EXPECT_EQ(asked, std::vector<ResIDT>{kSizeQuestion});
  EXPECT_TRUE(Started());
  EXPECT_TRUE(SettingsSaved());
  EXPECT_TRUE(relay->commands.empty()) << "the queued message sends it";

  Again();
  // The first scan left its message in the queue and its record in the file. Both must be reset,
  // or the second half would find the traces of the first.
  Queue().RemoveMessage(-1, true);
  FSSpec settings;
  ASSERT_EQ(GetPrefFileSpec(&settings, false), noErr);
  ASSERT_TRUE(SetResource(settings, Fcc("uInf"), 0, kSentinel, sizeof kSentinel));
  sizeAnswer = false;
  w->OnScan();
  EXPECT_EQ(asked, std::vector<ResIDT>{kSizeQuestion});
  EXPECT_FALSE(Started());
  EXPECT_FALSE(SettingsSaved());
}

TEST_F(MultiCropScan, TheQuestionsComeInTheirOrderOnBothRoads) {
  SetCap(kCapColorMode, 5);
  w->OnScan();
  EXPECT_EQ(asked, (std::vector<ResIDT>{k16BitQuestion, kSizeQuestion})) << "several crops";
  EXPECT_TRUE(Started());

  // One crop: the size checks come first.
  Again();
  Queue().RemoveMessage(-1, true);
  // Leaves the road for several crops. From here on the panel's size counts, so it is made large
  // enough to raise the size question.
  CVellumixUITestAccess::MainView(w)->SetMultiCropMode(false, false);
  PanelSize(9000, 9000);
  w->OnScan();
  EXPECT_EQ(asked, (std::vector<ResIDT>{kSizeQuestion, k16BitQuestion})) << "one crop";
  EXPECT_EQ(relay->commands, std::vector<CommandT>{kCmdScan});
}

// Film thumbnail mode with three frames of 400 x 300 output pixels.
class FilmFramesScan : public ScanStartBase<thumbtest::ThumbnailWindowTest> {
 protected:
  void SetUp() override {
    ThumbnailWindowTest::SetUp();
    if (HasFatalFailure()) return;
    Prepare();
    // Both the base SetUp and Prepare can fail, and the grid below needs the window and the relay
    // they leave.
    if (HasFatalFailure()) return;
    grid = MakeFrames();
    for (int n = 1; n <= 3; ++n) {
      images.push_back(Frame());
      grid->AddThumbnail(images.back(), false);
      // Frames are counted from 1 here, while the images vector counts from 0.
      CThumbnailListView::SetImageValue(CImageValue(400, 300, kUnitPixels),
                                        CImageValue(300, 300, kUnitPixels), n);
    }
    relay->takeMultiScan = true;
  }
  // Called from SetUp and not from a constructor, so a derived fixture's version is the one that
  // runs.
  virtual multicroptest::TestThumbnailGrid* MakeFrames() {
    return new multicroptest::TestThumbnailGrid(1, 3);
  }
  // Listed, the grid goes with the others at the end.
  multicroptest::TestThumbnailGrid* grid = nullptr;
  std::vector<CImage*> images;
};

TEST_F(FilmFramesScan, EachTickedFrameIsOneRecordOfTheList) {
  CThumbnailListView::SetSelect(1, true);
  CThumbnailListView::SetSelect(3, true);
  // False tells the caller not to start an ordinary scan. The list has already gone out as one
  // multi-scan command.
  EXPECT_FALSE(w->CheckScanSetting()) << "no single scan follows";
  EXPECT_EQ(relay->commands, std::vector<CommandT>{kCmdMultiCrop});
  ASSERT_EQ(relay->frames.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    const SFMultiInfo& frame = relay->frames[i];
    // Frames 1 and 3 are ticked, so records 0 and 1 belong to images 0 and 2.
    EXPECT_EQ(frame.image, images[i * 2]);
    EXPECT_EQ(frame.width.GetPx(0, false), 400.0);
    EXPECT_EQ(frame.height.GetPx(0, false), 300.0);
    EXPECT_EQ(std::vector<double>(frame.monitorGamma, frame.monitorGamma + 4),
              (std::vector<double>{1.8, 1.0, 1.0, 1.0}));
  }
  EXPECT_TRUE(SettingsSaved());
  EXPECT_TRUE(asked.empty());
}

TEST_F(FilmFramesScan, NothingTickedSaysSoAndSavesNothing) {
  s->Answer(1);
  EXPECT_FALSE(w->CheckScanSetting());
  ASSERT_EQ(s->Alerts().size(), 1u);
  EXPECT_EQ(s->Alerts().back().message, MessageText(-20036));
  EXPECT_TRUE(relay->commands.empty());
  EXPECT_FALSE(SettingsSaved());
}

TEST_F(FilmFramesScan, TheQuestionsComeOnceForTheListAndNoSendsNothing) {
  SetCap(kCapColorMode, 5);
  // Only frame 2 is large: 9000 x 9000 x 6 is 486,000,000 bytes, against 720,000 for its
  // neighbours. One such frame is enough to ask for the whole list, and the no drops the small
  // ones as well.
  CThumbnailListView::SetImageValue(CImageValue(9000, 300, kUnitPixels),
                                    CImageValue(9000, 300, kUnitPixels), 2);
  for (int n = 1; n <= 3; ++n) CThumbnailListView::SetSelect(n, true);
  sizeAnswer = false;
  EXPECT_FALSE(w->CheckScanSetting());
  EXPECT_EQ(asked, (std::vector<ResIDT>{k16BitQuestion, kSizeQuestion}));
  EXPECT_TRUE(relay->commands.empty());
  EXPECT_FALSE(SettingsSaved());
}

TEST_F(FilmFramesScan, TheControllersRefusalIsShownAndTheWindowStays) {
  // The relay now passes the command on to the real controller, whose refusal has to come back
  // through it to the window.
  relay->takeMultiScan = false;
  CThumbnailListView::SetSelect(2, true);
  s->Answer(1);
  EXPECT_FALSE(w->CheckScanSetting());
  EXPECT_EQ(s->Alerts().size(), 1u);
  EXPECT_TRUE(w->IsVisible());
  EXPECT_TRUE(w->IsEnabled());
}

// The frames in views, and frame 2 zoomed: its copy in the one-cell list
// carries the tick and the crop the person gave it there.
class ZoomedFrameScan : public FilmFramesScan {
 protected:
  // These frames have views, since the test reads the crop back from the view of frame 2.
  multicroptest::TestThumbnailGrid* MakeFrames() override {
    SPaneInfo pane;
    pane.width = 300;
    pane.height = 100;
    return new multicroptest::ViewGrid(pane, 1, 3, true, true);
  }
};

TEST_F(ZoomedFrameScan, TheZoomedCopysTickAndCropGoToItsFrame) {
  CImage copy(Rect{0, 0, 20, 30}, 75, 8, 3, 0, kImageReflective, 0);
  SPaneInfo pane;
  pane.width = 120;
  pane.height = 80;
  CImageView zoomedView(pane, SViewInfo{});
  zoomedView.SetImage(&copy);
  const TRect<double> crop(4, 2, 24, 16);
  zoomedView.SetCropRect(crop, false);
  multicroptest::TestThumbnailGrid zoomList(1, 1, false, true);
  zoomList.AddThumbnail(&copy, false);
  // The number ties this only cell of the zoom list to frame 2. Without it the tick and crop would
  // have no frame to go to.
  zoomList.cells[0].number = 2;
  zoomList.cells[0].view = &zoomedView;
  // The tick is set on the zoomed copy alone. Frame 2 itself is not ticked by the test, so it can
  // only enter the list through the copy.
  zoomList.SetCheck(1, true);
  CVellumixUIThumbnailTestAccess::SetZoomList(w, &zoomList);
  CVellumixUITestAccess::SetZoom(w, 1);
  EXPECT_FALSE(w->CheckScanSetting());
  // The zoom list, its view and the copy are locals, so the window is taken out of zoom and loses
  // the list before they end.
  CVellumixUITestAccess::SetZoom(w, 0);
  CVellumixUIThumbnailTestAccess::SetZoomList(w, nullptr);

  SThumbnail frame;
  ASSERT_TRUE(CThumbnailListView::GetIndThumbnail(2, frame, nullptr));
  TRect<double> taken;
  frame.view->GetCropRect(taken);
  EXPECT_EQ(taken, crop);
  ASSERT_EQ(relay->frames.size(), 1u);
  // The record names the frame's own image and not the zoomed copy, which was used for its tick
  // and crop only.
  EXPECT_EQ(relay->frames[0].image, images[1]);
  // The crop's 20 x 14 preview pixels at 300 output dpi.
  EXPECT_EQ(relay->frames[0].width.GetPx(-1, false), 80.0);
  EXPECT_EQ(relay->frames[0].height.GetPx(-1, false), 56.0);
}

TEST_F(ScanStart, WithoutTheWizardThePaletteAndTheWindowComeBack) {
  CInfoWindow* palette = CInfoWindow::GetInfoWindow();
  ASSERT_NE(palette, nullptr);
  // Shown beforehand, so that the test can tell whether it is visible again after the wizard
  // failed to open.
  palette->Show();
  s->Answer(1);
  w->DoMultiplePhoto();
  EXPECT_TRUE(w->IsVisible());
  EXPECT_TRUE(palette->IsVisible());
  ASSERT_EQ(s->Alerts().size(), 1u);
  EXPECT_EQ(s->Alerts().back().message, MessageText(kErrMultiCropUnavailable));
}

TEST_F(ScanStart, TheWizardsAnswerReturnsToTheWindowOrIsSaved) {
  w->Hide();
  // The first member decides: 1 brings the window back without saving, 0 saves the settings. The
  // case that doesn't save must come first, because after a save the sentinel is gone.
  SMultiWizardData back{1, 0, {0, 0, 0}};
  w->OnApplyMultiWizard(back);
  EXPECT_TRUE(w->IsVisible());
  EXPECT_FALSE(SettingsSaved());

  SMultiWizardData stay{0, 0, {0, 0, 0}};
  w->OnApplyMultiWizard(stay);
  EXPECT_TRUE(SettingsSaved());
}

}  // namespace
