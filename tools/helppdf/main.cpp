// Build-time tool: turns the help page (HTML) into the PDF that the Help command opens.
// Usage: helppdf INPUT.html OUTPUT.pdf
#include <QFile>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QTextDocument>

#include <cstdio>

int main(int argc, char** argv)
{
  if (argc != 3) {
    std::fputs("usage: helppdf INPUT.html OUTPUT.pdf\n", stderr);
    return 2;
  }
  // Text layout needs Qt's font system, which exists only once a QGuiApplication does, so this
  // comes before the document.
  QGuiApplication application(argc, argv);
  QFile input(QFile::decodeName(argv[1]));
  if (!input.open(QIODevice::ReadOnly)) {
    std::fprintf(stderr, "helppdf: cannot read %s\n", argv[1]);
    return 1;
  }
  QTextDocument document;
  // The bytes are decoded as UTF-8 whatever charset the page itself declares.
  document.setHtml(QString::fromUtf8(input.readAll()));

  const QString output = QFile::decodeName(argv[2]);
  {
    // The inner scope destroys the writer, and so finishes the file, before its size is checked.
    QPdfWriter writer(output);
    writer.setTitle(QStringLiteral("Ampwise"));
    writer.setCreator(QStringLiteral("Ampwise"));
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(20, 20, 20, 20), QPageLayout::Millimeter);
    document.print(&writer);
  }
  // print() returns no status; size() is 0 for a missing file as well as an empty one.
  if (QFile(output).size() == 0) {
    std::fprintf(stderr, "helppdf: nothing was written to %s\n", argv[2]);
    return 1;
  }
  return 0;
}
