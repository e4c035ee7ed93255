#include "devicelibrary/Records.h"

#include <algorithm>
#include <cstring>

#include "usbdriver/ScannerIds.h"

namespace {

// The record is cleared first, so the text ends with a NUL inside its field.
void Text(char* field, size_t size, const char* text) {
  std::memcpy(field, text, std::min(std::strlen(text), size - 1));
}

}  // namespace

void FillScannerAbility(SCANNERABILITYEX* a, bool highSpeed) {
  std::memset(a, 0, sizeof *a);
  Text(a->vendor, sizeof a->vendor, "ORVEL");
  Text(a->identity, sizeof a->identity, kScannerIdentity);
  Text(a->firmware, sizeof a->firmware, "1.06");
  Text(a->connection, sizeof a->connection, highSpeed ? "USB2.0" : "USB1.1");
  Text(a->unknown, sizeof a->unknown, "UNKNOWN");
  Text(a->sensor, sizeof a->sensor, "Toshiba2400");
  a->capabilities = 0x80810000u;
  a->maxWidth = 20416;
  a->maxLength = 28064;
  a->fixed88[0] = 20416;
  a->fixed88[1] = 28064;
  a->opticalResolution = 2400;
  const uint16_t fixed94[] = {2400, 4800, 2400, 4800, 160, 136};
  std::memcpy(a->fixed94, fixed94, sizeof fixed94);
  const uint8_t fixed108[] = {0xC0, 0x91, 1, 1, 8, 1, 1, 8, 8};
  std::memcpy(a->fixed108, fixed108, sizeof fixed108);
  const uint16_t fixed128[] = {20416, 28064, 2400, 4800, 0x908E, 0x8001};
  std::memcpy(a->fixed128, fixed128, sizeof fixed128);
}

void FillDefaultScanParameters(SCANPARAMETER* p) {
  std::memset(p, 0, sizeof *p);
  p->xResolution = 2400;
  p->yResolution = 2400;
  p->width = 20416;
  p->length = 28064;
  p->pixels = 20416;
  p->lines = 28064;
  p->colorMode = 4;
  p->bitsPerPixel = 24;
  p->unused19 = 1;
  p->unused22 = 1;
  p->unused23 = 255;
  p->unused25 = 2;
}

bool IsValidGainRecord(const tagsAgParameter& g) {
  const struct {
    int min, max, first, last;
  } groups[] = {{0, 1, 2, 2}, {3, 4, 5, 5}, {6, 7, 8, 10}, {11, 12, 13, 15}, {16, 17, 18, 20}};
  for (int w = 0; w <= 20; ++w) {
    if (g.words[w] == 0) return false;
  }
  for (const auto& group : groups) {
    for (int w = group.first; w <= group.last; ++w) {
      if (g.words[w] < g.words[group.min] || g.words[w] > g.words[group.max]) return false;
    }
  }
  return true;
}
