// The panel's crop operations on a real preview area: turning the crop with
// the output size, setting a crop within the limits, keeping a crop's
// physical size across a resolution change, and snapping a crop that fills
// the largest area to the preview frame.

#include <gtest/gtest.h>

#include <string>

#include "core/advanced/tests/AdvMainTestAccess.h"
#include "core/device/CScanner.h"
#include "core/mainwindow/tests/CropTestAccess.h"
#include "core/uikit/CImageView.h"
#include "core/uikit/UIGuards.h"
#include "platform/windowmgr/Menus.h"

namespace {

const unsigned char kNoName[] = {0};
// The preview frame, 8 x 10 inches at the 300 dpi preview.
const TRect<double> kFrame = R(0, 0, 3000, 2400);

// Prints in the order the cases are written, top, left, bottom, right, so a failed comparison can
// be checked against its R(...) value directly.
std::string Show(const TRect<double>& r) {
  return "(" + std::to_string(r.top) + ", " + std::to_string(r.left) + ", " +
         std::to_string(r.bottom) + ", " + std::to_string(r.right) + ")";
}

// Owned by the item registry, which the window empties when it closes.
COutputSizeItem* MakeItem(UInt32 id, double width, double height) {
  // Widths and heights come in at 1200 units an inch: the 6 x 4 inch item is made with 7200 x
  // 4800. Callers keep a plain pointer and must not delete it.
  return new COutputSizeItem(SSimItemDesc(id, 0, kNoName, width, height, UInt32(0), 0));
}

// Puts the panel into one known state: film off, thumbnails off, 300 dpi, inches, 100 percent, a
// 300 dpi preview with kFrame as its frame, no crop and no lock. With scan and preview resolution
// equal, crop pixels divided by 300 are inches, which the expected values rely on.
class CropOperations : public PanelTest {
 protected:
  void SetUp() override {
    PanelTest::SetUp();
    // A fatal assertion in the base SetUp leaves that function but not this one, so the flag has
    // to be tested before its window is used. The same goes for the two build steps below.
    if (HasFatalFailure()) return;
    BuildPanel();
    if (HasFatalFailure()) return;
    view = CVellumixUITestAccess::MainView(w);
    ASSERT_NE(view, nullptr);
    BuildOutputSizeMenu();
    if (HasFatalFailure()) return;
    ASSERT_GE(CountMenuItems(popup->GetMacMenuH()), 1);
    // Kept because Choose overwrites this entry's reference with a test item; TearDown writes it
    // back.
    GetMenuItemRefCon(popup->GetMacMenuH(), 1, &firstItem);
    square = MakeItem(0x43F00004, 4800.0, 4800.0);
    sixByFour = MakeItem(0x43F00003, 7200.0, 4800.0);
    freeSize = MakeItem(0x4B000001, 0.0, 0.0);
    SetValue(ICAP_LIGHTPATH, 0);
    SetValue(kCapThumbnail, 0);
    SetValue(ICAP_SUPPORTEDSIZES, 0);
    SetValue(ICAP_XRESOLUTION, 300);
    SetValue(kCapCustomUnits, kUnitInches);
    SetValue(kCapScale, 100);
    SetValue(kCapColorMode, kColorModeColor8);
    CVellumixUICropTestAccess::SetPreviewDPI(w, 300);
    CVellumixUICropTestAccess::SetPreviewFrame(w, kFrame);
    view->SetCropRect(TRect<double>(), false);
    view->SetDimensionsRatio(0, 0);
  }
  void TearDown() override {
    // The menu's first entry goes back to the panel's own item before the
    // test's items go.
    if (popup) SetMenuItemRefCon(popup->GetMacMenuH(), 1, firstItem);
    // The pointer is still null when SetUp stopped early. The base TearDown comes last because
    // these steps still use the window's menu and view.
    if (view) view->SetCropRect(TRect<double>(), false);
    PanelTest::TearDown();
  }

  // Makes the item the panel's current output size.
  void Choose(COutputSizeItem* item) {
    // The popup finds its item through the pointer stored in the menu entry, so planting ours
    // there and selecting entry 1 makes it current without a real menu entry for it. The assertion
    // confirms that the window sees the same item.
    SetMenuItemRefCon(popup->GetMacMenuH(), 1, reinterpret_cast<URefCon>(item));
    popup->SetValue(1);
    ASSERT_EQ(w->GetOutputSizeItem(nullptr, nullptr), item);
  }
  TRect<double> CropOf() {
    TRect<double> c;
    view->GetCropRect(c);
    return c;
  }
  // The view holds its proportions as two numbers, and 0, 0 means none; one that is not zero is
  // enough to count as locked.
  bool Locked() {
    double turned = 0, upright = 0;
    view->GetDimensionsRatio(turned, upright);
    return turned != 0 || upright != 0;
  }
  // The flatbed area at a resolution.
  TRect<double> Glass(double dpi) {
    // The scanner reports the area together with the resolution it is measured at, so the
    // rectangle has to be converted from that resolution to dpi before it can be compared with
    // crop pixels.
    UInt32 from = 0;
    TRect<UInt32> area;
    CVellumixUITestAccess::Scanner(w)->GetBookScanArea(&from, &area);
    TRect<double> out;
    GetContrastBounds<double>(short(from), TRect<double>(area), short(dpi), out);
    return out;
  }

  CImageView* view = nullptr;
  URefCon firstItem = 0;
  COutputSizeItem* square = nullptr;
  COutputSizeItem* sixByFour = nullptr;
  COutputSizeItem* freeSize = nullptr;
};

// The value is tied to 300 dpi: Inches(4) stands for 1200 pixels until a resolution change adjusts
// it.
CImageValue Inches(double value) {
  CImageValue v;
  MakeValue_(value, 300, kUnitInches, v);
  return v;
}

TEST_F(CropOperations, TurningTheOutputSizeTurnsTheCropAtItsTopLeftAndKeepsItInTheArea) {
  struct Case {
    const char* name;
    COutputSizeItem* item;
    TRect<double> crop, after;
    bool swapped, locked;
  };
  // Rectangles are top, left, bottom, right. The 6 x 4 crop is 1800 wide and 1200 high; turned at
  // (100, 100) it ends at bottom 1900 and right 1300. From top 1500 the turned crop would end at
  // 3300, 300 past the frame, so its top moves up to 1200. A square has nothing to turn, so
  // neither its swap mode nor the lock changes.
  const Case cases[] = {
      {"a square size", square, R(100, 100, 700, 500), R(100, 100, 700, 500), false, false},
      {"6 x 4 inches", sixByFour, R(100, 100, 1300, 1900), R(100, 100, 1900, 1300), true, true},
      // Turned, it runs past the bottom of the frame and is slid back up.
      {"past the frame", sixByFour, R(1500, 0, 2700, 1800), R(1200, 0, 3000, 1200), true, true},
      {"a free size", freeSize, R(100, 100, 400, 700), R(100, 100, 700, 400), true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The 6 x 4 item serves two cases and the first leaves it turned; without the reset the second
    // would start from the turned state.
    c.item->ResetSwapWH();
    Choose(c.item);
    // The fixed size leaves a lock behind, and the free case after it expects none.
    view->SetDimensionsRatio(0, 0);
    view->SetCropRect(c.crop, false);
    // Stores the size of the crop just set as the panel's values, so that the turn starts from
    // values that match the view.
    main->ApplyImageValue(nullptr);
    main->OutSizeProportion();
    EXPECT_EQ(CropOf(), c.after) << Show(CropOf());
    EXPECT_EQ(bool(c.item->GetSwapMode()), c.swapped);
    EXPECT_EQ(Locked(), c.locked) << "a fixed size keeps its proportions";
    CImageValue width, height;
    main->GetImageValue(width, height, 0);
    // For the 6 x 4 case the turned crop is 1200 x 1800 pixels, so the values must read 4 and 6
    // inches.
    EXPECT_NEAR(width.GetIn(-1, false), c.after.Width() / 300, 1e-9) << "values follow";
    EXPECT_NEAR(height.GetIn(-1, false), c.after.Height() / 300, 1e-9);
  }
}

TEST_F(CropOperations, SettingACropGrowsItToTheMinimumCentresItAndResetsTheLock) {
  struct Case {
    const char* name;
    COutputSizeItem* item;
    TRect<double> crop;
    bool centre;
    TRect<double> after;
  };
  // At 6:4 a height of 48 needs a width of 72, hence right 82. Centring a 300 x 600 crop in the
  // 2400 x 3000 frame gives left 1050 and top 1200. A crop past the top left is moved, not cut.
  // One that is too large is scaled by the tighter side, 3000 / 6000 = 0.5, so 4000 x 6000 becomes
  // 2000 x 3000 even for a free size.
  const Case cases[] = {
      // The minimum crop is 48 pixels at 300 dpi; a fixed size keeps its
      // proportions while growing.
      {"free below the minimum", freeSize, R(10, 10, 20, 20), false, R(10, 10, 58, 58)},
      {"fixed below the minimum", sixByFour, R(10, 10, 20, 20), false, R(10, 10, 58, 82)},
      {"centred", freeSize, R(0, 0, 600, 300), true, R(1200, 1050, 1800, 1350)},
      {"past the top left", freeSize, R(-100, -50, 500, 250), false, R(0, 0, 600, 300)},
      {"larger than the frame", freeSize, R(0, 0, 6000, 4000), false, R(0, 0, 3000, 2000)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Choose(c.item);
    // Starts from a lock that belongs to no item, so the free cases fail if SetCrop leaves the old
    // proportions in place.
    view->SetDimensionsRatio(1, 1);
    main->SetCrop(c.item, c.crop, true, nullptr, c.centre);
    EXPECT_EQ(CropOf(), c.after) << Show(CropOf());
    EXPECT_EQ(Locked(), !c.item->IsFreeCropItem()) << "the lock is the item's";
    CImageValue width, height;
    main->GetImageValue(width, height, 0);
    // Read in centimetres although the panel's unit is inches: 48 pixels are 0.16 inch, or 0.4064
    // cm.
    EXPECT_NEAR(width.GetCm(-1, false), c.after.Width() / 300 * 2.54, 1e-9);
    EXPECT_NEAR(height.GetCm(-1, false), c.after.Height() / 300 * 2.54, 1e-9);
  }
}

TEST_F(CropOperations, ACropIsSetOnlyWhereCroppingIsAvailable) {
  Choose(freeSize);
  view->SetCropRect(R(10, 10, 110, 110), false);
  // On film with neither an image nor a preview.
  SetValue(ICAP_LIGHTPATH, 1);
  CVellumixUITestAccess::SetPreviewPresent(w, false);
  ASSERT_FALSE(w->IsAvailableCropMode());
  main->SetCrop(freeSize, R(20, 20, 220, 220), true, nullptr, false);
  EXPECT_EQ(CropOf(), R(10, 10, 110, 110));
  // Only the light path goes back; the preview is still marked absent. The second SetCrop
  // therefore shows that the refusal came from film without a preview, not from the rectangle.
  SetValue(ICAP_LIGHTPATH, 0);
  ASSERT_TRUE(w->IsAvailableCropMode());
  main->SetCrop(freeSize, R(20, 20, 220, 220), true, nullptr, false);
  EXPECT_EQ(CropOf(), R(20, 20, 220, 220));
}

TEST_F(CropOperations, AResolutionChangeKeepsTheCropsPhysicalSize) {
  const TRect<double> glass = Glass(300);
  // The crops are placed relative to the glass because its top and right edges come from the
  // scanner and are not fixed numbers here.
  const double top = glass.top, right = glass.right;
  struct Case {
    const char* name;
    TRect<double> crop;
    double inchesW, inchesH;  // stored
    TRect<double> after;
    double pixelsW, pixelsH;  // at 600 dpi
  };
  // The preview stays at 300 dpi, so an unclipped crop keeps its rectangle while its scan pixels
  // double: 4 x 6 inches become 2400 x 3600. In the second case 0.1 inch is 60 pixels at 600 dpi,
  // raised to 96, which is 48 at 300 dpi doubled. In the last, half the width is off the glass, so
  // 1200 pixels become 600 and the height keeps its 1200.
  const Case cases[] = {
      {"inside", R(top, 0, top + 1800, 1200), 4, 6, R(top, 0, top + 1800, 1200), 2400, 3600},
      // Below the minimum: the crop grows at its top left, the pixels to the
      // minimum at the new resolution.
      {"below the minimum", R(top + 10, 20, top + 40, 50), 0.1, 0.1, R(top + 10, 20, top + 58, 68),
       96, 96},
      // Partly off the glass: cut to it, the pixels with it.
      {"off the glass", R(top, right - 300, top + 600, right + 300), 2, 2,
       R(top, right - 300, top + 600, right), 600, 1200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The case before left 600 dpi behind; the crop and its inches have to be set at 300 for the
    // change below to be a change.
    SetValue(ICAP_XRESOLUTION, 300);
    view->SetCropRect(c.crop, false);
    main->SetImageValue(Inches(c.inchesW), Inches(c.inchesH), 0);
    SetValue(ICAP_XRESOLUTION, 600);
    CImageValue width, height;
    main->SetAdjustResolutionCrop(width, height, nullptr);
    EXPECT_EQ(CropOf(), c.after) << Show(CropOf());
    EXPECT_DOUBLE_EQ(width.GetPx(-1, false), c.pixelsW);
    EXPECT_DOUBLE_EQ(height.GetPx(-1, false), c.pixelsH);
    // Inches and pixels are held separately: the small crop still reads 0.1 inch although its 96
    // pixels would make 0.16 at 600 dpi.
    EXPECT_DOUBLE_EQ(width.GetIn(-1, false), c.inchesW) << "the inches stay";
    CImageValue storedW, storedH;
    main->GetImageValue(storedW, storedH, 0);
    EXPECT_DOUBLE_EQ(storedW.GetPx(-1, false), c.pixelsW) << "and are stored";
    EXPECT_DOUBLE_EQ(storedH.GetPx(-1, false), c.pixelsH);
  }
}

TEST_F(CropOperations, ACropAsLargeAsTheLargestAreaSnapsToThePreviewFrame) {
  double mw = 0, mh = 0;
  main->GetMaxAreaSize(kColorModeColor8, 300, &mw, &mh, nullptr, nullptr, false);
  CImageValue maxW, maxH;
  // The largest area comes back in pixels at the 300 dpi asked for, so dividing by 300 gives
  // inches.
  MakeValue_(mw / 300, 300, kUnitInches, maxW);
  MakeValue_(mh / 300, 300, kUnitInches, maxH);
  struct Case {
    const char* name;
    TRect<double> crop;
    CImageValue width, height;
    TRect<double> after;
  };
  // The view's crop is far smaller than the area in the first two cases, which shows that the
  // sizes passed in decide, not the rectangle. Both sides must reach the maximum, and an empty
  // crop is left empty instead of being turned into the whole frame.
  const Case cases[] = {
      {"the largest", R(5, 5, 500, 500), maxW, maxH, kFrame},
      {"one side short", R(5, 5, 500, 500), maxW, Inches(1), R(5, 5, 500, 500)},
      {"no crop", TRect<double>(), maxW, maxH, TRect<double>()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    view->SetCropRect(c.crop, false);
    main->AdjustMaximumCrop(c.width, c.height);
    EXPECT_EQ(CropOf(), c.after) << Show(CropOf());
  }
}

TEST_F(CropOperations, ReReadingTheViewsCropStoresItsSizeUnlessTheCropMessageWillFollow) {
  for (bool broadcasting : {false, true}) {
    SCOPED_TRACE(broadcasting);
    {
      // Keeps the view from announcing this crop, so the panel's values change only through the
      // calls below. The guard must end before the second one is set up.
      StStopBroadcaster quiet(view);
      view->SetCropRect(R(0, 0, 600, 900), false);  // 3 x 2 inches
    }
    // A size that differs from the crop's 3 x 2 inches, so it is plain afterwards whether the
    // values were stored again.
    main->SetImageValue(Inches(1), Inches(1), 0);
    {
      // With nullptr nothing is silenced and the view can still broadcast; ApplyImageValue then
      // leaves the values at 1 x 1 for the crop message to update. With the view silenced no
      // message will come, so it stores 3 x 2 itself.
      StStopBroadcaster quiet(broadcasting ? nullptr : view);
      main->ApplyImageValue(nullptr);
    }
    CImageValue width, height;
    main->GetImageValue(width, height, 0);
    EXPECT_DOUBLE_EQ(width.GetIn(-1, false), broadcasting ? 1 : 3);
    EXPECT_DOUBLE_EQ(height.GetIn(-1, false), broadcasting ? 1 : 2);
  }
}

}  // namespace
