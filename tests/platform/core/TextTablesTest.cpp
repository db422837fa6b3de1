// The character and locale tables the build writes against Qt, whose results they stand for.
#include <gtest/gtest.h>

#include <QChar>
#include <QLocale>
#include <QString>

#include <functional>
#include <map>

#include "platform/core/CodePage.h"
#include "platform/core/LocaleTable.h"
#include "platform/core/TextTables.h"

namespace ampwise {
namespace {

using namespace text_tables;

// CodePagesAsQt runs in full for each page listed here.
const int kCodePages[] = {874, 1250, 1251, 1252, 1253, 1254, 1255, 1256, 1257, 1258, 10000, 932, 936, 949, 950};

// Decodes with AnsiToUtf8, so the code page test takes the decoding as given and compares what
// follows from it with Qt.
QString FromCodePage(const std::string& bytes, int codePage)
{
  return QString::fromStdString(AnsiToUtf8(bytes, codePage));
}

// Comparisons promise only the sign of their result, so both sides are reduced to -1, 0 or 1
// before they are compared.
int Sign(int value)
{
  return value < 0 ? -1 : (value > 0 ? 1 : 0);
}

TEST(TextTables, CharactersAsQt)
{
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    ASSERT_EQ(CaseFolded(c), QChar::toCaseFolded(c)) << std::hex << static_cast<unsigned>(c);
    // The case tables take one UTF-16 unit, so characters above 0xFFFF and lone surrogates are
    // checked for folding only.
    if (c > 0xFFFF || (c >= 0xD800 && c <= 0xDFFF))
      continue;
    const QString one(QChar(static_cast<char16_t>(c)));
    const QString upper = one.toUpper();
    const QString lower = one.toLower();
    // Where Qt's mapping yields more than one unit the table must give the character itself:
    // U+00DF becomes "SS" in Qt, so U+00DF is expected.
    ASSERT_EQ(UpperCaseOf(static_cast<char16_t>(c)), upper.size() == 1 ? upper[0].unicode() : c) << std::hex << static_cast<unsigned>(c);
    ASSERT_EQ(LowerCaseOf(static_cast<char16_t>(c)), lower.size() == 1 ? lower[0].unicode() : c) << std::hex << static_cast<unsigned>(c);
    char32_t parts[4];
    const size_t count = CanonicalDecomposition(c, parts);
    // Compatibility decompositions count as none. U+00E9 is expected as U+0065 U+0301, but the
    // ligature U+FB01 as an empty list.
    const QList<uint> expected =
        QChar::decompositionTag(c) == QChar::Canonical ? QChar::decomposition(c).toUcs4() : QList<uint>();
    ASSERT_EQ(QList<uint>(parts, parts + count), expected) << std::hex << static_cast<unsigned>(c);
  }
  // Texts with surrogate pairs compare as QString::compare ignoring case does.
  const char16_t* texts[] = {u"a", u"A", u"\U00010400", u"\U00010428", u"\U00010400x", u"\U00010401", u"\uFF21",
                             u"\uFF41", u"\u00DF", u"ss", u"", u"\U0001E900\U00010400", u"\U0001E922\U00010428"};
  // Each text meets every other in both orders, and itself, so a comparison that is not symmetric
  // shows up.
  for (const char16_t* a : texts)
    for (const char16_t* b : texts)
      EXPECT_EQ(Sign(CompareFolded(a, b)),
                Sign(QString::fromUtf16(a).compare(QString::fromUtf16(b), Qt::CaseInsensitive)));
}

// Case mapping, case-insensitive comparison and encoding with canonical decomposition of every code
// page give what Qt's data gives.
TEST(TextTables, CodePagesAsQt)
{
  for (int cp : kCodePages) {
    SCOPED_TRACE(cp);
    const bool doubleByte = IsDoubleByteCodePage(cp);
    // The characters of the page: every byte, and every defined byte pair of a double-byte page.
    std::vector<std::string> characters;
    // Single bytes go in first and in ascending order; the case loop and the table of held
    // characters below rely on that. A lead byte is no character alone and is left out.
    for (int b = 0; b < 256; ++b)
      if (!doubleByte || !IsLeadByte(static_cast<unsigned char>(b), cp))
        characters.emplace_back(1, static_cast<char>(b));
    if (doubleByte)
      for (int lead = 0x81; lead <= 0xFE; ++lead)
        if (IsLeadByte(static_cast<unsigned char>(lead), cp))
          for (int trail = 0x40; trail <= 0xFE; ++trail) {
            const std::string pair{static_cast<char>(lead), static_cast<char>(trail)};
            const QList<uint> one = FromCodePage(pair, cp).toUcs4();
            // Undefined pairs are dropped: those that decode to the replacement character or to
            // more than one character.
            if (one.size() == 1 && one[0] != 0xFFFD)
              characters.push_back(pair);
          }
    // Runs parallel to `characters`: the same index gives the page's bytes and their Unicode text.
    std::vector<QString> unicode;
    for (const std::string& c : characters)
      unicode.push_back(FromCodePage(c, cp));

    // Upper and lower case of single bytes, as the page holds Qt's one-character mapping.
    for (size_t i = 0; i < characters.size() && characters[i].size() == 1; ++i) {
      const std::string& byte = characters[i];
      for (bool toUpper : {true, false}) {
        std::string expected = byte;
        const QString changed = toUpper ? unicode[i].toUpper() : unicode[i].toLower();
        AnsiString encoded;
        // The byte stays as it is unless Qt's mapping is a single, different character that the
        // page holds in one byte. In 1252, 0xFF (U+00FF) becomes 0x9F (U+0178), while 0xB5 stays,
        // as its capital U+039C is not in the page. Double-byte pages change no byte here.
        if (!doubleByte && unicode[i].size() == 1 && changed.size() == 1 && changed != unicode[i] &&
            TryUtf8ToAnsi(changed.toStdString(), encoded, cp) && encoded.size() == 1)
          expected = encoded;
        // ASCII letters change case on every page, including the double-byte ones skipped above.
        if (byte[0] >= 'a' && byte[0] <= 'z' && toUpper)
          expected = std::string(1, static_cast<char>(byte[0] - 'a' + 'A'));
        if (byte[0] >= 'A' && byte[0] <= 'Z' && !toUpper)
          expected = std::string(1, static_cast<char>(byte[0] - 'A' + 'a'));
        ASSERT_EQ(toUpper ? AnsiUpperCase(byte, cp) : AnsiLowerCase(byte, cp), expected)
            << std::hex << static_cast<int>(static_cast<unsigned char>(byte[0]));
      }
    }

    // Every character against the first of its case-folded class (equal) and its neighbour.
    std::map<QString, size_t> firstOfClass;
    for (size_t i = 0; i < characters.size(); ++i) {
      // emplace keeps an entry already there, so this is the index of the first character with the
      // same folding. On a single-byte page 'a' (97) finds 'A' (65); a character that opens its
      // class is compared with itself.
      const size_t first = firstOfClass.emplace(unicode[i].toCaseFolded(), i).first->second;
      // The last character has no neighbour and wraps round to the first.
      for (size_t j : {first, i + 1 < characters.size() ? i + 1 : 0}) {
        const int expected = Sign(unicode[i].compare(unicode[j], Qt::CaseInsensitive));
        ASSERT_EQ(AnsiCompareText(characters[i], characters[j], cp), expected) << i << " " << j;
        // The differing case of the tail shows that folding goes on correctly after the character,
        // also when that took two bytes.
        ASSERT_EQ(AnsiSameText(characters[i] + "x", characters[j] + "X", cp), expected == 0) << i << " " << j;
      }
    }

    // Characters of the basic plane into a single-byte page: held, or written decomposed where the
    // page holds every part (three steps deep at most), else not held.
    if (doubleByte)
      continue;
    std::map<char32_t, char> held;
    // On a single-byte page the index equals the byte. Counting down lets the lowest byte win
    // where several decode to the same character.
    for (int b = 255; b >= 0; --b)
      held[unicode[static_cast<size_t>(b)].toUcs4()[0]] = static_cast<char>(b);
    // A directly held character wins over its decomposition. In 1258, U+00E3 is not held, so its
    // parts U+0061 and U+0303 are looked up and give 0x61 0xDE.
    std::function<bool(char32_t, std::string&, int)> encode = [&](char32_t c, std::string& out, int depth) {
      if (auto it = held.find(c); it != held.end()) {
        out += it->second;
        return true;
      }
      if (depth > 2 || QChar::decompositionTag(c) != QChar::Canonical)
        return false;
      for (uint part : QChar::decomposition(c).toUcs4())
        if (!encode(part, out, depth + 1))
          return false;
      return true;
    };
    for (char32_t c = 1; c <= 0xFFFF; ++c) {
      if (c >= 0xD800 && c <= 0xDFFF)
        continue;
      std::string utf8;
      AppendUtf8(utf8, c);
      std::string expected;
      const bool complete = encode(c, expected, 0);
      AnsiString out;
      ASSERT_EQ(TryUtf8ToAnsi(utf8, out, cp), complete) << std::hex << static_cast<unsigned>(c);
      // A character the page cannot hold must leave "?" in the output as well as return false.
      ASSERT_EQ(out, complete ? expected : "?") << std::hex << static_cast<unsigned>(c);
    }
  }
}

TEST(TextTables, LocalesAsQt)
{
  // Equal counts keep kLocales[i] in range below, and the name check then proves that both tables
  // have the same order.
  ASSERT_EQ(kLocaleTextsCount, std::size(kLocales));
  for (size_t i = 0; i < kLocaleTextsCount; ++i) {
    const TLocaleTexts& t = kLocaleTexts[i];
    ASSERT_STREQ(t.Name, kLocales[i].Name);
    SCOPED_TRACE(t.Name);
    const QLocale q(QString::fromLatin1(t.Name));
    // Qt numbers months from 1 and the table from 0.
    for (int m = 1; m <= 12; ++m) {
      EXPECT_EQ(QString::fromUtf8(t.LongMonthNames[m - 1]), q.standaloneMonthName(m, QLocale::LongFormat));
      EXPECT_EQ(QString::fromUtf8(t.ShortMonthNames[m - 1]), q.standaloneMonthName(m, QLocale::ShortFormat));
    }
    // Qt's day 1 is Monday, so the table's weeks start with Monday at index 0.
    for (int d = 1; d <= 7; ++d) {
      EXPECT_EQ(QString::fromUtf8(t.LongDayNames[d - 1]), q.standaloneDayName(d, QLocale::LongFormat));
      EXPECT_EQ(QString::fromUtf8(t.ShortDayNames[d - 1]), q.standaloneDayName(d, QLocale::ShortFormat));
    }
    EXPECT_EQ(QString::fromUtf8(t.DecimalPoint), q.decimalPoint());
    EXPECT_EQ(QString::fromUtf8(t.GroupSeparator), q.groupSeparator());
    EXPECT_EQ(QString::fromUtf8(t.ShortDateFormat), q.dateFormat(QLocale::ShortFormat));
    EXPECT_EQ(QString::fromUtf8(t.LongDateFormat), q.dateFormat(QLocale::LongFormat));
    EXPECT_EQ(QString::fromUtf8(t.ShortTimeFormat), q.timeFormat(QLocale::ShortFormat));
    EXPECT_EQ(QString::fromUtf8(t.LongTimeFormat), q.timeFormat(QLocale::LongFormat));
    EXPECT_EQ(QString::fromUtf8(t.AMText), q.amText());
    EXPECT_EQ(QString::fromUtf8(t.PMText), q.pmText());
    const QString symbol = q.currencySymbol(QLocale::CurrencySymbol);
    EXPECT_EQ(QString::fromUtf8(t.CurrencySymbol), symbol);
    EXPECT_EQ(QString::fromUtf8(t.CurrencyIsoCode), q.currencySymbol(QLocale::CurrencyIsoCode));
    // "1.00 €" or "€1.00": where the symbol stands and whether a blank parts it from the amount.
    const QString sample = q.toCurrencyString(1.0, symbol);
    EXPECT_EQ(t.CurrencyPrefix, sample.startsWith(symbol)) << sample.toStdString();
    // Takes the character beside the symbol on the amount's side. "1.00 €" has six characters, so
    // index 6 - 1 - 1 = 4 is the blank; in "€1.00" index 1 is the digit. isSpace also accepts a
    // no-break space.
    const QChar between = t.CurrencyPrefix ? sample[symbol.size()] : sample[sample.size() - symbol.size() - 1];
    EXPECT_EQ(t.CurrencySpaced, between.isSpace()) << sample.toStdString();
  }
}

}  // namespace
}  // namespace ampwise
