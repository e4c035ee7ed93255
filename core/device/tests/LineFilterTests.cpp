/*
 * Feeds small images line by line through the filter and compares the result with values worked by
 * hand or with a slow convolution that handles one sample at a time. RunFilter plays the device
 * scanner: it sends the lines in order, then calls on without new input until the lines held back
 * have come out. Reference computes the same picture directly from the kernel. The kImg_ functions
 * below CFilter are also called on their own, for line counts, edge divisors and misuse codes.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "core/device/LineFilter.h"
#include "platform/testsupport/ProcessorLevelScope.h"

namespace {

// The worked numbers below rest on this kernel: 6 in the centre and 1 for each of the eight
// neighbours, 14 in all.
const FilterParam& Smooth() { return sFilterParam[0].kernel; }

// Runs an image through CFilter as the device scanner does: every line in
// order, then the filter's tail without new input.
std::vector<std::uint8_t> RunFilter(const std::vector<std::uint8_t>& image, long width, long height, long bpp,
                                    const FilterParam& kernel, std::vector<int>* released = nullptr) {
  const long bytes = width * bpp;
  CFilter filter;
  EXPECT_EQ(filter.Initialize(SFilterImageInfo{UInt32(bytes), UInt32(width), UInt32(height), UInt32(bpp), &kernel}),
            noErr);
  std::vector<std::uint8_t> out;
  std::vector<std::uint8_t> line(static_cast<size_t>(bytes));
  for (long y = 0; y < height; ++y) {
    std::memcpy(line.data(), image.data() + y * bytes, size_t(bytes));
    unsigned long count = 1;
    // The filter works in place: line goes in as the new row and comes back as a finished one, so
    // the source row is copied first. count goes in as 1 and comes back as the lines released.
    EXPECT_EQ(filter.DoExecuteFilter(line.data(), &count), noErr);
    if (released) released->push_back(int(count));
    if (count) out.insert(out.end(), line.begin(), line.end());
  }
  while (long(out.size()) < height * bytes) {
    unsigned long count = 1;
    EXPECT_EQ(filter.DoExecuteFilter(line.data(), &count), noErr);
    // A filter that releases too little would loop here forever; leaving early gives a short
    // result that fails the caller's comparison.
    if (!count) break;
    out.insert(out.end(), line.begin(), line.end());
  }
  return out;
}

// The same convolution, one sample at a time.
template <typename T>
std::vector<std::uint8_t> Reference(const std::vector<std::uint8_t>& image, long width, long height, long bpp,
                                    const FilterParam& k) {
  const long channels = bpp / long(sizeof(T));
  const T* in = reinterpret_cast<const T*>(image.data());
  std::vector<std::uint8_t> bytes(image.size());
  T* out = reinterpret_cast<T*>(bytes.data());
  // The centre counted from one: 2 for three columns, 3 for five, so the offset c - h + 1 runs
  // from -1 to 1 or from -2 to 2.
  const long h = (k.columns + 1) / 2, v = (k.rows + 1) / 2;
  const long max = sizeof(T) == 1 ? 255 : 65535;
  for (long y = 0; y < height; ++y) {
    for (long x = 0; x < width; ++x) {
      for (long ch = 0; ch < channels; ++ch) {
        long sum = 0, div = 0;
        for (long r = 0; r < k.rows; ++r) {
          for (long c = 0; c < k.columns; ++c) {
            const long yy = y + r - (v - 1), xx = x + c - h + 1;
            // A weight that falls outside the image leaves both the sum and the divisor, so a flat
            // area keeps its value up to the border.
            if (yy < 0 || yy >= height || xx < 0 || xx >= width) continue;
            // Rows of the matrix lie kFilterMaxSize apart, however few columns the kernel has.
            const long w = k.matrix[r * kFilterMaxSize + c];
            sum += w * in[(yy * width + xx) * channels + ch];
            div += w;
          }
        }
        const long i = (y * width + x) * channels + ch;
        // A divisor of zero or less keeps the sample as it was. The division drops the fraction
        // before the limits apply.
        out[i] = div <= 0 ? in[i] : T(std::clamp(sum / div, 0L, max));
      }
    }
  }
  return bytes;
}

}  // namespace

TEST(LineFilter, SmoothsTheCentreAndItsNeighbours) {
  std::vector<std::uint8_t> image(25, 100);
  image[12] = 30;
  std::vector<int> released;
  std::vector<std::uint8_t> out = RunFilter(image, 5, 5, 1, Smooth(), &released);
  ASSERT_EQ(out.size(), 25u);
  EXPECT_EQ(out[12], 70);  // (8 x 100 + 6 x 30) / 14
  for (int at : {6, 7, 8, 11, 13, 16, 17, 18}) EXPECT_EQ(out[at], 95) << at;  // (6 x 100 + 7 x 100 + 30) / 14
  // The corner divides by the 9 of the weights inside the image; the full 14 would give 900 / 14 =
  // 64.
  EXPECT_EQ(out[0], 100);
  // The first line releases nothing, each later one line, the last two.
  EXPECT_EQ(released, (std::vector<int>{0, 1, 1, 1, 1}));
  SInt8 matrix[100];
  FilterInfo info{};
  ASSERT_EQ(kImg_FilterOpen(&info, 5, 5, 5, 1, &Smooth()), 0);
  std::uint8_t line[5] = {};
  long ready = 0;
  kImg_FilterSend(&info, line, &ready);
  // The first line cannot be finished before the one below it has arrived.
  EXPECT_EQ(ready, 0);
  kImg_FilterSend(&info, line, &ready);
  EXPECT_EQ(ready, 1);
  EXPECT_EQ(kImg_GetDivAndMatrix(&info, 0, matrix), 9);  // the corner: 6, 1, 1, 1
  EXPECT_EQ(matrix[0], 0);
  EXPECT_EQ(matrix[11], 6);
  // Pixel 2 loses only the three neighbours above it: 6 + 5 x 1 = 11.
  EXPECT_EQ(kImg_GetDivAndMatrix(&info, 2, matrix), 11);  // the top edge
  EXPECT_EQ(kImg_FilterClose(&info), 0);
}

TEST(LineFilter, ImagesOfThreeLinesOrFewerPassUnchanged) {
  for (long height : {1, 2, 3}) {
    std::vector<std::uint8_t> image(size_t(height) * 4 * 3);
    // Steps of 37 make neighbouring bytes differ, so any smoothing would show.
    for (size_t i = 0; i < image.size(); ++i) image[i] = std::uint8_t(i * 37);
    std::vector<int> released;
    EXPECT_EQ(RunFilter(image, 4, height, 3, Smooth(), &released), image) << height;
    EXPECT_EQ(released, std::vector<int>(size_t(height), 1));
  }
}

// Random images of every sample layout and awkward sizes, against the
// one-sample-at-a-time convolution, with the table's kernel and a wider one,
// through each processor level's body of the kernel.
class LineFilterLevels : public testing::TestWithParam<vx::ProcessorLevel> {};

TEST_P(LineFilterLevels, MatchesTheDirectConvolution) {
  VX_REQUIRE_PROCESSOR_LEVEL(GetParam());
  vx::ScopedProcessorLevel level(GetParam());
  FilterParam wide{5, 3, {}};
  // The top and bottom rows differ, so a kernel applied upside down would not match.
  const SInt8 rows[3][5] = {{1, 2, 3, 2, 1}, {2, 4, 9, 4, 2}, {0, 1, 1, 1, 0}};
  for (int r = 0; r < 3; ++r) std::memcpy(wide.matrix + r * kFilterMaxSize, rows[r], 5);
  std::mt19937 random(7);
  for (const FilterParam* k : {&Smooth(), static_cast<const FilterParam*>(&wide)}) {
    // Every height below is over 3, since shorter images pass unfiltered and would not match
    // Reference.
    for (long bpp : {1, 2, 3, 6}) {
      // The widest rows run the vector loops whole and leave a ragged tail.
      for (auto [width, height] : {std::pair{1L, 9L}, {2L, 4L}, {7L, 5L}, {33L, 17L}, {151L, 6L}}) {
        std::vector<std::uint8_t> image(size_t(width * height * bpp));
        for (auto& b : image) b = std::uint8_t(random());
        // Pixels of 2 and 6 bytes hold one or three 16-bit samples, those of 1 and 3 bytes 8-bit
        // ones.
        const auto want = bpp == 2 || bpp == 6 ? Reference<std::uint16_t>(image, width, height, bpp, *k)
                                               : Reference<std::uint8_t>(image, width, height, bpp, *k);
        EXPECT_EQ(RunFilter(image, width, height, bpp, *k), want)
            << "bpp " << bpp << " " << width << "x" << height << " kernel " << int(k->columns);
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Levels, LineFilterLevels, testing::ValuesIn(vx::kEveryProcessorLevel),
                         vx::ProcessorLevelTestName());

TEST(LineFilter, SixteenBitSamplesAreLimited) {
  // Only the middle row has weights, so lines do not mix: the divisor is 2 inside a line and 3 at
  // either end, where one -1 drops out.
  FilterParam sharpen{3, 3, {}};
  const SInt8 middle[3] = {-1, 4, -1};
  std::memcpy(sharpen.matrix + kFilterMaxSize, middle, 3);
  std::vector<std::uint8_t> image(6 * 3 * 5, 0);
  auto* samples = reinterpret_cast<std::uint16_t*>(image.data());
  for (int ch = 0; ch < 3; ++ch) samples[(2 * 3 + 1) * 3 + ch] = 65535;  // line 2, pixel 1
  // Channel 0 alone is bright in pixel 2 as well, which gives its channels different results at
  // the right edge.
  samples[(2 * 3 + 2) * 3] = 65535;
  std::vector<std::uint8_t> out = RunFilter(image, 3, 5, 6, sharpen);
  auto* got = reinterpret_cast<const std::uint16_t*>(out.data());
  // Without the limit, 131070 would wrap to 65534 in 16 bits.
  EXPECT_EQ(got[(2 * 3 + 1) * 3 + 1], 65535);  // 4 x 65535 / 2, limited
  EXPECT_EQ(got[(2 * 3 + 2) * 3], 65535);      // (4 x 65535 - 65535) / 3
  // The quotient is -21845, which would wrap to 43691.
  EXPECT_EQ(got[(2 * 3 + 2) * 3 + 1], 0);      // -65535 / 3, limited at 0
}

TEST(LineFilter, Misuse) {
  CFilter filter;
  std::uint8_t line[8] = {};
  unsigned long count = 1;
  EXPECT_EQ(filter.DoExecuteFilter(line, &count), kFilterMisuse);  // never opened
  // Opening succeeds here, so the refusal that follows comes from the count of 2 alone.
  EXPECT_EQ(filter.Initialize(SFilterImageInfo{8, 8, 10, 1, &Smooth()}), noErr);
  count = 2;
  EXPECT_EQ(filter.DoExecuteFilter(line, &count), kFilterMisuse);
  EXPECT_EQ(filter.Initialize(SFilterImageInfo{8, 8, 10, 4, &Smooth()}), memFullErr);  // no such pixel size
  EXPECT_EQ(filter.Initialize(SFilterImageInfo{4, 8, 10, 1, &Smooth()}), memFullErr);  // line shorter than its pixels
  FilterInfo info{};
  long n = 0;
  EXPECT_EQ(kImg_FilterSend(&info, line, &n), 2);
  EXPECT_EQ(kImg_FilterRead(&info, line, &n), 3);
  EXPECT_EQ(kImg_FilterClose(&info), 2);
}
