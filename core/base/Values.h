// Small value types and inline utilities shared by the whole framework:
// value-table views, the 8-byte value slot, unit conversions (resolution
// first; a resolution of 0 means the preview scale 3200/48 pixels per inch),
// rounding, word packing, curves, and the counter behind every disable guard.
#pragma once

#include <cstring>
#include <type_traits>

#include "core/base/CImageValue.h"
#include "core/base/Geometry.h"
#include "platform/MacTypes.h"

// Read-only view of a static table of setting values; positions count from 1.
template <typename T>
class TItem {
 public:
  TItem(const T* items, unsigned long count) : items_(items), count_(count) {}

  // 1-based position of the first item with the same bytes, or -1.
  long GetIndex(const T& value) const {
    for (unsigned long i = 0; i < count_; ++i) {
      if (std::memcmp(&items_[i], &value, sizeof(T)) == 0) return long(i + 1);
    }
    return -1;
  }
  // The item at a 1-based position; null outside 1..count.
  const T* GetValue(long position) const {
    if (position < 1 || static_cast<unsigned long>(position) > count_) return nullptr;
    return &items_[position - 1];
  }
  unsigned long GetCount() const { return count_; }

 private:
  const T* items_;
  unsigned long count_;
};

// 8-byte value slot of the item descriptors: a double, or a 32-bit value in
// its first 4 bytes with the other 4 left as they were.
class UDataType {
 public:
  UDataType() = default;
  UDataType(double d) { *this = d; }  // NOLINT: a slot is made from either kind
  UDataType(UInt32 v) { *this = v; }  // NOLINT
  UDataType& operator=(double d) {
    std::memcpy(bytes_, &d, 8);
    return *this;
  }
  UDataType& operator=(UInt32 v) {
    std::memcpy(bytes_, &v, 4);
    return *this;
  }
  double GetDouble() const {
    double d;
    std::memcpy(&d, bytes_, 8);
    return d;
  }
  UInt32 GetULong() const {
    UInt32 v;
    std::memcpy(&v, bytes_, 4);
    return v;
  }

 private:
  unsigned char bytes_[8] = {};
};
static_assert(sizeof(UDataType) == 8);

// Unit conversions; resolution in pixels per inch, one inch is 2.54 cm.
inline double PixelToInch_(double resolution, double pixels) { return pixels / resolution; }
inline double PixelToCm_(double resolution, double pixels) { return 2.54 * pixels / resolution; }
inline double InchToPixel_(double resolution, double inches) { return inches * resolution; }
inline double CmToPixel_(double resolution, double cm) { return resolution * cm / 2.54; }
inline double InchToCm_(double inches) { return 2.54 * inches; }
inline double CmToInch_(double cm) { return cm / 2.54; }

// A length in pixels at one resolution expressed at another.
inline double ConvertRes_(double value, double from, double to) {
  if (from == to) return value;
  if (from == 0) return ConvertRes_(48 * value, 3200, to);
  if (to == 0) return ConvertRes_(value, from, 3200) / 48;
  return value * to / from;
}

inline UInt32 ConvertRes_(UInt32 value, UInt32 from, UInt32 to) {
  if (from == to) return value;
  if (from == 0 || to == 0) {
    return ConvertCoord_<UInt32>(ConvertRes_(double(value), double(from), double(to)));
  }
  return UInt32(value * to) / from;  // 32-bit product first, as stored values expect
}

// Scales every side of a rectangle by toResolution / fromResolution; integer
// sides are rounded and held at 0 and above.
template <typename T>
void GetContrastBounds(short fromResolution, const TRect<T>& from, short toResolution,
                       TRect<T>& to) {
  const double scale = double(toResolution) / double(fromResolution);
  auto side = [scale](T value) {
    const double scaled = double(value) * scale;
    if constexpr (std::is_integral_v<T>) return scaled <= 0 ? T(0) : T(scaled + 0.5);
    return T(scaled);
  };
  to = TRect<T>(side(from.left), side(from.top), side(from.right), side(from.bottom));
}

// A length in a unit at a resolution; resolution 0 is the preview scale.
inline void MakeValue_(double value, double resolution, unsigned long unit, CImageValue& out) {
  if (resolution == 0)
    CImageValue::MakeValue(value, 3200, 48, unit, out);
  else
    CImageValue::MakeValue(value, resolution, 1, unit, out);
}

// An integer resolution usable as a divisor.
inline UInt32 Reso_(UInt32 resolution) { return resolution == 0 ? 67 : resolution; }

template <typename T>
inline T Min_(T a, T b) {
  return a < b ? a : b;
}
template <typename T>
inline T Max_(T a, T b) {
  return a < b ? b : a;
}
template <typename T>
inline void Swap_(T& a, T& b) {
  T t = a;
  a = b;
  b = t;
}

// Two decimals: the offset is added before truncation toward zero.
inline double Round_(double x) { return double(SInt32(100.0 * (x + 0.005))) / 100.0; }

// Two 16-bit words in one 32-bit value: a at the lower address, b above it.
inline UInt32 MakeUInt32_(UInt16 a, UInt16 b) {
  UInt16 w[2] = {a, b};
  UInt32 v;
  std::memcpy(&v, w, 4);
  return v;
}
inline UInt16 HiWord_(UInt32 x) {
  UInt16 w[2];
  std::memcpy(w, &x, 4);
  return w[0];
}
inline UInt16 LoWord_(UInt32 x) {
  UInt16 w[2];
  std::memcpy(w, &x, 4);
  return w[1];
}

// curve[i] = i; 8-bit curves longer than 256 entries wrap.
template <typename T>
inline void MakeLinearCurve(T* curve, long count) {
  static_assert(std::is_same_v<T, UInt8> || std::is_same_v<T, UInt16>);
  for (long i = 0; i < count; ++i) curve[i] = T(i);
}

// Widens a pixel of 1 to 3 channels to 4 bytes: 0, the channels, then the
// first channel repeated (a grey value becomes 0, g, g, g).
inline void CopyPixel_(UInt8* destination, const UInt8* source, int channels) {
  destination[0] = 0;
  for (int i = 0; i < 3; ++i) destination[i + 1] = source[i < channels ? i : 0];
}

// The counter behind the disable guards: code that would report, redraw or
// retry checks Get() first and skips its work while it is above 0.
class CRefCount {
 public:
  SInt32 AddRef() { return ++count_; }
  SInt32 Release() { return --count_; }
  SInt32 Get() const { return count_; }
  void Clear() { count_ = 0; }

 private:
  SInt32 count_ = 0;
};

// Raises a counter for its lifetime; never lets it go below 0.
class StDisableOpr {
 public:
  explicit StDisableOpr(CRefCount* counter) : counter_(counter) {
    if (counter_) counter_->AddRef();
  }
  ~StDisableOpr() {
    if (counter_ && counter_->Release() < 1) counter_->Clear();
  }
  StDisableOpr(const StDisableOpr&) = delete;
  StDisableOpr& operator=(const StDisableOpr&) = delete;

 private:
  CRefCount* counter_;
};
