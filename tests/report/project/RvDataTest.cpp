/*
 * Tests data views from the provider's callbacks up to the printed text of a field. A provider
 * answers a view's open, column and row requests; the view binds its fields to the columns, and
 * field getters or data text expressions read the current row. The same reading is checked against
 * providers in this process, in a forked child and in a separately started program, so several
 * tests depend on handshakes and on who holds the data system's control. The field tests at the
 * end leave connections out and feed hand-built row blocks to a view.
 */
#include "report/project/RvData.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <thread>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/core/Hooks.h"
#include "support/DataTextLabel.h"
#include "support/ForkedChild.h"
#include "support/SecondProgram.h"
#include "support/RowBlockView.h"
#include "report/output/RpBaseTestReport.h"
#include "report/output/RpDefine.h"
#include "report/project/RpCon.h"
#include "report/project/RpUtils.h"
#include "report/project/RvDataField.h"
#include "report/project/RvProj.h"

namespace ampwise {
namespace {

using Bytes = std::vector<uint8_t>;
using test::TRowBlockView;

// An in-process provider of rows of a name and an amount (with its display text); it counts the
// commands it answers.
struct TSalesProvider {
  std::vector<std::pair<std::string, double>> Rows;
  TRvCustomConnection Connection{nullptr};
  int Commands = 0;
  std::vector<std::string> Filters;

  // The handlers capture `this`, so a provider has to stay where it was built while its connection
  // can be asked for rows. The default name is the one the fixture's view connects to.
  explicit TSalesProvider(std::vector<std::pair<std::string, double>> rows, const char* name = "SalesCon")
      : Rows(std::move(rows))
  {
    Connection.SetName(name);
    Connection.OnOpen = [this](TRvCustomConnection* c) {
      c->RowIndex = 0;
      c->RowCount = static_cast<int32_t>(Rows.size());
    };
    // The order here is the column order of a row: OnGetRow has to write the name first and the
    // amount second.
    Connection.OnGetCols = [](TRvCustomConnection* c) {
      c->WriteFieldDef("Name", dtString, 20, "", "");
      c->WriteFieldDef("Amount", dtFloat, 0, "", "");
    };
    // Values are written in column order, the display text before the raw value: 1234.5 goes out
    // as "1,234.50" plus the number. A RowIndex outside Rows makes at() throw.
    Connection.OnGetRow = [this](TRvCustomConnection* c) {
      const auto& [name, amount] = Rows.at(static_cast<size_t>(c->RowIndex));
      c->WriteStringValue(name, name);
      c->WriteFloatValue(FormatFloat("#,##0.00", amount), amount);
    };
  }
};

// Gives a test one view, "Sales", bound to the connection name "SalesCon", with a string and a
// float field. No provider is made here, so a test chooses whether one exists, how many there are
// and in which process they run.
class DataViews : public testing::Test {
protected:
  void SetUp() override
  {
    // The process id in the prefix keeps the kernel object names of test processes running side by
    // side apart. A forked child inherits the prefix and so meets the parent on the same names.
    ASSERT_TRUE(SetKernelObjectNamespace("dv" + std::to_string(getpid()) + "-"));
    CreateDataSystem();
    View = new TDedaDataView(&Project);
    View->SetName("Sales");
    View->SetConnectionName("SalesCon");
    Name = AddField<TDedaStringField>("Name");
    Amount = AddField<TDedaFloatField>("Amount");
  }
  void TearDown() override
  {
    // Some tests end with ReportOutput still pointing at a report local to their body, which is
    // gone by now. Both members are cleared before anything is torn down.
    Project.Printing = false;
    Project.ReportOutput = nullptr;
    FreeDataSystem();
    SetKernelObjectNamespace("");
  }

  // The view needs its name before this is called, because the component name is built from it:
  // "Sales" and "Name" give "SalesName".
  template <class F>
  F* AddField(const char* fieldName)
  {
    auto* field = new F(View);
    field->SetFieldName(fieldName);
    field->SetName(MakeFieldName(View->Name(), fieldName));
    field->SetParent(View);
    return field;
  }

  // A running total, so tests compare two readings instead of expecting an absolute count.
  int64_t Commands() const { return DataSystem->CommandCount; }

  // As a member, the project outlives TearDown, so the data system is freed while the view and its
  // fields still exist.
  TDedaProjectManager Project{nullptr};
  TDedaDataView* View = nullptr;
  TDedaStringField* Name = nullptr;
  TDedaFloatField* Amount = nullptr;
};

TEST_F(DataViews, ReadsColumnsAndRowsOfAnInProcessProvider)
{
  TSalesProvider provider({{"Anna", 1234.5}, {"Ben", 2}});
  // A field is found by its name with view prefix and brackets, or in another letter case. An
  // unknown name gives null and does not raise.
  EXPECT_EQ(View->FieldByName("Sales.<Name>"), Name);
  EXPECT_EQ(View->FieldByName("amount"), Amount);
  EXPECT_EQ(View->FieldByName("Nothing"), nullptr);
  View->First();
  EXPECT_EQ(Name->AsString(), "Anna");
  EXPECT_EQ(Amount->AsString(), "1,234.50");
  EXPECT_DOUBLE_EQ(Amount->AsFloat(), 1234.5);
  // Without a DisplayFormat the field shows the provider's own text, "1,234.50". With one, it
  // formats the raw value itself, giving "1234.500".
  Amount->DisplayFormat = "0.000";
  EXPECT_EQ(Amount->AsString(), "1234.500");
  View->Next();
  EXPECT_EQ(Name->AsString(), "Ben");
  View->Next();
  EXPECT_TRUE(View->Eof());
  // No named event was ever made for the in-process connection.
  EXPECT_EQ(View->Connection().CommandEvent, 0u);
  EXPECT_EQ(OpenKernelEvent(DataEventName("SalesCon", true)), 0u);
}

TEST_F(DataViews, LookAheadQueueReplaysWithoutCommands)
{
  TSalesProvider provider({{"A", 1}, {"B", 2}, {"C", 3}});
  View->First();
  // An earlier row: the peeked row comes from the queue.
  EXPECT_FALSE(View->Peek(1));
  // Peek answers whether the end was reached, so false means there was another row. UnPeek then
  // puts the view back on the row it was on.
  View->UnPeek();
  EXPECT_EQ(Name->AsString(), "A");
  // The count is taken after the peek, which had to fetch row B. An unchanged count after Next
  // shows that B was replayed from the queue.
  int64_t before = Commands();
  View->Next();
  EXPECT_EQ(Name->AsString(), "B");
  EXPECT_EQ(Commands(), before);
  View->Next();
  EXPECT_EQ(Name->AsString(), "C");

  // The last row: Peek reaches the end, UnPeek restores the row, Next ends without a command.
  EXPECT_TRUE(View->Peek(1));
  View->UnPeek();
  EXPECT_FALSE(View->Eof());
  EXPECT_EQ(Name->AsString(), "C");
  before = Commands();
  View->Next();
  EXPECT_TRUE(View->Eof());
  EXPECT_EQ(Commands(), before);

  View->First();
  View->Next();
  View->Next();
  // The argument counts the rows after the current one: on C none is left, so 1 is refused, while
  // on A both B and C follow, so 2 is granted. The check leaves the current row as it was.
  EXPECT_FALSE(View->CheckRowsLeft(1));
  EXPECT_EQ(Name->AsString(), "C");
  View->Next();
  EXPECT_TRUE(View->Eof());
  View->First();
  EXPECT_TRUE(View->CheckRowsLeft(2));
  EXPECT_FALSE(View->CheckLastRow());
  EXPECT_EQ(Name->AsString(), "A");
}

TEST_F(DataViews, StateMisuseAndControlUnderflowRaise)
{
  TSalesProvider provider({{"A", 1}});
  // Saving does not nest. The refused second call leaves the first saved state intact, so the
  // single RestoreState below still succeeds and the next one raises.
  View->SaveState();
  try {
    View->SaveState();
    // Reached only when nothing was thrown. FAIL also returns from the test, and an exception of
    // another type would escape the handler and fail the test too.
    FAIL();
  } catch (const EDedaException& e) {
    EXPECT_STREQ(e.what(), "DataView.SaveState called while Saving.");
  }
  View->RestoreState();
  try {
    View->RestoreState();
    FAIL();
  } catch (const EDedaException& e) {
    EXPECT_STREQ(e.what(), "DataView.RestoreState called when not saving.");
  }
  // Control is counted: two gains take two releases, and a third release raises instead of going
  // below zero.
  ASSERT_TRUE(DataSystem->GainControl());
  ASSERT_TRUE(DataSystem->GainControl());
  DataSystem->ReleaseControl();
  DataSystem->ReleaseControl();
  try {
    DataSystem->ReleaseControl();
    FAIL();
  } catch (const EReportPrinter& e) {
    EXPECT_STREQ(e.what(), "Control count underflow on ReleaseControl");
  }
}

TEST_F(DataViews, EmptyViewShowsNullText)
{
  // Without rows OnOpen reports a RowCount of 0, so First lands on no row and the field has to
  // fall back to its NullText.
  TSalesProvider provider({});
  Name->NullText = "(none)";
  View->SaveState();
  View->First();
  EXPECT_TRUE(View->Empty());
  EXPECT_TRUE(Name->IsNull());
  EXPECT_EQ(Name->AsString(), "(none)");
  View->RestoreState();
}

TEST_F(DataViews, FieldOfAnotherTypeLeavesTheViewWithoutColumns)
{
  TSalesProvider provider({{"A", 1}});
  // This string field claims the "Amount" column, which the provider declares as float. The
  // fixture's own float field is detached so that it does not claim the column as well.
  auto* total = new TDedaStringField(View);
  total->SetParent(View);
  total->SetFieldName("Amount");
  Amount->SetParent(nullptr);
  // One mismatched field costs the view its whole column list: "Name" fits its column and still is
  // not found, although the view counts as opened.
  EXPECT_EQ(View->FieldByName("Name"), nullptr);
  EXPECT_TRUE(View->Opened());
  EXPECT_EQ(View->Columns()->Count(), 0);
  // Already detached from the view, the field is deleted by hand. TearDown does not read the
  // Amount member, which is stale from here on.
  delete Amount;
}

TEST_F(DataViews, NamesOfViewsAndFields)
{
  // Brackets and the hyphen are dropped and a space becomes an underscore, so "a-b c" turns into
  // "ab_c" behind the view's name.
  EXPECT_EQ(MakeFieldName("MyView", "<Unit Price>"), "MyViewUnit_Price");
  EXPECT_EQ(MakeFieldName("V", "a-b c"), "Vab_c");
  // Renaming the view carries its fields along: the "Sales" at the front of their names is
  // replaced by "Orders".
  View->SetName("Orders");
  EXPECT_EQ(Name->Name(), "OrdersName");
  EXPECT_EQ(Amount->Name(), "OrdersAmount");

  // FullName follows a new field name while it equals the old one: "Name" becomes "Unit Price".
  // Once it differs, as "Other" does, a change of field name leaves it alone.
  Name->SetFullName("Name");
  Name->SetFieldName("Unit Price");
  EXPECT_EQ(Name->FieldName(), "<Unit Price>");
  EXPECT_EQ(Name->FullName(), "Unit Price");
  Name->SetFullName("Other");
  Name->SetFieldName("Price");
  EXPECT_EQ(Name->FullName(), "Other");

  // Both opening brackets and the first closing one go, the last one stays. QuoteName adds
  // brackets when a character such as a space needs them, and leaves text that already starts with
  // one unchanged, even if it is not closed.
  EXPECT_EQ(StripQuotes("<a<b>c>"), "abc>");
  EXPECT_EQ(QuoteName("A_1"), "A_1");
  EXPECT_EQ(QuoteName("A B"), "<A B>");
  EXPECT_EQ(QuoteName("<A B"), "<A B");
}

TEST_F(DataViews, ConnectionErrorsAreShownAndAbortARunningReport)
{
  TScriptedMessageBox box;
  // Binding across processes finds no provider; the wait is ended after three slices.
  std::vector<int32_t> slices;
  // The hook is called once per slice of the wait. Setting action to 0 goes on waiting and 1 gives
  // up, so the wait ends at slice 3 instead of running its full time.
  DataSystem->OnShortWait = [&](TObject*, int32_t slice, uint8_t& action, bool, const AnsiString&, int32_t, int32_t) {
    slices.push_back(slice);
    action = slice >= 3 ? 1 : 0;
  };
  // A name nobody serves counts as unique, so the failure below is reported as a connection that
  // could not be opened and not as a duplicate.
  EXPECT_TRUE(DataSystem->IsUniqueConnection("SalesCon"));
  // No provider of that name: the dialog, and with a report printing its abort.
  test::TTestReport report;
  Project.Printing = true;
  Project.ReportOutput = &report;
  EXPECT_THROW(View->First(), EAbort);
  EXPECT_TRUE(report.Aborted());
  ASSERT_EQ(box.Shown().size(), 1u);
  EXPECT_EQ(box.Shown()[0].Text, "Error!  Could not open data connection \"SalesCon\".  Aborting report.");
  EXPECT_EQ(box.Shown()[0].Type, TMsgDlgType::mtError);
  EXPECT_EQ(slices, (std::vector<int32_t>{1, 2, 3}));

  // Without a run the view goes on and its commands fail in turn.
  Project.Printing = false;
  // With Printing off, the failed connection no longer throws: First returns and the view simply
  // stands at its end.
  TDedaDataView other(&Project);
  other.SetConnectionName("Missing");
  other.First();
  EXPECT_TRUE(other.Eof());
}

TEST_F(DataViews, DuplicateProviderNamesAreRefused)
{
  TScriptedMessageBox box;
  TSalesProvider first({{"A", 1}});
  TSalesProvider second({{"B", 1}});
  // The run-time list takes end-user connections. Both share a name and are listed twice, while
  // the developer connection "Hidden" stays out, which makes the count 2.
  for (TRvCustomConnection* c : {&first.Connection, &second.Connection})
    c->SetRuntimeVisibility(rtEndUser);
  TSalesProvider hidden({{"C", 1}}, "Hidden");
  hidden.Connection.SetRuntimeVisibility(rtDeveloper);
  DataSystem->UpdateConnections();
  EXPECT_EQ(DataSystem->RunTimeList()->Count(), 2);
  // The lower-case spelling still finds both providers, so names are compared without regard to
  // case.
  EXPECT_FALSE(DataSystem->IsUniqueConnection("salescon"));
  EXPECT_TRUE(DataSystem->IsUniqueConnection("Hidden"));

  test::TTestReport report;
  Project.Printing = true;
  Project.ReportOutput = &report;
  EXPECT_THROW(View->First(), EAbort);
  ASSERT_EQ(box.Shown().size(), 1u);
  EXPECT_EQ(box.Shown()[0].Text, "Error!  Duplicate data connections found with name \"SalesCon\".  Aborting report.");
}

TEST_F(DataViews, LookupFiltersTakesTheFirstMatchAndClears)
{
  TSalesProvider provider({{"Anna", 1}, {"Ben", 2}, {"Ben", 3}});
  std::vector<std::string> items;
  // Turns local filtering off for this connection; the handlers below store the filter and test
  // the rows themselves.
  provider.Connection.SetLocalFilter(false);
  provider.Connection.OnSetFilter = [&](TRvCustomConnection* c) {
    std::string line;
    // The filter arrives as a run of name, operator, value and type code, closed by an empty name.
    // The reads have to follow this order exactly, or later items would be taken from the wrong
    // place.
    for (AnsiString name = c->ReadStr(); !name.empty(); name = c->ReadStr()) {
      const AnsiString op = c->ReadStr();
      const AnsiString value = c->ReadStr();
      const int32_t type = c->ReadInt();
      line += name + op + value + ":" + std::to_string(type) + ";";
      if (type == dtString && name == "Name")
        c->FieldDefs()[0]->HasFilter = true, c->FieldDefs()[0]->FilterText = value;
    }
    items.push_back(line);
  };
  // Rewinds to the first row, so the search does not depend on where the view stood before.
  provider.Connection.OnFirst = [](TRvCustomConnection* c) { c->RowIndex = 0; };
  provider.Connection.OnValidateRow = [&](TRvCustomConnection* c, bool& valid) {
    const auto& def = *c->FieldDefs()[0];
    const auto row = static_cast<size_t>(c->RowIndex);
    // The size test comes before the row is indexed, so an index past the last row counts as valid
    // and is not read. With the filter "Ben", row 0 is refused and row 1 accepted, which gives the
    // amount 2.
    valid = !def.HasFilter || row >= provider.Rows.size() || provider.Rows[row].first == def.FilterText;
  };
  // Looking a field up opens the view, so its columns are bound before the lookup starts.
  View->FieldByName("Name");
  AnsiString result;
  View->Lookup("Ben", Name, "<Name>", "Amount", "none", result);
  EXPECT_EQ(result, "2.00");
  // One lookup sends two filter commands: the key first, then an empty list that clears it, so the
  // next reader of the connection sees unfiltered rows.
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0], "Name=Ben:0;");
  EXPECT_EQ(items[1], "");
  // The handler writes to `items`, which was declared after the provider and is therefore
  // destroyed before it. Unhooking it keeps a late call from touching a dead vector.
  provider.Connection.OnSetFilter = nullptr;
}

TEST_F(DataViews, KeyOfAnotherTypeIsNotStoredByTheProvider)
{
  TSalesProvider provider({{"Anna", 1}, {"Ben", 2}});
  View->FieldByName("Name");
  View->First();
  // With no filter stored, the lookup takes the first row it meets, so the answer is "Anna"
  // although "Ben" was asked for. A key of the right type that matches no row gives the default
  // text instead.
  AnsiString result;
  // The amount field as the key of the name column: the provider stores no filter for it.
  View->Lookup("Ben", Amount, "Name", "Name", "none", result);
  EXPECT_EQ(result, "Anna");
  View->Lookup("Ben", Name, "Name", "Name", "none", result);
  EXPECT_EQ(result, "Ben");
  View->Lookup("Nobody", Name, "Name", "Name", "none", result);
  EXPECT_EQ(result, "none");
}

TEST_F(DataViews, DataTexts)
{
  TSalesProvider provider({{"Anna", 7}});
  // An empty parameter gives way to the expression in its parentheses, while a set one wins over
  // it. The cases with Param.P and Param.Q rest on this.
  Project.SetParam("P", "");
  Project.SetParam("Q", "Set");
  View->First();
  auto* other = new TDedaDataView(&Project);
  other->SetName("Other");
  auto* weird = new TDedaStringField(other);
  weird->SetParent(other);
  weird->SetFieldName("<A+B.C>");
  TSalesProvider weirdProvider({{"w", 1}}, "WeirdCon");
  // Replaces the two-column handlers before any view opens the connection. Columns and row have to
  // change together; the row count still comes from Rows.
  weirdProvider.Connection.OnGetCols = [](TRvCustomConnection* c) { c->WriteFieldDef("A+B.C", dtString, 5, "", ""); };
  weirdProvider.Connection.OnGetRow = [](TRvCustomConnection* c) { c->WriteStringValue("weird", "weird"); };
  other->SetConnectionName("WeirdCon");

  // `+` joins directly and `&` puts a space between, except after an empty left side. A doubled
  // quote inside a literal stands for one quote, and blanks and a closing semicolon are ignored.
  // Report values are invalid here because no report is printing yet.
  const std::pair<const char*, const char*> cases[] = {
      {"'Hello'&'World'", "Hello World"},
      {"'Hello'+'World'", "HelloWorld"},
      {"''&'X'", "X"},
      {"'It''s';", "It's"},
      {"'A'&'B'+'C'", "A BC"},
      {"'Hello' & 'World'", "Hello World"},
      {" 'A' & 'B' + 'C' ", "A BC"},
      {"\"Dq\" + Name", "DqAnna"},
      {"Name & Amount", "Anna 7.00"},
      {"Sales.Name", "Anna"},
      {"Other.<A+B.C>", "weird"},
      {"Nobody.Name", "(invalid)"},
      {"Report.Nonsense", "(invalid)"},
      {"Report.CurrentPage", "(invalid)"},
      {"NoSuchField", "(invalid)"},
      {"Name", "Anna"},
      {"  Amount ; ", "7.00"},
      {"Param.P(Name)", "Anna"},
      {"Param.Q(Name)", "Set"},
      {"Param.P('x' + Param.P(Name)) + '!'", "xAnna!"},
  };
  for (const auto& [text, expected] : cases)
    EXPECT_EQ(EvaluateDataText(View, View, text), expected) << text;
  EXPECT_EQ(EvaluateDataText(other, other, "<A+B.C>"), "weird");

  // Forty nested calls exceed the evaluator's depth limit and thirty do not. Only the part that is
  // too deep turns into "(invalid)"; the "." joined to it is still evaluated.
  std::string nested = "Name";
  for (int i = 0; i < 40; ++i)
    nested = "Param.P(" + nested + ")";
  EXPECT_EQ(EvaluateDataText(View, View, nested + " + '.'"), "(invalid).");
  std::string shallow = "Name";
  for (int i = 0; i < 30; ++i)
    shallow = "Param.P(" + shallow + ")";
  EXPECT_EQ(EvaluateDataText(View, View, shallow), "Anna");

  test::TTestReport report;
  // BeginReport already opens page 1, so two NewPage calls lead to page 3.
  report.BeginReport();
  report.NewPage();
  report.NewPage();
  Project.Printing = true;
  Project.ReportOutput = &report;
  EXPECT_EQ(EvaluateDataText(View, View, "Report.CurrentPage"), "3");
  EXPECT_EQ(EvaluateDataText(View, View, "Report.<relativepage>"), "3");
  EXPECT_EQ(EvaluateDataText(View, View, "Report.Nonsense"), "(invalid)");
  // Cleared by hand because the report is local and is destroyed before TearDown runs.
  Project.Printing = false;
  Project.ReportOutput = nullptr;
  report.EndReport();
}

// Every row of the view as "Name & Amount" texts.
std::string PrintRows(TDedaDataView* view)
{
  std::string printed;
  // Starts with First, so the same view can be printed again, even after it has been bound to
  // another provider.
  for (view->First(); !view->Eof(); view->Next())
    printed += EvaluateDataText(view, view, "Name & Amount") + ";";
  return printed;
}

TEST_F(DataViews, ProviderInAnotherProcess)
{
  const std::vector<std::pair<std::string, double>> rows = {{"Anna", 1234.5}, {"Ben", 2}};
  const AnsiString readyName = "DvReady";
  // Created before the child is started, so the lambda can signal the same handle once both of its
  // providers exist.
  THandle ready = CreateNamedEvent(readyName);
  const pid_t child = test::SpawnChild([&] {
    TSalesProvider provider(rows);
    provider.Connection.SetRuntimeVisibility(rtEndUser);
    TSalesProvider hidden(rows, "DevCon");
    hidden.Connection.SetRuntimeVisibility(rtDeveloper);
    SetKernelEvent(ready);
    // Keeps the providers alive while the parent reads. The parent kills the child long before the
    // sleep ends.
    std::this_thread::sleep_for(std::chrono::seconds(20));
    return 0;
  });
  ASSERT_EQ(WaitForKernelObject(ready, 10000), WAIT_OBJECT_0);
  CloseNamedEvent(ready);

  // Only the end-user provider is listed.
  DataSystem->UpdateConnections();
  ASSERT_EQ(DataSystem->RunTimeList()->Count(), 1);
  EXPECT_EQ(DataSystem->RunTimeList()->Strings(0), "SalesCon");
  EXPECT_EQ(DataSystem->DesignTimeList()->Count(), 0);

  ASSERT_TRUE(DataSystem->GainControl());
  const std::string across = PrintRows(View);
  // A command event exists only on the path between processes; for an in-process provider it stays
  // 0. This shows that the rows above really came from the child.
  EXPECT_NE(View->Connection().CommandEvent, 0u);

  // The provider dies in the middle: the command fails, ended through the short-wait hook.
  View->First();
  kill(child, SIGKILL);
  // Reaping before the next command makes sure the provider is gone and cannot answer it. A child
  // ended by a signal is reported as -1.
  EXPECT_EQ(test::ReapChild(child, 10), -1);
  int slices = 0;
  DataSystem->OnShortWait = [&](TObject*, int32_t slice, uint8_t& action, bool, const AnsiString&, int32_t, int32_t) {
    // Slice 0 is left out of the count, so a wait that is given up at slice 3 counts exactly
    // three.
    if (slice > 0)
      ++slices;
    action = slice >= 3 ? 1 : 0;
  };
  const auto start = std::chrono::steady_clock::now();
  View->Next();
  EXPECT_TRUE(View->Eof());
  EXPECT_EQ(slices, 3);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  // Ends the view's use of the dead provider, so that the reading below can bind to the local one
  // of the same name.
  View->AfterReport();
  DataSystem->ReleaseControl();

  // The same provider in this process gives the same text.
  TSalesProvider local(rows);
  EXPECT_EQ(PrintRows(View), across);
  EXPECT_EQ(across, "Anna 1,234.50;Ben 2.00;");
}

TEST_F(DataViews, AbandonedControlIsTakenOver)
{
  const pid_t child = test::SpawnChild([] {
    // The child uses a data system of its own, apart from the copy of the parent's that it
    // inherited.
    auto* system = new TDedaDataSystem;
    if (system->GainControl())
      raise(SIGKILL);  // dies holding the mutex
    // Reached only if control was not gained. The child then exits with 1 instead of dying by the
    // signal, and the parent's check for -1 fails.
    return 1;
  });
  EXPECT_EQ(test::ReapChild(child, 10), -1);
  EXPECT_TRUE(DataSystem->GainControl());
  DataSystem->ReleaseControl();
}

TEST_F(DataViews, RefusedControlAsksToRetry)
{
  const AnsiString readyName = "DvHolding";
  THandle ready = CreateNamedEvent(readyName);
  const pid_t child = test::SpawnChild([&] {
    auto* system = new TDedaDataSystem;
    if (!system->GainControl())
      return 1;
    SetKernelEvent(ready);
    // The hold has to outlast the parent's attempt to gain control, otherwise the parent would get
    // it and no dialog would appear.
    std::this_thread::sleep_for(std::chrono::seconds(8));
    system->ReleaseControl();
    return 0;
  });
  ASSERT_EQ(WaitForKernelObject(ready, 10000), WAIT_OBJECT_0);
  CloseNamedEvent(ready);
  TScriptedMessageBox box;
  // Queued before the attempt, because GainControl asks from inside the call. Cancel makes it give
  // up instead of trying again.
  box.Answer(mrCancel);
  EXPECT_FALSE(DataSystem->GainControl());
  ASSERT_EQ(box.Shown().size(), 1u);
  EXPECT_EQ(box.Shown()[0].Text, "Unable to gain control of DEDA Data Communication System.");
  EXPECT_EQ(box.Shown()[0].Buttons, mbRetry | mbCancel);
  // A refused attempt leaves the count at 0, so no ReleaseControl belongs to it.
  EXPECT_EQ(DataSystem->ControlCount(), 0);
  EXPECT_EQ(test::ReapChild(child, 15), 0);
}

TEST_F(DataViews, LabelPrintsADataTextOnAPagePerRow)
{
  TSalesProvider provider({{"Anna", 1234.5}, {"Ben", 2}});
  auto* label = new test::TDataTextLabel(View);
  label->DataView = View;
  label->DataText = "Name & Amount & 'page' & Report.CurrentPage";
  const std::string text = test::PrintPerRow(*label);
  EXPECT_NE(text.find("Anna 1,234.50 page 1"), std::string::npos) << text;
  EXPECT_NE(text.find("Ben 2.00 page 2"), std::string::npos) << text;
  // The text has one form feed per page, so two rows make two pages.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\f'), 2);
}

// Overwrites four bytes in place and checks no bounds: the vector must already hold at least at +
// 4 bytes.
void Put32(Bytes& bytes, size_t at, int32_t value) { std::memcpy(bytes.data() + at, &value, 4); }

// A block of one column per value: each value written as given, with an optional display text.
Bytes Block(const std::vector<std::pair<Bytes, std::string>>& columns, bool leaveValuesOut = false)
{
  // The block opens with eight bytes per column: the value's offset, then the display text's
  // offset, both counted from the start of the block. An offset left at 0 means there is none. One
  // column holding the string "abc" gives a table of 8 bytes, a length at 8 and the characters at
  // 12, so 15 bytes in all.
  Bytes block(columns.size() * 8);
  for (size_t c = 0; c < columns.size(); ++c) {
    const auto& [value, text] = columns[c];
    if (!text.empty()) {
      // The offset is the block's size just before the data is appended, so it has to be stored
      // ahead of the inserts.
      Put32(block, c * 8 + 4, static_cast<int32_t>(block.size()));
      Bytes length(4);
      Put32(length, 0, static_cast<int32_t>(text.size()));
      block.insert(block.end(), length.begin(), length.end());
      block.insert(block.end(), text.begin(), text.end());
    }
    if (!leaveValuesOut) {
      Put32(block, c * 8, static_cast<int32_t>(block.size()));
      block.insert(block.end(), value.begin(), value.end());
    }
  }
  return block;
}

// T sets the width of the stored value, so callers name it: Raw<int32_t>(-42) takes four bytes.
// The bytes are copied as they lie in memory, which suits plain number types.
template <class T>
Bytes Raw(T value)
{
  Bytes bytes(sizeof(T));
  std::memcpy(bytes.data(), &value, sizeof(T));
  return bytes;
}

Bytes RawStr(const std::string& text)
{
  // A string value is a four-byte length followed by its characters without a terminator: "12a"
  // takes seven bytes.
  Bytes bytes = Raw<int32_t>(static_cast<int32_t>(text.size()));
  bytes.insert(bytes.end(), text.begin(), text.end());
  return bytes;
}

// Every row of the connection `name` as a report of this program reads it ("Name & Amount;" each).
std::string ReadConnection(const char* name)
{
  // Builds a view on a project of its own, so nothing is shared with a fixture. The data system
  // must exist, and both callers hold its control around the call.
  TDedaProjectManager project{nullptr};
  auto* view = new TDedaDataView(&project);
  view->SetName("Master");
  view->SetConnectionName(name);
  auto* text = new TDedaStringField(view);
  text->SetFieldName("Name");
  text->SetName(MakeFieldName(view->Name(), "Name"));
  text->SetParent(view);
  auto* amount = new TDedaFloatField(view);
  amount->SetFieldName("Amount");
  amount->SetName(MakeFieldName(view->Name(), "Amount"));
  amount->SetParent(view);
  const std::string rows = PrintRows(view);
  // Called before the project goes out of scope, so the view is done with the connection while it
  // still exists.
  view->AfterReport();
  return rows;
}

// Two programs started separately serve a connection of one name, as two running copies of the
// application do: each report reads its own program's rows, and a program that holds its data
// system's control (a report running, or its preview open) keeps nobody else waiting.
TEST(DataConnectionPrograms, TwoProgramsServeConnectionsOfOneNameAndReadTheirOwnRows)
{
  // The same test body runs in both programs. The first one starts the second with this test's
  // name and the role "second", and from then on the two take turns through messages.
  const bool second = test::SecondProgramRole() == "second";
  CreateDataSystem();
  TSalesProvider provider(second ? std::vector<std::pair<std::string, double>>{{"Second", 2}, {"Second", 3}}
                                 : std::vector<std::pair<std::string, double>>{{"First", 1}},
                          "MasterConnection");
  provider.Connection.SetRuntimeVisibility(rtDeveloper);
  TScriptedMessageBox boxes;
  if (second) {
    test::WriteToStarter("serving");
    std::string line;
    // The go-ahead is sent while the first program holds its own control. Gaining control here
    // therefore shows that the two programs do not block each other.
    EXPECT_TRUE(test::ReadFromStarter(line));
    if (DataSystem->GainControl()) {
      test::WriteToStarter(ReadConnection("MasterConnection"));
      DataSystem->ReleaseControl();
    } else {
      // Sends an answer in this case too, so the starter gets a text that fails its comparison
      // instead of none.
      test::WriteToStarter("no control");
    }
    // Waits for the closing message, so this program's connection exists until the first program
    // has finished its checks.
    test::ReadFromStarter(line);
    EXPECT_TRUE(boxes.Shown().empty());
    FreeDataSystem();
    return;
  }
  // The string has to match this test's suite and name exactly, since it selects what the second
  // program runs.
  test::TSecondProgram other("DataConnectionPrograms.TwoProgramsServeConnectionsOfOneNameAndReadTheirOwnRows", "second");
  ASSERT_TRUE(other.Started());
  ASSERT_EQ(other.Receive(), "serving");
  ASSERT_TRUE(DataSystem->GainControl());
  EXPECT_EQ(ReadConnection("MasterConnection"), "First 1.00;");
  other.Send("read");
  EXPECT_EQ(other.Receive(), "Second 2.00;Second 3.00;");
  DataSystem->ReleaseControl();
  other.Send("end");
  // The exit code also carries the second program's own failed expectations, as a test program
  // with failures does not return 0.
  EXPECT_EQ(other.Wait(20), 0);
  EXPECT_TRUE(boxes.Shown().empty());
  FreeDataSystem();
}

// Programs that ask for the per-user namespace before their data system exists find each other:
// one enumerates and reads the rows of the other's connection.
TEST(DataConnectionPrograms, ProgramsThatAskForTheUserNamespaceReadEachOthersRows)
{
  // The starter passes its prefix inside the role, and the serving side cuts off the six
  // characters of "serve:" to get it. Both programs then use the same names.
  const std::string role = test::SecondProgramRole();
  const bool serving = role.starts_with("serve:");
  // The prefix keeps test runs beside this one apart.
  ASSERT_TRUE(SetKernelObjectNamespace(serving ? role.substr(6) : "dcp" + std::to_string(getpid()) + "-"));
  // Has to come before CreateDataSystem, so that the data system is set up with names the other
  // program can find.
  SetKernelObjectScope(TKernelObjectScope::User);
  CreateDataSystem();
  if (serving) {
    TSalesProvider provider({{"Served", 4.5}}, "SharedCon");
    provider.Connection.SetRuntimeVisibility(rtEndUser);
    test::WriteToStarter("serving");
    std::string line;
    // Blocks until the reader sends its closing message. Returning earlier would destroy the
    // provider while its rows are being read.
    test::ReadFromStarter(line);
  } else {
    test::TSecondProgram other("DataConnectionPrograms.ProgramsThatAskForTheUserNamespaceReadEachOthersRows",
                               "serve:dcp" + std::to_string(getpid()) + "-");
    ASSERT_TRUE(other.Started());
    EXPECT_EQ(other.Receive(), "serving");
    DataSystem->UpdateConnections();
    ASSERT_EQ(DataSystem->RunTimeList()->Count(), 1);
    EXPECT_EQ(DataSystem->RunTimeList()->Strings(0), "SharedCon");
    ASSERT_TRUE(DataSystem->GainControl());
    EXPECT_EQ(ReadConnection("SharedCon"), "Served 4.50;");
    DataSystem->ReleaseControl();
    other.Send("end");
    EXPECT_EQ(other.Wait(20), 0);
  }
  FreeDataSystem();
  // Scope and namespace apply to the whole process, so both are put back for the tests that run
  // after this one.
  SetKernelObjectScope(TKernelObjectScope::Process);
  SetKernelObjectNamespace("");
}

TEST(DataFields, TypedValuesTextsAndNulls)
{
  TDedaProjectManager project(nullptr);
  auto* view = new TRowBlockView(&project);
  // Without a provider there are no column definitions to bind to, so the column index is set by
  // hand. It has to match the column's place in the blocks below.
  auto add = [&](TDedaDataField* field, int column) {
    field->SetParent(view);
    field->ColumnIndex = column;
    return field;
  };
  auto* flag = static_cast<TDedaBooleanField*>(add(new TDedaBooleanField(view), 0));
  auto* money = static_cast<TDedaCurrencyField*>(add(new TDedaCurrencyField(view), 1));
  auto* count = static_cast<TDedaIntegerField*>(add(new TDedaIntegerField(view), 2));
  auto* text = add(new TDedaStringField(view), 3);
  auto* big = static_cast<TDedaInt64Field*>(add(new TDedaInt64Field(view), 4));
  auto* when = static_cast<TDedaDateTimeField*>(add(new TDedaDateTimeField(view), 5));
  auto* picture = add(new TDedaGraphicField(view), 6);
  // Currency is stored as a whole number of ten-thousandths, so 123400 reads as 12.34. The 64-bit
  // value has a bit set above the lower 32, which shows what AsInteger keeps of it: 5. The date
  // 2.5 splits into day 2 and half a day.
  view->Rows.push_back(Block({{Raw<uint8_t>(0), ""},
                              {Raw<int64_t>(123400), ""},
                              {Raw<int32_t>(-42), ""},
                              {RawStr("12a"), ""},
                              {Raw<int64_t>(0x100000005LL), ""},
                              {Raw<double>(2.5), ""},
                              {RawStr(""), ""}}));
  view->Rows.push_back(Block({{Raw<uint8_t>(1), "yes"},
                              {Raw<int64_t>(0), "zero"},
                              {Raw<int32_t>(7), ""},
                              {RawStr("12"), ""},
                              {Raw<int64_t>(1), ""},
                              {Raw<double>(0), ""},
                              {RawStr("GIF"), ""}}));
  // Two columns with their values left out: the flag and the amount are null, and the offset table
  // ends before the fields at index 2 and above.
  view->Rows.push_back(Block({{Raw<uint8_t>(1), ""}, {Raw<int64_t>(0), ""}}, true));

  flag->TextTrue = "Ja";
  view->First();
  EXPECT_FALSE(flag->AsBoolean());
  EXPECT_EQ(flag->AsString(), "False");
  EXPECT_DOUBLE_EQ(money->AsCurrency(), 12.34);
  EXPECT_EQ(money->AsString(), "12.34");
  EXPECT_EQ(money->AsInteger(), 12);
  money->DisplayFormat = "0.000";
  EXPECT_EQ(money->AsString(), "12.340");
  EXPECT_EQ(count->AsString(), "-42");
  EXPECT_DOUBLE_EQ(count->AsFloat(), -42);
  EXPECT_EQ(text->AsString(), "12a");
  // The text is not a number as a whole, so the result is 0 and not the leading 12.
  EXPECT_EQ(text->AsInteger(), 0);
  EXPECT_EQ(big->AsInt64(), 0x100000005LL);
  EXPECT_EQ(big->AsInteger(), 5);
  EXPECT_DOUBLE_EQ(when->AsDate(), 2);
  EXPECT_DOUBLE_EQ(when->AsTime(), 0.5);
  EXPECT_EQ(picture->AsString(), "(Graphic)");
  EXPECT_EQ(count->DataSize(), 4);
  // The size covers the three characters and not the four-byte length in front of them.
  EXPECT_EQ(text->DataSize(), 3);
  EXPECT_EQ(text->AsBlob(), (Bytes{'1', '2', 'a'}));

  view->Next();
  money->DisplayFormat = "";
  // The field's own TextTrue wins over the display text in the row; once it is empty, the row's
  // "yes" shows.
  EXPECT_EQ(flag->AsString(), "Ja");
  flag->TextTrue = "";
  EXPECT_EQ(flag->AsString(), "yes");
  EXPECT_EQ(money->AsString(), "zero");
  EXPECT_EQ(text->AsInteger(), 12);
  EXPECT_EQ(picture->AsString(), "GIF");

  // Value offsets of 0 mean no value: NullText stands for it.
  view->Next();
  EXPECT_TRUE(flag->IsNull());
  flag->NullText = "n/a";
  EXPECT_EQ(flag->AsString(), "n/a");
  // NullText also feeds the typed getters: "3.5" is shown as text and parsed to 3.5 as an amount.
  money->NullText = "3.5";
  EXPECT_EQ(money->AsString(), "3.5");
  EXPECT_DOUBLE_EQ(money->AsCurrency(), 3.5);
  // A column beyond the row's offset table is bad data, never a read outside the row.
  EXPECT_THROW(count->AsString(), EDedaException);
}

TEST(DataFields, BadOffsetsRaiseInsteadOfReadingOutside)
{
  TDedaProjectManager project(nullptr);
  auto* view = new TRowBlockView(&project);
  auto* text = new TDedaStringField(view);
  text->SetParent(view);
  text->ColumnIndex = 0;
  // With one column the table takes bytes 0 to 7, so the string's length lies at byte 8 and the
  // value's offset at byte 0. The two rows spoil one of these each: the first the length, the
  // second the offset, which then points past the 15-byte block.
  Bytes row = Block({{RawStr("abc"), ""}});
  Put32(row, 8, 0x7FFFFFF0);  // a length that runs past the block
  view->Rows.push_back(row);
  Bytes shifted = Block({{RawStr("abc"), ""}});
  Put32(shifted, 0, 1000);
  view->Rows.push_back(shifted);
  view->First();
  EXPECT_THROW(text->AsString(), EDedaException);
  // Moving to a bad row does not raise; the error comes when a field reads it.
  view->Next();
  EXPECT_THROW(text->AsString(), EDedaException);
}

}  // namespace
}  // namespace ampwise
