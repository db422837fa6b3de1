/*
 * Gives one place to read and change the character and paragraph attributes at the cursor of a
 * text engine. A typical setter writes its value into a pending record, adds a flag to a change
 * set and calls ApplyChanges, which waits while a BeginUpdate block is open. ApplyChanges hands
 * the pending records and flags to the engine, reformats and repaints if something changed, then
 * runs ParagraphUpdate and CharUpdate. Those two copy the cursor's state into the current records
 * that many getters read, clear the pending side, and refresh icons, toolbar, ruler and event
 * handlers. Border sides and tab stops are unpacked from the current paragraph on demand, with a
 * valid flag that ParagraphUpdate resets. Some setters, such as those for tabs, cells and the
 * numbering start, go straight to the engine or the paragraph and do not wait for EndUpdate.
 */
#include "richtext/editor/WPRichAttr.h"

#include <algorithm>
#include <cstdlib>

#include "platform/core/TypInfo.h"
#include "richtext/editor/WPEditClass.h"
#include "richtext/editor/WPRich.h"
#include "richtext/model/WPRtfIO.h"
#include "richtext/model/WPRtfTxt.h"

namespace ampwise {

namespace {

// The character styles that only format text. Everything else marks what a character is (an
// object, field, link, footnote, bookmark, code, hidden or protected text) and must survive a reset
// of the formatting.
constexpr WrtStyle FormattingStyles{afsBold,           afsItalic,          afsUnderline,         afsStrikeOut,
                                    afsSuper,          afsSub,             afsParStyleBold,      afsParStyleItalic,
                                    afsParStyleUnderline, afsParStyleFont, afsParStyleSize,      afsParStyleColor,
                                    afsParStyleBGColor, afsMisSpelled,     afsWasChecked,        afsHyphen};

// Saturates instead of wrapping: 40000 is stored as 32767, where a plain cast would turn it into a
// negative measure.
int16_t To16(int value) { return static_cast<int16_t>(std::clamp(value, -32768, 32767)); }
// Keeps the low eight bits without a range check, so 256 becomes 0 and -1 becomes 255. Callers
// must pass values that fit a byte.
uint8_t ToByte(int value) { return static_cast<uint8_t>(value); }

// The attribute of the character at the cursor; the engine's current attribute at a line's end.
const TAttr& CursorCharAttr(const TWPRTFTextInput& engine)
{
  const TLine* line = engine.CPLine;
  // A position equal to Length is the line's end and has no character of its own, so it takes the
  // fallback below.
  if (line && line->Attrs && engine.CPPosition >= 0 && engine.CPPosition < line->Length)
    return line->Attrs[engine.CPPosition];
  return engine.ActAttr;
}

// Whether the cursor paragraph still looks as the copy taken of it: indents, spacing, numbering,
// colour, shading, alignment, style, ID, tabs, borders, the property bits 0-15 and the vertical
// alignment (which VertAlignment reads from the copy).
bool SameParagraphLook(const TParagraph& a, const TParagraph& b)
{
  // ParagraphUpdate returns early when this yields true. A field missing from the comparison would
  // therefore go unnoticed unless an update is forced, and getters reading FCurrentPar would keep
  // its old value.
  return a.IndentFirst == b.IndentFirst && a.IndentLeft == b.IndentLeft && a.IndentRight == b.IndentRight &&
         a.SpaceBefore == b.SpaceBefore && a.SpaceAfter == b.SpaceAfter && a.SpaceBetween == b.SpaceBetween &&
         a.NumberStyle == b.NumberStyle && a.NumberStart == b.NumberStart && a.NumberLevel == b.NumberLevel &&
         a.Color == b.Color && a.Shading == b.Shading && a.Align == b.Align && a.StyleNr == b.StyleNr &&
         a.ParID == b.ParID && a.TabBits == b.TabBits && a.Border.Lines == b.Border.Lines &&
         a.Border.Width == b.Border.Width && std::equal(a.Border.Colors, a.Border.Colors + 4, b.Border.Colors) &&
         a.Border.Spacing == b.Border.Spacing && (a.Prop.ToBits() & 0xFFFF) == (b.Prop.ToBits() & 0xFFFF) &&
         a.Prop.Contains(paprVertAlCenter) == b.Prop.Contains(paprVertAlCenter) &&
         a.Prop.Contains(paprVertAlBottom) == b.Prop.Contains(paprVertAlBottom);
}

}  // namespace

TWPSetModeControl::TWPSetModeControl() = default;

// ---------------------------------------------------------------------------------------------
// Helpers

TTextHeader* TWPSetModeControl::Header() const { return FEngine ? &FEngine->Header() : nullptr; }

// Decides how colour numbers are packed. With 256 colours each one has a byte of its own;
// otherwise two 4-bit numbers share a byte. Without an engine the 256-colour layout is assumed.
bool TWPSetModeControl::Uses256Colors() const { return !FEngine || FEngine->Use256Colors; }

// A result other than null also proves that FEngine is set, which is why callers that have checked
// the cell use FEngine without another test.
TParagraph* TWPSetModeControl::CursorCell() const
{
  return FEngine && WPIsCell(FEngine->CPPar) ? FEngine->CPPar : nullptr;
}

// The new value must already be in FPendingPar when this is called: outside an update block it
// goes to the engine at once, and the refresh that follows clears the pending record.
void TWPSetModeControl::ParChange(TWPChangeParOneTyp change)
{
  FParChanges += change;
  ApplyChanges();
}

// Counterpart of ParChange for FPendingAttr, with the same order: value first, then the flag.
void TWPSetModeControl::CharChange(TOneAttrWhat change)
{
  FCharChanges += change;
  ApplyChanges();
}

// Touches the pending copy and nothing else. The caller still has to report the matching change
// through ParChange, or the bit is never sent.
void TWPSetModeControl::SetParBit(TOneParProp bit, bool on)
{
  if (on)
    FPendingPar.Prop += bit;
  else
    FPendingPar.Prop -= bit;
}

// Raises flags but never lowers them: passing false leaves an earlier request standing. Nothing is
// refreshed here; the next CharUpdate or ParagraphUpdate that gets past its readiness check uses
// the flag and clears it.
void TWPSetModeControl::ForceUpdate(bool chars, bool paragraphs)
{
  if (chars)
    FCharUpdateForced = true;
  if (paragraphs)
    FParUpdateForced = true;
}

// ---------------------------------------------------------------------------------------------
// Character properties

WrtStyle TWPSetModeControl::GetStyle() const { return FEngine ? FEngine->ActAttr.Style : WrtStyle(); }

// Replacing, adding and removing share FPendingAttr.Style, and the flag alone tells the engine
// what the set means. Within one BeginUpdate block the set written last is the one that is sent.
void TWPSetModeControl::SetStyle(WrtStyle value)
{
  FPendingAttr.Style = value;
  CharChange(awFontStyleReplace);
}

void TWPSetModeControl::AddStyle(WrtStyle value)
{
  FPendingAttr.Style = value;
  CharChange(awFontStyleAdd);
}

void TWPSetModeControl::DeleteStyle(WrtStyle value)
{
  FPendingAttr.Style = value;
  CharChange(awFontStyleSub);
}

// Translates the four standard font flags; other bits in the value are ignored. It has a change
// flag of its own, distinct from the full replacement that SetStyle asks for.
void TWPSetModeControl::SetFontStyle(TFontStyles value)
{
  WrtStyle style;
  if (value & fsBold)
    style += afsBold;
  if (value & fsItalic)
    style += afsItalic;
  if (value & fsUnderline)
    style += afsUnderline;
  if (value & fsStrikeOut)
    style += afsStrikeOut;
  FPendingAttr.Style = style;
  CharChange(awSetStandardFontStyle);
}

// In the packed layout the text colour is the low half of the byte: 0x35 gives 5, and GetBKColor
// reads the 3 from the high half.
int TWPSetModeControl::GetColor() const
{
  return Uses256Colors() ? FCurrentAttr.Color : FCurrentAttr.Color & 0x0F;
}

void TWPSetModeControl::SetColor(int value)
{
  // The packed branch keeps the background half, so a background set earlier in the same update
  // block survives. With 0x30 pending, colour 5 gives 0x35.
  if (Uses256Colors())
    FPendingAttr.Color = ToByte(value);
  else
    FPendingAttr.Color = ToByte((value & 0x0F) | (FPendingAttr.Color & 0xF0));
  CharChange(awFontColor);
}

int TWPSetModeControl::GetBKColor() const
{
  return Uses256Colors() ? FCurrentAttr.Background : FCurrentAttr.Color >> 4;
}

void TWPSetModeControl::SetBKColor(int value)
{
  // Mirror of SetColor: the number moves to the high half and the text colour stays. With 0x05
  // pending, background 3 gives 0x35.
  if (Uses256Colors())
    FPendingAttr.Background = ToByte(value);
  else
    FPendingAttr.Color = ToByte(((value & 0x0F) << 4) | (FPendingAttr.Color & 0x0F));
  CharChange(awFontBKColor);
}

// Reads the engine's attribute rather than the copy, so it does not depend on CharUpdate having
// run. Font number 255 is not looked up in the font table and gives an empty name.
AnsiString TWPSetModeControl::GetFontName() const
{
  if (!FEngine || FEngine->ActAttr.Font == 255)
    return AnsiString();
  return FEngine->Header().Font(FEngine->ActAttr.Font).Name;
}

void TWPSetModeControl::SetFontName(const AnsiString& value)
{
  // An empty name would take a free entry of the font table: the font stays.
  if (value.empty())
    return;
  // The attribute stores a font number, so the name is first turned into an entry of the header's
  // font table. Without an engine there is no table, and ApplyChanges drops the change flag.
  if (TTextHeader* header = Header())
    FPendingAttr.Font = ToByte(header->AddFontNameCharset(value, -1));
  CharChange(awFontNr);
}

int TWPSetModeControl::GetFontNr() const { return FEngine ? FEngine->ActAttr.Font : 0; }

void TWPSetModeControl::SetFontNr(int value)
{
  FPendingAttr.Font = ToByte(value);
  CharChange(awFontNr);
}

// A stored size of 0 means that none is set, and DefaultFontSize is reported in its place.
int TWPSetModeControl::GetSize() const
{
  const int size = FEngine ? FEngine->ActAttr.Size : 0;
  return size == 0 ? DefaultFontSize : size;
}

void TWPSetModeControl::SetSize(int value)
{
  FPendingAttr.Size = ToByte(value);
  CharChange(awFontSize);
}

// FPendingAttr.Size carries the step here, not a size; awFontIncSize makes the difference.
// SetSize, IncSize and DecSize share that field, so one update block can carry the value of just
// one of them.
void TWPSetModeControl::IncSize(int amount)
{
  FPendingAttr.Size = ToByte(amount);
  CharChange(awFontIncSize);
}

void TWPSetModeControl::DecSize(int amount)
{
  FPendingAttr.Size = ToByte(amount);
  CharChange(awFontDecSize);
}

// Works on the font table directly: the name is turned into its entry number, then the charset of
// that entry is set. No pending change is recorded, so no text gets this font through the call.
void TWPSetModeControl::SetFontCharset(const AnsiString& name, int charset)
{
  if (TTextHeader* header = Header())
    header->SetFontCharset(header->AddFontNameCharset(name, charset), charset);
}

TColor TWPSetModeControl::NrToColor(int index) const { return FEngine ? FEngine->GetColorTable(index) : TColor(0); }

// A failed search raises EInvalidWPColor only when mustFit is set. Otherwise the caller gets the
// index the search left behind, which starts at 0. Without an engine the result is 0, whatever
// mustFit says.
int TWPSetModeControl::ColorToNr(TColor color, bool mustFit)
{
  TTextHeader* header = Header();
  if (!header)
    return 0;
  int index = 0;
  if (!header->FindMatchingColor(color, Uses256Colors(), false, index) && mustFit)
    throw EInvalidWPColor(WPLoadStr(mePaletteCompletelyUsed));
  return index;
}

// ---------------------------------------------------------------------------------------------
// Paragraph properties

TParAlign TWPSetModeControl::GetAlignment() const { return static_cast<TParAlign>(FCurrentPar.Align & 3); }

void TWPSetModeControl::SetAlignment(TParAlign value)
{
  FPendingPar.Align = value;
  ParChange(wpchAlign);
}

// Has a meaning in table cells only: elsewhere the answer is top, even if one of the bits is set.
// If both bits were set, centre would win because it is tested first.
TParVertAlign TWPSetModeControl::GetVertAlignment() const
{
  if (!CursorCell())
    return paralVertTop;
  if (FCurrentPar.Prop.Contains(paprVertAlCenter))
    return paralVertCenter;
  if (FCurrentPar.Prop.Contains(paprVertAlBottom))
    return paralVertBottom;
  return paralVertTop;
}

// Both bits are written each time, so choosing one alignment clears the other. Top has no bit of
// its own and is stored as neither.
void TWPSetModeControl::SetVertAlignment(TParVertAlign value)
{
  SetParBit(paprVertAlCenter, value == paralVertCenter);
  SetParBit(paprVertAlBottom, value == paralVertBottom);
  ParChange(wpchVertAlign);
}

int TWPSetModeControl::GetOutlineLevel() const { return FCurrentPar.NumberLevel & 0x0F; }

void TWPSetModeControl::SetOutlineLevel(int value)
{
  // A paragraph that had no level so far also needs a numbering to show, so it gets the style of
  // outline group 1 for the wanted level. A paragraph with a level keeps its number style.
  if (FEngine && FCurrentPar.NumberLevel == 0 && value > 0) {
    if (TWPRTFNumberingStyle* style = FEngine->NumberStyles().AddOutlineStyle(1, value)) {
      FPendingPar.NumberStyle = To16(style->Number);
      // The flag is added directly instead of through ParChange. That call could apply at once and
      // clear FPendingPar before the level below is written.
      FParChanges += wpchNumber;
    }
  }
  // The level uses the low four bits and the high four are kept: with 0x20 pending, level 3 gives
  // 0x23. Values above 15 wrap, so 17 is stored as 1.
  FPendingPar.NumberLevel = ToByte((FPendingPar.NumberLevel & 0xF0) | (value & 0x0F));
  ParChange(wpchNumberLevel);
}

TWPNumberStyle TWPSetModeControl::GetOutlineStyle() const
{
  if (!FEngine)
    return wp_none;
  const TWPRTFNumberingStyle* style = FEngine->NumberStyles().FindParNumberStyle(&FCurrentPar);
  return style ? style->Style : wp_none;
}

// Looks for a number style in three steps and stops at the first hit: paragraphs from the cursor
// backwards, then the style collection, then a newly added style. The value wp_none skips all of
// them and sends 0, which removes the numbering.
void TWPSetModeControl::SetOutlineStyle(TWPNumberStyle value)
{
  if (!FEngine)
    return;
  TWPRTFNumberingStyleCollection& styles = FEngine->NumberStyles();
  int number = 0;
  if (value != wp_none) {
    // A numbering of this kind already used before the cursor continues.
    for (const TParagraph* par = FEngine->CPPar; par && number == 0; par = par->Prev) {
      // Paragraphs with a level belong to an outline, so they are passed over and only plain
      // numberings are continued. The walk starts with the cursor paragraph itself.
      if (par->NumberStyle == 0 || par->NumberLevel != 0)
        continue;
      const TWPRTFNumberingStyle* style = styles.FindNumberStyle(par->NumberStyle, 0);
      if (style && style->Style == value)
        number = style->Number;
    }
    for (int i = 0; i < styles.Count() && number == 0; ++i) {
      const TWPRTFNumberingStyle* style = styles.GetItem(i);
      if (style->Style != value || style->Group != 0)
        continue;
      // A bullet style is reused only if it has the default character and font, so a custom bullet
      // from the collection is not picked up here. The walk above is less strict and continues
      // whatever bullet it meets.
      if (value == wp_bullet && (style->TextB != AnsiString(1, BulletChar) || !SameText(style->Font, BulletFont)))
        continue;
      number = style->Number;
    }
    // Nothing fits, so a style is made: a bullet carries its character as the text before, the two
    // letter styles end in a closing bracket and the remaining kinds in a full stop.
    if (number == 0) {
      AnsiString textB, textA, font;
      if (value == wp_bullet) {
        textB = AnsiString(1, BulletChar);
        font = BulletFont;
      } else if (value == wp_lg_a || value == wp_a) {
        textA = ")";
      } else {
        textA = ".";
      }
      // The default indent as stored (negative): the style keeps no indent of its own.
      number = styles.AddNumberStyle(value, textB, textA, font, -std::abs(FEngine->NumberIndent), 0, false, 0, 0);
    }
  }
  FPendingPar.NumberStyle = To16(number);
  ParChange(wpchNumber);
}

int TWPSetModeControl::GetNumberStyle() const { return FCurrentPar.NumberStyle; }

void TWPSetModeControl::SetNumberStyle(int value)
{
  FPendingPar.NumberStyle = To16(value);
  ParChange(wpchNumber);
}

// Reads the live paragraph rather than FCurrentPar, because SetNumberStart writes there without
// refreshing the copy.
int TWPSetModeControl::GetNumberStart() const { return FEngine && FEngine->CPPar ? FEngine->CPPar->NumberStart : 0; }

void TWPSetModeControl::SetNumberStart(int value)
{
  if (!FEngine || !FEngine->CPPar || FEngine->CPPar->NumberStart == value)
    return;
  // The paragraph is changed directly, not through ApplyParChanges, so the undo record has to be
  // saved here and before the old value is overwritten.
  FEngine->UndoBufferSaveTo(FEngine->CPPar, wpuSetParProps, wputChangeAttributes);
  FEngine->CPPar->NumberStart = To16(value);
  // Inside an update block the value is stored at once, but this method neither renumbers nor
  // repaints.
  if (FUpdateCount == 0) {
    FEngine->RenumberText();
    FEngine->Repaint();
  }
}

// Looks up the style by the live cursor paragraph, while GetOutlineStyle goes by the copy in
// FCurrentPar.
TWPRTFNumberingStyle* TWPSetModeControl::GetExNumberStyle() const
{
  return FEngine ? FEngine->NumberStyles().FindParNumberStyle(FEngine->CPPar) : nullptr;
}

// Null removes the numbering by sending number 0 and level 0. A style that belongs to a group
// brings its level along; one outside a group sets the level to 0.
void TWPSetModeControl::SetExNumberStyle(TWPRTFNumberingStyle* value)
{
  FPendingPar.NumberStyle = To16(value ? value->Number : 0);
  FPendingPar.NumberLevel = ToByte(value && value->Group > 0 ? value->LevelInGroup : 0);
  // Number and level must reach the engine together, so the first flag is added without applying
  // and ParChange is called once for both.
  FParChanges += wpchNumber;
  ParChange(wpchNumberLevel);
}

bool TWPSetModeControl::GetOutlineMode() const { return FCurrentPar.Prop.Contains(paprIsOutline); }

// On and off are two kinds of change, so there is no value to put into FPendingPar.
void TWPSetModeControl::SetOutlineMode(bool value) { ParChange(value ? wpchSetOutline : wpchDelOutline); }

int TWPSetModeControl::GetParColor() const { return Uses256Colors() ? FCurrentPar.Color : FCurrentPar.Color >> 4; }

void TWPSetModeControl::SetParColor(int value)
{
  // In the packed layout the paragraph colour is the high half of its byte and the low half is
  // kept: colour 2 over a pending 0x07 gives 0x27.
  if (Uses256Colors())
    FPendingPar.Color = ToByte(value);
  else
    FPendingPar.Color = ToByte(((value & 0x0F) << 4) | (FPendingPar.Color & 0x0F));
  ParChange(wpchColor);
}

int TWPSetModeControl::GetParShading() const { return FCurrentPar.Shading; }

void TWPSetModeControl::SetParShading(int value)
{
  FPendingPar.Shading = ToByte(value);
  ParChange(wpchShading);
}

int TWPSetModeControl::GetIndentLeft() const { return FCurrentPar.IndentLeft; }
// The six setters for indents and spacing clamp to 16 bits, so an oversized value ends at the
// limit instead of changing its sign.
void TWPSetModeControl::SetIndentLeft(int value)
{
  FPendingPar.IndentLeft = To16(value);
  ParChange(wpchIndentLeft);
}
int TWPSetModeControl::GetIndentRight() const { return FCurrentPar.IndentRight; }
void TWPSetModeControl::SetIndentRight(int value)
{
  FPendingPar.IndentRight = To16(value);
  ParChange(wpchIndentRight);
}
int TWPSetModeControl::GetIndentFirst() const { return FCurrentPar.IndentFirst; }
void TWPSetModeControl::SetIndentFirst(int value)
{
  FPendingPar.IndentFirst = To16(value);
  ParChange(wpchIndentFirst);
}
int TWPSetModeControl::GetSpaceBefore() const { return FCurrentPar.SpaceBefore; }
void TWPSetModeControl::SetSpaceBefore(int value)
{
  FPendingPar.SpaceBefore = To16(value);
  ParChange(wpchSpaceBefore);
}
int TWPSetModeControl::GetSpaceAfter() const { return FCurrentPar.SpaceAfter; }
void TWPSetModeControl::SetSpaceAfter(int value)
{
  FPendingPar.SpaceAfter = To16(value);
  ParChange(wpchSpaceAfter);
}
int TWPSetModeControl::GetSpaceBetween() const { return FCurrentPar.SpaceBetween; }
void TWPSetModeControl::SetSpaceBetween(int value)
{
  FPendingPar.SpaceBetween = To16(value);
  ParChange(wpchSpaceBetween);
}

bool TWPSetModeControl::GetMultSpaceBetween() const { return FCurrentPar.Prop.Contains(paprMultSpacing); }
void TWPSetModeControl::SetMultSpaceBetween(bool value)
{
  SetParBit(paprMultSpacing, value);
  ParChange(wpchMultSpaceBetween);
}

int TWPSetModeControl::GetParId() const { return FCurrentPar.ParID; }
void TWPSetModeControl::SetParId(int value)
{
  FPendingPar.ParID = value;
  ParChange(wpchParID);
}

AnsiString TWPSetModeControl::GetStyleName() const
{
  if (!FEngine || FCurrentPar.StyleNr == 0)
    return AnsiString();
  return FEngine->GetStyleNameForNr(FCurrentPar.StyleNr);
}

void TWPSetModeControl::SetStyleName(const AnsiString& value)
{
  // An empty name gives style number 0, which GetStyleName reports as an empty name again.
  const int number = value.empty() || !FEngine ? 0 : FEngine->GetStyleNrForName(value);
  FPendingPar.StyleNr = number;
  ParChange(wpchStyleNr);
  // Written after ParChange, so GetStyleName returns the new name even while an open update block
  // holds the change back and FCurrentPar has not been copied afresh.
  FCurrentPar.StyleNr = number;
}

AnsiString TWPSetModeControl::GetCellName() const
{
  const TParagraph* cell = CursorCell();
  return cell ? cell->Cell->Name : AnsiString();
}

// Goes straight to the engine, so BeginUpdate does not delay it. The flag in the last argument
// says which of the three values is meant; the others are placeholders. The command and format
// setters work the same way.
void TWPSetModeControl::SetCellName(const AnsiString& value)
{
  if (FEngine)
    FEngine->Set_CellProp(value, AnsiString(), 0, TWPSetCellProp{wpscSetName});
}

AnsiString TWPSetModeControl::GetCellCommand() const
{
  const TParagraph* cell = CursorCell();
  return cell ? cell->Cell->Command : AnsiString();
}

void TWPSetModeControl::SetCellCommand(const AnsiString& value)
{
  if (FEngine)
    FEngine->Set_CellProp(AnsiString(), value, 0, TWPSetCellProp{wpscSetCom});
}

int TWPSetModeControl::GetCellFormat() const
{
  const TParagraph* cell = CursorCell();
  return cell ? static_cast<int>(cell->Cell->Format) : 0;
}

void TWPSetModeControl::SetCellFormat(int value)
{
  if (FEngine)
    FEngine->Set_CellProp(AnsiString(), AnsiString(), value, TWPSetCellProp{wpscSetFormat});
}

// The name is kept with the table, not the cell: the cell has just the number used for the lookup.
// Outside a table, or with an unknown number, the result is empty.
AnsiString TWPSetModeControl::GetTableName() const
{
  const TParagraph* cell = CursorCell();
  if (!cell)
    return AnsiString();
  const TWPTableData* table = FEngine->TableList.GetData(static_cast<int>(cell->Cell->TableNr));
  return table ? table->Name : AnsiString();
}

// Changes the shared table entry, so other cells with the same TableNr report the new name too.
// Outside a table the call does nothing.
void TWPSetModeControl::SetTableName(const AnsiString& value)
{
  const TParagraph* cell = CursorCell();
  if (!cell)
    return;
  if (TWPTableData* table = FEngine->TableList.GetData(static_cast<int>(cell->Cell->TableNr)))
    table->Name = value;
}

bool TWPSetModeControl::GetParProtect() const { return FCurrentPar.Prop.Contains(parIsProtected); }

void TWPSetModeControl::SetParProtect(bool value)
{
  if (!FEngine)
    return;
  // Remembers the flag and puts it back when the method is left, also when ParChange throws. It
  // has to be initialised before the flag is set below, or it would save the changed value.
  struct TSwitch {
    bool& Flag;
    bool Saved;
    ~TSwitch() { Flag = Saved; }
  } protectionOff{FEngine->ProtectionOff, FEngine->ProtectionOff};
  FEngine->ProtectionOff = true;
  SetParBit(parIsProtected, value);
  ParChange(wpchParProtected);
}

bool TWPSetModeControl::GetParKeep() const { return FCurrentPar.Prop.Contains(paprKeep); }

void TWPSetModeControl::SetParKeep(bool value)
{
  SetParBit(paprKeep, value);
  ParChange(wpchParKeep);
  // Called in addition to what ApplyChanges does, so it also runs when the engine reported no
  // change or an update block is open.
  if (FEngine)
    FEngine->Set_TopOffset(nullptr);
}

bool TWPSetModeControl::GetParKeepNext() const { return FCurrentPar.Prop.Contains(paprKeepN); }

void TWPSetModeControl::SetParKeepNext(bool value)
{
  SetParBit(paprKeepN, value);
  ParChange(wpchParKeepN);
  if (FEngine)
    FEngine->Set_TopOffset(nullptr);
}

// ---------------------------------------------------------------------------------------------
// Paragraph operations

void TWPSetModeControl::HidePar(bool hide) { ParChange(hide ? wpchHide : wpchUnHide); }

void TWPSetModeControl::SetNoWordWrapInPar(bool noWrap)
{
  SetParBit(paprNoWordWrap, noWrap);
  ParChange(wpchParWW);
}

// Raising and lowering are relative, so no value is put into FPendingPar; the flag says it all.
void TWPSetModeControl::IncOutlineLevel() { ParChange(wpchIncNumberLevel); }

void TWPSetModeControl::DecOutlineLevel() { ParChange(wpchDecNumberLevel); }

// Registers a style and gives it to the paragraph. The number is returned at once, even if an open
// update block still holds the paragraph change back.
int TWPSetModeControl::SetNumberStyle(const AnsiString& textB, AnsiString textA, AnsiString font,
                                      TWPNumberStyle style, int indent)
{
  if (!FEngine)
    return 0;
  // Zero stands for the engine's default indent. It is passed on as a positive value, whereas
  // SetOutlineStyle passes the default negated.
  if (indent == 0)
    indent = std::abs(FEngine->NumberIndent);
  const int number = AddNumberStyle(style, textB, textA, font, indent);
  FPendingPar.NumberStyle = To16(number);
  ParChange(wpchNumber);
  return number;
}

// Adds to the style collection without touching a paragraph; the caller applies the returned
// number itself. Without an engine it returns 0, the value that stands for no numbering.
int TWPSetModeControl::AddNumberStyle(TWPNumberStyle style, const AnsiString& textB, AnsiString textA,
                                      AnsiString font, int indent)
{
  if (!FEngine)
    return 0;
  return FEngine->NumberStyles().AddNumberStyle(style, textB, textA, font, indent, 0, false, 0, 0);
}

TWPRTFNumberingStyle* TWPSetModeControl::GetNumberStyle(int number) const
{
  return FEngine ? FEngine->NumberStyles().FindNumberStyle(number, 0) : nullptr;
}

// The level is brought into the range 1 to 9 first: 0 asks for level 1 and 12 for level 9.
TWPRTFNumberingStyle* TWPSetModeControl::GetOutlineStyles(int level) const
{
  return FEngine ? FEngine->NumberStyles().AddOutlineStyle(1, std::clamp(level, 1, 9)) : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Borders

TBorder* TWPSetModeControl::GetBorderProp() { return &FCurrentPar.Border; }

// The border is copied, so the caller's object need not outlive the call.
void TWPSetModeControl::SetBorderProp(const TBorder* value)
{
  if (value)
    FPendingPar.Border = *value;
  ParChange(wpchBrdStyle);
}

TBorderType TWPSetModeControl::GetLineStyle() const { return FCurrentPar.Border.Lines; }

void TWPSetModeControl::SetLineStyle(TBorderType value)
{
  FPendingPar.Border.Lines = value;
  ParChange(wpchBrdStyle);
}

int TWPSetModeControl::GetLineWidth() const { return FCurrentPar.Border.Width; }

void TWPSetModeControl::SetLineWidth(int value)
{
  FPendingPar.Border.Width = ToByte(value);
  ParChange(wpchBrdWidth);
}

// Unpacks the current border into one record per side. With 256 colours the four bytes hold left,
// top, right and bottom. Otherwise two bytes hold two sides each: left and right in the first, top
// and bottom in the second, the first named in the low half. A first byte of 0x52 gives left 2 and
// right 5.
void TWPSetModeControl::UpdateBorderArray()
{
  const TParBorder& b = FCurrentPar.Border;
  FBorderArray.Sides[brdLeft].Visible = b.Lines.Contains(BlLeft);
  FBorderArray.Sides[brdRight].Visible = b.Lines.Contains(BlRight);
  FBorderArray.Sides[brdTop].Visible = b.Lines.Contains(BlTop);
  FBorderArray.Sides[brdBottom].Visible = b.Lines.Contains(BLBottom);
  if (Uses256Colors()) {
    FBorderArray.Sides[brdLeft].Color = b.Colors[0];
    FBorderArray.Sides[brdTop].Color = b.Colors[1];
    FBorderArray.Sides[brdRight].Color = b.Colors[2];
    FBorderArray.Sides[brdBottom].Color = b.Colors[3];
  } else {
    FBorderArray.Sides[brdLeft].Color = b.Colors[0] & 0x0F;
    FBorderArray.Sides[brdRight].Color = b.Colors[0] >> 4;
    FBorderArray.Sides[brdTop].Color = b.Colors[1] & 0x0F;
    FBorderArray.Sides[brdBottom].Color = b.Colors[1] >> 4;
  }
  FBorderArrayValid = true;
}

bool TWPSetModeControl::GetLineVisible(TWPBrdLine side)
{
  if (!FBorderArrayValid)
    UpdateBorderArray();
  return FBorderArray.Sides[side].Visible;
}

void TWPSetModeControl::SetLineVisible(TWPBrdLine side, bool visible)
{
  // The array must be filled before a side is written. Otherwise a later getter would unpack it
  // and overwrite the new value, and the other sides would not show the paragraph's real state.
  if (!FBorderArrayValid)
    UpdateBorderArray();
  FBorderArray.Sides[side].Visible = visible;
  // Marks what was set on this side. The whole array goes to the engine, so this mark is what sets
  // a changed side apart from one merely unpacked.
  FBorderArray.Sides[side].Changed += wpbrcVisible;
  ParChange(wpchBrdLinesVisible);
}

int TWPSetModeControl::GetLineColor(TWPBrdLine side)
{
  if (!FBorderArrayValid)
    UpdateBorderArray();
  return FBorderArray.Sides[side].Color;
}

void TWPSetModeControl::SetLineColor(TWPBrdLine side, int color)
{
  if (!FBorderArrayValid)
    UpdateBorderArray();
  FBorderArray.Sides[side].Color = color;
  // Colour and visibility have separate marks, so both can be set for one side in the same update
  // block.
  FBorderArray.Sides[side].Changed += wpbrcColor;
  ParChange(wpchBrdLines);
}

void TWPSetModeControl::SetCellBorders(TThreeState left, TThreeState top, TThreeState right, TThreeState bottom,
                                       TThreeState inner)
{
  if (FEngine)
    FEngine->SetCellBorders(left, top, right, bottom, inner);
}

// ---------------------------------------------------------------------------------------------
// Tabs

void TWPSetModeControl::UpdateTabArray()
{
  // Each bit of TabBits selects an entry of the header's tab table. With bits 0 and 2 set, entries
  // 0 and 2 are taken, listed in the order TabOrder gives. An entry at position 0 is treated as
  // unused. Without an engine the list is empty.
  FTabCount = 0;
  if (const TTextHeader* header = Header()) {
    for (int i = 0; i < WPTabCount; ++i) {
      const int entry = header->TabOrder(i);
      if (header->Tab(entry).Pos != 0 && (FCurrentPar.TabBits >> entry & 1) != 0)
        FTabArray[static_cast<size_t>(FTabCount++)] = entry;
    }
  }
  FTabArrayValid = true;
}

int TWPSetModeControl::GetTabCount()
{
  if (!FTabArrayValid)
    UpdateTabArray();
  return FTabCount;
}

int TWPSetModeControl::GetTabPosition(int i)
{
  if (!FTabArrayValid)
    UpdateTabArray();
  // Tabs are counted from 1 and an index out of range gives 0. The test also keeps Header() from
  // being used when the list was built without an engine, because the count is then 0.
  if (i < 1 || i > FTabCount)
    return 0;
  return Header()->Tab(FTabArray[static_cast<size_t>(i - 1)]).Pos;
}

TTabKind TWPSetModeControl::GetTabKind(int i)
{
  if (!FTabArrayValid)
    UpdateTabArray();
  // Here tkAll is the answer for a tab that does not exist.
  if (i < 1 || i > FTabCount)
    return tkAll;
  return Header()->Tab(FTabArray[static_cast<size_t>(i - 1)]).Kind;
}

namespace {

// Cuts the 64-bit mask into the four words Set_ParTabs takes, lowest first. Bit 20 ends up as
// 0x0010 in words[1].
void TabWords(uint64_t bits, unsigned short words[4])
{
  for (int i = 0; i < 4; ++i)
    words[i] = static_cast<unsigned short>(bits >> (16 * i));
}

}  // namespace

void TWPSetModeControl::AddTab(int position, TTabKind kind)
{
  // The tab bits are copied into FCurrentPar below, so the next comparison in ParagraphUpdate
  // would see no difference. The flag makes it run in full all the same.
  FParUpdateForced = true;
  TTextHeader* header = Header();
  if (!header)
    return;
  // A stored tab needs a definite kind, so tkAll, which serves as a wildcard elsewhere, becomes a
  // left tab.
  header->AddTab(position, kind == tkAll ? tkLeft : kind);
  // The header leaves the bit of the tab in TabBitsScratch. Zero means there is nothing to give to
  // the paragraphs.
  if (header->TabBitsScratch != 0) {
    unsigned short words[4];
    TabWords(header->TabBitsScratch, words);
    FEngine->Set_ParTabs(words, false);
  }
  // Takes the result back from the paragraph, since tabs bypass the pending record. The list
  // rebuilt below reads this copy.
  if (FEngine->CPPar)
    FCurrentPar.TabBits = FEngine->CPPar->TabBits;
  UpdateTabArray();
}

void TWPSetModeControl::DeleteTab(int position, TTabKind kind)
{
  FParUpdateForced = true;
  TTextHeader* header = Header();
  if (!header)
    return;
  const int entry = header->FindTab(position, kind);
  // A negative entry means that no such tab was found; the copy and the list are still brought up
  // to date.
  if (entry >= 0) {
    unsigned short words[4];
    // The 1 must be 64 bits wide, because an entry can lie beyond the bits of an int. Entry 40
    // gives 0x0100 in words[2].
    TabWords(uint64_t(1) << entry, words);
    FEngine->Set_ParTabs(words, true);
  }
  if (FEngine->CPPar)
    FCurrentPar.TabBits = FEngine->CPPar->TabBits;
  UpdateTabArray();
}

void TWPSetModeControl::ClearAllTabs()
{
  FParUpdateForced = true;
  TTextHeader* header = Header();
  if (!header)
    return;
  // Leaves the mask of the tabs to remove in TabBitsScratch, so it has to run before the mask is
  // split into words.
  header->AllTabs();
  unsigned short words[4];
  TabWords(header->TabBitsScratch, words);
  FEngine->Set_ParTabs(words, true);
  if (FEngine->CPPar)
    FCurrentPar.TabBits = FEngine->CPPar->TabBits;
  UpdateTabArray();
}

// ---------------------------------------------------------------------------------------------
// Tables

void TWPSetModeControl::SetTableLeftRight(int left, int right)
{
  if (FEngine)
    FEngine->Set_TableLeftRight(false, left, right);
}

// The result says that an engine was there to take the request, not that cells were joined.
bool TWPSetModeControl::MergeTable(const AnsiString& name, int left, int right)
{
  if (!FEngine)
    return false;
  FEngine->Set_SameTableForCells(name, left, right);
  return true;
}

bool TWPSetModeControl::GetTableLeftRight(int& left, int& right) const
{
  // Cleared first, so the caller gets defined values even when the cursor is outside a table.
  left = right = 0;
  const TParagraph* cell = CursorCell();
  if (!cell)
    return false;
  FEngine->TableList.GetLeftRight(static_cast<int>(cell->Cell->TableNr), left, right);
  return true;
}

bool TWPSetModeControl::SplitTable()
{
  TParagraph* cell = CursorCell();
  if (!cell)
    return false;
  // Goes back to the first cell of the row, so that the loop below covers the row from its left
  // end wherever the cursor was.
  while (cell->Prop.Contains(paprIsRightPar) && cell->Prev)
    cell = cell->Prev;
  for (;;) {
    // This row becomes the last one of the upper table, so a cell with a visible top line gets a
    // bottom line to close it off.
    if (cell->Border.Lines.Contains(BlEnabled) && cell->Border.Lines.Contains(BlTop))
      cell->Border.Lines += BLBottom;
    if (!cell->Prop.Contains(paprIsLeftPar) || !cell->Next)
      break;
    cell = cell->Next;
  }
  // The cut goes below the cursor's row. If no cell follows, there is no lower part to split off.
  if (!WPIsCell(cell->Next))
    return false;
  TParagraph* par = cell;
  FEngine->NewParagraph(par, 4);
  // The paragraph between the two tables must not show a cell's lines, and it has yet to be laid
  // out.
  par->Border = TParBorder();
  par->Prop += paprMustReformat;
  // Paragraph, line and position are moved together, since a line of the old cell would not belong
  // to the new cursor paragraph.
  FEngine->CPPar = par;
  FEngine->CPLine = par->FirstLine;
  FEngine->CPPosition = 0;
  if (FRichText)
    FRichText->Refresh();
  return true;
}

// ---------------------------------------------------------------------------------------------
// Whole text

void TWPSetModeControl::ClearAttributes(int font, int size, int styleNr)
{
  if (!FEngine)
    return;
  for (TParagraph* par = FEngine->FirstPar(); par; par = par->Next) {
    // Marked before the style test, so paragraphs skipped by the filter are laid out again too. A
    // negative styleNr takes in all paragraphs. The method itself starts no reformatting or
    // repaint.
    par->Prop += paprMustReformat;
    if (styleNr >= 0 && par->StyleNr != styleNr)
      continue;
    for (TLine* line = par->FirstLine; line; line = line->Next) {
      if (!line->Attrs)
        continue;
      // One more attribute than there are characters is reset, for the line's end, but never
      // beyond the array. Length 5 with capacity 8 gives 6, with capacity 5 it gives 5.
      const int attrCount = std::min<int>(line->Length + 1, line->Capacity);
      for (int i = 0; i < attrCount; ++i) {
        TAttr& a = line->Attrs[i];
        // Removes listed styles instead of clearing the set: a bold hyperlink loses its bold and
        // remains a hyperlink.
        a.Style -= FormattingStyles;
        a.Color = 0;
        a.Background = 0;
        // A negative font or size means keep, and it must be tested before ToByte would turn -1
        // into 255.
        if (font >= 0)
          a.Font = ToByte(font);
        if (size >= 0)
          a.Size = ToByte(size);
      }
    }
    // Resets the paragraph's own formatting. Its style number, ID and tabs are left as they are.
    par->IndentFirst = par->IndentLeft = par->IndentRight = 0;
    par->SpaceBefore = par->SpaceAfter = par->SpaceBetween = 0;
    par->Prop -= paprMultSpacing;
    par->NumberStyle = 0;
    par->NumberStart = 0;
    par->NumberLevel = 0;
    par->Color = 0;
    par->Shading = 0;
    par->Align = paralLeft;
    par->Border = TParBorder();
    par->StyleElements = TWPStyleElementsPar();
  }
}

// ---------------------------------------------------------------------------------------------
// Updating

void TWPSetModeControl::BeginUpdate() { ++FUpdateCount; }

// Blocks can be nested, and only the outermost end applies the changes. A surplus call leaves the
// counter at 0 instead of making it negative, which would upset the next BeginUpdate.
void TWPSetModeControl::EndUpdate()
{
  if (FUpdateCount > 0)
    --FUpdateCount;
  if (FUpdateCount == 0)
    ApplyChanges();
}

void TWPSetModeControl::ApplyChanges()
{
  if (FUpdateCount > 0)
    return;
  bool applied = false;
  bool changed = false;
  if (FEngine) {
    if (!FParChanges.Empty()) {
      // The engine call stands before the || on purpose: the other way round, an earlier true
      // would keep it from being made.
      changed = FEngine->ApplyParChanges(FPendingPar, FBorderArray, FParChanges) || changed;
      applied = true;
    }
    if (!FCharChanges.Empty()) {
      changed = FEngine->ApplyCharChanges(FPendingAttr, FCharChanges) || changed;
      applied = true;
    }
    // The style number is taken from FPendingPar, so this must come before ParagraphUpdate, which
    // clears that record.
    if (FParChanges.Contains(wpchStyleNr) && FRichText) {
      if (TWPCustomStyleCollection* styles = FRichText->WPStyleCollection()) {
        styles->_InternUpdateStart(FEngine);
        styles->_InternUpdate(nullptr, FPendingPar.StyleNr);
        // Without a selection the engine's current attribute is taken from the end of the cursor
        // paragraph, so CharUpdate below reports that one instead of the attribute from before the
        // style change.
        if (!(FEngine->BlockStartPar && FEngine->BlockEndPar) && FEngine->CPPar)
          FEngine->ActAttr = FEngine->CPPar->EndAttr;
      }
    }
    if (changed) {
      // These kinds of change can affect the numbers of other paragraphs. Renumbering comes before
      // Reformat, so that the layout is made with the new numbers.
      if (FParChanges.Intersects(TWPChangeParTyp{wpchNumber, wpchNumberLevel, wpchIncNumberLevel,
                                                 wpchDecNumberLevel, wpchStyleNr}))
        FEngine->RenumberText();
      FEngine->Reformat(true);
      FEngine->Set_TopOffset(nullptr);
      FEngine->Repaint();
    }
    // Depends on a request having been made, not on the engine reporting a change, so icons and
    // toolbar are brought back in line with the text even after a request without effect.
    if (applied) {
      ParagraphUpdate(nullptr);
      CharUpdate(nullptr);
      FEngine->ShowCursor();
    }
  }
  // Cleared here as well, because the update methods may return early and do not run at all
  // without an engine. Leftover flags would be sent again with the next setter.
  FParChanges = TWPChangeParTyp();
  FCharChanges = TAttrWhat();
  // The next cursor update runs in full, even if the copies look equal to the text.
  FParUpdateForced = FCharUpdateForced = true;
}

// Refills the copies the getters read without touching pending changes, icons or events. A null
// argument leaves that copy alone.
void TWPSetModeControl::QuickUpdate(TParagraph* par, TAttr* attr)
{
  if (par)
    WPCopyParagraphRecord(FCurrentPar, *par);
  if (attr)
    FCurrentAttr = *attr;
}

bool TWPSetModeControl::ComponentReady() const
{
  return FEngine && FEngine->CPPar && FRichText && !FRichText->Destroying();
}

void TWPSetModeControl::ParagraphUpdate(TObject* /*sender*/)
{
  if (!ComponentReady())
    return;
  TParagraph* cp = FEngine->CPPar;
  const bool inTable = WPIsCell(cp);
  // Entering or leaving a table forces a refresh even if both paragraphs look alike, since the
  // vertical alignment and cell getters answer differently there.
  const bool forced = FParUpdateForced || inTable != FWasInTable;
  FWasInTable = inTable;
  // Between two cells the index is compared too, so moving to a neighbour with the same look still
  // counts as a change.
  if (!forced && SameParagraphLook(*cp, FCurrentPar) && (!inTable || cp->Index == FCurrentPar.Index))
    return;

  // Comes first because the getters used for icons and toolbar below read this copy. The pending
  // record and flags start afresh, so a paragraph change not applied by now is dropped.
  WPCopyParagraphRecord(FCurrentPar, *cp);
  FPendingPar = TParagraph();
  FBorderArray = TWPExtParOptions();
  FParChanges = TWPChangeParTyp();
  FBorderArrayValid = false;
  FTabArrayValid = false;

  FTabSelection = cp->TabBits;
  TTextHeader& header = FEngine->Header();
  // The ruler is redrawn when the tabs differ from those last noted in the header. In a table a
  // different cell is enough, even with the same tabs.
  if (FTabSelection != header.TabBitsScratch || (inTable && cp != FLastTablePar)) {
    header.TabBitsScratch = FTabSelection;
    if (FRuler)
      FRuler->Invalidate();
    FLastTablePar = cp;
  }

  // While the engine paints in this mode, the icons, toolbar and ruler values are left alone. The
  // copies are still renewed and the event still fires.
  const bool printing = FEngine->PaintMode.Contains(prOnlyPaintLine);
  if (!printing) {
    TWPCustomRichText& rich = *FRichText;
    rich.UpdateIconCheck(0x700, 1, GetParProtect());
    rich.UpdateIconCheck(0x700, 2, GetParKeep());
    const TParAlign align = GetAlignment();
    rich.UpdateIconCheck(0x200, 1, align == paralLeft);
    rich.UpdateIconCheck(0x200, 4, align == paralCenter);
    rich.UpdateIconCheck(0x200, 2, align == paralRight);
    rich.UpdateIconCheck(0x200, 3, align == paralBlock);
    const bool numbered = FCurrentPar.NumberStyle != 0;
    // Bullets and numbers are never ticked together. A paragraph with level 2 but no number style
    // still counts as numbered.
    const bool bullets = numbered && GetOutlineStyle() == wp_bullet;
    const bool numbers = !bullets && (numbered || FCurrentPar.NumberLevel != 0);
    rich.UpdateIconCheck(0x900, 1, bullets);
    rich.UpdateIconCheck(0x900, 2, numbers);
    // With cells selected, the cursor paragraph alone does not speak for the selection, so the
    // border icons keep their state.
    if (FEngine->SelectedCellCount == 0) {
      const TBorderType lines = FCurrentPar.Border.Lines;
      // The side bits count only together with BlEnabled: a border with the left bit but without
      // that one ticks no icon.
      const bool on = lines.Contains(BlEnabled);
      rich.UpdateIconCheck(0x800, 3, on && lines.Contains(BlLeft));
      rich.UpdateIconCheck(0x800, 4, on && lines.Contains(BlTop));
      rich.UpdateIconCheck(0x800, 6, on && lines.Contains(BlRight));
      rich.UpdateIconCheck(0x800, 5, on && lines.Contains(BLBottom));
      const bool all = on && lines.Contains(BlLeft) && lines.Contains(BlTop) && lines.Contains(BlRight) &&
                       lines.Contains(BLBottom);
      rich.UpdateIconCheck(0x800, 16, all);
      rich.UpdateIconCheck(0x800, 17, all);
    }
    if (FToolBar) {
      FToolBar->UpdateSelection(wptParColor, AnsiString(), GetParColor());
      FToolBar->UpdateSelection(wptParAlign, AnsiString(), static_cast<int>(align));
      FToolBar->UpdateSelection(wptStyleNames, GetStyleName(), 0);
    }
    if (FRuler)
      rich.UpdateRulerValues();
  }

  // Cleared before the event, so a ForceUpdate made by the handler is kept for the next round.
  FParUpdateForced = false;
  if (FRichText->OnParagraphAttrChange)
    FRichText->OnParagraphAttrChange(FRichText, this);
}

// Unlike ParagraphUpdate, this also needs an allocated window handle; until there is one, the
// forced flag stays raised.
void TWPSetModeControl::CharUpdate(TObject* /*sender*/)
{
  if (!ComponentReady() || !FRichText->HandleAllocated())
    return;
  TWPCustomRichText& rich = *FRichText;
  const bool printing = FEngine->PaintMode.Contains(prOnlyPaintLine);
  if (!printing) {
    // Done ahead of the early return below, because the cursor can enter or leave a table without
    // a change in the character attribute.
    const bool inCell = WPIsCell(FEngine->CPPar);
    rich.UpdateIcon(0x800, 1, !inCell);
    for (int icon = 7; icon <= 16; ++icon)
      rich.UpdateIcon(0x800, icon, inCell);
  }
  const TAttr& attr = FEngine->ActAttr;
  // The reference is compared on its own, so a move between characters that look the same but
  // differ in it still updates the copy and fires the event.
  if (!FCharUpdateForced && WPSameAttrForOutput(attr, FCurrentAttr) && attr.Reference == FCurrentAttr.Reference)
    return;

  FCharUpdateForced = false;
  FCurrentAttr = attr;
  // As in ParagraphUpdate, character changes that have not been applied yet are dropped here.
  FPendingAttr = TAttr();
  FCharChanges = TAttrWhat();

  if (!printing) {
    // The icons show the character at the cursor, which can differ from the engine's current
    // attribute that the toolbar below works with.
    const WrtStyle style = CursorCharAttr(*FEngine).Style;
    static constexpr struct {
      int Icon;
      TOneWrtStyle Style;
    } ticks[] = {{2, afsBold},   {3, afsItalic}, {4, afsUnderline}, {5, afsHyperLink}, {6, afsStrikeOut},
                 {7, afsSuper},  {8, afsSub},    {11, afsProtected}, {9, afsHidden}};
    for (const auto& t : ticks)
      rich.UpdateIconCheck(0x100, t.Icon, style.Contains(t.Style));
    rich.HiddenTextState = style.Contains(afsHidden);
    if (rich.IsSelected())
      rich.UpdateIconCheck(0x100, 1, false);
    if (FToolBar) {
      FToolBar->UpdateSelection(wptName, GetFontName(), 0);
      // Passes the stored size, so the toolbar gets 0 where GetSize would answer with the default.
      FToolBar->UpdateSelection(wptSize, AnsiString(), FCurrentAttr.Size);
      FToolBar->UpdateSelection(wptColor, AnsiString(), GetColor());
      FToolBar->UpdateSelection(wptBkColor, AnsiString(), GetBKColor());
    }
  }
  if (rich.OnCharacterAttrChange)
    rich.OnCharacterAttrChange(FRichText, this);
}

void TWPSetModeControl::Assign(const TPersistent* source)
{
  const auto* other = dynamic_cast<const TWPSetModeControl*>(source);
  if (!other) {
    TPersistent::Assign(source);
    return;
  }
  // Some getters, such as GetBorderProp, are not const. The source is only read through this
  // reference.
  auto& from = const_cast<TWPSetModeControl&>(*other);
  // Collects the setters below into one change, so the text is reformatted once instead of after
  // each of them.
  BeginUpdate();
  try {
    SetAlignment(from.GetAlignment());
    SetBorderProp(from.GetBorderProp());
    SetColor(from.GetColor());
    SetBKColor(from.GetBKColor());
    // The font is carried over by name, because its number is an index into the font table of the
    // source's own engine.
    SetFontName(from.GetFontName());
    // The level has to come before the style: setting a level may choose an outline numbering,
    // which the next call replaces with the source's kind.
    SetOutlineLevel(from.GetOutlineLevel());
    SetOutlineStyle(from.GetOutlineStyle());
    SetOutlineMode(from.GetOutlineMode());
    SetSize(from.GetSize());
    SetParColor(from.GetParColor());
    SetIndentLeft(from.GetIndentLeft());
    SetIndentRight(from.GetIndentRight());
    SetIndentFirst(from.GetIndentFirst());
    SetSpaceBefore(from.GetSpaceBefore());
    SetSpaceAfter(from.GetSpaceAfter());
    SetSpaceBetween(from.GetSpaceBetween());
    SetParId(from.GetParId());
    SetMultSpaceBetween(from.GetMultSpaceBetween());
  } catch (...) {
    // Keeps the counter balanced on an error, or later changes would wait forever. What was set
    // before the exception is still applied.
    EndUpdate();
    throw;
  }
  EndUpdate();
}

// ---------------------------------------------------------------------------------------------
// Class type

TClass TWPSetModeControl::StaticClass()
{
  // These descriptions are static because the property table below is given their addresses. The
  // four names match the values 0 to 3 that GetAlignment can return.
  static const TTypeInfo align = EnumTypeInfo("TParAlign", {"paralLeft", "paralCenter", "paralRight", "paralBlock"});
  static const TTypeInfo vertAlign =
      EnumTypeInfo("TParVertAlign", {"paralVertTop", "paralVertCenter", "paralVertBottom"});
  static const TTypeInfo numberStyle =
      EnumTypeInfo("TWPNumberStyle", {"wp_none", "wp_bullet", "wp_lg_a", "wp_a", "wp_lg_i", "wp_i", "wp_1"});
  // A copy of the plain string type under another name, so code reading the properties can tell a
  // font name from other text.
  static const TTypeInfo fontName = [] {
    TTypeInfo t = *TypeInfoAnsiString();
    t.Name = "TFontName";
    return t;
  }();
  using C = TWPSetModeControl;
  return DefineClass<C, TPersistent>("TWPSetModeControl", [](TPropertyBuilder<C>& p) {
    // The style set travels as a plain bit mask, so it is converted in both directions here
    // instead of naming the accessors directly.
    p.Property(
        "Style", WrtStyleTypeInfo(), [](C& c) { return c.GetStyle().ToBits(); },
        [](C& c, uint32_t bits) { c.SetStyle(WrtStyle::FromBits(bits)); });
    p.Property("Alignment", &align, &C::GetAlignment, &C::SetAlignment);
    p.Property("VertAlignment", &vertAlign, &C::GetVertAlignment, &C::SetVertAlignment);
    p.Property("Color", TypeInfoInteger(), &C::GetColor, &C::SetColor);
    p.Property("BKColor", TypeInfoInteger(), &C::GetBKColor, &C::SetBKColor);
    p.Property("FontName", &fontName, &C::GetFontName, &C::SetFontName);
    p.Property("FontNr", TypeInfoInteger(), &C::GetFontNr, &C::SetFontNr);
    p.Property("Size", TypeInfoInteger(), &C::GetSize, &C::SetSize);
    p.Property("OutlineLevel", TypeInfoInteger(), &C::GetOutlineLevel, &C::SetOutlineLevel);
    p.Property("OutlineStyle", &numberStyle, &C::GetOutlineStyle, &C::SetOutlineStyle);
    // GetNumberStyle and SetNumberStyle are overloaded, so a bare member pointer would be
    // ambiguous; the lambdas pick the versions that work with the plain number.
    p.Property(
        "NumberStyle", TypeInfoInteger(), [](C& c) { return c.GetNumberStyle(); },
        [](C& c, int value) { c.SetNumberStyle(value); });
    p.Property("NumberStart", TypeInfoInteger(), &C::GetNumberStart, &C::SetNumberStart);
    p.Property("ExNumberStyle", ClassTypeInfo<TWPRTFNumberingStyle>(), &C::GetExNumberStyle, &C::SetExNumberStyle);
    p.Property("OutlineMode", TypeInfoBoolean(), &C::GetOutlineMode, &C::SetOutlineMode);
    p.Property("ParColor", TypeInfoInteger(), &C::GetParColor, &C::SetParColor);
    p.Property("ParShading", TypeInfoInteger(), &C::GetParShading, &C::SetParShading);
    p.Property("IndentLeft", TypeInfoInteger(), &C::GetIndentLeft, &C::SetIndentLeft);
    p.Property("IndentRight", TypeInfoInteger(), &C::GetIndentRight, &C::SetIndentRight);
    p.Property("IndentFirst", TypeInfoInteger(), &C::GetIndentFirst, &C::SetIndentFirst);
    p.Property("SpaceBefore", TypeInfoInteger(), &C::GetSpaceBefore, &C::SetSpaceBefore);
    p.Property("SpaceAfter", TypeInfoInteger(), &C::GetSpaceAfter, &C::SetSpaceAfter);
    p.Property("SpaceBetween", TypeInfoInteger(), &C::GetSpaceBetween, &C::SetSpaceBetween);
    p.Property("MultSpaceBetween", TypeInfoBoolean(), &C::GetMultSpaceBetween, &C::SetMultSpaceBetween);
    p.Property("ParId", TypeInfoInteger(), &C::GetParId, &C::SetParId);
    p.Property("StyleName", TypeInfoAnsiString(), &C::GetStyleName, &C::SetStyleName);
    p.Property("CellName", TypeInfoAnsiString(), &C::GetCellName, &C::SetCellName);
    p.Property("CellCommand", TypeInfoAnsiString(), &C::GetCellCommand, &C::SetCellCommand);
    p.Property("CellFormat", TypeInfoInteger(), &C::GetCellFormat, &C::SetCellFormat);
    p.Property("TableName", TypeInfoAnsiString(), &C::GetTableName, &C::SetTableName);
    p.Property("ParProtect", TypeInfoBoolean(), &C::GetParProtect, &C::SetParProtect);
    p.Property("ParKeep", TypeInfoBoolean(), &C::GetParKeep, &C::SetParKeep);
    p.Property("ParKeepNext", TypeInfoBoolean(), &C::GetParKeepNext, &C::SetParKeepNext);
  });
}

}  // namespace ampwise
