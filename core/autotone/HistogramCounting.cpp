// Counting the analysed area: per channel a 256-bin and a 65,536-bin density
// histogram and two 256-bin histograms of the differences between
// horizontal and vertical neighbours. One pass, each sample read once.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/autotone/AutoToneInternal.h"

namespace {

// Fills the context's histograms and sample totals from a rectangle of interleaved pixels.
// CountHistograms picks a reader by channel count, sample width and byte order; the wrappers bind
// the context's arrays to channels, and CountArea clears and counts them. Fine histograms come
// straight from 16-bit samples, or are spread from the coarse ones after an 8-bit count.
constexpr UInt32 kCoarse = 256;
constexpr UInt32 kFine = 65536;

struct Channel {
  UInt32* density;
  UInt32* fine;  // null for 8-bit samples
  UInt32* edgeX;
  UInt32* edgeY;
  UInt32* samplesX;
  UInt32* samplesY;
};

// The 8-bit value of a sample is its high byte; Order 1 keeps the low byte
// first, Order 2 the high byte first.
template <int Bytes, int Order>
inline void ReadSample(const UInt8* p, UInt32& v, UInt32& w) {
  // Bytes 0x34, 0x12 under Order 1 and 0x12, 0x34 under Order 2 both give v = 0x12 and w = 0x1234.
  if constexpr (Bytes == 1) {
    v = p[0];
    w = 0;
  } else if constexpr (Order == 1) {
    v = p[1];
    w = UInt32(p[0]) | UInt32(p[1]) << 8;
  } else {
    v = p[0];
    w = UInt32(p[0]) << 8 | p[1];
  }
}

// Fine: the 65,536-bin histograms are counted too (16-bit samples only).
template <int C, int Bytes, int Order, bool Fine>
void CountArea(const tagSTAD_IMAGE_INFO* info, const void* pixels, Channel (&ch)[C],
               UInt32* samples) {
  // Each call starts from zero instead of adding to earlier counts. Without Fine, the fine
  // histogram is neither cleared nor written.
  for (int c = 0; c < C; ++c) {
    std::memset(ch[c].density, 0, kCoarse * sizeof(UInt32));
    if constexpr (Fine) std::memset(ch[c].fine, 0, kFine * sizeof(UInt32));
    std::memset(ch[c].edgeX, 0, kCoarse * sizeof(UInt32));
    std::memset(ch[c].edgeY, 0, kCoarse * sizeof(UInt32));
  }
  // Both must be at least 1, since the pair totals subtract one in unsigned arithmetic, and their
  // product must fit in 32 bits.
  const UInt32 width = info->AreaWidth, length = info->AreaLength;
  constexpr UInt32 kPixelBytes = UInt32(C * Bytes);
  // The previous row's 8-bit values, channels interleaved.
  std::vector<UInt8> above(size_t(width) * C);
  const UInt8* base = static_cast<const UInt8*>(pixels);

  for (UInt32 y = 0; y < length; ++y) {
    // Stepping by BytesPerLine skips row padding. With top 10, y 2, 1000 bytes per line, left 5
    // and 6-byte pixels, the offset is 12,000 + 30.
    const UInt8* row = base + size_t(info->AreaTop + y) * info->BytesPerLine +
                       size_t(info->AreaLeft) * kPixelBytes;
    UInt32 left[C] = {};
    for (UInt32 x = 0; x < width; ++x) {
      const UInt8* p = row + size_t(x) * kPixelBytes;
      UInt8* up = above.data() + size_t(x) * C;
      for (int c = 0; c < C; ++c) {
        UInt32 v, w;
        ReadSample<Bytes, Order>(p + c * Bytes, v, w);
        ++ch[c].density[v];
        if constexpr (Fine) ++ch[c].fine[w];
        // Differences use the 8-bit values even for 16-bit samples, so they stay within 0 to 255.
        // The first column and row have no neighbour inside the area and are left out.
        if (x > 0) ++ch[c].edgeX[UInt32(std::abs(int(v) - int(left[c])))];
        if (y > 0) ++ch[c].edgeY[UInt32(std::abs(int(v) - int(up[c])))];
        // Overwrites the value from the row above, so it must follow the vertical difference.
        up[c] = UInt8(v);
        left[c] = v;
      }
    }
  }
  *samples = width * length;
  // A pair of equal neighbours weighs twice.
  for (int c = 0; c < C; ++c) {
    *ch[c].samplesX = (width - 1) * length + ch[c].edgeX[0];
    *ch[c].samplesY = width * (length - 1) + ch[c].edgeY[0];
    // Doubled only after the totals have added the undoubled bin, so total and histogram agree. A
    // row 5, 5, 9, 9 has two equal pairs and one difference of 4: the total is 3 + 2 = 5, and the
    // bins hold 4 + 1.
    ch[c].edgeX[0] *= 2;
    ch[c].edgeY[0] *= 2;
  }
}

template <int Bytes, int Order, bool Fine = Bytes == 2>
void CountMono(tagSTAD_CONTEXT* ctx, const tagSTAD_IMAGE_INFO* info, const void* pixels) {
  Channel ch[1] = {{ctx->HeapDensityM, ctx->HeapDensityM2, ctx->HeapEdgeMx, ctx->HeapEdgeMy,
                    &ctx->SampleOfEdgeMx, &ctx->SampleOfEdgeMy}};
  CountArea<1, Bytes, Order, Fine>(info, pixels, ch, &ctx->SampleOfDensityMONO);
}

// Array order must match the order of the samples within a pixel, as index c also selects the byte
// offset.
template <int Bytes, int Order, bool Fine = Bytes == 2>
void CountRgb(tagSTAD_CONTEXT* ctx, const tagSTAD_IMAGE_INFO* info, const void* pixels) {
  Channel ch[3] = {{ctx->HeapDensityR, ctx->HeapDensityR2, ctx->HeapEdgeRx, ctx->HeapEdgeRy,
                    &ctx->SampleOfEdgeRx, &ctx->SampleOfEdgeRy},
                   {ctx->HeapDensityG, ctx->HeapDensityG2, ctx->HeapEdgeGx, ctx->HeapEdgeGy,
                    &ctx->SampleOfEdgeGx, &ctx->SampleOfEdgeGy},
                   {ctx->HeapDensityB, ctx->HeapDensityB2, ctx->HeapEdgeBx, ctx->HeapEdgeBy,
                    &ctx->SampleOfEdgeBx, &ctx->SampleOfEdgeBy}};
  CountArea<3, Bytes, Order, Fine>(info, pixels, ch, &ctx->SampleOfDensityRGB);
}

}  // namespace

void AdaptiveGammaCountHeap_MONO_8bit(tagSTAD_CONTEXT* ctx, const tagSTAD_IMAGE_INFO* info,
                                      const void* pixels) {
  CountMono<1, 1>(ctx, info, pixels);
}
void AdaptiveGammaCountHeap_MONO_Upper16bit(tagSTAD_CONTEXT* ctx, const tagSTAD_IMAGE_INFO* info,
                                            const void* pixels) {
  CountMono<2, 1>(ctx, info, pixels);
}
void AdaptiveGammaCountHeap_MONO_Lower16bit(tagSTAD_CONTEXT* ctx, const tagSTAD_IMAGE_INFO* info,
                                            const void* pixels) {
  CountMono<2, 2>(ctx, info, pixels);
}
void AdaptiveGammaCountHeap_RGB_24bit(tagSTAD_CONTEXT* ctx, const tagSTAD_IMAGE_INFO* info,
                                      const void* pixels) {
  CountRgb<1, 1>(ctx, info, pixels);
}
void AdaptiveGammaCountHeap_RGB_Upper48bit(tagSTAD_CONTEXT* ctx, const tagSTAD_IMAGE_INFO* info,
                                           const void* pixels) {
  CountRgb<2, 1>(ctx, info, pixels);
}
void AdaptiveGammaCountHeap_RGB_Lower48bit(tagSTAD_CONTEXT* ctx, const tagSTAD_IMAGE_INFO* info,
                                           const void* pixels) {
  CountRgb<2, 2>(ctx, info, pixels);
}

// Any Colors value but 1 is read as three channels, any depth but 16 as 8-bit, and any ByteOrder
// but 1 as high byte first.
void CountHistograms(tagSTAD_CONTEXT* ctx, const tagSTAD_IMAGE_INFO* info, const void* pixels,
                     bool fine) {
  const bool mono = info->Colors == 1, wide = info->BitsPerSample == 16;
  const bool upper = info->ByteOrder == 1;
  if (fine) {
    if (mono) {
      if (!wide) {
        AdaptiveGammaCountHeap_MONO_8bit(ctx, info, pixels);
        // Must follow the count, because it reads the finished coarse histogram.
        ExpandHeap256_to_65536(ctx->HeapDensityM, ctx->HeapDensityM2);
      } else if (upper) {
        AdaptiveGammaCountHeap_MONO_Upper16bit(ctx, info, pixels);
      } else {
        AdaptiveGammaCountHeap_MONO_Lower16bit(ctx, info, pixels);
      }
    } else {
      if (!wide) {
        AdaptiveGammaCountHeap_RGB_24bit(ctx, info, pixels);
        ExpandHeap256_to_65536(ctx->HeapDensityR, ctx->HeapDensityR2);
        ExpandHeap256_to_65536(ctx->HeapDensityG, ctx->HeapDensityG2);
        ExpandHeap256_to_65536(ctx->HeapDensityB, ctx->HeapDensityB2);
      } else if (upper) {
        AdaptiveGammaCountHeap_RGB_Upper48bit(ctx, info, pixels);
      } else {
        AdaptiveGammaCountHeap_RGB_Lower48bit(ctx, info, pixels);
      }
    }
  } else if (mono) {
    if (!wide) {
      CountMono<1, 1>(ctx, info, pixels);
    } else if (upper) {
      // The explicit false overrides the default that would count fine bins for 16-bit samples.
      CountMono<2, 1, false>(ctx, info, pixels);
    } else {
      CountMono<2, 2, false>(ctx, info, pixels);
    }
  } else {
    if (!wide) {
      CountRgb<1, 1>(ctx, info, pixels);
    } else if (upper) {
      CountRgb<2, 1, false>(ctx, info, pixels);
    } else {
      CountRgb<2, 2, false>(ctx, info, pixels);
    }
  }
}

// The remainder goes to the fine bins nearest the coarse bin's centre, the
// lower of each pair first.
void ExpandHeap256_to_65536(const UInt32* coarse, UInt32* fine) {
  // Each count is spread over the 256 fine bins sharing its high byte, keeping the sum. For 515,
  // every bin gets 2 and the remaining 3 go to bins 127, 128 and 126. The remainder is at most
  // 255, so the offsets stay inside the block.
  for (UInt32 i = 0; i < kCoarse; ++i) {
    const UInt32 n = coarse[i], q = n / 256, r = n % 256;
    UInt32* bins = fine + 256 * i;
    for (UInt32 k = 0; k < 256; ++k) bins[k] = q;
    for (UInt32 k = 0; k < r; ++k) ++bins[(k % 2 == 0) ? 127 - k / 2 : 128 + k / 2];
  }
}
