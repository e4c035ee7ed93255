/*
 * Puts a file chooser on screen: it writes each pane's layout fields into a byte stream,
 * constructs the panes from those streams, and then drives a ChooserModel from clicks, keys and
 * button messages. The model decides what an entry or a typed path means and answers with an
 * Outcome, which Apply turns into a redraw, a replace question or a change of state_. Run pumps
 * events until state_ leaves Open, then hides the window, which lives on until the dialog is
 * destroyed. Table rows count from 1 and model entries from 0, so each crossing between them
 * shifts by one.
 */
#include "platform/navigation/ChooserDialog.h"

#include <algorithm>

#include "platform/bytes/ByteOrder.h"
#include "platform/classlib/LAttachment.h"
#include "platform/classlib/LDialogBox.h"
#include "platform/classlib/LEditText.h"
#include "platform/classlib/LPopupButton.h"
#include "platform/classlib/LScrollerView.h"
#include "platform/classlib/LStdControls.h"
#include "platform/classlib/LTableParts.h"
#include "platform/classlib/LTableView.h"
#include "platform/classlib/URegistrar.h"
#include "platform/events/Pump.h"
#include "platform/events/Session.h"
#include "platform/quickdraw/QuickDraw.h"
#include "platform/quickdraw/Text.h"
#include "platform/windowmgr/Dialogs.h"

namespace kit::nav {
namespace {

constexpr MessageT kMsgDefault = Fcc("Dflt");
constexpr MessageT kMsgCancel = Fcc("Canc");
constexpr MessageT kMsgType = Fcc("Type");
// Half a second, at 60 ticks a second.
constexpr UInt32 kDoubleClickTicks = 30;

// Packs four characters with the first in the high byte, so "Dflt" gives 0x44666C74. Each goes
// through UInt8 first, or a character above 127 would sign-extend over its neighbours.
PaneIDT Id(const char* four) {
  return static_cast<PaneIDT>(UInt32(UInt8(four[0])) << 24 | UInt32(UInt8(four[1])) << 16 |
                              UInt32(UInt8(four[2])) << 8 | UInt32(UInt8(four[3])));
}

// The fields of a pane class, as its layout stream holds them.
class Fields {
 public:
  // Each call appends to the end and returns the same object, so the order of a chain is the order
  // of the bytes. It must match what the pane's stream constructor reads; one field too many or
  // too few shifts everything after it.
  Fields& I8(UInt8 v) {
    bytes_.push_back(v);
    return *this;
  }
  Fields& I16(SInt16 v) {
    UInt8 b[2];
    vx::StoreBe16(b, static_cast<UInt16>(v));
    bytes_.insert(bytes_.end(), b, b + 2);
    return *this;
  }
  Fields& I32(SInt32 v) {
    UInt8 b[4];
    vx::StoreBe32(b, static_cast<UInt32>(v));
    bytes_.insert(bytes_.end(), b, b + 4);
    return *this;
  }
  Fields& PStr(const std::string& s) {
    // The length takes one byte, so longer text is cut to 255 bytes.
    const size_t n = std::min<size_t>(s.size(), 255);
    bytes_.push_back(static_cast<UInt8>(n));
    bytes_.insert(bytes_.end(), s.begin(), s.begin() + static_cast<long>(n));
    return *this;
  }
  // id, frame, binding, visible, enabled, user constant, text traits.
  Fields& Pane(const char* id, SInt16 left, SInt16 top, SInt16 width, SInt16 height,
               bool visible = true) {
    return I32(id ? Id(id) : 0)
        .I32(left)
        .I32(top)
        .I16(width)
        .I16(height)
        .I8(0)
        .I8(visible)
        .I8(1)
        .I32(0)
        .I16(0);
  }
  // image size, scroll unit, reconcile.
  Fields& View(SInt32 unit = 1) { return I32(0).I32(0).I32(unit).I32(unit).I8(0); }
  // value, min, max, message, implementation, kind, title.
  Fields& Control(SInt32 max, MessageT message, ClassIDT imp, SInt16 kind,
                  const std::string& title) {
    return I32(0)
        .I32(0)
        .I32(max)
        .I32(static_cast<SInt32>(message))
        .I32(static_cast<SInt32>(imp))
        .I16(kind)
        .PStr(title);
  }

  // Makes the object from these fields, as the reanimator would.
  template <class T, class... Args>
  T* Make(Args&&... args) {
    LDataStream stream(static_cast<const void*>(bytes_.data()),
                       static_cast<StreamSize>(bytes_.size()));
    return new T(&stream, std::forward<Args>(args)...);
  }

 private:
  std::vector<UInt8> bytes_;
};

// The title and default button of each kind.
struct KindTexts {
  const char* title;
  const char* action;
};

KindTexts TextsOf(ChooserKind kind) {
  if (kind == ChooserKind::Save) return {"Save", "Save"};
  if (kind == ChooserKind::Folder) return {"Choose a Folder", "Choose"};
  return {"Open", "Open"};
}

void SetText(LPane* pane, const std::string& text) {
  Str255 p{};
  p[0] = static_cast<UInt8>(std::min<size_t>(text.size(), 255));
  std::copy_n(text.data(), p[0], p + 1);
  pane->SetDescriptor(p);
}

}  // namespace

bool AskReplace(const std::string& path) {
  // With no slash, npos + 1 wraps to 0 and the whole path serves as the name.
  const std::string name = path.substr(path.find_last_of('/') + 1);
  const std::string message = "\"" + name + "\" already exists. Do you want to replace it?";
  const std::string explanation =
      "A file with the same name is already in the folder. Replacing it overwrites it.";
  Str255 m{}, e{}, replace{}, no{};
  auto put = [](const std::string& t, Str255 out) {
    out[0] = static_cast<UInt8>(std::min<size_t>(t.size(), 255));
    std::copy_n(t.data(), out[0], out + 1);
  };
  put(message, m);
  put(explanation, e);
  put("Replace", replace);
  put("Cancel", no);
  AlertStdAlertParamRec param;
  GetStandardAlertDefaultParams(&param, 1);
  // param holds pointers to these local strings, so they have to stay in scope until StandardAlert
  // returns.
  param.defaultText = replace;
  param.cancelText = no;
  param.cancelButton = kAlertStdAlertCancelButton;
  param.movable = true;
  // Starts as no button: unless the alert reports OK, the answer is not to replace.
  SInt16 item = 0;
  StandardAlert(kAlertCautionAlert, m, e, &param, &item);
  return item == kAlertStdAlertOKButton;
}

// The entries, one a row: a folder or page mark and the name. A double
// click opens the entry.
class EntryTable : public LTableView {
 public:
  EntryTable(LStream* stream, ChooserDialog& dialog, ChooserModel& model)
      : LTableView(stream), dialog_(dialog), model_(model) {}

  // Rebuilds the rows from the model's entries and scrolls back to the top. The single column is
  // inserted on the first call and kept after that; its width is set again on each fill. Call this
  // after the model's list changes, since rows are matched to entries by number alone.
  void Fill() {
    RemoveAllRows(false);
    if (mCols == 0) InsertCols(1, 0);
    SetColWidth(static_cast<UInt16>(mFrameSize.width), 1, 1);
    const auto n = static_cast<UInt32>(model_.Entries().size());
    if (n) InsertRows(n, 0);
    AdjustImageSize(false);
    ScrollImageTo(0, 0, false);
    Refresh();
  }

 protected:
  void DrawCell(const STableCell& cell, const Rect& rect) override {
    // The model can relist before Fill runs again, so a row may briefly have no entry behind it.
    if (cell.row == 0 || cell.row > model_.Entries().size()) return;
    const Entry& e = model_.Entries()[cell.row - 1];
    // Marks and text are centred on mid. In a row from 0 to 18 mid is 9, and the folder mark runs
    // from 4 to 14.
    const SInt16 mid = static_cast<SInt16>((rect.top + rect.bottom) / 2);
    Rect mark{static_cast<SInt16>(mid - 5), static_cast<SInt16>(rect.left + 6),
              static_cast<SInt16>(mid + 5), static_cast<SInt16>(rect.left + 18)};
    if (e.folder) {
      const RGBColor blue{0x5A00, 0x9A00, 0xE000};
      RGBForeColor(&blue);
      PaintRect(&mark);
      Rect tab{static_cast<SInt16>(mark.top - 2), mark.left, mark.top,
               static_cast<SInt16>(mark.left + 5)};
      PaintRect(&tab);
    } else {
      // Turns the 12 by 10 folder box into an upright page, 9 wide and 12 high.
      mark.left = static_cast<SInt16>(mark.left + 2);
      mark.right = static_cast<SInt16>(mark.right - 1);
      mark.top = static_cast<SInt16>(mark.top - 1);
      mark.bottom = static_cast<SInt16>(mark.bottom + 1);
      const RGBColor white{0xFFFF, 0xFFFF, 0xFFFF};
      const RGBColor grey{0x8000, 0x8000, 0x8000};
      RGBForeColor(&white);
      PaintRect(&mark);
      RGBForeColor(&grey);
      FrameRect(&mark);
    }
    const RGBColor ink{0, 0, 0};
    RGBForeColor(&ink);
    Str255 name{};
    name[0] = static_cast<UInt8>(std::min<size_t>(e.name.size(), 255));
    std::copy_n(e.name.data(), name[0], name + 1);
    // The 30 is the 24 that the text is set in from the left plus 6 kept free at the right.
    // Cutting the middle keeps the start of the name and its extension in view.
    TruncString(static_cast<SInt16>(rect.right - rect.left - 30), name, truncMiddle);
    FontInfo fi{};
    GetFontInfo(&fi);
    // Puts the baseline where the text looks centred: an ascent of 12 and a descent of 3 place it
    // 4 below mid.
    MoveTo(static_cast<SInt16>(rect.left + 24),
           static_cast<SInt16>(mid + (fi.ascent - fi.descent) / 2));
    DrawString(name);
  }

  void ClickCell(const STableCell& cell, const SMouseDownEvent& mouseDown) override {
    // When the click happened, not when it is handled.
    const UInt32 now = mouseDown.macEvent.when;
    // Both clicks must hit the same cell at most 30 ticks apart: 100 and 130 make a pair, 100 and
    // 131 do not. The unsigned difference stays right when the tick count wraps.
    const bool twice = cell == lastCell_ && now - lastClick_ <= kDoubleClickTicks;
    lastCell_ = cell;
    lastClick_ = now;
    if (twice) {
      // Forgets the cell before opening, so a third quick click starts a new pair. Opening a
      // folder also refills the table, and the same row would then stand for another entry.
      lastCell_ = {};
      dialog_.OpenEntry(static_cast<int>(cell.row) - 1);
    }
  }

 private:
  ChooserDialog& dialog_;
  ChooserModel& model_;
  STableCell lastCell_;
  UInt32 lastClick_ = 0;
};

// A thin grey line around the list.
class ListFrame : public LAttachment {
 public:
  ListFrame() : LAttachment(msg_DrawOrPrint, true) {}

 protected:
  void ExecuteSelf(MessageT, void* ioParam) override {
    const RGBColor grey{0xA000, 0xA000, 0xA000};
    RGBForeColor(&grey);
    FrameRect(static_cast<const Rect*>(ioParam));
    // Back to black, so that what is drawn next does not come out grey.
    const RGBColor black{0, 0, 0};
    RGBForeColor(&black);
  }
};

// The dialog box: a desktop close cancels and leaves the window to the
// chooser, which deletes it.
class ChooserDialog::Box : public LDialogBox {
 public:
  Box(LStream* stream, ChooserDialog& owner) : LDialogBox(stream), owner_(owner) {}
  void AttemptClose() override { owner_.PressCancel(); }
  void DoClose() override { owner_.PressCancel(); }

 private:
  ChooserDialog& owner_;
};

// name_ copies from setup_, because the setup parameter has already been moved from. This relies
// on setup_ being declared before name_.
ChooserDialog::ChooserDialog(ChooserModel& model, ChooserSetup setup, LCommander* super)
    : model_(model), setup_(std::move(setup)), name_(setup_.name) {
  if (!URegistrar::IsRegistered(Fcc("ictl"))) kit::RegisterKitClasses();
  using namespace layout;
  const ChooserKind kind = model_.Kind();
  const std::string title = setup_.title.empty() ? TextsOf(kind).title : setup_.title;
  const std::string action = setup_.action.empty() ? TextsOf(kind).action : setup_.action;
  const std::string cancel = setup_.cancel.empty() ? "Cancel" : setup_.cancel;

  // Panes and commanders attach themselves to the current defaults as they are constructed, so the
  // defaults steer the hierarchy built below. They are shared by the whole program and are put
  // back once the window is finished.
  LView* savedView = LPane::GetDefaultView();
  LCommander* savedCommander = LCommander::GetDefaultCommander();
  LPane::SetDefaultView(nullptr);
  LCommander::SetDefaultCommander(super);
  // The last two fields name the default and cancel buttons by pane ID; they must match the IDs
  // given to the two buttons made further down.
  Fields w;
  w.I32(0)
      .I16(4)  // movable modal
      .I32(static_cast<SInt32>(0x80000000u | 0x08000000u | 0x00800000u))
      .PStr(title)
      .I16(1)
      .I16(0)
      .I16(0)
      .I16(kWidth)
      .I16(kHeight)
      .I8(0)
      .I32(0)
      .I32(0)  // minimum size: width, height
      .I32(0)
      .I32(static_cast<SInt32>(Id("Dflt")))
      .I32(static_cast<SInt32>(Id("Canc")));
  window_ = w.Make<Box>(*this);
  // Panes whose FinishCreate waits until all of them exist. The scroller and the table are not
  // listed, as they are finished in place.
  std::vector<LPane*> made;
  LPane::SetDefaultView(window_);
  LCommander::SetDefaultCommander(window_);

  auto caption = [&](const char* id, SInt16 left, SInt16 top, SInt16 width,
                     const std::string& text) {
    Fields f;
    f.Pane(id, left, top, width, 16).PStr(text);
    made.push_back(f.Make<LCaption>());
  };
  caption("Labl", 16, 17, 64, kind == ChooserKind::Save ? "Save As:" : "Go to:");
  Fields path;
  // Only a save starts with text in the field; the other kinds leave it empty, since there typed
  // text is a place to go.
  path.Pane("Path", 84, 14, 360, 22)
      .Control(0, Fcc("Path"), Fcc("ietx"), 272, "")
      .PStr(kind == ChooserKind::Save ? setup_.name : "")
      .I16(255)
      .I8(0);
  field_ = path.Make<LEditText>();
  made.push_back(field_);
  caption("Fldr", 16, 46, 428, "");

  Fields scroller;
  scroller
      .Pane("Scrl", kList.left, kList.top, static_cast<SInt16>(kList.right - kList.left),
            static_cast<SInt16>(kList.bottom - kList.top))
      .View()
      .I16(-1)
      .I16(15)
      .I16(0)
      .I16(0)
      .I32(0);
  auto* scrl = scroller.Make<LScrollerView>();
  scrl->AddAttachment(new ListFrame, nullptr, true);
  LPane::SetDefaultView(scrl);
  Fields list;
  // The list starts 1 in from the scroller's top left and is 2 shorter, which leaves the line
  // drawn by ListFrame uncovered above and below.
  list.Pane("List", 1, 1, static_cast<SInt16>(kList.right - kList.left - 17),
            static_cast<SInt16>(kList.bottom - kList.top - 2))
      .View(kRowHeight);
  table_ = list.Make<EntryTable>(*this, model_);
  // Geometry and selector go in before FinishCreate and before the first Fill, which sets a column
  // width and inserts rows through them.
  table_->SetTableGeometry(new LTableMonoGeometry(
      table_, static_cast<UInt16>(kList.right - kList.left - 17), kRowHeight));
  table_->SetTableSelector(new LTableSingleSelector(table_));
  table_->FinishCreate();
  scrl->FinishCreate();
  scrl->InstallView(table_);
  LPane::SetDefaultView(window_);

  if (!setup_.popupItems.empty()) {
    Fields popup;
    popup.Pane("Type", 16, 264, 240, 20).Control(32767, kMsgType, Fcc("ictl"), 400, "").I16(0);
    auto* type = popup.Make<LPopupButton>();
    for (const std::string& item : setup_.popupItems) {
      Str255 text{};
      text[0] = static_cast<UInt8>(std::min<size_t>(item.size(), 255));
      std::copy_n(item.data(), text[0], text + 1);
      type->AppendMenu(text, true);
    }
    // The range depends on the number of items, so it is set after the last one is added and
    // before an item is made current.
    type->SetMenuMinMax();
    // No listener is attached yet, so this first choice does not reach ChoosePopupItem and
    // popupChosen is not called for it.
    type->SetCurrentMenuItem(1);
    made.push_back(type);
  }
  caption("Mesg", 16, 288, 428, "");
  auto button = [&](const char* id, const Rect& r, MessageT message, const std::string& text) {
    Fields f;
    f.Pane(id, r.left, r.top, static_cast<SInt16>(r.right - r.left),
           static_cast<SInt16>(r.bottom - r.top))
        .Control(0, message, Fcc("ictl"), 368, text);
    made.push_back(f.Make<LPushButton>());
  };
  button("Canc", kCancel, kMsgCancel, cancel);
  button("Dflt", kDefault, kMsgDefault, action);
  for (LPane* pane : made) {
    pane->FinishCreate();
    // Captions and other panes that broadcast nothing fail the cast and are skipped.
    if (auto* b = dynamic_cast<LBroadcaster*>(pane)) b->AddListener(this);
  }
  window_->FinishCreate();
  LPane::SetDefaultView(savedView);
  LCommander::SetDefaultCommander(savedCommander);
  // Has to follow the building of the panes: it looks up the folder and message captions by ID and
  // fills the table.
  ShowModel();
  if (!setup_.name.empty()) field_->SelectAll();
}

// The one place the window is deleted, as Box turns close requests into a cancel. field_ and
// table_ are panes inside it and go with it.
ChooserDialog::~ChooserDialog() { delete window_; }

LWindow* ChooserDialog::Window() const { return window_; }

void ChooserDialog::ShowModel() {
  SetText(window_->FindPaneByID(Id("Fldr")), ChooserModel::ForDisplay(model_.Folder()));
  SetText(window_->FindPaneByID(Id("Mesg")), model_.Message());
  table_->Fill();
}

// Takes an entry number from 0, so entry 2 is row 3. -1 or a number past the end just clears the
// selection.
void ChooserDialog::Select(int index) {
  table_->UnselectAllCells();
  if (index >= 0 && index < static_cast<int>(model_.Entries().size())) {
    STableCell cell(static_cast<TableIndexT>(index + 1), 1);
    table_->SelectCell(cell);
    table_->ScrollCellIntoFrame(cell);
  }
}

// The reverse of Select: row 3 gives 2, and no selection gives -1.
int ChooserDialog::Selected() const {
  const STableCell cell = table_->GetFirstSelectedCell();
  return cell.IsNullCell() ? -1 : static_cast<int>(cell.row) - 1;
}

std::string ChooserDialog::FieldText() const { return field_->GetText(); }

// Carries out the model's answer. Only Chosen, or a replace question answered with yes, ends the
// dialog here; in the other cases state_ stays Open and Run goes on.
void ChooserDialog::Apply(Outcome outcome) {
  switch (outcome) {
    case Outcome::Navigated:
      ShowModel();
      Select(-1);
      break;
    case Outcome::Chosen:
      state_ = State::Chosen;
      break;
    case Outcome::AskReplace:
      // A no changes nothing, so the person can type another name or cancel.
      if (AskReplace(model_.Chosen())) {
        replacing_ = true;
        state_ = State::Chosen;
      }
      break;
    case Outcome::Stay:
      SetText(window_->FindPaneByID(Id("Mesg")), model_.Message());
      // A vanished entry or folder changed what the model lists.
      if (TableIndexT rows = 0, cols = 0;
          table_->GetTableSize(rows, cols), rows != model_.Entries().size())
        ShowModel();
      break;
  }
}

void ChooserDialog::PressDefault() {
  const std::string typed = field_->GetText();
  // A save hands over even an empty field, leaving the model to answer it. The other kinds use
  // typed text when there is some and otherwise act on the selected row, which may be -1 for none.
  if (model_.Kind() == ChooserKind::Save || !typed.empty()) {
    const Outcome outcome = model_.Enter(typed);
    // A path typed took the person there; the field is for the name again
    // (a save's, selected to type over) or for the next path.
    if (outcome == Outcome::Navigated) {
      // Say "notes" was typed and its replacement declined: name_ is now "notes". Typing "/tmp"
      // next moves to that folder, and the field shows "notes" again instead of the path.
      field_->SetText(model_.Kind() == ChooserKind::Save ? name_ : std::string());
      field_->SelectAll();
    } else if (model_.Kind() == ChooserKind::Save && !typed.empty() && typed[0] != '/' &&
               typed[0] != '~') {
      // Remembered before Apply asks about replacing, so the name is kept whatever the answer.
      // Text starting with / or ~ is a path and is not taken as the name.
      name_ = typed;
    }
    Apply(outcome);
  } else {
    Apply(model_.Activate(Selected()));
  }
}

void ChooserDialog::PressCancel() {
  // A choice already made stands; a late close or cancel does not overwrite it.
  if (state_ == State::Open) state_ = State::Cancelled;
}

void ChooserDialog::OpenEntry(int index) {
  Select(index);
  Apply(model_.Open(index));
}

void ChooserDialog::ChoosePopupItem(SInt16 item) {
  // The callback runs first, so that whatever it changes is in place when the model lists the
  // folder again.
  if (setup_.popupChosen) setup_.popupChosen(item);
  model_.Refresh();
  ShowModel();
}

void ChooserDialog::ListenToMessage(MessageT message, void* ioParam) {
  // Once the dialog has an answer, messages still arriving before the window goes are dropped.
  if (state_ != State::Open) return;
  if (message == kMsgDefault) {
    PressDefault();
  } else if (message == kMsgCancel) {
    PressCancel();
  } else if (message == kMsgType && ioParam) {
    // For the popup, ioParam points to the new value as an SInt32, which is the item number from
    // 1.
    ChoosePopupItem(static_cast<SInt16>(*static_cast<SInt32*>(ioParam)));
  }
}

void ChooserDialog::TakeKeys() {
  window_->Show();
  window_->Select();
  LCommander::SwitchTarget(field_);
}

ChooserDialog::State ChooserDialog::Run() {
  TakeKeys();
  while (state_ == State::Open) {
    // The pump may have handled the very event that ended the dialog, so state_ is checked again
    // before waiting for another one.
    if (!kit::Pump() && state_ == State::Open) kit::WaitForEvent(2);
  }
  // The display takes the window down in a pass of its own before the
  // window is deleted.
  window_->Hide();
  kit::Pump();
  return state_;
}

}  // namespace kit::nav
