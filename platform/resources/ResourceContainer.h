// The resource container: one binary file of typed, numbered resources.
// The format is described in platform/resources/README.md. mkres writes it,
// bundles ship it and files' resource forks are kept in it.
#pragma once

#include <string>
#include <vector>

#include "platform/MacTypes.h"

namespace vx {

struct ResourceEntry {
  ResType type = 0;
  ResID id = 0;
  UInt8 attributes = 0;
  std::string name;  // at most 255 bytes
  std::vector<UInt8> data;
};

// Parses a container. Any fault (short file, bad magic or version, a length
// running past the end, duplicate type and id, trailing bytes, checksum
// mismatch) gives mapReadErr with a reason in *why (optional); nothing is
// read outside [bytes, bytes + size).
OSErr ParseResourceContainer(const UInt8* bytes, size_t size, std::vector<ResourceEntry>* entries,
                             std::string* why = nullptr);

// Serialises entries in their order. paramErr (reason in *why) for a name
// over 255 bytes or a duplicate type and id.
OSErr SerializeResourceContainer(const std::vector<ResourceEntry>& entries,
                                 std::vector<UInt8>* bytes, std::string* why = nullptr);

// Reads and parses a container file: fnfErr when missing, mapReadErr when
// damaged.
OSErr ReadResourceFile(const std::string& path, std::vector<ResourceEntry>* entries,
                       std::string* why = nullptr);

// Writes a container file atomically (a temporary file in the same folder,
// then a rename), so a crash never leaves half of one.
OSErr WriteResourceFile(const std::string& path, const std::vector<ResourceEntry>& entries,
                        std::string* why = nullptr);

// The CRC-32 (IEEE polynomial, as zlib and PNG compute it) the header holds
// of the body.
UInt32 Crc32(const UInt8* bytes, size_t size);

// "TYPE" for a type code, with bytes outside printable ASCII as \xHH.
std::string TypeToText(ResType type);

}  // namespace vx
