// The editing engine: the class, its view setters, the font facade's plain values and typed input.
#include "richtext/engine/WpRtfInp.h"
#include "richtext/engine/WPObjectEnv.h"
#include "platform/core/RestoreOnExit.h"
#include "platform/graphics/Region.h"

#include <algorithm>
#include <cstring>

namespace ampwise {

namespace {

int ParHeight(const TParagraph* par)
{
  int height = 0;
  for (const TLine* l = par->FirstLine; l; l = l->Next)
    height += l->Height;
  return height;
}

bool IsNumbered(const TParagraph* par)
{
  return par->NumberStyle != 0 || par->NumberLevel != 0;
}

// The first cell of the row that holds the cell.
TParagraph* RowStart(TParagraph* cell)
{
  while (cell->Prev && cell->Prop.Contains(paprIsRightPar))
    cell = cell->Prev;
  return cell;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Font facade.

void TWPFont::Clear()
{
  FCharset = -1;
  FName = "Arial";
  FSize = 11;
  FBKColor = NoColor;
  FColor = NoColor;
  FStyle = WrtStyle();
}

// ---------------------------------------------------------------------------------------------
// The class.

TWPRTFTextInput::TWPRTFTextInput(TComponent* owner) : TWPRTFTextPaint(owner)
{
  DefaultFont.Clear();
  TextFont.Clear();
  TextFont.Bind(this);
}

TWPRTFTextInput::~TWPRTFTextInput() = default;

void TWPRTFTextInput::Assign(const TPersistent* source)
{
  TWPRTFTextPaint::Assign(source);
  ShowCursor();
  Repaint();
}

void TWPRTFTextInput::Clear()
{
  TWPRTFTextPaint::Clear();
  ClearSelection();
  TopOffset = 0;
  CPPar = FirstPar();
  CPLine = CPPar ? CPPar->FirstLine : nullptr;
  CPPosition = 0;
  FLastNotifiedPar = nullptr;
  FStorePar = nullptr;
  FStoreLine = nullptr;
  FStorePos = 0;
  ApplyFont(DefaultFont);
  if (CPPar && OwnerControl().ApplyStyleCollection(CPPar) && CPPar->StyleNr != 0)
    ActAttr = CPPar->EndAttr;
  Calc_CursorYH();
}

void TWPRTFTextInput::LoadFromStreamWithReader(TStream* stream, TWPCustomTextReader* reader)
{
  TWPRTFTextPaint::LoadFromStreamWithReader(stream, reader);
  GetCharAttr();
}

void TWPRTFTextInput::ApplyFont(const TWPFont& font)
{
  TTextHeader& h = Header();
  ActAttr.Font = static_cast<uint8_t>(std::clamp(h.AddFontNameCharset(font.GetName(), -1), 0, 255));
  ActAttr.Size = static_cast<uint8_t>(std::clamp(font.GetSize(), 0, 255));
  ActAttr.Style = font.GetStyle();
  int index = 0;
  if (font.GetColor() == TWPFont::NoColor || !h.FindMatchingColor(font.GetColor(), Use256Colors, false, index))
    index = 0;
  const int color = std::clamp(index, 0, 255);
  if (Use256Colors)
    ActAttr.Color = static_cast<uint8_t>(color);
  else
    ActAttr.Color = static_cast<uint8_t>((ActAttr.Color & 0xF0) | (color & 15));
  int background = 0;
  if (font.UseBKColor && font.GetBKColor() != TWPFont::NoColor &&
      h.FindMatchingColor(font.GetBKColor(), Use256Colors, false, background) && !Use256Colors)
    ActAttr.Color = static_cast<uint8_t>((ActAttr.Color & 15) | ((background & 15) << 4));
}

void TWPRTFTextInput::UpdateObjectFrame(TTextObj* object)
{
  if (!ObjectEnv)
    return;
  if (object)
    ObjectEnv->DrawFrame();
  else
    ObjectEnv->HideFrame();
}

void TWPRTFTextInput::ScrollFrame(int dx, int dy)
{
  // Up by no more than the text lies above the window.
  if (dy < 0)
    dy = std::max(dy, -std::max(0, TwipToScreen(TopOffset)));
  if (ObjectEnv)
    ObjectEnv->ScrollFrame(dx, dy);
}

void TWPRTFTextInput::GetCharAttr()
{
  if (Empty() || PaintMode.Contains(prWait) || ZoomUpdating)
    return;
  OwnerControl().GetCharAttr();
}

// ---------------------------------------------------------------------------------------------
// View setters.

void TWPRTFTextInput::SetLogHeight(int twips)
{
  if (twips == LogHeight)
    return;
  LogHeight = twips;
  const int pixels = TwipToScreen(twips);
  VisibleHeight = -1;  // applied again even when the pixels stay
  SetScreenHeight(pixels);
}

void TWPRTFTextInput::SetScreenHeight(int pixels)
{
  if (pixels == VisibleHeight)
    return;
  VisibleHeight = pixels;
  LogHeight = ScreenToTwip(pixels);
  UpdateResolution();
}

void TWPRTFTextInput::SetLogWidth(int twips)
{
  if (twips == LogWidth && !(FitToWindowHorz && TextWidthTwips != twips))
    return;
  LogWidth = twips;
  VisibleWidth = TwipToScreen(twips);
  UpdateResolution();
  if (!FitToWindowHorz || PaintMode.Contains(prIgnoreFitToWindow))
    Set_TopOffset(nullptr);
  else
    UpdatePageInfo(false);
  if (VisibleWidthLayout >= TextWidthLayout && LeftOffset > 0)
    HNowScroll(scTop, 0);
}

void TWPRTFTextInput::SetScreenWidth(int pixels)
{
  if (pixels == VisibleWidth)
    return;
  const int oldWidth = TextWidthLayout;
  VisibleWidth = pixels;
  SetLogWidth(ScreenToTwip(pixels));
  UpdatePageInfo(false);
  // A window that gives the text its width breaks the lines again at once, not at the next edit.
  // Only here: the page values also change while a print call switches resolutions, and a layout
  // run halfway through that switch left the view one pixel off after the call.
  if (TextWidthLayout != oldWidth && !Measuring && !ReformatRunning && !InFullReformat) {
    TRestoreOnExit<bool> keepUsed(KeepObjectUsedFlags, true);
    ReformatAll();
  }
}

void TWPRTFTextInput::SetResizing(int percent)
{
  if (percent <= 0 || percent == FResizing)
    return;
  FResizing = percent;
  ReformatAll();
  Repaint();
}

int TWPRTFTextInput::GetXPixelsPerInch() const
{
  return Header().LayoutResX;
}

int TWPRTFTextInput::GetYPixelsPerInch() const
{
  return Header().LayoutResY;
}

void TWPRTFTextInput::SetXPixelsPerInch(int value)
{
  if (value > 0 && value != GetXPixelsPerInch())
    SetXYPixelsPerInch(value, GetYPixelsPerInch());
}

void TWPRTFTextInput::SetYPixelsPerInch(int value)
{
  if (value > 0 && value != GetYPixelsPerInch())
    SetXYPixelsPerInch(GetXPixelsPerInch(), value);
}

void TWPRTFTextInput::SetFitToWindowHorz(bool value)
{
  if (value == FitToWindowHorz)
    return;
  FitToWindowHorz = value;
  if (!PaintMode.Contains(prIgnoreFitToWindow))
    LeftOffset = 0;
  UpdatePageInfo(true);
}

void TWPRTFTextInput::SetZooming(int percent)
{
  if (percent <= 0 || percent == Zoom)
    return;
  const bool updating = ZoomUpdating;
  ZoomUpdating = true;
  // Where the view port applies the zoom, the whole text is laid out once at the end: the new
  // resolution and page information do not lay it out before (each would be a full layout).
  const bool reformatAfter = !Rm1440 && !ZoomOff;
  const bool inFullReformat = InFullReformat;
  InFullReformat = inFullReformat || reformatAfter;
  // Screen pixels the layout measures with (border lines, table cells' allowance).
  const int pixel = ScreenToTwip(1), twoPixels = ScreenToTwip(2);
  try {
    Zoom = percent;
    UpdateResolution();
    Header().UpdatePageInfo();
  } catch (...) {
    ZoomUpdating = updating;
    InFullReformat = inFullReformat;
    throw;
  }
  ZoomUpdating = updating;
  InFullReformat = inFullReformat;
  // The view port zooms lines broken in layout units: unless a pixel changed its size in layout
  // units or an object takes the window's width, only the paragraphs the new page information
  // marked (a new text width) and those with objects placed by the window's pixels are laid out.
  bool full = ScreenToTwip(1) != pixel || ScreenToTwip(2) != twoPixels;
  for (TWPListItem* i = ObjReferenceList.FirstItem(); i && reformatAfter && !full; i = i->Next)
    if (auto* object = dynamic_cast<TWPObject*>(static_cast<TWPObjRefItem*>(i)->Data.Obj))
      full = object->UsePageWidth;
  if (reformatAfter && full) {
    ReformatAll();
  } else if (reformatAfter) {
    bool marked = false;
    for (TParagraph* p = FirstPar(); p; p = p->Next) {
      if (p->Objects)
        p->Prop.Include(paprMustReformat);
      marked = marked || p->Prop.Contains(paprMustReformat);
    }
    if (marked || EditBoxActive) {  // an edit box sizes itself to the zoomed text
      TRestoreOnExit<bool> paintOnce(PaintingOff, true);  // the repaint below shows it
      ReformatText(false);
    }
  }
  ShowCursor();
  Repaint();
}

void TWPRTFTextInput::UpdateZooming()
{
  if (!Rm1440 || ZoomUpdating || PaintMode.Contains(prWait))
    return;
  for (TParagraph* par = FirstPar(); par; par = par->Next)
    InitializePar(par);
}

void TWPRTFTextInput::SetScreenResMode(TWPScreenResMode mode)
{
  if (mode == ScreenResMode())
    return;
  TWPRTFTextPaint::SetScreenResMode(mode);
  const int height = VisibleHeight, width = VisibleWidth;
  VisibleHeight = VisibleWidth = -1;
  SetScreenHeight(height);
  SetScreenWidth(width);
  CanvasInit();
  ReformatAll();
  MoveObjects();
  Repaint();
}

void TWPRTFTextInput::SetPaintMode(WPPaintMode mode)
{
  const WPPaintMode old = PaintMode;
  PaintMode = mode;
  if (old.Contains(prWait) && !mode.Contains(prWait)) {
    Header().LayoutResX = 0;
    Header().LayoutResY = 0;
    CanvasInit();
    UpdatePageInfo(true);
  } else if (!old.Contains(prIgnoreZooming) && mode.Contains(prIgnoreZooming) && Zoom != 100) {
    ReformatAll();
  }
  if (!mode.Contains(prWait))
    Repaint();
}

// ---------------------------------------------------------------------------------------------
// Typed input.

void TWPRTFTextInput::input(const char* text)
{
  ExInput(text, text && std::strlen(text) < 2);
}

void TWPRTFTextInput::ExInput(const char* text, bool paint)
{
  if (!text || ReadOnly || ReformatRunning || MergeRunning)
    return;
  const bool wasInProgress = InputInProgress;
  InputInProgress = true;
  struct TReset {
    bool& Flag;
    bool Value;
    ~TReset() { Flag = Value; }
  } reset{InputInProgress, wasInProgress};
  NotifyPaintStart();
  TDoRefresh refresh = refreshNone;
  const int topOffset = TopOffset, leftOffset = LeftOffset;
  const bool hadSelection = BlockStartPar || BlockEndPar || SelectedCellCount > 0;
  LayoutChange.Reset();
  if (FirstPar()) {
    RenumberNeeded = false;
    refresh = SetChar(text);
  }
  if (paint && !ZoomUpdating && DBCSState == 0 && CPPar) {
    Painting = true;
    if (refresh == refreshAll || RenumberNeeded) {
      // An edit that changed a paragraph or two repaints from there down, the rest moved.
      const bool inPlace = !hadSelection && !RenumberNeeded && TopOffset == topOffset && LeftOffset == leftOffset;
      if (!inPlace || !PaintLayoutChange())
        Repaint();
      PaintObjStack(false);
    } else if (refresh == refreshSomeLin || refresh == refreshPar) {
      // Floating objects are cut out of the clip while the lines are painted, then painted on top.
      struct TObjectClip {
        TCanvas* Canvas = nullptr;
        TRegion Saved;
        bool HadClip = false;
        ~TObjectClip()
        {
          if (Canvas)
            Canvas->SetClipRegion(HadClip ? &Saved : nullptr);
        }
      } objectClip;
      if (Canvas() && FloatingObjectsPresent()) {
        objectClip.HadClip = Canvas()->GetClipRegion(objectClip.Saved);
        objectClip.Canvas = Canvas();
        Canvas()->IntersectClipRect(Rect(0, 0, std::max(VisibleWidthLayout, 0), std::max(VisibleHeightLayout, 0)));
        PaintObjStack(true);
      }
      for (TLine* line = CPPar->FirstLine; line; line = line->Next) {
        if (refresh == refreshPar || line->State.Contains(listMustPaint))
          Paint_line(CPPar, line);
        line->State.Exclude(listMustPaint);
      }
      if (objectClip.Canvas) {
        objectClip.Canvas->SetClipRegion(objectClip.HadClip ? &objectClip.Saved : nullptr);
        objectClip.Canvas = nullptr;
      }
      PaintObjStack(false);
    }
    Painting = false;
    ShowCursor();
  }
  NotifyPaintEnd();
  if (!ZoomUpdating)
    GetCharAttr();
}

bool TWPRTFTextInput::MayEnter(char c)
{
  if (!EditAreasOn())
    return true;
  const auto u = static_cast<uint8_t>(c);
  if (u == WPEditFieldStart || u == WPEditFieldEnd)
    return false;
  if (c_InEditArea() == 0)
    return false;
  if (EditAreaReference != 0 && FEditAreaInsertpoint) {
    ActAttr.Style.Include(afsAutomatic);
    ActAttr.Reference = EditAreaReference;
  }
  return true;
}

void TWPRTFTextInput::PutAttrChar(char c, const TAttr* attr)
{
  if (!CPPar || !CPLine)
    return;
  UndoBufferSaveTo(CPPar, wpuReplaceParText, wputInput);
  if (c == 13)
    c = 10;
  CPPosition = std::clamp(CPPosition, 0, static_cast<int>(CPLine->Length));
  KeepCursorLineShort();
  if (PutCharAt(CPPar, CPLine, CPPosition, c, attr ? attr : &ActAttr))
    ++CPPosition;
  if (CPLine->Length > 300) {
    // Breaking the paragraph again moves the lines after it and drops its page starts: the pages
    // are laid out again from it, as typing does.
    bool pageStartInPar = false;
    for (const TLine* l = CPPar->FirstLine; l && !pageStartInPar; l = l->Next)
      pageStartInPar = l->State.Contains(listAutoNewPage);
    if (ReformatPar(CPPar) == refreshAll || pageStartInPar)
      Set_TopOffset(CPPar);
  }
  CPPar->Prop.Include(paprMustReformat);
}

bool TWPRTFTextInput::DeleteChar(int count)
{
  bool result = true;
  for (int i = 0; i < count; ++i) {
    const bool r = DeleteCharAt(CPPar, CPLine, CPPosition);
    if (i == 0)
      result = r;
  }
  return result;
}

void TWPRTFTextInput::BeforeChange()
{
  if (BlockStartPar || CPPar != FLastNotifiedPar) {
    OwnerControl().SaveForUNDO();
    FLastNotifiedPar = CPPar;
  }
}

void TWPRTFTextInput::ClearSpellMarks()
{
  if (!CPLine || !CPLine->Attrs)
    return;
  if (CPPosition == 0) {
    for (int i = 0; i < 2 && i <= CPLine->Length; ++i)
      CPLine->Attrs[i].Style.Exclude(afsWasChecked);
  } else {
    for (int i = CPPosition - 1; i <= CPPosition && i <= CPLine->Length; ++i)
      CPLine->Attrs[i].Style.Exclude(afsWasChecked);
  }
}

void TWPRTFTextInput::ResolveHangingIndent(TParagraph* par)
{
  if (EditOptions.Contains(wpNoAutomaticHangingBulletsAndNumbers) || par->IndentFirst >= 0)
    return;
  par->IndentLeft = static_cast<int16_t>(std::max(0, par->IndentLeft + par->IndentFirst));
  par->IndentFirst = 0;
}

void TWPRTFTextInput::ResetLastEmptyPar(TParagraph* par)
{
  UndoBufferSaveTo(par, wpuSetParProps, wputDeleteText);
  if (!par->Cell)
    FreeParagraphExtraData(par);
  par->Border = TParBorder();
  par->Shading = 0;
  par->Color = 0;
  const bool reformat = par->Prop.Contains(paprMustReformat);
  const bool table = par->Prop.Contains(paprIsTable);
  const TParProp cellProps = par->Prop * TParProp{paprIsTable, paprIsLeftPar, paprIsRightPar};
  par->Prop = TParProp();
  // A cell stays a cell: its row links belong to the table, not to the paragraph's format.
  if (table)
    par->Prop += cellProps;
  if (reformat)
    par->Prop.Include(paprMustReformat);
  ResolveHangingIndent(par);
  if (IsNumbered(par))
    RenumberNeeded = true;
  par->NumberStyle = 0;
  par->NumberStart = 0;
  par->TabBits = 0;
  par->NumberLevel = 0;
  OwnerControl().UpdateParAttr(par);
}

void TWPRTFTextInput::AfterLayoutChange(TParagraph* par)
{
  InitializePar(par);
  ReformatPar(par);
  Set_TopOffset(par);
  // What an edit left for the pagination to renumber and it did not reach.
  RenumberPendingIndexes();
  NormalizeCursor();
}

bool TWPRTFTextInput::CheckBoxSize()
{
  if (!EditBoxActive)
    return false;
  SizeCheckPending = true;
  return TestNowTextSize();
}

void TWPRTFTextInput::NormalizeCursor()
{
  if (CPLine && CPLine->Next && CPPosition >= CPLine->Length && CPLine->Length > 0) {
    CPLine = CPLine->Next;
    CPPosition = 0;
  }
}

void TWPRTFTextInput::Backspace(TDoRefresh& refresh, bool& stop)
{
  BeforeChange();
  if (DeleteSelection(true)) {
    refresh = refreshAll;
    return;
  }
  if (EditAreasOn() && (c_PosInEditArea(CPPar, CPLine, CPPosition) & 1)) {
    stop = true;
    return;
  }
  if (CPPosition > 0) {
    --CPPosition;
    DeleteRule(refresh, stop, true);
    return;
  }
  TParagraph* par = CPPar;
  TLine* line = CPLine;
  if (line->Length > 0 && line->Attrs && line->Attrs[0].Style.Contains(afsHyphen)) {
    UndoBufferSaveTo(par, wpuReplaceParText, wputDeleteText);
    line->Attrs[0].Style.Exclude(afsHyphen);
    AfterLayoutChange(par);
    refresh = refreshAll;
    return;
  }
  if (EditBoxModes.Contains(wpemCheckCursorMovement) && par == FirstPar() && line == par->FirstLine &&
      HandOver(true, 8)) {
    stop = true;
    return;
  }
  if (!line->Next && line->Length == 0 && IsNumbered(par) && (!par->Prev || par->Prev->FirstLine->Length > 0)) {
    UndoBufferSaveTo(par, wpuSetParProps, wputDeleteText);
    par->NumberStyle = 0;
    par->NumberLevel = 0;
    ResolveHangingIndent(par);
    RenumberNeeded = true;
    OwnerControl().UpdateParAttr(par);
    par->Prop.Include(paprMustReformat);
    AfterLayoutChange(par);
    refresh = refreshAll;
    return;
  }
  if (line != par->FirstLine) {
    TLine* prev = line->Prev;
    if (prev->Length > 0 && !IsProtected(par, prev, prev->Length - 1)) {
      UndoBufferSaveTo(par, wpuReplaceParText, wputDeleteText);
      CPLine = prev;
      CPPosition = prev->Length - 1;
      DeleteCharAt(par, prev, CPPosition);
    } else {
      CPLine = prev;
      CPPosition = prev->Length;
    }
    AfterLayoutChange(par);
    refresh = refreshAll;
    return;
  }
  if (par->Prev && !par->Prop.Contains(paprIsTable)) {
    TParagraph* prev = par->Prev;
    if (WPParIsHidden(prev)) {
      while (prev && WPParIsHidden(prev))
        prev = prev->Prev;
      if (!prev)
        return;
      TLine* last = Get_LastLine(prev);
      CPPar = prev;
      CPLine = last;
      if (last->Length == 0)
        return;
      CPPosition = last->Length - 1;
    } else {
      CPPar = prev;
      CPLine = Get_LastLine(prev);
      CPPosition = CPLine->Length;
    }
    DeleteRule(refresh, stop, true);
    return;
  }
  if (par == FirstPar() && par->Prop.Contains(paprNewPage)) {
    UndoBufferSaveTo(par, wpuSetParProps, wputDeleteText);
    par->Prop.Exclude(paprNewPage);
    line->State.Include(listMustPaint);
    FPageBreakChanged = true;
  }
}

void TWPRTFTextInput::DeleteRule(TDoRefresh& refresh, bool& stop, bool fromBackspace)
{
  BeforeChange();
  if (!fromBackspace && DeleteSelection(true)) {
    refresh = refreshAll;
    return;
  }
  if (EditAreasOn() && (c_PosInEditArea(CPPar, CPLine, CPPosition) & 2)) {
    stop = true;
    return;
  }
  if (!CPLine->Next && CPPosition >= CPLine->Length && CPPar->Next && WPParIsHidden(CPPar->Next)) {
    TParagraph* next = CPPar->Next;
    while (next && WPParIsHidden(next))
      next = next->Next;
    if (next) {
      CPPar = next;
      CPLine = next->FirstLine;
      CPPosition = 0;
    }
  }
  TParagraph* par = CPPar;
  TLine* line = CPLine;
  CPPosition = std::clamp(CPPosition, 0, static_cast<int>(line->Length));
  if (line->Length > 0) {
    const bool atParEnd = !line->Next && CPPosition >= line->Length;
    TParagraph* next = par->Next;
    if (atParEnd) {
      if (!next)
        return;
      if (next->FirstLine->Length > 0 && IsProtected(next, next->FirstLine, 0))
        return;
      if (!par->Prop.Contains(paprIsTable) && next->Prop.Contains(paprIsTable)) {
        if (!fromBackspace) {
          CPPar = next;
          CPLine = next->FirstLine;
          CPPosition = 0;
          refresh = std::max(refresh, refreshSomeLin);
          return;
        }
        CPPosition = line->Length - 1;
      }
    }
    // The model joins nothing at the end of a table cell: no record for a paragraph that stays.
    const bool joins = !line->Next && CPPosition >= line->Length && !par->Prop.Contains(paprIsTable);
    UndoBufferSaveTo(par, wpuReplaceParText, wputDeleteText);
    if (joins)
      UndoBufferSaveTo(par->Next, wpuInsertPar, wputDeleteText);
    if (DBCSMode.Contains(wpdb_Enabled) && line->Attrs && CPPosition > 0 && CPPosition < line->Length &&
        line->Attrs[CPPosition].Style.Contains(afsDBCSTwo))
      --CPPosition;
    const int oldHeight = line->Height;
    const int oldParHeight = ParHeight(par);
    const TPaintHintMark hints = PaintHintMark();
    const TParagraph* joined = joins ? par->Next : nullptr;
    const bool joinedHadGraphics = joined && joined->Prop.Contains(paprHasGraphics);
    const bool hadGraphics = par->Prop.Contains(paprHasGraphics);
    {
      // The pagination of AfterLayoutChange renumbers the paragraphs after a join.
      TWPSettingGuard<bool> later(RenumberLater, true);
      DeleteChar(1);
    }
    AfterLayoutChange(CPPar);
    LayoutChange.Confined = true;
    // A join may give this paragraph the next one's properties.
    if (joins && CPPar == par && par->Prop.Contains(paprHasGraphics) == hadGraphics)
      KeepPaintHints(hints, joined, joinedHadGraphics);
    if (!CPLine || CPLine->Height != oldHeight || ParHeight(CPPar) != oldParHeight || joins ||
        CPPar->Prop.Contains(paprVertAlCenter) || CPPar->Prop.Contains(paprVertAlBottom))
      refresh = refreshAll;
    else
      refresh = std::max(refresh, refreshSomeLin);
    NotifyCursorMoved();
  } else {
    TParagraph* next = par->Next;
    if (line->Next) {
      UndoBufferSaveTo(par, wpuReplaceParText, wputDeleteText);
      DeleteChar(1);
    } else if (par->Prop.Contains(paprIsTable)) {
      // An empty cell stays: the model joins nothing to it, and its cell properties are kept.
      return;
    } else if (next) {
      if (EditOptions.Contains(wpDontJoinParsWithDifferentStyles) && next->StyleNr != par->StyleNr)
        return;
      if (next->FirstLine->Length > 0 && IsProtected(next, next->FirstLine, 0))
        return;
      if (next->Prop.Contains(paprNewPage))
        FPageBreakChanged = true;
      if (IsNumbered(par) || IsNumbered(next))
        RenumberNeeded = true;
      UndoBufferSaveTo(next, wpuInsertPar, wputDeleteText);
      UndoBufferSaveTo(par, wpuReplacePar, wputDeleteText);
      TWPSettingGuard<bool> later(RenumberLater, true);
      DeleteChar(1);
    } else {
      ResetLastEmptyPar(par);
    }
    AfterLayoutChange(CPPar);
    LayoutChange.Confined = true;
    refresh = refreshAll;
    GetCharAttr();
    UpdateGUI(2);
  }
  if (refresh == refreshSomeLin && CPLine)
    CPLine->State.Include(listMustPaint);
  CheckBoxSize();
  ClearSpellMarks();
  GetCharAttr();
}

void TWPRTFTextInput::PageBreak(TDoRefresh& refresh, bool& stop)
{
  TParagraph* par = CPPar;
  if (par->Prop.Contains(paprIsTable)) {
    TParagraph* first = RowStart(par);
    UndoBufferSaveTo(first, wpuSetParProps, wputInput);
    if (first->Prop.Contains(paprNewPage))
      first->Prop.Exclude(paprNewPage);
    else
      first->Prop.Include(paprNewPage);
    FPageBreakChanged = true;
    Repaint();
    return;
  }
  const bool startsPage = CPLine == par->FirstLine && CPPosition == 0 &&
                          (par == FirstPar() || par->Prop.Contains(paprNewPage) ||
                           par->FirstLine->State.Contains(listAutoNewPage));
  if (startsPage) {
    TAttr blank = ActAttr;
    blank.Style = WrtStyle();
    blank.Color = 0;
    blank.Background = 0;
    UndoBufferSaveTo(par, wpuReplaceParText, wputInput);
    if (PutCharAt(par, CPLine, 0, ' ', &blank))
      CPPosition = 1;
  }
  if (ParagraphBreak(refresh, true))
    stop = true;
}

bool TWPRTFTextInput::EndsList(TParagraph* par)
{
  // Return on an empty list item (one that shows a number or bullet) ends the list: the item
  // loses its numbering instead of making another empty item.
  if (par->Prop.Contains(paprIsTable) || par->FirstLine->Length != 0 || par->FirstLine->Next || !IsNumbered(par))
    return false;
  TWPRTFNumberingStyle* style = nullptr;
  if (GetNumberText(par, style).empty())
    return false;
  UndoBufferSaveTo(par, wpuSetParProps, wputInput);
  par->NumberStyle = 0;
  par->NumberLevel = 0;
  par->NumberStart = 0;
  ResolveHangingIndent(par);
  RenumberNeeded = true;
  OwnerControl().UpdateParAttr(par);
  par->Prop.Include(paprMustReformat);
  AfterLayoutChange(par);
  return true;
}

bool TWPRTFTextInput::ParagraphBreak(TDoRefresh& refresh, bool pageBreak)
{
  OwnerControl().SaveForUNDO();
  FLastNotifiedPar = CPPar;
  DeleteSelection(false);
  TParagraph* par = CPPar;
  if (IsNumbered(par))
    RenumberNeeded = true;
  if (!pageBreak && EndsList(par)) {
    refresh = refreshAll;
    return CheckBoxSize();
  }
  const bool atTextStart = par == FirstPar() && CPLine == par->FirstLine && CPPosition == 0;
  if (atTextStart)
    par->EndAttr = ActAttr;
  if (par->Prop.Contains(paprIsTable) && !atTextStart) {
    InsertChar(10, true, refresh);
    return false;
  }
  if (atTextStart) {
    if (par->Prop.Contains(parIsProtected) && !ProtectedProp.Contains(ppInsertBetweenProtectedPar))
      return false;
    TParagraph* created = nullptr;
    NewParagraph(created, 0);
    created->Next = par;
    par->Prev = created;
    SetFirstPar(created);
    RenumberIndexes();
    OwnerControl().ApplyStyleCollection(created);
    created->EndAttr = ActAttr;
    if (created->FirstLine->Attrs)
      created->FirstLine->Attrs[0] = ActAttr;
    created->IndentFirst = par->IndentFirst;
    created->IndentLeft = par->IndentLeft;
    created->IndentRight = par->IndentRight;
    created->SpaceBefore = par->SpaceBefore;
    created->SpaceBetween = par->SpaceBetween;
    if (!par->Prop.Contains(paprIsTable))
      created->SpaceAfter = par->SpaceAfter;
    created->TabBits = par->TabBits;
    if (!par->Prop.Contains(paprIsMergeCommandStart) && !par->Prop.Contains(paprIsMergeCommandEnd)) {
      created->Align = par->Align;
      created->ParID = par->ParID;
    }
    UndoBufferSaveTo(created, wpuDeletePar, wputInput);
    created->Prop.Include(paprMustReformat);
    InitializePar(created);
    ReformatPar(created);
    Set_TopOffset(nullptr);
    refresh = refreshAll;
  } else {
    UndoBufferSaveTo(par, wpuReplacePar, wputInput);
    const bool mergePar = par->Prop.Contains(paprIsMergeCommandStart) || par->Prop.Contains(paprIsMergeCommandEnd);
    if (mergePar && par->Next && par->Next->Prop.Contains(paprIsTable)) {
      par = par->Next;
      CPPar = par;
      CPLine = Get_LastLine(par);
      CPPosition = CPLine->Length;
      UndoBufferSaveTo(par, wpuReplacePar, wputInput);
    }
    const bool outline = par->Prop.Contains(paprIsOutline);
    const bool atZero = CPLine == par->FirstLine && CPPosition == 0;
    const bool indexesCurrent = IndexesCurrent();
    const TPaintHintMark hints = PaintHintMark();
    bool split = false;
    {
      // The pagination below renumbers the paragraphs after the new one.
      TWPSettingGuard<bool> later(RenumberLater, true);
      split = BreakParagraphAt(par, CPLine, CPPosition);
    }
    if (!split) {
      RenumberPendingIndexes();
      return false;
    }
    TParagraph* created = par->Next;
    // The split numbered the paragraphs from the new one on.
    if (indexesCurrent)
      MarkIndexesCurrent();
    else
      RenumberIndexes();
    UndoBufferSaveTo(created, wpuDeletePar, wputInput);
    if (atZero && outline) {
      par->Prop.Exclude(paprIsOutline);
      created->Prop.Include(paprIsOutline);
    }
    CPPar = created;
    CPLine = created->FirstLine;
    CPPosition = 0;
    if (pageBreak)
      created->Prop.Include(paprNewPage);
    else
      created->Prop.Exclude(paprNewPage);
    const bool styled = created->FirstLine->Length == 0 && !created->FirstLine->Next;
    if (styled && OwnerControl().ApplyStyleCollection(created) && created->StyleNr != 0)
      ActAttr = created->EndAttr;
    JustCreatedPar = created;
    if (mergePar) {
      created->Prop -= TParProp{parIsProtected, paprIsMergeCommandStart, paprIsMergeCommandEnd};
      created->Align = 0;
      created->Color = 0;
      created->Shading = 0;
      created->ParID = 0;
      created->Border = TParBorder();
    }
    InitializePar(par);
    ReformatPar(par);
    InitializePar(created);
    ReformatPar(created);
    PaginateTo = created;
    Set_TopOffset(par);
    PaginateTo = nullptr;
    RenumberPendingIndexes();
    LayoutChange.Confined = true;
    if (!styled)
      KeepPaintHints(hints, nullptr, false);
    OwnerControl().NewParCreated(created);
    refresh = refreshAll;
  }
  if (CPLine->Length == 0 && CPLine->Attrs)
    CPLine->Attrs[0] = ActAttr;
  return CheckBoxSize();
}

void TWPRTFTextInput::KeepCursorLineShort()
{
  // A storage line holds at most 16 bits of characters and grows a few places at a time, and an
  // input of many bytes is laid out only after its last one. Without this the cursor line would
  // grow by every byte: each few bytes would copy the whole line, and at its capacity the line
  // would refuse the rest of the input. The paragraph's lines are broken anew by the next layout.
  constexpr int ShortLine = 1024;
  if (!CPLine || CPLine->Length < ShortLine || (!Inserting && CPPosition < CPLine->Length))
    return;
  SplitLineAt(CPLine, CPPosition);  // what follows the cursor goes on in a line of its own
  if (CPPosition > 1)
    SplitLineAt(CPLine, CPPosition - 1);  // the cursor moves along with the byte before it
}

void TWPRTFTextInput::InsertChar(char c, bool layoutNow, TDoRefresh& refresh)
{
  BeforeChange();
  if (BlockStartPar && BlockEndPar && DeleteSelection(false))
    refresh = refreshAll;
  TParagraph* par = CPPar;
  UndoBufferSaveTo(par, wpuReplaceParText, wputInput);
  CPPosition = std::clamp(CPPosition, 0, static_cast<int>(CPLine->Length));
  if (IsNumbered(par) && par->FirstLine->Length == 0 && !par->FirstLine->Next)
    RenumberNeeded = true;
  par->Prop.Include(paprMustReformat);
  if (ActAttr.Style.Contains(afsHidden) && !ProgrammaticInput && !InsertingCode)
    return;
  KeepCursorLineShort();
  if (!PutCharAt(par, CPLine, CPPosition, c, &ActAttr)) {
    CPPosition = std::min<int>(CPPosition + 1, CPLine->Length);
    return;
  }
  ++CPPosition;
  if (!layoutNow)
    return;
  const int oldHeight = ParHeight(par);
  const int oldLeft = LeftOffset;
  const TPaintHintMark hints = PaintHintMark();
  // Breaking the paragraph again drops its page starts (and in the page views the page areas
  // around them): the pages are laid out again from it even when its height stays.
  bool pageStartInPar = false;
  for (const TLine* l = par->FirstLine; l && !pageStartInPar; l = l->Next)
    pageStartInPar = l->State.Contains(listAutoNewPage);
  InitializePar(par);
  TDoRefresh r = ReformatPar(par);
  NormalizeCursor();
  // Lines that could not take over their old twins' page data (refreshAll) have none until the
  // pages are laid out again.
  if (ParHeight(par) != oldHeight || c == 10 || pageStartInPar || r == refreshAll) {
    Set_TopOffset(par);
    LayoutChange.Confined = true;
    KeepPaintHints(hints, nullptr, false);
    r = refreshAll;
  }
  if (CPLine)
    CPLine->State.Include(listMustPaint);
  CheckBoxSize();
  r = std::max(r, refreshSomeLin);
  if (LeftOffset != oldLeft)
    r = refreshAll;
  refresh = std::max(refresh, r);
}

TDoRefresh TWPRTFTextInput::SetCharBody(const char* text)
{
  FPageBreakChanged = false;
  FBookAttrNeeded = false;
  if (static_cast<uint8_t>(text[0]) != 1)
    UpdateObjectFrame(nullptr);
  TDoRefresh refresh = refreshNone;
  if (!InsertingCode) {
    ActAttr.Style.Exclude(afsIsInsertpoint);
    ActAttr.Style.Exclude(afsIsObject);
  } else if (ActAttr.Style.Contains(afsIsObject)) {
    FBookAttrNeeded = true;
  }
  ClearSpellMarks();
  const bool dbcs = DBCSMode.Contains(wpdb_Enabled);
  for (size_t i = 0; text[i] && !FHandedOver; ++i) {
    const char c = text[i];
    if (dbcs) {
      if (DBCSState != 0) {
        DBCSState = 0;
        FastMode = FFastModeBeforeDBCS;
      } else {
        bool lead = false;
        const int charset = Header().Font(ActAttr.Font).Charset;
        DBCSIsDBCSLeadByte(lead, static_cast<uint8_t>(c), ActAttr, std::max(0, charset));
        if (lead) {
          FFastModeBeforeDBCS = FastMode;
          DBCSState = 1;
          FastMode = true;
        }
      }
    } else {
      DBCSState = 0;
    }
    if (!MayEnter(c))
      continue;
    if (!CPPar || !CPLine) {
      CPPar = FirstPar();
      CPLine = CPPar->FirstLine;
      CPPosition = 0;
    }
    bool stop = false;
    const bool levelOwned = UndoStack()->InGroup() && FUndoDepthAtStart == 0;
    switch (static_cast<uint8_t>(c)) {
    case 0:
      break;
    case 8:
      Backspace(refresh, stop);
      break;
    case 12:
    case 13:
      // A paragraph or page break is an undo step of its own.
      if (levelOwned) {
        EndUndolevel();
        StartUndolevel();
      }
      if (c == 12)
        PageBreak(refresh, stop);
      else
        stop = ParagraphBreak(refresh, false);
      if (levelOwned) {
        EndUndolevel();
        StartUndolevel();
      }
      break;
    case 127:
      DeleteRule(refresh, stop, false);
      break;
    default:
      InsertChar(c, text[i + 1] == 0 || text[i + 1] == 13, refresh);
      break;
    }
    if (stop)
      break;
  }
  return refresh;
}

TDoRefresh TWPRTFTextInput::SetChar(const char* text)
{
  if (!text || !FirstPar())
    return refreshNone;
  TWPUndoStack* stack = UndoStack();
  const uint32_t undoMark = stack->SaveMark();
  // Where a failure puts the cursor back: while the paragraph indexes are current, the cursor
  // paragraph's index and the offset in it, so that no walk over the text is needed unless it fails;
  // else the flat position.
  int startPar = -1;
  int startOffset = 0;
  if (CPPar && IndexesCurrent() && (CPPar->Prev ? CPPar->Prev->Index + 1 == CPPar->Index : CPPar == FirstPar() && CPPar->Index == 0)) {
    const TLine* l = CPPar->FirstLine;
    for (; l && l != CPLine; l = l->Next)
      startOffset += l->Length;
    if (l)
      startPar = CPPar->Index;
  }
  if (startPar < 0)
    startOffset = GetCPPosition();
  else
    startOffset += CPPosition;
  if (DBCSState == 0)
    FFastModeBeforeDBCS = FastMode;
  FUndoDepthAtStart = stack->InGroup() ? 1 : 0;
  const bool wasRunning = InputRunning;
  InputRunning = true;
  FHandedOver = false;
  StartUndolevel();
  TDoRefresh refresh = refreshAll;
  bool failed = false;
  try {
    refresh = SetCharBody(text);
    if (RenumberNeeded)
      RenumberText();
    if (FPageBreakChanged) {
      Set_TopOffset(nullptr);
      ShowCursor();
      NotifyRanges(true, false);
      refresh = refreshAll;
    } else if (refresh == refreshNone) {
      refresh = refreshSomeLin;
    }
    if (CPLine)
      CPLine->State.Include(listMustPaint);
    if (FBookAttrNeeded) {
      ReapplyBookAttr(FirstPar(), 0);
      LayoutChange.Confined = false;
    }
  } catch (...) {
    failed = true;
  }
  InputRunning = wasRunning;
  EndUndolevel();
  if (failed) {
    LayoutChange.Confined = false;
    RecoverFromFailure(undoMark, startPar, startOffset);
    refresh = refreshAll;
  }
  if (DBCSState == 0)
    FastMode = FFastModeBeforeDBCS;
  return refresh;
}

// With undo on, the half-done change is taken back (every level since the call started) and the
// cursor returns to where it was, rather than leaving the half change and the cursor at the text
// start: a failure must not leave damaged text behind.
void TWPRTFTextInput::RecoverFromFailure(uint32_t undoMark, int startPar, int startOffset)
{
  LastError = ecInternError;
  InputRunning = false;
  // The guards of the layout that the failure left set.
  Measuring = false;
  ReformatRunning = false;
  InFullReformat = false;
  Busy = false;
  DBCSState = 0;
  FastMode = FFastModeBeforeDBCS;
  TWPUndoStack* stack = UndoStack();
  bool undoable = EditOptions.Contains(wpActivateUndo) && FUndoDepthAtStart == 0 && !stack->InGroup();
  if (undoable) {
    try {
      // Each level saved since the call started goes back, newest first.
      while (stack->RecentAction() && stack->RecentAction()->Serial > undoMark) {
        Undo();
      }
      // What undoing saved for redo would bring the half change back.
      stack->FreeSavedAfter(UndoSource(), undoMark);
    } catch (...) {
      undoable = false;
    }
  }
  if (undoable) {
    // The text is as it was at the start, so the paragraphs before the start one are too.
    int flat = startOffset;
    int place = 0;
    for (const TParagraph* p = FirstPar(); p && place < startPar; p = p->Next, ++place) {
      for (const TLine* l = p->FirstLine; l; l = l->Next)
        flat += l->Length;
      ++flat;
    }
    SetCPPosition(flat);
  } else {
    ClearSelection();
    CPPar = FirstPar();
    CPLine = CPPar ? CPPar->FirstLine : nullptr;
    CPPosition = 0;
  }
  try {
    ReformatText(true);
  } catch (...) {
  }
}

bool TWPRTFTextInput::HandOver(bool up, char key)
{
  TObject* next = nullptr;
  if (!OwnerControl().EditBoxCursorLeaves(up, next, key) || !next)
    return false;
  auto* box = dynamic_cast<TWPTextOwner*>(next);
  if (!box)
    return false;
  box->_SetFocusAndInput(up, 0, key, Owner());
  FHandedOver = true;
  return true;
}

}  // namespace ampwise
