// TWPRtfReader: the table-driven RTF reader. A keyword table names every control word it knows, a
// group stack saves and restores the reading state at every brace, and destination states decide
// what plain text means; fields, bookmarks, footnotes, pictures and embedded objects become codes
// and objects of the text model.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "richtext/model/Wpread2.h"
#include "richtext/model/WpReaderKeywords.h"

namespace ampwise {

class TMemoryStream;
class TWPRTFNumberingStyle;
class TWPObject;
class TWPObjectField;

// Destination states: what plain text means inside the current group.
enum TRDS : uint8_t {
  rdsNorm, rdsSkip, rdsFontTbl, rdsColorTable, rdsPicture, rdsPictureName, rdsInfoGroup, rdsInfoItem,
  rdsInfoItemName, rdsUserProps, rdsFootnote, rdsUA, rdsField, rdsFldInst, rdsWPfldfrm, rdsBookmark,
  rdsWPTObject, rdsHeader, rdsFooter, rdsStyleSheet, rdsPNTextA, rdsPNTextB, rdsWPTable, rdsMergePar,
  rdsObjData, rdsObjName, rdsObjClass, rdsObjTime, rdsCellName, rdsCellCommand, rdsListtable, rdsList,
  rdsListLevel, rdsListOverride, rdsLevelText, rdsLevelNumbers, rdsShpinst, rdsShprslt, rdsShprsltPict,
  // Inside a shape's instruction: a property, its name, and the value of its picture ("pib").
  rdsShpProp, rdsShpPropName, rdsShpPropValue
};
constexpr int WPRDSCount = rdsShpPropValue + 1;

// Internal states of the byte loop.
enum TRIS : uint8_t { risNorm, risBin, risHex, risName };

enum TWPReadStyleType : uint8_t { sdParagraph, sdChar, sdSection };

// One style of a style sheet being read.
struct TWPReadStyleDef {
  int Number = 0;
  TWPReadStyleType Type = sdParagraph;
  int BasedOn = -1, Next = -1;
  AnsiString BasedOnName, NextName;
  bool Additive = false, AutoUpdate = false, Hidden = false;
  AnsiString Name;
  TParagraph Par;
  TAttr Attr;
  TWPStyleElementsPar ParElements;
  TWPStyleElementsChar CharElements;
  int OutlineLevel = 0;
  bool NameDone = false;
  bool Resolved = false;
};

// Limits of what a file may ask for; beyond them indexes are ignored and groups skipped.
constexpr int WPRTFMaxDepth = 4096;
constexpr int WPRTFMaxCells = 100;
constexpr int WPRTFMaxOverrides = 2000;

class TWPRtfReader : public TWPTextReader {
  AMPWISE_CLASS(TWPRtfReader)

  TWPRtfReader();
  ~TWPRtfReader() override;

  // Reads the stream; 0. Data that does not start with "{\rtf" (blanks before it aside) is not
  // read and leaves ErrorCode ecInvalidFile, except in merge mode, where fragments are read. Data
  // that ends inside an open group is read as far as it goes and leaves ErrorCode ecEndOfFile.
  // Raises EWPEngineModeError without header or text; any other exception leaves ErrorCode
  // ecEndOfFile and passes on after the paragraphs read so far are marked.
  int Parse(TStream* stream, TParagraph*& first) override;
  // Whether bytes are RTF for this reader: "{\rtf" after blanks, tabs, line ends and backspaces.
  static bool IsRtfData(std::string_view head);

  // Virtual steps; an "ec" step returns 0 to go on, anything else ends the parse.
  virtual int ApplyPropChange(std::string_view keyword, int prop, int param);
  virtual void CleanUp(TParagraph* first) {}
  virtual void InitReadUA(int value) {}
  virtual void ExitReadUA() {}
  virtual void ReadUA(int value) {}
  virtual int ecPushRtfState();
  virtual int ecPopRtfState();
  virtual int ecParseRtfKeyword();
  virtual int ecParseChar(int c);
  virtual int ecTranslateKeyword(std::string_view keyword, int param, bool hasParam);
  virtual int ecPrintChar(int c);
  virtual int ecEndGroupAction(TRDS rds);
  virtual int ecChangeDest(int dest, int param);
  virtual int ecParseSpecialKeyword(int special);
  virtual void MakePicture(const AnsiString& fileName, int width, int height);
  virtual void CreateField();

  // True when any saved group is in that state.
  bool ecInRDSState(TRDS rds) const { return FSavedStates[rds] > 0; }
  bool IsRowWordInFootnote(int prop) const;
  void FixupStyleReferences();
  void LockAttrDifferentToStyle(TParagraph* first);

  // The state of the innermost group (tests and subclasses).
  TRDS Destination() const { return FRds; }
  int Depth() const { return static_cast<int>(FStack.size()); }

private:
  struct TSection {
    int PaperW = 12240, PaperH = 15840, MargL = 1800, MargR = 1800, MargT = 1440, MargB = 1440;
    int DefTab = 720, MargH = 720, MargF = 720;
    bool Landscape = false;
  };
  struct TSave {
    TAttr Attr;
    TParagraph Template;
    TSection Section;
    TRDS Rds = rdsNorm;
    TRIS Ris = risNorm;
    bool FillingExisting = false;
    bool InPnSecLvl = false;
    bool InRowDef = false;
    int Uc = 1;
  };
  struct TCellDef {
    int RightEdge = 0;
    TParBorder Border;
    uint8_t Color = 0, Shading = 0;
    bool VertCenter = false, VertBottom = false, Merged = false;
    TWPCellVertMerge VertMerge = wpcvmNone;
    // Padding of the left and right side (twips, -1 none) and its unit word (-1 none, 0 ignore the
    // value, 3 twips).
    int Pad[2] = {-1, -1};
    int PadUnit[2] = {-1, -1};
  };
  struct TNumberingData {
    bool Active = false;
    bool SecLvl = false;
    int Level = 0;
    TWPNumberStyle Style = wp_none;
    int Indent = 0, Font = -1, Size = 0, Start = 0, IndentLeft = 0, IndentFirst = 0;
    bool UsePrev = false;
    bool StartSet = false;
    bool NoNumber = false;  // a list level of the "no number" format
    bool Continues = false;  // a paragraph that continues the list without a number
    int GroupDepth = -1;
    AnsiString TextA, TextB;
    // The face whose bytes hold the marks of the texts read as Unicode (empty: the level's font).
    AnsiString SymbolFace;
  };
  struct TPictureData {
    std::unique_ptr<TMemoryStream> Data;
    TReadPictureTyp Type = rpWMetafile;
    int MapMode = 0;
    int64_t StartPosition = 0;
    int PicW = 0, PicH = 0, GoalW = 0, GoalH = 0, ScaleX = 100, ScaleY = 100;
    int BitsPixel = 0, Planes = 1, WidthBytes = 0;
    AnsiString FileName;
    bool ObjectStream = false;
    bool Background = false;
    TTextObjType Anchor = wpotChar;
    int RelX = 0, RelY = 0, Wrap = 0;
    int PendingNibble = -1;
    int GroupDepth = -1;
    // The rectangle of the shape whose picture this is (twips); 0 when it is no shape's.
    int ShapeW = 0, ShapeH = 0;
  };
  // The shape whose instruction is being read: its rectangle, the name of the property being read
  // and whether its picture was read.
  struct TShapeData {
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
    AnsiString PropName;
    bool PictureRead = false;
  };

  // A control word inside a shape's instruction: only the shape's rectangle, its properties and the
  // picture of its "pib" property are read, everything else there is left out.
  int ShapeKeyword(const TRTFSymbol& symbol, int value, int param);
  bool InShapeInstruction() const
  {
    return FRds == rdsShpinst || FRds == rdsShpProp || FRds == rdsShpPropName || FRds == rdsShpPropValue;
  }
  // Refuses, with EOutOfMemory, to read on when the memory the read has taken (or, once a fair
  // share of the data was read, would take at this rate for the whole) does not fit into what the
  // machine had free at the start.
  void CheckMemory();
  // Byte loop helpers.
  int ParseLoop();
  int HandleHexByte(int c);
  void SkipDeepGroup();
  int ReadBin(int count);
  bool InTextState() const;
  // After the outermost group: true when another group or control word follows; otherwise the
  // stream is left right after the closing brace.
  bool MoreGroupsFollow();
  // A character of the document's code page as a byte of the current font (Mac Roman to
  // Windows-1252); other bytes unchanged.
  int TranslateByte(int c) const;
  // "\u": the byte the current font holds for the code point, else "?" or the fallback.
  int StoreUnicode(int param);
  int UnicodeByte(char32_t codePoint) const;
  // A byte read as text of the current destination, as a hex escape is.
  int ParseTextByte(int c);
  // Storing.
  void StoreRaw(char c, const TAttr& attr);
  void EndParagraph(bool newPage);
  void StartSection();
  void AppendNewParagraph();
  void FinishParagraph(TParagraph* par);
  // Tables.
  void CompleteCell();
  // "\cell" and "\row" past their checks; the end of the data ends an open cell and row with them.
  void EndCell();
  void EndOpenCell();
  void EndRow();
  void HandOverRow();
  void ShareRowAmongItsCells(TParagraph* last);
  int TextWidth() const;
  // Numbering.
  void FinishNumberGroup();
  void FinishListLevel();
  void DropUnusedStylesAdded();
  // The level of a one-level list as a simple style.
  void FinishSimpleListLevel();
  // Puts the list level read into the style.
  void FillListLevel(TWPRTFNumberingStyle* s, int level);
  TWPRTFNumberingStyle* OutlineStyle(int level, bool create, int group = 1);
  // The first simple style of the text with the values of `v` (all of them, or with `shapeOnly`
  // its type, indent and texts alone); nil when there is none.
  TWPRTFNumberingStyle* FindSimpleStyle(const TWPRTFNumberingStyle& v, bool shapeOnly);
  // Brings the index of the text's numbering styles up to date (`again`: builds it anew).
  void IndexNumberStyles(bool again);
  // A new numbering style of the text, numbered above every other.
  TWPRTFNumberingStyle* NewNumberStyle();
  int NewListId() const;
  // Fonts and colours.
  void CompleteFontEntry();
  int MapFont(int rtfNumber) const;
  void SetFontMap(int rtfNumber, int slot);
  // The charset a font table entry's "\fcharset" stands for in this document: Mac Word's 256
  // in a Mac document is Mac Roman (77), Mac Japanese (78) is Shift-JIS; other values as they are.
  int MacFontCharset(int charset) const;
  void CompleteColorEntry();
  int MapColor(int rtfColor) const;
  // Headers and footers.
  bool StartSpecialText(int dest);
  void EndSpecialText();
  // Fields and objects.
  void EndField();
  // A field kept for the case that its result is empty: it enters the text only then.
  void FinishPendingField();
  void EndFootnote();
  void EndBookmark(bool isEnd);
  void CloseOpenBookmarks();
  void StoreObjectChar(int number, bool merged);
  void FinishPicture();
  void FinishObjectStream();
  // Adds the object with the anchor, offsets and wrap its group read; a field object (placed false)
  // sits in the text as a character whatever object group came before it.
  int AddObjectReference(TWPObject* object, int width, int height, bool placed = true);
  void EndInfoItem();
  void ApplyStyleValues(int styleNumber);
  void TranslateStyleNumbers(TParagraph* first);
  void MarkAll(TParagraph* first);
  TWPReadStyleDef* StyleDef(int number);

  // Group state.
  std::vector<TSave> FStack;
  std::array<int, WPRDSCount> FSavedStates{};
  TRDS FRds = rdsNorm;
  TRIS FRis = risNorm;
  bool FFillingExisting = false;
  bool FInPnSecLvl = false;
  // The depth of the table-of-contents entry group being skipped (-1: none); bookmarks in it are
  // read.
  int FTcDepth = -1;
  // The same for a nested row's properties group, and the state around it: the row's end in it
  // ends the nested row.
  int FNestPropsDepth = -1;
  TRDS FNestPropsOuter = rdsNorm;
  bool FInRowDef = false;
  TSection FSection;
  bool FSkipDestIfUnknown = false;
  bool FOuterGroupClosed = false;
  int FHexValue = 0;
  int FHexDigits = 0;
  int FBinLeft = 0;
  bool FTextStoredSincePar = false;
  // A paragraph word was read since the last paragraph began (it formats that paragraph).
  bool FParWordsSincePar = false;
  // The format words gave an empty paragraph before the group around them closed; the document's
  // own closing brace right after gives it back (an empty last paragraph is written that way).
  TParagraph FHeldEndFormat;
  TParagraph* FHeldEndPar = nullptr;
  bool FEndFormatHeld = false;
  bool FHyphenNext = false;
  bool FNoStore = false;  // after "wpnr" until "plain"
  bool FTableMode = false;
  bool FPardAfterCell = false;
  bool FRtfCodeMode = false;
  int FRtfCodeMatch = 0;
  bool FEndOfData = false;  // the data ended while reading
  int FUc = 1;              // fallback units of "\u" in the current group
  int FUnicodeSkip = 0;     // fallback units still to skip
  int FDocCodePage = 0;     // "\ansicpg" or "\mac"; 0 when the document names none

  // Fonts and colours. The font map (RTF font number to entry of the text's font table) is the
  // fixed 256-entry table for the numbers 0-255, the map every other step reads through MapFont;
  // numbers from 256 on (theme fonts such as 31506) go to FFontMapHigh, so every font the table
  // defines is found. A number the table does not define gives the default font.
  std::array<int, 256> FFontMap{};
  std::map<int, int> FFontMapHigh;
  // Entries of the text's font table a font of this file's table took (shared only by the same
  // charset and family) and entries added for this file that no text has used yet.
  std::array<bool, 256> FFontDefinedHere{};
  std::array<bool, 256> FFontAddedUnused{};
  int FDefFontNr = 0, FDefCharset = -1;
  uint8_t FDefPitchAndFamily = 0;  // of the font table entry being read
  AnsiString FDefFontName;
  std::array<uint8_t, 256> FColorMap{};
  int FColorCount = 0;
  std::array<bool, 256> FWhite{};
  int FRed = 0, FGreen = 0, FBlue = 0;
  bool FColorHasValue = false;

  // Page format and header-footer switches.
  bool FTitlePg = false, FFacingP = false, FMargMirror = false, FSpecialHF = false;
  bool FHeaderRead = false, FFooterRead = false;
  // The section being read: 0 for the first, else the SectionID of the paragraph starting it.
  int32_t FSectionID = 0;
  // The body while a header or footer chain is read.
  struct TBodyPlace {
    TParagraph* Par = nullptr;
    TLine* Line = nullptr;
    int ParIndex = 0;
    TParagraph* ChainFirst = nullptr;
    TWPPagePropertyRange Range = wpraOnAllPages;
    TWPPagePropertyKind Kind = wpIsHeader;
    bool Active = false;
    int Depth = 0;
    int32_t Section = 0;
    std::vector<int> OpenBookmarks;
    int Override = -1;
    int Ilvl = 0;
  } FBody;
  // The body's tables while a header or footer chain is read: the chain reads rows of its own, and
  // the body's table and row go on after it as they were.
  struct TTableReading {
    bool TableMode = false, RowDefOpen = false, RowDefOfThisRow = false, PardAfterCell = false;
    int TableNr = 0, AnnouncedTable = 0, TblLeft = 0, TblRight = 0;
    AnsiString TableName;
    int RowLeft = 0, RowGap = 0, RowAlign = 0;
    int RowPad[2] = {-1, -1};
    int RowPadUnit[2] = {-1, -1};
    std::vector<TCellDef> Cells;
    TCellDef CellPending;
    int CellCounter = 0, CellStart = 0;
    int TableGeometrySet = 0, TableLeftSet = 0, TableRightSet = 0, AnnouncedGeometryTable = 0;
  } FBodyTables;
  void SwapTableReading(TTableReading& other);
  // Bookmarks started in the chain being read and not ended yet, in the order they started.
  std::vector<int> FOpenBookmarks;

  // Tables.
  int FTableNr = 0;
  int FAnnouncedTable = 0;
  AnsiString FAnnouncedName;
  int FAnnouncedLeft = 0, FAnnouncedRight = 0;
  AnsiString FTableName;
  int FTblLeft = 0, FTblRight = 0;
  int FRowLeft = 0, FRowGap = 0, FRowAlign = 0;
  // The row's default padding of the left and right side as "trpaddl"/"trpaddr" and their unit words
  // give it.
  int FRowPad[2] = {-1, -1};
  int FRowPadUnit[2] = {-1, -1};
  std::vector<TCellDef> FCells;
  TCellDef FCellPending;
  int FCellCounter = 0;
  int FCellStart = 0;
  bool FRowDefOpen = false;
  // A "\trowd" was read since the last "\row": the row's table was chosen there.
  bool FRowDefOfThisRow = false;
  int FTableGeometrySet = 0, FTableLeftSet = 0, FTableRightSet = 0;
  // A table our writer announced with its indents: its cells are shares of the width between those
  // indents, as they were written, not of the row's widest edge, so a row with fewer cells than the
  // table is wide keeps its width. 0 for a table from its rows alone.
  int FAnnouncedGeometryTable = 0;

  // Tabs.
  TTabKind FTabKind = tkLeft;
  TTabLeader FTabLeader = tlNone;
  bool FTabsSeen = false;

  // Borders.
  int FBorderSide = -1;  // 0 top, 1 bottom, 2 left, 3 right
  bool FBorderStarted = false;
  bool FBrdrBtw = false;

  // Nested tables: a cell end waiting for the next character; a row end just stored.
  bool FNestCellPending = false;
  bool FNestRowEnded = false;

  // Numbering.
  TNumberingData FNum;
  uint16_t FListTableLevels = 0;  // levels the list table defined in outline group 1 (bit per level)
  int FListId = 0;
  int FListLevel = 0;
  int FListGroup = 0;
  std::vector<TWPRTFNumberingStyle*> FListStyles;
  std::map<const TWPRTFNumberingStyle*, int> FStyleListIds;
  std::vector<int> FOverrides;
  // One-level lists ("listsimple"): they stand for simple styles, not for outline groups.
  bool FListSimple = false;
  int FSimpleLists = 0;
  int FSimpleListIndex = -1;
  std::vector<std::pair<int, int>> FSimpleListIds;  // list id, style number
  std::vector<int> FStylesAdded;  // numbers of the simple numbering styles this read made
  // The text's simple styles (group 0) by their values, built as the collection grows, so that the
  // search for an equal style does not walk every style for each numbering group read.
  struct TSimpleStyleIndex {
    std::unordered_map<std::string, std::vector<int>> ByValues;  // all values: positions in order
    std::unordered_map<std::string, int> FirstByShape;           // type, indent and texts: first position
    std::map<std::pair<int, int>, int> FirstByLevel;             // group and level: first position
    int Indexed = 0;
    int Highest = 0, HighestCount = -1;  // the highest style number while the count was HighestCount
  } FSimpleStyleIndex;
  int FOverride = -1;
  int FIlvl = 0;
  AnsiString FLevelText;

  // Fields.
  AnsiString FFieldInst;
  AnsiString FFrameText;
  bool FInstQuoted = false;
  bool FInstSwitch = false;
  TAttr FFieldAttr;
  // The instruction a field nested in it interrupted, with the depth of the nested field's group:
  // it goes on where that group closes.
  struct TOuterInstruction {
    size_t Depth = 0;
    AnsiString Inst;
    bool Quoted = false, Switch = false;
    TAttr Attr;
  };
  std::vector<TOuterInstruction> FOuterInstructions;
  bool FHyperlinkOpen = false;
  AnsiString FHyperlinkTarget;
  int FHyperlinkFont = -1;  // the font of the link's first character, which its target takes
  int FMergeInsertPoint = 0;   // the insert point waiting for its first character
  int FOpenInsertPoint = 0;    // the insert point open for merged text
  bool FInsPntCharNext = false;
  int16_t FParNumberStart = 0;  // the restart value a "pn" group gave the paragraph being read
  TParagraph* FParNumberedByGroup = nullptr;  // the paragraph that its own "pn" group numbered
  int FPnStart = 0, FPrevPnStart = 0;  // "pnstart" of this paragraph's and the last one's "pn" group  // "\inspnt" stored its "%"; a character right behind replaces it
  AnsiString FDisplayText;
  int FDisplayPos = 0;
  int FFieldDepth = -1;
  bool FAfterObjectStream = false;
  bool FSkipPicture = false;
  std::unique_ptr<TWPObjectField> FPendingField;
  TAttr FPendingFieldAttr;
  bool FFieldResultOpen = false;    // the result of the pending field is stored as text
  bool FFieldResultStored = false;
  // Insert points of "inspnt".
  int FInsPntNumber = 0;

  // Bookmarks, footnotes.
  AnsiString FBookmarkName;
  int FBookmarkNr = 0;
  int FFootnoteNr = 0;
  AnsiString FFootnoteText;
  char FFootnoteMark = 0;
  bool FFootnoteMarkDropped = false;
  // "\chftn": the running number and where its mark was stored.
  int FFootnoteRunning = 0;
  TLine* FAutoMarkLine = nullptr;
  int FAutoMarkPos = -1;

  // The memory guard: what was free at the start of the read (bytes, per measure: resident memory,
  // address space, data segment; -1 unbounded), the use at the start, the data's size, and the
  // bytes read since the last check.
  struct TMemoryGuard {
    int64_t Free[3] = {-1, -1, -1};
    int64_t Start[3] = {0, 0, 0};
    int64_t DataStart = 0, DataSize = 0;
    int SinceCheck = 0;
  } FMemory;

  // Pictures and objects.
  TPictureData FPicture;
  TShapeData FShape;
  bool FPictureOpen = false;

  // Info items and RTF variables.
  AnsiString FInfoName, FInfoValue;
  int FPropType = 0;

  // Style sheet.
  std::vector<std::unique_ptr<TWPReadStyleDef>> FStyles;
  TWPReadStyleDef* FStyleDef = nullptr;
  int FStyleSheetDepth = 0;
  bool FStyleSheetRead = false;

  // Merge band text and cell name or command being read.
  AnsiString FMergeParText;
  AnsiString FCellText;

  // Last stored character, for footnote marks and "up"/"dn".
  TLine* FLastLine = nullptr;
  int FLastPos = -1;

  TParagraph* FFirst = nullptr;
  bool FWholeText = false;
};

// Switches of the reader. WPDetectMergeField, when set, is asked with each field instruction
// (trimmed), the insert-point character to store (in/out, "%") and a merge flag (out); true with the
// flag set makes the field an insert point named by the instruction.
extern std::function<bool(const AnsiString& instruction, char& ch, bool& merge)> WPDetectMergeField;
// Numbering style numbers written by "wpsnr" are not read.
extern bool WPDontLoadNumbers;
// The memory a read may take (bytes); 0 for what the machine has free when the read starts.
extern int64_t WPReaderMemoryLimit;

// One character of a field instruction as it is collected: a quotation mark opens or closes a
// quoted part, a backslash outside quotes starts a switch that lasts to the next blank or control
// character, and switches and leading blanks are dropped.
void WPAddFieldInstructionChar(AnsiString& instruction, bool& quoted, bool& inSwitch, int c);
// The name and mask of a field object as read from the characters of its instruction (RTF's own
// escapes undone): the first word, and the rest or, when the rest starts with a quotation mark,
// the quoted text.
void WPReadFieldNameAndMask(std::string_view characters, AnsiString& name, AnsiString& mask);

// Registers TWPRtfReader by class name (idempotent).
void InitWpReaderUnit();

}  // namespace ampwise
