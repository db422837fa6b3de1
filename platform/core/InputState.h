// The state of keys and the mouse pointer as the desktop reports it, behind a settable service.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

namespace ampwise {

// The virtual key code of Escape (the same value as the controls' key codes use).
inline constexpr uint16_t EscapeKeyCode = 0x1B;
// The high bit of a key state: the key is down.
inline constexpr int16_t KeyDownBit = static_cast<int16_t>(0x8000);

// What the GUI layer installs. Key states are the desktop's 16-bit form: the high bit while the key
// is down; for GetAsyncKeyState the low bit when it was pressed since the last query, for
// GetKeyState when a toggle key is on.
class TInputState {
public:
  virtual ~TInputState() = default;
  virtual int16_t GetAsyncKeyState(int key) = 0;
  virtual int16_t GetKeyState(int key) = 0;
  // Moves the pointer to the screen point (x, y); false when it could not be moved.
  virtual bool SetCursorPos(int x, int y) = 0;
};

// Installs `service` (null: the default, which reports every key as not pressed and moves nothing)
// and returns the one installed before. The caller keeps ownership.
TInputState* SetInputState(TInputState* service);

// Callers go through these; without a GUI no key is pressed and SetCursorPos gives false.
int16_t GetAsyncKeyState(int key);
int16_t GetKeyState(int key);
bool SetCursorPos(int x, int y);
// True while Escape is down, read through GetAsyncKeyState.
bool EscapePressed();

// Test double: while alive it is the installed service; restores the previous one when destroyed.
// A key reads as the state given by SetKeyState; a key scripted by PressAfter reads as not pressed
// for its first `queries` GetAsyncKeyState queries and as down from then on.
class TScriptedInputState : public TInputState {
public:
  struct TCursorMove {
    int X = 0;
    int Y = 0;
    bool operator==(const TCursorMove&) const = default;
  };

  TScriptedInputState();
  ~TScriptedInputState() override;
  TScriptedInputState(const TScriptedInputState&) = delete;
  TScriptedInputState& operator=(const TScriptedInputState&) = delete;

  void SetKeyState(int key, int16_t state) { FStates[key] = state; }
  void PressAfter(int key, int queries) { FPressAfter[key] = queries; }
  // The number of GetAsyncKeyState queries of `key` so far.
  int Queries(int key) const;
  const std::vector<TCursorMove>& CursorMoves() const { return FCursorMoves; }

  int16_t GetAsyncKeyState(int key) override;
  int16_t GetKeyState(int key) override;
  bool SetCursorPos(int x, int y) override;

private:
  TInputState* FPrevious = nullptr;
  std::map<int, int16_t> FStates;
  std::map<int, int> FPressAfter;
  std::map<int, int> FQueries;
  std::vector<TCursorMove> FCursorMoves;
};

}  // namespace ampwise
