// TWPFrameObject: the window an object environment lays over the selected embedded object, a border
// with up to eight sizing handles (TWPFrameObjectIcon) and a picture of the object inside. Dragging a
// handle resizes the object, dragging the frame moves it, a double-click opens it for editing.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/gui/Controls.h"
#include "platform/gui/GraphicControl.h"
#include "richtext/engine/WPFrame.h"

namespace ampwise {

class TParagraph;
class TTextObj;
class TWPFrameObject;
class TWPObject;

// One sizing handle, 7 x 7 pixels. A factor of 0 leaves that dimension alone; corners have -1 for
// both (they size both with the aspect ratio kept).
class TWPFrameObjectIcon : public TGraphicControl {
public:
  static constexpr int Size = 7;

  TWPFrameObjectIcon(TWPFrameObject* frame, TWPObjectEnvIconType kind);
  AnsiString ClassName() const override { return "TWPFrameObjectIcon"; }

  TWPObjectEnvIconType Kind() const { return FKind; }
  int HorzFactor() const { return FHorzFactor; }
  int VertFactor() const { return FVertFactor; }
  bool IsCorner() const { return FHorzFactor < 0 && FVertFactor < 0; }
  // The handle moves the frame's left (top) edge; the others move the right (bottom) one.
  bool MovesLeft() const;
  bool MovesTop() const;

protected:
  void Paint() override;

private:
  TWPObjectEnvIconType FKind;
  int FHorzFactor = 0;
  int FVertFactor = 0;
};

class TWPFrameObject : public TCustomControl {
public:
  // Created hidden, parented to the site's control when that is a window.
  TWPFrameObject(TComponent* owner, TWPFrameSite& site);
  ~TWPFrameObject() override;
  AnsiString ClassName() const override { return "TWPFrameObject"; }

  // The frame never gets narrower or lower than twice the margin; the handles follow its size.
  void SetBounds(int left, int top, int width, int height) override;
  void SetVisible(bool value) override;

  // The entry and object shown.
  void SetObject(TTextObj* textObject, TWPObject* object);
  TTextObj* TextObject() const { return FTextObject; }
  TWPObject* Object() const { return FObject; }
  int Margin() const { return FMargin; }
  void SetMargin(int value);
  // Shows exactly the handles of `icons`.
  void SetIcons(TWPObjectEnvIcons icons);
  TWPObjectEnvIcons Icons() const { return FIcons; }
  TWPFrameObjectIcon* Icon(TWPObjectEnvIconType kind) const { return FIconsList[kind]; }
  bool SizeDragging() const { return FSizeDrag; }
  bool MoveDragging() const { return FMoveDrag; }
  // Places the handles on the corners and edge middles.
  void AlignIcons();

  // The handles' mouse events (client coordinates of the handle).
  void SizerMouseDown(TWPFrameObjectIcon* icon, TMouseButton button, TShiftState shift, int x, int y);
  void SizerMouseMove(TWPFrameObjectIcon* icon, TShiftState shift, int x, int y);
  void SizerMouseUp(TWPFrameObjectIcon* icon, TMouseButton button, TShiftState shift, int x, int y);

  // Called when the window is freed (also by its parent or owner).
  std::function<void()> OnFreed;

  // Mouse-ups this long after a double-click are ignored (milliseconds).
  static constexpr uint32_t DoubleClickPause = 300;
  // The smallest inner size a handle drag leaves (pixels); 8 high for a horizontal line.
  static constexpr int MinSize = 16;
  static constexpr int MinLineHeight = 8;
  // The smallest object size stored (twips).
  static constexpr int MinTwips = 10;

protected:
  void Paint() override;
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  void MouseMove(TShiftState shift, int x, int y) override;
  void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
  void DblClick() override;

private:
  TWPRTFTextInput& Engine() const { return *FSite.FrameEngine(); }
  // Screen pixels at the current zoom to twips, at least MinTwips.
  int PixelsToTwips(int pixels) const;
  // The move drag: the line under the frame becomes the target; the view scrolls when the frame
  // leaves it.
  void TrackMoveTarget();
  void ScrollWithFrame();

  bool FMoveDrag = false;
  bool FKeepRatio = false;
  uint32_t FDblClickTime = 0;  // tick count until which a mouse-up is ignored
  bool FDblClickPause = false;
  bool FSkipNextMove = false;
  TWPObject* FObject = nullptr;
  TTextObj* FTextObject = nullptr;
  int FMargin = TWPFrame::DefaultMargin;
  bool FSizeDrag = false;
  bool FAligning = false;
  int FStartWidth = 0;
  int FStartHeight = 0;
  double FRatio = 0;
  bool FEdgeMoved = false;  // a size drag moved the left or top edge
  TPoint FLastPoint;
  TPoint FMoveStart;
  TWPFrameSite& FSite;
  TParagraph* FTargetPar = nullptr;
  int FTargetOffset = 0;
  TWPObjectEnvIcons FIcons;
  std::array<TWPFrameObjectIcon*, 8> FIconsList{};
};

// The frame window of an environment, parented to the site's control: the factory the edit
// control hands its object environment.
std::unique_ptr<TWPFrame> WPCreateFrameWindow(TWPFrameSite& site, TComponent* owner);

// Installs the frame window as the frame of every environment made without a factory of its own
// (edit controls have theirs); without it those use the recording stand-in.
void WPInstallFrameWindows();

}  // namespace ampwise
