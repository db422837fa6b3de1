// The drawing components of a report page: lines across, along and down their box, rectangles with
// optional rounded corners, squares, ellipses and circles, printed through the report's pen and brush.
#pragma once

#include <memory>

#include "report/project/RvClass.h"

namespace ampwise {

class TBaseReport;

enum TLineWidthType : uint8_t { wtPoints, wtPixels };
enum TDedaFillStyle : uint8_t {
  fsSolid, fsClear, fsHorizontal, fsVertical, fsFDiagonal, fsBDiagonal, fsCross, fsDiagCross, fsNone
};

// The pen shared by every drawing component.
class TDedaGraphicBase : public TDedaControl {
  AMPWISE_CLASS(TDedaGraphicBase)
  explicit TDedaGraphicBase(TComponent* owner);
  ~TDedaGraphicBase() override;

  TPen& Pen() { return *FPen; }
  int Cursor = 0;

  void SetForeColor(TColor value) override;
  TColor GetForeColor() override { return FPen->Color(); }
  // A width above 1.0 or a width in points makes the pen solid.
  void SetLineWidth(double value) override;
  double GetLineWidth() override { return FLineWidth; }
  void SetLineWidthType(int value) override;
  int GetLineWidthType() override { return FLineWidthType; }
  void SetLineStyle(int value) override;
  int GetLineStyle() override { return FPen->Style(); }

  // Sets the report's pen: clear for width 0, whole pixels, or points as the negative
  // ten-thousandths-of-an-inch code of SetPen.
  void SetReportPen(TBaseReport* report);
  // The same pen on a design canvas (points at the canvas's resolution); its width in pixels.
  int SetCanvasPen(TCanvas* canvas);

private:
  void MakeWideLineSolid();

  std::unique_ptr<TPen> FPen;
  double FLineWidth = 1.0;
  TLineWidthType FLineWidthType = wtPixels;
};

// The pen and the brush of the filled shapes.
class TDedaSurface : public TDedaGraphicBase {
  AMPWISE_CLASS(TDedaSurface)
  explicit TDedaSurface(TComponent* owner);
  ~TDedaSurface() override;

  TBrush& Brush() { return *FBrush; }
  void SetBackColor(TColor value) override;
  TColor GetBackColor() override { return FBrush->Color(); }
  // fsNone leaves the brush clear.
  void SetFillStyle(int value) override;
  int GetFillStyle() override { return FFillStyle; }

protected:
  // The report pen, and the report canvas's brush takes the surface's brush.
  void SetReportPenAndBrush(TBaseReport* report);
  // The pen and brush on a design canvas; the box in pixels inset by half the pen's width, so that
  // the stroke stays inside the box.
  TRect SetCanvasPenAndBrush(TCanvas* canvas);

private:
  std::unique_ptr<TBrush> FBrush;
  int FFillStyle = fsSolid;
};

class TDedaLine : public TDedaGraphicBase {
  AMPWISE_CLASS(TDedaLine)
  explicit TDedaLine(TComponent* owner);
  // Runs from bottom-left to top-right instead of top-left to bottom-right.
  bool NESW = false;
  void PrintSelf(TBaseReport* report) override;
  void PaintSelf(TCanvas* canvas) override;
  // An end dragged across the other along one axis only turns the line's direction, so the end not
  // dragged stays where it was.
  int DragHandle(int handle, double x, double y) override;
};

// Horizontal and vertical lines are dragged along their own direction only.
class TDedaHLine : public TDedaLine {
  AMPWISE_CLASS(TDedaHLine)
  explicit TDedaHLine(TComponent* owner);
  void ConstrainPoint(double& x, double& y) override;
  void ConstrainRect(double& left, double& top, double& right, double& bottom) override;
  bool HasHandle(int handle) const override { return handle == 3 || handle == 4; }
};

class TDedaVLine : public TDedaLine {
  AMPWISE_CLASS(TDedaVLine)
  explicit TDedaVLine(TComponent* owner);
  void ConstrainPoint(double& x, double& y) override;
  void ConstrainRect(double& left, double& top, double& right, double& bottom) override;
  bool HasHandle(int handle) const override { return handle == 1 || handle == 6; }
};

class TDedaRectangle : public TDedaSurface {
  AMPWISE_CLASS(TDedaRectangle)
  explicit TDedaRectangle(TComponent* owner);
  // Corner radii; rounded corners need both.
  double HRadius = 0;
  double VRadius = 0;
  void PrintSelf(TBaseReport* report) override;
  void PaintSelf(TCanvas* canvas) override;
};

class TDedaSquare : public TDedaRectangle {
  AMPWISE_CLASS(TDedaSquare)
  explicit TDedaSquare(TComponent* owner);
};

class TDedaEllipse : public TDedaSurface {
  AMPWISE_CLASS(TDedaEllipse)
  explicit TDedaEllipse(TComponent* owner);
  void PrintSelf(TBaseReport* report) override;
  void PaintSelf(TCanvas* canvas) override;
};

class TDedaCircle : public TDedaEllipse {
  AMPWISE_CLASS(TDedaCircle)
  explicit TDedaCircle(TComponent* owner);
};

// Adds the "RVCL" procedure of this unit to the registration list (once).
void InitRvCsDrawUnit();

}  // namespace ampwise
