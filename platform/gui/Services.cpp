#include "platform/gui/Services.h"

#include "platform/gui/Forms.h"

namespace ampwise {

namespace {

// Stand-ins before the application object installs Qt's: dialogs cancel, nothing is shown.
class TNoFileDialogs : public IFileDialogService {
public:
  bool Execute(TFileDialogRequest&) override { return false; }
};

class TNoModalForms : public IModalFormService {
public:
  TModalResult ShowModal(TCustomForm& form) override
  {
    form.SetModalResult(mrCancel);
    return mrCancel;
  }
};

class TNoClipboard : public IClipboardService {
public:
  void Clear() override {}
  void SetAsText(const AnsiString&) override {}
  AnsiString AsText() override { return ""; }
  bool HasText() override { return false; }
};

class TNoShell : public IShellService {
public:
  void Open(const std::string&) override {}
};

TNoFileDialogs NoFileDialogs;
TNoModalForms NoModalForms;
TNoClipboard NoClipboard;
TNoShell NoShell;

IFileDialogService* CurrentFileDialogs = &NoFileDialogs;
IModalFormService* CurrentModalForms = &NoModalForms;
IClipboardService* CurrentClipboard = &NoClipboard;
IShellService* CurrentShell = &NoShell;

template <class T>
T* Replace(T*& current, T* service, T& fallback)
{
  T* previous = current;
  current = service ? service : &fallback;
  return previous;
}

}  // namespace

IFileDialogService& FileDialogService() { return *CurrentFileDialogs; }
IModalFormService& ModalFormService() { return *CurrentModalForms; }
IClipboardService& ClipboardService() { return *CurrentClipboard; }
IShellService& ShellService() { return *CurrentShell; }

IFileDialogService* SetFileDialogService(IFileDialogService* service)
{
  return Replace(CurrentFileDialogs, service, static_cast<IFileDialogService&>(NoFileDialogs));
}

IModalFormService* SetModalFormService(IModalFormService* service)
{
  return Replace(CurrentModalForms, service, static_cast<IModalFormService&>(NoModalForms));
}

IClipboardService* SetClipboardService(IClipboardService* service)
{
  return Replace(CurrentClipboard, service, static_cast<IClipboardService&>(NoClipboard));
}

IShellService* SetShellService(IShellService* service)
{
  return Replace(CurrentShell, service, static_cast<IShellService&>(NoShell));
}

TClipboard* Clipboard()
{
  static TClipboard clipboard;
  return &clipboard;
}

}  // namespace ampwise
