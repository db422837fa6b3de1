// Paragraph, table and page property changes of the editing engine: indents, alignment, tabs,
// spacing, borders, properties copied from a model paragraph, cell and table values, turning a
// paragraph into a table, and the page size.
#include <algorithm>
#include <set>
#include <vector>

#include "richtext/engine/WpRtfInp.h"

namespace ampwise {

namespace {

// A length for a 16-bit paragraph field.
int16_t Clamp16(int64_t value)
{
  return static_cast<int16_t>(std::clamp<int64_t>(value, INT16_MIN, INT16_MAX));
}

// A length argument that leaves the property unchanged.
bool Keep(int value)
{
  return value == -1000;
}

// For the indents also any value of 65000 or more.
bool KeepIndent(int value)
{
  return value == -1000 || value >= 65000;
}

// Byte order of the layout with one byte per side: left, top, right, bottom. The packed layout in
// SetBorderColor groups the sides differently, so colour bytes written in one mode can't be read
// in the other.
int SideByte256(TWPBrdLine side)
{
  switch (side) {
  case brdLeft:
    return 0;
  case brdTop:
    return 1;
  case brdRight:
    return 2;
  default:
    return 3;
  }
}

// The colour is first held to 0 to 255. With use256 it fills a byte of its own; otherwise only its
// low four bits are kept, because two sides share a byte.
void SetBorderColor(TParBorder& border, TWPBrdLine side, int color, bool use256)
{
  const uint8_t c = static_cast<uint8_t>(std::clamp(color, 0, 255));
  if (use256) {
    border.Colors[SideByte256(side)] = c;
    return;
  }
  // Two sides per byte: left and right in the first, top and bottom in the second.
  uint8_t& b = border.Colors[side == brdLeft || side == brdRight ? 0 : 1];
  const bool high = side == brdRight || side == brdBottom;
  // The mask keeps the half byte of the other side. With b = 0x35 and colour 7, the right side
  // gives 0x75 and the left side 0x37.
  b = high ? static_cast<uint8_t>((b & 0x0F) | ((c & 0x0F) << 4)) : static_cast<uint8_t>((b & 0xF0) | (c & 0x0F));
}

TOneBorderType SideLine(TWPBrdLine side)
{
  switch (side) {
  case brdLeft:
    return BlLeft;
  case brdRight:
    return BlRight;
  case brdTop:
    return BlTop;
  default:
    return BLBottom;
  }
}

// Takes its argument by value, so the caller's set is untouched. Set_ParBorder compares borders
// through it, since two paragraphs can have the same lines and differ only in BlFinish.
TBorderType WithoutFinish(TBorderType lines)
{
  lines -= BlFinish;
  return lines;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The affected paragraphs

TParagraph* TWPRTFTextInput::IgnorePar()
{
  // A block inside a single paragraph gives null here, so that paragraph still counts as affected
  // even when the block ends at its very start.
  if (!BlockStartPar || !BlockEndPar || !BlockStartLine || !BlockEndLine || BlockStartPar == BlockEndPar)
    return nullptr;
  // The block may have been made backwards. Flat positions tell which end comes later in the text,
  // and only that later end can be the ignored paragraph.
  const bool forward = FlatPosition(BlockEndPar, BlockEndLine, BlockEndPos) >=
                       FlatPosition(BlockStartPar, BlockStartLine, BlockStartPos);
  TParagraph* par = forward ? BlockEndPar : BlockStartPar;
  const TLine* line = forward ? BlockEndLine : BlockStartLine;
  const int pos = forward ? BlockEndPos : BlockStartPos;
  return pos <= 0 && line == par->FirstLine ? par : nullptr;
}

// Selected cells come first, then the text block, then the cursor paragraph. The list is in text
// order, which callers rely on when they use its front and back, and it is empty when there is
// neither a selection nor a cursor paragraph.
std::vector<TParagraph*> TWPRTFTextInput::AffectedPars()
{
  std::vector<TParagraph*> pars;
  if (SelectedCellCount > 0) {
    for (TParagraph* p = FirstPar(); p; p = p->Next)
      if (p->Prop.Contains(paprIsSelected))
        pars.push_back(p);
  } else if (BlockStartPar && BlockEndPar && BlockStartLine && BlockEndLine) {
    const bool forward = FlatPosition(BlockEndPar, BlockEndLine, BlockEndPos) >=
                         FlatPosition(BlockStartPar, BlockStartLine, BlockStartPos);
    TParagraph* first = forward ? BlockStartPar : BlockEndPar;
    TParagraph* last = forward ? BlockEndPar : BlockStartPar;
    TParagraph* ignored = IgnorePar();
    for (TParagraph* p = first; p; p = p->Next) {
      // The ignored paragraph, if there is one, is also the last. It is left out of the list but
      // must still reach the test below, or the walk would run on to the end of the text.
      if (p != ignored)
        pars.push_back(p);
      if (p == last)
        break;
    }
  } else if (CPPar) {
    pars.push_back(CPPar);
  }
  return pars;
}

// ---------------------------------------------------------------------------------------------
// Copying properties from a model paragraph

std::vector<int> TWPRTFTextInput::IndentStops()
{
  // The set sorts the stops and drops duplicates. ChangeLevel searches them with upper_bound and
  // lower_bound, which need ascending order.
  std::set<int> stops;
  // Rounds up to a multiple of 15 twips and turns negative indents into 0: 360 stays 360, while
  // 361 becomes 375.
  auto add = [&](int twips) { stops.insert((std::max(twips, 0) + 14) / 15 * 15); };
  TWPRTFNumberingStyleCollection& styles = NumberStyles();
  for (int i = 0; i < styles.Count(); ++i) {
    const TWPRTFNumberingStyle* style = styles.GetItem(i);
    if (style->Group > 0 && style->LevelInGroup >= 1 && style->LevelInGroup <= 9)
      add(style->IndentLeft);
  }
  for (TParagraph* p = FirstPar(); p; p = p->Next)
    add(p->IndentLeft);
  return {stops.begin(), stops.end()};
}

void TWPRTFTextInput::IndentsForNumber(TParagraph* par)
{
  if (EditOptions.Contains(wpNoAutomaticHangingBulletsAndNumbers))
    return;
  // When the number is gone, the hanging indent is folded into the left one, so the text begins
  // where the first line began: left 720 with first -360 becomes left 360 with first 0. A negative
  // sum becomes 0.
  if (par->NumberStyle == 0) {
    par->IndentLeft = Clamp16(std::max(par->IndentLeft + par->IndentFirst, 0));
    par->IndentFirst = 0;
    par->NumberStart = 0;
    return;
  }
  const TWPRTFNumberingStyle* style = NumberStyles().FindParNumberStyle(par);
  if (!style)
    return;
  if (style->IndentLeft != 0 || style->IndentFirst != 0) {
    // The first line would start left of the margin. The left indent is raised to cancel the first
    // one: a style with left 200 and first -360 gives left 360 and first -360, so the first line
    // starts at 0.
    if (style->IndentLeft + style->IndentFirst < 0) {
      par->IndentLeft = Clamp16(-static_cast<int64_t>(style->IndentFirst));
      par->IndentFirst = Clamp16(style->IndentFirst);
    } else {
      par->IndentLeft = Clamp16(style->IndentLeft);
      par->IndentFirst = Clamp16(style->IndentFirst);
    }
  } else if (par->IndentFirst == 0) {
    // A style without indents of its own hangs the number by its Indent. With Indent 360, a
    // paragraph at left 0 gets first -360 and left 360. The test for a zero first indent keeps a
    // second call from adding the distance again.
    par->IndentFirst = Clamp16(-static_cast<int64_t>(style->Indent));
    par->IndentLeft = Clamp16(static_cast<int64_t>(par->IndentLeft) + style->Indent);
  }
}

// Moves a paragraph one step in or out. An unnumbered one goes to a neighbouring indent stop; a
// numbered one changes its level and then takes indents from the style of the new level, from the
// nearest earlier paragraph on that level, or else none. The stops must be sorted.
void TWPRTFTextInput::ChangeLevel(TParagraph* par, bool deeper, const std::vector<int>& stops)
{
  if (par->NumberStyle == 0) {
    // Without numbering the left indent moves to the next indent stop.
    const int own = par->IndentLeft;
    int target = 0;
    // The own indent is rounded like the stops were. With stops 0, 360 and 720, an indent of 350
    // counts as 360 and moves to 720; unrounded, it would only move by 10 twips to its own stop.
    if (deeper) {
      // Past the paragraph's own stop (indents count in steps of 15 twips).
      auto it = std::upper_bound(stops.begin(), stops.end(), (std::max(own, 0) + 14) / 15 * 15);
      target = it != stops.end() ? *it : Header().GetTabDefault();
    } else {
      // Here the unrounded indent is right, since the result must lie strictly below it: with
      // stops 0, 360 and 720, an indent of 400 moves to 360 and one of 360 moves to 0.
      auto it = std::lower_bound(stops.begin(), stops.end(), own);
      target = it != stops.begin() ? *(it - 1) : 0;
    }
    par->IndentLeft = Clamp16(std::max(target, 0));
    par->IndentFirst = 0;
    return;
  }
  TWPRTFNumberingStyleCollection& styles = NumberStyles();
  const TWPRTFNumberingStyle* style = styles.FindParNumberStyle(par);
  // A number style outside a group has no levels to move through. The paragraph first joins level
  // 1 of the first group that has such a style, and the step is then counted from there: deeper
  // gives level 2, higher gives level 0. With no such group the paragraph stays as it is.
  if (!style || style->Group <= 0) {
    const TWPRTFNumberingStyle* outline = nullptr;
    for (int i = 0; i < styles.Count() && !outline; ++i)
      if (styles.GetItem(i)->Group > 0)
        outline = styles.FindNumberStyle(styles.GetItem(i)->Number, 1);
    if (!outline)
      return;
    par->NumberStyle = Clamp16(outline->Number);
    par->NumberLevel = 1;
  }
  const int old = par->NumberLevel;
  // The level stays within 0 to 9. At either end it equals the old one, and moved below is then
  // false, which skips both sources for the indents.
  const int level = deeper ? std::min(old + 1, 9) : std::max(old - 1, 0);
  par->NumberLevel = static_cast<uint8_t>(level);
  if (level > 0)
    if (const TWPRTFNumberingStyle* levelStyle = styles.FindNumberStyle(par->NumberStyle, level))
      par->NumberStyle = Clamp16(levelStyle->Number);
  const TWPRTFNumberingStyle* levelStyle = level > 0 ? styles.FindParNumberStyle(par) : nullptr;
  const bool moved = level != old;
  if (moved && levelStyle && (levelStyle->IndentLeft != 0 || levelStyle->IndentFirst != 0)) {
    IndentsForNumber(par);
    return;
  }
  // The style has no indents, so the closest numbered paragraph above on the same level lends its
  // own, and items of one level line up.
  if (moved && level > 0)
    for (TParagraph* p = par->Prev; p; p = p->Prev)
      if (p->NumberStyle != 0 && p->NumberLevel == level) {
        par->IndentLeft = p->IndentLeft;
        par->IndentFirst = p->IndentFirst;
        return;
      }
  // No source for the indents (or no deeper or higher level): the paragraph starts at the margin.
  par->IndentLeft = 0;
  par->IndentFirst = 0;
}

// Copies the properties named in changes from the model to the affected paragraphs, as one undo
// level. The steps run in a fixed order and later ones can override earlier ones, so they can't be
// moved freely. Paragraphs are only marked for reformatting here. The result is false only for
// read-only text; an empty list of paragraphs still gives true.
bool TWPRTFTextInput::ApplyParChanges(TParagraph& model, TWPExtParOptions& ext, TWPChangeParTyp changes)
{
  if (ReadOnly)
    return false;
  // Collected once before the loop. Taken inside it, the paragraphs already moved would add new
  // stops, and the later ones of the same selection could land on different indents.
  const std::vector<int> stops = IndentStops();
  bool numbering = false;
  StartUndolevel();
  for (TParagraph* par : AffectedPars()) {
    // Must come before the first change to the paragraph, so that the undo entry holds the old
    // properties.
    UndoBufferSaveTo(par, wpuSetParProps, wputChangeAttributes);
    // Besides copying the value, this marks the property in StyleElements as set on the paragraph
    // itself. The flag helper below leaves no such mark.
    auto set = [&](TWPChangeParOneTyp change, TWPStyleElementPar element, auto apply) {
      if (changes.Contains(change)) {
        apply();
        par->StyleElements += element;
      }
    };
    // Works both ways: a property the model lacks is removed from the paragraph, not just left
    // alone.
    auto flag = [&](TWPChangeParOneTyp change, TOneParProp prop) {
      if (changes.Contains(change)) {
        if (model.Prop.Contains(prop))
          par->Prop += prop;
        else
          par->Prop -= prop;
      }
    };
    // Has to be the first step. For a paragraph that had no style it clears the element marks and
    // the numbering, which would wipe out whatever the later steps set. A paragraph that already
    // had a style keeps both.
    if (changes.Contains(wpchStyleNr)) {
      if (par->StyleNr == 0) {
        par->StyleElements = TWPStyleElementsPar();
        par->NumberStyle = 0;
        par->NumberLevel = 0;
        numbering = true;
      }
      par->StyleNr = model.StyleNr;
    }
    set(wpchIndentLeft, wpseIndentLeft, [&] { par->IndentLeft = model.IndentLeft; });
    set(wpchIndentRight, wpseIndentRight, [&] { par->IndentRight = model.IndentRight; });
    set(wpchIndentFirst, wpseIndentFirst, [&] { par->IndentFirst = model.IndentFirst; });
    if (changes.Contains(wpchParID))
      par->ParID = model.ParID;
    if (changes.Contains(wpchHide))
      par->Prop += paprHidden;
    else if (changes.Contains(wpchUnHide))
      par->Prop -= paprHidden;
    flag(wpchParWW, paprNoWordWrap);
    set(wpchColor, wpseColor, [&] {
      par->Color = model.Color;
      // A shading of 0 is raised to 100 along with the new colour. The shading step comes
      // afterwards, so a shading given in the same call wins, even 0.
      if (par->Shading == 0)
        par->Shading = 100;
    });
    set(wpchShading, wpseShading, [&] { par->Shading = model.Shading; });
    set(wpchSpaceBefore, wpseSpaceBefore, [&] { par->SpaceBefore = model.SpaceBefore; });
    set(wpchSpaceBetween, wpseSpaceBetween, [&] { par->SpaceBetween = model.SpaceBetween; });
    set(wpchSpaceAfter, wpseSpaceAfter, [&] { par->SpaceAfter = model.SpaceAfter; });
    flag(wpchParKeep, paprKeep);
    flag(wpchParKeepN, paprKeepN);
    flag(wpchParProtected, parIsProtected);
    if (changes.Contains(wpchMultSpaceBetween)) {
      flag(wpchMultSpaceBetween, paprMultSpacing);
      par->StyleElements += wpseMultSpaceBetween;
    }
    // Runs after the indent steps on purpose or not, its effect is that IndentsForNumber can
    // replace indents copied from the model in the same call.
    if (changes.Contains(wpchNumber)) {
      par->NumberStyle = model.NumberStyle;
      par->NumberStart = model.NumberStart;
      par->StyleElements += wpseNumber;
      IndentsForNumber(par);
      numbering = true;
    }
    if (changes.Contains(wpchNumberLevel)) {
      // Levels run 1 to 9; a larger one wraps into that range (a plain "mod 9" would turn level 9
      // into 0, no numbering).
      const int level = model.NumberLevel == 0 ? 0 : (model.NumberLevel - 1) % 9 + 1;
      par->NumberLevel = static_cast<uint8_t>(level);
      // Looks up the style for this level by the model's number style. If there is none, the
      // paragraph keeps its style and only the level changes; level 0 leaves the style alone as
      // well.
      if (level > 0)
        if (const TWPRTFNumberingStyle* style = NumberStyles().FindNumberStyle(model.NumberStyle, level))
          par->NumberStyle = Clamp16(style->Number);
      par->StyleElements += wpseNumberLevel;
      const TWPRTFNumberingStyle* style = NumberStyles().FindParNumberStyle(par);
      // Indents of the style come first, then those of the nearest earlier paragraph on the same
      // level, and IndentsForNumber is the last resort. As the loop runs in text order, a
      // paragraph changed earlier in this call can be the source.
      if (style && (style->IndentLeft != 0 || style->IndentFirst != 0)) {
        IndentsForNumber(par);
      } else {
        bool found = false;
        for (TParagraph* p = par->Prev; p && !found; p = p->Prev)
          if (p->NumberStyle != 0 && p->NumberLevel == level) {
            par->IndentLeft = p->IndentLeft;
            par->IndentFirst = p->IndentFirst;
            found = true;
          }
        if (!found)
          IndentsForNumber(par);
      }
      numbering = true;
    }
    // If both directions are requested, deeper wins.
    if (changes.Contains(wpchIncNumberLevel) || changes.Contains(wpchDecNumberLevel)) {
      ChangeLevel(par, changes.Contains(wpchIncNumberLevel), stops);
      numbering = true;
    }
    if (changes.Contains(wpchSetOutline))
      par->Prop += paprIsOutline;
    if (changes.Contains(wpchDelOutline))
      par->Prop -= paprIsOutline;
    set(wpchAlign, wpseAlign, [&] { par->Align = model.Align; });
    // Both bits follow the one change flag, so a model with neither clears both, and an old centre
    // bit can't remain next to a new bottom bit.
    flag(wpchVertAlign, paprVertAlCenter);
    flag(wpchVertAlign, paprVertAlBottom);
    set(wpchBrdStyle, wpseBrdLines, [&] { par->Border.Lines = model.Border.Lines; });
    set(wpchBrdWidth, wpseBrdWidth, [&] { par->Border.Width = model.Border.Width; });
    if (changes.Contains(wpchBrdLines)) {
      for (TWPBrdLine side : {brdLeft, brdRight, brdTop, brdBottom})
        if (ext.Sides[side].Changed.Contains(wpbrcColor))
          SetBorderColor(par->Border, side, ext.Sides[side].Color, Use256Colors);
      par->StyleElements += wpseBrdColor;
    }
    // Comes after the step that copies the whole line set, so single sides can be switched on or
    // off on top of it. Sides without wpbrcVisible keep their state.
    if (changes.Contains(wpchBrdLinesVisible)) {
      for (TWPBrdLine side : {brdLeft, brdRight, brdTop, brdBottom})
        if (ext.Sides[side].Changed.Contains(wpbrcVisible)) {
          if (ext.Sides[side].Visible)
            par->Border.Lines += SideLine(side);
          else
            par->Border.Lines -= SideLine(side);
        }
      par->StyleElements += wpseBrdLines;
    }
    // BlEnabled is derived from the lines: it is present exactly when a box or at least one side
    // is. This also runs when no border was changed. Without lines, BlFinish goes too, as there is
    // no group left to end.
    if (par->Border.Lines.Intersects(TBorderType{BLBox, BlLeft, BlRight, BlTop, BLBottom}))
      par->Border.Lines += BlEnabled;
    else
      par->Border.Lines -= TBorderType{BlEnabled, BlFinish};
    OwnerControl().UpdateParAttr(par);
    par->Prop += paprMustReformat;
  }
  // Once for all paragraphs, after the loop, because numbers depend on the paragraphs before them.
  // It stays inside the undo level.
  if (numbering)
    RenumberText();
  EndUndolevel();
  return true;
}

bool TWPRTFTextInput::ApplyCharChanges(TAttr& attr, TAttrWhat what)
{
  if (ReadOnly)
    return false;
  SetActAttr(attr, what);
  return true;
}

// ---------------------------------------------------------------------------------------------
// Indents, alignment, tabs, spacing, borders

void TWPRTFTextInput::AfterParChange(bool cells, bool selection)
{
  // Selected cells take precedence over a text block. Callers work out both values before their
  // changes and pass them in.
  if (cells) {
    ReformatText(true);
    Repaint();
    CheckCursor();
    ShowCursor();
  } else if (selection) {
    Reformat(true);
    Repaint();
  } else if (CPPar) {
    // A lone paragraph outside a table is reformatted by itself; inside one, the wider Reformat
    // runs instead. Without a cursor paragraph nothing happens.
    if (CPPar->Prop.Contains(paprIsTable)) {
      Reformat(true);
    } else {
      ReformatPar(CPPar);
      Set_TopOffset(nullptr);
    }
    ShowCursor();
    Repaint();
  }
}

// Sets the indents in twips. An argument of -1000, or of 65000 and more, keeps that indent; others
// are cut to 16 bits, so 40000 is stored as 32767. With visibleOnly, a text block changes only
// where it shows in the window.
void TWPRTFTextInput::Set_ParIndent(bool visibleOnly, int first, int left, int right)
{
  if (ReadOnly)
    return;
  const bool cells = SelectedCellCount > 0;
  const bool selection = !cells && BlockStartPar && BlockEndPar;
  const int top = TopOffset, bottom = TopOffset + VisibleHeightLayout;
  StartUndolevel();
  std::vector<TParagraph*> changed;
  for (TParagraph* par : AffectedPars()) {
    // Judged by the top of the first line alone, with the upper edge included and the lower one
    // not. A paragraph that starts above the window is skipped even when its later lines are in
    // view.
    if (selection && visibleOnly && (par->FirstLine->Top < top || par->FirstLine->Top >= bottom))
      continue;
    const int16_t f = KeepIndent(first) ? par->IndentFirst : Clamp16(first);
    const int16_t l = KeepIndent(left) ? par->IndentLeft : Clamp16(left);
    const int16_t r = KeepIndent(right) ? par->IndentRight : Clamp16(right);
    // Compared after clamping, so a value that ends up the same makes no undo entry and no
    // reformatting.
    if (f == par->IndentFirst && l == par->IndentLeft && r == par->IndentRight)
      continue;
    UndoBufferSaveTo(par, wpuSetParIndent, wputChangeIndent);
    if (!KeepIndent(first)) {
      par->IndentFirst = f;
      par->StyleElements += wpseIndentFirst;
    }
    if (!KeepIndent(left)) {
      par->IndentLeft = l;
      par->StyleElements += wpseIndentLeft;
    }
    if (!KeepIndent(right)) {
      par->IndentRight = r;
      par->StyleElements += wpseIndentRight;
    }
    par->Prop += paprMustReformat;
    // Only noted here; this method does not renumber the text itself.
    if (par->NumberStyle != 0)
      RenumberNeeded = true;
    changed.push_back(par);
  }
  EndUndolevel();
  // The quick path reformats just the paragraphs that changed, and nothing but the offset and the
  // screen if there were none.
  if (selection && visibleOnly) {
    for (TParagraph* par : changed)
      ReformatPar(par);
    Set_TopOffset(nullptr);
    Repaint();
    return;
  }
  AfterParChange(cells, selection);
}

void TWPRTFTextInput::Set_ParAlign(TParAlign align)
{
  if (ReadOnly)
    return;
  const bool cells = SelectedCellCount > 0;
  const bool selection = !cells && BlockStartPar && BlockEndPar;
  bool any = false;
  StartUndolevel();
  for (TParagraph* par : AffectedPars()) {
    // Paragraphs that already have this alignment get no undo entry. If that holds for all of
    // them, the layout isn't touched at all.
    if (par->Align == align)
      continue;
    UndoBufferSaveTo(par, wpuSetParAlignment, wputChangeAlignment);
    par->Align = align;
    par->StyleElements += wpseAlign;
    par->Prop += paprMustReformat;
    any = true;
  }
  EndUndolevel();
  if (any)
    AfterParChange(cells, selection);
}

void TWPRTFTextInput::Set_ParTabs(const unsigned short tabs[4], bool clear)
{
  if (ReadOnly)
    return;
  const bool cells = SelectedCellCount > 0;
  const bool selection = !cells && BlockStartPar && BlockEndPar;
  // The four words form one 64-bit mask, the first in the lowest bits: bit 0 of tabs[1] becomes
  // bit 16.
  uint64_t bits = 0;
  for (int i = 0; i < 4; ++i)
    bits |= static_cast<uint64_t>(tabs[i]) << (16 * i);
  StartUndolevel();
  for (TParagraph* par : AffectedPars()) {
    UndoBufferSaveTo(par, wpuSetParTabs, wputChangeTabs);
    // Only the given tabs are removed or added; the paragraph's other tab bits stay.
    par->TabBits = clear ? par->TabBits & ~bits : par->TabBits | bits;
    par->StyleElements += wpseTabs;
    par->Prop += paprMustReformat;
  }
  EndUndolevel();
  AfterParChange(cells, selection);
  // The header's scratch copy follows the cursor paragraph, whichever paragraphs were changed.
  if (CPPar)
    Header().TabBitsScratch = CPPar->TabBits;
}

void TWPRTFTextInput::Set_ParSpacing(bool relative, int before, int between, int after, bool multiple)
{
  if (ReadOnly)
    return;
  std::vector<TParagraph*> pars = AffectedPars();
  // Only the first affected paragraph decides whether rows are widened. With selected cells this
  // is skipped, and exactly those cells change.
  if (SelectedCellCount == 0 && !pars.empty() && WPIsCell(pars.front())) {
    // Inside a table whole rows change: from the first cell of the first row to the last cell of
    // the last row.
    TParagraph* first = MoveToColInRow(pars.front(), 0);
    TParagraph* last = pars.back();
    // The block may end in ordinary text below the table. Then the last paragraph is already the
    // right end and isn't moved.
    if (WPIsCell(last))
      while (TParagraph* next = WPRightCell(last))
        last = next;
    TParagraph* ignored = IgnorePar();
    pars.clear();
    for (TParagraph* p = first; p; p = p->Next) {
      if (p != ignored)
        pars.push_back(p);
      if (p == last)
        break;
    }
  }
  StartUndolevel();
  for (TParagraph* par : pars) {
    // Here the arguments are differences and 0 leaves a value alone. Keep isn't asked, so -1000 is
    // an ordinary difference. Sums are formed in 64 bits and then clamped, so they can't wrap
    // around.
    if (relative) {
      if (before == 0 && between == 0 && after == 0)
        continue;
      UndoBufferSaveTo(par, wpuSetParSpacing, wputChangeSpacing);
      auto add = [&](int16_t& field, int delta, TWPStyleElementPar element) {
        if (delta != 0) {
          field = Clamp16(static_cast<int64_t>(field) + delta);
          par->StyleElements += element;
        }
      };
      add(par->SpaceBefore, before, wpseSpaceBefore);
      add(par->SpaceBetween, between, wpseSpaceBetween);
      add(par->SpaceAfter, after, wpseSpaceAfter);
    } else {
      // The multiple argument counts only together with a given between value. The same between
      // with a different multiple is a change, while with between at -1000 multiple is ignored.
      const bool differs = (!Keep(before) && Clamp16(before) != par->SpaceBefore) ||
                           (!Keep(between) && (Clamp16(between) != par->SpaceBetween ||
                                               multiple != par->Prop.Contains(paprMultSpacing))) ||
                           (!Keep(after) && Clamp16(after) != par->SpaceAfter);
      if (!differs)
        continue;
      UndoBufferSaveTo(par, wpuSetParSpacing, wputChangeSpacing);
      if (!Keep(before)) {
        par->SpaceBefore = Clamp16(before);
        par->StyleElements += wpseSpaceBefore;
      }
      if (!Keep(between)) {
        par->SpaceBetween = Clamp16(between);
        if (multiple)
          par->Prop += paprMultSpacing;
        else
          par->Prop -= paprMultSpacing;
        par->StyleElements += TWPStyleElementsPar{wpseSpaceBetween, wpseMultSpaceBetween};
      }
      if (!Keep(after)) {
        par->SpaceAfter = Clamp16(after);
        par->StyleElements += wpseSpaceAfter;
      }
    }
    par->Prop += paprMustReformat;
    // Spacing affects line heights, and no reformat follows in this method, so the heights are
    // updated here before Set_TopOffset and the repaint use them.
    for (TLine* line = par->FirstLine; line; line = line->Next)
      LineHeight(par, line);
  }
  EndUndolevel();
  Set_TopOffset(nullptr);
  Repaint();
  if (SelectedCellCount > 0) {
    CheckCursor();
    ShowCursor();
  }
}

// Replaces the whole border of the affected paragraphs; there is no value that keeps a part. Width
// and spacing must fit a byte, and spacing is divided by 20 without rounding: 90 twips become 4
// points.
void TWPRTFTextInput::Set_ParBorder(TBorderType borders, int width, int left, int right, int top, int bottom,
                                    int spacing)
{
  if (ReadOnly)
    return;
  std::vector<TParagraph*> pars = AffectedPars();
  if (pars.empty())
    return;
  StartUndolevel();
  for (TParagraph* par : pars) {
    UndoBufferSaveTo(par, wpuSetParBorder, wputChangeBorder);
    par->Border.Lines = borders;
    par->Border.Width = static_cast<uint8_t>(std::clamp(width, 0, 255));
    // Twips to points in a byte.
    par->Border.Spacing = static_cast<uint8_t>(std::clamp(spacing / 20, 0, 255));
    SetBorderColor(par->Border, brdLeft, left, Use256Colors);
    SetBorderColor(par->Border, brdRight, right, Use256Colors);
    SetBorderColor(par->Border, brdTop, top, Use256Colors);
    SetBorderColor(par->Border, brdBottom, bottom, Use256Colors);
    par->StyleElements += TWPStyleElementsPar{wpseBrdLines, wpseBrdWidth, wpseBrdColor};
    par->Prop += paprMustReformat;
  }
  // The groups of bordered paragraphs around the change keep their ends.
  TParagraph* before = pars.front()->Prev;
  // A bordered paragraph above with different lines is marked as the end of its group. BlFinish is
  // left out of the comparison, as it may already be set there. This paragraph lies outside the
  // list, so it needs its own undo entry.
  if (before && before->Border.Lines.Contains(BlEnabled) && WithoutFinish(before->Border.Lines) != WithoutFinish(borders)) {
    UndoBufferSaveTo(before, wpuSetParBorder, wputChangeBorder);
    before->Border.Lines += BlFinish;
  }
  TParagraph* after = pars.back()->Next;
  // The same at the lower end, but here the mark goes on the last changed paragraph, whose old
  // border the loop has already saved. Without borders on both sides there is nothing to separate.
  if (after && after->Border.Lines.Contains(BlEnabled) && borders.Contains(BlEnabled) &&
      WithoutFinish(after->Border.Lines) != WithoutFinish(borders))
    pars.back()->Border.Lines += BlFinish;
  EndUndolevel();
  Reformat(false);
  Set_TopOffset(nullptr);
  Repaint();
  if (SelectedCellCount > 0) {
    CheckCursor();
    ShowCursor();
  }
}

// Ends the border group at the cursor paragraph, regardless of any selection. It does nothing when
// that paragraph has no enabled border.
void TWPRTFTextInput::Set_ParBorderFinish()
{
  if (ReadOnly || !CPPar || !CPPar->Border.Lines.Contains(BlEnabled))
    return;
  UndoBufferSaveTo(CPPar, wpuSetParBorder, wputChangeBorder);
  CPPar->Border.Lines += BlFinish;
  Repaint();
}

// ---------------------------------------------------------------------------------------------
// Page, cells and tables

void TWPRTFTextInput::Set_PageSize(int left, int right, int top, int bottom, int width, int height)
{
  if (ReadOnly)
    return;
  TTextHeader& h = Header();
  // The setters run between BeginUpdate and EndUpdate so that they count as one change of the
  // header. An early return in between would leave the update open.
  h.BeginUpdate();
  if (!Keep(width))
    h.SetPageWidth(width);
  if (!Keep(height))
    h.SetPageHeight(height);
  if (!Keep(left))
    h.SetLeftMargin(left);
  if (!Keep(right))
    h.SetRightMargin(right);
  if (!Keep(top))
    h.SetTopMargin(top);
  if (!Keep(bottom))
    h.SetBottomMargin(bottom);
  h.EndUpdate();
}

// Each value is written only if its flag is in what, so an empty name with wpscSetName replaces
// the old one. Affected paragraphs that aren't cells are passed over.
void TWPRTFTextInput::Set_CellProp(const AnsiString& name, const AnsiString& command, int format, TWPSetCellProp what)
{
  if (ReadOnly)
    return;
  for (TParagraph* par : AffectedPars()) {
    if (!WPIsCell(par))
      continue;
    if (what.Contains(wpscSetName))
      par->Cell->Name = name;
    if (what.Contains(wpscSetCom))
      par->Cell->Command = command;
    if (what.Contains(wpscSetFormat))
      par->Cell->Format = static_cast<uint32_t>(format);
  }
}

// Joins neighbouring rows into one table by giving them the table number of the first row in the
// run. Any paragraph that isn't a cell ends the run: rows of tables 3, 3 and 4 all become 3, but
// with plain text before the last row it stays 4.
void TWPRTFTextInput::Set_SameTableForCells(const AnsiString& name, int left, int right)
{
  if (ReadOnly)
    return;
  bool changed = false;
  bool inGroup = false;
  uint32_t tableNr = 0;
  for (TParagraph* par : AffectedPars()) {
    if (!WPIsCell(par)) {
      inGroup = false;
      continue;
    }
    TParagraph* first = MoveToColInRow(par, 0);
    if (!inGroup) {
      tableNr = first->Cell->TableNr;
      const int n = static_cast<int>(tableNr);
      // Only the table that leads the run gets the new edges and name. The text KeepOldValue
      // leaves the name alone, while an empty name is written.
      if (TableList.FindTable(n)) {
        if (!Keep(left))
          TableList.SetItemLeft(n, left);
        if (!Keep(right))
          TableList.SetItemRight(n, right);
        if (name != "KeepOldValue")
          TableList.SetItemString(TableList.Find(n), name);
      }
      inGroup = true;
      changed = true;
      continue;
    }
    // The whole row is walked from its first cell, so one affected cell is enough to move all of
    // it and no row is split between two tables.
    for (TParagraph* c = first; c; c = WPRightCell(c))
      if (c->Cell->TableNr != tableNr) {
        c->Cell->TableNr = tableNr;
        c->Prop += paprMustReformat;
        changed = true;
      }
  }
  if (changed) {
    ReformatAll();
    Repaint();
  }
  UpdateGUI(3);
}

void TWPRTFTextInput::Set_TableLeftRight(bool noReformat, int left, int right)
{
  if (ReadOnly)
    return;
  bool changed = false;
  uint32_t previous = 0;
  NewUndolevel();
  StartUndolevel();
  for (TParagraph* par : AffectedPars()) {
    // Consecutive cells of one table are handled once, with a single undo entry. As previous
    // starts at 0, leading cells with table number 0 are skipped.
    if (!WPIsCell(par) || par->Cell->TableNr == previous)
      continue;
    previous = par->Cell->TableNr;
    const int n = static_cast<int>(previous);
    if (!TableList.FindTable(n))
      continue;
    // Saved before the list entry changes, so the undo data is taken from the old edges.
    UndoBufferSaveTo(par, wpuSetTableData, wputChangeTable);
    if (!Keep(left))
      TableList.SetItemLeft(n, left);
    if (!Keep(right))
      TableList.SetItemRight(n, right);
    changed = true;
  }
  EndUndolevel();
  if (changed) {
    // With noReformat the new edges are stored and the screen is repainted, but the layout is left
    // for the caller to update.
    if (!noReformat)
      ReformatAll();
    Repaint();
  }
  UpdateGUI(3);
}

// Inserts a table at the cursor paragraph, which must not be in a table already. The new list
// entry takes over that paragraph's indents, and afterwards the cursor stands at the start of the
// paragraph that CreateTableCWidth leaves in par.
void TWPRTFTextInput::Set_Table(int columns, int rows, const int* widths, bool borders)
{
  // Equal shares of fewer than one column or row do not exist.
  if (ReadOnly || columns < 1 || rows < 1 || !CPPar || CPPar->Prop.Contains(paprIsTable))
    return;
  NewUndolevel();
  StartUndolevel();
  // A new entry of the table list, not the one a builder is still in.
  TableList.Last();
  TableList.Next();
  NewTable("", "", 16, CPPar->IndentLeft, CPPar->IndentRight);
  // All paragraph properties are saved, not the borders only: the new table changes more of them.
  UndoBufferSaveTo(CPPar, wpuSetParProps, wputChangeBorder);
  TParagraph* par = CPPar;
  CreateTableCWidth(par, columns, rows, widths, borders);
  if (par) {
    // Paragraph, line and position have to change together, or the cursor would point to a line of
    // another paragraph.
    CPPar = par;
    CPLine = par->FirstLine;
    CPPosition = 0;
  }
  EndUndolevel();
  ReformatText(true);
}

}  // namespace ampwise
