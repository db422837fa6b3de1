// The data connection provider: a component that answers the report data commands from its events
// (or its default row walk), in process by direct calls and for other processes through a
// listening thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/core/AnsiString.h"
#include "platform/core/Lists.h"
#include "report/output/RpDefine.h"
#include "report/project/RpDataProtocol.h"

namespace ampwise {

class TRvCustomConnection;
class TDataConnectThread;

using TRPConnectorEvent = std::function<void(TRvCustomConnection* Connection)>;
// `Eof` starts false.
using TRPEOFEvent = std::function<void(TRvCustomConnection* Connection, bool& Eof)>;
// `ValidRow` starts true.
using TRPValidateRowEvent = std::function<void(TRvCustomConnection* Connection, bool& ValidRow)>;

// One declared column of the last column request, with the local filter value set for it.
class TDataConnectFieldDef : public TObject {
public:
  TRPDataType DataType = dtString;
  AnsiString FieldName;  // as declared, before aliasing
  bool Included = false;
  // Position among the included columns; for a left-out column that of the included column
  // before it, -1 when none.
  int32_t FieldIndex = -1;
  // The filter value: the text for dtString, else the typed value. The blob types never get one.
  bool HasFilter = false;
  AnsiString FilterText;
  TDataTypedValue FilterValue;
};

// The live connections of the process. Connections join in their constructor and leave in their
// destructor.
class TDataConnectManager : public TObject {
public:
  void Add(TRvCustomConnection* connection);
  void Remove(TRvCustomConnection* connection);
  // The first live connection whose component name equals `name` ignoring case; nullptr when none.
  TRvCustomConnection* FindConnection(std::string_view name) const;

private:
  mutable std::mutex FLock;
  std::vector<TRvCustomConnection*> FConnections;
};

// The process's one manager.
TDataConnectManager& DataConnectManager();

class TRvCustomConnection : public TRpComponent {
  AMPWISE_CLASS(TRvCustomConnection)

  explicit TRvCustomConnection(TComponent* owner);
  ~TRvCustomConnection() override;

  void SetName(const AnsiString& name) override;
  void DefineProperties(TFiler* filer) override;

  // Lines "name=alias": a column declared under name is published as alias; an empty alias
  // leaves it out. Assigning copies the lines.
  TStrings* FieldAliasList() const { return FFieldAliasList.get(); }
  void SetFieldAliasList(TStrings* value);
  bool LocalFilter() const { return FLocalFilter; }
  void SetLocalFilter(bool value) { FLocalFilter = value; }
  TRuntimeVisibility RuntimeVisibility() const { return FRuntimeVisibility; }
  // rtDeveloper and rtEndUser start the listening thread when none runs yet; a later rtNone does
  // not stop it.
  void SetRuntimeVisibility(TRuntimeVisibility value);

  TRPConnectorEvent OnFirst, OnNext, OnGetCols, OnGetRow, OnSetFilter, OnGetSorts, OnSetSort, OnOpen, OnRestore;
  TRPEOFEvent OnEOF;
  TRPValidateRowEvent OnValidateRow;

  // Position and length of the default row walk; OnOpen handlers set them.
  int32_t RowIndex = 0;
  int32_t RowCount = 0;

  // True when the component was not in design mode at construction: the "RT" events are used.
  bool RunTime() const { return FRunTime; }
  // Whether a listening thread runs.
  bool Listening() const { return FThread != nullptr; }
  const std::vector<std::unique_ptr<TDataConnectFieldDef>>& FieldDefs() const { return FFieldDefs; }

  // For OnGetCols: declares a column (see the token list of a column reply). A column whose alias
  // is empty is recorded but not sent.
  void WriteFieldDef(const AnsiString& Name, TRPDataType DataType, int32_t Width, const AnsiString& FullName,
                     const AnsiString& Description);
  // For OnGetRow: the value of the current column, then on to the next one. The display text is
  // written when it is not empty and differs from the value. A column that does not exist or is
  // of another type raises EReportPrinter.
  void WriteStringValue(const AnsiString& FormattedText, const AnsiString& Value);
  // The same for a dtFloat column; the display text is written whenever it is not empty.
  void WriteFloatValue(const AnsiString& FormattedText, double Value);
  // The alias of a declared column name (the name itself when no line of the list matches).
  AnsiString FieldAlias(const AnsiString& name) const;

  // Raw access at the buffer position for OnSetFilter, OnSetSort and OnGetSorts. Reads past the
  // request raise EDedaException.
  AnsiString ReadStr() { return FBuffer.Cursor().ReadStr(); }
  int32_t ReadInt() { return FBuffer.Cursor().ReadInt(); }
  int64_t ReadInt64() { return FBuffer.Cursor().ReadInt64(); }
  uint8_t ReadByte() { return FBuffer.Cursor().ReadByte(); }
  double ReadExtended() { return FBuffer.Cursor().ReadExtended(); }
  // An int64 amount x 10,000.
  double ReadCurrency();
  double ReadDateTime() { return FBuffer.Cursor().ReadDouble(); }
  void WriteStr(const AnsiString& value) { FBuffer.Cursor().WriteStr(value); }
  void WriteInt(int32_t value) { FBuffer.Cursor().WriteInt(value); }
  void WriteByte(uint8_t value) { FBuffer.Cursor().WriteByte(value); }
  void WriteExtended(double value) { FBuffer.Cursor().WriteExtended(value); }

  // The consumer's in-process path: BeginReply, then HandleRequest reads the command at offset 8
  // and runs its handler; false for a command that has none here (the reply is then untouched).
  void BeginReply() { FBuffer.BeginReply(); }
  bool HandleRequest();
  // Runs the handler of a command already read; false for one outside 1 to 10 and 12.
  bool HandleCommand(int32_t command);

  void HandleFirst();
  void HandleNext();
  void HandleEOF();
  void HandleGetCols();
  void HandleGetRow();
  void HandleSetFilter();
  void HandleGetSorts();
  void HandleSetSort();
  void HandleOpen();
  void HandleRestore();

  bool GetEOF();
  bool ValidateRow();
  // Reads one filter item of the request and stores its value with the column of that declared
  // name and type; false at the empty name that ends the list.
  bool ApplyFilterItem();

  // What the listening thread answers to an enumeration and to dcConnect.
  TDataIdentification Identification() const;

  // Runs `handler` on the user-interface thread and returns when it has finished, discarding any
  // exception; directly when there is no GUI. Called by the listening thread; gives up a call that
  // has not started yet once the connection is being destroyed.
  void RunInMainThread(const std::function<void()>& handler);

protected:
  virtual void DoFirst();
  virtual void DoNext();
  virtual bool DoEOF();
  virtual void DoGetCols();
  virtual void DoGetRow();
  virtual void DoSetFilter();
  virtual void DoGetSorts();
  virtual void DoSetSort();
  virtual void DoOpen();
  virtual void DoRestore();
  virtual bool DoValidateRow();

private:
  friend class TDataConnectThread;

  void StartThread();
  void StopThread();
  // The definition of the current column; raises EReportPrinter when there is none.
  TDataConnectFieldDef& CurrentFieldDef();
  // Raises EReportPrinter when the current column is not of `dataType`.
  void CheckFieldType(const TDataConnectFieldDef& def, TRPDataType dataType);
  int32_t IncludedCount() const;

  std::unique_ptr<TStringList> FFieldAliasList;
  bool FLocalFilter = true;
  std::atomic<TRuntimeVisibility> FRuntimeVisibility{rtDeveloper};
  bool FRunTime = true;
  int32_t FIdentity = 0;

  TDataSharedObjects FShared;
  TDataProviderBuffer FBuffer;
  std::vector<std::unique_ptr<TDataConnectFieldDef>> FFieldDefs;
  int32_t FColumn = 0;  // the definition the next value is for
  bool FRowPasses = true;

  // The name as the listening thread reads it.
  mutable std::mutex FNameLock;
  AnsiString FListenName;
  std::unique_ptr<TDataConnectThread> FThread;
  std::atomic<bool> FStopping{false};
};

}  // namespace ampwise
