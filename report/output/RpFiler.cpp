// TRvNDRWriter: records, page headers and links, report variables, graphic reuse and the streams.
#include "report/output/RpFiler.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "platform/core/CodePage.h"
#include "platform/core/ComponentStream.h"
#include "platform/core/FileCopies.h"
#include "platform/core/Hooks.h"
#include "platform/core/SaveFile.h"
#include "platform/core/TypInfo.h"
#include "platform/graphics/Graphic.h"
#include "report/output/RpBaseDetail.h"

namespace ampwise {

using namespace rpbase_detail;

namespace {

// Records collect in FBuffer up to this many bytes before they go to the stream. With 16000 bytes
// held, a record of 500 exceeds the 384 left, so WriteBytes flushes first and then appends it.
constexpr size_t BufferSize = 16384;
// Less than BufferSize, so each piece that PrintDataStream hands to WriteBytes goes through the
// buffer and stays in order with the records around it.
constexpr size_t DataPiece = 4096;
// WritePolyline stores the number of points less one as an Int16, and 32768 - 1 = 32767 is the
// largest value that field holds.
constexpr size_t MaxPolygonPoints = 32768;

// The function-local static is built on the first call and lives to the end of the process, so the
// pointer returned stays valid after the call. The other type functions below work the same way.
const TTypeInfo* StreamModeType()
{
  static const TTypeInfo t = EnumTypeInfo("TStreamMode", {"smMemory", "smFile", "smUser", "smTempFile"});
  return &t;
}

const TTypeInfo* AccuracyMethodType()
{
  static const TTypeInfo t = EnumTypeInfo("TAccuracyMethod", {"amPositioning", "amAppearance"});
  return &t;
}

const TTypeInfo* PrintUnitsType()
{
  static const TTypeInfo t = EnumTypeInfo("TPrintUnits", {"unInch", "unMM", "unCM", "unPoint", "unUser"});
  return &t;
}

const TTypeInfo* LineHeightMethodType()
{
  static const TTypeInfo t = EnumTypeInfo("TLineHeightMethod", {"lhmLinesPerInch", "lhmFont", "lhmUser"});
  return &t;
}

const TTypeInfo* OrientationType()
{
  static const TTypeInfo t = EnumTypeInfo("TOrientation", {"poPortrait", "poLandScape", "poDefault"});
  return &t;
}

const TTypeInfo* BKModeType()
{
  static const TTypeInfo t = EnumTypeInfo("TBKMode", {"bkTransparent", "bkOpaque"});
  return &t;
}

// The length of the longest start of `text` of at most `limit` bytes that splits no double-byte
// character, no formatting run and no report code.
size_t SafeCut(std::string_view text, size_t limit)
{
  // The scan below runs only when something must go. It steps over whole units and stops before
  // the first one that would pass the limit. With a limit of 3 and two plain letters followed by a
  // double-byte character, i reaches 2, the next unit ends at 4, and the answer is 2.
  if (text.size() <= limit)
    return text.size();
  size_t i = 0;
  while (i < limit) {
    size_t end;
    if (text[i] == NDRRunOpen) {
      size_t close = text.find(NDRRunClose, i + 1);
      // A run that is never closed reaches to the end of the text, which is past the limit here,
      // so the cut falls before its opening mark. An unfinished variable code below is treated
      // alike.
      end = close == std::string_view::npos ? text.size() : close + 1;
    } else if (text.substr(i, NDRCodePrefix.size()) == NDRCodePrefix) {
      if (text.substr(i, NDRVariablePrefix.size()) == NDRVariablePrefix) {
        size_t close = text.find(NDRVariableEnd, i + NDRVariablePrefix.size());
        end = close == std::string_view::npos ? text.size() : close + 1;
      } else if (text.substr(i, NDRMacroPrefix.size()) == NDRMacroPrefix) {
        end = std::min(text.size(), i + NDRMacroCodeLength);
      } else {
        // A prefix that starts neither a variable nor a macro is kept whole by itself; the scan
        // goes on with the character after it.
        end = i + NDRCodePrefix.size();
      }
    } else if (IsLeadByte(static_cast<unsigned char>(text[i])) && i + 1 < text.size()) {
      end = i + 2;
    } else {
      end = i + 1;
    }
    if (end > limit)
      return i;
    i = end;
  }
  return i;
}

AnsiString CutString(const AnsiString& text, size_t limit)
{
  size_t length = SafeCut(text, limit);
  return length == text.size() ? text : text.substr(0, length);
}

// A null graphic is classed as gkOther instead of being dereferenced. WriteGraphic writes this
// kind as it is for stored data, and raised by NDRGraphicReference for a reference to earlier
// data.
uint8_t GraphicKind(const TGraphic* graphic)
{
  switch (graphic ? graphic->Kind() : TGraphicKind::Other) {
  case TGraphicKind::Bitmap: return gkBitmap;
  case TGraphicKind::Metafile: return gkMetafile;
  case TGraphicKind::Icon: return gkIcon;
  default: return gkOther;
  }
}

// A descriptor of a temporary file taken over as a stream.
class TTempFileStream : public TFileStream {
public:
  TTempFileStream(int handle, std::string path) : TFileStream(handle, std::move(path)) {}
};

// "RV" + a unique part + ".tmp" in $TMPDIR (else /tmp), created exclusively with mode 0600.
std::unique_ptr<TStream> CreateTempFile(std::string& name)
{
  const char* folder = std::getenv("TMPDIR");
  // An unset and an empty TMPDIR both fall back to /tmp, so path is not empty when back() reads
  // its last character.
  std::string path = folder && *folder ? folder : "/tmp";
  if (path.back() != '/')
    path += '/';
  const int handle = CreateExclusiveTempFile(path, "RV", ".tmp", name);
  return std::make_unique<TTempFileStream>(handle, name);
}

// Whether the exception being handled, if any, is one that fails the run: anything but the silent
// abort, and not the one that was already being handled when the run began.
bool HandlingFailure(const std::exception_ptr& atBegin)
{
  // current_exception gives an exception only while a catch block is handling it, so a failure
  // counts when EndReport is called from such a block. Comparing with atBegin lets a report that
  // is itself run inside somebody's catch block still be kept.
  std::exception_ptr current = std::current_exception();
  if (!current || current == atBegin)
    return false;
  try {
    // An exception_ptr does not tell its type, so the exception is thrown again and sorted by the
    // handlers below. EAbort answers false, which leaves EndReport free to keep the pages written
    // before the abort.
    std::rethrow_exception(current);
  } catch (const EAbort&) {
    return false;
  } catch (...) {
    return true;
  }
}

}  // namespace

TClass TRvNDRWriter::StaticClass()
{
  return DefineClass<TRvNDRWriter, TBaseReport>("TRvNDRWriter", [](TPropertyBuilder<TRvNDRWriter>& p) {
    using W = TRvNDRWriter;
    p.Property("FirstPage", TypeInfoInteger(), &W::FirstPage, &W::SetFirstPage).Default(1);
    p.Property("LastPage", TypeInfoInteger(), &W::LastPage, &W::SetLastPage).Default(9999);
    p.Property("StatusLabel", ClassTypeInfo<TComponent>(), &W::StatusLabel, &W::SetStatusLabel);
    StoreEmptyText(p.Property("StatusFormat", TypeInfoAnsiString(), &W::StatusFormat, &W::SetStatusFormat).Info());
    p.Property("StatusText", ClassTypeInfo<TStrings>(), &W::StatusText, &W::SetStatusText);
    p.Property("LineHeightMethod", LineHeightMethodType(), &W::LineHeightMethod, &W::SetLineHeightMethod)
        .Default(lhmFont);
    p.Property("LinesPerInch", TypeInfoInteger(), &W::LinesPerInch, &W::SetLinesPerInch).Default(6);
    p.Property("Units", PrintUnitsType(), &W::Units, &W::SetUnits).Default(unInch);
    p.Property("UnitsFactor", TypeInfoDouble(), &W::UnitsFactor, &W::SetUnitsFactor);
    p.Property("MarginLeft", TypeInfoDouble(), &W::MarginLeft, &W::SetMarginLeft);
    p.Property("MarginRight", TypeInfoDouble(), &W::MarginRight, &W::SetMarginRight);
    p.Property("MarginTop", TypeInfoDouble(), &W::MarginTop, &W::SetMarginTop);
    p.Property("MarginBottom", TypeInfoDouble(), &W::MarginBottom, &W::SetMarginBottom);
    p.Property("TabShade", TypeInfoInteger(), &W::TabShade, &W::SetTabShade).Default(0);
    StoreEmptyText(p.Property("Title", TypeInfoAnsiString(), &W::Title, &W::SetTitle).Info());
    p.Property("Copies", TypeInfoInteger(), &W::Copies, &W::SetCopies).Default(1);
    p.Property("Orientation", OrientationType(), &W::Orientation, &W::SetOrientation).Default(poPortrait);
    p.Property("TextBKMode", BKModeType(), &W::TextBKMode, &W::SetTextBKMode).Default(bkTransparent);
    p.Property("ScaleX", TypeInfoDouble(), &W::ScaleX, &W::SetScaleX);
    p.Property("ScaleY", TypeInfoDouble(), &W::ScaleY, &W::SetScaleY);
    p.Property("OnPrint", TypeInfoMethod(), &W::OnPrint, &W::OnPrint);
    p.Property("OnPrintPage", TypeInfoMethod(), &W::OnPrintPage, &W::OnPrintPage);
    p.Property("OnBeforePrint", TypeInfoMethod(), &W::OnBeforePrint, &W::OnBeforePrint);
    p.Property("OnAfterPrint", TypeInfoMethod(), &W::OnAfterPrint, &W::OnAfterPrint);
    p.Property("OnNewPage", TypeInfoMethod(), &W::OnNewPage, &W::OnNewPage);
    p.Property("OnNewColumn", TypeInfoMethod(), &W::OnNewColumn, &W::OnNewColumn);
    p.Property("OnPrintHeader", TypeInfoMethod(), &W::OnPrintHeader, &W::OnPrintHeader);
    p.Property("OnPrintFooter", TypeInfoMethod(), &W::OnPrintFooter, &W::OnPrintFooter);
    p.Property("OnEndOfSection", TypeInfoMethod(), &W::OnEndOfSection, &W::OnEndOfSection);
    p.Property("FileName", TypeInfoAnsiString(), &W::FileName, &W::SetFileName);
    // The defaults of StreamMode and AccuracyMethod declared here are the values the constructor
    // assigns; change both places together.
    p.Property("StreamMode", StreamModeType(), &W::StreamMode, &W::SetStreamMode).Default(smMemory);
    p.Property("AccuracyMethod", AccuracyMethodType(), &W::AccuracyMethod, &W::SetAccuracyMethod)
        .Default(amAppearance);
  });
}

TRvNDRWriter::TRvNDRWriter(TComponent* owner) : TBaseReport(owner)
{
  FFileName.clear();
  FStreamMode = smMemory;
  FAccuracyMethod = amAppearance;
  FSuppress = false;
  FDumpAll = false;
}

TRvNDRWriter::~TRvNDRWriter()
{
  // A run still open when the writer goes: drop what it built, give the canvas its handlers back.
  if (FHookedBrush)
    FHookedBrush->OnChange = FSavedBrushChange;
  // The handlers go back before ReleaseDevice runs at the end, because the brush and pen belong to
  // the canvas of a device which that call may destroy. On a canvas that outlives the writer, a
  // handler left behind would call into a dead object.
  if (FHookedPen)
    FHookedPen->OnChange = FSavedPenChange;
  if (FPrinting)
    UnlinkFont();
  try {
    // False discards the output: a run that never reached EndReport has no page count and no end
    // of its page chain.
    CloseStream(false);
  } catch (...) {
    // A destructor raises nothing.
  }
  ReleaseDevice();
}

TCanvas& TRvNDRWriter::GetCanvas()
{
  return *GetDevice()->GetCanvas();
}

// ---- Bytes ----------------------------------------------------------------------------------------

int32_t TRvNDRWriter::CurrentOffset() const
{
  // The stream offset that the next record's first byte will get: what was written plus what still
  // waits in the buffer. With 20000 bytes written and 300 buffered it is 20300. A flush moves
  // bytes from one term to the other and leaves the sum alone, so offsets taken earlier stay
  // right.
  int64_t offset = FStreamEnd + static_cast<int64_t>(FBuffer.size());
  if (offset > INT32_MAX)
    throw EWriteError("The snapshot stream exceeds 2 GB, the most its offsets can address");
  return static_cast<int32_t>(offset);
}

// Appends bytes to the snapshot through the buffer. While FSuppress is set they are dropped and
// neither FBuffer nor FStreamEnd moves, so CurrentOffset still tells where the next real record
// will start.
void TRvNDRWriter::WriteBytes(std::string_view bytes)
{
  if (FSuppress || bytes.empty())
    return;
  if (bytes.size() > BufferSize - FBuffer.size())
    Flush();
  // The buffer is empty here, because anything this large also failed the test above and caused a
  // flush. Writing directly therefore keeps the byte order.
  if (bytes.size() > BufferSize) {
    FStream->WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    FStreamEnd += static_cast<int64_t>(bytes.size());
    return;
  }
  FBuffer.append(bytes);
}

// All records are built in the one shared FRecord, so only one can be under construction at a
// time. The reference returned keeps its contents until the next call of Record, and the record
// must be written before that.
TNDREncoder& TRvNDRWriter::Record(uint8_t code)
{
  FRecord.Clear();
  FRecord.Byte(code);
  return FRecord;
}

void TRvNDRWriter::Flush()
{
  if (FBuffer.empty())
    return;
  // The buffer is emptied whatever the write does: a failing write must not leave bytes to be
  // written twice. It keeps its capacity for the next page.
  struct TEmpty {
    std::string& Buffer;
    ~TEmpty() { Buffer.clear(); }
  } empty{FBuffer};
  FStream->WriteBuffer(FBuffer.data(), static_cast<int64_t>(FBuffer.size()));
  // Reached only when the write succeeded. The guard empties the buffer when the function returns,
  // so its size is still the number of bytes just written.
  FStreamEnd += static_cast<int64_t>(FBuffer.size());
}

// Overwrites bytes already written, such as a page link, the page count or a reserved variable.
// The flush comes first because the offset may still lie in the buffer. The final seek is needed
// because Flush and WriteBytes write at the current position and would otherwise overwrite later
// records.
void TRvNDRWriter::Patch(int64_t offset, std::string_view bytes)
{
  Flush();
  FStream->Seek(offset, TSeekOrigin::soBeginning);
  FStream->WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  FStream->Seek(FStreamEnd, TSeekOrigin::soBeginning);
}

// ---- Coordinates ----------------------------------------------------------------------------------

double TRvNDRWriter::XOut(double userX) const
{
  // Turns a user coordinate into inches on the page: the origin is added first, then the
  // percentage scale applies to both. A position worth 2 inches with an origin of 0.5 and a scale
  // of 200 gives (2 + 0.5) * 200 / 100 = 5.
  return (UserToInch(userX) + FOriginX) * FScaleX / 100.0;
}

double TRvNDRWriter::YOut(double userY) const
{
  return (UserToInch(userY) + FOriginY) * FScaleY / 100.0;
}

double TRvNDRWriter::DeviceXOut(int x) const
{
  // Pixels go through user units into XOut, so rectangles and polygons given in pixels receive the
  // same origin and scale as shapes given in user units.
  return XOut(DeviceToUserX(x));
}

double TRvNDRWriter::DeviceYOut(int y) const
{
  return YOut(DeviceToUserY(y));
}

// Used by the setters, which may be called at any time. Outside a run or on an invalid page
// nothing is encoded and the setter has changed only the report's own state; WritePageHeader
// states the scales, text background mode and background colour again on the next page written.
void TRvNDRWriter::StateRecord(uint8_t code, const std::function<void(TNDREncoder&)>& operands)
{
  if (!FPrinting || GetOutputInvalid())
    return;
  operands(Record(code));
  WriteRecord();
}

void TRvNDRWriter::PointRecord(uint8_t code, std::initializer_list<double> coordinates)
{
  if (!BeginOutput())
    return;
  TNDREncoder& record = Record(code);
  // The values are taken as x, y pairs: the eight from Arc become four points and the four from
  // Rectangle become two.
  for (const double* xy = coordinates.begin(); xy + 1 < coordinates.end(); xy += 2)
    record.Point(XOut(xy[0]), YOut(xy[1]));
  EndOutput();
}

void TRvNDRWriter::PutDeviceRect(TNDREncoder& record, const TRect& rect) const
{
  record.Point(DeviceXOut(rect.Left), DeviceYOut(rect.Top));
  record.Point(DeviceXOut(rect.Right), DeviceYOut(rect.Bottom));
}

// ---- Output primitives ----------------------------------------------------------------------------

bool TRvNDRWriter::CanWrite()
{
  // The quiet test for the brush, pen and font change handlers, which can fire when no output is
  // wanted. BeginOutput is the one for drawing calls: it runs CheckPrinting first and looks at the
  // validity of the page only after that.
  return FPrinting && !GetOutputInvalid() && !FSuppress;
}

bool TRvNDRWriter::BeginOutput()
{
  CheckPrinting();
  return !GetOutputInvalid();
}

void TRvNDRWriter::EndOutput()
{
  WriteRecord();
  PumpMessages();
}

// The x given here is already in inches, as is FYPos, so origin and scale apply without the
// UserToInch step of XOut. The vertical position comes first in the record, then the text, then x;
// a reader depends on that order.
void TRvNDRWriter::WriteText(uint8_t code, const AnsiString& text, double x)
{
  TNDREncoder& record = Record(code);
  record.Single((FYPos + FOriginY) * FScaleY / 100.0);
  record.String(CutString(text, NDRMaxStringLength));
  record.Single((x + FOriginX) * FScaleX / 100.0);
  WriteRecord();
}

void TRvNDRWriter::DrawTextCenter(const AnsiString& text, double x)
{
  if (!BeginOutput())
    return;
  // Only plain, unrotated text with a space in it becomes a block of fixed width. Text with report
  // codes or formatting runs is left out; a variable's placeholder, for one, can get its value
  // after this point, so the width measured now would not be that of the final text.
  bool block = FAccuracyMethod == amPositioning && FFont.Rotation == 0 &&
               text.find(NDRCodePrefix) == AnsiString::npos && text.find(NDRRunOpen) == AnsiString::npos &&
               text.find(' ') != AnsiString::npos;
  if (block) {
    // DrawTextBlock multiplies by the scale once more, so the measured width is divided by it
    // twice. For 2 inches at scale 200 this gives 2 * 10000 / 40000 = 0.5, and the block record
    // holds 0.5 * 200 / 100 = 1 inch. With x = 4 the block starts at 3.75, is recorded at 7.5 for
    // a zero origin, and is centred on 8, the scaled x.
    double width = UserToInch(TextWidth(text)) * 10000.0 / (FScaleX * FScaleX);
    DrawTextBlock(text, x - width / 2.0, width);
    return;
  }
  WriteText(ndrCenterText, text, x);
  FXPos = x * FScaleX / 100.0;
  // The text extends to both sides of x, so the cursor moves on by only half its width to reach
  // the right end.
  AdvanceCursor(TextWidth(text) / 2.0 * FScaleX / 100.0);
  PumpMessages();
}

void TRvNDRWriter::DrawTextLeft(const AnsiString& text, double x)
{
  if (!BeginOutput())
    return;
  bool block = FAccuracyMethod == amPositioning && FFont.Rotation == 0 &&
               text.find(NDRCodePrefix) == AnsiString::npos && text.find(NDRRunOpen) == AnsiString::npos &&
               text.find(' ') != AnsiString::npos;
  if (block) {
    double width = UserToInch(TextWidth(text)) * 10000.0 / (FScaleX * FScaleX);
    DrawTextBlock(text, x, width);
    return;
  }
  WriteText(ndrLeftText, text, x);
  FXPos = x * FScaleX / 100.0;
  // x is the left end of the text, so the cursor moves by the full scaled width, where
  // DrawTextCenter takes half.
  AdvanceCursor(TextWidth(text) * FScaleX / 100.0);
  PumpMessages();
}

void TRvNDRWriter::DrawTextRight(const AnsiString& text, double x)
{
  if (!BeginOutput())
    return;
  bool block = FAccuracyMethod == amPositioning && FFont.Rotation == 0 &&
               text.find(NDRCodePrefix) == AnsiString::npos && text.find(NDRRunOpen) == AnsiString::npos &&
               text.find(' ') != AnsiString::npos;
  if (block) {
    double width = UserToInch(TextWidth(text)) * 10000.0 / (FScaleX * FScaleX);
    DrawTextBlock(text, x - width, width);
    return;
  }
  WriteText(ndrRightText, text, x);
  // The text ends at x, so the cursor stays there without an advance. The block path arrives at
  // the same place: it starts at x - width and moves on by width.
  FXPos = x * FScaleX / 100.0;
  PumpMessages();
}

void TRvNDRWriter::DrawTextBlock(const AnsiString& text, double x, double width)
{
  if (!BeginOutput())
    return;
  TNDREncoder& record = Record(ndrBlockText);
  record.Single((FYPos + FOriginY) * FScaleY / 100.0);
  record.String(CutString(text, NDRMaxStringLength));
  record.Single((x + FOriginX) * FScaleX / 100.0);
  record.Single(width * FScaleX / 100.0);
  WriteRecord();
  FXPos = x * FScaleX / 100.0;
  // AdvanceCursor is given user units, as in the other text calls, while width is in inches and
  // has to be converted back.
  AdvanceCursor(InchToUser(width * FScaleX / 100.0));
  PumpMessages();
}

void TRvNDRWriter::SetFrameMode(uint8_t mode)
{
  TBaseReport::SetFrameMode(mode);
  StateRecord(ndrSetFrameMode, [&](TNDREncoder& record) { record.Byte(mode); });
}

void TRvNDRWriter::SetBKColor(TColor color)
{
  TBaseReport::SetBKColor(color);
  StateRecord(ndrSetBKColor, [&](TNDREncoder& record) { record.Int32(GetCanvas().BkColor()); });
}

void TRvNDRWriter::SetScaleX(double value)
{
  TBaseReport::SetScaleX(value);
  // The record takes FScaleX as the base setter left it, which is the value XOut uses from here
  // on, and not the argument. SetScaleY and SetTextBKMode do the same, and SetBKColor reads the
  // colour back from the canvas.
  StateRecord(ndrSetScaleX, [&](TNDREncoder& record) { record.Single(FScaleX); });
}

void TRvNDRWriter::SetScaleY(double value)
{
  TBaseReport::SetScaleY(value);
  StateRecord(ndrSetScaleY, [&](TNDREncoder& record) { record.Single(FScaleY); });
}

void TRvNDRWriter::SetTextBKMode(TBKMode value)
{
  TBaseReport::SetTextBKMode(value);
  StateRecord(ndrSetTextBKMode, [&](TNDREncoder& record) { record.Byte(FTextBKMode); });
}

void TRvNDRWriter::SetOrientation(TOrientation value)
{
  TBaseReport::SetOrientation(value);
  StateRecord(ndrSetOrientation, [&](TNDREncoder& record) { record.Byte(value); });
}

bool TRvNDRWriter::SelectBin(const AnsiString& binName)
{
  bool answer = TBaseReport::SelectBin(binName);
  // The bin name is recorded whatever the base call answered; the answer goes only to the caller.
  StateRecord(ndrSelectBin, [&](TNDREncoder& record) { record.String(CutString(binName, NDRMaxStringLength)); });
  return answer;
}

void TRvNDRWriter::ResetLineHeight()
{
  TBaseReport::ResetLineHeight();
  // The record carries the three heights as they stand after the base call, so this block has to
  // follow it.
  if (FPrinting && !GetOutputInvalid()) {
    TNDREncoder& record = Record(ndrResetLineHeight);
    record.Single(FAscentHeight);
    record.Single(FDescentHeight);
    record.Single(FLineHeight);
    WriteRecord();
  }
}

void TRvNDRWriter::TabRectangle(double x1, double y1, double x2, double y2)
{
  if (!BeginOutput())
    return;
  TNDREncoder& record = Record(ndrTabRectangle);
  record.Point(XOut(x1), YOut(y1));
  record.Point(XOut(x2), YOut(y2));
  EndOutput();
}

// Adds either the bytes of a graphic or, after ReuseGraphic, a reference to bytes stored earlier.
// It must be called while the record is still being built, since the offset it remembers counts
// the bytes already in the record. Without a pending reference the graphic must not be null, and
// the drawing methods test that beforehand.
void TRvNDRWriter::WriteGraphic(TNDREncoder& record, const TGraphic* graphic)
{
  uint8_t kind = GraphicKind(graphic);
  if (FPendingGraphic != 0) {
    record.Byte(static_cast<uint8_t>(kind + NDRGraphicReference));
    record.Int32(FPendingGraphic);
    // The reference counts as the last graphic, so RegisterGraphic after a reuse stores the offset
    // of the original data. Clearing FPendingGraphic makes each ReuseGraphic good for one graphic
    // only.
    FLastGraphic = FPendingGraphic;
    FPendingGraphic = 0;
    return;
  }
  std::string data = graphic->SaveToBytes();
  if (data.size() > static_cast<size_t>(INT32_MAX))
    throw EWriteError("A graphic of more than 2 GB cannot be stored in a snapshot");
  // The size field follows the kind byte of this record, which starts after what is written so far.
  FLastGraphic = static_cast<int32_t>(CurrentOffset() + static_cast<int64_t>(record.Size()) + 1);
  // If the record starts at offset 1000 and holds only its code byte, the kind goes to 1001 and
  // the size to 1002, which is the 1000 + 1 + 1 just remembered.
  record.Byte(kind);
  record.Int32(static_cast<int32_t>(data.size()));
  record.Raw(data);
}

void TRvNDRWriter::BrushCopy(const TRect& dest, TBitmap* bitmap, const TRect& source, TColor color)
{
  if (!BeginOutput() || !bitmap)
    return;
  TNDREncoder& record = Record(ndrBrushCopy);
  WriteGraphic(record, bitmap);
  PutDeviceRect(record, dest);
  PutDeviceRect(record, source);
  record.Int32(color);
  EndOutput();
}

void TRvNDRWriter::FloodFill(double x, double y, TColor color, TFillStyle fillStyle)
{
  if (!BeginOutput())
    return;
  TNDREncoder& record = Record(ndrFloodFill);
  record.Point(XOut(x), YOut(y));
  record.Int32(color);
  record.Int32(fillStyle);
  EndOutput();
}

void TRvNDRWriter::FrameRect(const TRect& rect)
{
  if (!BeginOutput())
    return;
  PutDeviceRect(Record(ndrFrameRect), rect);
  EndOutput();
}

// Raises in every case, before any check of the run, because a snapshot stores drawing calls and
// has no way to take pixels from another canvas.
void TRvNDRWriter::CopyRect(const TRect&, TCanvas*, const TRect&)
{
  RaiseTranslated("CopyRect() not supported in file mode.");
}

void TRvNDRWriter::FillRect(const TRect& rect)
{
  if (!BeginOutput())
    return;
  PutDeviceRect(Record(ndrFillRect), rect);
  EndOutput();
}

void TRvNDRWriter::DrawFocusRect(const TRect& rect)
{
  if (!BeginOutput())
    return;
  PutDeviceRect(Record(ndrDrawFocusRect), rect);
  EndOutput();
}

void TRvNDRWriter::Arc(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4)
{
  PointRecord(ndrArc, {x1, y1, x2, y2, x3, y3, x4, y4});
}

void TRvNDRWriter::Chord(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4)
{
  PointRecord(ndrChord, {x1, y1, x2, y2, x3, y3, x4, y4});
}

void TRvNDRWriter::Pie(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4)
{
  PointRecord(ndrPie, {x1, y1, x2, y2, x3, y3, x4, y4});
}

void TRvNDRWriter::Draw(double x, double y, TGraphic* graphic)
{
  if (!BeginOutput() || !graphic)
    return;
  TNDREncoder& record = Record(ndrDraw);
  WriteGraphic(record, graphic);
  record.Point(XOut(x), YOut(y));
  EndOutput();
}

void TRvNDRWriter::Ellipse(double x1, double y1, double x2, double y2)
{
  PointRecord(ndrEllipse, {x1, y1, x2, y2});
}

void TRvNDRWriter::MoveTo(double x, double y)
{
  if (!BeginOutput())
    return;
  // The start is kept in page inches for the records, while BoxLineMoveTo gets the user
  // coordinates. When lines are buffered no record is written yet; LineTo writes the move itself
  // if the segment turns out not to merge.
  FLineStartX = XOut(x);
  FLineStartY = YOut(y);
  BoxLineMoveTo(x, y);
  if (NoBufferLine()) {
    Record(ndrMoveTo).Point(FLineStartX, FLineStartY);
    WriteRecord();
  }
  PumpMessages();
}

void TRvNDRWriter::LineTo(double x, double y)
{
  if (!BeginOutput())
    return;
  double endX = XOut(x);
  double endY = YOut(y);
  // There are three outcomes: unbuffered lines are written at once, a segment that AddBoxLine
  // accepts writes nothing here, and a refused one is written as a move and a line.
  if (NoBufferLine()) {
    Record(ndrLineTo).Point(endX, endY);
    WriteRecord();
    BoxLineMoveTo(x, y);
  } else if (!AddBoxLine(x, y)) {
    // Not a horizontal or vertical segment the page's box lines merge: written as it stands.
    Record(ndrMoveTo).Point(FLineStartX, FLineStartY);
    WriteRecord();
    Record(ndrLineTo).Point(endX, endY);
    WriteRecord();
  }
  // The end becomes the next start in every case, so a chain of LineTo calls stays connected even
  // when some of its segments were merged and others written.
  FLineStartX = endX;
  FLineStartY = endY;
  PumpMessages();
}

void TRvNDRWriter::WritePolyline(uint8_t code, const std::vector<TPoint>& points)
{
  CheckPrinting();
  // Tested before the validity of the page, so too many points raise on an invalid page as well.
  if (points.size() > MaxPolygonPoints)
    RaiseTranslated("Polygon() supports at most 32768 points.");
  if (GetOutputInvalid() || points.empty())
    return;
  TNDREncoder& record = Record(code);
  // The field holds the highest index, not the count: four points store 3. An empty list has
  // returned above, where its size less one would have wrapped around.
  record.Int16(static_cast<int16_t>(points.size() - 1));
  for (const TPoint& point : points)
    record.Point(DeviceXOut(point.X), DeviceYOut(point.Y));
  EndOutput();
}

void TRvNDRWriter::Polygon(const std::vector<TPoint>& points)
{
  WritePolyline(ndrPolygon, points);
}

void TRvNDRWriter::Polyline(const std::vector<TPoint>& points)
{
  WritePolyline(ndrPolyline, points);
}

void TRvNDRWriter::PrintBitmap(double x, double y, double scaleX, double scaleY, TBitmap* bitmap)
{
  if (!BeginOutput() || !bitmap)
    return;
  // The transparency flag and the bitmap call form one record here. The three bytes before the
  // graphic are part of record.Size(), so WriteGraphic still finds the right offset: for a record
  // starting at 5000 the kind is at 5003 and the size at 5004. PrintBitmapRect builds its record
  // the same way.
  TNDREncoder& record = Record(ndrTransparentBitmaps);
  record.Byte(TransparentBitmaps() ? 1 : 0);
  record.Byte(ndrPrintBitmap);
  WriteGraphic(record, bitmap);
  record.Point(XOut(x), YOut(y));
  record.Single(scaleX);
  record.Single(scaleY);
  EndOutput();
}

void TRvNDRWriter::PrintBitmapRect(double x1, double y1, double x2, double y2, TBitmap* bitmap)
{
  if (!BeginOutput() || !bitmap)
    return;
  TNDREncoder& record = Record(ndrTransparentBitmaps);
  record.Byte(TransparentBitmaps() ? 1 : 0);
  record.Byte(ndrPrintBitmapRect);
  WriteGraphic(record, bitmap);
  record.Point(XOut(x1), YOut(y1));
  record.Point(XOut(x2), YOut(y2));
  EndOutput();
}

void TRvNDRWriter::PrintImageRect(double x1, double y1, double x2, double y2, TStream* imageStream,
                                  const AnsiString& imageType)
{
  if (!BeginOutput() || !imageStream)
    return;
  // Only what lies between the stream's current position and its end is stored; the caller sets
  // the position beforehand.
  int64_t count = imageStream->Remaining();
  if (count > INT32_MAX)
    throw EWriteError("An image of more than 2 GB cannot be stored in a snapshot");
  TNDREncoder& record = Record(ndrTransparentBitmaps);
  record.Byte(TransparentBitmaps() ? 1 : 0);
  record.Byte(ndrPrintImageRect);
  record.Int32(static_cast<int32_t>(count));
  WriteRecord();
  // The loop below writes to FStream directly, so the record head with the byte count must leave
  // the buffer first, or it would land behind the image bytes.
  Flush();
  // Straight from the source to the stream, without a copy of the whole image.
  char piece[65536];
  int64_t done = 0;
  while (done < count) {
    int64_t n = std::min<int64_t>(count - done, sizeof piece);
    imageStream->ReadBuffer(piece, n);
    FStream->WriteBuffer(piece, n);
    // Counted piece by piece, so FStreamEnd matches the stream even if a later read or write
    // fails.
    FStreamEnd += n;
    done += n;
  }
  TNDREncoder& tail = FRecord;
  // The image type and rectangle continue the record begun above. FRecord is therefore cleared
  // directly, because Record would put a code byte in front of them.
  tail.Clear();
  tail.String(CutString(imageType, NDRMaxStringLength));
  tail.Point(XOut(x1), YOut(y1));
  tail.Point(XOut(x2), YOut(y2));
  EndOutput();
}

void TRvNDRWriter::Rectangle(double x1, double y1, double x2, double y2)
{
  PointRecord(ndrRectangle, {x1, y1, x2, y2});
}

void TRvNDRWriter::RoundRect(double x1, double y1, double x2, double y2, double x3, double y3)
{
  if (!BeginOutput())
    return;
  TNDREncoder& record = Record(ndrRoundRect);
  record.Point(XOut(x1), YOut(y1));
  record.Point(XOut(x2), YOut(y2));
  // Corner sizes are lengths: scaled, without the origin.
  record.Single(UserToInch(x3) * FScaleX / 100.0);
  record.Single(UserToInch(y3) * FScaleY / 100.0);
  EndOutput();
}

void TRvNDRWriter::StretchDraw(const TRect& rect, TGraphic* graphic)
{
  if (!BeginOutput() || !graphic)
    return;
  TNDREncoder& record = Record(ndrStretchDraw);
  WriteGraphic(record, graphic);
  PutDeviceRect(record, rect);
  EndOutput();
}

void TRvNDRWriter::TextRect(const TRect& rect, double x, double y, const AnsiString& text)
{
  if (!BeginOutput())
    return;
  TNDREncoder& record = Record(ndrTextRect);
  PutDeviceRect(record, rect);
  record.Point(XOut(x), YOut(y));
  record.String(CutString(text, NDRMaxStringLength));
  EndOutput();
}

void TRvNDRWriter::PrintData(const AnsiString& value)
{
  if (!BeginOutput())
    return;
  // Raw bytes: split at fixed lengths, never cut.
  size_t start = 0;
  // The loop tests at its end, so an empty value still writes one record with an empty string. A
  // longer value becomes several records in a row, each but the last holding NDRMaxStringLength
  // bytes.
  do {
    size_t length = std::min(NDRMaxStringLength, value.size() - start);
    Record(ndrPrintData).String(std::string_view(value).substr(start, length));
    WriteRecord();
    start += length;
  } while (start < value.size());
  PumpMessages();
}

void TRvNDRWriter::PrintDataStream(TStream* stream, int64_t count)
{
  if (!BeginOutput() || !stream)
    return;
  int64_t remaining = stream->Remaining();
  // A count of zero means everything from the current position to the end of the stream.
  if (count == 0)
    count = remaining;
  // Checked before anything is written: the record states the byte count up front, and exactly
  // that many bytes must follow or a reader would take the next records for data.
  if (count < 0 || count > remaining)
    throw EReadError("PrintDataStream: " + std::to_string(count) + " bytes asked, the stream has " +
                     std::to_string(remaining) + " left");
  if (count > INT32_MAX)
    throw EWriteError("Data of more than 2 GB cannot be stored in a snapshot");
  Record(ndrPrintDataStream).Int32(static_cast<int32_t>(count));
  WriteRecord();
  char piece[DataPiece];
  int64_t done = 0;
  while (done < count) {
    // 10000 bytes go as pieces of 4096, 4096 and 1808.
    int64_t n = std::min<int64_t>(count - done, DataPiece);
    stream->ReadBuffer(piece, n);
    WriteBytes(std::string_view(piece, static_cast<size_t>(n)));
    done += n;
  }
  PumpMessages();
}

void TRvNDRWriter::WriteAllowed(uint8_t code, char letter)
{
  CheckPrinting();
  // A repeat of the setting in force writes nothing. BeginReport starts with 'V', so AllowAll at
  // the beginning of a run leaves no record. The letter is not reset at a page break, and
  // AbortPage puts back the one that was in force before the dropped page.
  if (GetOutputInvalid() || FAllowedLetter == letter)
    return;
  FAllowedLetter = letter;
  Record(code);
  EndOutput();
}

void TRvNDRWriter::AllowPreviewOnly()
{
  WriteAllowed(ndrAllowPreviewOnly, 'T');
}

void TRvNDRWriter::AllowPrinterOnly()
{
  WriteAllowed(ndrAllowPrinterOnly, 'U');
}

void TRvNDRWriter::AllowAll()
{
  WriteAllowed(ndrAllowAll, 'V');
}

// ---- Graphic slots --------------------------------------------------------------------------------

void TRvNDRWriter::CheckSlot(int index, const char* message) const
{
  // Slots are numbered from 1 for the caller and from 0 in FSlots. The message ends in the text
  // "and ", and the slot count is appended to it.
  if (index < 1 || index > static_cast<int>(FSlots.size()))
    RaiseReportError(Translate(message) + std::to_string(FSlots.size()));
}

void TRvNDRWriter::RegisterGraphic(int index)
{
  CheckSlot(index, "RegisterGraphic: Index must be between 1 and ");
  // The slot holds the stream offset of the graphic's size field, not the graphic. Before any
  // graphic has been written in the run this is 0, which marks an empty slot.
  FSlots[static_cast<size_t>(index - 1)] = FLastGraphic;
}

void TRvNDRWriter::ReuseGraphic(int index)
{
  CheckSlot(index, "ReuseGraphic: Index must be between 1 and ");
  // Nothing is written yet. The next WriteGraphic call, whichever method makes it, writes the
  // reference in place of its own graphic's data. An empty slot gives 0, and the graphic is then
  // stored in full.
  FPendingGraphic = FSlots[static_cast<size_t>(index - 1)];
}

void TRvNDRWriter::UnregisterGraphic(int index)
{
  CheckSlot(index, "UnregisterGraphic: Index must be between 1 and ");
  // Only the slot is emptied. The stored bytes stay in the stream, so references already written
  // to them remain good.
  FSlots[static_cast<size_t>(index - 1)] = 0;
}

// ---- Change records -------------------------------------------------------------------------------

void TRvNDRWriter::WriteBrushChanges()
{
  // The FLast fields hold what a reader of the stream knows so far, and only differences are
  // written. Changes made while writing is off leave them untouched; that does no harm, since the
  // next page header sets FDumpAll and writes everything.
  if (!CanWrite())
    return;
  const TBrush& brush = GetCanvas().Brush();
  bool colourWritten = false;
  if (FDumpAll || brush.Color() != FLastBrushColor) {
    Record(ndrBrushColor).Int32(brush.Color());
    WriteRecord();
    FLastBrushColor = brush.Color();
    colourWritten = true;
  }
  // A reader takes a colour as the canvas does, turning a clear brush solid: a clear brush whose
  // colour was written states its style again, or the shapes after it would play filled.
  if (FDumpAll || brush.Style() != FLastBrushStyle || (colourWritten && brush.Style() == bsClear)) {
    Record(ndrBrushStyle).Byte(brush.Style());
    WriteRecord();
    FLastBrushStyle = brush.Style();
  }
  TBitmap* bitmap = brush.Bitmap();
  // A pattern bitmap is not compared with the previous one, so it is written on each call while it
  // is set. FBrushBitmapWritten remembers that a reader has one, and the 0 record below takes it
  // away once when the brush has none any more.
  if (bitmap && !bitmap->Empty()) {
    TNDREncoder& record = Record(ndrBrushBitmap);
    record.Byte(1);
    WriteGraphic(record, bitmap);
    WriteRecord();
    FBrushBitmapWritten = true;
  } else if (FDumpAll || FBrushBitmapWritten) {
    Record(ndrBrushBitmap).Byte(0);
    WriteRecord();
    FBrushBitmapWritten = false;
  }
}

void TRvNDRWriter::WritePenChanges()
{
  if (!CanWrite())
    return;
  const TPen& pen = GetCanvas().Pen();
  if (FDumpAll || pen.Color() != FLastPenColor) {
    Record(ndrPenColor).Int32(pen.Color());
    WriteRecord();
    FLastPenColor = pen.Color();
  }
  if (FDumpAll || pen.Mode() != FLastPenMode) {
    Record(ndrPenMode).Byte(pen.Mode());
    WriteRecord();
    FLastPenMode = pen.Mode();
  }
  if (FDumpAll || pen.Style() != FLastPenStyle) {
    Record(ndrPenStyle).Byte(pen.Style());
    WriteRecord();
    FLastPenStyle = pen.Style();
  }
  // The width is stored in inches, so that it does not depend on the device's resolution: 6 pixels
  // at 600 per inch become 0.01.
  double width = Divide(pen.Width(), FXDPI);
  if (FDumpAll || width != FLastPenWidth) {
    Record(ndrPenWidth).Single(width);
    WriteRecord();
    FLastPenWidth = width;
  }
}

void TRvNDRWriter::WriteFontChanges()
{
  // Measuring the sample width selects fonts, which must not write records of its own.
  if (FWritingFont || !CanWrite())
    return;
  FWritingFont = true;
  try {
    const TFontRecord& font = FFont;
    TFontRecord& last = FLastFont;
    // Set by each change that can alter glyph widths. It forces the height record below even when
    // the height is the same, because that record also carries the measured sample width.
    // Superscript and subscript pass false and do not force it.
    bool sized = false;
    // The name is cut to at most 60 bytes before it is compared, and the cut form is what is
    // remembered. Comparing the full name would find a long one changed on every call.
    const std::string_view name(font.Name.data(), SafeCut(font.Name, 60));
    if (FDumpAll || name != last.Name) {
      Record(ndrFontName).String(name);
      WriteRecord();
      last.Name = AnsiString(name);
      sized = true;
    }
    if (FDumpAll || font.Color != last.Color) {
      Record(ndrFontColor).Int32(font.Color);
      WriteRecord();
      last.Color = font.Color;
    }
    if (FDumpAll || font.Pitch != last.Pitch) {
      Record(ndrFontPitch).Byte(font.Pitch);
      WriteRecord();
      last.Pitch = font.Pitch;
      sized = true;
    }
    if (FDumpAll || font.CharSet != last.CharSet) {
      Record(ndrFontCharset).Byte(static_cast<uint8_t>(font.CharSet));
      WriteRecord();
      last.CharSet = font.CharSet;
      sized = true;
    }
    auto flag = [&](uint8_t code, bool value, bool& lastValue, bool sizes) {
      if (FDumpAll || value != lastValue) {
        Record(code).Byte(value ? 1 : 0);
        WriteRecord();
        lastValue = value;
        sized = sized || sizes;
      }
    };
    flag(ndrFontBold, font.Bold, last.Bold, true);
    flag(ndrFontItalic, font.Italic, last.Italic, true);
    flag(ndrFontUnderline, font.Underline, last.Underline, true);
    flag(ndrFontStrikeOut, font.StrikeOut, last.StrikeOut, true);
    flag(ndrFontSuperscript, font.Superscript, last.Superscript, false);
    flag(ndrFontSubscript, font.Subscript, last.Subscript, false);
    if (FDumpAll || font.Rotation != last.Rotation) {
      Record(ndrFontRotation).Int16(font.Rotation);
      WriteRecord();
      last.Rotation = font.Rotation;
    }
    if (FDumpAll || font.Align != last.Align) {
      Record(ndrFontAlign).Byte(font.Align);
      WriteRecord();
      last.Align = font.Align;
    }
    if (FDumpAll || sized || font.Height != last.Height) {
      // Measured before Record is called, since FRecord is shared. Dividing by the scale takes it
      // out of the width: 3 units measured at scale 200 are stored as 1.5.
      double sample = Divide(TextWidth(AnsiString(NDRSampleText)) * 100.0, FScaleX);
      TNDREncoder& record = Record(ndrFontHeight);
      record.Single(font.Height);
      record.Single(sample);
      WriteRecord();
      last.Height = font.Height;
    }
  } catch (...) {
    // The guard must fall on a failure too, or each later font change in the run would return at
    // the top without a record.
    FWritingFont = false;
    throw;
  }
  FWritingFont = false;
}

void TRvNDRWriter::FontChanged(TObject* sender)
{
  TBaseReport::FontChanged(sender);
  if (!FontSyncSuppressed())
    WriteFontChanges();
}

// ---- Pages ----------------------------------------------------------------------------------------

void TRvNDRWriter::WritePageHeader()
{
  // Everything this header changes, for AbortPage.
  FMark.PreviousHeader = FPreviousHeader;
  FMark.NextField = FNextField;
  // Both callers raise FPagesWritten just before this call, so the value to go back to is one
  // less.
  FMark.PagesWritten = FPagesWritten - 1;
  FMark.Variables = FVariables;
  FMark.Slots = FSlots;
  FMark.LastGraphic = FLastGraphic;
  FMark.PendingGraphic = FPendingGraphic;
  FMark.AllowedLetter = FAllowedLetter;

  // The header starts on an empty buffer, so that AbortPage can drop the buffer whole.
  Flush();
  int32_t offset = CurrentOffset();
  FMark.HeaderOffset = offset;
  FPageHeader = offset;
  FRecord.Clear();
  // The second argument is the link to the next page, still 0 because that offset is unknown;
  // EndPage patches it through FNextField. The first page has 0 as its previous header, since
  // BeginReport cleared the field.
  FRecord.PageHeader(FPreviousHeader, 0, FPagesWritten, UserToInch(GetPageWidth()), UserToInch(GetPageHeight()));
  WriteRecord();
  FPreviousHeader = offset;
  FNextField = offset + static_cast<int64_t>(NDRPageHeaderNextField);
  FHeaderOnPage = true;

  // Makes the three change writers state all attributes, changed or not, so a page can be played
  // without the pages before it.
  FDumpAll = true;
  try {
    WriteBrushChanges();
    WriteFontChanges();
    WritePenChanges();
  } catch (...) {
    FDumpAll = false;
    throw;
  }
  FDumpAll = false;
  // The setters are called with their present values just for the records they write.
  SetScaleX(FScaleX);
  SetScaleY(FScaleY);
  SetTextBKMode(FTextBKMode);
  SetBKColor(GetCanvas().BkColor());
  // Each variable known so far is named again on the new page with a reference to its record. The
  // offset keeps its sign: positive while the record waits for a value, negative once it has one.
  for (const TVariable& variable : FVariables) {
    TNDREncoder& record = Record(ndrVariable);
    record.String(variable.Name);
    record.ReferenceRecord(variable.Offset);
    WriteRecord();
  }
}

void TRvNDRWriter::EndPage(bool atBreak)
{
  // A page with a header is always closed, also when an abort made it invalid after its header:
  // a header without its end record could not be played.
  if (FHeaderOnPage) {
    Record(ndrEndPage);
    WriteRecord();
  }
  FHeaderOnPage = false;
  // FNextField belongs to the last header written and stays set across invalid pages, so each
  // later break patches the same link again. At a break it gets the offset where the next header
  // will start; at the end of the run it gets 0, which also undoes a link whose page never came.
  // It is 0 itself until the first header exists.
  if (FNextField != 0) {
    TNDREncoder link;
    link.Int32(atBreak ? CurrentOffset() : 0);
    Patch(FNextField, link.Bytes());
  }
}

void TRvNDRWriter::NewPage()
{
  // Footer and page handlers run before EndPage, so what they draw still belongs to the page being
  // closed.
  PrintFooterEvent();
  ExecutePageHandlers(1);
  EndPage(true);

  // EndPage has just linked the old page to the current offset, so the next byte written must be
  // the new header. Records caused by the base class resetting its state would land in between,
  // and the flag drops them. It must be cleared on an exception as well, or the rest of the run
  // would write nothing.
  FSuppress = true;
  try {
    TBaseReport::NewPage();
    if (!NoPrinters())
      ResetPageMetrics();
  } catch (...) {
    FSuppress = false;
    throw;
  }
  FSuppress = false;

  if (!FPageInvalid) {
    ++FPagesWritten;
    WritePageHeader();
  }
  if (OnPageReady) {
    // The handler finds the stream at its start with the closed pages complete and the buffered
    // bytes included. The position is put back afterwards, also when the handler raises, because
    // Flush writes wherever the stream stands.
    Flush();
    int64_t position = FStream->Position();
    FStream->Seek(0, TSeekOrigin::soBeginning);
    try {
      OnPageReady(this);
    } catch (...) {
      FStream->Seek(position, TSeekOrigin::soBeginning);
      throw;
    }
    FStream->Seek(position, TSeekOrigin::soBeginning);
  }
  ExecutePageHandlers(0);
  NewPageEvent();
  if (Columns() > 1)
    NewColumnEvent();
  PrintHeaderEvent();
}

void TRvNDRWriter::AbortPage()
{
  CheckPrinting();
  if (!FPageInvalid && FHeaderOnPage) {
    // Nothing of the page stays: what the buffer holds of it is dropped and the stream is cut back
    // to its header.
    if (FMark.HeaderOffset >= FStreamEnd) {
      // The header started on an empty buffer, so if nothing of the page was flushed the new size
      // is 0. With the header at 9000 and 17000 bytes of the page flushed, the other branch cuts
      // the stream back from 26000 to 9000.
      FBuffer.resize(static_cast<size_t>(FMark.HeaderOffset - FStreamEnd));
    } else {
      FBuffer.clear();
      FStream->SetSize(FMark.HeaderOffset);
      FStreamEnd = FMark.HeaderOffset;
      FStream->Seek(FStreamEnd, TSeekOrigin::soBeginning);
    }
    // With the marks restored, FNextField again points into the header of the previous page, so
    // the next EndPage links that page past the dropped one. Variables and slots go back too, as
    // their offsets may lie in the part cut off.
    FPreviousHeader = FMark.PreviousHeader;
    FNextField = FMark.NextField;
    FPagesWritten = FMark.PagesWritten;
    FVariables = FMark.Variables;
    FSlots = FMark.Slots;
    FLastGraphic = FMark.LastGraphic;
    FPendingGraphic = FMark.PendingGraphic;
    FAllowedLetter = FMark.AllowedLetter;
    FHeaderOnPage = false;
  }
  TBaseReport::AbortPage();
}

// ---- Report variables -----------------------------------------------------------------------------

TRvNDRWriter::TVariable* TRvNDRWriter::FindVariable(const AnsiString& name)
{
  // Names match without regard to case. The pointer returned goes into FVariables and is good only
  // until an entry is added or removed.
  for (TVariable& variable : FVariables) {
    if (SameText(variable.Name, name))
      return &variable;
  }
  return nullptr;
}

void TRvNDRWriter::RemoveVariable(const AnsiString& name)
{
  for (auto it = FVariables.begin(); it != FVariables.end(); ++it) {
    // Stopping at the first match is enough: PIVar adds a name only when it is absent and SetPIVar
    // removes the old entry first, so a name occurs once.
    if (SameText(it->Name, name)) {
      FVariables.erase(it);
      return;
    }
  }
}

AnsiString TRvNDRWriter::PIVar(const AnsiString& name)
{
  CheckPrinting();
  if (GetOutputInvalid())
    return AnsiString();
  TVariable* variable = FindVariable(name);
  // The sign of Offset tells the state: positive means a reserved record that waits for its value,
  // negative means a value already set. Placeholders printed while a record waits share it; after
  // SetPIVar a new one is reserved, so text printed from then on can show a later value.
  if (!variable || variable->Offset < 0) {
    AnsiString stored = CutString(name, NDRMaxStringLength);
    // A new reservation links back to the value in force, or holds 0 when the variable never had
    // one.
    int32_t link = variable ? -variable->Offset : 0;
    TNDREncoder& record = Record(ndrVariable);
    record.String(stored);
    // The reserved part begins after the code and name already encoded: with the record at 4000
    // and 7 bytes in it, the offset is 4007. It has to be taken before ReservedRecord adds its
    // bytes.
    int32_t valueOffset = static_cast<int32_t>(CurrentOffset() + static_cast<int64_t>(record.Size()));
    record.ReservedRecord(link);
    WriteRecord();
    if (variable)
      variable->Offset = valueOffset;
    else
      FVariables.push_back({name, valueOffset});
  }
  return AnsiString(NDRVariablePrefix) + name + NDRVariableEnd;
}

void TRvNDRWriter::SetPIVar(const AnsiString& name, const AnsiString& value)
{
  CheckPrinting();
  if (GetOutputInvalid())
    return;
  AnsiString stored = CutString(value, NDRMaxValueLength);
  TVariable* variable = FindVariable(name);
  // A waiting record is filled where it stands, so placeholders printed earlier, also on previous
  // pages, get this value. Without one, the code below writes a new record that holds the value at
  // once.
  if (variable && variable->Offset > 0) {
    // Fill the reserved record in place; capacity stays 128.
    TNDREncoder fill;
    // The value may be shorter than the reservation; the length byte tells how much counts and the
    // bytes behind it stay as they are. CutString keeps the value within NDRMaxValueLength, so the
    // patch does not run into the next record.
    fill.Byte(NDRReservedCapacity);
    fill.Byte(static_cast<uint8_t>(stored.size()));
    fill.Raw(stored);
    Patch(variable->Offset, fill.Bytes());
    // The filled record is the value in force from here on: later page headers refer to it and a
    // later placeholder links to it, so a page that shows the variable without setting it again
    // (played alone or in order) shows this value rather than an empty text.
    variable->Offset = -variable->Offset;
    return;
  }
  // The entry is removed only now that the variable pointer is no longer used, and it is added
  // again below with the new offset. That offset is negative from the start, because the value is
  // already there.
  RemoveVariable(name);
  TNDREncoder& record = Record(ndrVariable);
  record.String(CutString(name, NDRMaxStringLength));
  int32_t valueOffset = static_cast<int32_t>(CurrentOffset() + static_cast<int64_t>(record.Size()));
  record.ValueRecord(stored);
  WriteRecord();
  FVariables.push_back({name, -valueOffset});
}

// ---- The run --------------------------------------------------------------------------------------

void TRvNDRWriter::OpenStream()
{
  switch (FStreamMode) {
  case smMemory:
    FOwnStream = std::make_unique<TMemoryStream>();
    break;
  case smFile: {
    auto stream = std::make_unique<TSaveStream>(FFileName);
    // FOwnStream holds the object as a plain TStream, so this second, non-owning pointer is kept
    // for the Commit or Discard call in CloseStream.
    FSaveStream = stream.get();
    FOwnStream = std::move(stream);
    break;
  }
  case smUser:
    if (!FUserStream)
      RaiseTranslated("StreamMode is smUser but Stream is nil");
    // Offsets count from the stream's start: earlier content would leave stale bytes behind.
    if (FUserStream->Size() != 0)
      FUserStream->SetSize(0);
    FUserStream->Seek(0, TSeekOrigin::soBeginning);
    // The caller's stream is used without taking ownership. FOwnStream stays empty, and
    // CloseStream therefore neither saves nor frees it.
    FStream = FUserStream;
    return;
  case smTempFile: {
    std::string name;
    FOwnStream = CreateTempFile(name);
    // The generated name replaces FileName, which is how the caller learns where the snapshot is.
    FFileName = name;
    break;
  }
  }
  FStream = FOwnStream.get();
}

void TRvNDRWriter::CloseStream(bool keep)
{
  FStream = nullptr;
  FBuffer.clear();
  FBuffer.shrink_to_fit();
  if (!FOwnStream)
    return;
  // Ownership moves to a local first, so the stream is freed even if Commit or SaveToFile raises,
  // and a second CloseStream finds nothing to do.
  std::unique_ptr<TStream> stream = std::move(FOwnStream);
  TSaveStream* save = FSaveStream;
  FSaveStream = nullptr;
  if (!keep) {
    if (save)
      save->Discard();
    return;
  }
  if (save) {
    save->Commit();
  } else if (FStreamMode == smMemory) {
    // The cast relies on OpenStream having made a TMemoryStream in this mode, so FStreamMode must
    // not change between the two calls.
    static_cast<TMemoryStream&>(*stream).SaveToFile(FFileName);
  }
}

void TRvNDRWriter::ReleaseDevice()
{
  if (!FOwnDevice)
    return;
  // The assignment is cleared before the device is freed, so the report does not keep a pointer to
  // a dead object. A different device assigned in the meantime is left alone.
  if (AssignedDevice() == FOwnDevice.get())
    SetDevice(nullptr);
  FOwnDevice.reset();
}

void TRvNDRWriter::BeginReport()
{
  CheckNotPrinting();
  FReportDateTime = Now();
  FAllowedLetter = 'V';
  FStream = nullptr;
  FCurrentPage = 0;
  FTotalPages = 0;
  FPageHeader = 0;
  FPreviousHeader = 0;
  FNextField = 0;
  FPageCountField = 0;
  FPagesWritten = 0;
  FHeaderOnPage = false;
  FVariables.clear();
  FSlots.fill(0);
  FLastGraphic = 0;
  FPendingGraphic = 0;
  FAborted = false;
  // Set before the first event and the opening of the stream, so EndReport still fires the
  // after-print event when BeginReport failed on the way.
  FRunStarted = true;
  FExceptionAtBegin = std::current_exception();

  // Fired before OpenStream, so the stream mode and file name are read only after the handler has
  // run.
  BeforePrintEvent();

  try {
    OpenStream();
  } catch (...) {
    CloseStream(false);
    throw;
  }
  FStreamEnd = 0;
  FBuffer.clear();
  FBuffer.reserve(BufferSize);
  // Comes before the header is filled, which takes its page size and waste from the report's state
  // at that point.
  ResetPrinter();
  FPrinting = true;

  // The file header; its page count is filled in at the end.
  NDRFileHeader header;
  header.Title = CutString(FTitle, NDRMaxStringLength);
  header.FirstPage = FFirstPage;
  header.LastPage = FLastPage;
  header.PageWidth = UserToInch(GetPageWidth());
  header.PageHeight = UserToInch(GetPageHeight());
  header.LeftWaste = FLeftWaste;
  header.RightWaste = FRightWaste;
  header.TopWaste = FTopWaste;
  header.BottomWaste = FBottomWaste;
  header.Orientation = FOrientation;
  TRPBaseDevice* device = GetDevice();
  header.Collate = device->GetCollate() ? 1 : 0;
  header.Duplex = device->GetDuplex();
  TDevMode* devMode = NoPrinters() ? nullptr : GetDevMode();
  // Without a printer the paper, bin and copies fields keep the values the header structure starts
  // with.
  if (devMode) {
    header.PaperBin = devMode->dmDefaultSource;
    header.Copies = devMode->dmCopies;
    header.PaperSize = devMode->dmPaperSize;
    header.PaperWidth = devMode->dmPaperWidth;
    header.PaperLength = devMode->dmPaperLength;
  }
  header.OutputName = CutString(FOutputName, NDRMaxStringLength);
  FRecord.Clear();
  // FileHeader answers where the page count lies within the record. This record is the first in
  // the stream and starts at 0, so the same number serves as the stream offset for the Patch in
  // EndReport.
  FPageCountField = static_cast<int64_t>(FRecord.FileHeader(header));
  WriteRecord();
  // From here to the first page header, setting up the device, font and state must leave no
  // records, since the page header is to follow the file header directly.
  FSuppress = true;

  // An assigned device decides the resolution even when a printer exists. With neither, the report
  // makes its own TRPRenderDevice at 600 pixels per inch, which ReleaseDevice later frees.
  // Otherwise the printer gets an information context only, as the run measures on it and prints
  // nothing.
  if (NoPrinters() || AssignedDevice()) {
    if (!AssignedDevice()) {
      FOwnDevice = std::make_unique<TRPRenderDevice>();
      SetDevice(FOwnDevice.get());
    }
    FXDPI = AssignedDevice()->GetXDPI();
    FYDPI = AssignedDevice()->GetYDPI();
  } else if (TRPPrinterDevice* printer = GetPrinterDevice()) {
    printer->SetDeviceState(1);
  }

  LinkFont();
  TCanvas& canvas = GetCanvas();
  FHookedBrush = &canvas.Brush();
  FSavedBrushChange = FHookedBrush->OnChange;
  // The previous handler is kept and called first, so the canvas still reacts to its own changes
  // before the record is written. The lambda holds this writer's address, which is why EndReport
  // and the destructor both put the old handler back.
  FHookedBrush->OnChange = [this](TObject* sender) {
    if (FSavedBrushChange)
      FSavedBrushChange(sender);
    WriteBrushChanges();
  };
  FHookedPen = &canvas.Pen();
  FSavedPenChange = FHookedPen->OnChange;
  FHookedPen->OnChange = [this](TObject* sender) {
    if (FSavedPenChange)
      FSavedPenChange(sender);
    WritePenChanges();
  };

  PushTabs();
  ResetState();
  PopTabs();

  ++FCurrentPage;
  // A page outside the selected range still runs through all its events, but gets no header and is
  // not counted.
  FPageInvalid = !(PageInSelection(FCurrentPage) && !FAborted);
  if (!FPageInvalid) {
    ++FPagesWritten;
    ++FTotalPages;
  }
  UpdateStatus();
  FSuppress = false;
  if (!FPageInvalid)
    WritePageHeader();

  // FAborted is read again before each step, because any of the handlers may abort the report.
  if (!FAborted)
    ExecutePageHandlers(0);
  if (!FAborted)
    NewPageEvent();
  if (!FAborted)
    PrintHeaderEvent();
}

void TRvNDRWriter::EndReport()
{
  // Asked before the try blocks below, whose own handlers would change what current_exception
  // reports.
  bool keep = !HandlingFailure(FExceptionAtBegin);
  FExceptionAtBegin = nullptr;
  std::exception_ptr error;
  if (FPrinting) {
    try {
      if (!FAborted) {
        PrintFooterEvent();
        ExecutePageHandlers(1);
      }
      // Also done after an abort, so the open page gets its end record and the last link becomes
      // 0.
      EndPage(false);
      if (FPageCountField != 0) {
        TNDREncoder count;
        count.Int32(FPagesWritten);
        Patch(FPageCountField, count.Bytes());
      }
      Flush();
    } catch (...) {
      // The first error is kept while the cleanup goes on, and is thrown again at the very end.
      // This way the handlers are restored and the stream is closed whatever fails.
      error = std::current_exception();
      keep = false;
    }
  }
  try {
    // The brush and pen must get their handlers back before ReleaseDevice, which may destroy the
    // canvas they belong to.
    if (FHookedBrush)
      FHookedBrush->OnChange = FSavedBrushChange;
    if (FHookedPen)
      FHookedPen->OnChange = FSavedPenChange;
    FHookedBrush = nullptr;
    FHookedPen = nullptr;
    FSavedBrushChange = nullptr;
    FSavedPenChange = nullptr;
    UnlinkFont();
    ClearFontCache();
    ClearBoxLines();
    ReleaseDevice();
  } catch (...) {
    if (!error)
      error = std::current_exception();
    keep = false;
  }
  try {
    // The caller's stream is left standing at its end. This must happen before CloseStream, which
    // clears FStream.
    if (FStreamMode == smUser && FStream)
      FStream->Seek(FStreamEnd, TSeekOrigin::soBeginning);
    // If BeginReport failed before FPrinting was set, there is no complete output and nothing is
    // kept.
    CloseStream(keep && FPrinting);
  } catch (...) {
    if (!error)
      error = std::current_exception();
  }
  // The flags are reset before the event, so the after-print handler sees a writer that is no
  // longer printing, and a second EndReport does not fire the event again.
  bool started = FRunStarted;
  FRunStarted = false;
  FPrinting = false;
  FSuppress = false;
  if (started)
    AfterPrintEvent();
  if (error)
    std::rethrow_exception(error);
}

}  // namespace ampwise
