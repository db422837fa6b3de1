// rtfprint: prints an RTF file through the CUPS printer backend into a PDF file.
//
//   rtfprint [-P PRINTER] INPUT.rtf OUTPUT.pdf
//
// The document is loaded into a rich-text component on an offscreen form and printed with `Print`;
// the backend writes the job to OUTPUT.pdf instead of sending it. Without -P the printer is a
// stand-in destination known only to this process ("PDF file": no stated capabilities, so 300
// pixels per inch and the papers the document asks for), so no spooler has to run; with -P the
// spooler's printer of that name lends its capabilities.
//
// With RTFPRINT_PAGE_STARTS=1 in the environment the tool prints, on standard error, the time the
// page-start lookups of the job take against the whole run ("page-start-share PERCENT"): after the
// job it repeats the lookups a print of all pages makes (one per printed page, and one for the page
// after the last, which ends the walk) and times them with a steady clock.
//
// Exit status 0 on success, 1 when the file cannot be read, is no RTF (it does not start with
// "{\rtf"), is RTF the reader cannot read, or the job fails, 2 for a usage error. A truncated file
// (it ends inside a group) is only a warning: the text read up to its end is printed, standard error
// says so and the status is 0.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

#include <QByteArray>
#include <QtGlobal>

#include "platform/core/Exceptions.h"
#include "platform/core/Streams.h"
#include "platform/graphics/Printer.h"
#include "platform/graphics/PrinterBackendCups.h"
#include "platform/gui/Application.h"
#include "platform/gui/Forms.h"
#include "richtext/editor/WPRich.h"

using namespace ampwise;

namespace {

using Clock = std::chrono::steady_clock;

// The stand-in destination: one printer, the default, without options or capabilities.
cups_dest_t* StandIn()
{
  static cups_dest_t dests[1] = {{const_cast<char*>("PDF file"), nullptr, 1, 0, nullptr}};
  return dests;
}
int StandInDests(http_t*, cups_dest_t** dests)
{
  *dests = StandIn();
  return 1;
}
void StandInFree(int, cups_dest_t*) {}
cups_dest_t* StandInGet(const char* name, const char* instance, int count, cups_dest_t* dests)
{
  for (int i = 0; i < count; ++i)
    if (name && std::strcmp(name, dests[i].name) == 0 && !instance)
      return &dests[i];
  return nullptr;
}
cups_dinfo_t* StandInInfo(http_t*, cups_dest_t*) { return nullptr; }

// The real library's table; without a named printer the destination calls answer for the stand-in.
TCupsApi BackendApi(bool standIn)
{
  TCupsApi api = RealCupsApi();
  if (standIn) {
    api.GetDests2 = StandInDests;
    api.FreeDests = StandInFree;
    api.GetDest = StandInGet;
    api.CopyDestInfo = StandInInfo;
  }
  return api;
}

// Seconds the page-start lookups of a job of `pages` pages take: pages 0 to `pages`, as a print
// looks up each page and then the one after the last.
double PageStartSeconds(TWPRTFTextInput& engine, int pages)
{
  const auto start = Clock::now();
  for (int page = 0; page <= pages; ++page) {
    TParagraph* par = nullptr;
    TLine* line = nullptr;
    int flat = 0;
    engine.GetPageStart(page, par, line, flat);
  }
  return std::chrono::duration<double>(Clock::now() - start).count();
}

int Usage()
{
  std::fprintf(stderr, "usage: rtfprint [-P PRINTER] INPUT.rtf OUTPUT.pdf\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv)
{
  const auto start = Clock::now();
  std::string printer;
  int arg = 1;
  if (arg < argc && std::strcmp(argv[arg], "-P") == 0) {
    if (arg + 1 >= argc)
      return Usage();
    printer = argv[arg + 1];
    arg += 2;
  }
  if (argc - arg != 2 || printer.find('\0') != std::string::npos)
    return Usage();
  const char* input = argv[arg];
  const char* output = argv[arg + 1];

  // The application object ends before main returns, and with it every canvas's glyph fonts: the
  // process's printer and its canvas outlive main, and Qt's font data must not be touched then.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", QByteArray("offscreen"));
  int qtArgc = 1;
  char* qtArgv[] = {argv[0], nullptr};
  TApplication application(qtArgc, qtArgv);
  try {
    SetPrinterBackend(CreateCupsPrinterBackend(BackendApi(printer.empty())));
    TForm form(nullptr);
    form.SetBounds(0, 0, 820, 620);
    auto* edit = new TWPRichText(&form);
    edit->SetParent(&form);
    edit->SetBounds(0, 0, 800, 600);
    edit->SetLoadFormat("RTF");
    {
      TFileStream stream(input, fmOpenRead);
      edit->LoadFromStream(&stream);
    }
    const ecErrCode result = edit->Memo()->LastResult;
    if (result == ecInvalidFile) {
      std::fprintf(stderr, "rtfprint: %s is no RTF: it does not start with {\\rtf\n", input);
      return 1;
    }
    const bool truncated = result == ecEndOfFile;
    if (result != ecOK && !truncated) {
      std::fprintf(stderr, "rtfprint: %s is no readable RTF (error %d)\n", input, static_cast<int>(result));
      return 1;
    }
    if (!printer.empty()) {
      const int index = Printer().Printers()->IndexOf(printer);
      if (index < 0) {
        std::fprintf(stderr, "rtfprint: the spooler has no printer \"%s\"\n", printer.c_str());
        return 1;
      }
      Printer().SetPrinterIndex(index);
    }
    Printer().SetOutputFileName(output);
    edit->Print();
    if (const char* share = std::getenv("RTFPRINT_PAGE_STARTS"); share && std::strcmp(share, "1") == 0) {
      const int pages = edit->Memo()->GetPageCount();
      const double lookups = PageStartSeconds(*edit->Memo(), pages);
      const double total = std::chrono::duration<double>(Clock::now() - start).count();
      std::fprintf(stderr, "pages %d\npage-start-seconds %.4f\ntotal-seconds %.4f\npage-start-share %.2f\n", pages,
                   lookups, total, 100.0 * lookups / total);
    }
    if (truncated) {
      std::fprintf(stderr,
                   "rtfprint: warning: %s is truncated: it ends inside a group; the text up to its end was printed\n",
                   input);
    }
  } catch (const Exception& error) {
    std::fprintf(stderr, "rtfprint: %s\n", error.Message().c_str());
    return 1;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "rtfprint: %s\n", error.what());
    return 1;
  }
  return 0;
}
