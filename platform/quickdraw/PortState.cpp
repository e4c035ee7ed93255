/*
 * Restores port state by scope: each constructor records the current port and its settings, and
 * each destructor makes that port current, applies the settings and then goes back to the port it
 * found. The setters act on the current port, hence the switch, and the saved port must outlive
 * its guard.
 */
#include "platform/quickdraw/PortState.h"

namespace kit {

SavedColors::SavedColors() {
  GetPort(&mPort);
  GetForeColor(&mFore);
  GetBackColor(&mBack);
}

SavedColors::~SavedColors() {
  GrafPtr current;
  GetPort(&current);
  SetPort(mPort);
  RGBForeColor(&mFore);
  RGBBackColor(&mBack);
  SetPort(current);
}

void SavedColors::Normalize() {
  const RGBColor black{0, 0, 0}, white{0xFFFF, 0xFFFF, 0xFFFF};
  RGBForeColor(&black);
  RGBBackColor(&white);
}

SavedPenAndColors::SavedPenAndColors() {
  GetPort(&mPort);
  GetPenState(&mPen);
  GetForeColor(&mFore);
  GetBackColor(&mBack);
}

SavedPenAndColors::~SavedPenAndColors() {
  GrafPtr current;
  GetPort(&current);
  SetPort(mPort);
  SetPenState(&mPen);
  RGBForeColor(&mFore);
  RGBBackColor(&mBack);
  SetPort(current);
}

void SavedPenAndColors::Normalize() {
  PenNormal();
  SavedColors::Normalize();
}

SavedTextStyle::SavedTextStyle() {
  GetPort(&mPort);
  mFont = GetPortTextFont(mPort);
  mSize = GetPortTextSize(mPort);
  mFace = GetPortTextFace(mPort);
  mMode = GetPortTextMode(mPort);
}

SavedTextStyle::~SavedTextStyle() {
  // SetPort ignores null, so without this test the values would land in whichever port is current.
  if (!mPort) return;
  GrafPtr current = nullptr;
  GetPort(&current);
  SetPort(mPort);
  TextFont(mFont);
  TextSize(mSize);
  TextFace(mFace);
  TextMode(mMode);
  SetPort(current);
}

}  // namespace kit
