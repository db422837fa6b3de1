/*
 * Builds the output options window in code and carries the user's choices into the report system.
 * Showing the window runs DoShow and UpdateForm, which fill the controls from the system's setups,
 * the printers present and the active renderers; the click handlers then enable what fits the
 * current choice, and bbtnOKClick writes the result back. FromPreview selects between two uses:
 * destination and format before a run, or a page range for pages already laid out. ReportSystem,
 * FromPreview and PrinterRender must therefore be set before the window is shown. The format list
 * and the save dialog's filter are matched by position, so their order must stay the same.
 */
#include "report/output/RpFormSetup.h"

#include "platform/core/SysUtils.h"
#include "report/output/RpDefine.h"
#include "report/output/RpDevice.h"
#include "report/output/RpSystem.h"
#include "report/render/RpRender.h"
#include "report/render/RpRenderPrinter.h"

namespace ampwise {

namespace {

// The form is the owner of the new control, while the parent is the container it sits in, so left
// and top count from the parent's corner and not from the form's.
template <class T>
T* Make(TForm* form, TWinControl* parent, const char* name, const AnsiString& caption, int left, int top, int width,
        int height)
{
  auto* control = new T(form);
  control->SetName(name);
  control->SetParent(parent);
  control->SetBounds(left, top, width, height);
  control->SetCaption(caption);
  return control;
}

// Unlike Make, this takes no size: the label keeps the width and height it was created with, and
// only its position is set.
TLabel* MakeLabel(TForm* form, TWinControl* parent, const char* name, const AnsiString& caption, int left, int top)
{
  auto* label = new TLabel(form);
  label->SetName(name);
  label->SetParent(parent);
  label->SetBounds(left, top, label->Width(), label->Height());
  label->SetCaption(caption);
  return label;
}

// Key filters of the number boxes: what else is typed is dropped.
// Control characters pass, so that Ctrl+A, Ctrl+C, Ctrl+V and Ctrl+X work in the boxes as in
// every other edit.
bool ControlKey(char key) { return static_cast<unsigned char>(key) < 32; }

// Setting the key to 0 drops the character: '7' and backspace (8) pass, 'a' and '-' do not.
void DigitsOnly(TObject*, char& key)
{
  if (!((key >= '0' && key <= '9') || ControlKey(key)))
    key = 0;
}

// Lets a list such as "1-3,7" be typed. Only single characters are judged here; whether the
// finished text names a page of the report is checked in bbtnOKClick.
void SelectionChars(TObject*, char& key)
{
  if (!((key >= '0' && key <= '9') || key == '-' || key == ',' || ControlKey(key)))
    key = 0;
}

// A missing printer device counts the same as a device without printers, so callers need no null
// test of their own.
bool HavePrinters()
{
  TRPPrinterDevice* device = GetPrinterDevice();
  return device && !device->NoPrinters();
}

// `name` with `extension` (".ndr") appended when the file's own name holds no ".". A dot in a folder
// name does not count ("my.dir/report" gets one): it is no extension of the file that is written.
AnsiString WithExtension(const AnsiString& name, const AnsiString& extension)
{
  // For "my.dir/report" the slash is at 6, so the search for a dot starts at 7, finds none and the
  // result is "my.dir/report.ndr". Without a slash the search starts at 0.
  const size_t slash = name.find_last_of('/');
  const size_t start = slash == AnsiString::npos ? 0 : slash + 1;
  // A dot anywhere in the file's own name counts as an extension, so "report.v2" comes back
  // unchanged, whatever format was chosen.
  if (name.find('.', start) != AnsiString::npos)
    return name;
  return name + extension;
}

}  // namespace

// Creates the controls with fixed positions and attaches their handlers. What depends on the
// system or the printers is left to UpdateForm, because ReportSystem is still null while this
// runs.
TRPSetupForm::TRPSetupForm(TComponent* owner) : TForm(owner)
{
  SetName("RPSetupForm");
  SetCaption("Output Options");
  SetBorderStyle(bsDialog);
  SetBorderIcons(biSystemMenu);
  SetPosition(poScreenCenter);
  SetClientWidth(401);
  SetClientHeight(286);

  GroupBox1 = Make<TGroupBox>(this, this, "GroupBox1", "Selected Printer", 8, 8, 385, 45);
  PrinterLabel = MakeLabel(this, GroupBox1, "PrinterLabel", "(none)", 10, 20);

  PageControl1 = Make<TPageControl>(this, this, "PageControl1", "", 8, 60, 385, 126);
  TabSheet1 = Make<TTabSheet>(this, PageControl1, "TabSheet1", "", 0, 0, 385, 126);
  TabSheet1->SetPageControl(PageControl1);
  TabSheet2 = Make<TTabSheet>(this, PageControl1, "TabSheet2", "", 0, 0, 385, 126);
  TabSheet2->SetPageControl(PageControl1);

  DestGB = Make<TGroupBox>(this, TabSheet1, "DestGB", "Report Destination", 0, 0, 385, 122);
  PrinterRB = Make<TRadioButton>(this, DestGB, "PrinterRB", "&Printer", 10, 20, 90, 19);
  PreviewRB = Make<TRadioButton>(this, DestGB, "PreviewRB", "Pre&view", 10, 42, 90, 19);
  FileRB = Make<TRadioButton>(this, DestGB, "FileRB", "&File", 10, 64, 60, 19);
  editFileName = Make<TCustomEdit>(this, DestGB, "editFileName", "", 72, 63, 272, 21);
  FileNameSB = Make<TButton>(this, DestGB, "FileNameSB", "...", 348, 63, 25, 21);
  FormatLabel = MakeLabel(this, DestGB, "FormatLabel", "Format:", 26, 94);
  cboxFormat = Make<TCustomComboBox>(this, DestGB, "cboxFormat", "", 72, 90, 301, 21);
  cboxFormat->SetStyle(csDropDownList);

  RangeGB = Make<TGroupBox>(this, TabSheet2, "RangeGB", "Print Range", 0, 0, 385, 122);
  AllRB = Make<TRadioButton>(this, RangeGB, "AllRB", "All", 10, 20, 90, 19);
  SelectionRB = Make<TRadioButton>(this, RangeGB, "SelectionRB", "Selection", 10, 42, 90, 19);
  PagesRB = Make<TRadioButton>(this, RangeGB, "PagesRB", "Pages", 10, 64, 90, 19);
  AllRB->SetChecked(true);
  SelectionLabel = MakeLabel(this, RangeGB, "SelectionLabel", "Selection", 120, 45);
  SelectionED = Make<TCustomEdit>(this, RangeGB, "SelectionED", "", 180, 41, 190, 21);
  FromLabel = MakeLabel(this, RangeGB, "FromLabel", "From", 120, 67);
  FromED = Make<TCustomEdit>(this, RangeGB, "FromED", "", 180, 63, 60, 21);
  ToLabel = MakeLabel(this, RangeGB, "ToLabel", "to", 250, 67);
  ToED = Make<TCustomEdit>(this, RangeGB, "ToED", "", 270, 63, 60, 21);

  GroupBox2 = Make<TGroupBox>(this, this, "GroupBox2", "Options", 8, 192, 385, 52);
  CopiesLabel = MakeLabel(this, GroupBox2, "CopiesLabel", "&Copies", 10, 24);
  CopiesED = Make<TCustomEdit>(this, GroupBox2, "CopiesED", "", 60, 20, 50, 21);
  CollateCK = Make<TCheckBox>(this, GroupBox2, "CollateCK", "C&ollate", 140, 22, 90, 19);
  DuplexCK = Make<TCheckBox>(this, GroupBox2, "DuplexCK", "&Duplex", 250, 22, 90, 19);

  bbtnOK = Make<TButton>(this, this, "bbtnOK", "   OK   ", 152, 254, 75, 25);
  bbtnOK->SetDefault(true);
  // The modal result is what closes the window on OK; bbtnOKClick takes it back when an entry is
  // refused.
  bbtnOK->SetModalResult(mrOk);
  CancelBB = Make<TButton>(this, this, "CancelBB", "Cancel", 235, 254, 75, 25);
  CancelBB->SetCancel(true);
  CancelBB->SetModalResult(mrCancel);
  // Setup gets no modal result, so the window stays open behind the printer dialog.
  SetupBB = Make<TButton>(this, this, "SetupBB", "&Setup", 318, 254, 75, 25);

  dlogSave = new TSaveDialog(this);
  dlogSave->SetName("dlogSave");
  dlogSave->SetDefaultExt("ndr");
  dlogSave->SetOptions(dlogSave->Options() | ofOverwritePrompt | ofPathMustExist);

  // The handlers are attached after AllRB was checked above, so that first check reaches none of
  // them. This is why the disabled and hidden state is set by hand below.
  PrinterRB->OnClick = [this](TObject* s) { DestClick(s); };
  PreviewRB->OnClick = [this](TObject* s) { DestClick(s); };
  FileRB->OnClick = [this](TObject* s) { FileRBClick(s); };
  editFileName->OnChange = [this](TObject* s) { FileNameChange(s); };
  FileNameSB->OnClick = [this](TObject* s) { FileNameSBClick(s); };
  cboxFormat->OnChange = [this](TObject* s) { FormatChange(s); };
  AllRB->OnClick = [this](TObject* s) { AllRBClick(s); };
  SelectionRB->OnClick = [this](TObject* s) { SelectionRBClick(s); };
  PagesRB->OnClick = [this](TObject* s) { PagesRBClick(s); };
  SetupBB->OnClick = [this](TObject* s) { SetupBBClick(s); };
  bbtnOK->OnClick = [this](TObject* s) { bbtnOKClick(s); };
  CopiesED->OnKeyPress = DigitsOnly;
  FromED->OnKeyPress = DigitsOnly;
  ToED->OnKeyPress = DigitsOnly;
  SelectionED->OnKeyPress = SelectionChars;

  // As created: no page shown, the from/to boxes hidden, the selection and file boxes disabled.
  FromLabel->Hide();
  FromED->Hide();
  ToLabel->Hide();
  ToED->Hide();
  PageControl1->SetActivePage(nullptr);
  SelectionLabel->SetEnabled(false);
  SelectionED->SetEnabled(false);
  editFileName->SetEnabled(false);
  FileNameSB->SetEnabled(false);
}

// Shows "name on port", or the name alone when the device reports no port. The device is asked for
// its names only after the list is known to hold a printer.
void TRPSetupForm::UpdatePrinterLabel()
{
  TRPPrinterDevice* device = GetPrinterDevice();
  TStrings* printers = device ? device->GetPrinters() : nullptr;
  if (device && printers && printers->Count() > 0 && !device->NoPrinters()) {
    device->SetDeviceState(1);
    AnsiString name, driver, port;
    device->GetDeviceNames(name, driver, port);
    if (!port.empty())
      PrinterLabel->SetCaption(Format(Translate("%s on %s"), {name, port}));
    else
      PrinterLabel->SetCaption(name);
  } else {
    PrinterLabel->SetCaption(Translate("No printers installed!"));
  }
}

// Refreshing at show time lets the window pick up printers, renderers and setups that changed
// since it was created.
void TRPSetupForm::DoShow()
{
  TForm::DoShow();
  UpdateForm();
}

void TRPSetupForm::UpdateForm()
{
  // Without a system nothing is restricted: all options count as allowed.
  const TSystemSetups s = ReportSystem ? ReportSystem->SystemSetups : AllSystemSetups;

  // The formats: the snapshot, the printer driver's output, then every active export renderer.
  const int chosen = cboxFormat->ItemIndex();
  TStringList formats;
  ListActiveRenderers(formats);
  // The two fixed formats go in front, which moves the renderers to index 2 and up. bbtnOKClick
  // relies on these positions, and on the renderer objects staying attached to their entries.
  formats.InsertObject(0, Translate("Deda Snapshot File (NDR)"), nullptr);
  formats.InsertObject(1, Translate("Native Printer Output (PRN)"), nullptr);
  cboxFormat->Items()->Assign(&formats);
  // The earlier choice is kept by position. If entry 4 was chosen and the list now has only 4
  // entries (0 to 3), the choice is cleared to -1.
  cboxFormat->SetItemIndex(chosen < formats.Count() ? chosen : -1);
  // The filter pairs follow the same order as the format list, NDR, then PRN, then the renderers,
  // since FileNameSBClick and FormatChange convert between the two by index alone.
  AnsiString filter = Translate("Deda Snapshot File (NDR)") + "|*.NDR|" + Translate("Native Printer Output (PRN)") + "|*.PRN";
  const AnsiString renderFilter = BuildRenderFilter();
  if (!renderFilter.empty())
    filter += "|" + renderFilter;
  dlogSave->SetFilter(filter);
  UpdatePrinterLabel();

  const bool printers = HavePrinters();
  if (FromPreview) {
    PageControl1->SetActivePage(TabSheet2);
    // Without a printer renderer the count is 0, and the boxes are filled from that.
    const int32_t pages = PrinterRender ? PrinterRender->GetPages() : 0;
    FromED->SetText("1");
    ToED->SetText(IntToStr(pages));
    SelectionED->SetText("1-" + IntToStr(pages));
  } else {
    PageControl1->SetActivePage(TabSheet1);
    // Covers both the first showing and a choice cleared above, so that a run starts with the
    // snapshot format.
    if (cboxFormat->ItemIndex() < 0)
      cboxFormat->SetItemIndex(0);
    // With no printer the file choice is switched off along with the printer, which leaves the
    // preview, provided the setups allow it.
    if (!printers) {
      PrinterRB->SetEnabled(false);
      FileRB->SetEnabled(false);
      if (s & ssAllowDestPreview)
        PreviewRB->SetChecked(true);
      else
        PreviewRB->SetEnabled(false);
    } else {
      PrinterRB->SetEnabled((s & ssAllowDestPrinter) != 0);
      PreviewRB->SetEnabled((s & ssAllowDestPreview) != 0);
      FileRB->SetEnabled((s & ssAllowDestFile) != 0);
      // The preview is the preset destination when there is no system to ask.
      switch (ReportSystem ? ReportSystem->DefaultDest : rdPreview) {
      case rdPrinter: PrinterRB->SetChecked(true); break;
      case rdPreview: PreviewRB->SetChecked(true); break;
      case rdFile: FileRB->SetChecked(true); break;
      }
    }
  }

  // The copies come from the system's printer settings, which bbtnOKClick writes, so an accepted
  // number appears again at the next showing.
  const int32_t copies = ReportSystem ? ReportSystem->SystemPrinter()->Copies : 1;
  CopiesED->SetText(IntToStr(copies));
  if (!printers) {
    CollateCK->SetEnabled(false);
    CopiesED->SetEnabled(false);
    CopiesLabel->SetEnabled(false);
    DuplexCK->SetEnabled(false);
    SetupBB->SetEnabled(false);
  } else {
    CollateCK->SetEnabled((s & ssAllowCollate) != 0);
    CopiesED->SetEnabled((s & ssAllowCopies) != 0);
    CopiesLabel->SetEnabled((s & ssAllowCopies) != 0);
    DuplexCK->SetEnabled((s & ssAllowDuplex) != 0);
    SetupBB->SetEnabled((s & ssAllowPrinterSetup) != 0);
  }
  // Both boxes start cleared, whatever the printer settings hold.
  CollateCK->SetChecked(false);
  DuplexCK->SetChecked(false);
}

// Serves the printer and the preview button alike. Copies, collate and duplex need the printer
// button checked, a printer present and the matching setup flag, while Setup needs only the last
// two. OK is enabled outright, because no file name is needed here.
void TRPSetupForm::DestClick(TObject*)
{
  editFileName->SetEnabled(false);
  FileNameSB->SetEnabled(false);
  cboxFormat->SetEnabled(false);
  bbtnOK->SetEnabled(true);
  // Within what the window was shown with: the system's setups and the printers present.
  const TSystemSetups s = ReportSystem ? ReportSystem->SystemSetups : AllSystemSetups;
  const bool printers = HavePrinters();
  const bool printer = printers && PrinterRB->Checked();
  SetupBB->SetEnabled(printers && (s & ssAllowPrinterSetup) != 0);
  CopiesED->SetEnabled(printer && (s & ssAllowCopies) != 0);
  CopiesLabel->SetEnabled(printer && (s & ssAllowCopies) != 0);
  CollateCK->SetEnabled(printer && (s & ssAllowCollate) != 0);
  DuplexCK->SetEnabled(printer && (s & ssAllowDuplex) != 0);
}

// A file destination needs a name, so OK now depends on the name box; DestClick undoes this when
// another destination is clicked.
void TRPSetupForm::FileRBClick(TObject*)
{
  editFileName->SetEnabled(true);
  FileNameSB->SetEnabled(true);
  cboxFormat->SetEnabled(true);
  SetupBB->SetEnabled(false);
  UpdateOKButton();
}

// A name of blanks only counts as empty, in line with bbtnOKClick, which trims the name before
// using it.
void TRPSetupForm::UpdateOKButton()
{
  bbtnOK->SetEnabled(!Trim(editFileName->Text()).empty());
}

void TRPSetupForm::FileNameChange(TObject*)
{
  UpdateOKButton();
}

void TRPSetupForm::FileNameSBClick(TObject*)
{
  if (!dlogSave->Execute())
    return;
  editFileName->SetText(dlogSave->FileName());
  // The dialog counts filters from 1 and the list counts from 0: picking the PRN filter (2)
  // selects entry 1.
  cboxFormat->SetItemIndex(dlogSave->FilterIndex() - 1);
}

void TRPSetupForm::FormatChange(TObject*)
{
  // The reverse of the step in FileNameSBClick: entry 0, the snapshot, becomes filter 1, so the
  // dialog opens on the format chosen in the list.
  dlogSave->SetFilterIndex(cboxFormat->ItemIndex() + 1);
}

// Only greys the range boxes; whichever pair is visible stays visible.
void TRPSetupForm::AllRBClick(TObject*)
{
  SelectionLabel->SetEnabled(false);
  SelectionED->SetEnabled(false);
  FromLabel->SetEnabled(false);
  FromED->SetEnabled(false);
  ToLabel->SetEnabled(false);
  ToED->SetEnabled(false);
}

// Swaps the from/to boxes for the selection box. They are enabled as well as shown, since
// AllRBClick or the constructor may have left them disabled.
void TRPSetupForm::SelectionRBClick(TObject*)
{
  if (!SelectionRB->Checked())
    return;
  FromLabel->Hide();
  FromED->Hide();
  ToLabel->Hide();
  ToED->Hide();
  SelectionLabel->Show();
  SelectionED->Show();
  SelectionLabel->SetEnabled(true);
  SelectionED->SetEnabled(true);
}

// The counterpart of SelectionRBClick: the from/to boxes replace the selection box and are enabled
// again.
void TRPSetupForm::PagesRBClick(TObject*)
{
  if (!PagesRB->Checked())
    return;
  SelectionLabel->Hide();
  SelectionED->Hide();
  FromLabel->Show();
  FromED->Show();
  ToLabel->Show();
  ToED->Show();
  FromLabel->SetEnabled(true);
  FromED->SetEnabled(true);
  ToLabel->SetEnabled(true);
  ToED->SetEnabled(true);
}

void TRPSetupForm::SetupBBClick(TObject*)
{
  if (TRPPrinterDevice* device = GetPrinterDevice()) {
    // From the preview the pages are laid out already: they print on the report's own paper.
    device->PrinterSetupDialog(FromPreview ? "the report's own, as laid out in the preview" : "");
    // The name is read again in case another printer was picked in the dialog.
    UpdatePrinterLabel();
  }
}

void TRPSetupForm::bbtnOKClick(TObject*)
{
  try {
    const TSystemSetups s = ReportSystem ? ReportSystem->SystemSetups : AllSystemSetups;
    int copies = 0;
    // An empty or unreadable copies box raises no error; the stored number of copies is then left
    // as it was.
    const bool copiesValid = TryStrToInt(CopiesED->Text(), copies);
    // A ticked duplex box keeps a duplex mode already chosen; a cleared one prints one side.
    auto duplexFor = [this](TDuplex current) {
      if (!DuplexCK->Checked())
        return dupSimplex;
      return current == dupSimplex ? dupVertical : current;
    };
    if (FromPreview && PrinterRender) {
      // The range is reset first, so nothing of an earlier print remains. With "All" checked these
      // values stand: pages 1 to 9999 and no selection.
      PrinterRender->FirstPage = 1;
      PrinterRender->LastPage = 9999;
      PrinterRender->Selection = "";
      // A choice that takes no page of the report is refused here, before a print job is made
      // that would print nothing.
      const int32_t pages = PrinterRender->GetPages();
      if (SelectionRB->Checked()) {
        const AnsiString selection = SelectionED->Text();
        // A page count of 0 skips the test, here and for the from/to pages below.
        if (pages > 0 && !SelectionHasPage(selection, pages))
          throw Exception(Format("No page of \"%s\" is in the report: it has %d pages.", {selection, int64_t{pages}}));
        PrinterRender->Selection = selection;
      } else if (PagesRB->Checked()) {
        // Both texts are converted before either limit is stored, so a failed conversion cannot
        // leave half a range behind.
        const int32_t first = StrToInt(FromED->Text());
        const int32_t last = StrToInt(ToED->Text());
        // Only the first page is held against the count. In a report of 10 pages, 3 to 20 is
        // accepted, while 11 to 12 and 5 to 4 are refused.
        if (pages > 0 && (first < 1 || first > pages || last < first))
          throw Exception(Format("Pages %d to %d are not in the report: it has %d pages.", {int64_t{first}, int64_t{last}, int64_t{pages}}));
        PrinterRender->FirstPage = first;
        PrinterRender->LastPage = last;
      }
      if ((s & ssAllowCopies) && copiesValid)
        PrinterRender->Copies = copies;
      if (s & ssAllowCollate)
        PrinterRender->Collate = CollateCK->Checked();
      if (s & ssAllowDuplex)
        PrinterRender->Duplex = duplexFor(PrinterRender->Duplex);
    } else if (!FromPreview && ReportSystem) {
      if (PrinterRB->Checked()) {
        ReportSystem->SetReportDest(rdPrinter);
        ReportSystem->SetOutputFileName("");
      } else if (PreviewRB->Checked()) {
        ReportSystem->SetReportDest(rdPreview);
        ReportSystem->SetOutputFileName("");
      } else {
        ReportSystem->SetReportDest(rdFile);
        AnsiString name = Trim(editFileName->Text());
        const int format = cboxFormat->ItemIndex();
        // An index of -1, no format chosen, is treated as the snapshot format too.
        if (format <= 0) {
          name = WithExtension(name, ".ndr");
          ReportSystem->SetDoNativeOutput(false);
          ReportSystem->SetFileRenderer(nullptr);
        } else if (format == 1) {
          name = WithExtension(name, ".prn");
          ReportSystem->SetDoNativeOutput(true);
          ReportSystem->SetFileRenderer(nullptr);
        } else {
          // Entries 0 and 1 carry a null object, so this cast is good only from index 2 on, which
          // the two branches above ensure.
          auto* render = static_cast<TRPRender*>(cboxFormat->Items()->Objects(format));
          ReportSystem->SetDoNativeOutput(false);
          ReportSystem->SetFileRenderer(render);
          // The first character of the renderer's extension is cut off before it is appended:
          // "*.abc" would add ".abc".
          const AnsiString& extension = render->FileExtension();
          if (!extension.empty())
            name = WithExtension(name, extension.substr(1));
        }
        ReportSystem->SetOutputFileName(name);
      }
    }
    // Runs for both uses of the window, so options accepted from the preview reach the system's
    // printer settings as well as the printer renderer. Options the setups do not allow keep their
    // stored values.
    if (ReportSystem) {
      TSystemPrinter* printer = ReportSystem->SystemPrinter();
      if ((s & ssAllowCopies) && copiesValid)
        printer->Copies = copies;
      if (s & ssAllowCollate)
        printer->Collate = CollateCK->Checked();
      if (s & ssAllowDuplex)
        printer->Duplex = duplexFor(printer->Duplex);
    }
  } catch (...) {
    // The window stays open for the user to mend the entry.
    SetModalResult(mrNone);
    // The exception is passed on, so the caller's error handling still gets the message.
    throw;
  }
}

}  // namespace ampwise
