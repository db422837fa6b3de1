// Virtual key codes, shift states and shortcuts as the controls' key events and menus see them.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/core/AnsiString.h"

namespace ampwise {

// Virtual key codes. Letters and digits are their upper-case ASCII codes ('A' 0x41, '0' 0x30).
enum : uint16_t {
  VK_BACK = 0x08,
  VK_TAB = 0x09,
  VK_RETURN = 0x0D,
  VK_SHIFT = 0x10,
  VK_CONTROL = 0x11,
  VK_MENU = 0x12,  // Alt
  VK_PAUSE = 0x13,
  VK_CAPITAL = 0x14,
  VK_ESCAPE = 0x1B,
  VK_SPACE = 0x20,
  VK_PRIOR = 0x21,
  VK_NEXT = 0x22,
  VK_END = 0x23,
  VK_HOME = 0x24,
  VK_LEFT = 0x25,
  VK_UP = 0x26,
  VK_RIGHT = 0x27,
  VK_DOWN = 0x28,
  VK_PRINT = 0x2A,
  VK_INSERT = 0x2D,
  VK_DELETE = 0x2E,
  VK_APPS = 0x5D,  // the context-menu key
  VK_NUMPAD0 = 0x60,
  VK_MULTIPLY = 0x6A,
  VK_ADD = 0x6B,
  VK_SUBTRACT = 0x6D,
  VK_DECIMAL = 0x6E,
  VK_DIVIDE = 0x6F,
  VK_F1 = 0x70,
  VK_F24 = 0x87,
  VK_NUMLOCK = 0x90,
  VK_SCROLL = 0x91,
  VK_OEM_1 = 0xBA,  // ;:
  VK_OEM_PLUS = 0xBB,
  VK_OEM_COMMA = 0xBC,
  VK_OEM_MINUS = 0xBD,
  VK_OEM_PERIOD = 0xBE,
  VK_OEM_2 = 0xBF,  // /?
  VK_OEM_3 = 0xC0,  // `~
  VK_OEM_4 = 0xDB,  // [{
  VK_OEM_5 = 0xDC,  // backslash |
  VK_OEM_6 = 0xDD,  // ]}
  VK_OEM_7 = 0xDE,  // '"
};

// Which modifier keys and mouse buttons are down during an event.
enum TShiftStateFlag : uint8_t {
  ssShift = 0x01,
  ssAlt = 0x02,
  ssCtrl = 0x04,
  ssLeft = 0x08,
  ssRight = 0x10,
  ssMiddle = 0x20,
  ssDouble = 0x40,
};

class TShiftState {
public:
  constexpr TShiftState() = default;
  constexpr TShiftState(TShiftStateFlag flag) : FBits(flag) {}
  static constexpr TShiftState FromBits(uint8_t bits)
  {
    TShiftState s;
    s.FBits = bits;
    return s;
  }

  constexpr bool Contains(TShiftStateFlag flag) const { return (FBits & flag) != 0; }
  constexpr bool Empty() const { return FBits == 0; }
  constexpr uint8_t Bits() const { return FBits; }
  constexpr TShiftState operator|(TShiftState other) const { return FromBits(FBits | other.FBits); }
  friend constexpr bool operator==(TShiftState, TShiftState) = default;

private:
  uint8_t FBits = 0;
};

constexpr TShiftState operator|(TShiftStateFlag a, TShiftStateFlag b)
{
  return TShiftState(a) | TShiftState(b);
}

// A shortcut: a virtual key in the low byte and the modifiers in the high bits; 0 is none.
using TShortCut = uint16_t;
constexpr TShortCut scShift = 0x2000;
constexpr TShortCut scCtrl = 0x4000;
constexpr TShortCut scAlt = 0x8000;
constexpr TShortCut scNone = 0;

// The shortcut of `key` with the Shift, Ctrl and Alt parts of `shift` (mouse flags are ignored).
TShortCut ShortCut(uint16_t key, TShiftState shift);

// "Ctrl+D", "F5", "Alt+F4", "Shift+Tab"; "" for none.
AnsiString ShortCutToText(TShortCut shortCut);
// The inverse of ShortCutToText (modifier names case-insensitive); 0 when the text names no key.
TShortCut TextToShortCut(std::string_view text);

}  // namespace ampwise
