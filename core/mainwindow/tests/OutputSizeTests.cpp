// The window's answers about an image's output: purpose, size, dimensions
// and output resolution, on the window built under the model's controller
// with the advanced panel's item trees.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/advanced/AdvItems.h"
#include "core/advanced/CAdvMain.h"
#include "core/advanced/CPageAdvanced.h"
#include "core/mainwindow/CSimItem.h"
#include "core/mainwindow/tests/MainWindowFixture.h"
#include "core/multicrop/tests/support/MultiCropTestSupport.h"
#include "core/uikit/UIGuards.h"
#include "platform/classlib/LPopupButton.h"

// Hands the panel the purpose and the popup its Initialize will set up.
class CAdvMainTestAccess {
 public:
  // Both setters write the panel's pointers directly, so the tests decide what the panel holds
  // without its own set-up having run.
  static void SetPurpose(CAdvMain* main, CPurposeItem* item) { main->mAdvPurposeItem = item; }
  static void SetPopup(CAdvMain* main, LPopupButton* popup) { main->mAdvOutputSizePopup = popup; }
};

namespace {

class OutputSize : public MainWindowTest {
 protected:
  // Returns void because the ASSERT macros leave a function with a plain return. It fills main and
  // popup, which Offer uses, so it goes first in each test.
  void BuildAdvanced() {
    ASSERT_NE(Build(), nullptr);
    ASSERT_NE(w->GetPageAdvanced(), nullptr);
    main = w->GetPageAdvanced()->GetAdvMain();
    ASSERT_NE(main, nullptr);
    // The first flag puts the window in advanced mode; the simple-mode test below clears it again.
    CVellumixUITestAccess::SetStartFlags(w, true, false, false);
    popup = dynamic_cast<LPopupButton*>(w->FindPaneByID(Fcc("SOSz")));
    ASSERT_NE(popup, nullptr);
  }
  // The panel offers the purpose's sizes in its popup, the first chosen.
  void Offer(UInt32 purposeID) {
    // The cast gives null both for an unknown id and for an item that is not a purpose, so one
    // check covers the two.
    purpose = dynamic_cast<CPurposeItem*>(CSimItem::FindItem(purposeID));
    ASSERT_NE(purpose, nullptr);
    CAdvMainTestAccess::SetPurpose(main, purpose);
    // The order matters: the menu is filled first, its item count then sets the popup's upper
    // limit, and only after that is an entry chosen. The panel receives the popup last, when it is
    // complete.
    purpose->BuildMenu(popup->GetMacMenuH(), 0);
    popup->SetMaxValue(CountMenuItems(popup->GetMacMenuH()));
    popup->SetValue(1);
    CAdvMainTestAccess::SetPopup(main, popup);
  }
  static UInt32 Value(TW_UINT32 id) { return UInt32(CCapMgr::GetCapValue(id, TWTY_UINT32)); }
  static void SetDPI(TW_UINT32 id, UInt32 dpi) {
    CCapMgr::SetCapValue(id, CapValue(dpi), TWTY_UINT32);
  }

  CAdvMain* main = nullptr;
  LPopupButton* popup = nullptr;
  CPurposeItem* purpose = nullptr;
  CImage image{Rect{0, 0, 8, 8}, 300, 8, 3, 0, kImageReflective, 0};
};

TEST_F(OutputSize, FixedSizesConvertByTheirUnitsAndThePurposesResolution) {
  BuildAdvanced();
  struct Case {
    UInt32 purpose;
    UInt32 size;
    UInt32 dpi;  // of the purpose's resolution capability
    unsigned long units;
    double width;
    double height;
  };
  // The first purpose's size is given in pixels: 640 x 480 stays the same at 150 and 600 dpi, and
  // the resolution counts only when converting, 640 / 150 = 4.2667 inches. The second's is 9922 x
  // 14032 units of 1/1200 inch, so at 300 dpi the width is 9922 / 1200 * 300 = 2480.5 pixels. The
  // half pixel shows that nothing is rounded.
  const Case cases[] = {
      {0xA3000002, 0x43004000, 150, kUnitPixels, 640, 480},
      {0xA3000002, 0x43004000, 600, kUnitPixels, 640, 480},
      {0xA3000002, 0x43004000, 150, kUnitInches, 640.0 / 150, 3.2},
      {0xA3000002, 0x43004000, 150, kUnitCentimeters, 2.54 * 640 / 150, 2.54 * 480 / 150},
      {0xA0000001, 0x43000100, 300, kUnitPixels, 2480.5, 3508},
      {0xA0000001, 0x43000100, 300, kUnitCentimeters, 2.54 * 9922 / 1200, 2.54 * 14032 / 1200},
      {0xA0000001, 0x43000100, 300, kUnitInches, 9922.0 / 1200, 14032.0 / 1200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.size << " units " << c.units);
    Offer(c.purpose);
    // Each purpose reads its own resolution capability, so the value has to go into the matching
    // one before the window is asked.
    SetDPI(c.purpose == 0xA3000002 ? kCapScreenResolution : kCapPrintResolution, c.dpi);
    image.SetPurItemID(c.purpose);
    image.SetOutItemID(c.size, false);
    double width = 0, height = 0;
    // True means that the size is a fixed one and that both results are filled in; a free size
    // answers false, as the next test shows.
    ASSERT_TRUE(w->GetOutputDimension(c.units, width, height, &image));
    EXPECT_NEAR(width, c.width, 1e-9);
    EXPECT_NEAR(height, c.height, 1e-9);
    EXPECT_EQ(w->GetOutputResolution(&image), c.dpi);
  }
  // Guards the table itself, whose expected values are formulas: they are compared with rounded
  // figures, such as the 21 cm width of an A4 sheet.
  EXPECT_NEAR(640.0 / 150, 4.2667, 1e-4);
  EXPECT_NEAR(2.54 * 9922 / 1200, 21.0016, 1e-4);
}

TEST_F(OutputSize, AFreeSizeFollowsTheScaledCropAndTakesTheFreeResolution) {
  BuildAdvanced();
  Offer(0xA0000001);
  image.SetPurItemID(0xA0000001);
  image.SetOutItemID(0x4B000001, false);
  double width = 0, height = 0;
  // A free size has no dimensions of its own, so the answer is false and the print size has to be
  // worked out from the crop with CalcPrintSize.
  EXPECT_FALSE(w->GetOutputDimension(kUnitInches, width, height, &image));
  EXPECT_TRUE(w->IsFreeItem(&image));
  EXPECT_TRUE(w->IsFreeCropImage(&image));

  SetCap(kCapScale, 50);
  // 1200 pixels at 300 dpi are 4 inches and 1800 are 6. With a scale argument of 0 the
  // capability's 50 % applies, giving 2 x 3 inches; an argument of 200 gives 4 * 2 = 8 instead.
  const CImageValue cropWidth(4 * 300, 300, kUnitPixels);
  const CImageValue cropHeight(6 * 300, 300, kUnitPixels);
  w->CalcPrintSize(cropWidth, cropHeight, kUnitInches, width, height, 0, &image);
  EXPECT_DOUBLE_EQ(width, 2);
  EXPECT_DOUBLE_EQ(height, 3);
  w->CalcPrintSize(cropWidth, cropHeight, kUnitInches, width, height, 200, &image);
  EXPECT_DOUBLE_EQ(width, 8) << "a given scale wins over the capability";

  // A print image of free size: print only for any size; the free
  // resolution applies, the film one on film.
  EXPECT_FALSE(w->IsPrintItem(&image, false));
  EXPECT_TRUE(w->IsPrintItem(&image, true));
  EXPECT_FALSE(w->IsScreenItem(&image, true));
  SetDPI(kCapFreeResolution, 360);
  SetDPI(kCapFAUFreeResolution, 2400);
  // The three capabilities hold different values, so each answer below shows which of them was
  // read.
  SetDPI(kCapPrintResolution, 300);
  EXPECT_EQ(w->GetOutputResolution(&image), 360u);
  SetCap(ICAP_LIGHTPATH, 1);
  EXPECT_EQ(w->GetOutputResolution(&image), 2400u);
  SetCap(ICAP_LIGHTPATH, 0);
  // With a fixed size on the image the print resolution counts again, although the free one still
  // holds 360.
  image.SetOutItemID(0x43000100, false);
  EXPECT_TRUE(w->IsPrintItem(&image, false));
  EXPECT_EQ(w->GetOutputResolution(&image), 300u);
}

TEST_F(OutputSize, ThePanelsPurposeAnswersForItsImagesEvenInSimpleMode) {
  BuildAdvanced();
  // A second purpose tree, built from the panel's own description table, so that its item can be
  // told by its address from the one the simple page answers with.
  auto* panel =
      dynamic_cast<CPurposeItem*>(main->CreateSimItems(sAdvPurposeItemDesc, sAdvPurposeItemCount));
  ASSERT_NE(panel, nullptr);
  CAdvMainTestAccess::SetPurpose(main, panel);
  // Cleared after the panel has its purpose: the panel's item must still be found for an image of
  // its purpose, while another purpose id leads to the simple page's item.
  CVellumixUITestAccess::SetStartFlags(w, false, false, false);
  image.SetPurItemID(0xA0000008);
  EXPECT_EQ(w->GetPurposeItem(&image, false), panel);
  image.SetPurItemID(0xA0000001);
  CPurposeItem* simple = w->GetPurposeItem(&image, false);
  ASSERT_NE(simple, nullptr) << "the simple page's print purpose";
  EXPECT_NE(simple, panel);
  EXPECT_EQ(simple->GetItemID(), 0xA0000001u);
}

TEST_F(OutputSize, MenuPositionsFollowTheItemsAndUnknownIdsAreNowhere) {
  BuildAdvanced();
  Offer(0xA0000001);  // free, 4 x 6 in, A4, US Letter
  // Positions count from 1 in menu order, so A4 is 3 and US Letter 4, and 0 means not found. The
  // second form looks the popup up by its pane ID and answers 0 as well when there is no such
  // pane.
  EXPECT_EQ(w->FindItemFromSimID(popup, 0x43000100), 3);
  EXPECT_EQ(w->FindItemFromSimID(w, long(Fcc("SOSz")), 0x43000200), 4);
  EXPECT_EQ(w->FindItemFromSimID(popup, 0x43000800), 0);
  EXPECT_EQ(w->FindItemFromSimID(w, long(Fcc("none")), 0x43000100), 0);

  // The popup's choice is the current size: a fixed one, swapped and saved.
  // Set without telling the panel, which would apply it to a crop.
  StStopBroadcaster quiet(popup);
  popup->SetValue(3);
  // With neither argument given, the size comes from the popup's current entry, here the third.
  COutputSizeItem* a4 = w->GetOutputSizeItem(nullptr, nullptr);
  ASSERT_NE(a4, nullptr);
  EXPECT_EQ(a4->GetItemID(), 0x43000100u);
  EXPECT_TRUE(w->IsRatioFixedMode());
  // The swap is made on the item itself, and the window's saved record then names that item's id
  // along with the swapped state.
  a4->SwapWH();
  const SSavedSwapMode saved = w->GetSavedSwapMode();
  EXPECT_EQ(saved.itemID, 0x43000100u);
  EXPECT_EQ(saved.swap, 1);
  popup->SetValue(1);
  EXPECT_FALSE(w->IsRatioFixedMode());
  // The reset happens while the free entry is chosen, so the record moves from the A4 id to the
  // free size's.
  w->ResetSavedSwapMode();
  EXPECT_EQ(w->GetSavedSwapMode().itemID, 0x4B000001u) << "the free size's record";
}

TEST_F(OutputSize, RebuildingTheResolutionsSetsTheDefaultsAndTypesAnUnlistedOne) {
  BuildAdvanced();
  Offer(0xA0000001);
  image.SetPurItemID(0xA0000001);
  image.SetOutItemID(0x43000100, false);
  for (TW_UINT32 id :
       {kCapFAUFreeResolution, kCapFreeResolution, kCapPrintResolution, kCapScreenResolution})
    SetDPI(id, 77);

  // Without a chosen entry nothing changes.
  popup->SetMinValue(0);
  // The lower limit was reduced first so that 0, no entry chosen, is a value the popup can hold.
  // Even with true passed, the rebuild then leaves the 77s alone.
  popup->SetValue(0);
  w->BuildItemResolution(true, &image);
  EXPECT_EQ(Value(kCapPrintResolution), 77u);

  popup->SetValue(1);
  // True puts the defaults back into all four capabilities, replacing the 77s. The scan resolution
  // follows the print one, since the image has a print purpose and a fixed size.
  w->BuildItemResolution(true, &image);
  EXPECT_EQ(Value(kCapFAUFreeResolution), 1200u);
  EXPECT_EQ(Value(kCapFreeResolution), 300u);
  EXPECT_EQ(Value(kCapPrintResolution), 300u);
  EXPECT_EQ(Value(kCapScreenResolution), 150u);
  EXPECT_EQ(Value(ICAP_XRESOLUTION), 300u) << "the panel applies the row of the print resolution";

  SetDPI(kCapPrintResolution, 500);  // not in the panel's table
  // False keeps the capability's 500 instead of the default 300. As no row of the table matches,
  // the value goes into both scan resolutions as if it had been typed.
  w->BuildItemResolution(false, &image);
  EXPECT_EQ(Value(ICAP_XRESOLUTION), 500u);
  EXPECT_EQ(Value(ICAP_YRESOLUTION), 500u);
  EXPECT_EQ(Value(kCapPrintResolution), 500u);
}

TEST_F(OutputSize, AnImagesSizeIsShownInThePanelsPopupWithoutABroadcast) {
  BuildAdvanced();
  Offer(0xA0000001);  // free, 4 x 6 in, A4, US Letter
  // Created after Offer, so the messages it hears start with the call under test and not with the
  // popup's set-up.
  kit::Recorder heard(*w);
  image.SetPurItemID(0xA0000001);
  image.SetOutItemID(0x43000200, false);
  // Kept for comparison: showing the size may change the popup's value but not whether the popup
  // is visible.
  const bool shown = popup->IsVisible();
  w->RefrectOutputSize(&image);
  EXPECT_EQ(popup->GetValue(), 4);
  const auto& messages = heard.Messages();
  EXPECT_EQ(std::count(messages.begin(), messages.end(), MessageT(Fcc("SOSz"))), 0);
  EXPECT_EQ(popup->IsVisible(), shown);
}

TEST_F(OutputSize, BeforeAFilmScanEachFrameKeepsItsViewsCropAndItsSize) {
  BuildAdvanced();
  SetCap(ICAP_LIGHTPATH, 1);
  SetCap(kCapThumbnail, 1);
  CImageView* view = CVellumixUITestAccess::MainView(w);
  ASSERT_NE(view, nullptr);
  const TRect<double> crop(20, 10, 170, 110);  // left, top, right, bottom
  view->SetCropRect(crop, false);
  TRect<double> cropRead;
  // Read back because the view may adjust what it is given; the frame is compared with what the
  // view really holds.
  view->GetCropRect(cropRead);

  multicroptest::TestThumbnailGrid grid(1, 2);
  auto* first = new CImage(Rect{0, 0, 4, 4}, 75, 8, 3, 0, kImageReflective, 0);
  auto* second = new CImage(Rect{0, 0, 4, 4}, 75, 8, 3, 0, kImageReflective, 0);
  grid.AddThumbnail(first, false);
  grid.AddThumbnail(second, false);
  grid.cells[0].view = view;  // the second frame has no view: it is left alone

  SThumbnail record;
  // The rectangle passed in is empty, so a crop found on the first frame can only have come from
  // its view.
  w->SetAllImageValue(TRect<double>(), record);
  EXPECT_EQ(first->GetSelectInfo(), cropRead);
  EXPECT_TRUE(second->GetSelectInfo().IsEmpty());
  // The test created both images and frees them itself.
  delete first;
  delete second;
}

}  // namespace
