/*
 * Routes requests for a line of text to whichever service is current, starting with one that
 * cancels every query. The setter swaps a plain pointer and takes no ownership, so an installed
 * service must outlive its time as the current one. The Qt service asks through a modal dialog;
 * the scripted one installs itself on construction and puts its predecessor back on destruction,
 * so nested scripted services must go in reverse order.
 */
#include "platform/gui/InputQuery.h"

#include <QApplication>
#include <QInputDialog>

#include "platform/gui/WidgetBridge.h"

namespace ampwise {

namespace {

class TCancellingInputQuery : public IInputQueryService {
public:
  bool InputQuery(const AnsiString&, const AnsiString&, AnsiString&) override { return false; }
};

class TQtInputQuery : public IInputQueryService {
public:
  bool InputQuery(const AnsiString& caption, const AnsiString& prompt, AnsiString& value) override
  {
    QInputDialog dialog(QApplication::activeWindow());
    dialog.setWindowTitle(ToQString(caption));
    dialog.setLabelText(ToQString(prompt));
    dialog.setTextValue(ToQString(value));
    dialog.setWindowModality(Qt::ApplicationModal);
    if (dialog.exec() != QDialog::Accepted)
      return false;
    // Typed characters pass DropUnfitting before the conversion to AnsiString; a cancelled dialog
    // never gets here, so `value` stays untouched.
    value = FromQString(DropUnfitting(dialog.textValue()));
    return true;
  }
};

TCancellingInputQuery Cancelling;
IInputQueryService* Current = &Cancelling;

}  // namespace

IInputQueryService& InputQueryService() { return *Current; }

IInputQueryService* SetInputQueryService(IInputQueryService* service)
{
  IInputQueryService* previous = Current == &Cancelling ? nullptr : Current;
  Current = service ? service : &Cancelling;
  return previous;
}

IInputQueryService& QtInputQueryService()
{
  static TQtInputQuery service;
  return service;
}

TScriptedInputQuery::TScriptedInputQuery() : FPrevious(SetInputQueryService(this)) {}

TScriptedInputQuery::~TScriptedInputQuery() { SetInputQueryService(FPrevious); }

bool TScriptedInputQuery::InputQuery(const AnsiString& caption, const AnsiString& prompt, AnsiString& value)
{
  // Recorded before a reply is looked for, so cancelled queries show up too, with the value as it
  // was offered.
  FShown.push_back({caption, prompt, value});
  if (FReplies.empty())
    return false;
  std::optional<AnsiString> reply = FReplies.front();
  FReplies.pop_front();
  if (!reply)
    return false;
  value = *reply;
  return true;
}

}  // namespace ampwise
