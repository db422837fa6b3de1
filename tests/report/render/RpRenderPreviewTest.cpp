// The preview renderer: pages drawn into its bitmap at zoom levels (pixel probes), the whole-page
// and page-width zoom arithmetic, page stepping and the frame, shadow, rulers and grid.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QWidget>

#include "RenderFixtures.h"
#include "platform/core/ComponentStream.h"
#include "platform/core/TypInfo.h"
#include "platform/gui/Application.h"
#include "report/render/RpRenderPreview.h"
#include "report/render/RpRenderPreviewBox.h"

namespace ampwise {
namespace {

using test::TSnapshotBuilder;

// A scroll box of fixed figures that records what the renderer asks of it.
class TFakeView : public TRvPreviewView {
public:
  TFakeView() : TRvPreviewView(nullptr) {}
  int W = 500;
  int H = 400;
  TColor BoxColor = 0x00A0B0C0;
  int Dpi = 96;
  int VertBar = 17;
  int HorzBar = 15;
  int BorderW = 4;
  int BorderH = 4;
  TPoint Scroll{30, 40};
  // What PlacePage received.
  int Left = -1, Top = -1, RangeX = -1, RangeY = -1;
  int Placed = 0, Drawn = 0, Busy = 0;
  std::vector<TPoint> ScrollsSet;

  int Width() override { return W; }
  int Height() override { return H; }
  TColor Color() override { return BoxColor; }
  int PixelsPerInch() override { return Dpi; }
  int VertScrollBarWidth() override { return VertBar; }
  int HorzScrollBarHeight() override { return HorzBar; }
  int BorderWidth() override { return BorderW; }
  int BorderHeight() override { return BorderH; }
  TPoint ScrollPosition() override { return Scroll; }
  void SetScrollPosition(TPoint p) override
  {
    Scroll = p;
    ScrollsSet.push_back(p);
  }
  void PlacePage(const TBitmap&, int left, int top, int rangeX, int rangeY) override
  {
    Left = left;
    Top = top;
    RangeX = rangeX;
    RangeY = rangeY;
    ++Placed;
  }
  void PageDrawn(const TBitmap&) override { ++Drawn; }
  void BeginBusy() override { ++Busy; }
  void EndBusy() override { --Busy; }
};

// A preview over a fake view playing an in-memory snapshot.
struct TPreviewFixture {
  TFakeView View;
  TRvRenderPreview Render{nullptr};
  TMemoryStream Stream;

  explicit TPreviewFixture(const std::string& bytes)
  {
    Stream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    Stream.SetPosition(0);
    Render.SetView(&View);
    // Zoom changes redraw only when a test asks.
    Render.OnZoomChange = [](TObject*) {};
  }
  void Show() { Render.RenderStream(&Stream); }

  QRgb Pixel(int x, int y)
  {
    Render.PageBitmap().Canvas().Release();
    return Render.PageBitmap().Image().pixel(x, y) & 0xFFFFFF;
  }
  bool Dark(int x, int y) { return qGray(Pixel(x, y)) < 128; }
  int W() { return Render.PageBitmap().Width(); }
  int H() { return Render.PageBitmap().Height(); }
};

// Letter pages (8.5 x 11 inches), each with a red square from 1 to 2 inches.
std::string RedSquarePages(int pages)
{
  TSnapshotBuilder b;
  b.FileHeader(pages);
  for (int i = 1; i <= pages; ++i) {
    b.Page(i);
    TNDREncoder& e = b.E();
    e.Byte(ndrPenStyle);
    e.Byte(psClear);
    e.Byte(ndrBrushColor);
    e.Int32(clRed);
    e.Byte(ndrRectangle);
    e.Point(1, 1);
    e.Point(2, 2);
    b.EndPage();
  }
  return b.Bytes();
}

constexpr QRgb Red = 0xFF0000;
constexpr QRgb White = 0xFFFFFF;
constexpr QRgb Black = 0x000000;
constexpr QRgb Yellow = 0xFFFF80;
constexpr QRgb Silver = 0xC0C0C0;

QRgb Rgb(TColor color) { return qRgb(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF) & 0xFFFFFF; }

TEST(RpRenderPreview, DefaultsAndPublishedProperties)
{
  TRvRenderPreview render(nullptr);
  EXPECT_FALSE(render.Active());  // never offered as an export
  EXPECT_EQ(render.ZoomFactor(), 100);
  EXPECT_EQ(render.CurrentPage(), 1);
  TClass cls = render.ClassType();
  EXPECT_EQ(GetEnumProp(&render, cls->FindProperty("MarginMethod")), "mmFixed");
  EXPECT_EQ(GetEnumProp(&render, cls->FindProperty("RulerType")), "rtNone");
  SetEnumProp(&render, cls->FindProperty("RulerType"), "rtBothIn");
  EXPECT_EQ(render.RulerType, TRulerType::rtBothIn);
  EXPECT_EQ(GetFloatProp(&render, cls->FindProperty("ZoomFactor")), 100);
  for (const char* name : {"ZoomInc", "Monochrome", "ShadowDepth", "MarginPercent", "GridHoriz", "GridVert", "PageInc"})
    EXPECT_NE(cls->FindProperty(name), nullptr) << name;
}

TEST(RpRenderPreview, PageDrawnAtTheZoom)
{
  // At 96 pixels per inch the square covers 96..192 at 100 percent, 48..96 at 50, 192..384 at 200.
  struct Case {
    double Zoom;
    int From, To;
  };
  for (const Case& c : {Case{100, 96, 192}, Case{50, 48, 96}, Case{200, 192, 384}}) {
    SCOPED_TRACE(c.Zoom);
    TPreviewFixture f(RedSquarePages(1));
    f.Render.SetZoomFactor(c.Zoom);
    f.Show();
    EXPECT_EQ(f.W(), static_cast<int>(816 * c.Zoom / 100));
    EXPECT_EQ(f.H(), static_cast<int>(1056 * c.Zoom / 100));
    const int mid = (c.From + c.To) / 2;
    EXPECT_EQ(f.Pixel(c.From + 1, mid), Red);
    EXPECT_EQ(f.Pixel(c.To - 2, mid), Red);
    EXPECT_EQ(f.Pixel(c.From - 2, mid), White);
    EXPECT_EQ(f.Pixel(c.To + 1, mid), White);
    // The page's black outline.
    EXPECT_EQ(f.Pixel(0, mid), Black);
    EXPECT_EQ(f.Pixel(f.W() - 1, mid), Black);
    EXPECT_EQ(f.View.Drawn, 1);
    EXPECT_EQ(f.View.Busy, 0);
  }

  // Without OnZoomChange a new zoom redraws the page at once.
  TPreviewFixture f(RedSquarePages(1));
  f.Show();
  f.Render.OnZoomChange = nullptr;
  f.Render.SetZoomFactor(50);
  EXPECT_EQ(f.W(), 408);
  EXPECT_EQ(f.View.Drawn, 2);
}

TEST(RpRenderPreview, ShadowAndMonochrome)
{
  // Letter at 96 pixels per inch and 100 percent with a 2-pixel shadow: 818 x 1058.
  TPreviewFixture f(RedSquarePages(1));
  f.Render.SetShadowDepth(2);
  f.Show();
  ASSERT_EQ(f.W(), 818);
  ASSERT_EQ(f.H(), 1058);
  EXPECT_EQ(f.Pixel(817, 500), Black);   // right shadow
  EXPECT_EQ(f.Pixel(500, 1057), Black);  // bottom shadow
  EXPECT_EQ(f.Pixel(817, 0), Rgb(f.View.BoxColor));   // corner above the shadow
  EXPECT_EQ(f.Pixel(0, 1057), Rgb(f.View.BoxColor));  // corner left of the shadow
  EXPECT_EQ(f.Pixel(815, 500), Black);   // the page's outline
  EXPECT_EQ(f.Pixel(814, 500), White);

  // Monochrome drops the shadow and leaves only black and white pixels.
  TPreviewFixture m(RedSquarePages(1));
  m.Render.SetShadowDepth(3);
  m.Render.SetMonochrome(true);
  EXPECT_EQ(m.Render.ShadowDepth(), 0);
  m.Show();
  EXPECT_EQ(m.W(), 816);
  EXPECT_EQ(m.H(), 1056);
  for (int x : {50, 150, 300})
    EXPECT_TRUE(m.Pixel(x, 150) == Black || m.Pixel(x, 150) == White) << x;
  EXPECT_EQ(m.Render.PageBitmap().PixelFormat(), pf1bit);
  // A shadow asked for afterwards ends the monochrome page.
  m.Render.SetShadowDepth(1);
  EXPECT_FALSE(m.Render.Monochrome());
}

TEST(RpRenderPreview, ZoomFactorLimitsAndSteps)
{
  TPreviewFixture f(RedSquarePages(1));
  f.Show();  // the page size is known from here on
  const double page = f.Render.ZoomPageFactor();
  const double width = f.Render.ZoomPageWidthFactor();
  struct Case {
    double Set;
    double Expected;
  };
  for (const Case& c : {Case{5, 10}, Case{250, 200}, Case{0, 10}, Case{-1, page}, Case{-2, width}, Case{-1.9, width},
                        Case{75, 75}}) {
    SCOPED_TRACE(c.Set);
    f.Render.SetZoomFactor(c.Set);
    EXPECT_DOUBLE_EQ(f.Render.ZoomFactor(), c.Expected);
  }

  f.Render.SetZoomFactor(10);
  f.Render.ZoomOut();
  EXPECT_EQ(f.Render.ZoomFactor(), 10);
  f.Render.SetZoomFactor(195);
  f.Render.ZoomIn();
  EXPECT_EQ(f.Render.ZoomFactor(), 200);
  f.Render.ZoomInc = 25;
  f.Render.ZoomOut();
  EXPECT_EQ(f.Render.ZoomFactor(), 175);

  int changes = 0;
  f.Render.OnZoomChange = [&](TObject* sender) {
    EXPECT_EQ(sender, &f.Render);
    ++changes;
  };
  f.Render.ZoomIn();
  EXPECT_EQ(changes, 1);

  // A view smaller than the page's shadow fits no page: the smallest zoom, never 0 or below.
  f.View.W = 2;
  f.Render.SetShadowDepth(5);
  f.Render.SetZoomFactor(-1);
  EXPECT_EQ(f.Render.ZoomFactor(), 10);
  f.Render.SetZoomFactor(-2);
  EXPECT_EQ(f.Render.ZoomFactor(), 10);
}

TEST(RpRenderPreview, WholePageAndPageWidthZoom)
{
  // A view of 500 x 400 pixels, 4 pixels of border, a 17-pixel vertical bar; Letter at 96 dpi
  // (816 x 1056 pixels at 100 percent).
  struct Case {
    const char* Name;
    TMarginMethod Method;
    double Margin;
    int Shadow;
    TRulerType Rulers;
    int ViewHeight;
    double Page, Width;
  };
  const Case cases[] = {
      // (400-4)/1056; the page is taller than the view, so the bar's width is taken off: (500-4-17)/816.
      {"no margin", mmFixed, 0, 0, TRulerType::rtNone, 400, 100.0 * 396 / 1056, 100.0 * 479 / 816},
      // A view tall enough for the page at the page-width zoom: no bar.
      {"tall view", mmFixed, 0, 0, TRulerType::rtNone, 2000, 100.0 * 496 / 816, 100.0 * 496 / 816},
      // Fixed margin round(81.6) = 82 on each side.
      {"fixed margin", mmFixed, 10, 0, TRulerType::rtNone, 400, 100.0 * (396 - 164) / 1056, 100.0 * (500 - (4 + 164 + 17)) / 816},
      // Scaled margin: the margin grows with the zoom.
      {"scaled margin", mmScaled, 10, 0, TRulerType::rtNone, 400, 100.0 * 396 / (1056 + 816 * 0.2),
       100.0 * (500 - 4 - 17) / (816 * 1.2)},
      // Shadow and both rulers come off the view's size.
      {"shadow and rulers", mmFixed, 0, 3, TRulerType::rtBothCm, 400, 100.0 * (400 - 3 - 20 - 4) / 1056,
       100.0 * (500 - 3 - 20 - 4 - 17) / 816},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TPreviewFixture f(RedSquarePages(1));
    f.View.H = c.ViewHeight;
    f.Render.MarginMethod = c.Method;
    f.Render.MarginPercent = c.Margin;
    f.Render.SetShadowDepth(c.Shadow);
    f.Render.RulerType = c.Rulers;
    f.Show();
    EXPECT_NEAR(f.Render.ZoomPageFactor(), c.Page, 1e-9);
    EXPECT_NEAR(f.Render.ZoomPageWidthFactor(), c.Width, 1e-9);
  }
}

TEST(RpRenderPreview, PagePlacedInTheScrollArea)
{
  struct Case {
    TMarginMethod Method;
    double Margin;
    double Zoom;
    int Expected;
  };
  for (const Case& c : {Case{mmFixed, 0, 100, 0}, Case{mmFixed, 10, 50, 82}, Case{mmScaled, 10, 50, 41},
                        Case{mmScaled, 10, 200, 164}}) {
    SCOPED_TRACE(c.Margin * 1000 + c.Zoom);
    TPreviewFixture f(RedSquarePages(1));
    f.Render.MarginMethod = c.Method;
    f.Render.MarginPercent = c.Margin;
    f.Render.SetZoomFactor(c.Zoom);
    f.Show();
    EXPECT_EQ(f.View.Left, c.Expected);
    EXPECT_EQ(f.View.Top, c.Expected);
    EXPECT_EQ(f.View.RangeX, f.W() + 2 * c.Expected);
    EXPECT_EQ(f.View.RangeY, f.H() + 2 * c.Expected);
  }

  // The scroll position is set to 0 while the page is drawn and then restored.
  TPreviewFixture f(RedSquarePages(1));
  f.Show();
  ASSERT_EQ(f.View.ScrollsSet.size(), 2u);
  EXPECT_EQ(f.View.ScrollsSet[0], (TPoint{0, 0}));
  EXPECT_EQ(f.View.ScrollsSet[1], (TPoint{30, 40}));
}

TEST(RpRenderPreview, PageNavigation)
{
  TPreviewFixture f(test::PagedStream(5));
  std::vector<int> shown;
  f.Render.OnPageChange = [&](TObject* sender) {
    EXPECT_EQ(sender, &f.Render);
    shown.push_back(f.Render.Converter->CurrentPage);
  };
  f.Show();
  EXPECT_EQ(f.Render.CurrentPage(), 1);
  EXPECT_EQ(f.Render.GetPages(), 5);

  f.Render.RenderPage(99);
  EXPECT_EQ(f.Render.CurrentPage(), 5);
  f.Render.RenderPage(0);
  EXPECT_EQ(f.Render.CurrentPage(), 1);
  f.Render.RenderPage(-3);
  EXPECT_EQ(f.Render.CurrentPage(), 1);
  EXPECT_EQ(shown, (std::vector<int>{1, 5, 1, 1}));

  struct Step {
    int From;
    int Inc;
    bool Next;
    int To;
  };
  const Step steps[] = {
      {4, 2, true, 1},   // past the end: back to the first page
      {1, 2, true, 3},   //
      {5, 1, true, 1},   //
      {2, 1, false, 1},  //
      {1, 1, false, 5},  // before the start: to the last page
      {2, 3, false, 5},  //
      {3, 2, false, 1},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(std::to_string(s.From) + (s.Next ? " next " : " prev ") + std::to_string(s.Inc));
    f.Render.RenderPage(s.From);
    f.Render.PageInc = s.Inc;
    shown.clear();
    s.Next ? f.Render.NextPage() : f.Render.PrevPage();
    EXPECT_EQ(f.Render.CurrentPage(), s.To);
    EXPECT_EQ(shown, std::vector<int>{s.To});
  }

  // A handler that asks for another page while one is drawn does not start a second reading.
  f.Render.OnPageChange = [&](TObject*) { f.Render.RenderPage(3); };
  f.Render.RenderPage(2);
  EXPECT_EQ(f.Render.CurrentPage(), 2);

  // A page that fails half-way ends the busy cursor all the same.
  f.Render.OnPageChange = [](TObject*) { throw EReportPrinter("stop"); };
  EXPECT_THROW(f.Render.RenderPage(4), EReportPrinter);
  EXPECT_EQ(f.View.Busy, 0);
  EXPECT_FALSE(f.Render.Rendering());

  // A one-page snapshot stays on its page.
  TPreviewFixture one(test::PagedStream(1));
  one.Show();
  one.Render.NextPage();
  one.Render.PrevPage();
  EXPECT_EQ(one.Render.CurrentPage(), 1);
  EXPECT_EQ(one.View.Drawn, 1);
}

TEST(RpRenderPreview, PageWithoutViewIsRefused)
{
  TPreviewFixture f(RedSquarePages(2));
  f.Render.SetView(nullptr);
  try {
    f.Show();
    FAIL() << "no error";
  } catch (const EReportPrinter& e) {
    EXPECT_EQ(std::string(e.Message()), "ScrollBox must be assigned for RenderPreview component");
  }
  EXPECT_FALSE(f.Render.Rendering());
  // Once a view is there the same renderer shows pages.
  f.Render.SetView(&f.View);
  f.Render.RenderPage(2);
  EXPECT_EQ(f.View.Drawn, 1);
  EXPECT_EQ(f.Render.GetOutputKind(), 1);

  // A view that goes away is forgotten: the next page is refused instead of drawn into freed memory.
  auto view = std::make_unique<TFakeView>();
  f.Render.SetView(view.get());
  view.reset();
  EXPECT_EQ(f.Render.View(), nullptr);
  EXPECT_THROW(f.Render.RenderPage(1), EReportPrinter);

  // So is one that a page-change handler frees while the page starts.
  view = std::make_unique<TFakeView>();
  f.Render.SetView(view.get());
  f.Render.OnPageChange = [&](TObject*) { view.reset(); };
  EXPECT_THROW(f.Render.RenderPage(1), EReportPrinter);
  EXPECT_FALSE(f.Render.Rendering());

  // A margin no scroll box can hold is refused, not wrapped round.
  f.Render.OnPageChange = nullptr;
  f.Render.SetView(&f.View);
  f.Render.MarginPercent = 1e9;
  EXPECT_THROW(f.Render.RenderPage(1), EInvalidOp);
}

TEST(RpRenderPreview, RulersInInchesAndCentimetres)
{
  TPreviewFixture f(RedSquarePages(1));
  f.Render.RulerType = TRulerType::rtBothIn;
  f.Show();
  ASSERT_EQ(f.W(), 816 + 20);
  ASSERT_EQ(f.H(), 1056 + 20);
  EXPECT_EQ(f.Pixel(5, 5), Silver);     // the corner square
  EXPECT_EQ(f.Pixel(26, 10), Yellow);   // top band between ticks (every 12 pixels)
  EXPECT_EQ(f.Pixel(10, 26), Yellow);   // left band
  EXPECT_EQ(f.Pixel(26, 0), Black);     // the band's outline
  // Ticks from the inner edge outwards: an eighth 5 pixels, the inch 18.
  EXPECT_EQ(f.Pixel(32, 16), Black);
  EXPECT_EQ(f.Pixel(32, 14), Yellow);
  EXPECT_EQ(f.Pixel(116, 3), Black);
  EXPECT_EQ(f.Pixel(16, 32), Black);
  EXPECT_EQ(f.Pixel(3, 116), Black);
  // The page starts after the rulers: the square from 20 + 96.
  EXPECT_EQ(f.Pixel(118, 150), Red);
  EXPECT_EQ(f.Pixel(114, 150), White);
  // The label "1" ends one pixel left of the first inch's tick, at the top.
  auto darkIn = [&](int x1, int y1, int x2, int y2) {
    int n = 0;
    for (int y = y1; y < y2; ++y)
      for (int x = x1; x < x2; ++x)
        n += f.Dark(x, y);
    return n;
  };
  EXPECT_GT(darkIn(104, 1, 115, 10), 0);
  EXPECT_EQ(darkIn(117, 1, 128, 10), 0);
  // The labels' font is not left on the canvas the page is drawn with.
  TPreviewFixture plain(RedSquarePages(1));
  plain.Show();
  EXPECT_EQ(f.Render.TextWidth("Ruler labels"), plain.Render.TextWidth("Ruler labels"));

  // Centimetres: a tick every millimetre (3.78 pixels), the centimetre's at round(20 + 37.8) = 58.
  TPreviewFixture cm(RedSquarePages(1));
  cm.Render.RulerType = TRulerType::rtHorizCm;
  cm.Show();
  EXPECT_EQ(cm.W(), 816);
  EXPECT_EQ(cm.H(), 1056 + 20);
  EXPECT_EQ(cm.Pixel(38, 3), Black);  // 37.8 from the page's left edge at 0
  EXPECT_EQ(cm.Pixel(19, 10), Black);  // 5 mm: 15 pixels long
  EXPECT_EQ(cm.Pixel(19, 3), Yellow);
}

TEST(RpRenderPreview, GridLines)
{
  TPreviewFixture f(RedSquarePages(1));
  auto pen = std::make_unique<TPen>();
  pen->SetColor(clBlue);
  f.Render.SetGridPen(*pen);
  pen.reset();  // the renderer keeps its own copy
  f.Render.GridHoriz = 2;
  f.Render.GridVert = 3;
  f.Render.SetZoomFactor(50);
  f.Show();
  constexpr QRgb Blue = 0x0000FF;
  // Every 96 pixels down and every 144 across; none at the page's edges.
  EXPECT_EQ(f.Pixel(300, 96), Blue);
  EXPECT_EQ(f.Pixel(300, 192), Blue);
  EXPECT_EQ(f.Pixel(300, 95), White);
  EXPECT_EQ(f.Pixel(144, 300), Blue);
  EXPECT_EQ(f.Pixel(288, 300), Blue);
  EXPECT_EQ(f.Pixel(145, 300), White);
  EXPECT_EQ(f.Pixel(0, 96), Black);
  // The square is drawn over the grid with the snapshot's own pen and brush.
  EXPECT_EQ(f.Pixel(70, 70), Red);
}

TEST(RpRenderPreview, GridPenIsStoredWithTheComponent)
{
  auto save = [](TRvRenderPreview& preview) {
    TMemoryStream stream;
    TWriter writer(stream);
    writer.WriteRootComponent(&preview);
    return std::string(stream.Bytes());
  };
  auto load = [](const std::string& bytes, TRvRenderPreview& preview) {
    TMemoryStream stream;
    stream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    stream.SetPosition(0);
    TReader reader(stream);
    reader.ReadRootComponent(&preview);
  };

  TRvRenderPreview saved(nullptr);
  saved.OnZoomChange = [](TObject*) {};
  // A pen left as it starts adds nothing, so what was saved before reads and compares the same.
  EXPECT_EQ(save(saved).find("GridPen"), std::string::npos);

  TPen pen;
  pen.SetColor(clAqua);
  pen.SetMode(pmXor);
  pen.SetStyle(psDot);
  pen.SetWidth(3);
  saved.SetGridPen(pen);
  TRvRenderPreview loaded(nullptr);
  loaded.OnZoomChange = [](TObject*) {};
  load(save(saved), loaded);
  EXPECT_EQ(loaded.GridPen().Color(), clAqua);
  EXPECT_EQ(loaded.GridPen().Mode(), pmXor);
  EXPECT_EQ(loaded.GridPen().Style(), psDot);
  EXPECT_EQ(loaded.GridPen().Width(), 3);
}

TEST(RpRenderPreview, TextWidthIsZoomFree)
{
  // Fonts are made at the zoomed size; widths come back in inches whatever the zoom.
  TPreviewFixture f(RedSquarePages(1));
  f.Show();
  TFont font;
  font.SetName("Arial");
  font.SetSize(12);
  auto width = [&](double zoom) {
    f.Render.SetZoomFactor(zoom);
    f.Render.FontChanged(font);
    return f.Render.TextWidth("Measured text");
  };
  const double at100 = width(100);
  EXPECT_GT(at100, 0.5);
  // Whole pixels of the zoomed font leave a few percent; a width left unscaled would be off by half.
  EXPECT_NEAR(width(200) / at100, 1.0, 0.06);
  EXPECT_NEAR(width(50) / at100, 1.0, 0.06);
}

// The widest run of blank columns between the first and the last inked column of the rows from
// `top` to `bottom`: the gap between the two words of a line.
int WidestGap(TPreviewFixture& f, int top, int bottom)
{
  int first = -1, last = -1, widest = 0, run = 0;
  for (int x = 2; x < f.W() - 2; ++x) {
    bool ink = false;
    for (int y = top; y <= bottom && !ink; ++y)
      ink = qGray(f.Pixel(x, y)) < 160;
    if (!ink) {
      ++run;
      continue;
    }
    if (first >= 0)
      widest = std::max(widest, run);
    else
      first = x;
    last = x;
    run = 0;
  }
  return last > first ? widest : -1;
}

TEST(RpRenderPreview, TextsKeepTheirSpacingAtEveryZoom)
{
  // "Discounted price" in Arial 10 points, spread over the width the report measured for it: the
  // gap between the words at any zoom is the gap at 100 percent, scaled. Zoomed fonts are whole
  // pixels tall, so measuring the words at the zoomed size would close the gap where the font
  // rounds up.
  const AnsiString text = "Discounted price";
  auto page = [&](double width) {
    TSnapshotBuilder b;
    b.FileHeader(1);
    b.Page(1);
    b.E().Byte(ndrFontName);
    b.Str("Arial");
    b.E().Byte(ndrFontHeight);
    b.E().Single(10.0 / 72);
    b.E().Single(0);
    b.E().Byte(ndrBlockText);
    b.E().Single(1);
    b.Str(text);
    b.E().Single(1);
    b.E().Single(width);
    b.EndPage();
    return b.Bytes();
  };
  double width = 0;
  {
    class TMeasure : public TRPRenderStream {
    public:
      TMeasure() : TRPRenderStream(nullptr) {}
      AnsiString Text;
      double Width = 0;
      void PageEnd() override { Width = Converter->TextWidth(Text); }
    } measure;
    measure.Text = text;
    TMemoryStream in;
    in.WriteString(page(0));
    in.SetPosition(0);
    measure.RenderStream(&in);
    width = measure.Width;
  }
  ASSERT_GT(width, 0.5);
  const std::string bytes = page(width);
  auto gapAt = [&](double zoom) {
    TPreviewFixture f(bytes);
    f.Render.SetZoomFactor(zoom);
    f.Show();
    const double scale = 96 * zoom / 100;
    return WidestGap(f, static_cast<int>(0.85 * scale), static_cast<int>(1.0 * scale));
  };
  const int at100 = gapAt(100);
  ASSERT_GE(at100, 3);
  for (double zoom : {50.0, 63.5, 87.3, 110.0, 120.0, 150.0, 200.0}) {
    SCOPED_TRACE(zoom);
    EXPECT_NEAR(gapAt(zoom), at100 * zoom / 100, 1.5);
  }

  // A text of formatting runs: its segments follow each other as at 100 percent, scaled, so the
  // inked extent of the line scales with the zoom.
  TSnapshotBuilder b;
  b.FileHeader(1);
  b.Page(1);
  b.Left("\1B1\4Grand\1B0\4 total \1I1\4due\1I0\4 now", 1, 1);
  b.EndPage();
  auto extentAt = [&](double zoom) {
    TPreviewFixture f(b.Bytes());
    f.Render.SetZoomFactor(zoom);
    f.Show();
    const double scale = 96 * zoom / 100;
    int first = -1, last = -1;
    for (int x = 2; x < f.W() - 2; ++x)
      for (int y = static_cast<int>(0.8 * scale); y <= static_cast<int>(1.0 * scale); ++y)
        if (qGray(f.Pixel(x, y)) < 160) {
          first = first < 0 ? x : first;
          last = x;
          break;
        }
    return last - first;
  };
  const int extent100 = extentAt(100);
  ASSERT_GT(extent100, 40);
  for (double zoom : {63.5, 150.0, 200.0}) {
    SCOPED_TRACE(zoom);
    EXPECT_NEAR(extentAt(zoom), extent100 * zoom / 100, 3);
  }
}

TEST(RpRenderPreview, ShownInAScrollBox)
{
  // The one GUI case of this binary: an application object of its own.
  int argc = 1;
  char name[] = "RpRenderPreviewTest";
  char* argv[] = {name, nullptr};
  TApplication application(argc, argv);
  TComponent owner(nullptr);
  auto* box = new TScrollBox(&owner);
  box->SetBounds(0, 0, 300, 200);
  box->Widget()->show();  // a window of its own: bars follow the content only on a shown box
  application.ProcessMessages();
  const std::string bytes = RedSquarePages(2);
  TMemoryStream stream;
  stream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  TRvRenderPreview render(nullptr);
  render.MarginPercent = 5;  // round(40.8) = 41 pixels
  TRvPreviewScrollBox* view = SetPreviewScrollBox(render, box);
  EXPECT_EQ(view->PixelsPerInch(), 96);  // the offscreen screen
  render.RenderStream(&stream);
  application.ProcessMessages();

  TRvPreviewImage* image = view->Image();
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->Owner(), &owner);
  EXPECT_EQ(image->Parent(), box);
  EXPECT_EQ(image->BoundsRect(), Rect(41, 41, 41 + 816, 41 + 1056));
  EXPECT_EQ(box->ScrollRange(sbHorizontal), 816 + 82 - box->ClientWidth());
  EXPECT_EQ(box->ScrollRange(sbVertical), 1056 + 82 - box->ClientHeight());

  // The scroll position survives a page change; the image control is reused.
  view->SetScrollPosition(TPoint{100, 200});
  render.RenderPage(2);
  EXPECT_EQ(view->ScrollPosition(), (TPoint{100, 200}));
  EXPECT_EQ(view->Image(), image);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);

  // A freed scroll box is forgotten, with the image in it.
  delete box;
  EXPECT_EQ(view->ScrollBox(), nullptr);
  EXPECT_EQ(view->Image(), nullptr);
  try {
    render.RenderPage(1);
    FAIL() << "no error";
  } catch (const EReportPrinter& e) {
    EXPECT_EQ(std::string(e.Message()), "ScrollBox must be assigned for RenderPreview component");
  }
  EXPECT_EQ(SetPreviewScrollBox(render, nullptr), view);  // one view per renderer
}

}  // namespace
}  // namespace ampwise
