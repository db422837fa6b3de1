// Databases of report projects and the layer that calls data-link drivers: the driver list, one
// driver's link, connections, result sets and their field descriptions.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/core/AnsiString.h"
#include "platform/core/Classes.h"
#include "report/project/RpDataProtocol.h"
#include "report/project/RvClass.h"

namespace ampwise {

// ---- the driver interface: the operations of a data-link driver and their records ----

struct TDriverInformation {
  bool Installed = false;
  uint16_t MajorVersion = 0;
  uint16_t MinorVersion = 0;
  AnsiString InternalName;
  AnsiString DisplayName;
};

struct TDriverFieldDesc {
  AnsiString Name;
  uint8_t DataType = 0;
  int32_t Width = 0;
  AnsiString FullName;
  AnsiString Description;
};

// A driver; each operation returns 0 on success. Handles are the driver's own (0: none).
class TDedaDriver {
public:
  virtual ~TDedaDriver() = default;
  virtual int32_t Information(TDriverInformation& info) = 0;
  virtual int32_t ConnectionOpen(const AnsiString& dataSource, const AnsiString& options, const AnsiString& userName,
                                 const AnsiString& password, int32_t& connection) = 0;
  virtual int32_t ConnectionClose(int32_t connection) = 0;
  virtual int32_t ErrorText(int32_t handle, AnsiString& text) = 0;
  virtual int32_t ResultSetOpen(int32_t connection, const AnsiString& command, int32_t& resultSet,
                                std::vector<TDriverFieldDesc>& fields) = 0;
  virtual int32_t ResultSetClose(int32_t resultSet) = 0;
  virtual int32_t ResultSetFirst(int32_t resultSet) = 0;
  virtual int32_t ResultSetNext(int32_t resultSet) = 0;
  virtual int32_t ResultSetEOF(int32_t resultSet, bool& eof) = 0;
  // The row in the row block layout of a row reply (offset table, then values); valid until the
  // next call.
  virtual int32_t ResultSetGetRow(int32_t resultSet, int32_t fieldCount, const uint8_t* transfer,
                                  const uint8_t*& row, int32_t& rowSize) = 0;
};

using TDedaDriverFactory = std::function<std::unique_ptr<TDedaDriver>()>;
// The process's registered driver factories (none in this program).
std::vector<TDedaDriverFactory>& DriverFactories();

// Receives driver errors: (operation's log name, message). Unassigned: they are lost.
extern std::function<void(const AnsiString& name, const AnsiString& message)> DataLinkLogProc;

// One driver.
class TDedaDataLink : public TObject {
public:
  explicit TDedaDataLink(const TDedaDriverFactory& factory);
  AnsiString ClassName() const override { return "TDedaDataLink"; }

  TDedaDriver* Driver() const { return FDriver.get(); }
  bool Installed = false;
  uint16_t MajorVersion = 0;
  uint16_t MinorVersion = 0;
  AnsiString InternalName;
  AnsiString DisplayName;

  // The operations as the layer uses them: driver errors are logged and give false.
  bool ConnectionOpen(const AnsiString& dataSource, const AnsiString& options, const AnsiString& userName,
                      const AnsiString& password, int32_t& connection);
  void ConnectionClose(int32_t connection);
  bool ResultSetOpen(int32_t connection, const AnsiString& command, int32_t& resultSet,
                     std::vector<TDriverFieldDesc>& fields);
  void ResultSetClose(int32_t resultSet);
  bool ResultSetFirst(int32_t resultSet);
  bool ResultSetNext(int32_t resultSet);
  bool ResultSetEOF(int32_t resultSet);
  bool ResultSetGetRow(int32_t resultSet, int32_t fieldCount, const uint8_t* transfer, const uint8_t*& row,
                       int32_t& rowSize);

private:
  // Runs one driver call; a failure is logged under `logName` with the driver's error text for
  // `handle` (`withHandle` false: asked without one).
  bool Call(const char* logName, const char* exceptionLogName, int32_t handle, bool withHandle,
            const std::function<int32_t()>& call);

  std::unique_ptr<TDedaDriver> FDriver;
};

class TDataConnection;

class TDedaDataLinks : public TObject {
public:
  ~TDedaDataLinks() override;
  AnsiString ClassName() const override { return "TDedaDataLinks"; }
  void RegisterLink(const TDedaDriverFactory& factory);
  // A new connection on the link of that exact internal name; raises when there is none.
  std::unique_ptr<TDataConnection> CreateConnection(const AnsiString& linkType);
  int Count() const { return static_cast<int>(FLinks.size()); }

private:
  std::vector<std::unique_ptr<TDedaDataLink>> FLinks;
};

// The process's driver list (nil until CreateDataLinks).
extern TDedaDataLinks* DataLinks;
// Makes DataLinks from the registered factories when there is none; the report project object
// calls it at run time.
void CreateDataLinks();
void FreeDataLinks();

class TDataConnection : public TObject {
public:
  explicit TDataConnection(TDedaDataLink* link) : Link(link) {}
  ~TDataConnection() override { Close(); }
  AnsiString ClassName() const override { return "TDataConnection"; }
  TDedaDataLink* Link;
  int32_t Handle = 0;
  AnsiString DataSource;
  AnsiString Options;
  AnsiString UserName;
  AnsiString Password;
  void Open();
  void Close();
};

class TResultSetField : public TObject {
public:
  AnsiString ClassName() const override { return "TResultSetField"; }
  AnsiString Name;
  TRPDataType DataType = dtString;
  int32_t Width = 0;
  AnsiString FullName;
  AnsiString Description;
};
using TResultSetFieldList = std::vector<std::unique_ptr<TResultSetField>>;

class TDataResultSet : public TObject {
public:
  explicit TDataResultSet(TDataConnection* connection) : Connection(connection) {}
  ~TDataResultSet() override { Close(); }
  AnsiString ClassName() const override { return "TDataResultSet"; }
  TDataConnection* Connection;
  int32_t Handle = 0;
  AnsiString CommandText;
  TResultSetFieldList Fields;
  std::vector<uint8_t> TransferList;

  void Open();
  void Close();
  void First();
  void Next();
  bool Eof();
  bool GetRow(const uint8_t*& row, int32_t& rowSize);
  int32_t FieldCount() const { return static_cast<int32_t>(Fields.size()); }
};

// A login of a database.
class TDedaDBAuth : public TPersistent {
  AMPWISE_CLASS(TDedaDBAuth)
  TDedaDBAuth() = default;
  AnsiString Datasource;
  AnsiString Options;
  AnsiString Password;
  AnsiString Username;

protected:
  void AssignTo(TPersistent* dest) const override;
};

class TDedaDatabase : public TDedaDataObject {
  AMPWISE_CLASS(TDedaDatabase)
  explicit TDedaDatabase(TComponent* owner);
  ~TDedaDatabase() override;

  static bool ClassIsShared() { return true; }

  TDedaDBAuth* AuthDesign() const { return FAuthDesign.get(); }
  void SetAuthDesign(TDedaDBAuth* value) { FAuthDesign->Assign(value); }
  TDedaDBAuth* AuthRun() const { return FAuthRun.get(); }
  void SetAuthRun(TDedaDBAuth* value) { FAuthRun->Assign(value); }
  int32_t LinkPoolSize = 0;
  AnsiString LinkType;
  // The login in use, chosen at construction.
  TDedaDBAuth* ActiveAuth() const { return FActiveAuth; }

  std::unique_ptr<TDataConnection> OpenLink();
  // The calling thread's connection (opened on first use; counted).
  TDataConnection* GetLink();
  void ReleaseLink(TDataConnection* connection);

private:
  struct TLinkInfo {
    std::unique_ptr<TDataConnection> Connection;
    std::thread::id Thread;
    int32_t UseCount = 0;
  };
  std::unique_ptr<TDedaDBAuth> FAuthDesign;
  std::unique_ptr<TDedaDBAuth> FAuthRun;
  TDedaDBAuth* FActiveAuth = nullptr;
  std::mutex FLinksLock;
  std::vector<TLinkInfo> FLinks;
};

// Set by a design environment; read when a database chooses its login.
extern bool DataLayerDesigning;

}  // namespace ampwise
