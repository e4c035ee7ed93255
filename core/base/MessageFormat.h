// Putting numbers and names into message templates. The templates are items
// of the framework's string lists, so they are checked before use: a
// template whose conversions do not take exactly the arguments given (in
// number and kind) is not used as a format, and every result is bounded by
// the buffer it goes to.
#pragma once

#include <cstddef>
#include <string>
#include <variant>
#include <vector>

#include "platform/MacTypes.h"

// The parameter of the messages that list numbers: count values.
struct SResParam {
  UInt32 count;
  const UInt32* values;
};

namespace vx {

// One argument of a message: an integer, a floating-point number or a text.
using MessageArg = std::variant<long long, double, std::string>;

// Formats a template with exactly these arguments: integer conversions (d i
// u o x X) take integers, floating-point ones (f F e E g G a A) numbers, s
// texts; flags, width, precision and length modifiers are allowed, '*', '$',
// n, p and c are not. False (out untouched) when the template does not fit
// the arguments. The result is cut to at most maxBytes bytes, never inside a
// UTF-8 character.
bool FormatMessage(const std::string& format, const std::vector<MessageArg>& args, size_t maxBytes,
                   std::string& out);

// A text cut to at most maxBytes bytes, never inside a UTF-8 character.
std::string CutText(const std::string& text, size_t maxBytes);

// Between length-prefixed and ordinary texts.
std::string TextOfPString(ConstStr255Param text);
void SetPString(const std::string& text, Str255 out);

}  // namespace vx

// Formats into text: at most 252 bytes including the terminating zero.
void SetString(char* text, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Fills the "%d" placeholders of a length-prefixed template (in text) from
// param's values, one per placeholder, and puts the result into text. When
// the template has another number of placeholders than param has values, it
// is rebuilt first: the text from the second placeholder up to the third
// repeats once per value missing, or is taken out once per value too many.
// A template that cannot be made to fit (fewer than three placeholders to
// rebuild from, or no values to read) is left as it is.
void SetParamToString(Str255 text, const SResParam* param);
