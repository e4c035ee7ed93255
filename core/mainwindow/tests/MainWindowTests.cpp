#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/advanced/CPageAdvanced.h"
#include "core/base/Values.h"
#include "core/device/CScanner.h"
#include "core/image/CImage.h"
#include "core/mainwindow/CPageSimple.h"
#include "core/mainwindow/CShield.h"
#include "core/mainwindow/CVellumixUI.h"
#include "core/mainwindow/NotYetBuilt.h"
#include "core/uikit/CIconDB.h"
#include "core/uikit/CSoundThread.h"
#include "core/uikit/UIKitClasses.h"
#include "platform/Exception.h"
#include "platform/classlib/URegistrar.h"
#include "platform/uitest/TestSession.h"

// Hands the window what InitializeSetting and the preview will give it.
class CVellumixUITestAccess {
 public:
  static void Own(CVellumixUI* ui, CImage* preview, CSoundThread* sound, CThread* thumbnails) {
    ui->mPreviewImage = preview;
    ui->mSoundThread = sound;
    ui->mThumbnailThread = thumbnails;
  }
};

namespace {

constexpr ResIDT kWindowID = 9100;

// Builds the window from a bare window layout, as the reanimator will from
// the real one, with the operations still to come tolerated.
struct MainWindow {
  kit::TestSession s;
  ui::StNotYetBuiltTolerant tolerant;
  CVellumixUI* ui = nullptr;

  explicit MainWindow(const char* resources = "mainwindow_tests.rsrc") : s(resources) {
    RegisterUIKitClasses();
    CVXWindow::Initialize();
    RegisterClassID_(CVellumixUI, CVXWindow::class_ID);
    ui = dynamic_cast<CVellumixUI*>(LWindow::CreateWindow(kWindowID, s.Top()));
    RegisterUIKitClasses();
  }
  ~MainWindow() { delete ui; }
};

TEST(MainWindow, ConstructionSetsTheStaticsAndDestructionClearsThem) {
  MainWindow w;
  ASSERT_NE(w.ui, nullptr);
  EXPECT_EQ(CVellumixUI::sMainUI, w.ui);
  EXPECT_EQ(CPageSimple::sMainUI, w.ui);
  EXPECT_EQ(CPageAdvanced::sMainUI, w.ui);
  EXPECT_EQ(w.ui->GetCustomResType(), Fcc("CstE"));
  EXPECT_EQ(w.ui->GetPreviewDPI(), UInt32(CScanner::GetDPI(kResPreview, 0)));
  EXPECT_TRUE(w.ui->IsSimpleMode());
  EXPECT_EQ(w.ui->IsZoomInMode(), 0u);
  ASSERT_NE(CIconDB::GetIconDB(), nullptr);
  EXPECT_EQ(CIconDB::GetIconDB()->GetCreator(), Fcc("Orve"));
  EXPECT_TRUE(w.ui->IsMainWindow(w.ui));
  EXPECT_FALSE(w.ui->IsMainWindow(nullptr));
  // The rest of the window's making is still to come.
  EXPECT_EQ(ui::ReachedNotYetBuilt(), (std::vector<std::string>{"CVellumixUI::FinishCreateSelf"}));
  delete w.ui;
  w.ui = nullptr;
  EXPECT_EQ(CVellumixUI::sMainUI, nullptr);
  EXPECT_EQ(CPageSimple::sMainUI, nullptr);
  EXPECT_EQ(CPageAdvanced::sMainUI, nullptr);
  EXPECT_EQ(CIconDB::GetIconDB(), nullptr);
}

TEST(MainWindow, DestructionDeletesThePreviewImageAndEndsBothWorkers) {
  MainWindow w;
  ASSERT_NE(w.ui, nullptr);
  Rect bounds{0, 0, 4, 4};
  auto* sound = new CSoundThread;
  CThread* thumbnails = new CSoundThread;  // any worker stands for the film-frame one
  CVellumixUITestAccess::Own(w.ui, new CImage(bounds, 75, 8, 3, 0, kImageReflective, 0), sound,
                             thumbnails);
  ASSERT_TRUE(CThread::GetThreads().ContainsItem(sound));
  ASSERT_TRUE(CThread::GetThreads().ContainsItem(thumbnails));
  delete w.ui;  // the leak check and the sanitizer see the rest
  w.ui = nullptr;
  EXPECT_FALSE(CThread::GetThreads().ContainsItem(sound));
  EXPECT_FALSE(CThread::GetThreads().ContainsItem(thumbnails));
}

TEST(MainWindow, CustomSizesOfTheJapaneseInterfaceUseTheirOwnResourceType) {
  MainWindow w("mainwindow_ja_tests.rsrc");
  ASSERT_NE(w.ui, nullptr);
  EXPECT_EQ(w.ui->GetCustomResType(), Fcc("CstJ"));
}

TEST(MainWindow, EachGuardRaisesItsOwnCounterForItsLifetime) {
  MainWindow w;
  ASSERT_NE(w.ui, nullptr);
  CVellumixUI* ui = w.ui;
  struct Row {
    const char* name;
    std::function<SInt32()> count;
    std::function<void()> hold;  // counts inside a guard of its own
  };
  SInt32 inside = -1;
  const Row rows[] = {
      {"StDisableUpdate", [&] { return SInt32(ui->IsDisableUpdate()); },
       [&] {
         StDisableUpdate g(ui);
         StDisableUpdate twice(ui);
         inside = ui->GetDisableUpdateCount()->Get();
       }},
      {"StDisableUpdateControls", [&] { return ui->IsDisableUpdateControls(); },
       [&] {
         StDisableUpdateControls g(ui);
         StDisableUpdateControls twice(ui);
         inside = ui->IsDisableUpdateControls();
       }},
      {"StEnableAutoToneMenu", [&] { return ui->IsEnableAutoToneMenu(); },
       [&] {
         StEnableAutoToneMenu g(ui);
         StEnableAutoToneMenu twice(ui);
         inside = ui->IsEnableAutoToneMenu();
       }},
      {"StDisableImageProDlg", [&] { return ui->IsDisableImageProDlg(); },
       [&] {
         StDisableImageProDlg g(ui);
         StDisableImageProDlg twice(ui);
         inside = ui->IsDisableImageProDlg();
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    inside = -1;
    row.hold();
    EXPECT_EQ(inside, 2);
    EXPECT_EQ(row.count(), 0);
  }
  // The others stay untouched while one is held.
  StDisableUpdate g(ui);
  EXPECT_TRUE(ui->IsDisableUpdate());
  EXPECT_EQ(ui->IsDisableUpdateControls() + ui->IsEnableAutoToneMenu() + ui->IsDisableImageProDlg(),
            0);
}

TEST(MainWindow, ImageGuardsHoldTheImagesCountersAndTakeANullImage) {
  Rect bounds{0, 0, 2, 2};
  CImage image(bounds, 75, 8, 1, 0, kImageReflective, 0);
  {
    StDisableRefresh refresh(&image);
    StDisableSTAD stad(&image);
    StDisableSTAD again(&image);
    EXPECT_EQ(image.GetRefreshLock()->Get(), 1);
    EXPECT_EQ(image.GetStadLock()->Get(), 2);
    StDisableRefresh none(nullptr);
    StDisableSTAD neither(nullptr);
    StDisableUpdate noWindow(nullptr);
  }
  EXPECT_EQ(image.GetRefreshLock()->Get(), 0);
  EXPECT_EQ(image.GetStadLock()->Get(), 0);
}

TEST(MainWindow, AnOperationStillToComeIsADriverErrorInTheProduct) {
  MainWindow w;
  ASSERT_NE(w.ui, nullptr);
  ui::SetNotYetBuiltTolerant(false);
  try {
    w.ui->GetImageCount();
    FAIL() << "no error";
  } catch (const LException& e) {
    EXPECT_EQ(e.GetErrorCode(), ui::kErrNotYetBuilt);
    EXPECT_NE(std::string(e.what()).find("CVellumixUI::GetImageCount"), std::string::npos);
  }
  ui::SetNotYetBuiltTolerant(true);
}

TEST(MainWindow, TheShieldWatchesUserEventsAndKeepsItsIgnoredMessages) {
  CShield shield(nullptr);
  EXPECT_EQ(shield.GetMessage(), CShield::kEventMessage);
  EXPECT_TRUE(shield.GetExecuteHost());
  shield.SetIgnoreMessage(2100);
  shield.SetIgnoreMessage(2001);
  ASSERT_EQ(shield.GetIgnoreMessages().GetCount(), 2);
  EXPECT_EQ(shield.GetIgnoreMessages()[1], 2100u);
  EXPECT_EQ(shield.GetIgnoreMessages()[2], 2001u);
}

}  // namespace
