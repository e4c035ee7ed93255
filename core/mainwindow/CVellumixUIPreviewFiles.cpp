// The scanning window's preview files and its film exposure file: what it
// writes so that a preview outlives the window, and the checked reading back.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "core/advanced/CAdvImage.h"
#include "core/advanced/CAdvMain.h"
#include "core/advanced/CPageAdvanced.h"
#include "core/base/DriverFiles.h"
#include "core/base/ShowMessage.h"
#include "core/device/CScanner.h"
#include "core/film/CFImage.h"
#include "core/image/CImage.h"
#include "core/mainwindow/CVellumixUI.h"
#include "core/mainwindow/ExposureFile.h"
#include "core/mainwindow/PreviewFile.h"
#include "core/mainwindow/UserFiles.h"
#include "core/multicrop/CThumbnailListView.h"
#include "core/tone/CAdvTone.h"
#include "core/twain/CIop.h"
#include "core/twain/CapabilityIds.h"
#include "core/twain/CapabilityStore.h"
#include "platform/Exception.h"
#include "platform/resources/Resources.h"

namespace {

// The exposure file: the auto-gain record, three first-gamma curves, then the
// flattened film image to the end of the file.
constexpr size_t kAGRecordBytes = sizeof(tagsAgParameter);
// One entry for each value a 16-bit sample can take, two bytes each, so a curve fills 131072
// bytes.
constexpr size_t kCurveEntries = 65536;
constexpr size_t kCurveBytes = kCurveEntries * 2;
using ui::kExposureImageOffset;
// Works out as 44 + 3 * 131072 = 393260. The record is copied to and from the file as raw memory,
// so a changed field in tagsAgParameter would shift everything behind it; the build stops here
// instead.
static_assert(kAGRecordBytes == 44 && kExposureImageOffset == kAGRecordBytes + 3 * kCurveBytes);

// No saved preview or exposure is larger than this; a bigger file is not one.
constexpr size_t kMaxUserFileBytes = size_t(1) << 31;

// The value comes in as a copy, so swapping it in place leaves the caller's number alone.
void AppendBig32(std::vector<UInt8>& ioBytes, UInt32 inValue) {
  ui::SwapBigInPlace<UInt32>(&inValue);
  const auto* p = reinterpret_cast<const UInt8*>(&inValue);
  ioBytes.insert(ioBytes.end(), p, p + 4);
}

// The image's flattened form, behind its big-endian length.
void AppendFlattened(std::vector<UInt8>& ioBytes, CImage* inImage) {
  // Flatten is called twice: with null it tells the length, with a buffer it writes. A length of
  // zero counts as failure, so no empty block gets into the file.
  const UInt32 length = inImage->Flatten(nullptr);
  if (length == 0) ThrowOSErr_(paramErr);
  AppendBig32(ioBytes, length);
  // The position is kept as an offset because resize may move the storage; the pointer is formed
  // after it.
  const size_t at = ioBytes.size();
  ioBytes.resize(at + length);
  // Here the result of Flatten is an error code, not a length, and anything but zero ends the
  // save.
  ThrowIfOSErr_(OSErr(inImage->Flatten(reinterpret_cast<Ptr>(ioBytes.data() + at))));
}

// Halves round away from zero, so an edge at 10.5 becomes 11. The edges must fit 16 bits, since
// the cast does not clamp them.
Rect RoundedRect(const TRect<double>& inRect) {
  return Rect{SInt16(std::lround(inRect.top)), SInt16(std::lround(inRect.left)),
              SInt16(std::lround(inRect.bottom)), SInt16(std::lround(inRect.right))};
}

std::string PathOf(const FSSpec& inLocation) { return vx::PathFromFSSpec(inLocation); }

}  // namespace

namespace ui {

// For a file that does not exist yet this returns fnfErr with the location filled in. Code that is
// about to write accepts that result as well as noErr; code that reads or deletes takes it as
// "nothing there".
OSErr UserFileLocation(SInt16 inNameIndex, FSSpec* outLocation) {
  SInt16 vRefNum = 0;
  SInt32 dirID = 0;
  if (OSErr err = kFindPrefDriverFolder(&vRefNum, &dirID, false)) return err;
  Str255 name;
  GetIndString(name, kDriverFileNamesList, inNameIndex);
  // GetIndString reports a missing list or index by an empty string alone, so the length byte is
  // the test.
  if (name[0] == 0) return resNotFound;
  return FSMakeFSSpec(vRefNum, dirID, name, outLocation);
}

// Reads the header, then up to maxImages blocks of a length word and a flattened image. The
// results are handed over at the very end: on an error the caller gets an empty list and a zeroed
// header, and the images made so far are freed. A leading image uses up one of maxImages, and the
// header returned keeps the count stated in the file even if fewer images were read.
OSErr ParsePreviewFile(const UInt8* bytes, size_t size, size_t maxImages,
                       SPreviewFileContents* out) {
  out->images.clear();
  out->head = SPrevData{};
  if (!bytes || size < sizeof(SPrevData)) return eofErr;
  // Copied out because the bytes need not be aligned for the structure's doubles.
  SPrevData head;
  std::memcpy(&head, bytes, sizeof head);
  CVellumixUI::SPrevDataSwapBigToHost(&head);
  // Each image takes its length word and at least the fixed part of the
  // flattened form: a count the file cannot hold is refused before anything
  // is made.
  const size_t left = size - sizeof(SPrevData);
  // Added in 64 bits: a count of 0xFFFFFFFF with a leading image would wrap to 0 in 32 bits and
  // pass the size test.
  const UInt64 stated = UInt64(head.imageCount) + (head.leadingImage == 1 ? 1 : 0);
  if (stated * (4 + UInt64(kFlattenFixedSize)) > left) return eofErr;
  // A file with a leading image and imageCount 3 states four blocks; with maxImages 1 just the
  // leading one is read.
  const size_t wanted = size_t(std::min<UInt64>(stated, maxImages));

  std::vector<std::unique_ptr<CImage>> images;
  std::vector<UInt8> block;
  size_t at = sizeof(SPrevData);
  try {
    for (size_t i = 0; i < wanted; ++i) {
      // The position never passes size, so the subtraction cannot go below zero. Comparing what is
      // left, here and for the length, also avoids a sum that could overflow.
      if (size - at < 4) return eofErr;
      const UInt32 length = GetBigAt<UInt32>(bytes + at);
      at += 4;
      if (length > size - at) return eofErr;
      // The image is made from a copy: the reader converts the block in place.
      block.assign(bytes + at, bytes + at + length);
      at += length;
      std::unique_ptr<CImage> image(
          CImage::UnflattenImage(reinterpret_cast<Ptr>(block.data()), length));
      if (!image) return paramErr;
      images.push_back(std::move(image));
    }
  } catch (const std::bad_alloc&) {
    return memFullErr;
  } catch (const LException& e) {
    // An exception carrying code 0 would read as success, so it is turned into paramErr.
    return OSErr(e.GetErrorCode() ? e.GetErrorCode() : paramErr);
  }
  out->head = head;
  out->images = std::move(images);
  return noErr;
}

// The list is cleared here too, because the early returns below never reach the parser.
OSErr ReadPreviewFile(const FSSpec& file, size_t maxImages, SPreviewFileContents* out) {
  out->images.clear();
  const std::string path = PathOf(file);
  if (path.empty()) return fnfErr;
  std::vector<UInt8> bytes;
  if (OSErr err = vx::files::ReadWholeFile(path, &bytes, kMaxUserFileBytes)) return err;
  return ParsePreviewFile(bytes.data(), bytes.size(), maxImages, out);
}

// Does two separate jobs. If inImage is a film image, it receives the gain record and the three
// curves; if outFilmImage is given, the image behind them is made and belongs to the caller. Null
// is accepted for inImage and both outputs, and outRecord, which needs room for 44 bytes, is
// filled only when inImage is a film image.
SInt16 TakeExposureBytes(const UInt8* inBytes, size_t inSize, CImage* inImage, void* outRecord,
                         CFImage** outFilmImage) {
  if (outFilmImage) *outFilmImage = nullptr;
  // A file cut short holds no exposure: nothing of it is taken.
  if (!inBytes || inSize < kExposureImageOffset) return eofErr;
  if (auto* film = dynamic_cast<CFImage*>(inImage)) {
    UInt16* curves[3] = {nullptr, nullptr, nullptr};
    film->GetFirstGamma(&curves[0], &curves[1], &curves[2]);
    // Checked before the record is set, so the film does not end up with a new record beside its
    // old curves.
    if (!curves[0] || !curves[1] || !curves[2]) return memFullErr;
    tagsAgParameter record;
    std::memcpy(&record, inBytes, kAGRecordBytes);
    CFImage::SetAGDataSwapBigToHost(&record);
    film->SetAGData(record);
    if (outRecord) std::memcpy(outRecord, &record, kAGRecordBytes);
    for (int c = 0; c < 3; ++c) {
      const UInt8* from = inBytes + kAGRecordBytes + size_t(c) * kCurveBytes;
      // Curve c starts at 44 + c * 131072, so entry 2 of the second curve is read from byte
      // 131120. The values go straight through the pointers the film image gave out.
      for (size_t i = 0; i < kCurveEntries; ++i) curves[c][i] = GetBigAt<UInt16>(from + 2 * i);
    }
    film->SetFirstGamma(nullptr);
  }
  // A file that ends exactly at the image offset is complete: it holds an exposure without an
  // image, and the output stays null with noErr.
  if (!outFilmImage || inSize == kExposureImageOffset) return noErr;
  try {
    // The reader converts the block in place: it works on a copy.
    std::vector<UInt8> block(inBytes + kExposureImageOffset, inBytes + inSize);
    std::unique_ptr<CImage> image(
        CImage::UnflattenImage(reinterpret_cast<Ptr>(block.data()), UInt32(block.size())));
    // Ownership passes to the caller only for a film image. Any other kind is destroyed here and
    // the result is still noErr, so the caller must test the pointer as well as the error.
    if (auto* film = dynamic_cast<CFImage*>(image.get())) {
      image.release();
      *outFilmImage = film;
    }
  } catch (const LException& e) {
    // By now inImage may already have taken the exposure; an error from the image part does not
    // undo that.
    return SInt16(e.GetErrorCode());
  } catch (const std::bad_alloc&) {
    return memFullErr;
  }
  return noErr;
}

}  // namespace ui

// ---- Preview-image files ----

void CVellumixUI::SPrevDataSwapHostToBig(SPrevData* ioData) {
  // Fields not named here, such as zoomMode, are stored as they stand. After the call the swapped
  // numbers are in file order and must not be used for arithmetic.
  ui::SwapBigInPlace<UInt32>(&ioData->version);
  ui::SwapBigInPlace<UInt32>(&ioData->imageCount);
  for (double* d :
       {&ioData->frameLeft, &ioData->frameTop, &ioData->frameWidth, &ioData->frameHeight,
        &ioData->zoomCrop[0], &ioData->zoomCrop[1], &ioData->zoomCrop[2], &ioData->zoomCrop[3]})
    ui::SwapBigInPlace<double>(d);
  ui::SwapBigInPlace<SInt16>(&ioData->toneChannel);
  ReserveSwapHostToBig(ioData->reserve);
}

void CVellumixUI::SPrevDataSwapBigToHost(SPrevData* ioData) {
  // Every swap is its own inverse.
  SPrevDataSwapHostToBig(ioData);
}

// Writes one file per kind: header, optional leading image, then one image per view. All bytes are
// gathered in memory first, so an image that fails to flatten stops the save before a write
// begins. While film thumbnails are in use, kind 1 is not written at all.
void CVellumixUI::SavePreviewImage(UInt8 inKind) {
  const bool thumbnails = CapNow(ICAP_LIGHTPATH) == 1 && CapNow(kCapThumbnail) != 0;
  if (thumbnails && inKind == 1) return;
  if (thumbnails && mZoomMode && mThumbnailListView) {
    // What was done to the zoomed frame belongs to the frame's own view.
    SThumbnail zoomed, focused;
    if (CThumbnailListView::GetThumbnailInfo(mThumbnailListView, 1, zoomed) && zoomed.view &&
        CThumbnailListView::GetFocusedThumbnail(focused, nullptr) && focused.view &&
        focused.view != zoomed.view) {
      // Listeners must not react to each of the three changes, so broadcasting pauses and resumes
      // only if it was on before.
      const bool broadcasting = focused.view->IsBroadcasting();
      focused.view->StopBroadcasting();
      focused.view->SetMirror(zoomed.view->GetMirror());
      focused.view->SetRotate(zoomed.view->GetRotate());
      TRect<double> crop;
      zoomed.view->GetCropRect(crop);
      focused.view->SetCropRect(crop, false);
      if (broadcasting) focused.view->StartBroadcasting();
    }
  }

  // Declared outside the try so that the delete at the end also runs after an exception. The early
  // returns inside come before the placeholder exists.
  CImage* placeholder = nullptr;
  FSSpec location{};
  try {
    OSErr err = ui::UserFileLocation(inKind == 0 ? ui::kPreviewFile0Name : ui::kPreviewFile1Name,
                                     &location);
    if (err != noErr && err != fnfErr) ThrowOSErr_(err);
    // The old file goes first. If there turns out to be nothing to save, no stale preview is left
    // for PreviewImageFileExists to find.
    if (err == noErr) FSpDelete(&location);

    CImageView* view = GetIndImageView(1);
    CImage* image = GetImage(true);
    if (!view || (!image && !mPreviewPresent)) return;
    // The preview counts as present but has no image, so an image with empty bounds is made to
    // carry the current tone and colour settings into the file.
    if (mPreviewPresent && !image) {
      placeholder =
          CreateNewImage(Rect{0, 0, 0, 0}, long(mPreviewDPI), long(CapNow(ICAP_ORIENTATION)));
      if (!placeholder) return;
      if (CAdvTone* tone = mPageAdvanced ? mPageAdvanced->GetAdvTone() : nullptr) {
        SToneInfo info;
        tone->GetToneInfo(info);
        placeholder->SetToneInfo(&info, long(sizeof info));
      }
      placeholder->NegaPosiImage(CapNow(kCapNegaPosi) != 0, false);
      placeholder->ConvertColor(EColorMode(CapNow(kCapColorMode)), false);
      const SCMMProfInfo* source = mScanner ? mScanner->GetCMProf(kProfileSource, true) : nullptr;
      const SCMMProfInfo* destination =
          mScanner ? mScanner->GetCMProf(kProfileDestination, true) : nullptr;
      placeholder->SetColorSetting(EColorSetting(CapNow(kCapColorSetting)), false, source,
                                   destination);
      image = placeholder;
    }

    // The views and images written one per view; a view without an image
    // has nothing to write and is not counted.
    std::vector<std::pair<CImageView*, CImage*>> perView;
    const long count = mPreviewPresent ? 1 : GetImageCount();
    for (long i = 1; i <= count; ++i) {
      CImageView* v = mPreviewPresent ? view : GetIndImageView(i);
      CImage* img = mPreviewPresent ? placeholder : nullptr;
      // The image a view shows has priority; the image list is asked only when the view has none.
      if (!mPreviewPresent && v) img = v->GetImage() ? v->GetImage() : GetIndImage(i);
      if (v && img) perView.emplace_back(v, img);
    }

    SPrevData head{};
    head.version = SPrevData::kVersion;
    head.frameLeft = mPreviewFrameRect.left;
    head.frameTop = mPreviewFrameRect.top;
    // The frame is stored as origin and size: edges 100 and 500 are written as left 100, width
    // 400.
    head.frameWidth = mPreviewFrameRect.right - mPreviewFrameRect.left;
    head.frameHeight = mPreviewFrameRect.bottom - mPreviewFrameRect.top;
    if (CAdvTone* tone = mPageAdvanced ? mPageAdvanced->GetAdvTone() : nullptr)
      head.toneChannel = tone->GetActiveChannel();
    head.zoomMode = UInt8(mZoomMode & 0xFF);
    head.zoomCrop[0] = mZoomRestoreCrop.top;
    head.zoomCrop[1] = mZoomRestoreCrop.left;
    head.zoomCrop[2] = mZoomRestoreCrop.bottom;
    head.zoomCrop[3] = mZoomRestoreCrop.right;
    // Taken from the gathered list, not from GetImageCount, so the count always matches the blocks
    // that follow.
    head.imageCount = UInt32(perView.size());
    // A leading image is not part of imageCount; ParsePreviewFile adds it. A placeholder is never
    // the first listed image, so it is written twice, with leadingImage 1 and imageCount 1.
    head.leadingImage = GetIndImage(1) != image ? 1 : 0;
    head.multiCrop = mMainView && mMainView->GetMultiCropMode() && mPreviewImage ? 1 : 0;
    GetReserveData(head.reserve);
    // Must come after the last field is set, and the header is appended only after it.
    SPrevDataSwapHostToBig(&head);

    std::vector<UInt8> bytes(reinterpret_cast<const UInt8*>(&head),
                             reinterpret_cast<const UInt8*>(&head) + sizeof head);
    if (head.leadingImage) AppendFlattened(bytes, image);
    for (auto& [v, img] : perView) {
      TRect<double> crop{};
      // A view in multi-crop mode leaves the rectangle at zero, and that is what its image gets as
      // selection before it is flattened.
      if (!v->GetMultiCropMode()) v->GetCropRect(crop);
      img->SetSelectInfo(crop);
      AppendFlattened(bytes, img);
    }
    ThrowIfOSErr_(vx::files::WriteFileAtomically(PathOf(location), bytes.data(), bytes.size()));
  } catch (const LException& e) {
    // Code 0 ends the save without a message.
    if (e.GetErrorCode() != 0) ShowMessage(SInt16(e.GetErrorCode()), nullptr, false, true);
    if (!PathOf(location).empty()) FSpDelete(&location);
    CIop::SetExitDriverFlag(false);
  } catch (const std::bad_alloc&) {
    ShowMessage(memFullErr, nullptr, false, true);
    if (!PathOf(location).empty()) FSpDelete(&location);
    CIop::SetExitDriverFlag(false);
  }
  delete placeholder;
}

// Kind 0 is used once: its file is deleted as soon as the data has been set. Kind 1 stays for
// later loads. On film the exposure is applied afterwards, outside the guard that holds back live
// preview, and also when the preview file could not be read.
void CVellumixUI::LoadPreviewImage(UInt8 inKind) {
  {
    StDisableLivePreview noLivePreview(mPageAdvanced ? mPageAdvanced->GetAdvMain() : nullptr);
    try {
      FSSpec location{};
      ThrowIfOSErr_(ui::UserFileLocation(
          inKind == 0 ? ui::kPreviewFile0Name : ui::kPreviewFile1Name, &location));
      SetPreviewData(inKind, location);
      if (inKind == 0) FSpDelete(&location);
      CalcFrameRect(false);
      AdjustRulers(false);
    } catch (const LException&) {
      // A missing or damaged file leaves what the preview data had done.
    }
  }
  if (CapNow(ICAP_LIGHTPATH) != 1) return;
  const SInt8 zoom = inKind == 0 ? SInt8(mZoomMode != 0) : SInt8(1);
  if (CapNow(kCapSavedAutoGain) != 0 || IsFinalZoomMode(zoom))
    LoadAGAndApplyImage(nullptr, false, false);
  if (CapNow(kCapThumbnail) == 0 && inKind == 1) {
    if (auto* film = dynamic_cast<CFImage*>(mPreviewImage)) {
      // Only the low byte decides, so a capability value of 0x0100 counts as off.
      film->SetAGMode((UInt32(CapNow(kCapAutoGain)) & 0xFF) != 0);
      film->SetMERatio(long(CapNow(kCapMECount)));
    }
  }
}

void CVellumixUI::DeletePreviewImage(unsigned long inKind) {
  FSSpec location{};
  if (ui::UserFileLocation(inKind == 0 ? ui::kPreviewFile0Name : ui::kPreviewFile1Name,
                           &location) == noErr)
    FSpDelete(&location);
}

Boolean CVellumixUI::PreviewImageFileExists(UInt8 inKind) {
  FSSpec location{};
  return ui::UserFileLocation(inKind == 0 ? ui::kPreviewFile0Name : ui::kPreviewFile1Name,
                              &location) == noErr;
}

// ---- Auto-exposure data file ----

void CVellumixUI::SaveAGData(CImage* inImage) {
  auto* film = dynamic_cast<CFImage*>(inImage ? inImage : GetImage(false));
  if (!film) return;  // the file keeps what it held
  // Saving is best effort: no error reaches the caller. A failure before the write leaves the
  // earlier file in place.
  try {
    FSSpec location{};
    OSErr err = ui::UserFileLocation(ui::kExposureFileName, &location);
    if (err != noErr && err != fnfErr) return;

    std::vector<UInt8> bytes(kExposureImageOffset);
    tagsAgParameter record;
    film->GetAGData(record);
    // Works on a local record, so the film image keeps its values in host order.
    CFImage::GetAGDataSwapHostToBig(&record);
    std::memcpy(bytes.data(), &record, kAGRecordBytes);
    UInt16* curves[3] = {nullptr, nullptr, nullptr};
    film->GetFirstGamma(&curves[0], &curves[1], &curves[2]);
    for (int c = 0; c < 3; ++c) {
      UInt8* to = bytes.data() + kAGRecordBytes + size_t(c) * kCurveBytes;
      if (!curves[c]) ThrowOSErr_(memFullErr);
      for (size_t i = 0; i < kCurveEntries; ++i) {
        UInt16 v = curves[c][i];
        ui::SwapBigInPlace<UInt16>(&v);
        std::memcpy(to + 2 * i, &v, 2);
      }
    }
    // The selected part as its own film image; without it the file holds the
    // exposure alone.
    std::unique_ptr<CFImage> copy;
    // A selection that cannot be copied costs only the image part; the exposure is still written.
    try {
      copy.reset(film->CopyImage(RoundedRect(film->GetSelectInfo())));
    } catch (const LException&) {
    }
    if (copy) {
      const UInt32 length = copy->Flatten(nullptr);
      const size_t at = bytes.size();
      bytes.resize(at + length);
      // Cutting back to the old size makes the file end at the image offset, which
      // TakeExposureBytes reads as an exposure without an image.
      if (length == 0 || copy->Flatten(reinterpret_cast<Ptr>(bytes.data() + at)) != 0)
        bytes.resize(at);
    }
    vx::files::WriteFileAtomically(PathOf(location), bytes.data(), bytes.size());
  } catch (const LException&) {
  } catch (const std::bad_alloc&) {
  }
}

SInt16 CVellumixUI::LoadAGData(CImage* inImage, void* outRecord, CFImage** outFilmImage) {
  if (outFilmImage) *outFilmImage = nullptr;
  FSSpec location{};
  if (OSErr err = ui::UserFileLocation(ui::kExposureFileName, &location)) return err;
  std::vector<UInt8> bytes;
  try {
    if (OSErr err = vx::files::ReadWholeFile(PathOf(location), &bytes, kMaxUserFileBytes))
      return err;
  } catch (const std::bad_alloc&) {
    return memFullErr;
  }
  return ui::TakeExposureBytes(bytes.data(), bytes.size(), inImage, outRecord, outFilmImage);
}

// Returns fnfErr when there is no file, so the caller can tell that from a deletion.
OSErr CVellumixUI::DeleteSaveAGFile() {
  FSSpec location{};
  if (OSErr err = ui::UserFileLocation(ui::kExposureFileName, &location)) return err;
  return FSpDelete(&location);
}

// The record is applied to all images in every film case. Without a final zoom or a held exposure
// nothing is read and a zeroed record is passed on; the same happens when the read fails.
// LoadAGData also succeeds with an image that is not film, and then the record stays zero too.
void CVellumixUI::LoadAGAndApplyImage(CImage* inImage, Boolean inLivePreview, Boolean inRedraw) {
  if (CapNow(ICAP_LIGHTPATH) != 1) return;
  tagsAgParameter record{};
  const bool finalZoom = IsFinalZoomMode(-1);
  const bool held = CapNow(kCapSavedAutoGain) != 0;
  CAdvImage* advImage = mPageAdvanced ? mPageAdvanced->GetAdvImage() : nullptr;
  if (finalZoom || held) {
    if (LoadAGData(inImage ? inImage : GetImage(false), &record, nullptr) != noErr) {
      record = tagsAgParameter{};
      if (finalZoom) OnZoomPreview();
      if (held && advImage) advImage->OnSaveAGData(false, false);
    }
  }
  if (advImage) advImage->SetAGToAllImage(&record, inLivePreview, inRedraw);
}
