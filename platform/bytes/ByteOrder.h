// Fixed-order integers in byte buffers: the one set of readers and writers
// every file format of the driver goes through (the parameter container and
// the settings records are little-endian; resources, pictures and the
// colour profiles are big-endian).
//
// The readers take a pointer the caller has already checked: each reads
// exactly its width from it. Inside() is the check, written so that no sum
// of an offset and a length can wrap.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vx {

// Whether [offset, offset + length) lies within a span of size bytes.
constexpr bool Inside(std::uint64_t offset, std::uint64_t length, std::uint64_t size) {
  return offset <= size && length <= size - offset;
}

// The n bytes at p (n at most 8), least significant first.
constexpr std::uint64_t LoadLe(const std::uint8_t* p, int n) {
  std::uint64_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = v << 8 | p[i];
  return v;
}

// The n bytes at p (n at most 8), most significant first.
constexpr std::uint64_t LoadBe(const std::uint8_t* p, int n) {
  std::uint64_t v = 0;
  for (int i = 0; i < n; ++i) v = v << 8 | p[i];
  return v;
}

constexpr std::uint16_t LoadLe16(const std::uint8_t* p) { return std::uint16_t(p[0] | p[1] << 8); }
constexpr std::uint32_t LoadLe32(const std::uint8_t* p) { return std::uint32_t(LoadLe(p, 4)); }
constexpr std::uint64_t LoadLe64(const std::uint8_t* p) { return LoadLe(p, 8); }
constexpr std::uint16_t LoadBe16(const std::uint8_t* p) { return std::uint16_t(p[0] << 8 | p[1]); }
constexpr std::uint32_t LoadBe32(const std::uint8_t* p) { return std::uint32_t(LoadBe(p, 4)); }

inline std::uint16_t LoadLe16(const void* p) {
  return LoadLe16(static_cast<const std::uint8_t*>(p));
}
inline std::uint32_t LoadLe32(const void* p) {
  return LoadLe32(static_cast<const std::uint8_t*>(p));
}
inline std::uint16_t LoadBe16(const void* p) {
  return LoadBe16(static_cast<const std::uint8_t*>(p));
}
inline std::uint32_t LoadBe32(const void* p) {
  return LoadBe32(static_cast<const std::uint8_t*>(p));
}

// Writes the low n bytes of v at p, least significant first.
constexpr void StoreLe(std::uint8_t* p, std::uint64_t v, int n) {
  for (int i = 0; i < n; ++i) p[i] = std::uint8_t(v >> (8 * i));
}

// Writes the low n bytes of v at p, most significant first.
constexpr void StoreBe(std::uint8_t* p, std::uint64_t v, int n) {
  for (int i = 0; i < n; ++i) p[i] = std::uint8_t(v >> (8 * (n - 1 - i)));
}

constexpr void StoreLe16(std::uint8_t* p, std::uint16_t v) { StoreLe(p, v, 2); }
constexpr void StoreLe32(std::uint8_t* p, std::uint32_t v) { StoreLe(p, v, 4); }
constexpr void StoreBe16(std::uint8_t* p, std::uint16_t v) { StoreBe(p, v, 2); }
constexpr void StoreBe32(std::uint8_t* p, std::uint32_t v) { StoreBe(p, v, 4); }

inline void StoreLe16(void* p, std::uint16_t v) { StoreLe16(static_cast<std::uint8_t*>(p), v); }
inline void StoreLe32(void* p, std::uint32_t v) { StoreLe32(static_cast<std::uint8_t*>(p), v); }

}  // namespace vx
