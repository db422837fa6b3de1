/*
 * Passes a dialog component's settings to the file-dialog service as a request and takes the
 * chosen name and filter entry back from it. For a save dialog the result then goes through
 * ChooseSaveName, which settles the extension and the entry against the filter string. The helpers
 * parse that string on the fly with string views, which are good only as long as the filter they
 * point into.
 */
#include "platform/gui/FileDialogs.h"

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <string_view>
#include <vector>

#include "platform/core/AnsiString.h"

namespace ampwise {

namespace {

bool StartInCurrent = false;

std::string CurrentDirectory()
{
  // A failing getcwd, for instance on a path longer than the buffer, gives an empty string, which
  // leaves the request without an initial directory.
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
  // The service works on the request, so a cancelled dialog leaves FFileName and FFilterIndex as
  // they were.
  if (!FileDialogService().Execute(request))
    return false;
  FFileName = request.FileName;
  FFilterIndex = request.FilterIndex;
  if (FKind == TFileDialogRequest::fdSave) {
    TSaveChoice choice = ChooseSaveName(FFilter, FFilterIndex, FFileName, FDefaultExt);
    FFileName = std::move(choice.FileName);
    FFilterIndex = choice.FilterIndex;
  }
  return true;
}

namespace {

// The patterns of entry `filterIndex` (1-based) of a filter; none when there is no such entry.
std::vector<std::string_view> FilterPatterns(std::string_view filter, int filterIndex)
{
  // Entries alternate description and pattern list: the list of entry n is field 2n - 1 (0-based).
  std::vector<std::string_view> patterns;
  if (filterIndex < 1)
    return patterns;
  std::string_view rest = filter;
  for (int field = 0;; ++field) {
    const size_t bar = rest.find('|');
    // In "Text|*.txt|All|*.*" entry 2 is field 3, "*.*". The last field needs no closing bar,
    // since substr with npos runs to the end.
    if (field == 2 * filterIndex - 1) {
      std::string_view list = rest.substr(0, bar);
      for (;;) {
        const size_t semicolon = list.find(';');
        patterns.push_back(list.substr(0, semicolon));
        if (semicolon == std::string_view::npos)
          break;
        list.remove_prefix(semicolon + 1);
      }
      return patterns;
    }
    if (bar == std::string_view::npos)
      return patterns;
    rest.remove_prefix(bar + 1);
  }
}

// "ext" of a plain "*.ext" pattern, else empty.
std::string_view PlainExtension(std::string_view pattern)
{
  if (pattern.size() <= 2 || pattern.substr(0, 2) != "*.")
    return {};
  const std::string_view extension = pattern.substr(2);
  // Patterns such as "*.*" or "*.tar.gz" are not plain, because what follows "*." holds a wildcard
  // or another dot.
  return extension.find_first_of("*?;. ") == std::string_view::npos ? extension : std::string_view();
}

// The text after the last "." of the path's last component; empty when it has none.
std::string_view ExtensionOf(std::string_view path)
{
  // Dots in directory names do not count: "/a.b/c" has no extension, and neither has "c.", whose
  // text after the dot is empty.
  const size_t slash = path.find_last_of('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const size_t dot = name.find_last_of('.');
  return dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
}

bool Lists(std::string_view filter, int filterIndex, std::string_view extension)
{
  for (std::string_view pattern : FilterPatterns(filter, filterIndex))
    if (const std::string_view plain = PlainExtension(pattern); !plain.empty() && SameText(plain, extension))
      return true;
  return false;
}

}  // namespace

AnsiString DefaultExtensionFor(const AnsiString& filter, int filterIndex, const AnsiString& defaultExt)
{
  const std::vector<std::string_view> patterns = FilterPatterns(filter, filterIndex);
  // Only the first pattern decides: "*.jpg;*.png" gives "jpg", while "*.*;*.png" falls back to
  // defaultExt.
  if (!patterns.empty())
    if (const std::string_view extension = PlainExtension(patterns.front()); !extension.empty())
      return AnsiString(extension);
  return defaultExt;
}

int FilterIndexOfExtension(const AnsiString& filter, const std::string& path)
{
  const std::string_view extension = ExtensionOf(path);
  if (extension.empty())
    return 0;
  // Two fields make an entry: three bars are four fields and two entries. A last description
  // without patterns is rounded away, and an empty filter gives 0.
  const int entries = static_cast<int>(std::count(filter.begin(), filter.end(), '|') + 1) / 2;
  for (int index = 1; index <= entries; ++index)
    if (Lists(filter, index, extension))
      return index;
  return 0;
}

TSaveChoice ChooseSaveName(const AnsiString& filter, int filterIndex, const std::string& path,
                           const AnsiString& defaultExt)
{
  const std::string_view extension = ExtensionOf(path);
  // With "Text|*.txt|Image|*.png" and entry 1, "a.png" moves to entry 2, "a" becomes "a.txt", and
  // "a.bin" stays as it is with entry 1.
  if (!extension.empty() && !Lists(filter, filterIndex, extension))
    if (const int other = FilterIndexOfExtension(filter, path); other > 0)
      return {path, other};
  return {WithDefaultExtension(path, DefaultExtensionFor(filter, filterIndex, defaultExt)), filterIndex};
}

std::string WithDefaultExtension(const std::string& path, const AnsiString& extension)
{
  if (extension.empty() || path.empty() || path.back() == '/')
    return path;
  const size_t slash = path.find_last_of('/');
  const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  // Any dot in the last component counts, even a leading or final one: ".rc" and "name." stay
  // unchanged, while "/a.b/c" with "txt" becomes "/a.b/c.txt".
  if (path.find('.', nameStart) != std::string::npos)
    return path;
  return path + "." + extension;
}

// The kind is all that sets a save dialog apart: the inherited Execute passes it to the service
// and settles the name because of it.
TSaveDialog::TSaveDialog(TComponent* owner) : TOpenDialog(owner) { FKind = TFileDialogRequest::fdSave; }

}  // namespace ampwise
