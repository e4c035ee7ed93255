// The scan motor tables: the profile of one pass, from standstill up to the
// feed speed, over the feed, down to the scan speed, at the scan speed while
// lines are read, and the parking deceleration after them.

#include "devicelibrary/DeviceStatus.h"
#include "devicelibrary/InnerStatus.h"
#include "devicelibrary/Set_reg/Lamps.h"
#include "devicelibrary/Set_reg/LineTiming.h"
#include "devicelibrary/Set_reg/MotorProfiles.h"
#include "devicelibrary/Set_reg/MotorTables.h"
#include "devicelibrary/Set_reg/ScanRecords.h"
#include "devicelibrary/Set_reg/ScanSetup.h"
#include "devicelibrary/Set_reg/Shading.h"
#include "platform/bytes/ByteOrder.h"
#include "platform/memory/Memory.h"

namespace {

constexpr Size kWorkBytes = 40000;
constexpr UInt32 kCapacity = kWorkBytes / 4;
constexpr UInt32 kEndEntry = 0x80000000u;
constexpr UInt32 kScanPixelClock = 24;  // the scan clock's factor
constexpr UInt32 kMainRamp = 1185;
constexpr UInt16 kLongFeed = 1300;

// The entries of the zero-filled work buffer, written one after another.
class Entries {
 public:
  explicit Entries(UInt8* buffer) : buffer_(buffer) {}

  void Append(UInt32 value) {
    if (count_ < kCapacity) Put(count_++, value);
  }
  void FlagLast() {
    if (count_) Put(count_ - 1, Get(count_ - 1) | kSegmentEnd);
  }
  UInt32 Last() const { return count_ ? Get(count_ - 1) : 0; }
  UInt32 Count() const { return count_; }
  UInt8* At(UInt32 i) const { return buffer_ + 4 * i; }
  void Skip(UInt32 n) { count_ = count_ + n < kCapacity ? count_ + n : kCapacity; }

 private:
  void Put(UInt32 i, UInt32 v) const {
    UInt8* p = At(i);
    p[0] = UInt8(v >> 24);
    p[1] = UInt8(v >> 16);
    p[2] = UInt8(v >> 8);
    p[3] = UInt8(v);
  }
  UInt32 Get(UInt32 i) const { return vx::LoadBe32(At(i)); }

  UInt8* buffer_;
  UInt32 count_ = 0;
};

// A profile value as an entry, after the divisor of the analogue reduction.
UInt32 Units(UInt32 ns, UInt32 divisor) {
  return static_cast<UInt32>(static_cast<float>(ns / divisor) / kClockUnitNs);
}

// Profile entries from the given one downwards that are below the scan speed,
// up to the first that is not.
UInt32 CountBelow(const UInt32* profile, int from, UInt32 speed) {
  UInt32 k = 0;
  for (int j = from; j >= 0 && profile[j] < speed; --j) ++k;
  return k;
}

}  // namespace

UInt32 calculateMotorTime(UInt16 resolution, UInt32 lineTime, UInt32 pixelClock, UInt16 stepMode) {
  static const UInt32 kStepsPerInch[] = {2400, 4800, 9600, 19200, 38400};
  const UInt32 stepsPerInch = stepMode < 5 ? kStepsPerInch[stepMode] : 4800;
  const UInt32 stepsPerLine = stepsPerInch / resolution;
  return lineTime * pixelClock / stepsPerLine;
}

void build_ss_table(const UInt32* profile, unsigned char* out, UInt16 count, UInt32 value,
                    float factor, int constant) {
  Entries entries(out);
  for (UInt16 i = 0; i < count; ++i) {
    if (constant) {
      entries.Append(value);
    } else {
      const auto scaled = static_cast<UInt32>(static_cast<float>(profile[count - 1 - i]) * factor);
      entries.Append(static_cast<UInt32>(static_cast<float>(scaled) / kClockUnitNs));
    }
  }
  entries.FlagLast();
}

UInt16 calculateAlignStep(UInt16 count, UInt16 unit) {
  return static_cast<UInt16>((count + unit - 1) / unit * unit);
}

UInt16 build_scan_tbl_Tamsu(UInt16 resolution, UInt16 feed) {
  auto* buffer = reinterpret_cast<UInt8*>(NewPtrClear(kWorkBytes));
  if (!buffer) {
    si_gErrorCode = kDevStatusNoMemoryForTable;
    return 0;
  }
  const UInt32 step = calculateMotorTime(resolution, Session().scan_time, kScanPixelClock,
                                         Session().Quarter_step ? 2 : 1);
  const auto speed = static_cast<UInt32>(static_cast<float>(step) * kClockUnitNs);
  const UInt32 divisor = Session().analog_reduce_2time ? 2 : 1;
  const UInt16 unit = Session().Quarter_step ? 2 : 1;

  Entries t(buffer);
  UInt32 counted = 0;  // C: the entries the scan table's download counts before the trailer
  if (feed == 0) {
    // The pass starts where the carriage stands.
  } else if (feed < kLongFeed && !Session().Quarter_step) {
    UInt32 index = kMainRamp;
    for (UInt32 j = 0; j < kMainRamp; ++j) {
      if (Tamsu_75_new[j] / divisor < speed) {
        index = j;
        break;
      }
    }
    const UInt32* ramp = Tamsu_75_new;
    if (feed <= index / 2 + 1) {
      // The main ramp is too long for the distance.
      index = 463;
      for (UInt32 j = 0; j < 463; ++j) {
        if (MAU_150[j] < speed) {
          index = j;
          break;
        }
      }
      ramp = MAU_break;
    }
    if (index <= 9) {
      for (UInt32 j = 0; j < 214; ++j) t.Append(Units(MAU_300[j], 1));
      t.FlagLast();
      const UInt32 k = CountBelow(MAU_300, 213, speed);
      const UInt32 d = k == 0 ? 0 : (k % 2 ? k : k - 1);
      t.Append(UInt32(feed) - (d + 1) / 2 - (Light().XPA_scan ? 103 : 123));
      for (UInt32 j = 0; j < d; ++j) t.Append(Units(MAU_300[213 - j], 1));
      counted = d + 206;
    } else {
      const UInt32 r = index % 2 ? index - 1 : index;
      for (UInt32 j = 0; j < r; ++j) t.Append(Units(ramp[j], divisor));
      t.FlagLast();
      t.Append(UInt32(feed) - r / 2 - 20);
      counted = r + 1;
    }
  } else {
    UInt32 c = kMainRamp;
    if (Session()._gSilentMode) {
      c = 1;
      for (UInt32 j = 0; j < kTamsu75Entries; ++j) c += Tamsu_75_new[j] > kSilentRampLimit ? 1 : 0;
    }
    for (UInt32 j = 0; j < c; ++j) t.Append(Units(Tamsu_75_new[j], divisor));
    const UInt32 b = calculateAlignStep(UInt16(c), unit);
    while (t.Count() < b) t.Append(t.Last());
    t.FlagLast();
    const UInt32 d = CountBelow(Tamsu_75_new, int(c) - 1, speed);
    const UInt32 a = d ? calculateAlignStep(UInt16(d), unit) : 0;
    const UInt32 shift = Session().Quarter_step ? 2 : 1;
    t.Append(UInt32(feed) - (c >> shift) - ((d + 1) >> shift) - (Light().XPA_scan ? 0 : 20));
    for (UInt32 j = 0; j < d; ++j) t.Append(Units(Tamsu_75_new[c - 1 - j], divisor));
    if (a != d) {
      for (UInt32 j = 0; j + d + 1 < a; ++j) t.Append(step);
    }
    counted = b + a + 1;
  }
  if (feed != 0 && !Light().XPA_scan) {
    // Reflective run-in.
    t.Append(step | kSegmentEnd);
    t.Append(20);
    counted += 2;
  }
  t.Append(step | kSegmentEnd);
  t.Append(kEndEntry);
  t.Append(step | kSegmentEnd);
  const UInt32 parkingStart = t.Count() - 1;

  UInt16 parking;
  const auto stored = [&](const UInt32* profile, UInt16 entries) {
    build_ss_table(profile, t.At(t.Count()), entries, 0, Session().Time_of_Integ, 0);
    t.Skip(entries);
    return UInt16(entries + 1);
  };
  switch (resolution) {
    case 600:
      parking = stored(Tamsu_600, 111);
      break;
    case 300:
      parking = stored(Tamsu_300, 307);
      break;
    case 1200:
      parking = stored(Tamsu_1200, 7);
      break;
    case 2400:
    case 4800:
      build_ss_table(nullptr, t.At(t.Count()), 19, step, 1.0f, 1);
      t.Skip(19);
      parking = 20;
      break;
    default: {
      const UInt32 n = kMainRamp - CountBelow(Tamsu_75_new, kMainRamp - 1, speed);
      const UInt32 m = n + 1;
      parking = calculateAlignStep(UInt16(m), unit);
      for (UInt32 j = m; j < parking; ++j) t.Append(step);
      for (UInt32 j = n; j-- > 0;) t.Append(Units(Tamsu_75_new[j], divisor));
      t.FlagLast();
      break;
    }
  }

  build_scan_motor_table(buffer, UInt16(counted + parking + 2));
  build_parking_motor_table(t.At(parkingStart), parking);
  DisposePtr(reinterpret_cast<Ptr>(buffer));
  return parking;
}
