#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "core/twain/CapabilityHandlers.h"
#include "core/twain/CapabilityIds.h"
#include "core/twain/CapabilityStore.h"
#include "core/twain/TwHelper.h"
#include "core/twain/tests/CapabilityTestSupport.h"

namespace {

using V = std::vector<UInt8>;

// --- a few rows as the driver documents them --------------------------------
// One or more of each container kind, item type and handler; the walk over
// the whole table below checks what must hold for every row.

enum Kind { One, Ext, Arr, Enum, Range };

struct Row {
  TW_UINT32 id;
  Kind kind;
  TW_UINT16 type;
  std::vector<double> values;  // one value; items; range min, max, step, default, current
  int index;                   // enumerations: current and default index
  bool readOnly;
  ECapHandler handler;
};

constexpr bool RO = true;
constexpr bool RW = false;

const std::vector<Row>& HandWrittenRows() {
  static const std::vector<Row> rows = {
      {0x1007, One, TWTY_BOOL, {0}, 0, RW, kHandleDoseNotSupport},
      {0x100F, One, TWTY_BOOL, {1}, 0, RO, kNoCapHandler},
      {0x1012, One, TWTY_UINT16, {1}, 0, RO, kNoCapHandler},
      {0x0001, One, TWTY_UINT16, {4294967295.0}, 0, RW, kHandleXferCount},
      {0x1108, One, TWTY_FIX32, {1.8}, 0, RW, kNoCapHandler},
      {0x1112, One, TWTY_FIX32, {0}, 0, RW, kHandlePhysicalHeight},
      {0x1111, One, TWTY_FIX32, {0}, 0, RW, kHandlePhysicalWidth},
      {0x807F, One, TWTY_UINT32, {300}, 0, RO, kNoCapHandler},
      {0x841B, One, TWTY_BOOL, {0}, 0, RW, kHandleDoCalibration},
      {0x8421, One, TWTY_UINT16, {0}, 0, RW, kHandleHighSpeedIf},
      {0x8422, One, TWTY_BOOL, {0}, 0, RW, kHandleCalibrationLess},
      {0x1114, Ext, TWTY_FRAME, {0, 0, 0, 0}, 0, RW, kHandleFrames},
      {0x1109, Ext, TWTY_STR32, {}, 0, RW, kNoCapHandler},
      {0x8423, Ext, TWTY_STR255, {}, 0, RO, kHandleCMProfileFileName},
      {0x8016, Ext, kTwTyDouble, {0.0}, 0, RO, kNoCapHandler},
      {0x8026, Ext, kTwTyFileSpec, {}, 0, RO, kNoCapHandler},
      {0x8080, Ext, kTwTyFrame32, {6865, 3977, 13545, 26527}, 0, RO, kNoCapHandler},
      {0x8081, Ext, kTwTyCMMProfInfo, {}, 0, RO, kNoCapHandler},
      {0x1006, Arr, TWTY_UINT16, {}, 0, RW, kNoCapHandler},
      {0x1104, Arr, TWTY_UINT8, {0, 32, 64, 128, 192, 224, 255}, 0, RW, kNoCapHandler},
      {0x112B, Enum, TWTY_UINT16, {1, 8, 16}, 1, RW, kHandleBitDepth},
      {0x0101, Enum, TWTY_UINT16, {0, 1, 2}, 2, RW, kHandlePixelType},
      {0x83ED, Enum, TWTY_UINT16, {0, 1, 2}, 0, RW, kHandleColorMatching},
      {0x8415, Enum, TWTY_UINT16, {0, 1, 2, 3}, 0, RW, kHandleMurl1},
      {0x8416, Enum, TWTY_UINT16, {0, 1, 2, 3}, 0, RW, kHandleMurl2},
      {0x841A, Enum, TWTY_UINT16, {0, 1, 2, 3, 4, 5, 6}, 0, RW, kHandleFilmMode},
      {0x8001, Enum, TWTY_UINT32, {0, 1, 2, 3, 5}, 3, RO, kNoCapHandler},
      {0x1101, Range, TWTY_FIX32, {0, 255, 1, 128, 128}, 0, RW, kNoCapHandler},
      {0x1124, Range, TWTY_FIX32, {0.25, 4, 1.0 / 256, 1, 1}, 0, RW, kNoCapHandler},
      {0x801C, Range, TWTY_UINT32, {25, 400, 1, 100, 100}, 0, RO, kNoCapHandler},
  };
  return rows;
}

// --- the expected bytes, encoded independently of the store ----------------

size_t ItemSize(TW_UINT16 type) {
  switch (type) {
    case TWTY_UINT8:
      return 1;
    case TWTY_UINT16:
    case TWTY_BOOL:
      return 2;
    case TWTY_UINT32:
    case TWTY_FIX32:
      return 4;
    case TWTY_FRAME:
    case kTwTyFrame32:
      return 16;
    case TWTY_STR32:
      return 34;
    case TWTY_STR255:
      return 256;
    case kTwTyDouble:
      return 8;
    case kTwTyFileSpec:
      return 70;
    case kTwTyCMMProfInfo:
      return 640;
    default:
      ADD_FAILURE() << "type " << type;
      return 0;
  }
}

UInt32 Word(TW_UINT16 type, double v) {
  if (type == TWTY_FIX32) return UInt32(SInt32(std::llround(v * 65536.0)));
  return UInt32(SInt64(v));
}

Bytes& Item(Bytes& out, TW_UINT16 type, double v) {
  UInt32 w = Word(type, v);
  switch (ItemSize(type)) {
    case 1:
      return out.u8(UInt8(w));
    case 2:
      return out.u16(UInt16(w));
    default:
      return type == TWTY_FIX32 ? out.fix(SInt16(w >> 16), UInt16(w)) : out.u32(w);
  }
}

Bytes Slot(TW_UINT16 type, double v) {
  Bytes b;
  size_t size = ItemSize(type);
  for (size_t n = 0; n < 4; n += size) Item(b, type, v);
  return b;
}

Bytes ExtendedItem(const Row& r) {
  Bytes b;
  if (r.type == TWTY_FRAME) {
    for (double v : r.values) Item(b, TWTY_FIX32, v);
  } else if (r.type == kTwTyFrame32) {
    for (double v : r.values) b.u32(UInt32(v));
  } else if (r.type == kTwTyDouble) {
    b.f64(r.values[0]);
  } else {
    b.zeros(ItemSize(r.type));
  }
  return b;
}

struct Expected {
  V get, current, def;
};

Expected Expect(const Row& r) {
  Expected e;
  switch (r.kind) {
    case One:
      e.get = OneValue(r.type, Slot(r.type, r.values[0])).b;
      e.current = e.def = e.get;
      break;
    case Ext:
      e.get = OneValue(r.type, ExtendedItem(r)).b;
      e.current = e.def = e.get;
      break;
    case Arr: {
      Bytes b = Bytes().u16(r.type).u32(UInt32(r.values.size()));
      for (double v : r.values) Item(b, r.type, v);
      e.get = e.current = e.def = b.b;
      break;
    }
    case Enum: {
      Bytes items;
      for (double v : r.values) Item(items, r.type, v);
      e.get = Enumeration(r.type, UInt32(r.values.size()), r.index, r.index, items).b;
      e.current = OneValue(r.type, Slot(r.type, r.values[r.index])).b;
      Bytes def;
      Item(def, r.type, r.values[r.index]);
      def.zeros(4 - ItemSize(r.type));
      e.def = OneValue(r.type, def).b;
      break;
    }
    case Range: {
      Bytes b = Bytes().u16(r.type);
      for (double v : r.values) b.add(Slot(r.type, v));
      e.get = b.b;
      e.current = OneValue(r.type, Slot(r.type, r.values[4])).b;
      e.def = OneValue(r.type, Slot(r.type, r.values[3])).b;
      break;
    }
  }
  return e;
}

TW_UINT16 ConType(Kind k) {
  switch (k) {
    case Arr:
      return TWON_ARRAY;
    case Enum:
      return TWON_ENUMERATION;
    case Range:
      return TWON_RANGE;
    default:
      return TWON_ONEVALUE;
  }
}

// --- handler slots ---------------------------------------------------------

std::vector<std::pair<int, EMsg>> sCalls;

template <int N>
bool Recorder(EMsg msg, TW_CAPABILITY*, CCapability*) {
  sCalls.emplace_back(N, msg);
  return false;
}

template <int... N>
void InstallRecorders(std::integer_sequence<int, N...>) {
  (CCapMgr::SetCapHandler(ECapHandler(N + 1), &Recorder<N + 1>), ...);
}

void ClearHandlers() {
  for (int slot = 1; slot < kCapHandlerCount; ++slot) {
    CCapMgr::SetCapHandler(ECapHandler(slot), nullptr);
  }
}

class CapabilityStore : public ::testing::Test {
 protected:
  void SetUp() override { Build(); }
  void TearDown() override {
    delete store_;
    ClearHandlers();
  }
  void Build() {
    delete store_;
    store_ = new CCapMgr;
    store_->MakeCapability(CCapMgr::sCapDesc, CCapMgr::sNumOfCapDesc);
  }
  CCapability* Cap(TW_UINT32 id) { return store_->GetCapability(id, true); }

  CCapMgr* store_ = nullptr;
};

// The rows written out above, through get, get-current, get-default and
// reset, with a recorder behind every handler slot.
TEST_F(CapabilityStore, DocumentedRowsAnswerAsDescribed) {
  InstallRecorders(std::make_integer_sequence<int, kCapHandlerCount - 1>());
  Build();
  ASSERT_EQ(CCapMgr::sNumOfCapDesc, 124u);
  ASSERT_EQ(store_->GetCount(), 124);
  for (const Row& r : HandWrittenRows()) {
    SCOPED_TRACE(testing::Message() << "id 0x" << std::hex << r.id);
    CCapability* c = Cap(r.id);
    EXPECT_EQ(c->GetContainerType(), ConType(r.kind));
    EXPECT_EQ(c->GetItemType(), r.type);
    EXPECT_EQ(c->IsReadOnly(), r.readOnly);
    EXPECT_EQ(r.kind == Ext, dynamic_cast<CapExtendedOneValue*>(c) != nullptr);
    Expected e = Expect(r);

    sCalls.clear();
    Answer get, current, def, reset;
    c->GetItem(&get.cap);
    if (r.handler == kNoCapHandler) {
      EXPECT_TRUE(sCalls.empty());
    } else {
      EXPECT_EQ(sCalls, (std::vector<std::pair<int, EMsg>>{{r.handler, kMsgBeforeGet},
                                                           {r.handler, kMsgAfterGet}}));
    }
    c->GetCurrentItem(&current.cap);
    c->GetDefaultItem(&def.cap);
    c->GetDefaultItem(&reset.cap);  // a reset answers the default and changes nothing
    EXPECT_EQ(get.cap.ConType, ConType(r.kind));
    EXPECT_EQ(get.Head(e.get.size()), e.get);
    EXPECT_EQ(current.Head(e.current.size()), e.current);
    EXPECT_EQ(def.Head(e.def.size()), e.def);
    EXPECT_EQ(reset.Head(e.def.size()), e.def);
  }
}

// What must hold for every row of the table: the store made the object the
// row describes; the host can send back what it was given and reads the same
// bytes again; the default stays; a read-only one value refuses any other
// value and keeps its own.
TEST_F(CapabilityStore, EveryRowTakesBackWhatItAnswered) {
  InstallRecorders(std::make_integer_sequence<int, kCapHandlerCount - 1>());
  Build();
  ASSERT_EQ(store_->GetCount(), ArrayIndexT(CCapMgr::sNumOfCapDesc));
  for (UInt32 i = 0; i < CCapMgr::sNumOfCapDesc; ++i) {
    const SMakeCapParam& row = CCapMgr::sCapDesc[i];
    SCOPED_TRACE(testing::Message() << "row " << i << " id 0x" << std::hex << row.id);
    CCapability* c = (*store_)[ArrayIndexT(i + 1)];
    ASSERT_EQ(c->GetCapID(), row.id);
    EXPECT_EQ(c->GetContainerType(), row.conType);
    EXPECT_EQ(c->GetItemType(), row.itemType);
    EXPECT_EQ(c->IsReadOnly(), (row.readOnly & 0xFF) != 0);
    EXPECT_EQ(dynamic_cast<CapExtendedOneValue*>(c) != nullptr,
              row.conType == TWON_ONEVALUE && CCapability::GetCapSize(row.itemType) > 4);
    sCalls.clear();
    Answer get, current, def;
    c->GetItem(&get.cap);
    EXPECT_EQ(sCalls.size(), row.handler == kNoCapHandler ? 0u : 2u);
    c->GetCurrentItem(&current.cap);
    c->GetDefaultItem(&def.cap);
    EXPECT_EQ(get.cap.ConType, row.conType);
    // An array's current value is the array itself; any other answers one value.
    EXPECT_EQ(current.cap.ConType, row.conType == TWON_ARRAY ? TWON_ARRAY : TWON_ONEVALUE);
    const size_t getSize = get.Size();
    const size_t defSize = def.Size();

    HostSet same(current);
    EXPECT_EQ(Codes([&] { c->SetItem(&same.cap); }), kSuccess);
    EXPECT_EQ(c->GetApplicationSettingFlag(), 1);
    Answer again, defAgain;
    c->GetItem(&again.cap);
    c->GetDefaultItem(&defAgain.cap);
    EXPECT_EQ(again.Head(getSize), get.Head(getSize));
    EXPECT_EQ(defAgain.Head(defSize), def.Head(defSize));

    if (row.conType != TWON_ONEVALUE || !c->IsReadOnly()) continue;
    HostSet other(current);
    // Every byte of the slot changed, so no way of reading it gives the old value.
    for (size_t k = 0; k < 4; ++k) static_cast<UInt8*>(GetCapContainer(&other.cap))[kOneValueItem + k] ^= 1;
    EXPECT_EQ(Codes([&] { c->SetItem(&other.cap); }), kBadOperation);
    Answer kept;
    c->GetItem(&kept.cap);
    EXPECT_EQ(kept.Head(getSize), get.Head(getSize));
  }
}

TEST_F(CapabilityStore, SupportedCapsListsTheAdvertisedIdsInTableOrder) {
  Answer a;
  Cap(CAP_SUPPORTEDCAPS)->GetItem(&a.cap);
  std::vector<TW_UINT32> ids;
  TW_UINT32 count;
  std::memcpy(&count, a.data() + kArrayNumItems, 4);
  for (TW_UINT32 i = 0; i < count; ++i) {
    UInt16 id;
    std::memcpy(&id, a.data() + kArrayItems + 2 * i, 2);
    ids.push_back(id);
  }
  ASSERT_EQ(ids.size(), 67u);
  EXPECT_EQ(ids.front(), 0x1007u);
  EXPECT_EQ(ids.back(), 0x8422u);

  // They are the first 69 rows but for the halftone list and the light path.
  std::vector<TW_UINT32> firstRows;
  for (size_t i = 0; i <= 68; ++i) {
    TW_UINT32 id = CCapMgr::sCapDesc[i].id;
    if (id != ICAP_HALFTONES && id != ICAP_LIGHTPATH) firstRows.push_back(id);
  }
  EXPECT_EQ(ids, firstRows);

  Answer ext;
  Cap(CAP_EXTENDEDCAPS)->GetItem(&ext.cap);
  EXPECT_EQ(ext.Head(6), Bytes().u16(TWTY_UINT16).u32(0).b);
}

TEST_F(CapabilityStore, ValuesConvertBetweenFixedPointAndIntegers) {
  EXPECT_EQ(CCapMgr::GetCapValue(ICAP_XRESOLUTION, TWTY_UINT32), 75u);
  EXPECT_EQ(CCapMgr::GetCapValue(ICAP_BRIGHTNESS, TWTY_UINT32), 128u);
  EXPECT_EQ(CCapMgr::GetCapValue(ICAP_XRESOLUTION, -1), 0x004B0000u);
  EXPECT_EQ(CCapMgr::GetCapValue(ICAP_XRESOLUTION, TWTY_FIX32), 0x004B0000u);
  EXPECT_EQ(CCapMgr::GetCapValue(ICAP_XSCALING, -1), 0x00010000u);
  EXPECT_EQ(CCapMgr::GetCapDefaultValue(ICAP_THRESHOLD, -1), 0x00480000u);
  EXPECT_EQ(CCapMgr::GetCapValue(ICAP_GAMMA, -1), 0x0001CCCDu);  // 1.8
  EXPECT_EQ(CCapMgr::GetCapValue(ICAP_GAMMA, TWTY_UINT32), 1u);

  CCapMgr::SetCapValue(ICAP_XRESOLUTION, 300, TWTY_UINT32);
  EXPECT_EQ(CCapMgr::GetCapValue(ICAP_XRESOLUTION, -1), 0x012C0000u);
  CCapMgr::SetCapValue(ICAP_THRESHOLD, ff_(100.25f), TWTY_FIX32);
  EXPECT_EQ(CCapMgr::GetCapValue(ICAP_THRESHOLD, -1), 0x00644000u);

  // Integer capabilities pass fixed-point words when asked to.
  EXPECT_EQ(CCapMgr::GetCapValue(kCapMultiResolution, TWTY_FIX32), 0x012C0000u);
  CCapMgr::SetCapValue(kCapMultiResolution, ff_(600.75f), TWTY_FIX32);
  EXPECT_EQ(CCapMgr::GetCapValue(kCapMultiResolution, -1), 600u);
  CCapMgr::SetCapValue(kCapMultiResolution, ff_(-5), TWTY_FIX32);
  EXPECT_EQ(CCapMgr::GetCapValue(kCapMultiResolution, -1), 0u);

  // Enumerations: the item at the current index; the default is the item the
  // row was registered with, whatever the host did to the default index.
  EXPECT_EQ(CCapMgr::GetCapValue(ICAP_XNATIVERESOLUTION, TWTY_UINT32), 1200u);
  CCapMgr::SetCapValue(kCapColorMode, 1, -1);
  EXPECT_EQ(CCapMgr::GetCapValue(kCapColorMode, -1), 1u);
  HostSet set(TWON_ENUMERATION,
              Enumeration(TWTY_UINT32, 5, 0, 4, Bytes().u32(0).u32(1).u32(2).u32(3).u32(5)));
  Cap(kCapColorMode)->SetItem(&set.cap);
  EXPECT_EQ(CCapMgr::GetCapValue(kCapColorMode, -1), 0u);
  EXPECT_EQ(CCapMgr::GetCapDefaultValue(kCapColorMode, -1), 3u);
  EXPECT_EQ(Codes([] { CCapMgr::SetCapValue(kCapColorMode, 4, -1); }), kBadValue);
}

TEST_F(CapabilityStore, NegativeFixedPointReadAsAnInteger) {
  // The host sets -2.5 as every value of the brightness range.
  Bytes minus = Bytes().fix(-3, 0x8000);
  HostSet set(TWON_RANGE,
              Bytes().u16(TWTY_FIX32).add(minus).add(minus).add(minus).add(minus).add(minus));
  Cap(ICAP_BRIGHTNESS)->SetItem(&set.cap);
  EXPECT_EQ(CCapMgr::GetCapValue(ICAP_BRIGHTNESS, TWTY_UINT32), 0xFFFFFFFEu);  // -2
  EXPECT_EQ(SInt32(CCapMgr::GetCapValue(ICAP_BRIGHTNESS, TWTY_UINT32)), -2);
  EXPECT_EQ(CCapMgr::GetCapDefaultValue(ICAP_BRIGHTNESS, TWTY_UINT32), 0u);
  EXPECT_EQ(CCapMgr::GetCapValue(ICAP_BRIGHTNESS, -1), 0xFFFD8000u);

  CCapMgr::SetCapValue(ICAP_CONTRAST, ff_(-2.5f), -1);
  EXPECT_EQ(SInt32(CCapMgr::GetCapValue(ICAP_CONTRAST, TWTY_INT32)), -2);
}

TEST_F(CapabilityStore, ExtendedValuesAreAddresses) {
  auto* frame = reinterpret_cast<const TW_UINT32*>(CCapMgr::GetCapValue(kCapFAUScanFrame, -1));
  EXPECT_EQ(frame[0], 6865u);
  EXPECT_EQ(frame[3], 26527u);
  // No conversion applies to an address.
  EXPECT_EQ(CCapMgr::GetCapValue(kCapFAUScanFrame, TWTY_FIX32), CapValue(frame));

  double left = 123.5;
  CCapMgr::SetCapValue(kCapFrameLeft, CapValue(&left), -1);
  EXPECT_EQ(*reinterpret_cast<const double*>(CCapMgr::GetCapValue(kCapFrameLeft, -1)), 123.5);
  EXPECT_EQ(*reinterpret_cast<const double*>(CCapMgr::GetCapDefaultValue(kCapFrameLeft, -1)),
            123.5);
}

TEST_F(CapabilityStore, LookupsByIdAndTheDuplicatedRow) {
  // Rows 98 and 118 share an id; every lookup finds row 98.
  EXPECT_EQ(Cap(kCapSoundFileSpec), (*store_)[99]);
  EXPECT_NE(Cap(kCapSoundFileSpec), (*store_)[119]);
  EXPECT_EQ((*store_)[119]->GetCapID(), TW_UINT32(kCapSoundFileSpec));
  UInt8 fileSpec[70] = {0, 1, 0, 0, 0, 2, 5, 'c', 'h', 'i', 'm', 'e'};
  CCapMgr::SetCapValue(kCapSoundFileSpec, CapValue(fileSpec), -1);
  EXPECT_EQ(std::memcmp(reinterpret_cast<const void*>((*store_)[99]->GetCurrentValue()), fileSpec, 70),
            0);
  EXPECT_EQ(reinterpret_cast<const UInt8*>((*store_)[119]->GetCurrentValue())[7], 0);

  EXPECT_EQ(store_->GetCapability(0x1234, false), nullptr);
  const TwCodes badCap{TWRC_FAILURE, TWCC_BADCAP};
  EXPECT_EQ(Codes([&] { store_->GetCapability(0x1234, true); }), badCap);
  EXPECT_EQ(Codes([] { CCapMgr::GetCapValue(0x1234, -1); }), badCap);
  EXPECT_EQ(Codes([] { CCapMgr::GetCapDefaultValue(0x1234, -1); }), badCap);
  EXPECT_EQ(Codes([] { CCapMgr::SetCapValue(0x1234, 1, -1); }), badCap);
  EXPECT_EQ(Codes([] { CCapMgr::SetAppSettingFlag(0x1234, 1); }), badCap);

  CCapMgr::SetAppSettingFlag(kCapRemoveDust, 1);
  EXPECT_EQ(CCapMgr::GetAppSettingFlag(kCapRemoveDust), 1);
  EXPECT_EQ(CCapMgr::GetAppSettingFlag(kCapColorSetting), 0);
}

TEST_F(CapabilityStore, OneStoreAtATime) {
  EXPECT_EQ(CCapMgr::GetCapMgr(), store_);
  {
    CCapMgr second;
    EXPECT_EQ(CCapMgr::GetCapMgr(), &second);
    // The newer, empty store answers now.
    EXPECT_EQ(Codes([] { CCapMgr::GetCapValue(ICAP_XRESOLUTION, -1); }),
              TwCodes(TWRC_FAILURE, TWCC_BADCAP));
  }
  EXPECT_EQ(CCapMgr::GetCapMgr(), nullptr);

  // Without a store, reads answer 0 and writes do nothing.
  EXPECT_EQ(CCapMgr::GetCapValue(ICAP_XRESOLUTION, TWTY_UINT32), 0u);
  EXPECT_EQ(CCapMgr::GetCapDefaultValue(ICAP_XRESOLUTION, TWTY_UINT32), 0u);
  EXPECT_EQ(CCapMgr::GetAppSettingFlag(ICAP_XRESOLUTION), 0);
  CCapMgr::SetCapValue(ICAP_XRESOLUTION, 600, TWTY_UINT32);
  CCapMgr::SetAppSettingFlag(ICAP_XRESOLUTION, 1);

  // An older store going away leaves the current one in place.
  CCapMgr* newer = new CCapMgr;
  delete store_;
  store_ = newer;
  EXPECT_EQ(CCapMgr::GetCapMgr(), newer);
}

TEST_F(CapabilityStore, HandlersComeFromTheirSlotsWhenTheStoreIsBuilt) {
  EXPECT_EQ(Cap(ICAP_FRAMES)->GetHandler(), nullptr);
  CCapMgr::SetCapHandler(kHandleFrames, &Recorder<kHandleFrames>);
  EXPECT_EQ(Cap(ICAP_FRAMES)->GetHandler(), nullptr);
  Build();
  EXPECT_EQ(Cap(ICAP_FRAMES)->GetHandler(), &Recorder<kHandleFrames>);
  EXPECT_EQ(Cap(ICAP_PHYSICALWIDTH)->GetHandler(), nullptr);
  EXPECT_EQ(Cap(ICAP_XRESOLUTION)->GetHandler(), nullptr);
}

TEST_F(CapabilityStore, RowOfAnUnknownContainerAddsNothing) {
  const TW_UINT32 value = 5;
  const SMakeCapParam rows[] = {
      {0x8500, 7, TWTY_UINT16, &value, 0, kNoCapHandler},
      {0x8501, TWON_ONEVALUE, TWTY_UINT16, &value, 0x100, kNoCapHandler},
  };
  delete store_;
  store_ = new CCapMgr;
  store_->MakeCapability(rows, 2);
  ASSERT_EQ(store_->GetCount(), 1);
  EXPECT_EQ((*store_)[1]->GetCapID(), 0x8501u);
  EXPECT_FALSE((*store_)[1]->IsReadOnly()) << "only the flag's low byte counts";
}

// --- what a host sets -------------------------------------------------------
// Through the store's rule for MSG_SET, with the driver's own handlers, on a
// new user's settings: inches, 75 dpi, the whole glass (638 x 877 pixels at
// 75 dpi) as the frame.

class HostSets : public CapabilityStore {
 protected:
  void SetUp() override {
    InstallCapHandlers();
    Build();
    CCapMgr::FillEmptyFrame();
  }
  // The code pair, with a value taken in place of the host's as CHECKSTATUS.
  TwCodes Set(TW_UINT16 id, TW_UINT16 conType, const Bytes& bytes) {
    HostSet h(conType, bytes);
    h.cap.Cap = id;
    TW_UINT16 rc = TWRC_SUCCESS;
    TwCodes codes = Codes([&] { rc = store_->SetFromHost(&h.cap); });
    return codes == kSuccess ? TwCodes{rc, TWCC_SUCCESS} : codes;
  }
  // What the driver reads: frame edges in pixels, fixed point as a number.
  double Stored(TW_UINT32 id) {
    CCapability* c = Cap(id);
    if (c->GetRegisteredItemType() == kTwTyDouble) {
      return *reinterpret_cast<const double*>(c->GetCurrentValue());
    }
    UInt32 v = UInt32(c->GetCurrentValue());
    if (c->GetItemType() == TWTY_FIX32) return UTwHelper::Fix32ToFloat(UTwHelper::UInt32ToFix32(v));
    return SInt32(CCapability::GetItemValue(v, c->GetItemType()));
  }
};

Bytes Fix(double v) {
  TW_FIX32 f = UTwHelper::FloatToFix32(float(v));
  return Bytes().raw(&f, sizeof f);
}
Bytes OneFix(double v) { return OneValue(TWTY_FIX32, Fix(v)); }
Bytes OneU16(TW_UINT16 type, UInt16 v) { return OneValue(type, Bytes().u16(v).u16(0)); }
Bytes Frame(double l, double t, double r, double b) {
  return OneValue(TWTY_FRAME, Fix(l).add(Fix(t)).add(Fix(r)).add(Fix(b)));
}
Bytes FixRange(double lo, double hi, double step, double def, double cur) {
  return Bytes()
      .u16(TWTY_FIX32)
      .add(Fix(lo))
      .add(Fix(hi))
      .add(Fix(step))
      .add(Fix(def))
      .add(Fix(cur));
}

const TwCodes kChecked{TWRC_CHECKSTATUS, TWCC_SUCCESS};

TEST_F(HostSets, ValuesOutsideWhatACapabilityOffersAreRefusedOrTheNearestTaken) {
  const struct Case {
    const char* what;
    TW_UINT16 id, conType;
    Bytes container;
    TwCodes codes;
    TW_UINT32 readId;
    double stored;
  } cases[] = {
      {"resolution 300", ICAP_XRESOLUTION, TWON_ONEVALUE, OneFix(300), kSuccess, ICAP_XRESOLUTION,
       300},
      {"resolution 0", ICAP_XRESOLUTION, TWON_ONEVALUE, OneFix(0), kBadValue, ICAP_XRESOLUTION, 75},
      {"resolution negative", ICAP_YRESOLUTION, TWON_ONEVALUE, OneFix(-300), kBadValue,
       ICAP_YRESOLUTION, 75},
      {"resolution 10000", ICAP_XRESOLUTION, TWON_ONEVALUE, OneFix(10000), kBadValue,
       ICAP_XRESOLUTION, 75},
      {"resolution 99999 wrapped", ICAP_XRESOLUTION, TWON_ONEVALUE,
       OneValue(TWTY_FIX32, Bytes().fix(-32768, 0)), kBadValue, ICAP_XRESOLUTION, 75},
      {"resolution between steps", ICAP_XRESOLUTION, TWON_ONEVALUE, OneFix(300.5), kChecked,
       ICAP_XRESOLUTION, 301},
      {"resolution as an integer", ICAP_XRESOLUTION, TWON_ONEVALUE, OneU16(TWTY_UINT16, 300),
       kBadValue, ICAP_XRESOLUTION, 75},
      {"resolution range beyond the source's", ICAP_XRESOLUTION, TWON_RANGE,
       FixRange(25, 10000, 1, 75, 300), kBadValue, ICAP_XRESOLUTION, 75},
      {"x resolution moves y", ICAP_XRESOLUTION, TWON_ONEVALUE, OneFix(300), kSuccess,
       ICAP_YRESOLUTION, 300},
      {"y resolution moves x", ICAP_YRESOLUTION, TWON_ONEVALUE, OneFix(600), kSuccess,
       ICAP_XRESOLUTION, 600},
      {"brightness 300", ICAP_BRIGHTNESS, TWON_ONEVALUE, OneFix(300), kBadValue, ICAP_BRIGHTNESS,
       128},
      {"brightness -1", ICAP_BRIGHTNESS, TWON_ONEVALUE, OneFix(-1), kBadValue, ICAP_BRIGHTNESS,
       128},
      {"brightness 200", ICAP_BRIGHTNESS, TWON_ONEVALUE, OneFix(200), kSuccess, ICAP_BRIGHTNESS,
       200},
      {"brightness as an integer", ICAP_BRIGHTNESS, TWON_ONEVALUE, OneU16(TWTY_INT16, 200),
       kBadValue, ICAP_BRIGHTNESS, 128},
      {"contrast 256", ICAP_CONTRAST, TWON_ONEVALUE, OneFix(256), kBadValue, ICAP_CONTRAST, 128},
      {"contrast as a bool", ICAP_CONTRAST, TWON_ONEVALUE, OneU16(TWTY_BOOL, 1), kBadValue,
       ICAP_CONTRAST, 128},
      {"threshold 300", ICAP_THRESHOLD, TWON_ONEVALUE, OneFix(300), kBadValue, ICAP_THRESHOLD, 72},
      {"threshold as an integer", ICAP_THRESHOLD, TWON_ONEVALUE,
       OneValue(TWTY_INT32, Bytes().u32(100)), kBadValue, ICAP_THRESHOLD, 72},
      {"scaling 0", ICAP_XSCALING, TWON_ONEVALUE, OneFix(0), kBadValue, ICAP_XSCALING, 1},
      {"scaling 5", ICAP_YSCALING, TWON_ONEVALUE, OneFix(5), kBadValue, ICAP_YSCALING, 1},
      {"scaling one half", ICAP_XSCALING, TWON_ONEVALUE, OneFix(0.5), kSuccess, ICAP_XSCALING, 0.5},
      {"y scaling moves x", ICAP_YSCALING, TWON_ONEVALUE, OneFix(2), kSuccess, ICAP_XSCALING, 2},
      {"scaling as an integer", ICAP_XSCALING, TWON_ONEVALUE, OneU16(TWTY_UINT16, 2), kBadValue,
       ICAP_XSCALING, 1},
      {"light path transmissive", ICAP_LIGHTPATH, TWON_ONEVALUE,
       OneU16(TWTY_UINT16, TWLP_TRANSMISSIVE), kBadValue, ICAP_LIGHTPATH, TWLP_REFLECTIVE},
      {"light path in an enumeration", ICAP_LIGHTPATH, TWON_ENUMERATION,
       Enumeration(TWTY_UINT16, 2, 1, 0, Bytes().u16(0).u16(1)), kBadValue, ICAP_LIGHTPATH,
       TWLP_REFLECTIVE},
      {"light path reflective", ICAP_LIGHTPATH, TWON_ONEVALUE, OneU16(TWTY_UINT16, TWLP_REFLECTIVE),
       kSuccess, ICAP_LIGHTPATH, TWLP_REFLECTIVE},
      {"units not listed", ICAP_UNITS, TWON_ENUMERATION,
       Enumeration(TWTY_UINT16, 2, 0, 0, Bytes().u16(0).u16(3)), kBadValue, ICAP_UNITS,
       TWUN_INCHES},
      {"pixel type of another signedness", ICAP_PIXELTYPE, TWON_ONEVALUE,
       OneU16(TWTY_INT16, TWPT_GRAY), kSuccess, ICAP_PIXELTYPE, TWPT_GRAY},
      {"bool 2", CAP_INDICATORS, TWON_ONEVALUE, OneU16(TWTY_BOOL, 2), kBadValue, CAP_INDICATORS, 1},
      {"pixel flavour vanilla", ICAP_PIXELFLAVOR, TWON_ONEVALUE, OneU16(TWTY_UINT16, 1), kSuccess,
       ICAP_PIXELFLAVOR, 1},
      {"pixel flavour 2", ICAP_PIXELFLAVOR, TWON_ONEVALUE, OneU16(TWTY_UINT16, 2), kBadValue,
       ICAP_PIXELFLAVOR, 0},
      {"compression JPEG", ICAP_COMPRESSION, TWON_ONEVALUE, OneU16(TWTY_UINT16, 6), kBadValue,
       ICAP_COMPRESSION, 0},
      {"supported caps naming no capability", CAP_SUPPORTEDCAPS, TWON_ARRAY,
       Bytes().u16(TWTY_UINT16).u32(1).u16(0x7777), kBadValue, CAP_SUPPORTEDCAPS, 0},
      {"frame on the glass", ICAP_FRAMES, TWON_ONEVALUE, Frame(1, 1, 2, 3), kSuccess,
       kCapFrameBottom, 225},
      {"frame beyond the glass", ICAP_FRAMES, TWON_ONEVALUE, Frame(1, 1, 12, 20), kChecked,
       kCapFrameRight, 638},
      {"frame beyond the glass, length", ICAP_FRAMES, TWON_ONEVALUE, Frame(1, 1, 12, 20), kChecked,
       kCapFrameBottom, 877},
      {"frame before the origin", ICAP_FRAMES, TWON_ONEVALUE, Frame(-1, -1, 1, 1), kChecked,
       kCapFrameLeft, 0},
      {"frame off the glass", ICAP_FRAMES, TWON_ONEVALUE, Frame(9, 1, 12, 2), kBadValue,
       kCapFrameRight, 638},
      {"frame above the glass", ICAP_FRAMES, TWON_ONEVALUE, Frame(-3, -3, -1, -1), kBadValue,
       kCapFrameLeft, 0},
      {"empty frame", ICAP_FRAMES, TWON_ONEVALUE, Frame(1, 1, 1, 2), kBadValue, kCapFrameRight,
       638},
      {"inverted frame", ICAP_FRAMES, TWON_ONEVALUE, Frame(2, 2, 1, 1), kBadValue, kCapFrameBottom,
       877},
      {"frame as fixed point", ICAP_FRAMES, TWON_ONEVALUE, OneFix(1).zeros(12), kBadValue,
       kCapFrameRight, 638},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    EXPECT_EQ(Set(c.id, c.conType, c.container), c.codes);
    EXPECT_DOUBLE_EQ(Stored(c.readId), c.stored);
  }
}

// The rule never refuses what a capability itself answers.
TEST_F(HostSets, EveryCapabilityTakesBackItsOwnCurrentValue) {
  for (UInt32 i = 0; i < CCapMgr::sNumOfCapDesc; ++i) {
    const SMakeCapParam& row = CCapMgr::sCapDesc[i];
    // Device capabilities ask a scanner there is none of; film's before the
    // light path allows it.
    if (row.id == kCapHighSpeedIf || row.id == kCapCMProfileFileName || row.id == kCapFilmMode ||
        row.id == kCapMurl1) {
      continue;
    }
    SCOPED_TRACE(testing::Message() << "row " << i << " id 0x" << std::hex << row.id);
    Answer current;
    Cap(row.id)->GetCurrentItem(&current.cap);
    HostSet same(current);
    same.cap.Cap = TW_UINT16(row.id);
    TW_UINT16 rc = TWRC_FAILURE;
    EXPECT_EQ(Codes([&] { rc = store_->SetFromHost(&same.cap); }), kSuccess);
    EXPECT_EQ(rc, TWRC_SUCCESS);
  }
}

// The frame is an area of the glass: a new resolution keeps it, and an empty
// frame becomes the whole glass at the resolution in force.
TEST_F(HostSets, TheFrameKeepsItsAreaAcrossResolutions) {
  EXPECT_DOUBLE_EQ(Stored(kCapFrameRight), 638);
  ASSERT_EQ(Set(ICAP_FRAMES, TWON_ONEVALUE, Frame(1, 2, 3, 4)), kSuccess);
  ASSERT_EQ(Set(ICAP_XRESOLUTION, TWON_ONEVALUE, OneFix(300)), kSuccess);
  EXPECT_DOUBLE_EQ(Stored(kCapFrameLeft), 300);
  EXPECT_DOUBLE_EQ(Stored(kCapFrameTop), 600);
  EXPECT_DOUBLE_EQ(Stored(kCapFrameBottom), 1200);
  ASSERT_EQ(Set(ICAP_YRESOLUTION, TWON_ONEVALUE, OneFix(150)), kSuccess);
  EXPECT_DOUBLE_EQ(Stored(kCapFrameRight), 450);

  Build();
  CCapMgr::SetCapValue(ICAP_XRESOLUTION, 300, TWTY_UINT32);
  CCapMgr::SetCapValue(ICAP_YRESOLUTION, 300, TWTY_UINT32);
  CCapMgr::FillEmptyFrame();
  EXPECT_DOUBLE_EQ(Stored(kCapFrameRight), 2552);  // 20416 at 2400 dpi
  EXPECT_DOUBLE_EQ(Stored(kCapFrameBottom), 3508);
}

}  // namespace
