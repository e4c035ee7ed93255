// Rectangles and points over the framework's four coordinate types.
//
// Fields are stored top, left, bottom, right (the system rectangle's order),
// but the four-value constructor and SetRect take left, top, right, bottom.
// "long" coordinates are 32-bit: TRect<SInt32> and TRect<UInt32>.
#pragma once

#include <cmath>
#include <limits>
#include <type_traits>

#include "platform/MacTypes.h"

// Converts one coordinate: doubles truncate toward zero and, for integer
// targets, are held inside the target's range.
template <typename To, typename From>
constexpr To ConvertCoord_(From v) {
  if constexpr (std::is_floating_point_v<From> && std::is_integral_v<To>) {
    if (std::isnan(v)) return 0;
    double t = std::trunc(double(v));
    if (t <= double(std::numeric_limits<To>::min())) return std::numeric_limits<To>::min();
    if (t >= double(std::numeric_limits<To>::max())) return std::numeric_limits<To>::max();
    return To(t);
  } else {
    return To(v);
  }
}

struct Rect32 {
  SInt32 top;
  SInt32 left;
  SInt32 bottom;
  SInt32 right;
};

template <typename T>
struct TPoint {
  T h = 0;
  T v = 0;

  TPoint() = default;
  TPoint(T hh, T vv) : h(hh), v(vv) {}
  void SetPoint(T hh, T vv) {
    h = hh;
    v = vv;
  }
  // The system point stores v before h.
  operator Point() const { return Point{ConvertCoord_<SInt16>(v), ConvertCoord_<SInt16>(h)}; }
};

template <typename T>
inline void Swap_(TPoint<T>& a, TPoint<T>& b) {
  TPoint<T> t = a;
  a = b;
  b = t;
}

template <typename T>
struct TRect {
  T top = 0;
  T left = 0;
  T bottom = 0;
  T right = 0;

  TRect() = default;
  TRect(T l, T t, T r, T b) : top(t), left(l), bottom(b), right(r) {}
  TRect(const Rect& r) { SetRect(r); }  // NOLINT: converting, as the system rectangle does
  TRect(const Rect32& r) { SetRect(r); }
  template <typename U>
  explicit TRect(const TRect<U>& r) {
    SetRect(r);
  }
  template <typename U>
  TRect& operator=(const TRect<U>& r) {
    SetRect(r);
    return *this;
  }

  void Empty() { top = left = bottom = right = 0; }
  void SetRect(T l, T t, T r, T b) {
    left = l;
    top = t;
    right = r;
    bottom = b;
  }
  void SetRect(const Rect& r) { Assign(r.left, r.top, r.right, r.bottom); }
  void SetRect(const Rect32& r) { Assign(r.left, r.top, r.right, r.bottom); }
  template <typename U>
  void SetRect(const TRect<U>& r) {
    Assign(r.left, r.top, r.right, r.bottom);
  }
  void SetRect(const TPoint<T>& a, const TPoint<T>& b) {
    top = a.v;
    left = a.h;
    bottom = b.v;
    right = b.h;
  }

  operator Rect() const {
    return Rect{ConvertCoord_<SInt16>(top), ConvertCoord_<SInt16>(left),
                ConvertCoord_<SInt16>(bottom), ConvertCoord_<SInt16>(right)};
  }

  bool IsInverted() const { return left > right || top > bottom; }
  T Width() const { return left > right ? T(0) : T(right - left); }
  T Height() const { return top > bottom ? T(0) : T(bottom - top); }
  bool IsEmpty() const { return !(Width() > 0) || !(Height() > 0); }

  bool EqualRect(const TRect& r) const {
    return top == r.top && left == r.left && bottom == r.bottom && right == r.right;
  }
  bool EqualRect(const Rect& r) const { return EqualRect(TRect(r)); }
  bool operator==(const TRect& r) const { return EqualRect(r); }
  bool operator!=(const TRect& r) const { return !EqualRect(r); }
  bool operator==(const Rect& r) const { return EqualRect(r); }
  bool operator!=(const Rect& r) const { return !EqualRect(r); }

  void OffsetRect(T dh, T dv) {
    left += dh;
    right += dh;
    top += dv;
    bottom += dv;
  }
  void InsetRect(T dh, T dv) {
    left += dh;
    top += dv;
    right -= dh;
    bottom -= dv;
  }

  // All four edges count as inside.
  bool PtInRect(const TPoint<T>& p) const {
    return top <= p.v && p.v <= bottom && left <= p.h && p.h <= right;
  }
  bool PtInRect(const Point& p) const { return PtInRect(TPoint<T>(T(p.h), T(p.v))); }

  TPoint<T> TopLeft() const { return TPoint<T>(left, top); }
  TPoint<T> TopRight() const { return TPoint<T>(right, top); }
  TPoint<T> BottomLeft() const { return TPoint<T>(left, bottom); }
  TPoint<T> BottomRight() const { return TPoint<T>(right, bottom); }

  // Becomes the intersection. Two rectangles that do not meet leave an
  // inverted (empty) result with its coordinates as computed; an empty
  // receiver becomes all zeros.
  TRect& SectRect(const TRect& other) {
    if (IsEmpty()) {
      Empty();
      return *this;
    }
    Clip(other);
    return *this;
  }
  TRect& SectRect(const Rect& other) { return SectRect(TRect(other)); }

  // Smallest rectangle holding both; empty inputs are not special.
  TRect& UnionRect(const TRect& other) {
    left = left < other.left ? left : other.left;
    top = top < other.top ? top : other.top;
    right = right > other.right ? right : other.right;
    bottom = bottom > other.bottom ? bottom : other.bottom;
    return *this;
  }

  // Becomes the largest rectangle of this one's proportions that fits frame,
  // at frame's top left or centred in it.
  TRect& ExpandRect(const TRect& frame, bool centre) {
    if (IsEmpty()) {
      Empty();
      return *this;
    }
    T w = Width(), h = Height();
    T W = frame.Width(), H = frame.Height();
    T fitW = W;
    T fitH = T(W * h / w);
    if (fitH > H) {
      fitH = H;
      fitW = T(H * w / h);
    }
    left = frame.left;
    top = frame.top;
    if (centre) {
      if constexpr (std::is_floating_point_v<T>) {
        left += (W - fitW) / 2;
        top += (H - fitH) / 2;
      } else {
        left += T(W - fitW) >> 1;
        top += T(H - fitH) >> 1;
      }
    }
    right = left + fitW;
    bottom = top + fitH;
    return *this;
  }

  // Slides rect inside this (the bounds): a rectangle sticking out on one
  // side comes back whole; one larger than the bounds keeps its size.
  TRect& ShiftRect(TRect& rect) const {
    if (IsEmpty()) {
      rect.Empty();
      return rect;
    }
    TRect r = rect;
    r.Clip(*this);
    if (rect.right > right) r.left -= rect.right - right;
    if (rect.bottom > bottom) r.top -= rect.bottom - bottom;
    if (rect.left < left) r.right += left - rect.left;
    if (rect.top < top) r.bottom += top - rect.top;
    rect = r;
    return rect;
  }

  // Every coordinate below 0 becomes 0.
  void NormalRect() {
    if (top < 0) top = 0;
    if (left < 0) left = 0;
    if (bottom < 0) bottom = 0;
    if (right < 0) right = 0;
  }

 private:
  template <typename U>
  void Assign(U l, U t, U r, U b) {
    left = ConvertCoord_<T>(l);
    top = ConvertCoord_<T>(t);
    right = ConvertCoord_<T>(r);
    bottom = ConvertCoord_<T>(b);
  }
  void Clip(const TRect& o) {
    left = left > o.left ? left : o.left;
    top = top > o.top ? top : o.top;
    right = right < o.right ? right : o.right;
    bottom = bottom < o.bottom ? bottom : o.bottom;
  }
};

// 16-bit rectangle sizes, unclamped.
inline SInt16 Width_(const Rect& r) { return SInt16(r.right - r.left); }
inline SInt16 Height_(const Rect& r) { return SInt16(r.bottom - r.top); }
