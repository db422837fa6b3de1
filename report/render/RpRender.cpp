/*
 * Keeps a registry of the existing renderers and gives them their common base: feeding a report
 * stream through a converter, text and picture helpers, and output to a stream or file. A renderer
 * enters the registry when it is constructed and leaves it when destroyed. RenderStream settles
 * the input, then RenderPage runs a converter that calls back into the renderer. The
 * stream-writing class adds an output whose file is committed on success and discarded on failure.
 * Input and output streams handed in by a caller are used but not owned.
 */
#include "report/render/RpRender.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/core/CodePage.h"
#include "platform/core/TypInfo.h"
#include "platform/graphics/PictureSupport.h"

namespace ampwise {

namespace {

// Null while no renderer is registered, so callers of RenderList must test for it. A
// function-local static is ready even for a renderer created during static initialization.
std::unique_ptr<TStringList>& Registry()
{
  static std::unique_ptr<TStringList> list;
  return list;
}

}  // namespace

// ---- Registry ----------------------------------------------------------------------------------

void RegisterRender(TRPRender* render)
{
  auto& list = Registry();
  if (!list)
    list = std::make_unique<TStringList>();
  // The list holds plain pointers; the destructor of TRPRender takes its entry out again.
  list->AddObject(render->DisplayName(), render);
}

void UnregisterRender(TRPRender* render)
{
  auto& list = Registry();
  if (!list)
    return;
  int index = list->IndexOfObject(render);
  if (index >= 0)
    list->Delete(index);
  if (list->Count() == 0)
    list.reset();
}

void ListActiveRenderers(TStrings& list)
{
  list.Clear();
  if (TStringList* registry = RenderList())
    for (int i = 0; i < registry->Count(); ++i) {
      auto* render = static_cast<TRPRender*>(registry->Objects(i));
      if (render->Active())
        list.AddObject(registry->Strings(i), render);
    }
}

// Two active renderers "PDF" with "*.pdf" and "Text" with "*.txt" give "PDF|*.pdf|Text|*.txt";
// with none active the result is empty.
AnsiString BuildRenderFilter()
{
  AnsiString filter;
  if (TStringList* registry = RenderList())
    for (int i = 0; i < registry->Count(); ++i) {
      auto* render = static_cast<TRPRender*>(registry->Objects(i));
      if (!render->Active())
        continue;
      if (!filter.empty())
        filter += '|';
      filter += render->DisplayName() + '|' + render->FileExtension();
    }
  return filter;
}

TStringList* RenderList() { return Registry().get(); }

// ---- TRPRender ---------------------------------------------------------------------------------

TClass TRPRender::StaticClass()
{
  return DefineClass<TRPRender, TRpComponent>("TRPRender", [](TPropertyBuilder<TRPRender>& p) {
    p.Property("Active", TypeInfoBoolean(), &TRPRender::Active, &TRPRender::SetActive).Default(1);
    p.Property("DisplayName", TypeInfoAnsiString(), &TRPRender::DisplayName, &TRPRender::SetDisplayName);
    p.Property("FileExtension", TypeInfoAnsiString(), &TRPRender::FileExtension, &TRPRender::SetFileExtension);
  });
}

TRPRender::TRPRender(TComponent* owner) : TRpComponent(owner), FMacroData(std::make_unique<TStringList>())
{
  SetDisplayName("RPRender");
}

TRPRender::~TRPRender() { UnregisterRender(this); }

void TRPRender::SetDisplayName(const AnsiString& value)
{
  // The registry entry carries the name, so it is taken out under the old name and added again
  // under the new one, at the end of the list.
  UnregisterRender(this);
  FDisplayName = value;
  RegisterRender(this);
}

// Bit 0 stands for the printer and bit 1 for the preview; the other bits are kept. A mask of 5
// becomes 6 here, and AllowPrinterOnly turns 6 back into 5.
void TRPRender::AllowPreviewOnly() { AllowedOutputs = static_cast<uint8_t>((AllowedOutputs & ~1u) | 2u); }

void TRPRender::AllowPrinterOnly() { AllowedOutputs = static_cast<uint8_t>((AllowedOutputs & ~2u) | 1u); }

void TRPRender::AllowAll() { AllowedOutputs = static_cast<uint8_t>(AllowedOutputs | 3u); }

bool TRPRender::GetOutputInvalid()
{
  int kind = GetOutputKind();
  // The range test comes first because the mask has only eight bits. With a mask of 6, kinds 1 and
  // 2 are valid and kind 0 is not.
  return kind < 0 || kind > 7 || !(AllowedOutputs & (1u << kind));
}

void TRPRender::PrintImageRect(double x1, double y1, double x2, double y2, TStream& imageStream,
                               const AnsiString& imageType)
{
  // A renderer that draws no picture has no use for the decoded one.
  if (!OnDecodeImage || !(PictureDPI() > 0))
    return;
  const std::unique_ptr<TGraphic> graphic = PictureSupport().Create(TGraphicKind::Bitmap);
  auto& bitmap = static_cast<TBitmap&>(*graphic);
  // A JPEG keeps its bytes beside the decoded pixels, for output that stores it as it came.
  const int64_t start = imageStream.Position();
  std::string bytes = imageStream.ReadString(imageStream.Remaining());
  // Reading the bytes used up the stream; the decoder must start where they began.
  imageStream.SetPosition(start);
  OnDecodeImage(this, imageStream, imageType, bitmap);
  // The bytes are kept only if the decoder has not stored any itself, did produce a picture, and
  // the data begins with the JPEG signature.
  if (bitmap.JpegSource().empty() && !bitmap.Empty() && bytes.starts_with("\xFF\xD8\xFF"))
    bitmap.SetJpegSource(std::move(bytes));
  PrintBitmapRect(x1, y1, x2, y2, bitmap);
}

// Never below 300: a device of 96 by 96 gives 300, one of 600 by 1200 gives 1200.
double TRPRender::PictureDPI() { return std::max({GetXDPI(), GetYDPI(), 300.0}); }

// Limits the pixel count of a page to between 4,194,304 and 36,000,000. For 8.5 by 11, 300 dpi
// gives 8,415,000, while 100 dpi is raised to the minimum and 1200 dpi cut to the maximum. An
// unusable size counts as 8.5 by 11; an unusable dpi gives 0.
int64_t PagePicturePixels(double width, double height, double dpi)
{
  if (!(dpi > 0) || !std::isfinite(dpi))
    return 0;
  constexpr double MinPixels = double(int64_t(1) << 22);
  constexpr double MaxPixels = 6000.0 * 6000.0;
  if (!(width > 0 && height > 0 && std::isfinite(width * height))) {
    width = 8.5;
    height = 11;
  }
  const double pixels = width * dpi * height * dpi;
  return static_cast<int64_t>(std::isfinite(pixels) ? std::clamp(pixels, MinPixels, MaxPixels) : MaxPixels);
}

// Puts a blank between neighbouring non-blank characters and returns how many it added, but at
// least 1. "abc" becomes "a b c" and gives 2. CharNext keeps multi-byte characters whole.
int TRPRender::SpreadWord(AnsiString& text)
{
  AnsiString spread;
  int gaps = 0;
  bool previousNonBlank = false;
  for (int i = 1; i <= Length(text);) {
    const int next = CharNext(text, i);
    const bool blank = text[static_cast<size_t>(i - 1)] == ' ';
    if (!blank && previousNonBlank) {
      spread += ' ';
      ++gaps;
    }
    spread.append(text, static_cast<size_t>(i - 1), static_cast<size_t>(next - i));
    previousNonBlank = !blank;
    i = next;
  }
  text = std::move(spread);
  return std::max(gaps, 1);
}

int TRPRender::CountInnerSpaces(const AnsiString& text)
{
  size_t first = text.find_first_not_of(' ');
  if (first == AnsiString::npos)
    return 0;
  size_t last = text.find_last_not_of(' ');
  int count = 0;
  for (size_t i = first; i <= last; ++i)
    if (text[i] == ' ')
      ++count;
  return count;
}

// Leading blanks stay with the word and the blank after it stays in the text: " ab cd" yields "
// ab" and leaves " cd". Text without a further break is handed over whole and left empty.
void TRPRender::GetNextWord(AnsiString& text, AnsiString& word)
{
  const int length = Length(text);
  bool seenNonBlank = false;
  int i = 1;
  while (i <= length) {
    if (text[static_cast<size_t>(i - 1)] == ' ') {
      if (seenNonBlank) {
        word = text.substr(0, static_cast<size_t>(i - 1));
        text.erase(0, static_cast<size_t>(i - 1));
        return;
      }
      ++i;
    } else {
      seenNonBlank = true;
      i = CharNext(text, i);
    }
  }
  word = std::move(text);
  text.clear();
}

void TRPRender::GetLeadingSpaces(AnsiString& text, AnsiString& spaces)
{
  size_t count = text.find_first_not_of(' ');
  if (count == AnsiString::npos)
    count = text.size();
  spaces.assign(count, ' ');
  text.erase(0, count);
}

// Rotation is in degrees and y grows downwards, so the sine is subtracted: at 90 degrees a width
// of 2 leaves x practically unchanged and lowers y by 2.
void TRPRender::AdvancePos(double& x, double& y, double width)
{
  int rotation = Converter ? Converter->FontRec.Rotation : 0;
  if (rotation == 0) {
    x += width;
    return;
  }
  double radians = rotation * std::numbers::pi / 180.0;
  x += std::cos(radians) * width;
  y -= std::sin(radians) * width;
}

// The base class only skips the data, so that reading goes on behind it. Too large a count throws
// before the position moves.
void TRPRender::PrintDataStream(TStream& stream, int64_t count)
{
  if (count > stream.Remaining())
    throw EReadError("Stream read error");
  if (count > 0)
    stream.Seek(count, TSeekOrigin::soCurrent);
}

// A call made during rendering is ignored. A null stream reuses the present input, or opens
// InputFileName if there is none.
void TRPRender::RenderStream(TStream* stream)
{
  if (FRendering)
    return;
  if (stream) {
    FreeOwnInputStream();
    FInputStream = stream;
  }
  if (!FInputStream) {
    FOwnInputStream = std::make_unique<TFileStream>(InputFileName, fmOpenRead | fmShareDenyWrite);
    FInputStream = FOwnInputStream.get();
  }
  RenderPage(0);
}

void TRPRender::RenderPage(int page)
{
  if (!FInputStream)
    return;
  auto converter = std::make_unique<TRPConverter>(*FInputStream, *this);
  FRendering = true;
  try {
    converter->Generate(page, false);
  } catch (...) {
    // On both ways out the pointer is cleared before the converter is destroyed, so it never
    // outlives the object made here.
    Converter = nullptr;
    converter.reset();
    FRendering = false;
    throw;
  }
  Converter = nullptr;
  converter.reset();
  FRendering = false;
}

void TRPRender::RenderToFile(TStream* stream, const TFileName& fileName)
{
  OutputFileName = fileName;
  RenderStream(stream);
}

int TRPRender::XToDevice(double x) { return CheckedInt32(static_cast<double>(Round(x * GetXDPI()))); }

int TRPRender::YToDevice(double y) { return CheckedInt32(static_cast<double>(Round(y * GetYDPI()))); }

void TRPRender::RenderFile(const AnsiString& fileName)
{
  InputFileName = fileName;
  // Without this, RenderStream(nullptr) would go on reading the previous input instead of opening
  // the new file.
  ClearInputStream();
  RenderStream(nullptr);
}

void TRPRender::ClearInputStream()
{
  FreeOwnInputStream();
  FInputStream = nullptr;
}

// Drops each run from character code 1 through the next code 4. If the closing code is missing,
// the rest of the text is dropped as well.
void TRPRender::StripFormatting(const AnsiString& text, AnsiString& plain)
{
  plain.clear();
  plain.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '\1') {
      size_t close = text.find('\4', i + 1);
      if (close == AnsiString::npos)
        break;
      i = close + 1;
    } else {
      plain += text[i++];
    }
  }
}

void TRPRender::FreeOwnInputStream()
{
  if (FOwnInputStream) {
    // A stream supplied by the caller stays in place; only a pointer to the file about to be freed
    // is cleared.
    if (FInputStream == FOwnInputStream.get())
      FInputStream = nullptr;
    FOwnInputStream.reset();
  }
}

// ---- TRPRenderStream ---------------------------------------------------------------------------

TClass TRPRenderStream::StaticClass() { return DefineClass<TRPRenderStream, TRPRender>("TRPRenderStream"); }

TRPRenderStream::TRPRenderStream(TComponent* owner) : TRPRender(owner) {}

TRPRenderStream::~TRPRenderStream()
{
  FFileStream.reset();  // an output never closed is discarded
  FreeOwnInputStream();
}

void TRPRenderStream::Print(const AnsiString& text)
{
  if (!text.empty() && FOutputStream)
    FOutputStream->WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
}

void TRPRenderStream::PrintF(std::string_view format, std::initializer_list<TVarRec> args)
{
  Print(Format(format, args));
}

void TRPRenderStream::PrintLn(const AnsiString& text) { Print(text + "\r\n"); }

void TRPRenderStream::PrintLnF(std::string_view format, std::initializer_list<TVarRec> args)
{
  PrintLn(Format(format, args));
}

void TRPRenderStream::CloseOutput()
{
  // The members are emptied before the file is finished, so the renderer holds no half-closed
  // output if Commit throws. A stream set by SetOutputStream is merely let go.
  std::unique_ptr<TSaveStream> file = std::move(FFileStream);
  FOutputStream = nullptr;
  FreeOwnInputStream();
  if (file) {
    if (RenderFailed)
      file->Discard();
    else
      file->Commit();
  }
}

void TRPRenderStream::OpenOutputFile(const TFileName& fileName)
{
  // The new file is created first; if that throws, the present output stays as it was.
  auto file = std::make_unique<TSaveStream>(fileName);
  FFileStream = std::move(file);
  FOutputStream = FFileStream.get();
}

void TRPRenderStream::RenderToNamedFile(TStream* stream, const TFileName& fileName)
{
  // Tested before the file is opened, since otherwise the output of the rendering in progress
  // would be replaced.
  if (Rendering())
    return;
  TFileName name = fileName;
  const size_t nameStart = name.rfind('/');
  // The search starts after the last slash, so a dot in a folder name does not count. "out/report"
  // with the mask "*.pdf;*.x" becomes "out/report.pdf": the first extension up to the semicolon.
  if (name.find('.', nameStart == TFileName::npos ? 0 : nameStart + 1) == TFileName::npos) {
    const AnsiString& mask = FileExtension();
    const size_t dot = mask.find('.');
    if (dot != AnsiString::npos) {
      const size_t end = mask.find(';', dot);
      name += mask.substr(dot, end == AnsiString::npos ? AnsiString::npos : end - dot);
    }
  }
  OutputFileName = name;
  OpenOutputFile(name);
  try {
    RenderStream(stream);
  } catch (...) {
    // The output may have been closed during rendering already; only one still open is marked as
    // failed and discarded.
    if (OutputStream()) {
      RenderFailed = true;
      CloseOutput();
    }
    throw;
  }
  if (OutputStream())
    CloseOutput();
}

// The two steps add up to the full width, so RightText receives the right edge, where x and y also
// remain. With width 3 and text 1 wide, x moves by 2 and then by 1 when unrotated.
void TRPRenderStream::AdvanceRightText(double& x, double& y, double width, const AnsiString& text)
{
  if (!Converter)
    return;
  const double w = Converter->TextWidth(text);
  AdvancePos(x, y, width - w);
  AdvancePos(x, y, w);
  RightText(text, x, y);
}

void TRPRenderStream::SetOutputStream(TStream* stream) { FOutputStream = stream; }

}  // namespace ampwise
