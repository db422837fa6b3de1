// Special-text contents as RTF, their height, and watermark pictures.
#include <memory>

#include "platform/core/ComponentStream.h"
#include "platform/core/Streams.h"
#include "platform/graphics/Graphic.h"
#include "richtext/model/WPRtfIO.h"
#include "richtext/model/WPRtfTxt.h"

namespace ampwise {

// ---------------------------------------------------------------------------------------------
// Contents

void TWPSpecialTextPropertyContents::SaveToStream(TStream* stream)
{
  // The section runs from the first paragraph to the end of the last line of the last one. Without
  // a text that can write, a first paragraph or a stream, nothing is written, so GetAsString then
  // returns an empty string.
  auto* text = dynamic_cast<TWPRTFTextIo*>(FOwner->Text());
  if (!text || !FOwner->FirstPar() || !stream)
    return;
  TParagraph* last = FOwner->FirstPar();
  while (last->Next)
    last = last->Next;
  TLine* lastLine = text->Get_LastLine(last);
  text->SaveSectionToStreamWithWriter(FOwner->FirstPar(), last, FOwner->FirstPar()->FirstLine, lastLine, 0,
                                      lastLine ? lastLine->Length : 0, stream, nullptr);
}

void TWPSpecialTextPropertyContents::LoadFromStream(TStream* stream)
{
  auto* text = dynamic_cast<TWPRTFTextIo*>(FOwner->Text());
  if (!text || !stream)
    return;
  // The old contents go before the reader runs, so input that yields no paragraph does not bring
  // them back. Reading starts at the stream's present position, which is why callers that have
  // just written to it seek to 0 first.
  FOwner->Clear();
  TParagraph* first = nullptr;
  text->LoadParTreeFromStreamWithReader(stream, first, nullptr);
  if (first)
    FOwner->SetFirstPar(first);
}

AnsiString TWPSpecialTextPropertyContents::GetAsString()
{
  TMemoryStream stream;
  SaveToStream(&stream);
  return AnsiString(stream.Bytes());
}

void TWPSpecialTextPropertyContents::SetAsString(const AnsiString& value)
{
  TMemoryStream stream;
  stream.WriteString(value);
  stream.Seek(0, TSeekOrigin::soBeginning);
  LoadFromStream(&stream);
}

void TWPSpecialTextPropertyContents::DefineProperties(TFiler* filer)
{
  // The last argument says whether there is data to store: an empty special text writes no "Data"
  // entry.
  filer->DefineBinaryProperty(
      "Data", [this](TStream& stream) { LoadFromStream(&stream); }, [this](TStream& stream) { SaveToStream(&stream); },
      FOwner && !FOwner->Empty());
}

void TWPSpecialTextPropertyContents::Assign(const TPersistent* source)
{
  // A copy travels as text: the source is written out and read in again here, so this owner gets
  // paragraphs of its own instead of sharing the source's chain. Assigning an object to itself is
  // skipped.
  if (auto* contents = dynamic_cast<const TWPSpecialTextPropertyContents*>(source)) {
    if (contents != this)
      SetAsString(const_cast<TWPSpecialTextPropertyContents*>(contents)->GetAsString());
    return;
  }
  if (auto* text = dynamic_cast<const TWPRTFTextIo*>(source)) {
    auto* body = const_cast<TWPRTFTextIo*>(text);
    TMemoryStream stream;
    // No bounds are passed for a whole text, unlike SaveToStream, which names its first and last
    // paragraph.
    body->SaveSectionToStreamWithWriter(nullptr, nullptr, nullptr, nullptr, 0, 0, &stream, nullptr);
    stream.Seek(0, TSeekOrigin::soBeginning);
    LoadFromStream(&stream);
    return;
  }
  TPersistent::Assign(source);
}

// ---------------------------------------------------------------------------------------------
// Special texts

TWPSpecialTextPropertyContents* TWPSpecialTextProperty::GetText() const
{
  // The contents object is made on first use, even from a const property, and stays owned by
  // FContents; callers must not delete the returned pointer.
  if (!FContents)
    FContents = std::make_unique<TWPSpecialTextPropertyContents>(const_cast<TWPSpecialTextProperty*>(this));
  return FContents.get();
}

void TWPSpecialTextProperty::SetText(TWPSpecialTextPropertyContents* contents)
{
  if (!contents)
    Clear();
  else
    GetText()->Assign(contents);
}

void TWPSpecialTextProperty::Assign(const TPersistent* source)
{
  if (!source)
    Clear();
  else
    GetText()->Assign(source);
}

void TWPSpecialTextProperty::CalcHeight()
{
  int32_t height = 0;
  if (!Empty())
    for (const TParagraph* par = FFirstPar; par; par = par->Next) {
      // Cells of a row stand side by side, so a cell with a neighbour to its right is passed over
      // and only the row's last cell adds its lines. Three cells of 300, 300 and 300 add 300, not
      // 900.
      if (par->Prop.Contains(paprIsTable) && par->Prop.Contains(paprIsLeftPar))
        continue;
      for (const TLine* line = par->FirstLine; line; line = line->Next)
        height += line->Height;
    }
  Height = height;
}

// ---------------------------------------------------------------------------------------------
// Watermarks

void TWPWatermarkProperty::SetWatermark(TGraphic* graphic, int a, int b)
{
  // The placement is stored before the kind of graphic is looked at, so it changes even when the
  // picture is removed or is neither a metafile nor a bitmap.
  PlacementA = a;
  PlacementB = b;
  if (!graphic) {
    FMetafile.reset();
    FBitmapPicture.reset();
  } else if (auto* metafile = dynamic_cast<TMetafile*>(graphic)) {
    if (!FMetafile)
      FMetafile = std::make_unique<TMetafile>();
    // The picture is copied into an object owned here, which is reused on later calls; the caller
    // keeps its own graphic.
    FMetafile->Assign(metafile);
  } else if (auto* bitmap = dynamic_cast<TBitmap*>(graphic)) {
    FMetafile.reset();
    if (!FBitmapPicture)
      FBitmapPicture = std::make_unique<TBitmap>();
    FBitmapPicture->Assign(bitmap);
    FRange = wpraIgnored;
  }
}

}  // namespace ampwise
