// Telling text, illustrations and photos apart. Each histogram is seen on a
// log scale and cut at fixed fractions of its log mass; the slope of an edge
// histogram's middle segments, times the tonal range of the channel, is one
// feature per channel and direction, and a fixed list of rules compares the
// features with the thresholds of the selected criterion.
#include <cmath>

#include "core/autotone/AutoToneInternal.h"

namespace {

// Sorts a document into a type from the density and edge histograms of one or three channels.
// Recognize characterises each channel's three histograms, derives a tonal range from their log
// means and stores slope features in the context, where the criteria functions read them back and
// hand them to the decision list. The histograms and their sample counts must be in the context
// beforehand. One unusable histogram makes the whole document unknown; that is reported through
// the type, while the returned status stays OK.
constexpr int kBins = 256;

// Density is the average clipped log count per level, lowered by log10 of the histogram total:
// mass 10 over width 5 with logN 6 gives 2 - 6 = -4. End must differ from Start.
void SetSegment(tagHEAP_SEGMENT* s, double start, double end, double mass, double logN) {
  s->Start = start;
  s->End = end;
  s->Width = end - start;
  s->Density = mass / s->Width - logN;
}

}  // namespace

// A histogram whose every bin is clipped away has no log mass to cut: it is
// answered like one whose fraction points cannot be placed, so the document
// counts as not recognised instead of comparing slopes that are not numbers.
UInt8 CharacterizeHeapOnLog(tagSTAD_CONTEXT* ctx, const UInt32* h, UInt32 total,
                            tagHEAP_LOG_INFO* info) {
  // Counts up to total / 10^LogBaseClip add no log mass. With a total of 1,000,000 and LogBaseClip
  // 4 the clip is 2, so a bin of 100 gives 0 and one of 10,000 gives 2.
  const double logN = std::log(double(total)) / std::log(10.0);
  double clip = logN - double(ctx->IPPforSTAD.LogBaseClip);
  if (clip < 0) clip = 0;

  int first = kBins - 1, last = kBins - 1;
  for (int i = 0; i < kBins; ++i) {
    if (h[i]) {
      first = i;
      break;
    }
  }
  for (int i = kBins - 1; i >= 0; --i) {
    if (h[i]) {
      last = i;
      break;
    }
  }
  double d[kBins] = {};
  double sum = 0, logSum = 0;
  UInt32 nonEmpty = 0;
  for (int i = first; i < kBins; ++i) {
    double v = 0;
    if (h[i]) {
      v = std::log(double(h[i])) / std::log(10.0);
      ++nonEmpty;
      logSum += v;
    }
    v -= clip;
    d[i] = v < 0 ? 0 : v;
    sum += d[i];
  }
  info->Segment000_009.Start = first;
  info->Segment090_100.End = last;
  info->NonEmptyBins = nonEmpty;
  info->LogMean = nonEmpty ? logSum / nonEmpty : 0;
  // One occupied bin leaves no width to cut; an empty histogram also ends here, as both indexes
  // keep their initial 255.
  if (first == last) return 1;
  if (sum == 0) return 129;

  const double fractions[7] = {0.1, 0.2, 0.4, 0.5, 0.6, 0.8, 0.9};
  double border[7], point[7];
  bool found[7] = {};
  for (int k = 0; k < 7; ++k) border[k] = fractions[k] * sum;
  double running = 0, medianLog = 0;
  // Places each border in the bin where the running mass crosses it. Masses 2, 3 and 5 from bin 10
  // on sum to 10: border 4 lands at 11 + (4 - 2) / 3 = 11.67, and border 5, met exactly by the end
  // of bin 11, at 12.
  for (int i = first; i <= last; ++i) {
    const double old = running;
    running += d[i];
    for (int k = 0; k < 7; ++k) {
      if (found[k]) continue;
      if (running == border[k]) {
        point[k] = i + 1;
      } else if (old < border[k] && border[k] < running) {
        point[k] = i + (border[k] - old) / d[i];
      } else {
        continue;
      }
      found[k] = true;
      if (k == 3) medianLog = border[k] - old;
    }
  }
  for (bool f : found) {
    if (!f) return 129;
  }
  for (double& p : point) p *= 255.0 / 256.0;

  SetSegment(&info->Segment000_009, first, point[0], border[0], logN);
  SetSegment(&info->Segment010_019, point[0], point[1], border[1] - border[0], logN);
  SetSegment(&info->Segment020_039, point[1], point[2], border[2] - border[1], logN);
  SetSegment(&info->Segment040_059, point[2], point[4], border[4] - border[2], logN);
  SetSegment(&info->Segment060_079, point[4], point[5], border[5] - border[4], logN);
  SetSegment(&info->Segment080_089, point[5], point[6], border[6] - border[5], logN);
  SetSegment(&info->Segment090_100, point[6], last, sum - border[6], logN);
  info->Median = point[3];
  info->MedianLog = medianLog - logN;
  return 0;
}

void SeekRangeOverHeap(const UInt32* h, double level, tagHEAP_LOG_INFO* info) {
  double t = std::exp(level * std::log(10.0));
  if (!(t > 0)) t = 0;
  if (t > 4294967295.0) t = 4294967295.0;
  const UInt32 threshold = UInt32(t);
  SInt32 start = -1, end = -1;
  for (int i = 0; i < kBins; ++i) {
    if (h[i] >= threshold) {
      if (start < 0) start = i;
      end = i;
    }
  }
  info->SeekStart = start;
  info->SeekEnd = end;
  info->LogMean = level;
  info->SeekThreshold = threshold;
}

// Least-squares slope of density over segment midpoints. Midpoints 10, 20, 30 with densities -3,
// -2, -1 give (-300 + 360) / (4200 - 3600) = 0.1. Fewer than two points make the divisor zero.
double EstimeteLine_K(const tagHEAP_LOG_INFO* info, int points) {
  const tagHEAP_SEGMENT* s[3] = {&info->Segment020_039, &info->Segment040_059,
                                 &info->Segment060_079};
  const int n = points < 3 ? points : 3;
  double sx = 0, sy = 0, sxy = 0, sxx = 0;
  for (int i = 0; i < n; ++i) {
    const double x = (s[i]->Start + s[i]->End) / 2, y = s[i]->Density;
    sx += x;
    sy += y;
    sxy += x * y;
    sxx += x * x;
  }
  return (n * sxy - sx * sy) / (n * sxx - sx * sx);
}

namespace {

// The decision list over n channels' horizontal and vertical features.
UInt16 Conclude(const tagSTAD_PARAMS& p, int n, const double* kx, const double* ky, double meanX,
                double meanY) {
  const double pureText = p.paraSTAD_PureText_ALL, text = p.paraSTAD_Text_ALL,
               photoAll = p.paraSTAD_Photo_ALL, photoOne = p.paraSTAD_Photo_ONE,
               purePhoto = p.paraSTAD_PurePhoto_ALL;
  auto every = [&](auto test) {
    for (int c = 0; c < n; ++c) {
      if (!test(kx[c]) || !test(ky[c])) return false;
    }
    return true;
  };
  auto above = [](double t) { return [t](double f) { return f > t; }; };
  auto below = [](double t) { return [t](double f) { return f < t; }; };

  // The order of the rules matters, as the first match wins. Comparisons are strict, so a feature
  // equal to its threshold is neither above nor below it.
  if (every(above(pureText))) return kStadDocPureText;
  if (every(above(text))) return kStadDocText;
  bool eachChannelOne = true, someChannelBoth = false;
  for (int c = 0; c < n; ++c) {
    eachChannelOne = eachChannelOne && (kx[c] > text || ky[c] > text);
    someChannelBoth = someChannelBoth || (kx[c] > text && ky[c] > text);
  }
  const bool allAbovePhoto = every(above(photoAll));
  // Lets a strong direction make up for a weaker one: with text 10 and photoAll 5, one channel at
  // 12 and 9 passes, since 21 > 20.
  if (meanX + meanY > 2 * text && eachChannelOne && allAbovePhoto) return kStadDocText;
  if (meanX > text && meanY > text && someChannelBoth && allAbovePhoto) return kStadDocText;
  if (every(below(purePhoto))) return kStadDocPurePhoto;
  bool allXBelow = true, allYBelow = true, noneBelowOne = true;
  for (int c = 0; c < n; ++c) {
    allXBelow = allXBelow && kx[c] < photoAll;
    allYBelow = allYBelow && ky[c] < photoAll;
    noneBelowOne = noneBelowOne && !(kx[c] < photoOne) && !(ky[c] < photoOne);
  }
  // Must precede the photo test: with text 10, photoAll 5 and photoOne 3, features 6 and 5 are
  // both below text, yet count as illustration.
  if (!allXBelow && !allYBelow && noneBelowOne) return kStadDocIllustration;
  if (every(below(text))) return kStadDocPhoto;
  return kStadDocIllustration;
}

// Points into the context, so that one loop serves both layouts and the features written through
// kx and ky are in place when the criteria functions read them.
struct ChannelHeaps {
  const UInt32* density;
  UInt32 densityCount;
  const UInt32* edgeX;
  UInt32 countX;
  const UInt32* edgeY;
  UInt32 countY;
  tagHEAP_LOG_INFO* infoDensity;
  tagHEAP_LOG_INFO* infoX;
  tagHEAP_LOG_INFO* infoY;
  double* kx;
  double* ky;
};

UInt16 Recognize(tagSTAD_CONTEXT* ctx, ChannelHeaps* ch, int n) {
  bool failed = false;
  float range[3] = {};
  for (int c = 0; c < n; ++c) {
    const UInt8 sd =
        CharacterizeHeapOnLog(ctx, ch[c].density, ch[c].densityCount, ch[c].infoDensity);
    const UInt8 sx = CharacterizeHeapOnLog(ctx, ch[c].edgeX, ch[c].countX, ch[c].infoX);
    const UInt8 sy = CharacterizeHeapOnLog(ctx, ch[c].edgeY, ch[c].countY, ch[c].infoY);
    if (sd || sx || sy) {
      failed = true;
      continue;
    }
    double level = (ch[c].infoX->LogMean * ch[c].countX + ch[c].infoY->LogMean * ch[c].countY) /
                   (double(ch[c].countX) + double(ch[c].countY));
    // The cap keeps the level at or below the mean log count of the occupied density bins, so at
    // least one bin reaches the threshold and the range is never built from -1.
    if (level > ch[c].infoDensity->LogMean) level = ch[c].infoDensity->LogMean;
    SeekRangeOverHeap(ch[c].density, level, ch[c].infoDensity);
    range[c] = float(ch[c].infoDensity->SeekEnd - ch[c].infoDensity->SeekStart + 1);
  }
  if (failed) return kStadDocUnknown;
  double sumX = 0, sumY = 0;
  // Runs only once every channel has succeeded. A slope of 0.1 over a range of 200 levels gives 64
  // * 0.1 * 200 / 256 = 5.
  for (int c = 0; c < n; ++c) {
    *ch[c].kx = 64.0 * EstimeteLine_K(ch[c].infoX, 3) * range[c] / 256.0;
    *ch[c].ky = 64.0 * EstimeteLine_K(ch[c].infoY, 3) * range[c] / 256.0;
    sumX += *ch[c].kx;
    sumY += *ch[c].ky;
  }
  ctx->Kx = sumX / n;
  ctx->Ky = sumY / n;
  return n == 1 ? ConclusionOfCriteria_MONO(ctx) : ConclusionOfCriteria_RGB(ctx);
}

}  // namespace

UInt16 ConclusionOfCriteria_MONO(const tagSTAD_CONTEXT* ctx) {
  return Conclude(ctx->IPPforSTAD, 1, &ctx->KxM, &ctx->KyM, ctx->Kx, ctx->Ky);
}

// Index c must mean the same channel in both arrays, because the rules pair kx[c] with ky[c].
UInt16 ConclusionOfCriteria_RGB(const tagSTAD_CONTEXT* ctx) {
  const double kx[3] = {ctx->KxR, ctx->KxG, ctx->KxB};
  const double ky[3] = {ctx->KyR, ctx->KyG, ctx->KyB};
  return Conclude(ctx->IPPforSTAD, 3, kx, ky, ctx->Kx, ctx->Ky);
}

UInt8 AdaptiveGammaDocumentRecognize_MONO(tagSTAD_CONTEXT* ctx, const tagSTAD_IMAGE_INFO*,
                                          UInt16* type) {
  ChannelHeaps ch[1] = {{ctx->HeapDensityM, ctx->SampleOfDensityMONO, ctx->HeapEdgeMx,
                         ctx->SampleOfEdgeMx, ctx->HeapEdgeMy, ctx->SampleOfEdgeMy,
                         &ctx->HeapInfoDensityM, &ctx->HeapInfoEdgeMx, &ctx->HeapInfoEdgeMy,
                         &ctx->KxM, &ctx->KyM}};
  *type = Recognize(ctx, ch, 1);
  return kStadOK;
}

UInt8 AdaptiveGammaDocumentRecognize_RGB(tagSTAD_CONTEXT* ctx, const tagSTAD_IMAGE_INFO*,
                                         UInt16* type) {
  // The channels share one density total, but each has its own edge totals, which depend on its
  // number of equal neighbours.
  const UInt32 n = ctx->SampleOfDensityRGB;
  ChannelHeaps ch[3] = {{ctx->HeapDensityR, n, ctx->HeapEdgeRx, ctx->SampleOfEdgeRx,
                         ctx->HeapEdgeRy, ctx->SampleOfEdgeRy, &ctx->HeapInfoDensityR,
                         &ctx->HeapInfoEdgeRx, &ctx->HeapInfoEdgeRy, &ctx->KxR, &ctx->KyR},
                        {ctx->HeapDensityG, n, ctx->HeapEdgeGx, ctx->SampleOfEdgeGx,
                         ctx->HeapEdgeGy, ctx->SampleOfEdgeGy, &ctx->HeapInfoDensityG,
                         &ctx->HeapInfoEdgeGx, &ctx->HeapInfoEdgeGy, &ctx->KxG, &ctx->KyG},
                        {ctx->HeapDensityB, n, ctx->HeapEdgeBx, ctx->SampleOfEdgeBx,
                         ctx->HeapEdgeBy, ctx->SampleOfEdgeBy, &ctx->HeapInfoDensityB,
                         &ctx->HeapInfoEdgeBx, &ctx->HeapInfoEdgeBy, &ctx->KxB, &ctx->KyB}};
  *type = Recognize(ctx, ch, 3);
  return kStadOK;
}
