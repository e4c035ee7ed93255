#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tools/devscan/PngWriter.h"
#include "tools/vxzoom/PngReader.h"
#include "tools/vxzoom/VxZoom.h"

namespace {

namespace fs = std::filesystem;

fs::path Scratch() {
  fs::path dir = fs::path(std::getenv("TMPDIR")) / "vxzoom";
  fs::create_directories(dir);
  return dir;
}

// A width x height image whose sample (x, y, c) is given by `value`.
template <typename F>
void WritePng(const fs::path& path, uint32_t width, uint32_t height, int channels, int bits,
              F value) {
  PngWriter w;
  ASSERT_TRUE(w.Open(path, width, height, channels, bits, 300)) << w.error();
  const int bytes = bits / 8;
  std::vector<uint8_t> row(size_t(width) * channels * bytes);
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x)
      for (int c = 0; c < channels; ++c) {
        uint32_t v = value(x, y, c);
        uint8_t* at = row.data() + (size_t(x) * channels + c) * bytes;
        if (bytes == 2) {
          uint16_t s = uint16_t(v);
          std::memcpy(at, &s, 2);
        } else {
          *at = uint8_t(v);
        }
      }
    ASSERT_TRUE(w.WriteRow(row.data()));
  }
  ASSERT_TRUE(w.Close()) << w.error();
}

std::vector<uint32_t> ReadSamples(const fs::path& path, PngReader& r) {
  EXPECT_TRUE(r.Open(path.string())) << r.error();
  std::vector<uint8_t> row(r.rowBytes());
  std::vector<uint32_t> samples;
  for (uint32_t y = 0; y < r.height(); ++y) {
    EXPECT_TRUE(r.ReadRow(row.data()));
    for (size_t i = 0; i < row.size(); i += r.bits() / 8) {
      uint16_t s = row[i];
      if (r.bits() == 16) std::memcpy(&s, &row[i], 2);
      samples.push_back(s);
    }
  }
  return samples;
}

TEST(VxZoom, ReducesAndEnlargesKeepingTheLayout) {
  const fs::path in = Scratch() / "in.png", out = Scratch() / "out.png";
  struct Case {
    int channels, bits;
    long width, height;
  };
  for (const Case& c : {Case{3, 16, 4, 2}, Case{1, 8, 40, 30}, Case{3, 8, 3, 25}}) {
    SCOPED_TRACE(testing::Message() << c.channels << "x" << c.bits);
    const uint32_t top = c.bits == 16 ? 65535 : 255;
    WritePng(in, 8, 6, c.channels, c.bits, [&](uint32_t, uint32_t, int ch) { return top - ch; });
    std::string error;
    ASSERT_EQ(vxzoom::Zoom(in.string(), c.width, c.height, out.string(), error), 0) << error;
    PngReader r;
    auto samples = ReadSamples(out, r);
    EXPECT_EQ(r.width(), uint32_t(c.width));
    EXPECT_EQ(r.height(), uint32_t(c.height));
    EXPECT_EQ(r.channels(), c.channels);
    EXPECT_EQ(r.bits(), c.bits);
    // A flat image stays flat, channel by channel.
    for (size_t i = 0; i < samples.size(); ++i)
      ASSERT_EQ(samples[i], top - uint32_t(i % c.channels)) << i;
    EXPECT_FALSE(fs::exists(out.string() + ".partial"));
  }
}

TEST(VxZoom, AHalvedGradientAveragesItsPairs) {
  const fs::path in = Scratch() / "ramp.png", out = Scratch() / "half.png";
  WritePng(in, 8, 1, 1, 8, [](uint32_t x, uint32_t, int) { return x * 10; });
  std::string error;
  ASSERT_EQ(vxzoom::Zoom(in.string(), 4, 1, out.string(), error), 0) << error;
  PngReader r;
  EXPECT_EQ(ReadSamples(out, r), (std::vector<uint32_t>{5, 25, 45, 65}));
}

TEST(VxZoom, ADamagedInputLeavesTheOldOutputWhole) {
  const fs::path in = Scratch() / "cut.png", out = Scratch() / "kept.png";
  WritePng(in, 64, 64, 3, 8,
           [](uint32_t x, uint32_t y, int c) { return (x * 7 + y * 3 + c) & 255; });
  fs::resize_file(in, fs::file_size(in) / 2);
  { std::ofstream(out) << "old"; }
  std::string error;
  EXPECT_EQ(vxzoom::Zoom(in.string(), 10, 10, out.string(), error), 1);
  EXPECT_FALSE(error.empty());
  std::ifstream kept(out);
  std::string text((std::istreambuf_iterator<char>(kept)), {});
  EXPECT_EQ(text, "old");
  EXPECT_FALSE(fs::exists(out.string() + ".partial"));

  { std::ofstream(in) << "not a png at all"; }
  EXPECT_EQ(vxzoom::Zoom(in.string(), 10, 10, out.string(), error), 1);
  EXPECT_NE(error.find("not a PNG"), std::string::npos) << error;
  EXPECT_EQ(vxzoom::Zoom((Scratch() / "missing.png").string(), 10, 10, out.string(), error), 1);
}

TEST(VxZoom, SizesAreWholePositiveNumbers) {
  long w = 0, h = 0;
  EXPECT_TRUE(vxzoom::ParseSize("640x480", w, h));
  EXPECT_EQ(w, 640);
  EXPECT_EQ(h, 480);
  for (const char* bad : {"0x10", "10x0", "-5x5", "5x-5", "10", "10x", "x10", "10x10x", "axb",
                          "99999999999x1", " 5x5", "5x 5"})
    EXPECT_FALSE(vxzoom::ParseSize(bad, w, h)) << bad;
}

}  // namespace
