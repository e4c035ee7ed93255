#include "core/twain/Capability.h"

#include <algorithm>
#include <cstring>

#include "core/base/MemoryBlocks.h"
#include "core/twain/TwException.h"
#include "core/twain/TwHelper.h"
#include "core/twain/TwainMemory.h"

namespace {

[[noreturn]] void ThrowBadValue() { CTwException::Throw(TWRC_FAILURE, TWCC_BADVALUE); }
[[noreturn]] void ThrowBadOperation() {
  CTwException::Throw(TWRC_CHECKSTATUS, TWCC_CAPBADOPERATION);
}

void Put16(UInt8* dst, UInt16 v) { std::memcpy(dst, &v, 2); }
void Put32(UInt8* dst, UInt32 v) { std::memcpy(dst, &v, 4); }
UInt16 Get16(const UInt8* src) {
  UInt16 v;
  std::memcpy(&v, src, 2);
  return v;
}
UInt32 Get32(const UInt8* src) {
  UInt32 v;
  std::memcpy(&v, src, 4);
  return v;
}

// A 4-byte item: fixed-point words go out as the host's TW_FIX32 record.
void PutItem32(UInt8* dst, UInt32 v, TW_UINT16 type) {
  if (type == TWTY_FIX32) {
    TW_FIX32 fix = UTwHelper::UInt32ToFix32(v);
    std::memcpy(dst, &fix, 4);
  } else {
    Put32(dst, v);
  }
}
UInt32 GetItem32(const UInt8* src, TW_UINT16 type) {
  if (type == TWTY_FIX32) {
    TW_FIX32 fix;
    std::memcpy(&fix, src, 4);
    return UTwHelper::Fix32ToUInt32(fix);
  }
  return Get32(src);
}

UInt32 SignExtend8(UInt8 b) { return UInt32(SInt32(SInt8(b))); }
UInt32 SignExtend16(UInt16 w) { return UInt32(SInt32(SInt16(w))); }

// Header and items of a new array or enumeration container; never smaller
// than the record itself.
size_t ListSize(size_t header, size_t recordSize, UInt32 itemSize, UInt32 count) {
  return std::max(header + size_t(itemSize) * count, recordSize);
}

void CopyList(const TArray<TW_UINT32>& list, UInt8* dst, UInt32 itemSize, TW_UINT16 type) {
  for (ArrayIndexT i = 1; i <= list.GetCount(); ++i) {
    CCapability::CopyItem(list[i], dst + size_t(i - 1) * itemSize, type);
  }
}

void ReplaceList(TArray<TW_UINT32>& list, const UInt8* items, TW_UINT32 count, UInt32 itemSize,
                 TW_UINT16 type) {
  list.RemoveItemsAt(list.GetCount(), index_First);
  for (TW_UINT32 i = 0; i < count; ++i) {
    UInt32 v = 0;
    CCapability::CopyItem(items + size_t(i) * itemSize, &v, type, false);
    list.AddItem(v);
  }
}

void FillList(TArray<TW_UINT32>& list, const TW_UINT32* items, TW_UINT32 count) {
  for (TW_UINT32 i = 0; i < count; ++i) list.AddItem(items[i]);
}

// The item an enumeration from the host marks as current, after checking
// that its whole list lies inside the handle.
const UInt8* HostEnumCurrent(const StHostContainer& host, UInt32 itemSize, size_t readSize) {
  TW_UINT32 count = host.GetUInt32(kEnumNumItems);
  TW_UINT32 index = host.GetUInt32(kEnumCurrentIndex);
  if (index >= count) ThrowBadValue();
  host.GetItems(kEnumItems, count, itemSize);
  return host.GetBytes(kEnumItems + size_t(index) * itemSize, readSize);
}

}  // namespace

// --- Host containers -------------------------------------------------------

TW_HANDLE GetCapContainer(const TW_CAPABILITY* cap) {
  TW_HANDLE h;
  std::memcpy(&h, reinterpret_cast<const char*>(cap) + offsetof(TW_CAPABILITY, hContainer),
              sizeof h);
  return h;
}

void SetCapContainer(TW_CAPABILITY* cap, TW_HANDLE handle) {
  std::memcpy(reinterpret_cast<char*>(cap) + offsetof(TW_CAPABILITY, hContainer), &handle,
              sizeof handle);
}

StHostContainer::StHostContainer(const TW_CAPABILITY* cap)
    : handle_(GetCapContainer(cap)), bytes_(nullptr), capacity_(TWHandleCapacity(handle_)) {
  if (!handle_) ThrowBadValue();
  bytes_ = static_cast<const UInt8*>(TWLockHandle(handle_));
}

StHostContainer::~StHostContainer() { TWUnlockHandle(handle_); }

const UInt8* StHostContainer::GetBytes(size_t offset, size_t count) const {
  if (offset > capacity_ || count > capacity_ - offset) ThrowBadValue();
  return bytes_ + offset;
}

TW_UINT16 StHostContainer::GetItemType() const { return Get16(GetBytes(0, 2)); }

UInt32 StHostContainer::GetItemSize() const {
  UInt32 size = CCapability::GetCapSize(GetItemType());
  if (size == 0) ThrowBadValue();
  return size;
}

TW_UINT32 StHostContainer::GetUInt32(size_t offset) const { return Get32(GetBytes(offset, 4)); }

const UInt8* StHostContainer::GetItems(size_t offset, TW_UINT32 count, UInt32 itemSize) const {
  return GetBytes(offset, size_t(count) * itemSize);
}

// --- CCapability -----------------------------------------------------------

CCapability::CCapability(TW_UINT32 id, TW_UINT16 conType, TW_UINT16 itemType, bool readOnly,
                         CapHandler handler)
    : id_(id),
      conType_(conType),
      registeredType_(itemType),
      itemType_(itemType),
      readOnly_(readOnly),
      handler_(handler) {}

void* CCapability::operator new(size_t size) {
  Ptr p = kNewPtr(UInt32(size));
  ThrowIfTwNil_(p);
  return p;
}

void CCapability::operator delete(void* pointer) { kDisposePtr(pointer); }

bool CCapability::SetItem(TW_CAPABILITY*) {
  appSetting_ = 1;
  return false;
}

void CCapability::AcceptSet(const TW_CAPABILITY* cap, std::initializer_list<TW_UINT16> kinds) {
  if (std::find(kinds.begin(), kinds.end(), cap->ConType) == kinds.end()) ThrowBadOperation();
  appSetting_ = 1;
}

UInt32 CCapability::GetCapSize(TW_UINT16 type) {
  switch (type) {
    case kTwTyFileSpec:
      return 70;
    case kTwTyDouble:
      return 8;
    case kTwTyFrame32:
      return 16;
    case kTwTyCMMProfInfo:
      return 640;
    default:
      return TwainItemSize(type);
  }
}

void CCapability::CopyItem(UInt32 value, UInt8* dst, TW_UINT16 type) {
  switch (GetCapSize(type)) {
    case 1:
      dst[0] = UInt8(value);
      break;
    case 2:
      Put16(dst, UInt16(value));
      break;
    case 4:
      PutItem32(dst, value, type);
      break;
    default:
      break;
  }
}

void CCapability::CopyItem(UInt32 value, SItemSlot dst, TW_UINT16 type) {
  UInt8* p = static_cast<UInt8*>(dst.at);
  switch (GetCapSize(type)) {
    case 1:
      std::memset(p, UInt8(value), 4);
      break;
    case 2:
      Put16(p, UInt16(value));
      Put16(p + 2, UInt16(value));
      break;
    case 4:
      PutItem32(p, value, type);
      break;
    default:
      break;
  }
}

void CCapability::CopyItem(const UInt8* src, UInt32* dst, TW_UINT16 type, bool merge) {
  switch (GetCapSize(type)) {
    case 1:
      *dst = SignExtend8(src[0]);
      if (merge) {
        for (int i = 1; i < 4; ++i) *dst |= SignExtend8(src[i]);
      }
      break;
    case 2:
      *dst = SignExtend16(Get16(src));
      if (merge) *dst |= SignExtend16(Get16(src + 2));
      break;
    case 4:
      *dst = GetItem32(src, type);
      break;
    default:
      break;
  }
}

void CCapability::CopyItem(const UInt8* src, UInt8* dst, TW_UINT16 type) {
  std::memcpy(dst, src, GetCapSize(type));
}

UInt32 CCapability::GetItemValue(UInt32 value, TW_UINT16 type) {
  switch (GetCapSize(type)) {
    case 1:
      return SignExtend8(UInt8(value));
    case 2:
      return SignExtend16(UInt16(value));
    case 4:
      return value;
    default:
      return 0;
  }
}

UInt8* CCapability::NewContainer(TW_CAPABILITY* cap, TW_UINT16 conType, size_t size) {
  TW_HANDLE h = TWNewHandle(size);
  ThrowIfTwNil_(h);
  cap->ConType = conType;
  SetCapContainer(cap, h);
  return static_cast<UInt8*>(TWLockHandle(h));
}

void CCapability::AnswerOneValue(TW_CAPABILITY* cap, UInt32 value, bool filled) const {
  UInt8* c = NewContainer(cap, TWON_ONEVALUE, sizeof(TW_ONEVALUE));
  Put16(c, GetItemType());
  if (filled) {
    CopyItem(value, SItemSlot{c + kOneValueItem}, GetItemType());
  } else {
    CopyItem(value, c + kOneValueItem, GetItemType());
  }
  TWUnlockHandle(GetCapContainer(cap));
}

// --- CCapOneValue ----------------------------------------------------------

CCapOneValue::CCapOneValue(TW_UINT32 id, TW_UINT16 itemType, TW_UINT32 value, bool readOnly,
                           CapHandler handler)
    : CCapability(id, TWON_ONEVALUE, itemType, readOnly, handler),
      default_(value),
      current_(value) {}

bool CCapOneValue::GetItem(TW_CAPABILITY* cap) {
  return RunWithHandler(kMsgBeforeGet, cap, [&] { AnswerOneValue(cap, current_, true); });
}

bool CCapOneValue::SetItem(TW_CAPABILITY* cap) {
  return RunWithHandler(kMsgBeforeSet, cap, [&] {
    AcceptSet(cap, {TWON_ONEVALUE, TWON_ENUMERATION});
    TW_UINT16 conType = cap->ConType;
    StHostContainer host(cap);
    TW_UINT16 hostType = host.GetItemType();
    UInt32 hostSize = host.GetItemSize();
    UInt32 value = 0;
    if (conType == TWON_ONEVALUE) {
      CopyItem(host.GetBytes(kOneValueItem, 4), &value, GetItemType(), true);
    } else {
      CopyItem(HostEnumCurrent(host, hostSize, hostSize), &value, hostType, false);
    }
    if (IsReadOnly() && (hostType != GetItemType() || value != current_)) ThrowBadOperation();
    SetCurrentItemType(hostType);
    current_ = GetItemValue(value, hostType);
  });
}

// --- CapExtendedOneValue ---------------------------------------------------

CapExtendedOneValue::CapExtendedOneValue(TW_UINT32 id, TW_UINT16 itemType, const void* initial,
                                         UInt32 size, bool readOnly, CapHandler handler)
    : CCapOneValue(id, itemType, 0, readOnly, handler), buffer_(nullptr), size_(size) {
  buffer_ = reinterpret_cast<UInt8*>(kNewPtr(size));
  ThrowIfTwNil_(buffer_);
  if (initial) std::memcpy(buffer_, initial, size);
}

CapExtendedOneValue::~CapExtendedOneValue() { kDisposePtr(buffer_); }

bool CapExtendedOneValue::GetItem(TW_CAPABILITY* cap) {
  return RunWithHandler(kMsgBeforeGet, cap, [&] {
    // The buffer's size, whatever size the item type now in force names.
    UInt8* c = NewContainer(cap, TWON_ONEVALUE, kOneValueItem + size_);
    Put16(c, GetItemType());
    std::memcpy(c + kOneValueItem, buffer_, size_);
    TWUnlockHandle(GetCapContainer(cap));
  });
}

bool CapExtendedOneValue::SetItem(TW_CAPABILITY* cap) {
  return RunWithHandler(kMsgBeforeSet, cap, [&] {
    AcceptSet(cap, {TWON_ONEVALUE, TWON_ENUMERATION});
    TW_UINT16 conType = cap->ConType;
    StHostContainer host(cap);
    TW_UINT16 hostType = host.GetItemType();
    UInt32 hostSize = host.GetItemSize();
    const UInt8* item = conType == TWON_ONEVALUE ? host.GetBytes(kOneValueItem, size_)
                                                 : HostEnumCurrent(host, hostSize, size_);
    if (IsReadOnly() && (hostType != GetItemType() || std::memcmp(item, buffer_, size_) != 0)) {
      ThrowBadOperation();
    }
    SetCurrentItemType(hostType);
    std::memcpy(buffer_, item, size_);
  });
}

void CapExtendedOneValue::SetCurrentValue(CapValue address) {
  if (address) std::memcpy(buffer_, reinterpret_cast<const void*>(address), size_);
}

// --- CCapArray -------------------------------------------------------------

CCapArray::CCapArray(TW_UINT32 id, TW_UINT16 itemType, const TW_UINT32* items, TW_UINT32 count,
                     bool readOnly, CapHandler handler)
    : CCapability(id, TWON_ARRAY, itemType, readOnly, handler) {
  FillList(*this, items, count);
  FillList(registered_, items, count);
}

bool CCapArray::GetItem(TW_CAPABILITY* cap) {
  return RunWithHandler(kMsgBeforeGet, cap, [&] {
    UInt32 size = GetCapSize(GetItemType());
    UInt8* c = NewContainer(cap, TWON_ARRAY,
                            ListSize(kArrayItems, sizeof(TW_ARRAY), size, UInt32(GetCount())));
    Put16(c, GetItemType());
    Put32(c + kArrayNumItems, UInt32(GetCount()));
    CopyList(*this, c + kArrayItems, size, GetItemType());
    TWUnlockHandle(GetCapContainer(cap));
  });
}

bool CCapArray::SetItem(TW_CAPABILITY* cap) {
  return RunWithHandler(kMsgBeforeSet, cap, [&] {
    AcceptSet(cap, {TWON_ARRAY});
    StHostContainer host(cap);
    TW_UINT16 hostType = host.GetItemType();
    UInt32 hostSize = host.GetItemSize();
    TW_UINT32 count = host.GetUInt32(kArrayNumItems);
    const UInt8* items = host.GetItems(kArrayItems, count, hostSize);
    SetCurrentItemType(hostType);
    ReplaceList(*this, items, count, hostSize, hostType);
  });
}

// --- CCapEnum --------------------------------------------------------------

CCapEnum::CCapEnum(TW_UINT32 id, TW_UINT16 itemType, const TW_UINT32* items, TW_UINT32 count,
                   TW_UINT32 defaultIndex, TW_UINT32 currentIndex, bool readOnly,
                   CapHandler handler)
    : CCapability(id, TWON_ENUMERATION, itemType, readOnly, handler),
      registeredDefault_(defaultIndex),
      default_(defaultIndex),
      registeredCurrent_(currentIndex),
      current_(currentIndex) {
  FillList(*this, items, count);
  FillList(registered_, items, count);
}

TW_UINT32 CCapEnum::ItemAt(TW_UINT32 index) const {
  TW_UINT32 v = 0;
  FetchItemAt(ArrayIndexT(index + 1), v);
  return v;
}

bool CCapEnum::GetItem(TW_CAPABILITY* cap) {
  return RunWithHandler(kMsgBeforeGet, cap, [&] {
    UInt32 size = GetCapSize(GetItemType());
    UInt8* c = NewContainer(cap, TWON_ENUMERATION,
                            ListSize(kEnumItems, sizeof(TW_ENUMERATION), size, UInt32(GetCount())));
    Put16(c, GetItemType());
    Put32(c + kEnumNumItems, UInt32(GetCount()));
    Put32(c + kEnumCurrentIndex, current_);
    Put32(c + kEnumDefaultIndex, default_);
    CopyList(*this, c + kEnumItems, size, GetItemType());
    TWUnlockHandle(GetCapContainer(cap));
  });
}

bool CCapEnum::GetCurrentItem(TW_CAPABILITY* cap) {
  return RunWithHandler(kMsgBeforeGet, cap, [&] { AnswerOneValue(cap, ItemAt(current_), true); });
}

bool CCapEnum::GetDefaultItem(TW_CAPABILITY* cap) {
  return RunWithHandler(kMsgBeforeGet, cap, [&] { AnswerOneValue(cap, ItemAt(default_), false); });
}

bool CCapEnum::SetItem(TW_CAPABILITY* cap) {
  return RunWithHandler(kMsgBeforeSet, cap, [&] {
    AcceptSet(cap, {TWON_ENUMERATION, TWON_ONEVALUE, TWON_RANGE});
    TW_UINT16 conType = cap->ConType;
    StHostContainer host(cap);
    TW_UINT16 hostType = host.GetItemType();
    UInt32 hostSize = host.GetItemSize();
    if (conType == TWON_ENUMERATION) {
      // Indices outside the host's own list are refused, not stored: later
      // reads of the current or default item would find nothing.
      TW_UINT32 count = host.GetUInt32(kEnumNumItems);
      TW_UINT32 current = host.GetUInt32(kEnumCurrentIndex);
      TW_UINT32 defaultIndex = host.GetUInt32(kEnumDefaultIndex);
      if (current >= count || defaultIndex >= count) ThrowBadValue();
      const UInt8* items = host.GetItems(kEnumItems, count, hostSize);
      SetCurrentItemType(hostType);
      current_ = current;
      default_ = defaultIndex;
      ReplaceList(*this, items, count, hostSize, hostType);
      return;
    }
    size_t slot = conType == TWON_ONEVALUE ? kOneValueItem : offsetof(TW_RANGE, CurrentValue);
    UInt32 value = 0;
    CopyItem(host.GetBytes(slot, 4), &value, hostType, true);
    ArrayIndexT at = FetchIndexOf(value);
    if (at == index_Bad) ThrowBadValue();
    current_ = TW_UINT32(at - 1);
  });
}

CapValue CCapEnum::GetCurrentValue() { return ItemAt(current_); }

void CCapEnum::SetCurrentValue(CapValue value) {
  ArrayIndexT at = FetchIndexOf(TW_UINT32(value));
  if (at == index_Bad) ThrowBadValue();
  current_ = TW_UINT32(at - 1);
}

void CCapEnum::Offer(const TW_UINT32* items, TW_UINT32 count, TW_UINT32 current) {
  RemoveItemsAt(GetCount(), index_First);
  FillList(*this, items, count);
  if (FetchIndexOf(current) == index_Bad) AddItem(current);
  current_ = TW_UINT32(FetchIndexOf(current) - 1);
  ArrayIndexT byDefault = FetchIndexOf(TW_UINT32(GetDefaultValue()));
  default_ = byDefault == index_Bad ? current_ : TW_UINT32(byDefault - 1);
}

CapValue CCapEnum::GetDefaultValue() {
  TW_UINT32 v = 0;
  registered_.FetchItemAt(ArrayIndexT(registeredCurrent_ + 1), v);
  return v;
}

// --- CCapRange -------------------------------------------------------------

CCapRange::CCapRange(TW_UINT32 id, TW_UINT16 itemType, TW_UINT32 maximum, TW_UINT32 minimum,
                     TW_UINT32 step, TW_UINT32 defaultValue, TW_UINT32 current, bool readOnly,
                     CapHandler handler)
    : CCapability(id, TWON_RANGE, itemType, readOnly, handler),
      registered_{current, defaultValue, maximum, minimum, step},
      values_(registered_) {}

bool CCapRange::GetItem(TW_CAPABILITY* cap) {
  return RunWithHandler(kMsgBeforeGet, cap, [&] {
    UInt8* c = NewContainer(cap, TWON_RANGE, sizeof(TW_RANGE));
    TW_UINT16 type = GetItemType();
    Put16(c, type);
    CopyItem(values_.minimum, SItemSlot{c + offsetof(TW_RANGE, MinValue)}, type);
    CopyItem(values_.maximum, SItemSlot{c + offsetof(TW_RANGE, MaxValue)}, type);
    CopyItem(values_.step, SItemSlot{c + offsetof(TW_RANGE, StepSize)}, type);
    CopyItem(values_.defaultValue, SItemSlot{c + offsetof(TW_RANGE, DefaultValue)}, type);
    CopyItem(values_.current, SItemSlot{c + offsetof(TW_RANGE, CurrentValue)}, type);
    TWUnlockHandle(GetCapContainer(cap));
  });
}

bool CCapRange::GetCurrentItem(TW_CAPABILITY* cap) {
  return RunWithHandler(kMsgBeforeGet, cap, [&] { AnswerOneValue(cap, values_.current, true); });
}

bool CCapRange::GetDefaultItem(TW_CAPABILITY* cap) {
  return RunWithHandler(kMsgBeforeGet, cap,
                        [&] { AnswerOneValue(cap, values_.defaultValue, true); });
}

bool CCapRange::SetItem(TW_CAPABILITY* cap) {
  return RunWithHandler(kMsgBeforeSet, cap, [&] {
    AcceptSet(cap, {TWON_RANGE, TWON_ONEVALUE});
    TW_UINT16 conType = cap->ConType;
    StHostContainer host(cap);
    TW_UINT16 hostType = host.GetItemType();
    host.GetItemSize();
    auto read = [&](size_t offset) {
      UInt32 v = 0;
      CopyItem(host.GetBytes(offset, 4), &v, hostType, true);
      return GetItemValue(v, hostType);
    };
    if (conType == TWON_RANGE) {
      host.GetBytes(0, sizeof(TW_RANGE));
      SetCurrentItemType(hostType);
      values_.minimum = read(offsetof(TW_RANGE, MinValue));
      values_.maximum = read(offsetof(TW_RANGE, MaxValue));
      values_.step = read(offsetof(TW_RANGE, StepSize));
      values_.defaultValue = read(offsetof(TW_RANGE, DefaultValue));
      values_.current = read(offsetof(TW_RANGE, CurrentValue));
    } else {
      UInt32 value = read(kOneValueItem);
      SetCurrentItemType(hostType);
      values_.current = value;
    }
  });
}
