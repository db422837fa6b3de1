// The edit control's core: a new control, the text as one string, the change bracket, messages,
// window parameters and dropped files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

#include <QApplication>

#include "EditorHarness.h"
#include "platform/core/Streams.h"
#include "platform/gui/Forms.h"
#include "richtext/engine/WPObjectEnv.h"

namespace ampwise::test {
namespace {

// Sets a global switch for one test and restores it.
class TGlobalDisable {
public:
  // The destructor writes false whatever the value was before, so these objects must not be
  // nested: the inner one would end the outer one's effect.
  TGlobalDisable() { WP_Global_Disable = true; }
  ~TGlobalDisable() { WP_Global_Disable = false; }
};

int UndoCount(TWPCustomRtfEdit& edit)
{
  // The engine may have no undo stack, which counts as zero entries.
  TWPUndoStack* stack = edit.Memo()->UndoStack();
  return stack ? stack->UndoCount() : 0;
}

TEST(WpWinCtrTest, NewControlHasItsDefaultsAndAnEmptyString)
{
  THarnessEdit edit(nullptr);
  EXPECT_EQ(edit.Memo()->EditOptions.ToBits(), 550397u);
  EXPECT_EQ(edit.Width(), 100);
  EXPECT_EQ(edit.Height(), 100);
  EXPECT_TRUE(edit.WantTabs());
  EXPECT_EQ(std::string(edit.GetAsString()), "");
  EXPECT_EQ(std::string(edit.GetSelectionAsString()), "");
  EXPECT_EQ(gl_all_WPCustomRtfEdit.IndexOf(&edit) >= 0, true);
}

TEST(WpWinCtrTest, ControlLeavesTheGlobalListWhenFreed)
{
  // The list is global and may hold other controls, so the test compares with the count at its
  // start instead of with fixed numbers.
  const int before = gl_all_WPCustomRtfEdit.Count();
  {
    THarnessEdit edit(nullptr);
    EXPECT_EQ(gl_all_WPCustomRtfEdit.Count(), before + 1);
  }
  EXPECT_EQ(gl_all_WPCustomRtfEdit.Count(), before);
}

TEST(WpWinCtrTest, TypedCharacterMakesACompleteRtfDocumentWithoutNul)
{
  EditorHarness h;
  h.type("a");
  EXPECT_EQ(h.text(), "a");
  const std::string s = h.Edit().GetAsString();
  EXPECT_EQ(s.rfind("{\\rtf", 0), 0u) << s;
  EXPECT_EQ(s.find('\0'), std::string::npos);
  // The closing brace shows that the outermost RTF group is finished, not cut off.
  EXPECT_EQ(s.back(), '}');
}

// The text writer ends a stream with a zero byte; AsString is a value for the data-binding panel and
// never carries one, whatever writer the save format chooses.
TEST(WpWinCtrTest, AsStringInTheTextFormatHasNoNul)
{
  EditorHarness h;
  h.type("plain");
  h.Edit().SetSaveFormat("ANSI");
  EXPECT_EQ(std::string(h.Edit().GetAsString()), "plain");
}

TEST(WpWinCtrTest, SettingAsStringDetectsTheFormatAndNeitherFiresChangeNorRecordsUndo)
{
  EditorHarness h;
  TWPCustomRtfEdit& edit = h.Edit();
  int changes = 0;
  edit.OnChange = [&](TObject*) { ++changes; };
  // Taken before the first assignment, so one undo entry recorded by any of the cases would show
  // in the comparison at the end.
  const int undoBefore = UndoCount(edit);

  struct Case {
    const char* value;
    const char* text;
  };
  const Case cases[] = {
      {"{\\rtf1\\ansi Hello {\\b bold}}", "Hello bold"},
      // Without "{\rtf" the braces and backslashes are plain characters.
      {"plain {text} with \\b", "plain {text} with \\b"},
      {"", ""},
  };
  // The cases share one editor, so each value also has to replace the text of the one before. The
  // empty case must stay last, because the check after the loop expects an empty string.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    edit.SetAsString(c.value);
    h.pump();
    EXPECT_EQ(h.text(), c.text);
  }
  EXPECT_EQ(std::string(edit.GetAsString()), "");
  EXPECT_EQ(changes, 0);
  EXPECT_EQ(UndoCount(edit), undoBefore);
  EXPECT_FALSE(edit.Memo()->Modified);
}

TEST(WpWinCtrTest, AsStringRoundTripsBetweenControls)
{
  EditorHarness h;
  h.Edit().SetAsString("{\\rtf1\\ansi First {\\i line}\\par Second\\par}");
  THarnessEdit other(nullptr);
  other.SetAsString(h.Edit().GetAsString());
  // The comparison is between the RTF strings, so a lost format such as the italic word would show
  // as well as lost text. Assign is held to the same result below.
  EXPECT_EQ(std::string(other.GetAsString()), std::string(h.Edit().GetAsString()));
  THarnessEdit copy(nullptr);
  copy.Assign(&h.Edit());
  EXPECT_EQ(std::string(copy.GetAsString()), std::string(h.Edit().GetAsString()));
}

TEST(WpWinCtrTest, EmptyTextWithAHeaderGivesAStringUnlessHeaderTextsAreLeftOut)
{
  THarnessEdit edit(nullptr);
  TWPRTFTextInput& engine = *edit.Memo();
  // A header with text: the writer writes RTF for it (an empty header leaves nothing to write).
  engine.HeaderFooter().Append(wpIsHeader, wpraOnAllPages, "")->GetText()->SetAsString("{\\rtf1\\ansi Head}");
  // Text in a header does not make the engine count as filled; the string expected next comes from
  // the header alone.
  ASSERT_TRUE(engine.Empty());
  EXPECT_NE(std::string(edit.GetAsString()), "");
  // One of the two options is not enough, although the document has just a header. The string
  // becomes empty once the footer option is set too.
  engine.Header().StoreOptions.Include(soNoHeaderText);
  EXPECT_NE(std::string(edit.GetAsString()), "");
  engine.Header().StoreOptions.Include(soNoFooterText);
  EXPECT_EQ(std::string(edit.GetAsString()), "");
}

TEST(WpWinCtrTest, ClearBodyKeepsHeaderTextsAndClearEmptiesAll)
{
  EditorHarness h;
  TWPCustomRtfEdit& edit = h.Edit();
  edit.SetAsString("{\\rtf1\\ansi{\\header Head\\par}Body}");
  h.pump();
  ASSERT_EQ(h.text(), "Body");
  // The header has to be there before ClearBody, or the check that it survives would say nothing.
  ASSERT_GT(h.Engine().SpecialTextCount(), 0);
  edit.ClearBody();
  h.pump();
  EXPECT_EQ(h.text(), "");
  EXPECT_GT(h.Engine().SpecialTextCount(), 0);
  edit.Clear();
  h.pump();
  EXPECT_EQ(h.Engine().SpecialTextCount(), 0);
  EXPECT_EQ(std::string(edit.GetAsString()), "");
}

TEST(WpWinCtrTest, SelectionAsString)
{
  EditorHarness h;
  TWPCustomRtfEdit& edit = h.Edit();
  edit.SetAsString("Hello world");
  EXPECT_EQ(std::string(edit.GetSelectionAsString()), "");

  // "Hello " takes positions 0 to 5, so position 6 with length 5 covers exactly "world".
  h.Engine().SetSelPosLen(6, 5);
  const std::string selected = edit.GetSelectionAsString();
  EXPECT_EQ(selected.rfind("{\\rtf", 0), 0u);
  EXPECT_NE(selected.find("world"), std::string::npos);
  EXPECT_EQ(selected.find("Hello"), std::string::npos);

  // Assigning an empty string deletes the selected text; the space before it stays.
  edit.SetSelectionAsString("");
  h.pump();
  EXPECT_EQ(h.text(), "Hello ");
}

TEST(WpWinCtrTest, DialogCodeAsksForTabOnlyWithWantTabs)
{
  THarnessEdit edit(nullptr);
  // The reply to WM_GETDLGCODE is a sum of bits: 135 is 128 + 4 + 2 + 1. Without the tab bit, 2,
  // it is 133.
  EXPECT_EQ(edit.WMGetDlgCode(), 135);
  EXPECT_EQ(edit.Perform(WM_GETDLGCODE), 135);
  edit.SetWantTabs(false);
  EXPECT_EQ(edit.WMGetDlgCode(), 133);
  // A nonzero reply tells Windows that the background needs no further erasing.
  EXPECT_EQ(edit.WMEraseBkgnd(), 1);
}

TEST(WpWinCtrTest, ChangingRefusesWhileReadOnlyOrGloballyDisabled)
{
  THarnessEdit edit(nullptr);
  EXPECT_TRUE(edit.Changing());
  edit.Memo()->ReadOnly = true;
  EXPECT_FALSE(edit.Changing());
  edit.Memo()->ReadOnly = false;
  {
    TGlobalDisable disabled;
    EXPECT_FALSE(edit.Changing());
    EXPECT_FALSE(edit.SaveChanging());
  }
  int changes = 0;
  edit.OnChange = [&](TObject*) { ++changes; };
  // The notification raises OnChange and marks the text as modified. The next code up must do
  // neither, so the count stays at 1.
  edit.CNCommand(EN_CHANGE);
  edit.CNCommand(EN_CHANGE + 1);
  EXPECT_EQ(changes, 1);
  EXPECT_TRUE(edit.Memo()->Modified);
}

TEST(WpWinCtrTest, GloballyDisabledControlIgnoresTypingPastingAndScrolling)
{
  // The control is kept small so that the 40 lines below do not fit and a scroll command would
  // have somewhere to go.
  EditorHarness h(200, 60);
  TWPCustomRtfEdit& edit = h.Edit();
  std::string many;
  for (int i = 0; i < 40; ++i)
    many += "line " + std::to_string(i) + "\\par ";
  edit.SetAsString("{\\rtf1\\ansi " + many + "}");
  h.pump();
  const std::string before = h.text();
  // The clipboard needs text, otherwise the paste attempts would change nothing even in an enabled
  // control.
  h.ClipboardDouble().SetAsText("pasted");
  {
    TGlobalDisable disabled;
    h.type("xy");
    h.key('V', ssCtrl);
    edit.Perform(WM_PASTE);
    edit.WMVScroll(1, 0);  // SB_LINEDOWN
    edit.WMVScroll(3, 0);  // SB_PAGEDOWN
    EXPECT_EQ(h.topOffset(), 0);
  }
  EXPECT_EQ(h.text(), before);
}

// Counts the WM_USER+6 messages that reach the control.
class TZoomCountingEdit : public THarnessEdit {
public:
  using THarnessEdit::THarnessEdit;
  // The message is counted and then passed on, so the control still handles it and can clear its
  // posted flag.
  void WndProc(TMessage& message) override
  {
    if (message.Msg == WM_WPZOOMUPDATE)
      ++ZoomUpdates;
    THarnessEdit::WndProc(message);
  }
  int ZoomUpdates = 0;
};

TEST(WpWinCtrTest, TwoResizesWithAutoZoomPostOneZoomUpdate)
{
  TForm form(nullptr);
  form.SetBounds(0, 0, 500, 400);
  auto* edit = new TZoomCountingEdit(&form);
  edit->SetParent(&form);
  edit->SetBounds(0, 0, 300, 200);
  form.Show();
  QApplication::processEvents();
  // Auto zoom is switched on after the form's first events are processed, so the resizes that
  // follow are the two this test makes.
  edit->SetAutoZoom(wpAutoZoomWidth);
  edit->SetBounds(0, 0, 320, 200);
  edit->SetBounds(0, 0, 340, 200);
  // Both resizes happened without events processed in between, so the message of the first is
  // still waiting when the second arrives, and the flag shows it.
  EXPECT_TRUE(edit->ZoomUpdatePosted());
  QApplication::processEvents();
  // Delivers what is still queued, so a second update would be counted before the checks.
  QApplication::sendPostedEvents();
  EXPECT_EQ(edit->ZoomUpdates, 1);
  // The flag has to fall once the message is handled, or later resizes would post no update.
  EXPECT_FALSE(edit->ZoomUpdatePosted());
}

TEST(WpWinCtrTest, WindowParametersFollowTheProperties)
{
  EditorHarness h;
  TWPCustomRtfEdit& edit = h.Edit();
  const TCreateParams& p = edit.WindowParams();
  EXPECT_NE(p.Style & WS_CLIPCHILDREN, 0u);
  EXPECT_NE(p.Style & WS_BORDER, 0u);
  EXPECT_NE(p.Style & WS_TABSTOP, 0u);
  // With both bits in the mask, zero means that neither of them is set.
  EXPECT_EQ(p.ExStyle & (WS_EX_ACCEPTFILES | WS_EX_TRANSPARENT), 0u);

  edit.SetTabStop(false);
  edit.SetBorderStyle(bsNone);
  edit.SetAcceptFiles(true);
  const TCreateParams& q = edit.WindowParams();
  EXPECT_NE(q.ExStyle & WS_EX_ACCEPTFILES, 0u);
  EXPECT_EQ(q.Style & WS_TABSTOP, 0u);
  EXPECT_EQ(q.Style & WS_BORDER, 0u);
  EXPECT_NE(q.Style & WS_CLIPCHILDREN, 0u);
}

// A folder of files for drop tests, removed afterwards.
class DroppedFiles : public ::testing::Test {
protected:
  // The seed and the test name can be the same in another run, so the folder may already exist. It
  // is emptied first, and each test starts without old files.
  void SetUp() override
  {
    Dir = std::filesystem::temp_directory_path() /
          ("ampwise-drop-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(Dir);
    std::filesystem::create_directories(Dir);
  }
  void TearDown() override { std::filesystem::remove_all(Dir); }

  // The name may contain subfolders, which are created on the way. Binary mode keeps line ends and
  // zero bytes as given, and the temporary stream closes at the end of its statement, so the file
  // is complete when the path is returned.
  std::string Write(const std::filesystem::path& name, const std::string& bytes)
  {
    const std::filesystem::path path = Dir / name;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
  }

  std::filesystem::path Dir;
};

TEST_F(DroppedFiles, TextFileIsLoadedAndChangeReported)
{
  EditorHarness h;
  TWPCustomRtfEdit& edit = h.Edit();
  edit.SetAcceptFiles(true);
  std::string seen;
  int changes = 0;
  edit.OnDropFile = [&](TObject*, const AnsiString& name, bool&) { seen = name; };
  edit.OnChange = [&](TObject*) { ++changes; };
  const std::string file = Write("note.TXT", "dropped text");
  // Two files are dropped but the first alone is used: a later call of the handler would have
  // overwritten seen. The upper-case extension is recognised as text.
  edit.WMDropFiles({file, Write("second.txt", "ignored")}, 5, 5);
  h.pump();
  EXPECT_EQ(seen, file);
  EXPECT_EQ(h.text(), "dropped text");
  EXPECT_EQ(changes, 1);
}

TEST_F(DroppedFiles, NothingIsTakenWithoutAcceptFilesOrWhenTheHandlerSaysNo)
{
  EditorHarness h;
  TWPCustomRtfEdit& edit = h.Edit();
  const std::string file = Write("a.txt", "text");
  // Accepting files is off in a new control, so this first drop is refused without any handler
  // set.
  edit.WMDropFiles({file}, 5, 5);
  EXPECT_EQ(h.text(), "");
  edit.SetAcceptFiles(true);
  edit.OnDropFile = [](TObject*, const AnsiString&, bool& proceed) { proceed = false; };
  edit.WMDropFiles({file}, 5, 5);
  EXPECT_EQ(h.text(), "");
}

TEST_F(DroppedFiles, ReadOnlyOrDisabledControlTakesNoFile)
{
  EditorHarness h;
  TWPCustomRtfEdit& edit = h.Edit();
  edit.SetAcceptFiles(true);
  int asked = 0;
  // Counting the calls shows that the refusal comes before the handler is asked, not merely after
  // it.
  edit.OnDropFile = [&](TObject*, const AnsiString&, bool&) { ++asked; };
  const std::string file = Write("a.txt", "text");
  edit.Memo()->ReadOnly = true;
  edit.WMDropFiles({file}, 5, 5);
  edit.Memo()->ReadOnly = false;
  {
    TGlobalDisable disabled;
    edit.WMDropFiles({file}, 5, 5);
  }
  h.pump();
  EXPECT_EQ(h.text(), "");
  EXPECT_EQ(asked, 0);
  EXPECT_FALSE(edit.Memo()->Modified);
}

TEST_F(DroppedFiles, PathLongerThan260CharactersIsUsedWhole)
{
  EditorHarness h;
  TWPCustomRtfEdit& edit = h.Edit();
  edit.SetAcceptFiles(true);
  std::filesystem::path name;
  // Six folder names of 50 characters make 300 even without the temporary folder, while each
  // single name stays short enough for common file systems.
  for (int i = 0; i < 6; ++i)
    name /= std::string(50, static_cast<char>('a' + i));
  name /= "long.txt";
  const std::string file = Write(name, "from far away");
  ASSERT_GT(file.size(), 260u);
  std::string seen;
  edit.OnDropFile = [&](TObject*, const AnsiString& fileName, bool&) { seen = fileName; };
  edit.WMDropFiles({file}, 5, 5);
  h.pump();
  EXPECT_EQ(seen, file);
  EXPECT_EQ(h.text(), "from far away");
}

TEST_F(DroppedFiles, FileThatGivesNoTextOrObjectInsertsNothing)
{
  // No object class for the extension; a picture extension whose bytes are no picture; a text
  // extension whose bytes are binary.
  const std::string binary("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
  for (const auto& [name, bytes] : {std::pair<std::string, std::string>{"data.xyz", "some bytes"},
                                    {"picture.bmp", "BM not really"},
                                    {"picture.png", "no picture"},
                                    {"binary.txt", binary},
                                    {"binary.rtf", binary}}) {
    SCOPED_TRACE(name);
    EditorHarness h;
    TWPCustomRtfEdit& edit = h.Edit();
    edit.SetAcceptFiles(true);
    // The text set beforehand tells a drop that did nothing from one that cleared or replaced the
    // content.
    edit.SetAsString("kept");
    EXPECT_NO_THROW(edit.WMDropFiles({Write(name, bytes)}, 5, 5));
    h.pump();
    EXPECT_EQ(h.text(), "kept");
    EXPECT_EQ(edit.TextObjects()->Count(), 0);
  }
}

TEST(WpWinCtrTest, TextFlowingInIsTypedAtTheEndOrThePosition)
{
  EditorHarness h;
  TWPCustomRtfEdit& edit = h.Edit();
  edit._SetFocusAndInput(false, 0, 8, nullptr);  // a backspace into an empty text is dropped
  EXPECT_EQ(h.text(), "");
  edit.SetAsString("abc");
  // With true the character goes to the end and the position 1 is ignored: "abc" becomes "abcx".
  // With false the position counts, so 'y' lands after the 'a' and gives "aybcx".
  edit._SetFocusAndInput(true, 1, 'x', nullptr);
  edit._SetFocusAndInput(false, 1, 'y', nullptr);
  h.pump();
  EXPECT_EQ(h.text(), "aybcx");
}

TEST(WpWinCtrTest, MailMergeReadsAControlSourceAsItsString)
{
  THarnessEdit source(nullptr);
  source.SetAsString("{\\rtf1\\ansi merged\\par}");
  THarnessEdit target(nullptr);
  AnsiString text;
  ASSERT_TRUE(target.MergeObjectText(&source, text));
  EXPECT_EQ(std::string(text), std::string(source.GetAsString()));
  // A list is an object but no control, so the merge has to report false for it.
  TList notAControl;
  EXPECT_FALSE(target.MergeObjectText(&notAControl, text));
}

TEST(WpWinCtrTest, FocusShowsTheCaretAndLosingItHidesIt)
{
  EditorHarness h;
  h.type("abc");
  EXPECT_TRUE(h.Edit().Caret()->GetActive());
  EXPECT_EQ(h.caret().Owner, h.Edit().Widget());
  // The focus handlers are called directly, so the caret's state is tested without moving the
  // focus to another window.
  h.Edit().WMKillFocus();
  EXPECT_FALSE(h.Edit().Caret()->GetActive());
  h.Edit().WMSetFocus();
  EXPECT_TRUE(h.Edit().Caret()->GetActive());
}

}  // namespace
}  // namespace ampwise::test
