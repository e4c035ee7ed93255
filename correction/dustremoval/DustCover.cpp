// Covering: the defect pixels of the visible band replaced from their clean
// surroundings, by patterns along runs, by interpolation along lines, by an
// eight-direction weighted mean, and smoothed at the end.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "correction/dustremoval/DustCoverInternal.h"

namespace {

// Replaces defect pixels of the visible image with the help of a map of marks, both edited in
// place. Extract_Expand_Resample_Average checks its arguments, pairs map line y with visible line
// y + d, then runs detection, optional expansion, CoverDefect and optional averaging on one shared
// DustCoverContext. The marks carry the state between stages: a covering stage treats pixels below
// its limit as still open, reads its sources from higher marks, and lets CorrectPixel record the
// outcome. The stage order therefore matters, since pixels covered early serve as sources later. A
// non-zero answer from the progress callback ends the run and keeps what was already written.
constexpr int kStepX[8] = {1, 1, 0, -1, -1, -1, 0, 1};
// Directions k and k + 4 are exact opposites, which OctagonDiagonalDefect relies on to pair hits;
// odd directions are the diagonals.
constexpr int kStepY[8] = {0, 1, 1, 1, 0, -1, -1, -1};

// The listed resolutions give dpi / 25 pixels, so 600 gives 24. Any other value, a low one too,
// falls to 192. All lengths are multiples of 4, as Tile wants them.
UInt32 PatternLength(UInt32 dpi) {
  switch (dpi) {
    case 400:
      return 16;
    case 600:
      return 24;
    case 800:
      return 32;
    case 1200:
      return 48;
    case 1600:
      return 64;
    case 2400:
      return 96;
    case 3200:
      return 128;
    default:
      return 192;
  }
}

// The tolerance is inclusive and holds per channel: with tolerance 5, 100 and 105 are alike, but
// one channel at 106 rejects the pixel.
bool Alike(const UInt32 a[3], const UInt32 b[3], int channels, UInt32 tolerance) {
  for (int ch = 0; ch < channels; ++ch)
    if (UInt32(std::abs(int(a[ch]) - int(b[ch]))) > tolerance) return false;
  return true;
}

// One side's pattern: pixels alike to the reference, collected from the run
// outwards, with the per-channel extremes seen.
struct Pattern {
  std::vector<std::array<UInt32, 3>> pixels;  // in image order once finished
  long start = 0;                             // column (or line) of the first pixel
  // Largest spread among the channels; Choose uses it only to break a tie in length.
  UInt32 range = 0;
};

// Collects outwards from `from` by `step` (-1 or +1) along a line of the map:
// at(i) gives the map value and reads the visible pixel of position i.
template <typename MapAt, typename ReadAt>
Pattern Collect(long from, int step, long limitLo, long limitHi, UInt32 want, const UInt32 ref[3],
                int channels, UInt32 tolerance, MapAt mapAt, ReadAt readAt) {
  Pattern best;
  UInt32 lo[3] = {~0u, ~0u, ~0u}, hi[3] = {0, 0, 0};
  std::vector<std::array<UInt32, 3>> got;
  std::vector<long> where;
  long i = from;
  auto inside = [&](long k) { return k >= limitLo && k <= limitHi; };
  while (true) {
    // Defects before the first pixel are passed over.
    while (inside(i) && mapAt(i) < kDustMarkPattern) i += step;
    if (!inside(i)) break;
    got.clear();
    where.clear();
    bool hitDefect = false;
    while (inside(i) && got.size() < want) {
      if (mapAt(i) < kDustMarkPattern) {
        hitDefect = true;
        break;
      }
      UInt32 s[3] = {0, 0, 0};
      readAt(i, s);
      if (!Alike(s, ref, channels, tolerance)) break;
      got.push_back({s[0], s[1], s[2]});
      where.push_back(i);
      for (int ch = 0; ch < channels; ++ch)
        lo[ch] = std::min(lo[ch], s[ch]), hi[ch] = std::max(hi[ch], s[ch]);
      i += step;
    }
    // More than 3 pixels are enough, or fewer if the run itself needs no more. With want 10, two
    // alike pixels before a defect lead to a new attempt beyond it, while two before an unlike
    // pixel give no pattern. If only defects follow up to the limit, the short piece stands.
    if (got.size() > 3 || got.size() == want) break;
    if (hitDefect) continue;  // start again beyond the defect
    got.clear();
    break;
  }
  if (got.empty()) return best;
  // Collecting to the left or upwards yields the pixels backwards; turning them round makes start
  // the lowest position, which Tile needs for its phase.
  if (step < 0) {
    std::reverse(got.begin(), got.end());
    std::reverse(where.begin(), where.end());
  }
  best.pixels = std::move(got);
  best.start = where.front();
  for (int ch = 0; ch < channels; ++ch) best.range = std::max(best.range, hi[ch] - lo[ch]);
  return best;
}

// Chooses between the two sides' patterns; null when neither has pixels.
const Pattern* Choose(const Pattern& left, const Pattern& right) {
  const size_t l = left.pixels.size(), r = right.pixels.size();
  // The longer pattern wins; at equal length the one with the smaller range, and the left or top
  // one if that is equal too.
  if (l > 0 && (r == 0 || l > r || (l == r && right.range >= left.range))) return &left;
  if (r > 0) return &right;
  return nullptr;
}

// The pattern entry of run position i: patterns of more than 4 pixels are cut
// to a multiple of 4 and tiled from their start, shorter ones from the run's.
const std::array<UInt32, 3>& Tile(const Pattern& p, long i, long runStart) {
  long n = long(p.pixels.size());
  long origin = runStart;
  // A longer pattern keeps its own phase, so the texture runs on from where it was taken. Ten
  // pixels from column 20 are cut to 8, and column 35 takes entry (35 - 20) % 8 = 7.
  if (n > 4) {
    n -= n % 4;
    origin = p.start;
  }
  long k = (i - origin) % n;
  // The remainder is negative when the pattern lies right of or below the run: column 10 with
  // start 20 and n = 8 gives -2, which becomes 6.
  if (k < 0) k += n;
  return p.pixels[size_t(k)];
}

// The progress call after a visible line, every interval-th one; true when
// the caller asks to stop.
bool Cancelled(const DustCoverContext& c, long visibleLine) {
  // Without a callback nothing can cancel. The interval must not be 0 here, which the entry
  // function checks.
  return c.progress && visibleLine % c.interval == 0 &&
         c.progress(UInt8(visibleLine * 100 / long(c.vi->lines))) != 0;
}

}  // namespace

void CorrectPixel(DustCoverContext& c, long x, long y, const UInt32 value[3], UInt8 mark) {
  UInt32 old[3] = {0, 0, 0};
  c.Read(x, y, old);
  const tagDUST_CORRECT_PARAM& p = *c.param;
  // Dividing by the unit brings 16-bit samples to the 0 to 255 scale of the ceiling and floor:
  // 30000 / 256 is 117.
  const UInt32 f = c.unit;
  bool replace = true;
  if (c.vi->channels == 1) {
    replace = old[0] / f < p.wCorrectCeiling;
  } else if (c.vi->channels == 3) {
    const UInt32 r = old[0] / f, g = old[1] / f, b = old[2] / f;
    const bool darker = value[0] / f < r && value[1] / f < g && value[2] / f < b;
    const int floor = p.wCorrectFloor;
    // The three channels must on average lie below the ceiling. A floor of -1 switches the lower
    // test off; otherwise each old channel must exceed the floor, unless the new value is darker
    // in all three.
    replace = r + g + b < 3u * p.wCorrectCeiling &&
              (floor == -1 || (floor < int(r) && floor < int(g) && floor < int(b)) || darker);
  }
  if (replace) {
    WriteDustPixel(c.visible, c.vi, UInt32(x), UInt32(y + c.d), value);
  } else {
    // A refused pixel keeps its old value and counts as clean from now on, so later stages pass
    // over it and may even read it as a source.
    mark = kDustMarkClean;
  }
  c.MapAt(x, y) = mark;
}

// The distance counts steps, a diagonal step being one as well, and starts at 0 with the pixel
// itself. A reach of 5 looks at distances 0 to 4. On failure found and distance stay untouched.
bool OctagonSearch(const DustCoverContext& c, long x0, long y0, int direction, int reach,
                   UInt32 found[3], int* distance) {
  const long width = c.mi->width;
  for (int l = 0; l < reach; ++l) {
    const long x = x0 + long(l) * kStepX[direction], y = y0 + long(l) * kStepY[direction];
    if (x < 0 || x >= width || y < c.first || y > c.last) return false;
    if (c.MapAt(x, y) >= kDustMarkOctagon) {
      c.Read(x, y, found);
      *distance = l;
      return true;
    }
  }
  return false;
}

// Each pass fills horizontal runs, then vertical ones. Marks 4 and 8 are still below the pattern
// limit, so pixels covered in the running pass go on counting as defects, and the vertical half
// measures its runs through them.
UInt8 PatternCoverDefect(DustCoverContext& c) {
  const tagDUST_CORRECT_PARAM& p = *c.param;
  const int channels = c.Channels();
  const UInt32 tol = UInt32(p.wPatternTolerance) * c.unit;
  const UInt32 P = PatternLength(c.vi->xResolution);
  const long width = c.mi->width;
  const long maxRun = p.wPatternMaxRun;
  const UInt32 passes = p.wPatternPasses;
  const long pairedLines = c.last - c.first + 1;
  auto defect = [&](long x, long y) { return c.MapAt(x, y) < kDustMarkPattern; };

  // The run through (x, y) along one axis: its ends, or false when it
  // reaches the edge of the line (or of the paired range).
  auto horizontalRun = [&](long x, long y, long* a, long* b) {
    long lo = x, hi = x;
    while (lo > 0 && defect(lo - 1, y)) --lo;
    while (hi < width - 1 && defect(hi + 1, y)) ++hi;
    *a = lo, *b = hi;
    // A true result means that a - 1 and b + 1 exist and are not defects, so the end tests may
    // read them. They must not be called after false.
    return lo > 0 && hi < width - 1;
  };
  auto verticalRun = [&](long x, long y, long* a, long* b) {
    long lo = y, hi = y;
    while (lo > c.first && defect(x, lo - 1)) --lo;
    while (hi < c.last && defect(x, hi + 1)) ++hi;
    *a = lo, *b = hi;
    return lo > c.first && hi < c.last;
  };
  // The end test: short enough, and alike at both ends.
  auto horizontalEnds = [&](long a, long b, long y) {
    // The limit is exclusive: with maxRun 10 the longest run covered has 9 pixels.
    if (b - a + 1 >= maxRun) return false;
    UInt32 l[3] = {0, 0, 0}, r[3] = {0, 0, 0};
    c.Read(a - 1, y, l);
    c.Read(b + 1, y, r);
    return Alike(l, r, channels, tol);
  };
  auto verticalEnds = [&](long x, long a, long b) {
    if (b - a + 1 >= maxRun) return false;
    UInt32 t[3] = {0, 0, 0}, u[3] = {0, 0, 0};
    c.Read(x, a - 1, t);
    c.Read(x, b + 1, u);
    return Alike(t, u, channels, tol);
  };

  for (UInt32 pass = 0; pass < passes; ++pass) {
    // Horizontal runs.
    long done = 0;
    for (long y = c.first; y <= c.last; ++y, ++done) {
      for (long x = 0; x < width; ++x) {
        if (!defect(x, y)) continue;
        long a, b;
        const bool bounded = horizontalRun(x, y, &a, &b);
        // The whole run is dealt with at once, covered or not, so the scan resumes behind it.
        const long next = b;
        if (bounded && horizontalEnds(a, b, y)) {
          // A pattern is never longer than its run: at 600 dpi a run of 7 asks for 7 pixels, while
          // a run of 40 asks for 24 and is tiled.
          const UInt32 want = UInt32(std::min<long>(P, b - a + 1));
          UInt32 refL[3] = {0, 0, 0}, refR[3] = {0, 0, 0};
          c.Read(a - 1, y, refL);
          c.Read(b + 1, y, refR);
          const Pattern left = Collect(
              a - 1, -1, 0, width - 1, want, refL, channels, tol,
              [&](long i) { return c.MapAt(i, y); }, [&](long i, UInt32 s[3]) { c.Read(i, y, s); });
          const Pattern right = Collect(
              b + 1, +1, 0, width - 1, want, refR, channels, tol,
              [&](long i) { return c.MapAt(i, y); }, [&](long i, UInt32 s[3]) { c.Read(i, y, s); });
          if (const Pattern* chosen = Choose(left, right)) {
            for (long i = a; i <= b; ++i) {
              long va, vb;
              // The shorter axis has priority. A pixel in a horizontal run of 12 is left to the
              // vertical half if its vertical run is 5 long with alike ends. At equal lengths
              // neither half gives way, and the vertical one writes last.
              if (verticalRun(i, y, &va, &vb) && vb - va < b - a && verticalEnds(i, va, vb))
                continue;
              CorrectPixel(c, i, y, Tile(*chosen, i, a).data(), kDustMarkHorizontal);
            }
          }
        }
        x = next;
      }
      // The horizontal half fills the first 50 percent of a pass: halfway through it in the second
      // of two passes, (100 + 25) / 2 reports 62.
      if (c.progress && done % c.interval == 0 &&
          c.progress(UInt8((pass * 100 + (done * 100 / pairedLines) / 2) / passes)) != 0)
        return kDustCancelled;
    }
    // Vertical runs.
    for (long x = 0; x < width; ++x) {
      for (long y = c.first; y <= c.last; ++y) {
        if (!defect(x, y)) continue;
        long a, b;
        const bool bounded = verticalRun(x, y, &a, &b);
        const long next = b;
        if (bounded && verticalEnds(x, a, b)) {
          const UInt32 want = UInt32(std::min<long>(P, b - a + 1));
          UInt32 refT[3] = {0, 0, 0}, refB[3] = {0, 0, 0};
          c.Read(x, a - 1, refT);
          c.Read(x, b + 1, refB);
          Pattern top = Collect(
              a - 1, -1, c.first, c.last, want, refT, channels, tol,
              [&](long i) { return c.MapAt(x, i); }, [&](long i, UInt32 s[3]) { c.Read(x, i, s); });
          Pattern bottom = Collect(
              b + 1, +1, c.first, c.last, want, refB, channels, tol,
              [&](long i) { return c.MapAt(x, i); }, [&](long i, UInt32 s[3]) { c.Read(x, i, s); });
          // Starts and run lines count in visible lines for the tiling.
          top.start += c.d;
          bottom.start += c.d;
          if (const Pattern* chosen = Choose(top, bottom)) {
            for (long i = a; i <= b; ++i) {
              long ha, hb;
              if (horizontalRun(x, i, &ha, &hb) && hb - ha < b - a && horizontalEnds(ha, hb, i))
                continue;
              // The offset d is in the pattern start, the line and the run start alike, so it
              // cancels out in Tile and the phase is the same as in map lines.
              CorrectPixel(c, x, i, Tile(*chosen, i + c.d, a + c.d).data(), kDustMarkVertical);
            }
          }
        }
        y = next;
      }
      if (c.progress && x % c.interval == 0 &&
          c.progress(UInt8((pass * 100 + 50 + (x * 100 / width) / 2) / passes)) != 0)
        return kDustCancelled;
    }
    // Only now do the covered pixels rise to the pattern mark, so the next pass can use them as
    // run ends and pattern sources and close what was too wide before.
    for (long y = c.first; y <= c.last; ++y) {
      UInt8* line = c.MapLine(UInt32(y));
      for (long x = 0; x < width; ++x)
        if (line[x] == kDustMarkHorizontal || line[x] == kDustMarkVertical)
          line[x] = kDustMarkPattern;
    }
  }
  ++gwCalNo;
  return kDustOK;
}

// Interpolates between the two opposite hits that differ least. Pixels covered here get mark 32 at
// once, so OctagonSearch finds them as sources for later pixels of the same sweep.
UInt8 OctagonDiagonalDefect(DustCoverContext& c) {
  const tagDUST_CORRECT_PARAM& p = *c.param;
  const int channels = c.Channels();
  const long width = c.mi->width;
  const UInt32 tolerance = UInt32(p.wDiagonalTolerance) * c.unit;
  for (long y = c.first; y <= c.last; ++y) {
    for (long x = 0; x < width; ++x) {
      if (c.MapAt(x, y) >= kDustMarkLine) continue;
      UInt32 found[8][3] = {};
      int dist[8];
      int results = 0;
      for (int dir = 0; dir < 8; ++dir) {
        dist[dir] = -1;
        if (OctagonSearch(c, x, y, dir, p.wDiagonalReach, found[dir], &dist[dir]))
          ++results;
        else
          dist[dir] = -1;
      }
      if (results < 2) continue;
      int bestLine = -1;
      // The comparison below is strict, so a pair that differs by the full sample range is never
      // chosen, and among equal pairs the first direction stays.
      UInt32 bestDiff = c.maxSample;
      for (int line = 0; line < 4; ++line) {
        if (dist[line] < 0 || dist[line + 4] < 0) continue;
        UInt32 diff = 0;
        for (int ch = 0; ch < channels; ++ch)
          diff = std::max(diff, UInt32(std::abs(int(found[line][ch]) - int(found[line + 4][ch]))));
        if (diff < bestDiff) bestDiff = diff, bestLine = line;
      }
      if (bestLine < 0 || bestDiff > tolerance) continue;
      const UInt32 d1 = UInt32(dist[bestLine]), d2 = UInt32(dist[bestLine + 4]);
      // Both distances are 0 only if the pixel itself already bears the octagon mark; the division
      // below needs this test.
      if (d1 + d2 == 0) continue;
      UInt32 value[3] = {0, 0, 0};
      // Each end is weighted by the distance of the other, so the nearer counts more: 100 at 1
      // step and 200 at 3 steps give (100 * 3 + 200 * 1) / 4 = 125.
      for (int ch = 0; ch < channels; ++ch)
        value[ch] = UInt32(
            (UInt64(found[bestLine][ch]) * d2 + UInt64(found[bestLine + 4][ch]) * d1) / (d1 + d2));
      CorrectPixel(c, x, y, value, kDustMarkLine);
    }
    const long vy = y + c.d;
    if (Cancelled(c, vy)) return kDustCancelled;
  }
  ++gwCalNo;
  return kDustOK;
}

UInt8 OctagonCoverDefect(DustCoverContext& c) {
  const tagDUST_CORRECT_PARAM& p = *c.param;
  const int channels = c.Channels();
  const long width = c.mi->width;
  for (long y = c.first; y <= c.last; ++y) {
    for (long x = 0; x < width; ++x) {
      // Marks 0 to 8 are still open here, which includes anything the pattern and line stages had
      // to leave.
      if (c.MapAt(x, y) > 15) continue;
      double sum[3] = {0, 0, 0}, weights = 0;
      int results = 0;
      for (int dir = 0; dir < 8; ++dir) {
        UInt32 s[3] = {0, 0, 0};
        int l = 0;
        if (!OctagonSearch(c, x, y, dir, p.wOctagonReach, s, &l) || l == 0) continue;
        // Weights fall with the number of steps. With two straight hits, 100 at 1 step and 200 at
        // 2, the mean is (100 + 100) / 1.5, cut to 133.
        const double w = (dir % 2 ? 1.414 : 1.0) / l;
        for (int ch = 0; ch < channels; ++ch) sum[ch] += w * s[ch];
        weights += w;
        ++results;
      }
      // With too few hits the pixel stays a defect in the map and its visible value is untouched.
      // The weight test covers a minimum of 0, where no hit at all would divide by zero.
      if (results < int(p.wOctagonMinHits) || weights == 0) continue;
      UInt32 value[3] = {0, 0, 0};
      for (int ch = 0; ch < channels; ++ch) value[ch] = UInt32(sum[ch] / weights);
      CorrectPixel(c, x, y, value, kDustMarkOctagon);
    }
    const long vy = y + c.d;
    if (Cancelled(c, vy)) return kDustCancelled;
  }
  ++gwCalNo;
  return kDustOK;
}

// The eight-direction mean has no switch and takes what the two optional stages left. A stage that
// is cancelled keeps the later ones from starting.
UInt8 CoverDefect(DustCoverContext& c) {
  UInt8 status = kDustOK;
  if (c.param->wPatternPasses != 0) status = PatternCoverDefect(c);
  if (status == kDustOK && c.param->wDiagonal != 0) status = OctagonDiagonalDefect(c);
  if (status == kDustOK) status = OctagonCoverDefect(c);
  return status;
}

// Smooths pattern and octagon pixels only; line-interpolated ones are skipped. It works in place,
// so a window contains the already smoothed values above and to the left.
UInt8 AverageDefect(DustCoverContext& c) {
  const tagDUST_CORRECT_PARAM& p = *c.param;
  const int channels = c.Channels();
  const long width = c.mi->width;
  const long vFirst = c.first + c.d, vLast = c.last + c.d;
  // The outermost lines and columns are left out so that the 3 by 3 window stays inside the paired
  // range.
  for (long vy = vFirst + 1; vy <= vLast - 1; ++vy) {
    const long my = vy - c.d;
    for (long x = 1; x + 1 < width; ++x) {
      const UInt8 mark = c.MapAt(x, my);
      UInt32 w;
      if (mark == kDustMarkPattern)
        w = p.wAverageWeightPattern;
      else if (mark == kDustMarkOctagon)
        w = p.wAverageWeightOctagon;
      else
        continue;
      UInt32 centre[3] = {0, 0, 0};
      UInt64 S[3] = {0, 0, 0};
      ReadDustPixel(c.visible, c.vi, UInt32(x), UInt32(vy), centre);
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
          UInt32 s[3] = {0, 0, 0};
          ReadDustPixel(c.visible, c.vi, UInt32(x + dx), UInt32(vy + dy), s);
          for (int ch = 0; ch < channels; ++ch) S[ch] += s[ch];
        }
      UInt32 value[3] = {0, 0, 0};
      // S already holds the centre once, so w - 1 more make it count w times against 8 neighbours.
      // With w = 4, centre 100 and neighbours of 112: (300 + 996) / 12 = 108. A weight of 0 would
      // wrap around, hence the caller's test for non-zero weights.
      for (int ch = 0; ch < channels; ++ch)
        value[ch] = UInt32((UInt64(w - 1) * centre[ch] + S[ch]) / (w + 8));
      WriteDustPixel(c.visible, c.vi, UInt32(x), UInt32(vy), value);
    }
    if (Cancelled(c, vy)) return kDustCancelled;
  }
  ++gwCalNo;
  return kDustOK;
}

// The map comes in as 8-bit grey values and leaves as marks. A null progress is allowed, unlike
// the other pointers.
UInt8 Extract_Expand_Resample_Average(UInt8* visible, const tagDUST_IMAGE_INFO* visibleInfo,
                                      UInt8* map, const tagDUST_IMAGE_INFO* mapInfo,
                                      const UInt16* T, SInt8 dy, const double* kB, double m,
                                      const tagDUST_CORRECT_PARAM* param, UInt16 interval,
                                      DustStageProgress progress) {
  if (!visible || !visibleInfo || !map || !mapInfo || !T) return kDustNullArgument;
  if (std::abs(int(dy)) > 15) return kDustBadArgument;
  if (!param || !kB) return kDustNullArgument;
  if (interval == 0) return kDustBadArgument;
  const UInt8 check = CheckImageInfo(visibleInfo, mapInfo);
  if (check != kDustOK) return check;
  if (param->wBlockThresholdMethod > 2) return kDustBadParameter;
  // Method 0 uses kB as a fraction of the histogram peak, so it must lie strictly between 0 and 1;
  // the negated form also turns away NaN.
  if (param->wBlockThresholdMethod == 0 && !(*kB > 0 && *kB < 1)) return kDustBadParameter;
  // Detection needs a margin no larger than the block, because it overwrites rows two behind the
  // one it measures. The radius limit of 10 matches the 11 half-widths in ExpandDefect.
  if (param->wBlockSize < 16 || param->wBlockSize < param->wBlockMargin ||
      param->wExpandRadius > 10)
    return kDustBadParameter;
  if (*T >= 256) return kDustBadArgument;
  const long d = long(dy) * param->wSlideStepY;
  if (std::labs(d) >= long(visibleInfo->lines)) return kDustTooSmall;
  // The covering stages take the offset as a signed byte.
  if (std::labs(d) > 127) return kDustBadParameter;

  DustCoverContext c{visible,
                     visibleInfo,
                     map,
                     mapInfo,
                     param,
                     int(d),
                     0,
                     0,
                     visibleInfo->bits == 16 ? 65535u : 255u,
                     visibleInfo->bits == 16 ? 256u : 1u,
                     interval,
                     progress};
  c.first = std::max(0L, -d);
  c.last = std::min(long(mapInfo->lines), long(visibleInfo->lines) - d) - 1;

  // A band without defects also returns here, with kDustNoDefect, and leaves the visible image as
  // it was.
  UInt8 status = BlockingDetectDefect(c, *T, *kB, m);
  if (status != kDustOK) return status;
  if (param->wExpandRadius != 0) {
    status = ExpandDefect(c);
    if (status != kDustOK) return status;
  }
  status = CoverDefect(c);
  if (status != kDustOK) return status;
  if (param->wAverageWeightPattern != 0 && param->wAverageWeightOctagon != 0)
    status = AverageDefect(c);
  return status;
}
