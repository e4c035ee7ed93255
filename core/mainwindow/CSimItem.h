// The item trees behind the image-source, purpose and output-size menus.
//
// Every menu entry is a CSimItem: an image source lists the purposes it
// offers as sub-items, a purpose the output sizes it offers. The process-wide
// list sSimItems owns every registered item; sub-item lists only refer to
// items, so one output size can stand under several purposes. Items are made
// from 100-byte SSimItemDesc records: the built-in descriptor tables below
// and the user's own sizes read from the settings file.
//
// Module state: sSimItems and the descriptor tables are process-wide, main
// thread only.
#pragma once

#include <cstddef>
#include <cstring>

#include "core/base/Geometry.h"
#include "core/base/Values.h"
#include "platform/MacTypes.h"
#include "platform/classlib/TArray.h"
#include "platform/windowmgr/Menus.h"

struct SAdvItemDesc;  // the record with the pour type (advanced panel)

// Item id bits.
enum : UInt32 {
  kSimLowIDMask = 0x00FFFFFF,
  kSimEditionMask = 0x03000000,  // light path of a source, interface edition of a purpose
  kSimFilmKindMask = 0x0C000000,
  kSimCustomSizeBit = 0x04000000,
  kSimFreeCropBit = 0x08000000,
  kSimImageSourceCategory = 0x10000000,
  kSimPurposeCategory = 0x20000000,
  kSimOutputSizeCategory = 0x40000000,
};

// One menu entry as a record, host byte order.
struct SSimItemDesc {
  // Clears the three value slots only.
  SSimItemDesc() : value1(0.0), value2(0.0), value3(0.0) {}
  // inName is length-prefixed; its length byte and that many characters are
  // copied, at most 63.
  SSimItemDesc(UInt32 inItemID, SInt32 inNameIndex, ConstStr63Param inName, UDataType inValue1,
               UDataType inValue2, UDataType inValue3, UInt32 inSubItemMask);

  UInt32 itemID;
  SInt32 nameIndex;  // in the name list of the item's kind; used when name is empty
  Str63 name;
  UDataType value1;  // source flags, purpose resolution, or size width
  UDataType value2;  // size height
  UDataType value3;  // size units in the first four bytes
  UInt32 subItemMask;
};
static_assert(sizeof(SSimItemDesc) == 100);
static_assert(offsetof(SSimItemDesc, nameIndex) == 4);
static_assert(offsetof(SSimItemDesc, name) == 8);
static_assert(offsetof(SSimItemDesc, value1) == 72);
static_assert(offsetof(SSimItemDesc, value2) == 80);
static_assert(offsetof(SSimItemDesc, value3) == 88);
static_assert(offsetof(SSimItemDesc, subItemMask) == 96);

// Name lists of the three kinds.
enum : SInt16 {
  kImageSourceNamesID = 17080,
  kPurposeNamesID = 17081,
  kOutputSizeNamesID = 17082,
};

// The built-in rows, filled once at start-up before any item is made.
constexpr long sImageSourceItemCount = 6;
constexpr long sPurposeItemCount = 5;
constexpr long sOutputSizeItemCount = 22;
extern SSimItemDesc sImageSourceItemDesc[sImageSourceItemCount];
extern SSimItemDesc sPurposeItemDesc[sPurposeItemCount];
extern SSimItemDesc sOutputSizeItemDesc[sOutputSizeItemCount];

class CSimItem {
 public:
  using SubItemList = TArray<CSimItem*>;

  // Id 0, no name, not registered: a temporary parent on the stack.
  CSimItem();
  // Registered in sSimItems.
  explicit CSimItem(const SSimItemDesc& inDesc);
  // Leaves sSimItems and deletes its own sub-item list, not the items in it.
  virtual ~CSimItem();
  CSimItem& operator=(const CSimItem&) = delete;

  virtual void Flatten(SSimItemDesc* outDesc);
  virtual void FlattenSwapHostToBig(SSimItemDesc* ioDesc);
  virtual void FlattenSwapBigToHost(SSimItemDesc& ioDesc);

  UInt32 GetItemID();
  // Copies the name into a 256-byte buffer and answers it.
  unsigned char* GetItemName(unsigned char* outName);
  void SetItemName(unsigned char* inName);
  SubItemList* GetSubItems();
  SInt32 GetSubItemCount();
  void AddSubItem(CSimItem* inItem);
  void RemoveSubItem(CSimItem* inItem);
  // 1-based position of the first sub-item with that id; 0 when none.
  SInt32 GetIndex(long inItemID);
  CSimItem* FindSubItem(long inItemID);
  void BuildMenu(MenuRef inMenu, unsigned long inMask);

  static CSimItem* FindItem(unsigned long inAnyMask, unsigned long inMask, unsigned long inValue);
  static CSimItem* FindItem(unsigned long inItemID);
  static void FindItemByCategory(unsigned long inMask, CSimItem* ioParent);
  // Deletes every registered item.
  static void Release();

  static TArray<CSimItem*> sSimItems;

 protected:
  // A plain copy: same id and name, no sub-items, not registered.
  CSimItem(const CSimItem& inItem);
  // An empty name becomes the entry at the record's name index of the list.
  void TakeIndexedName(const SSimItemDesc& inDesc, SInt16 inNamesID);

  UInt32 mItemID = 0;
  Str255 mName{};
  SubItemList* mSubItems = nullptr;
};

class CImageSourceItem : public CSimItem {
 public:
  enum : UInt32 { kGray = 0x2, kBW = 0x4, kUSM = 0x100, kDescreen = 0x200 };

  explicit CImageSourceItem(const SSimItemDesc& inDesc);

  Boolean IsGray();
  Boolean IsBW();
  Boolean IsUSM();
  Boolean IsDescreen();

 protected:
  UInt32 mFlags = 0;
};

class CPurposeItem : public CSimItem {
 public:
  explicit CPurposeItem(const SSimItemDesc& inDesc);

  Boolean IsPrintItem();
  Boolean IsScreenItem();
  Boolean EitherPurpose();
  Boolean IsSupportCustomMenu();
  UInt32 GetResolution();

 protected:
  UInt32 mResolution = 0;  // output resolution in dpi
};

class COutputSizeItem : public CSimItem {
 public:
  explicit COutputSizeItem(const SSimItemDesc& inDesc);
  // The per-purpose copy of the free size: not registered.
  COutputSizeItem(const COutputSizeItem& inItem) = default;

  using CSimItem::Flatten;
  using CSimItem::FlattenSwapHostToBig;
  void FlattenSwapBigToHost(SSimItemDesc& ioDesc) override;
  virtual void Flatten(SAdvItemDesc* outDesc);
  virtual void FlattenSwapHostToBig(SAdvItemDesc* ioDesc);

  double GetWidth();
  double GetHeight();
  void SetWidth(double inWidth);
  void SetHeight(double inHeight);
  UInt32 GetUnits();
  void SetUnits(unsigned long inUnits);
  UInt32 GetPourType();
  void SetPourType(unsigned long inPourType);
  Boolean GetSwapMode();
  void SwapWH();
  void ResetSwapWH();
  Boolean IsCustomItem();
  Boolean IsFreeCropItem();
  static Boolean IsCustomItem(unsigned long inItemID);
  static Boolean IsFreeCropItem(unsigned long inItemID);

 protected:
  Boolean mSwap = false;
  double mWidth = 0;  // 1/1200 inch, or pixels with units 5
  double mHeight = 0;
  UInt32 mUnits = 0;  // 0 inch, 1 centimetre, 5 pixel
  UInt32 mPourType = 0;
  TRect<double> mRect;
};
