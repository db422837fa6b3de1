/*
 * Answers the report data commands of a connection by writing replies into its provider buffer. A
 * command arrives through HandleRequest for in-process callers, or through the listening thread,
 * which passes it to the user-interface thread with RunInMainThread; both paths meet in
 * HandleCommand. The handlers call the assigned event or, without one, the virtual default.
 * HandleGetCols has to run before filters and rows, because the column definitions it gathers
 * decide where values go and which filters apply. FColumn and FRowPasses hold the state of the row
 * being written, and HandleFirst and HandleNext use that verdict to skip rows.
 */
#include "report/project/RpCon.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <thread>

#include "platform/core/ComponentStream.h"
#include "platform/core/Hooks.h"
#include "platform/core/SysUtils.h"
#include "platform/core/TypInfo.h"

namespace ampwise {

namespace {

const TTypeInfo* RuntimeVisibilityType()
{
  // Static, so that the address returned stays valid for as long as the class registration refers
  // to it.
  static const TTypeInfo type = EnumTypeInfo("TRuntimeVisibility", {"rtNone", "rtDeveloper", "rtEndUser"});
  return &type;
}

// A call handed to the user-interface thread, shared by the waiting thread and the queued call so
// that either may go first.
struct TMainThreadCall {
  // Changed under Lock alone. The queued call goes from Waiting to Running to Done; the waiting
  // thread may turn Waiting into Abandoned, but cannot take back a call that is Running.
  enum TState { Waiting, Running, Done, Abandoned };
  std::mutex Lock;
  std::condition_variable Changed;
  TState State = Waiting;
};

}  // namespace

// The listening thread of one connection: answers enumerations and dcConnect itself and hands
// commands 1 to 10 to the user-interface thread. It sleeps until a consumer calls or its own wake
// event is set (to end, or to listen under a new name), and ends at the first wake-up after it was
// told to. Without a wake event it looks again every ListenWaitMilliseconds.
class TDataConnectThread {
public:
  // The process id and the connection's identity make the event name distinct: process 1234 with
  // identity 2 gets DEDAWAKE_1234_2. FIdentity must therefore be set before the thread object is
  // made.
  explicit TDataConnectThread(TRvCustomConnection& connection)
      : FConnection(connection),
        FWake(CreateNamedEvent("DEDAWAKE_" + IntToStr(static_cast<int32_t>(getpid())) + "_" +
                               IntToStr(connection.FIdentity))),
        FThread([this] { Execute(); })
  {
  }
  // The thread waits on FWake, so it is joined before the event is closed.
  ~TDataConnectThread()
  {
    Stop();
    if (FWake)
      CloseNamedEvent(FWake);
  }

  void Terminate()
  {
    // The flag is set before the event, so that the woken thread finds it when it tests its loop
    // condition.
    Terminated = true;
    Wake();
  }
  // The thread looks at its connection's name again.
  void Wake()
  {
    if (FWake)
      SetKernelEvent(FWake);
  }
  // Waits until the thread has ended.
  void Stop()
  {
    Terminate();
    // Stop runs twice when StopThread calls it and then destroys the object; the second time there
    // is nothing left to join.
    if (FThread.joinable())
      FThread.join();
  }

  std::atomic<bool> Terminated{false};
  std::atomic<bool> Finished{false};

private:
  void Execute()
  {
    {
      // The inner block ends the listener's life, and with it its named events, before Finished is
      // set.
      TDataListener listener(FConnection.FShared, FConnection.FBuffer);
      const uint32_t wait = FWake ? INFINITE : ListenWaitMilliseconds;
      // The identification is built anew for each pass, which is how a changed name reaches the
      // listener after a wake-up.
      while (!Terminated)
        listener.Listen(
            FConnection.Identification(), wait,
            [this](int32_t command) {
              // A wake-up of the destructor finds whatever request the buffer still holds.
              if (Terminated)
                return;
              TRvCustomConnection& connection = FConnection;
              // The command is captured by value because an abandoned call can stay in the queue
              // after this function has returned.
              connection.RunInMainThread([&connection, command] { connection.HandleCommand(command); });
            },
            FWake);
    }
    Finished = true;
  }

  // The owner. Its destructor stops this thread before it closes the buffer and shared objects
  // used here.
  TRvCustomConnection& FConnection;
  const THandle FWake;
  std::thread FThread;  // last: it starts when everything above is ready
};

// --- TDataConnectManager -------------------------------------------------------------------------

void TDataConnectManager::Add(TRvCustomConnection* connection)
{
  std::lock_guard<std::mutex> lock(FLock);
  // The list holds plain pointers and owns nothing; the destructor's Remove keeps them from
  // dangling.
  FConnections.push_back(connection);
}

// A pointer that is not in the list leaves it unchanged.
void TDataConnectManager::Remove(TRvCustomConnection* connection)
{
  std::lock_guard<std::mutex> lock(FLock);
  FConnections.erase(std::remove(FConnections.begin(), FConnections.end(), connection), FConnections.end());
}

// The lock covers the search and not the use of the result, so the caller must see to it that the
// connection found is not destroyed meanwhile. Of two connections with the same name, the one
// constructed first is found.
TRvCustomConnection* TDataConnectManager::FindConnection(std::string_view name) const
{
  std::lock_guard<std::mutex> lock(FLock);
  for (TRvCustomConnection* connection : FConnections)
    if (SameText(connection->Name(), name))
      return connection;
  return nullptr;
}

TDataConnectManager& DataConnectManager()
{
  // Constructed at first use, so a connection created during static initialization already finds a
  // working manager.
  static TDataConnectManager manager;
  return manager;
}

// --- TRvCustomConnection -------------------------------------------------------------------------

TClass TRvCustomConnection::StaticClass()
{
  return DefineClass<TRvCustomConnection, TRpComponent>("TRvCustomConnection", [](TPropertyBuilder<TRvCustomConnection>& p) {
    using C = TRvCustomConnection;
    p.Property("FieldAliasList", ClassTypeInfo<TStrings>(), &C::FieldAliasList, &C::SetFieldAliasList);
    // The default has to agree with the initial value of FLocalFilter: a value equal to the
    // default is left out when stored, and loading then relies on the initial one.
    p.Property("LocalFilter", TypeInfoBoolean(), &C::LocalFilter, &C::SetLocalFilter).Default(1);
    // No default: always stored.
    p.Property("RuntimeVisibility", RuntimeVisibilityType(), &C::RuntimeVisibility, &C::SetRuntimeVisibility);
    p.Property("OnFirst", TypeInfoMethod(), &C::OnFirst, &C::OnFirst);
    p.Property("OnNext", TypeInfoMethod(), &C::OnNext, &C::OnNext);
    p.Property("OnEOF", TypeInfoMethod(), &C::OnEOF, &C::OnEOF);
    p.Property("OnGetCols", TypeInfoMethod(), &C::OnGetCols, &C::OnGetCols);
    p.Property("OnGetRow", TypeInfoMethod(), &C::OnGetRow, &C::OnGetRow);
    p.Property("OnSetFilter", TypeInfoMethod(), &C::OnSetFilter, &C::OnSetFilter);
    p.Property("OnGetSorts", TypeInfoMethod(), &C::OnGetSorts, &C::OnGetSorts);
    p.Property("OnSetSort", TypeInfoMethod(), &C::OnSetSort, &C::OnSetSort);
    p.Property("OnOpen", TypeInfoMethod(), &C::OnOpen, &C::OnOpen);
    p.Property("OnRestore", TypeInfoMethod(), &C::OnRestore, &C::OnRestore);
    p.Property("OnValidateRow", TypeInfoMethod(), &C::OnValidateRow, &C::OnValidateRow);
  });
}

TRvCustomConnection::TRvCustomConnection(TComponent* owner)
    : TRpComponent(owner), FFieldAliasList(std::make_unique<TStringList>())
{
  // Atomic, so connections constructed on different threads still get different identities,
  // counted from 1.
  static std::atomic<int32_t> identities{0};
  FIdentity = ++identities;
  DataConnectManager().Add(this);
  // Either the component or its owner being in design mode makes this a design-time connection.
  // The result is fixed here and selects the "RT" or "DT" event names for good.
  FRunTime = !(Designing() || (owner && owner->Designing()));
  // Without the shared objects the connection still answers in-process calls; its thread then
  // has nothing to listen on.
  FShared.Open();
  FBuffer.Open();
  // A design-time connection listens at once. One at run time gets its thread from
  // SetRuntimeVisibility.
  if (!FRunTime)
    StartThread();
}

// The order matters: the connection first leaves the manager so that no new search finds it, then
// the thread ends, and then the buffer and shared objects the thread was using are closed.
TRvCustomConnection::~TRvCustomConnection()
{
  DataConnectManager().Remove(this);
  StopThread();
  FBuffer.Close();
  FShared.Close();
}

void TRvCustomConnection::StartThread()
{
  if (!FThread)
    FThread = std::make_unique<TDataConnectThread>(*this);
}

void TRvCustomConnection::StopThread()
{
  if (!FThread)
    return;
  // Set before the thread is joined. The thread may be waiting for a call queued to the
  // user-interface thread; if that is the thread blocked here, the call could not run and the join
  // would not end.
  FStopping = true;
  FThread->Terminate();
  // Holding the controller mutex, no consumer is in an exchange when the thread is woken through
  // its data event. Without it the thread's own wake event ends its wait.
  const uint32_t taken = FShared.Mutex() ? WaitForKernelObject(FShared.Mutex(), 1000) : WAIT_FAILED;
  // A mutex abandoned by its former owner belongs to the waiter as well, so it counts as held and
  // is released below.
  const bool held = taken == WAIT_OBJECT_0 || taken == WAIT_ABANDONED;
  if (held) {
    AnsiString name;
    {
      std::lock_guard<std::mutex> lock(FNameLock);
      name = FListenName;
    }
    // Creating the event under the listener's name gives the same kernel object the listener waits
    // on. The request it then finds is dropped, since Terminated is already set.
    if (THandle wake = CreateNamedEvent(DataEventName(name, FRunTime))) {
      SetKernelEvent(wake);
      CloseNamedEvent(wake);
    }
  }
  // The mutex stays held across the join, so that no consumer holding to it can begin an exchange
  // with a thread that is ending.
  FThread->Stop();
  FThread.reset();
  if (held)
    ReleaseKernelMutex(FShared.Mutex());
}

void TRvCustomConnection::SetName(const AnsiString& name)
{
  TRpComponent::SetName(name);
  {
    std::lock_guard<std::mutex> lock(FNameLock);
    // The name is read back after the base call, so the thread listens under the name the
    // component really has.
    FListenName = Name();
  }
  // A thread waiting without a time limit would otherwise go on listening under the old name.
  if (FThread)
    FThread->Wake();
}

void TRvCustomConnection::DefineProperties(TFiler* filer)
{
  TRpComponent::DefineProperties(filer);
  // The former "Visible": read, never written.
  filer->DefineProperty(
      "Visible",
      [this](TReader& reader) {
        // The value has to be read in either case to move the reader past it; false leaves the
        // visibility as it is.
        if (reader.ReadBoolean())
          SetRuntimeVisibility(rtEndUser);
      },
      nullptr, false);
}

void TRvCustomConnection::SetFieldAliasList(TStrings* value)
{
  // A null list stands for an empty one: the aliases are removed and FFieldAliasList itself
  // remains.
  if (value)
    FFieldAliasList->Assign(value);
  else
    FFieldAliasList->Clear();
}

void TRvCustomConnection::SetRuntimeVisibility(TRuntimeVisibility value)
{
  // Stored before the thread starts, so that its first identification already carries the new
  // visibility.
  FRuntimeVisibility = value;
  if (value == rtDeveloper || value == rtEndUser)
    StartThread();
}

// Runs on the listening thread. The name can change meanwhile and is copied under its lock; the
// visibility is atomic, and the other values are fixed after construction.
TDataIdentification TRvCustomConnection::Identification() const
{
  TDataIdentification identification;
  {
    std::lock_guard<std::mutex> lock(FNameLock);
    identification.Name = FListenName;
  }
  identification.RunTime = FRunTime;
  identification.AppHandle = static_cast<int32_t>(getpid());
  identification.Identity = FIdentity;
  identification.Version = DataProtocolVersion;
  identification.Visibility = FRuntimeVisibility;
  return identification;
}

void TRvCustomConnection::RunInMainThread(const std::function<void()>& handler)
{
  // Owned by both sides: after an abandoned call the waiting thread returns, while the queued
  // function may still come to look at the state.
  auto call = std::make_shared<TMainThreadCall>();
  const bool queued = PostToMainThread([call, handler] {
    {
      // The lock is held for the change of state and not during the handler, so the waiting thread
      // can keep checking FStopping.
      std::lock_guard<std::mutex> lock(call->Lock);
      if (call->State == TMainThreadCall::Abandoned)
        return;
      call->State = TMainThreadCall::Running;
    }
    try {
      handler();
    } catch (...) {
      // The reply is what the handler wrote before it failed.
    }
    std::lock_guard<std::mutex> lock(call->Lock);
    // Reached after an exception too, as the waiting thread would otherwise not be released.
    call->State = TMainThreadCall::Done;
    call->Changed.notify_all();
  });
  // Nothing was queued, so the handler runs on the calling thread, with exceptions discarded in
  // the same way.
  if (!queued) {
    try {
      handler();
    } catch (...) {
    }
    return;
  }
  std::unique_lock<std::mutex> lock(call->Lock);
  while (call->State != TMainThreadCall::Done) {
    // A connection being destroyed does not wait for a call the user-interface thread has not
    // started; the queued call then does nothing.
    if (FStopping) {
      if (call->State == TMainThreadCall::Waiting)
        call->State = TMainThreadCall::Abandoned;
      return;
    }
    // The time limit is needed because setting FStopping does not notify Changed; the flag is
    // noticed at the next pass.
    call->Changed.wait_for(lock, std::chrono::milliseconds(20));
  }
}

// --- Columns and values ----------------------------------------------------------------------------

AnsiString TRvCustomConnection::FieldAlias(const AnsiString& name) const
{
  // The first matching line wins and lines without "=" are passed over. The first "=" splits the
  // line and both sides are trimmed: "No = Customer" gives "Customer" for No, and "A=B=C" gives
  // "B=C" for A.
  for (int i = 0; i < FFieldAliasList->Count(); ++i) {
    const AnsiString line = FFieldAliasList->Strings(i);
    const size_t equals = line.find('=');
    if (equals != AnsiString::npos && SameText(Trim(std::string_view(line).substr(0, equals)), name))
      return Trim(std::string_view(line).substr(equals + 1));
  }
  return name;
}

// This count is both the column count sent to the consumer and the size of a row's offset table,
// so the two must come from the same definitions.
int32_t TRvCustomConnection::IncludedCount() const
{
  return static_cast<int32_t>(
      std::count_if(FFieldDefs.begin(), FFieldDefs.end(), [](const auto& def) { return def->Included; }));
}

void TRvCustomConnection::WriteFieldDef(const AnsiString& Name, TRPDataType DataType, int32_t Width,
                                        const AnsiString& FullName, const AnsiString& Description)
{
  const AnsiString alias = FieldAlias(Name);
  auto def = std::make_unique<TDataConnectFieldDef>();
  def->DataType = DataType;
  def->FieldName = Name;
  def->Included = !alias.empty();
  // Counted before the new definition is added. With the alias line "B=", the columns A, B and C
  // get the indexes 0, 0 and 1; B merely repeats the index of A and is not sent.
  const int32_t included = IncludedCount();
  def->FieldIndex = def->Included ? included : included - 1;
  if (def->Included)
    WriteColumnTokens(FBuffer.Cursor(), {alias, DataType, Width, FullName, Description});
  // Left-out columns are kept as well, because the row handler still supplies a value for each
  // declared column and FColumn counts through all of them.
  FFieldDefs.push_back(std::move(def));
}

TDataConnectFieldDef& TRvCustomConnection::CurrentFieldDef()
{
  if (FColumn < 0 || static_cast<size_t>(FColumn) >= FFieldDefs.size())
    RaiseReportError(Translate("Attempt to write more fields than defined."));
  return *FFieldDefs[static_cast<size_t>(FColumn)];
}

// The message counts columns from 1, so a mismatch at FColumn 1 of five definitions reports
// "Column 2/5".
void TRvCustomConnection::CheckFieldType(const TDataConnectFieldDef& def, TRPDataType dataType)
{
  if (def.DataType != dataType)
    RaiseReportError(Format(Translate("Attempt to write different data type than defined (Column %0:s/%1:s)."),
                            {IntToStr(FColumn + 1), IntToStr(static_cast<int64_t>(FFieldDefs.size()))}));
}

void TRvCustomConnection::WriteStringValue(const AnsiString& FormattedText, const AnsiString& Value)
{
  TDataConnectFieldDef& def = CurrentFieldDef();
  // Values of left-out columns, and those following a failed filter, are neither checked nor
  // written, yet they still advance FColumn.
  if (def.Included && FRowPasses) {
    CheckFieldType(def, dtString);
    // The locale's case-sensitive comparison reports equality for equal texts only.
    if (FLocalFilter && def.HasFilter && def.FilterText != Value) {
      FRowPasses = false;
    } else {
      const bool withText = !FormattedText.empty() && FormattedText != Value;
      FBuffer.WriteRowValue(def.FieldIndex, withText ? &FormattedText : nullptr, Value);
    }
  }
  ++FColumn;
}

void TRvCustomConnection::WriteFloatValue(const AnsiString& FormattedText, double Value)
{
  TDataConnectFieldDef& def = CurrentFieldDef();
  if (def.Included && FRowPasses) {
    CheckFieldType(def, dtFloat);
    // The comparison is exact, without a tolerance.
    if (FLocalFilter && def.HasFilter && def.FilterValue.Float != Value) {
      FRowPasses = false;
    } else {
      FBuffer.WriteRowValue(def.FieldIndex, FormattedText.empty() ? nullptr : &FormattedText, Value);
    }
  }
  ++FColumn;
}

// The amount 12345 stands for 1.2345.
double TRvCustomConnection::ReadCurrency() { return static_cast<double>(ReadInt64()) / 10000.0; }

// --- Commands --------------------------------------------------------------------------------------

bool TRvCustomConnection::HandleRequest()
{
  // Reading the command leaves the cursor just behind it, where the filter and sort handlers
  // expect their parameters.
  return HandleCommand(ReadInt());
}

bool TRvCustomConnection::HandleCommand(int32_t command)
{
  switch (command) {
  case dcFirst: HandleFirst(); return true;
  case dcNext: HandleNext(); return true;
  case dcEOF: HandleEOF(); return true;
  case dcGetCols: HandleGetCols(); return true;
  case dcGetRow: HandleGetRow(); return true;
  case dcSetFilter: HandleSetFilter(); return true;
  case dcGetSorts: HandleGetSorts(); return true;
  case dcSetSort: HandleSetSort(); return true;
  case dcOpen: HandleOpen(); return true;
  case dcRestore: HandleRestore(); return true;
  // Serves in-process callers; the listener releases the buffer itself without calling a handler.
  case dcReleaseBuffer: FBuffer.ReleaseAlternate(); return true;
  default: return false;
  }
}

// With a local filter the row has to be written before it can be judged, since writing its values
// sets FRowPasses. Without one it is validated first and written once. A rejected first row passes
// control to HandleNext.
void TRvCustomConnection::HandleFirst()
{
  if (OnFirst)
    OnFirst(this);
  else
    DoFirst();
  if (FLocalFilter)
    HandleGetRow();
  if (!ValidateRow())
    HandleNext();
  else if (!FLocalFilter)
    HandleGetRow();
}

void TRvCustomConnection::HandleNext()
{
  // With the filter value X and the rows X, Y, X, a call on the first row writes Y, rejects it,
  // and then writes the third row over it. At the end of the data HandleGetRow writes the end
  // mark, so a fruitless search still leaves a proper reply.
  do {
    if (OnNext)
      OnNext(this);
    else
      DoNext();
    if (FLocalFilter)
      HandleGetRow();
  } while (!ValidateRow() && !GetEOF());
  if (!FLocalFilter)
    HandleGetRow();
}

void TRvCustomConnection::HandleEOF()
{
  FBuffer.BeginReply();
  FBuffer.Cursor().WriteByte(GetEOF() ? 1 : 0);
  FBuffer.EndReply();
}

void TRvCustomConnection::HandleGetCols()
{
  FBuffer.BeginReply();
  // The filters live in the definitions, so a new column request also drops the filters set
  // before.
  FFieldDefs.clear();
  const uint32_t countPosition = FBuffer.Cursor().Position();
  // A placeholder: how many columns are included is known after the handler has declared them, and
  // PatchInt then fills in the number.
  FBuffer.Cursor().WriteInt(0);
  if (OnGetCols)
    OnGetCols(this);
  else
    DoGetCols();
  FBuffer.Cursor().PatchInt(countPosition, IncludedCount());
  FBuffer.EndReply();
}

void TRvCustomConnection::HandleGetRow()
{
  FBuffer.BeginReply();
  // Reset for every row, so that a failed filter of an earlier row never decides about this one.
  FColumn = 0;
  FRowPasses = true;
  if (GetEOF()) {
    FBuffer.WriteEndOfData();
    FBuffer.EndReply();
    return;
  }
  // One table entry per included column, addressed by FieldIndex; a definition list that changed
  // between here and the values would no longer fit the table.
  FBuffer.BeginRow(IncludedCount());
  if (OnGetRow)
    OnGetRow(this);
  else
    DoGetRow();
  FBuffer.EndRow();
  FBuffer.EndReply();
}

void TRvCustomConnection::HandleSetFilter()
{
  // A request replaces the whole set of filters, so a list without items removes them all.
  for (auto& def : FFieldDefs)
    def->HasFilter = false;
  try {
    if (FLocalFilter) {
      while (ApplyFilterItem()) {
      }
    } else if (OnSetFilter) {
      OnSetFilter(this);
    } else {
      DoSetFilter();
    }
  } catch (...) {
    // A request that cannot be read leaves no request header behind to pass for a reply.
    FBuffer.ClearHeader();
    // An in-process caller receives the exception. On the listening thread's path RunInMainThread
    // discards it, which is why the header is cleared at this point already.
    throw;
  }
  FBuffer.ClearHeader();
}

void TRvCustomConnection::HandleGetSorts()
{
  FBuffer.BeginReply();
  if (OnGetSorts)
    OnGetSorts(this);
  else
    DoGetSorts();
  FBuffer.EndReply();
}

// There is no BeginReply here: the cursor stands at the request's parameters, and rewinding would
// make the handler read the command again.
void TRvCustomConnection::HandleSetSort()
{
  try {
    if (OnSetSort)
      OnSetSort(this);
    else
      DoSetSort();
  } catch (...) {
    FBuffer.ClearHeader();
    throw;
  }
  FBuffer.ClearHeader();
}

void TRvCustomConnection::HandleOpen()
{
  FBuffer.BeginReply();
  if (OnOpen)
    OnOpen(this);
  else
    DoOpen();
  // The answer carries no data, which the header (0, 0) expresses.
  FBuffer.ClearHeader();
}

void TRvCustomConnection::HandleRestore()
{
  FBuffer.BeginReply();
  if (OnRestore)
    OnRestore(this);
  else
    DoRestore();
  FBuffer.ClearHeader();
}

bool TRvCustomConnection::GetEOF()
{
  if (OnEOF) {
    bool eof = false;
    OnEOF(this, eof);
    return eof;
  }
  return DoEOF();
}

// With a local filter the verdict is that of the last HandleGetRow, so the row must be written
// first. The event or default is asked about rows that passed the filter.
bool TRvCustomConnection::ValidateRow()
{
  bool valid = FLocalFilter ? FRowPasses : true;
  if (valid) {
    if (OnValidateRow) {
      valid = true;
      OnValidateRow(this, valid);
    } else {
      valid = DoValidateRow();
    }
  }
  return valid;
}

bool TRvCustomConnection::ApplyFilterItem()
{
  TDataFilterItem item;
  if (!ReadFilterItem(FBuffer.Cursor(), item))
    return false;
  auto found = std::find_if(FFieldDefs.begin(), FFieldDefs.end(),
                            [&](const auto& def) { return SameText(def->FieldName, item.FieldName); });
  // An item with an unknown column or another type is skipped but still returns true, so that the
  // items behind it are read. Of several items for one column the last one counts.
  if (found != FFieldDefs.end() && (*found)->DataType == item.DataType) {
    TDataConnectFieldDef& def = **found;
    if (def.DataType == dtString) {
      def.HasFilter = true;
      def.FilterText = item.ValueText;
    } else if (TypedValueSize(def.DataType) > 0) {
      def.HasFilter = true;
      def.FilterValue = item.Value;
    }
  }
  return true;
}

// --- Defaults ----------------------------------------------------------------------------------------

void TRvCustomConnection::DoFirst() { RowIndex = 0; }

void TRvCustomConnection::DoNext() { ++RowIndex; }

// With the single row set by DoOpen, the end is reached after one DoNext.
bool TRvCustomConnection::DoEOF() { return RowIndex >= RowCount; }

void TRvCustomConnection::DoGetCols() { WriteFieldDef("FieldName", dtString, 30, "FieldName", ""); }

void TRvCustomConnection::DoGetRow()
{
  const AnsiString text = '[' + Translate("Inactive at design-time") + ']';  // chars: GCC 12 warns falsely (-Wrestrict)
  WriteStringValue(text, text);
}

void TRvCustomConnection::DoSetFilter() {}

// A lone empty string is an empty list to ReadStringList.
void TRvCustomConnection::DoGetSorts() { WriteStr(""); }

void TRvCustomConnection::DoSetSort() {}

// Gives the default walk one row, enough to show the placeholder text of DoGetRow.
void TRvCustomConnection::DoOpen()
{
  RowCount = 1;
  RowIndex = 0;
}

void TRvCustomConnection::DoRestore() {}

bool TRvCustomConnection::DoValidateRow() { return true; }

}  // namespace ampwise
