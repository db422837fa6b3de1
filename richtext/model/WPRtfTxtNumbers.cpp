// Adding and finding numbering styles by their values.
#include "richtext/model/WPRtfTxt.h"

namespace ampwise {

int TWPRTFNumberingStyleCollection::AddNumberStyle(TWPNumberStyle style, const AnsiString& textB,
                                                   const AnsiString& textA, const AnsiString& font, int indent,
                                                   int size, bool usePrev, int group, int level)
{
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
