// A structural check of a document (links, lines, cursor, object references) and a test fixture
// with a loadable text that runs it after every case.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Streams.h"
#include "richtext/model/WPRtfIO.h"
#include "support/RichTextChecker.h"

namespace ampwise {

// The shared checker, plus what load and save rely on: object characters have their reference
// entry, table cells their cell definition, special texts a sound chain of their own.
inline std::string CheckModel(TWPRTFText& text, bool consecutiveIndexes = true)
{
  testing_support::TRichTextCheckOptions options;
  options.ConsecutiveIndexes = consecutiveIndexes;
  std::string faults = testing_support::CheckRichText(text, options);
  auto checkChain = [&](const TParagraph* first, const std::string& where) {
    int count = 0;
    for (const TParagraph* par = first; par; par = par->Next) {
      if (++count > 10000000) {
        faults += where + ": chain runs in a circle\n";
        return;
      }
      if (par->Next && par->Next->Prev != par)
        faults += where + ": next paragraph does not link back\n";
      if (!par->FirstLine)
        faults += where + ": paragraph without line\n";
      if (par->Prop.Contains(paprIsTable) && !par->Cell)
        faults += where + ": table cell without cell definition\n";
      for (const TLine* line = par->FirstLine; line; line = line->Next) {
        if (!line->Chars || line->Length >= line->Capacity || line->Chars[line->Length] != 0)
          faults += where + ": line length, capacity or terminator wrong\n";
        else if (line->Attrs)
          for (int i = 0; i < line->Length; ++i) {
            const unsigned char c = static_cast<unsigned char>(line->Chars[i]);
            if (line->Attrs[i].Style.Contains(afsIsObject) && c >= 1 && c <= 3 &&
                !text.ObjReferenceList.Find(static_cast<int>(line->Attrs[i].Reference)))
              faults += where + ": object character without its reference entry\n";
          }
      }
    }
  };
  checkChain(text.FirstPar(), "body");
  for (int i = 0; i < text.SpecialTextCount(); ++i)
    if (TWPSpecialTextProperty* item = text.GetSpecialText(i))
      if (item->FirstPar() != text.FirstPar())
        checkChain(item->FirstPar(), "special text " + std::to_string(i));
  return faults;
}

// Plain text of a document: paragraphs separated by "|", lines joined.
inline std::string PlainText(const TWPRTFText& text)
{
  std::string out;
  for (TParagraph* par = text.FirstPar(); par; par = par->Next) {
    if (par != text.FirstPar())
      out += '|';
    for (TLine* line = par->FirstLine; line; line = line->Next)
      out.append(line->Chars, line->Length);
  }
  return out;
}

// Checks a text of a test's own when the scope ends (declare it right after the text).
struct TCheckAtEnd {
  TWPRTFText& Text;
  bool ConsecutiveIndexes = true;
  ~TCheckAtEnd() { EXPECT_EQ(CheckModel(Text, ConsecutiveIndexes), ""); }
};

// A fixture with one text that is checked after every case.
class TModelTest : public ::testing::Test {
protected:
  void TearDown() override
  {
    EXPECT_EQ(CheckModel(text, ConsecutiveIndexes), "");
  }
  // Loads bytes with a format name into the text.
  void Load(TWPRTFTextIo& target, std::string_view bytes, const char* format = "ANSI")
  {
    TMemoryStream stream;
    stream.WriteString(bytes);
    stream.Seek(0, TSeekOrigin::soBeginning);
    target.TextLoadFormat = format;
    target.LoadFromStream(stream);
  }
  std::string Save(TWPRTFTextIo& source, const char* format = "ANSI")
  {
    TMemoryStream stream;
    source.TextSaveFormat = format;
    source.SaveToStream(stream);
    return std::string(stream.Bytes());
  }

  bool ConsecutiveIndexes = true;
  TWPRTFTextIo text{nullptr};
};

}  // namespace ampwise
