// A pane that shows an icon through its control: by default an Appearance
// icon control (definition 325) that draws an icon reference and does not
// track clicks. Its content is set by the "cont" data tag.
#pragma once

#include "platform/classlib/LAMControlImp.h"

class LIconControl : public LControlPane {
 public:
  static constexpr ClassIDT class_ID = Fcc("icnp");

  // A non-zero inImpID replaces the layout's implementation id.
  explicit LIconControl(LStream* inStream, ClassIDT inImpID = 0)
      : LControlPane(inStream, inImpID) {}
};
