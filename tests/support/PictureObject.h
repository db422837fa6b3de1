// A picture object as an application registers one (the program itself registers none): it keeps a
// copy of the graphic assigned. Tests and fuzz targets that paste or drop pictures register it.
#pragma once

#include "platform/core/TypInfo.h"
#include "platform/graphics/Picture.h"
#include "richtext/model/WPObj.h"

namespace ampwise::testing_support {

class TPictureObject : public TWPOImageObject {
  AMPWISE_CLASS(TPictureObject)

  explicit TPictureObject(TComponent* owner) : TWPOImageObject(owner) {}
  TGraphic* GetPicture() override { return FPicture.Graphic(); }
  void SetPicture(TGraphic* picture) override { FPicture.SetGraphic(picture); }

private:
  TPicture FPicture;
};

inline TClass TPictureObject::StaticClass()
{
  return DefineClass<TPictureObject, TWPOImageObject>("TPictureObject");
}

// Registers the object classes and this one for bitmaps; WPOClearClassLists takes the extension back.
inline void RegisterPictureObject()
{
  InitWPObjUnit();
  WPRegisterClass(TPictureObject::StaticClass());
  WPORegisterFileExt("TPictureObject", ".BMP");
}

// The registry as a process starts with it: the library's picture class for the picture kinds it
// reads. A test that clears the registry or registers classes of its own puts this back, so the
// next test in the same process finds what a program finds.
inline void RestoreLibraryObjectClasses()
{
  WPOClearClassLists();
  for (const char* extension : {".PNG", ".JPG", ".JPEG", ".BMP", ".DIB", ".WMF", ".EMF"})
    WPORegisterFileExt("TWPOPicture", extension);
}

}  // namespace ampwise::testing_support
