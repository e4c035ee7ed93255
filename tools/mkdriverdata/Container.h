// The image-processing parameter container "VXIPPDEF", built from one
// description per module:
//
//   module 0x10100 [option N]          # the directory's module option, 0 by default
//     product "QLS-7100R" [option N]... [stamp N]  # one entry per option
//       <values>                       # the module's own sub-block
//     end
//     ...                              # more products
//   end
//
// The product name is padded with spaces to the 16 bytes the lookup compares;
// values are those of ReadValue, written little-endian. The container is
// little-endian throughout; blocks and sub-blocks start on 4-byte offsets.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/mkdriverdata/Description.h"

namespace mkdriverdata {

struct ProductBlock {
  std::string productId;  // 16 bytes
  std::uint16_t option = 0;
  std::uint32_t stamp = 0;
  std::vector<std::uint8_t> data;
};

struct ModuleBlock {
  std::uint32_t id = 0;
  std::uint16_t option = 0;
  std::vector<ProductBlock> products;
};

// Every module of one description (a file may describe several).
std::vector<ModuleBlock> ReadModules(Description& d);

// The container's bytes; modules in the order given (two with one id are a
// fault).
std::vector<std::uint8_t> BuildContainer(const std::vector<ModuleBlock>& modules);

// The 16-byte product id of a model name.
std::string ProductId(const std::string& name);

}  // namespace mkdriverdata
