// The modeless find and replace dialogs: components that keep the search text and options and report
// the user's choices through events, with their window made by the find-dialog service (Qt's, or a
// scripted double in tests).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/core/AnsiString.h"
#include "platform/core/Classes.h"
#include "platform/core/Sets.h"
#include "platform/graphics/Graphics.h"

class QWidget;

namespace ampwise {

enum TFindOption : uint8_t {
  frDown,
  frFindNext,
  frHideMatchCase,
  frHideWholeWord,
  frHideUpDown,
  frMatchCase,
  frDisableMatchCase,
  frDisableUpDown,
  frDisableWholeWord,
  frReplace,
  frReplaceAll,
  frWholeWord,
  frShowHelp
};
using TFindOptions = TSet<TFindOption, uint16_t>;

class TFindDialog;

// The window of a shown dialog. It reads the dialog's texts and options when shown and reports the
// user's actions back through the dialog's User* operations.
class IFindDialogWindow {
public:
  virtual ~IFindDialogWindow() = default;
  // Shows the window (again) with the dialog's current texts and options, in front.
  virtual void Show() = 0;
  // Hides the window without reporting anything.
  virtual void Hide() = 0;
  virtual bool Visible() const = 0;
  // The window's widget, the owner of message boxes about it; nil when it has none.
  virtual QWidget* Widget() const { return nullptr; }
};

class IFindDialogService {
public:
  virtual ~IFindDialogService() = default;
  // A window for `dialog` (which outlives it).
  virtual std::unique_ptr<IFindDialogWindow> CreateWindow(TFindDialog& dialog) = 0;
};

// The current service: the one set, else Qt's. The setter returns the previous one (nullptr for
// Qt's); nullptr reinstates Qt's. Not owned.
IFindDialogService& FindDialogService();
IFindDialogService* SetFindDialogService(IFindDialogService* service);
IFindDialogService& QtFindDialogService();

class TFindDialog : public TComponent {
public:
  explicit TFindDialog(TComponent* owner);
  ~TFindDialog() override;
  AnsiString ClassName() const override { return "TFindDialog"; }

  // The window's title: "Find" ("Replace" for the replace dialog).
  virtual AnsiString Title() const { return "Find"; }
  virtual bool IsReplaceDialog() const { return false; }

  // Shows the window (made on first use) or brings it to the front; always true (modeless).
  bool Execute();
  // Hides the window; OnClose fires when it was showing.
  void CloseDialog();
  bool Visible() const;
  // The shown window's widget (nil when there is none), for message boxes owned by the dialog.
  QWidget* Widget() const;

  // What the user did in the window. Each takes the texts and options the window shows and fires
  // the event; frFindNext, frReplace and frReplaceAll are set for the action and cleared otherwise.
  void UserFind(const AnsiString& findText, TFindOptions options);
  // The user closed the window (Cancel, Escape, the title bar): hidden, then OnClose.
  void UserClose();

  AnsiString FindText;
  TFindOptions Options{frDown};
  TNotifyEvent OnFind;
  TNotifyEvent OnClose;

protected:
  // Keeps the action flag of `action` (or none) and the user's other options.
  void TakeOptions(TFindOptions options, TFindOptions action);

private:
  std::unique_ptr<IFindDialogWindow> FWindow;
  IFindDialogService* FWindowService = nullptr;  // the service that made FWindow
};

class TReplaceDialog : public TFindDialog {
public:
  explicit TReplaceDialog(TComponent* owner) : TFindDialog(owner) {}
  AnsiString ClassName() const override { return "TReplaceDialog"; }
  AnsiString Title() const override { return "Replace"; }
  bool IsReplaceDialog() const override { return true; }

  // The user pressed Replace (`all` false) or Replace All: the texts and options are taken and
  // OnReplace fires.
  void UserReplace(const AnsiString& findText, const AnsiString& replaceText, TFindOptions options, bool all);

  AnsiString ReplaceText;
  TNotifyEvent OnReplace;
};

// Scripted double: installs itself while alive; its windows show nothing and record what they
// showed. Tests act as the user through the dialog's User* operations or the helpers here.
class TScriptedFindDialogs : public IFindDialogService {
public:
  // One showing of a window: its title and what the dialog held at that moment.
  struct Record {
    AnsiString Title;
    AnsiString FindText;
    AnsiString ReplaceText;
    TFindOptions Options;
  };

  TScriptedFindDialogs();
  ~TScriptedFindDialogs() override;
  TScriptedFindDialogs(const TScriptedFindDialogs&) = delete;
  TScriptedFindDialogs& operator=(const TScriptedFindDialogs&) = delete;

  const std::vector<Record>& Shown() const { return FShown; }
  int HideCount() const { return FHideCount; }

  std::unique_ptr<IFindDialogWindow> CreateWindow(TFindDialog& dialog) override;

private:
  class Window;
  IFindDialogService* FPrevious;
  std::vector<Window*> FWindows;  // alive; told when the double goes
  std::vector<Record> FShown;
  int FHideCount = 0;
};

}  // namespace ampwise
