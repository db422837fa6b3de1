/*
 * Shows a small borderless grid in which the user drags out a table size, then inserts that table
 * into the editor. WPCreateTableForm places the form near a control or the mouse cursor, runs it
 * modally and reads Columns, Rows and the border button once it closes with mrOk. Those two counts
 * are the state shared by the mouse handlers, which change them through ChooseAt, and by the
 * painting, which raises them to at least one and shows them in the status panel.
 */
#include "richtext/editor/WPPrTab1.h"

#include <algorithm>

#include "platform/gui/Screen.h"
#include "richtext/editor/WPRich.h"

namespace ampwise {

namespace {

constexpr int PickerClientWidth = 149;
constexpr int PickerClientHeight = 119;

// The form owns the button, while the panel is its visual parent. The callers' tops of 3, 30 and
// 57 leave 3 pixels between buttons 24 high.
TSpeedButton* MakeButton(TWPTableSelect* form, TPanel* panel, const char* name, const char* caption,
                         const char* hint, int top)
{
  auto* button = new TSpeedButton(form);
  button->SetName(name);
  button->SetParent(panel);
  button->SetBounds(3, top, 24, 24);
  button->SetCaption(caption);
  button->Hint = hint;
  return button;
}

}  // namespace

TWPTableSelect::TWPTableSelect(TComponent* owner) : TForm(owner)
{
  SetName("WPTableSelect");
  SetBorderStyle(bsNone);
  SetCaption("New table");
  SetBounds(Left(), Top(), PickerClientWidth, PickerClientHeight);
  Font()->SetName("MS Sans Serif");
  Font()->SetHeight(-11);

  Status = new TPanel(this);
  Status->SetName("Status");
  Status->SetParent(this);
  Status->SetHeight(21);
  Status->SetAlign(alBottom);
  Status->SetCaption("");

  Panel1 = new TPanel(this);
  Panel1->SetName("Panel1");
  Panel1->SetParent(this);
  Panel1->SetWidth(30);
  Panel1->SetAlign(alLeft);
  Panel1->SetCaption("");
  ShowBord = MakeButton(this, Panel1, "ShowBord", "#", "Borders", 3);
  // A group of its own together with AllowAllUp makes this single button a toggle; it starts
  // pressed, so a table gets borders unless the user releases it.
  ShowBord->SetGroupIndex(1);
  ShowBord->SetAllowAllUp(true);
  ShowBord->SetDown(true);
  SpeedButton2 = MakeButton(this, Panel1, "SpeedButton2", "X", "Cancel", 30);
  OKButton = MakeButton(this, Panel1, "OKButton", "OK", "OK", 57);

  Panel2 = new TPanel(this);
  Panel2->SetName("Panel2");
  Panel2->SetParent(this);
  Panel2->SetBevelOuter(bvNone);
  Panel2->SetAlign(alClient);
  Panel2->SetCaption("");
  PaintBox1 = new TPaintBox(this);
  PaintBox1->SetName("PaintBox1");
  PaintBox1->SetParent(Panel2);
  PaintBox1->SetAlign(alClient);

  // The controls take the form's font, as they would from their parents.
  for (TControl* control : {static_cast<TControl*>(Status), static_cast<TControl*>(Panel1),
                            static_cast<TControl*>(ShowBord), static_cast<TControl*>(SpeedButton2),
                            static_cast<TControl*>(OKButton), static_cast<TControl*>(Panel2),
                            static_cast<TControl*>(PaintBox1)})
    control->SetFont(Font());

  OnCreate = [this](TObject* sender) { FormCreate(sender); };
  OnKeyPress = [this](TObject* sender, char& key) { FormKeyPress(sender, key); };
  PaintBox1->OnPaint = [this](TObject* sender) { FormPaint(sender); };
  PaintBox1->OnMouseDown = [this](TObject* sender, TMouseButton button, TShiftState shift, int x, int y) {
    PaintBox1MouseDown(sender, button, shift, x, y);
  };
  PaintBox1->OnMouseMove = [this](TObject* sender, TShiftState shift, int x, int y) {
    PaintBox1MouseMove(sender, shift, x, y);
  };
  PaintBox1->OnMouseUp = [this](TObject* sender, TMouseButton button, TShiftState shift, int x, int y) {
    PaintBox1MouseUp(sender, button, shift, x, y);
  };
  PaintBox1->OnDblClick = [this](TObject* sender) { PaintBox1DblClick(sender); };
  // The handler names do not follow the button names: SpeedButton2 is the Cancel button and gets
  // SpeedButton1Click, while OKButton gets SpeedButton2Click.
  SpeedButton2->OnClick = [this](TObject* sender) { SpeedButton1Click(sender); };
  OKButton->OnClick = [this](TObject* sender) { SpeedButton2Click(sender); };
}

// At least 1, because ChooseAt divides by this size and the loops in FormPaint advance by it.
int TWPTableSelect::CellSize() const { return std::max(1, PaintBox1->Canvas()->TextHeight("A")); }

void TWPTableSelect::FormCreate(TObject*)
{
  ShowBord->SetFlat(true);
  SpeedButton2->SetFlat(true);
  OKButton->SetFlat(true);
}

void TWPTableSelect::FormPaint(TObject*)
{
  // ChooseAt can store 0 when the mouse is near the upper or left edge; painting lifts that to one
  // cell before the caption and the highlight use it.
  Columns = std::max(Columns, 1);
  Rows = std::max(Rows, 1);
  Status->SetCaption(IntToStr(Columns) + " " + "X" + IntToStr(Rows));
  TCanvas& canvas = *PaintBox1->Canvas();
  const int h = CellSize();
  canvas.Brush().SetStyle(bsSolid);
  canvas.Brush().SetColor(clHighlight);
  // The highlight goes first so that the grid lines, drawn over the whole box, stay visible on top
  // of it.
  canvas.FillRect(Rect(0, 0, Columns * h, Rows * h));
  canvas.Pen().SetColor(clBtnShadow);
  const int width = PaintBox1->Width();
  const int height = PaintBox1->Height();
  for (int x = 0; x < width; x += h) {
    canvas.MoveTo(x, 0);
    canvas.LineTo(x, height);
  }
  for (int y = 0; y < height; y += h) {
    canvas.MoveTo(0, y);
    canvas.LineTo(width, y);
  }
}

void TWPTableSelect::FormKeyPress(TObject*, char& key)
{
  if (key == 13)
    SetModalResult(mrOk);
  else if (key == 27)
    SetModalResult(mrCancel);
}

void TWPTableSelect::ChooseAt(int x, int y)
{
  const int h = CellSize();
  // Adding half a cell rounds to the nearest grid line: with 13-pixel cells, a position of 19
  // gives 1 and 20 gives 2.
  const int rows = (y + h / 2) / h;
  const int columns = (x + h / 2) / h;
  if (rows == Rows && columns == Columns)
    return;
  Rows = rows;
  Columns = columns;
  // A selection that reaches the edge makes the form grow by one cell and 2 pixels, leaving room
  // to drag further. With 13-pixel cells in a box 119 wide, 9 columns (117) fit, while 10 (130)
  // widen the form by 15. It does not shrink again here.
  if (Columns * h >= PaintBox1->Width())
    SetWidth(Width() + h + 2);
  if (Rows * h >= PaintBox1->Height())
    SetHeight(Height() + h + 2);
  PaintBox1->Repaint();
}

void TWPTableSelect::PaintBox1MouseDown(TObject*, TMouseButton, TShiftState, int x, int y)
{
  ChooseAt(x, y);
  MouseButtonDown = true;
}

void TWPTableSelect::PaintBox1MouseMove(TObject*, TShiftState, int x, int y)
{
  if (MouseButtonDown)
    ChooseAt(x, y);
}

// Releasing the button ends the drag but leaves the form open; the size is confirmed by OK, Enter
// or a double click.
void TWPTableSelect::PaintBox1MouseUp(TObject*, TMouseButton, TShiftState, int, int) { MouseButtonDown = false; }

void TWPTableSelect::PaintBox1DblClick(TObject*) { SetModalResult(Columns > 0 ? mrOk : mrCancel); }

void TWPTableSelect::SpeedButton1Click(TObject*) { SetModalResult(mrCancel); }

void TWPTableSelect::SpeedButton2Click(TObject*) { SetModalResult(mrOk); }

TPoint WPTableSelectPosition(TPoint at, int width, int height, int screenWidth, int screenHeight)
{
  if (at.X + width > screenWidth)
    at.X = screenWidth - width;
  if (at.Y + height > screenHeight)
    at.Y = screenHeight - height;
  // Clamping to 0 comes last, so a form larger than the screen keeps its upper left corner
  // visible. For a width of 149 on a 1920 screen, X 1900 becomes 1771.
  return {std::max(at.X, 0), std::max(at.Y, 0)};
}

void WPCreateTableForm(TWinControl* parent, TControl* anchor, TWPCustomRichText* editor)
{
  if (!editor)
    return;
  TWPTableSelect* form = CreateComponent<TWPTableSelect>(parent);
  // Frees the form on every way out, including an exception, and not before its counts and border
  // state have been read below.
  struct FreeForm {
    TWPTableSelect* Form;
    ~FreeForm() { Form->Free(); }
  } freeForm{form};

  TPoint at = Screen()->CursorPos();
  if (anchor) {
    const TPoint lowerLeft{anchor->Left(), anchor->Top() + anchor->Height()};
    // Left and Top are relative to the anchor's parent, so they need converting; without a parent
    // they are taken as screen coordinates.
    at = anchor->Parent() ? anchor->Parent()->ClientToScreen(lowerLeft) : lowerLeft;
  }
  at = WPTableSelectPosition(at, form->Width(), form->Height(), Screen()->Width(), Screen()->Height());
  form->SetBounds(at.X, at.Y, form->Width(), form->Height());
  if (form->ShowModal() != mrOk)
    return;

  // Enter may come before the grid was ever painted: the table is at least one cell.
  const int columns = std::max(form->Columns, 1);
  const int rows = std::max(form->Rows, 1);
  const bool borders = form->ShowBord->Down();
  TParagraph* par = editor->GetActivePar();
  // Read before any break is typed, since the active paragraph may be another one afterwards.
  const int32_t style = par ? par->StyleNr : 0;
  TLine* line = editor->GetActiveLine();
  // A line that already has text is broken first, so the table does not start within it.
  if (line && line->Length > 0)
    editor->InputText("\r");
  editor->BeginUpdate();
  // Pairs with BeginUpdate even when one of the editing calls below throws.
  struct EndUpdate {
    TWPCustomRichText* Editor;
    ~EndUpdate() { Editor->EndUpdate(); }
  } endUpdate{editor};
  // Types a further break and steps back over it, so that a paragraph remains behind the place
  // where the table goes in; the paragraph at the cursor then gets the remembered style.
  editor->InputText("\r");
  editor->CPMoveBack();
  if (TParagraph* cursorPar = editor->GetActivePar())
    cursorPar->StyleNr = style;
  editor->AddTable(columns, rows, borders);
  editor->CPMoveBack();
  editor->SetTableRowNumber(0);
  editor->SetTableColNumber(0);
}

}  // namespace ampwise
