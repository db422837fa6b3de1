// Formatted-text runs: reading, writing, splitting and measuring them, and the RTF reader.
#include "report/output/RpRPTF.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/core/Exceptions.h"
#include "platform/core/Streams.h"
#include "platform/core/SysUtils.h"
#include "report/output/RpBaseDetail.h"

namespace ampwise {

using namespace rpbase_detail;

namespace {

// Both limits count bytes. A 50-character font name therefore reaches a font record whole but is
// cut to its first 40 characters in a TRPTFFormat.
constexpr size_t FormatNameLength = 40;
constexpr size_t RecordNameLength = 60;

// The justification and the pitch (0 default, 1 variable, 2 fixed) that the first character of
// a J or H argument names; none for any other character.
std::optional<TPrintJustify> JustifyOf(std::string_view argument)
{
  // An empty argument becomes '\0', which falls to the default, so the first character is never
  // read from an empty view.
  switch (argument.empty() ? '\0' : argument[0]) {
  case 'C': return pjCenter;
  case 'L': return pjLeft;
  case 'R': return pjRight;
  case 'B': return pjBlock;
  default: return std::nullopt;
  }
}

std::optional<uint8_t> PitchOf(std::string_view argument)
{
  switch (argument.empty() ? '\0' : argument[0]) {
  case 'D': return 0;
  case 'V': return 1;
  case 'F': return 2;
  default: return std::nullopt;
  }
}

// The next command of `text` from `pos`; false at the end.
bool ReadCommand(std::string_view text, int& pos, char& letter, AnsiString& argument)
{
  NextRPTFCommand(text, pos, letter, argument);
  // A blank letter alone does not prove the end, because a marker inside the text may be followed
  // by a blank. A blank command that reaches the end of the text also stops the loop, which loses
  // nothing since no handler knows that letter.
  return !(letter == ' ' && pos > Length(text));
}

// Changes just the field the command names, so the result of a run depends on the format passed in
// and on the order of its commands. Unknown letters are ignored.
void ApplyCommand(TRPTFFormat& format, char letter, const AnsiString& argument)
{
  // Exactly "1" switches an attribute on; an empty argument or any other text switches it off.
  bool on = argument == "1";
  switch (letter) {
  case 'R':
    InitRPTFFormat(format);
    break;
  // Unlike R, this keeps the font name, the size, the justification and the indents.
  case 'r':
    format.Bold = format.Italic = format.Underline = format.StrikeOut = 0;
    format.Subscript = format.Superscript = 0;
    format.Pitch = 0;
    format.Color = clBlack;
    break;
  case 'N': format.FontName = argument.substr(0, FormatNameLength); break;
  case 'Z': format.Size = StrToFloat(argument); break;
  case 'B': format.Bold = on; break;
  case 'I': format.Italic = on; break;
  case 'U': format.Underline = on; break;
  case 'K': format.StrikeOut = on; break;
  case 'S': format.Subscript = on; break;
  case 'P': format.Superscript = on; break;
  case 'C': format.Color = StrToInt(argument); break;
  // An unknown pitch letter keeps the pitch already set, and J treats its argument the same way.
  case 'H': format.Pitch = PitchOf(argument).value_or(format.Pitch); break;
  case 'J': format.Justify = JustifyOf(argument).value_or(format.Justify); break;
  case 'F': format.FirstIndent = StrToFloat(argument); break;
  case 'L': format.LeftIndent = StrToFloat(argument); break;
  case 'G': format.RightIndent = StrToFloat(argument); break;
  default: break;
  }
}

// Leaves Name, Size and Height alone. That is the whole effect of the r command, while R sets
// those three itself before calling here.
void ResetRecordStyle(TFontRecord& record)
{
  record.Bold = record.Italic = record.Underline = record.StrikeOut = false;
  record.Subscript = record.Superscript = false;
  record.Pitch = fpDefault;
  record.Color = clBlack;
  record.CharSet = DEFAULT_CHARSET;
  record.Rotation = 0;
  record.Width = 0.0;
  record.Align = 0;
}

// The font-record counterpart of ApplyCommand: it must give the shared letters the same meaning,
// or measured text would differ from the format held in a TRPTFFormat.
void ApplyCommandToRecord(TFontRecord& record, char letter, const AnsiString& argument)
{
  bool on = argument == "1";
  switch (letter) {
  case 'R':
    record.Name = "Arial";
    record.Size = 12.0;
    // Size is in points and Height in inches, at 72 points to the inch. The two must change
    // together: Z18 gives a Size of 18 and a Height of 0.25.
    record.Height = 12.0 / 72.0;
    ResetRecordStyle(record);
    break;
  case 'r': ResetRecordStyle(record); break;
  case 'N': record.Name = argument.substr(0, RecordNameLength); break;
  case 'Z':
    record.Size = StrToFloat(argument);
    record.Height = record.Size / 72.0;
    break;
  case 'B': record.Bold = on; break;
  case 'I': record.Italic = on; break;
  case 'U': record.Underline = on; break;
  case 'K': record.StrikeOut = on; break;
  case 'S': record.Subscript = on; break;
  case 'P': record.Superscript = on; break;
  case 'C': record.Color = StrToInt(argument); break;
  case 'H':
    if (std::optional<uint8_t> pitch = PitchOf(argument))
      record.Pitch = static_cast<TFontPitch>(*pitch);  // the same numbering
    break;
  default: break;  // paragraph commands do not concern the font
  }
}

}  // namespace

// ---- Runs ---------------------------------------------------------------------------------------

void InitRPTFFormat(TRPTFFormat& format)
{
  // The default-constructed value is the shared baseline: an R command returns to it, and
  // FormatToRPTF writes its differences from it.
  format = TRPTFFormat();
}

// Applies the commands on top of what format already holds, without resetting it first. A later
// command for the same field wins.
void ApplyRPTF(TRPTFFormat& format, std::string_view runs)
{
  int pos = 1;
  char letter;
  AnsiString argument;
  while (ReadCommand(runs, pos, letter, argument))
    ApplyCommand(format, letter, argument);
}

// Opens the run with the prefix when the string is empty and otherwise adds a separator. Adding R
// and then B1 gives prefix, R, separator, B1. The run stays open: the caller appends RPTFSuffix
// once, after the last command, and must not pass a string that already holds a closed run.
void AddRPTFCommand(AnsiString& runs, std::string_view command)
{
  runs += runs.empty() ? RPTFPrefix : RPTFSeparator;
  runs += command;
}

// Appends a command for each compared field that differs, so the result is right only where base
// is the format in force when the run is read. Equal formats add nothing, and the suffix is left
// to the caller.
AnsiString RPTFDifference(AnsiString& runs, const TRPTFFormat& base, const TRPTFFormat& format)
{
  auto flag = [&](char letter, uint8_t before, uint8_t after) {
    if (before != after) {
      char command[2] = {letter, after ? '1' : '0'};
      AddRPTFCommand(runs, std::string_view(command, 2));
    }
  };
  auto number = [&](char letter, double before, double after) {
    if (before != after)
      AddRPTFCommand(runs, letter + FloatToStr(after));
  };
  number('F', base.FirstIndent, format.FirstIndent);
  number('L', base.LeftIndent, format.LeftIndent);
  number('G', base.RightIndent, format.RightIndent);
  if (base.FontName != format.FontName)
    AddRPTFCommand(runs, "N" + format.FontName);
  number('Z', base.Size, format.Size);
  flag('B', base.Bold, format.Bold);
  flag('I', base.Italic, format.Italic);
  flag('U', base.Underline, format.Underline);
  flag('K', base.StrikeOut, format.StrikeOut);
  flag('S', base.Subscript, format.Subscript);
  flag('P', base.Superscript, format.Superscript);
  if (base.Color != format.Color)
    AddRPTFCommand(runs, 'C' + IntToStr(format.Color));  // a char: GCC 12 warns falsely (-Wrestrict)
  if (base.Justify != format.Justify) {
    // Indexed by the value of TPrintJustify, so the order here must follow the numbering of that
    // enum. The test below keeps values past pjBlock from reading beyond the table.
    static const char* const justify[] = {"JC", "JL", "JR", "JB"};
    if (format.Justify <= pjBlock)
      AddRPTFCommand(runs, justify[format.Justify]);
  }
  return runs;
}

void FormatToRPTF(const TRPTFFormat& format, AnsiString& run)
{
  run.clear();
  // R has to come first, as it would wipe out any command before it. It also makes the run
  // independent of earlier formatting, which is why the differences are taken from a default
  // format.
  AddRPTFCommand(run, "R");
  RPTFDifference(run, TRPTFFormat(), format);
  run += RPTFSuffix;
}

// Positions are 1-based, so the character at pos is text[pos - 1]. For a run of prefix, B, 1,
// suffix read from position 1, the letter is B, the argument is "1" and pos stops at 4, on the
// suffix. The next call finds no further marker, sets pos to 5 and returns a blank letter.
void NextRPTFCommand(std::string_view text, int& pos, char& letter, AnsiString& argument)
{
  const int length = Length(text);
  argument.clear();
  if (pos < 1)
    pos = 1;
  // Whatever precedes the next marker is passed over, including the plain text between runs.
  while (pos <= length && text[static_cast<size_t>(pos - 1)] != RPTFPrefix && text[static_cast<size_t>(pos - 1)] != RPTFSeparator)
    ++pos;
  if (pos >= length) {  // no marker, or a marker with no letter after it
    pos = length + 1;
    letter = ' ';
    return;
  }
  // pos is the 1-based place of the marker, so the same number used as a 0-based index gives the
  // character after it. The argument then begins two places past the marker.
  letter = text[static_cast<size_t>(pos)];
  pos += 2;
  while (pos <= length) {
    char c = text[static_cast<size_t>(pos - 1)];
    // The terminator is not consumed: a separator left at pos is the marker that opens the next
    // command. Without a terminator the argument extends to the end of the text.
    if (c == RPTFSeparator || c == RPTFSuffix)
      break;
    if (c != RPTFIgnore)
      argument += c;
    ++pos;
  }
}

// Takes the adjoining runs at pos, markers included, then the plain text up to the next run. With
// a 4-character run, "ab" and another run, a call at 1 returns the first run and "ab" and sets pos
// to 7. While pos is within the text each call moves it forward, so callers can loop until it
// passes the length.
void SplitRPTF(std::string_view text, int& pos, AnsiString& plain, AnsiString& runs)
{
  const size_t length = text.size();
  plain.clear();
  runs.clear();
  size_t i = pos < 1 ? 0 : static_cast<size_t>(pos - 1);
  while (i < length && text[i] == RPTFPrefix) {
    size_t end = text.find(RPTFSuffix, i + 1);
    // A run without its suffix takes the rest of the text, which leaves plain empty.
    end = end == std::string_view::npos ? length : end + 1;
    runs.append(text.substr(i, end - i));
    i = end;
  }
  // A pos beyond the end is clamped here, because substr throws when its start exceeds the size.
  size_t start = std::min(i, length);
  size_t end = text.find(RPTFPrefix, start);
  if (end == std::string_view::npos)
    end = length;
  plain.assign(text.substr(start, end - start));
  pos = static_cast<int>(end) + 1;
}

// Starts from the report's current font, so attributes the runs don't name are kept. The record is
// handed back once, after the last command, so an exception while reading an argument leaves the
// report's font as it was.
void ApplyRPTFToReport(TBaseReport& report, std::string_view runs)
{
  TFontRecord record;
  report.GetFontRecord(record);
  int pos = 1;
  char letter;
  AnsiString argument;
  while (ReadCommand(runs, pos, letter, argument))
    ApplyCommandToRecord(record, letter, argument);
  report.SetFontRecord(record);
}

// The font change stays in the report after the call and carries over to later segments. Callers
// that merely measure must save and restore the font around their loop.
void NextRPTFSegment(TBaseReport& report, std::string_view text, int& pos, AnsiString& plain)
{
  AnsiString runs;
  SplitRPTF(text, pos, plain, runs);
  if (!runs.empty())
    ApplyRPTFToReport(report, runs);
}

// Counts the bytes outside formatting runs: a run, "ab", a run and "c" give 3. An unclosed run
// hides everything after it, as in SplitRPTF.
int PlainLength(std::string_view text)
{
  int count = 0;
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] == RPTFPrefix) {
      size_t end = text.find(RPTFSuffix, i + 1);
      if (end == std::string_view::npos)
        break;
      i = end + 1;
    } else {
      ++count;
      ++i;
    }
  }
  return count;
}

int PlainLength(const char* buffer, size_t length)
{
  return buffer ? PlainLength(std::string_view(buffer, length)) : 0;
}

// start is the width already used on the line, and the result includes it. Tab stops are thus
// measured from the start of the line and not from the start of this piece of text.
int TabbedTextWidth(TBaseReport& report, std::string_view text, int start)
{
  int64_t width = start;
  int64_t fixedTab = 0;
  bool haveFixedTab = false;
  TSize size;
  size_t from = 0;
  for (size_t tab = text.find('\t'); tab != std::string_view::npos; tab = text.find('\t', from)) {
    if (tab > from) {
      report.GetTextExtent(text.substr(from, tab - from), size);
      width += size.cx;
    }
    // The tab width is looked up at the first tab and then reused, so text without tabs never
    // depends on it. Half an inch at 600 dots per inch gives 300.
    if (!haveFixedTab) {
      fixedTab = RoundInt(report.UserToInch(report.FixedTabWidth()) * report.XDPI());
      haveFixedTab = true;
    }
    if (fixedTab == 0)
      throw EDivByZero("Division by zero");
    // Rounds up to a tab stop. With stops every 100, a width of 150 becomes 200 and a width of 200
    // stays at 200. A width of 0 becomes 100, since -1 / 100 truncates to 0.
    width = ((width - 1) / fixedTab + 1) * fixedTab;
    from = tab + 1;
  }
  if (from < text.size()) {
    report.GetTextExtent(text.substr(from), size);
    width += size.cx;
  }
  // The sum is kept in 64 bits and converted once at the end, so adding up many pieces cannot wrap
  // around in an int.
  return CheckedInt32(static_cast<double>(width));
}

// Measures segment by segment, each in the font its runs set, and passes the running width on so
// that tabs line up across font changes. The report's font is pushed first and popped on both the
// normal and the exception path.
int RPTFTextWidth(TBaseReport& report, std::string_view text)
{
  int width = 0;
  report.PushFont();
  try {
    const int length = Length(text);
    int pos = 1;
    AnsiString plain;
    while (pos <= length) {
      NextRPTFSegment(report, text, pos, plain);
      // The runs of an empty segment have already been applied to the report, so skipping the
      // measurement loses no formatting.
      if (plain.empty())
        continue;
      // The font is selected anew for each segment because the runs just applied may have changed
      // it. Each SelectFont is paired with a DeselectFont, also when measuring throws.
      report.SelectFont();
      try {
        width = TabbedTextWidth(report, plain, width);
      } catch (...) {
        report.DeselectFont();
        throw;
      }
      report.DeselectFont();
    }
  } catch (...) {
    report.PopFont();
    throw;
  }
  report.PopFont();
  // A total of 0, as for empty text, is reported as 1.
  return width == 0 ? 1 : width;
}

// Returns the greatest font height among the segments. A run with no text after it counts too:
// 12-point text followed by a bare 24-point run gives the 24-point height.
double RPTFLineHeight(TBaseReport& report, std::string_view text)
{
  double height = 0.0;
  report.PushFont();
  try {
    const int length = Length(text);
    int pos = 1;
    bool first = true;
    AnsiString plain;
    // The body runs at least once, so empty text yields the height of the report's current font.
    do {
      NextRPTFSegment(report, text, pos, plain);
      double fontHeight = report.FontHeight();
      if (first || fontHeight > height)
        height = fontHeight;
      first = false;
    } while (pos <= length);
  } catch (...) {
    report.PopFont();
    throw;
  }
  report.PopFont();
  return height;
}

// The first J with a known letter decides, and later ones are not looked at. An R before it falls
// back to left, and with neither command the caller's value is returned.
TPrintJustify RPTFJustify(std::string_view text, TPrintJustify current)
{
  int pos = 1;
  char letter;
  AnsiString argument;
  while (ReadCommand(text, pos, letter, argument)) {
    if (letter == 'R') {
      current = pjLeft;
    } else if (letter == 'J') {
      if (std::optional<TPrintJustify> justify = JustifyOf(argument))
        return *justify;
    }
  }
  return current;
}

// ---- RTF reader ---------------------------------------------------------------------------------

namespace {

// Font numbers of a font table: RTF numbers are 16-bit, so only 0..32767 are kept.
constexpr int MaxFontNumber = 32767;

enum class TRtfWord {
  Other, Bin, Bold, Italic, StrikeOut, Underline, UnderlineNone, Sub, Super, NoSuperSub, Plain, PnText, Font,
  FontSize, ColorFore, DefaultFont, AlignLeft, AlignCenter, AlignRight, AlignJustify, Pard, FirstIndent,
  LeftIndent, RightIndent, Par, Tab, Bullet, EnDash, EmDash, LQuote, RQuote, LDblQuote, RDblQuote, FontTable,
  ColorTable, Red, Green, Blue, Skip
};

TRtfWord WordOf(std::string_view name)
{
  // The keys are views of string literals, which live as long as the program, so the static map
  // never holds a dangling name.
  static const std::unordered_map<std::string_view, TRtfWord> words = {
      {"bin", TRtfWord::Bin}, {"b", TRtfWord::Bold}, {"i", TRtfWord::Italic}, {"strike", TRtfWord::StrikeOut},
      {"ul", TRtfWord::Underline}, {"ulnone", TRtfWord::UnderlineNone}, {"sub", TRtfWord::Sub},
      {"super", TRtfWord::Super}, {"nosupersub", TRtfWord::NoSuperSub}, {"plain", TRtfWord::Plain},
      {"pntext", TRtfWord::PnText}, {"f", TRtfWord::Font}, {"fs", TRtfWord::FontSize},
      {"cf", TRtfWord::ColorFore}, {"deff", TRtfWord::DefaultFont}, {"ql", TRtfWord::AlignLeft},
      {"qc", TRtfWord::AlignCenter}, {"qr", TRtfWord::AlignRight}, {"qj", TRtfWord::AlignJustify},
      {"pard", TRtfWord::Pard}, {"fi", TRtfWord::FirstIndent}, {"li", TRtfWord::LeftIndent},
      {"ri", TRtfWord::RightIndent}, {"par", TRtfWord::Par}, {"tab", TRtfWord::Tab},
      {"bullet", TRtfWord::Bullet}, {"endash", TRtfWord::EnDash}, {"emdash", TRtfWord::EmDash},
      {"lquote", TRtfWord::LQuote}, {"rquote", TRtfWord::RQuote}, {"ldblquote", TRtfWord::LDblQuote},
      {"rdblquote", TRtfWord::RDblQuote}, {"fonttbl", TRtfWord::FontTable}, {"colortbl", TRtfWord::ColorTable},
      {"red", TRtfWord::Red}, {"green", TRtfWord::Green}, {"blue", TRtfWord::Blue},
      // Destinations whose groups hold nothing to print.
      {"author", TRtfWord::Skip}, {"buptim", TRtfWord::Skip}, {"comment", TRtfWord::Skip},
      {"creatim", TRtfWord::Skip}, {"doccomm", TRtfWord::Skip}, {"footer", TRtfWord::Skip},
      {"footerf", TRtfWord::Skip}, {"footerl", TRtfWord::Skip}, {"footerr", TRtfWord::Skip},
      {"footnote", TRtfWord::Skip}, {"ftncn", TRtfWord::Skip}, {"ftnsep", TRtfWord::Skip},
      {"ftnsepc", TRtfWord::Skip}, {"header", TRtfWord::Skip}, {"headerf", TRtfWord::Skip},
      {"headerl", TRtfWord::Skip}, {"headerr", TRtfWord::Skip}, {"info", TRtfWord::Skip},
      {"keywords", TRtfWord::Skip}, {"operator", TRtfWord::Skip}, {"pict", TRtfWord::Skip},
      {"printim", TRtfWord::Skip}, {"private1", TRtfWord::Skip}, {"revtim", TRtfWord::Skip},
      {"rxe", TRtfWord::Skip}, {"stylesheet", TRtfWord::Skip}, {"subject", TRtfWord::Skip},
      {"tc", TRtfWord::Skip}, {"title", TRtfWord::Skip}, {"txe", TRtfWord::Skip}, {"xe", TRtfWord::Skip},
  };
  auto it = words.find(name);
  // DoWord ignores the word itself when it is Other, but text in the same group is still printed.
  // A destination whose text must not appear has to be listed as Skip.
  return it == words.end() ? TRtfWord::Other : it->second;
}

int HexValue(unsigned char c)
{
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

bool IsLower(unsigned char c)
{
  return c >= 'a' && c <= 'z';
}

bool IsDigit(unsigned char c)
{
  return c >= '0' && c <= '9';
}

enum class TTokenKind { End, Open, Close, Word, Symbol, Text };

// Name and ParamText point into the input buffer and are valid only as long as it is. The
// characters of a text token are not here but in the reader's FText.
struct TToken {
  TTokenKind Kind = TTokenKind::End;
  std::string_view Name;       // a control word
  std::string_view ParamText;  // its parameter as written, empty when absent
  int32_t Param = 0;           // its parameter clamped to 32 bits, 0 when absent
  char Symbol = 0;             // a control symbol
};

// Run pulls tokens one at a time, tracks the format each group sets, and writes text preceded by a
// run when the format has changed. The input is borrowed, not copied, so it must outlive the
// reader.
class TRtfReader {
public:
  TRtfReader(const char* rtf, size_t length) : FData(rtf), FLength(rtf ? length : 0) {}

  // Good for one call: it consumes the input and moves the output out of the reader.
  std::string Run();

private:
  // Reads the next token; text goes to FText.
  void NextToken(TToken& token);
  // After a backslash at FPos: the index of the character that follows it and any blanks.
  size_t EscapeStart(size_t backslash) const;
  // Reads a text token from FPos into FText; false when it held nothing.
  bool ReadText();
  // Reads and drops the rest of a group whose opening brace was read.
  void SkipGroup();

  void PushFormat();
  void PopFormat();
  void CloseGroup();
  void DoWord(const TToken& token);
  void DoTableWord(const TToken& token);
  void DoText(const std::string& text);
  void Write(std::string_view text);
  AnsiString FontEntry(int32_t number) const;

  const char* FData;
  size_t FLength;
  size_t FPos = 0;
  // Holds the latest text token and is overwritten by the next read, so it must be used before
  // NextToken is called again.
  std::string FText;
  std::string FOut;

  const TRPTFFormat FDefault;
  // The format that the output written so far ends in. FCurrent is the format the input asks for;
  // the two may drift apart until Write next has text.
  TRPTFFormat FLast;
  TRPTFFormat FCurrent;
  // Enclosing formats with the number of nested groups that opened on each.
  std::vector<std::pair<TRPTFFormat, size_t>> FStack;
  bool FFirstWrite = true;
  int FDepth = 0;
  // Kept as a number because the word may precede the font table. CloseGroup turns it into a name
  // when that table ends.
  int32_t FDefaultFont = 0;

  enum class TTable { None, Fonts, Colors };
  TTable FTable = TTable::None;
  // The depth of the group holding the open table; the table ends when FDepth falls below it.
  int FTableDepth = 0;
  std::map<int, AnsiString> FFonts;
  int32_t FFontNumber = 0;
  std::vector<TColor> FColors;
  // The components of the colour entry being read, held until its semicolon arrives.
  int FRed = 0;
  int FGreen = 0;
  int FBlue = 0;

  AnsiString FFullRun;
  AnsiString FChangeRun;
};

size_t TRtfReader::EscapeStart(size_t backslash) const
{
  size_t i = backslash + 1;
  while (i < FLength && FData[i] == ' ')
    ++i;
  return i;
}

bool TRtfReader::ReadText()
{
  FText.clear();
  while (FPos < FLength) {
    unsigned char c = static_cast<unsigned char>(FData[FPos]);
    if (c == '{' || c == '}')
      break;
    if (c == '\\') {
      size_t i = EscapeStart(FPos);
      if (i >= FLength) {
        FPos = FLength;
        break;
      }
      unsigned char d = static_cast<unsigned char>(FData[i]);
      if (d == '\\' || d == '{' || d == '}') {
        FText += static_cast<char>(d);
        FPos = i + 1;
        continue;
      }
      // FPos is left on the backslash so that NextToken reads the control from its start.
      if (d != '\'')
        break;  // another control ends the text
      // Positions past the end count as -1, like a character that is no hex digit. For the digits
      // e9 the byte is 14 * 16 + 9 = 233.
      int high = i + 1 < FLength ? HexValue(static_cast<unsigned char>(FData[i + 1])) : -1;
      int low = i + 2 < FLength ? HexValue(static_cast<unsigned char>(FData[i + 2])) : -1;
      if (high < 0) {
        FPos = i + 1;  // no digit: the escape alone is dropped
      } else if (low < 0) {
        FPos = i + 2;  // one digit: dropped with it
      } else {
        int byte = high * 16 + low;
        // The bytes that open, separate and close formatting runs cannot be text.
        if (byte < RPTFPrefix || byte > RPTFSuffix)
          FText += static_cast<char>(byte);
        FPos = i + 3;
      }
      continue;
    }
    // Raw control characters, line breaks among them, are layout of the RTF source and not text.
    // Line breaks in the output come from the word par.
    if (c >= 32)
      FText += static_cast<char>(c);
    ++FPos;
  }
  return !FText.empty();
}

void TRtfReader::NextToken(TToken& token)
{
  token = TToken();
  while (FPos < FLength) {
    unsigned char c = static_cast<unsigned char>(FData[FPos]);
    if (c == '{') {
      ++FPos;
      token.Kind = TTokenKind::Open;
      return;
    }
    if (c == '}') {
      ++FPos;
      token.Kind = TTokenKind::Close;
      return;
    }
    if (c == '\\') {
      size_t i = EscapeStart(FPos);
      if (i >= FLength) {
        FPos = FLength;
        break;
      }
      unsigned char d = static_cast<unsigned char>(FData[i]);
      if (IsLower(d)) {
        size_t end = i;
        while (end < FLength && IsLower(static_cast<unsigned char>(FData[end])))
          ++end;
        token.Kind = TTokenKind::Word;
        token.Name = std::string_view(FData + i, end - i);
        size_t paramStart = end;
        // A minus belongs to the parameter only when a digit follows; otherwise it is left in
        // place and read as text.
        bool negative = end < FLength && FData[end] == '-' && end + 1 < FLength &&
                        IsDigit(static_cast<unsigned char>(FData[end + 1]));
        if (negative || (end < FLength && IsDigit(static_cast<unsigned char>(FData[end])))) {
          if (negative)
            ++end;
          int64_t value = 0;
          while (end < FLength && IsDigit(static_cast<unsigned char>(FData[end]))) {
            // Stops growing once past the 32-bit range, so the 64-bit value cannot overflow, while
            // the loop still consumes the remaining digits. The clamp below then settles the
            // result.
            if (value <= INT32_MAX)
              value = value * 10 + (FData[end] - '0');
            ++end;
          }
          if (negative)
            value = -value;
          token.Param = static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
          token.ParamText = std::string_view(FData + paramStart, end - paramStart);
        }
        // A single blank after a control word is its delimiter. A second blank is text.
        if (end < FLength && FData[end] == ' ')
          ++end;
        FPos = end;
        if (token.Name == "bin") {
          // Binary data: its bytes are not RTF, wherever the word stands.
          size_t count = token.Param > 0 ? static_cast<size_t>(token.Param) : 0;
          // Compares the count with the bytes left instead of adding first, so a huge count cannot
          // overflow. Skipping here also keeps braces inside binary data from upsetting the group
          // level in SkipGroup.
          FPos = count > FLength - FPos ? FLength : FPos + count;
        }
        return;
      }
      if (d == '\\' || d == '{' || d == '}' || d == '\'') {
        if (ReadText()) {
          token.Kind = TTokenKind::Text;
          return;
        }
        // The escapes gave no text, as with a hex escape lacking its digits. ReadText has moved
        // FPos on, so the loop makes progress.
        continue;
      }
      FPos = i + 1;
      token.Kind = TTokenKind::Symbol;
      token.Symbol = static_cast<char>(d);
      return;
    }
    if (ReadText()) {
      token.Kind = TTokenKind::Text;
      return;
    }
  }
  token.Kind = TTokenKind::End;
}

// Run calls this after counting the opening brace but before PushFormat. The closing brace
// therefore lowers FDepth without popping a format.
void TRtfReader::SkipGroup()
{
  int level = 1;
  TToken token;
  while (level > 0) {
    NextToken(token);
    // Input that ends inside the group leaves nothing to restore; Run meets the end again on its
    // next read.
    if (token.Kind == TTokenKind::End)
      return;
    if (token.Kind == TTokenKind::Open)
      ++level;
    else if (token.Kind == TTokenKind::Close)
      --level;
  }
  --FDepth;
}

// Groups that open on the same format share one entry with a count, so 1000 nested groups without
// a format change need one entry instead of 1000 copies.
void TRtfReader::PushFormat()
{
  if (!FStack.empty() && FStack.back().first == FCurrent)
    ++FStack.back().second;
  else
    FStack.emplace_back(FCurrent, 1);
}

void TRtfReader::PopFormat()
{
  if (FStack.empty())
    return;
  // The format is copied out before the entry can be removed, and the entry stays while other
  // groups still rely on it.
  FCurrent = FStack.back().first;
  if (--FStack.back().second == 0)
    FStack.pop_back();
}

void TRtfReader::CloseGroup()
{
  // A brace that closes no group is passed over: the document's own format stays.
  if (FDepth == 0)
    return;
  --FDepth;
  PopFormat();
  // With a table opened at depth 2, closing an entry's group goes from 3 to 2 and the table stays
  // open. Its own brace goes from 2 to 1 and ends it.
  if (FTable != TTable::None && FDepth < FTableDepth) {
    if (FTable == TTable::Fonts) {
      if (FFonts.empty())
        FFonts[0] = "Arial";
      // Has to follow PopFormat, which would otherwise put back the font name from before the
      // table. The text after the table then starts in the default font.
      FCurrent.FontName = FontEntry(FDefaultFont);
    }
    FTable = TTable::None;
  }
}

AnsiString TRtfReader::FontEntry(int32_t number) const
{
  // A number the table does not hold names no font: the default format's.
  auto it = FFonts.find(number);
  if (it == FFonts.end())
    return FDefault.FontName;
  // Cut to the same length as the N command allows, so a name written to a run reads back
  // unchanged.
  return it->second.substr(0, FormatNameLength);
}

void TRtfReader::DoTableWord(const TToken& token)
{
  TRtfWord word = WordOf(token.Name);
  if (FTable == TTable::Fonts) {
    // The number applies to the font name that follows; DoText stores the name under it.
    if (word == TRtfWord::Font)
      FFontNumber = token.Param;
    return;
  }
  // Clamping keeps each component within one byte, so none spills into its neighbour when DoText
  // packs the colour.
  int component = std::clamp<int32_t>(token.Param, 0, 255);
  if (word == TRtfWord::Red)
    FRed = component;
  else if (word == TRtfWord::Green)
    FGreen = component;
  else if (word == TRtfWord::Blue)
    FBlue = component;
}

void TRtfReader::DoWord(const TToken& token)
{
  TRtfWord word = WordOf(token.Name);
  // A table word inside an open table is one more word of that table: the open table still ends
  // at its own closing brace.
  if ((word == TRtfWord::FontTable || word == TRtfWord::ColorTable) && FTable == TTable::None) {
    FTable = word == TRtfWord::FontTable ? TTable::Fonts : TTable::Colors;
    FTableDepth = FDepth;
    FFontNumber = 0;
    FRed = FGreen = FBlue = 0;
    return;
  }
  // Words inside a table describe its entries and must not touch the format of the document text.
  if (FTable != TTable::None) {
    DoTableWord(token);
    return;
  }
  // A missing parameter means on: "\b" and "\b1" switch bold on, "\b0" switches it off.
  bool on = token.ParamText != "0";
  TRPTFFormat& f = FCurrent;
  switch (word) {
  case TRtfWord::Bold: f.Bold = on; break;
  case TRtfWord::Italic: f.Italic = on; break;
  case TRtfWord::StrikeOut: f.StrikeOut = on; break;
  case TRtfWord::Underline: f.Underline = on; break;
  case TRtfWord::UnderlineNone: f.Underline = 0; break;
  case TRtfWord::Sub: f.Subscript = 1; break;
  case TRtfWord::Super: f.Superscript = 1; break;
  case TRtfWord::NoSuperSub: f.Subscript = f.Superscript = 0; break;
  case TRtfWord::Plain:
  case TRtfWord::PnText:
    f.Bold = FDefault.Bold;
    f.Italic = FDefault.Italic;
    f.Underline = FDefault.Underline;
    f.StrikeOut = FDefault.StrikeOut;
    f.Subscript = FDefault.Subscript;
    f.Superscript = FDefault.Superscript;
    f.Pitch = FDefault.Pitch;
    f.Color = FDefault.Color;
    if (word == TRtfWord::Plain)
      f.Size = FDefault.Size;
    f.FontName = FontEntry(0);
    break;
  case TRtfWord::Font: f.FontName = FontEntry(token.Param); break;
  // The parameter counts half-points, so 24 means 12 points.
  case TRtfWord::FontSize: f.Size = token.Param / 2.0; break;
  case TRtfWord::ColorFore:
    // An index that is negative or beyond the table gives black instead of reading outside
    // FColors.
    f.Color = token.Param >= 0 && static_cast<size_t>(token.Param) < FColors.size() ? FColors[static_cast<size_t>(token.Param)] : clBlack;
    break;
  case TRtfWord::DefaultFont: FDefaultFont = token.Param; break;
  case TRtfWord::AlignLeft: f.Justify = pjLeft; break;
  case TRtfWord::AlignCenter: f.Justify = pjCenter; break;
  case TRtfWord::AlignRight: f.Justify = pjRight; break;
  case TRtfWord::AlignJustify: f.Justify = pjBlock; break;
  case TRtfWord::Pard:
    f.Justify = FDefault.Justify;
    f.FirstIndent = FDefault.FirstIndent;
    f.LeftIndent = FDefault.LeftIndent;
    f.RightIndent = FDefault.RightIndent;
    break;
  // There are 1440 twips to the inch: 720 gives an indent of 0.5.
  case TRtfWord::FirstIndent: f.FirstIndent = token.Param / 1440.0; break;  // twips
  case TRtfWord::LeftIndent: f.LeftIndent = token.Param / 1440.0; break;
  case TRtfWord::RightIndent: f.RightIndent = token.Param / 1440.0; break;
  case TRtfWord::Par: Write("\r\n"); break;
  case TRtfWord::Tab: Write("\t"); break;
  // These characters are written as their Windows-1252 bytes.
  case TRtfWord::Bullet: Write("\x95"); break;
  case TRtfWord::EnDash: Write("\x96"); break;
  case TRtfWord::EmDash: Write("\x97"); break;
  case TRtfWord::LQuote: Write("\x91"); break;
  case TRtfWord::RQuote: Write("\x92"); break;
  case TRtfWord::LDblQuote: Write("\x93"); break;
  case TRtfWord::RDblQuote: Write("\x94"); break;
  default: break;
  }
}

void TRtfReader::DoText(const std::string& text)
{
  if (FTable == TTable::Fonts) {
    std::string_view name = text;
    // The semicolon ends the table entry and is not part of the font name.
    if (!name.empty() && name.back() == ';')
      name.remove_suffix(1);
    if (!name.empty() && FFontNumber >= 0 && FFontNumber <= MaxFontNumber)
      FFonts[FFontNumber] = AnsiString(name);
    return;
  }
  if (FTable == TTable::Colors) {
    // A semicolon completes the entry. Red 255 and green 128 pack to 255 + 128 * 256 = 33023. A
    // leading semicolon stores black as entry 0, so the first colour spelled out becomes number 1.
    if (text.find(';') != std::string::npos) {
      FColors.push_back(FRed + FGreen * 256 + FBlue * 65536);
      FRed = FGreen = FBlue = 0;
    }
    return;
  }
  Write(text);
}

// Formatting is written only when text follows, so changes that cancel out before any text leave
// no trace in the output.
void TRtfReader::Write(std::string_view text)
{
  if (text.empty())
    return;
  if (FFirstWrite || !(FCurrent == FLast)) {
    FChangeRun.clear();
    if (!FFirstWrite)
      RPTFDifference(FChangeRun, FLast, FCurrent);
    const AnsiString* run = &FChangeRun;
    if (FFirstWrite || !FChangeRun.empty()) {
      FFullRun.clear();
      AddRPTFCommand(FFullRun, "R");
      // The alternative to the change run is a reset followed by the differences from the default.
      // Going from a bold, large, renamed font back to the default takes several commands as a
      // change but a lone R this way.
      RPTFDifference(FFullRun, FDefault, FCurrent);
      // The shorter run wins, and a tie keeps the change run. The first write takes the full run,
      // as there is no earlier output to build on.
      if (FFirstWrite || FFullRun.size() < FChangeRun.size())
        run = &FFullRun;
    }
    if (!run->empty()) {
      FOut += *run;
      FOut += RPTFSuffix;
    }
    FLast = FCurrent;
    FFirstWrite = false;
  }
  FOut.append(text);
}

std::string TRtfReader::Run()
{
  TToken token;
  bool groupStart = false;
  for (;;) {
    NextToken(token);
    if (groupStart) {
      groupStart = false;
      // Whether a group is to be dropped shows only in its first token, so the decision waits one
      // token after the opening brace. The symbol * marks a destination that a reader may ignore.
      bool destination = (token.Kind == TTokenKind::Word && WordOf(token.Name) == TRtfWord::Skip) ||
                         (token.Kind == TTokenKind::Symbol && token.Symbol == '*');
      if (destination) {
        SkipGroup();
        continue;
      }
      // The enclosing format is saved before this token is handled, since the token may already
      // change FCurrent. An empty group also passes here, which gives CloseGroup its entry to pop.
      PushFormat();
    }
    switch (token.Kind) {
    case TTokenKind::End:
      // Groups still open at the end need no closing; the text gathered so far is the result.
      return std::move(FOut);
    case TTokenKind::Open:
      ++FDepth;
      groupStart = true;
      break;
    case TTokenKind::Close:
      CloseGroup();
      break;
    case TTokenKind::Word:
      DoWord(token);
      break;
    case TTokenKind::Symbol:
      break;
    case TTokenKind::Text:
      DoText(FText);
      break;
    }
  }
}

}  // namespace

// The whole conversion is done in memory before the stream is touched, so a failure while reading
// leaves no partial output. Input that yields no text writes nothing. The stream remains the
// caller's and must not be null when there is text to write.
void RTFToRPTF(const char* rtf, size_t length, TStream* stream)
{
  TRtfReader reader(rtf, length);
  std::string out = reader.Run();
  if (!out.empty())
    stream->WriteBuffer(out.data(), static_cast<int64_t>(out.size()));
}

}  // namespace ampwise
