// The memo buffer: storing text with its runs kept apart, wrapping, printing, measuring and editing.
#include "report/output/RpMemo.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/core/CodePage.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Locale.h"
#include "platform/core/Streams.h"
#include "platform/core/SysUtils.h"
#include "report/output/RpBaseDetail.h"
#include "report/output/RpDefine.h"

namespace ampwise {

using namespace rpbase_detail;

namespace {

// The longest run of blanks skipped, and the longest word with its leading blanks.
constexpr int32_t MaxWordLength = 65519;

bool IsBlank(char c)
{
  return c == ' ' || c == '\t';
}

bool IsLineBreak(char c)
{
  return c == '\r' || c == '\n';
}

// Links the report's font for measuring and leaves the link as it found it: a report that was
// linked already (as it is for a whole run) stays linked.
class TFontLinkScope {
public:
  // FWasLinked is read before LinkFont runs, so scopes can be nested: the one that found the font
  // unlinked is the one that unlinks it.
  explicit TFontLinkScope(TBaseReport& report) : FReport(report), FWasLinked(report.FontLinked())
  {
    FReport.LinkFont();
  }
  ~TFontLinkScope()
  {
    if (!FWasLinked)
      FReport.UnlinkFont();
  }
  TFontLinkScope(const TFontLinkScope&) = delete;
  TFontLinkScope& operator=(const TFontLinkScope&) = delete;

private:
  TBaseReport& FReport;
  bool FWasLinked;
};

// Device pixels of a candidate line.
int LineWidth(TBaseReport& report, const AnsiString& line)
{
  if (line.find(RPTFPrefix) != AnsiString::npos)
    return RPTFTextWidth(report, line);
  return TabbedTextWidth(report, line, 0);
}

// Tolerance of a height budget: a line may overrun it by this much (user units).
constexpr double HeightTolerance = 0.001;

}  // namespace

TMemoBuf::TMemoBuf() = default;

TMemoBuf::~TMemoBuf() = default;

// ---- Text ---------------------------------------------------------------------------------------

void TMemoBuf::SetText(std::string_view text)
{
  if (text.empty()) {
    Clear();
    return;
  }
  SetBuffer(text.data(), CheckedInt32(static_cast<double>(text.size())));
}

void TMemoBuf::SetRTFText(std::string_view text)
{
  if (text.empty()) {
    NextIsRTF = false;
    Clear();
    return;
  }
  NextIsRTF = true;
  SetText(text);
}

void TMemoBuf::SetBuffer(const char* bytes, int32_t count)
{
  // Clearing releases the old buffer, so `bytes` must not point into this object's own Text().
  Clear();
  if (!bytes || count <= 0) {
    NextIsRTF = false;
    return;
  }
  if (NextIsRTF) {
    // Cleared before LoadRTF, which comes back here through LoadFromStream with the converted
    // text. Left set, it would send that text through the RTF reader again, and so on without end.
    NextIsRTF = false;
    LoadRTF(bytes, count);
    return;
  }
  StoreBuffer(std::string_view(bytes, static_cast<size_t>(count)));
}

void TMemoBuf::LoadRTF(const char* bytes, int32_t count)
{
  TMemoryStream stream;
  RTFToRPTF(bytes, count > 0 ? static_cast<size_t>(count) : 0, &stream);
  stream.SetPosition(0);
  LoadFromStream(&stream, stream.Size());
}

void TMemoBuf::LoadFromStream(TStream* stream, int64_t count)
{
  if (!stream) {
    Clear();
    return;
  }
  if (auto* memory = dynamic_cast<TMemoryStream*>(stream)) {
    count = std::clamp<int64_t>(count, 0, memory->Size());
    std::string_view bytes = memory->Bytes().substr(0, static_cast<size_t>(count));
    SetBuffer(bytes.data(), CheckedInt32(static_cast<double>(bytes.size())));
    return;
  }
  int64_t available = std::max<int64_t>(stream->Size() - stream->Position(), 0);
  count = count <= 0 ? available : std::min(count, available);
  std::string bytes(static_cast<size_t>(CheckedInt32(static_cast<double>(count))), '\0');
  stream->ReadBuffer(bytes.data(), count);
  SetBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
}

void TMemoBuf::StoreBuffer(std::string_view bytes)
{
  // Equal lengths mean that there is no run to take out, so the bytes are stored as they are. With
  // ParseRPTF off they are too, and runs then stay part of the text.
  const int32_t plainLength = PlainLength(bytes);
  if (!ParseRPTF || plainLength == static_cast<int32_t>(bytes.size())) {
    FBuffer.assign(bytes.begin(), bytes.end());
    FSize = FCapacity = static_cast<int32_t>(bytes.size());
    return;
  }
  FBuffer.assign(static_cast<size_t>(plainLength), '\0');
  FCapacity = plainLength;
  // Neighbouring runs gather in `pending` and become one item at the plain position of the text
  // they precede. For "ab", a run, then "cd": a and b go to 0 and 1, the run waits in `pending`, c
  // sets plainStart to 2, and the final AddCode puts the run at 2.
  AnsiString pending;
  bool plainSincePending = false;  // plain bytes were copied since the pending runs were met
  int32_t plainStart = 0;
  size_t i = 0;
  while (i < bytes.size()) {
    if (bytes[i] == RPTFPrefix) {
      if (plainSincePending) {
        AddCode(pending, plainStart);
        pending.clear();
        plainSincePending = false;
      }
      size_t end = bytes.find(RPTFSuffix, i + 1);
      if (end == std::string_view::npos) {
        // An unclosed run takes the rest of the text; it is kept closed.
        pending.append(bytes.substr(i));
        pending += RPTFSuffix;
        break;
      }
      pending.append(bytes.substr(i, end + 1 - i));
      i = end + 1;
      continue;
    }
    if (!plainSincePending) {
      plainStart = FSize;
      plainSincePending = true;
    }
    FBuffer[static_cast<size_t>(FSize++)] = bytes[i++];
  }
  // Runs after the last plain byte apply to what may be added at the end, not to the text before.
  AddCode(pending, plainSincePending ? plainStart : FSize);
}

void TMemoBuf::Clear()
{
  FBuffer.clear();
  FBuffer.shrink_to_fit();
  FSize = 0;
  FCapacity = 0;
  FCodes.clear();
  Reset();
}

void TMemoBuf::Reset()
{
  FPos = 0;
  AtParagraphStart = true;
  AtLineStart = true;
}

void TMemoBuf::SaveState()
{
  // There is one slot, not a stack. GetLineCount, PrintLines and GetFittingHeight save here as
  // well, so a state saved before calling one of them may be overwritten by the time it returns.
  FSavedPos = FPos;
  FSavedParagraphStart = AtParagraphStart;
  FSavedLineStart = AtLineStart;
}

void TMemoBuf::RestoreState()
{
  FPos = FSavedPos;
  AtParagraphStart = FSavedParagraphStart;
  AtLineStart = FSavedLineStart;
}

void TMemoBuf::SetPosition(int32_t position)
{
  FPos = std::clamp(position, 0, FSize);
}

void TMemoBuf::Reserve(int64_t size)
{
  if (size <= FCapacity)
    return;
  if (size > INT32_MAX)
    throw EOutOfMemory("Out of memory");
  const int64_t step = std::max<int32_t>(BufferStep, 1);
  // Rounds up to whole steps: with a step of 256, size 256 gives 256 and size 257 gives 512. Near
  // the top of the range the capacity stops at INT32_MAX instead of overflowing.
  int64_t capacity = std::min<int64_t>(step * ((size - 1) / step + 1), INT32_MAX);
  FBuffer.resize(static_cast<size_t>(capacity));
  FCapacity = static_cast<int32_t>(capacity);
}

// ---- Editing and searching ----------------------------------------------------------------------

void TMemoBuf::InsertText(int32_t position, std::string_view text)
{
  if (text.empty())
    return;
  position = std::clamp(position, 0, FSize);
  const int64_t length = static_cast<int64_t>(text.size());
  Reserve(FSize + length);
  // An item exactly at the insert position moves too, so the new text takes the format in effect
  // just before it: with items at 0 and 5, inserting 3 bytes at 5 moves the second item to 8.
  for (const auto& item : FCodes) {
    if (item->Position >= position)
      item->Position = static_cast<int32_t>(item->Position + length);
  }
  char* data = FBuffer.data();
  std::memmove(data + position + length, data + position, static_cast<size_t>(FSize - position));
  std::memcpy(data + position, text.data(), text.size());
  FSize = static_cast<int32_t>(FSize + length);
}

void TMemoBuf::DeleteText(int32_t position, int32_t count)
{
  if (position < 0 || position >= FSize || count <= 0)
    return;
  count = std::min(count, FSize - position);
  const int32_t end = position + count;
  // Runs inside the range may set a format that the text after it still relies on, so the complete
  // format at `end` is written there as one item before the inner items go. Deleting 3 bytes at 2
  // gives end 5: that item stands at 5, items at 2 to 4 are erased, and it then moves to 2.
  if (HasCodes()) {
    TRPTFFormat after;
    GetFormatAt(end, after);
    AnsiString run;
    FormatToRPTF(after, run);
    ReplaceNextCode = true;
    AddCode(run, end);
  }
  std::erase_if(FCodes, [&](const std::unique_ptr<TRPTFItem>& item) {
    return item->Position >= position && item->Position < end;
  });
  for (const auto& item : FCodes) {
    if (item->Position >= end)
      item->Position -= count;
  }
  char* data = FBuffer.data();
  std::memmove(data + position, data + end, static_cast<size_t>(FSize - end));
  FSize -= count;
  FPos = std::min(FPos, FSize);
}

bool TMemoBuf::FindText(std::string_view text, bool caseMatters)
{
  const int32_t saved = FPos;
  FSearchCaseMatters = caseMatters;
  FSearchText = caseMatters ? AnsiString(text) : AnsiUpperCase(text);
  FSearchLength = static_cast<int32_t>(std::min<size_t>(FSearchText.size(), INT32_MAX));
  // FindNext starts one past the read position, so -1 makes the search begin at byte 0.
  FPos = -1;
  if (FindNext())
    return true;
  FPos = saved;
  return false;
}

bool TMemoBuf::FindNext()
{
  // An empty search text would match everywhere; it matches nothing.
  if (FSearchLength == 0 || FSearchLength > FSize)
    return false;
  std::string_view text = Text();
  AnsiString upper;
  if (!FSearchCaseMatters) {
    upper = AnsiUpperCase(text);
    text = upper;
  }
  // A match starts on a character, never on the second byte of a double-byte character.
  std::vector<bool> trail;
  const int codePage = GetACP();
  if (IsDoubleByteCodePage(codePage)) {
    // Trail bytes can only be told by walking from the start of the text: the byte after a lead
    // byte is a trail byte whatever its value, so the loop steps over it without testing it as a
    // lead byte.
    trail.assign(static_cast<size_t>(FSize), false);
    for (int32_t i = 0; i + 1 < FSize; ++i) {
      if (IsLeadByte(static_cast<unsigned char>(text[static_cast<size_t>(i)]), codePage))
        trail[static_cast<size_t>(++i)] = true;
    }
  }
  for (int32_t at = std::max(FPos + 1, 0); at <= FSize - FSearchLength; ++at) {
    if (!trail.empty() && trail[static_cast<size_t>(at)])
      continue;
    if (text.compare(static_cast<size_t>(at), static_cast<size_t>(FSearchLength), FSearchText) == 0) {
      FPos = at;
      return true;
    }
  }
  return false;
}

void TMemoBuf::ReplaceAll(std::string_view search, std::string_view replacement, bool caseMatters)
{
  const int32_t saved = FPos;
  const int32_t searchLength = static_cast<int32_t>(std::min<size_t>(search.size(), INT32_MAX));
  const int32_t replacementLength = static_cast<int32_t>(std::min<size_t>(replacement.size(), INT32_MAX));
  bool found = FindText(search, caseMatters);
  while (found) {
    const int32_t match = FPos;
    AnsiString run;
    if (HasCodes()) {
      TRPTFFormat format;
      GetFormatAt(match, format);
      FormatToRPTF(format, run);
    }
    DeleteText(match, searchLength);
    // With codes present, DeleteText has left the format of the following text in an item at
    // `match`. InsertText pushes that item behind the replacement, which leaves `match` free for
    // the replacement's own format.
    InsertText(match, replacement);
    // The replacement takes the format of what it replaces; with nothing inserted the text after
    // the match keeps its own.
    if (!run.empty() && replacementLength > 0) {
      ReplaceNextCode = true;
      AddCode(run, match);
    }
    // The next search begins right behind the replacement, so a replacement that contains the
    // search text is not replaced again: "a" by "aa" in "aba" matches at 0, then at 3, and gives
    // "aabaa".
    FPos = match + replacementLength - 1;
    found = FindNext();
  }
  FPos = std::min(saved, FSize);
}

// ---- Codes --------------------------------------------------------------------------------------

void TMemoBuf::AddCode(const AnsiString& code, int32_t position)
{
  const bool replace = ReplaceNextCode;
  // Cleared before the check for an empty code, so the request cannot linger for a later,
  // unrelated call.
  ReplaceNextCode = false;
  if (code.empty())
    return;
  // Keeps the items sorted by position, with one item at a position; GetFormatAt and InsertCodes
  // stop early on the strength of that order.
  auto it = std::lower_bound(FCodes.begin(), FCodes.end(), position,
                             [](const std::unique_ptr<TRPTFItem>& item, int32_t p) { return item->Position < p; });
  if (it != FCodes.end() && (*it)->Position == position) {
    AnsiString& existing = (*it)->Code;
    if (replace) {
      existing = code;
      return;
    }
    // One run of both: the old one stays open and the new one's commands follow a separator.
    if (!existing.empty() && existing.back() == RPTFSuffix)
      existing.pop_back();
    AnsiString added = code;
    if (added[0] == RPTFPrefix)
      added[0] = RPTFSeparator;
    existing += added;
    return;
  }
  FCodes.insert(it, std::make_unique<TRPTFItem>(code, position));
}

void TMemoBuf::GetFormatAt(int32_t position, TRPTFFormat& format) const
{
  InitRPTFFormat(format);
  for (const auto& item : FCodes) {
    if (item->Position > position)
      break;
    ApplyRPTF(format, item->Code);
  }
}

void TMemoBuf::InsertCodes(AnsiString& line, int32_t start) const
{
  // `start` belongs to the first non-blank byte, so leading blanks must be allowed for. For "  ab"
  // with start 10, blanks is 2 and last is 11; an item at 11 gets index 4 and lands before the b.
  int64_t blanks = 0;
  while (blanks < static_cast<int64_t>(line.size()) && (IsBlank(line[static_cast<size_t>(blanks)]) || IsLineBreak(line[static_cast<size_t>(blanks)])))
    ++blanks;
  const int64_t last = start + static_cast<int64_t>(line.size()) - blanks - 1;
  // Goes from the back, so that an insertion does not shift the places of the items still to come.
  for (auto it = FCodes.rbegin(); it != FCodes.rend(); ++it) {
    const TRPTFItem& item = **it;
    if (item.Position <= last) {
      // 1-based index of the byte at the item's position; one before the line puts it in front.
      int64_t index = item.Position - static_cast<int64_t>(start) + blanks + 1;
      Insert(item.Code, line, static_cast<int>(std::clamp<int64_t>(index, 0, INT32_MAX)));
    }
    if (item.Position <= start)
      break;
  }
}

// ---- Line breaking ------------------------------------------------------------------------------

void TMemoBuf::GetWord(AnsiString& word)
{
  // The blanks in front of a word belong to it, so "to be" is read as "to" and " be". An empty
  // word means the end of the text, possibly after dropped blanks; a lone "\r" stands for a line
  // break of either kind, with "\r\n" taken as one.
  word.clear();
  if (FPos >= FSize)
    return;
  const char* data = FBuffer.data();
  const int32_t blankStart = FPos;
  while (FPos < FSize && FPos - blankStart < MaxWordLength && IsBlank(data[FPos]))
    ++FPos;
  WordStart = FPos;
  bool keepBlanks = true;
  if (AtLineStart) {
    // Blanks where a wrapped line begins are dropped unless FKeepIndent is on; those that open a
    // paragraph are its indent and stay.
    keepBlanks = AtParagraphStart || FKeepIndent;
    AtLineStart = false;
    AtParagraphStart = false;
  }
  if (FPos < FSize && IsLineBreak(data[FPos])) {
    if (data[FPos] == '\r' && FPos + 1 < FSize && data[FPos + 1] == '\n')
      ++FPos;
    ++FPos;
    word.assign(1, '\r');  // GCC 12 warns falsely (-Wrestrict) on "\r"
    AtParagraphStart = true;
    return;
  }
  if (keepBlanks)
    word.assign(data + blankStart, static_cast<size_t>(FPos - blankStart));
  // Kept blanks count against the limit: after 19 of them at most 65500 bytes of the word are
  // taken, and the rest comes with the next call.
  const int32_t end = FPos + std::max<int32_t>(MaxWordLength - static_cast<int32_t>(word.size()), 0);
  const int32_t wordStart = FPos;
  while (FPos < FSize && FPos < end && !IsBlank(data[FPos]) && !IsLineBreak(data[FPos]))
    ++FPos;
  word.append(data + wordStart, static_cast<size_t>(FPos - wordStart));
}

void TMemoBuf::GetLine(int width, bool& paragraphEnd, AnsiString& line)
{
  CheckReport();
  TBaseReport& report = *FBaseReport;
  paragraphEnd = false;
  AtLineStart = true;
  line.clear();
  LineLeftIndent = 0.0;
  LineRightIndent = 0.0;
  const bool paragraphStart = AtParagraphStart;
  AnsiString words;
  AnsiString prefix;
  int available = width;
  int32_t lineStart = 0;
  // Builds the complete line, runs included, from its plain text. The prefix holds the full format
  // at the line's start, so a line can be measured and printed without the lines before it.
  auto candidateOf = [&](const AnsiString& plain, int32_t start) {
    AnsiString candidate = plain;
    if (HasCodes())
      InsertCodes(candidate, start);
    return prefix + candidate;
  };

  for (bool first = true;; first = false) {
    const int32_t before = FPos;
    AnsiString word;
    GetWord(word);
    if (first) {
      lineStart = WordStart;
      if (HasCodes()) {
        TRPTFFormat format;
        GetFormatAt(before, format);
        FormatToRPTF(format, prefix);
        LineLeftIndent = format.LeftIndent + (paragraphStart ? format.FirstIndent : 0.0);
        LineRightIndent = format.RightIndent;
        // Indents are inches, the width is pixels. At 300 dpi a width of 900 with indents of 0.5
        // and 0.25 leaves 675; if the indents leave less than one inch, one inch (300) is used.
        available = std::max(width - RoundInt((LineLeftIndent + LineRightIndent) * report.XDPI()), report.XDPI());
      }
    }
    if (word.empty() || word == "\r") {
      paragraphEnd = true;
      if (line.empty())
        line = prefix;
      return;
    }
    words += word;
    AnsiString candidate = candidateOf(words, lineStart);
    const int measured = LineWidth(report, candidate);
    // A word that does not fit is given back with its blanks, and the next line reads it again
    // from there, where GetWord can drop them. A word that fills the width exactly stays and also
    // ends the line.
    if (measured <= available)
      line = std::move(candidate);
    else
      FPos = before;
    if (measured >= available)
      break;
  }

  if (PlainLength(line) > 0 || FPos >= FSize)
    return;
  // A word wider than the column: as many of its characters as fit.
  const char* data = FBuffer.data();
  const int codePage = GetACP();
  const bool doubleByte = IsDoubleByteCodePage(codePage);
  AnsiString chars;
  int32_t charStart = FPos;
  line = prefix;
  while (FPos < FSize) {
    // Runs can stand in the buffer itself, for instance after loading with ParseRPTF off. One is
    // copied whole, so that the end of the line cannot cut it; an unclosed one takes the rest of
    // the text.
    if (data[FPos] == RPTFPrefix) {
      const void* suffix = std::memchr(data + FPos, RPTFSuffix, static_cast<size_t>(FSize - FPos));
      int32_t end = suffix ? static_cast<int32_t>(static_cast<const char*>(suffix) - data) + 1 : FSize;
      chars.append(data + FPos, static_cast<size_t>(end - FPos));
      FPos = end;
      continue;
    }
    if (IsLineBreak(data[FPos]))
      break;
    const int32_t size = doubleByte && FPos + 1 < FSize && IsLeadByte(static_cast<unsigned char>(data[FPos]), codePage) ? 2 : 1;
    AnsiString trial = chars;
    trial.append(data + FPos, static_cast<size_t>(size));
    AnsiString candidate = candidateOf(trial, charStart);
    const int measured = LineWidth(report, candidate);
    if (measured > available)
      break;
    FPos += size;
    chars = std::move(trial);
    line = std::move(candidate);
    // A blank at the front of the line is dropped and the line starts again behind it; charStart
    // moves along so that InsertCodes still matches items to the right bytes.
    if (chars == " ") {
      chars.clear();
      charStart = FPos;
      line = prefix;
    }
    if (measured >= available)
      break;
  }
  // Not even one character fits: it is printed alone all the same, so that every line moves on.
  if (PlainLength(line) == 0 && FPos < FSize && !IsLineBreak(data[FPos])) {
    const int32_t size = doubleByte && FPos + 1 < FSize && IsLeadByte(static_cast<unsigned char>(data[FPos]), codePage) ? 2 : 1;
    chars.append(data + FPos, static_cast<size_t>(size));
    FPos += size;
    line = candidateOf(chars, charStart);
  }
}

// ---- Lines and printing -------------------------------------------------------------------------

void TMemoBuf::RaiseNoReport() const
{
  RaiseReportError(Translate("TMemoBuf.BaseReport not assigned."));
}

void TMemoBuf::CheckReport() const
{
  if (!FBaseReport)
    RaiseNoReport();
}

int TMemoBuf::ColumnPixels() const
{
  // Both edge pixels count: edges at pixels 100 and 399 give a width of 300.
  return FBaseReport->UserToDeviceX(FPrintEnd) - FBaseReport->UserToDeviceX(FPrintStart) + 1;
}

void TMemoBuf::GetNextLine(bool& paragraphEnd, AnsiString& line)
{
  CheckReport();
  TFontLinkScope link(*FBaseReport);
  GetLine(ColumnPixels(), paragraphEnd, line);
}

int TMemoBuf::GetLineCount()
{
  CheckReport();
  SaveState();
  int count = 0;
  try {
    TFontLinkScope link(*FBaseReport);
    const int width = ColumnPixels();
    bool paragraphEnd;
    AnsiString line;
    while (!IsEmpty()) {
      GetLine(width, paragraphEnd, line);
      ++count;
    }
  } catch (...) {
    RestoreState();
    throw;
  }
  RestoreState();
  return count;
}

double TMemoBuf::PrintLines(int count, bool tabPrefix)
{
  if (count < 0)
    return 0.0;
  CheckReport();
  TBaseReport& report = *FBaseReport;
  const AnsiString tabs = tabPrefix ? AnsiString(static_cast<size_t>(report.TabCount()), '\t') : AnsiString();
  if (FPrintEnd <= FPrintStart)
    RaiseReportError(Translate("TMemoBuf.PrintEnd must be greater than TMemoBuf.PrintStart"));
  const int width = ColumnPixels();
  const bool budgeted = FBudgetActive || HeightBudget > 0.0;
  double result = 0.0;
  int printed = 0;
  // Lines stop at the end of the text, also when more were asked for.
  while (!IsEmpty() && (count == 0 || printed < count)) {
    SaveState();
    bool paragraphEnd = false;
    AnsiString line;
    {
      TFontLinkScope link(report);
      GetLine(width, paragraphEnd, line);
    }
    // Called after the budget check, so a line that is given back moves nothing on the page; the
    // first line prints where the report stands.
    auto advance = [&] {
      if (printed == 0)
        return;
      if (AtParagraphStart || FHardBreaks)
        report.NewLine();
      else
        report.SoftLine();
    };
    if (HasCodes() && report.LineHeightMethod() == lhmFont) {
      const double height = RPTFLineHeight(report, line);
      if (budgeted) {
        // With a budget of 1.0 and lines of height 0.4, each line takes 0.48: two lines leave
        // 0.04, the third brings it to -0.44, is given back and ends the loop.
        HeightBudget -= 1.2 * height;
        if (HeightBudget < -HeightTolerance) {
          RestoreState();
          break;
        }
      }
      advance();
      report.SetFontHeight(height);
      result += 1.2 * height;
      report.AdjustLine();
    } else {
      advance();
      result += report.GetLineHeight();
    }
    if (!tabs.empty())
      report.Print(tabs);
    if (HasCodes())
      FJustification = RPTFJustify(line, FJustification);
    const double left = report.UserToInch(FPrintStart) + LineLeftIndent +
                        report.UserToInch(report.GetColumnStart() - report.GetSectionLeft());
    const double lineWidth = report.UserToInch(FPrintEnd - FPrintStart) - LineLeftIndent - LineRightIndent;
    // The last line of a block-justified paragraph is set left, since stretching a short line
    // would tear its words apart.
    const TPrintJustify justify = FJustification == pjBlock && paragraphEnd ? pjLeft : FJustification;
    report.PrintJustify(line, left, justify, 0.0, lineWidth);
    ++printed;
  }
  // Nothing printed, nothing to move past.
  if (!NoFinalAdvance && printed > 0) {
    // After a line was given back, RestoreState has returned AtParagraphStart to its value after
    // the last printed line, so that line decides between the two advances.
    if (AtParagraphStart || FHardBreaks || IsEmpty())
      report.NewLine();
    else
      report.SoftLine();
  }
  return result;
}

double TMemoBuf::PrintToHeight(bool tabPrefix, double height)
{
  CheckReport();
  TBaseReport& report = *FBaseReport;
  report.AdjustLine();
  // The budget is checked only where lines take their own font's height.
  if (HasCodes() && report.LineHeightMethod() == lhmFont) {
    HeightBudget = height;
    FBudgetActive = true;
    double result;
    // Both fields are reset on failure too; a budget left behind would cut short a later
    // PrintLines call.
    try {
      result = PrintLines(0, tabPrefix);
    } catch (...) {
      HeightBudget = 0.0;
      FBudgetActive = false;
      throw;
    }
    HeightBudget = 0.0;
    FBudgetActive = false;
    return result;
  }
  // The small addend makes up for rounding: 0.6 / 0.2 comes out just below 3 in binary floating
  // point and would otherwise count as 2 lines.
  const int lines = CheckedInt32(std::trunc(Divide(height, report.GetLineHeight()) + 0.00001));
  // No whole line fits: nothing is printed (a count of 0 would print every line).
  if (lines <= 0)
    return 0.0;
  return PrintLines(lines, tabPrefix);
}

double TMemoBuf::GetFittingHeight(double height)
{
  CheckReport();
  TBaseReport& report = *FBaseReport;
  if (HasCodes() && report.LineHeightMethod() == lhmFont) {
    SaveState();
    double sum = 0.0;
    try {
      TFontLinkScope link(report);
      const int width = ColumnPixels();
      bool paragraphEnd;
      AnsiString line;
      while (!IsEmpty()) {
        GetLine(width, paragraphEnd, line);
        const double lineHeight = 1.2 * RPTFLineHeight(report, line);
        // The same tolerance as printing to a height, so both agree on the lines that fit.
        if (sum + lineHeight > height + HeightTolerance)
          break;
        sum += lineHeight;
      }
    } catch (...) {
      RestoreState();
      throw;
    }
    RestoreState();
    return sum;
  }
  const int lines = GetLineCount();
  const double lineHeight = report.GetLineHeight();
  double result = lineHeight * lines;
  // Five lines of 0.2 against a height of 0.7: 1.0 is too much, 0.7 / 0.2 truncates to 3, and the
  // result is 0.6. The lower bound of 0 keeps a negative height from giving a negative result.
  if (result > height) {
    // Whole lines as printing to a height counts them.
    result = lineHeight * std::max(std::trunc(Divide(height, lineHeight) + 0.00001), 0.0);
  }
  return result;
}

}  // namespace ampwise
