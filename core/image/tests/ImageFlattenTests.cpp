/*
 * Checks the flattened form of a CImage: its exact size, its big-endian layout, the round trip
 * through UnflattenImage and the refusal of blocks that are damaged or carry an unknown tag or
 * version. The tests give small images known rows, flatten them through the fixture's helper, then
 * read bytes at fixed offsets or build a new image from the block. UnflattenImage picks a creator
 * by the tag in the first four bytes, so the fixture registers one before each test.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "core/image/CImage.h"
#include "core/image/tests/ImageTestSupport.h"
#include "platform/classlib/LGWorld.h"

using imagetest::ImageCacheTest;
using imagetest::Pattern;
using imagetest::R;

namespace {

// Gives the tests the offscreen the chain would draw.
class TestImage : public CImage {
 public:
  using CImage::CImage;
  using CImage::RestoreOffscreen;
};

class FlattenTest : public ImageCacheTest {
 protected:
  void SetUp() override {
    ImageCacheTest::SetUp();
    CImage::Register(kImageClassTag, &CImage::CreateImage);
  }

  // Flatten returns the size needed when given null, and writes the block and returns 0 when given
  // a buffer. The buffer starts out holding fill, so a byte left unwritten keeps that value.
  std::vector<char> Flatten(CImage& image, char fill = 0) {
    std::vector<char> block(image.Flatten(nullptr), fill);
    EXPECT_EQ(image.Flatten(block.data()), 0u);
    return block;
  }
};

// Reads four bytes as a big-endian number: 00 00 12 34 gives 0x1234. Going through UInt8 keeps
// bytes of 0x80 and above from being sign-extended. The caller keeps at + 3 inside the block.
UInt32 Big32(const std::vector<char>& b, size_t at) {
  const auto* p = reinterpret_cast<const UInt8*>(b.data()) + at;
  return (UInt32(p[0]) << 24) | (UInt32(p[1]) << 16) | (UInt32(p[2]) << 8) | p[3];
}

}  // namespace

TEST_F(FlattenTest, SizeCoversHeaderToneRowsOffscreenAndRestoration) {
  CImage bare(R(0, 0, 0, 0), 75, 8, 3, 0, kImageReflective, 0);
  // Empty bounds mean no rows, which leaves the fixed parts: 0xC009C (786588) bytes before the
  // tone record plus the 6720-byte restoration block.
  EXPECT_EQ(bare.Flatten(nullptr), 793308u);

  TestImage image(R(0, 0, 50, 100), 75, 8, 3, 0, kImageReflective, 0);
  auto rows = Pattern(100, 50, 3, 1);
  image.SetRawData(0, 50, rows.data());
  image.RestoreOffscreen(rows.data());
  std::vector<UInt8> tone(444, 1);
  image.SetToneInfo(tone.data(), 444);
  EXPECT_EQ(image.Flatten(nullptr), 0xC009Cu + 444 + 15000 + 15000 + 6720);
  auto block = Flatten(image);
  EXPECT_EQ(0, std::memcmp(block.data() + 0xC009C + 444 + 6720, rows.data(), rows.size()));
  EXPECT_EQ(Big32(block, 0), kImageClassTag);
  EXPECT_EQ(Big32(block, 4), kFlattenVersion);
}

TEST_F(FlattenTest, SixteenBitSamplesAreStoredBigEndian) {
  CImage image(R(0, 0, 1, 1), 75, 16, 1, 0, kImageReflective, 0);
  UInt16 sample = 0x1234;
  image.SetRawData(0, 1, &sample);
  auto block = Flatten(image);
  // Without a tone record the restoration block starts at 0xC009C, and the sample follows its 6720
  // bytes. The high byte must come first whatever the host's byte order.
  const auto* p = reinterpret_cast<const UInt8*>(block.data()) + 0xC009C + 6720;
  EXPECT_EQ(p[0], 0x12);
  EXPECT_EQ(p[1], 0x34);
}

TEST_F(FlattenTest, RestoredImageHasTheSameRowsOffscreenAndSettings) {
  TestImage image(R(10, 20, 40, 60), 150, 16, 3, 1, kImageFilm, 1);
  auto rows = Pattern(40, 30, 3, 2);
  image.SetRawData(0, 30, rows.data());
  // The raw rows are 40 wide and 30 high; rotation 1 is a quarter turn, so the offscreen is 30
  // wide and 40 high.
  auto rgb = Pattern(30, 40, 3, 1);
  image.RestoreOffscreen(rgb.data());
  image.SetThreshold(77, false);
  image.SetImageHeight(12);
  image.SetPurItemID(3);
  image.SetOutItemID(4, false);
  image.SetInputResolution(600);
  image.SwapOutputItemWH();
  image.ScaleChange();
  image.SetScale(250);
  image.SetSelectInfo(TRect<double>(1.5, 2.5, 30.25, 20.75));
  image.SetSavedRect(R(1, 2, 3, 4));
  std::vector<UInt8> tone(444);
  for (size_t i = 0; i < tone.size(); ++i) tone[i] = UInt8(i);
  image.SetToneInfo(tone.data(), 444);
  auto stad = std::vector<UInt16>(3 * kGammaCurveEntries, 0x5151);
  image.SetSTADGamma(stad.data());
  // A purged image must still flatten with its rows, and the restored one must return them while
  // purged.
  image.Purge();

  auto block = Flatten(image);
  std::unique_ptr<CImage> back(CImage::UnflattenImage(block.data(), UInt32(block.size())));
  ASSERT_NE(back, nullptr);
  EXPECT_TRUE(back->IsPurged());
  std::vector<UInt8> raw(rows.size());
  back->GetRawData(raw.data(), 0, 0, 0, 0);
  EXPECT_EQ(raw, rows);
  std::vector<UInt8> shown(rgb.size());
  ASSERT_EQ(back->GetOffscreenImage(shown.data()), rgb.size());
  EXPECT_EQ(shown, rgb);
  EXPECT_EQ(back->GetRotate(), 1);
  EXPECT_EQ(back->GetImageClass(), kImageFilm);
  EXPECT_TRUE(back->GetMirror());
  EXPECT_EQ(back->GetResolution(), 150);
  EXPECT_EQ(back->GetThreshold(), 77);
  EXPECT_EQ(back->GetImageHeight(), 12);
  EXPECT_EQ(back->GetPurItemID(), 3u);
  EXPECT_EQ(back->GetOutItemID(), 4u);
  EXPECT_EQ(back->GetInputResolution(), 600);
  EXPECT_TRUE(back->GetOutputSwapMode());
  EXPECT_EQ(back->GetScale(), 250u);
  EXPECT_EQ(back->GetSelectInfo(), TRect<double>(1.5, 2.5, 30.25, 20.75));
  EXPECT_EQ(back->GetSavedRect().right, 4);
  ASSERT_NE(back->GetToneInfo(), nullptr);
  EXPECT_EQ(0, std::memcmp(back->GetToneInfo(), tone.data(), 444));
  UInt16* curves[3];
  back->GetSTADGamma(&curves[0], &curves[1], &curves[2]);  // STAD mode off: base curves
  back->UseSTADGamma(true);
  EXPECT_EQ(CImage::GetSharedSTADGamma()[99], 0x5151);
  EXPECT_FALSE(back->IsDirty());
}

TEST_F(FlattenTest, ReservedBytesAreZeroWhateverTheBufferHeld) {
  CImage image(R(0, 0, 3, 3), 75, 8, 1, 0, kImageReflective, 0);
  std::vector<UInt8> rows(9, 5);
  image.SetRawData(0, 3, rows.data());
  // The two fills differ in every bit, so a byte that Flatten skipped would make the blocks
  // unequal.
  EXPECT_EQ(Flatten(image, char(0xAA)), Flatten(image, char(0x55)));
  auto block = Flatten(image, char(0xAA));
  EXPECT_EQ(block[34], 0);
  EXPECT_EQ(block[0xC009C + 100], 0);  // restoration block, none written
}

TEST_F(FlattenTest, RegistryKeepsTheFirstCreatorAndRefusesUnknownTags) {
  static int calls = 0;
  CImage::Register(Fcc("Tst1"), [](Ptr, UInt32) -> CImage* {
    ++calls;
    return nullptr;
  });
  CImage::Register(Fcc("Tst1"), [](Ptr block, UInt32 length) -> CImage* {
    return CImage::CreateImage(block, length);
  });
  CImage image(R(0, 0, 2, 2), 75, 8, 1, 0, kImageReflective, 0);
  auto block = Flatten(image);
  std::vector<char> tagged = block;
  std::memcpy(tagged.data(), "Tst1", 4);
  EXPECT_EQ(CImage::UnflattenImage(tagged.data(), UInt32(tagged.size())), nullptr);
  EXPECT_EQ(calls, 1);

  std::memcpy(tagged.data(), "FImg", 4);
  auto before = tagged;
  EXPECT_EQ(CImage::UnflattenImage(tagged.data(), UInt32(tagged.size())), nullptr);

  std::vector<char> versioned = block;
  versioned[7] = 3;  // another version
  EXPECT_EQ(CImage::UnflattenImage(versioned.data(), UInt32(versioned.size())), nullptr);
}

// A damaged preview file is refused before anything is converted or read.
TEST_F(FlattenTest, DamagedBlocksAreRefusedUntouched) {
  CImage image(R(0, 0, 20, 30), 75, 8, 3, 0, kImageReflective, 0);
  auto rows = Pattern(30, 20, 3, 1);
  image.SetRawData(0, 20, rows.data());
  auto block = Flatten(image);

  // Each case overwrites the byte at the given offset and passes length as the block's size. A
  // value of 0 means no overwrite, so the two cut cases differ only in length.
  struct Damage {
    const char* what;
    size_t at;
    UInt8 value;
    size_t length;
  } cases[] = {
      {"cut short", 0, 0, block.size() - 1},
      {"cut in the header", 0, 0, 100},
      {"bits 12", 19, 12, block.size()},
      {"samples 2", 23, 2, block.size()},
      {"bounds wider than the block", 15, 0x7F, block.size()},
      {"inverted bounds", 12, 0x80, block.size()},
      {"rotation 7", 51, 7, block.size()},
      {"raw flag 2", 32, 2, block.size()},
      {"tone record too long", 90, 0x02, block.size()},
  };
  // The bounds are 16-bit numbers from offset 8: top, left, bottom, right. 0x7F at 15 makes the
  // width 127 instead of 30, so the rows would need 20 x 127 x 3 = 7620 bytes where 1800 are
  // stored; 0x80 at 12 makes the bottom negative, above the top.
  for (const auto& c : cases) {
    std::vector<char> damaged = block;
    if (c.value) damaged[c.at] = char(c.value);
    // Copied after the damage, so the comparison catches changes made by UnflattenImage itself,
    // such as a field converted in place before the refusal.
    auto before = damaged;
    EXPECT_EQ(CImage::UnflattenImage(damaged.data(), UInt32(c.length)), nullptr) << c.what;
    EXPECT_EQ(damaged, before) << c.what;
  }
  std::unique_ptr<CImage> good(CImage::UnflattenImage(block.data(), UInt32(block.size())));
  EXPECT_NE(good, nullptr);
}

TEST_F(FlattenTest, FlatteningAHiddenImageShowsIt) {
  CImage image(R(0, 0, 2, 2), 75, 8, 1, 0, kImageFilm, 0);
  std::vector<UInt8> rows(4, 3);
  image.SetRawData(0, 2, rows.data());
  image.ConvertColor(kColorModeBlackWhite, false);
  image.SetVisible(false);
  image.RotateImage(1, true);  // put off while hidden
  EXPECT_EQ(image.GetImage(), nullptr);
  // The helper asks for the size first and writes second. The image ends up shown and drawn, yet
  // byte 33 must still report no offscreen, to agree with the size already given.
  auto block = Flatten(image);
  EXPECT_TRUE(image.IsVisible());
  EXPECT_NE(image.GetImage(), nullptr);
  EXPECT_EQ(block[33], 0) << "no offscreen when the size was taken";
}
