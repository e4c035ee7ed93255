// The value tables behind the panel's popups, and a colour mode applied to the
// settings, the status area and the preview images.

#include <gtest/gtest.h>

#include <vector>

#include "core/advanced/tests/AdvMainTestAccess.h"
#include "core/device/CScanner.h"
#include "core/uikit/CIconDB.h"
#include "core/uikit/CImageView.h"
#include "platform/classlib/LControl.h"
#include "platform/classlib/LMultiPanelView.h"
#include "platform/windowmgr/Menus.h"

namespace {

// Copies a table out by its 1-based positions, so the result can be compared with a plain vector.
// It also checks that position 0 and the position after the last give null, so every test that
// reads a table through it checks both ends as well. A null inside the range would be
// dereferenced, not reported.
template <typename T>
std::vector<T> Rows(const TItem<T>& items) {
  std::vector<T> rows;
  for (unsigned long i = 1; i <= items.GetCount(); ++i) rows.push_back(*items.GetValue(long(i)));
  EXPECT_EQ(items.GetValue(0), nullptr);
  EXPECT_EQ(items.GetValue(long(items.GetCount() + 1)), nullptr);
  return rows;
}

// Flattens each size to its width followed by its height, so a table of 12 sizes gives 24 numbers.
// Swapped sides or a shifted row then show up as a difference in the list.
std::vector<UInt32> Sides(const TItem<SPaperSize>& items) {
  std::vector<UInt32> sides;
  for (const SPaperSize& p : Rows(items)) sides.insert(sides.end(), {p.width, p.height});
  return sides;
}

long MenuItems(SInt16 id) {
  MenuRef menu = GetMenu(id);
  // A menu that can't be loaded counts as -1, which no table's row count can equal, so the
  // comparison fails instead of taking it for an empty menu.
  const long count = menu ? CountMenuItems(menu) : -1;
  DisposeMenu(menu);
  return count;
}

using Modes = std::vector<EColorMode>;
using Longs = std::vector<unsigned long>;

// The film holder tables are checked where they are built.
TEST(ValueTables, EveryTableHoldsItsRowsInMenuOrder) {
  const EColorMode bw = kColorModeBlackWhite, g8 = kColorModeGray8, g16 = kColorModeGray16,
                   c8 = kColorModeColor8, c16 = kColorModeColor16;
  // The order matters as much as the content, because a popup's value is the row number. 8-bit
  // colour is row 3 here but row 2 in sMultiColoFilmColorModeItems, so a position means nothing
  // without its table.
  EXPECT_EQ(Rows(CAdvMain::sStdColorModeItems), (Modes{bw, g8, c8}));
  EXPECT_EQ(Rows(CAdvMain::sColorModeItems), (Modes{bw, g8, c8, c16}));
  EXPECT_EQ(Rows(CAdvMain::sColoFilmColorModeItems), (Modes{g8, g16, c8, c16}));
  EXPECT_EQ(Rows(CAdvMain::sMultiColoFilmColorModeItems), (Modes{g8, c8}));
  EXPECT_EQ(Rows(CAdvMain::sMonoFilmColorModeItems), (Modes{g8, g16}));
  EXPECT_EQ(Rows(CAdvMain::sMultiMonoFilmColorModeItems), (Modes{g8}));
  EXPECT_EQ(Rows(CAdvMain::sResolutionItemsPlat), (Longs{75, 100, 150, 200, 300, 400, 600, 1200}));
  EXPECT_EQ(Rows(CAdvMain::sResolutionItems), (Longs{75, 150, 300, 600, 1200, 2400}));
  // Rows 2 to 5 all hold 1, so the value alone can't tell which of those four rows was chosen.
  EXPECT_EQ(Rows(CAdvMain::sImageSourceItems), (Longs{0, 1, 1, 1, 1}));
  EXPECT_EQ(Rows(CAdvMain::sFilmTypeItems), (Longs{0, 1, 2, 3}));
  EXPECT_EQ(Rows(CAdvMain::sUnitsItems), (Longs{0, 1, 5}));
  // On comes first, so position 1 means 1 and position 2 means 0; the position can't be used as
  // the flag itself.
  EXPECT_EQ(Rows(CAdvMain::sOnOffItems), (Longs{1, 0}));
  EXPECT_EQ(Rows(CAdvMain::sSupportedFilmSizeItems), (Longs{0, 1, 2, 3, 4, 5, 6, 7}));
  EXPECT_EQ(
      Rows(CAdvMain::sRemoveDustItems),
      (std::vector<ERemoveDust>{ERemoveDust(0), ERemoveDust(1), ERemoveDust(2), ERemoveDust(3)}));
  // The values run down while the positions run up: position p holds 4 - p, so the first row is 3
  // and the fourth is 0.
  EXPECT_EQ(Rows(CAdvMain::sGercCTableItems),
            (std::vector<EGercC>{EGercC(3), EGercC(2), EGercC(1), EGercC(0)}));
  EXPECT_EQ(Rows(CAdvMain::sGercGTableItems),
            (std::vector<EGercG>{EGercG(3), EGercG(2), EGercG(1), EGercG(0)}));
  EXPECT_EQ(Rows(CAdvMain::sSupportedSizeItems),
            (std::vector<UInt32>{53, 16, 14, 24, 25, 2, 1, 3, 0, 4, 6, 11}));
  EXPECT_EQ(Rows(CAdvMain::sSupportedSizeItemsJap),
            (std::vector<UInt32>{53, 7, 5, 16, 14, 13, 22, 24, 25, 2, 1, 3, 0, 6, 11}));
  // Width and height in 1/1200 inch, one flat list.
  EXPECT_EQ(Sides(CAdvMain::sPaperSizeItems),
            (std::vector<UInt32>{4252,  2600,  4800,  7200,  7200,  4800,  6993,  9922,
                                 9922,  6993,  8600,  12142, 9922,  14032, 10208, 13200,
                                 10208, 14032, 10205, 16800, 12142, 17197, 14032, 19843}));
  EXPECT_EQ(
      Sides(CAdvMain::sPaperSizeJapItems),
      (std::vector<UInt32>{4252, 2600,  4205,  6000,  6000,  4205,  4725,  6993,  6993,  4725,
                           6000, 8410,  8410,  6000,  6993,  9922,  9922,  6993,  8600,  12142,
                           9922, 14032, 10208, 13200, 10208, 14032, 12142, 17197, 14032, 19843}));
  EXPECT_EQ(CAdvMain::sStdColorModeItems.GetIndex(kColorModeColor16), -1) << "absent";
}

class ColorModeTest : public PanelTest {};

TEST_F(ColorModeTest, EachColourModeTableHasItsMenuByTheSensorWithOneItemARow) {
  BuildPanel();
  struct Case {
    // The table and the sensor flag are the two inputs of ColorModeMenuFor; menu is the resource
    // it must answer with.
    TItem<EColorMode>* items;
    bool ccd;
    ResIDT menu;
  };
  // The two glass tables have a separate menu for each sensor kind, while the colour film tables
  // use one menu for both. The flag must therefore make no difference in the last four rows.
  const Case cases[] = {
      {&CAdvMain::sStdColorModeItems, true, 16025},
      {&CAdvMain::sStdColorModeItems, false, 16024},
      {&CAdvMain::sColorModeItems, true, 16023},
      {&CAdvMain::sColorModeItems, false, 16022},
      {&CAdvMain::sColoFilmColorModeItems, true, 16018},
      {&CAdvMain::sColoFilmColorModeItems, false, 16018},
      {&CAdvMain::sMultiColoFilmColorModeItems, true, 16034},
      {&CAdvMain::sMultiColoFilmColorModeItems, false, 16034},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.menu);
    EXPECT_EQ(CAdvMain::ColorModeMenuFor(c.items, c.ccd), c.menu);
    // A menu with more items than its table has rows would let a position be chosen for which
    // GetValue gives null, and one with fewer would hide a row.
    EXPECT_EQ(MenuItems(c.menu), long(c.items->GetCount()));
  }
  EXPECT_EQ(MenuItems(16030), long(CAdvMain::sResolutionItemsPlat.GetCount()));
  EXPECT_EQ(MenuItems(16002), long(CAdvMain::sResolutionItems.GetCount()));
  // Multiple crop offers the glass's rows up to its bound of 300 dpi.
  EXPECT_EQ(MenuItems(16012), CAdvMain::sResolutionItemsPlat.GetIndex(300));
  EXPECT_EQ(MenuItems(16042), long(CAdvMain::sUnitsItems.GetCount()));

  // The panel picks the table by the source, the preference and multiple crop.
  struct Pick {
    // A lightPath of 0 is the glass and 1 is film; sixteen is the value given to the
    // kCapApplyHighBit preference.
    UInt32 lightPath, sixteen;
    bool multiCrop;
    TItem<EColorMode>* items;
  };
  // On the glass, multiple crop outweighs the preference: the third row asks for 16 bits and still
  // gets the table without them. On film, turning the preference off selects the table with only
  // the two 8-bit modes.
  const Pick picks[] = {
      {0, 1, false, &CAdvMain::sColorModeItems},
      {0, 0, false, &CAdvMain::sStdColorModeItems},
      {0, 1, true, &CAdvMain::sStdColorModeItems},
      {1, 1, false, &CAdvMain::sColoFilmColorModeItems},
      {1, 0, false, &CAdvMain::sMultiColoFilmColorModeItems},
  };
  auto* popup = dynamic_cast<LPopupButton*>(page->FindPaneByID(Fcc("aCMd")));
  CImageView* view = CVellumixUITestAccess::MainView(w);
  // The popup's menu depends on the device in use, so the expected menu is worked out from the
  // device type instead of being fixed to one sensor.
  const bool ccd = CScanner::GetDeviceType(kDeviceField1) != 0;
  for (const Pick& p : picks) {
    // Both settings and the view's crop mode must be in place before DoAdjustColorMenu, which
    // chooses the table from them and gives the popup the matching menu.
    SetValue(ICAP_LIGHTPATH, p.lightPath);
    SetValue(kCapApplyHighBit, p.sixteen);
    view->SetMultiCropMode(p.multiCrop, false);
    main->DoAdjustColorMenu(false);
    EXPECT_EQ(main->GetColorModeItems(), p.items);
    EXPECT_EQ(popup->GetMenuID(), CAdvMain::ColorModeMenuFor(p.items, ccd));
  }
  view->SetMultiCropMode(false, false);
}

TEST_F(ColorModeTest, TheStatusAreaShowsTheModesIconAndTheChosenItemOfThePagesPopup) {
  BuildPanel();
  CIconDB* icons = CIconDB::GetIconDB();
  ASSERT_NE(icons, nullptr);
  auto* icon = dynamic_cast<LControlPane*>(w->FindPaneByID(Fcc("stCI")));
  ASSERT_NE(icon, nullptr);
  SetValue(ICAP_LIGHTPATH, 0);
  SetValue(kCapApplyHighBit, 1);
  main->DoAdjustColorMenu(false);
  struct Case {
    EColorMode mode;
    long position;
    long iconID;
    const char* text;
  };
  // The two colour modes share icon 20200, so only the text tells them apart.
  const Case cases[] = {{kColorModeBlackWhite, 1, 20206, "Black and White"},
                        {kColorModeGray8, 2, 20205, "8-bit Greyscale"},
                        {kColorModeColor8, 3, 20200, "24-bit Colour"},
                        {kColorModeColor16, 4, 20200, "48-bit Colour"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The setting and the popup are set separately because StatusColorMode takes the icon from the
    // mode and the text from the popup's chosen item. Setting just one would leave the status area
    // showing a mixture.
    SetValue(kCapColorMode, c.mode);
    UUI::SetValue(page, Fcc("aCMd"), c.position);
    main->StatusColorMode();
    ControlButtonContentInfo content{};
    icon->GetDataTag(0, kControlIconContentTag, sizeof content, &content, nullptr);
    EXPECT_EQ(content.u.iconRef, icons->GetIcon(c.iconID));
    EXPECT_EQ(Text(w, "stCM"), c.text);
  }
  // Simple mode names the simple page's image source instead.
  CVellumixUITestAccess::SetStartFlags(w, false, false, false);
  main->StatusColorMode();
  Str255 source = {};
  UUI::GetMenuInfoText(w, Fcc("sIms"), source, 0);
  EXPECT_EQ(Text(w, "stCM"), vx::TextOfPString(source));
}

TEST_F(ColorModeTest, TheStatusAreaLooksAsItsPictureInEachKindOfMode) {
  BuildPanel();
  w->Show();
  w->Activate();
  // The tab control and the panel view are each switched to 2, so that the tab and the page behind
  // it agree in the picture.
  dynamic_cast<LControl*>(w->FindPaneByID(CVellumixUI::kPageTabsID))->SetValue(2);
  dynamic_cast<LMultiPanelView*>(w->FindPaneByID(CVellumixUI::kPagesViewID))->SwitchToPanel(2);
  SetValue(ICAP_LIGHTPATH, 0);
  SetValue(kCapApplyHighBit, 1);
  main->DoAdjustColorMenu(false);
  for (auto [mode, position, name] :
       {std::tuple{kColorModeBlackWhite, 1L, "black_white"},
        std::tuple{kColorModeGray8, 2L, "grey"}, std::tuple{kColorModeColor8, 3L, "colour"}}) {
    SetValue(kCapColorMode, mode);
    UUI::SetValue(page, Fcc("aCMd"), position);
    main->StatusColorMode();
    // Refresh only marks the window as needing to be drawn; UpdatePort draws it at once, so the
    // comparison sees the new mode and not the previous one.
    w->Refresh();
    w->UpdatePort();
    EXPECT_TRUE(s->MatchesGolden(w, std::string("core/advanced/tests/golden/status_") + name));
  }
}

TEST_F(ColorModeTest, TheColourSettingIsKeptWhileAGreyModeIsInUseOnTheGlass) {
  BuildPanel();
  SetValue(ICAP_LIGHTPATH, 0);
  SetValue(kCapApplyHighBit, 1);
  main->DoAdjustColorMenu(false);
  SetValue(kCapColorMode, kColorModeColor8);
  SetValue(kCapColorSetting, kColorSettingUserOnly);
  SetValue(kCapTempGBWColorSetting, kColorSettingColorSync);
  // Position 2 is 8-bit grey in the four-row glass table. Leaving colour puts its setting away in
  // kCapTempColorSetting and brings in the one kept for grey in kCapTempGBWColorSetting.
  main->OnColorMode(2, false, true);  // grey
  EXPECT_EQ(Value(kCapColorMode), UInt32(kColorModeGray8));
  EXPECT_EQ(Value(kCapTempColorSetting), UInt32(kColorSettingUserOnly));
  EXPECT_EQ(Value(kCapColorSetting), UInt32(kColorSettingColorSync)) << "grey's own";
  main->OnColorMode(1, false, true);  // black and white
  EXPECT_EQ(Value(kCapColorSetting), 0u);
  // The colour setting has to survive two changes: the step from grey to black and white must not
  // overwrite the kept value with grey's setting, or this return would bring back the wrong one.
  main->OnColorMode(3, false, true);  // colour again
  EXPECT_EQ(Value(kCapColorSetting), UInt32(kColorSettingUserOnly));
  EXPECT_EQ(UUI::GetValue(page, Fcc("aCMd")), 3);

  // Choosing the mode already set only refreshes its information row.
  main->OnColorMode(3, false, true);
}

TEST_F(ColorModeTest, WithoutTheSixteenBitPreferenceASixteenBitModeBecomesItsEightBitTwin) {
  BuildPanel();
  SetValue(ICAP_LIGHTPATH, 0);
  SetValue(kCapApplyHighBit, 0);
  SetValue(kCapColorMode, kColorModeColor16);
  main->DoAdjustColorMenu(true);
  EXPECT_EQ(Value(kCapColorMode), UInt32(kColorModeColor8));
  EXPECT_EQ(main->GetColorModeItems(), &CAdvMain::sStdColorModeItems);
  EXPECT_EQ(UUI::GetValue(page, Fcc("aCMd")), 3);

  // A mode the table lacks (grey 16 bits on the glass) takes its twin's row,
  // never one outside the table.
  SetValue(kCapApplyHighBit, 1);
  // This switches to the table with black and white, 8-bit grey, 8-bit colour and 16-bit colour.
  // Looking up 16-bit grey there gives no row, so AdjustColorMode must change the setting as well
  // as the popup, here to row 2.
  main->DoAdjustColorMenu(false);
  SetValue(kCapColorMode, kColorModeGray16);
  main->AdjustColorMode();
  EXPECT_EQ(Value(kCapColorMode), UInt32(kColorModeGray8));
  EXPECT_EQ(UUI::GetValue(page, Fcc("aCMd")), 2);
}

TEST_F(ColorModeTest, EachImageSourceRemembersItsOwnColourMode) {
  BuildPanel();
  SetValue(kCapApplyHighBit, 1);
  SetValue(kCapFilmType, 0);
  SetValue(ICAP_LIGHTPATH, 0);
  main->DoAdjustColorMenu(false);
  // kCapColorMode is the mode in use, here the glass's, and kCapColorColorMode is the one
  // remembered for colour film. They differ so that the exchange can be seen in both directions.
  SetValue(kCapColorMode, kColorModeColor16);
  SetValue(kCapColorColorMode, kColorModeGray8);
  // The popup starts at 0, which is no row, so the later check proves that the change of source
  // filled it in.
  UUI::SetValue(page, Fcc("aFSz"), 0);

  SetValue(ICAP_LIGHTPATH, 1);
  main->DoAdjustColorMenu(false);
  // The first argument is the source being left: 0 when going from glass to film, 1 on the way
  // back. The glass's mode is stored in kCapColorRefMode and film's takes its place.
  main->SetResolutionType(0, 0);
  EXPECT_EQ(Value(kCapColorRefMode), UInt32(kColorModeColor16));
  EXPECT_EQ(Value(kCapColorMode), UInt32(kColorModeGray8)) << "colour film's";
  // The popup shows a row, not the stored size: the table holds 0 to 7, so size 3 is row 4. A size
  // outside the table would give -1 and fail the next check.
  const long filmSize = CAdvMain::sSupportedFilmSizeItems.GetIndex(UInt32(Value(kCapFilmSize)));
  EXPECT_GE(filmSize, 1) << "film came in: the film size is a row of its table";
  EXPECT_EQ(UUI::GetValue(page, Fcc("aFSz")), filmSize) << "and its popup shows it";

  SetValue(ICAP_LIGHTPATH, 0);
  main->DoAdjustColorMenu(false);
  main->SetResolutionType(1, 0);
  EXPECT_EQ(Value(kCapColorColorMode), UInt32(kColorModeGray8));
  EXPECT_EQ(Value(kCapColorMode), UInt32(kColorModeColor16)) << "the glass's again";
  EXPECT_EQ(UUI::GetValue(page, Fcc("aCMd")), 4);
}

// Counts the renderings of the whole image that are not held back.
class CountingImage : public CImage {
 public:
  using CImage::CImage;
  OSErr ImageProcessing(long firstRow, long endRow, unsigned char applyFirstGamma,
                        unsigned char drawPartial) override {
    // Only a pass over the full height with the refresh lock at zero counts; for a 40-row image,
    // rows 0 to 20 would not. The base class does its work either way, so counting doesn't change
    // the result.
    if (firstRow == 0 && endRow == GetHeight() && GetRefreshLock()->Get() == 0) ++renders;
    return CImage::ImageProcessing(firstRow, endRow, applyFirstGamma, drawPartial);
  }
  int renders = 0;
};

TEST_F(ColorModeTest, AChangeOfKindResetsTheThresholdDropsPendingRendersAndRendersEachImageOnce) {
  BuildPanel();
  SetValue(ICAP_LIGHTPATH, 0);
  SetValue(kCapApplyHighBit, 1);
  main->DoAdjustColorMenu(false);
  SetValue(kCapColorMode, kColorModeColor8);
  CImageView* view = CVellumixUITestAccess::MainView(w);
  CountingImage image(Rect{0, 0, 40, 30}, 300, 8, 3, 0, kImageReflective, 0);
  // The rectangle is given as top, left, bottom, right, so the image is 40 rows high and 30 wide,
  // and the buffer needs 40 times the row bytes.
  std::vector<UInt8> raw(size_t(image.GetRowBytes()) * 40, 0x80);
  image.SetRawData(0, 40, raw.data());
  view->SetImage(&image);
  // The same image is both the view's and the window's preview, so the count of one below also
  // shows that it isn't rendered once for each role.
  CVellumixUITestAccess::SetPreview(w, &image);
  CMessageSender& queue = *CMessageSender::GetCurrentSender();
  queue.RemoveMessage(-1, true);
  queue.PostMessage(nullptr, 1103, 0, 0, 0);
  queue.PostMessage(nullptr, 1000, 0, 0, 0);
  // The check of the reset tells something only while this value differs from the setting's
  // default.
  SetValue(ICAP_THRESHOLD, 200);

  main->OnColorMode(2, true, true);  // colour to grey
  EXPECT_EQ(image.GetColorMode(), kColorModeGray8);
  EXPECT_EQ(image.renders, 1);
  EXPECT_EQ(Value(ICAP_THRESHOLD),
            UInt32(CCapMgr::GetCapDefaultValue(ICAP_THRESHOLD, TWTY_UINT32)));
  EXPECT_FALSE(queue.ContainsMessage(1103, nullptr, nullptr));
  EXPECT_FALSE(queue.ContainsMessage(1000, nullptr, nullptr));

  // The count starts again, so the second change is measured alone.
  image.renders = 0;
  main->OnColorMode(1, true, true);  // grey to black and white
  EXPECT_EQ(image.GetColorMode(), kColorModeBlackWhite);
  EXPECT_EQ(image.renders, 1);
  // The image lives on this test's stack, while the window belongs to the fixture and outlives it.
  // Both pointers are cleared here so that the window's teardown doesn't reach a destroyed image.
  view->SetImage(nullptr);
  CVellumixUITestAccess::SetPreview(w, nullptr);
}

}  // namespace
