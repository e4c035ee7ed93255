#include "tools/mkres/Lexer.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/HexDigit.h"

namespace mkres {
namespace {

bool IsWordStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool IsWordChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-';
}

// Length of the UTF-8 sequence starting at s[i], or 0 when it is not valid.
size_t Utf8Length(const std::string& s, size_t i) {
  auto b = static_cast<unsigned char>(s[i]);
  size_t n = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
  if (n == 0 || i + n > s.size()) return 0;
  for (size_t k = 1; k < n; ++k) {
    if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 0;
  }
  if (n == 2 && b < 0xC2) return 0;  // overlong
  return n;
}

}  // namespace

void Lexer::Fail(const std::string& message) const { throw CompileError{line_, message}; }

Token Lexer::Next() {
  for (;;) {
    while (pos_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[pos_]))) {
      if (text_[pos_] == '\n') ++line_;
      ++pos_;
    }
    if (pos_ < text_.size() && text_[pos_] == '#') {
      while (pos_ < text_.size() && text_[pos_] != '\n') ++pos_;
      continue;
    }
    break;
  }
  Token t;
  t.line = line_;
  if (pos_ >= text_.size()) return t;
  char c = text_[pos_];
  switch (c) {
    case '{':
      t.kind = TokenKind::LeftBrace;
      break;
    case '}':
      t.kind = TokenKind::RightBrace;
      break;
    case '[':
      t.kind = TokenKind::LeftBracket;
      break;
    case ']':
      t.kind = TokenKind::RightBracket;
      break;
    case ':':
      t.kind = TokenKind::Colon;
      break;
    case '\'':
    case '"':
      return Quoted(c);
    default:
      if (std::isdigit(static_cast<unsigned char>(c)) ||
          (c == '-' && pos_ + 1 < text_.size() &&
           std::isdigit(static_cast<unsigned char>(text_[pos_ + 1])))) {
        return NumberToken();
      }
      if (IsWordStart(c)) {
        size_t start = pos_;
        while (pos_ < text_.size() && IsWordChar(text_[pos_])) ++pos_;
        t.kind = TokenKind::Word;
        t.text = text_.substr(start, pos_ - start);
        return t;
      }
      Fail(std::string("unexpected character '") + c + "'");
  }
  t.text = std::string(1, c);
  ++pos_;
  return t;
}

Token Lexer::Quoted(char quote) {
  Token t;
  t.line = line_;
  t.kind = quote == '"' ? TokenKind::String : TokenKind::FourCharCode;
  ++pos_;
  for (;;) {
    if (pos_ >= text_.size() || text_[pos_] == '\n')
      Fail(quote == '"' ? "string not closed on its line" : "four-character code not closed");
    char c = text_[pos_];
    if (c == quote) {
      ++pos_;
      break;
    }
    if (c == '\\' && quote == '"') {
      if (pos_ + 1 >= text_.size()) Fail("escape at the end of the file");
      char e = text_[pos_ + 1];
      pos_ += 2;
      switch (e) {
        case '"':
        case '\\':
          t.text.push_back(e);
          break;
        case 'n':
          t.text.push_back('\n');
          break;
        case 'r':
          t.text.push_back('\r');
          break;
        case 't':
          t.text.push_back('\t');
          break;
        case 'x': {
          int hi = pos_ < text_.size() ? vx::HexDigit(text_[pos_]) : -1;
          int lo = pos_ + 1 < text_.size() ? vx::HexDigit(text_[pos_ + 1]) : -1;
          if (hi < 0 || lo < 0) Fail("\\x needs two hexadecimal digits");
          t.text.push_back(static_cast<char>(hi * 16 + lo));
          pos_ += 2;
          break;
        }
        default:
          Fail(std::string("unknown escape \\") + e);
      }
      continue;
    }
    size_t n = Utf8Length(text_, pos_);
    if (n == 0) Fail("text is not valid UTF-8");
    t.text.append(text_, pos_, n);
    pos_ += n;
  }
  if (t.kind == TokenKind::FourCharCode && t.text.size() != 4)
    Fail("a four-character code needs exactly 4 bytes, not '" + t.text + "'");
  return t;
}

Token Lexer::NumberToken() {
  Token t;
  t.line = line_;
  t.kind = TokenKind::Number;
  size_t start = pos_;
  bool negative = text_[pos_] == '-';
  if (negative) ++pos_;
  bool hex = text_.compare(pos_, 2, "0x") == 0 || text_.compare(pos_, 2, "0X") == 0;
  if (hex) pos_ += 2;
  size_t digits = pos_;
  while (pos_ < text_.size() && (hex ? std::isxdigit(static_cast<unsigned char>(text_[pos_]))
                                     : std::isdigit(static_cast<unsigned char>(text_[pos_]))))
    ++pos_;
  if (pos_ == digits) Fail("a number needs digits");
  if (!hex && pos_ + 1 < text_.size() && text_[pos_] == '.' &&
      std::isdigit(static_cast<unsigned char>(text_[pos_ + 1]))) {
    t.fraction = true;
    ++pos_;
    while (pos_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[pos_]))) ++pos_;
  }
  if (pos_ < text_.size() && IsWordChar(text_[pos_])) Fail("malformed number");
  t.text = text_.substr(start, pos_ - start);
  errno = 0;
  if (t.fraction) {
    t.value = std::strtod(t.text.c_str(), nullptr);
  } else {
    t.integer = std::strtoll(t.text.c_str(), nullptr, hex ? 16 : 10);
    if (errno == ERANGE) Fail("number out of range: " + t.text);
    t.value = static_cast<double>(t.integer);
  }
  return t;
}

std::string Quote(const std::string& bytes) {
  std::string out = "\"";
  for (size_t i = 0; i < bytes.size();) {
    auto c = static_cast<unsigned char>(bytes[i]);
    size_t n = Utf8Length(bytes, i);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20 || c == 0x7F || n == 0) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    } else {
      out.append(bytes, i, n);
      i += n;
      continue;
    }
    ++i;
  }
  return out + "\"";
}

}  // namespace mkres
