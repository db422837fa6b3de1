// TWPTextFinder: searches the paragraphs of an editing engine forwards and backwards for a text,
// with case folding, whole words, a wildcard character, a mask of styles to pass over and a filter
// on character attributes; reads, replaces and reformats what it found and replaces all hits.
//
// Positions count the text as one sequence: each paragraph gives its characters and then one
// position for its end.
#pragma once

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/core/AnsiString.h"
#include "richtext/model/WPDefs.h"

namespace ampwise {

class TWPRTFTextInput;
class TTextHeader;

enum TWPMatchChar : uint8_t { wpmtNormal, wpmtMatchCase };

// Attribute tests of the finder's filter (bits of FilterTests). Object, insert point and footnote
// also compare the reference number when FilterReference is not 0.
enum TWPFindAttrTest : uint16_t {
  wpfaObject = 1 << 0,
  wpfaInsertpoint = 1 << 1,
  wpfaFootnote = 1 << 2,
  wpfaFont = 1 << 3,
  wpfaSize = 1 << 4,
  wpfaColor = 1 << 5,
  wpfaBGColor = 1 << 6,
  wpfaUnderline = 1 << 7,
  wpfaBold = 1 << 8,
  wpfaHidden = 1 << 9,
  wpfaItalic = 1 << 10,
  wpfaHyperLink = 1 << 11,
  wpfaBookmark = 1 << 12,
};

class TWPTextFinder {
public:
  TWPTextFinder() = default;
  virtual ~TWPTextFinder() = default;
  TWPTextFinder(const TWPTextFinder&) = delete;
  TWPTextFinder& operator=(const TWPTextFinder&) = delete;

  // Binds the finder to an engine (nil unbinds) and goes to the start.
  void Bind(TWPRTFTextInput* engine);
  TWPRTFTextInput* Engine() const { return FEngine; }

  virtual int MoveTo(int pos);
  virtual void MoveNext(const AnsiString& text);
  virtual void MoveBack(const AnsiString& text);
  virtual bool CompareChar(char textChar, char patternChar, const TAttr* textAttr, const TAttr* refAttr);
  virtual bool EndAtWordChar(char c);
  virtual bool Next(const AnsiString& text);
  // Replaces every hit from the current place on and returns the count; the user can stop it with
  // Escape, which is looked at after every EscapeCheckInterval replacements. All replacements are
  // one undo level of the engine.
  virtual int ReplaceAll(const AnsiString& text, const AnsiString& replacement);
  static constexpr int EscapeCheckInterval = 30;
  virtual bool Prev(const AnsiString& text);
  // Resets results and options (the blank-delimiter flag stays) and goes to the start.
  virtual void Clear();

  void ToStart();
  void ToEnd();
  int SetActPos(int pos) { return MoveTo(pos); }

  bool Found() const { return FFound; }
  int GetFoundPos() const { return FFound ? FFoundPos : 0; }
  int GetFoundLen() const { return FFound ? FFoundLen : 0; }
  AnsiString GetFoundText() const;
  // Replaces the found text, each new character with the found attribute; only after a hit. The
  // replacement is one undo level of the engine.
  void SetFoundText(const AnsiString& text);
  void GetFoundAttr(TAttr& attr) const { attr = FFoundAttr; }
  // The paragraph of the last hit and the hit's position in it; nil and 0 without a hit.
  TParagraph* GetFoundPar() const { return FFound ? FPar : nullptr; }
  int GetFoundParPos() const { return FFound ? FOffset : 0; }
  // MoveTo a position in the paragraph of the last hit, for a caller that has changed nothing but
  // that paragraph since: the walk does not start at the text start.
  void MoveInFoundPar(int pos);
  // Gives every found character the attribute (only after a hit) and keeps it as the found one.
  void SetFoundAttr(const TAttr& attr);
  const AnsiString& LastReplacement() const { return FLastReplacement; }

  // Options.
  TWPMatchChar MatchMode = wpmtNormal;
  char WildCard = 0;        // 0: none
  char WordTerminator = 0;  // 0: none
  bool WordMode = false;
  bool BlankDelimiter = false;  // every code below 33 ends a word
  bool SkipCodes = false;
  bool WholeWord = false;
  uint8_t SkipStyles = 0;  // bit n: characters with TOneWrtStyle n (n < 8) are passed over
  TAttr FilterAttr;
  uint16_t FilterTests = 0;  // TWPFindAttrTest bits
  uint32_t FilterReference = 0;
  bool NoAdvance = false;
  bool Backward = false;  // direction of the last search
  int ReplaceCount = 0;

private:
  struct Hit;
  bool SearchPar(const TParagraph* par, int offset, bool forward, Hit& hit);
  void TakeHit(const Hit& hit);
  // The characters of the last hit as runs (paragraph position, count), without those the search
  // passed over inside it; empty when it matched nothing but passed-over characters.
  std::vector<std::pair<int, int>> FoundRuns() const;
  // MoveTo from the current paragraph: walks only the paragraphs between it and `pos`, so that
  // stepping from hit to hit stays linear in the text.
  void StepTo(int pos);
  // SetFoundText within the caller's undo level: the paragraph's text is recorded first.
  void ReplaceFound(const AnsiString& text);
  // Replaces count characters at paragraph position pos, in place when they lie inside one line
  // and the line does not grow too long, else by deleting and inserting.
  void ReplaceRun(int pos, int count, std::string_view chars);
  // The in-place case of ReplaceRun; false (nothing changed) for a run across lines or a line that
  // would grow too long.
  bool ReplaceInLine(int pos, int count, std::string_view chars);

  TWPRTFTextInput* FEngine = nullptr;
  TTextHeader* FHeader = nullptr;
  TParagraph* FStartPar = nullptr;
  TParagraph* FPar = nullptr;  // current paragraph; nil beyond the end
  int FOffset = 0;             // in the current paragraph
  int FParStart = 0;           // position of the current paragraph's start
  int FLineY = 0;
  bool FFound = false;
  int FFoundPos = 0;
  int FFoundLen = 0;
  TAttr FFoundAttr;
  uint8_t FFoundSkipStyles = 0;  // the styles passed over when the hit was found
  AnsiString FLastReplacement;
  AnsiString FPattern;
};

}  // namespace ampwise
