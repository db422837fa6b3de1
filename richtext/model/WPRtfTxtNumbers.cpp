// Adding and finding numbering styles by their values.
#include "richtext/model/WPRtfTxt.h"

#include "platform/graphics/Canvas.h"

namespace ampwise {

// Numbering styles are copied, described, drawn and looked up by their values. The collection
// searches linearly and takes the first match; its two add methods call AddStyle only when nothing
// fits, so asking twice for the same values yields one style. AddNumberStyle hands back the
// style's Number, the other lookups a pointer. Styles with a nonzero Group form an outline of
// levels 1 to 9, which DisplayName reads through the collection's shared GroupArray.
void TWPRTFNumberingStyle::Assign(const TPersistent* source)
{
  auto* style = dynamic_cast<const TWPRTFNumberingStyle*>(source);
  if (!style) {
    TCollectionItem::Assign(source);
    return;
  }
  Number = style->Number;
  TextB = style->TextB;
  TextA = style->TextA;
  Font = style->Font;
  Size = style->Size;
  Style = style->Style;
  Indent = style->Indent;
  UsePrev = style->UsePrev;
  Group = style->Group;
  Locked = style->Locked;
  LevelInGroup = style->LevelInGroup;
  // The list level's hanging indent is copied too: the reader fills it, the writer writes it into
  // the list table and the layout places the number by it, so a copy without it loses data.
  IndentLeft = style->IndentLeft;
  IndentFirst = style->IndentFirst;
}

AnsiString TWPRTFNumberingStyle::DisplayName() const
{
  const bool locked = (Locked & 1) != 0;
  AnsiString name = IntToStr(Number) + (locked ? "= " : "  ") + "\"" + GetNumberString(1) + "\"";
  AnsiString note;
  if (Number < 20)
    note += "reserved number ";
  auto* styles = dynamic_cast<TWPRTFNumberingStyleCollection*>(Collection());
  if (Group != 0 && styles) {
    // GroupArray is refilled for this style's group on each call, so what it held for another
    // group is gone afterwards.
    styles->InitGroupArray(Group);
    name += " <in group " + IntToStr(Group) + "> ";
    for (TWPRTFNumberingStyle* level : styles->GroupArray)
      if (level)
        name += " " + level->GetNumberString(1);
    // Levels count from 1 and array slots from 0, so level 3 must sit in slot 2. The range test
    // comes first because level 0 would otherwise index slot -1.
    if (LevelInGroup < 1 || LevelInGroup > 9 || styles->GroupArray[static_cast<size_t>(LevelInGroup - 1)] != this)
      note += "not used, level=" + IntToStr(LevelInGroup) + " ";
  }
  if (!locked)
    note += "not locked";
  if (!note.empty())
    name += "  <" + note + ">";
  return name;
}

void TWPRTFNumberingStyle::DrawTo(TCanvas* canvas, int number, int x, int y, int) const
{
  if (!canvas)
    return;
  if (!Font.empty())
    canvas->Font().SetName(Font);
  if (Size != 0)
    canvas->Font().SetSize(Size);
  canvas->TextOut(x, y, GetNumberString(number));
}

int TWPRTFNumberingStyleCollection::AddNumberStyle(TWPNumberStyle style, const AnsiString& textB,
                                                   const AnsiString& textA, const AnsiString& font, int indent,
                                                   int size, bool usePrev, int group, int level)
{
  // An indent or size of 0 or less matches any style, so the one returned may have another indent
  // than the default. The font name is compared without regard to case, the two texts exactly.
  for (int i = 0; i < Count(); ++i) {
    TWPRTFNumberingStyle* s = GetItem(i);
    if (s->Style == style && s->UsePrev == usePrev && s->Group == group && s->LevelInGroup == level &&
        (indent <= 0 || s->Indent == indent) && (size <= 0 || s->Size == size) && s->TextA == textA &&
        s->TextB == textB && SameText(s->Font, font))
      return s->Number;
  }
  TWPRTFNumberingStyle* s = AddStyle();
  s->Style = style;
  s->TextB = textB;
  s->TextA = textA;
  s->Font = font;
  if (indent > 0)
    s->Indent = indent;
  if (size > 0)
    s->Size = size;
  s->UsePrev = usePrev;
  s->Group = group;
  s->LevelInGroup = level;
  return s->Number;
}

TWPRTFNumberingStyle* TWPRTFNumberingStyleCollection::AddOutlineStyle(int group, int level)
{
  // Level 0 and level 12 both become level 9, and the search below uses the corrected value.
  if (level < 1 || level > 9)
    level = 9;
  if (group <= 0)
    return nullptr;
  for (int i = 0; i < Count(); ++i) {
    TWPRTFNumberingStyle* s = GetItem(i);
    if (s->Group == group && s->LevelInGroup == level)
      return s;
  }
  TWPRTFNumberingStyle* s = AddStyle();
  s->Group = group;
  s->LevelInGroup = level;
  return s;
}

TWPRTFNumberingStyle* TWPRTFNumberingStyleCollection::FindBasicStyle(TWPNumberStyle style, int group) const
{
  for (int i = 0; i < Count(); ++i) {
    TWPRTFNumberingStyle* s = GetItem(i);
    if (s->Style == style && s->Group == group)
      return s;
  }
  return nullptr;
}

}  // namespace ampwise
