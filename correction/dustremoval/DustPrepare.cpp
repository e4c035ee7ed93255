// The first half of a band's work: the infrared strip scaled onto the
// visible band, the holder's shadow erased, the offset between the two scans
// found and removed, the visible band blended in, and the global threshold.
//
// The slide memory (the previous band's offsets) is module state: it lives
// across the bands of one run.
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "correction/dustremoval/DustInternal.h"

namespace {

// Turns one band's raw infrared strip into a work image and a threshold that separates dust from
// picture, then hands both to detection and cover. Band_division drives the stages in order; each
// rewrites the work image or fills the DustBandResult for the next. One histogram runs through
// them: the slide search fills it, IrMove takes its fill value from it, and the blend reads its
// spread before clearing and refilling it. The horizontal offset is applied to the work image,
// while the vertical one stays in the result and is applied when visible lines are read. sSlide
// carries the last successful offsets between bands, so bands must come in order.
struct SlideMemory {
  // Set once a band's search has succeeded; until then dy and dx hold nothing that a short last
  // band may borrow.
  bool succeeded = false;
  SInt8 dy = 0;
  SInt8 dx = 0;
} sSlide;

DustCoverStage sCoverStage = nullptr;

// Marks table offsets outside the configured range. Being the largest UInt64, it can never win the
// strict less-than search in Calc_Slidevalue, and sums of block tables must pass it on unchanged,
// because adding to it would wrap to a small, winning value.
constexpr UInt64 kNoEntry = ~UInt64(0);

inline UInt8 WorkAt(const UInt8* work, const tagDUST_IMAGE_INFO* info, UInt32 x, UInt32 y) {
  return work[size_t(y) * info->bytesPerLine + x];
}

// The edge e, band and step of a resolution, or 0 for an unsupported one.
UInt32 ResolutionClass(UInt32 dpi) {
  // The class scales pixel distances with the resolution. At 1200 dpi it is 2, so the shadow
  // eraser samples every third column and widens a shadow by 12 pixels, and the slide search keeps
  // 4 pixels clear at the band's edges.
  switch (dpi) {
    case 400:
    case 600:
      return 1;
    case 800:
    case 1200:
      return 2;
    case 1600:
    case 2400:
      return 4;
    case 3200:
    case 4800:
      return 8;
    default:
      return 0;
  }
}

// Sorts the caller's vector in place and needs at least one element. With an even count the two
// middle values are averaged and rounded down, so 3 and 6 give 4.
UInt32 Median(std::vector<UInt32>& v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  if (n % 2) return v[n / 2];
  return (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace

void SetDustCoverStage(DustCoverStage stage) { sCoverStage = stage; }

bool IsDustResolution(UInt32 dpi) { return ResolutionClass(dpi) != 0; }

// The factor is dpi / 1200. Multiplying by it turns a length in 1200-dpi pixels, such as the
// optical centre, into pixels of the scan; dividing turns it back.
float DustIrScale(UInt32 dpi) {
  switch (dpi) {
    case 400:
      return 1.0f / 3.0f;
    case 600:
      return 0.5f;
    case 800:
      return 2.0f / 3.0f;
    case 1200:
      return 1.0f;
    case 1600:
      return 4.0f / 3.0f;
    case 2400:
      return 2.0f;
    case 3200:
      return 8.0f / 3.0f;
    case 4800:
      return 4.0f;
    default:
      return 0.0f;
  }
}

// Demands equal size and resolution of both images, which lets later loops use one width and line
// count for both. The slide search calls it through its stages with block records, so both copies
// must be given the same block size.
UInt8 CheckImageInfo(const tagDUST_IMAGE_INFO* v, const tagDUST_IMAGE_INFO* w) {
  if ((v->channels != 1 && v->channels != 3) || w->channels != 1) return kDustBadChannels;
  if ((v->bits != 8 && v->bits != 16) || w->bits != 8) return kDustBadBits;
  if (v->channels == 3 && v->layout != 1) return kDustBadLayout;
  if (!IsDustResolution(v->xResolution) || !IsDustResolution(v->yResolution) ||
      !IsDustResolution(w->xResolution) || !IsDustResolution(w->yResolution) ||
      v->xResolution != v->yResolution || w->xResolution != w->yResolution ||
      v->xResolution != w->xResolution)
    return kDustBadResolution;
  if (v->inverted > 1) return kDustBadInverted;
  if (v->width != w->width || v->lines != w->lines) return kDustTooSmall;
  return kDustOK;
}

// The strip must reach 60 * s pixels beyond the visible image on both sides, leaving room for the
// lens correction to fetch from outside it. At 2400 dpi s is 2: the strip is 240 pixels wider and
// starts 120 pixels further left.
UInt8 CheckIrStrip(const tagDUST_IMAGE_INFO* ir, const tagDUST_IMAGE_INFO* work) {
  const float s = DustIrScale(ir->xResolution);
  if (UInt64(ir->width) != UInt64(float(work->width) + 120.0f * s)) return kDustTooSmall;
  if (UInt64(ir->xPosition) + UInt32(60.0f * s) != work->xPosition) return kDustBadPosition;
  return kDustOK;
}

// Resamples each line horizontally by linear interpolation. The lens shift depends only on the
// column, so source index and fraction are worked out once and reused for every line; lines are
// not shifted vertically.
UInt8 IrScaleDown(const UInt8* ir, const tagDUST_IMAGE_INFO* irInfo, UInt8* work,
                  const tagDUST_IMAGE_INFO* workInfo, const tagDUST_SCALE_PARAM* scale,
                  UInt16 interval, DustStageProgress progress) {
  if (!ir || !irInfo || !work || !workInfo || !scale) return kDustNullArgument;
  if (interval == 0) return kDustBadArgument;
  if (irInfo->channels != 1) return kDustBadChannels;
  if (irInfo->bits != 8) return kDustBadBits;
  const float s = DustIrScale(irInfo->xResolution);
  if (s == 0.0f) return kDustBadResolution;
  if (irInfo->xResolution != irInfo->yResolution || workInfo->xResolution != irInfo->xResolution)
    return kDustBadResolution;
  if (workInfo->channels != 1) return kDustBadChannels;
  if (workInfo->bits != 8) return kDustBadBits;
  if (workInfo->yResolution != irInfo->yResolution) return kDustBadResolution;
  const UInt8 strip = CheckIrStrip(irInfo, workInfo);
  if (strip != kDustOK) return strip;
  if (irInfo->width < 2) return kDustTooSmall;

  // One source pair per work column, the same for every line.
  const UInt32 width = workInfo->width;
  std::vector<UInt32> source(width);
  std::vector<float> fraction(width);
  // The optical centre in pixels of this scan: a stored 5000 becomes 2500 at 600 dpi.
  const float A = float(scale->dwOpticalCenter) * s;
  const float L = float(irInfo->xPosition);
  for (UInt32 i = 0; i < width; ++i) {
    const float D = float(i) + float(workInfo->xPosition);
    const float diff = A - D;
    // The polynomial expects its distance in 1200-dpi pixels, hence the division by s here and the
    // multiplication of its result by s below. It has no constant term, so a column at the centre
    // is not shifted.
    const double b = std::fabs(double(diff)) / double(s);
    const double g = scale->dScale1 * b + scale->dScale2 * b * b + scale->dScale3 * b * b * b +
                     scale->dScale4 * b * b * b * b;
    const float I = s * float(g);
    // A positive shift moves the source away from the optical centre on either side: further left
    // for columns left of it, further right for the others.
    const float K = diff > 0 ? D - I : D + I;
    // A source outside the strip (or a lens term out of all measure) takes
    // the strip's nearest pair.
    UInt32 N = 0;
    // The comparison is also false for a NaN, which leaves pair 0. The upper limit is width - 2
    // because the interpolation reads the pixel after N as well; the width check above keeps that
    // subtraction from wrapping.
    if (K >= L) {
      const double off = std::trunc(double(K)) - irInfo->xPosition;
      N = off >= irInfo->width - 2 ? irInfo->width - 2 : UInt32(off);
    }
    source[i] = N;
    const float frac = K - (L + float(N));
    // Inside the strip the fraction lies between 0 and 1; beyond it the nearest pair is
    // extrapolated. The limit of 256 keeps the product with a pixel difference well within an int,
    // and the result is then clamped to 8 bits.
    fraction[i] = std::isfinite(frac) ? std::clamp(frac, -256.0f, 256.0f) : 0.0f;
  }

  // Strips of columns, line by line inside each, keep the reads in order;
  // the progress calls follow the columns as they are finished.
  constexpr UInt32 kStrip = 512;
  for (UInt32 i0 = 0; i0 < width; i0 += kStrip) {
    const UInt32 i1 = std::min(width, i0 + kStrip);
    for (UInt32 j = 0; j < workInfo->lines; ++j) {
      const UInt8* in = ir + size_t(j) * irInfo->bytesPerLine;
      UInt8* out = work + size_t(j) * workInfo->bytesPerLine;
      for (UInt32 i = i0; i < i1; ++i) {
        const int p0 = in[source[i]], p1 = in[source[i] + 1];
        const int v = p0 + int((p1 - p0) * fraction[i]);
        out[i] = UInt8(std::clamp(v, 0, 255));
      }
    }
    if (progress) {
      // Starts at the first multiple of the interval inside this strip of columns, so the reports
      // fall on the same columns as in an unbroken run: with an interval of 100, the strip
      // starting at 512 first reports at 600.
      for (UInt32 i = (i0 + interval - 1) / interval * interval; i < i1; i += interval)
        if (progress(UInt8(UInt64(i) * 100 / width)) != 0) return kDustCancelled;
    }
  }
  ++gwCalNo;
  return kDustOK;
}

// Walks inward from each edge along sampled columns and lines until a value exceeds the shadow
// level, and takes the median stopping point as the shadow's border. The median keeps a few
// columns that cross dust or a notch from moving the border.
UInt8 IrShadowErase(UInt8* work, const tagDUST_IMAGE_INFO* info,
                    const tagDUST_CORRECT_PARAM* param) {
  if (!work || !info || !param) return kDustNullArgument;
  if (info->channels != 1) return kDustBadChannels;
  if (info->bits != 8) return kDustBadBits;
  const UInt32 cls = ResolutionClass(info->xResolution);
  if (cls == 0 || !IsDustResolution(info->yResolution) || info->yResolution != info->xResolution)
    return kDustBadResolution;
  const UInt32 band = 6 * cls, step = cls;
  const UInt32 width = info->width, lines = info->lines;
  if (width == 0 || lines == 0) return kDustOK;
  const UInt32 level = param->wShadowLevel;
  auto at = [&](UInt32 x, UInt32 y) { return WorkAt(work, info, x, y); };

  // The lists hold one position per sampled column or line, whatever the
  // image's size.
  std::vector<UInt32> top, bottom, left, right;
  bool topShadow = false, bottomShadow = false, leftShadow = false, rightShadow = false;
  for (UInt32 x = 0; x < width; x += step + 1) {
    UInt32 y = 0;
    while (y < lines - 1 && at(x, y) <= level) topShadow = true, ++y;
    if (at(x, y) <= level) topShadow = true;
    top.push_back(y);
    y = lines - 1;
    while (y > 0 && at(x, y) <= level) bottomShadow = true, --y;
    if (at(x, y) <= level) bottomShadow = true;
    bottom.push_back(y);
  }
  for (UInt32 y = 0; y < lines; y += step + 1) {
    UInt32 x = 0;
    while (x < width - 1 && at(x, y) <= level) leftShadow = true, ++x;
    if (at(x, y) <= level) leftShadow = true;
    left.push_back(x);
    x = width - 1;
    while (x > 0 && at(x, y) <= level) rightShadow = true, --x;
    if (at(x, y) <= level) rightShadow = true;
    right.push_back(x);
  }
  const UInt32 topAt = Median(top), bottomAt = Median(bottom);
  const UInt32 leftAt = Median(left), rightAt = Median(right);
  // A median still on the edge means that at least half of the walks stopped there at once. The
  // dark samples seen by the others are then no shadow, and the side is left alone.
  if (topAt == 0) topShadow = false;
  if (bottomAt == lines - 1) bottomShadow = false;
  if (leftAt == 0) leftShadow = false;
  if (rightAt == width - 1) rightShadow = false;
  if (!topShadow && !bottomShadow && !leftShadow && !rightShadow) return kDustOK;

  // The fill is the mean of everything brighter than the shadow level, so the erased border looks
  // like plain film and not like dust to the threshold. With no such value there is nothing to
  // take a mean of, and the image stays as it is.
  UInt64 sum = 0, count = 0;
  for (UInt32 y = 0; y < lines; ++y) {
    const UInt8* row = work + size_t(y) * info->bytesPerLine;
    for (UInt32 x = 0; x < width; ++x)
      if (row[x] > level) sum += row[x], ++count;
  }
  if (count == 0) return kDustOK;
  const UInt8 fill = UInt8(sum / count);
  auto fillLines = [&](UInt32 from, UInt32 to) {
    for (UInt32 y = from; y <= to; ++y)
      std::memset(work + size_t(y) * info->bytesPerLine, fill, width);
  };
  auto fillColumns = [&](UInt32 from, UInt32 to) {
    for (UInt32 y = 0; y < lines; ++y)
      std::memset(work + size_t(y) * info->bytesPerLine + from, fill, to - from + 1);
  };
  if (topShadow) fillLines(0, std::min(lines - 1, topAt + band));
  if (bottomShadow) fillLines(bottomAt > band ? bottomAt - band : 0, lines - 1);
  if (leftShadow) fillColumns(0, std::min(width - 1, leftAt + band));
  if (rightShadow) fillColumns(rightAt > band ? rightAt - band : 0, width - 1);
  return kDustOK;
}

// Scores every offset by the visible brightness found under the dark vertical runs of the work
// image; the offset that lays dust on dust gives the lowest sum. Sums are added to the table, so
// the caller must zero it first.
UInt8 Slidecorrect(const UInt8* visible, const tagDUST_IMAGE_INFO* visibleInfo, const UInt8* work,
                   const tagDUST_IMAGE_INFO* workInfo, UInt16 threshold,
                   const tagDUST_CORRECT_PARAM* param, DustSlideTable* table) {
  if (!visible || !visibleInfo || !work || !workInfo || !param || !table) return kDustNullArgument;
  const UInt8 check = CheckImageInfo(visibleInfo, workInfo);
  if (check != kDustOK) return check;
  // Row 10 and column 15 of the table stand for no offset, so these limits keep every index inside
  // 21 by 32. Column 31 is outside even the largest range and is marked unused below.
  if (param->wSlideRangeY > 15 || param->wSlideRangeX > 10) return kDustBadParameter;
  const int rangeX = param->wSlideRangeX, rangeY = param->wSlideRangeY;
  const int stepX = param->wSlideStepX, stepY = param->wSlideStepY;
  if (stepX == 0 || stepY == 0) return kDustBadParameter;
  for (int r = 0; r < 21; ++r)
    for (int c = 0; c < 32; ++c)
      if (std::abs(r - 10) > rangeX || std::abs(c - 15) > rangeY) table->entry[r][c] = kNoEntry;

  const bool inverted = visibleInfo->inverted != 0;
  const UInt32 channels = visibleInfo->channels;
  const UInt32 full = (visibleInfo->bits == 16 ? 65535u : 255u) * channels;
  // Block records point into the band: offsets may reach into the margins.
  const UInt8* const vbase = visible;
  const SInt64 vbpl = visibleInfo->bytesPerLine;
  const UInt32 bpp = DustBytesPerPixel(visibleInfo);
  // Coordinates are signed because an offset can lead left of or above the block. Nothing is
  // checked here: the caller must place the block at least range * step away from the band's
  // edges. Inverted images are mirrored, so a low sum means dark in both cases.
  auto pixelSum = [&](SInt64 x, SInt64 y) {
    const UInt8* p = vbase + y * vbpl + x * bpp;
    UInt32 sum = 0;
    for (UInt32 c = 0; c < channels; ++c)
      sum += visibleInfo->bits == 16 ? UInt32(p[2 * c] | (p[2 * c + 1] << 8)) : p[c];
    return inverted ? full - sum : sum;
  };

  bool found = false;
  const UInt32 width = workInfo->width, lines = workInfo->lines;
  for (UInt32 x = 0; x < width; x += stepX) {
    UInt32 y = 0;
    while (y < lines) {
      if (WorkAt(work, workInfo, x, y) >= threshold) {
        y += stepY;
        continue;
      }
      UInt32 y2 = y;
      while (y2 + 1 < lines && WorkAt(work, workInfo, x, y2 + 1) < threshold) ++y2;
      if (y == 0 || y2 == lines - 1) {
        y += stepY;
        continue;
      }
      found = true;
      // Every offset adds up the same number of pixels for a run, which is what makes the sums
      // comparable between offsets.
      for (int r = 10 - rangeX; r <= 10 + rangeX; ++r) {
        const SInt64 vx = SInt64(x) + SInt64(r - 10) * stepX;
        for (int c = 15 - rangeY; c <= 15 + rangeY; ++c) {
          UInt64 sum = 0;
          for (UInt32 line = y; line <= y2; ++line)
            sum += pixelSum(vx, SInt64(line) + SInt64(c - 15) * stepY);
          table->entry[r][c] += sum;
        }
      }
      // Line y2 + 1 is already known to be bright, so the scan resumes one step beyond it.
      y = y2 + 1 + stepY;
    }
  }
  return found ? kDustOK : kDustNoDefect;
}

// Ties go to the first entry, that is the most negative dx and then the most negative dy. A table
// of zeros would therefore yield the extreme offset and not zero, so call this only when at least
// one run was summed.
UInt8 Calc_Slidevalue(const DustSlideTable* table, const tagDUST_CORRECT_PARAM* param, SInt8* dy,
                      SInt8* dx) {
  if (!table || !param || !dy || !dx) return kDustNullArgument;
  if (param->wSlideRangeY > 15 || param->wSlideRangeX > 10) return kDustBadParameter;
  const int rangeX = param->wSlideRangeX, rangeY = param->wSlideRangeY;
  UInt64 best = kNoEntry;
  for (int r = 10 - rangeX; r <= 10 + rangeX; ++r)
    for (int c = 15 - rangeY; c <= 15 + rangeY; ++c)
      if (table->entry[r][c] < best) {
        best = table->entry[r][c];
        *dy = SInt8(c - 15);
        *dx = SInt8(r - 10);
      }
  return kDustOK;
}

// Splits the inner part of the band into blocks, gives each its own threshold so that uneven film
// does not hide dust, and adds the blocks' slide tables before choosing one offset. It also leaves
// the blocks' combined histogram for IrMove and the blend.
UInt8 SlideWithBlkdiv(const UInt8* visible, const tagDUST_IMAGE_INFO* visibleInfo,
                      const UInt8* work, const tagDUST_IMAGE_INFO* workInfo, UInt32* histogram,
                      const tagDUST_CORRECT_PARAM* param, DustBandResult* result, UInt16 interval,
                      DustStageProgress progress) {
  if (!visible || !visibleInfo || !work || !workInfo || !histogram || !param || !result)
    return kDustNullArgument;
  if (interval == 0) return kDustBadArgument;
  if (param->wSlideStepY == 0 || param->wSlideStepX == 0) return kDustBadParameter;
  // The first band forgets the offsets of the previous run.
  if (gwBandNo <= 1) sSlide = SlideMemory{};
  const UInt32 ay = UInt32(param->wSlideStepY) * param->wSlideRangeY;
  const UInt32 ax = UInt32(param->wSlideStepX) * param->wSlideRangeX;
  const UInt32 cls = ResolutionClass(workInfo->xResolution);
  if (cls == 0) return kDustBadResolution;
  const UInt32 e = 2 * cls;
  const UInt32 B = param->wBlockSize;
  if (B == 0) return kDustBadParameter;

  UInt8 status = kDustOK;
  bool anySucceeded = false;
  UInt8 soft = 0xFF;
  const UInt32 width = workInfo->width, lines = workInfo->lines;
  // The margins cover the largest offset plus the edge, so the reads in Slidecorrect stay inside
  // the band. A band with no room between them is not searched, and the caller's offsets remain as
  // they were.
  if (width > 2 * (e + ax) && lines > 2 * (e + ay)) {
    const UInt32 spanX = width - 2 * (e + ax), spanY = lines - 2 * (e + ay);
    // The last block of each direction takes the remainder: a span of 1000 with blocks of 300
    // gives three full blocks and one of 100. A span of 900 gives a fourth block of size 0, which
    // the loops pass over.
    const UInt32 nx = spanX / B + 1, ny = spanY / B + 1;
    const UInt32 skip = param->wSlideBlockSkip;
    // Index counts from 1. A skip of 2 uses blocks 1, 4, 7 and so on, in both directions; a skip
    // of 0 uses them all.
    auto used = [&](UInt32 index1) { return skip == 0 || index1 % (skip + 1) == 1; };
    std::vector<UInt32> blockHistogram(256);
    auto table = std::make_unique<DustSlideTable>();
    auto bandTable = std::make_unique<DustSlideTable>();
    std::memset(bandTable.get(), 0, sizeof(DustSlideTable));
    UInt8 pending = kDustOK;
    UInt32 calls = 0;
    for (UInt32 row = 0; row < ny && status == kDustOK; ++row) {
      const UInt32 h = row + 1 < ny ? B : spanY % B;
      if (h == 0 || !used(row + 1)) continue;
      for (UInt32 col = 0; col < nx; ++col) {
        const UInt32 w = col + 1 < nx ? B : spanX % B;
        if (w == 0 || !used(col + 1)) continue;
        const UInt32 bx = e + ax + col * B, by = e + ay + row * B;
        tagDUST_IMAGE_INFO vBlock = *visibleInfo, wBlock = *workInfo;
        vBlock.width = wBlock.width = w;
        vBlock.lines = wBlock.lines = h;
        const UInt8* vStart = visible + size_t(by) * visibleInfo->bytesPerLine +
                              size_t(bx) * DustBytesPerPixel(visibleInfo);
        // The cast only satisfies the parameter type: with blend off, IrReduce_Threshold reads the
        // work image and does not write it.
        UInt8* wStart = const_cast<UInt8*>(work) + size_t(by) * workInfo->bytesPerLine + bx;
        DustStatistics stats;
        stats.sigmaCap = param->wSigmaCap;
        std::fill(blockHistogram.begin(), blockHistogram.end(), 0);
        std::memset(table.get(), 0, sizeof(DustSlideTable));
        // The progress answer from an earlier row takes the place of the block's status, so a stop
        // skips the block's stages.
        UInt8 st = pending;
        if (st == kDustOK)
          st = IrReduce_Threshold(vStart, &vBlock, wStart, &wBlock, blockHistogram.data(), &stats,
                                  param, false, nullptr, interval, nullptr);
        UInt16 Tb = 0;
        if (st == kDustOK) {
          UInt8 flag = 0;
          st = Calc_Threshold(blockHistogram.data(), &stats, &Tb, result->k, param, &flag);
        }
        // Added whatever the block's threshold said, so blocks without dust still count towards
        // the band's brightness spread.
        for (int i = 0; i < 256; ++i) histogram[i] += blockHistogram[i];
        if (st == kDustOK)
          st = Slidecorrect(vStart, &vBlock, wStart, &wBlock, Tb, param, table.get());
        for (int r = 0; r < 21; ++r)
          for (int c = 0; c < 32; ++c) {
            const UInt64 a = bandTable->entry[r][c], b = table->entry[r][c];
            bandTable->entry[r][c] = (a == kNoEntry || b == kNoEntry) ? kNoEntry : a + b;
          }
        // A block without dust or infrared does not end the search. The lowest such code is kept
        // and returned only if no block succeeds; other failures end both loops.
        if (st == kDustNoDefect || st == kDustNoInfrared) {
          soft = std::min(soft, st);
        } else if (st != kDustOK) {
          status = st;
          break;
        } else {
          anySucceeded = true;
        }
      }
      // Reports at most once per row of blocks, when the lines covered pass the next multiple of
      // the interval. With blocks of 256 and an interval of 1000 the first report comes after the
      // fourth row, at 1024 lines.
      if (status == kDustOK && progress && UInt64(interval) * (calls + 1) < UInt64(row + 1) * B) {
        ++calls;
        pending = progress(UInt8((100 * (row + 1) / ny) / 2));
      }
    }
    if (status == kDustOK) {
      status = anySucceeded ? UInt8(kDustOK) : (soft == 0xFF ? UInt8(kDustNoInfrared) : soft);
      if (status == kDustOK || status == kDustNoDefect) {
        // A short last band holds too little dust for a reliable match, so it takes the offsets of
        // the last band that succeeded, even over its own result.
        if (gwBandCnt > 1 && gwBandNo == gwBandCnt && lines < param->wSlideMinLines &&
            sSlide.succeeded) {
          result->dy = sSlide.dy;
          result->dx = sSlide.dx;
          ++gwCalNo;
          return kDustOK;
        }
        if (status == kDustOK) {
          Calc_Slidevalue(bandTable.get(), param, &result->dy, &result->dx);
          // Only a successful search updates the memory; a band without dust leaves the older
          // offsets in place.
          sSlide = SlideMemory{true, result->dy, result->dx};
        }
      }
    }
  } else {
    status = kDustNoInfrared;
  }
  ++gwCalNo;
  return status;
}

// Shifts every line by dx steps, to the right when positive, which matches the sign used in
// Slidecorrect. With dx -2 and a step of 3, lines move 6 pixels left and the 6 rightmost are
// filled. A dx of 0 returns before the histogram is looked at.
UInt8 IrMove(UInt8* work, const tagDUST_IMAGE_INFO* info, SInt8 dx, const UInt32* histogram,
             const tagDUST_CORRECT_PARAM* param, UInt16 interval, DustStageProgress progress) {
  if (!work || !info || !param) return kDustNullArgument;
  if (dx == 0) return kDustOK;
  if (std::abs(int(dx)) > 10) return kDustBadParameter;
  if (!histogram) return kDustNullArgument;
  if (info->channels != 1) return kDustBadChannels;
  if (info->bits != 8) return kDustBadBits;
  if (!IsDustResolution(info->xResolution) || info->xResolution != info->yResolution)
    return kDustBadResolution;
  UInt64 sum = 0, count = 0;
  for (UInt32 i = param->wShadowLevel + 1; i < 256; ++i)
    sum += UInt64(i) * histogram[i], count += histogram[i];
  // The uncovered columns get the mean of the values above the shadow level, or 255 if there are
  // none, so they do not pass for dust.
  const UInt8 fill = count ? UInt8(sum / count) : 255;
  const UInt32 width = info->width;
  const UInt32 p = UInt32(std::abs(int(dx))) * param->wSlideStepX;
  // Limits the shift to the line's width; a larger one would wrap the subtraction in the moves
  // below.
  const UInt32 moved = p < width ? p : width;
  for (UInt32 y = 0; y < info->lines; ++y) {
    UInt8* row = work + size_t(y) * info->bytesPerLine;
    if (dx > 0) {
      std::memmove(row + moved, row, width - moved);
      std::memset(row, fill, moved);
    } else {
      std::memmove(row, row + moved, width - moved);
      std::memset(row + width - moved, fill, moved);
    }
    if (progress && interval && y % interval == 0 &&
        progress(UInt8(UInt64(y) * 100 / info->lines)) != 0)
      return kDustCancelled;
  }
  ++gwCalNo;
  return kDustOK;
}

// With blend off it only adds to the histogram and sums, so the caller clears them. With blend on,
// the histogram must arrive filled by the slide search: its spread selects the factors and weight,
// after which it is cleared and counted anew.
UInt8 IrReduce_Threshold(const UInt8* visible, const tagDUST_IMAGE_INFO* visibleInfo, UInt8* work,
                         const tagDUST_IMAGE_INFO* workInfo, UInt32* histogram,
                         DustStatistics* statistics, const tagDUST_CORRECT_PARAM* param, bool blend,
                         DustBandResult* result, UInt16 interval, DustStageProgress progress) {
  if (!visible || !visibleInfo || !work || !workInfo || !histogram || !statistics || !param)
    return kDustNullArgument;
  if (param->wIrBlend > 1) return kDustBadParameter;
  const UInt8 check = CheckImageInfo(visibleInfo, workInfo);
  if (check != kDustOK) return check;
  const UInt32 width = workInfo->width, lines = workInfo->lines;
  const UInt32 level = param->wShadowLevel;

  if (!blend) {
    // Statistics only: every value counted, those above the shadow summed.
    for (UInt32 y = 0; y < lines; ++y) {
      const UInt8* row = work + size_t(y) * workInfo->bytesPerLine;
      for (UInt32 x = 0; x < width; ++x) {
        const UInt32 v = row[x];
        ++histogram[v];
        if (v > level) statistics->sum += v, statistics->sumSquares += double(v) * v;
      }
    }
    return kDustOK;
  }

  if (!result) return kDustNullArgument;
  // The high weight may be 0 when the limit is above 255, because the deviation of 8-bit values
  // cannot exceed it and the high branch is never taken.
  if (param->wBlendWeightColorLow == 0 ||
      (param->dDeviationLimit <= 255 && param->wBlendWeightColorHigh == 0))
    return kDustBadParameter;
  if (std::abs(int(result->dy)) > 15) return kDustBadArgument;
  const SInt64 d = SInt64(result->dy) * param->wSlideStepY;
  if (UInt64(std::llabs(d)) >= visibleInfo->lines) return kDustTooSmall;

  UInt64 n = 0;
  double sum = 0, sumSquares = 0;
  for (UInt32 i = 0; i <= param->wDeviationRange && i < 256; ++i) {
    n += histogram[i];
    sum += double(i) * histogram[i];
    sumSquares += double(i) * i * histogram[i];
  }
  if (n == 0) return kDustBadArgument;
  const double mean = sum / double(n);
  // Rounding can push the variance of a nearly uniform image slightly below zero, which would make
  // the root a NaN. Values 100 and 140 in equal number give mean 120 and sigma 20.
  const double sigma = std::sqrt(std::max(0.0, sumSquares / double(n) - mean * mean));
  const bool high = sigma > param->dDeviationLimit;
  const bool colour = visibleInfo->channels == 3;
  UInt32 W;
  if (!high) {
    result->k = param->dThresholdFactorLow;
    result->kB = param->dBlockFactorLow;
    W = colour ? param->wBlendWeightColorLow : param->wBlendWeightGrayLow;
  } else {
    result->k = param->dThresholdFactorHigh;
    result->kB = param->dBlockFactorHigh;
    W = colour ? param->wBlendWeightColorHigh : param->wBlendWeightGrayHigh;
  }
  std::fill(histogram, histogram + 256, 0);

  const bool inverted = visibleInfo->inverted != 0;
  const bool wide = visibleInfo->bits == 16;
  const UInt32 bpp = DustBytesPerPixel(visibleInfo);
  // The dark factor in thousandths, for integer arithmetic per pixel. With a factor of 0.5 and a
  // dark level of 40, a sample of 30 becomes 30 - 500 * 10 / 1000 = 25.
  const SInt64 darkMilli = SInt64(1000.0 * param->dDarkFactor);
  UInt64 blended = 0;
  for (UInt32 y = 0; y < lines; ++y) {
    const SInt64 vy = SInt64(y) + d;
    // Work lines whose visible partner falls outside the band keep their plain infrared values and
    // enter neither the histogram nor the sums.
    if (vy >= 0 && vy < SInt64(visibleInfo->lines)) {
      UInt8* row = work + size_t(y) * workInfo->bytesPerLine;
      const UInt8* vrow = visible + size_t(vy) * visibleInfo->bytesPerLine;
      for (UInt32 x = 0; x < width; ++x) {
        const UInt32 v = row[x];
        // Counted before blending, whereas the sums take the blended value. Both cover the same
        // pixels above the shadow level, so Calc_Threshold can divide the sums by the histogram's
        // count.
        ++histogram[v];
        if (v <= level) continue;
        const UInt8* p = vrow + size_t(x) * bpp;
        // Only the pixel's first sample is used, and of 16 bits only the high byte, which comes
        // second.
        SInt64 t = wide ? (p[1]) : p[0];
        if (high && t < param->wDarkLevel) {
          t -= darkMilli * (SInt64(param->wDarkLevel) - t) / 1000;
          if (t < 0) t = 0;  // a large dark factor must not leave the scale
        }
        const SInt64 visiblePart = inverted ? t : 255 - t;
        // A weighted mean with the infrared counted W times: W 3, visible part 200 and infrared
        // 180 give (200 + 540) / 4 = 185.
        const UInt32 u = UInt32(std::min<SInt64>(255, (visiblePart + SInt64(W) * v) / (W + 1)));
        row[x] = UInt8(u);
        statistics->sum += u;
        statistics->sumSquares += double(u) * u;
        ++blended;
      }
    }
    if (progress && interval && y % interval == 0 && progress(UInt8(UInt64(y) * 100 / lines)) != 0)
      return kDustCancelled;
  }
  if (blended == 0) return kDustNoInfrared;
  result->m = statistics->sum / double(blended);
  if (result->m == 0) return kDustNoInfrared;
  ++gwCalNo;
  return kDustOK;
}

// Finds the level below which a work value counts as dust. T is also set when kDustNoDefect is
// returned for a histogram with nothing below it, so a caller may carry on with it.
UInt8 Calc_Threshold(const UInt32* h, const DustStatistics* statistics, UInt16* T, double k,
                     const tagDUST_CORRECT_PARAM* param, UInt8* flag) {
  if (!h || !statistics || !T || !param) return kDustNullArgument;
  if (flag) *flag = 0;
  if (param->wThresholdMethod > 2) return kDustBadParameter;
  const UInt32 from = UInt32(param->wShadowLevel) + 1;
  auto noneBelow = [&](SInt64 t) {
    for (SInt64 i = 0; i < t && i < 256; ++i)
      if (h[i]) return false;
    return true;
  };
  // Method 0 takes a fraction of the most frequent value above the shadow: a peak at 200 and k
  // 0.75 give 150. With no such value the peak stays 0, and so does T.
  if (param->wThresholdMethod == 0) {
    if (!(k > 0 && k < 1)) return kDustBadParameter;
    UInt32 c = 0, best = 0;
    for (UInt32 i = from; i < 256; ++i)
      if (h[i] > best) best = h[i], c = i;
    *T = UInt16(k * c);
    return noneBelow(*T) ? kDustNoDefect : kDustOK;
  }
  UInt64 n = 0;
  for (UInt32 i = from; i < 256; ++i) n += h[i];
  if (n == 0) return kDustNoInfrared;
  const double mean = statistics->sum / double(n);
  SInt64 t;
  if (param->wThresholdMethod == 1) {
    const double var = statistics->sumSquares / double(n) - mean * mean;
    if (var < 0) return kDustNoInfrared;
    // Method 1 goes k deviations below the mean, with the deviation capped so that a contrasty
    // image does not push the threshold too low. Mean 200, sigma 30 capped to 20 and k 2 give 160.
    t = SInt64(std::trunc(mean - std::min(double(statistics->sigmaCap), std::sqrt(var)) * k));
  } else {
    // Method 2 mirrors the distance from the mean to the bright end. The end is where more than a
    // hundredth of the pixels have been passed from the top, so stray bright pixels do not set it.
    // Mean 200, end 230 and k 1.5 give 155.
    const UInt64 enough = std::max<UInt64>(n / 100, 1);
    UInt64 total = 0;
    int L = 255;
    for (int i = 255; i >= 0; --i) {
      total += h[i];
      L = i;
      if (total > enough) break;
    }
    t = SInt64(std::trunc(mean - (L - mean) * k));
  }
  // A threshold below every level finds nothing dark: the band or block goes
  // on without defects rather than stopping the registration.
  if (t <= 0) {
    *T = 0;
    return kDustNoDefect;
  }
  t = std::min<SInt64>(t, 255);
  *T = UInt16(t);
  return noneBelow(t) ? kDustNoDefect : kDustOK;
}

// The image records, param and scale must be valid, and work must hold width times lines bytes,
// since its lines are packed without padding.
UInt8 Band_division(UInt8* visible, const tagDUST_IMAGE_INFO* visibleInfo, const UInt8* ir,
                    const tagDUST_IMAGE_INFO* irInfo, UInt8* work,
                    const tagDUST_CORRECT_PARAM* param, const tagDUST_SCALE_PARAM* scale,
                    UInt16 interval, DustStageProgress progress) {
  if (!visible || !ir) return kDustBadParameter;
  DustStatistics statistics;
  statistics.sigmaCap = param->wSigmaCap;
  DustBandResult result;
  // The slide search needs a factor before the blend has measured the spread, so it runs with the
  // low one; the blend then sets the final pair.
  result.k = param->dThresholdFactorLow;
  result.kB = param->dBlockFactorLow;
  std::vector<UInt32> histogram(256, 0);
  gwCalNo = 0;

  tagDUST_IMAGE_INFO workInfo{};
  workInfo.width = visibleInfo->width;
  workInfo.lines = visibleInfo->lines;
  workInfo.xPosition = visibleInfo->xPosition;
  workInfo.xResolution = irInfo->xResolution;
  workInfo.yResolution = irInfo->yResolution;
  workInfo.channels = irInfo->channels;
  workInfo.bits = irInfo->bits;
  workInfo.layout = 1;
  workInfo.inverted = 0;
  workInfo.bytesPerLine = workInfo.width * workInfo.channels * workInfo.bits / 8;

  const UInt8 scaled = IrScaleDown(ir, irInfo, work, &workInfo, scale, interval, progress);
  // A cancel must not turn into a failure of the later stages.
  if (scaled == kDustCancelled) return kDustCancelled;
  // A failure here is not returned at once. The offsets stay 0, IrMove has nothing to do, and the
  // histogram left empty makes the blend refuse the band.
  if (scaled == kDustOK && IrShadowErase(work, &workInfo, param) == kDustOK)
    SlideWithBlkdiv(visible, visibleInfo, work, &workInfo, histogram.data(), param, &result,
                    interval, progress);

  UInt8 status = IrMove(work, &workInfo, result.dx, histogram.data(), param, interval, progress);
  if (status == kDustOK) {
    status = IrReduce_Threshold(visible, visibleInfo, work, &workInfo, histogram.data(),
                                &statistics, param, true, &result, interval, progress);
    if (status == kDustOK) {
      UInt8 flag = 0;
      status = Calc_Threshold(histogram.data(), &statistics, &result.T, result.k, param, &flag);
    }
  }
  // A band without defects still goes through the cover stage; any other failure ends it here.
  if (status != kDustOK && status != kDustNoDefect) return status;
  DustCoverStage cover = sCoverStage ? sCoverStage : &Extract_Expand_Resample_Average;
  return cover(visible, visibleInfo, work, &workInfo, &result.T, result.dy, &result.kB, result.m,
               param, interval, progress);
}
