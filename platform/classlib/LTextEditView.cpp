/*
 * Keeps a TextEdit record, the view's image size and its listeners in step. Text comes in through
 * SetTextPtr or typed keys and is put in the record; AdjustImageToText then turns the line count
 * into an image height, and AlignTextEditRects copies the image size back into the record's
 * rectangles. Typing also goes through UserChangedText, while SetTextPtr changes the text without
 * a broadcast.
 */
#include "platform/classlib/LTextEditView.h"

#include <algorithm>
#include <cstring>

#include "platform/classlib/UKeyFilters.h"
#include "platform/events/CarbonEvents.h"
#include "platform/events/Events.h"
#include "platform/quickdraw/QuickDraw.h"

LTextEditView::LTextEditView(LStream* inStream) : TTextEditPane(inStream) {
  Str255 text;
  inStream->ReadPString(text);
  bool editable = true;
  *inStream >> editable >> mChangeMessage;
  mEditable = editable;
  Rect r{0, 0, 0, 0};
  // The record starts with empty rectangles; AlignTextEditRects gives it the image's size before
  // the text goes in.
  mTextEditH = TEStyleNew(&r, &r);
  if (!mTextEditH) throw LException(memFullErr, "no memory for a text view");
  (*mTextEditH)->inPort = nullptr;  // it draws in the port the view focused
  AlignTextEditRects();
  TESetText(text + 1, text[0], mTextEditH);
  TESetSelect(0, 0, mTextEditH);
}

LTextEditView::~LTextEditView() {
  // The target is given up while the record still exists.
  LeaveTarget();
  TEDispose(mTextEditH);
}

void LTextEditView::AlignTextEditRects() {
  SDimension32 image;
  GetImageSize(image);
  Rect r{0, 0, static_cast<SInt16>(std::min<SInt32>(image.height, 32767)),
         static_cast<SInt16>(std::min<SInt32>(image.width, 32767))};
  InsetRect(&r, 2, 2);
  (*mTextEditH)->destRect = r;
  (*mTextEditH)->viewRect = r;
}

void LTextEditView::AdjustImageToText() {
  SDimension32 image;
  GetImageSize(image);
  SInt32 lines = TENumberOfLines(mTextEditH);
  // The 4 is the 2-pixel inset at top and bottom. Ten lines of 12 pixels need 124: a frame 100
  // high gets an image of 124, one 200 high an image of 200.
  SInt32 height = TEGetHeight(lines, 1, mTextEditH) + 4;
  SDimension16 frame;
  GetFrameSize(frame);
  height = std::max<SInt32>(height, frame.height);
  if (height != image.height) ResizeImageTo(image.width, height, true);
  AlignTextEditRects();
}

void LTextEditView::SetTextPtr(const void* inText, Size inLength) {
  // A negative length counts as 0, and text past 32767 bytes is cut, as teLength is 16 bits.
  TESetText(inText, static_cast<SInt32>(std::clamp<Size>(inLength, 0, 32767)), mTextEditH);
  if (FocusDraw()) AdjustImageToText();
  Refresh();
}

std::string LTextEditView::GetText() const {
  Handle h = TEGetText(mTextEditH);
  SInt16 n = (*mTextEditH)->teLength;
  return n > 0 ? std::string(*h, static_cast<size_t>(n)) : std::string();
}

StringPtr LTextEditView::GetDescriptor(Str255 out) const {
  std::string text = GetText();
  size_t n = std::min<size_t>(text.size(), 255);
  out[0] = static_cast<unsigned char>(n);
  std::memcpy(out + 1, text.data(), n);
  return out;
}

void LTextEditView::SetDescriptor(ConstStringPtr text) { SetTextPtr(text + 1, text[0]); }

void LTextEditView::UserChangedText() {
  if (mChangeMessage != msg_Nothing) BroadcastMessage(mChangeMessage, this);
}

Boolean LTextEditView::HandleKeyPress(const EventRecord& keyEvent) {
  auto c = static_cast<UInt16>(keyEvent.message & charCodeMask);
  auto keyCode = static_cast<UInt16>((keyEvent.message >> 8) & 0xFF);
  if ((keyEvent.modifiers & cmdKey) || c == char_Tab || c == char_Escape || c == char_Enter)
    return LCommander::HandleKeyPress(keyEvent);
  // Cursor keys work in text that is not editable too, so this comes before the mEditable test.
  if (UKeyFilters::IsTECursorKey(c)) {
    TEKey(static_cast<CharParameter>(c), mTextEditH);
    Refresh();
    return true;
  }
  if (!mEditable) return LCommander::HandleKeyPress(keyEvent);
  if (UKeyFilters::IsExtraEditKey(c, keyCode)) return true;
  if (!UKeyFilters::IsPrintingChar(c) && c != char_Return && c != char_Backspace)
    return LCommander::HandleKeyPress(keyEvent);
  FocusDraw();
  TEKey(static_cast<CharParameter>(c), mTextEditH);
  // The height is settled before the broadcast, so a listener finds the image already fitted to
  // the new text.
  AdjustImageToText();
  UserChangedText();
  Refresh();
  return true;
}

void LTextEditView::DrawSelf() {
  Rect frame;
  CalcLocalFrameRect(frame);
  EraseRect(&frame);
  AlignTextEditRects();
  TEUpdate(&frame, mTextEditH);
}
