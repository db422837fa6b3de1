// A structural check of a document (links, lines, cursor, object references) and a test fixture
// with a loadable text that runs it after every case.
#pragma once

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Streams.h"
#include "richtext/model/WPRtfIO.h"

namespace ampwise {

// Empty when the chain is sound, else what is wrong.
inline std::string CheckChain(TWPRTFText& text, TParagraph* first, bool body)
{
  std::string faults;
  auto fault = [&](const std::string& what) { faults += what + "; "; };
  if (!first) {
    if (body)
      fault("no first paragraph");
    return faults;
  }
  if (first->Prev)
    fault("first paragraph has a predecessor");
  std::set<const TParagraph*> seen;
  int index = 0;
  for (TParagraph* par = first; par; par = par->Next, ++index) {
    if (!seen.insert(par).second) {
      fault("paragraph chain loops");
      break;
    }
    if (par->Next && par->Next->Prev != par)
      fault("paragraph " + std::to_string(index) + " next's prev is wrong");
    if (!par->FirstLine) {
      fault("paragraph " + std::to_string(index) + " without line");
      continue;
    }
    if (par->FirstLine->Prev)
      fault("first line has a predecessor");
    int lines = 0;
    for (TLine* line = par->FirstLine; line; line = line->Next) {
      if (++lines > 100000) {
        fault("line chain loops");
        break;
      }
      if (line->Next && line->Next->Prev != line)
        fault("line next's prev is wrong");
      if (!line->Chars || line->Length >= line->Capacity)
        fault("line length " + std::to_string(line->Length) + " not below capacity " + std::to_string(line->Capacity));
      else if (line->Chars[line->Length] != 0)
        fault("line not zero-terminated");
      if (text.Header().RichMemoryFormat != (line->Attrs != nullptr))
        fault("attribute array does not match the memory format");
      if (line->Attrs && line->Chars)
        for (int i = 0; i < line->Length; ++i) {
          const TAttr& a = line->Attrs[i];
          const unsigned char c = static_cast<unsigned char>(line->Chars[i]);
          if (a.Style.Contains(afsIsObject) && c >= 1 && c <= 3 && !text.ObjReferenceList.Find(static_cast<int>(a.Reference)))
            fault("object character without reference " + std::to_string(a.Reference));
        }
    }
    if (par->Prop.Contains(paprIsTable) && !par->Cell)
      fault("table cell without cell definition");
  }
  return faults;
}

inline std::string CheckModel(TWPRTFText& text)
{
  std::string faults = CheckChain(text, text.FirstPar(), true);
  bool cursorFound = !text.CPPar;
  for (TParagraph* par = text.FirstPar(); par && !cursorFound; par = par->Next)
    if (par == text.CPPar)
      cursorFound = true;
  if (!cursorFound)
    faults += "cursor paragraph not in the chain; ";
  if (text.CPPar) {
    bool lineFound = false;
    for (TLine* line = text.CPPar->FirstLine; line; line = line->Next)
      lineFound |= line == text.CPLine;
    if (!lineFound)
      faults += "cursor line not in the cursor paragraph; ";
    else if (text.CPPosition < 0 || text.CPPosition > text.CPLine->Length)
      faults += "cursor position outside its line; ";
  }
  for (int i = 0; i < text.SpecialTextCount(); ++i)
    if (TWPSpecialTextProperty* item = text.GetSpecialText(i))
      if (item->FirstPar() != text.FirstPar())
        faults += CheckChain(text, item->FirstPar(), false);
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

// A fixture with one text that is checked after every case.
class TModelTest : public ::testing::Test {
protected:
  void TearDown() override
  {
    for (TWPRTFText* t : Checked)
      EXPECT_EQ(CheckModel(*t), "");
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

  TWPRTFTextIo text{nullptr};
  std::vector<TWPRTFText*> Checked{&text};
};

}  // namespace ampwise
