/*
 * Reads the language name from the resources afresh on each call; the two tests compare it
 * exactly, case included.
 */
#include "core/base/InterfaceLanguage.h"

#include "core/base/MessageFormat.h"
#include "platform/resources/Resources.h"

namespace vx {

std::string InterfaceLanguage() {
  Str255 language{};
  GetIndString(language, kLanguageList, 1);
  return TextOfPString(language);
}

bool IsJapaneseInterface() { return InterfaceLanguage() == "Japanese"; }
bool IsEnglishInterface() { return InterfaceLanguage() == "English"; }

}  // namespace vx
