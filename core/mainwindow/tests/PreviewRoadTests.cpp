// The whole road of a first preview on the emulated scanner: the window as
// opening the user interface builds it queues a preview once initialised,
// the preview thread reads the chart band by band into the pane with the
// progress dialog counting, and the window ends the run, saves the preview
// and is usable again.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/base/CThread.h"
#include "core/base/MessageQueue.h"
#include "core/device/CPreviewThread.h"
#include "core/mainwindow/tests/MainWindowFixture.h"
#include "core/mainwindow/tests/PreviewRunTestAccess.h"
#include "core/twain/CapabilityIds.h"
#include "platform/classlib/LCommander.h"

namespace {

using Access = CVellumixUIPreviewRunTestAccess;

constexpr ResIDT kProgressID = 209;
constexpr SInt32 kMsgPreviewAgain = 1001;

// What the window had done when each rows message reached it: the window
// hears the message first, this handler after it.
class RowsHeard : public CMessageHandler {
 public:
  RowsHeard(CVellumixUI* window, kit::TestSession* session) : w_(window), s_(session) {}
  void HandleMessage(SInt32 message, unsigned long first, unsigned long end) override {
    if (message != kMsgPreviewRows) return;
    bands.emplace_back(first, end);
    enabled.push_back(w_->IsEnabled());
    LWindow* progress = LWindow::FindWindowByID(kProgressID);
    captions.push_back(progress ? s_->Caption(progress, "pPrc") : std::string());
    shown.push_back(Access::RowsShown(w_));
  }
  bool Ended() const { return !bands.empty() && bands.back() == std::make_pair(0ul, 0ul); }

  std::vector<std::pair<unsigned long, unsigned long>> bands;
  std::vector<bool> enabled;
  std::vector<std::string> captions;
  std::vector<long> shown;

 private:
  CVellumixUI* w_;
  kit::TestSession* s_;
};

class PreviewRoad : public MainWindowTest {};

TEST_F(PreviewRoad, AFirstStartPreviewsTheChartAt75DpiBandByBand) {
  SetCap(kCapPreviewCropType, 2);
  SetCap(kCapPreviewType, 0);
  ASSERT_NE(Build(), nullptr);
  CMessageSender* queue = CMessageSender::GetCurrentSender();
  ASSERT_NE(queue, nullptr);
  ASSERT_TRUE(queue->ContainsMessage(kMsgPreviewAgain, nullptr, nullptr));
  EXPECT_EQ(Access::Preview(w), nullptr) << "not before the window is initialised";

  RowsHeard heard(w, s.get());
  LCommander* target = LCommander::GetTarget();
  for (int pass = 0; pass < 20000 && !heard.Ended(); ++pass) {
    s->Pump(1);
    CThread::Yield();
  }
  ASSERT_TRUE(heard.Ended());

  CImage* preview = Access::Preview(w);
  ASSERT_NE(preview, nullptr);
  EXPECT_EQ(Access::PreviewDPI(w), 75u);
  EXPECT_EQ(preview->GetResolution(), 75);
  const long height = preview->GetHeight();
  EXPECT_EQ(preview->GetImageHeight(), height);
  EXPECT_EQ(CVellumixUITestAccess::MainView(w)->GetImage(), preview);

  // Bands follow each other to the last row; the window is disabled until
  // the last of them, and the dialog counts rows over height.
  ASSERT_GE(heard.bands.size(), 3u);
  unsigned long next = 0;
  for (size_t i = 0; i + 1 < heard.bands.size(); ++i) {
    SCOPED_TRACE("band " + std::to_string(i));
    EXPECT_EQ(heard.bands[i].first, next);
    next = heard.bands[i].second;
    EXPECT_EQ(heard.shown[i], long(next)) << "the band reached the pane";
    const bool last = long(next) == height;
    EXPECT_EQ(heard.enabled[i], last);
    EXPECT_EQ(heard.captions[i], std::to_string(last ? 100 : next * 100 / height) + "%");
  }
  EXPECT_EQ(long(next), height);

  for (int pass = 0; pass < 50 && LWindow::FindWindowByID(kProgressID); ++pass) s->Pump(1);
  EXPECT_EQ(LWindow::FindWindowByID(kProgressID), nullptr) << "closed at the idle time";
  EXPECT_TRUE(w->IsEnabled());
  EXPECT_EQ(LCommander::GetTarget(), target) << "the keyboard target comes back";
  EXPECT_TRUE(w->PreviewImageFileExists(1));

  w->Show();
  w->Activate();
  s->Pump(2);
  EXPECT_TRUE(s->MatchesGolden(w, "core/mainwindow/tests/golden/first_preview_of_the_chart"));
}

// The scanner goes away after the first band of a second preview: the run
// ends in an error, the rows shown stay, the driver is to be closed and the
// window is usable meanwhile.
TEST_F(PreviewRoad, AScannerLostMidPreviewEndsTheRunAndMarksTheDriverForExit) {
  SetCap(kCapPreviewCropType, 2);
  SetCap(kCapPreviewType, 0);
  ASSERT_NE(Build(), nullptr);
  RowsHeard first(w, s.get());
  for (int pass = 0; pass < 20000 && !first.Ended(); ++pass) {
    s->Pump(1);
    CThread::Yield();
  }
  ASSERT_TRUE(first.Ended());
  for (int pass = 0; pass < 50 && LWindow::FindWindowByID(kProgressID); ++pass) s->Pump(1);
  const size_t alerts = s->Alerts().size();

  // The disconnect comes with the second band's rows.
  class LoseScanner : public RowsHeard {
   public:
    using RowsHeard::RowsHeard;
    void HandleMessage(SInt32 message, unsigned long p1, unsigned long p2) override {
      RowsHeard::HandleMessage(message, p1, p2);
      if (message == kMsgPreviewRows && bands.size() == 1) lose();
    }
    std::function<void()> lose;
  } second(w, s.get());
  second.lose = [&] { emu->DisconnectAt(1); };
  s->Answer(1);
  w->OnPreview(false);
  for (int pass = 0; pass < 20000 && !second.Ended(); ++pass) {
    s->Pump(1);
    CThread::Yield();
  }
  ASSERT_TRUE(second.Ended());
  ASSERT_GE(second.bands.size(), 2u);
  EXPECT_NE(iop->GetScanner()->GetScanError(), noErr);
  ASSERT_NE(Access::Preview(w), nullptr) << "the rows shown stay";
  EXPECT_EQ(Access::RowsShown(w), long(second.bands[0].second));
  EXPECT_TRUE(w->IsEnabled());
  EXPECT_EQ(Access::RunFlags(w), 0u);
  for (int pass = 0; pass < 50 && s->Alerts().size() == alerts; ++pass) s->Pump(1);
  EXPECT_GT(s->Alerts().size(), alerts) << "the person is told";
  EXPECT_TRUE(CIop::GetExitDriverFlag());
}

}  // namespace
