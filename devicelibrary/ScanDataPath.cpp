// The scan data path: parameters checked and turned into the geometry, the
// buffers sized and allocated, the start records built, and the stream of
// image bytes read line by line from the scanner and handed out in order.
//
// Module state: the geometry, the memory budget, the image block, scan,
// pack and sample buffers, the start record and the stream position; one
// scan per process, not reentrant.

#include "devicelibrary/ScanDataPath.h"

#include <algorithm>
#include <cstring>

#include "devicelibrary/DeviceStatus.h"
#include "devicelibrary/InnerStatus.h"
#include "devicelibrary/ModuleState.h"
#include "devicelibrary/OperationSupport.h"
#include "devicelibrary/Set_reg/Carriage.h"
#include "devicelibrary/Set_reg/ImageStream.h"
#include "devicelibrary/Set_reg/LineAlignment.h"
#include "devicelibrary/Set_reg/ScanRecords.h"
#include "devicelibrary/Set_reg/ScanSetup.h"
#include "devicelibrary/Set_reg/ScanStart.h"
#include "platform/memory/Memory.h"

ScanGeometry gScanGeometry = {};

namespace {

constexpr UInt16 kMaxWidth = 20416;
constexpr UInt16 kMaxLength = 28064;
constexpr UInt32 kImageBlockBytes = 1048576;
constexpr UInt32 kReadSize = 65536;
constexpr UInt32 kStartBudget = 1048576;
constexpr UInt32 kMaxBudget = 2097152;
constexpr UInt8 kGrey = 2, kColour = 4;

UInt32 gBudget = kStartBudget;
UInt8* gImageBlock = nullptr;
UInt8* gScanBuffer = nullptr;
UInt32 gScanBufferSize = 0;
UInt8* gPackBuffer = nullptr;
UInt16* gSamples[3] = {};
_StartScan_ gStartRecord = {};

// The stream: the piece being handed out, the pieces left in the scan
// buffer, the raw bytes still to be read and the bytes delivered.
UInt8* gPiece = nullptr;
UInt32 gPieceLeft = 0;
UInt8* gNextPiece = nullptr;
UInt32 gPiecesLeft = 0;
UInt64 gRawLeft = 0;
UInt64 gDelivered = 0;
bool gStarted = false;
bool gAllRead = false;

template <typename T>
void Dispose(T*& p) {
  DisposePtr(reinterpret_cast<Ptr>(p));
  p = nullptr;
}

// One line of samples into the scan buffer's bytes: 8-bit samples are the
// low bytes, 16-bit ones go least significant byte first; colour pixel by
// pixel, red, green, blue.
void StoreLine(UInt8* out) {
  const ScanGeometry& g = gScanGeometry;
  const UInt32 n = g.pixels;
  const UInt16* r = gSamples[0];
  if (g.colour == kColourGrey) {
    if (g.bitsPerChannel == 8) {
      for (UInt32 i = 0; i < n; ++i) out[i] = UInt8(r[i]);
    } else {
      for (UInt32 i = 0; i < n; ++i) {
        out[2 * i] = UInt8(r[i]);
        out[2 * i + 1] = UInt8(r[i] >> 8);
      }
    }
    return;
  }
  const UInt16* gr = gSamples[1];
  const UInt16* b = gSamples[2];
  if (g.bitsPerChannel == 8) {
    for (UInt32 i = 0; i < n; ++i, out += 3) {
      out[0] = UInt8(r[i]);
      out[1] = UInt8(gr[i]);
      out[2] = UInt8(b[i]);
    }
    return;
  }
  for (UInt32 i = 0; i < n; ++i, out += 6) {
    out[0] = UInt8(r[i]);
    out[1] = UInt8(r[i] >> 8);
    out[2] = UInt8(gr[i]);
    out[3] = UInt8(gr[i] >> 8);
    out[4] = UInt8(b[i]);
    out[5] = UInt8(b[i] >> 8);
  }
}

}  // namespace

bool CheckScanParameter(SCANPARAMETER* p) {
  if (!IsScanResolution(p->xResolution, false) || !IsScanResolution(p->yResolution, true))
    return false;
  if (p->left >= kMaxWidth || p->top >= kMaxLength || p->width == 0 || p->width > kMaxWidth ||
      p->length == 0 || p->length > kMaxLength || UInt32(p->left) + p->width > kMaxWidth ||
      UInt32(p->top) + p->length > kMaxLength)
    return false;
  // Line art is never asked for, and the controller could not be told.
  if (p->colorMode != kGrey && p->colorMode != kColour) return false;
  if (p->documentKind != 0 && p->documentKind != 2) return false;
  if (p->colorMode == kGrey && p->bitsPerPixel != 8 && p->bitsPerPixel != 16) return false;
  if (p->colorMode == kColour && p->bitsPerPixel != 24 && p->bitsPerPixel != 48) return false;
  if (p->invert >= 2) return false;
  // The sensor's two rows lie whole lines apart only from 2400 dpi along.
  if (p->xResolution == 2400 && p->yResolution < 2400) return false;
  // The data status record counts the scan's bytes in 32 bits: a larger scan
  // could only be reported cut short.
  const UInt64 pixels = UInt64(p->width) * p->xResolution / 2400;
  const UInt64 lines = UInt64(p->length) * p->yResolution / 2400;
  if (pixels * (p->bitsPerPixel / 8) * lines > 0xFFFFFFFFu) return false;
  return true;
}

UInt32 SetParameter(const SCANPARAMETER* p) {
  EnsureScannerAbility();
  ScanGeometry g = {};
  g.xResolution = p->xResolution;
  g.yResolution = p->yResolution;
  g.colour = p->colorMode == kColour ? kColourColour : kColourGrey;
  g.bitsPerPixel = p->bitsPerPixel;
  g.pixels = UInt32(p->width) * p->xResolution / 2400;
  g.lines = UInt32(p->length) * p->yResolution / 2400;
  // An area too small for one pixel or one line at the resolution.
  if (g.pixels == 0 || g.lines == 0) return kDevStatusInvalid;
  if (g.colour == kColourColour)
    g.bitsPerChannel = p->bitsPerPixel == 48 ? 16 : 8;
  else
    g.bitsPerChannel = p->bitsPerPixel > 8 ? 16 : 8;
  const UInt32 channels = g.colour == kColourColour ? 3 : 1;
  g.rawLineBytes = g.pixels * g.bitsPerChannel / 8;
  g.rawLines = g.lines * channels;
  g.rawTotal = UInt64(g.rawLineBytes) * g.rawLines;
  g.outputLineBytes = g.rawLineBytes * channels;
  g.left = p->left;
  g.top = p->top;
  g.width = p->width;
  g.threshold = p->threshold ? p->threshold : 128;
  g.invert = p->invert;
  g.noCalibration = p->noCalibration != 0;
  g.autoGain = p->autoGain != 0;
  g.continuous = p->continuous != 0;
  g.compressed = (p->transfer & 0x80) != 0;
  g.silent = (p->transfer & 0x01) != 0;
  gScanGeometry = g;
  return kDevStatusOK;
}

UInt32 AllocateImageBlock() {
  Dispose(gImageBlock);
  gImageBlock = reinterpret_cast<UInt8*>(NewPtr(kImageBlockBytes));
  if (!gImageBlock) return kDevStatusNoMemory;
  // The position at the end of the block: the first access reads one.
  Session().fetchsize = kReadSize;
  Session().imgbuf_addr = kReadSize;
  return kDevStatusOK;
}

void FreeImageBlock() { Dispose(gImageBlock); }

void SetRefFreeMemory() {
  const Size third = TempFreeMem() / 3;
  if (third >= Size(gBudget)) gBudget = UInt32(std::min<Size>(third, kMaxBudget));
}

UInt32 AllocateScanBuffer() {
  ReleaseScanBuffer();
  const ScanGeometry& g = gScanGeometry;
  const UInt32 r = g.rawLineBytes;
  const bool colour = g.colour == kColourColour;
  if (colour) {
    gPackBuffer = reinterpret_cast<UInt8*>(NewPtr(Size(3) * r));
    if (!gPackBuffer) return kDevStatusNoMemory;
  }
  for (UInt16*& s : gSamples) {
    s = reinterpret_cast<UInt16*>(NewPtr(Size(g.pixels + 8) * sizeof(UInt16)));
    if (!s) {
      ReleaseScanBuffer();
      return kDevStatusNoMemory;
    }
  }
  const UInt64 unit = colour ? 3ull * r : r;
  const UInt64 cap = g.lines / 8 <= 2 ? g.rawTotal : UInt64(r) * (g.lines / 8);
  UInt64 request = std::min<UInt64>(gBudget, cap) / unit * unit;
  while (request >= unit) {
    gScanBuffer = reinterpret_cast<UInt8*>(NewPtr(Size(request)));
    if (gScanBuffer) {
      gScanBufferSize = UInt32(request);
      return kDevStatusOK;
    }
    request = request / 2 / unit * unit;
  }
  ReleaseScanBuffer();
  return kDevStatusNoMemory;
}

void ReleaseScanBuffer() {
  Dispose(gScanBuffer);
  gScanBufferSize = 0;
  Dispose(gPackBuffer);
  for (UInt16*& s : gSamples) Dispose(s);
  gPiece = gNextPiece = nullptr;
  gPieceLeft = gPiecesLeft = 0;
}

UInt32 ScanMemoryBudget() { return gBudget; }
UInt32 ScanBufferBytes() { return gScanBufferSize; }

void SetScanCondition(const tagsAgParameter& gain, UInt32 filmAdapter, UInt8 filmType) {
  const ScanGeometry& g = gScanGeometry;
  _StartScan_& s = gStartRecord;
  s = _StartScan_{};
  s.mode = UInt16(g.colour | (g.silent ? 0x100 : 0));
  s.xResolution = g.xResolution;
  s.yResolution = g.yResolution;
  s.xStart = g.left;
  s.yStart = g.top;
  s.width = UInt16(g.pixels);
  s.lines = UInt16(g.lines);
  s.bits = UInt16(g.bitsPerChannel);
  s.compress = g.compressed ? 1 : 0;
  s.invert = g.invert;
  s.threshold = 128;
  s.filmAdapter = filmAdapter ? 1 : 0;
  s.filmType = filmType;
  s.retry = 0;
  s.continuous = g.continuous ? 1 : 0;
  s.calibrationLess = g.noCalibration ? 1 : 0;
  s.outputFormat = 0;
  s.condition = &Session().ScanCond;

  Session().ScanCond.autoGain = g.autoGain ? 1 : 0;
  // Word k + 2 of the scan condition is word k of the auto-gain record.
  for (int k : {2, 5, 8, 9, 10, 13, 14, 15, 18, 19, 20})
    Session().ScanCond.Word(k + 2) = gain.words[k];
}

UInt32 start_scanning() {
  if (si_StartScan(&gStartRecord)) return kDevStatusOK;
  return si_gErrorCode ? si_gErrorCode : UInt32(kDevStatusUsbFailure);
}

void ResetScanStream() {
  gPiece = gNextPiece = nullptr;
  gPieceLeft = gPiecesLeft = 0;
  gRawLeft = gScanGeometry.rawTotal;
  gDelivered = 0;
  gStarted = true;
  gAllRead = false;
}

UInt32 ReadDataToBuffer(UInt8* buffer, UInt32 bytes) {
  const ScanGeometry& g = gScanGeometry;
  const UInt32 lineBytes = g.colour == kColourColour ? 3 * g.rawLineBytes : g.rawLineBytes;
  const int compressed = Session().ScanPar.compress ? 1 : 0;
  const int format = g.bitsPerChannel == 16 ? kFormat16
                     : compressed           ? kFormatCompressed8
                                            : kFormatPlain8;
  for (UInt32 done = 0; done < bytes; done += lineBytes) {
    if (!readline(g.colour, gSamples[0], gSamples[1], gSamples[2], UInt16(g.pixels),
                  Session().fetchsize, &Session().imgbuf_addr, gImageBlock, compressed, format))
      return si_gErrorCode ? si_gErrorCode : UInt32(kDevStatusUsbFailure);
    StoreLine(buffer + done);
  }
  return kDevStatusOK;
}

UInt32 GetOneScanLine(UInt8** line, UInt32* length) {
  if (gPiecesLeft == 0) {
    if (!gScanBuffer || !gImageBlock || gRawLeft == 0) return kDevStatusInvalid;
    const UInt32 fill = UInt32(std::min<UInt64>(gScanBufferSize, gRawLeft));
    const UInt32 status = ReadDataToBuffer(gScanBuffer, fill);
    if (status != kDevStatusOK) return status;
    gRawLeft -= fill;
    if (gRawLeft == 0) gAllRead = true;
    gNextPiece = gScanBuffer;
    gPiecesLeft = fill / gScanGeometry.rawLineBytes;
  }
  *line = gNextPiece;
  *length = gScanGeometry.rawLineBytes;
  gNextPiece += gScanGeometry.rawLineBytes;
  --gPiecesLeft;
  return kDevStatusOK;
}

UInt32 GetOnePackLine(UInt8** line, UInt32* length) {
  UInt8* piece;
  const UInt32 status = GetOneScanLine(&piece, length);
  if (status != kDevStatusOK) return status;
  std::memcpy(gPackBuffer, piece, *length);
  *line = gPackBuffer;
  return kDevStatusOK;
}

UInt64 ScanBytesLeft() {
  if (!gStarted) return 0;
  const UInt64 total = UInt64(gScanGeometry.outputLineBytes) * gScanGeometry.lines;
  return total - gDelivered;
}

UInt32 DeliverScanData(UInt8* buffer, UInt32 count, UInt32* lineStatus) {
  const bool colour = gScanGeometry.colour == kColourColour;
  while (count > 0) {
    if (gPieceLeft > 0) {
      const UInt32 n = std::min(gPieceLeft, count);
      std::memcpy(buffer, gPiece, n);
      gPiece += n;
      gPieceLeft -= n;
      buffer += n;
      count -= n;
      gDelivered += n;
      continue;
    }
    const UInt32 status =
        colour ? GetOnePackLine(&gPiece, &gPieceLeft) : GetOneScanLine(&gPiece, &gPieceLeft);
    *lineStatus = status;
    if (status != kDevStatusOK) {
      gPieceLeft = 0;
      return status;
    }
  }
  return kDevStatusOK;
}

bool AllScanDataRead() { return gAllRead; }

void MarkAllScanDataRead() {
  gAllRead = true;
  gStarted = false;
}

UInt32 EndScan() { return si_CancelScan(0) ? kDevStatusOK : kDevStatusUsbFailure; }

void ResetScanDataPathState() {
  FreeImageBlock();
  ReleaseScanBuffer();
  gScanGeometry = {};
  gBudget = kStartBudget;
  gStartRecord = {};
  gRawLeft = gDelivered = 0;
  gStarted = gAllRead = false;
}
