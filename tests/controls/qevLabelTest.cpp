// TqevLabel on an offscreen form: texts by data type and value, what the paint shows (colours, link
// placement, frame), the link click and the property table.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "controls/qevLabel.h"
#include "platform/core/Locale.h"
#include "platform/graphics/Canvas.h"
#include "platform/gui/Application.h"
#include "platform/gui/Forms.h"
#include "platform/gui/ScriptedServices.h"

namespace ampwise {
namespace {

// Grabbing runs the label's paint, and that can change Caption and the font. Some tests call this
// for that effect and ignore the image.
QImage Shot(TControl* control) { return control->Widget()->grab().toImage(); }

// The first column (from the left) holding a pixel that `match` accepts, or -1.
int LeftmostColumn(const QImage& image, const std::function<bool(QColor)>& match)
{
  // Columns form the outer loop, so the first hit has the smallest x, whatever its row.
  for (int x = 0; x < image.width(); ++x)
    for (int y = 0; y < image.height(); ++y)
      if (match(image.pixelColor(x, y)))
        return x;
  return -1;
}

// The limits skip softened glyph edges: red half mixed with white is about (255, 128, 128) and
// does not count. The column found can therefore lie a pixel inside the glyph.
bool IsRed(QColor c) { return c.red() > 180 && c.green() < 100 && c.blue() < 100; }
bool IsBlue(QColor c) { return c.blue() > 180 && c.red() < 100 && c.green() < 100; }

class QevLabelTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    Form = std::make_unique<TForm>(nullptr);
    Form->SetBounds(0, 0, 300, 100);
    Label = new TqevLabel(Form.get());
    Label->SetName("ValueLabel");
    Label->SetParent(Form.get());
    // Auto size goes off before the bounds are set, so the label stays 200 by 20 whatever its
    // caption. The pixel positions in the tests rely on that size, and on the white background for
    // contrast.
    Label->SetAutoSize(false);
    Label->SetBounds(10, 10, 200, 20);
    Label->SetColor(clWhite);
    Form->Show();
    Application->ProcessMessages();
  }

  void TearDown() override
  {
    Form.reset();
    Application->ProcessMessages();
  }

  std::unique_ptr<TForm> Form;
  TqevLabel* Label = nullptr;
};

// Percent shows the value times 100, so 0.075 gives "7.50 %", while discount shows what is missing
// to 1: 0.9 gives (1 - 0.9) * 100 = "10.00 %". Numbers follow the locale's signs, also when read
// from text such as "1234,5"; the default date form is day first even in en_US.
TEST_F(QevLabelTest, ValueShowsByDataTypeInTheLocale)
{
  struct Case {
    qevDataType type;
    const char* locale;
    const char* format;
    TVariant value;
    const char* expected;
  };
  const TDateTime moment = EncodeDate(2003, 3, 1) + EncodeTime(7, 5, 9, 0);
  const Case cases[] = {
    {qevPercent, "en_US", "", 0.075, "7.50 %"},
    {qevPercent, "de_DE", "", 0.075, "7,50 %"},
    {qevDiscount, "en_US", "", 0.9, "10.00 %"},
    {qevCurrency, "en_US", "", -1234.5, "-1,234.50"},
    {qevCurrency, "de_DE", "", "1234,5", "1.234,50"},
    {qevFloat, "en_US", "", 2.25, "2.25"},
    {qevFloat, "en_US", "0.000", 2.25, "2.250"},
    {qevInteger, "en_US", "", "-5", "-5"},
    {qevInteger, "en_US", "#,##0", 12345, "12,345"},
    {qevDate, "en_US", "", TVariant::FromDateTime(moment), "01.03.2003"},
    {qevDateTime, "en_US", "", moment, "01.03.2003 07:05:09"},
    {qevDate, "en_US", "yyyy", moment, "2003"},
    {qevNone, "en_US", "", 12, "12"},
    {qevNone, "en_US", "", "a&b", "a&b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.expected) + " in " + c.locale);
    TLocaleGuard guard(c.locale);
    Label->SetDataType(c.type);
    Label->SetFormat(c.format);
    Label->SetVariantValue(c.value);
    EXPECT_EQ(Label->Caption(), c.expected);
    // The label keeps the value as it was given; type and format shape the caption alone.
    EXPECT_EQ(Label->VariantValue(), c.value);
  }
}

TEST_F(QevLabelTest, NullEmptiesEncryptedKeepsAndABadValueRaises)
{
  Label->SetDataType(qevFloat);
  Label->SetVariantValue(1.5);
  // Null clears the earlier 1.5 as well, so FloatValue reads 0 and not the old number.
  Label->SetVariantValue(TVariant::Null());
  EXPECT_EQ(Label->Caption(), "");
  EXPECT_EQ(Label->FloatValue(), 0);
  // Painting sets the caption anew, so this makes sure it does not turn the null into a "0".
  Shot(Label);
  EXPECT_EQ(Label->Caption(), "");

  Label->SetDataType(qevNone);
  Label->SetVariantValue("shown");
  Label->SetDataType(qevEncrypted);
  // An encrypted value is not shown, not even in masked form: the caption stays as the previous
  // type left it.
  Label->SetVariantValue("secret");
  EXPECT_EQ(Label->Caption(), "shown");

  Label->SetDataType(qevFloat);
  EXPECT_THROW(Label->SetVariantValue("abc"), EVariantTypeCastError);
  Label->SetDataType(qevDate);
  EXPECT_THROW(Label->SetVariantValue("not a date"), EVariantTypeCastError);
}

// SetFloatValue gives a caption at once, but the paint makes its own from VariantValue, which was
// not set here, and so empties it. A value that has to stay visible goes through SetVariantValue.
TEST_F(QevLabelTest, TypedSettersAloneShowNothingOnceThePaintRuns)
{
  Label->SetDataType(qevFloat);
  Label->SetFloatValue(3.5);
  EXPECT_EQ(Label->Caption(), "3.5");
  Shot(Label);
  EXPECT_EQ(Label->Caption(), "");
}

TEST_F(QevLabelTest, StringValueComparesWithTheLastStringNotTheCaption)
{
  Label->SetStringValue("a");
  Label->SetCaption("b");
  // The last string set this way is still "a", so the call does nothing and the caption "b"
  // survives. Only a different string, such as "c", gets through.
  Label->SetStringValue("a");
  EXPECT_EQ(Label->Caption(), "b");
  Label->SetStringValue("c");
  EXPECT_EQ(Label->Caption(), "c");
}

TEST_F(QevLabelTest, OnlyFloatAndIntegerPaintNegativesInTheirColour)
{
  Label->SetNegativeColor(clRed);
  struct Case {
    qevDataType type;
    TVariant value;
    bool red;
  };
  const Case cases[] = {
    {qevFloat, -12.5, true},
    {qevInteger, -12, true},
    {qevFloat, 12.5, false},
    {qevCurrency, -1234.5, false},
    {qevPercent, -0.5, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    Label->SetDataType(c.type);
    Label->SetVariantValue(c.value);
    EXPECT_EQ(LeftmostColumn(Shot(Label), IsRed) >= 0, c.red);
  }
  // The setter leaves the font colour for the paint's own choice.
  Label->SetDataType(qevCurrency);
  Label->SetVariantValue(-1.0);
  // No Shot comes between setter and check, because the paint picks the colour again: the rows
  // above show that a negative currency value is not painted red.
  EXPECT_EQ(Label->Font()->Color(), clRed);
  Label->SetVariantValue(1.0);
  EXPECT_EQ(Label->Font()->Color(), clBlack);
}

TEST_F(QevLabelTest, LinkIsBlueCentredAtRunTimeAndAtFiveInDesignMode)
{
  Label->SetAlignment(taCenter);
  Label->SetVariantValue("www.example.org");
  Label->SetLinkType(qevLinkAuto);
  EXPECT_EQ(Label->Cursor(), crHandPoint);

  // The text is measured in the label's own font, so the expected column holds for whatever font
  // the machine supplies.
  TCanvas measure;
  measure.Font().Assign(Label->Font());
  const int width = measure.TextWidth("www.example.org");
  // Centring works with the label's width less one. A text 91 pixels wide would leave 108, so it
  // starts at 54 + 1 = 55.
  const int expected = (199 - width) / 2 + 1;
  EXPECT_NEAR(LeftmostColumn(Shot(Label), IsBlue), expected, 1);

  Label->SetDesigning(true);
  const QImage design = Shot(Label);
  // The paint in design mode replaces the address with the component's name, so the Shot has to
  // come before this check.
  EXPECT_EQ(Label->Caption(), "ValueLabel");
  EXPECT_NEAR(LeftmostColumn(design, IsBlue), 5, 1);

  Label->SetDesigning(false);
  Label->SetLinkType(qevLinkNone);
  EXPECT_EQ(Label->Cursor(), crDefault);
  EXPECT_EQ(LeftmostColumn(Shot(Label), IsBlue), -1);
}

TEST_F(QevLabelTest, SingleBorderDrawsAGreyFrame)
{
  auto isGrey = [](QColor c) { return c.red() == 0x80 && c.green() == 0x80 && c.blue() == 0x80; };
  EXPECT_FALSE(isGrey(Shot(Label).pixelColor(0, 10)));
  Label->SetBorderStyle(bsSingle);
  const QImage framed = Shot(Label);
  EXPECT_TRUE(isGrey(framed.pixelColor(0, 10)));
  EXPECT_TRUE(isGrey(framed.pixelColor(199, 10)));
  EXPECT_TRUE(isGrey(framed.pixelColor(100, 0)));
  // The frame is one pixel wide: columns 0 and 199 are grey and column 1 is not.
  EXPECT_FALSE(isGrey(framed.pixelColor(1, 10)));
}

TEST_F(QevLabelTest, ClickOpensTheLinkThroughTheShellAndFiresNoOnClick)
{
  // The shell collects what is opened, so no browser starts. It has to exist before the first
  // click.
  TScriptedShell shell;
  int clicks = 0;
  Label->OnClick = [&](TObject*) { ++clicks; };
  auto click = [&] {
    const QPointF at(20, 10);
    QMouseEvent press(QEvent::MouseButtonPress, at, at, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Label->Widget(), &press);
    // The button is named as the one released, but is no longer among those held down, as in a
    // real release.
    QMouseEvent release(QEvent::MouseButtonRelease, at, at, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(Label->Widget(), &release);
  };
  Label->SetVariantValue("info@example.org");
  // No link type is set yet, so this click opens nothing: the list expected below starts with the
  // second click.
  click();
  Label->SetLinkType(qevLinkMail);
  click();
  Label->SetVariantValue("https://example.org/caf\xE9");
  Label->SetLinkType(qevLinkAuto);
  click();
  // The address leaves the label as UTF-8: the byte E9 becomes C3 A9 and is not percent-encoded.
  EXPECT_EQ(shell.Opened(), (std::vector<std::string>{"mailto:info@example.org", "https://example.org/caf\xC3\xA9"}));
  EXPECT_EQ(clicks, 0);

  // An address without a scheme is a web address; local files and other schemes never open.
  const struct {
    const char* caption;
    const char* opened;  // nullptr: nothing opens
  } cases[] = {{"www.example.org", "http://www.example.org"},
               {"FTP://files.example.org/a", "FTP://files.example.org/a"},
               {"mailto:info@example.org", "mailto:info@example.org"},
               {"/etc/passwd", nullptr},
               {"file:///etc/passwd", nullptr},
               {"~/start.desktop", nullptr},
               {"C:\\Programme\\x.exe", nullptr},
               {"javascript:alert(1)", nullptr},
               {"", nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.caption);
    // The list keeps growing over the rows, so each row compares with the size before its own
    // click. The link type is still qevLinkAuto from above.
    const size_t before = shell.Opened().size();
    Label->SetVariantValue(c.caption);
    click();
    if (c.opened) {
      ASSERT_EQ(shell.Opened().size(), before + 1);
      EXPECT_EQ(shell.Opened().back(), c.opened);
    } else {
      EXPECT_EQ(shell.Opened().size(), before);
    }
  }
}

TEST(QevLabelClass, DesignTimeLabelShowsItsNameAndRunTimeLabelStartsEmpty)
{
  // A new component takes the design state from its owner while it is constructed, so the flag
  // must be set on the owner first. The label then starts with fixed size and height 20.
  TComponent designer(nullptr);
  designer.SetDesigning(true);
  auto* designed = new TqevLabel(&designer);
  EXPECT_TRUE(designed->Designing());
  EXPECT_FALSE(designed->AutoSize());
  EXPECT_EQ(designed->Height(), 20);

  TqevLabel label(nullptr);
  EXPECT_EQ(label.Caption(), "");
  EXPECT_TRUE(label.AutoSize());

  TClass cls = TqevLabel::StaticClass();
  for (const char* name : {"Fieldname", "FloatValue", "IntValue", "StringValue", "DataType", "Format",
                           "NegativeColor", "BorderStyle", "LinkType", "Alignment", "WordWrap", "Color"})
    EXPECT_NE(GetPropInfo(cls, name), nullptr) << name;
  SetEnumProp(&label, GetPropInfo(cls, "LinkType"), "qevLinkMail");
  EXPECT_EQ(label.LinkType(), qevLinkMail);
  SetEnumProp(&label, GetPropInfo(cls, "DataType"), "qevCurrency");
  // The type is set first because the setter formats with the type it finds: 2 as currency gives
  // "2.00". The label is not painted here, so this caption stays.
  SetFloatProp(&label, GetPropInfo(cls, "FloatValue"), 2);
  EXPECT_EQ(label.Caption(), "2.00");
  EXPECT_FALSE(IsStoredProp(&label, GetPropInfo(cls, "FloatValue")));
  EXPECT_EQ(label.ClassName(), "TqevLabel");
}

}  // namespace
}  // namespace ampwise
