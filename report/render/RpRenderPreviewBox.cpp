/*
 * Connects the preview renderer to a Qt scroll area: it reports the box's sizes, bars and screen
 * resolution, and shows the page bitmap in an image control inside the box. PlacePage makes or
 * reuses that control and sets the scroll range; PageDrawn repaints it once the pixels are final.
 * Scroll box and image are both free-notified, so either may be destroyed first.
 * SetPreviewScrollBox ties a renderer, its view and a box together.
 */
#include "report/render/RpRenderPreviewBox.h"

#include <QApplication>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <cmath>

#include "platform/gui/WidgetBridge.h"
#include "platform/gui/WidgetCanvas.h"

namespace ampwise {

namespace {

// Null for a missing box or a widget that is no scroll area; callers then report 0 or do nothing.
QScrollArea* AreaOf(TScrollBox* box) { return box ? qobject_cast<QScrollArea*>(box->Widget()) : nullptr; }

}  // namespace

// ---- image control -----------------------------------------------------------------------------

TRvPreviewImage::TRvPreviewImage(TComponent* owner) : TControl(owner)
{
  AttachWidget(new TBridged<QWidget>(this));
  EnableCanvas();
}

void TRvPreviewImage::SetBitmap(const TBitmap* bitmap)
{
  // Only the pointer is kept, so the bitmap must outlive its use here or be replaced by nullptr
  // first.
  FBitmap = bitmap;
  if (bitmap)
    SetBounds(Left(), Top(), bitmap->Width(), bitmap->Height());
  Invalidate();
}

void TRvPreviewImage::Paint()
{
  if (FBitmap && !FBitmap->Empty())
    Canvas()->Draw(0, 0, *FBitmap);
}

// ---- scroll box view ---------------------------------------------------------------------------

TRvPreviewScrollBox::TRvPreviewScrollBox(TComponent* owner) : TRvPreviewView(owner) {}

// Gives the cursor back if the view is destroyed while a page is being drawn.
TRvPreviewScrollBox::~TRvPreviewScrollBox() { EndBusy(); }

void TRvPreviewScrollBox::SetScrollBox(TScrollBox* value)
{
  if (value == FScrollBox)
    return;
  if (FScrollBox)
    RemoveFreeNotification(FScrollBox);
  FScrollBox = value;
  if (FScrollBox)
    FreeNotification(FScrollBox);
}

void TRvPreviewScrollBox::Notification(TComponent* component, TOperation operation)
{
  TRvPreviewView::Notification(component, operation);
  if (operation != TOperation::opRemove)
    return;
  // A forgotten scroll box makes Ready false; a forgotten image is made anew by the next
  // PlacePage.
  if (component == FScrollBox)
    FScrollBox = nullptr;
  if (component == FImage)
    FImage = nullptr;
}

bool TRvPreviewScrollBox::Ready() { return FScrollBox != nullptr; }

int TRvPreviewScrollBox::Width() { return FScrollBox ? FScrollBox->Width() : 0; }

int TRvPreviewScrollBox::Height() { return FScrollBox ? FScrollBox->Height() : 0; }

TColor TRvPreviewScrollBox::Color() { return FScrollBox ? FScrollBox->Color() : clBtnFace; }

int TRvPreviewScrollBox::PixelsPerInch()
{
  const QScreen* screen = QGuiApplication::primaryScreen();
  const double dpi = screen ? screen->logicalDotsPerInch() : 0.0;
  // Values outside 1 to 10000, NaN included, fall back to 96, so the zoom formulas never divide by
  // 0.
  return dpi >= 1 && dpi < 10000 ? static_cast<int>(std::lround(dpi)) : 96;
}

int TRvPreviewScrollBox::VertScrollBarWidth()
{
  QScrollArea* area = AreaOf(FScrollBox);
  return area ? area->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, area->verticalScrollBar()) : 0;
}

int TRvPreviewScrollBox::HorzScrollBarHeight()
{
  QScrollArea* area = AreaOf(FScrollBox);
  return area ? area->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, area->horizontalScrollBar()) : 0;
}

// The frame on both sides: the box's size less its client size without bars.
int TRvPreviewScrollBox::BorderWidth()
{
  QScrollArea* area = AreaOf(FScrollBox);
  return area ? 2 * area->frameWidth() : 0;
}

int TRvPreviewScrollBox::BorderHeight() { return BorderWidth(); }

TPoint TRvPreviewScrollBox::ScrollPosition()
{
  QScrollArea* area = AreaOf(FScrollBox);
  if (!area)
    return TPoint{0, 0};
  return TPoint{area->horizontalScrollBar()->value(), area->verticalScrollBar()->value()};
}

void TRvPreviewScrollBox::SetScrollPosition(TPoint position)
{
  if (QScrollArea* area = AreaOf(FScrollBox)) {
    area->horizontalScrollBar()->setValue(position.X);
    area->verticalScrollBar()->setValue(position.Y);
  }
}

void TRvPreviewScrollBox::PlacePage(const TBitmap& bitmap, int left, int top, int rangeX, int rangeY)
{
  if (!FScrollBox)
    return;
  if (!FImage || FImage->Parent() != FScrollBox) {
    // The box's owner owns the control, so it can vanish independently of this view; hence the
    // notification.
    FImage = new TRvPreviewImage(FScrollBox->Owner());
    FreeNotification(FImage);
    FImage->SetParent(FScrollBox);
  }
  // The area reaches the margin past the page's right and bottom edges too.
  if (QScrollArea* area = AreaOf(FScrollBox))
    area->widget()->setMinimumSize(rangeX, rangeY);
  // Position first: SetBitmap keeps the current left and top and only takes over the size.
  FImage->SetBounds(left, top, bitmap.Width(), bitmap.Height());
  FImage->SetBitmap(&bitmap);
}

void TRvPreviewScrollBox::PageDrawn(const TBitmap& bitmap)
{
  // A control that meanwhile shows another bitmap is left alone.
  if (FImage && FImage->Bitmap() == &bitmap)
    FImage->Invalidate();
}

void TRvPreviewScrollBox::BeginBusy()
{
  // Qt stacks override cursors, so each one set needs exactly one restore; the flag makes repeated
  // calls harmless.
  if (FBusy || !qApp)
    return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  FBusy = true;
}

void TRvPreviewScrollBox::EndBusy()
{
  if (!FBusy)
    return;
  FBusy = false;
  if (qApp)
    QApplication::restoreOverrideCursor();
}

TRvPreviewScrollBox* SetPreviewScrollBox(TRvRenderPreview& render, TScrollBox* box)
{
  TRvPreviewScrollBox* view = nullptr;
  // A view made by an earlier call is found among the renderer's components and reused, so calling
  // again only swaps the box.
  for (int i = 0; i < render.ComponentCount() && !view; ++i)
    view = dynamic_cast<TRvPreviewScrollBox*>(render.Components(i));
  if (!view)
    view = new TRvPreviewScrollBox(&render);
  view->SetScrollBox(box);
  render.SetView(view);
  return view;
}

}  // namespace ampwise
