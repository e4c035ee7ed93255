// Curve interpolation of the tone-curve editor: the control points of one
// channel become a 256-entry 8-bit or a 65,536-entry 16-bit lookup table.
// More than two usable points give a natural cubic spline, fewer Newton's
// polynomial (two points: the straight line between them).
//
// A point is a QuickDraw Point: v the output level, h the input level, both
// 0..255; a point with a negative output is absent. Loaded tone records can
// carry anything, so a call reads at most kMaxPoints points (a negative count
// reads none), clamps inputs to 0..255 and outputs above 255 to 255, counts
// only the first of equal inputs, and fills the identity when no point is
// usable. It never writes outside the table.
//
// Nothing is cached and nothing is allocated: the work arrays of a call live
// on its stack. Not thread-safe per object; objects share nothing.
#pragma once

#include "platform/MacTypes.h"

class CSpline {
 public:
  static constexpr long kMaxPoints = 15;

  CSpline() {}
  ~CSpline() {}
  void Reset() {}

  void CalculateGraph(UInt8* table, const Point* points, int count);
  // The sorted points are scaled by 257 first, so 0..255 maps onto 0..65535.
  void CalculateGraph16(UInt16* table, const Point* points, int count);

  // The usable points in ascending order of input; returns their number.
  long SortXYTable(double x[], double y[]);
  void MakeSplineTable(long n, double x[], double y[], double z[]);
  // The spline's value at t, truncated toward zero.
  long GetSpline(long n, double t, double x[], double y[], double z[]);
  void CalcSplineGraph(long n, double x[], double y[], double z[]);
  void CalcSplineGraph16(long n, double x[], double y[], double z[]);
  void MakeNewtonTable(long n, double x[], double y[], double a[]);
  void CalcNewtonGraph(long n, double x[], double y[], double a[]);
  void CalcNewtonGraph16(long n, double x[], double y[], double a[]);

 private:
  UInt8* mGraph = nullptr;
  const Point* mPoints = nullptr;
  SInt32 mCount = 0;
  UInt16* mGraph16 = nullptr;
};
