// The text storage component and the strings view of an editor's paragraphs.
#include <algorithm>
#include <memory>
#include <vector>

#include "platform/core/Streams.h"
#include "platform/core/SysUtils.h"
#include "platform/core/TypInfo.h"
#include "richtext/model/WPRtfIO.h"

namespace ampwise {

// ---------------------------------------------------------------------------------------------
// TWPRtfStorage

TWPRtfStorage::TWPRtfStorage(TComponent* owner) : TComponent(owner), FText(std::make_unique<TWPRTFTextIo>(this)) {}

TWPRtfStorage::~TWPRtfStorage() = default;

void TWPRtfStorage::Clear()
{
  FText->Clear();
}

// The text is taken over through Assign; FText stays the same object, so pointers to it held
// elsewhere remain good.
void TWPRtfStorage::SetRtfText(TWPRTFTextIo* value)
{
  FText->Assign(value);
}

// A null stream is ignored and the present text stays.
void TWPRtfStorage::LoadFromStream(TStream* stream)
{
  if (stream)
    FText->LoadFromStream(*stream);
}

void TWPRtfStorage::LoadFromStreamWithReader(TStream* stream, TWPCustomTextReader* reader)
{
  FText->LoadFromStreamWithReader(stream, reader);
}

void TWPRtfStorage::SaveToStream(TStream* stream)
{
  if (stream)
    FText->SaveToStream(*stream);
}

ecErrCode TWPRtfStorage::SaveToStreamWithWriter(TStream* stream, TWPCustomTextWriter* writer)
{
  return FText->SaveToStreamWithWriter(stream, writer);
}

bool TWPRtfStorage::IsEmpty() const
{
  return FText->Empty();
}

// The remembered format is asked first; the text itself is examined only when that does not say
// plain text.
bool TWPRtfStorage::IsPlainText() const
{
  return FText->MemoryFormat() == fmPlainText || FText->IsPlainText();
}

// ---------------------------------------------------------------------------------------------
// TWPRtfStrings

void TWPRtfStrings::SetEngine(TWPRTFTextIo* engine)
{
  FEngine = engine;
  // The remembered paragraph belongs to the former engine's chain and must not outlive the switch.
  FCachedPar = nullptr;
}

// Forgets the remembered paragraph and moves the text stamp on, which also makes the engine's
// position cache rebuild. The editing methods call it on both sides of a change, so anything
// cached while the change was running goes stale too.
void TWPRtfStrings::Changed() const
{
  FCachedPar = nullptr;
  if (FEngine)
    ++FEngine->TextChangeStamp;
}

int TWPRtfStrings::Count() const
{
  return FEngine ? FEngine->GetParCount() : 0;
}

// Reading the strings in rising order costs one step per call, because the walk resumes at the
// paragraph found last. A smaller index, or a change of either stamp, starts again at the first
// paragraph. An index past the end gives null, and that null also switches off the shortcut for
// the next call.
TParagraph* TWPRtfStrings::ParagraphAt(int index) const
{
  if (!FEngine || index < 0)
    return nullptr;
  TParagraph* first = FEngine->FirstPar();
  TParagraph* par = first;
  int at = 0;
  // Walk on from the paragraph of the previous call while the text has not changed since.
  if (FCachedPar && FCachedFirst == first && FCachedStamp == FEngine->TextChangeStamp &&
      FCachedChainStamp == FEngine->ParChainStamp && FCachedIndex <= index) {
    par = FCachedPar;
    at = FCachedIndex;
  }
  while (par && at < index) {
    par = par->Next;
    ++at;
  }
  FCachedPar = par;
  FCachedFirst = first;
  FCachedIndex = at;
  FCachedStamp = FEngine->TextChangeStamp;
  FCachedChainStamp = FEngine->ParChainStamp;
  return par;
}

// An index out of range gives an empty string here, whereas SetStrings and Delete throw.
AnsiString TWPRtfStrings::Strings(int index) const
{
  if (index < 0 || index >= Count())
    return AnsiString();
  TParagraph* par = ParagraphAt(index);
  if (!par)
    return AnsiString();
  const int length = FEngine->GetParLength(par);
  // The spare bytes keep the buffer from being empty when the paragraph has no text.
  std::vector<char> buffer(static_cast<size_t>(length) + 4);
  const int got = FEngine->GetTextAt(par, 0, length, buffer.data());
  return AnsiString(buffer.data(), static_cast<size_t>(std::max(got, 0)));
}

void TWPRtfStrings::SetStrings(int index, const AnsiString& s)
{
  if (!FEngine || index < 0 || index >= Count())
    throw EStringListError("List index out of bounds (" + IntToStr(index) + ")");
  Changed();
  // A line takes the current attribute, which stays the current one (PutPar makes the replaced
  // paragraph's first attribute current).
  const TAttr attr = FEngine->ActAttr;
  FEngine->PutPar(index, s.data(), static_cast<int>(s.size()), &attr);
  FEngine->ActAttr = attr;
  Changed();
}

void TWPRtfStrings::Insert(int index, const AnsiString& s)
{
  if (!FEngine)
    return;
  Changed();
  // The model's InsertPar puts a paragraph at the front for 0 and after paragraph n otherwise; a
  // line inserted at `index` stands at `index` (at the end beyond the last).
  TParagraph* prev = index > 0 && Count() > 0 ? FEngine->ParagraphByNumber(index - 1, true) : nullptr;
  if (!prev) {
    FEngine->InsertPar(0, s.data(), static_cast<int>(s.size()), nullptr);
  } else {
    TParagraph* par = prev;
    const int length = static_cast<int>(s.size());
    // par goes in as the predecessor and is used from here on as the new paragraph. Its first line
    // is made no longer than WPMaxLineChars.
    FEngine->NewParagraph(par, std::min(length, WPMaxLineChars));
    // SetBufferAt carries what the first line cannot hold into further lines: nothing is cut.
    const TAttr attr = FEngine->ActAttr;
    FEngine->SetBufferAt(par, par->FirstLine, 0, par->FirstLine->Length, s.data(), length, &attr);
    par->Prop.Include(paprMustReformat);
    FEngine->ReformatText(true);
  }
  Changed();
}

void TWPRtfStrings::Delete(int index)
{
  if (!FEngine || index < 0 || index >= Count())
    throw EStringListError("List index out of bounds (" + IntToStr(index) + ")");
  Changed();
  FEngine->DeletePar(index);
  Changed();
}

void TWPRtfStrings::Clear()
{
  if (!FEngine)
    return;
  Changed();
  FEngine->Clear();
  Changed();
}

// Nothing happens when updating begins; its end marks the text as changed and reformats it once
// for the whole batch.
void TWPRtfStrings::SetUpdateState(bool updating)
{
  if (!updating && FEngine) {
    Changed();
    FEngine->ReformatText(true);
  }
}

// Reads into a scratch text first. A failed load leaves the engine's text and stamps untouched and
// is reported through LastResult, also where the reader threw an Exception, so callers have to
// look there.
void TWPRtfStrings::LoadFromStream(TStream& stream)
{
  if (!FEngine)
    return;
  // The text is replaced only by a load that succeeds.
  TWPRTFTextIo scratch(nullptr);
  scratch.TextLoadFormat = "AUTO";
  ecErrCode result = ecOK;
  try {
    scratch.LoadFromStream(stream);
    result = scratch.LastResult;
  } catch (const Exception&) {
    result = ecInvalidFile;
  }
  if (result != ecOK) {
    FEngine->LastResult = result;
    return;
  }
  // The scratch text was set to AUTO; the engine's own setting is kept aside and put back so that
  // Assign cannot change it.
  const AnsiString format = FEngine->TextLoadFormat;
  Changed();
  FEngine->Assign(&scratch);
  FEngine->TextLoadFormat = format;
  FEngine->LastResult = ecOK;
  Changed();
  FEngine->ReformatText(true);
}

// Saves through the plain text writer, which is looked up by its class name. A class that is not
// registered, is abstract or is no text writer raises EWPIOClassError before anything is written.
void TWPRtfStrings::SaveToStream(TStream& stream) const
{
  if (!FEngine)
    return;
  // The registration has to come before GetClass, which finds only registered classes.
  WPRegisterReadersAndWriters();
  TClass cls = GetClass("TWPTextWriter");
  if (!cls || cls->Abstract() || !cls->InheritsFrom(TWPCustomTextWriter::StaticClass()))
    throw EWPIOClassError(WPLoadStr(meWriterClassNotFound) + "TWPTextWriter");
  std::unique_ptr<TObject> object(cls->Create(nullptr));
  auto* writer = dynamic_cast<TWPCustomTextWriter*>(object.get());
  if (!writer)
    throw EWPIOClassError(WPLoadStr(meWriterClassNotFound) + "TWPTextWriter");
  writer->Init(&stream);
  FEngine->SaveToStreamWithWriter(&stream, writer);
}

}  // namespace ampwise
