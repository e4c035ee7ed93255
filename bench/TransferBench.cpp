// The framework's share of a transfer of a 600-dpi A4 24-bit page: the
// controller's memory transfer taking rows out of a row buffer that is
// refilled at once (no device, no image pipeline), straight and turned
// through the band store, and the picture writer on the same page; MB/s of
// delivered image.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/device/CImageBuffer.h"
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

// A scanner whose row buffer is full whenever the transfer looks.
class InstantScanner : public CScanner {
 public:
  InstantScanner() : row_(kRowBytes) {
    for (UInt32 i = 0; i < kRowBytes; ++i) row_[i] = UInt8(i * 7);
  }
  void SetFilmScanArea(TRect<UInt32>&) override {}
  OSErr Scan() override {
    delete mImageBuffer;
    mImageBuffer = new CImageBuffer(kRowBytes, 64);
    fed_ = 0;
    Fill();
    return noErr;
  }
  void GetImageData(UInt32& rows, UInt8* buffer) override {
    Fill();
    CScanner::GetImageData(rows, buffer);
  }
  SInt16 GetScanError() override {
    Fill();  // the transfer asks once a block
    return CScanner::GetScanError();
  }
  void Fill() {
    while (fed_ < kLength && mImageBuffer->Append(row_.data())) ++fed_;
  }

 private:
  std::vector<UInt8> row_;
  UInt32 fed_ = 0;
};

class BenchIop : public CIop {
 public:
  BenchIop() { mScanner = new InstantScanner; }
  ~BenchIop() override { delete mScanner; }
  SInt16 GetFolderMdata(SInt16*, SInt32*) override { return -1; }
  OSErr SetupCapabilities() override { return noErr; }
  OSErr Initialize() override { return noErr; }
  void CloseDriver() override {}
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

void MemoryTransfer(benchmark::State& state) {
  CCapMgr store;
  store.MakeCapability(CCapMgr::sCapDesc, CCapMgr::sNumOfCapDesc);
  Page(static_cast<UInt32>(state.range(0)));
  BenchIop iop;
  std::vector<UInt8> block(kRowBytes * 50);
  for (auto _ : state) {
    TW_UINT16 rc;
    do {
      TW_IMAGEMEMXFER xfer{};
      xfer.Memory = TW_MEMORY{TWMF_APPOWNS | TWMF_POINTER, TW_UINT32(block.size()), block.data()};
      rc = iop.ImageMemXfer(&xfer);
      benchmark::DoNotOptimize(block.data());
    } while (rc == TWRC_SUCCESS);
    if (rc != TWRC_XFERDONE) state.SkipWithError("the transfer failed");
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kRowBytes * kLength);
}
BENCHMARK(MemoryTransfer)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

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
