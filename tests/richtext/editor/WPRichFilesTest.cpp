// File and stream operations of the rich-text component: the save and open dialogs, the question
// on close, failed saves and loads, the template, the layout-keeping plain text and the joining of
// paragraphs; saved RTF read back by LibreOffice.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/core/Exceptions.h"
#include "platform/core/Hooks.h"
#include "platform/core/SaveFile.h"
#include "platform/core/Streams.h"
#include "platform/gui/ScriptedServices.h"
#include "richtext/editor/EditorHarness.h"
#include "richtext/editor/WPRich.h"
#include "richtext/model/WPwrtRTF.h"

namespace ampwise {
namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path)
{
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void WriteFile(const fs::path& path, const std::string& bytes)
{
  std::ofstream(path, std::ios::binary) << bytes;
}

// A component on the harness form and a fresh folder for its files.
class RichFiles : public testing::Test {
protected:
  RichFiles()
      : Harness([](TComponent* owner) { return new TWPRichText(owner); }, 500, 300),
        Rich(static_cast<TWPRichText&>(Harness.Edit()))
  {
    Dir = fs::temp_directory_path() / ("richfiles-" + std::to_string(::getpid()) + "-" +
                                       testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(Dir);
    fs::create_directories(Dir);
  }
  ~RichFiles() override { fs::remove_all(Dir); }

  // A text typed by the user into a document saved as `fileName`: modified. (Loading a string
  // clears the text, and with it the file name.)
  void Typed(const std::string& text, const std::string& fileName = "")
  {
    Rich.SetAsString(text);
    Rich.SetLastFilename(fileName);
    Rich.SetModified(true);
  }
  std::string Path(const std::string& name) const { return (Dir / name).string(); }

  test::EditorHarness Harness;
  TWPRichText& Rich;
  fs::path Dir;
  TScriptedFileDialogs Dialogs;
  TScriptedMessageBox Boxes;
};

TEST_F(RichFiles, SaveAsAddsTheExtensionOfTheFilterAndNamesTheFile)
{
  struct Case {
    int filterIndex;
    const char* name;
    const char* written;
    const char* startsWith;
  };
  for (const Case& c : {Case{2, "a", "a.TXT", "Hello"}, Case{1, "b", "b.RTF", "{\\rtf"},
                        Case{2, "c.rtf", "c.rtf", "{\\rtf"}}) {
    SCOPED_TRACE(c.name);
    Typed("Hello", Rich.GetLastFilename());
    Dialogs.Answer(Path(c.name), c.filterIndex);
    EXPECT_EQ(Rich.SaveAs(), Path(c.written));
    EXPECT_EQ(Rich.GetLastError(), ecOK);
    EXPECT_EQ(ReadFile(Path(c.written)).rfind(c.startsWith, 0), 0u) << ReadFile(Path(c.written));
    EXPECT_EQ(Rich.GetLastFilename(), Path(c.written));
    EXPECT_FALSE(Rich.GetModified());
  }
  const TFileDialogRequest& shown = Dialogs.Shown().back();
  EXPECT_EQ(shown.Kind, TFileDialogRequest::fdSave);
  EXPECT_EQ(shown.Filter, "RTF files (*.rtf)|*.RTF|Text files (*.txt)|*.TXT|All files (*.*)|*.*");
  EXPECT_EQ(shown.FileName, Path("b.RTF")) << "the last name is proposed whole without a start folder";

  // With a start folder the bare name is proposed; the save format picks the filter.
  Rich.InitialDir = Dir.string();
  Rich.SetSaveFormat("ANSI");
  Dialogs.Cancel();
  EXPECT_EQ(Rich.SaveAs(), "");
  EXPECT_EQ(Rich.GetLastError(), ecUserBreak);
  EXPECT_EQ(Dialogs.Shown().back().FileName, "c.rtf");
  EXPECT_EQ(Dialogs.Shown().back().FilterIndex, 2);
}

// The dialogs offer a format only while its reader (open) or writer (save) is registered, and the
// filter chosen names the format whatever its place in the list.
TEST_F(RichFiles, DialogsOfferOnlyTheFormatsThatCanBeReadOrWritten)
{
  const AnsiString rtf = "RTF files (*.rtf)|*.RTF|", html = "HTML files (*.htm,*.html)|*.HTM;*.HTML|",
                   text = "Text files (*.txt)|*.TXT|", all = "All files (*.*)|*.*";
  struct Case {
    const char* name;
    const char* htmlReader;
    const char* htmlWriter;
    AnsiString openFilter, saveFilter;
    int saveIndex;
    const char* written;
  };
  // A registered class of another name stands in for an HTML reader or writer.
  const Case cases[] = {
      {"none registered", "TWPHTMLReader", "TWPHTMLWriter", rtf + text + all, rtf + text + all, 2, "a.TXT"},
      {"a reader only", "TWPTextReader", "TWPHTMLWriter", rtf + html + text + all, rtf + text + all, 2, "b.TXT"},
      {"reader and writer", "TWPTextReader", "TWPTextWriter", rtf + html + text + all, rtf + html + text + all, 2,
       "c.HTM"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TWPSettingGuard<AnsiString> reader(DefaultReaderWriter.HTMLReader, c.htmlReader);
    TWPSettingGuard<AnsiString> writer(DefaultReaderWriter.HTMLWriter, c.htmlWriter);
    WriteFile(Path("in.rtf"), "{\\rtf1\\ansi In}");
    Dialogs.Answer(Path("in.rtf"));
    EXPECT_TRUE(Rich.Load());
    EXPECT_EQ(Dialogs.Shown().back().Filter, c.openFilter);
    const std::string name = std::string(c.written).substr(0, 1);
    Dialogs.Answer(Path(name), c.saveIndex);
    EXPECT_EQ(Rich.SaveAs(), Path(c.written));
    EXPECT_EQ(Dialogs.Shown().back().Filter, c.saveFilter);
    EXPECT_TRUE(fs::exists(Path(c.written)));
  }
  // The save format's filter is preselected by its place in the list.
  TWPSettingGuard<AnsiString> writer(DefaultReaderWriter.HTMLWriter, "TWPTextWriter");
  for (const auto& [format, index] : {std::pair{"ANSI", 3}, std::pair{"HTML", 2}, std::pair{"RTF", 1}}) {
    Rich.SetSaveFormat(format);
    Dialogs.Cancel();
    Rich.SaveAs();
    EXPECT_EQ(Dialogs.Shown().back().FilterIndex, index) << format;
  }
  TWPSettingGuard<AnsiString> noWriter(DefaultReaderWriter.HTMLWriter, "TWPHTMLWriter");
  Rich.SetSaveFormat("HTML");
  Dialogs.Cancel();
  Rich.SaveAs();
  EXPECT_EQ(Dialogs.Shown().back().FilterIndex, 1) << "a format not offered falls back to RTF";
}

// A binary file (a picture, a zip package, a compound document) is refused whatever its name: the
// load raises, LastError says the file is invalid, and the text, its name and its mark stay.
TEST_F(RichFiles, BinaryFilesAreRefusedAndTheTextStays)
{
  auto bytes = [](const auto& literal) { return std::string(literal, sizeof literal - 1); };
  const std::string png = bytes("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x10");
  const std::string zip = bytes("PK\x03\x04\x14\0\x06\0\x08\0\0\0!\0mimetype");
  const std::string doc = bytes("\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1\0\0\0\0\0\0\0\0>\0\x03\0");
  const struct {
    const char* name;
    std::string bytes;
  } files[] = {{"picture.png", png}, {"letter.odt", zip}, {"old.doc", doc}, {"renamed.txt", png}, {"noext", zip}};
  for (const auto& f : files) {
    for (int way = 0; way < 3; ++way) {
      SCOPED_TRACE(std::string(f.name) + (way == 0 ? " LoadFromFile" : way == 1 ? " InsertFile" : " WithClear"));
      WriteFile(Path(f.name), f.bytes);
      Rich.SetAsString("{\\rtf1\\ansi Mine\\par second}");
      Rich.SetLastFilename(Path("mine.rtf"));
      Rich.SetModified(false);
      Rich.SetCPPosition(2);
      try {
        if (way == 0)
          Rich.LoadFromFile(Path(f.name));
        else if (way == 1)
          Rich.InsertFile(Path(f.name));
        else
          Rich.LoadFromFileWithClear(Path(f.name));
        ADD_FAILURE() << "no exception";
      } catch (const EWPIOClassError& e) {
        EXPECT_STREQ(e.what(), "File has wrong format!");
      }
      EXPECT_EQ(Rich.GetLastError(), ecInvalidFile);
      EXPECT_EQ(Rich.GetText(), "Mine\r\nsecond");
      EXPECT_EQ(Rich.GetLastFilename(), Path("mine.rtf"));
      EXPECT_FALSE(Rich.GetModified());
      Harness.check(f.name);
    }
  }
  // Text with high bytes and line ends loads as before, into the text or replacing it.
  WriteFile(Path("notes"), "caf\xe9\r\nna\xefve");
  Rich.SetAsString("ab");
  Rich.SetCPPosition(1);
  Rich.InsertFile(Path("notes"));
  EXPECT_EQ(Rich.GetLastError(), ecOK);
  EXPECT_EQ(Rich.GetText(), "acaf\xe9\r\nna\xefveb");
  Rich.LoadFromFileWithClear(Path("notes"));
  EXPECT_EQ(Rich.GetLastError(), ecOK);
  EXPECT_EQ(Rich.GetText(), "caf\xe9\r\nna\xefve");
  EXPECT_EQ(Rich.GetLastFilename(), Path("notes"));
}

// Text files are Windows-1252 with CR LF unless the program names the UTF-8 text writer; the
// clipboard's text stays in the ANSI code page either way.
TEST_F(RichFiles, TextFilesInUtf8WhenTheProgramChoosesIt)
{
  const std::string text = "caf\xe9 \x80" "5\r\nna\xefve";
  struct Case {
    const char* writer;
    std::string expected;
  };
  for (const Case& c : {Case{"", "caf\xe9 \x80" "5\r\nna\xefve"},
                        Case{"TWPUTF8TextWriter", "caf\xc3\xa9 \xe2\x82\xac" "5\nna\xc3\xafve"}}) {
    SCOPED_TRACE(c.writer);
    const AnsiString saved = DefaultReaderWriter.TextWriter;
    if (*c.writer)
      DefaultReaderWriter.TextWriter = c.writer;
    Rich.SetAsString(text);
    Rich.SaveToFile(Path("out.txt"));
    EXPECT_EQ(Rich.GetLastError(), ecOK);
    EXPECT_EQ(ReadFile(Path("out.txt")), c.expected);
    TScriptedClipboard clipboard;
    Rich.SelectAll();
    Rich.CopyToClipboard();
    ASSERT_EQ(clipboard.Blocks().count(CF_TEXT), 1u);
    EXPECT_EQ(clipboard.Blocks().at(CF_TEXT).substr(0, text.size()), text);
    DefaultReaderWriter.TextWriter = saved;
  }
}

// The name says RTF, the bytes say text: the text is loaded as text, in place of the document.
// A file whose reader is not there (HTML without an HTML reader) is refused before the text is
// cleared; a truncated RTF loads what it holds and says so.
TEST_F(RichFiles, LoadingLooksAtTheBytesNotOnlyTheName)
{
  WriteFile(Path("plain.rtf"), "Dear Sir,\r\nthe offer stands.\r\n");
  Rich.SetAsString("{\\rtf1\\ansi Mine\\par}");
  Rich.LoadFromFileWithClear(Path("plain.rtf"));
  EXPECT_EQ(Rich.GetLastError(), ecOK);
  EXPECT_EQ(Rich.GetText(), "Dear Sir,\r\nthe offer stands.\r\n");
  EXPECT_EQ(Rich.GetLastFilename(), Path("plain.rtf"));

  WriteFile(Path("page.htm"), "<html><body><p>Hello</p></body></html>");
  Rich.SetAsString("{\\rtf1\\ansi Mine\\par second}");
  Rich.SetLastFilename(Path("mine.rtf"));
  EXPECT_THROW(Rich.LoadFromFileWithClear(Path("page.htm")), EWPIOClassError);
  EXPECT_EQ(Rich.GetLastError(), ecInvalidFile);
  EXPECT_EQ(Rich.GetText(), "Mine\r\nsecond");
  EXPECT_EQ(Rich.GetLastFilename(), Path("mine.rtf"));

  WriteFile(Path("cut.rtf"), "{\\rtf1\\ansi First paragraph\\par Second paragraph\\par {\\b Thi");
  Rich.LoadFromFileWithClear(Path("cut.rtf"));
  EXPECT_EQ(Rich.GetLastError(), ecEndOfFile);
  EXPECT_EQ(Rich.GetText().substr(0, 35), "First paragraph\r\nSecond paragraph\r\n");
}

// A stream whose reads fail once its first `Good` bytes are read, as a file on a failing disk.
class TFailingStream : public TMemoryStream {
public:
  TFailingStream(const std::string& bytes, int64_t good) : Good(good)
  {
    WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    SetPosition(0);
  }
  int64_t Read(void* buffer, int64_t count) override
  {
    if (Position() >= Good)
      throw EReadError("Stream read error");
    return TMemoryStream::Read(buffer, std::min(count, Good - Position()));
  }

private:
  int64_t Good;
};

// Loading a stream leaves the load's own result in LastError, not what an earlier operation left.
TEST_F(RichFiles, LoadFromStreamReportsTheLoadsResult)
{
  const std::string rtf = "{\\rtf1\\ansi First paragraph\\par Second paragraph\\par}";
  const struct {
    const char* name;
    std::string bytes;
    int64_t good;
    ecErrCode before, after;
  } cases[] = {
      {"whole RTF", rtf, INT64_MAX, ecInvalidFile, ecOK},
      {"RTF cut inside a group", rtf.substr(0, 40), INT64_MAX, ecOK, ecEndOfFile},
      {"a picture", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), INT64_MAX, ecOK, ecInvalidFile},
      {"a read that fails part-way", "{\\rtf1\\ansi " + std::string(3000, 'a') + "\\par}", 2500, ecOK, ecEndOfFile},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Rich.Clear();
    Rich.SetLastError(c.before);
    TFailingStream stream(c.bytes, c.good);
    Rich.LoadFromStream(&stream);
    EXPECT_EQ(Rich.GetLastError(), c.after);
  }
}

TEST_F(RichFiles, SaveAsThatFailsKeepsTheNameAndTheModifiedMark)
{
  Typed("Hello", Path("old.rtf"));
  SetSaveFaultHook([](TSaveStep step) { return step == TSaveStep::Rename ? EIO : 0; });
  Dialogs.Answer(Path("page"), 2);
  EXPECT_THROW(Rich.SaveAs(), Exception);
  SetSaveFaultHook({});
  EXPECT_EQ(Rich.GetLastError(), ecEndOfFile);
  EXPECT_EQ(Rich.GetLastFilename(), Path("old.rtf"));
  EXPECT_TRUE(Rich.GetModified());
  EXPECT_FALSE(fs::exists(Path("page.TXT")));
}

TEST_F(RichFiles, CanCloseAsksOnlyForAModifiedTextAndFollowsTheAnswer)
{
  Rich.SetAsString("Kept");
  Rich.SetModified(false);
  EXPECT_TRUE(Rich.CanClose());
  EXPECT_TRUE(Boxes.Shown().empty()) << "no question without changes";

  struct Case {
    TModalResult answer;
    bool canClose;
    ecErrCode error;
    bool saved;
  };
  for (const Case& c : {Case{mrYes, true, ecOK, true}, Case{mrNo, true, ecOK, false},
                        Case{mrCancel, false, ecUserBreak, false}}) {
    SCOPED_TRACE(c.answer);
    fs::remove(Path("doc.rtf"));
    Typed("Changed text", Path("doc.rtf"));
    Boxes.Answer(c.answer);
    EXPECT_EQ(Rich.CanClose(), c.canClose);
    EXPECT_EQ(Rich.GetLastError(), c.error);
    EXPECT_EQ(fs::exists(Path("doc.rtf")), c.saved);
    EXPECT_EQ(Rich.GetModified(), c.answer == mrCancel);
    EXPECT_EQ(Rich.GetText(), "Changed text") << "the text stays whatever the answer";
    const TMessageBoxRequest& question = Boxes.Shown().back();
    EXPECT_EQ(question.Text, "Save changed text?");
    EXPECT_EQ(question.Buttons, mbYes | mbNo | mbCancel);
  }

  // Yes without a file name and the save dialog cancelled: the form stays open.
  Typed("Unnamed");
  Boxes.Answer(mrYes);
  Dialogs.Cancel();
  EXPECT_FALSE(Rich.CanClose());
  EXPECT_TRUE(Rich.GetModified());
}

TEST_F(RichFiles, AFailedSaveLeavesTheOldFileWholeAndTheTextModified)
{
  WriteFile(Path("doc.rtf"), "{\\rtf1 old contents\\par}");
  Typed("New contents", Path("doc.rtf"));
  SetSaveFaultHook([](TSaveStep step) { return step == TSaveStep::Rename ? EIO : 0; });
  Boxes.Answer(mrYes);
  const bool canClose = Rich.CanClose();
  SetSaveFaultHook({});
  EXPECT_FALSE(canClose);
  EXPECT_EQ(Rich.GetLastError(), ecEndOfFile);
  EXPECT_TRUE(Rich.GetModified());
  EXPECT_EQ(ReadFile(Path("doc.rtf")), "{\\rtf1 old contents\\par}");
  ASSERT_EQ(Boxes.Shown().size(), 2u) << "the question, then why the save failed";
  EXPECT_EQ(Boxes.Shown()[1].Type, TMsgDlgType::mtError);
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(Dir))
    left.push_back(entry.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{"doc.rtf"}) << "no backup or temporary file stays";
}

TEST_F(RichFiles, LoadReplacesTheTextAndAFailedLoadKeepsTextNameAndModified)
{
  WriteFile(Path("good.rtf"), "{\\rtf1\\ansi Loaded text}");
  Dialogs.Answer(Path("good.rtf"));
  Typed("Before");
  EXPECT_TRUE(Rich.Load());
  EXPECT_EQ(Rich.GetText(), "Loaded text");
  EXPECT_EQ(Rich.GetLastFilename(), Path("good.rtf"));
  EXPECT_FALSE(Rich.GetModified());
  EXPECT_EQ(Dialogs.Shown().back().Options, TOpenOptions(ofHideReadOnly | ofNoChangeDir | ofNoReadOnlyReturn));

  // Unreadable: a missing file, and markup for which no reader exists.
  WriteFile(Path("page.htm"), "<html><p>x</p></html>");
  for (const char* name : {"missing.rtf", "page.htm"}) {
    SCOPED_TRACE(name);
    Rich.SetAsString("{\\rtf1\\ansi Mine\\par second}");
    Rich.SetLastFilename(Path("mine.rtf"));
    Rich.SetModified(true);
    Dialogs.Answer(Path(name));
    EXPECT_FALSE(Rich.Load());
    EXPECT_NE(Rich.GetLastError(), ecOK);
    EXPECT_EQ(Rich.GetText(), "Mine\r\nsecond");
    EXPECT_EQ(Rich.GetLastFilename(), Path("mine.rtf"));
    EXPECT_TRUE(Rich.GetModified());
    Harness.check(name);
  }

  Dialogs.Cancel();
  EXPECT_FALSE(Rich.Load());
  EXPECT_EQ(Rich.GetLastError(), ecUserBreak);
  Rich.SetReadOnly(true);
  EXPECT_FALSE(Rich.Load());
  EXPECT_EQ(Dialogs.Shown().size(), 4u) << "no dialog for a read-only editor";
}

TEST_F(RichFiles, InsertedFilesGoInAtTheCursorAndDoNotBecomeTheDocumentsFile)
{
  WriteFile(Path("part.txt"), "inserted");
  Rich.SetAsString("ab");
  Rich.SetLastFilename(Path("main.rtf"));
  Rich.SetCPPosition(1);
  Dialogs.Answer(Path("part.txt"));
  EXPECT_EQ(Rich.Insert(), 1);
  EXPECT_EQ(Rich.GetText(), "ainsertedb");
  EXPECT_EQ(Rich.GetLastFilename(), Path("main.rtf")) << "a later Save must not overwrite the inserted file";
  EXPECT_TRUE(Rich.GetModified());
}

TEST_F(RichFiles, ClearLoadsTheTemplateAndLeavesTheTextUnmodified)
{
  WriteFile(Path("template.rtf"), "{\\rtf1\\ansi Dear customer,}");
  Rich.TemplateFileName = Path("template.rtf");
  Typed("old", Path("letter.rtf"));
  Rich.Clear();
  EXPECT_EQ(Rich.GetText(), "Dear customer,");
  EXPECT_FALSE(Rich.GetModified());
  EXPECT_EQ(Rich.GetLastFilename(), "");

  Rich.TemplateFileName = Path("gone.rtf");
  Rich.Clear();
  EXPECT_EQ(Rich.GetText(), "") << "a missing template is skipped";
}

// A record read into the component and written back, as the data-binding panel does: the
// template belongs to a new document, not to a loaded value, and a load is no change.
TEST_F(RichFiles, RecordsLoadedAsAStringGetNoTemplateAndNoChangeEvent)
{
  WriteFile(Path("template.rtf"), "{\\rtf1\\ansi Dear customer,\\par}");
  Rich.TemplateFileName = Path("template.rtf");
  int changes = 0;
  Rich.OnChange = [&](TObject*) { ++changes; };

  Rich.SetAsString("{\\rtf1\\ansi record one}");
  EXPECT_EQ(Rich.GetText(), "record one");
  EXPECT_EQ(changes, 0);
  EXPECT_FALSE(Rich.GetModified());
  const std::string stored = Rich.GetAsString();
  for (int cycle = 1; cycle <= 2; ++cycle) {
    SCOPED_TRACE(cycle);
    Rich.SetAsString(Rich.GetAsString());
    EXPECT_EQ(std::string(Rich.GetAsString()).size(), stored.size());
    EXPECT_EQ(Rich.GetText(), "record one");
  }
  EXPECT_EQ(changes, 0);
  EXPECT_FALSE(Rich.GetModified());

  // Setting the text (also by WM_SETTEXT) is one change of the user's document.
  Rich.SetText("typed");
  EXPECT_EQ(Rich.GetText(), "typed");
  EXPECT_EQ(changes, 1);
  EXPECT_TRUE(Rich.GetModified());
  const char* message = "by message";
  Rich.Perform(WM_SETTEXT, 0, reinterpret_cast<intptr_t>(message));
  EXPECT_EQ(Rich.GetText(), "by message");
  EXPECT_EQ(changes, 2);

  // Assign copies the text through the same path.
  auto* copy = new TWPRichText(&Harness.Form());
  copy->SetParent(&Harness.Form());
  copy->TemplateFileName = Path("template.rtf");
  copy->Assign(&Rich);
  EXPECT_EQ(copy->GetText(), "by message");
}

// A letter page with 1800-twip margins: a text width of 6 inches.
std::string Page(const std::string& body)
{
  return "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\paperw12240\\paperh15840\\margl1800\\margr1800\\f0\\fs20 " + body + "}";
}

TEST_F(RichFiles, AsAnsiStringStandsBlanksForIndentsAndAlignment)
{
  struct Case {
    const char* body;
    std::string expected;
  };
  for (const Case& c : {
           Case{"\\li1440 indented", std::string(10, ' ') + "indented\r\n"},
           Case{"\\qr abcdefghijklmnopqrst", std::string(40, ' ') + "abcdefghijklmnopqrst\r\n"},
           Case{"\\qc abcdefghijklmnopqrst", std::string(20, ' ') + "abcdefghijklmnopqrst\r\n"},
           Case{"\\li720\\fi720 first", std::string(10, ' ') + "first\r\n"},
           Case{"a b\\par\\par c", "a b\r\n\r\nc\r\n"},
       }) {
    SCOPED_TRACE(c.body);
    Rich.SetAsString(Page(c.body));
    Rich.ReformatAll();
    EXPECT_EQ(Rich.AsAnsiString(10), c.expected);
  }
}

TEST_F(RichFiles, AsAnsiStringWritesTableRowsLineByLine)
{
  // The first cell is too narrow for its two words; the second holds one.
  Rich.SetAsString(Page("\\trowd\\cellx2880\\cellx8640\\intbl aaaaaaaaaaaaaaa bbbbbbbbbbbbbbb\\cell\\intbl right\\cell"
                        "\\row\\pard after"));
  Rich.ReformatAll();
  const std::string text = Rich.AsAnsiString(10);
  std::vector<std::string> lines;
  for (size_t start = 0, end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
    lines.push_back(text.substr(start, end - start));
  ASSERT_EQ(lines.size(), 3u) << text;
  EXPECT_EQ(lines[0], "aaaaaaaaaaaaaaa     right") << "the second cell starts 2 inches in";
  EXPECT_EQ(lines[1], "bbbbbbbbbbbbbbb") << "the second row line holds only the first cell's second line";
  EXPECT_EQ(lines[2], "after");
  EXPECT_EQ(text.find('\0'), std::string::npos);
}

TEST_F(RichFiles, CompressJoinsParagraphsAndReducesBlanks)
{
  auto* dest = new TWPRichText(&Harness.Form());
  dest->SetParent(&Harness.Form());
  dest->SetBounds(10, 10, 300, 200);
  Rich.SetAsString("{\\rtf1\\ansi  One  sentence. \\par Two   sentences. \\par Three.}");
  WPCompressRTFText(&Rich, dest, 0, false, 0, 0);
  EXPECT_EQ(dest->GetText(), "One sentence. Two sentences. Three.");
  EXPECT_FALSE(WPWriterCheckEndOfPar) << "the writer hook is reset";
  EXPECT_EQ(Rich.GetText(), " One  sentence. \r\nTwo   sentences. \r\nThree.") << "the source stays";

  // An empty paragraph before a three-blank indent keeps both ends and the indent.
  Rich.SetAsString("{\\rtf1\\ansi Intro\\par\\par    Quoted text}");
  WPCompressRTFText(&Rich, dest, 0, false, 0, 0);
  EXPECT_EQ(dest->GetText(), "Intro\r\n\r\n   Quoted text");

  // A missing editor does nothing, and the hook is reset all the same.
  WPWriterCheckEndOfPar = [](TObject*, TWPCustomTextWriter*, TParagraph*) { return true; };
  WPCompressRTFText(&Rich, nullptr, 0, false, 0, 0);
  EXPECT_FALSE(WPWriterCheckEndOfPar);
  EXPECT_EQ(dest->GetText(), "Intro\r\n\r\n   Quoted text");
}

// The reader of another program sees the text that was saved.
TEST_F(RichFiles, SavedRtfReadsInLibreOfficeAsTheText)
{
  Typed("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 First paragraph\\par {\\b Bold} and plain\\par"
        "\\trowd\\cellx2000\\cellx4000\\intbl one\\cell\\intbl two\\cell\\row\\pard Last}");
  Rich.SetModified(true);
  Dialogs.Answer(Path("saved"), 1);
  ASSERT_EQ(Rich.SaveAs(), Path("saved.RTF"));
  const std::string command = std::string(AMPWISE_SOURCE_DIR) + "/tests/tools/office-convert.sh soffice txt:Text '" +
                              Dir.string() + "/out' '" + Path("saved.RTF") + "' >/dev/null 2>&1";
  const int status = std::system(command.c_str());
  if (WIFEXITED(status) && WEXITSTATUS(status) == 77)
    GTEST_SKIP() << "LibreOffice is not installed; the file was checked by our own reader only";
  ASSERT_EQ(status, 0);
  std::string converted = ReadFile(Dir / "out" / "saved.txt");
  if (converted.rfind("\xEF\xBB\xBF", 0) == 0)
    converted.erase(0, 3);
  std::string lines;
  for (char ch : converted)
    if (ch != '\r')
      lines += ch;
  while (!lines.empty() && lines.back() == '\n')
    lines.pop_back();
  std::string expected;
  for (char ch : Rich.GetText())
    if (ch != '\r')
      expected += ch;
  EXPECT_EQ(lines, expected);
}

}  // namespace
}  // namespace ampwise
