/*
 * Carries events from Qt widgets to their controls and converts keys, colours, cursors, fonts and
 * text between the two sides. A bridged widget's event() enters Dispatch, which lets the control
 * decide whether and when to call the widget's own handling. The conversions keep no state; text
 * towards the controls must fit the ANSI code page, and what does not fit is dropped.
 */
#include "platform/gui/WidgetBridge.h"

#include <QKeyEvent>
#include <cmath>

#include "platform/core/CodePage.h"
#include "platform/gui/Application.h"

namespace ampwise {

bool TWidgetBridge::Dispatch(QEvent* event, const std::function<bool(QEvent*)>& base)
{
  if (!FControl)
    return base(event);
  bool result = true;
  TControl* control = FControl;
  // Exceptions must not travel through Qt's event loop, so the control runs inside Guarded. When
  // that reports failure, the event counts as handled.
  if (!Guarded([&] { result = control->DispatchWidgetEvent(event, base); }))
    result = true;
  return result;
}

TWidgetBridge* BridgeOf(const QWidget* widget)
{
  // A cross cast from the widget to its other base class: it needs the run-time type and gives
  // nullptr for a plain Qt widget or a null pointer.
  return dynamic_cast<TWidgetBridge*>(const_cast<QWidget*>(widget));
}

namespace {

// Keys whose virtual key does not follow from the Qt key code by a rule.
struct KeyPair {
  int QtKey;
  uint16_t Vk;
};

// Searched from the top by VirtualKeyOf. Both symbols of a US key map to the same virtual key, as
// with colon and semicolon, and Backtab, which Qt reports for Shift+Tab, counts as Tab.
constexpr KeyPair SpecialKeys[] = {
    {Qt::Key_Backspace, VK_BACK},   {Qt::Key_Tab, VK_TAB},         {Qt::Key_Backtab, VK_TAB},
    {Qt::Key_Return, VK_RETURN},    {Qt::Key_Enter, VK_RETURN},    {Qt::Key_Shift, VK_SHIFT},
    {Qt::Key_Control, VK_CONTROL},  {Qt::Key_Alt, VK_MENU},        {Qt::Key_AltGr, VK_MENU},
    {Qt::Key_Pause, VK_PAUSE},      {Qt::Key_CapsLock, VK_CAPITAL}, {Qt::Key_Escape, VK_ESCAPE},
    {Qt::Key_Space, VK_SPACE},      {Qt::Key_PageUp, VK_PRIOR},    {Qt::Key_PageDown, VK_NEXT},
    {Qt::Key_End, VK_END},          {Qt::Key_Home, VK_HOME},       {Qt::Key_Left, VK_LEFT},
    {Qt::Key_Up, VK_UP},            {Qt::Key_Right, VK_RIGHT},     {Qt::Key_Down, VK_DOWN},
    {Qt::Key_Print, VK_PRINT},      {Qt::Key_Insert, VK_INSERT},   {Qt::Key_Delete, VK_DELETE},
    {Qt::Key_NumLock, VK_NUMLOCK},  {Qt::Key_ScrollLock, VK_SCROLL}, {Qt::Key_Menu, VK_APPS},
    {Qt::Key_Semicolon, VK_OEM_1},  {Qt::Key_Colon, VK_OEM_1},     {Qt::Key_Equal, VK_OEM_PLUS},
    {Qt::Key_Plus, VK_OEM_PLUS},    {Qt::Key_Comma, VK_OEM_COMMA}, {Qt::Key_Less, VK_OEM_COMMA},
    {Qt::Key_Minus, VK_OEM_MINUS},  {Qt::Key_Underscore, VK_OEM_MINUS}, {Qt::Key_Period, VK_OEM_PERIOD},
    {Qt::Key_Greater, VK_OEM_PERIOD}, {Qt::Key_Slash, VK_OEM_2},   {Qt::Key_Question, VK_OEM_2},
    {Qt::Key_QuoteLeft, VK_OEM_3},  {Qt::Key_AsciiTilde, VK_OEM_3}, {Qt::Key_BracketLeft, VK_OEM_4},
    {Qt::Key_BraceLeft, VK_OEM_4},  {Qt::Key_Backslash, VK_OEM_5}, {Qt::Key_Bar, VK_OEM_5},
    {Qt::Key_BracketRight, VK_OEM_6}, {Qt::Key_BraceRight, VK_OEM_6}, {Qt::Key_Apostrophe, VK_OEM_7},
    {Qt::Key_QuoteDbl, VK_OEM_7},
    // Shifted digits of a US keyboard report the symbol; the key is the digit's.
    {Qt::Key_Exclam, '1'},          {Qt::Key_At, '2'},             {Qt::Key_NumberSign, '3'},
    {Qt::Key_Dollar, '4'},          {Qt::Key_Percent, '5'},        {Qt::Key_AsciiCircum, '6'},
    {Qt::Key_Ampersand, '7'},       {Qt::Key_Asterisk, '8'},       {Qt::Key_ParenLeft, '9'},
    {Qt::Key_ParenRight, '0'},
};

// Consulted before SpecialKeys and only for keypad events, since the same Qt codes mean other keys
// on the main block: an asterisk is VK_MULTIPLY here but '8' there.
constexpr KeyPair KeypadKeys[] = {
    {Qt::Key_Asterisk, VK_MULTIPLY}, {Qt::Key_Plus, VK_ADD},    {Qt::Key_Minus, VK_SUBTRACT},
    {Qt::Key_Period, VK_DECIMAL},    {Qt::Key_Comma, VK_DECIMAL}, {Qt::Key_Slash, VK_DIVIDE},
};

}  // namespace

uint16_t VirtualKeyOf(const QKeyEvent& event)
{
  const int key = event.key();
  // Keypad 5 gives VK_NUMPAD0 + 5. Keypad keys without an entry, such as Enter or Home, fall
  // through to the general rules below.
  if (event.modifiers() & Qt::KeypadModifier) {
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
      return static_cast<uint16_t>(VK_NUMPAD0 + (key - Qt::Key_0));
    for (const KeyPair& k : KeypadKeys)
      if (k.QtKey == key)
        return k.Vk;
  }
  // Qt's codes for letters and digits are the ASCII values of the capitals and digits, as are the
  // virtual keys, so they pass unchanged.
  if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9))
    return static_cast<uint16_t>(key);
  if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
    return static_cast<uint16_t>(VK_F1 + (key - Qt::Key_F1));
  for (const KeyPair& k : SpecialKeys)
    if (k.QtKey == key)
      return k.Vk;
  return 0;
}

TShiftState ShiftStateOf(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons)
{
  uint8_t bits = 0;
  if (modifiers & Qt::ShiftModifier)
    bits |= ssShift;
  if (modifiers & Qt::AltModifier)
    bits |= ssAlt;
  if (modifiers & Qt::ControlModifier)
    bits |= ssCtrl;
  if (buttons & Qt::LeftButton)
    bits |= ssLeft;
  if (buttons & Qt::RightButton)
    bits |= ssRight;
  if (buttons & Qt::MiddleButton)
    bits |= ssMiddle;
  return TShiftState::FromBits(bits);
}

QColor ToQColor(TColor color)
{
  // A TColor may name a system colour instead of holding red, green and blue, so it is resolved
  // first.
  int32_t rgb = ColorToRGB(color);
  return QColor(GetRValue(rgb), GetGValue(rgb), GetBValue(rgb));
}

Qt::CursorShape CursorShapeOf(TCursor cursor)
{
  switch (cursor) {
    case crIBeam:
      return Qt::IBeamCursor;
    case crSizeNESW:
      // Qt names diagonals by the stroke: BDiag leans like a slash, from north-east to south-west,
      // and FDiag like a backslash.
      return Qt::SizeBDiagCursor;
    case crSizeNS:
      return Qt::SizeVerCursor;
    case crSizeNWSE:
      return Qt::SizeFDiagCursor;
    case crSizeWE:
      return Qt::SizeHorCursor;
    case crHourGlass:
      return Qt::WaitCursor;
    case crDrag:
      return Qt::DragMoveCursor;
    case crNoDrop:
      return Qt::ForbiddenCursor;
    case crHSplit:
      return Qt::SplitHCursor;
    case crHandPoint:
      return Qt::PointingHandCursor;
    default:
      return Qt::ArrowCursor;
  }
}

QFont ToQFont(const TFont& font)
{
  QFont result;
  try {
    TFontSpec spec = font.Spec();
    auto face = FontService().ResolveFace(spec);
    // Both lookups come before the result is touched, so if either throws, the fallback starts
    // from an unchanged default font.
    auto sized = FontService().FontForHeight(spec, font.Height());
    if (face)
      result.setFamily(QString::fromStdString(face->FamilyName()));
    if (sized)
      result.setPixelSize(std::max(1, static_cast<int>(std::lround(sized->Ppem()))));
  } catch (const Exception&) {
    // A face the service cannot open shows in Qt's default family at the requested em.
    result.setPixelSize(std::max(1, std::abs(font.Height())));
  }
  // Set after the try block, so the styles also apply to the fallback font.
  result.setBold(font.Style() & fsBold);
  result.setItalic(font.Style() & fsItalic);
  result.setUnderline(font.Style() & fsUnderline);
  result.setStrikeOut(font.Style() & fsStrikeOut);
  return result;
}

QString ToQString(const AnsiString& text)
{
  return QString::fromStdString(AnsiToUtf8(text));
}

AnsiString FromQString(const QString& text)
{
  AnsiString out;
  // Text that fits is converted once; only a failure pays for the search character by character.
  if (TryUtf8ToAnsi(text.toStdString(), out))
    return out;
  return Utf8ToAnsi(DropUnfitting(text).toStdString());
}

bool FitsCodePage(const QString& text)
{
  AnsiString out;
  return TryUtf8ToAnsi(text.toStdString(), out);
}

QString DropUnfitting(const QString& text)
{
  if (FitsCodePage(text))
    return text;
  QString kept;
  for (qsizetype i = 0; i < text.size();) {
    // A character outside the basic plane takes two UTF-16 units and must be tested whole, as half
    // a pair is not valid text. In an "a", an emoji and a "b", the steps are 1, 2 and 1 units, and
    // "ab" remains if the emoji does not fit.
    qsizetype length = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
    QString one = text.mid(i, length);
    if (FitsCodePage(one))
      kept += one;
    i += length;
  }
  return kept;
}

}  // namespace ampwise
