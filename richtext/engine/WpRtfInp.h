// TWPRTFTextInput, the last level of the engine chain: typed input with its protection and
// paragraph rules, the view setters, cursor movement and selection marking, edit areas, and the
// font facade TWPFont through which controls read and write character formatting.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "richtext/engine/WPRtfPA.h"

namespace ampwise {

class TWPRTFTextInput;
class TWPObjectEnv;
struct TWPRTFTextMergeParam;

// Border sides for ApplyParChanges, by TWPBrdLine: a colour index, visibility, and which of the
// two are to be applied.
struct TWPExtParOptions {
  struct TSide {
    int Color = 0;
    bool Visible = false;
    TWPBrdColorDefChanged Changed;
  };
  std::array<TSide, 4> Sides;
};

struct TTypeInfo;
// The published type of a set of character styles (WrtStyle), as the property tables show it.
const TTypeInfo* WrtStyleTypeInfo();

// Bits of TTextObj::Mode2 set when a text object's opening (2) or closing (3) code character is
// inserted; a single object (1) has neither.
constexpr uint8_t WPTextObjOpening = 1;
constexpr uint8_t WPTextObjClosing = 2;

// Character formatting as a font object. An unbound facade only holds values; a facade bound to an
// engine stands for the attribute at its cursor: its getters read the engine's current attribute
// (and keep what they read), its setters change that attribute through SetActAttr, so a change
// applies to the selection or at the cursor and is one undo level.
// Published: Color, BKColor, Name, Size, Style, UseBKColor.
class TWPFont : public TPersistent {
  AMPWISE_CLASS(TWPFont)

  TWPFont() { Clear(); }

  // No colour given.
  static constexpr TColor NoColor = 0x1FFFFFFF;

  // Charset -1, "Arial", size 11, no colours, no style.
  void Clear();

  // The colour table entry of the attribute's text colour.
  TColor GetColor() const;
  // NoColor leaves the attribute's colour; a colour not in the table gives table entry 0.
  void SetColor(TColor value);
  // NoColor unless UseBKColor; else the table entry of the attribute's background colour.
  TColor GetBKColor() const;
  // NoColor or a colour not in the table leaves the attribute's background.
  void SetBKColor(TColor value);
  int GetSize() const;
  // Sizes of 0 and less leave the attribute's size.
  void SetSize(int value);
  AnsiString GetName() const;
  // An empty name leaves the attribute's font.
  void SetName(const AnsiString& value);
  WrtStyle GetStyle() const;
  // Replaces the attribute's style set.
  void SetStyle(WrtStyle value);
  bool UseBKColor = false;
  int Charset() const { return FCharset; }
  void SetCharset(int value) { FCharset = value; }
  TWPRTFTextInput* Engine() const { return FEngine; }
  void Bind(TWPRTFTextInput* engine) { FEngine = engine; }

  // From a TWPFont: its AssignTo. From a TFont: no background colour, then colour, name, size and
  // the four styles through the setters. On a bound facade either is one undo level. Other sources
  // raise EConvertError.
  void Assign(const TPersistent* source) override;

protected:
  // To a TWPFont: style, size, name, colour and background colour through its setters; to a TFont:
  // name, colour, size and the four styles.
  void AssignTo(TPersistent* dest) const override;

private:
  // Hands a copy of the current attribute, changed by `change`, to the bound engine's SetActAttr.
  template <class Change>
  void ChangeAttr(TAttrWhat what, Change change);

  mutable TColor FColor = NoColor;
  mutable TColor FBKColor = NoColor;
  mutable int FSize = 11;
  mutable AnsiString FName;
  mutable WrtStyle FStyle;
  TWPRTFTextInput* FEngine = nullptr;
  int FCharset = -1;
};

class TWPRTFTextInput : public TWPRTFTextPaint {
public:
  explicit TWPRTFTextInput(TComponent* owner);
  ~TWPRTFTextInput() override;

  // ---- The class (WpRtfInp.cpp) ----
  void Assign(const TPersistent* source) override;
  // Empties the text, puts the cursor at its start and applies DefaultFont to the current attribute.
  void Clear() override;
  void LoadFromStreamWithReader(TStream* stream, TWPCustomTextReader* reader) override;
  // Writes the facade into the current attribute (colours not found in the header's table become
  // the default colour).
  void ApplyFont(const TWPFont& font);
  // Shows (or, for none, hides) the sizing frame of the object environment.
  void UpdateObjectFrame(TTextObj* object) override;
  void ScrollFrame(int dx, int dy) override;
  // Lets the control re-read the attribute at the cursor.
  void GetCharAttr();

  TWPFont DefaultFont;
  TWPFont TextFont;  // bound to this engine
  // The editor's object environment (registered by the environment, not owned).
  TWPObjectEnv* ObjectEnv = nullptr;
  // The failure an operation kept for the control to report.
  ecErrCode LastError = ecOK;
  bool ReadOnly = false;
  // Values the edit control publishes and the engine keeps for it: the text was changed since it
  // was last marked unchanged; the control is shown; selecting text by the mouse is off; and what
  // the filters read (the folder of background pictures, how an HTML writer makes images, how
  // embedded objects are written to RTF).
  bool Modified = false;
  bool Visible = true;
  bool NoBlockMarking = false;
  AnsiString BackgroundPath;
  TWPHTMLCreateImages HTMLCreateImages = wpciDontCreateImages;
  TWPObjectWriteRTFModeGlobal WriteObjectMode = wobDependingOnObject;
  // The character set of the keyboard layout in use, as the edit control last heard of it.
  int ACharset = 0;

  // ---- Typed input (WpRtfInp.cpp) ----
  // ExInput (text, paint when the text is shorter than 2 bytes).
  virtual void input(const char* text);
  // Types or inserts a zero-terminated text at the cursor and paints what changed.
  void ExInput(const char* text, bool paint);
  // Applies the bytes of a zero-terminated text at the cursor; no exception leaves it: a failure
  // takes the change back (with undo) or puts the cursor at the start, and sets LastError.
  TDoRefresh SetChar(const char* text);
  // The edit-area guard for one byte.
  bool MayEnter(char c);
  // Bulk input: puts c (13 stored as 10) with attr (the current attribute for none) at the cursor.
  void PutAttrChar(char c, const TAttr* attr);
  // DeleteCharAt at the cursor count times; the result of the first call.
  bool DeleteChar(int count);

  // Input state: set while ExInput runs, while SetChar changes the text, while a program (not a
  // key) types, and while a code character is inserted.
  bool InputInProgress = false;
  bool InputRunning = false;
  bool ProgrammaticInput = false;
  bool InsertingCode = false;
  bool RenumberNeeded = false;
  uint8_t DBCSState = 0;  // a lead byte waits for its trail byte
  bool ZoomUpdating = false;
  bool Painting = false;

  // ---- View setters (WpRtfInp.cpp); each does nothing for an unchanged value ----
  void SetLogHeight(int twips);
  void SetScreenHeight(int pixels);
  void SetLogWidth(int twips);
  void SetScreenWidth(int pixels);
  void SetResizing(int percent);
  int Resizing() const { return FResizing; }
  void SetXPixelsPerInch(int value);
  void SetYPixelsPerInch(int value);
  int GetXPixelsPerInch() const;
  int GetYPixelsPerInch() const;
  void SetFitToWindowHorz(bool value);
  void SetZooming(int percent);
  void UpdateZooming();
  void SetScreenResMode(TWPScreenResMode mode);
  void SetPaintMode(WPPaintMode mode);
  int LogHeight = 0, LogWidth = 0;  // the visible size in twips

  // ---- Cursor movement and selection marking (WpRtfInpMove.cpp) ----
  virtual void c_up(int count, bool extend, bool showCursor, bool tableRows);
  virtual void c_down(int count, bool extend, bool showCursor, bool tableRows);
  virtual void c_left(int count, bool extend, bool showCursor);
  virtual void c_right(int count, bool extend, bool showCursor);
  virtual void c_wordleft(int count, bool extend, bool showCursor);
  virtual void c_wordright(int count, bool extend, bool showCursor);
  void c_move(TWPMoveMode mode, bool extend);
  bool c_pos(int x, int y, bool extend, bool showCursor) override;
  void SetPosition(int flat, int line, int par, int posInPar) override;
  void c_block_marking(bool extend);
  void Mark_Selection(TParagraph* par, TLine* line, int pos, bool extend, bool paint) override;
  // The horizontal place vertical moves aim at (layout units from the text area's left edge).
  int DesiredX = 0;
  bool Selecting = false;

  // ---- Edit areas (WpRtfInpMove.cpp); in effect only with ppAllExceptForEditFields ----
  void c_EditAreaStore(bool forward, bool check);
  bool c_EditAreaCheck();
  // From the place (the text's start for none) to just after the next area's opening delimiter:
  // 1, or -1 when there is none.
  int c_NextEditArea(TParagraph* par, TLine* line, int pos);
  // The mirror image (from the text's end for none): onto the previous area's closing delimiter.
  int c_PrevEditArea(TParagraph* par, TLine* line, int pos);
  // Whether the selection start and the cursor lie in one area.
  int c_BlockInEditArea();
  int c_InEditArea();
  // 0 outside every area; else 1 right after the opening delimiter, + 2 on the closing delimiter,
  // + 4 further inside.
  int c_PosInEditArea(TParagraph* par, TLine* line, int pos);
  // The reference of the opening delimiter of the area last tested.
  uint32_t EditAreaReference = 0;

  // ---- Merge input (WpRtfInpMerge.cpp) ----
  // Appends text taken from another document (the source) to the end of this one, laying out lines
  // as it goes; a caller walks the source and calls these per paragraph and per character.
  // Character attributes are handed over in this text's font and colour numbers (FontMap and
  // ColorMap, which mrgInputParagraph fills); object references stay the source's.
  //
  // Starts filling a paragraph from `source` (of `sourceText`, nil: this text): a new one at the end
  // with `newParagraph` (except while MergeFirstParOpen), else the last one. A pending `pageBreak`
  // is applied and cleared; `props` (when enabled) is applied last.
  void mrgInputParagraph(TWPRTFTextMergeParam& param, TParagraph* source, TWPRTFText* sourceText, bool& pageBreak,
                         bool newParagraph, const TParagraphProperty* props);
  // Measures `c` with `attr` into param. False when it does not fit below `availableHeight` with
  // `usedHeight` taken above `line` (the line being filled, in `par`, where `c` goes at `pos`);
  // else true, with param.NewLine set when it must start a new line. `word` (nil: `c` alone) points
  // at the source text from `c` on, zero-terminated: a word starting there wraps as a whole.
  bool mrgCheckSize(TWPRTFText* sourceText, TWPRTFTextMergeParam& param, const TAttr& attr, char c, int usedHeight,
                    int availableHeight, TLine* line, TParagraph* par, int pos, const char* word);
  // Appends `c` (nothing for 0) with `attr` and the size mrgCheckSize measured to the last line. An
  // object character gets an entry of its own in this text's object reference list. A line that
  // reaches the most characters a line holds goes on in a new line.
  void mrgInputChar(TWPRTFText* sourceText, TWPRTFTextMergeParam& param, const TAttr& attr, char c);
  // The room the cursor paragraph takes besides its line heights (layout units).
  int mrgExtraSpace();
  // State kept across calls: the source table last met (-1: none since a paragraph outside a
  // table) and the number of its copy here; the text's first paragraph is still to be filled (set
  // it again after emptying the text); the next paragraph gets paprIgnoreParagraphLines.
  int MergeSourceTableNr = -1;
  int MergeTargetTableNr = 0;
  bool MergeFirstParOpen = true;
  bool MergeIgnoreParLines = false;

  // ---- Deleting (WpRtfInpDel.cpp) ----
  // Deletes the selection as one undo level (a selected blank after it too when a key deletes);
  // selected table cells go to the control. False when there was nothing to delete or protected
  // text was hit (then the cursor stands on the first protected character).
  bool DeleteSelection(bool byKey) override;
  // The same for a caller that has marked no line outside the selection as selected: only the
  // selection's own lines lose their marks, not every line of the text.
  bool DeleteSelection(bool byKey, bool marksInside);
  // Removes everything from the paragraph on; records no undo and paints nothing.
  void DeleteFromPar(TParagraph* par);
  bool WholeTableSelected = false;  // set by the control's SelectTable, cleared by Mark_Selection
  int ExtraBlanksRemoved = 0;       // by the last DeleteSelection

  // ---- Paragraph, table and page properties (WpRtfInpPar.cpp) ----
  // Every operation works on the selected cells, else the selected paragraphs (without
  // IgnorePar), else the cursor paragraph, and does nothing while the editor is read-only. A
  // length of -1000 (for indents also 65000 or more) leaves a value unchanged; lengths are kept
  // within -32,768 .. 32,767 twips.
  bool ApplyParChanges(TParagraph& model, TWPExtParOptions& ext, TWPChangeParTyp changes);
  bool ApplyCharChanges(TAttr& attr, TAttrWhat what);
  void Set_ParIndent(bool visibleOnly, int first, int left, int right);
  void Set_ParAlign(TParAlign align);
  void Set_ParTabs(const unsigned short tabs[4], bool clear);
  void Set_ParSpacing(bool relative, int before, int between, int after, bool multiple);
  // Border spacing in twips (stored in points, at most 255).
  void Set_ParBorder(TBorderType borders, int width, int left, int right, int top, int bottom, int spacing);
  void Set_ParBorderFinish();
  void Set_PageSize(int left, int right, int top, int bottom, int width, int height);
  void Set_CellProp(const AnsiString& name, const AnsiString& command, int format, TWPSetCellProp what);
  void Set_SameTableForCells(const AnsiString& name, int left, int right);
  void Set_TableLeftRight(bool noReformat, int left, int right);
  // Turns the cursor paragraph into a table of rows x columns (widths in 1/255, none: equal);
  // nothing inside a table or for fewer than one column or row.
  void Set_Table(int columns, int rows, const int* widths, bool borders);
  // The paragraph a selection only touches at its start (its later end at position 0), else nil.
  TParagraph* IgnorePar();

  // ---- Footnotes, object codes, insert points, fields and hot styles (WpRtfInpInsert.cpp) ----
  // Adds a footnote to the footnote list and, when the list gives it an item number above 0, puts
  // `mark` at the cursor as its character. The item number (0 or less: nothing was inserted).
  int SetFootnote(char mark, int footnoteNumber, const AnsiString& text);
  // Puts an embedded object at the cursor with a size in twips; `number` receives the number of its
  // entry in the object reference list, which holds the object from then on (another entry may
  // hold it too). Nil for no object; EWPEngineModeError when it is no TWPObjectBase (the caller
  // keeps it then).
  TTextObj* SetObject(int& number, TObject* object, int width, int height);
  // Inserts the code character of a text object as one undo level: 1 for a single object, 2 opening
  // a pair, 3 closing it. An object that is not a code is fitted into the page's text area.
  void InsertTxtObject(TTextObj* object, bool paired, bool closing);
  // Puts `code` at the cursor as insert point `reference`; nothing at a protected position.
  void AddInsertPoint(char code, int reference);
  // Puts a field at the cursor: `code` as an insert point of the entry named `name` (reused when
  // command, display text and format match, else added), followed by `text` as its automatic text.
  // The entry's number; 0 at a protected position. EWPEngineModeError for an empty name.
  int InsertField(char code, const AnsiString& text, const AnsiString& name, const AnsiString& display,
                  const AnsiString& command, int format);
  // Gives the run of special text at the place the hot style (nil: the hot style goes off). Never
  // raises.
  void ActivateHotStyle(TParagraph* par, TLine* line, int pos);
  // The special-text attribute whose hot style HotPar shows; nil when none is hot.
  const TCharacterAttr* HotStyleKind = nullptr;

  // Work counter for tests: shift-moves repaint only the lines whose marks changed.
  int MarkedLinesPainted = 0;

private:
  bool EditAreasOn() const { return ProtectedProp.Contains(ppAllExceptForEditFields); }
  // Typing helpers (WpRtfInp.cpp).
  TDoRefresh SetCharBody(const char* text);
  void BeforeChange();
  void Backspace(TDoRefresh& refresh, bool& stop);
  void PageBreak(TDoRefresh& refresh, bool& stop);
  // True when the box overflows and the rest of the text is dropped.
  bool ParagraphBreak(TDoRefresh& refresh, bool pageBreak);
  // Ends the list at an empty list item (Return there); false when the paragraph is no such item.
  bool EndsList(TParagraph* par);
  void DeleteRule(TDoRefresh& refresh, bool& stop, bool fromBackspace);
  void InsertChar(char c, bool layoutNow, TDoRefresh& refresh);
  // Before a byte goes in at the cursor: a long cursor line is split so that the cursor stands in
  // a short one.
  void KeepCursorLineShort();
  void ResetLastEmptyPar(TParagraph* par);
  void ResolveHangingIndent(TParagraph* par);
  void ClearSpellMarks();
  void AfterLayoutChange(TParagraph* par);
  // A cursor at the end of a line that has a following line goes to that line's start.
  void NormalizeCursor();
  // The edit-box check after a change; true when the text no longer fits and was taken back.
  bool CheckBoxSize();
  // Takes back a failed SetChar. The cursor goes back to `startOffset` in the paragraph at chain
  // place `startPar`, or, for a negative `startPar`, to the flat position `startOffset`.
  void RecoverFromFailure(uint32_t undoMark, int startPar, int startOffset);
  bool FPageBreakChanged = false;
  bool FBookAttrNeeded = false;
  bool FHandedOver = false;
  bool FFastModeBeforeDBCS = false;
  int FUndoDepthAtStart = 0;
  bool FEditAreaInsertpoint = false;
  // Insertion helpers (WpRtfInpInsert.cpp).
  // Inserts a code character with the current attribute as it is, then drops `styles` and the
  // reference from it again.
  void InsertCode(const char* text, bool paint, WrtStyle styles);
  // The insert point character with the current attribute, its paragraph marked for reformatting.
  void PutInsertPoint(char code, int reference);
  // The special-text attribute a hot style of the character would show; nil when there is none.
  const TCharacterAttr* HotKindAt(const TLine* line, int pos);
  // Gives the paragraph's characters the hot style in [from, to) of the paragraph's positions
  // (none for an empty range) and takes it from the others; paints the lines that changed (all of
  // them with `all`).
  void SetHotRange(TParagraph* par, int from, int to, bool all);
  // HotPar, or nil when that paragraph has left the text since it became hot.
  TParagraph* LiveHotPar();
  uint32_t FHotParStamp = 0;
  // Moving helpers (WpRtfInpMove.cpp).
  // The frame every movement shares: false when nothing may move.
  bool BeginMove(bool forward);
  void FinishMove(bool extend, bool showCursor);
  bool HandOver(bool up, char key);
  bool HandOverAllowed() const;
  bool IsFirstLineOfText() const;
  bool IsLastLineOfText() const;
  // The last position a right move stops at inside the line.
  int LineEnd(const TLine* line) const;
  bool ZeroWidthAt(const TLine* line, int pos) const;
  bool StepUp();
  bool StepDown();
  // The same cell of the row above or below, with wpSpreadsheetCursorMovement in a cell's first
  // (last) line.
  bool RowMove(bool up, bool tableRows);
  void MoveToEditAreaBoundary(bool forward);
  void PaintMarkedLine(TParagraph* par, TLine* line);
  bool CanPaintMarks() const;

  TParagraph* FLastNotifiedPar = nullptr;
  bool FNestedMove = false;
  int FResizing = 100;
  // Edit-area memory.
  TParagraph* FStorePar = nullptr;
  TLine* FStoreLine = nullptr;
  int FStorePos = 0;
  bool FStoreForward = true;
  bool FStoreCheck = false;
  // Deleting and property helpers (WpRtfInpDel.cpp, WpRtfInpPar.cpp).
  void CutLineRange(TParagraph* par, TLine* line, int from, int to);
  // Deletes from the start place to the end place (different paragraphs); returns the paragraph
  // that now holds the start place (the start paragraph unless it went whole).
  TParagraph* DeleteParagraphRange(TParagraph* sPar, TLine* sLine, int sPos, TParagraph* ePar, TLine* eLine, int ePos,
                                   bool startsAtZero, bool endsAtZero);
  std::vector<TParagraph*> AffectedPars();
  std::vector<int> IndentStops();
  void IndentsForNumber(TParagraph* par);
  void ChangeLevel(TParagraph* par, bool deeper, const std::vector<int>& stops);
  void AfterParChange(bool cells, bool selection);
};

// The running state of merge input, in layout units: the size of the character being placed, the
// room of the paragraph from its left to its right text edge, where the next character goes in the
// last line, and the attribute last selected into the font metrics.
struct TWPRTFTextMergeParam {
  int Width = 0;
  int Ascent = 0;
  int Height = 0;
  int AvailableWidth = 0;
  int X = 0;
  bool NewLine = false;  // the next character starts a new line
  TAttr Attr;
};

// One entry of a page list: a single number fills From and leaves To at 0; a range fills both.
struct TWPNumberStringElement {
  int32_t From = 0;
  int32_t To = 0;
};

// Turns a page list as typed ("1,3,5-8") into pairs: sets all `count` elements to (0, 0), then
// fills them in order from the comma-separated pieces. A piece without "-" that is not a number
// fills nothing; a piece with "-" always fills one element, a side that is not a number staying 0.
// Numbers may carry blanks at their edges and be "$" hexadecimal. Pieces after `count` are ignored.
void WPBreakNumbersStringUp(const AnsiString& list, TWPNumberStringElement* elements, int count);

// ---- Rendering rich text into objects (WpRtfInpRender.cpp) ----
// A host keeps a rich text as an invisible engine, flows it over boxes and draws it into any canvas
// rectangle, also turned. The functions taking the engine as a TObject do nothing (0, false) unless
// it is a TWPRTFTextInput. Angles are whole degrees taken modulo 360 into 1 .. 360 (0 is 360,
// negative ones count back). The data, reserved and host arguments are accepted and not used.

// A new engine owned by `owner` (by the caller without one), hidden text hidden, loaded from the
// stream when one is given (format detected).
TWPRTFTextInput* WPFOnCreateRTFObject(TComponent* owner, TStream* stream, void* data);
// Clears the engine and loads it again from the stream's start.
void WPFOnUpdateRTFObject(TObject* engine, TStream* stream, void* data);
// Fills the engine with what fits into its visible height from `from`: a stream (read from its
// start) or another engine (from flat position `start` on); anything else gives false. The text
// that does not fit goes to `overflow` (when given) and leaves the engine; the engine's text is then
// saved into `section` (when given; a memory stream is emptied first). `start` advances by the
// characters kept (a paragraph end counts one), `usedHeight` is the bottom of the last line looked
// at (pixels). True when text was cut off.
bool WPFOnLoadRTFSection(TObject* engine, TStream* section, TStream* overflow, int& start, TObject* from,
                         int& usedHeight);
// Prepares the engine to paint into the canvas's rectangle (width and height exchanged at 90 and 270
// degrees). Painting stays suspended (prWait) without a canvas that has a device.
void WPFOnCanvasToRTFObject(TObject* engine, TCanvas* canvas, const TRect& rect, int angle, int zoom, int reserved,
                            bool fullSize);
// Draws the text's lines into the rectangle, turned about the text's top-left, until a line reaches
// the rectangle's bottom (3 pixels kept free). Always 0.
int WPFOnRenderRTFObject(TObject* engine, TCanvas* canvas, const TRect& rect, int angle, int zoom, int reserved,
                         bool fullSize, void* hostData);
// Draws the text from line number `line` on (lines counted over all paragraphs from 0), turned by
// `angle` (rounded to whole degrees) about (originX, originY) and placed at the rectangle's
// top-left, while the lines fit the rectangle's height; the first line is drawn even when it does
// not fit. `line` advances by the lines drawn; true while text remains.
bool WPRenderRTFRotated(TObject* engine, TCanvas* canvas, const TRect& rect, float angle, int zoom, int& line,
                        bool fullSize, int originX, int originY, TObject* hostObject);

}  // namespace ampwise
