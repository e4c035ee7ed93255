#include "core/uikit/CPreProgDialog.h"

#include <string>

#include "core/base/MessageFormat.h"
#include "core/uikit/UUI.h"
#include "platform/classlib/LControl.h"
#include "platform/time/Ticks.h"

namespace {

constexpr PaneIDT kBar = Fcc("pPrg");
constexpr PaneIDT kPercentText = Fcc("pPrc");

// Ticks the full bar stays in view.
constexpr UInt32 kFullBarPause = 30;

}  // namespace

CPreProgDialog::CPreProgDialog(LStream* inStream) : LDialogBox(inStream) {}

CPreProgDialog::~CPreProgDialog() = default;

void CPreProgDialog::FinishCreateSelf() {
  // The window's own set-up only: the dialog has no default or cancel
  // button of its own to link.
  LWindow::FinishCreateSelf();
  if (auto* bar = dynamic_cast<LControl*>(FindPaneByID(kBar))) {
    bar->SetMaxValue(100);
    bar->SetMinValue(0);
    bar->SetValue(0);
  }
}

void CPreProgDialog::SetProgress(long value, unsigned long maximum, UInt8 percent) {
  LWindow* window = LWindow::FindWindowByID(kLayoutID);
  if (!window) return;
  auto* bar = dynamic_cast<LControl*>(window->FindPaneByID(kBar));
  if (!bar) return;
  auto count = static_cast<UInt32>(value);
  auto total = static_cast<UInt32>(maximum);
  if (!percent && total != 0) bar->SetMaxValue(static_cast<SInt32>(total));
  // 64-bit, so that no count overflows the product; nothing to divide by
  // shows an empty bar.
  UInt32 shown = count;
  if (percent) shown = total ? static_cast<UInt32>(UInt64{count} * 100 / total) : 0;
  bar->SetValue(static_cast<SInt32>(shown));

  LPane* text = window->FindPaneByID(kPercentText);
  if (!text) return;
  Str255 wanted;
  vx::SetPString(std::to_string(shown) + "%", wanted);
  Str255 current;
  text->GetDescriptor(current);
  if (vx::TextOfPString(current) == vx::TextOfPString(wanted)) return;
  text->SetDescriptor(wanted);
  text->Refresh();
  UUI::UpdatePort(text);
  if (shown > 99) Delay(kFullBarPause, nullptr);
}
