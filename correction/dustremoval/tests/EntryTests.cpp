// The entry: its checks, the memory plan, one pass and bands, the statuses it
// combines, cancel and progress. The detection and cover stage is replaced by
// a double that records what it receives.
#include <dirent.h>
#include <gtest/gtest.h>

#include <functional>

#include "correction/dustremoval/tests/DustFixture.h"

using namespace dusttest;

namespace {

struct StageCall {
  UInt32 lines;
  UInt16 T;
  SInt8 dy;
  double kB, m;
};

// The double: records each call, adds 1 to every visible sample unless told
// to answer a soft status, and may report progress.
struct StageDouble {
  std::vector<StageCall> calls;
  std::vector<UInt8> answers;  // per call; 0 when the list runs out
  std::function<UInt8(DustStageProgress)> during;
  static StageDouble* current;

  static UInt8 Stage(UInt8* visible, const tagDUST_IMAGE_INFO* vi, UInt8* map,
                     const tagDUST_IMAGE_INFO* mi, const UInt16* T, SInt8 dy, const double* kB,
                     double m, const tagDUST_CORRECT_PARAM*, UInt16, DustStageProgress progress) {
    StageDouble& d = *current;
    (void)map, (void)mi;
    d.calls.push_back({vi->lines, *T, dy, *kB, m});
    const size_t n = d.calls.size() - 1;
    const UInt8 answer = n < d.answers.size() ? d.answers[n] : 0;
    if (d.during) {
      const UInt8 st = d.during(progress);
      if (st) return st;
    }
    if (answer == 0) {
      const size_t bytes = size_t(vi->bytesPerLine) * vi->lines;
      for (size_t i = 0; i < bytes; ++i) visible[i] = UInt8(visible[i] + 1);
    }
    return answer;
  }
};
StageDouble* StageDouble::current = nullptr;

struct WithDouble {
  StageDouble d;
  WithDouble() {
    StageDouble::current = &d;
    SetDustCoverStage(&StageDouble::Stage);
  }
  ~WithDouble() {
    SetDustCoverStage(nullptr);
    StageDouble::current = nullptr;
  }
};

struct DustRun {
  Frame frame;
  FramePaths paths;
  std::vector<UInt8> container;
  UInt32 budget = 0x1400000;
  UInt16 level = 2;
  DustProgressProc progress = nullptr;

  explicit DustRun(const FrameSpec& frameSpec = FrameSpec{}, Record record = Record{})
      : frame(MakeFrame(frameSpec)), paths(WriteFrameFiles(frame)) {
    record.resolution = frameSpec.dpi;
    record.inverted = frameSpec.inverted;
    container = ContainerWith({record});
  }
  UInt64 Need() const {
    return UInt64(frame.vis.bytesPerLine) * frame.vis.lines +
           UInt64(frame.ir.bytesPerLine) * frame.ir.lines +
           UInt64(frame.vis.width) * frame.vis.lines;
  }
  UInt8 Execute() {
    return Murl1Execute(&paths.visibleSpec, &frame.vis, &paths.irSpec, &frame.ir, budget,
                        container.data(), UInt32(container.size()), kProduct, level, 10, progress);
  }
  std::vector<UInt8> Visible() const { return ReadBytes(paths.visible); }
};

std::vector<UInt8> PlusOne(std::vector<UInt8> v) {
  for (auto& b : v) b = UInt8(b + 1);
  return v;
}

int OpenDescriptors() {
  int n = 0;
  if (DIR* d = opendir("/proc/self/fd")) {
    while (readdir(d)) ++n;
    closedir(d);
  }
  return n;
}

// The margins of the default record: rangeY 5 at 1200 dpi, and an overlap of
// the pattern run + 4.
constexpr UInt32 kM = 5, kG = 20;

}  // namespace

TEST(DustEntry, NullArgumentsAreRefused) {
  FSSpec frameSpec{};
  tagDUST_IMAGE_INFO info{};
  const UInt8 param[4] = {};
  EXPECT_EQ(kDustNullArgument,
            Murl1Execute(nullptr, &info, &frameSpec, &info, 0, param, 4, kProduct, 0, 10, nullptr));
  EXPECT_EQ(kDustNullArgument,
            Murl1Execute(&frameSpec, nullptr, &frameSpec, &info, 0, param, 4, kProduct, 0, 10, nullptr));
  EXPECT_EQ(kDustNullArgument,
            Murl1Execute(&frameSpec, &info, nullptr, &info, 0, param, 4, kProduct, 0, 10, nullptr));
  EXPECT_EQ(kDustNullArgument,
            Murl1Execute(&frameSpec, &info, &frameSpec, nullptr, 0, param, 4, kProduct, 0, 10, nullptr));
  EXPECT_EQ(kDustNullArgument,
            Murl1Execute(&frameSpec, &info, &frameSpec, &info, 0, nullptr, 4, kProduct, 0, 10, nullptr));
}

// Checks of sizes and parameters come before any file is opened: the files
// here do not exist, so a file error would show an opening.
TEST(DustEntry, TooSmallImagesAndBadParametersBeforeOpening) {
  struct Case {
    const char* what;
    std::function<void(FrameSpec&, Record&)> change;
    UInt8 status;
  };
  const std::vector<Case> cases = {
      {"fewer than 2M + 1 lines", [](FrameSpec& f, Record&) { f.lines = 2 * kM; }, kDustTooSmall},
      {"2M + 1 lines pass the check", [](FrameSpec& f, Record&) { f.lines = 2 * kM + 1; },
       kDustFileError},
      {"narrower than t * range + 1", [](FrameSpec& f, Record&) { f.width = 2 * 5; },
       kDustTooSmall},
      {"blend off", [](FrameSpec&, Record& r) { r.irBlend = 0; }, kDustBadParameter},
      {"container", [](FrameSpec& f, Record&) { f.dpi = 2400; }, kDustSubBlock},
  };
  for (const Case& k : cases) {
    FrameSpec frameSpec;
    frameSpec.defects = false;
    frameSpec.width = 100;
    frameSpec.lines = 80;
    Record record;
    k.change(frameSpec, record);
    const UInt32 dpi = frameSpec.dpi;
    frameSpec.dpi = 1200;
    Frame f = MakeFrame(frameSpec);
    f.vis.xResolution = f.vis.yResolution = f.ir.xResolution = f.ir.yResolution = dpi;
    const auto container = ContainerWith({record});
    FSSpec missing{};
    vx::FSSpecFromPath(std::string(std::getenv("TMPDIR")) + "/missing", &missing);
    EXPECT_EQ(Murl1Execute(&missing, &f.vis, &missing, &f.ir, 0x1400000, container.data(),
                           UInt32(container.size()), kProduct, 2, 10, nullptr),
              k.status)
        << k.what;
  }
}

TEST(DustEntry, MismatchedRecordsAreRefusedBeforeOpening) {
  DustRun run;
  const auto before = run.Visible();
  tagDUST_IMAGE_INFO ir = run.frame.ir;
  --ir.width;
  EXPECT_EQ(
      Murl1Execute(&run.paths.visibleSpec, &run.frame.vis, &run.paths.irSpec, &ir, run.budget,
                   run.container.data(), UInt32(run.container.size()), kProduct, 2, 10, nullptr),
      kDustTooSmall);
  ir = run.frame.ir;
  ++ir.xPosition;
  EXPECT_EQ(
      Murl1Execute(&run.paths.visibleSpec, &run.frame.vis, &run.paths.irSpec, &ir, run.budget,
                   run.container.data(), UInt32(run.container.size()), kProduct, 2, 10, nullptr),
      kDustBadPosition);
  tagDUST_IMAGE_INFO vis = run.frame.vis;
  vis.bytesPerLine -= 1;
  EXPECT_NE(
      Murl1Execute(&run.paths.visibleSpec, &vis, &run.paths.irSpec, &run.frame.ir, run.budget,
                   run.container.data(), UInt32(run.container.size()), kProduct, 2, 10, nullptr),
      kDustOK);
  EXPECT_EQ(run.Visible(), before);
}

// Exactly the whole need runs in one pass, one byte less in bands; both give
// every row back exactly once, each band having worked on original pixels.
TEST(DustEntry, OnePassAndBandsWriteEveryRowOnce) {
  for (const FrameSpec frameSpec : {FrameSpec{}, FrameSpec{480, 360, 1200, 3, 16}}) {
    for (int shortBy : {0, 1}) {
      WithDouble stage;
      DustRun run(frameSpec);
      const auto expected = PlusOne(run.Visible());
      run.budget = UInt32(run.Need() - shortBy);
      ASSERT_EQ(run.Execute(), kDustOK) << shortBy;
      EXPECT_EQ(run.Visible(), expected) << "short by " << shortBy;
      if (shortBy == 0) {
        ASSERT_EQ(stage.d.calls.size(), 1u);
        EXPECT_EQ(stage.d.calls[0].lines, frameSpec.lines);
      } else {
        EXPECT_GE(stage.d.calls.size(), 2u);
        EXPECT_EQ(gwBandCnt, stage.d.calls.size());
      }
    }
  }
}

// Many small bands: the band rows are R + 2(M + G) but the last, which takes
// the rest.
TEST(DustEntry, ManyBandsCoverTheImage) {
  WithDouble stage;
  FrameSpec frameSpec;
  frameSpec.lines = 500;
  DustRun run(frameSpec);
  const auto expected = PlusOne(run.Visible());
  const UInt64 vb = run.frame.vis.bytesPerLine, ib = run.frame.ir.bytesPerLine, w = frameSpec.width;
  const UInt64 fixed = (3 * vb + 2 * ib + 2 * w) * (kM + kG);
  const UInt64 R = 37;
  run.budget = UInt32(fixed + R * (vb + ib + w));
  ASSERT_EQ(run.Execute(), kDustOK);
  EXPECT_EQ(run.Visible(), expected);
  const UInt64 n = (frameSpec.lines - 2 * (kM + kG) + R - 1) / R;
  ASSERT_EQ(stage.d.calls.size(), n);
  for (size_t k = 0; k + 1 < n; ++k) EXPECT_EQ(stage.d.calls[k].lines, R + 2 * (kM + kG));
  EXPECT_EQ(stage.d.calls.back().lines, frameSpec.lines - (n - 1) * R);
}

TEST(DustEntry, BudgetsTooSmallForABand) {
  WithDouble stage;
  DustRun run;
  const auto before = run.Visible();
  const UInt64 vb = run.frame.vis.bytesPerLine, ib = run.frame.ir.bytesPerLine, w = 480;
  const UInt64 fixed = (3 * vb + 2 * ib + 2 * w) * (kM + kG);
  run.budget = UInt32(fixed - 1);
  EXPECT_EQ(run.Execute(), kDustBudgetTooSmall);
  run.budget = UInt32(fixed + (kG - 1) * (vb + ib + w));  // R = G - 1
  EXPECT_EQ(run.Execute(), kDustBudgetTooSmall);
  run.budget = UInt32(fixed + kG * (vb + ib + w));  // R = G
  EXPECT_EQ(run.Execute(), kDustOK);
  EXPECT_EQ(run.Visible(), PlusOne(before));
}

TEST(DustEntry, SoftStatusesCombine) {
  struct Case {
    std::vector<UInt8> answers;
    bool bands;
    UInt8 result;
  };
  for (const Case& k : std::vector<Case>{{{2, 0}, true, kDustOK},
                                         {{3, 2}, true, kDustNoDefect},
                                         {{2, 3}, true, kDustNoDefect},
                                         {{3}, false, kDustNoInfrared}}) {
    WithDouble stage;
    stage.d.answers = k.answers;
    stage.d.answers.resize(16, k.answers.back());
    FrameSpec frameSpec;
    if (k.bands) frameSpec.lines = 2 * (kM + kG) + 2 * 40 - 10;
    DustRun run(frameSpec);
    const auto before = run.Visible();
    if (k.bands) run.budget = UInt32(run.Need() - 1);
    EXPECT_EQ(run.Execute(), k.result);
    if (k.bands) {
      EXPECT_EQ(stage.d.calls.size(), 2u);
    } else {
      EXPECT_EQ(run.Visible(), before);  // rewritten as it stands
    }
  }
}

TEST(DustEntry, FileErrors) {
  WithDouble stage;
  DustRun run;
  const int descriptors = OpenDescriptors();
  std::remove(run.paths.infrared.c_str());
  EXPECT_EQ(run.Execute(), kDustFileError);
  EXPECT_EQ(OpenDescriptors(), descriptors);  // the visible file was closed

  // Files shorter than their records: a short read is a failure, and the
  // visible file is not written.
  DustRun shortRun;
  auto cut = shortRun.frame.infrared;
  cut.resize(cut.size() - 1);
  WriteBytes(shortRun.paths.infrared, cut);
  const auto before = shortRun.Visible();
  EXPECT_EQ(shortRun.Execute(), kDustFileError);
  shortRun.budget = UInt32(shortRun.Need() - 1);
  EXPECT_EQ(shortRun.Execute(), kDustFileError);
  EXPECT_EQ(OpenDescriptors(), descriptors);
  EXPECT_EQ(shortRun.Visible(), before);
  EXPECT_TRUE(stage.d.calls.empty());
}

namespace {
int sCancelAfter = 0;
int sProgressCalls = 0;
UInt8 sCancelAnswer = 1;
std::vector<UInt8> sPercents;
UInt8 CancellingProgress(UInt8 percent) {
  sPercents.push_back(percent);
  return ++sProgressCalls > sCancelAfter ? sCancelAnswer : 0;
}
}  // namespace

// A cancel ends the run with 1 at the next progress call and leaves the bands
// already written; the framework's cancel arrives as 128.
TEST(DustEntry, CancelKeepsEarlierBands) {
  for (UInt8 answer : {UInt8(1), UInt8(128)}) {
    WithDouble stage;
    bool inSecondBand = false;
    stage.d.during = [&](DustStageProgress progress) -> UInt8 {
      if (gwBandNo == 2) {
        inSecondBand = true;
        sCancelAfter = 0;
        return progress(50) ? kDustCancelled : kDustOK;
      }
      return kDustOK;
    };
    FrameSpec frameSpec;
    frameSpec.lines = 2 * (kM + kG) + 2 * 40 - 10;
    DustRun run(frameSpec);
    const auto before = run.Visible();
    run.budget = UInt32(run.Need() - 1);
    run.progress = &CancellingProgress;
    sCancelAfter = 1 << 30;
    sProgressCalls = 0;
    sCancelAnswer = answer;
    EXPECT_EQ(run.Execute(), kDustCancelled);
    ASSERT_TRUE(inSecondBand);
    const auto after = run.Visible();
    const size_t written = size_t(run.frame.vis.bytesPerLine) * (stage.d.calls[0].lines - kM - kG);
    const size_t R = stage.d.calls[0].lines - 2 * (kM + kG);
    ASSERT_EQ(written, run.frame.vis.bytesPerLine * (R + kM + kG));
    EXPECT_TRUE(std::equal(after.begin(), after.begin() + written, PlusOne(before).begin()));
    EXPECT_TRUE(std::equal(after.begin() + written, after.end(), before.begin() + written));
  }
}

// The percentage of a stage's report: the band's share, the finished stages'
// weights and the running stage's part of its weight.
TEST(DustEntry, ProgressFollowsTheWeights) {
  sPercents.clear();
  sCancelAfter = 1 << 30;
  fnCallBackFnc = &CancellingProgress;
  gwBandCnt = 2;
  gwBandNo = 2;
  const UInt8 weights[20] = {1, 1, 0, 1, 1, 1, 2, 1, 1, 1};
  std::copy(std::begin(weights), std::end(weights), gcCallWeight);
  gwWeightTotal = 10;
  // x = 50 per band, u = 5 per weight.
  const std::pair<UInt16, UInt8> calls[] = {{0, 50}, {1, 0}, {1, 100}, {3, 50}, {6, 50}, {9, 100}};
  // A stage index skipped adds nothing: only the weight of the last one seen.
  const UInt8 expected[] = {52, 55, 60, 62, 70, 80};
  for (auto [stage, p] : calls) {
    gwCalNo = stage;
    CallBackFnc(p);
  }
  fnCallBackFnc = nullptr;
  EXPECT_EQ(sPercents, std::vector<UInt8>(std::begin(expected), std::end(expected)));
}
