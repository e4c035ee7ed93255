// The photo rule of the dust and scratch removal: a pixel that stands off
// the median of its window by more than the threshold, and whose window does
// not cluster round it, takes the median. The histograms are needed only
// inside a run of corrections, so they are brought up to date on demand
// (slid along the line, or moved down from a run of the line above, when
// that is cheaper than a recount), and a flat line costs one vector
// comparison per 16 bytes.
#include <cmath>

#include "core/filters/DustScratchPhotoKernels.h"
#include "platform/cpu/ProcessorLevel.h"

namespace murl2 {

void PreparePhotoParking(UInt32 width) {
  SModuleState& s = State();
  FreePhotoParking();
  const int parked = int(std::min<UInt32>(kMostParked, width / 4 + 1)), slots = 2 * parked + 1;
  const size_t head = (sizeof(SParking) + 15) & ~size_t(15);
  const long nearSlots = long(width / kNearColumns) + 1;
  const size_t nearAt = head + slots * (sizeof(SParking::Slot) + sizeof(bool) + sizeof(UInt16)) +
                        2 * parked * sizeof(UInt16);
  const size_t nearHead = (nearAt + alignof(SParking::Near) - 1) & ~(alignof(SParking::Near) - 1);
  const size_t nearEnd = nearHead + nearSlots * sizeof(SParking::Near);
  const size_t foundHead =
      (nearEnd + alignof(SParking::Found) - 1) & ~(alignof(SParking::Found) - 1);
  const size_t bytes = foundHead + 2 * SParking::kMostFound * sizeof(SParking::Found);
  // Without it every run recounts its window: slower, the same result.
  UInt8* block = reinterpret_cast<UInt8*>(kNewPtrUncleared(UInt32(bytes)));
  if (!block) return;
  s.parking = reinterpret_cast<SParking*>(block);
  SParking& p = *s.parking;
  p.parked = parked;
  p.slot = reinterpret_cast<SParking::Slot*>(block + head);
  UInt16* spare = reinterpret_cast<UInt16*>(p.slot + slots);
  p.spare = spare;
  p.previous = spare + slots;
  p.current = p.previous + parked;
  p.known = reinterpret_cast<bool*>(p.current + parked);
  for (int i = 0; i < slots; ++i) {
    p.known[i] = false;
    p.spare[i] = UInt16(i);
  }
  p.spareCount = slots;
  p.previousCount = p.previousNext = p.currentCount = 0;
  p.line = 0;
  p.started = false;
  p.near = reinterpret_cast<SParking::Near*>(block + nearHead);
  p.nearSlots = nearSlots;
  for (long i = 0; i < nearSlots; ++i) p.near[i].line = kNoLine;
  p.above = reinterpret_cast<SParking::Found*>(block + foundHead);
  p.found = p.above + SParking::kMostFound;
  p.aboveCount = p.foundCount = p.aboveNext = 0;
}

void FreePhotoParking() {
  SModuleState& s = State();
  kDisposePtr(s.parking);
  s.parking = nullptr;
}

void PreparePhotoJumps(UInt32 x0, UInt32 x1, UInt32 first, UInt32 end, bool ahead) {
  SModuleState& s = State();
  // Planes pay only for 48-bit colour: its rows take the most picking
  // apart. Lines the map does not serve never read them.
#if defined(__x86_64__)
  const bool mapped = VectorWidth() == 64 && s.param.EdgeThreshold <= 255;
#else
  const bool mapped = false;
#endif
  // 24-bit colour keeps no planes, only maps made ahead, so the copy of a
  // row feeds its map.
  const bool narrow = s.workInfo.BitsPerPixel == 24;
  const int far = s.param.FarDistance;
  if (!mapped || (s.workInfo.BitsPerPixel != 48 && !narrow) || x1 <= x0 ||
      x1 - x0 > 64 * (kMapWords - 1) || (!narrow && far + 1 > SJumpRows::kMostSlots))
    return FreePhotoJumps();
  // The blocks read every row of the window from their planes, so the rows
  // of the lines from FarDistance above to the window's foot are held, and
  // a window's half left of x0. 24-bit colour reads its rows in place, with
  // none held.
  const int half = -s.filter.dx[0], side = 2 * half + 1;
  const int tellSlots = std::max(far, half) + half + 2;
  const bool tell = !PhotoWindowSorted(s.filter) && s.filter.count[kAll] == side * side &&
                    s.param.MedianDifference > 0 && half <= SNearBlocks::kMostHalf &&
                    (narrow || tellSlots <= SJumpRows::kMostSlots);
  const int slots = narrow ? 0 : tell ? tellSlots : far + 1;
  const long stride = SJumpRows::kLead + ((long(x1 - x0) + 63) & ~63L);
  const size_t head = (sizeof(SJumpRows) + 63) & ~size_t(63);
  // The walk runs the window's lower rows and a line behind the fill.
  const int maps = ahead && s.scope.bottom + 2 <= SJumpRows::kMostMaps ? s.scope.bottom + 2 : 0;
  if (narrow && !maps) return FreePhotoJumps();
  const long mapWords = (long(x1 - x0) + 63) / 64 + 1, markWords = (mapWords + 63) / 64;
  const long lead = tell ? std::max(far, half) : far;
  // The last call's rows stay held for this one's, on lines alike.
  const SJumpRows* last = s.jumpRows;
  if (!last || last->x1 != x1 || last->x0 != x0 || last->slots != slots || last->lead != lead ||
      last->maps != maps) {
    FreePhotoJumps();
    const size_t bytes =
        head + 64 + size_t(slots) * 3 * stride + size_t(maps) * (mapWords + markWords) * 8;
    // Without it each line picks its rows apart again: slower, the same map.
    UInt8* block = reinterpret_cast<UInt8*>(kNewPtrUncleared(UInt32(bytes)));
    if (!block) return;
    SJumpRows& r = *reinterpret_cast<SJumpRows*>(block);
    r.x0 = x0;
    r.x1 = x1;
    r.stride = stride;
    r.slots = slots;
    r.lead = lead;
    for (int i = 0; i < slots; ++i) r.row[i] = {SJumpRows::kNoRow, 0};
    r.planes =
        reinterpret_cast<UInt8*>((reinterpret_cast<uintptr_t>(block) + head + 63) & ~uintptr_t(63));
    r.maps = maps;
    r.mapWords = mapWords;
    r.markWords = markWords;
    r.map = reinterpret_cast<UInt64*>(r.planes + size_t(slots) * 3 * stride);
    s.jumpRows = &r;
  }
  SJumpRows& r = *s.jumpRows;
  r.first = first;
  r.end = end;
  for (int k = 0; k < maps; ++k) r.made[k] = 0;
  if (!tell || (s.nearBlocks && s.nearBlocks->words == mapWords && s.nearBlocks->side == side))
    return;
  FreeNearBlocks();
  const size_t blocksBytes = size_t(mapWords) * (sizeof(SNearBlocks::Block) + size_t(side));
  // Without them every pixel the map marks is walked: slower, the same result.
  UInt8* at = reinterpret_cast<UInt8*>(kNewPtrUncleared(UInt32(sizeof(SNearBlocks) + blocksBytes)));
  if (!at) return;
  SNearBlocks& n = *reinterpret_cast<SNearBlocks*>(at);
  n.words = mapWords;
  n.side = side;
  n.block = reinterpret_cast<SNearBlocks::Block*>(at + sizeof(SNearBlocks));
  n.rowCounts = reinterpret_cast<UInt8*>(n.block + mapWords);
  for (long j = 0; j < mapWords; ++j) n.block[j].line = kNoLine;
  s.nearBlocks = &n;
}

void FreePhotoJumps() {
  SModuleState& s = State();
  kDisposePtr(s.jumpRows);
  s.jumpRows = nullptr;
}

void FreeNearBlocks() {
  SModuleState& s = State();
  kDisposePtr(s.nearBlocks);
  s.nearBlocks = nullptr;
}

void MakePhotoJumps(UInt32 from, UInt32 to) {
#if defined(__x86_64__)
  SModuleState& s = State();
  // 24-bit lines are mapped as they are copied.
  if (!s.jumpRows || !s.jumpRows->maps || !s.jumpRows->slots) return;
  SJumpRows& r = *s.jumpRows;
  const tagMURL2_PARAM& p = s.param;
  const auto planesJumpMap = PhotoKernels().wide.planesJumpMap;
  for (UInt32 i = from; i < to; ++i) {
    const UInt32 y = s.workInfo.OriginY + i;
    if (y < r.first || y >= r.end) continue;
    const int k = int(y % UInt32(r.maps));
    UInt64* map = r.MapOf(y);
    planesJumpMap(r, HeldLine(s, y).row, long(y), p.NearDistance, p.FarDistance,
                  long(s.workInfo.BytesPerLine), p.EdgeThreshold, map, map + r.mapWords, 0);
    r.made[k] = y + 1;
  }
#else
  (void)from;
  (void)to;
#endif
}

bool CopyMakingPhotoJumps(UInt32 i, const UInt8* from, UInt8* to, UInt8* also, size_t bytes) {
#if defined(__x86_64__)
  SModuleState& s = State();
  const tagMURL2_PARAM& p = s.param;
  if (!s.jumpRows || !s.jumpRows->maps) return false;
  SJumpRows& r = *s.jumpRows;
  const UInt32 y = s.workInfo.OriginY + i;
  if (y < r.first || y >= r.end) return false;
  const int k = int(y % UInt32(r.maps));
  UInt64* map = r.MapOf(y);
  if (!r.slots) {
    // 24-bit colour: every line in range is mapped here.
    const long line = long(s.workInfo.BytesPerLine);
    const long neighbours[4] = {3L * p.NearDistance, 3L * p.FarDistance, line * p.NearDistance,
                                line * p.FarDistance};
    PhotoKernels().wide.copyColourJumpMap(from, to, also, bytes, HeldLine(s, y).row, r.x0, r.x1,
                                          neighbours, p.EdgeThreshold, map, map + r.mapWords);
    r.made[k] = y + 1;
    return true;
  }
  if (p.NearDistance == 0) return false;
  PhotoKernels().wide.copyPlanesJumpMap(
      r, from, to, also, bytes, HeldLine(s, y).row, long(y), p.NearDistance, p.FarDistance,
      long(s.workInfo.BytesPerLine), p.EdgeThreshold, map, map + r.mapWords);
  r.made[k] = y + 1;
  return true;
#else
  (void)i;
  (void)from;
  (void)to;
  (void)also;
  (void)bytes;
  return false;
#endif
}

namespace {

// The first pixel from `x` on whose bit is set in the map of pixels from `x0`
// (`filled`: its words with a bit).
inline long NextJump(const UInt64* map, const UInt64* filled, long x0, long x) {
  const long i = x - x0;
  if (const UInt64 rest = map[i >> 6] >> (i & 63)) return x + __builtin_ctzll(rest);
  const long j = NextMarked(filled, (i >> 6) + 1);
  return x0 + j * 64 + __builtin_ctzll(map[j]);
}

// The difference of two levels is their distance: worked out in place of
// read from the table, whose 256 KB leave the first cache.
inline UInt32 LevelDistance(int a, int b) { return UInt32(std::abs(a - b)); }

// The parking of the window histograms, started on line `y`.
inline SParking* StartedParking(SModuleState& s, UInt32 y) {
  if (s.parking) StartParkingLine(*s.parking, y);
  return s.parking;
}

// The photo rule on one line. The jumps are found first (a map of the whole
// line where the level has one, else a scan as the walk goes); every pixel
// of a run a jump opens then goes through the steps below, the cheapest
// first, until one of them settles it: the window sums kept from a count,
// the near count kept from the line above, the lanes kept from a count, the
// near and guess counts, the cluster tests, and last the histograms.
template <int Channels, bool Wide>
class PhotoLineWalk {
 public:
  using F = Format<Channels, Wide>;

  explicit PhotoLineWalk(const tagLINE_INFO* line);

  void Run() {
    for (long x = x0_; x < x1_; ++x) {
      if (!NextInRun(x)) break;
      if (counter_ == 0) continue;
      SPixel px;
      px.x = x;
      px.pixel = row_ + x * F::kBytes;
      const bool uniform = sorted_ ? SortedUniform(px) : CountedUniform(px);
      x = px.x;
      if (px.settled) continue;
      if (uniform)
        Correct(px);
      else
        counter_ = 0;
    }
    window_.Release();
    s_.clusterTests = s_.clusterTests / 2 + clusterTests_;
    s_.guessCounts = s_.guessCounts / 2 + guessCounts_;
  }

 private:
  enum Verdict { kMissed, kSettled, kUnclustered };

  // What the steps learn of one pixel.
  struct SPixel {
    long x;
    const UInt8* pixel;
    const UInt8* corner;
    bool settled = false;  // a step has corrected it or ended its run
    Verdict verdict = kMissed;
    bool farEnough = false;
    bool nearTest;
    UInt8 median[Channels];
    // From each channel's first step with half the window.
    UInt8 halfStep[Channels];
    UInt32 inRange[Channels];
    long spanAt = -1;  // the entry whose lanes' span counts tell the cluster
    // The pixel's own range: at least half the window in it puts the
    // median within the distance.
    UInt8 low[Channels], high[Channels];
    SWindowCounts counts;
  };

  // Moves `x` to the next pixel a run holds, opening a run at the next
  // jump when none is open; false past the line. `counter_` stays 0 at a
  // pixel the scan stops at that does not jump.
  __attribute__((always_inline)) bool NextInRun(long& x) {
    if (counter_ == 0 && mapped_) {
      x = NextJump(map_, mapMarks_, x0_, x);
      if (x >= x1_) return false;
      counter_ = runLength_;
    } else if (counter_ == 0) {
      x = NextPossibleJump<F>(row_, x, x1_, neighbours_, least_, jumpScan_, &jumpHits_);
      if (x >= x1_) return false;
    }
    if (counter_ == 0) {
      UInt32 left, up;
      JumpSums<Channels, Wide>(row_ + x * F::kBytes, neighbours_, &left, &up);
      const int threshold = p_.EdgeThreshold;
      if (factor_ * left >= UInt32(threshold) || factor_ * up >= UInt32(threshold))
        counter_ = runLength_;
    }
    return true;
  }

  __attribute__((always_inline)) void Correct(SPixel& px) {
    UInt8* out = CalcAdrsAt(*s_.destInfo, s_.dest, UInt32(px.x), y_);
    for (int c = 0; c < Channels; ++c) F::Store(out, c, px.median[c]);
    --counter_;
    correctedAt_ = px.x;
  }

  // Ends the pixel: corrected, or its run ended.
  __attribute__((always_inline)) bool Settle(SPixel& px, bool correct) {
    if (correct)
      Correct(px);
    else
      counter_ = 0;
    px.settled = true;
    return true;
  }

  // A small window's median and cluster from its sorted points.
  __attribute__((always_inline)) bool SortedUniform(SPixel& px) {
    small_.Load(px.pixel, px.x, s_.filter,
                size_t(px.pixel - held_.buffer) + groupReach_ <= held_.bytes);
    for (int c = 0; c < Channels; ++c) {
      px.median[c] = small_.Level(points_ / 2, c);
      px.farEnough |= LevelDistance(F::Level(px.pixel, c), px.median[c]) >= p_.MedianDifference;
    }
    bool uniform = px.farEnough;
    for (int c = 0; c < Channels && uniform; ++c)
      uniform = small_.Clustered(c, points_, reaches_[c], needed_);
    return uniform;
  }

  // A pixel is corrected when it stands far enough from the median and its
  // window is uniform; the median is the cheaper test, so it goes first.
  __attribute__((always_inline)) bool CountedUniform(SPixel& px) {
    px.corner = px.pixel - halfSide_ * (rowBytes_ + F::kBytes);
    if (TellFromSums(px)) return false;
    TakeOwnRange(px);
    if (TellNearFromKept(px) || TellFromKeptLanes(px)) return false;
    const bool fits = counted_ && size_t(px.corner - held_.buffer) + countReach_ <= held_.bytes;
    if (px.verdict == kMissed && fits && TellFromCounts(px)) return false;
    if (px.verdict == kUnclustered && needed_ >= half_ && fits && TellClusters(px)) return false;
    return HistogramsUniform(px);
  }

  // With the median found: whether the pixel is corrected.
  __attribute__((always_inline)) Verdict SettleMedian(SPixel& px, const UInt32* inRange) {
    foundAt_ = px.x;
    std::copy_n(px.median, Channels, found_);
    for (int c = 0; c < Channels; ++c)
      px.farEnough |= LevelDistance(F::Level(px.pixel, c), px.median[c]) >= p_.MedianDifference;
    if (!px.farEnough) {
      counter_ = 0;
      return kSettled;
    }
    bool clustered = true;
    for (int c = 0; c < Channels; ++c) clustered &= inRange[c] >= needed_;
    if (!clustered) return kUnclustered;
    Correct(px);
    return kSettled;
  }

  // The median among the steps of a guess count decides the pixel exactly;
  // a median outside them, or a window not in one tone window round the
  // guess, goes on to the next test.
  __attribute__((always_inline)) Verdict Decide(SPixel& px) {
    for (int c = 0; c < Channels; ++c) {
      const int k = px.halfStep[c];
      // At the first step the median may lie lower still.
      if (k == 0 || k == kGuessSteps) return kMissed;
      px.median[c] = UInt8(laneFirst_[c] + k);
    }
    return SettleMedian(px, px.inRange);
  }

  // The first steps with half the window and the levels in range: kept
  // for the window `dx` pixels right of the counted one, or from `counts`.
  __attribute__((always_inline)) void Take(SPixel& px, long dx, const SWindowCounts* counts) {
    if (summed_ && laneCounts_.spanCounted) px.spanAt = dx;
    for (int c = 0; c < Channels; ++c) {
      if (summed_) {
        px.halfStep[c] = laneCounts_.halfStep[dx * Channels + c];
        px.inRange[c] = laneCounts_.inRange[dx * Channels + c];
      } else {
        int k = 0;
        while (k < kGuessSteps && counts->atMost[k][c] < half_) ++k;
        px.halfStep[c] = UInt8(k);
        px.inRange[c] = counts->inRange[c];
      }
    }
  }

  // Window sums at hand tell a pixel as cheaply as the kept near counts,
  // and tell a speck's pixels, which those never do; the ranges after them
  // serve only the tests after them.
  __attribute__((always_inline)) bool TellFromSums(SPixel& px) {
    if (px.x - laneX_ > laneReach_ || !summed_) return false;
    Take(px, px.x - laneX_, nullptr);
    px.verdict = Decide(px);
#if defined(__x86_64__)
    if constexpr (Channels == 3 && Wide) PassNearAfter(px);
#endif
    px.settled = px.verdict == kSettled;
    return px.settled;
  }

#if defined(__x86_64__)
  // Told near: the pixels after it that the same sums tell near would each
  // end their run at once, so they are passed over together. Sums reaching
  // fewer pixels pass over too few to pay, and so does a line of 3 bytes a
  // pixel, whose own tests cost little.
  __attribute__((always_inline)) void PassNearAfter(SPixel& px) {
    const long x = px.x;
    const long ahead = std::min({8L, laneReach_ - (x - laneX_), x1_ - x - 1});
    if (px.verdict != kSettled || px.farEnough || !wideSums_ || laneReach_ < 8 || ahead <= 0)
      return;
    UInt32 jumped;
    const UInt32 missed = PhotoKernels().wide.sumsMissNear(
        px.pixel + F::kBytes, int(ahead), neighbours_, p_.EdgeThreshold, laneCounts_,
        x + 1 - laneX_, laneFirst_[0] | laneFirst_[1] << 8 | laneFirst_[2] << 16,
        p_.MedianDifference, &jumped);
    const int passed = missed ? __builtin_ctz(missed) : int(ahead);
    if (const UInt32 told = jumped & ((1u << passed) - 1)) {
      foundAt_ = x + 1 + (31 - __builtin_clz(told));
      for (int c = 0; c < Channels; ++c)
        found_[c] = UInt8(laneFirst_[c] + laneCounts_.halfStep[(foundAt_ - laneX_) * 3 + c]);
    }
    px.x += passed;
  }
#endif

  __attribute__((always_inline)) void TakeOwnRange(SPixel& px) {
    for (int c = 0; c < Channels; ++c) {
      const int v = F::Level(px.pixel, c);
      px.low[c] = UInt8(std::max(0, v - p_.MedianDifference + 1));
      px.high[c] = UInt8(std::min(255, v + p_.MedianDifference - 1));
    }
    // Beside a corrected pixel the speck mostly goes on, and a pixel far
    // from its left neighbour mostly starts one: the near test would only
    // cost a count, as a pixel near its median is told as well by the
    // guessed or the counted median.
    px.nearTest = counted_ && correctedAt_ != px.x - 1;
    for (int c = 0; c < Channels && px.nearTest; ++c)
      px.nearTest = LevelDistance(F::Level(px.pixel, c), F::Level(px.pixel - F::kBytes, c)) <
                    p_.MedianDifference;
  }

  // A near count kept beside the pixel on the line above.
  __attribute__((always_inline)) bool TellNearFromKept(SPixel& px) {
    if (px.verdict != kMissed || !px.nearTest || !s_.parking ||
        !NearFromKept<Channels>(*s_.parking, px.x, y_, side_, nearReach_, px.low, px.high, half_))
      return false;
    return Settle(px, false);
  }

  // The lanes of the last count, where they hold the pixel's window.
  __attribute__((always_inline)) bool TellFromKeptLanes(SPixel& px) {
    if (px.x - laneX_ <= laneReach_ && !summed_) {
      const UInt8* shifted = laneWindow_ + kLaneBytes - Channels * (px.x - laneX_);
      // The median mostly stays the one found last: when its step has
      // half the window and the step below does not, in every channel,
      // it is the median here too.
      UInt8 step[Channels];
      bool hinted = true;
      for (int c = 0; c < Channels; ++c) {
        const int k = found_[c] - laneFirst_[c];
        hinted &= k >= 1 && k < kGuessSteps;
        step[c] = UInt8(k);
      }
      if (hinted) {
        UInt32 below[Channels], at[Channels];
        lanes_.pair(&laneCounts_, side_, shifted, step, below, at, px.inRange);
        for (int c = 0; c < Channels; ++c) hinted &= below[c] < half_ && at[c] >= half_;
      }
      if (hinted) {
        std::copy_n(found_, Channels, px.median);
        px.verdict = SettleMedian(px, px.inRange);
      } else {
        lanes_.sums(&laneCounts_, side_, shifted, half_, &px.counts);
        Take(px, 0, &px.counts);
        px.verdict = Decide(px);
      }
    }
    px.settled = px.verdict == kSettled;
    return px.settled;
  }

  // Counted over a narrower range and the whole window, so that the pixels
  // round it whose own range holds it can use the count; then the own
  // range, when the narrower one held at least a quarter of the window:
  // short of that the pixel is a speck's, which the guess counts tell.
  __attribute__((always_inline)) bool TellNearFromCounts(SPixel& px) {
    UInt8 narrowLow[Channels], narrowHigh[Channels];
    for (int c = 0; c < Channels; ++c) {
      const int v = F::Level(px.pixel, c);
      narrowLow[c] = UInt8(std::max(0, v - nearNarrow_));
      narrowHigh[c] = UInt8(std::min(255, v + nearNarrow_));
    }
    SWindowCounts& counts = px.counts;
    counters_.inRange(px.corner, rowBytes_, side_, narrowLow, narrowHigh, narrowLow,
                      s_.parking ? 0 : half_, &counts);
    bool near = true, close = true;
    for (int c = 0; c < Channels; ++c) {
      near &= counts.inRange[c] >= half_;
      close &= counts.inRange[c] >= half_ / 2;
    }
    if (near) {
      if (s_.parking)
        KeepNear<Channels>(*s_.parking, px.x, y_, narrowLow, narrowHigh, counts.inRange);
      return Settle(px, false);
    }
    if (!close) return false;
    counters_.inRange(px.corner, rowBytes_, side_, px.low, px.high, px.low, half_, &counts);
    near = true;
    for (int c = 0; c < Channels; ++c) near &= counts.inRange[c] >= half_;
    return near && Settle(px, false);
  }

  // A guess count and the window's counts from it.
  __attribute__((always_inline)) void GuessCount(SPixel& px) {
    ++guessCounts_;
#if defined(__x86_64__)
    if (slicedSums_) {
      wide_->slicedCounts(px.corner, rowBytes_, side_, px.low, px.high, laneFirst_, spanSteps_,
                          sumEntries_, half_, needed_, slicedSums_, &laneCounts_);
      Take(px, 0, nullptr);
      return;
    }
#endif
    countLanes_(px.corner, rowBytes_, side_, px.low, px.high, laneFirst_, &laneCounts_);
#if defined(__x86_64__)
    if (narrowSums_) {
      lanes_.windowSums(&laneCounts_, side_, half_);
      Take(px, 0, nullptr);
      return;
    }
    if (summed_) {
      wide_->laneWindowSums(&laneCounts_, side_, sumEntries_, half_, needed_, true);
      Take(px, 0, nullptr);
      return;
    }
#endif
    lanes_.sums(&laneCounts_, side_, laneWindow_ + kLaneBytes, half_, &px.counts);
    Take(px, 0, &px.counts);
  }

  // The median guessed from the last one found beside, or the one found at
  // this pixel on the line above, or from the background just left of the
  // pixel; the steps start round it.
  __attribute__((always_inline)) void GuessMedian(SPixel& px) {
    const long x = px.x;
    const SParking::Found* above = s_.parking ? AboveAt(*s_.parking, x) : nullptr;
    const bool fromAbove = foundAt_ != x - 1 && above;
    for (int c = 0; c < Channels; ++c) {
      int guess = foundAt_ == x - 1 ? found_[c]
                  : fromAbove       ? int(above->levels >> (8 * c) & 0xFF)
                                    : F::Level(px.pixel - far_, c);
      if (foundAt_ != x - 1 && !fromAbove && leftMean_) {
        int sum = 0, lo = 255, hi = 0;
        for (int i = 1; i <= 4; ++i) {
          const int v = F::Level(px.pixel - i * F::kBytes, c);
          sum += v;
          lo = std::min(lo, v);
          hi = std::max(hi, v);
        }
        const int own = 4 * F::Level(px.pixel, c);
        if (hi - lo < p_.MedianDifference)
          guess = (sum + (own > sum ? pull_ : own < sum ? -pull_ : 0)) >> 2;
      }
      const int g = std::clamp(guess, kGuessSteps / 2, 255 - kGuessSteps / 2);
      laneFirst_[c] = UInt8(g - kGuessSteps / 2);
      px.low[c] = around_[c][g][0];
      px.high[c] = around_[c][g][1];
    }
  }

  // The near counts, then a guess count, and one more with the guesses
  // moved when the median lies just past the steps.
  __attribute__((always_inline)) bool TellFromCounts(SPixel& px) {
    if (px.nearTest && TellNearFromCounts(px)) return true;
    GuessMedian(px);
    GuessCount(px);
    laneX_ = px.x;
    px.verdict = Decide(px);
    if (px.verdict != kMissed && s_.parking && s_.parking->foundCount < SParking::kMostFound) {
      UInt32 levels = 0;
      for (int c = 0; c < Channels; ++c) levels |= UInt32(px.median[c]) << (8 * c);
      s_.parking->found[s_.parking->foundCount++] = {UInt32(px.x), levels};
    }
    if (px.verdict == kSettled) return px.settled = true;
    // A median just past the steps is mostly a guess a few levels off: one
    // more count, each channel that missed moved a step span towards its
    // median, costs far less than the histograms.
    if (px.verdict == kMissed &&
        MoveGuesses<Channels>(px.halfStep, around_, laneFirst_, px.low, px.high)) {
      GuessCount(px);
      px.verdict = Decide(px);
      if (px.verdict == kSettled) return px.settled = true;
    }
    return false;
  }

  // A window short of a cluster in the tone window round its guess may
  // still have one in another tone window: only those holding the median
  // can, as a cluster holds at least half the window. Per channel, they run
  // from the lowest to the highest, their ends rising. Too few in the span
  // of them all, or in the span of those between the lowest and the highest
  // when neither has a cluster, is none; a cluster in the lowest, the
  // highest, the centred one, or any window at all, is one. Channels left
  // unknown go to the histograms.
  __attribute__((always_inline)) bool TellClusters(SPixel& px) {
    ++clusterTests_;
#if defined(__x86_64__)
    if (px.spanAt >= 0) {
      if (!laneCounts_.spanSummed) {
        laneCounts_.fewInSpan = fewInSpan_(laneCounts_, needed_);
        laneCounts_.spanSummed = true;
      }
      if (laneCounts_.fewInSpan >> (px.spanAt * Channels) & ((1u << Channels) - 1))
        return Settle(px, false);
    }
#endif
    const UInt8* median = px.median;
    const SToneWindow* lowest[Channels];
    const SToneWindow* highest[Channels];
    bool spanned = true;
    for (int c = 0; c < Channels; ++c) {
      lowest[c] = tables_[c] + starts_[c][median[c]];
      spanned &= lowest[c]->firstLinear != 0xFFFFFFFF && lowest[c]->firstEncoded <= median[c];
      // The first window reaching as high as any: it holds the others that
      // do.
      highest[c] = tables_[c] + starts_[c][reaches_[c][median[c]]];
    }
    if (!spanned) return Settle(px, false);
    bool one[Channels] = {}, none[Channels] = {};
    // Counts each channel's levels from `first` to `last`: with `neg`, fewer
    // than `needed` is no cluster where none was found; otherwise `needed`
    // is one. True once the verdict is known.
    const auto told = [&](const auto& first, const auto& last, bool neg) {
      for (int c = 0; c < Channels; ++c) {
        px.low[c] = first(c);
        px.high[c] = last(c);
      }
      counters_.inRange(px.corner, rowBytes_, side_, px.low, px.high, px.low, 0, &px.counts);
      bool any = false, every = true;
      for (int c = 0; c < Channels; ++c) {
        const bool enough = px.counts.inRange[c] >= needed_;
        if (neg)
          none[c] |= !enough && !one[c];
        else
          one[c] |= enough;
        any |= none[c];
        every &= one[c];
      }
      return any || every;
    };
    // The window holding the pixel's own level that reaches furthest
    // towards the median, for a speck whose level shares a tone window with
    // the rest.
    const auto pivot = [&](int c) {
      const int v = F::Level(px.pixel, c);
      return tables_[c] + starts_[c][v < median[c] ? reaches_[c][v] : v];
    };
    const auto spanLow = [&](int c) { return UInt8(lowest[c]->firstEncoded); };
    const auto spanHigh = [&](int c) { return UInt8(highest[c]->lastEncoded); };
    const auto lowestTop = [&](int c) { return UInt8(lowest[c]->lastEncoded); };
    bool firstTwo = false;  // the first two tests told by the lanes
#if defined(__x86_64__)
    if (firstClusterTests_) {
      UInt8 ends[3 * Channels];
      for (int c = 0; c < Channels; ++c) {
        ends[c] = spanLow(c);
        ends[Channels + c] = spanHigh(c);
        ends[2 * Channels + c] = lowestTop(c);
      }
      const UInt32 few =
          firstClusterTests_(clusterLanes_, px.corner, rowBytes_, px.x, ends, needed_);
      // Too few in the span is none; enough in the lowest, in every
      // channel, is one; else the lowest's verdicts go on.
      if (few & ((1u << Channels) - 1)) return Settle(px, false);
      if (!few) return Settle(px, true);
      for (int c = 0; c < Channels; ++c) one[c] = !(few >> (Channels + c) & 1);
      firstTwo = true;
    }
#endif
    const bool known =
        (!firstTwo && (told(spanLow, spanHigh, true) || told(spanLow, lowestTop, false))) ||
        told([&](int c) { return UInt8(highest[c]->firstEncoded); }, spanHigh, false) ||
        told([&](int c) { return UInt8(pivot(c)->firstEncoded); },
             [&](int c) { return UInt8(pivot(c)->lastEncoded); }, false) ||
        told([&](int c) { return around_[c][median[c]][0]; },
             [&](int c) { return around_[c][median[c]][1]; }, false) ||
        told(
            [&](int c) {
              return highest[c] - lowest[c] < 2 ? UInt8(1) : UInt8(lowest[c][1].firstEncoded);
            },
            [&](int c) {
              return highest[c] - lowest[c] < 2 ? UInt8(0) : UInt8(highest[c][-1].lastEncoded);
            },
            true);
    if (!known) return false;
    bool every = true;
    for (int c = 0; c < Channels; ++c) every &= one[c];
    return Settle(px, every);
  }

  // The median and the cluster from the window's histograms.
  __attribute__((always_inline)) bool HistogramsUniform(SPixel& px) {
    window_.Enter(px.x);
    for (int c = 0; c < Channels; ++c) {
      const UInt8 v = F::Level(px.pixel, c);
      px.median[c] = GroupedMedian(window_.h[c], lastMedian_[c]);
      lastMedian_[c] = px.median[c];
      px.farEnough |= LevelDistance(v, px.median[c]) >= p_.MedianDifference;
    }
    bool uniform = px.farEnough;
    for (int c = 0; c < Channels && uniform; ++c)
      uniform = Clustered(window_.h[c], tables_[c], starts_[c], needed_);
    window_.Leave();
    return uniform;
  }

  // Works out the line's jump map, where the level makes one, and the
  // blocks of pixels near their median taken off it.
  void MapJumps(const tagLINE_INFO* line);

  SModuleState& s_;
  const tagMURL2_PARAM& p_;
  const UInt32 y_;
  const SHeldLine held_;
  const UInt8* row_;
  const long rowBytes_;
  const long x0_, x1_;
  const long near_, far_;
  long neighbours_[4];  // left near, left far, up near, up far (bytes)
  const int runLength_;
  const UInt32 factor_;  // grey differences count three times
  const SToneWindow* tables_[3];
  const UInt16* starts_[3];
  const SInt16* reaches_[3];
  const UInt8 (*around_[3])[2];
  const int points_;
  const bool sorted_;
  SortedWindow<F, Channels> small_;
  Window<F, Channels> window_;
  const UInt32 needed_, half_;
  int lastMedian_[Channels];
  // The vector counts need a whole square window and a distance.
  const int halfSide_, side_;
  const bool counted_;
  const SWindowCounters counters_;
  long countReach_;
  // Only sorted windows load groups: walking a large window on every line
  // would cost as much as the line.
  long groupReach_;
  // The last guess count kept by columns: its pixel, its first step, and
  // how far to the right its lanes hold whole windows (-1: not kept).
  const SLaneCounters& lanes_;
  int laneVectors_;
  long laneReach_;
  long laneX_ = -kLaneBytes - 1;
  UInt8 laneFirst_[Channels] = {};
  SLaneCounts laneCounts_;
  bool wideSums_ = false, narrowSums_ = false, summed_ = false;
  LaneCountsFunction countLanes_;
#if defined(__x86_64__)
  const SWideFormat* wide_ = nullptr;
  SlicedSumsFunction slicedSums_ = nullptr;
  FewInSpanFunction fewInSpan_ = nullptr;
  const UInt8 (*stepSpans_[3])[2];
  const UInt8 (*const* spanSteps_)[2] = nullptr;
  FirstClusterTestsFunction firstClusterTests_ = nullptr;
  SClusterLanes clusterLanes_ = {};
#endif
  int sumEntries_;
  // 255 for a window's samples, indexed from kLaneBytes on.
  UInt8 laneWindow_[2 * kLaneBytes] = {};
  long foundAt_ = -2;  // the last pixel whose median the counts found
  long correctedAt_ = -2;
  // Wider than a level: copied from the median's bytes just stored, a
  // copy of like width would read them back as one word and stall.
  int found_[Channels] = {};
  // Half the own range's reach: pixels within as much of the counted one
  // can use its count.
  int nearNarrow_;
  // A kept near count further off leaves fewer than half the points shared.
  long nearReach_;
  int least_;
  int jumpWidth_;
  JumpScanFunction jumpScan_;
  SJumpHits jumpHits_;
  // The jumps of the whole line, a bit a pixel, worked out before the walk:
  // it reads only the work image. Wider lines scan for jumps as they go.
  alignas(64) UInt64 jumpMap_[kMapWords];
  UInt64 jumpWords_[(kMapWords + 63) / 64];
  // A guess count's median guessed from the mean of the four pixels left of
  // the pixel (every examined one has them from x0 = 4 on): one pixel's
  // noise alone leaves a guess several levels off. Moved towards the pixel
  // by a speck's pull on the median, about 32 / points of a level (`pull`
  // in quarter levels). Four that differ by the median difference or more
  // hold a speck themselves: then the pixel a far step left.
  bool leftMean_;
  int pull_;
  bool mapped_ = false;
  const UInt64* map_ = jumpMap_;
  const UInt64* mapMarks_ = jumpWords_;
  UInt32 clusterTests_ = 0, guessCounts_ = 0;
  int counter_ = 0;
};

template <int Channels, bool Wide>
PhotoLineWalk<Channels, Wide>::PhotoLineWalk(const tagLINE_INFO* line)
    : s_(State()),
      p_(s_.param),
      y_(line->y),
      held_(HeldLine(s_, line->y)),
      row_(held_.row),
      rowBytes_(long(s_.workInfo.BytesPerLine)),
      x0_(long(line->x0)),
      x1_(long(line->x1)),
      near_(long(p_.NearDistance) * F::kBytes),
      far_(long(p_.FarDistance) * F::kBytes),
      neighbours_{near_, far_, long(p_.NearDistance) * rowBytes_, long(p_.FarDistance) * rowBytes_},
      runLength_(int(std::trunc(p_.PhotoRadius)) + 1),
      factor_(Channels == 1 ? 3 : 1),
      tables_{s_.toneWindows[Channels == 1 ? 1 : 0], s_.toneWindows[1], s_.toneWindows[2]},
      starts_{s_.toneStarts[Channels == 1 ? 1 : 0], s_.toneStarts[1], s_.toneStarts[2]},
      reaches_{s_.toneReach[Channels == 1 ? 1 : 0], s_.toneReach[1], s_.toneReach[2]},
      around_{s_.toneAround[Channels == 1 ? 1 : 0], s_.toneAround[1], s_.toneAround[2]},
      points_(s_.filter.count[kAll]),
      sorted_(PhotoWindowSorted(s_.filter)),
      window_(s_.filter, s_.rowEdges, StartedParking(s_, line->y), row_, rowBytes_),
      needed_(window_.h[0].count * p_.ClusterPercent / 100),
      half_(window_.h[0].half),
      halfSide_(-s_.filter.dx[0]),
      side_(2 * halfSide_ + 1),
      counted_(!sorted_ && points_ == side_ * side_ && p_.MedianDifference > 0),
      counters_(WindowCountersFor(s_.workInfo.BitsPerPixel)),
      lanes_(LaneCountersFor(s_.workInfo.BitsPerPixel)) {
  std::fill_n(lastMedian_, Channels, 128);
  countReach_ = counted_ ? WindowCountReach(Channels, Wide, side_, rowBytes_) : 0;
  long lastOffset = 0;
  for (int i = 0; sorted_ && i < points_; ++i)
    lastOffset = std::max<long>(lastOffset, s_.filter.offset[kAll][i]);
  if (sorted_) small_.SetGroupSorts(CountKernels().sortGroup);
  groupReach_ = lastOffset + small_.GroupReach();
  laneVectors_ = (side_ * Channels + lanes_.lanes - 1) / lanes_.lanes;
  static_assert(kLaneBytes >= 4 * 64, "a row of the largest window in vectors");
  laneReach_ = counted_ ? laneVectors_ * lanes_.lanes / Channels - side_ : -1;
  laneCounts_.spanCounted = false;
  countLanes_ = lanes_.count;
  // Window sums taken once at the count, for every pixel it serves.
#if defined(__x86_64__)
  wideSums_ = laneReach_ >= 0 && lanes_.lanes >= 63 && laneVectors_ == 1 && side_ <= 31;
  // On 32-byte vectors, from the lanes kept as they are.
  narrowSums_ = laneReach_ >= 0 && lanes_.lanes >= 30 && lanes_.lanes < 63 && laneVectors_ <= 4 &&
                side_ <= 31;
  summed_ = wideSums_ || narrowSums_;
  // Such a count's rows also fit the planes.
  if (wideSums_) countLanes_ = lanes_.planes;
  // And in windows of up to 17 columns, the steps' sums as planes.
  wide_ = &PhotoKernels().wide.formats[FormatIndex(s_.workInfo.BitsPerPixel)];
  slicedSums_ = wideSums_ ? wide_->slicedSums(side_) : nullptr;
  // Where a window short of a cluster is told by its counts (a cluster of
  // at least half the window), a guess count also counts the span of the
  // tone windows round all its steps' medians: most of a speck's pixels
  // then need no count of their own span. Only while the lines so far had a
  // cluster test to every few guess counts: where specks are small beside
  // the window, the tests are rare and the span would cost every count.
  fewInSpan_ =
      slicedSums_ && needed_ >= half_ && needed_ <= 255 && s_.clusterTests * 8 >= s_.guessCounts
          ? wide_->fewInSpan(side_)
          : nullptr;
  for (int c = 0; c < 3; ++c) stepSpans_[c] = s_.toneSteps[Channels == 1 && c == 0 ? 1 : c];
  spanSteps_ = fewInSpan_ ? stepSpans_ : nullptr;
  // The first two cluster tests from lanes counted once for a speck's
  // pixels along the line, while their windows stay the same.
  firstClusterTests_ = slicedSums_ && needed_ <= 255 ? wide_->firstClusterTests(side_) : nullptr;
  // 64 lanes hold 21 whole pixels in colour, 64 in grey.
  clusterLanes_.reach = (Channels == 3 ? 63 : 64) / Channels - side_;
  clusterLanes_.x = x0_ - clusterLanes_.reach - 1;
#endif
  sumEntries_ = int(laneReach_ + 1) * Channels;
  if (laneReach_ >= 0) std::fill_n(laneWindow_ + kLaneBytes, side_ * Channels, UInt8(255));
  nearNarrow_ = p_.MedianDifference - 1 - (p_.MedianDifference - 1) / 2;
  nearReach_ = side_ - (long(half_) + side_ - 1) / side_;
  least_ = (p_.EdgeThreshold + 5) / 6;
  jumpWidth_ = VectorWidth();
  jumpScan_ = CountKernels().jumpScan;
  leftMean_ = x0_ >= 4;
  pull_ = 128 / points_;
  MapJumps(line);
}

template <int Channels, bool Wide>
void PhotoLineWalk<Channels, Wide>::MapJumps(const tagLINE_INFO* line) {
#if defined(__x86_64__)
  const int threshold = p_.EdgeThreshold;
  mapped_ = (jumpWidth_ == 64 || (jumpWidth_ == 32 && Channels == 3 && Wide)) &&
            x1_ - x0_ <= 64 * (kMapWords - 1) && (Channels == 1 || threshold <= 255);
  SJumpRows* planes = Channels == 3 && mapped_ && jumpWidth_ == 64 ? s_.jumpRows : nullptr;
  if (planes && (planes->x0 != x0_ || planes->x1 != x1_)) planes = nullptr;
  UInt64* map = jumpMap_;
  UInt64* mapMarks = jumpWords_;
  const SWideKernels& wide = PhotoKernels().wide;
  if (planes && planes->maps && planes->made[line->y % planes->maps] == line->y + 1) {
    map = planes->MapOf(line->y);
    mapMarks = map + planes->mapWords;
  } else if (planes && Wide)
    wide.planesJumpMap(*planes, row_, long(line->y), p_.NearDistance, p_.FarDistance, rowBytes_,
                       threshold, jumpMap_, jumpWords_, rowBytes_);
  else if (mapped_ && jumpWidth_ == 32) {
    if constexpr (Channels == 3 && Wide)
      PhotoKernels().colourJumpMap(row_, x0_, x1_, neighbours_, threshold, jumpMap_, jumpWords_);
  } else if (mapped_)
    wide_->jumpMap(row_, x0_, x1_, neighbours_, threshold, jumpMap_, jumpWords_, rowBytes_);
  // Only with the whole window's rows in the buffer.
  const long rowAt = long(row_ - held_.buffer);
  if (planes && s_.nearBlocks && counted_ && s_.nearBlocks->side == side_ &&
      s_.nearBlocks->words == planes->mapWords && rowAt >= halfSide_ * rowBytes_ &&
      size_t(rowAt + (halfSide_ + 1) * rowBytes_) <= held_.bytes)
    wide.tellNearBlocks[Wide](*planes, *s_.nearBlocks, row_, long(line->y), rowBytes_,
                              p_.MedianDifference, half_, map, mapMarks);
  map_ = map;
  mapMarks_ = mapMarks;
#else
  (void)line;
#endif
}

template <int Channels, bool Wide>
UInt8 PhotoLine(const tagLINE_INFO* line) {
  PhotoLineWalk<Channels, Wide>(line).Run();
  return 0;
}

VX_LANE_COUNTS_FORMATS(Base, 16)

}  // namespace

extern const SPhotoKernels kPhotoKernelsBase = {
    VX_LANE_COUNTERS(Base, 16, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
    nullptr,
    {},
};

const SPhotoKernels& PhotoKernels() {
#if defined(__x86_64__)
  static constexpr const SPhotoKernels* kByLevel[] = {&kPhotoKernelsBase, &kPhotoKernelsAvx2,
                                                      &kPhotoKernelsAvx512};
  return *kByLevel[static_cast<int>(vx::CurrentProcessorLevel())];
#else
  return kPhotoKernelsBase;
#endif
}

const SLaneCounters& LaneCountersFor(UInt32 bits) {
  return PhotoKernels().lanes[FormatIndex(bits)];
}

UInt8 PhotoLine8(const tagLINE_INFO* line) { return PhotoLine<1, false>(line); }
UInt8 PhotoLine16(const tagLINE_INFO* line) { return PhotoLine<1, true>(line); }
UInt8 PhotoLine24(const tagLINE_INFO* line) { return PhotoLine<3, false>(line); }
UInt8 PhotoLine48(const tagLINE_INFO* line) { return PhotoLine<3, true>(line); }

}  // namespace murl2
