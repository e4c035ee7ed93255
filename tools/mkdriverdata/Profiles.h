// The ICC profiles the driver ships, made with LittleCMS as version 2
// matrix/curve RGB profiles:
//
//   profile 5 scanner "Quillect 7100R Reflective"   # item, class, description
//     white 0.3127 0.3290            # chromaticities (x y) of the white point
//     red 0.64 0.33                  # and of the three primaries
//     green 0.30 0.60
//     blue 0.15 0.06
//     curve srgb                     # or: curve gamma 1.8
//   end
//
// "scanner" makes an input-class ("scnr") profile, "display" a
// monitor-class ("mntr") one. The header's date is fixed so that a profile
// made again is byte for byte the same, and a saved profile descriptor
// still matches it exactly.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/mkdriverdata/Description.h"

namespace mkdriverdata {

struct ProfileDescription {
  int item = 0;
  bool display = false;
  std::string description;
  double white[2] = {0.3127, 0.3290};
  double primaries[3][2] = {{0.64, 0.33}, {0.30, 0.60}, {0.15, 0.06}};
  bool srgbCurve = true;
  double gamma = 2.2;
};

std::vector<ProfileDescription> ReadProfiles(Description& d);
std::vector<std::uint8_t> BuildProfile(const ProfileDescription& p);

}  // namespace mkdriverdata
