/*
 * Keeps one current service each for file dialogs, modal forms, the clipboard and the shell, and
 * converts clipboard data. Each service pointer starts at a built-in fallback and returns to it
 * when a null service is set, so the accessors have an object to refer to. Registered formats are
 * numbers given out by name; ClipboardBlockToMime and ClipboardMimeToBlock use them to translate
 * between a format's block of bytes and MIME data. On top of that, components and pictures are
 * written as blocks and read back through the current clipboard service.
 */
#include "platform/gui/Services.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QString>

#include "platform/core/CodePage.h"
#include "platform/core/ComponentStream.h"
#include "platform/core/Streams.h"
#include "platform/graphics/BmpCodec.h"
#include "platform/graphics/Graphic.h"
#include "platform/graphics/Picture.h"
#include "platform/gui/Forms.h"
#include "platform/gui/WidgetBridge.h"

namespace ampwise {

namespace {

// Stand-ins before the application object installs Qt's: dialogs cancel, nothing is shown.
class TNoFileDialogs : public IFileDialogService {
public:
  bool Execute(TFileDialogRequest&) override { return false; }
};

class TNoModalForms : public IModalFormService {
public:
  TModalResult ShowModal(TCustomForm& form) override
  {
    // The form's own result is set as well, so that it agrees with the value returned.
    form.SetModalResult(mrCancel);
    return mrCancel;
  }
};

class TNoClipboard : public IClipboardService {
public:
  void Clear() override {}
  void SetAsText(const AnsiString&) override {}
  AnsiString AsText() override { return ""; }
  bool HasText() override { return false; }
};

class TNoShell : public IShellService {
public:
  void Open(const std::string&) override {}
};

TNoFileDialogs NoFileDialogs;
TNoModalForms NoModalForms;
TNoClipboard NoClipboard;
TNoShell NoShell;

// Never null, which lets the accessors below dereference them without a check.
IFileDialogService* CurrentFileDialogs = &NoFileDialogs;
IModalFormService* CurrentModalForms = &NoModalForms;
IClipboardService* CurrentClipboard = &NoClipboard;
IShellService* CurrentShell = &NoShell;

// Returns the service that was current, possibly the fallback, so a caller can hand it back later
// to restore it. Only the pointer is kept and nothing is deleted: an installed service must live
// until it is replaced.
template <class T>
T* Replace(T*& current, T* service, T& fallback)
{
  T* previous = current;
  current = service ? service : &fallback;
  return previous;
}

}  // namespace

IFileDialogService& FileDialogService() { return *CurrentFileDialogs; }
IModalFormService& ModalFormService() { return *CurrentModalForms; }
IClipboardService& ClipboardService() { return *CurrentClipboard; }
IShellService& ShellService() { return *CurrentShell; }

IFileDialogService* SetFileDialogService(IFileDialogService* service)
{
  // The cast is needed because T is deduced from all three arguments and has to be the interface
  // in each.
  return Replace(CurrentFileDialogs, service, static_cast<IFileDialogService&>(NoFileDialogs));
}

IModalFormService* SetModalFormService(IModalFormService* service)
{
  return Replace(CurrentModalForms, service, static_cast<IModalFormService&>(NoModalForms));
}

IClipboardService* SetClipboardService(IClipboardService* service)
{
  return Replace(CurrentClipboard, service, static_cast<IClipboardService&>(NoClipboard));
}

IShellService* SetShellService(IShellService* service)
{
  return Replace(CurrentShell, service, static_cast<IShellService&>(NoShell));
}

// ---- Clipboard formats and their MIME types ----

namespace {

// A format's number is this plus the index of its name in RegisteredFormats: the third name
// registered gets 0xC002.
constexpr unsigned FirstRegisteredFormat = 0xC000;

// A static inside the function is built at the first call, so formats can be registered even while
// other globals are being constructed.
std::vector<AnsiString>& RegisteredFormats()
{
  static std::vector<AnsiString> names;
  return names;
}

// Without a zero, find gives npos and the whole view is returned.
std::string_view UpToZero(std::string_view bytes) { return bytes.substr(0, bytes.find('\0')); }

// Asking registers the name if it is new, so the check itself can add an entry to the list.
bool IsRtfFormat(unsigned format) { return format == RegisterClipboardFormat("Rich Text Format"); }
bool IsHtmlFormat(unsigned format) { return format == RegisterClipboardFormat("HTML Format"); }

// Formats without a MIME type of their own travel between our processes under this one.
std::string PrivateMimeType(const AnsiString& name) { return "application/x-ampwise-clipboard-" + std::string(name); }

}  // namespace

// The same name gives the same number for as long as the program runs, since names are only ever
// appended. The numbers depend on the order of registration and may differ in another process. An
// empty name gives 0, which no registered format has.
unsigned RegisterClipboardFormat(const AnsiString& name)
{
  if (name.empty())
    return 0;
  std::vector<AnsiString>& names = RegisteredFormats();
  for (size_t i = 0; i < names.size(); ++i)
    if (SameText(names[i], name))
      return FirstRegisteredFormat + static_cast<unsigned>(i);
  names.push_back(name);
  return FirstRegisteredFormat + static_cast<unsigned>(names.size() - 1);
}

AnsiString ClipboardFormatName(unsigned format)
{
  const std::vector<AnsiString>& names = RegisteredFormats();
  // Keeps the index inside the list; the subtraction is unsigned and only means something from the
  // first registered number up.
  if (format < FirstRegisteredFormat || format - FirstRegisteredFormat >= names.size())
    return AnsiString();
  return names[format - FirstRegisteredFormat];
}

// Adds 36 zero bytes, so 3 bytes of data make a block of 39. The first zero is where
// ClipboardBlockText ends the text.
std::string MakeClipboardBlock(std::string_view data)
{
  std::string block(data);
  block.append(4 + 32, '\0');
  return block;
}

std::string_view ClipboardBlockText(std::string_view block) { return UpToZero(block); }

// Text formats are cut at the first zero, which drops the padding; bitmaps and private formats are
// passed on whole because zeros can be part of their data. An unknown format gives an empty list.
std::vector<TClipboardMime> ClipboardBlockToMime(unsigned format, std::string_view block)
{
  if (IsRtfFormat(format)) {
    const std::string rtf(UpToZero(block));
    return {{"text/rtf", rtf}, {"application/rtf", rtf}};
  }
  if (IsHtmlFormat(format))
    return {{"text/html", std::string(UpToZero(block))}};
  if (format == CF_TEXT) {
    std::string text;
    // Turns CR LF into a single LF: for "a", CR, LF, "b" the CR is stored first and then
    // overwritten when the LF arrives. A lone CR or LF stays.
    for (char c : UpToZero(block))
      if (c != '\n' || text.empty() || text.back() != '\r')
        text += c;
      else
        text.back() = '\n';
    return {{"text/plain", AnsiToUtf8(text)}};
  }
  if (format == CF_BITMAP)
    return {{"image/png", std::string(block)}};
  // The MIME type is built from the name and not the number, as another process may have numbered
  // its formats differently.
  const AnsiString name = ClipboardFormatName(format);
  if (name.empty())
    return {};
  return {{PrivateMimeType(name), std::string(block)}};
}

// `offered` is asked for one type at a time, and returns true with the bytes filled in if the
// clipboard has it. `block` is written only on success.
bool ClipboardMimeToBlock(unsigned format, const std::function<bool(const std::string& type, std::string& bytes)>& offered,
                          std::string& block)
{
  std::string bytes;
  if (IsRtfFormat(format)) {
    // Tried in this order; the first type on offer wins.
    for (const char* type : {"text/rtf", "application/rtf", "text/richtext"})
      if (offered(type, bytes)) {
        block = MakeClipboardBlock(UpToZero(bytes));
        return true;
      }
    return false;
  }
  if (IsHtmlFormat(format)) {
    if (!offered("text/html", bytes))
      return false;
    block = MakeClipboardBlock(UpToZero(bytes));
    return true;
  }
  if (format == CF_TEXT) {
    if (!offered("text/plain", bytes))
      return false;
    const std::string_view utf8 = UpToZero(bytes);
    // Line ends stay as the other program wrote them: the plain-text reader ends a paragraph at
    // CR LF, LF and CR alike.
    block = MakeClipboardBlock(FromQString(QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()))));
    return true;
  }
  if (format == CF_BITMAP) {
    if (!offered("image/png", bytes))
      return false;
    // Kept as PNG bytes without padding; DecodeImage reads them later.
    block = std::move(bytes);
    return true;
  }
  const AnsiString name = ClipboardFormatName(format);
  if (name.empty() || !offered(PrivateMimeType(name), bytes))
    return false;
  block = std::move(bytes);
  return true;
}

// One object for the whole program, built at the first call and owned by this function, so callers
// must not delete it.
TClipboard* Clipboard()
{
  static TClipboard clipboard;
  return &clipboard;
}

// ---- The class library's component and picture formats ----

unsigned ComponentClipboardFormat() { return RegisterClipboardFormat("Ampwise Component"); }
unsigned PictureClipboardFormat() { return RegisterClipboardFormat("Ampwise Picture"); }

// The layout is the class name, a zero byte, then the graphic's bytes. ReadPictureFromClipboard
// splits at the first zero and picks the class by that name, so both have to change together.
std::string PictureClipboardBlock(const TGraphic& graphic)
{
  std::string block(graphic.ClassName());
  block += '\0';
  block += graphic.SaveToBytes();
  return block;
}

bool CopyComponentToClipboard(TComponent* component)
{
  if (!component)
    return false;
  std::string bytes;
  // The component is written out completely before the clipboard is cleared, so a failure here
  // leaves the old contents in place.
  try {
    TMemoryStream stream;
    TWriter writer(stream);
    writer.WriteRootComponent(component);
    bytes.assign(stream.Bytes());
  } catch (const Exception&) {
    return false;
  } catch (const std::bad_alloc&) {
    return false;
  }
  IClipboardService& clipboard = ClipboardService();
  clipboard.Clear();
  clipboard.SetBlock(ComponentClipboardFormat(), std::move(bytes));
  return true;
}

// Gives nullptr if the clipboard has no component. Exceptions raised while reading are not caught
// here and reach the caller, unlike in CopyComponentToClipboard.
std::unique_ptr<TComponent> ReadComponentFromClipboard()
{
  std::string block;
  if (!ClipboardService().GetBlock(ComponentClipboardFormat(), block))
    return nullptr;
  TMemoryStream stream;
  stream.WriteString(block);
  // Writing leaves the position behind the last byte; the reader has to start at the first.
  stream.SetPosition(0);
  TReader reader(stream);
  return std::unique_ptr<TComponent>(reader.ReadRootComponent(nullptr));
}

namespace {

// PNG (or any image Qt reads) as a bitmap; the size is checked before the pixels are decoded.
std::unique_ptr<TGraphic> DecodeImage(std::string_view bytes)
{
  QByteArray data(bytes.data(), static_cast<qsizetype>(bytes.size()));
  // The buffer works on `data` itself, which therefore has to outlive it and the reader.
  QBuffer buffer(&data);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  const QSize size = reader.size();
  // An image whose size can't be told beforehand is refused too. The product is taken in 64 bits,
  // as two int sides can overflow: 65536 x 65536 is 4294967296.
  if (!size.isValid() || size.width() > MaxDibSide || size.height() > MaxDibSide ||
      static_cast<int64_t>(size.width()) * size.height() > MaxDibPixels)
    throw EInvalidGraphic("Invalid bitmap size");
  QImage image;
  if (!reader.read(&image) || image.isNull())
    throw EInvalidGraphic("Invalid bitmap data");
  auto bitmap = std::make_unique<TBitmap>();
  bitmap->SetImage(image);
  return bitmap;
}

std::unique_ptr<TGraphic> DecodeMetafile(std::string_view bytes)
{
  auto metafile = std::make_unique<TMetafile>();
  metafile->LoadFromBytes(bytes);
  return metafile;
}

}  // namespace

// Tries the library's own format first, then a bitmap, then the metafile formats. False means that
// none of them is there; data that is there but can't be used throws instead.
bool ReadPictureFromClipboard(TPicture& picture)
{
  IClipboardService& clipboard = ClipboardService();
  std::string block;
  std::unique_ptr<TGraphic> graphic;
  if (clipboard.GetBlock(PictureClipboardFormat(), block)) {
    // Without a zero the whole block counts as the name and the data is empty.
    const size_t zero = block.find('\0');
    const std::string_view name = std::string_view(block).substr(0, zero);
    const std::string_view data =
        zero == std::string::npos ? std::string_view() : std::string_view(block).substr(zero + 1);
    if (SameText(name, "TBitmap")) {
      graphic = std::make_unique<TBitmap>();
      graphic->LoadFromBytes(data);
    } else if (SameText(name, "TMetafile")) {
      graphic = DecodeMetafile(data);
    } else {
      throw EInvalidGraphic("Unknown picture format");
    }
  } else if (clipboard.GetBlock(CF_BITMAP, block)) {
    graphic = DecodeImage(block);
  } else if (clipboard.GetBlock(CF_ENHMETAFILE, block) || clipboard.GetBlock(CF_METAFILEPICT, block)) {
    graphic = DecodeMetafile(block);
  } else {
    return false;
  }
  // The picture is touched only once the graphic has loaded, so an exception above leaves it as it
  // was. The unique_ptr still owns the graphic and destroys it on return.
  picture.SetGraphic(graphic.get());
  return true;
}

}  // namespace ampwise
