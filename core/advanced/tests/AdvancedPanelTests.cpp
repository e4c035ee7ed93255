// The advanced page and its controllers: the class-wide pointers their lives
// set and clear, the controllers the page makes and links, the panel's id
// pairs as the settings file keeps them, and the guards.
#include <gtest/gtest.h>

#include <memory>

#include "core/advanced/AdvItems.h"
#include "core/advanced/CAdvImage.h"
#include "core/advanced/CAdvMain.h"
#include "core/advanced/CAdvScrollView.h"
#include "core/advanced/CPageAdvanced.h"
#include "core/mainwindow/CSimItem.h"
#include "core/tone/CAdvTone.h"
#include "core/uikit/UIKitClasses.h"
#include "platform/Exception.h"
#include "platform/classlib/LStream.h"
#include "platform/classlib/URegistrar.h"
#include "platform/uitest/TestSession.h"

namespace {

// A view's layout fields: pane id, frame 200 x 100 at (0, 0), visible and
// enabled, then an image of the frame's size.
void PutViewFields(LStream& s, PaneIDT id) {
  s << SInt32(id) << SInt32(0) << SInt32(0) << SInt16(200) << SInt16(100) << UInt8(0) << true
    << true << SInt32(0) << SInt16(0);
  s << SInt32(0) << SInt32(0) << SInt32(1) << SInt32(1) << false;
}

// Stands in for the main window's preview view: a broadcaster named "ImgV".
class PreviewStandIn : public LView, public LBroadcaster {
 public:
  explicit PreviewStandIn(LView* super) : LView(Info(super), SViewInfo{}) {}

 private:
  static SPaneInfo Info(LView* super) {
    SPaneInfo info{};
    info.paneID = Fcc("ImgV");
    info.width = 50;
    info.height = 50;
    info.visible = true;
    info.enabled = true;
    info.superView = super;
    return info;
  }
};

class AdvancedPanel : public ::testing::Test {
 protected:
  // A page inside a window-like root that holds the preview view, made as
  // the layout makes it: from its stream, then finished.
  CPageAdvanced* MakePage() {
    LHandleStream stream;
    PutViewFields(stream, Fcc("PgAd"));
    stream.SetMarker(0, streamFrom_Start);
    auto* page = new CPageAdvanced(&stream);
    root->AddSubPane(page);
    page->FinishCreate();
    return page;
  }

  // The item trees stay registered until released, as the simple page does.
  ~AdvancedPanel() override { CSimItem::Release(); }

  kit::TestSession s;
  std::unique_ptr<LView> root{new LView(SPaneInfo{}, SViewInfo{})};
  PreviewStandIn* preview = new PreviewStandIn(root.get());
};

TEST_F(AdvancedPanel, ThePageMakesItsThreeControllersLinkedToThePreviewAndTheirLivesSetTheStatics) {
  // Without a main window the input controller's item trees take no custom
  // sizes (the main window reads them from the settings file).
  CVellumixUI* mainUI = nullptr;
  CPageAdvanced::sMainUI = mainUI;
  CPageAdvanced* page;
  {
    page = MakePage();
    // The trees: 22 sizes, the three purposes of this interface, four sources.
    EXPECT_EQ(CSimItem::sSimItems.GetCount(), 22 + 3 + 4);
  }
  ASSERT_NE(page->GetAdvMain(), nullptr);
  ASSERT_NE(page->GetAdvImage(), nullptr);
  ASSERT_NE(page->GetAdvTone(), nullptr);
  EXPECT_TRUE(preview->HasListener(page->GetAdvMain()));
  EXPECT_TRUE(preview->HasListener(page->GetAdvImage()));
  EXPECT_TRUE(preview->HasListener(page->GetAdvTone()));
  EXPECT_EQ(CAdvMain::sPageAdvanced, page);
  EXPECT_EQ(CAdvImage::sPageAdvanced, page);
  EXPECT_EQ(CAdvMain::sMainUI, mainUI);
  EXPECT_EQ(CAdvImage::sMainUI, mainUI);

  short* toneWindows = nullptr;
  ASSERT_EQ(CPageAdvanced::GetFloatingWindowID(&toneWindows), 6);
  EXPECT_EQ(std::vector<short>(toneWindows, toneWindows + 6),
            (std::vector<short>{1003, 1004, 1005, 1006, 1008, 1007}));

  delete page;  // the controllers with it (AddressSanitizer sees a leak or a second delete)
  EXPECT_EQ(CAdvMain::sPageAdvanced, nullptr);
  EXPECT_EQ(CAdvImage::sPageAdvanced, nullptr);
  EXPECT_EQ(CAdvMain::sMainUI, nullptr);
  EXPECT_EQ(CAdvImage::sMainUI, nullptr);
  CPageAdvanced::sMainUI = nullptr;
}

TEST_F(AdvancedPanel, AnInputControllerOwnsItsFreeSizeCopiesAndLeavesTheRegisteredItems) {
  {
    CAdvMain main(nullptr);
    EXPECT_EQ(CSimItem::sSimItems.GetCount(), 22 + 3 + 4);
  }  // the free-size copies go with it (AddressSanitizer sees a leak)
  EXPECT_EQ(CSimItem::sSimItems.GetCount(), 22 + 3 + 4);
  EXPECT_EQ(CAdvMain::sPageAdvanced, nullptr);
  EXPECT_EQ(CAdvMain::sMainUI, nullptr);
}

TEST_F(AdvancedPanel, WithoutItsPurposeItemTheCustomSizeCommandOpensNothing) {
  CAdvMain main(nullptr);
  // Asked for directly or through the queue: no dialog, no error.
  EXPECT_NO_THROW(main.HandleMessage(3100, 0, 0));
  EXPECT_NO_THROW(main.OnMakeCustomOutputSizeItem());
  EXPECT_EQ(LWindow::FindWindowByID(138), nullptr);
  EXPECT_EQ(LWindow::FindWindowByID(139), nullptr);
  EXPECT_EQ(main.GetOutPutItemIndex(0x47000001), 1) << "no purpose item: the first place";
}

class AdvancedIds : public ::testing::Test {
 protected:
  ~AdvancedIds() override { CSimItem::Release(); }

  CAdvMain main{nullptr};
};

TEST_F(AdvancedIds, EachPairKeepsTheCurrentIdInTheLowWordAndTheAlternativeInTheHighWord) {
  struct Pair {
    void (CAdvMain::*set)(UInt64);
    UInt64 (CAdvMain::*get)() const;
    UInt32 (CAdvMain::*current)() const;
  };
  const Pair pairs[] = {
      {&CAdvMain::SetAdvPurposeItemID, &CAdvMain::GetAdvPurposeItemID,
       &CAdvMain::GetCurrentPurposeItemID},
      {&CAdvMain::SetAdvOutPutItemID, &CAdvMain::GetAdvOutPutItemID,
       &CAdvMain::GetCurrentOutputSizeItemID},
  };
  for (const Pair& p : pairs) {
    EXPECT_EQ((main.*p.get)(), 0u) << "none until the settings file or a choice sets them";
    (main.*p.set)(0xA3000002'A0000001ull);
    EXPECT_EQ((main.*p.current)(), 0xA0000001u);
    EXPECT_EQ((main.*p.get)(), 0xA3000002'A0000001ull);
  }
  // The two pairs are separate.
  main.SetAdvPurposeItemID(0x00000000'4B000001ull);
  EXPECT_EQ(main.GetAdvOutPutItemID(), 0xA3000002'A0000001ull);
  EXPECT_EQ(main.GetAdvPurposeItemID(), 0x4B000001ull);
}

TEST_F(AdvancedIds, WithoutAnImageOnlyNonZeroIdsBecomeThePanelsAndAreReadBack) {
  main.SetCurrentItemID(0xA0000001, 0x4B000003, nullptr);
  main.SetCurrentItemID(0, 0x4B000005, nullptr);
  main.SetCurrentItemID(0xA3000002, 0, nullptr);
  unsigned long purpose = 0, output = 0;
  main.GetCurrentItemID(&purpose, &output, nullptr);
  EXPECT_EQ(purpose, 0xA3000002u);
  EXPECT_EQ(output, 0x4B000005u);
  main.GetCurrentItemID(nullptr, &output, nullptr);  // one id alone may be asked for

  // Outside film thumbnail mode an image answers with its own ids.
  CImage picture(Rect{0, 0, 8, 8}, 300, 8, 3, 0, kImageReflective, 0);
  picture.SetPurItemID(0xA0000001);
  picture.SetOutItemID(0x4B000002, false);
  main.GetCurrentItemID(&purpose, &output, &picture);
  EXPECT_EQ(purpose, 0xA0000001u);
  EXPECT_EQ(output, 0x4B000002u);

  main.SetBeforeItemID(0x4B000009);
  EXPECT_EQ(main.GetBeforeItemID(), 0x4B000009u);
  main.SetBeforeItemID(static_cast<COutputSizeItem*>(nullptr));
  EXPECT_EQ(main.GetBeforeItemID(), CAdvMain::GetDefaultOutputSizeItemID());
  EXPECT_EQ(CAdvMain::GetDefaultOutputSizeItemID(), 0x4B000001u);
  EXPECT_EQ(CAdvMain::GetDefaultPurposeItemID(), 0xA0000001u);
  // Without the advanced purpose item and popup.
  EXPECT_EQ(main.GetOutPutItemIndex(0x4B000005), 1);
  EXPECT_EQ(main.ReturnAdvOutputSizeItem(), nullptr);
  EXPECT_EQ(main.GetAdvPurposeMenuPtr(), nullptr);
}

TEST(AdvancedGuards, EachGuardRaisesItsOwnCounterForItsLifeAndANullObjectIsAllowed) {
  CAdvMain main(nullptr);
  {
    StDisableLivePreview live(&main);
    StIgnoreCalcCrop calc(&main);
    StIgnoreCalcCrop calcAgain(&main);
    StIgnoreDrawCropSize draw(&main);
    EXPECT_EQ(main.GetLivePreviewLock()->Get(), 1);
    EXPECT_EQ(main.GetCalcCropLock()->Get(), 2);
    EXPECT_EQ(main.GetDrawCropSizeLock()->Get(), 1);
    EXPECT_EQ(main.GetDimensionsCropLock()->Get(), 0);
    StDisableDimensionsCrop none(nullptr);
    StDisableDrawSelf noView(nullptr);
    StDisableDrawInfo noPalette(nullptr);
  }
  EXPECT_EQ(main.GetLivePreviewLock()->Get(), 0);
  EXPECT_EQ(main.GetCalcCropLock()->Get(), 0);
  EXPECT_EQ(main.GetDrawCropSizeLock()->Get(), 0);
}

struct ProgressListener {
  void Report(unsigned long done, unsigned long total, void* data) {
    reports.push_back({done, total, data});
  }
  struct Report_ {
    unsigned long done, total;
    void* data;
  };
  std::vector<Report_> reports;
};

TEST(AdvancedGuards, TheProgressGuardForwardsEachReportWithItsUserDataAndItsEndClearsThePipeline) {
  ProgressListener outerHeard, innerHeard;
  UInt32 images = MakeUInt32_(1, 3);
  using Guard = TIPCallback<ProgressListener>;
  {
    Guard outer(&outerHeard, &ProgressListener::Report, &images, 40);
    EXPECT_EQ(CImage::GetProcessingCallback(), &Guard::ProcessingCallBack);
    EXPECT_EQ(CImage::GetProcessingCallbackLines(), 40u);
    // The pipeline reports with the guard's address and the caller's data.
    Guard::ProcessingCallBack(40, 400, &outer, &images);
    {
      Guard inner(&innerHeard, &ProgressListener::Report, nullptr, 25);
      EXPECT_EQ(CImage::GetProcessingCallbackLines(), 25u);
      Guard::ProcessingCallBack(80, 400, &inner, nullptr);
    }
    // The inner guard's end left no callback, even with the outer one alive.
    EXPECT_EQ(CImage::GetProcessingCallback(), nullptr);
    EXPECT_EQ(CImage::GetProcessingCallbackLines(), 20u);
    Guard::ProcessingCallBack(120, 400, nullptr, &images);  // no guard: nobody hears it
  }
  EXPECT_EQ(CImage::GetProcessingCallback(), nullptr);
  EXPECT_EQ(CImage::GetProcessingCallbackLines(), 20u);
  ASSERT_EQ(outerHeard.reports.size(), 1u);
  EXPECT_EQ(outerHeard.reports[0].done, 40u);
  EXPECT_EQ(outerHeard.reports[0].total, 400u);
  EXPECT_EQ(outerHeard.reports[0].data, &images);
  ASSERT_EQ(innerHeard.reports.size(), 1u);
  EXPECT_EQ(innerHeard.reports[0].done, 80u);
  EXPECT_EQ(innerHeard.reports[0].data, nullptr);
}

TEST(AdvancedScrollView, TheKitMakesItFromALayoutUnderItsClassId) {
  kit::TestSession s;
  RegisterUIKitClasses();
  ASSERT_TRUE(URegistrar::IsRegistered(Fcc("AdSV")));
  LHandleStream stream;
  PutViewFields(stream, Fcc("imaP"));
  stream.SetMarker(0, streamFrom_Start);
  std::unique_ptr<LPane> pane(static_cast<LPane*>(URegistrar::CreateObject(Fcc("AdSV"), &stream)));
  auto* view = dynamic_cast<CAdvScrollView*>(pane.get());
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->GetPaneID(), Fcc("imaP"));
  view->UpdatePort();  // outside a window it only marks itself
}

}  // namespace
