// The custom output-size dialog on the scanning window built under the
// model's controller: its limits, ratios, names and ids, the flow of its
// buttons and lists, and what the advanced panel does with what it hands
// back.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/advanced/AdvItems.h"
#include "core/advanced/CAdvMain.h"
#include "core/advanced/CPageAdvanced.h"
#include "core/mainwindow/CCustomItemWindow.h"
#include "core/mainwindow/CSimItem.h"
#include "core/mainwindow/tests/CropTestAccess.h"
#include "core/mainwindow/tests/MainWindowFixture.h"
#include "core/twain/CapabilityIds.h"
#include "core/uikit/CSimpleList.h"
#include "core/uikit/CVXEditText.h"
#include "core/uikit/UUI.h"
#include "platform/classlib/LPopupButton.h"
#include "platform/classlib/UDesktop.h"

namespace {

// A Pascal string holds its length in the first byte and its text from the second, with no closing
// zero. Building from pointer and length keeps a zero byte inside the text.
std::string Text(const unsigned char* inText) {
  return std::string(reinterpret_cast<const char*>(inText + 1), inText[0]);
}

// Packs the first character into the highest byte, so "Haba" becomes 0x48616261. Each one passes
// through UInt8 first, or a character above 0x7F could be sign-extended over the bytes beside it.
// The name must have at least four characters.
PaneIDT PaneOf(const char* inName) {
  return PaneIDT(UInt32(UInt8(inName[0])) << 24 | UInt32(UInt8(inName[1])) << 16 |
                 UInt32(UInt8(inName[2])) << 8 | UInt32(UInt8(inName[3])));
}

// The text may have at most 255 bytes, which is what the length byte can count and a Str255 can
// hold. Nothing here checks it.
void ToPascal(const std::string& inText, Str255 outText) {
  outText[0] = UInt8(inText.size());
  std::memcpy(outText + 1, inText.data(), inText.size());
}

// Copies what the dialog hands back while it is broadcast.
class ResultCopy : public LListener {
 public:
  void ListenToMessage(MessageT inMessage, void* ioParam) override {
    // A listener hears whatever the dialog broadcasts, so other messages are dropped before
    // ioParam is read as the result data.
    if (inMessage != kMsgCustomItemResult) return;
    ++count;
    const auto* data = static_cast<SCustomItemData*>(ioParam);
    saved = data->saved;
    itemID = data->itemID;
    pourType = data->pourType;
    printNames.clear();
    screenNames.clear();
    // The arrays count from 1. The names are copied out as strings because the tests read them
    // after the dialog has been closed.
    for (ArrayIndexT i = 1; i <= data->printItems->GetCount(); ++i) {
      Str255 name;
      (*data->printItems)[i]->GetItemName(name);
      printNames.push_back(Text(name));
    }
    for (ArrayIndexT i = 1; i <= data->screenItems->GetCount(); ++i) {
      Str255 name;
      (*data->screenItems)[i]->GetItemName(name);
      screenNames.push_back(Text(name));
    }
  }
  int count = 0;
  // The starting values of saved and itemID are ones no test expects. Zero would not do, since 0
  // is a proper answer for both: closed without saving, and no size chosen.
  UInt8 saved = 0xFF;
  UInt32 itemID = 0xFFFFFFFF;
  UInt32 pourType = 0;
  std::vector<std::string> printNames, screenNames;
};

class CustomSize : public MainWindowTest {
 protected:
  // Each pointer is reached through the one before, so the order matters. A fatal failure here
  // keeps the test body from running with a null main or purpose.
  void SetUp() override {
    MainWindowTest::SetUp();
    ASSERT_NE(Build(), nullptr);
    ASSERT_NE(w->GetPageAdvanced(), nullptr);
    main = w->GetPageAdvanced()->GetAdvMain();
    ASSERT_NE(main, nullptr);
    purpose = main->ReturnAdvPurposeSizeItem();
    ASSERT_NE(purpose, nullptr);
  }
  // Closes a dialog the test left open while the window under it still exists. A test that ends
  // the dialog through SaveB or a key must set the pointer to null itself, or it would be closed a
  // second time here.
  void TearDown() override {
    if (dialog) CloseDialog();
    MainWindowTest::TearDown();
  }

  // The dialog from a layout, set up for the advanced purpose.
  void Open(ResIDT inLayout, UInt32 inUnits, UInt32 inResolution = 300) {
    dialog = dynamic_cast<CCustomItemWindow*>(LWindow::CreateWindow(inLayout, iop));
    // A fatal check in a helper leaves only the helper: the test goes on with a null dialog.
    ASSERT_NE(dialog, nullptr);
    // The same listener serves each dialog a test opens, and its count runs on from one to the
    // next unless the test resets it.
    dialog->AddListener(&result);
    dialog->Setup(SUISettingInfo{purpose, inUnits, inResolution});
    dialog->Show();
    s->Pump(2);
  }
  void CloseDialog() {
    if (UUI::IsEnabled(dialog, Fcc("Toji"))) dialog->CloseB();
    dialog = nullptr;
  }

  CVXEditText* Field(const char* inPane) {
    return dynamic_cast<CVXEditText*>(dialog->FindPaneByID(PaneOf(inPane)));
  }
  std::string FieldText(const char* inPane) { return s->Caption(dialog, inPane); }
  // Types a text over the field's own, as the user does, and confirms it;
  // an alert it raises is answered.
  bool Type(const char* inPane, const std::string& inText, bool inAlerts = false) {
    CVXEditText* field = Field(inPane);
    if (!field) return false;
    // The field has to be the target before its text is selected, and the text selected before the
    // keys arrive, so that typing replaces the old value instead of adding to it.
    UUI::SwitchTarget(dialog, field->GetPaneID());
    UUI::SelectAllText(dialog, field->GetPaneID());
    for (char c : inText) s->Key(c);
    s->Pump(int(inText.size()) + 2);
    // The answer is lined up before Confirm runs, because the alert comes up inside that call.
    if (inAlerts) s->Answer(1);
    // Confirm's result is turned round: true here means the field took the text as it stood. False
    // also covers a value that was corrected, so the field may hold a valid number after a false.
    return !field->Confirm(true);
  }
  // The destination popup's choice, as the user makes it.
  void Destination(UInt32 inDestination) {
    UUI::SetValue(dialog, Fcc("CusY"), long(inDestination));
    s->Pump(1);
  }
  // A size typed in and added.
  void Add(const std::string& inName, const std::string& inWidth, const std::string& inHeight) {
    // The sides are read in whatever units the dialog is in at that moment. Results are not looked
    // at here, so a caller expecting an alert from AddB lines up its answer first and checks the
    // rows afterwards.
    Type("Taru", inName);
    Type("Haba", inWidth);
    Type("Taka", inHeight);
    dialog->AddB();
  }
  TableIndexT Rows() {
    auto* list = dynamic_cast<CSimpleList*>(dialog->FindPaneByID(Fcc("Sure")));
    TableIndexT rows = 0, cols = 0;
    list->GetTableSize(rows, cols);
    return rows;
  }
  TableIndexT SelectedRow() {
    auto* list = dynamic_cast<CSimpleList*>(dialog->FindPaneByID(Fcc("Sure")));
    // Rows count from 1, and 0 means that no row is selected.
    return list->GetFirstSelectedCell().row;
  }
  void Select(TableIndexT inRow) {
    // After the pump the name and side fields show the selected size, which is how the tests read
    // a stored size back.
    auto* list = dynamic_cast<CSimpleList*>(dialog->FindPaneByID(Fcc("Sure")));
    list->SelectCell(STableCell(inRow, 1));
    s->Pump(1);
  }
  // The alerts add up over the whole test, so a test notes the count beforehand and compares
  // against it.
  size_t AlertCount() { return s->Alerts().size(); }
  std::string LastAlert() { return s->Alerts().empty() ? "" : s->Alerts().back().message; }

  CAdvMain* main = nullptr;
  CPurposeItem* purpose = nullptr;
  CCustomItemWindow* dialog = nullptr;
  ResultCopy result;
};

CImageValue Value(double inNumber, UInt32 inUnits, double inResolution) {
  CImageValue value;
  // MakeValue takes the resolution before the units, the other way round from this helper. Both
  // are numbers, so a swap would compile unnoticed.
  CImageValue::MakeValue(inNumber, inResolution, inUnits, value);
  return value;
}

// ---- Values and names ----

TEST_F(CustomSize, OutputLimitsRaiseOrLowerASideToTheLimitItCrossed) {
  Open(138, kUnitCentimeters);
  struct Case {
    UInt32 units;
    double typed;
    bool passes;
    double kept;              // in the units
    double minimum, maximum;  // of the alert, 0 when it passes
  };
  // The centimetre rows follow from 12 to 10000 pixels at 300 per inch: 12 / 300 * 2.54 is 0.1016
  // and 10000 / 300 * 2.54 is 84.666. The alert shows these cut to 0.10 and 84.66. So 0.10 typed
  // passes, yet is raised to 0.1016; that row also has its error data checked although it passes.
  const Case cases[] = {
      {kUnitPixels, 11, false, 12, 12, 10000},
      {kUnitPixels, 12, true, 12, 0, 0},
      {kUnitPixels, 10000, true, 10000, 0, 0},
      {kUnitPixels, 10001, false, 10000, 12, 10000},
      {kUnitCentimeters, 0.10, true, 0.1016, 0.10, 84.66},
      {kUnitCentimeters, 0.09, false, 0.1016, 0.10, 84.66},
      {kUnitCentimeters, 84.67, false, 2.54 * 10000 / 300, 0.10, 84.66},
      {kUnitInches, 0.04, true, 0.04, 0, 0},
      {kUnitInches, 33.34, false, 10000.0 / 300, 0.04, 33.33},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.typed << " in units " << c.units);
    CImageValue value = Value(c.typed, c.units, 300);
    // Starting values that no row expects, so limits left unwritten would show up as a mismatch.
    SCropErrorParam error{-1, -1, 99};
    EXPECT_EQ(dialog->CheckOutputLimitsValue(value, c.units, true, &error), c.passes);
    EXPECT_NEAR(value.GetValue(c.units, -1, false), c.kept, 1e-9);
    if (c.minimum != 0) {
      EXPECT_NEAR(error.minimum, c.minimum, 1e-9);
      EXPECT_NEAR(error.maximum, c.maximum, 1e-9);
      EXPECT_EQ(error.units, c.units);
    }
  }
}

// At 600 per inch 0.09 cm is about 21 pixels, well over 12, and is still refused: limits typed as
// lengths stay those of 300 per inch. The upper limit of 33.33 inches therefore comes to 20000
// pixels here, twice the pixel limit. The null error pointer is allowed.
TEST_F(CustomSize, TheLimitsInLengthsHoldAtEveryResolution) {
  Open(138, kUnitInches, 600);
  CImageValue value = Value(0.09, kUnitCentimeters, 600);
  EXPECT_FALSE(dialog->CheckOutputLimitsValue(value, kUnitCentimeters, false, nullptr));
  EXPECT_NEAR(value.GetCm(-1, false), 0.1016, 1e-9);
  value = Value(33.34, kUnitInches, 600);
  EXPECT_FALSE(dialog->CheckOutputLimitsValue(value, kUnitInches, false, nullptr));
  EXPECT_NEAR(value.GetIn(-1, false), 10000.0 / 300, 1e-9);
  EXPECT_NEAR(value.GetPx(-1, false), 20000, 1e-6);
}

TEST_F(CustomSize, RatioLimitsPassEqualRatiosAndForgiveTheShownLimitingPair) {
  Open(138, kUnitInches);
  struct Case {
    UInt32 units;
    double width, height;
    bool passes;
  };
  // The width may be about 53.17 times the height, the ratio of 2552 to 48 pixels: 5316 to 100 is
  // 53.16 and passes, 5317 to 100 is 53.17 and fails. In inches 8.50 over 0.16 is 53.125 and
  // passes, while 8.51 over 0.16 is 53.19. The other way round the limit lies between 73.08 and
  // 73.09.
  const Case cases[] = {
      {kUnitPixels, 5317, 100, false}, {kUnitPixels, 5316, 100, true},
      {kUnitPixels, 100, 7309, false}, {kUnitPixels, 100, 7308, true},
      {kUnitInches, 8.50, 0.16, true}, {kUnitInches, 8.51, 0.16, false},
      {kUnitPixels, 12, 12, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " units " << c.units);
    CImageValue width = Value(c.width, c.units, 300), height = Value(c.height, c.units, 300);
    EXPECT_EQ(dialog->CheckRatioLimitsValue(width, height, c.units), c.passes);
  }
  // 8.50 x 0.16 inches is the largest width over the smallest height as
  // shown: the size becomes that pair exactly.
  CImageValue width = Value(8.509, kUnitInches, 300), height = Value(0.16, kUnitInches, 300);
  // 8.509 over 0.16 is 53.18 and breaks the ratio, but with two decimals it reads 8.50 x 0.16, a
  // pair the user must be able to enter. It is let through and both values are rewritten, 2552
  // pixels being 8.5067 inches.
  EXPECT_TRUE(dialog->CheckRatioLimitsValue(width, height, kUnitInches));
  EXPECT_NEAR(width.GetPx(-1, false), 2552, 1e-9);
  EXPECT_NEAR(height.GetPx(-1, false), 48, 1e-9);
}

TEST_F(CustomSize, ConfirmedSidesAreCutToTheirDecimalsAndOutOfRangeOnesCorrected) {
  Open(139, kUnitInches);  // print sizes: centimetres, inches
  dialog->OnUnitsControl(2);
  // The third decimal is cut off, not rounded, and cutting alone does not count as a correction.
  ASSERT_TRUE(Type("Haba", "2.555"));
  EXPECT_EQ(FieldText("Haba"), "2.55");

  const size_t before = AlertCount();
  EXPECT_FALSE(Type("Taka", "33.34", true));
  ASSERT_EQ(AlertCount(), before + 1);
  EXPECT_EQ(LastAlert(), "Enter a value from 0.04 to 33.33 inches.");
  EXPECT_EQ(FieldText("Taka"), "33.33");

  // The control's value is a position in the list of print units, 1 for centimetres and 2 for
  // inches, not a unit constant.
  dialog->OnUnitsControl(1);
  EXPECT_FALSE(Type("Taka", "0.09", true));
  EXPECT_EQ(LastAlert(), "Enter a value from 0.10 to 84.66 cm.");
  EXPECT_EQ(FieldText("Taka"), "0.10");
  // The smallest length as shown must be accepted when typed back, although the exact limit is
  // 0.1016 cm.
  EXPECT_TRUE(Type("Taka", "0.10"));
  EXPECT_EQ(FieldText("Taka"), "0.10");

  // A lone decimal point is refused and the value before it comes back.
  EXPECT_FALSE(Type("Taka", ".", true));
  EXPECT_EQ(FieldText("Taka"), "0.10");
}

TEST_F(CustomSize, PixelSidesOutsideTheLimitsNameTheWholePixelLimits) {
  Open(139, kUnitPixels);
  EXPECT_FALSE(Type("Haba", "11", true));
  EXPECT_EQ(LastAlert(), "Enter a value from 12 to 10000 pixels.");
  EXPECT_EQ(FieldText("Haba"), "12");
  EXPECT_FALSE(Type("Haba", "10001", true));
  EXPECT_EQ(FieldText("Haba"), "10000");
}

TEST_F(CustomSize, NamesLoseTheSpacesAroundThem) {
  Open(138, kUnitInches);
  struct Case {
    std::string name;
    bool doubleByte;
    std::string cleaned;
  };
  // The bytes 0x81 0x40 are the double-byte space of Shift-JIS. They are removed only when the
  // flag is set, and then mixed with plain spaces in any order; without it they count as text and
  // also shield the spaces inside them. A name ends at a zero byte, and the length 9 is given
  // because the literal would otherwise stop there.
  const Case cases[] = {
      {"  Card  ", false, "Card"},
      {"Two words", false, "Two words"},
      {"   ", false, ""},
      {"\x81\x40 Card \x81\x40", true, "Card"},
      {"\x81\x40 Card \x81\x40", false, "\x81\x40 Card \x81\x40"},
      {std::string("Card\0tail", 9), false, "Card"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Str255 name;
    ToPascal(c.name, name);
    dialog->RemoveFrontAndBackSpace(name, c.doubleByte);
    EXPECT_EQ(Text(name), c.cleaned);
  }
}

class CustomSizeJapanese : public CustomSize {
 protected:
  // SetUp builds the window from this file, so the whole test runs on the Japanese interface.
  const char* Resources() const override { return "mainwindow_ja_tests.rsrc"; }
};

TEST_F(CustomSizeJapanese, AJapaneseInterfaceDropsDoubleByteSpacesToo) {
  Open(138, kUnitCentimeters);
  Str255 name;
  ToPascal("\x81\x40  Card\x81\x40 ", name);
  // This call takes no double-byte flag: the language of the interface decides.
  dialog->AdjustTitleString(name);
  EXPECT_EQ(Text(name), "Card");
}

TEST_F(CustomSize, DefaultNamesCountUpFromTheBaseAndStartAgainWhenAllAreTaken) {
  Open(138, kUnitPixels);
  Str255 name;
  dialog->GetDefaultName(name);
  EXPECT_EQ(Text(name), "My Size");
  EXPECT_EQ(FieldText("Taru"), "My Size");
  Add("My Size", "640", "480");
  dialog->GetDefaultName(name);
  EXPECT_EQ(Text(name), "My Size-2");
  EXPECT_EQ(FieldText("Taru"), "My Size-2");
  // The base name already holds one place, so nine more, -2 to -10, make ten.
  for (int n = 2; n <= 10; ++n) Add("My Size-" + std::to_string(n), "640", "480");
  // Ten screen sizes: the names up to -10 are taken, -11 is next.
  dialog->GetDefaultName(name);
  EXPECT_EQ(Text(name), "My Size-11");

  // The print sizes take the rest: with all twenty taken the base is proposed again.
  Destination(PrintDestination);
  EXPECT_EQ(FieldText("Taru"), "My Size-11");
  // Ten print sizes on top of the ten screen sizes. The names are checked against both
  // destinations, which is why the numbering went on at -11 after the switch.
  for (int n = 11; n <= 20; ++n) Add("My Size-" + std::to_string(n), "4", "3");
  dialog->GetDefaultName(name);
  EXPECT_EQ(Text(name), "My Size");
}

TEST_F(CustomSize, IdsTakeTheFirstFreeBitOfTheirDestination) {
  Open(138, kUnitInches);
  Add("First", "4", "3");
  // Adding only changes the dialog's own lists; the broadcast comes when it closes.
  EXPECT_EQ(result.count, 0);
  Add("Second", "5", "3");
  auto* list = dynamic_cast<CSimpleList*>(dialog->FindPaneByID(Fcc("Sure")));
  ASSERT_EQ(Rows(), 2u);
  SInt32 id = 0;
  list->GetItemData(STableCell(1, 1), &id);
  EXPECT_EQ(UInt32(id), 0x47000001u);
  list->GetItemData(STableCell(2, 1), &id);
  EXPECT_EQ(UInt32(id), 0x47000002u);

  Select(1);
  // Answer 1 agrees to the question and 2 declines it. It has to be lined up before DeleteB, which
  // asks at once.
  s->Answer(1);
  dialog->DeleteB();
  ASSERT_EQ(Rows(), 1u);
  // Third takes the freed bit 0x1 but is listed in row 2: the rows keep the order of adding, not
  // the order of the ids.
  Add("Third", "6", "3");
  list->GetItemData(STableCell(2, 1), &id);
  EXPECT_EQ(UInt32(id), 0x47000001u) << "the freed id comes back";

  Destination(ScreenDestination);
  EXPECT_EQ(Rows(), 0u);
  Add("Web", "800", "600");
  list->GetItemData(STableCell(1, 1), &id);
  // Ten print sizes use bits 0 to 9, 0x001 to 0x200, so the first screen size gets bit 10, 0x400.
  EXPECT_EQ(UInt32(id), 0x47000400u);

  // Saving hands back both destinations, not just the one on show, with the id and pour type of
  // the size added last.
  dialog->SaveB();
  dialog = nullptr;
  ASSERT_EQ(result.count, 1);
  EXPECT_EQ(result.saved, 1);
  EXPECT_EQ(result.itemID, 0x47000400u);
  EXPECT_EQ(result.pourType, kPourTypeScreen);
  EXPECT_EQ(result.printNames, (std::vector<std::string>{"Second", "Third"}));
  EXPECT_EQ(result.screenNames, (std::vector<std::string>{"Web"}));
}

TEST_F(CustomSize, NamesOfOtherSizesAreRefusedOrOfferedForReplacement) {
  Open(138, kUnitInches);
  Add("Poster", "8", "10");
  ASSERT_EQ(Rows(), 1u);

  // A built-in size's name is refused; one differing only in case is not.
  Str255 builtIn = {};
  CSimItem::SubItemList* items = purpose->GetSubItems();
  // Stops at the first built-in size, passing over id 0 and custom sizes. The empty name doubles
  // as the sign that none has been found yet.
  for (ArrayIndexT i = 1; i <= items->GetCount() && builtIn[0] == 0; ++i) {
    auto* size = dynamic_cast<COutputSizeItem*>((*items)[i]);
    if (size && size->GetItemID() != 0 && !size->IsCustomItem()) size->GetItemName(builtIn);
  }
  ASSERT_NE(builtIn[0], 0);
  size_t alerts = AlertCount();
  s->Answer(1);
  Add(Text(builtIn), "4", "3");
  EXPECT_EQ(AlertCount(), alerts + 1);
  EXPECT_EQ(Rows(), 1u);
  std::string upper = Text(builtIn);
  // toupper is undefined for negative values, which a plain char above 0x7F may have, hence the
  // cast.
  for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
  // A built-in name without small letters would make the next step repeat the refusal above
  // instead of testing the case.
  ASSERT_NE(upper, Text(builtIn));
  Add(upper, "4", "3");
  EXPECT_EQ(Rows(), 2u) << "a name differing in case only is accepted";

  // The custom-size command's text is no size's name.
  alerts = AlertCount();
  s->Answer(1);
  Add("Custom Size...", "4", "3");
  EXPECT_EQ(AlertCount(), alerts + 1);
  EXPECT_EQ(Rows(), 2u);

  // The same name in the same destination asks; declined, nothing changes.
  alerts = AlertCount();
  s->Answer(2);
  Add("Poster", "9", "12");
  ASSERT_EQ(AlertCount(), alerts + 1);
  EXPECT_NE(LastAlert().find("already exists"), std::string::npos);
  EXPECT_EQ(Rows(), 2u);

  // Agreed: the size keeps its name and place and takes the new sides.
  s->Answer(1);
  Add("Poster", "9", "12");
  EXPECT_EQ(Rows(), 2u);
  Select(1);
  EXPECT_EQ(FieldText("Taru"), "Poster");
  EXPECT_EQ(FieldText("Haba"), "9.00");
  EXPECT_EQ(FieldText("Taka"), "12.00");

  // A print name among the screen sizes is refused without the question.
  Destination(ScreenDestination);
  Add("Banner", "1200", "300");
  Destination(PrintDestination);
  alerts = AlertCount();
  s->Answer(1);
  Add("Banner", "4", "1");
  ASSERT_EQ(AlertCount(), alerts + 1);
  EXPECT_NE(LastAlert().find("already used"), std::string::npos);
  EXPECT_EQ(Rows(), 2u);

  dialog->SaveB();
  dialog = nullptr;
  // Print is on show while saving and Banner was last tried there, but a refused name does not
  // count as added.
  EXPECT_EQ(result.itemID, 0x47000400u) << "the screen size was added last";
}

TEST_F(CustomSize, TenSizesFillADestinationAndDeletingOneMakesRoomAgain) {
  Open(138, kUnitInches);
  for (int n = 1; n <= 10; ++n) Add("Size " + std::to_string(n), "4", "3");
  ASSERT_EQ(Rows(), 10u);
  // A size just added becomes the selected one.
  EXPECT_EQ(SelectedRow(), 10u);
  // "Tuka" goes off when the destination is full and comes back at nine sizes; "Saku" follows the
  // selection.
  EXPECT_FALSE(UUI::IsEnabled(dialog, Fcc("Tuka")));
  EXPECT_TRUE(UUI::IsEnabled(dialog, Fcc("Saku")));

  // An eleventh name finds no free id.
  const size_t alerts = AlertCount();
  Str255 name;
  ToPascal("Size 11", name);
  unsigned long id = 1;
  Boolean replace = true;
  s->Answer(1);
  // Called directly because "Tuka" is off by now. The check raises the alert itself and must leave
  // the selection alone.
  EXPECT_FALSE(dialog->IsAddedTargetItem(name, id, replace));
  ASSERT_EQ(AlertCount(), alerts + 1);
  EXPECT_NE(LastAlert().find("No more custom sizes"), std::string::npos);
  EXPECT_EQ(SelectedRow(), 10u);

  Select(3);
  s->Answer(1);
  dialog->DeleteB();
  EXPECT_EQ(Rows(), 9u);
  EXPECT_EQ(SelectedRow(), 0u);
  EXPECT_TRUE(UUI::IsEnabled(dialog, Fcc("Tuka")));
  EXPECT_FALSE(UUI::IsEnabled(dialog, Fcc("Saku")));
  EXPECT_EQ(FieldText("Taru"), "My Size") << "no size has the base name";
}

TEST_F(CustomSize, AnEmptyScreenDestinationStartsFromSixHundredFortyByFourHundredEighty) {
  Open(138, kUnitInches);
  Destination(ScreenDestination);
  EXPECT_EQ(Rows(), 0u);
  EXPECT_EQ(FieldText("Taru"), "My Size");
  EXPECT_EQ(FieldText("Haba"), "640");
  EXPECT_EQ(FieldText("Taka"), "480");
  // The dialog was opened in inches, but screen sizes are in pixels: the sides lose their decimals
  // and the units control stands at its first entry.
  EXPECT_EQ(s->Value(dialog, "Cont"), 1);
}

TEST_F(CustomSize, DeletingTheSizeAddedLastLeavesNoChosenSize) {
  Open(139, kUnitInches);
  Add("Gone", "4", "3");
  Select(1);
  s->Answer(2);
  dialog->DeleteB();
  EXPECT_EQ(Rows(), 1u) << "a declined deletion changes nothing";
  Select(1);
  s->Answer(1);
  dialog->DeleteB();
  EXPECT_EQ(Rows(), 0u);
  dialog->SaveB();
  dialog = nullptr;
  // With the last added size gone no other takes its place as the choice, so the id is 0 even
  // though the dialog was saved.
  EXPECT_EQ(result.itemID, 0u);
  EXPECT_EQ(result.saved, 1);
}

TEST_F(CustomSize, ClosingBroadcastsOnceUnsavedAndEscapeClosesOnlyTheFrontDialog) {
  struct Key {
    const char* name;
    UInt32 message;
    EventModifiers modifiers;
  };
  const Key keys[] = {{"Escape", 27, 0}, {"Command-period", '.', cmdKey}};
  for (const Key& k : keys) {
    SCOPED_TRACE(k.name);
    // Both rounds share one listener, so the count starts again for each key.
    result.count = 0;
    Open(138, kUnitInches);
    Add("Kept", "4", "3");
    EventRecord key{};
    key.what = keyDown;
    key.message = k.message;
    key.modifiers = k.modifiers;
    // A second window of the same layout, there only to cover the dialog. It has no listener and
    // is never set up, so deleting it adds nothing to the count.
    LWindow* other = LWindow::CreateWindow(138, iop);
    other->Show();
    s->Pump(1);
    ASSERT_NE(UUI::FrontWindow(), dialog->GetMacWindow());
    dialog->HandleKeyPress(key);
    EXPECT_EQ(result.count, 0) << "the dialog is not in front";
    delete other;
    s->Pump(1);
    ASSERT_EQ(UUI::FrontWindow(), dialog->GetMacWindow());
    EXPECT_TRUE(dialog->HandleKeyPress(key));
    // The key has closed the dialog. The pointer is dropped before the next fatal check, or a
    // failure there would have TearDown close it again.
    dialog = nullptr;
    ASSERT_EQ(result.count, 1);
    EXPECT_EQ(result.saved, 0);
    // Unsaved changes are still in the lists; only the saved flag tells the receiver to leave
    // them.
    EXPECT_EQ(result.printNames, (std::vector<std::string>{"Kept"}));
  }
}

TEST_F(CustomSize, TheSimpleLayoutListsOnlyTheSizesOfTheUnitsHandedIn) {
  auto add = [&](UInt32 id, UInt32 pour, UInt32 units, const char* name) {
    Str255 text;
    ToPascal(name, text);
    // The same stored sides mean different things by unit: 4800 is 4 inches at 1200 per inch, but
    // plain 4800 pixels for a screen size.
    auto* size = new COutputSizeItem(SSimItemDesc(id, 0, text, 4800.0, 3600.0, units, 0));
    size->SetPourType(pour);
    purpose->AddSubItem(size);
  };
  add(0x47000001, kPourTypePrint, kUnitInches, "Print one");
  add(0x47000400, kPourTypeScreen, kUnitPixels, "Screen one");
  Open(139, kUnitPixels);
  ASSERT_EQ(Rows(), 1u);
  Select(1);
  EXPECT_EQ(FieldText("Taru"), "Screen one");
  EXPECT_EQ(FieldText("Haba"), "4800");
  CloseDialog();
  // The print size was never listed in this dialog, yet it has to come back, or saving from the
  // simple layout would lose the other kind.
  EXPECT_EQ(result.printNames, (std::vector<std::string>{"Print one"}));
  EXPECT_EQ(result.screenNames, (std::vector<std::string>{"Screen one"}));

  // Centimetres also bring up the print sizes, even one stored in inches.
  Open(139, kUnitCentimeters);
  ASSERT_EQ(Rows(), 1u);
  Select(1);
  EXPECT_EQ(FieldText("Taru"), "Print one");
  EXPECT_EQ(FieldText("Haba"), "4.00") << "inches stored at 1200 per inch";
  // Selecting the size moves the dialog from centimetres to the inches the size was stored in, the
  // second entry.
  EXPECT_EQ(s->Value(dialog, "Cont"), 2);
}

// ---- Looks ----

TEST_F(CustomSize, BothLayoutsLookAsDesigned) {
  Open(138, kUnitInches);
  Add("Postcard", "6", "4");
  s->Pump(2);
  EXPECT_TRUE(s->MatchesGolden(dialog, "core/mainwindow/tests/golden/custom_size_advanced"));
  CloseDialog();
  Open(139, kUnitPixels);
  s->Pump(2);
  EXPECT_TRUE(s->MatchesGolden(dialog, "core/mainwindow/tests/golden/custom_size_simple"));
}

// ---- The panel's side ----

class CustomSizePanel : public CustomSize {
 protected:
  // The dialog the panel shows on message 3100.
  CCustomItemWindow* Opened() {
    // The units have to be in place before the message, which is what makes the panel create and
    // set up its dialog. The result listener is not attached to that dialog, so these tests look
    // at the purpose instead.
    SetCap(kCapCustomUnits, kUnitInches);
    main->HandleMessage(3100, 0, 0);
    s->Pump(1);
    return dynamic_cast<CCustomItemWindow*>(UDesktop::FetchTopModal());
  }
  std::vector<std::string> CustomNames() {
    std::vector<std::string> names;
    CSimItem::SubItemList* items = purpose->GetSubItems();
    for (ArrayIndexT i = 1; i <= items->GetCount(); ++i) {
      auto* size = dynamic_cast<COutputSizeItem*>((*items)[i]);
      if (!size || !size->IsCustomItem()) continue;
      Str255 name;
      size->GetItemName(name);
      names.push_back(Text(name));
    }
    return names;
  }
};

TEST_F(CustomSizePanel, TheCommandOpensTheLayoutOfTheMode) {
  CVellumixUITestAccess::SetStartFlags(w, true, false, false);
  SetCap(kCapPrintResolution, 360);
  dialog = Opened();
  ASSERT_NE(dialog, nullptr);
  EXPECT_NE(dialog->FindPaneByID(Fcc("CusY")), nullptr) << "the advanced layout";
  EXPECT_EQ(GetWindowKind(dialog->GetMacWindow()), 19999);
  EXPECT_EQ(dialog->GetItemSrcResolution(nullptr, kUnitInches), 360u);
  CloseDialog();

  CVellumixUITestAccess::SetStartFlags(w, false, false, false);
  auto* purposes = dynamic_cast<LPopupButton*>(w->FindPaneByID(Fcc("sPps")));
  ASSERT_NE(purposes, nullptr);
  // The menu item carries a plain CSimItem pointer as its number. It is turned back into that type
  // first, so that the dynamic_cast can check whether it is a purpose.
  auto* chosen = dynamic_cast<CPurposeItem*>(
      reinterpret_cast<CSimItem*>(UUI::GetMenuItemRefCon(purposes, purposes->GetValue())));
  ASSERT_NE(chosen, nullptr);
  dialog = Opened();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->FindPaneByID(Fcc("CusY")), nullptr) << "the simple layout";
  // In simple mode the resolution comes from the purpose chosen in the popup, not from the print
  // resolution of 360 set above.
  EXPECT_EQ(dialog->GetItemSrcResolution(nullptr, kUnitInches), chosen->GetResolution());
}

TEST_F(CustomSizePanel, SavedSizesBecomeThePurposesAndAreWrittenToTheSettings) {
  CVellumixUITestAccess::SetStartFlags(w, true, false, false);
  dialog = Opened();
  ASSERT_NE(dialog, nullptr);
  Add("Card", "4", "3");
  Destination(ScreenDestination);
  Add("Wide", "1600", "400");
  // On a preview frame smaller than the added size it does not fit the scan
  // area: the panel says so and keeps the free size.
  const TRect<double> frame = CVellumixUICropTestAccess::PreviewFrame(w);
  // The shrunken frame stays only for the save and is put back right after the alert is checked,
  // so later steps see the real one.
  CVellumixUICropTestAccess::SetPreviewFrame(w, TRect<double>(0, 0, 10, 10));
  s->Answer(1);
  dialog->SaveB();
  EXPECT_EQ(LastAlert(), "This output size does not fit the scan area.");
  CVellumixUICropTestAccess::SetPreviewFrame(w, frame);
  dialog = nullptr;
  s->Pump(2);
  EXPECT_EQ(CustomNames(), (std::vector<std::string>{"Card", "Wide"}));

  // The settings file holds them: read back, they are the purpose's again.
  w->AppendCustomOutputSizeItem(purpose);
  // Reading back replaces the custom sizes already there; if it only added, each name would appear
  // twice.
  EXPECT_EQ(CustomNames(), (std::vector<std::string>{"Card", "Wide"}));

  // The page's menu lists them.
  auto* popup = main->GetAdvOutputSizeMenuPtr();
  ASSERT_NE(popup, nullptr);
  std::vector<std::string> listed;
  for (UInt16 i = 1; i <= CountMenuItems(popup->GetMacMenuH()); ++i) {
    Str255 text = {};
    GetMenuItemText(popup->GetMacMenuH(), i, text);
    // The menu also lists other sizes, so only the two names are picked out, in menu order.
    if (Text(text) == "Card" || Text(text) == "Wide") listed.push_back(Text(text));
  }
  EXPECT_EQ(listed, (std::vector<std::string>{"Card", "Wide"}));

  // Closing without saving leaves the purpose as it was.
  dialog = Opened();
  ASSERT_NE(dialog, nullptr);
  Select(1);
  s->Answer(1);
  // The deletion is agreed to inside the dialog, but the dialog is then closed without saving, so
  // it must not reach the purpose.
  dialog->DeleteB();
  CloseDialog();
  s->Pump(2);
  EXPECT_EQ(CustomNames(), (std::vector<std::string>{"Card", "Wide"}));
}

TEST_F(CustomSizePanel, KeepingPurposesInStepCopiesTheCustomSizesToPurposesOfTheSameKind) {
  auto* given = dynamic_cast<CPurposeItem*>(CSimItem::FindItem(kPourTypePrint));
  ASSERT_NE(given, nullptr);
  // A second print purpose, as an edition of the interface may offer.
  Str255 name;
  ToPascal("Photo print", name);
  // No pointer is kept: the loop below meets this purpose through its category. It gives the sync
  // a print purpose other than the given one to copy to.
  new CPurposeItem(SSimItemDesc(0xA1000001, 0, name, 300U, 0U, 0U, 0));
  ToPascal("Shared", name);
  auto* shared = new COutputSizeItem(SSimItemDesc(0x47000001, 0, name, 4800.0, 3600.0, 0U, 0));
  shared->SetPourType(kPourTypePrint);
  given->AddSubItem(shared);
  main->SyncOutputSizeItem(given);

  CSimItem group;
  CSimItem::FindItemByCategory(kSimPurposeCategory, &group);
  int alike = 0, others = 0;
  for (ArrayIndexT i = 1; i <= group.GetSubItemCount(); ++i) {
    auto* other = dynamic_cast<CPurposeItem*>((*group.GetSubItems())[i]);
    if (!other || other == given) continue;
    // Of the same kind means a print purpose or one with the given purpose's id.
    const bool same = other->GetItemID() == given->GetItemID() || other->IsPrintItem();
    SCOPED_TRACE(testing::Message() << std::hex << other->GetItemID());
    // Compares pointers, so a purpose of the same kind must hold the very same size object, not
    // one with equal values, and the others must not hold it.
    EXPECT_EQ(other->FindSubItem(0x47000001) == shared, same);
    (same ? alike : others)++;
  }
  // Without a purpose on each side the loop could pass while checking only half the rule.
  EXPECT_GT(alike, 0);
  EXPECT_GT(others, 0);
}

}  // namespace
