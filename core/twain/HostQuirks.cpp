// The known hosts and the questions asked about them. The hosts are other
// firms' applications, named by the identity strings they send. Each field
// is read as NUL-terminated text inside its 34 bytes; a field that fills all
// 34 bytes ends there.

#include "core/twain/HostQuirks.h"

#include <cstring>
#include <string_view>

#include "core/twain/TwainProtocolState.h"
#include "platform/process/Processes.h"

namespace tpm {

namespace {

constexpr TW_UINT16 kPixelFlavorChocolate = 0;  // TWPF_CHOCOLATE: 0 is black
constexpr TW_UINT16 kPixelFlavorVanilla = 1;    // TWPF_VANILLA: 0 is white
constexpr TW_INT16 kPixelTypeBW = 0;
constexpr TW_INT16 kPixelTypeGray = 1;
constexpr SInt32 kSystemVersion10_3 = 0x1030;
constexpr TW_UINT16 kPixelFlavorCap = 0x111F;  // ICAP_PIXELFLAVOR

std::string_view Text(const TW_STR32& field) {
  return std::string_view(field, strnlen(field, sizeof(TW_STR32)));
}

bool Is(const TW_STR32& field, std::string_view known) { return Text(field) == known; }
bool BeginsWith(const TW_STR32& field, std::string_view known) {
  return Text(field).substr(0, known.size()) == known;
}
bool Contains(const TW_STR32& field, std::string_view known) {
  return Text(field).find(known) != std::string_view::npos;
}

// The known hosts.
bool IsTWAINBridge(const TW_IDENTITY& h) {
  return Is(h.Manufacturer, "Apple Computer") && Is(h.ProductFamily, "Direct-Connect") &&
         Is(h.ProductName, "TWAINBridge");
}
bool IsImageCapture1(const TW_IDENTITY& h) {
  return Is(h.Manufacturer, "Apple Computer, Inc.") && Is(h.ProductFamily, "Direct-Connect") &&
         Is(h.ProductName, "Image Capture");
}
bool IsImageCapture2(const TW_IDENTITY& h) {
  return Is(h.Manufacturer, "Apple") && Is(h.ProductFamily, "Image Capture") &&
         Is(h.ProductName, "Image Capture TWAIN");
}
bool IsOmniPage(const TW_IDENTITY& h) { return Is(h.ProductFamily, "Caere ScanLib"); }
bool IsOmniPageSE(const TW_IDENTITY& h) {
  return Is(h.Manufacturer, "Working Group") && Is(h.ProductFamily, "Direct-Connect") &&
         Is(h.ProductName, "Sample Application");
}
bool IsToolbox(const TW_IDENTITY& h) {
  return Is(h.Manufacturer, "Orvel") && Is(h.ProductName, "Quillect Toolbox");
}
bool IsAdobe(const TW_IDENTITY& h) {
  return Is(h.Manufacturer, "Adobe") || Is(h.Manufacturer, "Adobe Systems, Inc.");
}
bool IsAcrobatProfessional(const TW_IDENTITY& h) {
  return Is(h.Manufacturer, "Adobe") && Is(h.ProductName, "Adobe");
}
bool IsAcrobat(const TW_IDENTITY& h) {
  return Contains(h.Manufacturer, "Adobe") && Contains(h.ProductName, "Acrobat");
}
bool IsPageMaker(const TW_IDENTITY& h) {
  return Is(h.Manufacturer, "Paradigm Development Corporation") &&
         Is(h.ProductFamily, "Adobe PageMaker");
}
bool IsMicrosoft(const TW_IDENTITY& h) { return BeginsWith(h.Manufacturer, "Microsoft"); }
bool IsPhotoStudio(const TW_IDENTITY& h) {
  return Is(h.Manufacturer, "Working Group") && Is(h.ProductName, "PhotoStudio");
}
bool IsFireworks(const TW_IDENTITY& h) {
  return BeginsWith(h.ProductName, "Macromedia Fireworks MX");
}
bool IsImageReady(const TW_IDENTITY& h) {
  return Is(h.Manufacturer, "Adobe Systems, Inc.") && Is(h.ProductName, "ImageReady");
}
bool IsPanasonicProxy(const TW_IDENTITY& h) {
  return Is(h.Manufacturer, "Panasonic") && Is(h.ProductFamily, "Direct-Connect") &&
         Is(h.ProductName, "YomiTwainProxy");
}
bool IsJapaneseOcr(const TW_IDENTITY& h) {  // the product name is Mac Japanese text
  static constexpr char kName[] = "\x93\xC7\x82\xF1\x64\x65\x21\x21\x83\x52\x83\x52";
  return Is(h.Manufacturer, "A.I.SOFT,INC.") && Is(h.ProductFamily, "OCR") &&
         Is(h.ProductName, std::string_view(kName, sizeof kName - 1));
}

bool InvertMemRows(const TW_IDENTITY& h, const void* param) {
  if (!param) return false;
  SInvertRowsQuestion q;
  std::memcpy(&q, param, sizeof q);
  if (q.pixelType == kPixelTypeGray) return q.pixelFlavor == kPixelFlavorVanilla;
  if (q.pixelType != kPixelTypeBW) return false;
  SInt32 system = 0;
  if (Gestalt(gestaltSystemVersion, &system) != noErr) system = 0;
  bool vanillaHost = ((IsImageCapture1(h) || IsImageCapture2(h) || IsTWAINBridge(h)) &&
                      system < kSystemVersion10_3) ||
                     IsPanasonicProxy(h);
  return q.pixelFlavor == (vanillaHost ? kPixelFlavorVanilla : kPixelFlavorChocolate);
}

bool SetCapAnyState(const TW_IDENTITY& h, const void* param) {
  if (!param) return false;
  TW_UINT16 cap;
  std::memcpy(&cap, param, sizeof cap);
  return IsMicrosoft(h) && cap == kPixelFlavorCap;
}

}  // namespace

bool IsPermittedFor(const TW_IDENTITY& h, ETwainAskMode question, const void* param) {
  switch (question) {
    case kAskNotTWAINBridge:
      return !IsTWAINBridge(h);
    case kAskIsToolbox:
      return IsToolbox(h);
    case kAskIsAdobe:
    case kAskAdobeWindowHandling:
      return IsAdobe(h);
    case kAskApplyProcessCommand:
      return !(IsAdobe(h) || IsImageCapture1(h) || IsImageCapture2(h));
    case kAskIsMicrosoft:
      return IsMicrosoft(h);
    case kAskNoEmptyMemBlock:
      return IsOmniPageSE(h) || IsAcrobatProfessional(h) || IsAcrobat(h) || IsPageMaker(h) ||
             IsImageCapture2(h) || IsTWAINBridge(h);
    case kAskInvertMemRows:
      return InvertMemRows(h, param);
    case kAskSetCapAnyState:
      return SetCapAnyState(h, param);
    case kAskGray16Blocks:
      return IsPhotoStudio(h);
    case kAskFireworksResFile:
      return IsFireworks(h);
    case kAskMinMemXferSizes:
      return IsImageReady(h);
    case kAskShowFloatersOnActivate:
      return IsOmniPage(h) || IsOmniPageSE(h);
    case kAskJapaneseOcrResFile:
      return IsJapaneseOcr(h);
  }
  return false;
}

bool IsPermitted(ETwainAskMode question, void* param) {
  return IsPermittedFor(sAppIdentity, question, param);
}

}  // namespace tpm
