// Fuzz target: the bytes loaded as RTF into a rich-text component, rendered as layout-keeping plain
// text (characters per inch measured and 10), then joined into a second component. The plain text
// holds no zero byte, every line ends with CR LF, no line holds more than 1,000 blanks, and only
// characters of the text appear besides blanks; the text checker passes on the joined document;
// no input may take 10 s.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/OffscreenApplication.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Streams.h"
#include "platform/gui/Forms.h"
#include "richtext/editor/WPRich.h"
#include "richtext/model/WPwrtRTF.h"
#include "tests/support/RichTextChecker.h"

using namespace ampwise;

namespace {

[[noreturn]] void Fail(const char* where, const std::string& what)
{
  std::fprintf(stderr, "%s: %s\n", where, what.c_str());
  std::abort();
}

int64_t VisibleCharacters(TWPRTFTextInput& engine)
{
  int64_t count = 0;
  for (TParagraph* p = engine.FirstPar(); p; p = p->Next)
    for (TLine* l = p->FirstLine; l; l = l->Next)
      for (int i = 0; i < l->Length; ++i)
        count += static_cast<unsigned char>(l->Chars[i]) > 32;
  return count;
}

void CheckPlainText(const std::string& text, int64_t characters, const char* where)
{
  if (text.find('\0') != std::string::npos)
    Fail(where, "a zero byte");
  if (!text.empty() && (text.size() < 2 || text.compare(text.size() - 2, 2, "\r\n") != 0))
    Fail(where, "the last line does not end with CR LF");
  int64_t written = 0;
  int blanks = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char ch = text[i];
    if (ch == '\r') {
      if (i + 1 >= text.size() || text[i + 1] != '\n')
        Fail(where, "CR without LF");
      ++i;
      blanks = 0;
    } else if (ch == '\n') {
      Fail(where, "LF without CR");
    } else if (ch == ' ') {
      if (++blanks > 1000)
        Fail(where, "more than 1,000 blanks in a line");
    } else if (static_cast<unsigned char>(ch) < 32) {
      Fail(where, "a control character");
    } else {
      ++written;
    }
  }
  if (written > characters)
    Fail(where, "more characters than the text holds");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  TApplication& application = OffscreenApplication("fuzz_WPPlainLayout");
  const auto start = std::chrono::steady_clock::now();
  {
    TForm form(nullptr);
    form.SetBounds(0, 0, 520, 320);
    auto* source = new TWPRichText(&form);
    source->SetParent(&form);
    source->SetBounds(0, 0, 500, 300);
    auto* dest = new TWPRichText(&form);
    dest->SetParent(&form);
    dest->SetBounds(0, 0, 500, 300);
    source->SetLoadFormat("RTF");
    TMemoryStream stream;
    stream.WriteBuffer(data, static_cast<int64_t>(size));
    stream.SetPosition(0);
    try {
      source->LoadFromStream(&stream);
    } catch (const Exception&) {
      // A reader may refuse the bytes; what it left must still render.
    }
    source->ReformatAll();
    const int64_t characters = VisibleCharacters(*source->Memo());
    CheckPlainText(source->AsAnsiString(0), characters, "measured characters per inch");
    CheckPlainText(source->AsAnsiString(10), characters, "10 characters per inch");
    try {
      WPCompressRTFText(source, dest, 0, false, 0, 0);
    } catch (const Exception&) {
      // Refused while joining: the destination must be sound all the same.
    }
    if (WPWriterCheckEndOfPar)
      Fail("joining", "the writer hook stays set");
    const std::string problems = testing_support::CheckRichText(*dest->Memo());
    if (!problems.empty())
      Fail("joined document", problems);
  }
  // Widgets freed meanwhile go now, not at the end of the run.
  application.ProcessMessages();
  if (std::chrono::steady_clock::now() - start > std::chrono::seconds(10))
    Fail("time", "over 10 seconds");
  return 0;
}
