// The text rule of the dust and scratch removal: a speck darker or lighter
// than the background round it is painted over with the background, its
// window's extremes read from planes of levels made a band at a time.
#include <cmath>

#include "core/filters/DustScratchTextKernels.h"
#include "platform/cpu/ProcessorLevel.h"

namespace murl2 {

namespace {

// A one-channel view of a pixel format: the channel that decides.
template <class F>
struct Deciding {
  static constexpr int kBytes = F::kBytes;
  static UInt8 Level(const UInt8* pixel, int) { return F::Level(pixel, F::kDecision); }
};

// A speck candidate: the background band its window's border must lie in,
// the band of levels left alone when it is painted, and how many window
// pixels must be background.
struct SSpeck {
  int backgroundLow, backgroundHigh, keepLow, keepHigh;
  UInt32 needed;
  UInt8 spread;  // widest red or blue spread over the border (colour)
};

// Whether every border point of the window lies in the background band and,
// in colour, red and blue spread over the border no wider than the band.
template <class F, int Channels>
bool BorderOnBackground(const tagFILTER_INFO& filter, const UInt8* pixel, const SSpeck& speck) {
  int low[3] = {255, 255, 255}, high[3] = {0, 0, 0};
  for (int i = 0; i < filter.count[kBoundary]; ++i) {
    const UInt8* q = pixel + filter.offset[kBoundary][i];
    const int v = F::Level(q, F::kDecision);
    if (v < speck.backgroundLow || v > speck.backgroundHigh) return false;
    if constexpr (Channels == 3)
      for (int c = 0; c < 3; c += 2) {
        low[c] = std::min(low[c], int(F::Level(q, c)));
        high[c] = std::max(high[c], int(F::Level(q, c)));
      }
  }
  if constexpr (Channels == 3)
    for (int c = 0; c < 3; c += 2)
      if (high[c] - low[c] + 1 > speck.spread) return false;
  return true;
}

// Red and blue spread over the border no wider than the band.
template <class F>
bool BorderSpreadWithin(const tagFILTER_INFO& filter, const UInt8* pixel, const SSpeck& speck) {
  int low[2] = {255, 255}, high[2] = {0, 0};
  for (int i = 0; i < filter.count[kBoundary]; ++i) {
    const UInt8* q = pixel + filter.offset[kBoundary][i];
    for (int c = 0; c < 2; ++c) {
      low[c] = std::min(low[c], int(F::Level(q, 2 * c)));
      high[c] = std::max(high[c], int(F::Level(q, 2 * c)));
    }
  }
  return high[0] - low[0] + 1 <= speck.spread && high[1] - low[1] + 1 <= speck.spread;
}

using OutsideBitsFunction = UInt64 (*)(const UInt8*, long, int, int);

// The output's pixel (x, y): in the destination above the keep buffer's first
// line, else in the keep buffer.
inline UInt8* OutputAt(const SModuleState& s, UInt32 x, UInt32 y) {
  return y < s.keepInfo.OriginY ? CalcAdrsAt(*s.destInfo, s.dest, x, y)
                                : CalcAdrsAt(s.keepInfo, s.keep, x, y);
}

// A speck's window in the output, seen through the output's levels: which
// pixels lie outside the keep band, and painting them with the medians.
struct SPaintedWindow {
  const SModuleState& s;
  UInt8* levels;  // the output's levels of the examined line
  long width;     // of a row of levels
  OutsideBitsFunction outside;
  int squareHalf;  // of a square window tested a wide vector at a time, else -1
  // That test, for the vector width (with `squareHalf` set).
  bool (*square)(const UInt8*, long, long, long, int, int, int, UInt64*);
  // Square windows with column extremes: those of the work image at the
  // examined line, which are the output's in a column no window has painted
  // in the window's rows; else null.
  const UInt8 *columnMin, *columnMax;
  UInt32* paintedEnd;
  UInt32 top;  // the window's first line

  // Calls `visit(row, start, bits)` for each row of the window at `x` from
  // column `firstColumn` on, with the bits of its pixels from `start` outside
  // [low, high], in the window's order, until it returns true.
  template <class Visit>
  bool Rows(long x, long firstColumn, int low, int high, Visit visit) const {
    for (UInt32 k = 0; k < s.windowRows.count; ++k) {
      const SWindowRows::Row& r = s.windowRows.row[k];
      for (long start = std::max(x + r.dx, firstColumn), end = x + r.dx + r.length; start < end;
           start += 64) {
        const UInt64 bits =
            outside(levels + r.dy * width + start, std::min(end - start, 64L), low, high);
        if (bits && visit(r, start, bits)) return true;
      }
    }
    return false;
  }
};

// The output's levels start as the work image's: they are copied when a
// call's first speck is looked at, so calls without specks do not pay.
void FillOutputLevels(SModuleState& s) {
  const size_t above = size_t(s.scope.top) * s.workInfo.ImageWidth;
  std::memcpy(s.outputLevels - above, s.levels - above, s.levelsBytes);
  s.outputLevelsFilled = true;
}

constexpr long kFewColumns = 4;

// Whether painting a speck's window from column `firstColumn` on would change
// the output: whether a pixel there, as painted so far, lies outside the keep
// band. The pixels of one speck are specks side by side, and the first of
// them painted most of the others' windows: for those, painting mostly would
// not, and neither the background count nor the medians are needed. The
// examined pixel is looked at first, since a speck not painted yet lies
// outside.
bool PaintChanges(const SPaintedWindow& w, long x, long firstColumn, const SSpeck& speck) {
  if (x >= firstColumn && (w.levels[x] < speck.keepLow || w.levels[x] > speck.keepHigh))
    return true;
  // The few columns a window adds to the clean one beside it are mostly
  // unpainted: their extremes decide at once.
  if (w.columnMin && x + w.squareHalf + 1 - firstColumn <= kFewColumns) {
    bool unpainted = true;
    for (long c = std::max(firstColumn, x - w.squareHalf); c <= x + w.squareHalf && unpainted;
         ++c) {
      unpainted = w.paintedEnd[c] <= w.top;
      if (unpainted && (w.columnMin[c] < speck.keepLow || w.columnMax[c] > speck.keepHigh))
        return true;
    }
    if (unpainted) return false;
  }
#if defined(__x86_64__)
  if (const int h = w.squareHalf; h >= 0) {
    for (long start = std::max(x - h, firstColumn), end = x + h + 1; start < end; start += 64)
      if (w.square(w.levels, w.width, start, std::min(end - start, 64L), h, speck.keepLow,
                   speck.keepHigh, nullptr))
        return true;
    return false;
  }
#endif
  return w.Rows(x, firstColumn, speck.keepLow, speck.keepHigh,
                [](const SWindowRows::Row&, long, UInt64) { return true; });
}

// Paints a speck's window into the output from column `firstColumn` on: each
// pixel outside the keep band takes the medians, row by row in the window's
// order, so a later speck sees what an earlier one painted. The pixels of a
// row do not see each other, so a row at once paints as a point at a time
// does. Only the pixels painted are written.
template <class F, int Channels>
void PaintWindow(const SPaintedWindow& w, long x, UInt32 y, long firstColumn, const SSpeck& speck,
                 const UInt8* median) {
  if (w.paintedEnd)
    std::fill_n(w.paintedEnd + x - w.squareHalf, 2 * w.squareHalf + 1, y + w.squareHalf + 1);
  const auto paint = [&](long dy, long start, UInt64 bits) {
    const UInt32 ty = UInt32(long(y) + dy);
    for (; bits; bits &= bits - 1) {
      const long tx = start + __builtin_ctzll(bits);
      UInt8* q = OutputAt(w.s, UInt32(tx), ty);
      for (int c = 0; c < Channels; ++c) F::Store(q, c, median[c]);
      w.levels[dy * w.width + tx] = median[F::kDecision];
    }
  };
#if defined(__x86_64__)
  // Each pixel is tested before it is painted, whatever the order of the
  // parts, so all rows of a part are tested first.
  if (const int h = w.squareHalf; h >= 0) {
    for (long start = std::max(x - h, firstColumn), end = x + h + 1; start < end; start += 64) {
      UInt64 bits[2 * kMaxHalf + 1];
      if (!w.square(w.levels, w.width, start, std::min(end - start, 64L), h, speck.keepLow,
                    speck.keepHigh, bits))
        continue;
      for (int k = 0; k <= 2 * h; ++k)
        if (bits[k]) paint(k - h, start, bits[k]);
    }
    return;
  }
#endif
  w.Rows(x, firstColumn, speck.keepLow, speck.keepHigh,
         [&](const SWindowRows::Row& r, long start, UInt64 bits) {
           paint(r.dy, start, bits);
           return false;
         });
}

void MakeLineWindows(const SModuleState& s, UInt32 y);

// The widest candidate search the kernels or the narrower ones have.
auto CandidateSearch(const STextKernels& kernels) {
  const STextKernels* k = &kernels;
  while (!k->nextCandidates) k = k->narrower;
  return k->nextCandidates;
}

// The level's kernels for searching and painting a line `width` pixels wide.
const STextKernels& PaintKernels(UInt32 width) {
  const STextKernels* k = &TextKernels();
  while (width < k->paintWidth) k = k->narrower;
  return *k;
}

// The text rule on one line. The window's darkest and lightest levels come
// from the extremes prepared for the call, so a pixel that is no speck costs
// a few comparisons whatever the radius. The kernels find the candidates; each
// then goes through the steps below, any of which may pass it over.
template <int Channels, bool Wide>
class TextLineWalk {
 public:
  using F = Format<Channels, Wide>;
  static constexpr int g = F::kDecision;

  explicit TextLineWalk(const tagLINE_INFO* line);

  void Run() {
    // The candidates of 64 pixels from `at` not looked at yet, and where the
    // search goes on after them.
    UInt64 bits = 0;
    for (long at = first_, from = first_;;) {
      if (!bits) {
        at = nextCandidates_(candidates_, from, end_, &bits);
        if (!bits) break;
        from = at + 64;
      }
      const long x = at + long(__builtin_ctzll(bits));
      bits &= bits - 1;
      ExamineCandidate(x);
    }
  }

 private:
  __attribute__((always_inline)) void ExamineCandidate(long x) {
    const UInt8* pixel = row_ + x * F::kBytes;
    SSpeck speck{};
    if (!SpeckAt(x, pixel, &speck) || !SidesOnBackground(x, speck) || !PaintWouldChange(x, speck) ||
        !BorderInBand(x, pixel, speck))
      return;
    UInt8 median[3] = {};
    const Medians found = CountedMedians(x, pixel, speck, median);
    if (found == kTooFewInBand) return;
    if (found == kUndecided && !HistogramMedians(x, speck, median)) return;
    Paint(x, speck, median);
  }

  // A pixel is a speck when it is the darkest of a window spanning at least
  // the dark range, not lighter than the pixel before it, or the lightest of
  // one spanning the light range, not darker: its bands follow.
  bool SpeckAt(long x, const UInt8* pixel, SSpeck* speck) const {
    const tagMURL2_PARAM& p = s_.param;
    const UInt16 value = F::Sample(pixel, g);
    const UInt16 prev = x > first_ ? F::Sample(pixel - F::kBytes, g) : value;
    const int level = F::Level(pixel, g);
    if (value <= prev && level <= windowMin_[x]) {
      const int top = windowMax_[x];
      if (top - level < p.DarkMinRange) return false;
      *speck = {std::max(0, top - p.DarkBackgroundWidth),
                top,
                std::max(0, top - p.DarkKeepWidth),
                top,
                points_ * p.DarkPercent / 100,
                p.DarkBackgroundWidth};
      return true;
    }
    if (value >= prev && level >= windowMax_[x]) {
      const int bottom = windowMin_[x];
      if (level - bottom < p.LightMinRange) return false;
      // Grey backgrounds are one level narrower than colour ones.
      const int width = p.LightBackgroundWidth - (Channels == 1 ? 1 : 0);
      *speck = {bottom,
                std::min(255, bottom + width),
                bottom,
                std::min(255, bottom + p.LightKeepWidth),
                points_ * p.LightPercent / 100,
                p.LightBackgroundWidth};
      return true;
    }
    return false;
  }

  // The left and right columns of a square window, from the column
  // extremes, lie in the background band.
  bool SidesOnBackground(long x, const SSpeck& speck) const {
    if (!ringPlanes_) return true;
    const long left = x - halfSide_, right = x + halfSide_;
    const int low = speck.backgroundLow, high = speck.backgroundHigh;
    return columnMin_[left] >= low && columnMax_[left] <= high && columnMin_[right] >= low &&
           columnMax_[right] <= high;
  }

  // Whether painting the speck would change the output; a window that would
  // not becomes the clean one. Of a square window that holds what the clean
  // one held, only the columns past it are looked at.
  bool PaintWouldChange(long x, const SSpeck& speck) {
    const bool cleanLeft = counted_ && cleanAt_ >= 0 && speck.keepLow <= clean_.keepLow &&
                           speck.keepHigh >= clean_.keepHigh;
    if (!s_.outputLevelsFilled) FillOutputLevels(s_);
    if (PaintChanges(output_, x, cleanLeft ? cleanAt_ + halfSide_ + 1 : 0, speck)) return true;
    cleanAt_ = x;
    clean_ = speck;
    return false;
  }

  // The window's border lies in the background band: of a square window its
  // top and bottom rows from the levels (its sides are already tested), and
  // in colour red and blue spread no wider than the band.
  bool BorderInBand(long x, const UInt8* pixel, const SSpeck& speck) const {
    if (!ringPlanes_) return BorderOnBackground<F, Channels>(filter_, pixel, speck);
    const long left = x - halfSide_;
    if (!kernels_.rowsInBand(levels_ + left - ringRows_, levels_ + left + ringRows_, side_,
                             speck.backgroundLow, speck.backgroundHigh))
      return false;
    if constexpr (Channels == 3) {
      if (ringGathered_) return borderSpread_(ring_, ringCount_, pixel, speck.spread);
      return BorderSpreadWithin<F>(filter_, pixel, speck);
    }
    return true;
  }

  enum Medians { kTooFewInBand, kDecided, kUndecided };

  // Square windows are counted a vector at a time: the background band, and
  // the medians among a few levels round a guess; where the guess misses,
  // the histograms decide.
  Medians CountedMedians(long x, const UInt8* pixel, const SSpeck& speck, UInt8* median) {
    const UInt8* corner = pixel - halfSide_ * (rowBytes_ + F::kBytes);
    if (!counted_ || size_t(corner - held_.buffer) + countReach_ > held_.bytes) return kUndecided;
    UInt8 low[Channels] = {}, high[Channels] = {}, first[Channels];
    low[g] = UInt8(speck.backgroundLow);
    high[g] = UInt8(speck.backgroundHigh);
    // The medians guessed from the last ones found beside, or from the
    // window's left edge, which lies on the background.
    for (int c = 0; c < Channels; ++c) {
      const int guess =
          foundAt_ == x - 1 ? foundMedian_[c] : F::Level(pixel - halfSide_ * F::kBytes, c);
      first[c] = UInt8(std::clamp(guess, kGuessSteps / 2, 255 - kGuessSteps / 2) - kGuessSteps / 2);
    }
    SWindowCounts counts;
    countGuess_(corner, rowBytes_, side_, low, high, first, 0, &counts);
    if (counts.inRange[g] < speck.needed) return kTooFewInBand;
    const UInt32 half = window_.h[0].half;
    UInt8 halfStep[Channels];
    const auto settle = [&] {
      bool all = true;
      for (int c = 0; c < Channels; ++c) {
        int k = 0;
        while (k < kGuessSteps && counts.atMost[k][c] < half) ++k;
        halfStep[c] = UInt8(k);
        // At the first step the median may lie lower still.
        all &= k > 0 && k < kGuessSteps;
        median[c] = UInt8(first[c] + k);
      }
      return all;
    };
    bool decided = settle();
    // A median just past the steps is mostly a guess a few levels off: one
    // more count, the band's the same, costs far less than the histograms.
    if (!decided && MoveGuesses<Channels>(halfStep, nullptr, first, low, high)) {
      countGuess_(corner, rowBytes_, side_, low, high, first, 0, &counts);
      decided = settle();
    }
    if (!decided) return kUndecided;
    foundAt_ = x;
    std::copy_n(median, Channels, foundMedian_);
    return kDecided;
  }

  // The medians from the window's histograms, or false with too few of its
  // points in the background band. The pixels of one speck are candidates
  // side by side, so the window's histograms mostly slide one step.
  bool HistogramMedians(long x, const SSpeck& speck, UInt8* median) {
    window_.Enter(x);
    UInt32 inBand = 0;
    for (int v = speck.backgroundLow; v <= speck.backgroundHigh; ++v) inBand += window_.h[g].bin[v];
    const bool enough = inBand >= speck.needed;
    if (enough)
      for (int c = 0; c < Channels; ++c) median[c] = GroupedMedian(window_.h[c], speck.keepHigh);
    window_.Leave();
    return enough;
  }

  // Paints the speck's window. A speck painted just to the left with the
  // same band and medians left each pixel of its window in the band or at
  // the medians, which painting again would not change: of a square window
  // only the columns it did not cover are painted.
  void Paint(long x, const SSpeck& speck, const UInt8* median) {
    const bool same = paintedAt_ >= 0 && speck.keepLow == painted_.keepLow &&
                      speck.keepHigh == painted_.keepHigh &&
                      std::equal(median, median + Channels, paintedMedian_);
    const long firstColumn = counted_ && same ? paintedAt_ + halfSide_ + 1 : 0;
    PaintWindow<F, Channels>(output_, x, y_, firstColumn, speck, median);
    paintedAt_ = x;
    painted_ = speck;
    std::copy_n(median, Channels, paintedMedian_);
    // Painted with medians in the band, the window now lies in it.
    const bool inBand = median[g] >= speck.keepLow && median[g] <= speck.keepHigh;
    cleanAt_ = inBand ? x : -1;
    clean_ = speck;
  }

  SModuleState& s_;
  const tagFILTER_INFO& filter_;
  const STextKernels& kernels_;
  long (*nextCandidates_)(const SCandidates&, long, long, UInt64*);
  const UInt32 y_;
  const long rowBytes_;
  const SHeldLine held_;  // the buffer the line and its window lie in
  const UInt8* row_;
  const UInt8 *windowMin_, *windowMax_, *levels_;
  const UInt32 points_;
  const long first_, end_;
  Window<F, Channels> window_;
  int halfSide_, side_;
  bool counted_;
  WindowCountsFunction countGuess_;
  long countReach_;
  SPaintedWindow output_;
  // The last speck painted on the line: its place, band and medians.
  long paintedAt_ = -1;
  SSpeck painted_{};
  UInt8 paintedMedian_[3] = {};
  // The last pixel whose window lies wholly in its keep band as the output
  // stands: nothing has been painted since.
  long cleanAt_ = -1;
  SSpeck clean_{};
  long foundAt_ = -2;  // the last pixel whose medians the counts found
  UInt8 foundMedian_[Channels] = {};
  bool ringPlanes_;
  const UInt8 *columnMin_, *columnMax_;
  SCandidates candidates_;
  long ringRows_;
  // In colour the border's red and blue are gathered, from a byte or two
  // before each point: from the first line on that is inside the work image.
  bool (*borderSpread_)(const SInt32*, int, const UInt8*, int);
  bool ringGathered_;
  int ringCount_;
  alignas(64) SInt32 ring_[kMaxPoints + 16];
};

template <int Channels, bool Wide>
TextLineWalk<Channels, Wide>::TextLineWalk(const tagLINE_INFO* line)
    : s_(State()),
      filter_(s_.filter),
      kernels_(PaintKernels(s_.workInfo.ImageWidth)),
      nextCandidates_(CandidateSearch(kernels_)),
      y_(line->y),
      rowBytes_(long(s_.workInfo.BytesPerLine)),
      held_(HeldLine(s_, line->y)),
      row_(held_.row),
      windowMin_(nullptr),
      windowMax_(nullptr),
      levels_(nullptr),
      points_(filter_.count[kAll]),
      first_(line->x0),
      end_(line->x1),
      window_(filter_, s_.rowEdges, nullptr, row_, rowBytes_),
      output_{s_,
              nullptr,
              long(s_.workInfo.ImageWidth),
              kernels_.outsideBits,
              -1,
              kernels_.squareOutside,
              nullptr,
              nullptr,
              nullptr,
              0},
      candidates_{} {
  const tagMURL2_PARAM& p = s_.param;
  const size_t at = size_t(line->y - s_.extremesFirstLine) * s_.workInfo.ImageWidth;
  if (s_.windowsByLine) MakeLineWindows(s_, line->y);
  windowMin_ = s_.windowMin + (s_.windowsByLine ? 0 : at);
  windowMax_ = s_.windowMax + (s_.windowsByLine ? 0 : at);
  levels_ = s_.levels + at;
  output_.levels = s_.outputLevels + at;
  halfSide_ = -filter_.dx[0];
  side_ = 2 * halfSide_ + 1;
  counted_ = points_ == UInt32(side_ * side_);
  const SCountKernels& counts = CountKernels();
  const int format = FormatIndex(s_.workInfo.BitsPerPixel);
  countGuess_ = counts.counters[format].guess;
#if defined(__x86_64__)
  if (counts.guessPlanes[format] && PlaneCountsFit<Channels>(side_))
    countGuess_ = counts.guessPlanes[format];
#endif
  countReach_ = counted_ ? WindowCountReach(Channels, Wide, side_, rowBytes_) : 0;
  if (counted_ && output_.square) output_.squareHalf = halfSide_;
  ringPlanes_ = counted_ && halfSide_ == int(s_.scope.top) && s_.columnMin;
  columnMin_ = ringPlanes_ ? s_.columnMin + at : nullptr;
  columnMax_ = ringPlanes_ ? s_.columnMax + at : nullptr;
  candidates_ = {levels_,
                 windowMin_,
                 windowMax_,
                 windowMax_,
                 windowMin_,
                 windowMax_,
                 windowMin_,
                 p.DarkMinRange,
                 p.LightMinRange,
                 p.DarkBackgroundWidth,
                 std::max(0, p.LightBackgroundWidth - (Channels == 1 ? 1 : 0))};
  if (ringPlanes_ && output_.squareHalf >= 0) {
    output_.columnMin = columnMin_;
    output_.columnMax = columnMax_;
    output_.paintedEnd = s_.paintedEnd;
    output_.top = line->y - UInt32(halfSide_);
  }
  if (ringPlanes_) {
    candidates_.leftMin = columnMin_ - halfSide_;
    candidates_.leftMax = columnMax_ - halfSide_;
    candidates_.rightMin = columnMin_ + halfSide_;
    candidates_.rightMax = columnMax_ + halfSide_;
  }
  ringRows_ = long(halfSide_) * long(s_.workInfo.ImageWidth);
  ringCount_ = filter_.count[kBoundary];
  borderSpread_ = kernels_.borderSpread[Wide];
  ringGathered_ = Channels == 3 && ringPlanes_ && borderSpread_ &&
                  line->y >= s_.workInfo.OriginY + UInt32(halfSide_) + 1;
  if (ringGathered_) {
    std::copy_n(filter_.offset[kBoundary], ringCount_, ring_);
    std::fill_n(ring_ + ringCount_, 16, ring_[0]);
  }
}

template <int Channels, bool Wide>
UInt8 TextLine(const tagLINE_INFO* line) {
  TextLineWalk<Channels, Wide>(line).Run();
  return 0;
}

}  // namespace

namespace {

// The deciding channel's levels of rows [first, first + rows) of the work image.
template <int Channels, bool Wide>
void ReadLevels(const SModuleState& s, UInt32 first, UInt32 rows, UInt8* out) {
  using F = Format<Channels, Wide>;
  const UInt32 width = s.workInfo.ImageWidth;
  if constexpr (F::kBytes > 1) {
    if (const auto read = TextKernels().rowLevels[RowLevelsIndex(F::kBytes)]) {
      for (UInt32 r = 0; r < rows; ++r)
        read(WorkLine(s, first - s.workInfo.OriginY + r), width, out + size_t(r) * width);
      return;
    }
  }
  for (UInt32 r = 0; r < rows; ++r) {
    const UInt8* row = WorkLine(s, first - s.workInfo.OriginY + r);
    for (UInt32 x = 0; x < width; ++x)
      out[size_t(r) * width + x] = F::Level(row + x * F::kBytes, F::kDecision);
  }
}

struct ExtremesFns {
  PairExtremesFn pair;
  TripleExtremesFn triple;
};

ExtremesFns ExtremesFor(const STextKernels& k) { return {k.pair, k.triple}; }

// Running minimum and maximum of `count` rows of `width` levels over
// windows of `span` rows, row i of the result covering rows i to
// i + span - 1: per block of `span` rows a running extreme from its top
// (prefix) and from its bottom (suffix), so each window is the suffix of one
// block and the prefix of the next (van Herk, Gil and Werman). Rows are
// handled in strips of kExtremesStrip columns, a row of a strip at a time, so
// the loops run along memory and a strip's prefixes and suffixes stay in the
// cache between their writing and their reading.
constexpr UInt32 kExtremesStrip = 1024;

void RunningExtremes(PairExtremesFn pair, const UInt8* in, UInt32 count, UInt32 width, UInt32 span,
                     UInt8* prefixMin, UInt8* prefixMax, UInt8* suffixMin, UInt8* suffixMax,
                     UInt8* outMin, UInt8* outMax) {
  for (UInt32 x = 0; x < width; x += kExtremesStrip) {
    const UInt32 w = std::min(kExtremesStrip, width - x);  // the strip's bytes a row
    for (UInt32 r = 0; r < count; ++r) {
      const UInt8* v = in + size_t(r) * width + x;
      UInt8* lo = prefixMin + size_t(r) * w;
      UInt8* hi = prefixMax + size_t(r) * w;
      if (r % span == 0) {
        std::memcpy(lo, v, w);
        std::memcpy(hi, v, w);
      } else {
        pair(lo - w, v, hi - w, v, w, lo, hi);
      }
    }
    for (UInt32 r = count; r-- > 0;) {
      const UInt8* v = in + size_t(r) * width + x;
      UInt8* lo = suffixMin + size_t(r) * w;
      UInt8* hi = suffixMax + size_t(r) * w;
      if (r % span == span - 1 || r == count - 1) {
        std::memcpy(lo, v, w);
        std::memcpy(hi, v, w);
      } else {
        pair(lo + w, v, hi + w, v, w, lo, hi);
      }
    }
    for (UInt32 r = 0; r + span <= count; ++r) {
      const size_t a = size_t(r) * w, b = size_t(r + span - 1) * w, o = size_t(r) * width + x;
      pair(suffixMin + a, prefixMin + b, suffixMax + a, prefixMax + b, w, outMin + o, outMax + o);
    }
  }
}

void ColumnExtremes16(const UInt8* in, UInt32 count, UInt32 width, UInt32 span, UInt8* prefix,
                      UInt8* outMin, UInt8* outMax) {
  ColumnExtremesBody<16>(in, count, width, span, prefix, outMin, outMax);
}

// The widest strip routine of the level's kernels or those below that fits
// `width` columns; none below 16.
ColumnExtremesFn ColumnExtremesFor(const STextKernels& kernels, UInt32 width) {
  const STextKernels* k = &kernels;
  while (k && width < k->columnsWidth) k = k->narrower;
  return k ? k->columns : nullptr;
}

// The same along one line: window x covers levels x - n to x + n. Each
// pass doubles the levels an entry covers, and a window is two overlapping
// entries, or three once entries reach a third of it (span 17: three
// doublings and a three-way pass, not four and a pair); every pass runs
// straight along memory.
void LineExtremes(const ExtremesFns& fns, const UInt8* lo, const UInt8* hi, UInt32 width, UInt32 n,
                  UInt8* work, UInt8* outMin, UInt8* outMax) {
  const PairExtremesFn pair = fns.pair;
  const UInt32 span = 2 * n + 1;
  if (span > width) return;
  UInt8* nextMin = work;
  UInt8* nextMax = nextMin + width;
  UInt8* spareMin = nextMax + width;
  UInt8* spareMax = spareMin + width;
  const UInt8* curMin = lo;
  const UInt8* curMax = hi;
  UInt32 k = 1;  // entry x covers levels x to x + k - 1
  for (; 3 * k < span; k *= 2) {
    pair(curMin, curMin + k, curMax, curMax + k, width + 1 - 2 * k, nextMin, nextMax);
    curMin = nextMin;
    curMax = nextMax;
    std::swap(nextMin, spareMin);
    std::swap(nextMax, spareMax);
  }
  const UInt32 shift = span - k;
  if (2 * k >= span) {  // two entries cover the window
    pair(curMin, curMin + shift, curMax, curMax + shift, width + 1 - span, outMin + n, outMax + n);
    return;
  }
  fns.triple(curMin, curMin + k, curMin + shift, curMax, curMax + k, curMax + shift,
             width + 1 - span, outMin + n, outMax + n);
}

// A whole line's extremes a strip of kExtremesStrip windows at a time, each
// strip's passes kept in the cache; strips overlap by the window's reach.
void LineExtremesInStrips(const ExtremesFns& fns, const UInt8* lo, const UInt8* hi, UInt32 width,
                          UInt32 n, UInt8* work, UInt8* outMin, UInt8* outMax) {
  for (UInt32 x = 0;; x += kExtremesStrip) {
    const UInt32 w = std::min(kExtremesStrip + 2 * n, width - x);
    LineExtremes(fns, lo + x, hi + x, w, n, work, outMin + x, outMax + x);
    if (x + w >= width) return;
  }
}

// The window extremes of line `y` from its column extremes.
void MakeLineWindows(const SModuleState& s, UInt32 y) {
  const UInt32 width = s.workInfo.ImageWidth;
  const size_t at = size_t(y - s.extremesFirstLine) * width;
  const STextKernels& k = TextKernels();
  if (k.lineWindows && s.scope.top <= 32) {
    k.lineWindows(s.columnMin + at, s.columnMax + at, width, s.scope.top, s.windowMin, s.windowMax);
    return;
  }
  LineExtremesInStrips(ExtremesFor(k), s.columnMin + at, s.columnMax + at, width, s.scope.top,
                       s.lineWork, s.windowMin, s.windowMax);
}

}  // namespace

extern const STextKernels kTextKernelsBase = {
    NextCandidates,
    RowsInBand,
    OutsideBits,
    nullptr,
    0,
    {nullptr, nullptr},
    {nullptr, nullptr, nullptr},
    PairExtremes,
    TripleExtremes,
    ColumnExtremes16,
    16,
    nullptr,
    nullptr,
};

const STextKernels& TextKernels() {
#if defined(__x86_64__)
  static constexpr const STextKernels* kByLevel[] = {&kTextKernelsBase, &kTextKernelsAvx2,
                                                     &kTextKernelsAvx512};
  return *kByLevel[static_cast<int>(vx::CurrentProcessorLevel())];
#else
  return kTextKernelsBase;
#endif
}

UInt8 StartTextLevels(UInt32 firstLine, UInt32 end) {
  SModuleState& s = State();
  UInt32 keptRows = s.keptLevelsRows;
  s.keptLevelsRows = 0;
  if (end <= firstLine) return kMurl2OK;
  const UInt32 width = s.workInfo.ImageWidth, lines = end - firstLine;
  const UInt32 n = s.scope.top, rows = lines + 2 * n;
  const UInt64 plane = UInt64(width) * lines, rowPlane = UInt64(width) * rows;
  const UInt64 blockPlane = UInt64(std::min(width, kExtremesStrip)) * rows;
  // The cross's window extremes are made for every line at once.
  const bool cross = s.filter.count[kAll] == 5;
  const UInt64 windowPlane = cross ? plane : width;
  const UInt64 bytes = 2 * windowPlane + 2 * plane + 2 * rowPlane + 4 * blockPlane +
                       4 * UInt64(width) + 4 * UInt64(width) + 4;
  if (bytes > 0xFFFFFFF0u) return kMurl2NoMemory;
  // Each plane is written before it is read, over the pixels the line routines examine.
  if (s.extremesRoom < bytes) {
    FreeKeptLevels();
    keptRows = 0;
    s.extremes = reinterpret_cast<UInt8*>(kNewPtrUncleared(UInt32(bytes)));
    if (!s.extremes) return kMurl2NoMemory;
    s.extremesRoom = UInt32(bytes);
  }
  s.windowMin = s.extremes;
  s.windowMax = s.windowMin + windowPlane;
  s.extremesFirstLine = firstLine;
  UInt8* columnMin = s.windowMax + windowPlane;
  UInt8* columnMax = columnMin + plane;
  s.columnMin = s.columnMax = nullptr;
  UInt8* levels = columnMax + plane;
  UInt8* lineWork = levels + rowPlane + 4 * blockPlane;
  s.lineWork = lineWork;
  s.levels = levels + size_t(n) * width;
  s.outputLevels = lineWork + 4 * size_t(width) + size_t(n) * width;
  s.outputLevelsFilled = false;
  s.levelsBytes = rowPlane;
  // The first rows are the lines the last call kept, whose levels it left
  // in the same block.
  const UInt32 kept = s.keptLevelsFirst == firstLine - n ? std::min(keptRows, rows) : 0;
  if (kept) std::memmove(levels, s.keptLevels, size_t(kept) * width);
  s.paintedEnd = reinterpret_cast<UInt32*>(s.extremes + (bytes - 4 * UInt64(width)) / 4 * 4);
  std::fill_n(s.paintedEnd, width, 0u);
  s.levelPlane = levels;
  s.levelsFirstLine = firstLine - n;
  s.levelRows = rows;
  s.levelsNext = kept;
  s.levelsStarted = true;
  return kMurl2OK;
}

UInt8 PrepareTextExtremes(UInt32 firstLine, UInt32 end) {
  SModuleState& s = State();
  if (!s.levelsStarted)
    if (UInt8 status = StartTextLevels(firstLine, end)) return status;
  if (!s.levelsStarted) return kMurl2OK;
  const UInt32 width = s.workInfo.ImageWidth, lines = end - firstLine;
  const UInt32 n = s.scope.top, span = 2 * n + 1, rows = lines + 2 * n;
  const bool cross = s.filter.count[kAll] == 5;
  UInt8* levels = s.levelPlane;
  UInt8* columnMin = s.windowMax + (cross ? UInt64(width) * lines : width);
  UInt8* columnMax = columnMin + UInt64(width) * lines;
  // The four blocks of the running extremes follow the levels.
  const UInt64 blockPlane = UInt64(std::min(width, kExtremesStrip)) * rows;
  UInt8* block0 = levels + UInt64(width) * rows;
  // The rows the fill has not read.
  const UInt32 next = s.levelsNext;
  const UInt32 from = s.levelsFirstLine + next;
  UInt8* out = levels + size_t(next) * width;
  switch (s.workInfo.BitsPerPixel) {
    case 8:
      ReadLevels<1, false>(s, from, rows - next, out);
      break;
    case 16:
      ReadLevels<1, true>(s, from, rows - next, out);
      break;
    case 24:
      ReadLevels<3, false>(s, from, rows - next, out);
      break;
    default:
      ReadLevels<3, true>(s, from, rows - next, out);
      break;
  }
  s.levelsNext = rows;
  s.extremesEnd = end;
  if (cross) {  // five points, counted directly
    for (UInt32 i = 0; i < lines; ++i) {
      const UInt8* above = levels + size_t(i) * width;
      const UInt8* r = above + width;
      const UInt8* below = r + width;
      for (UInt32 x = 1; x + 1 < width; ++x) {
        const UInt8 v[] = {r[x], r[x - 1], r[x + 1], above[x], below[x]};
        s.windowMin[size_t(i) * width + x] = *std::min_element(v, v + 5);
        s.windowMax[size_t(i) * width + x] = *std::max_element(v, v + 5);
      }
    }
    return kMurl2OK;
  }
  // Down the columns here, along each line as it is examined.
  const ExtremesFns fns = ExtremesFor(TextKernels());
  if (const ColumnExtremesFn columns = ColumnExtremesFor(TextKernels(), width))
    columns(levels, rows, width, span, block0, columnMin, columnMax);
  else
    RunningExtremes(fns.pair, levels, rows, width, span, block0, block0 + blockPlane,
                    block0 + 2 * blockPlane, block0 + 3 * blockPlane, columnMin, columnMax);
  s.columnMin = columnMin;
  s.columnMax = columnMax;
  s.windowsByLine = true;
  return kMurl2OK;
}

// Keeps the output's levels of the lines kept for the next call: those from
// the keep start to the last line with levels.
bool KeepLevels(SModuleState& s) {
  const UInt32 width = s.workInfo.ImageWidth, n = s.scope.top;
  const UInt32 from = s.keepInfo.OriginY, to = s.extremesEnd + n;
  if (s.keepInfo.ImageLength == 0 || to <= from || from + n < s.extremesFirstLine) return false;
  const UInt8* plane = s.outputLevelsFilled ? s.outputLevels : s.levels;
  s.keptLevels = plane + (long(from) - long(s.extremesFirstLine)) * long(width);
  s.keptLevelsFirst = from;
  s.keptLevelsRows = to - from;
  return true;
}

void FreeKeptLevels() {
  SModuleState& s = State();
  kDisposePtr(s.extremes);
  s.extremes = nullptr;
  s.extremesRoom = 0;
  s.keptLevels = nullptr;
  s.keptLevelsRows = 0;
}

void FreeTextExtremes() {
  SModuleState& s = State();
  // The block is held for the next call of the image, which takes up the
  // levels of the lines kept; after the last, it goes.
  if (!(s.extremes && s.columnMin && KeepLevels(s))) FreeKeptLevels();
  s.windowMin = s.windowMax = s.levels = s.columnMin = s.columnMax = nullptr;
  s.windowsByLine = false;
  s.lineWork = nullptr;
  s.outputLevels = nullptr;
  s.outputLevelsFilled = false;
  s.paintedEnd = nullptr;
  s.levelsStarted = false;
  s.levelPlane = nullptr;
}

UInt8 TextLine8(const tagLINE_INFO* line) { return TextLine<1, false>(line); }
UInt8 TextLine16(const tagLINE_INFO* line) { return TextLine<1, true>(line); }
UInt8 TextLine24(const tagLINE_INFO* line) { return TextLine<3, false>(line); }
UInt8 TextLine48(const tagLINE_INFO* line) { return TextLine<3, true>(line); }

}  // namespace murl2
