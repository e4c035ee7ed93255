// The advanced panel and the page tabs on a private Xvfb: the person's clicks,
// typed values and Return reach the window's handlers, and what the server
// shows afterwards is the kit's picture of the window.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/advanced/CAdvImage.h"
#include "core/advanced/CAdvMain.h"
#include "core/advanced/CPageAdvanced.h"
#include "core/base/MessageQueue.h"
#include "core/film/tests/support/FilmTestSupport.h"
#include "core/mainwindow/tests/CropTestAccess.h"
#include "core/mainwindow/tests/MainWindowFixture.h"
#include "core/mainwindow/tests/OnDisplay.h"
#include "core/twain/CapabilityIds.h"
#include "core/uikit/CImageView.h"
#include "core/uikit/CVXEditText.h"
#include "core/uikit/CVXTabsControl.h"
#include "core/uikit/UIGuards.h"
#include "core/uikit/UUI.h"
#include "platform/classlib/LControl.h"
#include "platform/classlib/LMultiPanelView.h"
#include "platform/display/tests/KitOnDisplay.h"
#include "platform/events/Responder.h"
#include "platform/memory/TArray.h"

namespace {

using vx::xtest::PollUntil;
using vx::xtest::WindowsOnServer;

// The size whose dimensions follow the crop, so typed values can resize the frame without a fixed
// ratio in the way.
constexpr UInt32 kFreeSize = 0x4B000001;

class PanelOnDisplay : public OnDisplay<MainWindowTest> {
 protected:
  // Tests lend the window an image held by a local unique_ptr, which is gone by the time this
  // runs. The view and the window therefore let go of their pointers before the base class takes
  // the window down.
  void TearDown() override {
    if (w) {
      if (CImageView* view = CVellumixUITestAccess::MainView(w)) view->SetImage(nullptr);
      CVellumixUITestAccess::SetPreview(w, nullptr);
    }
    kit::SetResponder(nullptr);
    OnDisplay<MainWindowTest>::TearDown();
  }

  // The window built on the given page tab, as the tabs turn it there.
  CVellumixUI* BuildOnTab(SInt32 tab) {
    if (!Build()) return nullptr;
    tabs = dynamic_cast<LControl*>(w->FindPaneByID(CVellumixUI::kPageTabsID));
    if (!tabs) return nullptr;
    {
      StStopListener quiet(w);
      // Tabs are 1 and 2, so 3 - tab is the other one. It is set with the window not listening,
      // which makes the next SetValue a real change that the window does hear: for tab 2 the
      // control goes quietly to 1 and then audibly to 2.
      tabs->SetValue(3 - tab);
    }
    tabs->SetValue(tab);
    return w;
  }
  // Shows the window on the server; its real window's id.
  unsigned long ShowIt() {
    // Answers 0 when the window never appeared. Otherwise it waits until the server shows the
    // kit's pixels, so that a click which follows meets a window already drawn.
    w->Show();
    w->Select();
    const unsigned long id = Screen().Shown(w);
    if (id) Screen().PumpUntil([&] { return Screen().ServerShowsTheKitsPixels(w, id); });
    return id;
  }
  WindowsOnServer Screen() { return WindowsOnServer(*server_); }
  bool PumpUntil(const std::function<bool()>& done) { return WindowsOnServer::PumpUntil(done); }

  // The person's click in the middle of a pane.
  void Click(LPane* pane) {
    Rect frame{};
    pane->CalcPortFrameRect(frame);
    // Point takes the vertical coordinate first, while the server's Click takes the horizontal one
    // first. The pane's frame is in the window's port coordinates and has to be converted to the
    // screen's.
    const Point p = WindowsOnServer::OnScreen(
        w, Point{SInt16((frame.top + frame.bottom) / 2), SInt16((frame.left + frame.right) / 2)});
    server_->Click(p.h, p.v);
  }
  void ClickTab(SInt32 index) {
    // The buttons belong to the control's implementation object, not to the control. Their index
    // runs like the control's value: clicking 1 makes the value 1.
    auto* imp =
        dynamic_cast<CVXTabsControlImp*>(dynamic_cast<CVXTabsControl*>(tabs)->GetControlImp());
    ASSERT_NE(imp, nullptr);
    CVXTabsButton* tab = imp->GetTabButtonByIndex(index);
    ASSERT_NE(tab, nullptr);
    Click(tab);
  }
  // Scrolls the page's sections so that a section's top shows.
  void Reveal(LView* section) {
    LView* container = section->GetSuperView();
    // Scrolls by the distance between the two tops: a section at 400 in a container at 100 moves
    // up by 300. Pinning keeps the scroll inside the image, so a short last section may stop below
    // the container's top.
    container->ScrollPinnedImageBy(0, PortFrame(section).top - PortFrame(container).top, true);
  }
  // Clicks into a field, clears it as the person would and types the text,
  // a key at a time: the window drops keys while a message is queued, and
  // the exposure field queues one when it takes the focus and on each change.
  void Retype(CVXEditText* field, const std::string& text) {
    // A key may follow only when three things hold: the field has the focus, it shows exactly the
    // expected text, and no message is waiting. Having no queue at all counts as nothing waiting.
    const auto settled = [&](const std::string& shown) {
      return PumpUntil([&] {
        CMessageSender* queue = CMessageSender::GetCurrentSender();
        return field->IsTarget() && field->GetText() == shown &&
               (!queue || queue->GetMsgQCount() == 0);
      });
    };
    Click(field);
    std::string shown = field->GetText();
    ASSERT_TRUE(settled(shown));
    // The click may have put the caret in the middle of the text; from the end, each BackSpace
    // removes the last character.
    server_->Key("End");
    while (!shown.empty()) {
      // The local copy is shortened along with the field and names the text to wait for: "2.00"
      // goes through "2.0", "2." and "2" to empty.
      server_->Key("BackSpace");
      shown.pop_back();
      ASSERT_TRUE(settled(shown)) << field->GetText();
    }
    for (char c : text) {
      server_->Type(std::string(1, c));
      shown += c;
      ASSERT_TRUE(settled(shown)) << field->GetText();
    }
  }
  // The same, confirmed with Return.
  void TypeInto(CVXEditText* field, const std::string& text) {
    Retype(field, text);
    // Nothing is waited for after Return, so callers poll for the effect they expect.
    server_->Key("Return");
  }
  CVXEditText* Field(const char* id) {
    return dynamic_cast<CVXEditText*>(w->FindPaneByID(kit::PaneID(id)));
  }
  std::string Text(const char* pane) {
    Str255 text{};
    UUI::GetDescriptor(w, long(kit::PaneID(pane)), text);
    // The descriptor is a Pascal string: its length is in byte 0 and its characters start at byte
    // 1.
    return std::string(reinterpret_cast<char*>(text + 1), text[0]);
  }
  static Rect PortFrame(LPane* pane) {
    Rect frame{};
    pane->CalcPortFrameRect(frame);
    return frame;
  }
  static UInt32 U(TW_UINT32 id) { return UInt32(CCapMgr::GetCapValue(id, TWTY_UINT32)); }
  static void SetU(TW_UINT32 id, UInt32 value) {
    CCapMgr::SetCapValue(id, CapValue(value), TWTY_UINT32);
  }
  bool ServerShowsTheWindow() {
    // The server's window is looked up afresh from the kit's window, so this needs no id kept from
    // ShowIt.
    const unsigned long id = vx::xtest::NativeWindow(w->GetMacWindow());
    return PumpUntil([&] { return Screen().ServerShowsTheKitsPixels(w, id); });
  }

  LControl* tabs = nullptr;
};

TEST_F(PanelOnDisplay, AWidthTypedWithReturnMovesTheCropFrameAndTheStatusFollows) {
  ASSERT_NE(BuildOnTab(2), nullptr);
  // Set after the window is built, so that building cannot replace them. With preview and scan
  // both at 300 dpi, inches as the unit and a scale of 100 %, 300 preview pixels read as 1.00 in
  // the field and in the status.
  SetU(ICAP_LIGHTPATH, 0);
  SetU(ICAP_XRESOLUTION, 300);
  SetU(kCapCustomUnits, kUnitInches);
  SetU(kCapScale, 100);
  SetU(kCapColorMode, kColorModeColor8);
  SetU(kCapThumbnail, 0);
  SetU(ICAP_SUPPORTEDSIZES, 0);
  SetU(kCapFreeResolution, 300);
  SetU(kCapFAUFreeResolution, 300);
  CVellumixUICropTestAccess::SetPreviewDPI(w, 300);
  // A glass preview of 4 x 3 inches at 300 dpi.
  auto preview = std::make_unique<CImage>(Rect{0, 0, 900, 1200}, 300, 8, 3, 0, kImageReflective, 0);
  // The buffer is sized by the image's own row length and not by 3 * 1200, since rows may be
  // padded.
  std::vector<UInt8> rows(size_t(preview->GetRowBytes()) * 900, 0x80);
  preview->SetRawData(0, 900, rows.data());
  // At the free output size, whose crop the person sizes.
  CAdvMain* main = w->GetPageAdvanced()->GetAdvMain();
  preview->SetPurItemID(main->GetCurrentPurposeItemID());
  preview->SetOutItemID(kFreeSize, false);
  // The window gets a plain pointer while the unique_ptr keeps the ownership; TearDown takes the
  // pointer back out.
  CVellumixUITestAccess::SetPreview(w, preview.get());
  CVellumixUITestAccess::SetPreviewPresent(w, true);
  CImageView* view = CVellumixUITestAccess::MainView(w);
  ASSERT_NE(view, nullptr);
  view->SetImage(preview.get());
  w->UpdateControls();
  ASSERT_NE(ShowIt(), 0u);
  // The crop as a drag leaves it: the view tells the panel.
  const TRect<double> crop = R(100, 100, 400, 700);  // 2 x 1 inches
  view->SetCropRect(crop, true);
  EXPECT_TRUE(ServerShowsTheWindow());
  CVXEditText* width = Field("aWid");
  ASSERT_NE(width, nullptr);
  ASSERT_TRUE(width->IsVisible() && width->IsEnabled());
  ASSERT_EQ(width->GetText(), "2.00");
  // The status shows a number followed by more text. The part after the first four characters is
  // kept and must come back unchanged behind the new number.
  const std::string printWidth = Text("stHz");
  ASSERT_EQ(printWidth.substr(0, 4), "2.00") << printWidth;

  TypeInto(width, "1");
  TRect<double> moved;
  // The keys travel through the server and the handler may queue messages, so the new crop is
  // polled for. 1 inch at 300 dpi makes it 300 wide: the left edge stays at 100, the right one
  // moves from 700 to 400, and the height is untouched.
  EXPECT_TRUE(PumpUntil([&] {
    view->GetCropRect(moved);
    return moved.Width() == 300;
  })) << moved.Width();
  EXPECT_EQ(moved.left, crop.left);
  EXPECT_EQ(moved.Height(), crop.Height());
  EXPECT_EQ(width->GetText(), "1.00");
  EXPECT_EQ(Text("stHz"), "1.00" + printWidth.substr(4));
  EXPECT_TRUE(ServerShowsTheWindow());
}

TEST_F(PanelOnDisplay, AResolutionTypedWithReturnShowsInTheStatusAndARefusalIsAnsweredWithReturn) {
  ASSERT_NE(BuildOnTab(2), nullptr);
  SetCap(ICAP_LIGHTPATH, 0);
  ASSERT_NE(ShowIt(), 0u);
  CVXEditText* resolution = Field("aCRs");
  ASSERT_NE(resolution, nullptr);
  ASSERT_TRUE(resolution->IsVisible() && resolution->IsEnabled());

  TypeInto(resolution, "1000");
  EXPECT_TRUE(PumpUntil([&] { return U(ICAP_XRESOLUTION) == 1000; }));
  // The comparison includes the blank after the number, so a longer one such as 10000 would not
  // match.
  EXPECT_TRUE(PumpUntil([&] { return Text("stRs").substr(0, 5) == "1000 "; })) << Text("stRs");

  // The person confirms with Return and answers the alert with Return, on a
  // thread of their own while the alert holds this one: the alert is the
  // window the server maps anew.
  kit::SetResponder(nullptr);
  // Kept so that exactly one new alert can be told from those already recorded.
  const size_t alerts = kit::Alerts().size();
  std::vector<unsigned long> before;
  for (unsigned long shown : server_->Stack())
    if (server_->IsMapped(shown)) before.push_back(shown);
  // Typed on this thread, because Retype waits by pumping the window's events. Just the Return
  // that raises the alert is left to the other thread.
  Retype(resolution, "3000");
  std::thread person([&] {
    server_->Key("Return");
    // Polls with an empty step: this thread talks to the server alone and leaves the pumping of
    // the kit's events to the main thread.
    PollUntil(
        [&] {
          for (unsigned long shown : server_->Stack())
            if (server_->IsMapped(shown) &&
                std::find(before.begin(), before.end(), shown) == before.end()) {
              // Answers the alert, then waits for its window to go. The outer poll succeeds only
              // if it does.
              server_->Key("Return");
              return PollUntil([&] { return !server_->IsMapped(shown); }, [] {}, 3000);
            }
          return false;
        },
        [] {}, 30000);
  });
  // Pumping delivers the Return, which opens the alert inside this call; the call comes back once
  // the other thread has answered. A failure here is only an EXPECT, because leaving the test
  // before the join would destroy a running thread and end the program.
  EXPECT_TRUE(PumpUntil([&] { return kit::Alerts().size() == alerts + 1; }));
  person.join();
  ASSERT_EQ(kit::Alerts().size(), alerts + 1);
  // Searching backwards from position 0 can match at the start alone, so this tests for a prefix.
  EXPECT_EQ(kit::Alerts().back().message.rfind("The scanner cannot scan at this resolution.", 0),
            0u)
      << kit::Alerts().back().message;
  EXPECT_EQ(kit::Alerts().back().answer, kit::Alerts().back().defaultItem);
  // The refused 3000 never reaches the capability, and the field goes back to the last accepted
  // value.
  EXPECT_EQ(U(ICAP_XRESOLUTION), 1000u);
  EXPECT_TRUE(PumpUntil([&] { return resolution->GetText() == "1000"; }));
  EXPECT_EQ(Text("stRs").substr(0, 5), "1000 ");
}

// The scanner section is the last of the stack: its growth shows in the
// page's scrolled image, the sections staying edge to edge.
TEST_F(PanelOnDisplay, AClickOnTheScannerSectionsDisclosureExpandsItAndRestacksThePage) {
  ASSERT_NE(BuildOnTab(2), nullptr);
  auto* section = dynamic_cast<LView*>(w->FindPaneByID(Fcc("Vie4")));
  ASSERT_NE(section, nullptr);
  LView* container = section->GetSuperView();
  LPane* disclosure = section->FindPaneByID(Fcc("vExp"));
  ASSERT_NE(disclosure, nullptr);
  ASSERT_EQ(disclosure->GetUserCon(), 0);
  // The last section may lie outside the visible part of the page, and a click needs its
  // disclosure on screen.
  Reveal(section);
  ASSERT_NE(ShowIt(), 0u);
  // Collects the visible sections and sorts them by their top edge, since the order of the
  // sub-pane list need not be the order on the page.
  const auto shownSections = [&] {
    std::vector<LPane*> shown;
    TArrayIterator<LPane*> each(container->GetSubPanes());
    for (LPane* pane = nullptr; each.Next(pane);)
      if (pane->IsVisible()) shown.push_back(pane);
    std::sort(shown.begin(), shown.end(),
              [](LPane* a, LPane* b) { return PortFrame(a).top < PortFrame(b).top; });
    return shown;
  };
  const SInt16 height = SInt16(PortFrame(section).bottom - PortFrame(section).top);
  SDimension32 image;
  container->GetImageSize(image);
  // Copied out because the same variable receives the image size after the click.
  const SInt32 imageHeight = image.height;

  Click(disclosure);
  EXPECT_TRUE(PumpUntil([&] { return disclosure->GetUserCon() == 1; }));
  const SInt16 grown = SInt16(PortFrame(section).bottom - PortFrame(section).top - height);
  EXPECT_GT(grown, 0);
  EXPECT_TRUE(section->FindPaneByID(Fcc("vISt"))->IsVisible());
  container->GetImageSize(image);
  // The page's image has to grow by exactly what the section gained: less would cut its end off,
  // more would leave a gap below.
  EXPECT_EQ(image.height, imageHeight + grown);
  const std::vector<LPane*> shown = shownSections();
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.back(), section);
  // Each section's top is compared with the bottom of the one before, so the loop starts at the
  // second.
  for (size_t n = 1; n < shown.size(); ++n)
    EXPECT_EQ(PortFrame(shown[n]).top, PortFrame(shown[n - 1]).bottom) << n;
  EXPECT_TRUE(ServerShowsTheWindow());
}

TEST_F(PanelOnDisplay,
       TheFirstTabShowsTheSimpleToolsAboveThePreviewAndTheSecondBringsTheAdvancedPage) {
  ASSERT_NE(BuildOnTab(2), nullptr);
  ASSERT_NE(ShowIt(), 0u);
  ASSERT_TRUE(w->IsAdvancedMode());
  LPane* frame = w->FindPaneByID(Fcc("PFrm"));
  LPane* simpleTools = w->FindPaneByID(Fcc("SToo"));
  LPane* tools = w->FindPaneByID(Fcc("Tool"));
  ASSERT_TRUE(frame && simpleTools && tools);
  auto* pages = dynamic_cast<LMultiPanelView*>(w->FindPaneByID(CVellumixUI::kPagesViewID));
  ASSERT_NE(pages, nullptr);

  // The tab's number, the control's value and the page's index agree. Each mode hides the other's
  // toolbar and sets the preview frame 5 pixels below the one that is shown.
  ClickTab(1);
  EXPECT_TRUE(PumpUntil([&] { return !w->IsAdvancedMode(); }));
  EXPECT_EQ(tabs->GetValue(), 1);
  EXPECT_EQ(pages->GetCurrentIndex(), 1);
  EXPECT_TRUE(simpleTools->IsVisible());
  EXPECT_FALSE(tools->IsVisible());
  EXPECT_EQ(PortFrame(frame).top, PortFrame(simpleTools).bottom + 5);
  EXPECT_TRUE(ServerShowsTheWindow());

  // The way back is checked too, since the frame must move again to fit under the other toolbar.
  ClickTab(2);
  EXPECT_TRUE(PumpUntil([&] { return w->IsAdvancedMode(); }));
  EXPECT_EQ(tabs->GetValue(), 2);
  EXPECT_EQ(pages->GetCurrentIndex(), 2);
  EXPECT_FALSE(simpleTools->IsVisible());
  EXPECT_TRUE(tools->IsVisible());
  EXPECT_EQ(PortFrame(frame).top, PortFrame(tools).bottom + 5);
  EXPECT_TRUE(ServerShowsTheWindow());
}

TEST_F(PanelOnDisplay, ARatioTypedIntoTheExposureFieldWithReturnSetsTheExposure) {
  ASSERT_NE(BuildOnTab(2), nullptr);
  SetCap(ICAP_LIGHTPATH, 1);
  SetCap(kCapThumbnail, 0);
  // Starts at 100 so that the later wait for 150 cannot be met before the typing.
  SetCap(kCapMECount, 100);
  auto preview = std::make_unique<filmtest::TestFilmImage>(Rect{0, 0, 120, 160});
  CVellumixUITestAccess::SetPreview(w, preview.get());
  CVellumixUITestAccess::MainView(w)->SetImage(preview.get());
  // Manual exposure on, its section shown and open.
  CPageAdvanced* page = w->GetPageAdvanced();
  // Automatic exposure goes off before the sections are shown or hidden, because that choice
  // decides whether the manual exposure section appears.
  page->GetAdvImage()->OnAutoGain(false, nullptr, true, false);
  page->HandleMessage(CPageAdvanced::kMsgShowHideSections, 0, 0);
  auto* section = dynamic_cast<LView*>(w->FindPaneByID(Fcc("Vie5")));
  ASSERT_NE(section, nullptr);
  page->OnExpandView(section, 1);
  // Comes after the expansion, which changes the layout and with it the distance to scroll.
  Reveal(section);
  CVXEditText* ratio = Field("maEd");
  ASSERT_NE(ratio, nullptr);
  w->UpdateControls();
  ASSERT_NE(ShowIt(), 0u);
  ASSERT_TRUE(ratio->IsVisible() && ratio->IsEnabled());

  TypeInto(ratio, "150");
  EXPECT_TRUE(PumpUntil([&] { return U(kCapMECount) == 150; })) << U(kCapMECount);
  EXPECT_EQ(ratio->GetText(), "150");
}

}  // namespace
