// Text traits: a font, size, style, justification, transfer mode and colour
// kept as a 'Txtr' resource and set on the current port in one call.
//
// Id 0 is the system traits: the system font at the system size, plain,
// default justification, srcOr, black. A missing or damaged 'Txtr' gives the
// system traits too.
#pragma once

#include "platform/classlib/ClassLibTypes.h"
#include "platform/quickdraw/ColorTables.h"
#include "platform/quickdraw/PortState.h"
#include "platform/quickdraw/Text.h"
#include "platform/windowmgr/TextEdit.h"

struct TextTraitsRecord {
  SInt16 size;
  SInt16 style;
  SInt16 justification;
  SInt16 mode;
  RGBColor color;
  SInt16 fontNumber;
  Str255 fontName;
};
using TextTraitsPtr = TextTraitsRecord*;
using ConstTextTraitsPtr = const TextTraitsRecord*;
using TextTraitsH = TextTraitsRecord**;

constexpr ResIDT Txtr_SystemFont = 0;

class UTextTraits {
 public:
  // The traits of that id, in a handle the kit keeps (one per id, read
  // afresh on every call; the caller does not dispose of it). Null for id 0
  // and for an id without a sound 'Txtr'.
  static TextTraitsH LoadTextTraits(ResIDT textTraitsID);
  // Fills the record from the 'Txtr' of that id (the system traits when
  // there is none).
  static void LoadTextTraits(ResIDT textTraitsID, TextTraitsRecord& outTraits);
  static void LoadSystemTraits(TextTraitsRecord& outTraits);
  // Sets font, size, style, mode and fore colour of the current port (the
  // system traits for null) and returns the justification.
  static SInt16 SetPortTextTraits(ConstTextTraitsPtr traits);
  static SInt16 SetPortTextTraits(ResIDT textTraitsID);
  // Sets font, size, style, line metrics and justification of an edit
  // record from the traits of that id; returns their colour.
  static RGBColor SetTETextTraits(ResIDT textTraitsID, TEHandle te);
};

// Saves the current port's font, size, style and mode; restores them into
// the same port when it goes (the drawing layer's guard).
using StTextState = kit::SavedTextStyle;
