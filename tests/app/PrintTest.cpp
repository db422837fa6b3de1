// Print through the built layout: the data feed the connections give and the text of the pages the
// run writes, read back through the text exporter.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "app/SumoraFormUnit.h"
#include "platform/core/Hooks.h"
#include "platform/core/Locale.h"
#include "platform/core/SysUtils.h"
#include "platform/gui/Application.h"
#include "platform/gui/ScriptedServices.h"
#include "platform/core/TempFolder.h"
#include "report/output/RpSystem.h"
#include "report/project/RpCon.h"
#include "report/project/RpDeda.h"
#include "report/project/RvData.h"
#include "report/project/RvDataField.h"
#include "report/project/RvProj.h"
#include "report/project/RvCsStd.h"
#include "report/render/RpRenderHTML.h"
#include "report/render/RpRenderRTF.h"
#include "report/render/RpRenderText.h"
#include "support/ModuleBuilder.h"
#include "support/ScriptAsm.h"

namespace ampwise {
namespace {

using test::ReadWholeFile;
using test::TTempFolder;

// Drives the program's main form as a user would and checks what its print run produces. A test
// fills sheet rows, clicks the print menu and then exports the pages kept in the report system's
// stream, so the export helpers need a run before them. The text exporter gives plain lines, while
// the HTML and RTF exports are also read back by outside tools. Later tests leave the pages aside
// and read the data views of the layout directly, or watch the project's events during a run.
// Message boxes are recorded instead of shown, and most tests treat one as a failure.
class PrintTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    Form = std::make_unique<TSumoraForm>(nullptr);
    // The layout the build made is the default; a test that needs another sets its own file before
    // printing.
    Form->RvProject->SetProjectFile(AMPWISE_REPORT_DDP);
  }

  // Sets only the text and the mark of a row; the amounts a test expects must come from the
  // program's own calculation.
  void Line(int row, const char* text, const char* mark)
  {
    Form->SumoraFrame->SetCells(1, row, text);
    Form->SumoraFrame->SetCells(2, row, mark);
  }

  // For runs that must succeed: each recorded message box becomes a failure with its text. A test
  // that expects a box clicks the menu itself.
  void Print()
  {
    Guarded([&] { Form->DruckenMenu->Click(); });
    for (const auto& box : Boxes.Shown())
      ADD_FAILURE() << box.Text;
  }

  // The last run's pages exported by `render` to `name` in the test's folder.
  void Export(TRPRender& render, const std::string& name)
  {
    TStream* snapshot = Form->RvSystem->SystemFiler()->Stream();
    // Without a run there may be nothing to export; the ASSERT then leaves this helper, and the
    // caller goes on.
    ASSERT_NE(snapshot, nullptr);
    // Rewinds the stream, so the same run can be exported more than once, by different renderers.
    snapshot->SetPosition(0);
    render.RenderToFile(snapshot, Folder.Path() + "/" + name);
  }

  // The lines of every page of the last run, through the text exporter, blanks trimmed.
  std::vector<std::string> PrintedLines()
  {
    TRvRenderText text(nullptr);
    Export(text, "out.txt");
    const std::string path = Folder.Path() + "/out.txt";
    std::vector<std::string> lines;
    std::string all = ReadWholeFile(path), line;
    for (char c : all) {
      // A form feed ends a line too; otherwise the last line of a page would run into the first
      // line of the next.
      if (c == '\n' || c == '\f') {
        line = Trim(line);
        // Lines that are empty after trimming are dropped, so the vertical spacing of the page
        // does not matter to the tests.
        if (!line.empty())
          lines.push_back(line);
        line.clear();
      } else if (c != '\r') {
        // Carriage returns are skipped, so CR LF and LF line ends give the same lines.
        line += c;
      }
    }
    // Keeps the last line when the file ends without a line break.
    if (!Trim(line).empty())
      lines.push_back(Trim(line));
    return lines;
  }

  TTempFolder Folder;
  // Fixes the number format, so that amounts print as 1,120.00 whatever the machine's settings
  // are.
  TLocaleGuard Locale{"en_US"};
  TScriptedMessageBox Boxes;
  // Declared last and therefore destroyed first, while the folder, the locale and the message box
  // recorder still exist.
  std::unique_ptr<TSumoraForm> Form;
};

// The texts of a line stand in columns: each run of blanks between them counts as one blank, but
// no blank may fall inside a word or an amount.
std::string Squeeze(const std::string& line)
{
  // For example, "  3 x 15    =  45.00 " becomes "3 x 15 = 45.00". A blank is kept only after a
  // character that is not a blank, which also drops the leading ones.
  std::string out;
  for (char c : line)
    if (c != ' ' || (!out.empty() && out.back() != ' '))
      out += c;
  // The loop above can leave one blank at the end.
  while (!out.empty() && out.back() == ' ')
    out.pop_back();
  return out;
}

TEST_F(PrintTest, ThreeLineSheetPrintsTitleLinesTotalsAndFooter)
{
  // The amounts follow from 2 x 4 x 140 = 1,120 and 3 x 15 = 45, together 1,165. Less 10 % that is
  // 1,048.50; 20 % VAT on it is 209.70, and the sum of both is 1,258.20.
  Line(1, "2 Nights x 4 Persons x 140 EUR", "=");
  Line(2, "3 x 15", "=");
  Line(3, "", "Sum");
  Form->SumoraFrame->SetPercentTexts("10", "20");
  Form->FileName = "/home/user/trip.bxq";
  Guarded([&] { Form->DruckenMenu->Click(); });
  for (const auto& box : Boxes.Shown())
    ADD_FAILURE() << box.Text;
  // The click returns only after the run, and the run must have closed the project again.
  EXPECT_FALSE(Form->RvProject->IsOpen());
  std::vector<std::string> lines = PrintedLines();
  for (std::string& line : lines)
    line = Squeeze(line);
  const std::vector<std::string> expected = {
      "Calculation",
      "File: /home/user/trip.bxq",
      "Calculation =/Sum Result",
      "2 Nights x 4 Persons x 140 EUR = 1,120.00",
      "3 x 15 = 45.00",
      "Sum 1,165.00",
      "Total 1,165.00",
      "Discount 10.00 %",
      "Discounted price 1,048.50",
      "VAT 20.00 % 209.70",
      "Grand total 1,258.20",
      "Page 1 of 1",
  };
  // Compares the whole list, so a missing, additional or misplaced line fails as well.
  EXPECT_EQ(lines, expected);
}

// A line that cannot be read is marked in the report, as on the screen.
TEST_F(PrintTest, UnreadLineIsMarkedInThePrintedReport)
{
  Line(1, "Dinner 2 x 35 EUR for a friend", "=");
  Line(2, "3 x 15", "=");
  Print();
  std::vector<std::string> lines = PrintedLines();
  for (std::string& line : lines)
    line = Squeeze(line);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Dinner 2 x 35 EUR for a friend = (not read) 0.00"), lines.end())
      << ::testing::PrintToString(lines);
  // The unread line counts as zero, so the total is that of 3 x 15 alone.
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Total 45.00"), lines.end());
}

// Runs a reader of tests/tools; its standard output in `out`. The exit status, -1 when it did not
// exit; 77 means the reader is not installed (outside CI only).
int RunReader(const std::string& command, std::string& out)
{
  out.clear();
  // The command goes through the shell, so callers must quote paths in it. Only standard output is
  // captured.
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe)
    return -1;
  char buffer[4096];
  // Reads to the end of the output before pclose waits for the process, which could otherwise
  // stall on a full pipe.
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
    out.append(buffer, n);
  // pclose returns a wait status, not an exit code; a process ended by a signal has no exit code
  // and gives -1.
  const int status = pclose(pipe);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

const std::string Tools = std::string(AMPWISE_SOURCE_DIR) + "/tests/tools/";

// The lines a reader shows, read from word_boxes.py's records: each line's words in order, joined
// by one blank.
std::vector<std::string> ShownLines(const std::string& records)
{
  std::map<std::pair<int, int>, std::string> lines;
  std::istringstream in(records);
  for (std::string record; std::getline(in, record);) {
    std::vector<std::string> f;
    std::istringstream fields(record);
    for (std::string field; std::getline(fields, field, '\t');)
      f.push_back(field);
    // Field 7 is read below, so shorter records are skipped along with those of another kind.
    if (f.size() < 8 || f[0] != "W")
      continue;
    std::string& line = lines[{std::stoi(f[1]), std::stoi(f[2])}];
    // Words are appended in the order of the records: "2", "x" and "267" become "2 x 267", with no
    // blank in front.
    line += (line.empty() ? "" : " ") + f[7];
  }
  std::vector<std::string> result;
  for (const auto& [key, line] : lines)
    result.push_back(line);
  return result;
}

// A macro because GTEST_SKIP and ASSERT_EQ return from the function they stand in, which has to be
// the test itself. Status 77 is tested first, since the ASSERT would turn a skip into a failure.
#define RUN_READER(command, out)                                                                   \
  do {                                                                                             \
    const int status_ = RunReader(command, out);                                                   \
    if (status_ == 77)                                                                             \
      GTEST_SKIP() << "a reader is not installed";                                                 \
    ASSERT_EQ(status_, 0) << command;                                                              \
  } while (false)

TEST_F(PrintTest, HtmlExportHoldsEveryTextInOneBlock)
{
  // The expected amounts: 534.00 + 1,624.80 = 2,158.80, less 10 % gives 1,942.92. VAT of 20 % is
  // 388.584, printed as 388.58, and the grand total 2,331.504 is printed as 2,331.50.
  Line(1, "2 x 267", "=");
  Line(2, "1624.8", "=");
  Line(3, "", "Sum");
  Form->SumoraFrame->SetPercentTexts("10", "20");
  Form->FileName = "/home/user/hotel.bxq";
  Print();
  TRvRenderHTML html(nullptr);
  Export(html, "sheet.html");
  // The exporter puts the page number before the extension, so the first page of sheet.html is in
  // sheet1.html.
  const std::string page = ReadWholeFile(Folder.Path() + "/sheet1.html");

  // The texts of the page's blocks, without their markup.
  std::vector<std::string> texts;
  // The search goes on one character after the last hit; from the same position it would find the
  // same block for ever.
  for (size_t at = page.find("<DIV STYLE="); at != std::string::npos; at = page.find("<DIV STYLE=", at + 1)) {
    const size_t end = page.find("</DIV>", at);
    ASSERT_NE(end, std::string::npos);
    std::string text;
    bool tag = false;
    // Starts behind the block's own opening tag. From there '<' switches copying off and '>'
    // switches it on again, and neither character is copied.
    for (size_t i = page.find('>', at) + 1; i < end; ++i) {
      if (page[i] == '<' || page[i] == '>')
        tag = page[i] == '<';
      else if (!tag)
        text += page[i];
    }
    texts.push_back(Trim(text));
  }
  // Each text must be the entire content of one block, so a text split over two blocks is not
  // found.
  for (const char* text : {"534.00", "1,624.80", "2,158.80", "1,942.92", "388.58", "2,331.50", "Discounted price",
                           "File: /home/user/hotel.bxq", "Grand total", "2 x 267", "="})
    EXPECT_NE(std::find(texts.begin(), texts.end(), text), texts.end()) << text;

  // Read back in a browser, line by line.
  std::string out;
  RUN_READER("python3 " + Tools + "word_boxes.py html '" + Folder.Path() + "/sheet1.html'", out);
  const std::vector<std::string> shown = ShownLines(out);
  for (const char* line : {"File: /home/user/hotel.bxq", "2 x 267 = 534.00", "1624.8 = 1,624.80", "Sum 2,158.80",
                           "Discounted price 1,942.92", "VAT 20.00 % 388.58", "Grand total 2,331.50"})
    EXPECT_NE(std::find(shown.begin(), shown.end(), line), shown.end()) << line << "\n" << out;
}

// The texts of a snapshot line by line: the texts of each baseline from left to right, their
// surrounding blanks trimmed.
class TTextLines : public TRPRenderStream {
public:
  TTextLines() : TRPRenderStream(nullptr) {}
  // Page and y form the outer key and x the inner one, so walking the maps gives reading order
  // whatever order the texts were drawn in. Texts share a line only when their y is exactly equal.
  std::map<std::pair<int, double>, std::map<double, std::string>> Lines;

  void LeftText(const AnsiString& text, double x, double y) override { Add(text, x, y); }
  void RightText(const AnsiString& text, double x, double y) override { Add(text, x, y); }
  void CenterText(const AnsiString& text, double x, double y) override { Add(text, x, y); }
  void BlockText(const AnsiString& text, double x, double y, double) override { Add(text, x, y); }

private:
  // A second text at the same page, y and x replaces the first.
  void Add(const AnsiString& text, double x, double y) { Lines[{Converter->CurrentPage, y}][x] = Trim(text); }
};

TEST_F(PrintTest, LongCalculationLineWrapsWithoutLosingACharacter)
{
  const std::string text = "Conference room rental including projector, flip chart and coffee service for the whole "
                           "day 1 x 450 EUR";
  Line(1, text.c_str(), "=");
  Line(2, "3 x 15", "=");
  Print();
  TTextLines layout;
  Export(layout, "lines");
  std::vector<std::vector<std::string>> lines;
  // Turns the maps into plain lists of pieces, one list per line. None is empty, because a line
  // exists only once a text was added, so front() is valid below.
  for (const auto& [at, texts] : layout.Lines) {
    lines.emplace_back();
    for (const auto& [x, piece] : texts)
      lines.back().push_back(piece);
  }
  // The text's first line carries the mark and the result; the rest of the text follows on lines
  // of its own before the next calculation line.
  const auto first = std::find_if(lines.begin(), lines.end(),
                                  [](const auto& line) { return line.front().rfind("Conference", 0) == 0; });
  ASSERT_NE(first, lines.end());
  // The three pieces are the start of the text, the mark and the amount.
  EXPECT_EQ(first->size(), 3u);
  EXPECT_EQ(first->back(), "450.00");
  EXPECT_EQ((*first)[1], "=");
  // The search begins at the first line, so the range up to the next calculation line holds just
  // the continuation lines.
  const auto next = std::find(first, lines.end(), std::vector<std::string>{"3 x 15", "=", "45.00"});
  ASSERT_NE(next, lines.end());
  // A distance of 1 would mean that the two calculation lines are neighbours and nothing wrapped.
  ASSERT_GT(next - first, 1) << "the text wraps";
  std::string joined = first->front();
  for (auto line = first + 1; line != next; ++line) {
    // A continuation line must not repeat the mark or the amount.
    EXPECT_EQ(line->size(), 1u);
    // Trimming removed the blank at which the line broke, so one is put back between the pieces.
    joined += " " + line->front();
  }
  // Equality with the input shows that the wrapping neither lost nor doubled a character.
  EXPECT_EQ(joined, text);
}

TEST_F(PrintTest, RtfFooterFitsItsBoxInLibreOffice)
{
  Line(1, "2 x 267", "=");
  Print();
  TRvRenderRTF rtf(nullptr);
  Export(rtf, "sheet.rtf");
  std::string out;
  // Two steps: the office program turns the RTF file into a PDF, then the word reader lists what
  // that PDF shows. The second call clears the output of the first.
  RUN_READER(Tools + "office-convert.sh soffice pdf '" + Folder.Path() + "' '" + Folder.Path() + "/sheet.rtf'", out);
  RUN_READER("python3 " + Tools + "word_boxes.py pdf '" + Folder.Path() + "/sheet.pdf'", out);
  const std::vector<std::string> shown = ShownLines(out);
  ASSERT_FALSE(shown.empty());
  // If the footer wrapped in its box, the last line would hold only a part of this text.
  EXPECT_EQ(shown.back(), "Page 1 of 1") << out;
  EXPECT_NE(std::find(shown.begin(), shown.end(), "2 x 267 = 534.00"), shown.end()) << out;
}

TEST_F(PrintTest, SixtyLinesGoOnToASecondPage)
{
  // Each row's text is its own number, so every row is used and has an amount.
  for (int row = 1; row <= 60; ++row)
    Line(row, std::to_string(row).c_str(), "=");
  Guarded([&] { Form->DruckenMenu->Click(); });
  for (const auto& box : Boxes.Shown())
    ADD_FAILURE() << box.Text;
  std::vector<std::string> lines = PrintedLines();
  int headings = 0;
  // Zero also stands for "not found"; the checks at the end rely on that.
  size_t page1End = 0, totalAt = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string line = Squeeze(lines[i]);
    if (line == "Calculation =/Sum Result")
      ++headings;
    if (line == "Page 1 of 2")
      page1End = i;
    // Only the beginning is compared, because the amount follows on the same line.
    if (line.rfind("Grand total", 0) == 0)
      totalAt = i;
  }
  // The column headings must be repeated on the second page.
  EXPECT_EQ(headings, 2);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(Squeeze(lines.back()), "Page 2 of 2");
  // The grand total after the footer of page 1 means that it stands on page 2. The next check
  // makes sure that this footer was found at all.
  EXPECT_GT(totalAt, page1End);
  EXPECT_GT(page1End, 0u);
}

TEST_F(PrintTest, FailingCalculationOpensNothing)
{
  Line(1, "2 x 3", "=");
  // "abc" is no number, so the calculation fails although the line itself can be read.
  Form->SumoraFrame->SetPercentTexts("abc", "");
  int opened = 0;
  // Counts attempts to open the project, which must not even begin after a failed calculation.
  Form->RvProject->OnBeforeOpen = [&](TObject*) { ++opened; };
  Guarded([&] { Form->DruckenMenu->Click(); });
  Guarded([&] { Form->VorlageMenu->Click(); });
  EXPECT_EQ(opened, 0);
  // Two clicks, two boxes: each command reports the failure once.
  EXPECT_EQ(Boxes.Shown().size(), 2u);
  EXPECT_FALSE(Form->RvProject->IsOpen());
}

// Searches depth first: a component, then everything below it, then its next sibling. Returns the
// first match, or null when there is none; the text must match exactly.
TDedaText* FindText(TComponent* owner, const AnsiString& text)
{
  for (int i = 0; i < owner->ComponentCount(); ++i) {
    if (auto* found = dynamic_cast<TDedaText*>(owner->Components(i)); found && found->GetText() == text)
      return found;
    if (TDedaText* found = FindText(owner->Components(i), text))
      return found;
  }
  return nullptr;
}

// A compiled event script in the layout runs when the program prints: the "Total" label's OnGetText
// event, compiled into its page's module, gives the label its printed text.
TEST_F(PrintTest, EventScriptsOfTheLayoutRunWhenTheProgramPrints)
{
  // The changed layout is saved in the test's folder, so the one the build made stays as it is for
  // the other tests.
  const std::string path = Folder.Path() + "/Scripted.ddp";
  {
    TDedaProjectManager layout(nullptr);
    layout.FileName = AMPWISE_REPORT_DDP;
    layout.LoadFromFile();
    TDedaText* label = FindText(&layout, "Total");
    ASSERT_NE(label, nullptr);
    ASSERT_NE(label->Page(), nullptr);
    // Value := 'Scripted total'
    using A = test::ScriptAsm;
    A code;
    code.Enter(0).PushValue(A::Frame(12)).PushText(A::Data(0), "Scripted total").Byte(122).Return(0);
    // The module is built under the name of the label's page, to which it is attached below.
    test::ModuleBuilder module(label->Page()->Name());
    module.DataSize = 4;
    module.Code = code.Finish();
    TMemoryStream bytes;
    bytes.WriteString(module.Bytes());
    // Writing left the position at the end; the module is read from the start.
    bytes.SetPosition(0);
    label->Page()->SetModule(CreateScriptModule(&bytes, label->Page(), label->Page()));
    ASSERT_NE(label->Page()->Module(), nullptr) << "the program installs the script run time";
    auto* event = new TDedaStringEvent();
    event->Sender = label;
    event->ModuleOwner = label->Page();
    event->Position = 0;
    // The event is set through the class's property, found by its name.
    label->ClassType()->FindProperty("OnGetText")->SetObj(*label, event);
    // Saving goes to FileName, which still names the built layout; without this change it would be
    // overwritten.
    layout.FileName = path;
    layout.SaveToFile();
  }
  Form->RvProject->SetProjectFile(path);
  Line(1, "3 x 15", "=");
  Print();
  std::vector<std::string> lines = PrintedLines();
  for (std::string& line : lines)
    line = Squeeze(line);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Scripted total 45.00"), lines.end())
      << ::testing::PrintToString(lines);
  // The script's text must replace the label's own, not appear beside it. "Grand total 45.00" does
  // not match, since whole lines are compared.
  EXPECT_EQ(std::find(lines.begin(), lines.end(), "Total 45.00"), lines.end());
}

// The built layout's data views, read through the data system as a run reads them.
struct TLayoutViews {
  // Owns the loaded layout. The views handed out belong to it, so they must not be used after this
  // object is gone.
  TDedaProjectManager Project{nullptr};
  TLayoutViews()
  {
    Project.FileName = AMPWISE_REPORT_DDP;
    Project.LoadFromFile();
  }
  TDedaDataView* View(const char* connection)
  {
    for (TDedaDataObject* item : Project.DataObjects())
      if (auto* view = dynamic_cast<TDedaDataView*>(item); view && view->ConnectionName() == connection)
        return view;
    // ADD_FAILURE rather than an ASSERT, because an ASSERT cannot return from a function that has
    // a result. The caller must check for null.
    ADD_FAILURE() << "no view on " << connection;
    return nullptr;
  }
};

TEST_F(PrintTest, DataFeedColumnsMatchTheLayoutsFields)
{
  TLayoutViews layout;
  const struct {
    const char* Connection;
    std::vector<std::tuple<const char*, TRPDataType, int>> Columns;
  } tables[] = {
      {"MasterConnection",
       {{"Filename", dtString, 255}, {"Total", dtFloat, 8}, {"DiscountPercent", dtFloat, 8}, {"DiscountPrice", dtFloat, 8},
        {"VATPercent", dtFloat, 8}, {"VAT", dtFloat, 8}, {"GrandTotal", dtFloat, 8}}},
      {"KalkulationConnection",
       {{"Filename", dtString, 255}, {"Column1", dtString, 255}, {"Column2", dtString, 255}, {"Column3", dtString, 255}}},
  };
  for (const auto& table : tables) {
    TDedaDataView* view = layout.View(table.Connection);
    ASSERT_NE(view, nullptr);
    std::vector<std::unique_ptr<TDedaDataFieldInfo>> fields;
    view->GetFields(fields);
    // An ASSERT, because the loop below uses one index for both lists.
    ASSERT_EQ(fields.size(), table.Columns.size()) << table.Connection;
    for (size_t i = 0; i < fields.size(); ++i) {
      const auto& [name, type, width] = table.Columns[i];
      // Compared by position, so the order of the columns is checked too.
      EXPECT_EQ(fields[i]->Name, name);
      EXPECT_EQ(fields[i]->DataType, type) << name;
      EXPECT_EQ(fields[i]->Width, width) << name;
      EXPECT_EQ(fields[i]->FullName, "") << name;
      EXPECT_EQ(fields[i]->Description, "") << name;
      // The layout reads each column with a field of the declared type.
      TDedaDataField* field = view->FieldByName(name);
      ASSERT_NE(field, nullptr) << name;
      EXPECT_EQ(field->DataType(), type) << name;
    }
    view->Close();
  }
}

TEST_F(PrintTest, DataFeedRows)
{
  // An unnamed sheet without used lines: one master row of zero amounts, no lines.
  {
    // In a block of its own, so this layout and its views are gone before the sheet is filled and
    // a fresh one is loaded.
    TLayoutViews layout;
    TDedaDataView* master = layout.View("MasterConnection");
    TDedaDataView* lines = layout.View("KalkulationConnection");
    ASSERT_TRUE(master && lines);
    master->First();
    ASSERT_FALSE(master->Eof());
    EXPECT_EQ(master->FieldByName("Filename")->AsString(), "");
    for (const char* amount : {"Total", "DiscountPercent", "DiscountPrice", "VATPercent", "VAT", "GrandTotal"}) {
      EXPECT_EQ(master->FieldByName(amount)->AsFloat(), 0.0) << amount;
      // Each amount can be read as a number and as formatted text, and the two are checked
      // separately.
      EXPECT_EQ(master->FieldByName(amount)->AsString(), "0.00") << amount;
    }
    master->Next();
    // The end after a single step shows that there is exactly one master row.
    EXPECT_TRUE(master->Eof());
    lines->First();
    EXPECT_TRUE(lines->Eof());
    master->Close();
    lines->Close();
  }

  // Lines 1 and 3 used, line 2 empty between them; amounts as text and value pairs.
  Line(1, "1000 x 1.5", "=");
  Line(3, "234.5", "=");
  Form->SumoraFrame->SetPercentTexts("12.5", "19");
  Form->FileName = "/tmp/sheet.bxq";
  // Nothing is printed here, so the calculation has to be started explicitly before the amounts
  // are read.
  Form->SumoraFrame->KalkulierenAction->Execute();
  TLayoutViews layout;
  TDedaDataView* master = layout.View("MasterConnection");
  TDedaDataView* lines = layout.View("KalkulationConnection");
  ASSERT_TRUE(master && lines);
  master->First();
  ASSERT_FALSE(master->Eof());
  EXPECT_EQ(master->FieldByName("Filename")->AsString(), "/tmp/sheet.bxq");
  const TSumoraExtendedFrame& frame = *Form->SumoraFrame;
  // The computed amounts come from the frame itself, so the loop checks that the feed passes them
  // on unchanged. The fixed text for the total, 1,500 + 234.5 = 1,734.50, ties them to real
  // numbers.
  const std::pair<const char*, double> amounts[] = {
      {"Total", frame.GetTotal()}, {"DiscountPercent", 12.5},  {"DiscountPrice", frame.DiscountPrice()},
      {"VATPercent", 19.0},        {"VAT", frame.VAT()},       {"GrandTotal", frame.GrandTotal()}};
  for (const auto& [name, value] : amounts) {
    EXPECT_EQ(master->FieldByName(name)->AsFloat(), value) << name;
    EXPECT_EQ(master->FieldByName(name)->AsString(), FormatFloat("#,##0.00", value)) << name;
  }
  EXPECT_EQ(master->FieldByName("Total")->AsString(), "1,734.50");
  // The discounted price is the one the totals panel shows.
  EXPECT_EQ(master->FieldByName("DiscountPrice")->AsString() + " ", frame.RabattPreisPanel->Caption());

  std::vector<std::vector<std::string>> rows;
  // The limit of five stops a feed that would never reach its end; the row count check then fails
  // instead of the test hanging.
  for (lines->First(); !lines->Eof() && rows.size() < 5; lines->Next()) {
    std::vector<std::string> row;
    for (const char* column : {"Filename", "Column1", "Column2", "Column3"})
      row.push_back(lines->FieldByName(column)->AsString());
    rows.push_back(row);
  }
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0][0], "/tmp/sheet.bxq");
  EXPECT_EQ(rows[0][1], "1000 x 1.5");
  EXPECT_EQ(rows[0][2], "=");
  EXPECT_EQ(Trim(rows[0][3]), "1,500.00");
  // The unused row between two used ones is kept as an empty line, still with the file name. The
  // feed stops after the last used row.
  EXPECT_EQ(rows[1], (std::vector<std::string>{"/tmp/sheet.bxq", "", "", ""}));
  EXPECT_EQ(rows[2][1], "234.5");
  master->Close();
  lines->Close();
}

TEST_F(PrintTest, ProjectManagerDuringARunIsTheRunsCopy)
{
  Line(1, "2 x 3", "=");
  TDedaProjectManager* own = nullptr;
  TDedaProjectManager* during = nullptr;
  TDedaProjectManager* copy = nullptr;
  Form->RvProject->OnAfterOpen = [&](TObject*) { own = Form->RvProject->GetProjectManager(); };
  // The connection's own handler is saved and called at the end of the replacement; without it the
  // connection would not do its normal work on opening.
  const TRPConnectorEvent open = Form->MasterConnection->OnOpen;
  Form->MasterConnection->OnOpen = [&](TRvCustomConnection* connection) {
    during = Form->RvProject->GetProjectManager();
    // Allows for a connection that opens before the project has reported itself open; the copy
    // then stays null and the ASSERT below reports it.
    copy = own ? own->CurrentReport->ExecProject : nullptr;
    open(connection);
  };
  // By the time the project is about to close, the manager must be the project's own again.
  Form->RvProject->OnBeforeClose = [&](TObject*) { EXPECT_EQ(Form->RvProject->GetProjectManager(), own); };
  Guarded([&] { Form->DruckenMenu->Click(); });
  for (const auto& box : Boxes.Shown())
    ADD_FAILURE() << box.Text;
  // Non-null pointers also show that the handlers ran; otherwise the comparisons below would prove
  // nothing.
  ASSERT_NE(own, nullptr);
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, own);
  EXPECT_EQ(during, copy);
}

}  // namespace
}  // namespace ampwise
