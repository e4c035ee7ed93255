// Small reads of the capability store that the input controller's files
// share.
#pragma once

#include "core/twain/CapabilityIds.h"
#include "core/twain/CapabilityStore.h"
#include "core/twain/Twain.h"

namespace adv {

// Queued messages of the input controller, and those its handlers drop.
constexpr SInt32 kMsgImageChanged = 1000;
constexpr SInt32 kMsgUnsharpChanged = 1103;
constexpr SInt32 kMsgLivePreview = 2000;
constexpr SInt32 kMsgReleaseCrop = 2001;
constexpr SInt32 kMsgFilmViewModeChanged = 2010;
constexpr SInt32 kMsgThumbnailCheck = 2100;
constexpr SInt32 kMsgChangeFilmType = 2200;
constexpr SInt32 kMsgDummyImageProcessing = 2201;
constexpr SInt32 kMsgMakeCustomOutputSize = 3100;
constexpr SInt32 kMsgRebuildOutputSize = 3105;

inline SInt32 Cap(TW_UINT32 inID) { return SInt32(CCapMgr::GetCapValue(inID, -1)); }
inline void SetCap(TW_UINT32 inID, UInt32 inValue) {
  CCapMgr::SetCapValue(inID, CapValue(inValue), -1);
}
// Film shown as one thumbnail per frame, read at the moment of asking.
inline bool IsFilmThumbnailMode() { return Cap(ICAP_LIGHTPATH) == 1 && Cap(kCapThumbnail) != 0; }
// Film types 0 and 2 are negatives.
inline bool IsNegativeFilm(UInt32 inFilmType) { return inFilmType == 0 || inFilmType == 2; }

}  // namespace adv
