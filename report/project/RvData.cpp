/*
 * Feeds report data from providers to the printing side, and turns data texts into printed
 * strings. A data view binds to a provider through the one shared data system, opens it, reads its
 * columns and then fetches rows; each request and reply passes through the system's single buffer,
 * so a reply has to be read before the next call is made. Rows looked at ahead of time are kept in
 * a queue and replayed before fetching goes on. Fields find their value through the column list
 * that opening fills. The text evaluator draws on the fields, project parameters and report
 * macros, and may open a view as a side effect. Failures end in AbortReport, which acts during a
 * print run and otherwise returns.
 */
#include "report/project/RvData.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <sched.h>

#include "platform/core/Hooks.h"
#include "platform/core/KernelObjects.h"
#include "report/output/RpBase.h"
#include "report/output/RpDefine.h"
#include "report/project/RpCon.h"
#include "report/project/RvDataField.h"
#include "report/project/RvProj.h"

namespace ampwise {

// Made on first demand by CreateDataSystem and null again after FreeDataSystem, so code that can
// run during shutdown tests it before use.
TDedaDataSystem* DataSystem = nullptr;

namespace {

// The cast matters: std::isalnum is undefined for a negative char, which bytes above 127 can be.
bool IsNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// The name without any "<" or ">".
AnsiString RemoveBrackets(const AnsiString& name)
{
  AnsiString result;
  for (char c : name)
    if (c != '<' && c != '>')
      result += c;
  return result;
}

TDedaDataSystem& TheDataSystem()
{
  CreateDataSystem();
  return *DataSystem;
}

void ShowDataError(const char* message, const AnsiString& name)
{
  MessageBox(Format(Translate(message), {name}), "", TMsgDlgType::mtError, mbOK);
}

}  // namespace

// ---- TDedaDataRow ----

uint8_t* TDedaDataRow::SetSize(uint32_t size)
{
  // The block starts zeroed. FHasData is set even for size 0, so a row of no bytes still differs
  // from a cleared row, which the replay takes as a sign of an empty result.
  FData.assign(size, 0);
  FHasData = true;
  return FData.data();
}

void TDedaDataRow::Clear()
{
  FData.clear();
  FData.shrink_to_fit();
  FHasData = false;
}

// Hands over the bytes and the has-data flag, and leaves this row cleared. RowType and NextRow
// stay as they are in both rows, so the links of the queue are not disturbed.
void TDedaDataRow::MoveTo(TDedaDataRow& other)
{
  other.FData = std::move(FData);
  other.FHasData = FHasData;
  Clear();
}

// ---- TDedaDataSystem ----

TDedaDataSystem::TDedaDataSystem()
{
  FBuffer.Open();
  FShared.Open();
}

TDedaDataSystem::~TDedaDataSystem()
{
  // The lists hold the connection records as their objects, so these are freed here before the
  // lists themselves go.
  FreeStringListObjects(FRunTimeList.get());
  FreeStringListObjects(FDesignTimeList.get());
  // Unwinds nested GainControl calls that are still open; the mutex is given back once, when the
  // count reaches 0.
  while (FControlCount > 0) {
    --FControlCount;
    if (FControlCount == 0 && FShared.Mutex())
      ReleaseKernelMutex(FShared.Mutex());
  }
}

// Nested calls just raise the count; the first one waits for the mutex in steps of 5000 ms and
// asks the user after each failed wait. Without a mutex the wait counts as failed at once. On
// false the count is unchanged, so the caller must not call ReleaseControl.
bool TDedaDataSystem::GainControl()
{
  if (FControlCount >= 1) {
    ++FControlCount;
    return true;
  }
  for (;;) {
    const uint32_t taken = FShared.Mutex() ? WaitForKernelObject(FShared.Mutex(), 5000) : WAIT_FAILED;
    // An abandoned mutex, whose owner ended without releasing it, is still handed to the waiter,
    // so it counts as gained and has to be released like any other.
    if (taken == WAIT_OBJECT_0 || taken == WAIT_ABANDONED) {
      ++FControlCount;
      return true;
    }
    if (MessageBox(Translate("Unable to gain control of DEDA Data Communication System."), "", TMsgDlgType::mtError,
                   mbRetry | mbCancel) != mrRetry)
      return false;
  }
}

void TDedaDataSystem::ReleaseControl()
{
  --FControlCount;
  // One release too many puts the count back to 0 before raising, so that a later GainControl
  // takes the mutex again instead of starting from a negative count.
  if (FControlCount < 0) {
    FControlCount = 0;
    RaiseReportError(Translate("Control count underflow on ReleaseControl"));
  }
  if (FControlCount == 0 && FShared.Mutex())
    ReleaseKernelMutex(FShared.Mutex());
}

void TDedaDataSystem::UpdateConnections()
{
  // Duplicates must be accepted here, because IsUniqueConnection finds clashes by counting how
  // often a name occurs.
  for (std::unique_ptr<TStringList>* list : {&FRunTimeList, &FDesignTimeList}) {
    if (*list) {
      FreeStringListObjects(list->get());
    } else {
      *list = std::make_unique<TStringList>();
      (*list)->SetDuplicates(TDuplicates::dupAccept);
      (*list)->SetSorted(true);
    }
  }
  if (!GainControl())
    return;
  try {
    // Enumeration runs under the shared mutex. Connections with a visibility other than rtEndUser
    // are left out of both lists, and so play no part in the uniqueness check.
    EnumerateProviders(FShared, FBuffer, [this](const TDataIdentification& id) {
      if (id.Visibility != rtEndUser)
        return;
      auto* record = new TDedaDataConnection;
      record->Name = id.Name;
      record->RunTime = id.RunTime;
      record->AppHandle = id.AppHandle;
      (id.RunTime ? FRunTimeList : FDesignTimeList)->AddObject(id.Name, record);
    });
  } catch (...) {
    ReleaseControl();
    throw;
  }
  ReleaseControl();
}

// Run-time connections take precedence: one run-time and two design-time entries of a name count
// as unique, while two design-time entries alone do not. A name found nowhere also passes, as does
// any name before the lists exist; a missing connection shows up later, when it is opened.
bool TDedaDataSystem::IsUniqueConnection(const AnsiString& name) const
{
  if (!FRunTimeList || !FDesignTimeList)
    return true;
  auto count = [&](const TStringList& list) {
    int n = 0;
    for (int i = 0; i < list.Count(); ++i)
      n += SameText(list.Strings(i), name) ? 1 : 0;
    return n;
  };
  const int inRunTime = count(*FRunTimeList);
  if (inRunTime > 0)
    return inRunTime < 2;
  return count(*FDesignTimeList) < 2;
}

// Calls the hook until it settles on an answer: action 1 returns true, 2 handles pending messages
// and asks again with the same slice, and anything else returns false. Action is reset to 0 before
// each call, so a hook that leaves it alone gives false.
bool TDedaDataSystem::RunWaitHook(const TDedaWaitEvent& hook, int32_t slice, bool flag,
                                  const TDedaDataConnection& connection, int32_t command, int32_t limit)
{
  for (;;) {
    uint8_t action = 0;
    hook(this, slice, action, flag, connection.Name, command, limit);
    if (action != 2)
      return action == 1;
    ProcessMessages();
  }
}

// Looks for a provider inside this process first and otherwise binds to one through the shared
// objects. The filled record decides how CallConnection reaches the provider: Provider set means a
// direct call, CommandEvent set means signalling and waiting. On false, the record is left as it
// was.
bool TDedaDataSystem::OpenConnection(const AnsiString& name, TDedaDataConnection& connection)
{
  if (TRvCustomConnection* provider = DataConnectManager().FindConnection(name)) {
    if (OnConnectionAction)
      OnConnectionAction(this, 0);
    connection.CommandEvent = 0;
    connection.Name = name;
    connection.RunTime = true;
    connection.AppHandle = 0;
    connection.Provider = provider;
    connection.Bound = true;
    FBuffer.AtData();
    return true;
  }
  // The connection lists are refreshed just before an outside provider is bound, and once per
  // request for it; the in-process route above does not need them.
  if (UpdatePending) {
    UpdateConnections();
    UpdatePending = false;
  }
  TDataBinding binding;
  const bool bound = BindProvider(
      name, FShared, FBuffer,
      [&](int32_t slice) {
        return OnShortWait && RunWaitHook(OnShortWait, slice, slice == 1, connection, dcConnect,
                                          CommandSliceLimit(dcConnect));
      },
      binding);
  if (!bound)
    return false;
  if (OnConnectionAction)
    OnConnectionAction(this, 0);
  connection.Name = binding.Identification.Name;
  connection.RunTime = binding.Identification.RunTime;
  connection.AppHandle = binding.Identification.AppHandle;
  connection.Provider = nullptr;
  connection.CommandEvent = binding.CommandEvent;
  connection.Bound = true;
  FBuffer.AtData();
  return true;
}

// The event is closed once, since the handle is zeroed afterwards. OnConnectionAction still fires
// on every call, including one for a connection that is no longer bound.
void TDedaDataSystem::CloseConnection(TDedaDataConnection& connection)
{
  FBuffer.ReleaseAlternate();
  if (OnConnectionAction)
    OnConnectionAction(this, 1);
  if (connection.CommandEvent)
    CloseNamedEvent(connection.CommandEvent);
  connection.CommandEvent = 0;
  connection.Provider = nullptr;
  connection.Bound = false;
}

// Sends one request and reads the reply header, leaving the buffer's cursor for the caller to read
// the rest. A nonzero command starts a request without parameters. Command 0 means the caller has
// already called BeginRequest and written the parameters, as SetFilter and SetSort do.
bool TDedaDataSystem::CallConnection(int32_t command, TDedaDataConnection& connection)
{
  ++CommandCount;
  if (!FBuffer.IsOpen())
    return false;
  if (command != 0)
    FBuffer.BeginRequest(command);
  FBuffer.EndRequest();
  // The real command is read back from the request, because the wait limits and the hooks below
  // depend on it.
  if (command == 0)
    command = FBuffer.Cursor().IntAt(DataHeaderSize);

  if (connection.DirectHandler) {
    if (!connection.DirectHandler())
      return false;
    return FBuffer.ReadReplyHeader();
  }
  if (connection.Provider) {
    // In process: the provider's handler runs directly; what it raises passes to the caller.
    connection.Provider->BeginReply();
    if (!connection.Provider->HandleRequest())
      return false;
    return FBuffer.ReadReplyHeader();
  }
  if (!connection.Bound || !connection.CommandEvent)
    return false;

  const int32_t limit = CommandSliceLimit(command);
  const int32_t threshold = CommandLongWaitSlice(command);
  bool shortCalled = false;
  bool longCalled = false;
  // The short hook runs on each slice and the long hook from the threshold on, each with its flag
  // true on its first slice. With a threshold of 5, slices 1 to 4 reach the short hook alone, and
  // slice 5 is the first for the long one. When the short hook answers 1, the long hook is skipped
  // for that slice.
  bool ok = AwaitReply(connection.CommandEvent, command, FShared, [&](int32_t slice) {
    if (OnShortWait) {
      shortCalled = true;
      if (RunWaitHook(OnShortWait, slice, slice == 1, connection, command, limit))
        return true;
    }
    if (slice >= threshold && OnLongWait) {
      longCalled = true;
      if (RunWaitHook(OnLongWait, slice, slice == threshold, connection, command, limit))
        return true;
    }
    return false;
  });
  if (ok)
    ok = FBuffer.ReadReplyHeader();
  // Closing call to the hooks that were used during the wait, so that they can take down what they
  // showed: slice 0 means success and -1 failure, a bad reply header included. Their action is
  // ignored here.
  uint8_t action = 0;
  if (shortCalled)
    OnShortWait(this, ok ? 0 : -1, action, false, connection.Name, command, 0);
  if (longCalled)
    OnLongWait(this, ok ? 0 : -1, action, false, connection.Name, command, 0);
  return ok;
}

void CreateDataSystem()
{
  if (!DataSystem)
    DataSystem = new TDedaDataSystem;
}

void FreeDataSystem()
{
  delete DataSystem;
  DataSystem = nullptr;
}

// Finds the project of the component, or takes the component itself when it is the project.
// Outside a printing run it does nothing and returns, so callers must leave their own state
// consistent, such as FEof set, and return by themselves.
void AbortReport(TDedaComponent* component)
{
  TDedaProjectManager* project = component ? component->Project() : nullptr;
  if (!project && component)
    project = dynamic_cast<TDedaProjectManager*>(component);
  if (project && project->Printing && project->ReportOutput) {
    project->ReportOutput->Abort();
    Abort();
  }
}

// Builds a component name from a view name and a field name: brackets go, blanks become
// underscores and other characters outside letters, digits and underscore are dropped. "Orders"
// with "<Tax %>" gives "OrdersTax_". SetName relies on the same result to recognise names made
// this way.
AnsiString MakeFieldName(const AnsiString& prefix, const AnsiString& fieldName)
{
  AnsiString result = prefix;
  for (char c : RemoveBrackets(fieldName)) {
    if (c == ' ')
      result += '_';
    else if (IsNameChar(c))
      result += c;
  }
  return result;
}

// ---- TDedaBaseDataView ----

TClass TDedaBaseDataView::StaticClass()
{
  return DefineDedaClass<TDedaBaseDataView, TDedaDataObject>("TDedaBaseDataView");
}

TDedaBaseDataView::TDedaBaseDataView(TComponent* owner)
    : TDedaDataObject(owner), FColumns(std::make_unique<TStringList>()), FCurrentRow(std::make_unique<TDedaDataRow>())
{
}

TDedaBaseDataView::~TDedaBaseDataView()
{
  ClearQueue();
  // The fields go first while the column list still exists.
  BeginDestroy();
  DestroyChildren();
}

int32_t TDedaBaseDataView::QueueLength() const
{
  int32_t count = 0;
  for (TDedaDataRow* row = FQueueHead; row; row = row->NextRow)
    ++count;
  return count;
}

// Picks the row that fields read from: the replayed row first, then the newest queued row while
// saving, else the single live row. While saving without a replay the live row is empty, since
// SaveState has moved its contents into the queue.
const TDedaDataRow& TDedaBaseDataView::RowBuffer() const
{
  if (FReplay)
    return *FReplay;
  if (FSaving && FQueueTail)
    return *FQueueTail;
  return *FCurrentRow;
}

// The queue owns its rows: they are deleted by ClearQueue, or by MoveTo as a replay passes them.
TDedaDataRow* TDedaBaseDataView::AppendQueueRow(TDedaRowType rowType)
{
  auto* row = new TDedaDataRow;
  row->RowType = rowType;
  if (FQueueTail)
    FQueueTail->NextRow = row;
  else
    FQueueHead = row;
  FQueueTail = row;
  return row;
}

// Outside saving, each fetched row overwrites the live one; while saving, it becomes a new row at
// the queue's tail so that the earlier rows can be replayed.
void TDedaBaseDataView::StoreRow(int32_t command, const uint8_t* data, uint32_t size)
{
  FEof = false;
  TDedaDataRow* target = FSaving ? AppendQueueRow(command == dcFirst ? rtFirstRow : rtMiddleRow) : FCurrentRow.get();
  uint8_t* block = target->SetSize(size);
  // A zero-length row may have no storage at all, so nothing is copied for it.
  if (size > 0)
    std::memcpy(block, data, size);
}

// While saving, the end must be recorded in the queue as well, or a replay would run past it and
// fetch again. The newest row gets the last-row mark. If First found nothing, a row without data
// is added to carry the mark, and a replay reads it as an empty result.
void TDedaBaseDataView::StoreEndOfData(int32_t command)
{
  FEof = true;
  if (!FSaving)
    return;
  if (command == dcFirst) {
    FEmpty = true;
    AppendQueueRow(rtMiddleRow);
  }
  if (FQueueTail)
    FQueueTail->RowType = rtLastRow;
}

void TDedaBaseDataView::ClearQueue()
{
  while (FQueueHead) {
    TDedaDataRow* next = FQueueHead->NextRow;
    delete FQueueHead;
    FQueueHead = next;
  }
  // These pointers refer to rows that have just been deleted, so all of them must be cleared along
  // with the head.
  FQueueTail = nullptr;
  FReplay = nullptr;
  FPeekReplay = nullptr;
}

void TDedaBaseDataView::ClearColumns()
{
  for (int i = 0; i < ChildCount(); ++i)
    if (auto* field = dynamic_cast<TDedaDataField*>(GetChild(i)))
      field->ColumnIndex = -1;
  FColumns->Clear();
}

TDedaDataField* TDedaBaseDataView::FindChildField(const AnsiString& name) const
{
  for (int i = 0; i < ChildCount(); ++i)
    if (auto* field = dynamic_cast<TDedaDataField*>(GetChild(i)))
      if (SameText(field->FieldName(), name))
        return field;
  return nullptr;
}

// Moves through the replay queue while there is one and asks the provider once it is used up. The
// switch leaves no gap, because the queue's tail is the last row the provider delivered. Example:
// with rows 1 to 3 queued and FReplay on 3, not marked last, Next empties the replay and then
// fetches row 4.
void TDedaBaseDataView::MoveTo(int32_t command)
{
  if (FReplay) {
    auto advance = [this] {
      TDedaDataRow* left = FReplay;
      FReplay = left->NextRow;
      // Outside saving, a row that has been passed is not needed again and is deleted; it has to
      // be the queue's head, or the links would break. While saving, the rows stay for
      // RestoreState to return to.
      if (!FSaving) {
        if (left != FQueueHead)
          RaiseDedaError(Translate("ValueList mismatch."));
        FQueueHead = left->NextRow;
        if (FQueueTail == left)
          FQueueTail = nullptr;
        if (FPeekReplay == left)
          FPeekReplay = nullptr;
        delete left;
      }
    };
    // First during a replay stays on the current queued row. A row without data stands for an
    // empty result, so it is passed and both end flags are set, which also keeps the code below
    // from fetching.
    if (command == dcFirst) {
      if (!FReplay->HasData()) {
        advance();
        FEof = true;
        FEmpty = true;
      }
    } else {
      // The last-row mark takes the place of the provider's end-of-data answer: Next from such a
      // row sets FEof, and no fetch follows.
      if (FReplay->RowType == rtLastRow)
        FEof = true;
      if (command == dcNext)
        advance();
      else if (command == dcGetRow && !FReplay->HasData())
        FEmpty = true;
    }
  }
  if (!FEof && !FReplay) {
    if (!FOpened)
      Open();
    FetchRow(command);
  }
}

void TDedaBaseDataView::First()
{
  FEmpty = false;
  FEof = false;
  MoveTo(dcFirst);
}

void TDedaBaseDataView::Next()
{
  if (!Eof())
    MoveTo(dcNext);
}

// FEof is cleared first, since MoveTo does not fetch while it is set.
void TDedaBaseDataView::GetCurrentRow()
{
  FEof = false;
  MoveTo(dcGetRow);
}

// True when at least `rows` more rows follow the current one. On row 3 of 5, a count of 2 reaches
// row 5 and gives true, while 3 runs into the end and gives false. The position is unchanged
// afterwards.
bool TDedaBaseDataView::CheckRowsLeft(int32_t rows)
{
  const bool end = Peek(rows);
  UnPeek();
  return !end;
}

// Starts keeping rows so that RestoreState can come back to this point; saves cannot be nested.
// The live row is moved into the queue as its first entry, or a last-row marker without data is
// added when the view is at its end. During a replay the current row is already queued, so nothing
// is added.
void TDedaBaseDataView::SaveState()
{
  if (FSaving)
    RaiseDedaError(Translate("DataView.SaveState called while Saving."));
  FSaving = true;
  FSavedEof = FEof;
  if (!FReplay) {
    if (FEof) {
      AppendQueueRow(rtLastRow);
    } else {
      TDedaDataRow* row = AppendQueueRow(rtFirstRow);
      FCurrentRow->MoveTo(*row);
    }
  }
}

void TDedaBaseDataView::RestoreState()
{
  if (!FSaving)
    RaiseDedaError(Translate("DataView.RestoreState called when not saving."));
  FSaving = false;
  // The head is the row that was current at SaveState, because rows passed outside saving have
  // already been deleted from the front.
  FReplay = FQueueHead;
  FEof = FSavedEof;
}

// Moves ahead up to `rows` rows and returns whether the end was hit. It must be paired with UnPeek
// before another Peek, as there is one set of fields for the old position. The state is recorded
// before SaveState, so that UnPeek knows whether a save was already running and must be left
// running.
bool TDedaBaseDataView::Peek(int32_t rows)
{
  FPeekSaving = FSaving;
  FPeekEof = FEof;
  FPeekReplay = FReplay;
  if (!FSaving)
    SaveState();
  for (int32_t i = 0; i < rows && !Eof(); ++i)
    Next();
  return Eof();
}

void TDedaBaseDataView::UnPeek()
{
  FEof = FPeekEof;
  FReplay = FPeekReplay;
  // If Peek began the save, RestoreState overrides the two values set above and starts the replay
  // at the queue's head; the rows seen ahead are then replayed rather than fetched again.
  if (!FPeekSaving)
    RestoreState();
}

bool TDedaBaseDataView::CheckLastRow()
{
  const bool wasSaving = FSaving;
  const bool last = Peek(1);
  UnPeek();
  // Once the row is known to be the last, it goes back into the live row and the queue is dropped,
  // so that the view leaves replay mode. SetFilter and SetSort do nothing while replaying, so a
  // leftover replay would make them skip their request. A save begun by the caller is left alone.
  if (last && !wasSaving && FReplay && FReplay == FQueueHead) {
    FReplay->MoveTo(*FCurrentRow);
    ClearQueue();
  }
  return last;
}

void TDedaBaseDataView::Open() { TDedaDataObject::Open(); }

void TDedaBaseDataView::Close()
{
  // Queued rows and a save still running belong to the open data, so both are dropped; otherwise a
  // reopened view would replay old rows.
  ClearQueue();
  FSaving = false;
  TDedaDataObject::Close();
}

void TDedaBaseDataView::AfterReport()
{
  if (FOpened)
    Close();
  TDedaDataObject::AfterReport();
}

void TDedaBaseDataView::RemoveChild(TDedaComponent* child)
{
  // A field that leaves the view leaves its column too, so that no column points to it.
  for (int i = 0; i < FColumns->Count(); ++i)
    if (FColumns->Objects(i) == child)
      FColumns->SetObjects(i, nullptr);
  if (auto* field = dynamic_cast<TDedaDataField*>(child))
    field->ColumnIndex = -1;
  TDedaDataObject::RemoveChild(child);
}

bool TDedaBaseDataView::AcceptChild(TClass childClass) const
{
  return childClass && childClass->InheritsFrom(TDedaDataField::StaticClass());
}

// Fields whose names were built from the view's old name follow the new one; others keep theirs.
// Renaming "Orders" to "Sales" turns "OrdersCity" into "SalesCity", while a field called "Town"
// stays. The name is compared again after the base call, so nothing is renamed when it did not
// change.
void TDedaBaseDataView::SetName(const AnsiString& name)
{
  const AnsiString oldName = Name();
  TDedaDataObject::SetName(name);
  if (Name() == oldName)
    return;
  for (int i = 0; i < ChildCount(); ++i)
    if (auto* field = dynamic_cast<TDedaDataField*>(GetChild(i)))
      if (SameText(field->Name(), MakeFieldName(oldName, field->FieldName())))
        field->SetName(MakeFieldName(Name(), field->FieldName()));
}

// Opens the view and fetches its current row when needed, so asking for a field can talk to the
// provider. A prefix with the view's own name and any brackets are removed: in view Orders,
// "Orders.<Unit Price>" looks for column "Unit Price". Nil means either no such column or a column
// without a field component.
TDedaDataField* TDedaBaseDataView::FieldByName(const AnsiString& name)
{
  if (!FOpened) {
    Open();
    GetCurrentRow();
  }
  AnsiString column = name;
  const AnsiString prefix = Name() + ".";
  if (!Name().empty() && column.size() > prefix.size() && SameText(column.substr(0, prefix.size()), prefix))
    column.erase(0, prefix.size());
  column = RemoveBrackets(column);
  const int index = FColumns->IndexOf(column);
  return index < 0 ? nullptr : dynamic_cast<TDedaDataField*>(FColumns->Objects(index));
}

// Filters this view to the rows whose lookup field equals the value, and evaluates `display` on
// the first one. This must happen before the filter is replaced at the end by one holding just the
// closing empty entry. The view's own position is lost, and `invalid` is returned as it stands,
// without evaluation.
void TDedaBaseDataView::Lookup(const AnsiString& value, TDedaDataField* valueField, const AnsiString& lookupField,
                               const AnsiString& display, const AnsiString& invalid, AnsiString& result)
{
  SetFilter({{RemoveBrackets(lookupField)}, {"="}, {value, valueField}, {""}});
  First();
  if (Eof())
    result = invalid;
  else
    result = EvaluateDataText(this, this, display);
  SetFilter({{""}});
}

namespace {

// The parts of a key joined by "+" outside "<" ">".
std::vector<AnsiString> SplitKey(const AnsiString& key)
{
  // "<A+B>+C" gives "<A+B>" and "C", with the brackets kept. A trailing "+" adds no empty part,
  // because nothing is left to split after it.
  std::vector<AnsiString> parts;
  AnsiString rest = key;
  while (!rest.empty()) {
    char delimiter = 0;
    AnsiString token;
    Tokenize(rest, "+", delimiter, token);
    parts.push_back(token);
  }
  return parts;
}

}  // namespace

// Positions a detail view on the rows that belong to the master's current row. Sort and filter are
// sent before First, so that the first row fetched already obeys them. With an empty detail or
// master key, no filter is sent.
void TDedaBaseDataView::LinkDetail(const AnsiString& detailKey, TDedaBaseDataView* master, const AnsiString& sortKey,
                                   const AnsiString& masterKey)
{
  if (!sortKey.empty()) {
    TDedaEntryList sorts;
    for (const AnsiString& part : SplitKey(sortKey))
      sorts.push_back({RemoveBrackets(part)});
    sorts.push_back({""});
    SetSort(sorts);
  }
  if (master && !detailKey.empty() && !masterKey.empty()) {
    const std::vector<AnsiString> details = SplitKey(detailKey);
    const std::vector<AnsiString> masters = SplitKey(masterKey);
    TDedaEntryList filter;
    // Key parts are paired by position and surplus parts on either side are ignored. Detail
    // "CustNo+Year" with master "Id+Period" gives the entries CustNo, =, value of Id, Year, =,
    // value of Period, and the closing empty one.
    for (size_t i = 0; i < details.size() && i < masters.size(); ++i) {
      AnsiString name = details[i];
      const size_t dot = name.find('.');
      const size_t bracket = name.find('<');
      // Drops a view prefix, but not a dot inside brackets: "Items.<No.>" becomes "<No.>", while
      // "<No.>" alone is kept whole.
      if (dot != AnsiString::npos && (bracket == AnsiString::npos || dot < bracket))
        name.erase(0, dot + 1);
      filter.push_back({RemoveBrackets(name)});
      filter.push_back({"="});
      // The field goes along with its text so that SetFilter can also send the typed value. A
      // master part that is no field is evaluated as a data text and sent as text alone.
      if (TDedaDataField* field = master->FieldByName(masters[i]))
        filter.push_back({field->AsString(), field});
      else
        filter.push_back({EvaluateDataText(master, master, masters[i])});
    }
    filter.push_back({""});
    SetFilter(filter);
  }
  First();
}

// ---- TDedaDataView ----

TClass TDedaDataView::StaticClass()
{
  return DefineDedaClass<TDedaDataView, TDedaBaseDataView>("TDedaDataView", [](TPropertyBuilder<TDedaDataView>& p) {
    p.Property("ConnectionName", TypeInfoAnsiString(), &TDedaDataView::ConnectionName,
               &TDedaDataView::SetConnectionName);
  });
}

TDedaDataView::TDedaDataView(TComponent* owner)
    : TDedaBaseDataView(owner), FConnection(std::make_unique<TDedaDataConnection>())
{
  FConnection->DataView = this;
}

TDedaDataView::~TDedaDataView()
{
  // Works without the data system, which may be gone by now. CloseConnection zeroes the handle, so
  // a connection it has closed is skipped here.
  if (FConnection->CommandEvent)
    CloseNamedEvent(FConnection->CommandEvent);
}

// Runs the steps in the order they depend on each other: check the name, bind, open the provider,
// then read the columns. FOpened reflects the provider's answer to dcOpen, and every method that
// fetches rows relies on it.
void TDedaDataView::Open()
{
  if (FOpened)
    return;
  TDedaDataSystem& system = TheDataSystem();
  if (!system.IsUniqueConnection(FConnectionName)) {
    ShowDataError("Error!  Duplicate data connections found with name \"%s\".  Aborting report.", FConnectionName);
    AbortReport(this);
  }
  // Close leaves Bound set and AfterReport ends it, so a view reopened within one run goes
  // straight to dcOpen.
  if (!FConnection->Bound && !system.OpenConnection(FConnectionName, *FConnection)) {
    ShowDataError("Error!  Could not open data connection \"%s\".  Aborting report.", FConnectionName);
    AbortReport(this);
  }
  FOpened = system.CallConnection(dcOpen, *FConnection);
  if (!FOpened) {
    AbortReport(this);
    return;
  }
  TDedaBaseDataView::Open();
  if (!system.CallConnection(dcGetCols, *FConnection)) {
    AbortReport(this);
    return;
  }
  ReadColumns();
}

// Reads the column count and then each column's tokens, using the name (N) and the type (T) and
// passing over others. A column without a type counts as a string. Each column is listed with its
// field component, or with nil if the view has none by that name.
void TDedaDataView::ReadColumns()
{
  CurrentRow().Clear();
  ClearColumns();
  TDataBufferCursor& cursor = DataSystem->Cursor();
  try {
    const int32_t count = cursor.ReadInt();
    if (count < 0)
      RaiseDedaError("Bad column count in the data buffer");
    for (int32_t index = 0; index < count; ++index) {
      AnsiString name;
      TRPDataType type = dtString;
      for (const auto& [token, value] : ReadColumnTokens(cursor)) {
        if (token == "N") {
          // Field components hold names in the quoted form, so "Unit Price" is matched as "<Unit
          // Price>", while the column list stores it without brackets for FieldByName.
          name = QuoteName(value);
        } else if (token == "T") {
          if (!DataTypeFromName(value, type))
            RaiseDedaError("Bad column type in the data buffer");
        }
      }
      TDedaDataField* field = FindChildField(name);
      // A field whose type no longer fits the column drops the whole column list without aborting
      // the report; FieldByName then finds nothing, and texts show the invalid-data text.
      if (field && field->DataType() != type) {
        ClearColumns();
        return;
      }
      if (field)
        field->ColumnIndex = index;
      Columns()->AddObject(RemoveBrackets(name), field);
    }
  } catch (const EDedaException&) {
    ClearColumns();
    AbortReport(this);
  }
}

void TDedaDataView::Close()
{
  TDedaBaseDataView::Close();
  if (!FOpened)
    return;
  // The view counts as closed either way, so that a later use binds and opens afresh.
  FOpened = false;
  if (!DataSystem || !DataSystem->CallConnection(dcRestore, *FConnection))
    AbortReport(this);
}

// Gets one row and stores it, or records the end when the reply holds none. Every failure sets
// FEof, so that loops over the rows stop even where AbortReport returns. The reply is decoded into
// a local block first, so a malformed one does not touch the stored row.
void TDedaDataView::FetchRow(int32_t command)
{
  if (!FOpened || !DataSystem || !DataSystem->CallConnection(command, *FConnection)) {
    FEof = true;
    AbortReport(this);
    return;
  }
  std::vector<uint8_t> block;
  bool row = false;
  try {
    row = ReadRowReply(DataSystem->Cursor(), block);
  } catch (const EDedaException&) {
    FEof = true;
    AbortReport(this);
    return;
  }
  if (row)
    StoreRow(command, block.data(), static_cast<uint32_t>(block.size()));
  else
    StoreEndOfData(command);
}

namespace {

TDataTypedValue TypedValueOf(TDedaDataField& field)
{
  TDataTypedValue value;
  value.DataType = field.DataType();
  switch (value.DataType) {
  case dtInteger: value.Int = field.AsInteger(); break;
  case dtBoolean: value.Int = field.AsBoolean() ? 1 : 0; break;
  case dtFloat: value.Float = field.AsFloat(); break;
  case dtCurrency:
  // Currency and BCD values travel as whole ten-thousandths: 12.34 is sent as 123400.
  case dtBCD: value.Int = Round(field.AsCurrency() * 10000.0); break;
  case dtDate:
  case dtTime:
  case dtDateTime: value.Float = field.AsDateTime(); break;
  case dtInt64: value.Int = field.AsInt64(); break;
  default: break;
  }
  return value;
}

}  // namespace

// Sends the list as groups of three texts: field name, operator and value. The command is already
// in the request, so CallConnection is given 0. During a replay nothing is sent, since the rows
// then come from the queue.
void TDedaDataView::SetFilter(const TDedaEntryList& list)
{
  if (Replaying())
    return;
  if (!FOpened)
    Open();
  TDedaDataSystem& system = TheDataSystem();
  bool ok = true;
  try {
    TDataBufferCursor& cursor = system.BeginRequest(dcSetFilter);
    for (size_t i = 0; i < list.size(); ++i) {
      cursor.WriteStr(list[i].Text);
      // The value is the third text of its group, at index 2, 5, 8 and so on; a type number
      // follows it, then the typed value, or 0 alone without a field. The closing empty entry
      // falls on index 3, 6 or 9 and gets neither.
      if (i % 3 == 2) {
        if (list[i].Field) {
          const TDataTypedValue value = TypedValueOf(*list[i].Field);
          cursor.WriteInt(value.DataType);
          WriteTypedValue(cursor, value);
        } else {
          cursor.WriteInt(0);
        }
      }
    }
  } catch (const EDedaException&) {
    ok = false;
  }
  if (!ok || !system.CallConnection(0, *FConnection))
    AbortReport(this);
}

void TDedaDataView::SetSort(const TDedaEntryList& list)
{
  if (Replaying())
    return;
  if (!FOpened)
    Open();
  TDedaDataSystem& system = TheDataSystem();
  bool ok = true;
  try {
    TDataBufferCursor& cursor = system.BeginRequest(dcSetSort);
    // The texts go out in list order, so the first name is the leading one; the list must bring
    // its own closing empty entry, as LinkDetail does.
    for (const TDedaListEntry& entry : list)
      cursor.WriteStr(entry.Text);
  } catch (const EDedaException&) {
    ok = false;
  }
  if (!ok || !system.CallConnection(0, *FConnection))
    AbortReport(this);
}

// Appends the provider's columns to `list` through a short session of its own: bind, open, read
// the columns, restore, close. Control of the shared system is held throughout. If control or the
// binding fails, or the reply is malformed, the list keeps what it had.
void TDedaDataView::GetFields(std::vector<std::unique_ptr<TDedaDataFieldInfo>>& list)
{
  TDedaDataSystem& system = TheDataSystem();
  if (!system.GainControl())
    return;
  try {
    if (system.OpenConnection(FConnectionName, *FConnection)) {
      const bool opened = system.CallConnection(dcOpen, *FConnection);
      if (system.CallConnection(dcGetCols, *FConnection)) {
        try {
          for (const TDataColumnInfo& column : ReadColumnReply(system.Cursor())) {
            auto info = std::make_unique<TDedaDataFieldInfo>();
            info->Name = column.Name;
            info->DataType = column.DataType;
            info->Width = column.Width;
            info->FullName = column.FullName;
            info->Description = column.Description;
            list.push_back(std::move(info));
          }
        } catch (const EDedaException&) {
        }
      }
      // Restore answers a successful dcOpen, so it is left out when opening failed, even if the
      // columns could be read.
      if (opened && !system.CallConnection(dcRestore, *FConnection))
        AbortReport(this);
      system.CloseConnection(*FConnection);
    }
  } catch (...) {
    // Whatever is raised must not leave the shared mutex held, which would make other users of the
    // system wait.
    system.ReleaseControl();
    throw;
  }
  system.ReleaseControl();
}

void TDedaDataView::AfterReport()
{
  // Close comes before the connection is released, because its dcRestore request still needs the
  // binding.
  if (FOpened)
    Close();
  if (DataSystem)
    DataSystem->CloseConnection(*FConnection);
  else
    FConnection->Bound = false;
  TDedaBaseDataView::AfterReport();
}

// Passes the name and the tag to another data view. The source gives up its name first, so that
// the two do not hold it at the same moment, and is nameless afterwards despite the const. Its
// fields named after it are renamed too, through SetName.
void TDedaDataView::AssignTo(TPersistent* dest) const
{
  auto* view = dynamic_cast<TDedaDataView*>(dest);
  if (!view) {
    TDedaBaseDataView::AssignTo(dest);
    return;
  }
  auto& self = const_cast<TDedaDataView&>(*this);
  const AnsiString name = Name();
  self.SetName("");
  view->SetName(name);
  view->SetTag(Tag());
}

// ---- data texts ----

void Tokenize(AnsiString& text, std::string_view delimiters, char& delimiter, AnsiString& token)
{
  // Cuts the text at the first delimiter outside brackets: "<A+B> & C" gives the token "<A+B>",
  // the delimiter & and the remaining text "C". If there is none, the whole text is the token, the
  // delimiter is 0 and the text ends up empty, which is how callers' loops come to an end.
  bool bracket = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '<') {
      bracket = true;
    } else if (c == '>') {
      bracket = false;
    } else if (!bracket && delimiters.find(c) != std::string_view::npos) {
      token = Trim(text.substr(0, i));
      delimiter = c;
      text = Trim(text.substr(i + 1));
      return;
    }
  }
  token = Trim(text);
  text.clear();
  delimiter = 0;
}

// Removes brackets that belong together; a ">" with no open "<" before it is kept, so "a>b" is
// unchanged.
AnsiString StripQuotes(const AnsiString& name)
{
  AnsiString result;
  bool bracket = false;
  for (char c : name) {
    if (c == '<') {
      bracket = true;
    } else if (c == '>' && bracket) {
      bracket = false;
    } else {
      result += c;
    }
  }
  return result;
}

// Brackets a name holding anything but letters, digits and underscores, so that Tokenize does not
// split it. An empty name or one already starting with "<" is returned as it is.
AnsiString QuoteName(const AnsiString& name)
{
  if (!name.empty() && name[0] == '<')
    return name;
  if (std::all_of(name.begin(), name.end(), IsNameChar))
    return name;
  return "<" + name + ">";
}

// Takes a quoted literal off the front of the text, where a doubled quote stands for one: 'It''s'
// + X gives It's and leaves "+ X". A literal without a closing quote runs to the end of the text.
// If the text does not start with the quote, it is left alone and the literal is empty.
void ExtractQuoted(AnsiString& text, char quote, AnsiString& literal)
{
  literal.clear();
  if (text.empty() || text[0] != quote)
    return;
  size_t i = 1;
  for (; i < text.size(); ++i) {
    if (text[i] != quote) {
      literal += text[i];
    } else if (i + 1 < text.size() && text[i + 1] == quote) {
      literal += quote;
      ++i;
    } else {
      ++i;
      break;
    }
  }
  text = Trim(text.substr(std::min(i, text.size())));
}

AnsiString FieldText(TDedaBaseDataView* view, const AnsiString& name)
{
  if (!view)
    return InvalidDataText;
  TDedaDataField* field = view->FieldByName(name);
  return field ? field->AsString() : AnsiString(InvalidDataText);
}

namespace {

// Defaults may contain further defaults, and each level is a recursive call; this bounds the stack
// that a report's text can use.
constexpr int MaxDefaultNesting = 32;

// The printing interface of the report `component`'s project prints; nil outside a run.
TBaseReport* PrintingReport(TDedaComponent* component)
{
  TDedaProjectManager* project = component ? component->Project() : nullptr;
  if (!project && component)
    project = dynamic_cast<TDedaProjectManager*>(component);
  return project && project->Printing ? project->ReportOutput : nullptr;
}

AnsiString ReportMacro(TDedaComponent* component, const AnsiString& name)
{
  static constexpr std::pair<const char*, int> Macros[] = {
      {"DateShort", 0},   {"DateLong", 1},     {"DateUS", 2},       {"DateInter", 3},  {"TimeShort", 4},  {"TimeLong", 5},
      {"TimeAMPM", 6},    {"Time24", 7},       {"FirstPage", 8},    {"LastPage", 9},   {"TotalPages", 10},
      {"CurrentPage", -1}, {"RelativePage", -2}, {"PrinterName", 13}, {"DriverName", 14}, {"PortName", 15}};
  TBaseReport* report = PrintingReport(component);
  if (!report)
    return InvalidDataText;
  for (const auto& [macro, id] : Macros) {
    if (!SameText(name, macro))
      continue;
    // The negative entries are answered by the report's own page methods and must be caught before
    // the cast below, which would turn them into large macro numbers.
    if (id == -1)
      return std::to_string(report->CurrentPage());
    if (id == -2)
      return std::to_string(report->GetRelativePage());
    AnsiString result;
    report->Macro(static_cast<uint8_t>(id), result);
    return result;
  }
  return InvalidDataText;
}

// Drops the front of `text` up to and including the ")" that closes a default already opened,
// without evaluating it.
void SkipDefault(AnsiString& text)
{
  // The caller has already consumed the opening bracket, hence 1. In `"x)" + (y)) & Z` the quoted
  // bracket is ignored, (y) goes to 2 and back, the next one closes the default, and "& Z"
  // remains. Without a closing bracket everything is dropped.
  int depth = 1;
  char quote = 0;
  bool bracket = false;
  size_t i = 0;
  for (; i < text.size() && depth > 0; ++i) {
    const char c = text[i];
    if (quote) {
      if (c == quote)
        quote = 0;
    } else if (bracket) {
      bracket = c != '>';
    } else if (c == '\'' || c == '"') {
      quote = c;
    } else if (c == '<') {
      bracket = true;
    } else if (c == '(') {
      ++depth;
    } else if (c == ')') {
      --depth;
    }
  }
  text = Trim(text.substr(i));
}

}  // namespace

// Evaluates items joined by + or & from left to right, consuming `text` as it goes. It stops at
// the end of the text or after the terminator, so a nested call for a default leaves the outer
// call just behind its ")". `"Dear" & Name + "!"` with Name holding Ann gives "Dear Ann!".
void EvaluateDataText(TDedaComponent* component, TDedaBaseDataView* view, char terminator, AnsiString& result,
                      AnsiString& text, int depth)
{
  result.clear();
  char op = 0;
  while (!text.empty() && !(terminator != 0 && op == terminator)) {
    AnsiString item;
    if (text[0] == '"' || text[0] == '\'') {
      ExtractQuoted(text, text[0], item);
      op = 0;
      if (!text.empty()) {
        op = text[0];
        // The blanks between the operator and the next item go too, so that the next item is
        // read as what it is.
        text = Trim(text.substr(1));
      }
    } else {
      AnsiString token;
      Tokenize(text, "+&()", op, token);
      if (!token.empty()) {
        AnsiString name = token;
        AnsiString prefix;
        char dot = 0;
        Tokenize(name, ".", dot, prefix);
        TDedaProjectManager* project = component ? component->Project() : nullptr;
        if (!project && component)
          project = dynamic_cast<TDedaProjectManager*>(component);
        // Without a dot, Tokenize moved the whole token into `prefix` and left `name` empty, so
        // this is a plain field of the current view.
        if (name.empty()) {
          item = FieldText(view, prefix);
        } else if (SameText(prefix, "REPORT")) {
          item = ReportMacro(component, RemoveBrackets(name));
        } else if (SameText(prefix, "PIVAR")) {
          TBaseReport* report = PrintingReport(component);
          item = report ? report->PIVar(name) : AnsiString(InvalidDataText);
        } else if (SameText(prefix, "PARAM")) {
          // PARAM.Title("None") gives the parameter Title, or None if it is empty. The default is
          // evaluated even when it is not used, because that is what moves `text` past its closing
          // bracket.
          item = project ? project->GetParam(name) : AnsiString();
          if (op == '(') {
            AnsiString inner;
            if (depth >= MaxDefaultNesting) {
              // At the nesting limit the default is passed over unevaluated and reads as the
              // invalid-data text, while the rest of the text is still processed.
              SkipDefault(text);
              inner = InvalidDataText;
            } else {
              EvaluateDataText(component, view, ')', inner, text, depth + 1);
            }
            if (item.empty())
              item = inner;
          }
        } else {
          // Any other prefix is taken as the name of a data view in the project; a component of
          // another kind gives the invalid-data text, just like a missing one.
          TComponent* found = project ? project->FindComponent(prefix) : nullptr;
          auto* other = dynamic_cast<TDedaBaseDataView*>(found);
          item = other ? FieldText(other, name) : AnsiString(InvalidDataText);
        }
      }
    }
    result += item;
    // The blank is tied to the item on the left, so an empty first name before & leaves no stray
    // blank.
    if (op == '&' && !item.empty())
      result += ' ';
  }
}

AnsiString EvaluateDataText(TDedaComponent* component, TDedaBaseDataView* view, const AnsiString& text)
{
  // One closing semicolon is accepted and dropped, so that "Name;" reads like "Name".
  AnsiString rest = Trim(text);
  if (!rest.empty() && rest.back() == ';')
    rest.pop_back();
  // A lone field name, the usual data text, is its field's text: without quotes, operators,
  // brackets or a view prefix the general walk below comes to the same.
  if (rest.find_first_of("\"'+&()<>.") == AnsiString::npos) {
    const AnsiString name = Trim(rest);
    if (!name.empty())
      return FieldText(view, name);
  }
  AnsiString result;
  EvaluateDataText(component, view, 0, result, rest, 0);
  return result;
}

// ---- registration ----

namespace {

void RegisterRvDataComponents()
{
  static const TClass fields[] = {
      TDedaStringField::StaticClass(),   TDedaBooleanField::StaticClass(),  TDedaIntegerField::StaticClass(),
      TDedaInt64Field::StaticClass(),    TDedaFloatField::StaticClass(),    TDedaCurrencyField::StaticClass(),
      TDedaBCDField::StaticClass(),      TDedaDateTimeField::StaticClass(), TDedaDateField::StaticClass(),
      TDedaTimeField::StaticClass(),     TDedaBlobField::StaticClass(),     TDedaMemoField::StaticClass(),
      TDedaGraphicField::StaticClass()};
  static const TClass views[] = {TDedaDataView::StaticClass()};
  // The base classes are registered for scripts but not as components, so scripts can use their
  // members although they cannot be placed as components through these lists.
  static const TClass scriptClasses[] = {TDedaBaseDataView::StaticClass(), TDedaDataView::StaticClass(),
                                         TDedaDataField::StaticClass(),    TDedaFormattedField::StaticClass()};
  RegisterComponentClasses("", views);
  RegisterComponentClasses("", fields);
  RegisterScriptClasses("RvData", scriptClasses);
  RegisterScriptClasses("RvData", views);
  RegisterScriptClasses("RvData", fields);
  RegisterDataObject(Translate("Direct Data View"), TDedaDataView::StaticClass());
}

}  // namespace

void InitRvDataUnit()
{
  // Repeated calls are harmless: the procedure is handed to the registration list a single time.
  static bool done = false;
  if (!done) {
    done = true;
    AddRegistrationProc("RVCL", RegisterRvDataComponents);
  }
}

}  // namespace ampwise
