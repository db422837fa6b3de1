// The load and save half of TWPRTFTextIo.
#include "richtext/model/WPRtfIO.h"
#include "richtext/model/WPRtfIOFormat.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "platform/core/ComponentStream.h"
#include "platform/core/FileCopies.h"
#include "platform/core/SaveFile.h"
#include "platform/core/Streams.h"
#include "platform/core/SysUtils.h"
#include "platform/core/TypInfo.h"
#include "richtext/model/WPObj.h"
#include "richtext/model/WPwrtRTF.h"
#include "richtext/model/WpReader.h"
#include "richtext/model/Wpread2.h"
#include "richtext/model/Wpwrite2.h"

namespace ampwise {

// Moves text between a document and streams, files, other documents and single characters. A load
// or save picks a reader or writer class from the format name, the file extension or the first
// bytes, fills that object from the text's switches, runs it and reports through LastResult.
// Copying between texts goes through FastAppendText, which first builds FontMap, ColorMap and
// TabMap so that the source's numbers point at matching entries here. CPPar, CPLine and CPPosition
// mark the working position and must be set again whenever the paragraph chain is replaced. The
// classes have to be registered before a name is looked up, which is done here once.
void WPRegisterReadersAndWriters()
{
  // The initialiser of a local static runs on the first call only, so later calls register nothing
  // twice.
  static const bool done = [] {
    InitWpwrite2Unit();
    InitWpread2Unit();
    InitWPObjUnit();
    InitWPwrtRTFUnit();
    InitWpReaderUnit();
    return true;
  }();
  (void)done;
}

namespace {

// Restores a value when the scope ends.
template <class T>
class TRestore {
public:
  // The old value is saved in the initialiser list, before the body overwrites the field. It also
  // comes back when an exception leaves the scope, and nested guards undo in reverse order.
  TRestore(T& field, T value) : FField(field), FSaved(field) { FField = std::move(value); }
  ~TRestore() { FField = FSaved; }
  TRestore(const TRestore&) = delete;
  TRestore& operator=(const TRestore&) = delete;

private:
  T& FField;
  T FSaved;
};

bool IsBlankForSniffing(int c)
{
  return c == ' ' || c == 10 || c == 13 || c == 9 || c == 8;
}

// The bytes the sniffer looks at.
constexpr int64_t SniffLength = 2000;

// Reads at most SniffLength bytes from the stream's position into `buffer` and puts the stream back
// (also when reading raises); the number of bytes read.
int64_t ReadSniffBuffer(TStream& stream, uint8_t (&buffer)[SniffLength])
{
  const int64_t start = stream.Position();
  int64_t got = 0;
  try {
    // A negative answer counts as nothing read, so the scans and the length given to memchr stay
    // in range.
    got = std::max<int64_t>(0, stream.Read(buffer, SniffLength));
  } catch (...) {
    stream.Seek(start, TSeekOrigin::soBeginning);
    throw;
  }
  stream.Seek(start, TSeekOrigin::soBeginning);
  return got;
}

// The RTF opening after blanks, line ends, tabs and backspaces.
bool StartsAsRTF(const uint8_t* buffer, int64_t got)
{
  int64_t i = 0;
  while (i < got && IsBlankForSniffing(buffer[i]))
    ++i;
  // The opening is five bytes long, and all five must have been read: in " {\rtf1" the brace is at
  // 1 and 1 + 5 fits into the 7 bytes.
  return i + 5 <= got && buffer[i] == '{' && std::memcmp(buffer + i + 1, "\\rtf", 4) == 0;
}

}  // namespace

// Binary means a zero byte with some non-zero byte after it. "abc" followed only by zeros still
// passes as text, "abc", zero, "d" does not. An RTF opening is accepted whatever follows, since
// RTF can embed raw data, and an empty stream is not binary. Only the sniffed bytes count.
bool WPSniffBinaryData(TStream& stream)
{
  uint8_t buffer[SniffLength];
  const int64_t got = ReadSniffBuffer(stream, buffer);
  if (StartsAsRTF(buffer, got))
    return false;
  const uint8_t* zero = static_cast<const uint8_t*>(std::memchr(buffer, 0, static_cast<size_t>(got)));
  const uint8_t* end = buffer + got;
  return zero && std::any_of(zero, end, [](uint8_t b) { return b != 0; });
}

// Without an RTF opening, one known tag is enough for HTML, and everything else is plain text. The
// tag must stand alone between its brackets: "<b>" and "<BODY>" count, while "</p>" and "<p
// align=left>" do not. The stream's position is the same afterwards.
AnsiString WPSniffReaderClass(TStream& stream)
{
  uint8_t buffer[SniffLength];
  const int64_t got = ReadSniffBuffer(stream, buffer);
  if (StartsAsRTF(buffer, got))
    return DefaultReaderWriter.RTFReader;

  static const char* const htmlTags[] = {"html", "b", "p", "br", "title", "body", "h1"};
  bool inTag = false;
  AnsiString tag;
  for (int64_t i = 0; i < got; ++i) {
    const uint8_t b = buffer[i];
    if (b == 0)
      break;
    if (!inTag) {
      if (b == '<') {
        inTag = true;
        tag.clear();
      }
      continue;
    }
    if (b == '>') {
      inTag = false;
      for (const char* known : htmlTags)
        if (SameText(tag, known))
          return DefaultReaderWriter.HTMLReader;
      continue;
    }
    // A carriage return or a tenth character gives the candidate up, so a stray "<" in plain text
    // does not swallow what follows. No known tag has more than five letters.
    if (b == 13 || tag.size() >= 9) {
      inTag = false;
      continue;
    }
    tag += static_cast<char>(b);
  }
  return DefaultReaderWriter.TextReader;
}

// ---------------------------------------------------------------------------------------------
// Construction and clearing

TWPRTFTextIo::TWPRTFTextIo(TComponent* owner) : TWPRTFText(owner)
{
  WPRegisterReadersAndWriters();
  // Each number stands for itself until CreateMapTables runs for another source. WriteChar uses
  // FontMap too, so the table has to be filled from the start.
  for (int i = 0; i < 256; ++i) {
    FontMap[static_cast<size_t>(i)] = i;
    ColorMap[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
  }
  for (int i = 0; i < WPTabCount; ++i)
    TabMap[static_cast<size_t>(i)] = i;
  CPPar = FirstPar();
  CPLine = CPPar ? CPPar->FirstLine : nullptr;
  CPPosition = 0;
}

TWPRTFTextIo::~TWPRTFTextIo() = default;

void TWPRTFTextIo::Clear()
{
  // -1 makes the next cell appended from another text look up and copy its table afresh, instead
  // of joining a table that is about to be cleared.
  FastAppendSourceTableNr = -1;
  {
    TRestore<bool> lock(UpdateLock, true);
    ClearSelection();
    // The position is dropped before the base class clears the chain, so it does not point at
    // freed paragraphs meanwhile.
    CPPar = nullptr;
    CPLine = nullptr;
    TWPRTFText::Clear();
  }
  CPPar = FirstPar();
  CPLine = CPPar ? CPPar->FirstLine : nullptr;
  CPPosition = 0;
  ActAttr = TAttr();
  if (CPPar) {
    CPPar->SpaceBefore = 0;
    CPPar->SpaceAfter = 0;
  }
  for (TParagraph* par = FirstPar(); par; par = par->Next)
    par->Prop.Include(paprMustReformat);
}

// ---------------------------------------------------------------------------------------------
// Creating readers and writers

namespace {

// A reader or writer of a registered class name; a missing (or foreign) class raises `notFound`
// followed by the name, a class that creates nothing meIOClassError.
template <class T>
T* CreateIOObject(const AnsiString& className, TWPVCLString notFound)
{
  WPRegisterReadersAndWriters();
  TClass cls = GetClass(className);
  if (!cls || !cls->InheritsFrom(T::StaticClass()))
    throw EWPIOClassError(WPLoadStr(notFound) + className);
  // An abstract class gives null, and so does the cast below for an object of another type, so
  // both end in the same error. Deleting null does nothing. A good object belongs to the caller.
  TObject* object = cls->Abstract() ? nullptr : cls->Create(nullptr);
  auto* result = dynamic_cast<T*>(object);
  if (!result) {
    delete object;
    throw EWPIOClassError(WPLoadStr(meIOClassError) + className);
  }
  return result;
}

// Without an object given, one of the default class is made and owned by `own`; false when that
// class is missing.
template <class T>
bool TakeDefault(T*& object, std::unique_ptr<T>& own, const AnsiString& className, TWPVCLString notFound)
{
  // An object passed in is used as it is and stays the caller's; `own` remains empty then.
  // Otherwise `object` points into `own`, which has to live as long as the pointer is used.
  if (object)
    return true;
  try {
    own.reset(CreateIOObject<T>(className, notFound));
  } catch (const EWPIOClassError&) {
    return false;
  }
  object = own.get();
  return true;
}

}  // namespace

TWPCustomTextWriter* TWPRTFTextIo::CreateWriter(const AnsiString& className)
{
  return CreateIOObject<TWPCustomTextWriter>(className, meWriterClassNotFound);
}

TWPCustomTextReader* TWPRTFTextIo::CreateReader(const AnsiString& className)
{
  return CreateIOObject<TWPCustomTextReader>(className, meReaderClassNotFound);
}

namespace {

// The class a format name (and, with `extension` set and the format "AUTO", the file extension)
// chooses from the three defaults; empty when "AUTO" or nothing is left to decide.
AnsiString ClassForFormat(const AnsiString& format, const AnsiString& extension, const AnsiString& rtf,
                          const AnsiString& html, const AnsiString& text)
{
  // The extension must come with its dot and in upper case, because it is compared exactly; the
  // file methods convert it. It counts only under "AUTO": the format "RTF" with ".TXT" gives the
  // RTF class.
  if (!extension.empty() && SameText(format, "AUTO")) {
    if (extension == ".RTF" || extension == ".DOC")
      return rtf;
    if (extension == ".HTM" || extension == ".HTML")
      return html;
    if (extension == ".TXT")
      return text;
  }
  if (SameText(format, "RTF"))
    return rtf;
  if (SameText(format, "HTML"))
    return html;
  if (SameText(format, "ANSI"))
    return text;
  // Another name is taken as the class name itself. An empty format comes back empty, so it leaves
  // the choice open just as "AUTO" does.
  if (!SameText(format, "AUTO"))
    return format;
  return AnsiString();
}

}  // namespace

AnsiString TWPRTFTextIo::ChooseWriterClass(const AnsiString& format, bool useExtension, bool styleCollectionRule)
{
  const TDefaultReaderWriter& names = DefaultReaderWriter;
  const AnsiString chosen = ClassForFormat(format, useExtension ? FileExtension : AnsiString(), names.RTFWriter,
                                           names.HTMLWriter, names.TextWriter);
  if (!chosen.empty())
    return chosen;
  // Nothing was decided by name, so the content decides: text, a header or a footer calls for RTF.
  if (!Empty() || HasHeaderOrFooter())
    return names.RTFWriter;
  // Even an empty text goes out as RTF if its styles are to be stored with it. Of the methods here
  // only SaveToStream asks for this rule.
  if (styleCollectionRule && Header().StoreOptions.Contains(soAllStylesInCollection) &&
      !Header().StoreOptions.Contains(soNoStyleTable) && OwnerControl().StyleCollection())
    return names.RTFWriter;
  return names.TextWriter;
}

// Copies the switches a writer needs and ties it to this text. The range to write is not set here:
// each caller sets FromPar to ToPos itself before RunWriter.
void TWPRTFTextIo::PrepareWriter(TWPCustomTextWriter* writer)
{
  writer->WriteBitmapMode = WriteBitmapMode;
  writer->WriteOptDontMarkProtected = WriteOptDontMarkProtected;
  writer->WriteOptNoParBorders = WriteOptNoParBorders;
  writer->WriteOptObjectsAsRTFToo = WriteOptObjectsAsRTFToo;
  writer->WriteOptReserved = WriteOptReserved;
  writer->HTMLFilePath = HTMLFilePath;
  writer->HTMLStoreComment = HTMLStoreComment;
  writer->Text = this;
  writer->SkipInsertpoints = IOSwitches.SkipInsertpoints;
  writer->SkipAutomatic = IOSwitches.SkipAutomatic;
  // Every save path honours the switch, the whole text as well as a selection or a section.
  writer->NoNULLChar = SavingToFile || Header().StoreOptions.Contains(soNoNULLChar) || IOSwitches.NoNULLChar;
  writer->TextIsEmpty = Empty();
}

// Runs the stages in order and stops at the first that does not answer ecOK, so no footer follows
// a body that failed. The first error code is the result.
ecErrCode TWPRTFTextIo::RunWriter(TStream* stream, TWPCustomTextWriter* writer)
{
  ecErrCode result = writer->Init(stream);
  // Counted before the header is written, so that the common attributes and, in 16-colour mode,
  // the palette's Used flags are ready by then. In 16-colour mode the count is needed for the
  // flags alone.
  if (result == ecOK && (writer->WantsCommonAttributes || !Use256Colors))
    CalculateDefaultFontsAndCheckColors(writer);
  if (result == ecOK)
    result = writer->WriteHeader(stream);
  if (result == ecOK)
    result = writer->WriteText(stream);
  if (result == ecOK)
    result = writer->WriteFooter(stream);
  return result;
}

ecErrCode TWPRTFTextIo::SaveToStreamWithWriter(TStream* stream, TWPCustomTextWriter* writer)
{
  if (!writer || !stream)
    return ecEndOfFile;
  PrepareWriter(writer);
  // No end paragraph stands for the whole chain.
  writer->FromPar = FirstPar();
  writer->ToPar = nullptr;
  writer->FromLine = nullptr;
  writer->ToLine = nullptr;
  writer->FromPos = 0;
  writer->ToPos = 0;
  auto* memory = dynamic_cast<TMemoryStream*>(stream);
  // Room in advance saves growing the buffer for each small piece. Both exits cut the stream at
  // the write position: if an empty stream grows to 10000 bytes and 1234 are written, 1234 remain.
  // Anything that lay behind the write position is cut off as well, so an existing stream must be
  // written at its end.
  if (memory)
    memory->SetSize(memory->Size() + 10000);
  ecErrCode result = ecOK;
  try {
    result = RunWriter(stream, writer);
  } catch (...) {
    if (memory)
      memory->SetSize(memory->Position());
    throw;
  }
  if (memory)
    memory->SetSize(memory->Position());
  return result;
}

ecErrCode TWPRTFTextIo::SaveSectionToStreamWithWriter(TParagraph* fromPar, TParagraph* toPar, TLine* fromLine,
                                                      TLine* toLine, int fromPos, int toPos, TStream* stream,
                                                      TWPCustomTextWriter* writer)
{
  // Holds the default RTF writer when the caller passes none, and frees it on return.
  std::unique_ptr<TWPCustomTextWriter> own;
  if (!TakeDefault(writer, own, DefaultReaderWriter.RTFWriter, meWriterClassNotFound))
    return ecWrongArgument;
  PrepareWriter(writer);
  // With neither end given the whole text is written, and the lines and positions passed in are
  // ignored.
  if (!fromPar && !toPar) {
    writer->FromPar = FirstPar();
    writer->ToPar = nullptr;
    writer->FromLine = nullptr;
    writer->ToLine = nullptr;
    writer->FromPos = 0;
    writer->ToPos = 0;
  } else {
    // A single missing end is filled in from the start or the end of the chain. Its line and
    // position are replaced too, since they would belong to no paragraph.
    if (!fromPar) {
      fromPar = FirstPar();
      fromLine = fromPar->FirstLine;
      fromPos = 0;
    }
    if (!toPar) {
      toPar = FirstPar();
      while (toPar->Next)
        toPar = toPar->Next;
      toLine = Get_LastLine(toPar);
      toPos = toLine ? toLine->Length : 0;
    }
    writer->FromPar = fromPar;
    writer->ToPar = toPar;
    writer->FromLine = fromLine;
    writer->ToLine = toLine;
    writer->FromPos = fromPos;
    writer->ToPos = toPos;
  }
  return RunWriter(stream, writer);
}

ecErrCode TWPRTFTextIo::SaveSelectionToStreamWithWriter(TStream* stream, TWPCustomTextWriter* writer)
{
  // Nothing selected is a success that writes nothing.
  if (!BlockStartPar || !BlockEndPar)
    return ecOK;
  if (!writer)
    return ecEndOfFile;
  if (SelectedCellCount <= 0) {
    TParagraph* p1 = BlockStartPar;
    TParagraph* p2 = BlockEndPar;
    TLine* l1 = BlockStartLine;
    TLine* l2 = BlockEndLine;
    int s1 = BlockStartPos, s2 = BlockEndPos;
    // The block can be stored with its ends exchanged. All three pairs have to be swapped
    // together, or a line would be paired with the wrong paragraph.
    if (!BlockOrder) {
      std::swap(p1, p2);
      std::swap(l1, l2);
      std::swap(s1, s2);
    }
    // A missing start line means the first line of its paragraph, a missing end line the last.
    return SaveSectionToStreamWithWriter(p1, p2, l1 ? l1 : p1->FirstLine, l2 ? l2 : Get_LastLine(p2), s1, s2, stream,
                                         writer);
  }
  // Selected cells: a temporary chain of copies, written whole.
  TParagraph* first = nullptr;
  // Keeps the Start of each source cell, to be put back on both ways out.
  std::vector<std::pair<TParagraph*, uint8_t>> starts;
  TParagraph* last = nullptr;
  TParagraph* lastSource = nullptr;
  for (TParagraph* par = FirstPar(); par; par = par->Next) {
    if (!par->Prop.Contains(paprIsSelected))
      continue;
    TParagraph* copy = MakeNewPar();
    CopyParData(copy, par, nullptr, this);
    copy->Prop = par->Prop;
    if (par->Cell) {
      TWPCell* cell = GetParObjectTable(copy);
      WPCopyCelldef(*par->Cell, *cell);
      starts.emplace_back(par, par->Cell->Start);
    }
    // A cell starts its row anew unless its left neighbour was copied and that copy goes on.
    const bool leftCopied = last && lastSource == par->Prev && last->Prop.Contains(paprIsLeftPar);
    if (!leftCopied)
      copy->Prop.Exclude(paprIsRightPar);
    if (last) {
      // As used here, paprIsRightPar marks a cell that continues the row from the one before, and
      // paprIsLeftPar one whose row goes on with the next. A new row therefore ends the previous
      // one: the last copy loses its link to the right. It gets a right line of its own if the
      // paragraph after its source had borders.
      if (!copy->Prop.Contains(paprIsRightPar)) {
        last->Prop.Exclude(paprIsLeftPar);
        if (lastSource->Next && lastSource->Next->Border.Lines.Contains(BlEnabled))
          last->Border.Lines.Include(BlRight);
      }
      last->Next = copy;
      copy->Prev = last;
    } else {
      first = copy;
    }
    last = copy;
    lastSource = par;
  }
  if (last) {
    // No copy follows the last one, so its row is closed in the same way as the rows before it.
    last->Prop.Exclude(paprIsLeftPar);
    if (lastSource->Next && lastSource->Next->Border.Lines.Contains(BlEnabled))
      last->Border.Lines.Include(BlRight);
    // Walks back from the last cell over its row and stops at the cell that starts it, so the
    // whole bottom row gets a closing line.
    if (last->Border.Lines.Contains(BlTop))
      for (TParagraph* p = last; p; p = p->Prop.Contains(paprIsRightPar) ? p->Prev : nullptr)
        p->Border.Lines.Include(BLBottom);
  }
  // Start positions within each copied row from the widths of the copies before.
  int running = 0;
  for (TParagraph* p = first; p; p = p->Next) {
    if (!p->Cell)
      continue;
    if (!p->Prop.Contains(paprIsRightPar))
      running = 0;
    // Start is one byte, while the running sum is not limited: four cells of width 100 get 0, 100,
    // 200 and, for 300, the cap of 255.
    p->Cell->Start = static_cast<uint8_t>(std::min(running, 255));
    running += p->Cell->Width;
  }
  ecErrCode result = ecOK;
  try {
    PrepareWriter(writer);
    writer->FromPar = first;
    writer->ToPar = nullptr;
    writer->FromLine = nullptr;
    writer->ToLine = nullptr;
    writer->FromPos = 0;
    writer->ToPos = 0;
    result = first ? RunWriter(stream, writer) : ecOK;
  } catch (...) {
    // The copies belong to no text, so they are freed here as well as after a normal end.
    DestroyPar(first);
    for (auto& [par, start] : starts)
      par->Cell->Start = start;
    throw;
  }
  DestroyPar(first);
  for (auto& [par, start] : starts)
    par->Cell->Start = start;
  return result;
}

void TWPRTFTextIo::SaveToStream(TStream& stream)
{
  // Set in advance, so an exception on the way leaves a failure behind and not the result of an
  // earlier call.
  LastResult = ecEndOfFile;
  // An assigned writer goes before format and extension and stays the property of whoever assigned
  // it. IgnoreAssignedReaderWriter turns that off.
  if (!IOSwitches.IgnoreAssignedReaderWriter && AssignedWriter) {
    LastResult = SaveToStreamWithWriter(&stream, AssignedWriter);
    return;
  }
  const AnsiString className = ChooseWriterClass(TextSaveFormat, true, true);
  std::unique_ptr<TWPCustomTextWriter> writer(CreateWriter(className));
  writer->Init(&stream);
  LastResult = SaveToStreamWithWriter(&stream, writer.get());
}

void TWPRTFTextIo::SaveSelectionToStream(TStream& stream)
{
  LastResult = ecEndOfFile;
  // An object can be selected without a text block. It is then made the selection for this call,
  // because the save below works from the block ends.
  const bool objectOnly = (!BlockStartPar || !BlockEndPar) && SelectedTextObj;
  if (objectOnly)
    SelectTextObject(SelectedTextObj);
  struct TDrop {
    TWPRTFTextIo* Text;
    bool Active;
    // Runs on every way out, an exception included, so the temporary selection does not stay. A
    // selection the user made is left alone.
    ~TDrop()
    {
      if (Active)
        Text->ClearSelection();
    }
  } drop{this, objectOnly};
  if (!IOSwitches.IgnoreAssignedReaderWriter && AssignedWriter) {
    LastResult = SaveSelectionToStreamWithWriter(&stream, AssignedWriter);
    return;
  }
  const AnsiString className = ChooseWriterClass(TextSaveFormat, true, false);
  std::unique_ptr<TWPCustomTextWriter> writer(CreateWriter(className));
  writer->Init(&stream);
  LastResult = SaveSelectionToStreamWithWriter(&stream, writer.get());
}

// Saves the part between two positions in the format given, not in TextSaveFormat. The file
// extension is left out of the choice, so "AUTO" or an empty format is settled by the content.
void TWPRTFTextIo::SaveSectionToStream(const AnsiString& format, TParagraph* fromPar, TParagraph* toPar,
                                       TLine* fromLine, TLine* toLine, int fromPos, int toPos, TStream* stream)
{
  LastResult = ecEndOfFile;
  if (!IOSwitches.IgnoreAssignedReaderWriter && AssignedWriter) {
    LastResult = SaveSectionToStreamWithWriter(fromPar, toPar, fromLine, toLine, fromPos, toPos, stream, AssignedWriter);
    return;
  }
  std::unique_ptr<TWPCustomTextWriter> writer(CreateWriter(ChooseWriterClass(format, false, false)));
  writer->Init(stream);
  LastResult = SaveSectionToStreamWithWriter(fromPar, toPar, fromLine, toLine, fromPos, toPos, stream, writer.get());
}

// ---------------------------------------------------------------------------------------------
// Loading

AnsiString TWPRTFTextIo::ChooseReaderClass(TStream& stream)
{
  const TDefaultReaderWriter& names = DefaultReaderWriter;
  const AnsiString chosen =
      ClassForFormat(TextLoadFormat, FileExtension, names.RTFReader, names.HTMLReader, names.TextReader);
  if (chosen.empty())
    return WPSniffReaderClass(stream);
  // An RTF name says what the file should be, its bytes what it is: text under that name (a text
  // file renamed, another program's output) is read as text, not as RTF that holds nothing.
  if (chosen == names.RTFReader && SameText(TextLoadFormat, "AUTO") && (FileExtension == ".RTF" || FileExtension == ".DOC")) {
    // The buffer read puts the stream back, so the reader chosen afterwards starts at the same
    // byte. An empty stream does not start as RTF and goes to the text reader. The format "RTF"
    // given by name skips this look.
    uint8_t buffer[SniffLength];
    if (!StartsAsRTF(buffer, ReadSniffBuffer(stream, buffer)))
      return WPSniffReaderClass(stream);
  }
  return chosen;
}

namespace {

// The application's reader object is used instead of the format names.
bool UsesAssignedReader(const TWPRTFTextIo& text)
{
  return !text.IOSwitches.IgnoreAssignedReaderWriter && text.AssignedReader;
}

}  // namespace

// The data is judged only where it may choose the reader, with an empty format or "AUTO". An
// assigned reader or a named format is taken at its word, whatever the bytes are.
bool WPRefusesData(const TWPRTFTextIo& text, TStream& stream)
{
  const AnsiString& format = text.TextLoadFormat;
  if (UsesAssignedReader(text) || !(format.empty() || SameText(format, "AUTO")))
    return false;
  return WPSniffBinaryData(stream);
}

// The raising form of the check, for callers that must stop before they change anything.
// LoadFromStream makes the same test but only sets LastResult.
void WPCheckLoadable(TWPRTFTextIo& text, TStream& stream)
{
  if (!WPRefusesData(text, stream))
    return;
  text.LastResult = ecInvalidFile;
  throw EWPIOClassError(WPLoadStr(meWrongFormat));
}

// Answers without loading: the choice is made as for a file of that name, and the class is only
// looked up. The sniffing leaves the stream where it was.
bool WPHasReaderFor(TWPRTFTextIo& text, TStream& stream, const AnsiString& fileName)
{
  if (UsesAssignedReader(text))
    return true;
  // ChooseReaderClass reads the extension from the text, so it is lent for the call and put back
  // on both exits.
  const AnsiString saved = text.FileExtension;
  text.FileExtension = UpperCase(ExtractFileExt(fileName));
  AnsiString className;
  try {
    className = text.ChooseReaderClass(stream);
  } catch (...) {
    text.FileExtension = saved;
    throw;
  }
  text.FileExtension = saved;
  WPRegisterReadersAndWriters();
  const TClass cls = GetClass(className);
  return cls && cls->InheritsFrom(TWPCustomTextReader::StaticClass());
}

AnsiString TWPRTFTextIo::LoadFromStream(TStream& stream)
{
  LastResult = ecEndOfFile;
  if (UsesAssignedReader(*this)) {
    // An exception from an assigned reader reaches the caller, unlike one from a reader made
    // further down.
    LoadFromStreamWithReader(&stream, AssignedReader);
    LastResult = AssignedReader->ErrorCode;
    return AnsiString();
  }
  // Data no reader takes would go in as the characters before its first zero byte.
  if (WPRefusesData(*this, stream)) {
    LastResult = ecInvalidFile;
    return AnsiString();
  }
  const AnsiString className = ChooseReaderClass(stream);
  WPRegisterReadersAndWriters();
  TClass cls = GetClass(className);
  // Tested outside the try block, because the catch below would turn a missing class into a mere
  // LastResult.
  if (!cls || !cls->InheritsFrom(TWPCustomTextReader::StaticClass()))
    throw EWPIOClassError(WPLoadStr(meReaderClassNotFound) + className);
  try {
    std::unique_ptr<TWPCustomTextReader> reader(CreateReader(className));
    LoadFromStreamWithReader(&stream, reader.get());
    LastResult = reader->ErrorCode;
  } catch (...) {
    // Errors while reading end here. The return value is empty in every case, so a caller learns
    // of a failure only from LastResult.
    LastResult = ecEndOfFile;
  }
  return AnsiString();
}

// Gives the reader its switches, with the current writing font and size as defaults. Header, Attr
// and Template are set by the two methods that call Parse.
void TWPRTFTextIo::PrepareReader(TWPCustomTextReader* reader)
{
  reader->HTMLFilePath = HTMLFilePath;
  reader->HTMLStoreComment = HTMLStoreComment;
  reader->DefaultFontNr = ActAttr.Font;
  reader->DefaultFontSize = ActAttr.Size;
  reader->ReaderOption = ReaderOption;
  reader->Text = this;
}

void TWPRTFTextIo::LoadFromStreamWithReader(TStream* stream, TWPCustomTextReader* reader)
{
  if (!reader)
    return;
  PrepareReader(reader);
  LastResult = ecWrongArgument;
  WPGaugeReset();
  // Each WPGaugeIn needs its WPGaugeOut, so every exit from here on, the early return and the
  // catch block included, has to call it.
  WPGaugeIn(100);
  WPGaugeRestrictSub(50);
  const TAttr keptAttr = ActAttr;
  if (!stream) {
    WPGaugeOut();
    return;
  }
  reader->Header = &Header();
  reader->Attr = ActAttr;
  // Only an empty text, outside insert mode and with no undo being recorded, is loaded in place.
  // In all other cases the data is parsed into a chain of its own and then inserted.
  const bool whole = Empty() && !IOSwitches.InsertMode && UndoKind == wputNone;
  bool knownChain = false;
  try {
    if (whole) {
      // Entries 1 to 15 are marked unused before the load; entry 0 keeps its flag.
      if (!Use256Colors)
        for (int i = 1; i <= 15; ++i)
          Header().Palette[static_cast<size_t>(i)].Used = false;
      // Stays set beyond this branch: the reformatting further down and the catch block both
      // depend on it. Both clear it again.
      WholeTextLoad = true;
      TRestore<bool> loading(Loading, true);
      FootnoteList.Clear();
      if (CPPar)
        WPCopyParagraphRecord(reader->Template, *CPPar);
      // The reader starts at this text's own first paragraph, so the document grows in place and
      // `first` is not used afterwards.
      reader->CurrentPar = FirstPar();
      reader->ParIndex = 0;
      reader->InsertingIntoText = IOSwitches.InsertingIntoText;
      reader->OnNewParagraph = nullptr;
      TParagraph* first = nullptr;
      reader->Parse(stream, first);
      bool accept = true;
      if (OnInsertedText) {
        TParagraph* produced = FirstPar();
        OnInsertedText(Owner(), accept, produced);
      }
      // The data is already in the text when the handler refuses it, so refusing means emptying
      // the text.
      if (!accept)
        Clear();
      Header().RecalcLayout();
      CPPar = FirstPar();
      CPLine = CPPar->FirstLine;
      CPPosition = 0;
      if (OnAfterLoad)
        OnAfterLoad(Owner());
      // A reader that made the chain in order knows its end, unless a handler changed the chain.
      knownChain = reader->ChainEndKnown && reader->CurrentPar && accept && !OnInsertedText && !OnAfterLoad;
      // If the end is known, the loop below has nothing to walk; otherwise it follows the whole
      // chain once. The handlers rule the shortcut out because they may have changed the chain.
      TParagraph* lastPar = knownChain ? reader->CurrentPar : FirstPar();
      while (lastPar->Next)
        lastPar = lastPar->Next;
      CPPar = lastPar;
      CPLine = Get_LastLine(lastPar);
      CPPosition = CPLine ? CPLine->Length : 0;
      Header().UpdatePageInfo();
    } else {
      // The selection goes first, because the position and paragraph index read next are those
      // that hold after the deletion.
      DeleteSelection(false);
      reader->CurrentPar = nullptr;
      reader->ParIndex = CPPar ? CPPar->Index : 0;
      if (CPPar)
        WPCopyParagraphRecord(reader->Template, *CPPar);
      // New paragraphs take the layout of the current one but not its property flags, such as
      // being a table cell.
      reader->Template.Prop = TParProp();
      reader->OnNewParagraph = nullptr;
      reader->InsertingIntoText = true;
      TParagraph* first = nullptr;
      try {
        reader->Parse(stream, first);
      } catch (...) {
        // Until it is inserted the parsed chain belongs to this method, so a half-read one is
        // freed here.
        DestroyPar(first);
        throw;
      }
      if (first) {
        // A protected position refuses the text before the handler is asked. The handler may also
        // refuse it or change `first`, which is why `first` is tested again.
        bool accept = !IsProtected(CPPar, CPLine, CPPosition);
        if (accept && OnInsertedText)
          OnInsertedText(Owner(), accept, first);
        if (accept && first) {
          // Done while CPPar is still the paragraph at the insertion point, since its values are
          // the ones to take over.
          for (TParagraph* p = first; p; p = p->Next) {
            if (InsertTakesBorders) {
              p->Border = CPPar->Border;
            }
            if (InsertTakesShading) {
              p->Color = CPPar->Color;
              p->Shading = CPPar->Shading;
            }
            if (InsertTakesIndents) {
              p->IndentFirst = CPPar->IndentFirst;
              p->IndentLeft = CPPar->IndentLeft;
              p->IndentRight = CPPar->IndentRight;
            }
          }
          TParagraph* before = CPPar;
          // InsertParAt consumes the chain whatever it answers (false only tells that the text
          // went into cells rather than in new paragraphs).
          if (UndoKind == wputNone || CPPar->Prop.Contains(paprIsTable)) {
            InsertParAt(CPPar, CPLine, CPPosition, first);
          } else {
            // The old state must be saved before InsertParAt changes the paragraph. The loop
            // afterwards records the paragraphs from the old position up to, but not including,
            // the one CPPar points at by then.
            UndoBufferSaveTo(CPPar, wpuReplacePar, UndoKind);
            InsertParAt(CPPar, CPLine, CPPosition, first);
            SetTopOffset();
            for (TParagraph* p = before; p && p != CPPar; p = p->Next)
              UndoBufferSaveTo(p, wpuDeletePar, UndoKind);
          }
        } else {
          // Refused text is freed here, since no one else holds the chain.
          DestroyPar(first);
        }
      }
    }
    if (Header().RichMemoryFormat)
      ActAttr = keptAttr;
    WPGaugeInc(50);
    TxtObjCheckProperties();
    // The cheaper numbering pass is enough only if the chain is known to be as the reader made it
    // and the reader made no numbered paragraph.
    if (knownChain && !reader->MadeNumbered)
      RenumberUnnumberedText();
    else
      RenumberText();
    if (WholeTextLoad)
      ReformatAll();
    else
      ReformatText(false);
    SetTopOffset();
    WPGaugeOut();
    if (WholeTextLoad) {
      CPLine = CPPar ? CPPar->FirstLine : nullptr;
      CPPosition = 0;
      WholeTextLoad = false;
    }
    LastResult = reader->ErrorCode;
  } catch (...) {
    WPGaugeOut();
    // A whole load that fails leaves an empty text instead of half a document. The flag is cleared
    // first, so that Clear does not run in loading state.
    if (WholeTextLoad) {
      WholeTextLoad = false;
      Clear();
    }
    LastResult = ecWrongArgument;
    throw;
  }
}

// Parses into a separate chain and leaves the text's own paragraphs alone. The caller owns
// `first`. The result is 0, or ecWrongArgument when no reader can be made; a parse error is raised
// with `first` set to null.
int TWPRTFTextIo::LoadParTreeFromStreamWithReader(TStream* stream, TParagraph*& first, TWPCustomTextReader* reader)
{
  std::unique_ptr<TWPCustomTextReader> own;
  if (!TakeDefault(reader, own, DefaultReaderWriter.RTFReader, meReaderClassNotFound))
    return ecWrongArgument;
  PrepareReader(reader);
  reader->Header = &Header();
  reader->Attr = ActAttr;
  if (CPPar)
    WPCopyParagraphRecord(reader->Template, *CPPar);
  reader->Template.Index = 0;
  reader->CurrentPar = nullptr;
  reader->InsertingIntoText = true;
  first = nullptr;
  try {
    reader->Parse(stream, first);
  } catch (...) {
    DestroyPar(first);
    first = nullptr;
    throw;
  }
  TxtObjCheckProperties();
  return 0;
}

void TWPRTFTextIo::LoadFromFileStream(TStream* stream, const AnsiString& fileName)
{
  // Raises before paths and extension are set, so refused data leaves those fields as they were.
  WPCheckLoadable(*this, *stream);
  // The file's folder serves as the HTML path only if none was set, and only a path set here is
  // cleared afterwards.
  const bool tempPath = HTMLFilePath.empty();
  if (tempPath)
    HTMLFilePath = ExtractFilePath(fileName);
  // Must be set before LoadFromStream, because the choice of the reader looks at it. The guard
  // clears it again, so a later load from a plain stream is not judged by this file's name;
  // LastFilePath stays.
  FileExtension = UpperCase(ExtractFileExt(fileName));
  LastFilePath = ExtractFilePath(fileName);
  struct TAfter {
    TWPRTFTextIo* Text;
    bool TempPath;
    ~TAfter()
    {
      Text->FileExtension.clear();
      if (TempPath)
        Text->HTMLFilePath.clear();
      Text->ShowCursor();
    }
  } after{this, tempPath};
  LoadFromStream(*stream);
}

void TWPRTFTextIo::LoadFromFile(const AnsiString& fileName)
{
  TFileStream stream(fileName, fmOpenRead | fmShareDenyWrite);
  LoadFromFileStream(&stream, fileName);
}

// ---------------------------------------------------------------------------------------------
// Files

namespace {

// "letter.rtf" gives "letter.BAK": the extension is replaced, so "letter.rtf" and "letter.txt" in
// one folder ask for the same name.
AnsiString BackupNameFor(const AnsiString& fileName)
{
  return ChangeFileExt(fileName, ".BAK");
}

// Any directory entry of that name, a dangling link included.
bool NameTaken(const std::string& path)
{
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

// Gathers a writer's small pieces into one megabyte before they reach the file; a seek, a read or
// a size change passes what is gathered on first.
class TGatheredWrites : public TStream {
public:
  // There is no flush on destruction. The owner calls Flush after a good write, and what is still
  // gathered after a failed one is dropped.
  explicit TGatheredWrites(TStream& target) : FTarget(target) { FData.reserve(Capacity); }
  AnsiString ClassName() const override { return "TGatheredWrites"; }
  int64_t Read(void* buffer, int64_t count) override
  {
    Flush();
    return FTarget.Read(buffer, count);
  }
  int64_t Write(const void* buffer, int64_t count) override
  {
    if (count <= 0)
      return 0;
    // Flushing first keeps the order of the bytes: with 1,000,000 gathered and 100,000 more the
    // limit of 1,048,576 is passed, so the old ones go out and the new ones are gathered. A block
    // of a megabyte or more is not copied but handed straight on.
    if (FData.size() + static_cast<size_t>(count) > Capacity) {
      Flush();
      if (static_cast<size_t>(count) >= Capacity)
        return FTarget.Write(buffer, count);
    }
    FData.append(static_cast<const char*>(buffer), static_cast<size_t>(count));
    return count;
  }
  int64_t Seek(int64_t offset, TSeekOrigin origin) override
  {
    Flush();
    return FTarget.Seek(offset, origin);
  }
  // The gathered bytes lie at the target's position.
  int64_t Position() const override { return FTarget.Position() + static_cast<int64_t>(FData.size()); }
  // Gathered bytes may reach past the target's present end, so the larger of the two values is the
  // size a caller would see after a flush.
  int64_t Size() const override { return std::max(FTarget.Size(), Position()); }
  void SetSize(int64_t size) override
  {
    Flush();
    FTarget.SetSize(size);
  }
  void Flush()
  {
    if (FData.empty())
      return;
    const int64_t count = static_cast<int64_t>(FData.size());
    const int64_t written = FTarget.Write(FData.data(), count);
    // Cleared before the test, so a later call does not write the same bytes again after a short
    // write.
    FData.clear();
    if (written < count)
      throw EWriteError("Stream write error");
  }

private:
  static constexpr size_t Capacity = size_t(1) << 20;
  TStream& FTarget;
  std::string FData;
};

}  // namespace

void TWPRTFTextIo::SaveToFile(const AnsiString& fileName)
{
  const bool tempPath = HTMLFilePath.empty();
  if (tempPath)
    HTMLFilePath = ExtractFilePath(fileName);
  SaveFileName = fileName;
  // PrepareWriter reads this flag and turns NoNULLChar on for files.
  SavingToFile = true;
  FileExtension = UpperCase(ExtractFileExt(fileName));
  struct TAfter {
    TWPRTFTextIo* Text;
    bool TempPath;
    // Resets the file fields on every exit, so a later save to a plain stream is not taken for one
    // to this file.
    ~TAfter()
    {
      Text->SavingToFile = false;
      Text->FileExtension.clear();
      Text->SaveFileName.clear();
      if (TempPath)
        Text->HTMLFilePath.clear();
    }
  } after{this, tempPath};

  // The document goes straight into a temporary file beside the target; only a complete, successful
  // write replaces the file, so a failed save leaves the old file as it was (no moving it away and
  // back). Where no temporary file can be made there, the save helper decides from a whole buffer
  // (it may write the file in place, or fails as the stream did).
  std::unique_ptr<TSaveStream> direct;
  try {
    direct = std::make_unique<TSaveStream>(fileName);
  } catch (const Exception&) {
    direct.reset();
  }
  // Leaves `backup` empty when the option forbids one or there is no old file; the steps after it
  // test for that.
  auto makeBackup = [&](AnsiString& backup) {
    const TStoreOptions options = Header().StoreOptions;
    if (options.Contains(soDontRenameToBAKFile) || !FileExists(fileName))
      return;
    // A taken ".BAK" name gives way to the next free numbered one in every case (also with
    // soDontDeleteBAKFile): failing the save because an old backup is kept would lose the new text.
    const AnsiString base = BackupNameFor(fileName);
    backup = base;
    // Tries "letter.BAK", then "letter.BAK1", "letter.BAK2" and so on until a name is free.
    for (int n = 1; NameTaken(backup); ++n)
      backup = base + IntToStr(n);
    if (!CreateBackupFile(fileName, backup)) {
      // The text was written but reaches no file: not a success.
      LastResult = ecEndOfFile;
      throw Exception(Format(WPLoadStr(meCannotRenameFile), {AnsiString(fileName)}));
    }
  };
  if (direct) {
    try {
      TGatheredWrites gathered(*direct);
      SaveToStream(gathered);
      // A writer's error code is reported through LastResult alone, without an exception. Nothing
      // was committed, so the target is untouched.
      if (LastResult != ecOK)
        return;  // the temporary file goes with the stream
      // Has to come before Commit, or up to the last megabyte would be missing from the file.
      gathered.Flush();
    } catch (...) {
      LastResult = ecEndOfFile;
      throw;
    }
    AnsiString backup;
    // Made only after the whole text has been written and just before the old file is replaced.
    makeBackup(backup);
    try {
      direct->Commit();
    } catch (...) {
      // The replacement failed, so the copy just made has no use and is removed; the error goes on
      // to the caller.
      if (!backup.empty())
        DeleteFile(backup);
      LastResult = ecEndOfFile;
      throw;
    }
    // After success the backup goes too, unless the option says to keep it: it only covers the
    // moment of replacement.
    if (!backup.empty() && !Header().StoreOptions.Contains(soDontDeleteBAKFile))
      DeleteFile(backup);
    return;
  }

  // The buffer starts at about the size plain text needs, so that it rarely grows while written.
  TMemoryStream buffer;
  // Two bytes for each paragraph end and 16 to spare: paragraphs of 10 and 20 characters give 16 +
  // 12 + 22 = 50.
  int64_t estimate = 16;
  for (const TParagraph* par = FirstPar(); par; par = par->Next) {
    for (const TLine* line = par->FirstLine; line; line = line->Next)
      estimate += line->Length;
    estimate += 2;
  }
  // Room for the 10,000 bytes the writer step adds to a memory stream too: without it the buffer
  // moves (and doubles) once before the first byte is written.
  buffer.SetSize(estimate + 10000);
  buffer.SetSize(estimate);
  buffer.Seek(0, TSeekOrigin::soBeginning);
  SaveToStream(buffer);
  // The size began as an estimate, so the unused tail is cut off before the buffer becomes the
  // file.
  buffer.SetSize(buffer.Position());
  if (LastResult != ecOK)
    return;

  const TStoreOptions options = Header().StoreOptions;
  AnsiString backup;
  makeBackup(backup);
  try {
    SaveFile(fileName, buffer.Bytes());
  } catch (...) {
    if (!backup.empty())
      DeleteFile(backup);
    LastResult = ecEndOfFile;
    throw;
  }
  if (!backup.empty() && !options.Contains(soDontDeleteBAKFile))
    DeleteFile(backup);
}

// ---------------------------------------------------------------------------------------------
// The "Data" property

void TWPRTFTextIo::DefineProperties(TFiler* filer)
{
  TWPRTFText::DefineProperties(filer);
  // The property is left out for an empty text; otherwise it holds the whole document as one
  // block.
  filer->DefineBinaryProperty(
      "Data", [this](TStream& stream) { ReadData(&stream); }, [this](TStream& stream) { WriteData(&stream); },
      !Empty());
}

void TWPRTFTextIo::WriteData(TStream* stream)
{
  std::unique_ptr<TWPCustomTextWriter> writer;
  try {
    writer.reset(CreateWriter(DefaultReaderWriter.RTFWriter));
  } catch (const EWPIOClassError&) {
    // Without an RTF writer the block is written empty instead of breaking off the form being
    // saved.
    return;
  }
  writer->Init(stream);
  SaveToStreamWithWriter(stream, writer.get());
  const char zeros[4] = {0, 0, 0, 0};
  // ReadData hands on the whole block, so the RTF reader meets these four bytes after the text.
  stream->WriteBuffer(zeros, 4);
}

void TWPRTFTextIo::ReadData(TStream* stream)
{
  // Emptying the text first lets the load run as a whole one and not as an insertion.
  Clear();
  TRestore<bool> reading(IOSwitches.ReadingData, true);
  TRestore<bool> loading(Loading, true);
  std::unique_ptr<TWPCustomTextReader> reader(CreateReader(DefaultReaderWriter.RTFReader));
  try {
    LoadFromStreamWithReader(stream, reader.get());
  } catch (...) {
    // The reader holds pointers into the chain, so it is destroyed before the chain is cleared.
    reader.reset();
    Clear();
    throw;
  }
}

// ---------------------------------------------------------------------------------------------
// Header and footer streams

void TWPRTFTextIo::SaveExtraToStream(TWPPagePropertyRange range, TWPPagePropertyKind kind, TStream* stream)
{
  // The header or footer is copied into a document of its own, so the ordinary save path, format
  // choice included, works on it without touching this text.
  TWPRTFTextIo scratch(nullptr);
  scratch.TextSaveFormat = TextSaveFormat;
  AssignFromExtra(range, kind, &scratch);
  scratch.SaveToStream(*stream);
}

void TWPRTFTextIo::LoadExtraFromStream(TWPPagePropertyRange range, TWPPagePropertyKind kind, TStream* stream)
{
  // Read into a separate document first, so this text changes only after the data has been read.
  TWPRTFTextIo scratch(nullptr);
  scratch.TextLoadFormat = TextLoadFormat;
  scratch.LoadFromStream(*stream);
  AssignToExtra(range, kind, &scratch);
}

// Replaces the content of one header or footer. The item is made if needed and emptied first;
// without a source it is removed again.
void TWPRTFTextIo::AssignToExtra(TWPPagePropertyRange range, TWPPagePropertyKind kind, TWPRTFTextIo* source)
{
  TWPSpecialTextProperty* item = CreateSpecialText(range, kind);
  item->Clear();
  if (source) {
    // Must be switched off on both exits, or later edits would keep going to the item and not to
    // the body.
    item->SetWorkOnText(true);
    try {
      TRestore<TWPRTFTextIo*> from(FastAppendSource, source);
      // In this mode hidden insert points and automatic text are copied as well, which
      // FastAppendText otherwise leaves out.
      TRestore<bool> assign(AssignMode, true);
      TRestore<bool> lock(UpdateLock, true);
      FastAppendText(source->FirstPar(), nullptr);
    } catch (...) {
      item->SetWorkOnText(false);
      throw;
    }
    item->SetWorkOnText(false);
  } else {
    for (int i = 0; i < SpecialTextCount(); ++i)
      if (GetSpecialText(i) == item) {
        DeleteSpecialText(i);
        break;
      }
  }
  ReformatAll();
}

void TWPRTFTextIo::AssignFromExtra(TWPPagePropertyRange range, TWPPagePropertyKind kind, TWPRTFTextIo* target)
{
  if (!target)
    return;
  target->Clear();
  // The header goes over before the text, so the fonts, colours and tab stops already exist when
  // the maps are built. If there is no such item, the target ends up as an empty text with this
  // header.
  target->Header().Assign(&Header());
  TWPSpecialTextProperty* item = FindSpecialTextRange(range, kind);
  if (item && item->FirstPar()) {
    TRestore<TWPRTFTextIo*> from(target->FastAppendSource, this);
    TRestore<bool> assign(target->AssignMode, true);
    TRestore<bool> lock(target->UpdateLock, true);
    target->FastAppendText(item->FirstPar(), nullptr);
  }
  target->CPPar = target->FirstPar();
  target->CPLine = target->CPPar->FirstLine;
  target->CPPosition = 0;
  target->ReformatAll();
}

// ---------------------------------------------------------------------------------------------
// Assign

void TWPRTFTextIo::Assign(const TPersistent* source)
{
  Clear();
  if (!source)
    return;
  const TWPSpecialTextPropertyContents* contents = dynamic_cast<const TWPSpecialTextPropertyContents*>(source);
  // For a header or footer the content object does the work. It is saved to memory and loaded as
  // an ordinary document.
  if (auto* special = dynamic_cast<const TWPSpecialTextProperty*>(source))
    contents = special->GetText();
  if (contents) {
    TMemoryStream stream;
    const_cast<TWPSpecialTextPropertyContents*>(contents)->SaveToStream(&stream);
    // Saving leaves the position at the end, where a load would find nothing.
    stream.Seek(0, TSeekOrigin::soBeginning);
    LoadFromStream(stream);
    return;
  }
  auto* text = dynamic_cast<const TWPRTFTextIo*>(source);
  if (!text) {
    TWPRTFText::Assign(source);
    return;
  }
  auto* src = const_cast<TWPRTFTextIo*>(text);
  const bool savedLock = UpdateLock;
  const bool savedAssign = AssignMode;
  // Shared by the normal and the failing end: puts the modes back, forgets the source and numbers
  // the paragraphs from 0, as the appended ones come in without a consistent Index.
  auto finish = [&] {
    UpdateLock = savedLock;
    AssignMode = savedAssign;
    FastAppendSource = nullptr;
    int index = 0;
    for (TParagraph* p = FirstPar(); p; p = p->Next)
      p->Index = index++;
  };
  try {
    FastAppendSource = src;
    UpdateLock = true;
    AssignMode = true;
    // Header and insert points come before the text, because FastAppendText looks up fonts,
    // colours, tab stops and insert-point names in them.
    if (!Header().LoadOptions.Contains(loIgnorePageSize))
      Header().Assign(&src->Header());
    InsertpointList.Assign(&src->InsertpointList);
    Header().ReCalculateTabs();
    FastAppendText(src->FirstPar(), nullptr);
    if (!Header().LoadOptions.Contains(loIgnoreHeaderFooter)) {
      FreeSpecialTexts();
      for (int i = 0; i < src->SpecialTextCount(); ++i) {
        TWPSpecialTextProperty* from = src->GetSpecialText(i);
        if (!from || from->Empty() || !from->FirstPar())
          continue;
        TWPSpecialTextProperty* item = HeaderFooter().Append(from->Kind, from->Range, from->Name);
        TParagraph* body = FirstPar();
        TParagraph* bodyCP = CPPar;
        TLine* bodyLine = CPLine;
        const int bodyPos = CPPosition;
        // FastAppendText appends to the chain that starts at FirstPar. The body is therefore set
        // aside and a fresh paragraph put in its place, so the header or footer builds up as a
        // chain of its own.
        TParagraph* fresh = nullptr;
        NewParagraph(fresh, 10);
        SetFirstPar(fresh);
        CPPar = fresh;
        CPLine = fresh->FirstLine;
        CPPosition = 0;
        try {
          FastAppendText(from->FirstPar(), nullptr);
        } catch (...) {
          // The body returns before the half-made chain is freed, so the text does not point at
          // freed paragraphs.
          TParagraph* made = FirstPar();
          SetFirstPar(body);
          CPPar = bodyCP;
          CPLine = bodyLine;
          CPPosition = bodyPos;
          DestroyPar(made);
          throw;
        }
        TParagraph* made = FirstPar();
        SetFirstPar(body);
        CPPar = bodyCP;
        CPLine = bodyLine;
        CPPosition = bodyPos;
        // From here on the item holds the chain; the body and its position are already back in
        // place.
        item->SetFirstPar(made);
      }
    }
    CPPar = FirstPar();
    CPLine = CPPar->FirstLine;
    CPPosition = 0;
    FastAppendSource = nullptr;
    FirstPar()->EndAttr = src->FirstPar()->EndAttr;
    UpdatePageInfo(true);
    ReformatAll();
  } catch (...) {
    finish();
    throw;
  }
  finish();
}

// ---------------------------------------------------------------------------------------------
// Map tables and fast append

void TWPRTFTextIo::CreateMapTables(TWPRTFText* source)
{
  // Starts with every number standing for itself. That is already the result for no source or for
  // this text itself, and the loops below change only what differs.
  for (int i = 0; i < 256; ++i) {
    FontMap[static_cast<size_t>(i)] = i;
    ColorMap[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
  }
  for (int i = 0; i < WPTabCount; ++i)
    TabMap[static_cast<size_t>(i)] = i;
  if (!source || source == this)
    return;
  TTextHeader& own = Header();
  const TTextHeader& from = source->Header();
  for (int i = 0; i < WPFontTableSize; ++i) {
    const TWPFontEntry& font = from.Font(i);
    // An unnamed source entry goes to font 0.
    if (font.Name.empty()) {
      FontMap[static_cast<size_t>(i)] = 0;
      continue;
    }
    // The source's font as it describes it: an entry of this text of the same name and charset
    // whose family agrees (or is missing on either side), else a new one; a full table gives 0,
    // another font.
    int index = own.FindFontEntry(font.Name, font.Charset, font.PitchAndFamily, nullptr, true);
    if (index < 0) {
      if (!Empty())
        own.NameDefaultFontSlot();  // this text's own characters keep their font
      index = own.FindFontEntry(font.Name, font.Charset, font.PitchAndFamily, nullptr, true);
    }
    if (index < 0)
      index = std::max(own.NewFontEntry(font.Name, font.Charset, font.PitchAndFamily), 0);
    FontMap[static_cast<size_t>(i)] = index;
    // The family and pitch come along where this text names the font without them: they are all a
    // reader can fall back by where the face is missing.
    const TWPFontEntry& mapped = own.Font(index);
    if (mapped.PitchAndFamily == 0 && SameText(mapped.Name, font.Name))
      own.SetFontPitchAndFamily(index, font.PitchAndFamily);
  }
  for (int i = 0; i < WPTabCount; ++i) {
    const TWPTabEntry& tab = from.Tab(i);
    // -1: an undefined source slot, or a stop that found no free slot here.
    TabMap[static_cast<size_t>(i)] = tab.Pos > 0 ? own.AddTab(tab.Pos, tab.Kind) : -1;
  }
  for (int i = 0; i < 256; ++i) {
    const TWPPaletteEntry& a = from.Palette[static_cast<size_t>(i)];
    const TWPPaletteEntry& b = own.Palette[static_cast<size_t>(i)];
    // Unused entries and those with the same colour at the same place keep their number, so two
    // texts with equal palettes need no search.
    if (!a.Used || (a.Red == b.Red && a.Green == b.Green && a.Blue == b.Blue))
      continue;
    int index = 0;
    // Red is in the low byte: red 255, green 128, blue 0 give 0x0080FF.
    const TColor color = static_cast<TColor>(a.Red | (a.Green << 8) | (a.Blue << 16));
    // Without a match, or with a match at 0, the number stays as it is.
    if (own.FindMatchingColor(color, Use256Colors, false, index) && index != 0)
      ColorMap[static_cast<size_t>(i)] = static_cast<uint8_t>(index);
  }
}

// With ColorMap[1] = 4 and ColorMap[2] = 7 the byte 0x21 becomes 0x74.
uint8_t TWPRTFTextIo::MapColorNibbles(uint8_t colors) const
{
  // Each half of the byte is a palette index of its own (16-colour mode).
  return static_cast<uint8_t>((ColorMap[colors & 15] & 15) | ((ColorMap[colors >> 4] & 15) << 4));
}

// Moves each set bit to the slot its tab stop has here and drops stops without one. With TabMap[0]
// = 3 and TabMap[2] = -1 the bits 101 become 1000.
uint64_t TWPRTFTextIo::MapTabBits(uint64_t bits) const
{
  uint64_t mapped = 0;
  for (int i = 0; i < WPTabCount; ++i) {
    const int32_t slot = TabMap[static_cast<size_t>(i)];
    if ((bits & (uint64_t{1} << i)) && slot >= 0 && slot < WPTabCount)
      mapped |= uint64_t{1} << slot;
  }
  return mapped;
}

void TWPRTFTextIo::StartNewAppendParagraph(TParagraph*& target, TLine*& line)
{
  NewParagraph(target, 10);
  line = target->FirstLine;
}

namespace {

// The style alone is not enough: the character must be one of the codes 1 to 3. A line without
// attributes has no objects.
bool IsObjectChar(const TLine* line, int i)
{
  const unsigned char c = static_cast<unsigned char>(line->Chars[i]);
  return line->Attrs && line->Attrs[i].Style.Contains(afsIsObject) && c >= 1 && c <= 3;
}

}  // namespace

// Copies paragraphs to the end of this text and translates every number that refers to a table of
// the source. Without a line it takes all paragraphs from `from` on. With the first line of a
// row's first cell it takes that row, with a height limit the paragraphs and lines above it, and
// otherwise the one line.
void TWPRTFTextIo::FastAppendText(TParagraph* from, TLine* line)
{
  if (!from)
    return;
  // Without a source set the text copies from itself; the maps then change nothing and references
  // stay valid as they are.
  TWPRTFTextIo* source = FastAppendSource ? FastAppendSource : this;
  CreateMapTables(source == this ? nullptr : source);
  const bool wholePars = line == nullptr;
  const bool wholeRow = line && line == from->FirstLine && from->Prop.Contains(paprIsTable) &&
                        !from->Prop.Contains(paprIsRightPar);
  const bool heightLimit = FastAppendHeightLimit > 0;

  // The target position.
  TParagraph* target = FirstPar();
  TLine* tline = nullptr;
  if (target) {
    while (target->Next)
      target = target->Next;
    tline = Get_LastLine(target);
    if (line && line != from->FirstLine) {
      NewLine(tline, 10);
      // NewLine links after the given line; keep the paragraph's chain in step.
    } else if (target->Prop.Contains(paprIsTable) || target->FirstLine->Length > 0 || target->FirstLine->Next ||
               AlwaysNewParOnAppend) {
      // An empty last paragraph of one line is filled instead, unless it is a cell or
      // AlwaysNewParOnAppend asks for a new one.
      StartNewAppendParagraph(target, tline);
    }
  } else {
    NewParagraph(target, 10);
    SetFirstPar(target);
    tline = target->FirstLine;
    CPPar = target;
    CPLine = tline;
    CPPosition = 0;
  }

  int runningStart = 0;
  TParagraph* par = from;
  bool firstPar = true;
  while (par) {
    if (!firstPar)
      StartNewAppendParagraph(target, tline);
    firstPar = false;
    // Characters to copy.
    TLine* firstSourceLine = wholePars || wholeRow || heightLimit || !line ? par->FirstLine : line;
    if (!wholePars && !wholeRow && !heightLimit && line && par != from)
      firstSourceLine = par->FirstLine;
    const bool allLines = wholePars || wholeRow || heightLimit;
    int count = 0;
    for (TLine* l = firstSourceLine; l; l = allLines ? l->Next : nullptr)
      count += l->Length;
    // Room for all characters plus 4, so 10 characters ask for 14. Longer text starts with 500 and
    // goes on in further lines.
    const int capacity = count > 500 ? 500 : count + 4;
    if (tline->Capacity < capacity || tline->Length == 0)
      ReAllocLine(tline, std::max<int>(capacity, tline->Length + 4));

    // Writes one place behind the last character, so a line must have a spare place whenever this
    // runs; the test for 4 free places in the loop sees to that.
    auto closeLine = [&]() {
      if (tline->Attrs)
        tline->Attrs[tline->Length] = TAttr();
      tline->Chars[tline->Length] = 0;
    };

    for (TLine* l = firstSourceLine; l; l = allLines ? l->Next : nullptr) {
      if (heightLimit && l->Top > FastAppendHeightLimit)
        break;
      for (int i = 0; i < l->Length; ++i) {
        TAttr attr = l->Attrs ? l->Attrs[i] : ActAttr;
        const char ch = l->Chars[i];
        if (!AssignMode && ((attr.Style.Contains(afsIsInsertpoint) && source->HideInsertpoints) ||
                            (attr.Style.Contains(afsAutomatic) && source->HideAutomatic)))
          continue;
        if (tline->Capacity < tline->Length + 4) {
          closeLine();
          NewLine(tline, 96);
        }
        // In 16-colour mode Color holds text and background in its two halves, so one call maps
        // both. Otherwise each has a byte of its own.
        if (!Use256Colors) {
          attr.Color = MapColorNibbles(attr.Color);
        } else {
          attr.Color = ColorMap[attr.Color];
          attr.Background = ColorMap[attr.Background];
        }
        attr.Font = static_cast<uint8_t>(FontMap[attr.Font]);
        // The note is copied into this text's list and its use counted. If the source has no such
        // note, the character stays but loses the footnote style and refers to 0.
        if (attr.Style.Contains(afsIsFootnote) && source != this) {
          TWPListItem* item = source->FootnoteList.Find(static_cast<int>(attr.Reference));
          const int copy = item ? FootnoteList.AppendCopy(item) : 0;
          if (copy > 0)
            FootnoteList.IncRef(copy);
          else
            attr.Style.Exclude(afsIsFootnote);
          attr.Reference = static_cast<uint32_t>(copy);
        }
        if (IsObjectChar(l, i) && source != this) {
          const int number = static_cast<int>(attr.Reference);
          TTextObj* ref = source->ObjReferenceList.GetItemReference(number);
          int newNumber = 0;
          // An entry without an object is copied as a list item; the character 3 gets its number
          // through AppendedCopyNr, the others through AppendCopy.
          if (ref && !ref->Obj) {
            TWPListItem* item = source->ObjReferenceList.Find(number);
            newNumber = ch == 3 ? ObjReferenceList.AppendedCopyNr(item) : ObjReferenceList.AppendCopy(item);
          } else if (ref) {
            TWPObjectBase* object = nullptr;
            if (auto* srcObject = dynamic_cast<TWPObject*>(ref->Obj)) {
              // An object of the same name already in this text is used again, not copied. Unnamed
              // objects are copied each time.
              for (TWPListItem* it = ObjReferenceList.FirstItem(); it && !object; it = it->Next) {
                auto* data = &static_cast<TWPObjRefItem*>(it)->Data;
                auto* candidate = dynamic_cast<TWPObject*>(data->Obj);
                if (candidate && !srcObject->ObjName.empty() && SameText(candidate->ObjName, srcObject->ObjName))
                  object = candidate;
              }
              if (!object) {
                TWPObject* copy = srcObject->CreateCopy(Owner());
                if (copy) {
                  copy->RTFText = this;
                  copy->SetWidthTW(ref->Width);
                  copy->SetHeightTW(ref->Height);
                  object = copy;
                }
              }
            }
            if (object) {
              // Each place in the text gets its own entry, even where the object is shared,
              // because size, mode and names belong to the place.
              TTextObj* added = ObjReferenceList.Add(object);
              added->Typ = ref->Typ;
              added->CodeKind = ref->CodeKind;
              added->Width = ref->Width;
              added->Height = ref->Height;
              added->Mode = ref->Mode;
              added->Mode2 = ref->Mode2;
              added->Name = ref->Name;
              added->CName = ref->CName;
              newNumber = ObjReferenceList.FindReference(added);
              if (auto* base = dynamic_cast<TWPObjectBase*>(object)) {
                base->TextObj = added;
                base->Reference = newNumber;
              }
            }
          }
          attr.Reference = static_cast<uint32_t>(newNumber);
          // 0 means the object could not be brought over, for instance because CreateCopy gave
          // nothing. The character then must not claim to be an object.
          if (newNumber == 0)
            attr.Style.Exclude(afsIsObject);
        } else if ((attr.Style.Contains(afsIsInsertpoint) || attr.Style.Contains(afsAutomatic)) && source != this &&
                   attr.Reference != 0) {
          const int number = static_cast<int>(attr.Reference);
          const AnsiString name = source->InsertpointList.GetString(number);
          // Insert points are matched by name, since their numbers differ between texts. An
          // unknown name is added together with its command, display and format.
          int mine = name.empty() ? 0 : InsertpointList.FindString(name);
          if (mine <= 0 && !name.empty())
            mine = InsertpointList.Add(name, source->InsertpointList.GetItemCommand(number),
                                       source->InsertpointList.GetItemDisplay(number),
                                       source->InsertpointList.GetItemFormat(number));
          if (mine > 0)
            attr.Reference = static_cast<uint32_t>(mine);
        }
        tline->Chars[tline->Length] = ch;
        if (tline->Attrs)
          tline->Attrs[tline->Length] = attr;
        ++tline->Length;
      }
    }
    closeLine();

    // Paragraph values.
    target->EndAttr = par->EndAttr;
    target->EndAttr.Font = static_cast<uint8_t>(FontMap[par->EndAttr.Font]);
    target->Align = par->Align;
    target->IndentFirst = par->IndentFirst;
    target->IndentLeft = par->IndentLeft;
    target->IndentRight = par->IndentRight;
    target->SpaceBefore = par->SpaceBefore;
    target->SpaceBetween = par->SpaceBetween;
    // Cells take no space after.
    target->SpaceAfter = par->Prop.Contains(paprIsTable) ? 0 : par->SpaceAfter;
    if (par->Cell) {
      TWPCell* cell = GetParObjectTable(target);
      WPCopyCelldef(*par->Cell, *cell);
      if (!par->Prop.Contains(paprIsRightPar))
        runningStart = 0;
      // The start is summed up from the widths copied so far and restarts with each row, as the
      // cell's place in the source may not fit here. Values over 255 are capped.
      cell->Start = static_cast<uint8_t>(std::min(runningStart, 255));
      runningStart += par->Cell->Width;
      if (source != this) {
        // Neighbouring cells of one source table share one copied entry. The two numbers are
        // fields and not locals, so rows appended by separate calls also stay in the same table.
        if (static_cast<int>(par->Cell->TableNr) != FastAppendSourceTableNr) {
          FastAppendSourceTableNr = static_cast<int>(par->Cell->TableNr);
          TWPListItem* item = source->TableList.Find(FastAppendSourceTableNr);
          FastAppendTargetTableNr = item ? TableList.AppendCopy(item) : 0;
        }
        cell->TableNr = static_cast<uint32_t>(FastAppendTargetTableNr);
      }
    }
    if (par->NumberStyle != 0 || par->NumberLevel != 0) {
      int number = 0;
      if (source == this) {
        number = par->NumberStyle;
      } else if (TWPRTFNumberingStyle* style = source->NumberStyles().FindParNumberStyle(par)) {
        // A style of another text is entered here by its values, and the paragraph gets the number
        // it has in this text.
        number = NumberStyles().AddNumberStyle(style->Style, style->TextB, style->TextA, style->Font, style->Indent,
                                               style->Size, style->UsePrev, style->Group, style->LevelInGroup);
      }
      target->NumberStyle = static_cast<int16_t>(number);
    } else {
      target->NumberStyle = 0;
    }
    target->NumberLevel = par->NumberLevel;
    target->NumberStart = par->NumberStart;
    target->StyleNr = par->StyleNr;
    target->OutlineLevel = par->OutlineLevel;
    target->Shading = par->Shading;
    target->NumberValue = 0;
    target->Color = Use256Colors ? ColorMap[par->Color] : MapColorNibbles(par->Color);
    target->Border = par->Border;
    for (uint8_t& c : target->Border.Colors)
      c = Use256Colors ? ColorMap[c] : MapColorNibbles(c);
    target->TabBits = MapTabBits(par->TabBits);
    // Remembered because the next line replaces all properties; a page break already set on the
    // target must survive.
    const bool pageBreak = target->Prop.Contains(paprNewPage);
    target->Prop = par->Prop;
    if (pageBreak)
      target->Prop.Include(paprNewPage);
    // A negative AppendParID keeps the source's own ID.
    target->ParID = AppendParID < 0 ? par->ParID : AppendParID;
    // Protection can be forced on. Otherwise a paragraph that gets a new ID loses it, and one that
    // keeps its ID keeps its protection.
    if (ProtectAppendedPars)
      target->Prop.Include(parIsProtected);
    else if (AppendParID >= 0)
      target->Prop.Exclude(parIsProtected);
    target->Prop.Include(paprMustReformat);

    // Next source paragraph.
    if (wholePars) {
      par = par->Next;
    } else if (heightLimit) {
      par = par->Next;
      if (par && par->FirstLine && par->FirstLine->Top > FastAppendHeightLimit)
        par = nullptr;
    } else if (wholeRow && par->Prop.Contains(paprIsLeftPar)) {
      par = par->Next;
    } else {
      // The copied line was not the last of its paragraph, though it may now stand alone in one;
      // the flag records that.
      if (!wholeRow && line && line->Next)
        target->Prop.Include(paprApplyJustified);
      par = nullptr;
    }
  }
  TxtObjCheckProperties();
}

// Appends the source's current line and moves the source's position to the next one, so a caller
// can repeat it until false. False also follows the last line, which has been appended by then;
// only without a source or position is nothing copied.
bool TWPRTFTextIo::FastAppendActiveLine(TWPRTFTextIo* source)
{
  if (!source || !source->CPPar || !source->CPLine)
    return false;
  {
    TRestore<TWPRTFTextIo*> from(FastAppendSource, source);
    FastAppendText(source->CPPar, source->CPLine);
  }
  // FastAppendText took the whole row in this case, so the position moves to the last line of the
  // last cell; otherwise the other cells would be appended a second time.
  if (source->CPPar->Prop.Contains(paprIsTable) && source->CPLine == source->CPPar->FirstLine) {
    TParagraph* cell = source->CPPar;
    while (cell->Prop.Contains(paprIsLeftPar) && cell->Next)
      cell = cell->Next;
    source->CPPar = cell;
    source->CPLine = Get_LastLine(cell);
  }
  if (source->CPLine->Next) {
    source->CPLine = source->CPLine->Next;
  } else if (source->CPPar->Next) {
    source->CPPar = source->CPPar->Next;
    source->CPLine = source->CPPar->FirstLine;
  } else {
    return false;
  }
  source->CPPosition = 0;
  return true;
}

// ---------------------------------------------------------------------------------------------
// Common attributes

void TWPRTFTextIo::GetCommonCharAttr(int& font, int& commonSize, int& size, int& color, bool cells, bool numbered,
                                     bool plain)
{
  std::array<int, 256> fonts{}, sizes{}, colors{};
  const bool palette = !Use256Colors;
  if (palette)
    for (TWPPaletteEntry& entry : Header().Palette)
      entry.Used = false;
  int shared = -1;
  bool differ = false;
  auto mark = [&](int index) {
    if (palette && index >= 0 && index < 256)
      Header().Palette[static_cast<size_t>(index)].Used = true;
  };
  auto walk = [&](TParagraph* chain) {
    for (TParagraph* par = chain; par; par = par->Next) {
      const bool table = par->Prop.Contains(paprIsTable);
      const bool isNumbered = !table && (par->NumberStyle != 0 || par->NumberLevel != 0);
      const bool isPlain = !table && !isNumbered;
      // Paragraphs left out here do not mark their colours either, so a complete palette count
      // needs all three flags.
      if (!((cells && table) || (numbered && isNumbered) || (plain && isPlain)))
        continue;
      if (palette) {
        // 16-colour mode keeps two palette indexes in a byte: the border sides in its halves, the
        // paragraph colour in the high one.
        for (uint8_t c : par->Border.Colors) {
          mark(c & 15);
          mark(c >> 4);
        }
        if (par->Shading)
          mark(par->Color >> 4);
      }
      for (TLine* line = par->FirstLine; line; line = line->Next) {
        if (!line->Attrs)
          continue;
        for (int i = 0; i < line->Length; ++i) {
          const TAttr& a = line->Attrs[i];
          ++fonts[a.Font];
          ++sizes[a.Size];
          ++colors[a.Color];
          if (shared < 0)
            shared = a.Size;
          else if (shared != a.Size)
            differ = true;
          // 16-colour mode: text colour in the low half of the byte, background in the high one.
          mark(a.Color & 15);
          mark(a.Color >> 4);
        }
      }
    }
  };
  walk(FirstPar());
  for (int i = 0; i < SpecialTextCount(); ++i)
    if (TWPSpecialTextProperty* item = GetSpecialText(i))
      if (item->FirstPar() != FirstPar())
        walk(item->FirstPar());
  // On a tie the lower number wins, because only a greater count replaces it. With nothing counted
  // the answer is 0.
  auto best = [](const std::array<int, 256>& counts) {
    int index = 0;
    for (int i = 1; i < 256; ++i)
      if (counts[static_cast<size_t>(i)] > counts[static_cast<size_t>(index)])
        index = i;
    return counts[static_cast<size_t>(index)] > 0 ? index : 0;
  };
  font = best(fonts);
  size = best(sizes);
  color = best(colors);
  // A size only if every counted character has it: 10, 10, 10 gives 10, while 10, 12 or no
  // characters give 0.
  commonSize = shared < 0 || differ ? 0 : shared;
}

void TWPRTFTextIo::CalculateDefaultFontsAndCheckColors(TWPCustomTextWriter* writer)
{
  int font = 0, commonSize = 0, size = 0, color = 0;
  GetCommonCharAttr(font, commonSize, size, color, true, true, true);
  if (writer && writer->WantsCommonAttributes) {
    writer->CommonFont = font;
    writer->CommonSize = size;
    writer->CommonColor = color;
  }
}

// ---------------------------------------------------------------------------------------------
// Sequential access

int TWPRTFTextIo::ReadCharResult(TAttr& attr, char& ch, TParagraph* props)
{
  if (!CPPar || !CPLine) {
    ch = 0;
    return 0;
  }
  // No paragraph mark comes before the first paragraph, so its properties are handed out with the
  // first character.
  if (CPPar == FirstPar() && CPLine == CPPar->FirstLine && CPPosition == 0 && props)
    WPCopyParagraphRecord(*props, *CPPar);
  if (CPPosition < 0)
    CPPosition = 0;
  // A loop and not a single step, because the following lines may be empty.
  while (CPPosition >= CPLine->Length && CPLine->Next) {
    CPLine = CPLine->Next;
    CPPosition = 0;
  }
  if (CPPosition < CPLine->Length) {
    attr = CPLine->Attrs ? CPLine->Attrs[CPPosition] : ActAttr;
    ch = CPLine->Chars[CPPosition];
    ++CPPosition;
    return 1;
  }
  TParagraph* next = CPPar->Next;
  if (next == CPPar) {
    // A paragraph that follows itself would make the reading endless. The link is cut before
    // raising, so later walks along the chain come to an end.
    CPPar->Next = nullptr;
    throw EWPEngineError("Next paragraph error");
  }
  if (!next) {
    ch = 0;
    return 0;
  }
  CPPar = next;
  CPLine = next->FirstLine;
  CPPosition = 0;
  // The mark belongs to the paragraph that begins: 12 if it starts a new page, else 13, with
  // `props` filled from it. `attr` keeps its old value.
  ch = next->Prop.Contains(paprNewPage) ? 12 : 13;
  if (props)
    WPCopyParagraphRecord(*props, *next);
  return 1;
}

// Passes on no result, so a caller recognises the end by the character 0.
void TWPRTFTextIo::ReadChar(TAttr& attr, char& ch, TParagraph*& par)
{
  ReadCharResult(attr, ch, par);
}

// Always appends at the end of the text, wherever the position was, and leaves the position behind
// the new character. The character 0 only moves it there; 13 and 12 start a paragraph, 12 with a
// page break.
void TWPRTFTextIo::WriteChar(TAttr& attr, char ch, TParagraph*& props)
{
  TParagraph* last = FirstPar();
  while (last->Next)
    last = last->Next;
  CPPar = last;
  CPLine = Get_LastLine(last);
  CPPosition = CPLine->Length;
  if (ch == 0)
    return;
  if (ch == 13 || ch == 12) {
    TParagraph* par = last;
    NewParagraph(par, 20);
    if (props) {
      const TParagraph& p = *props;
      par->IndentFirst = p.IndentFirst;
      par->IndentLeft = p.IndentLeft;
      par->IndentRight = p.IndentRight;
      par->SpaceBefore = p.SpaceBefore;
      par->SpaceAfter = p.SpaceAfter;
      par->SpaceBetween = p.SpaceBetween;
      par->NumberStyle = p.NumberStyle;
      par->NumberLevel = p.NumberLevel;
      par->Color = p.Color;
      par->Shading = p.Shading;
      par->Align = p.Align;
      par->StyleNr = p.StyleNr;
      par->ParID = p.ParID;
      par->Border = p.Border;
      // Only the low 16 property bits are taken over. A cell needs the full set and its position
      // and width as well, so it gets them just below, provided that `props` has a cell.
      par->Prop = TParProp::FromBits(p.Prop.ToBits() & 0xFFFF);
      if (p.Prop.Contains(paprIsTable) && p.Cell) {
        par->Prop = p.Prop;
        TWPCell* cell = GetParObjectTable(par);
        cell->Start = p.Cell->Start;
        cell->Width = p.Cell->Width;
      }
      // Goes through the tab map, as the font does for characters, so `props` may come from
      // another text after CreateMapTables has run for it.
      par->TabBits = MapTabBits(p.TabBits);
    }
    par->Prop.Include(paprMustReformat);
    if (ch == 12)
      par->Prop.Include(paprNewPage);
    else
      par->Prop.Exclude(paprNewPage);
    CPPar = par;
    CPLine = par->FirstLine;
    CPPosition = 0;
    return;
  }
  TLine* line = CPLine;
  // At least 3 free places are wanted, which covers the character and the closing zero. The line
  // is enlarged by 30 first.
  if (line->Capacity - line->Length < 3 && !ReAllocLine(line, line->Capacity + 30)) {
    // The line is full: continue in a new one.
    NewLine(line, 30);
  }
  line->Chars[line->Length] = ch;
  if (line->Attrs) {
    TAttr copy = attr;
    copy.Font = static_cast<uint8_t>(FontMap[attr.Font]);
    line->Attrs[line->Length] = copy;
  }
  ++line->Length;
  line->Chars[line->Length] = 0;
  // The text was changed behind the formatter's back, so the paragraph is marked for layout.
  last->Prop.Include(paprMustReformat);
  CPLine = line;
  CPPosition = line->Length;
}

}  // namespace ampwise
