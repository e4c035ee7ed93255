// The store's one rule for the values a host sets: before a capability takes
// a value it is checked against what the capability offers, whatever its
// container, and after it the settings that depend on it follow (the two
// resolutions, the crop frame).
//
// The crop frame is held in pixels at the current resolutions (private
// capabilities 0x8016 to 0x8019), so it is rescaled when a host changes the
// resolution: the host's frame is an area of the glass, not a pixel count.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "core/device/CScanner.h"
#include "core/twain/CIop.h"
#include "core/twain/CapabilityIds.h"
#include "core/twain/CapabilityStore.h"
#include "core/twain/TwException.h"
#include "core/twain/TwainMemory.h"

namespace {

// The flatbed's glass in pixels at the scanner's basic resolution, as the
// device library reports it; an initialised scanner answers its own.
constexpr UInt32 kGlassResolution = 2400;
constexpr UInt32 kGlassWidth = 20416;
constexpr UInt32 kGlassLength = 28064;

// One values whose values the image follows: compression, planar data, bit
// order and frames are delivered only as registered.
struct SSpan {
  TW_UINT32 id;
  SInt64 lo, hi;
};
const SSpan kOneValueSpans[] = {
    {ICAP_BITORDER, 0, 0},     {ICAP_COMPRESSION, 0, 0}, {ICAP_PIXELFLAVOR, 0, 1},
    {ICAP_PLANARCHUNKY, 0, 0}, {ICAP_MAXFRAMES, 1, 1},
};

// Values a capability lists that the source cannot scan yet: the film
// adapter has no controller.
struct SNotYet {
  TW_UINT32 id;
  UInt32 value;
};
const SNotYet kNotScannableYet[] = {{ICAP_LIGHTPATH, TWLP_TRANSMISSIVE}};

[[noreturn]] void BadValue() { CTwException::Throw(TWRC_FAILURE, TWCC_BADVALUE); }

bool IsInteger(TW_UINT16 type) { return type <= TWTY_BOOL; }

// A host may send an integer of the other signedness at the same size, or a
// boolean as a 16-bit integer (hosts that know a private capability only by
// its number).
bool SameKind(TW_UINT16 host, TW_UINT16 own) {
  return host == own || (IsInteger(host) && IsInteger(own) &&
                         CCapability::GetCapSize(host) == CCapability::GetCapSize(own));
}

// An item's place in the order of its type (fixed-point words are signed).
SInt64 Ordinal(UInt32 v, TW_UINT16 type) {
  switch (type) {
    case TWTY_UINT8:
      return v & 0xFF;
    case TWTY_UINT16:
    case TWTY_BOOL:
      return v & 0xFFFF;
    case TWTY_UINT32:
      return v;
    default:
      return SInt32(CCapability::GetItemValue(v, type));
  }
}

void CheckScannable(TW_UINT32 id, UInt32 value) {
  for (const SNotYet& n : kNotScannableYet) {
    if (n.id == id && n.value == value) BadValue();
  }
}

// The item of a host's one value (read with merge at type) or the current
// item of its enumeration (as sent).
UInt32 HostItem(const StHostContainer& host, TW_UINT16 conType, TW_UINT16 type) {
  UInt32 v = 0;
  if (conType == TWON_ONEVALUE) {
    CCapability::CopyItem(host.GetBytes(kOneValueItem, 4), &v, type, true);
    return CCapability::GetItemValue(v, type);
  }
  UInt32 size = host.GetItemSize();
  TW_UINT32 count = host.GetUInt32(kEnumNumItems);
  TW_UINT32 index = host.GetUInt32(kEnumCurrentIndex);
  if (index >= count) BadValue();
  const UInt8* items = host.GetItems(kEnumItems, count, size);
  CCapability::CopyItem(items + size_t(index) * size, &v, type, false);
  return v;
}

// A value within a range's bounds, on its step from the minimum; off the step
// the nearest step is taken.
void CheckBounds(CCapRange* r, UInt32 v, TW_UINT16 type) {
  SInt64 x = Ordinal(v, type);
  if (x < Ordinal(r->GetMinValue(), type) || x > Ordinal(r->GetMaxValue(), type)) BadValue();
}

UInt32 InRange(CCapRange* r, UInt32 v, TW_UINT16 type, bool* adjusted) {
  CheckBounds(r, v, type);
  SInt64 lo = Ordinal(r->GetMinValue(), type), hi = Ordinal(r->GetMaxValue(), type);
  SInt64 step = Ordinal(r->GetStepValue(), type), x = Ordinal(v, type);
  if (step <= 0) return v;
  SInt64 nearest = lo + (x - lo + step / 2) / step * step;
  if (nearest > hi) nearest -= step;
  if (nearest == x) return v;
  *adjusted = true;
  return UInt32(nearest);
}

// A host's range narrows the capability's own: it lies within the registered
// bounds, steps by a multiple of the registered step, and holds its current
// and default values.
void CheckRange(CCapRange* r, const StHostContainer& host, TW_UINT16 type) {
  host.GetBytes(0, sizeof(TW_RANGE));
  auto read = [&](size_t offset) {
    UInt32 v = 0;
    CCapability::CopyItem(host.GetBytes(offset, 4), &v, type, true);
    return Ordinal(CCapability::GetItemValue(v, type), type);
  };
  SInt64 lo = read(offsetof(TW_RANGE, MinValue)), hi = read(offsetof(TW_RANGE, MaxValue));
  SInt64 step = read(offsetof(TW_RANGE, StepSize));
  SInt64 current = read(offsetof(TW_RANGE, CurrentValue));
  SInt64 defaultValue = read(offsetof(TW_RANGE, DefaultValue));
  SInt64 ownStep = Ordinal(r->GetStepValue(), type);
  bool fits = Ordinal(r->GetRegisteredMinValue(), type) <= lo && lo <= current && current <= hi &&
              hi <= Ordinal(r->GetRegisteredMaxValue(), type) && lo <= defaultValue &&
              defaultValue <= hi && step > 0 && (ownStep <= 0 || step % ownStep == 0) &&
              (current - lo) % step == 0;
  if (!fits) BadValue();
}

// Every item a host's enumeration lists must be one the capability lists.
void CheckEnumeration(CCapEnum* e, const StHostContainer& host, TW_UINT16 type) {
  UInt32 size = host.GetItemSize();
  TW_UINT32 count = host.GetUInt32(kEnumNumItems);
  const UInt8* items = host.GetItems(kEnumItems, count, size);
  for (TW_UINT32 i = 0; i < count; ++i) {
    UInt32 v = 0;
    CCapability::CopyItem(items + size_t(i) * size, &v, type, false);
    if (e->FetchIndexOf(v) == index_Bad) BadValue();
  }
}

// The lists of capability ids take only the ids the source supports.
void CheckIdList(const StHostContainer& host, TW_UINT16 type) {
  UInt32 size = host.GetItemSize();
  TW_UINT32 count = host.GetUInt32(kArrayNumItems);
  const UInt8* items = host.GetItems(kArrayItems, count, size);
  const TW_UINT32* begin = CCapMgr::sSuppotedCapsList;
  const TW_UINT32* end = begin + CCapMgr::sSuppotedCapsListCount;
  for (TW_UINT32 i = 0; i < count; ++i) {
    UInt32 v = 0;
    CCapability::CopyItem(items + size_t(i) * size, &v, type, false);
    if (std::find(begin, end, Ordinal(v, type)) == end) BadValue();
  }
}

// A one value of the store's own, handed to the capability in place of the
// host's container when the nearest value was taken.
class StOneValue {
 public:
  StOneValue(TW_UINT16 id, TW_UINT16 type, UInt32 value)
      : handle_(TWNewHandle(sizeof(TW_ONEVALUE))) {
    ThrowIfTwNil_(handle_);
    auto* bytes = static_cast<UInt8*>(handle_);
    std::memcpy(bytes, &type, sizeof type);
    CCapability::CopyItem(value, SItemSlot{bytes + kOneValueItem}, type);
    cap_.Cap = id;
    cap_.ConType = TWON_ONEVALUE;
    SetCapContainer(&cap_, handle_);
  }
  ~StOneValue() { TWDisposeHandle(handle_); }
  StOneValue(const StOneValue&) = delete;
  StOneValue& operator=(const StOneValue&) = delete;
  TW_CAPABILITY* Cap() { return &cap_; }

 private:
  TW_HANDLE handle_;
  TW_CAPABILITY cap_{};
};

struct SFrameEdges {
  double left, top, right, bottom;
  bool operator==(const SFrameEdges&) const = default;
};

double Edge(TW_UINT32 id) { return *reinterpret_cast<const double*>(CCapMgr::GetCapValue(id, -1)); }
void SetEdge(TW_UINT32 id, double value) { CCapMgr::SetCapValue(id, CapValue(&value), -1); }

SFrameEdges Edges() {
  return {Edge(kCapFrameLeft), Edge(kCapFrameTop), Edge(kCapFrameRight), Edge(kCapFrameBottom)};
}

void PutEdges(const SFrameEdges& f) {
  SetEdge(kCapFrameLeft, f.left);
  SetEdge(kCapFrameTop, f.top);
  SetEdge(kCapFrameRight, f.right);
  SetEdge(kCapFrameBottom, f.bottom);
}

UInt32 Resolution(TW_UINT32 id) { return UInt32(CCapMgr::GetCapValue(id, TWTY_UINT32)); }

// A host's frame with an edge before the glass's origin is clipped there; one
// that ends before it lies off the glass.
bool FrameBeforeOrigin(const StHostContainer& host, TW_UINT16 conType) {
  const UInt8* item = nullptr;
  if (conType == TWON_ONEVALUE) {
    item = host.GetBytes(kOneValueItem, sizeof(TW_FRAME));
  } else {
    TW_UINT32 count = host.GetUInt32(kEnumNumItems);
    TW_UINT32 index = host.GetUInt32(kEnumCurrentIndex);
    if (index >= count) BadValue();
    item = host.GetItems(kEnumItems, count, sizeof(TW_FRAME)) + size_t(index) * sizeof(TW_FRAME);
  }
  TW_FRAME f;
  std::memcpy(&f, item, sizeof f);
  if (f.Right.Whole < 0 || f.Bottom.Whole < 0) BadValue();
  return f.Left.Whole < 0 || f.Top.Whole < 0;
}

// The frame the host set, cut to the glass; a frame without a whole pixel on
// the glass is refused and the previous one kept. Edges the frames handler
// left as they were (units it does not convert) are not the host's.
bool ClipFrameToGlass(const SFrameEdges& previous) {
  SFrameEdges f = Edges();
  if (f == previous) return false;
  double width = 0, length = 0;
  CCapMgr::GetGlassPixels(&width, &length);
  SFrameEdges clipped{std::max(f.left, 0.0), std::max(f.top, 0.0), std::min(f.right, width),
                      std::min(f.bottom, length)};
  if (clipped.right - clipped.left < 1 || clipped.bottom - clipped.top < 1) {
    PutEdges(previous);
    BadValue();
  }
  if (clipped == f) return false;
  PutEdges(clipped);
  return true;
}

// The scanner takes these alike in both directions (the scan reads the x
// one for both): a host's set of either moves the other.
struct SPair {
  TW_UINT32 x, y;
};
const SPair kAlike[] = {{ICAP_XRESOLUTION, ICAP_YRESOLUTION}, {ICAP_XSCALING, ICAP_YSCALING}};

TW_UINT32 Partner(TW_UINT32 id) {
  for (const SPair& p : kAlike) {
    if (p.x == id) return p.y;
    if (p.y == id) return p.x;
  }
  return 0;
}

// The frame keeps its area of the glass at new resolutions.
void KeepFrameArea(UInt32 oldX, UInt32 oldY) {
  if (oldX == 0 || oldY == 0) return;
  SFrameEdges f = Edges();
  double sx = double(Resolution(ICAP_XRESOLUTION)) / oldX;
  double sy = double(Resolution(ICAP_YRESOLUTION)) / oldY;
  PutEdges({f.left * sx, f.top * sy, f.right * sx, f.bottom * sy});
}

}  // namespace

TW_UINT16 CCapMgr::SetFromHost(TW_CAPABILITY* cap) {
  CCapability* c = GetCapability(cap->Cap, true);
  TW_UINT16 own = c->GetRegisteredItemType();
  bool adjusted = false;
  std::unique_ptr<StOneValue> nearest;
  {
    StHostContainer host(cap);
    TW_UINT16 type = host.GetItemType();
    if (!SameKind(type, own)) BadValue();
    TW_UINT16 conType = cap->ConType;
    if (auto* range = dynamic_cast<CCapRange*>(c)) {
      if (conType == TWON_RANGE) {
        CheckRange(range, host, type);
      } else if (conType == TWON_ONEVALUE) {
        UInt32 v = InRange(range, HostItem(host, conType, type), own, &adjusted);
        if (adjusted) nearest = std::make_unique<StOneValue>(cap->Cap, type, v);
      }
    } else if (auto* list = dynamic_cast<CCapEnum*>(c)) {
      if (conType == TWON_ENUMERATION) {
        CheckEnumeration(list, host, type);
        CheckScannable(c->GetCapID(), HostItem(host, conType, type));
      } else if (conType == TWON_ONEVALUE || conType == TWON_RANGE) {
        UInt32 v = 0;
        size_t slot = conType == TWON_ONEVALUE ? kOneValueItem : offsetof(TW_RANGE, CurrentValue);
        CCapability::CopyItem(host.GetBytes(slot, 4), &v, type, true);
        if (list->FetchIndexOf(v) == index_Bad) BadValue();
        CheckScannable(c->GetCapID(), v);
      }
    } else if (dynamic_cast<CCapArray*>(c)) {
      bool idList = c->GetCapID() == CAP_SUPPORTEDCAPS || c->GetCapID() == CAP_EXTENDEDCAPS;
      if (idList && conType == TWON_ARRAY) CheckIdList(host, type);
    } else if (own == TWTY_FRAME) {
      if (conType == TWON_ONEVALUE || conType == TWON_ENUMERATION) {
        adjusted = FrameBeforeOrigin(host, conType);
      }
    } else if (CCapability::GetCapSize(own) <= 4 &&
               (conType == TWON_ONEVALUE || conType == TWON_ENUMERATION)) {
      SInt64 v = Ordinal(HostItem(host, conType, type), own);
      if (own == TWTY_BOOL && v != 0 && v != 1) BadValue();
      for (const SSpan& span : kOneValueSpans) {
        if (span.id == c->GetCapID() && (v < span.lo || v > span.hi)) BadValue();
      }
    }
  }

  UInt32 oldX = Resolution(ICAP_XRESOLUTION), oldY = Resolution(ICAP_YRESOLUTION);
  SFrameEdges frame = Edges();
  c->SetItem(nearest ? nearest->Cap() : cap);
  c->SetApplicationSettingFlag(true);
  if (TW_UINT32 other = Partner(c->GetCapID())) SetCapValue(other, c->GetCurrentValue(), -1);
  if (c->GetCapID() == ICAP_XRESOLUTION || c->GetCapID() == ICAP_YRESOLUTION) {
    KeepFrameArea(oldX, oldY);
  }
  if (c->GetCapID() == ICAP_FRAMES && ClipFrameToGlass(frame)) adjusted = true;
  return adjusted ? TWRC_CHECKSTATUS : TWRC_SUCCESS;
}

void CCapMgr::CheckWithinBounds(TW_UINT32 id, CapValue value) {
  if (!sCurrentCapMgr) return;
  if (auto* r = dynamic_cast<CCapRange*>(sCurrentCapMgr->GetCapability(id, true))) {
    CheckBounds(r, UInt32(value), r->GetRegisteredItemType());
  }
}

void CCapMgr::GetGlassPixels(double* width, double* length) {
  UInt32 resolution = kGlassResolution;
  TRect<UInt32> glass(0, 0, kGlassWidth, kGlassLength);
  if (CIop* iop = CIop::GetIop(); iop && iop->GetScanner()) {
    UInt32 r = 0;
    TRect<UInt32> a;
    iop->GetScanner()->GetBookScanArea(&r, &a);
    if (r != 0 && a.right > a.left && a.bottom > a.top) {
      resolution = r;
      glass = a;
    }
  }
  *width = std::floor(double(glass.right - glass.left) * Resolution(ICAP_XRESOLUTION) / resolution);
  *length =
      std::floor(double(glass.bottom - glass.top) * Resolution(ICAP_YRESOLUTION) / resolution);
}

void CCapMgr::FillEmptyFrame() {
  if (!sCurrentCapMgr) return;
  SFrameEdges f = Edges();
  if (f.right - f.left >= 1 && f.bottom - f.top >= 1) return;
  double width = 0, length = 0;
  GetGlassPixels(&width, &length);
  PutEdges({0, 0, width, length});
}
