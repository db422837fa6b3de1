/*
 * Presents CUPS printers through the program's printing interface, with papers, bins and job
 * settings in the terms of a Windows-style TDevMode. The backend looks a printer up at the
 * spooler, describes it once and answers capability, default, metric and document requests from
 * that description. A drawn job gathers its pages as one PDF in memory and submits it when the
 * document ends, while a raw job opens its spooler document first and streams each write into it.
 * Both kinds of job hold a reference to the backend, which must outlive them, and leave the reason
 * of a failure in its last-error text.
 */
#include "platform/graphics/PrinterBackendCups.h"

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>

#include <QBuffer>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include "platform/core/Exceptions.h"
#include "platform/core/SaveFile.h"
#include "platform/graphics/PrinterBackendPage.h"

namespace ampwise {
namespace {

constexpr int DefaultResolution = 300;
constexpr int FirstOwnNumber = 1001;  // papers outside the table and bins; clear of bin 265

// A printer as the spooler describes it.
struct TCupsPrinter {
  // Papers and MediaNames are parallel, as are Bins and SourceNames. An entry added to or left out
  // of one must be added to or left out of the other, since JobOptions finds a number in the first
  // and sends the keyword at the same index of the second.
  TPrinterCapabilities Capabilities;
  std::vector<std::string> MediaNames;  // per paper of Capabilities.Papers
  std::vector<std::string> SourceNames; // per bin
  int Resolution = DefaultResolution;
  int DefaultPaper = DMPAPER_LETTER;
};

// Hundredths of a millimetre to tenths, rounded.
int Tenths(int hundredths) { return (hundredths + 5) / 10; }

bool Contains(const TCupsApi& api, ipp_attribute_t* attribute, const char* value)
{
  // A printer that does not report the attribute gives null here, which counts as not supporting
  // the value.
  if (!attribute)
    return false;
  for (int i = 0, n = api.IppGetCount(attribute); i < n; ++i) {
    const char* s = api.IppGetString(attribute, i, nullptr);
    if (s && std::string_view(s) == value)
      return true;
  }
  return false;
}

// The paper-table number of a size, 0 when no row has it (within half a millimetre).
int TableNumber(int width, int length)
{
  for (const TPaperSizeEntry& entry : PaperSizeTable()) {
    // Rows without a fixed size cannot be matched by measurement.
    if (entry.Width <= 0)
      continue;
    // The table holds inches and the caller passes tenths of a millimetre, 254 to the inch: 8.5
    // becomes 2159 and 11 becomes 2794. The tolerance of 5 below absorbs the rounding differences
    // between inch and metric statements of one size. The first matching row wins, and width and
    // length are not swapped, so a rotated sheet is a different size.
    int w = static_cast<int>(entry.Width * 254 + 0.5);
    int l = static_cast<int>(entry.Height * 254 + 0.5);
    if (std::abs(w - width) <= 5 && std::abs(l - length) <= 5)
      return entry.Number;
  }
  return 0;
}

// Vertical duplex binds along the long edge and horizontal along the short one. Values other than
// these two print one-sided.
const char* SidesOption(int16_t duplex)
{
  switch (duplex) {
  case DMDUP_VERTICAL:
    return "two-sided-long-edge";
  case DMDUP_HORIZONTAL:
    return "two-sided-short-edge";
  default:
    return "one-sided";
  }
}

// The digits are the IPP print-quality values for draft, normal and high. A quality given as a
// number of dots per inch matches no case and yields null, which makes JobOptions leave the option
// out.
const char* QualityOption(int16_t quality)
{
  switch (quality) {
  case DMRES_DRAFT:
  case DMRES_LOW:
    return "3";
  case DMRES_MEDIUM:
    return "4";
  case DMRES_HIGH:
    return "5";
  default:
    return nullptr;
  }
}

class TCupsBackend;

// Pages must be started in order, and EndDoc is what delivers the result; destroying the job or
// calling AbortDoc sends nothing to the spooler, because no spooler job exists before EndDoc.
class TCupsPrintJob : public TPrintJob {
public:
  TCupsPrintJob(TCupsBackend& backend, const AnsiString& printer, const TDevMode& devMode, const AnsiString& title,
                const std::string& outputFile, TCupsPrinter info);
  ~TCupsPrintJob() override;

  bool StartPage(const TDevMode& devMode) override;
  // Null between pages, so a caller can draw only after a successful StartPage and before EndPage.
  QPaintDevice* PageDevice() override { return FPage.IsOpen() ? &FPage : nullptr; }
  bool EndPage() override;
  bool PassThrough(std::string_view bytes) override;
  bool EndDoc() override;
  void AbortDoc() override;

private:
  TCupsBackend& FBackend;
  AnsiString FPrinter;
  TDevMode FDevMode;
  AnsiString FTitle;
  std::string FOutputFile;
  // The job's own copy of the description, so paper and bin numbers keep their meaning until
  // EndDoc even if the backend asks the spooler again meanwhile.
  TCupsPrinter FInfo;
  // The order of the next members matters: they are destroyed in reverse, so the painter goes
  // before the writer it draws on, and the writer before the buffer it writes to.
  QBuffer FBuffer;
  std::unique_ptr<QPdfWriter> FWriter;
  QPainter FPainter;  // on the PDF writer, from the first page to the end of the document
  // The open page: its painters draw with FPainter, so that glyph runs stay text in the PDF.
  TPrinterPage FPage;
  bool FWarned = false;
};

// A job number above zero in FJob means a document is open. StartDoc sets it only once both the
// job and its document were accepted, and EndDoc and Close reset it.
class TCupsRawPrinter : public TRawPrinter {
public:
  TCupsRawPrinter(TCupsBackend& backend, const AnsiString& printer) : FBackend(backend), FPrinter(printer) {}
  ~TCupsRawPrinter() override { Close(); }

  bool StartDoc(const AnsiString& documentName) override;
  // Raw data has no pages of its own, so page calls send nothing and merely report whether a
  // document is open.
  bool StartPage() override { return Open(); }
  bool EndPage() override { return Open(); }
  bool Write(std::string_view bytes, size_t& written) override;
  bool EndDoc() override;
  bool Close() override;

private:
  bool Open();

  TCupsBackend& FBackend;
  AnsiString FPrinter;
  int FJob = 0;
};

class TCupsBackend : public TPrinterBackend {
public:
  TCupsBackend(const TCupsApi& api, std::chrono::milliseconds keepDescriptions)
    : FApi(api), FKeepDescriptions(keepDescriptions)
  {
  }

  // The backend keeps its own copy of the table, so later changes to the table passed in are not
  // seen here.
  const TCupsApi& Api() const { return FApi; }

  std::vector<AnsiString> Printers() override
  {
    std::vector<AnsiString> names;
    cups_dest_t* dests = nullptr;
    int count = FApi.GetDests2(CUPS_HTTP_DEFAULT, &dests);
    // Names are built as "name" or "name/instance", the form WithDest takes apart again.
    for (int i = 0; i < count; ++i)
      names.push_back(DestName(dests[i]));
    FApi.FreeDests(count, dests);
    return names;
  }

  AnsiString DefaultPrinter() override
  {
    // Stays empty when no destination is marked as the default.
    AnsiString name;
    cups_dest_t* dests = nullptr;
    int count = FApi.GetDests2(CUPS_HTTP_DEFAULT, &dests);
    for (int i = 0; i < count; ++i)
      if (dests[i].is_default)
        name = DestName(dests[i]);
    FApi.FreeDests(count, dests);
    return name;
  }

  bool Capabilities(const AnsiString& printer, TPrinterCapabilities& out) override
  {
    TCupsPrinter info;
    if (!Load(printer, info))
      return false;
    out = info.Capabilities;
    return true;
  }

  bool DefaultDevMode(const AnsiString& printer, TDevMode& out) override
  {
    TCupsPrinter info;
    if (!Load(printer, info))
      return false;
    out = StartingDevMode(info.Capabilities, info.DefaultPaper, info.Resolution);
    return true;
  }

  bool Metrics(const AnsiString& printer, const TDevMode& devMode, TDeviceMetrics& out) override
  {
    TCupsPrinter info;
    if (!Load(printer, info))
      return false;
    // One resolution serves both axes, since Describe keeps only the horizontal value.
    out = MetricsOf(PaperGeometry(devMode, info.Capabilities.Papers), info.Resolution, info.Resolution,
                    info.Capabilities.Color);
    return true;
  }

  std::unique_ptr<TPrintJob> StartDoc(const AnsiString& printer, const TDevMode& devMode, const AnsiString& title,
                                      const std::string& outputFile) override
  {
    TCupsPrinter info;
    if (!Load(printer, info))
      return nullptr;
    // The description is moved into the job. No spooler job is created yet, so a spooler that
    // refuses the job shows up at EndDoc, not here.
    return std::make_unique<TCupsPrintJob>(*this, printer, devMode, title, outputFile, std::move(info));
  }

  std::unique_ptr<TRawPrinter> OpenRawPrinter(const AnsiString& printer) override
  {
    // The empty callback makes this a pure existence check, which also sets the last error when
    // the name is unknown.
    if (!WithDest(printer, [](cups_dest_t&) {}))
      return nullptr;
    return std::make_unique<TCupsRawPrinter>(*this, printer);
  }

  std::string LastError() override { return FLastError; }

  void SetLastError(std::string text) { FLastError = std::move(text); }
  void TakeCupsError()
  {
    // The function pointer itself is tested too, so a table without this entry still yields the
    // general text. Call this straight after the failing request, because a later libcups call can
    // replace the library's message.
    const char* text = FApi.LastErrorString ? FApi.LastErrorString() : nullptr;
    FLastError = text && *text ? text : "The print spooler reported an unknown error.";
  }

  // Calls `use` with the destination of `printer` ("name" or "name/instance"); false when the
  // spooler does not know it.
  bool WithDest(const AnsiString& printer, const std::function<void(cups_dest_t&)>& use)
  {
    std::string name = printer;
    std::string instance;
    // "Office/draft" splits into the queue "Office" and the instance "draft". A trailing slash
    // leaves the instance empty, which is looked up as no instance.
    if (size_t slash = name.find('/'); slash != std::string::npos) {
      instance = name.substr(slash + 1);
      name.resize(slash);
    }
    cups_dest_t* dests = nullptr;
    int count = FApi.GetDests2(CUPS_HTTP_DEFAULT, &dests);
    // An empty name is refused here rather than passed on, because cupsGetDest treats a missing
    // name as a request for the default printer.
    cups_dest_t* dest = name.empty() ? nullptr
                                     : FApi.GetDest(name.c_str(), instance.empty() ? nullptr : instance.c_str(),
                                                    count, dests);
    if (dest)
      use(*dest);
    // The destination points into this list, so it is valid only while `use` runs; a callback must
    // copy whatever it wants to keep.
    FApi.FreeDests(count, dests);
    if (!dest)
      FLastError = "The printer name is invalid.";
    return dest != nullptr;
  }

  // The job options of a document started with `devMode`, after the destination's own options.
  int JobOptions(const AnsiString& printer, const TDevMode& devMode, const TCupsPrinter& info,
                 cups_option_t** options)
  {
    // AddOption returns the new count and may move the array, so both the count and the pointer
    // are carried through each call. The caller releases the array with FreeOptions and the
    // returned count.
    int count = 0;
    // The user's saved options go in first because cupsAddOption replaces an option of the same
    // name: a saved "sides" gives way to the one from the TDevMode below. If the printer has since
    // vanished, the TDevMode's options are still added.
    WithDest(printer, [&](cups_dest_t& dest) {
      for (int i = 0; i < dest.num_options; ++i)
        count = FApi.AddOption(dest.options[i].name, dest.options[i].value, count, options);
    });
    auto add = [&](const char* name, const std::string& value) {
      count = FApi.AddOption(name, value.c_str(), count, options);
    };
    // Each setting is sent only when its dmFields bit is set; otherwise the destination's own
    // option, or the printer's default, stays in force.
    if ((devMode.dmFields & DM_COPIES) && devMode.dmCopies > 0)
      add("copies", std::to_string(devMode.dmCopies));
    if (devMode.dmFields & DM_DUPLEX)
      add("sides", SidesOption(devMode.dmDuplex));
    if (devMode.dmFields & DM_COLLATE)
      add("multiple-document-handling", devMode.dmCollate == DMCOLLATE_TRUE ? "separate-documents-collated-copies"
                                                                            : "separate-documents-uncollated-copies");
    // The bin number means something only within this description, so it is turned back into the
    // spooler's keyword by index. An unknown number adds nothing.
    if (devMode.dmFields & DM_DEFAULTSOURCE) {
      const auto& bins = info.Capabilities.Bins;
      for (size_t i = 0; i < bins.size(); ++i)
        if (bins[i].Number == devMode.dmDefaultSource)
          add("media-source", info.SourceNames[i]);
    }
    // Works like the bins: paper 1001, say, is found at its index and sent as the media keyword
    // stored there. A user-defined size is excluded and adds no media option.
    if (devMode.dmFields & DM_PAPERSIZE) {
      const auto& papers = info.Capabilities.Papers;
      for (size_t i = 0; i < papers.size(); ++i)
        if (papers[i].Number == devMode.dmPaperSize && devMode.dmPaperSize != DMPAPER_USER)
          add("media", info.MediaNames[i]);
    }
    if (devMode.dmFields & DM_PRINTQUALITY)
      if (const char* quality = QualityOption(devMode.dmPrintQuality))
        add("print-quality", quality);
    return count;
  }

private:
  static AnsiString DestName(const cups_dest_t& dest)
  {
    AnsiString name = dest.name ? dest.name : "";
    if (dest.instance && *dest.instance) {
      name += '/';
      name.append(dest.instance);
    }
    return name;
  }

  // Fills `info`, which must come in freshly constructed because Describe appends to its lists.
  // The kept copy is found by the full name, instance included, so two instances of one queue are
  // described separately.
  bool Load(const AnsiString& printer, TCupsPrinter& info)
  {
    using Clock = std::chrono::steady_clock;
    // The time is read before the spooler is asked, so the age of a kept description includes the
    // time the questions took. The steady clock keeps changes of the system time from stretching
    // or cutting it.
    const Clock::time_point now = Clock::now();
    if (FKeepDescriptions.count() > 0) {
      const auto kept = FDescriptions.find(printer);
      if (kept != FDescriptions.end() && now - kept->second.first < FKeepDescriptions) {
        info = kept->second.second;
        return true;
      }
    }
    if (!WithDest(printer, [&](cups_dest_t& dest) { Describe(dest, info); })) {
      // A printer that has gone is forgotten, and failures are not kept, so it is found as soon as
      // the spooler lists it again.
      FDescriptions.erase(printer);
      return false;
    }
    if (FKeepDescriptions.count() > 0)
      FDescriptions[printer] = {now, info};
    return true;
  }

  // Turns the spooler's answers into capabilities, keeping a default for whatever is not answered.
  // If the printer's details cannot be had at all, the result is a printer with Letter alone, not
  // a failure.
  void Describe(cups_dest_t& dest, TCupsPrinter& info)
  {
    cups_dinfo_t* dinfo = FApi.CopyDestInfo(CUPS_HTTP_DEFAULT, &dest);
    TPrinterCapabilities& caps = info.Capabilities;
    int nextNumber = FirstOwnNumber;
    if (dinfo) {
      int count = FApi.GetDestMediaCount(CUPS_HTTP_DEFAULT, &dest, dinfo, CUPS_MEDIA_FLAGS_DEFAULT);
      for (int i = 0; i < count; ++i) {
        cups_size_t size{};
        // A medium that cannot be read is skipped before either list grows, which keeps papers and
        // media names in step.
        if (!FApi.GetDestMediaByIndex(CUPS_HTTP_DEFAULT, &dest, dinfo, i, CUPS_MEDIA_FLAGS_DEFAULT, &size))
          continue;
        TPrinterPaper paper;
        const char* label = FApi.LocalizeDestMedia(CUPS_HTTP_DEFAULT, &dest, dinfo, CUPS_MEDIA_FLAGS_DEFAULT, &size);
        // The localized label is for display; the keyword in size.media stands in for it when
        // there is none, and is what goes back to the spooler.
        paper.Name = label && *label ? label : size.media;
        paper.Width = Tenths(size.width);
        paper.Length = Tenths(size.length);
        paper.MarginLeft = Tenths(size.left);
        paper.MarginTop = Tenths(size.top);
        paper.MarginRight = Tenths(size.right);
        paper.MarginBottom = Tenths(size.bottom);
        paper.Number = TableNumber(paper.Width, paper.Length);
        // Numbers must be unique because a TDevMode names a paper by number alone. When two media
        // match the same table row, such as one size with and without borders, the first keeps the
        // row's number and the second takes the next own number, 1001 if none is used yet.
        for (const TPrinterPaper& earlier : caps.Papers)
          if (earlier.Number == paper.Number)
            paper.Number = 0;
        if (paper.Number == 0)
          paper.Number = nextNumber++;
        caps.Papers.push_back(paper);
        info.MediaNames.push_back(size.media);
      }
      cups_size_t preferred{};
      // The default is matched by keyword, not by size, so that variants of one size stay
      // distinct.
      if (FApi.GetDestMediaDefault(CUPS_HTTP_DEFAULT, &dest, dinfo, CUPS_MEDIA_FLAGS_DEFAULT, &preferred))
        for (size_t i = 0; i < info.MediaNames.size(); ++i)
          if (info.MediaNames[i] == preferred.media) {
            info.DefaultPaper = caps.Papers[i].Number;
            break;
          }

      // Bins count separately from papers, so both can have a 1001; they are looked up through
      // different TDevMode fields and do not clash.
      int binNumber = FirstOwnNumber;
      if (ipp_attribute_t* sources = FApi.FindDestSupported(CUPS_HTTP_DEFAULT, &dest, dinfo, "media-source"))
        for (int i = 0, n = FApi.IppGetCount(sources); i < n; ++i)
          if (const char* source = FApi.IppGetString(sources, i, nullptr)) {
            caps.Bins.push_back({source, binNumber++});
            info.SourceNames.push_back(source);
          }

      if (ipp_attribute_t* resolution = FApi.FindDestDefault(CUPS_HTTP_DEFAULT, &dest, dinfo, "printer-resolution")) {
        int y = 0;
        ipp_res_t units = IPP_RES_PER_INCH;
        int x = FApi.IppGetResolution(resolution, 0, &y, &units);
        // Converts dots per centimetre to dots per inch with rounding: 118 gives (29972 + 50) /
        // 100 = 300.
        if (units == IPP_RES_PER_CM)
          x = (x * 254 + 50) / 100;
        // Values outside this range are ignored and the default resolution stays, so that a zero
        // or absurd answer does not reach the page metrics or the PDF writer.
        if (x > 0 && x <= 10000)
          info.Resolution = x;
      }
      if (ipp_attribute_t* copies = FApi.FindDestSupported(CUPS_HTTP_DEFAULT, &dest, dinfo, "copies")) {
        // Starts at 1 and is clamped to at least 1, so a printer with no usable range still allows
        // a single copy.
        int upper = 1;
        FApi.IppGetRange(copies, 0, &upper);
        caps.MaxCopies = std::max(1, upper);
      }
      caps.Duplex = Contains(FApi, FApi.FindDestSupported(CUPS_HTTP_DEFAULT, &dest, dinfo, "sides"), "two-sided-long-edge");
      caps.Collate = Contains(FApi, FApi.FindDestSupported(CUPS_HTTP_DEFAULT, &dest, dinfo, "multiple-document-handling"),
                              "separate-documents-collated-copies");
      // Unlike duplex and collation, colour is changed only when the printer reports its modes;
      // silence leaves the initial value of the capabilities.
      if (ipp_attribute_t* modes = FApi.FindDestSupported(CUPS_HTTP_DEFAULT, &dest, dinfo, "print-color-mode"))
        caps.Color = Contains(FApi, modes, "color");
      if (ipp_attribute_t* media = FApi.FindDestSupported(CUPS_HTTP_DEFAULT, &dest, dinfo, "media"))
        for (int i = 0, n = FApi.IppGetCount(media); i < n; ++i) {
          const char* name = FApi.IppGetString(media, i, nullptr);
          if (!name)
            continue;
          std::string_view text(name);
          // Custom size limits arrive among the ordinary media keywords, as names with these
          // prefixes. For example, custom_min_3x5in measures 7620 by 12700 hundredths of a
          // millimetre and becomes a minimum extent of 762 by 1270 tenths.
          bool minimum = text.starts_with("custom_min_");
          if (!minimum && !text.starts_with("custom_max_"))
            continue;
          // The size belongs to libcups and can be overwritten by the next lookup, so its values
          // are copied out at once.
          if (pwg_media_t* size = FApi.PwgMediaForPWG(name)) {
            TPoint extent{Tenths(size->width), Tenths(size->length)};
            (minimum ? caps.MinExtent : caps.MaxExtent) = extent;
            caps.HasExtents = true;
          }
        }
      FApi.FreeDestInfo(dinfo);
    }
    // Callers can rely on at least one paper being present. 2159 by 2794 is 8.5 by 11 inches in
    // tenths of a millimetre.
    if (caps.Papers.empty()) {
      caps.Papers.push_back({"Letter", DMPAPER_LETTER, 2159, 2794});
      info.MediaNames.push_back("na_letter_8.5x11in");
      info.DefaultPaper = DMPAPER_LETTER;
    } else if (info.DefaultPaper == DMPAPER_LETTER && caps.Papers.front().Number != DMPAPER_LETTER) {
      // DefaultPaper starts out as Letter, so that value may just mean no default was matched. If
      // the printer has no Letter paper, its first paper becomes the default, which keeps the
      // number one that exists in the list.
      bool hasLetter = false;
      for (const TPrinterPaper& paper : caps.Papers)
        hasLetter = hasLetter || paper.Number == DMPAPER_LETTER;
      if (!hasLetter)
        info.DefaultPaper = caps.Papers.front().Number;
    }
  }

  TCupsApi FApi;
  std::string FLastError;
  std::chrono::milliseconds FKeepDescriptions;
  // By printer name, the time of asking and the answer. It stays empty when descriptions are not
  // kept.
  std::map<AnsiString, std::pair<std::chrono::steady_clock::time_point, TCupsPrinter>> FDescriptions;
};

// ---- drawn jobs --------------------------------------------------------------------------------

TCupsPrintJob::TCupsPrintJob(TCupsBackend& backend, const AnsiString& printer, const TDevMode& devMode,
                             const AnsiString& title, const std::string& outputFile, TCupsPrinter info)
    : FBackend(backend), FPrinter(printer), FDevMode(devMode), FTitle(title), FOutputFile(outputFile),
      FInfo(std::move(info))
{
  // The buffer must be open before the painter begins on the writer, and the resolution must be
  // set before the first page is laid out.
  FBuffer.open(QIODevice::WriteOnly);
  FWriter = std::make_unique<QPdfWriter>(&FBuffer);
  FWriter->setResolution(FInfo.Resolution);
  FWriter->setTitle(QString::fromUtf8(title.data(), static_cast<qsizetype>(title.size())));
  FWriter->setCreator(QStringLiteral("Ampwise"));
}

TCupsPrintJob::~TCupsPrintJob()
{
  // Ends the painter while the writer and buffer still exist, for a job dropped without EndDoc or
  // AbortDoc.
  if (FPainter.isActive())
    FPainter.end();
}

bool TCupsPrintJob::StartPage(const TDevMode& devMode)
{
  // A page left open is closed first, so callers may start the next page without ending the last.
  if (FPage.IsOpen() && !EndPage())
    return false;
  TPaperGeometry geometry = PaperGeometry(devMode, FInfo.Capabilities.Papers);
  // Sizes go from tenths to whole millimetres with a fraction, 2159 to 215.9. Portrait keeps width
  // and length as the geometry gives them, without a swap by the layout.
  QPageLayout layout(QPageSize(QSizeF(geometry.Width / 10.0, geometry.Length / 10.0), QPageSize::Millimeter),
                     QPageLayout::Portrait,
                     QMarginsF(geometry.MarginLeft / 10.0, geometry.MarginTop / 10.0, geometry.MarginRight / 10.0,
                               geometry.MarginBottom / 10.0),
                     QPageLayout::Millimeter);
  // Standard mode: the painter's origin is the top-left of the printable area, as on a printer's
  // device context, in pixels of the writer's resolution.
  FWriter->setPageLayout(layout);
  // The first page comes with beginning the painter; a newPage call there would add a blank one.
  // Later pages keep the same painter running.
  if (!FPainter.isActive()) {
    if (!FPainter.begin(FWriter.get())) {
      FBackend.SetLastError("The PDF document could not be started.");
      return false;
    }
  } else if (!FWriter->newPage()) {
    FBackend.SetLastError("The PDF document could not take another page.");
    return false;
  }
  // Opened last, so that after a failure above PageDevice returns null.
  FPage.Open(MetricsOf(geometry, FInfo.Resolution, FInfo.Resolution, FInfo.Capabilities.Color), &FPainter);
  return true;
}

bool TCupsPrintJob::EndPage()
{
  // Just detaches the page from the painter; the PDF page itself is finished by the next newPage
  // or by the end of the painter.
  FPage.Close();
  return true;
}

bool TCupsPrintJob::PassThrough(std::string_view bytes)
{
  // Reports success although nothing is sent, so a document using pass-through still prints its
  // drawn content.
  if (!FWarned) {
    std::fputs("Ampwise: bytes passed through to the printer cannot enter a PDF print job; they are dropped.\n",
               stderr);
    FWarned = true;
  }
  return true;
}

bool TCupsPrintJob::EndDoc()
{
  EndPage();
  // Ending the painter makes the writer complete the PDF, so the buffer must not be read before
  // this.
  if (FPainter.isActive())
    FPainter.end();
  FBuffer.close();
  const QByteArray& pdf = FBuffer.data();
  // A view into FBuffer without a copy; the buffer must stay unchanged until the bytes are saved
  // or sent.
  std::string_view bytes(pdf.constData(), static_cast<size_t>(pdf.size()));
  // Printing to a file ends here without contacting the spooler, and the job options play no part
  // in it.
  if (!FOutputFile.empty()) {
    try {
      SaveFile(FOutputFile, bytes);
    } catch (const Exception& e) {
      FBackend.SetLastError(e.Message());
      return false;
    }
    return true;
  }

  const TCupsApi& api = FBackend.Api();
  // Requests go to the queue, so an instance is cut off; without a slash, find gives npos and
  // substr keeps the whole name. The full name is still used for JobOptions, which needs the
  // instance's saved options.
  std::string name = FPrinter.substr(0, FPrinter.find('/'));
  cups_option_t* options = nullptr;
  int count = FBackend.JobOptions(FPrinter, FDevMode, FInfo, &options);
  int job = api.CreateJob(CUPS_HTTP_DEFAULT, name.c_str(), FTitle.c_str(), count, options);
  // Released before the result is looked at, so both outcomes free the options.
  api.FreeOptions(count, options);
  if (job <= 0) {
    FBackend.TakeCupsError();
    return false;
  }
  // The final 1 marks this as the job's last document. CONTINUE is the answer that means the
  // server is ready for data.
  bool ok = api.StartDocument(CUPS_HTTP_DEFAULT, name.c_str(), job, FTitle.c_str(), CUPS_FORMAT_PDF, 1) ==
            HTTP_STATUS_CONTINUE;
  if (ok)
    ok = api.WriteRequestData(CUPS_HTTP_DEFAULT, bytes.data(), bytes.size()) == HTTP_STATUS_CONTINUE;
  if (!ok) {
    // The error text is taken before the clean-up, whose own calls would replace it. The document
    // request is then finished so that the connection is free for the cancel request, which
    // removes the incomplete job.
    FBackend.TakeCupsError();
    api.FinishDocument(CUPS_HTTP_DEFAULT, name.c_str());
    api.CancelJob2(CUPS_HTTP_DEFAULT, name.c_str(), job, 0);
    return false;
  }
  // IPP statuses up to this one are successes, some with ignored or conflicting options, so only
  // higher ones count as failure.
  if (api.FinishDocument(CUPS_HTTP_DEFAULT, name.c_str()) > IPP_STATUS_OK_CONFLICTING) {
    FBackend.TakeCupsError();
    return false;
  }
  return true;
}

void TCupsPrintJob::AbortDoc()
{
  // The page lets go of the painter before the painter ends. The buffer's content is simply left
  // unsent.
  FPage.Close();
  if (FPainter.isActive())
    FPainter.end();
  FBuffer.close();
}

// ---- raw jobs ----------------------------------------------------------------------------------

bool TCupsRawPrinter::Open()
{
  if (FJob > 0)
    return true;
  FBackend.SetLastError("The handle is invalid.");
  return false;
}

bool TCupsRawPrinter::StartDoc(const AnsiString& documentName)
{
  const TCupsApi& api = FBackend.Api();
  std::string name = FPrinter.substr(0, FPrinter.find('/'));
  // Sent without options: the bytes are already in the printer's language, and the destination's
  // saved options are not applied.
  int job = api.CreateJob(CUPS_HTTP_DEFAULT, name.c_str(), documentName.c_str(), 0, nullptr);
  if (job <= 0) {
    FBackend.TakeCupsError();
    return false;
  }
  if (api.StartDocument(CUPS_HTTP_DEFAULT, name.c_str(), job, documentName.c_str(), CUPS_FORMAT_RAW, 1) !=
      HTTP_STATUS_CONTINUE) {
    FBackend.TakeCupsError();
    // Without its document the new job would stay behind in the queue, so it is cancelled, after
    // the error text has been taken.
    api.CancelJob2(CUPS_HTTP_DEFAULT, name.c_str(), job, 0);
    return false;
  }
  FJob = job;
  return true;
}

bool TCupsRawPrinter::Write(std::string_view bytes, size_t& written)
{
  // Set first, so that failures report zero bytes. Success reports the full length; there are no
  // partial counts.
  written = 0;
  if (!Open())
    return false;
  if (FBackend.Api().WriteRequestData(CUPS_HTTP_DEFAULT, bytes.data(), bytes.size()) != HTTP_STATUS_CONTINUE) {
    FBackend.TakeCupsError();
    return false;
  }
  written = bytes.size();
  return true;
}

bool TCupsRawPrinter::EndDoc()
{
  if (!Open())
    return false;
  std::string name = FPrinter.substr(0, FPrinter.find('/'));
  // Cleared before finishing, so whatever the outcome, the document counts as closed and a later
  // Close does not cancel a job that was delivered.
  FJob = 0;
  if (FBackend.Api().FinishDocument(CUPS_HTTP_DEFAULT, name.c_str()) > IPP_STATUS_OK_CONFLICTING) {
    FBackend.TakeCupsError();
    return false;
  }
  return true;
}

bool TCupsRawPrinter::Close()
{
  // An open job here was not completed by EndDoc, so it is cancelled rather than printed in part.
  // Its document request is finished first to free the connection. Calling Close again does
  // nothing, which lets the destructor call it too.
  if (FJob > 0) {
    const TCupsApi& api = FBackend.Api();
    std::string name = FPrinter.substr(0, FPrinter.find('/'));
    api.FinishDocument(CUPS_HTTP_DEFAULT, name.c_str());
    api.CancelJob2(CUPS_HTTP_DEFAULT, name.c_str(), FJob, 0);
    FJob = 0;
  }
  return true;
}

}  // namespace

const TCupsApi& RealCupsApi()
{
  // The entries are matched to the fields of TCupsApi by position. Several neighbours share a
  // signature, such as cupsFindDestSupported and cupsFindDestDefault, so swapping them would
  // compile and give wrong answers.
  static const TCupsApi api = {
      cupsGetDests2,
      cupsFreeDests,
      cupsGetDest,
      cupsCopyDestInfo,
      cupsFreeDestInfo,
      cupsFindDestSupported,
      cupsFindDestDefault,
      cupsGetDestMediaCount,
      cupsGetDestMediaByIndex,
      cupsGetDestMediaDefault,
      cupsLocalizeDestMedia,
      ippGetCount,
      ippGetString,
      ippGetRange,
      ippGetResolution,
      pwgMediaForPWG,
      cupsAddOption,
      cupsFreeOptions,
      cupsCreateJob,
      cupsStartDocument,
      cupsWriteRequestData,
      cupsFinishDocument,
      cupsCancelJob2,
      cupsLastErrorString,
  };
  return api;
}

std::unique_ptr<TPrinterBackend> CreateCupsPrinterBackend(const TCupsApi& api,
                                                          std::chrono::milliseconds keepDescriptions)
{
  return std::make_unique<TCupsBackend>(api, keepDescriptions);
}

void UseCupsPrinterBackend()
{
  SetPrinterBackend(CreateCupsPrinterBackend(RealCupsApi(), std::chrono::seconds(2)));
}

}  // namespace ampwise
