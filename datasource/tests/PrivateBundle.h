// A copy of the built data source bundle in a test's own folder. The source's
// single-instance guard is keyed by its bundle's path, so a test that loads a
// copy has a guard of its own and never waits for, or is refused by, another
// test process holding the built bundle's.
#pragma once

#include <sys/ipc.h>
#include <sys/shm.h>

#include <filesystem>
#include <string>

namespace dstest {

// The guard's key as the source makes it from its bundle's path.
inline key_t GuardKeyOf(const std::filesystem::path& bundle) {
  return ftok(std::filesystem::canonical(bundle).c_str(), 3);
}

// Copies the bundle's manifest, code and resources from `built` to `copy`.
// The key keeps only 16 bits of the copy's inode, so another process's copy
// can share it: such a copy is set aside in `folder` (its inode stays taken)
// and made again. False when no copy of a key of its own was made.
inline bool CopyPrivateBundle(const std::filesystem::path& built, const std::filesystem::path& copy,
                              const std::filesystem::path& folder) {
  namespace fs = std::filesystem;
  auto make = [&] {
    for (const char* part : {"Contents/Info", "Contents/MacOS", "Contents/Resources"}) {
      fs::create_directories((copy / part).parent_path());
      fs::copy(built / part, copy / part, fs::copy_options::recursive);
    }
  };
  make();
  for (int i = 0; i < 8 && shmget(GuardKeyOf(copy), 0, 0) != -1; ++i) {
    fs::rename(copy, folder / ("set-aside-" + std::to_string(i)));
    make();
  }
  return shmget(GuardKeyOf(copy), 0, 0) == -1;
}

}  // namespace dstest
