// The undo and redo manager that editors share. Only what the text model needs so far: the stack
// exists, can be shared and cleared; records are kept once undo recording is built.
#pragma once

#include <functional>

#include "platform/core/Classes.h"

namespace ampwise {

class TWPUndoStack : public TComponent {
public:
  explicit TWPUndoStack(TComponent* owner) : TComponent(owner) {}

  // Drops every undo and redo record.
  void Clear() {}
  bool CanUndo() const { return false; }
  bool CanRedo() const { return false; }

  std::function<void(TObject* sender)> OnChange;
};

}  // namespace ampwise
