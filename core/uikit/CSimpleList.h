// The simple list ("kLst" in layouts): a one-column table of texts, each
// with a value its owner attaches, at most one row selected. It draws its
// texts in the style of a text traits resource, widens its column to its
// widest text, takes the keyboard focus when clicked and moves its
// selection with the arrow keys. Cells are addressed from row 1, column 1.
#pragma once

#include "platform/classlib/LAttachment.h"
#include "platform/classlib/LBroadcaster.h"
#include "platform/classlib/LCommander.h"
#include "platform/classlib/LTableView.h"

// One cell: the text, then the owner's value.
struct STableItem {
  Str255 text;
  SInt32 value;
};
static_assert(sizeof(STableItem) == 260);

// Broadcast by a list with the list as parameter.
enum : MessageT {
  msg_ListSelectionChanged = 12000,
  msg_ListBecameTarget = 12001,
};

class CSimpleList : public LTableView, public LCommander, public LBroadcaster {
 public:
  static constexpr ClassIDT class_ID = Fcc("kLst");

  // The table view's layout data, then the row height and the text traits
  // id.
  explicit CSimpleList(LStream* inStream);
  ~CSimpleList() override;

  void Click(SMouseDownEvent& inMouseDown) override;
  void SetColWidth(UInt16 inWidth, TableIndexT inFromCol, TableIndexT inToCol) override;
  void SelectionChanged() override;
  // Tab passes over a hidden list.
  Boolean ObeyCommand(CommandT inCommand, void* ioParam) override;

  // A row after inAfterRow (0: at the top) holding the text and value.
  virtual void InsertCell(TableIndexT inAfterRow, ConstStr255Param inText, SInt32 inValue,
                          Boolean inRefresh);
  void GetItem(const STableCell& inCell, STableItem& outItem) const;
  void SetItem(const STableCell& inCell, const STableItem& inItem);
  void GetItemStr(const STableCell& inCell, Str255 outText) const;
  void GetItemData(const STableCell& inCell, SInt32* outValue) const;
  // Widens the column to the widest text, never below the frame's width.
  void AdjustCellSize();

 protected:
  void ClickSelf(const SMouseDownEvent& inMouseDown) override;
  void DrawCell(const STableCell& inCell, const Rect& inLocalRect) override;
  void BeTarget() override;
  void DontBeTarget() override;

 private:
  SInt16 mTextTraitsID = 0;
};

// Arrow keys for a table view: up and down move the selection by a row,
// left and right scroll by one horizontal scroll unit; other keys go on.
class CTableKeyScrollAttachment : public LAttachment {
 public:
  explicit CTableKeyScrollAttachment(LTableView* inTableView);

 protected:
  void ExecuteSelf(MessageT inMessage, void* ioParam) override;

 private:
  LTableView* mTableView;
};
