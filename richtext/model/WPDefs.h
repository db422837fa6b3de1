// Declarations every layer of the rich-text library shares: enumerations and sets, the document
// records (paragraph, storage line, character attribute, table cell), small classes, the global
// settings, the document header TTextHeader, the special-text attributes and the message table.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string_view>

#include "platform/core/AnsiString.h"
#include "platform/core/Classes.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Lists.h"
#include "platform/core/Sets.h"
#include "platform/graphics/Graphics.h"
#include "platform/graphics/Types.h"

namespace ampwise {

class TCanvas;
class TStream;
class TWPObjectBase;
struct TWPListItem;

// ---------------------------------------------------------------------------------------------
// Enumerations and sets (a set has bit n for the member of ordinal n).

enum TOneWrtStyle : uint8_t { afsBold, afsItalic, afsHyperLink, afsSuper, afsSub, afsProtected, afsIsFootnote, afsIsInsertpoint, afsAutomatic, afsUnderline, afsStrikeOut, afsHidden, afsIsRTFCode, afsDelete, afsUserdefined, afsBookmark, afsMisSpelled, afsIsObject, afsHyphen, afsWasChecked, afsHotStyle, afsParStyleBold, afsParStyleItalic, afsParStyleUnderline, afsParStyleFont, afsParStyleSize, afsParStyleColor, afsParStyleBGColor, afsDBCSOne, afsDBCSTwo, afsCaps, afsSmallCaps };
using WrtStyle = TSet<TOneWrtStyle, uint32_t>;
enum TOneParProp : uint8_t { paprNewPage, parIsProtected, paprMustReformat, paprMultSpacing, paprApplyJustified, paprIsSelected, paprKeep, paprKeepN, paprNoWordWrap, paprIsRightPar, paprIsLeftPar, paprIsTable, paprIsOutline, paprIgnoreParagraphLines, paprPreformat, paprHasFields, paprIsMergeCommandStart, paprIsMergeCommandEnd, paprHidden, paprWasProcessed, paprHasDescription, paprIsHeader, paprDeleted, paprHasGraphics, paprVertAlCenter, paprVertAlBottom, paprHasEditCtrls, paprNoRTF, papxHidden, papxCollapsed, paprHasBookmark, paprContextualSpace };
using TParProp = TSet<TOneParProp, uint32_t>;
enum TOneBorderType : uint8_t { BlEnabled, BlFinish, BlTop, BLBottom, BlLeft, BlRight, BLBox, BLDouble, BLDot, BLHair, BLBar, BlInnerEdge, BlOuterEdge, BlCenter, BlTabLines };
using TBorderType = TSet<TOneBorderType, uint16_t>;
enum TParAlign : uint8_t { paralLeft, paralCenter, paralRight, paralBlock };
enum TParVertAlign : uint8_t { paralVertTop, paralVertCenter, paralVertBottom };
enum TThreeState : uint8_t { tsIgnore, tsTRUE, tsFALSE };
enum TTabKind : uint8_t { tkLeft, tkRight, tkCenter, tkDecimal, tkAll };
enum TWPStyleElementPar : uint8_t { wpseIndentLeft, wpseIndentRight, wpseIndentFirst, wpseSpaceBefore, wpseMultSpaceBetween, wpseSpaceBetween, wpseSpaceAfter, wpseBrdLines, wpseBrdWidth, wpseBrdColor, wpseAlign, wpseColor, wpseShading, wpseTabs, wpseNumber, wpseNumberLevel, wpseIsOutline, wpseBorderSpacing, wpseKeepTogether, wpseKeepNext };
using TWPStyleElementsPar = TSet<TWPStyleElementPar, uint32_t>;
enum TWPStyleElementChar : uint8_t { wpseFontBold, wpseFontItalic, wpseFontUnderline, wpseFontFont, wpseFontSize, wpseFontColor, wpseFontBGColor };
using TWPStyleElementsChar = TSet<TWPStyleElementChar, uint8_t>;
enum TWPStyleElementExtra : uint8_t { wpseIgnored, wpseDisplay, wpseIsDefault, wpseBackgroundImage };
using TWPStyleElementsExtra = TSet<TWPStyleElementExtra, uint8_t>;
enum TWPExtraStyleDisplayTypes : uint8_t { wpstBlock, wpstInline, wpstList, wpstNone };
enum TWPPagePropertyRange : uint8_t { wpraOnAllPages, wpraOnOddPages, wpraOnEvenPages, wpraOnFirstPage, wpraOnLastPage, wpraNotOnFirstAndLastPages, wpraNamed, wpraIgnored };
enum TWPPagePropertyKind : uint8_t { wpIsHeader, wpIsFooter };
enum TWPWorkOnOptions : uint8_t { wpBody, wpHeader, wpFooter };
enum TWPMemoryFormat : uint8_t { fmRichText, fmPlainText };
enum TWPScreenResMode : uint8_t { rmNormal, rm1440 };
enum TWPUnit : uint8_t { UnitCm, UnitIn, UnitPt, UnitPix };
enum TWPEditUnit : uint8_t { euTwips, euInch, euCm, euPt, euPercent, euMultiple, euStandard };
enum TWPPageSettings : uint8_t { wp_Custom, wp_Letter, wp_Legal, wp_Executive, wp_DinA3, wp_DinA4, wp_DinA5, wp_DinA6 };
enum TOneStoreOption : uint8_t { soNoColorTableInRTF, soNoPageFormatInRTF, soHardLineBreaks, soNoNULLChar, soNoNumberCompatibilityText, soOnlyNumberCompatibilityText, soSimpleNumberCompatibilityText, soNoOutlineStyleTable, soOldStyleOutlineStyleTable, soNoHeaderText, soNoFooterText, soWordwrapInformation, soPagebreakInformation, soNewParInTableCell, soNoShadingInformation, soNoStyleTable, soAllStylesInCollection, soANSIFormfeedCode, soWordHyperLinkFormat, soNoRTFVariables, soDontRenameToBAKFile, soDontDeleteBAKFile, soWriteObjectsAsRTFBinary };
using TStoreOptions = TSet<TOneStoreOption, uint32_t>;
enum TOneHTMLStoreOption : uint8_t { soOnlyHTMLBody, soNoBasefontTag, soAllFontInformation, soNoSPANBackgroundColor, soOnlyFieldTags };
using THTMLStoreOptions = TSet<TOneHTMLStoreOption, uint8_t>;
enum TOneLoadOption : uint8_t { loIgnoreDefaultTabstop, loIgnorePageSize, loIgnoreHeaderFooter, loDontAddRTFVariables, loIgnorePageMargins, loIgnoreOutlineStyles, loIgnoreFonts, loIgnoreFontSize, soIgnoreWordwrapInformation, loIgnoreColorTable, loPrintHeaderFooterParameter, loApplyParagraphStylesAfterReading, loAddReadParagraphStyles, loDontAddReadParagraphStyleNames, loOverwriteParagraphStyleAttr, loDontLockAttrDifferentToStyle, loANSIFormfeedCode, loOnlyListText };
using TLoadOptions = TSet<TOneLoadOption, uint32_t>;
enum TProtectProps : uint8_t { ppProtected, ppHidden, ppIsInsertpoint, ppAutomatic, ppIsInvisible, ppParProtected, ppProtectSelectedTextToo, ppDontCopyProtectedAttribute, ppDontUseAttrOfProtected, ppNoEditAfterProtection, ppInsertBetweenProtectedPar, ppAllowEditAtTextEnd, ppAllExceptForEditFields };
using TProtectProp = TSet<TProtectProps, uint16_t>;
enum TParPropsOption : uint8_t { ppoEnabled, ppoIndentfirst, ppoIndentleft, ppoIndentright, ppoSpacebefore, ppoSpaceafter, ppoSpacebetween, ppoMultSpacing, ppoBorderType, ppoTabs, ppoNewPage, ppoColor, ppoShading, ppoAlign, ppoAttr, ppoTabsList, ppoParProtected, ppoParID, ppoCellAlign };
using TParPropsOptions = TSet<TParPropsOption, uint32_t>;
enum TWPUndoType : uint8_t { wpuNone, wpuReplacePar, wpuReplaceParText, wpuSetParIndent, wpuSetParSpacing, wpuSetParStyle, wpuSetParAlignment, wpuSetParBorder, wpuSetParTabs, wpuDeletePar, wpuInsertPar, wpuSetParProps, wpuSetCellData, wpuSetTableData, wpuReLoadText, wpuSetObjectBounds, wpuSetObjectPosMode, wpuSetStyleCollection, wpuSetMargin, wpuSetAttr };
enum TWPUndoKind : uint8_t { wputNone, wputAny, wputInput, wputDeleteText, wputChangeAttributes, wputChangeIndent, wputChangeSpacing, wputChangeAlignment, wputChangeTabs, wputChangeBorder, wputDeleteSelection, wputDragAndDrop, wputPaste, wputInsertObject, wputChangeObject, wputDeleteObject, wputChangeTable, wputChangeStyleSheet, wputRedo, wputMargin };
enum TWPChangeParOneTyp : uint8_t { wpchIndentLeft, wpchIndentRight, wpchIndentFirst, wpchSpaceBefore, wpchMultSpaceBetween, wpchSpaceBetween, wpchSpaceAfter, wpchBrdLines, wpchBrdLinesVisible, wpchBrdWidth, wpchBrdStyle, wpchAlign, wpchVertAlign, wpchColor, wpchShading, wpchTabs, wpchNumber, wpchNumberLevel, wpchIncNumberLevel, wpchDecNumberLevel, wpchSetOutline, wpchDelOutline, wpchParID, wpchHide, wpchUnHide, wpchParWW, wpchParKeep, wpchParKeepN, wpchParProtected, wpchStyleNr, wpchBorderSpace };
using TWPChangeParTyp = TSet<TWPChangeParOneTyp, uint32_t>;
enum TWPOnePaintMode : uint8_t { prIntersectClip, prOnlyPaintLine, prIgnoreFitToWindow, prIgnoreZooming, prNoCursor, prNoScrolling, prTransparent, prHideAutoNewPage, prHideManualPage, prShowHidden, prWait, prIgnoreLeftOffset, prIgnoreSelections, prIgnoreHyperlinks, prIgnoreHeight, prIgnoreDefaultBKColor, prWhiteIsTransparent, prHideHalfLines, prUsePageBreaks, prIgnoreBKColor, prOneLineOnly, prLimitHorz, prDontChangeClipping, prIgnoreParagraphFormat, prUsePaper, prAllTransparent,
                                  // text under 4 device pixels high painted as blocks (page thumbnails)
                                  prDrawSmallAsBlock };
using WPPaintMode = TSet<TWPOnePaintMode, uint32_t>;
enum TWPViewOption : uint8_t { wpUseDoubleBuffer, wpGrayTables, wpShowGridlines, wpShowCR, wpShowNL, wpShowSPC, wpShowHardSPC, wpShowTAB, wpHideObjectFrame, wpShowObjectAnchors, wpShowBookmarkCodes, wpShowEmbeddedCodes, wpShowReferenceObjects, wpShowInvisibleText, wpShowPageNRinGap, wpDrawFineUnderlines, wpCenterLinesVertically, wpUseAbsoluteFontHeight, wpDontGrayHeaderFooterInLayout, wpThinObjectFrames, wpNoTransparentFloatingObjects, wpNoEndOfDocumentLine, wpHideSelection, wpDontIgnoreTabsInRightMargin, wpUseWatermark };
using TWPViewOptions = TSet<TWPViewOption, uint32_t>;
enum TWPEditOption : uint8_t { wpTableResizing, wpTableOneCellResizing, wpTableColumnResizing, wpObjectMoving, wpObjectResizingWidth, wpObjectResizingHeight, wpObjectResizingKeepRatio, wpObjectSelecting, wpObjectDeletion, wpFieldObjectsAsGraphicObjects, wpSpreadsheetCursorMovement, wpAutoInsertRow, wpNoEditOutsideTable, wpActivateUndo, wpActivateUndoHotkey, wpActivateRedo, wpActivateRedoHotkey, wpAlwaysInsert, wpDeactivateCharsetSwitching, wpMoveCPOnPageUpDown, wpAutoDetectHyperlinks, wpNoHorzScrolling, wpNoVertScrolling, wpDontJoinParsWithDifferentStyles, wpNoAutomaticHangingBulletsAndNumbers, wpMDIDragAndDrop, wpDontDeleteExtraSpace, wpUseHyphenation, wpStreamUndoOperation };
using TWPEditOptions = TSet<TWPEditOption, uint32_t>;
enum TWPEditBoxMode : uint8_t { wpemLimitTextHeight, wpemLimitTextWidth, wpemAutoSizeWidth, wpemAutoSizeHeight, wpemCheckCursorMovement, wpemCheckTextFlow };
using TWPEditBoxModes = TSet<TWPEditBoxMode, uint8_t>;
enum TWPPrintOption : uint8_t { wpIgnoreBorders, wpIgnoreShading, wpIgnoreText, wpIgnoreGraphics, wpDoNotChangePrinterDefaults, wpDontPrintWatermark, wpDontReadPapernamesFromPrinter };
using TWPPrintOptions = TSet<TWPPrintOption, uint8_t>;
enum TWPPrintHeaderFooter : uint8_t { wprNever, wprOnAllPages, wprNotOnFirstPage, wprOnlyOnFirstPage };
enum TWPPrintMode : uint8_t { wpPrintCalc, wpNormalPrint, wpFastPrintInit, wpFastPrint, wpFastPrintExit };
enum TWPPrintPageMode : uint8_t { ppmUseBorders, ppmPrintFrame, ppmStretchWidth, ppmStretchHeight, ppmIgnoreSelection, ppmDrawSmallAsBlock, ppmUseEvents, ppmInternPrintPageOnly };
using TPrintPageMode = TSet<TWPPrintPageMode, uint8_t>;
enum TWPLayoutMode : uint8_t { wplayNormal, wplayPageGap, wplayLayout, wplayFullLayout, wplayShowManualPageBreaks };
enum TWPLayoutMargin : uint8_t { wpmaTop, wpmaBottom, wpmaLeft, wpmaRight, wpmaHeader, wpmaFooter, wpmaPageGap, wpmaDrawFrame, wpmaOnlyManualPBreaks };
using TWPLayoutMargins = TSet<TWPLayoutMargin, uint16_t>;
enum TWPAutoZoom : uint8_t { wpAutoZoomOff, wpAutoZoomWidth, wpAutoZoomFullPage };
enum TWPStatusItemCont : uint8_t { stGauge, stHelp, stIndex, stOutline, stStatus, stInsert, stCaps, stNum, stXPos, stYPos, stDate, stTime, stPage, stLine, stChanged, stFont, stStyle, stUnit, stTxtFmt, stName, stFileName, stPathName, stString };
enum TWPError : uint8_t { wpeMemoryCorrupt, wpeOutOfMemory, wpeTooManyTabs };
enum ecErrCode : uint8_t { ecOK, ecUserBreak, ecInvalidFile, ecInternError, ecNoChangeAllowed, ecEndOfFile, ecWrongArgument };
enum TWPMoveMode : uint8_t { wpmLStart, wpmLEnd, wpmPagUp, wpmPagDown, wpmHome, wpmEnd, wpmCLeft, wpmCRight, wpmCUp, wpmCDown, wpmWLeft, wpmWRight, wpmTopLine, wpmBottomLine, wpmEndOfSelection, wpmStartOfSelection, wpmFieldStart, wpmFieldEnd };
enum TWPNumberStyle : uint8_t { wp_none, wp_bullet, wp_lg_a, wp_a, wp_lg_i, wp_i, wp_1 };
enum TParNumStyle : uint8_t { pnsFinish, pnsNone, pnsBullet, pnsDigit, pnsLgLetter, pnsLetter, pnsLgRoman, pnsRoman };
enum TDataType : uint8_t { dtChar, dtObject, dtFootnote };
enum TPicAlign : uint8_t { oalBase, oalBottom, oalTop, oalMiddle };
enum TWPTextEffect : uint8_t { wpeffNone, wpeffPopup, wpeffOutline };
enum TWPControlCodeType : uint8_t { wpctBookmarkStart, wpctBookmarkEnd, wpctGraphic };
enum TWPLoadFormat : uint8_t { AutomaticFormat, LastFormat, FormatRTF, FormatANSI, FormatHTML };
enum TWPSetOneCellProp : uint8_t { wpscSetName, wpscSetCom, wpscSetFormat };
using TWPSetCellProp = TSet<TWPSetOneCellProp, uint8_t>;
enum TWPDBCSOneMode : uint8_t { wpdb_Enabled, wpdb_OnlyNotANSIChar, wpdb_CalcCharWidth, wpdb_NoWordWrapAtSpace };
using TWPDBCSMode = TSet<TWPDBCSOneMode, uint8_t>;
enum TDoRefresh : uint8_t { refreshNone, refreshSomeLin, refreshPar, refreshAll };
enum TOneWhatToChange : uint8_t { wtcFont, wtcSize, wtcColor, wtcBKColor, wtcStyle, wtcAddStyle, wtcSubStyle };
using TWhatToChange = TSet<TOneWhatToChange, uint8_t>;
enum TOneAttrWhat : uint8_t { awFontNr, awFontSize, awFontIncSize, awFontDecSize, awFontColor, awFontBKColor, awFontStyleAdd, awFontStyleReplace, awFontStyleReplaceNormal, awSetStandardFontStyle, awFontStyleSub, awWidth, awHeight };
using TAttrWhat = TSet<TOneAttrWhat, uint16_t>;
enum TOneLinState : uint8_t { listMustPaint, listAutoNewPage, listHypenate, listHasObjects, listHasWindows, listPreformatted, listIsSelected, listIsInverted, listWasProcessed, listHasHotStyle, listWasChanged, listTemporaryHidden };
using TLinState = TSet<TOneLinState, uint16_t>;
enum TWPInsertPointOption : uint8_t { wpppStart, wpppEnd, wpppEditor, wpppOneLine, wpppOnePar, wpppMaxLength, wpppInteger, wpppFloat, wpppDate, wpppCurrency, wpppLowerCase, wpppUpperCase, wpppCustomCheck, wpppNoCharAttrChange, wpppNoParAttrChange, wpppNoEmbeddedTags };
using TWPInsertPointOptions = TSet<TWPInsertPointOption, uint16_t>;
enum TOneSpellCheckResult : uint8_t { spIgnored, spMisSpelled, spHyphenate };
using TSpellCheckResult = TSet<TOneSpellCheckResult, uint8_t>;
enum TWPStartSpellcheckMode : uint8_t { wpStartSpellCheck, wpStartThesuarus, wpStartSpellAsYouGo, wpStopSpellAsYouGo };
enum TWPMailMergeContinueOption : uint8_t { mmStopNow, mmMergeTrim, mmIgnoreNewParAttr, mmIgnoreAllNewParAttr, mmMergeAsRTF, mmMergeAsHTML, mmSkipSpacesBehind, mmInsertObject, mmDeleteEmptyParagraph, mmDeleteUntilFieldEnd, mmNoChange };
using TWPMailMergeContinueOptions = TSet<TWPMailMergeContinueOption, uint16_t>;
enum TStoreHTMLComment : uint8_t { shcFootnote, shcHiddenFootnote, shcField, shcOFF };
enum TWPHTMLCreateImages : uint8_t { wpciDontCreateImages, wpciCreateImages, wpciCreateImageEvent };
enum TWPWriteBitmapMode : uint8_t { wbmBMPFile, wbmWBitmap, wbmDIBBitmap };
enum TWPObjectWriteRTFModeGlobal : uint8_t { wobDependingOnObject, wobStandard, wobRTF, wobStandardAndRTF };
enum TWPRTFEngineOption : uint8_t { wpAutoContinueAllNumbering };
using TWPRTFEngineOptions = TSet<TWPRTFEngineOption, uint8_t>;
enum TWPVersion2CompModeItem : uint8_t { wp2NoAutoIndentTabs };
using TWPVersion2CompMode = TSet<TWPVersion2CompModeItem, uint8_t>;
enum TWPBrdColorDefChangedItem : uint8_t { wpbrcColor, wpbrcVisible };
using TWPBrdColorDefChanged = TSet<TWPBrdColorDefChangedItem, uint8_t>;
enum TWPBrdLine : uint8_t { brdLeft, brdRight, brdTop, brdBottom };
enum TWpSelNr : uint8_t { wptNone, wptName, wptSize, wptColor, wptBkColor, wptTyp, wptIconSel, wptIconDeSel, wptPage, wptParagraph, wptParColor, wptParAlign, wptStyleNames };
enum TWpTbIcon : uint8_t { SelNormal, SelBold, SelItalic, SelUnder, SelHyperLink, SelStrikeOut, SelSuper, SelSub, SelHidden, SelProtected, SelRTFCode, SelLeft, SelRight, SelBlock, SelCenter };
using TwpTbIcons = TSet<TWpTbIcon, uint16_t>;
enum TWpTbIcon2 : uint8_t { SelExit, SelNew, SelOpen, SelSave, SelClose, SelPrint, SelPrintSetup, SelFitWidth, SelFitHeight, SelZoomIn, SelZoomOut, SelNextPage, SelPriorPage };
using TwpTbIcons2 = TSet<TWpTbIcon2, uint16_t>;
enum TWPTbIcon3 : uint8_t { SelToStart, SelNext, SelPrev, SelToEnd, SelEdit, SelAdd, SelDel, SelCancel, SelPost };
using TwpTbIcons3 = TSet<TWPTbIcon3, uint16_t>;
enum TWPTbIcon4 : uint8_t { SelUndo, SelRedo, SelDeleteText, SelCopy, SelCut, SelPaste, SelSelAll, SelHideSel, SelFind, SelReplace, SelSpellCheck };
using TwpTbIcons4 = TSet<TWPTbIcon4, uint16_t>;
enum TWPTbIcon5 : uint8_t { SelCreateTable, SelSelRow, SelInsRow, SelDelRow, SelInsCol, SelDelCol, SelSelCol, SelSplitCell, SelCombineCell, SelBAllOff, SelBAllOn, SelBInner, SelBOuter, SelBLeft, SelBRight, SelBTop, SelBBottom };
using TwpTbIcons5 = TSet<TWPTbIcon5, uint32_t>;
enum TWPTbIcon6 : uint8_t { SelBullets, SelNumbers, SelNextLevel, SelPriorLevel, SelParProtect, SelParKeep };
using TwpTbIcons6 = TSet<TWPTbIcon6, uint8_t>;
enum TWpTbListbox : uint8_t { SelFontName, SelFontSize, SelFontColor, SelBackgroundColor, SelStyle, SelParColor };
using TwpTbListboxen = TSet<TWpTbListbox, uint8_t>;
enum TTextObjType : uint8_t { wpotChar, wpotPar, wpotPage, wpotCode };
enum TTextObjCodes : uint8_t { wpcoNone, wpcoBookMark, wpcoCommand, wpcoReference, wpcoRTFCode, wpcoHTMLCode, wpcoMargins };
enum TTextObjWrap : uint8_t { wpwrAutomatic, wpwrLeft, wpwrRight, wpwrNone };

// Numbered texts of the message table FWPVCLStrings.
enum TWPVCLString : uint8_t {
  meDefaultUnit_INCH_or_CM,
  meUnitInch,
  meUnitCm,
  meDecimalSeperator,
  meDefaultCharSet,
  meFilterRTF,
  meFilterHTML,
  meFilterTXT,
  meFilterXML,
  meFilterCSS,
  meFilterALL,
  meFilter,
  meUserCancel,
  meReady,
  meReading,
  meWriting,
  meFormatA,
  meFormatB,
  meClearMemory,
  meNoSelection,
  meRichText,
  mePlainText,
  meSysError,
  meClearTabs,
  meObjGraphicFilter,
  meObjGraphicFilterExt,
  meObjTextFilter,
  meObjNotSupported,
  meObjGraphicNotLinked,
  meObjDelete,
  meObjInsert,
  meSaveChangedText,
  meClearChangedText,
  meCannotRenameFile,
  meErrorWriteToFile,
  meErrorReadingFile,
  meRecursiveToolbarUsage,
  meWrongScreenmode,
  meTextNotFound,
  meUndefinedInsertpoint,
  meNotSupportedProperty,
  meUseOnlyBitmaps,
  meWrongUsageOfFastAppend,
  mePaletteCompletelyUsed,
  meWriterClassNotFound,
  meReaderClassNotFound,
  meWrongArgumentError,
  meIOClassError,
  meNotSupportedError,
  meutNone,
  meutAny,
  meutInput,
  meutDeleteText,
  meutChangeAttributes,
  meutChangeIndent,
  meutChangeSpacing,
  meutChangeAlignment,
  meutChangeTabs,
  meutChangeBorder,
  meutDeleteSelection,
  meutDragAndDrop,
  meutPaste,
  meutChangeTable,
  meutChangeGraphic,
  meutChangeCode,
  meutUpdateStyle,
  meutChangeTemplate,
  meutInsertBookmark,
  meutInsertHyperlink,
  meutInsertField,
  meDiaAlLeft,
  meDiaAlCenter,
  meDiaAlRight,
  meDiaAlJustified,
  meDiaYes,
  meDiaNo,
  meTkLeft,
  meTkCenter,
  meTkRight,
  meTkDecimal,
  meSpacingMultiple,
  meSpacingAtLeast,
  meSpacingExact,
  mePaperCustom,
  meWrongFormat,
  meReportTemplateErr
};

constexpr int WPVCLStringCount = 86;

// ---------------------------------------------------------------------------------------------
// Length unit: twips, 1440 per inch and 566.929 per centimetre. Integer results round halves to even.

constexpr double WPTwipsPerCm = 566.929;
int WPCentimeterToTwips(double cm);
int WPInchToTwips(double inch);
int WPCentimeterToPixel(double cm, int pixelsPerInch);
int WPInchToPixel(double inch, int pixelsPerInch);
double WPTwipsToCentimeter(int twips);
double WPTwipsToInch(int twips);

inline int WPMax(int a, int b) { return a > b ? a : b; }
inline int WPMin(int a, int b) { return a < b ? a : b; }

// ---------------------------------------------------------------------------------------------
// Document records. They are plain structs that the document allocates zero-filled and never
// moves; none is ever read or written as bytes. The field widths are limits of the format.

// One character's attribute (and a paragraph's end attribute).
struct TAttr {
  WrtStyle Style;
  uint32_t Reference = 0;  // item number of an object, insert point or footnote character; 0 = none
  uint16_t Width = 0;      // measurement caches, never compared
  uint16_t Base = 0;
  uint16_t Height = 0;
  // 256-colour mode: text colour palette index; 16-colour mode: low nibble text, high nibble background.
  uint8_t Color = 0;
  uint8_t Background = 0;  // background palette index (256-colour mode only)
  uint8_t Font = 0;        // index into the header's font table
  uint8_t Size = 0;        // points; 0 = not set
};

// Equality of two attributes for output: style, colours, font and size; the cached sizes never count.
bool WPSameAttrForOutput(const TAttr& a, const TAttr& b);

// A storage line: part of a paragraph's text with one attribute per character slot.
struct TLine {
  TLine* Next = nullptr;
  TLine* Prev = nullptr;
  TAttr* Attrs = nullptr;  // Capacity entries; nil in plain memory format
  char* Chars = nullptr;   // Capacity bytes, zero-terminated at Length
  int32_t Top = 0;         // layout units
  uint16_t Length = 0;
  uint16_t Height = 0;
  uint16_t Base = 0;
  uint16_t JustifyFirst = 0;  // first stretchable blank
  uint16_t JustifyExtra = 0;  // extra width per blank
  uint16_t JustifyRest = 0;   // remaining width
  uint16_t Capacity = 0;
  uint16_t Page = 0;          // from 0
  uint16_t LayoutValues[4] = {};  // owned by line breaking and pagination
  TLinState State;
  // A long text's records lie in its large blocks (WPLineBlocks.h); delete tells them apart.
  static void operator delete(void* record) noexcept;
};

// Largest line capacity: Length is below Capacity and both are 16 bits.
constexpr int WPMaxLineCapacity = 65535;
// Most characters one line takes: NewLine gives n + 4 slots.
constexpr int WPMaxLineChars = WPMaxLineCapacity - 4;

// The eight border bytes of a paragraph (and of a property bundle).
struct TParBorder {
  TBorderType Lines;
  uint8_t Width = 0;
  uint8_t Colors[4] = {};  // palette indices (16-colour mode: two sides per byte)
  uint8_t Spacing = 0;     // points; RTF writes it as twips (\brsp = x 20, \trgaph = x 10)
};

// Definition of a table cell.
// Cells merged down a column: the first of them, and each one merged into the cell above.
enum TWPCellVertMerge : uint8_t { wpcvmNone, wpcvmFirst, wpcvmMerged };

struct TWPCell {
  uint8_t Width = 0;       // share of the row in 1/255
  uint8_t Start = 0;       // left edge inside the row in 1/255
  uint8_t MergeCount = 0;  // right neighbours merged into the cell
  uint8_t Reserved4 = 0;   // copied, not interpreted
  uint32_t Format = 0;
  uint32_t Values[2] = {};  // results of table calculation
  uint8_t Reserved9 = 0;   // copied, not interpreted
  uint32_t TableNr = 0;    // item of the table list
  int32_t RightEdge = 0;   // written by line breaking
  int32_t LeftEdge = 0;
  uint32_t Value = 0;      // copied, not interpreted
  AnsiString Name;
  AnsiString Command;
  // Room between the cell's left (right) edge and its text, twips, measured from the inside of the
  // border line on that side; -1 where none was given (the engine's own inner margin applies).
  int16_t PaddingLeft = -1;
  int16_t PaddingRight = -1;
  TWPCellVertMerge VertMerge = wpcvmNone;
};

class TParObject;

struct TParagraph {
  int16_t IndentFirst = 0;  // twips, added to IndentLeft for the first line
  int16_t IndentLeft = 0;
  int16_t IndentRight = 0;
  int16_t SpaceBefore = 0;
  int16_t SpaceAfter = 0;
  int16_t SpaceBetween = 0;  // a multiple with paprMultSpacing
  int16_t NumberStyle = 0;   // 0 = not numbered
  int16_t NumberStart = 0;   // 1 or more restarts the count there
  uint8_t NumberLevel = 0;   // 0 none, 1-9 level inside an outline group
  uint8_t Color = 0;         // background palette index, 0 = none
  uint8_t Shading = 0;       // 0-100; 0 means 100 where compared or copied
  uint8_t Align = 0;         // TParAlign
  int32_t StyleNr = 0;       // 1-based into the style names; 0 = none
  int32_t ParID = 0;
  uint64_t TabBits = 0;      // bit n: tab stop n of the header's table applies
  TParBorder Border;
  TParProp Prop;
  TLine* FirstLine = nullptr;  // never nil while in a document
  TParagraph* Next = nullptr;
  TParagraph* Prev = nullptr;
  TWPStyleElementsPar StyleElements;
  int32_t OutlineLevel = 0;
  uint32_t SerialID = 0;
  uint16_t NumberValue = 0;
  TParObject* Objects = nullptr;  // owned list
  TWPCell* Cell = nullptr;        // owned; nil outside a table
  TAttr EndAttr;
  int32_t Index = 0;              // position in the chain from 0
  // Nonzero when the paragraph starts a section: the id its headers and footers carry
  // (TWPSpecialTextProperty::Section). The text before the first such paragraph is section 0.
  // A new paragraph never inherits it; a copied record keeps it.
  int32_t SectionID = 0;
  // A long text's records lie in its large blocks (WPLineBlocks.h); delete tells them apart.
  static void operator delete(void* record) noexcept;
};

// Copies a paragraph record whole except for what the source owns or links (lines, neighbours,
// object list, cell): those are nil in the copy.
void WPCopyParagraphRecord(TParagraph& dest, const TParagraph& source);

// Paragraph property bundle.
struct TParagraphProperty {
  TParPropsOptions Options;
  int32_t IndentFirst = 0, IndentLeft = 0, IndentRight = 0;
  int32_t SpaceBefore = 0, SpaceAfter = 0, SpaceBetween = 0;
  TParBorder Border;
  uint8_t Color = 0, Shading = 0, Align = 0;
  int32_t TabPos[6] = {};    // twips; 0 = no tab
  uint8_t TabKind[6] = {};   // TTabKind
  uint64_t TabBits = 0;
  bool Protected = false;
  bool VertCenter = false, VertBottom = false;
  int32_t ParID = 0;
  TAttr Attr;
};

// What a new paragraph or table cell is built from.
struct TParProps {
  TParagraphProperty Prop;
  AnsiString Text;                 // used when TextPtr is nil
  const char* TextPtr = nullptr;   // zero-terminated
  const TAttr* Attrs = nullptr;    // one per character; nil: Prop.Attr for all
  TWPListItem* RefItem = nullptr;
  TWPObjectBase* Object = nullptr;
  int32_t CellWidth = 0;           // 1/255 of the row
  bool PageBreak = false;
  AnsiString CellName;
  AnsiString CellCommand;
  uint32_t CellFormat = 0;
};

// Record of an embedded text object in the object-reference list.
struct TTextObj {
  TTextObjType Typ = wpotChar;
  TTextObjCodes CodeKind = wpcoNone;
  TWPObjectBase* Obj = nullptr;
  AnsiString Name;
  AnsiString CName;
  int32_t Width = 0, Height = 0;  // twips
  uint8_t Mode = 0, Mode2 = 0;
  int32_t PositionX = 0, PositionY = 0;
  int32_t ScreenX = 0, ScreenY = 0, ScreenW = 0, ScreenH = 0;
  bool Painted = false;  // laid out on a page
  int32_t Tag = 0;       // the application's number for the entry
};

struct TWPPageDef {
  int32_t PaperID = 0;  // Windows paper id, -1 custom
  bool Centimeter = false;
  float Width = 0;
  float Height = 0;
  AnsiString Name;
};
extern const std::array<TWPPageDef, 8> WPPageSettings;

struct TWPStyleColors {
  AnsiString Name;
  TColor Color;
};
extern const std::array<TWPStyleColors, 16> WPSSStyleColors;

extern const std::array<const char*, 20> FWPStyleParElementName;
extern const std::array<const char*, 7> FWPStyleAttrElementName;
extern const std::array<TOneWrtStyle, 7> WPStyleAttrElementLocking;
extern const std::array<const char*, 10> WPPredefinedFields;

// ---------------------------------------------------------------------------------------------
// Small classes.

// An object bound to a paragraph, kept in the paragraph's singly linked object list.
class TParObject : public TObject {
public:
  int32_t Value = 0;
  TParObject* Next = nullptr;
};

// The band marker of merge command paragraphs.
class TParBandObject : public TParObject {
public:
  virtual void Paint(TObject* sender, TCanvas* canvas, TParagraph* par, const TRect& rect) = 0;
  virtual AnsiString GetAsString() = 0;
  virtual void SetAsString(const AnsiString& value) = 0;
};

// The paragraph's rectangle, kept up to date by the layout layer.
class TParRectObject : public TParObject {
public:
  int32_t Top = 0, Left = 0, Bottom = 0, Right = 0;
};

class TWPControlCode : public TObject {
public:
  explicit TWPControlCode(TWPControlCodeType kind) : Kind(kind) {}
  TWPControlCodeType Kind;
};

class TWPPageBackgroundBuffer : public TObject {};

// Class names of the default readers and writers.
class TDefaultReaderWriter : public TObject {
public:
  AnsiString TextWriter = "TWPTextWriter";
  AnsiString RTFWriter = "TWPRTFWriter";
  AnsiString HTMLWriter = "TWPHTMLWriter";
  AnsiString TextReader = "TWPTextReader";
  AnsiString RTFReader = "TWPRTFReader";
  AnsiString HTMLReader = "TWPHTMLReader";
};

AMPWISE_EXCEPTION(EWPIOClassError, Exception);
AMPWISE_EXCEPTION(EWPEngineError, Exception);
AMPWISE_EXCEPTION(EWPEngineModeError, Exception);

// Sort comparison of two list items that hold integers: the first minus the second.
int WPListIntItemCompare(void* a, void* b);

// Walks from `par` forward or backward while the paragraph is hidden (paprHidden, papxHidden); true
// when a visible paragraph is reached, false at the end of the chain (and for nil).
bool WPHasNonHiddenTarget(const TParagraph* par, bool forward);

// ---------------------------------------------------------------------------------------------
// Shared routines.

// The plain text of an RTF text: at most as long as the input and free of zero bytes. Groups of
// font tables, pictures, fields, headers, footers, footnotes and "\*" destinations are left out,
// hidden text too; "par" gives CR LF, "lin" LF.
AnsiString ZOZerizRTFToANSI(std::string_view rtf);
// Replaces every `from` by `to`, up to the first zero character.
void WPSubstChar(AnsiString& text, char from, char to);
// Without leading and trailing blanks and trailing colons, with one blank before and after.
AnsiString WPFormatStringForGroupbox(std::string_view text);

// Two upper-case hexadecimal digits per byte, high nibble first; no terminator.
void WPBinToHex(const uint8_t* source, char* dest, int count);
// Stores one byte per pair of hexadecimal digits of a zero-terminated text (other characters are
// skipped) until `count` bytes are stored; returns how many were.
int WPHexToBin2(const char* source, uint8_t* dest, int count);
// The value of up to two hexadecimal digits at the start of the text; 0 for nil.
int WPBufferToHex(const char* text);

// The header of OLE object data: three 32-bit values, the class name, three 32-bit values. The
// third value is the length of the class name with its terminating zero.
struct TWPRTFOLEHeader {
  uint32_t Values1[3] = {};
  AnsiString ClassName;
  uint32_t Values2[3] = {};
};
// Reads a header from `size` bytes of data; the pointer after it, or nil ("no header") when the
// values or the name would run past the data.
const uint8_t* WPLoadOLEHead(TWPRTFOLEHeader& header, const uint8_t* data, size_t size);
// Writes the header; the third value written is the class name's length with its zero.
void WPWriteOLEHead(const TWPRTFOLEHeader& header, TStream& stream);

// Moves `count` attributes (the ranges may overlap); nothing for nil arrays or count below 1.
void AttribCopy(TAttr* dest, int destPos, const TAttr* source, int sourcePos, int count);
inline TAttr* AttribPtr(TAttr* attrs, int n) { return attrs ? attrs + n : nullptr; }

// The name of a named colour of exactly that value, else "#rrggbb".
AnsiString WPColorToString(TColor color);
// A named colour, a "cl" name, "#rrggbb", or "#" or "$" with eight digits (the highest byte is
// ignored); clNone (0x1FFFFFFF) when no valid colour is given.
TColor WPStringToColor(std::string_view text);

// Bits of what differs: 1 bold, 2 italic, 4 underline, 8 font, 0x10 size, 0x20 colour, 0x40
// background.
int WPCompareCharAttr(const TAttr& a, const TAttr& b);
// Bits of what differs between two paragraphs; a shading of 0 is first set to 100 in both.
int WPCompareParAttr(TParagraph& p1, TParagraph& p2, bool borders, bool all);

// Registers the class for reading by name unless a class of that name is registered already.
void WPRegisterClass(TClass cls);
void WPRegisterClasses(const TClass* classes, int lastIndex);

// The library's current printer: a printer of PrinterBackend() chosen by name (empty: the default).
struct TWPTPrinter {
  AnsiString Name;
  int Index = -1;  // in PrinterBackend().Printers()
};
extern TWPTPrinter WPTPrinter;
// The shared canvas that measures at the current printer's resolution.
TCanvas& WPPrinterCanvas();
// Opens an information context for the printer of that name ("none": no context; a name not in the
// printer list keeps the current printer). Sets FNoPrinterInstalled, PrinterCanvasPX/PY, and for a
// printer that draws WPPrinterName, WPPrinterHDC and FWPPrinterCanvasHasHandle.
void WPPrinterOpenName(const AnsiString& name);
inline void WPPrinterOpen() { WPPrinterOpenName(AnsiString()); }
void WPPrinterClose();

// The paper-size matcher installed in WPSelectPaperSize: the Windows paper id of the page size
// (width, height in twips), -1 for a custom size; `index` gets the TWPPageSettings member.
int WPMatchPaperSize(int width, int height, int& index);

// ---------------------------------------------------------------------------------------------
// Global settings (process-wide; tests change them only through a guard that restores them).

extern int DefaultFontSize;
extern char DefaultDecimalTabChar;
extern AnsiString BulletFont;
extern char BulletChar;
extern int WPInitFontCacheSize;
extern uint8_t WPEditFieldStart;
extern uint8_t WPEditFieldEnd;
extern int WPEditAreaStyle;
extern TColor wpClWindowText;
extern TColor wpMisspelledTextColor;
extern int GlobalLanguage;
extern TWPEditUnit GlobalValueUnit;
extern std::array<bool, 256> WPWordDelimiterArray;
extern std::array<int, 256> WPFontSizeTranslation;
extern const std::array<uint32_t, 32> TabsRef;
extern const std::array<bool, 256> FWPT_IsHexChar;
extern const std::array<uint8_t, 256> FWPT_HexCharValue;
extern const std::array<uint8_t, 256> FWPT_HexCharValueHI;
extern TDefaultReaderWriter DefaultReaderWriter;
// The paper-size matcher: (width, height in twips, var index) -> Windows paper id.
extern std::function<int(int width, int height, int& index)> WPSelectPaperSize;
extern AnsiString WPPrinterName;
extern intptr_t WPPrinterHDC;
extern int PrinterCanvasPX;
extern int PrinterCanvasPY;
extern bool FNoPrinterInstalled;
extern bool FWPPrinterCanvasHasHandle;
extern bool WPDontPresetBorder;
extern int WPReaderEXOptions;
extern bool WPAssignMergePar;
extern bool WPDontWriteSpacing;
extern bool WPDontWriteIndents;
extern bool WPWriteOnlyFirstColor;
extern bool WPLogicalParagraphStartWithSpaces;
extern bool WPDontCheckFontCharsets;
extern bool WPWYSIWYG_GlobalDisable;
extern std::function<void(TObject* sender, TWPStartSpellcheckMode mode)> WPONStartSpellcheck;
extern bool WPReadFromFiler;
extern int UnitSelection;
extern AnsiString WPEditFieldStartAlias;
extern AnsiString WPEditFieldEndAlias;

// Restores a global setting when the scope ends.
template <class T>
class TWPSettingGuard {
public:
  explicit TWPSettingGuard(T& setting) : FSetting(setting), FSaved(setting) {}
  TWPSettingGuard(T& setting, T value) : FSetting(setting), FSaved(setting) { FSetting = std::move(value); }
  ~TWPSettingGuard() { FSetting = FSaved; }
  TWPSettingGuard(const TWPSettingGuard&) = delete;
  TWPSettingGuard& operator=(const TWPSettingGuard&) = delete;

private:
  T& FSetting;
  T FSaved;
};

// ---------------------------------------------------------------------------------------------
// Document header.

struct TWPPaletteEntry {
  uint8_t Red = 0, Green = 0, Blue = 0;
  bool Used = false;
};

struct TWPFontEntry {
  AnsiString Name;  // empty = free
  int Charset = -1; // -1 = any
  // GDI's pitch-and-family byte: the family (FF_ROMAN, ...) in the high nibble, the pitch (0
  // default, 1 fixed, 2 variable) in the low bits; 0 when the font was named without them. Only a
  // name the font service does not know falls back by it.
  uint8_t PitchAndFamily = 0;
};

// What fills the room a tab takes before its stop.
enum TTabLeader : uint8_t { tlNone, tlDots, tlHyphens, tlUnderline, tlThickLine, tlEquals, tlMiddleDots };

struct TWPTabEntry {
  int Pos = 0;        // twips; 0 = free
  int LayoutPos = 0;  // layout units
  TTabKind Kind = tkLeft;
  TTabLeader Leader = tlNone;
};

constexpr int WPFontTableSize = 255;
constexpr int WPTabCount = 64;

class TTextHeader : public TPersistent {
public:
  TTextHeader();
  ~TTextHeader() override;

  void Assign(const TPersistent* source) override;
  void Clear();
  // Copies palette, page layout, margins and their defaults; not fonts or tab stops.
  void CopyLayoutData(const TTextHeader& source);
  void BeginUpdate() { FUpdateLock = true; }
  void EndUpdate();
  void UpdatePageInfo();
  void RecalcLayout();
  void SwapLayout();

  // Published.
  TStoreOptions StoreOptions;
  THTMLStoreOptions HTMLStoreOptions;
  TLoadOptions LoadOptions;
  TWPUnit UsedUnit = UnitCm;
  bool RoundTabs = true;
  int RoundTabsDivForInch = 90;
  int RoundTabsDivForCm = 144;
  char DecimalTabChar = 0;
  bool PrintHeaderFooterInPageMargins = true;
  int DefaultPageWidth = 12240, DefaultPageHeight = 15840;
  int DefaultTopMargin = 1440, DefaultBottomMargin = 1440;
  int DefaultLeftMargin = 1880, DefaultRightMargin = 1880;
  int DefaultMarginHeader = 720, DefaultMarginFooter = 720;
  bool DefaultLandscape = false;

  int GetTabDefault() const { return FTabDefault; }
  void SetTabDefault(int value);
  // The paper in portrait terms.
  int PageWidth() const { return FLandscape ? FLogPageHeight : FLogPageWidth; }
  int PageHeight() const { return FLandscape ? FLogPageWidth : FLogPageHeight; }
  void SetPageWidth(int value);
  void SetPageHeight(int value);
  // The page as laid out.
  int GetLogPageWidth() const { return FLogPageWidth; }
  int GetLogPageHeight() const { return FLogPageHeight; }
  void SetLogPageWidth(int value);
  void SetLogPageHeight(int value);
  int LeftMargin() const { return FLeftMargin; }
  int RightMargin() const { return FRightMargin; }
  int TopMargin() const { return FTopMargin; }
  int BottomMargin() const { return FBottomMargin; }
  void SetLeftMargin(int value);
  void SetRightMargin(int value);
  void SetTopMargin(int value);
  void SetBottomMargin(int value);
  int MarginHeader() const { return FMarginHeader; }
  int MarginFooter() const { return FMarginFooter; }
  void SetMarginHeader(int value) { FMarginHeader = value; }
  void SetMarginFooter(int value) { FMarginFooter = value; }
  bool MarginMirror() const { return FMarginMirror; }
  void SetMarginMirror(bool value);
  bool Landscape() const { return FLandscape; }
  void SetLandscape(bool value);
  TWPPageSettings DefaultPageSize() const { return FDefaultPageSize; }
  void SetDefaultPageSize(TWPPageSettings value);
  TWPPageSettings PageSize() const { return FPageSize; }
  void SetPageSize(TWPPageSettings value);

  // Fonts.
  int AddFontName(std::string_view name) { return AddFontNameCharset(name, -1); }
  // Index of a matching entry, else the first free one (0 when the table is full).
  int AddFontNameCharset(std::string_view name, int charset);
  // The entry that can stand for a font of this name, charset (-1 none) and pitch-and-family byte
  // (0 none): the names agree, and so do the charsets (no charset and ANSI count as one) and the
  // families, where a value the entry lacks counts as agreeing (the caller then gives it the
  // font's) and a family the font lacks takes the entry's. An entry marked in `exact` agrees only
  // when it holds the same charset and family; with `sameCharset` no entry agrees in another
  // charset. With WPDontCheckFontCharsets the names alone decide. -1 when no entry can.
  int FindFontEntry(std::string_view name, int charset, uint8_t pitchAndFamily,
                    const std::array<bool, 256>* exact = nullptr, bool sameCharset = false) const;
  // A new entry in the first free slot, whatever entries of that name there are (a font without a
  // charset named "wingdings", "webdings" or "symbol" gets the symbol charset 2); -1 when the table
  // is full.
  int NewFontEntry(std::string_view name, int charset, uint8_t pitchAndFamily);
  // Only indexes 0-254 are set.
  void SetFontCharset(int index, int charset);
  void SetFontPitchAndFamily(int index, uint8_t value);
  const TWPFontEntry& Font(int index) const { return FFonts.at(static_cast<size_t>(index)); }
  void ClearFontName(int index) { FFonts.at(static_cast<size_t>(index)).Name.clear(); }
  // Characters in the unnamed first slot show in the default font ("Arial", as written): the slot
  // is named so before a font arriving while such characters exist could take it as a free one.
  void NameDefaultFontSlot()
  {
    if (FFonts[0].Name.empty())
      FFonts[0].Name = "Arial";
  }

  // Colours.
  bool FindMatchingColor(TColor color, bool use256, bool unused, int& index);
  int AddColor(TColor color);
  std::array<TWPPaletteEntry, 256> Palette;

  // Tab stops.
  int RoundTwips(int x) const;
  // With a leader given (0 and up) only a stop with that leader is found.
  int FindTab(int& x, TTabKind kind, int leader = -1) const;
  int FindMatchingTab(int x, TTabKind kind, uint64_t tabBits) const;
  int AddTab(int x, TTabKind kind, TTabLeader leader = tlNone);
  void RemoveTab(int x, TTabKind kind);
  void RemoveAllTabs();
  void AllTabs();
  void SortTabs();
  void ReCalculateTabs();
  const TWPTabEntry& Tab(int index) const { return FTabs.at(static_cast<size_t>(index)); }
  int TabOrder(int index) const { return FTabOrder.at(static_cast<size_t>(index)); }
  uint64_t TabBitsScratch = 0;  // indexes reported by AddTab, RemoveTab and AllTabs
  TTabKind DefaultTabKind = tkLeft;
  // Set by a caller so that the next tab search does not retry with a rounded position; every
  // AddTab clears it.
  bool ExactTab = false;

  // Callbacks.
  std::function<void(bool changed)> OnPageChange;
  std::function<void()> OnTabOverflow;

  // Set by the document: lines carry per-character attributes.
  bool RichMemoryFormat = true;

  // Resolutions set by the layout layer and the values converted to layout units.
  int DeviceResX = 0, DeviceResY = 0;
  int LayoutResX = 0, LayoutResY = 0;
  int LayoutPageWidth = 0, LayoutPageHeight = 0;
  int LayoutLeftMargin = 0, LayoutRightMargin = 0, LayoutTopMargin = 0, LayoutBottomMargin = 0;
  int LayoutMarginHeader = 0, LayoutMarginFooter = 0;
  int LayoutTextWidth = 0, LayoutTextHeight = 0;
  int LayoutTabDefault = 0;

private:
  int InternAddTab(int x, TTabKind kind, TTabLeader leader);
  int FindFreeTab() const;
  int ToLayoutX(int twips) const;

  bool FUpdateLock = false;
  int FTabDefault = 720;
  int FLogPageWidth = 12240, FLogPageHeight = 15840;
  int FLeftMargin = 1880, FRightMargin = 1880, FTopMargin = 1440, FBottomMargin = 1440;
  int FMarginHeader = 720, FMarginFooter = 720;
  bool FLandscape = false;
  bool FMarginMirror = false;
  TWPPageSettings FDefaultPageSize = wp_Custom;
  TWPPageSettings FPageSize = wp_Custom;
  std::array<TWPFontEntry, WPFontTableSize> FFonts;
  std::array<TWPTabEntry, WPTabCount> FTabs;
  std::array<int, WPTabCount> FTabOrder{};
};

// ---------------------------------------------------------------------------------------------
// Style sheets.

// The values of one style in binary form: paragraph values with the elements they set, and the
// character attribute with its elements.
struct TWPStyleBinValues {
  TParagraph Par;
  TWPStyleElementsPar ParElements;
  TAttr Attr;
  TWPStyleElementsChar CharElements;
};

class TWPCustomStyleCollectionItem : public TCollectionItem {
public:
  virtual void ReadFromPar(TParagraph* par, const TAttr* attr, TObject* object, bool flag,
                           TWPStyleElementsPar parElements, TWPStyleElementsChar charElements) = 0;
  virtual void Update(TObject* object, TParagraph* par, bool& changed) = 0;
  virtual void _Translate(TObject* object, TWPStyleBinValues& values, bool flag) = 0;
};

// A style sheet shared by editors; it keeps the editors attached to it.
class TWPCustomStyleCollection : public TComponent {
public:
  explicit TWPCustomStyleCollection(TComponent* owner) : TComponent(owner) {}

  virtual TObject* _InternFind(const AnsiString& name) = 0;
  virtual void _InternModify(TObject* object, const TWPStyleBinValues& values, bool a, bool b) = 0;
  virtual void _InternUpdateStart(TObject* object) = 0;
  virtual void _InternUpdate(TParagraph* par, int value) = 0;
  virtual void _InternNewParagraph(TObject* object, TParagraph* par) = 0;
  virtual void GetStyleList(TStrings* list) = 0;
  virtual void SaveToStream(TStream& stream) = 0;
  virtual void LoadFromStream(TStream& stream) = 0;

  const TList& Editors() const { return FEditors; }

protected:
  void Notification(TComponent* component, TOperation operation) override;

private:
  friend void WPSetStyleCollection(TComponent*, TWPCustomStyleCollection*&, TWPCustomStyleCollection*);
  TList FEditors;
};

// Attaches an editor to a style collection: nothing when `value` is the current one; otherwise the
// editor leaves the current collection's editor list, takes `value`, asks to be told when it is
// freed and joins its list.
void WPSetStyleCollection(TComponent* editor, TWPCustomStyleCollection*& current, TWPCustomStyleCollection* value);

// Copies paragraph style elements from `source`: elements in `keep` stay, elements in `assign` are
// copied, the others are reset when `clear` is set.
void WPAssignStyleParValues(TParagraph& dest, TWPStyleElementsPar keep, const TParagraph& source,
                            TWPStyleElementsPar assign, bool clear);
// Copies character style elements; an element whose lock bit is in `locked` stays.
void WPAssignStyleAttrValues(TAttr& dest, WrtStyle locked, const TAttr& source, TWPStyleElementsChar assign,
                             bool clear);

// ---------------------------------------------------------------------------------------------
// Special-text attributes.

// How one special kind of text (its kind, a style bit) is shown over its own attributes.
class TCharacterAttr : public TPersistent {
public:
  explicit TCharacterAttr(TOneWrtStyle kind);
  void Assign(const TPersistent* source) override;

  TOneWrtStyle Kind() const { return FKind; }
  // Called with the kind and whether the change alters text metrics (a reformat is needed).
  std::function<void(WrtStyle kinds, bool reformat)> OnChange;

  TThreeState Bold() const { return FBold; }
  TThreeState Italic() const { return FItalic; }
  TThreeState Underline() const { return FUnderline; }
  TThreeState StrikeOut() const { return FStrikeOut; }
  TThreeState SuperScript() const { return FSuperScript; }
  TThreeState SubScript() const { return FSubScript; }
  bool DoubleUnderline() const { return FDoubleUnderline; }
  bool Hidden() const { return FHidden; }
  TColor UnderlineColor() const { return FUnderlineColor; }
  TColor TextColor() const { return FTextColor; }
  TColor BackgroundColor() const { return FBackgroundColor; }
  bool UseUnderlineColor() const { return FUseUnderlineColor; }
  bool UseTextColor() const { return FUseTextColor; }
  bool UseBackgroundColor() const { return FUseBackgroundColor; }
  TColor HotUnderlineColor() const { return FHotUnderlineColor; }
  TColor HotBackgroundColor() const { return FHotBackgroundColor; }
  TColor HotTextColor() const { return FHotTextColor; }
  bool UseHotUnderlineColor() const { return FUseHotUnderlineColor; }
  bool UseHotBackgroundColor() const { return FUseHotBackgroundColor; }
  bool UseHotTextColor() const { return FUseHotTextColor; }
  TThreeState HotUnderline() const { return FHotUnderline; }
  TWPTextEffect HotEffect() const { return FHotEffect; }
  TColor HotEffectColor() const { return FHotEffectColor; }
  bool HotStyleIsActive() const { return FHotStyleIsActive; }
  bool AlsoUseForPrintout() const { return FAlsoUseForPrintout; }
  bool UseOnGetAttrColorEvent() const { return FUseOnGetAttrColorEvent; }

  void SetBold(TThreeState value) { SetMetric(FBold, value); }
  void SetItalic(TThreeState value) { SetMetric(FItalic, value); }
  void SetSubScript(TThreeState value) { SetMetric(FSubScript, value); }
  void SetSuperScript(TThreeState value) { SetMetric(FSuperScript, value); }
  void SetHidden(bool value);
  void SetUnderline(TThreeState value) { SetLook(FUnderline, value); }
  void SetStrikeOut(TThreeState value) { SetLook(FStrikeOut, value); }
  void SetUseTextColor(bool value) { SetLook(FUseTextColor, value); }
  void SetUseBackgroundColor(bool value) { SetLook(FUseBackgroundColor, value); }
  void SetDoubleUnderline(bool value);
  void SetUseUnderlineColor(bool value);
  void SetUnderlineColor(TColor value) { SetColor(FUnderlineColor, FUseUnderlineColor, value); }
  void SetTextColor(TColor value) { SetColor(FTextColor, FUseTextColor, value); }
  void SetBackgroundColor(TColor value) { SetColor(FBackgroundColor, FUseBackgroundColor, value); }
  void SetHotUnderlineColor(TColor value) { SetHotColor(FHotUnderlineColor, FUseHotUnderlineColor, value); }
  void SetHotBackgroundColor(TColor value) { SetHotColor(FHotBackgroundColor, FUseHotBackgroundColor, value); }
  void SetHotTextColor(TColor value) { SetHotColor(FHotTextColor, FUseHotTextColor, value); }
  void SetUseHotUnderlineColor(bool value) { FUseHotUnderlineColor = value; }
  void SetUseHotBackgroundColor(bool value) { FUseHotBackgroundColor = value; }
  void SetUseHotTextColor(bool value) { FUseHotTextColor = value; }
  void SetHotUnderline(TThreeState value) { FHotUnderline = value; }
  void SetHotEffect(TWPTextEffect value);
  void SetHotEffectColor(TColor value) { FHotEffectColor = value; }
  void SetHotStyleIsActive(bool value) { FHotStyleIsActive = value; }
  void SetAlsoUseForPrintout(bool value) { FAlsoUseForPrintout = value; }
  void SetUseOnGetAttrColorEvent(bool value) { FUseOnGetAttrColorEvent = value; }

private:
  template <class T>
  void SetMetric(T& field, T value)
  {
    if (field != value) {
      field = value;
      Notify(true);
    }
  }
  template <class T>
  void SetLook(T& field, T value)
  {
    if (field != value) {
      field = value;
      Notify(false);
    }
  }
  void SetColor(TColor& field, bool& use, TColor value);
  void SetHotColor(TColor& field, bool& use, TColor value);
  void Notify(bool reformat);

  TOneWrtStyle FKind;
  TThreeState FBold = tsIgnore, FItalic = tsIgnore, FUnderline = tsIgnore, FStrikeOut = tsIgnore;
  TThreeState FSuperScript = tsIgnore, FSubScript = tsIgnore;
  bool FDoubleUnderline = false;
  bool FHidden = false;
  TColor FUnderlineColor = 0, FTextColor = 0, FBackgroundColor = 0;
  bool FUseUnderlineColor = false, FUseTextColor = false, FUseBackgroundColor = false;
  TColor FHotUnderlineColor = 0, FHotBackgroundColor = 0, FHotTextColor = 0;
  bool FUseHotUnderlineColor = false, FUseHotBackgroundColor = false, FUseHotTextColor = false;
  TThreeState FHotUnderline = tsIgnore;
  TWPTextEffect FHotEffect = wpeffNone;
  TColor FHotEffectColor = 0;
  bool FHotStyleIsActive = false;
  bool FAlsoUseForPrintout = true;
  bool FUseOnGetAttrColorEvent = false;
};

// ---------------------------------------------------------------------------------------------
// Message table and localisation hooks.

// Every user-visible text of the library; an entry is replaced by assigning it.
extern std::array<AnsiString, WPVCLStringCount> FWPVCLStrings;
// The id's name ("meReady").
const char* WPVCLStringName(TWPVCLString id);
// The current text of an entry (a copy).
AnsiString WPLoadStr(TWPVCLString id);
AnsiString WPLoadStr(int id);
// The display name of an undo action.
AnsiString WPUndoString(TWPUndoKind kind);

// Localisation hooks, empty unless an add-on sets them. The library chains its own message table
// into the two VCL-string procedures when it starts.
extern std::function<void()> WPLocalSaveVCLStrings;
extern std::function<void()> WPLocalLoadVCLStrings;
// (key, text, value)
extern std::function<void(const AnsiString& key, const AnsiString& text, int value)> WPLangSaveString;
// (key, var text, var value): true when the text is to replace the entry.
extern std::function<bool(const AnsiString& key, AnsiString& text, int& value)> WPLangLoadString;

// ---------------------------------------------------------------------------------------------
// Bases of every import and export format. The load and save layer finds a class by name in the
// class registry, creates it, fills the public fields below and drives it.

class TWPRTFTextIo;

class TWPCustomTextReader : public TPersistent {
  AMPWISE_CLASS(TWPCustomTextReader)

  TWPCustomTextReader();
  ~TWPCustomTextReader() override;

  virtual void ParseEscapeCode(int c) = 0;
  // True stops the parse.
  virtual bool ParseChar(int c) = 0;
  virtual void PrintChar(int c) = 0;
  virtual void PrintAChar(char c) = 0;
  virtual void Init(TStream* stream) = 0;
  // Reads the stream into paragraphs; `first` gets the first paragraph filled or created.
  virtual int Parse(TStream* stream, TParagraph*& first) = 0;
  virtual TParagraph* GetPar(char* name) { return nullptr; }

  // The record of the first paragraph read (its links, lines, objects and cell stay nil).
  TParagraph Template;
  bool InsertingIntoText = false;
  int DefaultFontNr = 0;
  int DefaultFontSize = 0;
  TStream* FStream = nullptr;
  TLine* CurrentLine = nullptr;
  int LinePos = 0;
  int ParCharCount = 0;
  char* TextPtr = nullptr;
  TAttr* AttrPtr = nullptr;
  ecErrCode ErrorCode = ecOK;
  // Read buffer.
  static constexpr int ReadBufferSize = 8192;
  std::array<uint8_t, ReadBufferSize> ReadBuffer{};
  int ReadBufferFill = 0;
  int ReadBufferPos = 0;
  int64_t ReadBufferStreamPos = 0;
  std::function<void(TWPCustomTextReader* reader)> OnNewParagraph;
  int ParCounter = 0;
  TAttr Attr;  // given to every stored character
  TTextHeader* Header = nullptr;
  TWPRTFTextIo* Text = nullptr;
  TParagraph* CurrentPar = nullptr;
  int ParIndex = 0;
  // Set by a reader that made the whole chain after CurrentPar one paragraph after another:
  // CurrentPar is then the last paragraph it made, and MadeNumbered whether any of them is
  // numbered. Other readers leave it false.
  bool ChainEndKnown = false;
  bool MadeNumbered = true;
  char EscapeChar = 0;
  bool MarkAutomatic = false;
  bool MergeMode = false;
  // Values of the load and save layer.
  int ReaderOption = 0;
  AnsiString HTMLFilePath;
  TStoreHTMLComment HTMLStoreComment = shcFootnote;
};

class TWPCustomTextWriter : public TPersistent {
  AMPWISE_CLASS(TWPCustomTextWriter)

  TWPCustomTextWriter();
  ~TWPCustomTextWriter() override;

  // Clears the error code.
  virtual ecErrCode Init(TStream* stream);
  virtual ecErrCode WriteHeader(TStream* stream) { return ecOK; }
  virtual ecErrCode WriteText(TStream* stream) { return ecOK; }
  virtual ecErrCode WriteFooter(TStream* stream) { return ecOK; }

  // Decimal digits of 0..999999 at p, which then points after them.
  static void IntToBuffer(char*& p, int value);
  // Two lower-case hexadecimal digits, high nibble first.
  static void HexToBuffer(char*& p, char value);
  // 2 x count lower-case hexadecimal digits in one write: ecOK, or ecEndOfFile on a short write.
  ecErrCode WriteHexBuffer(const void* data, int count);

  TStream* FStream = nullptr;
  TParagraph* LastPar = nullptr;
  TLine* LastLine = nullptr;
  TAttr* LastAttr = nullptr;
  TParagraph* CurrentPar = nullptr;
  TLine* CurrentLine = nullptr;
  int CharCounter = 0;
  int CharTotal = 0;
  char* TextPtr = nullptr;
  TAttr* AttrPtr = nullptr;  // nil in plain memory format
  ecErrCode ErrorCode = ecOK;
  bool WantsCommonAttributes = false;
  int CommonFont = 0, CommonSize = 0, CommonColor = 0;
  TWPRTFTextIo* Text = nullptr;
  TWPRTFTextIo* FMemo() const { return Text; }
  // The range: no end paragraph runs to the end of the chain, no start line is the first line.
  TParagraph* FromPar = nullptr;
  TParagraph* ToPar = nullptr;
  TLine* FromLine = nullptr;
  TLine* ToLine = nullptr;
  int FromPos = 0;
  int ToPos = 0;
  // Switches of the load and save layer.
  bool SkipInsertpoints = false;
  bool SkipAutomatic = false;
  bool TextIsEmpty = false;
  bool NoNULLChar = false;
  TWPWriteBitmapMode WriteBitmapMode = wbmBMPFile;
  bool WriteOptDontMarkProtected = false;   // first writer switch
  bool WriteOptNoParBorders = false;        // second writer switch
  bool WriteOptObjectsAsRTFToo = false;     // third writer switch
  bool WriteOptReserved = false;            // fourth writer switch
  TStoreHTMLComment HTMLStoreComment = shcFootnote;
  AnsiString HTMLFilePath;
};

// Base of page-oriented document filers; nothing derives from it.
class TWPCustomRTFFiler : public TComponent {
  AMPWISE_CLASS(TWPCustomRTFFiler)

  explicit TWPCustomRTFFiler(TComponent* owner) : TComponent(owner) {}
  virtual int GetCurrentPage() { return -1; }
  virtual int GetPageCount() { return -1; }
  virtual void SetCurrentPage(int page) {}
  virtual void ReadStream(TStream* stream) {}
  virtual void ReadFile(const AnsiString& fileName) {}
  virtual bool Find(const AnsiString& text, char mode, bool flag) { return false; }
  virtual void Close() {}
  virtual void Print() {}
};

}  // namespace ampwise
