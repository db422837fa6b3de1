// File names and files, and quoted texts.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

#include "platform/core/SysUtils.h"

namespace ampwise {

namespace {

// Changes only A to Z, whatever the locale; bytes above 127 stay as they are and must match
// exactly.
char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameIgnoringAsciiCase(const std::string& a, const std::string& b)
{
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return AsciiLower(x) == AsciiLower(y); });
}

// Position of the extension's "." or npos.
size_t ExtensionDot(const std::string& path)
{
  const size_t dot = path.rfind('.');
  const size_t slash = path.rfind('/');
  // A dot before the last slash belongs to a folder, so "a.b/c" has no extension. A leading dot
  // does count: ".profile" is all extension.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
    return std::string::npos;
  return dot;
}

}  // namespace

bool FileExists(const std::string& path)
{
  struct stat info;
  // stat follows symbolic links, so a link to a regular file counts; folders and devices do not.
  return !path.empty() && stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The file's modification time in local time, or -1 when it can't be read.
TDateTime FileAge(const std::string& path)
{
  struct stat info;
  if (stat(path.c_str(), &info) != 0)
    return -1;
  struct tm local;
  const time_t seconds = info.st_mtime;
  if (!localtime_r(&seconds, &local))
    return -1;
  // tm_year counts from 1900 and tm_mon from 0. A leap second (60) is taken as 59.
  return EncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday) +
         EncodeTime(local.tm_hour, local.tm_min, std::min(local.tm_sec, 59), 0);
}

std::string ChangeFileExt(const std::string& path, const std::string& extension)
{
  const size_t dot = ExtensionDot(path);
  // The extension is appended as given, so it must bring its own dot; an empty one removes the old
  // extension.
  return (dot == std::string::npos ? path : path.substr(0, dot)) + extension;
}

// Works on the text alone: the path need not exist and symbolic links are not resolved.
// "/a/./b//../c" gives "/a/c".
std::string ExpandFileName(const std::string& path)
{
  std::string full = path;
  if (full.empty() || full[0] != '/') {
    std::vector<char> buffer(4096);
    const std::string cwd = getcwd(buffer.data(), buffer.size()) ? buffer.data() : "";
    full = cwd + "/" + full;
  }
  std::vector<std::string> parts;
  // `full` begins with a slash by now, so the first part starts at 1.
  size_t start = 1;
  while (start <= full.size()) {
    size_t end = full.find('/', start);
    if (end == std::string::npos)
      end = full.size();
    const std::string part = full.substr(start, end - start);
    if (part == "..") {
      // At the root there is nothing to drop, so "/../a" gives "/a".
      if (!parts.empty())
        parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  std::string result;
  for (const std::string& part : parts)
    result += "/" + part;
  // Keeps a trailing slash the caller gave, and gives "/" when no part is left.
  if (result.empty() || (!path.empty() && path.back() == '/'))
    result += "/";
  return result;
}

std::string ExtractFilePath(const std::string& path)
{
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string ExtractFileExt(const std::string& path)
{
  const size_t dot = ExtensionDot(path);
  return dot == std::string::npos ? std::string() : path.substr(dot);
}

bool DeleteFile(const std::string& path) { return unlink(path.c_str()) == 0; }

bool RenameFile(const std::string& oldPath, const std::string& newPath)
{
  // An existing file at the new path is replaced; a move to another file system fails.
  return std::rename(oldPath.c_str(), newPath.c_str()) == 0;
}

// Looks only at the mode bits: true when nobody has write permission, which is not the same as
// whether this process could write. A missing file gives false.
bool FileIsReadOnly(const std::string& path)
{
  struct stat info;
  return stat(path.c_str(), &info) == 0 && (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

std::string FindFileIgnoringCase(const std::string& folder, const std::string& name)
{
  if (name.empty())
    return "";
  const std::string prefix = folder.empty() || folder.back() == '/' ? folder : folder + "/";
  // An exact match wins and saves reading the folder.
  if (FileExists(prefix + name))
    return prefix + name;
  DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
  if (!dir)
    return "";
  std::vector<std::string> matches;
  while (dirent* entry = readdir(dir)) {
    const std::string candidate = entry->d_name;
    if (SameIgnoringAsciiCase(candidate, name) && FileExists(prefix + candidate))
      matches.push_back(candidate);
  }
  closedir(dir);
  if (matches.empty())
    return "";
  // readdir returns entries in no fixed order, so the smallest name by byte value is taken to keep
  // the result repeatable: "A.TXT" before "a.txt".
  return prefix + *std::min_element(matches.begin(), matches.end());
}

AnsiString AnsiQuotedStr(std::string_view text, char quote)
{
  AnsiString result(1, quote);
  for (char c : text) {
    result += c;
    // A quote inside the text is doubled, which AnsiExtractQuotedStr undoes.
    if (c == quote)
      result += c;
  }
  result += quote;
  return result;
}

// `position` must stand on the opening quote; otherwise the result is empty and `position` stays
// put, which tells this case from an empty quoted text. Afterwards it stands just past the closing
// quote, or at the end of the text if there is none. With a single quote as `quote`, 'a''b',c read
// from 0 gives a'b and position 6, the comma.
AnsiString AnsiExtractQuotedStr(std::string_view text, size_t& position, char quote)
{
  if (position >= text.size() || text[position] != quote)
    return "";
  AnsiString result;
  size_t i = position + 1;
  while (i < text.size()) {
    if (text[i] == quote) {
      if (i + 1 < text.size() && text[i + 1] == quote) {
        result += quote;
        i += 2;
        continue;
      }
      ++i;
      break;
    }
    result += text[i++];
  }
  position = i;
  return result;
}

}  // namespace ampwise
