// The native and file transfers: the memory transfer run in a loop into a
// picture or TIFF file. A native transfer writes the picture file
// "~VXImage.tmp" in the temporary folder and hands the host the file's bytes
// from byte 512 on.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "core/base/DriverFiles.h"
#include "core/base/MemoryBlocks.h"
#include "core/device/CScanner.h"
#include "core/twain/CIop.h"
#include "core/twain/CapabilityIds.h"
#include "core/twain/CapabilityStore.h"
#include "core/twain/ImageFormats.h"
#include "core/twain/PictExporter.h"
#include "core/twain/TiffExporter.h"
#include "core/twain/TwainMemory.h"
#include "platform/classlib/LException.h"
#include "platform/time/Ticks.h"

namespace {

constexpr unsigned char kNativeFileName[] = "\x0C~VXImage.tmp";
// Deleting a busy picture file is tried again after a second, a few times.
constexpr int kDeleteAttempts = 5;
constexpr UInt32 kDeleteRetryTicks = 60;

UInt32 CapUInt(TW_UINT32 id) { return static_cast<UInt32>(CCapMgr::GetCapValue(id, -1)); }

bool NativeFileSpec(FSSpec* fileSpec) {
  SInt16 vRefNum = 0;
  SInt32 dirID = 0;
  if (kFindTempFolder(&vRefNum, &dirID) != noErr) return false;
  OSErr err = FSMakeFSSpec(vRefNum, dirID, kNativeFileName, fileSpec);
  return err == noErr || err == fnfErr;
}

// The host's file: the setup's name, a path ending in its field.
bool HostFileSpec(const TW_SETUPFILEXFER& setup, FSSpec* fileSpec) {
  std::string path(setup.FileName, strnlen(setup.FileName, sizeof setup.FileName));
  if (path.empty()) return false;
  OSErr err = vx::FSSpecFromPath(path, fileSpec);
  return err == noErr || err == fnfErr;
}

// Marks a native or file transfer for the memory transfers it drives, which
// then leave its picture files alone.
class StPictureTransfer {
 public:
  explicit StPictureTransfer(UInt8& flag) : flag_(flag) { flag_ = 1; }
  ~StPictureTransfer() { flag_ = 0; }
  StPictureTransfer(const StPictureTransfer&) = delete;
  StPictureTransfer& operator=(const StPictureTransfer&) = delete;

 private:
  UInt8& flag_;
};

}  // namespace

void CIop::DelImagePctTmpFile() {
  FSSpec fileSpec{};
  if (!NativeFileSpec(&fileSpec)) return;
  for (int attempt = 0; attempt < kDeleteAttempts; ++attempt) {
    OSErr err = FSpDelete(&fileSpec);
    if (err != fBsyErr) return;
    Delay(kDeleteRetryTicks, nullptr);
  }
}

TW_UINT16 CIop::ImageFileXfer(TW_MEMREF setupRecord) {
  if (!setupRecord) return TWRC_FAILURE;
  TW_SETUPFILEXFER setup{};
  std::memcpy(&setup, setupRecord, sizeof setup);
  FSSpec file{};
  if ((setup.Format != TWFF_PICT && setup.Format != TWFF_TIFF) || !HostFileSpec(setup, &file)) {
    std::fprintf(stderr,
                 "Quillect 7100R: a file transfer writes a PICT or TIFF file to a named path\n");
    return TWRC_FAILURE;
  }
  if (kPrepareScanTempFolder(true) != noErr) return TWRC_FAILURE;
  StPictureTransfer picture(mPictureTransfer);
  return WritePictureFile(file, setup.Format);
}

TW_UINT16 CIop::WritePictureFile(const FSSpec& file, TW_UINT16 format) {
  TW_IMAGEINFO info{};
  TW_UINT16 result = GetImageInfo(&info);
  if (result != TWRC_SUCCESS) return result;
  const auto bitsPerSample =
      static_cast<UInt32>(info.BitsPerPixel / std::max<TW_INT16>(info.SamplesPerPixel, 1));
  if (!FileFormatHolds(format, bitsPerSample)) {
    std::fprintf(stderr,
                 "Quillect 7100R: a %s file cannot hold %u bits a sample; nothing was scanned\n",
                 format == TWFF_PICT ? "PICT" : "TIFF", static_cast<unsigned>(bitsPerSample));
    return TWRC_FAILURE;
  }
  if (format == TWFF_PICT && (info.ImageWidth > TW_INT32(CPictExporter::kMaxFrame) ||
                              info.ImageLength > TW_INT32(CPictExporter::kMaxFrame))) {
    std::fprintf(stderr,
                 "Quillect 7100R: an image of %d x %d pixels is too large for a picture file; "
                 "use a memory transfer\n",
                 static_cast<int>(info.ImageWidth), static_cast<int>(info.ImageLength));
    return TWRC_FAILURE;
  }
  TW_SETUPMEMXFER sizes{};
  SetupMemXfer(&sizes);
  Ptr block = nullptr;
  TW_UINT32 blockSize = 0;
  for (TW_UINT32 size : {sizes.MaxBufSize, sizes.Preferred, sizes.MinBufSize}) {
    if (size == 0) continue;
    block = kNewPtr(size);
    if (block) {
      blockSize = size;
      break;
    }
  }
  if (!block) return TWRC_FAILURE;
  std::unique_ptr<CImageExporter> exporter;
  if (format == TWFF_TIFF) {
    exporter = std::make_unique<CTiffExporter>();
  } else {
    exporter = std::make_unique<CPictExporter>();
  }
  try {
    exporter->Create(file, info, static_cast<unsigned short>(CapUInt(ICAP_PIXELFLAVOR)));
    TW_IMAGEMEMXFER xfer{};
    do {
      xfer = TW_IMAGEMEMXFER{};
      xfer.Memory = TW_MEMORY{TWMF_DSOWNS | TWMF_POINTER, blockSize, block};
      result = ImageMemXfer(&xfer);
      if (xfer.Rows != 0 && (result == TWRC_SUCCESS || result == TWRC_XFERDONE)) {
        exporter->PutData(reinterpret_cast<unsigned char*>(block), xfer.Rows);
      }
    } while (result == TWRC_SUCCESS);
    // Only a whole image becomes the file.
    if (result == TWRC_XFERDONE) exporter->Terminate();
  } catch (const LException& e) {
    std::fprintf(stderr, "Quillect 7100R: the picture file could not be written (error %d)\n",
                 static_cast<int>(e.GetErrorCode()));
    if (mTransferring) {
      if (mScanner) mScanner->SetScanError(static_cast<SInt16>(e.GetErrorCode()));
      TW_IMAGEMEMXFER rest{};
      rest.Memory = TW_MEMORY{TWMF_DSOWNS | TWMF_POINTER, blockSize, block};
      while (ImageMemXfer(&rest) == TWRC_SUCCESS) {
      }
    }
    result = TWRC_FAILURE;
  }
  exporter.reset();
  kDisposePtr(block);
  return result;
}

TW_UINT16 CIop::ImageNativeXfer(TW_HANDLE* picture) {
  if (kPrepareScanTempFolder(true) != noErr) return TWRC_FAILURE;
  FSSpec file{};
  TW_UINT16 result = TWRC_FAILURE;
  if (NativeFileSpec(&file)) {
    StPictureTransfer writing(mPictureTransfer);
    result = WritePictureFile(file, TWFF_PICT);
    if (result == TWRC_XFERDONE) {
      result = TWRC_FAILURE;
      if (std::FILE* f = FSp_fopen(file, "rb")) {
        if (std::fseek(f, 0, SEEK_END) == 0) {
          long length = std::ftell(f);
          if (length > long(CPictExporter::kHeaderBytes) &&
              std::fseek(f, CPictExporter::kHeaderBytes, SEEK_SET) == 0) {
            TW_HANDLE handle = TWNewHandle(static_cast<size_t>(length));
            auto want = static_cast<size_t>(length) - CPictExporter::kHeaderBytes;
            if (handle && std::fread(TWLockHandle(handle), 1, want, f) == want) {
              *picture = handle;
              result = TWRC_XFERDONE;
            } else {
              TWDisposeHandle(handle);
            }
          }
        }
        std::fclose(f);
      }
    }
  }
  DelImagePctTmpFile();
  return result;
}
