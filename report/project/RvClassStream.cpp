// Component records: TDedaWriter and TDedaReader.
#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/core/Hooks.h"
#include "platform/core/Streams.h"
#include "platform/core/SysUtils.h"
#include "report/output/RpDefine.h"
#include "report/project/RpStreamHelper.h"
#include "report/project/RvClass.h"
#include "report/project/RvProj.h"

namespace ampwise {

namespace {

// Property tags of a component record.
enum : uint8_t {
  // These values are the bytes stored after a property's name, and ReadValue picks the layout of
  // the data from them, so renumbering one changes how existing records are read.
  tagIdent = 0, tagPositive = 1, tagNegative = 2, tagInt32 = 3, tagChar = 4, tagExtended = 5, tagString = 6,
  tagSet = 7, tagNested = 8, tagComponentList = 9, tagObjectList = 10
};

// Largest magnitude WriteProperty stores as a variable-length integer, 268435455. One more in
// either direction goes out as four raw bytes under tagInt32.
constexpr int32_t MaxVarIntValue = 0x0FFFFFFF;

// An ordinal value as the writer compares it with the property's default.
int64_t ComparedOrdinal(const TPropInfo* prop, TObject& object)
{
  // An integer is cut to 32 signed bits, so an unsigned 4294967295 compares as -1, and a character
  // to its low byte. The result can then be set against the declared default whichever way the
  // getter widened the value.
  const int64_t value = prop->GetOrd(object);
  switch (prop->Kind()) {
  case TTypeKind::tkInteger: return static_cast<int32_t>(static_cast<uint32_t>(value));
  case TTypeKind::tkChar: return value & 0xFF;
  default: return value;
  }
}

// The ordinal properties that a block leaving them out sets to their declared default (a property
// with a stored test may be left out whatever its value).
bool TakesStoredDefault(const TPropInfo* prop)
{
  // Both accessors are required because TakeStoredDefaults reads the current value before it sets
  // the default.
  const TTypeKind kind = prop->Kind();
  return (kind == TTypeKind::tkInteger || kind == TTypeKind::tkChar || kind == TTypeKind::tkEnumeration ||
          kind == TTypeKind::tkSet) &&
         prop->Default != TPropInfo::NoDefault && !prop->Stored && prop->GetOrd && prop->SetOrd;
}

bool IsTextKind(TTypeKind kind) { return kind == TTypeKind::tkString || kind == TTypeKind::tkLString; }

// Yields null for a null property and for one that holds no object, so callers can test the result
// without looking at the kind first.
TClass PropertyClass(const TPropInfo* prop)
{
  return prop && prop->Kind() == TTypeKind::tkClass ? prop->PropType->ClassType() : nullptr;
}

// True for the class itself and its descendants, false when there is no property or it is not of a
// class type.
bool PropertyOfClass(const TPropInfo* prop, TClass cls)
{
  TClass propClass = PropertyClass(prop);
  return propClass && propClass->InheritsFrom(cls);
}

// The overrides of one block: a nested block keeps its own, the outer list comes back afterwards.
class TOverridesScope {
public:
  // Moving the list out leaves the filer with none, so the first AddOverride inside the block
  // makes a fresh one and names of the enclosing block cannot match here.
  explicit TOverridesScope(std::unique_ptr<TStringList>& overrides) : FOverrides(overrides), FOuter(std::move(overrides))
  {
  }
  ~TOverridesScope()
  {
    // The list holds its entries as plain pointers made by AddOverride, so they are freed before
    // the list itself is replaced by the outer one.
    FreeStringListObjects(FOverrides.get());
    FOverrides = std::move(FOuter);
  }

private:
  std::unique_ptr<TStringList>& FOverrides;
  std::unique_ptr<TStringList> FOuter;
};

// Raises a counter for the life of the scope.
class TRaise {
public:
  // The active flag is fixed at construction, so the destructor takes back exactly what was added,
  // also when an exception leaves the scope.
  explicit TRaise(int& counter, bool active = true) : FCounter(counter), FActive(active)
  {
    if (FActive)
      ++FCounter;
  }
  ~TRaise()
  {
    if (FActive)
      --FCounter;
  }

private:
  int& FCounter;
  bool FActive;
};

}  // namespace

// Fills a reference whose target was not known when it was read. False means the target does not
// fit and nothing was changed.
bool TDedaForwardRef::Satisfy(TDedaComponent* target) const
{
  // With a property the reference is a plain object property of Instance and Index plays no part.
  // Without one, Instance is a component list and Index is the slot to fill.
  if (PropInfo) {
    TClass cls = PropertyClass(PropInfo);
    if (!cls || !target->InheritsFrom(cls) || !PropInfo->SetObj)
      return false;
    PropInfo->SetObj(*Instance, target);
    return true;
  }
  auto* list = dynamic_cast<TDedaComponentList*>(Instance);
  if (!list || Index < 0 || Index >= list->Count())
    return false;
  // ReadComponentList put a null in this slot to hold the place, so the entry lands at its
  // original position in the list.
  list->Put(Index, target);
  return true;
}

// ---- TDedaFiler ----

TDedaFiler::~TDedaFiler() { FreeStringListObjects(FOverrides.get()); }

// Registers procedures that replace the normal reading or writing of one named property in the
// current block. Either may be empty, in which case that direction falls back to the usual
// handling.
void TDedaFiler::AddOverride(const AnsiString& name, std::function<void(TDedaReader&)> readProc,
                             std::function<void(TDedaWriter&)> writeProc)
{
  // The list is made on first use, so blocks without overrides cost nothing. It is sorted because
  // FindOverride looks names up with Find.
  if (!FOverrides) {
    FOverrides = std::make_unique<TStringList>();
    FOverrides->SetSorted(true);
    FOverrides->SetDuplicates(TDuplicates::dupAccept);
  }
  auto* entry = new TPropertyOverride;
  entry->Name = name;
  entry->ReadProc = std::move(readProc);
  entry->WriteProc = std::move(writeProc);
  FOverrides->AddObject(name, entry);
}

// Null when the block has no overrides or none of this name; the entry stays owned by the list.
TPropertyOverride* TDedaFiler::FindOverride(std::string_view name) const
{
  int index;
  if (!FOverrides || !FOverrides->Find(name, index))
    return nullptr;
  return static_cast<TPropertyOverride*>(FOverrides->Objects(index));
}

// ---- TDedaWriter ----

void TDedaWriter::WriteComponent(TDedaComponent* component, bool withChildren)
{
  // ReferenceName leaves the owner's name off for components of this owner. It is set anew for
  // each record, before the properties that may hold references are written.
  RootOwner = dynamic_cast<TDedaComponent*>(component->Owner()) ? component->Owner() : nullptr;
  // A record is this byte, the class name, the component name, the property block, the child count
  // and the child records. ReadComponent takes them in the same order and ignores the byte's
  // value.
  StreamHelper->WriteByte(0);
  StreamHelper->WriteString(component->ClassName());
  StreamHelper->WriteString(component->Name());
  WriteProperties(component);
  if (withChildren)
    WriteChildren(component);
  else
    StreamHelper->WriteVarInt(0);
}

// The count goes first because child records have no end mark; the reader loops exactly that many
// times.
void TDedaWriter::WriteChildren(TDedaComponent* component)
{
  const int count = component->ChildCount();
  StreamHelper->WriteVarInt(count);
  for (int i = 0; i < count; ++i)
    WriteComponent(component->GetChild(i), true);
}

// Writes one property block: the tagNested byte, custom entries, published properties, then an
// empty name as the end mark. It serves components, nested objects and list items alike, so their
// readers each have to consume the leading byte.
void TDedaWriter::WriteProperties(TPersistent* object)
{
  StreamHelper->WriteByte(tagNested);
  TOverridesScope scope(FOverrides);
  // Overrides are registered before the loop below looks them up, and inside the scope so that
  // they end with this block.
  if (auto* deda = dynamic_cast<TDedaComponent*>(object))
    deda->OverrideProperties(this);
  // This calls back into DefineProperty and DefineBinaryProperty, which write their entries at
  // once, ahead of the published properties.
  object->DefineProperties(this);
  const bool isComponent = Is<TComponent>(object);
  for (const TPropInfo* prop : object->ClassType()->Properties()) {
    // The name already stands in the record's header, where the reader needs it before any
    // property.
    if (isComponent && SameText(prop->Name, "Name"))
      continue;
    if (TPropertyOverride* entry = FindOverride(prop->Name); entry && entry->WriteProc) {
      // Nothing has been written for the property yet, so the procedure has to produce the whole
      // entry, name included, or write nothing at all.
      entry->WriteProc(*this);
      continue;
    }
    if (IsStoredProp(object, prop))
      WriteProperty(object, prop);
  }
  // An empty name ends the block; ReadPropertyBlock stops on it.
  StreamHelper->WriteString("");
}

// Builds the text FindReference later resolves. A component "Title" owned by "Page2", written from
// a record with another owner, becomes "Page2.Title", and "*Page2.Title" if its class is shared.
// The star has to stay in front of the whole name, since the reader tests the first character.
AnsiString TDedaWriter::ReferenceName(TComponent* component) const
{
  AnsiString name = component->Name();
  TComponent* owner = component->Owner();
  if (owner && owner != RootOwner && !Is<TDedaProjectManager>(owner))
    name = owner->Name() + "." + name;
  if (ClassIsShared(component->ClassType()))
    name = "*" + name;
  return name;
}

void TDedaWriter::WriteProperty(TPersistent* object, const TPropInfo* prop)
{
  // A property without a setter could not be assigned on reading, so it is not stored.
  if (!prop->HasSetter() || !IsStoredProp(object, prop))
    return;
  TStreamHelper& out = *StreamHelper;
  switch (prop->Kind()) {
  case TTypeKind::tkInteger: {
    // 32-bit values; an unsigned property keeps its bits.
    const auto value = static_cast<int32_t>(static_cast<uint32_t>(prop->GetOrd(*object)));
    // A value equal to the default is left out, except where a newly created component starts with
    // a different one; then the record spells it out.
    if (value == prop->Default && !StartsOtherwise(object, prop))
      return;
    out.WriteString(prop->Name);
    if (value >= 0 && value <= MaxVarIntValue) {
      out.WriteByte(tagPositive);
      out.WriteVarInt(value);
    } else if (value < 0 && value >= -MaxVarIntValue) {
      out.WriteByte(tagNegative);
      // Negating cannot overflow, since the lowest 32-bit value falls outside this range and takes
      // the branch below.
      out.WriteVarInt(-value);
    } else {
      out.WriteByte(tagInt32);
      out.Stream()->WriteI32(value);
    }
    return;
  }
  case TTypeKind::tkChar: {
    const int64_t value = prop->GetOrd(*object) & 0xFF;
    if (value == prop->Default && !StartsOtherwise(object, prop))
      return;
    out.WriteString(prop->Name);
    out.WriteByte(tagChar);
    out.WriteByte(static_cast<uint8_t>(value));
    return;
  }
  case TTypeKind::tkEnumeration: {
    const int64_t value = prop->GetOrd(*object);
    if (value == prop->Default && !StartsOtherwise(object, prop))
      return;
    out.WriteString(prop->Name);
    out.WriteByte(tagIdent);
    // The name is stored rather than the number, so reading depends on the spelling of the
    // enumeration's members and not on their order.
    out.WriteString(GetEnumName(prop->PropType, value));
    return;
  }
  case TTypeKind::tkFloat: {
    // A float has no default test: once the property counts as stored, its ten bytes are written
    // whatever the value.
    uint8_t bytes[10];
    EncodeExtended(prop->GetFloat(*object), bytes);
    out.WriteString(prop->Name);
    out.WriteByte(tagExtended);
    out.WriteBuf(bytes, 10);
    return;
  }
  case TTypeKind::tkString:
  case TTypeKind::tkLString: {
    const AnsiString value = prop->GetStr(*object);
    // An empty text is left out, unless a new component starts with a text there (the reader
    // would keep that text) or the property stores it (a display name that follows the name as
    // the record is read).
    if (value.empty() && !StartsWithText(object, prop) && !StoresEmptyText(*prop))
      return;
    out.WriteString(prop->Name);
    out.WriteByte(tagString);
    out.WriteString(value);
    return;
  }
  case TTypeKind::tkSet: {
    const int64_t value = prop->GetOrd(*object);
    if (value == prop->Default && !StartsOtherwise(object, prop))
      return;
    out.WriteString(prop->Name);
    out.WriteByte(tagSet);
    // A set is a run of member names closed by an empty one. The value 5 writes the names of
    // members 0 and 2; a bit without a name is passed over, because an empty string there would
    // end the set early.
    for (int bit = 0; bit < 32; ++bit)
      if (value & (int64_t{1} << bit)) {
        const AnsiString member = GetEnumName(prop->PropType->CompType, bit);
        if (!member.empty())
          out.WriteString(member);
      }
    out.WriteString("");
    return;
  }
  case TTypeKind::tkClass: {
    TObject* value = prop->GetObj(*object);
    if (!value) {
      // Null is normally left out. Where the property declares a nonzero default it is written as
      // the number 0, which ReadValue turns into a null object.
      if (prop->Default != 0 && prop->Default != TPropInfo::NoDefault) {
        out.WriteString(prop->Name);
        out.WriteByte(tagPositive);
        out.WriteVarInt(0);
      }
      return;
    }
    // Components are tested first because they are persistent objects too: they are stored by
    // name, and falling through to the last branch would write their contents into this block.
    if (auto* component = dynamic_cast<TComponent*>(value)) {
      out.WriteString(prop->Name);
      out.WriteByte(tagIdent);
      out.WriteString(ReferenceName(component));
    } else if (auto* components = dynamic_cast<TDedaComponentList*>(value)) {
      out.WriteString(prop->Name);
      out.WriteByte(tagComponentList);
      // Empty slots are skipped, so entries after one move up when the list is read back.
      for (int i = 0; i < components->Count(); ++i)
        if (TDedaComponent* entry = components->Component(i))
          out.WriteString(ReferenceName(entry));
      out.WriteString("");
    } else if (auto* items = dynamic_cast<TDedaPersistentList*>(value)) {
      out.WriteString(prop->Name);
      out.WriteByte(tagObjectList);
      // Each item is its class name followed by a full property block. The class name lets the
      // reader create the item, and an empty one ends the list.
      for (int i = 0; i < items->Count(); ++i)
        if (TPersistent* item = items->Item(i)) {
          out.WriteString(item->ClassName());
          WriteProperties(item);
        }
      out.WriteString("");
    } else if (auto* nested = dynamic_cast<TPersistent*>(value)) {
      out.WriteString(prop->Name);
      // No tag is written here because WriteProperties begins with the tagNested byte itself.
      WriteProperties(nested);
    } else {
      RaiseDedaError(Translate("Attempt to write invalid class type."));
    }
    return;
  }
  default:
    return;
  }
}

// Tells whether a newly created component of the same class starts with something other than the
// declared default. For objects that are not report components, and for properties
// TakesStoredDefault refuses, the answer is false and the default is simply left out.
bool TDedaWriter::StartsOtherwise(TPersistent* object, const TPropInfo* prop)
{
  auto* component = dynamic_cast<TDedaComponent*>(object);
  if (!component || !TakesStoredDefault(prop))
    return false;
  TClass cls = component->ClassType();
  // One sample component per class, without an owner, is made on first need and kept.
  // StartsWithText uses the same cache, so a class is created once for both questions.
  std::unique_ptr<TDedaComponent>& fresh = FNewComponents[cls];
  if (!fresh)
    fresh.reset(As<TDedaComponent>(cls->Create(nullptr)));
  return ComparedOrdinal(prop, *fresh) != prop->Default;
}

// Lets WriteProperty store an empty text that replaces a starting text; without the entry the
// reader would keep the starting one.
bool TDedaWriter::StartsWithText(TPersistent* object, const TPropInfo* prop)
{
  auto* component = dynamic_cast<TDedaComponent*>(object);
  if (!component || !prop->GetStr)
    return false;
  TClass cls = component->ClassType();
  std::unique_ptr<TDedaComponent>& fresh = FNewComponents[cls];
  if (!fresh)
    fresh.reset(As<TDedaComponent>(cls->Create(nullptr)));
  return !prop->GetStr(*fresh).empty();
}

// Unlike a published property, a custom entry has a length where the tag would be. The reader can
// tell the two apart by name alone, so the object reading the block must define the same name.
void TDedaWriter::WriteCustomEntry(const AnsiString& name, TMemoryStream& data)
{
  StreamHelper->WriteString(name);
  StreamHelper->WriteVarInt(static_cast<int32_t>(data.Size()));
  if (data.Size() > 0)
    StreamHelper->WriteBuf(data.Memory(), static_cast<int32_t>(data.Size()));
}

void TDedaWriter::DefineProperty(const AnsiString& name, const TReaderProc& readData, const TWriterProc& writeData,
                                 bool hasData)
{
  if (!hasData || !writeData)
    return;
  TMemoryStream data;
  {
    // The data goes to memory first because its length has to be written ahead of it. The inner
    // block ends the writer's life before the size is taken, so nothing it may still hold back is
    // missing.
    TWriter writer(data);
    writeData(writer);
  }
  WriteCustomEntry(name, data);
}

// As DefineProperty, but the callback gets the memory stream itself instead of a TWriter around
// it.
void TDedaWriter::DefineBinaryProperty(const AnsiString& name, const TStreamProc& readData,
                                       const TStreamProc& writeData, bool hasData)
{
  if (!hasData || !writeData)
    return;
  TMemoryStream data;
  writeData(data);
  WriteCustomEntry(name, data);
}

// ---- TDedaReader ----

// One level of child records or nested blocks; too many raise instead of exhausting the stack.
class TDedaReader::TNesting {
public:
  explicit TNesting(TDedaReader& reader) : FReader(reader)
  {
    // The destructor does not run for an object whose constructor throws, so the count is taken
    // back here before raising.
    if (++FReader.FNesting > MaxComponentNesting) {
      --FReader.FNesting;
      RaiseDedaError(Translate("Component stream nested too deeply."));
    }
  }
  ~TNesting() { --FReader.FNesting; }

private:
  TDedaReader& FReader;
};

// Null when the current owner is not a report component; callers then go without name lookup and
// forward references.
TDedaProjectManager* TDedaReader::RootProject() const
{
  auto* root = dynamic_cast<TDedaComponent*>(RootOwner);
  return root ? root->Project() : nullptr;
}

// Reads one record with its children and returns the component, or null if its class is unknown or
// the component was refused. In both of those cases the whole record is still consumed, so the
// next record can be read.
TDedaComponent* TDedaReader::ReadComponent(TComponent* root, TDedaComponent* parent)
{
  TNesting nesting(*this);
  RootOwner = root;
  FCurrentParent = parent;
  StreamHelper->ReadByte();
  const AnsiString className = StreamHelper->ReadString();
  const AnsiString name = StreamHelper->ReadString();

  // Only report components that can be made by name; any other class counts as not found.
  TClass cls = GetClass(className);
  if (!cls || !cls->InheritsFrom(TDedaComponent::StaticClass()) || cls->Abstract()) {
    // While something is already being dropped no message appears, so an unknown component holding
    // other unknown ones is reported once.
    if (FDiscard == 0) {
      const char* text = ampwise::Designing ? "Unknown component \"%s\" found.  You will need to add the package containing "
                                     "this component before you can load this report project."
                                   : "Unknown class \"%s\" found.  You will need to include the unit containing this "
                                     "component to your uses clause.";
      MessageBox(Format(Translate(text), {className}), "", TMsgDlgType::mtError, mbOK);
    }
    SkipRecord();
    // Reading the skipped children set the current parent to null.
    FCurrentParent = parent;
    return nullptr;
  }

  std::unique_ptr<TDedaComponent> holder(As<TDedaComponent>(cls->Create(root)));
  TDedaComponent* component = holder.get();
  // Marks the component as loading, which setters can test; the bar codes use it to hold back a
  // position until their size is known.
  component->ComponentFlags |= cfLoading;
  // Inside a refused component nothing is accepted: its records are made only to keep the stream in
  // step, and go with it.
  const bool accepted = FDiscard == 0 && component->AcceptParent(parent ? parent->ClassType() : nullptr) &&
                        (!parent || parent->AcceptChild(cls));
  TDedaComponent* savedComponent = FCurrentComponent;
  FCurrentComponent = component;
  // Puts the reader's state back on each way out, exceptions included. Loaded stays null for a
  // refused component, which the holder frees.
  struct TRestore {
    TDedaReader& Reader;
    TDedaComponent* Parent;
    TDedaComponent* Component;
    TDedaComponent* Loaded;
    ~TRestore()
    {
      Reader.FCurrentParent = Parent;
      Reader.FCurrentComponent = Component;
      if (Loaded)
        Loaded->ComponentFlags &= static_cast<uint8_t>(~cfLoading);
    }
  } restore{*this, parent, savedComponent, nullptr};

  if (accepted) {
    // The parent is set while the holder still owns the component, so it is freed if that throws.
    // After the release it lives on past this method.
    if (parent)
      component->SetParent(parent);
    holder.release();
    restore.Loaded = component;
    TDedaProjectManager* project = RootProject();
    if (RenameMode && project) {
      // Derives a short name from the class: "TDedaText" becomes "TDEDATEXT", then "DEDATEXT",
      // then "TEXT". Its length, 4, then cuts "Text" from the end of the original, so the prefixes
      // match in any case and the letters keep theirs.
      AnsiString shortName = UpperCase(className);
      if (shortName.starts_with("T"))
        shortName.erase(0, 1);
      if (shortName.starts_with("DEDA"))
        shortName.erase(0, 4);
      shortName = className.substr(className.size() - shortName.size());
      const AnsiString unique = project->MakeUniqueName(name + "|" + shortName, root, true);
      component->SetName(unique);
      // References in the stream still use the old name, so the project is given that name
      // together with the renamed component.
      if (unique != name)
        project->AddRename(name, component);
      else
        project->ComponentLoaded(component);
    } else {
      component->SetName(name);
      if (project)
        project->ComponentLoaded(component);
    }
    // The component has its parent and name by now but none of its properties, and still carries
    // the loading flag.
    if (AnnounceComponents && AddComponentProc && !ReportRunning)
      AddComponentProc(component);
  }

  // Raised only after acceptance was decided, and kept through the properties and the children, so
  // everything below a refused component is refused as well.
  TRaise discard(FDiscard, !accepted);
  // Takes the tagNested byte that WriteProperties puts in front of the block.
  StreamHelper->ReadByte();
  ReadProperties(component);
  const int32_t count = StreamHelper->ReadVarInt();
  for (int32_t i = 0; i < count; ++i) {
    // A child read inside a refused component is freed at once; nothing refers to it.
    TDedaComponent* child = ReadComponent(root, accepted ? component : nullptr);
    if (!accepted && child)
      delete child;
  }
  return accepted ? component : nullptr;
}

// Consumes the rest of a record whose class and component names are already read. Its values are
// read against no object and dropped, and its children still pass through ReadComponent so that
// their own classes can interpret their custom entries.
void TDedaReader::SkipRecord()
{
  TRaise discard(FDiscard);
  StreamHelper->ReadByte();
  ReadProperties(nullptr);
  const int32_t count = StreamHelper->ReadVarInt();
  for (int32_t i = 0; i < count; ++i)
    ReadComponent(RootOwner, nullptr);
}

// Fills an existing item from its record instead of creating one. The children read at the end get
// the item as both owner and parent.
void TDedaReader::ReadProjectItem(TDedaProjectItem* item)
{
  item->ComponentFlags |= cfLoading;
  struct TClear {
    TDedaProjectItem* Item;
    ~TClear() { Item->ComponentFlags &= static_cast<uint8_t>(~cfLoading); }
  } clear{item};
  // The manager's own record holds references to data objects read after it (SecurityControl); it
  // is their owner and the project that keeps them waiting, which its own owner is not.
  if (auto* manager = dynamic_cast<TDedaProjectManager*>(item))
    RootOwner = manager;
  else
    RootOwner = item->Owner();
  StreamHelper->ReadByte();
  const AnsiString className = StreamHelper->ReadString();
  const AnsiString name = StreamHelper->ReadString();
  // On another class the item keeps its name and properties, and the stream is left just behind
  // the two names.
  if (FindClass(className) != item->ClassType())
    return;
  item->SetName(name);
  if (TDedaProjectManager* project = item->Project())
    project->ComponentLoaded(item);
  FCurrentComponent = item;
  FCurrentParent = item->Parent();
  StreamHelper->ReadByte();
  ReadProperties(item);
  const int32_t count = StreamHelper->ReadVarInt();
  for (int32_t i = 0; i < count; ++i)
    ReadComponent(item, item);
}

// Reads one block and then fills in the defaults it left out. The tagNested byte must already be
// consumed. With a null object the entries are read and dropped.
void TDedaReader::ReadProperties(TPersistent* object)
{
  // The properties of `object` that this block gives a value (directly or through an override).
  std::vector<const TPropInfo*> given;
  // Blocks nest, so the enclosing object and its list are put back at the end; FGiven would
  // otherwise point to a vector that is gone.
  struct TGivenScope {
    TDedaReader& Reader;
    TPersistent* SavedObject;
    std::vector<const TPropInfo*>* SavedGiven;
    ~TGivenScope()
    {
      Reader.FGivenObject = SavedObject;
      Reader.FGiven = SavedGiven;
    }
  } givenScope{*this, FGivenObject, FGiven};
  FGivenObject = object;
  FGiven = &given;
  ReadPropertyBlock(object);
  if (object && FDiscard == 0)
    TakeStoredDefaults(object, given);
}

// Each name is offered to the object's custom properties, then to the overrides, then to the
// published properties. The first that takes it must consume the entire value, since the next name
// follows directly.
void TDedaReader::ReadPropertyBlock(TPersistent* object)
{
  TOverridesScope scope(FOverrides);
  if (auto* deda = dynamic_cast<TDedaComponent*>(object))
    deda->OverrideProperties(this);
  for (;;) {
    const AnsiString name = StreamHelper->ReadString();
    if (name.empty())
      break;
    // These two fields are how DefineProperty learns which entry is waiting and reports back that
    // it has read it.
    FReadPropertyName = name;
    FPropertyClaimed = false;
    // Left and Top are never offered as custom entries: a definition of that name would claim them
    // and take the tag byte for a length.
    if (object && name != "Left" && name != "Top")
      object->DefineProperties(this);
    if (FPropertyClaimed)
      continue;
    if (TPropertyOverride* entry = FindOverride(name); entry && entry->ReadProc) {
      entry->ReadProc(*this);
      continue;
    }
    const TPropInfo* prop = object ? object->ClassType()->FindProperty(name) : nullptr;
    // An unknown property is still read by its tag, with anything nested in it dropped, and the
    // count falls again before the next name.
    TRaise discard(FDiscard, prop == nullptr);
    ReadValue(object, prop);
  }
}

void TDedaReader::TakeStoredDefaults(TPersistent* object, const std::vector<const TPropInfo*>& given)
{
  // The writer leaves out an ordinal value equal to its property's declared default, so a block
  // without the property means that default, also where an object starts with another value (most
  // bar codes start with a checksum, whose stored default is off): files were always written so.
  // Taken after the block, so that the values read see the object as it starts.
  for (const TPropInfo* prop : object->ClassType()->Properties()) {
    // A property the block mentioned is left alone even if its value differs from the default, and
    // one already at the default does not get its setter called.
    if (!TakesStoredDefault(prop) || ComparedOrdinal(prop, *object) == prop->Default ||
        std::find(given.begin(), given.end(), prop) != given.end())
      continue;
    int64_t stored = prop->Default;
    // The default is held signed; a stored -1 has to reach an unsigned property as 4294967295.
    if (prop->Kind() == TTypeKind::tkInteger && prop->PropType->OrdType == TOrdType::otULong)
      stored = static_cast<uint32_t>(prop->Default);
    prop->SetOrd(*object, stored);
  }
}

// Looks a name up in the master project if it is starred and there is one, otherwise in the
// current project. The project handed back is the current one in either case, as that is where
// unresolved references wait.
TDedaComponent* TDedaReader::FindReference(AnsiString name, TDedaProjectManager*& project) const
{
  project = RootProject();
  const bool shared = name.starts_with("*");
  if (shared)
    name.erase(0, 1);
  if (shared && MasterProject)
    return MasterProject->FindDedaComponent(name, RootOwner);
  return project ? project->FindDedaComponent(name, RootOwner) : nullptr;
}

void TDedaReader::ReadReference(TPersistent* object, const TPropInfo* prop, bool assign)
{
  AnsiString name = StreamHelper->ReadString();
  if (!assign || !PropertyClass(prop))
    return;
  TDedaProjectManager* project;
  // Loaded components may be renamed, and a name from the stream could match a component that was
  // there before. No lookup is made, therefore; the reference waits under its old name.
  if (RenameMode) {
    project = RootProject();
    if (name.starts_with("*"))
      name.erase(0, 1);
    if (project)
      project->AddForwardRef(name, RootOwner, 0, prop, object);
    return;
  }
  TDedaComponent* target = FindReference(name, project);
  // A target of another class than the property takes counts as not found.
  if (target && target->InheritsFrom(PropertyClass(prop))) {
    prop->SetObj(*object, target);
    return;
  }
  // Waiting names are kept without the star.
  if (name.starts_with("*"))
    name.erase(0, 1);
  // Until the reference is satisfied the property keeps the value it has.
  if (project)
    project->AddForwardRef(name, RootOwner, 0, prop, object);
}

void TDedaReader::ReadComponentList(TPersistent* object, const TPropInfo* prop, bool assign)
{
  // All names are consumed before anything can return, which keeps the stream in step when the
  // list is not assigned.
  std::vector<AnsiString> names;
  for (;;) {
    AnsiString name = StreamHelper->ReadString();
    if (name.empty())
      break;
    names.push_back(std::move(name));
  }
  if (!assign || !PropertyOfClass(prop, TDedaComponentList::StaticClass()))
    return;
  // References may still wait for slots of the list about to be replaced; they are dropped so that
  // they cannot write into it later.
  if (TObject* old = prop->GetObj(*object))
    ForgetInstance(old);
  TDedaComponentList list;
  std::vector<int> unresolved;
  TDedaProjectManager* project = nullptr;
  // A missing target leaves a null in its place. With names A, B, C and B unknown the list is A,
  // null, C and index 1 is noted, which Satisfy later fills.
  for (size_t i = 0; i < names.size(); ++i) {
    TDedaComponent* target = RenameMode ? nullptr : FindReference(names[i], project);
    if (!target)
      unresolved.push_back(static_cast<int>(i));
    list.Add(target);
  }
  prop->SetObj(*object, &list);
  project = RootProject();
  // The property is read back because the references have to wait on the list it holds; the local
  // one ends with this method.
  TObject* held = prop->GetObj(*object);
  if (!held || !project || held == &list)
    return;
  // Records where the list lives, so that ForgetInstance on an enclosing object finds it too.
  FContainerOf[held] = object;
  for (int index : unresolved) {
    AnsiString name = names[static_cast<size_t>(index)];
    if (name.starts_with("*"))
      name.erase(0, 1);
    project->AddForwardRef(name, RootOwner, index, nullptr, held);
  }
}

void TDedaReader::ReadObjectList(TPersistent* object, const TPropInfo* prop, bool assign)
{
  TDedaPersistentList* list = nullptr;
  if (PropertyOfClass(prop, TDedaPersistentList::StaticClass()))
    list = dynamic_cast<TDedaPersistentList*>(prop->GetObj(*object));
  // The stored items replace the present ones. References waiting inside an old item are dropped
  // before Clear, while the item can still be identified.
  if (list && assign) {
    for (int i = 0; i < list->Count(); ++i)
      ForgetInstance(list->Item(i));
    list->Clear();
  }
  // Items that are not kept are still made, so their custom entries keep the stream in step, but
  // read as dropped values.
  TRaise discard(FDiscard, !assign);
  for (;;) {
    const AnsiString className = StreamHelper->ReadString();
    if (className.empty())
      break;
    TNesting nesting(*this);
    // Each item's block starts with the tagNested byte, which is not needed here.
    StreamHelper->ReadByte();
    std::unique_ptr<TPersistent> item(list ? list->CreateItem(className, RootOwner) : nullptr);
    // An item that cannot be made is read against no object and left out of the list.
    if (!item) {
      ReadProperties(nullptr);
      continue;
    }
    // Entered before the item's properties are read, since references found there may already have
    // to wait.
    FContainerOf[item.get()] = object;
    ReadProperties(item.get());
    // The item is handed over once it is read completely; an exception before that frees it.
    if (assign)
      list->Add(item.release());
  }
}

// Reads a block into the object the property already holds, or into a new one if it is empty.
// Without a usable target the block is still read, and its values are dropped.
void TDedaReader::ReadNested(TPersistent* object, const TPropInfo* prop, bool assign)
{
  TNesting nesting(*this);
  TPersistent* target = nullptr;
  TClass cls = PropertyClass(prop);
  // Components are excluded, as a property refers to them by name and does not contain them.
  if (cls && cls->InheritsFrom(TPersistent::StaticClass()) && !cls->InheritsFrom(TComponent::StaticClass())) {
    target = dynamic_cast<TPersistent*>(prop->GetObj(*object));
    if (!target && assign && !cls->Abstract()) {
      std::unique_ptr<TObject> created(cls->Create(nullptr));
      if (auto* persistent = dynamic_cast<TPersistent*>(created.get())) {
        prop->SetObj(*object, persistent);
        // A setter that copies leaves the new object to us.
        if (prop->GetObj(*object) == persistent)
          created.release();
        target = dynamic_cast<TPersistent*>(prop->GetObj(*object));
      }
    }
    // An event needs to know the component whose record is being read.
    if (auto* event = dynamic_cast<TDedaEvent*>(target); event && assign)
      event->Sender = FCurrentComponent;
  }
  if (target)
    FContainerOf[target] = object;
  TRaise discard(FDiscard, !assign);
  ReadProperties(target);
}

// Call this before an object read earlier is replaced or freed; it withdraws the references that
// wait for it or for something inside it.
void TDedaReader::ForgetInstance(TObject* object)
{
  TDedaProjectManager* project = RootProject();
  // Objects read inside `object` go with it.
  auto inside = [this, object](TObject* instance) {
    // Follows the container links upward from the instance. The step limit ends the walk even if
    // the links should form a circle.
    for (int step = 0; instance && step <= MaxComponentNesting + 1; ++step) {
      if (instance == object)
        return true;
      auto it = FContainerOf.find(instance);
      instance = it == FContainerOf.end() ? nullptr : it->second;
    }
    return false;
  };
  // Done first, while the links that the test walks are still complete.
  if (project)
    project->DropForwardRefs(inside);
  for (auto it = FContainerOf.begin(); it != FContainerOf.end();)
    it = inside(it->first) ? FContainerOf.erase(it) : std::next(it);
}

// Reads the tag and the value of one property. Reading depends on the tag alone, assigning on the
// property, so a property whose type has changed since the record was written does not disturb
// what follows.
void TDedaReader::ReadValue(TPersistent* object, const TPropInfo* prop)
{
  const uint8_t tag = StreamHelper->ReadByte();
  const bool assign = FDiscard == 0 && object && prop && prop->HasSetter();
  // Noted before the value is looked at, so a value that turns out not to fit still keeps the
  // default from being applied. The comparison keeps out properties of objects other than the one
  // this block belongs to.
  if (assign && object == FGivenObject && FGiven)
    FGiven->push_back(prop);
  const TTypeKind kind = prop ? prop->Kind() : TTypeKind::tkUnknown;
  // Each tag is read by its own layout, so a value that does not fit the property keeps the stream in
  // step; it is assigned only where it fits.
  switch (tag) {
  // The same tag carries a component's name for an object property and a member's name for an
  // enumeration.
  case tagIdent:
    if (kind == TTypeKind::tkClass) {
      ReadReference(object, prop, assign);
    } else {
      const AnsiString ident = StreamHelper->ReadString();
      if (assign && kind == TTypeKind::tkEnumeration) {
        // An unknown name leaves the property as it is.
        const int ordinal = GetEnumValue(prop->PropType, ident);
        if (ordinal >= 0 && ordinal < static_cast<int>(prop->PropType->EnumNames.size()))
          prop->SetOrd(*object, ordinal);
      }
    }
    return;
  case tagPositive:
  case tagNegative: {
    const int64_t magnitude = StreamHelper->ReadVarInt();
    const int64_t value = tag == tagNegative ? -magnitude : magnitude;
    if (!assign)
      return;
    if (kind == TTypeKind::tkInteger) {
      prop->SetOrd(*object, value);
    } else if (kind == TTypeKind::tkClass && tag == tagPositive && value == 0 &&
               (PropertyOfClass(prop, TComponent::StaticClass()) || PropertyOfClass(prop, TDedaEvent::StaticClass()))) {
      // A number is never an object: only 0, nil, is assigned, and only to a reference or an event;
      // an owned object such as a string list cannot be nil.
      TObject* old = prop->GetObj(*object);
      if (old && !Is<TComponent>(old))
        ForgetInstance(old);
      prop->SetObj(*object, nullptr);
    }
    return;
  }
  case tagInt32: {
    const int32_t value = StreamHelper->Stream()->ReadI32();
    // The raw bits -1294967296 give an unsigned property 3000000000 and a signed one the negative
    // number.
    if (assign && kind == TTypeKind::tkInteger)
      prop->SetOrd(*object, prop->PropType->OrdType == TOrdType::otULong ? int64_t{static_cast<uint32_t>(value)} : value);
    return;
  }
  case tagChar: {
    const uint8_t value = StreamHelper->ReadByte();
    if (assign && kind == TTypeKind::tkChar)
      prop->SetOrd(*object, value);
    return;
  }
  case tagExtended: {
    uint8_t bytes[10];
    StreamHelper->ReadBuf(bytes, 10);
    const double value = DecodeExtended(bytes);
    // Infinity and NaN leave the property as it is.
    if (assign && kind == TTypeKind::tkFloat && std::isfinite(value))
      prop->SetFloat(*object, value);
    return;
  }
  case tagString: {
    const AnsiString value = StreamHelper->ReadString();
    if (assign && IsTextKind(kind))
      prop->SetStr(*object, value);
    return;
  }
  case tagSet: {
    int64_t bits = 0;
    // Null unless the property is a set; the names are then read up to the end mark without being
    // looked up.
    const TTypeInfo* members = kind == TTypeKind::tkSet ? prop->PropType->CompType : nullptr;
    for (;;) {
      const AnsiString member = StreamHelper->ReadString();
      if (member.empty())
        break;
      if (members) {
        // Names the type does not know are passed over, and the rest of the set is still assigned.
        const int ordinal = GetEnumValue(members, member);
        if (ordinal >= 0 && ordinal < 32)
          bits |= int64_t{1} << ordinal;
      }
    }
    if (assign && members)
      prop->SetOrd(*object, bits);
    return;
  }
  case tagNested:
    ReadNested(object, prop, assign);
    return;
  case tagComponentList:
    ReadComponentList(object, prop, assign);
    return;
  case tagObjectList:
    ReadObjectList(object, prop, assign);
    return;
  default:
    // An unknown kind of value: nothing more is read.
    return;
  }
}

void TDedaReader::ReadCustomData(TMemoryStream& data)
{
  const int32_t count = StreamHelper->ReadVarInt();
  // Checked before the buffer is sized, so a damaged length raises instead of asking for that much
  // memory.
  if (count > StreamHelper->Stream()->Remaining())
    throw EReadError("Stream read error");
  data.SetSize(count);
  if (count > 0)
    StreamHelper->ReadBuf(data.Memory(), count);
  // The callbacks read from the start of the data.
  data.SetPosition(0);
}

// Called through the object's DefineProperties for each custom property it has, while one entry is
// waiting. The definition whose name matches claims the entry; the others return without touching
// the stream.
void TDedaReader::DefineProperty(const AnsiString& name, const TReaderProc& readData, const TWriterProc& writeData,
                                 bool hasData)
{
  if (FPropertyClaimed || !readData || !SameText(name, FReadPropertyName))
    return;
  FPropertyClaimed = true;
  TMemoryStream data;
  ReadCustomData(data);
  // The callback works on a copy of the entry's bytes, so reading too little of it does not shift
  // the main stream.
  TReader reader(data);
  readData(reader);
}

// Claims an entry in the same way, but hands over the memory stream directly.
void TDedaReader::DefineBinaryProperty(const AnsiString& name, const TStreamProc& readData,
                                       const TStreamProc& writeData, bool hasData)
{
  if (FPropertyClaimed || !readData || !SameText(name, FReadPropertyName))
    return;
  FPropertyClaimed = true;
  TMemoryStream data;
  ReadCustomData(data);
  readData(data);
}

}  // namespace ampwise
