// The ruler tool of advanced mode kept in the window record: read back with
// a preview shown, it brings the rulers back, or keeps them away.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/mainwindow/CSimItem.h"
#include "core/mainwindow/MainWindowRecords.h"
#include "core/mainwindow/tests/FilesTestAccess.h"
#include "core/mainwindow/tests/ImageAreaPanes.h"
#include "core/mainwindow/tests/PreviewShown.h"
#include "core/twain/CapabilityIds.h"
#include "core/uikit/CRuler.h"
#include "core/uikit/UUI.h"
#include "platform/memory/Memory.h"

namespace {

using Access = CVellumixUIFilesTestAccess;

class RulerState : public PreviewShownTest {
 protected:
  void SetUp() override {
    PreviewShownTest::SetUp();
    // Enabled without its window, the driver would save nothing.
    SetCap(kCapUIOffMode, 0);
    // The last preview is shown at start-up, with its crop.
    SetCap(kCapPreviewType, 1);
    SetCap(kCapPreviewCropType, 1);
    Access::Advanced(w) = true;
    CImage* image = FreeCropPreview(PREVIEW_PNG);
    ASSERT_NE(image, nullptr);
    purpose = w->GetPurposeItem(image, false);
    ASSERT_NE(purpose, nullptr);
    Show(image);
    this->image = image;
    w->Show();
    scroller = w->FindPaneByID(Fcc("ImgS"));
    ASSERT_NE(scroller, nullptr);
    bare = InsetInImageArea(scroller);
  }

  // The window's record with the ruler tool as given, in host order.
  SUiInfo Record(bool rulers) {
    UUI::SetValue(w, Fcc("tRlr"), rulers ? 1 : 0);
    EXPECT_EQ(RulersInImageArea(w).size(), rulers ? 2u : 0u);
    Handle h = NewHandle(0);
    EXPECT_TRUE(w->GetUIInfo(h));
    SUiInfo info{};
    std::memcpy(&info, *h, sizeof info);
    DisposeHandle(h);
    EXPECT_EQ(info.advancedRulers, rulers ? 1u : 0u);
    // Back to the state of a window just opened.
    UUI::SetValue(w, Fcc("tRlr"), 0);
    EXPECT_TRUE(RulersInImageArea(w).empty());
    return info;
  }

  void ExpectRulers(bool on) {
    EXPECT_EQ(UUI::GetValue(w, Fcc("tRlr")), on ? 1 : 0);
    const std::vector<CRuler*> rulers = RulersInImageArea(w);
    EXPECT_EQ(rulers.size(), on ? 2u : 0u);
    for (const CRuler* ruler : rulers) EXPECT_TRUE(ruler->IsVisible());
    EXPECT_EQ(InsetInImageArea(scroller).left - bare.left, on ? 25 : 0);
  }

  CPurposeItem* purpose = nullptr;
  CImage* image = nullptr;
  LPane* scroller = nullptr;
  Rect bare{};
};

TEST_F(RulerState, TheRecordsRulerToolComesBackInAdvancedMode) {
  for (bool on : {true, false}) {
    SCOPED_TRACE(on);
    SUiInfo info = Record(on);
    ASSERT_TRUE(w->SetUIInfo(&info));
    ExpectRulers(on);
    UUI::SetValue(w, Fcc("tRlr"), 0);
  }
}

TEST_F(RulerState, TheSettingsFileBringsTheRulersBack) {
  for (bool on : {true, false}) {
    SCOPED_TRACE(on);
    UUI::SetValue(w, Fcc("tRlr"), on ? 1 : 0);
    w->SaveSettingUIFile(false);
    UUI::SetValue(w, Fcc("tRlr"), 0);
    ASSERT_TRUE(RulersInImageArea(w).empty());
    w->LoadSettingFile();
    ExpectRulers(on);
    UUI::SetValue(w, Fcc("tRlr"), 0);
  }
}

// The rulers measure a free crop only: over a fixed output size the record's
// ruler tool is not taken.
TEST_F(RulerState, AFixedOutputSizeKeepsTheRulersAway) {
  SUiInfo info = Record(true);
  COutputSizeItem* fixed = nullptr;
  for (SInt32 i = 1; i <= purpose->GetSubItemCount() && !fixed; ++i) {
    auto* size = dynamic_cast<COutputSizeItem*>((*purpose->GetSubItems())[i]);
    if (size && !size->IsFreeCropItem()) fixed = size;
  }
  ASSERT_NE(fixed, nullptr);
  image->SetOutItemID(fixed->GetItemID(), false);
  ASSERT_TRUE(w->SetUIInfo(&info));
  ExpectRulers(false);
}

}  // namespace
