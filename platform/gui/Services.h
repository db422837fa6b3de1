// Desktop services behind interfaces (file dialogs, modal forms, clipboard, shell, print dialogs),
// with the current implementation of each: Qt's once the application object runs, a scripted double
// in tests, a cancelling stand-in before either.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/AnsiString.h"
#include "platform/core/Classes.h"
#include "platform/core/DevMode.h"
#include "platform/core/Hooks.h"
#include "platform/core/PrintDialogRequests.h"

namespace ampwise {

class TCustomForm;
class TGraphic;
class TPicture;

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

// Clipboard formats by number: the predefined ones the programs use, and named formats registered
// in the process.
constexpr unsigned CF_TEXT = 1;
constexpr unsigned CF_BITMAP = 2;
constexpr unsigned CF_METAFILEPICT = 3;
constexpr unsigned CF_ENHMETAFILE = 14;
// The number of a named format: 0xC000 and up, the same for names equal ignoring case; 0 for an
// empty name.
unsigned RegisterClipboardFormat(const AnsiString& name);
// The name a format was registered with; empty for predefined and unknown numbers.
AnsiString ClipboardFormatName(unsigned format);

// A block as the programs place it: the data, four zero bytes, and 32 zero bytes more.
std::string MakeClipboardBlock(std::string_view data);
// A block's bytes up to its first zero byte (all of them without one).
std::string_view ClipboardBlockText(std::string_view block);

// Data of one MIME type, as other programs see the clipboard.
struct TClipboardMime {
  std::string Type;
  std::string Bytes;
  bool operator==(const TClipboardMime&) const = default;
};
// What a block offers to other programs: "Rich Text Format" as text/rtf and application/rtf, CF_TEXT
// as text/plain in UTF-8 with LF line ends, "HTML Format" as text/html (each of them the bytes up to
// the first zero byte), CF_BITMAP (PNG bytes) as image/png, any other registered format unchanged
// under a private type of its name; nothing for other predefined formats.
std::vector<TClipboardMime> ClipboardBlockToMime(unsigned format, std::string_view block);
// The block of `format` made from what another program offers; `offered` gives the bytes of a type
// or answers false when that type is not offered. RTF is taken from text/rtf, application/rtf or
// text/richtext, up to the first zero byte; CF_TEXT from text/plain up to the first zero byte,
// converted to the code page (characters it cannot hold dropped), its line ends as they came. False
// when nothing offered gives the format.
bool ClipboardMimeToBlock(unsigned format, const std::function<bool(const std::string& type, std::string& bytes)>& offered,
                          std::string& block);

// The class library's own formats, registered by name on first use: a component in the component
// stream's layout (signature, the component and its children), and a picture as its graphic's class
// name, a zero byte and the graphic's bytes.
unsigned ComponentClipboardFormat();
unsigned PictureClipboardFormat();
// The block of the picture format for a graphic.
std::string PictureClipboardBlock(const TGraphic& graphic);

// The clipboard. Text is ANSI code-page bytes; characters the code page cannot hold are dropped
// when reading. Blocks are kept by format in the layout of MakeClipboardBlock (text formats) or as
// their bytes (pictures, components); inside the process a block reads back as it was placed.
class IClipboardService {
public:
  virtual ~IClipboardService() = default;
  // Empties the clipboard of every format.
  virtual void Clear() = 0;
  // Replaces the clipboard's contents by the text as CF_TEXT.
  virtual void SetAsText(const AnsiString& text) = 0;
  virtual AnsiString AsText() = 0;
  virtual bool HasText() = 0;
  // Places a block beside the formats placed since the last Clear (replacing one of its format).
  virtual void SetBlock(unsigned format, std::string block) {}
  // False when the clipboard holds nothing of the format.
  virtual bool GetBlock(unsigned format, std::string& block) { return false; }
  virtual bool HasFormat(unsigned format)
  {
    std::string block;
    return GetBlock(format, block);
  }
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
  bool HasFormat(unsigned format) { return ClipboardService().HasFormat(format); }
};
TClipboard* Clipboard();

// Empties the clipboard and places the component (with its children) in the component format;
// false when it cannot be written.
bool CopyComponentToClipboard(TComponent* component);
// A new component (without owner) read from the clipboard's component format; nil when the clipboard
// holds none. Bad data raises the component reader's errors and creates nothing.
std::unique_ptr<TComponent> ReadComponentFromClipboard();
// Fills the picture from the clipboard: the picture format, else CF_BITMAP (PNG bytes), else
// CF_ENHMETAFILE or CF_METAFILEPICT (metafile bytes). False, the picture untouched, when none of them
// is there; data that is no picture raises EInvalidGraphic.
bool ReadPictureFromClipboard(TPicture& picture);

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
