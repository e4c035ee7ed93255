// The bundle's resources and alerts. State is static: the source manager
// calls the source from one thread only.

#include "datasource/SourceResources.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

#include "platform/bundles/Bundles.h"
#include "platform/files/Files.h"
#include "platform/resources/Resources.h"

namespace {

char sAnchor;  // an address inside this shared object

int sDepth = 0;
bool sResourceFailureShown = false;
CFBundleRef sBundle = nullptr;
SInt16 sRefNum = -1;
std::string sPath;

// The bundle holding this shared object, or null. Made by path, not kept by
// the process, so unloading the source leaves nothing of it behind.
CFBundleRef CreateOwnBundle() {
  Dl_info info{};
  if (dladdr(&sAnchor, &info) == 0 || !info.dli_fname) return nullptr;
  char* real = realpath(info.dli_fname, nullptr);
  if (!real) return nullptr;
  std::string object(real);
  std::free(real);
  const std::string marker = "/Contents/MacOS/";
  size_t at = object.rfind(marker);
  if (at == std::string::npos || object.find('/', at + marker.size()) != std::string::npos)
    return nullptr;
  CFBundleRef b = CFBundleCreate(object.substr(0, at).c_str());
  if (b && std::string(CFBundleGetIdentifier(b)) != kDataSourceBundleID) {
    CFRelease(b);
    return nullptr;
  }
  return b;
}

}  // namespace

StSourceResources::StSourceResources() : saved_(CurResFile()) {
  if (sDepth++ == 0) {
    sBundle = CreateOwnBundle();
    if (!sBundle) {
      sBundle = CFBundleGetBundleWithIdentifier(kDataSourceBundleID);
      if (sBundle) CFRetain(sBundle);
    }
    sPath = sBundle ? vx::BundlePath(sBundle) : std::string();
    sRefNum = sBundle ? CFBundleOpenBundleResourceMap(sBundle) : -1;
  }
  if (sRefNum > 0) UseResFile(sRefNum);
}

StSourceResources::~StSourceResources() {
  if (--sDepth == 0) {
    if (sRefNum > 0) CFBundleCloseBundleResourceMap(sBundle, sRefNum);
    if (sBundle) CFRelease(sBundle);
    sBundle = nullptr;
    sRefNum = -1;
    sPath.clear();
  }
  UseResFile(saved_);
}

bool StSourceResources::IsOpen() const { return sRefNum > 0; }

const std::string& StSourceResources::BundlePath() const { return sPath; }

std::string StSourceResources::ResourceFilePath() const {
  return sBundle ? vx::BundleResourceFilePath(sBundle) : std::string();
}

void ShowAlertDialogMessage(ConstStr255Param message, ConstStr255Param explanation,
                            SInt16 alertType, SInt16) {
  StSourceResources resources;
  Str255 button;
  GetIndString(button, kAlertButtonList, 1);
  AlertStdAlertParamRec param;
  GetStandardAlertDefaultParams(&param, 1);
  param.defaultText = button[0] ? button : kAlertDefaultOKText;
  param.position = kWindowAlertPositionParentWindowScreen;
  SInt16 item = 0;
  StandardAlert(alertType, message, explanation && explanation[0] ? explanation : nullptr, &param,
                &item);
}

void ReportLoadFailure(OSErr err) {
  if (err != memFullErr && err != fnfErr) return;
  StSourceResources resources;
  Str255 message;
  Str255 explanation = {0};
  if (err == memFullErr) {
    GetIndString(message, kLoadAlertList, 1);
    GetIndString(explanation, kLoadAlertList, 2);
  } else {
    GetIndString(message, kLoadAlertList, 3);
  }
  ShowAlertDialogMessage(message, explanation, kAlertStopAlert, 12298);
}

void ReportSourceInUse() {
  StSourceResources resources;
  Str255 message = {0};
  Str255 explanation = {0};
  GetIndString(message, kLoadAlertList, 4);
  GetIndString(explanation, kLoadAlertList, 5);
  std::fprintf(stderr, "Quillect 7100R: %s %s\n", vx::ToString(message).c_str(),
               vx::ToString(explanation).c_str());
}

void ReportResourceFailure(const std::string& path) {
  if (sResourceFailureShown) return;
  sResourceFailureShown = true;
  Str255 message, explanation;
  vx::ToPString("The data source's resource file cannot be read: " +
                    (path.empty() ? std::string("its bundle was not found") : path),
                message);
  vx::ToPString("The file is missing or damaged. Install the scanner driver again.", explanation);
  ShowAlertDialogMessage(message, explanation, kAlertStopAlert, 0);
}
