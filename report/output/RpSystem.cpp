/*
 * Runs a report from setup to output. TRvSystem::Execute calls the setup handler, lets Generate
 * play the report events into a snapshot through a TRvNDRWriter, and then sends that snapshot to
 * the preview, a printer or a file. Three settings objects hold the published options and copy
 * them to the writer or the preview renderer with CopyTo. The steps share state in the component:
 * FAborted stops the run between them, FRunFile names a snapshot on disk (when empty, the outputs
 * use the filer's stream), and FOwnTempFile names the file to delete at the end. The windows come
 * from handlers called with modes 0 to 3, which fall back to the installed window kit.
 */
#include "report/output/RpSystem.h"

#include <unistd.h>

#include "platform/core/ComponentStream.h"
#include "platform/core/TypInfo.h"
#include "report/output/RpDefine.h"
#include "report/output/RpDevice.h"
#include "report/render/RpRenderPrinter.h"

namespace ampwise {

namespace {

// These three texts are kept untranslated and go through Translate at the point where they are
// raised.
constexpr const char* AlreadyPrintingText = "Invalid method call.  Report engine already printing.";
constexpr const char* NoReportText = "No report has been generated.";
constexpr const char* UserStreamMissingText = "StreamMode is smUser but Stream is nil";

// Not owned. While it is null the default handlers do nothing, so a run still generates but shows
// no setup, status or preview window.
TReportWindowKit* InstalledKit = nullptr;

// Only names are passed, without ordinals, so their order carries the numbering and must follow
// the enum. The static is built on the first call, and later calls return the same address.
const TTypeInfo* SetupEnumType()
{
  static const TTypeInfo t =
      EnumTypeInfo("TSystemSetup", {"ssAllowSetup", "ssAllowCopies", "ssAllowCollate", "ssAllowDuplex", "ssAllowDestPreview",
                                    "ssAllowDestPrinter", "ssAllowDestFile", "ssAllowPrinterSetup", "ssAllowPreviewSetup"});
  return &t;
}

const TTypeInfo* SetupsType()
{
  static const TTypeInfo t = SetTypeInfo("TSystemSetups", SetupEnumType());
  return &t;
}

const TTypeInfo* OptionEnumType()
{
  static const TTypeInfo t = EnumTypeInfo("TSystemOption", {"soUseFiler", "soWaitForOK", "soShowStatus",
                                                            "soAllowPrintFromPreview", "soPreviewModal", "soNoGenerate"});
  return &t;
}

const TTypeInfo* OptionsType()
{
  static const TTypeInfo t = SetTypeInfo("TSystemOptions", OptionEnumType());
  return &t;
}

// Allocates a new descriptor on each call, and nothing here deletes it. The callers below keep the
// pointer in a function-local static, so one is made per type and lasts as long as the process.
const TTypeInfo* EnumType(const char* name, std::initializer_list<const char*> names)
{
  // Each call site keeps its own static table.
  return new TTypeInfo(EnumTypeInfo(name, names));
}

const TTypeInfo* ReportDestType()
{
  static const TTypeInfo* t = EnumType("TReportDest", {"rdPreview", "rdPrinter", "rdFile"});
  return t;
}
const TTypeInfo* DuplexType()
{
  static const TTypeInfo* t = EnumType("TDuplex", {"dupSimplex", "dupVertical", "dupHorizontal"});
  return t;
}
const TTypeInfo* LineHeightMethodType()
{
  static const TTypeInfo* t = EnumType("TLineHeightMethod", {"lhmLinesPerInch", "lhmFont", "lhmUser"});
  return t;
}
const TTypeInfo* OrientationType()
{
  static const TTypeInfo* t = EnumType("TOrientation", {"poPortrait", "poLandScape", "poDefault"});
  return t;
}
const TTypeInfo* BKModeType()
{
  static const TTypeInfo* t = EnumType("TBKMode", {"bkTransparent", "bkOpaque"});
  return t;
}
const TTypeInfo* UnitsType()
{
  static const TTypeInfo* t = EnumType("TPrintUnits", {"unInch", "unMM", "unCM", "unPoint", "unUser"});
  return t;
}
const TTypeInfo* WindowStateType()
{
  static const TTypeInfo* t = EnumType("TWindowState", {"wsNormal", "wsMinimized", "wsMaximized"});
  return t;
}
const TTypeInfo* MarginMethodType()
{
  static const TTypeInfo* t = EnumType("TMarginMethod", {"mmScaled", "mmFixed"});
  return t;
}
const TTypeInfo* RulerTypeType()
{
  static const TTypeInfo* t =
      EnumType("TRulerType", {"rtNone", "rtHorizCm", "rtVertCm", "rtBothCm", "rtHorizIn", "rtVertIn", "rtBothIn"});
  return t;
}
const TTypeInfo* AccuracyMethodType()
{
  static const TTypeInfo* t = EnumType("TAccuracyMethod", {"amPositioning", "amAppearance"});
  return t;
}
const TTypeInfo* StreamModeType()
{
  static const TTypeInfo* t = EnumType("TStreamMode", {"smMemory", "smFile", "smUser", "smTempFile"});
  return t;
}

// The run's flag, set from setup to the end of the preview, however the run ends.
struct RunningScope {
  bool& Flag;
  explicit RunningScope(bool& flag) : Flag(flag) { Flag = true; }
  ~RunningScope() { Flag = false; }
};

}  // namespace

TReportWindowKit* ReportWindowKit()
{
  return InstalledKit;
}

// Returns the kit that was installed before, so that a caller can put it back. Neither kit is
// deleted here.
TReportWindowKit* SetReportWindowKit(TReportWindowKit* kit)
{
  TReportWindowKit* previous = InstalledKit;
  InstalledKit = kit;
  return previous;
}

// ---- TSystemPrinter --------------------------------------------------------------------------------

TClass TSystemPrinter::StaticClass()
{
  // Most entries name the data member for both reading and writing. StatusText, TabShade, Units
  // and UnitsFactor write through a setter instead, so a value set through the property is copied,
  // clamped or checked as it would be in code.
  return DefineClass<TSystemPrinter, TPersistent>("TSystemPrinter", [](TPropertyBuilder<TSystemPrinter>& p) {
    p.Property("Copies", TypeInfoInteger(), &TSystemPrinter::Copies, &TSystemPrinter::Copies).Default(1);
    p.Property("Collate", TypeInfoBoolean(), &TSystemPrinter::Collate, &TSystemPrinter::Collate).Default(0);
    p.Property("Duplex", DuplexType(), &TSystemPrinter::Duplex, &TSystemPrinter::Duplex).Default(dupSimplex);
    p.Property("FirstPage", TypeInfoInteger(), &TSystemPrinter::FirstPage, &TSystemPrinter::FirstPage).Default(1);
    p.Property("LastPage", TypeInfoInteger(), &TSystemPrinter::LastPage, &TSystemPrinter::LastPage).Default(9999);
    p.Property("LineHeightMethod", LineHeightMethodType(), &TSystemPrinter::LineHeightMethod,
               &TSystemPrinter::LineHeightMethod)
        .Default(lhmFont);
    p.Property("LinesPerInch", TypeInfoInteger(), &TSystemPrinter::LinesPerInch, &TSystemPrinter::LinesPerInch).Default(6);
    p.Property("MarginBottom", TypeInfoDouble(), &TSystemPrinter::MarginBottom, &TSystemPrinter::MarginBottom);
    p.Property("MarginLeft", TypeInfoDouble(), &TSystemPrinter::MarginLeft, &TSystemPrinter::MarginLeft);
    p.Property("MarginRight", TypeInfoDouble(), &TSystemPrinter::MarginRight, &TSystemPrinter::MarginRight);
    p.Property("MarginTop", TypeInfoDouble(), &TSystemPrinter::MarginTop, &TSystemPrinter::MarginTop);
    p.Property("Orientation", OrientationType(), &TSystemPrinter::Orientation, &TSystemPrinter::Orientation)
        .Default(poPortrait);
    p.Property("ScaleX", TypeInfoDouble(), &TSystemPrinter::ScaleX, &TSystemPrinter::ScaleX);
    p.Property("ScaleY", TypeInfoDouble(), &TSystemPrinter::ScaleY, &TSystemPrinter::ScaleY);
    // Both texts start non-empty: an emptied one is stored, so that it comes back empty.
    StoreEmptyText(
        p.Property("StatusFormat", TypeInfoAnsiString(), &TSystemPrinter::StatusFormat, &TSystemPrinter::StatusFormat)
            .Info());
    p.Property("StatusText", ClassTypeInfo<TStrings>(), &TSystemPrinter::StatusText,
               &TSystemPrinter::SetStatusText);
    p.Property("TabShade", TypeInfoInteger(), &TSystemPrinter::TabShade, &TSystemPrinter::SetTabShade).Default(0);
    p.Property("TextBKMode", BKModeType(), &TSystemPrinter::TextBKMode, &TSystemPrinter::TextBKMode)
        .Default(bkTransparent);
    StoreEmptyText(p.Property("Title", TypeInfoAnsiString(), &TSystemPrinter::Title, &TSystemPrinter::Title).Info());
    p.Property("Units", UnitsType(), &TSystemPrinter::Units, &TSystemPrinter::SetUnits).Default(unInch);
    p.Property("UnitsFactor", TypeInfoDouble(), &TSystemPrinter::UnitsFactor, &TSystemPrinter::SetUnitsFactor);
  });
}

// The default texts are translated once, here, so a later change of language does not alter an
// existing object.
TSystemPrinter::TSystemPrinter()
    : StatusFormat(Translate("Printing page %p")),
      Title(Translate("Report Engine Report")),
      FStatusText(std::make_unique<TStringList>())
{
}

TSystemPrinter::~TSystemPrinter() = default;

// Copies the lines; the list passed in stays the caller's. Null empties the text, and handing back
// the object's own list changes nothing.
void TSystemPrinter::SetStatusText(TStrings* value)
{
  if (!value)
    FStatusText->Clear();
  else if (value != FStatusText.get())
    FStatusText->Assign(value);
}

void TSystemPrinter::SetTabShade(int32_t value)
{
  // Clamps to 0..100: -5 becomes 0 and 150 becomes 100.
  FTabShade = value < 0 ? 0 : value > 100 ? 100 : value;
}

// SetUnits and SetUnitsFactor each update both fields, so whichever is called last decides the
// pair. The present factor goes into UnitsFactorFor along with the new unit.
void TSystemPrinter::SetUnits(TPrintUnits value)
{
  FUnits = value;
  FUnitsFactor = UnitsFactorFor(value, FUnitsFactor);
}

void TSystemPrinter::SetUnitsFactor(double value)
{
  // Written as a negated comparison so that NaN is refused along with zero and negative numbers;
  // the unit and the factor then both stay as they were.
  if (!(value > 0.0))
    return;
  FUnitsFactor = value;
  FUnits = UnitsForFactor(value);
}

void TSystemPrinter::Assign(const TPersistent* source)
{
  const auto* other = dynamic_cast<const TSystemPrinter*>(source);
  // A null source or one of another class ends up here, and the base class decides what happens.
  if (!other) {
    TPersistent::Assign(source);
    return;
  }
  if (other == this)
    return;
  Copies = other->Copies;
  Collate = other->Collate;
  Duplex = other->Duplex;
  FirstPage = other->FirstPage;
  LastPage = other->LastPage;
  LineHeightMethod = other->LineHeightMethod;
  LinesPerInch = other->LinesPerInch;
  MarginBottom = other->MarginBottom;
  MarginLeft = other->MarginLeft;
  MarginRight = other->MarginRight;
  MarginTop = other->MarginTop;
  Orientation = other->Orientation;
  ScaleX = other->ScaleX;
  ScaleY = other->ScaleY;
  StatusFormat = other->StatusFormat;
  // Copies the lines, not the pointer, so the two objects keep separate lists.
  FStatusText->Assign(other->FStatusText.get());
  FTabShade = other->FTabShade;
  TextBKMode = other->TextBKMode;
  Title = other->Title;
  // Both fields are copied directly. Going through the setters would work one out from the other
  // instead of taking over the source's pair.
  FUnits = other->FUnits;
  FUnitsFactor = other->FUnitsFactor;
}

void TSystemPrinter::CopyTo(TBaseReport& report) const
{
  report.SetCopies(Copies);
  report.SetFirstPage(FirstPage);
  report.SetLastPage(LastPage);
  report.SetLineHeightMethod(LineHeightMethod);
  report.SetLinesPerInch(LinesPerInch);
  report.SetMarginBottom(MarginBottom);
  report.SetMarginLeft(MarginLeft);
  report.SetMarginRight(MarginRight);
  report.SetMarginTop(MarginTop);
  report.SetOrientation(Orientation);
  report.SetScaleX(ScaleX);
  report.SetScaleY(ScaleY);
  report.SetStatusFormat(StatusFormat);
  report.SetStatusText(FStatusText.get());
  report.SetTabShade(FTabShade);
  report.SetTextBKMode(TextBKMode);
  report.SetTitle(Title);
  report.SetUnits(FUnits);
  // Only user units carry a factor of their own; for the named units the report is given the unit
  // alone. It comes after SetUnits, so the custom factor is set last.
  if (FUnits == unUser)
    report.SetUnitsFactor(FUnitsFactor);
  // Collate and duplex are passed on only when there are printers; the copies above are set either
  // way.
  if (!report.NoPrinters()) {
    report.SetCollate(Collate);
    report.SetDuplex(Duplex);
  }
}

// ---- TSystemPreview --------------------------------------------------------------------------------

TClass TSystemPreview::StaticClass()
{
  return DefineClass<TSystemPreview, TPersistent>("TSystemPreview", [](TPropertyBuilder<TSystemPreview>& p) {
    p.Property("FormWidth", TypeInfoInteger(), &TSystemPreview::FormWidth, &TSystemPreview::FormWidth).Default(615);
    p.Property("FormHeight", TypeInfoInteger(), &TSystemPreview::FormHeight, &TSystemPreview::FormHeight).Default(450);
    p.Property("FormState", WindowStateType(), &TSystemPreview::FormState, &TSystemPreview::FormState).Default(wsNormal);
    p.Property("GridHoriz", TypeInfoDouble(), &TSystemPreview::GridHoriz, &TSystemPreview::GridHoriz);
    p.Property("GridPen", ClassTypeInfo<TPen>(), &TSystemPreview::GridPen, &TSystemPreview::SetGridPen);
    p.Property("GridVert", TypeInfoDouble(), &TSystemPreview::GridVert, &TSystemPreview::GridVert);
    p.Property("MarginMethod", MarginMethodType(), &TSystemPreview::MarginMethod, &TSystemPreview::MarginMethod)
        .Default(mmFixed);
    p.Property("MarginPercent", TypeInfoDouble(), &TSystemPreview::MarginPercent, &TSystemPreview::MarginPercent);
    p.Property("Monochrome", TypeInfoBoolean(), &TSystemPreview::Monochrome, &TSystemPreview::SetMonochrome).Default(0);
    p.Property("PagesWide", TypeInfoInteger(), &TSystemPreview::PagesWide, &TSystemPreview::PagesWide).Default(1);
    p.Property("PagesHigh", TypeInfoInteger(), &TSystemPreview::PagesHigh, &TSystemPreview::PagesHigh).Default(1);
    p.Property("PageInc", TypeInfoInteger(), &TSystemPreview::PageInc, &TSystemPreview::PageInc).Default(1);
    p.Property("RulerType", RulerTypeType(), &TSystemPreview::RulerType, &TSystemPreview::RulerType).Default(0);
    p.Property("ShadowDepth", TypeInfoInteger(), &TSystemPreview::ShadowDepth, &TSystemPreview::SetShadowDepth)
        .Default(0);
    p.Property("ZoomFactor", TypeInfoDouble(), &TSystemPreview::ZoomFactor, &TSystemPreview::SetZoomFactor);
    p.Property("ZoomInc", TypeInfoInteger(), &TSystemPreview::ZoomInc, &TSystemPreview::ZoomInc).Default(10);
  });
}

TSystemPreview::TSystemPreview() : FGridPen(std::make_unique<TPen>()) {}

TSystemPreview::~TSystemPreview() = default;

// Monochrome and shadows exclude each other. Turning this on while the shadow depth is above 0
// shows a message and keeps the old value; turning it off goes through. SetShadowDepth holds the
// other half of the rule.
void TSystemPreview::SetMonochrome(bool value)
{
  if (value && FShadowDepth > 0) {
    MessageBox(Translate("Monochrome not allowed while shadows are in effect.") + "\r" +
                   Translate("Change ShadowDepth to 0 first"),
               "", TMsgDlgType::mtInformation, mbOK);
    return;
  }
  FMonochrome = value;
}

void TSystemPreview::SetShadowDepth(int32_t value)
{
  // Only a depth above 0 conflicts with monochrome, so setting 0 is accepted in either state.
  if (value > 0 && FMonochrome) {
    MessageBox(Translate("Shadows not allowed while monochrome in effect.") + "\r" +
                   Translate("Change Monochrome to false first"),
               "", TMsgDlgType::mtInformation, mbOK);
    return;
  }
  FShadowDepth = value;
}

void TSystemPreview::SetZoomFactor(double value)
{
  // Clamps to 10..200: 5 becomes 10 and 250 becomes 200.
  FZoomFactor = value < 10.0 ? 10.0 : value > 200.0 ? 200.0 : value;
}

void TSystemPreview::Assign(const TPersistent* source)
{
  const auto* other = dynamic_cast<const TSystemPreview*>(source);
  if (!other) {
    TPersistent::Assign(source);
    return;
  }
  if (other == this)
    return;
  FormWidth = other->FormWidth;
  FormHeight = other->FormHeight;
  FormState = other->FormState;
  GridHoriz = other->GridHoriz;
  GridVert = other->GridVert;
  FGridPen->Assign(other->FGridPen.get());
  MarginMethod = other->MarginMethod;
  MarginPercent = other->MarginPercent;
  // Written past the setters, as is the shadow depth below. With a depth of 3 here and a
  // monochrome source of depth 0, SetMonochrome would compare with the old 3, show its message and
  // refuse. The source's pair already keeps the rule.
  FMonochrome = other->FMonochrome;
  PagesWide = other->PagesWide;
  PagesHigh = other->PagesHigh;
  PageInc = other->PageInc;
  RulerType = other->RulerType;
  FShadowDepth = other->FShadowDepth;
  FZoomFactor = other->FZoomFactor;
  ZoomInc = other->ZoomInc;
}

// Passes on what the renderer draws with. The window's size and state and the PagesWide and
// PagesHigh counts are not copied here, so whoever builds the preview window has to read them from
// this object.
void TSystemPreview::CopyTo(TRvRenderPreview& render) const
{
  render.GridHoriz = GridHoriz;
  render.SetGridPen(*FGridPen);
  render.GridVert = GridVert;
  render.MarginMethod = MarginMethod;
  render.MarginPercent = MarginPercent;
  render.SetShadowDepth(FShadowDepth);
  render.SetMonochrome(FMonochrome);
  render.PageInc = PageInc;
  render.RulerType = RulerType;
  render.SetZoomFactor(FZoomFactor);
  render.ZoomInc = ZoomInc;
}

// ---- TSystemFiler ----------------------------------------------------------------------------------

TClass TSystemFiler::StaticClass()
{
  // The stream and IgnoreRPTF are not registered as properties, so they have to be set from code.
  return DefineClass<TSystemFiler, TPersistent>("TSystemFiler", [](TPropertyBuilder<TSystemFiler>& p) {
    p.Property("AccuracyMethod", AccuracyMethodType(), &TSystemFiler::AccuracyMethod, &TSystemFiler::AccuracyMethod)
        .Default(amPositioning);
    p.Property("FileName", TypeInfoAnsiString(), &TSystemFiler::FileName, &TSystemFiler::FileName);
    StoreEmptyText(
        p.Property("StatusFormat", TypeInfoAnsiString(), &TSystemFiler::StatusFormat, &TSystemFiler::StatusFormat).Info());
    p.Property("StatusText", ClassTypeInfo<TStrings>(), &TSystemFiler::StatusText, &TSystemFiler::SetStatusText);
    p.Property("StreamMode", StreamModeType(), &TSystemFiler::StreamMode, &TSystemFiler::StreamMode).Default(smMemory);
  });
}

TSystemFiler::TSystemFiler() : StatusFormat(Translate("Generating page %p")), FStatusText(std::make_unique<TStringList>())
{
}

TSystemFiler::~TSystemFiler() = default;

void TSystemFiler::SetStatusText(TStrings* value)
{
  if (!value)
    FStatusText->Clear();
  else if (value != FStatusText.get())
    FStatusText->Assign(value);
}

void TSystemFiler::SetStream(TStream* stream, bool owned)
{
  // Setting the same stream again returns early, before the old one could be freed, and leaves its
  // ownership unchanged whatever `owned` says.
  if (stream == FStream)
    return;
  // The old owned stream is kept in a local until the function returns, so FStream already points
  // to the new stream when the old one is destroyed.
  std::unique_ptr<TStream> old = std::move(FOwnStream);
  FStream = stream;
  if (owned)
    FOwnStream.reset(stream);
}

void TSystemFiler::Assign(const TPersistent* source)
{
  const auto* other = dynamic_cast<const TSystemFiler*>(source);
  if (!other) {
    TPersistent::Assign(source);
    return;
  }
  if (other == this)
    return;
  // The settings are copied but the stream is not: this object keeps the stream it has, and two
  // filers never come to own the same one through Assign.
  AccuracyMethod = other->AccuracyMethod;
  FileName = other->FileName;
  StatusFormat = other->StatusFormat;
  FStatusText->Assign(other->FStatusText.get());
  StreamMode = other->StreamMode;
  IgnoreRPTF = other->IgnoreRPTF;
}

void TSystemFiler::CopyTo(TBaseReport& report)
{
  report.SetIgnoreRPTF(IgnoreRPTF);
  // IgnoreRPTF applies to any report. What follows concerns snapshots, so a report that is not a
  // snapshot writer is left alone from here on.
  auto* writer = dynamic_cast<TRvNDRWriter*>(&report);
  if (!writer)
    return;
  writer->SetAccuracyMethod(AccuracyMethod);
  writer->SetFileName(FileName);
  writer->SetStatusFormat(StatusFormat);
  writer->SetStatusText(FStatusText.get());
  if (StreamMode == smMemory) {
    // In memory mode the writer is told to use a user stream, and the filer supplies and owns it.
    // The snapshot therefore outlives the writer, which Generate destroys before the outputs play
    // it.
    writer->SetStreamMode(smUser);
    // Each run starts with an empty stream, and SetStream frees the one from the previous run if
    // the filer owned it.
    SetStream(new TMemoryStream(), true);
    writer->SetStream(FStream);
  } else {
    writer->SetStreamMode(StreamMode);
    writer->SetStream(FStream);
  }
}

// ---- TRvSystem -------------------------------------------------------------------------------------

TClass TRvSystem::StaticClass()
{
  // OnPageReady is handed to the writer in Generate but is not registered here, unlike the other
  // print events, so it has to be set from code.
  return DefineClass<TRvSystem, TRPBaseComponent>("TRvSystem", [](TPropertyBuilder<TRvSystem>& p) {
    p.Property("TitleSetup", TypeInfoAnsiString(), &TRvSystem::TitleSetup, &TRvSystem::TitleSetup);
    p.Property("TitleStatus", TypeInfoAnsiString(), &TRvSystem::TitleStatus, &TRvSystem::TitleStatus);
    p.Property("TitlePreview", TypeInfoAnsiString(), &TRvSystem::TitlePreview, &TRvSystem::TitlePreview);
    p.Property("SystemSetups", SetupsType(), &TRvSystem::SystemSetups, &TRvSystem::SystemSetups).Default(AllSystemSetups);
    p.Property("SystemOptions", OptionsType(), &TRvSystem::SystemOptions, &TRvSystem::SystemOptions)
        .Default(soShowStatus | soAllowPrintFromPreview | soPreviewModal);
    p.Property("DefaultDest", ReportDestType(), &TRvSystem::DefaultDest, &TRvSystem::DefaultDest).Default(rdPreview);
    // With a setter, so that a component stream holds their settings.
    p.Property("SystemFiler", ClassTypeInfo<TSystemFiler>(), &TRvSystem::SystemFiler, &TRvSystem::SetSystemFiler);
    p.Property("SystemPreview", ClassTypeInfo<TSystemPreview>(), &TRvSystem::SystemPreview,
               &TRvSystem::SetSystemPreview);
    p.Property("SystemPrinter", ClassTypeInfo<TSystemPrinter>(), &TRvSystem::SystemPrinter,
               &TRvSystem::SetSystemPrinter);
    p.Property("OnPrint", TypeInfoMethod(), &TRvSystem::OnPrint, &TRvSystem::OnPrint);
    p.Property("OnPrintPage", TypeInfoMethod(), &TRvSystem::OnPrintPage, &TRvSystem::OnPrintPage);
    p.Property("OnBeforePrint", TypeInfoMethod(), &TRvSystem::OnBeforePrint, &TRvSystem::OnBeforePrint);
    p.Property("OnAfterPrint", TypeInfoMethod(), &TRvSystem::OnAfterPrint, &TRvSystem::OnAfterPrint);
    p.Property("OnNewPage", TypeInfoMethod(), &TRvSystem::OnNewPage, &TRvSystem::OnNewPage);
    p.Property("OnNewColumn", TypeInfoMethod(), &TRvSystem::OnNewColumn, &TRvSystem::OnNewColumn);
    p.Property("OnPrintHeader", TypeInfoMethod(), &TRvSystem::OnPrintHeader, &TRvSystem::OnPrintHeader);
    p.Property("OnPrintFooter", TypeInfoMethod(), &TRvSystem::OnPrintFooter, &TRvSystem::OnPrintFooter);
    p.Property("OnEndOfSection", TypeInfoMethod(), &TRvSystem::OnEndOfSection, &TRvSystem::OnEndOfSection);
    p.Property("OnAfterPreviewPrint", TypeInfoMethod(), &TRvSystem::OnAfterPreviewPrint, &TRvSystem::OnAfterPreviewPrint);
    p.Property("OnDecodeImage", TypeInfoMethod(), &TRvSystem::OnDecodeImage, &TRvSystem::OnDecodeImage);
    p.Property("OnPreviewSetup", TypeInfoMethod(), &TRvSystem::OnPreviewSetup, &TRvSystem::OnPreviewSetup);
    p.Property("OnPreviewShow", TypeInfoMethod(), &TRvSystem::OnPreviewShow, &TRvSystem::OnPreviewShow);
    p.Property("OverrideSetup", TypeInfoMethod(), &TRvSystem::OverrideSetup, &TRvSystem::OverrideSetup);
    p.Property("OverrideStatus", TypeInfoMethod(), &TRvSystem::OverrideStatus, &TRvSystem::OverrideStatus);
    p.Property("OverridePreview", TypeInfoMethod(), &TRvSystem::OverridePreview, &TRvSystem::OverridePreview);
  });
}

TRvSystem::TRvSystem(TComponent* owner)
    : TRPBaseComponent(owner),
      FSystemFiler(std::make_unique<TSystemFiler>()),
      FSystemPreview(std::make_unique<TSystemPreview>()),
      FSystemPrinter(std::make_unique<TSystemPrinter>()),
      FUserMacros(std::make_unique<TStringList>())
{
}

// Copies the settings into the object that the component already has, so pointers to it stay valid
// and the argument stays the caller's. Null is ignored. The two setters below work the same way.
void TRvSystem::SetSystemFiler(TSystemFiler* value)
{
  if (value)
    FSystemFiler->Assign(value);
}

void TRvSystem::SetSystemPreview(TSystemPreview* value)
{
  if (value)
    FSystemPreview->Assign(value);
}

void TRvSystem::SetSystemPrinter(TSystemPrinter* value)
{
  if (value)
    FSystemPrinter->Assign(value);
}

TRvSystem::~TRvSystem()
{
  // Execute clears this name at the end of a run, so a file is deleted here only if its name is
  // still set.
  if (!FOwnTempFile.empty())
    ::unlink(FOwnTempFile.c_str());
}

void TRvSystem::Notification(TComponent* component, TOperation operation)
{
  TRPBaseComponent::Notification(component, operation);
  // Drops the pointer when the renderer is removed, so that a later run to a file does not call a
  // destroyed object. Execute then takes the path for having no renderer.
  if (operation == TOperation::opRemove && component == FFileRenderer)
    FFileRenderer = nullptr;
}

// The lines are copied. A run that generates replaces them with the writer's macros, so values set
// here last only when nothing is generated.
void TRvSystem::SetUserMacros(TStrings* list)
{
  if (!list)
    FUserMacros->Clear();
  else if (list != FUserMacros.get())
    FUserMacros->Assign(list);
}

// Without a kit nothing is shown and FAborted keeps its value, so the run goes on with the current
// settings.
void TRvSystem::SetupHandler(TRvSystem* reportSystem, TOverrideMode overrideMode, TForm*& overrideForm)
{
  if (TReportWindowKit* kit = ReportWindowKit())
    kit->SetupHandler(*reportSystem, overrideMode, overrideForm);
}

void TRvSystem::StatusHandler(TRvSystem* reportSystem, TOverrideMode overrideMode, TForm*& overrideForm)
{
  // The option is tested on every call, so with soShowStatus off none of the modes reaches the
  // kit.
  if (!(reportSystem->SystemOptions & soShowStatus))
    return;
  if (TReportWindowKit* kit = ReportWindowKit())
    kit->StatusHandler(*reportSystem, overrideMode, overrideForm);
}

void TRvSystem::PreviewHandler(TRvSystem* reportSystem, TOverrideMode overrideMode, TForm*& overrideForm)
{
  if (TReportWindowKit* kit = ReportWindowKit())
    kit->PreviewHandler(*reportSystem, overrideMode, overrideForm);
}

// Calls the handler with modes 0 and 1, mode 2 if there is waiting to do, and mode 3 at the end,
// also after an exception. The calls share one `form` variable, so a form stored in mode 0 is
// there for mode 3 to free.
void TRvSystem::RunHandler(TRvSystemEvent& handler, void (TRvSystem::*fallback)(TRvSystem*, TOverrideMode, TForm*&),
                           bool withWait)
{
  // The fallback is stored in the event itself, so it stays set after the run and the next run
  // finds it there.
  if (!handler)
    handler = [this, fallback](TRvSystem* system, TOverrideMode mode, TForm*& form) { (this->*fallback)(system, mode, form); };
  TRvSystemEvent call = handler;  // the handler may replace itself
  TForm* form = nullptr;
  try {
    call(this, 0, form);
    call(this, 1, form);
    if (withWait)
      call(this, 2, form);
  } catch (...) {
    // Cleans up and then passes on the original exception.
    call(this, 3, form);
    throw;
  }
  // Outside the try block, so an exception from this call does not bring about a second mode 3.
  call(this, 3, form);
}

void TRvSystem::FreeStatusForm()
{
  // Makes repeated calls harmless: Generate, the outputs and the cleanup in Execute each call this
  // without knowing whether the form is still open.
  if (!FStatusOpen)
    return;
  // Cleared before the handler is called, so that a handler that raises or calls back in here does
  // not get mode 3 twice.
  FStatusOpen = false;
  TRvSystemEvent call = OverrideStatus;
  if (call)
    call(this, 3, FStatusForm);
  FStatusForm = nullptr;
}

void TRvSystem::Execute()
{
  // Has to come before the scope object below. Made for a nested call, that object would clear the
  // flag on leaving while the outer run was still going.
  if (FRunning)
    RaiseReportError(Translate(AlreadyPrintingText));
  RunningScope running(FRunning);
  // The destination and the abort flag are reset before setup, so whatever the setup handler does
  // to them counts for this run.
  FReportDest = DefaultDest;
  FAborted = false;
  FRunFile.clear();
  if (SystemSetups & ssAllowSetup)
    RunHandler(OverrideSetup, &TRvSystem::SetupHandler, true);
  if (FAborted)
    return;

  TRPBaseDevice* device = GetGlobalDevice();
  // True when the device cannot make the copies itself. With 3 copies and a device limit of 1,
  // PrinterOutput plays the snapshot three times; with a limit of 99, or without a device, it
  // plays it once. Worked out after setup, where the number of copies may change.
  FSystemCopies = device && device->GetMaxCopies() <= 1 && FSystemPrinter->Copies > 1;

  // The temporary snapshot this run's writer makes is removed after all outputs, however they end.
  // Removed whatever the destination, not only after a preview or copies: kept, each run would leave
  // one more file with the report's data in the temporary folder. The filer forgets its name, so a
  // later run without generation reports no snapshot instead of failing to open a deleted file.
  struct TempFileScope {
    TRvSystem& System;
    ~TempFileScope()
    {
      // An exception leaving a destructor would end the program, so one from the status handler is
      // dropped here, and the file below is still removed.
      try {
        System.FreeStatusForm();
      } catch (...) {
      }
      if (!System.FOwnTempFile.empty()) {
        ::unlink(System.FOwnTempFile.c_str());
        // Cleared only if the filer still names the deleted file; another name set in the meantime
        // is kept.
        if (System.FSystemFiler->FileName == System.FOwnTempFile)
          System.FSystemFiler->FileName.clear();
      }
      System.FOwnTempFile.clear();
      System.FRunFile.clear();
    }
  } tempFile{*this};

  if (SystemOptions & soNoGenerate) {
    // The outputs play the snapshot an earlier run left (or the application gave the filer).
    if (FSystemFiler->StreamMode == smFile || FSystemFiler->StreamMode == smTempFile) {
      // The two file modes need a name, the others a stream. Checking now reports a missing
      // snapshot before any output starts.
      if (FSystemFiler->FileName.empty())
        RaiseReportError(Translate(NoReportText));
      // A non-empty FRunFile makes the outputs open this file. It is not entered in FOwnTempFile,
      // so the cleanup leaves it in place.
      FRunFile = FSystemFiler->FileName;
    } else if (!FSystemFiler->Stream()) {
      RaiseReportError(Translate(FSystemFiler->StreamMode == smUser ? UserStreamMissingText : NoReportText));
    }
  } else {
    Generate();
  }
  // Generation was aborted, so there is no output; the scope object above still closes the status
  // form and removes a temporary file.
  if (FAborted)
    return;

  switch (FReportDest) {
  case rdPrinter:
    PrinterOutput();
    break;
  case rdFile:
    // With a file renderer the snapshot is converted. Native output goes through the printer path
    // with a file name. With neither, Generate has already written the snapshot straight to the
    // output file, and only the status form is left to close.
    if (FFileRenderer)
      FileOutput();
    else if (FDoNativeOutput)
      PrinterOutput();
    else
      FreeStatusForm();
    break;
  case rdPreview:
    FreeStatusForm();
    RunHandler(OverridePreview, &TRvSystem::PreviewHandler, true);
    break;
  }
}

// Plays the report events into a new snapshot writer and leaves the result in FRunFile or in the
// filer's stream. The status handler gets mode 0 before the writer exists, mode 1 before it runs,
// mode 2 if the user is to confirm, and mode 3 at the end.
void TRvSystem::Generate()
{
  // The run counts as aborted until the writer has finished and its own result replaces this, so
  // an exception on the way cannot leave it looking complete.
  FAborted = true;
  if (!OverrideStatus)
    OverrideStatus = [this](TRvSystem* system, TOverrideMode mode, TForm*& form) { StatusHandler(system, mode, form); };
  FStatusForm = nullptr;
  // Set before the first call, so that if mode 0 raises, the cleanup in Execute still sends mode
  // 3.
  FStatusOpen = true;
  OverrideStatus(this, 0, FStatusForm);

  auto writer = std::make_unique<TRvNDRWriter>(Owner());
  // Not owned: it gives access to the writer while it works and is reset before the writer is
  // destroyed or, at the latest, by the scope object below.
  FCurrentWriter = writer.get();
  struct WriterScope {
    TRvSystem& System;
    std::unique_ptr<TRvNDRWriter>& Writer;
    ~WriterScope()
    {
      // Read before the writer is destroyed. The name goes back to the filer, where a later run
      // with soNoGenerate looks for it.
      System.FSystemFiler->FileName = Writer->FileName();
      // Only a temporary file is marked for deletion; one written in smFile mode stays after the
      // run.
      if (Writer->StreamMode() == smTempFile && !Writer->FileName().empty())
        System.FOwnTempFile = Writer->FileName();
      Writer.reset();
      System.FCurrentWriter = nullptr;
    }
  } scope{*this, writer};

  try {
    FSystemPrinter->CopyTo(*writer);
    FSystemFiler->CopyTo(*writer);
    // Has to follow the filer's CopyTo, which sets the stream mode and file name replaced here.
    // Without native output the snapshot itself becomes the output file; with it, the writer only
    // receives the output name and keeps the filer's mode.
    if (FReportDest == rdFile && !FFileRenderer) {
      if (FDoNativeOutput) {
        writer->SetOutputName(FOutputFileName);
      } else {
        writer->SetStreamMode(smFile);
        writer->SetFileName(FOutputFileName);
      }
    }
    writer->OnPrint = OnPrint;
    writer->OnPrintPage = OnPrintPage;
    writer->OnBeforePrint = OnBeforePrint;
    writer->OnAfterPrint = OnAfterPrint;
    writer->OnNewPage = OnNewPage;
    writer->OnNewColumn = OnNewColumn;
    writer->OnPrintHeader = OnPrintHeader;
    writer->OnPrintFooter = OnPrintFooter;
    writer->OnEndOfSection = OnEndOfSection;
    writer->OnPageReady = OnPageReady;

    // A copy, so that a handler that replaces OverrideStatus during the run does not destroy the
    // function being called.
    TRvSystemEvent status = OverrideStatus;
    status(this, 1, FStatusForm);
    writer->Execute();
    // The macros must be copied while the writer still exists; PrinterOutput passes them to its
    // renderer.
    FUserMacros->Assign(writer->MacroData());
    FAborted = writer->Aborted();
    // Asks the writer, not the filer, because the mode may have been changed to smFile above. In
    // the other modes FRunFile stays empty and the outputs read the filer's stream.
    if (writer->StreamMode() == smFile || writer->StreamMode() == smTempFile)
      FRunFile = writer->FileName();
    if (!FAborted && (SystemOptions & soWaitForOK))
      status(this, 2, FStatusForm);
  } catch (...) {
    // Reset before the form is closed, so the status handler finds no current writer in mode 3.
    // The normal path below keeps the same order.
    FCurrentWriter = nullptr;
    FreeStatusForm();
    throw;
  }
  FCurrentWriter = nullptr;
  FreeStatusForm();
}

void TRvSystem::PrinterOutput()
{
  FreeStatusForm();
  auto render = std::make_unique<TRvRenderPrinter>(nullptr);
  render->OnDecodeImage = OnDecodeImage;
  render->MacroData().Assign(FUserMacros.get());
  // An empty name stands for the printer; a name is given only when the destination is a file.
  render->OutputFileName = FReportDest == rdFile ? FOutputFileName : AnsiString();
  // Usually one pass. Several are needed when Execute found that the device cannot repeat the
  // pages itself.
  const int passes = FSystemCopies ? FSystemPrinter->Copies : 1;
  for (int pass = 0; pass < passes; ++pass) {
    if (!FRunFile.empty()) {
      render->RenderFile(FRunFile);
    } else {
      TStream* stream = FSystemFiler->Stream();
      if (!stream)
        RaiseReportError(Translate(NoReportText));
      // Rewound for every pass, because writing the snapshot or the pass before has moved the
      // position.
      stream->SetPosition(0);
      render->RenderStream(stream);
    }
  }
}

void TRvSystem::FileOutput()
{
  FreeStatusForm();
  // Holds a stream opened or copied here and frees it even if rendering raises. The user's stream
  // is never put in it.
  std::unique_ptr<TStream> own;
  TStream* stream = nullptr;
  if (!FRunFile.empty()) {
    own = std::make_unique<TFileStream>(FRunFile, fmOpenRead | fmShareDenyWrite);
    stream = own.get();
  } else if (FSystemFiler->StreamMode == smUser) {
    // The user's stream is used directly and not copied, so its position is moved by the output.
    stream = FSystemFiler->Stream();
    if (!stream)
      RaiseReportError(Translate(UserStreamMissingText));
  } else {
    if (!FSystemFiler->Stream())
      RaiseReportError(Translate(NoReportText));
    auto copy = std::make_unique<TMemoryStream>();
    // The renderer works on a copy, so the stream it is given is separate from the filer's
    // snapshot, which a later run without generation can still play.
    copy->LoadFromStream(*FSystemFiler->Stream());
    own = std::move(copy);
    stream = own.get();
  }
  stream->SetPosition(0);
  // FFileRenderer is not checked here: Execute calls this method only when one is set.
  FFileRenderer->RenderToFile(stream, FOutputFileName);
}

}  // namespace ampwise
