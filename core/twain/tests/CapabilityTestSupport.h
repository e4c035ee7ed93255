// Host-side helpers for the capability tests: containers the host builds
// and sends, and containers the source hands back (which the host frees).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/twain/Capability.h"
#include "core/twain/TwException.h"
#include "core/twain/TwainMemory.h"

// Little-endian byte strings, built as the host's records lay them out.
struct Bytes {
  std::vector<UInt8> b;
  Bytes& u8(UInt8 v) {
    b.push_back(v);
    return *this;
  }
  Bytes& u16(UInt16 v) { return raw(&v, 2); }
  Bytes& u32(UInt32 v) { return raw(&v, 4); }
  Bytes& fix(SInt16 whole, UInt16 frac) { return u16(UInt16(whole)).u16(frac); }
  Bytes& f64(double v) { return raw(&v, 8); }
  Bytes& zeros(size_t n) {
    b.insert(b.end(), n, 0);
    return *this;
  }
  Bytes& raw(const void* p, size_t n) {
    auto* c = static_cast<const UInt8*>(p);
    b.insert(b.end(), c, c + n);
    return *this;
  }
  Bytes& add(const Bytes& o) { return raw(o.b.data(), o.b.size()); }
};

// A container the source handed to the host; freed as the host would.
struct Answer {
  TW_CAPABILITY cap{};
  Answer() = default;
  Answer(const Answer&) = delete;
  ~Answer() { TWDisposeHandle(GetCapContainer(&cap)); }
  const UInt8* data() const { return static_cast<const UInt8*>(GetCapContainer(&cap)); }
  bool has() const { return GetCapContainer(&cap) != nullptr; }
  // The bytes the container holds, from its own fields as a host reads them
  // (a one value's item as wide as its type names): the block's size is the
  // allocator's and may be rounded up past them.
  size_t Size() const {
    TW_UINT16 type;
    std::memcpy(&type, data(), 2);
    const size_t item = CCapability::GetCapSize(type);
    const auto list = [&](size_t header, size_t record) {
      TW_UINT32 count;
      std::memcpy(&count, data() + (header == kEnumItems ? kEnumNumItems : kArrayNumItems), 4);
      return std::max(header + item * count, record);
    };
    switch (cap.ConType) {
      case TWON_ONEVALUE:
        return kOneValueItem + std::max<size_t>(item, 4);
      case TWON_ARRAY:
        return list(kArrayItems, sizeof(TW_ARRAY));
      case TWON_ENUMERATION:
        return list(kEnumItems, sizeof(TW_ENUMERATION));
      default:
        return sizeof(TW_RANGE);
    }
  }
  // The first n bytes, after checking the block holds them.
  std::vector<UInt8> Head(size_t n) const {
    EXPECT_GE(TWHandleCapacity(GetCapContainer(&cap)), n);
    return std::vector<UInt8>(data(), data() + n);
  }
};

// A container the host sends with MSG_SET, in a block of exactly its size.
struct HostSet {
  TW_CAPABILITY cap{};
  HostSet(TW_UINT16 conType, const Bytes& bytes) {
    cap.ConType = conType;
    TW_HANDLE h = TWNewHandle(bytes.b.size());
    std::memcpy(h, bytes.b.data(), bytes.b.size());
    SetCapContainer(&cap, h);
  }
  // The host sends back what the source answered.
  explicit HostSet(const Answer& a) {
    cap.ConType = a.cap.ConType;
    TW_HANDLE h = TWNewHandle(a.Size());
    std::memcpy(h, a.data(), a.Size());
    SetCapContainer(&cap, h);
  }
  HostSet(const HostSet&) = delete;
  ~HostSet() { TWDisposeHandle(GetCapContainer(&cap)); }
};

inline Bytes OneValue(TW_UINT16 type, const Bytes& slot) { return Bytes().u16(type).add(slot); }

inline Bytes Enumeration(TW_UINT16 type, UInt32 count, UInt32 current, UInt32 defaultIndex,
                         const Bytes& items) {
  return Bytes().u16(type).u32(count).u32(current).u32(defaultIndex).add(items);
}

// The return and condition codes of the exception fn throws.
template <typename Fn>
std::pair<TW_UINT16, TW_UINT16> Codes(Fn fn) {
  try {
    fn();
  } catch (const CTwException& e) {
    return {e.GetResult(), e.GetCondition()};
  }
  return {TWRC_SUCCESS, TWCC_SUCCESS};
}

using TwCodes = std::pair<TW_UINT16, TW_UINT16>;
inline const TwCodes kBadValue{TWRC_FAILURE, TWCC_BADVALUE};
inline const TwCodes kBadOperation{TWRC_CHECKSTATUS, TWCC_CAPBADOPERATION};
inline const TwCodes kSuccess{TWRC_SUCCESS, TWCC_SUCCESS};
