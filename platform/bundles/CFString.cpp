#include "platform/bundles/CFString.h"

#include <cstring>
#include <string>

namespace {

class StringObject : public vx::CFObject {
 public:
  explicit StringObject(std::string text) : text(std::move(text)) {}
  std::string text;
};

CFStringRef Make(std::string text) {
  auto* object = vx::MakeObject<StringObject>(std::move(text));
  return reinterpret_cast<CFStringRef>(static_cast<CFTypeRef>(object));
}

}  // namespace

namespace vx {

const std::string* StringBytes(CFStringRef text) {
  if (!text) return nullptr;
  // Only strings are ever handed out as CFStringRef.
  return &static_cast<const StringObject*>(reinterpret_cast<CFTypeRef>(text))->text;
}

}  // namespace vx

CFStringEncoding GetApplicationTextEncoding() { return kCFStringEncodingUTF8; }

CFStringRef CFStringCreateWithPascalString(CFAllocatorRef, ConstStr255Param text,
                                           CFStringEncoding) {
  if (!text) return nullptr;
  return Make(std::string(reinterpret_cast<const char*>(text + 1), text[0]));
}

CFStringRef CFStringCreateWithCString(CFAllocatorRef, const char* text, CFStringEncoding) {
  return text ? Make(text) : nullptr;
}

CFStringRef CFStringCreateWithBytes(CFAllocatorRef, const UInt8* bytes, CFIndex count,
                                    CFStringEncoding, Boolean) {
  if (!bytes && count > 0) return nullptr;
  return Make(std::string(reinterpret_cast<const char*>(bytes), count > 0 ? size_t(count) : 0));
}

CFIndex CFStringGetLength(CFStringRef text) {
  const std::string* s = vx::StringBytes(text);
  return s ? CFIndex(s->size()) : 0;
}

Boolean CFStringGetCString(CFStringRef text, char* buffer, CFIndex size, CFStringEncoding) {
  const std::string* s = vx::StringBytes(text);
  if (!s || !buffer || CFIndex(s->size()) + 1 > size) return false;
  std::memcpy(buffer, s->c_str(), s->size() + 1);
  return true;
}

Boolean CFStringGetPascalString(CFStringRef text, StringPtr buffer, CFIndex size,
                                CFStringEncoding) {
  const std::string* s = vx::StringBytes(text);
  if (!s || !buffer || s->size() > 255 || CFIndex(s->size()) + 1 > size) return false;
  buffer[0] = UInt8(s->size());
  std::memcpy(buffer + 1, s->data(), s->size());
  return true;
}
