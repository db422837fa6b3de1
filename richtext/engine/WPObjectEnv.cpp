// TWPObjectEnv: inserting, finding, moving, resizing and deleting text objects, and the sizing
// frame around the selected one.
#include "richtext/engine/WPObjectEnv.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <utility>
#include <vector>

#include "platform/core/Lists.h"
#include "platform/core/RestoreOnExit.h"
#include "platform/core/SysUtils.h"
#include "platform/core/TypInfo.h"
#include "platform/graphics/Picture.h"

namespace ampwise {

namespace {

// Ends an undo level begun by the constructor, also when an exception passes.
class TUndoLevel {
public:
  // Meant as a local variable: the level stays open until the end of the scope, so the changes
  // made in that scope are undone together.
  explicit TUndoLevel(TWPRTFText& text) : FText(text)
  {
    text.AlwaysNewUndolevel();
    text.StartUndolevel();
  }
  ~TUndoLevel() { FText.EndUndolevel(); }
  TUndoLevel(const TUndoLevel&) = delete;
  TUndoLevel& operator=(const TUndoLevel&) = delete;

private:
  TWPRTFText& FText;
};

// Values outside the int range end at its limits instead of wrapping.
int ClampToInt(int64_t value)
{
  return static_cast<int>(std::clamp<int64_t>(value, INT_MIN, INT_MAX));
}

// value x numerator / denominator to the nearest integer (halves to even), in 64 bits, stored
// clamped. The caller makes sure the denominator is above 0 and the operands are not negative.
int ScaleRounded(int64_t value, int64_t numerator, int64_t denominator)
{
  // Two int operands always fit the 64-bit product. Rounding shows in halves: 5 * 1 / 2 leaves
  // quotient 2 with an exact half and stays 2, while 7 * 1 / 2 goes from 3 to 4.
  const int64_t product = value * numerator;
  int64_t quotient = product / denominator;
  const int64_t twice = 2 * (product % denominator);
  if (twice > denominator || (twice == denominator && quotient % 2 != 0))
    ++quotient;
  return ClampToInt(quotient);
}

// The caller keeps i inside the line, as the character is read without a test. Codes are 1 for a
// single object, 2 for the opening and 3 for the closing of a pair; the style flag is needed too,
// so a stray control character does not count.
bool IsObjectCode(const TLine* line, int i)
{
  const auto ch = static_cast<unsigned char>(line->Chars[i]);
  return line->Attrs && ch >= 1 && ch <= 3 && line->Attrs[i].Style.Contains(afsIsObject);
}

bool InTagList(const TList* tags, int reference)
{
  // The list stores numbers in its pointer slots; they are never dereferenced.
  for (int i = 0; i < tags->Count(); ++i)
    if (static_cast<int>(reinterpret_cast<intptr_t>(tags->Items(i))) == reference)
      return true;
  return false;
}

// The bitmap or metafile a picture or a picture holder stands for (nil for any other graphic), and
// the graphic itself for a graphic.
const TGraphic* GraphicOf(const TObject* obj)
{
  // The result is borrowed from obj and ends with it. A bare graphic of any kind is returned as it
  // is, while pictures and holders go through the type test below.
  const TGraphic* graphic = nullptr;
  if (auto* holder = dynamic_cast<const IPictureHolder*>(obj))
    graphic = const_cast<IPictureHolder*>(holder)->Picture().Graphic();
  else if (auto* picture = dynamic_cast<const TPicture*>(obj))
    graphic = picture->Graphic();
  else
    return dynamic_cast<const TGraphic*>(obj);
  if (dynamic_cast<const TBitmap*>(graphic) || dynamic_cast<const TMetafile*>(graphic))
    return graphic;
  return nullptr;
}

std::unique_ptr<TObject> CopyOfGraphic(const TGraphic& graphic)
{
  // Created through the class of the source, so a bitmap stays a bitmap and a metafile a metafile.
  // That also makes the cast on the next line valid.
  std::unique_ptr<TObject> copy(graphic.ClassType()->Create());
  static_cast<TGraphic*>(copy.get())->Assign(&graphic);
  return copy;
}

// A metafile without a resolution whose logical extent exceeds this is taken to be in twips.
constexpr int UnresolvedMetafileLimit = 1000;

}  // namespace

TWPObjectEnv::TWPObjectEnv(TWPRTFTextInput* engine, TComponent* owner, TWPFrameFactory frameFactory)
    : FEngine(engine), FOwner(owner), FObjects(std::make_unique<TList>())
{
  // The frame receives this environment as its site and may call it while it is being made, so the
  // initializer list has to set the engine first.
  FFrame = WPCreateFrame(*this, owner, frameFactory);
  // The constructor and destructor accept a null engine; the methods that work on the text do not.
  if (FEngine)
    FEngine->ObjectEnv = this;
}

TWPObjectEnv::~TWPObjectEnv()
{
  // Another environment may have taken the engine over since then; its registration must stay.
  if (FEngine && FEngine->ObjectEnv == this)
    FEngine->ObjectEnv = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Insertion.

int TWPObjectEnv::Insert(std::unique_ptr<TObject> obj)
{
  // Without a name no existing object is looked up, and tag 0 leaves the object's own tag in
  // place.
  return InsertNameLink(std::move(obj), AnsiString(), AnsiString(), 0);
}

int TWPObjectEnv::InsertAtXY(std::unique_ptr<TObject> obj, int x, int y)
{
  // Pixels to twips, cut towards zero: 200 pixels at 96 per inch give 200 * 1440 / 96 = 3000. A
  // resolution of 0 counts as 1.
  const int64_t ppi = std::max(1, FEngine->ScreenPixelsPerInch);
  // The defaults are replaced for this insertion only and come back even when it throws.
  TRestoreOnExit<TTextObjType> type(DefaultType, wpotPar);
  TRestoreOnExit<int> px(DefaultPositionX, ClampToInt(static_cast<int64_t>(x) * 1440 / ppi));
  TRestoreOnExit<int> py(DefaultPositionY, ClampToInt(static_cast<int64_t>(y) * 1440 / ppi));
  return Insert(std::move(obj));
}

int TWPObjectEnv::InsertName(std::unique_ptr<TObject> obj, const AnsiString& name, int tag)
{
  return InsertNameLink(std::move(obj), name, AnsiString(), tag);
}

int TWPObjectEnv::InsertNameLinkWH(std::unique_ptr<TObject> obj, const AnsiString& name, const AnsiString& link,
                                   int tag, int width, int height)
{
  // Handed over in members, as InsertNameLink has no size parameters. It clears FPresetSize on
  // every way out, so the size cannot reach a later insertion.
  FPresetSize = true;
  FPresetWidth = width;
  FPresetHeight = height;
  return InsertNameLink(std::move(obj), name, link, tag);
}

int TWPObjectEnv::InsertNameLink(std::unique_ptr<TObject> obj, const AnsiString& name, const AnsiString& link, int tag)
{
  // A preset serves this insertion only, whatever becomes of it.
  struct TClearPreset {
    TWPObjectEnv& Env;
    ~TClearPreset() { Env.FPresetSize = false; }
  } clearPreset{*this};
  // The object was passed by value, so it is freed on this return and on the later ones, unless
  // its ownership has moved on.
  if (!obj || !MayChange())
    return 0;
  AnsiString objName = name, objLink = link;
  // A name or link given by the caller wins; the object's own ones fill the gaps.
  if (auto* given = dynamic_cast<TWPObject*>(obj.get())) {
    if (objName.empty())
      objName = given->ObjName;
    if (objLink.empty())
      objLink = given->StreamName;
  }

  // `object` is inserted; `owned` holds it until the reference list takes it (nil when it already
  // belongs to another entry).
  TWPObject* object = nullptr;
  std::unique_ptr<TObject> owned;
  // A known name means sharing: the new place in the text refers to the object already there, and
  // the one passed in serves at most as new contents.
  if (const int existing = objName.empty() ? 0 : FindNamed(objName)) {
    auto* shared = static_cast<TWPObject*>(FEngine->ObjReferenceList.GetItemObject(existing));
    // The new picture goes into the shared image, so it changes wherever that image is used.
    if (auto* image = dynamic_cast<TWPOImageObject*>(shared))
      if (const TGraphic* graphic = GraphicOf(obj.get()))
        image->Assign(graphic);
    if (obj.get() == shared)
      obj.release();  // the same object again: it stays with its entry
    // Frees an object that was passed only for its name or picture. After the release above this
    // does nothing.
    obj.reset();
    object = shared;
  } else {
    if (!dynamic_cast<TWPObject*>(obj.get()) &&
        (dynamic_cast<IPictureHolder*>(obj.get()) || dynamic_cast<TPicture*>(obj.get()))) {
      const TGraphic* graphic = GraphicOf(obj.get());
      if (!graphic)
        return 0;  // a picture of another kind of graphic is not inserted
      // The graphic belongs to the picture or holder in obj. The copy is finished before the
      // assignment frees that holder.
      obj = CopyOfGraphic(*graphic);
    }
    // May replace obj with a new object around the graphic, and throws for types that cannot be
    // embedded; obj is a TWPObject afterwards.
    MakeEmbeddableObject(obj);
    owned = std::move(obj);
    object = static_cast<TWPObject*>(owned.get());
  }
  object->RTFText = FEngine;

  // A field takes its size from the current attribute, overriding a size set by the caller. Layout
  // units become twips: 300 units at a resolution of 600 give 720.
  if (dynamic_cast<TWPObjectField*>(object)) {
    const TTextHeader& h = FEngine->Header();
    FPresetSize = true;
    FPresetWidth = ScaleRounded(FEngine->ActAttr.Width, 1440, std::max(1, h.LayoutResX));
    FPresetHeight = ScaleRounded(FEngine->ActAttr.Height, 1440, std::max(1, h.LayoutResY));
  }
  // Empty strings and tag 0 mean "not given" and must not wipe what the object already has, least
  // of all a shared one.
  if (!objName.empty())
    object->ObjName = objName;
  if (!objLink.empty())
    object->StreamName = objLink;
  if (tag != 0)
    object->ObjTag = tag;

  {
    // The handler receives this pointer by reference and may change it, so the original stays in
    // object for comparison.
    TWPObjectBase* checked = object;
    bool callAgain = false;
    if (FEngine->OwnerControl().CheckObjectProperties(checked, callAgain)) {
      if (checked != object) {
        // The handler replaced or cleared the object: the old one is the handler's now.
        if (owned.get() == object)
          owned.release();
        // Takes over the replacement before its type is known, so one that is no TWPObject is
        // freed by the return below. A cleared object ends the insertion as well.
        owned.reset(checked);
        object = dynamic_cast<TWPObject*>(checked);
        if (!object)
          return 0;
      }
      object->PropertiesChecked = !callAgain;
    }
  }

  // A preset of -1 asks for the matching proportion. With width 2880, height -1 and contents of
  // 1440 by 720, the height becomes 720 * 2880 / 1440 = 1440.
  if (FPresetSize) {
    int presetHeight = FPresetHeight;
    if (FPresetWidth > 0) {
      object->SetWidthTW(FPresetWidth);
      // Without a contents width (an empty picture) the height keeps its value.
      const int contentsWidth = object->ContentsWidth();
      if (presetHeight == -1 && contentsWidth > 0)
        presetHeight = ScaleRounded(std::max(0, object->ContentsHeight()), FPresetWidth, contentsWidth);
    }
    // The mirrored case: a given height with width -1 takes the width from the proportions. If
    // both are -1, neither branch runs and the object keeps its size.
    if (presetHeight > 0) {
      object->SetHeightTW(presetHeight);
      const int contentsHeight = object->ContentsHeight();
      if (FPresetWidth == -1 && contentsHeight > 0)
        object->SetWidthTW(ScaleRounded(std::max(0, object->ContentsWidth()), presetHeight, contentsHeight));
    }
    FPresetSize = false;
  }

  int number = 0;
  // Places the object in the text and sets number, the reference this function returns. If it
  // fails, owned still holds a new object and frees it.
  TTextObj* entry = FEngine->SetObject(number, object, object->GetWidthTW(), object->GetHeightTW());
  if (!entry)
    return 0;
  owned.release();  // the reference list holds it now
  // For an unnamed insertion the entry's tag comes from the object, which may have brought its
  // own; with a name it is the argument.
  entry->Tag = objName.empty() ? object->ObjTag : tag;
  entry->Name = object->Extra;
  FEngine->Set_TopOffset(nullptr);
  FEngine->Repaint();
  return number;
}

TWPObject* TWPObjectEnv::InsertClass(const AnsiString& className, int width, int height)
{
  std::unique_ptr<TWPObject> created(CreateTWPTOClass(FOwner, className));
  created->RTFText = FEngine;
  // Sizes of 0 or less fall back to the measurements of the contents.
  created->SetWidthTW(width > 0 ? width : created->ContentsWidth());
  created->SetHeightTW(height > 0 ? height : created->ContentsHeight());
  TWPObject* object = created.get();
  const int number = Insert(std::move(created));
  if (number == 0)
    return nullptr;
  // The reference number doubles as the tag, so the object can be found by it later.
  object->SetTag(number);
  return object;
}

void TWPObjectEnv::MakeEmbeddableObject(std::unique_ptr<TObject>& obj)
{
  // Nothing to wrap: null stays null and a finished object passes through unchanged.
  if (!obj || dynamic_cast<TWPObject*>(obj.get()))
    return;
  AnsiString extension;
  if (dynamic_cast<TBitmap*>(obj.get())) {
    extension = ".BMP";
  } else if (auto* metafile = dynamic_cast<TMetafile*>(obj.get())) {
    extension = ".WMF";
    // Without a resolution the extent of an old-style metafile has no unit. Above the limit, say
    // 5000 units wide, it is read at 1440 per inch, which makes it about 3.5 inches.
    if (!metafile->Enhanced() && metafile->Inch() == 0 &&
        (metafile->UnitsWidth() > UnresolvedMetafileLimit || metafile->UnitsHeight() > UnresolvedMetafileLimit))
      metafile->SetInch(1440);
  } else {
    throw EWPIOClassError(WPLoadStr(meObjNotSupported));
  }
  std::unique_ptr<TWPObject> made(WPCreateObjectForExtension(FOwner, extension));
  if (!made)
    throw EWPIOClassError(WPLoadStr(meObjGraphicNotLinked));
  // The branches above let only bitmaps and metafiles through, so the cast needs no test.
  const auto* graphic = static_cast<const TGraphic*>(obj.get());
  made->RTFText = FEngine;
  made->Assign(graphic);
  // The first size is the graphic's pixel size in twips: 96 pixels at 96 per inch give 1440, one
  // inch. Negative sizes count as 0.
  const int64_t ppi = std::max(1, FEngine->ScreenPixelsPerInch);
  made->SetWidthTW(ClampToInt(static_cast<int64_t>(std::max(0, graphic->Width())) * 1440 / ppi));
  made->SetHeightTW(ClampToInt(static_cast<int64_t>(std::max(0, graphic->Height())) * 1440 / ppi));
  // Frees the original graphic, so it must have been read completely before this line.
  obj = std::move(made);
}

TTextObj* TWPObjectEnv::ReferenceInsert(TTextObjType type, TTextObjCodes code, int tag, const AnsiString& text)
{
  // Creates an entry without an object, for codes that carry just a kind, a tag and a text. The
  // list keeps the entry; the returned pointer is for use, not for freeing.
  TTextObj* entry = FEngine->ObjReferenceList.Add(nullptr);
  entry->Typ = type;
  entry->CodeKind = code;
  entry->Tag = tag;
  entry->Name = text;
  FEngine->InsertTxtObject(entry, false, false);
  return entry;
}

TTextObj* TWPObjectEnv::ReferenceInsertUnique(TTextObjCodes code, int tag, const AnsiString& name, bool paired,
                                               bool closing)
{
  TWPObjReferenceList& list = FEngine->ObjReferenceList;
  // Looked up by name and kind, so the entry may exist already; its type, tag and name are written
  // again in either case.
  TTextObj* entry = list.GetData(list.AddUnique(name, code));
  if (!entry)
    return nullptr;
  entry->Typ = wpotCode;
  entry->CodeKind = code;
  entry->Tag = tag;
  entry->CName = name;
  FEngine->InsertTxtObject(entry, paired, closing);
  return entry;
}

int TWPObjectEnv::AssignToClone(const TPersistent* source, const AnsiString& name)
{
  // Replaces the contents of the object itself, so the change appears at every place that refers
  // to it. The result is 0 when the name is unknown or changes are not allowed.
  const int number = FindNamed(name);
  if (number == 0 || !MayChange())
    return 0;
  FEngine->ObjReferenceList.GetItemObject(number)->Assign(source);
  FEngine->Repaint();
  return number;
}

std::unique_ptr<TWPObject> TWPObjectEnv::LoadObjectFromFile(const AnsiString& fileName, bool linkOnly)
{
  std::unique_ptr<TWPObject> object(WPLoadObjectFromFile(FOwner, fileName, linkOnly));
  // A linked object remembers its file, as it was loaded by reference; without linkOnly no name is
  // set here.
  if (object && linkOnly)
    object->SetFilename(fileName);
  return object;
}

std::unique_ptr<TWPObject> TWPObjectEnv::CreateObjectForExtension(const AnsiString& extension)
{
  return std::unique_ptr<TWPObject>(WPCreateObjectForExtension(FOwner, extension));
}

// ---------------------------------------------------------------------------------------------
// Finding and reading.

int TWPObjectEnv::FindNamed(const AnsiString& name)
{
  if (name.empty())
    return 0;
  // Two passes: first the objects' own names, ignoring case, then the list's names. Entries
  // deleted but kept for undo are passed over in both, so a new object can take the name of a
  // deleted one.
  for (TWPListItem* item = FEngine->ObjReferenceList.FirstItem(); item; item = item->Next)
    if (auto* object = dynamic_cast<TWPObject*>(static_cast<TWPObjRefItem*>(item)->Data.Obj))
      if (SameText(object->ObjName, name) && !Withdrawn(item->Number))
        return item->Number;
  const int number = FEngine->ObjReferenceList.FindName(name);
  return !Withdrawn(number) && dynamic_cast<TWPObject*>(FEngine->ObjReferenceList.GetItemObject(number)) ? number : 0;
}

TWPObject* TWPObjectEnv::Get(int number)
{
  // Null also for an entry without an object or with one that is no TWPObject.
  TTextObj* entry = TextObjectGet(number);
  return entry ? dynamic_cast<TWPObject*>(entry->Obj) : nullptr;
}

TTextObj* TWPObjectEnv::TextObjectGet(int number)
{
  // The common gate for lookups by number: an unknown number and a withdrawn entry both look like
  // "not there".
  if (!FEngine->ObjReferenceList.Find(number) || Withdrawn(number))
    return nullptr;
  return FEngine->ObjReferenceList.GetData(number);
}

// Tells whether an entry was deleted by DeleteObject and survives just for undo. The map holds
// candidates; the text decides.
bool TWPObjectEnv::Withdrawn(int number)
{
  // The usual case, with nothing kept for undo, costs no search through the text.
  if (FWithdrawn.empty())
    return false;
  const auto it = FWithdrawn.find(number);
  if (it == FWithdrawn.end())
    return false;
  // The entry has left the list in the meantime, so its mark is dropped as well.
  if (!FEngine->ObjReferenceList.Find(number)) {
    FWithdrawn.erase(it);
    return false;
  }
  // Undo and Redo put its codes back and take them again, so the text is asked each time, as
  // long as the entry lives. Only the text it was deleted from can hold them; while another one
  // is edited it counts as present (in doubt an object is shown rather than hidden).
  if (FEngine->WorkOnTextID() != it->second)
    return false;
  // One code with this number is enough to make the object present again.
  for (TParagraph* par = FEngine->FirstPar(); par; par = par->Next)
    for (TLine* line = par->FirstLine; line; line = line->Next)
      for (int i = 0; i < line->Length; ++i)
        if (IsObjectCode(line, i) && static_cast<int>(line->Attrs[i].Reference) == number)
          return false;
  return true;
}

TTextObj* TWPObjectEnv::TextObjectForObj(const TWPObject* obj)
{
  // The result is one entry, even when several refer to the same object.
  return obj ? TextObjectGet(FEngine->ObjReferenceList.FindReference(obj)) : nullptr;
}

TTextObj* TWPObjectEnv::TextObjectAtCP()
{
  const TLine* line = FEngine->CPLine;
  const int pos = FEngine->CPPosition;
  // The range is tested before IsObjectCode, which reads the character without a check. The cursor
  // can stand behind the last character of a line.
  if (!line || pos < 0 || pos >= line->Length || !IsObjectCode(line, pos))
    return nullptr;
  return TextObjectGet(static_cast<int>(line->Attrs[pos].Reference));
}

TWPObject* TWPObjectEnv::GetAtCP()
{
  TTextObj* entry = TextObjectAtCP();
  return entry ? dynamic_cast<TWPObject*>(entry->Obj) : nullptr;
}

TTextObj* TWPObjectEnv::TextObjectAtXY(int x, int y)
{
  return TextObjectGet(FEngine->ObjReferenceList.FindXY(x, y));
}

TWPObject* TWPObjectEnv::FindName(const AnsiString& name)
{
  return Get(FindNamed(name));
}

TWPObject* TWPObjectEnv::GetSelected()
{
  return FEngine->SelectedTextObj ? dynamic_cast<TWPObject*>(FEngine->SelectedTextObj->Obj) : nullptr;
}

int TWPObjectEnv::Count()
{
  // Rebuilds the list that GetTextObject reads. Call this first, and again after objects were
  // added or removed, since the list holds pointers to the entries.
  FObjects->Clear();
  for (TWPListItem* item = FEngine->ObjReferenceList.FirstItem(); item; item = item->Next)
    if (!Withdrawn(item->Number))
      FObjects->Add(&static_cast<TWPObjRefItem*>(item)->Data);
  return FObjects->Count();
}

TWPObject* TWPObjectEnv::GetTextObject(int index)
{
  // Indexes the list of the last Count call; before the first one it is empty and the result is
  // null.
  if (index < 0 || index >= FObjects->Count())
    return nullptr;
  return dynamic_cast<TWPObject*>(static_cast<TTextObj*>(FObjects->Items(index))->Obj);
}

TWPObjReferenceList& TWPObjectEnv::RefList()
{
  return FEngine->ObjReferenceList;
}

// Walks the object codes from a starting point across lines and paragraphs. The three references
// are both input and result: on true they name the code found, on false par has run out and is
// null. Match sees only genuine object codes, so it may read the attributes without a test.
template <class Match>
bool TWPObjectEnv::ScanCodes(TParagraph*& par, TLine*& line, int& pos, bool forward, Match match)
{
  while (par) {
    while (line) {
      if (forward) {
        for (; pos < line->Length; ++pos)
          if (IsObjectCode(line, pos) && match(line, pos))
            return true;
      } else {
        // INT_MAX stands for "from the end of the line" and is cut to the last index here. An
        // empty line gives -1, so its loop does not run.
        for (pos = std::min(pos, line->Length - 1); pos >= 0; --pos)
          if (IsObjectCode(line, pos) && match(line, pos))
            return true;
      }
      line = forward ? line->Next : line->Prev;
      pos = forward ? 0 : INT_MAX;
    }
    par = forward ? par->Next : par->Prev;
    // Done only for an existing paragraph; at the end of the text the outer loop stops.
    if (par)
      line = forward ? par->FirstLine : FEngine->Get_LastLine(par);
  }
  return false;
}

TTextObj* TWPObjectEnv::TextObjectFindClosing(TTextObj* opening, bool select)
{
  TParagraph* par = FEngine->CPPar;
  TLine* line = FEngine->CPLine;
  int pos = FEngine->CPPosition;
  // With an entry given, its opening code is searched from the start of the text. Otherwise the
  // cursor must stand on an opening code.
  if (opening) {
    const int number = FEngine->ObjReferenceList.FindReference(opening);
    par = FEngine->FirstPar();
    line = par ? par->FirstLine : nullptr;
    pos = 0;
    if (!number || !ScanCodes(par, line, pos, true, [&](const TLine* l, int i) {
          return l->Chars[i] == 2 && static_cast<int>(l->Attrs[i].Reference) == number;
        }))
      return nullptr;
  } else if (!line || pos >= line->Length || !IsObjectCode(line, pos) || line->Chars[pos] != 2) {
    return nullptr;
  }
  TParagraph* startPar = par;
  TLine* startLine = line;
  const int startPos = pos;
  // Pairs may be nested, so the depth is counted: for the codes 2, 2, 3, 3 it runs 1, 2, 1, 0 and
  // the fourth code is the match. Any pair counts, whatever its reference.
  int open = 1;
  ++pos;
  if (!ScanCodes(par, line, pos, true, [&](const TLine* l, int i) {
        if (l->Chars[i] == 2)
          ++open;
        else if (l->Chars[i] == 3)
          --open;
        return open == 0;
      }))
    return nullptr;
  if (select) {
    // Turns a place in the text into a selection position: characters before it plus one for each
    // paragraph end passed.
    auto flat = [&](const TParagraph* p, const TLine* l, int i) {
      int at = 0;
      for (const TParagraph* q = FEngine->FirstPar(); q && q != p; q = q->Next) {
        for (const TLine* k = q->FirstLine; k; k = k->Next)
          at += k->Length;
        ++at;
      }
      for (const TLine* k = p->FirstLine; k && k != l; k = k->Next)
        at += k->Length;
      return at + i;
    };
    const int from = flat(startPar, startLine, startPos);
    // Both codes are included: from 5 to 9 the length is 9 + 1 - 5 = 5.
    FEngine->SetSelPosLen(from, flat(par, line, pos) + 1 - from);
  }
  return TextObjectGet(static_cast<int>(line->Attrs[pos].Reference));
}

// ---------------------------------------------------------------------------------------------
// Setting.

void TWPObjectEnv::SetExtra(int number, const AnsiString& text)
{
  if (TTextObj* entry = TextObjectGet(number))
    entry->Name = text;
}

void TWPObjectEnv::SetObjectExtra(const TObject* obj, int tag, const AnsiString& text)
{
  // One object can have several entries, so the loop does not stop at the first match. Tag 0 takes
  // them all.
  for (TWPListItem* item = FEngine->ObjReferenceList.FirstItem(); item; item = item->Next) {
    TTextObj& entry = static_cast<TWPObjRefItem*>(item)->Data;
    if (entry.Obj && entry.Obj == obj && (tag == 0 || entry.Tag == tag))
      entry.Name = text;
  }
}

void TWPObjectEnv::SetSelected(TWPObject* obj)
{
  // Null, or an object without a living entry, clears the selection.
  FEngine->SelectTextObject(TextObjectForObj(obj));
}

// ---------------------------------------------------------------------------------------------
// Object codes in a paragraph.

// Positions count each line by its length only (no extra place per line end), as the model's
// paragraph offsets and ReferenceSetInPar do, so a position found here can be set again.
int TWPObjectEnv::ReferenceCheckInPar(TParagraph* par, int number)
{
  // Plain text is not searched for codes; -1 also means "not found".
  if (!par || FEngine->IsPlainText())
    return -1;
  // With lines of 10 and 8 characters, a code at index 3 of the second line has position 13.
  int start = 0;  // paragraph position of the line's first character
  for (const TLine* line = par->FirstLine; line; line = line->Next) {
    for (int i = 0; i < line->Length; ++i)
      if (IsObjectCode(line, i) && static_cast<int>(line->Attrs[i].Reference) == number)
        return start + i;
    start += line->Length;
  }
  return -1;
}

int TWPObjectEnv::ReferenceDeleteInPar(TParagraph* par, int number)
{
  if (!par || FEngine->IsPlainText())
    return -1;
  int start = 0;
  for (TLine* line = par->FirstLine; line; line = line->Next) {
    for (int i = 0; i < line->Length; ++i)
      if (IsObjectCode(line, i) && static_cast<int>(line->Attrs[i].Reference) == number) {
        // The whole paragraph is saved before the attributes are changed, so undo brings back the
        // code with its reference.
        FEngine->UndoBufferSaveTo(par, wpuReplaceParText, wputChangeObject);
        // Without its object style the character goes alone: no partner, no reference released.
        line->Attrs[i].Style.Exclude(afsIsObject);
        line->Attrs[i].Reference = 0;
        FEngine->DeleteCharAt(par, line, i);
        par->Prop.Include(paprMustReformat);
        // The position is where the code stood, so it can be handed to ReferenceSetInPar to put a
        // code there again.
        return start + i;
      }
    start += line->Length;
  }
  return -1;
}

void TWPObjectEnv::ReferenceSetInPar(TParagraph* par, int number, int pos, bool paired, bool closing)
{
  if (!par)
    return;
  FEngine->UndoBufferSaveTo(par, wpuReplaceParText, wputChangeObject);
  // Finds the character whose formatting the code takes on. With lines of 10 and 5, position 12 is
  // index 2 of the second line, and position 15 is cut to its last character. An empty paragraph
  // supplies its end attribute.
  int at = pos;
  TAttr attr = par->EndAttr;
  for (const TLine* line = par->FirstLine; line; line = line->Next) {
    if (at < line->Length || !line->Next) {
      if (line->Attrs && line->Length > 0)
        attr = line->Attrs[std::clamp(at, 0, line->Length - 1)];
      break;
    }
    at -= line->Length;
  }
  attr.Style.Include(afsIsObject);
  // The code copies its neighbour's look but not its part as an insert point, automatic text or
  // bookmark.
  attr.Style.Exclude(afsIsInsertpoint);
  attr.Style.Exclude(afsAutomatic);
  attr.Style.Exclude(afsBookmark);
  attr.Reference = static_cast<uint32_t>(number);
  const char code = paired ? (closing ? 3 : 2) : 1;
  // The code has to push the text along; outside insert mode it would replace a character. The
  // user's mode comes back afterwards.
  TRestoreOnExit<bool> inserting(FEngine->Inserting, true);
  FEngine->PutCharAt(par, nullptr, pos, code, &attr);
}

bool TWPObjectEnv::UpdateParWithObject(int number)
{
  // Stops at the first paragraph that holds the number; a second one with the same reference is
  // not laid out again here.
  for (TParagraph* par = FEngine->FirstPar(); par; par = par->Next)
    if (ReferenceCheckInPar(par, number) >= 0) {
      FEngine->InitializePar(par);
      FEngine->ReformatPar(par);
      FEngine->Repaint();
      return true;
    }
  return false;
}

// ---------------------------------------------------------------------------------------------
// Layout of objects.

void TWPObjectEnv::TextObjectBounds(TTextObj* obj, int width, int height)
{
  if (!obj)
    return;
  // Saved before either branch changes the size.
  FEngine->UndoBufferObjSaveTo(obj, nullptr, wpuSetObjectBounds, wputChangeObject);
  width = std::max(0, width);
  height = std::max(0, height);
  // If this is the entry the list reports for its object, the engine sizes the object itself. Any
  // other entry, such as a further place of a shared object, changes alone.
  if (obj->Obj && FEngine->ObjReferenceList.GetData(FEngine->ObjReferenceList.FindReference(obj->Obj)) == obj) {
    FEngine->ObjectSetBounds(obj->Obj, width, height);
  } else {
    obj->Width = width;
    obj->Height = height;
    FEngine->ReformatText(true);
  }
}

void TWPObjectEnv::UpdateBounds(TWPObject* obj)
{
  // Setting bounds below can lead back here; the nested call returns at once instead of running
  // without end.
  if (FUpdatingBounds)
    return;
  TRestoreOnExit<bool> guard(FUpdatingBounds, true);
  // A shared object is collected once, though each of its entries takes the size.
  std::vector<TWPObject*> changed;
  for (TWPListItem* item = FEngine->ObjReferenceList.FirstItem(); item; item = item->Next) {
    TTextObj& entry = static_cast<TWPObjRefItem*>(item)->Data;
    auto* object = dynamic_cast<TWPObject*>(entry.Obj);
    // A null obj means all objects, otherwise just the entries of the given one.
    if (!object || (obj && object != obj))
      continue;
    entry.Width = std::max(0, object->GetWidthTW());
    entry.Height = std::max(0, object->GetHeightTW());
    if (std::find(changed.begin(), changed.end(), object) == changed.end())
      changed.push_back(object);
  }
  // The first entry of each object carries the layout through the text's bounds rule.
  for (TWPObject* object : changed) {
    const TTextObj* first = TextObjectForObj(object);
    FEngine->ObjectSetBounds(object, first->Width, first->Height);
  }
}

void TWPObjectEnv::MoveTo(TWPObject* obj, int x, int y)
{
  MoveTextObjectTo(TextObjectForObj(obj), x, y);
}

void TWPObjectEnv::MoveTextObjectTo(TTextObj* obj, int x, int y)
{
  if (!obj)
    return;
  // The undo record has to see the old type and position, so it comes before the assignments.
  FEngine->UndoBufferObjSaveTo(obj, nullptr, wpuSetObjectPosMode, wputChangeObject);
  // Moving by coordinates ties the object to its paragraph, whatever type it had. The values are
  // stored as given, without the pixel conversion of InsertAtXY.
  obj->Typ = wpotPar;
  obj->PositionX = x;
  obj->PositionY = y;
  FEngine->Repaint();
}

void TWPObjectEnv::ConvertType(TTextObj* obj, TTextObjType type)
{
  // Keeps the wrap mode and changes just the type.
  if (obj)
    ChangePositionMode(obj, type, static_cast<TTextObjWrap>(obj->Mode));
}

void TWPObjectEnv::ChangePositionMode(TTextObj* obj, TTextObjType type, TTextObjWrap wrap)
{
  // The frame goes even when nothing changes below, but an undo level is opened only for a real
  // change.
  HideFrame();
  if (!obj || (obj->Typ == type && obj->Mode == wrap))
    return;
  TUndoLevel level(*FEngine);
  FEngine->UndoBufferObjSaveTo(obj, nullptr, wpuSetObjectPosMode, wputChangeObject);
  const TTextObjType old = obj->Typ;
  obj->Typ = type;
  obj->Mode = static_cast<uint8_t>(wrap);
  // An object leaving the text line should stay where the user sees it. Its screen bounds are
  // refreshed first, then passed on with the scroll offset added, so the handler gets a place
  // independent of scrolling.
  if (old == wpotChar && type == wpotPar && OnMoveObjectToXY && obj->Obj) {
    FEngine->UpdateObjectBoundScreen(obj->Obj);
    const TRect& bounds = obj->Obj->Bounds;
    OnMoveObjectToXY(obj, bounds.Left - FEngine->XBorder + FEngine->TwipToScreen(FEngine->LeftOffset),
                     bounds.Top + FEngine->TwipToScreen(FEngine->TopOffset));
  }
  // Laid out again at the end, when type, mode and position are final.
  UpdateParWithObject(FEngine->ObjReferenceList.FindReference(obj));
}

void TWPObjectEnv::Update(TWPObject* obj)
{
  if (!obj)
    return;
  obj->Refresh();
  FEngine->UpdateObject(obj);
}

bool TWPObjectEnv::UpdateName(const AnsiString& name)
{
  // An empty name means all objects and always succeeds. With a name, the result tells whether the
  // object exists; Update ignores null.
  if (name.empty()) {
    for (TWPListItem* item = FEngine->ObjReferenceList.FirstItem(); item; item = item->Next)
      Update(dynamic_cast<TWPObject*>(static_cast<TWPObjRefItem*>(item)->Data.Obj));
    return true;
  }
  TWPObject* object = FindName(name);
  Update(object);
  return object != nullptr;
}

// ---------------------------------------------------------------------------------------------
// Cursor moves by tag.

bool TWPObjectEnv::GotoCode(TParagraph* par, TLine* line, int pos, bool forward, int tag, bool closing,
                            const TList* tags, bool takeAttr)
{
  // Tag 0 accepts any code, but together with a list it would accept reference 0. As -1 it drops
  // out, and the list alone decides.
  if (tags && tag == 0)
    tag = -1;
  auto match = [&](const TLine* l, int i) {
    const char ch = l->Chars[i];
    // A search for closing codes takes code 3; the other search takes single and opening codes, 1
    // and 2.
    if (closing ? ch != 3 : ch == 3)
      return false;
    const int reference = static_cast<int>(l->Attrs[i].Reference);
    if (tags)
      return reference == tag || InTagList(tags, reference);
    return tag == 0 || reference == tag;
  };
  if (!ScanCodes(par, line, pos, forward, match))
    return false;
  // The cursor moves only after a hit; a failed search leaves it where it was. Par, line and pos
  // are local copies that ScanCodes has advanced.
  FEngine->CPPar = par;
  FEngine->CPLine = line;
  FEngine->CPPosition = pos;
  // Taken over before GetCharAttr runs, and only for the moves that ask for it.
  if (takeAttr)
    FEngine->ActAttr = line->Attrs[pos];
  FEngine->GetCharAttr();
  return true;
}

bool TWPObjectEnv::GotoWithTag(int tag, bool closing, const TList* tags)
{
  // Starts at the very first character, so the result does not depend on the cursor.
  TParagraph* par = FEngine->FirstPar();
  return par && GotoCode(par, par->FirstLine, 0, true, tag, closing, tags, false);
}

bool TWPObjectEnv::GotoNext()
{
  return GotoNextWithTag(0, false, nullptr);
}

bool TWPObjectEnv::GotoNextWithTag(int tag, bool closing, const TList* tags)
{
  if (!FEngine->CPPar || !FEngine->CPLine)
    return false;
  // The code under the cursor is where the last move stopped: the scan starts after it.
  return GotoCode(FEngine->CPPar, FEngine->CPLine, FEngine->CPPosition + 1, true, tag, closing, tags, true);
}

bool TWPObjectEnv::GotoPrior()
{
  TParagraph* par = FEngine->CPPar;
  TLine* line = FEngine->CPLine;
  // Starts before the cursor, so the code under it is not found again.
  int pos = FEngine->CPPosition - 1;
  if (!par || !line)
    return false;
  if (pos < 0) {
    // The scan starts at the end of the previous line (of this or the previous paragraph).
    if (line->Prev) {
      line = line->Prev;
    } else if (par->Prev) {
      par = par->Prev;
      line = FEngine->Get_LastLine(par);
    } else {
      return false;
    }
    pos = INT_MAX;
  }
  // Going back stops at single objects only, while GotoNext stops at opening codes too.
  if (!ScanCodes(par, line, pos, false, [](const TLine* l, int i) { return l->Chars[i] == 1; }))
    return false;
  FEngine->CPPar = par;
  FEngine->CPLine = line;
  FEngine->CPPosition = pos;
  FEngine->GetCharAttr();
  return true;
}

void TWPObjectEnv::MoveToObject(TWPObject* obj)
{
  // Nothing to search if the cursor is already on one of the object's codes.
  if (!obj || GetAtCP() == obj)
    return;
  if (const int number = FEngine->ObjReferenceList.FindReference(obj))
    GotoWithTag(number, false, nullptr);
}

bool TWPObjectEnv::GotoObject(TWPObject* obj)
{
  MoveToObject(obj);
  // Judged by where the cursor ended up, not by the search; null gives false.
  return obj && GetAtCP() == obj;
}

// ---------------------------------------------------------------------------------------------
// Deleting.

void TWPObjectEnv::DeleteSelected()
{
  TTextObj* selected = FEngine->SelectedTextObj;
  if (!selected)
    return;
  // Deselected first, so that nothing still points to the entry when DeleteObject may free it.
  FEngine->SelectTextObject(nullptr);
  DeleteObject(selected);
  FEngine->ReformatVisible();
}

void TWPObjectEnv::DeleteAllInPar()
{
  TParagraph* par = FEngine->CPPar;
  if (!par)
    return;
  // Codes are marked first and removed in one go, since deleting inside the loops would shift the
  // characters and change the lines being walked.
  bool any = false;
  for (TLine* line = par->FirstLine; line; line = line->Next)
    for (int i = 0; i < line->Length; ++i)
      if (IsObjectCode(line, i)) {
        line->Attrs[i].Style.Include(afsDelete);
        any = true;
      }
  if (!any)
    return;
  FEngine->DeleteMarkedChar(par);
  FEngine->ReformatText(true);
}

void TWPObjectEnv::Delete(TWPObject* obj)
{
  DeleteObject(TextObjectForObj(obj));
}

void TWPObjectEnv::DeleteObject(TTextObj* obj)
{
  const int number = obj ? FEngine->ObjReferenceList.FindReference(obj) : 0;
  if (number == 0)
    return;
  // The level spans all paragraphs, so one undo brings back every code of the object.
  TUndoLevel level(*FEngine);
  HideFrame();
  if (FEngine->SelectedTextObj == obj)
    FEngine->SelectTextObject(nullptr);
  // Every code of the entry goes: single objects and both codes of a pair.
  const int countBefore = FEngine->ObjReferenceList.Find(number)->RefCount;
  // The codes are counted to tell their references from those of undo records. One code and a
  // count of 1 drop to 0 without an undo record, and the entry is deleted. With a record the count
  // is 1 again, above 1 - 1 = 0, and the entry is withdrawn.
  int codes = 0;
  for (TParagraph* par = FEngine->FirstPar(); par; par = par->Next) {
    bool inPar = false;
    for (TLine* line = par->FirstLine; line; line = line->Next)
      for (int i = 0; i < line->Length; ++i)
        if (IsObjectCode(line, i) && static_cast<int>(line->Attrs[i].Reference) == number) {
          line->Attrs[i].Style.Include(afsDelete);
          inPar = true;
          ++codes;
        }
    // Paragraphs without a code of this entry are not touched and get no undo record.
    if (inPar)
      FEngine->DeleteMarkedChar(par);
  }
  // DeleteMarkedChar releases one count per code and each undo record of a paragraph takes one per
  // code it saved: an entry an undo record still refers to stays in the list, so Undo finds its
  // object again (freeing it here lost the object on Undo, and with it the next save).
  // Kept, it is no longer one of the text's objects (counted, found by number or name) until
  // Undo puts a code of it back.
  if (FEngine->ObjReferenceList.Find(number)->RefCount <= countBefore - codes)
    FEngine->ObjReferenceList.Delete(number);
  else
    FWithdrawn[number] = FEngine->WorkOnTextID();
  if (codes > 0)
    FEngine->ReformatText(true);
}

void TWPObjectEnv::CheckAllObjects()
{
  TRestoreOnExit<bool> zoom(FEngine->ZoomUpdating, true);
  // CheckObjectProperties answering false ends all the loops through this flag, as asking for the
  // other objects would bring the same answer.
  bool hooked = true;
  for (TParagraph* par = FEngine->FirstPar(); par && hooked; par = par->Next)
    for (TLine* line = par->FirstLine; line && hooked; line = line->Next)
      for (int i = 0; i < line->Length && hooked; ++i) {
        // Only single objects are checked; the opening and closing codes of pairs are skipped.
        if (!IsObjectCode(line, i) || line->Chars[i] != 1)
          continue;
        TTextObj* entry = TextObjectGet(static_cast<int>(line->Attrs[i].Reference));
        if (!entry || !dynamic_cast<TWPObject*>(entry->Obj))
          continue;
        // The cursor is put on the object before the handler is called, so the handler can read
        // its place from the engine.
        FEngine->CPPar = par;
        FEngine->CPLine = line;
        FEngine->CPPosition = i;
        TWPObjectBase* object = entry->Obj;
        bool callAgain = false;
        hooked = FEngine->OwnerControl().CheckObjectProperties(object, callAgain);
        if (!hooked)
          break;
        if (object != entry->Obj) {
          // The handler took the old object; a cleared one leaves a blank without reference.
          entry->Obj = object;
          if (!object) {
            line->Chars[i] = ' ';
            line->Attrs[i].Style.Exclude(afsIsObject);
            line->Attrs[i].Reference = 0;
            par->Prop.Include(paprMustReformat);
            continue;
          }
        }
        // With callAgain the object stays unchecked and can be offered to the handler again.
        object->PropertiesChecked = !callAgain;
      }
  // The loop has moved the cursor from object to object, so it ends at a defined place, the start
  // of the text.
  FEngine->CPPar = FEngine->FirstPar();
  FEngine->CPLine = FEngine->CPPar ? FEngine->CPPar->FirstLine : nullptr;
  FEngine->CPPosition = 0;
}

void TWPObjectEnv::HideAll()
{
  for (TWPListItem* item = FEngine->ObjReferenceList.FirstItem(); item; item = item->Next)
    if (auto* object = dynamic_cast<TWPObject*>(static_cast<TWPObjRefItem*>(item)->Data.Obj))
      if (object->GetEditing())
        object->Hide();
}

// ---------------------------------------------------------------------------------------------
// Frame.

void TWPObjectEnv::SetWindowsActive(bool active)
{
  // Set before HideAll, so anything reacting to the hiding already sees the new state.
  FEngine->ObjectWindowsOn = active;
  HideAll();
  FEngine->OwnerControl().Invalidate();
}

bool TWPObjectEnv::GetWindowsActive() const
{
  return FEngine->ObjectWindowsOn;
}

void TWPObjectEnv::ShowFrame(TTextObj* obj)
{
  // The frame of another object is taken away first. DrawFrame sets the handles only while the
  // frame is hidden, so the new object would otherwise keep the old ones.
  if (FEngine->SelectedTextObj && FEngine->SelectedTextObj != obj)
    HideFrame();
  if (!obj) {
    FEngine->SelectedTextObj = nullptr;
    FEngine->SelectedObject = nullptr;
    HideFrame();
    return;
  }
  // Both selection fields change together, here and when clearing; DrawFrame reads the entry from
  // them.
  FEngine->SelectedTextObj = obj;
  FEngine->SelectedObject = obj->Obj;
  DrawFrame();
}

void TWPObjectEnv::HideFrame()
{
  // The object is detached before hiding, so the frame keeps no pointer to an entry that may be
  // deleted next.
  FFrame->SetFrameObject(nullptr, nullptr);
  FFrame->HideFrame();
  FFrameShown = false;
}

void TWPObjectEnv::UpdateFrame()
{
  // Read first, because HideFrame clears it. Hiding and showing again makes DrawFrame choose the
  // handles anew.
  TTextObj* shown = FFrame->FrameTextObject();
  HideFrame();
  if (shown)
    ShowFrame(shown);
}

void TWPObjectEnv::DrawFrame()
{
  TTextObj* entry = FEngine->SelectedTextObj;
  // While suspended, for instance, the frame is neither moved nor shown, but one already on screen
  // stays as it is.
  if (FrameSuspended || FEngine->IsPrinting() || FEngine->ViewOptions.Contains(wpHideObjectFrame) || !entry)
    return;
  auto* object = dynamic_cast<TWPObject*>(entry->Obj);
  FFrame->SetFrameObject(entry, object);
  if (object) {
    object->TextObj = entry;
    // The position below is read from the object's screen bounds, so they are brought up to date
    // first.
    FEngine->UpdateObjectBoundScreen(object);
  }
  // Handles are chosen when the frame appears, not during a drag, where the one being held could
  // vanish.
  if (!FFrame->FrameVisible() && !FFrame->Dragging()) {
    TWPObjectEnvIcons icons;
    const TWPEditOptions& options = FEngine->EditOptions;
    if (!dynamic_cast<TWPObjectField*>(object)) {
      // An object that uses the page width gets no handle that would change its width, and so no
      // corners either. A field gets no handles at all.
      const bool pageWidth = object && object->UsePageWidth;
      if (options.Contains(wpObjectResizingWidth) && !pageWidth)
        icons += WPWidthIcons;
      if (options.Contains(wpObjectResizingHeight))
        icons += WPHeightIcons;
      if (options.Contains(wpObjectResizingKeepRatio) && !pageWidth)
        icons += WPCornerIcons;
    }
    FFrame->SetIcons(icons);
  }
  FFrame->ShowFrame();
  FFrameShown = true;
  // During a drag the pointer decides the bounds. Otherwise the frame surrounds the object by its
  // margin: left 50 and right 90 with margin 4 give 46 and 94.
  if (!FFrame->Dragging() && object) {
    const int margin = FFrame->Margin();
    const TRect b = object->Bounds;
    FFrame->SetFrameBounds(Rect(b.Left - margin, b.Top - margin, b.Right + margin, b.Bottom + margin));
  }
}

void TWPObjectEnv::ScrollFrame(int dx, int dy)
{
  // A dragged frame follows the pointer and corrects its own place after scrolling, so it must not
  // be shifted a second time here.
  if (!FFrame->FrameVisible() || FFrame->Dragging())
    return;
  const TRect b = FFrame->FrameBounds();
  FFrame->SetFrameBounds(Rect(b.Left + dx, b.Top + dy, b.Right + dx, b.Bottom + dy));
}

void TWPObjectEnv::MoveObjectToXY(TTextObj* textObject, int x, int y)
{
  // Without a handler the request is dropped and the object stays where it is.
  if (OnMoveObjectToXY)
    OnMoveObjectToXY(textObject, x, y);
}

void TWPObjectEnv::MoveObjectTo(TTextObj* textObject, TParagraph* par, int offset)
{
  if (OnMoveObjectTo)
    OnMoveObjectTo(textObject, par, offset);
}

void TWPObjectEnv::TextObjectEdit(TTextObj* textObject, bool editing, TWPObject* object)
{
  if (OnTextObjectEdit)
    OnTextObjectEdit(textObject, editing, object);
}

}  // namespace ampwise
