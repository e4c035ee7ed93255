// The progress dialogs on a private Xvfb during scans of the emulated
// scanner: the preview dialog, to which an owner in the main window's place
// hands the rows of each band, and the film scan dialog, which the
// controller makes and writes while a host takes the blocks of a film scan.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/base/BundleResources.h"
#include "core/base/CThread.h"
#include "core/base/ColorModes.h"
#include "core/base/MessageFormat.h"
#include "core/base/MessageQueue.h"
#include "core/device/CPreviewThread.h"
#include "core/device/CScanFlow.h"
#include "core/device/tests/DeviceTestSupport.h"
#include "core/image/UImage.h"
#include "core/image/tests/ImageTestSupport.h"
#include "core/twain/CIop.h"
#include "core/twain/CapabilityIds.h"
#include "core/twain/CapabilityStore.h"
#include "core/twain/Twain.h"
#include "core/uikit/CIconDB.h"
#include "core/uikit/CPreProgDialog.h"
#include "core/uikit/CScanDialog.h"
#include "core/uikit/UIKitClasses.h"
#include "emulator/tests/EmulatorAccess.h"
#include "platform/classlib/LControl.h"
#include "platform/display/tests/FrontEndAccess.h"
#include "platform/display/tests/KitOnDisplay.h"
#include "platform/display/tests/XServer.h"
#include "platform/events/Pump.h"
#include "platform/resources/Resources.h"

namespace {

constexpr SInt16 kPreviewRows = 300;  // four inches at 75 dpi: several bands

// The main window's part: window 209 and the rows of each band.
class PreviewOwner : public CMessageHandler {
 public:
  // Sends the band's end row to the dialog, then reads the bar back at once, so shown records the
  // value the bar took and not the row number: an end of 150 out of 300 rows is stored as 50.
  // Messages with an end of 0, or arriving while no dialog is set, change nothing.
  void HandleMessage(SInt32 message, unsigned long, unsigned long end) override {
    if (message != kMsgPreviewRows || !dialog || end == 0) return;
    dialog->SetProgress(long(end), kPreviewRows, 1);
    shown.push_back(dialog->FindPaneByID(kit::PaneID("pPrg"))->GetValue());
  }
  // Borrowed. The test sets it once the window exists and clears it before deleting the window.
  CPreProgDialog* dialog = nullptr;
  std::vector<SInt32> shown;
};

// The kit on a private Xvfb and the scanner object on the emulator.
class ScanOnDisplay : public vx::xtest::KitOnDisplay {
 protected:
  // The early return matches the guard in TearDown: without a display none of the later steps run,
  // and none of them are undone.
  void SetUp() override {
    StartOn(UIKIT_RSRC);
    if (!Started()) return;
    RegisterUIKitClasses();
    cache.SetUp();
    UImage::Initialize();
  }
  // The scanner holds a bare pointer to the image, so the driver closes before the image is freed,
  // and the image goes before UImage::Terminate and the cache.
  void TearDown() override {
    if (Started()) {
      scanner.CloseDriver();
      image.reset();
      UImage::Terminate();
      cache.TearDown();
    }
    unsetenv("VELLUMIX_EMULATOR");
    KitOnDisplay::TearDown();
  }
  // The settings must be in the environment before scanner.Initialize, which comes last here.
  void OpenScanner(const char* settings) {
    ASSERT_TRUE(emu.Loaded());
    setenv("VELLUMIX_TRANSPORT", EmulatorAccess::Bundle().c_str(), 1);
    setenv("VELLUMIX_EMULATOR", settings, 1);
    emu->Configure(settings);
    ASSERT_EQ(scanner.Initialize(), noErr);
  }
  // The pixels of the bar's middle row on the server that differ from the
  // empty bar's colour there.
  int FilledOnServer(unsigned long id, LWindow* w, const char* barPane) {
    // The three pixels at either end of the pane are left out, so a pane 206 wide gives at most
    // 200. The result is -1 while the server's picture of the window is too small to contain the
    // bar's middle row.
    Rect bar{};
    w->FindPaneByID(kit::PaneID(barPane))->CalcPortFrameRect(bar);
    int width = 0, height = 0;
    const std::vector<unsigned char> rgb = X().ReadRGB(id, &width, &height);
    const int y = (bar.top + bar.bottom) / 2;
    if (y >= height || bar.right > width) return -1;
    // The pixels lie row by row, three bytes each: in a picture 300 wide, x 10 on row 2 starts at
    // byte 3 * (2 * 300 + 10) = 1830.
    auto at = [&](int x) { return &rgb[3 * (size_t(y) * size_t(width) + size_t(x))]; };
    // The first call in a test fixes the reference colour from the last counted pixel at the
    // right, and later calls reuse it. That first call must therefore come while the bar's right
    // end is still unfilled; on a full bar the fill would pass for the empty colour.
    if (empty.empty()) empty.assign(at(bar.right - 4), at(bar.right - 4) + 3);
    int filled = 0;
    for (int x = bar.left + 3; x < bar.right - 3; ++x)
      if (!std::equal(at(x), at(x) + 3, empty.begin())) ++filled;
    return filled;
  }
  std::vector<unsigned char> empty;

  // A test fixture used as a plain member. It needs a body for TestBody to be instantiated, and
  // the using lines make SetUp and TearDown callable from the outer fixture.
  struct Cache : imagetest::ImageCacheTest {
    void TestBody() override {}
    using ImageCacheTest::SetUp;
    using ImageCacheTest::TearDown;
  } cache;
  EmulatorAccess emu;
  // Members are built in this order and destroyed in reverse, so the two resource holders are in
  // place for the scanner's whole life.
  StBundleRes framework{kFrameworkBundleID};
  StCurResAndSetVXResFile current;
  OpenVX100 scanner;
  std::unique_ptr<CImage> image;
  // Each of the 65536 entries holds its own index, so a value looked up here comes back unchanged.
  std::vector<UInt16> linear = [] {
    std::vector<UInt16> t(65536);
    for (UInt32 i = 0; i < t.size(); ++i) t[i] = UInt16(i);
    return t;
  }();
  // Read as three rows of nine, 8192 stands at entries 0, 10 and 20, the diagonal of the first
  // three columns; the other entries are zero.
  UInt16 identity[27] = {8192, 0, 0, 0, 0, 0, 0,    0, 0, 0, 8192, 0, 0, 0,
                         0,    0, 0, 0, 0, 0, 8192, 0, 0, 0, 0,    0, 0};
};

class PreviewProgressOnDisplay : public ScanOnDisplay {
 protected:
  CMessageSender sender;
  PreviewOwner owner;
};

TEST_F(PreviewProgressOnDisplay, TheBarGrowsBandByBandToAFullBar) {
  OpenScanner("clock=virtual noise=off prnu=off");

  auto* d =
      dynamic_cast<CPreProgDialog*>(LWindow::CreateWindow(CPreProgDialog::kLayoutID, S().Top()));
  ASSERT_NE(d, nullptr);
  d->Show();
  const unsigned long id = Shown(d);
  ASSERT_NE(id, 0u);
  owner.dialog = d;
  // This check also makes FilledOnServer take its reference colour, so it has to stay ahead of the
  // preview.
  EXPECT_EQ(FilledOnServer(id, d, "pPrg"), 0) << "an empty bar before the preview";

  const Rect area{0, 0, kPreviewRows, 75};
  image = std::make_unique<CImage>(Rect{0, 0, kPreviewRows, 75}, 75, 8, 3, 0, kImageReflective, 0);
  image->SetToneCurve(linear.data(), linear.data(), linear.data(), false);
  SScanParam p = InchAt75(2);
  // The edges go in as left, top, right, bottom, while the Rect above is written top first: 75
  // columns by 300 rows.
  p.area.SetRect(area.left, area.top, area.right, area.bottom);
  p.deviceOptions[0] = 1;  // calibrated
  scanner.SetScanParam(&p, true, 75, 75);
  scanner.SetDownload2ndGamma(linear.data(), linear.data(), linear.data());
  scanner.SetDownloadMasking(identity);
  scanner.SetPreviewImage(image.get());
  ASSERT_EQ(scanner.Preview(), noErr);
  // Preview's noErr speaks for the start alone; the scan error is read once the thread has closed.
  scanner.WaitThreadClosed(true);
  ASSERT_EQ(scanner.GetScanError(), noErr);
  // Waiting for the caption makes sure the last band has reached the owner before its record is
  // examined below.
  EXPECT_TRUE(PumpUntil([&] { return S().Caption(d, "pPrc") == "100%"; }));

  ASSERT_GE(owner.shown.size(), 2u) << "the preview came in more than one band";
  // Equal neighbours pass, since two bands may round to the same percentage; a step backwards
  // fails.
  EXPECT_TRUE(std::is_sorted(owner.shown.begin(), owner.shown.end()));
  EXPECT_LT(owner.shown.front(), 100);
  EXPECT_EQ(owner.shown.back(), 100);
  Rect bar{};
  d->FindPaneByID(kit::PaneID("pPrg"))->CalcPortFrameRect(bar);
  // The 6 stands for the three pixels at each end that FilledOnServer skips.
  const int full = bar.right - bar.left - 6;
  EXPECT_TRUE(PumpUntil([&] { return FilledOnServer(id, d, "pPrg") >= full; }))
      << "the server shows a full bar";
  // The owner outlives the dialog, so the pointer is cleared first: a late band message then finds
  // null and returns.
  owner.dialog = nullptr;
  delete d;
}

// The film model controller's part: window 210 on film, and the film in the
// scan parameters; the test takes the blocks as a host would.
class FilmController : public CIop {
 public:
  explicit FilmController(CScanner* scanner) {
    mScanner = scanner;
    RegisterIcons();
  }
  // The window closes while the controller is still whole. The icon database is owned and deleted
  // here, the scanner belongs to the fixture and is merely let go, and the base destructor then
  // finds both pointers null.
  ~FilmController() override {
    CloseProgressWindow();
    delete mIconDB;
    mIconDB = nullptr;
    mScanner = nullptr;
  }
  SInt16 GetScanDlog() override {
    return CCapMgr::GetCapValue(ICAP_LIGHTPATH, -1) == 1 ? CScanDialog::kLayoutID
                                                         : CIop::GetScanDlog();
  }
  // The base fills the parameters first, so the film fields set afterwards are the ones that
  // stand.
  void GetScanParam(SScanParam* param) override {
    CIop::GetScanParam(param);
    param->film = 1;
    param->filmType = UInt8(CCapMgr::GetCapValue(kCapFilmType, -1));
  }
};

// Indices count from 1, as GetIndString has them.
std::string Item(ResIDT list, SInt16 index) {
  Str255 text;
  GetIndString(text, list, index);
  return vx::TextOfPString(text);
}

constexpr UInt32 kFilmDpi = 300;
constexpr UInt32 kFilmWidth = 240, kFilmRows = 480;  // pixels at kFilmDpi

class FilmScanProgressOnDisplay : public ScanOnDisplay {
 protected:
  // The flow and the capabilities must exist before PrepareFilmScan uses them, and the preferences
  // must be gone before the controller makes its dialog. Removing a file that is not there is no
  // error.
  void SetUp() override {
    ScanOnDisplay::SetUp();
    if (!Started()) return;
    CThread::SetMainThreadID();
    CScanFlow::Create();
    namespace fs = std::filesystem;
    fs::remove(fs::path(std::getenv("XDG_CONFIG_HOME")) / "Quillect 7100R" /
               "Quillect 7100R Prefs");  // the dialog opens folded
    store.MakeCapability(CCapMgr::sCapDesc, CCapMgr::sNumOfCapDesc);
  }
  // The controller goes first: its destructor closes the progress window, and it points at the
  // scanner that the base TearDown shuts down.
  void TearDown() override {
    controller.reset();
    CScanFlow::Delete();
    ScanOnDisplay::TearDown();
  }
  static void SetCap(TW_UINT32 id, UInt32 value) {
    CCapMgr::SetCapValue(id, static_cast<CapValue>(value), -1);
  }
  // The scanner on the film with its lamp on, and a colour negative of
  // kFilmWidth x kFilmRows pixels to scan with the progress indicators on.
  void PrepareFilmScan() {
    OpenScanner("clock=virtual noise=off prnu=off");
    ASSERT_EQ(scanner.ChangeTheLamp(true, 1, 0), noErr);
    TRect<UInt32> film(6768, 3159, 6768 + 6000, 3159 + 4000);
    scanner.SetFilmScanArea(film);
    scanner.SetDownload1stGamma(linear.data(), linear.data(), linear.data());
    scanner.SetDownload2ndGamma(linear.data(), linear.data(), linear.data());
    scanner.SetDownloadMasking(identity);
    // The final scan's gain comes from a film preview.
    image = std::make_unique<CImage>(Rect{0, 0, 40, 60}, 75, 8, 3, 0, kImageReflective, 0);
    image->SetToneCurve(linear.data(), linear.data(), linear.data(), false);
    ASSERT_EQ(PreviewFilmForGain(scanner, image.get()), noErr);
    // The flow turns to the final scan after the film preview, whose gain that scan needs.
    CScanFlow::GetScanFlow()->Change({kFlowFinal, 1, kFlowColor8});

    // The value 1 is what makes FilmController::GetScanDlog choose the film dialog.
    SetCap(ICAP_LIGHTPATH, 1);
    SetCap(kCapUIOffMode, 0);
    SetCap(CAP_INDICATORS, 1);
    SetCap(kCapFilmType, 0);
    SetCap(kCapColorMode, kColorModeColor8);
    SetCap(kCapColorSetting, 0);
    SetCap(ICAP_PIXELTYPE, TWPT_RGB);
    SetCap(ICAP_BITDEPTH, 8);
    SetCap(kCapFilterUnsharp, 1);
    SetCap(kCapRemoveDust, kRemoveDustOff);
    CCapMgr::SetCapValue(ICAP_XRESOLUTION, kFilmDpi, TWTY_INT32);
    CCapMgr::SetCapValue(ICAP_YRESOLUTION, kFilmDpi, TWTY_INT32);
    // Paired by index with the ids below: top 0, left 0, bottom 480, right 240. The capability is
    // handed the address of each double, and static storage keeps those addresses valid after this
    // function returns.
    static const double edges[4] = {0, 0, double(kFilmRows), double(kFilmWidth)};
    const TW_UINT32 ids[4] = {kCapFrameTop, kCapFrameLeft, kCapFrameBottom, kCapFrameRight};
    for (int i = 0; i < 4; ++i)
      CCapMgr::SetCapValue(ids[i], reinterpret_cast<CapValue>(&edges[i]), -1);
    controller = std::make_unique<FilmController>(&scanner);
  }
  // The host's next block of one row.
  TW_UINT16 NextBlock() {
    // Room for one row of three bytes a pixel, 240 * 3 = 720 bytes, so the whole scan takes at
    // least 480 blocks.
    block.assign(size_t(kFilmWidth) * 3, 0);
    TW_IMAGEMEMXFER x{};
    // The flags say that the memory is the application's and is passed by pointer, so the buffer
    // stays the test's own.
    x.Memory = TW_MEMORY{TWMF_APPOWNS | TWMF_POINTER, TW_UINT32(block.size()), block.data()};
    last = controller->ImageMemXfer(&x);
    rows += x.Rows;
    return last;
  }
  // Blocks, a host's pace apart, until done answers true; false when the
  // transfer ended first.
  bool TransferUntil(const std::function<bool()>& done) {
    // The guard ends a transfer that never finishes. Each wait also uses up rows of the same
    // 480-row scan, and done is not asked after a block that returns anything but TWRC_SUCCESS,
    // the closing one included.
    for (int guard = 0; guard < 20000; ++guard) {
      if (NextBlock() != TWRC_SUCCESS) return false;
      if (done()) return true;
      usleep(1000);
    }
    return false;
  }
  int HeightOnServer(unsigned long id) {
    int x = 0, y = 0, width = 0, height = 0;
    return X().Geometry(id, &x, &y, &width, &height) ? height : -1;
  }

  CCapMgr store;
  std::unique_ptr<FilmController> controller;
  std::vector<UInt8> block;
  TW_UINT16 last = TWRC_SUCCESS;
  UInt32 rows = 0;
};

TEST_F(FilmScanProgressOnDisplay, TheDialogShowsTheScanUnfoldsAndItsCancelEndsTheScan) {
  PrepareFilmScan();
  // A fatal assertion inside PrepareFilmScan leaves that function alone, so the test has to stop
  // itself here.
  if (HasFatalFailure()) return;
  // The dialog is looked up after the first block because the controller makes it during the
  // transfer.
  ASSERT_EQ(NextBlock(), TWRC_SUCCESS);
  auto* d = dynamic_cast<CScanDialog*>(LWindow::FindWindowByID(CScanDialog::kLayoutID));
  ASSERT_NE(d, nullptr) << "the controller made window 210";
  unsigned long id = 0;
  ASSERT_TRUE(TransferUntil([&] {
    id = vx::xtest::NativeWindow(d->GetMacWindow());
    return id != 0 && X().IsMapped(id);
  }));
  // A baseline and not necessarily 0, since rows have already been taken; the later check asks for
  // more than 10 further pixels.
  const int emptyBar = FilledOnServer(id, d, "Prog");

  // The rows name the scan's settings, folded away at first.
  EXPECT_EQ(S().Caption(d, "Mimg"), Item(17022, 1));
  EXPECT_EQ(S().Caption(d, "Mclr"), Item(17021, 3));
  EXPECT_EQ(S().Caption(d, "Mres"), std::to_string(kFilmDpi) + " " + Item(17008, 1));
  EXPECT_EQ(S().Caption(d, "Musm"), Item(17012, 1));
  EXPECT_EQ(S().Caption(d, "Mmur"), Item(17010, 4));
  EXPECT_EQ(d->FindPaneByID(kit::PaneID("vExp"))->GetUserCon(), 0);
  const int folded = HeightOnServer(id);

  // The bar advances on the server as the rows arrive.
  EXPECT_TRUE(TransferUntil([&] { return FilledOnServer(id, d, "Prog") > emptyBar + 10; }))
      << "after " << rows << " rows";
  const UInt32 rowsBeforeClick = rows;

  // The test goes on taking blocks after the click, so the dialog has to respond while the
  // transfer is running.
  ClickPane(d, "vExp");
  ASSERT_TRUE(TransferUntil([&] { return HeightOnServer(id) > folded; }))
      << "the expander unfolds the dialog on the server";
  EXPECT_EQ(d->FindPaneByID(kit::PaneID("vExp"))->GetUserCon(), 1);
  SDimension16 size;
  d->GetFrameSize(size);
  EXPECT_EQ(size.height, HeightOnServer(id));
  EXPECT_TRUE(TransferUntil([&] { return ServerShowsTheKitsPixels(d, id); }))
      << "the server shows the unfolded rows as the kit drew them";

  ClickPane(d, "SCaB");
  // The condition is never met, so blocks are taken until the transfer ends by itself, and last
  // then tells how it ended.
  EXPECT_FALSE(TransferUntil([] { return false; }));
  EXPECT_EQ(last, TWRC_CANCEL);
  EXPECT_EQ(scanner.GetScanError(), userCanceledErr);
  EXPECT_GT(rows, rowsBeforeClick);
  EXPECT_LT(rows, kFilmRows) << "the scan stopped before its last row";
  // The dialog is gone from here on, so d must not be used again; the check below needs just the
  // server's window id.
  EXPECT_EQ(LWindow::FindWindowByID(CScanDialog::kLayoutID), nullptr);
  EXPECT_TRUE(PumpUntil([&] { return !X().IsMapped(id); })) << "the server's window goes too";
}

}  // namespace
