// The shared undo and redo manager.
#include "richtext/model/WPUndoMan.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <type_traits>

#include "platform/core/Hooks.h"

namespace ampwise {

// Each text names its operation: a description table that called typing "Deletion" and deleting
// "Input" would be plainly wrong, so undoCharInput reads "Input" and undoCharDelete "Deletion".
std::array<AnsiString, 8> WPUndoDescriptions = {"Change",    "Checkpoint",  "Change",      "Input",
                                                "Deletion",  "Text Change", "Data Change", "Data Change"};

namespace {

constexpr int crHourGlass = -11;
// A group has to hold more than this many records before ApplyGroup changes the cursor: 20 leave
// it alone, 21 show the hourglass.
constexpr int HourglassThreshold = 20;

// Shows the hourglass for its lifetime when asked to, and puts the previous cursor back on every exit.
class THourglass {
public:
  explicit THourglass(bool show)
  {
    if (show && Hooks().SetScreenCursor) {
      FPrevious = Hooks().SetScreenCursor(crHourGlass);
      FShown = true;
    }
  }
  ~THourglass()
  {
    if (FShown && Hooks().SetScreenCursor)
      Hooks().SetScreenCursor(FPrevious);
  }
  THourglass(const THourglass&) = delete;
  THourglass& operator=(const THourglass&) = delete;

private:
  int FPrevious = 0;
  bool FShown = false;
};

bool RemoveOne(std::vector<TWPUndoObject*>& list, const TWPUndoObject* record)
{
  // The search runs from the back because records mostly leave from the newest end.
  auto it = std::find(list.rbegin(), list.rend(), record);
  if (it == list.rend())
    return false;
  // A reverse iterator's base() points one element past the one it names, so it is stepped once
  // before converting. In a list of three with the match at index 2, rbegin().base() is index 3
  // and next(it).base() is index 2, the element to erase.
  list.erase(std::next(it).base());
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TWPUndoObject

TWPUndoObject::~TWPUndoObject()
{
  FData.reset();
  delete FOwnedObject;
  FOwnedObject = nullptr;
  if (!Owner)
    return;
  if (Operation == undoCheckpoint && Owner->FCheckpointCount > 0)
    Owner->FCheckpointCount--;
  // A record missing from its list is left alone: a destructor must not throw.
  RemoveOne(RedoMark ? Owner->FRedo : Owner->FUndo, this);
  // The record has already left its list here, so the search in ReleaseStackObject finds just the
  // other users of the object.
  if (FStackObject)
    Owner->ReleaseStackObject(FStackObject, this);
}

AnsiString TWPUndoObject::GetDescription() const
{
  // The operation's value is the index into the table. A value past the end takes the last text
  // instead of reading outside the array.
  return WPUndoDescriptions[std::min<size_t>(Operation, WPUndoDescriptions.size() - 1)];
}

// The stream is made on first use and stays owned by the record. Calling this merely to look
// leaves an empty stream behind, and Apply tells "no stream" from "empty stream" by testing FData,
// so tests should use FData itself.
TMemoryStream* TWPUndoObject::GetData()
{
  if (!FData)
    FData = std::make_unique<TMemoryStream>();
  return FData.get();
}

// The record owns this object alone: a replaced one is deleted here and the last one goes with the
// record. Setting the same object again must return early, or it would be deleted and then kept as
// a dangling pointer.
void TWPUndoObject::SetOwnedObject(TObject* object)
{
  if (object == FOwnedObject)
    return;
  delete FOwnedObject;
  FOwnedObject = object;
}

// Unlike the owned object, a stack object may be shared by several records and belongs to the
// stack, which deletes it when the last record using it lets go. Before the record has an owner
// nothing is registered here; InternSave does that when the record is stored.
void TWPUndoObject::SetStackObject(TObject* object)
{
  if (object == FStackObject)
    return;
  TObject* old = FStackObject;
  FStackObject = object;
  if (Owner) {
    if (old)
      Owner->ReleaseStackObject(old, this);
    if (object && std::find(Owner->FStackObjects.begin(), Owner->FStackObjects.end(), object) ==
                      Owner->FStackObjects.end())
      Owner->FStackObjects.push_back(object);
  }
}

// Asked of the newest record about one to be saved. True means the new record adds nothing,
// because the older one already holds the earlier state to return to; Save then deletes the new
// one. A pending break forbids it, so that the next change becomes a step of its own.
bool TWPUndoObject::CanCombine(const TWPUndoObject* other) const
{
  if (!other || !Owner || Owner->FBreakPending)
    return false;
  return Operation == other->Operation && Element == other->Element && Source == other->Source && ID == other->ID &&
         ClassName() == other->ClassName();
}

void TWPUndoObject::Apply()
{
  if (Operation == undoCheckpoint)
    return;
  TWPUndoObject* record = this;
  if (OnApply) {
    // OnApply gets the pointer by reference and may free the record and set it to nil. After that
    // no member may be touched, hence the immediate return.
    OnApply(Owner, Source, record);
    if (!record)
      return;
  }
  if (Owner) {
    // The typed events come first and get the saved value directly; DoApplyUndoAction then offers
    // the same record to the general event, whichever operation it is.
    if (Operation == undoReplaceString) {
      if (Owner->OnUndoStringAction)
        Owner->OnUndoStringAction(Owner, Source, record, ID, Text);
    } else if (Operation == undoReplaceInteger) {
      if (Owner->OnUndoIntegerAction)
        Owner->OnUndoIntegerAction(Owner, Source, record, ID, Value);
    } else if (Operation == undoReplaceStream && FData) {
      if (Owner->OnUndoStreamAction) {
        // The stream was left at its end by filling it, or moved by an earlier reader, so it is
        // rewound before the handler reads it.
        FData->Seek(0, TSeekOrigin::soBeginning);
        Owner->OnUndoStreamAction(Owner, Source, record, ID, FData.get());
      }
    }
    Owner->DoApplyUndoAction(record);
  }
}

// ---------------------------------------------------------------------------------------------
// TWPUndoStack

TWPUndoStack::TWPUndoStack(TComponent* owner) : TComponent(owner) {}

TWPUndoStack::~TWPUndoStack()
{
  for (auto* list : {&FUndo, &FRedo}) {
    // The list is moved out and the owner cleared, so that the record destructors neither search
    // nor change the lists being walked. Clearing the owner also keeps them from releasing stack
    // objects, which the loop below deletes once each.
    auto records = std::move(*list);
    for (auto* r : records) {
      r->Owner = nullptr;
      delete r;
    }
  }
  for (auto* o : FStackObjects)
    delete o;
}

void TWPUndoStack::Loaded()
{
  TComponent::Loaded();
  Changed();
}

void TWPUndoStack::Notification(TComponent* component, TOperation operation)
{
  TComponent::Notification(component, operation);
  // The link goes when its component is removed, since DoAfterApply and SaveSnapShot would
  // otherwise call back on behalf of a component that is gone.
  if (operation == TOperation::opRemove)
    DeleteUndoLink(component);
}

void TWPUndoStack::Changed()
{
  if (OnChange)
    OnChange(this);
}

// Deletes a shared object unless a record other than `except` in either list still refers to it.
// `except` is the record that is letting go, which may still be in its list when SetStackObject
// calls.
void TWPUndoStack::ReleaseStackObject(TObject* object, const TWPUndoObject* except)
{
  for (auto* list : {&FUndo, &FRedo})
    for (auto* r : *list)
      if (r != except && r->FStackObject == object)
        return;
  auto it = std::find(FStackObjects.begin(), FStackObjects.end(), object);
  if (it != FStackObjects.end())
    FStackObjects.erase(it);
  delete object;
}

void TWPUndoStack::CleanStackObjects()
{
  // A copy is walked because unused objects are erased from FStackObjects inside the loop.
  auto objects = FStackObjects;
  for (auto* o : objects) {
    bool used = false;
    for (auto* list : {&FUndo, &FRedo})
      for (auto* r : *list)
        used = used || r->FStackObject == o;
    if (!used) {
      FStackObjects.erase(std::find(FStackObjects.begin(), FStackObjects.end(), o));
      delete o;
    }
  }
}

// Saving is blocked either for everyone by the counter or for one source by its entry in the list.
// With a nil source just the counter is asked.
bool TWPUndoStack::Locked(TObject* source) const
{
  return FLockCount > 0 ||
         (source && std::find(FLockedSources.begin(), FLockedSources.end(), source) != FLockedSources.end());
}

void TWPUndoStack::LockSaving(TObject* source, bool snapshot)
{
  // The snapshot has to come before the lock, because SaveSnapShot does nothing for a source that
  // is locked.
  if (snapshot)
    SaveSnapShot(false, source);
  // Locks on a source nest by repetition: two calls put the source in the list twice, and
  // UnlockSaving takes out one entry at a time, so each lock needs its own unlock.
  if (source)
    FLockedSources.push_back(source);
  else
    FLockCount++;
}

void TWPUndoStack::UnlockSaving(TObject* source)
{
  if (source) {
    auto it = std::find(FLockedSources.begin(), FLockedSources.end(), source);
    if (it != FLockedSources.end())
      FLockedSources.erase(it);
  } else if (FLockCount > 0) {
    FLockCount--;
  }
}

// A source has at most one link, so adding one again discards the old link with its handlers. The
// result is borrowed: the stack owns it, and it is valid until the source's link is deleted or
// replaced.
TWPUndoManagerLink* TWPUndoStack::AddUndoLink(TObject* source)
{
  DeleteUndoLink(source);
  FLinks.push_back(std::make_unique<TWPUndoManagerLink>());
  FLinks.back()->Source = source;
  return FLinks.back().get();
}

void TWPUndoStack::DeleteUndoLink(TObject* source)
{
  std::erase_if(FLinks, [source](const auto& link) { return link->Source == source; });
}

// The record a new change may be merged into. A pending break gives nil, which is what makes the
// next change start a new record in the Save methods that extend the last one.
TWPUndoObject* TWPUndoStack::Saved(bool redo) const
{
  if (FBreakPending)
    return nullptr;
  if (redo && !FRedo.empty())
    return FRedo.back();
  return FUndo.empty() ? nullptr : FUndo.back();
}

TWPUndoObject* TWPUndoStack::LastCombinable(bool redo) const
{
  return Saved(redo);
}

// Takes ownership of the record whatever happens: it is stored, or deleted when its source is
// locked or the last record already covers it. The caller must not use the pointer after this
// call.
void TWPUndoStack::Save(bool redo, TWPUndoObject* record)
{
  if (!record)
    return;
  if (Locked(record->Source)) {
    delete record;
    return;
  }
  TWPUndoObject* last = Saved(redo);
  if (last && last->CanCombine(record)) {
    delete record;
    return;
  }
  InternSave(redo, record);
}

void TWPUndoStack::InternSave(bool redo, TWPUndoObject* record)
{
  if (!record)
    return;
  if (record->Operation == undoCheckpoint)
    FCheckpointCount++;
  record->Owner = this;
  record->RedoMark = redo;
  // Serials grow with each stored record and are not reset by Clear, so a serial noted earlier can
  // serve as the mark for FreeSavedAfter.
  record->Serial = ++FSerial;
  // Level 0 marks a record that is undone on its own; records sharing another level are undone
  // together. During an undo or redo the counter-records take the current level, which ApplyGroup
  // has just raised, so one Redo brings back what one Undo took away.
  record->Level = (FUndoing || FRedoing || (FInLevel && !redo)) ? FLevelCounter : 0;
  if (redo) {
    FRedo.push_back(record);
  } else {
    // Old records are dropped before the new one is appended. With a limit of 3 and three single
    // records, the oldest goes, and the push brings the list back to 3.
    if (FMaxCount > 0)
      SetMaxCount(FMaxCount);
    // A fresh change makes the redo records meaningless, since they describe a text that no longer
    // exists. While redoing they must stay: the records saved then are the undo counterparts of
    // the redo list still being worked through.
    if (!FRedoing)
      while (!FRedo.empty())
        delete FRedo.back();  // takes itself out of the list
    FUndo.push_back(record);
    FBreakPending = false;
  }
  // A stack object set before the record had an owner is registered now, once, so that the stack
  // can free it later.
  if (record->FStackObject &&
      std::find(FStackObjects.begin(), FStackObjects.end(), record->FStackObject) == FStackObjects.end())
    FStackObjects.push_back(record->FStackObject);
  Changed();
}

// Sets how many undo steps are kept. A value below 1 means no limit, and the list is then left as
// it is.
void TWPUndoStack::SetMaxCount(int n)
{
  FMaxCount = n;
  if (FUndo.empty() || n < 1)
    return;
  int remaining = n - Count();
  bool havePrevious = false;
  uint32_t previousLevel = 0;
  while (remaining < 1 && !FUndo.empty()) {
    TWPUndoObject* oldest = FUndo.front();
    bool continues = havePrevious && previousLevel != 0 && oldest->Level == previousLevel;
    if (oldest->Operation != undoCheckpoint && !continues)
      remaining++;
    havePrevious = true;
    previousLevel = oldest->Level;
    delete oldest;  // takes itself out of the list
  }
}

// Counts steps, not records. Levels 0, 0, 4, 4 give 3: each single record is a step, and the two
// records of level 4 are one step, counted where the level changes.
int TWPUndoStack::Count() const
{
  int groups = 0;
  bool first = true;
  uint32_t previous = 0;
  for (auto* r : FUndo) {
    if ((r->Operation != undoCheckpoint && r->Level == 0) || (first ? r->Level != 0 : r->Level != previous))
      groups++;
    first = false;
    previous = r->Level;
  }
  return groups;
}

// Checkpoints alone change nothing when applied, so a list holding just checkpoints reports
// nothing to undo.
bool TWPUndoStack::CanUndo() const
{
  return std::any_of(FUndo.begin(), FUndo.end(), [](auto* r) { return r->Operation != undoCheckpoint; });
}

TWPUndoObject* TWPUndoStack::RecentAction() const
{
  return FUndo.empty() ? nullptr : FUndo.back();
}

TWPUndoObject* TWPUndoStack::RecentRedoAction() const
{
  return FRedo.empty() ? nullptr : FRedo.back();
}

// Inside an open group the break is ignored, since the records of the group belong together.
void TWPUndoStack::NewUndoBreakTopLevel()
{
  if (FGroupDepth == 0)
    FBreakPending = true;
}

// Calls nest, and the outermost one alone takes a new level number, so inner groups melt into the
// outer one and are undone with it as one step.
void TWPUndoStack::StartUndoLevel()
{
  FGroupDepth++;
  if (FGroupDepth == 1) {
    FLevelCounter++;
    Changed();
  }
  FInLevel = true;
}

// Returns whether an outer group is still open. An end without a matching start leaves the depth
// at 0. The level is closed, and listeners are told, when the depth reaches 0.
bool TWPUndoStack::EndUndoLevel()
{
  if (FGroupDepth > 0)
    FGroupDepth--;
  if (FGroupDepth == 0) {
    FInLevel = false;
    Changed();
  }
  return FGroupDepth > 0;
}

// Called with nil to clear the marks at the start of a run, then with a record's source before
// that record is applied. The mark makes the handlers run once per link and run, even when a group
// holds many records of the same source, and tells DoAfterApply whom to call afterwards.
void TWPUndoStack::DoBeforeApply(TObject* source)
{
  for (auto& link : FLinks) {
    if (!source) {
      link->Applied = false;
    } else if (link->Source == source && !link->Applied) {
      if (BeforeApply)
        BeforeApply(this, source);
      if (link->BeforeApply)
        link->BeforeApply(this, source);
      link->Applied = true;
    }
  }
}

void TWPUndoStack::DoAfterApply()
{
  // Walked by index, because a handler that adds a link may make the vector move its elements.
  for (size_t i = 0; i < FLinks.size(); ++i) {
    TWPUndoManagerLink* link = FLinks[i].get();
    if (!link->Applied)
      continue;
    // The mark and the source are dealt with before the handlers run, so a handler that starts
    // another run does not find this link still marked.
    link->Applied = false;
    TObject* source = link->Source;
    if (link->AfterApply)
      link->AfterApply(this, source);
    if (AfterApply)
      AfterApply(this, source);
  }
}

void TWPUndoStack::DoApplyUndoAction(TWPUndoObject*& record)
{
  if (record && OnApplyUndoAction)
    OnApplyUndoAction(this, record->Source, record);
}

// Applies and deletes records from the back of one list until a whole step is done, and returns
// whether records are left there. A grouped step ends where the level changes; level 0 ends after
// one record that was really applied. When the direction's flag is already set, an outer call is
// in charge, and the handlers, the new level and the change notice are left to it.
bool TWPUndoStack::ApplyGroup(bool redo)
{
  std::vector<TWPUndoObject*>& list = redo ? FRedo : FUndo;
  bool& flag = redo ? FRedoing : FUndoing;
  if (list.empty())
    return false;
  bool already = flag;
  if (!already) {
    DoBeforeApply(nullptr);
    // A level of its own keeps the counter-records saved during this run from joining those of an
    // earlier group.
    FLevelCounter++;
    FInLevel = false;
  }
  flag = true;
  // Puts the flag back and runs the after-handlers on an exception too. The hourglass is declared
  // after it and so ends first, giving the cursor back before those handlers run.
  struct TRestore {
    TWPUndoStack* Stack;
    bool& Flag;
    bool Already;
    ~TRestore()
    {
      Flag = Already;
      if (!Already)
        Stack->DoAfterApply();
    }
  };
  {
    TRestore restore{this, flag, already};
    uint32_t level = list.back()->Level;
    int count = 0;
    if (level != 0) {
      for (auto it = list.rbegin(); it != list.rend() && (*it)->Level == level; ++it)
        count++;
    } else if (!redo) {
      for (auto it = list.rbegin(); it != list.rend() && (*it)->Level == 0 && (*it)->Operation == undoCheckpoint; ++it)
        count++;
    }
    THourglass hourglass(count > HourglassThreshold);
    while (!list.empty() && list.back()->Level == level) {
      TWPUndoObject* record = list.back();
      // A plain Undo passes over checkpoints: they are deleted and the loop goes on to a real
      // change. Within an outer run, as in UndoToCheckpoint, a checkpoint counts as a step, so the
      // caller can see it disappear and stop.
      bool skipped = !redo && record->Operation == undoCheckpoint && !already;
      if (!skipped) {
        if (record->Source)
          DoBeforeApply(record->Source);
        record->Apply();
      }
      // A handler may already have freed the record, which takes it out of the list. The pointer
      // is therefore looked up, not followed, before it is deleted.
      if (std::find(list.begin(), list.end(), record) != list.end())
        delete record;
      if (level == 0 && !skipped)
        break;
    }
  }
  if (!already)
    Changed();
  return !list.empty();
}

bool TWPUndoStack::Undo()
{
  return ApplyGroup(false);
}

bool TWPUndoStack::Redo()
{
  return ApplyGroup(true);
}

// Undoes what one source did and leaves the records of other sources in place. The run has one
// level, so the counter-records saved for it form one redo step. Checkpoints of the source are
// removed without being applied.
void TWPUndoStack::UndoSource(TObject* source)
{
  bool already = FUndoing;
  if (!already) {
    DoBeforeApply(nullptr);
    FLevelCounter++;
    FInLevel = false;
  }
  FUndoing = true;
  try {
    // Going backwards keeps the remaining indexes valid when a record is deleted. If a handler
    // removes several, for instance shrinking ten records to six at i = 8, the test below skips i
    // = 7 and 6 until the index is inside the list again.
    for (size_t i = FUndo.size(); i-- > 0;) {
      if (i >= FUndo.size())
        continue;
      TWPUndoObject* record = FUndo[i];
      if (record->Source != source)
        continue;
      if (record->Operation != undoCheckpoint) {
        DoBeforeApply(source);
        record->Apply();
      }
      if (std::find(FUndo.begin(), FUndo.end(), record) != FUndo.end())
        delete record;
    }
  } catch (...) {
    FUndoing = already;
    if (!already)
      DoAfterApply();
    throw;
  }
  FUndoing = already;
  if (!already) {
    DoAfterApply();
    Changed();
  }
}

// Undoes up to and including the checkpoint with zero-based number n, counted from the oldest; an
// unknown number does nothing. It sets FUndoing itself, so the inner Undo calls neither raise the
// level nor run the after-handlers: the whole way back is one redo step and one notification.
void TWPUndoStack::UndoToCheckpoint(int n)
{
  TWPUndoObject* checkpoint = nullptr;
  int found = 0;
  // The counter moves for checkpoints alone, because the operation is tested first. With n = 1 and
  // the records change, checkpoint, change, checkpoint, the fourth is taken.
  for (auto* r : FUndo)
    if (r->Operation == undoCheckpoint && found++ == n) {
      checkpoint = r;
      break;
    }
  if (!checkpoint)
    return;
  FLevelCounter++;
  FInLevel = false;
  FUndoing = true;
  DoBeforeApply(nullptr);
  try {
    while (!FUndo.empty() && std::find(FUndo.begin(), FUndo.end(), checkpoint) != FUndo.end())
      Undo();
  } catch (...) {
    FUndoing = false;
    DoAfterApply();
    throw;
  }
  FUndoing = false;
  DoAfterApply();
  Changed();
}

// Lists the checkpoint names oldest first, in the order UndoToCheckpoint counts them, so the index
// of a line is the number to pass there.
void TWPUndoStack::GetCheckpoints(TStrings* list)
{
  if (!list)
    return;
  if (FCheckpointCount > 0) {
    list->BeginUpdate();
    list->Clear();
    for (auto* r : FUndo)
      if (r->Operation == undoCheckpoint)
        list->Add(r->Text);
    list->EndUpdate();
  } else if (list->Count() > 0) {
    list->Clear();
  }
}

void TWPUndoStack::SaveCheckpoint(const AnsiString& name)
{
  FCheckpointNumber++;
  auto* record = new TWPUndoObject;
  record->Operation = undoCheckpoint;
  // The running number makes the IDs of two checkpoints differ, so CanCombine does not merge one
  // that directly follows another, even under the same name.
  record->ID = FCheckpointNumber;
  record->Text = name;
  Save(false, record);
}

void TWPUndoStack::Clear()
{
  for (auto* list : {&FUndo, &FRedo}) {
    // Records are detached before deletion, so their destructors skip the list searches and the
    // release of stack objects; those are deleted once below.
    auto records = std::move(*list);
    list->clear();
    for (auto* r : records) {
      r->Owner = nullptr;
      delete r;
    }
  }
  for (auto* o : FStackObjects)
    delete o;
  FStackObjects.clear();
  FLockedSources.clear();
  FLockCount = 0;
  FInLevel = false;
  FCheckpointNumber = 0;
  FCheckpointCount = 0;
  // Numbering restarts at 1 and not at 0, since level 0 means "not grouped".
  FLevelCounter = 1;
  Changed();
}

void TWPUndoStack::ClearSource(TObject* source)
{
  for (auto* list : {&FUndo, &FRedo}) {
    // Deleting a record erases it from the live list, so a copy is walked.
    auto records = *list;
    for (auto* r : records)
      if (r->Source == source)
        delete r;
  }
  CleanStackObjects();
  std::erase(FLockedSources, source);
  FInLevel = false;
  Changed();
}

// Drops what a source saved after a certain moment, given as the serial noted then. With mark 12,
// records 11 and 12 stay and 13 goes. Listeners are told just when something was really removed.
void TWPUndoStack::FreeSavedAfter(TObject* source, uint32_t mark)
{
  bool freed = false;
  for (auto* list : {&FUndo, &FRedo}) {
    auto records = *list;
    for (auto* r : records)
      if (r->Source == source && r->Serial > mark) {
        delete r;  // takes itself out of the list
        freed = true;
      }
  }
  if (!freed)
    return;
  CleanStackObjects();
  Changed();
}

void TWPUndoStack::EnumStackObjects(TObject* source, bool undo, bool redo,
                                    const std::function<void(TWPUndoStack*, TWPUndoObject*)>& callback)
{
  if (!callback)
    return;
  // The callback gets a copy of the list to run through and may free the record it is handed. It
  // must not free records of the list still to come, whose pointers the copy holds.
  if (undo)
    for (auto* r : std::vector<TWPUndoObject*>(FUndo))
      if (r->Source == source)
        callback(this, r);
  if (redo)
    for (auto* r : std::vector<TWPUndoObject*>(FRedo))
      if (r->Source == source)
        callback(this, r);
}

namespace {

// A new plain record of the operation for source and element.
TWPUndoObject* NewPlainRecord(TWPUndoObjectBaseOperations operation, TObject* source, TObject* element, int id,
                              bool modified)
{
  auto* record = new TWPUndoObject;
  record->Operation = operation;
  record->Source = source;
  record->Element = element;
  record->ID = id;
  record->Modified = modified;
  return record;
}

// The last record when it is of this source, element and operation, else nil.
TWPUndoObject* SameKind(TWPUndoObject* last, TObject* source, TObject* element, TWPUndoObjectBaseOperations operation)
{
  return last && last->Source == source && last->Element == element && last->Operation == operation ? last : nullptr;
}

}  // namespace

void TWPUndoStack::SaveTextInput(bool redo, TObject* source, TObject* element, int pos, char ch, bool modified)
{
  // The lock is tested here as well as in Save, because the merging below changes the last record
  // without going through Save.
  if (Locked(source))
    return;
  TWPUndoObject* last = SameKind(Saved(redo), source, element, undoCharInput);
  // Typing on at the end of the last input extends that record: with "ab" saved at position 5, a
  // character at position 7 (5 + 2) joins it and gives "abc".
  if (last && pos == last->Position + static_cast<int>(last->Text.size())) {
    last->Text += ch;
    return;
  }
  auto* record = NewPlainRecord(undoCharInput, source, element, 0, modified);
  record->Position = pos;
  record->Text = AnsiString(1, ch);
  Save(redo, record);
}

void TWPUndoStack::SaveTextDelete(bool redo, TObject* source, TObject* element, int pos, int len, bool modified)
{
  if (Locked(source))
    return;
  TWPUndoObject* last = SameKind(Saved(redo), source, element, undoCharDelete);
  // A deletion that starts where the saved range ends is added to it: position 5 with length 2,
  // then position 7 with length 1, becomes position 5 with length 3.
  if (last && pos == last->Position + last->Length) {
    last->Length += len;
    return;
  }
  auto* record = NewPlainRecord(undoCharDelete, source, element, 0, modified);
  record->Position = pos;
  record->Length = len;
  Save(redo, record);
}

void TWPUndoStack::SaveString(bool redo, TObject* source, TObject* element, const AnsiString& value, int id, int pos,
                              int len, bool modified)
{
  if (Locked(source))
    return;
  if (len != 0) {
    TWPUndoObject* last = SameKind(Saved(redo), source, element, undoReplaceString);
    if (last && last->ID == id && pos == last->Position + last->Length) {
      // The length grows, but Text keeps the first value saved.
      last->Length += len;
      return;
    }
  }
  auto* record = NewPlainRecord(undoReplaceString, source, element, id, modified);
  record->Position = pos;
  record->Length = len;
  record->Text = value;
  Save(redo, record);
}

void TWPUndoStack::SaveInt(bool redo, TObject* source, TObject* element, int value, int id, bool modified)
{
  if (Locked(source))
    return;
  TWPUndoObject* last = SameKind(Saved(redo), source, element, undoReplaceInteger);
  // The last record with the same nonzero id already holds the value from before the series of
  // changes, which is the one to return to, so later values are not kept.
  if (id != 0 && last && last->ID == id)
    return;
  auto* record = NewPlainRecord(undoReplaceInteger, source, element, id, modified);
  record->Value = value;
  Save(redo, record);
}

void TWPUndoStack::SaveStream(bool redo, TObject* source, TObject* element, TStream* stream, int id, bool modified)
{
  if (Locked(source))
    return;
  TWPUndoObject* last = SameKind(Saved(redo), source, element, undoReplaceStream);
  if (id != 0 && last && last->ID == id)
    return;
  auto* record = NewPlainRecord(undoReplaceStream, source, element, id, modified);
  // Without a stream the record stays without data, and Apply then leaves out the stream event.
  if (stream)
    record->GetData()->LoadFromStream(*stream);
  Save(redo, record);
}

// Lets the handlers of the source's links, then the general handler, fill or replace a snapshot
// record. A handler may also set it to nil to save nothing. If one throws, its record is dropped
// and the next handler still gets its turn.
void TWPUndoStack::SaveSnapShot(bool redo, TObject* source)
{
  if (Locked(source))
    return;
  auto take = [&](const TWPUndoActionEvent& callback) {
    TWPUndoObject* record = new TWPUndoObject;
    record->Source = source;
    record->Operation = undoSnapshot;
    try {
      // A callback that replaces the offered record frees it.
      callback(this, source, record);
    } catch (...) {
      delete record;
      return;
    }
    if (record)
      Save(redo, record);
  };
  for (size_t i = 0; i < FLinks.size(); ++i)
    if (FLinks[i]->Source == source && FLinks[i]->TakeSnapshot)
      take(FLinks[i]->TakeSnapshot);
  if (OnTakeSnapshot)
    take(OnTakeSnapshot);
}

}  // namespace ampwise

// ---------------------------------------------------------------------------------------------
// The rich-text document's records.

#include "richtext/model/WPRtfIO.h"
#include "platform/core/SysUtils.h"

namespace ampwise {

namespace {

constexpr uint32_t SnapshotInterval = 500;  // ms during which a whole-text snapshot suffices

// Tells Apply whether ParIndex has to lead to a paragraph. The default is true, so a newly added
// type that has no paragraph must be listed here, or Apply gives up when the index finds none.
bool WorksOnParagraph(TWPUndoType type)
{
  switch (type) {
  case wpuReLoadText:
  case wpuSetObjectBounds:
  case wpuSetObjectPosMode:
  case wpuSetStyleCollection:
  case wpuSetMargin:
  case wpuSetAttr:
  case wpuNone:
    return false;
  default:
    return true;
  }
}

// The records that change a paragraph in place also keep its number, which renumbering does
// not compute again for an empty paragraph.
bool KeepsNumberValue(TWPUndoType type)
{
  switch (type) {
  case wpuReplacePar:
  case wpuReplaceParText:
  case wpuSetParIndent:
  case wpuSetParSpacing:
  case wpuSetParStyle:
  case wpuSetParAlignment:
  case wpuSetParBorder:
  case wpuSetParTabs:
  case wpuSetParProps:
  case wpuSetCellData:
  case wpuSetTableData:
    return true;
  default:
    return false;
  }
}

// Records name paragraphs by their position in the chain. Indexes may be stale after chains were
// linked in without renumbering; they are renumbered when the chain changed since undo last made
// them consecutive (or when a paragraph's index does not follow its predecessor's).
void MakeIndexesCurrent(TWPRTFText& t, const TParagraph* par = nullptr)
{
  if (t.IndexesPending()) {
    // A split names the paragraph it split and the new one, just before the pending ones.
    if (par && (par->Next == t.IndexesPendingFrom || (par->Next && par->Next->Next == t.IndexesPendingFrom)))
      return;
    t.RenumberPendingIndexes();
  }
  const bool follows = !par || (par->Prev ? par->Prev->Index + 1 == par->Index : par->Index == 0);
  if (t.UndoIndexStamp == t.ParChainStamp && follows)
    return;
  t.RenumberIndexes();
  t.UndoIndexStamp = t.ParChainStamp;
  // The chain has changed since the hints were taken, so they may point to paragraphs that are no
  // longer in it.
  t.UndoFoundPar = nullptr;
  t.UndoCursorPar = nullptr;
}

int ChainPosition(TWPRTFText& t, TParagraph* par)
{
  if (!par)
    return -1;
  MakeIndexesCurrent(t, par);
  return par->Index;
}

// The paragraph at a chain position, walked to from the nearest of the first paragraph and the
// ones found last for a record and for the cursor (records undone one after another name
// neighbouring paragraphs, and they mostly put the cursor back into one paragraph); `hint` keeps
// the one found. While indexes are pending only the paragraphs before the pending ones count, and
// the hints lie among them (a re-insertion before a hint drops it).
TParagraph* ParagraphAt(TWPRTFText& t, int index, TParagraph* TWPRTFText::*hint)
{
  if (index < 0)
    return nullptr;
  TParagraph* start = nullptr;
  int distance = index;
  // Takes a known paragraph as the start when it is closer than the best so far. For index 100 the
  // first paragraph is 100 steps away; a hint at 98 makes it 2.
  auto consider = [&](TParagraph* known) {
    if (known && std::abs(known->Index - index) < distance) {
      start = known;
      distance = std::abs(known->Index - index);
    }
  };
  // While renumbering is pending, the last paragraph with a valid index is the one before the
  // pending part. If the index lies beyond it, or the pending part begins at the head, the
  // numbering is completed first.
  TParagraph* last = t.IndexesPending() ? t.IndexesPendingFrom->Prev : nullptr;
  if (last && index <= last->Index) {
    consider(last);
  } else {
    MakeIndexesCurrent(t);
    last = nullptr;
  }
  for (TParagraph* known : {t.UndoFoundPar, t.UndoCursorPar})
    if (!last || (known && known->Index <= last->Index))
      consider(known);
  TParagraph* p = start ? start : t.FirstPar();
  while (p && p->Index < index)
    p = p->Next;
  while (p && p->Index > index)
    p = p->Prev;
  // Walking stops at the nearest index, so an index past the end of the chain is caught here and
  // gives nil.
  if (!p || p->Index != index)
    return nullptr;
  t.*hint = p;
  return p;
}

// Turns a line and a position in it into one offset within the paragraph, which stays meaningful
// when the paragraph is broken into other lines. With lines of 10 and 8 characters, position 3 in
// the second gives 13. Apply does the reverse. Without a paragraph the position is returned as it
// is.
int CharsBefore(const TParagraph* par, const TLine* line, int pos)
{
  int n = 0;
  for (const TLine* l = par ? par->FirstLine : nullptr; l && l != line; l = l->Next)
    n += l->Length;
  return n + pos;
}

}  // namespace

// A saved line: length, capacity, the characters and the attributes of all its slots (afsDelete
// cleared). The attributes are kept as runs of equal ones without the width cache, which differs
// from character to character and is kept on its own; trailing zero slots are left out. Runs,
// widths and characters share one buffer, of just their size in a copy.
class TWPSavedLine {
public:
  struct TRun {
    uint16_t Count = 0;
    TAttr Attr;  // Width 0
  };
  // Runs are placed in a raw byte buffer and copied there without being constructed, which a type
  // with its own copying or destruction would not allow.
  static_assert(std::is_trivially_copyable_v<TRun>);

  TWPSavedLine() = default;
  TWPSavedLine(const TWPSavedLine& other);
  TWPSavedLine& operator=(const TWPSavedLine&) = delete;

  // The slots of `line` (whose capacity the copy rounds up to 8).
  void Pack(const TLine& line);
  // A new line with the saved slots; nil when out of memory.
  TLine* Unpack(TWPRTFText& text) const;
  // Calls `visit` (reference, count) for the object characters below the length.
  template <typename Visit>
  void ForEachObject(Visit visit) const;
  // Whether any slot is marked as an object.
  bool HoldsObjectMarks() const
  {
    return std::any_of(Runs(), Runs() + RunCount, [](const TRun& run) { return run.Attr.Style.Contains(afsIsObject); });
  }
  // A copy that holds no spare capacity.
  std::shared_ptr<const TWPSavedLine> Share() const { return std::make_shared<const TWPSavedLine>(*this); }

  bool operator==(const TWPSavedLine& other) const
  {
    // The counts are compared first, which keeps the three range comparisons inside the other
    // line's buffer.
    return Length == other.Length && Capacity == other.Capacity && HasAttrs == other.HasAttrs &&
           CharCount == other.CharCount && WidthCount == other.WidthCount && RunCount == other.RunCount &&
           std::equal(Chars(), Chars() + CharCount, other.Chars()) &&
           std::equal(Widths(), Widths() + WidthCount, other.Widths()) &&
           std::equal(Runs(), Runs() + RunCount, other.Runs(),
                      [](const TRun& a, const TRun& b) { return a.Count == b.Count && SameAttr(a.Attr, b.Attr); });
  }

private:
  // Compares field by field, so padding bytes play no part. A field added to TAttr must be added
  // here too: Pack would otherwise join slots that differ in it into one run, and PackLines would
  // share lines that are not equal.
  static bool SameAttr(const TAttr& a, const TAttr& b)
  {
    return a.Style == b.Style && a.Reference == b.Reference && a.Width == b.Width && a.Base == b.Base &&
           a.Height == b.Height && a.Color == b.Color && a.Background == b.Background && a.Font == b.Font &&
           a.Size == b.Size;
  }
  // The buffer holds room for `runs` runs, `widths` widths and `chars` characters, in this order.
  void Layout(size_t runs, size_t widths, size_t chars);
  TRun* Runs() const { return reinterpret_cast<TRun*>(Data.get()); }
  uint16_t* Widths() const { return reinterpret_cast<uint16_t*>(Data.get() + WidthsAt); }
  char* Chars() const { return reinterpret_cast<char*>(Data.get() + CharsAt); }

  uint16_t Length = 0, Capacity = 0;
  bool HasAttrs = false;
  uint32_t CharCount = 0, WidthCount = 0, RunCount = 0;
  size_t WidthsAt = 0, CharsAt = 0, Size = 0;
  std::unique_ptr<std::byte[]> Data;
};

// Sets the places of the three parts and enlarges the buffer when needed, without keeping its
// contents. The parts with stricter alignment come first, so the widths begin at an aligned
// offset. For 3 runs, 10 widths and 12 characters, the widths start after 3 * sizeof(TRun) bytes
// and the characters 20 bytes later.
void TWPSavedLine::Layout(size_t runs, size_t widths, size_t chars)
{
  static_assert(sizeof(TRun) % alignof(uint16_t) == 0);
  const size_t size = runs * sizeof(TRun) + widths * sizeof(uint16_t) + chars;
  if (size > Size) {
    Data.reset(new std::byte[size]);
    Size = size;
  }
  WidthsAt = runs * sizeof(TRun);
  CharsAt = WidthsAt + widths * sizeof(uint16_t);
}

// The buffer is laid out for the counts really used, while the source may have room for a run per
// slot. This is how Share sheds the spare capacity of the scratch line.
TWPSavedLine::TWPSavedLine(const TWPSavedLine& other)
    : Length(other.Length), Capacity(other.Capacity), HasAttrs(other.HasAttrs), CharCount(other.CharCount),
      WidthCount(other.WidthCount), RunCount(other.RunCount)
{
  Layout(RunCount, WidthCount, CharCount);
  std::copy(other.Runs(), other.Runs() + RunCount, Runs());
  std::copy(other.Widths(), other.Widths() + WidthCount, Widths());
  std::copy(other.Chars(), other.Chars() + CharCount, Chars());
}

// Overwrites whatever the object held and reuses its buffer. Eight slots with attributes A, A, A,
// B and four cleared ones, and widths 7, 7, 5 and then zeros, end as 2 runs (3 of A, 1 of B) and 3
// widths.
void TWPSavedLine::Pack(const TLine& line)
{
  Length = line.Length;
  Capacity = std::max<uint16_t>(line.Capacity, 8);
  HasAttrs = line.Attrs != nullptr;
  // The slots up to the capacity are saved, not just those below the length. A line with neither
  // characters nor attributes has none.
  const size_t slots = line.Chars || line.Attrs ? line.Capacity : 0;
  const size_t attrSlots = line.Attrs ? slots : 0;
  // Space is reserved for the worst case, one run per slot, because the number of runs is known
  // just after the loop.
  Layout(attrSlots, attrSlots, line.Chars ? slots : 0);
  CharCount = WidthCount = RunCount = 0;
  if (line.Chars) {
    size_t n = slots;
    while (n > 0 && line.Chars[n - 1] == 0)
      --n;
    std::copy(line.Chars, line.Chars + n, Chars());
    CharCount = static_cast<uint32_t>(n);
  }
  if (!line.Attrs)
    return;
  TRun* runs = Runs();
  uint16_t* widths = Widths();
  size_t lastWidth = 0;
  for (size_t i = 0; i < attrSlots; ++i) {
    TAttr attr = line.Attrs[i];
    // The width and the delete mark are taken out before the comparison; otherwise neighbouring
    // characters of the same format would seldom form a run.
    attr.Style -= afsDelete;
    widths[i] = attr.Width;
    if (attr.Width != 0)
      lastWidth = i + 1;
    attr.Width = 0;
    // Count has 16 bits, so a full run is closed and another begun instead of wrapping to 0.
    if (RunCount > 0 && runs[RunCount - 1].Count < UINT16_MAX && SameAttr(runs[RunCount - 1].Attr, attr))
      ++runs[RunCount - 1].Count;
    else
      runs[RunCount++] = TRun{1, attr};
  }
  WidthCount = static_cast<uint32_t>(lastWidth);
  // A last run of cleared attributes is left out. Unpack writes nothing to those slots and so
  // relies on MakeNewAttrs handing out cleared ones, as it relies on MakeNewChars for the dropped
  // zero characters.
  if (RunCount > 0 && SameAttr(runs[RunCount - 1].Attr, TAttr{}))
    --RunCount;
}

TLine* TWPSavedLine::Unpack(TWPRTFText& text) const
{
  TLine* line = text.MakeNewLine();
  // The saved capacity is at least that of the packed line, so the counts written below fit. When
  // either array can't be had, the half-made line is taken down again.
  if (!text.MakeNewChars(line, Capacity) || (HasAttrs && !text.MakeNewAttrs(line, Capacity))) {
    text.DestroyLineData(line);
    delete line;
    return nullptr;
  }
  std::copy(Chars(), Chars() + CharCount, line->Chars);
  if (HasAttrs) {
    TAttr* slot = line->Attrs;
    for (const TRun* run = Runs(); run != Runs() + RunCount; ++run)
      slot = std::fill_n(slot, run->Count, run->Attr);
    // The widths come after the runs, whose attributes carry width 0 and would overwrite them.
    for (size_t i = 0; i < WidthCount; ++i)
      line->Attrs[i].Width = Widths()[i];
  }
  line->Length = Length;
  return line;
}

template <typename Visit>
void TWPSavedLine::ForEachObject(Visit visit) const
{
  int at = 0;
  for (const TRun& run : std::span(Runs(), RunCount)) {
    if (at >= Length)
      break;
    // Runs may reach past the length into spare slots, which hold no text. A run of 5 starting at
    // slot 3 in a line of length 6 counts 3 times.
    const int count = std::min<int>(run.Count, Length - at);
    if (run.Attr.Style.Contains(afsIsObject) && run.Attr.Reference != 0)
      visit(static_cast<int>(run.Attr.Reference), count);
    at += run.Count;
  }
}

namespace {

// Counts up the list references of lines unpacked from `saved`: none to count when no slot was an
// object.
void IncUnpackedListRefs(TWPRTFText& text, TLine* lines, const std::vector<std::shared_ptr<const TWPSavedLine>>& saved)
{
  if (std::any_of(saved.begin(), saved.end(), [](const auto& line) { return line->HoldsObjectMarks(); }))
    text.IncListRefs(lines);
}

// New lines from the saved ones, linked; nil for none.
TLine* UnpackLines(TWPRTFText& text, const std::vector<std::shared_ptr<const TWPSavedLine>>& saved)
{
  TLine* head = nullptr;
  TLine* tail = nullptr;
  for (const auto& s : saved) {
    TLine* line = s->Unpack(text);
    if (!line) {
      // The lines made so far belong to no paragraph yet, so they are freed here before throwing.
      for (TLine* d = head; d;) {
        TLine* next = d->Next;
        text.DestroyLineData(d);
        delete d;
        d = next;
      }
      throw EOutOfMemory("Out of memory");
    }
    line->Prev = tail;
    if (tail)
      tail->Next = line;
    else
      head = line;
    tail = line;
  }
  return head;
}

// The lines of `first`'s chain packed; a line equal to the one at the same place in `like` is
// shared with it.
std::vector<std::shared_ptr<const TWPSavedLine>> PackLines(const TLine* first,
                                                           const std::vector<std::shared_ptr<const TWPSavedLine>>* like)
{
  // One packing buffer per thread serves line after line, so a line that turns out to be shared
  // costs no allocation of its own.
  static thread_local TWPSavedLine scratch;
  std::vector<std::shared_ptr<const TWPSavedLine>> lines;
  size_t n = 0;
  for (const TLine* l = first; l; l = l->Next)
    ++n;
  lines.reserve(n);
  for (const TLine* l = first; l; l = l->Next) {
    scratch.Pack(*l);
    const size_t i = lines.size();
    // Lines are matched by their place. A key that changes just the fifth of twenty lines leaves
    // nineteen shared; a line added at the top shifts the rest, and those match only where the
    // contents happen to be equal.
    if (like && i < like->size() && *(*like)[i] == scratch)
      lines.push_back((*like)[i]);
    else
      lines.push_back(scratch.Share());
  }
  return lines;
}

}  // namespace

// Frees the lines but not the references their objects hold in the list, so callers run
// DecListRefs on the chain first.
static void FreeLineChain(TWPRTFText& text, TLine* line)
{
  while (line) {
    TLine* next = line->Next;
    text.DestroyLineData(line);
    delete line;
    line = next;
  }
}

TZOZerizUndoObject::~TZOZerizUndoObject()
{
  // Gives back the object references taken when the paragraph was saved. The saved paragraph owns
  // its copy of the cell, so both are deleted here.
  if (SavedPar) {
    UndoRefs(true);
    delete SavedPar->Cell;
    delete SavedPar;
  }
}

AnsiString TZOZerizUndoObject::GetDescription() const
{
  return WPUndoString(Kind);
}

// Counts the references of a chain of live lines up or down, while the other overload does it for
// the packed lines of the record. Batch is put back to its former value, so a call inside a larger
// batch does not end it.
void TZOZerizUndoObject::UndoRefs(TLine* line, bool release)
{
  if (!RTFText)
    return;
  TWPObjReferenceList& list = RTFText->ObjReferenceList;
  const bool batch = list.Batch;
  list.Batch = true;
  for (; line; line = line->Next) {
    if (!line->Attrs)
      continue;
    for (int i = 0; i < line->Length; ++i)
      if (line->Attrs[i].Style.Contains(afsIsObject) && line->Attrs[i].Reference != 0) {
        const int n = static_cast<int>(line->Attrs[i].Reference);
        if (release)
          list.DecRef(n);
        else
          list.IncRef(n);
      }
  }
  list.Batch = batch;
}

void TZOZerizUndoObject::UndoRefs(bool release)
{
  if (!RTFText)
    return;
  TWPObjReferenceList& list = RTFText->ObjReferenceList;
  const bool batch = list.Batch;
  list.Batch = true;
  for (const auto& line : SavedLines)
    line->ForEachObject([&](int reference, int count) {
      for (int i = 0; i < count; ++i)
        if (release)
          list.DecRef(reference);
        else
          list.IncRef(reference);
    });
  list.Batch = batch;
}

// Puts the saved state back into the text, in a fixed order: offer the record to the handler, save
// the present state as the counter-record, change the paragraph, then place the cursor. The layout
// is not done here; ReformatAfterUndo asks for it once the group is through.
void TZOZerizUndoObject::Apply()
{
  TWPUndoObject* self = this;
  if (Owner) {
    // The handler may take the record over and set the pointer to nil; the object may then be
    // gone, so nothing of it is read afterwards.
    Owner->DoApplyUndoAction(self);
    if (!self)
      return;
  }
  TWPRTFText& t = *RTFText;
  // Steers the counter-records to the opposite list: an undo record's go to redo, a redo record's
  // to undo. The guard below resets the flag on every exit, or later typing would be saved as
  // redo.
  t.UndoRedoFlag = !RedoMark;
  struct TReset {
    TWPRTFText& Text;
    ~TReset() { Text.UndoRedoFlag = false; }
  } reset{t};
  if (WorkOnTextID != t.WorkOnTextID())
    t.SelectWorkOnTextID(WorkOnTextID);
  TParagraph* par = nullptr;
  // Index -1 in an insert record means the paragraph was the first one and has no predecessor to
  // look up; it is put at the head.
  if (WorksOnParagraph(Type) && !(Type == wpuInsertPar && ParIndex == -1)) {
    par = ParagraphAt(t, ParIndex, &TWPRTFText::UndoFoundPar);
    if (!par)
      return;
  }
  // The present state must be saved before it is changed. Insertion is the exception: its
  // counterpart deletes a paragraph that does not exist yet, so that record is made after linking.
  // A deletion is saved as an insertion, which carries the whole paragraph.
  const bool recordRedo = t.EditOptions.Contains(wpActivateRedo);
  if (recordRedo && (Type == wpuSetObjectBounds || Type == wpuSetObjectPosMode)) {
    auto* values = dynamic_cast<TZOZerizUndo_ObjectPar*>(OwnedObject());
    if (values && t.ObjReferenceList.Find(values->Reference))
      t.UndoBufferObjSaveTo(t.ObjReferenceList.GetData(values->Reference), nullptr, Type, Kind);
  } else if (recordRedo && Type == wpuSetStyleCollection) {
    t.UndoBufferObjSaveTo(StyleCollection, nullptr, Type, Kind);
  } else if (recordRedo && Type != wpuInsertPar) {
    TParagraph* subject = par ? par : (t.CPPar ? t.CPPar : t.FirstPar());
    t.UndoBufferSaveTo(subject, Type == wpuDeletePar ? wpuInsertPar : Type, Kind);
  }

  auto restoreLines = [&](TParagraph* target) {
    t.ClearSelection();
    // The cursor's line is about to be freed, so the pointer is dropped first. References are
    // counted down while the old lines still exist, and without saved lines the paragraph gets one
    // empty line.
    if (t.CPPar == target)
      t.CPLine = nullptr;
    t.DecListRefs(target->FirstLine);
    FreeLineChain(t, target->FirstLine);
    target->FirstLine = SavedPar ? UnpackLines(t, SavedLines) : nullptr;
    if (target->FirstLine) {
      IncUnpackedListRefs(t, target->FirstLine, SavedLines);
    } else {
      TLine* line = nullptr;
      t.NewLine(line, 8);
      target->FirstLine = line;
      t.IncListRefs(target->FirstLine);
    }
  };
  // Copies the saved paragraph over the live one, then gives back what belongs to its present
  // place: chain links, lines, objects, style elements, serial, index and cell. It must run after
  // restoreLines, because the lines it keeps are those already restored.
  auto restoreRecord = [&](TParagraph* target) {
    TParagraph keep = *target;
    WPCopyParagraphRecord(*target, *SavedPar);
    target->FirstLine = keep.FirstLine;
    target->Next = keep.Next;
    target->Prev = keep.Prev;
    target->Objects = keep.Objects;
    target->StyleElements = keep.StyleElements;
    target->SerialID = keep.SerialID;
    target->Index = keep.Index;
    target->Cell = keep.Cell;
    // The saved values go into the live cell object, so pointers to it stay valid; a new cell is
    // made just when the paragraph has none.
    if (HasCell && target->Cell)
      *target->Cell = Cell;
    else if (HasCell)
      target->Cell = new TWPCell(Cell);
    target->Prop += paprMustReformat;
  };

  // Renumbering passes over empty paragraphs, which keep the number they had: give it back.
  if (par && HasNumberValue)
    par->NumberValue = NumberValue;
  switch (Type) {
  case wpuReplacePar:
    if (SavedPar) {
      restoreLines(par);
      restoreRecord(par);
    }
    break;
  case wpuReplaceParText:
    if (SavedPar) {
      restoreLines(par);
      // The end attribute is the attribute of the paragraph's last character.
      par->EndAttr = SavedPar->EndAttr;
      par->Prop += paprMustReformat;
    }
    break;
  case wpuSetParIndent:
    par->IndentFirst = IndentFirst;
    par->IndentLeft = IndentLeft;
    par->IndentRight = IndentRight;
    par->Prop += paprMustReformat;
    break;
  case wpuSetParSpacing:
    par->SpaceBefore = SpaceBefore;
    par->SpaceAfter = SpaceAfter;
    par->SpaceBetween = SpaceBetween;
    // The space between lines is a multiple or a length by the flag.
    if (Prop.Contains(paprMultSpacing))
      par->Prop += paprMultSpacing;
    else
      par->Prop -= paprMultSpacing;
    par->Prop += paprMustReformat;
    break;
  case wpuSetParStyle:
    par->StyleNr = StyleNr;
    par->StyleElements = StyleElements;
    break;
  case wpuSetParAlignment:
    par->Align = Align;
    par->Prop += paprMustReformat;
    break;
  case wpuSetParBorder: {
    const bool spacing = par->Border.Spacing != Border.Spacing;
    par->Border = Border;
    // A change of colour or line style alone needs no new layout; the spacing inside the border
    // takes room from the text and does.
    if (spacing)
      par->Prop += paprMustReformat;
    break;
  }
  case wpuSetParTabs:
    par->TabBits = TabBits;
    par->Prop += paprMustReformat;
    break;
  case wpuSetParProps:
    par->IndentFirst = IndentFirst;
    par->IndentLeft = IndentLeft;
    par->IndentRight = IndentRight;
    par->SpaceBefore = SpaceBefore;
    par->SpaceAfter = SpaceAfter;
    par->SpaceBetween = SpaceBetween;
    par->Align = Align;
    par->TabBits = TabBits;
    par->StyleNr = StyleNr;
    par->NumberStyle = NumberStyle;
    par->NumberLevel = NumberLevel;
    par->NumberStart = NumberStart;
    par->ParID = ParID;
    par->Border = Border;
    par->Color = Color;
    par->Shading = Shading;
    par->Prop = Prop;
    par->StyleElements = StyleElements;
    // A one-cell row that became a normal paragraph lost its cell definition: it comes back too.
    if (HasCell && par->Cell)
      *par->Cell = Cell;
    else if (HasCell)
      par->Cell = new TWPCell(Cell);
    // The mark is set after Prop was replaced as a whole, which would have wiped it out.
    par->Prop += paprMustReformat;
    break;
  case wpuSetCellData:
  case wpuSetTableData:
    if (HasCell && par->Cell) {
      *par->Cell = Cell;
      if (Type == wpuSetTableData && HasTable && Cell.TableNr != 0)
        t.ModifyTable(static_cast<int>(Cell.TableNr), Text, t.TableList.GetItemCommand(static_cast<int>(Cell.TableNr)),
                      TableLeft, TableRight, TableGap);
    }
    par->Prop += paprMustReformat;
    break;
  case wpuDeletePar:
    // The only paragraph is emptied instead of removed, so the text keeps at least one paragraph
    // with one line.
    if (par == t.FirstPar() && !par->Next) {
      t.ClearSelection();
      t.DecListRefs(par->FirstLine);
      FreeLineChain(t, par->FirstLine);
      TLine* line = nullptr;
      t.NewLine(line, 8);
      par->FirstLine = line;
      // The new line is measured by the layout after the undo.
      par->Prop = TParProp{paprMustReformat};
      par->Border = TParBorder();
      t.CPLine = nullptr;
    } else {
      // References, the remaining pointers to the paragraph and the cursor are cleared while it
      // still exists, and the neighbours are read from it before it is freed.
      t.DecListRefs(par->FirstLine);
      t.ForgetParagraph(par);
      if (t.CPPar == par) {
        t.CPPar = nullptr;
        t.CPLine = nullptr;
      }
      // The layout after the undo starts at the first marked paragraph: the place of the gap.
      if (TParagraph* neighbour = par->Next ? par->Next : par->Prev)
        neighbour->Prop += paprMustReformat;
      t.FreeParagraph(par);
    }
    break;
  case wpuInsertPar: {
    // Asked before the new paragraph is linked in, while the answer still describes the numbering
    // of the old chain.
    const bool indexesCurrent = t.IndexesCurrent() || t.IndexesPending();
    TParagraph* created = t.MakeNewPar();
    if (SavedPar) {
      WPCopyParagraphRecord(*created, *SavedPar);
      created->Next = created->Prev = nullptr;
      created->Objects = nullptr;
      // The record keeps its own cell and lines and is deleted separately, so the new paragraph
      // gets copies.
      created->Cell = SavedPar->Cell ? new TWPCell(*SavedPar->Cell) : nullptr;
      created->FirstLine = UnpackLines(t, SavedLines);
    }
    if (created->FirstLine) {
      IncUnpackedListRefs(t, created->FirstLine, SavedLines);
    } else {
      TLine* line = nullptr;
      t.NewLine(line, 10);
      created->FirstLine = line;
      t.IncListRefs(created->FirstLine);
    }
    if (!par) {
      created->Next = t.FirstPar();
      if (created->Next)
        created->Next->Prev = created;
      t.SetFirstPar(created);
    } else {
      created->Prev = par;
      created->Next = par->Next;
      if (par->Next)
        par->Next->Prev = created;
      par->Next = created;
    }
    created->Prop += paprMustReformat;
    // Only the paragraphs from the new one on move; the next record mostly names its neighbour,
    // and undoing the removal of many paragraphs inserts them one after another, so the rest is
    // renumbered once, when an index past the new one is needed or the group ends.
    if (indexesCurrent && created->Next) {
      // After a paragraph with index 4 the new one gets 5, while the former 5 keeps its old number
      // and becomes the first pending one. A next record naming index 5 is then found without
      // renumbering.
      created->Index = created->Prev ? created->Prev->Index + 1 : 0;
      // A cursor hint from the new paragraph on now lies among the pending ones.
      if (t.UndoCursorPar && t.UndoCursorPar->Index >= created->Index)
        t.UndoCursorPar = nullptr;
      t.IndexesPendingFrom = created->Next;
      t.IndexesPendingStamp = t.ParChainStamp;
    } else {
      t.RenumberIndexesFrom(created, indexesCurrent);
    }
    t.UndoFoundPar = created;
    if (recordRedo)
      t.UndoBufferSaveTo(created, wpuDeletePar, Kind);
    break;
  }
  case wpuReLoadText:
    t.RestoringSnapshot = true;
    try {
      t.RestoreText(Data());
    } catch (...) {
      t.RestoringSnapshot = false;
      throw;
    }
    t.RestoringSnapshot = false;
    break;
  case wpuSetObjectBounds:
  case wpuSetObjectPosMode:
    if (auto* values = dynamic_cast<TZOZerizUndo_ObjectPar*>(OwnedObject())) {
      TTextObj* data = t.ObjReferenceList.Find(values->Reference) ? t.ObjReferenceList.GetData(values->Reference)
                                                                   : nullptr;
      if (data && Type == wpuSetObjectBounds) {
        if (data->Obj)
          t.ObjectSetBounds(data->Obj, values->Width, values->Height);
        else {
          data->Width = values->Width;
          data->Height = values->Height;
        }
      } else if (data) {
        data->PositionX = values->Position1;
        data->PositionY = values->Position2;
        data->Mode = values->Mode1;
        data->Mode2 = values->Mode2;
        data->Typ = static_cast<TTextObjType>(values->ObjectType);
        if (data->Obj)
          t.ObjectSetBounds(data->Obj, data->Width, data->Height);
      }
    }
    break;
  case wpuSetStyleCollection:
    if (auto* styles = dynamic_cast<TWPCustomStyleCollection*>(StyleCollection);
        styles && t.OwnerControl().StyleCollection() == StyleCollection) {
      TMemoryStream* data = GetData();
      data->Seek(0, TSeekOrigin::soBeginning);
      styles->LoadFromStream(*data);
    }
    break;
  case wpuSetMargin: {
    TTextHeader& h = t.Header();
    // PageMargins holds left, right, top, bottom, header and footer in this order, the same one
    // SaveUndoRecord fills; the two must be changed together.
    h.SetLandscape(Landscape);
    h.SetPageWidth(PageWidth);
    h.SetPageHeight(PageHeight);
    h.SetLeftMargin(PageMargins[0]);
    h.SetRightMargin(PageMargins[1]);
    h.SetTopMargin(PageMargins[2]);
    h.SetBottomMargin(PageMargins[3]);
    h.SetMarginHeader(PageMargins[4]);
    h.SetMarginFooter(PageMargins[5]);
    break;
  }
  case wpuSetAttr:
    t.ActAttr = CurrentAttr;
    break;
  case wpuNone:
    break;
  }

  // The cursor goes back where it was.
  TParagraph* cursor = ParagraphAt(t, CursorParIndex, &TWPRTFText::UndoCursorPar);
  if (!cursor)
    cursor = t.FirstPar();
  t.CPPar = cursor;
  t.CPLine = cursor ? cursor->FirstLine : nullptr;
  t.CPPosition = 0;
  if (cursor && cursor->FirstLine) {
    int rest = std::max(0, CursorPos);
    TLine* line = cursor->FirstLine;
    // Offset 13 passes a first line of 10 characters and lands at 3 in the second. Offset 10 stays
    // at the end of the first line, as the comparison is strict, and an offset beyond the text
    // ends at the last line's end.
    while (line->Next && rest > line->Length) {
      rest -= line->Length;
      line = line->Next;
    }
    t.CPLine = line;
    t.CPPosition = std::min<int>(rest, line->Length);
  }
  t.SetViewTopOffset(std::max(0, CursorTopOffset));
  if (!t.IndexesPending())
    MakeIndexesCurrent(t);
  t.ReformatAfterUndo = true;
}

// ---------------------------------------------------------------------------------------------
// TWPRTFText's undo operations.

void TWPRTFText::SaveUndoRecord(TParagraph* par, TWPUndoType type, TWPUndoKind kind)
{
  TWPUndoStack* stack = UndoStack();
  TObject* source = UndoSource();
  if (stack->Locked(source))
    return;
  // With this option, types other than the four named are turned into a snapshot of the whole
  // text; without it a snapshot request is dropped.
  if (EditOptions.Contains(wpStreamUndoOperation)) {
    if (type != wpuReplaceParText && type != wpuSetParIndent && type != wpuSetParAlignment && type != wpuSetMargin)
      type = wpuReLoadText;
  } else if (type == wpuReLoadText) {
    return;
  }
  if (type == wpuNone || !par || NoUndoCounter > 0 || !EditOptions.Contains(wpActivateUndo))
    return;

  const int index = ChainPosition(*this, par);
  auto* last = dynamic_cast<TZOZerizUndoObject*>(stack->Saved(UndoRedoFlag));
  // A record of another group holds a state the new group must restore on its own.
  const uint32_t level = stack->InGroup() ? stack->LevelCounter() : 0;
  bool makeNew = UndoRedoFlag || !last || last->Source != source || last->WorkOnTextID != FWorkOnTextID ||
                 stack->Undoing() || stack->Redoing() || last->Level != level;
  if (!makeNew) {
    if (last->Type == wpuReLoadText)
      makeNew = UndoStreamStartFlag || static_cast<uint32_t>(GetTickCount() - last->Tick) > SnapshotInterval;
    else
      makeNew = last->Type != type || last->ParIndex != index || type == wpuInsertPar || type == wpuDeletePar;
  }
  if (!makeNew) {
    // The older state is kept and just the kind follows the latest change.
    last->Kind = kind;
    return;
  }

  auto* record = new TZOZerizUndoObject(this);
  record->Source = source;
  record->WorkOnTextID = FWorkOnTextID;
  record->Type = type;
  record->Kind = kind;
  record->ParIndex = index;
  if (!DontRecordUndoCursor) {
    record->CursorPos = CharsBefore(CPPar, CPLine, CPPosition);
    record->CursorParIndex = CPPar ? ChainPosition(*this, CPPar) : 0;
    record->CursorTopOffset = ViewTopOffset();
  }
  record->Tick = GetTickCount();
  auto copyCell = [&] {
    if (par->Cell) {
      record->Cell = *par->Cell;
      record->HasCell = true;
    }
  };
  auto copyWhole = [&] {
    record->SavedPar = new TParagraph();
    WPCopyParagraphRecord(*record->SavedPar, *par);
    // The copy must not point into the live chain, which may change or be freed while the record
    // waits.
    record->SavedPar->Next = record->SavedPar->Prev = nullptr;
    record->SavedPar->Objects = nullptr;
    record->SavedPar->Cell = par->Cell ? new TWPCell(*par->Cell) : nullptr;
    // Typing records the same paragraph key after key: the newest record with saved lines mostly
    // holds most of them already.
    const TZOZerizUndoObject* like = nullptr;
    const int count = UndoRedoFlag ? stack->RedoCount() : stack->UndoCount();
    // Looks at no more than the four newest records: with ten of them, at 9, 8, 7 and 6. The
    // pointer is used for the packing below and not kept.
    for (int i = count - 1; i >= 0 && i >= count - 4 && !like; --i) {
      auto* recent = dynamic_cast<const TZOZerizUndoObject*>(UndoRedoFlag ? stack->RedoItem(i) : stack->UndoItem(i));
      if (recent && recent->RTFText == this && !recent->SavedLines.empty())
        like = recent;
    }
    record->SavedLines = PackLines(par->FirstLine, like ? &like->SavedLines : nullptr);
    // Counted right after the lines are stored, because the destructor counts down whatever
    // SavedLines holds. If packing throws, the list is still empty and both sides stay even. The
    // counted references keep the objects alive while just the record needs them.
    record->UndoRefs(false);
    copyCell();
  };
  try {
    switch (type) {
    case wpuReplacePar:
    case wpuReplaceParText:
      copyWhole();
      break;
    case wpuSetParIndent:
      record->IndentFirst = par->IndentFirst;
      record->IndentLeft = par->IndentLeft;
      record->IndentRight = par->IndentRight;
      break;
    case wpuSetParSpacing:
      record->SpaceBefore = par->SpaceBefore;
      record->SpaceAfter = par->SpaceAfter;
      record->SpaceBetween = par->SpaceBetween;
      record->Prop = par->Prop;
      break;
    case wpuSetParStyle:
      record->StyleNr = par->StyleNr;
      record->StyleElements = par->StyleElements;
      break;
    case wpuSetParAlignment:
      record->Align = par->Align;
      break;
    case wpuSetParBorder:
      record->Border = par->Border;
      break;
    case wpuSetParTabs:
      record->TabBits = par->TabBits;
      break;
    case wpuDeletePar:
      break;
    case wpuInsertPar:
      // The index names the predecessor, after which Apply inserts: a paragraph at 7 is saved with
      // 6, the first one with -1.
      record->ParIndex = par->Prev ? index - 1 : -1;
      copyWhole();
      break;
    case wpuSetParProps:
      record->IndentFirst = par->IndentFirst;
      record->IndentLeft = par->IndentLeft;
      record->IndentRight = par->IndentRight;
      record->SpaceBefore = par->SpaceBefore;
      record->SpaceAfter = par->SpaceAfter;
      record->SpaceBetween = par->SpaceBetween;
      record->Align = par->Align;
      record->TabBits = par->TabBits;
      record->StyleNr = par->StyleNr;
      record->NumberStyle = par->NumberStyle;
      record->NumberLevel = par->NumberLevel;
      record->NumberStart = par->NumberStart;
      record->ParID = par->ParID;
      record->Border = par->Border;
      record->Color = par->Color;
      record->Shading = par->Shading;
      record->Prop = par->Prop;
      record->StyleElements = par->StyleElements;
      copyCell();
      break;
    case wpuSetCellData:
      copyCell();
      break;
    case wpuSetTableData:
      copyCell();
      if (record->HasCell && record->Cell.TableNr != 0 && TableList.Find(static_cast<int>(record->Cell.TableNr))) {
        const int n = static_cast<int>(record->Cell.TableNr);
        record->HasTable = true;
        record->TableLeft = TableList.GetItemLeft(n);
        record->TableRight = TableList.GetItemRight(n);
        record->TableGap = TableList.GetItemGap(n);
        record->Text = TableList.GetItemString(TableList.Find(n));
      }
      break;
    case wpuReLoadText:
      record->ParIndex = 0;
      BackupText(record->GetData());
      break;
    case wpuSetMargin:
      record->PageMargins[0] = Header().LeftMargin();
      record->PageMargins[1] = Header().RightMargin();
      record->PageMargins[2] = Header().TopMargin();
      record->PageMargins[3] = Header().BottomMargin();
      record->PageMargins[4] = Header().MarginHeader();
      record->PageMargins[5] = Header().MarginFooter();
      record->PageWidth = Header().PageWidth();
      record->PageHeight = Header().PageHeight();
      record->Landscape = Header().Landscape();
      break;
    case wpuSetAttr:
      record->CurrentAttr = ActAttr;
      break;
    default:
      break;
    }
    if (KeepsNumberValue(type)) {
      record->NumberValue = par->NumberValue;
      record->HasNumberValue = true;
    }
  } catch (...) {
    // The record is not on the stack yet and has no owner, so it is freed here.
    delete record;
    throw;
  }
  if (type == wpuReLoadText)
    UndoStreamStartFlag = false;
  stack->Save(UndoRedoFlag, record);
}

// Saves what is not part of a paragraph: the size or position of an object, or the style
// collection. Each call makes a new record and hands it to Save; a subject that is not in the
// object list, or is not the control's current style collection, saves nothing.
void TWPRTFText::UndoBufferObjSaveTo(void* subject, TParagraph* par, TWPUndoType type, TWPUndoKind kind)
{
  if (UndoSuspended || !subject || NoUndoCounter > 0 || !EditOptions.Contains(wpActivateUndo))
    return;
  TWPUndoStack* stack = UndoStack();
  TObject* source = UndoSource();
  if (stack->Locked(source))
    return;
  auto* record = new TZOZerizUndoObject(this);
  record->Source = source;
  record->WorkOnTextID = FWorkOnTextID;
  record->Type = type;
  record->Kind = kind;
  record->ParIndex = par ? ChainPosition(*this, par) : 0;
  record->CursorPos = CharsBefore(CPPar, CPLine, CPPosition);
  record->CursorParIndex = CPPar ? ChainPosition(*this, CPPar) : 0;
  record->Tick = GetTickCount();
  if (type == wpuSetObjectBounds || type == wpuSetObjectPosMode) {
    const int n = ObjReferenceList.FindTag(subject);
    TTextObj* data = n ? ObjReferenceList.GetData(n) : nullptr;
    if (!data) {
      delete record;
      return;
    }
    auto* values = new TZOZerizUndo_ObjectPar;
    values->Reference = n;
    values->Width = data->Width;
    values->Height = data->Height;
    values->Mode1 = data->Mode;
    values->Mode2 = data->Mode2;
    values->Position1 = data->PositionX;
    values->Position2 = data->PositionY;
    values->ObjectType = static_cast<int32_t>(data->Typ);
    record->SetOwnedObject(values);
  } else if (type == wpuSetStyleCollection && subject == OwnerControl().StyleCollection()) {
    record->StyleCollection = static_cast<TObject*>(subject);
    if (auto* styles = dynamic_cast<TWPCustomStyleCollection*>(record->StyleCollection))
      styles->SaveToStream(*record->GetData());
  } else {
    delete record;
    return;
  }
  stack->Save(UndoRedoFlag, record);
}

void TWPRTFText::Undo()
{
  TWPUndoStack* stack = UndoStack();
  if (stack->Locked(UndoSource()))
    return;
  stack->Undo();
}

void TWPRTFText::Redo()
{
  TWPUndoStack* stack = UndoStack();
  if (stack->Locked(UndoSource()))
    return;
  stack->Redo();
  // AfterUndoApply clears the same flag, so the text is laid out here just when that has not been
  // done yet.
  if (ReformatAfterUndo) {
    ReformatAfterUndo = false;
    ReformatText(true);
  }
  UndoChange();
}

// Tells the control about the stack in use, WPUndoStack before the text's own one. Nothing happens
// while undo is suspended or when there is neither.
void TWPRTFText::UndoChange()
{
  if (UndoSuspended || !(WPUndoStack || FOwnUndoStack))
    return;
  OwnerControl().UndoChanged(WPUndoStack ? WPUndoStack : FOwnUndoStack.get());
}

void TWPRTFText::NewUndolevel()
{
  if (!UndoSuspended && !UndoStack()->Locked(UndoSource()))
    UndoStack()->NewUndoBreakTopLevel();
}

void TWPRTFText::AlwaysNewUndolevel()
{
  if (!UndoSuspended && !UndoStack()->Locked(UndoSource()))
    UndoStack()->NewUndoBreak();
}

void TWPRTFText::StartUndolevel()
{
  if (!UndoSuspended && !UndoStack()->Locked(UndoSource()))
    UndoStack()->StartUndoLevel();
}

void TWPRTFText::EndUndolevel()
{
  UndoStack()->EndUndoLevel();
  UndoChange();
}

// Covers a larger operation with one snapshot of the whole text, then suspends undo so that its
// single steps are not saved too. A second start before the end takes no further snapshot, because
// the flag is down.
void TWPRTFText::UndoStreamStart(TWPUndoKind kind)
{
  if (UndoStreamStartFlag) {
    try {
      const TWPEditOptions options = EditOptions;
      // SaveUndoRecord drops a whole-text record without this option, so it is switched on for the
      // one call.
      EditOptions += wpStreamUndoOperation;
      UndoBufferSaveTo(CPPar ? CPPar : FirstPar(), wpuReLoadText, kind);
      EditOptions = options;
    } catch (...) {
    }
  }
  UndoSuspended = true;
  UndoStreamStartFlag = false;
}

void TWPRTFText::UndoStreamEnd()
{
  UndoSuspended = false;
  UndoStreamStartFlag = true;
  UndoChange();
}

// Writes the text as RTF into the emptied stream. The user's save format is swapped out for the
// call and comes back on failure as well. A text that can't be written leaves the stream empty.
void TWPRTFText::BackupText(TMemoryStream* stream)
{
  if (!stream)
    return;
  stream->Clear();
  auto* io = dynamic_cast<TWPRTFTextIo*>(this);
  if (!io)
    return;
  const AnsiString format = io->TextSaveFormat;
  io->TextSaveFormat = "RTF";
  try {
    io->SaveToStream(*stream);
  } catch (...) {
    io->TextSaveFormat = format;
    throw;
  }
  io->TextSaveFormat = format;
}

void TWPRTFText::RestoreText(TMemoryStream* stream)
{
  // Both flags are set before Clear, so that neither clearing nor loading is taken for a user's
  // change, and the guard puts back their former values instead of plain false, as the calls may
  // nest.
  const bool keepUndo = KeepUndo;
  KeepUndo = true;
  const bool suspended = UndoSuspended;
  UndoSuspended = true;
  struct TRestore {
    TWPRTFText& Text;
    bool KeepUndo, Suspended;
    ~TRestore()
    {
      Text.KeepUndo = KeepUndo;
      Text.UndoSuspended = Suspended;
    }
  } restore{*this, keepUndo, suspended};
  // The text is emptied even when there is no stream to load from.
  Clear();
  auto* io = dynamic_cast<TWPRTFTextIo*>(this);
  if (!stream || !io)
    return;
  stream->Seek(0, TSeekOrigin::soBeginning);
  const AnsiString format = io->TextLoadFormat;
  io->TextLoadFormat = "RTF";
  try {
    io->LoadFromStream(*stream);
  } catch (...) {
    io->TextLoadFormat = format;
    throw;
  }
  io->TextLoadFormat = format;
}

// Replaces the record offered by SaveSnapShot with a full one. The offered record is deleted after
// the backup has succeeded; if that throws, the caller still holds a valid pointer and frees it
// itself.
void TWPRTFText::DoTakeSnapShot(TWPUndoStack* stack, TObject* source, TWPUndoObject*& record)
{
  auto* snapshot = new TZOZerizUndoObject(this);
  snapshot->Source = source;
  snapshot->WorkOnTextID = FWorkOnTextID;
  snapshot->Type = wpuReLoadText;
  snapshot->ParIndex = 0;
  snapshot->CursorPos = CharsBefore(CPPar, CPLine, CPPosition);
  snapshot->CursorParIndex = CPPar ? ChainPosition(*this, CPPar) : 0;
  snapshot->CursorTopOffset = ViewTopOffset();
  try {
    BackupText(snapshot->GetData());
  } catch (...) {
    delete snapshot;
    throw;
  }
  snapshot->Tick = GetTickCount();
  delete record;  // the offered record is replaced
  record = snapshot;
}

void TWPRTFText::BeforeUndoApply(TObject*, TObject*)
{
  ReformatAfterUndo = false;
  // The selection points at paragraphs that undo may free or replace, so it is dropped before the
  // first record is applied.
  if (BlockStartPar || BlockEndPar) {
    ClearAllSelectionFlags();
    ClearSelection();
  }
}

void TWPRTFText::AfterUndoApply(TObject*, TObject*)
{
  // Insertions leave the indexes after them pending; they are completed here once for the whole
  // group, before the layout runs.
  RenumberPendingIndexes();
  if (ReformatAfterUndo) {
    ReformatAfterUndo = false;
    ReformatText(true);
  }
  UndoChange();
}

}  // namespace ampwise
