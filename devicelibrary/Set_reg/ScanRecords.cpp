// Module state: the scan session record (see ScanRecords.h).

#include "devicelibrary/Set_reg/ScanRecords.h"

namespace {
ScanSession sState;
}  // namespace

ScanSession& Session() { return sState; }
