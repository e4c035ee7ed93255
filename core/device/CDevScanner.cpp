/*
 * Drives a scanner through a library loaded at run time, whose exec_ calls answer with a status.
 * Initialize opens a lasting session that CloseDriver ends; the ability queries and the forced
 * calibration open a short one of their own when no library is loaded. mScanInfo is the shared
 * state, from which the Make methods build the records sent to the device. During a scan
 * ContinueScan reads rows up to the image height and passes them through an optional line filter,
 * which ResetImageInfo opens and FinishScan drops.
 */
#include "core/device/CDevScanner.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "core/base/ShowMessage.h"
#include "core/base/Values.h"
#include "core/device/DeviceLibraryBinding.h"
#include "core/device/LineFilter.h"
#include "core/dialogs/AbortDialog.h"
#include "core/dialogs/ModalDialogs.h"
#include "platform/classlib/LException.h"
#include "platform/resources/Resources.h"
#include "platform/time/Ticks.h"

namespace {

// The library never sets it, but it counts as success where it is read.
constexpr UInt8 kStatusAlsoSuccess = 162;
// Item 2 of a model list names the library to load, and item 4 of a files list is the path handed
// to exec_FindScannerEx.
constexpr SInt16 kModelList = 16050;
constexpr SInt16 kModelList2nd = 16051;
constexpr SInt16 kFilesList = 16060;
constexpr SInt16 kFilesList2nd = 16061;
constexpr ResIDT kCalibrationWindow = 206;
constexpr ResIDT kCalibrationWindowCCD = 207;

// The ability record's texts are not terminated when they fill their field.
void CopyField(char* to, std::size_t size, const char* from, std::size_t fieldSize) {
  // The limit of size - 1 keeps room for the ending zero, so a longer text is cut.
  std::size_t n = strnlen(from, std::min(fieldSize, size - 1));
  std::memcpy(to, from, n);
  to[n] = 0;
}

void PascalToC(const Str255 p, char* out, std::size_t size) {
  std::size_t n = std::min<std::size_t>(p[0], size - 1);
  std::memcpy(out, p + 1, n);
  out[n] = 0;
}

// An exception that is not an LException is reported as a lack of memory.
SInt32 ErrorOf(const std::exception& e) {
  if (auto* l = dynamic_cast<const LException*>(&e)) return l->GetErrorCode();
  return memFullErr;
}

}  // namespace

void ThrowIfDeviceError(UInt8 status) {
  if (status != kDevStatusOK && status != kStatusAlsoSuccess) throw LException(status);
}

CDevScanner::CDevScanner() = default;

CDevScanner::~CDevScanner() {
  unload_library();
  delete mFilter;
}

void CDevScanner::TransportPath(char* path, std::size_t size) {
  Str255 item;
  GetIndString(item, Is2ndScanner() ? kFilesList2nd : kFilesList, 4);
  PascalToC(item, path, size);
}

// Probes for a device by loading the library, asking it and unloading it again. Once the load has
// worked, mLibraryLoaded ends up false, so Initialize has to run before the scanner is used.
UInt8 CDevScanner::Find(UInt8 secondDevice) {
  Set2ndDeviceMode(secondDevice);
  Str255 name;
  GetIndString(name, Is2ndScanner() ? kModelList2nd : kModelList, 2);
  if (load_library(name) != 0) return false;
  char path[512];
  TransportPath(path, sizeof path);
  const bool found = exec_FindScannerEx(path) == kDevStatusOK;
  exec_TerminateDriver();
  unload_library();
  mLibraryLoaded = false;
  return found;
}

OSErr CDevScanner::Initialize() {
  try {
    Str255 name;
    GetIndString(name, Is2ndScanner() ? kModelList2nd : kModelList, 2);
    if (SInt16 err = load_library(name)) throw LException(err);
    mLibraryLoaded = true;
    char path[512];
    TransportPath(path, sizeof path);
    ThrowIfDeviceError(exec_FindScannerEx(path));
    ThrowIfDeviceError(exec_InitializeDriver());
    ThrowIfDeviceError(exec_InitializeScanner());
    ThrowIfDeviceError(exec_GetScannerAbilityEx(&mAbility));
    CopyField(mDeviceName, sizeof mDeviceName, mAbility.identity, sizeof mAbility.identity);
    mBasicResolution = SInt16(mAbility.opticalResolution);
    mBedWidth = mAbility.maxWidth;
    mBedLength = mAbility.maxLength;
    CopyField(mFirmwareRevision, sizeof mFirmwareRevision, mAbility.firmware,
              sizeof mAbility.firmware);
    CopyField(mConnectionType, sizeof mConnectionType, mAbility.connection,
              sizeof mAbility.connection);
    tagTPUParameter tpu{};
    // This query is optional: if it fails, mEnableFAU keeps its value and the initialization goes
    // on.
    if (exec_GetTPUMode(&tpu) == kDevStatusOK) mEnableFAU = tpu.attached == 1 ? 1 : 0;
    if (OSErr err = CScanner::Initialize()) throw LException(err);
    return noErr;
  } catch (const std::exception& e) {
    const SInt32 code = ErrorOf(e);
    ShowMessage(SInt16(code));
    return OSErr(code);
  }
}

// Opens a session only if none is there. When the library is already loaded, opened stays false,
// and CloseCycle then leaves the existing session alone.
void CDevScanner::OpenCycle(bool& opened) {
  opened = false;
  if (mLibraryLoaded) return;
  Str255 name;
  GetIndString(name, Is2ndScanner() ? kModelList2nd : kModelList, 2);
  if (SInt16 err = load_library(name)) throw LException(err);
  // Set before the device calls, so that if one of them throws, the caller's CloseCycle still
  // terminates the driver and unloads the library.
  opened = true;
  char path[512];
  TransportPath(path, sizeof path);
  ThrowIfDeviceError(exec_FindScannerEx(path));
  ThrowIfDeviceError(exec_InitializeDriver());
  ThrowIfDeviceError(exec_InitializeScanner());
}

void CDevScanner::CloseCycle(bool opened) {
  if (!opened) return;
  exec_TerminateDriver();
  unload_library();
}

// The exception is turned into a code before CloseCycle, so the session is closed after a failure
// as well as after a success.
OSErr CDevScanner::ReadAbilities(SCANNERABILITYEX& ability) {
  bool opened = false;
  OSErr result = noErr;
  try {
    OpenCycle(opened);
    ThrowIfDeviceError(exec_GetScannerAbilityEx(&ability));
  } catch (const std::exception& e) {
    result = OSErr(ErrorOf(e));
  }
  CloseCycle(opened);
  return result;
}

OSErr CDevScanner::GetInterfaceMode(EInterfaceMode& mode) {
  SCANNERABILITYEX ability{};
  const OSErr result = ReadAbilities(ability);
  // A connection text that does not start with USB1, even an empty one, counts as USB 2. On
  // failure mode is left as it was.
  if (result == noErr)
    mode = std::strncmp(ability.connection, "USB1", 4) == 0 ? kInterfaceUSB1 : kInterfaceUSB2;
  return result;
}

OSErr CDevScanner::GetLLDVerName(Str255 outName) {
  outName[0] = 0;
  SCANNERABILITYEX ability{};
  const OSErr result = ReadAbilities(ability);
  if (result != noErr) return result;
  // The library writes its own version into the firmware field.
  const size_t length = strnlen(ability.firmware, sizeof ability.firmware);
  // A Str255 keeps its length in byte 0 and its text from byte 1, so no ending zero is written.
  std::memcpy(outName + 1, ability.firmware, length);
  outName[0] = UInt8(length);
  return noErr;
}

OSErr CDevScanner::DoForcedCalibration() {
  bool opened = false;
  OSErr result = noErr;
  try {
    OpenCycle(opened);
    result = DoCalibration();
  } catch (const std::exception& e) {
    result = OSErr(ErrorOf(e));
  }
  CloseCycle(opened);
  return result;
}

// Repeats the lamp request until the device stops answering that the lamp is not ready, progress
// returns true, or kLampWaitTicks have passed. After the time limit the result is still
// kDevStatusLampNotReady, so callers must check it.
SInt32 CDevScanner::SetTPUModeWaiting(tagTPUParameter& tpu, const std::function<bool()>& progress) {
  // Both tick values are unsigned, so the difference stays right even when the tick counter wraps
  // during the wait.
  const UInt32 start = TickCount();
  SInt32 status = exec_SetTPUMode(&tpu);
  while (status == kDevStatusLampNotReady) {
    // A lamp slower than usual stays just short of the end until it is ready.
    const UInt32 elapsed = TickCount() - start;
    ReportPhase(kPhaseWarmUp, std::min(elapsed, kLampWarmUpTicks - kLampRetryTicks),
                kLampWarmUpTicks);
    if (progress()) return userCanceledErr;
    if (elapsed >= kLampWaitTicks) break;
    Delay(kLampRetryTicks, nullptr);
    status = exec_SetTPUMode(&tpu);
  }
  if (status == kDevStatusOK) ReportPhase(kPhaseWarmUp, kLampWarmUpTicks, kLampWarmUpTicks);
  return status;
}

OSErr CDevScanner::DoCalibration() {
  try {
    OSErr err = noErr;
    const ResIDT window =
        GetDeviceType(kDeviceField1) != 0 ? kCalibrationWindowCCD : kCalibrationWindow;
    ShowDlog status(window, err, true);
    if (err) throw LException(err);
    tagTPUParameter tpu{};
    // MakeTPUParam clears the whole record except attached, so that field has to be read from the
    // device first.
    ThrowIfDeviceError(exec_GetTPUMode(&tpu));
    MakeTPUParam(&tpu);
    SInt32 lamp = SetTPUModeWaiting(tpu, [] { return false; });
    // The cast to a status byte is possible because this callback never cancels: userCanceledErr,
    // which is negative, cannot come back here.
    ThrowIfDeviceError(UInt8(lamp));
    UInt16 kind = 0, pass = 0, extra = 0;
    GetDoCalibPram(kCalibForced, &kind, &pass, &extra, -1);
    ReportPhase(kPhaseCalibration, 0, 1);
    ThrowIfDeviceError(exec_DoCalibration(UInt8(kind), UInt8(pass), extra));
    ReportPhase(kPhaseCalibration, 1, 1);
    return noErr;
  } catch (const std::exception& e) {
    return OSErr(ErrorOf(e));
  }
}

// Switches between the film and the document lamp. With checkOnly it stops after the adapter test,
// before mScanInfo or the lamp changes. A failure also ends the running scan through FinishScan.
OSErr CDevScanner::ChangeTheLamp(bool film, UInt32 filmKind, UInt8 checkOnly) {
  StDisableCommandRetry noRetry;
  try {
    tagTPUParameter tpu{};
    ThrowIfDeviceError(exec_GetTPUMode(&tpu));
    if (tpu.attached == 0 && film) throw LException(kErrNoFilmAdapter);
    if (checkOnly) return noErr;
    mScanInfo.film = film ? 1 : 0;
    mScanInfo.infrared = 0;
    mScanInfo.filmType = SInt32(filmKind);
    MakeTPUParam(&tpu);
    // The status is not looked at, so noErr means that the request was sent, not that the lamp is
    // warm.
    exec_SetTPUMode(&tpu);
    return noErr;
  } catch (const std::exception& e) {
    FinishScan();
    return OSErr(ErrorOf(e));
  }
}

OSErr CDevScanner::DoTestScanner() { return exec_TestScanner(4, 0, 0, 0); }

OSErr CDevScanner::SetLampOffCount(SInt32 count) {
  // Only the low byte of count reaches the device: 256 is sent as 0.
  const UInt8 status = exec_TestScanner(32, 0, 1, UInt8(count));
  if (status == 0) return noErr;
  // The answer of ShowMessage decides: 0 turns the device's failure into success for the caller.
  return ShowMessage(status) == 0 ? OSErr(noErr) : OSErr(status);
}

void CDevScanner::GetBasicResolution(SInt16& x, SInt16& y) { x = y = mBasicResolution; }

// dpi is both the wish and the answer. A choice of -1 is settled by the film and thumbnail
// settings, and any other nonzero choice forces 300. Otherwise the wish moves to a fixed step: 200
// becomes 300, or 150 with capAt300, while film never gets less than 300.
void CDevScanner::GetPreScanDPI(UInt32& dpi, SInt8 choice, UInt8 capAt300) {
  const bool film = mScanInfo.film != 0;
  if (choice == -1) choice = film && mThumbnailMode ? 1 : 0;
  if (choice != 0) {
    dpi = 300;
  } else if (film && dpi < 301) {
    dpi = 300;
  } else if (capAt300) {
    dpi = dpi > 300 ? 300 : dpi < 151 ? 75 : 150;
  } else {
    dpi = dpi > 300 ? 600 : dpi > 150 ? 300 : dpi < 76 ? 75 : 150;
  }
}

// A line wider than one read would give no rows at all and the reading loops
// would never end: one row at a time then.
UInt32 CDevScanner::GetBandPixel(bool scanning) {
  if (!scanning) return CScanner::GetBandPixel(scanning);
  const UInt32 bytes = mScanInfo.bytesPerLine;
  // As many whole rows as fit in 65536 bytes: 5100 bytes per line give 12 rows. A line size of 0
  // gives 1 instead of a division by zero.
  return bytes == 0 ? 1 : std::max<UInt32>(65536 / bytes, 1);
}

// Line art ignores descreening and dust removal, and film ignores descreening, whatever param asks
// for, so those settings cannot change the resolution chosen in these cases.
void CDevScanner::GetActualResolution(const SScanParam& param, UInt32& x, UInt32& y,
                                      bool preview) {
  const bool lineArt = param.colorMode == 0;
  const bool descreen = !param.film && !lineArt && param.descreen != 0;
  const bool dust = !lineArt && param.removeDust != kRemoveDustOff;
  GetRealScanRes(IsFAUMode() ? 1 : 0, preview, UInt32(param.xResolution), descreen, dust, x, y);
}

void CDevScanner::GetBookScanArea(UInt32* resolution, TRect<UInt32>* area) {
  *resolution = UInt32(mBasicResolution);
  // The bed size is in pixels at mBasicResolution, so the area is only meaningful together with
  // the resolution returned beside it.
  area->SetRect(0, 0, mBedWidth, mBedLength);
}

void CDevScanner::GetFilmScanArea(UInt32* resolution, TRect<UInt32>* area) {
  *resolution = UInt32(mBasicResolution);
  *area = mFilmScanArea;
}

void CDevScanner::SetFilmScanArea(TRect<UInt32>& area) { mFilmScanArea = area; }

// The caller's record must have room for all of mUploadAG, which FinishScan fills after a film
// prescan.
void CDevScanner::GetUploadAGData(void* record) {
  std::memcpy(record, &mUploadAG, sizeof mUploadAG);
}

void CDevScanner::GetDownloadAGData(void* record) {
  std::memcpy(record, &mDownloadAG, sizeof mDownloadAG);
}

void CDevScanner::SetDownloadAGData(void* record) {
  std::memcpy(&mDownloadAG, record, sizeof mDownloadAG);
}

UInt32 CDevScanner::GetStartTrest() { return UInt32(mReadStart); }

void CDevScanner::ResetStartTrest() { mReadStart = 0; }

// Rebuilds the record from mScanInfo and keeps only attached, which must be valid on entry. The
// film selector is 1 for film types 0 to 3 in a prescan; in a final scan, type 2 gives 5 and type
// 3 gives 4. An unknown type gives 0, as do documents.
void CDevScanner::MakeTPUParam(tagTPUParameter* tpu) {
  const UInt8 attached = tpu->attached;
  std::memset(tpu, 0, sizeof *tpu);
  tpu->attached = attached;
  const bool film = mScanInfo.film != 0;
  tpu->lightSource = film ? 1 : 0;
  tpu->infrared = film && mScanInfo.infrared ? 1 : 0;
  UInt8 selector = 0;
  if (film) {
    const SInt32 kind = mScanInfo.filmType;
    if (mPreScan) {
      selector = kind >= 0 && kind <= 3 ? 1 : 0;
    } else {
      static constexpr UInt8 kFinal[] = {1, 0, 5, 4};
      selector = kind >= 0 && kind <= 3 ? kFinal[kind] : 0;
    }
  }
  tpu->filmSelector = selector;
}

// The table must hold 27 entries. An infrared film scan takes precedence over mDownloadMasking and
// sets the first three of each nine entries; with neither, the table stays all zero.
void CDevScanner::MakeMaskParam(UInt16* table) {
  std::memset(table, 0, 27 * sizeof(UInt16));
  if (mScanInfo.film && mScanInfo.infrared) {
    for (int i : {0, 1, 2, 9, 10, 11, 18, 19, 20}) table[i] = 2730;
  } else if (mDownloadMasking) {
    std::memcpy(table, mDownloadMasking, 27 * sizeof(UInt16));
  }
}

void CDevScanner::MakeScanParam(SCANPARAMETER& p) {
  std::memset(&p, 0, sizeof p);
  const bool film = mScanInfo.film != 0;
  const bool filmFinal = film && !mPreScan;
  const bool infrared = mScanInfo.infrared != 0;
  // Resolution 0 means the preview scale of about 66.7, sent as the whole number 67. The
  // conversions below take the 0 itself and so keep the exact scale: with a basic resolution of
  // 4800, 100 preview pixels become 7200.
  p.xResolution = UInt16(mScanInfo.xResolution == 0 ? 67 : mScanInfo.xResolution);
  p.yResolution = UInt16(mScanInfo.yResolution == 0 ? 67 : mScanInfo.yResolution);
  const double basic = double(mBasicResolution);
  const double xr = double(mScanInfo.xResolution), yr = double(mScanInfo.yResolution);
  UInt32 left = UInt32(ConvertRes_(mScanInfo.left, xr, basic));
  UInt32 top = UInt32(ConvertRes_(mScanInfo.top, yr, basic));
  UInt32 width = UInt32(ConvertRes_(mScanInfo.width, xr, basic));
  UInt32 length = UInt32(ConvertRes_(mScanInfo.height, yr, basic));
  if (film) {
    // mFilmScanArea is in basic-resolution pixels, so it can only be added after the conversion,
    // and before the limits below so that they see the final position.
    left += mFilmScanArea.left;
    top += mFilmScanArea.top;
  }
  // The area is cut at the bed's edge: with a bed of 40800, left 40000 and width 1600, a width of
  // 800 remains. A start beyond the edge gives 0 rather than an unsigned wrap.
  if (left + width > mBedWidth) width = left < mBedWidth ? mBedWidth - left : 0;
  if (top + length > mBedLength) length = top < mBedLength ? mBedLength - top : 0;
  p.left = UInt16(left);
  p.top = UInt16(top);
  p.width = UInt16(width);
  p.length = UInt16(length);
  static constexpr UInt8 kColorCode[] = {0, 2, 4};
  p.colorMode = mScanInfo.colorMode < 3 ? kColorCode[mScanInfo.colorMode] : 0;
  p.documentKind = film ? 2 : 0;
  p.bitsPerPixel = mScanInfo.bitsPerPixel;
  p.unused19 = 1;
  p.unused22 = 1;
  p.unused23 = 255;
  p.unused25 = 2;
  p.threshold = mScanInfo.threshold;
  // Calibration is left out when mDeviceOptions[0] is 0, and in the final infrared scan of film;
  // autoGain is set only for the other final film scans.
  p.noCalibration = mDeviceOptions[0] == 0 || (filmFinal && infrared) ? 1 : 0;
  p.autoGain = filmFinal && !infrared ? 1 : 0;
  p.continuous = 0;
  p.transfer = GetDeviceType(kDeviceField5) != 0 && mDeviceOptions[2] == 1 ? 1 : 0;
}

// The kind is 0 for documents, 1 for film and 2 for infrared film. pass is written only for
// kCalibForced and kCalibScan, so the caller must give it a value beforehand. A value of -1 stands
// for no extra and is sent as 0.
void CDevScanner::GetDoCalibPram(ECalibMode mode, UInt16* kind, UInt16* pass, UInt16* extra,
                                 SInt32 value) {
  const bool film = mScanInfo.film != 0;
  *kind = film && mScanInfo.infrared ? 2 : film ? 1 : 0;
  if (mode == kCalibForced) *pass = 2;
  if (mode == kCalibScan) *pass = 3;
  *extra = value == -1 ? 0 : UInt16(value);
}

OSErr CDevScanner::ReadScan(SInt32 lines, UInt8* buffer) {
  const auto count = static_cast<unsigned long>(lines) * mScanInfo.bytesPerLine;
  UInt8 status = exec_ReadScan(buffer, buffer, count);
  // Counted before the status is checked, so a failed read counts too. ContinueScan and
  // DoFilterApply rely on this count to stop at the image height.
  mLinesRead += UInt32(lines);
  if (status == kDevStatusOK || status == kStatusAlsoSuccess || status == kDevStatusLampNotReady)
    return noErr;
  ShowMessage(status);
  return status;
}

// The buffer must hold the full number of lines asked for, even near the end. With height 1000,
// 990 lines read and 16 wanted, only 10 are read from the device, and the filter may fill the rest
// with lines it held back. Without a filter the rows after the tenth stay untouched.
OSErr CDevScanner::ContinueScan(SInt32 lines, UInt8* buffer) {
  if (mScanError != 0) return mScanError;
  const UInt32 height = UInt32(mScanInfo.height);
  const UInt32 left = height > mLinesRead ? height - mLinesRead : 0;
  const UInt32 n = std::min<UInt32>(UInt32(std::max<SInt32>(lines, 0)), left);
  if (n > 0) {
    if (OSErr err = ReadScan(SInt32(n), buffer)) return err;
  }
  return DoFilterApply(n, buffer, UInt32(std::max<SInt32>(lines, 0)));
}

// Opens a filter only if an enabled table row matches the mode and both resolutions exactly; the
// first match wins. Finding none is not an error: mFilter stays null and rows pass unchanged. The
// mode is 1 for documents, 3 for film types 1 and 3, and 2 for other film.
OSErr CDevScanner::DoFilterOpen() {
  DoFilterClose();
  if (mScanInfo.colorMode == 0) return noErr;
  const bool film = mScanInfo.film != 0;
  const UInt32 mode = !film ? 1 : (mScanInfo.filmType == 1 || mScanInfo.filmType == 3) ? 3 : 2;
  const FilterParam* kernel = nullptr;
  for (UInt32 i = 0; i < sFilterParamCount; ++i) {
    const SFilterTableRow& row = sFilterParam[i];
    if (row.enabled && row.mode == mode && row.xResolution == mScanInfo.xResolution &&
        row.yResolution == mScanInfo.yResolution) {
      kernel = &row.kernel;
      break;
    }
  }
  if (!kernel) return noErr;
  const UInt32 channels = mScanInfo.colorMode == 2 ? 3 : 1;
  // 48 bits over 3 channels are 2 bytes per sample, and so 6 bytes per pixel. The lower limit of 1
  // covers samples of less than 8 bits.
  const UInt32 sampleBytes = std::max<UInt32>(mScanInfo.bitsPerPixel / channels / 8, 1);
  SFilterImageInfo info{mScanInfo.bytesPerLine, UInt32(mScanInfo.width), UInt32(mScanInfo.height),
                        channels * sampleBytes, kernel};
  mFilter = new (std::nothrow) CFilter;
  if (!mFilter) return memFullErr;
  if (OSErr err = mFilter->Initialize(info)) {
    DoFilterClose();
    return err;
  }
  return noErr;
}

// Filters the rows in place. A call to the filter may give no line back, so finished rows are
// first packed to the front of the buffer, and then single rows are read until wanted rows are
// ready or both device and filter have run out.
OSErr CDevScanner::DoFilterApply(UInt32 linesRead, UInt8* buffer, UInt32 wanted) {
  if (!mFilter) return noErr;
  const UInt32 bpl = mScanInfo.bytesPerLine;
  UInt32 out = 0;
  for (UInt32 i = 0; i < linesRead; ++i) {
    UInt8* line = buffer + std::size_t(i) * bpl;
    unsigned long count = 1;
    if (OSErr err = mFilter->DoExecuteFilter(line, &count)) return err;
    if (count) {
      // out never passes i, so the move only overwrites rows that the filter has already taken in.
      if (out != i) std::memmove(buffer + std::size_t(out) * bpl, line, bpl);
      ++out;
    }
  }
  const UInt32 height = UInt32(mScanInfo.height);
  while (out < wanted) {
    UInt8* row = buffer + std::size_t(out) * bpl;
    // After the last device line the filter is still called, with no new row read, so that it can
    // hand out the lines it holds.
    const bool deviceLeft = mLinesRead < height;
    if (deviceLeft) {
      if (OSErr err = ReadScan(1, row)) return err;
    }
    unsigned long count = 1;
    if (OSErr err = mFilter->DoExecuteFilter(row, &count)) return err;
    if (count) {
      ++out;
    } else if (!deviceLeft) {
      break;  // the filter has given its last line
    }
  }
  return noErr;
}

void CDevScanner::DoFilterClose() {
  delete mFilter;
  // DoFilterApply takes a null mFilter to mean no filter, and a second close then has nothing to
  // delete.
  mFilter = nullptr;
}

OSErr CDevScanner::ResetImageInfo(UInt32 bytesPerLine, UInt32 lines) {
  if (OSErr err = CScanner::ResetImageInfo(bytesPerLine, lines)) return err;
  // Prescans and infrared scans are left unfiltered.
  if (mPreScan || mScanInfo.infrared) return noErr;
  return DoFilterOpen();
}

// With mMultiScan set, the device is not stopped here. The gain record is fetched only after a
// film prescan, once the scan has stopped. The filter is dropped in either case.
void CDevScanner::FinishScan() {
  if (mScanning && !mMultiScan) {
    exec_StopScan();
    if (mScanInfo.film && mPreScan) exec_GetAGData(&mUploadAG);
  }
  DoFilterClose();
  CScanner::FinishScan();
}

void CDevScanner::CloseDriver() {
  CScanner::CloseDriver();
  // FinishScan may still send commands to the device, so it has to come before the driver is
  // terminated and the library unloaded.
  FinishScan();
  exec_TerminateDriver();
  unload_library();
  mLibraryLoaded = false;
}

bool CDevScanner::Step(SInt16 step) {
  if (!mScanCallback) return false;
  // Starts at 0, so a callback that never writes to it lets the scan go on.
  UInt8 abort = 0;
  mScanCallback(step, mScanCallbackData, &abort);
  return abort != 0;
}

// The cast is unchecked, so dialog must really point to a CAbortDialog. For step -1 the abort flag
// is left as it was.
void CDevScanner::AutoDetectAbortCheck(SInt16 step, void* dialog, UInt8* abort) {
  if (dialog && abort && step != -1) *abort = static_cast<CAbortDialog*>(dialog)->IsAbort() ? 1 : 0;
}

// Thins each table in place to 16384 entries, taking every fourth one and clearing its two lowest
// bits: entry 1 comes from entry 4, and a value of 1023 becomes 1020. bytes is the size of the
// result, and any other size does nothing. On entry each table must reach at least index 65532.
// Reading runs ahead of writing, so no entry is overwritten before it is used.
void CDevScanner::MakeDownloadToneCurve(UInt16* red, UInt16* green, UInt16* blue, UInt32 bytes) {
  if (bytes != 32768) return;
  for (UInt16* t : {red, green, blue}) {
    if (!t) continue;
    for (UInt32 i = 0; i < 16384; ++i) t[i] = UInt16(t[i * 4] & ~3u);
  }
}
