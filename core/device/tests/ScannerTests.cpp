/*
 * Feeds scan parameters to the scanner base class with SetScanParam and checks the geometry,
 * threshold and row sizes that GetScanInfo returns. Other cases cover profiles, device types read
 * from resources, and the multi-crop and preview buffers. The controller pointer and the
 * second-model flag are static state, so they carry over from one test to the next unless put
 * back.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/base/BundleResources.h"
#include "core/base/ShowMessage.h"
#include "core/device/CImageBuffer.h"
#include "core/device/CScanFlow.h"
#include "core/device/CScanner.h"
#include "core/device/tests/ScannerTestSupport.h"
#include "platform/memory/Memory.h"
#include "platform/resources/Resources.h"

namespace {

// The area is in pixels at res, so a test that passes res as both device resolutions sees its
// sizes unscaled, apart from rounding to whole bytes.
SScanParam Param(double width, double height, UInt8 mode, UInt8 bits, UInt32 res = 300) {
  SScanParam p;
  p.xResolution = p.yResolution = float(res);
  p.area.SetRect(0, 0, width, height);
  p.deviceColorMode = p.colorMode = mode;
  p.deviceBitsPerPixel = p.bitsPerPixel = bits;
  return p;
}

}  // namespace

TEST(Scanner, TheControllerOwnsTheScanner) {
  // Fails if an earlier test left a controller alive, since constructing ScannerIop is what sets
  // this pointer.
  EXPECT_EQ(CIop::GetIop(), nullptr);
  ScannerIop iop;
  EXPECT_EQ(CIop::GetIop()->GetScanner(), &iop.Scanner());
}

TEST(Scanner, DeviceNameIsTheSixteenCharacterProductName) {
  TestScanner scanner;
  UInt8 name[CScanner::kDeviceNameSize + 8];
  // The filler exposes a misplaced terminator: nine characters, seven spaces and then a zero must
  // come, or an 'x' ends up in the compared string.
  std::memset(name, 'x', sizeof name);
  scanner.GetDeviceName(name);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(name)), "QLS-7100R       ");
}

TEST(Scanner, SecondModelFlag) {
  EXPECT_FALSE(CScanner::Is2ndScanner());
  CScanner::Set2ndDeviceMode(1);
  EXPECT_TRUE(CScanner::Is2ndScanner());
  // The flag is static and outlives the test, so it is put back for the tests that run later.
  CScanner::Set2ndDeviceMode(0);
  EXPECT_FALSE(CScanner::Is2ndScanner());
}

TEST(Scanner, ScanGeometryFromTheParameters) {
  TestScanner scanner;
  SScanParam p = Param(100, 50, 2, 48, 150);
  p.area.SetRect(10, 20, 110, 70);
  // The output has 150 dpi and the device 300 by 600, so x doubles and y grows fourfold: left 10
  // becomes 20, top 20 becomes 80, height 50 becomes 200. At 48 bits a pixel takes 6 bytes.
  scanner.SetScanParam(&p, false, 300, 600);
  SScanInfo info;
  scanner.GetScanInfo(&info);
  EXPECT_EQ(info.left, 20);
  EXPECT_EQ(info.top, 80);
  EXPECT_EQ(info.width, 200);
  EXPECT_EQ(info.height, 200);
  EXPECT_EQ(info.bytesPerLine, 200u * 6);
  EXPECT_EQ(info.threshold, 128);

  // Without device resolutions the scanner chooses (the base: the output's).
  scanner.SetScanParam(&p, false, 0, 600);
  scanner.GetScanInfo(&info);
  EXPECT_EQ(info.xResolution, 150u);
  EXPECT_EQ(info.width, 100);
}

TEST(Scanner, BlackAndWhiteLinesAreWholeBytes) {
  TestScanner scanner;
  SScanParam p = Param(13, 5, 0, 1);
  p.threshold = 100;
  scanner.SetScanParam(&p, false, 300, 300);
  SScanInfo info;
  scanner.GetScanInfo(&info);
  // 13 pixels at one bit round up to 2 bytes, and the width then grows to the 16 pixels those
  // bytes hold.
  EXPECT_EQ(info.bytesPerLine, 2u);
  EXPECT_EQ(info.width, 16);
  EXPECT_EQ(info.threshold, 100);
}

// With flow word 10 = 2 the device threshold is remapped; otherwise it stays.
TEST(Scanner, ThresholdRemapFollowsTheFlowRow) {
  // The neighbours 127 and 128 give 140 and 142, so the remap takes a larger step there, while
  // both ends, 0 and 255, stay put.
  struct Case {
    UInt32 grayToBW;
    SInt16 threshold;
    UInt8 expected;
  } cases[] = {{2, 128, 142}, {2, 100, 110}, {2, 255, 255}, {2, 127, 140},
               {2, 0, 0},     {1, 128, 128}, {1, 100, 100}, {3, 100, 100}};
  for (const Case& c : cases) {
    SScanFlow row{};
    row.grayToBW = c.grayToBW;
    EXPECT_EQ(CScanner::DeviceThreshold(c.threshold, &row), c.expected)
        << c.threshold << " word " << c.grayToBW;
  }
  EXPECT_EQ(CScanner::DeviceThreshold(128, nullptr), 128);

  // Through the scan parameters, with the current row of a final black and
  // white scan (word 10 = 1).
  CScanFlow flow;
  ASSERT_NE(flow.Change({kFlowFinal, 0, kFlowBlackWhite}), nullptr);
  TestScanner scanner;
  SScanParam p = Param(8, 1, 0, 1);
  p.threshold = 128;
  scanner.SetScanParam(&p, false, 300, 300);
  SScanInfo info;
  scanner.GetScanInfo(&info);
  EXPECT_EQ(info.threshold, 128);
}

TEST(Scanner, ProfilesAndTheFinalOnlyFlag) {
  TestScanner scanner;
  SCMMProfInfo source{}, destination{};
  source.fileName[0] = 1;
  source.fileName[1] = 'S';
  destination.fileName[0] = 1;
  destination.fileName[1] = 'D';
  scanner.SetCMProf(kProfileSource, &source, 0);
  // The last argument makes the destination final only: a lookup passing 1 gets null, one passing
  // 0 still finds it. The source, stored with 0, is found either way.
  scanner.SetCMProf(kProfileDestination, &destination, 1);
  EXPECT_EQ(scanner.GetCMProf(kProfileSource, 1)->fileName[1], 'S');
  EXPECT_EQ(scanner.GetCMProf(kProfileSource, 0)->fileName[1], 'S');
  EXPECT_EQ(scanner.GetCMProf(kProfileDestination, 1), nullptr);
  EXPECT_EQ(scanner.GetCMProf(kProfileDestination, 0)->fileName[1], 'D');
  EXPECT_EQ(scanner.GetCMProf(EProfileType(2), 0), nullptr);
  scanner.SetCMProf(kProfileDestination, &destination, 0);
  EXPECT_NE(scanner.GetCMProf(kProfileDestination, 1), nullptr);
}

TEST(Scanner, DeviceTypeOfThisModel) {
  // Until the framework bundle's resource file is made current below, each of these types answers
  // 0.
  for (SInt32 t = 0; t <= 9; ++t) EXPECT_EQ(CScanner::GetDeviceType(EDeviceType(t)), 0) << t;

  StBundleRes framework{kFrameworkBundleID};
  StCurResAndSetVXResFile current;
  // A film unit with infrared, 16 bits per channel and a silent mode.
  const SInt32 expected[] = {0, 1, 1, 0, 1, 1, 1, 0, 0, 0};
  for (SInt32 t = 0; t <= 9; ++t) {
    EXPECT_EQ(CScanner::GetDeviceType(EDeviceType(t)), expected[t]) << t;
  }
  EXPECT_EQ(CScanner::GetDeviceType(EDeviceType(-1)), 0);
}

// New line geometry and one document of a multi-crop scan, by device mode.
TEST(Scanner, LineGeometryFollowsTheDeviceMode) {
  struct Case {
    UInt8 mode, bits;
    UInt32 bytesPerLine;
    double width;       // from ResetImageInfo with bytesPerLine
    UInt32 multiBytes;  // of a 13-pixel document
  } cases[] = {
      {1, 8, 100, 100, 13}, {1, 16, 100, 50, 26}, {2, 24, 300, 100, 39}, {2, 48, 600, 100, 78},
      {0, 1, 2, 16, 2},     {1, 0, 100, 0, 0},  // no bits: no division by zero
  };
  for (const Case& c : cases) {
    TestScanner scanner;
    SScanParam p = Param(10, 10, c.mode, c.bits);
    scanner.SetScanParam(&p, false, 300, 300);
    // The width is worked back from the line length as bytes * 8 / bits: 600 bytes at 48 bits give
    // 100 pixels, 100 bytes at 16 bits give 50.
    EXPECT_EQ(scanner.ResetImageInfo(c.bytesPerLine, 77), noErr);
    SScanInfo info;
    scanner.GetScanInfo(&info);
    EXPECT_EQ(info.width, c.width) << int(c.mode) << "/" << int(c.bits);
    EXPECT_EQ(info.height, 77);
    EXPECT_EQ(info.bytesPerLine, c.bytesPerLine);

    // Now the byte count follows from the width, rounded up: 13 pixels take 78 bytes at 48 bits
    // and 2 bytes at 1 bit.
    scanner.SetMultiScanParam(600, 1200, 13, 40, 300);
    scanner.GetScanInfo(&info);
    EXPECT_EQ(info.bytesPerLine, c.multiBytes) << int(c.mode) << "/" << int(c.bits);
    EXPECT_EQ(info.width, 13);  // not rounded to whole bytes
    EXPECT_EQ(info.xResolution, 600u);
    EXPECT_EQ(info.yResolution, 1200u);
    EXPECT_EQ(info.left, 0);
  }
}

TEST(Scanner, AMultiCropDocumentGetsItsOwnRowBuffer) {
  TestScanner scanner;
  SScanParam p = Param(10, 4, 1, 8);
  scanner.SetScanParam(&p, false, 300, 300);
  scanner.SetScanCallbackProc([](SInt16, void*, UInt8*) {}, &scanner);
  scanner.StartMultiScan();
  EXPECT_TRUE(scanner.IsScanMode());
  ASSERT_NE(scanner.GetImageBuffer(), nullptr);
  // The capacity counts rows, not bytes: the area is 10 wide and 4 high.
  EXPECT_EQ(scanner.GetImageBuffer()->GetCapacity(), 4u);
  scanner.FinishScan();
  EXPECT_FALSE(scanner.IsScanMode());
}

TEST(Scanner, PreviewRowsBlock) {
  TestScanner scanner;
  SScanParam p = Param(10, 6, 2, 24, 75);
  scanner.SetScanParam(&p, true, 75, 75);
  ASSERT_EQ(scanner.StartPreview(true), noErr);
  EXPECT_TRUE(scanner.IsPreScan());
  SInt16 rows = -1;
  UInt8* block = scanner.GetPreviewImage(&rows);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(rows, 0);
  // 10 pixels of 3 bytes by 6 rows are 180 bytes, so this writes the last one, index 179.
  block[10 * 3 * 6 - 1] = 1;  // the whole block is there

  // The next preview of the area takes the same block; a larger one a new.
  ASSERT_EQ(scanner.StartPreview(true), noErr);
  EXPECT_EQ(scanner.GetPreviewImage(static_cast<SInt16*>(nullptr)), block);
  // Twelve rows need 360 bytes instead of 180, so the old block can't serve and StartPreview has
  // to allocate, which the forced failures then hit.
  p = Param(10, 12, 2, 24, 75);
  scanner.SetScanParam(&p, true, 75, 75);

  // No memory: reported and recorded, and no block is left behind.
  StDisableErr quiet;
  vx::FailNextAllocations(4);
  EXPECT_EQ(scanner.StartPreview(true), memFullErr);
  vx::FailNextAllocations(0);
  EXPECT_EQ(scanner.GetScanError(), memFullErr);
  EXPECT_EQ(scanner.GetPreviewImage(static_cast<SInt16*>(nullptr)), nullptr);
}
