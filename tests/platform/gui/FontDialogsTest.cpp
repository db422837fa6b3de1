// The font dialog service: the cancelling stand-in, the scripted double, and Qt's dialog giving
// the chosen face, size and styles back in the font.
#include "platform/gui/FontDialogs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontDialog>
#include <QTimer>

namespace ampwise {
namespace {

TEST(FontDialogs, StandInCancelsAndTheDoubleRestoresTheService)
{
  TFont font;
  font.SetName("Arial");
  font.SetSize(12);
  TFontDialogRequest request;
  request.Font = &font;
  IFontDialogService* installed = SetFontDialogService(nullptr);
  EXPECT_FALSE(FontDialogService().Execute(request));
  {
    TScriptedFontDialog dialog;
    EXPECT_EQ(&FontDialogService(), &dialog);
    // Each Answer() queues one function, and one Execute() uses it up by running it on the
    // request's font.
    dialog.Answer([](TFont& f) { f.SetSize(20); });
    request.NoSizeSelection = true;
    EXPECT_TRUE(FontDialogService().Execute(request));
    EXPECT_EQ(font.Size(), 20);
    EXPECT_FALSE(FontDialogService().Execute(request)) << "an empty queue cancels";
    ASSERT_EQ(dialog.Shown().size(), 2u);
    EXPECT_EQ(dialog.Shown()[0].Name, "Arial");
    // The record holds the size from before the answer ran: 12, although the font has 20 by now.
    // The cancelled second call is recorded too, which makes two entries.
    EXPECT_EQ(dialog.Shown()[0].Size, 12);
    EXPECT_TRUE(dialog.Shown()[0].NoSizeSelection);
    request.Font = nullptr;
    dialog.Answer([](TFont&) {});
    EXPECT_FALSE(FontDialogService().Execute(request)) << "no font, nothing to choose";
  }
  request.Font = &font;
  EXPECT_FALSE(FontDialogService().Execute(request));
  SetFontDialogService(installed);
}

TEST(FontDialogs, QtDialogStartsWithTheFontAndGivesTheChoiceBack)
{
  TFont font;
  font.SetName("Courier New");
  font.SetSize(14);
  font.SetStyle(fsItalic);
  TFontDialogRequest request;
  request.Font = &font;
  QFont shown;
  QTimer timer;
  // Execute() blocks in the modal dialog, so the choice has to be prepared beforehand. The timer
  // ticks every 10 ms until the font dialog is the active modal widget, then stops so that it
  // answers once.
  QObject::connect(&timer, &QTimer::timeout, [&] {
    if (auto* dialog = qobject_cast<QFontDialog*>(QApplication::activeModalWidget())) {
      timer.stop();
      shown = dialog->currentFont();
      QFont chosen("DejaVu Sans", 17);
      chosen.setBold(true);
      dialog->setCurrentFont(chosen);
      dialog->accept();
    }
  });
  timer.start(10);
  ASSERT_TRUE(QtFontDialogService().Execute(request));
  EXPECT_EQ(shown.pointSize(), 14);
  EXPECT_TRUE(shown.italic());
  EXPECT_EQ(font.Name(), "DejaVu Sans");
  EXPECT_EQ(font.Size(), 17);
  // Exactly fsBold: the styles are replaced, so the italic the font started with is gone.
  EXPECT_EQ(font.Style(), fsBold);
}

}  // namespace
}  // namespace ampwise
