// The report component model: names, the parent/child relation, the owner chain, registration,
// the print protocol and events, the "Module" property and listener lists.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/core/Hooks.h"
#include "platform/graphics/PrinterBackendRecording.h"
#include "report/output/RpDefine.h"
#include "report/output/RpDevice.h"
#include "report/output/RpFiler.h"
#include "report/project/RpStreamHelper.h"
#include "report/project/RvClass.h"
#include "report/project/RvProj.h"
#include "report/render/RpRenderText.h"
#include "support/DedaTestClasses.h"
#include "support/TestDedaModule.h"

namespace ampwise {
namespace {

using test::TTestContainer;
using test::TTestLeaf;
using test::TTestModule;
using test::TTestModuleFactory;

// A container that logs its own output and, given a report, prints its name at its Top.
class TPrintedBox : public TDedaContainerControl {
public:
  // The box keeps the log pointer without owning it, so the vector must outlive each print of the
  // box.
  TPrintedBox(TComponent* owner, const AnsiString& name, std::vector<std::string>* log) : TDedaContainerControl(owner), FLog(log)
  {
    // The name doubles as the text of the log lines and of the printed output, so tests pick
    // short, distinct names.
    SetName(name);
  }
  void PrintSelf(TBaseReport* report) override
  {
    // Logging comes before the null check, so a test can call Print(nullptr) and still see the
    // order in which the tree is walked.
    FLog->push_back("print " + Name());
    // FTop serves as the vertical position, which puts boxes with different tops on different rows
    // of the exported text.
    if (report)
      report->PrintXY(1, FTop, Name());
  }

private:
  std::vector<std::string>* FLog;
};

// Restores a hook variable when the test ends.
template <class T>
class THookGuard {
public:
  // The current value is copied here, so the guard must be declared before the test assigns the
  // hook. The template argument is deduced from the hook variable.
  explicit THookGuard(T& hook) : FHook(hook), FSaved(hook) {}
  // Runs on an early return from a failed ASSERT as well, so a failing test cannot leave its
  // lambda in a process-wide hook.
  ~THookGuard() { FHook = FSaved; }

private:
  T& FHook;
  T FSaved;
};

// Two kinds of bad name are told apart: a script keyword is ignored and the old name stays, while
// a malformed or duplicate name raises.
TEST(DedaComponent, SetNameRefusesScriptKeywordsSilently)
{
  TDedaProjectManager project(nullptr);
  auto* page = new TDedaPage(&project);
  auto* other = new TTestLeaf(page);
  other->SetName("Taken");
  auto* leaf = new TTestLeaf(page);
  leaf->SetName("Old");
  // The mixed-case and upper-case entries show that keywords are matched without regard to case.
  for (const char* keyword : {"end", "Var", "DESTRUCTION", "implementation"}) {
    SCOPED_TRACE(keyword);
    EXPECT_NO_THROW(leaf->SetName(keyword));
    EXPECT_EQ(leaf->Name(), "Old");
  }
  // Starts with the keyword "end" but is a different word, so the match must be on the whole name.
  leaf->SetName("ending");
  EXPECT_EQ(leaf->Name(), "ending");
  EXPECT_THROW(leaf->SetName("1st"), EComponentError);
  // The sibling is called "Taken" and has the same owner, so names that differ in case alone count
  // as duplicates.
  EXPECT_THROW(leaf->SetName("taken"), EComponentError);
  // Both raising calls must leave the name untouched, so the check has to come before the
  // assignment.
  EXPECT_EQ(leaf->Name(), "ending");
}

TEST(DedaProjectItem, FullNameFollowsOnlyAMatchingRenameAndParametersLoseAngleBrackets)
{
  TDedaProjectManager project(nullptr);
  auto* report = new TDedaReport(&project);
  report->SetName("Report1");
  // With name and full name equal, the next SetName carries the full name along. Once they differ,
  // as with "Monthly sales" against "Sales" below, a rename leaves the full name alone.
  report->SetFullName("Report1");
  report->SetName("Sales");
  EXPECT_EQ(report->FullName(), "Sales");
  report->SetName("end");  // refused: the full name stays too
  EXPECT_EQ(report->FullName(), "Sales");
  report->SetFullName("Monthly sales");
  report->SetName("Monthly");
  EXPECT_EQ(report->FullName(), "Monthly sales");

  TStringList lines;
  lines.Add("a<b>=1");
  lines.Add("plain=2");
  report->SetParameters(&lines);
  // Each angle bracket becomes one underscore, so "a<b>" turns into "a_b_" with its length
  // unchanged. Lines without brackets pass through as they are.
  EXPECT_EQ(report->Parameters()->Text(), "a_b_=1\r\nplain=2\r\n");
}

TEST(DedaComponent, LeafRefusesChildrenWithTranslatedMessage)
{
  // Declared before the project, so the hook is put back after the project and its components are
  // gone.
  THookGuard translate(TranslateProc);
  // The added brackets make it visible that the message went through the hook. They enclose the
  // quoted class name too, so the name is part of the final text.
  TranslateProc = [](const AnsiString& text, AnsiString& result) { result = "<" + text + ">"; };
  TDedaProjectManager project(nullptr);
  auto* leaf = new TTestLeaf(&project);
  auto* child = new TTestLeaf(&project);
  try {
    child->SetParent(leaf);
    FAIL() << "no EDedaClass";
  } catch (const EDedaClass& e) {
    EXPECT_STREQ(e.what(), "<Class cannot accept children classes: \"TTestLeaf\">");
  }
  EXPECT_EQ(child->Parent(), nullptr) << "a refusing parent is not kept";
}

TEST(DedaComponent, ChildOrderAndDestruction)
{
  TDedaProjectManager project(nullptr);
  auto* box = new TTestContainer(&project);
  // The project owns the kids while the box is their parent. The two relations are separate: order
  // and index below belong to the parent, and deleting the box frees its children although it does
  // not own them.
  std::vector<TDedaComponent*> kids;
  for (const char* name : {"A", "B", "C"}) {
    auto* kid = new TTestLeaf(&project);
    kid->SetName(name);
    kid->SetParent(box);
    kids.push_back(kid);
  }
  auto order = [&] {
    std::string s;
    for (int i = 0; i < box->ChildCount(); ++i)
      s += box->GetChild(i)->Name();
    return s;
  };
  // A is already first and C already last, so neither call has anywhere to go and the order must
  // hold.
  kids[0]->MoveBehind();
  kids[2]->MoveForward();
  EXPECT_EQ(order(), "ABC");
  // Back is index 0 and front is the end of the list: C goes from the end to the start, and
  // BringToFront appends it again.
  kids[2]->SendToBack();
  EXPECT_EQ(order(), "CAB");
  kids[2]->BringToFront();
  EXPECT_EQ(order(), "ABC");
  // Moves one place towards the end, so A changes places with B and lands at index 1.
  kids[0]->MoveForward();
  EXPECT_EQ(order(), "BAC");
  EXPECT_EQ(kids[0]->ChildIndex(), 1);

  // From here on kids[0] dangles; the box has already dropped its own entry for A.
  delete kids[0];
  EXPECT_EQ(order(), "BC") << "a freed child leaves its parent's list";

  // Declared after the project but before the string, so at the end of the test the hook is
  // restored before the project is destroyed. Otherwise a component freed by the project would
  // reach a lambda whose string is gone.
  THookGuard deleted(DeleteComponentProc);
  std::string freed;
  // The box was never named, so its empty name is logged as "box". A is missing from the result
  // because it was deleted earlier.
  DeleteComponentProc = [&](TDedaComponent* c) { freed += c->Name().empty() ? "box" : c->Name(); };
  delete box;
  EXPECT_EQ(freed, "boxCB") << "the container goes first, then its children, last child first";
}

TEST(DedaComponent, OwnerChainGivesProjectReportAndPage)
{
  TDedaProjectManager project(nullptr);
  auto* report = new TDedaReport(&project);
  auto* page = new TDedaPage(report);
  auto* control = new TTestLeaf(page);
  EXPECT_EQ(project.Project(), &project);
  // A project sits above the reports, so walking up from it finds none, whereas a report and a
  // page answer with themselves.
  EXPECT_EQ(project.Report(), nullptr);
  EXPECT_EQ(report->Project(), &project);
  EXPECT_EQ(report->Report(), report);
  EXPECT_EQ(page->Page(), page);
  EXPECT_EQ(page->Report(), report);
  EXPECT_EQ(control->Page(), page);
  EXPECT_EQ(control->Report(), report);
  EXPECT_EQ(control->Project(), &project);

  // The factor is set on the project and read by a control three levels below it: 2 * 25.4 = 50.8,
  // and 50.8 / 25.4 = 2 on the way back.
  project.SetUnitsFactor(25.4);
  EXPECT_DOUBLE_EQ(control->XI2U(2), 50.8);
  EXPECT_DOUBLE_EQ(control->YU2I(50.8), 2);

  // Without an owner the chain ends at once and the lookups give null instead of failing. Having
  // no owner also lets it live on the stack, since nothing else will delete it.
  TTestLeaf loose(nullptr);
  EXPECT_EQ(loose.Project(), nullptr);
  EXPECT_EQ(loose.Page(), nullptr);
}

TEST(Registration, RunsProceduresByNameOrAll)
{
  // The list is the process's and keeps its procedures, which later tests run again: they count
  // into storage that outlives the test, and are added once however often the test runs.
  static int rvcl;
  static int other;
  // A static initializer runs once per process, so repeating the test does not register the
  // procedures again. The lambdas name static counters and therefore capture nothing.
  [[maybe_unused]] static const bool added = [] {
    AddRegistrationProc("RVCL", [] { ++rvcl; });
    AddRegistrationProc("OTHER", [] { ++other; });
    return true;
  }();
  // The counters keep their values when the test is repeated in one process, so they start from
  // zero here.
  rvcl = other = 0;
  // Taken out first, so that finding the page class below depends on the registration run.
  UnRegisterClass(TDedaPage::StaticClass());
  // Lower case against the registered "RVCL": the name is compared without regard to case, and the
  // procedure under "OTHER" stays untouched.
  RunRegistrationProcs("rvcl");
  EXPECT_EQ(rvcl, 1);
  EXPECT_EQ(other, 0);
  EXPECT_EQ(GetClass("TDedaPage"), TDedaPage::StaticClass());
  EXPECT_EQ(GetClass("TDedaProjectManager"), TDedaProjectManager::StaticClass());
  // The star runs both procedures, so rvcl goes from 1 to 2 and other from 0 to 1.
  RunRegistrationProcs("*");
  EXPECT_EQ(rvcl, 2);
  EXPECT_EQ(other, 1);
}

TEST(Registration, ScriptClassNamesAndModuleNames)
{
  THookGuard lookup(ScriptClassProc);
  // This check runs under the hook value found at the start, so it relies on other tests having
  // restored theirs.
  EXPECT_EQ(NearestScriptClassName(TTestLeaf::StaticClass()), "");
  ScriptClassProc = [](const AnsiString& name, AnsiString& script) {
    if (name == "TDedaComponent")
      script = "RvClass";
  };
  EXPECT_EQ(ScriptClassLookup("TDedaComponent"), "RvClass");
  // The search climbs from TTestLeaf through its ancestors until the hook knows one. It returns
  // the name of that class, not the script unit "RvClass" the hook filled in.
  EXPECT_EQ(NearestScriptClassName(TTestLeaf::StaticClass()), "TDedaComponent");

  TDedaProjectManager project(nullptr);
  project.SetName("Project1");
  auto* report = new TDedaReport(&project);
  report->SetName("Report1");
  auto* text = new TTestLeaf(report);
  text->SetName("Text1");
  // An item inside a report gets the report's name and an underscore in front; the report itself
  // uses its bare name.
  EXPECT_EQ(ProjectItemModuleName(text), "Report1_Text1");
  EXPECT_EQ(ProjectItemModuleName(report), "Report1");
}

// A tree whose events all run on one test module, logging "<sender>.<event>".
class PrintProtocol : public testing::Test {
protected:
  PrintProtocol()
  {
    auto module = std::make_unique<TTestModule>();
    // The raw pointer is taken before ownership moves to the project. It stays valid as long as
    // the project keeps this module.
    FModule = module.get();
    FProject.SetModule(std::move(module));
  }

  // Gives the component one event for each of the four names. Every event gets a position of its
  // own, and the code stored at that position writes the log line, so a wrong event or a wrong
  // sender shows up in the log.
  void Hook(TDedaComponent* component)
  {
    const char* names[] = {"OnBeforeReport", "OnAfterReport", "OnBeforePrint", "OnAfterPrint"};
    for (const char* name : names) {
      auto* event = new TDedaSimpleEvent;
      event->Name = name;
      event->Sender = component;
      event->ModuleOwner = &FProject;
      event->Position = FNextPosition++;
      // The name is captured as a pointer to a string literal, so it remains valid after the local
      // array is gone.
      FModule->Code[event->Position] = [this, name](std::vector<TDedaModuleParam>& params, auto&) {
        ASSERT_EQ(params.size(), 1u);
        ASSERT_EQ(params[0].Kind, TDedaModuleParam::TKind::ComponentRef);
        // The sender comes from the parameter, not from the capture, which checks what the event
        // really passes. substr(2) cuts the "On", so "OnBeforePrint" on P logs "P.BeforePrint".
        FLog.push_back((*params[0].ComponentRef)->Name() + "." + std::string(name).substr(2));
      };
      // Setting the event through its property name lets one loop serve the four properties.
      SetObjectProp(component, component->ClassType()->FindProperty(name), event);
    }
  }

  // Parent P with children A, B (invisible, with child BB) and C.
  TDedaComponent* Build()
  {
    auto* parent = new TPrintedBox(&FProject, "P", &FLog);
    Hook(parent);
    for (const char* name : {"A", "B", "C"}) {
      auto* child = new TPrintedBox(&FProject, name, &FLog);
      child->SetParent(parent);
      // A, B and C get the tops 1, 2 and 3, so their printed names do not share a row.
      child->SetTop(name[0] - 'A' + 1);
      Hook(child);
    }
    auto* grandChild = new TPrintedBox(&FProject, "BB", &FLog);
    // Index 1 is B, because the children were added in the order A, B, C.
    grandChild->SetParent(parent->GetChild(1));
    Hook(grandChild);
    parent->GetChild(1)->SetVisible(false);
    return parent;
  }

  TDedaProjectManager FProject{nullptr};
  TTestModule* FModule = nullptr;
  std::vector<std::string> FLog;
  int FNextPosition = 1;
};

// B is invisible, yet its before-print event still fires. Its own print, its after-print event and
// its child BB are skipped, so BB is absent from the log.
TEST_F(PrintProtocol, InvisibleChildRunsOnlyBeforePrint)
{
  TDedaComponent* parent = Build();
  parent->Print(nullptr);
  EXPECT_EQ(FLog, (std::vector<std::string>{"P.BeforePrint", "print P", "A.BeforePrint", "print A", "A.AfterPrint",
                                            "B.BeforePrint", "C.BeforePrint", "print C", "C.AfterPrint",
                                            "P.AfterPrint"}));
}

// Visibility plays no part here: invisible B and its child BB get both report events. On the way
// in a parent comes before its children, on the way out after them, which gives BB before B.
TEST_F(PrintProtocol, ReportEventsParentsFirstBeforeChildrenFirstAfter)
{
  TDedaComponent* parent = Build();
  parent->BeforeReport();
  parent->AfterReport();
  EXPECT_EQ(FLog, (std::vector<std::string>{"P.BeforeReport", "A.BeforeReport", "B.BeforeReport",
                                            "BB.BeforeReport", "C.BeforeReport", "A.AfterReport", "BB.AfterReport",
                                            "B.AfterReport", "C.AfterReport", "P.AfterReport"}));
}

TEST_F(PrintProtocol, PrintedThroughSnapshotAndTextExporter)
{
  TPrinterBackendGuard backend(std::make_unique<TRecordingPrinterBackend>());
  // Drops a device made earlier, so that the next one is created on the recording backend. The
  // call at the end does the same before the guard, which was declared first, goes away.
  FreeGlobalDevice();
  TDedaComponent* parent = Build();
  TMemoryStream snapshot;
  {
    TRvNDRWriter writer(nullptr);
    writer.SetStreamMode(smUser);
    writer.SetStream(&snapshot);
    // Must be assigned before Execute, which calls it to produce the pages.
    writer.OnPrint = [&](TObject*) {
      writer.SetFont("Courier New", 10);
      parent->Print(&writer);
    };
    writer.Execute();
  }
  // The writer left the position at the end of what it wrote; the renderer reads from the current
  // position.
  snapshot.SetPosition(0);
  TRvRenderText render(nullptr);
  TMemoryStream text;
  render.SetOutputStream(&text);
  render.RenderStream(&snapshot);
  const std::string out(text.Bytes());
  EXPECT_NE(out.find('A'), std::string::npos) << out;
  EXPECT_NE(out.find('C'), std::string::npos) << out;
  // The names are single letters or repeats of one, so the absence of 'B' rules out both B and BB.
  EXPECT_EQ(out.find('B'), std::string::npos) << "the invisible child and its child print nothing: " << out;
  FreeGlobalDevice();
}

TEST(DedaEvent, ValuesSuspensionAndMissingModule)
{
  TDedaProjectManager project(nullptr);
  auto* leaf = new TTestLeaf(&project);
  TDedaStringEvent event;
  event.Sender = leaf;
  EXPECT_NO_THROW(event.Execute()) << "no module owner: nothing happens";
  event.ModuleOwner = &project;
  EXPECT_NO_THROW(event.Execute()) << "an owner without a module: nothing happens";

  auto module = std::make_unique<TTestModule>();
  TTestModule* m = module.get();
  project.SetModule(std::move(module));
  event.Position = 7;
  // The second parameter points at the event's own string, so what the script writes there is
  // found in event.Value after Execute.
  m->Code[7] = [](std::vector<TDedaModuleParam>& params, std::unique_ptr<TDedaSuspendState>& state) {
    ASSERT_EQ(params.size(), 2u);
    ASSERT_EQ(params[1].Kind, TDedaModuleParam::TKind::String);
    *params[1].String = "changed";
  };
  event.Execute();
  EXPECT_EQ(event.Value, "changed");

  // Filling the state is how a script asks to be suspended. TDedaStringEvent does not allow that,
  // so Execute must raise.
  m->Code[7] = [](std::vector<TDedaModuleParam>&, std::unique_ptr<TDedaSuspendState>& state) {
    state = std::make_unique<test::TTestSuspendState>(1);
  };
  try {
    event.Execute();
    FAIL() << "a suspending script in a plain event must raise";
  } catch (const EDedaException& e) {
    EXPECT_STREQ(e.what(), "Suspend call not valid in this event.");
  }
  EXPECT_FALSE(event.Suspended()) << "the state of a refused suspension is dropped";
  // Ends without a state, as a finished script does. The count of 2 below means that both
  // parameters were pushed again, so nothing of the refused suspension is resumed.
  m->Code[7] = [](std::vector<TDedaModuleParam>&, std::unique_ptr<TDedaSuspendState>& state) { state.reset(); };
  event.Execute();
  EXPECT_EQ(m->PushedCounts.back(), 2u) << "the next firing starts afresh";

  // An event that may suspend keeps the state and resumes without new parameters.
  struct TSuspendingEvent : TDedaSimpleEvent {
    bool CanSuspend() const override { return true; }
  } suspending;
  suspending.ModuleOwner = &project;
  suspending.Position = 9;
  // Toggles: the first firing finds no state and creates one, the second finds that state and
  // clears it, which ends the suspension.
  m->Code[9] = [](std::vector<TDedaModuleParam>&, std::unique_ptr<TDedaSuspendState>& state) {
    if (state)
      state.reset();
    else
      state = std::make_unique<test::TTestSuspendState>(1);
  };
  suspending.Execute();
  EXPECT_TRUE(suspending.Suspended());
  suspending.Execute();
  EXPECT_EQ(m->PushedCounts.back(), 0u) << "a suspended event resumes without new parameters";
  EXPECT_FALSE(suspending.Suspended());

  TDedaStringEvent copy;
  event.Header = "h";
  event.Body = "b";
  // Code and position are copied but the links are not: the source has a sender and a module
  // owner, while the copy keeps its nulls. The copy must be tied to its own component before it
  // can fire.
  copy.Assign(&event);
  EXPECT_EQ(copy.Header, "h");
  EXPECT_EQ(copy.Body, "b");
  EXPECT_EQ(copy.Position, 7);
  EXPECT_EQ(copy.Sender, nullptr);
  EXPECT_EQ(copy.ModuleOwner, nullptr);
  // A project is no event, so there is nothing to copy from and the conversion error is raised.
  EXPECT_THROW(copy.Assign(&project), EConvertError);
}

TEST(DedaEvent, HeaderAndFooter)
{
  THookGuard lookup(ScriptClassProc);
  ScriptClassProc = [](const AnsiString& name, AnsiString& script) {
    if (name == "TTestLeaf")
      script = "RvCsStd";
  };
  TTestLeaf text(nullptr);
  text.SetName("Text1");
  TDedaStringEvent event;
  event.Sender = &text;
  event.Name = "OnGetText";
  // Component and event name are joined by an underscore into the function name, and the footer
  // has to repeat it exactly. Self has the type TTestLeaf because the hook knows that class.
  EXPECT_EQ(event.BuildHeader(),
            "\r\n{ Event for Text1.OnGetText }\r\n\r\nfunction Text1_OnGetText(Self: TTestLeaf; var Value: string);");
  EXPECT_EQ(event.BuildFooter(), "end Text1_OnGetText;");
}

// The "Module" custom entry of an item's record.
std::string SaveItem(TDedaProjectItem* item)
{
  TMemoryStream stream;
  TStreamHelper helper(&stream);
  item->SaveToHelper(&helper);
  return std::string(stream.Bytes());
}

void LoadItem(TDedaProjectItem* item, const std::string& bytes)
{
  TMemoryStream stream;
  stream.WriteString(bytes);
  // Writing moved the position to the end, so without the rewind the helper would find nothing to
  // read.
  stream.SetPosition(0);
  TStreamHelper helper(&stream);
  item->LoadFromHelper(&helper);
}

TEST(ModuleProperty, CountAndBytesRoundTrip)
{
  // Must exist before LoadItem runs, because loading creates the module through it. Made lists the
  // modules it has produced.
  TTestModuleFactory factory;
  TDedaProjectManager project(nullptr);
  auto* page = new TDedaPage(&project);
  page->SetName("Page1");
  auto module = std::make_unique<TTestModule>();
  // The explicit length keeps the embedded zero: 4 + 1 + 5 = 10 bytes. Without it the string would
  // stop after "code".
  module->Bytes = std::string("code\0bytes", 10);
  page->SetModule(std::move(module));
  const std::string saved = SaveItem(page);
  // Entry name, the entry's length, then a 32-bit little-endian count and the module's bytes.
  const std::string entry = std::string("\x06Module\x0E\x0A\x00\x00\x00", 12) + std::string("code\0bytes", 10);
  // The prefix takes 1 + 6 + 1 + 4 = 12 bytes. Its 0x0E is 14, the four count bytes plus the ten
  // module bytes, and the count itself is 0x0A, which is 10.
  EXPECT_NE(saved.find(entry), std::string::npos);

  TDedaProjectManager other(nullptr);
  auto* copy = new TDedaPage(&other);
  LoadItem(copy, saved);
  ASSERT_EQ(factory.Made.size(), 1u);
  EXPECT_EQ(copy->Module(), factory.Made[0]);
  EXPECT_EQ(factory.Made[0]->Bytes, std::string("code\0bytes", 10));
  EXPECT_FALSE(copy->CompileNeeded());
}

TEST(ModuleProperty, RaisingFactoryMarksItemAndProject)
{
  TDedaProjectManager source(nullptr);
  auto* page = new TDedaPage(&source);
  page->SetName("Page1");
  auto module = std::make_unique<TTestModule>();
  module->Bytes = "xyz";
  page->SetModule(std::move(module));
  const std::string saved = SaveItem(page);

  TTestModuleFactory factory;
  // The exception must stay inside the load: LoadItem returns normally, the module is null, and
  // both page and project are marked for compiling.
  factory.Raise = true;
  TDedaProjectManager project(nullptr);
  auto* copy = new TDedaPage(&project);
  LoadItem(copy, saved);
  EXPECT_EQ(copy->Module(), nullptr);
  EXPECT_TRUE(copy->CompileNeeded());
  EXPECT_TRUE(project.CompileNeeded());
  EXPECT_EQ(SaveItem(copy).find("Module"), std::string::npos) << "no module, nothing to write";
}

TEST(ModuleProperty, WithoutFactoryTheBytesComeBackUnchanged)
{
  TDedaProjectManager source(nullptr);
  auto* page = new TDedaPage(&source);
  page->SetName("Page1");
  auto module = std::make_unique<TTestModule>();
  // The zero and the 0xFF byte would be damaged by any treatment as text. The length is 3 + 6 = 9.
  module->Bytes = std::string("\x00\x01\xFFmodule", 9);
  page->SetModule(std::move(module));
  const std::string saved = SaveItem(page);

  THookGuard factory(CreateModuleProc);
  // With no factory the item cannot build a module, so it has to hold the raw bytes itself.
  CreateModuleProc = nullptr;
  TDedaProjectManager project(nullptr);
  auto* copy = new TDedaPage(&project);
  LoadItem(copy, saved);
  EXPECT_EQ(copy->Module(), nullptr);
  EXPECT_FALSE(copy->CompileNeeded());
  // Compares the whole record, so the kept bytes must be written back in the same place and form.
  // Unlike the raising factory, a missing one does not mark the item for compiling.
  EXPECT_EQ(SaveItem(copy), saved);
}

struct TListenerLog : TObject {
  std::vector<std::string> Seen;
};

void Listen(TObject* data, TObject* sender, TObject* parameter)
{
  // The data pointer is the one stored with the list entry, so it has to be a TListenerLog. The
  // parameter is checked for presence and never read.
  static_cast<TListenerLog*>(data)->Seen.push_back(parameter ? "with" : "without");
}

TEST(DedaMethodList, AddRemoveAndRetarget)
{
  TListenerLog a, b;
  TDedaMethodList list;
  list.AddMethod({Listen, &a});
  list.AddMethod({Listen, &b});
  list.AddMethod({Listen, &a});
  // The list is a, b, a. Removing the last match leaves a, b, so index 0 still holds a.
  list.RemoveMethod({Listen, &a});
  EXPECT_EQ(list.Count(), 2);
  EXPECT_EQ(list.Method(0).Data, &a) << "the last equal entry goes";
  // Turns a, b into b, b without merging the equal entries, so one notification reaches b twice.
  // &a is passed below merely as the parameter, which is why a's own log stays empty.
  list.ReplaceObject(&a, &b);
  NotifyListeners(&list, nullptr, &a);
  EXPECT_EQ(b.Seen.size(), 2u);
  EXPECT_TRUE(a.Seen.empty());
  // Takes out both entries of b, unlike RemoveMethod, which removes one.
  list.RemoveObject(&b);
  EXPECT_EQ(list.Count(), 0);
  // A null list is accepted and nobody is called.
  NotifyListeners(nullptr, nullptr, nullptr);
}

}  // namespace
}  // namespace ampwise
