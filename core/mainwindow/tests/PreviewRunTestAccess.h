// What the tests of the preview run read and set of the window, and a
// scanner whose preview a test plays band by band in place of the preview
// thread.
#pragma once

#include <vector>

#include "core/base/MessageQueue.h"
#include "core/device/CPreviewThread.h"
#include "core/device/CScanner.h"
#include "core/image/CImage.h"
#include "core/mainwindow/CVellumixUI.h"
#include "core/twain/CapabilityIds.h"
#include "core/twain/CapabilityStore.h"

class CVellumixUIPreviewRunTestAccess {
 public:
  static CScanner*& Scanner(CVellumixUI* ui) { return ui->mScanner; }
  static TRect<double>& Frame(CVellumixUI* ui) { return ui->mPreviewFrameRect; }
  static UInt32& PreviewDPI(CVellumixUI* ui) { return ui->mPreviewDPI; }
  static SInt16 RowsShown(CVellumixUI* ui) { return ui->mRowsShown; }
  static Boolean RowsAccepted(CVellumixUI* ui) { return ui->mRowsAccepted; }
  static UInt32& RunFlags(CVellumixUI* ui) { return ui->mRunFlags; }
  static UInt32& ThumbnailCheck(CVellumixUI* ui) { return ui->mThumbnailCheck; }
  static Boolean& PartialFilm(CVellumixUI* ui) { return ui->mPartialFilm; }
  static Boolean& SoundSuppress(CVellumixUI* ui) { return ui->mSoundSuppress; }
  static CSoundThread*& SoundThread(CVellumixUI* ui) { return ui->mSoundThread; }
  static CImage*& Preview(CVellumixUI* ui) { return ui->mPreviewImage; }
};

namespace previewtest {

// The scanner object without a preview thread: Preview only records the
// start, and the test hands the rows over as the thread would, each band
// announced at once to every message handler.
class ScriptedScanner : public CScanner {
 public:
  OSErr Preview() override {
    ClearScanError();
    ++starts;
    return startAnswer;
  }
  void GetBasicResolution(SInt16& x, SInt16& y) override { x = y = basicResolution; }
  void GetPreScanDPI(UInt32& resolution, SInt8, UInt8) override {
    resolution = CCapMgr::GetCapValue(ICAP_LIGHTPATH, -1) == 1 ? 300 : 75;
  }
  void SetFilmScanArea(TRect<UInt32>&) override {}

  // Rows first to end of the image the window handed over: a grey ramp.
  void Band(long first, long end) {
    CImage* image = nullptr;
    GetPreviewImage(&image);
    ASSERT_NE(image, nullptr);
    std::vector<UInt8> block(size_t(image->GetRowBytes()) * size_t(image->GetHeight()));
    for (size_t i = 0; i < block.size(); ++i) block[i] = UInt8(i / 3);
    ASSERT_EQ(image->SetRawData(first, end, block.data()), noErr);
    AddPreviewRows(UInt32(end - first));
    CMessageHandler::SendToAll(kMsgPreviewRows, UInt32(first), UInt32(end));
  }
  // Every row, in bands of `rows`.
  void AllBands(long rows) {
    CImage* image = nullptr;
    GetPreviewImage(&image);
    ASSERT_NE(image, nullptr);
    const long height = image->GetHeight();
    for (long first = 0; first < height; first += rows)
      Band(first, first + rows < height ? first + rows : height);
  }
  // The device sequence's progress, as the scanner reports its steps.
  void ReportStep(SInt16 step) {
    UInt8 abort = 0;
    if (mScanCallback) mScanCallback(step, mScanCallbackData, &abort);
  }
  // The thread's last message, after an error or cancel recorded first.
  void End(SInt16 error = noErr) {
    if (error != noErr) SetScanError(error);
    FinishScan();
    CMessageHandler::SendToAll(kMsgPreviewRows, 0, 0);
  }

  SInt16 basicResolution = 1200;
  OSErr startAnswer = noErr;
  int starts = 0;
};

}  // namespace previewtest
