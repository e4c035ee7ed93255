// The parameter-database files, each described as its records in file
// order, every value big-endian:
//
//   file 6                  # the item of string lists 16060/16061 naming it
//     i16 8192 0 ...        # values as ReadValue takes them
//     ramp16 65536          # a linear 16-bit table of that many entries
//   end
#pragma once

#include <cstdint>
#include <vector>

#include "tools/mkdriverdata/Description.h"

namespace mkdriverdata {

struct ParamFile {
  int item = 0;
  std::vector<std::uint8_t> data;
};

std::vector<ParamFile> ReadParamFiles(Description& d);

}  // namespace mkdriverdata
