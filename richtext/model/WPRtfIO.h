// TWPRTFTextIo, the second level of the engine chain: choosing, creating and driving readers and
// writers by name, files with backups, the "Data" property, copying documents (Assign, fast
// append), header and footer streams, sequential character access; and the layout half (line
// heights, pagination, indents, borders, tabs, positions) in its own block.
#pragma once

#include <array>
#include <climits>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Lists.h"
#include "richtext/model/WPDefs.h"
#include "richtext/model/WPRtfTxt.h"

namespace ampwise {

class TStream;
class TFiler;
class TWPSpecialTextPropertyContents;
class TWPMMInsertTextContents;
class TWPObject;

// Registers the readers and writers of the library by class name (idempotent). Every unit that
// brings a reader or writer adds its own unit initialisation to this function (WPRtfIO.cpp), so
// that a text finds them by name whatever the linker kept.
void WPRegisterReadersAndWriters();

// The model switches of loading and saving that other layers set (edit control, clipboard).
struct TWPIOSwitches {
  // Ignore the application's reader and writer objects (the clipboard sets it around its copy).
  bool IgnoreAssignedReaderWriter = false;
  // Loading inserts at the cursor even into an empty text (the edit control's InsertFile).
  bool InsertMode = false;
  // Writers leave out insert-point characters and automatic text.
  bool SkipInsertpoints = false;
  bool SkipAutomatic = false;
  // Writers never write the terminating zero byte.
  bool NoNULLChar = false;
  // Set while the "Data" property is read.
  bool ReadingData = false;
  // Readers insert into an existing text.
  bool InsertingIntoText = false;
};

class TWPRTFTextIo : public TWPRTFText {
public:
  explicit TWPRTFTextIo(TComponent* owner);
  ~TWPRTFTextIo() override;

  // ---- Load and save (WPRtfIO.cpp) ----------------------------------------------------------

  // Virtual operations of this level.
  virtual void LoadCallback(TObject* sender) {}
  virtual void ReadData(TStream* stream);
  virtual void WriteData(TStream* stream);
  // Extra width of a paragraph's number text; the layout may override.
  virtual int GetNumberExtra(TParagraph* par, TLine* line) { return 0; }
  virtual void SetGlobalVar(TAttr* attr) {}
  // The editing engine shows the sizing frame around the object (hides it for none).
  virtual void UpdateObjectFrame(TTextObj* object) {}
  // The editing engine sets the selection start (extend false) or moves its end to the place.
  virtual void Mark_Selection(TParagraph* par, TLine* line, int pos, bool extend, bool paint) {}
  virtual ecErrCode SaveToStreamWithWriter(TStream* stream, TWPCustomTextWriter* writer);
  virtual ecErrCode SaveSelectionToStreamWithWriter(TStream* stream, TWPCustomTextWriter* writer);
  virtual void LoadFromStreamWithReader(TStream* stream, TWPCustomTextReader* reader);
  virtual void SaveExtraToStream(TWPPagePropertyRange range, TWPPagePropertyKind kind, TStream* stream);
  virtual void LoadExtraFromStream(TWPPagePropertyRange range, TWPPagePropertyKind kind, TStream* stream);
  // Saves through the save helper: the old file stays whole on any failure; see WPRtfIO.cpp.
  virtual void SaveToFile(const AnsiString& fileName);

  // Overrides of the model.
  void DefineProperties(TFiler* filer) override;
  void Assign(const TPersistent* source) override;
  // Sequential access through the cursor: `par`, when given, receives a copy of the paragraph
  // record entered (links, lines, objects and cell nil). 1 while characters remain, 0 at the end.
  void ReadChar(TAttr& attr, char& ch, TParagraph*& par) override;
  void WriteChar(TAttr& attr, char ch, TParagraph*& par) override;
  int ReadCharResult(TAttr& attr, char& ch, TParagraph* props);
  void Clear() override;
  AnsiString LoadFromStream(TStream& stream) override;
  void SaveToStream(TStream& stream) override;
  void SaveSelectionToStream(TStream& stream) override;

  void SaveSectionToStream(const AnsiString& format, TParagraph* fromPar, TParagraph* toPar, TLine* fromLine,
                           TLine* toLine, int fromPos, int toPos, TStream* stream);
  ecErrCode SaveSectionToStreamWithWriter(TParagraph* fromPar, TParagraph* toPar, TLine* fromLine, TLine* toLine,
                                          int fromPos, int toPos, TStream* stream, TWPCustomTextWriter* writer);
  int LoadParTreeFromStreamWithReader(TStream* stream, TParagraph*& first, TWPCustomTextReader* reader);
  void LoadFromFileStream(TStream* stream, const AnsiString& fileName);
  void LoadFromFile(const AnsiString& fileName);

  void GetCommonCharAttr(int& font, int& commonSize, int& size, int& color, bool cells, bool numbered, bool plain);
  void CalculateDefaultFontsAndCheckColors(TWPCustomTextWriter* writer);

  void CreateMapTables(TWPRTFText* source);
  // Tab bits of the map tables' source as bits of this header; a stop without a slot here sets none.
  uint8_t MapColorNibbles(uint8_t colors) const;
  uint64_t MapTabBits(uint64_t bits) const;
  void FastAppendText(TParagraph* from, TLine* line);
  bool FastAppendActiveLine(TWPRTFTextIo* source);

  void AssignToExtra(TWPPagePropertyRange range, TWPPagePropertyKind kind, TWPRTFTextIo* source);
  void AssignFromExtra(TWPPagePropertyRange range, TWPPagePropertyKind kind, TWPRTFTextIo* target);

  // Format names: "AUTO", "RTF", "HTML", "ANSI" or a class name.
  AnsiString TextSaveFormat = "AUTO";
  AnsiString TextLoadFormat = "AUTO";
  TWPIOSwitches IOSwitches;
  // Set for the duration of a change that must not lay out in between.
  bool UpdateLock = false;

  // State of this level.
  int FastAppendSourceTableNr = -1;
  int FastAppendTargetTableNr = 0;
  std::array<int32_t, 256> FontMap{};
  std::array<int32_t, WPTabCount> TabMap{};
  std::array<uint8_t, 256> ColorMap{};
  int CellInnerMargin = 25;  // twips kept free at the right edge of a cell's text
  bool WholeTextLoad = false;
  // (owner control, field name, contents to fill)
  std::function<void(TObject* sender, const AnsiString& field, TWPMMInsertTextContents* contents)> OnMailMergeGetText;
  bool SavingToFile = false;
  ecErrCode LastResult = ecOK;
  int ReaderOption = 0;
  int32_t FastAppendHeightLimit = 0;  // twips, 0 = none
  TWPWriteBitmapMode WriteBitmapMode = wbmBMPFile;
  bool Loading = false;
  TWPCustomTextWriter* AssignedWriter = nullptr;  // not owned
  TWPCustomTextReader* AssignedReader = nullptr;  // not owned
  bool AssignMode = false;
  bool WriteOptDontMarkProtected = false;
  bool WriteOptNoParBorders = false;
  bool WriteOptObjectsAsRTFToo = false;
  bool WriteOptReserved = false;
  AnsiString LastFilePath;
  AnsiString HTMLFilePath;
  TStoreHTMLComment HTMLStoreComment = shcFootnote;
  AnsiString FileExtension;  // upper case with the dot, during a file operation
  // (owner control, var accept, var first paragraph of what a reader produced)
  std::function<void(TObject* sender, bool& accept, TParagraph*& first)> OnInsertedText;
  int32_t AppendParID = -1;  // negative keeps the source's
  bool ProtectAppendedPars = false;
  bool AlwaysNewParOnAppend = false;
  bool InsertTakesIndents = false;
  bool InsertTakesBorders = false;
  bool InsertTakesShading = false;
  // Called after a whole text was loaded.
  std::function<void(TObject* sender)> OnAfterLoad;
  // The name of the file being saved (empty outside SaveToFile).
  AnsiString SaveFileName;
  // The text fast append copies from.
  TWPRTFTextIo* FastAppendSource = nullptr;
  // The page (from 0) that fields show: set by layout, painting and writers.
  int CurrentPageNumber = 0;
  int PageNumberOffset = 0;
  // What embedded objects ask of the engine (the painting and editing layers answer).
  virtual bool IsPrinting() const { return false; }
  virtual bool IgnoresSelections() const { return false; }
  virtual bool ObjectWindowsActive() const { return false; }
  // The page being printed and the print job's page count (valid while printing).
  virtual int PrintingPageNumber() const { return 0; }
  virtual int PrintingPageCount() const { return 0; }

  // ---- Mail merge (WPRtfIOMerge.cpp) --------------------------------------------------------

  // Replaces the text of every merge field by what the mail-merge handlers give; nothing while a
  // merge runs.
  void MergeText();
  // Shows the fields (every one of that name, ignoring case; all for an empty name) to the
  // handlers without changing the text.
  void MergeTextNoChange(const AnsiString& name);
  // Merges one paragraph; `par` ends on the last paragraph the merge made of it. False ends the
  // merge; `empty` tells that the paragraph may go.
  bool MergeParagraph(TParagraph*& par, bool& empty);
  bool MergeParagraphNoChange(TParagraph* par, int number);
  // The automatic text after the first insert point of that reference (and character, when not 0).
  AnsiString ReadInsertpointText(char code, int number);
  // State of a merge: the re-entry guard, the insert-point filters (0: none), the skip level, the
  // switch that trims plain texts, the attribute inserted plain text gets and the page counter.
  bool MergeRunning = false;
  char MergeCharFilter = 0;
  int MergeNumberFilter = 0;
  int32_t MergeSkipLevel = 0;
  bool MergeTrimPlain = false;
  TAttr MergeAttr;
  int32_t MergePageCounter = 0;

  // ---- Tables: walks, calculation, balancing, borders (WPRtfIOTables.cpp) -------------------
  // Walks answer nil (or -1 and 0 for the numbers) for a paragraph that is not a table cell.

  TParagraph* MoveToPriorRow(TParagraph* cell);
  TParagraph* MoveToNextRow(TParagraph* cell);
  TParagraph* MoveToColInRow(TParagraph* cell, int n);
  int GetColNumberInRow(TParagraph* par);
  // `newPage` is set (never cleared) when the next row starts a page.
  TParagraph* MoveToCellNextRow(TParagraph* cell, bool& newPage);
  int GetTableColCount(TParagraph* par);
  int GetTableRowCount(TParagraph* par);
  int GetRowNumberInTable(TParagraph* par);
  TParagraph* MoveToRowInTable(TParagraph* par, int n);
  // Adds the distinct cell commands (or names) to the list, keeping what it held.
  void GetCellCommandNames(bool commands, TStrings* list);
  // Computes every cell with a command through the add-on's callbacks; true without them. A cell
  // whose computation raises is selected and makes the result false.
  bool RecalcText();
  // The paragraph's text as a number (0 and ok false when it is none).
  double GetParValue(TParagraph* par, bool& ok);
  // Values of cells around the cell being computed; 0 where there is no such cell.
  double GetLeftParValue(int n);
  double GetPreviousRowValue(int n);
  double GetValueForVar(const AnsiString& name, int& count);
  void TableBalanceText(TParagraph* cell);
  void SetCellBorders(TThreeState left, TThreeState top, TThreeState right, TThreeState bottom, TThreeState inner);
  bool EmptySelectedParagraphs();
  bool DeleteSelectedRow();
  // The cell being computed (nil outside RecalcText) and the count of values read by GetParValue.
  TParagraph* CalcPar = nullptr;
  int CalcValueCount = 0;
  // Set while DeleteSelectedRow deletes the selection.
  bool DeletingRows = false;

  // ---- Cell widths, rows, attributes and selection buffers (WPRtfIOEdit.cpp) ----------------

  // A cell's width in twips: its share of the table's usable width (the text width without the
  // table's insets); the text width for a paragraph outside tables.
  int GetTableCellWidth(TParagraph* par);
  // Sets a cell's width (twips) and closes its row to 255 again; nothing outside tables or when the
  // insets leave no usable width.
  void SetTableCellWidth(TParagraph* par, int width);
  // Selects the cells of the cell's column (same start and width) in the rows above and below.
  void SelectThisColumn(TParagraph* par);
  // Selects `count` whole rows from the cell's row on.
  void SelectThisRow(TParagraph* par, int count);
  // Moves the cursor to the same column of the row above or below; false when there is none.
  bool MoveOneRow(bool up);
  // Inserts a copy of the cell definitions of the cell's row after that row, as one undo level.
  void InsertRow(TParagraph* par);
  // Changes `target` by the mask and the template. With a character index of the line, the
  // character is measured again and the line grows to hold it; -1 changes the attribute alone.
  void SetThisAttr(TLine* line, TAttr& target, TAttrWhat what, const TAttr& templ, int charIndex);
  // Copies the selection (CR between paragraphs) into the buffers that are given, at most `max`
  // entries each; returns the count (0 without a complete selection).
  int GetSelectionBuf(std::string* chars, std::vector<TAttr>* attrs, int max);
  // Tells the control that the edit state (selection, cells) changed; empty here.
  virtual void EditState() {}
  // The target takes the current attribute's object reference (and an object its sizes).
  bool CopyReference = false;

  // ---- Layout: line breaking, pagination, positions (WPRtfIOLayout.cpp) ---------------------
  // Owned by the layout half; its members go between these two markers.

  // Engine values the painting layer keeps current (pixels are screen pixels at the zoom).
  WPPaintMode PaintMode;
  int LeftPageArea = 0, RightPageArea = 0;  // pixels
  int BaseLeftArea = 0, BaseRightArea = 0;  // pixels
  int XBorder = 0;                          // the control's x border, pixels
  int TextWidthLayout = 0, TextWidthTwips = 0, TextWidthScreen = 0;
  int VisibleWidth = 0, VisibleHeight = 0;  // pixels
  int VisibleWidthLayout = 0, VisibleHeightLayout = 0;
  bool FitToWindowHorz = false;
  int BorderSpace = 0;  // layout units, the last one ParBorderLeft/Right computed
  TWPVersion2CompMode Version2CompMode;
  bool RightTabPending = false;  // set by GetNextTabPos for right, centre and decimal stops
  TTabKind LastTabKind = tkLeft;
  TTabLeader LastTabLeader = tlNone;  // the leader of the stop GetNextTabPos found
  TWPLayoutMargins LayoutMargins;
  TWPPrintHeaderFooter PrintHeaderFooter = wprOnAllPages;
  int EmptyTableLineHeight = 16;  // layout units, height of "A" measured at canvas set-up
  int MergeCommandHeight = 0;     // twips
  int PageGap = 360;              // twips between pages in the page views
  int PageGapHeight = 0, HalfPageGap = 0;  // layout units
  int LayoutPageCount = 0;
  int TextHeightLayout = 0, TextHeightScreen = 0;
  // The print engine keeps the line ends and page starts of a text laid out for the screen.
  bool KeepBreaks = false;
  // Line heights come from the file (stored twips per line with a carry of thousandths).
  bool StoredLayout = false;
  bool KeepCurrentFont = false;
  TWPDBCSMode DBCSMode;
  // Metrics of the font made current last (layout units).
  int CurrentFontHeight = 16, CurrentFontBase = 13, CurrentSpaceWidth = 4;
  // Guards of the layout (see the painting layer).
  bool ReformatRunning = false, InFullReformat = false, Measuring = false, SuppressVertical = false;
  bool FastMode = false, ScreenUpdatesOff = false;
  bool EditingHeaderFooter() const { return WorkOnOptions() != wpBody; }

  // (sender, page, var page height, var top margin, var bottom margin), twips.
  std::function<void(TObject* sender, int page, int& height, int& top, int& bottom)> OnMeasurePage;
  // Called with 1 before and 0 after an outermost pagination run.
  std::function<void(int state)> OnPaginate;

  // Twips to layout units (a resolution of 0 counts as 96).
  int LayoutX(int twips) const;
  int LayoutY(int twips) const;

  // Indents, borders and tabs.
  int GetLeftIndent(TParagraph* par, TLine* line);
  int GetMinLeftIndent(TParagraph* par);
  int GetRightIndent(TParagraph* par);
  int ParBorderLeft(TParagraph* par, bool withoutBorderSpace);
  int ParBorderRight(TParagraph* par, bool withoutBorderSpace);
  // Layout units a table cell's text keeps from its left (right) edge beyond what the border space
  // and the inner margin keep: the width of the cell's border line on that side plus the cell's
  // padding, where the cell has a padding on that side; 0 otherwise.
  int CellPaddingRoom(TParagraph* par, bool right);
  // Room floating pictures take from the band y .. y + height; true when any picture applies. An
  // object whose examination raises keeps its character and takes no room.
  bool BorderPicExtra(TParagraph* par, int y, int& rightLimit, int& leftRoom, int height);
  int ParBorderPicExtra(TParagraph* par, TLine* line);
  // Whether a paragraph within reach above (the visible height, else a page) holds pictures.
  bool PicturesNearby(TParagraph* par) const;
  int PictureReach() const;
  // Twips. With a default tab width of 0 or less: x and -1.
  int GetFirstTabPos(int x, TParagraph* par);
  int GetPrevTabPos(int x, TParagraph* par);
  // Where the tab at index `index` of the line, starting at x (from the area's left edge), ends.
  int GetNextTabPos(TParagraph* par, TLine* line, int index, int x);
  // The space before and after a paragraph as laid out (twips).
  int SpaceBeforeOf(const TParagraph* par) const;
  int SpaceAfterOf(const TParagraph* par) const;
  // The same for the characters of a line being built: the tab at `index` of `chars`, the text
  // going on in `following` lines.
  int NextTabTarget(TParagraph* par, bool firstLine, const char* chars, const TAttr* attrs, int length,
                    const TLine* following, int index, int x);

  // Line heights and pagination.
  bool LineHeight(TParagraph* par, TLine* line);
  int CalcSpaceBetween(TParagraph* par, int& height, int& spacedHeight, int& base);
  int CalcParExtraSpace(TParagraph* par, int& zero, int& extra);
  int CheckTableRowHeight(TParagraph* par);
  int GetAllTextHeight();
  TColor ShadedColor(int colorIndex, int percent);
  // Paginates the chain from `first` (the whole body for nil); the text height.
  virtual int Set_TopOffset(TParagraph* first);
  // The first and last paragraph an incremental reformat broke again; a whole-text pagination
  // then starts at the page of the first and stops where the rest keeps its place.
  TParagraph* PaginateFrom = nullptr;
  TParagraph* PaginateTo = nullptr;
  // What the paginations since the last `Reset` laid out, in layout units of the text: the lines
  // from `From` down were placed again; from `MovedFrom` down (their new top) they only moved by
  // `Shift` (INT_MAX: no such part). `Whole` when the whole text was paginated. An edit sets
  // `Confined` when it changed nothing above `From`, so that a painter may paint the laid-out part
  // and move the rest.
  struct TLayoutChange {
    bool Any = false;
    bool Whole = false;
    bool Confined = false;
    int From = 0;
    int MovedFrom = INT_MAX;
    int Shift = 0;
    void Reset() { *this = TLayoutChange(); }
    void Note(int from, int movedFrom, int shift);
  };
  TLayoutChange LayoutChange;
  // Counts layouts and changes made through the layout and the strings view; what remembers a
  // paragraph between calls forgets it when this moves.
  uint32_t TextChangeStamp = 0;
  // Tabs and justification of the existing lines, without breaking again.
  void recalculate_par(TParagraph* par);

  // Positions and pages.
  int GetCpPosition();
  void InternGetPosition(int& flat, int& line, int& par, int& posInPar, TParagraph* p, TLine* l, int pos);
  virtual void GetPosition(int& flat, int& line, int& par, int& posInPar);
  bool InternSetPosition(int flat, int line, int par, int posInPar, TParagraph*& p, TLine*& l, int& pos);
  virtual void SetPosition(int flat, int line, int par, int posInPar);
  int GetPageStart(int n, TParagraph*& p, TLine*& l, int& flat);
  int GetPageLength(TParagraph* p, TLine* l);
  int GetPageNumber();
  int GetLineNumber();
  bool Selected();
  // The line holding flat position `flat` and the flat position of that line's start: the first
  // line that reaches it, or with `nextLineAtEnd` the next line of the same paragraph when the
  // position is the end of a line that has one. Past the end: the end of the last line (false).
  bool LineAtFlat(int64_t flat, bool nextLineAtEnd, TParagraph*& par, TLine*& line, int& pos, int64_t& lineFlat);

protected:
  // Flat positions and line numbers of the paragraph starts, counted in one walk and kept until a
  // layout, a change of the chain or a change of the cursor paragraph's length; a paragraph is
  // found by its own index.
  struct TPositionCache {
    const TParagraph* First = nullptr;
    uint32_t ChainStamp = 0;
    uint32_t TextStamp = 0;
    bool Valid = false;
    std::vector<TParagraph*> Pars;
    std::vector<int64_t> Flat;  // of each paragraph's start
    std::vector<int> Lines;     // lines before each paragraph
    std::vector<int> Length;    // characters of each paragraph, without its end
  };
  TPositionCache FPositions;
  // The paragraph's place in the position cache (made current first), -1 when not found there.
  int PositionPlace(const TParagraph* par);
  // Line spacing that the line's height holds (0 without spacing or with a stored height).
  int LineSpacingAdded(TParagraph* par, TLine* line);
  // The line's height and base before spacing; whether they come from the paragraph end.
  bool UnspacedLineMetrics(TParagraph* par, const TLine* line, int& height, int& base);
  // Paragraph and line of the first line of a page in the chain, and the usable height of page n.
  int UsablePageHeight(int page);
  struct THeaderFooterRoom {
    int Header = 0, Footer = 0;  // layout units
  };
  // The header and footer room of the first, odd and even page sets.
  std::array<THeaderFooterRoom, 3> FHFRoom{};
  bool FLastPageMode = false;
  int FPaginateNesting = 0;
  const THeaderFooterRoom& RoomOfPage(int page) const;

public:


  // ---- End of layout block ------------------------------------------------------------------

  // ---- Caret rectangle and text metrics (WPRtfIOCaret.cpp) ----------------------------------
  // The caret rectangle in layout units (the painting layer computes it) and the caret width in
  // pixels the edit control sets (0: one layout unit).
  int CaretX = 0, CaretY = 0, CaretWidth = 0, CaretHeight = 0;
  int CaretPixelWidth = 0;
  int YBorder = 0;  // the control's y border, pixels
  // How far the view is scrolled sideways (layout units, at least 0): the text x shown at the left
  // edge of the visible area (ViewTopOffset gives the vertical offset).
  virtual int ViewLeftOffset() const { return 0; }
  // Text height in screen pixels; stores it in TextHeightLayout and TextHeightScreen as well.
  int GetTextHeight();
  // Lines counted across paragraphs from 0: the height from the top of line `first` to the lowest
  // bottom of the lines first .. last - 1 (at least line first's); 0 when there is no line first.
  int GetTextHeightFromTo(int first, int last);
  // Height from the top of the line's page to the line; with `withAreaAbove` the page's first
  // line's area above is added.
  int GetOffsetToPageStart(TParagraph* par, TLine* line, bool withAreaAbove);
  // A paragraph's x and width on the canvas: screen pixels in rmNormal, layout units in rm1440.
  void GetParScreenXW(TParagraph* par, int& x, int& width);

protected:
  friend class TWPMMInsertTextContents;
  friend bool WPHasReaderFor(TWPRTFTextIo& text, TStream& stream, const AnsiString& fileName);
  // Writer and reader of a class name; raise EWPIOClassError as the load and save layer does.
  TWPCustomTextWriter* CreateWriter(const AnsiString& className);
  TWPCustomTextReader* CreateReader(const AnsiString& className);
  // Class names chosen from format and extension (empty when the step chooses nothing).
  AnsiString ChooseWriterClass(const AnsiString& format, bool useExtension, bool styleCollectionRule);
  AnsiString ChooseReaderClass(TStream& stream);
  void PrepareWriter(TWPCustomTextWriter* writer);
  ecErrCode RunWriter(TStream* stream, TWPCustomTextWriter* writer);
  void PrepareReader(TWPCustomTextReader* reader);
  void StartNewAppendParagraph(TParagraph*& target, TLine*& line);
  void CopySelectedCellsForWriting(TParagraph*& first);
};

// What a mail-merge handler gets for one field and fills with the new contents.
class TWPMMInsertTextContents : public TObject {
public:
  AnsiString ClassName() const override { return "TWPMMInsertTextContents"; }
  TWPMMInsertTextContents();
  ~TWPMMInsertTextContents() override;
  TWPMMInsertTextContents(const TWPMMInsertTextContents&) = delete;
  TWPMMInsertTextContents& operator=(const TWPMMInsertTextContents&) = delete;

  // Options 0, no object, no new text, string and stream empty.
  void Clear();
  // A non-nil object adds mmInsertObject.
  void SetObj(TObject* object);
  void SetStringValue(const AnsiString& value);
  // The whole stream (from its start) becomes the new text.
  void LoadTextFromStream(TStream* stream);
  // The attribute inserted plain text gets.
  TAttr& GetAttr();
  // The field's present text: from after its insert point to the first character that is not
  // automatic (with mmDeleteUntilFieldEnd: to the field end character, across paragraphs, whose
  // ends read CR LF).
  AnsiString GetOldText();
  // True when every character of that text looks like the first.
  bool GetOldIsPlain();
  // That text written by WriterClass (the RTF writer when empty); EWPIOClassError when the class
  // is missing.
  AnsiString GetOldRTFText();

  AnsiString StringValue;
  TObject* Object = nullptr;  // not owned
  std::unique_ptr<TMemoryStream> TextStream;
  TWPRTFTextIo* RTFText = nullptr;
  AnsiString Command, Name, Display;
  int32_t Format = 0;
  TParagraph* Par = nullptr;
  TLine* Line = nullptr;
  int Pos = 0;  // after the insert-point character
  AnsiString WriterClass;
  TWPObject* FoundObject = nullptr;
  const char* NewText = nullptr;  // zero-terminated, inside StringValue or TextStream
  TWPMailMergeContinueOptions Options;
  int16_t Reference = 0;
  uint8_t InsertpointChar = 0;

private:
  // Calls `visit` for each character of the old text and `parEnd` between paragraphs.
  void WalkOldText(const std::function<void(char ch, const TAttr* attr)>& visit, const std::function<void()>& parEnd,
                   TParagraph** endPar = nullptr, TLine** endLine = nullptr, int* endPos = nullptr);
};

// The object environment of the rich-text component asks first for every merge field.
class TWPBasicToolsEnviroment : public TComponent {
public:
  AnsiString ClassName() const override { return "TWPBasicToolsEnviroment"; }
  explicit TWPBasicToolsEnviroment(TComponent* owner) : TComponent(owner) {}
  // True when the field was handled.
  virtual bool DoMailMergeGetTextEvent(TWPRTFTextIo* text, const AnsiString& name,
                                       TWPMMInsertTextContents* contents) = 0;
};
// The one environment object when it exists.
extern TWPBasicToolsEnviroment* FZOZerizEnviroment;

// Formula callbacks of a table-calculation add-on; empty unless one sets them.
// (text, one line "name:=0.0" per named cell)
using TWPInitCalcFormulaEvent = std::function<void(TWPRTFTextIo* text, TStrings* variables)>;
// (text, command, var result text, var value, format): false leaves the cell unchanged.
using TWPCalcFormulaEvent =
    std::function<bool(TWPRTFTextIo* text, const AnsiString& command, AnsiString& result, double& value, int format)>;
// (text, cell text, var value, format): true when the text holds a number.
using TWPReadValueFromTextEvent =
    std::function<bool(TWPRTFTextIo* text, const AnsiString& cellText, double& value, int format)>;
extern TWPInitCalcFormulaEvent _WPInitCalcFormula;
extern TWPCalcFormulaEvent _WPCalcFormula;
extern TWPReadValueFromTextEvent _WPReadValueFromText;
// The value table calculation stored in a cell.
double WPCellValue(const TWPCell& cell);

// The system caret of an edit control, placed from the engine's caret rectangle. It reaches the
// control only through its owner interface; the caret exists while the control has the focus and
// the caret is visible and not disabled.
class TCaret : public TObject {
public:
  AnsiString ClassName() const override { return "TCaret"; }
  TCaret(TWPTextOwner* control, TWPRTFTextIo* engine) : FControl(control), FEngine(engine) {}
  ~TCaret() override;
  TCaret(const TCaret&) = delete;
  TCaret& operator=(const TCaret&) = delete;

  // Creates the system caret (Width x Height) when visible, not disabled and focused in a window.
  void Make();
  void Move();
  // Takes place and size from the engine; a new size re-creates an active caret.
  void UpdatePos();
  void SetActive(bool value);
  bool GetActive() const { return FActive; }
  void SetVisible(bool value);
  bool GetVisible() const { return FVisible; }
  void SetDisabled(bool value);
  bool GetDisabled() const { return FDisabled; }
  void SetBlink(bool value) { FBlink = value; }
  bool GetBlink() const { return FBlink; }
  bool GetMade() const { return FMade; }

  int X = 0, Y = 0;  // screen pixels in the control
  int Width = 3, Height = 16;

private:
  void Destroy();
  TWPTextOwner* FControl;
  TWPRTFTextIo* FEngine;
  bool FActive = false, FBlink = false, FMade = false, FVisible = false, FDisabled = false;
  bool FWindow = false;  // the control had a window when the caret became visible
};

// ---- Table cells ---------------------------------------------------------------------------

// A table cell with its definition.
inline bool WPIsCell(const TParagraph* par)
{
  return par && par->Prop.Contains(paprIsTable) && par->Cell;
}
// The cell to the right in the same row; nil at the row's end.
inline TParagraph* WPRightCell(TParagraph* cell)
{
  return cell->Prop.Contains(paprIsLeftPar) && WPIsCell(cell->Next) ? cell->Next : nullptr;
}

// ---- Layout helpers (WPRtfIOLayout.cpp) -----------------------------------------------------

// A height, base or cached size for a 16-bit line or attribute field: 0 .. 65,535.
inline uint16_t WPSaturate16(int64_t value)
{
  return static_cast<uint16_t>(value < 0 ? 0 : value > 65535 ? 65535 : value);
}
// Hidden paragraphs (paprHidden, papxHidden) take no room.
inline bool WPParIsHidden(const TParagraph* par)
{
  return par->Prop.Contains(paprHidden) || par->Prop.Contains(papxHidden);
}

// ---- Text storage component and strings view (WPRtfIOLayoutStrings.cpp) ----------------------

// A component that holds one document of its own, so that rich text can live in a form without
// any window.
class TWPRtfStorage : public TComponent {
public:
  explicit TWPRtfStorage(TComponent* owner);
  ~TWPRtfStorage() override;
  void Clear();
  TWPRTFTextIo* GetRtfText() const { return FText.get(); }
  // Copies another document into the held one.
  void SetRtfText(TWPRTFTextIo* value);
  void LoadFromStream(TStream* stream);
  void LoadFromStreamWithReader(TStream* stream, TWPCustomTextReader* reader);
  void SaveToStream(TStream* stream);
  ecErrCode SaveToStreamWithWriter(TStream* stream, TWPCustomTextWriter* writer);
  bool IsEmpty() const;
  bool IsPlainText() const;

private:
  std::unique_ptr<TWPRTFTextIo> FText;
};

// The paragraphs of an editor's text as a string list. Indexes outside 0 .. Count() - 1 raise
// EStringListError for Put and Delete, as every string list does.
class TWPRtfStrings : public TStrings {
public:
  explicit TWPRtfStrings(TWPRTFTextIo* engine = nullptr) : FEngine(engine) {}
  AnsiString ClassName() const override { return "TWPRtfStrings"; }
  void SetEngine(TWPRTFTextIo* engine);
  TWPRTFTextIo* Engine() const { return FEngine; }

  int Count() const override;
  // Walks on from the paragraph of the previous call, so that reading every line is linear.
  AnsiString Strings(int index) const override;
  void SetStrings(int index, const AnsiString& s) override;
  void Insert(int index, const AnsiString& s) override;
  void Delete(int index) override;
  void Clear() override;
  // Loads with the format detected; a failed load leaves the text as it was and its error as the
  // engine's last result.
  void LoadFromStream(TStream& stream);
  // Writes the text as plain text.
  void SaveToStream(TStream& stream) const;

protected:
  void SetUpdateState(bool updating) override;

private:
  TParagraph* ParagraphAt(int index) const;
  void Changed() const;
  TWPRTFTextIo* FEngine;
  mutable TParagraph* FCachedPar = nullptr;
  mutable TParagraph* FCachedFirst = nullptr;
  mutable int FCachedIndex = -1;
  mutable uint32_t FCachedStamp = 0;
  mutable uint32_t FCachedChainStamp = 0;
};

// The class a sniffer chooses for the data at the stream's position ("TWPRTFReader",
// "TWPHTMLReader" or "TWPTextReader" as named in DefaultReaderWriter); reads at most 2,000 bytes
// and leaves the stream at its position on every path.
AnsiString WPSniffReaderClass(TStream& stream);

// The line after `line` of `par` across paragraphs; false (nothing moved) at the end of the text.
bool NextTextLine(TParagraph*& par, TLine*& line);
// Whether the line begins a page as pagination counts them: a line the layout moved to a new page,
// or a new-page paragraph's first line. A row breaks as a unit at its first cell, so the cells
// right of it start no page whatever their flags say; a hidden paragraph takes no room, and its
// page break none either.
bool StartsPage(const TParagraph* par, const TLine* line);

}  // namespace ampwise
