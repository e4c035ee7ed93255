// The editing pane of the tone-curve window: the curves of the four
// channels (master, red, green, blue) on a grid, with the control points of
// the active channel added, moved and removed by the mouse. After every
// change the channel's 8-bit and 16-bit tables are recomputed; the tone
// model reads the 16-bit tables in place. Layout class "CvEV".
//
// "mCCv" (null) is heard when an edit begins, "mACv" (the active channel's
// 8-bit table) when it ends.
#pragma once

#include "core/tone/CSpline.h"
#include "platform/MacTypes.h"
#include "platform/classlib/LBroadcaster.h"
#include "platform/classlib/LView.h"

class LStream;

class CCurveEditView : public LView, public LBroadcaster {
 public:
  static constexpr ClassIDT class_ID = Fcc("CvEV");
  static constexpr MessageT msg_CurveChanging = Fcc("mCCv");
  static constexpr MessageT msg_CurveChanged = Fcc("mACv");
  static constexpr short kChannels = 4;
  static constexpr short kMaxPoints = 15;
  static constexpr SInt16 kMoveCursorID = 16009;

  explicit CCurveEditView(LStream* inStream);
  ~CCurveEditView() override;

  // Empties the channel and adds the points as AddPoint does (past the
  // fifteenth they are dropped); the tables wait for GenerateCurve.
  void SetPoints(short channel, const Point* points, short count);
  // The channel's count; *outPoints points at its points.
  short GetPoints(short channel, Point** outPoints);
  void Reset(short channel);
  // Appends and sorts by input while the channel has room.
  void AddPoint(short channel, Point point);
  // As above; outIndex is the new point's index after sorting, -1 when full.
  void AddPoint(short channel, Point point, short& outIndex);
  void ChangePoint(short channel, short index, Point point);
  void DeletePoint(short channel, short index);
  // Both tables of the channel from its points; with redraw the view is
  // drawn at once.
  void GenerateCurve(short channel, bool redraw);
  static void GenerateCurve16(UInt16* table, const Point* points, long count);
  UInt8* GetGraphData(short channel);
  UInt16* GetGraphData16(short channel);
  void SetActiveChannel(short channel);
  short GetActiveChannel() const { return mActiveChannel; }
  short GetSelectedPoint() const { return mSelected; }
  void DeselectHandle();

 protected:
  void ClickSelf(const SMouseDownEvent& inMouseDown) override;
  void AdjustMouseSelf(Point inPortPt, const EventRecord& inMacEvent,
                       RgnHandle ioMouseRgn) override;
  void DrawSelf() override;
  void FinishCreateSelf() override;
  void ActivateSelf() override;
  void DeactivateSelf() override;
  void EnableSelf() override;
  void DisableSelf() override;

 private:
  // Points of the drawing area (the frame inset by 2, origin at its top
  // left) and levels.
  Point LPtoDP(Point logical) const;
  Point DPtoLP(Point view) const;
  Rect DrawingArea() const;  // local coordinates
  short IsNearCurvePoint(Point view) const;
  void PaintCurve(short channel, const Rect& area);
  void StartTrack(Point view);
  void ContinueTrack(Point view);
  void EndTrack(Point view);
  void ControlClick(Point view);
  void SortPoints(short channel);
  void DrawNow();
  bool ValidChannel(short channel) const { return channel >= 0 && channel < kChannels; }

  Point mPoints[kChannels][kMaxPoints];
  SInt16 mCounts[kChannels];
  UInt8 mGraph[kChannels][256];
  UInt16 mGraph16[kChannels][0x10000];
  SInt16 mActiveChannel = 0;
  SInt16 mSelected = -1;
  CSpline mSpline;
};
