/*
 * Turns settings text into a filled Settings. SettingsText fetches the text from the environment
 * or a file; ParseSettings cuts it into words and hands each key and value to Apply, which passes
 * keys it does not know on to ApplyModel. Parsing starts from the defaults and applies words in
 * order, so a later pair overrides an earlier one with the same key. The value parsers write their
 * result only once the whole value is accepted, so a rejected pair changes no setting and its word
 * lands in errors.
 */
#include "emulator/Settings.h"

#include <cstdlib>
#include <vector>

#include "platform/files/Files.h"
#include "usbdriver/ScannerIds.h"

namespace emu {

namespace {

// The message for an oversized file in SettingsText spells this limit out as 64 KB, so change both
// together.
constexpr size_t kMaxSettingsFile = 64 * 1024;

// A whole decimal or 0x-prefixed hexadecimal number no larger than max.
bool Number(const std::string& s, uint32_t max, uint32_t* out) {
  // More than two characters are needed, so a bare "0x" is read as decimal and fails at the 'x'. A
  // leading zero alone does not mean octal: "010" is 10.
  const bool hex = s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X');
  const std::string digits = hex ? s.substr(2) : s;
  // Ten digits, even hexadecimal ones, stay below 2^40, so the 64-bit sum cannot wrap before it is
  // compared with max.
  if (digits.empty() || digits.size() > 10) return false;
  uint64_t v = 0;
  for (char c : digits) {
    int d;
    if (c >= '0' && c <= '9')
      d = c - '0';
    else if (hex && c >= 'a' && c <= 'f')
      d = c - 'a' + 10;
    else if (hex && c >= 'A' && c <= 'F')
      d = c - 'A' + 10;
    else
      return false;
    v = v * (hex ? 16 : 10) + static_cast<uint64_t>(d);
  }
  if (v > max) return false;
  *out = static_cast<uint32_t>(v);
  return true;
}

// Three numbers "r,g,b", each no larger than max.
bool Triple(const std::string& s, uint32_t max, std::array<uint32_t, 3>* out) {
  std::array<uint32_t, 3> v{};
  size_t start = 0;
  for (int i = 0; i < 3; ++i) {
    const size_t comma = s.find(',', start);
    // The first two numbers must be followed by a comma and the third must not, so "1,2" and
    // "1,2,3,4" both fail.
    if ((i < 2) != (comma != std::string::npos)) return false;
    if (!Number(s.substr(start, comma == std::string::npos ? std::string::npos : comma - start),
                max, &v[i]))
      return false;
    start = comma + 1;
  }
  *out = v;
  return true;
}

// A decimal fraction "12" or "0.75", no larger than max.
bool Decimal(const std::string& s, double max, double* out) {
  const size_t dot = s.find('.');
  const std::string whole = s.substr(0, dot);
  const std::string part = dot == std::string::npos ? "" : s.substr(dot + 1);
  // Either side of the dot may be missing but not both, and the next check also refuses a bare
  // trailing dot: ".75" passes, "." and "12." do not. A sign fails the digit tests, so results are
  // never negative.
  if ((whole.empty() && part.empty()) || whole.size() > 6 || part.size() > 6) return false;
  if (dot != std::string::npos && part.empty()) return false;
  double v = 0, scale = 1;
  for (char c : whole) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  for (char c : part) {
    if (c < '0' || c > '9') return false;
    // Each digit weighs a tenth of the one before: "0.75" adds 7 * 0.1, then 5 * 0.01.
    scale /= 10;
    v += (c - '0') * scale;
  }
  if (v > max) return false;
  *out = v;
  return true;
}

// "on", "off" or a strength (a decimal no larger than max).
bool Strength(const std::string& value, double max, bool* on, double* strength) {
  // The words set only the switch and leave *strength as the caller had it; a number sets both,
  // and 0 switches off.
  if (value == "on" || value == "off") {
    *on = value == "on";
    return true;
  }
  double v = 0;
  if (!Decimal(value, max, &v)) return false;
  *on = v > 0;
  *strength = v;
  return true;
}

bool Switch(const std::string& value, const char* on, const char* off, bool* out) {
  if (value != on && value != off) return false;
  *out = value == on;
  return true;
}

bool ApplyModel(const std::string& key, const std::string& value, ModelSettings* m) {
  uint32_t n = 0;
  if (key == "return") {
    if (!Number(value, 600000, &n)) return false;
    m->returnMs = n;
    return true;
  }
  if (key == "carriage") {
    if (value == "free")
      m->carriage = ModelSettings::Carriage::kFree;
    else if (value == "stuck")
      m->carriage = ModelSettings::Carriage::kStuck;
    else if (value == "locked")
      m->carriage = ModelSettings::Carriage::kLocked;
    else
      return false;
    return true;
  }
  if (key == "adapter") return Switch(value, "on", "off", &m->adapter);
  if (key == "lamp") {
    if (value != "ok" && value != "dead" && value != "flicker") return false;
    // Both flags are written each time, so a later "ok" clears an earlier "dead" or "flicker".
    m->bookLampDead = value == "dead";
    m->bookLampFlickers = value == "flicker";
    return true;
  }
  if (key == "filmlamp") {
    if (value != "ok" && value != "dead" && value != "dim") return false;
    m->filmLampDead = value == "dead";
    m->filmLampDim = value == "dim";
    return true;
  }
  if (key == "warmup") {
    if (!Number(value, 600000, &n)) return false;
    m->warmupMs = n;
    return true;
  }
  if (key == "mark") {
    // The border must show in lines 1 to 4 and turn bright within the
    // strip the library reads.
    const size_t comma = value.find(',');
    uint32_t w = 0, l = 0;
    if (comma == std::string::npos || !Number(value.substr(0, comma), 200, &w) ||
        !Number(value.substr(comma + 1), 188, &l) || w < 2 || l < 8)
      return false;
    m->markWidth = w;
    m->markLine = l;
    return true;
  }
  if (key == "glass" || key == "film") {
    if (value.empty()) return false;
    (key == "glass" ? m->glassPath : m->filmPath) = value;
    return true;
  }
  if (key == "glassdpi" || key == "filmdpi") {
    // Number has no lower bound, so a resolution of zero is refused here.
    if (!Number(value, 4800, &n) || n == 0) return false;
    (key == "glassdpi" ? m->glassDpi : m->filmDpi) = n;
    return true;
  }
  if (key == "stall") return Switch(value, "on", "off", &m->stall);
  if (key == "black") return Triple(value, 0xFFFF, &m->black);
  if (key == "white") return Triple(value, 0xFFFF, &m->white);
  if (key == "filmwhite") return Triple(value, 0xFFFF, &m->filmWhite);
  if (key == "noise") {
    bool on = true;
    if (!Switch(value, "on", "off", &on)) return false;
    m->noise = on;
    return true;
  }
  if (key == "electrons") {
    // Parsed into a local first because Decimal accepts 0, which must not reach the field.
    double v = 0;
    if (!Decimal(value, 100000, &v) || v <= 0) return false;
    m->electrons = v;
    return true;
  }
  if (key == "readnoise") return Decimal(value, 10000, &m->readNoise);
  if (key == "prnu") return Strength(value, 20, &m->fixedPattern, &m->prnuPercent);
  if (key == "dsnu") return Decimal(value, 10000, &m->dsnu);
  if (key == "optics") {
    if (value != "real" && value != "ideal") return false;
    m->idealOptics = value == "ideal";
    return true;
  }
  if (key == "psf") return Decimal(value, 20, &m->psf);
  if (key == "dust") return Number(value, 1000, &m->dust);
  if (key == "guide") {
    if (value == "off") {
      // 256 is one above what the triple below accepts, so only "off" can produce this marker.
      m->guide = {256, 0, 0};
      return true;
    }
    return Triple(value, 255, &m->guide);
  }
  if (key == "grain") {
    bool on = true;
    double strength = m->grainPercent;
    if (!Strength(value, 50, &on, &strength)) return false;
    // Grain has no switch of its own, so off is stored as strength 0. "on" restores 4 percent even
    // after an earlier pair chose another strength; this repeats the default in ModelSettings.
    m->grainPercent = on ? (value == "on" ? 4.0 : strength) : 0.0;
    return true;
  }
  if (key == "seed") return Number(value, 0xFFFFFFFFu, &m->seed);
  if (key == "irshift") {
    // Signed pixels and lines, each within 240 (a tenth of an inch).
    const size_t comma = value.find(',');
    if (comma == std::string::npos) return false;
    int32_t v[2] = {0, 0};
    const std::string parts[2] = {value.substr(0, comma), value.substr(comma + 1)};
    for (int i = 0; i < 2; ++i) {
      // The sign is taken off here because Number reads digits only: "-5,12" gives -5 and 12,
      // while a lone "-" leaves an empty string and fails.
      const bool negative = !parts[i].empty() && parts[i][0] == '-';
      uint32_t magnitude = 0;
      if (!Number(negative ? parts[i].substr(1) : parts[i], 240, &magnitude)) return false;
      v[i] = negative ? -int32_t(magnitude) : int32_t(magnitude);
    }
    m->irShiftX = v[0];
    m->irShiftY = v[1];
    return true;
  }
  if (key == "irwhite") {
    if (!Number(value, 0xFFFF, &n)) return false;
    m->irWhite = n;
    return true;
  }
  return false;
}

bool Apply(const std::string& key, const std::string& value, Settings* s) {
  uint32_t n = 0;
  if (key == "speed") {
    if (value != "high" && value != "full") return false;
    s->fullSpeed = value == "full";
    return true;
  }
  if (key == "clock") {
    if (value == "virtual")
      s->clock = Settings::Clock::kVirtual;
    else if (value == "real")
      s->clock = Settings::Clock::kReal;
    else
      return false;
    return true;
  }
  if (key == "trace") {
    if (value != "on" && value != "off") return false;
    s->trace = value == "on";
    return true;
  }
  if (key == "vendor" || key == "product") {
    // The 16-bit limit keeps the cast below from dropping bits.
    if (!Number(value, 0xFFFF, &n)) return false;
    (key == "vendor" ? s->vendor : s->product) = static_cast<uint16_t>(n);
    return true;
  }
  if (key == "fail" || key == "disconnect" || key == "shortread" || key == "drop") {
    if (!Number(value, 0xFFFFFFFFu, &n)) return false;
    (key == "fail"         ? s->failAt
     : key == "disconnect" ? s->disconnectAt
     : key == "drop"       ? s->dropAt
                           : s->shortReadAt) = n;
    return true;
  }
  if (key == "badram") {
    const size_t colon = value.find(':');
    // Without a colon the mask stays 0x01, so "badram=0x1000" selects bit 0 at that address;
    // "badram=0x1000:0x80" selects bit 7. A mask of 0 is refused because it would select no bit.
    uint32_t address = 0, mask = 0x01;
    if (!Number(value.substr(0, colon), 0xFFFFFF, &address)) return false;
    if (colon != std::string::npos && (!Number(value.substr(colon + 1), 0xFF, &mask) || mask == 0))
      return false;
    s->badMemory = true;
    s->badAddress = address;
    s->badMask = static_cast<uint8_t>(mask);
    return true;
  }
  return ApplyModel(key, value, &s->model);
}

}  // namespace

// These two fields have no initialiser in the struct, so they would be indeterminate without this
// constructor.
Settings::Settings() : vendor(kScannerUsbVendor), product(kScannerUsbProduct) {}

Settings ParseSettings(const std::string& text, std::vector<std::string>* errors) {
  Settings s;
  std::string word;
  bool comment = false;
  // Ends the current word and applies it. Empty words are skipped, so runs of separators do no
  // harm.
  auto flush = [&] {
    if (word.empty()) return;
    // Splits at the first '=', so a value may itself contain one. There is no quoting: a path with
    // a space, ';' or '#' is cut there.
    const size_t eq = word.find('=');
    if (eq == std::string::npos || !Apply(word.substr(0, eq), word.substr(eq + 1), &s)) {
      if (errors) errors->push_back(word);
    }
    word.clear();
  };
  for (char c : text) {
    // Must come before the skip below, or a comment would swallow the rest of the text.
    if (c == '\n') comment = false;
    if (comment) continue;
    if (c == '#') {
      comment = true;
      // A '#' also ends the word it touches, so "seed=5#x" still sets the seed to 5.
      flush();
    } else if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ';') {
      flush();
    } else {
      word += c;
    }
  }
  // The last word may have no separator after it.
  flush();
  return s;
}

std::string SettingsText(std::vector<std::string>* errors) {
  const char* v = std::getenv("VELLUMIX_EMULATOR");
  if (!v || !*v) return {};
  std::string value(v);
  // Any '=' marks the value as settings text, so a file whose path contains one cannot be named
  // this way.
  if (value.find('=') != std::string::npos) return value;
  // Only a regular file, and a small one: never a folder or a device.
  std::vector<UInt8> bytes;
  const OSErr err = vx::files::ReadWholeFile(value, &bytes, kMaxSettingsFile);
  // This error is reported as the size limit being exceeded, apart from other read failures. Both
  // return empty text, which parses to the defaults, so errors is the caller's only sign of the
  // failure.
  if (err == memFullErr) {
    if (errors) errors->push_back("settings file larger than 64 KB " + value);
    return {};
  }
  if (err != noErr) {
    if (errors) errors->push_back("unreadable settings file (not a regular file?) " + value);
    return {};
  }
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace emu
