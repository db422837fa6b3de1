// Report data on the consumer side: the process's data system that talks to data connections, the
// data views with their columns and look-ahead queue, and the evaluation of data texts.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/core/AnsiString.h"
#include "platform/core/Lists.h"
#include "report/project/RpDataProtocol.h"
#include "report/project/RvClass.h"

namespace ampwise {

class TRvCustomConnection;
class TDedaBaseDataView;
class TDedaDataView;
class TDedaDataField;

// One data connection as the data system knows it: found by an enumeration, or bound by a view.
class TDedaDataConnection : public TObject {
public:
  AnsiString ClassName() const override { return "TDedaDataConnection"; }
  AnsiString Name;
  bool RunTime = true;
  int32_t AppHandle = 0;
  // The provider of this process (nil across processes).
  TRvCustomConnection* Provider = nullptr;
  // The provider's data event across processes (0 in process or while unbound).
  THandle CommandEvent = 0;
  TDedaDataView* DataView = nullptr;
  // Whether a binding is held (in process the command event stays 0).
  bool Bound = false;
  // An in-process answerer other than a connection component (fuzzing, measurements): reads the
  // request at offset 8 of the main buffer and writes its reply there; false for a command it has
  // no answer for. Used instead of Provider when set.
  std::function<bool()> DirectHandler;
};

enum TDedaRowType : uint8_t { rtFirstRow, rtMiddleRow, rtLastRow };

// A row of a view: the block of a row reply (offset table, then values), or none.
class TDedaDataRow : public TObject {
public:
  AnsiString ClassName() const override { return "TDedaDataRow"; }
  TDedaRowType RowType = rtMiddleRow;
  TDedaDataRow* NextRow = nullptr;

  bool HasData() const { return FHasData; }
  const uint8_t* Data() const { return FData.data(); }
  uint32_t DataSize() const { return static_cast<uint32_t>(FData.size()); }
  // Replaces the block with a zero-filled one of `size` bytes.
  uint8_t* SetSize(uint32_t size);
  void Clear();
  // Copies the block into `other` and clears this row.
  void MoveTo(TDedaDataRow& other);

private:
  std::vector<uint8_t> FData;
  bool FHasData = false;
};

// One column of a design-time column listing.
class TDedaDataFieldInfo : public TObject {
public:
  AnsiString ClassName() const override { return "TDedaDataFieldInfo"; }
  AnsiString Name;
  TRPDataType DataType = dtString;
  int32_t Width = 0;
  AnsiString FullName;
  AnsiString Description;
};

// A waiting hook: (sender, slice, var action, flag, connection name, command, slice limit). An
// action of 1 ends the wait with failure, 2 asks again after processing messages.
using TDedaWaitEvent = std::function<void(TObject* sender, int32_t slice, uint8_t& action, bool flag,
                                          const AnsiString& name, int32_t command, int32_t limit)>;
using TDedaConnectionActionEvent = std::function<void(TObject* sender, int32_t action)>;

// The consumer of the data communication: one per process.
class TDedaDataSystem : public TObject {
public:
  TDedaDataSystem();
  ~TDedaDataSystem() override;
  AnsiString ClassName() const override { return "TDedaDataSystem"; }

  // Nested takes are counted; the first waits up to 5 s for the mutex and asks the user to retry.
  bool GainControl();
  void ReleaseControl();
  int32_t ControlCount() const { return FControlCount; }
  // Rebuilds both provider lists by an enumeration.
  void UpdateConnections();
  bool IsUniqueConnection(const AnsiString& name) const;
  bool OpenConnection(const AnsiString& name, TDedaDataConnection& connection);
  void CloseConnection(TDedaDataConnection& connection);
  // Sends `command` (0: the caller wrote it at offset 8 already) and positions at the reply.
  bool CallConnection(int32_t command, TDedaDataConnection& connection);

  // The request being written (after BeginRequest) or the reply being read (after CallConnection).
  TDataBufferCursor& Cursor() { return FBuffer.Cursor(); }
  // Positions at offset 8 for the arguments of a request sent with CallConnection(0).
  TDataBufferCursor& BeginRequest(int32_t command) { return FBuffer.BeginRequest(command); }

  TStringList* RunTimeList() const { return FRunTimeList.get(); }
  TStringList* DesignTimeList() const { return FDesignTimeList.get(); }

  bool UpdatePending = false;
  TDedaWaitEvent OnShortWait;
  TDedaWaitEvent OnLongWait;
  TDedaConnectionActionEvent OnConnectionAction;
  // Commands sent through CallConnection (for tests and statistics).
  int64_t CommandCount = 0;

private:
  bool RunWaitHook(const TDedaWaitEvent& hook, int32_t slice, bool flag, const TDedaDataConnection& connection,
                   int32_t command, int32_t limit);

  TDataConsumerBuffer FBuffer;
  TDataSharedObjects FShared;
  int32_t FControlCount = 0;
  std::unique_ptr<TStringList> FRunTimeList;
  std::unique_ptr<TStringList> FDesignTimeList;
};

// The process's data system (nil before CreateDataSystem).
extern TDedaDataSystem* DataSystem;
// Makes DataSystem when there is none; the report project object calls it at run time.
void CreateDataSystem();
void FreeDataSystem();

// Ends the current operation silently after aborting the report that `component`'s project prints;
// does nothing when no report is printing.
void AbortReport(TDedaComponent* component);

// `prefix` + the field name without "<" ">", blanks as "_", other characters that are no letter,
// digit or "_" dropped.
AnsiString MakeFieldName(const AnsiString& prefix, const AnsiString& fieldName);

// A filter or sort list entry: a name or value text with the field that supplies a typed value.
struct TDedaListEntry {
  AnsiString Text;
  TDedaDataField* Field = nullptr;
};
// Filter lists hold (field name, operator, value) triples ended by one empty entry; sort lists
// field names ended by one empty entry.
using TDedaEntryList = std::vector<TDedaListEntry>;

// The common base of data views.
class TDedaBaseDataView : public TDedaDataObject {
  AMPWISE_CLASS(TDedaBaseDataView)
  TDedaBaseDataView* AsDataView() override { return this; }
  explicit TDedaBaseDataView(TComponent* owner);
  ~TDedaBaseDataView() override;

  virtual void FetchRow(int32_t command) = 0;
  virtual void First();
  virtual void Next();
  virtual void GetCurrentRow();
  virtual bool Eof() { return FEof; }
  virtual void GetFields(std::vector<std::unique_ptr<TDedaDataFieldInfo>>& list) = 0;
  virtual void SetFilter(const TDedaEntryList& list) = 0;
  virtual void SetSort(const TDedaEntryList& list) = 0;
  virtual bool CheckRowsLeft(int32_t rows);
  virtual void SaveState();
  virtual void RestoreState();
  virtual bool CheckLastRow();
  virtual bool Peek(int32_t rows);
  virtual void UnPeek();

  void Open() override;
  void Close() override;
  void AfterReport() override;
  bool AcceptChild(TClass childClass) const override;
  void RemoveChild(TDedaComponent* child) override;
  // Renames the child fields that carry the view's name.
  void SetName(const AnsiString& name) override;

  // Opens the view when needed; nil when no column of that name has a field.
  TDedaDataField* FieldByName(const AnsiString& name);
  // Filters to the rows whose `lookupField` equals `value`, takes the first and evaluates `display`
  // on it (`invalid` without a match); the filter is cleared afterwards.
  void Lookup(const AnsiString& value, TDedaDataField* valueField, const AnsiString& lookupField,
              const AnsiString& display, const AnsiString& invalid, AnsiString& result);
  void LinkDetail(const AnsiString& detailKey, TDedaBaseDataView* master, const AnsiString& sortKey,
                  const AnsiString& masterKey);

  bool Saving() const { return FSaving; }
  bool Empty() const { return FEmpty; }
  bool Opened() const { return FOpened; }
  bool Replaying() const { return FReplay != nullptr; }
  // The row fields read: the replay row, the queue's tail while saving, else the current row.
  const TDedaDataRow& RowBuffer() const;
  // Column names (without "<" ">") with their fields (or nil).
  TStringList* Columns() const { return FColumns.get(); }
  int32_t QueueLength() const;

protected:
  // Runs `command` on the queue while replaying, else FetchRow.
  void MoveTo(int32_t command);
  // A new row at the queue's tail.
  TDedaDataRow* AppendQueueRow(TDedaRowType rowType);
  // A fetched row: into a new queue row while saving (marked first for dcFirst), else the current row.
  void StoreRow(int32_t command, const uint8_t* data, uint32_t size);
  // The end of data reached by a fetch: Eof; while saving the queue's last row is marked last
  // (after an empty row for dcFirst, which also makes the view Empty).
  void StoreEndOfData(int32_t command);
  TDedaDataRow* QueueTail() const { return FQueueTail; }
  TDedaDataRow& CurrentRow() { return *FCurrentRow; }
  void ClearQueue();
  void ClearColumns();
  // Whether a field of this view already reads column `name`.
  TDedaDataField* FindChildField(const AnsiString& name) const;

  bool FEof = true;
  bool FEmpty = false;
  bool FOpened = false;
  bool FSaving = false;

private:
  std::unique_ptr<TStringList> FColumns;
  std::unique_ptr<TDedaDataRow> FCurrentRow;
  TDedaDataRow* FQueueHead = nullptr;
  TDedaDataRow* FQueueTail = nullptr;
  TDedaDataRow* FReplay = nullptr;
  bool FSavedEof = false;
  bool FPeekSaving = false;
  bool FPeekEof = false;
  TDedaDataRow* FPeekReplay = nullptr;
};

// A data view reading a data connection by name.
class TDedaDataView : public TDedaBaseDataView {
  AMPWISE_CLASS(TDedaDataView)
  explicit TDedaDataView(TComponent* owner);
  ~TDedaDataView() override;

  const AnsiString& ConnectionName() const { return FConnectionName; }
  void SetConnectionName(const AnsiString& value) { FConnectionName = value; }
  TDedaDataConnection& Connection() { return *FConnection; }

  void FetchRow(int32_t command) override;
  void GetFields(std::vector<std::unique_ptr<TDedaDataFieldInfo>>& list) override;
  void SetFilter(const TDedaEntryList& list) override;
  void SetSort(const TDedaEntryList& list) override;
  void Open() override;
  void Close() override;
  void AfterReport() override;

protected:
  void AssignTo(TPersistent* dest) const override;

private:
  // Reads the column reply into the column list.
  void ReadColumns();

  AnsiString FConnectionName;
  std::unique_ptr<TDedaDataConnection> FConnection;
};

// ---- data texts ----

// Splits `text` at the first character of `delimiters` outside "<" ">"; see the unit's notes.
void Tokenize(AnsiString& text, std::string_view delimiters, char& delimiter, AnsiString& token);
// Drops every "<" and every ">" that closes a bracket.
AnsiString StripQuotes(const AnsiString& name);
// "<name>" for a name with characters other than letters, digits and "_" (unless it starts with "<").
AnsiString QuoteName(const AnsiString& name);
// The literal at the front of `text` quoted by `quote` (a doubled quote stands for one); `text`
// loses it and is trimmed.
void ExtractQuoted(AnsiString& text, char quote, AnsiString& literal);
// The text of field `name` of `view`; "(invalid)" without view or field.
AnsiString FieldText(TDedaBaseDataView* view, const AnsiString& name);
// The value of a data text for `component` (its project) with `view` as the default data view.
AnsiString EvaluateDataText(TDedaComponent* component, TDedaBaseDataView* view, const AnsiString& text);
// The inner form: evaluates the front of `text` up to `terminator` and leaves the rest in `text`.
// `depth` counts nested parameter defaults; beyond 32 the item is "(invalid)".
void EvaluateDataText(TDedaComponent* component, TDedaBaseDataView* view, char terminator, AnsiString& result,
                      AnsiString& text, int depth = 0);

inline constexpr const char* InvalidDataText = "(invalid)";

// Adds the "RVCL" procedure of the data units to the registration list (once).
void InitRvDataUnit();

}  // namespace ampwise
