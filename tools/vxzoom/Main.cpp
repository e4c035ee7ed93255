// vxzoom in.png WxH out.png
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/vxzoom/VxZoom.h"

namespace {

const char kUsage[] =
    "usage: vxzoom in.png WIDTHxHEIGHT out.png\n"
    "  scales a grey or RGB PNG (8 or 16 bits) to WIDTH x HEIGHT pixels\n";

int Usage(const std::string& error) {
  std::fprintf(stderr, "vxzoom: %s\n%s", error.c_str(), kUsage);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) {
      std::fputs(kUsage, stdout);
      return 0;
    }
  }
  if (argc != 4) return Usage("three arguments, not " + std::to_string(argc - 1));
  long width = 0, height = 0;
  if (!vxzoom::ParseSize(argv[2], width, height))
    return Usage(std::string(argv[2]) + " is not a size WIDTHxHEIGHT (1 to 16777216 each)");
  std::string error;
  if (vxzoom::Zoom(argv[1], width, height, argv[3], error) != 0) {
    std::fprintf(stderr, "vxzoom: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
