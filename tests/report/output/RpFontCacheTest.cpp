/*
 * Checks that fonts are cached by face, charset, bold, italic and pitch, leaving size, colour and
 * underline out of the key. One handler can therefore serve several sizes: it holds widths
 * measured at a height of 600, and the manager scales their sum to the font asked for. The width
 * tests compare handlers with the font service, then the manager's totals with the same arithmetic
 * done here.
 */
#include "report/output/RpFontCache.h"

#include <cmath>
#include <memory>

#include <gtest/gtest.h>

#include "platform/core/SysUtils.h"

namespace ampwise {
namespace {

// A negative height gives the character height in pixels, so -83 at 600 per inch is 83 * 72 / 600
// = 9.96 points.
std::unique_ptr<TFont> NewFont(const char* name, int height, TFontStyles style = 0, uint8_t charset = 0)
{
  auto made = std::make_unique<TFont>();
  TFont& font = *made;
  font.SetName(name);
  font.PixelsPerInch = 600;
  font.SetHeight(height);
  font.SetStyle(style);
  font.SetCharset(charset);
  return made;
}

TEST(RpFontCache, Keys)
{
  struct Case {
    TFontStyles Style;
    TFontPitch Pitch;
    const char* Key;
  } cases[] = {
      {fsBold, fpDefault, "Arial|0|B"},
      {fsBold | fsItalic | fsUnderline, fpVariable, "Arial|0|B|I|V"},
      {fsStrikeOut, fpFixed, "Arial|0|F"},
  };
  // Underline and strikeout add no letter to the key, and default pitch adds none either.
  for (const Case& c : cases) {
    auto font = NewFont("Arial", -83, c.Style);
    font->SetPitch(c.Pitch);
    EXPECT_EQ(TRPFontManager::GetFontKey(*font), c.Key);
  }
  EXPECT_EQ(TRPFontManager::GetFontKey(*NewFont("Times New Roman", -10, 0, 204)), "Times New Roman|204");
}

TEST(RpFontCache, SizeAndColourShareOneHandler)
{
  TRPFontManager manager;
  auto small = NewFont("Arial", -83);
  auto large = NewFont("Arial", -200);
  large->SetColor(clRed);
  large->SetStyle(fsUnderline);
  TRPBaseFontHandler* handler = manager.GetHandler(*small);
  EXPECT_EQ(manager.GetHandler(*large), handler);
  EXPECT_EQ(manager.HandlerCount(), 1);
  // The temporary font is destroyed after this statement, yet its handler still counts below.
  EXPECT_NE(manager.GetHandler(*NewFont("Arial", -83, fsBold)), handler);
  EXPECT_EQ(manager.HandlerCount(), 2);
}

TEST(RpFontCache, ProportionalWidthsScaleTheStoredAdvances)
{
  TRPFontManager manager;
  auto owned = NewFont("Arial", -83);
  const TFont& font = *owned;
  auto* handler = dynamic_cast<TRPTrueTypeFontHandler*>(manager.GetHandler(font));
  ASSERT_NE(handler, nullptr);
  auto measured = FontService().FontForHeight(font.Spec(), -600);
  // Includes both ends of the byte range and a code beyond ASCII.
  for (int code : {0, int{'A'}, int{'i'}, int{'W'}, 0xE9, 255})
    EXPECT_EQ(handler->Width(static_cast<uint8_t>(code)), measured->CharWidth(static_cast<uint8_t>(code))) << code;

  for (const char* text : {"A", "Hello, World", "iiiiiiiiii", "The quick brown fox jumps over the lazy dog"}) {
    SCOPED_TRACE(text);
    int64_t sum = 0;
    for (const char* p = text; *p; ++p)
      sum += handler->Width(static_cast<uint8_t>(*p));
    // The point size, 9.96. As 43200 is 600 * 72, a sum of 600 comes to 83 pixels.
    const double s = 83 * 72.0 / 600;
    EXPECT_EQ(manager.TextWidth(font, text), Round(static_cast<double>(sum) * s * 600 / 43200));
    // Half a pixel is allowed for the whole text, so rounding each character separately could fail
    // on longer strings.
    EXPECT_LE(std::abs(manager.TextWidth(font, text) - sum * 83.0 / 600), 0.5);
  }
  EXPECT_EQ(manager.TextWidth(font, ""), 0);
}

TEST(RpFontCache, FixedPitchUsesTheWidthOfA)
{
  TRPFontManager manager;
  auto owned = NewFont("Courier New", -83);
  const TFont& font = *owned;
  auto* handler = dynamic_cast<TRPNonProportionalFontHandler*>(manager.GetHandler(font));
  ASSERT_NE(handler, nullptr);
  EXPECT_EQ(handler->Width(), FontService().FontForHeight(font.Spec(), -600)->CharWidth('A'));
  for (int n : {1, 7, 80}) {
    AnsiString text(static_cast<size_t>(n), 'x');
    // Rounded once, after multiplying by the count: a width of 360 would give 80 * 360 * 83 / 600
    // = 3984.
    EXPECT_EQ(manager.TextWidth(font, text), Round(n * handler->Width() * 83.0 / 600)) << n;
  }
  EXPECT_EQ(manager.TextWidth(font, ""), 0);
}

}  // namespace
}  // namespace ampwise
