// The preview renderer's view over a scroll box: the page bitmap shown by an image control inside
// the box, the box's scroll bars and the screen's resolution and cursor.
#pragma once

#include "platform/gui/Controls.h"
#include "platform/gui/ScrollBox.h"
#include "report/render/RpRenderPreview.h"

namespace ampwise {

// Shows a bitmap it does not own at the bitmap's size.
class TRvPreviewImage : public TControl {
public:
  explicit TRvPreviewImage(TComponent* owner);
  AnsiString ClassName() const override { return "TRvPreviewImage"; }

  const TBitmap* Bitmap() const { return FBitmap; }
  // Takes the bitmap's size; nullptr shows nothing.
  void SetBitmap(const TBitmap* bitmap);

protected:
  void Paint() override;

private:
  const TBitmap* FBitmap = nullptr;
};

// A TRvPreviewView over ScrollBox. The image control is made at the first page shown (owner: the
// scroll box's owner, parent: the scroll box) and again when it was freed or moved to another parent.
class TRvPreviewScrollBox : public TRvPreviewView {
public:
  explicit TRvPreviewScrollBox(TComponent* owner);
  ~TRvPreviewScrollBox() override;
  AnsiString ClassName() const override { return "TRvPreviewScrollBox"; }

  // Not owned; cleared when the scroll box is freed.
  TScrollBox* ScrollBox() const { return FScrollBox; }
  void SetScrollBox(TScrollBox* value);
  // The image control the page is shown in, nullptr before the first page.
  TRvPreviewImage* Image() const { return FImage; }

  // False while there is no scroll box.
  bool Ready() override;
  int Width() override;
  int Height() override;
  TColor Color() override;
  // The primary screen's logical resolution, 96 without a screen.
  int PixelsPerInch() override;
  int VertScrollBarWidth() override;
  int HorzScrollBarHeight() override;
  int BorderWidth() override;
  int BorderHeight() override;
  TPoint ScrollPosition() override;
  void SetScrollPosition(TPoint position) override;
  void PlacePage(const TBitmap& bitmap, int left, int top, int rangeX, int rangeY) override;
  void PageDrawn(const TBitmap& bitmap) override;
  void BeginBusy() override;
  void EndBusy() override;

protected:
  void Notification(TComponent* component, TOperation operation) override;

private:
  TScrollBox* FScrollBox = nullptr;
  TRvPreviewImage* FImage = nullptr;
  bool FBusy = false;
};

// The renderer shows its pages in `box` (through a view it owns, made at the first call); without a
// box, drawing a page raises the renderer's error. Returns the view.
TRvPreviewScrollBox* SetPreviewScrollBox(TRvRenderPreview& render, TScrollBox* box);

}  // namespace ampwise
