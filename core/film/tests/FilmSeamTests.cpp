// Film frame scanning is missing: each way into it ends in its own error,
// never in an image or a worker that seems to work.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "core/base/CThread.h"
#include "core/film/CFImage.h"
#include "core/film/CFIop.h"
#include "core/film/CThumbnailThread.h"
#include "core/film/tests/support/FilmTestSupport.h"
#include "core/image/tests/ImageTestSupport.h"
#include "platform/classlib/LBroadcaster.h"
#include "platform/testsupport/ThrownCode.h"

namespace {

// The base fixture is set up first and torn down last, so threads left by a test are cleaned up
// while the image cache fixture still stands.
class FilmSeamTest : public imagetest::ImageCacheTest {
 protected:
  void SetUp() override {
    ImageCacheTest::SetUp();
    CThread::SetMainThreadID();
  }
  void TearDown() override {
    CThread::CleanupThreads();
    ImageCacheTest::TearDown();
  }
};

// The calls that throw go through one table, whose names label a failure; the two LivePreview
// forms are checked apart because they return the code.
TEST_F(FilmSeamTest, NoFilmImageOrFilmScanInfoCanBeMade) {
  filmtest::TestFilmImage frame(Rect{0, 0, 20, 30});
  CFIop iop;
  const std::pair<const char*, std::function<void()>> calls[] = {
      {"film image",
       [] {
         // The delete matters only if the call stops throwing: the test then fails without leaking
         // the image.
         delete new CFImage(Rect{0, 0, 20, 30}, 75, 8, 3, 0, kImageFilm, 0);
       }},
      {"flattened film image", [] { delete CFImage::CreateImage(nullptr, 0); }},
      {"copy of a frame",
       [&] {
         delete frame.CFImage::CopyImage(Rect{0, 0, 10, 10});
       }},
      {"film scan information", [&] { iop.SetFilmScanInfo(nullptr); }},
  };
  for (const auto& [name, call] : calls)
    EXPECT_EQ(vx::ThrownCode(call), kErrFilmFramesUnavailable) << name;
  const Rect area{0, 0, 10, 10};
  // The qualified name bypasses virtual dispatch; a plain call would reach the double's override,
  // which answers noErr by default.
  EXPECT_EQ(frame.CFImage::LivePreview(area, nullptr), kErrFilmFramesUnavailable);
  EXPECT_EQ(frame.CFImage::LivePreview(area, true, nullptr, true), kErrFilmFramesUnavailable);
}

// With a film unit the main window registers the film creator: a film image
// in a preview file then stops with the same error.
TEST_F(FilmSeamTest, FlattenedFilmImageStopsWithTheFilmError) {
  CImage plain(Rect{0, 0, 6, 8}, 75, 8, 3, 0, kImageFilm, 0);
  // Called with null, Flatten answers the size the block needs; the second call fills the block
  // and answers 0.
  std::vector<char> block(plain.Flatten(nullptr));
  ASSERT_EQ(plain.Flatten(block.data()), 0u);
  const UInt8 tag[] = {'F', 'I', 'm', 'g'};
  // The block begins with its class tag, so overwriting four bytes turns a valid plain image into
  // one that is routed to the film creator. They are copied as single bytes to keep their order
  // the same on any host.
  std::memcpy(block.data(), tag, sizeof tag);
  CImage::Register(kFilmImageClassTag, &CFImage::CreateImage);
  EXPECT_EQ(
      vx::ThrownCode([&] { delete CImage::UnflattenImage(block.data(), UInt32(block.size())); }),
      kErrFilmFramesUnavailable);
  // The registration outlasts this test, so it is taken back; the check above is an EXPECT, so
  // this line is reached even when the code differs.
  CImage::Register(kFilmImageClassTag, nullptr);
}

TEST_F(FilmSeamTest, WorkerIsMadeSuspendedButCannotBeConfiguredOrResumed) {
  auto* worker = new CThumbnailThread(5, 0x20000);
  EXPECT_EQ(worker->GetState(), kStoppedThreadState);
  SThumbnailParam param{};
  EXPECT_EQ(vx::ThrownCode([&] { worker->SetThumbnailParam(param); }), kErrFilmFramesUnavailable);
  EXPECT_EQ(vx::ThrownCode([&] { worker->Resume(); }), kErrFilmFramesUnavailable);
  CThread::Yield();  // still stopped: nothing runs
  EXPECT_EQ(worker->GetState(), kStoppedThreadState);
  // Called directly on the test's own thread, so a body that looped would hang here.
  worker->Run();  // unconfigured, its body has nothing to do and returns
  worker->DeleteThread();
}

TEST_F(FilmSeamTest, FilmImageKeepsItsExposureSettingsAndTheClassWideQualityFlag) {
  filmtest::TestFilmImage frame(Rect{0, 0, 20, 30});
  EXPECT_TRUE(frame.GetAGMode());
  EXPECT_EQ(frame.GetMERatio(), 100);
  frame.SetAGMode(false);
  frame.SetMERatio(140);
  frame.SetIsNegativeFilm(true);
  EXPECT_FALSE(frame.GetAGMode());
  EXPECT_EQ(frame.GetMERatio(), 140);
  EXPECT_TRUE(frame.IsNegativeFilm());

  // The flag belongs to the class and outlives the image, so the value found is put back for later
  // tests.
  const Boolean saved = CFImage::GetHQMode();
  CFImage::SetHQMode(true);
  EXPECT_TRUE(CFImage::GetHQMode());
  CFImage::SetHQMode(false);
  EXPECT_FALSE(CFImage::GetHQMode());
  CFImage::SetHQMode(saved);

  // The auto-gain record: its 21 values big-endian, the spare word as it stands.
  tagsAgParameter record{};
  // Each word has two different bytes, from 0x0102 up to 0x162C in the spare word at index 21, so
  // a missing swap or one too many shows up.
  for (int i = 0; i < 22; ++i) record.words[i] = UInt16(0x0102 * (i + 1));
  frame.SetAGData(record);
  tagsAgParameter stored{};
  frame.GetAGData(stored);
  CFImage::GetAGDataSwapHostToBig(&stored);
  const auto* bytes = reinterpret_cast<const UInt8*>(stored.words);
  // On a little-endian host 0x0102 lies in memory as 02 01, and the swap makes it 01 02.
  EXPECT_EQ(bytes[0], 0x01);
  EXPECT_EQ(bytes[1], 0x02);
  EXPECT_EQ(stored.words[21], record.words[21]);
  CFImage::SetAGDataSwapBigToHost(&stored);
  // Compares the whole record, so the second swap must restore all 21 values and leave the spare
  // word alone.
  EXPECT_EQ(std::memcmp(&stored, &record, sizeof record), 0);
}

// The doubles stand where the window expects the film unit's objects.
TEST_F(FilmSeamTest, DoublesRecordWhatTheWindowHandsThem) {
  struct Listener : LListener {
    void ListenToMessage(MessageT message, void*) override { heard.push_back(message); }
    std::vector<MessageT> heard;
  } listener;
  auto* worker = new filmtest::TestThumbnailThread;
  worker->AddListener(&listener);
  SThumbnailParam param{};
  param.xResolution = 300;
  worker->SetThumbnailParam(param);
  worker->Resume();
  // Broadcasts at once from the test's thread; the worker needs no turn, as the double's Resume
  // only counts.
  worker->Deliver(Fcc("TmCt"), nullptr);
  ASSERT_EQ(worker->params.size(), 1u);
  EXPECT_EQ(worker->params[0].xResolution, 300u);
  EXPECT_EQ(worker->resumes, 1);
  EXPECT_EQ(listener.heard, (std::vector<MessageT>{Fcc("TmCt")}));
  worker->DeleteThread();

  filmtest::TestFilmImage frame(Rect{0, 0, 20, 30});
  CImage* asImage = &frame;
  EXPECT_EQ(dynamic_cast<CFImage*>(asImage), &frame);
  // Neither the double's default answer nor the film error, so getting it back proves the override
  // ran.
  frame.livePreviewAnswer = -108;
  EXPECT_EQ(frame.LivePreview(Rect{1, 2, 3, 4}, nullptr), -108);
  ASSERT_EQ(frame.livePreviews.size(), 1u);
  // Rect's fields run top, left, bottom, right, so the fourth value is the right edge.
  EXPECT_EQ(frame.livePreviews[0].right, 4);
}

}  // namespace
