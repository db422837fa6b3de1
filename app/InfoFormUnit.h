// TInfoForm: the information dialog of the "Info..." command.
#pragma once

#include "platform/gui/BasicControls.h"
#include "platform/gui/DialogControls.h"
#include "platform/gui/Forms.h"

namespace ampwise {

// The program's name and version, a short description and the project's addresses. The three link
// labels (blue, underlined, hand cursor) open their targets through the shell service: the web
// address, and a mail to the contact or the error-report address with a subject naming the program.
class TInfoForm : public TForm {
public:
  explicit TInfoForm(TComponent* owner);
  AnsiString ClassName() const override { return "TInfoForm"; }

  TLabel* Label1;  // name and version
  TMemo* Memo;
  TLabel* Label5;  // "Web:"
  TLabel* Label7;  // "Contact:"
  TLabel* Label6;  // "Report Errors:"
  TLabel* Label3;  // web address
  TLabel* Label8;  // contact address
  TLabel* Label4;  // error-report address
  TLabel* Label2;  // notice line
  // Closes the dialog; Enter and Escape press it, and it has the focus when the dialog opens.
  TButton* OKButton;

  void Label3Click(TObject* sender);
  void Label8Click(TObject* sender);
  void Label4Click(TObject* sender);
};

}  // namespace ampwise
