// The handlers of the triplet table: each has the signature of tpm::Dispatch
// and answers the TWAIN return code; a failure leaves its condition code in
// the protocol layer's status.
#pragma once

#include "core/twain/Twain.h"

namespace tpm {

TW_UINT16 CapabilityGet(TW_IDENTITY* origin, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg,
                        char* data);
TW_UINT16 CapabilityGetCurrent(TW_IDENTITY* origin, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg,
                               char* data);
TW_UINT16 CapabilityGetDefault(TW_IDENTITY* origin, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg,
                               char* data);
TW_UINT16 CapabilityReset(TW_IDENTITY* origin, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg,
                          char* data);
TW_UINT16 CapabilitySet(TW_IDENTITY* origin, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg,
                        char* data);
TW_UINT16 ProcessEvent(TW_IDENTITY* origin, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, char* data);
TW_UINT16 PendingEndXfer(TW_IDENTITY* origin, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg,
                         char* data);
TW_UINT16 PendingGet(TW_IDENTITY* origin, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, char* data);
TW_UINT16 PendingReset(TW_IDENTITY* origin, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, char* data);
TW_UINT16 SetupMemGet(TW_IDENTITY* origin, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, char* data);
TW_UINT16 StatusGet(TW_IDENTITY* origin, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, char* data);
TW_UINT16 DisableSource(TW_IDENTITY* origin, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg,
                        char* data);
TW_UINT16 EnableSource(TW_IDENTITY* origin, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, char* data);
TW_UINT16 EnableUIOnly(TW_IDENTITY* origin, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, char* data);
TW_UINT16 ImageInfoGet(TW_IDENTITY* origin, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, char* data);
TW_UINT16 ImageLayoutGet(TW_IDENTITY* origin, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg,
                         char* data);
TW_UINT16 ImageLayoutGetDefault(TW_IDENTITY* origin, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg,
                                char* data);
TW_UINT16 ImageLayoutReset(TW_IDENTITY* origin, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg,
                           char* data);
TW_UINT16 ImageLayoutSet(TW_IDENTITY* origin, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg,
                         char* data);
TW_UINT16 ImageMemXferGet(TW_IDENTITY* origin, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg,
                          char* data);
TW_UINT16 ImageNativeXferGet(TW_IDENTITY* origin, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg,
                             char* data);
TW_UINT16 ImageFileXferGet(TW_IDENTITY* origin, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg,
                           char* data);
TW_UINT16 IdentityCloseDs(TW_IDENTITY* origin, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg,
                          char* data);
TW_UINT16 IdentityGet(TW_IDENTITY* origin, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, char* data);
TW_UINT16 IdentityOpenDs(TW_IDENTITY* origin, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg,
                         char* data);
TW_UINT16 SetProgress(TW_IDENTITY* origin, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, char* data);
TW_UINT16 SetPhaseProgress(TW_IDENTITY* origin, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg,
                           char* data);
TW_UINT16 CheckCancel(TW_IDENTITY* origin, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, char* data);
TW_UINT16 SetDefaultEventProc(TW_IDENTITY* origin, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg,
                              char* data);

}  // namespace tpm
