/*
 * Sends key and pointer requests to the installed service through one global pointer, which a
 * do-nothing service fills whenever null is installed. TScriptedInputState installs itself for its
 * lifetime, so nested doubles must be destroyed in reverse order of creation.
 */
#include "platform/core/InputState.h"

namespace ampwise {

namespace {

// Without a GUI: nothing is pressed and the pointer does not move.
class TNoInputState final : public TInputState {
public:
  int16_t GetAsyncKeyState(int) override { return 0; }
  int16_t GetKeyState(int) override { return 0; }
  bool SetCursorPos(int, int) override { return false; }
};

TNoInputState gNoInputState;
TInputState* gInputState = &gNoInputState;

}  // namespace

TInputState* SetInputState(TInputState* service)
{
  // The built-in default is reported as null, so handing the result back to SetInputState restores
  // it.
  TInputState* previous = gInputState == &gNoInputState ? nullptr : gInputState;
  gInputState = service ? service : &gNoInputState;
  return previous;
}

int16_t GetAsyncKeyState(int key)
{
  return gInputState->GetAsyncKeyState(key);
}

int16_t GetKeyState(int key)
{
  return gInputState->GetKeyState(key);
}

bool SetCursorPos(int x, int y)
{
  return gInputState->SetCursorPos(x, y);
}

bool EscapePressed()
{
  return (GetAsyncKeyState(EscapeKeyCode) & KeyDownBit) != 0;
}

TScriptedInputState::TScriptedInputState() : FPrevious(SetInputState(this)) {}

TScriptedInputState::~TScriptedInputState()
{
  SetInputState(FPrevious);
}

int TScriptedInputState::Queries(int key) const
{
  auto found = FQueries.find(key);
  return found == FQueries.end() ? 0 : found->second;
}

int16_t TScriptedInputState::GetAsyncKeyState(int key)
{
  // Holds the number of earlier queries: after `PressAfter(key, 2)`, queries 0 and 1 read as up
  // and the third as down. The script takes precedence over SetKeyState.
  int query = FQueries[key]++;
  auto after = FPressAfter.find(key);
  if (after != FPressAfter.end())
    return query >= after->second ? KeyDownBit : 0;
  return GetKeyState(key);
}

int16_t TScriptedInputState::GetKeyState(int key)
{
  auto found = FStates.find(key);
  return found == FStates.end() ? 0 : found->second;
}

bool TScriptedInputState::SetCursorPos(int x, int y)
{
  FCursorMoves.push_back({x, y});
  return true;
}

}  // namespace ampwise
