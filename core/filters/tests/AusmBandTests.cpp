/*
 * Drives the unsharp mask's band interface with synthetic images and checks when rows come out,
 * not only what they hold. The module keeps a single open run as shared state, so AusmInit, a
 * series of AusmExec calls and AusmEnd must follow one another. OpenRun ties that sequence to a
 * scope, and its Exec wraps one band call in buffers of its own. Rows handed in may be held back,
 * then released by later calls, including calls with no rows. The later tests check that refused
 * calls and a failed open leave that state intact.
 */
#include <gtest/gtest.h>

#include <random>

#include "core/filters/tests/AusmFixture.h"
#include "platform/memory/Memory.h"

using namespace ausmtest;

namespace {

// An open run over `image` with the settings of `entry`, closed at the end.
struct OpenRun {
  std::vector<UInt8> container;
  // Members initialise in this order, so the container, parameters and image record are all ready
  // when the constructor body opens the run.
  tagAUSM_PARAM param = Reflective();
  tagAUSM_IMAGE_INFO info;
  UInt8 status;

  OpenRun(const Entry& entry, const Image& image)
      : container(Container([&] {
          Block k;
          k.entries = {entry};
          return k;
        }())),
        info(image.Info()) {
    // A constructor cannot use ASSERT, so the status is kept and each test checks it before
    // calling Exec.
    status = AusmInit(container.data(), UInt32(container.size()), Product(), &param, &info, &info);
  }
  // Runs on an early return from a failed ASSERT too; a run left open would make the next AusmInit
  // answer kAusmBadState.
  ~OpenRun() { AusmEnd(); }

  // One call: `rows` rows of `image` from `first`, into a destination of
  // `room` rows. Answers the status; the rows written land in `out`.
  UInt8 Exec(const Image& image, UInt32 first, UInt32 rows, UInt32 room, tagAUSM_IMAGE_INFO* out,
             std::vector<UInt8>* written = nullptr) {
    tagAUSM_IMAGE_INFO band = info;
    band.height = rows;
    // An empty call still gets a one-row source, so the pointer passed is not null.
    std::vector<UInt8> src(size_t(std::max<UInt32>(rows, 1)) * info.rowBytes, 0);
    // first must be below image.height, or the unsigned subtraction wraps. Rows asked for past the
    // end stay zero: 13 rows of a 12-row image copy 12.
    const UInt32 have = std::min(rows, image.height - first);
    std::memcpy(src.data(), &image.bytes[size_t(first) * info.rowBytes], have * info.rowBytes);
    const std::vector<UInt8> before = src;
    std::vector<UInt8> dst(size_t(room) * info.rowBytes, 0);
    const UInt8 st =
        AusmExec(src.data(), UInt32(src.size()), &band, dst.data(), UInt32(dst.size()), out);
    EXPECT_EQ(src, before) << "the caller's source was written";
    if (written) *written = dst;
    return st;
  }
};

}  // namespace

TEST(AusmBands, BothStagesOffReturnEachBand) {
  const Image in = TestImage(23, 40, 3, 16);
  OpenRun run(Settings(15, 1, false, false), in);
  ASSERT_EQ(run.status, kAusmOK);
  std::mt19937 random(3);
  for (UInt32 y = 0; y < in.height;) {
    // Draws heights from 0 to 5, so empty bands occur in mid-image too; the fixed seed repeats the
    // same split on each run.
    const UInt32 h = std::min<UInt32>(random() % 6, in.height - y);
    tagAUSM_IMAGE_INFO out{};
    std::vector<UInt8> dst;
    ASSERT_EQ(run.Exec(in, y, h, std::max<UInt32>(h, 1), &out, &dst), kAusmOK);
    EXPECT_EQ(out.height, h);
    EXPECT_EQ(out.width, in.width);
    EXPECT_EQ(out.rowBytes, in.rowBytes);
    EXPECT_EQ(out.channels, 3);
    EXPECT_EQ(out.bits, 16);
    EXPECT_EQ(out.xResolution, 600u);
    // Three channels of two bytes make 6 bytes a pixel; bytes past the pixels are not compared.
    for (UInt32 r = 0; r < h; ++r)
      EXPECT_EQ(0,
                std::memcmp(&dst[r * in.rowBytes], &in.bytes[(y + r) * in.rowBytes], in.width * 6));
    y += h;
  }
}

// Rows leave once the rows their taps reach below have arrived; after the
// last row, empty calls let the held rows out one destination-load at a time.
TEST(AusmBands, HeldRowsAndFlush) {
  const Image in = TestImage(40, 50, 1, 8);
  for (bool seep : {false, true}) {
    SCOPED_TRACE(seep ? "with pre-filter" : "unsharp only");
    OpenRun run(Settings(160, 1, seep), in);
    ASSERT_EQ(run.status, kAusmOK);
    const UInt32 held = seep ? 16 + 16 : 16;  // bottom extents of the stages
    tagAUSM_IMAGE_INFO out{};
    UInt32 delivered = 0;
    for (UInt32 y = 0; y < in.height; ++y) {
      ASSERT_EQ(run.Exec(in, y, 1, 1, &out), kAusmOK);
      // With 16 rows held, the call for y = 15 gives nothing and y = 16 releases row 0; with both
      // stages on, the first row leaves at y = 32.
      EXPECT_EQ(out.height, y + 1 > held ? 1u : 0u) << y;
      delivered += out.height;
      if (y == 20) {  // an empty call before the end lets nothing new out
        ASSERT_EQ(run.Exec(in, 0, 0, 1, &out), kAusmOK);
        EXPECT_EQ(out.height, 0u);
      }
    }
    EXPECT_EQ(delivered, in.height - held);
    // 16 or 32 rows are still waiting here, so the five-row destination is what limits this call.
    ASSERT_EQ(run.Exec(in, 0, 0, 5, &out), kAusmOK);
    EXPECT_EQ(out.height, 5u);
    delivered += 5;
    while (delivered < in.height) {
      ASSERT_EQ(run.Exec(in, 0, 0, 1, &out), kAusmOK);
      ASSERT_EQ(out.height, 1u);
      ++delivered;
    }
    // Once everything is delivered, a further empty call succeeds and gives no rows.
    ASSERT_EQ(run.Exec(in, 0, 0, 1, &out), kAusmOK);
    EXPECT_EQ(out.height, 0u);
  }
}

// An image shorter than the extents: nothing is held once its last row is in.
TEST(AusmBands, ShortImageHoldsNothingAtTheEnd) {
  const Image in = TestImage(30, 7, 1, 16);
  OpenRun run(Settings(160, 0, false), in);
  ASSERT_EQ(run.status, kAusmOK);
  tagAUSM_IMAGE_INFO out{};
  ASSERT_EQ(run.Exec(in, 0, 6, 6, &out), kAusmOK);
  EXPECT_EQ(out.height, 0u);
  // The last row completes the reach of all seven rows at once, so one row in needs room for seven
  // out.
  ASSERT_EQ(run.Exec(in, 6, 1, 7, &out), kAusmOK);
  EXPECT_EQ(out.height, 7u);
}

TEST(AusmBands, CallErrorsChangeNothing) {
  const Image in = TestImage(16, 12, 1, 8);
  Image expected;
  Block k;
  k.entries = {Settings(30, 1, true)};
  // The reference is made before OpenRun because two runs cannot be open together.
  ASSERT_EQ(RunImage(Container(k), Reflective(), in, &expected, OneRow), kAusmOK);

  OpenRun run(Settings(30, 1, true), in);
  ASSERT_EQ(run.status, kAusmOK);
  tagAUSM_IMAGE_INFO info = in.Info();
  EXPECT_EQ(AusmInit(run.container.data(), UInt32(run.container.size()), Product(), &run.param,
                     &info, &info),
            kAusmBadState);
  tagAUSM_IMAGE_INFO out{};
  EXPECT_EQ(run.Exec(in, 0, 13, 13, &out), kAusmBadHeight);  // taller than the image
  EXPECT_EQ(run.Exec(in, 0, 2, 1, &out), kAusmBufferTooSmall);
  // Each case spoils a valid one-row record. A changed channel count or depth is reported as bad
  // row bytes, and two resolutions of 300 agree with each other but not with the run's 600.
  struct Case {
    std::function<void(tagAUSM_IMAGE_INFO&)> set;
    UInt8 status;
  } cases[] = {
      {[](auto& b) { b.width = 15; }, kAusmBadWidth},
      {[](auto& b) { b.rowBytes += 1; }, kAusmBadRowBytes},
      {[](auto& b) { b.channels = 3; }, kAusmBadRowBytes},
      {[](auto& b) { b.bits = 16; }, kAusmBadRowBytes},
      {[](auto& b) { b.xResolution = b.yResolution = 300; }, kAusmBadXResolution},
      {[](auto& b) { b.yResolution = 300; }, kAusmResolutionsDiffer},
  };
  std::vector<UInt8> buffer(4 * in.rowBytes);
  for (const Case& c : cases) {
    tagAUSM_IMAGE_INFO band = in.Info();
    band.height = 1;
    c.set(band);
    EXPECT_EQ(AusmExec(buffer.data(), UInt32(buffer.size()), &band, buffer.data(),
                       UInt32(buffer.size()), &out),
              c.status);
  }
  tagAUSM_IMAGE_INFO band = in.Info();
  band.height = 1;
  EXPECT_EQ(AusmExec(nullptr, 100, &band, buffer.data(), UInt32(buffer.size()), &out),
            kAusmBadState);
  EXPECT_EQ(AusmExec(buffer.data(), UInt32(buffer.size()), &band, nullptr, 100, &out),
            kAusmBadState);
  EXPECT_EQ(AusmExec(buffer.data(), in.rowBytes - 1, &band, buffer.data(), 100, &out),
            kAusmBufferTooSmall);

  // The run goes on as if the failed calls had not been made; the band
  // record may receive the output.
  Image got(in.width, in.height, 1, 8, in.rowBytes - in.width);
  UInt32 rows = 0;
  // The 20 extra empty calls flush the held rows, and the bound ends the loop if they never come.
  for (UInt32 y = 0; y < in.height + 20 && rows < in.height; ++y) {
    tagAUSM_IMAGE_INFO b = in.Info();
    b.height = y < in.height ? 1 : 0;
    std::vector<UInt8> src(in.rowBytes), dst(in.rowBytes);
    if (b.height) std::memcpy(src.data(), &in.bytes[y * in.rowBytes], in.rowBytes);
    // b is both input and result, so afterwards its height counts the rows written, not those
    // supplied; it is rebuilt for each call.
    ASSERT_EQ(AusmExec(src.data(), UInt32(src.size()), &b, dst.data(), UInt32(dst.size()), &b),
              kAusmOK);
    if (b.height) std::memcpy(&got.bytes[rows++ * in.rowBytes], dst.data(), in.rowBytes);
  }
  ASSERT_EQ(rows, in.height);
  EXPECT_TRUE(got.SamePixels(expected));
  tagAUSM_IMAGE_INFO extra = in.Info();
  extra.height = 1;
  // All 12 rows have been taken, so even one more is refused.
  EXPECT_EQ(AusmExec(buffer.data(), UInt32(buffer.size()), &extra, buffer.data(),
                     UInt32(buffer.size()), &out),
            kAusmBadHeight);  // more rows than the image has
}

TEST(AusmBands, ClosedRunRefusesCalls) {
  // Needs no run open, which holds because OpenRun closes its own.
  tagAUSM_IMAGE_INFO band{8, 8, 1, 300, 300, 1, 8}, out{};
  std::vector<UInt8> buffer(64);
  EXPECT_EQ(AusmExec(buffer.data(), 64, &band, buffer.data(), 64, &out), kAusmBadState);
  EXPECT_EQ(AusmEnd(), kAusmBadState);
}

TEST(AusmBands, OutOfMemoryLeavesTheModuleClosed) {
  const Image in = TestImage(16, 12, 3, 8);
  for (bool seep : {false, true}) {
    Block k;
    k.entries = {Settings(30, 0, seep)};
    const std::vector<UInt8> container = Container(k);
    tagAUSM_IMAGE_INFO info = in.Info();
    const tagAUSM_PARAM param = Reflective();
    vx::SetTempFreeMem(0);  // one allocation per store: the heap's
    vx::FailNextAllocations(1);
    EXPECT_EQ(AusmInit(container.data(), UInt32(container.size()), Product(), &param, &info, &info),
              kAusmNoMemory);
    // Lifts the limit before the retry below, which must succeed with the same container and
    // parameters.
    vx::ResetTempFreeMem();
    EXPECT_EQ(AusmEnd(), kAusmBadState);
    Image out;
    EXPECT_EQ(RunImage(container, param, in, &out, OneRow), kAusmOK);
  }
}
