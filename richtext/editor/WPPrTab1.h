// The table picker: a small borderless pop-up with a grid over which the user chooses the columns
// and rows of a new table, and whether it gets borders; WPCreateTableForm shows it for an editor
// and inserts the table at the cursor.
#pragma once

#include "platform/gui/BasicControls.h"
#include "platform/gui/Buttons.h"
#include "platform/gui/Forms.h"
#include "platform/gui/PaintBox.h"

namespace ampwise {

class TWPCustomRichText;

class TWPTableSelect : public TForm {
public:
  // The form as its resource lays it out: no border, caption "New table", a client area of
  // 149 x 119 pixels in "MS Sans Serif" (height -11); on the left a panel of 30 pixels with the
  // borders toggle, the cancel and the OK button, the grid beside it, the status panel (21
  // pixels) at the bottom.
  explicit TWPTableSelect(TComponent* owner);
  AnsiString ClassName() const override { return "TWPTableSelect"; }

  TPanel* Panel1;
  TSpeedButton* ShowBord;      // down: the table gets borders
  TSpeedButton* SpeedButton2;  // cancel
  TSpeedButton* OKButton;
  TPanel* Panel2;
  TPaintBox* PaintBox1;
  TPanel* Status;

  // The chosen size (raised to at least 1 by painting) and whether the left button is held over
  // the grid.
  int Columns = 0;
  int Rows = 0;
  bool MouseButtonDown = false;

  // The side of one grid cell in pixels: the height of "A" on the grid's canvas, at least 1.
  int CellSize() const;

  // Handlers of the form and its controls.
  void FormCreate(TObject* sender);
  void FormPaint(TObject* sender);
  void FormKeyPress(TObject* sender, char& key);
  void PaintBox1MouseDown(TObject* sender, TMouseButton button, TShiftState shift, int x, int y);
  void PaintBox1MouseMove(TObject* sender, TShiftState shift, int x, int y);
  void PaintBox1MouseUp(TObject* sender, TMouseButton button, TShiftState shift, int x, int y);
  void PaintBox1DblClick(TObject* sender);
  // Of the cancel button and of the OK button.
  void SpeedButton1Click(TObject* sender);
  void SpeedButton2Click(TObject* sender);

private:
  // The size at (x, y) of the grid; grows the form by a cell when the choice reaches its edge.
  void ChooseAt(int x, int y);
};

// Where the picker of `width` x `height` pixels opens for a point on the screen (the anchor's
// lower left corner or the mouse pointer): there, moved left or up to end at the right or bottom
// edge of a screen of `screenWidth` x `screenHeight`, and never beyond its left or top edge.
TPoint WPTableSelectPosition(TPoint at, int width, int height, int screenWidth, int screenHeight);

// Shows the picker modally (owned by `parent`, below `anchor`, or at the mouse pointer without
// one) and, when confirmed, inserts a table of the chosen size (at least 1 x 1) at the editor's
// cursor, with borders when the toggle is down, and puts the cursor in its first cell. Nothing
// happens without an editor.
void WPCreateTableForm(TWinControl* parent, TControl* anchor, TWPCustomRichText* editor);

}  // namespace ampwise
