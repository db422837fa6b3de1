// TDedaPreviewForm: the window a generated report is looked at in, page by page, with zoom,
// printing, saving as a snapshot file or through an export renderer, and opening another snapshot.
#pragma once

#include <memory>

#include "platform/gui/Actions.h"
#include "platform/gui/BasicControls.h"
#include "platform/gui/FileDialogs.h"
#include "platform/gui/Forms.h"
#include "platform/gui/Menus.h"
#include "platform/gui/ScrollBox.h"
#include "platform/gui/StatusBar.h"
#include "platform/gui/ToolBar.h"
#include "report/render/RpRenderPreviewBox.h"
#include "report/render/RpRenderPrinter.h"

namespace ampwise {

class TRvSystem;

class TDedaPreviewForm : public TForm {
public:
  explicit TDedaPreviewForm(TComponent* owner);
  ~TDedaPreviewForm() override;
  AnsiString ClassName() const override { return "TDedaPreviewForm"; }

  TScrollBox* ScrollBox1;
  TPopupMenu* PopupMenu1;
  TStatusBar* sbarMain;
  TToolBar* ToolBar1;
  TPanel* PagePanel;
  TCustomEdit* PageEdit;
  TPanel* PageLabel;
  TPanel* ZoomPanel;
  TCustomEdit* ZoomEdit;
  TPanel* PercentPanel;
  TOpenDialog* dlogOpen;
  TSaveDialog* dlogSave;
  TMainMenu* MainMenu1;
  TMenuItem* mnuGoToPage;
  TActionList* ActionList1;
  TAction* actnFile_Open;
  TAction* actnFile_Save;
  TAction* actnFile_Print;
  TAction* actnFile_Exit;
  TAction* actnPage_First;
  TAction* actnPage_Previous;
  TAction* actnPage_Next;
  TAction* actnPage_Last;
  TAction* actnZoom_In;
  TAction* actnZoom_Out;
  TAction* actnZoom_PageWidth;
  TAction* actnZoom_Page;
  TAction* actnHelp_About;

  // The system the window belongs to (not owned); the handler called after printing.
  TRvSystem* ReportSystem = nullptr;
  TNotifyEvent AfterPreviewPrintEvent;
  // What the window shows when the preview starts: the file when named, else the stream (not
  // owned).
  AnsiString InputFileName;
  TStream* InputStream = nullptr;

  TRvRenderPreview* RvRenderPreview() const { return FRvRenderPreview; }
  TRvRenderPrinter* RvRenderPrinter() const { return FRvRenderPrinter; }
  TRvPreviewScrollBox* PreviewView() const { return FView; }
  // The snapshot shown now.
  TStream* SnapshotStream() const { return FStream; }

  // Plays the snapshot source from page 1, then the system's OnPreviewShow.
  void InitPreview();
  // Frees the file stream the window opened (the preview renderer lets go of it first).
  void ReleaseStream();

  void PageChange(TObject* sender);
  void ZoomChange(TObject* sender);
  void FileOpen();
  void FileSave();
  void FilePrint();
  void GoToPage();
  void UpdateActions() override;

protected:
  void KeyDown(uint16_t& key, TShiftState shift) override;
  void KeyPress(char& key) override;
  void DoShow() override;

private:
  void ShowPage(int page);
  void ZoomEditKeyPress(char& key);
  void PageEditKeyPress(char& key);
  void ApplyZoomEdit();
  void ApplyPageEdit();
  void SelectEdits();
  void VerticalKey(uint16_t key);
  void HorizontalKey(uint16_t key, TShiftState shift);
  // Replaces the shown snapshot; a stream the window opened is freed after the renderer let go.
  void PlayStream(TStream* stream, std::unique_ptr<TStream> own);

  TRvRenderPreview* FRvRenderPreview = nullptr;
  TRvRenderPrinter* FRvRenderPrinter = nullptr;
  TRvPreviewScrollBox* FView = nullptr;
  TStream* FStream = nullptr;
  std::unique_ptr<TStream> FOwnStream;
};

}  // namespace ampwise
