/*
 * Checks capability containers byte by byte from the host's side of TWAIN. A get fills an Answer,
 * whose raw bytes are compared with a hand-built record; a set passes a HostSet block to SetItem
 * and then reads back value, index, item type and count, or the codes of the exception thrown. The
 * later tests cover the handler calls around gets and sets, the static item copies, and the
 * fixed-point and rectangle conversions. The handler tests share three file-level variables, so
 * each sets them before it touches its capability.
 */
#include <gtest/gtest.h>

#include <vector>

#include "core/twain/Capability.h"
#include "core/twain/TwHelper.h"
#include "core/twain/tests/CapabilityTestSupport.h"

namespace {

using V = std::vector<UInt8>;

// --- answers to the host ---------------------------------------------------

TEST(CapabilityAnswer, OneValueFillsTheWholeSlot) {
  // The slot lists the four bytes expected after the item type. A short item is repeated to fill
  // them: the UINT8 value 0x7F gives four 7F bytes and the UINT16 value 1 gives 01 00 01 00.
  struct Case {
    TW_UINT16 type;
    TW_UINT32 value;
    V slot;
  } cases[] = {
      {TWTY_UINT16, 1, {0x01, 0x00, 0x01, 0x00}},
      {TWTY_BOOL, 1, {0x01, 0x00, 0x01, 0x00}},
      {TWTY_UINT16, 0xFFFFFFFF, {0xFF, 0xFF, 0xFF, 0xFF}},
      {TWTY_UINT8, 0x7F, {0x7F, 0x7F, 0x7F, 0x7F}},
      {TWTY_UINT32, 0x01020304, {0x04, 0x03, 0x02, 0x01}},
      // A fixed-point word goes out as the host's record: whole part first.
      {TWTY_FIX32, ff_(1.5f), {0x01, 0x00, 0x00, 0x80}},
  };
  for (const auto& c : cases) {
    CCapOneValue cap(0x8100, c.type, c.value, false, nullptr);
    // Nothing has been set since construction, so the current and default values are both the
    // registered one and the three kinds of get must give identical bytes.
    for (int msg = 0; msg < 3; ++msg) {
      Answer a;
      if (msg == 0) cap.GetItem(&a.cap);
      if (msg == 1) cap.GetCurrentItem(&a.cap);
      if (msg == 2) cap.GetDefaultItem(&a.cap);
      EXPECT_EQ(a.cap.ConType, TWON_ONEVALUE);
      V expected = OneValue(c.type, Bytes().raw(c.slot.data(), 4)).b;
      // Six bytes are the 2-byte item type plus the 4-byte slot.
      EXPECT_EQ(a.Head(6), expected) << "type " << c.type << " msg " << msg;
    }
  }
}

TEST(CapabilityAnswer, EnumerationItemsAndCurrentAndDefault) {
  const TW_UINT32 items[] = {0, 1, 2};
  // The two numbers after the count are the default index and then the current index, the reverse
  // of the order in the host's record, where current comes first.
  CCapEnum cap(0x8100, TWTY_UINT16, items, 3, 1, 2, false, nullptr);

  Answer all;
  cap.GetItem(&all.cap);
  EXPECT_EQ(all.cap.ConType, TWON_ENUMERATION);
  // 20 bytes are a 14-byte header (type, count, current index, default index) and three 2-byte
  // items. The record is packed, so the items start right after the header with no padding.
  EXPECT_EQ(all.Head(20), Enumeration(TWTY_UINT16, 3, 2, 1, Bytes().u16(0).u16(1).u16(2)).b);

  Answer current;
  cap.GetCurrentItem(&current.cap);
  EXPECT_EQ(current.cap.ConType, TWON_ONEVALUE);
  // The current item, 2, is repeated in both halves of the slot, unlike the default item below.
  EXPECT_EQ(current.Head(6), (V{0x04, 0x00, 0x02, 0x00, 0x02, 0x00}));

  // The default item is written at its own size; the rest of the slot stays 0.
  Answer def;
  cap.GetDefaultItem(&def.cap);
  EXPECT_EQ(def.cap.ConType, TWON_ONEVALUE);
  EXPECT_EQ(def.Head(6), (V{0x04, 0x00, 0x01, 0x00, 0x00, 0x00}));
}

TEST(CapabilityAnswer, FixedPointEnumerationPacksItemsAtFourBytes) {
  const TW_UINT32 items[] = {ff_(75), ff_(150), ff_(0.25f)};
  CCapEnum cap(0x8100, TWTY_FIX32, items, 3, 0, 0, false, nullptr);
  Answer a;
  cap.GetItem(&a.cap);
  // Each item is written as whole part then fraction, not as a plain little-endian word: 0.25 is
  // whole 0 with fraction 0x4000, which is 16384/65536.
  EXPECT_EQ(a.Head(kEnumItems + 12),
            Enumeration(TWTY_FIX32, 3, 0, 0, Bytes().fix(75, 0).fix(150, 0).fix(0, 0x4000)).b);
}

TEST(CapabilityAnswer, RangeAndArray) {
  // The constructor takes the maximum before the minimum, then step, default and current. The
  // record expected below starts with the minimum, so swapped limits would show up here.
  CCapRange range(0x8100, TWTY_FIX32, ff_(9600), ff_(25), ff_(1), ff_(75), ff_(300.5f), false,
                  nullptr);
  Answer r;
  range.GetItem(&r.cap);
  EXPECT_EQ(r.cap.ConType, TWON_RANGE);
  EXPECT_EQ(
      r.Head(sizeof(TW_RANGE)),
      Bytes().u16(TWTY_FIX32).fix(25, 0).fix(9600, 0).fix(1, 0).fix(75, 0).fix(300, 0x8000).b);
  Answer rd;
  range.GetDefaultItem(&rd.cap);
  // The default get answers with a one value holding 75, not with the whole range and not with the
  // current 300.5.
  EXPECT_EQ(rd.Head(6), OneValue(TWTY_FIX32, Bytes().fix(75, 0)).b);

  const TW_UINT32 halftone[] = {0, 32, 255};
  CCapArray array(0x8100, TWTY_UINT8, halftone, 3, false, nullptr);
  // The array answers every kind of get with the whole list.
  for (int msg = 0; msg < 3; ++msg) {
    Answer a;
    if (msg == 0) array.GetItem(&a.cap);
    if (msg == 1) array.GetCurrentItem(&a.cap);
    if (msg == 2) array.GetDefaultItem(&a.cap);
    EXPECT_EQ(a.cap.ConType, TWON_ARRAY);
    // Nine bytes are the 2-byte type, the 4-byte count and three items packed at one byte each.
    EXPECT_EQ(a.Head(9), Bytes().u16(TWTY_UINT8).u32(3).u8(0).u8(32).u8(255).b);
  }
}

// --- sets from the host ----------------------------------------------------

TEST(CapabilitySet, ShortItemInEitherHalfOfTheSlot) {
  CCapOneValue cap(0x8100, TWTY_BOOL, 0, false, nullptr);
  // The value sits in the upper half while the lower half is zero. Hosts may fill either half, so
  // a read of the lower half alone would give 0 here.
  HostSet upper(TWON_ONEVALUE, OneValue(TWTY_BOOL, Bytes().u16(0).u16(1)));
  cap.SetItem(&upper.cap);
  EXPECT_EQ(cap.GetCurrentValue(), 1u);
  // A set that is carried out marks the capability as set by the application. A refused set, or
  // one a handler takes over, leaves the flag at 0, as later tests check.
  EXPECT_EQ(cap.GetApplicationSettingFlag(), 1);

  HostSet lower(TWON_ONEVALUE, OneValue(TWTY_BOOL, Bytes().u16(0).u16(0)));
  cap.SetItem(&lower.cap);
  EXPECT_EQ(cap.GetCurrentValue(), 0u);

  // A host's -1 as a 16-bit BOOL reads back sign-extended.
  HostSet minusOne(TWON_ONEVALUE, OneValue(TWTY_BOOL, Bytes().u16(0xFFFF).u16(0)));
  // The low half extends to 0xFFFFFFFF and the zero upper half does not change it, so callers must
  // not expect a BOOL that is true to equal 1.
  cap.SetItem(&minusOne.cap);
  EXPECT_EQ(cap.GetCurrentValue(), 0xFFFFFFFFu);
}

TEST(CapabilitySet, OneValueTakesTheHostsItemTypeAndEnumerationsCurrentItem) {
  CCapOneValue cap(0x8100, TWTY_UINT16, 0, false, nullptr);
  HostSet asInt32(TWON_ONEVALUE, OneValue(TWTY_INT32, Bytes().u32(300)));
  cap.SetItem(&asInt32.cap);
  EXPECT_EQ(cap.GetItemType(), TWTY_INT32);
  // Only the working item type follows the host. The registered type is kept apart and stays
  // UINT16.
  EXPECT_EQ(cap.GetRegisteredItemType(), TWTY_UINT16);
  EXPECT_EQ(cap.GetCurrentValue(), 300u);

  HostSet fromEnum(TWON_ENUMERATION,
                   Enumeration(TWTY_UINT16, 3, 2, 0, Bytes().u16(5).u16(6).u16(7)));
  // A capability with a single value accepts an enumeration by taking the item at its current
  // index: index 2 of 5, 6, 7 gives 7. The item type changes again, back to UINT16.
  cap.SetItem(&fromEnum.cap);
  EXPECT_EQ(cap.GetItemType(), TWTY_UINT16);
  EXPECT_EQ(cap.GetCurrentValue(), 7u);
}

TEST(CapabilitySet, ReadOnlyOneValueAcceptsOnlyItsOwnValueAndType) {
  CCapOneValue cap(0x8100, TWTY_UINT16, 1, true, nullptr);
  // Both halves hold 1, and the value still reads as 1, not 0x00010001. Sending back the present
  // value and type is accepted even on a read-only capability.
  HostSet same(TWON_ONEVALUE, OneValue(TWTY_UINT16, Bytes().u16(1).u16(1)));
  EXPECT_EQ(Codes([&] { cap.SetItem(&same.cap); }), kSuccess);

  HostSet other(TWON_ONEVALUE, OneValue(TWTY_UINT16, Bytes().u16(2).u16(2)));
  EXPECT_EQ(Codes([&] { cap.SetItem(&other.cap); }), kBadOperation);
  // The number is equal, but UINT32 is not the capability's type, so the set is refused just as a
  // different value is.
  HostSet otherType(TWON_ONEVALUE, OneValue(TWTY_UINT32, Bytes().u32(1)));
  EXPECT_EQ(Codes([&] { cap.SetItem(&otherType.cap); }), kBadOperation);
  EXPECT_EQ(cap.GetCurrentValue(), 1u);
  EXPECT_EQ(cap.GetItemType(), TWTY_UINT16);

  // Extended items compare their bytes.
  const double zero = 0.0;
  CapExtendedOneValue edge(0x8100, kTwTyDouble, &zero, 8, true, nullptr);
  HostSet sameEdge(TWON_ONEVALUE, OneValue(kTwTyDouble, Bytes().f64(0.0)));
  EXPECT_EQ(Codes([&] { edge.SetItem(&sameEdge.cap); }), kSuccess);
  HostSet otherEdge(TWON_ONEVALUE, OneValue(kTwTyDouble, Bytes().f64(1.0)));
  EXPECT_EQ(Codes([&] { edge.SetItem(&otherEdge.cap); }), kBadOperation);
  // An extended capability hands out its value as an address, so the cast is needed to see that
  // the refused set left the bytes alone.
  EXPECT_EQ(*reinterpret_cast<const double*>(edge.GetCurrentValue()), 0.0);
}

TEST(CapabilitySet, EnumerationLooksUpOneValueAndRangeValues) {
  const TW_UINT32 items[] = {75, 150, 300};
  CCapEnum cap(0x8100, TWTY_UINT16, items, 3, 0, 0, false, nullptr);

  // A one value is looked up by value, not used as an index: 300 is found at position 2.
  HostSet found(TWON_ONEVALUE, OneValue(TWTY_UINT16, Bytes().u16(300).u16(300)));
  cap.SetItem(&found.cap);
  EXPECT_EQ(cap.GetCurrentIndex(), 2u);

  HostSet missing(TWON_ONEVALUE, OneValue(TWTY_UINT16, Bytes().u16(600).u16(0)));
  // 600 is not in the list. The refusal must come before the index is touched, so it still points
  // at 300.
  EXPECT_EQ(Codes([&] { cap.SetItem(&missing.cap); }), kBadValue);
  EXPECT_EQ(cap.GetCurrentIndex(), 2u);

  // The 16 zero bytes stand for minimum, maximum, step and default, so the current value lies at
  // offset 18. That is the field looked up, and 150 gives index 1.
  HostSet range(TWON_RANGE, Bytes().u16(TWTY_UINT16).zeros(16).u16(150).u16(0));
  cap.SetItem(&range.cap);
  EXPECT_EQ(cap.GetCurrentIndex(), 1u);
  EXPECT_EQ(cap.GetCurrentValue(), 150u);

  // The lookup needs an exact match: 76 is not moved to its neighbour 75. Setting the value
  // directly follows the same rule as a host's set.
  EXPECT_EQ(Codes([&] { cap.SetCurrentValue(76); }), kBadValue);
  EXPECT_EQ(cap.GetCurrentIndex(), 1u);
}

TEST(CapabilitySet, EnumerationFromTheHostReplacesListAndIndices) {
  const TW_UINT32 items[] = {0, 1, 2};
  CCapEnum cap(0x8100, TWTY_UINT16, items, 3, 2, 2, false, nullptr);
  // The items are too large for the registered 16 bits, so they survive only if the list is read
  // and stored at the host's 32-bit width.
  HostSet set(TWON_ENUMERATION,
              Enumeration(TWTY_UINT32, 2, 1, 0, Bytes().u32(0x10000).u32(0xFFFFFFFF)));
  cap.SetItem(&set.cap);
  EXPECT_EQ(cap.GetItemType(), TWTY_UINT32);
  EXPECT_EQ(cap.GetCount(), 2);
  EXPECT_EQ(cap.GetCurrentValue(), 0xFFFFFFFFu);
  EXPECT_EQ(cap.GetDefaultIndex(), 0u);
  // The default value stays the one the capability was registered with.
  EXPECT_EQ(cap.GetDefaultValue(), 2u);
}

TEST(CapabilitySet, FixedPointValuesComeBackUnchanged) {
  CCapRange range(0x8100, TWTY_FIX32, ff_(255), ff_(0), ff_(1), ff_(128), ff_(128), false, nullptr);
  // Whole is signed and the fraction is always added, so whole -3 with 0x8000 means -2.5. The
  // maximum, 9600 and 0xFFFF, needs 30 significant bits and a float holds 24, so passing the
  // values through a float on the way would change them.
  Bytes sent = Bytes()
                   .u16(TWTY_FIX32)
                   .fix(-3, 0x8000)
                   .fix(9600, 0xFFFF)
                   .fix(0, 0x0001)
                   .fix(-1, 0x4000)
                   .fix(300, 0x1234);
  HostSet set(TWON_RANGE, sent);
  range.SetItem(&set.cap);
  Answer a;
  range.GetItem(&a.cap);
  EXPECT_EQ(a.Head(sizeof(TW_RANGE)), sent.b);

  CCapOneValue gamma(0x8100, TWTY_FIX32, ff_(1.8f), false, nullptr);
  HostSet setGamma(TWON_ONEVALUE, OneValue(TWTY_FIX32, Bytes().fix(2, 0x3333)));
  gamma.SetItem(&setGamma.cap);
  Answer g;
  gamma.GetItem(&g.cap);
  EXPECT_EQ(g.Head(6), OneValue(TWTY_FIX32, Bytes().fix(2, 0x3333)).b);
  // As one word the whole part is in the high 16 bits: 2 and 0x3333 become 0x00023333, although
  // the record stores the whole part first.
  EXPECT_EQ(gamma.GetCurrentValue(), 0x00023333u);

  // A one-value sets only the range's current value, unchecked against the limits.
  HostSet current(TWON_ONEVALUE, OneValue(TWTY_FIX32, Bytes().fix(-50, 0)));
  range.SetItem(&current.cap);
  EXPECT_EQ(range.GetCurrentValue(), UInt32(-50 * 65536));
  // The minimum from the earlier set, -2.5, is still in place, although the new current value of
  // -50 lies below it.
  EXPECT_EQ(range.GetMinValue(), 0xFFFD8000u);
}

TEST(CapabilitySet, ContainerOfTheWrongKindIsABadOperation) {
  const TW_UINT32 items[] = {1, 2};
  CCapOneValue one(0x8100, TWTY_UINT16, 0, false, nullptr);
  CCapEnum enumeration(0x8100, TWTY_UINT16, items, 2, 0, 0, false, nullptr);
  CCapArray array(0x8100, TWTY_UINT16, items, 2, false, nullptr);
  CCapRange range(0x8100, TWTY_UINT16, 10, 0, 1, 5, 5, false, nullptr);
  const double zero = 0;
  CapExtendedOneValue extended(0x8100, kTwTyDouble, &zero, 8, false, nullptr);
  // 32 bytes are more than the 22 of a range and the 14 of an enumeration header, so the refusals
  // below come from the container kind and not from a block that is too short.
  Bytes anything = Bytes().u16(TWTY_UINT16).zeros(30);

  HostSet asArray(TWON_ARRAY, anything);
  HostSet asRange(TWON_RANGE, anything);
  HostSet asOne(TWON_ONEVALUE, anything);
  HostSet asEnum(TWON_ENUMERATION, anything);
  // A wrong kind of container gives the bad operation code. A fitting kind with bad contents gives
  // bad value, which the next test checks.
  EXPECT_EQ(Codes([&] { one.SetItem(&asArray.cap); }), kBadOperation);
  EXPECT_EQ(Codes([&] { one.SetItem(&asRange.cap); }), kBadOperation);
  EXPECT_EQ(Codes([&] { extended.SetItem(&asRange.cap); }), kBadOperation);
  EXPECT_EQ(Codes([&] { enumeration.SetItem(&asArray.cap); }), kBadOperation);
  EXPECT_EQ(Codes([&] { array.SetItem(&asOne.cap); }), kBadOperation);
  EXPECT_EQ(Codes([&] { range.SetItem(&asEnum.cap); }), kBadOperation);
  EXPECT_EQ(one.GetApplicationSettingFlag(), 0);
}

// Malformed host containers are refused and change no value.
TEST(CapabilitySet, MalformedHostContainersAreRefused) {
  const TW_UINT32 items[] = {0, 1, 2};
  CCapEnum enumeration(0x8100, TWTY_UINT16, items, 3, 1, 1, false, nullptr);
  CCapArray array(0x8100, TWTY_UINT16, items, 3, false, nullptr);
  CCapOneValue one(0x8100, TWTY_UINT16, 4, false, nullptr);
  CCapRange range(0x8100, TWTY_UINT16, 10, 0, 1, 5, 5, false, nullptr);
  Bytes three = Bytes().u16(7).u16(8).u16(9);

  // The cases share four targets, and the checks after the loop see the sum of their effects. The
  // oversized counts claim far more than allocator rounding could add: 100000 UINT16 items need
  // 200,000 bytes, while the block was requested at 20.
  struct Case {
    const char* what;
    CCapability* target;
    TW_UINT16 conType;
    Bytes bytes;
    bool cutShort = false;  // refused only where the block is no larger than asked for
  } cases[] = {
      {"enumeration current index past its items", &enumeration, TWON_ENUMERATION,
       Enumeration(TWTY_UINT16, 3, 3, 0, three)},
      {"enumeration default index past its items", &enumeration, TWON_ENUMERATION,
       Enumeration(TWTY_UINT16, 3, 0, 7, three)},
      {"empty enumeration", &enumeration, TWON_ENUMERATION, Enumeration(TWTY_UINT16, 0, 0, 0, {})},
      {"enumeration longer than its block", &enumeration, TWON_ENUMERATION,
       Enumeration(TWTY_UINT16, 100000, 0, 0, three)},
      {"enumeration of a type without a size", &enumeration, TWON_ENUMERATION,
       Enumeration(TWTY_HANDLE, 3, 0, 0, three)},
      {"array longer than its block", &array, TWON_ARRAY,
       Bytes().u16(TWTY_UINT16).u32(4000).add(three)},
      {"array of a type without a size", &array, TWON_ARRAY, Bytes().u16(0x4242).u32(3).add(three)},
      {"one value cut short", &one, TWON_ONEVALUE, Bytes().u16(TWTY_UINT16).u16(1), true},
      {"one value of a type without a size", &one, TWON_ONEVALUE,
       OneValue(TWTY_HANDLE, Bytes().u32(1))},
      {"one value from an enumeration index past its items", &one, TWON_ENUMERATION,
       Enumeration(TWTY_UINT16, 3, 5, 0, three)},
      {"one value from an enumeration longer than its block", &one, TWON_ENUMERATION,
       Enumeration(TWTY_UINT16, 50000, 1, 0, three)},
      {"range cut short", &range, TWON_RANGE, Bytes().u16(TWTY_UINT16).u32(1).u32(2), true},
      {"range of a type without a size", &range, TWON_RANGE, Bytes().u16(0x4242).zeros(20)},
  };
  for (auto& c : cases) {
    HostSet set(c.conType, c.bytes);
    // The allocator may round a block up. The missing bytes then lie inside its capacity and the
    // container no longer counts as cut short, so the case is skipped.
    if (c.cutShort && TWHandleCapacity(GetCapContainer(&set.cap)) > c.bytes.b.size()) continue;
    EXPECT_EQ(Codes([&] { c.target->SetItem(&set.cap); }), kBadValue) << c.what;
  }
  // Count, indices and type must all be as registered. A set that stored the type or count before
  // finishing its checks would fail here.
  EXPECT_EQ(enumeration.GetCount(), 3);
  EXPECT_EQ(enumeration.GetCurrentIndex(), 1u);
  EXPECT_EQ(enumeration.GetDefaultIndex(), 1u);
  EXPECT_EQ(enumeration.GetItemType(), TWTY_UINT16);
  EXPECT_EQ(array.GetCount(), 3);
  EXPECT_EQ(array.GetItemType(), TWTY_UINT16);
  EXPECT_EQ(one.GetCurrentValue(), 4u);
  EXPECT_EQ(range.GetCurrentValue(), 5u);
  EXPECT_EQ(range.GetItemType(), TWTY_UINT16);

  // The container kind is acceptable but there is no container handle at all, which is reported as
  // a bad value.
  TW_CAPABILITY none{};
  none.ConType = TWON_ONEVALUE;
  EXPECT_EQ(Codes([&] { one.SetItem(&none); }), kBadValue);
}

TEST(CapabilitySet, ArrayTakesTheHostsList) {
  const TW_UINT32 items[] = {1, 2, 3};
  CCapArray array(0x8100, TWTY_UINT16, items, 3, false, nullptr);
  HostSet set(TWON_ARRAY, Bytes().u16(TWTY_INT8).u32(2).u8(0x80).u8(5));
  array.SetItem(&set.cap);
  EXPECT_EQ(array.GetItemType(), TWTY_INT8);
  // Stops the test on a wrong count, so the items below are not read from a list that is too
  // short.
  ASSERT_EQ(array.GetCount(), 2);
  // Items are numbered from 1. The byte 0x80 is held sign-extended as 0xFFFFFF80, and the answer
  // below packs it into one byte again.
  EXPECT_EQ(array[1], 0xFFFFFF80u);
  EXPECT_EQ(array[2], 5u);
  Answer a;
  array.GetItem(&a.cap);
  EXPECT_EQ(a.Head(8), Bytes().u16(TWTY_INT8).u32(2).u8(0x80).u8(5).b);
}

TEST(CapabilityExtended, ValueIsTheBufferAddress) {
  const TW_UINT32 frame[] = {6865, 3977, 13545, 26527};
  CapExtendedOneValue cap(0x8100, kTwTyFrame32, frame, 16, false, nullptr);
  auto* buffer = reinterpret_cast<const TW_UINT32*>(cap.GetCurrentValue());
  // The constructor copies the caller's 16 bytes into a buffer of its own, so the address differs
  // while the contents match.
  EXPECT_NE(buffer, frame);
  EXPECT_EQ(buffer[3], 26527u);
  // Default and current value are the same address. Setting the current value therefore also
  // changes what the default reads as.
  EXPECT_EQ(cap.GetDefaultValue(), cap.GetCurrentValue());

  const TW_UINT32 other[] = {1, 2, 3, 4};
  // The argument is the address of the new bytes, which are copied into the existing buffer. The
  // pointer taken earlier stays valid and shows the new contents.
  cap.SetCurrentValue(CapValue(other));
  EXPECT_EQ(buffer[0], 1u);
  EXPECT_EQ(buffer[3], 4u);

  Answer a;
  cap.GetItem(&a.cap);
  EXPECT_EQ(a.Head(18), OneValue(kTwTyFrame32, Bytes().u32(1).u32(2).u32(3).u32(4)).b);
}

TEST(CapabilityExtended, SetCopiesOnlyTheBufferWhateverTheHostsType) {
  const char empty[34] = {};
  CapExtendedOneValue name(0x8100, TWTY_STR32, empty, 34, false, nullptr);
  Bytes text = Bytes().raw("halftone", 9).zeros(25);
  // Current index 1 selects the second 34-byte item, 48 bytes into the block: the 14-byte header
  // plus one item. The first item is all zeros, so taking the wrong one would give an empty
  // string.
  HostSet fromEnum(TWON_ENUMERATION, Enumeration(TWTY_STR32, 2, 1, 0, Bytes().zeros(34).add(text)));
  name.SetItem(&fromEnum.cap);
  EXPECT_STREQ(reinterpret_cast<const char*>(name.GetCurrentValue()), "halftone");

  // A larger item type from the host: the answer still holds the buffer's
  // 34 bytes, never the 256 the type names.
  HostSet larger(TWON_ONEVALUE, OneValue(TWTY_STR255, Bytes().raw("a longer name", 14).zeros(242)));
  name.SetItem(&larger.cap);
  EXPECT_EQ(name.GetItemType(), TWTY_STR255);
  Answer a;
  name.GetItem(&a.cap);
  // The text and its terminator take 14 bytes, and 20 zeros complete the 34 of the buffer,
  // although the type in front now says STR255.
  EXPECT_EQ(a.Head(2 + 34), OneValue(TWTY_STR255, Bytes().raw("a longer name", 14).zeros(20)).b);

  // The block has only two bytes after the type, while a STR32 item takes 34.
  HostSet shortBlock(TWON_ONEVALUE, OneValue(TWTY_STR32, Bytes().raw("x", 2)));
  EXPECT_EQ(Codes([&] { name.SetItem(&shortBlock.cap); }), kBadValue);
}

// --- handlers --------------------------------------------------------------

std::vector<EMsg> sCalls;
// What Recorder returns from a before call; true tells the capability to skip its own get or set.
bool sTakeOver = false;
// What Recorder returns from an after call, which GetItem and SetItem pass on as their own result.
bool sAfterResult = false;

// Logs each message in order and answers from the two flags. The handler signature has no room for
// a test's own data, so the state has to live at file level.
bool Recorder(EMsg msg, TW_CAPABILITY*, CCapability*) {
  sCalls.push_back(msg);
  if (msg == kMsgBeforeGet || msg == kMsgBeforeSet) return sTakeOver;
  return sAfterResult;
}

TEST(CapabilityHandler, CalledAroundEveryGetAndSet) {
  const TW_UINT32 items[] = {0, 1, 2};
  CCapEnum cap(0x8100, TWTY_UINT16, items, 3, 0, 0, false, Recorder);
  sCalls.clear();
  sTakeOver = false;
  sAfterResult = true;
  Answer get, current, def;
  // The before call returned false and the after call true, so the true seen here is the after
  // call's.
  EXPECT_TRUE(cap.GetItem(&get.cap));
  cap.GetCurrentItem(&current.cap);
  cap.GetDefaultItem(&def.cap);
  EXPECT_EQ(sCalls, (std::vector<EMsg>{kMsgBeforeGet, kMsgAfterGet, kMsgBeforeGet, kMsgAfterGet,
                                       kMsgBeforeGet, kMsgAfterGet}));
  EXPECT_TRUE(get.has() && current.has() && def.has());

  sCalls.clear();
  HostSet set(TWON_ONEVALUE, OneValue(TWTY_UINT16, Bytes().u16(2).u16(2)));
  cap.SetItem(&set.cap);
  EXPECT_EQ(sCalls, (std::vector<EMsg>{kMsgBeforeSet, kMsgAfterSet}));
  EXPECT_EQ(cap.GetCurrentValue(), 2u);
}

TEST(CapabilityHandler, BeforeCallCanReplaceTheContainersStep) {
  CCapOneValue cap(0x8100, TWTY_UINT16, 3, false, Recorder);
  sCalls.clear();
  sTakeOver = true;
  sAfterResult = false;
  HostSet set(TWON_ONEVALUE, OneValue(TWTY_UINT16, Bytes().u16(9).u16(9)));
  // The handler claims the set, so value and application flag stay as they were. The after call
  // still comes, and its false is the result.
  EXPECT_FALSE(cap.SetItem(&set.cap));
  EXPECT_EQ(cap.GetCurrentValue(), 3u);
  EXPECT_EQ(cap.GetApplicationSettingFlag(), 0);
  Answer a;
  cap.GetItem(&a.cap);
  // A get that is taken over leaves the container to the handler. Recorder builds none, so the
  // host's record stays without one.
  EXPECT_FALSE(a.has());
  EXPECT_EQ(sCalls, (std::vector<EMsg>{kMsgBeforeSet, kMsgAfterSet, kMsgBeforeGet, kMsgAfterGet}));
  sTakeOver = false;
}

// --- item copies and conversions -------------------------------------------

TEST(CapabilityItem, SizesAndSignExtension) {
  EXPECT_EQ(CCapability::GetCapSize(TWTY_STR255), 256u);
  EXPECT_EQ(CCapability::GetCapSize(kTwTyFileSpec), 70u);
  EXPECT_EQ(CCapability::GetCapSize(kTwTyCMMProfInfo), 640u);
  // Size 0 marks a type that containers cannot carry; the malformed-container cases use it to
  // provoke a refusal.
  EXPECT_EQ(CCapability::GetCapSize(TWTY_HANDLE), 0u);
  EXPECT_EQ(CCapability::GetItemValue(0xFF80, TWTY_INT8), 0xFFFFFF80u);
  // The value is cut to the type's width and then sign-extended, even for an unsigned type:
  // 0x18000 keeps 0x8000 and becomes 0xFFFF8000.
  EXPECT_EQ(CCapability::GetItemValue(0x18000, TWTY_UINT16), 0xFFFF8000u);
  EXPECT_EQ(CCapability::GetItemValue(0x18000, TWTY_UINT32), 0x18000u);
  // A frame is wider than 32 bits and has no single-word value, so the result is 0.
  EXPECT_EQ(CCapability::GetItemValue(7, TWTY_FRAME), 0u);

  const UInt8 bytes[] = {0x01, 0x80, 0x02, 0x00};
  UInt32 v = 0;
  CCapability::CopyItem(bytes, &v, TWTY_UINT8, true);
  EXPECT_EQ(v, 0xFFFFFF83u);  // every byte sign-extended, then ORed
  // Without the OR only the first item is read, and it replaces the old contents of v instead of
  // being merged into them.
  CCapability::CopyItem(bytes, &v, TWTY_UINT8, false);
  EXPECT_EQ(v, 1u);
  // The two words are 0x8001 and 0x0002. Extended and ORed they give 0xFFFF8003; the first alone
  // gives 0xFFFF8001.
  CCapability::CopyItem(bytes, &v, TWTY_INT16, true);
  EXPECT_EQ(v, 0xFFFF8003u);
  CCapability::CopyItem(bytes, &v, TWTY_INT16, false);
  EXPECT_EQ(v, 0xFFFF8001u);
}

TEST(TwHelper, FixedPointConversions) {
  TW_FIX32 f = UTwHelper::FloatToFix32(1.5f);
  EXPECT_EQ(f.Whole, 1);
  EXPECT_EQ(f.Frac, 0x8000);
  EXPECT_EQ(ff_(1.5f), 0x00018000u);
  f = UTwHelper::FloatToFix32(-2.5f);  // truncation of -163839.5
  EXPECT_EQ(f.Whole, -3);
  EXPECT_EQ(f.Frac, 0x8001);
  // The exact form of -2.5 is whole -3 plus a half. The conversion above lands one step of 1/65536
  // higher, because 0.5 is added before truncating.
  EXPECT_FLOAT_EQ(UTwHelper::Fix32ToFloat(TW_FIX32{-3, 0x8000}), -2.5f);

  f = UTwHelper::PixelToCm(300, 300);
  EXPECT_EQ(f.Whole, 2);
  // 0.54 * 65536 is 35389.44, which is stored as 35389, or 0x8A3D.
  EXPECT_EQ(f.Frac, 0x8A3D);  // 2.54
  f = UTwHelper::PixelToInch(150, 300);
  EXPECT_EQ(f.Whole, 0);
  EXPECT_EQ(f.Frac, 0x8000);

  // Pixel counts are unsigned, so a negative length gives 0 instead of wrapping to a huge number.
  EXPECT_EQ(UTwHelper::InchToPixel(TW_FIX32{-1, 0}, 300), 0u);
  EXPECT_EQ(UTwHelper::InchToPixel(TW_FIX32{0, 0x8000}, 300), 150u);
  EXPECT_EQ(UTwHelper::CmToPixel(TW_FIX32{5, 0x147B}, 300), 600u);  // 5.08 cm
  // 32767 * 4000000 is about 131 billion, beyond 32 bits, so the result stops at the largest
  // UInt32.
  EXPECT_EQ(UTwHelper::InchToPixel(TW_FIX32{32767, 0}, 4000000), 4294967295u);
  // An edge the host rounded to the fixed-point form keeps its pixel
  // (20,176/2400 inch and 21.336 cm arrive a hair short of 2522 and 2520
  // pixels); a real fraction is still cut off.
  EXPECT_EQ(UTwHelper::InchToPixel(TW_FIX32{8, 0x681B}, 300), 2522u);
  EXPECT_EQ(UTwHelper::CmToPixel(TW_FIX32{21, 0x5604}, 300), 2520u);
  // 0x6805 is 26629/65536, so the edge lies near 2521.90 and is cut. The 2522 case above lies near
  // 2521.9986, only about 0.0014 short, and is kept.
  EXPECT_EQ(UTwHelper::InchToPixel(TW_FIX32{8, 0x6805}, 300), 2521u);  // 2521.9 pixels

  // Values beyond the fixed-point range saturate.
  f = UTwHelper::FloatToFix32(1e9f);
  EXPECT_EQ(f.Whole, 32767);
  EXPECT_EQ(f.Frac, 0xFFFF);
  // The lower limit is whole -32768 with no fraction, which packs to 0x80000000.
  EXPECT_EQ(ff_(-1e9f), 0x80000000u);
}

TEST(TwHelper, FramesAndRectangles) {
  Rect r{10, 20, 110, 220};  // top, left, bottom, right
  TW_FRAME frame;
  UTwHelper::RectToTwFrame(r, frame);
  EXPECT_EQ(frame.Left.Whole, 20);
  EXPECT_EQ(frame.Bottom.Whole, 110);
  EXPECT_EQ(frame.Top.Frac, 0);
  // 220.75 must become 220, so the fraction is cut and not rounded.
  frame.Right = TW_FIX32{220, 0xC000};
  frame.Top = TW_FIX32{-11, 0x4000};  // -10.75
  Rect back;
  UTwHelper::TwFrameToRect(frame, back);
  EXPECT_EQ(back.right, 220);
  // Truncation goes toward zero: -10.75 gives -10. Taking the stored whole part alone would give
  // -11.
  EXPECT_EQ(back.top, -10);
  EXPECT_EQ(back.left, 20);
  EXPECT_EQ(back.bottom, 110);
}

}  // namespace
