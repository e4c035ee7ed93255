// Two builds of the restoration library side by side in one process: the
// line entry of each on the benchmark's pages, in chunks of 100 lines that
// alternate between the builds (the first of each pair alternating too), on
// one thread's processor time. Differences of a few per cent that separate
// benchmark runs lose on a loaded machine show here; the builds' lines are
// compared as well.
//
//   bench_color_restore_paired BUILD_A.so BUILD_B.so [ROUNDS [PAGE...]]
//
// PAGE: 0 the 35 mm frame (48-bit), 1 the A4 page at 24 bits, 2 at 48 bits
// (all three by default); ROUNDS: passes over each page, 7 by default. The
// two paths must differ (copy one build's library elsewhere), or the loader
// gives the same library twice. Prints, a page, each build's time a pass and
// the median, least and largest ratio B / A over the rounds.

#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "bench/ColorRestorePages.h"

namespace {

using Execute = std::uint8_t (*)(const void*, const tagGERCC_LINE_INFO*, const void*, void*);

double ThreadSeconds() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

constexpr std::uint32_t kChunk = 100;

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s BUILD_A.so BUILD_B.so [ROUNDS [PAGE...]]\n", argv[0]);
    return 2;
  }
  void* builds[2];
  Execute execute[2];
  for (int k = 0; k < 2; ++k) {
    // Local: each build's calls to its own entries stay within it.
    builds[k] = dlopen(argv[1 + k], RTLD_NOW | RTLD_LOCAL);
    if (!builds[k]) {
      std::fprintf(stderr, "%s\n", dlerror());
      return 1;
    }
    execute[k] = reinterpret_cast<Execute>(dlsym(builds[k], "GERCCExecute"));
    if (!execute[k]) {
      std::fprintf(stderr, "%s: no GERCCExecute\n", argv[1 + k]);
      return 1;
    }
  }
  if (builds[0] == builds[1]) {
    std::fprintf(stderr, "the loader gave one library for both paths: copy one elsewhere\n");
    return 1;
  }
  const auto inciry =
      reinterpret_cast<colorrestore_bench::InciryEntry>(dlsym(builds[0], "GERCCInciry"));
  if (!inciry) {
    std::fprintf(stderr, "%s: no GERCCInciry\n", argv[1]);
    return 1;
  }
  const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 7;
  std::vector<int> pages;
  for (int k = 4; k < argc; ++k) pages.push_back(std::atoi(argv[k]));
  if (pages.empty()) pages = {0, 1, 2};
  for (const int page : pages) {
    if (page < 0 || page > 2) {
      std::fprintf(stderr, "page %d: 0 to 2\n", page);
      return 2;
    }
    const colorrestore_bench::Image& in = colorrestore_bench::PageImage(page);
    // Analysed by build A: both builds restore from the same work area.
    const colorrestore_bench::Analysed& work = colorrestore_bench::WorkFor(in.bits, inciry);
    const tagGERCC_LINE_INFO line = in.Line();
    std::vector<std::uint8_t> rows[2] = {std::vector<std::uint8_t>(line.bytesPerLine),
                                         std::vector<std::uint8_t>(line.bytesPerLine)};
    const auto source = [&](std::uint32_t y) {
      return &in.data[std::size_t(y) * line.bytesPerLine];
    };
    // A build that refuses a line would be timed on its refusals.
    std::uint32_t differing = 0;
    for (std::uint32_t y = 0; y < in.height; ++y) {
      for (int k = 0; k < 2; ++k) {
        if (const std::uint8_t status = execute[k](&work.work, &line, source(y), rows[k].data())) {
          std::fprintf(stderr, "%s: GERCCExecute gave %u on line %u\n", argv[1 + k], status, y);
          return 1;
        }
      }
      if (std::memcmp(rows[0].data(), rows[1].data(), line.bytesPerLine) != 0) ++differing;
    }
    std::vector<double> ratios;
    double total[2] = {0, 0};
    for (int r = 0; r < rounds; ++r) {
      double spent[2] = {0, 0};
      for (std::uint32_t y0 = 0; y0 < in.height; y0 += kChunk) {
        const std::uint32_t end = std::min(in.height, y0 + kChunk);
        for (int turn = 0; turn < 2; ++turn) {
          const int k = (turn + r + int(y0 / kChunk)) % 2;
          const double start = ThreadSeconds();
          for (std::uint32_t y = y0; y < end; ++y)
            execute[k](&work.work, &line, source(y), rows[k].data());
          spent[k] += ThreadSeconds() - start;
        }
      }
      ratios.push_back(spent[1] / spent[0]);
      total[0] += spent[0], total[1] += spent[1];
    }
    std::sort(ratios.begin(), ratios.end());
    std::printf(
        "%s: A %.1f ms, B %.1f ms a pass; B / A median %.3f (%.3f to %.3f, %d rounds); "
        "lines that differ: %u of %u\n",
        colorrestore_bench::kPages[page].name, total[0] / rounds * 1e3, total[1] / rounds * 1e3,
        ratios[ratios.size() / 2], ratios.front(), ratios.back(), rounds, differing, in.height);
  }
  return 0;
}
