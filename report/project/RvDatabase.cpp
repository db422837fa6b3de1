/*
 * Connects reports to database drivers and shares open connections among callers on the same
 * thread. CreateDataLinks builds a TDedaDataLink from each factory in DriverFactories, so
 * factories have to be registered before it runs. TDataConnection and TDataResultSet keep driver
 * handles, with 0 meaning closed, and reach the driver through the link, whose Call turns error
 * codes and exceptions into a log entry and a false result. TDedaDatabase takes the login from its
 * active TDedaDBAuth and counts the uses of each thread's connection. Connections point to their
 * link without owning it, so they must be gone before FreeDataLinks.
 */
#include "report/project/RvDatabase.h"

#include "report/output/RpDefine.h"

namespace ampwise {

std::function<void(const AnsiString& name, const AnsiString& message)> DataLinkLogProc;
TDedaDataLinks* DataLinks = nullptr;
bool DataLayerDesigning = false;

std::vector<TDedaDriverFactory>& DriverFactories()
{
  // The list is created on first use, so factories can be added from static initialisers in other
  // units, whatever order those run in.
  static std::vector<TDedaDriverFactory> factories;
  return factories;
}

namespace {

void Log(const char* name, const AnsiString& message)
{
  if (DataLinkLogProc)
    DataLinkLogProc(name, message);
}

}  // namespace

// ---- TDedaDataLink ----

TDedaDataLink::TDedaDataLink(const TDedaDriverFactory& factory)
{
  // An empty factory leaves FDriver null, which ends in the Abort below just like a driver that
  // fails.
  if (factory)
    FDriver = factory();
  TDriverInformation info;
  bool ok = false;
  try {
    ok = FDriver && FDriver->Information(info) == 0;
  } catch (const Exception&) {
    ok = false;
  }
  // Abort throws EAbort, which RegisterLink catches to skip the driver quietly. A driver that
  // answers but is not installed passes this test; ConnectionOpen refuses it later.
  if (!ok || info.InternalName.empty() || info.DisplayName.empty())
    Abort();
  Installed = info.Installed;
  MajorVersion = info.MajorVersion;
  MinorVersion = info.MinorVersion;
  InternalName = info.InternalName;
  DisplayName = info.DisplayName;
}

// Runs one driver call and returns true only for result code 0. Any other code is looked up with
// ErrorText and logged under logName; an Exception is logged under exceptionLogName, or not at all
// when that is null. With withHandle false the error text is asked for handle 0, so the handle
// passed in goes unused.
bool TDedaDataLink::Call(const char* logName, const char* exceptionLogName, int32_t handle, bool withHandle,
                         const std::function<int32_t()>& call)
{
  int32_t result = 0;
  try {
    result = call();
  } catch (const Exception& e) {
    if (exceptionLogName)
      Log(exceptionLogName, e.what());
    return false;
  }
  if (result == 0)
    return true;
  AnsiString text;
  try {
    FDriver->ErrorText(withHandle ? handle : 0, text);
  } catch (const Exception& e) {
    // ErrorText can throw as well, and the log name then tells which kind of lookup failed:
    // "DataResultSetNext" contains "ResultSet" and gives "LogResultSetError", while
    // "DataConnectionOpen" gives "LogConnectionError".
    Log(!withHandle ? "LogGlobalError"
                    : (std::string_view(logName).find("ResultSet") != std::string_view::npos ? "LogResultSetError"
                                                                                              : "LogConnectionError"),
        e.what());
    return false;
  }
  Log(logName, text);
  return false;
}

bool TDedaDataLink::ConnectionOpen(const AnsiString& dataSource, const AnsiString& options,
                                   const AnsiString& userName, const AnsiString& password, int32_t& connection)
{
  // A missing installation throws, whereas a failure inside the driver is logged and returns
  // false, so callers have to handle both.
  if (!Installed)
    throw Exception(DisplayName + " is not installed.");
  connection = 0;
  int32_t handle = 0;
  const bool ok = Call("DataConnectionOpen", nullptr, 0, true, [&] {
    return FDriver->ConnectionOpen(dataSource, options, userName, password, handle);
  });
  if (!ok) {
    // A driver may hand out a handle and still report failure. It is closed here because the
    // caller gets 0 and could not release it.
    if (handle)
      ConnectionClose(handle);
    return false;
  }
  connection = handle;
  return true;
}

void TDedaDataLink::ConnectionClose(int32_t connection)
{
  Call("ConnectionClose", "DataConnectionOpen", connection, false, [&] { return FDriver->ConnectionClose(connection); });
}

bool TDedaDataLink::ResultSetOpen(int32_t connection, const AnsiString& command, int32_t& resultSet,
                                  std::vector<TDriverFieldDesc>& fields)
{
  resultSet = 0;
  int32_t handle = 0;
  const bool ok = Call("DataResultSetOpen", "DataResultSetOpen", connection, true,
                       [&] { return FDriver->ResultSetOpen(connection, command, handle, fields); });
  if (!ok) {
    if (handle)
      ResultSetClose(handle);
    // The driver may have filled part of the list before it failed; callers get an empty one.
    fields.clear();
    return false;
  }
  resultSet = handle;
  return true;
}

void TDedaDataLink::ResultSetClose(int32_t resultSet)
{
  Call("DataResultSetClose", "ResultSetClose", resultSet, false, [&] { return FDriver->ResultSetClose(resultSet); });
}

bool TDedaDataLink::ResultSetFirst(int32_t resultSet)
{
  return Call("DataResultSetFirst", "DataResultSetFirst", resultSet, true,
              [&] { return FDriver->ResultSetFirst(resultSet); });
}

bool TDedaDataLink::ResultSetNext(int32_t resultSet)
{
  return Call("DataResultSetNext", "DataResultSetNext", resultSet, true,
              [&] { return FDriver->ResultSetNext(resultSet); });
}

bool TDedaDataLink::ResultSetEOF(int32_t resultSet)
{
  bool eof = false;
  if (!Call("DataResultSetEOF", "DataResultSetEOF", resultSet, true,
            [&] { return FDriver->ResultSetEOF(resultSet, eof); }))
    return false;
  return eof;
}

bool TDedaDataLink::ResultSetGetRow(int32_t resultSet, int32_t fieldCount, const uint8_t* transfer,
                                    const uint8_t*& row, int32_t& rowSize)
{
  // Cleared first, so that a failed call cannot leave the caller with the pointer of an earlier
  // row.
  row = nullptr;
  rowSize = 0;
  return Call("DataResultSetGetRow", "DataResultSetGetRow", resultSet, true,
              [&] { return FDriver->ResultSetGetRow(resultSet, fieldCount, transfer, row, rowSize); });
}

// ---- TDedaDataLinks ----

TDedaDataLinks::~TDedaDataLinks() = default;

void TDedaDataLinks::RegisterLink(const TDedaDriverFactory& factory)
{
  std::unique_ptr<TDedaDataLink> link;
  try {
    link = std::make_unique<TDedaDataLink>(factory);
  } catch (const EAbort&) {
    return;
  }
  // Names are compared without regard to case and the first registration wins; the rejected link
  // is destroyed on return.
  for (const auto& existing : FLinks)
    if (SameText(existing->InternalName, link->InternalName))
      return;
  FLinks.push_back(std::move(link));
}

std::unique_ptr<TDataConnection> TDedaDataLinks::CreateConnection(const AnsiString& linkType)
{
  for (const auto& link : FLinks)
    if (link->InternalName == linkType)
      return std::make_unique<TDataConnection>(link.get());
  throw Exception("Unknown DATA link type. (" + linkType + ")");
}

void CreateDataLinks()
{
  // Further calls do nothing, so a factory added later is picked up only after FreeDataLinks and a
  // new call.
  if (DataLinks)
    return;
  DataLinks = new TDedaDataLinks;
  for (const TDedaDriverFactory& factory : DriverFactories())
    DataLinks->RegisterLink(factory);
}

void FreeDataLinks()
{
  delete DataLinks;
  // The null pointer lets CreateDataLinks build the list again and makes OpenLink report that no
  // drivers are loaded.
  DataLinks = nullptr;
}

// ---- connections and result sets ----

void TDataConnection::Open()
{
  // A driver failure does not throw here; it shows only in Handle, which stays 0. An open
  // connection is left as it is.
  if (Handle == 0)
    Link->ConnectionOpen(DataSource, Options, UserName, Password, Handle);
}

void TDataConnection::Close()
{
  if (Handle != 0)
    Link->ConnectionClose(Handle);
  Handle = 0;
}

void TDataResultSet::Open()
{
  // Closing first also empties Fields and TransferList; otherwise opening again would append the
  // columns a second time.
  Close();
  std::vector<TDriverFieldDesc> descs;
  if (!Connection->Link->ResultSetOpen(Connection->Handle, CommandText, Handle, descs))
    return;
  for (const TDriverFieldDesc& desc : descs) {
    auto field = std::make_unique<TResultSetField>();
    field->Name = desc.Name;
    // A type code at or beyond DataTypeCount is treated as a string, the same fallback as in
    // DataFieldClass.
    field->DataType = desc.DataType < DataTypeCount ? static_cast<TRPDataType>(desc.DataType) : dtString;
    field->Width = desc.Width;
    field->FullName = desc.FullName;
    field->Description = desc.Description;
    Fields.push_back(std::move(field));
  }
  // Holds one byte per column. GetRow gives the driver just the raw pointer and the field count,
  // so the list has to stay as long as Fields.
  TransferList.assign(Fields.size(), 1);
}

void TDataResultSet::Close()
{
  if (Handle != 0)
    Connection->Link->ResultSetClose(Handle);
  Handle = 0;
  Fields.clear();
  TransferList.clear();
}

void TDataResultSet::First()
{
  if (Handle != 0)
    Connection->Link->ResultSetFirst(Handle);
}

void TDataResultSet::Next()
{
  if (Handle != 0)
    Connection->Link->ResultSetNext(Handle);
}

// A closed set counts as finished, so a loop over a set that failed to open ends at once.
bool TDataResultSet::Eof() { return Handle == 0 || Connection->Link->ResultSetEOF(Handle); }

bool TDataResultSet::GetRow(const uint8_t*& row, int32_t& rowSize)
{
  if (Handle == 0)
    return false;
  // Success also needs a row pointer and a size that is not negative, so callers can use both
  // without further tests.
  return Connection->Link->ResultSetGetRow(Handle, FieldCount(), TransferList.data(), row, rowSize) && row &&
         rowSize >= 0;
}

// ---- TDedaDBAuth and TDedaDatabase ----

TClass TDedaDBAuth::StaticClass()
{
  return DefineClass<TDedaDBAuth, TPersistent>("TDedaDBAuth", [](TPropertyBuilder<TDedaDBAuth>& p) {
    p.Property("Datasource", TypeInfoAnsiString(), &TDedaDBAuth::Datasource, &TDedaDBAuth::Datasource);
    p.Property("Options", TypeInfoAnsiString(), &TDedaDBAuth::Options, &TDedaDBAuth::Options);
    p.Property("Password", TypeInfoAnsiString(), &TDedaDBAuth::Password, &TDedaDBAuth::Password);
    p.Property("Username", TypeInfoAnsiString(), &TDedaDBAuth::Username, &TDedaDBAuth::Username);
  });
}

void TDedaDBAuth::AssignTo(TPersistent* dest) const
{
  // Any other target type is left to the base class. A new login field has to be copied here as
  // well as registered above.
  auto* auth = dynamic_cast<TDedaDBAuth*>(dest);
  if (!auth) {
    TPersistent::AssignTo(dest);
    return;
  }
  auth->Datasource = Datasource;
  auth->Options = Options;
  auth->Password = Password;
  auth->Username = Username;
}

TClass TDedaDatabase::StaticClass()
{
  return DefineDedaClass<TDedaDatabase, TDedaDataObject>("TDedaDatabase", [](TPropertyBuilder<TDedaDatabase>& p) {
    p.Property("AuthDesign", ClassTypeInfo<TDedaDBAuth>(), &TDedaDatabase::AuthDesign, &TDedaDatabase::SetAuthDesign);
    p.Property("AuthRun", ClassTypeInfo<TDedaDBAuth>(), &TDedaDatabase::AuthRun, &TDedaDatabase::SetAuthRun);
    p.Property("LinkPoolSize", TypeInfoInteger(), &TDedaDatabase::LinkPoolSize, &TDedaDatabase::LinkPoolSize);
    p.Property("LinkType", TypeInfoAnsiString(), &TDedaDatabase::LinkType, &TDedaDatabase::LinkType);
  });
}

TDedaDatabase::TDedaDatabase(TComponent* owner)
    : TDedaDataObject(owner), FAuthDesign(std::make_unique<TDedaDBAuth>()), FAuthRun(std::make_unique<TDedaDBAuth>())
{
  // The choice is made once, at construction; changing the designing flags later does not switch
  // an existing database to the other login.
  FActiveAuth = (ampwise::Designing || DataLayerDesigning) ? FAuthDesign.get() : FAuthRun.get();
}

TDedaDatabase::~TDedaDatabase()
{
  // The pool owns the connections, so pointers obtained from GetLink must not be used after this.
  std::lock_guard lock(FLinksLock);
  FLinks.clear();
}

std::unique_ptr<TDataConnection> TDedaDatabase::OpenLink()
{
  if (!DataLinks || DataLinks->Count() == 0)
    throw Exception("No DataLink drivers have been loaded.  Use the DataLink" + LinkType +
                    ".RVD driver file for the Deda server/IDE or include the unit RvDL" + LinkType +
                    " for applications.");
  std::unique_ptr<TDataConnection> connection = DataLinks->CreateConnection(LinkType);
  connection->DataSource = FActiveAuth->Datasource;
  connection->UserName = FActiveAuth->Username;
  connection->Password = FActiveAuth->Password;
  connection->Options = FActiveAuth->Options;
  connection->Open();
  return connection;
}

// Returns the calling thread's connection, opening it on first use. Two calls on one thread give
// the same pointer with a count of 2, so every call needs its own ReleaseLink.
TDataConnection* TDedaDatabase::GetLink()
{
  const std::thread::id me = std::this_thread::get_id();
  {
    std::lock_guard lock(FLinksLock);
    for (TLinkInfo& info : FLinks)
      if (info.Thread == me) {
        ++info.UseCount;
        return info.Connection.get();
      }
  }
  TLinkInfo info;
  // Opened without the lock, so a slow login does not hold up other threads. No duplicate can
  // arise, since only this thread adds entries under its own id. If opening throws, nothing has
  // been added and nothing needs releasing.
  info.Connection = OpenLink();
  info.Thread = me;
  info.UseCount = 1;
  // Fetched before the move, which leaves info.Connection empty.
  TDataConnection* connection = info.Connection.get();
  std::lock_guard lock(FLinksLock);
  FLinks.push_back(std::move(info));
  return connection;
}

void TDedaDatabase::ReleaseLink(TDataConnection* connection)
{
  // The entry is found by pointer and not by thread, so another thread may release it. An unknown
  // pointer is ignored.
  std::lock_guard lock(FLinksLock);
  for (auto it = FLinks.begin(); it != FLinks.end(); ++it)
    if (it->Connection.get() == connection) {
      if (--it->UseCount <= 0)
        FLinks.erase(it);
      // Erasing invalidates the iterator, so the loop must not go on after it.
      return;
    }
}

}  // namespace ampwise
