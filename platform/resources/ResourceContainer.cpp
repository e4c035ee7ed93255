// Reading and writing the resource container (format: README.md here).
// Every length is checked against the bytes that remain before it is used.

#include "platform/resources/ResourceContainer.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <set>
#include <utility>

#include "platform/bytes/ByteOrder.h"
#include "platform/files/FilesInternal.h"

namespace vx {
namespace {

// Converts a list of resources to and from one byte buffer: a fixed header, then the entries back
// to back, big-endian. Reading goes from file to buffer to ParseResourceContainer, which checks
// the header and checksum before it walks the entries. Writing runs the other way and fills in the
// header last. Both directions build their result in a local and hand it over on success, and both
// refuse a repeated type and id, so what one accepts stays a valid map for the other.
constexpr UInt8 kMagic[4] = {'V', 'X', 'R', 'S'};
constexpr UInt16 kVersion = 1;
// Magic 4, version 2, flags 2, entry count 4, body length 4, checksum 4.
constexpr size_t kHeaderSize = 20;
// Type 4, id 2, attributes 1, name length 1, data length 4; the name and data bytes follow without
// padding.
constexpr size_t kEntryHeaderSize = 12;
constexpr size_t kMaxFileSize = size_t{256} << 20;
constexpr UInt8 kResChanged = 0x02;  // a state in memory, never stored

UInt16 Get16(const UInt8* p) { return vx::LoadBe16(p); }
UInt32 Get32(const UInt8* p) { return vx::LoadBe32(p); }
void Put16(std::vector<UInt8>* out, UInt16 v) {
  out->resize(out->size() + 2);
  vx::StoreBe16(out->data() + out->size() - 2, v);
}
void Put32(std::vector<UInt8>* out, UInt32 v) {
  out->resize(out->size() + 4);
  vx::StoreBe32(out->data() + out->size() - 4, v);
}
// Overwrites four bytes already in the buffer, where Put32 appends; the header is patched this
// way.
void Set32(UInt8* p, UInt32 v) { vx::StoreBe32(p, v); }

OSErr Fail(std::string* why, const std::string& reason) {
  if (why) *why = reason;
  return mapReadErr;
}

std::string Describe(ResType type, ResID id) {
  std::string s = "'";
  s += TypeToText(type);
  s += "' ";
  s += std::to_string(id);
  return s;
}

}  // namespace

// The table is built on the first call, and C++ makes that initialisation thread-safe. Empty input
// gives 0, since the start value and the final XOR cancel; that is the checksum of a container
// without entries.
UInt32 Crc32(const UInt8* p, size_t n) {
  static const std::array<UInt32, 256> table = [] {
    std::array<UInt32, 256> t{};
    for (UInt32 i = 0; i < 256; ++i) {
      UInt32 c = i;
      // The low bit goes first, so this is the bit-reversed form of the polynomial and the shifts
      // go right.
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  UInt32 crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < n; ++i) crc = table[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}

std::string TypeToText(ResType type) {
  std::string s;
  for (int shift = 24; shift >= 0; shift -= 8) {
    auto c = static_cast<unsigned char>(type >> shift);
    // The backslash and the quote are escaped too, because Describe puts the text between quotes.
    // 0x41420A27 gives AB\x0A\x27.
    if (c >= 0x20 && c < 0x7F && c != '\\' && c != '\'') {
      s.push_back(static_cast<char>(c));
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      s += hex;
    }
  }
  return s;
}

OSErr ParseResourceContainer(const UInt8* bytes, size_t size, std::vector<ResourceEntry>* entries,
                             std::string* why) {
  // Cleared before the first check, so a failed parse leaves the caller an empty list and not an
  // old one.
  entries->clear();
  if (!bytes || size < kHeaderSize) return Fail(why, "shorter than the container header");
  if (!std::equal(kMagic, kMagic + 4, bytes)) return Fail(why, "not a resource container");
  if (UInt16 version = Get16(bytes + 4); version != kVersion)
    return Fail(why, "container version " + std::to_string(version) + " is not supported");
  if (Get16(bytes + 6) != 0) return Fail(why, "unknown container flags");
  UInt32 count = Get32(bytes + 8);
  UInt32 bodyLength = Get32(bytes + 12);
  size_t body = size - kHeaderSize;
  if (bodyLength != body)
    return Fail(why, "header gives " + std::to_string(bodyLength) + " bytes of entries, file has " +
                         std::to_string(body));
  if (Crc32(bytes + kHeaderSize, body) != Get32(bytes + 16)) return Fail(why, "checksum mismatch");
  // Bounds the count before reserve() allocates for it: a body of 24 bytes can hold at most 2
  // entries, so a count of 3 stops here.
  if (count > body / kEntryHeaderSize) return Fail(why, "more entries than the file can hold");

  std::set<std::pair<ResType, ResID>> seen;
  const UInt8* p = bytes + kHeaderSize;
  size_t left = body;
  std::vector<ResourceEntry> out;
  out.reserve(count);
  for (UInt32 i = 0; i < count; ++i) {
    if (left < kEntryHeaderSize) return Fail(why, "entry " + std::to_string(i) + " is cut short");
    ResourceEntry e;
    e.type = Get32(p);
    // The id is stored as 16 unsigned bits and read back as signed: 0xFFFF is -1.
    e.id = static_cast<ResID>(Get16(p + 4));
    // "Changed" is a state of the resource in memory: a file that has the bit
    // set (written by something else) does not make its resource changed.
    e.attributes = static_cast<UInt8>(p[6] & ~kResChanged);
    size_t nameLength = p[7];
    size_t dataLength = Get32(p + 8);
    p += kEntryHeaderSize;
    left -= kEntryHeaderSize;
    // Compared by subtraction so that no sum can overflow; the first test ensures that left -
    // nameLength does not wrap. With 10 bytes left, a name of 4 and data of 7, 7 > 6 fails.
    if (nameLength > left || dataLength > left - nameLength)
      return Fail(why, Describe(e.type, e.id) + " runs past the end of the file");
    e.name.assign(reinterpret_cast<const char*>(p), nameLength);
    e.data.assign(p + nameLength, p + nameLength + dataLength);
    p += nameLength + dataLength;
    left -= nameLength + dataLength;
    if (!seen.emplace(e.type, e.id).second)
      return Fail(why, "duplicate resource " + Describe(e.type, e.id));
    out.push_back(std::move(e));
  }
  if (left != 0) return Fail(why, std::to_string(left) + " bytes after the last entry");
  *entries = std::move(out);
  return noErr;
}

OSErr SerializeResourceContainer(const std::vector<ResourceEntry>& entries,
                                 std::vector<UInt8>* bytes, std::string* why) {
  std::set<std::pair<ResType, ResID>> seen;
  // Zeroes hold the header's place until the body is complete.
  std::vector<UInt8> out(kHeaderSize, 0);
  for (const ResourceEntry& e : entries) {
    // The length has one byte in the entry header, so 255 is the most it can express.
    if (e.name.size() > 255) {
      if (why) *why = "the name of " + Describe(e.type, e.id) + " is over 255 bytes";
      return paramErr;
    }
    // The first test keeps the cast of the data length to 32 bits exact.
    if (e.data.size() > 0xFFFFFFFFu || out.size() + e.data.size() > kMaxFileSize) {
      if (why) *why = Describe(e.type, e.id) + " is too large";
      return paramErr;
    }
    if (!seen.emplace(e.type, e.id).second) {
      if (why) *why = "duplicate resource " + Describe(e.type, e.id);
      return paramErr;
    }
    Put32(&out, e.type);
    Put16(&out, static_cast<UInt16>(e.id));
    // Masked as in the parser: attributes of 0x0A are stored as 0x08.
    out.push_back(static_cast<UInt8>(e.attributes & ~kResChanged));
    out.push_back(static_cast<UInt8>(e.name.size()));
    Put32(&out, static_cast<UInt32>(e.data.size()));
    out.insert(out.end(), e.name.begin(), e.name.end());
    out.insert(out.end(), e.data.begin(), e.data.end());
  }
  std::copy(kMagic, kMagic + 4, out.begin());
  out[4] = kVersion >> 8;
  out[5] = kVersion & 0xFF;
  Set32(&out[8], static_cast<UInt32>(entries.size()));
  Set32(&out[12], static_cast<UInt32>(out.size() - kHeaderSize));
  // Covers the body alone, so it must follow the last change to the entries but does not depend on
  // the header fields around it.
  Set32(&out[16], Crc32(out.data() + kHeaderSize, out.size() - kHeaderSize));
  *bytes = std::move(out);
  return noErr;
}

OSErr ReadResourceFile(const std::string& path, std::vector<ResourceEntry>* entries,
                       std::string* why) {
  entries->clear();
  std::vector<UInt8> bytes;
  OSErr err = files::ReadWholeFile(path, &bytes, kMaxFileSize);
  // The size limit passed to the read comes back as memFullErr; it is reported as a damaged map,
  // with its own reason.
  if (err == memFullErr) return Fail(why, "larger than a resource container may be");
  if (err) {
    if (why) *why = "cannot read " + path;
    return err;
  }
  return ParseResourceContainer(bytes.data(), bytes.size(), entries, why);
}

OSErr WriteResourceFile(const std::string& path, const std::vector<ResourceEntry>& entries,
                        std::string* why) {
  std::vector<UInt8> bytes;
  // Serialising comes first, so entries that cannot be stored leave the file on disk untouched.
  if (OSErr err = SerializeResourceContainer(entries, &bytes, why)) return err;
  OSErr err = files::WriteFileAtomically(path, bytes.data(), bytes.size());
  if (err && why) *why = "cannot write " + path;
  return err;
}

}  // namespace vx
