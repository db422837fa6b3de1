// Fuzz target: pasting what another program offers into an edit control. The first byte picks the
// MIME type offered (its two low bits: text/rtf, text/plain, text/html, image/png) and the clipboard
// options (the other bits); the rest is the data. It is pasted inside a word, inside a table cell and
// at the end of a small document, each time into a fresh text. The text checker must pass after each
// paste; plain text pasted at the end must arrive as its code-page text with its lines as
// paragraphs; no input may take 10 s.
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <QString>

#include "fuzz/OffscreenApplication.h"
#include "fuzz/RichTextFuzz.h"
#include "platform/core/CodePage.h"
#include "platform/gui/Application.h"
#include "platform/gui/Forms.h"
#include "platform/gui/ScriptedServices.h"
#include "platform/gui/WidgetBridge.h"
#include "richtext/editor/WpWinCtr.h"
#include "richtext/model/WPDefs.h"
#include "tests/support/PictureObject.h"
#include "tests/support/RichTextChecker.h"

using namespace ampwise;
using fuzz::Fail;
using fuzz::PlainText;

namespace {

TApplication& App()
{
  static TApplication& application = []() -> TApplication& {
    TApplication& created = OffscreenApplication("fuzz_WPClipboardPaste");
    // Pasted pictures are inserted as an application's picture objects.
    testing_support::RegisterPictureObject();
    return created;
  }();
  return application;
}

constexpr const char* Document =
    "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 Hello world\\par"
    "\\trowd\\cellx2000\\cellx4000\\intbl abc def\\cell\\intbl xy\\cell\\row\\pard end\\par}";

enum class Place { InsideWord, InsideCell, End };

void PlaceCursor(TWPRTFTextInput& engine, Place place)
{
  engine.ClearSelection();
  TParagraph* par = engine.FirstPar();
  int pos = 3;
  if (place == Place::InsideCell) {
    while (par && !par->Prop.Contains(paprIsTable))
      par = par->Next;
    if (!par)
      Fail("set-up", "the document has no cell");
  } else if (place == Place::End) {
    while (par->Next)
      par = par->Next;
  }
  TLine* line = par->FirstLine;
  if (place == Place::End) {
    while (line->Next)
      line = line->Next;
    pos = line->Length;
  }
  engine.CPPar = par;
  engine.CPLine = line;
  engine.CPPosition = std::min<int>(pos, line->Length);
}

// The code-page text of UTF-8 bytes up to their first zero byte, a lone LF made CR LF; empty when it
// holds bytes the plain-text reader treats as more than characters (controls other than CR LF and
// tab, a lone CR), so that the comparison is left out.
bool ExpectedPlainText(std::string_view utf8, std::string& expected)
{
  utf8 = utf8.substr(0, utf8.find('\0'));
  const AnsiString text = FromQString(QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())));
  expected.clear();
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '\n') {
      if (i == 0 || text[i - 1] != '\r')
        expected += '\r';
    } else if (c == '\r') {
      if (i + 1 >= text.size() || text[i + 1] != '\n')
        return false;
    } else if (c < 32 && c != '\t') {
      return false;
    }
    expected += static_cast<char>(c);
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size == 0)
    return 0;
  App();
  const auto start = std::chrono::steady_clock::now();
  static const char* const types[] = {"text/rtf", "text/plain", "text/html", "image/png"};
  const uint8_t selector = data[0];
  const std::string type = types[selector & 3];
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);

  TWPClipboardOptions options;
  if (selector & 0x04)
    options.Include(wpcoDontAutoAppendSpace);
  if (selector & 0x08) {
    options.Include(wpcoPreserveIndents);
    options.Include(wpcoPreserveBorders);
    options.Include(wpcoPreserveShading);
  }
  // HTML mode runs with the plain-text reader standing in for an HTML reader, which this program
  // does not have.
  const bool html = selector & 0x10;
  if (html)
    options.Include(wpcoPasteHTMLWhenAvailable);
  if (selector & 0x20)
    options.Include(wpcoDontPasteRTF);
  if (selector & 0x40)
    options.Include(wpcoDontPasteANSI);
  const AnsiString htmlReader = DefaultReaderWriter.HTMLReader;
  if (html)
    DefaultReaderWriter.HTMLReader = DefaultReaderWriter.TextReader;

  TScriptedClipboard clipboard;
  TForm form(nullptr);
  form.SetBounds(0, 0, 420, 320);
  for (Place place : {Place::InsideWord, Place::InsideCell, Place::End}) {
    const char* where = place == Place::InsideWord ? "inside a word" : place == Place::InsideCell ? "in a cell" : "at the end";
    auto* edit = new TWPCustomRtfEdit(&form);
    edit->SetParent(&form);
    edit->SetBounds(0, 0, 400, 300);
    edit->SetAsString(Document);
    edit->ClipboardOptions = options;
    TWPRTFTextInput& engine = *edit->Memo();
    PlaceCursor(engine, place);
    const std::string before = PlainText(engine);
    clipboard.Offer({{type, std::string(bytes)}});
    try {
      edit->PasteFromClipboard();
    } catch (const Exception&) {
      // A reader may refuse the data; the text must still be sound.
    }
    const std::string problems = testing_support::CheckRichText(engine);
    if (!problems.empty())
      Fail(where, problems);
    std::string expected;
    if (place == Place::End && type == "text/plain" && !(selector & 0x40) && ExpectedPlainText(bytes, expected) &&
        PlainText(engine) != before + expected)
      Fail(where, "plain text did not arrive as its code-page text");
    delete edit;
  }
  // Widgets freed meanwhile go now, not at the end of the run.
  App().ProcessMessages();
  DefaultReaderWriter.HTMLReader = htmlReader;
  fuzz::FailAfterTenSeconds(start);
  return 0;
}
