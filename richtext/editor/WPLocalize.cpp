/*
 * Holds the switches and hooks through which an add-on can translate forms, and lets a form call
 * them at the two ends of its life. Creation and destruction first run the base class step, then
 * check the global switch and the form's own opt-out, and then pass the form with its text name to
 * the load or save hook. An empty hook turns the step into nothing.
 */
#include "richtext/editor/WPLocalize.h"

#include "platform/core/SysUtils.h"

namespace ampwise {

namespace {

std::string ProgramFolderWithSeparator()
{
  std::string folder = ProgramDirectory();
  // The empty test must come before back(), which is undefined on an empty string; an empty folder
  // becomes "/", and "/opt/app" becomes "/opt/app/".
  if (folder.empty() || folder.back() != '/')
    folder += '/';
  return folder;
}

}  // namespace

TWPLangFormProc WPLangLoadForm;
TWPLangFormProc WPLangSaveForm;
bool WPLocalizeLoadForms = false;
bool WPLocalizeSaveForms = false;
std::string WPProgramLoadPath = ProgramFolderWithSeparator();
std::string WPProgramSavePath = ProgramFolderWithSeparator();
AnsiString WPLocalizeLanguage = "EN";
AnsiString WPProgramRegistryPath = "Software\\Pexaro\\WPShared";

std::function<bool(const AnsiString& key, TStrings& strings)> WPLangLoadStrings;
std::function<bool(const AnsiString& key, TStrings& strings)> WPLangSaveStrings;
std::function<void(const AnsiString& key, TPersistent& object)> WPLocalLoadObjectStrings;
std::function<void(const AnsiString& key, TPersistent& object)> WPLocalSaveObjectStrings;
std::function<bool(TStream& source, TStream& destination, bool forward)> WPCompressData;
std::function<bool(TStream& source, TStream& destination, bool forward)> WPEncryptData;
std::function<bool(const AnsiString& name, TGraphic& graphic)> WP_UpdateBitmap;
std::function<bool(const AnsiString& name, TGraphic& graphic)> WP_SaveBitmap;
std::function<bool(const AnsiString& name, TGraphic& graphic)> WP_LoadBitmap;
std::function<AnsiString()> WP_GetImageFilter;

TWPLocalizeForm::TWPLocalizeForm(TComponent* owner) : TForm(owner) {}

void TWPLocalizeForm::DoCreate()
{
  // The base call comes first, so an OnCreate handler can still set the names or the opt-out that
  // the loading below reads.
  TForm::DoCreate();
  if (WPLocalizeLoadForms && !FDontLoadStrings)
    LoadLocStrings();
}

void TWPLocalizeForm::DoDestroy()
{
  TForm::DoDestroy();
  if (WPLocalizeSaveForms && !FDontSaveStrings)
    SaveLocStrings();
}

void TWPLocalizeForm::LoadLocStrings()
{
  if (WPLangLoadForm)
    WPLangLoadForm(LocStringName(), *this, true, true, true);
}

void TWPLocalizeForm::SaveLocStrings()
{
  if (WPLangSaveForm)
    WPLangSaveForm(LocStringName(), *this, true, true, true);
}

AnsiString TWPLocalizeForm::LocStringName() const
{
  AnsiString result;
  if (!FLocGroupName.empty())
    result = FLocGroupName + "/";
  return result + (FLocName.empty() ? Name() : FLocName);
}

}  // namespace ampwise
