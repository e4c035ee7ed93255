// The readable descriptions the driver's data files are made from: words,
// numbers and quoted strings separated by white space, "#" to the end of the
// line a comment. Faults throw DescriptionError as "file:line: message".
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace mkdriverdata {

class DescriptionError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct Token {
  std::string text;
  bool quoted = false;
  int line = 0;
};

class Description {
 public:
  // Reads a file; text is parsed as it stands when given (tests).
  static Description FromFile(const std::string& path);
  static Description FromText(const std::string& name, const std::string& text);

  bool AtEnd() const { return pos_ >= tokens_.size(); }
  // The next token without taking it; only when not at the end.
  const Token& Peek() const { return tokens_[pos_]; }
  bool PeekWord(const std::string& word) const;
  bool PeekNumber() const;

  std::string Word();
  void Expect(const std::string& word);
  std::string String();
  std::int64_t Integer(std::int64_t low, std::int64_t high);
  double Real();

  [[noreturn]] void Fail(const std::string& message) const;

 private:
  std::string name_;
  std::vector<Token> tokens_;
  size_t pos_ = 0;
};

// Little-endian (container) or big-endian (parameter files) byte output.
class Bytes {
 public:
  explicit Bytes(bool bigEndian) : big_(bigEndian) {}
  void Put(std::uint64_t value, int width);
  void PutF32(float v);
  void PutF64(double v);
  void PutText(const std::string& text) {
    for (char c : text) data.push_back(std::uint8_t(c));
  }
  void Zero(size_t count) { data.insert(data.end(), count, 0); }
  void Align(size_t to) {
    while (data.size() % to) data.push_back(0);
  }
  void PatchU32(size_t at, std::uint32_t value);
  std::vector<std::uint8_t> data;

 private:
  bool big_;
};

// Typed values of a description: "u8", "i8", "u16", "i16", "u32", "i32",
// "f32", "f64" followed by one or more numbers, "ascii" and a string (its
// bytes, no terminator), "zero" and a count, "ramp16" and a count (a linear
// table of that many 16-bit entries from 0 to 65535). Returns false when the next
// word is none of these.
bool ReadValue(Description& d, Bytes& out);

// Writes a file whole: through a temporary beside it, renamed into place,
// so a failure leaves the old file as it was.
void WriteFileAtomically(const std::string& path, const std::vector<std::uint8_t>& data);

}  // namespace mkdriverdata
