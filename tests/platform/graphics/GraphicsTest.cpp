// Colours, TFont, TPen and TBrush.
#include "platform/graphics/Graphics.h"

#include <functional>

#include <gtest/gtest.h>

namespace ampwise {
namespace {

// Colours hold red in the low byte, so clRed is 0x0000FF. An ordinary colour loses its top byte, a
// system index outside the table gives black, and clNone comes back unchanged.
TEST(Graphics, ColorToRGBUsesTheFixedSystemTable)
{
  EXPECT_EQ(ColorToRGB(clBtnFace), 0xF0F0F0);
  EXPECT_EQ(ColorToRGB(clWindow), 0xFFFFFF);
  EXPECT_EQ(ColorToRGB(clWindowText), 0);
  EXPECT_EQ(ColorToRGB(clRed), 0x0000FF);
  EXPECT_EQ(ColorToRGB(0x02345678), 0x345678);
  EXPECT_EQ(ColorToRGB(SystemColor(200)), 0);
  EXPECT_EQ(ColorToRGB(clNone), clNone);
}

TEST(Graphics, FontFiresOnChangeAfterEveryAssignment)
{
  TFont font;
  int changes = 0;
  int heightSeen = 0;
  font.OnChange = [&](TObject* sender) {
    EXPECT_EQ(sender, &font);
    ++changes;
    heightSeen = font.Height();
  };
  // Setting the same name twice is listed on purpose: a setter notifies even when the value does
  // not change. The order matters too, since Size comes last and decides the height checked after
  // the loop.
  const std::pair<const char*, std::function<void()>> assignments[] = {
    {"Name", [&] { font.SetName("Arial"); }},
    {"same Name", [&] { font.SetName("Arial"); }},
    {"Color", [&] { font.SetColor(clRed); }},
    {"Pitch", [&] { font.SetPitch(fpFixed); }},
    {"Charset", [&] { font.SetCharset(RUSSIAN_CHARSET); }},
    {"Style", [&] { font.SetStyle(fsBold | fsItalic); }},
    {"Height", [&] { font.SetHeight(-20); }},
    {"Size", [&] { font.SetSize(12); }},
  };
  for (const auto& [name, assign] : assignments) {
    SCOPED_TRACE(name);
    int before = changes;
    assign();
    EXPECT_EQ(changes, before + 1);
  }
  // Size 12 at 96 pixels per inch is 12 * 96 / 72 = 16, negative as for every height set from a
  // size.
  EXPECT_EQ(heightSeen, -16);  // the handler sees the new value

  int before = changes;
  // The resolution is a plain field, so changing it notifies nobody and the height stays at -16,
  // as the copy shows below.
  font.PixelsPerInch = 600;
  EXPECT_EQ(changes, before);

  TFont copy;
  int copies = 0;
  copy.OnChange = [&](TObject*) { ++copies; };
  copy.Assign(&font);
  // Assign carries over all the properties but notifies once, not once per property.
  EXPECT_EQ(copies, 1);
  EXPECT_EQ(copy.Name(), "Arial");
  EXPECT_EQ(copy.Color(), clRed);
  EXPECT_EQ(copy.Pitch(), fpFixed);
  EXPECT_EQ(copy.Charset(), RUSSIAN_CHARSET);
  EXPECT_EQ(copy.Style(), fsBold | fsItalic);
  EXPECT_EQ(copy.Height(), -16);

  TPen pen;
  EXPECT_THROW(copy.Assign(&pen), EConvertError);
}

// Height is -size * ppi / 72, rounded to nearest: 8 at 96 gives 10.67, so -11. Reading the size
// back rounds again: 11 * 72 / 96 = 8.25, so 8.
TEST(Graphics, FontSizeAndHeightFollowPixelsPerInch)
{
  struct Case {
    int ppi;
    int size;
    int height;
  } cases[] = {{96, 10, -13}, {96, 8, -11}, {600, 10, -83}, {300, 12, -50}, {72, 9, -9}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ppi);
    TFont font;
    font.PixelsPerInch = c.ppi;
    font.SetSize(c.size);
    EXPECT_EQ(font.Height(), c.height);
    EXPECT_EQ(font.Size(), c.size);
  }
  TFont font;
  // At the default 96 pixels per inch, 600 * 72 / 96 = 450.
  font.SetHeight(-600);
  EXPECT_EQ(font.Size(), 450);
}

TEST(Graphics, LogFontCarriesEscapementUntilTheNextAssignment)
{
  TFont font;
  TLogFont log;
  log.lfFaceName = "Times New Roman";
  log.lfHeight = -83;
  log.lfEscapement = 900;
  // Weight 700 comes back as fsBold, and the pitch value 2 below as fpVariable.
  log.lfWeight = 700;
  log.lfItalic = true;
  log.lfCharSet = GREEK_CHARSET;
  log.lfPitchAndFamily = 2;
  int changes = 0;
  font.OnChange = [&](TObject*) { ++changes; };
  font.SetLogFont(log);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(font.Name(), "Times New Roman");
  EXPECT_EQ(font.Height(), -83);
  EXPECT_EQ(font.Style(), fsBold | fsItalic);
  EXPECT_EQ(font.Charset(), GREEK_CHARSET);
  EXPECT_EQ(font.Pitch(), fpVariable);
  EXPECT_EQ(font.Escapement(), 900);
  EXPECT_EQ(font.LogFont().lfEscapement, 900);
  // Any rotation lives only in the assigned log font: setting just the height resets the
  // escapement to 0.
  font.SetHeight(-50);
  EXPECT_EQ(font.Escapement(), 0);
}

TEST(Graphics, PenAndBrushNotifyAndAssign)
{
  TPen pen;
  int penChanges = 0;
  pen.OnChange = [&](TObject*) { ++penChanges; };
  pen.SetColor(clBlue);
  pen.SetStyle(psDot);
  pen.SetWidth(3);
  pen.SetMode(pmXor);
  EXPECT_EQ(penChanges, 4);
  TPen copy;
  copy.Assign(&pen);
  EXPECT_EQ(copy.Color(), clBlue);
  EXPECT_EQ(copy.Style(), psDot);
  EXPECT_EQ(copy.Width(), 3);
  EXPECT_EQ(copy.Mode(), pmXor);

  TBrush brush;
  EXPECT_EQ(brush.Color(), clWhite);
  EXPECT_EQ(brush.Style(), bsSolid);
  brush.SetStyle(bsClear);
  brush.SetColor(clGreen);  // a colour makes a clear brush solid again
  EXPECT_EQ(brush.Style(), bsSolid);
  // The style is set after the colour, and Assign must then carry both over with a single
  // notification.
  brush.SetStyle(bsDiagCross);
  TBrush other;
  int brushChanges = 0;
  other.OnChange = [&](TObject*) { ++brushChanges; };
  other.Assign(&brush);
  EXPECT_EQ(brushChanges, 1);
  EXPECT_EQ(other.Style(), bsDiagCross);
  EXPECT_EQ(other.Color(), clGreen);
}

}  // namespace
}  // namespace ampwise
