// Translation hooks of the rich-text library: a form base class that has its texts loaded when it is
// created and saved when it is freed, and the global switches and procedure variables an add-on
// fills. The library itself translates nothing: every hook stays empty and both switches off.
#pragma once

#include <functional>
#include <string>

#include "platform/core/AnsiString.h"
#include "platform/gui/Forms.h"
// The message-table hooks (WPLangLoadString, WPLangSaveString, WPLocalLoadVCLStrings,
// WPLocalSaveVCLStrings) live with the table; this header makes them reachable beside the others.
#include "richtext/model/WPDefs.h"

namespace ampwise {

class TGraphic;
class TStream;
class TStrings;

// A form whose texts an add-on may replace: once created it asks WPLangLoadForm to load them (when
// WPLocalizeLoadForms is on), and when freed it asks WPLangSaveForm to save them (when
// WPLocalizeSaveForms is on). Create it through CreateComponent or TApplication::CreateForm and free
// it by Free, Release or its owner, or the two steps do not run.
class TWPLocalizeForm : public TForm {
public:
  explicit TWPLocalizeForm(TComponent* owner);
  AnsiString ClassName() const override { return "TWPLocalizeForm"; }

  // Keeps this form out of loading, or of saving, whatever the global switches say.
  bool DontLoadStrings() const { return FDontLoadStrings; }
  void SetDontLoadStrings(bool value) { FDontLoadStrings = value; }
  bool DontSaveStrings() const { return FDontSaveStrings; }
  void SetDontSaveStrings(bool value) { FDontSaveStrings = value; }
  // The name under which the form's texts are kept: LocStringName.
  const AnsiString& LocGroupName() const { return FLocGroupName; }
  void SetLocGroupName(const AnsiString& value) { FLocGroupName = value; }
  const AnsiString& LocName() const { return FLocName; }
  void SetLocName(const AnsiString& value) { FLocName = value; }

  // Calls WPLangLoadForm, when set, with (LocStringName, this form, true, true, true).
  virtual void LoadLocStrings();
  // Calls WPLangSaveForm, when set, likewise.
  virtual void SaveLocStrings();
  // The group name and "/" (only when the group is not empty), then LocName, or the form's Name
  // when LocName is empty: "G/F1", "F1", "G/L", "".
  virtual AnsiString LocStringName() const;

protected:
  // OnCreate, then LoadLocStrings when loading is switched on for this form.
  void DoCreate() override;
  // OnDestroy, then SaveLocStrings when saving is switched on for this form (its controls are
  // still there).
  void DoDestroy() override;

private:
  bool FDontLoadStrings = false;
  bool FDontSaveStrings = false;
  AnsiString FLocGroupName;
  AnsiString FLocName;
};

// (name, form, three switches that this library always passes as true)
using TWPLangFormProc = std::function<void(const AnsiString& name, TForm& form, bool, bool, bool)>;
extern TWPLangFormProc WPLangLoadForm;
extern TWPLangFormProc WPLangSaveForm;

// Whether TWPLocalizeForm loads and saves its texts; false at start.
extern bool WPLocalizeLoadForms;
extern bool WPLocalizeSaveForms;

// Where an add-on reads and writes its text sets: the running program's folder with a trailing
// "/", native bytes, never converted.
extern std::string WPProgramLoadPath;
extern std::string WPProgramSavePath;

// "EN" at start.
extern AnsiString WPLocalizeLanguage;
// A name for an add-on's own settings; nothing in the program reads a registry.
extern AnsiString WPProgramRegistryPath;

// Procedures for add-ons; the program never calls them.
// (key, strings): true when the strings were loaded or saved.
extern std::function<bool(const AnsiString& key, TStrings& strings)> WPLangLoadStrings;
extern std::function<bool(const AnsiString& key, TStrings& strings)> WPLangSaveStrings;
// (key, object): the texts of an object's properties.
extern std::function<void(const AnsiString& key, TPersistent& object)> WPLocalLoadObjectStrings;
extern std::function<void(const AnsiString& key, TPersistent& object)> WPLocalSaveObjectStrings;
// (source, destination, forward): compresses or encrypts (forward) or undoes it; true on success.
extern std::function<bool(TStream& source, TStream& destination, bool forward)> WPCompressData;
extern std::function<bool(TStream& source, TStream& destination, bool forward)> WPEncryptData;
// (name, graphic): true when the add-on handled the picture.
extern std::function<bool(const AnsiString& name, TGraphic& graphic)> WP_UpdateBitmap;
extern std::function<bool(const AnsiString& name, TGraphic& graphic)> WP_SaveBitmap;
extern std::function<bool(const AnsiString& name, TGraphic& graphic)> WP_LoadBitmap;
// The file-dialog filter of the picture formats an add-on reads.
extern std::function<AnsiString()> WP_GetImageFilter;

}  // namespace ampwise
