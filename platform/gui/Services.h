// Desktop services behind interfaces (file dialogs, modal forms, clipboard, shell, print dialogs),
// with the current implementation of each: Qt's once the application object runs, a scripted double
// in tests, a cancelling stand-in before either.
#pragma once

#include <functional>
#include <string>

#include "platform/core/AnsiString.h"
#include "platform/core/Classes.h"
#include "platform/core/DevMode.h"
#include "platform/core/Hooks.h"
#include "platform/core/PrintDialogRequests.h"

namespace ampwise {

class TCustomForm;

// Options of a file dialog (the ofXXX flags of TOpenDialog and TSaveDialog).
enum TOpenOption : uint32_t {
  ofReadOnly = 0x1,
  ofOverwritePrompt = 0x2,
  ofHideReadOnly = 0x4,
  ofNoChangeDir = 0x8,
  ofAllowMultiSelect = 0x200,
  ofPathMustExist = 0x800,
  ofFileMustExist = 0x1000,
  ofCreatePrompt = 0x2000,
  ofNoReadOnlyReturn = 0x8000,
  ofEnableSizing = 0x800000,
};
using TOpenOptions = uint32_t;

// One run of an open or save dialog. Paths are native bytes (UTF-8 on Linux), never converted.
struct TFileDialogRequest {
  enum TKind { fdOpen, fdSave };
  TKind Kind = fdOpen;
  AnsiString Title;       // empty: the dialog's own ("Open", "Save As")
  AnsiString Filter;      // "Files|*.bxq|Templates|*.bxw": description and pattern, alternating
  int FilterIndex = 1;    // 1-based; out: the filter chosen
  std::string InitialDir; // empty: wherever the dialog likes
  std::string FileName;   // in: proposed name; out: the chosen file, absolute
  AnsiString DefaultExt;  // appended (with a dot) to a chosen name without an extension
  TOpenOptions Options = 0;
};

class IFileDialogService {
public:
  virtual ~IFileDialogService() = default;
  // Shows the dialog; true with `request.FileName` (and FilterIndex) set when a file was chosen.
  virtual bool Execute(TFileDialogRequest& request) = 0;
};

class IModalFormService {
public:
  virtual ~IModalFormService() = default;
  // Shows `form` modally and returns its modal result (also left in the form's ModalResult).
  virtual TModalResult ShowModal(TCustomForm& form) = 0;
};

// Plain-text clipboard. Text is ANSI code-page bytes; characters the code page cannot hold are
// dropped when reading.
class IClipboardService {
public:
  virtual ~IClipboardService() = default;
  virtual void Clear() = 0;
  virtual void SetAsText(const AnsiString& text) = 0;
  virtual AnsiString AsText() = 0;
  virtual bool HasText() = 0;
};

class IShellService {
public:
  virtual ~IShellService() = default;
  // Performs the verb "open" on a file name (relative ones against the current directory), a URL
  // or a "mailto:" target. Failures are not reported.
  virtual void Open(const std::string& target) = 0;
  // Opens a file with the desktop's program for it and watches the opener without blocking:
  // `onFailure` runs later, from the message loop, when the opener cannot be started or ends with a
  // status other than 0. An opener that keeps running (a viewer) is not waited for.
  virtual void OpenWatched(const std::string& path, std::function<void()> onFailure)
  {
    (void)onFailure;
    Open(path);
  }
};

// The current implementations. The setters return the previous one, so a double can restore it;
// nullptr reinstates the cancelling stand-in. Not owned.
IFileDialogService& FileDialogService();
IModalFormService& ModalFormService();
IClipboardService& ClipboardService();
IShellService& ShellService();
IFileDialogService* SetFileDialogService(IFileDialogService* service);
IModalFormService* SetModalFormService(IModalFormService* service);
IClipboardService* SetClipboardService(IClipboardService* service);
IShellService* SetShellService(IShellService* service);

// The class library's global clipboard object, reduced to plain text; forwards to ClipboardService.
class TClipboard {
public:
  void Clear() { ClipboardService().Clear(); }
  void SetAsText(const AnsiString& text) { ClipboardService().SetAsText(text); }
  AnsiString AsText() { return ClipboardService().AsText(); }
  bool HasText() { return ClipboardService().HasText(); }
};
TClipboard* Clipboard();

// The Qt implementations, installed by the application object, and the Qt side of the core hooks.
IFileDialogService& QtFileDialogService();
IModalFormService& QtModalFormService();
IClipboardService& QtClipboardService();
IShellService& QtShellService();
TModalResult QtMessageBox(const TMessageBoxRequest& request);
// `dialog` must be a TPrintDialogRequest (TPrinterSetupRequest); anything else is cancelled.
bool QtPrintDialog(TObject& dialog);
bool QtPrinterSetupDialog(TObject& dialog);

}  // namespace ampwise
