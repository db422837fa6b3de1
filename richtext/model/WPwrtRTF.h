// TWPRTFWriter: writes a range of a rich-text document as RTF (version 1, ANSI), with the library's
// own control words for what standard RTF cannot hold. Paragraph formatting is kept in a stack of
// open groups, each matched by one closing brace.
#pragma once

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "richtext/model/Wpwrite2.h"

namespace ampwise {

class TWPRTFNumberingStyle;
class TWPRTFText;
class TWPNumberStyleIndex;
class TWPSpecialTextProperty;

enum ParStateKind : uint8_t { psNormal, psTabs, psTable, psBorder, psNumber, psKeepN };

// Writer switches of the unit.
extern bool WPDontWriteWPRTFCode;
extern bool WPDontWriteZOZerizStyleRTF;
// Asked at the end of each paragraph that has a successor and is no table cell (owner control,
// writer, paragraph); true means the hook wrote the paragraph end itself.
extern std::function<bool(TObject* owner, TWPCustomTextWriter* writer, TParagraph* par)> WPWriterCheckEndOfPar;

class TWPRTFWriter : public TWPTextWriter {
  AMPWISE_CLASS(TWPRTFWriter)

  TWPRTFWriter();
  ~TWPRTFWriter() override;

  ecErrCode Init(TStream* stream) override;
  ecErrCode WriteHeader(TStream* stream) override;
  ecErrCode WriteText(TStream* stream) override;
  ecErrCode WriteFooter(TStream* stream) override;
  ecErrCode WriteAttributes() override;
  ecErrCode WriteChar(int count) override;
  ecErrCode WriteLineEnd() override;
  ecErrCode WriteParagraphEnd() override;
  ecErrCode WriteParagraphStart() override;
  ecErrCode WriteObject(char code, int number, TTextObj* object) override;
  ecErrCode WriteCode(char code, int number, TTextObj* object) override;
  ecErrCode WriteFootnote(int number) override;
  // Clears the automatic-text mark and the border-group mark.
  virtual void Plain() { FAutomaticOpen = false; }
  // "\pard" also takes the tab stops away inside the group it is written in.
  virtual void Pard()
  {
    FBorderGroupOpen = false;
    if (!FStack.empty())
      FStack.back().TabBits = 0;
  }

  // Opens a group of the kind (allocation failure sets ecInternError); PopParState closes the top one.
  void PushParState(ParStateKind kind, bool brace = true);
  void PopParState();
  // Writes one "}" per open group and empties the stack.
  void CloseAllDefinitions();
  // The numbering words of a style ("\pndec\pnstart1..." ).
  // Without `withStart` the start is left out: the paragraph goes on with the number before it.
  AnsiString NumberStyleRTFString(const TWPRTFNumberingStyle* style, int start, bool withStart = true);
  // Backslash and braces get a backslash.
  static AnsiString MakeStringRTFConform(const AnsiString& text);
  // "\bin" count, a blank and the raw bytes; ecEndOfFile on a short write.
  ecErrCode WriteRTFBINBuffer(const void* data, int count);

  int StackDepth() const { return static_cast<int>(FStack.size()); }

private:
  struct TParState {
    ParStateKind Kind = psNormal;
    bool Brace = true;
    uint64_t TabBits = 0;
    TBorderType Borders;
    bool TableState = false;
  };
  struct TCellFormat {
    TBorderType Lines;
    uint8_t Width = 0;
    uint8_t Colors[4] = {};
    uint8_t Spacing = 0;
    int RightEdge = 0;  // in twips, as written
    uint8_t Color = 0;
    uint8_t Shading = 0;
    bool VertCenter = false, VertBottom = false;
    int PaddingLeft = -1, PaddingRight = -1;
    uint8_t VertMerge = 0;
    bool operator==(const TCellFormat&) const = default;
  };

  void Out(std::string_view text) { FBuffer.append(text); }
  void Out(char c) { FBuffer.push_back(c); }
  void OutInt(int value);
  void OutWord(std::string_view word, int value);
  void OutEscaped(std::string_view text);
  void OutHex(const uint8_t* data, size_t count);
  ecErrCode Flush();
  bool HasState(ParStateKind kind) const;
  void PopThrough(ParStateKind kind);
  int MapFont(int font) const;
  // Runs a writer of the same range whose bytes are dropped and keeps the font slots its
  // characters hold and those it names.
  void FindWrittenFonts();
  int MapColor(int color) const;
  int ParColor(const TParagraph* par) const;
  int WhiteOr(int color) const { return FWhite >= 0 ? FWhite : color; }
  void WriteTabs(const TParagraph* par);
  void WriteBorderAttr(const TParagraph* par, std::string_view styleWord, bool cell);
  void WriteShading(const TParagraph* par, std::string_view shadingWord, std::string_view colorWord,
                    std::string_view whiteWord);
  void WriteRowDefinition(TParagraph* par);
  bool ParBordersWritten(const TParagraph* par) const;
  static bool SameBorder(const TParagraph* a, const TParagraph* b);
  bool CellBordersWritten(const TParagraph* par) const;
  void RowGeometry(const TParagraph* par, int& left, int& width) const;
  static int CellEdge(const TParagraph* p, int& previousShare, int left, int width);
  TCellFormat CellFormatOf(const TParagraph* par) const;
  static const TParagraph* RightNeighbour(const TParagraph* par);
  static bool HasShortRow(const TParagraph* par);
  bool RowDiffers(TParagraph* par) const;
  void WriteNumbering(TParagraph* par);
  void WriteFontTable();
  void WriteColorTable();
  void WriteVariables();
  void WriteListTable();
  void WriteStyleSheet();
  void WriteSpecialTexts();
  // The header and footer groups of a section after the first, each behind the "\sect" that
  // starts its section.
  void WriteSectionTexts(int32_t section, bool facing, bool special);
  void PrepareSectionTexts(bool facing, bool special);
  void WriteSpecialText(std::string_view word, TParagraph* first);
  void CloseHyperlink();
  void EndMergeField();
  void EndRtfCode();
  void WatchRtfCodeEnd(char c);
  // Whether the character at TextPtr with `attr` is written as a field group of its own (a field
  // object, a page reference, the start of a hyperlink).
  bool WrittenAsField(const TAttr& attr, bool link) const;
  void EndSuperSub();
  void WriteAttributeWords(const TAttr& attr);
  ecErrCode WriteObjectStream(TWPObjectBase* object, TTextObj* ref);

  std::string FBuffer;
  std::vector<TParState> FStack;
  std::array<int, 256> FFontMap{};
  // One number per distinct font table entry of the text (slots written alike share it): runs of
  // characters are compared by it, so that which fonts are listed decides no run.
  std::array<int, 256> FFontKey{};
  // The counting run records the slots its characters hold (FFontHeld) and those whose "\f" it
  // writes for characters and styles (FFontNamed); the writing run leaves out a font that
  // characters hold and nothing names.
  bool FCountingFonts = false;
  bool FOmitUnnamedFonts = false;
  std::array<bool, 256> FFontHeld{};
  std::array<bool, 256> FFontNamed{};
  std::array<int, 256> FColorMap{};
  int FWhite = -1;
  bool FHeaderWritten = false;
  bool FListTableWritten = false;
  bool FStyleWritten = false;
  bool FStyleSheetWritten = false;
  bool FLevelWritten = false;
  int FLastOutlineLevel = 0;
  int FLastParID = 0;
  bool FHyperlinkOpen = false;
  bool FMergeOpen = false;
  bool FNamelessInsertPoint = false;
  bool FAutomaticOpen = false;
  bool FRtfCodeOpen = false;
  // How many characters of "\\wprtf0" the raw code written since "\\wprtf1" ends with.
  int FRtfCodeMatch = 0;
  // "\\-" was written for the first character of the run (the word marks one character).
  bool FHyphenWritten = false;
  bool FSuppress = false;
  bool FPlainBeforePar = false;
  bool FPlainWritten = false;
  bool FSuperSubOpen = false;
  bool FBorderGroupOpen = false;
  int FLastNumberStyle = 0;
  // The paragraph whose old-style numbering group was written last, and the start value written in it.
  const TParagraph* FPnStartPar = nullptr;
  int FPnStartWritten = 0;
  // The "\ls" number of each written list, by numbering group.
  std::map<int, int> FListOverrides;
  // The "\\ls" number of the one-level list of each simple style in use, by style number.
  std::map<int, int> FSimpleOverrides;
  // The numbering styles by number, group and level, built once per save: paragraphs look their
  // styles up through it instead of searching every style.
  std::unique_ptr<TWPNumberStyleIndex> FNumberIndex;
  const TWPNumberStyleIndex& NumberIndex();
  int FLastTable = 0;
  TParagraph* FPrevPar = nullptr;
  std::vector<TCellFormat> FRow;
  TParagraph* FHookEndedPar = nullptr;
  bool FAtTextStart = false;
  bool FAttrValid = false;
  TAttr FLastAttr;
  // Written words of the sections after the first, by section id.
  std::map<int32_t, std::string> FSectionTexts;
  bool FInSpecialText = false;
};

// Whether the writer writes this header or footer of the text: it holds text, belongs to a section
// that is written, and is the one its place (first, odd or even, last, other pages, or all pages
// where no other takes them) takes.
bool WPRTFSpecialTextWritten(const TWPRTFText& text, const TWPSpecialTextProperty* t);

// Registers TWPRTFWriter by class name (idempotent).
void InitWPwrtRTFUnit();

}  // namespace ampwise
