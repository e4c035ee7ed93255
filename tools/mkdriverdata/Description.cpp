#include "tools/mkdriverdata/Description.h"

#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace mkdriverdata {

Description Description::FromFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw DescriptionError(path + ": cannot read");
  std::ostringstream text;
  text << in.rdbuf();
  return FromText(path, text.str());
}

Description Description::FromText(const std::string& name, const std::string& text) {
  Description d;
  d.name_ = name;
  int line = 1;
  size_t i = 0;
  while (i < text.size()) {
    char c = text[i];
    if (c == '\n') {
      ++line;
      ++i;
    } else if (std::isspace(static_cast<unsigned char>(c))) {
      ++i;
    } else if (c == '#') {
      while (i < text.size() && text[i] != '\n') ++i;
    } else if (c == '"') {
      Token t{"", true, line};
      ++i;
      while (i < text.size() && text[i] != '"') {
        if (text[i] == '\n') throw DescriptionError(name + ":" + std::to_string(line) + ": unterminated string");
        if (text[i] == '\\' && i + 1 < text.size()) ++i;
        t.text += text[i++];
      }
      if (i >= text.size()) throw DescriptionError(name + ":" + std::to_string(line) + ": unterminated string");
      ++i;
      d.tokens_.push_back(t);
    } else {
      Token t{"", false, line};
      while (i < text.size() && !std::isspace(static_cast<unsigned char>(text[i])) && text[i] != '#' &&
             text[i] != '"') {
        t.text += text[i++];
      }
      d.tokens_.push_back(t);
    }
  }
  return d;
}

void Description::Fail(const std::string& message) const {
  int line = tokens_.empty() ? 1 : (AtEnd() ? tokens_.back().line : tokens_[pos_].line);
  throw DescriptionError(name_ + ":" + std::to_string(line) + ": " + message);
}

bool Description::PeekWord(const std::string& word) const {
  return !AtEnd() && !Peek().quoted && Peek().text == word;
}

bool Description::PeekNumber() const {
  if (AtEnd() || Peek().quoted) return false;
  const std::string& t = Peek().text;
  size_t at = (t[0] == '-' || t[0] == '+') ? 1 : 0;
  return at < t.size() && (std::isdigit(static_cast<unsigned char>(t[at])) || t[at] == '.');
}

std::string Description::Word() {
  if (AtEnd()) Fail("unexpected end of the description");
  if (Peek().quoted) Fail("a word was expected, not a string");
  return tokens_[pos_++].text;
}

void Description::Expect(const std::string& word) {
  if (!PeekWord(word)) Fail("\"" + word + "\" was expected");
  ++pos_;
}

std::string Description::String() {
  if (AtEnd() || !Peek().quoted) Fail("a quoted string was expected");
  return tokens_[pos_++].text;
}

std::int64_t Description::Integer(std::int64_t low, std::int64_t high) {
  if (!PeekNumber()) Fail("a number was expected");
  const std::string& t = Peek().text;
  errno = 0;
  char* end = nullptr;
  long long v = std::strtoll(t.c_str(), &end, 0);
  if (errno || *end) Fail("\"" + t + "\" is not an integer");
  if (v < low || v > high) Fail(t + " is out of range " + std::to_string(low) + " to " + std::to_string(high));
  ++pos_;
  return v;
}

double Description::Real() {
  if (!PeekNumber()) Fail("a number was expected");
  const std::string& t = Peek().text;
  char* end = nullptr;
  double v = std::strtod(t.c_str(), &end);
  if (*end) Fail("\"" + t + "\" is not a number");
  ++pos_;
  return v;
}

void Bytes::Put(std::uint64_t value, int width) {
  for (int i = 0; i < width; ++i) {
    int shift = big_ ? 8 * (width - 1 - i) : 8 * i;
    data.push_back(std::uint8_t(value >> shift));
  }
}

void Bytes::PutF32(float v) {
  std::uint32_t bits;
  std::memcpy(&bits, &v, 4);
  Put(bits, 4);
}

void Bytes::PutF64(double v) {
  std::uint64_t bits;
  std::memcpy(&bits, &v, 8);
  Put(bits, 8);
}

void Bytes::PatchU32(size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) {
    int shift = big_ ? 8 * (3 - i) : 8 * i;
    data.at(at + i) = std::uint8_t(value >> shift);
  }
}

bool ReadValue(Description& d, Bytes& out) {
  struct Kind {
    const char* word;
    int width;
    std::int64_t low, high;
  };
  static const Kind kKinds[] = {
      {"u8", 1, 0, 0xFF},          {"i8", 1, -0x80, 0x7F},
      {"u16", 2, 0, 0xFFFF},       {"i16", 2, -0x8000, 0x7FFF},
      {"u32", 4, 0, 0xFFFFFFFFLL}, {"i32", 4, -0x80000000LL, 0x7FFFFFFF},
  };
  if (d.AtEnd() || d.Peek().quoted) return false;
  const std::string word = d.Peek().text;
  for (const Kind& k : kKinds) {
    if (word != k.word) continue;
    d.Word();
    if (!d.PeekNumber()) d.Fail(word + " needs at least one value");
    while (d.PeekNumber()) out.Put(std::uint64_t(d.Integer(k.low, k.high)), k.width);
    return true;
  }
  if (word == "f32" || word == "f64") {
    d.Word();
    if (!d.PeekNumber()) d.Fail(word + " needs at least one value");
    while (d.PeekNumber()) word == "f32" ? out.PutF32(float(d.Real())) : out.PutF64(d.Real());
    return true;
  }
  if (word == "ascii") {
    d.Word();
    out.PutText(d.String());
    return true;
  }
  if (word == "ramp16") {
    d.Word();
    const std::int64_t n = d.Integer(2, 65536);
    for (std::int64_t i = 0; i < n; ++i) out.Put(std::uint64_t(i * 65535 / (n - 1)), 2);
    return true;
  }
  if (word == "zero") {
    d.Word();
    out.Zero(size_t(d.Integer(0, 1 << 24)));
    return true;
  }
  return false;
}

void WriteFileAtomically(const std::string& path, const std::vector<std::uint8_t>& data) {
  std::string temp = path + ".tmp";
  std::FILE* f = std::fopen(temp.c_str(), "wb");
  if (!f) throw DescriptionError(path + ": cannot write: " + std::strerror(errno));
  bool ok = std::fwrite(data.data(), 1, data.size(), f) == data.size();
  ok = (std::fflush(f) == 0) && ok;
  ok = (fsync(fileno(f)) == 0) && ok;
  ok = (std::fclose(f) == 0) && ok;
  if (!ok || std::rename(temp.c_str(), path.c_str()) != 0) {
    std::remove(temp.c_str());
    throw DescriptionError(path + ": cannot write: " + std::strerror(errno));
  }
}

}  // namespace mkdriverdata
