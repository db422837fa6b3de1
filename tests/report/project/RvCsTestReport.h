// Running report components in tests: a snapshot writer that logs the pen it is given, a recording
// renderer that logs the shapes, pictures and texts of the written pages, and the text export of
// the pages.
#pragma once

#include <charconv>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Streams.h"
#include "platform/graphics/Graphic.h"
#include "platform/graphics/PrinterBackend.h"
#include "platform/graphics/PrinterBackendRecording.h"
#include "report/output/RpDevice.h"
#include "report/output/RpFiler.h"
#include "report/project/RvProj.h"
#include "report/render/RpRender.h"
#include "report/render/RpRenderText.h"

namespace ampwise::test {

// A length as the shortest text that reads back to it, rounded to 0.0001 first.
inline std::string Num(double value)
{
  value = static_cast<double>(static_cast<long long>(value * 10000 + (value < 0 ? -0.5 : 0.5))) / 10000;
  char buffer[32];
  auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
  return std::string(buffer, end);
}

// A snapshot writer that logs every SetPen.
class TPenLogWriter : public TRvNDRWriter {
public:
  TPenLogWriter() : TRvNDRWriter(nullptr) {}
  std::vector<std::string> Pens;
  void SetPen(TColor color, TPenStyle style, int width, TPenMode mode) override
  {
    Pens.push_back(std::to_string(color) + " " + std::to_string(style) + " " + std::to_string(width) + " " +
                   std::to_string(mode));
    TRvNDRWriter::SetPen(color, style, width, mode);
  }
};

// Runs `print` as the one page body of `writer` into `stream`. While it runs, `project` (when given)
// counts as printing to the writer.
inline void RunWriter(TRvNDRWriter& writer, TMemoryStream& stream, const std::function<void()>& print,
                      TDedaProjectManager* project = nullptr)
{
  writer.SetStreamMode(smUser);
  writer.SetStream(&stream);
  writer.OnPrint = [&](TObject*) {
    if (project) {
      project->Printing = true;
      project->ReportOutput = &writer;
    }
    print();
    if (project) {
      project->Printing = false;
      project->ReportOutput = nullptr;
    }
  };
  writer.Execute();
}

// Logs what the converter plays: one line per shape, picture and text, lengths in inches.
class TRecordingRender : public TRPRender {
public:
  TRecordingRender() : TRPRender(nullptr) {}
  std::vector<std::string> Log;
  // The brush and pen in force at the last shape.
  TBrushStyle BrushStyle = bsSolid;
  TPenStyle PenStyle = psSolid;
  TColor PenColor = 0;

  void PageBegin() override { Log.push_back("page"); }
  void MoveTo(double x, double y) override { Add("MoveTo", {x, y}); }
  void LineTo(double x, double y) override { Add("LineTo", {x, y}); }
  void Rectangle(double x1, double y1, double x2, double y2) override { Add("Rectangle", {x1, y1, x2, y2}); }
  void RoundRect(double x1, double y1, double x2, double y2, double w, double h) override
  {
    Add("RoundRect", {x1, y1, x2, y2, w, h});
  }
  void Ellipse(double x1, double y1, double x2, double y2) override { Add("Ellipse", {x1, y1, x2, y2}); }
  void PrintBitmapRect(double x1, double y1, double x2, double y2, TBitmap& bitmap) override
  {
    Add("Bitmap", {x1, y1, x2, y2});
  }
  void StretchDraw(const TRect& rect, TGraphic& graphic) override
  {
    Add("StretchDraw", {double(rect.Left), double(rect.Top), double(rect.Right), double(rect.Bottom)});
  }
  void LeftText(const AnsiString& text, double x, double y) override { Add("Left " + std::string(text), {x, y}); }
  void CenterText(const AnsiString& text, double x, double y) override { Add("Center " + std::string(text), {x, y}); }
  void RightText(const AnsiString& text, double x, double y) override { Add("Right " + std::string(text), {x, y}); }
  void BlockText(const AnsiString& text, double x, double y, double width) override
  {
    Add("Block " + std::string(text), {x, y});
  }
  void BrushChanged(const TBrush& brush) override { BrushStyle = brush.Style(); }
  void FontChanged(const TFont& font) override { FontName = std::string(font.Name()); }
  // The font of the last text.
  std::string FontName;
  void PenChanged(const TPen& pen) override
  {
    PenStyle = pen.Style();
    PenColor = pen.Color();
  }

  void Play(TMemoryStream& stream)
  {
    stream.SetPosition(0);
    TRPConverter(stream, *this).Generate(0);
  }

private:
  void Add(const std::string& name, std::initializer_list<double> values)
  {
    std::string line = name;
    for (double v : values)
      line += " " + Num(v);
    Log.push_back(line);
  }
};

// The pages of a snapshot as the text exporter writes them.
inline std::string ExportText(TMemoryStream& stream)
{
  TRvRenderText text(nullptr);
  TMemoryStream out;
  text.SetOutputStream(&out);
  stream.SetPosition(0);
  TRPConverter(stream, text).Generate(0);
  return std::string(out.Bytes());
}

// Printer backend and global device for the life of a test.
class TReportTestGuard {
public:
  TReportTestGuard() : FGuard(std::make_unique<TRecordingPrinterBackend>()) { FreeGlobalDevice(); }
  ~TReportTestGuard() { FreeGlobalDevice(); }

private:
  TPrinterBackendGuard FGuard;
};

}  // namespace ampwise::test
