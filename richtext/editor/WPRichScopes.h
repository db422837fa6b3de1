// Scope guards of the component's commands: an update bracket, a screen lock and an undo level of
// the editor that end when the scope ends, also when an exception passes.
#pragma once

#include "richtext/editor/WpWinCtr.h"

namespace ampwise {

// An update bracket of the control (no layout, no painting) for the scope; its end lays out.
class TUpdateBracket {
public:
  explicit TUpdateBracket(TWPCustomRtfEdit& edit) : FEdit(edit) { FEdit.BeginUpdate(); }
  ~TUpdateBracket() { FEdit.EndUpdate(); }
  TUpdateBracket(const TUpdateBracket&) = delete;
  TUpdateBracket& operator=(const TUpdateBracket&) = delete;

private:
  TWPCustomRtfEdit& FEdit;
};

// A screen lock of the control for the scope; `restoreOffsets` is handed to UnLockScreen.
class TScreenLock {
public:
  explicit TScreenLock(TWPCustomRtfEdit& edit, bool restoreOffsets = true) : FEdit(edit), FRestore(restoreOffsets)
  {
    FEdit.LockScreen();
  }
  ~TScreenLock() { FEdit.UnLockScreen(FRestore); }
  TScreenLock(const TScreenLock&) = delete;
  TScreenLock& operator=(const TScreenLock&) = delete;

private:
  TWPCustomRtfEdit& FEdit;
  bool FRestore;
};

// An undo level of the engine for the scope.
class TUndoLevel {
public:
  explicit TUndoLevel(TWPRTFTextInput& engine) : FEngine(engine) { FEngine.StartUndolevel(); }
  ~TUndoLevel() { FEngine.EndUndolevel(); }
  TUndoLevel(const TUndoLevel&) = delete;
  TUndoLevel& operator=(const TUndoLevel&) = delete;

private:
  TWPRTFTextInput& FEngine;
};

}  // namespace ampwise
