// The line pipeline of the final scan: the grain filter, faded-colour
// restoration and the adaptive unsharp mask, chained row by row, with their
// look-ahead carried across band borders and drained at the last band.
#include <cstring>

#include "core/base/MemoryBlocks.h"
#include "core/base/ShowMessage.h"
#include "core/image/FImage.h"
#include "platform/memory/Memory.h"

// Sends the rows of each band through a chain of the enabled stages, one row at a time, and
// gathers what comes out at the start of the same band. A stage writes straight into the input
// line of the stage after it and then calls that stage, or returns early when it holds the row
// back. BeginImageProcessing comes first, then the Init calls with a band loaded, then
// ImageProcessing for the bands in order from 0, and EndImageProcessing last. The class-wide flags
// set by the Init calls decide which stages join.
Boolean FImage::sGercGInitialized = false;
Boolean FImage::sGercCInitialized = false;
Boolean FImage::sAdvUSMInitialized = false;
Boolean FImage::sStageListBuilt = false;

namespace {

// Drain calls in a row that may bring no row before the drain gives up: a
// stage that holds rows lets one out on every call, so a stage that stops
// emitting would otherwise hang the scan.
constexpr UInt32 kDrainStallLimit = 256;

}  // namespace

// Positions count from 1, and 0 means that no stage is running. The position belongs to the list
// and not to the guard, so every live guard sees the innermost one. A position outside the list
// gives null, which the callers treat as no stage and no buffer.
const FImage::SLPRec* FImage::StCurFunc::Current() const {
  const ArrayIndexT at = ArrayIndexT(f_.current);
  return f_.list.ValidIndex(at) ? &f_.list[at] : nullptr;
}

FImage::Executor FImage::StCurFunc::GetFunc() const {
  const SLPRec* r = Current();
  return r ? r->exec : nullptr;
}

void* FImage::StCurFunc::GetBuff() const {
  const SLPRec* r = Current();
  return r && r->input ? *r->input : nullptr;
}

void FImage::StCurFunc::IncBuff(UInt32 bytes) {
  const SLPRec* r = Current();
  if (r && r->input && *r->input) *r->input = static_cast<UInt8*>(*r->input) + bytes;
}

void FImage::BeginImageProcessing(const UInt8* deviceName, UInt8 filmMode, UInt8 negativeFilm,
                                  UInt16 documentType, UInt32 totalRows) {
  // The stage flags outlive an image, so stages left on by an earlier run are shut down before the
  // counters are cleared.
  EndImageProcessing();
  mGercGLine = {};
  mGercGRowsLeft = 0;
  mGercCLine = {};
  std::memset(mGercCWork, 0, sizeof mGercCWork);
  mGercCRowsLeft = 0;
  mAusmInfo = {};
  mAusmInputLeft = mAusmOutputLeft = 0;
  std::memset(mProductName, 0, sizeof mProductName);
  if (deviceName) {
    // A longer name is cut at 255 bytes; the cleared array supplies the closing zero.
    const size_t n = strnlen(reinterpret_cast<const char*>(deviceName), sizeof mProductName - 1);
    std::memcpy(mProductName, deviceName, n);
  }
  mFilmMode = filmMode;
  mNegativeFilm = negativeFilm;
  mDocumentType = documentType;
  mTotalRows = totalRows;
  mOutputRows = 0;
}

OSErr FImage::InitGercG(EGercG level) {
  // Unlike the other two Init calls, this one answers -1 rather than 0 when there is nothing to
  // start.
  if (sGercGInitialized || level == kGercGOff) return -1;
  SFilterModules& m = FilterModules();
  if (!m.GercGInit || !m.GercGLine || !m.GercGEnd) return kErrFilterModuleMissing;
  const tagGERCG_IMAGE_INFO image{mWidth, mTotalRows, Reso_(mXResolution), Reso_(mYResolution),
                                  UInt16(ChannelsOf()), UInt16(SampleBits())};
  const tagGERCG_DOCUMENT_INFO document{UInt16(mFilmMode ? 1 : 0), UInt16(mNegativeFilm ? 1 : 0),
                                        mDocumentType};
  // Counts the rows the filter has still to let out, not the rows it has still to take in.
  mGercGRowsLeft = mTotalRows;
  const UInt8 status =
      m.GercGInit(mParamData, mParamSize, mProductName, &document, &image, UInt16(level - 1),
                  &mGercGLine);
  if (status == 0) sGercGInitialized = true;
  return status;
}

OSErr FImage::InitGercC(const void* workArea) {
  // Without a work area the stage is left out of the chain and this counts as success.
  if (sGercCInitialized || !workArea) return noErr;
  if (!FilterModules().GERCCExecute) return kErrFilterModuleMissing;
  mGercCLine = {mWidth, mRowBytes, 3, UInt8(SampleBits())};
  // The stage works on its own copy, so the caller's area is not needed after this call.
  std::memcpy(mGercCWork, workArea, kGercCWorkSize);
  mGercCRowsLeft = mTotalRows;
  mGercCBuffer = kNewPtr(mRowBytes);
  if (!mGercCBuffer) return memFullErr;
  sGercCInitialized = true;
  return noErr;
}

OSErr FImage::InitAdvUSM(UInt16 flag) {
  if (sAdvUSMInitialized) return noErr;
  SFilterModules& m = FilterModules();
  if (!m.AusmInit || !m.AusmExec || !m.AusmEnd) return kErrFilterModuleMissing;
  mAusmInfo = {mWidth,
               mRowBytes,
               mTotalRows,
               Reso_(mXResolution),
               Reso_(mYResolution),
               UInt8(ChannelsOf()),
               UInt8(SampleBits())};
  // Input and output are counted apart because the mask lets rows out later than it takes them in;
  // the difference is what the drain has to fetch.
  mAusmInputLeft = mAusmOutputLeft = mTotalRows;
  mAusmBuffer = kNewPtr(mRowBytes);
  if (!mAusmBuffer) return memFullErr;
  const tagAUSM_PARAM settings{UInt8(mFilmMode ? 1 : 0), 0, UInt8(mNegativeFilm ? 1 : 0),
                               mDocumentType, UInt16(flag ? 1 : 0), 1};
  const UInt8 status =
      m.AusmInit(mParamData, mParamSize, mProductName, &settings, &mAusmInfo, &mAusmInfo);
  if (status != 0) {
    kDisposePtr(mAusmBuffer);
    mAusmBuffer = nullptr;
    return status;
  }
  sAdvUSMInitialized = true;
  return noErr;
}

void FImage::EndImageProcessing() {
  SFilterModules& m = FilterModules();
  // A module's end entry is called only after its start succeeded, and clearing the flag makes a
  // second call harmless. The restoration stage has no end entry, just its buffer.
  if (sGercGInitialized) {
    if (m.GercGEnd) m.GercGEnd();
    sGercGInitialized = false;
  }
  sGercCInitialized = false;
  if (sAdvUSMInitialized) {
    if (m.AusmEnd) m.AusmEnd();
    sAdvUSMInitialized = false;
  }
  kDisposePtr(mAusmBuffer);
  mAusmBuffer = nullptr;
  kDisposePtr(mGercCBuffer);
  mGercCBuffer = nullptr;
}

// Each record keeps the address of a pointer variable rather than its value, since mWritePos moves
// on with every row. With grain filter and mask enabled the list is grain filter at 1, mask at 2,
// end record at 3. The grain filter runs at position 1, raises it to 2 and so finds the mask's
// buffer as its output.
void FImage::BuildStageList() {
  sStageListBuilt = true;
  mLineFuncs.current = 0;
  mLineFuncs.list.RemoveAllItemsAfter(0);
  if (sGercGInitialized)
    mLineFuncs.list.AddItem({&FImage::ExecGERCGLine, &mGercGLine.InputLine});
  if (sGercCInitialized) mLineFuncs.list.AddItem({&FImage::ExecGERCCLine, &mGercCBuffer});
  if (sAdvUSMInitialized) mLineFuncs.list.AddItem({&FImage::ExecAdvUSMLine, &mAusmBuffer});
  mLineFuncs.list.AddItem({nullptr, &mWritePos});
}

OSErr FImage::ImageProcessing(UInt32 bandCount, UInt32 bandIndex) {
  // Band 0 forces a new list, so that the stages of the previous scan are not run again.
  if (bandIndex == 0) sStageListBuilt = false;
  if (!sGercGInitialized && !sGercCInitialized && !sAdvUSMInitialized) return noErr;
  if (!sStageListBuilt) BuildStageList();

  mWritePos = mData;
  StCurFunc cur(mLineFuncs);
  const UInt32 before = mOutputRows;
  Ptr drained = nullptr;
  OSErr err = noErr;
  // The row is copied into the first stage's line before anything is written. One input row brings
  // at most one output row, so the write position cannot pass the row just read and the band can
  // be overwritten from its start.
  for (UInt32 y = 0; y < mHeight && err == noErr; ++y) {
    if (void* input = cur.GetBuff())
      std::memcpy(input, mData + size_t(y) * mRowBytes, mRowBytes);
    err = NextCall_(cur);
  }
  const UInt32 emitted = mOutputRows - before;
  if (err == noErr && bandIndex + 1 == bandCount && mOutputRows < mTotalRows) {
    // Rows held back from earlier bands come out here too, so the last band can outgrow its block.
    // With 1000 rows in all, 952 emitted before a last band of 40 rows and 40 more during it, 8
    // are missing, and the new block holds 48.
    const UInt32 missing = mTotalRows - mOutputRows;
    drained = kNewPtr((missing + emitted) * mRowBytes);
    if (!drained) {
      err = MemError() ? MemError() : OSErr(memFullErr);
    } else {
      std::memcpy(drained, mData, size_t(emitted) * mRowBytes);
      mWritePos = drained + size_t(emitted) * mRowBytes;
      UInt32 idle = 0;
      while (err == noErr && mOutputRows < mTotalRows) {
        const UInt32 was = mOutputRows;
        // No new row is supplied: a stage that has let out all its rows passes the call on, so the
        // stages empty from first to last.
        err = NextCall_(cur);
        // Any emitted row restarts the count; the 257th idle call in a row ends the drain with an
        // error.
        idle = mOutputRows == was ? idle + 1 : 0;
        if (idle > kDrainStallLimit) err = kErrLinePipelineStalled;
      }
    }
  }
  if (err != noErr) {
    kDisposePtr(drained);
    ShowMessage(err, nullptr, false, true);
    return err;
  }
  if (drained) {
    kDisposePtr(mData);
    mData = drained;
  }
  // The height becomes the number of rows emitted, which may be 0 while the stages are still
  // filling.
  mHeight = mOutputRows - before;
  return noErr;
}

SInt16 FImage::NextCall_(StCurFunc& cur) {
  if (Executor exec = cur.GetFunc()) return (this->*exec)();
  // This is the end of the chain: the stage before has already written its row at mWritePos, and
  // only the position and the count move. Rows beyond the total are not counted.
  if (mOutputRows < mTotalRows) {
    cur.IncBuff(mRowBytes);
    ++mOutputRows;
  }
  return noErr;
}

SInt16 FImage::ExecGERCGLine() {
  StCurFunc cur(mLineFuncs);
  // All rows are out, which happens only during the drain; the call goes straight on so that later
  // stages can empty.
  if (mGercGRowsLeft == 0) return NextCall_(cur);
  mGercGLine.OutputLine = cur.GetBuff();
  mGercGLine.LineReady = 0;
  if (UInt8 status = FilterModules().GercGLine(&mGercGLine)) return status;
  if (mGercGLine.LineReady != 1) return noErr;  // held for the filter's look-ahead
  --mGercGRowsLeft;
  return NextCall_(cur);
}

SInt16 FImage::ExecGERCCLine() {
  StCurFunc cur(mLineFuncs);
  if (mGercCRowsLeft == 0) return NextCall_(cur);
  if (UInt8 status = FilterModules().GERCCExecute(mGercCWork, &mGercCLine, mGercCBuffer,
                                                  cur.GetBuff()))
    return status;
  // This stage holds nothing back: each successful call delivers one row to the next stage.
  --mGercCRowsLeft;
  return NextCall_(cur);
}

SInt16 FImage::ExecAdvUSMLine() {
  StCurFunc cur(mLineFuncs);
  if (mAusmOutputLeft == 0) return NextCall_(cur);
  // The field carries a question and its answer. Going in, 1 offers a row and 0 asks for a held
  // one; coming back, 0 means that no row was written. It is therefore set anew before every call.
  mAusmInfo.height = mAusmInputLeft != 0 ? 1 : 0;
  if (UInt8 status = FilterModules().AusmExec(mAusmBuffer, mRowBytes, &mAusmInfo, cur.GetBuff(),
                                              mRowBytes, &mAusmInfo))
    return status;
  if (mAusmInputLeft != 0) --mAusmInputLeft;
  if (mAusmInfo.height == 0) return noErr;
  --mAusmOutputLeft;
  return NextCall_(cur);
}
