// The image cache of the image tests: a scratch folder of its own per test.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/base/BundleResources.h"
#include "core/base/DriverFiles.h"
#include "core/image/CImage.h"
#include "core/image/ImageModules.h"
#include "core/twain/CIop.h"
#include "platform/files/Files.h"
#include "platform/tests/FileTestSupport.h"

namespace imagetest {

class ImageCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = vxtest::ScratchFolder();
    dirID = vx::DirIDForPath(folder);
    CImage::InitializeImageCache(kVXVolume, dirID);
  }
  void TearDown() override { CImage::ReleaseImageCache(); }

  std::string SpoolPath(const CImage& image) const { return vx::PathFromFSSpec(image.GetSpoolSpec()); }
  static long FileSize(const std::string& path) {
    std::error_code ec;
    auto n = std::filesystem::file_size(path, ec);
    return ec ? -1 : long(n);
  }

  std::string folder;
  SInt32 dirID = 0;
};

// The controller the driver's files are found through.
class TestIop : public CIop {
 public:
  SInt16 GetFolderMdata(SInt16*, SInt32*) override { return -1; }
  OSErr Initialize() override { return noErr; }
  OSErr SetupCapabilities() override { return noErr; }
  void CloseDriver() override {}
};

// A scratch local domain whose driver folder holds a block-selection
// threshold file, with the framework's resources current and a controller,
// and a parameter container without modules: what the image's modules are
// handed.
class DriverTest : public ImageCacheTest {
 protected:
  void SetUp() override {
    savedDomain_ = std::getenv("VELLUMIX_LOCAL_DOMAIN");
    local_ = std::filesystem::path(std::getenv("VELLUMIX_TEST_ROOT")) / "local";
    driverFolder = local_ / "Library/Preferences/Quillect 7100R";
    std::filesystem::create_directories(driverFolder);
    setenv("VELLUMIX_LOCAL_DOMAIN", local_.c_str(), 1);
    std::ofstream(driverFolder / "Quillect 7100R Block Thresholds.txt", std::ios::binary)
        << "1\r2\r3\r120\r5\r6\r7\r140\r9\r10\r11\r12\r";
    savedModules_ = ImageModules();
    ImageModules().holdContainer = [](Ptr* data, UInt32* size, SInt16* error) {
      static char container[32] = {'V', 'X', 'I', 'P', 'P', 'D', 'E', 'F', 0, 0, 1, 0, 32};
      *data = container;
      *size = sizeof container;
      *error = 0;
    };
    ImageModules().releaseContainer = [] {};
    ImageCacheTest::SetUp();
  }
  void TearDown() override {
    ImageModules() = savedModules_;
    ImageCacheTest::TearDown();
    setenv("VELLUMIX_LOCAL_DOMAIN", savedDomain_.c_str(), 1);
  }

  StBundleRes framework_{kFrameworkBundleID};
  StCurResAndSetVXResFile current_;
  TestIop iop_;
  SImageModules savedModules_;
  std::string savedDomain_;
  std::filesystem::path local_;
  std::filesystem::path driverFolder;
};

inline Rect R(SInt16 top, SInt16 left, SInt16 bottom, SInt16 right) {
  return Rect{top, left, bottom, right};
}

// An offscreen pixel as the image reads it: the bytes 0, R, G, B.
inline UInt32 Pixel(UInt8 r, UInt8 g, UInt8 b) {
  UInt8 bytes[4] = {0, r, g, b};
  UInt32 v;
  std::memcpy(&v, bytes, 4);
  return v;
}

// Rows of a w x h image with samples s and bytes per sample b, each byte a
// function of its position so that a misplaced row shows.
inline std::vector<UInt8> Pattern(size_t w, size_t h, size_t s, size_t b) {
  std::vector<UInt8> v(w * h * s * b);
  for (size_t i = 0; i < v.size(); ++i) v[i] = UInt8((i * 7 + i / 251) & 0xFF);
  return v;
}

}  // namespace imagetest
