// RTF that this library's writer wrote reads into exactly the model it gave before the reader
// learnt the shapes other programs write: the writer files of the reader's fuzz corpus are read
// and dumped (paragraphs, lines, attribute runs, fonts with their charsets, footnotes, numbering
// styles, headers and footers, the load result) and compared with the dumps kept beside the
// fixtures. AMPWISE_WRITE_DUMPS=1 writes the dumps instead (only when the reading is meant to change).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "WPModelCheck.h"
#include "richtext/model/WPwrtRTF.h"
#include "richtext/model/WpReader.h"
#include "support/RichTextDump.h"
#include "support/RtfLoad.h"

namespace ampwise {
namespace {

std::string ReadFile(const std::filesystem::path& path)
{
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string DumpDocument(TWPRTFTextIo& text)
{
  std::string out = "result " + std::to_string(text.LastResult) + "\n";
  for (int i = 0; i < WPFontTableSize; ++i) {
    const TWPFontEntry& font = text.Header().Font(i);
    if (!font.Name.empty())
      out += "font " + std::to_string(i) + " " + font.Name + " charset=" + std::to_string(font.Charset) + "\n";
  }
  for (int i = 0; i < text.NumberStyles().Count(); ++i) {
    const TWPRTFNumberingStyle* s = text.NumberStyles().GetItem(i);
    out += "number " + std::to_string(s->Number) + " group=" + std::to_string(s->Group) + "/" +
           std::to_string(s->LevelInGroup) + " style=" + std::to_string(s->Style) + " b=" + s->TextB +
           " a=" + s->TextA + " font=" + s->Font + " size=" + std::to_string(s->Size) + "\n";
  }
  out += testing_support::DumpRichText(text);
  for (int i = 0; i < text.SpecialTextCount(); ++i)
    if (TWPSpecialTextProperty* item = text.GetSpecialText(i))
      if (item->FirstPar() && item->FirstPar() != text.FirstPar()) {
        out += "special kind=" + std::to_string(item->Kind) + " range=" + std::to_string(item->Range) + "\n";
        for (TParagraph* p = item->FirstPar(); p; p = p->Next)
          for (TLine* l = p->FirstLine; l; l = l->Next)
            out += " \"" + std::string(l->Chars, static_cast<size_t>(l->Length)) + "\"\n";
      }
  for (int n = 1; n <= 64; ++n)
    if (TWPFootnoteData* note = text.FootnoteList.GetData(n))
      out += "footnote " + std::to_string(n) + " " + std::string(1, note->Character) + " nr=" +
             std::to_string(note->Number) + " auto=" + std::to_string(note->AutoNr) + " " + note->Text + "\n";
  return out;
}

// Loads each of the writer's own files (fuzz/corpus/WPRtfReader/written_*) and hands the text to
// `check` with the file's stem, under a trace of its name; at least seven files are there.
template <typename Check>
void ForEachWrittenFile(Check check)
{
  InitWpReaderUnit();
  InitWPwrtRTFUnit();
  const std::filesystem::path corpus = std::filesystem::path(AMPWISE_SOURCE_DIR) / "fuzz/corpus/WPRtfReader";
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("written_", 0) != 0)
      continue;
    SCOPED_TRACE(name);
    ++files;
    TWPRTFTextIo text(nullptr);
    testing_support::LoadRtf(text, ReadFile(entry.path()));
    check(text, entry.path().stem().string());
  }
  EXPECT_GE(files, 7);
}

// The kept dumps and copies; AMPWISE_WRITE_DUMPS set writes them anew instead of comparing.
const std::filesystem::path KeptDir = std::filesystem::path(AMPWISE_TEST_DATA) / "richtext/own_rtf";

void CompareWithKept(const std::string& made, const std::filesystem::path& kept)
{
  if (std::getenv("AMPWISE_WRITE_DUMPS")) {
    std::filesystem::create_directories(kept.parent_path());
    std::ofstream(kept, std::ios::binary) << made;
    return;
  }
  EXPECT_EQ(made, ReadFile(kept));
}

TEST(OwnRtf, WriterFilesReadAsBefore)
{
  ForEachWrittenFile([](TWPRTFTextIo& text, const std::string& stem) {
    EXPECT_EQ(CheckModel(text), "");
    CompareWithKept(DumpDocument(text), KeptDir / (stem + ".dump"));
  });
}

// The writer's own files (one section each) are written again byte for byte as they were written
// when sections were added to the model; the kept copies sit beside the dumps.
TEST(OwnRtf, WriterFilesAreWrittenAsBefore)
{
  ForEachWrittenFile([](TWPRTFTextIo& text, const std::string& stem) {
    TMemoryStream out;
    text.TextSaveFormat = "RTF";
    text.SaveToStream(out);
    CompareWithKept(std::string(out.Bytes()), KeptDir / (stem + ".rewritten.rtf"));
  });
}

}  // namespace
}  // namespace ampwise
