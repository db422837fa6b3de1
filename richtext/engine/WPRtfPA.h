// TWPRTFTextPaint, the third level of the engine chain: device resolution and zoom, the font
// metrics cache, measuring characters, breaking paragraphs into lines and keeping the layout
// current after edits. Painting itself fills the empty operations later.
#pragma once

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/core/ScrollCode.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/Graphic.h"
#include "richtext/model/WPRtfIO.h"

namespace ampwise {

// The library's version texts.
inline constexpr char ZOZerizVersion[] = "4.09";
constexpr int ZOZerizDataVersion = 307;

// The engine's glyph cells "WPENGINEPIC1610": cells of 10 x 16 pixels stacked vertically (0 anchor,
// 1 code, 2 bookmark, 4 code end, 5 code start), read once.
const TBitmap& WPEngineGlyphs();
constexpr int WPGlyphWidth = 10, WPGlyphHeight = 16;

// Frames every character run the painter draws (grey; black in the fixed-1440 mode).
extern bool F_WPPrintCharDebug;

// The paint modes the editor, the print engine and drawing onto a foreign canvas use.
constexpr WPPaintMode WPPaintModeWait{prWait};  // 1024
constexpr WPPaintMode WPPaintModePrinting{prOnlyPaintLine, prIgnoreFitToWindow, prIgnoreZooming, prNoCursor,
                                          prNoScrolling, prIgnoreSelections, prIgnoreHeight, prIgnoreDefaultBKColor,
                                          prUsePaper};  // 0x100D03E
constexpr WPPaintMode WPPaintModeDraw{prOnlyPaintLine, prHideAutoNewPage, prHideManualPage, prIgnoreLeftOffset,
                                      prIgnoreSelections, prWhiteIsTransparent, prUsePaper};  // 0x1011982

// The message the engine posts to its edit control when rulers and tool bars need an update
// (WM_USER + 5).
constexpr unsigned WPUpdateGUIMessage = 0x405;

// Set while text flows from one edit box into the next, so that the chained box leaves the
// cursor where typing happens.
extern bool WPTextIsFlowing;

// What the draw-text hook reports.
enum TWPDrawTextEventMode : uint8_t {
  wdtChar, wdtPar, wdtObj, wdtHLine, wdtVLine, wdtHBLine, wdtVRLine, wdtStartLine, wdtEndLine, wdtFootNote, wdtUnderline
};

// Longest number text and font name the painter keeps; longer ones are cut.
constexpr size_t WPPaintShortString = 128;

// Copies at most WPPaintShortString bytes of `text` into `dest` (zero-terminated).
void WPCopyShortString(char (&dest)[WPPaintShortString + 1], std::string_view text);

// The parameters of one draw-text hook call.
struct TWPDrawTextEventPar {
  TParagraph* Par = nullptr;
  TLine* Line = nullptr;
  const TAttr* Attr = nullptr;
  int CharPos = 0;
  uint8_t Style = 0;  // 1 italic, 2 bold, 4 underline, 8 subscript, 16 superscript, 32 strikeout
  int Size = 0;
  TWPDrawTextEventMode Mode = wdtChar;
  int Y = 0, Length = 0;
  TColor Color = 0;
  int LineWidth = 0;
  int FontHeight = 0;
  char FontName[WPPaintShortString + 1] = {};
  int Charset = 0;
  TColor TextColor = 0;  // 0 when it is the default text colour
  int Align = 0, StyleNr = 0, ParID = 0;
  TColor ShadingColor = 0;
};

class TWPRTFTextPaint;
// (engine, record, rectangle in layout units, extra value, text length, text)
using TWPDrawTextEvent = std::function<void(TWPRTFTextPaint* engine, const TWPDrawTextEventPar& par, const TRect& rect,
                                            int extra, int length, const char* text)>;

// Page-break marker of a line's area below.
enum TWPPageMarker : uint8_t { wpmkNone = 0, wpmkDotted = 1, wpmkDashed = 2, wpmkSolid = 3, wpmkInvisible = 5 };

// Everything the line painter needs of one line, in layout units relative to the visible area.
struct TWPPaintLineOpt {
  TRect Text;             // left = first text x, top, right limit, bottom
  int AlignOffset = 0;    // free width for right alignment, half of it for centring
  int Baseline = 0;
  TRect AreaBelow;        // the gap below a line that ends a page
  bool HasAreaBelow = false;
  TWPPageMarker Marker = wpmkNone;
  bool HasShading = false;
  TColor Shading = 0;
  bool LineSelected = false;      // the whole line
  int SelFrom = 0, SelTo = 0;     // selected characters [from, to) of the line
  bool LineEndSelected = false;
  char NumberText[WPPaintShortString + 1] = {};
  char NumberFont[WPPaintShortString + 1] = {};
  bool CellAbove = false, CellBelow = false;
  // Page areas in the page views: the margin above (with the header), the left and right page
  // frames, and the paper edges; a header or footer line is painted with HeaderFooterArea.
  TRect AreaAbove;
  bool HasAreaAbove = false;
  bool HasPageAreas = false;
  int PageLeft = 0, PageRight = 0;  // the paper's left and right edge
  bool DrawFrame = false;
  bool HeaderFooterArea = false;
  bool BorderTop = false, BorderBottom = false;
};

// One page-background buffer: the bitmap of a page, the pages it holds (from 1), a use stamp.
struct TWPPageBackgroundSlot {
  std::unique_ptr<TBitmap> Bitmap;
  int PageFrom = 0, PageTo = 0;
  uint32_t Used = 0;
  bool OutOfDate = true;
};
// Most page backgrounds kept at a time.
constexpr int WPMaxPageBackgrounds = 3;

// Cached widths of a line's characters in order, with the line's justification on its stretchable
// blanks. The line breaker stores the whole width a stretchable blank takes in a justified line
// (its own width and its share of the free room): such a blank is as wide as that width per space,
// the first remainder ones one more, instead of its own width. Painting and hit testing both step
// through a line with this, so that the caret stands where the glyphs are drawn. A line of a
// justified paragraph that carries no justification (its last line) keeps its blanks' own widths.
// `Plain` is the width of a character of a line without attributes.
struct TWPLineAdvance {
  const TLine* Line;
  bool Justified;
  int Plain;
  int Rest = Line ? Line->JustifyRest : 0;
  int Next(int i)
  {
    if (Justified && Line->Chars[i] == ' ' && i >= Line->JustifyFirst && Stretched()) {
      if (Rest > 0) {
        --Rest;
        return Line->JustifyExtra + 1;
      }
      return Line->JustifyExtra;
    }
    return Line->Attrs ? Line->Attrs[i].Width : Plain;
  }
  bool Stretched() const { return Line->JustifyExtra > 0 || Line->JustifyRest > 0; }
};

// The style bits that change a font's metrics (the key of a metrics cache entry).
constexpr uint32_t WPMetricStyleMask = 0xCFF081FF;

// The capital of a character code in a font of `charset` (the font table's value, below 0 when not
// known), or the code itself when it has none there: Latin letters in every single-byte charset but
// the symbol one, the Western accented letters in the Western charset; nothing in a double-byte one.
uint8_t WPCapitalOf(uint8_t ch, int charset);

// Small capitals stand at this share of the text's size (numerator over 5).
constexpr int WPSmallCapsFifths = 4;

// One measured font: the widths of the 256 character codes and the line metrics, in layout units.
struct TWPFontMetrics {
  int Font = -1, Size = 0, ResX = 0;
  uint32_t Style = 0;
  std::array<int, 256> Widths{};
  int Height = 0, Base = 0, Charset = 0;
  uint32_t Stamp = 0;
  bool Modified = false;  // OnMeasureChar changed it: never found again as a match
};

class TWPRTFTextPaint : public TWPRTFTextIo {
public:
  explicit TWPRTFTextPaint(TComponent* owner);
  ~TWPRTFTextPaint() override;

  // ---- Device resolution, viewports and zoom ----
  TCanvas* Canvas() const { return FCanvas; }
  // An unchanged canvas does nothing; none sets the paint modes to exactly {prWait}.
  void SetCanvas(TCanvas* canvas);
  void CanvasInit();
  void UpdateResolution();
  void SetXYPixelsPerInch(int x, int y);
  void SetNormalViewPort(TCanvas* canvas);
  void SetThisViewPort(bool force) override;
  void SetCompatibleViewport(TCanvas* canvas);
  void UpdatePageInfo(bool repaint) override;
  void UpdateClipRect();
  void Clear() override;
  TColor Color() const { return PaintMode.Contains(prOnlyPaintLine) ? clWhite : ControlColor; }
  // The mode, zoom and layout mode as the edit control's setters will drive them.
  void SetScreenResMode(TWPScreenResMode mode);
  TWPScreenResMode ScreenResMode() const { return Rm1440 ? rm1440 : rmNormal; }
  void SetLayoutMode(TWPLayoutMode mode);

  TCanvas* ReferenceCanvas = nullptr;  // set by the print engine
  double ReferenceScaleX = 1, ReferenceScaleY = 1;
  int DeviceTechnology = DT_RASDISPLAY;
  int PixelUnit = 1;        // layout units per screen pixel
  int ZoomedScreenRes = 96;
  int ThirdResolution = 96;
  TRect ClipRect, ClipRectLayout;
  bool ClipActive = false;
  bool ExplicitScale = false;
  double ScaleX = 1, ScaleY = 1;
  bool DrawOnForeignDC = false;
  TCanvas* ForeignCanvas = nullptr;
  bool KeepMapping = false;       // the viewport of the canvas is left alone
  bool RenderIntoObject = false;  // an engine that renders rich text into an object
  bool DrawingThroughBitmap = false;
  bool WYSIWYG = false;
  bool PartialMode = false;
  TColor ControlColor = clWindow;

  // ---- Measuring ----
  // Makes the attribute's font current: canvas font and metrics entry.
  void SetGlobalVar(TAttr* attr) override;
  void SetCanvasAttr(const TAttr& attr, TParagraph* par, int pos, TLine* line);
  int GetNumberExtra(TParagraph* par, TLine* line) override;
  // Sum of the cached widths of the text's characters in the attribute's font (the cursor's, or
  // the current attribute, when none).
  int TextWidth(const TAttr* attr, std::string_view text);
  bool DBCSIsDBCSLeadByte(bool& flag, unsigned char ch, const TAttr& attr, int charset);
  void ClearMetricsCache();
  const TWPFontMetrics* CurrentMetrics() const { return FCurrent >= 0 ? &FMetrics[static_cast<size_t>(FCurrent)] : nullptr; }
  bool DBCSTestMode = false;
  std::function<bool(unsigned char ch, const TAttr& attr, int charset)> OnIsLeadByte;

  // ---- Reformatting and line breaking ----
  void ReformatText(bool remeasure) override;
  void ReformatAll() override;
  void Reformat(bool remeasure);
  void ReformatVisible();
  int ReformatAllPar(TParagraph* first);
  void ReformatSpecial();
  TDoRefresh ReformatPar(TParagraph* par);
  void reformat_par(TParagraph* par, bool computeRefresh, TDoRefresh& refresh);
  void InitializePar(TParagraph* par);
  void ReInitializePar(TParagraph* par, TLine* line);
  void SetStringAt(TParagraph* par, TLine* line, int pos, int count, const AnsiString& text) override;
  void LoadCallback(TObject* sender) override;
  int ReapplyBookAttr(TParagraph* first, int open);
  void UpdateParRects(TParagraph* par);
  void UpdateAllParRects();
  int ReformatParagraphsWithGraphics(TParagraph* par) { return 0; }
  virtual void GetParText(TParagraph* par, AnsiString& text);
  virtual void GetParDescription(TParagraph* par, AnsiString& text);
  // Hook called before each scroll by dx, dy screen pixels.
  virtual void ScrollFrame(int dx, int dy) {}
  int Set_TopOffset(TParagraph* first) override;
  void SetTopOffset() override;
  void InitHiddenTextAttrStyle();
  bool StartsDoubleBytePair(const TWPFontMetrics& m, const TLine* line, int i) const;
  void PaintTabLeader(TParagraph* par, TLine* line, int pos, int x, int rel, int width, int base, TColor color);
  bool spellcheck_par(TParagraph* par) { return new_spellcheck_par(par, false); }
  // After a cursor move: the characters up to the cursor are checked again in its paragraph.
  void ReSpellCheckPar(bool cursorMoved);
  std::function<void(TObject* sender)> OnPaintStart;
  bool new_spellcheck_par(TParagraph* par, bool asYouType);

  // ---- Painting ----
  // Paints the visible area (skipped while painting cannot run, and with prOnlyPaintLine).
  virtual void Paint();
  // x, y, height, width in screen pixels.
  void Paint_Rec(int x, int y, int height, int width);
  // x, y, height, width in layout units relative to the visible area.
  void Paint_lRec(int x, int y, int height, int width);
  void Paint_line(TParagraph* par, TLine* line);
  void PaintLineWithOpt(TParagraph* par, TLine* line, TWPPaintLineOpt& opt);
  // The text rectangle of a line: left edge after border and indent, right limit before them.
  void CalcLeftRightArea(TWPPaintLineOpt& opt, int xOffset, TLine* line, TParagraph* par, int y);
  // Width left free on the line between its characters and its right limit (layout units).
  int GetWidthOfAlignedPar(TParagraph* par, TLine* line);
  // ---- Hit testing (layout units from the left of the visible area, before the left offset) ----
  // False when y lies below the text: then the text's last line.
  bool Get_Lin_from_Y(TParagraph*& par, TLine*& line, int x, int y);
  int Get_Y_from_Lin(const TLine* line) const { return line ? line->Top : 0; }
  int GetXFromCP_Log(TParagraph* par, TLine* line, int pos);
  int Get_X_from_Cp(TParagraph* par, TLine* line, int pos) { return TwipToScreen(GetXFromCP_Log(par, line, pos)); }
  // The nearest position to x on the line.
  int GetCpFrom_LogX(TParagraph* par, TLine* line, int x);
  // Width of the line's text without trailing blanks.
  int Get_LineWidth(TLine* line);
  // y of the first line of paragraph `index` (0 when there is none).
  int GetYFromPar(int index);
  // The rectangle the text covers in screen pixels, from the control's border offsets: as wide as
  // the widest line with its alignment room, down to the lowest line's bottom. Answers the bottom.
  int GetTextBounds(TRect& rect);
  // ---- Selection by flat position ----
  // Selects `length` characters from `position`; a negative length selects the range that ends at
  // the position, negative positions count as 0, a range past the end stops at the end and (0, 0)
  // clears the selection. The cursor goes to the range's end.
  void SetSelPosLen(int position, int length);
  // The special-text attribute that governs the attribute, or none.
  const TCharacterAttr* GetSpecialTextStyle(const TAttr& attr) const;
  TWPDrawTextEvent OnDrawText;
  // Layout units the view is scrolled by.
  int TopOffset = 0, LeftOffset = 0;
  TColor SelectionBackground = clHighlight, SelectionTextColor = clHighlightText;
  TColor DesktopColor = clBtnShadow;
  TColor MisspelledTextColor = 255;
  bool PaintingOff = false;
  bool LockedUpdates = false;
  int PaintedLines = 0;  // lines drawn by the last area paint

  // ---- Page areas, objects and backgrounds ----
  // The edit control's text of the gap below a page (page counted from 1).
  std::function<void(TObject* sender, int page, AnsiString& text)> OnGetPageGapText;
  void PaintHeaderFooterArea(bool header, TWPPaintLineOpt& opt, TLine* line, TParagraph* par);
  // A background picture of the text area (not owned): tiled, scaled by the zoom when
  // BackgroundScales, fixed to the window unless BackgroundScrolls.
  TGraphic* BackgroundPicture = nullptr;
  bool BackgroundScales = false, BackgroundScrolls = true;
  bool ShowBackground() const { return BackgroundPicture != nullptr || PageBackgroundsActive; }
  void DrawBackgr(TCanvas* canvas, const TRect& rect, int x, int y, TParagraph* par, TLine* line) override;
  // Whether a picture (or a cached page background) was drawn over the rectangle.
  bool DrawBackgrDone(TCanvas* canvas, const TRect& rect, TLine* line, TParagraph* par, int x, int y);
  // Paints an embedded object into `rect` (layout units): a placeholder when the object is missing
  // or fails to paint; the reference and the object always stay.
  void StretchDraw(TCanvas* canvas, const TRect& rect, TTextObj* ref, int width, int height, bool clip);
  // Floating (paragraph-anchored) objects of the area; with `cutOut` their rectangles are taken
  // out of the canvas's clip instead of being painted.
  void PaintObjStack(bool cutOut);
  void PaintObjStackOfText(bool cutOut, TParagraph* first);
  // The object's rectangle in screen pixels; false when it lies outside the visible area.
  bool ObjectBoundScreen(TWPObjectBase* object);
  void UpdateObjectBoundScreen(TWPObjectBase* object) override { ObjectBoundScreen(object); }
  void UpdateObjectBoundCanvas(TWPObjectBase* object) override;
  void UpdateObject(TWPObjectBase* object) override;
  // Floating objects to paint again at the next area paint (emptied by Repaint).
  std::vector<TTextObj*> ObjectsToRepaint;
  bool FloatingObjectsPainted = false;
  // The object being dragged is painted even when it lies outside the area.
  TTextObj* DraggedObject = nullptr;
  bool ObjectWindowsOn = false;
  bool ObjectWindowsActive() const override { return ObjectWindowsOn; }
  bool IsPrinting() const override { return PaintMode.Contains(prOnlyPaintLine); }
  // The print engine's marks: a job is being set up or printed, and while a page is painted as a
  // printed page the number of that page (from 1) and the job's page count, which fields show.
  bool PrintJobRunning = false;
  struct TWPPrintingState {
    bool Active = false;
    int Page = 0, Pages = 0;
  };
  TWPPrintingState PrintingState;
  int PrintingPageNumber() const override { return PrintingState.Page; }
  int PrintingPageCount() const override { return PrintingState.Pages; }
  bool IgnoresSelections() const override { return PaintMode.Contains(prIgnoreSelections); }
  // Page backgrounds (watermarks, page-anchored objects): one bitmap per page, at most
  // WPMaxPageBackgrounds, the least recently used taken for a new page.
  // (sender, canvas, page rectangle, x and y resolution, page from 1, first paragraph and line of
  // the page, buffer)
  std::function<void(TObject* sender, TCanvas* canvas, const TRect& pageRect, int resX, int resY, int page,
                     TParagraph* par, TLine* line, TBitmap* buffer)>
      OnPaintPage;
  bool PageBackgroundsActive = false;
  void FreePageBackgrounds();
  bool PageBackgroundCheck(int page) const;
  // Marks one page's buffer free; a negative page all of them.
  void UpdatePageBackground(int page);
  TWPPageBackgroundSlot* PageBackground(int page);
  void InternUpdatePageBackground(int page, bool force);
  int PageBackgroundCount() const { return static_cast<int>(FPageBackgrounds.size()); }
  // The off-screen bitmap that runs and objects are drawn through with wpUseDoubleBuffer.
  TBitmap& OffscreenBitmap();
  // The paragraph whose hot-style characters show their hot colours and effect.
  TParagraph* HotPar = nullptr;
  // What printing leaves out (graphics, shading, borders).
  TWPPrintOptions PrintOptions;
  // A rectangle the area paint fills with HighlightRectColor at its end (none when empty).
  TRect HighlightRect;
  TColor HighlightRectColor = clHighlight;

  void Repaint() override;
  // After an edit that changed nothing above the lines its layout placed again (`LayoutChange`
  // with `Confined`), with the view where it was: paints the laid-out lines and moves the pixels
  // of the lines that only moved. False when the screen must be painted whole instead.
  bool PaintLayoutChange();
  void ShowCursor() override;
  void MoveObjects();

  // ---- View, scrolling and caret (WPRtfPAView.cpp) ----
  // Layout units are converted from and to screen pixels; LeftOffset and TopOffset never become
  // negative. Codes beyond scEndScroll do nothing.
  void VNowScroll(TScrollCode code, int position);
  void HNowScroll(TScrollCode code, int position);
  // Moves the text up (view towards the end) or down by `pixels`; left (view to the right) or right.
  void scroll_up(int pixels);
  void scroll_down(int pixels);
  void scroll_left(int pixels);
  void scroll_right(int pixels);
  // Places the cursor at (x, y), layout units relative to the visible area. False with
  // prOnlyPaintLine; true without moving with prNoCursor.
  virtual bool c_pos(int x, int y, bool scroll, bool deselectObjects);
  // Moves the cursor forward over characters of width 0.
  void c_update();
  void Calc_CursorYH();
  void CheckCursor();
  // The second cursor marker: 2 pixels wide at the position, as high as the line; a negative
  // position switches it off.
  void SetCursorRect(TParagraph* par, TLine* line, TColor color, int pos);
  // Collects GUI-update flags (1 full reformat, 3 reformat or cursor, 4 edit state, 8 horizontal
  // scroll) and posts one WPUpdateGUIMessage until the control reads and clears PendingGUIUpdate.
  // True when a message was posted.
  bool UpdateGUI(int what);
  void EditState() override { UpdateGUI(4); }
  // The selection as flat position and length; false without one.
  bool GetSelPosLen(int& position, int& length);
  // The two halves of SetSelPosLen; the selection is applied once both were given.
  void SetSelPos(int position);
  void SetSelLen(int length);
  // Forgets a half of SetSelPos and SetSelLen given so far.
  void DropPendingSelPosLen() { FSelPosGiven = FSelLenGiven = false; }
  void SelStart();
  void SelEnd();
  // Selects the pages from .. to - 1 (from 0; reversed ones swapped, equal ones one page). The flat
  // range of the selection in start and end; false when no line was selected.
  bool GetSectionPages(int from, int to, int& start, int& end);
  void SetSelectedPages(int from, int to);
  int ViewTopOffset() const override { return TopOffset; }
  // Undo puts the view back; the repaint after undo shows it.
  void SetViewTopOffset(int offset) override { TopOffset = std::max(0, offset); }
  int ViewLeftOffset() const override { return LeftOffset; }
  bool CursorToTopRequest = false;  // the next ShowCursor puts the cursor line at the top
  int PendingGUIUpdate = 0;
  bool GUIPostFailed = false;
  int LastCaretX = INT_MIN, LastCaretY = INT_MIN;
  std::function<void(TObject* sender)> OnPaintEnd;

  // ---- Edit-box modes and text flow (WPRtfPAEditBox.cpp) ----
  TWPEditBoxModes EditBoxModes;
  void UpdateEditBoxMode();
  // Whether `count` characters `ch` may be typed under the character limits.
  bool MayTypeCharacter(char ch, int count);
  // Applies the modes after a change; true when the text overflows the box.
  bool TestNowTextSize();
  // Copies the text, cursor and current attribute into the edit-box snapshot (the owner's Changing
  // does so before every change while the box is active).
  void SaveEditBoxSnapshot();
  // Puts the snapshot back and frees the undo records saved since it was taken.
  void TakeBackLastChange();
  TWPRTFTextIo* EditBoxSnapshot() const { return FEditBoxSnapshot.get(); }
  bool EditBoxActive = false;
  bool SizeCheckPending = false;
  bool ResizingControl = false;
  bool FlowInPending = false;

  WrtStyle HiddenStyles;
  int MaxCharsPerLine = 0, MaxCharsPerPar = 0, MaxCharsPerText = 0;
  bool SpellAsYouTypeOff = false;
  bool KeepObjectUsedFlags = false;

  // (sender, var ignore, var width factor, var height factor, attribute)
  std::function<void(TObject* sender, bool& ignore, double& widthMul, double& heightMul, const TAttr& attr)> OnMeasureChar;
  // (sender, word, charset, positions, capacity, var count): hyphen positions inside the word.
  std::function<void(TObject* sender, const AnsiString& word, int charset, int* positions, int capacity, int& count)>
      OnHyphenate;
  // (sender, word, var result, hyphen positions, capacity (8), var count)
  std::function<void(TObject* sender, const AnsiString& word, TSpellCheckResult& result, int* hyphens, int capacity,
                     int& count)>
      OnSpellCheckWord;
  // Vertical range (text height in screen units); true asks for a second pass.
  std::function<bool(TObject* sender, int height)> OnVertRange;
  std::function<void(TObject* sender, int width)> OnHorzRange;
  std::function<void(TObject* sender)> OnCursorMoved;

  // ---- Cell borders (WPRtfPACell.cpp) ----
  // Moves the border between the cell and its right neighbour (with `column`, in the cells of the
  // same column above and below too, while they have the same start and width) so that the cell
  // becomes `width` layout units wide, as far as the neighbour's width allows. The change of the
  // cell's width in layout units (0 when nothing moved).
  int Set_CellWidth(TParagraph* par, int width, bool column);
  bool TableResizingActive = false;  // set while a cell border moves

  // ---- Character attributes and object selection (WPRtfPAAttr.cpp) ----
  // Changes the character at the position (nothing beyond the line's capacity); without a line
  // with attributes, the current attribute.
  void SetCharAttr(TLine* line, int pos, const TAttr& attr, TAttrWhat what) override;
  // Changes the selected cells' or the selected text's attributes and the current attribute, as one
  // undo level.
  void SetActAttr(const TAttr& attr, TAttrWhat what) override;
  // Sets (on) or clears character styles on the selection; an empty set clears every style.
  void TextStyle(WrtStyle styles, bool on);
  // Puts the selection start before and/or its end after the character of that object reference.
  void TxtObjSelect(int reference, bool setStart, bool setEnd);
  // Selects an embedded object (none: forgets the selected one); a field is selected as text.
  void SelectTextObject(TTextObj* object) override;
  // The name of the bookmark around the record's character; empty when there is none.
  void _InternReadBookmark(const TWPDrawTextEventPar& par, AnsiString& text);
  // The hidden characters that follow inside the hyperlink from the record's character.
  void _InternReadHyperlinkURL(const TWPDrawTextEventPar& par, AnsiString& text);
  bool AttrChangesLocked = false;
  // While set, marking with a paragraph leaves the selection as it is (a pass that builds a
  // selection of its own); `CellSelectionLocked` keeps marking from turning into a cell selection.
  bool SelectionLocked = false;
  bool CellSelectionLocked = false;
  // Whether a paragraph of the text holds a paragraph-anchored object (measuring sets it at once).
  bool FloatingObjectsPresent();

  // Work counters for tests and benchmarks.
  int FontMeasureCount = 0;
  int ParsMeasured = 0;
  int ParsBroken = 0;

private:
  void MeasureEntry(TWPFontMetrics& entry, const TAttr& attr);
  // Every kept place in `par` becomes an offset before the lines are rebuilt and a place again after.
  struct TKeptPlace;
  TCanvas* FCanvas = nullptr;
  int FLineFlat = -1;  // flat position of the line the area walk paints, -1 outside it
  // Flat positions of the selection's ends, ordered, counted once per area walk ({-1, -1} outside it).
  std::pair<int, int> FSelectionFlat{-1, -1};
  // The paragraph the last Get_Lin_from_Y found, valid while the chain is the same.
  struct TParagraphHint {
    TParagraph* First = nullptr;
    uint32_t ChainStamp = 0;
    TParagraph* Par = nullptr;
  } FLinFromYHint;
  int FYFromParIndex = -1, FYFromParY = 0;
  uint32_t FYFromParStamp = 0;
  std::vector<TWPFontMetrics> FMetrics;
  int FCurrent = -1;
  uint32_t FStamp = 0;
  bool FNumberedSeen = true;  // the last Reformat walked past a numbered paragraph
  // Bookmark nesting carried into FBookmarkCarryPar by a walk over the paragraphs in order; other
  // paragraphs find theirs by looking back.
  TParagraph* FBookmarkCarryPar = nullptr;
  int FBookmarkCarry = 0;
  int BookmarkNestingBefore(TParagraph* par);
  int BookmarkNestingAfter(TParagraph* par, int open);
  // One step of such a walk: measures the paragraph when asked and carries the nesting on.
  void WalkBookmarks(TParagraph* par, int& open, bool measure);
  // Floating pictures narrow lines by the places of the lines beside them. A layout breaks every
  // paragraph without that room first, places the lines, then breaks the paragraphs near pictures
  // again with it; so the places it uses never depend on an earlier layout. FNarrowed holds the
  // paragraphs whose lines a picture narrowed (only compared, never followed: an entry may be a
  // paragraph freed since).
  bool PictureRoomOff = false;
  std::unordered_set<const TParagraph*> FNarrowed;
  void BreakBesidePictures(bool computeRefresh);
  // View helpers (WPRtfPAView.cpp).
  void ScrollPixels(int dx, int dy, bool fullRepaint);
  // Paints the lines within a strip of the screen (pixels), clipped to it, so that nothing is drawn
  // twice over the pixels around it.
  void PaintStrip(const TRect& strip);

protected:
  // The control's paint-start, paint-end, cursor-moved and scroll-range hooks.
  void NotifyPaintStart();
  void NotifyPaintEnd();
  void NotifyCursorMoved();
  void NotifyRanges(bool vertical, bool horizontal);
  // The chain and layout stamps before an edit that re-lays out a paragraph, splits one or joins
  // two, for KeepPaintHints after it.
  struct TPaintHintMark {
    uint32_t ChainStamp = 0, TextStamp = 0;
  };
  TPaintHintMark PaintHintMark() const { return {ParChainStamp, TextChangeStamp}; }
  // After such an edit, which linked in at most a paragraph that copies its neighbour's
  // floating-object mark and freed at most `freed` (only compared), keeps the paint walk's start and
  // whether the text holds floating objects, when they were known at `mark`.
  void KeepPaintHints(const TPaintHintMark& mark, const TParagraph* freed, bool freedHadGraphics);

private:
  bool FSelPosGiven = false, FSelLenGiven = false;
  int FSelPos = 0, FSelLen = 0;
  // Edit-box state (WPRtfPAEditBox.cpp).
  std::unique_ptr<TWPRTFTextIo> FEditBoxSnapshot;
  bool FEditBoxSnapshotValid = false;
  int FSnapshotCursor = 0;
  TAttr FSnapshotAttr;
  uint32_t FSnapshotUndoMark = 0;
  bool FCheckingSize = false;
  // Painting helpers (WPRtfPAPaintPage.cpp, WPRtfPAPaintObj.cpp).
  void PaintPageAreas(TParagraph* par, TLine* line, TWPPaintLineOpt& opt);
  void PaintGapMarker(TLine* line, const TWPPaintLineOpt& opt);
  void PaintBorders(TParagraph* par, TLine* line, const TWPPaintLineOpt& opt);
  void PaintObjectChar(TParagraph* par, TLine* line, int pos, const TRect& cell, int baseline);
  void PaintCode(TTextObj* ref, TParagraph* par, TLine* line, int pos, const TRect& cell, int baseline);
  void PaintGlyphCell(int cell, int x, int y);
  // A transparent run over the background drawn through the off-screen bitmap (wpUseDoubleBuffer).
  void PaintRunThroughBitmap(TParagraph* par, TLine* line, const TRect& cell, int x, int baseline,
                             std::string_view text, const int* dx, TColor textColor, std::string_view small = {});
  std::vector<TWPPageBackgroundSlot> FPageBackgrounds;
  uint32_t FPageBackgroundStamp = 0;
  std::unique_ptr<TBitmap> FOffscreen;
  bool FOffscreenMapped = false;  // the off-screen canvas has the engine canvas's mapping
  // Where the area paint starts its walk (the paragraph before the first one that meets the area),
  // and whether the text has floating objects, kept while the chain (and layout) stays.
  TParagraph* PaintWalkStart(int64_t areaTop);

  struct {
    TParagraph* First = nullptr;
    uint32_t ChainStamp = 0;
    TParagraph* Par = nullptr;
  } FWalkStart;
  struct {
    TParagraph* First = nullptr;
    uint32_t ChainStamp = 0, TextStamp = 0;
    bool Floating = false;
  } FFloatingKnown;
  bool FInRepaint = false;
  TParagraph* FStyleChangePar = nullptr;  // the paragraph of the last before-style-change event
};

}  // namespace ampwise
