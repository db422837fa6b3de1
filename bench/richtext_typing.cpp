// Typing in the editing engine beside QTextDocument, on the layout benchmark's 1,000-page text in
// rmNormal at 96 ppi and 100 % on a 1000 x 800 image canvas.
// Bounds: 1,000 characters typed one input call each in the middle of the text (undo recorded,
// lines re-broken, pages laid out, the changed lines painted), median under 2 ms and at most
// QTextDocument's (QTextCursor::insertText with undo on, documentSize and drawContents of the same
// screen); Enter and Backspace there, median under 2 ms; select all + bold (TextStyle), its Undo,
// deleting the middle third and its Undo, each under 1 s. Prints one line per figure, the p99s and
// the peak RSS growth of the typing and of the whole-text actions.

// The layout benchmark's text and its two documents; its main is not used here.
#define main RichTextLayoutMain
#include "bench/BoundCheck.h"
#include "bench/richtext_layout.cpp"
#undef main

#include <QImage>
#include <QPainter>

#include <malloc.h>

#include <climits>
#include <cstring>

#include "bench/ProcessMemory.h"
#include "richtext/engine/WpRtfInp.h"

int main(int argc, char** argv)
{
  QGuiApplication app(argc, argv);
  const std::vector<TGenPar> gen = Generate(1000);
  constexpr int Width = 1000, Height = 800, Keys = 1000, Breaks = 200;
  const char* const typed = "the quick brown fox jumps over a lazy dog ";

  // Ours: the generated text copied into an editing engine on an image canvas, undo on.
  QImage image(Width, Height, QImage::Format_ARGB32);
  image.fill(Qt::white);
  TCanvas canvas(&image);
  canvas.SetPixelsPerInch(96);
  TWPRTFTextInput text(nullptr);
  {
    auto built = BuildOurs(gen, rmNormal);
    text.Assign(built->Text.get());
  }
  text.TWPRTFTextPaint::SetScreenResMode(rmNormal);
  text.SetCanvas(&canvas);
  text.VisibleWidth = Width;
  text.VisibleHeight = Height;
  text.UpdateResolution();
  text.ReformatAll();
  text.EditOptions += wpActivateUndo;

  // The cursor 40 characters into the first long plain paragraph of the middle, on screen.
  TParagraph* middle = text.FirstPar();
  for (int skip = text.GetParCount() / 2; skip > 0 && middle->Next; --skip)
    middle = middle->Next;
  while (middle->Next && (middle->Prop.Contains(paprIsTable) || middle->FirstLine->Length < 80))
    middle = middle->Next;
  text.CPPar = middle;
  text.CPLine = middle->FirstLine;
  text.CPPosition = 40;
  text.TopOffset = std::max(0, middle->FirstLine->Top - Height / 2);
  text.Paint();
  const int pages = text.LayoutPageCount;

  // QTextDocument: the same text with undo on, its cursor in the middle, the screen around it.
  auto doc = BuildQt(gen);
  doc->setUndoRedoEnabled(true);
  QTextCursor cursor(doc.get());
  cursor.setPosition(doc->characterCount() / 2);
  cursor.movePosition(QTextCursor::StartOfBlock);
  while (cursor.block().length() < 80 && cursor.movePosition(QTextCursor::NextBlock)) {
  }
  cursor.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor, 40);
  const double qtTop = std::max(0.0, doc->documentLayout()->blockBoundingRect(cursor.block()).top() - Height / 2);
  QImage qtImage(Width, Height, QImage::Format_ARGB32);
  // One QTextDocument edit with the layout and the repaint of the screen that follow it.
  auto qtEdit = [&](std::vector<double>& times, auto edit) {
    const auto start = Clock::now();
    edit();
    doc->documentLayout()->documentSize();
    qtImage.fill(Qt::white);
    QPainter painter(&qtImage);
    painter.translate(0, -qtTop);
    doc->drawContents(&painter, QRectF(0, qtTop, Width, Height));
    painter.end();
    times.push_back(Seconds(Clock::now() - start));
  };
  auto ourInput = [&](std::vector<double>& times, const char* typedText) {
    const auto start = Clock::now();
    text.input(typedText);
    times.push_back(Seconds(Clock::now() - start));
  };
  // Laid out whole before typing, as ours is.
  const int qtPages = doc->pageCount();
  {
    QPainter painter(&qtImage);
    painter.translate(0, -qtTop);
    doc->drawContents(&painter, QRectF(0, qtTop, Width, Height));
  }

  // Turn about, so that both see the same load of the machine. The memory the set-up freed goes
  // back first, so that the peak grows by what typing allocates.
  malloc_trim(0);
  bench::ResetPeakRSS();
  const long rssBefore = bench::StatusKB("VmHWM");
  std::vector<double> keys, qtKeys;
  int areaPaints = 0;
  for (int i = 0; i < Keys; ++i) {
    const char key[2] = {typed[i % std::strlen(typed)], 0};
    text.PaintedLines = 0;  // set again only when an area of the screen is painted
    ourInput(keys, key);
    areaPaints += text.PaintedLines > 0;
    qtEdit(qtKeys, [&] { cursor.insertText(QString(QChar(key[0]))); });
  }
  const long rssAfterTyping = bench::StatusKB("VmHWM");
  std::printf("%d characters typed in the middle of %d pages (QTextDocument %d), one input call each: median %.3f ms, "
              "p99 %.3f ms (%d of them painted an area of the screen, not only changed lines); QTextDocument "
              "insertText + documentSize + drawContents median %.3f ms, p99 %.3f ms; ratio %.2f%s (bounds: median under "
              "2 ms and ratio at most 1)\n",
              Keys, pages, qtPages, Share(keys, 0.5) * 1000, Share(keys, 0.99) * 1000, areaPaints,
              Share(qtKeys, 0.5) * 1000, Share(qtKeys, 0.99) * 1000, Share(keys, 0.5) / Share(qtKeys, 0.5),
              ampwise::bench::Over(Share(keys, 0.5) >= 0.002 || Share(keys, 0.5) > Share(qtKeys, 0.5),
                                   "typed character median (s) / ratio", Share(keys, 0.5), 0.002));

  // Enter and Backspace at the same place, each Backspace joining what the Enter split: first in a
  // run of their own, which is what the bound holds; then in turn with QTextDocument's, whose 35 ms
  // of layout between two of our keys leave the caches cold for them, printed beside.
  std::vector<double> enters, backspaces, coldEnters, coldBackspaces, qtEnters, qtBackspaces;
  for (int i = 0; i < Breaks; ++i) {
    ourInput(enters, "\r");
    ourInput(backspaces, "\b");
  }
  for (int i = 0; i < Breaks; ++i) {
    ourInput(coldEnters, "\r");
    ourInput(coldBackspaces, "\b");
    qtEdit(qtEnters, [&] { cursor.insertBlock(); });
    qtEdit(qtBackspaces, [&] { cursor.deletePreviousChar(); });
  }
  const long rssAfter = bench::StatusKB("VmHWM");
  std::printf("Enter there: median %.3f ms, p99 %.3f ms; Backspace: median %.3f ms, p99 %.3f ms%s (bound: median "
              "under 2 ms); in turn with QTextDocument's: Enter median %.3f ms, Backspace median %.3f ms; "
              "QTextDocument insertBlock median %.3f ms, deletePreviousChar median %.3f ms\n",
              Share(enters, 0.5) * 1000, Share(enters, 0.99) * 1000, Share(backspaces, 0.5) * 1000,
              Share(backspaces, 0.99) * 1000,
              ampwise::bench::Over(std::max(Share(enters, 0.5), Share(backspaces, 0.5)) >= 0.002,
                                   "Enter/Backspace median (s)", std::max(Share(enters, 0.5), Share(backspaces, 0.5)), 0.002),
              Share(coldEnters, 0.5) * 1000, Share(coldBackspaces, 0.5) * 1000,
              Share(qtEnters, 0.5) * 1000, Share(qtBackspaces, 0.5) * 1000);
  std::printf("peak RSS growth of both documents (undo on both): %ld KiB while typing, %ld KiB with Enter and "
              "Backspace\n",
              rssAfterTyping - rssBefore, rssAfter - rssBefore);

  // Whole-text actions, each its own undo level, each timed with the re-break and the paint of the
  // screen that follow it: select all + bold, its Undo, deleting the middle third, its Undo.
  malloc_trim(0);
  bench::ResetPeakRSS();
  const long rssBeforeWhole = bench::StatusKB("VmHWM");
  int64_t flat = 0;
  for (const TParagraph* p = text.FirstPar(); p; p = p->Next)
    for (const TLine* l = p->FirstLine; l; l = l->Next)
      flat += l->Length + (l->Next ? 0 : 1);
  auto whole = [&](auto action) {
    const auto start = Clock::now();
    action();
    text.ReformatText(true);
    text.Paint();
    return Seconds(Clock::now() - start);
  };
  const int parsBefore = text.GetParCount();
  text.AlwaysNewUndolevel();
  const double bold = whole([&] {
    text.SetSelPosLen(0, INT_MAX);
    text.TextStyle({afsBold}, true);
  });
  const double boldUndo = whole([&] { text.Undo(); });
  text.AlwaysNewUndolevel();
  const double cut = whole([&] {
    text.SetSelPosLen(static_cast<int>(flat / 3), static_cast<int>(flat / 3));
    text.DeleteSelection(false);
  });
  const int parsCut = text.GetParCount();
  const double cutUndo = whole([&] { text.Undo(); });
  const long rssAfterWhole = bench::StatusKB("VmHWM");
  std::printf("whole text (%d paragraphs): select all + bold %.3f s, its Undo %.3f s; deleting the middle third (%d "
              "paragraphs left) %.3f s, its Undo %.3f s (%d paragraphs)%s (bound: each under 1 s); peak RSS growth "
              "%ld KiB\n",
              parsBefore, bold, boldUndo, parsCut, cut, cutUndo, text.GetParCount(),
              ampwise::bench::Over(std::max({bold, boldUndo, cut, cutUndo}) >= 1, "whole-text action (s)",
                                   std::max({bold, boldUndo, cut, cutUndo}), 1),
              rssAfterWhole - rssBeforeWhole);
  return ampwise::bench::ExitStatus();
}
