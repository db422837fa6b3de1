/*
 * Packs a virtual key and its modifiers into one 16-bit shortcut and converts shortcuts to text
 * and back. Both directions rest on KeyText: writing puts the modifier names before the key's
 * name, and reading strips those prefixes and then searches for the key whose name is left. A key
 * without a name therefore has no text form and cannot be read back.
 */
#include "platform/gui/Keys.h"

#include <string>

namespace ampwise {

namespace {

struct KeyName {
  uint16_t Key;
  const char* Name;
};

constexpr KeyName KeyNames[] = {
    {VK_BACK, "BkSp"},    {VK_TAB, "Tab"},      {VK_RETURN, "Enter"}, {VK_ESCAPE, "Esc"},
    {VK_SPACE, "Space"},  {VK_PRIOR, "PgUp"},   {VK_NEXT, "PgDn"},    {VK_END, "End"},
    {VK_HOME, "Home"},    {VK_LEFT, "Left"},    {VK_UP, "Up"},        {VK_RIGHT, "Right"},
    {VK_DOWN, "Down"},    {VK_INSERT, "Ins"},   {VK_DELETE, "Del"},   {VK_MULTIPLY, "Num *"},
    {VK_ADD, "Num +"},    {VK_SUBTRACT, "Num -"}, {VK_DECIMAL, "Num ."}, {VK_DIVIDE, "Num /"},
};

AnsiString KeyText(uint16_t key)
{
  for (const KeyName& k : KeyNames)
    if (k.Key == key)
      return k.Name;
  if ((key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z'))
    return AnsiString(1, static_cast<char>(key));
  if (key >= VK_F1 && key <= VK_F24)
    return 'F' + IntToStr(key - VK_F1 + 1);  // a char: GCC 12 warns falsely (-Wrestrict)
  // Numpad codes overlap the lower-case ASCII letters: 0x61 is "Num 1", not 'a', which is why the
  // letter test above takes upper case only.
  if (key >= VK_NUMPAD0 && key <= VK_NUMPAD0 + 9)
    return "Num " + IntToStr(key - VK_NUMPAD0);
  return "";
}

bool StartsWithText(std::string_view text, std::string_view prefix)
{
  return text.size() >= prefix.size() && SameText(text.substr(0, prefix.size()), prefix);
}

}  // namespace

TShortCut ShortCut(uint16_t key, TShiftState shift)
{
  // A key above 0xFF would spill into the modifier bits, so it gives no shortcut at all. With
  // Ctrl, 'D' (0x44) becomes 0x4044.
  if (key & 0xFF00)
    return scNone;
  TShortCut result = key;
  if (shift.Contains(ssShift))
    result |= scShift;
  if (shift.Contains(ssCtrl))
    result |= scCtrl;
  if (shift.Contains(ssAlt))
    result |= scAlt;
  return result;
}

AnsiString ShortCutToText(TShortCut shortCut)
{
  AnsiString name = KeyText(shortCut & 0xFF);
  // Modifiers alone, or with an unnamed key, give empty text rather than a dangling "Ctrl+".
  if (name.empty())
    return "";
  AnsiString text;
  if (shortCut & scShift)
    text += "Shift+";
  if (shortCut & scCtrl)
    text += "Ctrl+";
  if (shortCut & scAlt)
    text += "Alt+";
  return text + name;
}

TShortCut TextToShortCut(std::string_view text)
{
  TShortCut modifiers = 0;
  // Takes the modifiers in any order and case, repeats included. Only whole prefixes are removed,
  // so the plus sign in "Ctrl+Num +" survives as part of the key name and the result is 0x406B.
  for (;;) {
    if (StartsWithText(text, "Shift+")) {
      modifiers |= scShift;
      text.remove_prefix(6);
    } else if (StartsWithText(text, "Ctrl+")) {
      modifiers |= scCtrl;
      text.remove_prefix(5);
    } else if (StartsWithText(text, "Alt+")) {
      modifiers |= scAlt;
      text.remove_prefix(4);
    } else {
      break;
    }
  }
  if (text.empty())
    return scNone;
  // Trying every code through KeyText keeps reading in step with writing, without a second table.
  // Code 0 is left out because it means no key.
  for (unsigned key = 1; key < 0x100; ++key) {
    AnsiString name = KeyText(static_cast<uint16_t>(key));
    if (!name.empty() && SameText(name, text))
      return static_cast<TShortCut>(key | modifiers);
  }
  return scNone;
}

}  // namespace ampwise
