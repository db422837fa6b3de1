// Extra data kept with a document and the name=value list.
#include "richtext/model/WPRtfTxt.h"

#include <algorithm>

namespace ampwise {

// ---------------------------------------------------------------------------------------------
// Extra data items

void TWPRTFExtraDataItem::Assign(const TPersistent* source)
{
  // The cast gives null for a null source as well as for an object of another class, so both end
  // in the base Assign.
  auto* item = dynamic_cast<const TWPRTFExtraDataItem*>(source);
  if (!item) {
    TCollectionItem::Assign(source);
    return;
  }
  // Without this exit the Clear below would empty the very data that is to be copied.
  if (item == this)
    return;
  Name = item->Name;
  Text = item->Text;
  Mode = item->Mode;
  Options = item->Options;
  SubType = item->SubType;
  // SetData writes behind what FData already holds, so the old bytes must go first. An item whose
  // mode is not wpxData ends up without data.
  FData->Clear();
  if (Mode == wpxData)
    SetData(item->GetData());
}

// Rewinds the source and copies its full size, so the position it arrives with does not matter. A
// null source just empties FData.
void TWPRTFExtraDataItem::SetData(TStream* source)
{
  if (!source) {
    FData->Clear();
    return;
  }
  if (source == FData.get())
    return;
  source->Seek(0, TSeekOrigin::soBeginning);
  FData->Seek(0, TSeekOrigin::soEnd);
  FData->CopyFrom(*source, source->Size());
}

AnsiString TWPRTFExtraDataItem::GetDisplayName() const
{
  if (Mode == wpxText && !Text.empty())
    return Name + "= \"" + Text + "\"";
  if (Mode == wpxData && FData->Size() > 0)
    return Name + " (" + IntToStr(FData->Size()) + " Bytes)";
  return Name + " <empty>";
}

// Writes the magic, the byte count and then the bytes, the order in which LoadFromStream reads
// them. An item of another mode or without bytes writes nothing at all, not even the magic.
void TWPRTFExtraDataItem::SaveToStream(TStream* stream) const
{
  const int64_t size = FData->Size();
  if (Mode != wpxData || size < 1)
    return;
  stream->WriteU32(WPExtraDataMagic);
  stream->WriteU32(static_cast<uint32_t>(size));
  stream->WriteBuffer(FData->Memory(), size);
}

// FData is emptied first, so each early return leaves the item without data. Mode stays as it is,
// and bytes already read are not put back: after a wrong magic the stream stands four bytes
// further on.
void TWPRTFExtraDataItem::LoadFromStream(TStream* stream)
{
  FData->Clear();
  uint8_t head[4];
  if (stream->Read(head, 4) < 4)
    return;
  // Puts the number together low byte first: 01 02 00 00 gives 1 + 2 * 256 = 513. The fourth byte
  // is cast because a shift into the top bit would not fit an int.
  const uint32_t magic = head[0] | (head[1] << 8) | (head[2] << 16) | (static_cast<uint32_t>(head[3]) << 24);
  if (magic != WPExtraDataMagic)
    return;
  if (stream->Read(head, 4) < 4)
    return;
  const uint32_t length = head[0] | (head[1] << 8) | (head[2] << 16) | (static_cast<uint32_t>(head[3]) << 24);
  // The length is checked against the bytes left before anything is sized.
  if (length < 1 || length > static_cast<uint32_t>(WPExtraDataMaxLength) || length > stream->Remaining())
    return;
  FData->SetSize(length);
  // A short read drops everything instead of keeping a block whose tail was never filled.
  if (stream->Read(FData->Memory(), length) < static_cast<int64_t>(length))
    FData->Clear();
  FData->Seek(0, TSeekOrigin::soBeginning);
}

bool TWPRTFExtraDataItem::IsStandardRTFInfo() const
{
  // Just the first ten predefined names count; the second bound keeps the loop inside a shorter
  // table.
  for (size_t i = 0; i < 10 && i < WPPredefinedFields.size(); ++i)
    if (SameText(Name, WPPredefinedFields[i]))
      return true;
  return false;
}

// The mode is part of the key, so a text item and a data item may share a name without hiding each
// other.
TWPRTFExtraDataItem* TWPRTFExtraDataCollection::Find(const AnsiString& name, TWPRTFExtraDataMode mode) const
{
  for (int i = 0; i < Count(); ++i) {
    TWPRTFExtraDataItem* item = GetItem(i);
    if (item->Mode == mode && SameText(item->Name, name))
      return item;
  }
  return nullptr;
}

AnsiString TWPRTFExtraDataCollection::GetString(const AnsiString& name) const
{
  TWPRTFExtraDataItem* item = Find(name, wpxText);
  return item ? item->Text : AnsiString();
}

// An existing item stays in the collection even when it is given an empty value; an unknown name
// with an empty value adds nothing.
void TWPRTFExtraDataCollection::SetString(const AnsiString& name, const AnsiString& value)
{
  if (TWPRTFExtraDataItem* item = Find(name, wpxText)) {
    item->SetText(value);
  } else if (!value.empty()) {
    auto* added = static_cast<TWPRTFExtraDataItem*>(Add());
    added->Name = name;
    added->SetText(value);
  }
}

// Unlike SetString, this creates the item for an empty value too. With `append` the texts are
// joined without a separator, so "ab" and "c" give "abc".
void TWPRTFExtraDataCollection::AddString(const AnsiString& name, const AnsiString& value, bool append)
{
  if (TWPRTFExtraDataItem* item = Find(name, wpxText)) {
    item->SetText(append ? item->Text + value : value);
    return;
  }
  auto* added = static_cast<TWPRTFExtraDataItem*>(Add());
  added->Name = name;
  added->SetText(value);
}

// ---------------------------------------------------------------------------------------------
// Value list

namespace {

// The name part (before the first "="); `hasValue` tells whether there is one.
AnsiString NamePart(const AnsiString& line, bool& hasValue)
{
  // Splits at the first "=" alone, so a=b=c has the name a and the value b=c.
  const size_t eq = line.find('=');
  hasValue = eq != AnsiString::npos;
  return hasValue ? line.substr(0, eq) : line;
}

AnsiString ValuePart(const AnsiString& line)
{
  const size_t eq = line.find('=');
  return eq == AnsiString::npos ? AnsiString() : line.substr(eq + 1);
}

// An empty line is quoted too, so that it survives between separators.
bool NeedsQuotes(const AnsiString& line)
{
  if (line.empty())
    return true;
  for (char c : line) {
    const auto b = static_cast<unsigned char>(c);
    if ((b >= 1 && b <= 32) || c == '"' || c == ',' || c == ';')
      return true;
  }
  return false;
}

}  // namespace

// The first line with that name and a "=" wins. A missing name and an empty value look the same to
// the caller.
AnsiString TWPValueList::GetValue(const AnsiString& name) const
{
  for (int i = 0; i < Count(); ++i) {
    bool hasValue = false;
    const AnsiString line = Strings(i);
    if (SameText(NamePart(line, hasValue), name) && hasValue)
      return ValuePart(line);
  }
  return AnsiString();
}

// Changes the first matching line in place, with the caller's spelling of the name. An empty value
// deletes that line, or adds nothing if the name is unknown.
void TWPValueList::AddValue(const AnsiString& name, const AnsiString& value)
{
  for (int i = 0; i < Count(); ++i) {
    bool hasValue = false;
    if (SameText(NamePart(Strings(i), hasValue), name) && hasValue) {
      if (value.empty())
        Delete(i);
      else
        SetStrings(i, name + "=" + value);
      return;
    }
  }
  if (!value.empty())
    Add(name + "=" + value);
}

void TWPValueList::RemoveValue(const AnsiString& name)
{
  // Runs from the end because Delete moves the later lines down by one. Lines without "=" go too
  // if their whole text equals the name.
  for (int i = Count() - 1; i >= 0; --i) {
    bool hasValue = false;
    if (SameText(NamePart(Strings(i), hasValue), name))
      Delete(i);
  }
}

void TWPValueList::Merge(const TWPValueList* other)
{
  if (!other || other == this)
    return;
  for (int i = 0; i < other->Count(); ++i) {
    bool hasValue = false;
    const AnsiString line = other->Strings(i);
    // Going through AddValue lets the other list's value win, and a line with an empty value there
    // removes the entry here.
    AddValue(NamePart(line, hasValue), ValuePart(line));
  }
}

AnsiString TWPValueList::GetValueStr(int index) const
{
  if (index < 0 || index >= Count())
    return AnsiString();
  return ValuePart(Strings(index));
}

void TWPValueList::SetValueStr(int index, const AnsiString& value)
{
  if (index < 0 || index >= Count())
    return;
  bool hasValue = false;
  const AnsiString name = NamePart(Strings(index), hasValue);
  SetStrings(index, (hasValue ? name : AnsiString()) + "=" + value);
}

bool TWPValueList::Matching(int index, const AnsiString& name, AnsiString& value) const
{
  if (index < 0 || index >= Count())
    return false;
  bool hasValue = false;
  const AnsiString line = Strings(index);
  const AnsiString part = NamePart(line, hasValue);
  // A line without "=" counts as nameless, so it matches an empty `name` only. On a mismatch
  // `value` keeps what it held.
  if (!SameText(hasValue ? part : AnsiString(), name))
    return false;
  value = ValuePart(line);
  return true;
}

// Joins the lines so that SetSemiColonText can split them again: the lines a=1 and b=x y give
// a=1;"b=x y". Inside quotes each quote character is doubled.
AnsiString TWPValueList::GetSemiColonText() const
{
  AnsiString text;
  for (int i = 0; i < Count(); ++i) {
    if (i > 0)
      text += ';';
    const AnsiString line = Strings(i);
    if (!NeedsQuotes(line)) {
      text += line;
      continue;
    }
    text += '"';
    for (char c : line) {
      if (c == '"')
        text += '"';
      text += c;
    }
    text += '"';
  }
  return text;
}

void TWPValueList::SetSemiColonText(const AnsiString& text)
{
  BeginUpdate();
  try {
    Clear();
    // The text ends at its first zero byte.
    const size_t n = std::min(text.size(), text.find('\0'));
    size_t i = 0;
    auto blank = [&](size_t k) {
      const auto b = static_cast<unsigned char>(text[k]);
      return b >= 1 && b <= 32;
    };
    while (i < n && blank(i))
      ++i;
    // One pass reads one line. Blanks end an unquoted value just as ";" does, so a b gives two
    // lines. a;;b gives three, the middle one empty, while a ";" at the very end adds none.
    while (i < n) {
      AnsiString value;
      if (text[i] == '"') {
        ++i;
        while (i < n) {
          if (text[i] == '"') {
            // Two quotes in a row stand for one in the value; a single one closes it. If the
            // closing quote is missing, the rest of the text belongs to the value.
            if (i + 1 < n && text[i + 1] == '"') {
              value += '"';
              i += 2;
              continue;
            }
            ++i;
            break;
          }
          value += text[i++];
        }
      } else {
        while (i < n && static_cast<unsigned char>(text[i]) >= 33 && text[i] != ';')
          value += text[i++];
      }
      Add(value);
      while (i < n && blank(i))
        ++i;
      if (i < n && text[i] == ';') {
        ++i;
        while (i < n && blank(i))
          ++i;
      }
    }
  } catch (...) {
    // Pairs with BeginUpdate on the failure path, so the list does not stay locked in its update
    // state.
    EndUpdate();
    throw;
  }
  EndUpdate();
}

}  // namespace ampwise
