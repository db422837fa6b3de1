// Fuzz target: painting what the RTF reader makes of the bytes. The text is laid out in rmNormal at
// 96 ppi on a 200 x 200 image, in the normal view and in the page view with headers and footers;
// every page (the first 20) is painted for the screen and as the print engine paints it, points of
// a grid are hit-tested and ranges selected by position and painted. The RTF written before and
// after painting must be the same bytes, the text checker must pass and no input may take 10 s.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include <QGuiApplication>
#include <QImage>

#include "fuzz/OffscreenGui.h"
#include "platform/core/Streams.h"
#include "platform/graphics/Canvas.h"
#include "richtext/engine/WPRtfPA.h"
#include "richtext/model/WPwrtRTF.h"
#include "richtext/model/WpReader.h"
#include "tests/support/RichTextChecker.h"

using namespace ampwise;

namespace {

[[noreturn]] void Fail(const char* where, const std::string& what)
{
  std::fprintf(stderr, "%s: %s\n", where, what.c_str());
  std::abort();
}

std::string Rtf(TWPRTFTextPaint& text)
{
  TMemoryStream stream;
  text.TextSaveFormat = "RTF";
  text.SaveToStream(stream);
  return std::string(reinterpret_cast<const char*>(stream.Memory()), static_cast<size_t>(stream.Size()));
}

constexpr int MaxPages = 20;

void PaintPages(TWPRTFTextPaint& text)
{
  const int pages = std::min(std::max(text.LayoutPageCount, 1), MaxPages);
  for (int n = 0; n < pages; ++n) {
    TParagraph* par = nullptr;
    TLine* line = nullptr;
    int flat = 0;
    text.GetPageStart(n, par, line, flat);
    if (!line)
      break;
    // The screen: the page's top at the window's top.
    text.PaintMode = WPPaintMode{};
    text.TopOffset = std::max(0, line->Top - line->LayoutValues[0]);
    text.Paint();
    // Printing: the lines of the page, the top offset at its first line.
    text.PaintMode = WPPaintModePrinting;
    text.TopOffset = line->Top;
    for (TParagraph* p = par; p; p = p->Next) {
      bool past = false;
      for (TLine* l = p == par ? line : p->FirstLine; l; l = l->Next) {
        if (l->Page != line->Page) {
          past = l->Page > line->Page;
          break;
        }
        text.Paint_line(p, l);
      }
      if (past)
        break;
    }
    text.PaintMode = WPPaintMode{};
  }
  text.TopOffset = 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  EnsureOffscreenGui("fuzz_WPPaint");
  const auto start = std::chrono::steady_clock::now();
  InitWpReaderUnit();
  InitWPwrtRTFUnit();
  WPRegisterReadersAndWriters();
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  QImage image(200, 200, QImage::Format_ARGB32);
  image.fill(0xFFFFFFFF);
  TCanvas canvas(&image);
  canvas.SetPixelsPerInch(96);
  TWPRTFTextPaint text(nullptr);
  text.SetScreenResMode(rmNormal);
  text.SetCanvas(&canvas);
  TMemoryStream stream;
  stream.WriteString(bytes);
  stream.SetPosition(0);
  text.TextLoadFormat = "RTF";
  text.LoadFromStream(stream);
  text.VisibleWidth = image.width();
  text.VisibleHeight = image.height();
  text.UpdateResolution();
  text.ViewOptions.Include(wpShowCR);
  text.ViewOptions.Include(wpShowEmbeddedCodes);
  text.ViewOptions.Include(wpShowBookmarkCodes);
  text.ViewOptions.Include(wpShowPageNRinGap);
  text.ViewOptions.Include(wpShowGridlines);

  for (TWPLayoutMode mode : {wplayNormal, wplayFullLayout}) {
    const char* where = mode == wplayNormal ? "normal view" : "page view";
    text.SetLayoutMode(mode);
    text.ReformatAll();
    const std::string before = Rtf(text);
    PaintPages(text);
    if (Rtf(text) != before)
      Fail(where, "painting changed the RTF");

    // Hit tests on a grid, then selections by position, each painted.
    for (int y = -20; y <= 220; y += 40)
      for (int x = -20; x <= 220; x += 40) {
        TParagraph* par = nullptr;
        TLine* line = nullptr;
        text.Get_Lin_from_Y(par, line, x, y);
        if (par && line) {
          const int pos = text.GetCpFrom_LogX(par, line, x);
          if (pos < 0 || pos > line->Length)
            Fail(where, "hit test off its line");
        }
      }
    for (auto [position, length] : {std::pair{0, 5}, {3, 1000}, {10, -7}, {0, 0}}) {
      text.SetSelPosLen(position, length);
      text.Paint();
    }
    const std::string problems = testing_support::CheckRichText(text);
    if (!problems.empty())
      Fail(where, problems);
  }
  if (std::chrono::steady_clock::now() - start > std::chrono::seconds(10))
    Fail("time", "over 10 seconds");
  return 0;
}
