// The tone model on the scanning window with its real tone windows: a first
// preview of the emulator's chart, automatic tone or a brightness step over
// it, then the curves the scan is handed; a record loaded into the windows.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

#include "core/advanced/CPageAdvanced.h"
#include "core/base/CThread.h"
#include "core/base/MessageQueue.h"
#include "core/device/CPreviewThread.h"
#include "core/device/CScanner.h"
#include "core/mainwindow/tests/MainWindowFixture.h"
#include "core/tone/CAdvTone.h"
#include "core/tone/CCurveEditView.h"
#include "core/tone/CToneWindow.h"
#include "core/tone/CVXSlider.h"
#include "core/tone/ToneInfo.h"
#include "core/tone/ToneMessages.h"
#include "core/twain/CapabilityIds.h"
#include "platform/classlib/LGWorld.h"

namespace {

constexpr ResIDT kProgressID = 209;
constexpr size_t kEntries = 65536;

// Hears the preview's last rows message (0, 0).
class PreviewEnd : public CMessageHandler {
 public:
  void HandleMessage(SInt32 message, unsigned long first, unsigned long end) override {
    if (message == kMsgPreviewRows && first == 0 && end == 0) ended = true;
  }
  bool ended = false;
};

// Counts the model's computations: each ends by sending its parameters.
class Computations : public CMessageHandler {
 public:
  void HandleMessage(SInt32 message, unsigned long, unsigned long) override {
    count += message == kMsgAfterToneParam;
  }
  int count = 0;
};

// Counts the renders of every image while it lives: one whole-image chunk
// each, so the callback comes once per render.
class Renders {
 public:
  Renders() : savedLines_(CImage::GetProcessingCallbackLines()) {
    CImage::SetProcessingCallback(&Count, this, nullptr, 1u << 30);
  }
  ~Renders() { CImage::SetProcessingCallback(nullptr, nullptr, nullptr, savedLines_); }
  Renders(const Renders&) = delete;
  Renders& operator=(const Renders&) = delete;
  int count = 0;

 private:
  static void Count(UInt32 done, UInt32, void* self, void*) {
    if (done == 0) ++static_cast<Renders*>(self)->count;
  }
  const UInt32 savedLines_;
};

using Rgb = std::array<int, 3>;

Rgb PixelAt(CImage& image, Point at) {
  UInt8 p[4];
  std::memcpy(p, image.GetImage()->GetPixelAddr(at.h, at.v), 4);
  return {p[1], p[2], p[3]};
}

// The shown pixel nearest a neutral mid grey.
Point MidGrey(CImage& image) {
  Point best{0, 0};
  int bestDistance = 1 << 30;
  LGWorld* shown = image.GetImage();
  for (SInt16 v = 0; v < shown->GetHeight(); ++v)
    for (SInt16 h = 0; h < shown->GetWidth(); ++h) {
      const Rgb c = PixelAt(image, Point{v, h});
      int distance = 0;
      for (int x : c) distance += std::abs(x - 128);
      if (distance < bestDistance) bestDistance = distance, best = Point{v, h};
    }
  return best;
}

class ToneRoad : public MainWindowTest {
 protected:
  // The window's first preview of the chart on the glass, once its last
  // rows are in and its progress dialog is gone; null when it never ends.
  CImage* GlassPreview() {
    SetCap(kCapPreviewCropType, 2);
    SetCap(kCapPreviewType, 0);
    if (!Build()) return nullptr;
    PreviewEnd end;
    for (int pass = 0; pass < 20000 && !end.ended; ++pass) {
      s->Pump(1);
      CThread::Yield();
    }
    if (!end.ended) return nullptr;
    for (int pass = 0; pass < 50 && LWindow::FindWindowByID(kProgressID); ++pass) s->Pump(1);
    return CVellumixUITestAccess::Preview(w);
  }
  CAdvTone* Tone() { return w->GetPageAdvanced() ? w->GetPageAdvanced()->GetAdvTone() : nullptr; }
  // Pumped until the controller's queue holds nothing more.
  void PumpUntilIdle() {
    CMessageSender* queue = CMessageSender::GetCurrentSender();
    for (int pass = 0; pass < 500 && queue && queue->GetMsgQCount() > 0; ++pass) s->Pump(1);
  }
  // The scanner's user gamma after the scan is set up equals the model's
  // full curves.
  void ExpectScanTakesTheModelsCurves(CAdvTone* tone) {
    CScanner* scanner = iop->GetScanner();
    ASSERT_NE(scanner, nullptr);
    ASSERT_EQ(w->SetScanGamma(0), 0);
    UInt16 *r = nullptr, *g = nullptr, *b = nullptr, *sr = nullptr, *sg = nullptr, *sb = nullptr;
    tone->GetToneCurve16(&r, &g, &b, nullptr, nullptr, nullptr);
    scanner->GetUserGamma(&sr, &sg, &sb);
    ASSERT_TRUE(sr && sg && sb);
    EXPECT_TRUE(std::equal(r, r + kEntries, sr));
    EXPECT_TRUE(std::equal(g, g + kEntries, sg));
    EXPECT_TRUE(std::equal(b, b + kEntries, sb));
  }
};

TEST_F(ToneRoad, AutomaticToneOnAChartPreviewThenTheScanTakesTheModelsCurves) {
  CImage* preview = GlassPreview();
  ASSERT_NE(preview, nullptr);
  CAdvTone* tone = Tone();
  ASSERT_NE(tone, nullptr);

  SetCap(kCapColorMode, 3);
  SetCap(kCapColorSetting, 0);
  SetCap(kCapStadProcessing, 0);
  tone->OnAutoTone();
  EXPECT_EQ(CCapMgr::GetCapValue(kCapStadProcessing, -1), 1u);
  EXPECT_TRUE(preview->IsStadMode());
  EXPECT_EQ(preview->GetStadError(), 0);
  // Automatic tone starts from the defaults: the image holds their record.
  SToneInfo stored{};
  ASSERT_NE(preview->GetToneInfo(), nullptr);
  std::memcpy(&stored, preview->GetToneInfo(), sizeof stored);
  SToneInfo defaults;
  CAdvTone::GetDefaultToneInfo(defaults);
  stored.reserved = defaults.reserved;
  EXPECT_EQ(std::memcmp(&stored, &defaults, sizeof stored), 0);

  ExpectScanTakesTheModelsCurves(tone);
}

TEST_F(ToneRoad, OneBrightnessStepReachesThePreviewOnceAndThenTheScan) {
  CImage* preview = GlassPreview();
  ASSERT_NE(preview, nullptr);
  EXPECT_EQ(preview->GetResolution(), 75);
  CAdvTone* tone = Tone();
  CBriContWindow* briCont = w->GetBriContWindow();
  ASSERT_TRUE(tone && briCont);
  PumpUntilIdle();
  const Point grey = MidGrey(*preview);
  const Rgb before = PixelAt(*preview, grey);

  Computations computations;
  Renders renders;
  auto* slider = dynamic_cast<CVXSlider*>(briCont->FindPaneByID(Fcc("TnBr")));
  ASSERT_NE(slider, nullptr);
  SInt32 step = 170;
  slider->SetValue(step);
  slider->BroadcastMessage(Fcc("TnBr"), &step);
  PumpUntilIdle();
  EXPECT_EQ(briCont->GetBrightness(0), 170);
  EXPECT_EQ(computations.count, 1);
  EXPECT_EQ(renders.count, 1);

  SToneInfo model;
  CAdvTone::GetDefaultToneInfo(model);
  tone->GetToneInfo(model);
  EXPECT_EQ(model.brightness[0], 170);
  SToneInfo stored{};
  ASSERT_NE(preview->GetToneInfo(), nullptr);
  ASSERT_GE(preview->GetToneInfoSize(), sizeof stored);
  std::memcpy(&stored, preview->GetToneInfo(), sizeof stored);
  model.reserved = stored.reserved;
  EXPECT_EQ(std::memcmp(&stored, &model, sizeof stored), 0);
  UInt16 *r = nullptr, *g = nullptr, *b = nullptr, *ir = nullptr, *ig = nullptr, *ib = nullptr;
  tone->GetToneCurve16(&r, &g, &b, nullptr, nullptr, nullptr);
  preview->GetToneCurve(&ir, &ig, &ib);
  ASSERT_TRUE(ir && ig && ib);
  EXPECT_TRUE(std::equal(r, r + kEntries, ir));
  EXPECT_TRUE(std::equal(g, g + kEntries, ig));
  EXPECT_TRUE(std::equal(b, b + kEntries, ib));

  const Rgb after = PixelAt(*preview, grey);
  for (int c = 0; c < 3; ++c) EXPECT_GT(after[c], before[c]) << "channel " << c;
  ExpectScanTakesTheModelsCurves(tone);
}

TEST_F(ToneRoad, ALoadedRecordSetsTheRealWindowsAndReadsBackEqual) {
  SetCap(kCapColorMode, kColorModeColor8);
  ASSERT_NE(Build(), nullptr);
  CAdvTone* tone = Tone();
  CBriContWindow* briCont = w->GetBriContWindow();
  CGammaWindow* gamma = w->GetGammaWindow();
  CToneCurveWindow* curve = w->GetToneCurveWindow();
  ASSERT_TRUE(tone && briCont && gamma && curve);

  SToneInfo record;
  CAdvTone::GetDefaultToneInfo(record);
  ASSERT_TRUE(tone->EqualToneInfo(record));
  record.brightness[0] = 170;
  record.contrast[2] = 90;
  const double gammas[kToneChannels] = {2.2, 1.0, 1.45, 0.8};
  std::memcpy(&record.gamma, gammas, sizeof record.gamma);
  record.pointCount[1] = 3;
  record.points[1][1] = Point{160, 128};
  record.points[1][2] = Point{255, 255};
  record.preset[1] = 5;

  Computations computations;
  ASSERT_TRUE(tone->SetToneInfo(record, 0, 0));
  PumpUntilIdle();
  EXPECT_EQ(briCont->GetBrightness(0), 170);
  EXPECT_EQ(briCont->GetContrast(2), 90);
  EXPECT_DOUBLE_EQ(gamma->GetGamma(0), 2.2);
  EXPECT_DOUBLE_EQ(gamma->GetGamma(2), 1.45);
  EXPECT_DOUBLE_EQ(gamma->GetGamma(3), 0.8);
  Point* points = nullptr;
  ASSERT_EQ(curve->GetCurveEditView()->GetPoints(1, &points), 3);
  EXPECT_EQ(points[1].v, 160);
  EXPECT_EQ(points[1].h, 128);
  EXPECT_EQ(curve->GetPresetChoice(1), 5);
  EXPECT_TRUE(tone->EqualToneInfo(record));
  EXPECT_GE(computations.count, 1);

  SToneInfo read;
  CAdvTone::GetDefaultToneInfo(read);
  tone->GetToneInfo(read);
  EXPECT_EQ(read.brightness[0], 170);
  EXPECT_EQ(read.pointCount[1], 3);
  EXPECT_EQ(read.preset[1], 5);
  record.brightness[0] = 171;
  EXPECT_FALSE(tone->EqualToneInfo(record));
}

TEST_F(ToneRoad, ClosingTheWindowAfterAToneWindowWasHiddenDeletesItOnce) {
  ASSERT_NE(Build(), nullptr);
  CBriContWindow* briCont = w->GetBriContWindow();
  CGammaWindow* gamma = w->GetGammaWindow();
  ASSERT_TRUE(briCont && gamma);
  briCont->Show();
  gamma->Show();
  s->Pump(2);
  briCont->Hide();
  s->Pump(2);
  // Hidden, it serves the main window's first commander and stays found.
  EXPECT_NE(briCont->GetSuperCommander(), static_cast<LCommander*>(w));
  EXPECT_EQ(LWindow::FindWindowByID(1003), briCont);
  EXPECT_EQ(w->GetBriContWindow(), briCont);
  delete w;  // under the address checker: no second delete, no use after
  w = nullptr;
  EXPECT_EQ(LWindow::FindWindowByID(1003), nullptr);
  EXPECT_EQ(LWindow::FindWindowByID(1004), nullptr);
}

}  // namespace
