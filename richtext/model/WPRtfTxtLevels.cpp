// Outline levels: the paragraph chain read as a tree of outline levels.
#include "richtext/model/WPRtfTxt.h"

namespace ampwise {

namespace {

// The serial number serves as the key callers hold on to; 0 is kept for "no paragraph", which is
// why LEVELMoveTo refuses it.
int Key(const TParagraph* par)
{
  return par ? static_cast<int>(par->SerialID) : 0;
}

// The last descendant of `par`, or `par` itself without any.
TParagraph* BranchEnd(TParagraph* par)
{
  TParagraph* last = par;
  while (last->Next && last->Next->OutlineLevel < par->OutlineLevel)
    last = last->Next;
  return last;
}

}  // namespace

// Walks the chain from the first paragraph. If the key is not found, the cursor stays where it
// was.
bool TWPRTFText::LEVELMoveTo(int key)
{
  if (key == 0)
    return false;
  for (TParagraph* par = FirstPar(); par; par = par->Next)
    if (static_cast<int>(par->SerialID) == key) {
      CPPar = par;
      CPLine = par->FirstLine;
      CPPosition = 0;
      return true;
    }
  return false;
}

// A smaller OutlineLevel means deeper, so this runs over siblings and their descendants up to the
// next shallower paragraph. With levels 0, -1, -2, -1, 0 and the key of the second, the cursor
// ends on the fourth.
bool TWPRTFText::LEVELMoveToLast(int key)
{
  if (!LEVELMoveTo(key))
    return false;
  const int level = CPPar->OutlineLevel;
  while (CPPar->Next && CPPar->Next->OutlineLevel <= level)
    CPPar = CPPar->Next;
  CPLine = CPPar->FirstLine;
  CPPosition = 0;
  return true;
}

// Descendants follow their parent directly in the chain, so looking at the next paragraph is
// enough.
int TWPRTFText::LEVELChild()
{
  if (!CPPar || !CPPar->Next)
    return 0;
  return CPPar->Next->OutlineLevel < CPPar->OutlineLevel ? Key(CPPar->Next) : 0;
}

namespace {

// The key of the first paragraph after (or before) `par` whose level passes `accept`, else 0.
template <class F>
int FindKey(const TParagraph* par, bool forward, F accept)
{
  if (!par)
    return 0;
  for (const TParagraph* p = forward ? par->Next : par->Prev; p; p = forward ? p->Next : p->Prev)
    if (accept(p->OutlineLevel))
      return Key(p);
  return 0;
}

}  // namespace

int TWPRTFText::LEVELParent()
{
  const int level = CPPar ? CPPar->OutlineLevel : 0;
  return FindKey(CPPar, false, [level](int l) { return l > level; });
}

// Deeper paragraphs are skipped, but a shallower one is accepted: after the last child of a branch
// the result is the paragraph that follows the parent's branch. LEVELPrev likewise may give the
// parent.
int TWPRTFText::LEVELNext()
{
  const int level = CPPar ? CPPar->OutlineLevel : 0;
  return FindKey(CPPar, true, [level](int l) { return l >= level; });
}

int TWPRTFText::LEVELPrev()
{
  const int level = CPPar ? CPPar->OutlineLevel : 0;
  return FindKey(CPPar, false, [level](int l) { return l >= level; });
}

bool TWPRTFText::LEVEL()
{
  return CPPar && CPPar->OutlineLevel < 0;
}

// Counts the ancestors by walking back and noting each new greatest level. For 0, -1, -2, -1, -2
// with the cursor on the last, the counted steps are -1 and 0, so the result is 2.
int TWPRTFText::LEVELLevel()
{
  if (!CPPar)
    return 0;
  int greatest = CPPar->OutlineLevel;
  int count = 0;
  for (TParagraph* par = CPPar->Prev; par; par = par->Prev)
    if (par->OutlineLevel > greatest) {
      greatest = par->OutlineLevel;
      ++count;
    }
  return count;
}

namespace {

// A new paragraph of line capacity 40 directly after `par` at `level`, outside any collapse.
TParagraph* AddAfter(TWPRTFText& text, TParagraph* par, int level)
{
  TParagraph* created = par;
  text.NewParagraph(created, 36);
  created->OutlineLevel = level;
  // With papxCollapsed left on, LEVELRefresh would hide the deeper paragraphs that follow the new
  // one.
  created->Prop -= TParProp{papxHidden, papxCollapsed};
  created->Prop += paprMustReformat;
  return created;
}

// AddAfter, then the cursor goes to the new paragraph and the outline is refreshed; its key.
int AddAndEnter(TWPRTFText& text, TParagraph* par, int level)
{
  TParagraph* created = AddAfter(text, par, level);
  // The cursor must be moved before LEVELRefresh, which ends by showing it.
  text.CPPar = created;
  text.CPLine = created->FirstLine;
  text.CPPosition = 0;
  text.RenumberIndexes();
  text.LEVELRefresh();
  return Key(created);
}

}  // namespace

// The new paragraph goes directly after the given one, ahead of its descendants, which from then
// on read as children of the new paragraph.
int TWPRTFText::LEVELAdd(int key)
{
  if (!LEVELMoveTo(key))
    return 0;
  return AddAndEnter(*this, CPPar, CPPar->OutlineLevel);
}

int TWPRTFText::LEVELAddChild(int key)
{
  if (!LEVELMoveTo(key))
    return 0;
  // With children present the new one goes after the first child and at that child's level, which
  // may lie more than one step below the parent.
  if (const int child = LEVELChild())
    return LEVELAdd(child);
  return AddAndEnter(*this, CPPar, CPPar->OutlineLevel - 1);
}

// Puts a new level between the paragraph and its descendants: 0, -1, -2 becomes 0, -1 (new), -2,
// -3. The end of the branch is found before any level changes.
int TWPRTFText::LEVELInsertChild(int key)
{
  if (!LEVELMoveTo(key))
    return 0;
  TParagraph* par = CPPar;
  TParagraph* end = BranchEnd(par);
  if (end != par)
    for (TParagraph* p = par->Next;; p = p->Next) {
      --p->OutlineLevel;
      p->Prop += paprMustReformat;
      if (p == end)
        break;
    }
  return AddAndEnter(*this, par, par->OutlineLevel - 1);
}

void TWPRTFText::LEVELDeleteChild(int key)
{
  if (!LEVELMoveTo(key))
    return;
  TParagraph* par = CPPar;
  // par->Next is read afresh on each pass, so the loop relies on FreeParagraph taking the child
  // out of the chain. ForgetParagraph comes first, while the child still exists.
  while (par->Next && par->Next->OutlineLevel < par->OutlineLevel) {
    TParagraph* child = par->Next;
    ForgetParagraph(child);
    FreeParagraph(child);
  }
  CPPar = par;
  CPLine = par->FirstLine;
  CPPosition = 0;
  RenumberIndexes();
  LEVELRefresh();
}

void TWPRTFText::LEVELDelete(int key)
{
  if (!LEVELMoveTo(key))
    return;
  // The descendants go first; otherwise they would stay in the chain and fall to whatever
  // paragraph precedes them.
  LEVELDeleteChild(key);
  LEVELMoveTo(key);
  DeleteParagraph();
  LEVELRefresh();
}

namespace {

template <class F>
void ForLevelRange(TWPRTFText& text, F change)
{
  TParagraph* first = text.CPPar;
  TParagraph* last = text.CPPar;
  if (text.BlockStartPar && text.BlockEndPar) {
    // BlockOrder tells which end of the selection comes first in the chain; the walk only goes
    // forward. Without a selection the range is the cursor paragraph.
    first = text.BlockOrder ? text.BlockStartPar : text.BlockEndPar;
    last = text.BlockOrder ? text.BlockEndPar : text.BlockStartPar;
  }
  for (TParagraph* par = first; par; par = par->Next) {
    change(par);
    par->Prop += paprMustReformat;
    if (par == last)
      break;
  }
}

}  // namespace

void TWPRTFText::LEVELInc()
{
  ForLevelRange(*this, [](TParagraph* par) { --par->OutlineLevel; });
  LEVELRefresh();
}

void TWPRTFText::LEVELDec()
{
  // Level 0 is the top, so paragraphs there stay put while deeper ones in the same range still
  // move up.
  ForLevelRange(*this, [](TParagraph* par) {
    if (par->OutlineLevel < 0)
      ++par->OutlineLevel;
  });
  LEVELRefresh();
}

bool TWPRTFText::LEVELMoveLevelUp()
{
  const int parent = LEVELParent();
  if (!parent)
    return false;
  LEVELMoveTo(parent);
  ShowCursor();
  return true;
}

bool TWPRTFText::LEVELMoveLevelDown()
{
  if (!CPPar)
    return false;
  TParagraph* par = CPPar->Next;
  // Siblings without children are passed over, so the target may be the first child of a later
  // sibling. A shallower paragraph ends the search and the cursor stays.
  while (par && par->OutlineLevel == CPPar->OutlineLevel)
    par = par->Next;
  if (!par || par->OutlineLevel >= CPPar->OutlineLevel)
    return false;
  CPPar = par;
  CPLine = par->FirstLine;
  CPPosition = 0;
  ShowCursor();
  return true;
}

void TWPRTFText::LEVELCollapse()
{
  if (!CPPar || !LEVELChild())
    return;
  CPPar->Prop += TParProp{papxCollapsed, paprMustReformat};
  LEVELRefresh();
}

void TWPRTFText::LEVELExpand(bool all)
{
  if (!CPPar)
    return;
  CPPar->Prop -= papxCollapsed;
  if (all) {
    TParagraph* end = BranchEnd(CPPar);
    // `end` is fixed beforehand, and stepping before the change includes it in the range.
    for (TParagraph* p = CPPar; p != end;) {
      p = p->Next;
      p->Prop -= papxCollapsed;
    }
  }
  CPPar->Prop += paprMustReformat;
  LEVELRefresh();
}

bool TWPRTFText::GetLEVELCollapsed()
{
  return CPPar && LEVELChild() != 0 && CPPar->Prop.Contains(papxCollapsed);
}

void TWPRTFText::SetLEVELCollapsed(bool value)
{
  if (value)
    LEVELCollapse();
  else
    LEVELExpand(false);
}

// Works out papxHidden from papxCollapsed in one pass. A visible collapsed paragraph at level -1
// sets the threshold to -2, which hides -2 and deeper until a level above -2 comes. Hidden
// paragraphs do not alter the threshold, so a collapsed one inside keeps its own state for when
// the outer branch opens.
void TWPRTFText::LEVELRefresh()
{
  int threshold = 0;
  for (TParagraph* par = FirstPar(); par; par = par->Next) {
    if (threshold >= 0 || par->OutlineLevel > threshold) {
      par->Prop -= papxHidden;
      threshold = par->Prop.Contains(papxCollapsed) ? par->OutlineLevel - 1 : 0;
    } else {
      par->Prop += papxHidden;
    }
  }
  SetTopOffset();
  ShowCursor();
  Repaint();
}

}  // namespace ampwise
