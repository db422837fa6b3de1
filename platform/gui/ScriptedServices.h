// Scripted doubles of the desktop services: each installs itself while alive, records what was shown
// and answers from a queue (cancel when the queue is empty), and restores the previous service when
// destroyed. The message box double is the core hooks' TScriptedMessageBox.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/gui/Services.h"

namespace ampwise {

class TScriptedFileDialogs : public IFileDialogService {
public:
  TScriptedFileDialogs();
  ~TScriptedFileDialogs() override;
  TScriptedFileDialogs(const TScriptedFileDialogs&) = delete;
  TScriptedFileDialogs& operator=(const TScriptedFileDialogs&) = delete;

  // The next dialog returns this file (taken as given) with the filter index, if not 0.
  void Answer(const std::string& fileName, int filterIndex = 0);
  void Cancel();
  // Every request as it was when shown.
  const std::vector<TFileDialogRequest>& Shown() const { return FShown; }

  bool Execute(TFileDialogRequest& request) override;

private:
  struct Reply {
    bool Ok;
    std::string FileName;
    int FilterIndex;
  };
  IFileDialogService* FPrevious;
  std::deque<Reply> FReplies;
  std::vector<TFileDialogRequest> FShown;
};

class TScriptedModalForms : public IModalFormService {
public:
  // What was shown: the form's class, name and caption at the time.
  struct Record {
    AnsiString ClassName;
    AnsiString Name;
    AnsiString Caption;
  };

  TScriptedModalForms();
  ~TScriptedModalForms() override;
  TScriptedModalForms(const TScriptedModalForms&) = delete;
  TScriptedModalForms& operator=(const TScriptedModalForms&) = delete;

  void Answer(TModalResult result);
  // The next form shown is handed to `act` (to choose in it as a user would); its result is the
  // form's modal result.
  void Answer(std::function<TModalResult(TCustomForm& form)> act);
  const std::vector<Record>& Shown() const { return FShown; }

  TModalResult ShowModal(TCustomForm& form) override;

private:
  IModalFormService* FPrevious;
  std::deque<std::function<TModalResult(TCustomForm&)>> FReplies;
  std::vector<Record> FShown;
};

// An in-memory clipboard of blocks by format.
class TScriptedClipboard : public IClipboardService {
public:
  TScriptedClipboard();
  ~TScriptedClipboard() override;
  TScriptedClipboard(const TScriptedClipboard&) = delete;
  TScriptedClipboard& operator=(const TScriptedClipboard&) = delete;

  // Every text put on the clipboard with SetAsText, in order; Clear() records nothing.
  const std::vector<AnsiString>& Written() const { return FWritten; }
  int ClearCount() const { return FClearCount; }
  // The blocks held, by format.
  const std::map<unsigned, std::string>& Blocks() const { return FBlocks; }
  // Puts what another program offers on the clipboard (replacing its contents), as the X clipboard
  // would hand it over: MIME types with their bytes, converted when a format is read.
  void Offer(std::vector<TClipboardMime> offers);

  void Clear() override;
  void SetAsText(const AnsiString& text) override;
  AnsiString AsText() override;
  bool HasText() override;
  void SetBlock(unsigned format, std::string block) override;
  bool GetBlock(unsigned format, std::string& block) override;

private:
  IClipboardService* FPrevious;
  std::map<unsigned, std::string> FBlocks;
  std::vector<TClipboardMime> FOffers;
  std::vector<AnsiString> FWritten;
  int FClearCount = 0;
};

class TScriptedShell : public IShellService {
public:
  TScriptedShell();
  ~TScriptedShell() override;
  TScriptedShell(const TScriptedShell&) = delete;
  TScriptedShell& operator=(const TScriptedShell&) = delete;

  const std::vector<std::string>& Opened() const { return FOpened; }
  void Open(const std::string& target) override;
  // Records the path; while failing is set, the failure is reported at once.
  void OpenWatched(const std::string& path, std::function<void()> onFailure) override;
  void SetFailing(bool value) { FFailing = value; }

private:
  IShellService* FPrevious;
  std::vector<std::string> FOpened;
  bool FFailing = false;
};

// Answers the core print-dialog hook.
class TScriptedPrintDialog {
public:
  TScriptedPrintDialog();
  ~TScriptedPrintDialog();
  TScriptedPrintDialog(const TScriptedPrintDialog&) = delete;
  TScriptedPrintDialog& operator=(const TScriptedPrintDialog&) = delete;

  // The next dialog confirms with this printer; a non-empty file name chooses print-to-file.
  void Answer(const std::string& printerName, const std::string& outputFileName = "");
  // The next dialog is handed to `act`, which fills the choices and returns whether it confirms.
  void Answer(std::function<bool(TPrintDialogRequest& request)> act);
  void Cancel();
  const std::vector<TPrintDialogOptions>& Shown() const { return FShown; }

private:
  bool Execute(TObject& dialog);

  std::function<bool(TObject&)> FPrevious;
  std::deque<std::function<bool(TPrintDialogRequest&)>> FReplies;
  std::vector<TPrintDialogOptions> FShown;
};

// Answers the core printer-setup hook.
class TScriptedPrinterSetup {
public:
  TScriptedPrinterSetup();
  ~TScriptedPrinterSetup();
  TScriptedPrinterSetup(const TScriptedPrinterSetup&) = delete;
  TScriptedPrinterSetup& operator=(const TScriptedPrinterSetup&) = delete;

  // The next dialog confirms with this printer and these settings.
  void Answer(const std::string& printerName, const TDevMode& devMode);
  void Cancel();
  const std::vector<TPrinterSetupOptions>& Shown() const { return FShown; }

private:
  bool Execute(TObject& dialog);

  struct Reply {
    bool Ok;
    std::string PrinterName;
    TDevMode DevMode;
  };
  std::function<bool(TObject&)> FPrevious;
  std::deque<Reply> FReplies;
  std::vector<TPrinterSetupOptions> FShown;
};

}  // namespace ampwise
