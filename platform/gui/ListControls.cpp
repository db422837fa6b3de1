/*
 * Keeps a combo box and a list box in step with the Qt widgets that show them. The item list, the
 * selected index and, for the combo, the text are held here and pushed into the widget whenever
 * the program changes them; user actions come back through Qt signals and update the same fields
 * before the event handlers run. Since Qt signals programmatic changes as well, each push is
 * bracketed by FUpdating, which makes the signal handlers ignore it. A new path that writes to a
 * widget needs the same bracket, or it will look like a user action.
 */
#include "platform/gui/ListControls.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>

#include "platform/core/SingleLine.h"
#include "platform/gui/Application.h"
#include "platform/gui/WidgetBridge.h"

namespace ampwise {

namespace {

void ApplyColors(QWidget* widget, TColor color, TColor fontColor)
{
  QPalette palette = widget->palette();
  palette.setColor(QPalette::Base, ToQColor(color));
  palette.setColor(QPalette::Text, ToQColor(fontColor));
  widget->setPalette(palette);
}

// What the edit field of a combo box keeps of the widget's text: characters of the code page, and
// a blank for each line break, which the widget keeps from a paste or a drop but no one-line text
// may hold (a saved value line would split in two).
QString EditableText(const QString& text)
{
  return ToQString(LineBreaksToBlanks(FromQString(DropUnfitting(text))));
}

}  // namespace

// --- TCustomComboBox ---

TCustomComboBox::TCustomComboBox(TComponent* owner) : TWinControl(owner), FItems(std::make_unique<TStringList>())
{
  FWidth = 145;
  FHeight = 21;
  FColor = clWindow;
  SetTabStop(true);
  auto* widget = new TBridged<QComboBox>(this);
  widget->setFocusPolicy(Qt::StrongFocus);
  widget->setEditable(true);
  // Without this, Enter in the edit field would add the typed text to the widget's lines, which
  // must match FItems one for one.
  widget->setInsertPolicy(QComboBox::NoInsert);
  widget->setCompleter(nullptr);
  widget->setMaxVisibleItems(FDropDownCount);
  // Picking a line can raise both this signal and editTextChanged. Both lead to TakeUserState,
  // which finds nothing new the second time, so OnChange fires once.
  QObject::connect(widget, &QComboBox::activated, widget, [this] {
    if (!FUpdating)
      Guarded([this] { TakeUserState(); });
  });
  QObject::connect(widget, &QComboBox::editTextChanged, widget, [this] {
    if (!FUpdating)
      Guarded([this] { TakeUserState(); });
  });
  AttachWidget(widget);
  FItems->OnChange = [this](TObject*) { ShowItems(); };
  UpdatePalette();
}

// The handler captures this object, so it is detached before the members are destroyed.
TCustomComboBox::~TCustomComboBox() { FItems->OnChange = nullptr; }

QComboBox* TCustomComboBox::Combo() const { return static_cast<QComboBox*>(Widget()); }

// Rebuilds the widget's lines from FItems after any change to the list. The selection is kept by
// position, not by text: index 4 stays 4 while five or more lines remain and becomes -1 with
// fewer. Clearing the widget also empties its edit field, so the typed text is written back from
// FText.
void TCustomComboBox::ShowItems()
{
  QComboBox* combo = Combo();
  FUpdating = true;
  combo->clear();
  for (int i = 0; i < FItems->Count(); ++i)
    combo->addItem(ToQString(FItems->Strings(i)));
  if (FItemIndex >= FItems->Count())
    FItemIndex = -1;
  combo->setCurrentIndex(FItemIndex);
  if (combo->isEditable())
    combo->setEditText(ToQString(FText));
  FUpdating = false;
}

// Any index out of range counts as -1, which also empties the text. Change() is not called, so
// OnChange stays quiet for selections made by the program.
void TCustomComboBox::SetItemIndex(int value)
{
  if (value < 0 || value >= FItems->Count())
    value = -1;
  FItemIndex = value;
  FText = value >= 0 ? FItems->Strings(value) : AnsiString();
  FUpdating = true;
  Combo()->setCurrentIndex(value);
  if (Combo()->isEditable())
    Combo()->setEditText(ToQString(FText));
  FUpdating = false;
}

void TCustomComboBox::SetStyle(TComboBoxStyle value)
{
  FStyle = value;
  FUpdating = true;
  Combo()->setEditable(value != csDropDownList);
  // Qt gives a combo that becomes editable a new line edit with a completer of its own, so the
  // constructor's settings are applied again, and the palette below must reach the new edit too.
  if (Combo()->isEditable()) {
    Combo()->setInsertPolicy(QComboBox::NoInsert);
    Combo()->setCompleter(nullptr);
    Combo()->setEditText(ToQString(FText));
  } else {
    // Without an edit field the text can only be that of the selected line, so free text typed
    // earlier is given up here.
    FText = FItemIndex >= 0 ? FItems->Strings(FItemIndex) : AnsiString();
  }
  FUpdating = false;
  UpdatePalette();
}

void TCustomComboBox::SetDropDownCount(int value)
{
  FDropDownCount = value;
  // The widget gets at least 1, while FDropDownCount keeps the value as given.
  Combo()->setMaxVisibleItems(std::max(value, 1));
}

bool TCustomComboBox::DroppedDown() const { return Combo()->view()->isVisible(); }

void TCustomComboBox::SetDroppedDown(bool value)
{
  if (value == DroppedDown())
    return;
  if (value) {
    // Runs before the popup opens, so a handler that fills the items has them in place when the
    // list appears.
    DropDown();
    Combo()->showPopup();
  } else {
    Combo()->hidePopup();
  }
}

void TCustomComboBox::DropDown()
{
  if (OnDropDown)
    OnDropDown(this);
}

void TCustomComboBox::Change()
{
  if (OnChange)
    OnChange(this);
}

// Carries FText into the widget. With an edit field any text is accepted; without one the text
// must name a line, and FText then takes that line's own spelling, or becomes empty with index -1
// when no line matches.
void TCustomComboBox::TextChanged()
{
  FUpdating = true;
  if (Combo()->isEditable()) {
    Combo()->setEditText(ToQString(FText));
  } else {
    FItemIndex = FItems->IndexOf(FText);
    Combo()->setCurrentIndex(FItemIndex);
    FText = FItemIndex >= 0 ? FItems->Strings(FItemIndex) : AnsiString();
  }
  FUpdating = false;
}

// Reads the user's text and line from the widget, first cleaning the text and then dropping a line
// that no longer matches it. Change() comes last, once both fields are stored, so a handler sees
// the new state.
void TCustomComboBox::TakeUserState()
{
  QComboBox* combo = Combo();
  QString shown = combo->currentText();
  const QString kept = EditableText(shown);
  if (combo->isEditable() && kept != shown) {
    QLineEdit* edit = combo->lineEdit();
    // Cleaning only the part left of the caret tells where the caret belongs in the cleaned text:
    // if one of five characters before it is dropped, it goes to 4. It has to be set again because
    // setText moves it to the end.
    const int cursor = static_cast<int>(EditableText(shown.left(edit->cursorPosition())).size());
    shown = kept;
    FUpdating = true;
    edit->setText(shown);
    edit->setCursorPosition(cursor);
    FUpdating = false;
  }
  int index = combo->currentIndex();
  if (index >= 0 && combo->itemText(index) != shown) {
    // A typed text that is not the line's own selects no line; the widget forgets its line without
    // losing the text or the caret.
    const int cursor = combo->lineEdit() ? combo->lineEdit()->cursorPosition() : 0;
    FUpdating = true;
    combo->setCurrentIndex(-1);
    // Setting the index to -1 clears the edit field, so the text and then the caret are restored.
    combo->setEditText(shown);
    if (combo->lineEdit())
      combo->lineEdit()->setCursorPosition(cursor);
    FUpdating = false;
    index = -1;
  }
  const AnsiString text = FromQString(shown);
  // Nothing new to report: the second signal of one pick, the same line picked again, or an edit
  // that cleaning undid.
  if (text == FText && index == FItemIndex)
    return;
  FText = text;
  FItemIndex = index;
  Change();
}

void TCustomComboBox::FontChanged()
{
  TWinControl::FontChanged();
  UpdatePalette();
}

void TCustomComboBox::ColorChanged() { UpdatePalette(); }

// The line edit is a widget of its own inside the combo and is coloured separately; a drop-down
// list has none.
void TCustomComboBox::UpdatePalette()
{
  ApplyColors(Combo(), Color(), Font()->Color());
  if (QLineEdit* edit = Combo()->lineEdit())
    ApplyColors(edit, Color(), Font()->Color());
}

// --- TListBox ---

namespace {

// Mouse moves and double clicks reach a list's viewport, not the list widget's own event().
class TListWidget : public QListWidget {
public:
  std::function<void(QMouseEvent*)> MouseMoved;
  std::function<void()> DoubleClicked;

protected:
  void mouseMoveEvent(QMouseEvent* event) override
  {
    // The list handles the event first, so the callback runs after its own reaction to the mouse.
    QListWidget::mouseMoveEvent(event);
    if (MouseMoved)
      MouseMoved(event);
  }
  void mouseDoubleClickEvent(QMouseEvent* event) override
  {
    QListWidget::mouseDoubleClickEvent(event);
    // Qt reports double clicks of any button here; only the left one is passed on.
    if (DoubleClicked && event->button() == Qt::LeftButton)
      DoubleClicked();
  }
};

}  // namespace

TListBox::TListBox(TComponent* owner) : TWinControl(owner), FItems(std::make_unique<TStringList>())
{
  FWidth = 121;
  FHeight = 97;
  FColor = clWindow;
  SetTabStop(true);
  auto* widget = new TBridged<TListWidget>(this);
  widget->setFocusPolicy(Qt::StrongFocus);
  // Without tracking, Qt delivers moves only while a button is held, and OnMouseMove would miss
  // plain hovering.
  widget->setMouseTracking(true);
  widget->setSelectionMode(QAbstractItemView::SingleSelection);
  // Fires when the current row changes by mouse or keyboard alike, so moving with the arrow keys
  // also counts as a click. The index is stored first so that the click handler can read it.
  QObject::connect(widget, &QListWidget::currentRowChanged, widget, [this](int row) {
    if (FUpdating)
      return;
    Guarded([this, row] {
      FItemIndex = row;
      Click();
    });
  });
  widget->MouseMoved = [this](QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    const TShiftState shift = ShiftStateOf(event->modifiers(), event->buttons());
    Guarded([this, at, shift] {
      if (OnMouseMove)
        OnMouseMove(this, shift, at.x(), at.y());
    });
  };
  widget->DoubleClicked = [this] {
    Guarded([this] {
      if (OnDblClick)
        OnDblClick(this);
    });
  };
  AttachWidget(widget);
  FItems->OnChange = [this](TObject*) { ShowItems(); };
  UpdatePalette();
}

// As with the combo box, the list must not call back into an object being destroyed.
TListBox::~TListBox() { FItems->OnChange = nullptr; }

QListWidget* TListBox::List() const { return static_cast<QListWidget*>(Widget()); }

// Clearing and refilling moves the widget's current row; FUpdating keeps those moves from
// overwriting FItemIndex or raising clicks. The old index is then selected again if it still
// exists.
void TListBox::ShowItems()
{
  QListWidget* list = List();
  FUpdating = true;
  list->clear();
  for (int i = 0; i < FItems->Count(); ++i)
    list->addItem(ToQString(FItems->Strings(i)));
  if (FItemIndex >= FItems->Count())
    FItemIndex = -1;
  list->setCurrentRow(FItemIndex);
  FUpdating = false;
}

void TListBox::SetItemIndex(int value)
{
  if (value < 0 || value >= FItems->Count())
    value = -1;
  FItemIndex = value;
  FUpdating = true;
  List()->setCurrentRow(value);
  // The current row and the selection are separate in Qt, so the highlight is removed explicitly
  // when no line is chosen.
  if (value < 0)
    List()->clearSelection();
  FUpdating = false;
}

int TListBox::ItemAtPos(TPoint point, bool existing) const
{
  // Client points are the viewport's: the list has no frame of its own in these coordinates.
  QListWidgetItem* item = List()->itemAt(QPoint(point.X, point.Y));
  if (item)
    return List()->row(item);
  // Below the last of three lines this gives -1 when `existing` is set and 3 otherwise, the
  // position where an appended line would go.
  return existing ? -1 : FItems->Count();
}

void TListBox::ColorChanged() { UpdatePalette(); }

void TListBox::FontChanged()
{
  // The base class handles the font itself; the palette follows because the text colour comes from
  // the font.
  TWinControl::FontChanged();
  UpdatePalette();
}

void TListBox::UpdatePalette() { ApplyColors(List(), Color(), Font()->Color()); }

}  // namespace ampwise
