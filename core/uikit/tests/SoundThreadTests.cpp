// The scan-finished sound's player on the silent output: its limit, its
// stop on a new file, two players at once, and files it cannot play.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/uikit/CSoundThread.h"
#include "platform/movies/Movies.h"
#include "platform/testsupport/WaveFile.h"
#include "platform/uitest/TestSession.h"

namespace {

namespace fs = std::filesystem;

class SoundThread : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("vxsound-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    // Clears the recorded main thread before a test makes its players.
    CThread::SetMainThreadID(kNoThreadID);
  }
  void TearDown() override {
    CThread::CleanupThreads();
    fs::remove_all(dir_);
  }

  // A declared length other than 0 makes the header claim a length that the data need not have.
  // The cut short case below writes 0.25 seconds under a declared 20.
  FSSpec Wave(const std::string& name, double seconds, double declared = 0) {
    vx::testsupport::WriteWave((dir_ / name).string(), seconds, declared);
    return FileAt(name);
  }
  FSSpec FileAt(const std::string& name) {
    FSSpec fss{};
    vx::FSSpecFromPath((dir_ / name).string(), &fss);
    return fss;
  }
  // Threads here are cooperative, so the player moves on only while this loop yields. A stopped
  // player is suspended, not gone: it can be resumed for another pass, and the test still has to
  // call DeleteThread.
  static void RunToSuspension(CSoundThread* player) {
    player->Resume();
    while (player->GetState() != kStoppedThreadState) CThread::Yield();
  }
  // In ticks, 60 to the second: the limit of 300 passed to the players is 5 seconds.
  static UInt32 Length(const kit::MovieRecord& r) { return r.endTick - r.startTick; }

  kit::TestSession s;
  fs::path dir_;
};

TEST_F(SoundThread, APlayEndsAtItsLimitOrWhenTheSoundIsDone) {
  struct Case {
    double seconds;
    UInt32 atLeast;
    bool finished;
  };
  // The 30 second sound is cut at the limit of 300 ticks and counts as unfinished. The 2 second
  // one ends by itself after 120.
  for (const Case c : {Case{30, 300, false}, Case{2, 120, true}}) {
    SCOPED_TRACE(c.seconds);
    // The records and counters keep growing over both cases, so each case compares with what it
    // found at its start.
    const size_t before = kit::PlayedMovies().size();
    const int entered = kit::MoviesEntered();
    auto* player = new CSoundThread(Wave("tone.wav", c.seconds), 300);
    RunToSuspension(player);
    ASSERT_EQ(kit::PlayedMovies().size(), before + 1);
    const kit::MovieRecord& r = kit::PlayedMovies().back();
    EXPECT_FALSE(r.audible);
    EXPECT_EQ(r.finished, c.finished);
    // Playing goes in steps, so the length is allowed 3 ticks less and 6 more: 297 to 306 for the
    // long sound, 117 to 126 for the short one.
    EXPECT_GE(Length(r), c.atLeast - 3);
    EXPECT_LE(Length(r), c.atLeast + 6);
    EXPECT_EQ(kit::MoviesEntered(), entered + 1);
    EXPECT_EQ(kit::MoviesLeft(), entered + 1);
    player->DeleteThread();
  }
}

// An MP3 (written here by the decoder's own library) plays to its end: its
// frames are decoded and its duration read from them.
TEST_F(SoundThread, AnMp3PlaysToItsEnd) {
  SF_INFO info{};
  info.samplerate = 44100;
  info.channels = 1;
  info.format = SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
  SNDFILE* out = sf_open((dir_ / "song.MP3").c_str(), SFM_WRITE, &info);
  // A libsndfile built without an MP3 encoder cannot make the input, which says nothing about the
  // player, so the test is skipped.
  if (!out) GTEST_SKIP() << "this libsndfile writes no MP3: " << sf_strerror(nullptr);
  std::vector<short> tone(2 * 44100);
  // A square wave that changes sign every 50 samples, about 441 Hz, over 88200 samples or 120
  // ticks.
  for (size_t i = 0; i < tone.size(); ++i) tone[i] = short((i / 50) % 2 ? 6000 : -6000);
  sf_write_short(out, tone.data(), sf_count_t(tone.size()));
  // Closing writes out what the encoder still holds; before that the file is not complete enough
  // to play.
  sf_close(out);

  auto* player = new CSoundThread(FileAt("song.MP3"), 300);
  RunToSuspension(player);
  ASSERT_FALSE(kit::PlayedMovies().empty());
  const kit::MovieRecord& r = kit::PlayedMovies().back();
  EXPECT_TRUE(r.finished);
  // MP3 stores whole frames of 1152 samples, about 1.6 ticks each at this rate, so the duration
  // need not be exactly 120.
  EXPECT_NEAR(double(r.durationTicks), 120.0, 3.0);
  EXPECT_GE(Length(r), 117u);
  EXPECT_LE(Length(r), 126u);
  player->DeleteThread();
}

TEST_F(SoundThread, ANewFileStopsThePlayAtItsNextStepAndTheNextPassPlaysIt) {
  auto* player = new CSoundThread(Wave("long.wav", 30), 300);
  player->Resume();
  // Ten turns are enough for the player to open the file and start, and far too few to reach the
  // limit.
  for (int i = 0; i < 10; ++i) CThread::Yield();
  ASSERT_EQ(kit::PlayedMovies().size(), 1u);
  player->SetPlayInfo(Wave("short.wav", 1), 300);
  EXPECT_EQ(player->GetState(), kStoppedThreadState) << "it returns once the player suspended";
  // A copy, so that the record added by the second play cannot disturb it.
  const kit::MovieRecord first = kit::PlayedMovies()[0];
  EXPECT_FALSE(first.finished);
  // Far below the limit of 300, so it was the new file that ended the play.
  EXPECT_LT(Length(first), 40u);

  RunToSuspension(player);
  ASSERT_EQ(kit::PlayedMovies().size(), 2u);
  EXPECT_EQ(kit::PlayedMovies()[1].path, (dir_ / "short.wav").string());
  EXPECT_TRUE(kit::PlayedMovies()[1].finished);
  player->DeleteThread();
}

TEST_F(SoundThread, TwoPlayersEnterMovieServicesOnceAndTheLastOneLeavesThem) {
  // The preview is a second shorter than the scan sound. That leaves a stretch in which one player
  // has stopped and the other still plays, where leaving movie services too early would show.
  auto* preview = new CSoundThread(Wave("a.wav", 1), 300);
  auto* scan = new CSoundThread(Wave("b.wav", 2), 300);
  preview->Resume();
  scan->Resume();
  bool leftWhileOnePlayed = false;
  while (preview->GetState() != kStoppedThreadState || scan->GetState() != kStoppedThreadState) {
    CThread::Yield();
    if (preview->GetState() == kStoppedThreadState && scan->GetState() != kStoppedThreadState &&
        kit::MoviesLeft() != 0)
      leftWhileOnePlayed = true;
  }
  EXPECT_EQ(kit::PlayedMovies().size(), 2u);
  EXPECT_EQ(kit::MoviesEntered(), 1);
  EXPECT_EQ(kit::MoviesLeft(), 1);
  EXPECT_FALSE(leftWhileOnePlayed);
  // The players share this count; it is back at zero once both have stopped.
  EXPECT_EQ(CSoundThread::sReference.Get(), 0);
  preview->DeleteThread();
  scan->DeleteThread();
}

TEST_F(SoundThread, AFileItCannotPlayEndsThePassQuietly) {
  // The length is given because the text holds zero bytes; without it the string would end after
  // "MThd". The result is a MIDI header with no track behind it.
  std::ofstream(dir_ / "tune.mid", std::ios::binary)
      << std::string("MThd\0\0\0\6\0\0\0\1\0\x60", 14);
  std::ofstream(dir_ / "noise.wav", std::ios::binary) << "RIFF garbage";
  struct Case {
    const char* name;
    FSSpec file;
    size_t movies;
  };
  // The first three never become a movie, so no record is added. The wave cut short does start and
  // leaves one.
  for (const Case& c :
       {Case{"MIDI", FileAt("tune.mid"), 0}, Case{"missing", FileAt("gone.wav"), 0},
        Case{"damaged", FileAt("noise.wav"), 0}, Case{"cut short", Wave("cut.wav", 0.25, 20), 1}}) {
    SCOPED_TRACE(c.name);
    const size_t before = kit::PlayedMovies().size();
    auto* player = new CSoundThread(c.file, 300);
    RunToSuspension(player);
    EXPECT_EQ(kit::PlayedMovies().size(), before + c.movies);
    // A quarter of a second is 15 ticks, while the header's 20 seconds would have run into the
    // limit of 300.
    if (c.movies) EXPECT_LT(Length(kit::PlayedMovies().back()), 30u) << "it ends with its data";
    EXPECT_EQ(kit::MoviesLeft(), kit::MoviesEntered());
    EXPECT_TRUE(s.Alerts().empty());
    player->DeleteThread();
  }
}

}  // namespace
