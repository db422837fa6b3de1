// Embedded objects, their stream and the class registries.
#include "richtext/model/WPObj.h"
#include "richtext/model/WPPicture.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/core/ComponentStream.h"
#include "platform/core/FileCopies.h"
#include "platform/core/Hooks.h"
#include "platform/core/Lists.h"
#include "platform/core/Streams.h"
#include "platform/core/SysUtils.h"
#include "platform/core/TypInfo.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/Graphic.h"
#include "richtext/model/WPRtfIO.h"

namespace ampwise {

// Asked first by TWPObjectField::GetFieldText. True means the text it filled in stands; false
// passes the question on to WPFieldGetText.
std::function<bool(TWPObjectField*, bool, AnsiString&)> WPFieldTextEvent;
std::function<bool(TWPObjectField*, int&, int&, int&)> WPFieldBoundsEvent;
std::function<bool(TWPOImageObject*, TGraphic*, const AnsiString&, AnsiString&)> WPGLHTMLCreateImageEvent;
// When true, a StreamName no longer stands in for the data: Save writes the payload anyway, Load
// takes an object without one as complete, and PaintObject doesn't ask for it.
bool FWPIgnoreObjStreamNames = false;
const char* const WPTextFieldNames[6] = {"PAGE", "NEXTPAGE", "PRIORPAGE", "NUMPAGES", "DATE", "TIME"};

namespace {

struct TClassEntry {
  AnsiString Key;
  AnsiString ClassName;
};

std::vector<TClassEntry>& ExtensionList()
{
  static std::vector<TClassEntry> list;
  return list;
}

std::vector<TClassEntry>& HTMLList()
{
  static std::vector<TClassEntry> list;
  return list;
}

AnsiString FindEntry(const std::vector<TClassEntry>& list, const AnsiString& key)
{
  // Searched from the back, so among entries with the same key the one registered last wins. Case
  // is ignored, and an unknown key gives an empty name.
  for (auto it = list.rbegin(); it != list.rend(); ++it)
    if (SameText(it->Key, key))
      return it->ClassName.substr(0, 200);
  return AnsiString();
}

AnsiString WithDot(const AnsiString& extension)
{
  // Both registration and lookup go through here, so "png" and ".png" meet under the same key.
  return !extension.empty() && extension[0] == '.' ? extension : "." + extension;
}

const TTypeInfo* WriteRTFModeType()
{
  static const TTypeInfo t = EnumTypeInfo("TWPObjectWriteRTFMode", {"wobOnlyStandard", "wobOnlyRTF", "wobBoth"});
  return &t;
}

const TTypeInfo* FrameOptType()
{
  static const TTypeInfo e = EnumTypeInfo("TWPObjectFieldFrameOptItem",
                                          {"wpfoBox", "wpfoCornersLeft", "wpfoCornersRight", "wpfoBackColor", "wpfoFrameColor"});
  static const TTypeInfo t = SetTypeInfo("TWPObjectFieldFrameOpt", &e);
  return &t;
}

TWPRTFTextIo* EngineOf(const TWPObjectBase* object)
{
  // Null when the object has no text, or when its text is not a TWPRTFTextIo; callers must handle
  // both.
  return dynamic_cast<TWPRTFTextIo*>(object->RTFText);
}

void DefaultFieldGetText(TWPObjectField* field, bool measuring, AnsiString& text)
{
  text.clear();
  TWPRTFTextIo* engine = EngineOf(field);
  const bool printing = engine && engine->IsPrinting();
  // The page counts from 1: on the screen CurrentPageNumber 0 gives 1, while the printing number
  // is taken as it is. PageNumberOffset is added to either. Without an engine it stays 0.
  int page = 0;
  if (engine)
    page = (printing ? engine->PrintingPageNumber() : engine->CurrentPageNumber + 1) + engine->PageNumberOffset;
  const AnsiString& name = field->FieldName;
  // As many nines as the page count has digits: 120 pages give "999". The count is raised to at
  // least 1, so there is always one digit.
  auto widest = [&]() {
    const int count = engine ? engine->GetPageCount() : 1;
    return AnsiString(IntToStr(std::max(count, 1)).size(), '9');
  };
  const bool pageField = SameText(name, "PAGE") || SameText(name, "NEXTPAGE") || SameText(name, "PRIORPAGE") ||
                         SameText(name, "NUMPAGES");
  if (pageField)
    field->IsPageField = true;
  // Measured on the screen, a field that depends on its page takes the widest number, so its width
  // is the same on each page. NUMPAGES reads the same everywhere and is measured with its real
  // text, as is everything when printing.
  if (measuring && !printing && pageField && !SameText(name, "NUMPAGES")) {
    text = widest();
    return;
  }
  // PRIORPAGE on the first page gives a blank, not an empty text, because GetFieldText replaces an
  // empty text by the field's name in brackets. A name not known here leaves the text empty for
  // that reason.
  if (SameText(name, "PAGE"))
    text = IntToStr(page);
  else if (SameText(name, "NEXTPAGE"))
    text = IntToStr(page + 1);
  else if (SameText(name, "PRIORPAGE"))
    text = page <= 1 ? AnsiString(" ") : IntToStr(page - 1);
  else if (SameText(name, "NUMPAGES"))
    text = IntToStr(engine ? (printing ? engine->PrintingPageCount() : engine->GetPageCount()) : 0);
  else if (SameText(name, "TIME"))
    text = TimeToStr(Now());
  else if (SameText(name, "DATE"))
    text = DateToStr(Now());
  else if (SameText(name, "PARNUM"))
    text = IntToStr(field->Par ? field->Par->Index + 1 : 1);
}

}  // namespace

// Can be replaced by an application. GetFieldText skips it when it holds no function.
std::function<void(TWPObjectField*, bool, AnsiString&)> WPFieldGetText = DefaultFieldGetText;

// ---------------------------------------------------------------------------------------------
// TWPObject

TClass TWPObject::StaticClass()
{
  return DefineClass<TWPObject, TWPObjectBase>("TWPObject", [](TPropertyBuilder<TWPObject>& p) {
    p.Property("UsePageWidth", TypeInfoBoolean(), &TWPObject::UsePageWidth, &TWPObject::UsePageWidth).Default(0);
    // The size getters read the fields, not GetWidthTW, so writing the properties doesn't work out
    // a page-wide width anew. The setters mark the size as set, so a size read from a stream
    // counts as given.
    p.Property("WidthTW", TypeInfoInteger(), [](TWPObject& o) { return o.FWidthTW; }, &TWPObject::SetWidthTW);
    p.Property("HeightTW", TypeInfoInteger(), [](TWPObject& o) { return o.FHeightTW; }, &TWPObject::SetHeightTW);
    p.Property("ObjName", TypeInfoAnsiString(), &TWPObject::ObjName, &TWPObject::ObjName);
    p.Property("ObjTag", TypeInfoInteger(), &TWPObject::ObjTag, &TWPObject::ObjTag);
    p.Property("WriteRTFMode", WriteRTFModeType(), &TWPObject::WriteRTFMode, &TWPObject::WriteRTFMode).Default(0);
    p.Property("StreamName", TypeInfoAnsiString(), &TWPObject::StreamName, &TWPObject::StreamName);
    p.Property("Extra", TypeInfoAnsiString(), &TWPObject::Extra, &TWPObject::Extra);
  });
}

TWPObject::TWPObject(TComponent* owner) : TWPObjectBase(owner), FFont(std::make_unique<TFont>())
{
  SetWidthTW(1440);
  SetHeightTW(720);
  // Both setters have just raised the flag. It is lowered again because 1440 by 720 twips is only
  // a starting size, which LoadFromFile may replace by the size of the contents.
  FSizeSet = false;
}

TWPObject::~TWPObject() = default;

int TWPObject::GetWidthTW()
{
  TWPRTFText* engine = RTFText;
  if (UsePageWidth && engine) {
    const TTextHeader& h = engine->Header();
    // The room between the margins less 10 twips: a page of 12240 with margins of 1440 each gives
    // 9350. The result is kept in the field, so the last width remains when the object has no
    // text.
    FWidthTW = h.PageWidth() - h.LeftMargin() - h.RightMargin() - 10;
  }
  return FWidthTW;
}

void TWPObject::SetWidthTW(int value)
{
  // The width follows the page here, so a given one is dropped and FSizeSet stays as it was. To
  // give such an object its own width, UsePageWidth must be cleared first.
  if (UsePageWidth)
    return;
  FWidthTW = value;
  FSizeSet = true;
}

void TWPObject::SetHeightTW(int value)
{
  FHeightTW = value;
  FSizeSet = true;
}

namespace {

// Twips to screen pixels: to the text's layout units first (twips only in the 1440 mode), then to
// the screen at the text's zoom. A text not laid out yet measures at its screen resolution.
int TwipsToScreen(const TWPRTFText& text, int twips, int layoutResolution)
{
  // For example, 720 twips in a text not laid out yet, at 96 pixels per inch and not in the 1440
  // mode, become 48 units before the zoom is applied.
  const int resolution = layoutResolution > 0 ? layoutResolution : text.Rm1440 ? 1440 : text.ScreenPixelsPerInch;
  return text.TwipToScreen(MulDiv(twips, resolution, 1440));
}

}  // namespace

int TWPObject::GetWidth()
{
  const int twips = GetWidthTW();
  // Without a text there is no resolution or zoom to convert with, so a fixed 16 pixels is
  // answered.
  return RTFText ? TwipsToScreen(*RTFText, twips, RTFText->Header().LayoutResX) : 16;
}

int TWPObject::GetHeight()
{
  return RTFText ? TwipsToScreen(*RTFText, FHeightTW, RTFText->Header().LayoutResY) : 16;
}

void TWPObject::SetFont(const TFont& font)
{
  FFont->Assign(&font);
}

void TWPObject::SetColor(TColor value)
{
  if (FColor != value) {
    FColor = value;
    Update();
  }
}

void TWPObject::SetParentFont(bool value)
{
  if (FParentFont != value) {
    FParentFont = value;
    Update();
  }
}

void TWPObject::SetParentColor(bool value)
{
  if (FParentColor != value) {
    FParentColor = value;
    Update();
  }
}

void TWPObject::Select(bool on)
{
  // The reference is looked up on the first selection that finds it missing, before the base class
  // handles the selection. Only a position above 0 counts as found.
  if (!TextObj && RTFText) {
    const int n = RTFText->ObjReferenceList.FindReference(this);
    if (n > 0)
      TextObj = RTFText->ObjReferenceList.GetItemReference(n);
  }
  TWPObjectBase::Select(on);
}

void TWPObject::DoChange()
{
  // While the object is being edited no update is asked for, but OnChange is still told of each
  // change.
  if (!FEditing)
    Update();
  if (OnChange)
    OnChange(this);
}

void TWPObject::AskLoadStream(TWPOCurrState state)
{
  // FEventRunning keeps a handler that causes a repaint or a click from being called again inside
  // itself. While FDataLoaded stays false, the next paint or click asks again.
  if (FDataLoaded || !OnLoadStream || FEventRunning)
    return;
  FEventRunning = true;
  try {
    OnLoadStream(this, StreamName, state, FDataLoaded);
  } catch (...) {
    // Without this a handler that threw once would block all later requests for the data.
    FEventRunning = false;
    throw;
  }
  FEventRunning = false;
}

TWPObject* TWPObject::CreateCopy(TComponent* owner)
{
  try {
    // The copy is made through the object's own stream format, so a descendant is copied with
    // whatever its Save and Load carry. Things outside the stream (text, file name, bounds) are
    // set by hand afterwards.
    std::unique_ptr<TWPObject> copy(CreateTWPTOClass(owner, ClassName()));
    TMemoryStream stream;
    Save(&stream);
    // Load goes back to the start of the stream itself, so the position left by Save doesn't
    // matter.
    copy->Load(&stream);
    copy->RTFText = RTFText;
    copy->SetFilename(GetFilename());
    copy->Bounds = Bounds;
    return copy.release();
  } catch (...) {
    // Any failure ends here as a null result, and the half-made copy is deleted; callers must
    // check for it.
    return nullptr;
  }
}

bool TWPObject::CopyDataToClipboard(int& format, intptr_t& handle)
{
  format = 0;
  handle = 0;
  return false;
}

bool TWPObject::CopyToClipboard()
{
  if (!Hooks().CopyComponentToClipboard)
    return false;
  // Set only while the hook runs and cleared on both ways out, since an exception from the hook is
  // turned into false.
  ClipboardBlob = true;
  bool result = false;
  try {
    result = Hooks().CopyComponentToClipboard(this);
  } catch (...) {
    result = false;
  }
  ClipboardBlob = false;
  return result;
}

void TWPObject::PropertyDialog()
{
  AnsiString value = GetText();
  if (Hooks().InputQuery && Hooks().InputQuery("Caption", "?", value))
    SetText(value);
}

intptr_t TWPObject::GetHandle(void*& data, int& size)
{
  data = nullptr;
  size = 0;
  return 0;
}

void TWPObject::PaintTo(TCanvas* canvas, const TRect& rect)
{
  const TRect saved = Bounds;
  TCanvas* const savedCanvas = Canvas;
  // Paint works from the members Bounds and Canvas, so they are lent for one call. The destructor
  // puts them back even when Paint throws; otherwise the object would keep a canvas that may be
  // gone by then.
  struct TRestore {
    TWPObject& Object;
    TRect Bounds;
    TCanvas* Canvas;
    ~TRestore()
    {
      Object.Bounds = Bounds;
      Object.Canvas = Canvas;
    }
  } restore{*this, saved, savedCanvas};
  Bounds = rect;
  Canvas = canvas;
  Paint();
}

void TWPObject::SaveData(TStream* stream)
{
  // The reference's name travels in the Extra property, and LoadData hands it back to the
  // reference. Whatever Extra held before is overwritten.
  if (TextObj)
    Extra = TextObj->Name;
  TWriter writer(*stream);
  writer.WriteRootComponent(this);
}

void TWPObject::LoadData(TStream* stream)
{
  // The stream leaves out a value equal to its property's declared default; an object that starts
  // otherwise (a horizontal line follows the page width) takes the default first, so a line saved
  // with its own width keeps it.
  for (const TPropInfo* prop : ClassType()->Properties()) {
    const TTypeKind kind = prop->Kind();
    // Only properties with a declared default and no Stored rule are touched, and only when their
    // value differs, so setters with side effects aren't run needlessly.
    if ((kind == TTypeKind::tkEnumeration || kind == TTypeKind::tkInteger) && prop->Default != TPropInfo::NoDefault &&
        !prop->Stored && prop->GetOrd && prop->SetOrd && prop->GetOrd(*this) != prop->Default)
      prop->SetOrd(*this, prop->Default);
  }
  // A read that fails part way is not reported: the properties read so far stay, and the stream is
  // left where the reader stopped.
  try {
    TReader reader(*stream);
    reader.SkipChildren = true;
    reader.OnError = [this](TReader& r, const AnsiString& message, bool& handled) { OnReaderError(r, message, handled); };
    reader.ReadRootComponent(this);
  } catch (...) {
  }
  if (TextObj)
    TextObj->Name = Extra;
}

void TWPObject::Save(TStream* stream)
{
  BeginWriting();
  // At most 98 characters, 99 with the closing zero, because ReadObjectHeader refuses a length of
  // 100 or more.
  AnsiString name = ClassName().substr(0, 98);
  stream->WriteU16(WPObjectStreamMagic);
  stream->WriteU16(static_cast<uint16_t>(name.size() + 1));
  stream->WriteString(name);
  stream->WriteU8(0);
  SaveData(stream);
  // The payload goes into the stream unless StreamName says where it is kept.
  if (StreamName.empty() || FWPIgnoreObjStreamNames) {
    // Three characters at most, so the fourth byte of the field is always zero and ends the text
    // for Load.
    FCurrentExt = CurrentExt().substr(0, 3);
    char ext[4] = {0, 0, 0, 0};
    std::memcpy(ext, FCurrentExt.data(), FCurrentExt.size());
    stream->WriteBuffer(ext, 4);
    SaveToStream(stream);
  } else {
    // Four zero bytes tell Load that no payload follows and that StreamName has to be asked for.
    const char ext[4] = {0, 0, 0, 0};
    stream->WriteBuffer(ext, 4);
  }
  Written();
}

namespace {

// The class name of an object stream header; empty (and nothing more read) for a bad header.
AnsiString ReadObjectHeader(TStream& stream)
{
  // The magic and the length take two bytes each, so a shorter stream can't hold a header.
  if (stream.Remaining() < 4)
    return AnsiString();
  if (stream.ReadU16() != WPObjectStreamMagic)
    return AnsiString();
  const uint16_t n = stream.ReadU16();
  // The length counts the closing zero. It is checked against what is left in the stream before
  // the name is read.
  if (n >= 100 || n > stream.Remaining())
    return AnsiString();
  AnsiString bytes = stream.ReadString(n);
  const size_t zero = bytes.find('\0');
  return zero == AnsiString::npos ? bytes : bytes.substr(0, zero);
}

}  // namespace

void TWPObject::Load(TStream* stream)
{
  if (!stream)
    return;
  stream->Seek(0, TSeekOrigin::soBeginning);
  // Each way out below calls Loaded, so that the loading state doesn't outlast the call. A new
  // early return must do the same.
  BeginLoading();
  const AnsiString name = ReadObjectHeader(*stream);
  if (name.empty()) {
    // A bad header: nothing more can be trusted, so nothing after it is read (not even the
    // extension and payload, which would be taken from wherever the stream stands).
    Loaded();
    return;
  }
  if (SameText(name, ClassName())) {
    LoadData(stream);
  } else {
    // Another class's properties are skipped as a whole, so that the extension is read where it
    // stands and not from the start of those properties.
    try {
      TReader reader(*stream);
      reader.SkipComponent(true);
    } catch (...) {
      Loaded();
      return;
    }
  }
  char ext[4] = {0, 0, 0, 0};
  // A stream that ends here keeps the properties just read, but FDataLoaded isn't set.
  if (stream->Read(ext, 4) < 4) {
    Loaded();
    return;
  }
  // Keeps strlen inside the array even when the stream holds four non-zero bytes.
  ext[3] = 0;
  FCurrentExt = AnsiString(ext, std::strlen(ext));
  if (!FCurrentExt.empty()) {
    LoadFromStream(stream);
    FDataLoaded = true;
  } else if (StreamName.empty() || FWPIgnoreObjStreamNames) {
    // There is no payload and nothing to ask for, so the object counts as complete and later
    // paints and clicks raise no event.
    FDataLoaded = true;
  } else {
    AskLoadStream(wobLoading);
  }
  Loaded();
}

void TWPObject::SaveToFile(const AnsiString& fileName)
{
  TFileStream stream(fileName, fmCreate);
  FCurrentExt = ExtractFileExt(fileName);
  // The extension is kept without its dot and cut to three characters, as in the object stream:
  // ".jpeg" becomes "jpe". The file receives the payload alone, with no header or properties.
  if (!FCurrentExt.empty() && FCurrentExt[0] == '.')
    FCurrentExt.erase(0, 1);
  FCurrentExt = FCurrentExt.substr(0, 3);
  SaveToStream(&stream);
}

void TWPObject::LoadFromFile(const AnsiString& fileName)
{
  TFileStream stream(fileName, fmOpenRead | fmShareDenyWrite);
  FCurrentExt = ExtractFileExt(fileName);
  if (!FCurrentExt.empty() && FCurrentExt[0] == '.')
    FCurrentExt.erase(0, 1);
  FCurrentExt = FCurrentExt.substr(0, 3);
  LoadFromStream(&stream);
  // A size given earlier wins over the size of the contents. The fields are written directly, not
  // through the setters, so FSizeSet stays false and loading another file measures again.
  if (!FSizeSet) {
    FWidthTW = ContentsWidth();
    FHeightTW = ContentsHeight();
    if (TextObj) {
      TextObj->Width = FWidthTW;
      TextObj->Height = FHeightTW;
    }
  }
}

namespace {

// PaintTo with the object's font on the canvas at the output's resolution (its size in points, 10
// when it has none), so that text an object draws has the same size on paper as on the screen.
void PaintScaled(TWPObject& object, TCanvas* canvas, const TRect& rect)
{
  // Without a canvas there is no font to prepare; the call still goes on, since each PaintTo
  // decides for itself what a null canvas means.
  if (!canvas) {
    object.PaintTo(canvas, rect);
    return;
  }
  TFont saved;
  saved.Assign(&canvas->Font());
  struct TRestore {
    TCanvas& Canvas;
    TFont& Saved;
    ~TRestore() { Canvas.Font().Assign(&Saved); }
  } restore{*canvas, saved};
  const int size = object.Font().Size() != 0 ? std::abs(object.Font().Size()) : 10;
  const int ppi = std::max(1, canvas->GetDeviceCaps(LOGPIXELSY));
  TFont& font = canvas->Font();
  font.Assign(&object.Font());
  font.PixelsPerInch = ppi;
  // A negative height asks for the character height without the internal leading. A size of 10
  // gives -13 at 96 pixels per inch and -83 at 600, the same size on both outputs.
  font.SetHeight(-MulDiv(size, ppi, 72));
  object.PaintTo(canvas, rect);
}

}  // namespace

void TWPObject::PaintObject(TCanvas* canvas, const TRect& rect)
{
  // Painting can come back here, for example through a handler that loads the data and updates the
  // object; the inner call is dropped.
  if (FPainting)
    return;
  FPainting = true;
  try {
    TWPRTFTextIo* engine = EngineOf(this);
    const bool printing = engine && engine->IsPrinting();
    // An object being edited is not drawn on the screen, only its bounds follow the text. On paper
    // it is drawn all the same.
    if (printing || !FEditing) {
      // Data kept elsewhere is asked for at the first paint that needs it, so an object that is
      // never shown costs no loading.
      if (!StreamName.empty() && !FDataLoaded && !FWPIgnoreObjStreamNames)
        AskLoadStream(wobPainting);
      Bounds = rect;
      const bool selected = engine && engine->SelectedObject == this;
      // A selected object is painted on the canvas with its frame, even where object windows are
      // active; PaintWindow is left to the unselected ones. Printing never shows the frame.
      if (selected && !printing && !engine->IgnoresSelections()) {
        PaintScaled(*this, canvas, rect);
        DrawFrame();
      } else if (printing || !engine || !engine->ObjectWindowsActive()) {
        PaintScaled(*this, canvas, rect);
      } else {
        PaintWindow();
      }
    } else {
      Bounds = rect;
    }
  } catch (...) {
    FPainting = false;
    throw;
  }
  FPainting = false;
}

void TWPObject::Click()
{
  if (!RTFText)
    return;
  if (!FDataLoaded)
    AskLoadStream(wobClicking);
  // A click toggles: it selects the object, or deselects it when the text already has it selected.
  Select(RTFText->SelectedObject != this);
  Update();
}

void TWPObject::DblClick()
{
  AskLoadStream(wobDblClicking);
  Select(false);
  ShowObject();
}

void TWPObject::ShowObject()
{
  if (!GetControl() || Bounds.Right <= Bounds.Left || Bounds.Bottom <= Bounds.Top)
    return;
  // Set before Show, so that a paint caused by showing the control already leaves the drawing to
  // it.
  FEditing = true;
  Show();
}

// ---------------------------------------------------------------------------------------------
// Descendants

TClass TWPOImageObject::StaticClass()
{
  return DefineClass<TWPOImageObject, TWPObject>("TWPOImageObject");
}

void TWPOImageObject::Assign(const TPersistent* source)
{
  // Bitmaps and metafiles become the picture; any other source is left to the base class.
  if (dynamic_cast<const TBitmap*>(source) || dynamic_cast<const TMetafile*>(source)) {
    SetPicture(const_cast<TGraphic*>(static_cast<const TGraphic*>(source)));
    return;
  }
  TWPObject::Assign(source);
}

int TWPOImageObject::ContentsWidth()
{
  TGraphic* picture = GetPicture();
  if (!picture || !RTFText)
    return TWPObject::ContentsWidth();
  // Pixels to twips at the screen resolution: 96 pixels at 96 per inch give 1440. The divisor is
  // held at 1 or more.
  return std::max(0, picture->Width() * 1440 / std::max(1, RTFText->ScreenPixelsPerInch));
}

int TWPOImageObject::ContentsHeight()
{
  TGraphic* picture = GetPicture();
  if (!picture || !RTFText)
    return TWPObject::ContentsHeight();
  return std::max(0, picture->Height() * 1440 / std::max(1, RTFText->ScreenPixelsPerInch));
}

void TWPOImageObject::PrepareHTMLCode(const AnsiString& directory)
{
  // A name already set is used again, so an object gets one image file however often its HTML is
  // prepared.
  if (!HTMLFileName.empty())
    return;
  TGraphic* picture = GetPicture();
  if (!picture)
    return;
  try {
    const auto* metafile = dynamic_cast<const TMetafile*>(picture);
    // A picture drawn into a bitmap of its size at screen resolution.
    auto rendered = [&] {
      auto bitmap = std::make_unique<TBitmap>();
      bitmap->SetSize(std::max(1, picture->Width()), std::max(1, picture->Height()));
      picture->Draw(bitmap->Canvas(), Rect(0, 0, bitmap->Width(), bitmap->Height()));
      return bitmap;
    };
    AnsiString name;
    if (WPGLHTMLCreateImageEvent) {
      // The event is offered a metafile as a rendered bitmap with ".GIF", other pictures as they
      // are. When it answers false, the file is written below.
      const bool made = metafile ? WPGLHTMLCreateImageEvent(this, rendered().get(), ".GIF", name)
                                 : WPGLHTMLCreateImageEvent(this, picture, PreferredFormat(), name);
      if (made) {
        HTMLFileName = name;
        return;
      }
    }
    // The file's name says what its bytes are: a metafile keeps its own format (an enhanced one
    // under ".EMF"), any other picture that is no bitmap is written as the bitmap it draws.
    std::unique_ptr<TBitmap> drawn;
    // Points either at the object's own picture or at the bitmap that drawn owns, so drawn has to
    // live until the bytes are saved.
    const TGraphic* written = picture;
    AnsiString extension = ".BMP";
    if (metafile)
      extension = metafile->Enhanced() ? ".EMF" : ".WMF";
    else if (!dynamic_cast<const TBitmap*>(picture))
      written = (drawn = rendered()).get();
    // The name comes back with an empty file already made under it, which the stream below opens
    // again and fills.
    if (CreateImageFileName(directory, extension, name)) {
      TFileStream stream(name, fmCreate);
      const std::string bytes = written->SaveToBytes();
      stream.WriteString(bytes);
      HTMLFileName = name;
    }
  } catch (...) {
    // An empty name marks the failure and lets the next call try again.
    HTMLFileName.clear();
  }
}

TClass TWPOHorzLine::StaticClass()
{
  return DefineClass<TWPOHorzLine, TWPObject>("TWPOHorzLine");
}

TWPOHorzLine::TWPOHorzLine(TComponent* owner) : TWPObject(owner)
{
  // Set after the base constructor has stored its 1440, which GetWidthTW replaces by the page's
  // width once there is a text.
  UsePageWidth = true;
  SetHeightTW(40);
}

TWPOHorzLine::~TWPOHorzLine() = default;

void TWPOHorzLine::WriteHTMLCode(TStream* stream)
{
  const int height = GetHeightTW();
  // Twips to points, rounded: the usual 40 give (40 + 10) / 20 = 2. Below 30 the browser's own
  // thickness is used.
  AnsiString code = height < 30 ? AnsiString("<hr/>") : "<hr SIZE=" + IntToStr((height + 10) / 20) + "/>";
  code += "\r\n";
  stream->WriteString(code);
}

void TWPOHorzLine::PaintTo(TCanvas* canvas, const TRect& rect)
{
  if (!canvas)
    return;
  canvas->Brush().SetColor(clBlack);
  canvas->FillRect(rect);
}

TClass TWPOCustomOleObject::StaticClass()
{
  return DefineClass<TWPOCustomOleObject, TWPObject>("TWPOCustomOleObject");
}

TClass TWPObjectField::StaticClass()
{
  return DefineClass<TWPObjectField, TWPObject>("TWPObjectField", [](TPropertyBuilder<TWPObjectField>& p) {
    p.Property("FieldName", TypeInfoAnsiString(), &TWPObjectField::FieldName, &TWPObjectField::FieldName);
    p.Property("FieldMask", TypeInfoAnsiString(), &TWPObjectField::FieldMask, &TWPObjectField::FieldMask);
  });
}

TWPObjectField::TWPObjectField(TComponent* owner) : TWPObject(owner) {}

void TWPObjectField::GetFieldText(bool measuring, AnsiString& text)
{
  text.clear();
  // The event comes first, then the replaceable default, and last the field's name: a field
  // "CUSTOMER" nobody answers shows as "<CUSTOMER>", so it stays visible in the text.
  bool done = WPFieldTextEvent && WPFieldTextEvent(this, measuring, text);
  if (!done && WPFieldGetText)
    WPFieldGetText(this, measuring, text);
  if (text.empty())
    text = "<" + FieldName + ">";
}

AnsiString TWPObjectField::GetText()
{
  AnsiString text;
  GetFieldText(false, text);
  return text;
}

int TWPObjectField::ContentsWidth()
{
  // The event fills in width and height together, but each caller takes one, so it runs once for
  // the width and once for the height. -1 means that no size was given.
  int width = -1, height = -1, base = -1;
  if (WPFieldBoundsEvent && WPFieldBoundsEvent(this, width, height, base))
    return width;
  return -1;
}

int TWPObjectField::ContentsHeight()
{
  int width = -1, height = -1, base = -1;
  if (WPFieldBoundsEvent && WPFieldBoundsEvent(this, width, height, base))
    return height;
  return -1;
}

TClass TWPTagField::StaticClass()
{
  return DefineClass<TWPTagField, TWPObjectField>("TWPTagField", [](TPropertyBuilder<TWPTagField>& p) {
    p.Property("Code", TypeInfoAnsiString(), [](TWPTagField& o) { return o.GetCode(); }, &TWPTagField::SetCode);
    p.Property("Tag", TypeInfoAnsiString(), [](TWPTagField& o) { return o.GetTag(); }, &TWPTagField::SetTag);
    // The set is streamed as a bit mask; its five items fit the eight bits it is narrowed to.
    p.Property("BoxOpt", FrameOptType(), [](TWPTagField& o) { return static_cast<int64_t>(o.BoxOpt.ToBits()); },
               [](TWPTagField& o, int64_t v) { o.BoxOpt = TWPObjectFieldFrameOpt::FromBits(static_cast<uint8_t>(v)); });
  });
}

TWPTagField::TWPTagField(TComponent* owner) : TWPObjectField(owner)
{
  BoxOpt = {wpfoCornersLeft, wpfoCornersRight, wpfoBackColor, wpfoFrameColor};
  FrameColor = wpClWindowText;
}

void TWPTagField::GetFieldText(bool measuring, AnsiString& text)
{
  // Neither the field event nor WPFieldGetText is asked, since a tag shows its own name: "b" reads
  // as " b ", the blanks leaving room for the frame's corners.
  const AnsiString tag = GetTag();
  text = tag.empty() ? AnsiString("<>") : " " + tag + " ";
}

void TWPTagField::WriteHTMLCode(TStream* stream)
{
  stream->WriteString(GetCode());
}

// ---------------------------------------------------------------------------------------------
// Registries and unit functions

void WPORegisterFileExt(const AnsiString& className, const AnsiString& extension)
{
  // Nothing is replaced: a second entry for an extension hides the first, as FindEntry looks from
  // the back. To override a library entry, it has to be added after InitWPObjUnit has run.
  ExtensionList().push_back({WithDot(extension), className});
}

void WPORegisterHTMLObject(const AnsiString& className, const AnsiString& tag)
{
  HTMLList().push_back({tag, className});
}

AnsiString WPOFindClass(const AnsiString& extension)
{
  InitWPObjUnit();
  return FindEntry(ExtensionList(), WithDot(extension));
}

AnsiString WPOFindClassHTML(const AnsiString& tag)
{
  return FindEntry(HTMLList(), tag);
}

void WPOClearClassLists()
{
  // The library's own entries are made first, so that a cleared registry stays empty.
  InitWPObjUnit();
  ExtensionList().clear();
  HTMLList().clear();
}

TWPObject* CreateTWPTOClass(TComponent* owner, const AnsiString& className)
{
  InitWPObjUnit();
  // The class is used unchecked below, which relies on FindClass throwing for an unknown name.
  // ReadWPObject asks GetClass first, as it answers null instead.
  TClass cls = FindClass(className);
  if (!cls->InheritsFrom(TWPObject::StaticClass()) || cls->Abstract())
    throw EClassNotFound("Class " + className + " not found");
  TObject* object = cls->Create(nullptr);
  auto* result = dynamic_cast<TWPObject*>(object);
  if (!result) {
    delete object;
    throw EClassNotFound("Class " + className + " not found");
  }
  return result;
}

namespace {

TWPObject* CreateSized(TComponent* owner, const AnsiString& className)
{
  if (className.empty())
    return nullptr;
  TWPObject* object = CreateTWPTOClass(owner, className);
  // The setters mark the size as set, so a later LoadFromFile keeps it.
  object->SetWidthTW(object->ContentsWidth());
  object->SetHeightTW(object->ContentsHeight());
  return object;
}

}  // namespace

TWPObject* WPCreateObjectForExtension(TComponent* owner, const AnsiString& extension)
{
  return CreateSized(owner, WPOFindClass(extension));
}

TWPObject* WPCreateObjectForHTMLTag(TComponent* owner, const AnsiString& tag)
{
  return CreateSized(owner, WPOFindClassHTML(tag));
}

TWPObject* WPLoadObjectFromFile(TComponent* owner, const AnsiString& fileName, bool linkOnly)
{
  const AnsiString className = WPOFindClass(ExtractFileExt(fileName));
  if (className.empty())
    return nullptr;
  std::unique_ptr<TWPObject> object(CreateTWPTOClass(owner, className));
  object->SetColor(static_cast<TColor>(0x80000005));
  object->SetWidthTW(0);
  object->SetHeightTW(0);
  // Must follow the two setters, which raise the flag again; only with it cleared does
  // LoadFromFile take the size of the contents.
  object->ClearSizeSet();
  // A link only notes the file name and reads nothing, so its size stays 0. A file that doesn't
  // exist likewise gives an object without data, not null.
  if (linkOnly) {
    object->StreamName = fileName;
  } else if (FileExists(fileName)) {
    try {
      object->LoadFromFile(fileName);
    } catch (const Exception&) {
      return nullptr;  // a file its class cannot read
    }
    if (object->GetWidthTW() == 0)
      object->SetWidthTW(object->ContentsWidth());
    if (object->GetHeightTW() == 0)
      object->SetHeightTW(object->ContentsHeight());
  }
  return object.release();
}

TWPObject* ReadWPObject(TWPRTFText* engine, TComponent* owner, TStream* stream, int& tag, AnsiString& name,
                        int& width, int& height)
{
  if (!stream)
    return nullptr;
  try {
    stream->Seek(0, TSeekOrigin::soBeginning);
    const AnsiString className = ReadObjectHeader(*stream);
    if (className.empty())
      return nullptr;
    InitWPObjUnit();
    TClass cls = GetClass(className);
    if (!cls || !cls->InheritsFrom(TWPObject::StaticClass()))
      return nullptr;
    std::unique_ptr<TWPObject> object(CreateTWPTOClass(owner, className));
    // The text is set before the properties are read, so that GetWidthTW below can work out a
    // width that follows the page.
    object->RTFText = engine;
    // Only the properties are read; the extension and payload behind them stay unread. LoadData
    // keeps read errors to itself, so a damaged property block still gives an object.
    object->LoadData(stream);
    tag = object->ObjTag;
    name = object->ObjName;
    width = object->GetWidthTW();
    height = object->GetHeightTW();
    return object.release();
  } catch (...) {
    return nullptr;
  }
}

bool CreateImageFileName(const AnsiString& directory, const AnsiString& extension, AnsiString& name)
{
  AnsiString folder = directory;
  if (!folder.empty() && folder.back() != '/')
    folder += '/';
  try {
    // The file is created at once and left in place, so no other process can take the name before
    // the caller writes to it. Errors other than EFCreateError go on to the caller.
    std::string created;
    ::close(CreateExclusiveTempFile(folder, "PIC", extension, created));
    name = created;
    return true;
  } catch (const EFCreateError&) {
    return false;
  }
}

AnsiString WPPathRelative(const AnsiString& base, const AnsiString& path)
{
  // The base is compared without regard to case: "/docs/" and "/Docs/a/b.png" give "a/b.png". A
  // path outside the base comes back whole.
  if (!base.empty() && UpperCase(path).compare(0, base.size(), UpperCase(base)) == 0)
    return path.substr(base.size()).substr(0, 500);
  return path;
}

AnsiString WPGetString(const char* text)
{
  if (!text)
    return AnsiString();
  // Skips one opening quote, then blanks, and stops at the next quote or the end, so blanks inside
  // the value are kept.
  if (*text == '"')
    ++text;
  while (*text == ' ')
    ++text;
  const char* end = text;
  while (*end && *end != '"')
    ++end;
  return AnsiString(text, static_cast<size_t>(end - text));
}

int WPGetInt(const char* text)
{
  if (!text)
    return 0;
  if (*text == '"')
    ++text;
  int64_t value = 0;
  while (*text >= '0' && *text <= '9') {
    // Once the value has reached the limit, further digits are skipped without being added, so the
    // 64-bit value can't overflow: 99999999999 stops at 9999999999 and is answered as INT32_MAX. A
    // sign isn't read, so "-5" gives 0.
    if (value < INT32_MAX)
      value = value * 10 + (*text - '0');
    ++text;
  }
  return value > INT32_MAX ? INT32_MAX : static_cast<int>(value);
}

void InitWPObjUnit()
{
  // Initialising a local static runs the block once, even with several threads. The block must not
  // call WPOFindClass or CreateTWPTOClass, which would enter this function again before it is
  // done.
  static const bool done = [] {
    WPRegisterClass(TWPObject::StaticClass());
    WPRegisterClass(TWPObjectField::StaticClass());
    WPRegisterClass(TWPTagField::StaticClass());
    WPRegisterClass(TWPOHorzLine::StaticClass());
    // Pictures are kept by the library's picture class unless an application registers its own
    // class for an extension later.
    WPRegisterClass(TWPOPicture::StaticClass());
    // Added straight to the list, so the keys must carry their dot here, as WithDot would give
    // them.
    for (const char* ext : {".PNG", ".JPG", ".JPEG", ".BMP", ".DIB", ".WMF", ".EMF", ".PCT"})
      ExtensionList().push_back({ext, "TWPOPicture"});
    return true;
  }();
  (void)done;
}

}  // namespace ampwise
