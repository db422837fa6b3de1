// The memo buffer: a multi-line text (plain, with formatting runs, or from RTF) that is word-wrapped
// into a column of a report page, printed in portions, measured and edited.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/core/AnsiString.h"
#include "platform/core/Classes.h"
#include "report/output/RpBase.h"
#include "report/output/RpRPTF.h"

namespace ampwise {

class TStream;

// The formatting runs that apply from the character at Position on.
class TRPTFItem : public TObject {
public:
  TRPTFItem(AnsiString code, int32_t position) : Code(std::move(code)), Position(position) {}
  AnsiString ClassName() const override { return "TRPTFItem"; }

  AnsiString Code;  // one or more complete runs
  int32_t Position = 0;
};

// What a report prints a memo through. PrintStart and PrintEnd are the column's edges in the
// report's user units.
class TBaseMemoBuf : public TObject {
public:
  AnsiString ClassName() const override { return "TBaseMemoBuf"; }

  // The next line of the text and whether it ends its paragraph.
  virtual void GetNextLine(bool& paragraphEnd, AnsiString& line) = 0;
  // The lines of the remaining text, without consuming them.
  virtual int GetLineCount() = 0;
  // Prints `count` lines (0: all remaining) at the report's current line; returns the height used
  // (user units). With `tabPrefix` each line first passes through every tab stop of the report.
  virtual double PrintLines(int count, bool tabPrefix) = 0;

  TBaseReport* BaseReport() const { return FBaseReport; }
  void SetBaseReport(TBaseReport* value) { FBaseReport = value; }
  // On: every line advance is a full new line (the report's new-line hook runs); off: only the
  // advance after a paragraph's last line is.
  bool HardBreaks() const { return FHardBreaks; }
  void SetHardBreaks(bool value) { FHardBreaks = value; }
  TPrintJustify Justification() const { return FJustification; }
  void SetJustification(TPrintJustify value) { FJustification = value; }
  // On: wrapped lines keep the blanks that stood before their first word.
  bool KeepIndent() const { return FKeepIndent; }
  void SetKeepIndent(bool value) { FKeepIndent = value; }
  double PrintStart() const { return FPrintStart; }
  void SetPrintStart(double value) { FPrintStart = value; }
  double PrintEnd() const { return FPrintEnd; }
  void SetPrintEnd(double value) { FPrintEnd = value; }

protected:
  TBaseReport* FBaseReport = nullptr;  // not owned
  bool FHardBreaks = false;
  TPrintJustify FJustification = pjLeft;
  bool FKeepIndent = false;
  double FPrintStart = 0.0;
  double FPrintEnd = 0.0;
};

// The text is held as plain bytes; its formatting runs are kept apart, each at the position where
// it applies, and put back into every line that is built. Printing resumes at the read position.
class TMemoBuf : public TBaseMemoBuf {
public:
  TMemoBuf();
  ~TMemoBuf() override;
  AnsiString ClassName() const override { return "TMemoBuf"; }

  // ---- Text ---------------------------------------------------------------------------------------
  // An empty text clears the buffer.
  void SetText(std::string_view text);
  // The text is an RTF document, stored as the formatted text the RTF reader makes of it.
  void SetRTFText(std::string_view text);
  // Clears and stores `count` bytes (runs taken out when ParseRPTF); as RTF when NextIsRTF, which
  // is then cleared.
  void SetBuffer(const char* bytes, int32_t count);
  void LoadRTF(const char* bytes, int32_t count);
  // A memory stream: its first `count` bytes; another stream: `count` bytes from its position
  // (0: up to its end). A count beyond what the stream holds takes what there is.
  void LoadFromStream(TStream* stream, int64_t count);
  void Clear();
  // Back to the start of the text, at a paragraph start.
  void Reset();
  void SaveState();
  void RestoreState();
  // The read position, at most the size.
  void SetPosition(int32_t position);
  int32_t Position() const { return FPos; }
  bool IsEmpty() const { return FSize == 0 || FPos >= FSize; }
  bool HasCodes() const { return !FCodes.empty(); }
  // The plain text (runs taken out).
  std::string_view Text() const { return std::string_view(FBuffer.data(), static_cast<size_t>(FSize)); }
  int32_t Size() const { return FSize; }
  int32_t Capacity() const { return FCapacity; }
  const std::vector<std::unique_ptr<TRPTFItem>>& Codes() const { return FCodes; }

  // ---- Editing and searching ----------------------------------------------------------------------
  // `position` is clamped to the text; runs from the position on move along.
  void InsertText(int32_t position, std::string_view text);
  // Removes up to `count` bytes at a position inside the text; the format in effect after the
  // removed range stays in effect from the position on. Anything else is ignored.
  void DeleteText(int32_t position, int32_t count);
  // From the start of the text: true and the read position on the match, else the read position is
  // left. An empty text is never found.
  bool FindText(std::string_view text, bool caseMatters);
  // The next match after the read position.
  bool FindNext();
  // Every occurrence, the replacement taking the format of what it replaces. The read position
  // stays (at most the new size).
  void ReplaceAll(std::string_view search, std::string_view replacement, bool caseMatters);

  // ---- Lines and printing -------------------------------------------------------------------------
  void GetNextLine(bool& paragraphEnd, AnsiString& line) override;
  int GetLineCount() override;
  double PrintLines(int count, bool tabPrefix) override;
  // Prints the lines that fit into `height` (user units); returns the height used.
  double PrintToHeight(bool tabPrefix, double height);
  // The height of the remaining lines that fit into `height`, without printing.
  double GetFittingHeight(double height);
  double GetRemainingHeight() { return GetFittingHeight(99999999.0); }

  // The line breaker. `width` is device pixels. A line always consumes something while text
  // remains: a character wider than the column is put on a line of its own.
  void GetLine(int width, bool& paragraphEnd, AnsiString& line);
  void GetWord(AnsiString& word);
  // An empty code is ignored; at an occupied position the code is merged into the item's runs, or
  // replaces them when ReplaceNextCode (which every call clears).
  void AddCode(const AnsiString& code, int32_t position);
  // The default format with every run up to `position` applied.
  void GetFormatAt(int32_t position, TRPTFFormat& format) const;
  // Puts back into `line` the runs of the items inside it; `start` is the position of its first
  // non-blank byte.
  void InsertCodes(AnsiString& line, int32_t start) const;

  // ---- Settings -----------------------------------------------------------------------------------
  // Height still available while PrintToHeight prints formatted text; 0 means no limit.
  double HeightBudget = 0.0;
  int32_t BufferStep = 256;
  bool NoFinalAdvance = false;
  bool ParseRPTF = true;
  bool NextIsRTF = false;
  bool ReplaceNextCode = false;
  bool AtParagraphStart = true;
  bool AtLineStart = true;
  int32_t WordStart = 0;
  // Indents of the line in progress, inches.
  double LineLeftIndent = 0.0;
  double LineRightIndent = 0.0;

private:
  // Stores the bytes, taking the runs out when there are any.
  void StoreBuffer(std::string_view bytes);
  // Makes room for `size` bytes, growing in multiples of BufferStep.
  void Reserve(int64_t size);
  // The column width in device pixels.
  int ColumnPixels() const;
  [[noreturn]] void RaiseNoReport() const;
  void CheckReport() const;
  // Whether the buffer matches the search text at `at`.
  bool MatchesAt(int32_t at, std::string_view upper) const;

  std::vector<char> FBuffer;
  int32_t FSize = 0;
  int32_t FCapacity = 0;
  int32_t FPos = 0;
  std::vector<std::unique_ptr<TRPTFItem>> FCodes;

  AnsiString FSearchText;
  int32_t FSearchLength = 0;
  bool FSearchCaseMatters = false;

  int32_t FSavedPos = 0;
  bool FSavedParagraphStart = true;
  bool FSavedLineStart = true;
  // Set by PrintToHeight for formatted text: HeightBudget limits the lines even once it reaches 0.
  bool FBudgetActive = false;
};

}  // namespace ampwise
