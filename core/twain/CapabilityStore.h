// The capability store: one capability object per row of the descriptor
// table, and at the same time the driver's settings store, read and written
// by capability id by the host and by every part of the driver.
//
// There is one store at a time, kept in a class static (sCurrentCapMgr):
// the framework runs on the host's thread and its workers are cooperative,
// so no lock guards it. Without a store, reads answer 0 and writes do nothing.
#pragma once

#include "core/twain/Capability.h"
#include "core/twain/Twain.h"
#include "platform/MacTypes.h"
#include "platform/classlib/TArray.h"

// The capability handlers a descriptor row can name. The handlers themselves
// are installed with CCapMgr::SetCapHandler; a slot with nothing installed
// when the store is built behaves as a row without a handler.
enum ECapHandler : UInt8 {
  kNoCapHandler = 0,
  kHandleDoseNotSupport,
  kHandleXferCount,
  kHandleBitDepth,
  kHandlePixelType,
  kHandleFrames,
  kHandlePhysicalHeight,
  kHandlePhysicalWidth,
  kHandleColorMatching,
  kHandleMurl1,
  kHandleMurl2,
  kHandleCMProfileFileName,
  kHandleFilmMode,
  kHandleDoCalibration,
  kHandleHighSpeedIf,
  kHandleCalibrationLess,
  kHandleXferMech,
  kHandleImageFileFormat,
  kHandleLightPath,
  kCapHandlerCount
};

// One descriptor row. The initial value record depends on the container: a
// TW_UINT32 for a one value of at most 4 bytes, the item's bytes for a larger
// one, and the records below for the others. Fixed-point values are their
// 32-bit words.
struct SMakeCapParam {
  TW_UINT32 id;
  TW_UINT16 conType;
  TW_UINT16 itemType;
  const void* value;
  TW_UINT32 readOnly;  // only the low byte counts
  ECapHandler handler;
};

struct SCapArrayValue {
  TW_UINT32 count;
  const TW_UINT32* items;
};

struct SCapEnumValue {
  TW_UINT32 count;
  TW_UINT32 defaultIndex;
  TW_UINT32 currentIndex;
  const TW_UINT32* items;
};

struct SCapRangeValue {
  TW_UINT32 maximum;
  TW_UINT32 minimum;
  TW_UINT32 step;
  TW_UINT32 defaultValue;
  TW_UINT32 current;
};

// Objects in registration order.
class CCapMgr : public TArray<CCapability*> {
 public:
  CCapMgr();
  ~CCapMgr();
  CCapMgr(const CCapMgr&) = delete;
  CCapMgr& operator=(const CCapMgr&) = delete;

  // The current store, or null.
  static CCapMgr* GetCapMgr();

  // One object per row, in order; any failure is (FAILURE, LOWMEMORY).
  void MakeCapability(const SMakeCapParam* table, UInt32 count);
  // A row of an unknown container type adds nothing.
  void AddCapability(const SMakeCapParam& row);
  // The first object with that id; none throws (FAILURE, BADCAP) when asked
  // to, else answers null.
  CCapability* GetCapability(TW_UINT32 id, bool throwIfMissing);

  // Values by id, converted by asType (-1: as stored). When the capability
  // holds fixed-point values and asType names another type, values pass as
  // integers (a get truncates toward zero; the default is held at 0 and
  // above); when it holds integers and asType is TWTY_FIX32, values pass as
  // fixed-point words. An extended one-value capability's value is the
  // address of its item's bytes. An id not in the store throws (FAILURE,
  // BADCAP).
  static CapValue GetCapValue(TW_UINT32 id, SInt16 asType);
  static CapValue GetCapDefaultValue(TW_UINT32 id, SInt16 asType);
  static void SetCapValue(TW_UINT32 id, CapValue value, SInt16 asType);
  static void SetAppSettingFlag(TW_UINT32 id, Boolean flag);
  static Boolean GetAppSettingFlag(TW_UINT32 id);

  // A host's MSG_SET (DAT_CAPABILITY, and DAT_IMAGELAYOUT's frame). The item
  // must be of the capability's item type and lie in what it offers: a
  // range's bounds, an enumeration's list, a boolean's two values, the glass
  // for a frame; what the source cannot scan yet is refused. Refusals throw
  // (FAILURE, BADVALUE) and leave the value as it was. Answers
  // TWRC_CHECKSTATUS when the nearest value was taken instead (a range's step,
  // a frame clipped to the glass), else TWRC_SUCCESS.
  TW_UINT16 SetFromHost(TW_CAPABILITY* cap);

  // A value outside a range capability's bounds is (FAILURE, BADVALUE): a
  // stored setting no host could set.
  static void CheckWithinBounds(TW_UINT32 id, CapValue value);

  // The flatbed's glass in pixels at the current resolutions.
  static void GetGlassPixels(double* width, double* length);
  // The crop frame becomes the whole glass when it is empty (as with a new
  // user's settings), so a host that sets no frame scans the glass.
  static void FillEmptyFrame();

  // The handler behind a slot, taken by each capability when it is created.
  static void SetCapHandler(ECapHandler slot, CapHandler handler);
  static CapHandler GetCapHandler(ECapHandler slot);

  // The descriptor table and the capabilities advertised to hosts.
  static const SMakeCapParam sCapDesc[];
  static const UInt32 sNumOfCapDesc;
  static const TW_UINT32 sSuppotedCapsList[];
  static const UInt32 sSuppotedCapsListCount;
  static const UInt32 sExtendedCapsListCount;

 private:
  static CCapMgr* sCurrentCapMgr;
};

// Short forms of the current value, for the windows' many reads and writes.
// As stored: a fixed-point capability answers its fixed-point word, an
// extended one its item's address.
inline CapValue CapNow(TW_UINT32 id) { return CCapMgr::GetCapValue(id, -1); }
inline UInt32 CapNowU32(TW_UINT32 id) { return UInt32(CCapMgr::GetCapValue(id, -1)); }
inline void SetCapNow(TW_UINT32 id, CapValue value) { CCapMgr::SetCapValue(id, value, -1); }
// A fixed-point capability (resolution, threshold) as a whole number.
inline UInt32 CapWhole(TW_UINT32 id) { return UInt32(CCapMgr::GetCapValue(id, TWTY_UINT32)); }
