// The TWAIN identities a test host and the model source present.
#pragma once

#include <cstring>

#include "core/twain/Twain.h"

inline TW_IDENTITY HostIdentity(TW_UINT32 id, const char* product) {
  TW_IDENTITY i{};
  i.Id = id;
  i.ProtocolMajor = 1;
  i.ProtocolMinor = 9;
  std::strncpy(i.Manufacturer, "ORVEL", sizeof(TW_STR32) - 1);
  std::strncpy(i.ProductFamily, "Quillect", sizeof(TW_STR32) - 1);
  std::strncpy(i.ProductName, product, sizeof(TW_STR32) - 1);
  return i;
}
