// Printing a long rich text: texts of 8, 16 and 32 MB of characters (paragraphs of words with a
// header and a footer, Letter pages with 1-inch margins) are printed whole by the edit control's
// Print onto the recording printer backend, best of two each. The painter hands its runs to the
// control's draw-text hook instead of drawing glyphs, so that the figure is the job's own work (the
// layout for the printer, the pagination, the walk over the pages and the painting of every line)
// and not the raster or PDF engine's. Printing walks the text once: the time of a job must grow
// about linearly with the text, each doubling at most 2.6 times as long and 32 MB at most 5.6
// times as long as 8 MB (a job that looks every page up from the first paragraph grows about four
// times per doubling). Prints one line per size and the ratios; exits 1 when a bound is missed.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/BoundCheck.h"
#include "bench/RichTextFill.h"
#include "platform/graphics/Printer.h"
#include "platform/graphics/PrinterBackendRecording.h"
#include "platform/gui/Application.h"
#include "platform/gui/Forms.h"
#include "richtext/editor/WpWinCtr.h"

namespace {

using namespace ampwise;
using Clock = std::chrono::steady_clock;

constexpr double BoundDoubling = 2.6;
constexpr double BoundFourfold = 5.6;

// Fills the body with `bytes` characters: paragraphs of 2 to 12 lines of words, every few words
// in another of two fonts and styles; the header and the footer hold one line each.
void Generate(TWPCustomRtfEdit& edit, size_t bytes)
{
  static const char* const words[] = {"printing", "a", "long", "text", "walks", "its", "pages", "once",
                                      "from", "the", "first", "line", "to", "the", "last", "one"};
  TWPRTFTextInput& text = *edit.Memo();
  edit.Clear();
  for (const TWPWorkOnOptions part : {wpHeader, wpFooter}) {
    edit.SetWorkOnText(part);
    text.PutPar(0, part == wpHeader ? "The header" : "The footer", 10, nullptr);
  }
  edit.SetWorkOnText(wpBody);
  TTextHeader& h = text.Header();
  bench::SetLetterPage(h);
  const int fonts[2] = {h.AddFontName("Arial"), h.AddFontName("Times New Roman")};
  std::mt19937 random(8);
  text.UpdateLock = true;
  TParagraph* par = text.FirstPar();
  size_t total = 0;
  bool first = true;
  std::string chars;
  std::vector<TAttr> attrs;
  while (total < bytes) {
    const size_t length = (2 + random() % 11) * 80;
    chars.clear();
    attrs.clear();
    TAttr attr;
    int wordsLeft = 0;
    while (chars.size() < length) {
      if (wordsLeft-- <= 0) {
        attr = TAttr{};
        attr.Font = static_cast<uint8_t>(fonts[random() % 2]);
        attr.Size = 11;
        if (random() % 3 == 0)
          attr.Style.Include(afsBold);
        wordsLeft = 2 + static_cast<int>(random() % 4);
      }
      std::string word = words[random() % std::size(words)];
      word += ' ';
      chars += word;
      attrs.insert(attrs.end(), word.size(), attr);
    }
    if (!first)
      text.NewParagraph(par, 0);
    first = false;
    bench::FillParagraph(text, par, chars, attrs, attr);
    total += chars.size() + 2;
  }
  text.UpdateLock = false;
}

}  // namespace

int main(int argc, char** argv)
{
  if (!std::getenv("QT_QPA_PLATFORM"))
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
  TApplication application(argc, argv);
  auto backend = std::make_unique<TRecordingPrinterBackend>();
  TRecordedPrinter printer;
  printer.Name = "Bench";
  printer.DpiX = printer.DpiY = 300;
  backend->AddPrinter(printer);
  backend->SetDefaultPrinter("Bench");
  TPrinterBackendGuard guard(std::move(backend));

  double seconds[3] = {};
  const size_t megabytes[3] = {8, 16, 32};
  for (int i = 0; i < 3; ++i) {
    TForm form(nullptr);
    form.SetBounds(0, 0, 840, 660);
    auto* edit = new TWPCustomRtfEdit(&form);
    edit->SetParent(&form);
    edit->SetBounds(10, 10, 800, 600);
    Generate(*edit, megabytes[i] << 20);
    long runs = 0;
    edit->Memo()->OnDrawText = [&runs](TWPRTFTextPaint*, const TWPDrawTextEventPar&, const TRect&, int, int,
                                       const char*) { ++runs; };
    double best = 1e30;
    for (int round = 0; round < 2; ++round) {
      runs = 0;
      const auto start = Clock::now();
      edit->Print();
      best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
    }
    seconds[i] = best;
    std::printf("%zu MB: %d pages printed in %.2f s (best of 2), %ld runs painted\n", megabytes[i],
                edit->Memo()->GetPageCount(), best, runs);
    std::fflush(stdout);
    edit->Memo()->OnDrawText = nullptr;
  }
  const double first = seconds[1] / seconds[0], second = seconds[2] / seconds[1], whole = seconds[2] / seconds[0];
  std::printf("time ratios: 16/8 MB %.2f%s, 32/16 MB %.2f%s (bound %.1f each); 32/8 MB %.2f%s (bound %.1f)\n", first,
              bench::Over(first > BoundDoubling, "print 16/8 MB", first, BoundDoubling), second,
              bench::Over(second > BoundDoubling, "print 32/16 MB", second, BoundDoubling), BoundDoubling, whole,
              bench::Over(whole > BoundFourfold, "print 32/8 MB", whole, BoundFourfold), BoundFourfold);
  return bench::ExitStatus();
}
