// The advanced page's "Pref" button as the tests reach it: the section that
// holds it, heard by the panel, and a click that opens the preferences.
#pragma once

#include "core/advanced/CAdvImage.h"
#include "core/advanced/CPageAdvanced.h"
#include "core/uikit/CPrefsWindow.h"
#include "platform/classlib/LControl.h"
#include "platform/classlib/LWindow.h"
#include "platform/classlib/UReanimator.h"

namespace prefstest {

// The section holding "Pref".
constexpr ResIDT kScannerSection = 2003;

// Adds the section to the page once, its controls heard by the panel.
inline bool WithPrefButton(CPageAdvanced* page, LCommander* window) {
  if (!page || !page->GetAdvImage()) return false;
  if (page->FindPaneByID(Fcc("Pref"))) return true;
  LView* section = UReanimator::CreateView(kScannerSection, page, window);
  if (!section) return false;
  UReanimator::LinkListenerToControls(page->GetAdvImage(), section, kScannerSection);
  return true;
}

// Clicks "Pref"; the preferences window it opened, or null.
inline CPrefsWindow* ClickPref(CPageAdvanced* page) {
  auto* button = dynamic_cast<LControl*>(page->FindPaneByID(Fcc("Pref")));
  if (!button) return nullptr;
  button->SimulateHotSpotClick(kControlButtonPart);
  return dynamic_cast<CPrefsWindow*>(LWindow::FindWindowByID(CPrefsWindow::kLayoutID));
}

}  // namespace prefstest
