// Capability objects: one per setting of the driver, each answering the
// host's get, set, get-current, get-default and reset requests in TWAIN
// container form, and read and written by the driver through its value.
//
// Every item is held as a 32-bit value whatever its type (sign-extended from
// short types), except in CapExtendedOneValue, which holds the item's bytes.
// A TW_FIX32 item is held as its 32-bit word (whole part high, fraction low)
// and written to and read from containers as the host's TW_FIX32 record.
//
// Containers handed to the host are new zero-filled handles the host frees;
// containers from the host are read only within the block their handle
// holds, and are not freed here. All failures throw CTwException.
#pragma once

#include <cstddef>
#include <initializer_list>

#include "core/twain/CapabilityIds.h"
#include "core/twain/Twain.h"
#include "platform/MacTypes.h"
#include "platform/classlib/TArray.h"

// The moment at which a capability handler is called.
enum EMsg {
  kMsgBeforeGet = 0,
  kMsgBeforeSet = 1,
  kMsgAfterGet = 2,
  kMsgAfterSet = 3,
};

class CCapability;

// A capability handler. Returning true from a before-call replaces the
// container's own step; what an after-call returns is the operation's result.
using CapHandler = bool (*)(EMsg msg, TW_CAPABILITY* cap, CCapability* capability);

// A capability's value as the driver passes it: a 32-bit value, zero-extended,
// or, for an extended one-value capability, the address of the item's bytes.
// Read integers back through UInt32 or SInt32.
using CapValue = TW_UINTPTR;

// The 4-byte Item slot of a host record (only 2-byte aligned there).
struct SItemSlot {
  void* at;
};

// Where the parts of the host's records lie.
inline constexpr size_t kOneValueItem = offsetof(TW_ONEVALUE, Item);
inline constexpr size_t kArrayNumItems = offsetof(TW_ARRAY, NumItems);
inline constexpr size_t kArrayItems = offsetof(TW_ARRAY, ItemList);
inline constexpr size_t kEnumNumItems = offsetof(TW_ENUMERATION, NumItems);
inline constexpr size_t kEnumCurrentIndex = offsetof(TW_ENUMERATION, CurrentIndex);
inline constexpr size_t kEnumDefaultIndex = offsetof(TW_ENUMERATION, DefaultIndex);
inline constexpr size_t kEnumItems = offsetof(TW_ENUMERATION, ItemList);

// A container the host handed in, locked for as long as this lives. Any read
// beyond what the handle holds is refused with (TWRC_FAILURE, TWCC_BADVALUE),
// as is a missing container.
class StHostContainer {
 public:
  explicit StHostContainer(const TW_CAPABILITY* cap);
  ~StHostContainer();
  StHostContainer(const StHostContainer&) = delete;
  StHostContainer& operator=(const StHostContainer&) = delete;

  TW_UINT16 GetItemType() const;
  // The size of the container's item type; a type of size 0 is refused.
  UInt32 GetItemSize() const;
  TW_UINT32 GetUInt32(size_t offset) const;
  // The bytes [offset, offset + count).
  const UInt8* GetBytes(size_t offset, size_t count) const;
  // The item list of count items from offset: refused when it does not fit.
  const UInt8* GetItems(size_t offset, TW_UINT32 count, UInt32 itemSize) const;

 private:
  TW_HANDLE handle_;
  const UInt8* bytes_;
  size_t capacity_;
};

// Reads and writes a TW_CAPABILITY's container handle (8 bytes at offset 4).
TW_HANDLE GetCapContainer(const TW_CAPABILITY* cap);
void SetCapContainer(TW_CAPABILITY* cap, TW_HANDLE handle);

class CCapability {
 public:
  CCapability(TW_UINT32 id, TW_UINT16 conType, TW_UINT16 itemType, bool readOnly,
              CapHandler handler);
  virtual ~CCapability() = default;
  CCapability(const CCapability&) = delete;
  CCapability& operator=(const CCapability&) = delete;

  // Objects live in the framework's blocks; a failure is (FAILURE, LOWMEMORY).
  static void* operator new(size_t size);
  static void operator delete(void* pointer);

  virtual bool GetItem(TW_CAPABILITY* cap) = 0;
  // The base step only raises the application-setting flag.
  virtual bool SetItem(TW_CAPABILITY* cap);
  virtual bool GetCurrentItem(TW_CAPABILITY* cap) = 0;
  virtual bool GetDefaultItem(TW_CAPABILITY* cap) = 0;
  virtual CapValue GetCurrentValue() = 0;
  virtual void SetCurrentValue(CapValue value) = 0;
  virtual CapValue GetDefaultValue() = 0;

  TW_UINT32 GetCapID() const { return id_; }
  TW_UINT16 GetContainerType() const { return conType_; }
  // The item type now in force: a set from the host replaces the registered one.
  TW_UINT16 GetItemType() const { return itemType_; }
  TW_UINT16 GetRegisteredItemType() const { return registeredType_; }
  bool IsReadOnly() const { return readOnly_; }
  CapHandler GetHandler() const { return handler_; }
  // Raised whenever the host sets the capability.
  Boolean GetApplicationSettingFlag() const { return appSetting_; }
  void SetApplicationSettingFlag(Boolean flag) { appSetting_ = flag; }

  // Item sizes by type; 0 for a type not known here.
  static UInt32 GetCapSize(TW_UINT16 type);
  // Writes the low 1, 2 or 4 bytes of value at dst (nothing for other sizes).
  static void CopyItem(UInt32 value, UInt8* dst, TW_UINT16 type);
  // Fills a 4-byte slot so a host reading 8, 16 or 32 bits finds the value:
  // a 2-byte item in both halves, a 1-byte item in all four bytes.
  static void CopyItem(UInt32 value, SItemSlot dst, TW_UINT16 type);
  // Reads an item from a host container, sign-extended. With merge (one-value
  // slots and range fields) the halves or bytes of the slot are ORed, since a
  // host may have put a short item in either; a 4-byte item is read as is.
  // dst is left alone for other sizes.
  static void CopyItem(const UInt8* src, UInt32* dst, TW_UINT16 type, bool merge);
  static void CopyItem(const UInt8* src, UInt8* dst, TW_UINT16 type);
  // value sign-extended from the type's size; 0 for sizes other than 1, 2, 4.
  static UInt32 GetItemValue(UInt32 value, TW_UINT16 type);

 protected:
  // Every get and set: the handler before, the container's own step unless
  // the handler took it over, the handler after (its answer is the result).
  template <typename Step>
  bool RunWithHandler(EMsg before, TW_CAPABILITY* cap, Step step) {
    if (!(handler_ && handler_(before, cap, this))) step();
    return handler_ ? handler_(EMsg(before + 2), cap, this) : false;
  }
  void SetCurrentItemType(TW_UINT16 type) { itemType_ = type; }
  // The start of every set: the host's container must be one of the kinds
  // the class takes (else TWCC_BADOPERATION); the setting is then the
  // application's.
  void AcceptSet(const TW_CAPABILITY* cap, std::initializer_list<TW_UINT16> kinds);
  // A new zero-filled container of that kind, handed to cap.
  static UInt8* NewContainer(TW_CAPABILITY* cap, TW_UINT16 conType, size_t size);
  // A one-value answer with value in its slot (or, unfilled, only its low bytes).
  void AnswerOneValue(TW_CAPABILITY* cap, UInt32 value, bool filled) const;

 private:
  TW_UINT32 id_;
  TW_UINT16 conType_;
  TW_UINT16 registeredType_;
  TW_UINT16 itemType_;
  bool readOnly_;
  CapHandler handler_;
  Boolean appSetting_ = 0;
};

class CCapOneValue : public CCapability {
 public:
  CCapOneValue(TW_UINT32 id, TW_UINT16 itemType, TW_UINT32 value, bool readOnly,
               CapHandler handler);

  bool GetItem(TW_CAPABILITY* cap) override;
  bool SetItem(TW_CAPABILITY* cap) override;
  // A one-value capability answers its current value to every get.
  bool GetCurrentItem(TW_CAPABILITY* cap) override { return GetItem(cap); }
  bool GetDefaultItem(TW_CAPABILITY* cap) override { return GetItem(cap); }
  CapValue GetCurrentValue() override { return current_; }
  void SetCurrentValue(CapValue value) override { current_ = TW_UINT32(value); }
  CapValue GetDefaultValue() override { return default_; }

 private:
  TW_UINT32 default_;
  TW_UINT32 current_;
};

// A one-value capability whose item is larger than 4 bytes (frames, strings,
// file records, profile records, doubles): its value is the address
// of its buffer, and setting a value copies the buffer's size from the
// address given. There is no separate default.
class CapExtendedOneValue : public CCapOneValue {
 public:
  CapExtendedOneValue(TW_UINT32 id, TW_UINT16 itemType, const void* initial, UInt32 size,
                      bool readOnly, CapHandler handler);
  ~CapExtendedOneValue() override;

  bool GetItem(TW_CAPABILITY* cap) override;
  bool SetItem(TW_CAPABILITY* cap) override;
  CapValue GetCurrentValue() override { return CapValue(buffer_); }
  // A null address copies nothing.
  void SetCurrentValue(CapValue address) override;
  CapValue GetDefaultValue() override { return CapValue(buffer_); }
  UInt32 GetBufferSize() const { return size_; }

 private:
  UInt8* buffer_;
  UInt32 size_;
};

// The current items are the array itself (positions from 1).
class CCapArray : public CCapability, public TArray<TW_UINT32> {
 public:
  CCapArray(TW_UINT32 id, TW_UINT16 itemType, const TW_UINT32* items, TW_UINT32 count,
            bool readOnly, CapHandler handler);

  bool GetItem(TW_CAPABILITY* cap) override;
  bool SetItem(TW_CAPABILITY* cap) override;
  // Get-current, get-default and reset answer the whole array, as a get does.
  bool GetCurrentItem(TW_CAPABILITY* cap) override { return GetItem(cap); }
  bool GetDefaultItem(TW_CAPABILITY* cap) override { return GetItem(cap); }
  CapValue GetCurrentValue() override { return 0; }
  void SetCurrentValue(CapValue) override {}
  CapValue GetDefaultValue() override { return 0; }

 private:
  TArray<TW_UINT32> registered_;
};

// The current items are the array itself; indices count from 0.
class CCapEnum : public CCapability, public TArray<TW_UINT32> {
 public:
  CCapEnum(TW_UINT32 id, TW_UINT16 itemType, const TW_UINT32* items, TW_UINT32 count,
           TW_UINT32 defaultIndex, TW_UINT32 currentIndex, bool readOnly, CapHandler handler);

  bool GetItem(TW_CAPABILITY* cap) override;
  bool SetItem(TW_CAPABILITY* cap) override;
  bool GetCurrentItem(TW_CAPABILITY* cap) override;
  bool GetDefaultItem(TW_CAPABILITY* cap) override;
  // The item at the current index.
  CapValue GetCurrentValue() override;
  // The first item equal to value becomes current; none is (FAILURE, BADVALUE).
  void SetCurrentValue(CapValue value) override;
  // The value the capability was registered with, whatever the host set since.
  CapValue GetDefaultValue() override;
  TW_UINT32 GetCurrentIndex() const { return current_; }
  TW_UINT32 GetDefaultIndex() const { return default_; }
  // The driver's own list of what it offers now, replacing the one before,
  // with current as the current item (added at the end when the list lacks
  // it); the default index follows the registered default, else the current.
  void Offer(const TW_UINT32* items, TW_UINT32 count, TW_UINT32 current);

 private:
  TW_UINT32 ItemAt(TW_UINT32 index) const;

  TArray<TW_UINT32> registered_;
  TW_UINT32 registeredDefault_;
  TW_UINT32 default_;
  TW_UINT32 registeredCurrent_;
  TW_UINT32 current_;
};

// Values are taken as given: the store checks a host's value against
// minimum, maximum and step before it gets here (CCapMgr::SetFromHost).
class CCapRange : public CCapability {
 public:
  CCapRange(TW_UINT32 id, TW_UINT16 itemType, TW_UINT32 maximum, TW_UINT32 minimum, TW_UINT32 step,
            TW_UINT32 defaultValue, TW_UINT32 current, bool readOnly, CapHandler handler);

  bool GetItem(TW_CAPABILITY* cap) override;
  bool SetItem(TW_CAPABILITY* cap) override;
  bool GetCurrentItem(TW_CAPABILITY* cap) override;
  bool GetDefaultItem(TW_CAPABILITY* cap) override;
  CapValue GetCurrentValue() override { return values_.current; }
  void SetCurrentValue(CapValue value) override { values_.current = TW_UINT32(value); }
  CapValue GetDefaultValue() override { return values_.defaultValue; }
  TW_UINT32 GetMaxValue() const { return values_.maximum; }
  void SetMaxValue(TW_UINT32 value) { values_.maximum = value; }
  TW_UINT32 GetMinValue() const { return values_.minimum; }
  TW_UINT32 GetStepValue() const { return values_.step; }
  TW_UINT32 GetRegisteredMaxValue() const { return registered_.maximum; }
  TW_UINT32 GetRegisteredMinValue() const { return registered_.minimum; }

 private:
  struct SValues {
    TW_UINT32 current, defaultValue, maximum, minimum, step;
  };
  SValues registered_;
  SValues values_;
};
