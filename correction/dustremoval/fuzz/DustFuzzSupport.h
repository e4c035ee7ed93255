// What the dust-removal fuzz targets share: a small frame run through the
// whole library from files in a scratch folder.
#pragma once

#include <unistd.h>

#include <string>
#include <vector>

#include "correction/dustremoval/tests/DustFixture.h"

namespace dustfuzz {

inline const std::string& Folder() {
  static const std::string folder = [] {
    char tmpl[] = "/tmp/vxdustfuzz-XXXXXX";
    const char* d = mkdtemp(tmpl);
    return std::string(d ? d : "/tmp");
  }();
  return folder;
}

// A frame's kind from one selector byte: resolution, inversion, channels and
// bits.
inline dusttest::FrameSpec SpecOf(UInt8 selector) {
  static const UInt32 kResolutions[] = {600, 1200, 2400, 4800};
  dusttest::FrameSpec frameSpec;
  frameSpec.dpi = kResolutions[selector & 3];
  frameSpec.inverted = (selector >> 2) & 1;
  frameSpec.channels = (selector & 8) ? 3 : 1;
  frameSpec.bits = (selector & 16) ? 16 : 8;
  return frameSpec;
}

// Runs the library on the two images with the container, in one pass and in
// bands; a status that claims success must leave a file of the same size.
inline void RunFrame(const tagDUST_IMAGE_INFO& vis, const std::vector<UInt8>& visible,
                     const tagDUST_IMAGE_INFO& ir, const std::vector<UInt8>& infrared,
                     const std::vector<UInt8>& container, UInt16 level) {
  const std::string vp = Folder() + "/vis", ip = Folder() + "/ir";
  for (UInt32 budget : {0x1400000u, 20000u}) {
    dusttest::WriteBytes(vp, visible);
    dusttest::WriteBytes(ip, infrared);
    FSSpec vs{}, is{};
    vx::FSSpecFromPath(vp, &vs);
    vx::FSSpecFromPath(ip, &is);
    const UInt8 status =
        Murl1Execute(&vs, &vis, &is, &ir, budget, container.data(), UInt32(container.size()),
                     dusttest::kProduct, level, 10, nullptr);
    if (status == kDustOK || status == kDustNoDefect || status == kDustNoInfrared) {
      if (dusttest::ReadBytes(vp).size() != visible.size()) __builtin_trap();
      if (dusttest::ReadBytes(ip) != infrared) __builtin_trap();
    }
  }
}

}  // namespace dustfuzz
