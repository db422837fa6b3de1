// TRvSystem: runs a report from the output-options window through generation into a page snapshot
// to the preview, the printer or a file; its printer, preview and snapshot settings.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/core/Hooks.h"
#include "platform/core/Lists.h"
#include "platform/core/Streams.h"
#include "report/output/RpBase.h"
#include "report/output/RpFiler.h"
#include "report/render/RpRender.h"
#include "report/render/RpRenderPreview.h"

namespace ampwise {

class TForm;
class TRvSystem;

enum TSystemSetup : uint16_t {
  ssAllowSetup = 0x001,
  ssAllowCopies = 0x002,
  ssAllowCollate = 0x004,
  ssAllowDuplex = 0x008,
  ssAllowDestPreview = 0x010,
  ssAllowDestPrinter = 0x020,
  ssAllowDestFile = 0x040,
  ssAllowPrinterSetup = 0x080,
  ssAllowPreviewSetup = 0x100,
};
using TSystemSetups = uint16_t;  // or-ed TSystemSetup values
constexpr TSystemSetups AllSystemSetups = 0x1FF;

enum TSystemOption : uint8_t {
  soUseFiler = 0x01,
  soWaitForOK = 0x02,
  soShowStatus = 0x04,
  soAllowPrintFromPreview = 0x08,
  soPreviewModal = 0x10,
  soNoGenerate = 0x20,
};
using TSystemOptions = uint8_t;  // or-ed TSystemOption values

enum TReportDest : uint8_t { rdPreview, rdPrinter, rdFile };

// The steps of a window handler: 0 create, 1 show, 2 wait, 3 free.
using TOverrideMode = uint8_t;
// A window step; the handler keeps its window in `overrideForm` between the steps.
using TRvSystemEvent = std::function<void(TRvSystem* reportSystem, TOverrideMode overrideMode, TForm*& overrideForm)>;

// Printer and layout settings of a run.
class TSystemPrinter : public TPersistent {
  AMPWISE_CLASS(TSystemPrinter)

  TSystemPrinter();
  ~TSystemPrinter() override;

  int32_t Copies = 1;
  bool Collate = false;
  TDuplex Duplex = dupSimplex;
  int32_t FirstPage = 1;
  int32_t LastPage = 9999;
  TLineHeightMethod LineHeightMethod = lhmFont;
  int32_t LinesPerInch = 6;
  double MarginBottom = 0.0;
  double MarginLeft = 0.0;
  double MarginRight = 0.0;
  double MarginTop = 0.0;
  TOrientation Orientation = poPortrait;
  double ScaleX = 100.0;
  double ScaleY = 100.0;
  AnsiString StatusFormat;
  TStrings* StatusText() const { return FStatusText.get(); }
  void SetStatusText(TStrings* value);
  int32_t TabShade() const { return FTabShade; }
  // Clamped to 0..100.
  void SetTabShade(int32_t value);
  TBKMode TextBKMode = bkTransparent;
  AnsiString Title;
  TPrintUnits Units() const { return FUnits; }
  // As the report's: the factor follows the unit (1, 25.4, 2.54, 72; unUser keeps it).
  void SetUnits(TPrintUnits value);
  double UnitsFactor() const { return FUnitsFactor; }
  // Ignored unless value > 0; switches the unit to unUser.
  void SetUnitsFactor(double value);

  // Copies the settings into a report about to run.
  void CopyTo(TBaseReport& report) const;
  // Takes every setting of another TSystemPrinter.
  void Assign(const TPersistent* source) override;

private:
  std::unique_ptr<TStringList> FStatusText;
  int32_t FTabShade = 0;
  TPrintUnits FUnits = unInch;
  double FUnitsFactor = 1.0;
};

// Preview window and preview renderer settings.
class TSystemPreview : public TPersistent {
  AMPWISE_CLASS(TSystemPreview)

  TSystemPreview();
  ~TSystemPreview() override;

  int32_t FormWidth = 615;
  int32_t FormHeight = 450;
  TWindowState FormState = wsNormal;
  double GridHoriz = 0.0;
  double GridVert = 0.0;
  TPen* GridPen() const { return FGridPen.get(); }
  void SetGridPen(TPen* value) { FGridPen->Assign(value); }
  TMarginMethod MarginMethod = mmFixed;
  double MarginPercent = 0.0;
  bool Monochrome() const { return FMonochrome; }
  // Refused with a message box while ShadowDepth > 0.
  void SetMonochrome(bool value);
  int32_t PagesWide = 1;
  int32_t PagesHigh = 1;
  int32_t PageInc = 1;
  TRulerType RulerType = TRulerType::rtNone;
  int32_t ShadowDepth() const { return FShadowDepth; }
  // A depth above 0 is refused with a message box while Monochrome.
  void SetShadowDepth(int32_t value);
  double ZoomFactor() const { return FZoomFactor; }
  // Limited to 10..200.
  void SetZoomFactor(double value);
  int32_t ZoomInc = 10;

  // Applies the settings over the renderer's (PagesWide and PagesHigh are not passed on).
  void CopyTo(TRvRenderPreview& render) const;
  // Takes every setting of another TSystemPreview (Monochrome and ShadowDepth as they are there).
  void Assign(const TPersistent* source) override;

private:
  std::unique_ptr<TPen> FGridPen;
  bool FMonochrome = false;
  int32_t FShadowDepth = 0;
  double FZoomFactor = 100.0;
};

// Snapshot settings of a run and the snapshot stream kept between runs.
class TSystemFiler : public TPersistent {
  AMPWISE_CLASS(TSystemFiler)

  TSystemFiler();
  ~TSystemFiler() override;

  TAccuracyMethod AccuracyMethod = amPositioning;
  AnsiString FileName;
  AnsiString StatusFormat;
  TStrings* StatusText() const { return FStatusText.get(); }
  void SetStatusText(TStrings* value);
  TStreamMode StreamMode = smMemory;
  bool IgnoreRPTF = false;

  // The snapshot stream: owned with smMemory (freed when replaced), the application's with smUser.
  TStream* Stream() const { return FStream; }
  // Replaces the stream; an owned one before it is freed. `owned` makes the filer free it later.
  void SetStream(TStream* stream, bool owned);

  // Copies the snapshot settings into a writer about to run; with smMemory the writer writes into a
  // new memory stream that the filer keeps. Another report takes only IgnoreRPTF.
  void CopyTo(TBaseReport& report);
  // Takes the settings of another TSystemFiler; the snapshot stream stays this filer's.
  void Assign(const TPersistent* source) override;

private:
  std::unique_ptr<TStringList> FStatusText;
  TStream* FStream = nullptr;
  std::unique_ptr<TStream> FOwnStream;
};

// The windows of a run, provided by the GUI side (InstallReportWindows); without them setup counts
// as confirmed, no status window shows and the preview step shows nothing.
class TReportWindowKit {
public:
  virtual ~TReportWindowKit() = default;
  virtual void SetupHandler(TRvSystem& system, TOverrideMode mode, TForm*& form) = 0;
  virtual void StatusHandler(TRvSystem& system, TOverrideMode mode, TForm*& form) = 0;
  virtual void PreviewHandler(TRvSystem& system, TOverrideMode mode, TForm*& form) = 0;
};
// The installed kit (not owned), or nullptr; setting returns the previous one.
TReportWindowKit* ReportWindowKit();
TReportWindowKit* SetReportWindowKit(TReportWindowKit* kit);

class TRvSystem : public TRPBaseComponent {
  AMPWISE_CLASS(TRvSystem)

  explicit TRvSystem(TComponent* owner);
  ~TRvSystem() override;

  // Published.
  AnsiString TitleSetup;
  AnsiString TitleStatus;
  AnsiString TitlePreview;
  TSystemSetups SystemSetups = AllSystemSetups;
  TSystemOptions SystemOptions = soShowStatus | soAllowPrintFromPreview | soPreviewModal;
  TReportDest DefaultDest = rdPreview;
  // The settings objects are the system's own: assigning one copies its settings in.
  TSystemFiler* SystemFiler() const { return FSystemFiler.get(); }
  void SetSystemFiler(TSystemFiler* value);
  TSystemPreview* SystemPreview() const { return FSystemPreview.get(); }
  void SetSystemPreview(TSystemPreview* value);
  TSystemPrinter* SystemPrinter() const { return FSystemPrinter.get(); }
  void SetSystemPrinter(TSystemPrinter* value);
  TNotifyEvent OnPrint;
  TPrintPageEvent OnPrintPage;
  TNotifyEvent OnBeforePrint;
  TNotifyEvent OnAfterPrint;
  TNotifyEvent OnNewPage;
  TNotifyEvent OnNewColumn;
  TNotifyEvent OnPrintHeader;
  TNotifyEvent OnPrintFooter;
  TNotifyEvent OnEndOfSection;
  TNotifyEvent OnAfterPreviewPrint;
  TDecodeImageEvent OnDecodeImage;
  TNotifyEvent OnPreviewSetup;
  TNotifyEvent OnPreviewShow;
  TRvSystemEvent OverrideSetup;
  TRvSystemEvent OverrideStatus;
  TRvSystemEvent OverridePreview;
  // Public, not published: given to the writer of each run.
  TNotifyEvent OnPageReady;

  // Runs a report. Raises "Invalid method call.  Report engine already printing." while a run of
  // this system is going on (from its setup to the end of its preview), changing nothing of it.
  // Whatever the destination and however the run ends, the temporary snapshot file its own writer
  // made is deleted; an output file never is.
  void Execute();

  // The default window handlers: through the window kit, or nothing without one.
  virtual void SetupHandler(TRvSystem* reportSystem, TOverrideMode overrideMode, TForm*& overrideForm);
  virtual void StatusHandler(TRvSystem* reportSystem, TOverrideMode overrideMode, TForm*& overrideForm);
  virtual void PreviewHandler(TRvSystem* reportSystem, TOverrideMode overrideMode, TForm*& overrideForm);

  void SetFileRenderer(TRPRender* renderer) { FFileRenderer = renderer; }
  TRPRender* FileRenderer() const { return FFileRenderer; }
  // The filer's snapshot stream, the application's (as with smUser).
  void SetFilerStream(TStream* stream) { FSystemFiler->SetStream(stream, false); }
  void SetUserMacros(TStrings* list);
  TStrings* UserMacros() const { return FUserMacros.get(); }

  // Run state.
  TReportDest ReportDest() const { return FReportDest; }
  void SetReportDest(TReportDest value) { FReportDest = value; }
  bool Aborted() const { return FAborted; }
  void SetAborted(bool value) { FAborted = value; }
  TRvNDRWriter* CurrentWriter() const { return FCurrentWriter; }
  const AnsiString& OutputFileName() const { return FOutputFileName; }
  void SetOutputFileName(const AnsiString& value) { FOutputFileName = value; }
  // Printer-driver output for rdFile without a file renderer (default true).
  bool DoNativeOutput() const { return FDoNativeOutput; }
  void SetDoNativeOutput(bool value) { FDoNativeOutput = value; }
  bool SystemCopies() const { return FSystemCopies; }
  // True from the setup of a run to the end of its preview.
  bool Running() const { return FRunning; }

  // The snapshot of the run going on: its file (smFile, smTempFile) or else its stream.
  const AnsiString& RunSnapshotFile() const { return FRunFile; }
  TStream* RunSnapshotStream() const { return FRunFile.empty() ? FSystemFiler->Stream() : nullptr; }
  // The status window of the run, while it exists.
  TForm*& StatusForm() { return FStatusForm; }
  // Runs the status handler's mode 3 when its mode 0 ran and mode 3 has not yet.
  void FreeStatusForm();

protected:
  void Notification(TComponent* component, TOperation operation) override;

private:
  void Generate();
  void PrinterOutput();
  void FileOutput();
  void PreviewOutput();
  void RunHandler(TRvSystemEvent& handler, void (TRvSystem::*fallback)(TRvSystem*, TOverrideMode, TForm*&),
                  bool withWait);

  std::unique_ptr<TSystemFiler> FSystemFiler;
  std::unique_ptr<TSystemPreview> FSystemPreview;
  std::unique_ptr<TSystemPrinter> FSystemPrinter;
  std::unique_ptr<TStringList> FUserMacros;
  TReportDest FReportDest = rdPreview;
  bool FAborted = false;
  TRvNDRWriter* FCurrentWriter = nullptr;
  AnsiString FOutputFileName;
  bool FDoNativeOutput = true;
  TRPRender* FFileRenderer = nullptr;
  bool FSystemCopies = false;
  bool FRunning = false;
  AnsiString FRunFile;
  AnsiString FOwnTempFile;
  TForm* FStatusForm = nullptr;
  bool FStatusOpen = false;  // the status handler had mode 0 and not yet mode 3
};

}  // namespace ampwise
