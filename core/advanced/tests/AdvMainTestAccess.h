// What the tests of the panel's scale, colour mode, resolution and output-size
// menu read of the input controller, and the fixture that reaches it through
// the scanning window built under the model's controller.
#pragma once

#include <algorithm>
#include <string>

#include "core/advanced/AdvItems.h"
#include "core/advanced/CAdvMain.h"
#include "core/advanced/CPageAdvanced.h"
#include "core/base/MessageFormat.h"
#include "core/mainwindow/CSimItem.h"
#include "core/mainwindow/tests/MainWindowFixture.h"
#include "core/twain/CapabilityIds.h"
#include "core/uikit/UUI.h"
#include "platform/classlib/LPopupButton.h"

class CAdvMainScaleTestAccess {
 public:
  static void SetPurpose(CAdvMain* main, CPurposeItem* item) { main->mAdvPurposeItem = item; }
  static void SetPopup(CAdvMain* main, LPopupButton* popup) { main->mAdvOutputSizePopup = popup; }
  static void SetColorModeItems(CAdvMain* main, TItem<EColorMode>* items) {
    main->mColorModeItems = items;
  }
  static void SetResolutionItems(CAdvMain* main, TItem<unsigned long>* items) {
    main->mResolutionItems = items;
  }
  static CCapRange* ScaleRange(CAdvMain* main) { return main->ScaleRange(); }
  static long ScaleFromPrintSize(double typed, double crop, double* exact) {
    return CAdvMain::ScaleFromPrintSize(typed, crop, exact);
  }
};

// A pane id from its four characters.
inline PaneIDT Code(const char* name) {
  return PaneIDT(UInt8(name[0])) << 24 | PaneIDT(UInt8(name[1])) << 16 |
         PaneIDT(UInt8(name[2])) << 8 | PaneIDT(UInt8(name[3]));
}

class PanelTest : public MainWindowTest {
 protected:
  // The window shown in advanced mode, its panel reached.
  void BuildPanel() {
    ASSERT_NE(Build(), nullptr);
    CVellumixUITestAccess::SetStartFlags(w, true, false, false);
    ASSERT_NE(w->GetPageAdvanced(), nullptr);
    main = w->GetPageAdvanced()->GetAdvMain();
    ASSERT_NE(main, nullptr);
    page = w->GetPageAdvanced();
  }
  // The panel's advanced output-size menu on the window's popup, built from
  // the advanced purposes; the panel reads its current size there.
  void BuildOutputSizeMenu() {
    purpose = dynamic_cast<CPurposeItem*>(main->CreateSimItems(sAdvPurposeItemDesc, 3));
    popup = dynamic_cast<LPopupButton*>(w->FindPaneByID(Fcc("SOSz")));
    ASSERT_NE(purpose, nullptr);
    ASSERT_NE(popup, nullptr);
    CAdvMainScaleTestAccess::SetPurpose(main, purpose);
    CAdvMainScaleTestAccess::SetPopup(main, popup);
    main->BuildPurposeItem(true, false, true, false, false);
  }
  std::string Text(LView* view, const char* pane) {
    Str255 text = {};
    UUI::GetDescriptor(view, Code(pane), text);
    return vx::TextOfPString(text);
  }
  void Type(const char* pane, const std::string& text) {
    Str255 pascal;
    vx::SetPString(text, pascal);
    UUI::SetDescriptor(page, Code(pane), pascal, false);
  }
  static UInt32 Value(TW_UINT32 id) { return UInt32(CCapMgr::GetCapValue(id, TWTY_UINT32)); }
  static void SetValue(TW_UINT32 id, UInt32 value) {
    CCapMgr::SetCapValue(id, CapValue(value), TWTY_UINT32);
  }
  // The messages shown since the last call, each as its text.
  std::vector<std::string> Shown() {
    std::vector<std::string> texts;
    for (size_t i = seenAlerts_; i < s->Alerts().size(); ++i)
      texts.push_back(s->Alerts()[i].message);
    seenAlerts_ = s->Alerts().size();
    return texts;
  }

  CAdvMain* main = nullptr;
  LView* page = nullptr;
  CPurposeItem* purpose = nullptr;  // after BuildOutputSizeMenu
  LPopupButton* popup = nullptr;

 private:
  size_t seenAlerts_ = 0;
};
