// Rich-text painting beside QTextDocument's, on the layout benchmark's 1,000-page text in rmNormal
// at 96 ppi and 100 % on a 1000 x 800 image canvas.
// Bound: one screen in the middle painted at most as long as QTextDocument::drawContents of the
// same rectangle (medians of repeated paints). Prints one line. Scrolling, the cursor and
// selections are measured by bench/richtext_view.

// The layout benchmark's text and its two documents; its main is not used here.
#define main RichTextLayoutMain
#include "bench/BoundCheck.h"
#include "bench/richtext_layout.cpp"
#undef main

#include <QImage>
#include <QPainter>

int main(int argc, char** argv)
{
  QGuiApplication app(argc, argv);
  const std::vector<TGenPar> gen = Generate(1000);
  constexpr int Width = 1000, Height = 800, Repeats = 51;

  // Ours: the text on an image canvas, scrolled to the middle.
  QImage image(Width, Height, QImage::Format_ARGB32);
  image.fill(Qt::white);
  TCanvas canvas(&image);
  canvas.SetPixelsPerInch(96);
  auto ours = BuildOurs(gen, rmNormal);
  TWPRTFTextPaint& text = *ours->Text;
  text.SetCanvas(&canvas);
  text.VisibleWidth = Width;
  text.VisibleHeight = Height;
  text.UpdateResolution();
  text.ReformatAll();
  const int middle = text.TextHeightLayout / 2;
  text.TopOffset = middle;
  text.Paint();

  // QTextDocument: the same rectangle of its own layout of the text.
  auto doc = BuildQt(gen);
  doc->setPageSize(QSizeF(816, 1e9));
  const double qtMiddle = doc->documentLayout()->documentSize().height() / 2;
  QImage qtImage(Width, Height, QImage::Format_ARGB32);
  auto paintQt = [&] {
    qtImage.fill(Qt::white);
    QPainter painter(&qtImage);
    painter.translate(0, -qtMiddle);
    doc->drawContents(&painter, QRectF(0, qtMiddle, Width, Height));
  };
  paintQt();

  // Turn about, so that both see the same load of the machine.
  std::vector<double> paints, qtPaints;
  for (int i = 0; i < Repeats; ++i) {
    auto start = Clock::now();
    text.Paint();
    paints.push_back(Seconds(Clock::now() - start));
    start = Clock::now();
    paintQt();
    qtPaints.push_back(Seconds(Clock::now() - start));
  }
  const double oursPaint = Share(paints, 0.5), qtPaint = Share(qtPaints, 0.5);
  std::printf("one screen (1000 x 800) in the middle: ours %.3f ms (%d lines), QTextDocument drawContents %.3f ms, "
              "ratio %.2f%s (bound 1)\n",
              oursPaint * 1000, text.PaintedLines, qtPaint * 1000, oursPaint / qtPaint,
              ampwise::bench::Over(oursPaint > qtPaint, "screen paint ratio", oursPaint / qtPaint, 1));
  return ampwise::bench::ExitStatus();
}
