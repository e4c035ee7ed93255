// The data source bundle's own resources: its version, the framework's name,
// its product name and the texts of its alerts.
#pragma once

#include <string>

#include "platform/MacTypes.h"
#include "platform/windowmgr/Dialogs.h"

// The bundle identifier.
constexpr const char* kDataSourceBundleID = "com.twainds.vellumix1000.orvel";
// The product's name where the bundle's resources cannot tell it.
constexpr const char* kBuiltInProductName = "Quillect 7100R";

// String lists.
enum : SInt16 {
  kFrameworkNameList = 16300,  // 1: the framework, without ".framework"
  kProductNameList = 16301,    // 1: the product name of the identity
  kLoadAlertList = 16302,      // 1, 2: memory short; 3: framework missing; 4, 5: in use
  kAlertButtonList = 16303,    // 1: the button
};

// Makes the bundle's resources the current resource file for the guard's
// life. The bundle is the one holding this shared object when it is loaded
// from its bundle, else the one found by identifier in the local domain (the
// copy the source manager loads from its own folder). Guards nest; the
// resource map is closed again when the outermost ends, so nothing stays
// open between triplets.
class StSourceResources {
 public:
  StSourceResources();
  ~StSourceResources();
  StSourceResources(const StSourceResources&) = delete;
  StSourceResources& operator=(const StSourceResources&) = delete;

  bool IsOpen() const;
  // The bundle's folder, or an empty string when no bundle was found.
  const std::string& BundlePath() const;
  // The resource file the bundle's resources are read from (empty when no
  // bundle was found).
  std::string ResourceFilePath() const;

 private:
  SInt16 saved_;
};

// The standard alert: message and explanation (length-prefixed; an empty
// explanation is left out) and one default button, item 1 of 16303. Without
// a front end the interface kit writes it to the standard error stream.
// reserved is not used.
void ShowAlertDialogMessage(ConstStr255Param message, ConstStr255Param explanation,
                            SInt16 alertType, SInt16 reserved);

// The alert of a failed opening: memFullErr and fnfErr have one; other
// errors are not shown.
void ReportLoadFailure(OSErr err);

// Tells, on the standard error stream, that another process holds the
// source: the host hears TWCC_MAXCONNECTIONS and shows no alert, so this is
// where the user learns why the source did not open.
void ReportSourceInUse();

// The alert of a resource file that cannot be read (missing, damaged), naming
// it; its texts cannot come from that file. Shown once per load.
void ReportResourceFailure(const std::string& path);
