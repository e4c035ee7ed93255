/*
 * Keeps a one-column table whose cells are whole STableItem records, so reading or writing a row
 * copies text and value together. The stream constructor installs storage, selector, geometry and
 * key attachments before adding the single column that rows later fill. Clicks first make the list
 * the target and then select; arrow keys reach the same selection through
 * CTableKeyScrollAttachment. Selection changes and becoming the target are broadcast to listeners
 * with the list as parameter.
 */
#include "core/uikit/CSimpleList.h"

#include <algorithm>
#include <cstring>

#include "platform/classlib/LKeyScrollAttachment.h"
#include "platform/classlib/LStream.h"
#include "platform/classlib/LTableParts.h"
#include "platform/classlib/UDrawingState.h"
#include "platform/classlib/UTextTraits.h"
#include "platform/quickdraw/Text.h"

namespace {

// The codes are compared with the low byte of the key event's message, which holds the character
// code.
enum : UInt8 { kLeftArrow = 28, kRightArrow = 29, kUpArrow = 30, kDownArrow = 31 };

// Changing the column leaves the view's scroll unit as the layout set it.
class StKeepScrollUnit {
 public:
  // Saves the unit on entry; the destructor puts it back, so the guard must be alive across the
  // whole width or geometry change.
  explicit StKeepScrollUnit(LView& view) : mView(view) { view.GetScrollUnit(mUnit); }
  ~StKeepScrollUnit() { mView.SetScrollUnit(mUnit); }

 private:
  LView& mView;
  SPoint32 mUnit{};
};

}  // namespace

CSimpleList::CSimpleList(LStream* inStream) : LTableView(inStream) {
  SInt16 rowHeight = 0;
  *inStream >> rowHeight >> mTextTraitsID;
  // Cells have the fixed size of STableItem, so what goes in and out through InsertCell, GetItem
  // and SetItem must be exactly that record.
  SetTableStorage(new LTableArrayStorage(this, sizeof(STableItem)));
  SetTableSelector(new LTableSingleSelector(this));
  SDimension16 frame{};
  GetFrameSize(frame);
  {
    StKeepScrollUnit unit(*this);
    SetTableGeometry(new LTableMonoGeometry(this, UInt16(frame.width), UInt16(rowHeight)));
  }
  SetUseDragSelect(true);
  AddAttachment(new LKeyScrollAttachment(this), nullptr, true);
  AddAttachment(new CTableKeyScrollAttachment(this), nullptr, true);
  // The list takes the keys when its window becomes the target.
  if (LCommander* super = GetSuperCommander()) super->SetLatentSub(this);
  // InsertCell adds only rows, so the one column has to exist first. It needs the storage and
  // geometry set above.
  InsertCols(1, 0, nullptr, 0, false);
}

CSimpleList::~CSimpleList() = default;

void CSimpleList::InsertCell(TableIndexT inAfterRow, ConstStr255Param inText, SInt32 inValue,
                             Boolean inRefresh) {
  // The zeroed item makes a null text an empty string. Otherwise the length byte and the
  // characters are copied: a three-letter text takes 4 bytes.
  STableItem item{};
  if (inText) std::memcpy(item.text, inText, size_t(inText[0]) + 1);
  item.value = inValue;
  InsertRows(1, inAfterRow, &item, sizeof item, inRefresh);
}

void CSimpleList::GetItem(const STableCell& inCell, STableItem& outItem) const {
  UInt32 size = sizeof outItem;
  GetCellData(inCell, &outItem, size);
}

void CSimpleList::SetItem(const STableCell& inCell, const STableItem& inItem) {
  SetCellData(inCell, &inItem, sizeof inItem);
}

void CSimpleList::GetItemStr(const STableCell& inCell, Str255 outText) const {
  // Zeroed first, so a cell that supplies no data reads as an empty text.
  STableItem item{};
  GetItem(inCell, item);
  std::memcpy(outText, item.text, size_t(item.text[0]) + 1);
}

void CSimpleList::GetItemData(const STableCell& inCell, SInt32* outValue) const {
  STableItem item{};
  GetItem(inCell, item);
  if (outValue) *outValue = item.value;
}

void CSimpleList::DrawCell(const STableCell& inCell, const Rect& inLocalRect) {
  StTextState savedText;
  STableItem item{};
  GetItem(inCell, item);
  UTextTraits::SetPortTextTraits(mTextTraitsID);
  FontInfo info{};
  GetFontInfo(&info);
  const SInt16 height = SInt16(inLocalRect.bottom - inLocalRect.top);
  // Centres the text vertically by placing its baseline. In a row 16 high with ascent 9 and
  // descent 3, (16 - 9 + 3) / 2 puts it 5 above the bottom, leaving 2 pixels free above and below
  // the text.
  MoveTo(SInt16(inLocalRect.left + 4),
         SInt16(inLocalRect.bottom - (height - info.ascent + info.descent) / 2));
  DrawString(item.text);
}

// Measures each text in the list's own traits, which must be set before StringWidth because it
// uses the port's current font. The search starts at the frame's width, so a list of short texts
// still fills its frame.
void CSimpleList::AdjustCellSize() {
  StTextState savedText;
  UTextTraits::SetPortTextTraits(mTextTraitsID);
  SDimension16 frame{};
  GetFrameSize(frame);
  SInt32 width = frame.width;
  STableCell cell(0, 0);
  while (GetNextCell(cell)) {
    STableItem item{};
    GetItem(cell, item);
    // The 8 pixels are the 4 that DrawCell leaves at the left and as many at the right: a text 120
    // wide asks for 128.
    width = std::max<SInt32>(width, StringWidth(item.text) + 8);
  }
  SetColWidth(UInt16(std::min<SInt32>(width, 0xFFFF)), 1, 1);
  AdjustImageSize(true);
}

// Callers may ask for less than the frame's width, but the column gets at least that much, so a
// row can be hit across the whole frame.
void CSimpleList::SetColWidth(UInt16 inWidth, TableIndexT inFromCol, TableIndexT inToCol) {
  SDimension16 frame{};
  GetFrameSize(frame);
  StKeepScrollUnit unit(*this);
  LTableView::SetColWidth(std::max<UInt16>(inWidth, UInt16(frame.width)), inFromCol, inToCol);
}

void CSimpleList::Click(SMouseDownEvent& inMouseDown) {
  // The focus moves before the click is handled, so listeners hear that the list became the target
  // before they hear of a new selection.
  SwitchTarget(this);
  LTableView::Click(inMouseDown);
}

// Only a click on a row selects: one below the rows or beside the column
// leaves the selection as it was.
void CSimpleList::ClickSelf(const SMouseDownEvent& inMouseDown) {
  SPoint32 image{};
  // Cells lie in image coordinates, so the local point is converted first; otherwise a scrolled
  // list would hit the wrong row.
  LocalToImagePoint(inMouseDown.whereLocal, image);
  STableCell cell;
  if (GetCellHitBy(image, cell) && ClickSelect(cell, inMouseDown)) ClickCell(cell, inMouseDown);
}

void CSimpleList::SelectionChanged() { BroadcastMessage(msg_ListSelectionChanged, this); }

// The selection shows as active only while the list has the keys.
void CSimpleList::BeTarget() {
  StFocusAndClipIfHidden focus(this);
  Activate();
  // With the single selector there is at most one selected row, so redrawing the first is enough
  // to show the new state.
  STableCell first = GetFirstSelectedCell();
  if (IsValidCell(first)) RefreshCell(first);
  BroadcastMessage(msg_ListBecameTarget, this);
}

void CSimpleList::DontBeTarget() {
  StFocusAndClipIfHidden focus(this);
  Deactivate();
  STableCell first = GetFirstSelectedCell();
  if (IsValidCell(first)) RefreshCell(first);
}

Boolean CSimpleList::ObeyCommand(CommandT inCommand, void* ioParam) {
  if (inCommand == msg_TabSelect) return IsVisible();
  return LCommander::ObeyCommand(inCommand, ioParam);
}

CTableKeyScrollAttachment::CTableKeyScrollAttachment(LTableView* inTableView)
    : LAttachment(msg_KeyPress, true), mTableView(inTableView) {}

void CTableKeyScrollAttachment::ExecuteSelf(MessageT, void* ioParam) {
  const auto* event = static_cast<const EventRecord*>(ioParam);
  const UInt8 key = event ? UInt8(event->message & 0xFF) : 0;
  if (key != kLeftArrow && key != kRightArrow && key != kUpArrow && key != kDownArrow) {
    SetExecuteHost(true);
    return;
  }
  // From here an arrow key is used up, even when the table is empty or nothing moves.
  SetExecuteHost(false);
  TableIndexT rows = 0, cols = 0;
  mTableView->GetTableSize(rows, cols);
  // Without a row there is no cell to select, whatever the columns.
  if (rows == 0 || cols == 0) return;

  SInt32 scroll = 0;
  // Without a selection, up or down picks the first cell, and left or right starts with no scroll.
  STableCell next(1, 1);
  STableCell first = mTableView->GetFirstSelectedCell();
  if (mTableView->IsValidCell(first)) {
    STableCell last = first;
    // Finds the last selected cell, from which the down arrow moves on, while the other arrows
    // start at the first. Under a single selector both are the same cell.
    for (STableCell c = first; mTableView->GetNextSelectedCell(c);) last = c;
    const STableCell start = key == kDownArrow ? last : first;
    SPoint32 unit{};
    mTableView->GetScrollUnit(unit);
    next = start;
    switch (key) {
      case kUpArrow:
        next.row = start.row - 1;
        break;
      case kDownArrow:
        next.row = start.row + 1;
        break;
      case kLeftArrow:
        next.col = start.col - 1;
        scroll = -unit.h;
        break;
      default:
        next.col = start.col + 1;
        scroll = unit.h;
        break;
    }
    // At the edge of the table the target stays put: down on the last row selects that row again.
    // In a one-column table left and right always end here too, so they keep the selection and
    // only scroll.
    if (mTableView->IsValidCell(next))
      mTableView->UnselectAllCells();
    else
      next = start;
  }

  if (key == kUpArrow || key == kDownArrow) {
    mTableView->SelectCell(next);
    mTableView->ScrollCellIntoFrame(next);
    return;
  }
  SPoint32 frame{}, image{};
  SDimension16 frameSize{};
  SDimension32 imageSize{};
  mTableView->GetFrameLocation(frame);
  mTableView->GetImageLocation(image);
  mTableView->GetFrameSize(frameSize);
  mTableView->GetImageSize(imageSize);
  // The distance the image is already scrolled to the left; room is what remains to its right end.
  const SInt32 position = frame.h - image.h;
  const SInt32 room = imageSize.width - frameSize.width - position;
  // Limits the step to the image. With an image 300 wide, a frame of 200 and position 90, room is
  // 10, so a unit of 20 scrolls by 10. The left limit comes second because room is negative for an
  // image narrower than the frame: 150 in 200 gives -50, which the next line turns back to 0.
  if (scroll >= room) scroll = room;
  if (position + scroll < 0) scroll = -position;
  if (scroll != 0) mTableView->ScrollImageBy(scroll, 0, true);
}
