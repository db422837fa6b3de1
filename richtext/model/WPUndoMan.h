// The undo and redo manager that editors share (TWPUndoStack with its records and links) and the
// record kind with which a rich-text document keeps its own changes.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/core/Classes.h"
#include "platform/core/Lists.h"
#include "platform/core/Streams.h"
#include "richtext/model/WPDefs.h"

namespace ampwise {

class TWPUndoStack;
class TWPUndoObject;
class TWPRTFText;

enum TWPUndoObjectBaseOperations : uint8_t {
  undoCustom,
  undoCheckpoint,
  undoSnapshot,
  undoCharInput,
  undoCharDelete,
  undoReplaceString,
  undoReplaceInteger,
  undoReplaceStream
};

// The description of each operation, in operation order.
extern std::array<AnsiString, 8> WPUndoDescriptions;

// (stack, source, var record): a handler may replace or clear the record.
using TWPUndoActionEvent = std::function<void(TWPUndoStack* stack, TObject* source, TWPUndoObject*& record)>;
using TWPUndoManagerNotifyEvent = std::function<void(TObject* sender, TObject* source)>;
using TWPApplyStringUndoEvent =
    std::function<void(TWPUndoStack* stack, TObject* source, TWPUndoObject*& record, int id, const AnsiString& value)>;
using TWPApplyIntegerUndoEvent =
    std::function<void(TWPUndoStack* stack, TObject* source, TWPUndoObject*& record, int id, int value)>;
using TWPApplyStreamUndoEvent =
    std::function<void(TWPUndoStack* stack, TObject* source, TWPUndoObject*& record, int id, TMemoryStream* value)>;

// One undo or redo record. Freeing it takes it out of its stack's list.
class TWPUndoObject : public TObject {
public:
  AnsiString ClassName() const override { return "TWPUndoObject"; }

  TWPUndoObject() = default;
  // Never throws: a record missing from the list it claims is a failed assertion in test builds.
  ~TWPUndoObject() override;
  TWPUndoObject(const TWPUndoObject&) = delete;
  TWPUndoObject& operator=(const TWPUndoObject&) = delete;

  virtual AnsiString GetDescription() const;
  virtual void Apply();
  // True when `other` changes the same thing in the same way, so that this older record suffices.
  virtual bool CanCombine(const TWPUndoObject* other) const;

  TMemoryStream* GetData();
  TMemoryStream* Data() const { return FData.get(); }
  // Frees the old owned object.
  void SetOwnedObject(TObject* object);
  TObject* OwnedObject() const { return FOwnedObject; }
  // The stack object is shared by the records of one stack; freed when no record refers to it.
  void SetStackObject(TObject* object);
  TObject* StackObject() const { return FStackObject; }

  TWPUndoStack* Owner = nullptr;
  uint32_t Level = 0;
  bool RedoMark = false;
  TObject* Source = nullptr;
  TObject* Element = nullptr;
  int32_t ID = 0;
  int32_t Position = 0;
  int32_t Length = 0;
  TWPUndoObjectBaseOperations Operation = undoCustom;
  AnsiString Text;
  int32_t Value = 0;
  bool Modified = false;
  TWPUndoActionEvent OnApply;
  uint32_t Serial = 0;  // order of saving, from 1 (see TWPUndoStack::SaveMark)

private:
  friend class TWPUndoStack;
  TObject* FOwnedObject = nullptr;
  TObject* FStackObject = nullptr;
  std::unique_ptr<TMemoryStream> FData;
};

class TWPUndoManagerLink : public TObject {
public:
  AnsiString ClassName() const override { return "TWPUndoManagerLink"; }

  TObject* Source = nullptr;
  TWPUndoActionEvent TakeSnapshot;
  TWPUndoManagerNotifyEvent BeforeApply;
  TWPUndoManagerNotifyEvent AfterApply;
  bool Applied = false;
};

// Undo and redo lists shared by any number of sources. Records of one level are undone together;
// records of level 0 alone.
class TWPUndoStack : public TComponent {
public:
  AnsiString ClassName() const override { return "TWPUndoStack"; }

  explicit TWPUndoStack(TComponent* owner);
  ~TWPUndoStack() override;

  void Loaded() override;

  bool Undo();
  bool Redo();
  void UndoSource(TObject* source);
  void UndoToCheckpoint(int n);
  void GetCheckpoints(TStrings* list);
  void Clear();
  void CleanStackObjects();
  void ClearSource(TObject* source);
  // What has been saved so far; FreeSavedAfter frees what a source saves after it.
  uint32_t SaveMark() const { return FSerial; }
  // Frees the undo and redo records of `source` saved after `mark` (a refused change taken back).
  void FreeSavedAfter(TObject* source, uint32_t mark);
  // Keeps `record` unless the last record already holds the older state (then frees it).
  void Save(bool redo, TWPUndoObject* record);
  virtual void InternSave(bool redo, TWPUndoObject* record);
  // The record a new one would be combined with, or nil.
  TWPUndoObject* Saved(bool redo) const;
  void SaveTextInput(bool redo, TObject* source, TObject* element, int pos, char ch, bool modified);
  void SaveTextDelete(bool redo, TObject* source, TObject* element, int pos, int len, bool modified);
  void SaveString(bool redo, TObject* source, TObject* element, const AnsiString& value, int id, int pos, int len,
                  bool modified);
  void SaveStream(bool redo, TObject* source, TObject* element, TStream* stream, int id, bool modified);
  void SaveInt(bool redo, TObject* source, TObject* element, int value, int id, bool modified);
  void SaveSnapShot(bool redo, TObject* source);
  void SaveCheckpoint(const AnsiString& name);
  void NewUndoBreak() { FBreakPending = true; }
  void NewUndoBreakTopLevel();
  void StartUndoLevel();
  // True while a group is still open.
  bool EndUndoLevel();
  TWPUndoObject* RecentAction() const;
  TWPUndoObject* RecentRedoAction() const;
  bool CanUndo() const;
  bool CanRedo() const { return !FRedo.empty(); }
  bool InGroup() const { return FGroupDepth > 0; }
  // The level the records of the open group get.
  uint32_t LevelCounter() const { return FLevelCounter; }
  // Number of groups in the undo list.
  int Count() const;
  void EnumStackObjects(TObject* source, bool undo, bool redo,
                        const std::function<void(TWPUndoStack* stack, TWPUndoObject* record)>& callback);
  TWPUndoManagerLink* AddUndoLink(TObject* source);
  void DeleteUndoLink(TObject* source);
  void LockSaving(TObject* source, bool snapshot);
  void UnlockSaving(TObject* source);
  bool Locked(TObject* source) const;
  void DoApplyUndoAction(TWPUndoObject*& record);
  void DoBeforeApply(TObject* source);
  void DoAfterApply();
  virtual void Changed();

  int MaxCount() const { return FMaxCount; }
  // Also trims the undo list to n groups (n below 1: unlimited).
  void SetMaxCount(int n);
  int UndoCount() const { return static_cast<int>(FUndo.size()); }
  int RedoCount() const { return static_cast<int>(FRedo.size()); }
  TWPUndoObject* UndoItem(int i) const { return FUndo.at(static_cast<size_t>(i)); }
  TWPUndoObject* RedoItem(int i) const { return FRedo.at(static_cast<size_t>(i)); }
  bool Undoing() const { return FUndoing; }
  bool Redoing() const { return FRedoing; }

  TWPUndoActionEvent OnTakeSnapshot;
  TWPUndoActionEvent OnApplyUndoAction;
  std::function<void(TObject* sender)> OnChange;
  TWPApplyStringUndoEvent OnUndoStringAction;
  TWPApplyIntegerUndoEvent OnUndoIntegerAction;
  TWPApplyStreamUndoEvent OnUndoStreamAction;
  TWPUndoManagerNotifyEvent BeforeApply;
  TWPUndoManagerNotifyEvent AfterApply;

protected:
  void Notification(TComponent* component, TOperation operation) override;

private:
  friend class TWPUndoObject;
  void FreeRecord(TWPUndoObject* record);
  void ReleaseStackObject(TObject* object, const TWPUndoObject* except);
  TWPUndoObject* LastCombinable(bool redo) const;
  bool ApplyGroup(bool redo);

  std::vector<TWPUndoObject*> FUndo, FRedo;
  std::vector<std::unique_ptr<TWPUndoManagerLink>> FLinks;
  std::vector<TObject*> FStackObjects;
  bool FBreakPending = false;
  uint32_t FLevelCounter = 1;
  bool FInLevel = false;
  int FCheckpointCount = 0;
  int FGroupDepth = 0;
  bool FUndoing = false;
  bool FRedoing = false;
  int FCheckpointNumber = 0;
  int FMaxCount = -1;
  std::vector<TObject*> FLockedSources;
  int FLockCount = 0;
  uint32_t FSerial = 0;
};

// Owned object of the object records: what the object's reference entry held.
class TZOZerizUndo_ObjectPar : public TObject {
public:
  AnsiString ClassName() const override { return "TZOZerizUndo_ObjectPar"; }

  int32_t Reference = 0;
  int32_t Width = 0, Height = 0;
  uint8_t Mode1 = 0, Mode2 = 0;
  int32_t Position1 = 0, Position2 = 0;
  int32_t ObjectType = 0;
};

// One saved line of a paragraph record, packed (defined with the records).
class TWPSavedLine;

// A rich-text document's own record: what is needed to put one paragraph (or the page setup, the
// current attribute, the whole text) back.
class TZOZerizUndoObject : public TWPUndoObject {
public:
  AnsiString ClassName() const override { return "TZOZerizUndoObject"; }

  explicit TZOZerizUndoObject(TWPRTFText* text) : RTFText(text) {}
  ~TZOZerizUndoObject() override;

  AnsiString GetDescription() const override;
  void Apply() override;
  bool CanCombine(const TWPUndoObject* other) const override { return false; }

  // Raises (or with release lowers) the reference counts of the objects in the line chain.
  void UndoRefs(TLine* line, bool release);
  // The same for the saved lines.
  void UndoRefs(bool release);

  TWPRTFText* RTFText;
  int32_t WorkOnTextID = 0;
  TWPUndoType Type = wpuNone;
  TWPUndoKind Kind = wputNone;
  int32_t ParIndex = 0;
  TParagraph* SavedPar = nullptr;  // owned, with a cell copy; its lines are SavedLines
  // The saved paragraph's lines, first to last. A line equal to one the record before saved is
  // shared with it: typing records the same paragraph key after key.
  std::vector<std::shared_ptr<const TWPSavedLine>> SavedLines;
  int16_t IndentFirst = 0, IndentLeft = 0, IndentRight = 0;
  int16_t SpaceBefore = 0, SpaceAfter = 0, SpaceBetween = 0;
  int16_t NumberStyle = 0, NumberStart = 0;
  uint8_t NumberLevel = 0, Align = 0;
  uint8_t Color = 0, Shading = 0;  // paragraph background
  uint16_t NumberValue = 0;  // the paragraph's number when it was saved
  bool HasNumberValue = false;
  int32_t StyleNr = 0, ParID = 0;
  uint64_t TabBits = 0;
  TParBorder Border;
  TParProp Prop;
  TWPStyleElementsPar StyleElements;
  TWPCell Cell;
  bool HasCell = false;
  int32_t PageMargins[6] = {};  // left, right, top, bottom, header, footer
  bool Landscape = false;
  int32_t PageWidth = 0, PageHeight = 0;
  TAttr CurrentAttr;
  int32_t TableLeft = 0, TableRight = 0, TableGap = 0;
  bool HasTable = false;
  TObject* StyleCollection = nullptr;
  int32_t CursorParIndex = 0, CursorPos = 0, CursorTopOffset = 0;
  uint32_t Tick = 0;
};

}  // namespace ampwise
