// PNG in and out of the raster: pictures and icons are PNG files, and any
// port or window can be written as one for a person or a golden check.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/MacTypes.h"
#include "platform/quickdraw/Ports.h"

namespace kit {

// Decoded pixels: 8-bit R, G, B, A per pixel, rows packed.
struct PngImage {
  SInt32 width = 0;
  SInt32 height = 0;
  std::vector<UInt8> rgba;
};

// Decodes PNG bytes of any colour type and depth. False (with a message)
// for anything libpng refuses, or an image over 8192 pixels a side or 16M
// pixels in all.
bool DecodePNG(const UInt8* data, size_t size, PngImage& out, std::string* error = nullptr);

// Writes the port's pixels (any depth, through its colour table) as 8-bit
// RGB, atomically: a failure leaves no file. False (with a message) when
// the port has no pixels or the file cannot be written.
bool WritePNG(CGrafPtr port, const std::string& path, std::string* error = nullptr);
bool WritePNG(WindowRef window, const std::string& path, std::string* error = nullptr);
// RGB rows (3 bytes a pixel) as a PNG file, atomically.
bool WriteRGBPNG(const std::vector<UInt8>& rgb, SInt32 width, SInt32 height,
                 const std::string& path, std::string* error = nullptr);

// The virtual screen, white, with every visible window's content drawn in
// z-order (back to front).
bool WriteDesktopPNG(const std::string& path, std::string* error = nullptr);

// The port's pixels as packed RGB rows.
std::vector<UInt8> PortRGB(CGrafPtr port, SInt32* width, SInt32* height);

// When VELLUMIX_KIT_DUMP names a folder, writes the window there as the
// next numbered PNG ("0001-<title>.png"); the update pass calls it for each
// window it redrew.
void DumpWindow(WindowRef window);

}  // namespace kit
