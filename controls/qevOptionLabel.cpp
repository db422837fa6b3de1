/*
 * Paints a choice described by "Name=Value" lines, where the chosen line is the one whose value
 * equals FItemKey. Paint first lets OnGetItemKey update the key, then picks one of three layouts
 * by the number of lines and FSingleLine, and draws the frame last. The property setters call
 * Paint directly after storing, so each change is drawn at once. An OnGetItemKey handler must
 * therefore not use these setters: Paint would fire the event again.
 */
#include "controls/qevOptionLabel.h"

#include "controls/qevTypeInfo.h"
#include "platform/gui/WidgetBridge.h"
#include "platform/gui/WidgetCanvas.h"

namespace ampwise {

namespace {

constexpr TColor LitColor = 0xE0E0E0;
constexpr TColor UnselectedTextColor = 0x808080;

// The value part of a "Name=Value" line ("" without "=").
AnsiString ValueOf(const AnsiString& line)
{
  // Splits at the first "=": "Yes=1" gives "1", "a=b=1" gives "b=1".
  const size_t at = line.find('=');
  return at == AnsiString::npos ? AnsiString() : line.substr(at + 1);
}

// Draws nothing itself: it sets the font colour and a solid brush for the TextRect or FillRect
// that follows.
void Fill(TCanvas& canvas, TColor font, TColor back)
{
  canvas.Font().SetColor(font);
  canvas.Brush().SetStyle(bsSolid);
  canvas.Brush().SetColor(back);
}

}  // namespace

TClass TqevOptionLabel::StaticClass()
{
  return DefineClass<TqevOptionLabel, TComponent>("TqevOptionLabel", [](TPropertyBuilder<TqevOptionLabel>& p) {
    PublishBounds(p);
    PublishAppearance(p);
    p.Property("Items", ClassTypeInfo<TStrings>(), &TqevOptionLabel::Items, &TqevOptionLabel::SetItems);
    // Reads the field and not GetItemKey, so that reading the property, as when a form is stored,
    // does not fire OnGetItemKey.
    p.Property("ItemKey", TypeInfoInteger(), [](TqevOptionLabel& l) { return l.FItemKey; }, &TqevOptionLabel::SetItemKey)
        .Default(0);
    p.Property("Alignment", TypeInfoTAlignment(), &TqevOptionLabel::Alignment, &TqevOptionLabel::SetAlignment)
        .Default(taLeftJustify);
    p.Property("SingleLine", TypeInfoBoolean(), &TqevOptionLabel::SingleLine, &TqevOptionLabel::SetSingleLine).Default(0);
    p.Property("OnGetItemKey", MethodTypeInfo("TqevGetItemKeyEvent"), &TqevOptionLabel::OnGetItemKey,
               &TqevOptionLabel::OnGetItemKey);
  });
}

TqevOptionLabel::TqevOptionLabel(TComponent* owner) : TControl(owner), FItems(std::make_unique<TStringList>())
{
  FWidth = 50;
  FHeight = 50;
  AttachWidget(new TBridged<QWidget>(this));
  EnableCanvas();
  if (owner && owner->Designing())
    SetDesigning(true);
  if (Designing()) {
    FSingleLine = false;
    // Differs from the published default, so a label placed in the designer has its centring
    // stored with the form.
    FAlignment = taCenter;
    SetBounds(Left(), Top(), 50, 50);
  }
}

TqevOptionLabel::~TqevOptionLabel() = default;

void TqevOptionLabel::SetItems(const TStrings* value)
{
  // Assign copies the lines; the caller keeps its own list.
  FItems->Assign(value);
  Paint();
}

int TqevOptionLabel::GetItemKey()
{
  if (OnGetItemKey)
    OnGetItemKey(this, FItemKey);
  return FItemKey;
}

void TqevOptionLabel::SetItemKey(int value)
{
  FItemKey = value;
  Paint();
}

void TqevOptionLabel::SetAlignment(TAlignment value)
{
  FAlignment = value;
  Paint();
}

void TqevOptionLabel::SetSingleLine(bool value)
{
  FSingleLine = value;
  Paint();
}

// Compares as text: key 1 matches "Yes=1" but not "Yes=01", and a line without "=" never matches.
bool TqevOptionLabel::IsSelected(int index) const { return ValueOf(FItems->Strings(index)) == IntToStr(FItemKey); }

int TqevOptionLabel::TextX(TCanvas& canvas, const TRect& rect, const AnsiString& text, int leftX) const
{
  // In a rectangle from 0 to 50, a text 30 wide starts at 20 when right-aligned and at 10 when
  // centred.
  switch (FAlignment) {
    case taRightJustify:
      return rect.Right - rect.Left - canvas.TextWidth(text);
    case taCenter:
      return (rect.Right - canvas.TextWidth(text)) / 2 + rect.Left;
    default:
      return leftX;
  }
}

void TqevOptionLabel::Paint()
{
  if (!Visible() && !Designing())
    return;
  if (OnGetItemKey)
    OnGetItemKey(this, FItemKey);
  // PaintMultiLine divides by the count and is reached only with two lines or more. An empty list
  // gets just the frame.
  const int count = FItems->Count();
  if (count >= 2 && !FSingleLine)
    PaintMultiLine();
  else if (count >= 2)
    PaintSingleLine();
  else if (count == 1)
    PaintBool();
  TCanvas& canvas = *Canvas();
  canvas.Brush().SetStyle(bsSolid);
  canvas.Brush().SetColor(clActiveBorder);
  canvas.FrameRect(ClientRect());
}

void TqevOptionLabel::PaintMultiLine()
{
  TCanvas& canvas = *Canvas();
  canvas.Font().Assign(Font());
  const TRect client = ClientRect();
  const int count = FItems->Count();
  // Whole pixels only: 50 / 3 gives rows of 16 that start at 1, 17 and 33 and end at 49. The
  // offset of 1 keeps the first row clear of the frame's top edge.
  const int height = client.Height() / count;
  for (int i = 0; i < count; ++i) {
    const int top = client.Top + height * i + 1;
    const TRect row = Rect(client.Left, top, client.Right, top + height);
    if (!Enabled())
      Fill(canvas, clGrayText, clWhite);
    else if (IsSelected(i))
      Fill(canvas, clBtnText, LitColor);
    else
      Fill(canvas, UnselectedTextColor, clWhite);
    const AnsiString name = FItems->Names(i);
    const int y = FAlignment == taCenter ? row.Top : row.Top + 2;
    canvas.TextRect(row, TextX(canvas, row, name, 2), y, name);
  }
}

void TqevOptionLabel::PaintSingleLine()
{
  TCanvas& canvas = *Canvas();
  canvas.Font().Assign(Font());
  Fill(canvas, clBtnText, clWhite);
  const TRect client = ClientRect();
  // The first match wins and ends the method. A disabled label, or a key that no line has, falls
  // through to the plain white fill, which also removes an earlier name.
  if (Enabled()) {
    for (int i = 0; i < FItems->Count(); ++i) {
      if (!IsSelected(i))
        continue;
      const AnsiString name = FItems->Names(i);
      canvas.TextRect(client, TextX(canvas, client, name, 2), client.Top + 1, name);
      return;
    }
  }
  canvas.FillRect(client);
}

void TqevOptionLabel::PaintBool()
{
  TCanvas& canvas = *Canvas();
  canvas.Font().Assign(Font());
  // A single line works as an on/off display: any key other than 0 lights it, and the line is
  // shown whole, without splitting at "=".
  if (Enabled() && FItemKey != 0)
    Fill(canvas, clBtnText, LitColor);
  else
    Fill(canvas, clGrayText, clWhite);
  const TRect client = ClientRect();
  const AnsiString line = FItems->Strings(0);
  canvas.TextRect(client, TextX(canvas, client, line, 2), 2, line);
}

}  // namespace ampwise
