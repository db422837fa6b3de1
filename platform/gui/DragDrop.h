// Drag and drop between the application's controls: the event types, and the drag manager that
// follows the pointer from ordinary mouse events while a drag runs.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/core/Classes.h"
#include "platform/graphics/Types.h"

namespace ampwise {

class TControl;

// What a drag-over call reports: the pointer came onto the control, left it, or moved over it.
enum TDragState : uint8_t { dsDragEnter, dsDragLeave, dsDragMove };
// dmAutomatic: a left press on the control begins a drag (past the threshold); dmManual: the program
// calls BeginDrag.
enum TDragMode : uint8_t { dmManual, dmAutomatic };

// x, y: the pointer in the client coordinates of `sender`; `source` is the control the drag came from.
// Setting `accept` to true lets the drag drop here.
using TDragOverEvent =
    std::function<void(TObject* sender, TObject* source, int x, int y, TDragState state, bool& accept)>;
using TDragDropEvent = std::function<void(TObject* sender, TObject* source, int x, int y)>;
// `target` is the control dropped on (nullptr when the drag was cancelled), x, y in its coordinates.
using TEndDragEvent = std::function<void(TObject* sender, TObject* target, int x, int y)>;

// The pixels the pointer must move (in x or in y) before a drag begun with a threshold starts.
constexpr int DefaultDragThreshold = 5;

// The one drag of the application. While a drag runs every mouse move goes to the control under the
// pointer as a DragOver (dsDragEnter and dsDragLeave when that control changes), the cursor shows the
// source's DragCursor over a control that accepts and crNoDrop elsewhere, the release drops on the
// control that accepted last (its DragDrop, then the source's EndDrag) or cancels, and Escape cancels.
// Before a threshold drag starts, the mouse events still reach their controls; once it runs, they go
// to the drag only. TControl's BeginDrag, EndDrag and Dragging are the way in.
class TDragManager {
public:
  // Begins a drag from `source` (nothing when one runs already). Immediate: it runs at once and the
  // control under the pointer gets its dsDragEnter; otherwise it starts when the pointer has moved
  // `threshold` pixels (DefaultDragThreshold when negative) from where it is now.
  static void Begin(TControl* source, bool immediate, int threshold);
  // Ends the drag: `drop` drops on the accepting control under the pointer, if any, else it is
  // cancelled (the control under the pointer gets dsDragLeave). Nothing when no drag runs.
  static void End(bool drop);
  // The source of the drag, begun or running; nullptr when there is none.
  static TControl* Source();
  // True once the drag runs (a threshold drag that has not started yet is not running).
  static bool Running();
  // The control went away: a drag from it is cancelled, and it is no longer a target.
  static void ControlGone(TControl* control);
  // The pointer's last position on the screen as the mouse events showed it.
  static void MouseSeenAt(TPoint screen);
  // The pointer is at `screen` while the drag runs: drag-over calls as described above (the mouse
  // events call this; tests may too). Nothing when no drag runs.
  static void MoveTo(TPoint screen);
};

}  // namespace ampwise
