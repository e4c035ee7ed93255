// Classes that only the kit's tests register (their fields are in
// KitTestFields.def).
#pragma once

#include <utility>
#include <vector>

#include "platform/classlib/LAttachment.h"
#include "platform/classlib/LEditText.h"
#include "platform/classlib/LWindow.h"
#include "platform/classlib/URegistrar.h"
#include "platform/quickdraw/QuickDraw.h"

// 'Tatt': an attachment with only the class library's fields.
class TestAttachment : public LAttachment {
 public:
  static inline int made = 0;
  explicit TestAttachment(LStream* s) : LAttachment(s) { ++made; }
};

// 'Tetx': an edit field that counts the user's changes.
class CountingEditText : public LEditText {
 public:
  explicit CountingEditText(LStream* s) : LEditText(s) {}
  int changes = 0;

 protected:
  void UserChangedText() override {
    ++changes;
    LEditText::UserChangedText();
  }
};

// 'Tnot': an edit field that Tab passes over.
class TabRefusingEditText : public LEditText {
 public:
  explicit TabRefusingEditText(LStream* s) : LEditText(s) {}
  Boolean ObeyCommand(CommandT command, void* ioParam) override {
    return command == msg_TabSelect ? false : LEditText::ObeyCommand(command, ioParam);
  }
};

// 'Tgro': takes a press in the 10 x 10 square at the content's bottom-right
// corner as a grow, as the driver's windows do, and notes what it is asked.
class TestGrowWindow : public LWindow {
 public:
  explicit TestGrowWindow(LStream* s) : LWindow(s) {}

  std::vector<std::pair<int, int>> resized;  // the frame after each resize
  std::vector<std::pair<int, int>> drawn;    // the frame at each draw
  std::vector<SInt16> titleBarParts;

  void ClickInContent(const EventRecord& event) override {
    Point p = event.where;
    GlobalToPortPoint(p);
    if (p.h >= mFrameSize.width - 10 && p.v >= mFrameSize.height - 10) {
      ClickInGrow(event);
    } else {
      LWindow::ClickInContent(event);
    }
  }
  void ClickInTitleBar(const EventRecord& event, SInt16 part) override {
    titleBarParts.push_back(part);
    LWindow::ClickInTitleBar(event, part);
  }
  void ResizeFrameBy(SInt16 dh, SInt16 dv, Boolean refresh) override {
    LWindow::ResizeFrameBy(dh, dv, refresh);
    resized.emplace_back(mFrameSize.width, mFrameSize.height);
  }
  void DrawSelf() override {
    drawn.emplace_back(mFrameSize.width, mFrameSize.height);
    LWindow::DrawSelf();
  }
};

// Hears value messages with the value they point to.
class ValueListener : public LListener {
 public:
  std::vector<std::pair<MessageT, SInt32>> heard;
  void ListenToMessage(MessageT message, void* ioParam) override {
    heard.emplace_back(message, ioParam ? *static_cast<SInt32*>(ioParam) : -99999);
  }
};

// A pixel of the window's port, in port coordinates.
inline RGBColor PortPixel(LWindow* w, SInt16 h, SInt16 v) {
  SetPortWindowPort(w->GetMacWindow());
  SetOrigin(0, 0);
  RGBColor c;
  GetCPixel(h, v, &c);
  return c;
}

inline bool SameColor(const RGBColor& a, const RGBColor& b) {
  return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

inline void RegisterTestClasses() {
  RegisterClassID_(TestAttachment, Fcc("Tatt"));
  RegisterClassID_(CountingEditText, Fcc("Tetx"));
  RegisterClassID_(TabRefusingEditText, Fcc("Tnot"));
}
