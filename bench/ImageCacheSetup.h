// The image objects' spool folder and pipeline, set up once per benchmark
// program in a folder of the system's temporary directory named for it.
#pragma once

#include <filesystem>
#include <string>

#include "core/image/CImage.h"
#include "core/image/UImage.h"
#include "platform/files/Files.h"

inline void SetUpBenchImageCache(const char* inFolder) {
  static const bool done = [inFolder] {
    std::string dir = std::filesystem::temp_directory_path().string() + "/" + inFolder;
    std::filesystem::create_directories(dir);
    CImage::InitializeImageCache(kVXVolume, vx::DirIDForPath(dir));
    UImage::Initialize();
    return true;
  }();
  (void)done;
}
