// The data components: data texts and memos, the calculation components and data mirror sections.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/core/KernelObjects.h"
#include "report/project/RpCon.h"
#include "report/project/RpStreamHelper.h"
#include "report/project/RvCsData.h"
#include "report/project/RvData.h"
#include "report/project/RvDataField.h"
#include "support/TestDedaModule.h"
#include "tests/report/project/RvCsTestReport.h"

namespace ampwise {
namespace {

using test::TRecordingRender;

// An in-process connection of rows of a code and a name.
struct TCodeProvider {
  // The callbacks below capture this object and read the rows on each call, so a provider must
  // stay where it was built and outlive the use of its connection.
  std::vector<std::pair<std::string, std::string>> Rows;
  TRvCustomConnection Connection{nullptr};

  TCodeProvider(const char* name, std::vector<std::pair<std::string, std::string>> rows) : Rows(std::move(rows))
  {
    Connection.SetName(name);
    // Opening sets the row index back to 0 and reports the row count anew, so the same provider
    // can be opened more than once.
    Connection.OnOpen = [this](TRvCustomConnection* c) {
      c->RowIndex = 0;
      c->RowCount = static_cast<int32_t>(Rows.size());
    };
    // The order of the columns here is the order in which OnGetRow has to write the values: Code
    // first, then Name.
    Connection.OnGetCols = [](TRvCustomConnection* c) {
      c->WriteFieldDef("Code", dtString, 10, "", "");
      c->WriteFieldDef("Name", dtString, 40, "", "");
    };
    Connection.OnGetRow = [this](TRvCustomConnection* c) {
      // at() throws for a row index outside the rows instead of reading past them.
      const auto& [code, name] = Rows.at(static_cast<size_t>(c->RowIndex));
      c->WriteStringValue(code, code);
      c->WriteStringValue(name, name);
    };
  }
};

// A snapshot writer that keeps the report variables it is given.
class TPIVarWriter : public TRvNDRWriter {
public:
  TPIVarWriter() : TRvNDRWriter(nullptr) {}
  std::map<std::string, std::string> Vars;
  void SetPIVar(const AnsiString& name, const AnsiString& value) override
  {
    // The value is noted and then passed on, so the snapshot is the same as with a plain writer.
    Vars[std::string(name)] = std::string(value);
    TRvNDRWriter::SetPIVar(name, value);
  }
};

class DataComponents : public testing::Test {
protected:
  void SetUp() override
  {
    // The process id makes the kernel object names unique, so test processes running side by side
    // do not share them. It has to be set before the data system is created.
    ASSERT_TRUE(SetKernelObjectNamespace("cs" + std::to_string(getpid()) + "-"));
    CreateDataSystem();
    auto module = std::make_unique<test::TTestModule>();
    // The project takes over the module, so the plain pointer is kept first; tests use it to put
    // script code in place.
    Module = module.get();
    Project.SetModule(std::move(module));
  }
  void TearDown() override
  {
    // Writer is declared after Project and so is destroyed before it. The project therefore lets
    // go of its output here, while both still exist.
    Project.Printing = false;
    Project.ReportOutput = nullptr;
    // The data system is freed while its namespace still holds; the namespace is put back only
    // afterwards.
    FreeDataSystem();
    SetKernelObjectNamespace("");
  }

  TDedaDataView* View(const char* name, const char* connection)
  {
    // The view belongs to the project, which frees it. The connection is given by name only, so
    // the provider must carry the same name.
    auto* view = new TDedaDataView(&Project);
    view->SetName(name);
    view->SetConnectionName(connection);
    // The fields are made by hand under the provider's column names; each one belongs to the view
    // both as owner and as parent.
    for (const char* column : {"Code", "Name"}) {
      auto* field = new TDedaStringField(view);
      field->SetFieldName(column);
      field->SetName(MakeFieldName(view->Name(), column));
      field->SetParent(view);
    }
    return view;
  }

  // Plays what `print` writes and returns the texts, "|" after each.
  std::string Texts(const std::function<void()>& print)
  {
    // The stream is shared by all calls in a test, so what an earlier call wrote is dropped first.
    Stream.Clear();
    test::RunWriter(Writer, Stream, print, &Project);
    TRecordingRender render;
    render.Play(Stream);
    std::string texts;
    // A log line is "Left ", the text, then two numbers. The last two spaces are searched from the
    // end because the text itself may hold spaces: "Left A memo 1 1.2" gives "A memo". Other kinds
    // of log line are passed over.
    for (const std::string& line : render.Log)
      if (line.rfind("Left ", 0) == 0)
        texts += line.substr(5, line.rfind(' ', line.rfind(' ') - 1) - 5) + "|";
    return texts;
  }

  test::TReportTestGuard Guard;
  TDedaProjectManager Project{nullptr};
  test::TTestModule* Module = nullptr;
  TPIVarWriter Writer;
  TMemoryStream Stream;
};

TEST_F(DataComponents, DataTextsAndLookups)
{
  // Z is in the rows but not in the names, which gives the lookup a value it cannot find. The
  // names stand in another order than the rows, so a lookup by position would fail.
  TCodeProvider rows("RowsCon", {{"A", "A value far too long for its box"}, {"B", "Bee"}, {"Z", "Zed"}});
  TCodeProvider names("NamesCon", {{"B", "Bravo"}, {"A", "Alpha"}});
  TDedaDataView* view = View("Rows", "RowsCon");
  TDedaDataView* lookupView = View("Names", "NamesCon");

  auto* text = new TDedaDataText(&Project);
  text->SetName("Text1");
  EXPECT_TRUE(text->Truncate);
  // Without a data field the control shows its own name as a placeholder.
  EXPECT_EQ(text->GetText(), "Text1");
  text->DataView = view;
  text->DataField = "Name";
  text->SetBoundsRect(1, 1, 2, 1.2);
  // The text shown comes from the data field; setting a text changes nothing.
  text->SetText("ignored");
  EXPECT_EQ(text->GetText(), "Name");

  auto* lookup = new TDedaDataText(&Project);
  lookup->DataView = view;
  lookup->DataField = "Code";
  lookup->LookupDataView = lookupView;
  lookup->LookupField = "Code";
  lookup->LookupDisplay = "Name";
  lookup->LookupInvalid = "(none)";
  lookup->SetBoundsRect(3, 1, 6, 1.2);
  // The designed text is the field, the byte BB, then view and display field. The escape ends at
  // the N, which is no hexadecimal digit.
  EXPECT_EQ(lookup->GetText(), "Code\xBBNames.Name");

  // This text looks up in the very view the loop below walks through. The search must put the row
  // back, or the loop would skip rows or not come to an end.
  auto* own = new TDedaDataText(&Project);
  own->DataView = view;
  own->DataField = "Code";
  own->LookupDataView = view;
  own->LookupField = "Code";
  own->LookupDisplay = "Name";
  own->SetBoundsRect(6, 1, 12, 1.2);

  const std::string printed = Texts([&] {
    // Each row prints three texts: the field, the name looked up in the other view, and the name
    // looked up in the same view.
    for (view->First(); !view->Eof(); view->Next()) {
      text->PrintSelf(&Writer);
      lookup->PrintSelf(&Writer);
      own->PrintSelf(&Writer);
    }
  });
  const size_t bar = printed.find('|');
  ASSERT_NE(bar, std::string::npos);
  // The box is 1 wide, too narrow for the 32 characters, so the first text must be a true
  // beginning of the value and is checked apart from the rest.
  const std::string first = printed.substr(0, bar);
  EXPECT_EQ(std::string("A value far too long for its box").rfind(first, 0), 0u) << first;
  EXPECT_LT(first.size(), 30u) << "truncated by default";
  // Row A gives Alpha and the full name in the wide box, row B gives Bee, Bravo and Bee, and row Z
  // gives Zed, the text for a failed lookup and Zed.
  EXPECT_EQ(printed.substr(bar + 1), "Alpha|A value far too long for its box|Bee|Bravo|Bee|Zed|(none)|Zed|") << printed;

  auto* memo = new TDedaDataMemo(&Project);
  memo->SetName("Memo1");
  // A memo puts its placeholder in brackets, unlike the data text above.
  EXPECT_EQ(memo->GetText(), "[Memo1]");
  memo->DataField = "Name";
  EXPECT_EQ(memo->GetText(), "[Name]");
}

// A component that sends "CalcNewData" on demand, as an iterate band does for each row.
class TRowSource : public TDedaComponent {
public:
  explicit TRowSource(TComponent* owner) : TDedaComponent(owner) {}
  // Public so that the tests can count who is still attached.
  TDedaMethodList Listeners;
  void AddListener(const AnsiString& name, const TDedaMethod& method) override
  {
    if (SameText(name, "CalcNewData"))
      Listeners.AddMethod(method);
  }
  // There is only one list, so the name needs no check when a listener leaves.
  void RemoveListener(const AnsiString& name, const TDedaMethod& method) override { Listeners.RemoveMethod(method); }
  bool SupportsListener(const AnsiString& name) override { return SameText(name, "CalcNewData"); }
  // The listeners are called before this returns, so a test can read the totals right after it.
  void Row() { NotifyListeners(&Listeners, this, nullptr); }
};

TEST(RvCsData, FunctionsAndOperators)
{
  // Ties go to the even digit: 0.25 gives 0.2 and 0.75 gives 0.8, 2.5 gives 2 and 3.5 gives 4. The
  // root of a negative number hands the number back, 43200 seconds are half of a day's 86400, and
  // 1e30 is too large for a 64-bit integer yet must come back unchanged.
  struct FunctionCase {
    TDedaCalcFunction Function;
    long double X, Expected;
  } functions[] = {{cfRound1, 0.25L, 0.2L}, {cfRound1, 0.75L, 0.8L}, {cfRound, 2.5L, 2}, {cfRound, 3.5L, 4},
                   {cfTrunc, -2.7L, -2},    {cfSqrt, -4, -4},         {cfSqrt, 9, 3},        {cfPercent, 0.5L, 50},
                   {cfSecsToTime, 43200, 0.5L}, {cfRound, 1e30L, 1e30L}};
  for (const FunctionCase& c : functions) {
    SCOPED_TRACE(int(c.Function));
    EXPECT_NEAR(double(ApplyCalcFunction(c.X, c.Function)), double(c.Expected), 1e-12);
  }
  // Results that do not exist count as 0: 5 / 0, the root of -8 and a product too large for long
  // double. 7.9 mod 0.5 is 0 and not 0.4, as the operands are cut to 7 and 0 first. -7 mod 3 keeps
  // the sign of the left side, and coGreater yields the larger operand, not a truth value.
  struct OperatorCase {
    TDedaCalcOperator Op;
    long double A, B, Expected;
  } operators[] = {{coDiv, 5, 0, 0},  {coDiv, 5, 2, 2.5L}, {coMod, 7.9L, 0.5L, 0}, {coMod, -7, 3, -1},
                   {coExp, -2, 2, 4}, {coExp, -2, 3, -8},  {coExp, -8, 0.5L, 0},  {coExp, 0, 2, 0},
                   {coExp, 2, 10, 1024}, {coGreater, 1, 2, 2}, {coAverage, 1, 2, 1.5L}, {coMul, 1e4000L, 1e4000L, 0}};
  for (const OperatorCase& c : operators) {
    SCOPED_TRACE(int(c.Op));
    EXPECT_NEAR(double(ApplyCalcOperator(c.A, c.B, c.Op)), double(c.Expected), 1e-9);
  }
  // A fixed seed makes the random value the same in each run; only its range, 0 up to but not
  // including 10, is checked.
  TRandSeedGuard seed(0);
  const long double random = ApplyCalcFunction(10, cfRandom);
  EXPECT_GE(random, 0);
  EXPECT_LT(random, 10);
}

TEST_F(DataComponents, TotalsOverRows)
{
  TRowSource rows(&Project);
  // All six totals listen to the same row source and differ only in their settings, so one
  // sequence of rows tests them side by side.
  auto* sum = new TDedaCalcText(&Project);
  sum->DisplayFormat = "0.00";
  sum->SetController(&rows);
  auto* running = new TDedaCalcText(&Project);
  running->DisplayFormat = "0.00";
  running->RunningTotal = true;
  running->SetController(&rows);
  auto* minimum = new TDedaCalcTotal(&Project);
  minimum->Total.CalcType = ctMin;
  minimum->SetController(&rows);
  auto* average = new TDedaCalcText(&Project);
  average->Total.CalcType = ctAverage;
  average->SetController(&rows);
  auto* yes = new TDedaCalcTotal(&Project);
  yes->Total.CalcType = ctCount;
  yes->Total.CountValue = "Yes";
  yes->SetController(&rows);
  auto* nonBlank = new TDedaCalcTotal(&Project);
  nonBlank->Total.CalcType = ctCount;
  nonBlank->Total.CountBlanks = false;
  nonBlank->SetController(&rows);
  // Until a data field is set, the component's own name stands in the brackets.
  EXPECT_EQ(sum->GetText(), "Sum(" + sum->Name() + ")");
  sum->DataField = "Amt";
  EXPECT_EQ(sum->GetText(), "Sum(Amt)");

  // Every total is started before the first row arrives.
  for (TDedaComponent* c : std::initializer_list<TDedaComponent*>{sum, running, minimum, average, yes, nonBlank})
    c->BeforeReport();
  // The value is set as a quoted literal in each total's data field, then one notification makes
  // them all read it. Two loops are needed as the texts and the invisible totals are listed by
  // their own types.
  auto row = [&](const char* value) {
    for (TDedaCalcText* c : {sum, running, average})
      c->DataField = value;
    for (TDedaCalcTotal* c : {minimum, yes, nonBlank})
      c->DataField = value;
    rows.Row();
  };
  sum->SetBoundsRect(1, 1, 3, 1.2);
  running->SetBoundsRect(3, 1, 5, 1.2);
  average->SetBoundsRect(5, 1, 7, 1.2);
  const std::string printed = Texts([&] {
    // An average over no rows has nothing to divide by and prints "undefined".
    average->PrintSelf(&Writer);  // no rows yet
    row("'1'");
    row("'2'");
    // Group A holds 1 and 2, so both texts print 3.00. Printing restarts the sum but not the
    // running total, so after the 5 they print 5.00 and 8.00.
    sum->PrintSelf(&Writer);  // group A
    running->PrintSelf(&Writer);
    row("'5'");
    sum->PrintSelf(&Writer);  // group B
    running->PrintSelf(&Writer);
    EXPECT_DOUBLE_EQ(double(minimum->GetValue()), 1);
    // The lowest of 1, 2 and 5 is 1. Printing this total writes no text, as the list of printed
    // texts below shows, but it restarts the total just the same.
    minimum->PrintSelf(&Writer);
    EXPECT_DOUBLE_EQ(double(minimum->GetValue()), 0) << "no rows since the print";
    row("'Yes'");
    row("'yes'");
    row("'0'");
    row("'Yes'");
    // The rows so far are 1, 2, 5, Yes, yes, 0 and Yes; "yes" differs in case and is not counted.
    EXPECT_EQ(yes->GetValue(), 2) << "exact matches only";
    // These are the rows 1, 2 and 5 from above. The four rows since then all have the number 0 and
    // are left out.
    EXPECT_EQ(nonBlank->GetValue(), 3) << "0 with a text is skipped";
    row("'7'");
    row("'3'");
    // The texts and the 0 came after the minimum's last print, so they hold it at 0 although 7 and
    // 3 follow.
    EXPECT_DOUBLE_EQ(double(minimum->GetValue()), 0) << "texts count as 0";
  });
  EXPECT_EQ(printed, "undefined|3.00|3.00|5.00|8.00|");

  auto* min3 = new TDedaCalcTotal(&Project);
  min3->Total.CalcType = ctMin;
  min3->SetController(&rows);
  min3->BeforeReport();
  // The value 0 without rows must not take part as a number: the first row, 5, has to replace it,
  // or the minimum of 5, 3 and 7 would be 0 instead of 3.
  EXPECT_EQ(min3->GetValue(), 0) << "no rows";
  for (const char* v : {"'5'", "'3'", "'7'"}) {
    min3->DataField = v;
    rows.Row();
  }
  EXPECT_EQ(min3->GetValue(), 3);
  delete min3;
  // Only the six totals made first are left. A pointer to the freed one would be called at the
  // next row.
  EXPECT_EQ(rows.Listeners.Count(), 6) << "a freed total leaves its controller";
}

TEST_F(DataComponents, ControllerInitialisesThenAddsARow)
{
  auto* controller = new TDedaCalcController(&Project);
  controller->InitValue = 10;
  auto* total = new TDedaCalcTotal(&Project);
  total->DataField = "'2.5'";
  // The same controller serves as initializer and as row source, so a single print sends both the
  // start value and one row.
  total->SetInitializer(controller);
  total->SetController(controller);
  total->DestPIVar = "Total";
  total->DestParam = "TotalParam";
  total->DisplayFormat = "0.0";
  // Listener names are compared without regard to case.
  EXPECT_TRUE(controller->SupportsListener("calcinitdata"));
  total->BeforeReport();
  test::RunWriter(
      Writer, Stream,
      [&] {
        // The start value has to come first: 10 and then 2.5 gives 12.5. In the other order the
        // start value would wipe out the row.
        controller->PrintSelf(&Writer);
        EXPECT_DOUBLE_EQ(double(total->GetValue()), 12.5);
        total->PrintSelf(&Writer);
        // The report variable gets the text in the display format, not the bare number.
        EXPECT_EQ(Writer.Vars["Total"], "12.5");
        // The restart goes to 0, not to the 10 of the controller, which counts only when the
        // controller prints.
        EXPECT_EQ(total->GetValue(), 0) << "restarts after its print";
      },
      &Project);
  // The project parameter is still there after the run has ended.
  EXPECT_EQ(Project.GetParam("TotalParam"), "12.5");

  // The operation of two sources.
  auto* op = new TDedaCalcOp(&Project);
  op->Operator = coDiv;
  op->Src1.Value = 5;
  // The second source was never set and counts as 0, and a division by 0 yields 0.
  EXPECT_EQ(op->GetValue(), 0);
  op->Operator = coExp;
  op->Src1.Value = -2;
  op->Src2.Value = 2;
  EXPECT_EQ(op->GetValue(), 4);
  // A source with a calculation component takes that component's value: the total is set to 3, and
  // -2 to the power of 3 is -8. The 0 in Value alone would have given 1.
  op->Src2.CalcVar = total;
  op->Src2.Value = 0;
  total->Total.Init(3);
  EXPECT_EQ(op->GetValue(), -8);
}

TEST_F(DataComponents, OldControllerPropertyIsRead)
{
  TRowSource rows(&Project);
  // The stream refers to the controller by name, so the row source needs one.
  rows.SetName("Band1");
  auto* calc = new TDedaCalcText(&Project);
  calc->SetName("Calc1");
  calc->SetController(&rows);
  // Write the calc text and rename its Controller entry to the former name.
  TMemoryStream stream;
  {
    // Helper and writer end with this block, before the bytes are taken from the stream.
    TStreamHelper helper(&stream);
    TDedaWriter writer(&helper);
    writer.WriteComponent(calc, false);
  }
  std::string bytes(stream.Bytes());
  const size_t at = bytes.find("Controller");
  ASSERT_NE(at, std::string::npos);
  // A property name is stored as a length byte followed by its characters. The 10 before the match
  // proves that this is the whole name and not part of a longer one.
  ASSERT_EQ(bytes[at - 1], char(10));
  // The length byte and 10 characters, 11 bytes in all, give way to the length byte 14 and the 14
  // characters of the former name.
  bytes.replace(at - 1, 11, std::string(1, char(14)) + "ControllerBand");
  // The written text is detached and freed, so the name Calc1 is free again and any listener
  // counted later comes from the component that was read.
  calc->SetController(nullptr);
  delete calc;
  EXPECT_EQ(rows.Listeners.Count(), 0);

  TMemoryStream in;
  in.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  in.SetPosition(0);
  TStreamHelper helper(&in);
  TDedaReader reader(&helper);
  auto* read = dynamic_cast<TDedaCalcText*>(reader.ReadComponent(&Project, nullptr));
  ASSERT_NE(read, nullptr);
  // The reader leaves the reference to Band1 open; the controller is set once the forward
  // references are resolved.
  Project.ResolveForwardRefs();
  EXPECT_EQ(read->Controller(), &rows);
  // Reading under the former name must also attach the listener, or the total would know its
  // controller but get no rows.
  EXPECT_EQ(rows.Listeners.Count(), 1);
}

// A section holding one text that prints its name.
TDedaSection* Choice(TComponent* owner, const char* name)
{
  // The section gets an owner but no parent, so it is on no page and prints only when a mirror
  // chooses it. The text is placed in it through SetParent; the owner just frees it.
  auto* section = new TDedaSection(owner);
  section->SetName(name);
  auto* text = new TDedaText(owner);
  text->SetText(name);
  text->SetBoundsRect(0, 0, 1, 0.2);
  text->SetParent(section);
  return section;
}

TEST_F(DataComponents, MirrorSectionsChooseByValue)
{
  TDedaSection* sa = Choice(&Project, "SA");
  TDedaSection* sb = Choice(&Project, "SB");
  TDedaSection* sd = Choice(&Project, "SD");
  // This text is the mirror's own child. It prints after the chosen section in each case, which
  // shows that mirroring adds to the mirror's own content and does not replace it.
  auto* own = new TDedaText(&Project);
  own->SetText("OWN");
  auto* mirror = new TDedaDataMirrorSection(&Project);
  own->SetParent(mirror);
  // The list is a local that is gone before the mirror prints, so the mirror cannot be working
  // from this list object later.
  auto entries = [&](std::initializer_list<std::tuple<const char*, TDedaSection*, bool>> list) {
    TDedaDataMirrorList items;
    for (const auto& [value, section, isDefault] : list) {
      auto* item = new TDedaDataMirror();
      item->DataValue = value;
      item->SectionMirror = section;
      item->IsDefault = isDefault;
      items.Add(item);
    }
    mirror->SetDataMirrors(&items);
  };
  // Each call sets the value to choose by as a quoted literal and prints the mirror alone, so the
  // result holds just this choice.
  auto printed = [&](const char* value) {
    mirror->DataField = value;
    return Texts([&] { mirror->Print(&Writer); });
  };
  // Without CompareCase a small a finds the entry A. C has no entry and falls to the default. The
  // choice lasts only for the print: afterwards Mirror() is null again.
  entries({{"A", sa, false}, {"B", sb, false}, {"", sd, true}});
  EXPECT_EQ(printed("'a'"), "SA|OWN|");
  EXPECT_EQ(mirror->Mirror(), nullptr) << "restored after printing";
  EXPECT_EQ(printed("'C'"), "SD|OWN|");
  mirror->CompareCase = true;
  // With case compared, the small a has no entry any more and the default is taken.
  EXPECT_EQ(printed("'a'"), "SD|OWN|");
  mirror->CompareCase = false;
  // With neither a match nor a default the mirror prints its own children only.
  entries({{"A", sa, false}, {"B", sb, false}});
  EXPECT_EQ(printed("'C'"), "OWN|");
  // A default in front of the match must not end the search: A still finds SA in second place. Of
  // two defaults the earlier one counts.
  entries({{"", sd, true}, {"A", sa, false}, {"", sb, true}});
  EXPECT_EQ(printed("'A'"), "SA|OWN|") << "a later default never overrides a match";
  EXPECT_EQ(printed("'X'"), "SD|OWN|") << "the first default wins";

  // The script's rewritten value decides.
  auto* event = new TDedaStringEvent();
  event->ModuleOwner = &Project;
  // The position is the key under which the script code is put into the module below.
  event->Position = 4;
  mirror->ClassType()->FindProperty("OnMirrorValue")->SetObj(*mirror, event);
  // The second parameter is the value itself and can be changed in place. X would go to the
  // default SD; rewritten to A it finds SA, so the event runs before the entries are compared.
  Module->Code[4] = [](std::vector<TDedaModuleParam>& params, std::unique_ptr<TDedaSuspendState>&) {
    *params[1].String = "A";
  };
  EXPECT_EQ(printed("'X'"), "SA|OWN|");
  // The event is taken off again so that the cases below go by the data field alone.
  mirror->ClassType()->FindProperty("OnMirrorValue")->SetObj(*mirror, nullptr);

  // A chain follows; one that comes back to a section in it ends before closing the circle.
  auto* second = new TDedaDataMirrorSection(&Project);
  // The second mirror has its own value, so each link of a chain makes its own choice: A leads
  // from the first mirror to this one, and B leads on to SB.
  second->DataField = "'B'";
  {
    TDedaDataMirrorList items;
    auto* item = new TDedaDataMirror();
    item->DataValue = "B";
    item->SectionMirror = sb;
    items.Add(item);
    second->SetDataMirrors(&items);
  }
  entries({{"A", second, false}});
  EXPECT_EQ(printed("'A'"), "SB|OWN|");
  EXPECT_EQ(second->Mirror(), nullptr);
  {
    TDedaDataMirrorList items;
    auto* item = new TDedaDataMirror();
    item->DataValue = "B";
    // Now the choice leads back to the first mirror. Without an end to the chain, printing would
    // not return.
    item->SectionMirror = mirror;
    items.Add(item);
    second->SetDataMirrors(&items);
  }
  EXPECT_EQ(printed("'A'"), "OWN|") << "second would choose the first again: it shows its own children";
  EXPECT_EQ(mirror->Mirror(), nullptr);
  EXPECT_EQ(second->Mirror(), nullptr);
}

}  // namespace
}  // namespace ampwise

#include <cstdlib>
#include <fstream>

#include "report/project/RvCsBars.h"
#include "report/project/RvCsDraw.h"
#include "tests/report/project/RvCsRptFixtures.h"

namespace ampwise {
namespace {

// A project with every page component, data-bound texts, images and bar codes in a data band, and
// two mirror sections that choose each other. It is saved, read back and run; with
// AMPWISE_REPORT_RUN_SEEDS set it is also written there as a seed of the report-run fuzz target.
TEST(RvCsDataRun, EveryComponentSurvivesAProjectFileAndARun)
{
  // The process id keeps this run's names apart from those of other test processes.
  test::TBandRunEnvironment environment("csrun" + std::to_string(getpid()) + "-");
  test::TRowsProvider provider("Rows", {{"No", true}, {"Grp", false}}, {{"1", "A"}, {"2", "A"}, {"3", "B"}});
  std::string bytes;
  {
    // The block ends the first project before the bytes are read, so the second project cannot
    // lean on anything of the first.
    test::TBandReport r;
    TDedaDataView* rows = test::AddView(r.Project, "Rows", {{"No", true}, {"Grp", false}});
    auto* d = r.AddBand<TDedaDataBand>("D", 0.8);
    d->DataView = rows;
    // The name is the class name without its first five letters, "TDeda", made unique on the page.
    // Names come before the save because references between components are stored by name. The
    // last two arguments are width and height, turned into a right and bottom edge here.
    auto place = [&](TDedaControl* c, TDedaComponent* parent, double left, double top, double width, double height) {
      c->SetName(r.Project.MakeUniqueName(c->ClassName().substr(5) + "|X", r.Page, true));
      c->SetParent(parent);
      c->SetBoundsRect(left, top, left + width, top + height);
    };
    auto* dataText = new TDedaDataText(r.Page);
    dataText->DataView = rows;
    dataText->DataField = "No";
    place(dataText, d, 0, 0, 1, 0.2);
    auto* dataMemo = new TDedaDataMemo(r.Page);
    dataMemo->DataView = rows;
    dataMemo->DataField = "Grp";
    place(dataMemo, d, 1, 0, 1, 0.2);
    auto* calc = new TDedaCalcText(r.Page);
    calc->DataView = rows;
    calc->DataField = "No";
    // Over the three rows the running total grows to 1, 3 and 6; each print leaves it standing.
    calc->RunningTotal = true;
    place(calc, d, 2, 0, 1, 0.2);
    // The band sends a notification for each row it prints, so it acts as the row source of the
    // text in it.
    calc->SetController(d);
    auto* code = new TDedaCode39BarCode(r.Page);
    code->SetDataView(rows);
    code->SetDataField("'*' + Grp + No");
    place(code, d, 3, 0, 1, 0.3);
    auto* picture = new TDedaBitmap(r.Page);
    picture->SetDataView(rows);
    // Grp holds the letters A and B and not picture data, so the run also passes through a bitmap
    // whose field has no image.
    picture->SetDataField("Grp");
    place(picture, d, 5, 0, 0.5, 0.5);

    auto* master = new TDedaFontMaster(r.Page);
    master->SetName("FontMaster1");
    master->SetParent(r.Page);
    auto* text = new TDedaText(r.Page);
    text->SetText("Title");
    // This is a reference from one component to another, which has to survive saving and reading
    // like the calculation ones below.
    text->SetFontMirror(master);
    place(text, r.Page, 0.5, 4, 2, 0.2);
    auto* memo = new TDedaMemo(r.Page);
    memo->SetText("A memo [X]");
    place(memo, r.Page, 0.5, 4.5, 3, 1);
    auto* section = new TDedaSection(r.Page);
    place(section, r.Page, 0.5, 6, 2, 1);
    auto* metafile = new TDedaMetaFile(r.Page);
    place(metafile, r.Page, 3, 6, 1, 1);
    auto* init = new TDedaPageNumInit(r.Page);
    init->SetName("PageNumInit1");
    init->SetParent(r.Page);
    auto* controller = new TDedaCalcController(r.Page);
    controller->SetName("CalcController1");
    controller->SetParent(r.Page);
    auto* total = new TDedaCalcTotal(r.Page);
    total->SetName("CalcTotal1");
    total->SetParent(r.Page);
    total->SetController(controller);
    total->DestPIVar = "Total";
    auto* op = new TDedaCalcOp(r.Page);
    op->SetName("CalcOp1");
    op->SetParent(r.Page);
    op->Src1.CalcVar = total;
    op->Operator = coExp;
    double x = 0.5;
    for (TDedaControl* shape : std::initializer_list<TDedaControl*>{
             new TDedaLine(r.Page), new TDedaHLine(r.Page), new TDedaVLine(r.Page), new TDedaRectangle(r.Page),
             new TDedaSquare(r.Page), new TDedaEllipse(r.Page), new TDedaCircle(r.Page)}) {
      // Steps of 0.6 with shapes 0.5 wide leave a gap of 0.1 between neighbours.
      place(shape, r.Page, x, 7.5, 0.5, 0.5);
      x += 0.6;
    }
    x = 0.5;
    for (TDedaBaseBarCode* bars : std::initializer_list<TDedaBaseBarCode*>{
             new TDedaPostNetBarCode(r.Page), new TDedaI2of5BarCode(r.Page), new TDedaCode39BarCode(r.Page),
             new TDedaCode128BarCode(r.Page), new TDedaUPCBarCode(r.Page), new TDedaEANBarCode(r.Page)}) {
      // The text is digits only, so that codes limited to digits can take it as well.
      bars->SetText("123456");
      place(bars, r.Page, x, 8.5, 1, 0.5);
      x += 1.2;
    }
    auto* m1 = new TDedaDataMirrorSection(r.Page);
    auto* m2 = new TDedaDataMirrorSection(r.Page);
    place(m1, r.Page, 0.5, 9.5, 2, 0.5);
    place(m2, r.Page, 3, 9.5, 2, 0.5);
    // Each mirror gets the other as its default entry, so the choice goes round in a circle
    // whatever the value is, and the run has to end all the same.
    for (auto [from, to] : {std::pair{m1, m2}, std::pair{m2, m1}}) {
      TDedaDataMirrorList list;
      auto* entry = new TDedaDataMirror();
      entry->IsDefault = true;
      entry->SectionMirror = to;
      list.Add(entry);
      from->SetDataMirrors(&list);
    }
    // Only the second mirror has a child, so there is something to print when the first one shows
    // the second.
    auto* inMirror = new TDedaText(r.Page);
    inMirror->SetText("mirrored");
    place(inMirror, m2, 0, 0, 1, 0.2);

    TMemoryStream stream;
    r.Project.SaveToStream(stream);
    bytes = std::string(stream.Bytes());
  }
  // An empty variable counts as not set. The file stream is a temporary, so it is flushed and
  // closed at the end of the statement.
  if (const char* folder = std::getenv("AMPWISE_REPORT_RUN_SEEDS"); folder && *folder)
    std::ofstream(std::string(folder) + "/every-page-component", std::ios::binary) << bytes;

  TDedaProjectManager project(nullptr);
  TMemoryStream in;
  in.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  // The stream stands at its end after writing and must go back to the start before loading.
  in.SetPosition(0);
  project.LoadFromStream(in);
  ASSERT_EQ(project.Reports().size(), 1u);
  TMemoryStream again;
  project.SaveToStream(again);
  // Equal bytes mean that no property was lost, changed or put in another order by reading.
  EXPECT_EQ(std::string(again.Bytes()), bytes) << "read and written again to the same bytes";

  TMemoryStream snapshot;
  {
    TRvNDRWriter writer(nullptr);
    writer.SetStreamMode(smUser);
    // In user mode the snapshot goes to the caller's stream, which is declared outside the block
    // so that it is still there once the writer has gone.
    writer.SetStream(&snapshot);
    project.Reports().front()->RunReport(&writer);
  }
  const std::string pages = test::PageSummary(test::ReadPages(std::string(snapshot.Bytes())));
  // The texts come from the band's rows, from the page and from inside a mirror, so each way of
  // printing leaves its trace in the summary.
  for (const char* expected : {"1", "2", "3", "Title", "mirrored", "A memo [X]", "6"})
    EXPECT_NE(pages.find(expected), std::string::npos) << expected << " in " << pages;
}

}  // namespace
}  // namespace ampwise
