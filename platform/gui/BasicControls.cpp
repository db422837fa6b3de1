/*
 * Draws simple controls (label, panel, group box, shape) on a widget canvas and runs a single-line
 * text box on top of QLineEdit. In the drawn ones, setters store a value and ask for a repaint or
 * a new layout, and Paint rebuilds the picture from the fields. The text box keeps three copies of
 * its text in step: the widget's, FShown and FText. Program changes reach the widget through
 * TextChanged; user changes reach FText through WidgetEvent and TakeUserEdit.
 */
#include "platform/gui/BasicControls.h"

#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <algorithm>

#include "platform/core/SingleLine.h"
#include "platform/gui/ControlPainting.h"
#include "platform/gui/WidgetBridge.h"
#include "platform/gui/WidgetCanvas.h"

namespace ampwise {

// Skips each '&' and copies the character after it as it is, so "&File" gives "File" and "A&&B"
// gives "A&B". A '&' at the very end has nothing to mark and is dropped.
AnsiString DisplayCaption(const AnsiString& caption)
{
  AnsiString shown;
  for (size_t i = 0; i < caption.size(); ++i) {
    if (caption[i] == '&' && i + 1 < caption.size())
      ++i;
    else if (caption[i] == '&')
      continue;
    shown += caption[i];
  }
  return shown;
}

// Draws nested one-pixel rings and shrinks rect by each, so on return rect is the interior the
// caller can go on drawing in: a width of 2 on (0, 0, 10, 10) leaves (2, 2, 8, 8). The loop ends
// early once rect is empty, so a wide bevel on a tiny control draws no inverted edges.
void Frame3D(TCanvas& canvas, TRect& rect, TColor topColor, TColor bottomColor, int width)
{
  for (int i = 0; i < width && !rect.IsEmpty(); ++i) {
    canvas.Brush().SetStyle(bsSolid);
    canvas.Brush().SetColor(topColor);
    canvas.FillRect(Rect(rect.Left, rect.Top, rect.Right, rect.Top + 1));
    canvas.FillRect(Rect(rect.Left, rect.Top, rect.Left + 1, rect.Bottom));
    canvas.Brush().SetColor(bottomColor);
    canvas.FillRect(Rect(rect.Left, rect.Bottom - 1, rect.Right, rect.Bottom));
    canvas.FillRect(Rect(rect.Right - 1, rect.Top, rect.Right, rect.Bottom));
    rect = Rect(rect.Left + 1, rect.Top + 1, rect.Right - 1, rect.Bottom - 1);
  }
}

void FillBackground(TCanvas& canvas, const TRect& rect, TColor color)
{
  canvas.Brush().SetStyle(bsSolid);
  canvas.Brush().SetColor(color);
  canvas.FillRect(rect);
}

void DrawCaption(TCanvas& canvas, const TFont& font, const TRect& rect, const AnsiString& text, TAlignment alignment)
{
  if (text.empty() || rect.IsEmpty())
    return;
  canvas.Font().Assign(&font);
  canvas.SetBkMode(TRANSPARENT);
  const TSize extent = canvas.TextExtent(text);
  int x = rect.Left;
  if (alignment == taRightJustify)
    x = rect.Right - extent.cx;
  else if (alignment == taCenter)
    x = rect.Left + (rect.Width() - extent.cx) / 2;
  const int y = rect.Top + (rect.Height() - extent.cy) / 2;
  canvas.TextRect(rect, x, y, text);
}

namespace {

// Edit widget whose context menu runs to its end inside the event, so a paste from it is seen at once.
class TEditWidget : public TBridged<QLineEdit> {
public:
  explicit TEditWidget(TControl* control) : TBridged<QLineEdit>(control) {}

protected:
  void contextMenuEvent(QContextMenuEvent* event) override
  {
    std::unique_ptr<QMenu> menu(createStandardContextMenu());
    menu->exec(event->globalPos());
  }
};

}  // namespace

// --- TLabel ---

TLabel::TLabel(TComponent* owner) : TControl(owner)
{
  FWidth = 65;
  FHeight = 13;
  AttachWidget(new TBridged<QWidget>(this));
  EnableCanvas();
  AdjustSize();
}

void TLabel::SetAlignment(TAlignment value)
{
  FAlignment = value;
  Invalidate();
}

void TLabel::SetAutoSize(bool value)
{
  FAutoSize = value;
  AdjustSize();
}

void TLabel::SetTransparent(bool value)
{
  FTransparent = value;
  Invalidate();
}

void TLabel::TextChanged()
{
  AdjustSize();
  Invalidate();
}

void TLabel::FontChanged()
{
  TControl::FontChanged();
  AdjustSize();
}

// Measures the caption without its accelerator marks, as Paint draws it. The top-left corner
// stays, so the label grows right and down whatever its alignment.
void TLabel::AdjustSize()
{
  if (!FAutoSize)
    return;
  auto font = FontService().FontForHeight(Font()->Spec(), Font()->Height());
  SetBounds(Left(), Top(), font->TextWidth(DisplayCaption(Text())), font->Height());
}

void TLabel::Paint()
{
  TWidgetCanvas& canvas = *Canvas();
  // Transparent only picks the parent's colour; the area is still filled solid.
  const TColor back = FTransparent && Parent() ? Parent()->Color() : Color();
  FillBackground(canvas, ClientRect(), back);
  AnsiString text = DisplayCaption(Text());
  if (text.empty())
    return;
  canvas.Font().Assign(Font());
  canvas.SetBkMode(TRANSPARENT);
  const int width = canvas.TextWidth(text);
  int x = 0;
  if (FAlignment == taRightJustify)
    x = Width() - width;
  else if (FAlignment == taCenter)
    x = (Width() - width) / 2;
  canvas.TextOut(x, 0, text);
}

// --- TCustomPanel ---

TCustomPanel::TCustomPanel(TComponent* owner) : TWinControl(owner)
{
  FWidth = 185;
  FHeight = 41;
  AttachWidget(new TBridged<QWidget>(this));
  EnableCanvas();
}

void TCustomPanel::SetAlignment(TAlignment value)
{
  FAlignment = value;
  Invalidate();
}

void TCustomPanel::SetBevelInner(TBevelCut value)
{
  FBevelInner = value;
  Realign();
  Invalidate();
}

void TCustomPanel::SetBevelOuter(TBevelCut value)
{
  FBevelOuter = value;
  Realign();
  Invalidate();
}

void TCustomPanel::SetBevelWidth(int value)
{
  FBevelWidth = std::max(value, 1);
  Realign();
  Invalidate();
}

// Each bevel other than bvNone takes FBevelWidth from every side, bvSpace included: two bevels of
// width 2 inset by 4. This has to match what Paint uses up, or aligned children would cover the
// bevels or leave a gap.
TRect TCustomPanel::AlignRect() const
{
  int inset = (FBevelOuter != bvNone ? FBevelWidth : 0) + (FBevelInner != bvNone ? FBevelWidth : 0);
  TRect r = ClientRect();
  return Rect(r.Left + inset, r.Top + inset, r.Right - inset, r.Bottom - inset);
}

void TCustomPanel::Paint()
{
  TWidgetCanvas& canvas = *Canvas();
  TRect rect = ClientRect();
  FillBackground(canvas, rect, Color());
  // Each call shrinks the captured rect, so the order matters: the outer bevel goes first and the
  // inner one is drawn in what it leaves.
  auto bevel = [&](TBevelCut cut) {
    if (cut == bvNone)
      return;
    if (cut == bvSpace) {
      rect = Rect(rect.Left + FBevelWidth, rect.Top + FBevelWidth, rect.Right - FBevelWidth, rect.Bottom - FBevelWidth);
      return;
    }
    const bool lowered = cut == bvLowered;
    Frame3D(canvas, rect, lowered ? clBtnShadow : clBtnHighlight, lowered ? clBtnHighlight : clBtnShadow, FBevelWidth);
  };
  bevel(FBevelOuter);
  bevel(FBevelInner);
  const TRect textArea = Rect(rect.Left + 1, rect.Top, rect.Right - 1, rect.Bottom);
  DrawCaption(canvas, *Font(), textArea, DisplayCaption(Text()), FAlignment);
}

// --- TGroupBox ---

TGroupBox::TGroupBox(TComponent* owner) : TWinControl(owner)
{
  FWidth = 185;
  FHeight = 105;
  AttachWidget(new TBridged<QWidget>(this));
  EnableCanvas();
}

int TGroupBox::CaptionHeight() const
{
  return FontService().FontForHeight(Font()->Spec(), Font()->Height())->Height();
}

TRect TGroupBox::AlignRect() const
{
  TRect r = ClientRect();
  // The 2 pixels are the two lines of the etched frame. The top also leaves out the whole caption,
  // as the frame starts halfway down it.
  return Rect(r.Left + 2, r.Top + CaptionHeight() + 2, r.Right - 2, r.Bottom - 2);
}

void TGroupBox::Paint()
{
  TWidgetCanvas& canvas = *Canvas();
  FillBackground(canvas, ClientRect(), Color());
  const int captionHeight = CaptionHeight();
  TRect frame = Rect(0, captionHeight / 2, Width(), Height());
  // An etched frame: a shadow line with a highlight line inside and below it.
  TRect outer = Rect(frame.Left, frame.Top, frame.Right - 1, frame.Bottom - 1);
  canvas.Brush().SetStyle(bsClear);
  canvas.Pen().SetColor(clBtnShadow);
  canvas.Rectangle(outer);
  canvas.Pen().SetColor(clBtnHighlight);
  canvas.Rectangle(Rect(frame.Left + 1, frame.Top + 1, frame.Right, frame.Bottom));
  AnsiString text = DisplayCaption(Text());
  if (text.empty())
    return;
  canvas.Font().Assign(Font());
  const TSize extent = canvas.TextExtent(text);
  // Blanks the frame line behind the caption with a one-pixel margin on both sides: text 40 wide
  // clears 8 to 50 and is drawn from 9 to 49. The right end stops at the control's width.
  const TRect textRect = Rect(8, 0, std::min(8 + extent.cx + 2, Width()), captionHeight);
  FillBackground(canvas, textRect, Color());
  canvas.SetBkMode(TRANSPARENT);
  canvas.TextRect(textRect, 9, 0, text);
}

// --- TShape ---

TShape::TShape(TComponent* owner) : TControl(owner), FPen(std::make_unique<TPen>()), FBrush(std::make_unique<TBrush>())
{
  FWidth = 65;
  FHeight = 65;
  AttachWidget(new TBridged<QWidget>(this));
  EnableCanvas();
  // The pen and brush are handed out by pointer and changed in place, so the shape learns of a
  // change only through these handlers.
  FPen->OnChange = [this](TObject*) { Invalidate(); };
  FBrush->OnChange = [this](TObject*) { Invalidate(); };
}

TShape::~TShape() = default;

void TShape::SetShape(TShapeType value)
{
  FShape = value;
  Invalidate();
}

void TShape::Paint()
{
  TWidgetCanvas& canvas = *Canvas();
  FillBackground(canvas, ClientRect(), Parent() ? Parent()->Color() : Color());
  canvas.Pen().Assign(FPen.get());
  canvas.Brush().Assign(FBrush.get());
  // The pen's width stays inside the bounds; the square kinds use the shorter side, centred.
  int x = FPen->Width() / 2;
  int y = x;
  // The corner moves in by half the pen and the size shrinks by the pen less one: at 65 wide, a
  // pen of 1 gives 0 to 65 and a pen of 3 gives 1 to 64.
  int w = Width() - FPen->Width() + 1;
  int h = Height() - FPen->Width() + 1;
  // For width 0 the formula above gives one pixel more than the control, so it is taken back.
  if (FPen->Width() == 0) {
    --w;
    --h;
  }
  const int side = std::min(w, h);
  if (FShape == stSquare || FShape == stRoundSquare || FShape == stCircle) {
    x += (w - side) / 2;
    y += (h - side) / 2;
    w = side;
    h = side;
  }
  switch (FShape) {
    case stRectangle:
    case stSquare:
      canvas.Rectangle(x, y, x + w, y + h);
      break;
    case stRoundRect:
    case stRoundSquare:
      canvas.RoundRect(x, y, x + w, y + h, side / 4, side / 4);
      break;
    case stEllipse:
    case stCircle:
      canvas.Ellipse(x, y, x + w, y + h);
      break;
  }
}

// --- TCustomEdit ---

TCustomEdit::TCustomEdit(TComponent* owner) : TWinControl(owner), FShown(std::make_unique<QString>())
{
  FWidth = 121;
  FHeight = 21;
  FColor = clWindow;
  SetTabStop(true);
  auto* widget = new TEditWidget(this);
  widget->setFocusPolicy(Qt::StrongFocus);
  AttachWidget(widget);
  UpdatePalette();
}

QLineEdit* TCustomEdit::Edit() const { return static_cast<QLineEdit*>(Widget()); }

void TCustomEdit::SetMaxLength(int value)
{
  FMaxLength = std::max(value, 0);
  // A maximum of 0 would let Qt accept no text at all, so "no limit" is passed as 32767, the limit
  // QLineEdit starts with.
  Edit()->setMaxLength(FMaxLength > 0 ? FMaxLength : 32767);
}

void TCustomEdit::SetPasswordChar(char value)
{
  FPasswordChar = value;
  Edit()->setEchoMode(value ? QLineEdit::Password : QLineEdit::Normal);
}

// Qt counts characters, this control bytes: the text before the start is converted and its bytes
// counted. Without a selection the cursor is the start, as selectionStart() is then -1.
int TCustomEdit::SelStart() const
{
  QLineEdit* edit = Edit();
  const int start = edit->hasSelectedText() ? edit->selectionStart() : edit->cursorPosition();
  return static_cast<int>(FromQString(edit->text().left(start)).size());
}

int TCustomEdit::SelLength() const
{
  return static_cast<int>(FromQString(Edit()->selectedText()).size());
}

AnsiString TCustomEdit::SelText() const { return FromQString(Edit()->selectedText()); }

namespace {

// The character index of a byte offset in the edit's text.
int CharIndexOfByte(const QString& text, int byteOffset)
{
  // Adds up the encoded size of one character after another until the offset is reached. An offset
  // inside a character moves on to the next: with a two-byte character first, offset 1 gives index
  // 1. An offset past the end gives the text's length.
  int bytes = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (bytes >= byteOffset)
      return static_cast<int>(i);
    bytes += static_cast<int>(FromQString(text.mid(i, 1)).size());
  }
  return static_cast<int>(text.size());
}

}  // namespace

void TCustomEdit::SetSelStart(int value)
{
  Edit()->setCursorPosition(CharIndexOfByte(Edit()->text(), std::max(value, 0)));
}

void TCustomEdit::SetSelLength(int value)
{
  QLineEdit* edit = Edit();
  const int startByte = SelStart();
  const int start = CharIndexOfByte(edit->text(), startByte);
  const int end = CharIndexOfByte(edit->text(), startByte + std::max(value, 0));
  edit->setSelection(start, end - start);
}

void TCustomEdit::SetSelText(const AnsiString& value)
{
  Edit()->insert(ToQString(value));
  TakeUserEdit();
}

void TCustomEdit::SelectAll() { Edit()->selectAll(); }

void TCustomEdit::Change()
{
  if (OnChange)
    OnChange(this);
}

void TCustomEdit::TextChanged()
{
  *FShown = ToQString(Text());
  // setText moves the cursor to the end and clears the undo history, so an equal text is left
  // alone. FShown is set first, so a later TakeUserEdit finds nothing new.
  if (Edit()->text() != *FShown)
    Edit()->setText(*FShown);
  Change();
}

void TCustomEdit::FontChanged()
{
  TWinControl::FontChanged();
  UpdatePalette();
}

void TCustomEdit::ColorChanged() { UpdatePalette(); }

void TCustomEdit::UpdatePalette()
{
  QPalette palette = Edit()->palette();
  palette.setColor(QPalette::Base, ToQColor(Color()));
  palette.setColor(QPalette::Text, ToQColor(Font()->Color()));
  Edit()->setPalette(palette);
}

namespace {

// What a single-line edit keeps of the widget's text: characters of the code page, and a blank for each
// line break, which the widget keeps from a paste or a drop but no one-line text may hold (a saved
// value line would split in two).
QString SingleLineText(const QString& text)
{
  return ToQString(LineBreaksToBlanks(FromQString(text)));
}

}  // namespace

// Safe to call when nothing changed: a text equal to FShown returns at once. A refused text is
// replaced in the widget by FShown. An accepted one is stored in FShown and FText before Change
// runs, so a handler already reads the new text.
void TCustomEdit::TakeUserEdit()
{
  QLineEdit* edit = Edit();
  const QString now = edit->text();
  if (now == *FShown)
    return;
  const QString kept = SingleLineText(now);
  if (kept != now) {
    // Filtering can shorten the text, so the cursor is recounted from the filtered part before it:
    // in "abx" with x dropped, a cursor at 3 goes to 2.
    const int cursor = static_cast<int>(SingleLineText(now.left(edit->cursorPosition())).size());
    edit->setText(kept);
    edit->setCursorPosition(cursor);
  }
  AnsiString text = FromQString(kept);
  if (text != FText && !AcceptsUserText(text)) {
    const int cursor = std::min(edit->cursorPosition(), static_cast<int>(FShown->size()));
    edit->setText(*FShown);
    edit->setCursorPosition(cursor);
    return;
  }
  *FShown = kept;
  if (text == FText)
    return;
  FText = text;
  Change();
}

bool TCustomEdit::WidgetEvent(QEvent* event, const std::function<bool(QEvent*)>& base)
{
  const QEvent::Type type = event->type();
  // The widget handles the event first, as its new text can be read only afterwards.
  bool result = TWinControl::WidgetEvent(event, base);
  // Whatever the user can change the text with: keys, input methods, drops, the middle button's paste
  // and the context menu.
  switch (type) {
    case QEvent::KeyPress:
    case QEvent::InputMethod:
    case QEvent::Drop:
    case QEvent::MouseButtonRelease:
    case QEvent::ContextMenu:
      if (Widget())
        TakeUserEdit();
      break;
    default:
      break;
  }
  return result;
}

}  // namespace ampwise
