// Line normaliser, expression evaluator, cent rounding and the sheet's calculation on its cell store.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <optional>
#include <random>
#include <cstdlib>
#include <string>
#include <variant>
#include <vector>

#include "app/SumoraCalculation.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Locale.h"

namespace ampwise {
namespace {

// What a line or an expression gives: a value, a rejection (code 2) or an exception class.
enum class Fault { None, Rejected, Convert, ZeroDivide, InvalidOp, Overflow, Other };

// Comparing names instead of enum values makes a failing check print a readable word.
const char* FaultName(Fault fault)
{
  switch (fault) {
  case Fault::None: return "value";
  case Fault::Rejected: return "rejected";
  case Fault::Convert: return "EConvertError";
  case Fault::ZeroDivide: return "EZeroDivide";
  case Fault::InvalidOp: return "EInvalidOp";
  case Fault::Overflow: return "EOverflow";
  default: return "other exception";
  }
}

// Runs the call and reduces its outcome to a Fault. Exceptions outside the four listed classes,
// std::logic_error among them, become Other, which Evaluate and the random test below use to
// signal a rejection.
template <class F>
Fault Classify(F&& call)
{
  try {
    call();
    return Fault::None;
  } catch (const EConvertError&) {
    return Fault::Convert;
  } catch (const EZeroDivide&) {
    return Fault::ZeroDivide;
  } catch (const EInvalidOp&) {
    return Fault::InvalidOp;
  } catch (const EOverflow&) {
    return Fault::Overflow;
  } catch (...) {
    return Fault::Other;
  }
}

// Value carries a result only while What is None; otherwise it is not compared.
struct Outcome {
  Fault What = Fault::None;
  double Value = 0;
};

// Joins the evaluator's two ways of failing in one Outcome. A non-zero return code is turned into
// a std::logic_error to leave the lambda, Classify reports that as Other, and Other is renamed
// Rejected at the end. Math faults keep their own class.
Outcome Evaluate(std::string_view text, AngleMode mode = AngleRadians)
{
  Outcome outcome;
  outcome.What = Classify([&] {
    // This start value makes a write visible: a rejected expression must leave the caller's
    // variable as it was.
    double value = -12345;
    if (EvaluateExpression(text, mode, value) != 0) {
      EXPECT_EQ(value, -12345) << "a rejected expression wrote its result";
      throw std::logic_error("rejected");
    }
    outcome.Value = value;
  });
  if (outcome.What == Fault::Other)
    outcome.What = Fault::Rejected;
  return outcome;
}

void ExpectOutcome(const Outcome& got, Fault fault, double value)
{
  ASSERT_EQ(FaultName(got.What), std::string(FaultName(fault)));
  if (fault == Fault::None) {
    // The tolerance has a relative and an absolute part. For 320 it is about 3.2e-12. For an
    // expected 0, as with the cosine of 100 grads, the relative part vanishes and the absolute
    // 1e-14 has to absorb the rounding.
    EXPECT_NEAR(got.Value, value, std::fabs(value) * 1e-14 + 1e-14);
  }
}

std::string Repeat(std::string_view piece, int count)
{
  std::string text;
  text.reserve(piece.size() * static_cast<size_t>(count));
  for (int i = 0; i < count; ++i)
    text += piece;
  return text;
}

TEST(NormalizeLine, LinesOfBothLocales)
{
  struct Case {
    const char* Locale;
    std::string Line;
    const char* Normalized;  // nullptr when NormalizeLine raises
    // Convert means that NormalizeLine itself raises. The other values describe what evaluating
    // the normalised text gives.
    Fault What;
    double Value;
  };
  // In the first line each " x " turns into "*", then words and blanks fall away, leaving 2*4*40 =
  // 320. For "1.234,50 + 16%" the share is 1234.50 * 0.16 = 197.52, so the total is 1432.02.
  // Without blanks around it, an x is just a dropped letter: "2x3" becomes 23. A lone "5%" has
  // nothing before it, which leaves "(*5.00/100)" for the evaluator to reject.
  const Case cases[] = {
      {"en_US", "2 Nights x 4 Persons x 40 EUR", "2*4*40", Fault::None, 320},
      {"de_DE", "1.234,50 + 16%", "1234.50+(1234.50*16.00/100)", Fault::None, 1432.02},
      {"en_US", "1,234.50 + 16%", "1234.50+(1234.50*16.00/100)", Fault::None, 1432.02},
      {"de_DE", "12,--", "12.0", Fault::None, 12},
      {"de_DE", "12,-", "12.0", Fault::None, 12},
      {"de_DE", "12,50 x 2", "12.50*2", Fault::None, 25},
      // A minus before a bracket stays; before another sign or at the end it is dropped.
      {"en_US", "10-(2)", "10-(2)", Fault::None, 8},
      {"en_US", "-(5)", "-(5)", Fault::None, -5},
      {"en_US", "100 - (20+5)", "100-(20+5)", Fault::None, 75},
      {"en_US", "5-(-2)", "5-(-2)", Fault::None, 7},
      {"de_DE", "1.000 - (20,50 + 5)", "1000-(20.50+5)", Fault::None, 974.5},
      {"en_US", "5--3", "5-3", Fault::None, 2},
      {"en_US", "5-+3", "5+3", Fault::None, 8},
      {"en_US", "7-", "7", Fault::None, 7},
      {"en_US", "5%", "(*5.00/100)", Fault::Rejected, 0},
      {"en_US", "200+10%", "200+(200*10.00/100)", Fault::None, 220},
      {"en_US", "200-10%", "200-(200*10.00/100)", Fault::None, 180},
      {"en_US", "2x3", "23", Fault::None, 23},
      {"en_US", "2 X 3", "23", Fault::None, 23},
      {"en_US", "3 \xE1 4 \xE0 5 a 2", "3*4*5*2", Fault::None, 120},
      {"en_US", "", "", Fault::Rejected, 0},
      // The share of a percentage is taken of the whole text before its sign.
      {"en_US", "2+3*4+10%", "2+3*4+((2+3*4)*10.00/100)", Fault::None, 15.4},
      {"en_US", "100+50+10%", "100+50+((100+50)*10.00/100)", Fault::None, 165},
      {"en_US", "100+10%+5%", "100+(100*10.00/100)+((100+(100*10.00/100))*5.00/100)", Fault::None, 115.5},
      {"en_US", "-5+10%", "-5+((-5)*10.00/100)", Fault::None, -5.5},
      {"en_US", "2*3+10%", "2*3+((2*3)*10.00/100)", Fault::None, 6.6},
      {"de_DE", "1" + Repeat("+1%", 12), "", Fault::Rejected, 0},
      {"en_US", std::string(MaxNormalizedLength + 1, '1'), "", Fault::Rejected, 0},
      {"en_US", "100+%", nullptr, Fault::Convert, 0},
      {"en_US", "%", nullptr, Fault::Convert, 0},
      {"en_US", "100+(10)%", nullptr, Fault::Convert, 0},
      // A tab is no blank: the operand "\t5" is not a number.
      {"en_US", "100+\t5%", nullptr, Fault::Convert, 0},
      {"en_US", "100+5\t%", nullptr, Fault::Convert, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Locale) + " " + c.Line.substr(0, 60));
    // NormalizeLine is called here without settings, so the guard's locale decides which
    // characters are the separators.
    TLocaleGuard locale(c.Locale);
    AnsiString normalized;
    Fault fault = Classify([&] { normalized = NormalizeLine(c.Line); });
    // This has to come before the text comparison, because these cases carry a null Normalized.
    if (c.What == Fault::Convert) {
      EXPECT_STREQ(FaultName(fault), FaultName(Fault::Convert));
      continue;
    }
    ASSERT_EQ(fault, Fault::None);
    EXPECT_LE(normalized.size(), MaxNormalizedLength);
    EXPECT_EQ(normalized, c.Normalized);
    ExpectOutcome(Evaluate(normalized), c.What, c.Value);
  }
}

// The normaliser's steps, one after another over the whole text.
std::string ReferenceNormalize(std::string text, const TFormatSettings& settings)
{
  // The search goes on behind the inserted text, and a blank is used up by the match that took it.
  // So "1 x x 2" becomes "1*x 2": the second x has lost its leading blank and is later dropped as
  // a letter.
  auto replaceAll = [&text](std::string_view from, std::string_view to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
      text.replace(at, from.size(), to);
  };
  for (std::string_view sign : {" x ", " \xE1 ", " \xE0 ", " a "})
    replaceAll(sign, "*");
  const char decimal = settings.DecimalSeparator;
  // The longer form goes first so that ",--" is replaced as a whole. The shorter rule alone would
  // leave its second minus in the text.
  replaceAll(std::string{decimal, '-', '-'}, std::string{decimal, '0'});
  replaceAll(std::string{decimal, '-'}, std::string{decimal, '0'});
  // Blanks must be gone before the next step, which looks at the character right after a minus. In
  // "100 - 20" that character would otherwise be a blank, and the minus would be lost.
  std::erase_if(text, [&](char c) { return c == ' ' || c == settings.ThousandSeparator; });
  const std::string kept = text;
  for (size_t i = 0; i < kept.size(); ++i) {
    const char next = i + 1 < kept.size() ? kept[i + 1] : '\0';
    // A comma stays only before a digit, a minus before a digit or an opening bracket. In "5--3"
    // the first minus is followed by another minus and goes, the second is followed by 3 and
    // stays. At the end of the text next is NUL, so "7-" becomes "7".
    if ((kept[i] == ',' || kept[i] == '-') && !(next >= '0' && next <= '9') && (kept[i] == ',' || next != '('))
      text[i] = ' ';
  }
  // Percentages are expanded from left to right, so a later one takes its share of text that
  // already holds the earlier expansions. Blanking the sign is what lets the loop reach the next
  // one.
  for (size_t percent = text.find('%'); percent != std::string::npos; percent = text.find('%')) {
    text[percent] = ' ';
    // With the percent sign at index 0, percent - 1 would wrap around to the largest size_t and
    // the search would cover the whole text, hence the separate case.
    const size_t sign = percent == 0 ? std::string::npos : text.find_last_of("+-", percent - 1);
    const size_t start = sign == std::string::npos ? 0 : sign + 1;
    const std::string left = sign == std::string::npos ? "" : text.substr(0, sign);
    // The operand runs from the last plus or minus up to the percent sign. In "200+10%" it is
    // "10", left is "200", and the text becomes 200+(200*10.00/100) once the blanks are dropped.
    // An operand that is no number, such as the empty one in "100+%", raises EConvertError here.
    const std::string share = FormatCents(StrToFloat(text.substr(start, percent - start), settings), false, settings);
    const bool bracket = left.find_first_of("+-*/") != std::string::npos;
    text = text.substr(0, start) + " (" + (bracket ? "(" + left + ")" : left) + "*" + share + " / 100) " +
           text.substr(percent);
    // The length is checked after each expansion, with the added blanks still counted, so the text
    // cannot go on growing with the percentages that follow.
    if (text.size() > MaxNormalizedLength)
      return "";
  }
  std::string out;
  for (char c : text) {
    // The evaluator reads a point as the decimal sign, so a decimal comma is translated here.
    // Whatever is not a digit, operator, point or bracket then drops out, including the blanks set
    // around each share.
    if (decimal == ',' && c == ',')
      c = '.';
    if (std::string_view("0123456789*-+/.()").find(c) != std::string_view::npos && c != '\0')
      out += c;
  }
  return out;
}

TEST(NormalizeLine, AgreesWithItsStepsOnRandomLines)
{
  // Besides single characters the list holds whole fragments such as ",-" and " + 16%", so that
  // the special rules are met often and not just by rare luck.
  static const char* const pieces[] = {"1", "2", "0", "40", ",", ".", " ", " ", " x ", " a ", " \xE1 ", " \xE0 ", "x",
                                       "a", "-", "--", ",-", ".-", "(", ")", "*", "/", "+", "EUR", "\t", "'", "%",
                                       " + 16%", "-5%"};
  // The fixed seed repeats the same lines on each run, and a failing line is printed in quotes so
  // that its blanks can be seen.
  std::mt19937 random(7);
  std::uniform_int_distribution<size_t> piece(0, std::size(pieces) - 1);
  std::uniform_int_distribution<int> length(0, 16);
  struct Separators {
    char Decimal, Thousands;
  };
  // The last two pairs use a blank and an apostrophe for the thousands, which the locale table
  // above does not cover. The settings are passed in, so no locale guard is needed.
  for (const Separators separators : {Separators{',', '.'}, Separators{'.', ','}, Separators{',', ' '}, Separators{'.', '\''}}) {
    TFormatSettings settings = FormatSettings();
    settings.DecimalSeparator = separators.Decimal;
    settings.ThousandSeparator = separators.Thousands;
    for (int round = 0; round < 20000; ++round) {
      std::string line;
      for (int i = length(random); i > 0; --i)
        line += pieces[piece(random)];
      std::string got, expected;
      const Fault fault = Classify([&] { got = NormalizeLine(line, settings); });
      // Both sides must fail alike or not at all. When both raise, got and expected are still
      // empty and the next comparison holds trivially.
      ASSERT_STREQ(FaultName(fault), FaultName(Classify([&] { expected = ReferenceNormalize(line, settings); })))
          << "\"" << line << "\"";
      ASSERT_EQ(got, expected) << "\"" << line << "\"";
    }
  }
}

TEST(NormalizeLine, RepeatedPercentagesStopAtTheLengthLimit)
{
  // Each "+1%" copies the text before it: eleven of them stay below the limit, twelve do not.
  TLocaleGuard locale("de_DE");
  AnsiString eleven = NormalizeLine("1" + Repeat("+1%", 11));
  // Each step adds one percent of everything before it, so the value is 1.01 to the 11th power,
  // about 1.1157, shown as 1,12.
  Outcome value = Evaluate(eleven);
  ASSERT_EQ(value.What, Fault::None);
  EXPECT_EQ(FormatFloat("0.00", value.Value), "1,12");
  EXPECT_EQ(NormalizeLine("1" + Repeat("+1%", 12)), "");
  // Every percentage roughly doubles the text, so forty of them could not be expanded in full; the
  // limit has to take effect on the way.
  EXPECT_EQ(NormalizeLine("1" + Repeat("+1%", 40)), "");
}

TEST(ConvertLineSeparators, LinesGiveTheirWritersAmountsUnderAnotherLocale)
{
  // Lines as typed, with D for the writer's decimal separator and T for its thousands separator;
  // the other characters are typed as they stand.
  const std::string typed[] = {
      "3 x 2 x 89D50",        "1T234D50 + 16%",       "12D- x 3",          "12D-- + 1D5",
      "2 Nights x 4 Persons x 40 EUR", "Room, 1 x 450 EUR", "Nr. 5: 2 x 3", "0D5 x 1T000T000",
      "100 - 2D5%",           "(1D5 + 2) x 3",        "-1D25 x 4",         "1T000 + 10% - 5%",
      "12D5 . 3",             "5%",                   "1D2D3 x 2",         "",
  };
  const char* const locales[] = {"en_US", "de_DE", "ru_RU"};
  // All nine pairs are tried. Where writer and reader are the same locale, the line must come back
  // unchanged.
  for (const char* writerName : locales)
    for (const char* readerName : locales) {
      const TFormatSettings writer = LocaleByName(writerName).Settings;
      const TFormatSettings reader = LocaleByName(readerName).Settings;
      for (const std::string& pattern : typed) {
        std::string line = pattern;
        // Capital D and T are placeholders wherever they stand, so the words in the patterns must
        // not contain either letter.
        for (char& c : line)
          c = c == 'D' ? writer.DecimalSeparator : c == 'T' ? writer.ThousandSeparator : c;
        const AnsiString converted = ConvertLineSeparators(line, writer, reader);
        SCOPED_TRACE(std::string(writerName) + " -> " + readerName + ": \"" + line + "\" -> \"" + converted + "\"");
        if (std::string_view(writerName) == readerName) {
          EXPECT_EQ(converted, line);
        }
        Outcome written, read;
        written.What = Classify([&] { written = Evaluate(NormalizeLine(line, writer)); });
        read.What = Classify([&] { read = Evaluate(NormalizeLine(converted, reader)); });
        ExpectOutcome(read, written.What, written.Value);
      }
    }

  // What the reader sees: the writer's numbers in the reader's separators, the words as typed.
  struct Case {
    const char* Writer;
    const char* Reader;
    const char* Line;
    const char* Converted;
  };
  // Separators are exchanged throughout the line, in words as well: "incl. tax" becomes "incl,
  // tax". In the Russian lines the literal is split after \xA0 because a hex escape would
  // otherwise take in the digits that follow.
  const Case cases[] = {
      {"de_DE", "en_US", "3 x 2 x 89,50", "3 x 2 x 89.50"},
      {"de_DE", "en_US", "1.234,50 + 16%", "1,234.50 + 16%"},
      {"de_DE", "en_US", "12,- EUR, incl. tax", "12.- EUR, incl, tax"},
      {"en_US", "de_DE", "1,234.50 + 16%", "1.234,50 + 16%"},
      {"en_US", "de_DE", "Room, 1 x 450", "Room. 1 x 450"},
      {"ru_RU", "de_DE", "1\xA0" "234,5 x 1.5", "1.234,5 x 1,5"},
      {"de_DE", "ru_RU", "1.234,5 x 2", "1\xA0" "234,5 x 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Writer) + " -> " + c.Reader + ": " + c.Line);
    EXPECT_EQ(ConvertLineSeparators(c.Line, LocaleByName(c.Writer).Settings, LocaleByName(c.Reader).Settings),
              c.Converted);
  }
}

TEST(EvaluateExpression, Expressions)
{
  using namespace std::string_literals;
  struct Case {
    std::string Text;
    Fault What;
    double Value;
    // The default lets cases that do not depend on the angle unit leave the mode out.
    AngleMode Mode = AngleRadians;
  };
  // Several results follow from the order of the rules. A sign binds to its number before the
  // power, so -2^2 is 4. Powers run from left to right, so 2^3^2 is 8^2 = 64. Functions come
  // before powers, so sqrt 16^2 is 4^2 = 16. Among the long texts, one of the 16001 pluses becomes
  // the sign of the first group and the other 16000 each add 2, giving 1 + 32000.
  const Case cases[] = {
      {"2*-3", Fault::None, -6},
      {"-2^2", Fault::None, 4},
      {"7/2*2", Fault::None, 7},
      {"2^3^2", Fault::None, 64},
      {"1+2*3-4/2", Fault::None, 5},
      {" 2 *\t( 3 + 4 )\n", Fault::None, 14},
      {"sin(30)", Fault::None, 0.5, AngleDegrees},
      {"asin(1)", Fault::None, 90, AngleDegrees},
      {"cos(100)", Fault::None, 0, AngleGrads},
      {"ATAN(1)", Fault::None, 50, AngleGrads},
      {"sin(cos(0))", Fault::None, std::sin(1.0)},
      {"-sqrt 16", Fault::None, -4},
      {"sqrt 16^2", Fault::None, 16},
      {"ln(exp(2))+log 1000", Fault::None, 5},
      {"pi", Fault::None, 3.14159265358979},
      {"PI*2", Fault::None, 6.28318530717958},
      {"x", Fault::None, 0},
      {"2*x+1", Fault::None, 1},
      {".5+5.", Fault::None, 5.5},
      {"1e3+2E-1", Fault::None, 1000.2},
      {"1e-999", Fault::None, 0},
      {"2.4e-324", Fault::None, 0},
      {"1+2\0+3"s, Fault::None, 3},  // the text ends at its NUL
      {"2 3", Fault::Rejected, 0},
      {"()", Fault::Rejected, 0},
      {"", Fault::Rejected, 0},
      {"(2", Fault::Rejected, 0},
      {"2)", Fault::Rejected, 0},
      {"+-3", Fault::Rejected, 0},
      {"--3", Fault::Rejected, 0},
      {"5+.", Fault::Rejected, 0},
      {".", Fault::Rejected, 0},
      {"0x10", Fault::Rejected, 0},
      {"sin cos 0", Fault::Rejected, 0},
      {"sinus", Fault::Rejected, 0},
      {"2$", Fault::Rejected, 0},
      {"5/0", Fault::ZeroDivide, 0},
      {"ln(0)", Fault::ZeroDivide, 0},
      {"log 0", Fault::ZeroDivide, 0},
      {"0^-1", Fault::ZeroDivide, 0},
      {"0/0", Fault::InvalidOp, 0},
      {"sqrt(-1)", Fault::InvalidOp, 0},
      {"ln(-1)", Fault::InvalidOp, 0},
      {"asin(2)", Fault::InvalidOp, 0},
      {"acos(-1.5)", Fault::InvalidOp, 0},
      {"(-8)^(1/3)", Fault::InvalidOp, 0},
      {"2^1024", Fault::Overflow, 0},
      {"exp(710)", Fault::Overflow, 0},
      {"1e999", Fault::Overflow, 0},
      {"1e308*10", Fault::Overflow, 0},
      {"1e308+1e308", Fault::Overflow, 0},
      // A group is evaluated when its closing bracket is reached, before a later one is found stray.
      {"1/0)", Fault::ZeroDivide, 0},
      // Texts of 64 KiB: a long chain, deep brackets, and signs that each operator steps over.
      {Repeat("1+", 32767) + "1", Fault::None, 32768},
      {Repeat("(", 32767) + "1" + Repeat(")", 32767), Fault::None, 1},
      {"1" + Repeat("+", 16001) + Repeat("(2)", 16000), Fault::None, 32001},
      {Repeat("(", 20000) + "1" + Repeat(" 1)", 20000), Fault::Rejected, 0},
      {Repeat("sin ", 10000) + Repeat("0 ", 10000), Fault::Rejected, 0},
      {"2" + Repeat("+", 10000) + Repeat("*1", 10000), Fault::Rejected, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Text.substr(0, 60));
    ExpectOutcome(Evaluate(c.Text, c.Mode), c.What, c.Value);
  }
}

// ---------------------------------------------------------------------------------------------
// The evaluation rules written out as plainly as possible: every search walks slot by slot.
// Quadratic, so only for short texts; the evaluator must agree with it on every input.

bool RefOperand(char kind) { return kind == 'x' || kind == 'y' || kind == 'z'; }

// NaN is tested first because it is not finite either and would otherwise be reported as an
// overflow.
double RefCheck(double value)
{
  if (std::isnan(value))
    throw EInvalidOp("nan");
  if (!std::isfinite(value))
    throw EOverflow("inf");
  return value;
}

// Works on two parallel arrays of slots, one for the kind and one for the value. The kind is '('
// or ')', an operator, a function letter, an operand ('z' for a number, 'x' for the variable, 'y'
// for a computed value) or 'd' for a slot already used up. Returns 2 for a rejected text and 0
// after writing the result; math faults are thrown.
int ReferenceEvaluate(std::string_view text, AngleMode mode, double& result)
{
  text = text.substr(0, text.find('\0'));
  std::string buffer(text);
  for (char& c : buffer)
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c + 32);
  // Slot 0 is a bracket added around the whole text, matched by the one appended after the last
  // token. It gives the first token a left neighbour and finally holds the result.
  std::vector<char> kind{'('};
  std::vector<double> value{0};
  static const std::pair<std::string_view, char> names[] = {
      {"sin", 's'}, {"cos", 'c'}, {"tan", 't'},  {"exp", 'e'},  {"ln", 'l'}, {"log", 'L'},
      {"asin", 'S'}, {"acos", 'C'}, {"atan", 'T'}, {"sqrt", 'r'}, {"pi", 'p'}};
  for (size_t i = 0; i < buffer.size();) {
    char c = buffer[i];
    if (std::string_view(" \t\n\v\f\r").find(c) != std::string_view::npos) {
      ++i;
    } else if ((c >= '0' && c <= '9') || c == '.') {
      double v = 0;
      // A lone point and numbers outside the range of double both return 2 here, whereas the table
      // above expects 1e999 to overflow and 1e-999 to be 0. Pieces added to the random test must
      // therefore not combine into such numbers.
      auto [end, error] = std::from_chars(buffer.data() + i, buffer.data() + buffer.size(), v);
      if (error != std::errc())
        return 2;
      kind.push_back('z');
      value.push_back(v);
      i = static_cast<size_t>(end - buffer.data());
    } else if (std::string_view("+-*/^()").find(c) != std::string_view::npos) {
      kind.push_back(c);
      value.push_back(0);
      ++i;
    } else if (c == 'x') {
      // The variable has no value to be set, so it counts as 0: 2*x+1 gives 1.
      kind.push_back('x');
      value.push_back(0);
      ++i;
    } else {
      bool found = false;
      for (auto [name, k] : names)
        if (std::string_view(buffer).substr(i, name.size()) == name) {
          // The constant pi goes in as a plain number slot; the other names keep their letter
          // until group applies them.
          kind.push_back(k == 'p' ? 'z' : k);
          value.push_back(k == 'p' ? 3.14159265358979 : 0);
          i += name.size();
          found = true;
          break;
        }
      if (!found)
        return 2;
    }
  }
  kind.push_back(')');
  value.push_back(0);
  // n is the index of the added closing bracket, the last slot.
  const int n = static_cast<int>(kind.size()) - 1;

  // Turns a plus or minus into a sign when an operand follows directly and neither an operand nor
  // a used slot stands before it. In "2*-3" the minus follows "*", so the 3 becomes -3. In "(2)-3"
  // the slot before the minus is the used closing bracket, so it stays an operator.
  auto signs = [&](int a, int b) {
    for (int k = a + 1; k < b; ++k)
      if ((kind[k] == '+' || kind[k] == '-') && !RefOperand(kind[k - 1]) && kind[k - 1] != 'd' &&
          RefOperand(kind[k + 1])) {
        if (kind[k] == '-')
          value[k + 1] = -value[k + 1];
        kind[k] = 'd';
      }
  };
  // Finds the nearest operand to the right inside the group, passing over used slots and over
  // operators too. The result -1 means there is none; before does the same to the left.
  auto after = [&](int k, int b) {
    for (int m = k + 1; m < b; ++m)
      if (RefOperand(kind[m]))
        return m;
    return -1;
  };
  auto before = [&](int k, int a) {
    for (int m = k - 1; m > a; --m)
      if (RefOperand(kind[m]))
        return m;
    return -1;
  };
  // Applies one level of precedence from left to right. The result goes into the left operand's
  // slot, where the next operator finds it: in "7/2*2" the 7 becomes 3.5 and then 7. False means
  // that an operator lacks an operand.
  auto binary = [&](int a, int b, std::string_view ops) {
    for (int k = a + 1; k < b; ++k) {
      if (ops.find(kind[k]) == std::string_view::npos)
        continue;
      int r = after(k, b);
      int l = before(k, a);
      if (r < 0 || l < 0)
        return false;
      double x = value[l], y = value[r], v = 0;
      switch (kind[k]) {
      case '^':
        // Tested before pow, whose infinite result would be reported as an overflow instead of a
        // division by zero.
        if (x == 0 && y < 0)
          throw EZeroDivide("");
        v = RefCheck(std::pow(x, y));
        break;
      case '*': v = RefCheck(x * y); break;
      case '/':
        // Zero over zero must be tested first, since the next check would take it for an ordinary
        // division by zero.
        if (y == 0 && x == 0)
          throw EInvalidOp("");
        if (y == 0)
          throw EZeroDivide("");
        v = RefCheck(x / y);
        break;
      case '+': v = RefCheck(x + y); break;
      default: v = RefCheck(x - y); break;
      }
      value[l] = v;
      kind[l] = 'y';
      kind[r] = 'd';
      kind[k] = 'd';
    }
    return true;
  };
  // Factors between the angle unit and radians: pi/180 for degrees, pi/200 for grads. The random
  // test compares results for exact equality, so even the last digits of these constants matter.
  const double toRad = mode == AngleDegrees ? 0.017453292519943278 : mode == AngleGrads ? 0.01570796326794895 : 1;
  const double fromRad = mode == AngleDegrees ? 57.29577951308238 : mode == AngleGrads ? 63.6619772367582 : 1;
  // Evaluates what lies between the bracket slots a and b. The value moves into slot a as an
  // operand and b is marked as used, so the surrounding group sees a single number.
  auto group = [&](int a, int b) {
    signs(a, b);
    // Functions are applied from left to right, each using up the next operand. In "sin cos 0" the
    // sine takes the 0, the cosine finds nothing after it, and the text is rejected. With
    // brackets, sin(cos(0)) works because the inner group is evaluated first.
    for (int k = a + 1; k < b; ++k) {
      if (std::string_view("sctelLSCTr").find(kind[k]) == std::string_view::npos)
        continue;
      int m = after(k, b);
      if (m < 0)
        return false;
      double x = value[m], v = 0;
      switch (kind[k]) {
      case 's': v = std::sin(x * toRad); break;
      case 'c': v = std::cos(x * toRad); break;
      case 't': v = std::tan(x * toRad); break;
      case 'e': v = std::exp(x); break;
      case 'l':
      case 'L':
        // The logarithm of 0 is minus infinity, which RefCheck would call an overflow, so the
        // division by zero is raised beforehand.
        if (x == 0)
          throw EZeroDivide("");
        if (x < 0)
          throw EInvalidOp("");
        v = kind[k] == 'l' ? std::log(x) : std::log10(x);
        break;
      case 'S':
      case 'C':
        if (x < -1 || x > 1)
          throw EInvalidOp("");
        v = (kind[k] == 'S' ? std::asin(x) : std::acos(x)) * fromRad;
        break;
      case 'T': v = std::atan(x) * fromRad; break;
      default:
        if (x < 0)
          throw EInvalidOp("");
        v = std::sqrt(x);
      }
      value[k] = RefCheck(v);
      kind[k] = 'y';
      kind[m] = 'd';
    }
    // A second pass catches signs in front of a function. In "-sqrt 16" the minus had no operand
    // after it until the function slot became the value 4; now it gives -4.
    signs(a, b);
    if (!binary(a, b, "^") || !binary(a, b, "*/") || !binary(a, b, "+-"))
      return false;
    // After the operators one operand should be left. If more remain, as in "2 3", the first
    // becomes the group's value and the others stay unused, which the sweep at the end detects.
    int first = after(a, b);
    if (first < 0)
      return false;
    value[a] = value[first];
    kind[a] = 'y';
    kind[first] = 'd';
    kind[b] = 'd';
    return true;
  };
  // Each closing bracket is paired with the nearest opening one still open, so inner groups come
  // first. It also means that "1/0)" raises its fault before the stray bracket is met.
  for (int i = 1; i <= n; ++i) {
    if (kind[i] != ')')
      continue;
    int a = i - 1;
    while (a >= 0 && kind[a] != '(')
      --a;
    if (a < 0 || !group(a, i))
      return 2;
  }
  // Slot 0 is still a bracket when the text opened more brackets than it closed: for "(2" the
  // added closing bracket pairs with the typed one.
  if (!RefOperand(kind[0]))
    return 2;
  for (int i = 1; i <= n; ++i)
    if (kind[i] != 'd')
      return 2;
  result = value[0];
  return 0;
}

TEST(EvaluateExpression, AgreesWithTheSlotBySlotRulesOnRandomTexts)
{
  // Every kind of token; and only what a normalised line holds (numbers, "+-*/", brackets).
  static const std::vector<std::string> anyText = {"1", "2", "0", "3.5", ".25", ".", "1e2 ", "x", "pi", "+", "-", "+",
                                                   "-", "*", "/", "^", "(", ")", "(", ")", " ", "sin", "cos",
                                                   "tan", "exp", "ln", "log", "asin", "acos", "atan", "sqrt", "q"};
  static const std::vector<std::string> lineText = {"1", "2", "0", "3.5", ".25", "0.1", "7", "1e200*", "+", "-",
                                                    "-", "*", "/", "(", ")", "(", ")", "+(", "-(", "*-", "/-"};
  for (const auto* pieces : {&anyText, &lineText}) {
    // The generator starts afresh for each piece list, so changing one list does not alter the
    // texts drawn from the other.
    std::mt19937 random(20240611);
    std::uniform_int_distribution<size_t> piece(0, pieces->size() - 1);
    std::uniform_int_distribution<int> length(0, 14);
    std::uniform_int_distribution<int> modePick(0, 2);
    const AngleMode modes[] = {AngleRadians, AngleDegrees, AngleGrads};
    int accepted = 0;
    for (int round = 0; round < 40000; ++round) {
      std::string text;
      for (int i = length(random); i > 0; --i)
        text += (*pieces)[piece(random)];
      AngleMode mode = modes[modePick(random)];
      Outcome got = Evaluate(text, mode);
      Outcome expected;
      expected.What = Classify([&] {
        if (ReferenceEvaluate(text, mode, expected.Value) != 0)
          throw std::logic_error("rejected");
      });
      // Mirrors the renaming inside Evaluate, so that a rejection by the reference compares equal
      // to one by the evaluator.
      if (expected.What == Fault::Other)
        expected.What = Fault::Rejected;
      ASSERT_EQ(FaultName(got.What), std::string(FaultName(expected.What))) << text;
      if (got.What == Fault::None) {
        ++accepted;
        // Exact equality, without a tolerance: the evaluator has to carry out the same operations
        // in the same order as the reference.
        ASSERT_EQ(got.Value, expected.Value) << text;
      }
    }
    EXPECT_GT(accepted, 1000);  // the texts exercise evaluation, not only rejection
  }
}

TEST(EvaluateExpression, NumbersReadAsTheConversionReadsThem)
{
  std::mt19937 random(16);
  std::uniform_int_distribution<int> digitCount(1, 24);
  std::uniform_int_distribution<int> digit(0, 9);
  std::uniform_int_distribution<int> choice(0, 5);
  for (int round = 0; round < 20000; ++round) {
    std::string number;
    const int digits = digitCount(random);
    // In one case of six there is no point. Otherwise it may stand anywhere from before the first
    // digit (".5") to after the last ("5."); the loop cannot place that last one, so it is
    // appended afterwards.
    const int point = choice(random) == 0 ? -1 : std::uniform_int_distribution<int>(0, digits)(random);
    for (int i = 0; i < digits; ++i) {
      if (i == point)
        number += '.';
      number += static_cast<char>('0' + digit(random));
    }
    if (point == digits)
      number += '.';
    // With at most 24 digits and exponents from -30 to 30 the numbers stay far inside the range of
    // double, so the conversion cannot fail.
    if (choice(random) == 0)
      number += "e" + std::to_string(std::uniform_int_distribution<int>(-30, 30)(random));
    double expected = 0;
    ASSERT_EQ(std::from_chars(number.data(), number.data() + number.size(), expected).ec, std::errc()) << number;
    double got = -1;
    ASSERT_EQ(EvaluateExpression(number, AngleRadians, got), 0) << number;
    ASSERT_EQ(got, expected) << number;
    // Here the number does not end the text. Multiplying by 1 must give back exactly the same
    // value.
    ASSERT_EQ(EvaluateExpression(number + "*1", AngleRadians, got), 0) << number;
    ASSERT_EQ(got, expected) << number;
  }
}

TEST(FormatCents, GivesFormatFloatsTextAndParseAmountsValue)
{
  // Picked by hand: half cents of both signs, minus zero, values around 2.8e12 and 1e15, the
  // smallest denormal, infinities and NaN.
  std::vector<double> values = {0,       -0.0,     0.005,     -0.005,   0.0049999, 1.005,    2.675,
                                0.125,   -0.125,   999.995,   1234.5,   -1234.565, 1e12,     999999999999.995,
                                1e14,    2.8e12,   2.9e12,    -2.9e12,  1e15 - 1,  1e15,     -1e15,
                                1e300,   -1e-300,  5e-324,    HUGE_VAL, -HUGE_VAL, std::nan("")};
  std::mt19937 random(16);
  std::uniform_real_distribution<double> mantissa(-10, 10);
  std::uniform_int_distribution<int> magnitude(-5, 16);
  for (int i = 0; i < 20000; ++i)
    values.push_back(mantissa(random) * std::pow(10.0, magnitude(random)));
  // Amounts as typed, of up to 15 digits with up to six decimals: many end in a half cent.
  std::uniform_int_distribution<int> digitCount(1, 15);
  std::uniform_int_distribution<int> decimalCount(0, 6);
  std::uniform_int_distribution<int> digit(0, 9);
  for (int i = 0; i < 20000; ++i) {
    std::string typed;
    for (int n = digitCount(random); n > 0; --n)
      typed += static_cast<char>('0' + digit(random));
    // There can be no more decimals than digits, or the insert position below would wrap around.
    // With as many decimals as digits the text starts with the point.
    const int decimals = std::min<int>(decimalCount(random), static_cast<int>(typed.size()));
    typed.insert(typed.size() - static_cast<size_t>(decimals), ".");
    values.push_back((i % 2 ? -1 : 1) * std::strtod(typed.c_str(), nullptr));
  }
  for (const char* name : {"de_DE", "en_US"}) {
    TLocaleGuard locale(name);
    for (double value : values) {
      for (bool grouped : {true, false}) {
        SCOPED_TRACE(std::string(name) + " " + std::to_string(value));
        double shown = 0;
        const AnsiString text = FormatCents(value, grouped, FormatSettings(), &shown);
        ASSERT_EQ(text, FormatFloat(grouped ? "#,##0.00" : "0.00", value));
        // The amount handed back must be the one that reading the formatted text would give. NaN
        // means that no such amount is supplied, which is accepted for non-finite values and from
        // 2.8e12 upwards.
        if (!std::isnan(shown))
          ASSERT_EQ(shown, ParseAmount(text));
        else
          EXPECT_TRUE(!std::isfinite(value) || std::fabs(value) >= 2.8e12);
      }
    }
  }
}

TEST(RoundCents, RoundsHalfCentsAwayFromZero)
{
  struct Case {
    double Value;
    double Expected;
  };
  // The double nearest to 1.005 lies slightly below it, and still 1.01 is expected, so plain
  // rounding of the binary value would not do. The amounts around 21474836.48 are 2147483648 and
  // -2147483649 cents, just past the range of a signed 32-bit integer.
  const Case cases[] = {{1.005, 1.01}, {-1.005, -1.01}, {0.125, 0.13}, {0.124, 0.12}, {0, 0},
                        {21474836.48, 21474836.48}, {-21474836.49, -21474836.49}, {123456789012.34, 123456789012.34}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Value);
    EXPECT_DOUBLE_EQ(RoundCents(c.Value), c.Expected);
  }
  for (double tooLarge : {1e14, -1e14, HUGE_VAL, std::nan("")})
    EXPECT_THROW((void)RoundCents(tooLarge), EOverflow) << tooLarge;
}

TEST(ParseAmountAndFormatPadded, FollowTheLocale)
{
  TLocaleGuard locale("de_DE");
  EXPECT_DOUBLE_EQ(ParseAmount("1.234,565"), 1234.57);
  EXPECT_THROW((void)ParseAmount("12a"), EConvertError);
  EXPECT_EQ(FormatPadded("#,##0.00", 1234.5, 15), "       1.234,50");
  // The width is a minimum: this text has 18 characters and is not cut down to 15.
  EXPECT_EQ(FormatPadded("#,##0.00", 123456789012.0, 15), "123.456.789.012,00");
  EXPECT_EQ(FormatPadded("##0", 7, 3), "  7");
}

// ---------------------------------------------------------------------------------------------
// The sheet

struct Row {
  int Index;
  const char* Line;
  const char* Mark;
};

// Writes the line into column 1 and the mark into column 2; the results in column 3 are left to
// Calculate.
void Fill(TSumoraSheet& sheet, std::initializer_list<Row> rows)
{
  for (const Row& row : rows) {
    sheet.SetCells(1, row.Index, row.Line);
    sheet.SetCells(2, row.Index, row.Mark);
  }
}

TEST(SumoraSheet, CalculatesLinesAndSumsInBothLocales)
{
  struct Case {
    const char* Locale;
    const char* Forty;
    const char* Seventy;
    const char* Zero;
    const char* SeventyFive;
    const char* Seven;
    const char* EightyTwo;
    const char* NotRead;
  };
  for (const Case& c : {Case{"de_DE", "          40,00", "          70,00", "           0,00", "          75,00",
                             "           7,00", "          82,00", "(not read) 0,00"},
                        Case{"en_US", "          40.00", "          70.00", "           0.00", "          75.00",
                             "           7.00", "          82.00", "(not read) 0.00"}}) {
    SCOPED_TRACE(c.Locale);
    TLocaleGuard locale(c.Locale);
    TSumoraSheet sheet;
    // Marks are read without regard to case or outer blanks, while "==" is no mark. A Sum adds the
    // "=" rows directly above it: row 3 gives 40 + 30 = 70 and row 14 gives 75 + 7 = 82. Row 6
    // stands under a row that is not marked "=" and gives 0.
    Fill(sheet, {{1, "2 x 20", "="},
                 {2, "3 x 10", "= "},
                 {3, "", "Sum"},
                 {5, "7", "=="},          // marks nothing
                 {6, "", " SUMME "},      // under a row that is not "="
                 {8, "", "="},            // an empty line counts 0
                 {9, "1 +", "="},         // rejected: counts 0
                 {10, "", "summe"},
                 {12, "100 - (20+5)", "="},  // a minus before a bracket is kept
                 {13, "5-(-2)", "="},
                 {14, "", "Sum"}});
    sheet.Calculate();
    EXPECT_EQ(sheet.Cells(3, 1), c.Forty);
    EXPECT_EQ(sheet.Cells(3, 3), c.Seventy);
    EXPECT_EQ(sheet.Cells(3, 5), "");
    EXPECT_EQ(sheet.Cells(3, 6), c.Zero);
    EXPECT_EQ(sheet.Cells(3, 8), c.Zero);
    EXPECT_EQ(sheet.Cells(3, 9), c.NotRead);
    EXPECT_EQ(sheet.Cells(3, 10), c.Zero);
    EXPECT_EQ(sheet.Cells(3, 12), c.SeventyFive);
    EXPECT_EQ(sheet.Cells(3, 13), c.Seven);
    EXPECT_EQ(sheet.Cells(3, 14), c.EightyTwo);
    // The results of the lines add up to 40 + 30 + 0 + 0 + 75 + 7 = 152. The Sum rows are not
    // added on top of them.
    EXPECT_DOUBLE_EQ(sheet.Total, 152);
    EXPECT_DOUBLE_EQ(sheet.GetTotal(), 152);
    EXPECT_TRUE(sheet.ResultsShown);
    EXPECT_FALSE(sheet.Modified);
  }
}

TEST(SumoraSheet, SumAddsTheShownResultsRoundedToCents)
{
  TLocaleGuard locale("de_DE");
  TSumoraSheet sheet;
  // The factor 1,005 is not rounded before the multiplication, so the first line is 1005,00. The
  // second line shows 0,00 and adds nothing to the Sum.
  Fill(sheet, {{1, "1000 x 1,005", "="}, {2, "0,004", "="}, {3, "", "Sum"}, {4, "1", "="}, {5, "", "Sum"}});
  sheet.Calculate();
  EXPECT_EQ(sheet.Cells(3, 1), "       1.005,00");
  EXPECT_EQ(sheet.Cells(3, 2), "           0,00");
  EXPECT_EQ(sheet.Cells(3, 3), "       1.005,00");
  EXPECT_EQ(sheet.Cells(3, 5), "           1,00");  // the "Sum" above stops the walk
  EXPECT_DOUBLE_EQ(sheet.Total, 1006);
}

// Lines as people write them on bills: a rejected one counts 0 and says so in its result; words
// between numbers join them.
TEST(SumoraSheet, LinesThatCannotBeReadShowItAndCountZero)
{
  struct Bill {
    const char* Line;
    const char* Result;
  };
  // In "for a friend" the " a " counts as a multiplication sign, which leaves "2*35*" with an
  // operand missing. In "Room 12 2 Nights x 80 EUR" the numbers join to 122, giving 9,760.00, and
  // "Day 11 taxi 11 x 1.25" becomes 1111 * 1.25 = 1,388.75.
  const Bill rows[] = {
      {"Dinner 2 x 35 EUR for a friend", "(not read) 0.00"},
      {"Room 12 2 Nights x 80 EUR", "       9,760.00"},
      {"Hotel 3 x 80 EUR, a nice room", "(not read) 0.00"},
      {"", "           0.00"},  // nothing to read: an ordinary 0
      {"Flight 1 x 420 EUR without a fee, which the agent confirmed", "(not read) 0.00"},
      {"Day 11 taxi 11 x 1.25", "       1,388.75"},
      {"Dinner for one friend: 2 x 35 EUR", "          70.00"},
      {"Room twelve: 2 Nights x 80 EUR", "         160.00"},
      {"2 a 35", "          70.00"},
  };
  TLocaleGuard locale("en_US");
  TSumoraSheet sheet;
  int row = 0;
  for (const Bill& r : rows) {
    sheet.SetCells(1, ++row, r.Line);
    sheet.SetCells(2, row, "=");
  }
  sheet.SetCells(2, ++row, "Sum");
  sheet.Calculate();
  // The last row holds the Sum and has no entry in the table, so the loop stops before it.
  for (int i = 0; i < row - 1; ++i)
    EXPECT_EQ(sheet.Cells(3, i + 1), rows[i].Result) << rows[i].Line;
  EXPECT_EQ(sheet.Cells(3, row), "      11,448.75");
  EXPECT_DOUBLE_EQ(sheet.GetTotal(), 11448.75);
  // Rows 1, 3 and 5 could not be read. The empty row 4 gives an ordinary 0 and is not counted.
  EXPECT_EQ(sheet.UnreadLines, 3);
  EXPECT_EQ(sheet.FirstUnreadRow, 1);

  // The mark goes with the results; where the thousands and the decimal separator are one, a Sum
  // below it reads it as 0 too.
  sheet.CellEdited();
  EXPECT_EQ(sheet.UnreadLines, 0);
  EXPECT_EQ(sheet.FirstUnreadRow, 0);
  TLocaleInfo oneSeparator = LocaleByName("de_DE");
  oneSeparator.Settings.ThousandSeparator = ',';
  TLocaleGuard same(oneSeparator);
  TSumoraSheet small;
  Fill(small, {{1, "for a friend 2", "="}, {2, "", "Sum"}});
  small.Calculate();
  EXPECT_EQ(small.Cells(3, 1), "(not read) 0,00");
  EXPECT_EQ(small.Cells(3, 2), "           0,00");
}

TEST(SumoraSheet, FaultMessageNamesTheLine)
{
  TLocaleGuard locale("en_US");
  TSumoraSheet sheet;
  Fill(sheet, {{1, "2 x 20", "="}, {3, "Taxi 5/0", "="}});
  try {
    sheet.Calculate();
    ADD_FAILURE() << "no fault";
  } catch (const EZeroDivide& error) {
    // The exception keeps its class, and its message gains the row number and the cell's text as
    // typed, word included.
    EXPECT_EQ(error.Message(), "Floating point division by zero in line 3: Taxi 5/0");
  }
  sheet.SetCells(1, 3, "100+%");
  try {
    sheet.Calculate();
    ADD_FAILURE() << "no fault";
  } catch (const EConvertError& error) {
    // Just the ending is checked here, so the wording of the conversion error itself stays free.
    EXPECT_TRUE(error.Message().ends_with(" in line 3: 100+%")) << error.Message();
  }
}

TEST(SumoraSheet, FaultStopsTheCalculationAtItsLine)
{
  struct Case {
    std::string Line;
    Fault What;
  };
  // In the third case both factors are finite, about 1e200 each, and the overflow arises in their
  // product.
  const Case cases[] = {{"5/0", Fault::ZeroDivide},
                        {"0/0", Fault::InvalidOp},
                        {"1" + std::string(200, '0') + " x 1" + std::string(200, '0'), Fault::Overflow},
                        {"100+%", Fault::Convert}};
  TLocaleGuard locale("de_DE");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Line.substr(0, 20));
    TSumoraSheet sheet;
    Fill(sheet, {{1, "2 x 20", "="}, {3, "1", "="}});
    sheet.SetCells(1, 2, c.Line);
    sheet.SetCells(2, 2, "=");
    EXPECT_EQ(FaultName(Classify([&] { sheet.Calculate(); })), std::string(FaultName(c.What)));
    // The row above the fault keeps its result and its share of the total, the row below is not
    // reached, and the results do not count as shown.
    EXPECT_EQ(sheet.Cells(3, 1), "          40,00");
    EXPECT_EQ(sheet.Cells(3, 3), "");
    EXPECT_DOUBLE_EQ(sheet.Total, 40);
    EXPECT_FALSE(sheet.ResultsShown);
  }
}

TEST(SumoraSheet, UsedRowsLooksAtColumnsOneToThree)
{
  TSumoraSheet sheet;
  EXPECT_EQ(sheet.UsedRows(), 0);
  sheet.SetCells(4, 9, "hidden");
  sheet.SetCells(1, 3, "   ");
  EXPECT_EQ(sheet.UsedRows(), 0);
  sheet.SetCells(3, 7, "x");
  // The count includes row 0, so a last used row of 7 gives 8 and the last row gives RowCount.
  // Cells holding just blanks do not make a row used.
  EXPECT_EQ(sheet.UsedRows(), 8);
  sheet.SetCells(2, TSumoraSheet::LastRow, "=");
  EXPECT_EQ(sheet.UsedRows(), TSumoraSheet::RowCount);
}

// Gives every cell a text of its own, such as "a3" for column 3, so that a moved cell can be
// recognised in its new place.
void FillFiveColumns(TSumoraSheet& sheet, int row, const std::string& tag)
{
  for (int col = 1; col <= 5; ++col)
    sheet.SetCells(col, row, tag + std::to_string(col));
}

TEST(SumoraSheet, InsertAndDeleteMoveFiveColumns)
{
  TSumoraSheet sheet;
  FillFiveColumns(sheet, 1, "a");
  FillFiveColumns(sheet, 2, "b");
  sheet.SetCells(4, TSumoraSheet::LastRow, "dropped");  // column 4 alone does not make a row used
  // Were the results shown, the insert would also empty columns 3 and 5, and the texts of those
  // columns could not be followed.
  sheet.ResultsShown = false;

  sheet.InsertLine(1);
  for (int col = 1; col <= 5; ++col) {
    SCOPED_TRACE(col);
    EXPECT_EQ(sheet.Cells(col, 1), "");
    EXPECT_EQ(sheet.Cells(col, 2), "a" + std::to_string(col));
    EXPECT_EQ(sheet.Cells(col, 3), "b" + std::to_string(col));
  }
  EXPECT_EQ(sheet.Cells(4, TSumoraSheet::LastRow), "");
  EXPECT_TRUE(sheet.Modified);
  EXPECT_FALSE(sheet.ResultsShown);

  // Reset so that the next check proves that DeleteLine sets the flag by itself.
  sheet.Modified = false;
  sheet.DeleteLine(2);
  for (int col = 1; col <= 5; ++col) {
    SCOPED_TRACE(col);
    EXPECT_EQ(sheet.Cells(col, 2), "b" + std::to_string(col));
    EXPECT_EQ(sheet.Cells(col, 3), "");
  }
  EXPECT_TRUE(sheet.Modified);
  EXPECT_EQ(sheet.Cells(1, 0), "Calculation");

  // With the results shown, a line operation empties columns 3 and 5 of every row once.
  sheet.ResultsShown = true;
  sheet.DeleteLine(TSumoraSheet::LastRow);
  EXPECT_EQ(sheet.Cells(3, 2), "");
  EXPECT_EQ(sheet.Cells(5, 2), "");
  EXPECT_EQ(sheet.Cells(4, 2), "b4");
  EXPECT_FALSE(sheet.ResultsShown);
}

TEST(SumoraSheet, InsertIntoAFullSheetIsRefusedUnchanged)
{
  TSumoraSheet sheet;
  FillFiveColumns(sheet, TSumoraSheet::LastRow, "z");
  FillFiveColumns(sheet, 10, "m");
  // Both flags hold the opposite of what a successful insert leaves behind, so a refusal that
  // changed them halfway would be noticed.
  sheet.ResultsShown = true;
  sheet.Modified = false;
  try {
    sheet.InsertLine(10);
    FAIL() << "a full sheet accepted a line";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "The sheet is full (line 499 is in use): delete a line before inserting one.");
  }
  EXPECT_EQ(sheet.Cells(1, TSumoraSheet::LastRow), "z1");
  EXPECT_EQ(sheet.Cells(3, 10), "m3");
  EXPECT_TRUE(sheet.ResultsShown);
  EXPECT_FALSE(sheet.Modified);

  // With row 499 empty, inserting on it empties it.
  sheet.DeleteLine(TSumoraSheet::LastRow);
  sheet.SetCells(5, TSumoraSheet::LastRow, "hidden");
  sheet.InsertLine(TSumoraSheet::LastRow);
  EXPECT_EQ(sheet.Cells(5, TSumoraSheet::LastRow), "");
}

TEST(SumoraSheet, ClearGridAndEditsFollowTheStateTable)
{
  TSumoraSheet sheet;
  EXPECT_FALSE(sheet.ResultsShown);
  EXPECT_FALSE(sheet.Modified);
  FillFiveColumns(sheet, 4, "r");
  sheet.Total = 12;
  sheet.Modified = true;
  sheet.ClearGrid();
  for (int col = 1; col <= 5; ++col)
    EXPECT_EQ(sheet.Cells(col, 4), "") << col;
  // Clearing starts below row 0, so the column headers survive.
  EXPECT_EQ(sheet.Cells(2, 0), "=/Sum");
  EXPECT_EQ(sheet.Total, 0);
  EXPECT_TRUE(sheet.ResultsShown);
  EXPECT_FALSE(sheet.Modified);

  FillFiveColumns(sheet, 4, "r");
  // ClearGrid left ResultsShown set, so this first edit empties columns 3 and 5 and resets the
  // flag.
  sheet.CellEdited();
  EXPECT_EQ(sheet.Cells(3, 4), "");
  EXPECT_EQ(sheet.Cells(5, 4), "");
  EXPECT_FALSE(sheet.ResultsShown);
  EXPECT_TRUE(sheet.Modified);
  FillFiveColumns(sheet, 4, "r");
  sheet.CellEdited();  // further edits leave the cells alone
  EXPECT_EQ(sheet.Cells(3, 4), "r3");
  // Valid columns run from 0 to 5 and valid rows from 0 to 499, so both calls go one past the end.
  EXPECT_THROW((void)sheet.Cells(6, 1), ERangeError);
  EXPECT_THROW(sheet.SetCells(0, 500, ""), ERangeError);
}

}  // namespace
}  // namespace ampwise
