// Mail merge: the text of every merge field (an insert-point character followed by its automatic
// characters) is replaced by what the application's handler gives, as plain text, RTF, HTML or an
// object; the handler steers each field with its continue options.
#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/core/SysUtils.h"
#include "richtext/model/WPObj.h"
#include "richtext/model/WPRtfIO.h"

namespace ampwise {

// When set, it is asked before the text's own OnMailMergeGetText, and a true answer keeps that
// handler from being called.
TWPBasicToolsEnviroment* FZOZerizEnviroment = nullptr;

namespace {

bool IsInsertpoint(const TAttr& attr)
{
  return attr.Style.Contains(afsIsInsertpoint);
}

bool IsFieldEnd(char ch, const TAttr& attr)
{
  // The cast keeps a character code of 128 or more from comparing as negative where char is
  // signed.
  return IsInsertpoint(attr) && static_cast<uint8_t>(ch) == WPEditFieldEnd;
}

bool IsAutomatic(const TAttr& attr)
{
  return attr.Style.Contains(afsAutomatic);
}

bool StartsWith(const char* text, const char* prefix)
{
  return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

bool IsTrimmed(char ch)
{
  // Tabs are not trimmed.
  return ch == ' ' || ch == '\r' || ch == '\n';
}

// One old character with the place it came from.
struct TOldChar {
  char Ch;
  TAttr Attr;
  // Line and Pos let a handler be given the real place in the old text, so the old lines must stay
  // allocated as long as these records are in use.
  TLine* Line;
  int Pos;
};

// Adds to what is already in chars, which lets MergeParagraph lengthen its list when it takes in a
// further paragraph.
void AppendOldChars(TParagraph* par, std::vector<TOldChar>& chars)
{
  for (TLine* line = par->FirstLine; line; line = line->Next)
    for (int i = 0; i < line->Length; ++i)
      chars.push_back({line->Chars[i], line->Attrs ? line->Attrs[i] : TAttr(), line, i});
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The contents of one field

TWPMMInsertTextContents::TWPMMInsertTextContents() : TextStream(std::make_unique<TMemoryStream>()) {}

TWPMMInsertTextContents::~TWPMMInsertTextContents() = default;

void TWPMMInsertTextContents::Clear()
{
  Options = TWPMailMergeContinueOptions();
  Object = nullptr;
  // NewText may point into StringValue or TextStream, so it is dropped together with them.
  NewText = nullptr;
  StringValue.clear();
  TextStream->Clear();
}

void TWPMMInsertTextContents::SetObj(TObject* object)
{
  TextStream->Clear();
  StringValue.clear();
  Object = object;
  NewText = nullptr;
  if (object)
    Options += mmInsertObject;
}

// Keeps its own copy and points NewText at that, so the caller's string may go away. The text is
// used as a C string and so ends at its first zero.
void TWPMMInsertTextContents::SetStringValue(const AnsiString& value)
{
  TextStream->Clear();
  StringValue = value;
  NewText = StringValue.c_str();
}

// Takes the whole stream from its beginning, whatever its current position. NewText points into
// TextStream's memory and holds only until that stream is changed again. A null stream leaves no
// text.
void TWPMMInsertTextContents::LoadTextFromStream(TStream* stream)
{
  StringValue.clear();
  TextStream->Clear();
  NewText = nullptr;
  if (!stream)
    return;
  stream->Seek(0, TSeekOrigin::soBeginning);
  TextStream->CopyFrom(*stream, stream->Size());
  const char zero = 0;
  // The zero ends the C string. NewText is taken after this write because writing can move the
  // memory.
  TextStream->Write(&zero, 1);
  NewText = reinterpret_cast<const char*>(TextStream->Memory());
}

// Gives the handler the attribute that the new text or object will be written with; changing it
// formats the merged result. Without a text, all callers share one dummy attribute.
TAttr& TWPMMInsertTextContents::GetAttr()
{
  static TAttr none;
  return RTFText ? RTFText->MergeAttr : none;
}

// Walks the old field text from the place behind the insert-point character. Normally it stops at
// the first character that is not automatic and stays in the paragraph. With mmDeleteUntilFieldEnd
// it runs to the field end mark across paragraphs, calling parEnd between them. Options is read at
// the time of the call, so a handler that sets the option first sees the longer text. If endPar is
// given, endLine and endPos must be too.
void TWPMMInsertTextContents::WalkOldText(const std::function<void(char ch, const TAttr* attr)>& visit,
                                          const std::function<void()>& parEnd, TParagraph** endPar, TLine** endLine,
                                          int* endPos)
{
  const bool untilFieldEnd = Options.Contains(mmDeleteUntilFieldEnd);
  TParagraph* par = Par;
  TLine* line = Line;
  int pos = Pos;
  auto stop = [&] {
    if (endPar) {
      *endPar = par;
      *endLine = line;
      *endPos = pos;
    }
  };
  while (par && line) {
    for (; pos < line->Length; ++pos) {
      const TAttr* attr = line->Attrs ? &line->Attrs[pos] : nullptr;
      const char ch = line->Chars[pos];
      // Characters of a line without attributes count as not automatic: they end the normal walk
      // but not the one that looks for the field end.
      if (untilFieldEnd ? (attr && IsFieldEnd(ch, *attr)) : !(attr && IsAutomatic(*attr)))
        return stop();
      visit(ch, attr);
    }
    if (line->Next) {
      line = line->Next;
      pos = 0;
      continue;
    }
    if (!untilFieldEnd || !par->Next)
      return stop();
    parEnd();
    par = par->Next;
    line = par->FirstLine;
    pos = 0;
  }
  stop();
}

AnsiString TWPMMInsertTextContents::GetOldText()
{
  AnsiString text;
  WalkOldText([&](char ch, const TAttr*) { text += ch; }, [&] { text += "\r\n"; });
  return text;
}

// Plain means uniform, not unformatted: text that is bold throughout gives true, and so does an
// empty field. Each character is compared with the first one by font, size, colors and the listed
// styles; other styles, such as afsAutomatic, do not matter.
bool TWPMMInsertTextContents::GetOldIsPlain()
{
  const WrtStyle compared{afsBold,       afsItalic,  afsHyperLink, afsSuper,       afsSub,
                          afsProtected,  afsIsFootnote, afsUnderline, afsStrikeOut, afsHidden,
                          afsIsRTFCode,  afsUserdefined, afsBookmark, afsIsObject};
  bool first = true;
  bool plain = true;
  TAttr start;
  WalkOldText(
      [&](char, const TAttr* attr) {
        const TAttr a = attr ? *attr : TAttr();
        if (first) {
          start = a;
          first = false;
          return;
        }
        WrtStyle x = a.Style;
        x *= compared;
        WrtStyle y = start.Style;
        y *= compared;
        if (a.Font != start.Font || a.Size != start.Size || a.Color != start.Color ||
            a.Background != start.Background || x.ToBits() != y.ToBits())
          plain = false;
      },
      [] {});
  return plain;
}

AnsiString TWPMMInsertTextContents::GetOldRTFText()
{
  const AnsiString className = WriterClass.empty() ? DefaultReaderWriter.RTFWriter : WriterClass;
  if (!RTFText)
    return AnsiString();
  std::unique_ptr<TWPCustomTextWriter> writer(RTFText->CreateWriter(className));
  TParagraph* endPar = nullptr;
  TLine* endLine = nullptr;
  int endPos = 0;
  // The visitors do nothing; the walk is made only for the place where the old text ends.
  WalkOldText([](char, const TAttr*) {}, [] {}, &endPar, &endLine, &endPos);
  if (!Par || !endPar)
    return AnsiString();
  TMemoryStream stream;
  RTFText->SaveSectionToStreamWithWriter(Par, endPar, Line, endLine, Pos, endPos, &stream, writer.get());
  return AnsiString(stream.Bytes());
}

// ---------------------------------------------------------------------------------------------
// Asking the handlers

namespace {

// Fills the contents for the field whose insert-point character stands at (line, at) and asks the
// environment, then the text's handler.
void AskForField(TWPRTFTextIo& text, TWPMMInsertTextContents& contents, TParagraph* par, TLine* line, int at,
                 bool partialClear)
{
  // MergeParagraph asks for the partial form, which drops NewText but leaves the StringValue and
  // TextStream buffers filled. MergeParagraphNoChange has everything cleared.
  if (partialClear) {
    contents.Options = TWPMailMergeContinueOptions();
    contents.Object = nullptr;
    contents.NewText = nullptr;
  } else {
    contents.Clear();
  }
  const TAttr& attr = line->Attrs[at];
  contents.RTFText = &text;
  contents.FoundObject = nullptr;
  // The first object among the automatic characters that follow.
  for (TLine* l = line; l && !contents.FoundObject; l = l->Next) {
    int i = l == line ? at + 1 : 0;
    bool automatic = true;
    for (; i < l->Length; ++i) {
      // The first character that is not automatic ends the field text, and an object behind it
      // does not belong to this field.
      if (!l->Attrs || !IsAutomatic(l->Attrs[i])) {
        automatic = false;
        break;
      }
      // An object is stored as character 1 with afsIsObject, and its attribute's Reference is the
      // number in ObjReferenceList. An entry that is no TWPObject is passed over and the search
      // goes on.
      if (l->Attrs[i].Style.Contains(afsIsObject) && l->Chars[i] == 1) {
        contents.FoundObject =
            dynamic_cast<TWPObject*>(text.ObjReferenceList.GetItemObject(static_cast<int>(l->Attrs[i].Reference)));
        if (contents.FoundObject)
          break;
      }
    }
    if (!automatic)
      break;
  }
  const int reference = static_cast<int>(attr.Reference);
  contents.Reference = static_cast<int16_t>(reference);
  contents.InsertpointChar = static_cast<uint8_t>(line->Chars[at]);
  contents.Command = text.InsertpointList.GetItemCommand(reference);
  contents.Name = text.InsertpointList.GetString(reference);
  contents.Format = text.InsertpointList.GetItemFormat(reference);
  contents.Display = text.InsertpointList.GetItemDisplay(reference);
  contents.Par = par;
  contents.Line = line;
  // One behind the insert-point character, where the old field text begins and WalkOldText starts.
  contents.Pos = at + 1;
  // Set before the handlers are asked, so that they can change it through GetAttr and the change
  // reaches the text written afterwards.
  text.MergeAttr = attr;
  if (FZOZerizEnviroment && FZOZerizEnviroment->DoMailMergeGetTextEvent(&text, contents.Name, &contents))
    return;
  if (text.OnMailMergeGetText)
    text.OnMailMergeGetText(text.Owner(), contents.Name, &contents);
}

// The new text of an object that is no embedded object: its own text, or nothing.
AnsiString ObjectText(TWPRTFTextIo& text, TObject* object)
{
  AnsiString result;
  if (auto* other = dynamic_cast<TWPRTFTextIo*>(object)) {
    TMemoryStream stream;
    other->SaveToStream(stream);
    result = AnsiString(stream.Bytes());
  } else {
    text.OwnerControl().MergeObjectText(object, result);
  }
  // The caller uses the result as a C string, so everything from the first zero on is cut off.
  const size_t zero = result.find('\0');
  if (zero != AnsiString::npos)
    result.resize(zero);
  return result;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// One paragraph

namespace {

// The lines a merge builds for one paragraph at a time.
class TMergeOutput {
public:
  TMergeOutput(TWPRTFTextIo& text, TParagraph* par) : FText(text), FPar(par) {}
  // content is false for characters that do not make a paragraph count as filled, such as field
  // marks. Written survives Finish, so it speaks for the whole merge of the paragraph and not just
  // for the current lines.
  void Put(char ch, const TAttr& attr, bool content)
  {
    FChars.push_back(ch);
    FAttrs.push_back(attr);
    if (content)
      Written = true;
  }
  // Gives the paragraph the lines built so far (at least one) and starts on `next`.
  void Finish(TParagraph* next)
  {
    TLine* first = nullptr;
    TLine* line = nullptr;
    size_t at = 0;
    // The loop runs at least once, so a paragraph without characters still gets one empty line.
    // Longer text is cut at WPMaxLineChars: one character more than twice that makes two full
    // lines and a line of one.
    do {
      const size_t count = std::min<size_t>(FChars.size() - at, WPMaxLineChars);
      FText.NewLine(line, static_cast<int>(std::max<size_t>(count, 4)));
      if (!first)
        first = line;
      if (count > 0)
        std::memcpy(line->Chars, FChars.data() + at, count);
      line->Chars[count] = 0;
      if (line->Attrs) {
        std::copy(FAttrs.begin() + static_cast<ptrdiff_t>(at), FAttrs.begin() + static_cast<ptrdiff_t>(at + count),
                  line->Attrs);
        // The place behind the last character carries the paragraph's end attribute.
        line->Attrs[count] = FPar->EndAttr;
      }
      line->Length = static_cast<uint16_t>(count);
      at += count;
    } while (at < FChars.size());
    first->Prev = nullptr;
    // The former lines are not freed here; MergeParagraph has noted them in oldChains before this
    // point.
    FPar->FirstLine = first;
    FChars.clear();
    FAttrs.clear();
    FPar = next;
  }
  TParagraph* Paragraph() const { return FPar; }
  size_t Count() const { return FChars.size(); }
  bool Written = false;

private:
  TWPRTFTextIo& FText;
  TParagraph* FPar;
  std::vector<char> FChars;
  std::vector<TAttr> FAttrs;
};

// Frees the lines only. References to objects standing in them have to be given back by the
// caller.
void FreeLines(TWPRTFTextIo& text, TLine* line)
{
  while (line) {
    TLine* next = line->Next;
    text.DestroyLineData(line);
    delete line;
    line = next;
  }
}

}  // namespace

// Rebuilds one paragraph: its characters are copied to a flat list, run through a small state
// machine and written to new lines. par comes back as the last paragraph produced, so MergeText
// does not walk into inserted ones. empty asks the caller to remove the paragraph, and false ends
// the whole merge.
bool TWPRTFTextIo::MergeParagraph(TParagraph*& par, bool& empty)
{
  empty = false;
  if (par->Prop.Contains(paprNewPage))
    ++MergePageCounter;
  for (TLine* line = par->FirstLine; line; line = line->Next)
    if (line->State.Contains(listAutoNewPage))
      ++MergePageCounter;
  if (!par->FirstLine || !par->FirstLine->Attrs)
    return false;

  // A filter of 0 lets everything pass; when both are set, a field must match the two of them.
  const bool filtered = MergeCharFilter != 0 || MergeNumberFilter != 0;
  auto passes = [&](char ch, const TAttr& attr) {
    return (MergeCharFilter == 0 || ch == MergeCharFilter) &&
           (MergeNumberFilter == 0 || static_cast<int>(attr.Reference) == MergeNumberFilter);
  };
  // While MergeSkipLevel is 1 or more every paragraph takes part, since its text has to be dropped
  // even if it holds no field.
  bool takesPart = MergeSkipLevel >= 1;
  for (TLine* line = par->FirstLine; line && !takesPart; line = line->Next)
    for (int i = 0; i < line->Length && !takesPart; ++i) {
      const TAttr& attr = line->Attrs[i];
      // Without a filter, automatic characters alone are reason enough: those left outside a field
      // are removed while merging.
      takesPart = (IsInsertpoint(attr) && passes(line->Chars[i], attr)) || (!filtered && IsAutomatic(attr));
    }
  for (TLine* line = par->FirstLine; line; line = line->Next)
    line->State -= listIsSelected;
  if (!takesPart)
    return true;
  par->Prop += paprMustReformat;
  // Set before the length test, so a paragraph that takes part with a single empty line is
  // reported as empty.
  empty = true;
  if (!par->FirstLine->Next && par->FirstLine->Length == 0)
    return true;

  std::vector<TOldChar> old;
  AppendOldChars(par, old);
  TWPMMInsertTextContents contents;
  TMergeOutput out(*this, par);
  // Stays on the paragraph the fields were found in, while par can move on to inserted ones.
  TParagraph* const fieldPar = par;
  // Normal copies ordinary text, Keep leaves the field's old text standing, Replace drops the
  // automatic characters behind the field, and UntilFieldEnd drops everything up to the field end
  // mark.
  enum class TMode { Normal, Keep, Replace, UntilFieldEnd };
  TMode mode = TMode::Normal;
  bool merging = true;
  bool skipSpaces = false;
  bool deleteEmpty = false;
  // Old lines are collected here and freed at the end of the method, because the records in old
  // and the contents given to the handlers point into them.
  std::vector<TLine*> oldChains{par->FirstLine};

  auto writePlain = [&](const char* text) {
    std::string_view s(text);
    if (contents.Options.Contains(mmMergeTrim) || MergeTrimPlain) {
      while (!s.empty() && IsTrimmed(s.front()))
        s.remove_prefix(1);
      while (!s.empty() && IsTrimmed(s.back()))
        s.remove_suffix(1);
    }
    // The new text is marked automatic and loses the insert-point style, so that the next merge
    // recognizes it as field text and replaces it.
    TAttr attr = MergeAttr;
    attr.Style -= afsIsInsertpoint;
    attr.Style += afsAutomatic;
    attr.Reference = 0;
    for (size_t i = 0; i < s.size(); ++i) {
      // Line feeds are dropped and carriage returns become character 10. "A\r\nB\r\n" therefore
      // gives A, a line break and B, while "A\nB" gives AB.
      if (s[i] == '\n')
        continue;
      if (s[i] == '\r') {
        // The last carriage return (line feeds aside) ends the text rather than breaking a line.
        if (s.find_first_not_of('\n', i + 1) != std::string_view::npos)
          out.Put(10, attr, true);
        continue;
      }
      out.Put(s[i], attr, true);
    }
  };
  auto writeObject = [&](TWPObject* object) {
    int reference = 0;
    // An object that already stood in this field and is still listed under its number keeps that
    // number and is not added again.
    if (contents.FoundObject == object && object->Reference > 0 &&
        ObjReferenceList.GetItemObject(object->Reference) == object)
      reference = object->Reference;
    if (reference == 0) {
      TTextObj* data = ObjReferenceList.Add(object);
      reference = ObjReferenceList.Current() ? ObjReferenceList.Current()->Number : 0;
      // The list gave no number, so nothing could refer to the object; it is deleted here and not
      // handed back to the handler.
      if (reference == 0) {
        delete object;
        return;
      }
      if (data->Width <= 0 || data->Height <= 0) {
        // The object's own size in twips where it has one, else the size its contents need.
        const int width = object->GetWidthTW();
        const int height = object->GetHeightTW();
        data->Width = width > 0 ? width : object->ContentsWidth();
        data->Height = height > 0 ? height : object->ContentsHeight();
      }
      object->TextObj = data;
      object->Reference = reference;
    }
    object->RTFText = this;
    TAttr attr = MergeAttr;
    attr.Style -= afsIsInsertpoint;
    attr.Style += afsIsObject;
    attr.Style += afsAutomatic;
    attr.Reference = static_cast<uint32_t>(reference);
    out.Put(1, attr, true);
  };
  // Reads RTF or HTML into a paragraph chain of its own and then joins that to the output. The
  // first read paragraph continues the current one, the others are linked in behind it, and the
  // rest of the old text follows in the last. For X, the field and Y with A, B and C read, the
  // paragraphs are XA, B and CY, with the field mark behind X.
  auto writeFormatted = [&](const char* text, bool html) {
    std::unique_ptr<TWPCustomTextReader> reader;
    try {
      reader.reset(CreateReader(html ? DefaultReaderWriter.HTMLReader : DefaultReaderWriter.RTFReader));
    } catch (const EWPIOClassError&) {
      return;  // no reader for that format: the text is dropped
    }
    reader->MarkAutomatic = true;
    reader->MergeMode = true;
    TMemoryStream stream;
    stream.Write(text, static_cast<int64_t>(std::strlen(text)));
    stream.Seek(0, TSeekOrigin::soBeginning);
    TParagraph* first = nullptr;
    // Reading can change the current attribute, which belongs to the user's typing and is put
    // back.
    const TAttr keptAttr = ActAttr;
    LoadParTreeFromStreamWithReader(&stream, first, reader.get());
    ActAttr = keptAttr;
    if (!first)
      return;
    for (TParagraph* p = first; p; p = p->Next) {
      p->Prop += paprMustReformat;
      // The end attribute is marked as well: for an empty paragraph it is the only sign by which a
      // later merge can tell that it belongs to the field text.
      p->EndAttr.Style += afsAutomatic;
      for (TLine* l = p->FirstLine; l; l = l->Next)
        if (l->Attrs)
          for (int i = 0; i < l->Length; ++i)
            l->Attrs[i].Style += afsAutomatic;
    }
    TParagraph* target = out.Paragraph();
    const bool fieldInCell = target->Prop.Contains(paprIsTable);
    if (fieldInCell) {
      // A cell holds one paragraph: the read ones become lines of one, joined by line breaks.
      while (first->Next) {
        TParagraph* next = first->Next;
        TLine* last = Get_LastLine(first);
        TLine* breakLine = nullptr;
        NewLine(breakLine, 1);
        breakLine->Chars[0] = 10;
        breakLine->Chars[1] = 0;
        breakLine->Length = 1;
        if (breakLine->Attrs)
          breakLine->Attrs[0] = first->EndAttr;
        last->Next = breakLine;
        breakLine->Prev = last;
        breakLine->Next = next->FirstLine;
        if (next->FirstLine)
          next->FirstLine->Prev = breakLine;
        // The lines and neighbours are unhooked first, because they now hang on the first
        // paragraph and must not go with the emptied one.
        next->FirstLine = nullptr;
        first->Next = next->Next;
        if (next->Next)
          next->Next->Prev = first;
        next->Next = next->Prev = nullptr;
        FreeParagraphData(next);
      }
    } else {
      // Empty read paragraphs at the end go, unless cells or page breaks.
      TParagraph* last = first;
      while (last->Next)
        last = last->Next;
      while (last != first && !last->Prop.Contains(paprIsTable) && !last->Prop.Contains(paprNewPage) &&
             GetParLength(last) == 0) {
        TParagraph* prev = last->Prev;
        prev->Next = nullptr;
        last->Prev = nullptr;
        DestroyPar(last);
        last = prev;
      }
    }
    // The field's paragraph takes the first read paragraph's properties.
    const bool readIsCell = first->Prop.Contains(paprIsTable);
    // Properties are taken over when a cell is read outside a table, or when the field opens its
    // paragraph, so that at most its own mark has been written. Behind "Dear " there are already
    // six characters, and the paragraph keeps its own properties unless a cell was read.
    const bool takeProps = (readIsCell && !fieldInCell) ||
                           (target == fieldPar && out.Count() <= 1 && !contents.Options.Contains(mmIgnoreNewParAttr));
    auto copyProps = [](TParagraph* dest, const TParagraph* source) {
      dest->Prop = source->Prop;
      dest->IndentFirst = source->IndentFirst;
      dest->IndentLeft = source->IndentLeft;
      dest->IndentRight = source->IndentRight;
      dest->SpaceBefore = source->SpaceBefore;
      dest->SpaceAfter = source->SpaceAfter;
      dest->SpaceBetween = source->SpaceBetween;
      dest->Align = source->Align;
      dest->TabBits = source->TabBits;
      dest->Border = source->Border;
      dest->NumberStyle = source->NumberStyle;
      dest->NumberStart = source->NumberStart;
      dest->NumberLevel = source->NumberLevel;
      dest->StyleNr = source->StyleNr;
      dest->Color = source->Color;
      dest->Shading = source->Shading;
      // The cell is copied by value, so two paragraphs never share one TWPCell.
      if (source->Cell) {
        if (!dest->Cell)
          dest->Cell = new TWPCell();
        *dest->Cell = *source->Cell;
      }
      dest->Prop += paprMustReformat;
    };
    if (takeProps && !fieldInCell) {
      copyProps(target, first);
    } else if (contents.Options.Contains(mmIgnoreAllNewParAttr)) {
      // The reverse direction: the read paragraphs take the target's properties, except for table
      // cells, which keep their own.
      for (TParagraph* p = first; p; p = p->Next) {
        const bool cell = p->Prop.Contains(paprIsTable);
        if (!cell)
          copyProps(p, target);
      }
    }
    // The first read paragraph continues the output; the others follow the field's paragraph.
    for (TLine* l = first->FirstLine; l; l = l->Next)
      for (int i = 0; i < l->Length; ++i)
        out.Put(l->Chars[i], l->Attrs ? l->Attrs[i] : MergeAttr, true);
    // The remaining paragraphs are cut off before the first one is destroyed, so that they stay
    // out of its removal.
    TParagraph* rest = first->Next;
    first->Next = nullptr;
    if (rest)
      rest->Prev = nullptr;
    DestroyPar(first);
    if (!rest)
      return;
    TParagraph* last = rest;
    while (last->Next)
      last = last->Next;
    // The rest of the old line goes on in the last read paragraph.
    TParagraph* after = target->Next;
    target->Next = rest;
    rest->Prev = target;
    last->Next = after;
    if (after)
      after->Prev = last;
    // The last read paragraph's text goes through the output once more, because the old text
    // behind the field must land in the same lines.
    std::vector<TOldChar> tail;
    AppendOldChars(last, tail);
    oldChains.push_back(last->FirstLine);
    last->FirstLine = nullptr;
    // Has to come before the tail is put: it closes the field's paragraph and turns the output to
    // the last read one.
    out.Finish(last);
    for (const TOldChar& c : tail)
      out.Put(c.Ch, c.Attr, true);
    par = last;
  };

  for (size_t i = 0;; ++i) {
    // A loop and not a single test, because a joined paragraph may bring no characters and the one
    // behind it then has to be looked at.
    while (i == old.size()) {
      // The field text may go on in the next paragraph: it joins this one (an empty one lets the
      // one after it be looked at as well).
      TParagraph* next = par->Next;
      bool joins = false;
      if (merging && (mode == TMode::Replace || mode == TMode::UntilFieldEnd) && next &&
          !next->Prop.Contains(paprIsTable) && !out.Paragraph()->Prop.Contains(paprIsTable) && next->FirstLine &&
          next->FirstLine->Attrs) {
        // A field that runs to its end mark takes in the next paragraph whatever it holds.
        // Otherwise the next one joins only if it begins with automatic text, or is empty with an
        // automatic end attribute, as formatted text of an earlier merge leaves it.
        if (mode == TMode::UntilFieldEnd) {
          joins = true;
        } else {
          const TLine* line = next->FirstLine;
          while (line && line->Length == 0)
            line = line->Next;
          joins = line ? IsAutomatic(line->Attrs[0]) : IsAutomatic(next->EndAttr);
        }
      }
      if (!joins)
        break;
      // The joined paragraph never reaches MergeParagraph on its own, so its page break is counted
      // here.
      if (next->Prop.Contains(paprNewPage))
        ++MergePageCounter;
      AppendOldChars(next, old);
      oldChains.push_back(next->FirstLine);
      next->FirstLine = nullptr;
      // The line is given as null because the output's lines do not exist yet; a cursor left
      // without a line gets one at the end of the method.
      MovePositionsToParagraph(next, out.Paragraph(), nullptr, 0);
      ForgetParagraph(next);
      par->Next = next->Next;
      if (next->Next)
        next->Next->Prev = par;
      next->Next = next->Prev = nullptr;
      FreeParagraphData(next);
    }
    if (i == old.size())
      break;
    const TOldChar c = old[i];
    if (IsInsertpoint(c.Attr) && !IsFieldEnd(c.Ch, c.Attr) && merging) {
      skipSpaces = false;
      bool replace = false;
      if (filtered && !passes(c.Ch, c.Attr)) {
        mode = TMode::Keep;
      } else {
        AskForField(*this, contents, fieldPar, c.Line, c.Pos, true);
        const TWPMailMergeContinueOptions o = contents.Options;
        // After a stop the remaining characters are copied unchanged, later fields and automatic
        // text included, as far as no skipping is in force.
        if (o.Contains(mmStopNow)) {
          merging = false;
          mode = TMode::Normal;
        } else if (o.Contains(mmNoChange)) {
          mode = TMode::Keep;
        } else {
          replace = true;
          mode = o.Contains(mmDeleteUntilFieldEnd) ? TMode::UntilFieldEnd : TMode::Replace;
          skipSpaces = o.Contains(mmSkipSpacesBehind);
          if (o.Contains(mmDeleteEmptyParagraph))
            deleteEmpty = true;
        }
      }
      // Looked at after the handler has run, so a change it makes to MergeSkipLevel already
      // applies to this field's own mark. Kept fields retain their mark even while text is
      // skipped.
      if (MergeSkipLevel == 0 || mode == TMode::Keep)
        out.Put(c.Ch, c.Attr, false);
      if (!replace || MergeSkipLevel != 0)
        continue;
      // The new text.
      AnsiString objectText;
      const char* text = contents.NewText;
      TWPObject* object = nullptr;
      // An object outranks NewText. A TWPObject is inserted only with mmInsertObject; other
      // objects are turned into text, which objectText must hold until it has been written.
      if (contents.Object) {
        text = nullptr;
        object = dynamic_cast<TWPObject*>(contents.Object);
        if (!object) {
          objectText = ObjectText(*this, contents.Object);
          text = objectText.c_str();
        }
      }
      if (object && contents.Options.Contains(mmInsertObject))
        writeObject(object);
      if (text && *text) {
        // The options or the opening characters of the text decide the format, and RTF goes before
        // HTML when both options are set.
        const bool rtf = contents.Options.Contains(mmMergeAsRTF) || StartsWith(text, "{\\rtf");
        const bool html = !rtf && (contents.Options.Contains(mmMergeAsHTML) || StartsWith(text, "<html>"));
        if (rtf || html)
          writeFormatted(text, html);
        else
          writePlain(text);
      }
      continue;
    }
    bool copy = false;
    switch (mode) {
    case TMode::Keep:
      copy = true;
      break;
    case TMode::UntilFieldEnd:
      if (IsFieldEnd(c.Ch, c.Attr)) {
        mode = TMode::Normal;
        copy = MergeSkipLevel == 0;
      }
      break;
    case TMode::Replace:
      if (IsAutomatic(c.Attr))
        break;
      // The first character that is not automatic ends the field and is then handled as ordinary
      // text, including the skipping of blanks.
      mode = TMode::Normal;
      [[fallthrough]];
    case TMode::Normal:
      // With mmSkipSpacesBehind, two blanks and an x behind a field leave only the x; the first
      // other character ends the skipping.
      if (skipSpaces && (c.Ch == ' ' || c.Ch == '\t'))
        break;
      skipSpaces = false;
      copy = MergeSkipLevel == 0 && !(merging && IsAutomatic(c.Attr));
      break;
    }
    // An object character that is dropped gives back its reference in the list, as its line is
    // freed without doing so.
    if (copy)
      out.Put(c.Ch, c.Attr, !IsInsertpoint(c.Attr));
    else if (c.Attr.Style.Contains(afsIsObject) && c.Ch >= 1 && c.Ch <= 3)
      ObjReferenceList.DecRef(static_cast<int>(c.Attr.Reference));
  }

  // The old lines go; the cursor and the selection leave them.
  for (TLine* chain : oldChains)
    for (TLine* line = chain; line; line = line->Next) {
      // A null line marks a cursor that stood in the old text; it is set on a new line below.
      if (CPLine == line)
        CPLine = nullptr;
      if (BlockStartLine == line || BlockEndLine == line)
        ClearSelection();
    }
  // Taken before Finish, which leaves the output without a paragraph.
  TParagraph* lastPar = out.Paragraph();
  out.Finish(nullptr);
  for (TLine* chain : oldChains)
    FreeLines(*this, chain);
  for (TParagraph* p = fieldPar;; p = p->Next) {
    if (CPPar == p && !CPLine) {
      CPLine = p->FirstLine;
      CPPosition = 0;
    }
    if (p == lastPar)
      break;
  }
  // The paragraph may go only if a replaced field asked for it with mmDeleteEmptyParagraph,
  // nothing but field marks was written, and no paragraph was added behind it.
  empty = deleteEmpty && !out.Written && lastPar == fieldPar;
  return merging;
}

// ---------------------------------------------------------------------------------------------
// The whole text

void TWPRTFTextIo::MergeText()
{
  // A handler that starts another merge on the same text from inside this one gets no effect.
  if (MergeRunning)
    return;
  struct TGuard {
    bool& Flag;
    // The destructor clears the flag on each way out, also when a handler throws.
    ~TGuard() { Flag = false; }
  } guard{MergeRunning};
  MergeRunning = true;
  MergeSkipLevel = 0;
  MergePageCounter = 0;
  if (!OnMailMergeGetText && !FZOZerizEnviroment) {
    Set_TopOffset(nullptr);
    return;
  }
  for (TParagraph* par = FirstPar(); par;) {
    // Taken before the handlers can change it. If a field in the second paragraph starts skipping
    // and one in the fourth ends it, the second stays where it is, and what remains of the third
    // and fourth is joined to it.
    const int skipLevel = MergeSkipLevel;
    bool empty = false;
    const bool goOn = MergeParagraph(par, empty);
    // The last paragraph and table cells are kept even when empty, so the text cannot run out of
    // paragraphs and a table row keeps its cells.
    if (empty && par->Next && !par->Prop.Contains(paprIsTable)) {
      TParagraph* next = par->Next;
      // Object references in the lines have to be given back before the paragraph is freed, and
      // the kept places are moved off it first as well.
      DecListRefs(par->FirstLine);
      MovePositionsToParagraph(par, next, next->FirstLine, 0);
      ForgetParagraph(par);
      FreeParagraph(par);
      par = next;
    } else if (skipLevel > 0 && par->Prev) {
      TParagraph* prev = par->Prev;
      TLine* last = Get_LastLine(prev);
      TLine* lines = par->FirstLine;
      // The lines now belong to the previous paragraph and are detached so that freeing this one
      // does not take them along.
      par->FirstLine = nullptr;
      last->Next = lines;
      if (lines)
        lines->Prev = last;
      MovePositionsToParagraph(par, prev, prev->FirstLine, 0);
      ForgetParagraph(par);
      TParagraph* next = par->Next;
      prev->Next = next;
      if (next)
        next->Prev = prev;
      par->Next = par->Prev = nullptr;
      FreeParagraphData(par);
      par = next;
    } else {
      par = par->Next;
    }
    if (!goOn)
      break;
  }
  // Line lengths as the texts say; lines that became empty go unless they are all there is.
  for (TParagraph* par = FirstPar(); par; par = par->Next)
    for (TLine* line = par->FirstLine; line;) {
      TLine* next = line->Next;
      // A zero character inside a line ends it: the length shrinks to what stands before it.
      line->Length = static_cast<uint16_t>(strnlen(line->Chars, line->Length));
      if (line->Length == 0 && line != par->FirstLine) {
        DelLine(par, line);
      } else if (line->Length == 0 && next) {
        // Only the line goes: DelLine would join the rest of a later paragraph to the one before
        // it and free this paragraph under the walk.
        ForEachKeptPlace([line, next](TParagraph*&, TLine*& l, int& pos) {
          if (l == line) {
            l = next;
            pos = 0;
          }
        });
        par->FirstLine = next;
        next->Prev = nullptr;
        DestroyLineData(line);
        delete line;
      }
      line = next;
    }
  // Paragraphs may have been added or removed; PositionPlace relies on each Index matching the
  // place in the chain.
  RenumberIndexes();
  // The cursor stays on a line of the chain.
  bool cursorFound = false;
  for (TParagraph* par = FirstPar(); par && !cursorFound; par = par->Next)
    for (TLine* line = par->FirstLine; line && par == CPPar; line = line->Next)
      if (line == CPLine) {
        cursorFound = true;
        break;
      }
  if (!cursorFound) {
    CPPar = FirstPar();
    CPLine = CPPar->FirstLine;
    CPPosition = 0;
  }
  // The cursor's line may have become shorter than its old offset.
  CPPosition = std::min<int>(CPPosition, CPLine->Length);
  Set_TopOffset(nullptr);
}

// Asks the handlers about each field without changing the text; whatever they supply is dropped.
// number 0 stands for every field. It returns false as soon as a handler answers mmStopNow.
bool TWPRTFTextIo::MergeParagraphNoChange(TParagraph* par, int number)
{
  TWPMMInsertTextContents contents;
  for (TLine* line = par->FirstLine; line; line = line->Next) {
    if (!line->Attrs)
      return true;
    for (int i = 0; i < line->Length; ++i) {
      const TAttr& attr = line->Attrs[i];
      if (!IsInsertpoint(attr) || IsFieldEnd(line->Chars[i], attr) ||
          (number != 0 && static_cast<int>(attr.Reference) != number))
        continue;
      AskForField(*this, contents, par, line, i, false);
      if (contents.Options.Contains(mmStopNow))
        return false;
    }
  }
  return true;
}

// Several list entries can carry the same name, so all their numbers are collected and the text is
// walked once for each. The calls therefore come by number first and by place second. An empty
// name means one walk over all fields, and a stop ends only the walk for the current number.
void TWPRTFTextIo::MergeTextNoChange(const AnsiString& name)
{
  if (!OnMailMergeGetText && !FZOZerizEnviroment)
    return;
  std::vector<int> numbers;
  if (name.empty())
    numbers.push_back(0);
  else
    for (TWPListItem* item = InsertpointList.FirstItem(); item; item = item->Next)
      if (SameText(InsertpointList.GetItemString(item), name))
        numbers.push_back(item->Number);
  for (int number : numbers)
    for (TParagraph* par = FirstPar(); par; par = par->Next)
      if (!MergeParagraphNoChange(par, number))
        break;
}

// Returns the automatic text behind the first field with this number and, unless code is 0, this
// character. The text may run over several lines but not into the next paragraph. An empty result
// can mean either a field without text or no such field.
AnsiString TWPRTFTextIo::ReadInsertpointText(char code, int number)
{
  for (TParagraph* par = FirstPar(); par; par = par->Next) {
    if (!par->FirstLine || !par->FirstLine->Attrs)
      break;
    for (TLine* line = par->FirstLine; line; line = line->Next)
      for (int i = 0; i < line->Length; ++i) {
        const TAttr& attr = line->Attrs[i];
        if (!IsInsertpoint(attr) || static_cast<int>(attr.Reference) != number || (code != 0 && line->Chars[i] != code))
          continue;
        AnsiString text;
        int pos = i + 1;
        for (TLine* l = line; l; l = l->Next, pos = 0)
          for (; pos < l->Length; ++pos) {
            if (!l->Attrs || !IsAutomatic(l->Attrs[pos]))
              return text;
            text += l->Chars[pos];
          }
        return text;
      }
  }
  return AnsiString();
}

}  // namespace ampwise
