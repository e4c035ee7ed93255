// Test support: a context with its buffers, and a parameter container built
// field by field, so that any field can be damaged.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "core/autotone/AutoToneInternal.h"

namespace stadtest {

// A context whose buffers come from the module's own allocation.
struct Context {
  // The braces value-initialise the context, so a field that a test does not set has a defined
  // value instead of whatever was on the stack.
  tagSTAD_CONTEXT c{};
  Context() {
    // Each buffer pointer is passed by address for the allocation to fill in. The order must match
    // the release call in the destructor, since a swapped pair of the same type would still
    // compile.
    allocate_ImageProcessingBufferStrage(
        nullptr, &c.pBaseGammaBuffer, &c.HeapDensityR, &c.HeapDensityG, &c.HeapDensityB,
        &c.HeapDensityM, &c.HeapDensityW, &c.HeapDensityR2, &c.HeapDensityG2, &c.HeapDensityB2,
        &c.HeapDensityM2, &c.HeapDensityW2, &c.LogHeap, &c.HeapEdgeRx, &c.HeapEdgeGx, &c.HeapEdgeBx,
        &c.HeapEdgeRy, &c.HeapEdgeGy, &c.HeapEdgeBy, &c.HeapEdgeMx, &c.HeapEdgeMy);
  }
  ~Context() {
    release_ImageProcessingBufferStrage(
        c.pBaseGammaBuffer, c.HeapDensityR, c.HeapDensityG, c.HeapDensityB, c.HeapDensityM,
        c.HeapDensityW, c.HeapDensityR2, c.HeapDensityG2, c.HeapDensityB2, c.HeapDensityM2,
        c.HeapDensityW2, c.LogHeap, c.HeapEdgeRx, c.HeapEdgeGx, c.HeapEdgeBx, c.HeapEdgeRy,
        c.HeapEdgeGy, c.HeapEdgeBy, c.HeapEdgeMx, c.HeapEdgeMy);
  }
  // A copy would hold the same buffer pointers, and both destructors would release them.
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;
  tagSTAD_CONTEXT* operator->() { return &c; }
  tagSTAD_CONTEXT* get() { return &c; }
};

// Shifting writes the low byte first whatever the host's byte order: 0x10500 becomes 00 05 01 00.
// Nothing checks the range, so at + 4 must not exceed the vector's size.
inline void Put32(std::vector<UInt8>& b, size_t at, UInt32 v) {
  for (int k = 0; k < 4; ++k) b[at + k] = UInt8(v >> (8 * k));
}
inline void Put16(std::vector<UInt8>& b, size_t at, UInt16 v) {
  b[at] = UInt8(v);
  b[at + 1] = UInt8(v >> 8);
}

struct Criterion {
  UInt32 low, high;
  // With a base of 100, a stored 300 stands for 3.0 and 25 for 0.25.
  SInt32 values[5];  // over the fraction base
};

// A well-formed automatic tone sub-block of 768 or 1024 bytes.
inline std::vector<UInt8> Block(
    size_t size = 1024, std::vector<Criterion> criteria = {{50, 9600, {300, 200, 100, 50, 25}}},
    UInt32 base = 100) {
  std::vector<UInt8> b(size, 0);
  Put32(b, 0, 3);
  const SInt32 rationals[8][2] = {{3, 1}, {3, 1}, {2, 1},    {1, 1},
                                  {1, 2}, {1, 4}, {1, 1000}, {1, 1000}};
  // Pairs of numerator and denominator fill bytes 8 to 71, eight bytes per pair.
  for (int i = 0; i < 8; ++i) {
    Put32(b, 8 + 8 * i, UInt32(rationals[i][0]));
    Put32(b, 12 + 8 * i, UInt32(rationals[i][1]));
  }
  b[72] = 0x33, b[73] = 0x33, b[74] = 0x33, b[75] = 0x33;
  // The fifteen values run from 100 to 114 and all differ, so a reader that takes a neighbouring
  // field gets a visibly wrong number.
  for (int i = 0; i < 15; ++i) Put32(b, 76 + 4 * i, UInt32(100 + i));
  b[140] = b[141] = b[142] = b[143] = 1;
  Put32(b, 144, 1);
  Put32(b, 148, 400);
  // Any size other than 1024 leaves out this part, and the criteria and base arguments are then
  // ignored.
  if (size == 1024) {
    Put16(b, 688, 1);
    Put16(b, 690, UInt16(criteria.size()));
    Put32(b, 704, base);
    Put32(b, 708, 3 * base);
    // Entries are 32 bytes apart and 28 of them are written, the rest staying zero. At most nine
    // criteria fit in 1024 bytes; a tenth would start at 1008 and run past the end.
    for (size_t c = 0; c < criteria.size(); ++c) {
      Put32(b, 720 + 32 * c, criteria[c].low);
      Put32(b, 724 + 32 * c, criteria[c].high);
      for (int k = 0; k < 5; ++k) Put32(b, 728 + 32 * c + 4 * k, UInt32(criteria[c].values[k]));
    }
  }
  return b;
}

inline std::string ProductId(const std::string& name) {
  std::string id = name;
  // Pads with blanks or cuts to exactly 16 characters, the length Build copies without looking at
  // the string's size.
  id.resize(16, ' ');
  return id;
}

struct Product {
  std::string id = ProductId("QLS-7100R");
  UInt16 reserved = 0;
  UInt16 option = kStadSourceReflective;
  int subBlock = 0;  // index into the sub-blocks
};

// A container of one module block; where each part landed is kept so that a
// test can damage it.
struct Container {
  std::vector<UInt8> bytes;
  // This and the offsets below count from the start of bytes, while the offset stored in a product
  // entry counts from the module block.
  size_t directory = 32;
  size_t block = 0;
  std::vector<size_t> productEntries;
  std::vector<size_t> subBlocks;
  UInt32 size() const { return UInt32(bytes.size()); }
  const UInt8* data() const { return bytes.data(); }
};

inline Container Build(const std::vector<Product>& products,
                       const std::vector<std::vector<UInt8>>& subBlocks, UInt32 module = 0x10500) {
  Container c;
  c.block = 48;
  // A 32-byte block header comes first, then 32 bytes per product, then the sub-blocks back to
  // back. One product with one 1024-byte sub-block gives entries at 80, the sub-block at 112 and
  // 1136 bytes in all.
  const size_t entries = c.block + 32;
  size_t at = entries + 32 * products.size();
  for (const auto& s : subBlocks) {
    c.subBlocks.push_back(at);
    at += s.size();
  }
  c.bytes.assign(at, 0);
  std::memcpy(c.bytes.data(), "VXIPPDEF", 8);
  Put32(c.bytes, 8, 0x10000);
  Put32(c.bytes, 12, UInt32(at));
  Put32(c.bytes, 16, 1);
  Put32(c.bytes, 32, module);
  Put32(c.bytes, 40, UInt32(at - c.block));
  Put32(c.bytes, 44, UInt32(c.block));
  std::memcpy(c.bytes.data() + c.block, "IPPB    ", 8);
  Put32(c.bytes, c.block + 8, module);
  Put32(c.bytes, c.block + 12, UInt32(at - c.block));
  Put32(c.bytes, c.block + 16, UInt32(products.size()));
  for (size_t p = 0; p < products.size(); ++p) {
    const size_t e = entries + 32 * p;
    c.productEntries.push_back(e);
    std::memcpy(c.bytes.data() + e, products[p].id.data(), 16);
    Put16(c.bytes, e + 20, products[p].reserved);
    Put16(c.bytes, e + 22, products[p].option);
    Put32(c.bytes, e + 24, UInt32(subBlocks[size_t(products[p].subBlock)].size()));
    // Stored relative to the block: a sub-block at 112 is written as 64. Products may share a
    // sub-block, but the index must be valid because it is not checked.
    Put32(c.bytes, e + 28, UInt32(c.subBlocks[size_t(products[p].subBlock)] - c.block));
  }
  for (size_t s = 0; s < subBlocks.size(); ++s) {
    std::memcpy(c.bytes.data() + c.subBlocks[s], subBlocks[s].data(), subBlocks[s].size());
  }
  return c;
}

inline Container OneProduct(std::vector<UInt8> block = Block()) {
  return Build({Product{}}, {std::move(block)});
}

// The pointer is into the string itself, so the string has to outlive its use.
inline const UInt8* Id(const std::string& s) { return reinterpret_cast<const UInt8*>(s.data()); }

// The position a rising curve reaches L at, walking it from its start (the
// plain reading the one sweep must agree with); false when it never does.
inline bool WalkCurve(const UInt16* c, UInt32 L, double* x) {
  if (c[0] > L) return false;
  // Minus one means not met yet. j1 is the last position below L, j2 and j3 are the first and last
  // equal to it, and j4 is the first above.
  SInt64 j1 = -1, j2 = -1, j3 = -1, j4 = -1;
  for (UInt32 j = 0; j < 65536; ++j) {
    if (c[j] > L) {
      j4 = j;
      break;
    }
    if (c[j] < L) j1 = j;
    if (c[j] == L) {
      if (j2 < 0) j2 = j;
      j3 = j;
    }
  }
  // A flat run at L counts as its middle: positions 10 to 13 give 11.5.
  if (j2 >= 0) {
    *x = j2 == j3 ? double(j2) : (double(j2) + double(j3)) / 2;
    return true;
  }
  // A curve that ends below L has no j4, and x is left untouched. Otherwise the line between the
  // neighbours decides: 10 at position 4 and 20 at position 5 put L = 15 at 4.5.
  if (j1 < 0 || j4 < 0) return false;
  *x = j1 + double(j4 - j1) * (double(L) - c[j1]) / (double(c[j4]) - c[j1]);
  return true;
}

}  // namespace stadtest
