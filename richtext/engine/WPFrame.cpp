#include "richtext/engine/WPFrame.h"

#include <string>
#include <utility>

#include "platform/graphics/Types.h"

namespace ampwise {

namespace {

TWPFrameFactory FrameFactory = nullptr;

}  // namespace

// With 256 entries present, the oldest 128 go before the new one is added, leaving 129; positions
// in Calls therefore shift.
void TWPRecordingFrame::Log(AnsiString call)
{
  // Drops the older half at once, so that logging stays cheap.
  if (Calls.size() >= MaxCalls)
    Calls.erase(Calls.begin(), Calls.begin() + MaxCalls / 2);
  Calls.push_back(std::move(call));
}

void TWPRecordingFrame::SetFrameObject(TTextObj* textObject, TWPObject* object)
{
  FTextObject = textObject;
  FObject = object;
  Log(textObject || object ? "object" : "object none");
}

void TWPRecordingFrame::SetFrameVisible(bool value)
{
  FVisible = value;
  Log(value ? "show" : "hide");
}

void TWPRecordingFrame::SetIcons(TWPObjectEnvIcons value)
{
  FIcons = value;
  Log("icons " + std::to_string(value.ToBits()));
}

void TWPRecordingFrame::SetFrameBounds(const TRect& value)
{
  FBounds = value;
  Log("bounds " + std::to_string(value.Left) + "," + std::to_string(value.Top) + "," +
      std::to_string(value.Right) + "," + std::to_string(value.Bottom));
}

void TWPRecordingFrame::SetMargin(int value)
{
  FMargin = value;
  Log("margin " + std::to_string(value));
}

void TWPRecordingFrame::Redraw() { Log("redraw"); }

// Returning the previous factory lets a caller reinstall it later; existing frames are unaffected.
TWPFrameFactory WPSetFrameFactory(TWPFrameFactory factory)
{
  TWPFrameFactory previous = FrameFactory;
  FrameFactory = factory;
  return previous;
}

TWPFrameFactory WPGetFrameFactory() { return FrameFactory; }

std::unique_ptr<TWPFrame> WPCreateFrame(TWPFrameSite& site, TComponent* owner, TWPFrameFactory factory)
{
  if (!factory)
    factory = FrameFactory;
  std::unique_ptr<TWPFrame> frame = factory ? factory(site, owner) : nullptr;
  // Also reached when a factory returns null, so the result is never null.
  if (!frame)
    frame = std::make_unique<TWPRecordingFrame>();
  constexpr int margin = TWPFrame::DefaultMargin;
  frame->SetMargin(margin);
  frame->SetFrameVisible(false);
  // With margin 4 this is an 8 by 8 rectangle.
  frame->SetFrameBounds(Bounds(-1000, -1000, 2 * margin, 2 * margin));
  // The cast also matches a recording frame that a factory supplied.
  if (auto* recording = dynamic_cast<TWPRecordingFrame*>(frame.get()))
    recording->Calls.clear();
  return frame;
}

}  // namespace ampwise
