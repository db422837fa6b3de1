// Fuzz target: the RTF reader. The bytes are loaded as "RTF" into an empty text, at the cursor of a
// text that holds a paragraph, and as a merge text (a separate chain read in merge mode). The
// model checker must pass; what the empty text read must write as RTF, and that RTF must read
// and write back to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/core/Streams.h"
#include "richtext/model/WPRtfIO.h"
#include "richtext/model/WPwrtRTF.h"
#include "richtext/model/WpReader.h"
#include "tests/support/RichTextChecker.h"
#include "tests/support/RichTextDump.h"

using namespace ampwise;

namespace {

void Check(const TWPRTFText& text, const char* where)
{
  const std::string problems = testing_support::CheckRichText(text);
  if (!problems.empty()) {
    std::fprintf(stderr, "%s: %s", where, problems.c_str());
    std::abort();
  }
}

void Load(TWPRTFTextIo& text, std::string_view bytes)
{
  TMemoryStream stream;
  stream.WriteString(bytes);
  stream.SetPosition(0);
  text.TextLoadFormat = "RTF";
  text.LoadFromStream(stream);
}

std::string Save(TWPRTFTextIo& text)
{
  TMemoryStream stream;
  text.TextSaveFormat = "RTF";
  text.SaveToStream(stream);
  if (text.LastResult != ecOK) {
    std::fprintf(stderr, "writing failed with %d\n", text.LastResult);
    std::abort();
  }
  return std::string(stream.Bytes());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  InitWpReaderUnit();
  InitWPwrtRTFUnit();
  WPRegisterReadersAndWriters();
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  TWPRTFTextIo empty(nullptr);
  Load(empty, bytes);
  Check(empty, "empty text");
  const std::string w1 = Save(empty);
  TWPRTFTextIo again(nullptr);
  Load(again, w1);
  Check(again, "writer output");
  const std::string w2 = Save(again);
  if (w1 != w2) {
    size_t at = 0;
    while (at < w1.size() && at < w2.size() && w1[at] == w2[at])
      ++at;
    const size_t from = at > 80 ? at - 80 : 0;
    auto shown = [from](const std::string& s) {
      std::string part = s.substr(from, 240);
      for (char& c : part)
        if (c == '\r' || c == '\n')
          c = '~';
      return part;
    };
    std::fprintf(stderr, "write(read(W1)) differs from W1 at byte %zu\nW1: %s\nW2: %s\n", at, shown(w1).c_str(),
                 shown(w2).c_str());
    std::fprintf(stderr, "read from x:\n%s\nread from W1:\n%s\n", testing_support::DumpRichText(empty).c_str(),
                 testing_support::DumpRichText(again).c_str());
    std::abort();
  }

  TWPRTFTextIo filled(nullptr);
  Load(filled, "{\\rtf1 ab\\par cd}");
  filled.CPPar = filled.FirstPar();
  filled.CPLine = filled.CPPar->FirstLine;
  filled.CPPosition = 1;
  filled.IOSwitches.InsertMode = true;
  Load(filled, bytes);
  Check(filled, "insertion");

  TWPRTFTextIo merged(nullptr);
  TWPRtfReader reader;
  reader.MergeMode = true;
  TMemoryStream stream;
  stream.WriteString(bytes);
  stream.SetPosition(0);
  TParagraph* first = nullptr;
  merged.LoadParTreeFromStreamWithReader(&stream, first, &reader);
  merged.DestroyPar(first);
  return 0;
}
