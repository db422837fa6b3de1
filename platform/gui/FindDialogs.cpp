/*
 * Keeps the texts and options of a find or replace dialog in step with a window made by a
 * replaceable service. Execute gets the window from the current service and shows it, which copies
 * the dialog's fields into it. A button click goes the other way: Report gathers the widgets'
 * state and passes it to UserFind or UserReplace, which store it in the dialog and then fire the
 * event. Each window holds a reference to its dialog, so the dialog must outlive it. The scripted
 * double takes the service's place while it lives and notes what would have been shown.
 */
#include "platform/gui/FindDialogs.h"

#include <QCheckBox>
#include <QDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "platform/gui/Application.h"
#include "platform/gui/WidgetBridge.h"

namespace ampwise {

namespace {

// The window of Qt: the texts with their labels, the two options, the direction (find dialog
// only) and the buttons, every one with its Alt accelerator. Tab goes from the find text to the
// replace text.
class TQtFindWindow : public IFindDialogWindow {
public:
  // Builds the widgets without any values: Show fills them in from the dialog, on the first
  // showing and on later ones.
  explicit TQtFindWindow(TFindDialog& dialog) : FDialog(dialog)
  {
    // The window has no Qt parent, so this pointer alone owns it and, through it, the widgets
    // below.
    FWindow = std::make_unique<QDialog>(nullptr);
    FWindow->setWindowTitle(ToQString(dialog.Title()));
    FWindow->setModal(false);
    const bool replace = dialog.IsReplaceDialog();

    auto* grid = new QGridLayout;
    // Widgets are made without a parent here. They get one when the layouts that hold them end up
    // in the layout installed on FWindow.
    FFindText = new QLineEdit;
    auto* findLabel = new QLabel(QStringLiteral("Fi&nd what:"));
    findLabel->setBuddy(FFindText);
    grid->addWidget(findLabel, 0, 0);
    grid->addWidget(FFindText, 0, 1);
    if (replace) {
      FReplaceText = new QLineEdit;
      auto* replaceLabel = new QLabel(QStringLiteral("Re&place with:"));
      replaceLabel->setBuddy(FReplaceText);
      grid->addWidget(replaceLabel, 1, 0);
      grid->addWidget(FReplaceText, 1, 1);
    }
    FWholeWord = new QCheckBox(QStringLiteral("Match &whole word only"));
    FMatchCase = new QCheckBox(QStringLiteral("Match &case"));
    auto* left = new QVBoxLayout;
    left->addLayout(grid);
    auto* optionsRow = new QHBoxLayout;
    auto* checks = new QVBoxLayout;
    checks->addWidget(FWholeWord);
    checks->addWidget(FMatchCase);
    optionsRow->addLayout(checks);
    // A replace dialog gets no direction group, so FUp and FDown stay null there. Show and Report
    // test FDown before they touch either.
    if (!replace) {
      auto* direction = new QGroupBox(QStringLiteral("Direction"));
      // Giving the row to the group box makes the box the parent of both radio buttons. That makes
      // them exclude each other, and Show reaches the box through FUp->parentWidget().
      auto* row = new QHBoxLayout(direction);
      FUp = new QRadioButton(QStringLiteral("&Up"));
      FDown = new QRadioButton(QStringLiteral("&Down"));
      row->addWidget(FUp);
      row->addWidget(FDown);
      optionsRow->addWidget(direction);
    }
    left->addLayout(optionsRow);
    left->addStretch();

    auto* buttons = new QVBoxLayout;
    auto* findNext = new QPushButton(QStringLiteral("&Find Next"));
    // Enter in a text field then acts as a click on Find Next.
    findNext->setDefault(true);
    buttons->addWidget(findNext);
    QObject::connect(findNext, &QPushButton::clicked, [this] { Guarded([this] { Report(Action::Find); }); });
    if (replace) {
      auto* one = new QPushButton(QStringLiteral("&Replace"));
      auto* all = new QPushButton(QStringLiteral("Replace &All"));
      buttons->addWidget(one);
      buttons->addWidget(all);
      QObject::connect(one, &QPushButton::clicked, [this] { Guarded([this] { Report(Action::Replace); }); });
      QObject::connect(all, &QPushButton::clicked, [this] { Guarded([this] { Report(Action::ReplaceAll); }); });
    }
    auto* cancel = new QPushButton(QStringLiteral("Cancel"));
    buttons->addWidget(cancel);
    buttons->addStretch();
    // Cancel goes through reject, as Escape and the title bar's close button do in a QDialog, so
    // the one connection to rejected below serves all three. A plain hide() does not emit
    // rejected, so CloseDialog does not come back here through UserClose.
    QObject::connect(cancel, &QPushButton::clicked, FWindow.get(), &QDialog::reject);
    QObject::connect(FWindow.get(), &QDialog::rejected, [this] { Guarded([this] { FDialog.UserClose(); }); });

    auto* layout = new QHBoxLayout(FWindow.get());
    // The stretch of 1 gives extra width to the text side, while the button column keeps its own.
    layout->addLayout(left, 1);
    layout->addLayout(buttons);
    if (FReplaceText)
      QWidget::setTabOrder(FFindText, FReplaceText);
  }

  // Refills every field from the dialog even when the window is already open, so text typed but
  // not yet sent by a button is replaced by the dialog's FindText.
  void Show() override
  {
    const TFindOptions options = FDialog.Options;
    FFindText->setText(ToQString(FDialog.FindText));
    if (FReplaceText)
      FReplaceText->setText(ToQString(static_cast<TReplaceDialog&>(FDialog).ReplaceText));
    FWholeWord->setChecked(options.Contains(frWholeWord));
    FMatchCase->setChecked(options.Contains(frMatchCase));
    FWholeWord->setVisible(!options.Contains(frHideWholeWord));
    FMatchCase->setVisible(!options.Contains(frHideMatchCase));
    FWholeWord->setEnabled(!options.Contains(frDisableWholeWord));
    FMatchCase->setEnabled(!options.Contains(frDisableMatchCase));
    if (FDown) {
      // Qt does not let the checked button of an exclusive pair be unchecked directly. Without
      // frDown, the first call may leave Down checked, and it is checking Up that switches the
      // pair over.
      FDown->setChecked(options.Contains(frDown));
      FUp->setChecked(!options.Contains(frDown));
      // Acts on the whole group box, so its frame and title go along with the buttons.
      FUp->parentWidget()->setVisible(!options.Contains(frHideUpDown));
      FUp->parentWidget()->setEnabled(!options.Contains(frDisableUpDown));
    }
    FWindow->show();
    FWindow->raise();
    FWindow->activateWindow();
    FFindText->setFocus();
    // Selecting the old text lets the user type a new one over it at once.
    FFindText->selectAll();
  }

  void Hide() override { FWindow->hide(); }
  bool Visible() const override { return FWindow->isVisible(); }
  QWidget* Widget() const override { return FWindow.get(); }

private:
  enum class Action { Find, Replace, ReplaceAll };

  // Starts from the dialog's own options and overwrites just those that have a widget, so the hide
  // and disable flags survive. In a replace dialog frDown keeps its value too, since no button
  // stands for it.
  void Report(Action action)
  {
    TFindOptions options = FDialog.Options;
    auto set = [&options](TFindOption option, bool on) {
      if (on)
        options.Include(option);
      else
        options.Exclude(option);
    };
    set(frWholeWord, FWholeWord->isChecked());
    set(frMatchCase, FMatchCase->isChecked());
    if (FDown)
      set(frDown, FDown->isChecked());
    const AnsiString findText = FromQString(DropUnfitting(FFindText->text()));
    if (action == Action::Find) {
      FDialog.UserFind(findText, options);
      return;
    }
    // The cast and FReplaceText hold because the buttons that lead here are made only when
    // IsReplaceDialog() was true.
    static_cast<TReplaceDialog&>(FDialog).UserReplace(findText, FromQString(DropUnfitting(FReplaceText->text())),
                                                     options, action == Action::ReplaceAll);
  }

  TFindDialog& FDialog;
  std::unique_ptr<QDialog> FWindow;
  // These point into FWindow's widget tree and are not owned here. FReplaceText is null in a find
  // dialog, FUp and FDown in a replace dialog.
  QLineEdit* FFindText = nullptr;
  QLineEdit* FReplaceText = nullptr;
  QCheckBox* FWholeWord = nullptr;
  QCheckBox* FMatchCase = nullptr;
  QRadioButton* FUp = nullptr;
  QRadioButton* FDown = nullptr;
};

class TQtFindDialogs : public IFindDialogService {
public:
  std::unique_ptr<IFindDialogWindow> CreateWindow(TFindDialog& dialog) override
  {
    return std::make_unique<TQtFindWindow>(dialog);
  }
};

// Null stands for Qt's service. The pointer is not owned, so whoever sets a service must take it
// back before destroying it.
IFindDialogService* Current = nullptr;

}  // namespace

IFindDialogService& QtFindDialogService()
{
  static TQtFindDialogs service;
  return service;
}

IFindDialogService& FindDialogService() { return Current ? *Current : QtFindDialogService(); }

IFindDialogService* SetFindDialogService(IFindDialogService* service)
{
  IFindDialogService* previous = Current;
  Current = service;
  return previous;
}

// ---------------------------------------------------------------------------------------------
// TFindDialog, TReplaceDialog

TFindDialog::TFindDialog(TComponent* owner) : TComponent(owner) {}

// The window refers to this dialog, so it goes first, while the dialog's texts and events still
// exist.
TFindDialog::~TFindDialog() { FWindow.reset(); }

bool TFindDialog::Execute()
{
  // A window of a service that was replaced since (a test double gone) is made anew.
  IFindDialogService& service = FindDialogService();
  // FWindowService is only compared, not followed, because the service it names may already be
  // destroyed.
  if (!FWindow || FWindowService != &service) {
    // Drops the old window before the new one is made. The assignment alone would have both alive
    // for a moment.
    FWindow.reset();
    FWindow = service.CreateWindow(*this);
    FWindowService = &service;
  }
  FWindow->Show();
  return true;
}

// A dialog that isn't showing fires nothing, so a second call in a row has no effect. The window
// is hidden before OnClose, and the handler sees Visible() as false.
void TFindDialog::CloseDialog()
{
  if (!FWindow || !FWindow->Visible())
    return;
  FWindow->Hide();
  if (OnClose)
    OnClose(this);
}

bool TFindDialog::Visible() const { return FWindow && FWindow->Visible(); }

QWidget* TFindDialog::Widget() const { return FWindow ? FWindow->Widget() : nullptr; }

// Exactly the flags of `action` remain from the three action flags. For example, {frDown,
// frFindNext, frMatchCase} with the action {frReplace} becomes {frDown, frMatchCase, frReplace}.
void TFindDialog::TakeOptions(TFindOptions options, TFindOptions action)
{
  options -= TFindOptions{frFindNext, frReplace, frReplaceAll};
  Options = options + action;
}

void TFindDialog::UserFind(const AnsiString& findText, TFindOptions options)
{
  // Stored before the event, because the handler receives just the dialog and reads the text and
  // options from it.
  FindText = findText;
  TakeOptions(options, {frFindNext});
  if (OnFind)
    OnFind(this);
}

void TFindDialog::UserClose()
{
  // Qt's window is already hidden when rejected arrives. For a scripted window this call does the
  // hiding and is counted.
  if (FWindow)
    FWindow->Hide();
  // Clears the flag of the last action, so OnClose doesn't see a stale frFindNext or frReplace.
  TakeOptions(Options, {});
  if (OnClose)
    OnClose(this);
}

void TReplaceDialog::UserReplace(const AnsiString& findText, const AnsiString& replaceText, TFindOptions options,
                                 bool all)
{
  FindText = findText;
  ReplaceText = replaceText;
  // Both buttons share OnReplace, and the handler tells them apart by frReplaceAll or frReplace.
  TakeOptions(options, {all ? frReplaceAll : frReplace});
  if (OnReplace)
    OnReplace(this);
}

// ---------------------------------------------------------------------------------------------
// The scripted double

class TScriptedFindDialogs::Window : public IFindDialogWindow {
public:
  Window(TScriptedFindDialogs& owner, TFindDialog& dialog) : FOwner(&owner), FDialog(dialog)
  {
    // Registers with the double, whose destructor must be able to reach windows that dialogs still
    // own.
    owner.FWindows.push_back(this);
  }
  ~Window() override
  {
    if (FOwner)
      std::erase(FOwner->FWindows, this);
  }
  void Orphan() { FOwner = nullptr; }

  void Show() override
  {
    Record record{FDialog.Title(), FDialog.FindText, {}, FDialog.Options};
    if (FDialog.IsReplaceDialog())
      record.ReplaceText = static_cast<TReplaceDialog&>(FDialog).ReplaceText;
    if (FOwner)
      FOwner->FShown.push_back(record);
    FVisible = true;
  }
  void Hide() override
  {
    // Hiding a hidden window doesn't count, so two Hide calls after one Show add 1.
    if (FVisible && FOwner)
      ++FOwner->FHideCount;
    FVisible = false;
  }
  bool Visible() const override { return FVisible; }

private:
  TScriptedFindDialogs* FOwner;  // nil once the double is gone
  TFindDialog& FDialog;
  bool FVisible = false;
};

TScriptedFindDialogs::TScriptedFindDialogs() : FPrevious(SetFindDialogService(this)) {}

TScriptedFindDialogs::~TScriptedFindDialogs()
{
  // The windows belong to their dialogs and may live longer than the double. Cut loose, they still
  // track visibility but record nothing.
  for (Window* window : FWindows)
    window->Orphan();
  // Puts back the service found at construction, so nested doubles must be destroyed in reverse
  // order of their making.
  SetFindDialogService(FPrevious);
}

std::unique_ptr<IFindDialogWindow> TScriptedFindDialogs::CreateWindow(TFindDialog& dialog)
{
  return std::make_unique<Window>(*this, dialog);
}

}  // namespace ampwise
