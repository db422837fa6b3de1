// The Qt implementations of the desktop services and of the GUI side of the core hooks.
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QComboBox>
#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QImage>
#include <QMessageBox>
#include <QMimeData>
#include <QLabel>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <cmath>
#include <map>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/gui/Application.h"
#include "platform/gui/FileDialogs.h"
#include "platform/gui/FindDialogs.h"
#include "platform/gui/Forms.h"
#include "platform/gui/Services.h"
#include "platform/gui/WidgetBridge.h"

namespace ampwise {

namespace {

// Paths in the requests are bytes in the file system's encoding, and these two functions convert
// them to Qt's strings and back.
QString NativeToQString(const std::string& path) { return QFile::decodeName(QByteArray::fromStdString(path)); }

std::string QStringToNative(const QString& path) { return QFile::encodeName(path).toStdString(); }

// "Files|*.bxq|Templates|*.bxw" to Qt's "Files (*.bxq)", "Templates (*.bxw)"; a description that
// already ends with its patterns in parentheses ("Snapshots (*.ndr)|*.ndr") is taken as it stands.
QStringList QtNameFilters(const AnsiString& filter)
{
  // Parts are read in pairs, so a last description without patterns is dropped and an empty filter
  // gives an empty list. "Sound|*.wav;*.mp3" becomes "Sound (*.wav *.mp3)", as Qt separates
  // patterns by spaces.
  QStringList parts = ToQString(filter).split(QLatin1Char('|'));
  QStringList result;
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QString patterns = parts[i + 1];
    patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
    const QString shown = QStringLiteral("(") + patterns + QLatin1Char(')');
    if (parts[i].endsWith(shown, Qt::CaseInsensitive))
      result << parts[i];
    else
      result << parts[i] + QLatin1Char(' ') + shown;
  }
  return result;
}

// The request carries the settings in and the choice out; it is changed just when the user
// accepts.
class TQtFileDialogs : public IFileDialogService {
public:
  bool Execute(TFileDialogRequest& request) override
  {
    // A folder that is gone (or a damaged setting) starts the dialog in the current directory.
    QString folder = NativeToQString(request.InitialDir);
    if (!folder.isEmpty() && !QFileInfo(folder).isDir())
      folder = QDir::currentPath();
    QFileDialog dialog(QApplication::activeWindow(), ToQString(request.Title), folder);
    const bool save = request.Kind == TFileDialogRequest::fdSave;
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(!save && (request.Options & ofFileMustExist) ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !(request.Options & ofOverwritePrompt));
    const QStringList filters = QtNameFilters(request.Filter);
    if (!filters.isEmpty()) {
      dialog.setNameFilters(filters);
      // FilterIndex counts from 1 and is brought into range: with three filters, 0 selects the
      // first and 9 the last.
      dialog.selectNameFilter(filters[std::clamp<qsizetype>(request.FilterIndex - 1, 0, filters.size() - 1)]);
    }
    // A save dialog gives a typed name without an extension the chosen filter's plain "*.ext", or
    // the default one; the overwrite question then sees the full name.
    auto defaultSuffix = [&request, &filters, save](const QString& nameFilter) {
      // Back to counting from 1. A filter that is not found gives -1 + 1 = 0, the same as having
      // no filters.
      const int index = filters.isEmpty() ? 0 : static_cast<int>(filters.indexOf(nameFilter)) + 1;
      return ToQString(save ? DefaultExtensionFor(request.Filter, index, request.DefaultExt) : request.DefaultExt);
    };
    dialog.setDefaultSuffix(defaultSuffix(dialog.selectedNameFilter()));
    // The suffix belongs to the selected filter, so it has to be set again when the user picks
    // another one.
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog,
                     [&dialog, defaultSuffix](const QString& nameFilter) { dialog.setDefaultSuffix(defaultSuffix(nameFilter)); });
    if (!request.FileName.empty())
      dialog.selectFile(NativeToQString(request.FileName));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
      return false;
    request.FileName = QStringToNative(dialog.selectedFiles().first());
    if (!filters.isEmpty())
      request.FilterIndex = static_cast<int>(filters.indexOf(dialog.selectedNameFilter())) + 1;
    return true;
  }
};

class TQtModalForms : public IModalFormService {
public:
  TModalResult ShowModal(TCustomForm& form) override { return form.ExecuteModal(); }
};

// The blocks placed by this process are kept as they were placed and offered to other programs as
// MIME data; what another program placed is converted when it is read.
class TQtClipboard : public IClipboardService {
public:
  // Dropping the mark as well makes Ours false, so later reads go to the clipboard's own data.
  void Clear() override
  {
    FBlocks.clear();
    FMark.clear();
    QGuiApplication::clipboard()->clear();
  }
  void SetAsText(const AnsiString& text) override
  {
    // Text replaces all formats placed before, whereas SetBlock alone adds a format to those this
    // process still has there.
    FBlocks.clear();
    SetBlock(CF_TEXT, MakeClipboardBlock(text));
  }
  AnsiString AsText() override
  {
    std::string block;
    return GetBlock(CF_TEXT, block) ? AnsiString(ClipboardBlockText(block)) : AnsiString();
  }
  bool HasText() override { return !AsText().empty(); }
  void SetBlock(unsigned format, std::string block) override
  {
    // Another program took the clipboard since: what this process placed before is gone.
    if (!Ours(QGuiApplication::clipboard()->mimeData()))
      FBlocks.clear();
    FBlocks[format] = std::move(block);
    // The clipboard takes ownership of the data object, so a new one is built from all blocks each
    // time. After a text block and then a second format, the second object offers both.
    auto* mime = new QMimeData();
    for (const auto& [number, data] : FBlocks)
      for (const TClipboardMime& offer : ClipboardBlockToMime(number, data))
        mime->setData(QString::fromStdString(offer.Type), QByteArray::fromStdString(offer.Bytes));
    // The mark joins process id and a running number: the second placement of process 4321 is
    // "4321:2". Another running instance therefore has a different mark, and so does an earlier
    // placement of this one.
    FMark = std::to_string(::getpid()) + ":" + std::to_string(++FSerial);
    mime->setData(MarkType, QByteArray::fromStdString(FMark));
    QGuiApplication::clipboard()->setMimeData(mime);
  }
  bool GetBlock(unsigned format, std::string& block) override
  {
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    if (!mime)
      return false;
    // Our own blocks come back byte for byte, without a trip through MIME. A format not placed by
    // this process gives false; no conversion from another is tried.
    if (Ours(mime)) {
      const auto found = FBlocks.find(format);
      if (found == FBlocks.end())
        return false;
      block = found->second;
      return true;
    }
    // The converter asks for the MIME types it can use, and this callback supplies their bytes.
    // Text is taken through Qt's text() and passed on as UTF-8. A PNG the other program offers is
    // used as it is; any other image Qt can read is encoded as PNG first.
    return ClipboardMimeToBlock(format, [mime](const std::string& type, std::string& bytes) {
      const QString name = QString::fromStdString(type);
      QByteArray data;
      if (type == "text/plain" && mime->hasText()) {
        data = mime->text().toUtf8();
      } else if (mime->hasFormat(name)) {
        data = mime->data(name);
      } else if (type == "image/png" && mime->hasImage()) {
        QBuffer buffer(&data);
        buffer.open(QIODevice::WriteOnly);
        if (!qvariant_cast<QImage>(mime->imageData()).save(&buffer, "PNG"))
          return false;
      } else {
        return false;
      }
      bytes.assign(data.constData(), static_cast<size_t>(data.size()));
      return true;
    }, block);
  }

private:
  // Data without a mark yields an empty string. Without the test for an empty FMark, foreign data
  // would count as ours before the first placement.
  bool Ours(const QMimeData* mime) const { return mime && !FMark.empty() && mime->data(MarkType).toStdString() == FMark; }
  // The data this process placed last carries a mark of the process and the placement.
  static inline const QString MarkType = QStringLiteral("application/x-ampwise-clipboard-mark");
  std::map<unsigned, std::string> FBlocks;
  std::string FMark;
  uint64_t FSerial = 0;
};

class TQtShell : public IShellService {
public:
  void Open(const std::string& target) override
  {
    // A target such as "mailto:..." has a scheme of six letters and is opened unchanged.
    // "notes.txt" has none and becomes the URL of a file, resolved against the current directory.
    const QString text = NativeToQString(target);
    QUrl url(text);
    if (url.scheme().size() < 2)  // no scheme, or a drive-like one-letter prefix: a file name
      url = QUrl::fromLocalFile(QFileInfo(text).absoluteFilePath());
    QDesktopServices::openUrl(url);
  }

  void OpenWatched(const std::string& path, std::function<void()> onFailure) override
  {
    // xdg-open as a child of its own, polled without blocking the window.
    const std::string absolute = QFile::encodeName(QFileInfo(NativeToQString(path)).absoluteFilePath()).toStdString();
    char program[] = "xdg-open";
    // The spawn call wants writable argument strings, hence the copies. The path is absolute, so a
    // file name starting with a dash is not read as an option.
    std::string argument = absolute;
    char* argv[] = {program, argument.data(), nullptr};
    pid_t child = 0;
    // A non-zero result means no child was started, and onFailure runs before this method returns.
    // Where the system reports a missing program only from the child, it exits with 127 and the
    // timer below notices.
    if (::posix_spawnp(&child, program, nullptr, nullptr, argv, environ) != 0) {
      if (onFailure)
        Guarded(onFailure);
      return;
    }
    // Owned by the application object, so the polling goes on after this call returns. It needs a
    // running event loop.
    auto* timer = new QTimer(QCoreApplication::instance());
    QObject::connect(timer, &QTimer::timeout, timer, [timer, child, onFailure = std::move(onFailure)] {
      int status = 0;
      // WNOHANG returns 0 while the child runs. Once it has ended, this call also collects it, so
      // no zombie process remains.
      const pid_t done = ::waitpid(child, &status, WNOHANG);
      if (done == 0)
        return;
      // Stopped before onFailure runs: a handler that opens a message box runs an event loop, in
      // which the timer would fire again for a child already collected.
      timer->stop();
      timer->deleteLater();
      // Failure is a non-zero exit status or an end by a signal. If waitpid itself fails, done is
      // -1 and the polling just ends.
      if (done == child && !(WIFEXITED(status) && WEXITSTATUS(status) == 0) && onFailure)
        Guarded(onFailure);
    });
    timer->start(100);
  }
};

// Ties a requested button to Qt's button and to the modal result it returns. QtMessageBox reads
// the table in both directions.
struct ButtonPair {
  TMsgDlgBtn Button;
  QMessageBox::StandardButton Qt;
  TModalResult Result;
};

constexpr ButtonPair Buttons[] = {
    {mbYes, QMessageBox::Yes, mrYes},       {mbNo, QMessageBox::No, mrNo},
    {mbOK, QMessageBox::Ok, mrOk},          {mbCancel, QMessageBox::Cancel, mrCancel},
    {mbAbort, QMessageBox::Abort, mrAbort}, {mbRetry, QMessageBox::Retry, mrRetry},
    {mbIgnore, QMessageBox::Ignore, mrIgnore},
};

// Device settings into a Qt printer, and back.
void ApplyDevMode(QPrinter& printer, const TDevMode& devMode)
{
  // A setting is applied just when its bit is in dmFields; otherwise the printer keeps its own
  // value.
  if (devMode.dmFields & DM_ORIENTATION)
    printer.setPageOrientation(devMode.dmOrientation == DMORIENT_LANDSCAPE ? QPageLayout::Landscape : QPageLayout::Portrait);
  if (devMode.dmFields & DM_PAPERSIZE) {
    // Paper numbers Qt does not know come back as Custom. Those and DMPAPER_USER use the given
    // measures, in tenths of a millimetre: 2100 by 2970 is 210 by 297 mm. Without positive
    // measures the page size stays as it was.
    QPageSize::PageSizeId id = QPageSize::id(devMode.dmPaperSize);
    if (devMode.dmPaperSize != DMPAPER_USER && id != QPageSize::Custom)
      printer.setPageSize(QPageSize(id));
    else if (devMode.dmPaperWidth > 0 && devMode.dmPaperLength > 0)
      printer.setPageSize(QPageSize(QSizeF(devMode.dmPaperWidth / 10.0, devMode.dmPaperLength / 10.0), QPageSize::Millimeter));
  }
  if ((devMode.dmFields & DM_COPIES) && devMode.dmCopies > 0)
    printer.setCopyCount(devMode.dmCopies);
  if (devMode.dmFields & DM_DUPLEX)
    printer.setDuplex(devMode.dmDuplex == DMDUP_VERTICAL     ? QPrinter::DuplexLongSide
                      : devMode.dmDuplex == DMDUP_HORIZONTAL ? QPrinter::DuplexShortSide
                                                             : QPrinter::DuplexNone);
  if (devMode.dmFields & DM_COLLATE)
    printer.setCollateCopies(devMode.dmCollate == DMCOLLATE_TRUE);
  // Positive values are dots per inch; the negative ones are Windows' symbolic quality levels and
  // are not passed on as a resolution.
  if ((devMode.dmFields & DM_PRINTQUALITY) && devMode.dmPrintQuality > 0)
    printer.setResolution(devMode.dmPrintQuality);
}

// Works on a copy of the settings passed in, so fields not written here, such as the print
// quality, keep their values and bits.
TDevMode DevModeOf(QPrinter& printer, TDevMode devMode)
{
  devMode.dmFields |= DM_ORIENTATION | DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH | DM_COPIES | DM_DUPLEX | DM_COLLATE;
  devMode.dmOrientation = printer.pageLayout().orientation() == QPageLayout::Landscape ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
  const QPageSize size = printer.pageLayout().pageSize();
  // A size without a Windows number is stored as user-defined, and the measures below then
  // describe it.
  devMode.dmPaperSize = size.windowsId() > 0 ? static_cast<int16_t>(size.windowsId()) : DMPAPER_USER;
  const QSizeF millimetres = size.size(QPageSize::Millimeter);
  // Rounded rather than cut off, as 215.9 mm times 10 may come out just below 2159.
  devMode.dmPaperWidth = static_cast<int16_t>(std::lround(millimetres.width() * 10));
  devMode.dmPaperLength = static_cast<int16_t>(std::lround(millimetres.height() * 10));
  devMode.dmCopies = static_cast<int16_t>(printer.copyCount());
  devMode.dmDuplex = printer.duplex() == QPrinter::DuplexLongSide    ? DMDUP_VERTICAL
                     : printer.duplex() == QPrinter::DuplexShortSide ? DMDUP_HORIZONTAL
                                                                     : DMDUP_SIMPLEX;
  devMode.dmCollate = printer.collateCopies() ? DMCOLLATE_TRUE : DMCOLLATE_FALSE;
  return devMode;
}

}  // namespace

// The service is created on the first call and shared by later callers, as with the other three
// accessors.
IFileDialogService& QtFileDialogService()
{
  static TQtFileDialogs service;
  return service;
}

IModalFormService& QtModalFormService()
{
  static TQtModalForms service;
  return service;
}

IClipboardService& QtClipboardService()
{
  // Being one shared object matters here: its blocks and mark must outlast the call that placed
  // them.
  static TQtClipboard service;
  return service;
}

IShellService& QtShellService()
{
  static TQtShell service;
  return service;
}

TModalResult QtMessageBox(const TMessageBoxRequest& request)
{
  QWidget* owner = QApplication::activeWindow();
  // The box belongs to the window of the control that asked, or to the find dialog that asked, and
  // otherwise to the active window.
  if (const auto* control = dynamic_cast<const TControl*>(request.Owner); control && control->Widget())
    owner = control->Widget()->window();
  else if (const auto* dialog = dynamic_cast<const TFindDialog*>(request.Owner); dialog && dialog->Widget())
    owner = dialog->Widget();
  QMessageBox box(owner);
  // An empty caption is replaced by the application's title, unless the caller wants it as given
  // or no application object exists.
  const AnsiString caption =
      request.Caption.empty() && !request.CaptionAsGiven && Application ? Application->Title() : request.Caption;
  box.setWindowTitle(ToQString(caption));
  // Lines break at CR LF, LF and a lone CR alike (the label would show a lone CR as nothing).
  QString text = request.TextUtf8.empty() ? ToQString(request.Text) : QString::fromStdString(request.TextUtf8);
  // The pair CR LF must be replaced first; otherwise its CR would turn into a line break of its
  // own and the text would show two.
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
  box.setText(text);
  switch (request.Type) {
    case TMsgDlgType::mtWarning:
      box.setIcon(QMessageBox::Warning);
      break;
    case TMsgDlgType::mtError:
      box.setIcon(QMessageBox::Critical);
      break;
    case TMsgDlgType::mtInformation:
      box.setIcon(QMessageBox::Information);
      break;
    case TMsgDlgType::mtConfirmation:
      box.setIcon(QMessageBox::Question);
      break;
    case TMsgDlgType::mtCustom:
      break;
  }
  QMessageBox::StandardButtons buttons;
  for (const ButtonPair& b : Buttons)
    if (request.Buttons & b.Button)
      buttons |= b.Qt;
  // A request without a known button still gets one, and OK then returns mrOk through the table.
  if (!buttons)
    buttons = QMessageBox::Ok;
  box.setStandardButtons(buttons);
  // If several default bits are set, the first in table order wins, so Yes comes before No.
  for (const ButtonPair& b : Buttons)
    if (request.DefaultButton & b.Button) {
      box.setDefaultButton(b.Qt);
      break;
    }
  const int clicked = box.exec();
  for (const ButtonPair& b : Buttons)
    if (clicked == b.Qt)
      return b.Result;
  // Reached when the box closes with a result that matches no button in the table.
  return DefaultMessageBoxAnswer(request.Buttons);
}

// The dialog comes as a plain TObject; one that is not a print request gives false without showing
// anything. The request's fields are written back after acceptance, so cancelling leaves them as
// they were.
bool QtPrintDialog(TObject& dialog)
{
  auto* request = dynamic_cast<TPrintDialogRequest*>(&dialog);
  if (!request)
    return false;
  QPrinter printer(QPrinter::HighResolution);
  // With no name given, QPrinter stays on the system's default printer.
  if (!request->PrinterName.empty())
    printer.setPrinterName(QString::fromStdString(request->PrinterName));
  // A count of zero or less is raised to one copy.
  printer.setCopyCount(std::max(1, request->Copies));
  printer.setCollateCopies(request->Collate);
  if (request->PageNumbersEnabled && request->PageRange) {
    printer.setPrintRange(QPrinter::PageRange);
    printer.setFromTo(request->FromPage, request->ToPage);
  }
  QPrintDialog box(&printer, QApplication::activeWindow());
  QAbstractPrintDialog::PrintDialogOptions options = box.options();
  options.setFlag(QAbstractPrintDialog::PrintToFile, request->PrintToFileEnabled);
  options.setFlag(QAbstractPrintDialog::PrintPageRange, request->PageNumbersEnabled);
  options.setFlag(QAbstractPrintDialog::PrintCollateCopies, true);
  box.setOptions(options);
  if (request->PageNumbersEnabled)
    box.setMinMax(request->MinPage, request->MaxPage);
  if (box.exec() != QDialog::Accepted)
    return false;
  request->PrinterName = printer.printerName().toStdString();
  request->OutputFileName = QStringToNative(printer.outputFileName());
  // Derived from the file name, which is non-empty just when the output goes to a file.
  request->PrintToFile = !request->OutputFileName.empty();
  request->PageRange = printer.printRange() == QPrinter::PageRange;
  // When no page range was chosen, FromPage and ToPage keep the values the caller gave.
  if (request->PageRange) {
    request->FromPage = printer.fromPage();
    request->ToPage = printer.toPage();
  }
  request->Copies = printer.copyCount();
  request->Collate = printer.collateCopies();
  return true;
}

// The local QPrinter holds the choices while the dialog is open: the printer list and the page
// setup both change it. The request is written from it after OK, so Cancel discards them.
bool QtPrinterSetupDialog(TObject& dialog)
{
  auto* request = dynamic_cast<TPrinterSetupRequest*>(&dialog);
  if (!request)
    return false;
  QPrinter printer(QPrinter::HighResolution);
  if (!request->PrinterName.empty())
    printer.setPrinterName(QString::fromStdString(request->PrinterName));
  ApplyDevMode(printer, request->DevMode);

  QDialog box(QApplication::activeWindow());
  box.setWindowTitle(QStringLiteral("Printer Setup"));
  auto* layout = new QFormLayout(&box);
  auto* printers = new QComboBox(&box);
  printers->addItems(QPrinterInfo::availablePrinterNames());
  // Selected before the change signal is connected below, so filling the list does not set the
  // printer's name again.
  printers->setCurrentText(printer.printerName());
  layout->addRow(QStringLiteral("Printer:"), printers);
  // Created in both cases, since the code below connects to it; the box owns it and deletes it.
  auto* pageSetup = new QPushButton(QStringLiteral("Page Setup..."), &box);
  if (request->FixedPaper.empty()) {
    layout->addRow(QString(), pageSetup);
  } else {
    // Pages laid out already print on their own paper: no choice is offered that would not reach
    // them.
    pageSetup->hide();
    layout->addRow(QStringLiteral("Paper:"), new QLabel(QString::fromStdString(request->FixedPaper), &box));
  }
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &box);
  layout->addRow(buttons);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &box, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &box, &QDialog::reject);
  QObject::connect(printers, &QComboBox::currentTextChanged, &box, [&printer](const QString& name) {
    printer.setPrinterName(name);
  });
  // Works on the same printer object, so its page settings are picked up by DevModeOf after OK.
  QObject::connect(pageSetup, &QPushButton::clicked, &box, [&printer, &box] {
    QPageSetupDialog setup(&printer, &box);
    setup.exec();
  });
  if (box.exec() != QDialog::Accepted)
    return false;
  request->PrinterName = printer.printerName().toStdString();
  // Starts from the settings that came in, so what this dialog does not cover is handed back
  // unchanged.
  request->DevMode = DevModeOf(printer, request->DevMode);
  return true;
}

}  // namespace ampwise
