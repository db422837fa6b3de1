// Fuzz target: the layout of what the RTF reader makes of the bytes, in rmNormal at 96 ppi and in
// rm1440 (Letter unless the file sets its page). The text checker must pass after each layout; no
// line holds more than 65,531 characters; line tops never decrease (cells of a row share theirs);
// every page has a line; a second ReformatAll changes nothing; GetPageStart walks every page and
// SetPosition lands on a line at sampled places.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Streams.h"
#include "platform/graphics/Canvas.h"
#include "richtext/engine/WPRtfPA.h"
#include "richtext/model/WPwrtRTF.h"
#include "richtext/model/WpReader.h"
#include "tests/support/RichTextChecker.h"

using namespace ampwise;

namespace {

[[noreturn]] void Fail(const char* where, const std::string& what)
{
  std::fprintf(stderr, "%s: %s\n", where, what.c_str());
  std::abort();
}

struct TLineShape {
  std::string Chars;
  int Top, Height, Page;
  uint16_t State;
  bool operator==(const TLineShape&) const = default;
};

std::vector<TLineShape> Shape(const TWPRTFTextPaint& text)
{
  std::vector<TLineShape> out;
  for (const TParagraph* p = text.FirstPar(); p; p = p->Next)
    for (const TLine* l = p->FirstLine; l; l = l->Next)
      out.push_back({std::string(l->Chars, l->Length), l->Top, l->Height, l->Page,
                     static_cast<uint16_t>(l->State.ToBits() & ~1u)});
  return out;
}

void CheckLayout(TWPRTFTextPaint& text, const char* where)
{
  const std::string problems = testing_support::CheckRichText(text);
  if (!problems.empty())
    Fail(where, problems);
  int lastTop = INT32_MIN;
  int lastPage = 0;
  for (const TParagraph* p = text.FirstPar(); p; p = p->Next) {
    const bool rowCell = p->Prop.Contains(paprIsLeftPar) || p->Prop.Contains(paprIsRightPar);
    for (const TLine* l = p->FirstLine; l; l = l->Next) {
      if (l->Length > WPMaxLineChars)
        Fail(where, "line over 65,531 characters");
      if (!rowCell && l->Top < lastTop)
        Fail(where, "a line stands above the one before it");
      if (l->Page > lastPage + 1)
        Fail(where, "a page without lines");
      if (!rowCell)
        lastTop = l->Top;
      lastPage = std::max<int>(lastPage, l->Page);
    }
  }
  const std::vector<TLineShape> first = Shape(text);
  text.ReformatAll();
  if (!(first == Shape(text)))
    Fail(where, "a second full layout changed the lines");
  // Every page start, and the cursor at sampled places.
  TParagraph* par;
  TLine* line;
  int flat;
  for (int n = 0; n <= lastPage + 1; ++n)
    text.GetPageStart(n, par, line, flat);
  for (int place : {0, 1, 7, 100, 5000}) {
    text.SetPosition(place, 0, 0, 0);
    text.SetPosition(0, place, 0, 0);
    text.SetPosition(0, 0, place, place);
    if (!text.CPLine || text.CPPosition > text.CPLine->Length)
      Fail(where, "cursor off its line");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  InitWpReaderUnit();
  InitWPwrtRTFUnit();
  WPRegisterReadersAndWriters();
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  for (TWPScreenResMode mode : {rmNormal, rm1440}) {
    TMeasureCanvas canvas(96);
    TWPRTFTextPaint text(nullptr);
    text.SetScreenResMode(mode);
    text.SetCanvas(&canvas);
    TMemoryStream stream;
    stream.WriteString(bytes);
    stream.SetPosition(0);
    text.TextLoadFormat = "RTF";
    text.LoadFromStream(stream);
    text.UpdateResolution();
    text.ReformatAll();
    CheckLayout(text, mode == rm1440 ? "rm1440" : "rmNormal");
  }
  return 0;
}
