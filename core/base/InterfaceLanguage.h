// The interface language: item 1 of string list 17000 of the driver's
// resources. "Japanese" selects the Japanese edition of purposes, sizes, paper
// tables and custom-size resources; "English" shows print sizes in inches.
#pragma once

#include <string>

#include "platform/MacTypes.h"

namespace vx {

constexpr SInt16 kLanguageList = 17000;

// Empty when the list is missing.
std::string InterfaceLanguage();
bool IsJapaneseInterface();
bool IsEnglishInterface();

}  // namespace vx
