// TRPSetupForm: the modal "Output Options" window of the report system: the destination and format
// before a run, the pages to print from the preview, and the printer options.
#pragma once

#include "platform/gui/BasicControls.h"
#include "platform/gui/CheckControls.h"
#include "platform/gui/DialogControls.h"
#include "platform/gui/FileDialogs.h"
#include "platform/gui/Forms.h"
#include "platform/gui/ListControls.h"
#include "platform/gui/PageControl.h"

namespace ampwise {

class TRvSystem;
class TRvRenderPrinter;

class TRPSetupForm : public TForm {
public:
  explicit TRPSetupForm(TComponent* owner);
  AnsiString ClassName() const override { return "TRPSetupForm"; }

  TButton* bbtnOK;
  TButton* CancelBB;
  TButton* SetupBB;
  TGroupBox* GroupBox1;
  TLabel* PrinterLabel;
  TGroupBox* GroupBox2;
  TLabel* CopiesLabel;
  TCustomEdit* CopiesED;
  TCheckBox* CollateCK;
  TCheckBox* DuplexCK;
  TPageControl* PageControl1;
  TTabSheet* TabSheet1;
  TTabSheet* TabSheet2;
  TGroupBox* DestGB;
  TRadioButton* PrinterRB;
  TRadioButton* PreviewRB;
  TRadioButton* FileRB;
  TCustomEdit* editFileName;
  TButton* FileNameSB;
  TLabel* FormatLabel;
  TCustomComboBox* cboxFormat;
  TGroupBox* RangeGB;
  TRadioButton* AllRB;
  TRadioButton* SelectionRB;
  TRadioButton* PagesRB;
  TLabel* SelectionLabel;
  TCustomEdit* SelectionED;
  TLabel* FromLabel;
  TCustomEdit* FromED;
  TLabel* ToLabel;
  TCustomEdit* ToED;
  TSaveDialog* dlogSave;

  // The system the window belongs to, the from-preview flag and the printer renderer the preview
  // prints with (not owned).
  TRvSystem* ReportSystem = nullptr;
  bool FromPreview = false;
  TRvRenderPrinter* PrinterRender = nullptr;

  void UpdatePrinterLabel();
  void UpdateForm();
  void DestClick(TObject* sender);
  void FileRBClick(TObject* sender);
  void FileNameChange(TObject* sender);
  void FileNameSBClick(TObject* sender);
  void FormatChange(TObject* sender);
  void AllRBClick(TObject* sender);
  void SelectionRBClick(TObject* sender);
  void PagesRBClick(TObject* sender);
  void SetupBBClick(TObject* sender);
  // Takes the choices into the system (and the printer renderer from the preview); a from/to text
  // that is no integer raises EConvertError and leaves the window open.
  void bbtnOKClick(TObject* sender);

protected:
  void DoShow() override;

private:
  void UpdateOKButton();
};

}  // namespace ampwise
