// How the scanning window looks and draws as the data source builds it: its
// two pages against their pictures, and its edit fields under the window's
// update hold.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/mainwindow/tests/MainWindowFixture.h"
#include "core/uikit/CVXEditText.h"
#include "platform/classlib/LControl.h"
#include "platform/classlib/LMultiPanelView.h"
#include "platform/quickdraw/Ports.h"
#include "platform/quickdraw/QuickDraw.h"

namespace {

// The window built and shown with its advanced page, drawn.
class AdvancedPage : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    ASSERT_NE(Build(), nullptr);
    w->Show();
    w->Activate();
    s->Pump(2);
    auto* pages = dynamic_cast<LMultiPanelView*>(w->FindPaneByID(CVellumixUI::kPagesViewID));
    ASSERT_NE(pages, nullptr);
    pages->SwitchToPanel(2);
    w->UpdatePort();
  }
  CVXEditText* Field(const char* id) {
    auto* field = dynamic_cast<CVXEditText*>(w->FindPaneByID(kit::PaneID(id)));
    EXPECT_NE(field, nullptr) << id;
    return field;
  }
  // The port's pixels in a rectangle, row by row.
  std::vector<UInt16> Pixels(const Rect& r) {
    w->FocusDraw();
    std::vector<UInt16> out;
    for (SInt16 v = r.top; v < r.bottom; ++v)
      for (SInt16 h = r.left; h < r.right; ++h) {
        const RGBColor c = kit::PixelAt(w->GetMacPort(), h, v);
        out.insert(out.end(), {c.red, c.green, c.blue});
      }
    return out;
  }
  std::vector<UInt16> PixelsOf(LPane* pane) {
    Rect frame{};
    pane->CalcPortFrameRect(frame);
    ::InsetRect(&frame, -3, -3);  // the focus ring around it too
    return Pixels(frame);
  }
};

TEST_F(MainWindowTest, EachPageLooksAsItsPicture) {
  ASSERT_NE(Build(), nullptr);
  // At the layout's size, as the pictures show it: a first start opens the
  // window at most of the screen.
  w->ResizeWindowTo(860, 468);
  auto* pages = dynamic_cast<LMultiPanelView*>(w->FindPaneByID(CVellumixUI::kPagesViewID));
  ASSERT_NE(pages, nullptr);
  w->Show();
  w->Activate();
  s->Pump(2);
  EXPECT_TRUE(s->MatchesGolden(w, "core/mainwindow/tests/golden/window_simple"));
  // The second tab as a click sets it, and its page shown as the window's
  // answer to the tabs will show it.
  auto* tabs = dynamic_cast<LControl*>(w->FindPaneByID(CVellumixUI::kPageTabsID));
  ASSERT_NE(tabs, nullptr);
  tabs->SetValue(2);
  pages->SwitchToPanel(2);
  w->UpdatePort();
  EXPECT_TRUE(s->MatchesGolden(w, "core/mainwindow/tests/golden/window_advanced"));
}

}  // namespace

namespace {

TEST_F(AdvancedPage, AFieldTakingTheFocusWhileTheWindowHoldsItsUpdatesDrawsWithTheNextUpdate) {
  const struct Row {
    const char* field;
    bool held;
  } rows[] = {{"aCRs", false}, {"aWid", true}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.field);
    CVXEditText* field = Field(r.field);
    ASSERT_NE(field, nullptr);
    // Usable, as with a preview and a free output size.
    field->Enable();
    w->UpdatePort();
    const std::vector<UInt16> before = PixelsOf(field);
    {
      std::unique_ptr<StDisableUpdate> hold;
      if (r.held) hold = std::make_unique<StDisableUpdate>(w);
      LCommander::SwitchTarget(field);
      EXPECT_EQ(PixelsOf(field) == before, r.held) << "drawn at once only without the hold";
      if (r.held) EXPECT_TRUE(kit::PortNeedsUpdate(w->GetMacPort()));
    }
    w->UpdatePort();
    EXPECT_NE(PixelsOf(field), before) << "the field shows it has the focus";
  }
}

TEST_F(AdvancedPage, CheckingTheFieldsConfirmsTheFocusedFieldOnlyWhenTheUserChangedIt) {
  CVXEditText* field = Field("aCRs");  // numeric: leading zeros go on confirming
  ASSERT_NE(field, nullptr);
  LCommander::SwitchTarget(field);
  field->SetText("0300");
  CVellumixUI::CheckEditText();
  EXPECT_EQ(field->GetText(), "0300") << "an untouched field is left as it is";

  field->SelectAll();
  for (char c : std::string("0400")) {
    s->Key(c);
    s->Pump();
  }
  ASSERT_EQ(field->GetText(), "0400");
  ASSERT_TRUE(field->IsDirty());
  CVellumixUI::CheckEditText();
  EXPECT_EQ(field->GetText(), "400");
  EXPECT_FALSE(field->IsDirty());
}

}  // namespace
