// TWPSetModeControl, the current-attributes object of the rich-text component: the attribute and
// paragraph at the cursor as plain properties whose setters become changes of the text, and the
// updates that keep the component's toolbar, rulers and attribute events in step with the cursor.
#pragma once

#include <array>
#include <cstdint>

#include "platform/core/Classes.h"
#include "platform/graphics/Graphics.h"
#include "richtext/engine/WpRtfInp.h"
#include "richtext/model/WPDefs.h"

namespace ampwise {

class TWPCustomRichText;
class TWPCustomToolCtrl;
class TWPBasicRulerType;
class TWPRTFNumberingStyle;

// Raised by TWPSetModeControl::ColorToNr when a colour must fit into a palette without room.
AMPWISE_EXCEPTION(EInvalidWPColor, Exception);

// The eight border bytes of a paragraph as GetBorderProp and SetBorderProp hand them over.
using TBorder = TParBorder;

// Reads come from the copies taken at the last update (or, where noted, from the engine at once);
// every setter stores the value in the pending paragraph or attribute, adds its change kind and
// calls ApplyChanges, so that values set between BeginUpdate and EndUpdate are applied as one batch.
// Without an engine every operation does nothing and every getter answers its empty value.
// Published: Style, Alignment, VertAlignment, Color, BKColor, FontName, FontNr, Size, OutlineLevel,
// OutlineStyle, NumberStyle, NumberStart, ExNumberStyle, OutlineMode, ParColor, ParShading,
// IndentLeft, IndentRight, IndentFirst, SpaceBefore, SpaceAfter, SpaceBetween, MultSpaceBetween,
// ParId, StyleName, CellName, CellCommand, CellFormat, TableName, ParProtect, ParKeep, ParKeepNext.
class TWPSetModeControl : public TPersistent {
  AMPWISE_CLASS(TWPSetModeControl)

  // Both copies and the border array zeroed, both updates forced.
  TWPSetModeControl();

  // ---- References the component sets (not owned) ----
  TWPRTFTextInput* Engine() const { return FEngine; }
  void SetEngine(TWPRTFTextInput* value) { FEngine = value; }
  TWPCustomToolCtrl* ToolBar() const { return FToolBar; }
  void SetToolBar(TWPCustomToolCtrl* value) { FToolBar = value; }
  TWPBasicRulerType* Ruler() const { return FRuler; }
  void SetRuler(TWPBasicRulerType* value) { FRuler = value; }
  TWPBasicRulerType* VertRuler() const { return FVertRuler; }
  void SetVertRuler(TWPBasicRulerType* value) { FVertRuler = value; }
  TWPCustomRichText* RichText() const { return FRichText; }
  void SetRichText(TWPCustomRichText* value) { FRichText = value; }

  // ---- Properties ----
  WrtStyle GetStyle() const;
  void SetStyle(WrtStyle value);
  TParAlign GetAlignment() const;
  void SetAlignment(TParAlign value);
  TParVertAlign GetVertAlignment() const;
  void SetVertAlignment(TParVertAlign value);
  // Palette indexes; in 16-colour mode the text colour is the low nibble of the colour byte and the
  // background its high nibble.
  int GetColor() const;
  void SetColor(int value);
  int GetBKColor() const;
  void SetBKColor(int value);
  // Empty for font number 255.
  AnsiString GetFontName() const;
  void SetFontName(const AnsiString& value);
  int GetFontNr() const;
  void SetFontNr(int value);
  // Points; an attribute without a size reads DefaultFontSize.
  int GetSize() const;
  void SetSize(int value);
  int GetOutlineLevel() const;
  void SetOutlineLevel(int value);
  TWPNumberStyle GetOutlineStyle() const;
  void SetOutlineStyle(TWPNumberStyle value);
  int GetNumberStyle() const;
  void SetNumberStyle(int value);
  // The cursor paragraph's restart value. Setting a different value records an undo step and,
  // outside BeginUpdate/EndUpdate, renumbers and repaints.
  int GetNumberStart() const;
  void SetNumberStart(int value);
  TWPRTFNumberingStyle* GetExNumberStyle() const;
  void SetExNumberStyle(TWPRTFNumberingStyle* value);
  bool GetOutlineMode() const;
  void SetOutlineMode(bool value);
  int GetParColor() const;
  void SetParColor(int value);
  int GetParShading() const;
  void SetParShading(int value);
  // Twips, kept in 16 bits.
  int GetIndentLeft() const;
  void SetIndentLeft(int value);
  int GetIndentRight() const;
  void SetIndentRight(int value);
  int GetIndentFirst() const;
  void SetIndentFirst(int value);
  int GetSpaceBefore() const;
  void SetSpaceBefore(int value);
  int GetSpaceAfter() const;
  void SetSpaceAfter(int value);
  int GetSpaceBetween() const;
  void SetSpaceBetween(int value);
  bool GetMultSpaceBetween() const;
  void SetMultSpaceBetween(bool value);
  int GetParId() const;
  void SetParId(int value);
  // Empty for a paragraph without style; setting an empty name removes the style.
  AnsiString GetStyleName() const;
  void SetStyleName(const AnsiString& value);
  // The cursor cell's values: empty (0) outside tables, where the setters of the table name does
  // nothing; the cell setters act on the selected cells at once.
  AnsiString GetCellName() const;
  void SetCellName(const AnsiString& value);
  AnsiString GetCellCommand() const;
  void SetCellCommand(const AnsiString& value);
  int GetCellFormat() const;
  void SetCellFormat(int value);
  AnsiString GetTableName() const;
  void SetTableName(const AnsiString& value);
  bool GetParProtect() const;
  // Applied with the engine's protection switched off, so a protected paragraph can be freed.
  void SetParProtect(bool value);
  bool GetParKeep() const;
  void SetParKeep(bool value);
  bool GetParKeepNext() const;
  void SetParKeepNext(bool value);

  // ---- Character styles ----
  void AddStyle(WrtStyle value);
  void DeleteStyle(WrtStyle value);
  // The four font styles as their character styles, replacing the standard styles.
  void SetFontStyle(TFontStyles value);
  void IncSize(int amount);
  void DecSize(int amount);
  void SetFontCharset(const AnsiString& name, int charset);
  // The colour table entry of a palette index.
  TColor NrToColor(int index) const;
  // The palette index of a colour; a colour without a near entry takes a free one. With a full
  // palette: EInvalidWPColor "All colors in palette in use" when mustFit, else the nearest entry.
  int ColorToNr(TColor color, bool mustFit);

  // ---- Paragraph operations ----
  void HidePar(bool hide);
  void SetNoWordWrapInPar(bool noWrap);
  void IncOutlineLevel();
  void DecOutlineLevel();
  // Adds (or finds) the numbering style and makes it the pending one; an indent of 0 takes the
  // document's default numbering indent as a positive value. The style's number.
  int SetNumberStyle(const AnsiString& textB, AnsiString textA, AnsiString font, TWPNumberStyle style, int indent);
  // The number of an equal style of group 0, level 0, or of a new one; nothing is pending.
  int AddNumberStyle(TWPNumberStyle style, const AnsiString& textB, AnsiString textA, AnsiString font, int indent);
  TWPRTFNumberingStyle* GetNumberStyle(int number) const;
  // The outline style of group 1 at that level (clamped to 1..9), added when missing.
  TWPRTFNumberingStyle* GetOutlineStyles(int level) const;

  // ---- Borders ----
  // The current paragraph's border bytes (a view into the copy taken at the last update).
  TBorder* GetBorderProp();
  void SetBorderProp(const TBorder* value);
  TBorderType GetLineStyle() const;
  void SetLineStyle(TBorderType value);
  int GetLineWidth() const;
  void SetLineWidth(int value);
  bool GetLineVisible(TWPBrdLine side);
  void SetLineVisible(TWPBrdLine side, bool visible);
  int GetLineColor(TWPBrdLine side);
  void SetLineColor(TWPBrdLine side, int color);
  void SetCellBorders(TThreeState left, TThreeState top, TThreeState right, TThreeState bottom, TThreeState inner);

  // ---- Tabs (positions in twips; entries counted from 1) ----
  int GetTabCount();
  // 0 outside 1..GetTabCount.
  int GetTabPosition(int i);
  // tkAll outside 1..GetTabCount.
  TTabKind GetTabKind(int i);
  void AddTab(int position, TTabKind kind);
  void DeleteTab(int position, TTabKind kind);
  void ClearAllTabs();

  // ---- Tables ----
  void SetTableLeftRight(int left, int right);
  bool MergeTable(const AnsiString& name, int left, int right);
  // The cursor cell's table's left and right and true; 0, 0 and false outside tables.
  bool GetTableLeftRight(int& left, int& right) const;
  // Gives every cell of the cursor's row that has a top border a bottom border too; then, when
  // another table row follows, inserts an empty paragraph after the row and puts the cursor there.
  // False outside tables and when the row is the table's last.
  bool SplitTable();

  // ---- Whole text ----
  // For every paragraph whose style number is styleNr (every one for styleNr < 0): removes the
  // formatting styles and the colours of its characters and clears its paragraph formatting; sets
  // the font and size when they are 0 or above. The kinds of special characters (objects, fields,
  // links, footnotes, bookmarks, hidden and protected text, code) and their references stay. All
  // paragraphs are marked for reformatting; nothing is repainted.
  void ClearAttributes(int font, int size, int styleNr);

  // ---- Updating ----
  void BeginUpdate();
  // Never below 0; at 0 the pending changes are applied.
  void EndUpdate();
  int UpdateCount() const { return FUpdateCount; }
  void ApplyChanges();
  // The engine's position-change hook: takes the given paragraph and attribute as the current ones.
  void QuickUpdate(TParagraph* par, TAttr* attr);
  void ParagraphUpdate(TObject* sender);
  void CharUpdate(TObject* sender);
  // The next ParagraphUpdate and/or CharUpdate run even when nothing seems to have changed.
  void ForceUpdate(bool chars, bool paragraphs);
  // Another TWPSetModeControl: its values copied as one batch.
  void Assign(const TPersistent* source) override;

  // Whether text was marked at the last edit-state report of the component.
  bool SelectionMarked = false;

  // The copies taken at the last updates.
  const TAttr& CurrentAttr() const { return FCurrentAttr; }
  const TParagraph& CurrentPar() const { return FCurrentPar; }

private:
  TTextHeader* Header() const;
  // Adds the change kind and applies.
  void ParChange(TWPChangeParOneTyp change);
  void CharChange(TOneAttrWhat change);
  void SetParBit(TOneParProp bit, bool on);
  void UpdateBorderArray();
  void UpdateTabArray();
  bool Uses256Colors() const;
  // An engine with a cursor paragraph and a component that is not being destroyed.
  bool ComponentReady() const;
  // The cursor paragraph when it is a table cell, else nil.
  TParagraph* CursorCell() const;

  TAttr FCurrentAttr;
  TParagraph FCurrentPar;
  TParagraph* FLastTablePar = nullptr;
  int FUpdateCount = 0;
  TWPExtParOptions FBorderArray;
  TAttr FPendingAttr;
  TParagraph FPendingPar;
  TWPChangeParTyp FParChanges;
  TAttrWhat FCharChanges;
  bool FBorderArrayValid = false;
  std::array<int, WPTabCount> FTabArray{};
  int FTabCount = 0;
  bool FTabArrayValid = false;
  bool FParUpdateForced = true;
  bool FCharUpdateForced = true;
  bool FWasInTable = false;
  TWPRTFTextInput* FEngine = nullptr;
  TWPCustomToolCtrl* FToolBar = nullptr;
  TWPBasicRulerType* FRuler = nullptr;
  TWPBasicRulerType* FVertRuler = nullptr;
  TWPCustomRichText* FRichText = nullptr;
  uint64_t FTabSelection = 0;
};

}  // namespace ampwise
