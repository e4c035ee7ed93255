// The per-band sequence of a final scan, as the scan thread runs it for
// every band, and the resampling of a band through a zoom run.
#include <algorithm>
#include <vector>

#include "core/base/GammaTables.h"
#include "core/base/MemoryBlocks.h"
#include "core/device/CScanFlow.h"
#include "core/device/CScanner.h"
#include "core/image/FImage.h"
#include "platform/classlib/LException.h"

namespace {

// The band budget of raw rows.
constexpr UInt32 kBandBytes = 524288;

// Check stops the band's sequence at the first failing step: the error leaves as an LException,
// and the catch block of DoFinalImageProcessing turns it back into a code.
void Check(OSErr err) {
  if (err != noErr) throw LException(err);
}

// One-bit pixels count as a whole byte here, because black-and-white output is resampled as grey.
// Depths 24 and 48 give 3 and 6.
UInt32 BytesPerPixel(UInt32 bits) { return bits == 1 ? 1 : bits / 8; }

// Gives the degamma table and records in ownsMonitorGamma who must dispose of it. Kind 3 borrows a
// curve that belongs to UImage, hence the const_cast; other kinds get a table allocated here.
UInt16* MonitorGammaTable(SFinalBandState& state, const CScanner& scanner, UInt32 kind) {
  if (kind == 3) {
    state.ownsMonitorGamma = false;
    return const_cast<UInt16*>(UImage::GetDefDegammaCurve16());
  }
  // The gamma routine takes exponents up to 10 only.
  const double gamma = scanner.GetMonitorGamma();
  // Written as a negated comparison so that NaN is refused too. The lower limit of 0.1 gives the
  // exponent 1 / 0.1 = 10, the largest the gamma routine takes.
  if (!(gamma >= 0.1)) throw LException(paramErr);
  auto* table = reinterpret_cast<UInt16*>(kNewPtr(256 * sizeof(UInt16)));
  if (!table) throw LException(memFullErr);
  Create_GammaTable(table, 256, 65536, 1.0 / gamma);
  state.ownsMonitorGamma = true;
  return table;
}

}  // namespace

SFilterModules& FilterModules() {
  // The table is built once, on the first call, and handed out by reference, so an entry replaced
  // through the result stays replaced for later callers.
  static SFilterModules modules = [] {
    SFilterModules m{};
    m.MoireCalcDestImage = ::MoireCalcDestImage;
    m.MoireExecute = ::MoireExecute;
    m.MoireCancel = ::MoireCancel;
    m.GercGInit = ::GercGInit;
    m.GercGLine = ::GercGLine;
    m.GercGEnd = ::GercGEnd;
    m.Murl2BandHeight = ::Murl2BandHeight;
    m.Murl2Execute = ::Murl2Execute;
    m.Murl2Cancel = ::Murl2Cancel;
    m.GERCCExecute = ::GERCCExecute;
    m.AusmInit = ::AusmInit;
    m.AusmExec = ::AusmExec;
    m.AusmEnd = ::AusmEnd;
    return m;
  }();
  return modules;
}

UInt32 CalcBandPixel(UInt32 rowBytes) {
  // The row count is rounded down to a multiple of 16, then held between 24 and 64. Rows of 15000
  // bytes give 34, rounded to 32. Rows of 30000 bytes give 17, rounded to 16 and raised to 24, so
  // very wide rows go over the budget.
  const UInt32 rows = rowBytes ? (kBandBytes / rowBytes) & ~15u : 64;
  return std::clamp<UInt32>(rows, 24, 64);
}

// Sends the band's rows through the zoom and replaces the band with what comes out. The rows are
// gathered in a separate buffer because the source rows are still being read, and the image keeps
// its old size fields if a call fails.
OSErr ScaleBand(FImage& image, kZoomInfo* zoom, UInt32 width, UInt32 bits, UInt32 xResolution,
                UInt32 yResolution) {
  const UInt32 rowBytes = width * BytesPerPixel(bits);
  std::vector<UInt8> out;
  for (UInt32 y = 0; y < image.GetHeight(); ++y) {
    SInt32 ready = 0;
    const UInt8* row = reinterpret_cast<UInt8*>(image.GetImage()) + size_t(y) * image.GetRowBytes();
    if (SInt32 status = kImg_ZoomSend(zoom, row, &ready)) return OSErr(status);
    // One row sent may let out no row, one or several. The loop ends when kImg_ZoomRead brings
    // ready down to zero.
    while (ready > 0) {
      out.resize(out.size() + rowBytes);
      if (SInt32 status = kImg_ZoomRead(zoom, out.data() + out.size() - rowBytes, &ready))
        return OSErr(status);
    }
  }
  // The divisor is at least 1, so a zero width gives no rows instead of a division by zero.
  const UInt32 rows = UInt32(out.size() / std::max<UInt32>(rowBytes, 1));
  if (OSErr err = image.SetImage(out.data(), UInt32(out.size()))) return err;
  image.SetWidth(width);
  image.SetRowBytes(rowBytes);
  image.SetHeight(rows);
  image.SetXResolution(xResolution);
  image.SetYResolution(yResolution);
  return noErr;
}

void FreeFinalBandState(SFinalBandState& state) {
  cmm_Close(state.world);
  state.world = nullptr;
  // A borrowed curve is merely forgotten; disposing of it would free memory that belongs to
  // UImage.
  if (state.ownsMonitorGamma) kDisposePtr(state.monitorGamma);
  state.monitorGamma = nullptr;
  state.ownsMonitorGamma = false;
}

// Bands must come in order from index 0, since the first one sets up the matching world, gamma
// table and masking record that later bands reuse. A step that throws skips the rest of the
// sequence.
OSErr DoFinalImageProcessing(FImage& image, SFinalBandState& state, CScanner& scanner,
                             const SScanFlow& flow, UInt32 bandCount, UInt32 bandIndex) {
  const UInt32 output = state.outputDepth;
  const SInt32 setting = scanner.GetColorSetting();
  OSErr err = noErr;
  try {
    if (state.firstZoom)
      Check(ScaleBand(image, state.firstZoom, state.workWidth, image.GetImageype(),
                      state.workXResolution, state.workYResolution));
    if (bandIndex == 0) {
      state.pipelineReady = false;
      if (setting == kColorSettingColorSync) {
        cmm_Close(state.world);
        state.world = nullptr;
        // The user asked for matching: an unmatched image would pass for a matched one.
        if (cmm_Open(scanner.GetCMProf(kProfileSource, 0),
                     scanner.GetCMProf(kProfileDestination, 0), &state.world) != noErr)
          throw LException(kErrColorMatchingUnavailable);
      }
    }
    if (flow.degamma) {
      if (bandIndex == 0 || !state.monitorGamma) {
        if (state.ownsMonitorGamma) kDisposePtr(state.monitorGamma);
        state.monitorGamma = MonitorGammaTable(state, scanner, flow.degamma);
      }
      const UInt16* t = state.monitorGamma;
      if (!t) throw LException(memFullErr);
      Check(image.DoApplyGammaAnd8bitTo16bit(t, t, t));
    }
    if (flow.softMasking && image.IsColor()) {
      if (bandIndex == 0) state.masking = scanner.GetSoftMasking();
      if (state.masking) Check(image.DoMaskingImage(state.masking));  // no record: no masking
    }
    if (flow.colorToGray) Check(image.DoColorToGray(flow.colorToGray == 2));
    if (flow.softGamma) {
      if (!image.Is16bitMode()) Check(image.Do8bitTo16bit());
      UInt16 *r = nullptr, *g = nullptr, *b = nullptr;
      // Automatic tone needs all six curves, three from the user and three from STAD. If one is
      // missing, the band passes without this step and without an error.
      if (setting == kColorSettingAutoTone) {
        UInt16 *tr = nullptr, *tg = nullptr, *tb = nullptr;
        scanner.GetUserGamma(&r, &g, &b);
        scanner.GetSTADGamma(&tr, &tg, &tb);
        if (r && g && b && tr && tg && tb) Check(image.DoApply16bitUserGamma(r, g, b, tr, tg, tb));
      } else if (setting == kColorSettingColorSync) {
        const UInt16* soft = UImage::GetSoftGamma18Curve();
        if (flow.softGamma == 3 && soft) Check(image.DoApply16bitUserGamma(soft, soft, soft));
      } else {
        scanner.GetUserGamma(&r, &g, &b);
        if (r && g && b) Check(image.DoApply16bitUserGamma(r, g, b));
      }
    }
    if (image.IsColor() && setting == kColorSettingColorSync) {
      if (!image.Is16bitMode()) Check(image.Do8bitTo16bit());
      if (image.DoColorSync(state.world) != noErr) throw LException(kErrColorMatchingUnavailable);
    }
    // Narrowing waits until the tone and colour steps are done, so they work at the higher
    // precision. Just the two 16-bit outputs keep their depth from here on.
    if (image.Is16bitMode() && output != kDepthGray16 && output != kDepthRGB48)
      Check(image.Do16bitTo8bit());

    UInt8 name[CScanner::kDeviceNameSize + 8] = {};
    scanner.GetDeviceName(name);
    if (!state.film && output != kDepthBW) {
      const ERemoveDust dust = scanner.GetMurlSetting();
      if (dust != kRemoveDustOff)
        Check(image.DoMurl2(name, bandCount, bandIndex, UInt8(2 - dust), state.documentType));
      if (scanner.IsDescreen())
        Check(image.DoMoire(name, bandCount, bandIndex, state.descreenXRatio,
                            state.descreenYRatio));
    }
    if (state.secondZoom)
      Check(ScaleBand(image, state.secondZoom, state.outputWidth,
                      output == kDepthBW ? kDepthGray : output, state.outputXResolution,
                      state.outputYResolution));

    // Set up at the first band that has rows, not at band 0, because a zoom may take in a whole
    // band before it lets a row out.
    if (!state.pipelineReady && image.GetHeight() > 0) {
      state.pipelineReady = true;
      image.BeginImageProcessing(name, state.film, state.negativeFilm, state.documentType,
                                 state.totalRows);
      if (scanner.GetGercG() != kGercGOff && output != kDepthBW)
        Check(image.InitGercG(scanner.GetGercG()));
      if (scanner.GetGercC() && (output == kDepthRGB || output == kDepthRGB48) &&
          setting == kColorSettingAutoTone)
        Check(image.InitGercC(scanner.GetGercC()));
      if (output != kDepthBW && scanner.IsUnsharpMask()) Check(image.InitAdvUSM(state.usmFlag));
    }
    image.ImageProcessing(bandCount, bandIndex);  // reports its own failures

    // Thresholding comes after the second zoom and the line pipeline, which handle black-and-white
    // output as grey.
    if (flow.grayToBW) Check(image.DoGray2BW(UInt32(UInt16(scanner.GetThreshold())), flow.grayToBW));
    if (scanner.GetNegaPosiMode()) Check(image.DoNegaPosi());
    if (scanner.IsMirror()) Check(image.DoMirror());
  } catch (const LException& e) {
    err = OSErr(e.GetErrorCode());
  }
  // With three bands this runs at index 2, or earlier if a step fails. The gamma table is kept
  // until FreeFinalBandState.
  if (err != noErr || bandIndex + 1 == bandCount) {
    cmm_Close(state.world);
    state.world = nullptr;
    image.EndImageProcessing();
  }
  if (err != noErr) scanner.SetScanError(err);
  return err;
}
