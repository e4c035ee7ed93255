// The message tables and the standard alert.

#include "core/base/ShowMessage.h"

#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "core/base/BundleResources.h"
#include "core/base/DriverFiles.h"
#include "platform/classlib/LEventDispatcher.h"
#include "platform/classlib/UDesktop.h"
#include "platform/classlib/UModalAlerts.h"
#include "platform/quickdraw/Cursors.h"
#include "platform/resources/Resources.h"
#include "platform/windowmgr/Ports.h"

// The one counter behind every StDisableErr: each guard hands its address to the StDisableOpr
// base, and IsDisabled reads it.
CRefCount StDisableErr::sDisableErrRefCount;

namespace {

// System codes the platform layer never raises itself.
constexpr OSErr dirFulErr = -33;  // directory full
constexpr OSErr abortErr = -27;   // input or output aborted

// How a driver code's parameter fills its item.
enum class EForm : UInt8 {
  kPlain,        // the item as it stands
  kNumber,       // the parameter is the number
  kText,         // a length-prefixed text
  kName,         // a length-prefixed name, quoted after a space; nothing without one
  kTwoOfFour,    // four 32-bit values, the first two printed
  kPacked,       // a value packed with MakeUInt32_: HiWord_, then LoWord_
  kRange,        // SCropErrorParam; the unit picks the item
  kFirstTwo,     // SResParam: its first two values, 16 bits each
  kList,         // SResParam: one value per placeholder
  kDouble,       // a double
  kNoArgs,       // a format without arguments
  kByteSelects,  // a byte: not 0 selects the other item
  kAnySelects,   // any parameter selects the other item
  kNotShown,
};

// One row of the table from code to message. DriverError picks the row by code, and
// FillDriverMessage goes by form to interpret the caller's untyped param. The form must match what
// callers pass with that code, or memory of the wrong shape is read.
struct SDriverMessage {
  SInt16 code;
  SInt16 list;
  SInt16 item;
  AlertType type;
  // A kButtons value, written as a bare number in the table. The meaning of ShowMessage's answer
  // depends on it: 1 stands for the default button, which is Yes in set 2 but No in set 4.
  UInt8 buttons;
  EForm form;
  // Lies in the same list as item; 0 in rows whose form does not read it.
  SInt16 otherItem;  // kByteSelects and kAnySelects
};

constexpr AlertType kStop = kAlertStopAlert;
constexpr AlertType kNote = kAlertNoteAlert;
constexpr AlertType kCaution = kAlertCautionAlert;

// Searched from the top, and the first row with the code wins, so a second row for a code would
// never be reached. The item of the kRange row is not used, because FillDriverMessage picks 4, 5
// or 6 by unit.
constexpr SDriverMessage kDriverMessages[] = {
    {kErrTempFolderNotWritable, kFileMessageList, 8, kStop, 0, EForm::kName, 0},
    {kErrDriverFileDamaged, kFileMessageList, 7, kStop, 0, EForm::kName, 0},
    {-20086, kDriverMessageList, 40, kStop, 0, EForm::kPlain, 0},
    {-20085, kDriverMessageList, 39, kStop, 0, EForm::kPlain, 0},
    {-20084, kDriverMessageList, 38, kStop, 0, EForm::kPlain, 0},
    {-20083, kDriverMessageList, 37, kStop, 0, EForm::kPlain, 0},
    {-20082, kDriverMessageList, 36, kStop, 0, EForm::kPlain, 0},
    {-20081, kDriverMessageList, 35, kStop, 0, EForm::kPlain, 0},
    {-20080, kDriverMessageList, 34, kStop, 0, EForm::kPlain, 0},
    {-20073, kDriverMessageList, 33, kStop, 0, EForm::kPlain, 0},
    {-20072, kDriverMessageList, 32, kStop, 0, EForm::kPlain, 0},
    {-20071, kDriverMessageList, 31, kStop, 0, EForm::kPlain, 0},
    {-20070, kDriverMessageList, 30, kStop, 0, EForm::kPlain, 0},
    {-20065, kDriverMessageList, 29, kCaution, 0, EForm::kPlain, 0},
    {-20064, kSourceMessageList, 6, kCaution, 0, EForm::kPlain, 0},
    {-20063, kSourceMessageList, 5, kCaution, 1, EForm::kPlain, 0},
    {-20062, kCustomSizeMessageList, 4, kCaution, 0, EForm::kRange, 0},
    {-20061, kCustomSizeMessageList, 8, kCaution, 1, EForm::kText, 0},
    {-20060, kCustomSizeMessageList, 7, kCaution, 0, EForm::kPlain, 0},
    {-20056, kCustomSizeMessageList, 3, kCaution, 0, EForm::kText, 0},
    {-20055, kCustomSizeMessageList, 2, kCaution, 1, EForm::kText, 0},
    {-20054, kCustomSizeMessageList, 1, kCaution, 0, EForm::kPlain, 0},
    {-20053, kQuestionMessageList, 16, kCaution, 0, EForm::kTwoOfFour, 0},
    {-20052, kQuestionMessageList, 15, kNote, 2, EForm::kPlain, 0},
    {-20050, kQuestionMessageList, 14, kCaution, 1, EForm::kPlain, 0},
    {-20049, kQuestionMessageList, 13, kCaution, 1, EForm::kPlain, 0},
    {-20048, kQuestionMessageList, 12, kCaution, 1, EForm::kPlain, 0},
    {-20047, kSourceMessageList, 4, kCaution, 1, EForm::kPlain, 0},
    {-20046, kDriverMessageList, 24, kCaution, 0, EForm::kNumber, 0},
    {-20045, kQuestionMessageList, 11, kCaution, 1, EForm::kPlain, 0},
    {-20044, kDriverMessageList, 26, kCaution, 1, EForm::kNoArgs, 0},
    {-20043, kDriverMessageList, 25, kCaution, 1, EForm::kDouble, 0},
    {-20042, kDriverMessageList, 24, kCaution, 0, EForm::kNumber, 0},
    {-20040, kDriverMessageList, 23, kNote, 0, EForm::kByteSelects, 28},
    {-20039, kSourceMessageList, 3, kCaution, 1, EForm::kPlain, 0},
    {-20038, kDriverMessageList, 22, kCaution, 0, EForm::kNumber, 0},
    {-20037, kDriverMessageList, 27, kCaution, 0, EForm::kNumber, 0},
    {-20036, kQuestionMessageList, 9, kCaution, 0, EForm::kPlain, 0},
    {-20033, kDriverMessageList, 20, kCaution, 1, EForm::kNumber, 0},
    {-20032, kDriverMessageList, 19, kCaution, 1, EForm::kPlain, 0},
    {-20031, kDriverMessageList, 18, kCaution, 0, EForm::kPlain, 0},
    {-20030, kSourceMessageList, 2, kCaution, 1, EForm::kPlain, 0},
    {-20028, kQuestionMessageList, 4, kCaution, 1, EForm::kPlain, 0},
    {-20026, kDriverMessageList, 12, kCaution, 0, EForm::kFirstTwo, 0},
    {-20025, kDriverMessageList, 14, kCaution, 0, EForm::kPlain, 0},
    {-20024, kScannerMessageList, 4, kStop, 0, EForm::kPlain, 0},
    {-20023, kSourceMessageList, 1, kCaution, 1, EForm::kPlain, 0},
    {-20022, kFileMessageList, 2, kCaution, 0, EForm::kName, 0},
    {-20020, kDriverMessageList, 2, kCaution, 0, EForm::kPlain, 0},
    {-20019, kFileMessageList, 6, kCaution, 0, EForm::kPlain, 0},
    {-20018, kFileMessageList, 5, kCaution, 0, EForm::kPlain, 0},
    {-20017, kFileMessageList, 1, kCaution, 0, EForm::kPlain, 0},
    {-20016, kQuestionMessageList, 3, kNote, 1, EForm::kPlain, 0},
    {-20015, kDriverMessageList, 16, kNote, 0, EForm::kAnySelects, 17},
    {-20014, kQuestionMessageList, 2, kCaution, 0, EForm::kPlain, 0},
    {-20013, kDriverMessageList, 7, kStop, 0, EForm::kPlain, 0},
    {-20012, kDriverMessageList, 12, kCaution, 0, EForm::kPacked, 0},
    {-20011, kDriverMessageList, 1, kCaution, 0, EForm::kPlain, 0},
    {-20010, kFileMessageList, 4, kCaution, 0, EForm::kPlain, 0},
    {-20009, kDriverMessageList, 11, kCaution, 0, EForm::kList, 0},
    {-20007, kDriverMessageList, 5, kCaution, 0, EForm::kPlain, 0},
    {-20006, kDriverMessageList, 10, kStop, 0, EForm::kPlain, 0},
    {-20004, kDriverMessageList, 6, kCaution, 0, EForm::kPlain, 0},
    {-20003, kDriverMessageList, 4, kNote, 4, EForm::kPlain, 0},
    {-20002, kDriverMessageList, 3, kCaution, 1, EForm::kName, 0},
    {-20001, kQuestionMessageList, 1, kNote, 2, EForm::kPlain, 0},
    {userCanceledErr, 0, 0, kStop, 0, EForm::kNotShown, 0},
    {memFullErr, kDriverMessageList, 7, kStop, 0, EForm::kPlain, 0},
    {fnfErr, kDriverMessageList, 8, kStop, 0, EForm::kPlain, 0},
    {bdNamErr, kFileMessageList, 3, kCaution, 0, EForm::kName, 0},
    {dskFulErr, kDriverMessageList, 9, kStop, 0, EForm::kPlain, 0},
    {dirFulErr, kDriverMessageList, 9, kStop, 0, EForm::kPlain, 0},
    {abortErr, kScannerMessageList, 2, kStop, 0, EForm::kPlain, 0},
};

// Every other code below 0.
constexpr SDriverMessage kOtherDriverMessage = {0, kDriverMessageList, 13, kStop,
                                                0, EForm::kPlain,      0};

// One row for a scanner status. There is no form or button set: these messages take no parameter
// and ScannerError gives them all the single OK button.
struct SScannerMessage {
  SInt16 code;
  // False keeps a code silent. Leaving the row out would not, since a code without a row is shown
  // by number.
  bool shown;
  SInt16 list;
  SInt16 item;
  SInt16 explanation;  // item of 16020, 0 for none
  AlertType type;
};

// Codes 0 and 162 are listed just to stay silent. Code 5, say, has no row and appears as item 1
// with the number 5 in it.
constexpr SScannerMessage kScannerMessages[] = {
    {0, false, 0, 0, 0, kStop},
    {1, true, kScannerMessageList, 2, 0, kStop},
    {3, true, kScannerMessageList, 2, 0, kStop},
    {7, true, kScannerMessageList, 5, 6, kNote},
    {11, true, kScannerMessageList, 5, 6, kNote},
    {107, true, kScannerMessageList, 5, 6, kNote},
    {108, true, kScannerMessageList, 5, 6, kNote},
    {152, true, kDriverMessageList, 7, 0, kStop},
    {155, true, kScannerMessageList, 2, 0, kStop},
    {162, false, 0, 0, 0, kStop},
    {172, true, kScannerMessageList, 2, 0, kStop},
    {173, true, kScannerMessageList, 2, 0, kStop},
    {174, true, kScannerMessageList, 2, 0, kStop},
    {176, true, kScannerMessageList, 3, 0, kStop},
    {178, true, kScannerMessageList, 5, 6, kNote},
    {179, true, kScannerMessageList, 3, 0, kStop},
    {181, true, kScannerMessageList, 5, 6, kNote},
    {250, true, kScannerMessageList, 2, 0, kStop},
    {252, true, kFileMessageList, 6, 0, kStop},
};

// The status codes whose text, copied out, names the code instead.
bool TextNamesTheCode(SInt16 code) {
  // These are exactly the rows of kScannerMessages that have an explanation. A copied text carries
  // the message alone, without the explanation, so ShowMessage replaces it with the one that gives
  // the number. A new row with an explanation needs its code added here to be treated alike.
  return code == 7 || code == 11 || code == 107 || code == 108 || code == 178 || code == 181;
}

void Item(Str255 out, SInt16 list, SInt16 item) { GetIndString(out, list, item); }

// The item used as a format with these arguments. An item whose conversions
// do not take them is shown as it stands rather than read past them.
void Formatted(Str255 out, SInt16 list, SInt16 item, const std::vector<vx::MessageArg>& args) {
  Str255 raw;
  GetIndString(raw, list, item);
  std::string format = vx::TextOfPString(raw);
  std::string text;
  // 255 is the most a Str255's length byte can count. When the arguments do not fit, the raw item
  // replaces text, so its placeholders appear literally in the message.
  if (!vx::FormatMessage(format, args, 255, text)) text = format;
  vx::SetPString(text, out);
}

// A limit in pixels, as a whole number the range of a 32-bit count holds.
long long WholePixels(double value) {
  // The negated test also catches NaN, for which value > 0 is false. Together with the upper limit
  // it keeps the cast below within range, where a NaN or an infinity would be undefined.
  if (!(value > 0)) return 0;
  if (value >= 4294967295.0) return 4294967295LL;
  // The fraction is dropped, not rounded: 2550.9 gives 2550.
  return static_cast<long long>(value);
}

// Gives a limit as ready text, such as 8.50 for 8.5, so that inches and centimeters enter the
// message as strings just as pixel counts do.
std::string TwoDecimals(double value) {
  std::string text;
  vx::FormatMessage("%.02f", {value}, 255, text);
  return text;
}

// The form alone decides whether param is a pointer, and to what. Null is a normal input here,
// since ShowMessage passes it whenever the text is only copied out; kNumber, kPacked and kDouble,
// for example, then insert 0.
void FillDriverMessage(const SDriverMessage& m, Str255 message, void* param) {
  switch (m.form) {
    case EForm::kPlain:
    case EForm::kNotShown:
      Item(message, m.list, m.item);
      break;
    case EForm::kNumber: {
      // The pointer's bits are the number itself and are never dereferenced. The step through
      // intptr_t allows the cut to 32 bits where pointers are wider, and the sign survives: a
      // caller's -5 is inserted as -5.
      auto number = static_cast<SInt32>(reinterpret_cast<std::intptr_t>(param));
      Formatted(message, m.list, m.item, {static_cast<long long>(number)});
      break;
    }
    case EForm::kText:
      Formatted(message, m.list, m.item, {vx::TextOfPString(static_cast<ConstStr255Param>(param))});
      break;
    case EForm::kName: {
      // The name a caller gives takes the place of the placeholder; without
      // one the sentence reads whole as it is.
      auto* name = static_cast<ConstStr255Param>(param);
      // The space and the quotes come with the name, not from the item, so leaving the name out
      // leaves neither a gap nor empty quotes. The item's placeholder therefore has to follow the
      // preceding word directly.
      std::string inserted = name && name[0] > 0 ? " \"" + vx::TextOfPString(name) + "\"" : "";
      Formatted(message, m.list, m.item, {inserted});
      break;
    }
    case EForm::kTwoOfFour: {
      UInt32 v[4] = {};
      // All 16 bytes are read although two values are inserted, so a caller must supply all four.
      if (param) std::memcpy(v, param, sizeof v);
      // The values are taken as signed: 0xFFFFFFFF is inserted as -1.
      Formatted(message, m.list, m.item,
                {static_cast<long long>(static_cast<SInt32>(v[0])),
                 static_cast<long long>(static_cast<SInt32>(v[1]))});
      break;
    }
    case EForm::kPacked: {
      UInt32 word = 0;
      // Here param points to the packed word, unlike kNumber, where param is the value. Passing
      // the word itself would make it an address to read from.
      if (param) std::memcpy(&word, param, sizeof word);
      Formatted(message, m.list, m.item,
                {static_cast<long long>(HiWord_(word)), static_cast<long long>(LoWord_(word))});
      break;
    }
    case EForm::kRange: {
      // Without a parameter the message speaks of 0.00 to 0.00 inches.
      SCropErrorParam range{0, 0, kUnitInches};
      if (param) std::memcpy(&range, param, sizeof range);
      // Item 6 serves inches and also every unit that is neither pixels nor centimeters.
      SInt16 item = 6;
      std::string low, high;
      if (range.units == kUnitPixels) {
        item = 4;
        low = std::to_string(WholePixels(range.minimum));
        high = std::to_string(WholePixels(range.maximum));
      } else {
        if (range.units == kUnitCentimeters) item = 5;
        low = TwoDecimals(range.minimum);
        high = TwoDecimals(range.maximum);
      }
      // Both limits are strings in each unit, so items 4, 5 and 6 all need text placeholders, even
      // the one for whole pixels.
      Formatted(message, m.list, item, {low, high});
      break;
    }
    case EForm::kFirstTwo: {
      UInt32 v[2] = {};
      if (auto* p = static_cast<const SResParam*>(param); p && p->values) {
        // Reads no more values than count says; a missing one stays 0.
        for (UInt32 i = 0; i < 2 && i < p->count; ++i) v[i] = p->values[i];
      }
      // Only the low 16 bits are inserted: 70000 would appear as 4464.
      Formatted(message, m.list, m.item,
                {static_cast<long long>(static_cast<UInt16>(v[0])),
                 static_cast<long long>(static_cast<UInt16>(v[1]))});
      break;
    }
    case EForm::kList:
      Item(message, m.list, m.item);
      // Works on the text already in message, so the item has to be loaded first.
      SetParamToString(message, static_cast<const SResParam*>(param));
      break;
    case EForm::kDouble: {
      double value = 0;
      if (param) std::memcpy(&value, param, sizeof value);
      Formatted(message, m.list, m.item, {value});
      break;
    }
    case EForm::kNoArgs:
      Formatted(message, m.list, m.item, {});
      break;
    case EForm::kByteSelects: {
      // The byte param points to is what counts: null and a pointer to 0 both give the main item.
      bool other = param && *static_cast<const UInt8*>(param) != 0;
      Item(message, m.list, other ? m.otherItem : m.item);
      break;
    }
    case EForm::kAnySelects:
      // Only the pointer is tested and nothing is read through it, so a pointer to a zero byte
      // still selects the other item.
      Item(message, m.list, param ? m.otherItem : m.item);
      break;
  }
}

// Saves the current graphics world and makes the main screen current for the
// length of an alert.
class StMainDevice {
 public:
  StMainDevice() {
    // Has to come before SetGDevice, which replaces the current device; otherwise the destructor
    // would restore the main screen instead of the caller's.
    GetGWorld(&port_, &device_);
    SetGDevice(GetMainDevice());
  }
  // Puts port and device back on every way out of the scope, including ShowMessage's returns
  // without an alert.
  ~StMainDevice() { SetGWorld(port_, device_); }
  StMainDevice(const StMainDevice&) = delete;
  StMainDevice& operator=(const StMainDevice&) = delete;

 private:
  CGrafPtr port_ = nullptr;
  GDHandle device_ = nullptr;
};

}  // namespace

// Presets every output but type, which each path sets for itself. A listed code takes its texts
// from its row; an unlisted one is still shown, through the general item, so a new status from the
// device is not lost.
Boolean ScannerError(SInt16 code, Str255 message, Str255 explanation, AlertType& type,
                     UInt8& buttons, SInt16& position, void*) {
  position = kMessagePosition;
  buttons = kButtonsOK;
  message[0] = 0;
  explanation[0] = 0;
  for (const SScannerMessage& m : kScannerMessages) {
    if (m.code != code) continue;
    type = m.type;
    // Leaves the message empty, which is also what a caller asking for the text then receives.
    if (!m.shown) return false;
    Item(message, m.list, m.item);
    if (m.explanation) Item(explanation, kScannerMessageList, m.explanation);
    return true;
  }
  type = kStop;
  Formatted(message, kScannerMessageList, 1, {static_cast<long long>(code)});
  return true;
}

// Starts from the general row and replaces it when the table has the code, so found is never null.
// Code -50, for instance, has no row and gets item 13 with an OK button. The explanation stays
// empty for each driver code.
Boolean DriverError(SInt16 code, Str255 message, Str255 explanation, AlertType& type,
                    UInt8& buttons, SInt16& position, void* param) {
  position = kMessagePosition;
  message[0] = 0;
  explanation[0] = 0;
  const SDriverMessage* found = &kOtherDriverMessage;
  for (const SDriverMessage& m : kDriverMessages) {
    if (m.code == code) {
      found = &m;
      break;
    }
  }
  type = found->type;
  buttons = found->buttons;
  // Reached for userCanceledErr: the user ended the operation and gets no alert about it. The
  // message stays empty.
  if (found->form == EForm::kNotShown) return false;
  FillDriverMessage(*found, message, param);
  return true;
}

void GetButtonStr(UInt8 set, Str255 defaultText, Str255 cancelText) {
  struct SButtons {
    SInt16 defaultItem;
    SInt16 cancelItem;
  };
  // Indexed by button set, so the order must follow the kButtons values; a cancelItem of 0 means
  // no cancel button. Set 3 gives items 4 and 5, Continue and Cancel.
  static constexpr SButtons kSets[] = {{1, 0}, {1, 5}, {2, 3}, {4, 5}, {3, 2}};
  // There are five sets, so 9, for example, falls back to the single OK button instead of reading
  // past the array.
  SButtons b = set < std::size(kSets) ? kSets[set] : kSets[0];
  GetIndString(defaultText, kAlertButtonList, b.defaultItem);
  // ShowAlertDialog decides by this length byte whether to add a cancel button, and the caller's
  // buffer is not initialized.
  cancelText[0] = 0;
  if (b.cancelItem) GetIndString(cancelText, kAlertButtonList, b.cancelItem);
}

void GetFilterProcPtr(SInt16, ModalFilterUPP& filter) {
  // Makes a new filter on each call. It must go to ShowAlertDialog once and not be used
  // afterwards, because that function disposes of it.
  filter = LEventDispatcher::GetCurrentEventDispatcher() ? NewModalFilterUPP(k_StdFileAlertProc)
                                                         : nullptr;
}

// Bringing the driver's main window and the alert forward together matters
// only in a Cocoa host, and no host on this platform is one: the event goes
// straight to the class library's filter.
Boolean k_StdFileAlertProc(DialogRef dialog, EventRecord* event, DialogItemIndex* itemHit) {
  // The library's filter is fetched anew for each event. Its answer passes through unchanged: true
  // tells the alert that the event was handled and itemHit is set.
  return UModalAlerts::GetModalEventFilter()(dialog, event, itemHit);
}

SInt16 ShowAlertDialog(ConstStr255Param message, ConstStr255Param explanation,
                       ConstStr255Param defaultText, ConstStr255Param cancelText,
                       ModalFilterUPP filter, AlertType type, SInt16) {
  // This one flag governs the button's text, its number and the reading of the answer, so the
  // three cannot disagree.
  bool hasCancel = cancelText && cancelText[0] > 0;
  AlertStdAlertParamRec param;
  // Fills the whole record, so it must precede the assignments below or it would overwrite them.
  GetStandardAlertDefaultParams(&param, 1);
  param.movable = false;
  param.helpButton = false;
  param.filterProc = filter;
  // An alert always has a button to close it, whatever the resources hold.
  param.defaultText = defaultText && defaultText[0] > 0 ? defaultText : kAlertDefaultOKText;
  param.cancelText = hasCancel ? cancelText : nullptr;
  param.otherText = nullptr;
  param.defaultButton = kAlertStdAlertOKButton;
  param.cancelButton = hasCancel ? SInt16{kAlertStdAlertCancelButton} : SInt16{0};
  param.position = kWindowAlertPositionParentWindowScreen;

  // Preset so that the answer is a defined 1 should StandardAlert return without storing an item.
  SInt16 item = kAlertStdAlertOKButton;
  // Paired with Activate after the alert; a return added between the two would leave the
  // application's windows inactive.
  UDesktop::Deactivate();
  StandardAlert(type, message, explanation && explanation[0] > 0 ? explanation : nullptr, &param,
                &item);
  UDesktop::Activate();
  // The alert calls the filter while it runs, so it can be released only now. The caller's copy is
  // invalid from here on.
  if (filter) DisposeModalFilterUPP(filter);
  return hasCancel && item == kAlertStdAlertCancelButton ? 0 : 1;
}

// Looks the code up by its sign, then either copies the text out or shows the alert. Answer 0
// covers several outcomes: cancelled, a code that is not shown, and text copied out, so a caller
// cannot tell them apart by it.
SInt16 ShowMessage(SInt16 code, void* param, Boolean toText, Boolean withFilter) {
  // Must live until the last string is read, since GetIndString searches from the current resource
  // file on; the lists and button texts are the framework's.
  StCurResAndSetVXResFile frameworkResources;
  Str255 message = {0};
  Str255 explanation = {0};
  // A silenced question counts as answered with its default button, which is No for -20003. In
  // text mode the caller's buffer keeps its old content, so it should be initialized beforehand.
  if (StDisableErr::IsDisabled()) return 1;
  StMainDevice mainDevice;

  AlertType type = kStop;
  UInt8 buttons = kButtonsOK;
  SInt16 position = kMessagePosition;
  // Copied out, param is the caller's buffer and never a message parameter.
  void* messageParam = toText ? nullptr : param;
  // Code 0 goes to ScannerError, whose first row keeps it silent.
  Boolean shown =
      code < 0 ? DriverError(code, message, explanation, type, buttons, position, messageParam)
               : ScannerError(code, message, explanation, type, buttons, position, messageParam);
  // Comes before the test of shown, so a code that is never shown still overwrites the buffer,
  // with an empty text.
  if (toText) {
    if (TextNamesTheCode(code))
      Formatted(message, kScannerMessageList, 1, {static_cast<long long>(code)});
    // Copies all 256 bytes whatever the text's length, so a buffer sized to the expected message
    // would be overrun.
    if (param) std::memcpy(param, message, sizeof(Str255));
    return 0;
  }
  if (!shown) return 0;
  InitCursor();  // a tool's cursor would mean nothing over the alert
  Str255 defaultText;
  Str255 cancelText;
  GetButtonStr(buttons, defaultText, cancelText);
  ModalFilterUPP filter = nullptr;
  // Without the request, or without a running dispatcher, filter stays null and the alert handles
  // its events alone.
  if (withFilter) GetFilterProcPtr(code, filter);
  return ShowAlertDialog(message, explanation, defaultText, cancelText, filter, type, position);
}
