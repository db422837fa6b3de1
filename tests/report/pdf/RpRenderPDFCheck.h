// Checks of the PDF exporter's output shared by its tests and its fuzz target: the cross-reference
// table and stream lengths, objects and content streams by number, a scan of path operators, and
// the real readers (qpdf, mupdf, poppler) run on a written file.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <sys/wait.h>

namespace ampwise::test {

// The byte offsets of the objects by number, read from the cross-reference table; empty with a
// message in `problem` when the trailer or table is damaged.
inline std::map<int, size_t> PdfXRef(std::string_view pdf, std::string* problem = nullptr)
{
  std::map<int, size_t> offsets;
  auto fail = [&](const std::string& text) {
    if (problem)
      *problem = text;
    return std::map<int, size_t>{};
  };
  const size_t start = pdf.rfind("startxref\r\n");
  if (start == std::string_view::npos)
    return fail("no startxref");
  const size_t xref = std::strtoull(std::string(pdf.substr(start + 11, 20)).c_str(), nullptr, 10);
  if (xref >= pdf.size() || pdf.substr(xref, 8) != "xref\r\n0 ")
    return fail("startxref does not point at the table");
  size_t at = xref + 8;
  const size_t lineEnd = pdf.find("\r\n", at);
  if (lineEnd == std::string_view::npos)
    return fail("table truncated");
  const int count = std::atoi(std::string(pdf.substr(at, lineEnd - at)).c_str());
  at = lineEnd + 2;
  if (pdf.substr(at, 20) != "0000000000 65535 f\r\n")
    return fail("bad free entry");
  at += 20;
  for (int n = 1; n < count; ++n, at += 20) {
    if (at + 20 > pdf.size() || pdf.substr(at + 10, 10) != " 00000 n\r\n")
      return fail("bad entry " + std::to_string(n));
    const size_t offset = std::strtoull(std::string(pdf.substr(at, 10)).c_str(), nullptr, 10);
    const std::string head = std::to_string(n) + " 0 obj\r\n";
    if (offset >= pdf.size() || pdf.substr(offset, head.size()) != head)
      return fail("entry " + std::to_string(n) + " does not point at its object");
    offsets[n] = offset;
  }
  const std::string size = "/Size " + std::to_string(count) + "\r\n";
  if (pdf.find(size, xref) == std::string_view::npos)
    return fail("trailer /Size differs from the table");
  return offsets;
}

// The text of object `number` up to its "endobj".
inline std::string PdfObject(std::string_view pdf, int number)
{
  const auto offsets = PdfXRef(pdf);
  const auto it = offsets.find(number);
  if (it == offsets.end())
    return {};
  // An object ends where the next one in the file begins (objects need not stand in number
  // order), the last one where the table begins.
  const size_t start = pdf.rfind("startxref\r\n");
  size_t end = std::strtoull(std::string(pdf.substr(start + 11, 20)).c_str(), nullptr, 10);
  for (const auto& [other, offset] : offsets)
    if (offset > it->second && offset < end)
      end = offset;
  return std::string(pdf.substr(it->second, end - it->second));
}

// The stream data of an object text by its /Length, with `problem` set when the length does not
// end at "endstream" (an end of line may stand between).
inline std::string PdfStream(std::string_view object, std::string* problem = nullptr)
{
  const size_t open = object.find(">>\r\nstream\r\n");
  if (open == std::string_view::npos)
    return {};
  const size_t lengthAt = object.find("/Length ");
  if (lengthAt == std::string_view::npos || lengthAt > open) {
    if (problem)
      *problem = "stream without /Length";
    return {};
  }
  const size_t length = std::strtoull(std::string(object.substr(lengthAt + 8, 12)).c_str(), nullptr, 10);
  const size_t data = open + 12;
  if (data + length > object.size()) {
    if (problem)
      *problem = "stream /Length past the object";
    return {};
  }
  std::string_view after = object.substr(data + length);
  if (after.starts_with("\r\n"))
    after.remove_prefix(2);
  if (!after.starts_with("endstream")) {
    if (problem)
      *problem = "stream /Length does not end at endstream";
    return {};
  }
  return std::string(object.substr(data, length));
}

// Empty when every cross-reference entry points at its object and every stream's /Length matches;
// otherwise what is wrong.
inline std::string PdfStructureProblem(std::string_view pdf)
{
  std::string problem;
  // 1.4 only for a document with soft masks.
  const bool masks = pdf.find("/SMask ") != std::string_view::npos;
  if (!pdf.starts_with("%PDF-1.3\r\n") && !(masks && pdf.starts_with("%PDF-1.4\r\n")))
    return "no header";
  const auto offsets = PdfXRef(pdf, &problem);
  if (!problem.empty())
    return problem;
  for (const auto& [number, offset] : offsets) {
    PdfStream(PdfObject(pdf, number), &problem);
    if (!problem.empty())
      return "object " + std::to_string(number) + ": " + problem;
  }
  return {};
}

// Empty when, in a content stream, every path (from "m" or "re") holds only path operators up to
// its painting operator, and no path is left open at a text, image, state-saving operator or the
// end; otherwise the first operator that breaks the rule.
inline std::string PathOperatorProblem(std::string_view content)
{
  static const std::vector<std::string_view> construction = {"m", "l", "c", "v", "y", "h", "re", "W", "W*"};
  static const std::vector<std::string_view> painting = {"S", "s", "f", "F", "f*", "B", "B*", "b", "b*", "n"};
  auto in = [](const std::vector<std::string_view>& list, std::string_view op) {
    for (std::string_view s : list)
      if (s == op)
        return true;
    return false;
  };
  bool inPath = false;
  size_t i = 0;
  while (i < content.size()) {
    const char c = content[i];
    if (c == ' ' || c == '\r' || c == '\n') {
      ++i;
      continue;
    }
    if (c == '%') {
      while (i < content.size() && content[i] != '\n')
        ++i;
      continue;
    }
    if (c == '(') {
      int depth = 0;
      for (; i < content.size(); ++i) {
        if (content[i] == '\\') {
          ++i;
          continue;
        }
        if (content[i] == '(')
          ++depth;
        if (content[i] == ')' && --depth == 0)
          break;
      }
      ++i;
      continue;
    }
    size_t end = i;
    while (end < content.size() && content[end] != ' ' && content[end] != '\r' && content[end] != '\n')
      ++end;
    const std::string_view token = content.substr(i, end - i);
    i = end;
    const char first = token[0];
    if ((first >= '0' && first <= '9') || first == '-' || first == '.' || first == '/' || first == '[' ||
        first == ']')
      continue;  // operands
    if (in(construction, token)) {
      inPath = true;
    } else if (in(painting, token)) {
      inPath = false;
    } else if (inPath) {
      return "\"" + std::string(token) + "\" inside a path";
    }
  }
  return inPath ? "path left open at the end" : "";
}

// Runs a shell command with a time limit; returns its exit status and puts stdout and stderr into
// `output`.
inline int RunCommand(const std::string& command, std::string& output, int seconds = 120)
{
  output.clear();
  const std::string line = "timeout " + std::to_string(seconds) + " " + command + " 2>&1";
  FILE* pipe = popen(line.c_str(), "r");
  if (!pipe)
    return -1;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
    output.append(buffer, n);
  const int status = pclose(pipe);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline bool ToolPresent(const std::string& name)
{
  std::string output;
  return RunCommand("sh -c 'command -v " + name + "'", output, 10) == 0;
}

inline bool InCI() { return std::getenv("CI") != nullptr && *std::getenv("CI") != '\0'; }

}  // namespace ampwise::test

// Skips the test outside CI when a reader is missing; fails it in CI.
#define AMPWISE_REQUIRE_TOOL(name)                                                   \
  do {                                                                               \
    if (!::ampwise::test::ToolPresent(name)) {                                       \
      if (::ampwise::test::InCI())                                                   \
        FAIL() << name << " is missing (scripts/install-deps installs it)";          \
      GTEST_SKIP() << name << " is not installed";                                   \
    }                                                                                \
  } while (0)
