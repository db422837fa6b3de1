// Merge input: paragraphs and characters of another document appended to the end of the engine's
// text with their lines laid out while they arrive, instead of a reformat afterwards.
#include <algorithm>
#include <climits>
#include <cstdint>

#include "platform/core/SysUtils.h"
#include "richtext/engine/WpRtfInp.h"
#include "richtext/model/WPObj.h"

namespace ampwise {

namespace {

// The last paragraph of the text, searched from the cursor paragraph (merge input keeps the cursor
// on the paragraph it fills, so this is normally no walk at all).
TParagraph* LastParagraph(TWPRTFText& text)
{
  TParagraph* par = text.CPPar ? text.CPPar : text.FirstPar();
  while (par && par->Next)
    par = par->Next;
  return par;
}

TLine* LastLine(TWPRTFText& text, TParagraph* par)
{
  TLine* line = text.CPPar == par && text.CPLine ? text.CPLine : par->FirstLine;
  while (line && line->Next)
    line = line->Next;
  return line;
}

// A new empty line after `line` that the laid-out characters go on with: no height yet, on the
// same page, just below it.
TLine* StartLine(TWPRTFText& text, TLine* line)
{
  TLine* created = line;
  text.NewLine(created, 26);
  created->Height = 0;
  created->Base = 0;
  created->Page = line->Page;
  created->Top = static_cast<int32_t>(std::min<int64_t>(static_cast<int64_t>(line->Top) + line->Height, INT32_MAX));
  return created;
}

bool IsObjectCode(const TAttr& attr, char c)
{
  return attr.Style.Contains(afsIsObject) && c >= 1 && c <= 3;
}

int ClampInt(int64_t value)
{
  return static_cast<int>(std::clamp<int64_t>(value, INT_MIN, INT_MAX));
}

}  // namespace

void TWPRTFTextInput::mrgInputParagraph(TWPRTFTextMergeParam& param, TParagraph* source, TWPRTFText* sourceText,
                                        bool& pageBreak, bool newParagraph, const TParagraphProperty* props)
{
  if (!source)
    return;
  TWPRTFText* from = sourceText ? sourceText : this;

  // 1., 2. The cursor goes to the end; a new paragraph or the last one is filled.
  TParagraph* target = LastParagraph(*this);
  TLine* last = LastLine(*this, target);
  bool hadNewPage = target->Prop.Contains(paprNewPage);
  if (newParagraph && !MergeFirstParOpen) {
    // A new paragraph does not take over the page break of the one before it.
    NewParagraph(target, 60);
    hadNewPage = false;
    target->FirstLine->Page = last->Page;
    target->FirstLine->Top = ClampInt(static_cast<int64_t>(last->Top) + last->Height);
    last = target->FirstLine;
  }
  MergeFirstParOpen = false;
  CPPar = target;
  CPLine = last;
  CPPosition = last->Length;

  // 4. first: the end attribute is kept in this text's font and colour numbers.
  CreateMapTables(from);
  auto mapColor = [this](uint8_t color) { return Use256Colors ? ColorMap[color] : color; };

  // 3. Paragraph values. The end attribute's font and colours are mapped into this text's tables:
  // copied raw they would name another font or colour here.
  target->EndAttr = source->EndAttr;
  target->EndAttr.Font = static_cast<uint8_t>(FontMap[source->EndAttr.Font]);
  target->EndAttr.Color = mapColor(source->EndAttr.Color);
  target->EndAttr.Background = mapColor(source->EndAttr.Background);
  target->Prop = source->Prop;
  target->Align = source->Align;
  target->IndentFirst = source->IndentFirst;
  target->IndentLeft = source->IndentLeft;
  target->IndentRight = source->IndentRight;
  target->SpaceBefore = source->SpaceBefore;
  target->SpaceAfter = source->SpaceAfter;
  target->SpaceBetween = source->SpaceBetween;
  target->Color = mapColor(source->Color);
  target->Shading = source->Shading;
  target->Border = source->Border;
  for (uint8_t& color : target->Border.Colors)
    color = mapColor(color);
  if (from == this)
    target->StyleNr = source->StyleNr;
  else
    target->StyleNr = source->StyleNr > 0 ? GetStyleNrForName(from->GetStyleNameForNr(source->StyleNr)) : 0;
  target->NumberStyle = 0;
  target->NumberLevel = 0;
  if (from == this) {
    target->NumberStyle = source->NumberStyle;
    target->NumberLevel = source->NumberLevel;
  } else if (TWPRTFNumberingStyle* style = from->NumberStyles().FindParNumberStyle(source)) {
    target->NumberStyle = static_cast<int16_t>(NumberStyles().AddNumberStyle(style->Style, style->TextB, style->TextA,
                                                                              style->Font, style->Indent, style->Size,
                                                                              style->UsePrev, style->Group,
                                                                              style->LevelInGroup));
    target->NumberLevel = source->NumberLevel;
  }
  target->Prop.Exclude(paprNewPage);
  target->Prop.Include(paprMustReformat);
  if (MergeIgnoreParLines)
    target->Prop.Include(paprIgnoreParagraphLines);
  MergeIgnoreParLines = false;

  // 4. The tab selection through the tab map; stops mapped outside the 64 are dropped.
  uint64_t tabs = 0;
  for (int i = 0; i < WPTabCount && i < 64; ++i) {
    const int mapped = TabMap[static_cast<size_t>(i)];
    if ((source->TabBits & (uint64_t{1} << i)) && mapped >= 0 && mapped < 64)
      tabs |= uint64_t{1} << mapped;
  }
  target->TabBits = tabs;

  // 5. The first line takes the end attribute's metrics.
  if (target->EndAttr.Size != 0)
    SetGlobalVar(&target->EndAttr);
  target->FirstLine->Height = WPSaturate16(CurrentFontHeight);
  target->FirstLine->Base = WPSaturate16(CurrentFontBase);
  if (props && props->Options.Contains(ppoEnabled))
    ApplyPProp(target, *props);

  // 6. A pending page break.
  if (pageBreak || hadNewPage) {
    target->Prop.Include(paprNewPage);
    pageBreak = false;
  }

  // 7. A cell: each run of a source table's cells refers to one copy of that table here.
  if (WPIsCell(source)) {
    const int number = static_cast<int>(source->Cell->TableNr);
    if (number != MergeSourceTableNr) {
      MergeSourceTableNr = number;
      if (from == this) {
        MergeTargetTableNr = number;
      } else {
        TWPListItem* item = from->TableList.Find(number);
        MergeTargetTableNr = item ? TableList.AppendCopy(item) : 0;
      }
    }
    TWPCell* cell = GetParObjectTable(target);
    WPCopyCelldef(*source->Cell, *cell);
    cell->TableNr = static_cast<uint32_t>(MergeTargetTableNr);
  } else {
    MergeSourceTableNr = -1;
  }

  // 8. The room of the paragraph, measured as the line breaker measures a first line.
  param.X = 0;
  param.NewLine = false;
  const int areaLeft = ParBorderLeft(target, false);
  const int areaRight = ParBorderRight(target, false);
  const int space = BorderSpace;
  if (areaRight == INT_MAX) {
    param.AvailableWidth = INT_MAX / 2;
  } else {
    const int64_t left = static_cast<int64_t>(areaLeft) + GetNumberExtra(target, target->FirstLine) +
                         GetLeftIndent(target, target->FirstLine) + ParBorderPicExtra(target, target->FirstLine);
    const int64_t right = static_cast<int64_t>(areaRight) - GetRightIndent(target);
    int64_t width = right - left - 2 * static_cast<int64_t>(space);
    if (target->Prop.Contains(paprIsTable))
      width -= ScreenToTwip(2);
    param.AvailableWidth = width < 1 ? 16 : ClampInt(width);
  }
}

bool TWPRTFTextInput::mrgCheckSize(TWPRTFText* sourceText, TWPRTFTextMergeParam& param, const TAttr& attr, char c,
                                   int usedHeight, int availableHeight, TLine* line, TParagraph* par, int pos,
                                   const char* word)
{
  TWPRTFText* from = sourceText ? sourceText : this;

  // 1. The attribute's font is selected when it differs from the one cached, or when something
  // else made another font current meanwhile.
  const TWPFontMetrics* current = CurrentMetrics();
  const bool selected = current && !current->Modified && current->Font == attr.Font &&
                        current->Size == (attr.Size ? attr.Size : DefaultFontSize) &&
                        current->Style == (attr.Style.ToBits() & WPMetricStyleMask) &&
                        current->ResX == Header().LayoutResX;
  if (!selected || param.Attr.Style != attr.Style || param.Attr.Font != attr.Font || param.Attr.Size != attr.Size) {
    TAttr select = attr;
    SetGlobalVar(&select);
    param.Attr = attr;
  }
  const TWPFontMetrics* metrics = CurrentMetrics();
  auto widthOf = [metrics](char ch) { return metrics ? metrics->Widths[static_cast<unsigned char>(ch)] : 0; };

  // 2. The character's size.
  if (IsObjectCode(attr, c)) {
    const TTextObj* ref = from->ObjReferenceList.GetItemReference(static_cast<int>(attr.Reference));
    param.Width = ref ? LayoutX(ref->Width) : 0;
    param.Height = ref ? LayoutY(ref->Height) : 0;
    param.Ascent = param.Height;
  } else {
    param.Width = widthOf(c);
    param.Height = CurrentFontHeight;
    param.Ascent = CurrentFontBase;
  }

  // 4. A tab reaches the next tab position; only a left tab takes room here.
  if (c == '\t' && par) {
    if (par->Align == paralCenter || par->Align == paralRight) {
      param.Width = widthOf(' ');
    } else {
      const bool firstLine = line && line == par->FirstLine;
      const int x = ClampInt(static_cast<int64_t>(param.X) + (firstLine ? GetNumberExtra(par, line) : 0) +
                             GetLeftIndent(par, firstLine ? line : nullptr));
      const int target = GetNextTabPos(par, line, pos, x);
      param.Width = LastTabKind == tkLeft ? std::max(0, target - x) : 0;
    }
  }

  // 3. A word is kept together: its width and room for one more letter.
  int64_t wordWidth = param.Width;
  if (word && static_cast<unsigned char>(word[0]) > 32 && c != '\t') {
    wordWidth = widthOf('A');
    for (const char* p = word; static_cast<unsigned char>(*p) > 32; ++p)
      wordWidth += widthOf(*p);
  }

  // 5. The height decides first, then the width.
  const int lineHeight = line ? line->Height : 0;
  const int64_t used = usedHeight;
  if (used + std::max(lineHeight, param.Height) > availableHeight)
    return false;
  if (wordWidth + param.X < param.AvailableWidth || (par && par->Prop.Contains(paprNoWordWrap)))
    return true;
  if (used + lineHeight + param.Height > availableHeight)
    return false;
  param.NewLine = true;
  return true;
}

void TWPRTFTextInput::mrgInputChar(TWPRTFText* sourceText, TWPRTFTextMergeParam& param, const TAttr& attr, char c)
{
  if (c == 0)
    return;
  TWPRTFText* from = sourceText ? sourceText : this;
  TParagraph* par = LastParagraph(*this);
  TLine* line = LastLine(*this, par);

  // 1. A new line when one was asked for and the last one holds characters.
  if (param.NewLine) {
    if (line->Length > 0) {
      line = StartLine(*this, line);
      param.X = 0;
    }
    param.NewLine = false;
  }
  // 2. Room for the character; a line as long as a line may grow goes on in a new one.
  if (line->Capacity - line->Length < 6) {
    const int grown = line->Capacity + 30;
    if (grown > WPMaxLineCapacity - 1) {
      line = StartLine(*this, line);
      param.X = 0;
    } else if (!ReAllocLine(line, grown)) {
      throw EOutOfMemory("Out of memory");
    }
  }
  const int pos = line->Length;
  TAttr stored = attr;

  // 3. An object character refers to an entry of this text's object reference list.
  if (IsObjectCode(attr, c) && from != this) {
    int number = 0;
    TWPListItem* item = from->ObjReferenceList.Find(static_cast<int>(attr.Reference));
    TTextObj* ref = item ? &static_cast<TWPObjRefItem*>(item)->Data : nullptr;
    auto* object = ref ? dynamic_cast<TWPObject*>(ref->Obj) : nullptr;
    if (ref && (ref->Typ == wpotCode || !object)) {
      // A code pair's closing character refers to the copy its opening character made.
      if (c == 3)
        for (TWPListItem* it = ObjReferenceList.LastItem(); it && number == 0; it = it->Prev)
          if (it->Source == item)
            number = it->Number;
      if (number == 0)
        number = ObjReferenceList.AppendCopy(item);
    } else if (object) {
      // An object of this text with the same name is shared; else the source object is copied.
      TWPObject* use = nullptr;
      if (!object->ObjName.empty())
        for (TWPListItem* it = ObjReferenceList.FirstItem(); it && !use; it = it->Next) {
          auto* candidate = dynamic_cast<TWPObject*>(static_cast<TWPObjRefItem*>(it)->Data.Obj);
          if (candidate && SameText(candidate->ObjName, object->ObjName))
            use = candidate;
        }
      const bool copied = use == nullptr;
      if (copied) {
        use = object->CreateCopy(nullptr);
        if (use) {
          use->RTFText = this;
          use->SetWidthTW(ref->Width);
          use->SetHeightTW(ref->Height);
        }
      }
      if (use) {
        TTextObj* added = ObjReferenceList.Add(use);
        *added = *ref;
        added->Obj = use;
        added->Painted = false;
        number = ObjReferenceList.Current()->Number;
        if (copied) {
          use->TextObj = added;
          use->Reference = number;
        }
        if (auto* field = dynamic_cast<TWPObjectField*>(use)) {
          field->Par = par;
          field->Line = line;
          field->CharCounter = pos;
          field->ListItem = added;
          // The field shows the page of its line while its text is computed.
          struct TPageRestore {
            int& Page;
            int Saved;
            ~TPageRestore() { Page = Saved; }
          } restore{CurrentPageNumber, CurrentPageNumber};
          CurrentPageNumber = line->Page;
          AnsiString text;
          field->GetFieldText(false, text);
          int twips = field->ContentsWidth();
          if (twips < 0) {
            param.Width = TextWidth(&attr, text);
            twips = MulDiv(param.Width, 1440, Header().LayoutResX > 0 ? Header().LayoutResX : 96);
          } else {
            param.Width = LayoutX(twips);
          }
          added->Width = twips;
          par->Prop.Include(paprHasFields);
        }
      }
    }
    stored.Reference = static_cast<uint32_t>(number);
    if (number == 0)
      stored.Style.Exclude(afsIsObject);
  }

  // 4. The character with its measured size.
  stored.Width = WPSaturate16(param.Width);
  stored.Base = WPSaturate16(param.Ascent);
  stored.Height = WPSaturate16(param.Height);
  param.X = ClampInt(static_cast<int64_t>(param.X) + param.Width);
  line->Chars[pos] = c;
  if (line->Attrs)
    line->Attrs[pos] = stored;
  line->Length = static_cast<uint16_t>(pos + 1);
  line->Chars[pos + 1] = 0;

  // 5. The line is as high as its tallest character.
  if (pos == 0 || param.Height > line->Height) {
    line->Height = stored.Height;
    line->Base = stored.Base;
  }
  // 6. A soft line break ends the line.
  if (c == 10)
    param.NewLine = true;
  CPPar = par;
  CPLine = line;
  CPPosition = line->Length;
}

int TWPRTFTextInput::mrgExtraSpace()
{
  int zero = 0, extra = 0;
  CalcParExtraSpace(CPPar, zero, extra);
  return extra;
}

}  // namespace ampwise
