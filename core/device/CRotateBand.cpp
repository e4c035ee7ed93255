#include "core/device/CRotateBand.h"

#include <algorithm>
#include <cstring>

#include "platform/classlib/LFileStream.h"

const UInt8 CRotateBand::sRotFileName[] = "\x0A~VXRot.tmp";

CRotateBand::CRotateBand(const SBandRect&, UInt32 mode, SInt16 volume, SInt32 directory)
    : mMode(mode) {
  FSSpec fileSpec{};
  OSErr err = FSMakeFSSpec(volume, directory, sRotFileName, &fileSpec);
  if (err != noErr && err != fnfErr) ThrowOSErr_(err);
  mFile = std::make_unique<LFileStream>(fileSpec);
  const bool created = err == fnfErr;
  if (created) mFile->CreateNewDataFile(Fcc("????"), Fcc("????"), smSystemScript);
  try {
    mFile->OpenDataFork(fsRdWrPerm);
    mFile->SetLength(0);
  } catch (...) {
    // Only a file made here goes: a name that is taken by something else
    // (a folder, say) is left as it was.
    mFile.reset();
    if (created) FSpDelete(&fileSpec);
    throw;
  }
}

CRotateBand::~CRotateBand() {
  FSSpec fileSpec;
  mFile->GetSpecifier(fileSpec);
  mFile.reset();  // closes the fork
  FSpDelete(&fileSpec);
}

OSErr CRotateBand::Append(const SBandRect& band, UInt8* data) {
  const UInt64 size = UInt64(band.lines) * band.bytesPerLine;
  if (size == 0) return noErr;
  StreamSize position;
  try {
    position = mFile->GetLength();
    mFile->SetMarker(position, streamFrom_Start);
  } catch (const LException& e) {
    return OSErr(e.GetErrorCode());
  }
  StreamSize count = StreamSize(size);
  OSErr err = OSErr(mFile->PutBytes(data, count));
  if (err == noErr && UInt64(count) != size) err = dskFulErr;
  if (err != noErr) return err;
  mBands.push_back(SRotInf{band.lines, band.bytesPerLine, UInt64(position)});
  return noErr;
}

OSErr CRotateBand::Read(SInt32 start, SInt32 count, SInt32 rowBytes, UInt8* buffer) {
  if (start < 0 || count < 0 || rowBytes < 0) return paramErr;
  if (count == 0) return noErr;
  switch (mMode) {
    case kRotate270:
      return ReadSideBySide(start, count, rowBytes, buffer, false);
    case kRotate90:
      return ReadSideBySide(start, count, rowBytes, buffer, true);
    case kRotate180:
      return ReadUpsideDown(start, count, buffer);
    default:
      return noErr;
  }
}

OSErr CRotateBand::ReadAt(UInt64 position, UInt8* buffer, UInt64 bytes) {
  try {
    mFile->SetMarker(StreamSize(position), streamFrom_Start);
  } catch (const LException& e) {
    return OSErr(e.GetErrorCode());
  }
  StreamSize n = StreamSize(bytes);
  OSErr err = OSErr(mFile->GetBytes(buffer, n));
  if (err == noErr && UInt64(n) != bytes) err = eofErr;
  return err;
}

// A quarter turn: output row i is line start + i of every band, side by
// side, the bands in the order appended (270 degrees) or the reverse (90).
// Each band's lines are read in one piece and spread over the rows.
OSErr CRotateBand::ReadSideBySide(SInt32 start, SInt32 count, SInt32 rowBytes, UInt8* buffer,
                                  bool lastFirst) {
  UInt64 width = 0;
  for (const SRotInf& b : mBands) {
    if (UInt64(start) + UInt64(count) > b.lines) return paramErr;
    width += b.bytesPerLine;
  }
  if (width > UInt64(rowBytes)) return paramErr;

  std::vector<UInt8> lines;
  UInt64 offset = 0;
  for (size_t k = 0; k < mBands.size(); ++k) {
    const SRotInf& b = mBands[lastFirst ? mBands.size() - 1 - k : k];
    lines.resize(size_t(count) * b.bytesPerLine);
    if (OSErr err = ReadAt(b.position + UInt64(b.bytesPerLine) * UInt64(start), lines.data(),
                           lines.size())) {
      return err;
    }
    for (SInt32 i = 0; i < count; ++i) {
      std::memcpy(buffer + size_t(i) * size_t(rowBytes) + offset,
                  lines.data() + size_t(i) * b.bytesPerLine, b.bytesPerLine);
    }
    offset += b.bytesPerLine;
  }
  return noErr;
}

// A half turn: the bands last to first, each band's lines in the order
// stored, placed one after another.
OSErr CRotateBand::ReadUpsideDown(SInt32 start, SInt32 count, UInt8* buffer) {
  UInt64 skip = UInt64(start);  // lines before start, counted from the last band
  UInt64 missing = UInt64(count);
  for (auto b = mBands.rbegin(); b != mBands.rend() && missing > 0; ++b) {
    if (skip >= b->lines) {
      skip -= b->lines;
      continue;
    }
    const UInt64 take = std::min<UInt64>(b->lines - skip, missing);
    const UInt64 bytes = take * b->bytesPerLine;
    if (OSErr err = ReadAt(b->position + skip * b->bytesPerLine, buffer, bytes)) return err;
    buffer += bytes;
    missing -= take;
    skip = 0;
  }
  return missing == 0 ? OSErr(noErr) : OSErr(paramErr);
}
