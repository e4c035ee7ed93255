/*
 * Checks the row-by-row image resampler against hand-worked values and against a second, slower
 * computation of the same scaling. Resample drives the real open, send, read and close sequence,
 * while Reference builds the expected image from the weights MakeAxis derives for each axis.
 * Source rows go in one at a time, and each send reports how many destination rows can be read
 * before the next send is accepted. The remaining tests look at the step tables, the status codes,
 * calls in the wrong order and failed allocations.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "core/image/Resampling.h"
#include "platform/memory/Memory.h"

namespace {

// Runs a whole image through a resampler and checks the calling protocol on
// the way: every destination row is read as soon as it is ready.
template <typename S>
std::vector<S> Resample(const std::vector<S>& src, int sw, int sh, int dw, int dh, int bits,
                        std::vector<int>* readyAfter = nullptr) {
  kZoomInfo* z = nullptr;
  EXPECT_EQ(kImg_ZoomOpen(&z, dw, dh, sw, sh, bits), 0);
  if (!z) return {};
  const int ch = bits == 24 || bits == 48 ? 3 : 1;
  // The filler, cut to 0xAA for bytes, makes a sample the resampler never wrote stand out in the
  // comparison.
  std::vector<S> out(size_t(dw) * dh * ch, S(0xAAAA));
  int delivered = 0;
  for (int r = 0; r < sh; ++r) {
    SInt32 ready = -1;
    EXPECT_EQ(kImg_ZoomSend(z, src.data() + size_t(r) * sw * ch, &ready), 0);
    if (readyAfter) readyAfter->push_back(ready);
    // A read lowers the ready count, so the loop drains the finished rows before the next send,
    // which would otherwise be refused with 769.
    while (ready > 0) {
      EXPECT_LT(delivered, dh);
      // Keeps a wrong ready count from writing past the end of the output.
      if (delivered >= dh) break;
      EXPECT_EQ(kImg_ZoomRead(z, out.data() + size_t(delivered) * dw * ch, &ready), 0);
      ++delivered;
    }
  }
  EXPECT_EQ(delivered, dh);
  EXPECT_EQ(kImg_ZoomClose(&z), 0);
  EXPECT_EQ(z, nullptr);
  return out;
}

// One axis of the scaling, derived from the geometry rather than from the
// step tables: for each destination pixel, the source pixels and weights,
// and the axis' divisor.
struct Axis {
  std::vector<std::vector<std::pair<int, UInt64>>> taps;
  UInt64 divisor = 1;
};

// Maps n source pixels onto m destination pixels. Reducing weighs by covered area, enlarging
// interpolates between two neighbours with weights that add up to 65536, and equal sizes copy.
Axis MakeAxis(int n, int m) {
  Axis a;
  a.taps.resize(m);
  if (m < n) {
    // Area weights: how much of destination pixel i's span [i*n, (i+1)*n)
    // covers source pixel j's span [j*m, (j+1)*m).
    a.divisor = UInt64(n);
    for (int i = 0; i < m; ++i)
      for (int j = 0; j < n; ++j) {
        // Both grids are scaled to n*m units so that the overlaps are whole numbers. For 3 to 2,
        // destination 0 spans [0,3) and takes 2 units of source 0 and 1 of source 1, which adds up
        // to the divisor 3.
        long lo = std::max<long>(long(i) * n, long(j) * m);
        long hi = std::min<long>(long(i + 1) * n, long(j + 1) * m);
        if (hi > lo) a.taps[i].push_back({j, UInt64(hi - lo)});
      }
  } else if (m > n) {
    a.divisor = 65536;
    for (int i = 0; i < m; ++i) {
      if (n == 1) {
        a.taps[i] = {{0, 65536}};
        continue;
      }
      // First and last pixels of both rows coincide, so destination i lies at i*(n-1)/(m-1). For 2
      // to 4, pixel 1 lies at 1/3 and gets the weights 43691 and 21845.
      long t = long(i) * (n - 1);
      int k = int(t / (m - 1));
      long r = t % (m - 1);
      UInt64 w = UInt64(r) * 65536 / UInt64(m - 1);
      // An exact hit needs one tap only. The last destination pixel ends here too, where k + 1
      // would lie past the source.
      if (r == 0)
        a.taps[i] = {{k, 65536}};
      else
        a.taps[i] = {{k, 65536 - w}, {k + 1, w}};
    }
  } else {
    for (int i = 0; i < m; ++i) a.taps[i] = {{i, 1}};
  }
  return a;
}

// The exact result of the two axes, with the one rounding (or the two, when
// the divisors cannot be folded into one) the resampler promises.
template <typename S>
std::vector<S> Reference(const std::vector<S>& src, int sw, int sh, int dw, int dh, int bits) {
  const int ch = bits == 24 || bits == 48 ? 3 : 1;
  // Largest product of divisors, plus one, whose sum over full-scale samples fits 32 bits: 65536 *
  // 65535 and 16777216 * 255 are both below 2^32.
  const UInt64 limit = bits == 16 || bits == 48 ? 65537 : 16777217;
  Axis x = MakeAxis(sw, dw), y = MakeAxis(sh, dh);
  // The product is taken modulo 2^32. Enlarging on both axes gives 65536 * 65536, which becomes 0
  // and so selects the two separate divisions.
  const UInt64 product = (x.divisor * y.divisor) & 0xFFFFFFFFu;
  const bool folded = product != 0 && product < limit;
  std::vector<S> out(size_t(dw) * dh * ch);
  for (int i = 0; i < dh; ++i)
    for (int j = 0; j < dw; ++j)
      for (int c = 0; c < ch; ++c) {
        UInt64 sum = 0;
        for (auto [row, wy] : y.taps[i]) {
          UInt64 rowSum = 0;
          for (auto [col, wx] : x.taps[j]) rowSum += wx * src[(size_t(row) * sw + col) * ch + c];
          // The early division drops the fraction of every row sum, so its place in the sequence
          // affects the result.
          if (!folded) rowSum /= x.divisor;
          sum += wy * rowSum;
        }
        out[(size_t(i) * dw + j) * ch + c] = S(sum / (folded ? product : y.divisor));
      }
  return out;
}

TEST(Resampling, EnlargingTwoPixelsToFour) {
  kZoomInfo* z = nullptr;
  ASSERT_EQ(kImg_ZoomOpen(&z, 4, 1, 2, 1, 8), 0);
  // Group 0 is empty; group 1 holds all four pairs.
  const std::vector<SInt32> steps{0, 4, 65536, 0, 43691, 21845, 21846, 43690, 0, 65536};
  // After the two group counts come the weight pairs, one for each destination pixel.
  EXPECT_EQ(std::vector<SInt32>(z->hTable, z->hTable + steps.size()), steps);
  UInt8 row[2] = {0, 255}, out[4] = {};
  SInt32 ready = 0;
  ASSERT_EQ(kImg_ZoomSend(z, row, &ready), 0);
  ASSERT_EQ(ready, 1);
  ASSERT_EQ(kImg_ZoomRead(z, out, &ready), 0);
  EXPECT_EQ(ready, 0);
  // Results are truncated: 255 * 21845 / 65536 is 84.99 and gives 84, and 255 * 43690 / 65536 is
  // 169.99 and gives 169.
  EXPECT_EQ(std::vector<int>(out, out + 4), (std::vector<int>{0, 84, 169, 255}));
  kImg_ZoomClose(&z);
}

TEST(Resampling, ReducingThreePixelsToTwo) {
  kZoomInfo* z = nullptr;
  ASSERT_EQ(kImg_ZoomOpen(&z, 2, 1, 3, 1, 8), 0);
  const std::vector<SInt32> steps{0, 2, 0, 1, 1, 1, 1, 0};
  EXPECT_EQ(std::vector<SInt32>(z->hTable, z->hTable + 8), steps);
  kImg_ZoomClose(&z);
  // (2*30 + 60) / 3 is 40 and (60 + 2*90) / 3 is 80.
  EXPECT_EQ(Resample<UInt8>({30, 60, 90}, 3, 1, 2, 1, 8), (std::vector<UInt8>{40, 80}));
}

TEST(Resampling, FiveRowsToTwoCarryTheMiddleRow) {
  kZoomInfo* z = nullptr;
  ASSERT_EQ(kImg_ZoomOpen(&z, 1, 2, 1, 5, 8), 0);
  const std::vector<SInt32> steps{0, 2, 1, 1, 2, 1, 2, 0};
  EXPECT_EQ(std::vector<SInt32>(z->vTable, z->vTable + 8), steps);
  kImg_ZoomClose(&z);
  std::vector<int> ready;
  // (2*10 + 2*20 + 30) / 5 and (30 + 2*40 + 2*50) / 5
  EXPECT_EQ(Resample<UInt8>({10, 20, 30, 40, 50}, 1, 5, 1, 2, 8, &ready),
            (std::vector<UInt8>{18, 42}));
  // The third row completes the first output row and also opens the second, which is ready only
  // after the fifth.
  EXPECT_EQ(ready, (std::vector<int>{0, 0, 1, 0, 1}));
}

TEST(Resampling, EqualSizesCopyRowByRow) {
  std::vector<UInt16> src{0, 1, 65535, 7, 8, 9, 100, 200, 300, 65534, 2, 3};
  std::vector<int> ready;
  EXPECT_EQ(Resample<UInt16>(src, 2, 2, 2, 2, 48, &ready), src);
  EXPECT_EQ(ready, (std::vector<int>{1, 1}));
}

TEST(Resampling, EnlargingInHeightWaitsForTheSecondRow) {
  std::vector<int> ready;
  auto out = Resample<UInt8>({0, 100}, 1, 2, 1, 5, 8, &ready);
  // Even the output row that equals the first source row is held back until the second has
  // arrived; then all five are ready at once.
  EXPECT_EQ(ready, (std::vector<int>{0, 5}));
  EXPECT_EQ(out, (std::vector<UInt8>{0, 25, 50, 75, 100}));
}

TEST(Resampling, OnePixelOrOneRowSourcesAreCopied) {
  EXPECT_EQ(Resample<UInt8>({7, 8, 9}, 1, 1, 3, 2, 24),
            (std::vector<UInt8>{7, 8, 9, 7, 8, 9, 7, 8, 9, 7, 8, 9, 7, 8, 9, 7, 8, 9}));
  EXPECT_EQ(Resample<UInt16>({65535, 3}, 2, 1, 2, 3, 16),
            (std::vector<UInt16>{65535, 3, 65535, 3, 65535, 3}));
}

TEST(Resampling, MatchesTheExactWeightsForAnySizes) {
  // A fixed seed repeats the same 160 geometries on every run, 40 for each depth.
  std::mt19937 rng(7100);
  const int bitsList[] = {8, 16, 24, 48};
  for (int round = 0; round < 160; ++round) {
    int bits = bitsList[round % 4];
    int sw = 1 + int(rng() % 23), sh = 1 + int(rng() % 23);
    int dw = 1 + int(rng() % 23), dh = 1 + int(rng() % 23);
    SCOPED_TRACE(testing::Message()
                 << bits << " bits " << sw << "x" << sh << " -> " << dw << "x" << dh);
    const int ch = bits == 24 || bits == 48 ? 3 : 1;
    const UInt32 top = bits == 16 || bits == 48 ? 65535 : 255;
    if (bits == 8 || bits == 24) {
      std::vector<UInt8> src(size_t(sw) * sh * ch);
      // At least a quarter of the samples are at full scale, which pushes the sums towards their
      // upper limit.
      for (auto& v : src) v = UInt8(rng() % 4 == 0 ? top : rng() % (top + 1));
      ASSERT_EQ(Resample(src, sw, sh, dw, dh, bits), Reference(src, sw, sh, dw, dh, bits));
    } else {
      std::vector<UInt16> src(size_t(sw) * sh * ch);
      for (auto& v : src) v = UInt16(rng() % 4 == 0 ? top : rng() % (top + 1));
      ASSERT_EQ(Resample(src, sw, sh, dw, dh, bits), Reference(src, sw, sh, dw, dh, bits));
    }
  }
}

TEST(Resampling, WhiteStaysWhiteAtTheLargestScales) {
  // The largest reductions the 32-bit sums allow, on all-white rows.
  std::vector<UInt16> white16(65536, 65535);
  // The sum reaches 65536 * 65535 = 4294901760, just under 2^32, and must divide back to exactly
  // 65535.
  EXPECT_EQ(Resample(white16, 65536, 1, 3, 1, 16), (std::vector<UInt16>(3, 65535)));
  std::vector<UInt16> column(3, 65535);
  EXPECT_EQ(Resample(column, 1, 3, 1, 1000, 16), (std::vector<UInt16>(1000, 65535)));
}

TEST(Resampling, RefusedOpens) {
  struct Case {
    SInt32 dw, dh, sw, sh, bits, status;
  };
  // Status 1776 answers sizes below 1 and other depths; 1777 answers a source side above 65536 at
  // 16 or 48 bits, or above 16777216 at 8 bits. A 65536 x 65536 source is accepted because each
  // axis is within the limit by itself.
  const Case cases[] = {
      {0, 1, 1, 1, 8, 1776},      {1, 0, 1, 1, 8, 1776},       {1, 1, 0, 1, 8, 1776},
      {1, 1, 1, 0, 8, 1776},      {-5, 1, 1, 1, 8, 1776},      {1, 1, 1, -1, 8, 1776},
      {1, 1, 1, 1, 32, 1776},     {1, 1, 1, 1, 1, 1776},       {1, 1, 65537, 1, 16, 1777},
      {1, 1, 1, 65537, 48, 1777}, {1, 1, 65536, 65536, 16, 0}, {1, 1, 16777217, 1, 8, 1777},
      {1, 1, 16777216, 1, 24, 0}, {10, 10, 100000, 1, 24, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.dw << "x" << c.dh << " <- " << c.sw << "x" << c.sh << " at " << c.bits);
    // Starting from a non-null pointer shows that a refused open clears it.
    kZoomInfo* z = reinterpret_cast<kZoomInfo*>(16);
    EXPECT_EQ(kImg_ZoomOpen(&z, c.dw, c.dh, c.sw, c.sh, c.bits), c.status);
    EXPECT_EQ(z == nullptr, c.status != 0);
    kImg_ZoomClose(&z);
  }
}

TEST(Resampling, CallsOutOfOrderChangeNothing) {
  kZoomInfo* z = nullptr;
  ASSERT_EQ(kImg_ZoomOpen(&z, 2, 2, 2, 2, 8), 0);
  UInt8 row[2] = {1, 2}, other[2] = {9, 9}, out[2] = {};
  SInt32 ready = 0;
  EXPECT_EQ(kImg_ZoomRead(z, out, &ready), 769);  // nothing ready yet
  ASSERT_EQ(kImg_ZoomSend(z, row, &ready), 0);
  EXPECT_EQ(kImg_ZoomSend(z, other, &ready), 769);  // a row is still ready
  EXPECT_EQ(z->rowsReceived, 1u);
  ASSERT_EQ(kImg_ZoomRead(z, out, &ready), 0);
  // Still the first row's value: the refused send has not overwritten the waiting row with 9s.
  EXPECT_EQ(out[0], 1);
  EXPECT_EQ(out[1], 2);
  ASSERT_EQ(kImg_ZoomSend(z, row, &ready), 0);
  ASSERT_EQ(kImg_ZoomRead(z, out, &ready), 0);
  EXPECT_EQ(kImg_ZoomSend(z, row, &ready), 769);  // past the source height
  EXPECT_EQ(kImg_ZoomSend(nullptr, row, &ready), 769);
  EXPECT_EQ(kImg_ZoomRead(nullptr, out, &ready), 769);
  kImg_ZoomClose(&z);
  EXPECT_EQ(kImg_ZoomClose(nullptr), 0);
  EXPECT_EQ(kImg_ZoomClose(&z), 0);
}

TEST(Resampling, ShortMemoryLeavesNothing) {
  vx::SetTempFreeMem(0);  // one allocation per block
  kZoomInfo* z = reinterpret_cast<kZoomInfo*>(16);
  vx::FailNextAllocations(1);
  EXPECT_EQ(kImg_ZoomOpen(&z, 4, 4, 8, 8, 24), 769);
  EXPECT_EQ(z, nullptr);
  // The hooks are undone first, so that the next refusal can come only from the size.
  vx::FailNextAllocations(0);
  vx::ResetTempFreeMem();
  // Rows too long for a block's 32-bit size.
  z = reinterpret_cast<kZoomInfo*>(16);
  EXPECT_EQ(kImg_ZoomOpen(&z, 0x40000000, 1, 1, 1, 8), 769);
  EXPECT_EQ(z, nullptr);
}

TEST(Resampling, ReadWithAStepPlacesEachPixel) {
  kZoomInfo* z = nullptr;
  ASSERT_EQ(kImg_ZoomOpen(&z, 2, 1, 2, 1, 24), 0);
  UInt8 row[6] = {1, 2, 3, 4, 5, 6}, out[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  SInt32 ready = 0;
  kImg_ZoomSend(z, row, &ready);
  // Starting at byte 1 with a step of 4 leaves the first byte of each four-byte pixel untouched,
  // giving the layout 0, R, G, B.
  ASSERT_EQ(kImg_ZoomRead2(z, out + 1, 4, &ready), 0);
  EXPECT_EQ(std::vector<int>(out, out + 8), (std::vector<int>{0, 1, 2, 3, 0, 4, 5, 6}));
  kImg_ZoomClose(&z);
  EXPECT_STREQ(kErr_Text(1777), "scale too large for the 32-bit sums");
}

}  // namespace
