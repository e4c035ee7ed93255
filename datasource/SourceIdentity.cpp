#include "datasource/SourceIdentity.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "datasource/SourceResources.h"
#include "platform/files/Files.h"
#include "platform/memory/Memory.h"
#include "platform/resources/Resources.h"

namespace {

// Writes text into a fixed field: cut to leave room for the terminating NUL,
// the rest zeroed.
void PutText(char (&field)[34], const std::string& text) {
  std::memset(field, 0, sizeof field);
  std::memcpy(field, text.data(), std::min(text.size(), sizeof field - 1));
}

// 0x12 reads as 12.
TW_UINT16 FromBcd(UInt8 b) { return TW_UINT16((b >> 4) * 10 + (b & 0x0F)); }

}  // namespace

void FillVersion(const UInt8* vers, size_t size, TW_VERSION& version) {
  version.MajorNum = size > 0 ? FromBcd(vers[0]) : 0;
  version.MinorNum = size > 1 ? FromBcd(vers[1]) : 0;
  UInt16 region = size > 5 ? UInt16(vers[4] << 8 | vers[5]) : 0;
  switch (region) {
    case 1:
      version.Language = TWLG_FRENCH;
      version.Country = TWCY_FRANCE;
      break;
    case 3:
      version.Language = TWLG_GERMAN;
      version.Country = TWCY_GERMANY;
      break;
    case 14:
      version.Language = TWLG_JAPANESE;
      version.Country = TWCY_JAPAN;
      break;
    default:
      version.Language = TWLG_ENGLISH;
      version.Country = TWCY_USA;
      break;
  }
  std::string info;
  if (size > 6)
    info.assign(reinterpret_cast<const char*>(vers + 7), std::min<size_t>(vers[6], size - 7));
  PutText(version.Info, info);
}

bool MakeIdentity(TW_IDENTITY& identity) {
  StSourceResources resources;
  Handle vers = resources.IsOpen() ? Get1Resource(Fcc("vers"), 1) : nullptr;
  FillVersion(vers ? reinterpret_cast<const UInt8*>(*vers) : nullptr,
              vers ? size_t(GetHandleSize(vers)) : 0, identity.Version);
  if (vers) ReleaseResource(vers);
  identity.ProtocolMajor = 1;
  identity.ProtocolMinor = 9;
  identity.SupportedGroups = DG_CONTROL | DG_IMAGE;
  PutText(identity.Manufacturer, sSelfManufacturer);
  PutText(identity.ProductFamily, sSelfProductFamily);
  Str255 product = {0};
  if (resources.IsOpen()) GetIndString(product, kProductNameList, 1);
  PutText(identity.ProductName, vx::ToString(product));
  // The driver's alerts carry the product's name, as its windows do.
  kit::SetAlertTitle(product[0] ? vx::ToString(product) : kBuiltInProductName);
  if (resources.IsOpen() && vers && product[0] != 0) return true;
  ReportResourceFailure(resources.ResourceFilePath());
  return false;
}
