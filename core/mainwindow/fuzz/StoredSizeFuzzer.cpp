// A stored output-size record from any bytes: the item made of it must keep
// its name within the record's field, and storing it again must give back
// the id, the sizes, the units and the purpose that were read, with the name
// cut to the field's 63 characters at most.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/advanced/AdvItems.h"
#include "core/mainwindow/CSimItem.h"
#include "core/mainwindow/tests/StoredSizeSwap.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SAdvItemDesc read;
  std::memset(&read, 0, sizeof read);
  std::memcpy(&read, data, std::min(size, sizeof read));
  read = StoredSizeToHost(read);

  COutputSizeItem* item = new COutputSizeItem(*reinterpret_cast<const SSimItemDesc*>(&read));
  item->SetPourType(read.pourType);
  Str255 name;
  item->GetItemName(name);
  const size_t kept = std::min<size_t>(read.name[0], 63);
  Check(name[0] == kept && std::memcmp(name + 1, read.name + 1, kept) == 0);

  unsigned char stored[sizeof(SAdvItemDesc) + 8];
  std::memset(stored, 0xA5, sizeof stored);
  item->Flatten(reinterpret_cast<SAdvItemDesc*>(stored));
  for (size_t i = sizeof(SAdvItemDesc); i < sizeof stored; ++i) Check(stored[i] == 0xA5);
  SAdvItemDesc again;
  std::memcpy(&again, stored, sizeof again);
  again = StoredSizeToHost(again);
  Check(again.itemID == read.itemID);
  Check(again.name[0] == kept && std::memcmp(again.name + 1, read.name + 1, kept) == 0);
  Check(std::memcmp(&again.value1, &read.value1, 8) == 0);
  Check(std::memcmp(&again.value2, &read.value2, 8) == 0);
  Check(again.value3.GetULong() == read.value3.GetULong());
  Check(again.pourType == read.pourType);
  Check(again.nameIndex == 0 && again.subItemMask == 0);
  CSimItem::Release();
  return 0;
}
