// The rich-text document TWPRTFText: a chain of paragraphs with storage lines, the header, the
// item lists, numbering styles, special texts, RTF variables, cursor and selection, the font cache
// and progress reporting; the root of the engine's class chain.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/core/Lists.h"
#include "richtext/model/WPDefs.h"
#include "richtext/model/WPUndoMan.h"

namespace ampwise {

class TBitmap;
class TGraphic;
class TWPRTFText;

// ---------------------------------------------------------------------------------------------
// What the document needs of the control that owns it. The edit control implements it; every
// member has a neutral default, so a plain component (or nothing) can own a document.

class TWPTextOwner {
public:
  virtual ~TWPTextOwner() = default;
  virtual bool HasWindow() const { return false; }
  virtual TObject* StyleCollection() const { return nullptr; }
  // The document switched between its body and a header or footer text.
  virtual void WorkOnTextChanged(TWPRTFText* sender) {}
  virtual void UndoChanged(TObject* sender) {}
  // False when the object's properties do not allow it in this control.
  virtual bool CheckObjectProperties(TWPObjectBase* object) { return true; }
  // An embedded object of the text is about to be freed.
  virtual void ObjectDestroying(TWPObjectBase* object) {}
  virtual void Repaint() {}
};

// ---------------------------------------------------------------------------------------------
// Item lists: characters refer to their items by number.

struct TWPListItem {
  TWPListItem* Next = nullptr;
  TWPListItem* Prev = nullptr;
  int32_t Number = 0;            // above 0
  TWPListItem* Source = nullptr;  // the item it was copied from
  int32_t RefCount = 0;
  uint8_t Flags = 0;             // 1 used, 2 marked
  int32_t Group = 0;
  virtual ~TWPListItem() = default;
};

struct TWPObjRefItem : TWPListItem {
  TTextObj Data;
};

class TWPCustomList : public TObject {
public:
  TWPCustomList() = default;
  ~TWPCustomList() override;

  // Deletes every item (of the current group when one is set).
  void Clear();
  bool Empty() const { return FFirst == nullptr; }
  // Appends a new item and returns its number.
  int Append();
  TWPListItem* First() const { return FFirst; }
  TWPListItem* Last() const { return FLast; }

  int CurrentGroup = 0;

protected:
  virtual TWPListItem* NewItem() { return new TWPListItem(); }
  void DeleteItem(TWPListItem* item);

private:
  TWPListItem* FFirst = nullptr;
  TWPListItem* FLast = nullptr;
  int FHighest = 0;
};

class TWPTableList : public TWPCustomList {};
class TWPFootnoteList : public TWPCustomList {};
class TWPInsertpointList : public TWPCustomList {};

class TWPObjReferenceList : public TWPCustomList {
public:
  explicit TWPObjReferenceList(TWPRTFText* text) : FText(text) {}
  TWPRTFText* Text() const { return FText; }
  // Every object loses its laid-out mark.
  void ClearPainted();

protected:
  TWPListItem* NewItem() override { return new TWPObjRefItem(); }

private:
  TWPRTFText* FText;
};

// ---------------------------------------------------------------------------------------------
// Numbering styles.

AnsiString WPMakeNumberText(int number, TWPNumberStyle style);

class TWPRTFNumberingStyle : public TCollectionItem {
  AMPWISE_CLASS(TWPRTFNumberingStyle)

  TWPRTFNumberingStyle() = default;

  // TextB + the number's text + TextA.
  AnsiString GetNumberString(int number) const;

  AnsiString TextB;
  AnsiString TextA;
  AnsiString Font;
  int Size = 0;
  TWPNumberStyle Style = wp_none;
  int Indent = 0;
  bool UsePrev = false;
  uint8_t Locked = 0;  // bit 0: kept by ClearStyles
  int Number = 0;
  int Group = 0;
  int LevelInGroup = 0;
  int IndentLeft = 0;
  int IndentFirst = 0;
  // The running counter of renumbering.
  int Counter = 0;
};

class TWPRTFNumberingStyleCollection : public TCollection {
public:
  explicit TWPRTFNumberingStyleCollection(TWPRTFText* text);

  TWPRTFNumberingStyle* GetItem(int index) const { return static_cast<TWPRTFNumberingStyle*>(Items(index)); }
  TWPRTFText* Text() const { return FText; }
  // A new style numbered above every existing one, at least 20.
  TWPRTFNumberingStyle* AddStyle();
  TWPRTFNumberingStyle* FindNumberStyle(int number, int level) const;
  TWPRTFNumberingStyle* FindParNumberStyle(const TParagraph* par) const;
  // Fills GroupArray with the styles of levels 1-9 of the group; returns how many were found.
  int InitGroupArray(int group);
  void ClearStyles();
  void InitOutlineStyles(bool keepLocked);

  std::array<TWPRTFNumberingStyle*, 9> GroupArray{};

private:
  TWPRTFText* FText;
};

// ---------------------------------------------------------------------------------------------
// Special texts (headers, footers, named texts) and watermarks.

class TWPSpecialTextProperty : public TCollectionItem {
  AMPWISE_CLASS(TWPSpecialTextProperty)

  TWPSpecialTextProperty();
  ~TWPSpecialTextProperty() override;

  TWPRTFText* Text() const;
  // Unique over the process, counted from 1; not the collection's item ID.
  int ID() const { return FTextID; }
  AnsiString Name;
  TWPPagePropertyKind Kind = wpIsHeader;
  TWPPagePropertyRange Range = wpraIgnored;

  TParagraph* FirstPar() const { return FFirstPar; }
  // Frees the chain and takes `par` as the new one.
  void SetFirstPar(TParagraph* par);
  // Replaces the chain pointer without freeing (the document keeps it in step while editing).
  void ReplaceFirstPar(TParagraph* par) { FFirstPar = par; }
  void Clear();
  bool Empty() const;
  void SetEmpty(bool value)
  {
    if (value)
      Clear();
  }
  // Swaps the special text in place of the document's body (true) or back (false).
  void SetWorkOnText(bool on);
  bool Working() const { return FWorking; }

private:
  struct TSaved {
    TParagraph* BlockStartPar = nullptr;
    TParagraph* BlockEndPar = nullptr;
    TLine* BlockStartLine = nullptr;
    TLine* BlockEndLine = nullptr;
    int BlockStartPos = 0, BlockEndPos = 0;
    bool BlockOrder = false;
    int SelectedCellCount = 0;
    TParagraph* CPPar = nullptr;
    TLine* CPLine = nullptr;
    int CPPosition = 0;
    TParagraph* FirstPar = nullptr;
  };
  friend class TWPRTFText;
  TSaved FSaved;
  bool FWorking = false;
  int FTextID;
  TParagraph* FFirstPar = nullptr;
};

class TWPHeaderFooterCollection : public TCollection {
public:
  explicit TWPHeaderFooterCollection(TWPRTFText* text);
  TWPSpecialTextProperty* GetItem(int index) const { return static_cast<TWPSpecialTextProperty*>(Items(index)); }
  TWPRTFText* Text() const { return FText; }
  // The first item of that kind and range; for wpraNamed also of that name (ignoring case).
  TWPSpecialTextProperty* Find(TWPPagePropertyKind kind, TWPPagePropertyRange range, std::string_view name) const;
  TWPSpecialTextProperty* Append(TWPPagePropertyKind kind, TWPPagePropertyRange range, std::string_view name);
  TWPSpecialTextProperty* Get(TWPPagePropertyKind kind, TWPPagePropertyRange range, std::string_view name);
  // Deletes the first item of that kind and range; the document leaves it first when it is edited.
  void DeleteText(TWPPagePropertyKind kind, TWPPagePropertyRange range);

private:
  TWPRTFText* FText;
};

class TWPWatermarkProperty : public TObject {
public:
  explicit TWPWatermarkProperty(TWPRTFText* text);
  ~TWPWatermarkProperty() override;
  TWPPagePropertyRange Range() const { return FRange; }
  void SetRange(TWPPagePropertyRange range) { FRange = range; }
  int32_t PlacementA = 0, PlacementB = 0;

private:
  TWPRTFText* FText;
  TWPPagePropertyRange FRange = wpraIgnored;
};

// ---------------------------------------------------------------------------------------------
// RTF variables.

enum TWPRTFExtraDataMode : uint8_t { wpxText, wpxData };
enum TWPRTFExtraSubType : uint8_t { wpxDefault, wpxString, wpxNumber, wpxBoolean, wpxDate };
enum TWPRTFExtraDataOption : uint8_t { wpxSaveToRTF, wpxLoadFromRTF, wpxDoNotClear, wpxDoNotRemoveOnClear, wpxInvisible };
using TWPRTFExtraDataOptions = TSet<TWPRTFExtraDataOption, uint8_t>;

class TWPRTFExtraDataItem : public TCollectionItem {
  AMPWISE_CLASS(TWPRTFExtraDataItem)

  TWPRTFExtraDataItem() = default;
  // Empties the text (and the data).
  void Clear() { Text.clear(); }

  AnsiString Name;
  AnsiString Text;
  TWPRTFExtraDataMode Mode = wpxText;
  TWPRTFExtraSubType SubType = wpxDefault;
  TWPRTFExtraDataOptions Options{wpxSaveToRTF, wpxLoadFromRTF};
};

class TWPRTFExtraDataCollection : public TCollection {
public:
  TWPRTFExtraDataCollection() : TCollection(TWPRTFExtraDataItem::StaticClass()) {}
  TWPRTFExtraDataItem* GetItem(int index) const { return static_cast<TWPRTFExtraDataItem*>(Items(index)); }
};

// ---------------------------------------------------------------------------------------------
// The document.

class TWPRTFText : public TPersistent {
public:
  explicit TWPRTFText(TComponent* owner);
  ~TWPRTFText() override;

  TComponent* Owner() const { return FOwner; }
  // The owner's interface, or a neutral one when the owner has none.
  TWPTextOwner& OwnerControl() const;
  TTextHeader& Header() const { return *FHeader; }

  // Virtual operations of the class chain; the layers above fill them.
  virtual void SetCharAttr(TLine* line, int pos, const TAttr& attr, TAttrWhat what) {}
  virtual void ProtectedChange(TParagraph*& par, TLine*& line, int& pos, bool wholePar) {}
  virtual void DrawBackgr(TCanvas* canvas, const TRect& rect, int a, int b, TParagraph* par, TLine* line) {}
  virtual void ReadChar(TAttr& attr, char& ch, TParagraph*& par) = 0;
  virtual void WriteChar(TAttr& attr, char ch, TParagraph*& par) = 0;
  virtual void SetActAttr(const TAttr& attr, TAttrWhat what) { ActAttr = attr; }
  virtual void ReformatText(bool all) {}
  virtual void ReformatAll() {}
  virtual void Repaint() {}
  virtual void Clear();
  virtual AnsiString LoadFromStream(TStream& stream) { return AnsiString(); }
  virtual void SaveToStream(TStream& stream) {}
  virtual void SaveSelectionToStream(TStream& stream) {}
  virtual bool DeleteSelection(bool flag) { return false; }
  virtual void UpdatePageInfo(bool flag) {}
  virtual void SetThisViewPort(bool flag) {}
  virtual void PutPar(int n, const char* text, int length, const TAttr* attrs) {}
  virtual void SetStringAt(TParagraph* par, TLine* line, int pos, int count, const AnsiString& text) {}
  virtual void UpdateObjectBoundScreen(TWPObjectBase* object) {}
  virtual void UpdateObjectBoundCanvas(TWPObjectBase* object) {}
  virtual void UpdateObject(TWPObjectBase* object) {}
  virtual void SelectTextObject(TTextObj* object) {}
  virtual void UpdateStatus(TWPStatusItemCont item);
  virtual void ShowCursor() {}
  virtual void SetTopOffset() {}

  // Undo.
  TWPUndoStack* UndoStack();
  void UndoClear();
  // Records the state of a paragraph before a change (nothing is recorded yet).
  void UndoBufferSaveTo(TParagraph* par, TWPUndoType type, TWPUndoKind kind) {}
  TWPUndoStack* WPUndoStack = nullptr;  // an external stack shared with other editors

  // Paragraph chain and allocation.
  TParagraph* FirstPar() const { return FFirstPar; }
  TParagraph* MakeNewPar();
  // A new paragraph after `par` (alone when nil); `par` then points to it. Its first line comes from
  // NewLine(size). Returns the last paragraph index given.
  int NewParagraph(TParagraph*& par, int size);
  TLine* MakeNewLine();
  // Zero-filled buffers of n slots; false when the allocation fails.
  bool MakeNewChars(TLine* line, int n);
  bool MakeNewAttrs(TLine* line, int n);
  // A new line after `line` (alone when nil) of capacity n + 4 (8 below n = 8); `line` then points
  // to it. Raises EWPEngineError for n above WPMaxLineChars: callers split longer texts first.
  void NewLine(TLine*& line, int n);
  // Resizes the line to n slots rounded up to even; a length not below n is cut to n - 1. False,
  // with the line unchanged, for nil, for more than 65,534 slots and when the allocation fails.
  bool ReAllocLine(TLine* line, int n);
  void DelLine(TParagraph* par, TLine* line);
  void DestroyLineData(TLine* line);
  void FreeParagraphExtraData(TParagraph* par);
  void FreeParagraphData(TParagraph*& par);
  void FreeParagraph(TParagraph*& par);
  void DestroyPar(TParagraph* par);
  void CopyParData(TParagraph* dest, const TParagraph* source, TLine* lines, TWPRTFText* document);
  TWPCell* GetParObjectTable(TParagraph* par);
  TParagraph* FindCellName(std::string_view name) const;
  TParBandObject* GetParObjectBand(TParagraph* par) const;
  void InsertParObject(TParagraph* par, TParObject* object);
  TParagraph* XMLParent(TParagraph* par, bool flag) const;
  bool DeleteParagraph();
  bool DeleteLine();
  bool MoveParagraph(TParagraph* target, bool after);
  void RenumberIndexes();

  // Cursor, positions and counts (a flat position counts every character and 1 per paragraph end).
  int GetCPPosition() const;
  void SetCPPosition(int position);
  bool Eof() const;
  bool Bof() const;
  bool Empty() const;
  void UnReadChar();
  // Inserts the text (up to a zero byte) with one attribute at the cursor as new lines of the
  // cursor paragraph; a text longer than one line holds is spread over several.
  void InsertTextAtCP(std::string_view text, const TAttr& attr);
  int Count_Par(const TParagraph* from, const TParagraph* to) const;
  TLine* Get_LastLine(const TParagraph* par) const;
  int GetParCount() const;
  int GetLineCount() const;
  int GetWordCount() const;
  int GetPageCount() const;
  bool IsLastPage(int page);
  // Forgets the page count IsLastPage keeps (pagination changed it).
  void DiscardPageCount() { FLastPageKnown = false; }
  int LastPageIndex() const { return FLastPageKnown ? FLastPage : 0; }
  int TwipToScreen(int x) const;
  int ScreenToTwip(int x) const;
  void SetColorTable(int index, TColor color);
  TColor GetColorTable(int index) const;
  int AddColor(TColor color);

  // Special texts and watermarks.
  TWPHeaderFooterCollection& HeaderFooter() const { return *FHeaderFooter; }
  TWPSpecialTextProperty* AddSpecialText();
  TWPSpecialTextProperty* CreateSpecialText(TWPPagePropertyRange range, TWPPagePropertyKind kind);
  TWPSpecialTextProperty* GetSpecialText(int n) const;
  int SpecialTextCount() const { return FHeaderFooter->Count(); }
  void DeleteSpecialText(int n);
  void FreeSpecialTexts();
  TWPSpecialTextProperty* FindSpecialTextRange(TWPPagePropertyRange range, TWPPagePropertyKind kind) const;
  TWPSpecialTextProperty* FindSpecialText(int page, TWPPagePropertyKind kind, bool lastPage) const;
  bool HasHeaderOrFooter() const;
  TWPWatermarkProperty* AddWatermark();
  TWPWatermarkProperty* CreateWatermark(TWPPagePropertyRange range);
  TWPWatermarkProperty* FindWatermarkRange(TWPPagePropertyRange range) const;
  TWPWatermarkProperty* FindWatermark(int page) const;
  TWPWatermarkProperty* GetWatermark(int n) const;
  int WatermarkCount() const { return static_cast<int>(FWatermarks.size()); }
  void DeleteWatermark(int n);
  void FreeWatermarks();
  void SetWorkOnOptions(TWPWorkOnOptions value);
  TWPWorkOnOptions WorkOnOptions() const { return FWorkOnOptions; }
  bool SelectWorkOnTextID(int id);
  int WorkOnTextID() const { return FWorkOnTextID; }
  TWPPagePropertyRange WorkOnTextRange() const { return FWorkOnTextRange; }
  // The range used when switching to a header or footer.
  TWPPagePropertyRange WorkOnRange = wpraOnAllPages;
  // The special text whose chain the document edits, nil for the body.
  TWPSpecialTextProperty* SwappedInText() const { return FSwappedIn; }

  // Numbering.
  TWPRTFNumberingStyleCollection& NumberStyles() const { return *FNumberStyles; }
  AnsiString GetNumberText(const TParagraph* par, TWPRTFNumberingStyle*& style) const;
  void RenumberText();
  int NumberIndent = 360;  // default numbering indent (twips)
  TWPRTFEngineOptions EngineOptions;
  TParagraph* JustCreatedPar = nullptr;  // made by a paragraph break while typing

  // Memory formats, attributes, font cache.
  void SetMemoryFormat(TWPMemoryFormat format);
  TWPMemoryFormat MemoryFormat() const { return FPlainMemory ? fmPlainText : fmRichText; }
  void Make_RichText();
  void Make_PlainText();
  bool IsPlainText() const;
  void SetFontCache(int n);
  void ClearFontCache();
  int32_t* FontCacheRecord() { return FFontCache.data() + FFontCacheCurrent * FontCacheRecordSize; }
  int FontCacheCount() const { return static_cast<int>(FFontCache.size() / FontCacheRecordSize); }
  static constexpr int FontCacheRecordSize = 265;
  bool UseAutoTab(const TParagraph* par, const TLine* line) const;
  void DoCheckTabs();

  // Selection.
  void CheckSelectionEvent();
  void ClearAllSelectionFlags();
  void ClearSelection();
  bool SelectionChanged = false;

  // Clearing.
  void ClearBody(bool create);

  // Progress and status.
  int WPGaugeIn(int steps);
  void WPGaugeInc(int step);
  void WPGaugeOut();
  void WPGaugeReset();
  void WPGaugeRestrictSub(int percent);
  void Error(TWPError error);

  // Cursor and selection.
  TParagraph* CPPar = nullptr;
  TLine* CPLine = nullptr;
  int CPPosition = 0;
  TParagraph* BlockStartPar = nullptr;
  TParagraph* BlockEndPar = nullptr;
  TLine* BlockStartLine = nullptr;
  TLine* BlockEndLine = nullptr;
  int BlockStartPos = 0;
  int BlockEndPos = 0;
  bool BlockOrder = true;
  int SelectedCellCount = 0;
  TTextObj* SelectedTextObj = nullptr;
  TWPObjectBase* SelectedObject = nullptr;
  TObject* SelectedExtraObject = nullptr;
  bool WorkingOnSpecialText = false;  // a special text swapped in through SetWorkOnText

  // Attributes.
  TAttr ActAttr;
  TAttr DefaultAttr;
  TAttr ZeroAttr;
  std::array<std::unique_ptr<TCharacterAttr>, 7> SpecialAttrs;
  TCharacterAttr& InsertPointAttr() const { return *SpecialAttrs[0]; }
  TCharacterAttr& HiddenTextAttr() const { return *SpecialAttrs[1]; }
  TCharacterAttr& AutomaticTextAttr() const { return *SpecialAttrs[2]; }
  TCharacterAttr& HyperlinkTextAttr() const { return *SpecialAttrs[3]; }
  TCharacterAttr& ProtectedTextAttr() const { return *SpecialAttrs[4]; }
  TCharacterAttr& BookmarkTextAttr() const { return *SpecialAttrs[5]; }
  TCharacterAttr& FieldObjectTextAttr() const { return *SpecialAttrs[6]; }

  // Lists.
  TWPTableList TableList;
  TWPFootnoteList FootnoteList;
  TWPObjReferenceList ObjReferenceList{this};
  TWPInsertpointList InsertpointList;
  TStringList StyleNames;
  TWPRTFExtraDataCollection RTFVariables;
  TList GeneralList;

  // Options and modes.
  bool Busy = false;
  bool Use256Colors = true;
  bool DontInheritBorders = false;  // one-shot, read by NewParagraph
  bool Inserting = true;
  bool HideInsertpoints = false;
  bool HideAutomatic = false;
  TProtectProp ProtectedProp;
  bool Rm1440 = false;
  bool ZoomOff = false;
  int Zoom = 100;
  int ScreenPixelsPerInch;
  int LayoutTwips = 1440;
  int TwipsPer1440 = 1440;  // twips per 1440 screen units at the current zoom (painting layer)
  int DefaultLineHeight = 16;
  bool ShowProgress = true;
  AnsiString FileName;
  int CursorX = 0, CursorY = 0;  // kept by the painting layer, twips
  // Flags of Clear.
  bool KeepSpecialTexts = false;
  bool KeepUndo = false;
  bool KeepFontCache = false;
  bool KeepHeader = false;

  // Events (called only when set).
  std::function<void(TObject* sender, int value)> OnSetGaugeValue;
  std::function<void(TObject* sender, TWPStatusItemCont item, const AnsiString& text, const AnsiString& text2)>
      OnSetStatusString;
  std::function<void(TObject* sender, const AnsiString& text, int value)> OnProtectedChange;
  std::function<void(TObject* sender)> OnChangeSelection;
  std::function<void(TObject* sender, TWPError error)> OnError;
  std::function<bool(TParagraph* par, TLine* line, int pos)> OnIsProtected;
  std::function<void()> OnRenumber;

protected:
  // Changes the chain head, keeping a swapped-in special text's pointer in step.
  void SetFirstPar(TParagraph* par);
  // Clears every pointer of cursor and selection into `par` (about to be freed).
  void ForgetParagraph(const TParagraph* par);

private:
  struct TGaugeRange {
    int End = 0;
    int Current = 0;
    int Share = 100;
    int Steps = 0;
    int LastStep = 0;
    double UnitsPerStep = 0;
    int Interval = 0;
  };
  struct TSelectionCopy {
    TParagraph* StartPar = nullptr;
    TParagraph* EndPar = nullptr;
    TLine* StartLine = nullptr;
    TLine* EndLine = nullptr;
    int StartPos = 0, EndPos = 0, Cells = 0;
    bool operator==(const TSelectionCopy&) const = default;
  };

  // The body's and every special text's paragraph chain.
  std::vector<TParagraph*> AllChains() const;
  void ReportGauge(int value);
  bool GaugeActive() const;
  TWPSpecialTextProperty* ItemForWorkOn(TWPWorkOnOptions options, TWPPagePropertyRange range);
  void SwapBackSilently();

  TComponent* FOwner;
  TParagraph* FFirstPar = nullptr;
  std::unique_ptr<TTextHeader> FHeader;
  std::unique_ptr<TWPHeaderFooterCollection> FHeaderFooter;
  std::unique_ptr<TWPRTFNumberingStyleCollection> FNumberStyles;
  std::vector<TWPWatermarkProperty*> FWatermarks;
  std::unique_ptr<TBitmap> FBitmap;
  std::unique_ptr<TWPUndoStack> FOwnUndoStack;
  uint32_t FSerial = 0;
  bool FPlainMemory = false;
  // Work-on text.
  TWPWorkOnOptions FWorkOnOptions = wpBody;
  TWPPagePropertyRange FWorkOnTextRange = wpraOnAllPages;
  int FWorkOnTextID = 0;
  TWPSpecialTextProperty* FSwappedIn = nullptr;
  TWPSpecialTextProperty* FWorkOnTarget = nullptr;
  TParagraph* FSavedBodyFirst = nullptr;
  TParagraph* FSavedBodyPar = nullptr;
  TLine* FSavedBodyLine = nullptr;
  int FSavedBodyPos = 0;
  // Page count kept by IsLastPage.
  bool FLastPageKnown = false;
  int FLastPage = 0;
  // Font cache.
  std::vector<int32_t> FFontCache;
  int FFontCacheCurrent = 0;
  int FFontCacheCounter = 0;
  std::vector<TGaugeRange> FGauge;
  TSelectionCopy FLastSelection;
  friend class TWPSpecialTextProperty;
  friend class TWPWatermarkProperty;
  friend class TWPHeaderFooterCollection;
};

}  // namespace ampwise
