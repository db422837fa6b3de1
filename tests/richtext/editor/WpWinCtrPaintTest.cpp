// The edit control's painting, scroll bars, zoom, layout modes and background.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QScrollBar>
#include <QWheelEvent>
#include <QWidget>

#include <memory>
#include <string>

#include "PrinterGuard.h"
#include "platform/core/Exceptions.h"
#include "platform/core/SysUtils.h"
#include "platform/graphics/Graphic.h"
#include "platform/graphics/Picture.h"
#include "platform/graphics/PrinterBackendRecording.h"
#include "platform/gui/Application.h"
#include "platform/gui/Forms.h"
#include "platform/gui/ScrollBars.h"
#include "platform/gui/WidgetCanvas.h"
#include "richtext/editor/WpWinCtr.h"

namespace ampwise {
namespace {

// `count` paragraphs "line N".
AnsiString Lines(int count)
{
  AnsiString text;
  for (int i = 0; i < count; ++i)
    text += (i ? "\r\nline " : "line ") + std::to_string(i);
  return text;
}

// A shown form holding one edit control of `width` x `height`.
class PaintTest : public ::testing::Test {
protected:
  void Open(int width = 400, int height = 300, TWinControl* parent = nullptr)
  {
    Form = std::make_unique<TForm>(nullptr);
    Form->SetBounds(0, 0, width + 40, height + 40);
    Edit = new TWPCustomRtfEdit(Form.get());
    Edit->SetParent(parent ? parent : Form.get());
    Edit->SetBounds(10, 10, width, height);
    Form->Show();
    Edit->SetFocus();
    Pump();
  }
  void Pump() { Application->ProcessMessages(); }
  TWPRTFTextInput& Engine() { return *Edit->Memo(); }

  std::unique_ptr<TForm> Form;
  TWPCustomRtfEdit* Edit = nullptr;
};

TEST_F(PaintTest, VerticalRangeIsShiftedIntoSixteenBits)
{
  Open(400, 300);
  Edit->SetScrollBars(ssBoth);
  Edit->SetAsString(Lines(1));
  Pump();
  TWPRTFTextInput& e = Engine();
  const int visible = e.ScreenToTwip(e.VisibleHeight);
  // Lines of equal height, so many that the text is about 40,000 layout units taller than the
  // window: log2 of that is about 15.3, so the bar works with one bit of shift.
  const int lineHeight = e.TextHeightLayout;
  ASSERT_GT(lineHeight, 0);
  Edit->SetAsString(Lines((visible + 40000) / lineHeight));
  Pump();
  const int over = e.TextHeightLayout - visible;
  ASSERT_GT(over, 39000);
  ASSERT_LT(over, 41000);
  EXPECT_TRUE(Edit->VScrollShown());
  EXPECT_EQ(Edit->VScrollShift(), 1);
  EXPECT_EQ(Edit->VScrollRange(), over >> 1);
  // A thumb position p scrolls to 2p layout units; the end of a scroll changes nothing.
  for (const int p : {60, 130}) {
    SCOPED_TRACE(p);
    Edit->WMVScroll(SB_THUMBPOSITION, p);
    EXPECT_EQ(e.TopOffset, 2 * p);
    EXPECT_EQ(Edit->LastScrollInfo(SB_VERT).nPos, p);
  }
  Edit->WMVScroll(SB_ENDSCROLL, 0);
  EXPECT_EQ(e.TopOffset, 260);

  // Exactly 40,000: range 20,000, and the SCROLLINFO the bar gets.
  e.TextHeightLayout = visible + 40000;
  Edit->DoSetVScrollRange();
  EXPECT_EQ(Edit->VScrollShift(), 1);
  EXPECT_EQ(Edit->VScrollRange(), 20000);
  const SCROLLINFO& info = Edit->LastScrollInfo(SB_VERT);
  const int page = visible >> 1;
  EXPECT_EQ(info.cbSize, 28u);
  EXPECT_EQ(info.fMask, 0x17u);
  EXPECT_EQ(info.nMin, 0);
  EXPECT_EQ(info.nMax, 20000 + page);
  EXPECT_EQ(info.nPage, static_cast<uint32_t>(page + 1));
  EXPECT_EQ(info.nPos, 130);
  // The bar's largest position is the range.
  EXPECT_EQ(info.nMax - static_cast<int>(info.nPage) + 1, 20000);
}

TEST_F(PaintTest, HorizontalScrollInfoAndOffsets)
{
  Open(300, 200);
  Edit->SetScrollBars(ssBoth);
  Engine().Header().SetLogPageWidth(14400);  // 10 inches: wider than the window
  Edit->SetAsString(AnsiString(300, 'w'));
  Pump();
  TWPRTFTextInput& e = Engine();
  ASSERT_GT(Edit->HScrollRange(), 0);
  const SCROLLINFO& info = Edit->LastScrollInfo(SB_HORZ);
  EXPECT_EQ(info.cbSize, 28u);
  EXPECT_EQ(info.fMask, 0x17u);
  EXPECT_EQ(info.nMax, Edit->HScrollRange() + e.VisibleWidth);
  EXPECT_EQ(info.nPage, static_cast<uint32_t>(e.VisibleWidth + 1));
  // Back to a smaller offset by exactly the difference.
  Edit->SetLeftOffset(120);
  EXPECT_EQ(Edit->GetLeftOffset(), 120);
  Edit->SetLeftOffset(50);
  EXPECT_EQ(Edit->GetLeftOffset(), 50);
  Edit->SetLeftOffset(-5);
  EXPECT_EQ(Edit->GetLeftOffset(), 0);
  // A thumb position in pixels reaches the engine as layout units.
  Edit->WMHScroll(SB_THUMBPOSITION, 40);
  EXPECT_EQ(Edit->GetLeftOffset(), 40);
  // Codes beyond SB_ENDSCROLL do nothing; nothing at all while every control is disabled.
  Edit->WMHScroll(9, 0);
  EXPECT_EQ(Edit->GetLeftOffset(), 40);
  WP_Global_Disable = true;
  Edit->WMHScroll(SB_LEFT, 0);
  WP_Global_Disable = false;
  EXPECT_EQ(Edit->GetLeftOffset(), 40);
}

TEST_F(PaintTest, TextThatFitsHidesTheBarAndScrollsToTheTop)
{
  Open(300, 200);
  Edit->SetScrollBars(ssVertical);
  Edit->SetAsString(Lines(100));
  Pump();
  ASSERT_TRUE(Edit->VScrollShown());
  Edit->SetTopOffset(150);
  ASSERT_EQ(Edit->GetTopOffset(), 150);
  // The control is resized so that the text fits.
  Edit->SetHeight(Engine().TextHeightLayout + 200);
  Pump();
  Edit->DoSetVScrollRange();
  EXPECT_FALSE(Edit->VScrollShown());
  EXPECT_EQ(Engine().TopOffset, 0);
}

TEST_F(PaintTest, ZoomAndResizingLimits)
{
  Open();
  struct Case {
    bool zoom;
    int set, expected;
  } cases[] = {{true, 5, 10}, {true, 250, 250}, {true, 10, 10}, {false, 0, 100}, {false, 7, 10}, {false, 150, 150},
               {false, -3, 100}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.set));
    if (c.zoom) {
      Edit->SetZooming(c.set);
      EXPECT_EQ(Edit->GetZooming(), c.expected);
    } else {
      Edit->SetResizing(c.set);
      EXPECT_EQ(Edit->GetResizing(), c.expected);
    }
  }
}

TEST_F(PaintTest, AutoZoomFollowsTheWindowUntilZoomedByHand)
{
  Open(400, 300);
  int changes = 0;
  Edit->OnChangeZooming = [&](TObject*) { ++changes; };
  const TTextHeader& h = Engine().Header();
  const int ppi = Engine().ScreenPixelsPerInch;
  // The zoom that fits the page between its margins into the client area.
  auto fullPage = [&] {
    const int w = MulDiv(h.PageWidth() - h.LeftMargin() - h.RightMargin(), ppi, 1440) + 10;
    const int hh = MulDiv(h.PageHeight() - h.TopMargin() - h.BottomMargin(), ppi, 1440) + 10;
    return std::max(10, std::min(Edit->ClientWidth() * 100 / w, Edit->ClientHeight() * 100 / hh));
  };
  Edit->SetAutoZoom(wpAutoZoomFullPage);
  EXPECT_EQ(Edit->GetAutoZoom(), wpAutoZoomFullPage);
  EXPECT_EQ(Edit->GetZooming(), fullPage());
  EXPECT_GE(changes, 1);
  Edit->SetBounds(10, 10, 250, 500);
  Pump();
  EXPECT_EQ(Edit->GetZooming(), fullPage());
  EXPECT_EQ(Edit->GetAutoZoom(), wpAutoZoomFullPage);
  Edit->SetZooming(75);
  EXPECT_EQ(Edit->GetAutoZoom(), wpAutoZoomOff);
  Edit->SetBounds(10, 10, 400, 300);
  Pump();
  EXPECT_EQ(Edit->GetZooming(), 75);
}

TEST_F(PaintTest, LayoutModesSetTheEngineMargins)
{
  Open();
  struct Case {
    int mode;
    TWPLayoutMode read;
    TWPLayoutMargins margins;
  } cases[] = {
      {wplayPageGap, wplayPageGap, {wpmaPageGap}},
      {wplayLayout, wplayLayout, {wpmaTop, wpmaBottom, wpmaLeft, wpmaRight, wpmaDrawFrame}},
      {wplayFullLayout, wplayFullLayout, {wpmaTop, wpmaBottom, wpmaLeft, wpmaRight, wpmaHeader, wpmaFooter, wpmaDrawFrame}},
      {wplayShowManualPageBreaks, wplayShowManualPageBreaks, {wpmaPageGap, wpmaOnlyManualPBreaks}},
      {7, wplayNormal, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    Edit->SetLayoutMode(static_cast<TWPLayoutMode>(c.mode));
    EXPECT_EQ(Edit->GetLayoutMode(), c.read);
    EXPECT_EQ(Engine().LayoutMargins, c.margins);
  }
}

TEST_F(PaintTest, BackgroundTakesOnlyBitmaps)
{
  Open();
  TPicture metafile;
  metafile.Metafile();
  try {
    Edit->SetBackground(&metafile);
    FAIL() << "a metafile was taken";
  } catch (const Exception& error) {
    EXPECT_EQ(error.Message(), "Please use only bitmaps");
  }
  EXPECT_EQ(Engine().BackgroundPicture, nullptr);
  TPicture picture;
  picture.Bitmap().SetSize(8, 8);
  Edit->SetBackground(&picture);
  ASSERT_NE(Engine().BackgroundPicture, nullptr);
  EXPECT_EQ(Engine().BackgroundPicture->Width(), 8);
  EXPECT_TRUE(Engine().BackgroundScrolls);
  Edit->SetBackgroundScrolling(false);
  EXPECT_FALSE(Engine().BackgroundScrolls);
  Edit->SetBackground(nullptr);
  EXPECT_EQ(Engine().BackgroundPicture, nullptr);
  EXPECT_EQ(Edit->GetBackground()->Graphic(), nullptr);
}

TEST_F(PaintTest, WYSIWYGIsOffWhileGloballyDisabled)
{
  Open();
  EXPECT_TRUE(Edit->GetWYSIWYGMode());
  TWPSettingGuard<bool> disabled(WPWYSIWYG_GlobalDisable, true);
  Edit->SetWYSIWYGMode(true);
  EXPECT_FALSE(Edit->GetWYSIWYGMode());
  EXPECT_FALSE(Engine().WYSIWYG);
}

// Printers installed, none of them the default: the control still lays its text out with the
// printer's metrics (the printer the process prints on).
TEST_F(PaintTest, WYSIWYGStaysOnWithPrintersButNoDefaultOne)
{
  auto backend = std::make_unique<TRecordingPrinterBackend>();
  TRecordedPrinter office;
  office.Name = "Office";
  backend->AddPrinter(office);
  test::TTestPrinterBackend printers(std::move(backend));
  Open();
  EXPECT_TRUE(Edit->GetWYSIWYGMode());
  EXPECT_TRUE(Engine().WYSIWYG);
  EXPECT_FALSE(FNoPrinterInstalled);
  EXPECT_EQ(WPPrinterName, "Office");
  Form.reset();  // the control ends before the printer context closes
}

TEST_F(PaintTest, WheelScrollsOneLinePerNotchUnlessHandled)
{
  Open(300, 200);
  Edit->SetAsString(Lines(200));
  Pump();
  TWPRTFTextInput& e = Engine();
  const int cursor = e.GetCpPosition();
  auto wheel = [&](int delta) {
    const QPoint at(50, 50);
    QWheelEvent event(at, Edit->Widget()->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(Edit->Widget(), &event);
  };
  wheel(-2 * WHEEL_DELTA);
  EXPECT_EQ(e.TopOffset, 32);
  EXPECT_EQ(e.GetCpPosition(), cursor);
  wheel(WHEEL_DELTA);
  EXPECT_EQ(e.TopOffset, 16);
  Edit->OnMouseWheelUp = [](TObject*, TShiftState, TPoint, bool& handled) { handled = true; };
  wheel(WHEEL_DELTA);
  EXPECT_EQ(e.TopOffset, 16);
}

// A parent that paints vertical stripes of two colours, 4 pixels wide.
class StripedPanel : public TCustomControl {
public:
  explicit StripedPanel(TComponent* owner) : TCustomControl(owner) { EnableCanvas(); }
  static TColor ColorAt(int x) { return (x / 4) % 2 ? 0x0000C0 : 0xC08000; }

protected:
  void Paint() override
  {
    for (int x = 0; x < Width(); x += 4) {
      Canvas()->Brush().SetColor(ColorAt(x));
      Canvas()->FillRect(Rect(x, 0, x + 4, Height()));
    }
  }
};

QRgb Rgb(TColor color)
{
  return qRgb(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
}

TEST_F(PaintTest, TransparentControlShowsItsParentBehindTheText)
{
  Form = std::make_unique<TForm>(nullptr);
  Form->SetBounds(0, 0, 400, 300);
  auto* panel = new StripedPanel(Form.get());
  panel->SetParent(Form.get());
  panel->SetBounds(0, 0, 400, 300);
  Edit = new TWPCustomRtfEdit(Form.get());
  Edit->SetParent(panel);
  Edit->SetBounds(20, 20, 300, 200);
  Edit->SetTransparent(true);
  Form->Show();
  Pump();
  Edit->SetAsString("MMMM MMMM MMMM");
  Pump();
  Edit->Invalidate();
  Pump();
  const QImage image = Edit->Widget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  const TPoint origin = Edit->ClientOffset();
  // Right of the text on its line and below the text: the stripes of the parent at those places.
  int matched = 0, checked = 0, dark = 0;
  for (int y = 2; y < 100; y += 7)
    for (int x = 200; x < 280; x += 3) {
      const int parentX = 20 + origin.X + x;
      ++checked;
      matched += image.pixel(origin.X + x, origin.Y + y) == Rgb(StripedPanel::ColorAt(parentX));
    }
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 100; ++x)
      dark += qGray(image.pixel(origin.X + x, origin.Y + y)) < 40;
  EXPECT_EQ(matched, checked);
  EXPECT_GT(dark, 20);  // the text itself is drawn over the stripes
  Edit->SetTransparent(false);
  EXPECT_EQ(Engine().BackgroundPicture, nullptr);
}

}  // namespace
}  // namespace ampwise
