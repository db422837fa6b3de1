// TOpenDialog and TSaveDialog: the file dialogs as components, shown through the file-dialog service.
#pragma once

#include <string>

#include "platform/core/Classes.h"
#include "platform/gui/Services.h"

namespace ampwise {

class TOpenDialog : public TComponent {
public:
  explicit TOpenDialog(TComponent* owner);
  AnsiString ClassName() const override { return "TOpenDialog"; }

  // "Description|pattern|Description|pattern"; several patterns of one entry are separated by ";".
  const AnsiString& Filter() const { return FFilter; }
  void SetFilter(const AnsiString& value) { FFilter = value; }
  int FilterIndex() const { return FFilterIndex; }
  void SetFilterIndex(int value) { FFilterIndex = value; }
  // Paths are native bytes.
  const std::string& InitialDir() const { return FInitialDir; }
  void SetInitialDir(const std::string& value) { FInitialDir = value; }
  const std::string& FileName() const { return FFileName; }
  void SetFileName(const std::string& value) { FFileName = value; }
  const AnsiString& DefaultExt() const { return FDefaultExt; }
  void SetDefaultExt(const AnsiString& value) { FDefaultExt = value; }
  const AnsiString& Title() const { return FTitle; }
  void SetTitle(const AnsiString& value) { FTitle = value; }
  TOpenOptions Options() const { return FOptions; }
  void SetOptions(TOpenOptions value) { FOptions = value; }

  // Shows the dialog; true with FileName (and FilterIndex) set when the user chose a file. A save
  // dialog settles the name and the entry as ChooseSaveName does.
  virtual bool Execute();

  // The process-wide switch that makes a dialog without an initial directory start in the
  // current directory (off at start).
  static void SetStartInCurrentDirectory(bool value);
  static bool StartInCurrentDirectory();

protected:
  TFileDialogRequest::TKind FKind = TFileDialogRequest::fdOpen;

private:
  AnsiString FFilter;
  int FFilterIndex = 1;
  std::string FInitialDir;
  std::string FFileName;
  AnsiString FDefaultExt;
  AnsiString FTitle;
  TOpenOptions FOptions = ofHideReadOnly | ofEnableSizing;
};

// The extension a save dialog gives a typed name that has none: that of the chosen filter entry
// (1-based `filterIndex`) when its first pattern is a plain "*.ext", else `defaultExt`; may be empty.
AnsiString DefaultExtensionFor(const AnsiString& filter, int filterIndex, const AnsiString& defaultExt);
// `path` with "." and `extension` appended when its last component holds no "." and `extension` is
// not empty; else `path` unchanged.
std::string WithDefaultExtension(const std::string& path, const AnsiString& extension);
// The first entry (1-based) of `filter` with a plain pattern "*.ext" whose ext is the extension of
// `path`'s last component, compared without case; 0 when the name has none or no entry lists it.
int FilterIndexOfExtension(const AnsiString& filter, const std::string& path);

// The file a save dialog hands back and the filter entry it stands for.
struct TSaveChoice {
  std::string FileName;
  int FilterIndex = 0;
};
// What a save dialog makes of a chosen name and entry: a name whose extension another entry lists
// (and the chosen one does not) keeps its name and takes that entry; a name without an extension
// gets the chosen entry's (DefaultExtensionFor); any other name stays with the chosen entry.
TSaveChoice ChooseSaveName(const AnsiString& filter, int filterIndex, const std::string& path,
                           const AnsiString& defaultExt);

class TSaveDialog : public TOpenDialog {
public:
  explicit TSaveDialog(TComponent* owner);
  AnsiString ClassName() const override { return "TSaveDialog"; }
};

}  // namespace ampwise
