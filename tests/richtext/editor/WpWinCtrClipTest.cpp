// The edit control's clipboard: what copying places, cutting, pasting with the automatic blank,
// pictures scaled to the page, the order of the formats, refusals, the clean-up after a failure and
// the conversions at the desktop's clipboard.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Exceptions.h"
#include "platform/core/Hooks.h"
#include "platform/core/Streams.h"
#include "platform/core/SysUtils.h"
#include "platform/gui/Application.h"
#include "platform/gui/Forms.h"
#include "platform/gui/ScriptedServices.h"
#include "platform/gui/Services.h"
#include "richtext/editor/WpWinCtr.h"
#include "richtext/model/WPDefs.h"
#include "richtext/model/WPObj.h"
#include "support/PictureObject.h"
#include "support/RichTextChecker.h"

namespace ampwise {

namespace {

using namespace std::string_literals;

unsigned Rtf() { return RegisterClipboardFormat("Rich Text Format"); }
unsigned Html() { return RegisterClipboardFormat("HTML Format"); }

// A PNG of `width` x `height` pixels.
std::string Png(int width, int height)
{
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(Qt::blue);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes.toStdString();
}

// A shown form with one edit control; the clipboard is the scripted double.
class ClipTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    Form = std::make_unique<TForm>(nullptr);
    Form->SetBounds(0, 0, 440, 340);
    Edit = new TWPCustomRtfEdit(Form.get());
    Edit->SetParent(Form.get());
    Edit->SetBounds(10, 10, 400, 300);
    Form->Show();
    Edit->SetFocus();
    Application->ProcessMessages();
  }
  void TearDown() override { EXPECT_EQ(testing_support::CheckRichText(Engine()), ""); }

  TWPRTFTextInput& Engine() { return *Edit->Memo(); }
  // The paragraphs joined by "|".
  std::string Text()
  {
    std::string text;
    for (TParagraph* p = Engine().FirstPar(); p; p = p->Next) {
      if (p != Engine().FirstPar())
        text += '|';
      for (TLine* l = p->FirstLine; l; l = l->Next)
        text.append(l->Chars, static_cast<size_t>(l->Length));
    }
    return text;
  }
  // Plain text, lines as paragraphs; the cursor at flat position `cursor` (-1: the end).
  void Load(const AnsiString& text, int cursor = -1)
  {
    Edit->SetAsString(text);
    Engine().ClearSelection();
    if (cursor >= 0)
      Engine().SetCPPosition(cursor);
  }
  void Select(int position, int length) { Engine().SetSelPosLen(position, length); }
  // What the writer of `format` makes of the selection.
  std::string Written(const AnsiString& format)
  {
    TMemoryStream stream;
    const AnsiString kept = Engine().TextSaveFormat;
    Engine().TextSaveFormat = format;
    Engine().SaveSelectionToStream(stream);
    Engine().TextSaveFormat = kept;
    return std::string(stream.Bytes());
  }

  TScriptedClipboard Clipboard;
  std::unique_ptr<TForm> Form;
  TWPCustomRtfEdit* Edit = nullptr;
};

TEST_F(ClipTest, CopyPlacesRtfAndTextBlocksAsTheOptionsAllow)
{
  Load("alpha beta");

  // Nothing selected: the clipboard keeps what it held.
  Clipboard.SetBlock(CF_TEXT, MakeClipboardBlock("kept"));
  const int clears = Clipboard.ClearCount();
  Edit->CopyToClipboard();
  EXPECT_EQ(Clipboard.ClearCount(), clears);
  EXPECT_EQ(Clipboard.AsText(), "kept");

  Select(6, 4);
  const std::string rtf = Written("RTF");
  const std::string text = Written("ANSI");
  ASSERT_EQ(rtf.rfind("{\\rtf", 0), 0u);
  ASSERT_EQ(ClipboardBlockText(text), "beta");

  struct Case {
    const char* name;
    std::vector<TWPClipboardOption> options;
    std::vector<unsigned> formats;
  };
  const std::vector<Case> cases{
      {"both formats", {}, {CF_TEXT, Rtf()}},
      {"no RTF", {wpcoDontCopyRTF}, {CF_TEXT}},
      {"no text", {wpcoDontCopyANSI}, {Rtf()}},
      {"neither: the clipboard is still emptied", {wpcoDontCopyRTF, wpcoDontCopyANSI}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Edit->ClipboardOptions = {};
    for (TWPClipboardOption o : c.options)
      Edit->ClipboardOptions.Include(o);
    Clipboard.SetBlock(Html(), MakeClipboardBlock("<b>old</b>"));
    const int before = Clipboard.ClearCount();
    Edit->CopyToClipboard();
    EXPECT_EQ(Clipboard.ClearCount(), before + 1);
    std::vector<unsigned> formats;
    for (const auto& [format, block] : Clipboard.Blocks()) {
      formats.push_back(format);
      // The writer's bytes, four zero bytes, 32 more.
      EXPECT_EQ(block, MakeClipboardBlock(format == CF_TEXT ? text : rtf));
      EXPECT_EQ(block.substr(block.size() - 36), std::string(36, '\0'));
    }
    EXPECT_EQ(formats, c.formats);
  }
  // The selection and the save format are as they were.
  int position = 0, length = 0;
  ASSERT_TRUE(Engine().GetSelPosLen(position, length));
  EXPECT_EQ(position, 6);
  EXPECT_EQ(length, 4);
  EXPECT_EQ(Engine().TextSaveFormat, "AUTO");
}

TEST_F(ClipTest, EditStateReportsSelectionAndClipboard)
{
  std::vector<std::pair<bool, bool>> reports;
  Edit->EditStateEvent = [&](TObject* sender, bool marked, bool notEmpty) {
    EXPECT_EQ(sender, Edit);
    reports.emplace_back(marked, notEmpty);
  };
  Load("some text");
  Clipboard.Clear();
  Edit->DoEditState();
  Select(0, 4);
  Edit->CopyToClipboard();
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[0], std::make_pair(false, false));
  EXPECT_EQ(reports[1], std::make_pair(true, true));
}

TEST_F(ClipTest, CutDeletesTheSelectionUnlessTheBeforeEventRefuses)
{
  Load("cut this out");
  Select(4, 5);
  std::vector<std::string> asked;
  bool answer = false;
  Edit->OnBeforeCopyEvent = [&](TObject*, bool& doIt) {
    asked.push_back("copy");
    doIt = answer;
  };
  Clipboard.SetBlock(CF_TEXT, MakeClipboardBlock("kept"));

  // Without a before-cut handler the before-copy handler is asked.
  Edit->CutToClipboard();
  EXPECT_EQ(asked, std::vector<std::string>{"copy"});
  EXPECT_EQ(Text(), "cut this out");
  EXPECT_EQ(Clipboard.AsText(), "kept");

  Edit->OnBeforeCutEvent = [&](TObject*, bool& doIt) {
    asked.push_back("cut");
    doIt = answer;
  };
  Edit->CutToClipboard();
  EXPECT_EQ(asked.back(), "cut");
  EXPECT_EQ(Text(), "cut this out");
  EXPECT_EQ(Clipboard.AsText(), "kept");

  int changes = 0;
  Edit->OnChange = [&](TObject*) { ++changes; };
  answer = true;
  Edit->CutToClipboard();
  EXPECT_EQ(Text(), "cut out");
  EXPECT_EQ(Clipboard.AsText(), "this ");
  EXPECT_EQ(changes, 1);
  // A copy asks the before-copy handler, not the before-cut one.
  asked.clear();
  Select(0, 3);
  Edit->CopyToClipboard();
  EXPECT_EQ(asked, std::vector<std::string>{"copy"});
}

TEST_F(ClipTest, PastedTextGetsOneBlankBeforeAFollowingWord)
{
  struct Case {
    const char* name;
    AnsiString text;
    int cursor;
    AnsiString pasted;
    bool dontAppend;
    std::string expected;
  };
  const std::vector<Case> cases{
      {"in front of a word", "world", 0, "hello", false, "hello world"},
      {"in front of a blank", " world", 0, "hello", false, "hello world"},
      {"in front of a tab", "\tworld", 0, "hello", false, "hello\tworld"},
      {"at the end of a paragraph", "one\r\ntwo", 3, "hello", false, "onehello|two"},
      {"pasted text ending in a blank", "world", 0, "hello ", false, "hello world"},
      {"switched off", "world", 0, "hello", true, "helloworld"},
      {"two lines in front of a word", "world", 0, "a\r\nb", false, "a|b world"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Load(c.text, c.cursor);
    Edit->ClipboardOptions = {};
    if (c.dontAppend)
      Edit->ClipboardOptions.Include(wpcoDontAutoAppendSpace);
    Clipboard.SetAsText(c.pasted);
    Edit->PasteFromClipboard();
    EXPECT_EQ(Text(), c.expected);
    EXPECT_EQ(testing_support::CheckRichText(Engine()), "");
  }

  // The paste with its blank is one undo level.
  Load("world", 0);
  Edit->ClipboardOptions = {};
  Clipboard.SetAsText("hello");
  Edit->PasteFromClipboard();
  ASSERT_EQ(Text(), "hello world");
  Engine().Undo();
  EXPECT_EQ(Text(), "world");
}

TEST_F(ClipTest, PasteChoosesTheFormatAndLetsTheBeforeEventRefuse)
{
  Clipboard.SetBlock(Html(), MakeClipboardBlock("junk <HTML>html</HTML>tail"));
  Clipboard.SetBlock(Rtf(), MakeClipboardBlock("{\\rtf1 rich}"));
  Clipboard.SetBlock(CF_TEXT, MakeClipboardBlock("plain"));
  const AnsiString htmlReader = DefaultReaderWriter.HTMLReader;
  struct Case {
    const char* name;
    std::vector<TWPClipboardOption> options;
    AnsiString htmlReaderClass;
    std::string expected;
  };
  const std::vector<Case> cases{
      {"RTF first", {}, htmlReader, "rich"},
      {"HTML asked for without an HTML reader: RTF", {wpcoPasteHTMLWhenAvailable}, htmlReader, "rich"},
      // The plain-text reader stands in for an HTML reader: the data from "<HTML>" to "</HTML>".
      {"HTML with a reader", {wpcoPasteHTMLWhenAvailable}, "TWPTextReader", "<HTML>html</HTML>"},
      {"no RTF", {wpcoDontPasteRTF}, htmlReader, "plain"},
      {"neither RTF nor text", {wpcoDontPasteRTF, wpcoDontPasteANSI}, htmlReader, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Load("");
    Edit->ClipboardOptions = {};
    for (TWPClipboardOption o : c.options)
      Edit->ClipboardOptions.Include(o);
    DefaultReaderWriter.HTMLReader = c.htmlReaderClass;
    Edit->PasteFromClipboard();
    DefaultReaderWriter.HTMLReader = htmlReader;
    EXPECT_EQ(Text(), c.expected);
  }

  // The before-paste handler sees the first pasted paragraph and may refuse the text.
  Load("x");
  Edit->ClipboardOptions = {};
  std::string seen;
  Edit->OnBeforePasteEvent = [&](TObject* sender, bool& doIt, TParagraph*& par) {
    EXPECT_EQ(sender, Edit);
    seen.assign(par->FirstLine->Chars, static_cast<size_t>(par->FirstLine->Length));
    doIt = false;
  };
  Edit->PasteFromClipboard();
  EXPECT_EQ(seen, "rich");
  EXPECT_EQ(Text(), "x");
}

// Pasted paragraphs take the cursor paragraph's indents only with wpcoPreserveIndents.
TEST_F(ClipTest, PastedParagraphsMayTakeTheCursorParagraphsIndents)
{
  for (const bool preserve : {false, true}) {
    SCOPED_TRACE(preserve ? "preserved" : "their own");
    Load("");
    Engine().FirstPar()->IndentLeft = 720;
    Edit->ClipboardOptions = {};
    if (preserve)
      Edit->ClipboardOptions.Include(wpcoPreserveIndents);
    Clipboard.Clear();
    Clipboard.SetBlock(Rtf(), MakeClipboardBlock("{\\rtf1\\pard one\\par\\pard\\li360 two\\par}"));
    Edit->PasteFromClipboard();
    ASSERT_EQ(Text().substr(0, 7), "one|two");
    TParagraph* second = Engine().FirstPar()->Next;
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->IndentLeft, preserve ? 720 : 360);
  }
}

TEST_F(ClipTest, ReadOnlyAndRefusingControlsPasteNothing)
{
  Clipboard.SetAsText("pasted");
  Load("text");
  int changes = 0;
  Edit->OnChange = [&](TObject*) { ++changes; };
  Edit->SetReadOnly(true);
  Edit->PasteFromClipboard();
  Edit->WMPaste();
  EXPECT_EQ(Text(), "text");
  EXPECT_EQ(changes, 0);
  Edit->SetReadOnly(false);

  // Outside a table with wpNoEditOutsideTable.
  TWPEditOptions options = Engine().EditOptions;
  options.Include(wpNoEditOutsideTable);
  Engine().EditOptions = options;
  Edit->PasteFromClipboard();
  EXPECT_EQ(Text(), "text");
  options.Exclude(wpNoEditOutsideTable);
  Engine().EditOptions = options;

  Edit->WMPaste();
  EXPECT_EQ(Text(), "pasted text");
}

TEST_F(ClipTest, PicturesAreInsertedAtTheirSizeOrScaledIntoThePage)
{
  // Nothing in the program registers a picture object; an application does.
  testing_support::RegisterPictureObject();
  struct Unregister {
    ~Unregister() { testing_support::RestoreLibraryObjectClasses(); }
  } unregister;
  const TTextHeader& header = Engine().Header();
  const int availableWidth = header.GetLogPageWidth() - header.LeftMargin() - header.RightMargin();
  const int availableHeight = header.GetLogPageHeight() - header.TopMargin() - header.BottomMargin();
  ASSERT_EQ(Engine().ScreenPixelsPerInch, 96);
  struct Case {
    const char* name;
    int width, height;  // pixels
    int expectedWidth, expectedHeight;  // twips
  };
  // 15 twips a pixel at 96 pixels per inch. The tall picture is limited by the height, the wide one
  // by the width; the aspect ratio stays.
  const double tallFactor = static_cast<double>(availableHeight) / (1500 * 15);
  const double wideFactor = static_cast<double>(availableWidth) / (3000 * 15);
  const std::vector<Case> cases{
      {"fits", 40, 30, 600, 450},
      {"taller than the page", 600, 1500, static_cast<int>(Round(600 * 15 * tallFactor)), availableHeight},
      {"wider than the page", 3000, 500, availableWidth, static_cast<int>(Round(500 * 15 * wideFactor))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Load("");
    Clipboard.Clear();
    Clipboard.SetBlock(CF_BITMAP, Png(c.width, c.height));
    Edit->PasteFromClipboard();
    TParagraph* par = Engine().FirstPar();
    ASSERT_EQ(par->FirstLine->Length, 1);
    const TAttr& attr = par->FirstLine->Attrs[0];
    ASSERT_TRUE(attr.Style.Contains(afsIsObject));
    TTextObj* object = Edit->TextObjects()->TextObjectGet(static_cast<int>(attr.Reference));
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->Width, c.expectedWidth);
    EXPECT_EQ(object->Height, c.expectedHeight);
  }

  // Text on the clipboard wins; so does wpcoDontPasteGraphics; a broken picture is left out.
  Load("");
  Clipboard.SetAsText("words");
  Clipboard.SetBlock(CF_BITMAP, Png(10, 10));
  Edit->PasteFromClipboard();
  EXPECT_EQ(Text(), "words");
  for (const std::string& picture : {Png(10, 10), "\x89PNG broken"s}) {
    Load("");
    Clipboard.Clear();
    Clipboard.SetBlock(CF_BITMAP, picture);
    Edit->ClipboardOptions = {};
    if (picture.size() > 20)
      Edit->ClipboardOptions.Include(wpcoDontPasteGraphics);
    EXPECT_NO_THROW(Edit->PasteFromClipboard());
    EXPECT_EQ(Text(), "");
  }
}

// A selected object copies itself in the component format; cutting deletes it once; pasting the
// component inserts a copy, also when the clipboard holds text beside it.
TEST_F(ClipTest, SelectedObjectsTravelAsComponents)
{
  InitWPObjUnit();
  // The application object installs the component copy.
  ASSERT_TRUE(static_cast<bool>(Hooks().CopyComponentToClipboard));

  Load("ab", 1);
  auto object = std::make_unique<TWPObject>(nullptr);
  object->SetName("Obj");
  object->SetWidthTW(300);
  object->SetHeightTW(200);
  TWPObject* inserted = object.get();
  ASSERT_GT(Edit->TextObjects()->Insert(std::move(object)), 0);
  Edit->TextObjects()->SetSelected(inserted);
  ASSERT_EQ(Edit->TextObjects()->GetSelected(), inserted);

  Edit->CopyToClipboard();
  EXPECT_TRUE(Clipboard.HasFormat(ComponentClipboardFormat()));
  EXPECT_FALSE(Clipboard.HasFormat(Rtf())) << "a selected object writes nothing else";

  Edit->CutToClipboard();
  EXPECT_EQ(Text(), "ab");
  EXPECT_EQ(Edit->TextObjects()->Count(), 0);

  Engine().SetCPPosition(2);
  Edit->PasteFromClipboard();
  ASSERT_EQ(Edit->TextObjects()->Count(), 1);
  TWPObject* pasted = Edit->TextObjects()->GetTextObject(0);
  ASSERT_NE(pasted, nullptr);
  EXPECT_EQ(pasted->GetWidthTW(), 300);
  EXPECT_EQ(Text(), "ab\x01");
}

// A cut the application refuses, or one the control may not make, keeps the selected object:
// refused, nothing is copied either; on a read-only control (or outside a table cell with
// wpNoEditOutsideTable) it is copied as a text selection would be. An allowed cut is a change.
TEST_F(ClipTest, AnObjectCutThatIsRefusedOrNotAllowedKeepsTheObject)
{
  InitWPObjUnit();
  struct Case {
    const char* name;
    bool refuse, readOnly, onlyInTables;
    bool copied, deleted;
  };
  const Case cases[] = {
      {"before-cut handler refuses", true, false, false, false, false},
      {"read-only control", false, true, false, true, false},
      {"editing only in tables", false, false, true, true, false},
      {"allowed", false, false, false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Load("ab", 1);
    auto object = std::make_unique<TWPObject>(nullptr);
    object->SetWidthTW(300);
    object->SetHeightTW(200);
    TWPObject* inserted = object.get();
    ASSERT_GT(Edit->TextObjects()->Insert(std::move(object)), 0);
    Edit->TextObjects()->SetSelected(inserted);
    Edit->SetModified(false);
    Clipboard.Clear();
    Edit->OnBeforeCutEvent = [&](TObject*, bool& doIt) { doIt = !c.refuse; };
    Edit->SetReadOnly(c.readOnly);
    TWPEditOptions options = Engine().EditOptions;
    if (c.onlyInTables)
      options.Include(wpNoEditOutsideTable);
    else
      options.Exclude(wpNoEditOutsideTable);
    Engine().EditOptions = options;

    Edit->CutToClipboard();
    EXPECT_EQ(Clipboard.HasFormat(ComponentClipboardFormat()), c.copied);
    EXPECT_EQ(Edit->TextObjects()->Count(), c.deleted ? 0 : 1);
    EXPECT_EQ(Text(), c.deleted ? "ab" : "a\x01" "b");
    EXPECT_EQ(Edit->GetModified(), c.deleted);
    Edit->SetReadOnly(false);
    options.Exclude(wpNoEditOutsideTable);
    Engine().EditOptions = options;
  }
}

TEST_F(ClipTest, AMissingReaderClassRaisesAfterTheCleanUp)
{
  Load("text");
  Clipboard.SetBlock(Rtf(), MakeClipboardBlock("{\\rtf1 rich}"));
  const AnsiString rtfReader = DefaultReaderWriter.RTFReader;
  DefaultReaderWriter.RTFReader = "TNoSuchReader";
  bool gaugeSet = false;
  Engine().OnSetGaugeValue = [&](TObject*, int) { gaugeSet = true; };
  int changes = 0;
  Edit->OnChange = [&](TObject*) { ++changes; };
  std::string message;
  try {
    Edit->PasteFromClipboard();
  } catch (const Exception& e) {
    message = e.Message();
  }
  DefaultReaderWriter.RTFReader = rtfReader;
  EXPECT_EQ(message, "Text-Reader class not found TNoSuchReader");
  EXPECT_EQ(Text(), "text");
  EXPECT_FALSE(Engine().UpdateLock);
  EXPECT_TRUE(Engine().OnSetGaugeValue) << "the gauge event is given back";
  EXPECT_EQ(changes, 1) << "Changed runs in the clean-up";
  EXPECT_FALSE(gaugeSet);
}

// The desktop's clipboard through the Qt service: a copy offers UTF-8 text with LF line ends up to
// the writer's NUL; a foreign text is pasted in the code page, a lone LF as a paragraph end,
// characters the code page lacks dropped, nothing after a NUL.
TEST_F(ClipTest, DesktopClipboardConvertsTextBothWays)
{
  IClipboardService* previous = SetClipboardService(&QtClipboardService());
  Load("line \x80\r\nsecond");
  Select(0, 13);
  Edit->CopyToClipboard();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromUtf8("line \xE2\x82\xAC\nsecond"));
  const QMimeData* offered = QGuiApplication::clipboard()->mimeData();
  ASSERT_NE(offered, nullptr);
  EXPECT_TRUE(offered->data("text/rtf").startsWith("{\\rtf"));
  EXPECT_FALSE(offered->data("text/rtf").contains('\0'));

  auto* mime = new QMimeData();
  mime->setData("text/plain", QByteArray("x\ny\xE2\x82\xAC\xE2\x86\x92z\0after", 17));
  QGuiApplication::clipboard()->setMimeData(mime);
  Load("");
  Edit->PasteFromClipboard();
  EXPECT_EQ(Text(), "x|y\x80z");
  QGuiApplication::clipboard()->clear();
  SetClipboardService(previous);
}

// Another program's text ends its lines with CR LF, LF or CR: each ends a pasted paragraph, and an
// empty line gives an empty paragraph. Paragraphs copied here and offered to other programs (LF line
// ends) paste back as the same paragraphs.
TEST_F(ClipTest, LineEndsOfAnotherProgramsTextEndPastedParagraphs)
{
  struct Case {
    const char* name;
    std::string offered;
    std::string pasted;
  } cases[] = {
      {"CR LF", "one\r\ntwo\r\nthree", "one|two|three"},
      {"LF", "one\ntwo\nthree", "one|two|three"},
      {"CR", "one\rtwo\rthree", "one|two|three"},
      {"mixed", "one\ntwo\r\nthree\rfour", "one|two|three|four"},
      {"empty lines", "one\n\ntwo\r\n\r\nthree\r\rfour", "one||two||three||four"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Load("");
    Clipboard.Offer({{"text/plain", c.offered}});
    Edit->PasteFromClipboard();
    EXPECT_EQ(Text(), c.pasted);
  }

  Load("alpha\r\nbeta\r\n\r\ngamma");
  Select(0, 17);
  Edit->CopyToClipboard();
  std::string block;
  ASSERT_TRUE(Clipboard.GetBlock(CF_TEXT, block));
  std::vector<TClipboardMime> offered = ClipboardBlockToMime(CF_TEXT, block);
  ASSERT_EQ(offered.size(), 1u);
  EXPECT_EQ(offered[0].Bytes, "alpha\nbeta\n\ngamma");
  Load("");
  Clipboard.Offer(offered);
  Edit->PasteFromClipboard();
  EXPECT_EQ(Text(), "alpha|beta||gamma");
}

}  // namespace
}  // namespace ampwise
