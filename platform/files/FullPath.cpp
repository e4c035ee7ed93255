/*
 * Turns a file record into path text in a new handle and, independently of that, compares two
 * length-prefixed names byte by byte.
 */
#include "platform/files/FullPath.h"

#include <cstring>
#include <string>

#include "platform/memory/Memory.h"

OSErr FSpGetFullPath(const FSSpec* fss, SInt16* fullPathLength, Handle* fullPath) {
  if (!fss || !fullPathLength || !fullPath) return paramErr;
  *fullPath = nullptr;
  *fullPathLength = 0;
  const std::string path = vx::PathFromFSSpec(*fss);
  // The length is returned as an SInt16, so 0x7FFF bytes is the longest path that can be reported.
  if (path.empty() || path.size() > 0x7FFF) return fnfErr;
  Handle h = NewHandle(Size(path.size()));
  if (!h) return memFullErr;
  std::memcpy(*h, path.data(), path.size());
  *fullPath = h;
  *fullPathLength = SInt16(path.size());
  return noErr;
}

Boolean EqualString(ConstStr255Param str1, ConstStr255Param str2, Boolean caseSensitive, Boolean) {
  // Two null names are equal; a null and an empty name are not.
  if (!str1 || !str2) return str1 == str2;
  if (str1[0] != str2[0]) return false;
  for (int i = 1; i <= str1[0]; ++i) {
    unsigned char a = str1[i], b = str2[i];
    if (!caseSensitive) {
      if (a >= 'A' && a <= 'Z') a = static_cast<unsigned char>(a - 'A' + 'a');
      if (b >= 'A' && b <= 'Z') b = static_cast<unsigned char>(b - 'A' + 'a');
    }
    if (a != b) return false;
  }
  return true;
}
