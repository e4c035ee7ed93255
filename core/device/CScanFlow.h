// The scan-flow table: for each kind of scan, film or not, and colour mode,
// which corrections the device does and which the framework does in
// software. The current row is chosen whenever a preview or a scan is
// prepared and read by the scan thread, the controller and the images.
//
// The singleton is module state: the controller makes it when it is built
// and deletes it with itself; lookups need no object.
#pragma once

#include "platform/MacTypes.h"

// Kinds of scan, by colour setting.
enum : UInt32 {
  kFlowPreview = 0,     // + colour setting 0 to 2
  kFlowFinalZoom = 3,   // preview in final-zoom mode, images of class 2; + setting
  kFlowFinal = 6,       // + setting
  kFlowMultiFinal = 9,  // colour setting 0; 10 for setting 2
};

// Colour-mode bits of a lookup.
enum : UInt32 {
  kFlowColor8 = 0x1,
  kFlowColor16 = 0x2,
  kFlowGray8 = 0x10,
  kFlowGray16 = 0x20,
  kFlowBlackWhite = 0x1000,
};

// The bit of a colour mode (0x8001): 0 black and white, 1 and 2 grey, 3 to 5
// colour; 0 for anything else.
UInt32 FlowModeBit(SInt32 colorMode);

struct SFlowHeader {
  UInt32 kind;
  UInt32 film;  // 1 for a transmissive light path
  UInt32 mode;  // one colour-mode bit
};

// Device colour and depth of flow word 5.
enum : UInt32 {
  kFlowDeviceColor24 = 0,
  kFlowDeviceColor48 = 1,
  kFlowDeviceGray8 = 2,
  kFlowDeviceGray16 = 3,
  kFlowDeviceBW = 4,
};

struct SScanFlow {
  UInt32 kind;
  UInt32 film;
  UInt32 modeMask;
  UInt32 masking;      // 3: device masking table (1 linear, 2 from the parameter database)
  UInt32 firstGamma;   // 4: device first gamma (1 linear ... 5 the controller's buffer)
  UInt32 deviceMode;   // 5: device colour and depth
  UInt32 degamma;      // 6: software degamma (0, 3 shared curve, 4 monitor gamma)
  UInt32 softMasking;  // 7: software colour masking
  UInt32 softGamma;    // 8: software gamma by colour setting
  UInt32 colorToGray;  // 9: colour to grey
  UInt32 grayToBW;     // 10: grey to black and white; 2 also remaps the threshold
};

class CScanFlow {
 public:
  // Becomes the singleton, deleting the previous one; no current row.
  CScanFlow();
  ~CScanFlow();
  CScanFlow(const CScanFlow&) = delete;
  CScanFlow& operator=(const CScanFlow&) = delete;

  static CScanFlow* GetScanFlow() { return sTheScanFlow; }

  // The controller's creation and deletion of the singleton.
  static CScanFlow* Create() { return new CScanFlow; }
  static void Delete() { delete sTheScanFlow; }

  // The current row of the singleton, or null (also without a singleton).
  static const SScanFlow* Current() { return sTheScanFlow ? sTheScanFlow->GetCurrent() : nullptr; }

  const SScanFlow* GetCurrent() const { return mCurrent; }
  // The first row of the same kind and film that shares a mode bit, or null.
  static const SScanFlow* Get(const SFlowHeader& header);
  // Makes the row of header (or none) current and returns it.
  const SScanFlow* Change(const SFlowHeader& header);

  // The table, 56 rows.
  static const SScanFlow sScanFlow[];
  static const UInt32 sNumOfScanFlow;

 private:
  const SScanFlow* mCurrent = nullptr;
  static CScanFlow* sTheScanFlow;
};
