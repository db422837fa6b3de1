// TBaseReport: construction, the report run, pages and their selection, the status line, units and
// device conversions, and the device settings the run needs.
#include "report/output/RpBase.h"

#include <cmath>

#include "platform/core/Hooks.h"
#include "platform/core/TypInfo.h"
#include "report/output/RpBaseDetail.h"

namespace ampwise {

TClass TRPBaseComponent::StaticClass()
{
  return DefineClass<TRPBaseComponent, TRpComponent>("TRPBaseComponent");
}

TClass TBaseReport::StaticClass()
{
  return DefineClass<TBaseReport, TRPBaseComponent>("TBaseReport");
}

namespace rpbase_detail {

void RaiseTranslated(std::string_view text)
{
  RaiseReportError(Translate(AnsiString(text)));
}

// A zero divisor raises an exception where plain C++ division would yield infinity or NaN.
// Divide(5, 0) raises EZeroDivide; Divide(0, 0) and a NaN dividend over zero raise EInvalidOp. The
// conversions below rely on this for a zero scale or resolution.
double Divide(double dividend, double divisor)
{
  if (divisor == 0.0) {
    if (dividend == 0.0 || std::isnan(dividend))
      throw EInvalidOp("Invalid floating point operation");
    throw EZeroDivide("Floating point division by zero");
  }
  return dividend / divisor;
}

int RoundInt(double value)
{
  return CheckedInt32(static_cast<double>(Round(value)));
}

}  // namespace rpbase_detail

using namespace rpbase_detail;

namespace {

const char* const NotPrintingText = "Invalid method call.  Report engine is not printing.";
const char* const AlreadyPrintingText = "Invalid method call.  Report engine already printing.";

}  // namespace

TBaseReport::TBaseReport(TComponent* owner) : TRPBaseComponent(owner)
{
  FScaleX = 100.0;
  FScaleY = 100.0;
  // These resolutions stay in force when there is no printer and no assigned device, because
  // ResetPageMetrics then leaves them alone. They must be set before ResetPrinter runs below.
  FXDPI = 300;
  FYDPI = 300;
  FUnits = unInch;
  FUnitsFactor = 1.0;
  FAllowedOutputs = 0x1F;
  FNoPrinterPageWidth = 8.5;
  FNoPrinterPageHeight = 11.0;
  FTabJustify = 4;
  FParaJustify = 4;
  FFont = TFontRecord();
  FFont.Name = "Arial";
  FFont.Color = clBlack;
  FFont.Size = 10.0;
  // The height is in inches: 10 points / 72 = about 0.139, split evenly into an ascent and a
  // descent of about 0.069 each.
  FFont.Height = 10.0 / 72.0;
  FFont.Ascent = FFont.Height / 2.0;
  FFont.Descent = FFont.Height / 2.0;
  FFont.CharSet = DEFAULT_CHARSET;
  // Every slot starts as a copy of the default font, so FFont has to be filled in completely
  // before this line.
  FFontSlots.fill(FFont);
  FFontChanged = true;
  FPrinterIndex = GetPrinterIndex();
  ResetPrinter();
  FStatusFormat = Translate("Printing page %p");
  FStatusText = std::make_unique<TStringList>();
  FMacroData = std::make_unique<TStringList>();
  FCopies = 1;
  FFirstPage = 1;
  FLastPage = 9999;
  FSelection.clear();
  FLineHeightMethod = lhmFont;
  FLinesPerInch = 6;
  FTabShade = 0;
  FTabColor = clBlack;
  FBoxLineColor = clBlack;
  FTextBKMode = bkTransparent;
  FTitle = "Deda Report";
  FCurrentPass = 1;
  FTotalPasses = 1;
  // Kind 1 puts the handler in the page-end list. It is registered first, so box lines are flushed
  // before any page-end handler added later runs.
  AddPageHandler(1, [](TBaseReport& report, void*) { report.FlushBoxLines(); }, nullptr);
  FFixedTabWidth = 0.5;
  FTotalPages = FLastPage;
}

TBaseReport::~TBaseReport()
{
  // The canvas font outlives the report: it must not call back into it.
  UnlinkFont();
  ClearFontCache();
  ClearBoxLines();
  ClearTabs();
  try {
    // A document still open on the device is aborted rather than finished.
    if (!NoPrinters()) {
      TRPBaseDevice* device = GetDevice();
      if (device && device->Printing)
        device->AbortDoc();
    }
  } catch (...) {
    // A destructor raises nothing; the device is left as it is.
  }
}

// Copies settings and event handlers, not the state of a run such as the current page. The target
// must not be printing, since SetCopies refuses to work during a run.
void TBaseReport::AssignTo(TPersistent* dest) const
{
  auto* report = dynamic_cast<TBaseReport*>(dest);
  if (!report)
    throw EInvalidCast("Invalid class typecast");
  report->SetFirstPage(FFirstPage);
  report->SetLastPage(FLastPage);
  report->SetSelection(FSelection);
  report->SetStatusLabel(FStatusLabel);
  report->SetStatusFormat(FStatusFormat);
  report->SetStatusText(FStatusText.get());
  report->SetLineHeightMethod(FLineHeightMethod);
  // The line height field itself: its setter would switch the method to lhmUser.
  report->FLineHeight = FLineHeight;
  report->SetLinesPerInch(FLinesPerInch);
  // Units go before the factor. For unUser, SetUnits leaves the target's factor as it was, and
  // SetUnitsFactor then supplies the real one and derives the matching unit again.
  report->SetUnits(FUnits);
  report->SetUnitsFactor(FUnitsFactor);
  report->SetMarginLeft(FMarginLeft);
  report->SetMarginRight(FMarginRight);
  report->SetMarginTop(FMarginTop);
  report->SetMarginBottom(FMarginBottom);
  report->SetTabShade(FTabShade);
  report->SetTabColor(FTabColor);
  report->SetBoxLineColor(FBoxLineColor);
  report->SetTitle(FTitle);
  report->SetTextBKMode(FTextBKMode);
  report->SetCopies(FCopies);
  report->SetOrientation(FOrientation);
  report->SetScaleX(FScaleX);
  report->SetScaleY(FScaleY);
  report->SetMacroData(FMacroData.get());
  report->OnPrint = OnPrint;
  report->OnPrintPage = OnPrintPage;
  report->OnBeforePrint = OnBeforePrint;
  report->OnAfterPrint = OnAfterPrint;
  report->OnNewPage = OnNewPage;
  report->OnNewColumn = OnNewColumn;
  report->OnPrintHeader = OnPrintHeader;
  report->OnPrintFooter = OnPrintFooter;
  report->OnEndOfSection = OnEndOfSection;
}

// Counterpart of the FreeNotification call in SetStatusLabel: when the label is destroyed, the
// pointer is cleared, so UpdateStatus doesn't write to a dead component.
void TBaseReport::Notification(TComponent* component, TOperation operation)
{
  TRPBaseComponent::Notification(component, operation);
  if (operation == TOperation::opRemove && component == FStatusLabel)
    FStatusLabel = nullptr;
}

// ---- Events ------------------------------------------------------------------------------------

void TBaseReport::PrintEvent()
{
  if (OnPrint)
    OnPrint(this);
}

bool TBaseReport::PrintPageEvent()
{
  if (!OnPrintPage)
    return false;
  return OnPrintPage(this, FCurrentPage);
}

void TBaseReport::BeforePrintEvent()
{
  if (!OnBeforePrint)
    return;
  OnBeforePrint(this);
  // The handler may have called SetOrientation, which during a run only records the new value. It
  // is applied here; when both the old and the new value are poDefault there is nothing to do.
  if (!(FOrientation == poDefault && FNewOrientation == poDefault))
    ApplyOrientation();
}

void TBaseReport::AfterPrintEvent()
{
  if (OnAfterPrint)
    OnAfterPrint(this);
}

void TBaseReport::NewPageEvent()
{
  if (OnNewPage)
    OnNewPage(this);
}

void TBaseReport::NewColumnEvent()
{
  if (OnNewColumn)
    OnNewColumn(this);
}

void TBaseReport::PrintHeaderEvent()
{
  if (OnPrintHeader)
    OnPrintHeader(this);
}

void TBaseReport::PrintFooterEvent()
{
  if (OnPrintFooter)
    OnPrintFooter(this);
}

void TBaseReport::EndOfSectionEvent()
{
  if (OnEndOfSection)
    OnEndOfSection(this);
}

// ---- Run --------------------------------------------------------------------------------------

void TBaseReport::Execute()
{
  // A run started from inside a running one would end the running one below; refuse it first.
  CheckNotPrinting();
  try {
    ApplyOrientation();
    BeginReport();
    // OnPrint takes precedence: OnPrintPage is used only when OnPrint is unassigned. In page mode
    // the handler's result tells whether another page follows, so returning true on pages 1 and 2
    // and false on page 3 gives three pages.
    if (OnPrint || !OnPrintPage) {
      PrintEvent();
    } else {
      // The abort flag is tested before NewPage, so an abort made inside the handler ends the loop
      // quietly instead of through the exception CheckPrinting would raise.
      while (PrintPageEvent() && !FAborted)
        NewPage();
    }
  } catch (...) {
    EndReport();
    throw;
  }
  // Kept outside the try block, so an exception from EndReport itself doesn't lead to a second
  // EndReport.
  EndReport();
}

void TBaseReport::NewPage()
{
  ApplyOrientation();
  CheckPrinting();
  ++FCurrentPage;
  UpdateStatus();
  // Evaluated after UpdateStatus, which pumps messages when a status label is set and may
  // therefore let an abort in. A page outside the selection still runs through the report code; it
  // is only marked invalid and left out of FTotalPages.
  FPageInvalid = !(PageInSelection(FCurrentPage) && !FAborted);
  if (!FPageInvalid)
    ++FTotalPages;
  FOriginX = 0.0;
  FOriginY = 0.0;
  ResetTabs();
  SetMarginBottom(FMarginBottom);
  SetMarginRight(FMarginRight);
  ResetSection();
  Home();
}

void TBaseReport::AbortPage()
{
  CheckPrinting();
  // The flag makes a second call on the same page do nothing, and keeps a page outside the
  // selection, which NewPage never counted, from being subtracted. The next NewPage reuses the
  // page number given back here.
  if (!FPageInvalid) {
    FPageInvalid = true;
    --FCurrentPage;
    --FTotalPages;
  }
}

void TBaseReport::ResetState()
{
  SetBrush(clBlack, bsClear, nullptr);
  SetPen(clBlack, psSolid, 1, pmCopy);
  FOriginX = 0.0;
  FOriginY = 0.0;
  ClearColumns();
  ClearTabs();
  ResetSection();
  Home();
  FTabJustify = 4;
}

// Only sets flags. The run stops when the next CheckPrinting raises, or when the loop in Execute
// sees FAborted; until then GetOutputInvalid reports the output as invalid.
void TBaseReport::Abort()
{
  FAborted = true;
  FPageInvalid = true;
}

void TBaseReport::CheckPrinting()
{
  if (!FPrinting)
    RaiseTranslated(NotPrintingText);
  // The qualifier matters: it calls the global Abort, which raises, whereas the unqualified name
  // would be the member that merely sets the flags again.
  if (FAborted)
    ::ampwise::Abort();
}

void TBaseReport::CheckNotPrinting()
{
  if (FPrinting)
    RaiseTranslated(AlreadyPrintingText);
}

bool TBaseReport::GetOutputInvalid()
{
  if (FPageInvalid)
    return true;
  int kind = GetOutputKind();
  // Bit n of the mask permits output kind n, so kind 2 tests the value 4. The initial mask 0x1F
  // admits kinds 0 to 4. The range test comes first to keep the shift count valid.
  return kind < 0 || kind > 7 || (FAllowedOutputs & (1u << kind)) == 0;
}

void TBaseReport::AllowPreviewOnly()
{
  // Clears bit 0 and sets bit 1, leaving the other kinds as they are: 0x1F becomes 0x1E.
  // AllowPrinterOnly does the reverse and gives 0x1D; AllowAll sets both bits again.
  FAllowedOutputs = static_cast<uint8_t>((FAllowedOutputs & ~1u) | 2u);
}

void TBaseReport::AllowPrinterOnly()
{
  FAllowedOutputs = static_cast<uint8_t>((FAllowedOutputs & ~2u) | 1u);
}

void TBaseReport::AllowAll()
{
  FAllowedOutputs = static_cast<uint8_t>(FAllowedOutputs | 3u);
}

void TBaseReport::AddPageHandler(int kind, TPageHandlerProc proc, void* data)
{
  (kind == 0 ? FPageStartHandlers : FPageEndHandlers).push_back({std::move(proc), data});
}

void TBaseReport::ExecutePageHandlers(int kind)
{
  // By index: a handler may add handlers.
  std::vector<TPageHandler>& list = kind == 0 ? FPageStartHandlers : FPageEndHandlers;
  for (size_t i = 0; i < list.size(); ++i) {
    // The procedure is copied out because a handler that adds another may make the vector
    // reallocate, which would destroy the function object while it is running.
    TPageHandlerProc proc = list[i].Proc;
    proc(*this, list[i].Data);
  }
}

void TBaseReport::PumpMessages()
{
  ProcessMessages();
}

// ---- Page selection and status -------------------------------------------------------------------

bool TBaseReport::PageInSelection(int n) const
{
  // Without a selection text the range FFirstPage to FLastPage decides, both ends included.
  if (FSelection.empty())
    return FFirstPage <= n && n <= FLastPage;
  AnsiString token;
  int rangeStart = -1;
  // The loop runs one step past the end and treats that step as a comma, so the last token is
  // evaluated like the others. For "1-3,5-" pages 1 to 3 match the first part, and the second
  // matches page 5 and everything after it.
  for (size_t i = 0; i <= FSelection.size(); ++i) {
    char c = i < FSelection.size() ? FSelection[i] : ',';
    if (c == '-') {
      // A dash with nothing before it starts the range at page 1, so "-4" selects pages 1 to 4.
      rangeStart = token.empty() ? 1 : StrToInt(token);
      token.clear();
      continue;
    }
    if (c != ',') {
      token += c;
      continue;
    }
    AnsiString upper = UpperCase(token);
    bool selected = false;
    if (upper.empty()) {
      // An empty token selects pages only when it closes an open range such as "7-". A stray
      // comma, as in "1,,2", selects nothing.
      selected = rangeStart != -1 && n >= rangeStart;
    } else if (upper == "E" || upper == "EVEN") {
      selected = n % 2 == 0;
    } else if (upper == "O" || upper == "ODD") {
      selected = n % 2 != 0;
    } else if (upper == "A" || upper == "ALL") {
      selected = true;
    } else if (upper != "R") {
      int value = StrToInt(token);
      // With a range open the number is its inclusive upper end; otherwise it must equal the page.
      selected = rangeStart != -1 ? rangeStart <= n && n <= value : n == value;
    }
    if (selected)
      return true;
    rangeStart = -1;
    token.clear();
  }
  return false;
}

// Expands the percent codes of FStatusFormat in place, with p as a 1-based position. For "Printing
// page %p" on page 3, p is 15: the two characters are deleted, "3" is inserted, and p moves on to
// 16, past the end of the text.
void TBaseReport::UpdateStatus()
{
  if (!FStatusLabel)
    return;
  AnsiString text = FStatusFormat;
  int p = Pos("%", text);
  while (p > 0) {
    // A percent sign in last place has no code after it and stays as it is.
    if (p >= Length(text))
      break;
    if (text[static_cast<size_t>(p - 1)] == '%') {
      char code = text[static_cast<size_t>(p)];
      if (code >= 'a' && code <= 'z')
        code = static_cast<char>(code - 'a' + 'A');
      Delete(text, p, 2);
      AnsiString insert;
      switch (code) {
      case '%': insert = "%"; break;
      case 'C': insert = IntToStr(FCurrentPass); break;
      case 'D': insert = GetDeviceName(); break;
      case 'F': insert = IntToStr(FFirstPage); break;
      case 'L': insert = IntToStr(FLastPage); break;
      case 'N': insert = "\r"; break;
      case 'P': insert = IntToStr(FCurrentPage); break;
      case 'R': insert = GetDriverName(); break;
      case 'S': insert = IntToStr(FTotalPasses); break;
      case 'T': insert = GetPort(); break;
      default:
        if (code >= '0' && code <= '9') {
          int line = code - '0';
          // The digit is a zero-based line index into FStatusText; an index beyond the last line
          // inserts nothing.
          if (line < FStatusText->Count())
            insert = FStatusText->Strings(line);
        } else {
          insert = AnsiString("<ERROR-%") + code + ">";
        }
      }
      Insert(insert, text, p);
      // Together with the increment below, this steps over the inserted text, so a percent sign
      // within it is not expanded again. An empty insertion leaves p on the character that
      // followed the code.
      p += Length(insert) - 1;
    }
    ++p;
  }
  SetCaption(FStatusLabel, text);
  PumpMessages();
}

void TBaseReport::SetStatusLabel(TComponent* value)
{
  if (value == FStatusLabel)
    return;
  if (FStatusLabel)
    RemoveFreeNotification(FStatusLabel);
  FStatusLabel = value;
  if (FStatusLabel)
    FreeNotification(FStatusLabel);
}

void TBaseReport::SetStatusText(TStrings* value)
{
  // The list object is kept and only its contents are replaced; null empties it, and assigning the
  // report's own list does nothing.
  if (!value)
    FStatusText->Clear();
  else if (value != FStatusText.get())
    FStatusText->Assign(value);
}

void TBaseReport::SetMacroData(TStrings* value)
{
  if (!value)
    FMacroData->Clear();
  else if (value != FMacroData.get())
    FMacroData->Assign(value);
}

// ---- Units and conversions -----------------------------------------------------------------------

double UnitsFactorFor(TPrintUnits units, double current)
{
  // Factors are units per inch. unUser has no fixed factor, so the current one is returned.
  switch (units) {
  case unInch: return 1.0;
  case unMM: return 25.4;
  case unCM: return 2.54;
  case unPoint: return 72.0;
  case unUser: break;
  }
  return current;
}

TPrintUnits UnitsForFactor(double factor)
{
  // Exact comparison works because UnitsFactorFor returns the same literals. A merely close
  // factor, such as 25.41, counts as unUser.
  if (factor == 1.0)
    return unInch;
  if (factor == 25.4)
    return unMM;
  if (factor == 2.54)
    return unCM;
  if (factor == 72.0)
    return unPoint;
  return unUser;
}

void TBaseReport::SetUnits(TPrintUnits value)
{
  FUnits = value;
  FUnitsFactor = UnitsFactorFor(value, FUnitsFactor);
}

void TBaseReport::SetUnitsFactor(double value)
{
  // Written as a negated comparison so that NaN is rejected along with zero and negative values;
  // the old factor and unit then remain.
  if (!(value > 0.0))
    return;
  FUnitsFactor = value;
  FUnits = UnitsForFactor(value);
}

// Adds the origin, applies the percentage scale, then subtracts the unprintable left edge, since
// device coordinates begin after it. At 300 dpi, scale 100, origin 0 and a waste of 0.25, 1 inch
// becomes (1 - 0.25) x 300 = 225.
int TBaseReport::InchToDeviceX(double value) const
{
  return RoundInt(((value + FOriginX) * FScaleX / 100.0 - FLeftWaste) * FXDPI);
}

int TBaseReport::InchToDeviceY(double value) const
{
  return RoundInt(((value + FOriginY) * FScaleY / 100.0 - FTopWaste) * FYDPI);
}

// Undoes InchToDeviceX in reverse order: 225 at 300 dpi with a waste of 0.25 gives 0.75 + 0.25 = 1
// inch. Rounding to whole pixels means a round trip can differ by a fraction of a pixel.
double TBaseReport::DeviceToInchX(int value) const
{
  return Divide((Divide(value, FXDPI) + FLeftWaste) * 100.0, FScaleX) - FOriginX;
}

double TBaseReport::DeviceToInchY(int value) const
{
  return Divide((Divide(value, FYDPI) + FTopWaste) * 100.0, FScaleY) - FOriginY;
}

TRect TBaseReport::CreateRect(double x1, double y1, double x2, double y2) const
{
  return TRect{UserToDeviceX(x1), UserToDeviceY(y1), UserToDeviceX(x2), UserToDeviceY(y2)};
}

// Moves the cursor by a printed width along the font's rotation. The cursor is kept in unscaled
// inches, so the distance is divided by the scale: 1 inch at scale 50 moves it by 2, which
// InchToDeviceX halves again.
void TBaseReport::AdvanceCursor(double width)
{
  double distance = UserToInch(width);
  int rotation = FFont.Rotation;
  if (rotation == 0) {
    FXPos += Divide(distance * 100.0, FScaleX);
    return;
  }
  double radians = rotation * M_PI / 180.0;
  double dx = Divide(std::cos(radians) * distance * 100.0, FScaleX);
  double dy = Divide(std::sin(radians) * distance * 100.0, FScaleY);
  FXPos += dx;
  // Page Y grows downwards while the rotation is counter-clockwise, so text at 90 degrees moves
  // the cursor up and Y decreases.
  FYPos -= dy;
}

// ---- Page metrics and device ------------------------------------------------------------------

TRPBaseDevice* TBaseReport::GetDevice() const
{
  return FDevice ? FDevice : GetGlobalDevice();
}

bool TBaseReport::NoPrinters() const
{
  return ::ampwise::NoPrinters();
}

int TBaseReport::GetPrinterIndex() const
{
  return ::ampwise::GetPrinterIndex();
}

AnsiString TBaseReport::GetDeviceName()
{
  return ::ampwise::GetDeviceName(GetOutputKind());
}

AnsiString TBaseReport::GetDriverName()
{
  return ::ampwise::GetDriverName(GetOutputKind());
}

AnsiString TBaseReport::GetPort()
{
  return ::ampwise::GetPort(GetOutputKind());
}

void TBaseReport::ResetPageMetrics()
{
  FLeftWaste = 0.0;
  FRightWaste = 0.0;
  FTopWaste = 0.0;
  FBottomWaste = 0.0;
  if (NoPrinters()) {
    // Only an assigned device gives its resolution: the global device is a printer device,
    // which has none to give without printers.
    if (FDevice) {
      FXDPI = FDevice->GetXDPI();
      FYDPI = FDevice->GetYDPI();
    }
    return;
  }
  int kind = GetOutputKind();
  // For other output kinds the wastes stay zero and the previous resolution is kept.
  if (kind != 0 && kind != 2 && kind != 4)
    return;
  TRPBaseDevice* device = GetDevice();
  FXDPI = device->GetXDPI();
  FYDPI = device->GetYDPI();
  TRect waste;
  device->GetWaste(waste);
  // The device reports waste in pixels, so the resolution must be read before these divisions.
  FLeftWaste = Divide(waste.Left, FXDPI);
  FRightWaste = Divide(waste.Right, FXDPI);
  FTopWaste = Divide(waste.Top, FYDPI);
  FBottomWaste = Divide(waste.Bottom, FYDPI);
}

void TBaseReport::ResetPrinter()
{
  CheckNotPrinting();
  ResetPageMetrics();
  SetMarginLeft(FMarginLeft);
  SetMarginRight(FMarginRight);
  SetMarginTop(FMarginTop);
  SetMarginBottom(FMarginBottom);
  ResetSection();
}

// During a run the value is only recorded; NewPage applies it, so the page being printed keeps its
// orientation.
void TBaseReport::SetOrientation(TOrientation value)
{
  FNewOrientation = value;
  if (!FPrinting)
    ApplyOrientation();
}

void TBaseReport::ApplyOrientation()
{
  if (NoPrinters()) {
    // The stored page size is swapped only on entering or leaving landscape: portrait to landscape
    // turns 8.5 x 11 into 11 x 8.5, while default to portrait changes nothing.
    if (FNewOrientation != FOrientation && (FNewOrientation == poLandScape || FOrientation == poLandScape))
      std::swap(FNoPrinterPageWidth, FNoPrinterPageHeight);
  } else if (FNewOrientation != poDefault) {
    GetDevice()->SetOrientation(FNewOrientation);
    ResetPageMetrics();
  }
  FOrientation = FNewOrientation;
}

double TBaseReport::GetPageWidth() const
{
  if (NoPrinters())
    return InchToUser(FNoPrinterPageWidth);
  // The device width excludes the unprintable edges, so both are added back: 2400 pixels at 300
  // dpi with 0.25 on each side give 8 + 0.5 = 8.5 inches, then converted to user units.
  return InchToUser(Divide(GetDevice()->GetPageWidth(), FXDPI) + FLeftWaste + FRightWaste);
}

double TBaseReport::GetPageHeight() const
{
  if (NoPrinters())
    return InchToUser(FNoPrinterPageHeight);
  return InchToUser(Divide(GetDevice()->GetPageHeight(), FYDPI) + FTopWaste + FBottomWaste);
}

bool TBaseReport::SelectBin(const AnsiString& binName)
{
  // The device's own spelling first, then its looser match, as printers are selected.
  TRPBaseDevice* device = GetDevice();
  return device->SelectBin(binName, true) || device->SelectBin(binName, false);
}

void TBaseReport::SetCopies(int value)
{
  CheckNotPrinting();
  if (!NoPrinters() && value > 0)
    GetDevice()->SetCopies(value);
  FCopies = value;
}

TCanvas& TBaseReport::GetCanvas()
{
  TRPBaseDevice* device = GetDevice();
  if (!device || !device->Printing)
    RaiseTranslated("Error!  Canvas not yet active.");
  return *device->GetCanvas();
}

void TBaseReport::SetBKColor(TColor color)
{
  CheckPrinting();
  GetCanvas().SetBkColor(color);
}

TColor TBaseReport::GetBKColor()
{
  CheckPrinting();
  return GetCanvas().BkColor();
}

void TBaseReport::SetTabShade(int value)
{
  // Clamped to a percentage: -5 becomes 0 and 130 becomes 100.
  FTabShade = value < 0 ? 0 : value > 100 ? 100 : value;
}

}  // namespace ampwise
