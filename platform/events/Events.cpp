// The Event Manager's calls over the one queue, and the mouse timeline.

#include "platform/events/Events.h"

#include <algorithm>
#include <cstring>

#include "platform/events/FrontEnd.h"
#include "platform/events/Input.h"
#include "platform/events/Session.h"
#include "platform/time/Ticks.h"

using kit::TheSession;

namespace kit {

OpaqueEventRef* NewEvent(UInt32 eventClass, UInt32 kind) {
  auto* e = new OpaqueEventRef;
  e->eventClass = eventClass;
  e->kind = kind;
  e->time = vx::PeekTickCount() / 60.0;
  return e;
}

namespace {

template <typename T>
void Put(OpaqueEventRef* e, EventParamName name, EventParamType type, const T& value) {
  SetEventParameter(e, name, type, sizeof value, &value);
}

}  // namespace

OpaqueEventRef* EventFromRecord(const EventRecord& r) {
  OpaqueEventRef* e = nullptr;
  auto mods = static_cast<UInt32>(r.modifiers & ~btnState);
  switch (r.what) {
    case mouseDown:
    case mouseUp: {
      e = NewEvent(kEventClassMouse, r.what == mouseDown ? kEventMouseDown : kEventMouseUp);
      Put(e, kEventParamMouseLocation, typeQDPoint, r.where);
      Put(e, kEventParamKeyModifiers, typeUInt32, mods);
      Put(e, kEventParamMouseButton, typeMouseButton, UInt16{1});
      Put(e, kEventParamClickCount, typeUInt32, UInt32{1});
      break;
    }
    case keyDown:
    case autoKey:
    case keyUp: {
      UInt32 kind = r.what == keyDown   ? kEventRawKeyDown
                    : r.what == autoKey ? kEventRawKeyRepeat
                                        : kEventRawKeyUp;
      e = NewEvent(kEventClassKeyboard, kind);
      char c = static_cast<char>(r.message & charCodeMask);
      Put(e, kEventParamKeyMacCharCodes, typeChar, c);
      Put(e, kEventParamKeyCode, typeUInt32, static_cast<UInt32>((r.message & keyCodeMask) >> 8));
      Put(e, kEventParamKeyModifiers, typeUInt32, mods);
      break;
    }
    case activateEvt: {
      e = NewEvent(kEventClassWindow,
                   (r.modifiers & activeFlag) ? kEventWindowActivated : kEventWindowDeactivated);
      auto w = reinterpret_cast<WindowRef>(r.message);
      Put(e, kEventParamDirectObject, typeWindowRef, w);
      break;
    }
    default:
      return nullptr;
  }
  e->time = r.when / 60.0;
  return e;
}

void Enqueue(OpaqueEventRef* event) { TheSession().queue.push_back(event); }

void MouseDownTaken(const OpaqueEventRef* event) {
  Session& s = TheSession();
  while (!s.samples.empty() && s.firstSample < event->sampleMark) {
    s.samples.pop_front();
    ++s.firstSample;
  }
  Point where = s.mouse.where;
  UInt32 mods = s.mouse.modifiers;
  GetEventParameter(const_cast<OpaqueEventRef*>(event), kEventParamMouseLocation, typeQDPoint,
                    nullptr, sizeof where, nullptr, &where);
  GetEventParameter(const_cast<OpaqueEventRef*>(event), kEventParamKeyModifiers, typeUInt32,
                    nullptr, sizeof mods, nullptr, &mods);
  s.mouse.where = where;
  s.mouse.down = true;
  s.mouse.modifiers = static_cast<EventModifiers>(mods);
  UInt32 clicks = 1;
  GetEventParameter(const_cast<OpaqueEventRef*>(event), kEventParamClickCount, typeUInt32, nullptr,
                    sizeof clicks, nullptr, &clicks);
  s.clickCount = static_cast<SInt16>(std::clamp<UInt32>(clicks, 1, 0x7FFF));
}

void StepMouse(bool queueUp) {
  Session& s = TheSession();
  bool wasDown = s.mouse.down;
  if (!s.samples.empty()) {
    s.mouse = s.samples.front();
    s.samples.pop_front();
    ++s.firstSample;
  } else if (const FrontEnd* front = CurrentFrontEnd(); front && front->stepMouse(s.mouse)) {
    // The person's mouse: its release is queued as it happened, and
    // WaitMouseUp takes it.
    if (wasDown && !s.mouse.down && !queueUp)
      FlushEvents(mUpMask, static_cast<EventMask>(~mUpMask));
    return;
  } else {
    s.mouse.down = false;
  }
  if (wasDown && !s.mouse.down && queueUp) {
    EventRecord up{};
    up.what = mouseUp;
    up.when = vx::PeekTickCount();
    up.where = s.mouse.where;
    up.modifiers = static_cast<EventModifiers>(s.mouse.modifiers | btnState);
    Enqueue(EventFromRecord(up));
  }
}

MouseSample CurrentMouse() { return TheSession().mouse; }

namespace {

// The record form of a queued event, or false.
bool RecordOf(OpaqueEventRef* e, EventRecord* r) { return ConvertEventRefToEventRecord(e, r); }

bool Take(EventMask mask, EventRecord* out, bool remove) {
  Session& s = TheSession();
  for (auto it = s.queue.begin(); it != s.queue.end(); ++it) {
    EventRecord r{};
    if (!RecordOf(*it, &r) || !(mask & (1u << r.what))) continue;
    if (out) *out = r;
    if (remove) {
      OpaqueEventRef* e = *it;
      s.queue.erase(it);
      if (r.what == mouseDown) MouseDownTaken(e);
      ReleaseEvent(e);
    }
    return true;
  }
  return false;
}

void NullEvent(EventRecord* r) {
  const Session& s = TheSession();
  *r = {};
  r->what = nullEvent;
  r->when = TickCount();
  r->where = s.mouse.where;
  r->modifiers = static_cast<EventModifiers>(s.mouse.modifiers | (s.mouse.down ? 0 : btnState));
}

}  // namespace
}  // namespace kit

Boolean WaitNextEvent(EventMask mask, EventRecord* event, UInt32 sleepTicks, RgnHandle) {
  EventRecord r;
  if (kit::Take(mask, &r, true)) {
    if (event) *event = r;
    return true;
  }
  if (sleepTicks > 0) Delay(sleepTicks, nullptr);
  if (event) kit::NullEvent(event);
  return false;
}

Boolean GetNextEvent(EventMask mask, EventRecord* event) {
  return WaitNextEvent(mask, event, 0, nullptr);
}

Boolean EventAvail(EventMask mask, EventRecord* event) {
  EventRecord r;
  if (kit::Take(mask, &r, false)) {
    if (event) *event = r;
    return true;
  }
  if (event) kit::NullEvent(event);
  return false;
}

void FlushEvents(EventMask whichMask, EventMask stopMask) {
  auto& q = TheSession().queue;
  for (auto it = q.begin(); it != q.end();) {
    EventRecord r{};
    if (!kit::RecordOf(*it, &r)) {
      ++it;
      continue;
    }
    if (stopMask & (1u << r.what)) break;
    if (whichMask & (1u << r.what)) {
      ReleaseEvent(*it);
      it = q.erase(it);
    } else {
      ++it;
    }
  }
}

Boolean Button() {
  kit::StepMouse(true);
  return TheSession().mouse.down;
}

UInt32 GetCaretTime() { return 30; }

void SysBeep(SInt16) { ++TheSession().beeps; }

namespace kit {
long Beeps() { return TheSession().beeps; }
}  // namespace kit

Boolean StillDown() {
  kit::StepMouse(true);
  return TheSession().mouse.down;
}

Boolean WaitMouseUp() {
  kit::StepMouse(false);
  return TheSession().mouse.down;
}

void GetMouse(Point* mouseLoc) {
  if (!mouseLoc) return;
  *mouseLoc = TheSession().mouse.where;
  GlobalToLocal(mouseLoc);
}

void GetKeys(KeyMap keys) {
  UInt8 bytes[16] = {};
  for (UInt8 k : TheSession().mouse.keys) bytes[k >> 3] |= static_cast<UInt8>(1u << (k & 7));
  std::memcpy(keys, bytes, sizeof bytes);
}

UInt32 GetCurrentKeyModifiers() { return TheSession().mouse.modifiers; }

namespace kit::Input {

void MouseDown(Point where, SInt16 clickCount, EventModifiers modifiers) {
  Session& s = TheSession();
  EventRecord r{};
  r.what = mouseDown;
  r.when = vx::PeekTickCount();
  r.where = where;
  r.modifiers = modifiers;
  OpaqueEventRef* e = EventFromRecord(r);
  UInt32 clicks = static_cast<UInt32>(clickCount);
  SetEventParameter(e, kEventParamClickCount, typeUInt32, sizeof clicks, &clicks);
  e->sampleMark = s.firstSample + s.samples.size();
  Enqueue(e);
}

void MouseUp(Point where, EventModifiers modifiers) {
  EventRecord r{};
  r.what = mouseUp;
  r.when = vx::PeekTickCount();
  r.where = where;
  r.modifiers = static_cast<EventModifiers>(modifiers | btnState);
  Enqueue(EventFromRecord(r));
}

namespace {

void KeyEvent(EventKind what, char charCode, UInt8 keyCode, EventModifiers modifiers) {
  EventRecord r{};
  r.what = what;
  r.when = vx::PeekTickCount();
  r.message = static_cast<UInt8>(charCode) | (static_cast<unsigned long>(keyCode) << 8);
  r.where = TheSession().mouse.where;
  r.modifiers = modifiers;
  Enqueue(EventFromRecord(r));
}

}  // namespace

void Key(char charCode, UInt8 keyCode, EventModifiers modifiers) {
  KeyEvent(keyDown, charCode, keyCode, modifiers);
}

void AutoKey(char charCode, UInt8 keyCode, EventModifiers modifiers) {
  KeyEvent(autoKey, charCode, keyCode, modifiers);
}

void Activate(WindowRef window, bool active) {
  EventRecord r{};
  r.what = activateEvt;
  r.when = vx::PeekTickCount();
  r.message = reinterpret_cast<unsigned long>(window);
  r.modifiers = active ? activeFlag : 0;
  Enqueue(EventFromRecord(r));
}

void MoveTo(Point where, EventModifiers modifiers) {
  TheSession().mouse = {where, false, modifiers, {}};
}

void Samples(const std::vector<MouseSample>& samples) {
  auto& q = TheSession().samples;
  q.insert(q.end(), samples.begin(), samples.end());
}

void Click(Point p, EventModifiers modifiers) {
  MouseDown(p, 1, modifiers);
  Samples({{p, true, modifiers, {}}, {p, false, modifiers, {}}});
}

void Drag(Point from, Point to, int steps, EventModifiers modifiers) {
  MouseDown(from, 1, modifiers);
  std::vector<MouseSample> s;
  s.push_back({from, true, modifiers, {}});
  for (int i = 1; i <= steps; ++i) {
    Point p;
    p.h = static_cast<SInt16>(from.h + (to.h - from.h) * i / (steps + 1));
    p.v = static_cast<SInt16>(from.v + (to.v - from.v) * i / (steps + 1));
    s.push_back({p, true, modifiers, {}});
  }
  s.push_back({to, true, modifiers, {}});
  s.push_back({to, false, modifiers, {}});
  Samples(s);
}

}  // namespace kit::Input

UInt32 GetDblTime() { return 30; }
