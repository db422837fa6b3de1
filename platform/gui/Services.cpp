#include "platform/gui/Services.h"

#include <QString>

#include "platform/core/CodePage.h"
#include "platform/gui/Forms.h"
#include "platform/gui/WidgetBridge.h"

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

// ---- Clipboard formats and their MIME types ----

namespace {

constexpr unsigned FirstRegisteredFormat = 0xC000;

std::vector<AnsiString>& RegisteredFormats()
{
  static std::vector<AnsiString> names;
  return names;
}

std::string_view UpToZero(std::string_view bytes) { return bytes.substr(0, bytes.find('\0')); }

bool IsRtfFormat(unsigned format) { return format == RegisterClipboardFormat("Rich Text Format"); }
bool IsHtmlFormat(unsigned format) { return format == RegisterClipboardFormat("HTML Format"); }

// Formats without a MIME type of their own travel between our processes under this one.
std::string PrivateMimeType(const AnsiString& name) { return "application/x-ampwise-clipboard-" + std::string(name); }

}  // namespace

unsigned RegisterClipboardFormat(const AnsiString& name)
{
  if (name.empty())
    return 0;
  std::vector<AnsiString>& names = RegisteredFormats();
  for (size_t i = 0; i < names.size(); ++i)
    if (SameText(names[i], name))
      return FirstRegisteredFormat + static_cast<unsigned>(i);
  names.push_back(name);
  return FirstRegisteredFormat + static_cast<unsigned>(names.size() - 1);
}

AnsiString ClipboardFormatName(unsigned format)
{
  const std::vector<AnsiString>& names = RegisteredFormats();
  if (format < FirstRegisteredFormat || format - FirstRegisteredFormat >= names.size())
    return AnsiString();
  return names[format - FirstRegisteredFormat];
}

std::string MakeClipboardBlock(std::string_view data)
{
  std::string block(data);
  block.append(4 + 32, '\0');
  return block;
}

std::string_view ClipboardBlockText(std::string_view block) { return UpToZero(block); }

std::vector<TClipboardMime> ClipboardBlockToMime(unsigned format, std::string_view block)
{
  if (IsRtfFormat(format)) {
    const std::string rtf(UpToZero(block));
    return {{"text/rtf", rtf}, {"application/rtf", rtf}};
  }
  if (IsHtmlFormat(format))
    return {{"text/html", std::string(UpToZero(block))}};
  if (format == CF_TEXT) {
    std::string text;
    for (char c : UpToZero(block))
      if (c != '\n' || text.empty() || text.back() != '\r')
        text += c;
      else
        text.back() = '\n';
    return {{"text/plain", AnsiToUtf8(text)}};
  }
  if (format == CF_BITMAP)
    return {{"image/png", std::string(block)}};
  const AnsiString name = ClipboardFormatName(format);
  if (name.empty())
    return {};
  return {{PrivateMimeType(name), std::string(block)}};
}

bool ClipboardMimeToBlock(unsigned format, const std::function<bool(const std::string& type, std::string& bytes)>& offered,
                          std::string& block)
{
  std::string bytes;
  if (IsRtfFormat(format)) {
    for (const char* type : {"text/rtf", "application/rtf", "text/richtext"})
      if (offered(type, bytes)) {
        block = MakeClipboardBlock(UpToZero(bytes));
        return true;
      }
    return false;
  }
  if (IsHtmlFormat(format)) {
    if (!offered("text/html", bytes))
      return false;
    block = MakeClipboardBlock(UpToZero(bytes));
    return true;
  }
  if (format == CF_TEXT) {
    if (!offered("text/plain", bytes))
      return false;
    const std::string_view utf8 = UpToZero(bytes);
    const AnsiString text = FromQString(QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())));
    // The plain-text reader drops LF, so lines of other programs would run together.
    std::string lines;
    lines.reserve(text.size() + text.size() / 8);
    for (size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))
        lines += '\r';
      lines += text[i];
    }
    block = MakeClipboardBlock(lines);
    return true;
  }
  if (format == CF_BITMAP) {
    if (!offered("image/png", bytes))
      return false;
    block = std::move(bytes);
    return true;
  }
  const AnsiString name = ClipboardFormatName(format);
  if (name.empty() || !offered(PrivateMimeType(name), bytes))
    return false;
  block = std::move(bytes);
  return true;
}

TClipboard* Clipboard()
{
  static TClipboard clipboard;
  return &clipboard;
}

}  // namespace ampwise
