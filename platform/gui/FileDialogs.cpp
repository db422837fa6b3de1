#include "platform/gui/FileDialogs.h"

#include <unistd.h>

#include <climits>

namespace ampwise {

namespace {

bool StartInCurrent = false;

std::string CurrentDirectory()
{
  char buffer[PATH_MAX];
  return getcwd(buffer, sizeof buffer) ? std::string(buffer) : std::string();
}

}  // namespace

TOpenDialog::TOpenDialog(TComponent* owner) : TComponent(owner) {}

void TOpenDialog::SetStartInCurrentDirectory(bool value) { StartInCurrent = value; }

bool TOpenDialog::StartInCurrentDirectory() { return StartInCurrent; }

bool TOpenDialog::Execute()
{
  TFileDialogRequest request;
  request.Kind = FKind;
  request.Title = FTitle;
  request.Filter = FFilter;
  request.FilterIndex = FFilterIndex;
  request.InitialDir = FInitialDir.empty() && StartInCurrent ? CurrentDirectory() : FInitialDir;
  request.FileName = FFileName;
  request.DefaultExt = FDefaultExt;
  request.Options = FOptions;
  if (!FileDialogService().Execute(request))
    return false;
  FFileName = request.FileName;
  FFilterIndex = request.FilterIndex;
  if (FKind == TFileDialogRequest::fdSave)
    FFileName = WithDefaultExtension(FFileName, DefaultExtensionFor(FFilter, FFilterIndex, FDefaultExt));
  return true;
}

AnsiString DefaultExtensionFor(const AnsiString& filter, int filterIndex, const AnsiString& defaultExt)
{
  // Entries alternate description and pattern: the pattern of entry n is field 2n - 1 (0-based).
  std::string_view rest(filter);
  std::string_view pattern;
  bool found = false;
  for (int field = 0; filterIndex >= 1; ++field) {
    const size_t bar = rest.find('|');
    const std::string_view text = rest.substr(0, bar);
    if (field == 2 * filterIndex - 1) {
      pattern = text;
      found = true;
      break;
    }
    if (bar == std::string_view::npos)
      break;
    rest.remove_prefix(bar + 1);
  }
  if (found && pattern.size() > 2 && pattern.substr(0, 2) == "*.") {
    const std::string_view extension = pattern.substr(2);
    if (extension.find_first_of("*?;. ") == std::string_view::npos)
      return AnsiString(extension);
  }
  return defaultExt;
}

std::string WithDefaultExtension(const std::string& path, const AnsiString& extension)
{
  if (extension.empty() || path.empty() || path.back() == '/')
    return path;
  const size_t slash = path.find_last_of('/');
  const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  if (path.find('.', nameStart) != std::string::npos)
    return path;
  return path + "." + extension;
}

TSaveDialog::TSaveDialog(TComponent* owner) : TOpenDialog(owner) { FKind = TFileDialogRequest::fdSave; }

}  // namespace ampwise
