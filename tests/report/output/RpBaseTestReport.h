// A TBaseReport for tests: keeps the BeginReport/EndReport and primitive contracts, records what it
// is asked to output, and has a settable output kind. Without printers it runs on a render device.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Hooks.h"
#include "report/output/RpBase.h"
#include "report/output/RpDevice.h"

namespace ampwise::test {

// Carries out a run in memory: BeginReport prepares the device, font and first page, NewPage
// closes one page and opens the next, and EndReport closes the last page and cleans up through
// Finish. The drawing calls go through Output, which checks that a run is on, records the call
// unless output is invalid, moves the cursor and pumps messages. FPrinting, FAborted and
// FPageInvalid from the base class steer these steps. A render device made for a run belongs to
// this class and lives until Finish, while the base holds only a plain pointer to it.
class TTestReport : public TBaseReport {
public:
  explicit TTestReport(TComponent* owner = nullptr) : TBaseReport(owner) {}
  ~TTestReport() override
  {
    // A report destroyed in mid-run is ended here, while the overrides of this class can still be
    // called. Exceptions are swallowed because one leaving a destructor would terminate the
    // program.
    if (FPrinting) {
      try {
        EndReport();
      } catch (...) {
      }
    }
  }

  // What GetOutputKind answers.
  int Kind = 0;
  // Every output call in order: "BeginDoc", "StartPage", "EndPage", "EndDoc", "TextLeft <text>", ...
  std::vector<std::string> Calls;
  // The inches each byte of plain text measures; negative: measure on the device.
  double ByteWidth = -1.0;

  int GetOutputKind() override { return Kind; }

  // The number of calls that start with `prefix`.
  int Count(const std::string& prefix) const
  {
    // Only a match at position 0 counts, so "TextLeft" finds "TextLeft page 1". Names that begin
    // alike are counted together: "PrintBitmap" also finds "PrintBitmapRect", and "Draw" finds
    // "DrawFocusRect".
    int n = 0;
    for (const std::string& call : Calls)
      n += call.rfind(prefix, 0) == 0 ? 1 : 0;
    return n;
  }

  // Exposes the protected state the tests look at.
  using TBaseReport::ExecutePageHandlers;
  using TBaseReport::FontSyncSuppressed;
  // Null outside a run and whenever the run uses another device. The pointer is dead once Finish
  // has run.
  TRPBaseDevice* OwnDevice() const { return FOwnDevice.get(); }

  double TextWidth(const AnsiString& text) override
  {
    if (ByteWidth < 0.0)
      return TBaseReport::TextWidth(text);
    // The fixed width needs no device, so the check for a run is made here. All bytes count in
    // this version, formatting codes included.
    CheckPrinting();
    return InchToUser(ByteWidth * static_cast<double>(text.size()));
  }

  // The canvas of the device in use, as the snapshot writer measures: also before the device prints.
  TCanvas& GetCanvas() override { return *GetDevice()->GetCanvas(); }

  void BeginReport() override
  {
    // Comes first, so that a nested call fails before it resets anything of the running report.
    CheckNotPrinting();
    FReportDateTime = Now();
    FCurrentPage = 0;
    FTotalPages = 0;
    FAborted = false;
    // Runs while FPrinting is still false, so the handler is not yet inside the run.
    BeforePrintEvent();
    Calls.push_back("BeginDoc");
    ResetPrinter();
    FPrinting = true;
    // Without printers and without an assigned device the run makes its own and keeps it in
    // FOwnDevice. This has to come before the resolution is read and the font is linked.
    if (NoPrinters() && !AssignedDevice()) {
      FOwnDevice = std::make_unique<TRPRenderDevice>();
      SetDevice(FOwnDevice.get());
    }
    FXDPI = GetDevice()->GetXDPI();
    FYDPI = GetDevice()->GetYDPI();
    LinkFont();
    // ResetState sits between push and pop so that tab stops set before the run survive it.
    PushTabs();
    ResetState();
    PopTabs();
    FCurrentPage = 1;
    // A page outside the selection still runs, but is marked invalid and left out of FTotalPages.
    // A bad selection raises here, with FPrinting already true.
    FPageInvalid = !(PageInSelection(1) && !FAborted);
    if (!FPageInvalid)
      ++FTotalPages;
    UpdateStatus();
    Calls.push_back("StartPage");
    // UpdateStatus and each event below can lead to an abort, so the flag is tested again before
    // every step.
    if (!FAborted)
      ExecutePageHandlers(0);
    if (!FAborted)
      NewPageEvent();
    if (!FAborted)
      PrintHeaderEvent();
  }

  void EndReport() override
  {
    try {
      // An aborted run gets no footer and no page-end handlers, but the closing calls are still
      // recorded and the fonts released.
      if (!FAborted) {
        PrintFooterEvent();
        ExecutePageHandlers(1);
      }
      Calls.push_back("EndPage");
      Calls.push_back("EndDoc");
      // Has to be read before ClearFontCache empties the cache.
      FontCacheAtEnd = FontCacheCount();
      if (FPrinting)
        UnlinkFont();
      ClearFontCache();
      ClearBoxLines();
    } catch (...) {
      // A footer or handler that raises must not leave the report printing or its device
      // allocated, so Finish runs before the exception goes on.
      Finish();
      throw;
    }
    Finish();
  }

  void NewPage() override
  {
    // Footer and page-end handlers run before the base call, while CurrentPage is still the page
    // being closed. The steps after it belong to the new page.
    PrintFooterEvent();
    ExecutePageHandlers(1);
    Calls.push_back("EndPage");
    TBaseReport::NewPage();
    Calls.push_back("StartPage");
    ExecutePageHandlers(0);
    NewPageEvent();
    if (Columns() > 1)
      NewColumnEvent();
    PrintHeaderEvent();
  }

  // Device fonts kept when the last run ended.
  int FontCacheAtEnd = -1;

  // x is in inches while the cursor works in user units, hence the conversion. The cursor ends
  // behind the text.
  void DrawTextLeft(const AnsiString& text, double x) override
  {
    Output("TextLeft " + text, [&] {
      SetXPos(InchToUser(x));
      AdvanceCursor(TextWidth(text));
    });
  }
  // Half the width takes the cursor from the centre x to the right end of the text.
  void DrawTextCenter(const AnsiString& text, double x) override
  {
    Output("TextCenter " + text, [&] {
      SetXPos(InchToUser(x));
      AdvanceCursor(TextWidth(text) / 2.0);
    });
  }
  // x is the right edge, so the cursor stays there.
  void DrawTextRight(const AnsiString& text, double x) override
  {
    Output("TextRight " + text, [&] { SetXPos(InchToUser(x)); });
  }
  // Moves by the full block width, whatever the text itself measures.
  void DrawTextBlock(const AnsiString& text, double x, double width) override
  {
    Output("TextBlock " + text, [&] {
      SetXPos(InchToUser(x));
      AdvanceCursor(InchToUser(width));
    });
  }
  // The shapes and pictures from here on record a name, in a few cases with the text, and do not
  // move the cursor.
  void TabRectangle(double x1, double y1, double x2, double y2) override { Output("TabRectangle"); }
  void BrushCopy(const TRect&, TBitmap*, const TRect&, TColor) override { Output("BrushCopy"); }
  void FloodFill(double, double, TColor, TFillStyle) override { Output("FloodFill"); }
  void FrameRect(const TRect&) override { Output("FrameRect"); }
  void CopyRect(const TRect&, TCanvas*, const TRect&) override { Output("CopyRect"); }
  void FillRect(const TRect&) override { Output("FillRect"); }
  void DrawFocusRect(const TRect&) override { Output("DrawFocusRect"); }
  void Arc(double, double, double, double, double, double, double, double) override { Output("Arc"); }
  void Chord(double, double, double, double, double, double, double, double) override { Output("Chord"); }
  void Draw(double, double, TGraphic*) override { Output("Draw"); }
  void Ellipse(double, double, double, double) override { Output("Ellipse"); }
  void LineTo(double, double) override { Output("LineTo"); }
  void MoveTo(double, double) override { Output("MoveTo"); }
  void Pie(double, double, double, double, double, double, double, double) override { Output("Pie"); }
  void Polygon(const std::vector<TPoint>&) override { Output("Polygon"); }
  void Polyline(const std::vector<TPoint>&) override { Output("Polyline"); }
  void PrintBitmap(double, double, double, double, TBitmap*) override { Output("PrintBitmap"); }
  void PrintBitmapRect(double, double, double, double, TBitmap*) override { Output("PrintBitmapRect"); }
  void PrintImageRect(double, double, double, double, TStream*, const AnsiString&) override { Output("PrintImageRect"); }
  void Rectangle(double, double, double, double) override { Output("Rectangle"); }
  void RoundRect(double, double, double, double, double, double) override { Output("RoundRect"); }
  void StretchDraw(const TRect&, TGraphic*) override { Output("StretchDraw"); }
  void TextRect(const TRect&, double, double, const AnsiString& text) override { Output("TextRect " + text); }
  void PrintData(const AnsiString& value) override { Output("PrintData " + value); }
  void PrintDataStream(TStream*, int64_t) override { Output("PrintDataStream"); }

private:
  // The move is made even when the call is not recorded, so a skipped page is laid out like a
  // printed one. Pumping comes last: an abort from there leaves the call just made in the list.
  void Output(const std::string& call, const std::function<void()>& move = {})
  {
    CheckPrinting();
    if (!GetOutputInvalid())
      Calls.push_back(call);
    if (move)
      move();
    PumpMessages();
  }

  void Finish()
  {
    if (FOwnDevice) {
      // The base must let go of the device before it is freed. An assigned device is left alone.
      SetDevice(nullptr);
      FOwnDevice.reset();
    }
    // Cleared before the event, so an after-print handler finds the report no longer printing.
    FPrinting = false;
    AfterPrintEvent();
  }

  std::unique_ptr<TRPBaseDevice> FOwnDevice;
};

// Installs hooks for a test and restores the previous ones on leaving the scope.
class THooksGuard {
public:
  // Saves the whole set of hooks by value, so the test may replace any of them without naming it
  // here.
  THooksGuard() : FSaved(Hooks()) {}
  ~THooksGuard() { Hooks() = FSaved; }
  THooksGuard(const THooksGuard&) = delete;
  THooksGuard& operator=(const THooksGuard&) = delete;

private:
  THooks FSaved;
};

}  // namespace ampwise::test
