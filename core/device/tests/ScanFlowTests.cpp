#include <gtest/gtest.h>

#include <iterator>

#include "core/device/CScanFlow.h"
#include "core/device/CScanner.h"
#include "core/device/tests/ScannerTestSupport.h"

namespace {

// The flow table as the scanner's design gives it: kind, film, mode bits,
// words 3 to 10.
const UInt32 kExpected[56][11] = {
    {0, 0, 0x3, 1, 2, 0, 3, 1, 2, 0, 0},     {0, 0, 0x30, 1, 2, 0, 3, 0, 2, 1, 0},
    {0, 0, 0x1000, 1, 2, 0, 3, 0, 0, 1, 1},  {6, 0, 0x1, 2, 4, 0, 0, 0, 0, 0, 0},
    {6, 0, 0x2, 2, 1, 1, 0, 0, 2, 0, 0},     {6, 0, 0x10, 2, 4, 2, 0, 0, 0, 0, 0},
    {6, 0, 0x1000, 2, 1, 2, 0, 0, 0, 0, 1},  {9, 0, 0x1, 2, 2, 0, 3, 0, 2, 0, 0},
    {9, 0, 0x10, 2, 2, 2, 3, 0, 2, 0, 0},    {9, 0, 0x1000, 2, 2, 2, 0, 0, 0, 0, 3},
    {1, 0, 0x3, 1, 2, 0, 3, 0, 3, 0, 0},     {7, 0, 0x1, 1, 2, 0, 0, 0, 0, 0, 0},
    {7, 0, 0x2, 1, 1, 1, 0, 0, 3, 0, 0},     {2, 0, 0x3, 1, 2, 0, 3, 0, 2, 0, 0},
    {2, 0, 0x30, 1, 2, 0, 3, 0, 2, 1, 0},    {2, 0, 0x1000, 1, 2, 0, 3, 0, 0, 1, 1},
    {8, 0, 0x1, 1, 4, 0, 0, 0, 0, 0, 0},     {8, 0, 0x2, 1, 1, 1, 0, 0, 2, 0, 0},
    {8, 0, 0x10, 2, 4, 2, 0, 0, 0, 0, 0},    {8, 0, 0x1000, 2, 1, 2, 0, 0, 0, 0, 1},
    {10, 0, 0x1, 1, 2, 0, 0, 0, 0, 0, 0},    {10, 0, 0x10, 2, 2, 2, 0, 0, 0, 0, 0},
    {10, 0, 0x1000, 2, 2, 2, 0, 0, 0, 0, 3}, {0, 1, 0x3, 1, 1, 1, 0, 1, 2, 0, 0},
    {0, 1, 0x30, 1, 1, 1, 0, 0, 2, 1, 0},    {3, 1, 0x1, 2, 1, 1, 0, 0, 2, 0, 0},
    {3, 1, 0x2, 2, 1, 1, 0, 0, 2, 0, 0},     {3, 1, 0x10, 2, 1, 3, 0, 0, 2, 0, 0},
    {3, 1, 0x20, 2, 1, 3, 0, 0, 2, 0, 0},    {6, 1, 0x1, 2, 4, 0, 0, 0, 0, 0, 0},
    {6, 1, 0x2, 2, 1, 1, 0, 0, 2, 0, 0},     {6, 1, 0x10, 2, 4, 2, 0, 0, 0, 0, 0},
    {6, 1, 0x20, 2, 1, 3, 0, 0, 2, 0, 0},    {9, 1, 0x1, 2, 4, 0, 0, 0, 0, 0, 0},
    {9, 1, 0x2, 2, 1, 1, 0, 0, 2, 0, 0},     {9, 1, 0x10, 2, 4, 2, 0, 0, 0, 0, 0},
    {9, 1, 0x20, 2, 1, 3, 0, 0, 2, 0, 0},    {1, 1, 0x3, 1, 1, 1, 0, 0, 3, 0, 0},
    {4, 1, 0x1, 1, 1, 1, 0, 0, 3, 0, 0},     {4, 1, 0x2, 1, 1, 1, 0, 0, 3, 0, 0},
    {7, 1, 0x1, 1, 2, 0, 0, 0, 0, 0, 0},     {7, 1, 0x2, 1, 1, 1, 0, 0, 3, 0, 0},
    {2, 1, 0x3, 1, 1, 1, 0, 0, 2, 0, 0},     {2, 1, 0x30, 1, 1, 1, 0, 0, 2, 1, 0},
    {5, 1, 0x1, 1, 1, 1, 0, 0, 2, 0, 0},     {5, 1, 0x2, 1, 1, 1, 0, 0, 2, 0, 0},
    {5, 1, 0x10, 2, 1, 3, 0, 0, 2, 0, 0},    {5, 1, 0x20, 2, 1, 3, 0, 0, 2, 0, 0},
    {8, 1, 0x1, 1, 1, 1, 0, 0, 2, 0, 0},     {8, 1, 0x2, 1, 1, 1, 0, 0, 2, 0, 0},
    {8, 1, 0x10, 2, 1, 3, 0, 0, 2, 0, 0},    {8, 1, 0x20, 2, 1, 3, 0, 0, 2, 0, 0},
    {10, 1, 0x1, 1, 1, 1, 0, 0, 2, 0, 0},    {10, 1, 0x2, 1, 1, 1, 0, 0, 2, 0, 0},
    {10, 1, 0x10, 2, 1, 3, 0, 0, 2, 0, 0},   {10, 1, 0x20, 2, 1, 3, 0, 0, 2, 0, 0},
};

}  // namespace

// Every row is found by each of its mode bits, with all its words.
TEST(ScanFlow, EveryRowIsFoundByEachOfItsModes) {
  ASSERT_EQ(CScanFlow::sNumOfScanFlow, std::size(kExpected));
  for (const auto& e : kExpected) {
    for (UInt32 bit = 1; bit <= 0x1000; bit <<= 1) {
      if (!(e[2] & bit)) continue;
      const SScanFlow* row = CScanFlow::Get(SFlowHeader{e[0], e[1], bit});
      ASSERT_NE(row, nullptr) << "kind " << e[0] << " film " << e[1] << " bit " << bit;
      const UInt32 got[11] = {row->kind,       row->film,        row->modeMask, row->masking,
                              row->firstGamma, row->deviceMode,  row->degamma,  row->softMasking,
                              row->softGamma,  row->colorToGray, row->grayToBW};
      for (int w = 0; w < 11; ++w) {
        EXPECT_EQ(got[w], e[w]) << "kind " << e[0] << " film " << e[1] << " bit " << bit << " word "
                                << w;
      }
    }
  }
}

TEST(ScanFlow, CombinationsTheWindowsDoNotOfferFindNoRow) {
  const SFlowHeader missing[] = {
      {1, 0, kFlowGray8},       // colour setting 1 outside colour
      {0, 1, kFlowBlackWhite},  // black and white on film
      {6, 0, kFlowGray16},      // 16-bit grey, final, setting 0
      {9, 0, kFlowColor16},     // 16 bits in a multi-crop final scan
      {11, 0, kFlowColor8},    {0, 0, 0},
  };
  for (const SFlowHeader& h : missing) EXPECT_EQ(CScanFlow::Get(h), nullptr) << h.kind;
}

TEST(ScanFlow, SingletonAndCurrentRow) {
  EXPECT_EQ(CScanFlow::GetScanFlow(), nullptr);
  EXPECT_EQ(CScanFlow::Current(), nullptr);
  CScanFlow* first = CScanFlow::Create();
  EXPECT_EQ(CScanFlow::GetScanFlow(), first);
  const SScanFlow* row = first->Change({kFlowFinal, 0, FlowModeBit(0)});
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->grayToBW, 1u);
  EXPECT_EQ(CScanFlow::Current(), row);
  EXPECT_EQ(first->Change({0, 1, kFlowBlackWhite}), nullptr);
  EXPECT_EQ(first->GetCurrent(), nullptr);

  // A new singleton replaces the old one and starts without a row.
  CScanFlow* second = CScanFlow::Create();
  EXPECT_EQ(CScanFlow::GetScanFlow(), second);
  EXPECT_EQ(second->GetCurrent(), nullptr);
  CScanFlow::Delete();
  EXPECT_EQ(CScanFlow::GetScanFlow(), nullptr);
}

TEST(ScanFlow, ColourModesMapToTheirBits) {
  const UInt32 bits[] = {0x1000, 0x10, 0x20, 0x1, 0x1, 0x2};
  for (SInt32 m = 0; m < 6; ++m) EXPECT_EQ(FlowModeBit(m), bits[m]) << m;
  EXPECT_EQ(FlowModeBit(6), 0u);
}

TEST(ScanResolutions, RealScanResolution) {
  struct Case {
    bool film, preview;
    UInt32 res;
    bool descreen, dust;
    UInt32 x, y;
  } cases[] = {
      {false, false, 300, false, false, 300, 300},
      {false, false, 300, true, false, 600, 600},  // descreen ratio 2
      {false, false, 75, true, false, 300, 300},   // ratio 4
      {false, false, 200, true, false, 600, 600},  // ratio 3
      {false, true, 75, true, true, 75, 75},       // a preview takes the ordinary row
      {false, false, 3000, false, false, 2400, 4800},
      {false, false, 3000, false, true, 2400, 2400},
      {false, false, 3000, true, false, 2400, 2400},
      {false, false, 150, false, true, 300, 300},
      {true, false, 150, false, true, 600, 600},  // film has no 300 dust row
      {true, false, 300, true, false, 300, 300},  // film has no descreen
  };
  ScannerIop iop;
  for (const Case& c : cases) {
    iop.Scanner().mScanInfo.film = c.film;
    UInt32 x = 1, y = 1;
    CScanner::GetRealScanRes(c.preview, c.res, c.descreen, c.dust, x, y);
    EXPECT_EQ(x, c.x) << c.res << " film " << c.film << " descreen " << c.descreen;
    EXPECT_EQ(y, c.y) << c.res << " film " << c.film << " descreen " << c.descreen;
  }
}

TEST(ScanResolutions, TableLookups) {
  SInt32 x, y;
  CScanner::GetInputDescreenResolution(1, 1200, x, y);
  EXPECT_EQ(x, 0);  // the film row
  EXPECT_EQ(y, 0);
  CScanner::GetOutputDescreenResolution(0, 250, x, y);
  EXPECT_EQ(x, 300);
  CScanner::GetScanResolution(CScanner::sMurlIrResolutions, CScanner::sNumOfMurlIrResolutions, 1,
                              600, x, y);
  EXPECT_EQ(x, 600);
  CScanner::GetScanResolution(CScanner::sMurlIrResolutions, CScanner::sNumOfMurlIrResolutions, 1,
                              601, x, y);
  EXPECT_EQ(y, 1200);
  CScanner::GetScanResolution(CScanner::sMurlResolutions, 1, 1, 100, x, y);
  EXPECT_EQ(x, 0);  // no row fits
  EXPECT_EQ(y, 0);
}

TEST(ScanResolutions, DefaultListsAndCropSizes) {
  EXPECT_EQ(CScanner::GetDPI(kResValidOutput, 4), 9600);
  EXPECT_EQ(CScanner::GetDPI(kResValidOutput, 5), -1);
  EXPECT_EQ(CScanner::GetDPI(kResValidOutput, -1), -1);
  EXPECT_EQ(CScanner::GetDPI(EDefaultResMode(20), 0), -1);
  EXPECT_EQ(CScanner::GetDPI(kResPreview, 0), 75);
  SInt32 count = -1;
  const SInt32* list = CScanner::GetDPIList(kResCustomSizeSource, count);
  ASSERT_EQ(count, 1);
  EXPECT_EQ(list[0], 300);
  EXPECT_EQ(CScanner::GetDPIList(EDefaultResMode(20), count), nullptr);
  EXPECT_EQ(count, 0);

  SCropSize largest = CScanner::GetCropSize(kCropLargest);
  EXPECT_EQ(largest.resolution, 300);
  EXPECT_EQ(largest.width, 2552);
  EXPECT_EQ(largest.height, 3508);
  SCropSize none = CScanner::GetCropSize(ECropMode(4));
  EXPECT_EQ(none.mode | none.resolution | none.width | none.height, 0);
}
