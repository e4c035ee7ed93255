// The line entry's steps on a final-scan line. Where the processor allows
// it, colour tone, the channel tables and shine run together on blocks of
// pixels (8 with AVX-512, 4 with AVX2), each sample read and written once.
// The last pixels of a line (fewer than four), and lines whose colour tone
// needs the opposite-colour damping, go through the step routines one after
// the other.
//
// Module state: none beyond the step routines' tables, kept per thread; the
// processor level chooses the kernel.
#include <algorithm>
#include <cstring>

#include "correction/colorrestore/ColorRestoreInternal.h"
#include "platform/cpu/ProcessorLevel.h"

namespace gercc {

namespace {

// The widest kernel of each processor level, in pixels at once, in the order
// of the levels.
constexpr unsigned kLanesByLevel[] = {1, 4, 8};

// The tone terms of the record, kept per thread: a scan's lines share those
// of its first line.
const ToneTerms& TermsOf(const tagGERCC_RC_BIT_INFO_DAT& r, std::uint8_t bits) {
  struct Kept {
    bool valid = false;
    std::uint8_t bits;
    tagGERCC_RC_BIT_INFO_DAT record;
    ToneTerms terms;
  };
  thread_local Kept kept;
  if (!kept.valid || kept.bits != bits || std::memcmp(&kept.record, &r, sizeof r) != 0) {
    ToneTermsOf(r, bits, &kept.terms);
    std::memcpy(&kept.record, &r, sizeof r);
    kept.bits = bits;
    kept.valid = true;
  }
  return kept.terms;
}

}  // namespace

void ExecuteLine(const tagGERCC_RC_BIT_INFO_DAT& r, const tagGERCC_LINE_INFO& line,
                 const std::uint32_t flags[6], const void* source, void* destination) {
  const std::uint8_t bits = line.bits;
  const std::uint32_t width = line.width, pixel = bits == 16 ? 6 : 3;
  const bool tone = flags[0] != 0, shine = flags[5] != 0;
  unsigned mask = 0;
  for (int k = 1; k <= 4; ++k)
    if (flags[k]) mask |= 1u << (k - 1);
  const ToneTerms& terms = TermsOf(r, bits);
  const CurveSteps* curves = nullptr;
  const std::uint16_t(*tables)[65536] =
      mask ? ChannelTables(r, width, bits, mask, &curves) : nullptr;
  auto* to = static_cast<std::uint8_t*>(destination);
  const auto* from = static_cast<const std::uint8_t*>(source);
  std::uint32_t done = 0;
  const unsigned lanes = kLanesByLevel[static_cast<int>(vx::CurrentProcessorLevel())];
  if (lanes >= 4 && !(tone && terms.opposite) && (!mask || tables) && width >= 4) {
    // Read and written pixel by pixel: a source that overlaps the
    // destination elsewhere than in place is moved first.
    if (from != to && from < to + line.bytesPerLine && to < from + line.bytesPerLine) {
      std::memmove(to, from, line.bytesPerLine);
      from = to;
    }
    const double f[3] = {r.dShineR, r.dShineG, r.dShineB};
    const AtOnce a{tone ? &terms.lanes : nullptr,
                   terms.uv,
                   tables,
                   curves,
                   shine ? f : nullptr,
                   double(MaxSample(r, bits)),
                   tone && terms.single.on ? &terms.single : nullptr};
    if (lanes >= 8) {
      const std::uint32_t blocks = width / 8;
      AtOnceLineAvx512(a, bits == 16, blocks, from, to);
      done = blocks * 8;
    }
    if (width - done >= 4) {
      const std::size_t at = std::size_t(done) * pixel;
      AtOnceLineAvx2(a, bits == 16, (width - done) / 4, from + at, to + at);
      done += (width - done) / 4 * 4;
    }
    const std::size_t head = std::size_t(done) * pixel;
    if (from != to) std::memcpy(to + head, from + head, line.bytesPerLine - head);
  } else {
    std::memmove(to, from, line.bytesPerLine);
  }
  if (done == width) return;
  std::uint8_t* rest = to + std::size_t(done) * pixel;
  const std::uint32_t left = width - done;
  if (tone) ToneLineWith(terms, left, bits, rest);
  if (mask) ChannelLineWith(tables, r, left, bits, mask, rest);
  if (shine) ShineLine(r, left, bits, rest);
}

}  // namespace gercc
