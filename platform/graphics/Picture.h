// TPicture, the holder of one graphic of any kind, and the interface through which model code
// reaches the picture of a control that shows one.
#pragma once

#include <memory>

#include "platform/graphics/Graphic.h"

namespace ampwise {

// Holds at most one graphic, owned. Assigning copies the source's picture; the holder never shares
// a graphic with another one.
class TPicture : public TPersistent {
  AMPWISE_CLASS(TPicture)

  TPicture();
  ~TPicture() override;

  // The graphic held, nil when empty.
  TGraphic* Graphic() const { return FGraphic.get(); }
  // A copy of `graphic` (of its own class) becomes the picture; nil empties it.
  void SetGraphic(const TGraphic* graphic);
  // The graphic as a bitmap or metafile: a graphic of another kind (or none) is first replaced by
  // an empty one of the asked kind, as the class library's picture does.
  TBitmap& Bitmap();
  TMetafile& Metafile();
  // The graphic's size in pixels; 0 when empty.
  int Width() const { return FGraphic ? FGraphic->Width() : 0; }
  int Height() const { return FGraphic ? FGraphic->Height() : 0; }

  // From a TPicture (its graphic) or a TGraphic (the graphic itself); nil empties the picture. Any
  // other source raises EConvertError.
  void Assign(const TPersistent* source) override;

  TNotifyEvent OnChange;

protected:
  // Lets a graphic be assigned from a picture: a bitmap or metafile takes the held graphic.
  void AssignTo(TPersistent* dest) const override;

private:
  template <class T>
  T& Ensure();
  void Changed();

  std::unique_ptr<TGraphic> FGraphic;
};

// Something that shows a picture (a picture control): model code takes the picture through this
// without knowing the control's class.
class IPictureHolder {
public:
  virtual ~IPictureHolder() = default;
  virtual TPicture& Picture() = 0;
};

}  // namespace ampwise
