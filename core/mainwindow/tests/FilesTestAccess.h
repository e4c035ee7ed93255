// What the tests of the window's settings and preview files read and set of
// the window's state.
#pragma once

#include "core/mainwindow/CVellumixUI.h"

class CVellumixUIFilesTestAccess {
 public:
  static UInt32& SavedScale(CVellumixUI* ui) { return ui->mSavedScale; }
  static Boolean& Advanced(CVellumixUI* ui) { return ui->mAdvancedMode; }
  static UInt32& AdvancedRulers(CVellumixUI* ui) { return ui->mAdvancedRulers; }
  static Boolean& LocalizeAdjust(CVellumixUI* ui) { return ui->mLocalizeAdjust; }
  static SSavedSwapMode& Swap(CVellumixUI* ui) { return ui->mSavedSwapMode; }
  static UInt32& ThumbnailCheck(CVellumixUI* ui) { return ui->mThumbnailCheck; }
  static Boolean& PartialFilm(CVellumixUI* ui) { return ui->mPartialFilm; }
  static CToneWindow*& ToneWindow(CVellumixUI* ui, int i) { return ui->mToneWindows[i]; }
  static CScanner*& Scanner(CVellumixUI* ui) { return ui->mScanner; }
  static TRect<long>& CapsArea(CVellumixUI* ui) { return ui->mCapsArea; }
  // The one-cell grid of a zoomed film frame.
  static void SetZoomGrid(CVellumixUI* ui, CThumbnailListView* grid) {
    ui->mThumbnailListView = grid;
  }
};
