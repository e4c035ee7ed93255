// Writes the fuzz target's first inputs: for every row of the descriptor
// table, the container the store answers to a get, as a host would send it
// back with MSG_SET.
#include <cstdio>
#include <cstring>
#include <string>

#include "core/twain/CapabilityStore.h"
#include "core/twain/TwException.h"
#include "core/twain/TwainMemory.h"
#include "core/twain/fuzz/CapabilityInput.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: capability_seeds FOLDER\n");
    return 2;
  }
  CCapMgr store;
  store.MakeCapability(CCapMgr::sCapDesc, CCapMgr::sNumOfCapDesc);
  for (UInt32 i = 0; i < CCapMgr::sNumOfCapDesc; ++i) {
    CCapability* capability = store.GetCapability(CCapMgr::sCapDesc[i].id, true);
    TW_CAPABILITY answer{};
    answer.Cap = static_cast<TW_UINT16>(CCapMgr::sCapDesc[i].id);
    try {
      capability->GetItem(&answer);
    } catch (const CTwException&) {
      continue;
    }
    TW_HANDLE block = GetCapContainer(&answer);
    const std::string path = std::string(argv[1]) + "/row" + std::to_string(i);
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
      const UInt16 header[2] = {static_cast<UInt16>(i), answer.ConType};
      std::fwrite(header, sizeof header, 1, f);
      std::fwrite(block, 1, TWHandleCapacity(block), f);
      std::fclose(f);
    }
    TWDisposeHandle(block);
  }
  return 0;
}
