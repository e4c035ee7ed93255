// vxzoom: resamples a PNG file to a given size with the driver's resampler,
// so a person can look at a reduction or an enlargement.
#pragma once

#include <cstdio>
#include <string>

namespace vxzoom {

// Reads the PNG `in` (grey or RGB, 8 or 16 bits), scales it to width x
// height and writes the PNG `out` in the same layout. The output is written
// to a temporary file beside it and renamed, so a failure never leaves a
// damaged or half-written file in its place. Returns 0, or 1 with a message
// in `error`.
int Zoom(const std::string& in, long width, long height, const std::string& out,
         std::string& error);

// The same from an open stream, writing nothing: the reading and scaling
// half, for the fuzz target. Returns 0 or 1.
int ZoomStream(std::FILE* in, long width, long height, std::string& error);

// "640x480" -> 640, 480; false unless both are whole numbers from 1 to
// 2^24.
bool ParseSize(const char* text, long& width, long& height);

}  // namespace vxzoom
