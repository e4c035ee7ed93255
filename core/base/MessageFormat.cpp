#include "core/base/MessageFormat.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace vx {

namespace {

// Widths and precisions beyond a message's length are refused: they could
// only ask for more than any message holds.
constexpr int kMaxFieldWidth = 255;

bool ReadNumber(const std::string& format, size_t& at, std::string& fileSpec) {
  int value = 0;
  while (at < format.size() && std::isdigit(static_cast<unsigned char>(format[at]))) {
    value = value * 10 + (format[at] - '0');
    if (value > kMaxFieldWidth) return false;
    fileSpec += format[at++];
  }
  return true;
}

template <typename T>
std::string Print(const std::string& fileSpec, T value) {
  int n = std::snprintf(nullptr, 0, fileSpec.c_str(), value);
  if (n <= 0) return {};
  std::string s(static_cast<size_t>(n) + 1, '\0');
  std::snprintf(s.data(), s.size(), fileSpec.c_str(), value);
  s.resize(static_cast<size_t>(n));
  return s;
}

}  // namespace

std::string CutText(const std::string& text, size_t maxBytes) {
  if (text.size() <= maxBytes) return text;
  size_t end = maxBytes;
  // Back up over continuation bytes to the start of the character cut.
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

bool FormatMessage(const std::string& format, const std::vector<MessageArg>& args, size_t maxBytes,
                   std::string& out) {
  std::string result;
  size_t next = 0;
  size_t i = 0;
  while (i < format.size()) {
    if (format[i] != '%') {
      result += format[i++];
      continue;
    }
    if (i + 1 < format.size() && format[i + 1] == '%') {
      result += '%';
      i += 2;
      continue;
    }
    size_t at = i + 1;
    std::string fileSpec = "%";
    while (at < format.size() && std::strchr("-+ #0", format[at]) && format[at] != '\0')
      fileSpec += format[at++];
    if (!ReadNumber(format, at, fileSpec)) return false;
    if (at < format.size() && format[at] == '.') {
      fileSpec += format[at++];
      if (!ReadNumber(format, at, fileSpec)) return false;
    }
    // Length modifiers are dropped: the argument's own kind decides the width.
    while (at < format.size() && std::strchr("hlLqjzt", format[at]) && format[at] != '\0') ++at;
    if (at >= format.size() || next >= args.size()) return false;
    char conversion = format[at];
    const MessageArg& arg = args[next++];
    if (std::strchr("di", conversion)) {
      const long long* v = std::get_if<long long>(&arg);
      if (!v) return false;
      result += Print(fileSpec + "ll" + conversion, *v);
    } else if (std::strchr("uoxX", conversion)) {
      const long long* v = std::get_if<long long>(&arg);
      if (!v) return false;
      result += Print(fileSpec + "ll" + conversion, static_cast<unsigned long long>(*v));
    } else if (std::strchr("fFeEgGaA", conversion)) {
      const double* v = std::get_if<double>(&arg);
      if (!v) return false;
      result += Print(fileSpec + conversion, *v);
    } else if (conversion == 's') {
      const std::string* v = std::get_if<std::string>(&arg);
      if (!v) return false;
      result += Print(fileSpec + 's', v->c_str());
    } else {
      return false;
    }
    i = at + 1;
  }
  if (next != args.size()) return false;
  out = CutText(result, maxBytes);
  return true;
}

std::string TextOfPString(ConstStr255Param text) {
  return text ? std::string(reinterpret_cast<const char*>(text + 1), text[0]) : std::string();
}

void SetPString(const std::string& text, Str255 out) {
  std::string cut = CutText(text, 255);
  out[0] = static_cast<unsigned char>(cut.size());
  std::memcpy(out + 1, cut.data(), cut.size());
}

}  // namespace vx

namespace {

// SetString's bound: 252 bytes with the terminating zero.
constexpr size_t kSetStringBytes = 252;

struct Placeholders {
  std::vector<size_t> at;  // where each "%d" starts
};

Placeholders FindPlaceholders(const std::string& text) {
  Placeholders p;
  for (size_t i = text.find("%d"); i != std::string::npos; i = text.find("%d", i + 2))
    p.at.push_back(i);
  return p;
}

// Makes the template hold count placeholders by repeating or taking out the
// text between its second and third; false when it cannot.
bool FitTemplate(std::string& text, size_t count) {
  Placeholders p = FindPlaceholders(text);
  if (p.at.size() == count) return true;
  if (p.at.size() < 3) return false;
  const std::string segment = text.substr(p.at[1], p.at[2] - p.at[1]);
  size_t n = p.at.size();
  while (n < count) {
    if (text.size() + segment.size() > 255) return false;
    text.insert(p.at[2], segment);
    ++n;
  }
  // A group comes out before the third placeholder, from the second on: so
  // the text after the last placeholder is kept whatever the count.
  while (n > count && n >= 3) {
    text.erase(p.at[1], segment.size());
    --n;
  }
  return n == count;
}

}  // namespace

void SetString(char* text, const char* format, ...) {
  if (!text) return;
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, kSetStringBytes, format, args);
  va_end(args);
}

void SetParamToString(Str255 text, const SResParam* param) {
  if (!text || !param || (param->count > 0 && !param->values)) return;
  std::string tmpl = vx::TextOfPString(text);
  if (!FitTemplate(tmpl, param->count)) return;
  std::vector<vx::MessageArg> args;
  for (UInt32 i = 0; i < param->count; ++i)
    args.emplace_back(static_cast<long long>(static_cast<SInt32>(param->values[i])));
  std::string filled;
  if (!vx::FormatMessage(tmpl, args, kSetStringBytes - 1, filled)) return;
  vx::SetPString(filled, text);
}
