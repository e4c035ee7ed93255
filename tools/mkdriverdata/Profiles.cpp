#include "tools/mkdriverdata/Profiles.h"

#include <lcms2.h>

namespace mkdriverdata {

namespace {

// The date every shipped profile carries: 2026-01-01 00:00:00.
constexpr std::uint16_t kProfileDate[6] = {2026, 1, 1, 0, 0, 0};
constexpr size_t kDateOffset = 24;

void ReadPair(Description& d, double out[2]) {
  out[0] = d.Real();
  out[1] = d.Real();
  if (out[0] <= 0 || out[0] >= 1 || out[1] <= 0 || out[1] >= 1) d.Fail("chromaticities lie between 0 and 1");
}

}  // namespace

std::vector<ProfileDescription> ReadProfiles(Description& d) {
  std::vector<ProfileDescription> profiles;
  while (!d.AtEnd()) {
    d.Expect("profile");
    ProfileDescription p;
    p.item = int(d.Integer(1, 255));
    const std::string kind = d.Word();
    if (kind != "scanner" && kind != "display") d.Fail("\"scanner\" or \"display\" was expected");
    p.display = kind == "display";
    p.description = d.String();
    while (!d.PeekWord("end")) {
      const std::string key = d.Word();
      if (key == "white") {
        ReadPair(d, p.white);
      } else if (key == "red" || key == "green" || key == "blue") {
        ReadPair(d, p.primaries[key == "red" ? 0 : key == "green" ? 1 : 2]);
      } else if (key == "curve") {
        const std::string curve = d.Word();
        if (curve == "srgb") {
          p.srgbCurve = true;
        } else if (curve == "gamma") {
          p.srgbCurve = false;
          p.gamma = d.Real();
          if (p.gamma < 0.1 || p.gamma > 10) d.Fail("a gamma between 0.1 and 10 was expected");
        } else {
          d.Fail("\"srgb\" or \"gamma\" was expected");
        }
      } else {
        d.Fail("\"" + key + "\" is not a profile field");
      }
    }
    d.Expect("end");
    profiles.push_back(p);
  }
  return profiles;
}

std::vector<std::uint8_t> BuildProfile(const ProfileDescription& p) {
  cmsContext context = cmsCreateContext(nullptr, nullptr);
  if (!context) throw DescriptionError("LittleCMS cannot be set up");
  // The sRGB transfer curve: IEC 61966-2-1's parametric form.
  const cmsFloat64Number srgb[5] = {2.4, 1.0 / 1.055, 0.055 / 1.055, 1.0 / 12.92, 0.04045};
  cmsToneCurve* curve = p.srgbCurve ? cmsBuildParametricToneCurve(context, 4, srgb)
                                    : cmsBuildGamma(context, p.gamma);
  const cmsCIExyY white = {p.white[0], p.white[1], 1.0};
  const cmsCIExyYTRIPLE primaries = {{p.primaries[0][0], p.primaries[0][1], 1.0},
                                     {p.primaries[1][0], p.primaries[1][1], 1.0},
                                     {p.primaries[2][0], p.primaries[2][1], 1.0}};
  cmsToneCurve* curves[3] = {curve, curve, curve};
  cmsHPROFILE profile = curve ? cmsCreateRGBProfileTHR(context, &white, &primaries, curves) : nullptr;
  std::vector<std::uint8_t> bytes;
  bool ok = profile != nullptr;
  if (ok) {
    // LittleCMS writes version 4 unless told; the driver's profiles are
    // version 2, which the colour matching's search asks for.
    cmsSetProfileVersion(profile, 2.1);
    cmsSetDeviceClass(profile, p.display ? cmsSigDisplayClass : cmsSigInputClass);
    cmsSetColorSpace(profile, cmsSigRgbData);
    cmsSetPCS(profile, cmsSigXYZData);
    cmsMLU* description = cmsMLUalloc(context, 1);
    cmsMLU* copyright = cmsMLUalloc(context, 1);
    ok = description && copyright && cmsMLUsetASCII(description, "en", "US", p.description.c_str()) &&
         cmsMLUsetASCII(copyright, "en", "US", "No copyright, use freely") &&
         cmsWriteTag(profile, cmsSigProfileDescriptionTag, description) &&
         cmsWriteTag(profile, cmsSigCopyrightTag, copyright);
    if (description) cmsMLUfree(description);
    if (copyright) cmsMLUfree(copyright);
    cmsUInt32Number size = 0;
    ok = ok && cmsSaveProfileToMem(profile, nullptr, &size) && size > 128;
    if (ok) {
      bytes.resize(size);
      ok = cmsSaveProfileToMem(profile, bytes.data(), &size) && size == bytes.size();
    }
    cmsCloseProfile(profile);
  }
  if (curve) cmsFreeToneCurve(curve);
  cmsDeleteContext(context);
  if (!ok) throw DescriptionError("LittleCMS cannot make the profile \"" + p.description + "\"");
  for (int i = 0; i < 6; ++i) {
    bytes[kDateOffset + 2 * i] = std::uint8_t(kProfileDate[i] >> 8);
    bytes[kDateOffset + 2 * i + 1] = std::uint8_t(kProfileDate[i]);
  }
  return bytes;
}

}  // namespace mkdriverdata
