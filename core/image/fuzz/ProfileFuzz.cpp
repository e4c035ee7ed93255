// Fuzz target: installed profile files of any bytes. The bytes are laid out
// as one profile in the local domain's profile folder; reading its
// descriptor, both searches and opening a colour world over it must end in
// a status, never in a read out of bounds, and leave no profile open.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "core/image/ColorMatching.h"

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const fs::path local = [] {
    fs::path p = fs::temp_directory_path() / ("vx-profile-fuzz-" + std::to_string(getpid()));
    fs::create_directories(p / "Library/ColorSync/Profiles");
    setenv("VELLUMIX_LOCAL_DOMAIN", p.c_str(), 1);
    setenv("XDG_DATA_HOME", (p / "user").c_str(), 1);
    return p;
  }();
  const char name[] = "fuzz.icc";
  std::ofstream(local / "Library/ColorSync/Profiles" / name, std::ios::binary)
      .write(reinterpret_cast<const char*>(data), std::streamsize(size));

  SCMMProfInfo info{};
  info.fileName[0] = sizeof name - 1;
  for (std::size_t i = 0; i + 1 < sizeof name; ++i) info.fileName[1 + i] = UInt8(name[i]);
  GetProfileNameAndHeader(&info, 0);
  for (UInt8 role : {kCMMSourceRole, kCMMDestinationRole}) CMCloseProfile(GetProfileReference(&info, role));
  CMWorldRef world = nullptr;
  if (cmm_Open(&info, nullptr, &world) == noErr) {
    UInt8 pixels[6 * 4] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    CWMatchBitmap(world, pixels, 4, 24);
    CWMatchBitmap(world, pixels, 4, 48);
    cmm_Close(world);
  }
  if (cmm_OpenProfileCount() != 0) std::abort();
  return 0;
}
