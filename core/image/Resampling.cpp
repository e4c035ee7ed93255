// Step tables, built once per run:
//  reduction (m < n), four words per destination pixel: first source pixel,
//    its weight, the count of whole pixels (weight m each) and the weight of
//    the last, partial pixel; the weights add up to n;
//  enlargement (m > n), one group per source pixel g: a count, then that
//    many pairs (weight of pixel g - 1, weight of pixel g) in units of
//    65,536, in destination order.
// Every sum is an unsigned 32-bit value: the open refuses divisors that
// could overflow it.

#include "core/image/Resampling.h"

#include <cstring>

#include "core/base/MemoryBlocks.h"

namespace {

constexpr UInt32 kUnit = 65536;

bool Wide(UInt32 bits) { return bits == 16 || bits == 48; }
UInt32 Channels(UInt32 bits) { return bits == 24 || bits == 48 ? 3 : 1; }

void BuildReduction(SInt32* table, UInt32 n, UInt32 m) {
  for (UInt32 i = 0; i < m; ++i) {
    UInt64 pos = UInt64(i) * n;
    SInt32 first = SInt32(m - pos % m);
    SInt32 last = SInt32((pos + n) % m);
    table[4 * i] = SInt32(pos / m);
    table[4 * i + 1] = first;
    table[4 * i + 2] = SInt32((n - UInt32(first) - UInt32(last)) / m);
    table[4 * i + 3] = last;
  }
}

void BuildEnlargement(SInt32* table, UInt32 n, UInt32 m) {
  if (n == 1) {
    table[0] = SInt32(m);
    for (UInt32 i = 0; i < m; ++i) {
      table[1 + 2 * i] = 0;
      table[2 + 2 * i] = SInt32(kUnit);
    }
    return;
  }
  // Groups are filled in destination order: the group of pixel i never
  // lies before that of pixel i - 1.
  UInt32 word = 0;   // the count word of the group being filled
  UInt32 group = 0;  // its source pixel
  table[0] = 0;
  auto add = [&](UInt32 g, UInt32 w0, UInt32 w1) {
    while (group < g) {
      word += 1 + 2 * UInt32(table[word]);
      table[word] = 0;
      ++group;
    }
    UInt32 at = word + 1 + 2 * UInt32(table[word]);
    table[at] = SInt32(w0);
    table[at + 1] = SInt32(w1);
    ++table[word];
  };
  add(1, kUnit, 0);
  for (UInt32 i = 1; i < m; ++i) {
    UInt64 t = UInt64(i) * (n - 1);
    UInt32 k = UInt32(t / (m - 1));
    UInt32 r = UInt32(t % (m - 1));
    if (r == 0) {
      add(k, 0, kUnit);
    } else {
      UInt32 w = UInt32(UInt64(r) * kUnit / (m - 1));
      add(k + 1, kUnit - w, w);
    }
  }
  while (group < n - 1) {  // trailing empty groups
    word += 1 + 2 * UInt32(table[word]);
    table[word] = 0;
    ++group;
  }
}

template <typename S, UInt32 C>
void ScaleWidthT(const kZoomInfo* z, const S* s, UInt32* out) {
  const UInt32 n = z->srcWidth;
  const UInt32 m = z->dstWidth;
  if (n == m) {
    for (UInt32 i = 0; i < n * C; ++i) out[i] = s[i];
  } else if (m < n) {
    const SInt32* e = z->hTable;
    for (UInt32 i = 0; i < m; ++i, e += 4, out += C) {
      const S* p = s + UInt32(e[0]) * C;
      const UInt32 first = UInt32(e[1]), whole = UInt32(e[2]), last = UInt32(e[3]);
      for (UInt32 c = 0; c < C; ++c) {
        UInt32 mid = 0;
        for (UInt32 k = 1; k <= whole; ++k) mid += p[k * C + c];
        UInt32 sum = first * p[c] + m * mid;
        if (last) sum += last * p[(whole + 1) * C + c];
        out[c] = sum;
      }
    }
  } else {
    const SInt32* w = z->hTable;
    for (UInt32 g = 0; g < n; ++g) {
      UInt32 count = UInt32(*w++);
      const S* cur = s + g * C;
      const S* prev = g ? cur - C : cur;  // group 0 gives its previous pixel no weight
      for (UInt32 k = 0; k < count; ++k, w += 2, out += C) {
        UInt32 w0 = UInt32(w[0]), w1 = UInt32(w[1]);
        for (UInt32 c = 0; c < C; ++c) out[c] = w0 * prev[c] + w1 * cur[c];
      }
    }
  }
}

// Exact unsigned division of 32-bit values by a divisor fixed for the run:
// with c = ceil(2^64 / d), n / d = (c * n) >> 64 for every 32-bit n, a
// multiplication instead of a division per sample.
class Divider {
 public:
  explicit Divider(UInt32 d) : c_(d > 1 ? ~UInt64(0) / d + 1 : 0) {}
  UInt32 operator()(UInt32 n) const {
    return UInt32((static_cast<unsigned __int128>(c_) * n) >> 64);
  }

 private:
  UInt64 c_;
};

void Normalise(UInt32* v, UInt32 count, UInt32 divisor) {
  if (divisor == kUnit) {
    for (UInt32 i = 0; i < count; ++i) v[i] >>= 16;
  } else if (divisor > 1) {
    const Divider div(divisor);
    for (UInt32 i = 0; i < count; ++i) v[i] = div(v[i]);
  }
}

void ScaleWidth(const kZoomInfo* z, const void* row, UInt32* out) {
  switch (z->bits) {
    case 8:
      ScaleWidthT<UInt8, 1>(z, static_cast<const UInt8*>(row), out);
      break;
    case 24:
      ScaleWidthT<UInt8, 3>(z, static_cast<const UInt8*>(row), out);
      break;
    case 16:
      ScaleWidthT<UInt16, 1>(z, static_cast<const UInt16*>(row), out);
      break;
    default:
      ScaleWidthT<UInt16, 3>(z, static_cast<const UInt16*>(row), out);
      break;
  }
  Normalise(out, z->dstSamples, z->hDivisor);
}

template <typename S>
void StoreRow(kZoomInfo* z, UInt8* dst, UInt32 stepBytes) {
  const UInt32 channels = Channels(z->bits);
  const UInt32 pixels = z->dstWidth;
  const UInt32 d = z->vDivisor;
  auto store = [&](auto value) {
    for (UInt32 p = 0; p < pixels; ++p) {
      S* out = reinterpret_cast<S*>(dst + size_t(p) * stepBytes);
      for (UInt32 c = 0; c < channels; ++c) {
        S v = S(value(p * channels + c));
        std::memcpy(out + c, &v, sizeof v);
      }
    }
  };
  if (z->dstHeight > z->srcHeight) {
    const UInt32 w0 = UInt32(z->vTable[z->vTablePos]);
    const UInt32 w1 = UInt32(z->vTable[z->vTablePos + 1]);
    z->vTablePos += 2;
    // The block written by the last send holds the newer row.
    const UInt32* newer = z->toggle ? z->accumulator : z->rowBuffer;
    const UInt32* older = z->toggle ? z->rowBuffer : z->accumulator;
    if (d == kUnit) {
      store([&](UInt32 k) { return (w0 * older[k] + w1 * newer[k]) >> 16; });
    } else {
      const Divider div(d);
      store([&](UInt32 k) { return div(w0 * older[k] + w1 * newer[k]); });
    }
  } else if (d > 1) {
    const UInt32* acc = z->accumulator;
    const Divider div(d);
    store([&](UInt32 k) { return div(acc[k]); });
  } else {
    const UInt32* acc = z->accumulator;
    store([&](UInt32 k) { return acc[k]; });
  }
}

SInt32 ReadRow(kZoomInfo* z, UInt8* dst, UInt32 stepBytes, SInt32* rowsReady) {
  if (!z || z->rowsReady == 0) return kErr_Encode(kImgErrNoMemory);
  if (Wide(z->bits))
    StoreRow<UInt16>(z, dst, stepBytes);
  else
    StoreRow<UInt8>(z, dst, stepBytes);
  ++z->rowsDelivered;
  --z->rowsReady;
  if (rowsReady) *rowsReady = SInt32(z->rowsReady);
  return 0;
}

void AddScaled(UInt32* acc, const UInt32* row, UInt32 count, UInt32 weight) {
  for (UInt32 i = 0; i < count; ++i) acc[i] += weight * row[i];
}

// One source row when reducing in height: adds it to the destination row
// being built and answers whether that row is complete.
bool ReduceHeight(kZoomInfo* z, const void* row) {
  const UInt32 count = z->dstSamples;
  const UInt32 k = z->rowsDelivered;
  if (!z->pendingFirst && !z->pendingWhole && !z->pendingLast) {
    const SInt32* e = z->vTable + 4 * k;
    z->pendingFirst = UInt32(e[1]);
    z->pendingWhole = UInt32(e[2]);
    z->pendingLast = UInt32(e[3]);
  }
  bool fresh = !z->carry;
  if (fresh) ScaleWidth(z, row, z->rowBuffer);
  bool added = false;
  if (z->pendingFirst) {
    for (UInt32 i = 0; i < count; ++i) z->accumulator[i] = z->pendingFirst * z->rowBuffer[i];
    z->pendingFirst = 0;
    if (fresh)
      added = true;
    else {
      // The carried row began this destination row; the new one continues it.
      z->carry = 0;
      ScaleWidth(z, row, z->rowBuffer);
    }
  }
  if (!added) {
    if (z->pendingWhole) {
      AddScaled(z->accumulator, z->rowBuffer, count, z->dstHeight);
      --z->pendingWhole;
    } else if (z->pendingLast) {
      AddScaled(z->accumulator, z->rowBuffer, count, z->pendingLast);
      z->pendingLast = 0;
      // This source row also begins the next destination row unless that
      // one starts with a whole row.
      if (UInt32(z->vTable[4 * (k + 1) + 1]) != z->dstHeight) z->carry = 1;
    }
  }
  return !z->pendingFirst && !z->pendingWhole && !z->pendingLast;
}

}  // namespace

SInt32 kErr_Encode(SInt32 code) { return code; }

const char* kErr_Text(SInt32 code) {
  switch (code) {
    case 0:
      return "no error";
    case kImgErrNoMemory:
      return "no memory or call out of order";
    case kImgErrBadArgument:
      return "bad argument";
    case kImgErrScaleTooLarge:
      return "scale too large for the 32-bit sums";
    default:
      return "unknown resampling status";
  }
}

SInt32 kMem_NewMemory(void*, UInt32 size, void** block) {
  if (!block) return kErr_Encode(kImgErrNoMemory);
  *block = kNewPtr(size);
  return *block ? 0 : kErr_Encode(kImgErrNoMemory);
}

SInt32 kMem_DisMemory(void*, void** block) {
  if (block && *block) {
    kDisposePtr(*block);
    *block = nullptr;
  }
  return 0;
}

SInt32 kImg_ZoomClose(kZoomInfo** info) {
  if (!info || !*info) return 0;
  kZoomInfo* z = *info;
  kMem_DisMemory(nullptr, reinterpret_cast<void**>(&z->accumulator));
  kMem_DisMemory(nullptr, reinterpret_cast<void**>(&z->rowBuffer));
  kMem_DisMemory(nullptr, reinterpret_cast<void**>(&z->hTable));
  kMem_DisMemory(nullptr, reinterpret_cast<void**>(&z->vTable));
  kMem_DisMemory(nullptr, reinterpret_cast<void**>(info));
  return 0;
}

SInt32 kImg_ZoomOpen(kZoomInfo** info, SInt32 dstWidth, SInt32 dstHeight, SInt32 srcWidth,
                     SInt32 srcHeight, SInt32 bits) {
  if (!info) return kErr_Encode(kImgErrBadArgument);
  *info = nullptr;
  // Negative sizes are refused with zero ones: they would become huge
  // unsigned counts.
  if (dstWidth <= 0 || dstHeight <= 0 || srcWidth <= 0 || srcHeight <= 0 ||
      (bits != 8 && bits != 16 && bits != 24 && bits != 48))
    return kErr_Encode(kImgErrBadArgument);
  const UInt64 rowBytes = (UInt64(dstWidth) * 3 + 3) * 4;
  const UInt64 hTableBytes = UInt64(dstWidth) * 16 + 16;
  const UInt64 vTableBytes = UInt64(dstHeight) * 16 + 16;
  if (rowBytes > 0xFFFFFFFFu || hTableBytes > 0xFFFFFFFFu || vTableBytes > 0xFFFFFFFFu)
    return kErr_Encode(kImgErrNoMemory);

  void* block = nullptr;
  if (kMem_NewMemory(nullptr, sizeof(kZoomInfo), &block)) return kErr_Encode(kImgErrNoMemory);
  kZoomInfo* z = static_cast<kZoomInfo*>(block);
  *info = z;
  z->bits = UInt32(bits);
  z->srcWidth = UInt32(srcWidth);
  z->srcHeight = UInt32(srcHeight);
  z->dstWidth = UInt32(dstWidth);
  z->dstHeight = UInt32(dstHeight);
  z->dstSamples = z->dstWidth * Channels(z->bits);
  SInt32 status = 0;
  if (kMem_NewMemory(nullptr, UInt32(rowBytes), reinterpret_cast<void**>(&z->accumulator)) ||
      kMem_NewMemory(nullptr, UInt32(rowBytes), reinterpret_cast<void**>(&z->rowBuffer)) ||
      kMem_NewMemory(nullptr, UInt32(hTableBytes), reinterpret_cast<void**>(&z->hTable)) ||
      kMem_NewMemory(nullptr, UInt32(vTableBytes), reinterpret_cast<void**>(&z->vTable)))
    status = kImgErrNoMemory;

  auto steps = [](SInt32* table, UInt32 n, UInt32 m) -> UInt32 {
    if (m < n) {
      BuildReduction(table, n, m);
      return n;
    }
    if (m > n) {
      BuildEnlargement(table, n, m);
      return kUnit;
    }
    return 1;
  };
  if (!status) {
    z->hDivisor = steps(z->hTable, z->srcWidth, z->dstWidth);
    z->vDivisor = steps(z->vTable, z->srcHeight, z->dstHeight);
    const UInt32 limit = Wide(z->bits) ? 65537u : 16777217u;
    if (z->hDivisor >= limit || z->vDivisor >= limit) {
      status = kImgErrScaleTooLarge;
    } else {
      // One division per sample when the sums allow it: width-scaled rows
      // then stay unnormalised until the row is read.
      const UInt32 product = z->hDivisor * z->vDivisor;
      if (product != 0 && product < limit) {
        z->vDivisor = product;
        z->hDivisor = 1;
      }
    }
  }
  if (status) {
    kImg_ZoomClose(info);
    return kErr_Encode(status);
  }
  return 0;
}

SInt32 kImg_ZoomSend(kZoomInfo* info, const void* srcRow, SInt32* rowsReady) {
  kZoomInfo* z = info;
  if (!z || !srcRow || z->rowsReady || z->rowsReceived >= z->srcHeight)
    return kErr_Encode(kImgErrNoMemory);
  if (z->dstHeight == z->srcHeight) {
    ScaleWidth(z, srcRow, z->accumulator);
    z->rowsReady = 1;
  } else if (z->dstHeight > z->srcHeight) {
    ScaleWidth(z, srcRow, z->toggle ? z->rowBuffer : z->accumulator);
    z->toggle ^= 1;
    z->rowsReady = UInt32(z->vTable[z->vTablePos]);
    ++z->vTablePos;
  } else {
    z->rowsReady = ReduceHeight(z, srcRow) ? 1 : 0;
  }
  ++z->rowsReceived;
  if (rowsReady) *rowsReady = SInt32(z->rowsReady);
  return 0;
}

SInt32 kImg_ZoomRead(kZoomInfo* info, void* dstRow, SInt32* rowsReady) {
  if (!info || !dstRow) return kErr_Encode(kImgErrNoMemory);
  const UInt32 pixelBytes = Channels(info->bits) * (Wide(info->bits) ? 2 : 1);
  return ReadRow(info, static_cast<UInt8*>(dstRow), pixelBytes, rowsReady);
}

SInt32 kImg_ZoomRead2(kZoomInfo* info, void* dst, SInt32 step, SInt32* rowsReady) {
  if (!info || !dst || step <= 0) return kErr_Encode(kImgErrNoMemory);
  return ReadRow(info, static_cast<UInt8*>(dst), UInt32(step), rowsReady);
}
