// What the print and printer-setup dialogs are asked and answer: the objects model code hands to
// the core hooks ExecutePrintDialog and ExecutePrinterSetupDialog.
#pragma once

#include <string>

#include "platform/core/Classes.h"
#include "platform/core/DevMode.h"

namespace ampwise {

// What a print dialog is asked and what it answers. Printer and file names are UTF-8.
struct TPrintDialogOptions {
  std::string PrinterName;        // in: the printer to preselect ("" the default); out: chosen
  bool PrintToFileEnabled = true; // the print-to-file choice is offered
  bool PrintToFile = false;       // in and out
  std::string OutputFileName;     // out when PrintToFile
  bool PageNumbersEnabled = false;
  bool PageRange = false;         // out: pages FromPage..ToPage rather than all
  int MinPage = 1;
  int MaxPage = 1;
  int FromPage = 1;
  int ToPage = 1;
  int Copies = 1;
  bool Collate = false;
};

// The `dialog` object of the core print-dialog hook.
class TPrintDialogRequest : public TObject, public TPrintDialogOptions {
public:
  AnsiString ClassName() const override { return "TPrintDialogRequest"; }
};

// What the printer-setup dialog is given and gives back: a printer and its device settings.
struct TPrinterSetupOptions {
  std::string PrinterName;  // in: the current printer; out: chosen
  TDevMode DevMode;         // in and out
  // In: the pages are laid out already (printing from a preview), so the paper and orientation are
  // shown as this text and not offered: a choice there would not reach the printed pages.
  std::string FixedPaper;
};

// The `dialog` object of the core printer-setup hook.
class TPrinterSetupRequest : public TObject, public TPrinterSetupOptions {
public:
  AnsiString ClassName() const override { return "TPrinterSetupRequest"; }
};

}  // namespace ampwise
