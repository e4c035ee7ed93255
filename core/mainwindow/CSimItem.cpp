#include "core/mainwindow/CSimItem.h"

#include <algorithm>

#include "core/mainwindow/NotYetBuilt.h"
#include "platform/resources/Resources.h"

SSimItemDesc sImageSourceItemDesc[sImageSourceItemCount];
SSimItemDesc sPurposeItemDesc[sPurposeItemCount];
SSimItemDesc sOutputSizeItemDesc[sOutputSizeItemCount];

TArray<CSimItem*> CSimItem::sSimItems;

namespace {

// A length-prefixed name into a buffer of inCapacity bytes, cut to fit.
void CopyName(unsigned char* outName, const unsigned char* inName, size_t inCapacity) {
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

CSimItem::CSimItem(const SSimItemDesc& inDesc) : mItemID(inDesc.itemID) {
  CopyName(mName, inDesc.name, sizeof inDesc.name);
  sSimItems.AddItem(this);
}

CSimItem::CSimItem(const CSimItem& inItem) : mItemID(inItem.mItemID) {
  std::memcpy(mName, inItem.mName, sizeof mName);
}

CSimItem::~CSimItem() {
  sSimItems.Remove(this);
  delete mSubItems;
}

void CSimItem::TakeIndexedName(const SSimItemDesc& inDesc, SInt16 inNamesID) {
  if (mName[0] == 0) GetIndString(mName, inNamesID, SInt16(inDesc.nameIndex));
}

void CSimItem::Release() {
  TArrayIterator<CSimItem*> it(sSimItems);
  CSimItem* item = nullptr;
  while (it.Next(item)) delete item;
  sSimItems.RemoveAllItemsAfter(0);
}

void CSimItem::Flatten(SSimItemDesc*) { ui::NotYetBuilt("CSimItem::Flatten"); }
void CSimItem::FlattenSwapHostToBig(SSimItemDesc*) {
  ui::NotYetBuilt("CSimItem::FlattenSwapHostToBig");
}
void CSimItem::FlattenSwapBigToHost(SSimItemDesc&) {
  ui::NotYetBuilt("CSimItem::FlattenSwapBigToHost");
}
UInt32 CSimItem::GetItemID() { return ui::NotYetBuilt<UInt32>("CSimItem::GetItemID"); }
unsigned char* CSimItem::GetItemName(unsigned char*) {
  return ui::NotYetBuilt<unsigned char*>("CSimItem::GetItemName");
}
void CSimItem::SetItemName(unsigned char*) { ui::NotYetBuilt("CSimItem::SetItemName"); }
CSimItem::SubItemList* CSimItem::GetSubItems() {
  return ui::NotYetBuilt<SubItemList*>("CSimItem::GetSubItems");
}
SInt32 CSimItem::GetSubItemCount() { return ui::NotYetBuilt<SInt32>("CSimItem::GetSubItemCount"); }
void CSimItem::AddSubItem(CSimItem*) { ui::NotYetBuilt("CSimItem::AddSubItem"); }
void CSimItem::RemoveSubItem(CSimItem*) { ui::NotYetBuilt("CSimItem::RemoveSubItem"); }
SInt32 CSimItem::GetIndex(long) { return ui::NotYetBuilt<SInt32>("CSimItem::GetIndex"); }
CSimItem* CSimItem::FindSubItem(long) {
  return ui::NotYetBuilt<CSimItem*>("CSimItem::FindSubItem");
}
void CSimItem::BuildMenu(MenuRef, unsigned long) { ui::NotYetBuilt("CSimItem::BuildMenu"); }
CSimItem* CSimItem::FindItem(unsigned long, unsigned long, unsigned long) {
  return ui::NotYetBuilt<CSimItem*>("CSimItem::FindItem");
}
CSimItem* CSimItem::FindItem(unsigned long) {
  return ui::NotYetBuilt<CSimItem*>("CSimItem::FindItem(2)");
}
void CSimItem::FindItemByCategory(unsigned long, CSimItem*) {
  ui::NotYetBuilt("CSimItem::FindItemByCategory");
}

CImageSourceItem::CImageSourceItem(const SSimItemDesc& inDesc)
    : CSimItem(inDesc), mFlags(inDesc.value1.GetULong()) {
  TakeIndexedName(inDesc, kImageSourceNamesID);
}

Boolean CImageSourceItem::IsGray() { return ui::NotYetBuilt<Boolean>("CImageSourceItem::IsGray"); }
Boolean CImageSourceItem::IsBW() { return ui::NotYetBuilt<Boolean>("CImageSourceItem::IsBW"); }
Boolean CImageSourceItem::IsUSM() { return ui::NotYetBuilt<Boolean>("CImageSourceItem::IsUSM"); }
Boolean CImageSourceItem::IsDescreen() {
  return ui::NotYetBuilt<Boolean>("CImageSourceItem::IsDescreen");
}

CPurposeItem::CPurposeItem(const SSimItemDesc& inDesc)
    : CSimItem(inDesc), mResolution(inDesc.value1.GetULong()) {
  TakeIndexedName(inDesc, kPurposeNamesID);
}

Boolean CPurposeItem::IsPrintItem() {
  return ui::NotYetBuilt<Boolean>("CPurposeItem::IsPrintItem");
}
Boolean CPurposeItem::IsScreenItem() {
  return ui::NotYetBuilt<Boolean>("CPurposeItem::IsScreenItem");
}
Boolean CPurposeItem::EitherPurpose() {
  return ui::NotYetBuilt<Boolean>("CPurposeItem::EitherPurpose");
}
Boolean CPurposeItem::IsSupportCustomMenu() {
  return ui::NotYetBuilt<Boolean>("CPurposeItem::IsSupportCustomMenu");
}
UInt32 CPurposeItem::GetResolution() {
  return ui::NotYetBuilt<UInt32>("CPurposeItem::GetResolution");
}

COutputSizeItem::COutputSizeItem(const SSimItemDesc& inDesc)
    : CSimItem(inDesc),
      mWidth(inDesc.value1.GetDouble()),
      mHeight(inDesc.value2.GetDouble()),
      mUnits(inDesc.value3.GetULong()) {
  TakeIndexedName(inDesc, kOutputSizeNamesID);
}

void COutputSizeItem::FlattenSwapBigToHost(SSimItemDesc&) {
  ui::NotYetBuilt("COutputSizeItem::FlattenSwapBigToHost");
}
void COutputSizeItem::Flatten(SAdvItemDesc*) { ui::NotYetBuilt("COutputSizeItem::Flatten"); }
void COutputSizeItem::FlattenSwapHostToBig(SAdvItemDesc*) {
  ui::NotYetBuilt("COutputSizeItem::FlattenSwapHostToBig");
}
double COutputSizeItem::GetWidth() { return ui::NotYetBuilt<double>("COutputSizeItem::GetWidth"); }
double COutputSizeItem::GetHeight() {
  return ui::NotYetBuilt<double>("COutputSizeItem::GetHeight");
}
void COutputSizeItem::SetWidth(double) { ui::NotYetBuilt("COutputSizeItem::SetWidth"); }
void COutputSizeItem::SetHeight(double) { ui::NotYetBuilt("COutputSizeItem::SetHeight"); }
UInt32 COutputSizeItem::GetUnits() { return ui::NotYetBuilt<UInt32>("COutputSizeItem::GetUnits"); }
void COutputSizeItem::SetUnits(unsigned long) { ui::NotYetBuilt("COutputSizeItem::SetUnits"); }
UInt32 COutputSizeItem::GetPourType() {
  return ui::NotYetBuilt<UInt32>("COutputSizeItem::GetPourType");
}
void COutputSizeItem::SetPourType(unsigned long) {
  ui::NotYetBuilt("COutputSizeItem::SetPourType");
}
Boolean COutputSizeItem::GetSwapMode() {
  return ui::NotYetBuilt<Boolean>("COutputSizeItem::GetSwapMode");
}
void COutputSizeItem::SwapWH() { ui::NotYetBuilt("COutputSizeItem::SwapWH"); }
void COutputSizeItem::ResetSwapWH() { ui::NotYetBuilt("COutputSizeItem::ResetSwapWH"); }
Boolean COutputSizeItem::IsCustomItem() {
  return ui::NotYetBuilt<Boolean>("COutputSizeItem::IsCustomItem");
}
Boolean COutputSizeItem::IsFreeCropItem() {
  return ui::NotYetBuilt<Boolean>("COutputSizeItem::IsFreeCropItem");
}
Boolean COutputSizeItem::IsCustomItem(unsigned long) {
  return ui::NotYetBuilt<Boolean>("COutputSizeItem::IsCustomItem(2)");
}
Boolean COutputSizeItem::IsFreeCropItem(unsigned long) {
  return ui::NotYetBuilt<Boolean>("COutputSizeItem::IsFreeCropItem(2)");
}
