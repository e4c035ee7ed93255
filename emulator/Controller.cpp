#include "emulator/Controller.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "emulator/Clock.h"
#include "emulator/EmulatorControl.h"
#include "emulator/Gpio.h"
#include "emulator/Trace.h"

namespace emu {

namespace {

constexpr uint8_t kDataPort = 0x24;
constexpr uint8_t kDroppedMarker = 0x84;

constexpr uint8_t kAutoReturn = 0x80, kMotorDirection = 0x40, kMove = 0x04, kScan = 0x02,
                  kMotorTest = 0x01;

}  // namespace

void Controller::PowerOn() {
  registers_.PowerOn();
  memory_.Clear();
  light_.PowerOn();
  lamps_.PowerOn();
  lamps_.Configure(settings_);
  scene_.Configure(settings_, nullptr);
  SetLamps(Now());
  pass_.Reset();
  stream_.Stop();
  statistics_ = LightModel::Statistics();
  measuredPass_ = measuredLines_ = 0;
  dropped_ = false;
  panelDown_ = false;
  lockHeld_ = lockForever_ = false;
  const uint32_t now = Now();
  carriage_.PowerOn(now);
  carriage_.Configure(settings_.carriage, settings_.returnMs, now);
  carriage_.SetAutoReturn(registers_.Written(0x02) & kAutoReturn, now);
}

void Controller::Configure(const ModelSettings& settings, std::vector<std::string>* errors) {
  Advance();
  settings_ = settings;
  light_.Configure(settings);
  lamps_.Configure(settings);
  stream_.Configure(settings);
  scene_.Configure(settings, errors);
  carriage_.Configure(settings.carriage, settings.returnMs, Now());
}

uint32_t Controller::MoveSteps() const {
  return uint32_t(registers_.Written(0x1B)) | uint32_t(registers_.Written(0x1C)) << 8;
}

double Controller::LineMs() const {
  const uint32_t counts =
      16 * (uint32_t(registers_.Written(0x09)) | uint32_t(registers_.Written(0x0A)) << 8);
  const int code = (registers_.Written(0x60) >> 4) & 3;
  const double megahertz = code == 0 ? 30.0 : code == 1 ? 15.0 : 24.0;
  return counts / (megahertz * 1000.0);
}

LightModel::Lights Controller::Lights() const {
  LightModel::Lights l;
  l.book = registers_.Written(0x29) & 0x10;
  l.film = registers_.Written(0x2A) & 0x10;
  l.infrared = registers_.Written(0x60) & 0x02;
  const uint32_t high = registers_.Written(0x2D);
  l.filmPwm = registers_.Written(0x2B) | ((high >> 4) & 3) << 8;
  l.bookPwm = registers_.Written(0x2C) | (high & 3) << 8;
  l.infraredPwm = registers_.Written(0x61) | (registers_.Written(0x63) & 3u) << 8;
  l.opticalBlack = registers_.Written(0x06) & 0x40;
  l.sensorPowered = gpio_.SensorPowered();
  const uint32_t now = Now();
  l.bookBrightness = lamps_.Brightness(Lamps::kFlatbed, now);
  l.filmBrightness = lamps_.Brightness(Lamps::kFilm, now);
  return l;
}

void Controller::SetLamps(uint32_t now) {
  lamps_.Set(Lamps::kFlatbed, registers_.Written(0x29) & 0x10, now);
  lamps_.Set(Lamps::kFilm, registers_.Written(0x2A) & 0x10, now);
  lamps_.Set(Lamps::kInfrared, registers_.Written(0x60) & 0x02, now);
}

ImageStream::Pass Controller::MakePass() const {
  const auto w = [this](uint8_t reg) { return uint32_t(registers_.Written(reg)); };
  ImageStream::Pass p;
  const uint32_t r05 = w(0x05), r01 = w(0x01), r06 = w(0x06);
  p.colour = (r05 & 3) == 1;  // line art is read as grey
  p.greyChannel = int(r05 >> 6);
  p.sensor2400 = ((r05 >> 3) & 3) == 1;
  p.reduced = r05 & 0x04;
  p.average = w(0x07) & 0x0F;
  p.byPixel = r01 & 0x20;
  p.blackShading = r01 & 0x10;
  p.whiteShading = r01 & 0x08;
  p.firstGamma = r01 & 0x40;
  p.secondGamma = r01 & 0x80;
  const uint32_t transfer = (r06 >> 4) & 3;
  p.wide = transfer == 3;
  p.compressed = transfer == 0;
  p.invert = r06 & 0x01;
  p.opticalBlack = r06 & 0x40;
  p.sensorPowered = gpio_.SensorPowered();
  p.begin = w(0x10) | (w(0x11) & 0x7F) << 8;
  p.pixels = w(0x12) | (w(0x13) & 0x7F) << 8;
  p.lines = MoveSteps();
  p.skip = w(0x20) & 0x0F;
  p.quarterSteps = ((w(0x20) >> 4) & 3) != 1;
  p.lineTime = 16 * (w(0x09) | w(0x0A) << 8);
  const LightModel::Lights l = Lights();
  for (int c = 0; c < 3; ++c) {
    p.black[c] = light_.BlackLevel(c);
    p.gain[c] = light_.Gain(c);
  }
  // The library lights one source at a time; the first lit one lights the
  // content.
  if (l.book) {
    p.light = Scene::Light::kReflective;
    for (int c = 0; c < 3; ++c) p.lit[c] = light_.BookLight(c, l);
  } else if (l.film) {
    p.light = Scene::Light::kFilm;
    for (int c = 0; c < 3; ++c) p.lit[c] = light_.FilmLight(c, l);
  } else if (l.infrared) {
    p.light = Scene::Light::kInfrared;
    for (int c = 0; c < 3; ++c) p.lit[c] = light_.InfraredLight(l);
  }
  p.travel = carriage_.Position();
  return p;
}

void Controller::Advance() {
  if (dropped_) return;
  const uint32_t now = Now();
  carriage_.Advance(now);
  pass_.Advance(now, settings_.stall);
  // The statistics registers describe the last line delivered.
  if (pass_.Lines() > 0 && (pass_.Serial() != measuredPass_ || pass_.Lines() != measuredLines_)) {
    const uint32_t pixels =
        uint32_t(registers_.Written(0x12)) | uint32_t(registers_.Written(0x13) & 0x7F) << 8;
    statistics_ = light_.Measure(Lights(), pixels);
    measuredPass_ = pass_.Serial();
    measuredLines_ = pass_.Lines();
  }
}

void Controller::Command(uint8_t before, uint8_t after, uint32_t now) {
  const auto rose = [&](uint8_t bit) { return (after & bit) && !(before & bit); };
  const auto fell = [&](uint8_t bit) { return !(after & bit) && (before & bit); };
  if ((after ^ before) & kAutoReturn) carriage_.SetAutoReturn(after & kAutoReturn, now);
  if (rose(kMotorTest) || fell(kMotorTest))
    carriage_.SetMotorTest(after & kMotorTest, MoveSteps(), now);
  if (rose(kMove)) carriage_.StartMove(MoveSteps(), after & kMotorDirection, now);
  if (rose(kScan)) {
    const uint32_t skip = registers_.Written(0x20) & 0x0F;
    pass_.Start(now, MoveSteps(), LineMs() * (skip + 1));
    stream_.Start(MakePass());
  }
  if (fell(kScan)) {
    pass_.Stop(now, settings_.stall);
    stream_.Stop();
  }
}

void Controller::WriteRegister(uint8_t reg, uint8_t value) {
  trace_.Add(kVxEmuRegisterWrite, reg, 0, 1, &value, 1, 0);
  if (reg == kDataPort) {
    memory_.Write(&value, 1);
    return;
  }
  Advance();
  const uint8_t before = registers_.Written(reg);
  registers_.Store(reg, value);
  if (reg >= 0x21 && reg <= 0x23) {
    memory_.Latch(uint32_t(registers_.Written(0x21)) | uint32_t(registers_.Written(0x22)) << 8 |
                  uint32_t(registers_.Written(0x23)) << 16);
    // An address latched: the data port serves the memory again.
    stream_.Stop();
  }
  if (dropped_) return;
  if (reg == 0x29 || reg == 0x2A || reg == 0x60) SetLamps(Now());
  if (reg == 0x02) Command(before, value, Now());
  if (reg == 0x26) light_.WriteFrontEnd(registers_.Written(0x25), value);
}

uint8_t Controller::ReadRegister(uint8_t reg) {
  uint8_t value;
  if (reg == kDataPort) {
    memory_.Read(&value, 1);
  } else {
    value = PeekRegister(reg);
  }
  trace_.Add(kVxEmuRegisterRead, reg, 0, 1, &value, 1, 0);
  return value;
}

uint8_t Controller::PeekRegister(uint8_t reg) {
  if (reg == kDataPort) {
    uint8_t b;
    memory_.Peek(memory_.Pointer(), &b, 1);
    return b;
  }
  if (reg == 0x04 && dropped_) return kDroppedMarker;
  Advance();
  const uint8_t state = RegisterFile::StateBits(reg);
  return static_cast<uint8_t>((registers_.Written(reg) & ~state) | (State(reg) & state));
}

uint32_t Controller::CarriagePosition() {
  Advance();
  return carriage_.Position();
}

uint8_t Controller::State(uint8_t reg) const {
  const uint32_t lines = dropped_ ? 0 : pass_.Lines() > 0x1FFF ? 0x1FFF : pass_.Lines();
  const LightModel::Statistics& s = statistics_;
  const uint8_t channel = registers_.Written(0x30) < 3 ? registers_.Written(0x30) : 0;
  switch (reg) {
    case 0x02:
      return uint8_t((carriage_.MoveRunning() ? 0 : kMove) | (pass_.Scanning() ? kScan : 0));
    case 0x03:
      return uint8_t(0x10 | (carriage_.AtHome() ? 0x08 : 0));  // front end ready
    case 0x17:
    case 0x19:
      return uint8_t(lines);
    case 0x18:
    case 0x1A:
      return uint8_t(lines >> 8);
    case 0x2B:  // lamp on-time counters: whole minutes lit
      return lamps_.Minutes(Lamps::kFlatbed, Now());
    case 0x2C:
      return lamps_.Minutes(Lamps::kFilm, Now());
    case 0x2E:  // panel button, active low; bit 1 set: no film adapter
      return uint8_t((panelDown_ ? 0 : 0x01) | (settings_.adapter ? 0 : 0x02));
    case 0x31:
      return uint8_t((s.sum[channel] & 0x3F) << 2);
    case 0x32:
      return uint8_t(s.sum[channel] >> 6);
    case 0x33:
      return uint8_t(s.sum[channel] >> 14);
    case 0x34:
      return uint8_t(s.max[channel]);
    case 0x35:
      return uint8_t(s.max[channel] >> 8);
    case 0x36:
      return uint8_t(s.min[channel]);
    case 0x37:
      return uint8_t(s.min[channel] >> 8);
    case 0x38:
      return uint8_t(s.maxStep[channel]);
    case 0x39:
      return uint8_t(s.maxStep[channel] >> 8);
    case 0x64:
      return LockSensorLocked() ? 0x00 : 0x40;  // bit 6 clear while locked
    default:
      return 0x00;
  }
}

bool Controller::LockSensorLocked() const {
  if (carriage_.Locked() || lockForever_) return true;
  return lockHeld_ && int32_t(lockUntil_ - Now()) > 0;
}

void Controller::HoldLock(uint32_t ms) {
  lockForever_ = ms == 0xFFFFFFFFu;
  lockHeld_ = ms != 0 && !lockForever_;
  lockUntil_ = Now() + TicksFor(ms);
}

namespace {

constexpr double kFilmBeginShift = 46;

}  // namespace

bool Controller::Reference(const VxEmuReference& q, uint16_t* out, Scene::Light light) {
  if (q.xResolution == 0 || q.yResolution == 0 || q.xResolution > 2400 || q.yResolution > 4800)
    return false;
  const bool colour = q.channel < 0;
  std::vector<int> channels;
  if (colour)
    channels = {0, 1, 2};
  else
    channels = {std::clamp(int(q.channel), 0, 2)};
  const uint8_t r01 = registers_.Written(0x01);
  std::vector<uint16_t> gamma[3];
  for (int c : channels)
    ImageStream::GammaTable(memory_, c, r01 & 0x40, r01 & 0x80, registers_.Written(0x06) & 0x01,
                            &gamma[c]);

  // Across, the pixels' centres as sensor positions; along, the glass rows.
  // Each takes the scene over its footprint through the lens, as a pass
  // does (Optics.h).
  const double sx = 2400.0 / q.xResolution, sy = 2400.0 / q.yResolution;
  std::vector<double> centres(q.pixels);
  // A film pass begins 46 positions further left than a flatbed pass of the
  // same area (the device library's film begin pixel): its area names film
  // x = left - 6768 directly.
  const double shift = light == Scene::Light::kReflective ? 0 : -kFilmBeginShift;
  for (uint32_t i = 0; i < q.pixels; ++i)
    centres[i] = q.left + (i + 0.5) * sx + scene_.GlassLeft() + shift;
  const Taps across = MakeTaps(centres, sx, settings_.psf, settings_.idealOptics);
  const Scene::Positions at = scene_.Place(across.cells);
  std::vector<uint16_t> cells[3];
  for (auto& c : cells) c.resize(across.cells.size());
  std::vector<double> scene[3];
  for (auto& c : scene) c.resize(q.pixels);
  const double scale = q.white / 65535.0;
  for (uint32_t k = 0; k < q.lines; ++k) {
    for (auto& c : scene) std::fill(c.begin(), c.end(), 0.0);
    for (const Tap& row :
         SampleTaps(q.top + (k + 0.5) * sy, sy, settings_.psf, settings_.idealOptics)) {
      scene_.Row(light, row.cell, at, cells[0].data(), cells[1].data(), cells[2].data());
      for (int c : channels) {
        for (size_t t = 0; t < across.index.size(); ++t) {
          for (uint32_t i = 0; i < q.pixels; ++i)
            scene[c][i] += double(row.weight) * across.weight[t][i] * cells[c][across.index[t][i]];
        }
      }
    }
    for (uint32_t i = 0; i < q.pixels; ++i) {
      for (int c : channels) {
        const long v = std::lround(float(scene[c][i]) * scale);
        *out++ = gamma[c][size_t(std::clamp(v, 0L, 65535L))];
      }
    }
  }
  return true;
}

void Controller::ReadData(uint8_t* out, uint32_t n) {
  if (stream_.Active() && !dropped_)
    stream_.Read(out, n);
  else
    memory_.Read(out, n);
}

void Controller::WriteData(const uint8_t* in, uint32_t n) { memory_.Write(in, n); }

}  // namespace emu
