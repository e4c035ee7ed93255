// Colour matching on LittleCMS. See ColorMatching.h.
#include "core/image/ColorMatching.h"

#include <lcms2.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/files/Files.h"
#include "platform/folders/Folders.h"

namespace fs = std::filesystem;

// Opens colour profiles through LittleCMS, picks them by role and converts pixels from a source
// profile to a destination one. A search reads only headers to list candidates; a candidate is
// then opened whole and compared with the wanted descriptor. cmm_Open turns the chosen pair into a
// world of transforms, which cmm_MatchRows applies through CWMatchBitmap until cmm_Close frees it.
// Whoever receives a profile reference must give it back through CMCloseProfile, which also keeps
// the shared open count right. The counters are plain statics without a lock.
struct OpaqueCMProfile {
  cmsHPROFILE handle = nullptr;
  SCMMProfInfo info{};
};

// One transform per pixel layout, all built from the same profile pair. cmm_Open hands out a world
// only when all three exist.
struct OpaqueCMWorld {
  cmsHTRANSFORM rgb24 = nullptr;
  cmsHTRANSFORM xrgb32 = nullptr;
  cmsHTRANSFORM rgb48 = nullptr;
};

namespace {

// A profile larger than this is not a scanner's or a monitor's: not read.
constexpr std::uintmax_t kMaxProfileBytes = 16u << 20;
constexpr size_t kHeaderBytes = 128;

// Raised by OpenFromBytes and lowered by CMCloseProfile, so a count that stays above its earlier
// value means a reference is still held.
UInt32 sOpenProfiles = 0;
UInt32 sMatchCalls = 0;

// Copies the bytes because a header is a plain byte array with no promised alignment. The value
// comes out in host order, so the header must have been converted first.
UInt32 Get32(const UInt8* p) {
  UInt32 v;
  std::memcpy(&v, p, 4);
  return v;
}

// The header's numeric fields: 32-bit size, CMM, version, class, colour
// space and connection space; six 16-bit date fields; 32-bit magic through
// creator (attributes as two words, the illuminant as three). The profile
// id and the reserved bytes are bytes.
template <typename F16, typename F32>
void ForEachField(F16 f16, F32 f32) {
  // Covers offsets 0 to 20 and 36 to 80 in steps of four and 24 to 34 in steps of two; bytes from
  // 84 on are left as stored.
  for (size_t at = 0; at < 24; at += 4) f32(at);
  for (size_t at = 24; at < 36; at += 2) f16(at);
  for (size_t at = 36; at < 84; at += 4) f32(at);
}

// Swapping is its own inverse, so one routine serves both directions, and in may be the same
// buffer as out. On a little-endian host the stored version bytes 02 10 00 00 become 00 00 10 02,
// which Get32 reads as 0x02100000.
void ConvertHeader(const UInt8* in, UInt8* out) {
  if (in != out) std::memcpy(out, in, kHeaderBytes);
  if constexpr (std::endian::native == std::endian::big) return;
  ForEachField([&](size_t at) { std::swap(out[at], out[at + 1]); },
               [&](size_t at) {
                 std::swap(out[at], out[at + 3]);
                 std::swap(out[at + 1], out[at + 2]);
               });
}

// Fills all 256 bytes of out, with zeros after the text. A name of 70 characters with maxChars 63
// is cut to 63, and the length byte says 63.
void ToStr255(const std::string& s, UInt8* out, size_t maxChars) {
  std::memset(out, 0, 256);
  const size_t n = std::min({s.size(), maxChars, size_t(255)});
  out[0] = UInt8(n);
  std::memcpy(out + 1, s.data(), n);
}

// The buffer starts zeroed, so a profile that yields no description gives an empty string.
std::string Description(cmsHPROFILE h) {
  char text[256] = {};
  cmsGetProfileInfoASCII(h, cmsInfoDescription, "en", "US", text, sizeof text);
  return text;
}

// Opens a profile from its stored bytes and fills its descriptor; null when
// the bytes are no profile.
CMProfileRef OpenFromBytes(const std::vector<UInt8>& bytes, const std::string& fileName) {
  // ProfileHeaderFromStored below copies a full 128 bytes, so anything shorter has to be refused
  // here.
  if (bytes.size() < kHeaderBytes) return nullptr;
  // LittleCMS keeps its own copy of a block opened for reading, so the caller's vector may be
  // destroyed while the profile stays open.
  cmsHPROFILE h = cmsOpenProfileFromMem(bytes.data(), cmsUInt32Number(bytes.size()));
  if (!h) return nullptr;
  auto* profile = new OpaqueCMProfile;
  profile->handle = h;
  ToStr255(fileName, profile->info.fileName, 63);
  ToStr255(Description(h), profile->info.description, 255);
  ProfileHeaderFromStored(bytes.data(), profile->info.header);
  ++sOpenProfiles;
  return profile;
}

// Reads at most limit bytes from the start of the file, but the size cap applies to the whole file
// even when only the header is wanted. A 40-byte file succeeds with 40 bytes, so callers must
// check the length themselves.
bool ReadFile(const fs::path& path, std::vector<UInt8>* bytes, size_t limit) {
  std::error_code ec;
  const auto size = fs::file_size(path, ec);
  if (ec || size > kMaxProfileBytes) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes->resize(std::min<size_t>(size, limit));
  in.read(reinterpret_cast<char*>(bytes->data()), std::streamsize(bytes->size()));
  return size_t(in.gcount()) == bytes->size();
}

// The system profile: sRGB as a version 2 monitor profile, with a fixed
// creation date so that its header is the same in every session.
std::vector<UInt8> SystemProfileBytes() {
  std::vector<UInt8> bytes;
  cmsHPROFILE h = cmsCreate_sRGBProfile();
  if (!h) return bytes;
  // CMMHeaderAccepted takes only major version 2, so the system profile has to be saved as such to
  // pass as a destination.
  cmsSetProfileVersion(h, 2.1);
  cmsUInt32Number size = 0;
  // The first call, without a buffer, only asks for the size; the second writes the profile.
  if (cmsSaveProfileToMem(h, nullptr, &size) && size >= kHeaderBytes) {
    bytes.resize(size);
    if (!cmsSaveProfileToMem(h, bytes.data(), &size)) bytes.clear();
  }
  cmsCloseProfile(h);
  if (bytes.size() >= kHeaderBytes) {
    static const UInt8 kDate[12] = {0x07, 0xD0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0};  // 2000-01-01
    // Offset 24 is the header's date field, written big-endian as stored. EqualProfile compares
    // whole headers, so a changing date would stop a saved descriptor from matching.
    std::memcpy(bytes.data() + 24, kDate, sizeof kDate);
  }
  return bytes;
}

CMProfileRef OpenSystemProfile() {
  return OpenFromBytes(SystemProfileBytes(), kSystemProfileName);
}

std::string FolderPath(SInt16 domain) {
  SInt16 volume = 0;
  SInt32 dir = 0;
  if (FindFolder(domain, kColorSyncProfilesFolderType, kDontCreateFolder, &volume, &dir) != noErr)
    return {};
  return vx::PathForDirID(dir);
}

// Every installed profile the filter keeps for the role, in search order.
struct SCandidate {
  fs::path path;  // empty: the system profile
  std::string name;
};

// Any profile with a readable header, for a search whose filter decides.
constexpr int kAnyRole = -1;

bool Accepted(const UInt8* header, int role) {
  return role == kAnyRole || CMMHeaderAccepted(header, UInt8(role));
}

// The order is local folder, user folder, then the system profile, and it matters to
// GetProfileReference. Files are sorted because directory iteration has no defined order.
std::vector<SCandidate> Search(int role) {
  std::vector<SCandidate> found;
  for (SInt16 domain : {SInt16(kLocalDomain), SInt16(kUserDomain)}) {
    const std::string folder = FolderPath(domain);
    if (folder.empty()) continue;
    std::vector<fs::path> files;
    std::error_code ec;
    // With the error code, a folder that cannot be opened gives an empty range instead of an
    // exception.
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
      if (entry.is_regular_file(ec)) files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    for (const auto& path : files) {
      const std::string name = path.filename().string();
      if (name.size() > 63) continue;  // not a name a descriptor can hold
      std::vector<UInt8> stored;
      // Only the header is read at this stage; a file that passes may still fail to open as a
      // profile later.
      if (!ReadFile(path, &stored, kHeaderBytes) || stored.size() < kHeaderBytes) continue;
      UInt8 header[kHeaderBytes];
      ProfileHeaderFromStored(stored.data(), header);
      if (Accepted(header, role)) found.push_back({path, name});
    }
  }
  const std::vector<UInt8> system = SystemProfileBytes();
  UInt8 header[kHeaderBytes];
  if (system.size() >= kHeaderBytes) {
    ProfileHeaderFromStored(system.data(), header);
    if (Accepted(header, role)) found.push_back({{}, kSystemProfileName});
  }
  return found;
}

// Null when the file can no longer be read or does not parse; otherwise the caller owns the
// reference.
CMProfileRef OpenCandidate(const SCandidate& c) {
  if (c.path.empty()) return OpenSystemProfile();
  std::vector<UInt8> bytes;
  if (!ReadFile(c.path, &bytes, kMaxProfileBytes)) return nullptr;
  return OpenFromBytes(bytes, c.name);
}

}  // namespace

void ProfileHeaderToStored(const UInt8* header, UInt8* stored) { ConvertHeader(header, stored); }
void ProfileHeaderFromStored(const UInt8* stored, UInt8* header) { ConvertHeader(stored, header); }

UInt32 ProfileHeaderVersion(const UInt8* header) { return Get32(header + 8); }
UInt32 ProfileHeaderClass(const UInt8* header) { return Get32(header + 12); }
UInt32 ProfileHeaderColorSpace(const UInt8* header) { return Get32(header + 16); }

// The version's top byte is the major number: 0x02100000 >> 24 gives 2. A source must be a scanner
// profile; any other role takes a monitor or printer profile, and only in RGB.
Boolean CMMHeaderAccepted(const UInt8* header, UInt8 role) {
  if ((ProfileHeaderVersion(header) >> 24) != 2) return false;
  const UInt32 cls = ProfileHeaderClass(header);
  if (role == kCMMSourceRole) return cls == Fcc("scnr");
  return (cls == Fcc("mntr") || cls == Fcc("prtr")) && ProfileHeaderColorSpace(header) == Fcc("RGB ");
}

// The sense is inverted: true means leave the profile out, which is also the answer when either
// argument is null.
Boolean CMMSearchFilterProc(CMProfileRef profile, void* role) {
  if (!profile || !role) return true;
  return !CMMHeaderAccepted(profile->info.header, *static_cast<UInt8*>(role));
}

Boolean EqualFileNameOnly(const SCMMProfInfo* a, const SCMMProfInfo* b) {
  return a->fileName[0] == b->fileName[0] &&
         std::memcmp(a->fileName + 1, b->fileName + 1, a->fileName[0]) == 0;
}

// The file name takes no part, so a renamed copy of a profile still counts as equal.
Boolean EqualProfile(const SCMMProfInfo* a, const SCMMProfInfo* b) {
  return a->description[0] == b->description[0] &&
         std::memcmp(a->description + 1, b->description + 1, a->description[0]) == 0 &&
         std::memcmp(a->header, b->header, sizeof a->header) == 0;
}

void CMCloseProfile(CMProfileRef profile) {
  if (!profile) return;
  cmsCloseProfile(profile->handle);
  delete profile;
  --sOpenProfiles;
}

const SCMMProfInfo* CMProfileDescriptor(CMProfileRef profile) {
  return profile ? &profile->info : nullptr;
}

UInt32 cmm_OpenProfileCount() { return sOpenProfiles; }
UInt32 cmm_MatchCount() { return sMatchCalls; }

OSErr CMProfileSearch(CMProfileFilterProc filter, void* filterRef,
                      std::vector<SCMMProfInfo>* found) {
  if (!found) return kCMMFolderError;
  found->clear();
  // Every profile the folders hold: the caller's filter decides.
  for (const SCandidate& c : Search(kAnyRole)) {
    CMProfileRef p = OpenCandidate(c);
    if (!p) continue;  // not a profile: the search never yields it
    // The descriptor is copied out before the close below, which deletes the profile holding it.
    if (!filter || !filter(p, filterRef)) found->push_back(p->info);
    CMCloseProfile(p);
  }
  return noErr;
}

// Prefers a profile with equal description and header, and stops at the first. Failing that, it
// returns the last one whose file name alone matches, or null. Without info it opens the system
// profile whatever the role.
CMProfileRef GetProfileReference(const SCMMProfInfo* info, UInt8 role) {
  if (!info) return OpenSystemProfile();
  CMProfileRef exact = nullptr;
  CMProfileRef byName = nullptr;
  for (const SCandidate& c : Search(role)) {
    CMProfileRef p = OpenCandidate(c);
    if (!p) continue;  // unreadable: not a profile the search yields
    if (CMMSearchFilterProc(p, &role)) {
      CMCloseProfile(p);  // its whole file disagrees with what its header promised
    } else if (EqualProfile(info, &p->info)) {
      exact = p;
      break;
    } else if (EqualFileNameOnly(info, &p->info)) {
      // Lets go of the earlier name match before it is replaced; on the first match this is null,
      // which CMCloseProfile accepts.
      CMCloseProfile(byName);
      byName = p;
    } else {
      CMCloseProfile(p);
    }
  }
  if (exact) {
    CMCloseProfile(byName);
    return exact;
  }
  return byName;
}

OSErr cmm_Open(const SCMMProfInfo* source, const SCMMProfInfo* destination, CMWorldRef* world) {
  if (!world) return kCMMProfileNotAvailable;
  *world = nullptr;
  CMProfileRef src = GetProfileReference(source, kCMMSourceRole);
  CMProfileRef dst = GetProfileReference(destination, kCMMDestinationRole);
  OSErr err = kCMMProfileNotAvailable;
  if (src && dst) {
    auto* w = new OpaqueCMWorld;
    const cmsUInt32Number intent = cmsGetHeaderRenderingIntent(src->handle);
    w->rgb24 = cmsCreateTransform(src->handle, TYPE_RGB_8, dst->handle, TYPE_RGB_8, intent, 0);
    w->xrgb32 = cmsCreateTransform(src->handle, TYPE_ARGB_8, dst->handle, TYPE_ARGB_8, intent,
                                   cmsFLAGS_COPY_ALPHA);
    // A precalculated table: evaluated curve by curve, 16-bit pixels would
    // cost two powers a sample.
    w->rgb48 = cmsCreateTransform(src->handle, TYPE_RGB_16, dst->handle, TYPE_RGB_16, intent,
                                  cmsFLAGS_FORCE_CLUT);
    if (w->rgb24 && w->xrgb32 && w->rgb48) {
      *world = w;
      err = noErr;
    } else {
      // Some transforms may exist and others not; cmm_Close deletes those that do.
      cmm_Close(w);
    }
  }
  // The transforms no longer need the profiles once created, so both are closed on success and
  // failure alike.
  CMCloseProfile(src);
  CMCloseProfile(dst);
  return err;
}

OSErr cmm_Close(CMWorldRef world) {
  if (!world) return noErr;
  for (cmsHTRANSFORM t : {world->rgb24, world->xrgb32, world->rgb48}) {
    if (t) cmsDeleteTransform(t);
  }
  delete world;
  return noErr;
}

// Converts in place. The call is counted even when it fails, and a count of zero succeeds without
// running the transform.
OSErr CWMatchBitmap(CMWorldRef world, void* pixels, UInt32 count, UInt32 bitsPerPixel) {
  ++sMatchCalls;
  if (!world) return kCMMMatchFailed;
  cmsHTRANSFORM t = bitsPerPixel == 24   ? world->rgb24
                    : bitsPerPixel == 32 ? world->xrgb32
                    : bitsPerPixel == 48 ? world->rgb48
                                         : nullptr;
  if (!t) return kCMMMatchFailed;
  if (count) cmsDoTransform(t, pixels, pixels, count);
  return noErr;
}

// Steps by rowBytes, so padding is left alone: 100 pixels of 24 bits in rows of 304 bytes convert
// 300 bytes and skip 4. A missing world or unsupported depth fails on the first chunk, before any
// pixel changes.
OSErr cmm_MatchRows(CMWorldRef world, void* rows, UInt32 width, UInt32 height, UInt32 rowBytes,
                    UInt32 bitsPerPixel) {
  const UInt32 pixelBytes = bitsPerPixel / 8;
  for (UInt32 y = 0; y < height; ++y) {
    // Widened before multiplying, so a large image's row offset does not wrap at 32 bits.
    UInt8* row = static_cast<UInt8*>(rows) + size_t(y) * rowBytes;
    for (UInt32 x = 0; x < width; x += kColorMatchChunk) {
      const UInt32 n = std::min(kColorMatchChunk, width - x);
      if (CWMatchBitmap(world, row + size_t(x) * pixelBytes, n, bitsPerPixel) != noErr)
        return kCMMMatchFailed;
    }
  }
  return noErr;
}

// Without useSystemProfile, info's file name is the input, looked up in the local folder only. The
// descriptor is overwritten only after the profile has opened, so a failure leaves it as it was.
OSErr GetProfileNameAndHeader(SCMMProfInfo* info, UInt8 useSystemProfile) {
  if (!info) return paramErr;
  CMProfileRef p = nullptr;
  if (useSystemProfile) {
    p = OpenSystemProfile();
    if (!p) return kCMMProfileOpenError;
  } else {
    SInt16 volume = 0;
    SInt32 dir = 0;
    OSErr err = FindFolder(kLocalDomain, kColorSyncProfilesFolderType, kDontCreateFolder, &volume,
                           &dir);
    if (err != noErr) return err;
    FSSpec fileSpec;
    err = FSMakeFSSpec(volume, dir, info->fileName, &fileSpec);
    if (err != noErr) return err;
    std::vector<UInt8> bytes;
    if (!ReadFile(vx::PathFromFSSpec(fileSpec), &bytes, kMaxProfileBytes)) return kCMMProfileOpenError;
    p = OpenFromBytes(bytes, vx::ToString(info->fileName));
    if (!p) return kCMMProfileOpenError;
  }
  std::memcpy(info->fileName, p->info.fileName, sizeof info->fileName);
  std::memcpy(info->description, p->info.description, sizeof info->description);
  std::memcpy(info->header, p->info.header, sizeof info->header);
  CMCloseProfile(p);
  return noErr;
}
