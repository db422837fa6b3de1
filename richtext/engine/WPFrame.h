// The sizing frame an object environment lays over the selected embedded object, seen from the
// engine: what the environment asks of it (object, handles, bounds, visibility) and what the frame
// asks back (the site). The edit control hands its environment the factory of the real frame
// window; without one a stand-in keeps what it was asked, so engines without a window work the
// same way.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/core/AnsiString.h"
#include "platform/core/Sets.h"
#include "platform/graphics/Types.h"

namespace ampwise {

class TComponent;
class TParagraph;
class TTextObj;
class TWPObject;
class TWPRTFTextInput;

// The eight sizing handles, in the order the frame keeps them.
enum TWPObjectEnvIconType : uint8_t {
  ohTopLeft,
  ohTopMiddle,
  ohTopRight,
  ohRightMiddle,
  ohBottomRight,
  ohBottomMiddle,
  ohBottomLeft,
  ohLeftMiddle
};
using TWPObjectEnvIcons = TSet<TWPObjectEnvIconType, uint8_t>;

constexpr TWPObjectEnvIcons WPWidthIcons{ohLeftMiddle, ohRightMiddle};
constexpr TWPObjectEnvIcons WPHeightIcons{ohTopMiddle, ohBottomMiddle};
constexpr TWPObjectEnvIcons WPCornerIcons{ohTopLeft, ohTopRight, ohBottomRight, ohBottomLeft};

// Mouse buttons as the frame passes them on to its edit control.
enum TWPFrameMouseButton : uint8_t { wpmbLeft, wpmbRight, wpmbMiddle };

// What the frame asks of its object environment and of the edit control it sits on. Every answer
// has a default, so a site overrides only what it has.
class TWPFrameSite {
public:
  virtual ~TWPFrameSite() = default;

  // The editor's engine (never null).
  virtual TWPRTFTextInput* FrameEngine() const = 0;
  // The edit control the frame is parented to (a window in a GUI), or null.
  virtual TComponent* FrameParent() const { return nullptr; }

  // While suspended the environment does not redraw the frame (a drag moves it itself).
  virtual void SetFrameSuspended(bool value) {}
  // The object's twips size changed: every entry holding it takes the new size.
  virtual void UpdateObjectBounds(TWPObject* object) {}

  // The control's changing check: false refuses the change.
  virtual bool FrameChanging() { return true; }
  // A positioned object moves to x, y (pixels at 100 %, from the text's left edge and top).
  virtual void MoveObjectToXY(TTextObj* textObject, int x, int y) {}
  // An object in the text flow moves to `offset` characters into `par`.
  virtual void MoveObjectTo(TTextObj* textObject, TParagraph* par, int offset) {}
  // The control's text-object-edit event after a double-click on the frame.
  virtual void TextObjectEdit(TTextObj* textObject, bool editing, TWPObject* object) {}

  // Mouse events the frame passes on to the edit control, control coordinates; `shift` holds the
  // platform's shift-state bits.
  virtual void ControlMouseDown(TWPFrameMouseButton button, uint8_t shift, int x, int y) {}
  virtual void ControlMouseMove(uint8_t shift, int x, int y) {}
  virtual void ControlMouseUp(TWPFrameMouseButton button, uint8_t shift, int x, int y) {}
};

// The frame as the environment drives it.
class TWPFrame {
public:
  virtual ~TWPFrame() = default;

  static constexpr int DefaultMargin = 4;

  // The entry and object shown (both null: none).
  virtual void SetFrameObject(TTextObj* textObject, TWPObject* object) = 0;
  virtual TTextObj* FrameTextObject() const = 0;
  virtual TWPObject* FrameObject() const = 0;

  virtual void SetFrameVisible(bool value) = 0;
  virtual bool FrameVisible() const = 0;
  void ShowFrame() { SetFrameVisible(true); }
  void HideFrame() { SetFrameVisible(false); }

  // A size or move drag runs (the environment leaves the frame's place and handles alone then).
  virtual bool Dragging() const = 0;

  virtual void SetIcons(TWPObjectEnvIcons value) = 0;
  virtual TWPObjectEnvIcons Icons() const = 0;

  // The frame's rectangle in the edit control's client pixels (the object's screen rectangle
  // enlarged by the margin).
  virtual void SetFrameBounds(const TRect& value) = 0;
  virtual TRect FrameBounds() const = 0;

  virtual void SetMargin(int value) = 0;
  virtual int Margin() const = 0;

  // Paints the frame again.
  virtual void Redraw() = 0;
};

// The frame when no GUI library installed a factory: it keeps every value and logs each request
// as one line ("object", "show", "hide", "icons <bits>", "bounds l,t,r,b", "margin m", "redraw").
// The log holds the latest requests only (at most MaxCalls): a program that never installs frame
// windows keeps this frame for as long as it edits, and every typed character hides the frame.
class TWPRecordingFrame : public TWPFrame {
public:
  void SetFrameObject(TTextObj* textObject, TWPObject* object) override;
  TTextObj* FrameTextObject() const override { return FTextObject; }
  TWPObject* FrameObject() const override { return FObject; }
  void SetFrameVisible(bool value) override;
  bool FrameVisible() const override { return FVisible; }
  bool Dragging() const override { return DraggingValue; }
  void SetIcons(TWPObjectEnvIcons value) override;
  TWPObjectEnvIcons Icons() const override { return FIcons; }
  void SetFrameBounds(const TRect& value) override;
  TRect FrameBounds() const override { return FBounds; }
  void SetMargin(int value) override;
  int Margin() const override { return FMargin; }
  void Redraw() override;

  static constexpr size_t MaxCalls = 256;
  std::vector<AnsiString> Calls;
  // What Dragging answers (tests set it).
  bool DraggingValue = false;

private:
  void Log(AnsiString call);

  TTextObj* FTextObject = nullptr;
  TWPObject* FObject = nullptr;
  bool FVisible = false;
  TWPObjectEnvIcons FIcons;
  TRect FBounds;
  int FMargin = 0;
};

// Makes the frame of an environment: `site` outlives it; `owner` owns the frame window in a GUI.
using TWPFrameFactory = std::unique_ptr<TWPFrame> (*)(TWPFrameSite& site, TComponent* owner);

// Installs the factory (null removes it); the previous one is returned.
TWPFrameFactory WPSetFrameFactory(TWPFrameFactory factory);
TWPFrameFactory WPGetFrameFactory();

// A new frame through `factory`, else through the installed factory, else a TWPRecordingFrame:
// hidden, with the default margin, at -1000, -1000 and twice the margin wide and high; its
// creation requests are not logged.
std::unique_ptr<TWPFrame> WPCreateFrame(TWPFrameSite& site, TComponent* owner, TWPFrameFactory factory = nullptr);

}  // namespace ampwise
