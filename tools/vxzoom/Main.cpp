// vxzoom in.png WxH out.png
#include <cstdio>
#include <string>

#include "tools/vxzoom/VxZoom.h"

int main(int argc, char** argv) {
  long width = 0, height = 0;
  if (argc != 4 || !vxzoom::ParseSize(argv[2], width, height)) {
    std::fprintf(stderr,
                 "usage: vxzoom in.png WIDTHxHEIGHT out.png\n"
                 "  scales a grey or RGB PNG (8 or 16 bits) to WIDTH x HEIGHT pixels\n");
    return 2;
  }
  std::string error;
  if (vxzoom::Zoom(argv[1], width, height, argv[3], error) != 0) {
    std::fprintf(stderr, "vxzoom: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
