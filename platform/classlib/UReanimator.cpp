#include "platform/classlib/UReanimator.h"

#include <vector>

#include "platform/bytes/ByteOrder.h"
#include "platform/classlib/LCommander.h"
#include "platform/classlib/LView.h"
#include "platform/classlib/URegistrar.h"
#include "platform/events/KitErrors.h"
#include "platform/events/Session.h"
#include "platform/memory/Memory.h"
#include "platform/resources/Resources.h"

namespace {

class Reader {
 public:
  Reader(std::vector<UInt8> bytes, ResIDT layout) : bytes_(std::move(bytes)), layout_(layout) {}

  [[noreturn]] void Fail(const std::string& what) const {
    throw kit::LayoutError(paramErr, "layout " + std::to_string(layout_) + ": " + what);
  }
  UInt32 U32() {
    if (bytes_.size() - at_ < 4) Fail("the data ends early");
    UInt32 v = vx::LoadBe32(bytes_.data() + at_);
    at_ += 4;
    return v;
  }
  UInt32 PeekU32() {
    size_t at = at_;
    UInt32 v = U32();
    at_ = at;
    return v;
  }
  // The next `length` bytes, as the object's own stream.
  const UInt8* Take(UInt32 length) {
    if (bytes_.size() - at_ < length) Fail("an object's data runs past the end");
    const UInt8* p = bytes_.data() + at_;
    at_ += length;
    return p;
  }
  bool AtEnd() const { return at_ == bytes_.size(); }

 private:
  std::vector<UInt8> bytes_;
  size_t at_ = 0;
  ResIDT layout_;
};

// Makes one object from its record; checks that its constructor read
// exactly its data.
void* MakeObject(Reader& r, ClassIDT id, kit::ClassKind expected, const char* what) {
  UInt32 length = r.U32();
  const UInt8* data = r.Take(length);
  kit::ClassKind kind = URegistrar::KindOf(id);
  if (URegistrar::IsRegistered(id) && kind != expected && kind != kit::ClassKind::Other)
    r.Fail("class " + kit::ClassIDText(id) + " is registered, but not as " + what);
  LDataStream stream(static_cast<const void*>(data), length);
  void* object;
  try {
    object = URegistrar::CreateObject(id, &stream);
  } catch (const kit::LayoutError&) {
    throw;
  } catch (const LException& e) {
    if (e.GetErrorCode() == eofErr)
      r.Fail("class " + kit::ClassIDText(id) + " read past the end of its " +
             std::to_string(length) + " bytes");
    throw;
  }
  if (stream.GetMarker() != static_cast<StreamSize>(length)) {
    if (expected == kit::ClassKind::Pane) {
      delete static_cast<LPane*>(object);
    } else {
      delete static_cast<LAttachment*>(object);
    }
    r.Fail("class " + kit::ClassIDText(id) + " read " + std::to_string(stream.GetMarker()) +
           " of its " + std::to_string(length) + " bytes");
  }
  return object;
}

// Reads a pane and what is nested in it; *made receives the pane as soon as
// it exists, so the caller can delete it (and all inside it) on a failure.
LPane* ReadPane(Reader& r, LView* view, LCommander* commander, LPane** made = nullptr) {
  kit::Session& s = kit::TheSession();
  ClassIDT id = r.U32();
  s.defaultView = view;
  s.defaultCommander = commander;
  auto* pane = static_cast<LPane*>(MakeObject(r, id, kit::ClassKind::Pane, "a pane"));
  if (made) *made = pane;
  if (r.PeekU32() == Fcc("begs")) {
    r.U32();
    auto* inside = dynamic_cast<LView*>(pane);
    auto* subCommander = dynamic_cast<LCommander*>(pane);
    if (!subCommander) subCommander = commander;
    for (;;) {
      UInt32 tag = r.U32();
      if (tag == Fcc("ends")) break;
      if (tag == Fcc("objd")) {
        if (!inside) r.Fail("class " + kit::ClassIDText(id) + " holds panes but is no view");
        ReadPane(r, inside, subCommander);
      } else if (tag == Fcc("atta")) {
        ClassIDT attId = r.U32();
        auto* a = static_cast<LAttachment*>(
            MakeObject(r, attId, kit::ClassKind::Attachment, "an attachment"));
        pane->AddAttachment(a, nullptr, true);
      } else {
        r.Fail("unknown record " + kit::ClassIDText(tag));
      }
    }
  }
  s.defaultView = view;
  s.defaultCommander = commander;
  pane->FinishCreate();
  return pane;
}

// Keeps the defaults the caller set while objects are made, and no default
// attachable (attachments go to the object they are nested in).
class StReanimating {
 public:
  StReanimating()
      : view_(LPane::GetDefaultView()),
        commander_(LCommander::GetDefaultCommander()),
        attachable_(LAttachable::GetDefaultAttachable()) {
    LAttachable::SetDefaultAttachable(nullptr);
  }
  ~StReanimating() {
    LPane::SetDefaultView(view_);
    LCommander::SetDefaultCommander(commander_);
    LAttachable::SetDefaultAttachable(attachable_);
  }
  StReanimating(const StReanimating&) = delete;
  StReanimating& operator=(const StReanimating&) = delete;
  LView* View() const { return view_; }
  LCommander* Commander() const { return commander_; }

 private:
  LView* view_;
  LCommander* commander_;
  LAttachable* attachable_;
};

}  // namespace

LPane* UReanimator::ReadObjects(ResType type, ResIDT layoutID) {
  Handle h = GetResource(type, layoutID);
  if (!h) throw kit::LayoutError(resNotFound, "layout " + std::to_string(layoutID) + " is missing");
  std::vector<UInt8> bytes(reinterpret_cast<UInt8*>(*h),
                           reinterpret_cast<UInt8*>(*h) + GetHandleSize(h));
  Reader r(std::move(bytes), layoutID);
  StReanimating defaults;
  if (r.U32() != Fcc("objd")) r.Fail("it does not start with an object");
  // The root holds everything made after it: when anything fails, deleting
  // it deletes them.
  LPane* root = nullptr;
  try {
    ReadPane(r, defaults.View(), defaults.Commander(), &root);
    if (r.U32() != Fcc("end.") || !r.AtEnd()) r.Fail("data follows the root object");
  } catch (...) {
    delete root;
    throw;
  }
  return root;
}

LView* UReanimator::CreateView(ResIDT layoutID, LView* superView, LCommander* commander) {
  LView* savedView = LPane::GetDefaultView();
  LCommander* savedCommander = LCommander::GetDefaultCommander();
  kit::Session& s = kit::TheSession();
  ResIDT savedLayout = s.readingLayout;
  LPane::SetDefaultView(superView);
  LCommander::SetDefaultCommander(commander);
  s.readingLayout = layoutID;
  LPane* root = nullptr;
  try {
    root = ReadObjects(Fcc("PPob"), layoutID);
  } catch (...) {
    LPane::SetDefaultView(savedView);
    LCommander::SetDefaultCommander(savedCommander);
    kit::TheSession().readingLayout = savedLayout;
    throw;
  }
  LPane::SetDefaultView(savedView);
  LCommander::SetDefaultCommander(savedCommander);
  kit::TheSession().readingLayout = savedLayout;
  auto* view = dynamic_cast<LView*>(root);
  if (!view) {
    delete root;
    throw kit::LayoutError(paramErr,
                           "layout " + std::to_string(layoutID) + ": the root is not a view");
  }
  return view;
}

void UReanimator::LinkListenerToControls(LListener* listener, LView* view, ResIDT listID) {
  if (!listener || !view) return;
  Handle h = GetResource(Fcc("RidL"), listID);
  if (!h) return;
  auto* p = reinterpret_cast<const UInt8*>(*h);
  auto size = static_cast<size_t>(GetHandleSize(h));
  if (size < 2) return;
  size_t count = (size_t{p[0]} << 8) | p[1];
  for (size_t i = 0; i < count && 2 + 4 * i + 4 <= size; ++i) {
    const UInt8* q = p + 2 + 4 * i;
    auto id = static_cast<PaneIDT>((UInt32{q[0]} << 24) | (UInt32{q[1]} << 16) |
                                   (UInt32{q[2]} << 8) | q[3]);
    if (auto* b = dynamic_cast<LBroadcaster*>(view->FindPaneByID(id))) b->AddListener(listener);
  }
}
