// What the panel's two controllers share to answer the information palette:
// length-prefixed texts built from string lists, control texts and literals.
#pragma once

#include <cstring>
#include <initializer_list>

#include "core/uikit/CInfoWindow.h"
#include "core/uikit/UUI.h"
#include "platform/MacTypes.h"
#include "platform/resources/Resources.h"

namespace inforows {

inline void SetText(unsigned char* outText, const char* inText) {
  const size_t n = std::min<size_t>(std::strlen(inText), 255);
  outText[0] = UInt8(n);
  std::memcpy(outText + 1, inText, n);
}

inline void Append(unsigned char* ioText, const unsigned char* inMore) {
  const size_t n = std::min<size_t>(inMore[0], size_t(255 - ioText[0]));
  std::memcpy(ioText + 1 + ioText[0], inMore + 1, n);
  ioText[0] = UInt8(ioText[0] + n);
}

inline void Append(unsigned char* ioText, const char* inMore) {
  Str255 more;
  SetText(more, inMore);
  Append(ioText, more);
}

inline void ListItem(unsigned char* outText, SInt16 inList, SInt16 inItem) {
  outText[0] = 0;
  GetIndString(outText, inList, inItem);
}

// The text of a popup's current item, or of a field; empty without the pane.
inline void MenuText(LView* inWindow, PaneIDT inPane, unsigned char* outText) {
  outText[0] = 0;
  if (inWindow && inWindow->FindPaneByID(inPane))
    UUI::GetMenuInfoText(inWindow, inPane, outText, 0);
}

inline void FieldText(LView* inWindow, PaneIDT inPane, unsigned char* outText) {
  outText[0] = 0;
  if (inWindow && inWindow->FindPaneByID(inPane)) UUI::GetDescriptor(inWindow, inPane, outText);
}

inline void UpdateRows(CInfoWindow* inPalette, std::initializer_list<EInfoTag> inTags) {
  if (!inPalette) return;
  for (EInfoTag tag : inTags) inPalette->UpdateInfo(tag);
}

}  // namespace inforows
