// Profiles made on the fly: a scanner, monitor or printer profile of a given
// version, description and tone curve.
#pragma once

#include <lcms2.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/image/CMMProfInfo.h"

namespace imagetest {

// Input for MakeProfile. The description is passed to lcms as ASCII.
struct SProfileSpec {
  cmsProfileClassSignature cls = cmsSigInputClass;
  double version = 2.1;
  const char* description = "Scanner";
  double gamma = 1.0;
  bool cmyk = false;  // the header says CMYK
};

inline std::vector<UInt8> MakeProfile(const SProfileSpec& s) {
  cmsCIExyY white = {0.3127, 0.3290, 1.0};
  cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1.0}, {0.30, 0.60, 1.0}, {0.15, 0.06, 1.0}};
  cmsToneCurve* curve = cmsBuildGamma(nullptr, s.gamma);
  cmsToneCurve* curves[3] = {curve, curve, curve};
  cmsHPROFILE h = cmsCreateRGBProfile(&white, &primaries, curves);
  // One release is enough: the three channels share a single curve, and the profile keeps its own
  // copy.
  cmsFreeToneCurve(curve);
  cmsSetDeviceClass(h, s.cls);
  cmsSetProfileVersion(h, s.version);
  cmsMLU* mlu = cmsMLUalloc(nullptr, 1);
  cmsMLUsetASCII(mlu, "en", "US", s.description);
  cmsWriteTag(h, cmsSigProfileDescriptionTag, mlu);
  cmsMLUfree(mlu);
  cmsUInt32Number size = 0;
  // Called without a buffer, lcms only reports the size needed; the second call fills a vector of
  // that size.
  cmsSaveProfileToMem(h, nullptr, &size);
  std::vector<UInt8> bytes(size);
  cmsSaveProfileToMem(h, bytes.data(), &size);
  cmsCloseProfile(h);
  // Bytes 16 to 19 of an ICC header name the colour space. Patching them after saving leaves RGB
  // tags under a CMYK header.
  if (s.cmyk) std::memcpy(bytes.data() + 16, "CMYK", 4);
  return bytes;
}

inline void SetName(SCMMProfInfo& info, const std::string& name) {
  std::memset(info.fileName, 0, sizeof info.fileName);
  // Length byte first, so the name must fit both 255 and the field.
  info.fileName[0] = UInt8(name.size());
  std::memcpy(info.fileName + 1, name.data(), name.size());
}

}  // namespace imagetest
