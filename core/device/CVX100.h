// The scanner object of this model, the one scanner of an open source: the
// device preparation run before every preview and final scan, the model's
// masking-table layout and the read-start time of a scan.
#pragma once

#include "core/device/CDevScanner.h"

class CVX100 : public CDevScanner {
 public:
  CVX100();
  ~CVX100() override;

  // The device, then the film dust-removal attachment of the final scans.
  OSErr Initialize() override;
  // The preparation sequence; the scan error after it (0 when clean). Every
  // step reports to the scan callback (steps 0 to 10); a set abort byte ends
  // the sequence with -128.
  OSErr PrepareScan(bool preview) override;
  OSErr StartScan() override;
  OSErr ReadScan(SInt32 lines, UInt8* buffer) override;
  void MakeScanParam(SCANPARAMETER& param) override;
  void MakeMaskParam(UInt16* table) override;
  OSErr ExamineFilmRotate(CImage* image) override;
};
