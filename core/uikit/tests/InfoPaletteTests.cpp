// The information palette (window 142): lines built from the tag table,
// updates from test providers applied or queued, separators following
// their groups, texts fitted to their columns, and the window's behaviour.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/twain/CIop.h"
#include "core/uikit/CInfoWindow.h"
#include "core/uikit/UIKitClasses.h"
#include "platform/classlib/LStdControls.h"
#include "platform/classlib/UTextTraits.h"
#include "platform/events/Events.h"
#include "platform/quickdraw/Text.h"
#include "platform/uitest/TestSession.h"

namespace {

// Each test drives one information palette from a provider that answers out of a map keyed by tag.
// A test stores an answer, calls UpdateInfo for its tag, and reads the panes of that line back
// through the fixture's helpers. Shown and hidden lines are followed through each pane's user
// constant, where a separator keeps the count of lines still shown in its group, and through the
// height of the view that holds them. SetUp registers the classes before it builds the window, and
// TearDown deletes the window before it ends the shared window state.
struct Answer {
  std::string caption, value;
  long hide = 0, disable = 0, truncate = 0;
};

// Writes a length byte and then the characters, without a terminator. The text must be at most 255
// bytes, and the buffer must hold one byte more than the text.
void SetP(unsigned char* out, const std::string& text) {
  out[0] = static_cast<unsigned char>(text.size());
  std::copy(text.begin(), text.end(), out + 1);
}

// Answers the tags it has been given; records every tag it was asked for.
class TestProvider : public CInfoProvider {
 public:
  Boolean GetInfo(EInfoTag tag, unsigned char* caption, unsigned char* value, long* hide,
                  long* disable, long* truncate) override {
    // The tag is recorded before the lookup, so tags without an answer count as asked too. For
    // those the function returns false and leaves the output arguments untouched.
    asked.push_back(tag);
    auto it = answers.find(tag);
    if (it == answers.end()) return false;
    SetP(caption, it->second.caption);
    SetP(value, it->second.value);
    *hide = it->second.hide;
    *disable = it->second.disable;
    *truncate = it->second.truncate;
    return true;
  }
  std::map<EInfoTag, Answer> answers;
  std::vector<EInfoTag> asked;
};

class InfoPalette : public ::testing::Test {
 protected:
  void SetUp() override {
    s.HoldClock();
    RegisterUIKitClasses();
    CVXWindow::Initialize();
    // The cast gives null if the layout does not yield a CInfoWindow. The assertion then skips the
    // test body, but TearDown still runs, and deleting a null palette does nothing.
    palette = dynamic_cast<CInfoWindow*>(LWindow::CreateWindow(CInfoWindow::kLayoutID, s.Top()));
    ASSERT_NE(palette, nullptr);
    palette->SetupInfo();
    // The provider is a member of the fixture, so it outlives the palette, which TearDown deletes
    // before the members are destroyed.
    palette->AddInfoProvider(&provider);
  }
  void TearDown() override {
    delete palette;
    CVXWindow::Terminate();
  }

  // Returns null when no line has the tag. Text uses the result unchecked, so it is only for tags
  // that are in the palette.
  LView* Line(const char* tag) {
    return dynamic_cast<LView*>(palette->FindPaneByID(kit::PaneID(tag)));
  }
  std::string Text(const char* tag, const char* pane) {
    Str255 text;
    // The inner ID picks one of the line's two texts: "titl" is the caption, "text" the value.
    Line(tag)->FindPaneByID(kit::PaneID(pane))->GetDescriptor(text);
    return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
  }
  SInt16 Height(LPane* pane) {
    SDimension16 size;
    pane->GetFrameSize(size);
    return size.height;
  }
  SInt32 ImageHeight() {
    SDimension32 image;
    // This is the height of the content that holds the lines, not of the window or the view's
    // frame, so it shrinks when lines are hidden.
    dynamic_cast<LView*>(palette->FindPaneByID(kit::PaneID("infV")))->GetImageSize(image);
    return image.height;
  }
  // The separator line that opens the group of the line.
  LPane* SeparatorAbove(const char* tag) {
    // Separators have pane ID 0. The walk remembers the latest one and stops at the wanted line,
    // so it relies on the sub-panes being listed in display order. Null means that no separator
    // comes before the line.
    LView* lines = dynamic_cast<LView*>(palette->FindPaneByID(kit::PaneID("infV")));
    LPane* previous = nullptr;
    TArrayIterator<LPane*> it(lines->GetSubPanes());
    for (LPane* pane; it.Next(pane);) {
      if (pane->GetPaneID() == kit::PaneID(tag)) break;
      if (pane->GetPaneID() == 0) previous = pane;
    }
    return previous;
  }

  // Declared first, so the session is built before the provider and destroyed after it.
  kit::TestSession s{"uikit_tests.rsrc"};
  CInfoWindow* palette = nullptr;
  TestProvider provider;
};

TEST_F(InfoPalette, UpdatesWaitWhileDrawingIsDisabledAndArriveInOrder) {
  // Disabling nests: two calls need two EnableDraw calls, which return the count that is left,
  // here 1 and then 0.
  palette->DisableDraw();
  palette->DisableDraw();
  // The third value is the hide flag. The next answer leaves it at 0, so the final state tells
  // which update was applied last.
  provider.answers[kit::PaneID("Colr")] = {"Mode", "Colour", 1};
  palette->UpdateInfo(kit::PaneID("Colr"));
  provider.answers[kit::PaneID("Colr")] = {"Mode", "Grey"};
  palette->UpdateInfo(kit::PaneID("Colr"));
  EXPECT_EQ(palette->EnableDraw(), 1);
  EXPECT_EQ(Text("Colr", "text"), "") << "the count is still 1: nothing applied";
  EXPECT_EQ(palette->EnableDraw(), 0);
  palette->FlushInfo();
  // Both applied, the later last: the first hid the line, the second shows it.
  EXPECT_EQ(Text("Colr", "text"), "Grey");
  // A line's user constant is 1 while it is shown.
  EXPECT_EQ(Line("Colr")->GetUserCon(), 1);

  // Not ready: a queued update waits for FinishDisplay.
  palette->DisableDraw();
  // From here drawing may be enabled and FlushInfo called, yet the text must stay "Grey" until
  // FinishDisplay makes the palette ready again.
  palette->StartDisplay();
  provider.answers[kit::PaneID("Colr")] = {"Mode", "Black and white"};
  palette->UpdateInfo(kit::PaneID("Colr"));
  EXPECT_EQ(palette->EnableDraw(), 0);
  palette->FlushInfo();
  EXPECT_EQ(Text("Colr", "text"), "Grey");
  palette->FinishDisplay();
  EXPECT_EQ(Text("Colr", "text"), "Black and white");
}

TEST_F(InfoPalette, AllAsksForEveryTagInTableOrder) {
  // The provider has no answers here, so each request fails. The palette must still go on to the
  // next tag.
  palette->UpdateInfo(kInfoAllTags);
  const char* order[] = {"dVer", "lVer", "Intf", "iSrc", "PSiz", "iWid", "iHei", "Colr", "Reso",
                         "OpSn", "oWid", "oHei", "Scle", "dSiz", "AuTO", "Unsh", "Desc", "Dust",
                         "grcC", "grcG", "AuGa", "AuEt", "SaAu", "HihQ", "Cali", "ColS", "SiCK"};
  // An assertion rather than an expectation, because the loop below indexes the record up to 26.
  ASSERT_EQ(provider.asked.size(), 27u);
  for (size_t i = 0; i < 27; ++i) EXPECT_EQ(provider.asked[i], kit::PaneID(order[i])) << i;
  // A tag nobody knows leaves its line as it was.
  EXPECT_EQ(Text("Reso", "text"), "");
}

TEST_F(InfoPalette, ASeparatorGoesWithTheLastShownLineOfItsGroup) {
  // The seven lines between one separator and the next. "dVer" lies outside this group, so
  // updating it below does not touch the group's count.
  const char* group3[] = {"Colr", "Reso", "OpSn", "oWid", "oHei", "Scle", "dSiz"};
  LPane* separator = SeparatorAbove("Colr");
  ASSERT_NE(separator, nullptr);
  palette->Show();
  EXPECT_TRUE(separator->IsVisible());
  provider.answers[kit::PaneID("dVer")] = {"Driver", "1.0"};
  palette->UpdateInfo(kit::PaneID("dVer"));
  // The baseline is taken after one update has been applied, so that the later difference comes
  // from hiding the group alone.
  const SInt32 full = ImageHeight();
  for (const char* tag : group3) {
    provider.answers[kit::PaneID(tag)] = {"c", "v", 1};
    palette->UpdateInfo(kit::PaneID(tag));
  }
  EXPECT_FALSE(separator->IsVisible());
  EXPECT_EQ(separator->GetUserCon(), 0);
  // Seven lines and their separator are gone. The sum uses one line's height for all seven, which
  // holds because each has a one-line text, and because a hidden line keeps its frame height.
  EXPECT_EQ(ImageHeight(), full - 7 * (Height(Line("Colr"))) - Height(separator));
  provider.answers[kit::PaneID("Scle")] = {"Scale", "100 %"};
  palette->UpdateInfo(kit::PaneID("Scle"));
  EXPECT_TRUE(separator->IsVisible());
  EXPECT_EQ(separator->GetUserCon(), 1);
  // Hiding a hidden line again does not count it twice.
  palette->UpdateInfo(kit::PaneID("Reso"));
  // "Reso" still answers with hide set from the loop. Counting it again would take the separator
  // from 1 to 0 while "Scle" is shown.
  EXPECT_EQ(separator->GetUserCon(), 1);
}

TEST_F(InfoPalette, TextsAreFittedToTheirColumns) {
  // Measured before any update, while the texts still take a single line.
  const SInt16 oneLine = Height(Line("Reso"));
  // A caption that wraps puts the value on its second line.
  provider.answers[kit::PaneID("Reso")] = {"Resolution resolution", "300 dpi"};
  palette->UpdateInfo(kit::PaneID("Reso"));
  // The leading return moves the value down one line, level with the end of the wrapped caption.
  EXPECT_EQ(Text("Reso", "text"), "\r300 dpi");
  const SInt16 twoLines = Height(Line("Reso"));
  EXPECT_GT(twoLines, oneLine);
  EXPECT_EQ(Height(Line("Reso")->FindPaneByID(kit::PaneID("titl"))),
            Height(Line("Reso")->FindPaneByID(kit::PaneID("text"))));
  // A line is its text plus 4 pixels, so a second text line adds the height less 4. If one line
  // were 16 high, its text would take 12 and the wrapped line would be 28.
  EXPECT_EQ(twoLines - oneLine, (oneLine - 4)) << "one line taller";
  // Applying it again does not add a second return.
  palette->UpdateInfo(kit::PaneID("Reso"));
  EXPECT_EQ(Text("Reso", "text"), "\r300 dpi");

  // The truncate flag shortens the value to its column less 2 pixels.
  const std::string longValue = "C:\\Documents\\Scans\\A very long folder name\\image.tif";
  // The last three values are hide, disable and truncate: shown, dimmed and shortened.
  provider.answers[kit::PaneID("OpSn")] = {"Output", longValue, 0, 2, 4};
  palette->UpdateInfo(kit::PaneID("OpSn"));
  const std::string shown = Text("OpSn", "text");
  ASSERT_LT(shown.size(), longValue.size());
  // The ellipsis takes three bytes in UTF-8, so the check compares the last three bytes and not
  // the last character.
  EXPECT_EQ(shown.substr(shown.size() - 3), "\xE2\x80\xA6") << "an ellipsis at the end";
  LPane* value = Line("OpSn")->FindPaneByID(kit::PaneID("text"));
  SDimension16 column;
  value->GetFrameSize(column);
  {
    // StringWidth measures with the port's current text settings, so the value's own traits are
    // set first. The saved state comes back at the end of the block.
    StTextState saved;
    UTextTraits::SetPortTextTraits(value->GetTextTraitsID());
    Str255 p;
    SetP(p, shown);
    EXPECT_LE(StringWidth(p), column.width - 2);
  }
  // The disable flag dims both texts.
  EXPECT_FALSE(value->IsEnabled());
  EXPECT_FALSE(Line("OpSn")->FindPaneByID(kit::PaneID("titl"))->IsEnabled());
  // The flags left out default to 0, so this answer must undo both the dimming and the shortening
  // of the one before.
  provider.answers[kit::PaneID("OpSn")] = {"Output", "short"};
  palette->UpdateInfo(kit::PaneID("OpSn"));
  EXPECT_TRUE(value->IsEnabled());
  EXPECT_EQ(Text("OpSn", "text"), "short");
}

TEST_F(InfoPalette, AFirstShowAtTheUnplacedSpotCentresIt) {
  Rect bounds;
  palette->GetGlobalBounds(bounds);
  // The layout places the window this far left, which marks it as not yet placed. The test means
  // nothing from any other start, hence the assertion.
  ASSERT_EQ(bounds.left, -30000);
  palette->Show();
  palette->GetGlobalBounds(bounds);
  // The window is fitted to its lines with 2 pixels to spare, and is centred at that fitted size.
  EXPECT_EQ(bounds.bottom - bounds.top, ImageHeight() + 2);
  EXPECT_EQ((bounds.left + bounds.right) / 2, kit::kScreenWidth / 2);
  EXPECT_EQ((bounds.top + bounds.bottom) / 2, kit::kScreenHeight / 2);
  Rect standard;
  EXPECT_TRUE(palette->CalcStandardBounds(standard));
}

TEST_F(InfoPalette, ClosingHidesItUnlessTheDriverIsClosing) {
  CIop iop;
  palette->Show();
  // In both states closing only hides the palette: the same object stays registered and can be
  // shown again, as the next pass does.
  for (kEProgramState state : {kStateNoUI, kStateUIShown}) {
    iop.SetState(state);
    palette->Show();
    palette->AttemptClose();
    EXPECT_FALSE(palette->IsVisible()) << state;
    EXPECT_EQ(CInfoWindow::GetInfoWindow(), palette);
  }
  iop.SetState(kStateUIFailed);
  palette->AttemptClose();
  // AttemptClose has deleted the window this time. The pointer is cleared so that TearDown does
  // not delete it again.
  palette = nullptr;
  s.Pump();
  EXPECT_EQ(LWindow::FindWindowByID(CInfoWindow::kLayoutID), nullptr);
  EXPECT_EQ(CInfoWindow::GetInfoWindow(), nullptr);
}

TEST_F(InfoPalette, AControlClickSwitchesFloating) {
  WindowClass cls = 0;
  palette->Show();
  EXPECT_TRUE(palette->GetAlwaysOnTop());
  // The choice is set before the click, because the menu asks for it while the click is being
  // handled.
  s.ChoosePopupItem(1);
  ASSERT_TRUE(s.Click(palette, "infV", controlKey));
  s.Pump(3);
  ASSERT_EQ(s.Popups().size(), 1u);
  EXPECT_EQ(s.Popups()[0].menuID, CInfoWindow::kMenuID);
  ASSERT_EQ(s.Popups()[0].marks.size(), 1u);
  // The marks are those the menu had when it opened, so the item is checked here although the
  // choice has since ended the floating.
  EXPECT_NE(s.Popups()[0].marks[0], 0) << "checked while floating";
  EXPECT_FALSE(palette->GetAlwaysOnTop());
  // Leaving the floating state changes the window class, the window group and the attribute
  // together. The checks after SetAlwaysOnTop below expect all three to change back.
  GetWindowClass(palette->GetMacWindow(), &cls);
  EXPECT_EQ(cls, kDocumentWindowClass);
  EXPECT_EQ(GetWindowGroup(palette->GetMacWindow()), CVXWindow::GetMainWindowGroup());
  EXPECT_TRUE(palette->HasAttribute(windAttr_Regular));
  // Offered again while ordinary: unchecked; nothing chosen keeps it so.
  s.ChoosePopupItem(0);
  ASSERT_TRUE(s.Click(palette, "infV", controlKey));
  s.Pump(3);
  ASSERT_EQ(s.Popups().size(), 2u);
  EXPECT_EQ(s.Popups()[1].marks[0], 0);
  EXPECT_FALSE(palette->GetAlwaysOnTop());
  palette->SetAlwaysOnTop(true);
  GetWindowClass(palette->GetMacWindow(), &cls);
  EXPECT_EQ(cls, kFloatingWindowClass);
  EXPECT_EQ(GetWindowGroup(palette->GetMacWindow()), CVXWindow::GetFloatingWindowGroup());
  EXPECT_TRUE(palette->HasAttribute(windAttr_Floating));
  EXPECT_EQ(kit::LiveMenus(), 0) << "the menu is released";
}

TEST_F(InfoPalette, SeparatorsAndPairsPutStraightIntoTheWindowGrowIt) {
  const SInt16 before = Height(palette);
  palette->PutSeparator();
  // A separator is 3 pixels high and brings 4 pixels of space, so the window grows by 7.
  EXPECT_EQ(Height(palette), before + 3 + 4);
  const SInt16 oneLine = Height(Line("Reso"));
  // The first byte is the length, written as an octal escape. Such an escape takes up to three
  // octal digits, so a text that starts with a digit from 0 to 7 would be drawn into it.
  const unsigned char caption[] = "\5Model", value[] = "\5Q7100";
  palette->PutInfoStr(caption, value);
  EXPECT_EQ(Height(palette), before + 3 + 4 + oneLine);
}

TEST_F(InfoPalette, LooksLikeASettingsList) {
  // The order of this list does not matter, since the answers go into a map and the palette asks
  // in its own order.
  const std::pair<const char*, Answer> lines[] = {
      {"dVer", {"Driver", "1.4.0"}},
      {"lVer", {"Library", "2.1"}},
      {"Intf", {"Interface", "USB 2.0"}},
      {"iSrc", {"Input", "Film (colour negative)"}},
      {"PSiz", {"Area", "Custom", 1}},
      {"iWid", {"Input width", "36.0 mm"}},
      {"iHei", {"Input height", "24.0 mm"}},
      {"Colr", {"Colour mode", "48-bit colour"}},
      {"Reso", {"Resolution", "2400 dpi"}},
      {"OpSn", {"Output", "/home/scans/holidays/a folder with a long name", 0, 0, 4}},
      {"oWid", {"Output width", "3402 pixels"}},
      {"oHei", {"Output height", "2268 pixels"}},
      {"Scle", {"Scale", "100 %"}},
      {"dSiz", {"Data size", "44.1 MB"}},
      {"grcC", {"Grain reduction", "Off", 1}},
      {"grcG", {"Grain reduction (grey)", "Off", 1}},
      {"AuGa", {"Auto gamma", "On"}},
      {"AuEt", {"Auto exposure", "On"}},
      {"SaAu", {"Saturation", "Auto", 1}},
      {"HihQ", {"High quality", "On"}},
      {"Cali", {"Calibration", "Every scan", 0, 2}},
      {"AuTO", {"Auto tone", "On"}},
      {"Unsh", {"Unsharp mask", "Off", 0, 2}},
      {"Desc", {"Descreening", "Off"}},
      {"Dust", {"Dust and scratch removal", "Medium"}},
      {"ColS", {"Colour settings", "Colour smoothing", 1}},
      {"SiCK", {"Colour matching", "Off", 1}},
  };
  for (const auto& [tag, answer] : lines) provider.answers[kit::PaneID(tag)] = answer;
  palette->UpdateInfo(kInfoAllTags);
  palette->Show();
  // Draws what is still waiting for an update, so that the comparison sees the finished window.
  palette->UpdatePort();
  EXPECT_TRUE(s.MatchesGolden(palette, "core/uikit/tests/golden/information-palette"));
}

}  // namespace
