// The framework's share of a transfer of a 600-dpi A4 24-bit page: the
// controller's memory transfer taking rows out of the row buffer while a
// final-scan thread of its own feeds it (no device, no image pipeline),
// straight and turned through the band store, and the picture writer on the
// same page; MB/s of delivered image.
//
// The feeding thread hands on a band of rows a turn (24 rows, a band of a
// 600-dpi colour scan) or a row a turn, into a row buffer of the scanner's
// own size; the host asks with the preferred block or a 2 MB one. Besides
// the time, each run counts the memory-transfer calls of a page and the
// thread switches between the host's thread and the scan thread (two each
// time the scan thread takes a turn).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/device/CImageBuffer.h"
#include "core/device/CScanThread.h"
#include "core/device/CScanner.h"
#include "core/twain/CIop.h"
#include "core/twain/CapabilityIds.h"
#include "core/twain/CapabilityStore.h"
#include "core/twain/PictExporter.h"
#include "platform/files/Files.h"

namespace {

constexpr UInt32 kWidth = 4960;   // 8.27 inches at 600 dpi
constexpr UInt32 kLength = 7016;  // 11.69 inches
constexpr UInt32 kRowBytes = kWidth * 3;

// A scanner whose final scan is a thread handing the page's rows on, a few a
// turn, waiting (yielding) whenever the row buffer is full.
class FeedingScanner : public CScanner {
 public:
  // A turn's rows at once: the buffer takes up to that many in one append.
  explicit FeedingScanner(UInt32 rowsPerTurn) : rows_(size_t(kRowBytes) * rowsPerTurn) {
    for (size_t i = 0; i < rows_.size(); ++i) rows_[i] = UInt8(i * 7);
    mScanThread = new Feeder(*this, rowsPerTurn);
  }
  void SetFilmScanArea(TRect<UInt32>&) override {}
  OSErr Scan() override {
    delete mImageBuffer;
    mImageBuffer = new CImageBuffer(kRowBytes, kImageBufferBytes / kRowBytes);
    return CScanner::Scan();
  }
  UInt64 turns = 0;  // the scan thread's turns, over every page

 private:
  class Feeder : public CScanThread {
   public:
    Feeder(FeedingScanner& scanner, UInt32 rowsPerTurn)
        : CScanThread(&scanner, kThreadStackSize), s_(scanner), perTurn_(rowsPerTurn) {}
    void Run() override {
      for (;;) {
        ++s_.turns;
        for (UInt32 fed = 0; fed < kLength;) {
          UInt32 n = std::min(perTurn_, kLength - fed);
          for (UInt32 left = n; left > 0;) {
            UInt32 count = left;
            if (s_.mImageBuffer->Append(s_.rows_.data(), &count)) {
              left -= count;
              continue;
            }
            Turn();
          }
          fed += n;
          if (fed < kLength) Turn();
        }
        s_.SetScanError(noErr);
        Suspend();
      }
    }

   private:
    void Turn() {
      CThread::Yield();
      ++s_.turns;
    }
    FeedingScanner& s_;
    UInt32 perTurn_;
  };

  std::vector<UInt8> rows_;
};

class BenchIop : public CIop {
 public:
  explicit BenchIop(UInt32 rowsPerTurn) { mScanner = new FeedingScanner(rowsPerTurn); }
  ~BenchIop() override {
    delete mScanner;
    CThread::CleanupThreads();
  }
  SInt16 GetFolderMdata(SInt16*, SInt32*) override { return -1; }
  OSErr SetupCapabilities() override { return noErr; }
  OSErr Initialize() override { return noErr; }
  void CloseDriver() override {}
  UInt64 Turns() const { return static_cast<FeedingScanner*>(mScanner)->turns; }
};

void SetCap(TW_UINT32 id, UInt32 value) { CCapMgr::SetCapValue(id, CapValue(value), -1); }

void Page(UInt32 orientation) {
  double edges[4] = {0, 0, kLength, kWidth};
  const TW_UINT32 ids[4] = {kCapFrameTop, kCapFrameLeft, kCapFrameBottom, kCapFrameRight};
  for (int i = 0; i < 4; ++i) CCapMgr::SetCapValue(ids[i], reinterpret_cast<CapValue>(&edges[i]), -1);
  SetCap(ICAP_PIXELTYPE, 2);
  SetCap(ICAP_BITDEPTH, 8);
  SetCap(kCapColorMode, 3);
  SetCap(ICAP_ORIENTATION, orientation);
  SetCap(ICAP_XRESOLUTION, 600u << 16);
  SetCap(ICAP_YRESOLUTION, 600u << 16);
  SetCap(CAP_INDICATORS, 0);
  SetCap(kCapUIOffMode, 0);
}

// Arguments: orientation, the host's block in KB (0: the preferred size the
// set-up answers), rows the scan thread hands on a turn.
void MemoryTransfer(benchmark::State& state) {
  CCapMgr store;
  store.MakeCapability(CCapMgr::sCapDesc, CCapMgr::sNumOfCapDesc);
  Page(static_cast<UInt32>(state.range(0)));
  BenchIop iop(static_cast<UInt32>(state.range(2)));
  TW_SETUPMEMXFER setup{};
  iop.SetupMemXfer(&setup);
  const UInt32 hostBytes = state.range(1) ? UInt32(state.range(1)) << 10 : setup.Preferred;
  std::vector<UInt8> block(hostBytes);
  UInt64 calls = 0;
  for (auto _ : state) {
    TW_UINT16 rc;
    do {
      TW_IMAGEMEMXFER xfer{};
      xfer.Memory = TW_MEMORY{TWMF_APPOWNS | TWMF_POINTER, TW_UINT32(block.size()), block.data()};
      rc = iop.ImageMemXfer(&xfer);
      ++calls;
      benchmark::DoNotOptimize(block.data());
    } while (rc == TWRC_SUCCESS);
    if (rc != TWRC_XFERDONE) state.SkipWithError("the transfer failed");
  }
  const double pages = double(state.iterations());
  state.counters["calls/page"] = double(calls) / pages;
  state.counters["switches/page"] = 2.0 * double(iop.Turns()) / pages;
  state.SetBytesProcessed(int64_t(state.iterations()) * kRowBytes * kLength);
}
BENCHMARK(MemoryTransfer)
    ->ArgNames({"turn", "hostKB", "rowsPerTurn"})
    ->Args({0, 0, 24})
    ->Args({0, 0, 1})
    ->Args({0, 2048, 24})
    ->Args({1, 0, 24})
    ->Args({1, 2048, 24})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void PictureWriter(benchmark::State& state) {
  std::vector<UInt8> rows(size_t(kRowBytes) * 16);
  for (size_t i = 0; i < rows.size(); ++i) rows[i] = UInt8(i * 13 / 7);
  TW_IMAGEINFO info{};
  info.XResolution = TW_FIX32{600, 0};
  info.YResolution = TW_FIX32{600, 0};
  info.ImageWidth = kWidth;
  info.ImageLength = kLength;
  info.SamplesPerPixel = 3;
  info.BitsPerPixel = 24;
  info.PixelType = 2;
  const char* tmp = std::getenv("TMPDIR");
  std::string path = std::string(tmp ? tmp : "/tmp") + "/vx-bench-picture.pict";
  FSSpec file{};
  vx::FSSpecFromPath(path, &file);
  for (auto _ : state) {
    CPictExporter exporter;
    exporter.Create(file, info, 0);
    for (UInt32 y = 0; y < kLength; y += 16) exporter.PutData(rows.data(), std::min(16u, kLength - y));
    exporter.Terminate();
  }
  std::remove(path.c_str());
  state.SetBytesProcessed(int64_t(state.iterations()) * kRowBytes * kLength);
}
BENCHMARK(PictureWriter)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
