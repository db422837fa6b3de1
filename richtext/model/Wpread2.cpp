// The reader framework and the plain ANSI text reader.
#include "richtext/model/Wpread2.h"

#include <algorithm>
#include <cstring>
#include <typeinfo>

#include "platform/core/Streams.h"
#include "platform/core/TypInfo.h"
#include "richtext/model/WPRtfIO.h"

namespace ampwise {

TClass TWPTextReader::StaticClass()
{
  return DefineClass<TWPTextReader, TWPCustomTextReader>("TWPTextReader");
}

TWPTextReader::TWPTextReader()
{
  EscapeChar = '\\';
}

TWPTextReader::~TWPTextReader() = default;

void InitWpread2Unit()
{
  WPRegisterClass(TWPTextReader::StaticClass());
}

void TWPTextReader::Init(TStream* stream)
{
  FStream = stream;
  Scratch.fill(0);
  ParCounter = 0;
  ReadBufferFill = 0;
  ReadBufferPos = 0;
  ReadBufferStreamPos = stream ? stream->Position() : 0;
  FAfterCR = false;
}

int TWPTextReader::ReadChar()
{
  if (ReadBufferPos >= ReadBufferFill) {
    if (!FStream)
      return -1;
    ReadBufferStreamPos = FStream->Position();
    const int64_t got = FStream->Read(ReadBuffer.data(), ReadBufferSize);
    ReadBufferFill = got > 0 ? static_cast<int>(got) : 0;
    ReadBufferPos = 0;
    if (ReadBufferFill == 0)
      return -1;
  }
  return ReadBuffer[static_cast<size_t>(ReadBufferPos++)];
}

void TWPTextReader::UnReadChar()
{
  if (ReadBufferPos > 0)
    --ReadBufferPos;
  else if (FStream && FStream->Position() > 0)
    FStream->Seek(-1, TSeekOrigin::soCurrent);
}

int64_t TWPTextReader::BufferPosition() const
{
  return ReadBufferStreamPos + ReadBufferPos;
}

void TWPTextReader::ResetReadBuffer()
{
  if (FStream && ReadBufferFill > 0)
    FStream->Seek(ReadBufferStreamPos + ReadBufferPos, TSeekOrigin::soBeginning);
  ReadBufferFill = 0;
  ReadBufferPos = 0;
}

int TWPTextReader::ReadInteger(const char*& p, int defaultValue)
{
  while (*p >= 1 && *p <= 32)
    ++p;
  if (*p < '0' || *p > '9')
    return defaultValue;
  int64_t value = 0;
  while (*p >= '0' && *p <= '9') {
    if (value < 100000000000LL)
      value = value * 10 + (*p - '0');
    ++p;
  }
  return value > INT32_MAX ? INT32_MAX : static_cast<int>(value);
}

void TWPTextReader::StartAtParagraph()
{
  CurrentLine = CurrentPar ? CurrentPar->FirstLine : nullptr;
  LinePos = 0;
  ParCharCount = 0;
  TextPtr = CurrentLine ? CurrentLine->Chars : nullptr;
  AttrPtr = CurrentLine ? CurrentLine->Attrs : nullptr;
}

int TWPTextReader::Parse(TStream* stream, TParagraph*& first)
{
  ErrorCode = ecOK;
  ChainEndKnown = false;
  MadeNumbered = true;
  MarkNextHyphen = false;
  CharStored = false;
  FNextFirst = 0;
  FSizedFirst = 0;
  if (!Header || !Text)
    throw EWPEngineModeError(WPLoadStr(meWrongArgumentError));
  if (!FStream)
    Init(stream);
  if (MarkAutomatic)
    Attr.Style.Include(afsAutomatic);
  bool gaugeOpen = false;
  try {
    if (!CurrentPar) {
      TParagraph* par = nullptr;
      Text->NewParagraph(par, NewParSize);
      TLine* own = par->FirstLine;
      const uint32_t serial = par->SerialID;
      WPCopyParagraphRecord(*par, Template);
      par->FirstLine = own;
      par->Next = par->Prev = nullptr;
      par->Objects = nullptr;
      par->Cell = nullptr;
      par->SerialID = serial;
      par->Index = 0;
      CurrentPar = par;
      ParIndex = 0;
    }
    StartAtParagraph();
    first = CurrentPar;
    FFilledFirst = CurrentPar;
    Text->WPGaugeIn(FStream ? static_cast<int>(std::min<int64_t>(FStream->Size(), INT32_MAX)) : 0);
    gaugeOpen = true;
    CurrentPar->Prop.Include(paprMustReformat);
    if (typeid(*this) == typeid(TWPTextReader)) {
      FNumbered = CurrentPar->NumberStyle != 0;
      ParsePlainRuns();
      ChainEndKnown = true;
      MadeNumbered = FNumbered;
    } else {
      int64_t reported = 0;
      for (;;) {
        const int c = ReadChar();
        if (c < 1)
          break;
        const int64_t position = BufferPosition();
        if (position - reported > 1024) {
          reported = position;
          Text->WPGaugeInc(static_cast<int>(std::min<int64_t>(position, INT32_MAX)));
        }
        if (ParseChar(c))
          break;
      }
    }
    ResetReadBuffer();
    Text->WPGaugeOut();
  } catch (...) {
    ErrorCode = ecInternError;
    if (gaugeOpen)
      Text->WPGaugeOut();
    throw;
  }
  return 0;
}

// The plain text reader's own loop: the same paragraphs and lines as byte by byte, stored a run of
// ordinary bytes at a time. A paragraph that starts fresh and ends with CR or LF inside the buffer
// gets its lines at their final size at once (what ReallocParagraph would make of them).
void TWPTextReader::ParsePlainRuns()
{
  int64_t reported = 0;
  for (;;) {
    if (ReadBufferPos >= ReadBufferFill) {
      if (ReadChar() < 0)
        break;
      --ReadBufferPos;
    }
    const uint8_t* buffer = ReadBuffer.data();
    const int start = ReadBufferPos;
    const uint8_t c = buffer[start];
    if (c == 0) {
      ++ReadBufferPos;
      break;
    }
    if (c == 13 || c == 10 || c == 12) {
      ++ReadBufferPos;
      FNextFirst = c == 12 ? 0 : NextFirstLineLength(c);
      ParseChar(c);
      FNextFirst = 0;
    } else {
      int end = start;
      while (end < ReadBufferFill && buffer[end] != 0 && buffer[end] != 10 && buffer[end] != 12 && buffer[end] != 13)
        ++end;
      const char* run = reinterpret_cast<const char*>(buffer + start);
      const bool ownsFreshParagraph = CurrentPar != FFilledFirst && CurrentLine == CurrentPar->FirstLine &&
                                      LinePos == 0 && !CurrentLine->Next && !MarkNextHyphen;
      if (ownsFreshParagraph && end < ReadBufferFill && (buffer[end] == 13 || buffer[end] == 10))
        StoreParagraphRun(run, end - start);
      else
        StoreRun(run, end - start);
      ReadBufferPos = end;
      FAfterCR = false;
    }
    const int64_t position = BufferPosition();
    if (position - reported > 1024) {
      reported = position;
      Text->WPGaugeInc(static_cast<int>(std::min<int64_t>(position, INT32_MAX)));
    }
  }
}

// The characters the first line of the paragraph that a line end at the read position starts
// will hold, when the buffer shows that paragraph's text up to its own CR or LF; else 0. That line
// is then made at once at the size its text leaves it with (the size ReallocParagraph gives it).
int TWPTextReader::NextFirstLineLength(int lineEnd) const
{
  const uint8_t* buffer = ReadBuffer.data();
  int start = ReadBufferPos;
  if (lineEnd == 13 && start < ReadBufferFill && buffer[start] == 10)
    ++start;
  int end = start;
  while (end < ReadBufferFill && buffer[end] != 0 && buffer[end] != 10 && buffer[end] != 12 && buffer[end] != 13)
    ++end;
  if (end == start || end >= ReadBufferFill || (buffer[end] != 13 && buffer[end] != 10))
    return 0;
  // NewLine gives n + 4 slots (8 below 8); the first line stores up to its capacity - 3 bytes.
  const int requested = NewParSize > 0 ? NewParSize : 6;
  const int defaultCapacity = requested < 8 ? 8 : requested + 4;
  return std::min(end - start, defaultCapacity - 3);
}

void TWPTextReader::StoreRun(const char* run, int count)
{
  if (!CurrentLine)
    return;
  while (count > 0) {
    if (MarkNextHyphen) {
      StoreChar(*run++);
      --count;
      continue;
    }
    if (CurrentLine->Capacity - 4 < LinePos) {
      Text->NewLine(CurrentLine, 200);
      LinePos = 0;
      CurrentPar->Prop.Include(paprMustReformat);
    }
    // StoreChar stores while the position is at most the capacity - 4.
    const int take = std::min(count, CurrentLine->Capacity - 3 - LinePos);
    std::memcpy(CurrentLine->Chars + LinePos, run, static_cast<size_t>(take));
    if (CurrentLine->Attrs)
      std::fill(CurrentLine->Attrs + LinePos, CurrentLine->Attrs + LinePos + take, Attr);
    LinePos += take;
    ParCharCount += take;
    run += take;
    count -= take;
    CurrentLine->Chars[LinePos] = 0;
    CurrentLine->Length = static_cast<uint16_t>(LinePos);
    CharStored = true;
  }
  TextPtr = CurrentLine->Chars + LinePos;
  AttrPtr = CurrentLine->Attrs ? CurrentLine->Attrs + LinePos : nullptr;
}

void TWPTextReader::StoreParagraphRun(const char* run, int count)
{
  auto fill = [&](TLine* line, int take) {
    std::memcpy(line->Chars, run, static_cast<size_t>(take));
    line->Chars[take] = 0;
    if (line->Attrs)
      std::fill(line->Attrs, line->Attrs + take, Attr);
    line->Length = static_cast<uint16_t>(take);
    run += take;
    count -= take;
  };
  // The first line holds what StoreChar would put there, at the size ReallocParagraph gives it.
  TLine* line = CurrentLine;
  const int first = std::min(count, FSizedFirst > 0 ? FSizedFirst : line->Capacity - 3);
  FSizedFirst = 0;
  if (((first + 3) & ~1) != line->Capacity && !Text->ReAllocLine(line, first + 2))
    throw EWPEngineError("line cannot grow");
  fill(line, first);
  while (count > 0) {
    // Further lines hold 201 characters each, as lines of size 200 do.
    const int take = std::min(count, 201);
    const int capacity = (take + 3) & ~1;
    // NewLine gives n + 4 slots, 8 at least.
    TLine* created = line;
    Text->NewLine(created, capacity - 4 >= 8 ? capacity - 4 : 0);
    if (created->Capacity != capacity && !Text->ReAllocLine(created, capacity))
      throw EOutOfMemory("Out of memory");
    line = created;
    fill(line, take);
    CurrentPar->Prop.Include(paprMustReformat);
  }
  CurrentLine = line;
  LinePos = line->Length;
  ParCharCount += LinePos;
  TextPtr = line->Chars + LinePos;
  AttrPtr = line->Attrs ? line->Attrs + LinePos : nullptr;
  CharStored = true;
}

bool TWPTextReader::ParseChar(int c)
{
  // A lone LF ends a paragraph as well: text files of this system end their lines with it, and
  // dropping it would run all lines of such a file into one paragraph. CR LF stays one end.
  const bool afterCR = FAfterCR;
  FAfterCR = c == 13;
  if (c == 13) {
    NewParagraph();
  } else if (c == 10) {
    if (!afterCR)
      NewParagraph();
  } else if (c == static_cast<unsigned char>(EscapeChar)) {
    ParseEscapeCode(c);
  } else if (c == 12) {
    if (Header && Header->LoadOptions.Contains(loANSIFormfeedCode)) {
      const bool emptyStart = CurrentLine == CurrentPar->FirstLine && CurrentLine->Length == 0;
      if (!emptyStart)
        NewParagraph();
      CurrentPar->Prop.Include(paprNewPage);
    }
  } else {
    PrintChar(c);
  }
  return false;
}

void TWPTextReader::ParseEscapeCode(int c)
{
  PrintAChar(static_cast<char>(c));
}

void TWPTextReader::PrintChar(int c)
{
  if (c == 13 || c == 10 || c < 1)
    return;
  StoreChar(static_cast<char>(c));
}

void TWPTextReader::PrintAChar(char c)
{
  if (c != 0)
    StoreChar(c);
}

void TWPTextReader::StoreChar(char c)
{
  if (!CurrentLine)
    return;
  if (CurrentLine->Capacity - 4 < LinePos) {
    Text->NewLine(CurrentLine, 200);
    LinePos = 0;
    CurrentPar->Prop.Include(paprMustReformat);
  }
  // A line always keeps room for the terminating zero and its attribute.
  if (LinePos + 1 >= CurrentLine->Capacity && !Text->ReAllocLine(CurrentLine, LinePos + 8))
    throw EWPEngineError("line cannot grow");
  CurrentLine->Chars[LinePos] = c;
  if (CurrentLine->Attrs) {
    TAttr& slot = CurrentLine->Attrs[LinePos];
    slot = Attr;
    if (MarkNextHyphen) {
      slot.Style.Include(afsHyphen);
      MarkNextHyphen = false;
    }
  }
  ++LinePos;
  ++ParCharCount;
  CurrentLine->Chars[LinePos] = 0;
  CurrentLine->Length = static_cast<uint16_t>(LinePos);
  TextPtr = CurrentLine->Chars + LinePos;
  AttrPtr = CurrentLine->Attrs ? CurrentLine->Attrs + LinePos : nullptr;
  CharStored = true;
}

void TWPTextReader::ReallocParagraph()
{
  if (!CurrentPar)
    return;
  // A line already of that (even) size is left as it is.
  for (TLine* line = CurrentPar->FirstLine; line; line = line->Next)
    if (((line->Length + 3) & ~1) != line->Capacity)
      Text->ReAllocLine(line, line->Length + 2);
}

void TWPTextReader::NewParagraph()
{
  ++ParCounter;
  if (ParCounter == 50 && OnNewParagraph)
    OnNewParagraph(this);
  ReallocParagraph();
  // A first line whose length is known ahead is made at its final size (NewLine: n + 4 slots).
  const int sized = (FNextFirst + 3) & ~1;
  const bool exact = FNextFirst > 0 && sized - 4 >= 8;
  Text->NewParagraph(CurrentPar, exact ? sized - 4 : NewParSize > 0 ? NewParSize : 6);
  FSizedFirst = exact ? FNextFirst : 0;
  CurrentPar->Index = ++ParIndex;
  FNumbered = FNumbered || CurrentPar->NumberStyle != 0;
  CurrentPar->Prop.Include(paprMustReformat);
  CurrentPar->Prop.Exclude(paprNewPage);
  StartAtParagraph();
}

void TWPTextReader::MakeCode(TTextObjCodes code, int value, const AnsiString& name, const AnsiString& command,
                             bool pair, bool isEnd, bool unique, int& number)
{
  TWPObjReferenceList& list = Text->ObjReferenceList;
  if (unique) {
    number = list.AddUnique(name, code);
  } else {
    TTextObj* added = list.Add(nullptr);
    number = list.FindReference(added);
  }
  TTextObj* object = list.GetItemReference(number);
  if (object) {
    object->Typ = wpotCode;
    object->CodeKind = code;
    object->Mode = static_cast<uint8_t>(value);
    // The name is the code name the unique lookup finds again (a bookmark's, a reference's
    // target); the command goes beside it (a reference's frame), as the writer reads them.
    object->CName = name;
    object->Name = command;
  }
  char ch = 1;
  if (pair)
    ch = isEnd ? 3 : 2;
  const TAttr saved = Attr;
  Attr.Reference = static_cast<uint32_t>(number);
  Attr.Style.Include(afsIsObject);
  StoreChar(ch);
  Attr.Reference = saved.Reference;
  Attr.Style.Exclude(afsIsObject);
}

}  // namespace ampwise
