// TSumoraExtendedFrame: the grid frame with the totals panel (total, discount, discounted price, VAT,
// grand total) and the two percentage fields that recalculate the sheet.
#pragma once

#include <string>

#include "app/SumoraBasisFrameUnit.h"
#include "app/SheetFile.h"
#include "controls/qevEdit.h"
#include "platform/gui/BasicControls.h"

namespace ampwise {

class TSumoraExtendedFrame : public TSumoraBasisFrame {
public:
  explicit TSumoraExtendedFrame(TComponent* owner);
  ~TSumoraExtendedFrame() override;
  AnsiString ClassName() const override { return "TSumoraExtendedFrame"; }

  // The totals panel (owned by the frame), top to bottom.
  TGroupBox* GroupBox1;
  TPanel* SummePanel;  // the total
  TLabel* Label1;
  TLabel* Label7;
  TqevEdit* RabattEdit;  // discount percent
  TLabel* Label2;
  TPanel* RabattPreisPanel;  // the discounted price
  TLabel* Label3;
  TLabel* Label8;
  TqevEdit* MwStEdit;  // VAT percent
  TLabel* Label4;
  TPanel* MwStPanel;  // the VAT
  TShape* Shape1;
  TLabel* Label5;
  TPanel* GesamtPanel;  // the grand total
  TShape* Shape2;
  TShape* Shape3;
  TLabel* Label6;

  // The six amounts of the last calculation. Each setter stores RoundCents of the value, and only
  // when the value differs from the one stored; DiscountAmount and DiscountPrice are rounded to
  // cents again when read.
  double DiscountPercent() const { return FDiscountPercent; }
  void SetDiscountPercent(double value);
  double DiscountAmount() const;
  void SetDiscountAmount(double value);
  double DiscountPrice() const;
  void SetDiscountPrice(double value);
  double VATPercent() const { return FVATPercent; }
  void SetVATPercent(double value);
  double VAT() const { return FVAT; }
  void SetVAT(double value);
  double GrandTotal() const { return FGrandTotal; }
  void SetGrandTotal(double value);

  // Calculates the grid, then the discount, discounted price, VAT and grand total from the two
  // fields (an empty or blank field counts 0), and shows them. The panels never show amounts of
  // another calculation: when the grid's calculation raises, all four panels are blank before the
  // exception leaves; when a field is not a number (EConvertError) or an amount overflows, the total
  // panel shows the new total and the three after it are blank.
  void KalkulierenActionExecute(TObject* sender) override;

  // The fields' change and exit-change handlers: each executes KalkulierenAction, unless
  // HoldChangeHandlers is set.
  void RabattEditChange(TObject* sender);
  void RabattEditExitChange(TObject* sender);
  void MwStEditChange(TObject* sender);
  void MwStEditExitChange(TObject* sender);

  // While set, the four field handlers calculate nothing: a load sets the field texts under it and
  // calculates once the rows are in place.
  bool HoldChangeHandlers = false;
  // Sets both field texts with the handlers held back (restored also when a setter raises).
  void SetPercentTexts(const AnsiString& discount, const AnsiString& vat);

  // Empties the sheet: ClearGrid, the four panels and both fields "0.00" in the locale (a changed
  // field recalculates), a calculation; then ResultsShown true and Modified false.
  void NewSheet();

  // Sheet files (format and rules in app/SheetFile.h). SaveSheet writes the whole file with the two
  // percentages, SaveRows the rows and the end marker; the caller calculates first. LoadSheet and
  // LoadRows read everything first, then replace the fields (without calculating) and the rows, and
  // then calculate; a field that is not a number raises EConvertError with the new rows in place.
  void SaveSheet(TStream& stream);
  void SaveRows(TStream& stream);
  void LoadSheet(TStream& stream);
  void LoadRows(TStream& stream);
  // What a loaded file held that the sheet lacks.
  struct TLoadedFile {
    int RowsNotLoaded = 0;    // rows after row 499
    bool EndedEarly = false;  // the file ends before its end marker
  };
  // Reads the file whole and applies it without calculating; EFOpenError, changing nothing, when it
  // cannot be read or is no sheet file to read (ReadSheetFile).
  TLoadedFile LoadSheetFromFile(const std::string& path);
  // SaveSheet through the save helper; on failure EFCreateError, with the old file and Modified kept.
  void SaveSheetToFile(const std::string& path);

  // Insert or delete a line at the current row as the grid frame does, then ResultsShown false,
  // Modified true and the four panels blank. A full sheet refuses the insert before anything
  // changes, the panels included.
  void InsertLineClearTotals();
  void DeleteLineClearTotals();
  // Empties the texts of the four total panels.
  void ClearTotalPanels();
  // Shows `text` in an amount panel whole: in the panel's own font when it fits, else in the
  // largest smaller size that fits.
  void SetPanelText(TPanel* panel, const AnsiString& text);

protected:
  // The results went, so the totals of their calculation go too (until the next calculation).
  void ResultsCleared() override;

private:
  int FPanelFontSize = 0;  // the panels' own font size, points
  int FBoldPanelFontSize = 0;
  void CalculateFromField();

  double FDiscountPercent = 0;
  double FDiscountAmount = 0;
  double FDiscountPrice = 0;
  double FVATPercent = 0;
  double FVAT = 0;
  double FGrandTotal = 0;
};

}  // namespace ampwise
