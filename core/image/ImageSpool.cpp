// The image object itself: construction, the spool file, the image cache
// folder, raw rows, purge and reload, and the plain setters.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "core/base/DriverFiles.h"
#include "core/base/MemoryBlocks.h"
#include "core/image/CImage.h"
#include "core/image/ColorMatching.h"
#include "core/image/ImageModules.h"
#include "platform/classlib/LException.h"
#include "platform/classlib/LGWorld.h"

namespace {

// Keeps an image's rows in a memory block or in a temporary file of its own, and moves them
// between the two. The constructor picks the file name, Purge writes the rows and frees the block,
// and LoadRawImage brings them back before GetRawData copies from them. An image with a base is
// read through a pointer into the base's rows. The folder, name counter and gamma tables are
// shared by all images, and InitializeImageCache restarts the counter and deletes spool files, so
// it has to run before images depend on theirs.
constexpr char kSpoolPrefixText[] = "~VXI_";
constexpr OSType kUnknownCode = Fcc("????");

}  // namespace

SInt16 CImage::sVRefNum = 0;
SInt32 CImage::sParID = 0;
UInt32 CImage::sUniqueNum = 0;
char CImage::sDeviceName[256] = {};

CImage::CImage(const Rect& bounds, long resolution, long bitsPerSample, long samplesPerPixel,
               long rotation, EImageClass imageClass, long mirror)
    : mImageClass(imageClass),
      mResolution(SInt32(resolution)),
      mDefaultRotation(SInt32(rotation)),
      mRotation(SInt32(rotation)),
      mMirror(mirror != 0),
      mBounds(bounds),
      mRowBytes(0),
      mBitsPerSample(SInt32(bitsPerSample)),
      mSamplesPerPixel(SInt32(samplesPerPixel)) {
  // An inverted rectangle is an image of no pixels, never a negative size.
  if (mBounds.right < mBounds.left) mBounds.right = mBounds.left;
  if (mBounds.bottom < mBounds.top) mBounds.bottom = mBounds.top;
  // Rows are packed without padding: 100 pixels of 3 samples at 8 bits take 300 bytes, at 16 bits
  // 600.
  mRowBytes = (mBitsPerSample / 8) * mSamplesPerPixel * GetWidth();

  Str63 name;
  MakeSpoolName(sUniqueNum++, name);
  SInt16 vRefNum = sVRefNum;
  SInt32 dirID = sParID;
  // With no cache folder set, the spool goes to the system's temporary folder.
  if (dirID == 0 && kFindTempFolder(&vRefNum, &dirID) != noErr) dirID = 0;
  if (FSMakeFSSpec(vRefNum, dirID, name, &mSpool) != noErr) {
    // Keep the name; a record whose folder cannot be found fails every write.
    mSpool.vRefNum = vRefNum;
    mSpool.parID = dirID;
    std::memcpy(mSpool.name, name, name[0] + 1u);
  }
}

CImage::~CImage() {
  // The gamma tables outlive the image, so only the owner marks are cleared; a mark left behind
  // would point at a destroyed object.
  if (s1stGammaOwner == this) s1stGammaOwner = nullptr;
  if (s2ndGammaOwner == this) s2ndGammaOwner = nullptr;
  if (sStadGammaOwner == this) sStadGammaOwner = nullptr;
  if (sHistGammaOwner == this) sHistGammaOwner = nullptr;
  if (mColorWorld) cmm_Close(mColorWorld);
  mColorWorld = nullptr;
  kDisposePtr(mGercCInfo);
  kDisposePtr(mRaw);
  kDisposePtr(mToneInfo);
  delete mOffscreen;
  FSpDelete(&mSpool);  // a file never written is no error
}

// Builds a Pascal string, length byte first: counter 7 gives ~VXI_0007.tmp with name[0] = 13. Four
// digits are a minimum, and even the largest 32-bit counter gives only 19 characters, which fits
// both buffers.
void CImage::MakeSpoolName(UInt32 counter, Str63 name) {
  char text[32];
  int n = std::snprintf(text, sizeof text, "%s%04u.tmp", kSpoolPrefixText, unsigned(counter));
  name[0] = static_cast<unsigned char>(n);
  std::memcpy(name + 1, text, size_t(n));
}

// ---- Spool file ----

void CImage::GetDataOffsetAndSize(EImageDataType section, long& offset, long& size) {
  if (section >= kSecondGamma && section <= kHistGamma) {
    offset = long(section) * long(kGammaTableBytes);
    size = kGammaTableBytes;
  } else {
    // Size 0 marks the section as open-ended; its real length follows from the file's length.
    offset = kRawSectionOffset;
    size = 0;
  }
}

Boolean CImage::SetImageData(const FSSpec& fileSpec, EImageDataType section, const void* data,
                             long size) {
  if (!data || size < 0) return false;
  long offset = 0, sectionSize = 0;
  GetDataOffsetAndSize(section, offset, sectionSize);
  if (sectionSize != 0 && size > sectionSize) return false;

  FSSpec file = fileSpec;
  // An existing file is reused, so sections written earlier survive.
  OSErr err = FSpCreate(&file, kUnknownCode, kUnknownCode, 0);
  if (err != noErr && err != dupFNErr) return false;
  SInt16 ref = 0;
  if (FSpOpenDF(&file, fsWrPerm, &ref) != noErr) return false;
  long length = 0;
  bool ok = GetEOF(ref, &length) == noErr;
  // The file is first stretched to the start of the raw section, because a position beyond the end
  // of file cannot be set. It also keeps the raw length computed in GetImageData from going
  // negative.
  if (ok && length < kRawSectionOffset) ok = SetEOF(ref, kRawSectionOffset) == noErr;
  if (ok) ok = SetFPos(ref, fsFromStart, offset) == noErr;
  long count = size;
  if (ok) ok = FSWrite(ref, &count, data) == noErr && count == size;
  if (FSClose(ref) != noErr) ok = false;
  return ok;
}

// On entry size is the buffer's capacity, on return the bytes read. A missing file answers true
// with size 0, so callers must check size as well as the result.
Boolean CImage::GetImageData(const FSSpec& fileSpec, EImageDataType section, void* buffer,
                             long& size) {
  long capacity = size;
  size = 0;
  FSSpec file = fileSpec;
  SInt16 ref = 0;
  OSErr err = FSpOpenDF(&file, fsRdPerm, &ref);
  if (err == fnfErr) return true;
  if (err != noErr) return false;
  long offset = 0, sectionSize = 0;
  GetDataOffsetAndSize(section, offset, sectionSize);
  long length = 0;
  bool ok = GetEOF(ref, &length) == noErr;
  if (ok && section == kRawData) {
    sectionSize = length - kRawSectionOffset;
    // Rows of another size are not this image's: never read past the buffer.
    ok = sectionSize == capacity;
  }
  ok = ok && buffer && sectionSize >= 0 && sectionSize <= capacity;
  if (ok) ok = SetFPos(ref, fsFromStart, offset) == noErr;
  long count = sectionSize;
  if (ok) ok = FSRead(ref, &count, buffer) == noErr && count == sectionSize;
  FSClose(ref);
  if (ok) size = sectionSize;
  return ok;
}

void CImage::InitializeImageCache(SInt16 vRefNum, SInt32 dirID) {
  sVRefNum = vRefNum;
  sParID = dirID;
  sUniqueNum = 0;
  // Runs after the new folder is stored, so the sweep clears that folder of old spool files whose
  // names the restarted counter will use again.
  ReleaseImageCache();
  UInt16** tables[4] = {&s1stGamma, &s2ndGamma, &sSTADGamma, &sHistGamma};
  for (UInt16** table : tables) {
    *table = reinterpret_cast<UInt16*>(kNewPtr(kGammaTableBytes));
    if (!*table) throw LException(memFullErr);
  }
  // The first table holds three curves back to back, one per channel, and starts out as an
  // identity mapping.
  for (int channel = 0; channel < 3; ++channel) {
    MakeLinearCurve(s1stGamma + channel * kGammaCurveEntries, kGammaCurveEntries);
  }
}

void CImage::ReleaseImageCache() {
  UInt16** tables[4] = {&s1stGamma, &s2ndGamma, &sSTADGamma, &sHistGamma};
  for (UInt16** table : tables) {
    kDisposePtr(*table);
    *table = nullptr;
  }
  // Without a folder of its own the cache sweeps nothing, so spool files in the temporary folder
  // are left to each image's destructor.
  if (sParID == 0) return;
  std::string folder = vx::PathForDirID(sParID);
  if (folder.empty()) return;
  // List first, then delete, as the catalog's indices shift under deletion.
  std::vector<std::string> spools;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    std::string leaf = entry.path().filename().string();
    // The link test is separate because is_regular_file follows links. The prefix length leaves
    // out the terminating zero, so five characters are compared.
    if (entry.is_regular_file(ec) && !entry.is_symlink(ec) &&
        leaf.compare(0, sizeof kSpoolPrefixText - 1, kSpoolPrefixText) == 0) {
      spools.push_back(leaf);
    }
  }
  for (const std::string& leaf : spools) {
    Str255 name;
    vx::ToPString(leaf, name);
    FSSpec fileSpec;
    if (FSMakeFSSpec(sVRefNum, sParID, name, &fileSpec) == noErr) FSpDelete(&fileSpec);
  }
}

// ---- Raw data ----

OSErr CImage::SetRawData(long firstRow, long endRow, const void* source) {
  size_t bytes = RawBytes();
  if (bytes == 0) return noErr;
  if (!mRaw) {
    // Rows are whitened only when something reads them before they arrive,
    // so a block filled band by band is written once.
    mRaw = kNewPtrUncleared(UInt32(std::min<size_t>(bytes, 0xFFFFFFFFu)));
    // A block's size is 32 bits, so a larger image is refused here even if the capped allocation
    // succeeded.
    if (!mRaw || bytes > 0xFFFFFFFFu) {
      kDisposePtr(mRaw);
      mRaw = nullptr;
      return memFullErr;
    }
    mUnsetRow = 0;
  }
  firstRow = std::max<long>(firstRow, 0);
  endRow = std::min<long>(endRow, GetHeight());
  if (!source || endRow <= firstRow) return noErr;
  // Fills any gap before this band: after rows 0 to 19, a band starting at row 30 first turns rows
  // 20 to 29 white.
  WhitenUnsetRows(firstRow);
  size_t at = size_t(firstRow) * size_t(mRowBytes);
  // The source points at row 0 of the whole image, not at the band, so the same offset applies to
  // both sides.
  std::memcpy(mRaw + at, static_cast<const char*>(source) + at,
              size_t(endRow - firstRow) * size_t(mRowBytes));
  // Taking the maximum keeps the mark from moving back when an earlier band is sent again.
  mUnsetRow = std::max(mUnsetRow, endRow);
  return noErr;
}

// Every row below mUnsetRow holds data or white. The mark only moves forward here, so rows already
// delivered are never overwritten.
void CImage::WhitenUnsetRows(long endRow) {
  endRow = std::min<long>(endRow, GetHeight());
  if (!mRaw || mUnsetRow >= endRow) return;
  std::memset(mRaw + size_t(mUnsetRow) * size_t(mRowBytes), 0xFF,
              size_t(endRow - mUnsetRow) * size_t(mRowBytes));
  mUnsetRow = endRow;
}

Ptr CImage::RawRowsTo(long endRow) {
  if (mBaseImage) return GetRawImage();
  WhitenUnsetRows(endRow);
  return mRaw;
}

// This and RawRowsTo call each other on opposite tests of mBaseImage, so the recursion ends. A
// base may have its own base; each level adds its offset.
Ptr CImage::GetRawImage() {
  if (!mBaseImage) return RawRowsTo(GetHeight());
  Ptr base = mBaseImage->GetRawImage();
  if (!base) return nullptr;
  // With base rows of 300 bytes and 3-byte pixels, top 10 and left 5 give 3000 + 15 = 3015 bytes.
  return base + long(mBounds.top) * mBaseImage->GetRowBytes() +
         long(mBounds.left) * mBaseImage->mSamplesPerPixel * (mBaseImage->mBitsPerSample / 8);
}

// Rows reached through GetRawImage must be stepped by this value, since a derived image's own
// mRowBytes is narrower than its base's stride when it covers only part of the width.
SInt32 CImage::GetRowBytes() const { return mBaseImage ? mBaseImage->GetRowBytes() : mRowBytes; }

UInt32 CImage::GetRawDataSize(unsigned long width, unsigned long rows) const {
  if (rows == 0) rows = UInt32(GetHeight());
  UInt32 rowBytes = width == 0 ? UInt32(mRowBytes)
                               : UInt32(width * (mBitsPerSample / 8) * mSamplesPerPixel);
  return UInt32(rowBytes * rows);
}

void CImage::GetRawData(void* destination, unsigned long left, unsigned long top,
                        unsigned long width, unsigned long height) {
  LoadRawImage();
  Ptr raw = GetRawImage();
  if (!raw || !destination) return;
  if (width == 0) width = UInt32(GetWidth());
  if (height == 0) height = UInt32(GetHeight());
  // Only the part inside the image is copied.
  if (left >= UInt32(GetWidth()) || top >= UInt32(GetHeight())) return;
  // Output rows are packed to the cropped width: in an image 100 pixels wide, asking for 20 from
  // left 90 writes 10 pixels per row.
  width = std::min<unsigned long>(width, GetWidth() - left);
  height = std::min<unsigned long>(height, GetHeight() - top);
  size_t pixelBytes = size_t(mBitsPerSample / 8) * size_t(mSamplesPerPixel);
  size_t packed = width * pixelBytes;
  size_t rowBytes = size_t(GetRowBytes());
  auto* out = static_cast<char*>(destination);
  for (unsigned long r = 0; r < height; ++r) {
    std::memcpy(out + r * packed, raw + (top + r) * rowBytes + left * pixelBytes, packed);
  }
}

void CImage::Purge() {
  if (!mRaw) return;
  // The whole block goes to the file, so rows that never arrived must be white first.
  WhitenUnsetRows(GetHeight());
  // A failed write keeps the rows in memory: nothing may be lost.
  if (!SetImageData(mSpool, kRawData, mRaw, long(RawBytes()))) return;
  mPurged = true;
  kDisposePtr(mRaw);
  mRaw = nullptr;
}

void CImage::LoadRawImage() {
  if (mBaseImage && mBaseImage->IsPurged()) mBaseImage->LoadRawImage();
  if (!mPurged) return;
  // Rows already reachable, through the base or in an own block, need no reading.
  if (GetRawImage()) {
    mPurged = false;
    return;
  }
  size_t bytes = RawBytes();
  Ptr rows = bytes <= 0xFFFFFFFFu ? kNewPtr(UInt32(bytes)) : nullptr;
  // Without memory, or when the spool cannot be read, the rows stay in the
  // spool file and the image stays purged, so a later call can try again.
  if (!rows) return;
  long size = long(bytes);
  // The size test also catches a missing spool file, which GetImageData reports as success with
  // size 0.
  if (!GetImageData(mSpool, kRawData, rows, size) || size_t(size) != bytes) {
    kDisposePtr(rows);
    return;
  }
  mRaw = rows;
  // The reloaded block is complete, so this mark stops any later whitening.
  mUnsetRow = LONG_MAX;
  mPurged = false;
}

// Hands the base back without deleting it; afterwards reads use this image's own block.
CImage* CImage::DetachBaseImage() {
  CImage* old = mBaseImage;
  mBaseImage = nullptr;
  return old;
}

// ---- Plain setters ----

void CImage::SetToneInfo(const void* data, long size) {
  if (!data || size <= 0) return;
  if (!mToneInfo) {
    mToneInfo = kNewPtr(UInt32(size));
    if (!mToneInfo) return;
    mToneInfoSize = UInt32(size);
  }
  // The first call fixes the block's size. After 100 bytes, a call with 160 stores 100, and one
  // with 40 replaces only the first 40.
  std::memcpy(mToneInfo, data, std::min<size_t>(size_t(size), mToneInfoSize));
}

void CImage::SetDeviceName(const char* name) {
  if (!name) name = "";
  std::strncpy(sDeviceName, name, sizeof sDeviceName - 1);
  // strncpy adds no terminator when the name fills all 255 characters.
  sDeviceName[sizeof sDeviceName - 1] = '\0';
}
