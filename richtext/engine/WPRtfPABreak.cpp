// Line breaking of TWPRTFTextPaint: one paragraph's characters into lines that fit, with
// justification data, and spelling as you type.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/core/SysUtils.h"
#include "richtext/engine/WPRtfPA.h"
#include "richtext/model/WPObj.h"

namespace ampwise {

namespace {

// Breaks a paragraph into lines and marks misspelt words. The break copies the paragraph's
// characters and attributes into one run, plans all lines as offsets into that run, and only then
// rebuilds the chain of lines, so the old lines stay readable while the new ones are chosen.
// Cursor and selection ends are turned into offsets before and put back on the new lines after.
// The spelling pass works on the lines themselves and has to run before the copy, because the
// hyphen marks it sets are read by the break.
constexpr int Unlimited = INT_MAX / 4;

struct TNewLine {
  int Start = 0, Length = 0;
  int X0 = 0;  // the line's left edge
  // JustifyFirst is the index in the line from which blanks stretch, JustifyExtra the width each
  // of them gets, and JustifyRest the units left over from the division.
  int JustifyFirst = 0, JustifyExtra = 0, JustifyRest = 0;
  bool Hyphenated = false;
};

// An old line: its characters stay in the paragraph's run from Start on.
struct TOldLine {
  int Start = 0, Length = 0, Height = 0, JustifyExtra = 0, Page = 0;
  int64_t Width = 0;  // the cached widths of its shown characters
  uint16_t AreaAbove = 0, AreaBelow = 0;
  bool Selected = false, PageStart = false;
  TLine* Line = nullptr;
};

// The capacity NewLine gives a line of `length` characters.
int NewLineCapacity(int length)
{
  // Seven characters give 8 and eight give 12, so there is at least one slot for the terminator.
  // This has to agree with NewLine, because the decision to reuse old lines compares capacities
  // with it.
  return length < 8 ? 8 : length + 4;
}

// Makes a line of the old chain what NewLine would have made of `length` characters with the
// same buffers: record fields fresh, the slots after the terminator zero.
void RenewLine(TLine* line, int length, int defaultHeight)
{
  TLine renewed;
  renewed.Next = line->Next;
  renewed.Prev = line->Prev;
  renewed.Attrs = line->Attrs;
  renewed.Chars = line->Chars;
  renewed.Capacity = line->Capacity;
  renewed.Height = static_cast<uint16_t>(defaultHeight);
  *line = renewed;
  // For length 10 and capacity 14 the slots 11 to 13 are cleared. Slot 10 is left alone, so the
  // caller has to write the terminator and its attribute.
  std::fill(line->Attrs + length + 1, line->Attrs + line->Capacity, TAttr());
  std::memset(line->Chars + length + 1, 0, static_cast<size_t>(line->Capacity - length - 1));
}

// A place the text keeps (cursor, selection ends) in the paragraph being broken, as an offset.
struct TPlace {
  // These point at the engine's own variables, so writing through them moves the cursor or
  // selection end itself.
  TParagraph** Par;
  TLine** Line;
  int* Pos;
  int Offset;
};

// The working buffers of breaking a paragraph, kept from one paragraph to the next. A break that
// runs while another is in progress (an event calling back into the engine) uses buffers of its
// own; buffers grown by a very long paragraph are given back.
struct TBreakBuffers {
  std::vector<char> Chars;
  std::vector<TAttr> Attrs;
  std::vector<TOldLine> Olds;
  std::vector<TNewLine> Lines;
  std::vector<TPlace> Places;
  bool Busy = false;

  void Clear()
  {
    Chars.clear();
    Attrs.clear();
    Olds.clear();
    Lines.clear();
    Places.clear();
  }
  void Trim()
  {
    constexpr size_t Keep = 1 << 16;
    if (Chars.capacity() > Keep || Attrs.capacity() > Keep) {
      Chars = {};
      Attrs = {};
    }
    if (Olds.capacity() > Keep / 16 || Lines.capacity() > Keep / 16) {
      Olds = {};
      Lines = {};
    }
  }
};

}  // namespace

// The refresh result rises from refreshNone over refreshSomeLin, where only marked lines need
// painting, and refreshPar to refreshAll. Without computeRefresh it stays refreshNone.
void TWPRTFTextPaint::reformat_par(TParagraph* par, bool computeRefresh, TDoRefresh& refresh)
{
  refresh = refreshNone;
  // Leaving here keeps paprMustReformat set, so the paragraph is still known to need a break
  // later.
  if (!par || Measuring || UpdateLock || !FCanvas || WPParIsHidden(par) || PaintMode.Contains(prWait) || FastMode)
    return;
  par->Prop.Exclude(paprMustReformat);
  if (!par->FirstLine) {
    TLine* line = nullptr;
    NewLine(line, 0);
    par->FirstLine = line;
  }
  ++ParsBroken;
  FNarrowed.erase(par);
  // An empty paragraph has nothing to break; only the height of its single line is worked out.
  if (!par->FirstLine->Next && par->FirstLine->Length == 0) {
    if (LineHeight(par, par->FirstLine) && computeRefresh)
      refresh = refreshAll;
    UpdateParRects(par);
    return;
  }
  const bool rich = MemoryFormat() == fmRichText && par->FirstLine->Attrs;
  if (StoredLayout && rich) {
    recalculate_par(par);
    return;
  }
  if (rich) {
    // Characters marked as deleted have to be gone before the run is copied, or they would come
    // back on the new lines. The old value of UndoSuspended is restored rather than false, as a
    // caller may have set it already.
    bool anyDeleted = false;
    for (const TLine* l = par->FirstLine; l && !anyDeleted; l = l->Next)
      for (int i = 0; i < l->Length && !anyDeleted; ++i)
        anyDeleted = l->Attrs[i].Style.Contains(afsDelete);
    if (anyDeleted) {
      const bool suspended = UndoSuspended;
      UndoSuspended = true;
      DeleteMarkedChar(par);
      UndoSuspended = suspended;
    }
  }
  if (OnSpellCheckWord && !PaintMode.Contains(prOnlyPaintLine))
    new_spellcheck_par(par, false);

  // The paragraph's characters in one run, with what the old lines were.
  static thread_local TBreakBuffers shared;
  // Stays empty, and so costs no allocation, unless this call is nested in another break on the
  // same thread.
  TBreakBuffers own;
  TBreakBuffers& buffers = shared.Busy ? own : shared;
  buffers.Clear();
  // Frees the buffers for the next break on every way out. If Busy stayed set, each later break on
  // this thread would have to work with buffers of its own.
  struct TRelease {
    TBreakBuffers& Buffers;
    ~TRelease()
    {
      Buffers.Busy = false;
      Buffers.Trim();
    }
  } release{buffers};
  buffers.Busy = true;
  std::vector<char>& chars = buffers.Chars;
  std::vector<TAttr>& attrs = buffers.Attrs;
  std::vector<TOldLine>& olds = buffers.Olds;
  TAttr terminator = par->EndAttr;
  int oldTotalHeight = 0;
  bool allSelected = true;
  // A line's width as painting advances over it (before justification): its characters' cached
  // widths, hidden ones left out. A re-break keeps a tab's width in its attribute until it is
  // measured again, so a line whose tabs moved differs here.
  auto shownWidth = [&](const TLine* l) {
    int64_t width = 0;
    if (rich && l->Attrs)
      for (int i = 0; i < l->Length; ++i)
        if (!l->Attrs[i].Style.Intersects(HiddenStyles))
          width += l->Attrs[i].Width;
    return width;
  };
  for (TLine* l = par->FirstLine; l; l = l->Next) {
    TOldLine old;
    old.Width = computeRefresh ? shownWidth(l) : 0;
    old.Start = static_cast<int>(chars.size());
    old.Length = l->Length;
    old.Height = l->Height;
    old.JustifyExtra = l->JustifyExtra;
    old.Page = l->Page;
    old.AreaAbove = l->LayoutValues[0];
    old.AreaBelow = l->LayoutValues[1];
    old.Selected = l->State.Contains(listIsSelected);
    old.PageStart = l->State.Contains(listAutoNewPage);
    old.Line = l;
    allSelected = allSelected && old.Selected;
    oldTotalHeight += l->Height;
    chars.insert(chars.end(), l->Chars, l->Chars + l->Length);
    // The slot behind the last line's last character holds an attribute too; it is kept to close
    // the new last line.
    if (rich) {
      attrs.insert(attrs.end(), l->Attrs, l->Attrs + l->Length);
      if (!l->Next)
        terminator = l->Attrs[l->Length];
    }
    olds.push_back(old);
  }
  const int n = static_cast<int>(chars.size());
  // Places kept in this paragraph become offsets.
  auto offsetOf = [&](TLine* line, int pos) {
    int index = 0;
    for (TLine* l = par->FirstLine; l; l = l->Next, ++index)
      if (l == line)
        return olds[static_cast<size_t>(index)].Start + std::clamp(pos, 0, static_cast<int>(l->Length));
    return -1;
  };
  std::vector<TPlace>& places = buffers.Places;
  auto keep = [&](TParagraph*& p, TLine*& l, int& pos) {
    if (p == par)
      places.push_back({&p, &l, &pos, offsetOf(l, pos)});
  };
  ForEachKeptPlace(keep);
  const bool selectionEndHere = BlockStartPar == par || BlockEndPar == par;

  // A template attribute for paragraphs without their own character formats.
  if (rich && par->Prop.Contains(paprNoRTF) && n > 0) {
    // Only font, size, colours and style are taken from the first character; Reference and the
    // cached Width stay each character's own.
    const TAttr tmpl = attrs[0];
    for (TAttr& a : attrs) {
      a.Font = tmpl.Font;
      a.Size = tmpl.Size;
      a.Color = tmpl.Color;
      a.Background = tmpl.Background;
      a.Style = tmpl.Style;
    }
  }
  const int* plainWidths = nullptr;
  if (!rich) {
    SetGlobalVar(&ActAttr);
    plainWidths = CurrentMetrics() ? CurrentMetrics()->Widths.data() : nullptr;
  }
  const int spaceWidth = CurrentSpaceWidth;
  // With kept lines the break follows the old line lengths and not the width, see keepLimit.
  const bool keepLines = KeepBreaks || par->Prop.Contains(paprPreformat);
  const bool noWrap = par->Prop.Contains(paprNoWordWrap);
  const bool centredOrRight = par->Align == paralCenter || par->Align == paralRight;
  const bool useHyphenation = EditOptions.Contains(wpUseHyphenation);
  const bool noWrapAtSpace = DBCSMode.Contains(wpdb_NoWordWrapAtSpace);
  const bool hasGraphics = !PictureRoomOff && PicturesNearby(par);
  bool narrowed = false;

  auto isHidden = [&](int i) { return rich && attrs[static_cast<size_t>(i)].Style.Intersects(HiddenStyles); };
  auto cachedWidth = [&](int i) {
    if (rich)
      return static_cast<int>(attrs[static_cast<size_t>(i)].Width);
    return plainWidths ? plainWidths[static_cast<unsigned char>(chars[static_cast<size_t>(i)])] : 0;
  };

  std::vector<TNewLine>& lines = buffers.Lines;
  int pos = 0;
  int lineTop = par->FirstLine->Top;
  int prevHeight = par->FirstLine->Height;
  bool picturePrev = hasGraphics;
  bool endedWithSoftBreak = false;
  // Runs at least once, so even an empty run gives a line, and once more after a line break
  // character at the very end. Two letters and a character 10 thus give a line of length 3 and an
  // empty one.
  while (pos < n || lines.empty() || endedWithSoftBreak) {
    endedWithSoftBreak = false;
    const bool firstLine = lines.empty();
    const int areaLeft = ParBorderLeft(par, false);
    const int areaRight = ParBorderRight(par, false);
    const int space = BorderSpace;
    int x0, width;
    // INT_MAX as right border means there is no right edge, so neither indents nor pictures are
    // taken into account.
    if (areaRight == INT_MAX) {
      x0 = 0;
      width = Unlimited;
    } else {
      // Only the first line gets the room for the paragraph number; the null passed for later
      // lines asks for the indent without a first line.
      x0 = areaLeft + (firstLine ? GetNumberExtra(par, par->FirstLine) : 0) + GetLeftIndent(par, firstLine ? par->FirstLine : nullptr);
      const int right = areaRight - GetRightIndent(par);
      width = right - x0 - 2 * space;
      if (par->Prop.Contains(paprIsTable))
        width -= ScreenToTwip(2);
      // Indents wider than the area would leave no room or a negative one; 16 takes its place.
      if (width < 1)
        width = 16;
    }
    const int lineStartRel = x0 - areaLeft;
    // Floating pictures take room from the band of the line: computed at the paragraph's start,
    // at each line after one beside a picture, and again when a character taller than the band
    // joins a line beside a picture.
    int borderRoom = 0;
    int band = std::max(prevHeight, 1);
    auto pictureRoom = [&] {
      // BorderPicExtra may move rightLimit inwards and fill leftRoom. If the limit drops from 9000
      // to 8500 and 200 are needed on the left, borderRoom becomes 700.
      int rightLimit = areaRight - GetRightIndent(par);
      const int oldLimit = rightLimit;
      int leftRoom = 0;
      const bool applies = BorderPicExtra(par, lineTop, rightLimit, leftRoom, band);
      borderRoom = leftRoom + (oldLimit - rightLimit);
      narrowed = narrowed || borderRoom != 0;
      return applies;
    };
    const bool pictureHere = picturePrev && areaRight != INT_MAX && pictureRoom();
    picturePrev = pictureHere;
    int64_t limit = noWrap ? static_cast<int64_t>(Unlimited) : static_cast<int64_t>(width) - borderRoom;
    // With old lines of 40 and 25 characters the first new line may hold 40, the second 35, and
    // further ones 35 each. A limit of 0 is not applied.
    const int keepLimit = keepLines ? (lines.size() < olds.size() ? olds[lines.size()].Length + (lines.size() + 1 == olds.size() ? 10 : 0)
                                                                  : (olds.empty() ? 0 : olds.back().Length + 10))
                                    : 0;

    // Running state of the line.
    int64_t x = 0;
    int firstStretch = 0;
    // Blanks are pending until a visible character follows and only then count as committed.
    // Blanks at a line's end therefore take no part in justification, and xContent stays at the
    // end of the last visible character.
    int committedCount = 0, pendingCount = 0;
    int64_t committedWidth = 0, pendingWidth = 0, xContent = 0;
    bool pendingRight = false;
    // A snapshot of the running state at a possible break. Going back to an earlier blank has to
    // restore these values, or the justification would count characters that move to the next
    // line.
    struct TBreak {
      int End = -1;
      int Count = 0;
      int64_t Width = 0, Content = 0;
      int FirstStretch = 0;
    } spaceBreak, tabBreak;
    int hyphenCandidate = -1;
    int end = -1;
    bool hyphenated = false;
    bool softBreak = false;
    int i = pos;
    for (; i < n; ++i) {
      const char c = chars[static_cast<size_t>(i)];
      const int count = i - pos;
      if (count >= WPMaxLineChars || (MaxCharsPerLine > 0 && count >= MaxCharsPerLine) ||
          (keepLines && keepLimit > 0 && count >= keepLimit)) {
        end = i;
        break;
      }
      // A hidden character stays in the line and counts towards its length limits, but has no
      // width and offers no break.
      if (isHidden(i))
        continue;
      // The break character belongs to the line it ends.
      if (c == 10) {
        end = i + 1;
        softBreak = true;
        break;
      }
      // The character's width.
      int w;
      const bool isTab = c == '\t';
      const bool isSpace = c == ' ' || c == static_cast<char>(160);
      if (isTab && !centredOrRight) {
        // Tab targets are measured from the area's left edge, not from the line's start. Capping x
        // at Unlimited, a quarter of INT_MAX, leaves room for the addition.
        const int rel = lineStartRel + static_cast<int>(std::min<int64_t>(x, Unlimited));
        const int target = NextTabTarget(par, firstLine, chars.data() + pos, rich ? attrs.data() + pos : nullptr,
                                         n - pos, nullptr, count, rel);
        w = std::max(0, target - rel);
        // Read right after the tab's target is found; it holds until the next tab or the line's
        // end and makes the break test count only half of a character's width.
        pendingRight = RightTabPending;
        if (rich)
          attrs[static_cast<size_t>(i)].Width = WPSaturate16(w);
      } else if (isTab || isSpace) {
        w = cachedWidth(i);
        if (isTab && rich) {
          // A tab of a centred or right-aligned paragraph measures as a character, as a full layout
          // measures it; the width kept may still be a tab distance from a left-aligned break.
          SetGlobalVar(&attrs[static_cast<size_t>(i)]);
          if (const TWPFontMetrics* m = CurrentMetrics())
            attrs[static_cast<size_t>(i)].Width = WPSaturate16(w = m->Widths['\t']);
        }
        if (w == 0)
          w = spaceWidth;
        // A non-breaking space is given the width of a normal space, which is also stored in its
        // attribute.
        if (c == static_cast<char>(160) && rich)
          attrs[static_cast<size_t>(i)].Width = WPSaturate16(w = spaceWidth > 0 ? spaceWidth : w);
      } else {
        w = cachedWidth(i);
      }
      if (pictureHere && rich && attrs[static_cast<size_t>(i)].Height > band) {
        band = attrs[static_cast<size_t>(i)].Height;
        pictureRoom();
        // A taller band may change the room beside the picture, so the limit has to follow.
        // Characters already placed on the line stay there.
        if (!noWrap)
          limit = static_cast<int64_t>(width) - borderRoom;
      }
      // The break test.
      if (!keepLines && count > 0) {
        const int64_t test = pendingRight ? x + w / 2 : x + w;
        // A blank does not trigger a break unless noWrapAtSpace is set, so spaces at a line's end
        // may reach past the limit. Requiring count > 0 puts at least one character on each line
        // before the width is tested.
        if (test >= limit && (!(isSpace || isTab) || noWrapAtSpace)) {
          if (noWrapAtSpace) {
            end = i;
          } else {
            int opportunity = std::max(spaceBreak.End, tabBreak.End);
            if (useHyphenation) {
              // Suppose the word starts at 100, the overflow is at 107 and the handler returns 3,
              // 6 and 9. Then 103 and 106 fit, 109 lies too far, and the line ends at 106. Marks
              // set by the spelling pass compete in the same way through hyphenCandidate.
              const int wordStart = std::max(pos, opportunity);
              int best = hyphenCandidate > wordStart && hyphenCandidate <= i ? hyphenCandidate : -1;
              if (OnHyphenate) {
                int wordEnd = wordStart;
                while (wordEnd < n && chars[static_cast<size_t>(wordEnd)] != ' ' &&
                       chars[static_cast<size_t>(wordEnd)] != '\t' && chars[static_cast<size_t>(wordEnd)] != 10)
                  ++wordEnd;
                const AnsiString word(chars.data() + wordStart, static_cast<size_t>(wordEnd - wordStart));
                std::array<int, 64> positions{};
                int found = 0;
                const int charset = rich ? std::max(0, Header().Font(attrs[static_cast<size_t>(wordStart)].Font).Charset) : 0;
                OnHyphenate(Owner(), word, charset, positions.data(), static_cast<int>(positions.size()), found);
                // Count and positions come from a handler, so the count is held to the array's
                // size and positions outside the word are dropped.
                found = std::clamp(found, 0, static_cast<int>(positions.size()));
                for (int k = 0; k < found; ++k) {
                  const int p = positions[static_cast<size_t>(k)];
                  if (p <= 0 || p >= wordEnd - wordStart)
                    continue;
                  if (wordStart + p <= i)
                    best = std::max(best, wordStart + p);
                }
              }
              // A hyphen is used only if it lies behind the last blank; otherwise the line breaks
              // at the blank.
              if (best > pos && best > opportunity) {
                end = best;
                hyphenated = true;
                break;
              }
            }
            // With characters 10 wide and a limit of 75, "aa bb cc" overflows at the last c. The
            // snapshot behind the second space gives end 6, one stretching space of width 10 and
            // content up to 50.
            if (spaceBreak.End > pos && spaceBreak.End >= tabBreak.End) {
              end = spaceBreak.End;
              committedCount = spaceBreak.Count;
              committedWidth = spaceBreak.Width;
              xContent = spaceBreak.Content;
              firstStretch = spaceBreak.FirstStretch;
            } else if (tabBreak.End > pos) {
              end = tabBreak.End;
              // Blanks before a tab do not stretch, so a line that ends at a tab has none to
              // justify.
              committedCount = 0;
              committedWidth = 0;
              xContent = tabBreak.Content;
              firstStretch = tabBreak.FirstStretch;
            } else {
              // A word longer than the whole line is cut before the character that no longer fits.
              end = i;
            }
          }
          // A lead byte never stays alone at a line end.
          if (end > pos + 1 && rich && attrs[static_cast<size_t>(end - 1)].Style.Contains(afsDBCSOne))
            --end;
          break;
        }
      }
      // Adding the character.
      if (isTab && !centredOrRight) {
        x += w;
        committedCount = pendingCount = 0;
        committedWidth = pendingWidth = 0;
        // Stretching starts anew behind the tab, since wider blanks before it would move the text
        // off the tab's target.
        firstStretch = count + 1;
        xContent = x;
        tabBreak = {i + 1, 0, 0, xContent, firstStretch};
        continue;
      }
      if (isSpace || isTab) {
        x += w;
        // Character 160 adds its width but gives neither a break nor a blank to stretch.
        if (c == ' ' || isTab) {
          ++pendingCount;
          pendingWidth += w;
          spaceBreak = {i + 1, committedCount, committedWidth, xContent, firstStretch};
        }
        continue;
      }
      x += w;
      committedCount += pendingCount;
      committedWidth += pendingWidth;
      pendingCount = 0;
      pendingWidth = 0;
      xContent = x;
      if (rich && attrs[static_cast<size_t>(i)].Style.Contains(afsHyphen))
        hyphenCandidate = i + 1;
      // A line that starts with a lead byte takes the next byte without a break test, so the pair
      // is not split even where there is room for only one.
      if (rich && attrs[static_cast<size_t>(i)].Style.Contains(afsDBCSOne) && i + 1 < n && count == 0) {
        // The pair goes on the line together.
        ++i;
        x += cachedWidth(i);
        xContent = x;
      }
    }
    if (end < 0)
      end = n;
    // Each pass takes at least one character while characters are left, otherwise the outer loop
    // would not end.
    if (end <= pos && pos < n)
      end = pos + 1;
    TNewLine nl;
    nl.Start = pos;
    nl.Length = end - pos;
    nl.X0 = x0;
    nl.Hyphenated = hyphenated;
    // A line closed by a line break character does not count as the last, so it is justified like
    // the lines before it.
    const bool lastOfPar = end >= n && !softBreak;
    if (par->Align == paralBlock && committedCount > 0 && (!lastOfPar || par->Prop.Contains(paprApplyJustified)) &&
        !noWrap) {
      // The blanks' own widths are added back, so JustifyExtra is the full new width of a blank
      // and not an addition to it. In the example with "aa bb cc", 10 + 75 - 50 gives 35, and 40
      // for the letters plus 35 fills the 75.
      const int64_t free = std::max<int64_t>(0, committedWidth + width - borderRoom - xContent);
      nl.JustifyFirst = firstStretch;
      nl.JustifyExtra = static_cast<int>(std::min<int64_t>(free / committedCount, 65535));
      // With 100 to share among three blanks each gets 33 and 1 is left here.
      nl.JustifyRest = static_cast<int>(free % committedCount);
    }
    // Characters that would end past the width lose their own: with a width of 1000 and characters
    // of 300, the fourth would end at 1200, so it and those after it get 0.
    if (noWrap && rich) {
      int64_t xx = 0;
      for (int k = pos; k < end; ++k) {
        xx += attrs[static_cast<size_t>(k)].Width;
        if (xx > width)
          attrs[static_cast<size_t>(k)].Width = 0;
      }
    }
    lines.push_back(nl);
    // The next line's band for floating pictures starts below this one (its height estimated from
    // the characters' cached heights).
    int estimated = 0;
    for (int k = pos; k < end && rich; ++k)
      estimated = std::max<int>(estimated, attrs[static_cast<size_t>(k)].Height);
    prevHeight = estimated > 0 ? estimated : prevHeight;
    lineTop += prevHeight;
    pos = end;
    endedWithSoftBreak = softBreak && pos >= n;
    if (pos >= n && !endedWithSoftBreak)
      break;
  }

  // Builds the new lines. Lines that break where the old ones did keep their records and buffers
  // (most re-breaks after a change of widths: no allocation and freeing per line).
  bool renew = rich && lines.size() == olds.size();
  {
    const TLine* l = par->FirstLine;
    for (size_t k = 0; renew && k < lines.size(); ++k) {
      // Capacity decides, not length: a line going from 3 to 5 characters keeps its buffers, as
      // both need 8. Comparing with the recorded line makes sure the chain is still the one that
      // was copied, and one mismatch rebuilds all lines.
      renew = l && l == olds[k].Line && l->Attrs && l->Capacity == NewLineCapacity(lines[k].Length);
      l = renew ? l->Next : nullptr;
    }
    renew = renew && !l;
  }
  TLine* firstNew = nullptr;
  TLine* last = nullptr;
  // Has to be read before the loop, because RenewLine resets the first line's record.
  const int firstTop = par->FirstLine->Top;
  const int selectionAll = allSelected && !selectionEndHere;
  for (size_t k = 0; k < lines.size(); ++k) {
    const TNewLine& nl = lines[k];
    // NewLine takes the previous line in this variable and hands the new one back in it.
    TLine* line = last;
    if (renew) {
      line = olds[k].Line;
      RenewLine(line, nl.Length, DefaultLineHeight);
    } else {
      NewLine(line, nl.Length);
    }
    if (!firstNew)
      firstNew = line;
    last = line;
    if (nl.Length > 0)
      std::memcpy(line->Chars, chars.data() + nl.Start, static_cast<size_t>(nl.Length));
    line->Chars[nl.Length] = 0;
    line->Length = static_cast<uint16_t>(nl.Length);
    if (line->Attrs) {
      if (rich) {
        std::copy(attrs.begin() + nl.Start, attrs.begin() + nl.Start + nl.Length, line->Attrs);
        // The slot behind the line's last character repeats the attribute of the next line's first
        // one; on the last line it is the saved terminator.
        line->Attrs[nl.Length] = nl.Start + nl.Length < n ? attrs[static_cast<size_t>(nl.Start + nl.Length)] : terminator;
      } else {
        std::fill(line->Attrs, line->Attrs + nl.Length + 1, ActAttr);
      }
    }
    line->JustifyFirst = WPSaturate16(nl.JustifyFirst);
    line->JustifyExtra = WPSaturate16(nl.JustifyExtra);
    line->JustifyRest = WPSaturate16(nl.JustifyRest);
    line->Top = firstTop;
    line->State = TLinState();
    if (nl.Hyphenated)
      line->State.Include(listHypenate);
    if (selectionAll)
      line->State.Include(listIsSelected);
    if (line->Attrs) {
      // Follows the shown widths from the line's left edge, so that an object's position comes
      // from the text before it.
      int x = nl.X0;
      for (int c = 0; c < nl.Length; ++c) {
        if (line->Chars[c] >= 1 && line->Chars[c] <= 3 && line->Attrs[c].Style.Contains(afsIsObject)) {
          line->State.Include(listHasObjects);
          if (TTextObj* ref = ObjReferenceList.GetItemReference(static_cast<int>(line->Attrs[c].Reference))) {
            ref->Painted = true;
            // An object in the text flow keeps its place: x in twips from the page's left edge (y
            // follows at pagination).
            if (ref->Typ == wpotChar) {
              const int fromText = x - ScreenToTwip(XBorder) - ScreenToTwip(LeftPageArea);
              // Layout units become 1/1440 inch: 150 units at a LayoutResX of 300 are 720.
              ref->PositionX = Header().LeftMargin() + MulDiv(fromText, 1440, std::max(1, Header().LayoutResX));
              // Measuring told the object the line it was measured on; it now stands on this one.
              if (ref->Obj) {
                ref->Obj->BackgroundPar = par;
                ref->Obj->BackgroundLine = line;
                if (auto* field = dynamic_cast<TWPObjectField*>(ref->Obj)) {
                  field->Par = par;
                  field->Line = line;
                  field->CharCounter = c;
                }
              }
            }
          }
        }
        if (!line->Attrs[c].Style.Intersects(HiddenStyles))
          x += line->Attrs[c].Width;
      }
    }
  }
  // Kept page starts come back on the lines of the same index.
  if (KeepBreaks) {
    TLine* l = firstNew;
    for (size_t k = 0; l; l = l->Next, ++k)
      if (k < olds.size() && olds[k].PageStart)
        l->State.Include(listAutoNewPage);
  }
  // Places back on the new lines; a place at a line's end goes to the start of the next line.
  for (const TPlace& place : places) {
    // The place named this paragraph but a line outside it, so it goes to the paragraph's start.
    if (place.Offset < 0) {
      *place.Line = firstNew;
      *place.Pos = 0;
      continue;
    }
    TLine* l = firstNew;
    int start = 0;
    // With new lines of 10 and 8 characters, offset 10 lands at the start of the second, while
    // offset 18 stays at its end because no line follows.
    while (l->Next && place.Offset >= start + l->Length) {
      start += l->Length;
      l = l->Next;
    }
    *place.Line = l;
    *place.Pos = std::clamp(place.Offset - start, 0, static_cast<int>(l->Length));
  }
  // The old lines go.
  TLine* old = renew ? nullptr : par->FirstLine;
  par->FirstLine = firstNew;
  while (old) {
    TLine* next = old->Next;
    DestroyLineData(old);
    delete old;
    old = next;
  }
  // All lines were given the first one's Top so far; the real positions follow from the heights,
  // which LineHeight has to work out first.
  int y = par->FirstLine->Top;
  int totalHeight = 0;
  for (TLine* l = par->FirstLine; l; l = l->Next) {
    l->Top = y;
    LineHeight(par, l);
    y += l->Height;
    totalHeight += l->Height;
  }
  if (computeRefresh) {
    // With the total height and the first line's height unchanged, the text below does not move,
    // and a comparison line by line can do with less painting. The run in `chars` still has the
    // old order, so each old line's text can be read from it.
    if (totalHeight == oldTotalHeight && !olds.empty() && par->FirstLine->Height == olds[0].Height) {
      size_t k = 0;
      for (TLine* l = par->FirstLine; l; l = l->Next, ++k) {
        if (k >= olds.size()) {
          refresh = refreshAll;
          break;
        }
        const TOldLine& o = olds[k];
        l->Page = static_cast<uint16_t>(o.Page);
        l->LayoutValues[0] = o.AreaAbove;
        l->LayoutValues[1] = o.AreaBelow;
        if (l->Height != o.Height) {
          // Heights that differ while their sum is equal mean lines moved within the paragraph.
          // std::max keeps the strongest answer, which relies on the order of the refresh values.
          refresh = std::max(refresh, refreshPar);
        } else if (l->Length != o.Length || l->JustifyExtra != o.JustifyExtra || shownWidth(l) != o.Width ||
                   std::string_view(l->Chars, l->Length) !=
                       std::string_view(chars.data() + o.Start, static_cast<size_t>(o.Length))) {
          l->State.Include(listMustPaint);
          refresh = std::max(refresh, refreshSomeLin);
        }
      }
      // Fewer lines than before: the old last line's page data has no twin to go to.
      if (k < olds.size())
        refresh = refreshAll;
    } else {
      refresh = refreshAll;
    }
  }
  if (narrowed)
    FNarrowed.insert(par);
  UpdateParRects(par);
}

// Takes the checked mark off from the paragraph's start up to the cursor, so those words are
// looked at again. With cursorMoved the pass does not run as you type, so the word at the cursor
// and words already marked are checked as well.
void TWPRTFTextPaint::ReSpellCheckPar(bool cursorMoved)
{
  if (!CPPar || !CPLine || !OnSpellCheckWord)
    return;
  for (TLine* l = CPPar->FirstLine; l; l = l->Next) {
    if (!l->Attrs)
      return;
    const int end = l == CPLine ? std::min<int>(CPPosition, l->Length - 1) : l->Length - 1;
    for (int i = 0; i <= end; ++i)
      l->Attrs[i].Style.Exclude(afsWasChecked);
    if (l == CPLine)
      break;
  }
  if (new_spellcheck_par(CPPar, !cursorMoved)) {
    if (OnPaintStart)
      OnPaintStart(Owner());
    for (TLine* l = CPPar->FirstLine; l; l = l->Next)
      l->State.Include(listMustPaint);
    Repaint();
  }
}

// Returns whether a misspelt mark changed on some character, which tells the caller if painting is
// needed.
bool TWPRTFTextPaint::new_spellcheck_par(TParagraph* par, bool asYouType)
{
  if (!par || !OnSpellCheckWord || SpellAsYouTypeOff || PaintMode.Contains(prWait) || FastMode || !par->FirstLine ||
      !par->FirstLine->Attrs)
    return false;
  // The paragraph's characters with their places.
  struct TRef {
    TLine* Line;
    int Pos;
  };
  // Runs parallel to `text`: entry i gives the line and position of character i, so a word may
  // stretch over a line end.
  std::vector<TRef> refs;
  std::string text;
  for (TLine* l = par->FirstLine; l; l = l->Next)
    for (int i = 0; i < l->Length; ++i) {
      refs.push_back({l, i});
      text += l->Chars[i];
    }
  auto isDelimiter = [](char c) { return WPWordDelimiterArray[static_cast<unsigned char>(c)]; };
  bool changed = false;
  const int n = static_cast<int>(text.size());
  int i = 0;
  while (i < n) {
    while (i < n && isDelimiter(text[static_cast<size_t>(i)]))
      ++i;
    if (i >= n)
      break;
    int start = i;
    bool check = true;
    // A run longer than 253 characters is checked in pieces, the next one starting where this
    // stops.
    while (i < n && !isDelimiter(text[static_cast<size_t>(i)]) && i - start < 253)
      ++i;
    // Addresses go on through their punctuation and are never checked.
    std::string word = text.substr(static_cast<size_t>(start), static_cast<size_t>(i - start));
    auto lower = word;
    for (char& c : lower)
      c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const char after = i < n ? text[static_cast<size_t>(i)] : 0;
    const bool address = (lower == "www" && after == '.') ||
                         ((lower == "http" || lower == "ftp" || lower == "mailto") && after == ':') || after == '@' ||
                         word.find('@') != std::string::npos;
    if (address) {
      check = false;
      while (i < n && (!isDelimiter(text[static_cast<size_t>(i)]) || text[static_cast<size_t>(i)] == '.' ||
                       text[static_cast<size_t>(i)] == '/' || text[static_cast<size_t>(i)] == ':' ||
                       text[static_cast<size_t>(i)] == '@'))
        ++i;
    }
    // Hidden characters at the word's end are not handed to the handler; a word that is hidden as
    // a whole is skipped.
    int end = i;
    while (end > start && refs[static_cast<size_t>(end - 1)].Line->Attrs[refs[static_cast<size_t>(end - 1)].Pos].Style.Contains(afsHidden))
      --end;
    if (!check || end <= start)
      continue;
    // The word being typed is left out while the cursor stands in it or directly behind it. The
    // last test covers a word at a line's end, where the cursor's position has no entry in refs.
    const bool atCursor = asYouType && CPPar == par && [&] {
      for (int k = start; k <= end && k < n; ++k)
        if (refs[static_cast<size_t>(k)].Line == CPLine && refs[static_cast<size_t>(k)].Pos == CPPosition)
          return true;
      return CPLine == refs[static_cast<size_t>(end - 1)].Line && CPPosition == refs[static_cast<size_t>(end - 1)].Pos + 1;
    }();
    if (atCursor)
      continue;
    TAttr& firstAttr = refs[static_cast<size_t>(start)].Line->Attrs[refs[static_cast<size_t>(start)].Pos];
    if (asYouType && firstAttr.Style.Contains(afsWasChecked))
      continue;
    TSpellCheckResult result;
    std::array<int, 8> hyphens{};
    int hyphenCount = 0;
    // A word in a hyperlink is not sent to the handler; its result stays empty, so it is marked as
    // checked and not misspelt.
    if (!firstAttr.Style.Contains(afsHyperLink)) {
      const AnsiString w(text.data() + start, static_cast<size_t>(end - start));
      OnSpellCheckWord(Owner(), w, result, hyphens.data(), static_cast<int>(hyphens.size()), hyphenCount);
    }
    // An ignored word keeps its marks and is not set as checked, so the handler is asked again on
    // the next pass.
    if (result.Contains(spIgnored))
      continue;
    hyphenCount = std::clamp(hyphenCount, 0, static_cast<int>(hyphens.size()));
    for (int k = start; k < end; ++k) {
      TAttr& a = refs[static_cast<size_t>(k)].Line->Attrs[refs[static_cast<size_t>(k)].Pos];
      a.Style.Include(afsWasChecked);
      const bool was = a.Style.Contains(afsMisSpelled);
      if (result.Contains(spMisSpelled))
        a.Style.Include(afsMisSpelled);
      else
        a.Style.Exclude(afsMisSpelled);
      changed = changed || was != a.Style.Contains(afsMisSpelled);
    }
    for (int k = 0; k < hyphenCount; ++k) {
      const int p = hyphens[static_cast<size_t>(k)];
      if (p > 0 && p < end - start) {
        // The mark goes on the character before the break: for "paper" and position 2 it is the
        // first a, and the line break then takes the place behind it.
        TAttr& a = refs[static_cast<size_t>(start + p - 1)].Line->Attrs[refs[static_cast<size_t>(start + p - 1)].Pos];
        a.Style.Include(afsHyphen);
      }
    }
  }
  return changed;
}

}  // namespace ampwise
