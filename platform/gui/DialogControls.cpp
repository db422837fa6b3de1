/*
 * Puts Qt push buttons, radio buttons and a plain-text editor behind the control classes, with the
 * control's fields as the state and the widget kept in step with them. Constructors build the
 * bridged widget, connect its signal through Guarded and then attach it. In the radio group and
 * the memo a string list is the model: its OnChange pushes program changes to the widgets, while
 * user input travels back from the widget's signal into the fields. The memo needs FUpdating to
 * break that circle, because Qt reports its own writes as text changes too.
 */
#include "platform/gui/DialogControls.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTextCursor>
#include <algorithm>

#include "platform/graphics/FontService.h"
#include "platform/gui/Application.h"
#include "platform/gui/Forms.h"
#include "platform/gui/WidgetBridge.h"

namespace ampwise {

// --- TButton ---

TButton::TButton(TComponent* owner) : TWinControl(owner)
{
  FWidth = 75;
  FHeight = 25;
  SetTabStop(true);
  auto* widget = new TBridged<QPushButton>(this);
  widget->setFocusPolicy(Qt::StrongFocus);
  // Inside a dialog Qt lets an auto-default button become the default when it gets the focus;
  // turning that off leaves SetDefault as the way to choose it.
  widget->setAutoDefault(false);
  // Mouse, Space and the dialog keys all end here, once per click.
  QObject::connect(widget, &QAbstractButton::clicked, widget, [this] { Guarded([this] { Click(); }); });
  AttachWidget(widget);
}

QAbstractButton* TButton::Button() const { return static_cast<QAbstractButton*>(Widget()); }

void TButton::SetDefault(bool value)
{
  FDefault = value;
  static_cast<QPushButton*>(Widget())->setDefault(value);
}

void TButton::TextChanged() { Button()->setText(ToQString(Text())); }

void TButton::Click()
{
  // The form's result is set before the click event fires, so an OnClick handler can still replace
  // it.
  if (FModalResult != mrNone)
    if (TCustomForm* form = GetParentForm(this))
      form->SetModalResult(FModalResult);
  TControl::Click();
}

bool TButton::DialogKey(uint16_t key, TShiftState shift)
{
  if (shift.Contains(ssShift) || shift.Contains(ssCtrl) || shift.Contains(ssAlt))
    return false;
  bool takes = false;
  if (key == VK_ESCAPE) {
    takes = FCancel;
  } else if (key == VK_RETURN) {
    // A focused button takes Enter itself; otherwise the default button does.
    TCustomForm* form = GetParentForm(this);
    TWinControl* active = form ? form->ActiveControl() : nullptr;
    // With the focus on another TButton the default button declines, leaving Enter to that one;
    // with the focus on an edit box, or no active control at all, the cast gives nullptr and the
    // default button takes it.
    takes = active == this || (FDefault && !dynamic_cast<TButton*>(active));
  }
  if (!takes || !CanFocus())
    return false;
  Click();
  return true;
}

bool TButton::WidgetEvent(QEvent* event, const std::function<bool(QEvent*)>& base)
{
  // The widget's clicked signal reports mouse clicks; the control's own click detection stays out.
  if (IsMouseButtonEvent(event->type()))
    return base(event);
  return TWinControl::WidgetEvent(event, base);
}

// --- TRadioGroup ---

class TGroupButton : public TWinControl {
public:
  // The button has no owner: its lifetime belongs to the parent it is given in RebuildButtons,
  // which also deletes it on the next rebuild.
  TGroupButton(TRadioGroup* group, const AnsiString& caption) : TWinControl(nullptr), FGroup(group)
  {
    auto* widget = new TBridged<QRadioButton>(this);
    widget->setFocusPolicy(Qt::StrongFocus);
    widget->setText(ToQString(caption));
    // Written straight to the field, as the widget already has the caption; TextChanged reaches
    // the widget through Radio(), which relies on AttachWidget below.
    FText = caption;
    // User clicks and arrow keys only; checking from the program emits no click.
    QObject::connect(widget, &QAbstractButton::clicked, widget, [this] {
      Guarded([this] { FGroup->ButtonChosen(this); });
    });
    AttachWidget(widget);
  }
  AnsiString ClassName() const override { return "TGroupButton"; }

  QRadioButton* Radio() const { return static_cast<QRadioButton*>(Widget()); }

protected:
  void TextChanged() override { Radio()->setText(ToQString(Text())); }
  bool WidgetEvent(QEvent* event, const std::function<bool(QEvent*)>& base) override
  {
    if (IsMouseButtonEvent(event->type()))
      return base(event);
    return TWinControl::WidgetEvent(event, base);
  }

private:
  TRadioGroup* FGroup;
};

TRadioGroup::TRadioGroup(TComponent* owner) : TGroupBox(owner), FItems(std::make_unique<TStringList>())
{
  FItems->OnChange = [this](TObject*) { RebuildButtons(); };
}

TRadioGroup::~TRadioGroup()
{
  // FButtons is declared after FItems and so is destroyed before it; a change notice from the
  // dying list must not reach RebuildButtons.
  FItems->OnChange = nullptr;
  // The buttons are children: the control base deletes them.
  FButtons.clear();
}

// An index out of range throws std::out_of_range; a negative one becomes a huge size_t and throws
// as well.
TWinControl* TRadioGroup::Buttons(int index) const { return FButtons.at(static_cast<size_t>(index)); }

void TRadioGroup::SetItemIndex(int value)
{
  value = std::clamp(value, -1, FItems->Count() - 1);
  if (value == FItemIndex)
    return;
  FItemIndex = value;
  UpdateButtons();
}

void TRadioGroup::RebuildButtons()
{
  // The buttons are all made anew at each change notice of the list, so a pointer obtained from
  // Buttons() lasts only until the next one.
  for (TGroupButton* button : FButtons)
    delete button;
  FButtons.clear();
  for (int i = 0; i < FItems->Count(); ++i) {
    auto* button = new TGroupButton(this, FItems->Strings(i));
    FButtons.push_back(button);
    button->SetParent(this);
  }
  // An index past the end moves to the last line: 4 with three lines left becomes 2, and an
  // emptied list gives -1.
  FItemIndex = std::min(FItemIndex, FItems->Count() - 1);
  ArrangeButtons();
  UpdateButtons();
}

void TRadioGroup::UpdateButtons()
{
  for (size_t i = 0; i < FButtons.size(); ++i) {
    QRadioButton* radio = FButtons[i]->Radio();
    const bool checked = static_cast<int>(i) == FItemIndex;
    if (radio->isChecked() != checked) {
      // An exclusive button refuses to be unchecked; the others are unchecked by checking one.
      radio->setAutoExclusive(false);
      radio->setChecked(checked);
      radio->setAutoExclusive(true);
    }
    // While nothing is checked the first button is the tab stop, or Tab could not enter the group.
    FButtons[i]->SetTabStop(checked || (FItemIndex < 0 && i == 0));
  }
}

void TRadioGroup::ButtonChosen(TGroupButton* button)
{
  auto it = std::find(FButtons.begin(), FButtons.end(), button);
  if (it == FButtons.end())
    return;
  // Set directly rather than through SetItemIndex, and without comparing to the old index:
  // choosing the button that is already checked still ends in Click.
  FItemIndex = static_cast<int>(it - FButtons.begin());
  UpdateButtons();
  Click();
}

void TRadioGroup::ArrangeButtons()
{
  const int count = static_cast<int>(FButtons.size());
  // This also keeps the divisions by count below from dividing by zero.
  if (count == 0)
    return;
  // One column below the caption; the height left over is shared out evenly, the remainder split
  // above and below.
  const int captionHeight = FontService().FontForHeight(Font()->Spec(), Font()->Height())->Height();
  // Example: height 105, caption 16 and five buttons leave room 84, so each is 16 high, the
  // remainder is 4 and the first starts at 16 + 1 + 2 = 19.
  const int room = std::max(Height() - captionHeight - 5, 0);
  const int buttonHeight = room / count;
  const int top = captionHeight + 1 + (room % count) / 2;
  for (int i = 0; i < count; ++i)
    FButtons[static_cast<size_t>(i)]->SetBounds(8, top + i * buttonHeight, std::max(Width() - 10, 0), buttonHeight);
}

void TRadioGroup::Resize()
{
  ArrangeButtons();
  TGroupBox::Resize();
}

void TRadioGroup::FontChanged()
{
  TGroupBox::FontChanged();
  for (TGroupButton* button : FButtons)
    button->SetFont(Font());
  // The caption height follows from the font, so the positions must be worked out again.
  ArrangeButtons();
}

// --- TMemo ---

TMemo::TMemo(TComponent* owner) : TWinControl(owner), FLines(std::make_unique<TStringList>())
{
  FWidth = 185;
  FHeight = 89;
  FColor = clWindow;
  SetTabStop(true);
  auto* widget = new TBridged<QPlainTextEdit>(this);
  widget->setFocusPolicy(Qt::StrongFocus);
  // Tab moves on to the next control instead of inserting a tab character.
  widget->setTabChangesFocus(true);
  // Qt emits textChanged for setPlainText as well; FUpdating singles out the edits made by the
  // user.
  QObject::connect(widget, &QPlainTextEdit::textChanged, widget, [this] {
    if (!FUpdating)
      Guarded([this] { TakeUserEdit(); });
  });
  AttachWidget(widget);
  FLines->OnChange = [this](TObject*) { LinesChanged(); };
  UpdatePalette();
}

TMemo::~TMemo() { FLines->OnChange = nullptr; }

QPlainTextEdit* TMemo::Edit() const { return static_cast<QPlainTextEdit*>(Widget()); }

void TMemo::SetReadOnly(bool value)
{
  FReadOnly = value;
  Edit()->setReadOnly(value);
}

void TMemo::SetWordWrap(bool value)
{
  FWordWrap = value;
  Edit()->setLineWrapMode(value ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
}

void TMemo::ShowLines()
{
  QString shown;
  for (int i = 0; i < FLines->Count(); ++i) {
    if (i > 0)
      shown += QChar('\n');
    shown += ToQString(FLines->Strings(i));
  }
  // Replacing the text would lose the cursor position and the undo history, so an equal text is
  // left alone.
  if (Edit()->toPlainText() == shown)
    return;
  FUpdating = true;
  Edit()->setPlainText(shown);
  FUpdating = false;
}

void TMemo::LinesChanged()
{
  if (FUpdating)
    return;
  // FText is assigned directly; going through the text setter would lead back into TextChanged and
  // the list.
  FText = FLines->Text();
  ShowLines();
  if (OnChange)
    OnChange(this);
}

void TMemo::TextChanged()
{
  // Text set from the program: Lines take it (LinesChanged updates the widget and fires OnChange).
  FLines->SetText(Text());
}

void TMemo::TakeUserEdit()
{
  QPlainTextEdit* edit = Edit();
  QString now = edit->toPlainText();
  // Characters the code page cannot hold are removed from the widget too, so that it shows what
  // Lines can store.
  if (!FitsCodePage(now)) {
    QTextCursor cursor = edit->textCursor();
    const int position = cursor.position();
    // Counts the characters lost before the cursor, since setPlainText resets it. With the cursor
    // at 5 and one unfit character before it, the left part shrinks to 4, so the cursor goes back
    // to 4.
    const int droppedBefore = position - static_cast<int>(DropUnfitting(now.left(position)).size());
    now = DropUnfitting(now);
    FUpdating = true;
    edit->setPlainText(now);
    cursor = edit->textCursor();
    cursor.setPosition(position - droppedBefore);
    edit->setTextCursor(cursor);
    FUpdating = false;
  }
  // One line per paragraph of the widget: a text ending with a line break ends with an empty line.
  FUpdating = true;
  // FUpdating stays set until after EndUpdate, so LinesChanged ignores the notices of this refill
  // and does not write the text back into the widget.
  FLines->BeginUpdate();
  FLines->Clear();
  // Splitting an empty string would yield one empty line; an empty memo has no lines. "a", a line
  // break, "b" and a final line break give three lines, the last one empty.
  if (!now.isEmpty())
    for (const QString& line : now.split(QChar('\n')))
      FLines->Add(FromQString(line));
  FLines->EndUpdate();
  FUpdating = false;
  FText = FLines->Text();
  if (OnChange)
    OnChange(this);
}

void TMemo::ColorChanged() { UpdatePalette(); }

void TMemo::FontChanged()
{
  TWinControl::FontChanged();
  UpdatePalette();
}

void TMemo::UpdatePalette()
{
  // Starts from the widget's current palette so that the roles not set here keep their colors.
  QPalette palette = Edit()->palette();
  palette.setColor(QPalette::Base, ToQColor(Color()));
  palette.setColor(QPalette::Text, ToQColor(Font()->Color()));
  Edit()->setPalette(palette);
}

}  // namespace ampwise
