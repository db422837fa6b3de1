// TRvNDRWriter: the report whose output is a page snapshot stream (see RpSnapshotFormat.h).
#pragma once

#include <initializer_list>

#include <array>
#include <exception>
#include <functional>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "report/output/RpBase.h"
#include "report/output/RpSnapshotFormat.h"

namespace ampwise {

class TSaveStream;

// Where the stream is built: in memory and saved to FileName at the end; in a file replacing
// FileName at the end; in the caller's Stream; in a new temporary file whose name goes to FileName
// (it stays on disk for the caller to render and delete).
enum TStreamMode : uint8_t { smMemory, smFile, smUser, smTempFile };
// amPositioning writes plain text lines that contain a blank as block text of the measured width;
// amAppearance keeps every text's own alignment record.
enum TAccuracyMethod : uint8_t { amPositioning, amAppearance };

class TRvNDRWriter : public TBaseReport {
  AMPWISE_CLASS(TRvNDRWriter)

  explicit TRvNDRWriter(TComponent* owner);
  ~TRvNDRWriter() override;

  void FontChanged(TObject* sender) override;
  int GetOutputKind() override { return 2; }
  // The device's canvas, also before it prints: the writer measures text on it.
  TCanvas& GetCanvas() override;

  void DrawTextCenter(const AnsiString& text, double x) override;
  void DrawTextLeft(const AnsiString& text, double x) override;
  void DrawTextRight(const AnsiString& text, double x) override;
  void DrawTextBlock(const AnsiString& text, double x, double width) override;
  void SetFrameMode(uint8_t mode) override;
  void SetBKColor(TColor color) override;
  void SetScaleX(double value) override;
  void SetScaleY(double value) override;
  void SetTextBKMode(TBKMode value) override;
  void SetOrientation(TOrientation value) override;
  void TabRectangle(double x1, double y1, double x2, double y2) override;
  void BrushCopy(const TRect& dest, TBitmap* bitmap, const TRect& source, TColor color) override;
  void FloodFill(double x, double y, TColor color, TFillStyle fillStyle) override;
  void FrameRect(const TRect& rect) override;
  // Always raises "CopyRect() not supported in file mode."
  void CopyRect(const TRect& dest, TCanvas* canvas, const TRect& source) override;
  void FillRect(const TRect& rect) override;
  void DrawFocusRect(const TRect& rect) override;
  void Arc(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4) override;
  void Chord(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4) override;
  void Draw(double x, double y, TGraphic* graphic) override;
  void Ellipse(double x1, double y1, double x2, double y2) override;
  void LineTo(double x, double y) override;
  void MoveTo(double x, double y) override;
  void Pie(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4) override;
  // Nothing for an empty list; more than 32768 points raise "Polygon() supports at most 32768 points."
  void Polygon(const std::vector<TPoint>& points) override;
  void Polyline(const std::vector<TPoint>& points) override;
  void PrintBitmap(double x, double y, double scaleX, double scaleY, TBitmap* bitmap) override;
  void PrintBitmapRect(double x1, double y1, double x2, double y2, TBitmap* bitmap) override;
  void PrintImageRect(double x1, double y1, double x2, double y2, TStream* imageStream,
                      const AnsiString& imageType) override;
  void Rectangle(double x1, double y1, double x2, double y2) override;
  void RoundRect(double x1, double y1, double x2, double y2, double x3, double y3) override;
  void StretchDraw(const TRect& rect, TGraphic* graphic) override;
  void TextRect(const TRect& rect, double x, double y, const AnsiString& text) override;
  // Data longer than a snapshot string is written as several records of at most 16383 bytes.
  void PrintData(const AnsiString& value) override;
  // A count above the bytes the stream has left raises EReadError before anything is written.
  void PrintDataStream(TStream* stream, int64_t count) override;
  // Recorded in the stream only; the writer's own output is never filtered.
  void AllowPreviewOnly() override;
  void AllowPrinterOnly() override;
  void AllowAll() override;
  // Slots 1..10 of stream offsets of earlier graphics.
  void UnregisterGraphic(int index) override;
  void RegisterGraphic(int index) override;
  void ReuseGraphic(int index) override;
  void BeginReport() override;
  // Completes the stream and, by StreamMode, saves or commits it. Called while an exception other
  // than the silent abort is being handled (a failing run; an exception already being handled when
  // the run began does not count), or failing itself, it leaves the target file as it was: the new
  // content is discarded (a temporary file of smTempFile stays).
  void EndReport() override;
  void NewPage() override;
  // Drops the current page from the stream: its header and every byte after it.
  void AbortPage() override;
  bool SelectBin(const AnsiString& binName) override;
  void ResetLineHeight() override;
  AnsiString PIVar(const AnsiString& name) override;
  void SetPIVar(const AnsiString& name, const AnsiString& value) override;

  const AnsiString& FileName() const { return FFileName; }
  void SetFileName(const AnsiString& value) { FFileName = value; }
  TStreamMode StreamMode() const { return FStreamMode; }
  void SetStreamMode(TStreamMode value) { FStreamMode = value; }
  TAccuracyMethod AccuracyMethod() const { return FAccuracyMethod; }
  void SetAccuracyMethod(TAccuracyMethod value) { FAccuracyMethod = value; }
  // The caller's stream for smUser; it is emptied at BeginReport and written from offset 0.
  TStream* Stream() const { return FUserStream; }
  void SetStream(TStream* value) { FUserStream = value; }

  // Called at every page break after the new page's header, with the stream positioned at 0.
  TNotifyEvent OnPageReady;

private:
  struct TVariable {
    AnsiString Name;
    int32_t Offset;  // negative: a value record; positive: a reserved record waiting for its value
  };
  // What a page header changes, kept so that AbortPage can take the page back.
  struct TPageMark {
    int64_t HeaderOffset = 0;
    int32_t PreviousHeader = 0;
    int64_t NextField = 0;
    int PagesWritten = 0;
    std::vector<TVariable> Variables;
    std::array<int32_t, 10> Slots{};
    int32_t LastGraphic = 0;
    int32_t PendingGraphic = 0;
    char AllowedLetter = 'V';
  };

  // Appends bytes to the stream through the write buffer; nothing while output is suppressed.
  void WriteBytes(std::string_view bytes);
  void WriteRecord() { WriteBytes(FRecord.Bytes()); }
  // Starts FRecord with a code byte.
  TNDREncoder& Record(uint8_t code);
  void Flush();
  // The offset the next byte will get; EWriteError when it no longer fits the format's int32.
  int32_t CurrentOffset() const;
  // Writes `bytes` at `offset` of the stream (after a flush) and returns to the end.
  void Patch(int64_t offset, std::string_view bytes);
  void WriteGraphic(TNDREncoder& record, const TGraphic* graphic);
  void WritePageHeader();
  // Record 82 (unless the page is invalid) and the link to the next page: `atBreak` links to where
  // the next header will start, otherwise 0.
  void EndPage(bool atBreak);
  void WriteBrushChanges();
  void WritePenChanges();
  void WriteFontChanges();
  bool CanWrite();
  // The common start of an output primitive: false when nothing is to be written.
  bool BeginOutput();
  void EndOutput();
  void WriteText(uint8_t code, const AnsiString& text, double x);
  void WritePolyline(uint8_t code, const std::vector<TPoint>& points);
  void WriteAllowed(uint8_t code, char letter);
  double XOut(double userX) const;
  double YOut(double userY) const;
  double DeviceXOut(int x) const;
  double DeviceYOut(int y) const;
  void PutDeviceRect(TNDREncoder& record, const TRect& rect) const;
  // A state record (scale, background, orientation ...) of `code` with what `operands` adds, written
  // at once while printing a valid page.
  void StateRecord(uint8_t code, const std::function<void(TNDREncoder&)>& operands);
  // A shape record of `code` with its points (x, y pairs in user units), while output is on.
  void PointRecord(uint8_t code, std::initializer_list<double> coordinates);
  void CheckSlot(int index, const char* message) const;
  TVariable* FindVariable(const AnsiString& name);
  void RemoveVariable(const AnsiString& name);
  void OpenStream();
  // Frees or commits the stream; `keep` false discards a file's new content.
  void CloseStream(bool keep);
  void ReleaseDevice();

  AnsiString FFileName;
  TStreamMode FStreamMode = smMemory;
  TAccuracyMethod FAccuracyMethod = amAppearance;
  TStream* FUserStream = nullptr;

  TStream* FStream = nullptr;
  std::unique_ptr<TStream> FOwnStream;
  TSaveStream* FSaveStream = nullptr;  // FOwnStream in smFile
  int64_t FStreamEnd = 0;              // bytes in the stream, not counting the buffer
  std::string FBuffer;
  TNDREncoder FRecord;

  int64_t FPageHeader = 0;
  int32_t FPreviousHeader = 0;
  int64_t FNextField = 0;
  int64_t FPageCountField = 0;
  int FPagesWritten = 0;
  bool FHeaderOnPage = false;  // the current page has a header (and FMark describes it)
  TPageMark FMark;

  std::vector<TVariable> FVariables;
  std::array<int32_t, 10> FSlots{};
  int32_t FLastGraphic = 0;
  int32_t FPendingGraphic = 0;

  // The last written drawing state.
  TColor FLastBrushColor = clBlack;
  TBrushStyle FLastBrushStyle = bsSolid;
  bool FBrushBitmapWritten = false;
  TFontRecord FLastFont;
  TColor FLastPenColor = clBlack;
  TPenMode FLastPenMode = pmCopy;
  TPenStyle FLastPenStyle = psSolid;
  double FLastPenWidth = 0.0;
  bool FDumpAll = false;
  bool FSuppress = false;
  bool FWritingFont = false;
  char FAllowedLetter = 'V';

  // The segment start of the next LineTo, as written (inches, origin and scale applied).
  double FLineStartX = 0.0;
  double FLineStartY = 0.0;

  TNotifyEvent FSavedBrushChange;
  TNotifyEvent FSavedPenChange;
  TBrush* FHookedBrush = nullptr;
  TPen* FHookedPen = nullptr;
  std::unique_ptr<TRPBaseDevice> FOwnDevice;
  bool FRunStarted = false;
  // The exception being handled when the run began (a run may be started from a handler); only a
  // different one at EndReport is a failure of the run.
  std::exception_ptr FExceptionAtBegin;
};

}  // namespace ampwise
