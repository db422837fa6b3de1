// A document with a table and a picture shown in a real window (run by xvfb-pictures.sh on a
// virtual X server): the rich-text component loads RTF_FILE, xwd takes a dump of the X screen once
// the window is painted, and the component saves the document again. Written into FOLDER:
//   shot.xwd    the screen;
//   boxes.txt   per table cell "cell TEXT LEFT TOP RIGHT BOTTOM", its first line's text area, and
//               "picture LEFT TOP RIGHT BOTTOM" per picture, in screen pixels (right and bottom
//               excluded);
//   saved.rtf   the document saved by SaveToFile.
// Answers 0 when every step ran.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <QWidget>
#include <cstdio>
#include <string>

#include "platform/gui/Application.h"
#include "platform/gui/Forms.h"
#include "richtext/editor/WPRich.h"
#include "richtext/model/WPPicture.h"

namespace ampwise::test {

namespace {

void Settle(int milliseconds)
{
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < milliseconds) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(5);
  }
}

std::string Box(const QWidget* widget, const TPoint& origin, int left, int top, int right, int bottom)
{
  const QPoint a = widget->mapToGlobal(QPoint(origin.X + left, origin.Y + top));
  const QPoint b = widget->mapToGlobal(QPoint(origin.X + right, origin.Y + bottom));
  return std::to_string(a.x()) + " " + std::to_string(a.y()) + " " + std::to_string(b.x()) + " " +
         std::to_string(b.y()) + "\n";
}

}  // namespace

int RunXvfbPictures(int argc, char** argv)
{
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s --xvfb-pictures RTF_FILE FOLDER\n", argv[0]);
    return 2;
  }
  const AnsiString source = argv[2];
  const std::string folder = argv[3];
  TApplication application(argc, argv);

  TForm* form = application.CreateForm<TForm>();
  form->SetCaptionUtf8("ampwise-pictures");
  form->SetBounds(0, 0, 900, 700);
  auto* rich = new TWPRichText(form);
  rich->SetParent(form);
  rich->SetAlign(alClient);
  form->Show();
  Settle(300);
  rich->LoadFromFileWithClear(source);
  if (rich->GetLastError() != ecOK) {
    std::fprintf(stderr, "%s was not loaded (%d)\n", source.c_str(), static_cast<int>(rich->GetLastError()));
    return 1;
  }
  rich->Invalidate();
  Settle(1500);

  // What the painter placed: each cell's first line between its borders, each picture's bounds.
  TWPRTFTextInput& e = *rich->Engine();
  const QWidget* widget = rich->Widget();
  const TPoint origin = rich->ClientOffset();
  std::string boxes;
  for (TParagraph* par = e.FirstPar(); par; par = par->Next) {
    if (!par->Prop.Contains(paprIsTable) || !par->FirstLine)
      continue;
    std::string text;
    for (TLine* line = par->FirstLine; line; line = line->Next)
      text.append(line->Chars, static_cast<size_t>(line->Length));
    const int xOff = -e.LeftOffset;
    boxes += "cell " + (text.empty() ? std::string("-") : text) + " " +
             Box(widget, origin, e.TwipToScreen(xOff + e.ParBorderLeft(par, true)),
                 e.TwipToScreen(par->FirstLine->Top - e.TopOffset),
                 e.TwipToScreen(xOff + e.ParBorderRight(par, true)),
                 e.TwipToScreen(par->FirstLine->Top + par->FirstLine->Height - e.TopOffset));
  }
  for (int i = 0; i < rich->TextObjects()->Count(); ++i)
    if (auto* picture = dynamic_cast<TWPOPicture*>(rich->TextObjects()->GetTextObject(i))) {
      e.ObjectBoundScreen(picture);
      const TRect r = picture->Bounds;
      boxes += "picture " + Box(widget, origin, r.Left, r.Top, r.Right, r.Bottom);
    }
  QFile boxesFile(QString::fromStdString(folder + "/boxes.txt"));
  if (!boxesFile.open(QIODevice::WriteOnly) || boxesFile.write(boxes.data(), qint64(boxes.size())) < 0)
    return 1;
  boxesFile.close();

  // The X server's own pixels, read by another program while this one keeps answering.
  QProcess xwd;
  xwd.start("timeout", {"30", "xwd", "-root", "-silent", "-out", QString::fromStdString(folder + "/shot.xwd")});
  QElapsedTimer timer;
  timer.start();
  while (xwd.state() != QProcess::NotRunning && timer.elapsed() < 35000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    xwd.waitForFinished(10);
  }
  if (xwd.exitStatus() != QProcess::NormalExit || xwd.exitCode() != 0) {
    std::fprintf(stderr, "xwd failed: %s\n", xwd.readAllStandardError().constData());
    return 1;
  }

  rich->SaveToFile(AnsiString(folder + "/saved.rtf"));
  if (rich->GetLastError() != ecOK) {
    std::fprintf(stderr, "saving failed (%d)\n", static_cast<int>(rich->GetLastError()));
    return 1;
  }
  return 0;
}

}  // namespace ampwise::test
