// The preview rendering chain: raw rows to the 32-bit offscreen, in chunks
// with the class-wide progress callback between them, through the steps the
// image's scan-flow row selects, so the preview shows what the scan will
// produce. The steps that need the whole image (faded-colour restoration,
// the unsharp mask) run only when the whole image is rendered; a partial
// render leaves the image dirty instead.

#include <algorithm>
#include <cstring>

#include "core/base/MemoryBlocks.h"
#include "core/device/CScanFlow.h"
#include "core/image/CImage.h"
#include "core/image/ColorMasking.h"
#include "core/image/ColorMatching.h"
#include "core/image/ImageModules.h"
#include "core/image/Resampling.h"
#include "core/image/UImage.h"
#include "platform/classlib/LException.h"
#include "platform/classlib/LGWorld.h"

// Turns raw scan rows into the 32-bit preview picture and holds the setters for what the picture
// depends on. ImageProcessing clips the row range and takes the rows through a small strip buffer,
// either by ImageProcessingSelf and the reductions after it or by lookup tables that SampleTables
// builds. Finished strips go straight to Rotate, or collect in a work buffer for DoGERCC and
// DoAdvUSM. A render that starts at row 0 picks the scan-flow row and opens the colour world, and
// later partial renders go on with both. The progress callback is static, so one callback serves
// the whole class.
ImageCallbackProc CImage::sCallback = nullptr;
void* CImage::sCallbackUserData1 = nullptr;
void* CImage::sCallbackUserData2 = nullptr;
UInt32 CImage::sCallbackLine = 20;

namespace {

// Selector words of a scan-flow row.
enum { kWordFirstGamma = 4, kWordDegamma = 6, kWordSoftMasking = 7, kWordSoftGamma = 8,
       kWordColorToGray = 9, kWordGrayToBW = 10 };

// Anything but one sample counts as three channels, so 8-bit colour gives 24 and 16-bit colour 48.
UInt32 BitsPerPixel(SInt32 bitsPerSample, SInt32 samples) {
  return UInt32(samples == 1 ? bitsPerSample : bitsPerSample * 3);
}

// The division by 8 comes first, so this holds only for whole bytes per pixel: 24 bits at width
// 100 give 300, while a depth below 8 bits would give 0.
UInt32 PackedRowBytes(UInt32 bitsPerPixel, UInt32 width) { return width * (bitsPerPixel / 8); }

// Rows a render works on at once.
constexpr UInt32 kStripRows = 32;

// A masking whose every channel is made from its own sample alone: the
// terms of the other channels and the mixed ones are all zero.
bool EachChannelFromItself(const SMasking& m) {
  // A three-term table is read only up to its third coefficient; with any other count the whole
  // row is checked.
  const int used = m.terms == 3 ? 3 : kMaskingTerms;
  for (int k = 0; k < kMaskingRows; ++k) {
    for (int j = 0; j < used; ++j) {
      // For row k the own-sample terms sit at k and k + 3, so row 1 may use coefficients 1 and 4
      // and nothing else.
      if (j != k && j != k + 3 && m.coefficient[k][j] != 0) return false;
    }
  }
  return true;
}

// The rows of part through the channels' tables into packed rows at out;
// part then describes them.
void LookUp(SImageParam& part, const UInt8 (&tables)[3][256], Ptr out) {
  // The format decides how many tables are used: 8 bits per pixel takes the first table alone, and
  // anything else is read as three interleaved 8-bit channels.
  const UInt32 channels = part.bitsPerPixel == 8 ? 1 : 3;
  const UInt32 packed = part.width * channels;
  for (UInt32 r = 0; r < part.height; ++r) {
    const auto* s = reinterpret_cast<const UInt8*>(part.data) + size_t(r) * part.rowBytes;
    auto* d = reinterpret_cast<UInt8*>(out) + size_t(r) * packed;
    if (channels == 1) {
      for (UInt32 x = 0; x < packed; ++x) d[x] = tables[0][s[x]];
      continue;
    }
    for (UInt32 x = 0; x < packed; x += 3) {
      d[x] = tables[0][s[x]];
      d[x + 1] = tables[1][s[x + 1]];
      d[x + 2] = tables[2][s[x + 2]];
    }
  }
  // The source rows are only read. From here on part points at the packed copy, so the inversion
  // and mirroring that follow cannot touch the raw image.
  part.data = out;
  part.rowBytes = packed;
}

// The code of a failure of the class library, or -108 for memory.
SInt32 CodeOf(const std::exception& e) {
  if (const auto* l = dynamic_cast<const LException*>(&e)) return l->GetErrorCode();
  return memFullErr;
}

}  // namespace

void CImage::SetProcessingCallback(ImageCallbackProc proc, void* user1, void* user2,
                                   UInt32 rowsPerCall) {
  sCallback = proc;
  sCallbackUserData1 = user1;
  sCallbackUserData2 = user2;
  // At least one row per call: with 0 the chunk in ImageProcessing would be empty and its loop
  // would never move on.
  sCallbackLine = std::max<UInt32>(rowsPerCall, 1);
}

// Without a flow row every word reads as 0, which the processing steps take as switched off. The
// index is not checked.
UInt32 CImage::FlowWord(int word) const { return mHasFlow ? mFlowWords[word] : 0; }

// Changes only this image's copy of the row, and does nothing without one. The next SetScanFlow
// overwrites it, and so does any render that starts at row 0.
void CImage::SetFlowWord(int word, UInt32 value) {
  if (mHasFlow) mFlowWords[word] = value;
}

// A null row means the row is looked up from the image's own class, colour setting and colour
// mode. A kImageFilm2 image in colour with ColorSync asks for kind 4, film 1, mode 0x1; a
// reflective grey image with neither ColorSync nor user-only asks for 0, 0, 0x10.
void CImage::SetScanFlow(const SScanFlow* row) {
  if (!row) {
    UInt32 kind;
    if (mImageClass == kImageFilm2) {
      kind = mColorSetting == kColorSettingColorSync ? 4
             : mColorSetting == kColorSettingUserOnly ? 5 : 3;
    } else {
      kind = mColorSetting == kColorSettingColorSync ? 1
             : mColorSetting == kColorSettingUserOnly ? 2 : 0;
    }
    UInt32 film = mImageClass == kImageReflective ? 0 : 1;
    UInt32 mode = IsColorMode(mColorMode) ? 0x1 : IsGrayMode(mColorMode) ? 0x10 : 0x1000;
    row = CScanFlow::Get(SFlowHeader{kind, film, mode});
  }
  mScanFlow = row;
  // The lookup may find nothing. The words are then cleared and FlowWord answers 0 for all of
  // them.
  mHasFlow = row != nullptr;
  // The row is copied as raw memory, so the word array must have exactly its size; a field added
  // to SScanFlow stops the build here.
  static_assert(sizeof(SScanFlow) == sizeof mFlowWords);
  if (row) {
    std::memcpy(mFlowWords, row, sizeof mFlowWords);
  } else {
    std::memset(mFlowWords, 0, sizeof mFlowWords);
  }
}

OSErr CImage::ImageProcessing(long firstRow, long endRow, unsigned char applyFirstGamma,
                              unsigned char drawPartial) {
  // A held refresh lock drops the request without noting it, whereas a hidden image notes it in
  // mPending and SetVisible makes up for it.
  if (mRefreshLock.Get() > 0) return noErr;
  if (!mVisible) {
    mPending |= 1;
    return noErr;
  }
  LoadRawImage();
  const long height = GetHeight();
  // Only the rows drawn need to hold something.
  Ptr raw = RawRowsTo(std::min<long>(std::max<long>(endRow, 0), height));
  if (!raw) return noErr;
  const UInt32 width = UInt32(GetWidth());
  // The range is clipped to the image: rows -5 to 40 become 0 to 40. An empty range ends here,
  // before any buffer is allocated or the callback is called.
  firstRow = std::max<long>(firstRow, 0);
  endRow = std::min<long>(endRow, height);
  if (endRow <= firstRow || width == 0) return noErr;

  const UInt32 rows = UInt32(endRow - firstRow);
  const bool partial = long(rows) != height;
  const bool matching = IsColorMode(mColorMode) && mColorSetting == kColorSettingColorSync;
  // Restoration applies to colour modes only, and neither ColorSync nor the user-only setting lets
  // it run, whatever level is stored.
  const bool restoration = IsColorMode(mColorMode) && mColorSetting != kColorSettingColorSync &&
                           mColorSetting != kColorSettingUserOnly && mGercC != kGercCOff;
  // A kImageFilm image with the unsharp setting off is still sharpened, with the film settings of
  // DoAdvUSM. So turning mUnsharp off does not by itself let such an image take the direct path.
  const bool filmMode = mImageClass == kImageFilm && !mUnsharp;
  const bool unsharp = mColorMode != kColorModeBlackWhite && (mUnsharp || filmMode);
  const bool oneChunk = !sCallback || rows <= sCallbackLine;

  // The chunk's rows are processed a strip at a time in a small buffer with
  // room for 16-bit RGB, so each strip stays in the cache through every
  // step. The work buffer receives the finished 8-bit rows (at most three
  // bytes a pixel) for the steps that need the whole render; without such a
  // step, and when the render is one chunk or needs no inversion or mirror,
  // each strip is drawn as it is finished, which draws the same picture.
  const bool direct = !restoration && !unsharp && (oneChunk || (!mNegaPosi && !mMirror));
  const UInt32 stripRows = std::min<UInt32>(rows, kStripRows);
  // Sizes are worked out in 64 bits and checked before they are narrowed, since rows times width
  // times 3 can pass 32 bits. A direct render needs no work buffer and asks for one byte, so that
  // a null pointer still means failure.
  const UInt64 workBytes = direct ? 1 : UInt64(rows) * width * 3;
  // Six bytes a pixel cover three 16-bit samples: 32 rows of 1000 pixels take 192,000 bytes.
  const UInt64 stripBytes = UInt64(stripRows) * width * 6;
  Ptr work = workBytes <= 0xFFFFFFFFu ? kNewPtr(UInt32(workBytes)) : nullptr;
  // Each strip is written before it is read.
  Ptr strip = work && stripBytes <= 0xFFFFFFFFu ? kNewPtrUncleared(UInt32(stripBytes)) : nullptr;
  if (!work || !strip) {
    kDisposePtr(work);
    return noErr;
  }

  bool skipped = false;
  OSErr result = noErr;
  Ptr position = work;
  const SInt32 rawRowBytes = GetRowBytes();
  long cur = firstRow;
  UInt32 chunk = rows;
  while (cur < endRow) {
    // The last chunk takes what is left: 50 rows at 20 per call run as 20, 20 and 10.
    if (sCallback) chunk = std::min<UInt32>(UInt32(endRow - cur), sCallbackLine);
    const bool last = cur + long(chunk) == endRow;
    // The flow row and the colour world are renewed only when the image starts at its top. A
    // partial render further down uses what the one from row 0 set up, so partial renders have to
    // begin there.
    if (cur == 0) {
      SetScanFlow(nullptr);
      if (matching) {
        // The world of an earlier render that never reached the bottom is still open and is given
        // up before a new one replaces it.
        cmm_Close(mColorWorld);
        // Without a world the render goes on unmatched.
        cmm_Open(mSourceProfile, mDestinationProfile, &mColorWorld);
      }
    }
    // The callback is told the rows finished before this chunk, counted from firstRow, so the
    // first call reports 0; the call after the loop reports all of them.
    if (sCallback) sCallback(UInt32(cur - firstRow), rows, sCallbackUserData1, sCallbackUserData2);

    UInt8 tables[3][256];
    // This has to follow SetScanFlow, because the tables are built from the flow words.
    const bool looked = direct && SampleTables(applyFirstGamma, matching, tables);
    SImageParam desc{};
    for (UInt32 done = 0; done < chunk;) {
      SImageParam part{};
      part.bitsPerPixel = BitsPerPixel(mBitsPerSample, mSamplesPerPixel);
      part.width = width;
      part.height = std::min(chunk - done, stripRows);
      part.rowBytes = UInt32(rawRowBytes);
      part.data = raw + (cur + long(done)) * rawRowBytes;
      if (looked) {
        LookUp(part, tables, strip);
        if (mNegaPosi) UImage::DoNegaPosi(&part);
        if (mMirror) UImage::DoInversion(&part);
        Rotate(&part, UInt32(cur + long(done)), part.height);
        done += part.height;
        continue;
      }
      // The raw rows are input only. The result lands in the strip, and everything after this
      // works there.
      ImageProcessingSelf(&part, strip, width * 6, applyFirstGamma);
      // Matching comes before the reduction to 8 bits, since DoColorSync passes over anything that
      // is not 48-bit.
      if (matching) DoColorSync(mColorWorld, &part);
      if (UInt32 method = FlowWord(kWordGrayToBW)) {
        // Source and result share the strip's memory under two descriptions: the copy keeps the
        // old format for reading while part already describes one byte a pixel.
        SImageParam source = part;
        part.bitsPerPixel = 8;
        part.rowBytes = width;
        UImage::DoConvertToBW(&source, &part, mThreshold, ESFConvertBW(method), 0);
      }
      // The format fields change only after the conversion, which is handed the 16-bit
      // description; 16 then becomes 8, 48 becomes 24, and the row length shrinks to match.
      if (part.bitsPerPixel == 16 || part.bitsPerPixel == 48) {
        UImage::Do16bitTo8bit(&part, false);
        part.bitsPerPixel = part.bitsPerPixel == 16 ? 8 : 24;
        part.rowBytes = PackedRowBytes(part.bitsPerPixel, width);
      }
      if (direct) {
        if (mNegaPosi) UImage::DoNegaPosi(&part);
        if (mMirror) UImage::DoInversion(&part);
        Rotate(&part, UInt32(cur + long(done)), part.height);
        done += part.height;
        continue;
      }
      // Packed finished rows follow each other in the work buffer.
      const UInt32 packed = std::min<UInt32>(PackedRowBytes(part.bitsPerPixel, width), width * 3);
      Ptr at = position + size_t(done) * packed;
      for (UInt32 r = 0; r < part.height; ++r) {
        std::memcpy(at + size_t(r) * packed, part.data + size_t(r) * part.rowBytes, packed);
      }
      // The depth is read back from the row length: one byte a pixel is grey or black and white,
      // anything else is 24-bit colour.
      desc.bitsPerPixel = packed == width ? 8 : 24;
      desc.rowBytes = packed;
      done += part.height;
    }
    if (direct) {
      cur += chunk;
      continue;
    }
    desc.width = width;
    desc.height = chunk;
    desc.data = position;

    long drawRow = cur;
    auto wholeBuffer = [&] {
      desc.data = work;
      desc.height = rows;
      drawRow = firstRow;
    };
    // Restoration works on the colours before inversion and mirroring, and only once the last
    // chunk of a full render has filled the buffer. Earlier chunks set skipped, and the last one
    // clears it.
    if (restoration) {
      if (!partial && last) {
        wholeBuffer();
        result = DoGERCC(&desc);
        skipped = false;
      } else {
        skipped = true;
      }
    }
    // Inversion and mirroring run once over all rows collected so far, not per chunk. Chunks drawn
    // earlier without them are drawn again from the whole buffer, since drawRow goes back to
    // firstRow.
    if (cur + long(chunk) >= endRow) {
      wholeBuffer();
      if (mNegaPosi) UImage::DoNegaPosi(&desc);
      if (mMirror) UImage::DoInversion(&desc);
    }
    // The mask comes last, so it sharpens the picture as it will be shown, after restoration,
    // inversion and mirroring.
    if (unsharp) {
      if (!partial && last) {
        wholeBuffer();
        result = DoAdvUSM(&desc, filmMode);
        skipped = false;
      } else {
        skipped = true;
      }
    }
    // With restoration or the unsharp mask pending, a full render draws nothing before its last
    // chunk: 1000 rows in chunks of 20 appear at the fiftieth. A partial render draws its
    // unfinished rows only if drawPartial asks for it.
    if ((drawPartial && partial) || (!restoration && !unsharp) || (!partial && last)) {
      Rotate(&desc, UInt32(drawRow), desc.height);
    }
    position += size_t(desc.rowBytes) * desc.height;
    cur += chunk;
  }

  // The world stays open until a render reaches the bottom row, so that partial renders in between
  // can share it.
  if (endRow >= height && matching && mColorWorld) {
    cmm_Close(mColorWorld);
    mColorWorld = nullptr;
  }
  kDisposePtr(strip);
  kDisposePtr(work);
  if (sCallback) sCallback(rows, rows, sCallbackUserData1, sCallbackUserData2);
  // Only the render request is cleared; the adaptive gamma request in bit value 2 stays.
  mPending &= ~1u;
  mDirty = skipped;
  return result;
}

// Shortens the strip work to one lookup per sample. A ramp of all 256 values goes through
// ImageProcessingSelf once, and the results become the tables. That is right only if each output
// sample depends on its own input sample alone, so matching, black and white, colour to grey and
// mixing masks are refused, and the caller then processes the strips in full.
bool CImage::SampleTables(unsigned char applyFirstGamma, bool matching, UInt8 (&tables)[3][256]) {
  const SInt32 samples = mSamplesPerPixel;
  if (mBitsPerSample != 8 || (samples != 1 && samples != 3) || matching ||
      FlowWord(kWordGrayToBW) || (FlowWord(kWordColorToGray) && samples == 3)) {
    return false;
  }
  if (FlowWord(kWordSoftMasking) && IsColorMode(mColorMode)) {
    // The same table DoSoftMasking will use for a colour image. The ramp has equal channels, so a
    // mask that mixes them would give tables that fit neutral pixels only.
    const SMasking* table =
        UImage::GetSoftMaskingData(mImageClass != kImageReflective ? 1 : 0, IsNegativeFilm(), 2, 0);
    if (table && !EachChannelFromItself(*table)) return false;
  }
  // Every value once through the same steps the rows would take.
  UInt8 ramp[256 * 3];
  alignas(8) UInt8 out[256 * 6];
  for (UInt32 v = 0; v < 256; ++v)
    for (SInt32 c = 0; c < samples; ++c) ramp[v * UInt32(samples) + UInt32(c)] = UInt8(v);
  SImageParam part{};
  part.bitsPerPixel = BitsPerPixel(8, samples);
  part.width = 256;
  part.height = 1;
  part.rowBytes = 256 * UInt32(samples);
  part.data = reinterpret_cast<Ptr>(ramp);
  if (ImageProcessingSelf(&part, reinterpret_cast<Ptr>(out), sizeof out, applyFirstGamma) != noErr)
    return false;
  if (part.bitsPerPixel == 16 || part.bitsPerPixel == 48) {
    UImage::Do16bitTo8bit(&part, false);
    part.bitsPerPixel = part.bitsPerPixel == 16 ? 8 : 24;
  }
  // A step that changed the number of channels would leave a layout the tables cannot be read
  // from.
  if (part.bitsPerPixel != BitsPerPixel(8, samples)) return false;
  const auto* looked = reinterpret_cast<const UInt8*>(part.data);
  // For three samples the value 200 sits at bytes 600 to 602 of the ramp, and its results are read
  // from the same places into entry 200 of the three tables.
  for (UInt32 v = 0; v < 256; ++v)
    for (SInt32 c = 0; c < samples; ++c) tables[c][v] = looked[v * UInt32(samples) + UInt32(c)];
  return true;
}

// Runs the steps that the flow words choose, in fixed order: degamma, first gamma, masking, colour
// to grey, soft gamma. On return param describes the result, whose depth may have changed, so
// callers must read the format from it again. Exceptions end here and come back as error codes.
OSErr CImage::ImageProcessingSelf(SImageParam* param, Ptr destination, UInt32 destRowBytes,
                                  unsigned char applyFirstGamma) {
  OSErr result = noErr;
  try {
    const Ptr source = param->data;
    result = DoDegamma(param, destination, destRowBytes);
    // Every later step works in place: they must never reach the raw rows.
    if (destination && param->data == source) {
      UInt32 packed = PackedRowBytes(param->bitsPerPixel, param->width);
      for (UInt32 r = 0; r < param->height; ++r) {
        std::memcpy(destination + size_t(r) * packed, source + size_t(r) * param->rowBytes, packed);
      }
      param->rowBytes = packed;
      param->data = destination;
    }
    // Only kImageFilm takes the first gamma, not kImageFilm2. The table holds three curves end to
    // end, one per channel.
    if (applyFirstGamma && mImageClass == kImageFilm) {
      Use1stGamma(true);
      if (s1stGamma) {
        UImage::DoApply16bitUserGamma(param, s1stGamma, s1stGamma + kGammaCurveEntries,
                                      s1stGamma + 2 * kGammaCurveEntries);
      }
    }
    if (FlowWord(kWordSoftMasking) && IsColorMode(mColorMode)) result = DoSoftMasking(param);
    // Colour to grey reads colour pixels; a grey buffer is left as it is.
    if (UInt32 method = FlowWord(kWordColorToGray);
        method && (param->bitsPerPixel == 24 || param->bitsPerPixel == 48)) {
      // The copy goes on describing the colour pixels while param already describes the grey
      // result at the same address, in rows a third as long.
      SImageParam source = *param;
      if (source.bitsPerPixel == 48) {
        param->bitsPerPixel = 16;
        param->rowBytes = param->width * 2;
      } else {
        param->bitsPerPixel = 8;
        param->rowBytes = param->width;
      }
      UImage::DoColorToGray(&source, param, method == 2);
    }
    if (FlowWord(kWordSoftGamma)) result = DoSoftGamma(param);
  } catch (const std::exception& e) {
    return OSErr(CodeOf(e));
  }
  return result;
}

// The first step, and the one that moves pixels from the raw rows to the destination. Word 3
// widens 8-bit samples to 16 bits, word 1 keeps them at 8, and word 0 only copies. For any other
// word param stays as it is, and ImageProcessingSelf makes the copy.
OSErr CImage::DoDegamma(SImageParam* param, Ptr destination, UInt32 destRowBytes) {
  switch (FlowWord(kWordDegamma)) {
    case 3: {
      const UInt16* curve = UImage::GetDefDegammaCurve16();
      const bool grey = param->bitsPerPixel == 8;
      Ptr out = UImage::DoApplyGammaAnd8bitTo16bit(param, curve, curve, curve, destination);
      if (!out) return memFullErr;
      // A grey sample becomes one 16-bit sample, a colour pixel three.
      param->bitsPerPixel = grey ? 16 : 48;
      param->rowBytes = param->width * (grey ? 2 : 6);
      param->data = out;
      return noErr;
    }
    case 1: {
      const UInt8* curve = UImage::GetDefDegammaCurve8();
      UImage::DoApply8bitUserGamma(param, curve, curve, curve, destination);
      if (destination) {
        param->data = destination;
        param->rowBytes = PackedRowBytes(param->bitsPerPixel, param->width);
      }
      return noErr;
    }
    case 0:
      if (destination) {
        // Rows are copied packed, so the whole-image steps see packed rows.
        UInt32 packed = PackedRowBytes(param->bitsPerPixel, param->width);
        // A row limit of 0 means no limit. A 24-bit row of 100 pixels packs to 300 bytes, so a
        // limit of 600 leaves it whole.
        if (destRowBytes) packed = std::min(packed, destRowBytes);
        for (UInt32 r = 0; r < param->height; ++r) {
          std::memcpy(destination + size_t(r) * packed, param->data + size_t(r) * param->rowBytes,
                      packed);
        }
        param->rowBytes = packed;
        param->data = destination;
      }
      return noErr;
    default:
      return noErr;
  }
}

OSErr CImage::DoSoftMasking(SImageParam* param) {
  const bool colour = IsColorMode(mColorMode);
  const SMasking* table = UImage::GetSoftMaskingData(mImageClass != kImageReflective ? 1 : 0,
                                                     IsNegativeFilm(), colour ? 2 : 1, 0);
  // No table for this image is not an error; the pixels stay as they are.
  if (!table) return noErr;
  if (colour) {
    UImage::DoMaskingImage(param, table);
    return noErr;
  }
  // A grey image takes the green row for all three.
  SMasking grey = *table;
  for (SInt32 j = 0; j < std::min<SInt32>(grey.terms, kMaskingTerms); ++j) {
    grey.coefficient[0][j] = grey.coefficient[1][j];
    grey.coefficient[2][j] = grey.coefficient[1][j];
  }
  UImage::DoMaskingImage(param, &grey);
  return noErr;
}

// Picks up to two sets of curves from the colour setting and the flow word, then applies them.
// ColorSync uses one fixed curve, for word 3 only. Settings other than automatic tone use the
// later set alone, and automatic tone puts a first set before it.
OSErr CImage::DoSoftGamma(SImageParam* param) {
  const UInt32 s = FlowWord(kWordSoftGamma);
  if (s == 0) return noErr;
  auto curvesOf = [](UInt16* table, UInt16** c) {
    // The three channel curves lie end to end in one block. A missing block makes all three
    // pointers null, so testing the first is enough later on.
    c[0] = table;
    c[1] = table ? table + kGammaCurveEntries : nullptr;
    c[2] = table ? table + 2 * kGammaCurveEntries : nullptr;
  };
  if (mColorSetting == kColorSettingColorSync) {
    if (s == 3) {
      const UInt16* soft = UImage::GetSoftGamma18Curve();
      if (soft) UImage::DoApply16bitUserGamma(param, soft, soft, soft);
    }
    return noErr;
  }
  // The later set: the tone curves, or the histogram curves of a read-out;
  // automatic tone alone for selector 4 with tone corrections.
  UInt16* after[3] = {nullptr, nullptr, nullptr};
  if (!(mColorSetting == kColorSettingAutoTone && s == 4)) {
    if (s == 5) {
      UseHistGamma(true);
      curvesOf(sHistGamma, after);
    } else {
      Use2ndGamma(true);
      curvesOf(s2ndGamma, after);
    }
  }
  if (mColorSetting != kColorSettingAutoTone) {
    if (after[0]) UImage::DoApply16bitUserGamma(param, after[0], after[1], after[2]);
    return noErr;
  }
  // The first set: automatic tone, or the base curves without it.
  UInt16* before[3] = {nullptr, nullptr, nullptr};
  if (mStadMode) {
    UseSTADGamma(true);
    curvesOf(sSTADGamma, before);
  } else {
    // Asked each render: the base curves lie in the parameter database's
    // file slot, which another light path's lookup may have loaded anew.
    Get2ndBaseGamma(&mBaseGamma[0], &mBaseGamma[1], &mBaseGamma[2]);
    std::copy(mBaseGamma, mBaseGamma + 3, before);
  }
  if (!before[0]) return noErr;
  // Both sets go into a single call, the later one in the first three places and the first set
  // behind it; swapping them would change the result.
  if (after[0]) {
    UImage::DoApply16bitUserGamma(param, after[0], after[1], after[2], before[0], before[1],
                                  before[2]);
  } else {
    UImage::DoApply16bitUserGamma(param, before[0], before[1], before[2]);
  }
  return noErr;
}

// Matches rows in place. With no world, with 48-bit matching off, or with other depths, the rows
// pass unmatched and noErr is returned.
OSErr CImage::DoColorSync(CMWorldRef world, SImageParam* param) {
  if (!world || !UImage::IsColorSync48bit() || param->bitsPerPixel != 48) return noErr;
  return cmm_MatchRows(world, param->data, param->width, param->height, param->rowBytes, 48);
}

// Restores faded colours in place on a finished whole image with three interleaved channels. The
// engine works on the selection, or on the full bounds if nothing is selected. The caller must
// have checked that mGercC is not off, because the level handed over is mGercC - 1.
OSErr CImage::DoGERCC(SImageParam* param) {
  try {
    StImageContainer container;
    if (container.GetError() != noErr) throw LException(container.GetError());
    if (!container.GetData()) throw LException(memFullErr);
    if (!ImageModules().gerccInciry) throw LException(kErrModuleNotAvailable);
    TRect<double> area = mSelection;
    if (area.IsEmpty()) area = TRect<double>(mBounds);
    // Selection and bounds share one coordinate system, but the buffer starts at the image's
    // corner: with bounds starting at 100, a selection starting at 130 begins at pixel 30.
    area.OffsetRect(-mBounds.left, -mBounds.top);
    // This block is allocated at first use and kept by the image, so later restorations get the
    // same one.
    if (!mGercCInfo) {
      mGercCInfo = kNewPtr(kGercCInfoSize);
      if (!mGercCInfo) throw LException(memFullErr);
    }
    const bool film = mImageClass != kImageReflective;
    SGerccDocument document{UInt16(film ? 1 : 0), UInt16(film && IsNegativeFilm() ? 1 : 0), 0};
    document.documentType = GetDocumentType(SInt16(mResolution), Rect(area), nullptr);
    const UInt32 bytes = param->bitsPerPixel == 48 ? 2 : 1;
    SGerccImage image{ConvertCoord_<UInt32>(area.Width()), ConvertCoord_<UInt32>(area.Height()),
                      SInt32(param->rowBytes), 0, 3, UInt8(bytes * 8)};
    UInt32 top = ConvertCoord_<UInt32>(area.top), left = ConvertCoord_<UInt32>(area.left);
    // With 300-byte rows of 24-bit pixels, top 2 and left 10 start at byte 2 * 300 + 10 * 3 = 630.
    Ptr first = param->data + size_t(param->rowBytes) * top + size_t(left) * bytes * 3;
    UInt8 status = ImageModules().gerccInciry(container.GetData(), container.GetDataSize(),
                                              sDeviceName, &document, mGercCInfo,
                                              UInt16(mGercC - 1), &image, first);
    if (status != 0) throw LException(status);
  } catch (const std::exception& e) {
    return OSErr(CodeOf(e));
  }
  return noErr;
}

// Sharpens the buffer in place, feeding the engine row by row and collecting rows as it hands them
// back, which need not happen in the same call. param must describe all rows of the render.
OSErr CImage::DoAdvUSM(SImageParam* param, bool filmMode) {
  UInt8 channels = 3, bits = 8;
  switch (param->bitsPerPixel) {
    case 16: channels = 1; bits = 16; break;
    case 48: channels = 3; bits = 16; break;
    case 8: channels = 1; bits = 8; break;
    default: break;
  }
  SImageModules& modules = ImageModules();
  if (!modules.ausmInit || !modules.ausmExec || !modules.ausmEnd) return kErrModuleNotAvailable;
  Ptr rowBuffer = nullptr;
  bool started = false;
  OSErr result = noErr;
  try {
    StImageContainer container;
    if (container.GetError() != noErr) throw LException(container.GetError());
    if (!container.GetData()) throw LException(memFullErr);
    const UInt32 rows = param->height;
    // The document type is worked out once, only for renders of more than 50 rows, and then kept
    // as long as it is not 0.
    if (rows > 50 && mDocumentType == 0) {
      mDocumentType = GetDocumentType(SInt16(mResolution),
                                      Rect{0, 0, SInt16(GetHeight()), SInt16(GetWidth())}, nullptr);
    }
    const UInt32 reso = Reso_(UInt32(mResolution));
    tagAUSM_IMAGE_INFO in{param->width, param->rowBytes, rows, reso, reso, channels, bits};
    tagAUSM_IMAGE_INFO out = in;
    const bool film = mImageClass != kImageReflective;
    tagAUSM_PARAM settings{UInt8(film), UInt8(mImageClass == kImageFilm2 ? 0 : filmMode ? 1 : 2),
                           UInt8(IsNegativeFilm()), mDocumentType, 0, 1};
    UInt8 status = modules.ausmInit(container.GetData(), container.GetDataSize(),
                                    reinterpret_cast<const UInt8*>(sDeviceName), &settings, &in,
                                    &out);
    if (status != 0) throw LException(status);
    // Set only after a successful start, so that ausmEnd is called exactly when there is something
    // to end.
    started = true;
    rowBuffer = kNewPtr(param->rowBytes ? param->rowBytes : 1);
    if (!rowBuffer) throw LException(memFullErr);

    Ptr input = param->data;
    Ptr output = param->data;
    const Ptr end = param->data + size_t(rows) * param->rowBytes;
    UInt32 fed = 0, produced = 0;
    in.height = 1;
    // The buffer is filtered in place one row at a time: each row is copied
    // out before it is handed in, and the output never passes the input.
    // Once the input is spent, a call that gives nothing back ends the
    // flush, so the loop always ends.
    while (produced < rows) {
      // The engine gets the address of in, so the height it leaves there counts for the next
      // round. Once every row is fed the minimum is 0, and the calls only flush.
      in.height = std::min(rows - fed, in.height);
      if (in.height == 1) {
        std::memcpy(rowBuffer, input, param->rowBytes);
        input += param->rowBytes;
        ++fed;
      }
      // Before the call this is the room left in rows; after it, the number of rows produced.
      out.height = rows - produced;
      status = modules.ausmExec(rowBuffer, in.height * param->rowBytes, &in, output,
                                UInt32(end - output), &out);
      if (status == 224) throw LException(memFullErr);
      if (status != 0) throw LException(status);
      UInt32 made = std::min(out.height, rows - produced);
      output += size_t(made) * param->rowBytes;
      produced += made;
      if (made == 0 && in.height == 0) break;
    }
    if (produced < rows) throw LException(kImageErrToneOrUnsharp);
  } catch (const std::exception& e) {
    SInt32 code = CodeOf(e);
    // Three codes keep their meaning for the caller; every other failure is reported as
    // kImageErrToneOrUnsharp.
    result = (code == fnfErr || code == memFullErr || code == kErrModuleNotAvailable)
                 ? OSErr(code)
                 : OSErr(kImageErrToneOrUnsharp);
  }
  if (started) modules.ausmEnd();
  kDisposePtr(rowBuffer);
  return result;
}

// Catches up on what was asked for while the image was hidden, and only on the change from hidden
// to visible. The adaptive gamma comes first and the render last.
void CImage::SetVisible(unsigned char visible) {
  const bool wasHidden = !mVisible;
  mVisible = visible != 0;
  if (!wasHidden || !mVisible) return;
  if (mPending & 2) {
    TRect<double> area(mPendingStadRect);
    AdaptiveGammaGenerate(&area, false, false);
  }
  if (mPending & 1) ImageProcessing(0, GetHeight(), true, true);
}

// ---- Setters ----

namespace {
bool ColourClassChanged(EColorMode a, EColorMode b) {
  return IsColorMode(a) != IsColorMode(b) || IsBackWhiteMode(a) != IsBackWhiteMode(b);
}
}  // namespace

// The image becomes dirty only if the change crosses between colour, grey and black and white, but
// the adaptive tone counts as out of date after every call. A refresh starts at row 0 and so picks
// the flow row for the new mode.
void CImage::ConvertColor(EColorMode mode, Boolean refresh) {
  if (ColourClassChanged(mColorMode, mode)) mDirty = true;
  mColorMode = mode;
  mStadOutOfDate = true;
  if (refresh) ImageProcessing(0, GetHeight(), true, true);
}

// The threshold is always stored, but it marks or redraws the image only in black and white mode,
// where it affects the picture.
void CImage::SetThreshold(SInt32 threshold, Boolean refresh) {
  const bool bw = mColorMode == kColorModeBlackWhite;
  if (threshold != mThreshold && bw) mDirty = true;
  mThreshold = threshold;
  if (refresh && bw) ImageProcessing(0, GetHeight(), true, true);
}

void CImage::SetColorSetting(EColorSetting setting, Boolean refresh, const SCMMProfInfo* source,
                             const SCMMProfInfo* destination) {
  if (setting != mColorSetting) mDirty = true;
  mColorSetting = setting;
  // The profiles must be in place before the refresh, because a ColorSync render opens its world
  // at row 0.
  if (setting == kColorSettingColorSync) SetColorSyncProfiles(source, destination);
  mStadOutOfDate = true;
  if (refresh) ImageProcessing(0, GetHeight(), true, true);
}

void CImage::SetUnsharp(Boolean on, Boolean refresh) {
  // Both sides are reduced to true or false, so another nonzero value for an already active
  // setting does not mark the image.
  if ((on != 0) != (mUnsharp != 0)) mDirty = true;
  mUnsharp = on != 0;
  if (refresh) ImageProcessing(0, GetHeight(), true, true);
}

void CImage::SetGERCC(EGercC level, Boolean refresh, Boolean drawPartial) {
  if (level != mGercC) mDirty = true;
  mGercC = level;
  if (refresh) ImageProcessing(0, GetHeight(), true, drawPartial);
}

void CImage::NegaPosiImage(Boolean on, Boolean refresh) {
  if ((on != 0) != (mNegaPosi != 0)) mDirty = true;
  mNegaPosi = on != 0;
  if (refresh) ImageProcessing(0, GetHeight(), true, true);
}

void CImage::MirrorImage(Boolean on, Boolean refresh, SInt32* rotation) {
  if ((on != 0) != (mMirror != 0)) {
    mDirty = true;
    if (rotation) {
      // Mirroring a turned picture on screen equals mirroring the raw rows and turning them the
      // other way. Quarter turns therefore swap 1 and 3, while 0 and 2 are their own opposites.
      if (mRotation == 1) {
        mRotation = 3;
      } else if (mRotation == 3) {
        mRotation = 1;
      }
    }
  }
  mMirror = on != 0;
  if (rotation) *rotation = mRotation;
  if (refresh) ImageProcessing(0, GetHeight(), true, true);
}

void CImage::RotateImage(SInt32 rotation, Boolean refresh) {
  if (rotation != mRotation) mDirty = true;
  // Only the quarter turns within a full circle are kept: 4 becomes 0 and -1 becomes 3.
  mRotation = rotation & 3;
  if (refresh) ImageProcessing(0, GetHeight(), true, true);
}

void CImage::ApplySTADGamma(Boolean on, Boolean refresh) {
  mStadMode = on != 0;
  // Without automatic tone the base curves take its place, so they are fetched at once.
  if (!mStadMode) Get2ndBaseGamma(&mBaseGamma[0], &mBaseGamma[1], &mBaseGamma[2]);
  if (refresh) ImageProcessing(0, GetHeight(), true, true);
}
// Writes finished rows into the offscreen at the place the rotation gives them. destRow counts raw
// rows, not offscreen rows, and rows beyond the raw height are dropped. The rows handed in are
// only read.
void CImage::Rotate(const SImageParam* param, unsigned long destRow, unsigned long rows) {
  static const RGBColor kWhite{0xFFFF, 0xFFFF, 0xFFFF};
  static const RGBColor kBlack{0, 0, 0};
  if (GetWidth() == 0 || GetHeight() == 0) return;
  UpdateOffscreen(mNegaPosi ? &kBlack : &kWhite);
  // Size, row length and base address are read only after UpdateOffscreen, which may change the
  // offscreen.
  const long W = mOffscreen->GetWidth(), H = mOffscreen->GetHeight();
  const int channels = (param->bitsPerPixel == 8 || param->bitsPerPixel == 16) ? 1 : 3;
  const long width = std::min<long>(param->width, GetWidth());
  const long rawRows = GetHeight();
  const SInt32 rowBytes = mOffscreen->GetRowBytes();
  auto* base = reinterpret_cast<UInt8*>(mOffscreen->GetBaseAddr());
  for (unsigned long r = 0; r < rows; ++r) {
    long y = long(destRow + r);
    if (y >= rawRows) break;
    const auto* src = reinterpret_cast<const UInt8*>(param->data) + r * param->rowBytes;
    long ox = 0, oy = 0, dx = 0, dy = 0;
    switch (mRotation) {
      // Each raw row gets a starting pixel and a direction. At rotation 1 in an offscreen 100
      // wide, raw row 0 starts at the top of column 99 and runs down, and row 1 fills column 98.
      case 1: ox = W - 1 - y; dy = 1; break;
      case 2: oy = H - 1 - y; ox = W - 1; dx = -1; break;
      case 3: ox = y; oy = H - 1; dy = -1; break;
      default: oy = y; dx = 1; break;
    }
    UInt8* out = base + oy * rowBytes + ox * 4;
    // The byte distance between neighbouring raw pixels: with 400-byte rows it is 4 upright, 400
    // at rotation 1, -4 at 2 and -400 at 3.
    const long step = dy * rowBytes + dx * 4;
    if (channels == 3 && step == 4) {
      // Upright rows are drawn left to right: one run the compiler can widen.
      for (long x = 0; x < width; ++x, src += 3, out += 4) {
        out[0] = 0;
        out[1] = src[0];
        out[2] = src[1];
        out[3] = src[2];
      }
    } else if (channels == 3) {
      for (long x = 0; x < width; ++x, src += 3, out += step) {
        out[0] = 0;
        out[1] = src[0];
        out[2] = src[1];
        out[3] = src[2];
      }
    } else {
      for (long x = 0; x < width; ++x, ++src, out += step) {
        out[0] = 0;
        out[1] = out[2] = out[3] = *src;
      }
    }
  }
}
