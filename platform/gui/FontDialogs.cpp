/*
 * Lets a caller have a font chosen through a replaceable service. Until another is set, the
 * current service just cancels. Qt's version turns the request's font into a QFont, runs a modal
 * dialog and writes the choice back only on acceptance. The scripted double records each request
 * that has a font and takes its answer from a queue.
 */
#include "platform/gui/FontDialogs.h"

#include <QApplication>
#include <QFont>
#include <QFontDialog>

#include "platform/gui/WidgetBridge.h"

namespace ampwise {

namespace {

class TCancellingFontDialog : public IFontDialogService {
public:
  bool Execute(TFontDialogRequest&) override { return false; }
};

// Qt offers one font list for screen and printer (both come from the font service), so
// PrinterFonts changes nothing. The colour is not part of Qt's dialog and stays.
class TQtFontDialog : public IFontDialogService {
public:
  bool Execute(TFontDialogRequest& request) override
  {
    TFont* font = request.Font;
    if (!font)
      return false;
    QFont start;
    // With no face given, `start` keeps Qt's default family, as the dialog has to begin with some
    // font.
    if (!request.NoFaceSelection && !font->Name().empty() && font->Name() != " ")
      start.setFamily(ToQString(font->Name()));
    if (!request.NoSizeSelection && font->Size() > 0)
      start.setPointSize(font->Size());
    start.setBold(font->Style() & fsBold);
    start.setItalic(font->Style() & fsItalic);
    start.setUnderline(font->Style() & fsUnderline);
    start.setStrikeOut(font->Style() & fsStrikeOut);
    QFontDialog dialog(start, QApplication::activeWindow());
    dialog.setWindowModality(Qt::ApplicationModal);
    if (dialog.exec() != QDialog::Accepted)
      return false;
    const QFont chosen = dialog.selectedFont();
    font->SetName(FromQString(DropUnfitting(chosen.family())));
    // Qt gives -1 for a font sized in pixels, and the old size then stays.
    if (chosen.pointSize() > 0)
      font->SetSize(chosen.pointSize());
    TFontStyles style = 0;
    if (chosen.bold())
      style |= fsBold;
    if (chosen.italic())
      style |= fsItalic;
    if (chosen.underline())
      style |= fsUnderline;
    if (chosen.strikeOut())
      style |= fsStrikeOut;
    font->SetStyle(style);
    return true;
  }
};

TCancellingFontDialog Cancelling;
IFontDialogService* Current = &Cancelling;

}  // namespace

IFontDialogService& FontDialogService() { return *Current; }

IFontDialogService* SetFontDialogService(IFontDialogService* service)
{
  IFontDialogService* previous = Current == &Cancelling ? nullptr : Current;
  Current = service ? service : &Cancelling;
  return previous;
}

IFontDialogService& QtFontDialogService()
{
  static TQtFontDialog service;
  return service;
}

TScriptedFontDialog::TScriptedFontDialog() : FPrevious(SetFontDialogService(this)) {}

TScriptedFontDialog::~TScriptedFontDialog() { SetFontDialogService(FPrevious); }

bool TScriptedFontDialog::Execute(TFontDialogRequest& request)
{
  TFont* font = request.Font;
  // Recorded before the reply changes the font, so the record holds what the dialog started with.
  if (font)
    FShown.push_back({font->Name(), font->Size(), font->Style(), font->Color(), request.PrinterFonts,
                      request.NoFaceSelection, request.NoSizeSelection});
  if (FReplies.empty())
    return false;
  // Taken off the queue before it runs, so a dialog opened from within the reply gets the next
  // one.
  std::function<void(TFont&)> reply = std::move(FReplies.front());
  FReplies.pop_front();
  // An empty reply is a queued Cancel. A reply is used up even when the request has no font.
  if (!reply || !font)
    return false;
  reply(*font);
  return true;
}

}  // namespace ampwise
