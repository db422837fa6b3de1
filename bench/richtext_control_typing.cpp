// Typing into the rich-text edit control: a generated text of 1,000 Letter pages (1-inch margins,
// about 45 lines of 80 characters a page, the font, size or style changing every few words) shown
// in wplayPageGap in an 800 x 600 control of an offscreen form. With the cursor on page 1, 500 and
// 1,000, 300 keystrokes (words, Backspace, Enter) are sent as Qt key events; each is timed from the
// key event to the end of the control's paint that shows it.
// Bounds: p99 under 16 ms on each page; the RSS growth over the 300 keys under 2 MB. Prints one line
// per page and figure.
#include <QCoreApplication>
#include <QKeyEvent>
#include <QWidget>

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "bench/BoundCheck.h"
#include "bench/ProcessMemory.h"
#include "bench/RichTextFill.h"
#include "platform/gui/Application.h"
#include "platform/gui/Caret.h"
#include "platform/gui/Forms.h"
#include "richtext/editor/WpWinCtr.h"

namespace {

using namespace ampwise;
using Clock = std::chrono::steady_clock;

constexpr int Pages = 1000, LinesPerPage = 45, LineLength = 80;
constexpr int Keystrokes = 300;
constexpr double BoundSeconds = 0.016;
constexpr long BoundRssKb = 2048;

// Fills the control's text: paragraphs of 1 to 8 lines of words, every 2 to 5 words in another of
// three fonts, two sizes and four styles; the text is then laid out once.
void Generate(TWPRTFTextInput& text)
{
  std::mt19937 random(1000);
  static const char* const words[] = {"typing", "into", "the", "edit", "control", "with", "a", "caret",
                                      "that", "follows", "every", "key", "and", "pages", "of", "text"};
  TTextHeader& h = text.Header();
  bench::SetLetterPage(h);
  const int fonts[3] = {h.AddFontName("Arial"), h.AddFontName("Times New Roman"), h.AddFontName("Courier New")};
  const int sizes[2] = {11, 12};
  text.UpdateLock = true;
  TParagraph* par = text.FirstPar();
  const long targetLines = static_cast<long>(Pages) * LinesPerPage;
  long lines = 0;
  bool first = true;
  while (lines < targetLines) {
    const int parLines = 1 + static_cast<int>(random() % 8);
    std::string chars;
    std::vector<TAttr> attrs;
    TAttr attr;
    int wordsLeft = 0;
    while (chars.size() < static_cast<size_t>(parLines) * LineLength) {
      if (wordsLeft-- <= 0) {
        attr = TAttr{};
        attr.Font = static_cast<uint8_t>(fonts[random() % 3]);
        attr.Size = static_cast<uint8_t>(sizes[random() % 2]);
        if (random() % 2)
          attr.Style.Include(afsBold);
        if (random() % 3 == 0)
          attr.Style.Include(afsItalic);
        wordsLeft = 2 + static_cast<int>(random() % 4);
      }
      std::string word = words[random() % (sizeof(words) / sizeof(words[0]))];
      word += ' ';
      chars += word;
      attrs.insert(attrs.end(), word.size(), attr);
    }
    if (!first)
      text.NewParagraph(par, 0);
    first = false;
    bench::FillParagraph(text, par, chars, attrs, attr);
    lines += parLines;
  }
  text.UpdateLock = false;
  text.ReformatAll();
}

// The key's press and release, as the desktop delivers them to the focused widget.
void SendKey(QWidget* widget, int key, const QString& typed)
{
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, typed);
  QCoreApplication::sendEvent(widget, &press);
  QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, typed);
  QCoreApplication::sendEvent(widget, &release);
}

double Share(std::vector<double> times, double share)
{
  std::sort(times.begin(), times.end());
  return times[std::min(times.size() - 1, static_cast<size_t>(static_cast<double>(times.size()) * share))];
}

}  // namespace

int main(int argc, char** argv)
{
  if (!std::getenv("QT_QPA_PLATFORM"))
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
  TApplication application(argc, argv);
  SetCaretBlinking(false);
  TForm form(nullptr);
  form.SetBounds(0, 0, 840, 660);
  auto* edit = new TWPCustomRtfEdit(&form);
  edit->SetParent(&form);
  edit->SetBounds(10, 10, 800, 600);
  edit->SetLayoutMode(wplayPageGap);
  Generate(*edit->Memo());
  form.Show();
  edit->SetFocus();
  Application->ProcessMessages();
  QWidget* widget = edit->Widget();
  TWPRTFTextInput& text = *edit->Memo();
  const int pages = text.LayoutPageCount;

  // The keys: words of 3 to 7 letters and a blank; every 25th key a Backspace, every 60th an Enter.
  std::vector<std::pair<int, QString>> keys;
  std::mt19937 random(7);
  while (keys.size() < Keystrokes) {
    const size_t i = keys.size();
    if (i % 60 == 59)
      keys.emplace_back(Qt::Key_Return, QString("\r"));
    else if (i % 25 == 24)
      keys.emplace_back(Qt::Key_Backspace, QString("\b"));
    else if (i % 6 == 5)
      keys.emplace_back(Qt::Key_Space, QString(" "));
    else {
      const char c = static_cast<char>('a' + random() % 26);
      keys.emplace_back(Qt::Key_A + (c - 'a'), QString(QChar(c)));
    }
  }

  for (const int page : {1, 500, 1000}) {
    // The cursor into the middle of the page's first long line, scrolled into view.
    TParagraph* at = nullptr;
    TLine* atLine = nullptr;
    for (TParagraph* p = text.FirstPar(); p && !at; p = p->Next)
      for (TLine* l = p->FirstLine; l; l = l->Next)
        if (l->Page + 1 >= std::min(page, pages) && l->Length >= LineLength / 2) {
          at = p;
          atLine = l;
          break;
        }
    text.CPPar = at;
    text.CPLine = atLine;
    text.CPPosition = atLine ? atLine->Length / 2 : 0;
    text.ShowCursor();
    Application->ProcessMessages();

    malloc_trim(0);
    bench::ResetPeakRSS();
    const long rssBefore = bench::StatusKB("VmHWM");
    std::vector<double> times, letters, blanks, backspaces, enters;
    times.reserve(keys.size());
    for (const auto& [key, typed] : keys) {
      const int paintsBefore = edit->PaintCount();
      const auto start = Clock::now();
      SendKey(widget, key, typed);
      // Until the control has painted what the key changed.
      for (int turn = 0; turn < 100 && edit->PaintCount() == paintsBefore; ++turn)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
      const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
      times.push_back(seconds);
      (key == Qt::Key_Return ? enters : key == Qt::Key_Backspace ? backspaces : key == Qt::Key_Space ? blanks : letters)
          .push_back(seconds);
    }
    const long rssGrowth = bench::StatusKB("VmHWM") - rssBefore;
    const double median = Share(times, 0.5), p99 = Share(times, 0.99);
    std::printf("page %d of %d: %d keystrokes (words, Backspace, Enter) from the key event to the end of the paint: "
                "median %.3f ms, p99 %.3f ms%s (bound: p99 under 16 ms); peak RSS growth %ld KiB%s (bound: under "
                "2048 KiB)\n",
                page, pages, Keystrokes, median * 1000, p99 * 1000, ampwise::bench::Over(p99 >= BoundSeconds, "typing p99 (s)", p99, BoundSeconds),
                rssGrowth, ampwise::bench::Over(rssGrowth >= BoundRssKb, "typing RSS growth (KiB)", rssGrowth, BoundRssKb));
    std::printf("  by key: letters median %.3f ms, max %.3f ms; blanks median %.3f ms, max %.3f ms; Backspace "
                "median %.3f ms, max %.3f ms; Enter median %.3f ms, max %.3f ms\n",
                Share(letters, 0.5) * 1000, Share(letters, 1) * 1000, Share(blanks, 0.5) * 1000,
                Share(blanks, 1) * 1000, Share(backspaces, 0.5) * 1000, Share(backspaces, 1) * 1000,
                Share(enters, 0.5) * 1000, Share(enters, 1) * 1000);
  }
  return ampwise::bench::ExitStatus();
}
