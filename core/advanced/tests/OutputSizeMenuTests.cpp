// The advanced output-size menu: its groups and command, a choice refused or
// passed to the custom-size dialog, the panel's and images' ids, and the
// purpose and units a size implies.

#include <gtest/gtest.h>

#include <vector>

#include "core/advanced/AdvItems.h"
#include "core/advanced/tests/AdvMainTestAccess.h"
#include "core/mainwindow/CSimItem.h"
#include "core/mainwindow/tests/CropTestAccess.h"
#include "core/uikit/CImageView.h"

namespace {

// The size the panel falls back to when a current id is missing from the menu or a chosen size
// does not fit.
constexpr UInt32 kFree = 0x4B000001;
constexpr UInt32 kA4 = 0x43000100;
constexpr UInt32 kLetter = 0x43000200;

// Fixture for the output-size menu. Positions count from 1. Each entry carries a pointer to its
// CSimItem, a separator is an item with id 0, and the closing command carries no item at all.
class MenuTest : public PanelTest {
 protected:
  void BuildMenu() {
    BuildPanel();
    BuildOutputSizeMenu();
    // An ASSERT in a helper returns from the helper only, so a test goes on after a failure here.
    ASSERT_EQ(purpose->GetItemID(), 0xA0000008u);
  }
  long Count() { return CountMenuItems(popup->GetMacMenuH()); }
  CSimItem* At(long position) {
    return reinterpret_cast<CSimItem*>(UUI::GetMenuItemRefCon(popup, position));
  }
  long Separators() {
    long count = 0;
    CSimItem::SubItemList& items = *purpose->GetSubItems();
    // The item list counts from 1, so the loop includes GetCount() itself.
    for (SInt32 i = 1; i <= items.GetCount(); ++i) count += items[i]->GetItemID() == 0;
    return count;
  }
};

TEST_F(MenuTest, TheMenuListsEachGroupClosedByASeparatorThenTheCustomSizeCommand) {
  BuildMenu();
  std::vector<int> groups;  // 0 none, 1 print, 2 screen, -1 a separator
  // The last position is left out because it is the custom-size command, whose item is null.
  for (long i = 1; i < Count(); ++i) {
    CSimItem* item = At(i);
    ASSERT_NE(item, nullptr) << i;
    if (item->GetItemID() == 0) {
      groups.push_back(-1);
      continue;
    }
    const UInt32 pour = static_cast<COutputSizeItem*>(item)->GetPourType();
    const int group = pour == kPourTypePrint ? 1 : pour == kPourTypeScreen ? 2 : 0;
    // Neighbours of the same group are written down once, so the result shows the order of groups
    // and separators, whatever the number of sizes: free, free, separator becomes 0, -1.
    if (groups.empty() || groups.back() != group) groups.push_back(group);
  }
  EXPECT_EQ(groups, (std::vector<int>{0, -1, 1, -1, 2, -1}));
  EXPECT_EQ(At(Count()), nullptr) << "the command has no item";
  Str255 text = {};
  UUI::GetMenuInfoText(w, Fcc("SOSz"), text, SInt16(Count()));
  EXPECT_EQ(vx::TextOfPString(text), "Custom Size...");
  EXPECT_EQ(popup->GetMaxValue(), Count());

  // A missing current id gives the free size; the flags are cleared after.
  EXPECT_EQ(main->GetCurrentOutputSizeItemID(), kFree);
  EXPECT_EQ(main->GetUnitsFlag(), 0u);
  // No item has this id, so the rebuild has to fall back to the free size.
  main->SetCurrentOutputSizeItemID(0x43999999);
  main->SetSavedCrop(TRect<double>(10, 20, 110, 220));
  main->BuildPurposeItem(false, false, false, false, false);
  EXPECT_EQ(main->GetCurrentOutputSizeItemID(), kFree);
  EXPECT_TRUE(main->GetSavedCrop().IsEmpty()) << "the saved crop is forgotten";

  main->SortAdvOutputSize(purpose);
  // Sorting again must not add separators to those already there.
  main->SortAdvOutputSize(purpose);
  EXPECT_EQ(Separators(), 3) << "one per group";
}

TEST_F(MenuTest, TheCustomSizeCommandOpensTheDialogFromTheQueueAndKeepsTheSize) {
  BuildMenu();
  CImage image(Rect{0, 0, 8, 8}, 300, 8, 3, 0, kImageReflective, 0);
  image.SetOutItemID(kLetter, false);
  CVellumixUITestAccess::SetPreview(w, &image);
  CMessageSender& queue = *CMessageSender::GetCurrentSender();
  queue.RemoveMessage(-1, true);
  // The last position is the command. It only posts 3100, so the dialog opens later from the queue
  // and neither the panel's size nor the image's changes here.
  main->OnAdvOutputSizeItem(Count(), true);
  EXPECT_TRUE(queue.ContainsMessage(3100, nullptr, nullptr));
  EXPECT_EQ(main->GetCurrentOutputSizeItemID(), kFree);
  EXPECT_EQ(image.GetOutItemID(), kLetter);
  // The image is a local variable, so the window must forget it before the test returns.
  CVellumixUITestAccess::SetPreview(w, nullptr);
}

// On a preview frame smaller than A4 and Letter neither fits; each is refused
// for the view.
TEST_F(MenuTest, ASizeThatDoesNotFitIsRefusedAndThePreviousOrTheFreeSizeComesBack) {
  BuildMenu();
  CImageView* view = CVellumixUITestAccess::MainView(w);
  CImage image(Rect{0, 0, 8, 8}, 300, 8, 3, 0, kImageReflective, 0);
  view->SetImage(&image);
  CVellumixUITestAccess::SetPreview(w, &image);
  auto* a4 = dynamic_cast<COutputSizeItem*>(purpose->FindSubItem(long(kA4)));
  EXPECT_FALSE(main->IsInvalidOutputSizeItem(a4, false, nullptr)) << "A4 fits the glass";
  // The frame shrinks to 100 by 100 only after A4 was accepted, so the same item shows both
  // answers.
  CVellumixUICropTestAccess::SetPreviewFrame(w, TRect<double>(0, 0, 100, 100));
  const long free = w->FindItemFromSimID(popup, kFree);
  // With the free size as the previous one it simply comes back. Letter does not fit either, so
  // going back to it fails as well and the free size is taken there too.
  for (UInt32 previous : {kFree, kLetter}) {
    SCOPED_TRACE(previous);
    main->SetCurrentOutputSizeItemID(previous);
    s->Answer(1);
    main->OnAdvOutputSizeItem(w->FindItemFromSimID(popup, kA4), true);
    EXPECT_EQ(Shown().size(), 1u);
    // The popup had already moved to A4's choice, so it must be set back along with the image's
    // id.
    EXPECT_EQ(popup->GetValue(), free);
    EXPECT_EQ(image.GetOutItemID(), kFree);
    EXPECT_EQ(main->GetUnitsFlag(), UInt32(kSetUnitsOfCapability)) << "refused for the view";
  }
  EXPECT_TRUE(main->IsInvalidOutputSizeItem(a4, false, nullptr));
  // The free size has no fixed measure to exceed and is accepted even on the small frame. A null
  // item is not called invalid either.
  EXPECT_FALSE(main->IsInvalidOutputSizeItem(
      dynamic_cast<COutputSizeItem*>(purpose->FindSubItem(long(kFree))), false, nullptr));
  EXPECT_FALSE(main->IsInvalidOutputSizeItem(nullptr, false, nullptr));
  view->SetImage(nullptr);
  CVellumixUITestAccess::SetPreview(w, nullptr);
}

TEST_F(MenuTest, AnImagesIdsGoToThePanelOnlyWhenItIsTheCurrentImageAndNoneIsZero) {
  BuildMenu();
  CImage current(Rect{0, 0, 8, 8}, 300, 8, 3, 0, kImageReflective, 0);
  CImage other(Rect{0, 0, 8, 8}, 300, 8, 3, 0, kImageReflective, 0);
  CVellumixUITestAccess::SetPreview(w, &current);
  main->SetCurrentPurposeItemID(0xA0000001);
  main->SetCurrentOutputSizeItemID(kFree);
  // The rows build on each other: the third passes no size and expects the A4 that the second left
  // in the panel. An id of 0 means keep what is there, and a null image addresses the panel alone.
  struct Case {
    CImage* image;
    unsigned long purposeID, outputID;
    UInt32 panelPurpose, panelOutput;
  };
  const Case cases[] = {
      {&other, 0xA3000002, kLetter, 0xA0000001, kFree},
      {&current, 0, kA4, 0xA0000001, kA4},
      {&current, 0xA0000008, 0, 0xA0000008, kA4},
      {nullptr, 0xA0000001, kLetter, 0xA0000001, kLetter},
  };
  for (const Case& c : cases) {
    // Read before the call, since an id of 0 must leave the image's own value as it was.
    const UInt32 imagePurpose = c.image ? c.image->GetPurItemID() : 0;
    const UInt32 imageOutput = c.image ? c.image->GetOutItemID() : 0;
    main->SetCurrentItemID(c.purposeID, c.outputID, c.image);
    EXPECT_EQ(main->GetCurrentPurposeItemID(), c.panelPurpose);
    EXPECT_EQ(main->GetCurrentOutputSizeItemID(), c.panelOutput);
    if (!c.image) continue;
    EXPECT_EQ(c.image->GetPurItemID(), c.purposeID ? c.purposeID : imagePurpose);
    EXPECT_EQ(c.image->GetOutItemID(), c.outputID ? c.outputID : imageOutput);
  }
  CVellumixUITestAccess::SetPreview(w, nullptr);
}

TEST_F(MenuTest, TheUnitsFlagsNameWhereAnImagesUnitsComeFrom) {
  BuildMenu();
  CImage image(Rect{0, 0, 8, 8}, 300, 8, 3, 0, kImageReflective, 0);
  image.SetPurItemID(0xA0000008);  // the panel's own purpose
  // The three sources differ: pixels in the image, centimetres in the capability and inches in the
  // size item. The units that come out therefore tell which one was read.
  image.SetUnits(kUnitPixels);
  SetValue(kCapCustomUnits, kUnitCentimeters);
  // Flags 1, 2 and 3 pick the image, the item and the capability, and 0 gives the capability as
  // well. The free size in advanced mode does not follow the image flag: it yields the
  // capability's centimetres, not the image's pixels.
  struct Case {
    bool advanced;
    UInt32 size, flags;
    unsigned char resetUnits;
    unsigned long units, purposeID;
  };
  // The print sizes' and the free size's units are inches (English).
  const Case cases[] = {
      {true, kA4, kSetUnitsOfImage, 0, kUnitPixels, kPourTypePrint},
      {true, kA4, kSetUnitsOfItem, 0, kUnitInches, kPourTypePrint},
      {true, kA4, kSetUnitsOfCapability, 0, kUnitCentimeters, kPourTypePrint},
      {true, kA4, 0xFF000005, 0, kUnitPixels, kPourTypePrint},  // bit 0 is not read
      {true, kA4, 0, 0, kUnitCentimeters, kPourTypePrint},
      {true, kA4, 1, 0, kUnitPixels, kPourTypePrint},
      {true, kA4, 2, 0, kUnitInches, kPourTypePrint},
      {true, kA4, 3, 0, kUnitCentimeters, kPourTypePrint},
      {true, kFree, kSetUnitsOfItem, 0, kUnitInches, kPourTypePrint},
      {true, kFree, kSetUnitsOfImage, 0, kUnitCentimeters, kPourTypePrint},
      {true, kFree, 2, 1, kUnitInches, kPourTypePrint},  // reset: the language's units
      {false, kA4, 0, 0, kUnitCentimeters, kPourTypePrint},
      {false, kFree, kSetUnitsOfImage, 0, kUnitInches, 0xA0000008},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.size << " flags " << c.flags);
    CVellumixUITestAccess::SetStartFlags(w, c.advanced, false, false);
    image.SetOutItemID(c.size, false);
    main->SetUnitsFlag(ESetUnitsTypes(c.flags));
    // No expected result is 0 or 99, so a value that was not written would show.
    unsigned long purposeID = 0, units = 99;
    main->GetPurposeItemIDAndUnits(&purposeID, &units, &image, c.resetUnits);
    EXPECT_EQ(units, c.units);
    EXPECT_EQ(purposeID, c.purposeID);
  }
  // With pixels the free size in advanced mode is a screen size.
  CVellumixUITestAccess::SetStartFlags(w, true, false, false);
  SetValue(kCapCustomUnits, kUnitPixels);
  image.SetOutItemID(kFree, false);
  main->SetUnitsFlag(kSetUnitsNone);
  unsigned long purposeID = 0, units = 99;
  main->GetPurposeItemIDAndUnits(&purposeID, &units, &image, false);
  EXPECT_EQ(purposeID, kPourTypeScreen);
  EXPECT_EQ(units, kUnitPixels);
  // Without a size of the image: the defaults.
  image.SetOutItemID(0x43999999, false);
  main->GetPurposeItemIDAndUnits(&purposeID, &units, &image, false);
  EXPECT_EQ(purposeID, kPourTypePrint);
  // Capability and image both hold pixels by now, so the centimetres come from neither of them.
  EXPECT_EQ(units, kUnitCentimeters);
}

TEST_F(MenuTest, OnAFilmStripInSimpleModeAFreeSizeIsScaledTo400AndAFixedOneTo100) {
  BuildMenu();
  CImage image(Rect{0, 0, 8, 8}, 300, 8, 3, 0, kImageReflective, 0);
  image.SetPurItemID(0xA0000008);  // the panel's own purpose
  CVellumixUITestAccess::SetPreview(w, &image);
  CVellumixUITestAccess::SetStartFlags(w, false, false, false);
  // Light path 1 is transmissive in TWAIN, which is what makes this a film case.
  SetValue(ICAP_LIGHTPATH, 1);
  SetValue(kCapThumbnail, 0);
  for (auto [size, scale] : {std::pair{kFree, 400u}, std::pair{kA4, 100u}}) {
    SCOPED_TRACE(size);
    image.SetOutItemID(size, false);
    image.SetScale(250);
    // Image and saved pair both start at 250, which is neither expected result, so 400 and 100
    // each show a real change.
    w->SetSavedScale(MakeUInt32_(250, 250));
    main->ScaleAdjust(&image, false);
    EXPECT_EQ(Value(kCapScale), scale);
    EXPECT_EQ(image.GetScale(), scale);
  }
  // This holds for the last round only, which is why the fixed size comes second in the list.
  EXPECT_EQ(w->GetSavedScale(), MakeUInt32_(100, 100)) << "a fixed size resets the pair";
  // The light path goes back to reflective so that the film setting does not outlast the test.
  SetValue(ICAP_LIGHTPATH, 0);
  CVellumixUITestAccess::SetPreview(w, nullptr);
}

}  // namespace
