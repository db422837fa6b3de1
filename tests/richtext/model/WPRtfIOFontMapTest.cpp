// Text copied from another document keeps its fonts as that document describes them: name,
// character set, family and pitch, in the target's font table and in the RTF written from it.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "WPModelCheck.h"
#include "richtext/model/WPRtfIO.h"
#include "richtext/model/WpReader.h"
#include "richtext/model/WPwrtRTF.h"
#include "support/RtfLoad.h"

namespace ampwise {
namespace {

using testing_support::LoadRtf;

TEST(WPRtfIOFontMap, AppendedTextKeepsFamilyAndCharset)
{
  InitWpReaderUnit();
  InitWPwrtRTFUnit();
  // A serif face no machine has, so the family is all a reader can fall back by; a name the
  // target holds already without a family; a name it holds with a family of its own.
  TWPRTFTextIo source(nullptr);
  LoadRtf(source,
                    "{\\rtf1\\ansi{\\fonttbl{\\f0\\fswiss Arial;}{\\f1\\froman\\fprq2\\fcharset238 Nonesuch Serif;}"
                    "{\\f2\\fmodern\\fprq1 Plainname;}{\\f3\\fscript Ownfamily;}}"
                    "\\f1 a\\f2 b\\f3 c\\par}");
  TWPRTFTextIo target(nullptr);
  LoadRtf(target, "{\\rtf1\\ansi{\\fonttbl{\\f0\\fswiss Arial;}{\\f1\\fnil Plainname;}{\\f2\\fdecor Ownfamily;}}"
                            "\\f0 x\\f1 y\\f2 z\\par}");
  ASSERT_EQ(target.Header().Font(target.Header().AddFontName("Plainname")).PitchAndFamily, 0);

  target.FastAppendSource = &source;
  target.FastAppendText(source.FirstPar(), nullptr);
  target.FastAppendSource = nullptr;
  ASSERT_EQ(PlainText(target), "xyz|abc|");
  const TLine* appended = target.FirstPar()->Next->FirstLine;
  const struct {
    const char* name;
    int charset;
    uint8_t pitchAndFamily;
  } expected[] = {
      {"Nonesuch Serif", 238, FF_ROMAN | 2},
      {"Plainname", -1, FF_MODERN | 1},
      {"Ownfamily", -1, FF_SCRIPT},  // an entry of its own: the target's keeps its family
  };
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(expected[i].name);
    const TWPFontEntry& font = target.Header().Font(appended->Attrs[i].Font);
    EXPECT_EQ(font.Name, expected[i].name);
    EXPECT_EQ(font.Charset, expected[i].charset);
    EXPECT_EQ(font.PitchAndFamily, expected[i].pitchAndFamily);
  }

  EXPECT_EQ(target.Header().Font(target.FirstPar()->FirstLine->Attrs[2].Font).PitchAndFamily, FF_DECORATIVE);
  // A font of the target's name in another charset is no font of the target's either.
  TWPRTFTextIo cyrillic(nullptr);
  LoadRtf(cyrillic, "{\\rtf1\\ansi{\\fonttbl{\\f0\\fnil\\fcharset204 Plainname;}}\\f0 \\'c0\\par}");
  target.FastAppendSource = &cyrillic;
  target.FastAppendText(cyrillic.FirstPar(), nullptr);
  target.FastAppendSource = nullptr;
  const TParagraph* last = target.FirstPar();
  while (last->Next && last->Next->FirstLine->Length > 0)
    last = last->Next;
  EXPECT_EQ(target.Header().Font(last->FirstLine->Attrs[0].Font).Charset, 204);
  EXPECT_EQ(target.Header().Font(target.FirstPar()->FirstLine->Attrs[1].Font).Charset, -1);

  TMemoryStream stream;
  target.TextSaveFormat = "RTF";
  target.SaveToStream(stream);
  const std::string saved(stream.Bytes());
  EXPECT_NE(saved.find("\\froman\\fprq2\\fcharset238 Nonesuch Serif;"), std::string::npos) << saved.substr(0, 400);
  EXPECT_EQ(CheckModel(target), "");
}

}  // namespace
}  // namespace ampwise
