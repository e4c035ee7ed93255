// The panel's scale field, print size, units and input resolution, on the
// scanning window built under the model's controller.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/advanced/tests/AdvMainTestAccess.h"
#include "core/mainwindow/CSimItem.h"
#include "core/uikit/CImageView.h"
#include "core/uikit/UUI.h"
#include "platform/classlib/LControl.h"
#include "platform/classlib/LEditText.h"
#include "platform/classlib/UKeyFilters.h"

namespace {

// Tests of the scale share this fixture. EnterScale stands in for typing and confirming, and
// returns the panel's answer: 0 when the value was taken and 1 when it was refused.
class ScaleTest : public PanelTest {
 protected:
  // A scale typed in the field, confirmed: the field holds it as its number
  // and, in draw-scale mode, as its text.
  UInt8 EnterScale(long value, bool byUser) {
    // Number and text are both set, so the entry reads the same in whichever form the panel takes
    // it from.
    page->FindPaneByID(Fcc("aSca"))->SetUserCon(SInt32(value));
    Type("aSca", std::to_string(value));
    return main->OnScaleEdit(byUser, false);
  }
};

// Tries both ends of the range and the first value beyond each: 24 and 401 are refused, 25 and 400
// are taken. A refusal must bring back the scale that was set before and show one message naming
// the limits.
TEST_F(ScaleTest, AScaleOutsideTheRangeIsRefusedWithTheRangeAndTheCapabilityComesBack) {
  BuildPanel();
  CCapRange* range = CAdvMainScaleTestAccess::ScaleRange(main);
  ASSERT_NE(range, nullptr);
  // Building the window chooses a resolution, which narrows the range to the
  // limit of 1200 dpi (the simple page's, or the start-up resolution's); the
  // checks start from the default range.
  EXPECT_EQ(range->GetMaxValue(), UInt32(w->CalculateScaleMax(1200)));
  range->SetMaxValue(400);
  ASSERT_EQ(range->GetMinValue(), 25u);
  ASSERT_EQ(range->GetMaxValue(), 400u);
  struct Case {
    long typed;
    bool refused;
  };
  for (const Case& c :
       {Case{24, true}, Case{25, false}, Case{401, true}, Case{400, false}, Case{-1, true}}) {
    SCOPED_TRACE(c.typed);
    // Each row starts from 100, so the 100 expected after a refusal is not what an earlier row
    // left.
    SetValue(kCapScale, 100);
    // An alert is expected only for a refusal, so only then is an answer prepared for it.
    if (c.refused) s->Answer(1);
    EXPECT_EQ(EnterScale(c.typed, true), c.refused ? 1 : 0);
    EXPECT_EQ(Value(kCapScale), c.refused ? 100u : UInt32(c.typed));
    EXPECT_EQ(page->FindPaneByID(Fcc("aSca"))->GetUserCon(), c.refused ? 100 : c.typed)
        << "a refused entry shows the capability's value again";
    EXPECT_EQ(Shown(), c.refused ? std::vector<std::string>{"Enter a value from 25 to 400."}
                                 : std::vector<std::string>{});
  }
}

// Three entries are refused without a message. 150 is above the narrowed limit of 100 but equals
// the scale already set, the first 300 is not the user's, and the second comes while no interface
// is shown. One check at the end covers all three.
TEST_F(ScaleTest, ARefusalIsShownOnlyToTheUserWithTheInterfaceAndNeverForTheValueAlreadySet) {
  BuildPanel();
  CCapRange* range = CAdvMainScaleTestAccess::ScaleRange(main);
  range->SetMaxValue(100);  // narrowed after the value was set
  SetValue(kCapScale, 150);
  EXPECT_EQ(EnterScale(150, true), 1);
  EXPECT_EQ(Value(kCapScale), 150u);
  EXPECT_EQ(EnterScale(300, false), 1) << "code's own entry";
  iop->SetState(kStateNoUI);
  EXPECT_EQ(EnterScale(300, true), 1) << "no interface shown";
  EXPECT_TRUE(Shown().empty());
  // Undoes the narrowing to 100, in case the range outlives this window.
  range->SetMaxValue(400);
}

// Follows an accepted scale to the image, to the saved pair of scales and to the message queue,
// then shows the two cases in which no message is queued.
TEST_F(ScaleTest, AnAcceptedEntryMovesTheImageAndTheSavedPairAndQueuesTheScaleChange) {
  BuildPanel();
  CImage image(Rect{0, 0, 8, 8}, 300, 8, 3, 0, kImageReflective, 0);
  CVellumixUITestAccess::SetPreview(w, &image);
  CMessageSender& queue = *CMessageSender::GetCurrentSender();
  queue.RemoveMessage(-1, true);
  // Two scales packed in one number. Entering 250 must replace the 100 and keep the 70.
  w->SetSavedScale(MakeUInt32_(100, 70));
  EXPECT_EQ(EnterScale(250, false), 0);
  EXPECT_EQ(image.GetScale(), 250u);
  EXPECT_EQ(w->GetSavedScale(), MakeUInt32_(250, 70)) << "only the mode in use";
  EXPECT_TRUE(queue.ContainsMessage(1010, nullptr, nullptr));

  queue.RemoveMessage(-1, true);
  EXPECT_EQ(EnterScale(250, false), 0);
  EXPECT_FALSE(queue.ContainsMessage(1010, nullptr, nullptr)) << "the image's scale is unchanged";
  iop->SetState(kStateNoUI);
  // 300 does differ from the image's 250, so it is the missing interface and not an equal scale
  // that keeps the queue empty.
  EXPECT_EQ(EnterScale(300, false), 0);
  EXPECT_FALSE(queue.ContainsMessage(1010, nullptr, nullptr)) << "no interface shown";
  // The image is a local of this test, so the window must let go of it before it is destroyed.
  CVellumixUITestAccess::SetPreview(w, nullptr);
}

// The scale is the printed length over the cropped length, in percent. 6.01 over 4 is 150.25,
// which gives 150, and 2.995 over 1 is 299.5, which gives 300. The unrounded value comes back
// through the pointer.
TEST(PrintSizeScale, APrintSizeGivesTheNearestWholePercentOfTheCrop) {
  struct Case {
    double typed, crop;
    long percent;
    double exact;
  };
  const Case cases[] = {
      {6, 4, 150, 150},
      {6.01, 4, 150, 150.25},
      {1, 4, 25, 25},
      {2.995, 1, 300, 299.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    double exact = 0;
    EXPECT_EQ(CAdvMainScaleTestAccess::ScaleFromPrintSize(c.typed, c.crop, &exact), c.percent);
    EXPECT_DOUBLE_EQ(exact, c.exact);
  }
  double exact = 0;
  // 6 divided by 0 is infinity in floating point. Only the exact value is checked, as infinity has
  // no whole percent to compare.
  CAdvMainScaleTestAccess::ScaleFromPrintSize(6, 0, &exact);
  EXPECT_TRUE(std::isinf(exact)) << "an empty crop has no scale, so it is refused";
}

TEST_F(ScaleTest, TheUpperLimitFollowsTheResolutionAndIs100Above2400Dpi) {
  BuildPanel();
  CVellumixUITestAccess::SetStartFlags(w, false, false, false);  // simple mode: 1200 dpi's limit
  auto* arrows = dynamic_cast<LControl*>(page->FindPaneByID(Fcc("arSc")));
  ASSERT_NE(arrows, nullptr);
  CCapRange* range = CAdvMainScaleTestAccess::ScaleRange(main);
  // The step lies right after 2400: at 2400 dpi the limit is still 800, at 2401 it is 100.
  for (auto [dpi, limit] : {std::pair{600u, 800}, std::pair{2400u, 800}, std::pair{2401u, 100},
                            std::pair{4800u, 100}}) {
    SCOPED_TRACE(dpi);
    SetValue(ICAP_XRESOLUTION, dpi);
    main->SetScaleMax();
    // The arrows and the range each keep a maximum of their own. They must agree, or the arrows
    // could step to a scale that the range refuses.
    EXPECT_EQ(arrows->GetMaxValue(), limit);
    EXPECT_EQ(range->GetMaxValue(), UInt32(limit));
  }
  range->SetMaxValue(400);
}

// Gives a fixed print size and a crop and checks the resolution needed to fill the print, in the
// store and in the image. Then come a free size, which needs none, and an empty crop.
TEST_F(ScaleTest, AFixedSizeScansAtTheInputResolutionThatMakesTheCropFillIt) {
  BuildPanel();
  CImageView* view = CVellumixUITestAccess::MainView(w);
  ASSERT_NE(view, nullptr);
  CImage image(Rect{0, 0, 1500, 1800}, 300, 8, 3, 0, kImageReflective, 0);
  view->SetImage(&image);
  CVellumixUITestAccess::SetPreview(w, &image);
  // A length-prefixed name: the 6 in front counts the characters that follow.
  static const unsigned char kName[] = {6, '6', ' ', 'x', ' ', '4', '"'};
  // 6 x 4 inches in 1/1200 inch; a free size.
  COutputSizeItem print(SSimItemDesc(0x43000002, 0, kName, 7200.0, 4800.0, UInt32(kUnitInches), 0));
  COutputSizeItem free(SSimItemDesc(0x4B000001, 0, kName, 0.0, 0.0, UInt32(kUnitInches), 0));
  SetValue(ICAP_XRESOLUTION, 300);

  // At 300 dpi the print is 1800 by 1200 pixels. The crop is 1200 by 800, so both sides need 1.5
  // times as many, and 300 times 1.5 gives the 450 expected.
  view->SetCropRect(TRect<double>(0, 0, 1200, 800), false);
  main->CorrectScale(&print, nullptr);
  EXPECT_EQ(Value(kCapInputResolution), 450u);
  EXPECT_EQ(image.GetInputResolution(), 450);

  main->CorrectScale(&free, nullptr);
  // 0 means that no separate input resolution is set; it must replace the 450 left by the fixed
  // size.
  EXPECT_EQ(Value(kCapInputResolution), 0u);
  EXPECT_EQ(image.GetInputResolution(), 0);

  // An empty crop stands for the whole preview area, never a division by 0.
  view->SetCropRect(TRect<double>(0, 0, 0, 0), false);
  main->CorrectScale(&print, nullptr);
  // This is the largest 32-bit value, which an infinite result could turn into.
  EXPECT_NE(Value(kCapInputResolution), 4294967295u);
  const UInt32 fromEmpty = Value(kCapInputResolution);
  view->SetCropRect(TRect<double>(w->GetPreviewScanArea()), false);
  main->CorrectScale(&print, nullptr);
  EXPECT_EQ(fromEmpty, Value(kCapInputResolution)) << "as the whole preview area";

  // Both the view and the window point to the local image, so both are cleared before it goes out
  // of scope.
  view->SetImage(nullptr);
  CVellumixUITestAccess::SetPreview(w, nullptr);
}

// Switches the units through pixels, inches and centimetres and looks at the key filter of all
// four size fields. Pixels come first, so the later rows also show that the digits-only filter is
// taken off again.
TEST_F(ScaleTest, PixelsMakeTheSizeFieldsTakeDigitsOnly) {
  BuildPanel();
  for (auto [position, units, integer] :
       {std::tuple{3L, kUnitPixels, true}, std::tuple{1L, kUnitInches, false},
        std::tuple{2L, kUnitCentimeters, false}}) {
    SCOPED_TRACE(position);
    main->OnUnits(position);
    EXPECT_EQ(Value(kCapCustomUnits), units);
    EXPECT_EQ(UUI::GetValue(page, Fcc("aUnt")), position);
    for (const char* pane : {"aWid", "aHei", "aWiS", "aHeS"}) {
      auto* field = dynamic_cast<LEditText*>(page->FindPaneByID(Code(pane)));
      ASSERT_NE(field, nullptr) << pane;
      // Compares function addresses, so only this very filter counts as digits only.
      EXPECT_EQ(field->GetKeyFilter() == TEKeyFilterFunc(&UKeyFilters::IntegerField), integer)
          << pane;
    }
  }
}

// Calls the filter directly, without a text field. Digits are input, the point, comma, minus and
// letters are refused, and editing keys keep their own results. Characters 13 and 9 are passed up
// for something other than the field to handle.
TEST(IntegerField, DigitsAndEditingKeysPassAnyOtherCharacterIsRefused) {
  struct Case {
    UInt16 charCode;
    UInt16 keyCode;
    EKeyStatus status;
  };
  const Case cases[] = {
      {'0', 0, keyStatus_Input},  {'9', 0, keyStatus_Input},     {'.', 0, keyStatus_Reject},
      {',', 0, keyStatus_Reject}, {'a', 0, keyStatus_Reject},    {'-', 0, keyStatus_Reject},
      {8, 0, keyStatus_TEDelete}, {0x1C, 0, keyStatus_TECursor}, {13, 0, keyStatus_PassUp},
      {9, 0, keyStatus_PassUp},
  };
  for (const Case& c : cases) {
    UInt16 charCode = c.charCode;
    // The key message has the key code in its second byte and the character in its lowest, so '0'
    // with key code 0 is 0x0030.
    EXPECT_EQ(UKeyFilters::IntegerField(nullptr, UInt16(c.keyCode << 8 | c.charCode), charCode, 0),
              c.status)
        << c.charCode;
  }
}

class ResolutionTest : public PanelTest {};

// Types resolutions one after another and checks the store, the field, the status text and the
// alert together, so that a refusal leaves none of them out of step.
TEST_F(ResolutionTest, ATypedResolutionIsCheckedAgainstTheScannersListAndARefusalRestoresTheField) {
  BuildPanel();
  SetValue(ICAP_LIGHTPATH, 0);
  CAdvMainScaleTestAccess::SetResolutionItems(main, &CAdvMain::sResolutionItemsPlat);
  struct Case {
    const char* typed;
    UInt32 resolution;  // afterwards
    bool refused;
  };
  // The rows depend on their order: a refused one expects the last accepted value. 3000 falls back
  // to 1000, while 24 and 9601 fall back to 4800.
  const Case cases[] = {{"1000", 1000, false},
                        {"3000", 1000, true},
                        {"4800", 4800, false},
                        {"24", 4800, true},
                        {"9601", 4800, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    Type("aCRs", c.typed);
    if (c.refused) s->Answer(1);
    EXPECT_EQ(main->OnResolutionEdit(true), c.refused ? 1 : 0);
    EXPECT_EQ(Value(ICAP_XRESOLUTION), c.resolution);
    EXPECT_EQ(Value(ICAP_YRESOLUTION), c.resolution);
    EXPECT_EQ(Text(page, "aCRs"), std::to_string(c.resolution));
    EXPECT_EQ(Text(w, "stRs"), std::to_string(c.resolution) + " dpi");
    EXPECT_EQ(
        Shown(),
        c.refused
            ? std::vector<std::string>{"The scanner cannot scan at this resolution. Choose one "
                                       "of these resolutions: 25, 2400, 4800, 7200, 9600 dpi."}
            : std::vector<std::string>{});
  }
  // Not the user's confirmation, or no interface: refused without a word.
  Type("aCRs", "3000");
  EXPECT_EQ(main->OnResolutionEdit(false), 1);
  iop->SetState(kStateNoUI);
  // Typed again because the refusal before may have put the old resolution back in the field.
  Type("aCRs", "3000");
  EXPECT_EQ(main->OnResolutionEdit(true), 1);
  EXPECT_TRUE(Shown().empty());
  EXPECT_EQ(Value(ICAP_XRESOLUTION), 4800u);
}

TEST_F(ResolutionTest, TheScannersListBoundsARangeThenAllowsSingleValues) {
  BuildPanel();
  struct Case {
    long dpi, max;
    bool valid;
  };
  // Everything from 25 to 2400 is valid, and above that only 4800, 7200 and 9600. A maximum of -1
  // sets no further limit; with 300, even the listed 4800 is refused.
  const Case cases[] = {
      {24, -1, false},  {25, -1, true},   {2400, -1, true}, {2401, -1, false}, {4799, -1, false},
      {4800, -1, true}, {7200, -1, true}, {9600, -1, true}, {9601, -1, false}, {0, -1, false},
      {24, 300, false}, {25, 300, true},  {300, 300, true}, {301, 300, false}, {4800, 300, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(main->IsValidResolution(c.dpi, c.max), c.valid) << c.dpi << " up to " << c.max;
}

// With several crops on the glass the limit comes from the menu in use and not from the scanner's
// list: 301 is refused although the scanner could do it, and 300 is taken.
TEST_F(ResolutionTest, InMultipleCropOnTheGlassTheMultipleCropMenuBoundsTheTypedResolution) {
  BuildPanel();
  SetValue(ICAP_LIGHTPATH, 0);
  CImageView* view = CVellumixUITestAccess::MainView(w);
  view->SetMultiCropMode(true, false);
  dynamic_cast<LPopupButton*>(page->FindPaneByID(Fcc("aRes")))->SetMenuID(16012);
  SetValue(ICAP_XRESOLUTION, 200);
  Type("aCRs", "301");
  s->Answer(1);
  EXPECT_EQ(main->OnResolutionEdit(true), 1);
  EXPECT_EQ(Shown(), std::vector<std::string>{"Enter a value from 25 to 300."});
  EXPECT_EQ(Value(ICAP_XRESOLUTION), 200u);
  Type("aCRs", "300");
  EXPECT_EQ(main->OnResolutionEdit(true), 0);
  EXPECT_EQ(Value(ICAP_XRESOLUTION), 300u);
  // Leaves multiple-crop mode again, so the view is torn down in its ordinary state.
  view->SetMultiCropMode(false, false);
}

TEST_F(ResolutionTest,
       APositionSetsTheRowAndPosition0KeepsTheResolutionShowingNoRowOutsideTheTable) {
  BuildPanel();
  CAdvMainScaleTestAccess::SetResolutionItems(main, &CAdvMain::sResolutionItemsPlat);
  auto* popup = dynamic_cast<LControl*>(page->FindPaneByID(Fcc("aRes")));
  // Row 3 of the table is 150 dpi. It must reach both directions in the store, the menu, the field
  // and the status text.
  main->OnResolution(3, true);
  EXPECT_EQ(Value(ICAP_XRESOLUTION), 150u);
  EXPECT_EQ(Value(ICAP_YRESOLUTION), 150u);
  EXPECT_EQ(popup->GetValue(), 3);
  EXPECT_EQ(Text(page, "aCRs"), "150");
  EXPECT_EQ(Text(w, "stRs"), "150 dpi");

  SetValue(ICAP_XRESOLUTION, 1000);
  // 1000 dpi is not in the table, so the menu goes to 0. Its minimum has to drop to 0 as well, or
  // the control could not hold that value.
  main->OnResolution(0, true);
  EXPECT_EQ(Value(ICAP_XRESOLUTION), 1000u);
  EXPECT_EQ(popup->GetValue(), 0) << "no row";
  EXPECT_EQ(popup->GetMinValue(), 0);
  EXPECT_EQ(Text(w, "stRs"), "1000 dpi");

  // A position the table lacks keeps the resolution too.
  main->OnResolution(99, true);
  EXPECT_EQ(Value(ICAP_XRESOLUTION), 1000u);
  SetValue(ICAP_XRESOLUTION, 600);
  main->OnResolution(0, true);
  // 600 dpi is row 7, so position 0 finds it again and the minimum returns to 1.
  EXPECT_EQ(popup->GetValue(), 7);
  EXPECT_EQ(popup->GetMinValue(), 1);
}

}  // namespace
