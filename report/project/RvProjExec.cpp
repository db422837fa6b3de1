// Running a report: the execution copy of the project, the run on a report system or a printing
// interface, the printer settings of the report and the page loop.
#include <algorithm>
#include <functional>
#include <memory>
#include <unordered_set>

#include "platform/core/RestoreOnExit.h"
#include "platform/core/Streams.h"
#include "platform/core/TypInfo.h"
#include "report/output/RpBase.h"
#include "report/output/RpDefine.h"
#include "report/output/RpDevice.h"
#include "report/output/RpSystem.h"
#include "report/project/RpStreamHelper.h"
#include "report/project/RvData.h"
#include "report/project/RvProj.h"

namespace ampwise {

namespace {

// Report units are inches while a report runs; the engine's unit and factor come back afterwards.
template <class T>
class TInchesDuringRun {
public:
  // Both saved values are read before the body sets the factor to 1; the members are declared in
  // the same order, so the reads come first.
  explicit TInchesDuringRun(T& target) : FTarget(target), FUnits(target.Units()), FFactor(target.UnitsFactor())
  {
    target.SetUnitsFactor(1);
  }
  ~TInchesDuringRun()
  {
    // Only unUser takes the saved factor back; for a named unit SetUnits is called and FFactor
    // stays unused.
    if (FUnits == unUser)
      FTarget.SetUnitsFactor(FFactor);
    else
      FTarget.SetUnits(FUnits);
  }
  // A copy would restore the same target a second time, so copying is ruled out.
  TInchesDuringRun(const TInchesDuringRun&) = delete;
  TInchesDuringRun& operator=(const TInchesDuringRun&) = delete;

private:
  T& FTarget;
  TPrintUnits FUnits;
  double FFactor;
};

// Marks what an execution copy holds: the items a report reaches through object properties.
class TExecMarker {
public:
  // A project item (the component or its owner) joins the copy unless it is shared or in already;
  // a newly marked item's references and everything it owns are followed in turn.
  void MarkComponent(TComponent* component)
  {
    if (!component)
      return;
    // The owner is tried first. If a property points at a field owned by a data view, the view is
    // marked, its owned components are followed and the field is marked on that way; the second
    // round then finds it done. A null owner fails the cast and is skipped.
    for (TComponent* candidate : {component->Owner(), component}) {
      auto* item = dynamic_cast<TDedaProjectItem*>(candidate);
      if (!item || item->ExecMark || ClassIsShared(item->ClassType()))
        continue;
      // The mark is set before anything is followed, so two items that refer to each other do not
      // recurse forever.
      item->ExecMark = true;
      FollowProperties(item);
      FollowOwned(item);
    }
  }

  // Follows the published object properties of `object`, not the components it owns.
  void FollowProperties(TPersistent* object)
  {
    // Plain persistent objects carry no mark, so this set is what ends a cycle among them and
    // keeps an object's properties from being read twice.
    if (!object || !FVisited.insert(object).second)
      return;
    for (const TPropInfo* prop : object->ClassType()->Properties()) {
      if (prop->Kind() != TTypeKind::tkClass || !prop->GetObj)
        continue;
      TObject* value = prop->GetObj(*object);
      if (!value)
        continue;
      // Lists are tested before the general cases, so that their entries are followed and not just
      // the properties of the list object.
      if (auto* list = dynamic_cast<TDedaComponentList*>(value)) {
        for (int i = 0; i < list->Count(); ++i)
          MarkComponent(list->Component(i));
      } else if (auto* list = dynamic_cast<TDedaPersistentList*>(value)) {
        for (int i = 0; i < list->Count(); ++i)
          FollowProperties(list->Item(i));
      } else if (auto* component = dynamic_cast<TComponent*>(value)) {
        MarkComponent(component);
      } else if (auto* persistent = dynamic_cast<TPersistent*>(value)) {
        FollowProperties(persistent);
      }
    }
  }

private:
  void FollowOwned(TComponent* owner)
  {
    for (int i = 0; i < owner->ComponentCount(); ++i) {
      TComponent* owned = owner->Components(i);
      if (auto* item = dynamic_cast<TDedaProjectItem*>(owned)) {
        // MarkComponent leaves a shared item unmarked; such an item is skipped here together with
        // what it owns. An owned component that is no project item gets no mark, but its
        // references still count.
        MarkComponent(item);
        if (!item->ExecMark)
          continue;
      }
      FollowProperties(owned);
      FollowOwned(owned);
    }
  }

  std::unordered_set<TObject*> FVisited;
};

// Every report, global page and data object of a project and the project items they own.
void ClearExecMarks(TDedaProjectItem* item)
{
  item->ExecMark = false;
  for (int i = 0; i < item->ComponentCount(); ++i)
    if (auto* owned = dynamic_cast<TDedaProjectItem*>(item->Components(i)))
      ClearExecMarks(owned);
}

}  // namespace

void TDedaProjectManager::WriteExecutionCopy(TDedaReport* report, TStream& stream)
{
  // Marks stay set after a run. Without this, pages and data objects reached by an earlier report
  // would be written into this copy too.
  ClearExecMarks(this);
  // The project and the report are marked by hand before the marker starts. MarkComponent also
  // visits owners, so reaching one page of an unmarked project would mark the project, follow
  // everything it owns and defeat the selection.
  ExecMark = true;
  report->ExecMark = true;
  TExecMarker marker;
  marker.FollowProperties(report);
  std::vector<TDedaProjectItem*> items{report};
  for (TDedaPage* page : FGlobalPages)
    if (page->ExecMark)
      items.push_back(page);
  for (TDedaDataObject* item : FDataObjects)
    if (item->ExecMark)
      items.push_back(item);
  // ExecItems points at a local vector. The guard is declared after the vector, so the old pointer
  // is back before the vector goes, also when saving throws.
  TRestoreOnExit<const std::vector<TDedaProjectItem*>*> listed(ExecItems, &items);
  // The value set is the present one: the guard is there only to bring it back if saving changes
  // it.
  TRestoreOnExit<int32_t> version(FileVersion, FileVersion);
  TStreamHelper helper(&stream);
  // The bytes are read back from memory at once by Execute, so they are stored without
  // compression.
  helper.SetCompressMethod(cmStored);
  SaveToHelper(&helper);
}

// ---- TDedaReport: the run ----

void TDedaReport::Execute(TComponent* engine)
{
  // If a needed compilation fails, the run ends here, before a copy is made or the engine is
  // touched.
  if (FProject && FProject->CompileNeeded() && !FProject->CompileProject())
    return;
  TRestoreOnExit<bool> running(ampwise::ReportRunning, true);
  TMemoryStream stream;
  if (FProject)
    FProject->WriteExecutionCopy(this, stream);
  // The container owns the copy and frees it. The TEnd object below is destroyed earlier, so
  // ExecProject is null again before the copy it points to is gone.
  auto owner = std::make_unique<TDedaContainerControl>(nullptr);
  auto* copy = new TDedaProjectManager(owner.get());
  struct TEnd {
    TDedaReport& Report;
    ~TEnd() { Report.ExecProject = nullptr; }
  } end{*this};
  ExecProject = copy;
  // Writing left the position at the end; loading has to start from the first byte.
  stream.SetPosition(0);
  {
    // "*" references resolve in the real project while the copy is read.
    TRestoreOnExit<TDedaProjectManager*> master(copy->MasterProject, FProject);
    copy->LoadFromStream(stream);
  }
  // This follows the load so that the parameters of the live project have the last word over what
  // the load put into the copy.
  if (FProject)
    copy->Params()->Assign(FProject->Params());
  // The run takes place on the copy's own report of the same full name, which leaves the designed
  // report alone. If the name is not found, nothing is printed.
  if (TDedaReport* report = copy->FindReport(FullName(), true))
    report->RunReport(engine);
}

// The new handlers capture this report, so RestoreHandlers must run before the report goes. The
// saved before and after events are called in turn by HandleBeforePrint and HandleAfterPrint;
// HandlePrint replaces the saved OnPrint without calling it.
void TDedaReport::InstallHandlers(TNotifyEvent& onPrint, TNotifyEvent& onBeforePrint, TNotifyEvent& onAfterPrint)
{
  FSavedOnPrint = onPrint;
  FSavedOnBeforePrint = onBeforePrint;
  FSavedOnAfterPrint = onAfterPrint;
  onPrint = [this](TObject* sender) { HandlePrint(dynamic_cast<TBaseReport*>(sender)); };
  onBeforePrint = [this](TObject* sender) { HandleBeforePrint(dynamic_cast<TBaseReport*>(sender)); };
  onAfterPrint = [this](TObject* sender) { HandleAfterPrint(dynamic_cast<TBaseReport*>(sender)); };
}

void TDedaReport::RestoreHandlers(TNotifyEvent& onPrint, TNotifyEvent& onBeforePrint, TNotifyEvent& onAfterPrint)
{
  onPrint = std::move(FSavedOnPrint);
  onBeforePrint = std::move(FSavedOnBeforePrint);
  onAfterPrint = std::move(FSavedOnAfterPrint);
  // A moved-from event need not be empty, so the saved ones are cleared explicitly.
  FSavedOnPrint = nullptr;
  FSavedOnBeforePrint = nullptr;
  FSavedOnAfterPrint = nullptr;
}

// Prepares the project, takes control of the data system and then prints on a report system, on a
// printing interface or, for a null engine or one of another class, on a local report system. The
// guard objects undo their steps in reverse: handlers first, then units, then the project's end of
// run.
void TDedaReport::RunReport(TComponent* engine)
{
  TDedaProjectManager* project = FProject;
  if (!project)
    return;
  project->InitModuleData();
  SaveDesigned();
  for (TDedaPage* page : project->GlobalPages())
    page->SaveDesigned();
  if (DataSystem)
    DataSystem->UpdatePending = true;
  bool controlled = false;
  struct TEnd {
    TDedaProjectManager& Project;
    bool& Controlled;
    // A destructor is noexcept by default; without noexcept(false) an error thrown by AfterReport
    // would terminate the program instead of reaching the caller.
    ~TEnd() noexcept(false)
    {
      // Declared first, so it acts last: Printing is still true during AfterReport, and it is
      // reset even if ReleaseControl or AfterReport throws.
      struct TStop {
        TDedaProjectManager& Project;
        ~TStop() { Project.Printing = false; }
      } stop{Project};
      if (Controlled && DataSystem) {
        Controlled = false;
        DataSystem->ReleaseControl();
      }
      // An exception leaving a destructor during unwinding would terminate the program, so that
      // case needs its own catch.
      if (std::uncaught_exceptions() > 0) {
        // The error of the run goes on; one of the clean-up would only hide it.
        try {
          Project.AfterReport();
        } catch (...) {
        }
      } else {
        Project.AfterReport();
      }
    }
  } end{*project, controlled};
  // The end guard already exists here, so AfterReport runs even when BeforeReport throws.
  project->BeforeReport();
  project->Printing = true;
  if (DataSystem) {
    // When control is refused, controlled stays false: nothing is released, but AfterReport still
    // runs.
    if (!DataSystem->GainControl())
      return;
    controlled = true;
  }

  if (auto* system = dynamic_cast<TRvSystem*>(engine)) {
    TInchesDuringRun<TSystemPrinter> inches(*system->SystemPrinter());
    // With a current writer the pages go straight into it. The events are not installed, so
    // HandleBeforePrint with its printer settings does not run, and ReportOutput has to be set
    // here.
    if (TRvNDRWriter* writer = system->CurrentWriter()) {
      project->ReportOutput = writer;
      HandlePrint(writer);
      return;
    }
    InstallHandlers(system->OnPrint, system->OnBeforePrint, system->OnAfterPrint);
    struct TRestore {
      TDedaReport& Report;
      TRvSystem& System;
      ~TRestore() { Report.RestoreHandlers(System.OnPrint, System.OnBeforePrint, System.OnAfterPrint); }
    } restore{*this, *system};
    if (AlwaysGenerate)
      system->SystemOptions |= soUseFiler;
    system->Execute();
    return;
  }
  if (auto* output = dynamic_cast<TBaseReport*>(engine)) {
    TInchesDuringRun<TBaseReport> inches(*output);
    // As with a current writer above, an output that is already printing receives the pages
    // directly and keeps its own events and settings.
    if (output->Printing()) {
      project->ReportOutput = output;
      HandlePrint(output);
      return;
    }
    InstallHandlers(output->OnPrint, output->OnBeforePrint, output->OnAfterPrint);
    struct TRestore {
      TDedaReport& Report;
      TBaseReport& Output;
      ~TRestore() { Report.RestoreHandlers(Output.OnPrint, Output.OnBeforePrint, Output.OnAfterPrint); }
    } restore{*this, *output};
    output->Execute();
    return;
  }
  // No engine: a report system of its own with the defaults of a preview run.
  TRvSystem system(nullptr);
  system.DefaultDest = rdPreview;
  system.TitleSetup = Translate("Output Options");
  system.TitleStatus = Translate("Report Status");
  system.TitlePreview = Translate("Report Preview");
  system.SystemSetups |= ssAllowSetup;
  TSystemPreview* preview = system.SystemPreview();
  preview->GridHoriz = 0;
  preview->GridVert = 0;
  preview->GridPen()->SetColor(static_cast<TColor>(0x00FFFF00));
  preview->GridPen()->SetStyle(psSolid);
  preview->RulerType = TRulerType::rtNone;
  preview->MarginPercent = 2.5;
  preview->SetMonochrome(false);
  preview->SetShadowDepth(5);
  preview->ZoomInc = 10;
  preview->SetZoomFactor(100);
  preview->FormState = wsNormal;
  system.SystemPrinter()->Orientation = poDefault;
  system.SystemFiler()->AccuracyMethod = amAppearance;
  system.SystemFiler()->StreamMode = smTempFile;
  if (AlwaysGenerate)
    system.SystemOptions |= soUseFiler;
  InstallHandlers(system.OnPrint, system.OnBeforePrint, system.OnAfterPrint);
  // Nothing was there to chain.
  FSavedOnPrint = FSavedOnBeforePrint = FSavedOnAfterPrint = nullptr;
  // The system is a local and goes with its handlers, so only the saved events of the report need
  // clearing.
  struct TRestore {
    TDedaReport& Report;
    ~TRestore() { Report.FSavedOnPrint = Report.FSavedOnBeforePrint = Report.FSavedOnAfterPrint = nullptr; }
  } restore{*this};
  system.Execute();
}

// A custom bin name wins over the bin number, and -1 leaves the bin as it is. Several names can
// share one number; they are selected in turn, so the last match has the final say.
void TDedaReport::SelectPageBin(TBaseReport* output, TDedaPage* page)
{
  if (!output || !page)
    return;
  if (!page->BinCustom.empty()) {
    output->SelectBin(page->BinCustom);
    return;
  }
  if (page->Bin == -1)
    return;
  auto* device = dynamic_cast<TRPPrinterDevice*>(output->GetDevice());
  if (!device)
    return;
  TStrings* bins = device->GetBins();
  if (!bins)
    return;
  // The names are collected first: selecting a bin may rebuild the device's lists.
  std::vector<AnsiString> names;
  for (int i = 0; i < bins->Count(); ++i)
    if (device->BinNumber(i) == page->Bin)
      names.push_back(bins->Strings(i));
  for (const AnsiString& name : names)
    output->SelectBin(name);
}

void TDedaReport::HandleBeforePrint(TBaseReport* output)
{
  if (FProject)
    FProject->ReportOutput = output;
  if (output) {
    // The printer is chosen first, so that the settings below go to the one that will do the job.
    if (!Printer.empty())
      output->SelectPrinter(Printer);
    if (Collate != pcDefault)
      output->SetCollate(Collate == pcTrue);
    // The duplex setting is passed by its ordinal.
    if (Duplex != pdDefault)
      output->SetDuplex(static_cast<TDuplex>(Duplex));
    // Print qualities in the Windows device mode are negative numbers: ordinal 1 becomes -2 and
    // ordinal 3 becomes -4.
    if (Resolution != prDefault)
      if (TDevMode* mode = output->GetDevMode())
        mode->dmPrintQuality = static_cast<int16_t>(-1 - static_cast<int>(Resolution));
    if (Copies > 0)
      output->SetCopies(Copies);
    // The first page the loop will print: entries that are no pages are passed over there too.
    TDedaPage* first = FFirstPage;
    // Once the list has entries, FFirstPage no longer counts, even if none of them is a page;
    // HandlePrint decides the same way.
    if (FPageList && FPageList->Count() > 0) {
      first = nullptr;
      for (int i = 0; i < FPageList->Count() && !first; ++i)
        first = dynamic_cast<TDedaPage*>(FPageList->Component(i));
    }
    if (first) {
      // Custom paper passes code 0 with its measures, a known paper passes its code with zero
      // measures, and default paper leaves the output's choice alone.
      if (first->PaperSize() == TDedaPage::CustomPaper)
        output->SetPaperSize(0, first->PageWidth(), first->PageHeight());
      else if (first->PaperSize() != TDedaPage::DefaultPaper)
        output->SetPaperSize(first->PaperSize(), 0, 0);
      if (first->Orientation() != poDefault)
        output->SetOrientation(static_cast<TOrientation>(first->Orientation()));
      SelectPageBin(output, first);
    }
  }
  // The engine's former handler runs after the report's settings and can therefore still change
  // them.
  if (FSavedOnBeforePrint)
    FSavedOnBeforePrint(output);
}

void TDedaReport::HandleAfterPrint(TBaseReport* output)
{
  if (FProject)
    FProject->ReportOutput = nullptr;
  if (FSavedOnAfterPrint)
    FSavedOnAfterPrint(output);
}

// Prints pages until both the call stack and the page list are used up, the output is aborted or
// MaxPages is reached. A null page means "take the next one": from the stack first, then from the
// list.
void TDedaReport::HandlePrint(TBaseReport* output)
{
  if (!output)
    return;
  output->SetNoBufferLine(true);
  // Zero or less means no limit. With MaxPages 2 the count falls to 1 after the first page and to
  // 0 after the second, which ends the loop.
  int remaining = MaxPages;
  int index = 0;
  bool first = true;
  TDedaStackList stack;
  const bool noList = !FPageList || FPageList->Count() == 0;
  TDedaPage* page = noList ? FFirstPage : nullptr;
  for (;;) {
    if (output->Aborted())
      break;
    if (!page) {
      if (stack.IsEmpty()) {
        // The index counts from one. Without a list, or past its end, the loop stops here, which
        // also ends a report that had only FFirstPage.
        ++index;
        if (!FPageList || FPageList->Count() < index)
          break;
        // An entry that never resolved, or that is no page, prints nothing.
        page = dynamic_cast<TDedaPage*>(FPageList->Component(index - 1));
        if (!page)
          continue;
      } else {
        page = static_cast<TDedaPage*>(stack.Pop());
      }
    }
    // The first page's orientation and bin are the business of HandleBeforePrint. For later pages
    // both must be set before NewPage starts the sheet they apply to.
    if (!first) {
      if (page->Orientation() != poDefault)
        output->SetOrientation(static_cast<TOrientation>(page->Orientation()));
      SelectPageBin(output, page);
      output->NewPage();
    }
    first = false;
    // The size is taken after NewPage, because a changed orientation can change it.
    page->SetPageSize(output->GetPageWidth(), output->GetPageHeight());
    page->Print(output);
    const bool finished = page->IsFinished();
    TDedaPage* next = page->GotoPage();
    switch (page->GotoMode) {
    // The page repeats until it is finished and only then goes on to its target; a null target
    // falls back to the stack or the list.
    case gmGotoDone:
      page = finished ? next : page;
      break;
    // The target is followed only while the page is unfinished; a finished page gives way to the
    // stack or the list.
    case gmGotoNotDone:
      page = finished ? nullptr : next;
      break;
    // The target is printed after each pass, and an unfinished caller waits on the stack. If A
    // needs three passes and B is done in one with no target, the order is A B A B A B; the last A
    // is finished and is not pushed.
    case gmCallEach:
      if (next) {
        if (!finished)
          stack.Push(page);
        page = next;
      } else {
        page = finished ? nullptr : page;
      }
      break;
    }
    if (remaining > 0 && --remaining == 0)
      break;
  }
}

}  // namespace ampwise
