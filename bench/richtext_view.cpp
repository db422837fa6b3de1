// The rich-text view on the layout benchmark's 1,000-page text in rmNormal at 96 ppi and 100 % on a
// 1000 x 800 image canvas: scrolling, placing the cursor and selecting by position.
// Bounds: 100 single-line scrolls in the middle (VNowScroll 1), median under 1 ms; c_pos on the last
// page and SetSelPosLen over the last 100 characters, each under 0.2 ms. Prints one line per figure.

// The layout benchmark's text; its main is not used here.
#define main RichTextLayoutMain
#include "bench/BoundCheck.h"
#include "bench/richtext_layout.cpp"
#undef main

#include <QImage>

int main(int argc, char** argv)
{
  QGuiApplication app(argc, argv);
  constexpr int Width = 1000, Height = 800;
  QImage image(Width, Height, QImage::Format_ARGB32);
  image.fill(Qt::white);
  TCanvas canvas(&image);
  canvas.SetPixelsPerInch(96);
  auto ours = BuildOurs(Generate(1000), rmNormal);
  TWPRTFTextPaint& text = *ours->Text;
  text.SetCanvas(&canvas);
  text.VisibleWidth = Width;
  text.VisibleHeight = Height;
  text.UpdateResolution();
  text.ReformatAll();

  // 100 single-line scrolls from the middle, each moving the pixels and painting one strip.
  text.TopOffset = text.TextHeightLayout / 2;
  text.Paint();
  std::vector<double> scrolls;
  for (int i = 0; i < 100; ++i) {
    const auto start = Clock::now();
    text.VNowScroll(scLineDown, 0);
    scrolls.push_back(Seconds(Clock::now() - start));
  }
  std::printf("100 single-line scrolls (VNowScroll 1) in the middle of %d pages: median %.3f ms, max %.3f ms%s "
              "(bound: median under 1 ms)\n",
              text.LayoutPageCount, Share(scrolls, 0.5) * 1000,
              *std::max_element(scrolls.begin(), scrolls.end()) * 1000,
              ampwise::bench::Over(Share(scrolls, 0.5) >= 0.001, "scroll median (s)", Share(scrolls, 0.5), 0.001));

  // The cursor at points of the last page, and selections of the last 100 characters.
  TParagraph* last = text.FirstPar();
  while (last->Next)
    last = last->Next;
  text.TopOffset = std::max(0, last->FirstLine->Top - Height / 2);
  text.Paint();
  const int y = last->FirstLine->Top - text.TopOffset + 2;
  int length = 0;
  for (const TParagraph* p = text.FirstPar(); p; p = p->Next) {
    for (const TLine* l = p->FirstLine; l; l = l->Next)
      length += l->Length;
    ++length;
  }
  std::vector<double> cursors, selections;
  for (int i = 0; i < 100; ++i) {
    auto start = Clock::now();
    text.c_pos(200 + i, y, false, true);
    cursors.push_back(Seconds(Clock::now() - start));
    start = Clock::now();
    text.SetSelPosLen(length - 101 - i % 2, 100);
    selections.push_back(Seconds(Clock::now() - start));
  }
  std::printf("c_pos on the last page: median %.4f ms, max %.4f ms%s (bound 0.2 ms)\n", Share(cursors, 0.5) * 1000,
              *std::max_element(cursors.begin(), cursors.end()) * 1000,
              ampwise::bench::Over(Share(cursors, 0.5) > 0.0002, "c_pos median (s)", Share(cursors, 0.5), 0.0002));
  std::printf("SetSelPosLen over the last 100 characters: median %.4f ms, max %.4f ms%s (bound 0.2 ms)\n",
              Share(selections, 0.5) * 1000, *std::max_element(selections.begin(), selections.end()) * 1000,
              ampwise::bench::Over(Share(selections, 0.5) > 0.0002, "SetSelPosLen median (s)", Share(selections, 0.5),
                                   0.0002));
  // The same without repainting the selected line: the walk over the lines alone.
  text.PaintingOff = true;
  selections.clear();
  for (int i = 0; i < 100; ++i) {
    const auto start = Clock::now();
    text.SetSelPosLen(length - 101 - i % 2, 100);
    selections.push_back(Seconds(Clock::now() - start));
  }
  std::printf("  of which the walk without painting: median %.4f ms\n", Share(selections, 0.5) * 1000);
  return ampwise::bench::ExitStatus();
}
