// A slow, per-pixel statement of the adaptive unsharp mask over a whole
// image in memory, written from the filters' rules and nothing else: each
// family with its own border rule, no zones, no offsets, no kept rows.
#pragma once

#include <cmath>
#include <cstdlib>
#include <vector>

#include "core/filters/tests/AusmFixture.h"

namespace ausmtest {

struct Tap {
  int dx, dy;
};

// Both distances are cut to whole pixels: radius 5 puts the axis taps 5 away and the diagonal taps
// int(3.53) = 3 away in x and y. A radius below 1 puts all eight on the centre.
inline std::vector<Tap> RingTaps(double radius) {
  const int r = int(radius), d = int(std::sqrt(radius * radius / 2));
  return {{0, -r}, {0, r}, {-r, 0}, {r, 0}, {-d, -d}, {d, d}, {-d, d}, {d, -d}};
}
inline std::vector<Tap> AxisTaps(double radius) {
  const int r = int(radius);
  return {{0, -r}, {0, r}, {-r, 0}, {r, 0}};
}
inline std::vector<Tap> DiagonalTaps(double radius) {
  const int d = int(std::sqrt(radius * radius / 2));
  return {{-d, -d}, {d, d}, {-d, d}, {d, -d}};
}
// The centre passes for every radius, so the list is never empty and its size can be a divisor.
// Radius 1 gives 5 taps, 1.5 gives 9.
inline std::vector<Tap> DiscTaps(double radius) {
  std::vector<Tap> t;
  // Offsets stop at 16, so a larger radius would give a clipped disc.
  for (int dy = -16; dy <= 16; ++dy)
    for (int dx = -16; dx <= 16; ++dx)
      if (dx * dx + dy * dy <= radius * radius) t.push_back({dx, dy});
  return t;
}

inline bool InImage(const Image& im, long x, long y) {
  return x >= 0 && y >= 0 && x < long(im.width) && y < long(im.height);
}
inline long Clamp(long v, long hi) { return v < 0 ? 0 : v > hi ? hi : v; }
// Contrast is measured on the high byte of 16-bit samples, which keeps table indexes in the same
// range for both depths.
inline UInt32 Hi(const Image& im, UInt32 v) { return im.bits == 16 ? v >> 8 : v; }

// Weighted mean of the centre, at 100, and the ring taps inside the image; a tap outside adds
// neither value nor weight. Reads come from the input alone, so pixels already filtered don't feed
// later ones.
inline Image ReferenceSeep(const Image& in, const tagSEEP_DATA& seep) {
  Image out = in;
  const auto ring = RingTaps(seep.radius);
  for (UInt32 y = 0; y < in.height; ++y)
    for (UInt32 x = 0; x < in.width; ++x) {
      std::vector<UInt32> acc(in.channels);
      UInt32 weights = 100;
      for (int ch = 0; ch < in.channels; ++ch) acc[ch] = 100 * in.Get(x, y, ch);
      for (const Tap& t : ring) {
        const long nx = long(x) + t.dx, ny = long(y) + t.dy;
        if (!InImage(in, nx, ny)) continue;
        UInt32 distance = 0;
        for (int ch = 0; ch < in.channels; ++ch)
          distance += std::abs(int(Hi(in, in.Get(x, y, ch))) - int(Hi(in, in.Get(nx, ny, ch))));
        // One weight per tap serves all channels, looked up by their summed difference. A grey
        // difference of 10 counts as 30, as three equal channels would.
        const UInt32 w = seep.weightTable[in.channels == 1 ? 3 * distance : distance];
        weights += w;
        for (int ch = 0; ch < in.channels; ++ch) acc[ch] += w * in.Get(nx, ny, ch);
      }
      // A centre of 100 with one tap of 50 at weight 100 gives 15000 / 200 = 75.
      for (int ch = 0; ch < in.channels; ++ch) out.Set(x, y, ch, acc[ch] / weights);
    }
  return out;
}

// Moves the sample away from its mean by dosage percent: 100 against 90 at 150 gives 115. The
// arithmetic is signed because the mean may exceed the sample, and the result is clamped to the
// format's range.
inline UInt32 Corrected(const Image& im, UInt32 c, UInt32 m, int dosage) {
  long v = long(c) + (long(c) - long(m)) * dosage / 100;
  return UInt32(Clamp(v, im.Max()));
}

// Grey images use the table of channel 1, not 0.
inline const SInt32* Table(const Image& im, const tagAUSM_DATA& a, int ch) {
  return a.channel[im.channels == 1 ? 1 : ch].dosage;
}

// Axis and diagonal: at the border each sum is scaled back to four taps.
inline Image ReferenceAxisDiagonal(const Image& in, const tagAUSM_DATA& a) {
  Image out = in;
  const auto axis = AxisTaps(a.radius), diagonal = DiagonalTaps(a.radius);
  const bool wide = in.bits == 16;
  for (UInt32 y = 0; y < in.height; ++y)
    for (UInt32 x = 0; x < in.width; ++x) {
      std::vector<long> mean(in.channels), ha(in.channels), hb(in.channels);
      for (int ch = 0; ch < in.channels; ++ch) {
        const long c = in.Get(x, y, ch);
        // Index 0 holds the axis taps, index 1 the diagonal ones.
        long sum[2] = {0, 0}, high[2] = {0, 0}, n[2] = {0, 0};
        const std::vector<Tap>* masks[2] = {&axis, &diagonal};
        for (int m = 0; m < 2; ++m)
          for (const Tap& t : *masks[m]) {
            const long nx = long(x) + t.dx, ny = long(y) + t.dy;
            if (!InImage(in, nx, ny)) continue;
            sum[m] += in.Get(nx, ny, ch);
            high[m] += Hi(in, in.Get(nx, ny, ch));
            ++n[m];
          }
        if (!wide) {
          // Multiplying before dividing keeps the fraction: three taps summing to 100 scale to
          // 133. With no tap inside, the centre stands in for all four.
          const long A = n[0] ? 4 * sum[0] / n[0] : 4 * c;
          const long B = n[1] ? 4 * sum[1] / n[1] : 4 * c;
          mean[ch] = (A + B) / 8;
          ha[ch] = A;
          hb[ch] = B;
        } else {
          ha[ch] = n[0] ? 4 * high[0] / n[0] : 4 * Hi(in, c);
          hb[ch] = n[1] ? 4 * high[1] / n[1] : 4 * Hi(in, c);
          const long all = n[0] + n[1];
          // Here the taps are pooled, while 8-bit gives each family half the mean. At a corner
          // with axis taps 10 and 20 and diagonal tap 40, this gives 70 / 3 = 23, the 8-bit branch
          // (60 + 160) / 8 = 27.
          mean[ch] = all ? 8 * (sum[0] + sum[1]) / all / 8 : c;
        }
      }
      long contrast = 0;
      for (int ch = 0; ch < in.channels; ++ch) contrast += std::labs(ha[ch] - hb[ch]);
      // Tripled to match three equal channels, so the index reaches at most 3 * 4 * 255 = 3060.
      if (in.channels == 1) contrast *= 3;
      for (int ch = 0; ch < in.channels; ++ch)
        out.Set(x, y, ch,
                Corrected(in, in.Get(x, y, ch), UInt32(mean[ch]), Table(in, a, ch)[contrast]));
    }
  return out;
}

// Disc and ring: a tap outside takes the nearest pixel inside.
inline Image ReferenceDiscRing(const Image& in, const tagAUSM_DATA& a) {
  Image out = in;
  const auto disc = DiscTaps(a.radius), ring = RingTaps(a.radius);
  // These are the last valid column and row, not the sizes.
  const long w = in.width - 1, h = in.height - 1;
  for (UInt32 y = 0; y < in.height; ++y)
    for (UInt32 x = 0; x < in.width; ++x) {
      long contrast = 0;
      for (const Tap& t : ring)
        for (int ch = 0; ch < in.channels; ++ch)
          contrast +=
              std::abs(int(Hi(in, in.Get(x, y, ch))) -
                       int(Hi(in, in.Get(Clamp(long(x) + t.dx, w), Clamp(long(y) + t.dy, h), ch))));
      if (in.channels == 1) contrast *= 3;
      // The ring sets the contrast, the disc the mean. Clamped taps still count, so the divisor is
      // the full disc size even at the border.
      for (int ch = 0; ch < in.channels; ++ch) {
        UInt64 sum = 0;
        for (const Tap& t : disc)
          sum += in.Get(Clamp(long(x) + t.dx, w), Clamp(long(y) + t.dy, h), ch);
        out.Set(
            x, y, ch,
            Corrected(in, in.Get(x, y, ch), UInt32(sum / disc.size()), Table(in, a, ch)[contrast]));
      }
    }
  return out;
}

// The seep pass runs first and the sharpening reads its output. A nonzero shape selects axis and
// diagonal; with both switches off the image returns unchanged.
inline Image Reference(const Image& in, const tagAUSM_SETTINGS& s) {
  Image im = in;
  if (s.seep.enabled) im = ReferenceSeep(im, s.seep);
  if (s.ausm.enabled)
    im = s.ausm.shape ? ReferenceAxisDiagonal(im, s.ausm) : ReferenceDiscRing(im, s.ausm);
  return im;
}

}  // namespace ausmtest
