// The menu items, the simple page and the custom output-size dialog as they
// are made and destroyed.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/mainwindow/CCustomItemWindow.h"
#include "core/mainwindow/CPageSimple.h"
#include "core/mainwindow/CSimItem.h"
#include "core/twain/CapabilityIds.h"
#include "core/twain/CapabilityStore.h"
#include "platform/Exception.h"
#include "platform/classlib/LStream.h"
#include "platform/uitest/TestSession.h"

namespace {

const unsigned char kNoName[] = {0};

SSimItemDesc Row(UInt32 id, UDataType v1 = 0.0, UDataType v2 = 0.0, UDataType v3 = 0.0,
                 ConstStr63Param name = kNoName) {
  return SSimItemDesc(id, 1, name, v1, v2, v3, 0);
}

std::string Text(const unsigned char* pstr) {
  return std::string(reinterpret_cast<const char*>(pstr + 1), pstr[0]);
}

// Opens the fields of an output-size item to the tests.
class SizePeer : public COutputSizeItem {
 public:
  using COutputSizeItem::COutputSizeItem;
  using COutputSizeItem::mHeight;
  using COutputSizeItem::mItemID;
  using COutputSizeItem::mName;
  using COutputSizeItem::mPourType;
  using COutputSizeItem::mSwap;
  using COutputSizeItem::mUnits;
  using COutputSizeItem::mWidth;
};

struct Items : ::testing::Test {
  void SetUp() override { ASSERT_EQ(CSimItem::sSimItems.GetCount(), 0); }
  void TearDown() override { CSimItem::Release(); }
};

TEST_F(Items, RecordItemsAreRegisteredInOrderUntilDeletedOrReleased) {
  auto* purpose = new CPurposeItem(Row(0xA0000001, 300U));
  auto* size = new COutputSizeItem(Row(0x43000100, 9922.0, 14032.0));
  auto* source = new CImageSourceItem(Row(0x11000001, 0x501U));
  CSimItem parent;  // a parent on the stack stays out of the list
  EXPECT_EQ(CSimItem::sSimItems.GetCount(), 3);
  EXPECT_EQ(CSimItem::sSimItems[1], purpose);
  EXPECT_EQ(CSimItem::sSimItems[3], source);

  delete purpose;
  ASSERT_EQ(CSimItem::sSimItems.GetCount(), 2);
  EXPECT_EQ(CSimItem::sSimItems[1], size);

  CSimItem::Release();  // deletes the rest: the sanitizer sees no leak
  EXPECT_EQ(CSimItem::sSimItems.GetCount(), 0);
}

TEST_F(Items, OutputSizeTakesWidthHeightAndTheUnitsWordOfTheThirdSlot) {
  struct Case {
    UDataType third;
    UInt32 units;
  };
  // A double in the third slot (as the built-in rows hold) reads as its
  // first four bytes: 0 for 5.0.
  for (const Case& c : {Case{5U, 5}, Case{1U, 1}, Case{5.0, 0}}) {
    SizePeer size(Row(0x47000001, 4800.5, 7200.25, c.third));
    EXPECT_EQ(size.mUnits, c.units);
    EXPECT_EQ(size.mWidth, 4800.5);
    EXPECT_EQ(size.mHeight, 7200.25);
    EXPECT_EQ(size.mSwap, 0);
    EXPECT_EQ(size.mPourType, 0u);
  }
}

TEST_F(Items, NamesComeFromTheRecordCutTo63OrStayEmptyWithoutTheirList) {
  unsigned char longName[80] = {79};
  for (int i = 1; i < 80; ++i) longName[i] = 'a' + i % 26;
  SSimItemDesc row = Row(0x47000001, 100.0, 100.0, 5U, longName);
  EXPECT_EQ(row.name[0], 63);

  SizePeer named(row);
  EXPECT_EQ(Text(named.mName), std::string(reinterpret_cast<char*>(longName + 1), 63));
  SizePeer fromList(Row(0x43000200));  // no name list in this test: an empty name
  EXPECT_EQ(fromList.mName[0], 0);
  EXPECT_EQ(CSimItem::sSimItems.GetCount(), 2);
}

TEST_F(Items, ThePerPurposeCopyOfASizeIsNotRegistered) {
  const unsigned char name[] =
      "\x04"
      "Free";
  SizePeer shared(Row(0x4B000001, 0.0, 0.0, 0U, name));
  {
    SizePeer copy(shared);
    EXPECT_EQ(copy.mItemID, 0x4B000001u);
    EXPECT_EQ(Text(copy.mName), "Free");
    EXPECT_EQ(CSimItem::sSimItems.GetCount(), 1);
  }
  ASSERT_EQ(CSimItem::sSimItems.GetCount(), 1);
  EXPECT_EQ(CSimItem::sSimItems[1], &shared);
}

// Opens the saved fields of the page.
class PagePeer : public CPageSimple {
 public:
  using CPageSimple::CPageSimple;
  using CPageSimple::mSavedColorMode;
  using CPageSimple::mSavedDescreen;
  using CPageSimple::mSavedLightPath;
  using CPageSimple::mSavedUnsharp;
  using CPageSimple::mSourceChanging;
  using CPageSimple::mSourceItemID;
};

// The page's own fields of its layout: those of a view.
void PutViewFields(LStream& s) {
  s << SInt32(Fcc("PgSm")) << SInt32(0) << SInt32(0) << SInt16(240) << SInt16(400) << UInt8(0)
    << true << true << SInt32(0) << SInt16(0);
  s << SInt32(0) << SInt32(0) << SInt32(1) << SInt32(1) << false;
  s.SetMarker(0, streamFrom_Start);
}

// A driver window's fields: a document window of 300 x 200.
void PutWindowFields(LStream& s) {
  s << SInt32(138) << SInt16(6) << UInt32(0);
  s.WritePString(
      reinterpret_cast<const unsigned char*>("\x06"
                                             "Custom"));
  s << SInt16(0) << SInt16(50) << SInt16(80) << SInt16(300) << SInt16(200) << false << SInt32(0);
  s << SInt32(0) << SInt32(0);  // no minimum size
  s.SetMarker(0, streamFrom_Start);
}

struct Store : Items {
  CCapMgr store;
  void SetUp() override {
    Items::SetUp();
    store.MakeCapability(CCapMgr::sCapDesc, CCapMgr::sNumOfCapDesc);
  }
  static void Set(TW_UINT32 id, UInt32 value) {
    CCapMgr::SetCapValue(id, static_cast<CapValue>(value), -1);
  }
};

TEST_F(Store, ThePageKeepsTheSwitchesOfItsMakingAndDeletesEveryItemWithIt) {
  Set(kCapFilterDescreen, 1);
  Set(kCapFilterUnsharp, 0);
  Set(kCapColorMode, 1);
  Set(ICAP_LIGHTPATH, 1);
  new CPurposeItem(Row(0xA0000001, 300U));
  new COutputSizeItem(Row(0x4B000001));

  LHandleStream stream;
  PutViewFields(stream);
  auto* page = new PagePeer(&stream);
  EXPECT_EQ(page->mSavedDescreen, 1);
  EXPECT_EQ(page->mSavedUnsharp, 0);
  EXPECT_EQ(page->mSavedColorMode, 1u);
  EXPECT_EQ(page->mSavedLightPath, 1u);
  EXPECT_EQ(page->mSourceItemID, 0u);
  EXPECT_FALSE(page->mSourceChanging);
  EXPECT_EQ(page->GetPaneID(), PaneIDT(Fcc("PgSm")));
  EXPECT_EQ(CPageSimple::sMainUI, nullptr);  // the window's constructor sets it

  delete page;
  EXPECT_EQ(CSimItem::sSimItems.GetCount(), 0);
}

// Gives the dialog sizes of its own, as its set-up will.
class DialogPeer : public CCustomItemWindow {
 public:
  using CCustomItemWindow::CCustomItemWindow;
  void Own(COutputSizeItem* size, bool print) {
    (print ? mPrintItems : mScreenItems).AddItem(size);
  }
};

TEST(CustomItemWindow, TheDialogsCopiesOfTheSizesDieWithIt) {
  kit::TestSession session;
  LHandleStream stream;
  PutWindowFields(stream);
  auto* dialog = new DialogPeer(&stream);
  dialog->Own(new COutputSizeItem(Row(0x47000001, 6000.0, 4205.0, 1U)), true);
  dialog->Own(new COutputSizeItem(Row(0x47000002, 1200.0, 1200.0, 0U)), true);
  dialog->Own(new COutputSizeItem(Row(0x47000400, 640.0, 480.0, 5U)), false);
  EXPECT_EQ(CSimItem::sSimItems.GetCount(), 3);
  delete dialog;
  EXPECT_EQ(CSimItem::sSimItems.GetCount(), 0);
}

}  // namespace
