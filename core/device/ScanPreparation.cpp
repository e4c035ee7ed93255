/*
 * Takes the scanner from a chosen scan to a running one: film light, masking, gamma tables, scan
 * parameters, calibration where due, then the start command. PrepareDevice holds the whole order,
 * and each device call passes through ThrowIfDeviceError, so the first failure ends the sequence
 * as an exception. BasicScan runs the same path with plain tables and turns the exception into an
 * OSErr. One heap block serves all gamma tables in turn, being refilled before each send.
 */
#include <cstring>
#include <memory>

#include "core/base/MemoryBlocks.h"
#include "core/device/CDevScanner.h"
#include "core/device/CScanFlow.h"
#include "core/device/DeviceLibraryBinding.h"
#include "core/dialogs/AbortDialog.h"
#include "core/image/UImage.h"
#include "platform/classlib/LException.h"

namespace {

constexpr ResIDT kLampWaitWindow = 208;
constexpr PaneIDT kCancelControl = Fcc("lCpl");
constexpr UInt32 kGammaTableBytes = 131072;
// Entries are 16 bits wide, so the 131072 bytes hold 65536 of them, one for each UInt16 value.
constexpr UInt32 kGammaEntries = kGammaTableBytes / 2;
constexpr int kMaskingWords = 27;

// The block freed however the sequence ends.
struct StWorkTable {
  UInt16* table = nullptr;
  ~StWorkTable() { kDisposePtr(reinterpret_cast<Ptr>(table)); }
};

void FillLinear(UInt16* table) {
  // The counter is 32 bits wide because the bound, 65536, does not fit a UInt16; the last entry
  // written is 65535.
  for (UInt32 i = 0; i < kGammaEntries; ++i) table[i] = UInt16(i);
}

void SendGamma(bool first, UInt16* table, UInt8 channel) {
  auto* bytes = reinterpret_cast<unsigned char*>(table);
  ThrowIfDeviceError(first ? exec_SetFirstGamma(bytes, channel, kGammaTableBytes)
                           : exec_SetSecondGamma(bytes, channel, kGammaTableBytes));
}

// A table handed over by the windows, or linear for the infrared pass.
void FillFrom(UInt16* work, const UInt16* from, bool linear) {
  // The linear case is decided before the source is looked at, so a null table is an error only
  // where its contents are needed.
  if (linear) {
    FillLinear(work);
  } else {
    if (!from) throw LException(kErrScanTablesMissing);
    std::memcpy(work, from, kGammaTableBytes);
  }
}

}  // namespace

void CDevScanner::PrepareDevice(bool basic, UInt8 precise, bool preview) {
  CScanner::PrepareScan(basic ? true : preview);
  const bool film = mScanInfo.film != 0;
  const bool infrared = mScanInfo.infrared != 0;
  const bool filmFinal = film && !mPreScan;
  // Step reports progress and tells of a cancel by a nonzero result; throwing here lets a cancel
  // leave by the same route as a device error. The numbers rise from 0 to 10, and those of skipped
  // stages are left out.
  auto step = [this](SInt16 n) {
    if (Step(n)) throw LException(userCanceledErr);
  };

  tagTPUParameter tpu{};
  // The current adapter state is read first, since the film check needs tpu.attached and
  // MakeTPUParam then works on the same record.
  ThrowIfDeviceError(exec_GetTPUMode(&tpu));
  step(0);
  if (!basic && tpu.attached == 0 && film) throw LException(kErrNoFilmAdapter);

  MakeTPUParam(&tpu);
  std::unique_ptr<CAbortDialog> dialog;
  // The callback is polled while waiting, and true means stop. A basic scan asks Step; otherwise
  // the dialog is created at the first poll, so no window appears if the callback is never called.
  // An infrared pass gets no dialog and cannot be stopped from here.
  SInt32 lamp = SetTPUModeWaiting(tpu, [&]() -> bool {
    if (basic) return Step(1);
    if (!dialog && !infrared) {
      OSErr err = noErr;
      dialog = std::make_unique<CAbortDialog>(kLampWaitWindow, err, true, kCancelControl, false);
      if (err) throw LException(err);
    }
    return dialog && dialog->IsAbort();
  });
  // The window has to go before any of the throws below, and before the next stage reports its
  // progress.
  dialog.reset();
  // A cancel is told apart before the cast: the remaining results are device codes, which
  // ThrowIfDeviceError takes as a UInt8.
  if (lamp == userCanceledErr) throw LException(userCanceledErr);
  ThrowIfDeviceError(UInt8(lamp));
  step(1);

  if (!basic && filmFinal && !infrared) {
    ThrowIfDeviceError(exec_SetAGData(&mDownloadAG));
    step(2);
  }

  UInt16 mask[kMaskingWords];
  if (!basic) {
    // The infrared film pass may go without a masking table, because MakeMaskParam then fills in
    // fixed values of its own.
    if (!mDownloadMasking && !(film && infrared)) throw LException(kErrScanTablesMissing);
    MakeMaskParam(mask);
    ThrowIfDeviceError(exec_SetMaskingTable(reinterpret_cast<unsigned char*>(mask)));
    step(3);
  } else {
    // A basic scan sends masking only if the scan flow asks for it; otherwise step 3 is passed
    // over and mask is never read.
    const SScanFlow* flow = CScanFlow::Get(SFlowHeader{0, 0, 1});
    if (flow && flow->masking != 0) {
      UInt16 coefficients[kMaskingWords] = {};
      if (precise == 0) {
        UImage::MakeLinearMasking(coefficients);
      } else {
        const UInt32 kindBit = mScanInfo.filmType == 1 || mScanInfo.filmType == 3 ? 0 : 1;
        // The linear coefficients go in first, so there is a defined table for
        // GetDownloadMaskingData to work on.
        UImage::MakeLinearMasking(coefficients);
        UImage::GetDownloadMaskingData(SInt16(film), mScanInfo.colorMode, kindBit, 0,
                                       coefficients);
      }
      UInt16* handed = mDownloadMasking;
      // MakeMaskParam reads its coefficients through mDownloadMasking, so the local array is lent
      // to it for one call. The pointer must be put back before this block ends, as the array
      // lives no longer than that.
      mDownloadMasking = coefficients;
      MakeMaskParam(mask);
      mDownloadMasking = handed;
      ThrowIfDeviceError(exec_SetMaskingTable(reinterpret_cast<unsigned char*>(mask)));
      step(3);
    }
  }

  StWorkTable work;
  work.table = reinterpret_cast<UInt16*>(kNewPtr(kGammaTableBytes));
  if (!work.table) throw LException(memFullErr);
  if (!basic && film) {
    for (UInt8 c = 1; c <= 3; ++c) {
      FillFrom(work.table, mFirstGamma[c - 1], infrared);
      SendGamma(true, work.table, c);
    }
    step(4);
  }
  // The two modes read colorMode differently: with a value of 1, a basic scan sends one table and
  // a full scan sends three.
  const bool threeChannels = basic ? mScanInfo.colorMode == 2 : mScanInfo.colorMode != 0;
  if (threeChannels) {
    for (UInt8 c = 1; c <= 3; ++c) {
      FillFrom(work.table, mSecondGamma[c - 1], basic || infrared);
      SendGamma(false, work.table, c);
    }
  } else {
    // A single-channel scan takes the middle of the three tables, index 1, and sends it as channel
    // 0 instead of 1 to 3.
    FillFrom(work.table, mSecondGamma[1], basic || infrared);
    SendGamma(false, work.table, 0);
  }
  step(5);

  SCANPARAMETER param{};
  MakeScanParam(param);
  ThrowIfDeviceError(exec_SetScanParameter(&param));
  step(6);

  // A full final film scan that is not infrared skips calibration altogether, even the status
  // query.
  if (basic || !(filmFinal && !infrared)) {
    UInt8 needed = 0;
    ThrowIfDeviceError(exec_GetCalibrationStatus(&needed));
    step(7);
    const bool eachScan = mDeviceOptions[0] == 1;
    // A basic scan calibrates for any nonzero option, a full scan only for exactly 1. With option
    // 2 and needed 0, the basic scan calibrates and the full one does not.
    const bool calibrate =
        basic ? precise != 0 || mDeviceOptions[0] != 0 || needed != 0
              : (eachScan && !infrared) || needed != 0;
    if (calibrate) {
      UInt16 kind = 0, pass = 0, extra = 0;
      GetDoCalibPram(kCalibScan, &kind, &pass, &extra, param.xResolution);
      ReportPhase(kPhaseCalibration, 0, 1);
      ThrowIfDeviceError(exec_DoCalibration(UInt8(kind), UInt8(pass), extra));
      step(8);
    }
  }
  // Done, or not needed this time: either way the scan comes next.
  ReportPhase(kPhaseCalibration, 1, 1);

  tagDataStatus data{};
  ThrowIfDeviceError(exec_GetDataStatus(&data));
  step(9);
  ThrowIfDeviceError(exec_StartScan());
  step(10);
  // The line size and count were asked for before the start, but are applied only once the scan is
  // running.
  if (OSErr err = ResetImageInfo(data.bytesPerLine, data.lines)) throw LException(err);
}

OSErr CDevScanner::BasicScan(UInt8 precise) {
  try {
    PrepareDevice(true, precise, true);
    return GetScanError();
  } catch (const std::exception& e) {
    const auto* l = dynamic_cast<const LException*>(&e);
    // An exception that is not an LException carries no code and is reported as memFullErr. The
    // code is taken before FinishScan and recorded after it, so the caller gets the first failure.
    const OSErr code = OSErr(l ? l->GetErrorCode() : memFullErr);
    FinishScan();
    return SetScanError(code);
  }
}

