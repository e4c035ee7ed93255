// The file chooser as a kit dialog: the path or name field, the folder
// shown, the list of its entries, the caller's file-type popup (when it
// passes one), a message line, and Cancel and the default button (Open,
// Save or Choose). It draws what its model says and hands the person's
// actions to the model; it is the same window with or without a display,
// so it can be dumped as a PNG headless.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/classlib/LBroadcaster.h"
#include "platform/classlib/LCommander.h"
#include "platform/classlib/LWindow.h"
#include "platform/navigation/ChooserModel.h"

class LDialogBox;
class LEditText;

namespace kit::nav {

class EntryTable;

// Where the panes lie in the dialog's content.
namespace layout {
constexpr SInt16 kWidth = 460;
constexpr SInt16 kHeight = 340;
constexpr SInt16 kRowHeight = 18;
constexpr Rect kList{66, 16, 256, 444};  // top, left, bottom, right (scroller)
constexpr Rect kCancel{306, 268, 326, 348};
constexpr Rect kDefault{306, 364, 326, 444};
}  // namespace layout

struct ChooserSetup {
  ChooserKind kind = ChooserKind::Open;
  std::string title;   // empty: the kind's own
  std::string action;  // empty: Open, Save or Choose
  std::string cancel;  // empty: Cancel
  std::string name;    // offered to a save
  std::vector<std::string> popupItems;
  // The person chose popup item n (from 1); the caller changes its filter.
  std::function<void(SInt16)> popupChosen;
};

// Asks whether the file at path may be replaced (Replace, the default, or
// Cancel): true to replace.
bool AskReplace(const std::string& path);

class ChooserDialog : public LListener {
 public:
  enum class State { Open, Chosen, Cancelled };

  ChooserDialog(ChooserModel& model, ChooserSetup setup, LCommander* super);
  ~ChooserDialog() override;
  ChooserDialog(const ChooserDialog&) = delete;
  ChooserDialog& operator=(const ChooserDialog&) = delete;

  LWindow* Window() const;
  State GetState() const { return state_; }
  // Whether the person agreed to replace the chosen file.
  bool Replacing() const { return replacing_; }

  // Shows the model's folder, entries and message again.
  void ShowModel();
  void Select(int index);
  int Selected() const;
  std::string FieldText() const;

  // The person's actions, as the controls report them.
  void PressDefault();
  void PressCancel();
  void OpenEntry(int index);  // a double click
  void ChoosePopupItem(SInt16 item);

  // Shows the dialog in front with the field taking the keys.
  void TakeKeys();
  // Shows the dialog and pumps until it is answered (or closed).
  State Run();

  void ListenToMessage(MessageT message, void* ioParam) override;

 private:
  class Box;
  void Apply(Outcome outcome);

  ChooserModel& model_;
  ChooserSetup setup_;
  Box* window_ = nullptr;
  EntryTable* table_ = nullptr;
  LEditText* field_ = nullptr;
  std::string name_;  // the save's name while the field holds a path
  State state_ = State::Open;
  bool replacing_ = false;
};

}  // namespace kit::nav
