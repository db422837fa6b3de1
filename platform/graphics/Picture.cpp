// TPicture: one owned graphic, copied in and out.
#include "platform/graphics/Picture.h"

#include "platform/core/SysUtils.h"
#include "platform/core/TypInfo.h"

namespace ampwise {

TClass TPicture::StaticClass() { return DefineClass<TPicture, TPersistent>("TPicture"); }

TPicture::TPicture() = default;
TPicture::~TPicture() = default;

void TPicture::Changed()
{
  if (OnChange)
    OnChange(this);
}

void TPicture::SetGraphic(const TGraphic* graphic)
{
  // Assigning the graphic already held, or nil to an empty picture, changes nothing and does not
  // call OnChange.
  if (graphic == FGraphic.get())
    return;
  if (!graphic) {
    FGraphic.reset();
    Changed();
    return;
  }
  // The copy is created in the source's runtime class and filled before FGraphic is touched, so an
  // exception from Create or Assign leaves the old picture in place.
  std::unique_ptr<TObject> created(graphic->ClassType()->Create());
  auto* copy = dynamic_cast<TGraphic*>(created.get());
  if (!copy)
    throw EConvertError("Cannot assign a " + graphic->ClassName() + " to a " + ClassName());
  copy->Assign(graphic);
  created.release();
  FGraphic.reset(copy);
  Changed();
}

template <class T>
T& TPicture::Ensure()
{
  if (auto* held = dynamic_cast<T*>(FGraphic.get()))
    return *held;
  // The held graphic is destroyed by the swap, so a reference from an earlier Bitmap() or
  // Metafile() call is no longer valid once the other kind is asked for.
  auto fresh = std::make_unique<T>();
  T& result = *fresh;
  FGraphic = std::move(fresh);
  Changed();
  return result;
}

TBitmap& TPicture::Bitmap() { return Ensure<TBitmap>(); }

TMetafile& TPicture::Metafile() { return Ensure<TMetafile>(); }

void TPicture::Assign(const TPersistent* source)
{
  if (!source) {
    SetGraphic(nullptr);
    return;
  }
  if (auto* picture = dynamic_cast<const TPicture*>(source)) {
    SetGraphic(picture->Graphic());
    return;
  }
  if (auto* graphic = dynamic_cast<const TGraphic*>(source)) {
    SetGraphic(graphic);
    return;
  }
  TPersistent::Assign(source);
}

void TPicture::AssignTo(TPersistent* dest) const
{
  // An empty picture, or a destination that is no graphic, is left to the base class.
  if (auto* graphic = dynamic_cast<TGraphic*>(dest); graphic && FGraphic) {
    graphic->Assign(FGraphic.get());
    return;
  }
  TPersistent::AssignTo(dest);
}

}  // namespace ampwise
