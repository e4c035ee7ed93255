// Test doubles of the device tests: the model scanner with its protected
// state reachable, a film preview for the gain of a final scan, and a device
// library whose answers a test scripts and whose calls it records.
#pragma once

#include <string>
#include <vector>

#include "core/device/CVX100.h"
#include "core/device/DeviceLibraryBinding.h"

class OpenVX100 : public CVX100 {
 public:
  // The geometry the device reports, for tests that never open it.
  void SetBed() {
    mBasicResolution = 2400;
    mBedWidth = 20416;
    mBedLength = 28064;
  }
  using CDevScanner::mFilmScanArea;
  using CScanner::mDeviceOptions;
  using CScanner::mLinesRead;
  using CScanner::mPreScan;
  using CScanner::mScanInfo;
  using CScanner::mThumbnailMode;
};

// A scan of one square inch at 75 dpi: colour mode 0 line art, 1 grey, 2
// colour.
inline SScanParam InchAt75(UInt8 mode) {
  SScanParam p;
  p.xResolution = p.yResolution = 75;
  p.area.SetRect(0, 0, 75, 75);
  p.colorMode = p.deviceColorMode = mode;
  p.bitsPerPixel = p.deviceBitsPerPixel = mode == 2 ? 24 : mode == 1 ? 8 : 1;
  return p;
}

// A colour preview of 60 x 40 pixels at 75 dpi of the film, into image,
// whose automatic gain the scanner then keeps for the final scan; the
// preview's error. The tables are the caller's.
inline OSErr PreviewFilmForGain(CScanner& scanner, CImage* image) {
  SScanParam p = InchAt75(2);
  p.area.SetRect(0, 0, 60, 40);
  p.film = 1;
  p.filmType = 1;
  p.deviceOptions[0] = 1;
  scanner.SetScanParam(&p, true, 75, 75);
  scanner.SetPreviewImage(image);
  if (OSErr err = scanner.Preview()) return err;
  scanner.WaitThreadClosed(true);
  if (OSErr err = scanner.GetScanError()) return err;
  std::vector<UInt8> gain(4096);
  scanner.GetUploadAGData(gain.data());
  scanner.SetDownloadAGData(gain.data());
  return noErr;
}

struct FakeDevice {
  struct Call {
    std::string op;
    int channel;
    std::vector<UInt8> bytes;  // tables as sent
  };
  static inline std::vector<Call> calls;
  static inline UInt8 attached = 1;
  static inline int lampNotReady = 0;  // SetTPUMode answers 164 this often; -1 always
  static inline UInt8 calibrationNeeded = 0;
  static inline UInt8 readStatus = 0;
  static inline UInt8 pending = 0;

  static void Reset() {
    calls.clear();
    attached = 1;
    lampNotReady = 0;
    calibrationNeeded = 0;
    readStatus = 0;
    pending = 0;
  }
  static uint32_t Answer(const char* op, UInt8 status = 0, int channel = -1,
                         const UInt8* bytes = nullptr, size_t size = 0) {
    Call c{op, channel, {}};
    if (bytes) c.bytes.assign(bytes, bytes + size);
    calls.push_back(std::move(c));
    pending = status;
    return status == 0;
  }
  static std::vector<std::string> Ops() {
    std::vector<std::string> out;
    for (const Call& c : calls) out.push_back(c.op);
    return out;
  }
  static std::vector<int> Channels(const std::string& op) {
    std::vector<int> out;
    for (const Call& c : calls) {
      if (c.op == op) out.push_back(c.channel);
    }
    return out;
  }
  static size_t Count(const std::string& op) { return Channels(op).size(); }

  static uint32_t Release(void** object) {
    *object = nullptr;
    return 0;
  }
  static uint32_t GetScannerStatus(uint8_t* status) {
    *status = pending;
    pending = 0;
    return 1;
  }
  static uint32_t GetTPUMode(tagTPUParameter* tpu) {
    *tpu = tagTPUParameter{};
    tpu->attached = attached;
    return Answer("GetTPUMode");
  }
  static uint32_t SetTPUMode(tagTPUParameter* tpu) {
    UInt8 status = 0;
    if (lampNotReady != 0) {
      status = kDevStatusLampNotReady;
      if (lampNotReady > 0) --lampNotReady;
    }
    return Answer("SetTPUMode", status, tpu->infrared);
  }
  static uint32_t SetAGData(tagsAgParameter*) { return Answer("SetAGData"); }
  static uint32_t GetAGData(tagsAgParameter*) { return Answer("GetAGData"); }
  static uint32_t SetMaskingTable(uint8_t* table) {
    return Answer("SetMaskingTable", 0, -1, table, 54);
  }
  static uint32_t SetFirstGamma(uint8_t* table, uint8_t channel, uint32_t bytes) {
    return Answer("SetFirstGamma", 0, channel, table, bytes);
  }
  static uint32_t SetSecondGamma(uint8_t* table, uint8_t channel, uint32_t bytes) {
    return Answer("SetSecondGamma", 0, channel, table, bytes);
  }
  static uint32_t SetScanParameter(SCANPARAMETER*) { return Answer("SetScanParameter"); }
  static uint32_t GetCalibrationStatus(uint8_t* status) {
    *status = calibrationNeeded;
    return Answer("GetCalibrationStatus");
  }
  static uint32_t DoCalibration(uint8_t kind, uint8_t, uint16_t) {
    return Answer("DoCalibration", 0, kind);
  }
  static uint32_t GetDataStatus(tagDataStatus* status) {
    status->bytesPerLine = 75 * 3;
    status->lines = 75;
    status->totalBytes = 75 * 75 * 3;
    return Answer("GetDataStatus");
  }
  static uint32_t StartScan() { return Answer("StartScan"); }
  static uint32_t StopScan() { return Answer("StopScan"); }
  static uint32_t ReadScan(uint8_t*, uint8_t*, uint32_t count) {
    return Answer("ReadScan", readStatus, int(count));
  }

  // Binds the fake as the device library until unload_library.
  static void Bind() {
    static DeviceLibraryVTbl table = [] {
      DeviceLibraryVTbl t{};
      t.Release = Release;
      t.GetScannerStatus = GetScannerStatus;
      t.GetTPUMode = GetTPUMode;
      t.SetTPUMode = SetTPUMode;
      t.SetAGData = SetAGData;
      t.GetAGData = GetAGData;
      t.SetMaskingTable = SetMaskingTable;
      t.SetFirstGamma = SetFirstGamma;
      t.SetSecondGamma = SetSecondGamma;
      t.SetScanParameter = SetScanParameter;
      t.GetCalibrationStatus = GetCalibrationStatus;
      t.DoCalibration = DoCalibration;
      t.GetDataStatus = GetDataStatus;
      t.StartScan = StartScan;
      t.StopScan = StopScan;
      t.ReadScan = ReadScan;
      return t;
    }();
    static DeviceLibraryVTbl* object;
    object = &table;
    BindDeviceLibraryInterface(&object, nullptr);
  }
};
