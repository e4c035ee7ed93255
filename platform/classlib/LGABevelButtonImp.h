// The grey-appearance bevel button implementation: it draws the button
// itself (no control object draws it) and keeps the bevel button's data
// tags. The driver derives its own buttons from it and overrides its
// virtual operations, so drawing is split into the steps below.
//
// Drawing (DrawSelf): the pen is normalised; an enabled and active button
// draws its face pushed (DrawBevelButtonPushed) when it is pushed or
// selected, else normal (DrawBevelButtonNormal); otherwise dimmed
// (DrawBevelButtonDimmed). Each face is drawn in colour (the ...Color forms)
// on a buffered port or one of 4 bits or more, else in black and white (the
// ...BW forms). Then, unless the content is text only, the graphic
// (DrawGraphic), the title (DrawButtonTitle) and, with a menu, the popup
// glyph (DrawPopupGlyph).
//
// Faces, by the bevel width b (1 small, 2 normal, 3 large: the kind 32, 33,
// 34), inside a one-pixel frame, greys of the colour ramp:
//   normal   frame 0x4444  face 0xDDDD  light top-left 0xFFFF  dark bottom-right 0x9999
//   pushed   frame 0x4444  face 0x8888  light bottom-right 0xAAAA  dark top-left 0x5555
//   dimmed   frame 0x9999  face 0xEEEE, no bevel; a pushed or selected one 0xCCCC
// The face (ClipToBevelButtonFace) is the frame inset by 1 + b.
//
// Graphic rectangle (CalcLocalGraphicRect): icon suites and icon references
// are 32 x 32 when the face is at least 32 both ways, else 16 x 16; colour
// icons and pictures keep their own size. The rectangle lies in the face by
// the graphic alignment ("gali", centre 0 rounding down) and moves by the
// graphic offset ("goff", horizontal then vertical). The title
// (CalcTitleRect) takes the face less the graphic's side by the text
// placement ("tplc"); a title next to no graphic takes the whole face.
//
// The title is drawn in the port's font, cut at the end to the title
// rectangle's width, centred in it by default (flush left or right by the
// text alignment "tali", in from the side by the text offset "toff"),
// vertically centred; black, white on a pushed face, 0x8888 when dimmed.
//
// Icon transform (AdjustTransform): enabled and active, selected (0x4000)
// while pushed or selected, else none; otherwise disabled (1). A "tran" tag
// replaces it until the next adjustment.
#pragma once

#include "platform/classlib/LControl.h"
#include "platform/quickdraw/Icons.h"

// Data tags of the bevel button.
enum : ResType {
  kControlBevelButtonContentTag = Fcc("cont"),
  kControlBevelButtonTransformTag = Fcc("tran"),
  kControlBevelButtonTextAlignTag = Fcc("tali"),
  kControlBevelButtonTextOffsetTag = Fcc("toff"),
  kControlBevelButtonGraphicAlignTag = Fcc("gali"),
  kControlBevelButtonGraphicOffsetTag = Fcc("goff"),
  kControlBevelButtonTextPlaceTag = Fcc("tplc"),
  kControlBevelButtonMenuValueTag = Fcc("mval"),
  kControlBevelButtonMenuHandleTag = Fcc("mhnd"),
};

using ControlButtonGraphicAlignment = SInt16;
enum : ControlButtonGraphicAlignment {
  kControlBevelButtonAlignSysDirection = -1,
  kControlBevelButtonAlignCenter = 0,
  kControlBevelButtonAlignLeft = 1,
  kControlBevelButtonAlignRight = 2,
  kControlBevelButtonAlignTop = 3,
  kControlBevelButtonAlignBottom = 4,
  kControlBevelButtonAlignTopLeft = 5,
  kControlBevelButtonAlignBottomLeft = 6,
  kControlBevelButtonAlignTopRight = 7,
  kControlBevelButtonAlignBottomRight = 8,
};

using ControlButtonTextAlignment = SInt16;
enum : ControlButtonTextAlignment {
  kControlBevelButtonAlignTextSysDirection = 0,
  kControlBevelButtonAlignTextCenter = 1,
  kControlBevelButtonAlignTextFlushRight = -1,
  kControlBevelButtonAlignTextFlushLeft = -2,
};

using ControlButtonTextPlacement = SInt16;
enum : ControlButtonTextPlacement {
  kControlBevelButtonPlaceSysDirection = 0,
  kControlBevelButtonPlaceToRightOfGraphic = 1,
  kControlBevelButtonPlaceBelowGraphic = 2,
  kControlBevelButtonPlaceToLeftOfGraphic = 3,
  kControlBevelButtonPlaceAboveGraphic = 4,
};

class LGABevelButtonImp : public LControlImp {
 public:
  static constexpr ClassIDT class_ID = Fcc("gbbt");

  explicit LGABevelButtonImp(LStream* inStream = nullptr);
  ~LGABevelButtonImp() override;

  using LControlImp::Init;
  void Init(LControlPane* pane, SInt16 controlKind, ConstStringPtr title = nullptr,
            ResIDT textTraitsID = 0, SInt32 refCon = 0) override;

  void HotSpotAction(SInt16 inHotSpot, Boolean inCurrInside, Boolean inPrevInside) override;
  void DoneTracking(SInt16 inHotSpot, Boolean inGoodTrack) override;
  void DrawSelf() override;
  // "cont" takes a ControlButtonContentInfo (kinds 0-3, 129-132); "tran",
  // "gali", "tali", "toff", "tplc" and "mval" two bytes; "goff" a Point;
  // "mhnd" a MenuHandle (held, not owned). Other tags throw
  // errDataNotSupported; a size that does not fit the tag errDataSizeMismatch.
  void SetDataTag(SInt16 inPartCode, FourCharCode inTag, Size inDataSize, void* inDataPtr) override;
  void GetDataTag(SInt16 inPartCode, FourCharCode inTag, Size inBufferSize, void* inBuffer,
                  Size* outDataSize = nullptr) const override;
  // Black on the normal face's grey.
  Boolean GetForeAndBackColors(RGBColor* outForeColor, RGBColor* outBackColor) const override;

  virtual void CalcLocalGraphicRect(Rect& outRect);
  virtual void AdjustTransform(Boolean inMouseInButton, Boolean inRedrawIcon);
  virtual void DrawGraphic(SInt16 inDepth);
  virtual void DrawBevelButtonNormal();
  virtual void DrawBevelButtonPushed();
  virtual void DrawBevelButtonDimmed();
  virtual void DrawBevelButtonNormalColor();
  virtual void DrawBevelButtonPushedColor();
  virtual void DrawBevelButtonDimmedColor();
  virtual void DrawBevelButtonNormalBW();
  virtual void DrawBevelButtonPushedBW();
  virtual void DrawBevelButtonDimmedBW();
  virtual void WipeGraphic();
  virtual void WipeTitle();

  void CalcTitleRect(Rect& outRect);
  // Narrows the current clip to the face; the caller saves the clip.
  void ClipToBevelButtonFace();
  void DrawButtonTitle(SInt16 inDepth);
  void DrawPopupGlyph();

  ControlContentType GetContentType() const { return mContentInfo.contentType; }
  const ControlButtonContentInfo& GetContentInfo() const { return mContentInfo; }
  IconTransformType GetIconTransform() const { return mTransform; }
  Boolean IsPushed() const { return mPushed; }
  // A toggle or sticky button whose value is on.
  Boolean IsSelected() const;
  Boolean HasTitle() const;
  Boolean HasPopup() const { return mMenu != nullptr; }
  SInt16 GetBevelWidth() const { return mBevelWidth; }

 protected:
  Boolean IsEnabledAndActive() const;
  // Whether an enabled, active button draws its pushed face: while pushed
  // or selected.
  virtual Boolean DrawsPushedFace() const;
  // The depth faces and graphics are drawn at: 32 on the kit's buffered
  // ports.
  SInt16 DrawingDepth() const;
  void CalcFaceRect(Rect& outRect) const;
  // The grey the face of the current state is wiped to.
  RGBColor FaceColor() const;
  void DrawFace(const RGBColor& frame, const RGBColor& face, const RGBColor* topLeft,
                const RGBColor* bottomRight);
  void DrawIconSuiteGraphic(const Rect& inRect);
  void DrawCIconGraphic(const Rect& inRect);
  void DrawPictureGraphic(const Rect& inRect);
  void DrawIconRefGraphic(const Rect& inRect);
  // Loads the resource of a *Res kind; frees what an earlier one loaded.
  void LoadContent(const ControlButtonContentInfo& inContent);
  void ReleaseContent();
  void RedrawGraphic();

  ControlButtonContentInfo mContentInfo;
  // Loaded for a *Res kind and owned; handles given with "cont" are the
  // caller's.
  Handle mIconSuite = nullptr;
  CIconHandle mCIcon = nullptr;
  Picture** mPicture = nullptr;
  IconTransformType mTransform = kTransformNone;
  Boolean mPushed = false;
  ControlButtonGraphicAlignment mGraphicAlignment = kControlBevelButtonAlignCenter;
  Point mGraphicOffset{0, 0};
  ControlButtonTextAlignment mTextAlignment = kControlBevelButtonAlignTextCenter;
  SInt16 mTextOffset = 0;
  ControlButtonTextPlacement mTextPlacement = kControlBevelButtonPlaceSysDirection;
  MenuHandle mMenu = nullptr;
  SInt16 mBevelWidth = 1;
};
