// Writes the character and locale data of platform/core (TextTables.h) from Qt's own data, so
// that the library gives Qt's results without linking Qt.
//
// usage: coretables OUT.cpp
#include <QChar>
#include <QLocale>
#include <QString>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/core/LocaleTable.h"

namespace {

std::string Hex(char32_t c)
{
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "0x%04X", static_cast<unsigned>(c));
  return buffer;
}

// A C++ string literal of the text's UTF-8 bytes; bytes above ASCII as octal escapes.
std::string Literal(const QString& text)
{
  const QByteArray bytes = text.toUtf8();
  std::string out = "\"";
  for (char ch : bytes) {
    const unsigned char b = static_cast<unsigned char>(ch);
    if (b == '"' || b == '\\') {
      out += '\\';
      out += ch;
    } else if (b < 0x20 || b >= 0x7F) {
      char buffer[8];
      std::snprintf(buffer, sizeof buffer, "\\%03o", b);
      out += buffer;
    } else {
      out += ch;
    }
  }
  return out + "\"";
}

void WritePairs(std::string& out, const char* name, const std::vector<std::pair<char32_t, char32_t>>& pairs)
{
  out += "const TCharPair " + std::string(name) + "[] = {\n";
  for (size_t i = 0; i < pairs.size(); ++i)
    out += std::string(i % 4 == 0 ? "  " : " ") + "{" + Hex(pairs[i].first) + ", " + Hex(pairs[i].second) + "}," +
           (i % 4 == 3 ? "\n" : "");
  out += "\n};\nconst size_t " + std::string(name) + "Count = " + std::to_string(pairs.size()) + ";\n\n";
}

bool IsHangulSyllable(char32_t c)
{
  return c >= 0xAC00 && c < 0xAC00 + 11172;
}

}  // namespace

int main(int argc, char** argv)
{
  if (argc != 2) {
    std::fprintf(stderr, "usage: coretables OUT.cpp\n");
    return 2;
  }
  std::string out =
      "// Written by tools/coretables from Qt " QT_VERSION_STR "'s data; do not edit.\n"
      "#include \"platform/core/TextTables.h\"\n\n"
      "namespace ampwise::text_tables {\n\n";

  std::vector<std::pair<char32_t, char32_t>> folding;
  for (char32_t c = 0; c <= 0x10FFFF; ++c)
    if (QChar::toCaseFolded(c) != c)
      folding.emplace_back(c, QChar::toCaseFolded(c));
  WritePairs(out, "kCaseFolding", folding);

  std::vector<std::pair<char32_t, char32_t>> upper;
  std::vector<std::pair<char32_t, char32_t>> lower;
  for (char32_t c = 0; c <= 0xFFFF; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF)
      continue;
    const QString one(QChar(static_cast<char16_t>(c)));
    const QString up = one.toUpper();
    const QString down = one.toLower();
    if (up.size() == 1 && up != one)
      upper.emplace_back(c, up[0].unicode());
    if (down.size() == 1 && down != one)
      lower.emplace_back(c, down[0].unicode());
  }
  WritePairs(out, "kUpperCase", upper);
  WritePairs(out, "kLowerCase", lower);

  // Hangul syllables are decomposed by rule (TextTables.cpp).
  std::string entries;
  std::string parts;
  size_t partCount = 0;
  size_t entryCount = 0;
  for (char32_t c = 0; c <= 0xFFFF; ++c) {
    if (IsHangulSyllable(c) || QChar::decompositionTag(c) != QChar::Canonical)
      continue;
    const QList<uint> decomposition = QChar::decomposition(c).toUcs4();
    if (decomposition.isEmpty() || decomposition.size() > 4) {
      std::fprintf(stderr, "coretables: U+%04X decomposes into %lld characters\n", static_cast<unsigned>(c),
                   static_cast<long long>(decomposition.size()));
      return 1;
    }
    entries += std::string(entryCount % 4 == 0 ? "  " : " ") + "{" + Hex(c) + ", " + std::to_string(partCount) + ", " + std::to_string(decomposition.size()) + "},";
    entries += ++entryCount % 4 == 0 ? "\n" : "";
    for (uint part : decomposition) {
      parts += std::string(partCount % 8 == 0 ? "  " : " ") + Hex(part) + ",";
      parts += ++partCount % 8 == 0 ? "\n" : "";
    }
  }
  if (partCount > 0xFFFF) {
    std::fprintf(stderr, "coretables: too many decomposition parts\n");
    return 1;
  }
  out += "const TDecomposition kDecompositions[] = {\n" + entries + "\n};\n";
  out += "const size_t kDecompositionCount = " + std::to_string(entryCount) + ";\n";
  out += "const char32_t kDecompositionParts[] = {\n" + parts + "\n};\n\n";

  out += "const TLocaleTexts kLocaleTexts[] = {\n";
  for (const ampwise::TLocaleEntry& entry : ampwise::kLocales) {
    const QLocale q(QString::fromLatin1(entry.Name));
    out += "  {\"" + std::string(entry.Name) + "\",\n   {";
    for (int m = 1; m <= 12; ++m)
      out += Literal(q.standaloneMonthName(m, QLocale::LongFormat)) + (m < 12 ? ", " : "},\n   {");
    for (int m = 1; m <= 12; ++m)
      out += Literal(q.standaloneMonthName(m, QLocale::ShortFormat)) + (m < 12 ? ", " : "},\n   {");
    for (int d = 1; d <= 7; ++d)
      out += Literal(q.standaloneDayName(d, QLocale::LongFormat)) + (d < 7 ? ", " : "},\n   {");
    for (int d = 1; d <= 7; ++d)
      out += Literal(q.standaloneDayName(d, QLocale::ShortFormat)) + (d < 7 ? ", " : "},\n   ");
    out += Literal(q.decimalPoint()) + ", " + Literal(q.groupSeparator()) + ",\n   ";
    out += Literal(q.dateFormat(QLocale::ShortFormat)) + ", " + Literal(q.dateFormat(QLocale::LongFormat)) + ",\n   ";
    out += Literal(q.timeFormat(QLocale::ShortFormat)) + ", " + Literal(q.timeFormat(QLocale::LongFormat)) + ",\n   ";
    out += Literal(q.amText()) + ", " + Literal(q.pmText()) + ",\n   ";
    const QString symbol = q.currencySymbol(QLocale::CurrencySymbol);
    out += Literal(symbol) + ", " + Literal(q.currencySymbol(QLocale::CurrencyIsoCode)) + ",\n   ";
    // Where the symbol stands in an amount, and whether a blank parts them.
    const QString sample = q.toCurrencyString(1.0, symbol);
    const bool prefix = sample.startsWith(symbol);
    const bool spaced = prefix ? (sample.size() > symbol.size() && sample[symbol.size()].isSpace())
                               : (sample.size() > symbol.size() && sample[sample.size() - symbol.size() - 1].isSpace());
    out += std::string(prefix ? "true" : "false") + ", " + (spaced ? "true" : "false") + "},\n";
  }
  out += "};\nconst size_t kLocaleTextsCount = " + std::to_string(std::size(ampwise::kLocales)) + ";\n\n";
  out += "}  // namespace ampwise::text_tables\n";

  // Written only when changed, so that a rebuild of the generator compiles nothing else.
  const std::string path = argv[1];
  if (FILE* old = std::fopen(path.c_str(), "rb")) {
    std::string current;
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, old)) > 0)
      current.append(buffer, n);
    std::fclose(old);
    if (current == out)
      return 0;
  }
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr || std::fwrite(out.data(), 1, out.size(), file) != out.size() || std::fclose(file) != 0) {
    std::fprintf(stderr, "coretables: cannot write %s\n", path.c_str());
    return 1;
  }
  return 0;
}
