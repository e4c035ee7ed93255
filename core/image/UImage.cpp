// The class-wide curves and the colour tables.

#include "core/image/UImage.h"

#include "core/base/GammaTables.h"
#include "core/base/MemoryBlocks.h"
#include "core/image/PixelAccess.h"
#include "platform/memory/Memory.h"
#include "platform/process/Processes.h"

namespace {

// The curves, owned by this file.
struct Curves {
  UInt8* degamma8 = nullptr;
  UInt16* degamma16 = nullptr;
  UInt16* softGamma18 = nullptr;
  Boolean colorSync48bit = false;
};
Curves sCurves;

constexpr double kScannerGamma = 1.8;
// Colour matching from this version on matches 48-bit bitmaps.
constexpr SInt32 kFirst48bitMatchingVersion = 0x260;

}  // namespace

// The size is computed in 64 bits and checked before narrowing: 65,532 rows of 65,536 bytes, plus
// the 4 spare rows, make exactly 2^32, which would narrow to 0.
Ptr vx::pixels::NewRows(UInt32 rows, UInt64 rowBytes) {
  UInt64 size = (UInt64(rows) + 4) * rowBytes;
  if (size > 0xFFFFFFFFu) return nullptr;
  return kNewPtr(UInt32(size));
}

OSErr UImage::Initialize() {
  sCurves.colorSync48bit = false;
  SInt32 version = 0;
  // A failed query only leaves 48-bit matching off. The curves are still built, and the status is
  // returned at the end, so a non-zero result does not by itself mean they are absent.
  OSErr status = Gestalt(gestaltColorMatchingVersion, &version);
  if (status == noErr) sCurves.colorSync48bit = version >= kFirst48bitMatchingVersion;
  // Frees the curves of an earlier call and leaves the pointers null, so a failed allocation below
  // exposes no partial set.
  Terminate();
  auto* degamma16 = reinterpret_cast<UInt16*>(kNewPtr(512));
  auto* degamma8 = reinterpret_cast<UInt8*>(kNewPtr(256));
  auto* soft = reinterpret_cast<UInt16*>(kNewPtr(0x20000));
  if (!degamma16 || !degamma8 || !soft) {
    kDisposePtr(degamma16);
    kDisposePtr(degamma8);
    kDisposePtr(soft);
    OSErr err = MemError();
    return err ? err : OSErr(memFullErr);
  }
  Create_GammaTable(degamma16, 256, 256, 1.0 / kScannerGamma);
  // The 16-bit table first serves as scratch for the 8-bit curve; these bytes must be taken before
  // the next call refills it at full range.
  for (int i = 0; i < 256; ++i) degamma8[i] = UInt8(degamma16[i] & 0xFF);
  Create_GammaTable(degamma16, 256, 65536, 1.0 / kScannerGamma);
  Create_GammaTable(soft, 65536, 65536, kScannerGamma);
  sCurves.degamma8 = degamma8;
  sCurves.degamma16 = degamma16;
  sCurves.softGamma18 = soft;
  return status;
}

// Clearing the pointers makes the accessors answer null and keeps a second call from freeing the
// same blocks again.
void UImage::Terminate() {
  kDisposePtr(sCurves.degamma8);
  kDisposePtr(sCurves.degamma16);
  kDisposePtr(sCurves.softGamma18);
  sCurves.degamma8 = nullptr;
  sCurves.degamma16 = nullptr;
  sCurves.softGamma18 = nullptr;
  ReleaseSoftMasking();
}

Boolean UImage::IsColorSync48bit() { return sCurves.colorSync48bit; }
const UInt8* UImage::GetDefDegammaCurve8() { return sCurves.degamma8; }
const UInt16* UImage::GetDefDegammaCurve16() { return sCurves.degamma16; }
const UInt16* UImage::GetSoftGamma18Curve() { return sCurves.softGamma18; }

CTabHandle UImage::CreateCTabHandle(SInt16 depth, SInt16 kind) {
  if (depth != 1 && depth != 8) return nullptr;
  const int entries = depth == 1 ? 2 : 256;
  auto table = reinterpret_cast<CTabHandle>(NewHandleClear(ColorTableSize(entries)));
  if (!table) return nullptr;
  ColorTable* t = *table;
  t->ctSeed = depth == 1 ? 1 : GetCTSeed();
  t->ctFlags = SInt16(0x8000);
  // QuickDraw stores the last index here, not the number of entries.
  t->ctSize = SInt16(entries - 1);
  for (int e = 0; e < entries; ++e) {
    // Kind 1 counts from white: value 0 is white, the last value black.
    int level = depth == 1 ? (e == 0 ? 255 : 0) : 255 - e;
    if (kind != 1) level = 255 - level;
    // Multiplying by 257 repeats the byte in both halves, so 255 becomes 65535 and 128 becomes
    // 32896.
    UInt16 grey = UInt16(level * 257);
    t->ctTable[e] = {SInt16(e), {grey, grey, grey}};
  }
  return table;
}
