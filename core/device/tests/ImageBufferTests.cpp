#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <vector>

#include "core/device/CImageBuffer.h"
#include "core/device/CScanner.h"
#include "core/device/tests/ScannerTestSupport.h"
#include "platform/classlib/LException.h"
#include "platform/memory/Memory.h"

namespace {

// Rows of 4 bytes, row i filled with i.
std::vector<UInt8> Rows(UInt32 first, UInt32 count) {
  std::vector<UInt8> v(count * 4);
  for (UInt32 i = 0; i < count; ++i) std::fill_n(v.begin() + i * 4, 4, UInt8(first + i));
  return v;
}

}  // namespace

TEST(ImageBuffer, RowsComeOutInTheOrderTheyWentIn) {
  CImageBuffer buffer(4, 8);
  UInt32 count = 5;
  ASSERT_TRUE(buffer.Append(Rows(0, 5).data(), &count));
  EXPECT_EQ(count, 5u);
  ASSERT_TRUE(buffer.Append(Rows(5, 1).data()));

  std::vector<UInt8> out(4 * 4);
  UInt32 asked = 4;
  buffer.Read(out.data(), asked);
  EXPECT_EQ(asked, 4u);
  EXPECT_EQ(out, Rows(0, 4));
  // The rest moved to the front.
  EXPECT_EQ(buffer.GetCurrentPos(), 2u);
  EXPECT_EQ(buffer.GetImagePtr()[0], 4);
  EXPECT_EQ(buffer.GetImagePtr()[4], 5);

  buffer.Seek(1);
  EXPECT_EQ(buffer.GetImagePtr()[0], 5);
  buffer.Seek(10);  // more than held empties it
  EXPECT_EQ(buffer.GetCurrentPos(), 0u);
  asked = 3;
  buffer.Read(out.data(), asked);  // empty: nothing
  EXPECT_EQ(asked, 0u);
}

TEST(ImageBuffer, AppendTakesWhatFitsThenAnswersFull) {
  CImageBuffer buffer(4, 10);
  UInt32 count = 7;
  ASSERT_TRUE(buffer.Append(Rows(0, 7).data(), &count));
  count = 10;
  ASSERT_TRUE(buffer.Append(Rows(7, 10).data(), &count));  // 3 free rows
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(buffer.GetCurrentPos(), 10u);
  count = 10;
  EXPECT_FALSE(buffer.Append(Rows(0, 10).data(), &count));
  EXPECT_EQ(count, 10u);  // left as it was
  EXPECT_FALSE(buffer.Append(Rows(0, 1).data()));

  std::vector<UInt8> out(40);
  UInt32 asked = 10;
  buffer.Read(out.data(), asked);
  EXPECT_EQ(out, Rows(0, 10));
}

// Appends and reads of every size interleaved as the scan thread and the
// transfer do: every row comes out once, in order, the held rows start at
// GetImagePtr, and a refused append leaves the store full or enough rows for
// a transfer that takes 8 together.
TEST(ImageBuffer, InterleavedAppendsAndReadsKeepEveryRowInOrder) {
  const struct {
    UInt32 capacity, appendRows, readRows;
  } cases[] = {
      {140, 140, 16}, {140, 7, 16}, {140, 33, 50}, {17, 5, 3}, {16, 16, 1},
      {15, 4, 2},     {15, 15, 7},  {9, 9, 8},     {1, 1, 1},  {100, 1, 99},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.capacity << " rows, appends of " << c.appendRows
                                    << ", reads of " << c.readRows);
    CImageBuffer buffer(4, c.capacity);
    constexpr UInt32 kTotal = 1000;
    std::vector<UInt8> in(kTotal * 4);
    for (UInt32 i = 0; i < kTotal; ++i) {
      const UInt32 v = i * 2654435761u;  // every row differs from its neighbours
      std::memcpy(&in[i * 4], &v, 4);
    }
    std::vector<UInt8> out;
    std::vector<UInt8> block(c.readRows * 4);
    UInt32 appended = 0;
    for (int step = 0; step < 100000 && out.size() < in.size(); ++step) {
      // The scan thread appends until refused, then the transfer reads once.
      while (appended < kTotal) {
        UInt32 count = std::min(c.appendRows, kTotal - appended);
        if (!buffer.Append(&in[appended * 4], &count)) {
          const UInt32 held = buffer.GetCurrentPos();
          EXPECT_TRUE(held == c.capacity || held >= 9) << held << " rows held";
          break;
        }
        ASSERT_GT(count, 0u);
        appended += count;
      }
      const size_t next = out.size();
      ASSERT_GT(buffer.GetCurrentPos(), 0u) << "nothing to read and nothing appended";
      EXPECT_EQ(std::memcmp(buffer.GetImagePtr(), &in[next], 4), 0);
      UInt32 asked = c.readRows;
      buffer.Read(block.data(), asked);
      out.insert(out.end(), block.begin(), block.begin() + asked * 4);
    }
    EXPECT_TRUE(out == in);
    EXPECT_EQ(buffer.GetCurrentPos(), 0u);
  }
}

TEST(ImageBuffer, PrefersTemporaryMemoryAndReportsNoMemory) {
  {
    CImageBuffer buffer(16, 16);
    buffer.LockImage();
    EXPECT_TRUE(vx::IsTemporaryHandle(RecoverHandle(reinterpret_cast<Ptr>(buffer.GetImagePtr()))));
    buffer.UnlockImage();
  }
  vx::FailNextAllocations(2);
  try {
    CImageBuffer buffer(16, 16);
    ADD_FAILURE() << "no exception";
  } catch (const LException& e) {
    EXPECT_EQ(e.GetErrorCode(), memFullErr);
  }
  vx::FailNextAllocations(0);
}

// The scanner's row buffer: at most 2 MB of rows, yet never less than one
// row, and an empty area divides by nothing.
TEST(ScannerRows, BufferCapacityFromTheOutputArea) {
  struct Case {
    double width, height;
    UInt8 mode, bits;
    UInt32 rowBytes, capacity;
  } cases[] = {
      {4960, 7016, 2, 24, 4960 * 3, 2097152 / (4960 * 3)},
      {4960, 7016, 2, 48, 4960 * 6, 2097152 / (4960 * 6)},
      {100, 20, 1, 16, 200, 20},       // fewer rows than 2 MB
      {13, 20, 0, 1, 2, 20},           // black and white
      {400000, 5, 2, 24, 1200000, 1},  // a row over 2 MB still fits once
      {1000000, 5, 2, 48, 6000000, 1},
      {0, 10, 2, 24, 0, 10},  // empty rows
      {0, 0, 2, 24, 0, 1},
  };
  for (const Case& c : cases) {
    TestScanner scanner;
    SScanParam p;
    p.xResolution = p.yResolution = 600;
    p.area.SetRect(0, 0, c.width, c.height);
    p.colorMode = p.deviceColorMode = c.mode;
    p.bitsPerPixel = p.deviceBitsPerPixel = c.bits;
    scanner.SetScanParam(&p, false, 600, 600);
    ASSERT_EQ(scanner.StartScan(), noErr);
    CImageBuffer* buffer = scanner.GetImageBuffer();
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer->GetRowBytes(), c.rowBytes) << c.width;
    EXPECT_EQ(buffer->GetCapacity(), c.capacity) << c.width;
    EXPECT_TRUE(scanner.IsScanMode());
    EXPECT_FALSE(scanner.IsPreScan());
  }
}

TEST(ScannerRows, RowsPassFromTheScanToTheTransfer) {
  TestScanner scanner;
  UInt32 rows = 5;
  std::vector<UInt8> out(64);
  scanner.GetImageData(rows, out.data());  // before any final scan
  EXPECT_EQ(rows, 0u);

  SScanParam p;
  p.xResolution = p.yResolution = 300;
  p.area.SetRect(0, 0, 4, 3);  // rows of 4 grey bytes, 3 of them
  p.colorMode = p.deviceColorMode = 1;
  p.bitsPerPixel = p.deviceBitsPerPixel = 8;
  scanner.SetScanParam(&p, false, 300, 300);
  ASSERT_EQ(scanner.StartScan(), noErr);

  std::vector<UInt8> in = Rows(1, 3);
  UInt32 count = 3;
  EXPECT_FALSE(scanner.AppendImageData(in.data(), &count));
  EXPECT_EQ(count, 3u);

  // Full, and the scan has ended: the scan thread is told at once.
  scanner.SetScanError(userCanceledErr);
  EXPECT_TRUE(scanner.AppendImageData(in.data()));
  count = 2;
  EXPECT_TRUE(scanner.AppendImageData(in.data(), &count));
  EXPECT_EQ(scanner.GetImageBuffer()->GetCurrentPos(), 3u);

  rows = 16;
  scanner.GetImageData(rows, out.data());
  EXPECT_EQ(rows, 3u);
  EXPECT_EQ(std::vector<UInt8>(out.begin(), out.begin() + 12), Rows(1, 3));
}

TEST(ScannerRows, AScanEndsWithTheDriversOwnErrorWithoutItsThread) {
  TestScanner scanner;
  EXPECT_EQ(scanner.Scan(), kErrNoScanThread) << "never initialised: no scan thread";
  EXPECT_EQ(scanner.GetScanError(), kErrNoScanThread);
  scanner.WaitThreadClosed(false);  // no thread: returns at once
  EXPECT_EQ(scanner.Initialize(), noErr);
  EXPECT_NE(scanner.GetScanThread(), nullptr);
}

TEST(ScannerRows, APreviewWithoutItsImageEndsWithAnError) {
  TestScanner scanner;
  EXPECT_EQ(scanner.Initialize(), noErr);
  EXPECT_EQ(scanner.Preview(), noErr);
  scanner.WaitThreadClosed(true);
  EXPECT_EQ(scanner.GetScanError(), paramErr);
}
