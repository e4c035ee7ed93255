// The window's control pass is built; the one step still to come that each
// pass reaches, its automatic-tone check (has the crop changed, then is the
// automatic tone available), stands in a list of reached operations as one
// mark named after the pass.
#pragma once

#include <string>
#include <vector>

inline std::vector<std::string> WithControlPassMarked(const std::vector<std::string>& reached) {
  std::vector<std::string> out;
  for (size_t n = 0; n < reached.size(); ++n) {
    if (reached[n] == "CVellumixUI::IsStadCropChanged" && n + 1 < reached.size() &&
        reached[n + 1] == "CVellumixUI::IsStadAvailable") {
      out.push_back("CVellumixUI::UpdateControls");
      ++n;
      continue;
    }
    out.push_back(reached[n]);
  }
  return out;
}
