// A control's title in the kit's own looks: the text (up to 255 bytes), the
// text traits it is drawn in and whether it is drawn hilited. The control
// decides where the title goes (CalcTitleRect) and draws it itself.
#pragma once

#include "platform/MacTypes.h"
#include "platform/quickdraw/QuickDraw.h"

class LGATitleMixin {
 public:
  LGATitleMixin() = default;
  virtual ~LGATitleMixin() = default;
  LGATitleMixin(const LGATitleMixin&) = default;
  LGATitleMixin& operator=(const LGATitleMixin&) = default;

  StringPtr GetTitle(Str255 outTitle) const;
  // Keeps the title; drawing it again is the control's business.
  void SetTitle(ConstStringPtr inTitle);
  Boolean HasTitle() const { return mTitle[0] > 0; }
  ResIDT GetTitleTextTraitsID() const { return mTitleTraitsID; }
  void SetTitleTextTraitsID(ResIDT inID) { mTitleTraitsID = inID; }
  Boolean GetHiliteTitle() const { return mHiliteTitle; }
  void SetHiliteTitle(Boolean inHilite) { mHiliteTitle = inHilite; }

  // Where the title is drawn, in the control's local coordinates.
  virtual void CalcTitleRect(Rect& outRect) = 0;

 protected:
  Str255 mTitle{};
  ResIDT mTitleTraitsID = 0;
  Boolean mHiliteTitle = false;
};
