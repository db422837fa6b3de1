// The basic controls: TLabel, TPanel, TGroupBox and TShape (drawn on a widget canvas) and the
// single-line edit TCustomEdit.
#pragma once

#include <memory>

#include "platform/gui/Controls.h"

class QLineEdit;
class QString;

namespace ampwise {

// A line of text on the parent; with AutoSize (the default) it takes the size of its text. "&" marks an
// accelerator and is not shown ("&&" shows one "&").
class TLabel : public TControl {
public:
  explicit TLabel(TComponent* owner);
  AnsiString ClassName() const override { return "TLabel"; }

  TAlignment Alignment() const { return FAlignment; }
  void SetAlignment(TAlignment value);
  bool AutoSize() const { return FAutoSize; }
  void SetAutoSize(bool value);
  // A transparent label shows its parent's colour behind the text.
  bool Transparent() const { return FTransparent; }
  void SetTransparent(bool value);

protected:
  void Paint() override;
  void TextChanged() override;
  void FontChanged() override;

private:
  void AdjustSize();

  TAlignment FAlignment = taLeftJustify;
  bool FAutoSize = true;
  bool FTransparent = false;
};

// Bevel of a panel edge.
enum TBevelCut : uint8_t { bvNone, bvLowered, bvRaised, bvSpace };

// A container with bevels and a caption centred vertically: the base of panels that publish their
// own choice of properties.
class TCustomPanel : public TWinControl {
public:
  explicit TCustomPanel(TComponent* owner);
  AnsiString ClassName() const override { return "TCustomPanel"; }

  TAlignment Alignment() const { return FAlignment; }
  void SetAlignment(TAlignment value);
  TBevelCut BevelInner() const { return FBevelInner; }
  void SetBevelInner(TBevelCut value);
  TBevelCut BevelOuter() const { return FBevelOuter; }
  void SetBevelOuter(TBevelCut value);
  int BevelWidth() const { return FBevelWidth; }
  void SetBevelWidth(int value);

protected:
  void Paint() override;
  TRect AlignRect() const override;

private:
  TAlignment FAlignment = taCenter;
  TBevelCut FBevelInner = bvNone;
  TBevelCut FBevelOuter = bvRaised;
  int FBevelWidth = 1;
};

class TPanel : public TCustomPanel {
public:
  explicit TPanel(TComponent* owner) : TCustomPanel(owner) {}
  AnsiString ClassName() const override { return "TPanel"; }
};

// A container framed by an etched line with its caption in the top edge.
class TGroupBox : public TWinControl {
public:
  explicit TGroupBox(TComponent* owner);
  AnsiString ClassName() const override { return "TGroupBox"; }

protected:
  void Paint() override;
  TRect AlignRect() const override;

private:
  int CaptionHeight() const;
};

enum TShapeType : uint8_t { stRectangle, stSquare, stRoundRect, stRoundSquare, stEllipse, stCircle };

// A geometric shape drawn with its pen and brush; the square kinds are centred in the bounds.
class TShape : public TControl {
public:
  explicit TShape(TComponent* owner);
  ~TShape() override;
  AnsiString ClassName() const override { return "TShape"; }

  TShapeType Shape() const { return FShape; }
  void SetShape(TShapeType value);
  TPen* Pen() const { return FPen.get(); }
  TBrush* Brush() const { return FBrush.get(); }

protected:
  void Paint() override;

private:
  TShapeType FShape = stRectangle;
  std::unique_ptr<TPen> FPen;
  std::unique_ptr<TBrush> FBrush;
};

// A single-line edit box. Its text is code-page bytes: characters the code page cannot hold are
// dropped, typed or pasted. OnChange fires for every change of the text, by the user or the program
// (before SetText returns), never for the same text.
class TCustomEdit : public TWinControl {
public:
  explicit TCustomEdit(TComponent* owner);
  AnsiString ClassName() const override { return "TCustomEdit"; }

  // Most characters the user may enter; 0 is no limit.
  int MaxLength() const { return FMaxLength; }
  void SetMaxLength(int value);
  // Shown in place of every character when not 0.
  char PasswordChar() const { return FPasswordChar; }
  void SetPasswordChar(char value);

  // The selection in bytes of Text, 0-based.
  int SelStart() const;
  void SetSelStart(int value);
  int SelLength() const;
  void SetSelLength(int value);
  AnsiString SelText() const;
  // Replaces the selection, as typing would (OnChange fires when the text changes).
  void SetSelText(const AnsiString& value);
  void SelectAll();
  void Clear() { SetText(""); }

  TNotifyEvent OnChange;

protected:
  // The text changed; fires OnChange.
  virtual void Change();
  // Whether a text the user made (a paste, a drop, an input method) may stand; when not, the widget
  // goes back to the text before it and nothing changes.
  virtual bool AcceptsUserText(const AnsiString& text) const { return true; }

  void TextChanged() override;
  void FontChanged() override;
  void ColorChanged() override;
  bool WidgetEvent(QEvent* event, const std::function<bool(QEvent*)>& base) override;

private:
  QLineEdit* Edit() const;
  void UpdatePalette();
  // Takes what the user did to the widget's text into Text (dropping characters the code page cannot
  // hold) and fires Change when it differs.
  void TakeUserEdit();

  int FMaxLength = 0;
  char FPasswordChar = 0;
  std::unique_ptr<QString> FShown;  // the widget text Text corresponds to
};

}  // namespace ampwise
