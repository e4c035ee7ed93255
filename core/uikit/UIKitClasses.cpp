/*
 * Gives the class registrar a creator for each window, pane, control and attachment class below,
 * so that the class IDs stored in layout resources can be turned into objects. It is a single run
 * of calls that keeps no state of its own. A class used in a layout needs a line here as well as
 * its header above.
 */
#include "core/uikit/UIKitClasses.h"

#include "core/advanced/CAdvScrollView.h"
#include "core/mainwindow/CCustomItemWindow.h"
#include "core/tone/CCurveEditView.h"
#include "core/tone/CGammaView.h"
#include "core/tone/CHistControl.h"
#include "core/tone/CToneWindow.h"
#include "core/tone/CVXSlider.h"
#include "core/uikit/CFlatButton.h"
#include "core/uikit/CFrameAttachment.h"
#include "core/uikit/CImageScroller.h"
#include "core/uikit/CImageView.h"
#include "core/uikit/CInfoWindow.h"
#include "core/uikit/CPictButton.h"
#include "core/uikit/CPreProgDialog.h"
#include "core/uikit/CPrefsWindow.h"
#include "core/uikit/CPreviewFrame.h"
#include "core/uikit/CScanDialog.h"
#include "core/uikit/CSimpleList.h"
#include "core/uikit/CSoundSelectionWindow.h"
#include "core/uikit/CTestScanDlog.h"
#include "core/uikit/CVXEditText.h"
#include "core/uikit/CVXIconControl.h"
#include "core/uikit/CVXTabsControl.h"
#include "core/uikit/CVXWindow.h"
#include "platform/classlib/URegistrar.h"

void RegisterUIKitClasses() {
  // In the controller's order; classes still to come join in their place.
  RegisterClass_(CCurveEditView);
  RegisterClass_(CGammaView);
  RegisterClass_(CPreviewFrame);
  RegisterClass_(CImageScroller);
  RegisterClass_(CVXEditText);
  RegisterClass_(CHistControl);
  RegisterClass_(CTestScanDlog);
  RegisterClass_(CPrefsWindow);
  RegisterClass_(CInfoWindow);
  RegisterClass_(CPreProgDialog);
  RegisterClass_(CScanDialog);
  RegisterClass_(CImageView);
  RegisterClass_(CPictButton);
  RegisterClass_(CFrameAttachment);
  // Registered by a function of its own, as is CVXIconControl below, so neither has a
  // RegisterClass_ line.
  RegisterFlatButton();
  RegisterClass_(CVXTabsControl);
  // The tabs control and its implementation are two entries; this one names its ID explicitly, and
  // it is the implementation's own class_ID.
  RegisterClassID_(CVXTabsControlImp, CVXTabsControlImp::class_ID);
  RegisterClass_(CSoundSelectionWindow);
  RegisterVXIconControl();
  RegisterClass_(CCustomItemWindow);
  RegisterClass_(CSimpleList);
  RegisterClass_(CAdvScrollView);
  RegisterClass_(CVXWindow);
  RegisterClass_(CVXSlider);
  RegisterClass_(CBriContWindow);
  RegisterClass_(CGammaWindow);
  RegisterClass_(CToneCurveWindow);
}
