#include "richtext/engine/WPFrame.h"

#include <string>

#include "platform/graphics/Types.h"

namespace ampwise {

namespace {

TWPFrameFactory FrameFactory = nullptr;

}  // namespace

void TWPRecordingFrame::SetFrameObject(TTextObj* textObject, TWPObject* object)
{
  FTextObject = textObject;
  FObject = object;
  Calls.push_back(textObject || object ? "object" : "object none");
}

void TWPRecordingFrame::SetFrameVisible(bool value)
{
  FVisible = value;
  Calls.push_back(value ? "show" : "hide");
}

void TWPRecordingFrame::SetIcons(TWPObjectEnvIcons value)
{
  FIcons = value;
  Calls.push_back("icons " + std::to_string(value.ToBits()));
}

void TWPRecordingFrame::SetFrameBounds(const TRect& value)
{
  FBounds = value;
  Calls.push_back("bounds " + std::to_string(value.Left) + "," + std::to_string(value.Top) + "," +
                  std::to_string(value.Right) + "," + std::to_string(value.Bottom));
}

void TWPRecordingFrame::SetMargin(int value)
{
  FMargin = value;
  Calls.push_back("margin " + std::to_string(value));
}

void TWPRecordingFrame::Redraw() { Calls.push_back("redraw"); }

TWPFrameFactory WPSetFrameFactory(TWPFrameFactory factory)
{
  TWPFrameFactory previous = FrameFactory;
  FrameFactory = factory;
  return previous;
}

TWPFrameFactory WPGetFrameFactory() { return FrameFactory; }

std::unique_ptr<TWPFrame> WPCreateFrame(TWPFrameSite& site, TComponent* owner)
{
  std::unique_ptr<TWPFrame> frame = FrameFactory ? FrameFactory(site, owner) : nullptr;
  if (!frame)
    frame = std::make_unique<TWPRecordingFrame>();
  constexpr int margin = TWPFrame::DefaultMargin;
  frame->SetMargin(margin);
  frame->SetFrameVisible(false);
  frame->SetFrameBounds(Bounds(-1000, -1000, 2 * margin, 2 * margin));
  if (auto* recording = dynamic_cast<TWPRecordingFrame*>(frame.get()))
    recording->Calls.clear();
  return frame;
}

}  // namespace ampwise
