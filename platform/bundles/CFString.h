// Strings as reference-counted objects, for the calls that take them (theme
// text). The text is held as UTF-8, the system script's encoding: every
// encoding a caller names is read and written as UTF-8 bytes.
#pragma once

#include <string>

#include "platform/MacTypes.h"
#include "platform/bundles/CFBase.h"

struct __CFString;
using CFStringRef = const __CFString*;
using CFAllocatorRef = const void*;
using CFIndex = long;
using CFStringEncoding = UInt32;

constexpr CFAllocatorRef kCFAllocatorDefault = nullptr;
constexpr CFStringEncoding kCFStringEncodingMacRoman = 0;
constexpr CFStringEncoding kCFStringEncodingUTF8 = 0x08000100;

// The encoding of the application's texts: UTF-8.
CFStringEncoding GetApplicationTextEncoding();

// Null for a null source.
CFStringRef CFStringCreateWithPascalString(CFAllocatorRef alloc, ConstStr255Param text,
                                           CFStringEncoding encoding);
CFStringRef CFStringCreateWithCString(CFAllocatorRef alloc, const char* text,
                                      CFStringEncoding encoding);
CFStringRef CFStringCreateWithBytes(CFAllocatorRef alloc, const UInt8* bytes, CFIndex count,
                                    CFStringEncoding encoding, Boolean isExternal);
// The length in bytes of the UTF-8 text.
CFIndex CFStringGetLength(CFStringRef text);
// Copies the text with a terminating NUL; false (and nothing written) when
// it does not fit.
Boolean CFStringGetCString(CFStringRef text, char* buffer, CFIndex size, CFStringEncoding encoding);
// Copies the text as a length-prefixed string of at most size - 1 bytes;
// false when it does not fit.
Boolean CFStringGetPascalString(CFStringRef text, StringPtr buffer, CFIndex size,
                                CFStringEncoding encoding);

namespace vx {
// The UTF-8 bytes of a string (null for a null or released one).
const std::string* StringBytes(CFStringRef text);
}  // namespace vx
