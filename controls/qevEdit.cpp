/*
 * A one-line edit that checks its text against a data type, filters typing and can be switched to
 * a greyed read-only state. Typed keys pass KeyDown and KeyPress, which refuses characters that
 * would spoil a number, while text arriving in one piece is judged by AcceptsUserText. Change and
 * DoExit run DoValidate, which stores the result and the message; the colours change only when it
 * is called with true. DoEnter notes the text so that DoExit can tell whether it changed. The look
 * saved by SetReadOnly is shared with DefineProperties, which carries part of it in the form
 * stream.
 */
#include "controls/qevEdit.h"

#include <QLineEdit>
#include <algorithm>

#include "controls/qevControls.h"
#include "platform/core/ComponentStream.h"

namespace ampwise {

namespace {

TTypeInfo MethodType(const char* name)
{
  TTypeInfo t;
  t.Kind = TTypeKind::tkMethod;
  t.Name = name;
  return t;
}

const TTypeInfo* ColorType()
{
  // A function-local static is built once, on first use, and lives until the program ends, so the
  // pointer handed to the property table stays valid.
  static const TTypeInfo t = OrdinalTypeInfo("TColor", TOrdType::otSLong, INT32_MIN, INT32_MAX);
  return &t;
}

const TTypeInfo* KeyEventType()
{
  static const TTypeInfo t = MethodType("TKeyEvent");
  return &t;
}

const TTypeInfo* KeyPressEventType()
{
  static const TTypeInfo t = MethodType("TKeyPressEvent");
  return &t;
}

const TTypeInfo* ValidateEventType()
{
  static const TTypeInfo t = MethodType("TqevValidateEvent");
  return &t;
}

// TColor holds red in the lowest byte, so this is pure red.
constexpr TColor ErrorColor = 0x0000FF;

}  // namespace

// The Default values of the edit's own properties match the initial values of their fields. A
// stream leaves out a property that is at its default, so changing one without the other would
// alter forms when they are read back.
TClass TqevEdit::StaticClass()
{
  return DefineClass<TqevEdit, TCustomEdit>("TqevEdit", [](TPropertyBuilder<TqevEdit>& p) {
    // The edit properties and events it publishes of its ancestors.
    p.Property("Left", TypeInfoInteger(), &TControl::Left, &TControl::SetLeft);
    p.Property("Top", TypeInfoInteger(), &TControl::Top, &TControl::SetTop);
    p.Property("Width", TypeInfoInteger(), &TControl::Width, &TControl::SetWidth);
    p.Property("Height", TypeInfoInteger(), &TControl::Height, &TControl::SetHeight);
    p.Property("Color", ColorType(), &TControl::Color, &TControl::SetColor).Default(clWindow);
    p.Property("Enabled", TypeInfoBoolean(), &TControl::Enabled, &TControl::SetEnabled).Default(1);
    p.Property("Font", ClassTypeInfo<TFont>(), &TControl::Font, [](TqevEdit& e, TFont* f) { e.SetFont(f); });
    p.Property("MaxLength", TypeInfoInteger(), &TCustomEdit::MaxLength, &TCustomEdit::SetMaxLength).Default(0);
    p.Property("PasswordChar", TypeInfoChar(), &TCustomEdit::PasswordChar, &TCustomEdit::SetPasswordChar).Default(0);
    p.Property("TabOrder", TypeInfoInteger(), &TWinControl::TabOrder, &TWinControl::SetTabOrder).Default(-1);
    p.Property("TabStop", TypeInfoBoolean(), &TWinControl::TabStop, &TWinControl::SetTabStop).Default(1);
    p.Property("Text", TypeInfoAnsiString(), &TControl::Text, &TControl::SetText);
    p.Property("Visible", TypeInfoBoolean(), &TControl::Visible, &TControl::SetVisible).Default(1);
    p.Property("OnChange", TypeInfoMethod(), &TCustomEdit::OnChange, &TCustomEdit::OnChange);
    p.Property("OnEnter", TypeInfoMethod(), &TWinControl::OnEnter, &TWinControl::OnEnter);
    p.Property("OnExit", TypeInfoMethod(), &TWinControl::OnExit, &TWinControl::OnExit);
    p.Property("OnKeyDown", KeyEventType(), &TWinControl::OnKeyDown, &TWinControl::OnKeyDown);
    p.Property("OnKeyPress", KeyPressEventType(), &TWinControl::OnKeyPress, &TWinControl::OnKeyPress);
    // Its own.
    p.Property("AllowMulti", TypeInfoBoolean(), &TqevEdit::AllowMulti, &TqevEdit::SetAllowMulti).Default(0);
    p.Property("DataType", TypeInfoqevDataType(), &TqevEdit::DataType, &TqevEdit::SetDataType).Default(qevNone);
    p.Property("Mandatory", TypeInfoBoolean(), &TqevEdit::Mandatory, &TqevEdit::SetMandatory).Default(0);
    p.Property("OnExitChange", TypeInfoMethod(), &TqevEdit::OnExitChange, &TqevEdit::OnExitChange);
    p.Property("OnValidate", ValidateEventType(), &TqevEdit::OnValidate, &TqevEdit::OnValidate);
    // Follows Color, Font, TabStop and TabOrder: read in this order, switching to read-only saves
    // the values just loaded and not those of a new box.
    p.Property("ReadOnly", TypeInfoBoolean(), &TqevEdit::ReadOnly, &TqevEdit::SetReadOnly).Default(0);
    p.Property("DefaultValue", TypeInfoAnsiString(), &TqevEdit::DefaultValue, &TqevEdit::SetDefaultValue);
    // Value mirrors Text (stored already); storing it too would turn an empty box into its default
    // value when the form is read back.
    p.Property("Value", TypeInfoAnsiString(), &TqevEdit::Value, &TqevEdit::SetValue).Stored(false);
  });
}

TqevEdit::TqevEdit(TComponent* owner) : TCustomEdit(owner) {}

AnsiString TqevEdit::Value() const
{
  if (!FMandatory && Text().empty())
    return FDefaultValue;
  return Text();
}

void TqevEdit::SetValue(const AnsiString& value)
{
  // Compared with Text, not with Value: if DefaultValue is "0", an empty optional box already
  // gives "0" as its Value, yet setting "0" differs from the empty text and is written.
  if (value != Text())
    SetText(value);
}

void TqevEdit::SetReadOnly(bool value)
{
  // Without this return, switching on twice would save the grey look as the one to restore.
  if (value == FReadOnly)
    return;
  FReadOnly = value;
  if (value) {
    FSavedColor = Color();
    // ApplyReadOnlyLook leaves the font colour alone, but Reset or a validation with colours can
    // change it while the box is read-only, so it is saved too.
    FSavedFontColor = Font()->Color();
    FSavedTabStop = TabStop();
    FSavedTabOrder = TabOrder();
    ApplyReadOnlyLook();
  } else {
    SetColor(FSavedColor);
    Font()->SetColor(FSavedFontColor);
    SetTabStop(FSavedTabStop);
    // A negative order is no position to go back to; the current one then stays.
    if (FSavedTabOrder >= 0)
      SetTabOrder(FSavedTabOrder);
  }
  // Also shuts the paths that pass no key (the context menu's paste and cut, dropped text).
  if (auto* edit = qobject_cast<QLineEdit*>(Widget()))
    edit->setReadOnly(value);
}

void TqevEdit::DefineProperties(TFiler* filer)
{
  TCustomEdit::DefineProperties(filer);
  // A read-only box stores its grey look in Color and TabStop, and reading ReadOnly saves that grey
  // look as the one to return to. The look the box had before is stored here, after the published
  // properties, and read over it; a stream without it reads as before.
  filer->DefineProperty(
      "EditableLook",
      [this](TReader& reader) {
        // Must read the same items in the same order as the writer below: list start, colour as
        // integer, tab stop as boolean, list end.
        reader.ReadListBegin();
        FSavedColor = static_cast<TColor>(reader.ReadInteger());
        FSavedTabStop = reader.ReadBoolean();
        reader.ReadListEnd();
      },
      [this](TWriter& writer) {
        writer.WriteListBegin();
        writer.WriteInteger(FSavedColor);
        writer.WriteBoolean(FSavedTabStop);
        writer.WriteListEnd();
      },
      FReadOnly);
}

void TqevEdit::ApplyReadOnlyLook()
{
  SetColor(clBtnFace);
  SetTabStop(false);
}

void TqevEdit::Reset()
{
  SetText("");
  FOldText.clear();
  // Set directly and not through DoValidate(true), which would turn an emptied mandatory box red.
  SetColor(clWhite);
  Font()->SetColor(clBlack);
  if (FReadOnly)
    ApplyReadOnlyLook();
}

// Runs up to three checks, the later ones only while the text still counts as valid: mandatory,
// data type, then OnValidate. The handler gets FIsValid and FErrorText themselves, so what it
// writes is the result. It runs on text changes, on leaving the box and on each IsValid call. It
// must work with its arguments: calling IsValid from it would start the validation again without
// end.
bool TqevEdit::DoValidate(bool showColors)
{
  FIsValid = true;
  const AnsiString& text = Text();
  if (FMandatory && text.empty()) {
    FIsValid = false;
    FErrorText = "Eingabe erforderlich";
  }
  if (FIsValid && !text.empty()) {
    switch (FDataType) {
      case qevDate:
        FIsValid = IsDateText(text);
        // The umlaut is one byte of a single-byte ANSI code page. A hex escape swallows all hex
        // digits after it, so the next character must not be one; here the "l" ends it.
        FErrorText = FIsValid ? AnsiString() : text + " ist kein g\xFCltiges Datum";
        break;
      case qevFloat:
      case qevCurrency:
      case qevPercent:
      case qevDiscount:
        FIsValid = IsFloatText(text);
        FErrorText = FIsValid ? AnsiString() : text + " ist keine g\xFCltige Flie\xDFkommazahl";
        break;
      case qevInteger:
        FIsValid = IsIntegerText(text);
        FErrorText = FIsValid ? AnsiString() : text + " ist keine g\xFCltige Ganzzahl";
        break;
      default:
        break;
    }
  }
  if (FIsValid && OnValidate)
    OnValidate(this, FIsValid, FErrorText);
  if (showColors) {
    SetColor(FIsValid ? clWhite : ErrorColor);
    Font()->SetColor(FIsValid ? clBlack : clWhite);
  }
  return FIsValid;
}

void TqevEdit::DoEnter()
{
  // Taken before the inherited call, so that code run from there already finds the new OldText.
  FOldText = Text();
  TCustomEdit::DoEnter();
}

void TqevEdit::DoExit()
{
  // Validated first, so that an OnExitChange handler finds the result for the final text.
  DoValidate(false);
  if (OnExitChange && Text() != FOldText)
    OnExitChange(this);
  TCustomEdit::DoExit();
}

void TqevEdit::Change()
{
  TCustomEdit::Change();
  DoValidate(false);
}

void TqevEdit::KeyDown(uint16_t& key, TShiftState shift)
{
  // Tab and Return move the focus on, with Shift backwards, and are then cleared so that the
  // inherited handling sees no key. This stands before the read-only check, which clears every
  // key, so the keyboard can still leave a read-only box.
  if (Parent() && (key == VK_TAB || key == VK_RETURN)) {
    PostSelectNext(Parent(), !shift.Contains(ssShift));
    key = 0;
  }
  if (FReadOnly)
    key = 0;
  TCustomEdit::KeyDown(key, shift);
}

AnsiString TqevEdit::TextWithKey(char key) const
{
  const AnsiString& text = Text();
  // Both values are clamped to the text, so a selection out of range cannot make substr throw.
  // With "1234", start 1 and length 2, the key 9 gives "1" + "9" + "4" = "194".
  const size_t start = std::min(static_cast<size_t>(std::max(SelStart(), 0)), text.size());
  const size_t length = std::min(static_cast<size_t>(std::max(SelLength(), 0)), text.size() - start);
  return text.substr(0, start) + key + text.substr(start + length);
}

bool TqevEdit::AcceptsUserText(const AnsiString& text) const
{
  // What arrives in one piece (a paste, a drop) meets the rule typed keys meet: the text stays a
  // number in the making. The point, which the key filter always lets through, is let through here
  // too; validation reports a misplaced one.
  AnsiString withoutPoints = text;
  // "1.2.3" is checked as "123" and passes; a lone "." becomes empty and passes too.
  std::erase(withoutPoints, '.');
  switch (FDataType) {
    case qevInteger:
      return withoutPoints.empty() || IsIntegerText(withoutPoints);
    case qevFloat:
    case qevCurrency:
    case qevDiscount:
    case qevPercent:
      return withoutPoints.empty() || IsFloatText(withoutPoints);
    default:
      return true;
  }
}

void TqevEdit::KeyPress(char& key)
{
  // Backspace and the point skip the check. For other keys the whole resulting text is tested, not
  // the character, so a key can be accepted at one position and refused at another.
  if (key != '\b' && key != '.') {
    switch (FDataType) {
      case qevInteger:
        if (!IsIntegerText(TextWithKey(key)))
          key = 0;
        break;
      case qevFloat:
      case qevCurrency:
      case qevDiscount:
      case qevPercent:
        if (!IsFloatText(TextWithKey(key)))
          key = 0;
        break;
      default:
        break;
    }
  }
  if (FReadOnly)
    key = 0;
  TCustomEdit::KeyPress(key);
}

}  // namespace ampwise
