/*
 * Fills the descriptor tables for image sources, purposes and output sizes while static objects
 * are constructed, and implements the items built from them. An item built from a descriptor
 * enters itself in sSimItems, and its subclass takes a name from a string list if the descriptor
 * had none. Items form trees through sub-item lists that point to them without owning them;
 * Release deletes whatever sSimItems holds. IDs double as bit sets, so lookups, category linking
 * and menu building select by mask. Flatten turns an item into a big-endian settings record.
 */
#include "core/mainwindow/CSimItem.h"

#include <algorithm>
#include <bit>

#include "core/advanced/AdvItems.h"
#include "core/mainwindow/SupportedSizes.h"
#include "platform/resources/Resources.h"

// The tables stand above sFillTables because objects in one source file are constructed in order
// of definition, and filling has to come last.
SSimItemDesc sImageSourceItemDesc[sImageSourceItemCount];
SSimItemDesc sPurposeItemDesc[sPurposeItemCount];
SSimItemDesc sOutputSizeItemDesc[sOutputSizeItemCount];

namespace {

const unsigned char kNoName[] = {0};

// A size's width and height from the paper-size table at the position of
// its size code in the supported-size table.
SPaperSize PaperSize(const UInt32* inCodes, UInt32 inCount, const SPaperSize* inSizes,
                     UInt32 inCode) {
  // The two tables are parallel, so their rows must stay in step. A code that is not found gives a
  // size of 0 by 0.
  for (UInt32 i = 0; i < inCount; ++i) {
    if (inCodes[i] == inCode) return inSizes[i];
  }
  return SPaperSize{0, 0};
}

// Fills the three tables before any item is made. Every size row's units
// word is the integer 0: a listing purpose sets the real units.
struct SFillTables {
  SFillTables() {
    const UDataType none(0U);
    struct SSource {
      UInt32 id;
      UInt32 flags;
      UInt32 mask;
    };
    const SSource sources[sImageSourceItemCount] = {
        {0x11000001, 0x501, 0xA3000003}, {0x11000002, 0x701, 0xA3000003},
        {0x11000004, 0x004, 0xA3000007}, {0x11000008, 0x502, 0xA3000007},
        {0x16000010, 0x501, 0xA3000003}, {0x1A000020, 0x501, 0xA3000003},
    };
    // The name index comes from the row's position, so the rows must follow the order of the
    // source names list. A row inserted in the middle would shift every later name.
    for (long i = 0; i < sImageSourceItemCount; ++i) {
      const SSource& r = sources[i];
      sImageSourceItemDesc[i] =
          SSimItemDesc(r.id, SInt32(i + 1), kNoName, UDataType(r.flags), none, none, r.mask);
    }

    struct SPurpose {
      UInt32 id;
      SInt32 nameIndex;
      UInt32 resolution;
      UInt32 mask;
    };
    const SPurpose purposes[sPurposeItemCount] = {
        {0xA0000001, 0, 0, 0},
        {0xA1000001, 4, 300, 0x4B00012D},
        {0xA2000001, 4, 300, 0x4B000311},
        {0xA3000002, 2, 150, 0x4B0DC001},
        {0x23000004, 5, 300, 0x4B000001},
    };
    for (long i = 0; i < sPurposeItemCount; ++i) {
      const SPurpose& r = purposes[i];
      sPurposeItemDesc[i] =
          SSimItemDesc(r.id, r.nameIndex, kNoName, UDataType(r.resolution), none, none, r.mask);
    }

    // Code 0 marks a size of its own; the others are read from the paper
    // tables, the flag choosing the Japanese pair.
    struct SSize {
      UInt32 id;
      SInt32 nameIndex;
      double width;
      double height;
      UInt32 code;
      bool japanese;
    };
    const SSize sizes[sOutputSizeItemCount] = {
        {0x4B000001, 1, 0, 0, 0, false},        {0x43002000, 14, 128, 128, 0, false},
        {0x43004000, 9, 640, 480, 0, false},    {0x43008000, 10, 800, 600, 0, false},
        {0x43010000, 11, 1024, 768, 0, false},  {0x43020000, 15, 1280, 1024, 0, false},
        {0x43040000, 12, 1600, 1200, 0, false}, {0x43080000, 13, 2048, 1536, 0, false},
        {0x43100000, 16, 2272, 1704, 0, false}, {0x43200000, 17, 2592, 1944, 0, false},
        {0x41000002, 18, 0, 0, 53, false},      {0x41000004, 2, 0, 0, 5, true},
        {0x41000008, 3, 0, 0, 22, true},        {0x42000010, 4, 0, 0, 16, false},
        {0x41000020, 5, 0, 0, 16, true},        {0x43000040, 19, 0, 0, 24, false},
        {0x43000080, 20, 0, 0, 2, false},       {0x43000100, 6, 0, 0, 1, false},
        {0x43000200, 7, 0, 0, 3, false},        {0x42000400, 21, 0, 0, 4, false},
        {0x43000800, 22, 0, 0, 6, false},       {0x43001000, 23, 0, 0, 11, false},
    };
    for (long i = 0; i < sOutputSizeItemCount; ++i) {
      const SSize& r = sizes[i];
      double width = r.width;
      double height = r.height;
      // The same code can be looked up in either pair: 16 goes to the plain tables for 0x42000010
      // and to the Japanese ones for 0x41000020. This runs during static initialisation, so those
      // tables must already hold their values by then.
      if (r.code != 0) {
        const SPaperSize paper =
            r.japanese
                ? PaperSize(sSupportedSizeTableJap, sSupportedSizeTableJapCount, sPaperSizeTableJap,
                            r.code)
                : PaperSize(sSupportedSizeTable, sSupportedSizeTableCount, sPaperSizeTable, r.code);
        width = paper.width;
        height = paper.height;
      }
      // Width and height are stored as doubles and must be read with GetDouble. Sources and
      // purposes store an integer in value1, read with GetULong.
      sOutputSizeItemDesc[i] =
          SSimItemDesc(r.id, r.nameIndex, kNoName, UDataType(width), UDataType(height), none, 0);
    }
  }
};

const SFillTables sFillTables;

}  // namespace

// An item made from a descriptor is added here, so none may be created before this list is
// constructed, for example by a static object in another source file.
TArray<CSimItem*> CSimItem::sSimItems;

namespace {

// Settings records are big-endian.
UInt32 ToBig(UInt32 inValue) {
  // Reversing the bytes is its own inverse, so this also converts back from big-endian. On a
  // little-endian machine 0x4B000001 becomes 0x0100004B; on a big-endian one it is unchanged.
  if constexpr (std::endian::native == std::endian::little) return __builtin_bswap32(inValue);
  return inValue;
}

// The slot is handled as raw bits, so a byte-reversed double is never loaded as a floating-point
// number, which could alter its pattern.
UDataType ToBig(const UDataType& inSlot) {
  UInt64 bits;
  std::memcpy(&bits, &inSlot, 8);
  if constexpr (std::endian::native == std::endian::little) bits = __builtin_bswap64(bits);
  UDataType out;
  std::memcpy(&out, &bits, 8);
  return out;
}

// A length-prefixed name into a buffer of inCapacity bytes, cut to fit.
void CopyName(unsigned char* outName, const unsigned char* inName, size_t inCapacity) {
  // The first byte holds the length, so a 64-byte field takes 63 characters. A null name gives an
  // empty one. Bytes after the text are left as they were, so callers that need them zero must
  // clear the buffer first.
  const size_t length = inName ? std::min<size_t>(inName[0], inCapacity - 1) : 0;
  outName[0] = static_cast<unsigned char>(length);
  if (length > 0) std::memcpy(outName + 1, inName + 1, length);
}

}  // namespace

SSimItemDesc::SSimItemDesc(UInt32 inItemID, SInt32 inNameIndex, ConstStr63Param inName,
                           UDataType inValue1, UDataType inValue2, UDataType inValue3,
                           UInt32 inSubItemMask)
    : itemID(inItemID),
      nameIndex(inNameIndex),
      name{},
      value1(inValue1),
      value2(inValue2),
      value3(inValue3),
      subItemMask(inSubItemMask) {
  CopyName(name, inName, sizeof name);
}

CSimItem::CSimItem() = default;

// Release calls delete on every registered item, so items made this way must come from new.
CSimItem::CSimItem(const SSimItemDesc& inDesc) : mItemID(inDesc.itemID) {
  CopyName(mName, inDesc.name, sizeof inDesc.name);
  sSimItems.AddItem(this);
}

// Copies the ID and name only. The copy has no sub-items and is not entered in sSimItems, so
// FindItem and Release do not reach it and its creator must delete it.
CSimItem::CSimItem(const CSimItem& inItem) : mItemID(inItem.mItemID) {
  std::memcpy(mName, inItem.mName, sizeof mName);
}

CSimItem::~CSimItem() {
  sSimItems.Remove(this);
  // Frees the list but not the items in it. Lists of other items that still point to this one are
  // not updated, so call RemoveSubItem on them before deleting a single item.
  delete mSubItems;
}

void CSimItem::TakeIndexedName(const SSimItemDesc& inDesc, SInt16 inNamesID) {
  // A name given in the descriptor wins. Table rows carry an empty name and so get theirs from the
  // string list, where nameIndex counts from 1.
  if (mName[0] == 0) GetIndString(mName, inNamesID, SInt16(inDesc.nameIndex));
}

void CSimItem::Release() {
  // Each delete removes the item from sSimItems through the destructor while the loop is running,
  // so the iterator has to cope with removals.
  TArrayIterator<CSimItem*> it(sSimItems);
  CSimItem* item = nullptr;
  while (it.Next(item)) delete item;
  sSimItems.RemoveAllItemsAfter(0);
}

void CSimItem::Flatten(SSimItemDesc* outDesc) {
  std::memset(outDesc, 0, sizeof(SSimItemDesc));
  outDesc->itemID = mItemID;
  // The record holds 63 characters: a longer name is cut there.
  CopyName(outDesc->name, mName, sizeof outDesc->name);
  FlattenSwapHostToBig(outDesc);
}

void CSimItem::FlattenSwapHostToBig(SSimItemDesc* ioDesc) {
  ioDesc->itemID = ToBig(ioDesc->itemID);
}

void CSimItem::FlattenSwapBigToHost(SSimItemDesc& ioDesc) { ioDesc.itemID = ToBig(ioDesc.itemID); }

UInt32 CSimItem::GetItemID() { return mItemID; }

// The result is length-prefixed, not null-terminated. The buffer must hold the length byte and the
// whole name, at most 256 bytes.
unsigned char* CSimItem::GetItemName(unsigned char* outName) {
  std::memcpy(outName, mName, size_t(mName[0]) + 1);
  return outName;
}

void CSimItem::SetItemName(unsigned char* inName) { CopyName(mName, inName, sizeof mName); }

CSimItem::SubItemList* CSimItem::GetSubItems() { return mSubItems; }

SInt32 CSimItem::GetSubItemCount() { return mSubItems ? mSubItems->GetCount() : 0; }

void CSimItem::AddSubItem(CSimItem* inItem) {
  if (!mSubItems) mSubItems = new SubItemList;
  mSubItems->AddItem(inItem);
}

void CSimItem::RemoveSubItem(CSimItem* inItem) {
  if (mSubItems) mSubItems->Remove(inItem);
}

// Positions count from 1, and 0 means not found. The cast compares 32 bits only, so an ID such as
// 0xA1000001 still matches after sign extension in a wider long. A menu built with a mask skips
// items, so its positions can differ from these.
SInt32 CSimItem::GetIndex(long inItemID) {
  for (SInt32 i = 1; i <= GetSubItemCount(); ++i) {
    if ((*mSubItems)[i]->mItemID == UInt32(inItemID)) return i;
  }
  return 0;
}

CSimItem* CSimItem::FindSubItem(long inItemID) {
  const SInt32 at = GetIndex(inItemID);
  return at ? (*mSubItems)[at] : nullptr;
}

void CSimItem::BuildMenu(MenuRef inMenu, unsigned long inMask) {
  // Deletes from the end so that the remaining positions stay valid. The menu is emptied even when
  // there are no sub-items to add.
  for (UInt16 n = CountMenuItems(inMenu); n > 0; --n) DeleteMenuItem(inMenu, n);
  if (!mSubItems) return;
  static const unsigned char kPlaceholder[] = {1, 'X'};
  for (SInt32 i = 1; i <= mSubItems->GetCount(); ++i) {
    CSimItem* item = (*mSubItems)[i];
    // The ID must contain every bit of the mask: 0x41000000 admits 0x43000040 but not 0x42000010.
    // Dividers have ID 0, so they appear only when the mask is 0.
    if (inMask != 0 && (item->mItemID & inMask) != inMask) continue;
    if (item->mItemID != 0) {
      // Set as text, so no character of a user's name acts on the menu.
      AppendMenu(inMenu, kPlaceholder);
      SetMenuItemText(inMenu, CountMenuItems(inMenu), item->mName);
    } else {
      AppendMenu(inMenu, item->mName);  // "(-": a disabled divider
    }
    const UInt16 at = CountMenuItems(inMenu);
    if (item->mName[0] > 0 && item->mName[1] == '-')
      ChangeMenuItemAttributes(inMenu, at, 0, kMenuItemAttrSeparator);
    // The menu keeps a bare pointer to the item, so rebuild the menu before using it again once
    // the item has been deleted.
    SetMenuItemRefCon(inMenu, at, URefCon(item));
  }
}

// Returns the first match in order of creation. The ID needs any one bit of inAnyMask, and its
// bits under inMask must equal inValue exactly. With 0x40000000, 1 and 1, the only table row that
// fits is 0x4B000001.
CSimItem* CSimItem::FindItem(unsigned long inAnyMask, unsigned long inMask, unsigned long inValue) {
  for (SInt32 i = 1; i <= sSimItems.GetCount(); ++i) {
    CSimItem* item = sSimItems[i];
    if ((item->mItemID & inAnyMask) != 0 && (item->mItemID & inMask) == inValue) return item;
  }
  return nullptr;
}

CSimItem* CSimItem::FindItem(unsigned long inItemID) {
  for (SInt32 i = 1; i <= sSimItems.GetCount(); ++i) {
    if (sSimItems[i]->mItemID == inItemID) return sSimItems[i];
  }
  return nullptr;
}

// One shared bit is enough here, unlike in BuildMenu: 0x40000000 collects the output sizes of the
// table but no source or purpose. Items are appended without clearing the list, so a second call
// adds them again.
void CSimItem::FindItemByCategory(unsigned long inMask, CSimItem* ioParent) {
  for (SInt32 i = 1; i <= sSimItems.GetCount(); ++i) {
    if (sSimItems[i]->mItemID & inMask) ioParent->AddSubItem(sSimItems[i]);
  }
}

CImageSourceItem::CImageSourceItem(const SSimItemDesc& inDesc)
    : CSimItem(inDesc), mFlags(inDesc.value1.GetULong()) {
  TakeIndexedName(inDesc, kImageSourceNamesID);
}

Boolean CImageSourceItem::IsGray() { return (mFlags & kGray) != 0; }
Boolean CImageSourceItem::IsBW() { return (mFlags & kBW) != 0; }
Boolean CImageSourceItem::IsUSM() { return (mFlags & kUSM) != 0; }
Boolean CImageSourceItem::IsDescreen() { return (mFlags & kDescreen) != 0; }

CPurposeItem::CPurposeItem(const SSimItemDesc& inDesc)
    : CSimItem(inDesc), mResolution(inDesc.value1.GetULong()) {
  TakeIndexedName(inDesc, kPurposeNamesID);
}

Boolean CPurposeItem::IsPrintItem() { return (mItemID & 0x1) != 0; }
Boolean CPurposeItem::IsScreenItem() { return (mItemID & 0x2) != 0; }
Boolean CPurposeItem::EitherPurpose() { return (mItemID & 0x8) != 0; }
// Tests the top bit of the ID: true for 0xA1000001, false for 0x23000004.
Boolean CPurposeItem::IsSupportCustomMenu() { return SInt32(mItemID) < 0; }
UInt32 CPurposeItem::GetResolution() { return mResolution; }

COutputSizeItem::COutputSizeItem(const SSimItemDesc& inDesc)
    : CSimItem(inDesc),
      mWidth(inDesc.value1.GetDouble()),
      mHeight(inDesc.value2.GetDouble()),
      mUnits(inDesc.value3.GetULong()) {
  TakeIndexedName(inDesc, kOutputSizeNamesID);
}

// Converts the three values only; the ID is left to CSimItem's version. The first two are reversed
// as eight-byte doubles, the third as a 32-bit integer.
void COutputSizeItem::FlattenSwapBigToHost(SSimItemDesc& ioDesc) {
  ioDesc.value1 = ToBig(ioDesc.value1);
  ioDesc.value2 = ToBig(ioDesc.value2);
  ioDesc.value3 = ToBig(ioDesc.value3.GetULong());
}

void COutputSizeItem::Flatten(SAdvItemDesc* outDesc) {
  outDesc->pourType = 0;
  // The cast relies on SAdvItemDesc beginning with the same layout as SSimItemDesc. This call
  // clears that part and already makes the ID big-endian, so the values must be set after it and
  // the ID must not be swapped again.
  CSimItem::Flatten(reinterpret_cast<SSimItemDesc*>(outDesc));
  outDesc->value1 = mWidth;
  outDesc->value2 = mHeight;
  outDesc->value3 = mUnits;
  outDesc->pourType = mPourType;
  FlattenSwapHostToBig(outDesc);
}

void COutputSizeItem::FlattenSwapHostToBig(SAdvItemDesc* ioDesc) {
  ioDesc->value1 = ToBig(ioDesc->value1);
  ioDesc->value2 = ToBig(ioDesc->value2);
  ioDesc->value3 = ToBig(ioDesc->value3.GetULong());
  ioDesc->pourType = ToBig(ioDesc->pourType);
}

double COutputSizeItem::GetWidth() { return mWidth; }
double COutputSizeItem::GetHeight() { return mHeight; }
void COutputSizeItem::SetWidth(double inWidth) { mWidth = inWidth; }
void COutputSizeItem::SetHeight(double inHeight) { mHeight = inHeight; }
UInt32 COutputSizeItem::GetUnits() { return mUnits; }
void COutputSizeItem::SetUnits(unsigned long inUnits) { mUnits = UInt32(inUnits); }
UInt32 COutputSizeItem::GetPourType() { return mPourType; }
void COutputSizeItem::SetPourType(unsigned long inPourType) { mPourType = UInt32(inPourType); }
Boolean COutputSizeItem::GetSwapMode() { return mSwap; }
// Only flips a flag: GetWidth and GetHeight keep returning the unswapped sides, so callers must
// consult GetSwapMode. Flatten does not record the flag.
void COutputSizeItem::SwapWH() { mSwap = !mSwap; }
void COutputSizeItem::ResetSwapWH() { mSwap = false; }
Boolean COutputSizeItem::IsCustomItem() { return IsCustomItem(mItemID); }
Boolean COutputSizeItem::IsFreeCropItem() { return IsFreeCropItem(mItemID); }
Boolean COutputSizeItem::IsCustomItem(unsigned long inItemID) {
  return (inItemID & kSimCustomSizeBit) != 0;
}
Boolean COutputSizeItem::IsFreeCropItem(unsigned long inItemID) {
  return (inItemID & kSimFreeCropBit) != 0;
}
