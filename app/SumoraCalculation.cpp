#include "app/SumoraCalculation.h"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>

#include "platform/core/Exceptions.h"

namespace ampwise {

namespace {

// ---------------------------------------------------------------------------------------------
// Line normaliser

// Replaces every occurrence of `from`, left to right, with `to`, which is not longer: in place.
void ReplaceAll(AnsiString& text, std::string_view from, std::string_view to)
{
  size_t hit = text.find(from);
  if (hit == AnsiString::npos)
    return;
  size_t out = hit;
  size_t pos = hit;
  while (hit != AnsiString::npos) {
    if (hit > pos)
      out = static_cast<size_t>(std::copy(text.begin() + static_cast<ptrdiff_t>(pos), text.begin() + static_cast<ptrdiff_t>(hit),
                                          text.begin() + static_cast<ptrdiff_t>(out)) - text.begin());
    out = static_cast<size_t>(std::copy(to.begin(), to.end(), text.begin() + static_cast<ptrdiff_t>(out)) - text.begin());
    pos = hit + from.size();
    hit = text.find(from, pos);
  }
  out = static_cast<size_t>(std::copy(text.begin() + static_cast<ptrdiff_t>(pos), text.end(), text.begin() + static_cast<ptrdiff_t>(out)) - text.begin());
  text.resize(out);
}

void RemoveChar(AnsiString& text, char c)
{
  std::erase(text, c);
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The characters a normalised line keeps: digits and "*-+/.()".
bool IsExpressionChar(char c)
{
  static constexpr auto Table = [] {
    std::array<bool, 256> table{};
    for (unsigned char k : std::string_view("0123456789*-+/.()"))
      table[k] = true;
    return table;
  }();
  return Table[static_cast<unsigned char>(c)];
}

// Rewrites every "A+p%" (or "A-p%") as "A+ (A*p / 100) ", the share p of everything before the
// sign. A that holds an operator is bracketed, so that the share is taken of its value and not of
// its last term. Returns false when the text would grow beyond MaxNormalizedLength.
bool ExpandPercentages(AnsiString& text, const TFormatSettings& settings)
{
  static constexpr std::string_view Tail = " / 100) ";
  for (size_t percent = text.find('%'); percent != AnsiString::npos; percent = text.find('%')) {
    text[percent] = ' ';
    size_t sign = percent == 0 ? AnsiString::npos : text.find_last_of("+-", percent - 1);
    size_t operandStart = sign == AnsiString::npos ? 0 : sign + 1;
    std::string_view whole(text);
    std::string_view left = sign == AnsiString::npos ? std::string_view() : whole.substr(0, sign);
    double operand = StrToFloat(whole.substr(operandStart, percent - operandStart), settings);
    AnsiString share = FormatCents(operand, false, settings);
    bool bracket = left.find_first_of("+-*/") != std::string_view::npos;

    size_t replacement = 2 + left.size() + (bracket ? 2 : 0) + 1 + share.size() + Tail.size();
    if (operandStart + replacement + (text.size() - percent) > MaxNormalizedLength)
      return false;
    AnsiString out;
    out.reserve(operandStart + replacement + (text.size() - percent));
    out.append(whole.substr(0, operandStart));
    out.append(" (");
    if (bracket)
      out.push_back('(');
    out.append(left);
    if (bracket)
      out.push_back(')');
    out.push_back('*');
    out.append(share);
    out.append(Tail);
    out.append(whole.substr(percent));
    text = std::move(out);
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// Expression evaluator
//
// The expression becomes a row of slots: slot 0 an opening bracket, the tokens, then a closing
// bracket. Groups are resolved innermost first, in the order of their closing brackets; inside a
// group, passes resolve signs, functions, "^", "*" "/" and "+" "-" in that order, each left to
// right, and each operator takes the nearest operand on either side, skipping slots of other kinds.
// The result of an operation stays in the left operand's slot; consumed slots are never used
// again.
//
// To stay linear, the slots not yet consumed form a doubly linked list, so that a search never
// steps over consumed slots (the insides of resolved groups). Each group keeps lists of its own
// signs, functions and operators, so a pass visits only those. And within one pass, the searches
// of successive operators never cover the same stretch twice: when the previous operator's right
// operand lies beyond this operator, nothing between was an operand, so the left operand is the
// previous result and the right search continues behind that operand.

constexpr char KindConsumed = 'd';
constexpr char KindNumber = 'z';
constexpr char KindVariable = 'x';
constexpr char KindResult = 'y';

bool IsOperand(char kind)
{
  return kind == KindNumber || kind == KindVariable || kind == KindResult;
}

[[noreturn]] void RaiseZeroDivide() { throw EZeroDivide("Floating point division by zero"); }
[[noreturn]] void RaiseInvalidOp() { throw EInvalidOp("Invalid floating point operation"); }
[[noreturn]] void RaiseOverflow() { throw EOverflow("Floating point overflow"); }

double Checked(double value)
{
  if (std::isnan(value))
    RaiseInvalidOp();
  if (!std::isfinite(value))
    RaiseOverflow();
  return value;
}

// Reads a decimal number at `first` as the C library's conversion would, without its locale:
// digits, an optional point and fraction, an optional exponent. A number too small for a double
// reads as 0; one too large raises EOverflow. Returns nullptr when no number starts here.
const char* ReadNumber(const char* first, const char* last, double& value)
{
  {
    // The usual short number ("40", "1234.50"): at most 15 digits and 22 decimals, no exponent,
    // is exactly its mantissa divided by a power of ten, which the division rounds correctly.
    static constexpr double Tens[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                      1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    int64_t mantissa = 0;
    int digits = 0;
    int decimals = -1;  // digits after the point; -1 before one
    const char* p = first;
    for (; p < last && digits <= 15; ++p) {
      if (IsDigit(*p)) {
        mantissa = mantissa * 10 + (*p - '0');
        ++digits;
        if (decimals >= 0)
          ++decimals;
      } else if (*p == '.' && decimals < 0) {
        decimals = 0;
      } else {
        break;
      }
    }
    const bool exponentFollows = p < last && (*p == 'e' || *p == 'E');
    if (digits > 0 && digits <= 15 && decimals <= 22 && !exponentFollows && (p == last || !IsDigit(*p))) {
      value = decimals > 0 ? static_cast<double>(mantissa) / Tens[decimals] : static_cast<double>(mantissa);
      return p;
    }
  }
  auto [end, error] = std::from_chars(first, last, value, std::chars_format::general);
  if (error == std::errc::invalid_argument)
    return nullptr;
  if (error == std::errc::result_out_of_range) {
    // Too large or too small: decide by the position of the first significant digit.
    long long magnitude = 0;  // the number lies in [10^(magnitude-1), 10^magnitude)
    const char* p = first;
    while (p < end && *p == '0')
      ++p;
    if (p < end && IsDigit(*p)) {
      while (p < end && IsDigit(*p)) {
        ++magnitude;
        ++p;
      }
    } else if (p < end && *p == '.') {
      ++p;
      while (p < end && *p == '0') {
        --magnitude;
        ++p;
      }
    }
    while (p < end && *p != 'e' && *p != 'E')
      ++p;
    long long exponent = 0;
    if (p < end) {
      ++p;
      bool negative = *p == '-';
      if (*p == '-' || *p == '+')
        ++p;
      for (; p < end; ++p)
        exponent = std::min<long long>(exponent * 10 + (*p - '0'), 1'000'000'000'000LL);
      if (negative)
        exponent = -exponent;
    }
    if (magnitude + exponent > 0)
      RaiseOverflow();
    value = 0;
  }
  return end;
}

enum OwnList { Additive, Functions, Powers, Products, OwnListCount };

struct Slot {
  double Value;
  int Prev;  // the unconsumed slots, doubly linked
  int Next;
  int Link;  // the next slot of the same own list of its group, or -1
  char Kind;
};

struct Group {
  int Open;
  int Head[OwnListCount];
  int Tail[OwnListCount];
};

struct Closing {
  int Slot;
  int Group;  // the group it closes, or -1 for a stray ")"
};

// The evaluator's working storage, kept per thread so that long expressions do not allocate (and
// fault in fresh pages) on every evaluation.
struct EvaluatorStorage {
  std::vector<Slot> Slots;
  std::vector<Group> Groups;
  std::vector<Closing> Closings;
  std::vector<int> Stack;  // the groups open while tokenising
};

class TEvaluator {
public:
  TEvaluator(std::string_view text, AngleMode angleMode, EvaluatorStorage& storage)
      : FText(text), FAngleMode(angleMode), FSlots(storage.Slots), FGroups(storage.Groups),
        FClosings(storage.Closings), FStack(storage.Stack)
  {
  }

  // 0 and the value, or 2.
  int Run(double& result)
  {
    if (!Tokenise())
      return 2;
    for (const Closing& closing : FClosings) {
      if (closing.Group < 0)
        return 2;
      if (!EvaluateGroup(FGroups[static_cast<size_t>(closing.Group)], closing.Slot))
        return 2;
    }
    if (!IsOperand(FSlots[0].Kind))
      return 2;
    for (size_t s = 1; s < FSlots.size(); ++s)
      if (FSlots[s].Kind != KindConsumed)
        return 2;
    result = FSlots[0].Value;
    return 0;
  }

private:
  int AddSlot(char kind, double value = 0)
  {
    const int index = static_cast<int>(FSlots.size());
    FSlots.push_back(Slot{value, index - 1, index + 1, -1, kind});
    return index;
  }

  void AppendOwn(OwnList list, int slot)
  {
    if (FStack.empty())
      return;  // after a stray ")": never evaluated, the walk rejects first
    Group& group = FGroups[static_cast<size_t>(FStack.back())];
    if (group.Tail[list] < 0)
      group.Head[list] = slot;
    else
      FSlots[static_cast<size_t>(group.Tail[list])].Link = slot;
    group.Tail[list] = slot;
  }

  void OpenGroup(int slot)
  {
    FGroups.push_back(Group{slot, {-1, -1, -1, -1}, {-1, -1, -1, -1}});
    FStack.push_back(static_cast<int>(FGroups.size()) - 1);
  }

  void CloseGroup(int slot)
  {
    int group = -1;
    if (!FStack.empty()) {
      group = FStack.back();
      FStack.pop_back();
    }
    FClosings.push_back(Closing{slot, group});
  }

  bool Tokenise()
  {
    static constexpr struct {
      std::string_view Name;
      char Kind;
    } Names[] = {{"sin", 's'},  {"cos", 'c'},  {"tan", 't'},  {"exp", 'e'},  {"ln", 'l'}, {"log", 'L'},
                 {"asin", 'S'}, {"acos", 'C'}, {"atan", 'T'}, {"sqrt", 'r'}, {"pi", 'p'}};

    FSlots.clear();
    FGroups.clear();
    FClosings.clear();
    FStack.clear();
    FSlots.reserve(FText.size() + 2);  // every token takes at least one character
    OpenGroup(AddSlot('('));
    const char* begin = FText.data();
    const char* end = begin + FText.size();
    for (const char* p = begin; p < end;) {
      char c = *p;
      if (c >= 'A' && c <= 'Z')
        c = static_cast<char>(c - 'A' + 'a');
      if (c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r') {
        ++p;
      } else if (IsDigit(c) || c == '.') {
        double value = 0;
        const char* next = ReadNumber(p, end, value);
        if (!next)
          return false;
        AddSlot(KindNumber, value);
        p = next;
      } else if (c == '(') {
        OpenGroup(AddSlot('('));
        ++p;
      } else if (c == ')') {
        CloseGroup(AddSlot(')'));
        ++p;
      } else if (c == '+' || c == '-') {
        AppendOwn(Additive, AddSlot(c));
        ++p;
      } else if (c == '*' || c == '/') {
        AppendOwn(Products, AddSlot(c));
        ++p;
      } else if (c == '^') {
        AppendOwn(Powers, AddSlot(c));
        ++p;
      } else if (c == 'x') {
        AddSlot(KindVariable, 0);
        ++p;
      } else {
        bool matched = false;
        for (const auto& name : Names) {
          if (static_cast<size_t>(end - p) < name.Name.size())
            continue;
          bool same = true;
          for (size_t i = 0; i < name.Name.size() && same; ++i) {
            char d = p[i];
            if (d >= 'A' && d <= 'Z')
              d = static_cast<char>(d - 'A' + 'a');
            same = d == name.Name[i];
          }
          if (!same)
            continue;
          if (name.Kind == 'p')
            AddSlot(KindNumber, 3.14159265358979);
          else
            AppendOwn(Functions, AddSlot(name.Kind));
          p += name.Name.size();
          matched = true;
          break;
        }
        if (!matched)
          return false;
      }
    }
    CloseGroup(AddSlot(')'));
    return true;
  }

  char& Kind(int slot) { return FSlots[static_cast<size_t>(slot)].Kind; }
  double& Value(int slot) { return FSlots[static_cast<size_t>(slot)].Value; }
  int Next(int slot) const { return FSlots[static_cast<size_t>(slot)].Next; }
  int Prev(int slot) const { return FSlots[static_cast<size_t>(slot)].Prev; }
  int Link(int slot) const { return FSlots[static_cast<size_t>(slot)].Link; }

  // Marks a slot consumed and takes it out of the list; its own links stay as they were.
  void Consume(int slot)
  {
    Kind(slot) = KindConsumed;
    int prev = Prev(slot);
    int next = Next(slot);
    if (prev >= 0)
      FSlots[static_cast<size_t>(prev)].Next = next;
    if (next < static_cast<int>(FSlots.size()))
      FSlots[static_cast<size_t>(next)].Prev = prev;
  }

  // The first operand from `from` on, stepping over other unconsumed slots; -1 on reaching `close`.
  int OperandFrom(int from, int close)
  {
    for (int s = from; s != close; s = Next(s))
      if (IsOperand(Kind(s)))
        return s;
    return -1;
  }

  void SignPass(const Group& group)
  {
    for (int k = group.Head[Additive]; k >= 0; k = Link(k)) {
      char kind = Kind(k);
      if (kind != '+' && kind != '-')
        continue;
      char before = Kind(k - 1);
      if (IsOperand(before) || before == KindConsumed || !IsOperand(Kind(k + 1)))
        continue;
      if (kind == '-')
        Value(k + 1) = -Value(k + 1);
      Consume(k);
    }
  }

  double ApplyFunction(char function, double argument) const
  {
    auto toRadians = [this](double a) {
      if (FAngleMode == AngleDegrees)
        return a * 0.017453292519943278;
      if (FAngleMode == AngleGrads)
        return a * 0.01570796326794895;
      return a;
    };
    auto fromRadians = [this](double a) {
      if (FAngleMode == AngleDegrees)
        return a * 57.29577951308238;
      if (FAngleMode == AngleGrads)
        return a * 63.6619772367582;
      return a;
    };
    switch (function) {
    case 's':
      return Checked(std::sin(toRadians(argument)));
    case 'c':
      return Checked(std::cos(toRadians(argument)));
    case 't':
      return Checked(std::tan(toRadians(argument)));
    case 'e':
      return Checked(std::exp(argument));
    case 'l':
    case 'L':
      if (argument == 0)
        RaiseZeroDivide();
      if (argument < 0)
        RaiseInvalidOp();
      return Checked(function == 'l' ? std::log(argument) : std::log10(argument));
    case 'S':
    case 'C':
      if (argument < -1 || argument > 1)
        RaiseInvalidOp();
      return Checked(fromRadians(function == 'S' ? std::asin(argument) : std::acos(argument)));
    case 'T':
      return Checked(fromRadians(std::atan(argument)));
    default:  // 'r'
      if (argument < 0)
        RaiseInvalidOp();
      return Checked(std::sqrt(argument));
    }
  }

  bool FunctionPass(const Group& group, int close)
  {
    int lastArgument = -1;
    for (int f = group.Head[Functions]; f >= 0; f = Link(f)) {
      // Nothing between f and the previous function's argument was an operand.
      int from = lastArgument > f ? Next(lastArgument) : Next(f);
      int argument = OperandFrom(from, close);
      if (argument < 0)
        return false;
      Value(f) = ApplyFunction(Kind(f), Value(argument));
      Kind(f) = KindResult;
      Consume(argument);
      lastArgument = argument;
    }
    return true;
  }

  static double ApplyOperator(char op, double left, double right)
  {
    switch (op) {
    case '^':
      if (left == 0 && right < 0)
        RaiseZeroDivide();
      return Checked(std::pow(left, right));
    case '*':
      return Checked(left * right);
    case '/':
      if (right == 0) {
        if (left == 0)
          RaiseInvalidOp();
        RaiseZeroDivide();
      }
      return Checked(left / right);
    case '+':
      return Checked(left + right);
    default:  // '-'
      return Checked(left - right);
    }
  }

  bool OperatorPass(const Group& group, OwnList list, int close)
  {
    int lastLeft = -1;
    int lastRight = -1;
    for (int k = group.Head[list]; k >= 0; k = Link(k)) {
      char op = Kind(k);
      if (op == KindConsumed)
        continue;  // a sign resolved earlier
      int left = -1;
      if (lastRight > k) {
        left = lastLeft;
      } else {
        for (int s = Prev(k); s != group.Open && s > lastRight; s = Prev(s))
          if (IsOperand(Kind(s))) {
            left = s;
            break;
          }
        if (left < 0 && lastRight >= 0)
          left = lastLeft;
      }
      int right = OperandFrom(lastRight > k ? Next(lastRight) : Next(k), close);
      if (left < 0 || right < 0)
        return false;
      Value(left) = ApplyOperator(op, Value(left), Value(right));
      Kind(left) = KindResult;
      Consume(right);
      Consume(k);
      lastLeft = left;
      lastRight = right;
    }
    return true;
  }

  bool EvaluateGroup(const Group& group, int close)
  {
    SignPass(group);
    if (!FunctionPass(group, close))
      return false;
    SignPass(group);
    if (!OperatorPass(group, Powers, close) || !OperatorPass(group, Products, close) ||
        !OperatorPass(group, Additive, close))
      return false;
    int first = OperandFrom(Next(group.Open), close);
    if (first < 0)
      return false;
    Value(group.Open) = Value(first);
    Kind(group.Open) = KindResult;
    Consume(first);
    Consume(close);
    return true;
  }

  std::string_view FText;
  AngleMode FAngleMode;
  std::vector<Slot>& FSlots;
  std::vector<Group>& FGroups;
  std::vector<Closing>& FClosings;  // every ")" in order
  std::vector<int>& FStack;
};

// The plainest expressions, the shape of nearly every normalised line: numbers, "+ - * /",
// brackets, and at most one sign before a number or a bracket, with nothing else between. Read by
// recursive descent, they get the same operations on the same operands in the same order as the
// slot evaluator applies to them, so the same value. Any other text, a fault (a division by zero,
// a result that is not finite) or deep brackets give false, and the slot evaluator decides,
// raising its faults in its own order. A number too large raises EOverflow here as it would there:
// every text before it is of the plain shape, so the slot evaluator reads up to it too.
class TPlainEvaluator {
public:
  explicit TPlainEvaluator(std::string_view text) : FPos(text.data()), FEnd(text.data() + text.size()) {}

  bool Run(double& result)
  {
    double value = 0;
    if (!Sum(value) || FPos != FEnd)
      return false;
    result = value;
    return true;
  }

private:
  static constexpr int MaxDepth = 64;

  bool Sum(double& value)
  {
    if (!Product(value))
      return false;
    while (FPos < FEnd && (*FPos == '+' || *FPos == '-')) {
      const char op = *FPos++;
      double right = 0;
      if (!Product(right))
        return false;
      value = op == '+' ? value + right : value - right;
      if (!std::isfinite(value))
        return false;
    }
    return true;
  }

  bool Product(double& value)
  {
    if (!Factor(value))
      return false;
    while (FPos < FEnd && (*FPos == '*' || *FPos == '/')) {
      const char op = *FPos++;
      double right = 0;
      if (!Factor(right))
        return false;
      if (op == '/' && right == 0)
        return false;
      value = op == '*' ? value * right : value / right;
      if (!std::isfinite(value))
        return false;
    }
    return true;
  }

  bool Factor(double& value)
  {
    bool negative = false;
    if (FPos < FEnd && (*FPos == '+' || *FPos == '-'))
      negative = *FPos++ == '-';
    if (FPos == FEnd)
      return false;
    if (*FPos == '(') {
      if (++FDepth > MaxDepth)
        return false;
      ++FPos;
      if (!Sum(value) || FPos == FEnd || *FPos != ')')
        return false;
      ++FPos;
      --FDepth;
    } else if (IsDigit(*FPos) || *FPos == '.') {
      const char* next = ReadNumber(FPos, FEnd, value);
      if (!next)
        return false;
      FPos = next;
    } else {
      return false;
    }
    if (negative)
      value = -value;
    return true;
  }

  const char* FPos;
  const char* FEnd;
  int FDepth = 0;
};

// What NormalizeLine does with the character at `i` of `line` under `settings`: a decimal point of
// the expression, a character it drops (blanks, the thousands separator, a comma that is no decimal
// separator, a decimal comma that no digit follows), or anything else.
enum class SeparatorRole { Decimal, Dropped, Other };

SeparatorRole RoleOf(std::string_view line, size_t i, const TFormatSettings& settings)
{
  const char c = line[i];
  if (c == ' ' || c == settings.ThousandSeparator)
    return SeparatorRole::Dropped;
  if (c == '.')
    return SeparatorRole::Decimal;
  if (c != ',')
    return SeparatorRole::Other;
  if (settings.DecimalSeparator != ',')
    return SeparatorRole::Dropped;
  // ",-" becomes ",0"; any other decimal comma counts only when a digit follows once the blanks and
  // thousands separators are gone.
  if (i + 1 < line.size() && line[i + 1] == '-')
    return SeparatorRole::Decimal;
  size_t next = i + 1;
  while (next < line.size() && (line[next] == ' ' || line[next] == settings.ThousandSeparator))
    ++next;
  return next < line.size() && IsDigit(line[next]) ? SeparatorRole::Decimal : SeparatorRole::Dropped;
}

}  // namespace

AnsiString ConvertLineSeparators(std::string_view line, const TFormatSettings& written, const TFormatSettings& reading)
{
  AnsiString text(line);
  if (written.DecimalSeparator == reading.DecimalSeparator && written.ThousandSeparator == reading.ThousandSeparator)
    return text;
  // The reader's decimal separator where its normaliser can read it as one, else the point.
  const char readerDecimal = reading.DecimalSeparator;
  const char decimal = readerDecimal == ',' || (readerDecimal == '.' && reading.ThousandSeparator != '.') ? readerDecimal : '.';
  const bool decimalRead = decimal == ',' || reading.ThousandSeparator != '.';
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    const SeparatorRole writer = RoleOf(line, i, written);
    if (writer == SeparatorRole::Other)
      continue;
    const SeparatorRole reader = RoleOf(line, i, reading);
    if (writer == SeparatorRole::Decimal) {
      if (decimalRead && (c == written.DecimalSeparator || reader != SeparatorRole::Decimal))
        text[i] = decimal;
    } else {
      const bool grouping = c == written.ThousandSeparator && i > 0 && IsDigit(line[i - 1]) && i + 1 < line.size() &&
                            IsDigit(line[i + 1]);
      if (grouping || reader == SeparatorRole::Decimal)
        text[i] = reading.ThousandSeparator;
    }
  }
  return text;
}

AnsiString NormalizeLine(std::string_view line)
{
  return NormalizeLine(line, FormatSettings());
}

namespace {

bool IsMultiplicationSign(char c)
{
  return c == 'x' || c == '\xE1' || c == '\xE0' || c == 'a';
}

// The normaliser's last step: a decimal comma becomes a point; every character that is not part
// of an expression goes.
void KeepExpression(AnsiString& text, bool decimalComma)
{
  // Through plain pointers: a store through the string's own index operator may change the string,
  // for all the compiler knows, so it would load its data and size again for every character.
  char* const begin = text.data();
  const char* const end = begin + text.size();
  char* out = begin;
  for (const char* p = begin; p < end; ++p) {
    char c = *p;
    if (decimalComma && c == ',')
      c = '.';
    if (IsExpressionChar(c))
      *out++ = c;
  }
  text.resize(static_cast<size_t>(out - begin));
}

// NormalizeLine in one pass (two more for a line with percentages), for the lines nearly all are:
// multiplication signs of one kind only. Each character goes through the steps of NormalizeLineInto
// below in turn, with the same result: the patterns those replace cannot overlap or make one
// another. Gives false, `text` then undefined, for any other line (and for separators that could
// make them overlap).
bool NormalizePlainLine(AnsiString& text, std::string_view line, const TFormatSettings& settings)
{
  const char decimal = settings.DecimalSeparator;
  const char thousands = settings.ThousandSeparator;
  if (decimal == ' ' || decimal == '-' || decimal == '%' || decimal == thousands || IsMultiplicationSign(decimal) ||
      thousands == '*' || thousands == '0')
    return false;
  // With a percentage the characters stop before the last step, dropped ones as blanks, for the
  // expansion to read.
  const bool percentages = line.find('%') != std::string_view::npos;
  const bool decimalComma = decimal == ',';
  text.resize(line.size());  // every step keeps or shortens the text
  char* const begin = text.data();
  char* out = begin;
  // The last character the replacements and the erasure leave is held back until the next one is
  // known: whether a "," or "-" goes depends on it.
  char held = 0;
  bool holding = false;
  auto pass = [&](char next) {
    char c = held;
    if ((c == ',' || c == '-') && !IsDigit(next) && (c == ',' || next != '(')) {
      if (percentages)
        *out++ = ' ';
      return;
    }
    if (percentages) {
      *out++ = c;
      return;
    }
    if (decimalComma && c == ',')
      c = '.';
    if (IsExpressionChar(c))
      *out++ = c;
  };
  auto keep = [&](char c) {
    if (holding)
      pass(c);
    held = c;
    holding = true;
  };
  char sign = 0;  // the one kind of multiplication sign met
  // Whether a multiplication sign of another kind stands at `i`, as the scan below finds them.
  auto otherSignAt = [&](size_t i) {
    return i + 2 < line.size() && line[i] == ' ' && line[i + 2] == ' ' && IsMultiplicationSign(line[i + 1]) &&
           line[i + 1] != sign;
  };
  const size_t size = line.size();
  for (size_t i = 0; i < size;) {
    const char c = line[i];
    if (c == decimal && i + 1 < size && line[i + 1] == '-') {
      // ",--" and then ",-" become ",0".
      keep(decimal);
      keep('0');
      i += i + 2 < size && line[i + 2] == '-' ? 3 : 2;
      continue;
    }
    if (c == ' ' && i + 2 < size && line[i + 2] == ' ' && IsMultiplicationSign(line[i + 1])) {
      if (sign == 0)
        sign = line[i + 1];
      if (line[i + 1] != sign || otherSignAt(i + 2))
        return false;
      keep('*');
      i += 3;
      continue;
    }
    if (c != ' ' && c != thousands)
      keep(c);
    ++i;
  }
  if (holding)
    pass('\0');
  text.resize(static_cast<size_t>(out - begin));
  if (percentages) {
    if (!ExpandPercentages(text, settings)) {
      text.clear();
      return true;
    }
    KeepExpression(text, decimalComma);
  }
  return true;
}

// NormalizeLine into `text`, whose storage is reused: a recalculation normalises every line
// through one buffer.
void NormalizeLineInto(AnsiString& text, std::string_view line, const TFormatSettings& settings)
{
  text.clear();
  if (line.size() > MaxNormalizedLength)
    return;
  if (NormalizePlainLine(text, line, settings))
    return;
  const char decimal = settings.DecimalSeparator;
  text.assign(line);
  // The replacements run in order; one only where the line holds its pattern. A replacement
  // cannot make a later pattern: it takes blanks away and leaves "*" or a digit.
  bool multiplication[4] = {};
  bool decimalDash = false;
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] == decimal && text[i + 1] == '-')
      decimalDash = true;
    if (text[i] == ' ' && i + 2 < text.size() && text[i + 2] == ' ') {
      switch (text[i + 1]) {
      case 'x': multiplication[0] = true; break;
      case '\xE1': multiplication[1] = true; break;
      case '\xE0': multiplication[2] = true; break;
      case 'a': multiplication[3] = true; break;
      default: break;
      }
    }
  }
  static constexpr std::string_view Signs[] = {" x ", " \xE1 ", " \xE0 ", " a "};
  for (size_t k = 0; k < std::size(Signs); ++k)
    if (multiplication[k])
      ReplaceAll(text, Signs[k], "*");
  if (decimalDash) {
    const char decimalDashes[] = {decimal, '-', '-'};
    const char decimalZero[] = {decimal, '0'};
    ReplaceAll(text, std::string_view(decimalDashes, 3), std::string_view(decimalZero, 2));
    ReplaceAll(text, std::string_view(decimalDashes, 2), std::string_view(decimalZero, 2));
  }
  // Thousands separators become blanks, and every blank goes.
  const char thousands = settings.ThousandSeparator;
  std::erase_if(text, [thousands](char c) { return c == ' ' || c == thousands; });
  // A "," not followed by a digit goes; so does a "-" not followed by a digit or "(": a minus
  // before a bracket is kept ("100-(20+5)", "-(5)"), before another sign or at the end it is
  // dropped. (One pass serves both: a "-" before a "," goes whatever becomes of the ",".)
  const size_t last = text.size();
  for (size_t i = 0; i < last; ++i) {
    const char c = text[i];
    if (c != ',' && c != '-')
      continue;
    const char next = i + 1 < last ? text[i + 1] : '\0';
    if (!IsDigit(next) && (c == ',' || next != '('))
      text[i] = ' ';
  }
  if (text.find('%') != AnsiString::npos && !ExpandPercentages(text, settings)) {
    text.clear();
    return;
  }
  KeepExpression(text, decimal == ',');
}

}  // namespace

AnsiString NormalizeLine(std::string_view line, const TFormatSettings& settings)
{
  AnsiString text;
  NormalizeLineInto(text, line, settings);
  return text;
}

int EvaluateExpression(std::string_view expression, AngleMode angleMode, double& result)
{
  size_t nul = expression.find('\0');
  if (nul != std::string_view::npos)
    expression = expression.substr(0, nul);
  if (expression.size() >= static_cast<size_t>(std::numeric_limits<int>::max() / 2))
    return 2;  // slots are numbered with int; no sheet line comes near this
  if (TPlainEvaluator(expression).Run(result))
    return 0;
  thread_local EvaluatorStorage storage;
  TEvaluator evaluator(expression, angleMode, storage);
  return evaluator.Run(result);
}

double RoundCents(double value)
{
  static constexpr double Limit = 9007199254740992.0;  // 2^53: beyond it cents are not exact
  double cents = value * 100;
  if (!std::isfinite(cents) || std::fabs(cents) >= Limit)
    throw EOverflow("Floating point overflow");
  cents = cents >= 0 ? cents + 0.5000000001 : cents - 0.5000000001;
  return static_cast<double>(static_cast<int64_t>(cents)) * 0.01;
}

double ParseAmount(std::string_view text)
{
  AnsiString plain(text);
  RemoveChar(plain, FormatSettings().ThousandSeparator);
  return RoundCents(StrToFloat(plain));
}

namespace {

// The cents of an amount of at most 10^15 (not negative) as FormatFloat gives them: the decimal
// at 15 significant digits, D x 10^(exponent - 14), rounded half up to cents.
int64_t CentsBy15Digits(double amount)
{
  static constexpr int64_t Powers[] = {1,           10,           100,           1000,           10000,
                                       100000,      1000000,      10000000,      100000000,      1000000000,
                                       10000000000, 100000000000, 1000000000000, 10000000000000, 100000000000000,
                                       1000000000000000};
  // The shortest digits that read back as the amount are, when there are 15 or fewer, also its
  // rounding to 15 digits (a double keeps every decimal of 15 digits); only longer ones need the
  // slower rounding to a precision.
  char buffer[32];
  std::to_chars_result printed = std::to_chars(buffer, buffer + sizeof buffer, amount, std::chars_format::scientific);
  int significant = 0;
  for (const char* c = buffer; c < printed.ptr && *c != 'e'; ++c)
    significant += IsDigit(*c);
  if (significant > 15) {
    printed = std::to_chars(buffer, buffer + sizeof buffer, amount, std::chars_format::scientific, 14);
    significant = 15;
  }
  const char* p = buffer;
  int64_t digits = 0;
  for (; p < printed.ptr && *p != 'e'; ++p)
    if (*p != '.')
      digits = digits * 10 + (*p - '0');
  digits *= Powers[15 - significant];
  int exponent = 0;
  std::from_chars(p + (p[1] == '+' ? 2 : 1), printed.ptr, exponent);
  const int keep = exponent + 3;  // the digits that stand before the third decimal
  if (keep >= 15)
    return digits * Powers[keep - 15];
  if (keep < 0)
    return 0;
  const int64_t unit = Powers[15 - keep];
  return digits / unit + (digits % unit >= unit / 2 ? 1 : 0);
}

}  // namespace

AnsiString FormatCents(double value, bool grouped, const TFormatSettings& settings, double* shown)
{
  if (shown)
    *shown = std::numeric_limits<double>::quiet_NaN();
  if (!(std::fabs(value) < 1e15))  // not finite, or beyond the cent counts kept here
    return FormatFloat(grouped ? "#,##0.00" : "0.00", value, settings);
  // As FormatFloat: the decimal at 15 significant digits rounded half away from zero to cents; an
  // amount that rounds to zero has no sign. That decimal lies within 5.2e-15 of the hundredfold
  // amount as computed, relative to it: unless that is so near a half cent, rounding it gives the
  // same cents.
  const bool negative = std::signbit(value);
  const double hundredfold = std::fabs(value) * 100;
  const double below = std::floor(hundredfold);
  const double fraction = hundredfold - below;
  int64_t cents = 0;
  if (hundredfold < 1e13 && std::fabs(fraction - 0.5) > hundredfold * 1e-14)
    cents = static_cast<int64_t>(below) + (fraction > 0.5 ? 1 : 0);
  else
    cents = CentsBy15Digits(std::fabs(value));
  // The integer part's digits with their separators, written from the right.
  char text[40];
  char* end = text + sizeof text;
  char* q = end;
  *--q = static_cast<char>('0' + cents % 10);
  *--q = static_cast<char>('0' + cents / 10 % 10);
  *--q = settings.DecimalSeparator;
  int64_t whole = cents / 100;
  for (int n = 0;; ++n) {
    if (grouped && n > 0 && n % 3 == 0)
      *--q = settings.ThousandSeparator;
    *--q = static_cast<char>('0' + whole % 10);
    whole /= 10;
    if (whole == 0)
      break;
  }
  if (negative && cents != 0)
    *--q = '-';
  if (shown && cents < (int64_t{1} << 48))
    *shown = static_cast<double>(negative ? -cents : cents) * 0.01;
  return AnsiString(q, static_cast<size_t>(end - q));
}

AnsiString FormatPadded(std::string_view format, double value, int width)
{
  AnsiString text = FormatFloat(format, value);
  if (Length(text) < width)
    text.insert(0, static_cast<size_t>(width - Length(text)), ' ');
  return text;
}

// ---------------------------------------------------------------------------------------------
// The sheet

namespace {

bool IsBlankText(std::string_view text)
{
  return text.find_first_not_of(' ') == std::string_view::npos;
}

// The mark column without blanks at its ends, as Trim gives it, without a copy.
std::string_view TrimmedView(std::string_view text)
{
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= 0x20)
    text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= 0x20)
    text.remove_suffix(1);
  return text;
}

bool IsEvaluatedMark(std::string_view mark)
{
  return TrimmedView(mark) == "=";
}

bool IsSumMark(std::string_view mark)
{
  std::string_view trimmed = TrimmedView(mark);
  if (trimmed.size() != 3 && trimmed.size() != 5)
    return false;
  return SameText(trimmed, "sum") || SameText(trimmed, "summe");
}

constexpr int ColumnLine = 1;
constexpr int ColumnMark = 2;
constexpr int ColumnResult = 3;
constexpr int ColumnHidden = 5;
constexpr int FirstMovedColumn = 1;
constexpr int LastMovedColumn = 5;

}  // namespace

TSumoraSheet::TSumoraSheet() : FCells(static_cast<size_t>(RowCount * ColCount))
{
  SetCells(ColumnLine, 0, "Calculation");
  SetCells(ColumnMark, 0, "=/Sum");
  SetCells(ColumnResult, 0, "       Result");
}

void TSumoraSheet::CheckCell(int col, int row) const
{
  if (col < 0 || col >= ColCount || row < 0 || row >= RowCount)
    throw ERangeError("Grid index out of range");
}

const AnsiString& TSumoraSheet::Cells(int col, int row) const
{
  CheckCell(col, row);
  return FCells[static_cast<size_t>(row * ColCount + col)];
}

void TSumoraSheet::SetCells(int col, int row, const AnsiString& text)
{
  CheckCell(col, row);
  FCells[static_cast<size_t>(row * ColCount + col)] = text;
}

void TSumoraSheet::Calculate()
{
  try {
    CalculateRows();
  } catch (...) {
    CellsChanged();
    throw;
  }
  ResultsShown = true;
  CellsChanged();
}

// The result column's text: the amount formatted "#,##0.00", padded with blanks to 15 characters.
AnsiString PaddedResult(double value, const TFormatSettings& settings, double* shown)
{
  AnsiString text = FormatCents(value, true, settings, shown);
  if (text.size() < 15)
    text.insert(0, 15 - text.size(), ' ');
  return text;
}

AnsiString UnreadResult(const TFormatSettings& settings)
{
  AnsiString text = AnsiString(UnreadMark) + " " + FormatCents(0, true, settings);
  if (text.size() < 15)
    text.insert(0, 15 - text.size(), ' ');
  return text;
}

std::string_view LineForMessage(std::string_view line)
{
  return TrimmedView(line).substr(0, 60);
}

void TSumoraSheet::CalculateRows()
{
  const TFormatSettings& settings = FormatSettings();
  const bool keepShown = settings.ThousandSeparator != settings.DecimalSeparator;
  // A "Sum" row adds the results shown in the "=" rows above it, as read back from their text.
  // Every "=" row's text is written by the first pass, so its value is kept from there.
  std::array<double, RowCount> shown;
  // Rows and columns here are always in range.
  auto cell = [this](int col, int row) -> AnsiString& { return FCells[static_cast<size_t>(row * ColCount + col)]; };
  AnsiString text;
  Total = 0;
  UnreadLines = 0;
  FirstUnreadRow = 0;
  for (int row = 1; row < RowCount; ++row) {
    if (!IsEvaluatedMark(cell(ColumnMark, row)))
      continue;
    double value = 0;
    int code = 0;
    try {
      NormalizeLineInto(text, cell(ColumnLine, row), settings);
      code = EvaluateExpression(text, AngleRadians, value);
    } catch (Exception& error) {
      // The message says which line stopped the calculation.
      error.SetMessage(error.Message() + " in line " + std::to_string(row) + ": " +
                       MessageText(LineForMessage(cell(ColumnLine, row))));
      throw;
    }
    double& kept = shown[static_cast<size_t>(row)];
    // A rejected line counts 0; unless it is empty, its result says that it was not read, so that
    // a total short by it does not pass for a right one.
    if (code != 0 && !IsBlankText(cell(ColumnLine, row))) {
      if (UnreadLines++ == 0)
        FirstUnreadRow = row;
      cell(ColumnResult, row) = UnreadResult(settings);
      kept = 0;
      Total = RoundCents(Total);
      continue;
    }
    Total = RoundCents(RoundCents(value) + Total);
    cell(ColumnResult, row) = PaddedResult(value, settings, &kept);
    if (!keepShown)
      kept = std::numeric_limits<double>::quiet_NaN();
  }
  for (int row = 1; row < RowCount; ++row) {
    if (!IsSumMark(cell(ColumnMark, row)))
      continue;
    double sum = 0;
    for (int above = row - 1; above >= 0 && IsEvaluatedMark(cell(ColumnMark, above)); --above) {
      const double value = above > 0 ? shown[static_cast<size_t>(above)] : std::numeric_limits<double>::quiet_NaN();
      sum += std::isnan(value) ? ParseAmount(TrimmedView(cell(ColumnResult, above))) : value;
    }
    cell(ColumnResult, row) = PaddedResult(sum, settings, nullptr);
  }
}

double TSumoraSheet::GetTotal() const
{
  return RoundCents(Total);
}

int TSumoraSheet::UsedRows() const
{
  for (int row = LastRow; row >= 1; --row)
    for (int col = ColumnLine; col <= ColumnResult; ++col)
      if (!IsBlankText(Cells(col, row)))
        return row + 1;
  return 0;
}

void TSumoraSheet::ClearGrid()
{
  // The hidden columns 4 and 5 too: kept, an old sheet's hidden cells would be saved with the next file.
  for (int row = 1; row < RowCount; ++row)
    for (int col = FirstMovedColumn; col <= LastMovedColumn; ++col)
      SetCells(col, row, {});
  Total = 0;
  UnreadLines = 0;
  FirstUnreadRow = 0;
  ResultsShown = true;
  Modified = false;
  CellsChanged();
}

void TSumoraSheet::ClearResults()
{
  for (int row = 1; row < RowCount; ++row) {
    SetCells(ColumnResult, row, {});
    SetCells(ColumnHidden, row, {});
  }
  ResultsShown = false;
  UnreadLines = 0;
  FirstUnreadRow = 0;
  ResultsCleared();
}

// Moves columns 1 to 5 of rows `row`..499 one row down (direction 1, emptying `row`) or of rows
// `row`+1..499 one row up (direction -1, emptying row 499).
void TSumoraSheet::MoveLines(int row, int direction)
{
  if (row < 1 || row > LastRow)
    throw ERangeError("Grid index out of range");
  auto cell = [this](int col, int r) -> AnsiString& { return FCells[static_cast<size_t>(r * ColCount + col)]; };
  for (int col = FirstMovedColumn; col <= LastMovedColumn; ++col) {
    if (direction > 0) {
      for (int r = LastRow; r > row; --r)
        cell(col, r) = std::move(cell(col, r - 1));
      cell(col, row).clear();
    } else {
      for (int r = row; r < LastRow; ++r)
        cell(col, r) = std::move(cell(col, r + 1));
      cell(col, LastRow).clear();
    }
  }
  if (ResultsShown)
    ClearResults();
  Modified = true;
  CellsChanged();
}

void TSumoraSheet::InsertLine(int row)
{
  if (UsedRows() == RowCount)
    throw Exception("The sheet is full (line 499 is in use): delete a line before inserting one.");
  MoveLines(row, 1);
}

void TSumoraSheet::DeleteLine(int row)
{
  MoveLines(row, -1);
}

void TSumoraSheet::CellEdited()
{
  if (ResultsShown) {
    ClearResults();
    CellsChanged();
  }
  Modified = true;
}

}  // namespace ampwise
