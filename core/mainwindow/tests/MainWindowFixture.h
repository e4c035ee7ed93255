// The scanning window as the data source builds it: this process is the
// host, the controller is the model's own, opened and enabled without its
// window on the emulated scanner (virtual clock), and then layout 128 is
// built under it as opening the user interface will: program state 0 while
// the window initialises, 1 after. The controller's notifications are
// recorded.
#pragma once

#include <gtest/gtest.h>
#include <limits.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/base/Values.h"
#include "core/image/CImage.h"
#include "core/mainwindow/CSimItem.h"
#include "core/mainwindow/CVellumixUI.h"
#include "core/mainwindow/tests/HostIdentity.h"
#include "core/twain/CIop.h"
#include "core/twain/CapabilityStore.h"
#include "core/twain/TpmEntry.h"
#include "core/twain/TwainProtocol.h"
#include "core/twain/tests/TwainHostStandIn.h"
#include "emulator/tests/EmulatorAccess.h"
#include "platform/resources/Resources.h"
#include "platform/threads/Threads.h"
#include "platform/uitest/TestSession.h"
#include "tools/vxzoom/PngReader.h"

class CShield;
class CSoundThread;

// What a test reads of the window, and hands it in place of what later
// operations (the preview, the film frames) will.
class CVellumixUITestAccess {
 public:
  static CImageView* MainView(CVellumixUI* ui) { return ui->mMainView; }
  static LPane* PageTabs(CVellumixUI* ui) { return ui->mPageTabs; }
  static CImage* Preview(CVellumixUI* ui) { return ui->mPreviewImage; }
  static CThread* ThumbnailThread(CVellumixUI* ui) { return ui->mThumbnailThread; }
  static CSoundThread* SoundThread(CVellumixUI* ui) { return ui->mSoundThread; }
  static CScanner* Scanner(CVellumixUI* ui) { return ui->mScanner; }
  static void SetPreview(CVellumixUI* ui, CImage* image) { ui->mPreviewImage = image; }
  static void SetMainView(CVellumixUI* ui, CImageView* view) { ui->mMainView = view; }
  static void SetZoom(CVellumixUI* ui, UInt32 zoom) { ui->mZoomMode = zoom; }
  static void ShowFloating(CVellumixUI* ui) { ui->mFloatingShown = true; }
  // What the window settings may have asked for.
  static void SetStartFlags(CVellumixUI* ui, bool advanced, bool resetOutputSize,
                            bool localizeAdjust) {
    ui->mAdvancedMode = advanced;
    ui->mResetOutputSize = resetOutputSize;
    ui->mLocalizeAdjust = localizeAdjust;
  }
  static void SetPreviewPresent(CVellumixUI* ui, bool present) { ui->mPreviewPresent = present; }
  // Whether a start step the window settings asked for is still to run.
  static bool StartFlagsPending(CVellumixUI* ui) {
    return ui->mResetOutputSize || ui->mLocalizeAdjust;
  }
};

class MainWindowTest : public ::testing::Test {
 protected:
  // The test resources on top of the driver's; null for none.
  virtual const char* Resources() const { return "mainwindow_tests.rsrc"; }
  // The emulated scanner's settings (emulator/README.md) while the window is
  // opened on it.
  virtual const char* EmulatorSettings() const { return "clock=virtual"; }

  void SetUp() override {
    ASSERT_TRUE(emu.Loaded());
    setenv("VELLUMIX_TRANSPORT", EmulatorAccess::Bundle().c_str(), 1);
    setenv("VELLUMIX_EMULATOR", EmulatorSettings(), 1);
    emu->Configure(EmulatorSettings());
    notified().clear();
    HostNotifications().clear();
    // The image classes are the process's: each test gets back those it met.
    savedCreators_ = CImage::SaveCreators();
    turn_ = std::make_unique<vx::StBaton>();
    // The driver's resources, with the test's own over them.
    s = std::make_unique<kit::TestSession>("mainwindow_layouts.rsrc");
    if (Resources()) {
      testResources_ = vx::OpenResourceFile(TestProgramFolder() + "/" + Resources(), false);
      ASSERT_GT(testResources_, 0) << Resources();
    }
    tpm::SetControllerMaker(RecordingMaker);
    ASSERT_EQ(sTPM.Open(source_), 0);
    TW_IDENTITY ds{};
    ASSERT_EQ(Call(DAT_IDENTITY, MSG_OPENDS, &ds), TWRC_SUCCESS);
    TW_USERINTERFACE noWindow{0, 0, nullptr};
    ASSERT_EQ(Call(DAT_USERINTERFACE, MSG_ENABLEDS, &noWindow), TWRC_SUCCESS);
    iop = CIop::GetIop();
    ASSERT_NE(iop, nullptr);
  }
  void TearDown() override {
    delete w;
    w = nullptr;
    sTPM.Close();
    tpm::SetControllerMaker(nullptr);
    if (testResources_ > 0) CloseResFile(testResources_);
    s.reset();
    turn_.reset();
    unsetenv("VELLUMIX_EMULATOR");
    CImage::RestoreCreators(savedCreators_);
  }

  // Builds the window as opening the user interface will.
  CVellumixUI* Build() {
    if (!iop) return nullptr;  // the opening failed: reported by SetUp
    iop->SetState(kStateNoUI);
    w = dynamic_cast<CVellumixUI*>(LWindow::CreateWindow(iop->GetMainUIWindowID(), iop));
    iop->SetState(kStateUIShown);
    return w;
  }

  // A preview image holding a PNG's samples, scanned at that resolution.
  static CImage* PreviewFromPng(const std::string& path, long resolution) {
    PngReader png;
    if (!png.Open(path)) {
      ADD_FAILURE() << png.error();
      return nullptr;
    }
    const Rect bounds{0, 0, SInt16(png.height()), SInt16(png.width())};
    auto image = std::make_unique<CImage>(bounds, resolution, png.bits(), png.channels(), 0,
                                          kImageReflective, 0);
    const size_t rowBytes = size_t(image->GetRowBytes());
    std::vector<uint8_t> raw(rowBytes * png.height());
    for (uint32_t y = 0; y < png.height(); ++y) {
      if (!png.ReadRow(raw.data() + y * rowBytes)) {
        ADD_FAILURE() << path << ": " << png.error();
        return nullptr;
      }
    }
    image->SetRawData(0, long(png.height()), raw.data());
    return image.release();
  }

  // A PNG as a preview scanned with the window's first choices:
  // the free output size, which the rulers need.
  CImage* FreeCropPreview(const std::string& png) {
    CPurposeItem* purpose = w ? w->GetPurposeItem(nullptr, false) : nullptr;
    COutputSizeItem* size = w ? w->GetOutputSizeItem(nullptr, nullptr) : nullptr;
    if (!purpose || !size || !size->IsFreeCropItem()) {
      ADD_FAILURE() << "the window's first output size is not the free one";
      return nullptr;
    }
    CImage* image = PreviewFromPng(png, 150);
    if (!image) return nullptr;
    image->SetPurItemID(purpose->GetItemID());
    image->SetOutItemID(size->GetItemID(), false);
    return image;
  }

  static void SetCap(TW_UINT32 id, SInt32 value) {
    CCapMgr::SetCapValue(id, static_cast<CapValue>(static_cast<UInt32>(value)), -1);
  }
  static std::vector<UInt32>& notified() {
    static std::vector<UInt32> codes;
    return codes;
  }

  EmulatorAccess emu;
  std::unique_ptr<vx::StBaton> turn_;
  std::unique_ptr<kit::TestSession> s;
  CIop* iop = nullptr;
  CVellumixUI* w = nullptr;
  SInt16 testResources_ = 0;

 private:
  static std::string TestProgramFolder() {
    char exe[PATH_MAX] = {};
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    std::string path(exe, n > 0 ? size_t(n) : 0);
    return path.substr(0, path.rfind('/'));
  }
  static void RecordingNotify(UInt32 code, void* param) {
    notified().push_back(code);
    tpm::NotifyHandler(code, param);
  }
  static CIop* RecordingMaker(CIop::NotifyProcPtr) {
    return tpm::MakeModelController(RecordingNotify);
  }
  TW_UINT16 Call(TW_UINT16 dat, TW_UINT16 msg, void* data) {
    return sTPM.Dispatch(&host_, DG_CONTROL, dat, msg, static_cast<char*>(data));
  }
  TArray<SImageCreator> savedCreators_;
  TW_IDENTITY source_ = HostIdentity(7, "Quillect 7100R");
  TW_IDENTITY host_ = HostIdentity(1, "Scanning App");
};
