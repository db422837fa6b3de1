// The RTF reader's keyword table: every control word it knows with its kind, default and meaning,
// in the table's fixed row order, and a hash index that answers a lookup with the first row of a
// keyword (later rows of the same word are never used).
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace ampwise {

// What a keyword is: a character to store, a destination, a property or a special action.
enum TRTFKind : uint8_t { rkChar = 1, rkDest = 2, rkProp = 3, rkSpec = 4 };

// Destinations (kind 2).
enum TRTFDest : uint8_t {
  idestFootnote, idestField, idestFldEdit, idestFldInst, idestWPFldFrm, idestPict, idestPicFile, idestZOZeriz,
  idestPict2, idestPrintim, idestRxe, idestTc, idestInfo, idestTitle, idestSubject, idestAuthor, idestKeywords,
  idestOperator, idestDocComm, idestComment, idestUserProps, idestPropName, idestStaticVal, idestPnText,
  idestPnTxtA, idestPnTxtB, idestPn, idestPnSecLvl, idestWPTable, idestColorTbl, idestFontTbl, idestStyleSheet,
  idestBuptim, idestCreatim, idestPrivate1, idestRevtim, idestFtncn, idestFtnsep, idestFtnsepc, idestHeader,
  idestHeaderF, idestHeaderL, idestHeaderR, idestFooter, idestFooterF, idestFooterL, idestFooterR,
  idestBkmkStart, idestBkmkEnd, idestWPMergePar, idestWPBackBmp, idestWPCellName, idestWPCellCom,
  idestListTable, idestList, idestListLevel, idestLevelText, idestLevelNumbers, idestListOverrideTable,
  idestListText, idestBin, idestObjData, idestObjClass, idestObjName, idestObjTime, idestShpInst, idestShpRslt,
  idestDo, idestShpPict, idestNonShpPict, idestSp, idestSn, idestSv, idestNoNestTables,
  idestNestTableProps
};

// Properties (kind 3).
enum TRTFProp : uint8_t {
  ipropPlain, ipropFont, ipropFontSize, ipropPard, ipropLeftInd, ipropRightInd, ipropFirstInd, ipropSpaceBefore,
  ipropSpaceAfter, ipropSpaceBetween, ipropPar, ipropParID, ipropBold, ipropHidden, ipropUnderline,
  ipropUlNone, ipropUlDb, ipropColor, ipropBgColor, ipropItalic, ipropAlign,
  ipropShad, ipropSuper, ipropUp, ipropSub, ipropDn, ipropNoSuperSub, ipropStrike, ipropSlMult, ipropIgnore,
  ipropPage, ipropSect, ipropFacingP, ipropLandscape, ipropTitlePg, ipropMargMirror, ipropPPar, ipropPPag,
  ipropRelX, ipropRelY, ipropPicWrap, ipropWPFnNr, ipropPropType, ipropTx, ipropTabKind, ipropDefTab,
  ipropTRowD, ipropInTbl, ipropCellX, ipropRow, ipropCell, ipropClBrdrT, ipropClBrdrL, ipropClBrdrB,
  ipropClBrdrR, ipropClMrg, ipropKeepN, ipropKeep, ipropClCbPat, ipropClCfPat, ipropShading, ipropClShdng,
  ipropCbPat, ipropCfPat, ipropBox, ipropBrdrBtw, ipropBrdrT, ipropBrdrL, ipropBrdrB, ipropBrdrR, ipropBrdrDb,
  ipropBrdrDot, ipropBrdrTabLin, ipropBrdrHair, ipropBrdrNone, ipropClVertAlC, ipropClVertAlB, ipropBrdrW,
  ipropBrSp, ipropTrGaph, ipropTrLeft, ipropBrdrCf, ipropPnLvl, ipropPnType, ipropPnIndent, ipropPnF,
  ipropPnFs, ipropPnPrev, ipropLevelPrev, ipropPnStart, ipropHyphen, ipropTblLeft, ipropTblRight, ipropRed, ipropGreen,
  ipropBlue, ipropPaperW, ipropPaperH, ipropMargL, ipropMargR, ipropMargT, ipropMargB, ipropMargH, ipropMargF,
  ipropPicType, ipropWMetafile, ipropPicW, ipropPicH, ipropPicWGoal, ipropPicHGoal, ipropPicScaleX, ipropPicScaleY,
  ipropWbmBitsPixel, ipropWbmPlanes, ipropWbmWidthBytes, ipropWPObjTag, ipropWPObjW, ipropWPObjH, ipropQuote,
  ipropWPNr, ipropWPSNr, ipropStyle, ipropAdditive, ipropSBasedOn, ipropSNext, ipropAutoUpd, ipropSHidden,
  ipropCs, ipropDs, ipropFn, ipropFCharset, ipropInsPnt, ipropInAut, ipropWPRtf,
  ipropWPFormatted, ipropWPParHide, ipropWPParNoWrap, ipropWPParFlag, ipropWPLin, ipropWPNPage, ipropWPCellFrm,
  ipropLevelNfc, ipropLevelIndent, ipropLevelId, ipropListId, ipropListSimple, ipropLs, ipropIlvl,
  ipropToc, ipropWPLevel, ipropWPSpecialHF, ipropObject, ipropResult, ipropObjUpdate, ipropObjW, ipropObjH,
  ipropWPPrHeadFoot, ipropTrQc, ipropTrQr, ipropChField, ipropBrdrBar, ipropUnicode, ipropUc, ipropAnsiCpg,
  ipropChFtn, ipropNestCell, ipropNestRow, ipropClPad, ipropClPadF, ipropTrPadd,
  ipropTrPaddF, ipropClVMerge, ipropPageBB, ipropFontFamily, ipropFontPitch, ipropShpLeft, ipropShpTop,
  ipropShpRight, ipropShpBottom, ipropPnLvlCont, ipropTabLeader,
  ipropCaps, ipropSmallCaps, ipropContextualSpace
};

// Special actions (kind 4).
enum TRTFSpecial : uint8_t { ipfnHex, ipfnSkipDest };

// One row of the table.
struct TRTFSymbol {
  std::string_view Keyword;  // without backslash, at most 40 characters
  int Default;
  bool UseDefault;  // the default replaces any parameter
  TRTFKind Kind;
  int Index;  // character code, TRTFDest, TRTFProp or TRTFSpecial by kind
};

// Picture type numbers of the "pict" type words (ipropPicType).
enum TReadPictureTyp : uint8_t { rpWMetafile, rpEMFMetafile, rpDiBitmap, rpWBitmap, rpBMPFile, rpPNGBitmap, rpJPEGBitmap, rpMacPict };

// The table in row order.
extern const std::array<TRTFSymbol, 346> rgsymRtf;
extern const int isym_max;

// The first row of the keyword, or nil when the table does not hold it.
const TRTFSymbol* WPFindRTFSymbol(std::string_view keyword);

}  // namespace ampwise
