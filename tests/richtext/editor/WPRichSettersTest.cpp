// Paragraph and page setters, the font, print and printer-setup dialogs, the selection commands,
// font-size scaling and whole-word attribute changes of the rich-text component, and the text
// positions of the print unit.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "EditorHarness.h"
#include "PrinterGuard.h"
#include "platform/core/Exceptions.h"
#include "platform/graphics/Printer.h"
#include "platform/graphics/PrinterBackendRecording.h"
#include "platform/gui/FontDialogs.h"
#include "platform/gui/ScriptedServices.h"
#include "richtext/editor/WPPrintPos.h"
#include "richtext/editor/WPRich.h"
#include "richtext/editor/WPRichAttr.h"

namespace ampwise {
namespace {

// A component that counts the questions before a change and may refuse them.
class TCountingRich : public TWPRichText {
public:
  explicit TCountingRich(TComponent* owner) : TWPRichText(owner) {}
  bool Changing() override
  {
    ++Asked;
    return !Refuse && TWPRichText::Changing();
  }
  int Asked = 0;
  bool Refuse = false;
};

// Prints on the recording backend's "Office"; "Label" is a second printer.
std::unique_ptr<TPrinterBackend> MakeBackend(TRecordingPrinterBackend*& backend)
{
  auto made = std::make_unique<TRecordingPrinterBackend>();
  TRecordedPrinter office;
  office.Name = "Office";
  office.DpiX = office.DpiY = 150;
  made->AddPrinter(office);
  TRecordedPrinter label = office;
  label.Name = "Label";
  made->AddPrinter(label);
  made->SetDefaultPrinter("Office");
  backend = made.get();
  return made;
}

class RichSetters : public testing::Test {
protected:
  RichSetters()
      : Guard(MakeBackend(Backend)),
        H([](TComponent* owner) { return new TCountingRich(owner); }, 500, 300),
        Rich(static_cast<TCountingRich&>(H.Edit()))
  {
    Rich.OnChange = [this](TObject*) { ++ChangedCount; };
  }

  void Load(const std::string& rtf)
  {
    Rich.SetAsString(rtf);
    H.pump();
    ChangedCount = 0;
    Rich.Asked = 0;
  }
  TParagraph* Par(int index)
  {
    TParagraph* par = H.Engine().FirstPar();
    for (int i = 0; par && i < index; ++i)
      par = par->Next;
    return par;
  }
  // Puts the cursor at `pos` of a paragraph without a selection.
  void MoveTo(int par, int pos)
  {
    TWPRTFTextInput& e = H.Engine();
    e.ClearSelection();
    e.CPPar = Par(par);
    e.CPLine = e.CPPar->FirstLine;
    e.CPPosition = pos;
    TWPSetModeControl& attr = *Rich.CurrAttr();
    attr.ForceUpdate(true, true);
    attr.ParagraphUpdate(nullptr);
    attr.CharUpdate(nullptr);
  }
  // Every character's attribute, in text order.
  std::vector<TAttr> Attrs()
  {
    std::vector<TAttr> out;
    for (TParagraph* par = H.Engine().FirstPar(); par; par = par->Next)
      for (TLine* line = par->FirstLine; line; line = line->Next)
        for (int i = 0; i < line->Length; ++i)
          out.push_back(line->Attrs[i]);
    return out;
  }

  TRecordingPrinterBackend* Backend = nullptr;
  test::TTestPrinterBackend Guard;
  test::EditorHarness H;
  TCountingRich& Rich;
  int ChangedCount = 0;
};

const char* const ThreeParagraphs = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs24 one\\par two\\par three\\par}";

// Every setter asks Changing first, changes nothing when refused and ends with Changed otherwise.
TEST_F(RichSetters, SettersAskFirstAndReportTheChange)
{
  struct Case {
    const char* name;
    std::function<void(TWPCustomRichText&)> call;
  };
  TAttr bold;
  bold.Style += afsBold;
  const Case cases[] = {
      {"Set_PageSize", [](TWPCustomRichText& r) { r.Set_PageSize(-1000, -1000, -1000, -1000, 11906, 16838); }},
      {"Set_ParAlign", [](TWPCustomRichText& r) { r.Set_ParAlign(paralCenter); }},
      {"Set_ParSpacing", [](TWPCustomRichText& r) { r.Set_ParSpacing(100, -1000, 60); }},
      {"Change_ParSpacing", [](TWPCustomRichText& r) { r.Change_ParSpacing(40, 0, 0); }},
      {"Set_ParIndent", [](TWPCustomRichText& r) { r.Set_ParIndent(-1000, 720, -1000); }},
      {"Set_ParMargin", [](TWPCustomRichText& r) { r.Set_ParMargin(360, -1000, -1000); }},
      {"Set_ParShading", [](TWPCustomRichText& r) { r.Set_ParShading(50, 3); }},
      {"Set_ParNumber", [](TWPCustomRichText& r) { r.Set_ParNumber(pnsDigit, 1); }},
      {"Set_ParBorder", [](TWPCustomRichText& r) { r.Set_ParBorder(TBorderType{BlTop}, 1, 2, 5); }},
      {"ChangeAttr",
       [bold](TWPCustomRichText& r) {
         r.SetSelPosLen(0, 3);
         r.ChangeAttr(bold, TWhatToChange{wtcAddStyle});
       }},
      {"ChangeAttrOfWord", [bold](TWPCustomRichText& r) { r.ChangeAttrOfWord("two", bold, TWhatToChange{wtcAddStyle}); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Load(ThreeParagraphs);
    MoveTo(1, 1);
    const std::string before = H.rtf();
    Rich.Refuse = true;
    c.call(Rich);
    EXPECT_EQ(Rich.Asked, 1);
    EXPECT_EQ(ChangedCount, 0);
    EXPECT_EQ(H.rtf(), before);

    Rich.Refuse = false;
    Rich.Asked = 0;
    c.call(Rich);
    EXPECT_GE(Rich.Asked, 1);
    EXPECT_EQ(ChangedCount, 1);
    EXPECT_NE(H.rtf(), before);
    H.check(c.name);
  }
}

TEST_F(RichSetters, SettersHandTheirValuesToTheText)
{
  Load(ThreeParagraphs);
  MoveTo(1, 0);
  Rich.Set_ParSpacing(100, -1000, 60);
  Rich.Change_ParSpacing(20, 0, -10);
  EXPECT_EQ(Par(1)->SpaceBefore, 120);
  EXPECT_EQ(Par(1)->SpaceAfter, 50);
  EXPECT_EQ(Par(0)->SpaceBefore, 0);

  Rich.Set_ParIndent(-1000, 720, -1000);
  Rich.Set_ParMargin(360, -1000, -1000);
  EXPECT_EQ(Par(1)->IndentLeft, 720);
  EXPECT_EQ(Par(1)->IndentFirst, 360);

  // Width in points, the spacing handed over as distance x 254 / 10 twips and kept in points.
  Rich.Set_ParBorder(TBorderType{BlTop, BLBottom}, 2, 3, 10);
  EXPECT_TRUE(Par(1)->Border.Lines.Contains(BlEnabled));
  EXPECT_TRUE(Par(1)->Border.Lines.Contains(BLBottom));
  EXPECT_EQ(Par(1)->Border.Width, 40);
  EXPECT_EQ(Par(1)->Border.Spacing, 254 / 20);
  Rich.Set_ParBorder(TBorderType{}, 1, 0, 0);
  EXPECT_FALSE(Par(1)->Border.Lines.Contains(BlEnabled));

  Rich.Set_ParShading(40, 2);
  EXPECT_EQ(Par(1)->Shading, 40);
  EXPECT_EQ(Par(1)->Color, 2);

  // A negative margin leaves that margin as the text had it.
  const int left = Rich.GetHeader()->LeftMargin();
  Rich.Set_PageSize(-1000, 1000, -1000, -1000, 11906, 16838);
  const TTextHeader& header = *Rich.GetHeader();
  EXPECT_EQ(header.PageWidth(), 11906);
  EXPECT_EQ(header.PageHeight(), 16838);
  EXPECT_EQ(header.RightMargin(), 1000);
  EXPECT_EQ(header.LeftMargin(), left);
  H.check("setters");
}

TEST_F(RichSetters, ParNumberMapsTheStyleAndTakesTheLevelModuloNine)
{
  const struct {
    TParNumStyle style;
    int level;
    TWPNumberStyle outline;
    int outlineLevel;
  } cases[] = {{pnsDigit, 10, wp_1, 1}, {pnsBullet, 0, wp_bullet, 0}, {pnsLgRoman, 4, wp_lg_i, 4},
               {pnsLetter, 18, wp_a, 0}, {pnsFinish, 2, wp_none, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.style));
    Load(ThreeParagraphs);
    MoveTo(1, 0);
    Rich.Set_ParNumber(c.style, c.level);
    MoveTo(1, 0);
    EXPECT_EQ(Rich.CurrAttr()->GetOutlineStyle(), c.outline);
    if (c.outline != wp_none) {
      EXPECT_EQ(Rich.CurrAttr()->GetOutlineLevel(), c.outlineLevel);
    }
    EXPECT_EQ(Par(0)->NumberStyle, 0);
    H.check("numbering");
  }
}

// ---------------------------------------------------------------------------------------------
// Selection commands.

TEST_F(RichSetters, SelectionCommands)
{
  struct Case {
    const char* name;
    int par, pos;
    std::function<void(TWPCustomRichText&)> call;
    int start, length;
  };
  const Case cases[] = {
      {"all", 1, 2, [](TWPCustomRichText& r) { r.SelectAll(); }, 0, 32},
      {"paragraph", 1, 2, [](TWPCustomRichText& r) { r.SelectParagraph(); }, 21, 5},
      {"line", 0, 2, [](TWPCustomRichText& r) { r.SelectLine(); }, 0, 20},
      // From just after the previous full stop (the blank included) to just after the next one.
      {"sentence", 0, 6, [](TWPCustomRichText& r) { r.SelectSentence(); }, 4, 9},
      {"first sentence", 0, 1, [](TWPCustomRichText& r) { r.SelectSentence(); }, 0, 4},
      {"last sentence", 0, 16, [](TWPCustomRichText& r) { r.SelectSentence(); }, 13, 7},
      // A paragraph end ends a sentence too, and is taken into the selection.
      {"sentence between paragraph ends", 1, 2, [](TWPCustomRichText& r) { r.SelectSentence(); }, 21, 6},
      // Up to the start of the next logical paragraph, the one after the empty paragraph.
      {"logical paragraph", 1, 1, [](TWPCustomRichText& r) { r.SelectLogicalParagraph(); }, 0, 28},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Load("{\\rtf1\\ansi One. Two two. Three.\\par after\\par\\par tail}");
    MoveTo(c.par, c.pos);
    c.call(Rich);
    EXPECT_EQ(H.selStart(), c.start);
    EXPECT_EQ(H.selLength(), c.length);
  }
}

TEST_F(RichSetters, SentenceAfterASelectionIsTheNextOne)
{
  Load("{\\rtf1\\ansi One. Two two. Three.\\par}");
  MoveTo(0, 6);
  Rich.SelectSentence();
  Rich.SelectSentence();
  EXPECT_EQ(H.selStart(), 14);
  EXPECT_EQ(H.selLength(), 6);
}

TEST_F(RichSetters, UnselectLastSpaceDropsTrailingBlanksOfAForwardSelection)
{
  Load("{\\rtf1\\ansi ab  \\tab cd\\par}");
  Rich.SetSelPosLen(0, 5);
  Rich.UnselectLastSpace();
  EXPECT_EQ(H.selStart(), 0);
  EXPECT_EQ(H.selLength(), 2);

  // At least one character of the line stays selected.
  Load("{\\rtf1\\ansi    x\\par}");
  Rich.SetSelPosLen(0, 3);
  Rich.UnselectLastSpace();
  EXPECT_EQ(H.selLength(), 1);
}

TEST_F(RichSetters, CellsAndWholeTables)
{
  // before(0-6) | a(7-8) b(9-10) c(11-12) | d(13-14) e(15-16) f(17-18) | after
  Load("{\\rtf1\\ansi before\\par"
       "\\trowd\\cellx2000\\cellx4000\\cellx6000\\intbl a\\cell\\intbl b\\cell\\intbl c\\cell\\row"
       "\\trowd\\cellx2000\\cellx4000\\cellx6000\\intbl d\\cell\\intbl e\\cell\\intbl f\\cell\\row"
       "\\pard after\\par}");
  MoveTo(5, 0);  // "e"
  Rich.SelectTable();
  EXPECT_EQ(H.selStart(), 7);
  EXPECT_EQ(H.selLength(), 11);
  EXPECT_TRUE(H.Engine().WholeTableSelected);

  // Right of the cursor cell within its row only.
  const struct {
    int count, selected;
  } cases[] = {{0, 1}, {1, 2}, {5, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.count);
    MoveTo(5, 0);
    Rich.SelectCells(c.count);
    EXPECT_EQ(H.Engine().SelectedCellCount, c.selected);
    EXPECT_FALSE(Par(4)->Prop.Contains(paprIsSelected));
  }
  MoveTo(5, 0);
  Rich.SelectRow();
  EXPECT_EQ(H.Engine().SelectedCellCount, 3);
  MoveTo(5, 0);
  Rich.SelectColumn();
  EXPECT_EQ(H.Engine().SelectedCellCount, 2);
  EXPECT_TRUE(Par(2)->Prop.Contains(paprIsSelected));

  // Outside a table nothing is selected.
  MoveTo(0, 1);
  Rich.SelectCells(2);
  Rich.SelectTable();
  EXPECT_EQ(H.selLength(), 0);
  H.check("cells");
}

// ---------------------------------------------------------------------------------------------
// Font sizes and whole words.

TEST_F(RichSetters, FontSizeChangesOnlyWhenEverySizeStaysInRange)
{
  Load("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs24 big \\fs16 small\\par}");
  int minSize = 0;
  const std::vector<TAttr> before = Attrs();
  EXPECT_FALSE(Rich.ChangeFontSize(-20, minSize));
  EXPECT_EQ(minSize, 8);
  EXPECT_EQ(ChangedCount, 1);
  ASSERT_EQ(Attrs().size(), before.size());
  for (size_t i = 0; i < before.size(); ++i)
    EXPECT_EQ(Attrs()[i].Size, before[i].Size);

  EXPECT_TRUE(Rich.ChangeFontSize(4, minSize));
  EXPECT_EQ(minSize, 12);
  EXPECT_EQ(Attrs().front().Size, 16);
  EXPECT_EQ(Attrs().back().Size, 12);
  EXPECT_EQ(Par(0)->EndAttr.Size, 12);
  // 255 is the largest size: 12 + 250 would leave it.
  EXPECT_FALSE(Rich.ChangeFontSize(250, minSize));
  H.check("font sizes");
}

TEST_F(RichSetters, AttributesOfWholeWordsOnly)
{
  TAttr bold;
  bold.Style += afsBold;
  Load("{\\rtf1\\ansi cat, (cat concat cats cat.\\par Cat\\par}");
  Rich.ChangeAttrOfWord("cat", bold, TWhatToChange{wtcAddStyle});
  std::string marked;
  for (TParagraph* par = H.Engine().FirstPar(); par; par = par->Next)
    for (int i = 0; i < par->FirstLine->Length; ++i)
      marked += par->FirstLine->Attrs[i].Style.Contains(afsBold) ? par->FirstLine->Chars[i] : '_';
  EXPECT_EQ(marked, "cat___cat" + std::string(13, '_') + "cat_Cat");

  // A word is compared whole, also beyond 256 characters: a longer word sharing its first 300
  // characters stays as it was. (A small size keeps each word within one line.)
  const std::string word(300, 'w');
  Load("{\\rtf1\\ansi\\fs2 " + word + " " + word + "x\\par}");
  Rich.ChangeAttrOfWord(word, bold, TWhatToChange{wtcAddStyle});
  int changed = 0;
  for (const TAttr& a : Attrs())
    changed += a.Style.Contains(afsBold);
  EXPECT_EQ(changed, 300);
  H.check("words");
}

// ---------------------------------------------------------------------------------------------
// Dialogs.

TEST_F(RichSetters, FontSelectStartsWithTheCurrentFontAndAppliesTheChoice)
{
  TScriptedFontDialog dialog;
  Load("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}{\\f1 Courier New;}}\\f0\\fs24 ab\\f1\\fs20 cd\\par}");
  Rich.SetSelPosLen(0, 2);
  dialog.Cancel();
  EXPECT_FALSE(Rich.FontSelect());
  ASSERT_EQ(dialog.Shown().size(), 1u);
  EXPECT_EQ(dialog.Shown()[0].Name, "Arial");
  EXPECT_EQ(dialog.Shown()[0].Size, 12);
  EXPECT_FALSE(dialog.Shown()[0].NoFaceSelection);
  EXPECT_EQ(ChangedCount, 0);

  // A selection over two fonts and sizes leaves both unchosen.
  Rich.SetSelPosLen(0, 4);
  dialog.Answer([](TFont& font) {
    font.SetSize(18);
    font.SetStyle(fsBold);
  });
  EXPECT_TRUE(Rich.FontSelect());
  ASSERT_EQ(dialog.Shown().size(), 2u);
  EXPECT_TRUE(dialog.Shown()[1].NoFaceSelection);
  EXPECT_TRUE(dialog.Shown()[1].NoSizeSelection);
  for (const TAttr& a : Attrs()) {
    EXPECT_EQ(a.Size, 18);
    EXPECT_TRUE(a.Style.Contains(afsBold));
  }
  // No face was chosen: each part keeps its own.
  EXPECT_NE(Attrs()[0].Font, Attrs()[2].Font);
  EXPECT_EQ(ChangedCount, 1);
  H.check("font dialog");
}

TEST_F(RichSetters, PrintDialogPrintsTheCopiesAndKeepsNumberOfCopies)
{
  Load("{\\rtf1\\ansi one\\page two\\page three\\par}");
  TWPPrinterEngine& print = *Rich.PrintEngine();
  print.NumberOfCopies = 3;
  TScriptedPrintDialog dialog;
  dialog.Cancel();
  EXPECT_FALSE(Rich.PrintDialog());
  ASSERT_EQ(dialog.Shown().size(), 1u);
  const TPrintDialogOptions& shown = dialog.Shown()[0];
  EXPECT_TRUE(shown.PageNumbersEnabled);
  EXPECT_FALSE(shown.PageRange);
  EXPECT_EQ(shown.MinPage, 1);
  EXPECT_EQ(shown.MaxPage, 3);
  EXPECT_EQ(shown.ToPage, 3);
  EXPECT_EQ(shown.Copies, 1);
  EXPECT_TRUE(shown.Collate);
  EXPECT_TRUE(Backend->Jobs().empty());

  // Collated: one job per copy.
  dialog.Answer([](TPrintDialogRequest& r) {
    r.Copies = 2;
    r.Collate = true;
    return true;
  });
  EXPECT_TRUE(Rich.PrintDialog());
  ASSERT_EQ(Backend->Jobs().size(), 2u);
  EXPECT_EQ(Backend->Jobs()[0].Pages.size(), 3u);
  EXPECT_EQ(print.NumberOfCopies, 3);

  // Not collated, pages 2 to 3: one job that asks the driver for two copies.
  dialog.Answer([](TPrintDialogRequest& r) {
    r.Copies = 2;
    r.Collate = false;
    r.PageRange = true;
    r.FromPage = 2;
    r.ToPage = 3;
    return true;
  });
  EXPECT_TRUE(Rich.PrintDialog());
  ASSERT_EQ(Backend->Jobs().size(), 3u);
  EXPECT_EQ(Backend->Jobs()[2].Pages.size(), 2u);
  EXPECT_EQ(Backend->Jobs()[2].DevMode.dmCopies, 2);
  EXPECT_EQ(print.NumberOfCopies, 3);

  // A job that fails still gives NumberOfCopies back.
  dialog.Answer([](TPrintDialogRequest& r) {
    r.Copies = 4;
    r.Collate = false;
    return true;
  });
  Backend->FailNext(TPrinterStep::StartDoc, "The printer is offline.");
  EXPECT_THROW(Rich.PrintDialog(), EPrinter);
  EXPECT_EQ(print.NumberOfCopies, 3);
}

TEST_F(RichSetters, PaperSizeFromThePrinter)
{
  Load(ThreeParagraphs);
  Rich.PaperDefs()->Init(true);
  TPrinter& printer = Printer();
  AnsiString device, driver, port;
  TDevMode* mode = nullptr;
  printer.GetPrinter(device, driver, port, mode);
  ASSERT_NE(mode, nullptr);
  const TTextHeader& header = *Rich.GetHeader();

  TDevMode a4 = *mode;
  a4.dmPaperSize = DMPAPER_A4;
  printer.SetPrinter(device, driver, port, &a4);
  Rich.ReadPaperSizeFromPrinter();
  EXPECT_EQ(header.PageWidth(), 11906);
  EXPECT_EQ(header.PageHeight(), 16838);

  // A user paper in tenths of a millimetre, divided as a real number.
  TDevMode user = *mode;
  user.dmPaperSize = DMPAPER_USER;
  user.dmFields |= DM_PAPERWIDTH | DM_PAPERLENGTH;
  user.dmPaperWidth = 2159;
  user.dmPaperLength = 2794;
  printer.SetPrinter(device, driver, port, &user);
  Rich.ReadPaperSizeFromPrinter();
  EXPECT_EQ(header.PageWidth(), 12240);
  EXPECT_EQ(header.PageHeight(), 15840);

  // A paper code the list does not know changes nothing.
  TDevMode unknown = *mode;
  unknown.dmPaperSize = 77;
  printer.SetPrinter(device, driver, port, &unknown);
  Rich.ReadPaperSizeFromPrinter();
  EXPECT_EQ(header.PageWidth(), 12240);
}

TEST_F(RichSetters, PrinterSetupTakesThePrinterAndItsOrientation)
{
  Load(ThreeParagraphs);
  TScriptedPrinterSetup setup;
  setup.Cancel();
  EXPECT_FALSE(Rich.PrinterSetup());
  ASSERT_EQ(setup.Shown().size(), 1u);
  EXPECT_EQ(setup.Shown()[0].PrinterName, "Office");
  EXPECT_FALSE(Rich.GetHeader()->Landscape());

  TDevMode mode = setup.Shown()[0].DevMode;
  mode.dmFields |= DM_ORIENTATION;
  mode.dmOrientation = DMORIENT_LANDSCAPE;
  mode.dmPaperSize = DMPAPER_A4;
  setup.Answer("Label", mode);
  EXPECT_TRUE(Rich.PrinterSetup());
  EXPECT_EQ(WPTPrinterWrapper->GetPrinterName(), "Label");
  EXPECT_TRUE(Rich.GetHeader()->Landscape());
  EXPECT_EQ(Rich.GetHeader()->PageWidth(), 11906);
  EXPECT_GE(Rich.PaperDefs()->FindDEF(DMPAPER_A4), 0);
  H.check("printer setup");
}

// ---------------------------------------------------------------------------------------------
// Measures and the print unit's positions.

TEST_F(RichSetters, LineAndParagraphHeights)
{
  Load(ThreeParagraphs);
  TParagraph* par = Par(1);
  int y = 0, height = 0, top = -1;
  Rich.GetLineYH(par, par->FirstLine, y, height, top);
  EXPECT_EQ(top, 0);
  EXPECT_GT(y, 0);
  EXPECT_GT(height, 0);
  int parY = 0, parHeight = 0;
  Rich.GetLineYH(par, nullptr, parY, parHeight, top);
  EXPECT_EQ(parY, y);
  EXPECT_EQ(parHeight, height);
  // The text's bounds reach below the last line.
  TParagraph* last = Par(2);
  Rich.GetLineYH(last, nullptr, parY, parHeight, top);
  EXPECT_GE(Rich.TextBounds().Bottom, parY + parHeight);
}

TEST(WPPrintPos, AttributesOfPlacesAndAppendingWithAnAttribute)
{
  TAttr a, b;
  a.Size = 10;
  b.Size = 20;
  TAttr attrs[3] = {a, b, a};
  char chars[] = "xyz";
  TLine line;
  line.Chars = chars;
  line.Attrs = attrs;
  line.Length = 3;
  EXPECT_EQ(WPGetAttr(&line, 1), &attrs[1]);
  // Outside the line: the scratch attribute with the last one read.
  EXPECT_EQ(WPGetAttr(&line, 3)->Size, 20);
  EXPECT_EQ(WPGetAttr(nullptr, 0)->Size, 20);

  // Buffers of max + 1 entries: the text is cut at max, the terminator takes the last entry.
  const int max = 5;
  std::vector<char> dest(max + 1, '?');
  std::vector<TAttr> destAttrs(max + 1);
  dest[0] = 'a';
  dest[1] = 0;
  EXPECT_EQ(WPStrLCatAttr(dest.data(), "bcdefgh", destAttrs.data(), b, max), max);
  EXPECT_EQ(std::string(dest.data()), "abcde");
  EXPECT_EQ(destAttrs[0].Size, 0);
  EXPECT_EQ(destAttrs[1].Size, 20);
  EXPECT_EQ(destAttrs[max].Size, 20);
  EXPECT_EQ(WPStrLCatAttr(dest.data(), "more", destAttrs.data(), a, max), max);
  EXPECT_EQ(WPStrLCatAttr(dest.data(), "x", destAttrs.data(), a, -1), 0);
}

}  // namespace
}  // namespace ampwise
