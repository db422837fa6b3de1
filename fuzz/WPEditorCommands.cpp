// Fuzz target: the rich-text component's whole-text commands and its tool-bar dispatch over a text
// read from the input. The first byte picks the command; for the token replacement the next two
// bytes give the lengths (0-3) of the opening and closing markers that follow them; for a dispatch
// row the next byte picks the row. The rest is loaded with its format detected ("AUTO"). The text
// checker must pass after the command; the hyperlink commands may change attributes only (the
// plain text stays); no input may take 10 s.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/OffscreenApplication.h"
#include "fuzz/RichTextFuzz.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Hooks.h"
#include "platform/gui/Application.h"
#include "platform/gui/Forms.h"
#include "platform/gui/ScriptedServices.h"
#include "richtext/editor/WPRich.h"
#include "tests/support/RichTextChecker.h"

using namespace ampwise;
using fuzz::Fail;
using fuzz::PlainText;

namespace {

TApplication& App()
{
  static TApplication& application = OffscreenApplication("fuzz_WPEditorCommands");
  return application;
}

// Rows that open dialogs, print or touch files are left out: they are driven by their own tests.
bool RowAllowed(const TWPIconCommand& row)
{
  switch (row.Group) {
  case 0x300:
    return row.Number != 6 && row.Number != 7;
  case 0x400:
    return false;
  case 0x500:
    return row.Number != 1 && row.Number != 2 && row.Number != 9;
  case 0x800:
    return row.Number != 1;
  default:
    return true;
  }
}

// The cursor into the first table cell; false when the text has none.
bool CursorToFirstCell(TWPCustomRichText& rich)
{
  int position = 0;
  for (TParagraph* par = rich.FirstPar(); par; par = par->Next) {
    if (par->Prop.Contains(paprIsTable)) {
      rich.SetCPPosition(position);
      return true;
    }
    for (TLine* line = par->FirstLine; line; line = line->Next)
      position += line->Length;
    ++position;
  }
  return false;
}

enum Command : uint8_t {
  cmReplaceTokens,
  cmChangeAttrOfWord,
  cmDeleteLeadingSpace,
  cmDeleteTrailingSpace,
  cmDeleteTrailingSpaceAndFields,
  cmDeleteParWithEmptyFields,
  cmQuickSum,
  cmDispatch,
  cmTableOfContents,
  cmCreateHyperlinks,
  cmEnumHyperlinks,
  cmCount
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size == 0)
    return 0;
  App();
  const auto start = std::chrono::steady_clock::now();
  std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  const auto command = static_cast<Command>(data[0] % cmCount);

  // Arguments taken from the bytes after the first.
  std::string open, close;
  const TWPIconCommand* row = nullptr;
  if (command == cmReplaceTokens) {
    if (rest.size() < 2)
      return 0;
    const size_t openLength = static_cast<uint8_t>(rest[0]) % 4;
    const size_t closeLength = static_cast<uint8_t>(rest[1]) % 4;
    rest.remove_prefix(2);
    if (rest.size() < openLength + closeLength)
      return 0;
    open = rest.substr(0, openLength);
    close = rest.substr(openLength, closeLength);
    rest.remove_prefix(openLength + closeLength);
  } else if (command == cmDispatch) {
    if (rest.empty())
      return 0;
    const auto& rows = WPIconCommands();
    row = &rows[static_cast<uint8_t>(rest[0]) % rows.size()];
    rest.remove_prefix(1);
    if (!RowAllowed(*row))
      return 0;
  }

  TScriptedClipboard clipboard;
  TScriptedMessageBox boxes;
  TForm form(nullptr);
  form.SetBounds(0, 0, 520, 420);
  auto* rich = new TWPRichText(&form);
  rich->SetParent(&form);
  rich->SetBounds(0, 0, 500, 400);
  try {
    rich->SetAsString(std::string(rest));
  } catch (const Exception&) {
    // A text the readers refuse is left as far as it was read.
  }
  TWPRTFTextInput& engine = *rich->Memo();
  if (const std::string problems = testing_support::CheckRichText(engine); !problems.empty())
    Fail("load", problems);
  const std::string before = PlainText(engine);

  try {
    switch (command) {
    case cmReplaceTokens:
      rich->ReplaceTokens(open, close);
      break;
    case cmChangeAttrOfWord: {
      // The first word of the text, made bold wherever it stands alone.
      size_t end = 0;
      while (end < before.size() && end < 40 && static_cast<unsigned char>(before[end]) > 33)
        ++end;
      TAttr attr = engine.ActAttr;
      attr.Style = WrtStyle{afsBold};
      rich->ChangeAttrOfWord(before.substr(0, end), attr, TWhatToChange{wtcAddStyle});
      break;
    }
    case cmDeleteLeadingSpace:
      rich->DeleteLeadingSpace();
      break;
    case cmDeleteTrailingSpace:
      (void)rich->DeleteTrailingSpace(false);
      break;
    case cmDeleteTrailingSpaceAndFields:
      (void)rich->DeleteTrailingSpace(true);
      break;
    case cmDeleteParWithEmptyFields:
      rich->DeleteParWithEmptyFields();
      break;
    case cmQuickSum:
      if (CursorToFirstCell(*rich)) {
        rich->SelectThisColumn();
        (void)rich->QuickSum(false);
      }
      break;
    case cmDispatch: {
      rich->SetSelPosLen(0, 3);
      TWpSelNr kind = row->Press ? wptIconSel : wptIconDeSel;
      rich->OnToolBarIconSelection(rich, kind, "Name", static_cast<int>(row->Group), static_cast<int>(row->Number), 0);
      break;
    }
    case cmTableOfContents:
      rich->SetCPPosition(0);
      (void)rich->CreateTableOfContents("TOC", TWPTableOfContentsOptions{wptocDeleteTOCBookmarks}, nullptr, "Contents");
      (void)rich->CreateTableOfContents("TOC", TWPTableOfContentsOptions(), nullptr, "");
      break;
    case cmCreateHyperlinks:
      rich->CreateHyperlinkFromURL();
      break;
    case cmEnumHyperlinks: {
      // Flat positions count one per paragraph end (the plain text here two); each link starts
      // where the one before ended or later.
      const int length = static_cast<int>(before.size());
      int lastEnd = 0;
      rich->EnumHyperlinks([&](const AnsiString&, const AnsiString&, int pos, int len) {
        if (pos < lastEnd || len < 0 || pos + len > length)
          Fail("EnumHyperlinks", "position " + std::to_string(pos) + " length " + std::to_string(len) +
                                     " after " + std::to_string(lastEnd) + " in " + std::to_string(length));
        lastEnd = pos + len;
      });
      break;
    }
    case cmCount:
      break;
    }
  } catch (const Exception&) {
    // A command may refuse the text; the text must still be sound.
  }
  App().ProcessMessages();
  if (const std::string problems = testing_support::CheckRichText(engine); !problems.empty())
    Fail("command", problems);
  if ((command == cmChangeAttrOfWord || command == cmCreateHyperlinks || command == cmEnumHyperlinks) &&
      PlainText(engine) != before)
    Fail("attribute command", "the plain text changed");
  delete rich;
  App().ProcessMessages();
  fuzz::FailAfterTenSeconds(start);
  return 0;
}
