// The item trees behind the image-source, purpose and output-size menus:
// the items' own operations, the built-in rows and the trees the advanced
// panel's input controller makes of them under each interface language.

#include <gtest/gtest.h>
#include <limits.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/advanced/AdvItems.h"
#include "core/advanced/CAdvMain.h"
#include "core/device/CScanner.h"
#include "core/mainwindow/CSimItem.h"
#include "core/mainwindow/tests/MainWindowFixture.h"
#include "core/mainwindow/tests/StoredSizeSwap.h"
#include "platform/files/Files.h"
#include "platform/folders/Folders.h"
#include "platform/memory/Memory.h"
#include "platform/resources/Resources.h"
#include "platform/uitest/TestSession.h"
#include "platform/windowmgr/Menus.h"

namespace {

// Turns a Pascal string into a std::string: byte 0 holds the length and the characters follow it,
// so the text is cut by that count and needs no terminator.
std::string Text(const unsigned char* pstr) {
  return std::string(reinterpret_cast<const char*>(pstr + 1), pstr[0]);
}

// The reverse of Text. The length must fit the one leading byte, so text may hold at most 255
// characters. Where a call passes PString(...).data(), the bytes live only until that full
// statement ends.
std::vector<unsigned char> PString(const std::string& text) {
  std::vector<unsigned char> p(text.size() + 1);
  p[0] = static_cast<unsigned char>(text.size());
  std::memcpy(p.data() + 1, text.data(), text.size());
  return p;
}

// Builds a row with no name index and no sub-item mask. The type of a value literal matters: the
// tests read 300U back with GetULong and 4252.5 with GetDouble.
SSimItemDesc Row(UInt32 id, const std::string& name = "", UDataType v1 = 0.0, UDataType v2 = 0.0,
                 UDataType v3 = 0U) {
  return SSimItemDesc(id, 0, PString(name).data(), v1, v2, v3, 0);
}

// Lists the ids in the order the item keeps its sub-items. The list counts from 1, so the loop
// runs from 1 through the count; with no sub-items the result is empty. The item must not be null.
std::vector<UInt32> SubItemIDs(CSimItem* item) {
  std::vector<UInt32> ids;
  for (SInt32 i = 1; i <= item->GetSubItemCount(); ++i)
    ids.push_back((*item->GetSubItems())[i]->GetItemID());
  return ids;
}

// Shows an id as the tables write it, for failure messages. "0x", eight digits and the terminator
// take 11 of the 16 bytes.
std::string Hex(UInt32 id) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", id);
  return text;
}

// Constructing an item is enough to register it in the static list CSimItem::sSimItems, which
// outlives a test. SetUp therefore insists on an empty list, since a leftover item would answer
// the searches first, and TearDown deletes what the test made with new.
struct ItemOps : ::testing::Test {
  void SetUp() override { ASSERT_EQ(CSimItem::sSimItems.GetCount(), 0); }
  void TearDown() override { CSimItem::Release(); }
};

// The names are chosen for the characters that AppendMenu would interpret: a leading hyphen, a
// semicolon, "<" and "/" must all arrive as plain text. Only the name "(-" becomes a divider.
TEST_F(ItemOps, MenusShowNamesAsTextSeparatorsAsDividersAndPositionsMatchGetIndex) {
  auto* purpose = new CPurposeItem(Row(0xA0000001));
  auto* free = new COutputSizeItem(Row(0x4B000001, "Free"));
  auto* hyphen = new COutputSizeItem(Row(0x47000002, "-5 x 7"));
  auto* divider = new COutputSizeItem(Row(0, "(-"));
  auto* meta = new COutputSizeItem(Row(0x47000003, "A4; <B/C"));
  for (CSimItem* item : {static_cast<CSimItem*>(free), static_cast<CSimItem*>(hyphen),
                         static_cast<CSimItem*>(divider), static_cast<CSimItem*>(meta)})
    purpose->AddSubItem(item);

  MenuRef menu = NewMenu(300, PString("Sizes").data());
  // A row from before the build: the count of 4 below would be 5 if BuildMenu added to the menu
  // instead of replacing its rows.
  AppendMenu(menu, PString("stale").data());
  purpose->BuildMenu(menu, 0);
  ASSERT_EQ(CountMenuItems(menu), 4);
  struct Entry {
    CSimItem* item;
    const char* text;
    bool separator;
    bool enabled;
  };
  const Entry entries[] = {{free, "Free", false, true},
                           {hyphen, "-5 x 7", false, true},
                           {divider, "", true, false},
                           {meta, "A4; <B/C", false, true}};
  for (MenuItemIndex at = 1; at <= 4; ++at) {
    const Entry& e = entries[at - 1];
    SCOPED_TRACE(at);
    Str255 text;
    GetMenuItemText(menu, at, text);
    // A divider is known by its attribute alone; its text is not compared.
    if (!e.separator) EXPECT_EQ(Text(text), e.text);
    MenuItemAttributes attributes = 0;
    GetMenuItemAttributes(menu, at, &attributes);
    EXPECT_EQ((attributes & kMenuItemAttrSeparator) != 0, e.separator);
    EXPECT_EQ(IsMenuItemEnabled(menu, at) != 0, e.enabled);
    // Each row carries the pointer of its item as its reference constant, which leads from a menu
    // position back to the item.
    URefCon refCon = 0;
    GetMenuItemRefCon(menu, at, &refCon);
    EXPECT_EQ(refCon, URefCon(e.item));
    // GetIndex takes an item id and answers a position counted from 1, the same numbering as the
    // menu's. The divider has id 0 and is still found, at 3; the result 0 is kept for an id that
    // is not listed.
    EXPECT_EQ(purpose->GetIndex(long(e.item->GetItemID())), at);
  }
  EXPECT_EQ(purpose->FindSubItem(0x47000003), meta);
  EXPECT_EQ(purpose->GetIndex(0x47000009), 0);

  // Without sub-items the menu is emptied.
  free->BuildMenu(menu, 0);
  EXPECT_EQ(CountMenuItems(menu), 0);
  DisposeMenu(menu);
}

// The three-argument search wants the category bit in the id and the masked id equal to the last
// argument. Both sizes have low id 1 and bit 0x40000000, so the one registered first wins. Bit
// 0x04000000 is set in 0x47000001 but not in 0x4B000001, so that search passes over the built-in
// size. With one argument the whole id must match.
TEST_F(ItemOps, SearchesAnswerTheFirstRegisteredMatchOrNull) {
  EXPECT_EQ(CSimItem::FindItem(0x40000000, 0x00FFFFFF, 1), nullptr);
  auto* builtIn = new COutputSizeItem(Row(0x4B000001));
  auto* purpose = new CPurposeItem(Row(0xA0000001));
  auto* custom = new COutputSizeItem(Row(0x47000001));  // a custom size, low id 1 too
  EXPECT_EQ(CSimItem::FindItem(0x40000000, 0x00FFFFFF, 1), builtIn);
  EXPECT_EQ(CSimItem::FindItem(0x04000000, 0x00FFFFFF, 1), custom);
  EXPECT_EQ(CSimItem::FindItem(0x40000000, 0x00FFFFFF, 2), nullptr);
  EXPECT_EQ(CSimItem::FindItem(0xA0000001), purpose);
  EXPECT_EQ(CSimItem::FindItem(0xA0000002), nullptr);

  CSimItem parent;  // on the stack, as the simple page gathers its sources
  // Matches are added in the order of their registration. The purpose 0xA0000001 lacks bit
  // 0x40000000 and stays out.
  CSimItem::FindItemByCategory(0x40000000, &parent);
  EXPECT_EQ(SubItemIDs(&parent), (std::vector<UInt32>{0x4B000001, 0x47000001}));
  parent.RemoveSubItem(builtIn);
  EXPECT_EQ(SubItemIDs(&parent), (std::vector<UInt32>{0x47000001}));
}

// What value1 means depends on the kind of item: for a purpose it is the resolution, for an image
// source a set of flags. Flag 0x004 alone answers as black and white and nothing else asked here,
// while 0x701 has that bit clear and answers both USM and descreen.
TEST_F(ItemOps, TheKindsAnswerFromTheirIdAndFlagBits) {
  CPurposeItem print(Row(0xA0000001, "", 300U));
  CPurposeItem screen(Row(0xA3000002));
  CPurposeItem panel(Row(0xA0000008));
  CPurposeItem third(Row(0x23000004));
  EXPECT_TRUE(print.IsPrintItem() && !print.IsScreenItem() && print.IsSupportCustomMenu());
  EXPECT_EQ(print.GetResolution(), 300u);
  EXPECT_TRUE(screen.IsScreenItem() && !screen.IsPrintItem());
  EXPECT_TRUE(panel.EitherPurpose() && !panel.IsPrintItem() && !panel.IsScreenItem());
  EXPECT_FALSE(third.IsSupportCustomMenu());

  CImageSourceItem bw(Row(0x11000004, "", 0x004U));
  CImageSourceItem printed(Row(0x11000002, "", 0x701U));
  EXPECT_TRUE(bw.IsBW() && !bw.IsGray() && !bw.IsUSM() && !bw.IsDescreen());
  EXPECT_TRUE(printed.IsUSM() && printed.IsDescreen() && !printed.IsBW());

  COutputSizeItem size(Row(0x4F000003, "", 10.0, 20.0, 5U));
  EXPECT_TRUE(size.IsCustomItem() && size.IsFreeCropItem());
  EXPECT_FALSE(COutputSizeItem::IsCustomItem(0x4B000001));
  // SwapWH only flips a mode, so a second call undoes the first, and GetWidth still answers the
  // unswapped 10.0. ResetSwapWH clears the mode.
  size.SwapWH();
  EXPECT_TRUE(size.GetSwapMode());
  EXPECT_EQ(size.GetWidth(), 10.0) << "a swap leaves the sizes";
  size.SwapWH();
  EXPECT_FALSE(size.GetSwapMode());
  size.SwapWH();
  size.ResetSwapWH();
  EXPECT_FALSE(size.GetSwapMode());
}

TEST_F(ItemOps, AFlattenedSizeReadsBackEqualAndItsNameNeverPassesTheField) {
  COutputSizeItem size(Row(0x47000005, "Card", 4252.5, 2600.25, 1U));
  size.SetPourType(kPourTypePrint);
  SAdvItemDesc stored;
  // Fills the record with a pattern first, so that a field Flatten leaves unwritten shows up as
  // 0xEE rather than passing for zero.
  std::memset(&stored, 0xEE, sizeof stored);
  size.Flatten(&stored);
  EXPECT_EQ(stored.nameIndex, 0);
  EXPECT_EQ(stored.subItemMask, 0u);
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&stored);
  EXPECT_EQ(bytes[0], 0x47) << "big-endian";
  for (int i = 92; i < 96; ++i) EXPECT_EQ(bytes[i], 0) << i;

  const SAdvItemDesc host = StoredSizeToHost(stored);
  EXPECT_EQ(host.itemID, 0x47000005u);
  EXPECT_EQ(Text(host.name), "Card");
  EXPECT_EQ(host.value1.GetDouble(), 4252.5);
  EXPECT_EQ(host.value2.GetDouble(), 2600.25);
  EXPECT_EQ(host.value3.GetULong(), 1u);
  EXPECT_EQ(host.pourType, kPourTypePrint);

  // One level back: the size's own fields, not the id or the pour type.
  SSimItemDesc partial;
  // The stored record begins with the fields of SSimItemDesc, so its first part can be copied into
  // one. FlattenSwapBigToHost then turns the values into host order but leaves itemID as stored:
  // on a little-endian machine 0x47000005 still reads as 0x05000047.
  std::memcpy(&partial, &stored, sizeof partial);
  size.FlattenSwapBigToHost(partial);
  EXPECT_EQ(partial.value1.GetDouble(), 4252.5);
  EXPECT_EQ(partial.value3.GetULong(), 1u);
  EXPECT_EQ(partial.itemID, stored.itemID);

  // A 255-character name is cut to the record's 63.
  std::vector<unsigned char> longName = PString(std::string(255, 'n'));
  size.SetItemName(longName.data());
  Str255 name;
  EXPECT_EQ(Text(size.GetItemName(name)).size(), 255u);
  // Sixteen guard bytes behind the record catch a write past its end. A name that overran its
  // field but stayed inside the record would instead spoil value1, which is read back below.
  std::vector<unsigned char> guarded(sizeof(SAdvItemDesc) + 16, 0xEE);
  size.Flatten(reinterpret_cast<SAdvItemDesc*>(guarded.data()));
  const auto* record = reinterpret_cast<const SAdvItemDesc*>(guarded.data());
  EXPECT_EQ(Text(record->name), std::string(63, 'n'));
  EXPECT_EQ(StoredSizeToHost(*record).value1.GetDouble(), 4252.5)
      << "the fields after the name stand";
  for (size_t i = sizeof(SAdvItemDesc); i < guarded.size(); ++i) EXPECT_EQ(guarded[i], 0xEE);
}

// The size is listed under both purposes, and the source lists both of them, so deleting along the
// sub-item lists would reach the size twice. TearDown calls Release again, which must accept the
// emptied list.
TEST_F(ItemOps, ReleaseDeletesEveryItemOnceWhereverItIsListed) {
  auto* size = new COutputSizeItem(Row(0x43000100));
  auto* print = new CPurposeItem(Row(0xA0000001));
  auto* screen = new CPurposeItem(Row(0xA3000002));
  auto* source = new CImageSourceItem(Row(0x11000001));
  print->AddSubItem(size);
  screen->AddSubItem(size);
  source->AddSubItem(print);
  source->AddSubItem(screen);
  CSimItem::Release();  // AddressSanitizer: a second delete or a leak fails
  EXPECT_EQ(CSimItem::sSimItems.GetCount(), 0);
}

// ---- The built-in rows and their trees ----

TEST(ItemTables, TheOutputSizeRowsHoldTheirIdsSizesAndNoUnits) {
  // Screen rows hold pixels, such as 640 x 480. The print row 0x42000010, named "4 x 6 in" in
  // English, holds 4800 x 7200, which is 1200 to the inch. The rows carry no name text, only an
  // index, and their units are set later, when a purpose takes the size.
  struct Size {
    UInt32 id;
    SInt32 nameIndex;
    double width;
    double height;
  };
  // clang-format off
  const Size sizes[sOutputSizeItemCount] = {
      {0x4B000001, 1, 0, 0},         {0x43002000, 14, 128, 128},    {0x43004000, 9, 640, 480},
      {0x43008000, 10, 800, 600},    {0x43010000, 11, 1024, 768},   {0x43020000, 15, 1280, 1024},
      {0x43040000, 12, 1600, 1200},  {0x43080000, 13, 2048, 1536},  {0x43100000, 16, 2272, 1704},
      {0x43200000, 17, 2592, 1944},  {0x41000002, 18, 4252, 2600},  {0x41000004, 2, 6000, 4205},
      {0x41000008, 3, 8410, 6000},   {0x42000010, 4, 4800, 7200},   {0x41000020, 5, 4725, 6993},
      {0x43000040, 19, 6993, 9922},  {0x43000080, 20, 8600, 12142}, {0x43000100, 6, 9922, 14032},
      {0x43000200, 7, 10208, 13200}, {0x42000400, 21, 10205, 16800},
      {0x43000800, 22, 12142, 17197}, {0x43001000, 23, 14032, 19843},
  };
  // clang-format on
  for (long i = 0; i < sOutputSizeItemCount; ++i) {
    const SSimItemDesc& row = sOutputSizeItemDesc[i];
    SCOPED_TRACE(i + 1);
    EXPECT_EQ(row.itemID, sizes[i].id);
    EXPECT_EQ(row.nameIndex, sizes[i].nameIndex);
    EXPECT_EQ(row.name[0], 0);
    EXPECT_EQ(row.value1.GetDouble(), sizes[i].width);
    EXPECT_EQ(row.value2.GetDouble(), sizes[i].height);
    EXPECT_EQ(row.value3.GetDouble(), 0.0) << "units 0 on any machine";
    EXPECT_EQ(row.subItemMask, 0u);
  }
  EXPECT_EQ(sPurposeItemDesc[1].value1.GetULong(), 300u);
  EXPECT_EQ(sImageSourceItemDesc[5].itemID, 0x1A000020u);
}

// The advanced panel's controller on the driver's resources, with another
// interface language over them when one is given.
class ItemTrees : public ::testing::Test {
 protected:
  // The language file has to be open before the controller is made, because constructing CAdvMain
  // already builds the trees for the language it finds. With null the driver's own language
  // stands.
  void Build(const char* language) {
    if (language) OverLanguage(language);
    main = std::make_unique<CAdvMain>(nullptr);
  }
  // The controller goes before the items its trees are made of, and the language file closes last.
  // Each step accepts having been done already, so a test may call this between two builds and the
  // framework once more at the end.
  void TearDown() override {
    main.reset();
    CSimItem::Release();
    if (languageFile_ > 0) CloseResFile(languageFile_);
    languageFile_ = 0;
  }

  // Null when no item has the id or when the item found is not a purpose.
  static CPurposeItem* Purpose(UInt32 id) {
    return dynamic_cast<CPurposeItem*>(CSimItem::FindItem(id));
  }
  // Looks only among the purpose's own sub-items. This matters for the free size, of which several
  // items share one id: CSimItem::FindItem would answer the first one registered instead.
  static COutputSizeItem* SizeOf(CSimItem* purpose, UInt32 id) {
    return dynamic_cast<COutputSizeItem*>(purpose->FindSubItem(long(id)));
  }

  // Declared before main, so the resources are still open whenever the controller is destroyed.
  kit::TestSession s{"mainwindow_layouts.rsrc"};
  std::unique_ptr<CAdvMain> main;

 private:
  // A resource file in front of the chain naming the interface language.
  void OverLanguage(const char* language) {
    SInt32 dirID = 0;
    SInt16 vRef = 0;
    ASSERT_EQ(FindFolder(kUserDomain, kPreferencesFolderType, kCreateFolder, &vRef, &dirID), noErr);
    FSSpec fileSpec;
    std::vector<unsigned char> fileName = PString(std::string(language) + ".rsrc");
    FSMakeFSSpec(vRef, dirID, fileName.data(), &fileSpec);
    // The file may remain from an earlier test, so the result of creating it is not checked;
    // opening it decides.
    FSpCreateResFile(&fileSpec, 0, 0, smSystemScript);
    languageFile_ = FSpOpenResFile(&fileSpec, fsRdWrPerm);
    ASSERT_GT(languageFile_, 0);
    // Get1Resource looks only in the current file, the one just opened. A search of the whole
    // chain would find the driver's own list and leave the new file empty.
    if (Get1Resource('STR#', 17000)) return;  // kept from an earlier test
    // A string list starts with a big-endian 16-bit count, here 1, followed by Pascal strings.
    // "Japanese" gives 0, 1, 8 and the eight letters, 11 bytes in all.
    std::vector<unsigned char> list = {0, 1};
    std::vector<unsigned char> text = PString(language);
    list.insert(list.end(), text.begin(), text.end());
    Handle h = NewHandle(Size(list.size()));
    std::memcpy(*h, list.data(), list.size());
    // From here the resource file owns the handle, so it is not disposed of here. Closing the file
    // writes the list to disk.
    AddResource(h, 'STR#', 17000, PString("").data());
    ASSERT_EQ(ResError(), noErr);
  }

  // The reference number of the open language file; 0 when there is none, and negative after a
  // failed open, which is why TearDown closes only a positive one.
  SInt16 languageFile_ = 0;
};

TEST_F(ItemTrees, EnglishPrintOffersFreeFourBySixA4AndLetterInInchesAndFourSources) {
  Build(nullptr);  // the driver's language: "English"
  CPurposeItem* print = Purpose(0xA0000001);
  ASSERT_NE(print, nullptr);
  EXPECT_EQ(print->GetResolution(), 300u);
  EXPECT_EQ(SubItemIDs(print),
            (std::vector<UInt32>{0x4B000001, 0x42000010, 0x43000100, 0x43000200}));
  for (UInt32 id : SubItemIDs(print)) {
    EXPECT_EQ(SizeOf(print, id)->GetUnits(), kUnitInches) << Hex(id);
    EXPECT_EQ(SizeOf(print, id)->GetPourType(), kPourTypePrint) << Hex(id);
  }
  // The table row has an empty name and only name index 4, so this text was looked up for the
  // language.
  Str255 name;
  EXPECT_EQ(Text(SizeOf(print, 0x42000010)->GetItemName(name)), "4 x 6 in");

  // No film adapter without a scanner: the four sources of the glass.
  CSimItem sources;
  CSimItem::FindItemByCategory(0x10000000, &sources);
  EXPECT_EQ(SubItemIDs(&sources),
            (std::vector<UInt32>{0x11000001, 0x11000002, 0x11000004, 0x11000008}));
  // The third purpose, 0x23000004, hangs under the black and white source but not under
  // 0x11000001.
  EXPECT_EQ(SubItemIDs(CSimItem::FindItem(0x11000004)),
            (std::vector<UInt32>{0xA0000001, 0xA3000002, 0x23000004}));
  EXPECT_EQ(SubItemIDs(CSimItem::FindItem(0x11000001)),
            (std::vector<UInt32>{0xA0000001, 0xA3000002}));
}

TEST_F(ItemTrees, JapanesePrintOffersFreeAndTheMetricPhotoSizesAndA4) {
  Build("Japanese");
  CPurposeItem* print = Purpose(0xA0000001);
  ASSERT_NE(print, nullptr);
  EXPECT_EQ(print->GetResolution(), 300u);
  EXPECT_EQ(SubItemIDs(print),
            (std::vector<UInt32>{0x4B000001, 0x41000004, 0x41000008, 0x41000020, 0x43000100}));
  EXPECT_EQ(SizeOf(print, 0x41000004)->GetWidth(), 6000.0);
  EXPECT_EQ(SizeOf(print, 0x41000004)->GetUnits(), kUnitCentimeters);
  EXPECT_EQ(CSimItem::FindItem(0xA1000001), nullptr) << "both editions take the template's id";
}

// A language that is neither English nor Japanese takes the English choice of print sizes but
// measures them in centimeters.
TEST_F(ItemTrees, EachPurposeHasItsOwnFreeSizeAndUnlistedSizesStayBare) {
  Build("Deutsch");
  CPurposeItem* print = Purpose(0xA0000001);
  CPurposeItem* screen = Purpose(0xA3000002);
  CPurposeItem* third = Purpose(0x23000004);
  ASSERT_TRUE(print && screen && third);
  COutputSizeItem* printFree = SizeOf(print, 0x4B000001);
  COutputSizeItem* screenFree = SizeOf(screen, 0x4B000001);
  COutputSizeItem* thirdFree = SizeOf(third, 0x4B000001);
  // The search by id meets the size made from the table first, not the copies that the purposes
  // hold.
  COutputSizeItem* shared = dynamic_cast<COutputSizeItem*>(CSimItem::FindItem(0x4B000001));
  ASSERT_TRUE(printFree && screenFree && thirdFree && shared);
  EXPECT_NE(printFree, screenFree);
  EXPECT_NE(printFree, shared);
  EXPECT_EQ(printFree->GetUnits(), kUnitCentimeters) << "neither English nor Japanese";
  EXPECT_EQ(printFree->GetPourType(), kPourTypePrint);
  EXPECT_EQ(screenFree->GetUnits(), kUnitPixels);
  EXPECT_EQ(screenFree->GetPourType(), kPourTypeScreen);
  EXPECT_EQ(thirdFree->GetPourType(), 0u);
  EXPECT_EQ(thirdFree->GetUnits(), kUnitCentimeters);
  // Changing one copy and reading the other shows that they are separate items, not one item
  // listed twice.
  screenFree->SetUnits(kUnitInches);
  EXPECT_EQ(printFree->GetUnits(), kUnitCentimeters);
  EXPECT_EQ(shared->GetUnits(), 0u) << "the registered free size is nobody's";

  EXPECT_EQ(SubItemIDs(screen), (std::vector<UInt32>{0x4B000001, 0x43004000, 0x43008000, 0x43010000,
                                                     0x43040000, 0x43080000}));
  EXPECT_EQ(SizeOf(screen, 0x43004000)->GetUnits(), kUnitPixels);
  EXPECT_EQ(SubItemIDs(print),
            (std::vector<UInt32>{0x4B000001, 0x42000010, 0x43000100, 0x43000200}));
  EXPECT_EQ(SizeOf(print, 0x43000100)->GetUnits(), kUnitCentimeters);
  // Neither print nor screen lists these four, so nothing has given them units or a pour type.
  for (UInt32 id : {0x43002000u, 0x41000002u, 0x42000400u, 0x43001000u}) {
    auto* bare = dynamic_cast<COutputSizeItem*>(CSimItem::FindItem(id));
    ASSERT_NE(bare, nullptr) << Hex(id);
    EXPECT_EQ(bare->GetUnits(), 0u) << Hex(id);
    EXPECT_EQ(bare->GetPourType(), 0u) << Hex(id);
  }
}

TEST_F(ItemTrees, ThePanelsPurposeListsEverySizeOfItsEdition) {
  struct Case {
    const char* language;
    std::vector<UInt32> missing;
  };
  // Only sizes absent from the whole edition count as missing. Under Japanese the print purpose
  // leaves out 0x43000200, yet the panel's purpose must list it.
  const Case cases[] = {
      {"Japanese", {0x42000010, 0x42000400}},
      {"English", {0x41000004, 0x41000008, 0x41000020}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.language);
    Build(c.language);
    CSimItem* made = main->CreateSimItems(sAdvPurposeItemDesc, sAdvPurposeItemCount);
    auto* panel = dynamic_cast<CPurposeItem*>(made);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->GetItemID(), 0xA0000008u);
    EXPECT_TRUE(panel->EitherPurpose() && panel->IsSupportCustomMenu());
    std::vector<UInt32> expected;
    for (long i = 0; i < sOutputSizeItemCount; ++i) {
      const UInt32 id = sOutputSizeItemDesc[i].itemID;
      if (std::find(c.missing.begin(), c.missing.end(), id) == c.missing.end())
        expected.push_back(id);
    }
    // In the order of the mask's bits: ascending low id.
    std::sort(expected.begin(), expected.end(),
              [](UInt32 a, UInt32 b) { return (a & 0x00FFFFFF) < (b & 0x00FFFFFF); });
    // Sorting by whole id would put 0x41000002 ahead of 0x4B000001; by the low 24 bits the free
    // size, 1, comes before 2.
    EXPECT_EQ(SubItemIDs(panel), expected);
    EXPECT_EQ(SizeOf(panel, 0x4B000001)->GetPourType(), 0u) << "neither print nor screen";
    EXPECT_EQ(SizeOf(panel, 0x43002000)->GetPourType(), kPourTypeScreen);
    EXPECT_EQ(SizeOf(panel, 0x43002000)->GetUnits(), kUnitPixels);
    EXPECT_EQ(SizeOf(panel, 0x43001000)->GetPourType(), kPourTypePrint);
    // Clears the items and closes this language's file, so the next language starts from an empty
    // list and is not answered by items of the last.
    TearDown();
  }
}

// The window's own trees on the emulated scanner, whose film adapter is
// usable when the model has one.
class ItemTreesOnTheScanner : public MainWindowTest {
 protected:
  // No test resources on top: the trees come from the driver's own.
  const char* Resources() const override { return nullptr; }
};

// The adapter is checked first, so a scanner without a usable one fails there and not as a
// puzzling list of sources. The two film sources follow the four of the glass.
TEST_F(ItemTreesOnTheScanner, AUsableFilmAdapterAddsTheTwoFilmSources) {
  ASSERT_NE(Build(), nullptr);
  ASSERT_NE(CScanner::GetDeviceType(kDeviceField2), 0);
  ASSERT_TRUE(CVellumixUITestAccess::Scanner(w)->IsEnableFAU());
  CSimItem sources;
  CSimItem::FindItemByCategory(0x10000000, &sources);
  EXPECT_EQ(SubItemIDs(&sources), (std::vector<UInt32>{0x11000001, 0x11000002, 0x11000004,
                                                       0x11000008, 0x16000010, 0x1A000020}));
  EXPECT_EQ(SubItemIDs(CSimItem::FindItem(0x1A000020)),
            (std::vector<UInt32>{0xA0000001, 0xA3000002}));
}

}  // namespace
