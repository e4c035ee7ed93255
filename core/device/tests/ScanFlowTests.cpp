#include <gtest/gtest.h>

#include <iterator>

#include "core/device/CScanFlow.h"
#include "core/device/CScanner.h"

// What must hold for every row of the table, rather than a second copy of it.
TEST(ScanFlow, EveryRowIsFoundByEachOfItsModesAndIsConsistent) {
  constexpr UInt32 kGrey = kFlowGray8 | kFlowGray16;
  for (UInt32 i = 0; i < CScanFlow::sNumOfScanFlow; ++i) {
    const SScanFlow& r = CScanFlow::sScanFlow[i];
    SCOPED_TRACE(testing::Message() << "row " << i << " kind " << r.kind << " film " << r.film);
    ASSERT_NE(r.modeMask, 0u);
    // No earlier row shadows any of this row's modes.
    for (UInt32 bit = 1; bit <= kFlowBlackWhite; bit <<= 1) {
      if (r.modeMask & bit) {
        EXPECT_EQ(CScanFlow::Get(SFlowHeader{r.kind, r.film, bit}), &r) << bit;
      }
    }
    EXPECT_FALSE(r.film && (r.modeMask & kFlowBlackWhite)) << "film has no black and white";
    // Black and white is always thresholded from grey in software, and only it.
    EXPECT_EQ(r.grayToBW != 0, (r.modeMask & kFlowBlackWhite) != 0);
    // Colour is turned to grey only when the device scans colour.
    if (r.colorToGray) {
      EXPECT_LE(r.deviceMode, kFlowDeviceColor48);
    } else if (!(r.modeMask & (kFlowColor8 | kFlowColor16))) {
      EXPECT_TRUE(r.deviceMode == kFlowDeviceGray8 || r.deviceMode == kFlowDeviceGray16);
    }
    // 16 bits of grey or colour are never scanned at 8.
    if (r.modeMask == kFlowColor16) {
      EXPECT_EQ(r.deviceMode, kFlowDeviceColor48);
    }
    if (r.modeMask == kFlowGray16 && !r.colorToGray) {
      EXPECT_EQ(r.deviceMode, kFlowDeviceGray16);
    }
    if (r.modeMask & kGrey) {
      EXPECT_FALSE(r.modeMask & (kFlowColor8 | kFlowColor16));
    }
  }
}

// A few rows the scan paths rely on, word by word.
TEST(ScanFlow, RowsTheScanPathsRelyOn) {
  struct Case {
    SFlowHeader h;
    UInt32 words[8];  // masking ... grayToBW
  } cases[] = {
      {{kFlowPreview, 0, kFlowColor8}, {1, 2, 0, 3, 1, 2, 0, 0}},
      {{kFlowFinal, 0, kFlowColor16}, {2, 1, 1, 0, 0, 2, 0, 0}},
      {{kFlowFinal, 0, kFlowBlackWhite}, {2, 1, 2, 0, 0, 0, 0, 1}},
      {{kFlowMultiFinal, 0, kFlowBlackWhite}, {2, 2, 2, 0, 0, 0, 0, 3}},
      {{kFlowFinal, 1, kFlowGray16}, {2, 1, 3, 0, 0, 2, 0, 0}},
  };
  for (const Case& c : cases) {
    const SScanFlow* r = CScanFlow::Get(c.h);
    ASSERT_NE(r, nullptr) << c.h.kind << " " << c.h.film << " " << c.h.mode;
    const UInt32 got[8] = {r->masking,     r->firstGamma, r->deviceMode,  r->degamma,
                           r->softMasking, r->softGamma,  r->colorToGray, r->grayToBW};
    for (int w = 0; w < 8; ++w) EXPECT_EQ(got[w], c.words[w]) << c.h.kind << " word " << w + 3;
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
  for (const Case& c : cases) {
    UInt32 x = 1, y = 1;
    CScanner::GetRealScanRes(c.film, c.preview, c.res, c.descreen, c.dust, x, y);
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
