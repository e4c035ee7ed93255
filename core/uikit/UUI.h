// Pane utilities: sub-panes of a view addressed by pane id, popup menus,
// the keyboard target and immediate redraws; and the driver's two key
// filters for edit fields.
//
// The operations that address a pane by id expect a pane of the caller's
// own layout; those that need a particular kind of pane (broadcaster,
// commander, popup, menu controller, driver edit field) do nothing, or
// answer 0, for another kind.
#pragma once

#include "platform/classlib/LView.h"
#include "platform/classlib/LWindow.h"
#include "platform/classlib/UKeyFilters.h"
#include "platform/files/Files.h"

class LListener;

class UUI {
 public:
  static void Enable(LView* inView, long inID);
  // Takes the keyboard target away from the pane first.
  static void Disable(LView* inView, long inID);
  static void Enable(LView* inView, long inID, unsigned long inEnable);
  static void Show(LView* inView, long inID);
  static void Hide(LView* inView, long inID);
  static void SetValue(LView* inView, long inID, long inValue);
  static long GetValue(LView* inView, long inID);
  // With inOnlyIfChanged, an equal text leaves the pane untouched.
  static void SetDescriptor(LView* inView, long inID, const unsigned char* inText,
                            Boolean inOnlyIfChanged);
  static void GetDescriptor(LView* inView, long inID, unsigned char* outText);
  static Boolean IsActive(LView* inView, long inID);
  static Boolean IsEnabled(LView* inView, long inID);
  static void AddListener(LView* inView, long inID, LListener* inListener);
  static void SwitchTarget(LView* inView, long inID);
  static void SelectAllText(LView* inView, long inID);
  // Deletes item inItem, or every item when inItem is out of range.
  static void DeleteMenuItem(LView* inView, long inID, short inItem);
  // Appends an item; a non-zero refCon goes to item inIndex, or to the new
  // item when inIndex is 0. Answers the item count.
  static long AppendMenu(LView* inView, long inID, const unsigned char* inText,
                         unsigned long inRefCon, long inIndex, bool inFlag);
  static unsigned long GetMenuItemRefCon(LView* inView, long inID, long inItem);
  // The text of item inItem, or of the current item when inItem is 0.
  static void GetMenuInfoText(LView* inView, long inID, unsigned char* outText, short inItem);

  static void SetMenuItemRefCon(LPane* inPane, long inItem, unsigned long inRefCon);
  static unsigned long GetMenuItemRefCon(LPane* inPane, long inItem);
  static void SetMenuItemText(LPane* inPane, short inItem, const unsigned char* inText,
                              unsigned char inOnlyIfChanged);
  // Shows the full path of a file or folder as the pane's text, cut in the
  // middle to the pane's width less 10 pixels as measured in text traits
  // inTraits (the pane's own). False, with the text unchanged, when the
  // path cannot be made.
  static Boolean SetPathText(LPane* inText, const FSSpec& inItem, ResIDT inTraits);
  // Moves the keyboard target off the pane and everything inside it.
  static void DisableTarget(LPane* inPane);
  // Draws the pane's window's pending updates now and flushes its port.
  static void UpdatePort(LPane* inPane);
  static void UpdateVXWindow();
  // The frontmost window of the classes 1 to 6 (floating ones count), or
  // null.
  static WindowRef FrontWindow();
};

class UUIKeyFilters {
 public:
  // Digits and one local decimal point.
  static EKeyStatus DecimalField(TEHandle inTEH, UInt16 inKey, UInt16& ioCharCode,
                                 EventModifiers inModifiers);
  // Printing characters; a character that would not fit whole at the
  // field's maximum length is refused with all its bytes.
  static EKeyStatus PrintingCharField(TEHandle inTEH, UInt16 inKey, UInt16& ioCharCode,
                                      EventModifiers inModifiers);
};
