/*
 * Builds the information dialog entirely in code: the constructor creates each control, places it
 * at fixed pixel positions and wires three labels as links. The address constants serve twice, as
 * the captions the user sees and as the targets the click handlers open, so caption and target
 * cannot drift apart. The handlers keep no state; each passes one finished address to the shell
 * service.
 */
#include "app/InfoFormUnit.h"

#include "platform/gui/Services.h"

namespace ampwise {

namespace {

// The project has no domain of its own yet; its addresses live under the reserved example domain.
constexpr const char* WebAddress = "https://ampwise.example.org/";
constexpr const char* ContactAddress = "contact@ampwise.example.org";
constexpr const char* ErrorReportAddress = "bugs@ampwise.example.org";
// Appended directly after a mail address, so it brings its own "?" and must stay percent-encoded:
// "%20" stands for the blank in the subject.
constexpr const char* MailSubject = "?Subject=Ampwise%20V1.0";

constexpr const char* InformationText =
    "Ampwise calculates sheets: write one calculation per line, mark it with \"=\" and press F5. "
    "Lines marked \"Sum\" add up the results above them; the discount and the VAT are applied to "
    "the total.\r\n"
    "Sheets are kept in text files (*.bxq, templates *.bxw). \"Print....\" shows the sheet as a "
    "report, which can be printed or exported.";

constexpr const char* NoticeText = "Provided as is, without warranty of any kind.";

// The new label's own width and height are passed back to SetBounds, so just the position changes.
// The form is both owner and parent.
TLabel* MakeLabel(TForm* form, const char* name, const AnsiString& caption, int left, int top)
{
  auto* label = new TLabel(form);
  label->SetName(name);
  label->SetParent(form);
  label->SetBounds(left, top, label->Width(), label->Height());
  label->SetCaption(caption);
  return label;
}

void MakeLink(TLabel* label, TNotifyEvent onClick)
{
  label->Font()->SetColor(clBlue);
  label->Font()->SetStyle(fsUnderline);
  label->SetCursor(crHandPoint);
  label->OnClick = std::move(onClick);
}

}  // namespace

TInfoForm::TInfoForm(TComponent* owner) : TForm(owner)
{
  SetName("InfoForm");
  SetCaption("Info");
  SetBorderStyle(bsSingle);
  SetBorderIcons(biSystemMenu);
  SetPosition(poOwnerFormCenter);
  // The client width leaves equal margins: the memo runs from 16 to 16 + 515 = 531, and 547 - 531
  // = 16 remain on the right.
  SetClientWidth(547);
  SetClientHeight(300);

  Label1 = MakeLabel(this, "Label1", "Ampwise V1.0", 16, 12);
  Label1->Font()->SetStyle(fsBold);

  Memo = new TMemo(this);
  Memo->SetName("Memo");
  Memo->SetParent(this);
  Memo->SetBounds(16, 36, 515, 150);
  Memo->SetReadOnly(true);
  Memo->Lines()->SetText(InformationText);

  Label5 = MakeLabel(this, "Label5", "Web:", 16, 202);
  Label7 = MakeLabel(this, "Label7", "Contact:", 16, 224);
  Label6 = MakeLabel(this, "Label6", "Report Errors:", 16, 246);
  Label3 = MakeLabel(this, "Label3", WebAddress, 120, 202);
  Label8 = MakeLabel(this, "Label8", ContactAddress, 120, 224);
  Label4 = MakeLabel(this, "Label4", ErrorReportAddress, 120, 246);
  MakeLink(Label3, [this](TObject* sender) { Label3Click(sender); });
  MakeLink(Label8, [this](TObject* sender) { Label8Click(sender); });
  MakeLink(Label4, [this](TObject* sender) { Label4Click(sender); });

  Label2 = MakeLabel(this, "Label2", NoticeText, 16, 276);

  OKButton = new TButton(this);
  OKButton->SetName("OKButton");
  OKButton->SetParent(this);
  // The right edge is 456 + 75 = 531, in line with the memo's.
  OKButton->SetBounds(456, 266, 75, 25);
  OKButton->SetCaption("OK");
  OKButton->SetDefault(true);
  OKButton->SetCancel(true);
  // No click handler is set: the modal result is what ends the dialog.
  OKButton->SetModalResult(mrOk);
  OKButton->SetTabOrder(0);
  SetActiveControl(OKButton);
}

void TInfoForm::Label3Click(TObject* sender) { ShellService().Open(WebAddress); }

void TInfoForm::Label8Click(TObject* sender)
{
  ShellService().Open(std::string("mailto:") + ContactAddress + MailSubject);
}

void TInfoForm::Label4Click(TObject* sender)
{
  ShellService().Open(std::string("mailto:") + ErrorReportAddress + MailSubject);
}

}  // namespace ampwise
