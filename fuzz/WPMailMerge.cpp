// Fuzz target: mail merge with the answers of an application's handler. The bytes up to the first
// zero byte (at most 96) build a small document:
//   '[' x ... ']'  a field named x, followed by its automatic text up to ']'
//   '}'            a field end character
//   '^'            switches automatic characters on and off outside fields
//   '*'            switches bold on and off
//   '|'            ends a paragraph, '#' ends a table cell, '/' ends the row of those cells
// The rest gives the handler's answers in the order it is asked: two bytes of option bits
// (bits 0-10 the continue options; bit 12 answers with another text as the object, bit 13 asks
// for the old field text in its three forms), one length byte and that many bytes of new text.
// A field asked for after the last answer gets an empty answer.
// Checked: the model checker passes after every merge; no line reaches 65,535 characters; every
// insert-point character of the document stays unless a paragraph was allowed to go; with plain
// answers that remove nothing outside their field, a second merge gives the same RTF.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Streams.h"
#include "richtext/model/WPRtfIO.h"
#include "richtext/model/WPwrtRTF.h"
#include "richtext/model/WpReader.h"
#include "tests/support/RichTextChecker.h"

using namespace ampwise;

namespace {

[[noreturn]] void Fail(const std::string& what)
{
  std::fprintf(stderr, "%s\n", what.c_str());
  std::abort();
}

void Check(const TWPRTFText& text, const char* where)
{
  const std::string problems = testing_support::CheckRichText(text);
  if (!problems.empty())
    Fail(std::string(where) + ": " + problems);
  for (const TParagraph* par = text.FirstPar(); par; par = par->Next)
    for (const TLine* line = par->FirstLine; line; line = line->Next)
      if (line->Length >= 65535)
        Fail(std::string(where) + ": a line of " + std::to_string(line->Length) + " characters");
}

std::string Save(TWPRTFTextIo& text)
{
  TMemoryStream stream;
  text.TextSaveFormat = "RTF";
  text.SaveToStream(stream);
  if (text.LastResult != ecOK)
    Fail("writing failed");
  return std::string(stream.Bytes());
}

// Insert-point characters of the document itself (the merged texts are automatic).
int CountInsertpoints(const TWPRTFText& text)
{
  int count = 0;
  for (const TParagraph* par = text.FirstPar(); par; par = par->Next)
    for (const TLine* line = par->FirstLine; line; line = line->Next)
      for (int i = 0; line->Attrs && i < line->Length; ++i)
        if (line->Attrs[i].Style.Contains(afsIsInsertpoint) && !line->Attrs[i].Style.Contains(afsAutomatic))
          ++count;
  return count;
}

void Build(TWPRTFTextIo& text, std::string_view spec)
{
  TParagraph* par = text.FirstPar();
  std::string chars;
  std::vector<TAttr> attrs;
  std::vector<std::string> cellChars;
  std::vector<std::vector<TAttr>> cellAttrs;
  bool automatic = false;
  bool bold = false;
  auto attrOf = [&](bool isAutomatic) {
    TAttr attr = text.ActAttr;
    if (bold)
      attr.Style += afsBold;
    if (isAutomatic)
      attr.Style += afsAutomatic;
    return attr;
  };
  auto put = [&](char ch, const TAttr& attr) {
    const uint8_t c = static_cast<uint8_t>(ch);
    // No object characters without an object, no paragraph ends inside a line.
    chars += c < 32 && c != 9 && c != 10 ? 'x' : ch;
    attrs.push_back(attr);
  };
  auto addPar = [&] {
    attrs.push_back(text.ActAttr);
    TParProps props;
    props.Text = chars;
    props.Attrs = attrs.data();
    text.FastAddText(par, props);
    chars.clear();
    attrs.clear();
  };
  auto addRow = [&] {
    if (cellChars.empty())
      return;
    std::vector<TParProps> props(cellChars.size());
    for (size_t i = 0; i < props.size(); ++i) {
      cellAttrs[i].push_back(text.ActAttr);
      props[i].Text = cellChars[i];
      props[i].Attrs = cellAttrs[i].data();
    }
    text.FastAddTable(par, static_cast<int>(props.size()), props.data());
    cellChars.clear();
    cellAttrs.clear();
  };
  for (size_t i = 0; i < spec.size(); ++i) {
    const char ch = spec[i];
    switch (ch) {
    case '|':
      addRow();
      addPar();
      break;
    case '#':
      cellChars.push_back(chars);
      cellAttrs.push_back(attrs);
      chars.clear();
      attrs.clear();
      break;
    case '/':
      addRow();
      break;
    case '^':
      automatic = !automatic;
      break;
    case '*':
      bold = !bold;
      break;
    case '}': {
      TAttr attr = attrOf(false);
      attr.Style += afsIsInsertpoint;
      chars += static_cast<char>(WPEditFieldEnd);
      attrs.push_back(attr);
      break;
    }
    case '[': {
      const char name = i + 1 < spec.size() ? spec[++i] : 'a';
      TAttr attr = attrOf(false);
      attr.Style += afsIsInsertpoint;
      attr.Reference = static_cast<uint32_t>(text.InsertpointList.Add(std::string(1, name), "cmd", "", 0));
      chars += static_cast<char>(WPEditFieldStart);
      attrs.push_back(attr);
      while (i + 1 < spec.size() && spec[i + 1] != ']')
        put(spec[++i], attrOf(true));
      ++i;  // the ']'
      break;
    }
    default:
      put(ch, attrOf(automatic));
      break;
    }
  }
  if (!cellChars.empty()) {
    cellChars.push_back(chars);
    cellAttrs.push_back(attrs);
    chars.clear();
    attrs.clear();
    addRow();
  }
  addPar();
  text.RenumberIndexes();
}

struct TAnswer {
  uint16_t Bits = 0;
  std::string Text;
};

constexpr uint16_t OptionBits = 0x07FF;
constexpr uint16_t AnswerWithText = 1 << 12;
constexpr uint16_t AskOldText = 1 << 13;

bool Has(uint16_t bits, TWPMailMergeContinueOption option)
{
  return (bits >> static_cast<int>(option)) & 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  InitWpReaderUnit();
  InitWPwrtRTFUnit();
  WPRegisterReadersAndWriters();
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  size_t docEnd = bytes.find('\0');
  if (docEnd == std::string_view::npos)
    docEnd = bytes.size();
  if (docEnd > 96)
    return 0;

  std::vector<TAnswer> answers;
  bool plainAnswers = true;
  bool mayDeleteParagraphs = false;
  for (size_t at = docEnd + 1; at + 3 <= size;) {
    TAnswer answer;
    answer.Bits = static_cast<uint16_t>(data[at] | (data[at + 1] << 8));
    const size_t length = std::min<size_t>(data[at + 2], size - at - 3);
    answer.Text.assign(bytes.substr(at + 3, length));
    at += 3 + length;
    const std::string_view t(answer.Text);
    if (Has(answer.Bits, mmDeleteEmptyParagraph))
      mayDeleteParagraphs = true;
    if (Has(answer.Bits, mmDeleteEmptyParagraph) || Has(answer.Bits, mmDeleteUntilFieldEnd) ||
        Has(answer.Bits, mmMergeAsRTF) || Has(answer.Bits, mmMergeAsHTML) || (answer.Bits & AnswerWithText) ||
        t.substr(0, 5) == "{\\rtf" || t.substr(0, 6) == "<html>")
      plainAnswers = false;
    answers.push_back(std::move(answer));
  }

  TWPRTFTextIo text(nullptr);
  Build(text, bytes.substr(0, docEnd));
  Check(text, "document");
  const int insertpoints = CountInsertpoints(text);

  // One text per answer given as an object (loading into a filled text inserts at its cursor).
  std::vector<std::unique_ptr<TWPRTFTextIo>> others;
  size_t asked = 0;
  text.OnMailMergeGetText = [&](TObject*, const AnsiString&, TWPMMInsertTextContents* contents) {
    if (asked >= answers.size())
      return;
    const TAnswer& answer = answers[asked++];
    if (answer.Bits & AskOldText) {
      contents->GetOldText();
      contents->GetOldIsPlain();
      contents->GetOldRTFText();
    }
    if (answer.Bits & AnswerWithText) {
      TMemoryStream stream;
      stream.WriteString(answer.Text);
      stream.SetPosition(0);
      TWPRTFTextIo& other = *others.emplace_back(std::make_unique<TWPRTFTextIo>(nullptr));
      other.TextLoadFormat = "AUTO";
      try {
        other.LoadFromStream(stream);
      } catch (const EWPIOClassError&) {
        other.Clear();  // a format without a reader (HTML): the text stays empty
      }
      contents->SetObj(&other);
    } else {
      contents->SetStringValue(answer.Text);
    }
    contents->Options = TWPMailMergeContinueOptions::FromBits(answer.Bits & OptionBits);
  };

  text.MergeText();
  Check(text, "merged");
  if (!mayDeleteParagraphs && CountInsertpoints(text) != insertpoints)
    Fail("insert points lost: " + std::to_string(insertpoints) + " before, " +
         std::to_string(CountInsertpoints(text)) + " after");
  if (plainAnswers) {
    const std::string once = Save(text);
    asked = 0;
    text.MergeText();
    Check(text, "merged twice");
    if (Save(text) != once)
      Fail("a second merge with the same answers changed the text:\n" + once + "\n" + Save(text));
  }
  text.MergeTextNoChange("a");
  Check(text, "shown");
  return 0;
}
