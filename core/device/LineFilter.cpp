#include "core/device/LineFilter.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "core/base/MemoryBlocks.h"
#include "platform/cpu/ProcessorLevel.h"

namespace {

// The smoothing kernel of every row of the table.
constexpr FilterParam kSmooth3x3 = {3, 3, {1, 1, 1, 0, 0, 0, 0, 0, 0, 0,  //
                                           1, 6, 1, 0, 0, 0, 0, 0, 0, 0,  //
                                           1, 1, 1}};

}  // namespace

const SFilterTableRow sFilterParam[] = {
    {1, 1, 2400, 2400, kSmooth3x3}, {1, 2, 2400, 2400, kSmooth3x3}, {1, 3, 2400, 2400, kSmooth3x3},
    {1, 1, 2400, 4800, kSmooth3x3}, {1, 2, 2400, 4800, kSmooth3x3}, {1, 3, 2400, 4800, kSmooth3x3},
};
const UInt32 sFilterParamCount = sizeof sFilterParam / sizeof sFilterParam[0];

namespace {

bool IsOpen(const FilterInfo* f) { return f && f->check == kFilterCheckWord && f->work; }

// Exact unsigned division of sums below 2^31 by a fixed divisor: a multiply
// and a shift per sample instead of a divide.
struct Divider {
  explicit Divider(std::uint32_t d) {
    int bits = 0;
    while ((std::uint64_t(1) << bits) < d) ++bits;
    shift = 31 + bits;
    magic = ((std::uint64_t(1) << shift) / d) + 1;
  }
  std::uint32_t operator()(std::uint32_t n) const { return std::uint32_t((std::uint64_t(n) * magic) >> shift); }
  std::uint64_t magic;
  int shift;
};

template <typename T>
constexpr std::int32_t kMax = sizeof(T) == 1 ? 255 : 65535;

template <typename T>
T Clamp(std::int32_t sum, const Divider& div) {
  if (sum <= 0) return 0;
  return T(std::min<std::uint32_t>(div(std::uint32_t(sum)), kMax<T>));
}

// The rows of one output line: the window rows that hold image lines, each
// with its samples and its kernel row.
struct SRows {
  int count = 0;
  const std::uint8_t* data[kFilterMaxSize];
  const SInt8* kernel[kFilterMaxSize];
};

// Exact division of sums up to a known bound by a fixed divisor in 32-bit
// lanes: q = (n × magic) >> shift, exact while bound × divisor < 2^shift,
// usable while bound × magic stays below 2^32 (8-bit samples) or magic
// itself does (16-bit samples, with a 64-bit product).
struct NarrowDivider {
  NarrowDivider(std::uint32_t d, std::uint64_t bound) {
    shift = 0;
    while (shift < 48 && (bound * d) >> shift) ++shift;
    magic = (std::uint64_t(1) << shift) / d + 1;
  }
  bool Fits32() const { return magic < (std::uint64_t(1) << 32) && bound32 * magic < (std::uint64_t(1) << 32); }
  std::uint64_t magic;
  std::uint64_t bound32 = 0;
  int shift;
};

}  // namespace

#define SMOOTH_ENTRY(name) name##Baseline
#include "core/device/LineFilterSmoothBody.h"

namespace {

// The 3 × 3 kernel's bodies of each processor level, in the order of the
// levels; there is no AVX-512 body, that level runs AVX2's.
struct SmoothRoutines {
  decltype(&Smooth3x3BytesBaseline) bytes;
  decltype(&Smooth3x3WordsBaseline) words;
};
constexpr SmoothRoutines kSmoothByLevel[] = {
    {Smooth3x3BytesBaseline, Smooth3x3WordsBaseline},
    {Smooth3x3BytesAvx2, Smooth3x3WordsAvx2},
    {Smooth3x3BytesAvx2, Smooth3x3WordsAvx2},
};

// Columns whose whole kernel lies inside the image, with the divisor of the
// full kernel rows: the same for every one of them.
template <typename T, int kColumns>
void Interior(const FilterInfo& f, const SRows& rows, long x0, long x1, std::uint8_t* out) {
  const int columns = kColumns ? kColumns : f.columns;
  const long channels = f.bytesPerPixel / long(sizeof(T));
  const long first = x0 * channels, last = x1 * channels;
  const long shift = long(f.h - 1) * channels;
  std::int32_t divisor = 0, positive = 0;
  for (int r = 0; r < rows.count; ++r) {
    for (int c = 0; c < columns; ++c) {
      divisor += rows.kernel[r][c];
      positive += std::max<std::int32_t>(rows.kernel[r][c], 0);
    }
  }
  T* dst = reinterpret_cast<T*>(out + f.leftMargin);
  if (divisor <= 0) return;  // left as the centre samples by the caller
  const T* src[kFilterMaxSize];
  for (int r = 0; r < rows.count; ++r) src[r] = reinterpret_cast<const T*>(rows.data[r] + f.leftMargin) - shift;
  if (rows.count == 3 && kColumns == 3) {
    std::int32_t k[9];
    for (int r = 0; r < 3; ++r) {
      for (int c = 0; c < 3; ++c) k[r * 3 + c] = rows.kernel[r][c];
    }
    NarrowDivider narrow(std::uint32_t(divisor), std::uint64_t(kMax<T>) * std::uint64_t(positive));
    narrow.bound32 = sizeof(T) == 1 ? std::uint64_t(kMax<T>) * std::uint64_t(positive) : 0;
    if (narrow.Fits32()) {
      const SmoothRoutines& smooth = kSmoothByLevel[int(vx::CurrentProcessorLevel())];
      if constexpr (sizeof(T) == 1) {
        smooth.bytes(src[0], src[1], src[2], dst, first, last, channels, k,
                     std::uint32_t(narrow.magic), narrow.shift);
      } else {
        smooth.words(src[0], src[1], src[2], dst, first, last, channels, k,
                     std::uint32_t(narrow.magic), narrow.shift);
      }
      return;
    }
  }
  const Divider div{std::uint32_t(divisor)};
  for (long s = first; s < last; ++s) {
    std::int32_t sum = 0;
    for (int r = 0; r < rows.count; ++r) {
      for (int c = 0; c < columns; ++c) sum += rows.kernel[r][c] * src[r][s + c * channels];
    }
    dst[s] = Clamp<T>(sum, div);
  }
}

// Edge columns: the kernel cut to the columns inside the image.
template <typename T>
void Edge(const FilterInfo& f, const SRows& rows, long x, std::uint8_t* out, const std::uint8_t* centre) {
  const long channels = f.bytesPerPixel / long(sizeof(T));
  std::int32_t divisor = 0;
  for (int r = 0; r < rows.count; ++r) {
    for (int c = 0; c < f.columns; ++c) {
      const long column = x + c - f.h + 1;
      if (column >= 0 && column < f.width) divisor += rows.kernel[r][c];
    }
  }
  T* dst = reinterpret_cast<T*>(out + f.leftMargin) + x * channels;
  const T* mid = reinterpret_cast<const T*>(centre + f.leftMargin) + x * channels;
  if (divisor <= 0) {
    std::memcpy(dst, mid, size_t(f.bytesPerPixel));
    return;
  }
  const Divider div{std::uint32_t(divisor)};
  for (long ch = 0; ch < channels; ++ch) {
    std::int32_t sum = 0;
    for (int r = 0; r < rows.count; ++r) {
      const T* src = reinterpret_cast<const T*>(rows.data[r] + f.leftMargin);
      for (int c = 0; c < f.columns; ++c) {
        const long column = x + c - f.h + 1;
        if (column >= 0 && column < f.width) sum += rows.kernel[r][c] * src[column * channels + ch];
      }
    }
    dst[ch] = Clamp<T>(sum, div);
  }
}

template <typename T>
void ComputeLine(const FilterInfo& f, std::uint8_t* out) {
  SRows rows;
  for (int r = 0; r < f.rows; ++r) {
    if (f.lineNumber[r] < 0) continue;
    rows.data[rows.count] = f.window[r];
    rows.kernel[rows.count] = f.kernel.matrix + r * kFilterMaxSize;
    ++rows.count;
  }
  // The window row the output line stands for: where a kernel without
  // weight leaves the sample as it was.
  const std::uint8_t* centre = f.window[f.rows / 2];
  const long x0 = std::min<long>(f.h - 1, f.width);
  const long x1 = std::max<long>(x0, f.width - (f.columns - f.h));
  std::int32_t divisor = 0;
  for (int r = 0; r < rows.count; ++r) {
    for (int c = 0; c < f.columns; ++c) divisor += rows.kernel[r][c];
  }
  if (divisor <= 0) {
    std::memcpy(out + f.leftMargin, centre + f.leftMargin, size_t(f.width * f.bytesPerPixel));
  } else if (f.columns == 3) {
    Interior<T, 3>(f, rows, x0, x1, out);
  } else {
    Interior<T, 0>(f, rows, x0, x1, out);
  }
  for (long x = 0; x < x0; ++x) Edge<T>(f, rows, x, out, centre);
  for (long x = x1; x < f.width; ++x) Edge<T>(f, rows, x, out, centre);
}

}  // namespace

long kImg_FilterOpen(FilterInfo* info, long bytesPerLine, long width, long height, long bytesPerPixel,
                     const FilterParam* kernel) {
  if (!info) return 1;
  *info = FilterInfo{};
  const bool sizes = kernel && kernel->columns >= 1 && kernel->columns <= kFilterMaxSize && kernel->rows >= 1 &&
                     kernel->rows <= kFilterMaxSize && width > 0 && height > 0 &&
                     (bytesPerPixel == 1 || bytesPerPixel == 2 || bytesPerPixel == 3 || bytesPerPixel == 6) &&
                     width <= (1L << 24) && bytesPerLine >= width * bytesPerPixel &&
                     bytesPerLine <= width * bytesPerPixel + 256;
  if (!sizes) return 1;
  info->check = kFilterCheckWord;
  info->bytesPerLine = bytesPerLine;
  info->width = width;
  info->height = height;
  info->bytesPerPixel = bytesPerPixel;
  info->kernel = *kernel;
  info->columns = kernel->columns;
  info->rows = kernel->rows;
  info->h = UInt8((kernel->columns + 1) / 2);
  info->v = UInt8((kernel->rows + 1) / 2);
  info->halfColumns = UInt8(kernel->columns / 2);
  info->lastRow = UInt8(kernel->rows - 1);
  info->leftMargin = bytesPerPixel * (info->h - 1);
  info->paddedWidth = width + info->h;
  // Room for the padded row, and for a whole line of the caller's at the
  // margin.
  info->stride = std::max((bytesPerPixel * info->paddedWidth + 256) & ~3L, (info->leftMargin + bytesPerLine + 3) & ~3L);
  for (int r = 0; r < kFilterMaxSize; ++r) info->lineNumber[r] = -1;
  const long rowCount = info->rows + info->v;
  info->work = kNewPtr(UInt32(rowCount * info->stride));
  if (!info->work) {
    *info = FilterInfo{};
    return 1;
  }
  auto* row = reinterpret_cast<UInt8*>(info->work);
  for (int r = 0; r < info->rows; ++r, row += info->stride) info->window[r] = row;
  for (int r = 0; r < info->v; ++r, row += info->stride) info->output[r] = row;
  return 0;
}

long kImg_FilterSend(FilterInfo* info, unsigned char* line, long* ready) {
  if (!IsOpen(info)) return 2;
  FilterInfo& f = *info;
  if (f.height <= f.rows) {
    // Too few lines to filter: the line passes as it is.
    std::memcpy(f.output[0] + f.leftMargin, line, size_t(f.bytesPerLine));
    f.ready = 1;
    if (ready) *ready = f.ready;
    return 0;
  }
  const auto last = static_cast<unsigned long>(f.height - 1);
  const int passes = static_cast<unsigned long>(f.nextLine) >= last ? f.v : 1;
  f.ready = 0;
  for (int pass = 0; pass < passes; ++pass) {
    UInt8* oldest = f.window[0];
    for (int r = 0; r + 1 < f.rows; ++r) {
      f.window[r] = f.window[r + 1];
      f.lineNumber[r] = f.lineNumber[r + 1];
    }
    f.window[f.rows - 1] = oldest;
    f.lineNumber[f.rows - 1] = f.nextLine;
    if (pass == 0) {
      std::memcpy(oldest + f.leftMargin, line, size_t(f.bytesPerLine));
    } else {
      std::memset(oldest, 0, size_t(f.stride));
    }
    if (static_cast<unsigned long>(f.nextLine) >= static_cast<unsigned long>(f.v - 1)) {
      UInt8* out = f.output[f.ready];
      if (f.bytesPerPixel == 2 || f.bytesPerPixel == 6) {
        ComputeLine<std::uint16_t>(f, out);
      } else {
        ComputeLine<std::uint8_t>(f, out);
      }
      ++f.ready;
    }
    f.nextLine = static_cast<unsigned long>(f.nextLine) >= last ? -1 : f.nextLine + 1;
  }
  if (ready) *ready = f.ready;
  return 0;
}

long kImg_FilterRead(FilterInfo* info, unsigned char* line, long* remaining) {
  if (!IsOpen(info) || info->ready <= 0) return 3;
  FilterInfo& f = *info;
  std::memcpy(line, f.output[0] + f.leftMargin, size_t(f.bytesPerLine));
  --f.ready;
  if (remaining) *remaining = f.ready;
  if (f.ready > 0) {
    UInt8* first = f.output[0];
    for (int r = 0; r + 1 < f.v; ++r) f.output[r] = f.output[r + 1];
    f.output[f.v - 1] = first;
  }
  return 0;
}

long kImg_FilterClose(FilterInfo* info) {
  if (!IsOpen(info)) return 2;
  kDisposePtr(info->work);
  *info = FilterInfo{};
  return 0;
}

long kImg_GetDivAndMatrix(FilterInfo* info, long x, SInt8 matrix[kFilterMaxSize * kFilterMaxSize]) {
  std::memset(matrix, 0, kFilterMaxSize * kFilterMaxSize);
  if (!IsOpen(info)) return 0;
  const FilterInfo& f = *info;
  long divisor = 0;
  for (int r = 0; r < f.rows; ++r) {
    if (f.lineNumber[r] < 0) continue;
    for (int c = 0; c < f.columns; ++c) {
      const long column = x + c - f.h + 1;
      if (column < 0 || column >= f.width) continue;
      matrix[r * kFilterMaxSize + c] = f.kernel.matrix[r * kFilterMaxSize + c];
      divisor += matrix[r * kFilterMaxSize + c];
    }
  }
  return divisor;
}

OSErr CFilter::Initialize(const SFilterImageInfo& image) {
  kImg_FilterClose(&info_);
  waiting_ = 0;
  if (kImg_FilterOpen(&info_, long(image.bytesPerLine), long(image.width), long(image.height),
                      long(image.bytesPerPixel), image.kernel) != 0) {
    return memFullErr;
  }
  return noErr;
}

OSErr CFilter::DoExecuteFilter(unsigned char* line, unsigned long* count) {
  if (!count || *count != 1) return kFilterMisuse;
  *count = 0;
  if (waiting_ == 0) {
    long ready = 0;
    if (kImg_FilterSend(&info_, line, &ready) != 0) return kFilterMisuse;
    waiting_ = UInt32(ready);
  }
  if (waiting_ > 0) {
    long remaining = 0;
    if (kImg_FilterRead(&info_, line, &remaining) != 0) return kFilterMisuse;
    waiting_ = UInt32(remaining);
    *count = 1;
  }
  return noErr;
}
