// The writer framework and the plain ANSI text writer.
#include "richtext/model/Wpwrite2.h"

#include <algorithm>
#include <cstring>

#include "platform/core/CodePage.h"
#include "platform/core/Locale.h"
#include "platform/core/Streams.h"
#include "platform/core/TypInfo.h"
#include "platform/graphics/FontService.h"
#include "richtext/model/WPObj.h"
#include "richtext/model/WPRtfIO.h"

namespace ampwise {

// Writes a range of paragraphs to a stream as plain text, in the ANSI code page or as UTF-8, and
// supplies the loop that richer output formats can hook into. WriteText walks paragraphs and
// lines, calling the start and end steps around WriteLine, which cuts a line into runs of equal
// attributes and passes them to WriteChar. The steps take little through parameters: they read
// CurrentPar, CurrentLine, TextPtr, AttrPtr and CharPos, which must be set before each call.
// FStream has to be set before anything reaches Put. An error code from a step ends the walk.
TClass TWPTextWriter::StaticClass()
{
  return DefineClass<TWPTextWriter, TWPCustomTextWriter>("TWPTextWriter");
}

TWPTextWriter::TWPTextWriter() = default;
TWPTextWriter::~TWPTextWriter() = default;

TClass TWPUTF8TextWriter::StaticClass()
{
  return DefineClass<TWPUTF8TextWriter, TWPTextWriter>("TWPUTF8TextWriter");
}

TWPUTF8TextWriter::TWPUTF8TextWriter()
{
  // Makes WriteChar convert to UTF-8 and PutLineBreak write a bare LF.
  Utf8 = true;
}

// Leaves out the closing zero byte that the ANSI writer adds, whatever NoNULLChar says.
ecErrCode TWPUTF8TextWriter::WriteFooter(TStream* stream)
{
  FStream = stream;
  return ecOK;
}

void InitWpwrite2Unit()
{
  WPRegisterClass(TWPTextWriter::StaticClass());
  WPRegisterClass(TWPUTF8TextWriter::StaticClass());
}

// A short write is reported as ecEndOfFile, which callers pass up to stop the output. A count of
// zero or less succeeds without touching the stream.
ecErrCode TWPTextWriter::Put(const void* data, int count)
{
  if (count <= 0)
    return ecOK;
  return FStream->Write(data, count) < count ? ecEndOfFile : ecOK;
}

ecErrCode TWPTextWriter::WriteHeader(TStream* stream)
{
  FStream = stream;
  return ecOK;
}

// The text ends with a zero byte unless NoNULLChar is set; TWPTextReader stops reading at such a
// byte.
ecErrCode TWPTextWriter::WriteFooter(TStream* stream)
{
  FStream = stream;
  if (NoNULLChar)
    return ecOK;
  const char zero = 0;
  return Put(&zero, 1);
}

namespace {

// Counts up to but not including the paragraph `to`, so the last paragraph of a range adds
// nothing; with a null `to` it counts to the end of the chain.
int ParagraphCharCount(const TParagraph* from, const TParagraph* to)
{
  int count = 0;
  for (const TParagraph* par = from; par && par != to; par = par->Next)
    for (const TLine* line = par->FirstLine; line; line = line->Next)
      count += line->Length;
  return count;
}

}  // namespace

// Writes from FromPar/FromLine/FromPos to ToPar/ToLine/ToPos. Without FromLine it starts at the
// first line, position 0; without ToPar it runs to the end of the chain. With ToPar but no ToLine,
// the end line never matches and the last paragraph is written whole.
ecErrCode TWPTextWriter::WriteText(TStream* stream)
{
  if (!FromPar)
    return ecWrongArgument;
  FStream = stream;
  LastPar = nullptr;
  LastLine = nullptr;
  LastAttr = nullptr;
  OpenCodes.clear();
  InsideOneCell = ToPar == FromPar && FromPar->Prop.Contains(paprIsTable);
  TLine* startLine = FromLine;
  int startPos = FromPos;
  if (!startLine) {
    startLine = FromPar->FirstLine;
    startPos = 0;
  }
  TLine* endLine = ToPar ? ToLine : nullptr;
  // The count only scales the progress; without a progress handler it is not walked for.
  const bool progress = Text && Text->ShowProgress && Text->OnSetGaugeValue;
  CharTotal = progress ? ParagraphCharCount(FromPar, ToPar) : 0;
  CharCounter = 0;
  if (Text)
    Text->WPGaugeIn(CharTotal);

  ecErrCode result = ecOK;
  bool firstLine = true;
  TParagraph* par = FromPar;
  while (par && result == ecOK) {
    CurrentPar = par;
    TLine* line = par == FromPar ? startLine : par->FirstLine;
    CurrentLine = line;
    TextPtr = line ? line->Chars : nullptr;
    AttrPtr = line ? line->Attrs : nullptr;
    result = WriteParagraphStart();
    for (; line && result == ecOK; line = line->Next) {
      CurrentLine = line;
      TextPtr = line->Chars;
      AttrPtr = line->Attrs;
      // The start offset applies to the very first line only; later lines begin at 0.
      const int from = firstLine ? startPos : 0;
      firstLine = false;
      // The end line is cut at ToPos and leaves the loop before WriteLineEnd, so no hard line
      // break follows a partial last line.
      if (par == ToPar && line == endLine) {
        result = WriteLine(from, std::min<int>(ToPos, line->Length));
        break;
      }
      result = WriteLine(from, line->Length);
      if (result != ecOK)
        break;
      CharCounter += line->Length;
      LastLine = line;
      result = WriteLineEnd();
    }
    if (result != ecOK)
      break;
    if (par == ToPar) {
      // With ParFollows false the plain WriteParagraphEnd writes nothing, so the output does not
      // end in an extra break. The call is still made for a table paragraph unless the range lies
      // within that one paragraph.
      ParFollows = false;
      if (par->Prop.Contains(paprIsTable) && !InsideOneCell)
        result = WriteParagraphEnd();
      break;
    }
    ParFollows = par->Next != nullptr;
    result = WriteParagraphEnd();
    LastPar = par;
    par = par->Next;
    if (Text)
      Text->WPGaugeInc(CharCounter);
  }

  // Every code opened in the range is closed in the output.
  for (auto it = OpenCodes.rbegin(); it != OpenCodes.rend() && result == ecOK; ++it) {
    // Runs from the latest opened code to the earliest, so that nested pairs close inside out:
    // codes opened as 4, 9 are closed as 9, 4. A number without an object is passed over.
    TTextObj* object = Text ? Text->ObjReferenceList.GetItemReference(*it) : nullptr;
    if (object)
      result = WriteCode(3, *it, object);
  }
  OpenCodes.clear();
  if (Text)
    Text->WPGaugeOut();
  return result;
}

// Writes characters `from` up to but not including `to`, both first clamped to the line.
// WriteLineStart is called only when the slice begins at the line's start.
ecErrCode TWPTextWriter::WriteLine(int from, int to)
{
  TLine* line = CurrentLine;
  if (!line)
    return ecOK;
  to = std::clamp(to, 0, static_cast<int>(line->Length));
  from = std::clamp(from, 0, to);
  if (line->Attrs) {
    // This is the attribute slot behind the last character, beside the terminating zero. Its
    // object and insert point marks are cleared in the document itself, so it cannot pass for a
    // mark.
    TAttr& after = line->Attrs[line->Length];
    after.Style.Exclude(afsIsInsertpoint);
    after.Style.Exclude(afsIsObject);
    after.Reference = 0;
  }
  TextPtr = line->Chars + from;
  AttrPtr = line->Attrs ? line->Attrs + from : nullptr;
  CharPos = from;
  ecErrCode result = ecOK;
  if (from <= 0 && (result = WriteLineStart()) != ecOK)
    return result;
  // Without attributes to tell apart, the slice goes out as a single WriteChar call.
  const bool rich = line->Attrs && (!Text || Text->Header().RichMemoryFormat);
  if (!rich) {
    if (from < to)
      return WriteChar(to - from);
    return ecOK;
  }
  // An empty paragraph has no character to carry its attribute, so EndAttr, when its Size is set,
  // is handed to WriteAttributes instead. AttrPtr is put back on the line afterwards.
  if (from == to && CurrentPar && CurrentPar->EndAttr.Size != 0 && line == CurrentPar->FirstLine && !line->Next &&
      line->Length == 0) {
    TAttr& end = CurrentPar->EndAttr;
    end.Reference = 0;
    end.Style.Exclude(afsIsInsertpoint);
    end.Style.Exclude(afsIsObject);
    end.Style.Exclude(afsHyperLink);
    // Raw code holds characters only: an empty paragraph has none to hold.
    end.Style.Exclude(afsIsRTFCode);
    AttrPtr = &end;
    RunAttr = end;
    result = WriteAttributes();
    AttrPtr = line->Attrs + from;
    if (result != ecOK)
      return result;
  }
  int handled = 0;
  const int count = to - from;
  while (handled < count) {
    CharPos = from + handled;
    TextPtr = line->Chars + CharPos;
    AttrPtr = line->Attrs + CharPos;
    RunAttr = *AttrPtr;
    const int before = CharCounter;
    result = WriteAttributes();
    if (result != ecOK)
      return result;
    // WriteAttributes may write characters itself and shows this by raising CharCounter; a rise of
    // 3 moves the loop on by 3 characters.
    if (CharCounter > before) {
      handled += CharCounter - before;
      continue;
    }
    const TAttr& attr = *AttrPtr;
    const unsigned char ch = static_cast<unsigned char>(*TextPtr);
    if (attr.Style.Contains(afsIsObject) && ch >= 1 && ch <= 3) {
      const int number = static_cast<int>(attr.Reference);
      TTextObj* object = Text ? Text->ObjReferenceList.GetItemReference(number) : nullptr;
      if (object && object->Typ == wpotCode) {
        bool write = true;
        if (ch == 2) {
          OpenCodes.push_back(number);
        } else if (ch == 3) {
          // Looks for the latest opening of this number. With 5, 7, 5 open, an end of 5 removes
          // the last entry and leaves 5, 7. An end whose start lies before the range is not
          // written, as it would close nothing. The base() of the next reverse position is the
          // forward iterator to the same element, which erase needs.
          auto it = std::find(OpenCodes.rbegin(), OpenCodes.rend(), number);
          if (it == OpenCodes.rend())
            write = false;
          else
            OpenCodes.erase(std::next(it).base());
        }
        if (write)
          result = WriteCode(static_cast<char>(ch), number, object);
      } else {
        result = WriteObject(static_cast<char>(ch), number, object);
      }
      if (result != ecOK)
        return result;
      ++handled;
      continue;
    }
    if (attr.Style.Contains(afsIsFootnote)) {
      result = WriteFootnote(static_cast<int>(attr.Reference));
      if (result != ecOK)
        return result;
      ++handled;
      continue;
    }
    // An insert point stays a run of one character, so that skipping it drops nothing else. Other
    // runs grow while font, size, colors and style agree; the spelling marks are masked out
    // because they would split text that looks the same.
    int run = 1;
    if (!attr.Style.Contains(afsIsInsertpoint)) {
      WrtStyle mask = attr.Style;
      mask.Exclude(afsMisSpelled);
      mask.Exclude(afsWasChecked);
      // A slot that is a byte-for-byte copy of the run's first (as loaded or typed text mostly
      // is) belongs to the run, unless that first one is itself a mark that ends runs.
      const bool copiesJoin = !attr.Style.Contains(afsIsObject) && !attr.Style.Contains(afsIsFootnote);
      while (handled + run < count) {
        const TAttr& next = AttrPtr[run];
        if (copiesJoin && std::memcmp(&next, &attr, sizeof(TAttr)) == 0) {
          ++run;
          continue;
        }
        if (next.Style.Contains(afsIsObject) || next.Style.Contains(afsIsInsertpoint) ||
            next.Style.Contains(afsIsFootnote))
          break;
        WrtStyle nextMask = next.Style;
        nextMask.Exclude(afsMisSpelled);
        nextMask.Exclude(afsWasChecked);
        if (next.Font != attr.Font || next.Size != attr.Size || next.Color != attr.Color ||
            next.Background != attr.Background || !(nextMask == mask))
          break;
        ++run;
      }
    }
    // Skipped runs still count as handled, or the loop would not advance.
    const bool skip = (SkipInsertpoints && attr.Style.Contains(afsIsInsertpoint)) ||
                      (SkipAutomatic && attr.Style.Contains(afsAutomatic));
    if (!skip && WriteChar(run) != ecOK)
      return ecEndOfFile;
    handled += run;
  }
  return ecOK;
}

// Writes a form feed before a paragraph that starts a page, if the option asks for it. The
// preceding line break has already begun an empty paragraph on reading, so TWPTextReader with
// loANSIFormfeedCode only marks that one as a new page.
ecErrCode TWPTextWriter::WriteParagraphStart()
{
  RunAttr = TAttr();
  if (CurrentPar && CurrentPar->Prop.Contains(paprNewPage) && Text &&
      Text->Header().StoreOptions.Contains(soANSIFormfeedCode)) {
    const char formFeed = 12;
    return Put(&formFeed, 1);
  }
  return ecOK;
}

// Writes `count` bytes from TextPtr, judged by the attribute of the first one alone; the caller
// must pass a run that shares its hidden state and font.
ecErrCode TWPTextWriter::WriteChar(int count)
{
  if (count <= 0 || !TextPtr)
    return ecOK;
  const TAttr* attr = AttrPtr;
  // Hidden text (a hyperlink's target among it) is no part of the plain text.
  if (attr && attr->Style.Contains(afsHidden))
    return ecOK;
  const unsigned char ch = static_cast<unsigned char>(*TextPtr);
  if (attr && attr->Style.Contains(afsIsObject) && ch >= 1 && ch <= 3) {
    TTextObj* ref = Text ? Text->ObjReferenceList.GetItemReference(static_cast<int>(attr->Reference)) : nullptr;
    auto* field = ref ? dynamic_cast<TWPObjectField*>(ref->Obj) : nullptr;
    if (!field)
      return ecOK;
    // The field gets its place in the document before GetText, since its text may depend on the
    // position or page. Objects that are not fields leave no plain text.
    field->ListItem = ref;
    field->RTFText = Text;
    field->Par = CurrentPar;
    field->Line = CurrentLine;
    field->CharCounter = CharCounter;
    if (Text && CurrentLine)
      Text->CurrentPageNumber = CurrentLine->Page;
    return Utf8 ? Put(AnsiToUtf8(field->GetText())) : Put(field->GetText());
  }
  // The text file is in the ANSI code page (or UTF-8): bytes of a font of another charset go
  // through it.
  const int charset = attr && Text && attr->Font < WPFontTableSize ? Text->Header().Font(attr->Font).Charset : -1;
  int codePage = GetACP();
  // Charsets up to SYMBOL_CHARSET, and the -1 for an unknown font, keep the system code page.
  // Cyrillic charset 204, for example, stands for code page 1251; on a 1252 system its bytes go
  // through UTF-8 into 1252.
  if (charset > SYMBOL_CHARSET && IsSupportedCodePage(CodePageOfCharset(charset)))
    codePage = CodePageOfCharset(charset);
  const std::string_view bytes(TextPtr, static_cast<size_t>(count));
  if (Utf8)
    return Put(AnsiToUtf8(bytes, codePage));
  const int target = GetACP();
  if (codePage != target && IsSupportedCodePage(target))
    return Put(Utf8ToAnsi(AnsiToUtf8(bytes, codePage), target));
  return Put(bytes);
}

ecErrCode TWPTextWriter::PutLineBreak()
{
  return Utf8 ? Put("\n", 1) : Put("\r\n", 2);
}

// With hard line breaks each finished line gets its own break here, and WriteParagraphEnd then
// adds none, or paragraphs would end twice.
ecErrCode TWPTextWriter::WriteLineEnd()
{
  if (Text && Text->Header().StoreOptions.Contains(soHardLineBreaks))
    return PutLineBreak();
  return ecOK;
}

ecErrCode TWPTextWriter::WriteParagraphEnd()
{
  if ((Text && Text->Header().StoreOptions.Contains(soHardLineBreaks)) || !ParFollows)
    return ecOK;
  // A tab in place of the break keeps this paragraph on one output line with the next.
  if (CurrentPar && CurrentPar->Prop.Contains(paprIsLeftPar))
    return Put("\t", 1);
  return PutLineBreak();
}

// Collects the link from CharPos on without moving the writer's own position. Visible link text is
// read first, then the hidden text right behind it: visible "Home" followed by hidden "page.htm"
// gives "page.htm". With no hidden text the visible text is the target. Both loops cross line ends
// but stay within the paragraph.
void TWPTextWriter::ReadNextURL(AnsiString& url)
{
  url.clear();
  TLine* line = CurrentLine;
  if (!line || !line->Attrs)
    return;
  int pos = CharPos;
  AnsiString visible;
  AnsiString hidden;
  auto isLink = [](const TAttr& a, bool wantHidden) {
    return a.Style.Contains(afsHyperLink) && a.Style.Contains(afsHidden) == wantHidden;
  };
  // Visible link characters, across lines.
  while (line) {
    if (pos >= line->Length) {
      line = line->Next;
      pos = 0;
      continue;
    }
    if (!line->Attrs || !isLink(line->Attrs[pos], false))
      break;
    visible += line->Chars[pos++];
  }
  while (line) {
    if (pos >= line->Length) {
      line = line->Next;
      pos = 0;
      continue;
    }
    // The target is hidden text: a hidden object, code or insert point ends it.
    const WrtStyle style = line->Attrs ? line->Attrs[pos].Style : WrtStyle();
    if (!style.Contains(afsHidden) || style.Contains(afsIsObject) || style.Contains(afsIsInsertpoint))
      break;
    hidden += line->Chars[pos++];
  }
  url = hidden.empty() ? visible : hidden;
}

// Copies without a terminating zero and returns the position behind the last byte, ready for the
// next piece. The caller provides the room.
char* TWPTextWriter::StrEPCopy(char* dest, const AnsiString& text)
{
  std::memcpy(dest, text.data(), text.size());
  return dest + text.size();
}

// Escapes text for RTF: backslash and braces get a backslash, bytes up to 32 become hex, so a tab
// turns into \'09 and a space into \'20. A zero byte is written as a space. Bytes from 128 up pass
// unchanged. `result` must not be the same string as `text`, because it is cleared first.
void TWPTextWriter::StrToRTFStr(const AnsiString& text, AnsiString& result)
{
  static const char digits[] = "0123456789abcdef";
  result.clear();
  result.reserve(text.size());
  for (char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (c == '\\' || c == '{' || c == '}') {
      result += '\\';
      result += c;
    } else if (b <= 32) {
      const unsigned char v = b == 0 ? 32 : b;
      result += "\\'";
      result += digits[v >> 4];
      result += digits[v & 15];
    } else {
      result += c;
    }
  }
}

}  // namespace ampwise
