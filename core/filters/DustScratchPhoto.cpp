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

template <int Channels, bool Wide>
UInt8 PhotoLine(const tagLINE_INFO* line) {
  using F = Format<Channels, Wide>;
  SModuleState& s = State();
  const tagMURL2_PARAM& p = s.param;
  // The difference of two levels is their distance: worked out in place of
  // read from the table, whose 256 KB leave the first cache.
  const auto diff = [](int a, int b) { return UInt32(std::abs(a - b)); };
  const SHeldLine held = HeldLine(s, line->y);
  const UInt8* row = held.row;
  const long near = long(p.NearDistance) * F::kBytes, far = long(p.FarDistance) * F::kBytes;
  const long nearUp = long(p.NearDistance) * s.workInfo.BytesPerLine;
  const long farUp = long(p.FarDistance) * s.workInfo.BytesPerLine;
  const int runLength = int(std::trunc(p.PhotoRadius)) + 1;
  const int factor = Channels == 1 ? 3 : 1;
  const SToneWindow* tables[3] = {s.toneWindows[0], s.toneWindows[1], s.toneWindows[2]};
  const UInt16* starts[3] = {s.toneStarts[0], s.toneStarts[1], s.toneStarts[2]};
  const SInt16* reaches[3] = {s.toneReach[0], s.toneReach[1], s.toneReach[2]};
  if (Channels == 1) {
    tables[0] = s.toneWindows[1];
    starts[0] = s.toneStarts[1];
    reaches[0] = s.toneReach[1];
  }
  const int points = s.filter.count[kAll];
  const bool sorted = PhotoWindowSorted(s.filter);
  SortedWindow<F, Channels> small;

  if (s.parking) StartParkingLine(*s.parking, line->y);
  Window<F, Channels> window(s.filter, s.rowEdges, s.parking, row, long(s.workInfo.BytesPerLine));
  const UInt32 needed = window.h[0].count * p.ClusterPercent / 100;
  int lastMedian[Channels];
  std::fill_n(lastMedian, Channels, 128);
  const long neighbours[4] = {near, far, nearUp, farUp};
  // The vector counts need a whole square window and a distance.
  const int halfSide = -s.filter.dx[0], side = 2 * halfSide + 1;
  const bool counted = !sorted && points == side * side && p.MedianDifference > 0;
  const SWindowCounters counters = WindowCountersFor(s.workInfo.BitsPerPixel);
  const long rowBytes = long(s.workInfo.BytesPerLine);
  const long countReach = counted ? WindowCountReach(Channels, Wide, side, rowBytes) : 0;
  // Only sorted windows load groups: walking a large window on every line
  // would cost as much as the line.
  long lastOffset = 0;
  for (int i = 0; sorted && i < points; ++i)
    lastOffset = std::max<long>(lastOffset, s.filter.offset[kAll][i]);
  if (sorted) small.SetGroupSorts(CountKernels().sortGroup);
  const long groupReach = lastOffset + small.GroupReach();
  const UInt8(*around[3])[2] = {s.toneAround[0], s.toneAround[1], s.toneAround[2]};
  if (Channels == 1) around[0] = s.toneAround[1];
  // The last guess count kept by columns: its pixel, its first step, and
  // how far to the right its lanes hold whole windows (-1: not kept).
  const SLaneCounters& lanes = LaneCountersFor(s.workInfo.BitsPerPixel);
  const int laneVectors = (side * Channels + lanes.lanes - 1) / lanes.lanes;
  static_assert(kLaneBytes >= 4 * 64, "a row of the largest window in vectors");
  const long laneReach = counted ? laneVectors * lanes.lanes / Channels - side : -1;
  long laneX = -kLaneBytes - 1;
  UInt8 laneFirst[Channels] = {};
  SLaneCounts laneCounts;
  laneCounts.spanCounted = false;
  // Window sums taken once at the count, for every pixel it serves.
#if defined(__x86_64__)
  const bool wideSums = laneReach >= 0 && lanes.lanes >= 63 && laneVectors == 1 && side <= 31;
  // On 32-byte vectors, from the lanes kept as they are.
  const bool narrowSums =
      laneReach >= 0 && lanes.lanes >= 30 && lanes.lanes < 63 && laneVectors <= 4 && side <= 31;
  const bool summed = wideSums || narrowSums;
  // Such a count's rows also fit the planes.
  const LaneCountsFunction countLanes = wideSums ? lanes.planes : lanes.count;
  // And in windows of up to 17 columns, the steps' sums as planes.
  const SWideFormat& wide = PhotoKernels().wide.formats[FormatIndex(s.workInfo.BitsPerPixel)];
  const SlicedSumsFunction slicedSums = wideSums ? wide.slicedSums(side) : nullptr;
  // Where a window short of a cluster is told by its counts (a cluster of
  // at least half the window), a guess count also counts the span of the
  // tone windows round all its steps' medians: most of a speck's pixels
  // then need no count of their own span. Only while the lines so far had a
  // cluster test to every few guess counts: where specks are small beside
  // the window, the tests are rare and the span would cost every count.
  const FewInSpanFunction fewInSpan = slicedSums && needed >= window.h[0].half && needed <= 255 &&
                                              s.clusterTests * 8 >= s.guessCounts
                                          ? wide.fewInSpan(side)
                                          : nullptr;
  const UInt8(*stepSpans[3])[2] = {s.toneSteps[0], s.toneSteps[1], s.toneSteps[2]};
  if (Channels == 1) stepSpans[0] = s.toneSteps[1];
  const UInt8(*const* spanSteps)[2] = fewInSpan ? stepSpans : nullptr;
  // The first two cluster tests from lanes counted once for a speck's
  // pixels along the line, while their windows stay the same.
  const FirstClusterTestsFunction firstClusterTests =
      slicedSums && needed <= 255 ? wide.firstClusterTests(side) : nullptr;
#else
  const bool summed = false;
  const LaneCountsFunction countLanes = lanes.count;
#endif
  const int sumEntries = int(laneReach + 1) * Channels;
  // 255 for a window's samples, indexed from kLaneBytes on.
  UInt8 laneWindow[2 * kLaneBytes] = {};
  if (laneReach >= 0) std::fill_n(laneWindow + kLaneBytes, side * Channels, UInt8(255));
  long foundAt = -2;  // the last pixel whose median the counts found
  long correctedAt = -2;
  // Wider than a level: copied from the median's bytes just stored, a
  // copy of like width would read them back as one word and stall.
  int found[Channels] = {};
  // Half the own range's reach: pixels within as much of the counted one
  // can use its count.
  const int nearNarrow = p.MedianDifference - 1 - (p.MedianDifference - 1) / 2;
  // A kept near count further off leaves fewer than half the points shared.
  const long nearReach = side - (long(window.h[0].half) + side - 1) / side;
  const int least = (p.EdgeThreshold + 5) / 6;
  const int jumpWidth = VectorWidth();
  const JumpScanFunction jumpScan = CountKernels().jumpScan;
  SJumpHits jumpHits;
  // The jumps of the whole line, a bit a pixel, worked out before the walk:
  // it reads only the work image. Wider lines scan for jumps as they go.
  alignas(64) UInt64 jumpMap[kMapWords];
  UInt64 jumpWords[(kMapWords + 63) / 64];
  const long x0 = long(line->x0), x1 = long(line->x1);
  // A guess count's median guessed from the mean of the four pixels left of
  // the pixel (every examined one has them from x0 = 4 on): one pixel's
  // noise alone leaves a guess several levels off. Moved towards the pixel
  // by a speck's pull on the median, about 32 / points of a level (`pull`
  // in quarter levels). Four that differ by the median difference or more
  // hold a speck themselves: then the pixel a far step left.
  const bool leftMean = x0 >= 4;
  const int pull = 128 / points;
#if defined(__x86_64__)
  const bool mapped = (jumpWidth == 64 || (jumpWidth == 32 && Channels == 3 && Wide)) &&
                      x1 - x0 <= 64 * (kMapWords - 1) && (Channels == 1 || p.EdgeThreshold <= 255);
  SJumpRows* planes = Channels == 3 && mapped && jumpWidth == 64 ? s.jumpRows : nullptr;
  if (planes && (planes->x0 != x0 || planes->x1 != x1)) planes = nullptr;
  UInt64* map = jumpMap;
  UInt64* mapMarks = jumpWords;
  if (planes && planes->maps && planes->made[line->y % planes->maps] == line->y + 1) {
    map = planes->MapOf(line->y);
    mapMarks = map + planes->mapWords;
  } else if (planes && Wide)
    PhotoKernels().wide.planesJumpMap(*planes, row, long(line->y), p.NearDistance, p.FarDistance,
                                      rowBytes, p.EdgeThreshold, jumpMap, jumpWords, rowBytes);
  else if (mapped && jumpWidth == 32) {
    if constexpr (Channels == 3 && Wide)
      PhotoKernels().colourJumpMap(row, x0, x1, neighbours, p.EdgeThreshold, jumpMap, jumpWords);
  } else if (mapped)
    wide.jumpMap(row, x0, x1, neighbours, p.EdgeThreshold, jumpMap, jumpWords, rowBytes);
  // Only with the whole window's rows in the buffer.
  const long rowAt = long(row - held.buffer);
  if (planes && s.nearBlocks && counted && s.nearBlocks->side == side &&
      s.nearBlocks->words == planes->mapWords && rowAt >= halfSide * rowBytes &&
      size_t(rowAt + (halfSide + 1) * rowBytes) <= held.bytes)
    PhotoKernels().wide.tellNearBlocks[Wide](*planes, *s.nearBlocks, row, long(line->y), rowBytes,
                                             p.MedianDifference, window.h[0].half, map, mapMarks);
#else
  const bool mapped = false;
#endif
  UInt32 clusterTests = 0, guessCounts = 0;
#if defined(__x86_64__)
  SClusterLanes clusterLanes = {};
  // 64 lanes hold 21 whole pixels in colour, 64 in grey.
  clusterLanes.reach = (Channels == 3 ? 63 : 64) / Channels - side;
  clusterLanes.x = x0 - clusterLanes.reach - 1;
#endif
  int counter = 0;
  for (long x = x0; x < x1; ++x) {
    if (counter == 0 && mapped) {
      x = NextJump(map, mapMarks, x0, x);
      if (x >= x1) break;
      counter = runLength;
    } else if (counter == 0) {
      x = NextPossibleJump<F>(row, x, x1, neighbours, least, jumpScan, &jumpHits);
      if (x >= x1) break;
    }
    const UInt8* pixel = row + x * F::kBytes;
    if (counter == 0) {
      UInt32 left, up;
      JumpSums<Channels, Wide>(pixel, neighbours, &left, &up);
      if (factor * left >= p.EdgeThreshold || factor * up >= p.EdgeThreshold) counter = runLength;
    }
    if (counter == 0) continue;

    // A pixel is corrected when it stands far enough from the median and its
    // window is uniform; the median is the cheaper test, so it goes first.
    UInt8 median[Channels];
    bool farEnough = false;
    bool uniform;
    if (sorted) {
      small.Load(pixel, x, s.filter, size_t(pixel - held.buffer) + groupReach <= held.bytes);
      for (int c = 0; c < Channels; ++c) {
        median[c] = small.Level(points / 2, c);
        farEnough |= diff(F::Level(pixel, c), median[c]) >= p.MedianDifference;
      }
      uniform = farEnough;
      for (int c = 0; c < Channels && uniform; ++c)
        uniform = small.Clustered(c, points, reaches[c], needed);
    } else {
      const UInt8* corner = pixel - halfSide * (rowBytes + F::kBytes);
      // The median among the steps of a guess count decides the pixel
      // exactly; a median outside them, or a window not in one tone window
      // round the guess, goes on to the next test.
      enum { kMissed, kSettled, kUnclustered } verdict = kMissed;
      const UInt32 half = window.h[0].half;
      const auto correct = [&] {
        UInt8* out = CalcAdrsAt(*s.destInfo, s.dest, UInt32(x), line->y);
        for (int c = 0; c < Channels; ++c) F::Store(out, c, median[c]);
        --counter;
        correctedAt = x;
      };
      // With `median` found: whether the pixel is corrected.
      const auto settle = [&](const UInt32* inRange) {
        foundAt = x;
        std::copy_n(median, Channels, found);
        for (int c = 0; c < Channels; ++c)
          farEnough |= diff(F::Level(pixel, c), median[c]) >= p.MedianDifference;
        if (!farEnough) {
          counter = 0;
          return kSettled;
        }
        bool clustered = true;
        for (int c = 0; c < Channels; ++c) clustered &= inRange[c] >= needed;
        if (!clustered) return kUnclustered;
        correct();
        return kSettled;
      };
      // From each channel's first step with half the window.
      UInt8 halfStep[Channels];
      UInt32 inRange[Channels];
      long spanAt = -1;  // the entry whose lanes' span counts tell the cluster
      const auto decide = [&] {
        for (int c = 0; c < Channels; ++c) {
          const int k = halfStep[c];
          // At the first step the median may lie lower still.
          if (k == 0 || k == kGuessSteps) return kMissed;
          median[c] = UInt8(laneFirst[c] + k);
        }
        return settle(inRange);
      };
      // The first steps with half the window and the levels in range: kept
      // for the window `dx` pixels right of the counted one, or from `counts`.
      const auto take = [&](long dx, const SWindowCounts* counts) {
        if (summed && laneCounts.spanCounted) spanAt = dx;
        for (int c = 0; c < Channels; ++c) {
          if (summed) {
            halfStep[c] = laneCounts.halfStep[dx * Channels + c];
            inRange[c] = laneCounts.inRange[dx * Channels + c];
          } else {
            int k = 0;
            while (k < kGuessSteps && counts->atMost[k][c] < half) ++k;
            halfStep[c] = UInt8(k);
            inRange[c] = counts->inRange[c];
          }
        }
      };
      // Window sums at hand tell a pixel as cheaply as the kept near counts,
      // and tell a speck's pixels, which those never do; the ranges below
      // serve only the tests after them.
      if (x - laneX <= laneReach && summed) {
        take(x - laneX, nullptr);
        verdict = decide();
#if defined(__x86_64__)
        // Told near: the pixels after it that the same sums tell near would
        // each end their run at once, so they are passed over together. Sums
        // reaching fewer pixels pass over too few to pay, and so does a line
        // of 3 bytes a pixel, whose own tests cost little.
        if constexpr (Channels == 3 && Wide) {
          const long ahead = std::min({8L, laneReach - (x - laneX), long(line->x1) - x - 1});
          if (verdict == kSettled && !farEnough && wideSums && laneReach >= 8 && ahead > 0) {
            UInt32 jumped;
            const UInt32 missed = PhotoKernels().wide.sumsMissNear(
                pixel + F::kBytes, int(ahead), neighbours, p.EdgeThreshold, laneCounts,
                x + 1 - laneX, laneFirst[0] | laneFirst[1] << 8 | laneFirst[2] << 16,
                p.MedianDifference, &jumped);
            const int passed = missed ? __builtin_ctz(missed) : int(ahead);
            if (const UInt32 told = jumped & ((1u << passed) - 1)) {
              foundAt = x + 1 + (31 - __builtin_clz(told));
              for (int c = 0; c < Channels; ++c)
                found[c] = UInt8(laneFirst[c] + laneCounts.halfStep[(foundAt - laneX) * 3 + c]);
            }
            x += passed;
          }
        }
#endif
        if (verdict == kSettled) continue;
      }
      // The pixel's own range: at least half the window in it puts the
      // median within the distance.
      UInt8 low[Channels], high[Channels];
      for (int c = 0; c < Channels; ++c) {
        const int v = F::Level(pixel, c);
        low[c] = UInt8(std::max(0, v - p.MedianDifference + 1));
        high[c] = UInt8(std::min(255, v + p.MedianDifference - 1));
      }
      // Beside a corrected pixel the speck mostly goes on, and a pixel far
      // from its left neighbour mostly starts one: the near test would only
      // cost a count, as a pixel near its median is told as well by the
      // guessed or the counted median.
      bool nearTest = counted && correctedAt != x - 1;
      for (int c = 0; c < Channels && nearTest; ++c)
        nearTest = diff(F::Level(pixel, c), F::Level(pixel - F::kBytes, c)) < p.MedianDifference;
      if (verdict == kMissed && nearTest && s.parking &&
          NearFromKept<Channels>(*s.parking, x, line->y, side, nearReach, low, high, half)) {
        counter = 0;
        continue;
      }
      SWindowCounts counts;
      if (x - laneX <= laneReach && !summed) {
        const UInt8* shifted = laneWindow + kLaneBytes - Channels * (x - laneX);
        // The median mostly stays the one found last: when its step has
        // half the window and the step below does not, in every channel,
        // it is the median here too.
        UInt8 step[Channels];
        bool hinted = true;
        for (int c = 0; c < Channels; ++c) {
          const int k = found[c] - laneFirst[c];
          hinted &= k >= 1 && k < kGuessSteps;
          step[c] = UInt8(k);
        }
        if (hinted) {
          UInt32 below[Channels], at[Channels];
          lanes.pair(&laneCounts, side, shifted, step, below, at, inRange);
          for (int c = 0; c < Channels; ++c) hinted &= below[c] < half && at[c] >= half;
        }
        if (hinted) {
          std::copy_n(found, Channels, median);
          verdict = settle(inRange);
        } else {
          lanes.sums(&laneCounts, side, shifted, half, &counts);
          take(0, &counts);
          verdict = decide();
        }
      }
      if (verdict == kSettled) continue;
      if (verdict == kMissed && counted &&
          size_t(corner - held.buffer) + countReach <= held.bytes) {
        if (nearTest) {
          // Counted over a narrower range and the whole window, so that the
          // pixels round it whose own range holds it can use the count.
          UInt8 narrowLow[Channels], narrowHigh[Channels];
          for (int c = 0; c < Channels; ++c) {
            const int v = F::Level(pixel, c);
            narrowLow[c] = UInt8(std::max(0, v - nearNarrow));
            narrowHigh[c] = UInt8(std::min(255, v + nearNarrow));
          }
          counters.inRange(corner, rowBytes, side, narrowLow, narrowHigh, narrowLow,
                           s.parking ? 0 : half, &counts);
          bool near = true, close = true;
          for (int c = 0; c < Channels; ++c) {
            near &= counts.inRange[c] >= half;
            close &= counts.inRange[c] >= half / 2;
          }
          if (near) {
            if (s.parking)
              KeepNear<Channels>(*s.parking, x, line->y, narrowLow, narrowHigh, counts.inRange);
            counter = 0;
            continue;
          }
          // The own range is counted only when the narrower one held at
          // least a quarter of the window: short of that the pixel is a
          // speck's, which the counts below tell.
          if (close) {
            counters.inRange(corner, rowBytes, side, low, high, low, half, &counts);
            near = true;
            for (int c = 0; c < Channels; ++c) near &= counts.inRange[c] >= half;
            if (near) {
              counter = 0;
              continue;
            }
          }
        }
        // A guess count and the window's counts from it.
        const auto count = [&]() __attribute__((always_inline)) {
          ++guessCounts;
#if defined(__x86_64__)
          if (slicedSums) {
            wide.slicedCounts(corner, rowBytes, side, low, high, laneFirst, spanSteps, sumEntries,
                              half, needed, slicedSums, &laneCounts);
            take(0, nullptr);
            return;
          }
#endif
          countLanes(corner, rowBytes, side, low, high, laneFirst, &laneCounts);
#if defined(__x86_64__)
          if (narrowSums) {
            lanes.windowSums(&laneCounts, side, half);
            take(0, nullptr);
            return;
          }
          if (summed) {
            wide.laneWindowSums(&laneCounts, side, sumEntries, half, needed, true);
            take(0, nullptr);
            return;
          }
#endif
          lanes.sums(&laneCounts, side, laneWindow + kLaneBytes, half, &counts);
          take(0, &counts);
        };
        // The median guessed from the last one found beside, or the one
        // found at this pixel on the line above, or from the background
        // just left of the pixel.
        const SParking::Found* above = s.parking ? AboveAt(*s.parking, x) : nullptr;
        const bool fromAbove = foundAt != x - 1 && above;
        for (int c = 0; c < Channels; ++c) {
          int guess = foundAt == x - 1 ? found[c]
                      : fromAbove      ? int(above->levels >> (8 * c) & 0xFF)
                                       : F::Level(pixel - far, c);
          if (foundAt != x - 1 && !fromAbove && leftMean) {
            int sum = 0, lo = 255, hi = 0;
            for (int i = 1; i <= 4; ++i) {
              const int v = F::Level(pixel - i * F::kBytes, c);
              sum += v;
              lo = std::min(lo, v);
              hi = std::max(hi, v);
            }
            const int own = 4 * F::Level(pixel, c);
            if (hi - lo < p.MedianDifference)
              guess = (sum + (own > sum ? pull : own < sum ? -pull : 0)) >> 2;
          }
          const int g = std::clamp(guess, kGuessSteps / 2, 255 - kGuessSteps / 2);
          laneFirst[c] = UInt8(g - kGuessSteps / 2);
          low[c] = around[c][g][0];
          high[c] = around[c][g][1];
        }
        count();
        laneX = x;
        verdict = decide();
        if (verdict != kMissed && s.parking && s.parking->foundCount < SParking::kMostFound) {
          UInt32 levels = 0;
          for (int c = 0; c < Channels; ++c) levels |= UInt32(median[c]) << (8 * c);
          s.parking->found[s.parking->foundCount++] = {UInt32(x), levels};
        }
        if (verdict == kSettled) continue;
        // A median just past the steps is mostly a guess a few levels off:
        // one more count, each channel that missed moved a step span towards
        // its median, costs far less than the histograms.
        if (verdict == kMissed && MoveGuesses<Channels>(halfStep, around, laneFirst, low, high)) {
          count();
          verdict = decide();
          if (verdict == kSettled) continue;
        }
      }
      // A window short of a cluster in the tone window round its guess may
      // still have one in another tone window: only those holding the median
      // can, as a cluster holds at least half the window. Per channel, they
      // run from the lowest to the highest, their ends rising. Too few in
      // the span of them all, or in the span of those between the lowest and
      // the highest when neither has a cluster, is none; a cluster in the
      // lowest, the highest, the centred one, or any window at all, is one.
      // Channels left unknown go to the histograms.
      if (verdict == kUnclustered && needed >= half && counted &&
          size_t(corner - held.buffer) + countReach <= held.bytes) {
        ++clusterTests;
#if defined(__x86_64__)
        if (spanAt >= 0) {
          if (!laneCounts.spanSummed) {
            laneCounts.fewInSpan = fewInSpan(laneCounts, needed);
            laneCounts.spanSummed = true;
          }
          if (laneCounts.fewInSpan >> (spanAt * Channels) & ((1u << Channels) - 1)) {
            counter = 0;
            continue;
          }
        }
#endif
        const SToneWindow* lowest[Channels];
        const SToneWindow* highest[Channels];
        bool spanned = true;
        for (int c = 0; c < Channels; ++c) {
          lowest[c] = tables[c] + starts[c][median[c]];
          spanned &= lowest[c]->firstLinear != 0xFFFFFFFF && lowest[c]->firstEncoded <= median[c];
          // The first window reaching as high as any: it holds the others
          // that do.
          highest[c] = tables[c] + starts[c][reaches[c][median[c]]];
        }
        if (!spanned) {
          counter = 0;
          continue;
        }
        bool one[Channels] = {}, none[Channels] = {};
        // Counts each channel's levels from `first` to `last`: with `neg`,
        // fewer than `needed` is no cluster where none was found; otherwise
        // `needed` is one. True once the verdict is known.
        const auto told = [&](const auto& first, const auto& last, bool neg) {
          for (int c = 0; c < Channels; ++c) {
            low[c] = first(c);
            high[c] = last(c);
          }
          counters.inRange(corner, rowBytes, side, low, high, low, 0, &counts);
          bool any = false, every = true;
          for (int c = 0; c < Channels; ++c) {
            const bool enough = counts.inRange[c] >= needed;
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
        // towards the median, for a speck whose level shares a tone window
        // with the rest.
        const auto pivot = [&](int c) {
          const int v = F::Level(pixel, c);
          return tables[c] + starts[c][v < median[c] ? reaches[c][v] : v];
        };
        const auto spanLow = [&](int c) { return UInt8(lowest[c]->firstEncoded); };
        const auto spanHigh = [&](int c) { return UInt8(highest[c]->lastEncoded); };
        const auto lowestTop = [&](int c) { return UInt8(lowest[c]->lastEncoded); };
        bool firstTwo = false;  // the first two tests told by the lanes
#if defined(__x86_64__)
        if (firstClusterTests) {
          UInt8 ends[3 * Channels];
          for (int c = 0; c < Channels; ++c) {
            ends[c] = spanLow(c);
            ends[Channels + c] = spanHigh(c);
            ends[2 * Channels + c] = lowestTop(c);
          }
          const UInt32 few = firstClusterTests(clusterLanes, corner, rowBytes, x, ends, needed);
          // Too few in the span is none; enough in the lowest, in every
          // channel, is one; else the lowest's verdicts go on.
          if (few & ((1u << Channels) - 1)) {
            counter = 0;
            continue;
          }
          if (!few) {
            correct();
            continue;
          }
          for (int c = 0; c < Channels; ++c) one[c] = !(few >> (Channels + c) & 1);
          firstTwo = true;
        }
#endif
        const bool known =
            (!firstTwo && (told(spanLow, spanHigh, true) || told(spanLow, lowestTop, false))) ||
            told([&](int c) { return UInt8(highest[c]->firstEncoded); }, spanHigh, false) ||
            told([&](int c) { return UInt8(pivot(c)->firstEncoded); },
                 [&](int c) { return UInt8(pivot(c)->lastEncoded); }, false) ||
            told([&](int c) { return around[c][median[c]][0]; },
                 [&](int c) { return around[c][median[c]][1]; }, false) ||
            told(
                [&](int c) {
                  return highest[c] - lowest[c] < 2 ? UInt8(1) : UInt8(lowest[c][1].firstEncoded);
                },
                [&](int c) {
                  return highest[c] - lowest[c] < 2 ? UInt8(0) : UInt8(highest[c][-1].lastEncoded);
                },
                true);
        if (known) {
          bool every = true;
          for (int c = 0; c < Channels; ++c) every &= one[c];
          if (every)
            correct();
          else
            counter = 0;
          continue;
        }
      }
      window.Enter(x);
      for (int c = 0; c < Channels; ++c) {
        const UInt8 v = F::Level(pixel, c);
        median[c] = GroupedMedian(window.h[c], lastMedian[c]);
        lastMedian[c] = median[c];
        farEnough |= diff(v, median[c]) >= p.MedianDifference;
      }
      uniform = farEnough;
      for (int c = 0; c < Channels && uniform; ++c)
        uniform = Clustered(window.h[c], tables[c], starts[c], needed);
      window.Leave();
    }
    if (uniform) {
      UInt8* out = CalcAdrsAt(*s.destInfo, s.dest, UInt32(x), line->y);
      for (int c = 0; c < Channels; ++c) F::Store(out, c, median[c]);
      --counter;
      correctedAt = x;
    } else {
      counter = 0;
    }
  }
  window.Release();
  s.clusterTests = s.clusterTests / 2 + clusterTests;
  s.guessCounts = s.guessCounts / 2 + guessCounts;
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
