// An edit control stand-in for the view and edit-box tests: it implements the engine's owner
// interface and records every call as one text line.
#pragma once

#include <string>
#include <vector>

#include "platform/core/Classes.h"
#include "richtext/engine/WPRtfPA.h"

namespace ampwise::test {

// Answers the engine's questions from public fields that a test can set at any time, and appends
// its notifications to one list in order of arrival. The const queries for window, focus and size
// leave no entry. A size set through the interface is what later size queries return.
class RecordingOwner : public TComponent, public TWPTextOwner {
public:
  RecordingOwner() : TComponent(nullptr) {}

  bool HasWindow() const override { return Window; }
  bool HasFocus() const override { return Focus; }
  void CreateCaret(int width, int height) override { Log("CreateCaret " + std::to_string(width) + "x" + std::to_string(height)); }
  void SetCaretPos(int x, int y) override { Log("SetCaretPos " + std::to_string(x) + "," + std::to_string(y)); }
  void ShowCaret() override { Log("ShowCaret"); }
  void HideCaret() override { Log("HideCaret"); }
  void DestroyCaret() override { Log("DestroyCaret"); }
  // Nothing is delivered: the number is only logged, even when a false Window makes the result
  // false.
  bool PostMessage(unsigned message) override
  {
    Log("Post " + std::to_string(message));
    return Window;
  }
  void PaintStart() override { Log("PaintStart"); }
  void PaintEnd() override { Log("PaintEnd"); }
  void CursorMoved() override { Log("CursorMoved"); }
  // The argument is dropped, so entries show that a change came, not its value.
  bool VertRangeChanged(int) override
  {
    Log("VertRange");
    return false;
  }
  void HorzRangeChanged(int) override { Log("HorzRange"); }
  void DoChangePageSize() override { Log("DoChangePageSize"); }
  int ControlWidth() const override { return Width; }
  int ControlHeight() const override { return Height; }
  void SetControlSize(int width, int height) override
  {
    Width = width;
    Height = height;
    Log("SetControlSize " + std::to_string(width) + "x" + std::to_string(height));
  }

  // Calls whose text starts with `prefix`.
  int Count(const std::string& prefix) const
  {
    int n = 0;
    // rfind from position 0 can match only at the start, so "Post 1" also counts "Post 12".
    for (const std::string& c : Calls)
      n += c.rfind(prefix, 0) == 0 ? 1 : 0;
    return n;
  }
  void Log(std::string call) { Calls.push_back(std::move(call)); }

  // Nothing here empties it, so counts run from construction unless a test clears it.
  std::vector<std::string> Calls;
  bool Window = true;
  bool Focus = true;
  int Width = 0, Height = 0;
};

}  // namespace ampwise::test
