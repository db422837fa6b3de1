/*
 * Replaces the desktop services with in-memory versions that a caller scripts beforehand and
 * inspects afterwards. File dialogs, modal forms, clipboard and shell are swapped in through the
 * Set...Service functions, while the two printer dialogs replace function hooks. Queued replies
 * are used first in, first out, one for each dialog or form shown, so they must be queued before
 * the code that shows it runs. The clipboard and the shell have no queue: the first holds
 * contents, the second a list of targets and a failure switch.
 */
#include "platform/gui/ScriptedServices.h"

#include "platform/gui/Forms.h"

namespace ampwise {

// --- file dialogs ---

TScriptedFileDialogs::TScriptedFileDialogs() : FPrevious(SetFileDialogService(this)) {}

// Reinstates the service found at construction, so overlapping doubles must be destroyed in
// reverse order or a destroyed one could be left installed.
TScriptedFileDialogs::~TScriptedFileDialogs() { SetFileDialogService(FPrevious); }

void TScriptedFileDialogs::Answer(const std::string& fileName, int filterIndex)
{
  FReplies.push_back({true, fileName, filterIndex});
}

void TScriptedFileDialogs::Cancel() { FReplies.push_back({false, "", 0}); }

bool TScriptedFileDialogs::Execute(TFileDialogRequest& request)
{
  // Copied before the reply is applied, so the record keeps the caller's original file name and
  // filter index.
  FShown.push_back(request);
  if (FReplies.empty())
    return false;
  Reply reply = FReplies.front();
  FReplies.pop_front();
  if (!reply.Ok)
    return false;
  request.FileName = reply.FileName;
  // A reply with index 0 leaves the filter the caller preselected; Answer("a.txt", 2) changes it
  // to 2.
  if (reply.FilterIndex > 0)
    request.FilterIndex = reply.FilterIndex;
  return true;
}

// --- modal forms ---

TScriptedModalForms::TScriptedModalForms() : FPrevious(SetModalFormService(this)) {}

TScriptedModalForms::~TScriptedModalForms() { SetModalFormService(FPrevious); }

void TScriptedModalForms::Answer(TModalResult result)
{
  // Wrapped as an action so that ShowModal handles fixed results and callbacks through one queue.
  FReplies.push_back([result](TCustomForm&) { return result; });
}

void TScriptedModalForms::Answer(std::function<TModalResult(TCustomForm& form)> act)
{
  FReplies.push_back(std::move(act));
}

TModalResult TScriptedModalForms::ShowModal(TCustomForm& form)
{
  // Taken before the action runs, so changes it makes to the caption don't show in the record.
  FShown.push_back({form.ClassName(), form.Name(), form.Caption()});
  TModalResult result = mrCancel;
  if (!FReplies.empty()) {
    // The action leaves the queue before it runs, so a form it shows in turn takes the next reply
    // and not this one again.
    auto act = std::move(FReplies.front());
    FReplies.pop_front();
    result = act(form);
  }
  // Overwrites a modal result the action may have set on the form itself; the returned value
  // counts.
  form.SetModalResult(result);
  return result;
}

// --- clipboard ---

TScriptedClipboard::TScriptedClipboard() : FPrevious(SetClipboardService(this)) {}

TScriptedClipboard::~TScriptedClipboard() { SetClipboardService(FPrevious); }

void TScriptedClipboard::Clear()
{
  ++FClearCount;
  FBlocks.clear();
  FOffers.clear();
}

void TScriptedClipboard::SetAsText(const AnsiString& text)
{
  FWritten.push_back(text);
  // New text replaces the whole contents, including blocks in other formats, whereas SetBlock
  // keeps the other formats and replaces only its own.
  FBlocks.clear();
  FOffers.clear();
  FBlocks[CF_TEXT] = MakeClipboardBlock(text);
}

AnsiString TScriptedClipboard::AsText()
{
  std::string block;
  return GetBlock(CF_TEXT, block) ? AnsiString(ClipboardBlockText(block)) : AnsiString();
}

bool TScriptedClipboard::HasText() { return HasFormat(CF_TEXT); }

void TScriptedClipboard::SetBlock(unsigned format, std::string block)
{
  // Blocks and offers are never held together: GetBlock looks only at the offers while there are
  // some, so a block stored beside them would stay hidden.
  FOffers.clear();
  FBlocks[format] = std::move(block);
}

bool TScriptedClipboard::GetBlock(unsigned format, std::string& block)
{
  if (!FOffers.empty()) {
    // The conversion asks for MIME types through this callback; when a type was offered twice, the
    // first offer wins.
    return ClipboardMimeToBlock(format, [this](const std::string& type, std::string& bytes) {
      for (const TClipboardMime& offer : FOffers)
        if (offer.Type == type) {
          bytes = offer.Bytes;
          return true;
        }
      return false;
    }, block);
  }
  const auto found = FBlocks.find(format);
  if (found == FBlocks.end())
    return false;
  block = found->second;
  return true;
}

void TScriptedClipboard::Offer(std::vector<TClipboardMime> offers)
{
  FBlocks.clear();
  FOffers = std::move(offers);
}

// --- shell ---

TScriptedShell::TScriptedShell() : FPrevious(SetShellService(this)) {}

TScriptedShell::~TScriptedShell() { SetShellService(FPrevious); }

void TScriptedShell::Open(const std::string& target) { FOpened.push_back(target); }

void TScriptedShell::OpenWatched(const std::string& path, std::function<void()> onFailure)
{
  // Recorded even when the opening is set to fail; onFailure then runs inside this call, before it
  // returns.
  FOpened.push_back(path);
  if (FFailing && onFailure)
    onFailure();
}

// --- print dialog ---

TScriptedPrintDialog::TScriptedPrintDialog() : FPrevious(Hooks().PrintDialog)
{
  // The hook captures this object's address, so the destructor has to put the previous hook back
  // before the object is gone.
  Hooks().PrintDialog = [this](TObject& dialog) { return Execute(dialog); };
}

TScriptedPrintDialog::~TScriptedPrintDialog() { Hooks().PrintDialog = FPrevious; }

void TScriptedPrintDialog::Answer(const std::string& printerName, const std::string& outputFileName)
{
  // Captures copies of the strings because the reply runs later, when the dialog is shown.
  // Answer("P1") gives PrintToFile false; Answer("P1", "out.ps") gives true with that file name.
  FReplies.push_back([printerName, outputFileName](TPrintDialogRequest& request) {
    request.PrinterName = printerName;
    request.PrintToFile = !outputFileName.empty();
    request.OutputFileName = outputFileName;
    return true;
  });
}

void TScriptedPrintDialog::Answer(std::function<bool(TPrintDialogRequest& request)> act)
{
  FReplies.push_back(std::move(act));
}

void TScriptedPrintDialog::Cancel()
{
  FReplies.push_back([](TPrintDialogRequest&) { return false; });
}

bool TScriptedPrintDialog::Execute(TObject& dialog)
{
  // The hook passes a plain TObject; one of another type counts as cancelled, is not recorded and
  // uses up no reply.
  auto* request = dynamic_cast<TPrintDialogRequest*>(&dialog);
  if (!request)
    return false;
  FShown.push_back(*request);
  if (FReplies.empty())
    return false;
  auto act = std::move(FReplies.front());
  FReplies.pop_front();
  return act(*request);
}

// --- printer setup ---

TScriptedPrinterSetup::TScriptedPrinterSetup() : FPrevious(Hooks().PrinterSetupDialog)
{
  Hooks().PrinterSetupDialog = [this](TObject& dialog) { return Execute(dialog); };
}

TScriptedPrinterSetup::~TScriptedPrinterSetup() { Hooks().PrinterSetupDialog = FPrevious; }

void TScriptedPrinterSetup::Answer(const std::string& printerName, const TDevMode& devMode)
{
  FReplies.push_back({true, printerName, devMode});
}

void TScriptedPrinterSetup::Cancel() { FReplies.push_back({false, "", {}}); }

bool TScriptedPrinterSetup::Execute(TObject& dialog)
{
  auto* request = dynamic_cast<TPrinterSetupRequest*>(&dialog);
  if (!request)
    return false;
  FShown.push_back(*request);
  if (FReplies.empty())
    return false;
  // Copied out because pop_front destroys the queued element.
  Reply reply = FReplies.front();
  FReplies.pop_front();
  if (!reply.Ok)
    return false;
  request->PrinterName = reply.PrinterName;
  request->DevMode = reply.DevMode;
  return true;
}

}  // namespace ampwise
