#include "emulator/ImageStream.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "emulator/Noise.h"
#include "emulator/RowCoder.h"
#include "emulator/ScannerMemory.h"
#include "platform/bytes/ByteOrder.h"

namespace emu {

namespace {

constexpr uint32_t kShadingTable = 0x000000;
constexpr uint32_t kScanTable = 0x804000;
constexpr uint32_t kFirstGamma = 0x820000;   // red; green and blue 0x20000 apart
constexpr uint32_t kSecondGamma = 0x808000;  // red; green and blue 0x8000 apart
constexpr uint32_t kScanTableEntries = 10000;
constexpr uint32_t kEndEntry = 0x80000000u;
constexpr uint32_t kSegmentEnd = 0x80000000u;
constexpr double kSensorMiddle = 10600.0;
constexpr double kFalloff = 0.08;
constexpr double kOddRowBehind = 8.0;  // 1/600 inch
constexpr uint32_t kRecordsPerPage = 42;
// Filtered rows kept for the lines to come: the most a line takes, and more.
constexpr size_t kCachedRows = 24;
// The sensor's elements, with room for the modes' offsets on either side.
constexpr int64_t kSensorFirst = -256, kSensorEnd = 21504;

uint32_t Big32(const uint8_t* p) { return vx::LoadBe32(p); }

uint16_t Big16(const uint8_t* p) { return vx::LoadBe16(p); }

// out[i] (+)= w x from[s x i], s a constant when kStride is not 0.
template <size_t kStride>
void AddTap(const float* __restrict from, size_t s, size_t n, float w, bool first,
         float* __restrict out) {
  if (kStride) s = kStride;
  if (first) {
    for (size_t i = 0; i < n; ++i) out[i] = w * from[s * i];
  } else {
    for (size_t i = 0; i < n; ++i) out[i] += w * from[s * i];
  }
}

double Falloff(double u) {
  const double d = std::clamp((u - kSensorMiddle) / kSensorMiddle, -1.0, 1.0);
  return 1.0 - kFalloff * d * d;
}

}  // namespace

void ImageStream::GammaTable(const ScannerMemory& memory, int c, bool firstOn, bool secondOn,
                             bool invert, std::vector<uint16_t>* out) {
  std::vector<uint8_t> first, second;
  if (firstOn) {
    first.resize(131072);
    memory.Peek(kFirstGamma + 0x20000u * uint32_t(c), first.data(), 131072);
  }
  if (secondOn) {
    second.resize(32768);
    memory.Peek(kSecondGamma + 0x8000u * uint32_t(c), second.data(), 32768);
  }
  out->resize(65536);
  for (uint32_t v = 0; v < 65536; ++v) {
    uint32_t w = firstOn ? Big16(&first[2 * v]) : v;
    if (secondOn) w = Big16(&second[2 * (w >> 2)]);
    (*out)[v] = uint16_t(invert ? 65535 - w : w);
  }
}

double ImageStream::Response(const ModelSettings& m, uint64_t hash, int channel) {
  if (!m.fixedPattern) return 1.0;
  return 1.0 + m.prnuPercent / 100.0 * Gaussian::Of(hash, channel);
}

double ImageStream::DarkSignal(const ModelSettings& m, uint64_t hash, int channel) {
  if (!m.fixedPattern) return 0.0;
  return m.dsnu * Gaussian::Of(hash, channel);
}

void ImageStream::Configure(const ModelSettings& settings) {
  model_ = settings;
  patterns_.clear();
  tapsValid_ = false;
}

const std::vector<ImageStream::Element>& ImageStream::Patterns(int64_t from, int64_t to) {
  const int64_t end = patternsFrom_ + int64_t(patterns_.size());
  if (!patterns_.empty() && from >= patternsFrom_ && to <= end) return patterns_;
  // The whole sensor at once, and more when a pass reaches beyond it.
  const int64_t lo = std::min<int64_t>(from, kSensorFirst), hi = std::max<int64_t>(to, kSensorEnd);
  patterns_.resize(size_t(hi - lo));
  patternsFrom_ = lo;
  const uint64_t gainKey = Key(model_.seed, Draw::kGain), darkKey = Key(model_.seed, Draw::kDark);
  for (int64_t e = lo; e < hi; ++e) {
    // One hash an element serves its three channels.
    const uint64_t gainHash = Hash(gainKey, uint64_t(e)), darkHash = Hash(darkKey, uint64_t(e));
    Element& element = patterns_[size_t(e - lo)];
    for (int c = 0; c < 3; ++c) {
      element.response[c] = Response(model_, gainHash, c);
      element.dark[c] = DarkSignal(model_, darkHash, c);
    }
  }
  return patterns_;
}

void ImageStream::Start(const Pass& pass) {
  pass_ = pass;
  pass_.pixels = std::max<uint32_t>(pass_.pixels, 1);
  pass_.average = std::max<uint32_t>(pass_.average, 1);
  active_ = true;
  prepared_ = false;
  next_ = 0;
  line_.clear();
  lineAt_ = 0;
  haveLine_ = false;
}

void ImageStream::Prepare() {
  prepared_ = true;
  const uint32_t n = pass_.pixels;
  const uint32_t avg = pass_.sensor2400 ? 1 : pass_.average;
  // The sensor elements one of the mode's pixels takes together.
  const uint32_t binned = pass_.sensor2400 ? 1 : pass_.reduced ? 4 : 2;
  const double elements = double(binned) * avg;
  // The elements whose fixed patterns a pixel shows, from u: below 2400 dpi
  // the sensor reads one of its two staggered rows, a 1200-dpi pixel one
  // element and a 600-dpi pixel two of the same row, the very elements whose
  // 2400-dpi shading values the device library takes for that pixel.
  struct Read {
    int64_t first, last, step;  // last and step from first
    double count;
  };
  const Read read = pass_.sensor2400 || !pass_.reduced ? Read{0, 0, 1, 1} : Read{11, 2, 2, 2};

  // The sensor pixels of each output pixel: their shading records, their
  // elements' fixed patterns and their positions across.
  const uint32_t lastSensor = (pass_.begin + n) * avg;
  std::vector<uint8_t> shading;
  if (pass_.blackShading || pass_.whiteShading) {
    shading.resize(size_t(lastSensor / kRecordsPerPage + 1) * 512);
    memory_.Peek(kShadingTable, shading.data(), uint32_t(shading.size()));
  }
  const bool dark =
      pass_.opticalBlack || !pass_.sensorPowered || pass_.light == Scene::Light::kNone;
  noisy_ = model_.noise && pass_.sensorPowered;
  const double read2 = model_.readNoise * model_.readNoise;
  std::vector<double> centres(n);
  for (int c = 0; c < 3; ++c) {
    a_[c].assign(n, 0.0f);
    b_[c].assign(n, 0.0f);
    q1_[c].assign(n, 0.0f);
    q0_[c].assign(n, 0.0f);
  }
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t j = pass_.begin + i;
    double uSum = 0;
    double aSum[3] = {}, bSum[3] = {}, q1Sum[3] = {}, q0Sum[3] = {};
    for (uint32_t t = 0; t < avg; ++t) {
      const uint32_t s = j * avg + t;
      const double u = pass_.sensor2400 ? double(j) - 67.0
                       : pass_.reduced  ? 4.0 * s - 18.0
                                        : 2.0 * s + 1.0;
      uSum += u;
      const uint8_t* record = shading.empty() ? nullptr
                                              : shading.data() + (s / kRecordsPerPage) * 512 +
                                                    (s % kRecordsPerPage) * 12;
      const int64_t first = int64_t(u) + read.first;
      const Element* elements =
          &Patterns(first, first + read.last + 1)[size_t(first - patternsFrom_)];
      for (int c = 0; c < 3; ++c) {
        double response = 0, darkSignal = 0;
        for (int64_t e = 0; e <= read.last; e += read.step) {
          response += elements[e].response[c];
          darkSignal += elements[e].dark[c];
        }
        response /= read.count;
        darkSignal /= read.count;
        const double g = pass_.gain[c];
        const double signal = dark ? 0.0 : pass_.lit[c] * Falloff(u) * response;  // at gain 1
        const double black = pass_.sensorPowered ? pass_.black[c] + g * darkSignal : 0.0;
        const double gain = pass_.whiteShading ? Big16(record + 2 * c) / 16384.0 : 1.0;
        const double shadingBlack = pass_.blackShading ? Big16(record + 6 + 2 * c) : 0.0;
        aSum[c] += g * signal * gain / 65535.0;
        bSum[c] += (black - shadingBlack) * gain;
        // Shot noise of the signal, read noise, over the elements taken.
        q1Sum[c] += gain * gain * g * g * signal / 65535.0 / model_.electrons / binned;
        q0Sum[c] += gain * gain * g * g * read2 / binned;
      }
    }
    // The middle of the elements taken (a lone element spans u to u + 1).
    centres[i] = uSum / avg + (binned == 1 ? 0.5 : 0.0);
    for (int c = 0; c < 3; ++c) {
      a_[c][i] = float(aSum[c] / avg);
      b_[c][i] = float(bSum[c] / avg);
      q1_[c][i] = float(q1Sum[c] / (double(avg) * avg));
      q0_[c][i] = float(q0Sum[c] / (double(avg) * avg));
    }
  }
  // Across, a pixel takes its elements: one at 2400 dpi, else the mode's
  // pixel width times those averaged. A pass like the last takes its taps.
  const double across = pass_.sensor2400 ? 1.0 : elements;
  if (!tapsValid_ || centres != tapsCentres_ || across != tapsWidth_) {
    across_ = MakeTaps(centres, across, model_.psf, model_.idealOptics);
    tapsCentres_ = std::move(centres);
    tapsWidth_ = across;
    tapsValid_ = true;
  }
  at_ = scene_.Place(across_.cells);
  mode_ = uint64_t(pass_.light) | (pass_.sensor2400 ? 0x10u : 0) | (pass_.reduced ? 0x20u : 0) |
          uint64_t(avg) << 8;

  channels_.clear();
  if (pass_.colour)
    channels_ = {0, 1, 2};
  else
    channels_ = {std::clamp(pass_.greyChannel, 0, 2)};
  for (int c : channels_) {
    GammaTable(memory_, c, pass_.firstGamma, pass_.secondGamma, pass_.invert, &gamma_[c]);
    const std::vector<uint16_t>& g = gamma_[c];
    bool identity = !pass_.invert;
    if (pass_.firstGamma || pass_.secondGamma) {
      for (uint32_t v = 0; v < 65536 && identity; ++v) identity = g[v] == v;
    }
    straight_[c] = identity;
  }

  // The feed and the travel of a line from the scan table: period entries
  // are motor steps, the entry after a segment's flagged end counts 2400-dpi
  // lines, and the step before the end entry is the scan speed.
  const double perStep = pass_.quarterSteps ? 0.5 : 1.0;
  std::vector<uint8_t> table(kScanTableEntries * 4);
  memory_.Peek(kScanTable, table.data(), uint32_t(table.size()));
  double travel = 0;
  uint32_t previous = 0, stepTime = 0;
  bool counted = false;
  for (uint32_t k = 0; k < kScanTableEntries; ++k) {
    const uint32_t e = Big32(&table[4 * k]);
    if (e == kEndEntry) {
      stepTime = previous & ~kSegmentEnd;
      travel -= perStep;  // the trailer's step before the end is the scan's own
      break;
    }
    if (counted && !(e & kSegmentEnd)) {
      travel += 2.0 * e;
      counted = false;
      continue;
    }
    travel += perStep;
    counted = (e & kSegmentEnd) != 0;
    previous = e;
  }
  feed_ = stepTime ? std::max(travel, 0.0) : 0.0;
  step_ = 8.0;
  if (stepTime && pass_.lineTime) {
    const double steps = std::round(double(pass_.lineTime) * 24.0 / stepTime);
    if (steps >= 1) step_ = steps * perStep;
  }
  // Along, a line takes what passes it in one line time: the lines skipped
  // between two delivered ones are never seen.
  footprint_ = step_ / 2.0;
  step_ *= double(pass_.skip + 1);
  along_.emplace(footprint_, model_.psf);

  const size_t cells = across_.cells.size();
  for (int c = 0; c < 3; ++c) {
    light_[size_t(c)].resize(cells);
    filtered_[c].resize(n);
    odd_[c].resize(n);
    noise_[c].resize(n);
    out_[c].resize(n);
  }
  level_.resize(n);
  rows_.assign(kCachedRows, FilteredRow());
  for (FilteredRow& row : rows_) {
    for (auto& v : row.value) v.resize(n);
  }
}

const ImageStream::FilteredRow& ImageStream::RowAt(Scene::Light light, int32_t y) {
  const Scene::RowKey key = scene_.Key(light, y);
  FilteredRow* oldest = &rows_[0];
  for (FilteredRow& row : rows_) {
    if (row.valid && row.key == key) {
      row.used = ++uses_;
      return row;
    }
    if (!row.valid || row.used < oldest->used) oldest = &row;
  }
  FilteredRow& row = *oldest;
  row.key = key;
  row.valid = true;
  row.used = ++uses_;
  scene_.Row(light, y, at_, light_[0].data(), light_[1].data(), light_[2].data());
  const uint32_t n = pass_.pixels;
  const size_t taps = across_.index.size();
  for (int c : channels_) {
    float* out = row.value[size_t(c)].data();
    const float* cells = light_[size_t(c)].data();
    if (const uint32_t s = across_.stride) {
      // Evenly spaced taps: the same weights for every pixel, cells s apart;
      // s is 2 in every mode but the 2400-dpi one, where it is 1.
      if (s == 2)
        EvenTaps<2>(cells, n, out);
      else if (s == 1)
        EvenTaps<1>(cells, n, out);
      else
        EvenTaps<0>(cells, n, out);
      continue;
    }
    const uint32_t* index = across_.index[0].data();
    const float* weight = across_.weight[0].data();
    for (uint32_t i = 0; i < n; ++i) out[i] = weight[i] * cells[index[i]];
    for (size_t k = 1; k < taps; ++k) {
      index = across_.index[k].data();
      weight = across_.weight[k].data();
      for (uint32_t i = 0; i < n; ++i) out[i] += weight[i] * cells[index[i]];
    }
  }
  return row;
}

template <uint32_t kStride>
void ImageStream::EvenTaps(const float* light, uint32_t n, float* out) const {
  const size_t s = kStride ? kStride : across_.stride;
  for (size_t k = 0; k < across_.index.size(); ++k)
    AddTap<kStride>(light + across_.index[k][0], s, n, across_.weight[k][0], k == 0, out);
}

bool ImageStream::Filter(Scene::Light light, double travel) {
  const uint32_t n = pass_.pixels;
  const double edge = scene_.GlassEdge();
  const auto taps = [&](double at) {
    if (model_.idealOptics) return std::vector<Tap>{{scene_.RowOf(at), 1.0f}};
    // What passes the sensor while the carriage moves on by a line.
    return along_->At((at - edge) / 2.0 + footprint_ / 2.0);
  };
  const std::vector<Tap> even = taps(travel);
  const std::vector<Tap> odd = pass_.sensor2400 ? taps(travel - kOddRowBehind) : std::vector<Tap>();
  keys_.clear();
  for (const Tap& t : even) keys_.emplace_back(scene_.Key(light, t.cell), t.weight);
  for (const Tap& t : odd) keys_.emplace_back(scene_.Key(light, t.cell), -t.weight);
  if (haveLine_ && keys_ == lastKeys_) return true;
  lastKeys_ = keys_;

  const auto combine = [&](const std::vector<Tap>& rows, std::vector<float>* out) {
    for (size_t k = 0; k < rows.size(); ++k) {
      const FilteredRow& row = RowAt(light, rows[k].cell);
      const float w = rows[k].weight;
      for (int c : channels_) {
        const float* in = row.value[size_t(c)].data();
        float* o = out[c].data();
        if (k == 0) {
          for (uint32_t i = 0; i < n; ++i) o[i] = w * in[i];
        } else {
          for (uint32_t i = 0; i < n; ++i) o[i] += w * in[i];
        }
      }
    }
  };
  combine(even, filtered_);
  if (pass_.sensor2400) {
    combine(odd, odd_);
    for (int c : channels_) {
      for (uint32_t i = (pass_.begin & 1) ? 0 : 1; i < n; i += 2) filtered_[c][i] = odd_[c][i];
    }
  }
  return false;
}

void ImageStream::MakeLine() {
  const uint32_t k = next_++;
  const uint32_t n = pass_.pixels;
  const bool dark = pass_.opticalBlack || !pass_.sensorPowered;
  const Scene::Light light = dark ? Scene::Light::kNone : pass_.light;
  const double travel = pass_.travel + feed_ + double(k) * step_;
  lineAt_ = 0;
  const bool same = Filter(light, travel);
  haveLine_ = true;
  if (same && !noisy_) return;  // the same line again

  if (noisy_) {
    // One hash a pixel: a draw for each channel.
    const uint64_t line =
        Key(model_.seed, Draw::kTemporal, uint64_t(std::llround(travel * 4)), mode_);
    const float* normal = Gaussian::Table().data();
    constexpr uint64_t kLane = (1u << Gaussian::kBits) - 1;
    float* n0 = noise_[0].data();
    float* n1 = noise_[1].data();
    float* n2 = noise_[2].data();
    for (uint32_t i = 0; i < n; ++i) {
      const uint64_t h = Hash(line, pass_.begin + i);
      n0[i] = normal[h & kLane];
      n1[i] = normal[(h >> 16) & kLane];
      n2[i] = normal[(h >> 32) & kLane];
    }
  }
  for (int c : channels_) {
    const float* in = filtered_[c].data();
    const float* a = a_[c].data();
    const float* b = b_[c].data();
    const uint16_t* gamma = gamma_[c].data();
    uint16_t* out = out_[c].data();
    int32_t* level = level_.data();
    if (noisy_) {
      const float* q1 = q1_[c].data();
      const float* q0 = q0_[c].data();
      const float* z = noise_[c].data();
      for (uint32_t i = 0; i < n; ++i) {
        const float sigma = std::sqrt(std::max(in[i] * q1[i] + q0[i], 0.0f));
        level[i] = int32_t(std::min(std::max(in[i] * a[i] + b[i] + sigma * z[i], 0.0f), 65535.0f));
      }
    } else {
      for (uint32_t i = 0; i < n; ++i)
        level[i] = int32_t(std::min(std::max(in[i] * a[i] + b[i], 0.0f), 65535.0f));
    }
    // Apart from the arithmetic above, so that it runs a vector at a time.
    if (straight_[c]) {
      for (uint32_t i = 0; i < n; ++i) out[i] = uint16_t(level[i]);
    } else {
      for (uint32_t i = 0; i < n; ++i) out[i] = gamma[level[i]];
    }
  }

  line_.clear();
  if (pass_.compressed && !pass_.wide) {
    bytes_.resize(n);
    for (int c : channels_) {
      for (uint32_t i = 0; i < n; ++i) bytes_[i] = uint8_t(out_[c][i] >> 8);
      EncodeRow(bytes_.data(), n, &line_);
    }
    return;
  }
  const size_t size = size_t(n) * channels_.size() * (pass_.wide ? 2 : 1);
  line_.resize(size);
  uint8_t* p = line_.data();
  const bool byPixel = pass_.colour && pass_.byPixel;
  if (pass_.wide) {
    if (byPixel) {
      for (uint32_t i = 0; i < n; ++i) {
        for (int c = 0; c < 3; ++c) {
          *p++ = uint8_t(out_[c][i] >> 8);
          *p++ = uint8_t(out_[c][i]);
        }
      }
    } else {
      for (int c : channels_) {
        const uint16_t* o = out_[c].data();
        for (uint32_t i = 0; i < n; ++i) {
          *p++ = uint8_t(o[i] >> 8);
          *p++ = uint8_t(o[i]);
        }
      }
    }
  } else if (byPixel) {
    const uint16_t* r = out_[0].data();
    const uint16_t* g = out_[1].data();
    const uint16_t* b = out_[2].data();
    for (uint32_t i = 0; i < n; ++i) {
      p[3 * i] = uint8_t(r[i] >> 8);
      p[3 * i + 1] = uint8_t(g[i] >> 8);
      p[3 * i + 2] = uint8_t(b[i] >> 8);
    }
  } else {
    for (int c : channels_) {
      const uint16_t* o = out_[c].data();
      for (uint32_t i = 0; i < n; ++i) *p++ = uint8_t(o[i] >> 8);
    }
  }
}

void ImageStream::Read(uint8_t* out, uint32_t n) {
  if (!prepared_) Prepare();
  while (n > 0) {
    if (lineAt_ < line_.size()) {
      const uint32_t chunk = uint32_t(std::min<size_t>(n, line_.size() - lineAt_));
      std::memcpy(out, line_.data() + lineAt_, chunk);
      lineAt_ += chunk;
      out += chunk;
      n -= chunk;
    } else if (next_ < pass_.lines) {
      MakeLine();
    } else {
      // Past the pass's last line.
      std::memset(out, 0, n);
      return;
    }
  }
}

}  // namespace emu
