// The base curves a preview is rendered with when automatic tone is off lie
// in the parameter database's file slot: another light path's lookup loads
// its own file there, and the next render must not read the old one.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <vector>

#include "core/device/ParamDB.h"
#include "core/image/CImage.h"
#include "core/image/ColorMasking.h"
#include "core/image/UImage.h"
#include "core/image/tests/ImageTestSupport.h"
#include "platform/classlib/LGWorld.h"

using imagetest::R;

namespace {

constexpr UInt32 kColourCurvesBytes = 3 * kGammaCurveEntries * 2;

class BaseGammaReload : public imagetest::DriverTest {
 protected:
  void SetUp() override {
    DriverTest::SetUp();
    UImage::Initialize();
  }
  void TearDown() override {
    delete db_;
    UImage::Terminate();
    DriverTest::TearDown();
  }

  // A file of the given bytes in the driver folder, registered under one key.
  void AddFile(const char* name, std::vector<UInt8> bytes, SInt16 id, UInt32 flags) {
    std::ofstream(driverFolder / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    SPDBDesc d;
    d.type = kPDBMatchIdValue;
    d.id = id;
    d.value = 2;  // colour
    d.flags = flags;
    d.fileName[0] = UInt8(std::strlen(name));
    std::memcpy(d.fileName + 1, name, d.fileName[0]);
    d.size = UInt32(bytes.size());
    d.swap = kPDBSwap16;
    db_->AddData(d);
  }

  CParamDB* db_ = nullptr;
};

TEST_F(BaseGammaReload, ARenderAfterAnotherFileTookTheSlotReadsTheCurvesAgain) {
  db_ = new CParamDB;
  // Reflective base curves: every entry the same mid value, big-endian.
  std::vector<UInt8> curves(kColourCurvesBytes);
  for (size_t i = 0; i < curves.size(); i += 2) curves[i] = 0x80, curves[i + 1] = 0;
  AddFile("Base.dat", curves, 0, 0x8);
  // Film's soft masking lives in a file of its own in the same slot.
  std::vector<UInt8> masking(kMaskingRecordSize, 0);
  masking[0] = 0x03, masking[1] = 0xE8;                // red kept: 1000
  masking[27 * 2] = 0x03, masking[27 * 2 + 1] = 0xE8;  // scale 1000
  AddFile("Film.dat", masking, 1, kSoftMaskingFlag);

  std::vector<UInt8> rows(4 * 4 * 3, 0x20);
  auto image = std::make_unique<CImage>(R(0, 0, 4, 4), 75, 8, 3, 0, kImageReflective, 0);
  image->SetRawData(0, 4, rows.data());
  ASSERT_FALSE(image->IsStadMode());
  ASSERT_EQ(image->ImageProcessing(0, 4, true, true), noErr);
  UInt8 first[4];
  std::memcpy(first, image->GetImage()->GetPixelAddr(1, 1), 4);

  ASSERT_NE(UImage::GetSoftMaskingData(1, 0, 2, 0), nullptr);
  ASSERT_EQ(image->ImageProcessing(0, 4, true, true), noErr);
  UInt8 again[4];
  std::memcpy(again, image->GetImage()->GetPixelAddr(1, 1), 4);
  EXPECT_EQ(std::memcmp(first, again, 4), 0);
}

}  // namespace
