// The driver's edit field: it confirms its text at clear moments (Return,
// Enter or Tab in it, a click elsewhere in an active driver window while the
// text changed, or when its window asks) instead of passing every keystroke
// on. Confirming tidies a numeric text and broadcasts "CoDc" with an
// SConfParam; a listener that refuses sets its refused flag, and the key or
// click that caused the confirmation is then swallowed.
//
// Every field is kept in sEditTextList, in order of construction, so the key
// filters can find the field of a TextEdit record. Main thread only.
#pragma once

#include <vector>

#include "platform/classlib/LAttachment.h"
#include "platform/classlib/LEditText.h"

class CVXEditText;

constexpr MessageT msg_ConfirmText = Fcc("CoDc");
constexpr MessageT msg_BecameTarget = Fcc("BTgt");

// The parameter of "CoDc", valid during the broadcast only.
struct SConfParam {
  CVXEditText* editText;
  Boolean refused;  // a listener that refuses the text sets it
  Boolean byUser;   // a key or a click of the user caused the confirmation
};

// What the edit fields ask of the main window: whether a window is it, and
// whether its updates are held back. Without one, no window is.
class CMainWindowUpdates {
 public:
  virtual ~CMainWindowUpdates() = default;
  virtual Boolean IsMainWindow(const LWindow* window) const = 0;
  virtual Boolean IsDisableUpdate() const = 0;
};

class CVXEditText : public LEditText {
 public:
  static constexpr ClassIDT class_ID = Fcc("VXet");

  enum : UInt32 {
    option_Numeric = 1,  // leading zeros go, an empty text becomes "0"
    option_EmptyAllowed = 2,
  };

  explicit CVXEditText(LStream* inStream);
  ~CVXEditText() override;

  // Tidies and broadcasts "CoDc"; true when a listener refused the text.
  Boolean Confirm(Boolean inByUser);
  Boolean IsDirty() const { return mDirty; }
  UInt32 GetOptions() const { return mOptions; }

  static CVXEditText* FetchEditTextObject(TEHandle inTEH);
  static void SetMainWindowUpdates(CMainWindowUpdates* inMainWindow);

  Boolean HandleKeyPress(const EventRecord& inKeyEvent) override;

 protected:
  void DrawSelf() override;
  void UserChangedText() override;
  void BeTarget() override;
  void DontBeTarget() override;

 private:
  Boolean UpdatesHeldBack() const;
  void WriteBack(const std::string& inText);

  Boolean mDirty = false;
  UInt32 mOptions = 0;

  static std::vector<CVXEditText*> sEditTextList;
  static CMainWindowUpdates* sMainWindow;
};

// Confirms the target field when the user clicks elsewhere in an active
// driver window while its text changed; a refused text swallows the click.
class CVXEditConfirmAttachment : public LAttachment {
 public:
  CVXEditConfirmAttachment(MessageT inMessage, Boolean inExecuteHost);

 protected:
  void ExecuteSelf(MessageT inMessage, void* ioParam) override;
};
