// The tone model on the scanning window: automatic tone over a first preview
// of the emulator's chart, then the curves the scan is handed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "core/advanced/CPageAdvanced.h"
#include "core/base/CThread.h"
#include "core/base/MessageQueue.h"
#include "core/device/CPreviewThread.h"
#include "core/device/CScanner.h"
#include "core/mainwindow/tests/MainWindowFixture.h"
#include "core/tone/CAdvTone.h"
#include "core/tone/ToneInfo.h"
#include "core/twain/CapabilityIds.h"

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

class ToneRoad : public MainWindowTest {};

TEST_F(ToneRoad, AutomaticToneOnAChartPreviewThenTheScanTakesTheModelsCurves) {
  SetCap(kCapPreviewCropType, 2);
  SetCap(kCapPreviewType, 0);
  ASSERT_NE(Build(), nullptr);
  PreviewEnd end;
  for (int pass = 0; pass < 20000 && !end.ended; ++pass) {
    s->Pump(1);
    CThread::Yield();
  }
  ASSERT_TRUE(end.ended);
  for (int pass = 0; pass < 50 && LWindow::FindWindowByID(kProgressID); ++pass) s->Pump(1);
  CImage* preview = CVellumixUITestAccess::Preview(w);
  ASSERT_NE(preview, nullptr);
  CAdvTone* tone = w->GetPageAdvanced() ? w->GetPageAdvanced()->GetAdvTone() : nullptr;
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

}  // namespace
