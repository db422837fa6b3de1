// The built-in functions of module "SYSFUNC": strings, numbers, dates and messages on the
// platform's conversions in the user's locale.
#include <cmath>

#include "platform/core/Exceptions.h"
#include "platform/core/Hooks.h"
#include "platform/core/SysUtils.h"
#include "report/output/RpDefine.h"
#include "report/script/RvScriptCPU.h"
#include "report/script/RvScriptLibrary.h"
#include "report/script/RvScriptNativeWrap.h"

namespace ampwise {
namespace {

// ---- strings -----------------------------------------------------------------------------------

// Raises the string pool's error before a text of `length` bytes is built.
void CheckStringLength(uint64_t length)
{
  // The limit is tested here for one text alone; the pool tests it again against the total of its
  // live strings when the result is stored. The 64-bit parameter lets callers pass sums and
  // doubled sizes that 32 bits could not hold.
  if (length > MaxScriptStringBytes)
    RaiseReportError(Translate("Out of script string memory"));
}

void ShowMessage(AnsiString text)
{
  TMessageBoxRequest request;
  // The text is this function's own copy, so the box does not depend on the script's string while
  // it is open.
  request.Text = std::move(text);
  request.Type = TMsgDlgType::mtCustom;
  request.Buttons = mbOK;
  MessageBox(request);
}

AnsiString IntToStrScript(int32_t value)
{
  return IntToStr(value);
}

int32_t StrToIntScript(const AnsiString& text)
{
  return StrToInt(text);
}

int32_t StrToIntDefScript(const AnsiString& text, int32_t fallback)
{
  return StrToIntDef(text, fallback);
}

long double StrToFloatScript(const AnsiString& text)
{
  return StrToFloat(text);
}

AnsiString FloatToStrScript(long double value)
{
  return FloatToStr(static_cast<double>(value));
}

// The text of the string variable at a `var` address, and storing a new one there.
AnsiString VarText(uint8_t* slot)
{
  // The result is a copy, because the pool's entry may move when a string is added and may lose
  // its text when it is released.
  return ScriptStringText(LoadWord(slot));
}

void StoreVarText(uint8_t* slot, const AnsiString& text)
{
  // The new string is made before the old one is released: if the pool raises, the variable still
  // holds its old handle and reference. An empty text gives handle 0.
  const uint32_t handle = NewScriptString(text);
  ReleaseScriptString(LoadWord(slot));
  StoreWord(slot, handle);
}

// DELETE (var text, index, count).
void DeleteNative(TDedaNativeCall& call)
{
  call.Expect(3);
  // Arguments are read from the last parameter to the first, so the order of these reads must
  // mirror the parameter list.
  const int32_t count = call.Int();
  const int32_t index = call.Int();
  uint8_t* slot = call.Var(4);
  AnsiString text = VarText(slot);
  // Deleting can only shorten the text, so an equal size means nothing was removed and the
  // variable keeps its handle. Removing 2 bytes at index 2 of "ABCD" leaves "AD", sizes 4 and 2,
  // and stores a new string.
  const size_t before = text.size();
  Delete(text, index, count);
  if (text.size() != before)
    StoreVarText(slot, text);
}

// INSERT (source, var text, index): an index below 1 inserts at the start, past the end appends.
void InsertNative(TDedaNativeCall& call)
{
  call.Expect(3);
  const int32_t index = call.Int();
  uint8_t* slot = call.Var(4);
  const AnsiString source = call.String();
  AnsiString text = VarText(slot);
  // This test follows the reads, so all three arguments are consumed and a stale handle in the
  // variable still raises, even when there is nothing to insert.
  if (source.empty())
    return;
  CheckStringLength(static_cast<uint64_t>(text.size()) + source.size());
  Insert(source, text, index);
  StoreVarText(slot, text);
}

uint8_t UpperAscii(uint8_t c)
{
  // Only the bytes 'a' to 'z' change, for example 97 to 65; accented letters keep their value, so
  // COMPARE treats their two cases as different.
  return c >= 'a' && c <= 'z' ? static_cast<uint8_t>(c - 32) : c;
}

// The difference of the first differing bytes (after `map`), else of the lengths.
template <uint8_t (*Map)(uint8_t)>
int32_t CompareBytes(std::string_view a, std::string_view b)
{
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    // Going through uint8_t makes bytes from 128 up compare above ASCII even where char is signed.
    const int x = Map(static_cast<uint8_t>(a[i]));
    const int y = Map(static_cast<uint8_t>(b[i]));
    if (x != y)
      return x - y;
  }
  // With equal starts the shorter text comes first: "AB" against "ABCD" gives 2 - 4 = -2. The
  // subtraction is signed, since unsigned sizes would wrap. Callers can rely on the sign, not on
  // -1 or 1.
  return static_cast<int32_t>(static_cast<int64_t>(a.size()) - static_cast<int64_t>(b.size()));
}

// The identity map, which makes CompareBytes case-sensitive for COMPARECASE.
uint8_t SameByte(uint8_t c)
{
  return c;
}

AnsiString MakeStr(uint8_t c, int32_t count)
{
  // This must precede the length check: a negative count widened to uint64_t would become huge and
  // raise the memory error instead of giving an empty string.
  if (count <= 0)
    return AnsiString();
  CheckStringLength(static_cast<uint64_t>(count));
  return StringOfChar(static_cast<char>(c), count);
}

uint8_t Chr(int32_t code)
{
  // Only the low 8 bits are kept, so 321 gives 65.
  return static_cast<uint8_t>(code);
}

// The platform's helpers under the parameter types the natives read. They make no script strings
// while they run, so they read their texts in place (std::string_view) rather than copied.
// COPY gives its part of the text as a view too: the result string is made straight from it.
std::string_view CopyScript(std::string_view text, int32_t index, int32_t count)
{
  return CopyView(text, index, count);
}

int32_t LengthScript(std::string_view text)
{
  return Length(text);
}

int32_t PosScript(std::string_view part, std::string_view text)
{
  return Pos(part, text);
}

AnsiString TrimScript(std::string_view text)
{
  return Trim(text);
}

AnsiString TrimLeftScript(std::string_view text)
{
  return TrimLeft(text);
}

AnsiString TrimRightScript(std::string_view text)
{
  return TrimRight(text);
}

AnsiString UpperCaseScript(std::string_view text)
{
  return UpperCase(text);
}

AnsiString LowerCaseScript(std::string_view text)
{
  return LowerCase(text);
}

AnsiString CurrToStrScript(TScriptCurrency value)
{
  // A currency is held as a whole number of ten-thousandths: 125000 stands for 12.5.
  return CurrToStr(static_cast<double>(value.Scaled) / 10000.0);
}

TScriptCurrency StrToCurrScript(const AnsiString& text)
{
  // The product may land just beside a whole number in binary, and a cast alone would cut it to
  // the one below, so it is rounded first.
  return TScriptCurrency{static_cast<int64_t>(std::nearbyint(StrToCurr(text) * 10000.0))};
}

AnsiString QuotedStr(const AnsiString& text, uint8_t quote)
{
  // The bound is the worst case, every byte a quote that gets doubled, plus the two enclosing
  // quotes: 3 quotes give 8 bytes.
  CheckStringLength(static_cast<uint64_t>(text.size()) * 2 + 2);
  return AnsiQuotedStr(text, static_cast<char>(quote));
}

// ---- dates -------------------------------------------------------------------------------------

AnsiString DateTimeToStrScript(double value)
{
  return DateTimeToStr(value);
}

double StrToDateTimeScript(const AnsiString& text)
{
  return StrToDateTime(text);
}

AnsiString DateToStrScript(double value)
{
  return DateToStr(value);
}

double StrToDateScript(const AnsiString& text)
{
  return StrToDate(text);
}

AnsiString TimeToStrScript(double value)
{
  return TimeToStr(value);
}

double StrToTimeScript(const AnsiString& text)
{
  return StrToTime(text);
}

double DateScript()
{
  // The whole part of a date value counts days and the fraction is the time, so 45000.75 becomes
  // 45000.
  return std::floor(Now());
}

double NowScript()
{
  return Now();
}

int32_t DayOfWeekScript(double value)
{
  return DayOfWeek(value);
}

// BREAKUPDATE (date, var year, var month, var day) and BREAKUPTIME (time, var hour, var minute,
// var second, var millisecond): 16-bit results.
void BreakUp(TDedaNativeCall& call, bool date)
{
  const int parts = date ? 3 : 4;
  // The double counts as two and each address as one: 5 for a date, 6 for a time.
  call.Expect(2 + parts);
  uint8_t* cells[4] = {};
  // The addresses come last parameter first, so filling from the highest index down puts the year
  // or hour in cells[0].
  for (int i = parts; i-- > 0;)
    cells[i] = call.Var(2);
  const double value = call.Double();
  // Everything is decoded into locals first, so no variable is changed if decoding raises.
  int values[4] = {};
  if (date)
    DecodeDate(value, values[0], values[1], values[2]);
  else
    DecodeTime(value, values[0], values[1], values[2], values[3]);
  for (int i = 0; i < parts; ++i) {
    // The low byte goes first: 2024 is 0x07E8, stored as E8 then 07.
    cells[i][0] = static_cast<uint8_t>(values[i]);
    cells[i][1] = static_cast<uint8_t>(values[i] >> 8);
  }
}

void BreakUpDate(TDedaNativeCall& call)
{
  BreakUp(call, true);
}

void BreakUpTime(TDedaNativeCall& call)
{
  BreakUp(call, false);
}

double CreateDate(uint16_t year, uint16_t month, uint16_t day)
{
  return EncodeDate(year, month, day);
}

double CreateTime(uint16_t hour, uint16_t minute, uint16_t second, uint16_t millisecond)
{
  return EncodeTime(hour, minute, second, millisecond);
}

// ---- numbers -----------------------------------------------------------------------------------

int32_t Abs(int32_t value)
{
  // Negating as unsigned avoids signed overflow; -2147483648, which has no positive counterpart in
  // 32 bits, comes back unchanged.
  return value < 0 ? static_cast<int32_t>(0u - static_cast<uint32_t>(value)) : value;
}

long double AbsExt(long double value)
{
  return std::fabs(value);
}

// The processor's faults of a function result: an invalid operand, a pole, an overflow.
long double Checked(long double result, long double argument)
{
  // A NaN that was passed in goes through; one that the function produced, as Sqrt(-1) does,
  // raises.
  if (std::isnan(result) && !std::isnan(argument))
    throw EInvalidOp("Invalid floating point operation");
  // An infinite argument may give an infinite result, but a finite one may not: Exp(20000) raises
  // here.
  if (std::isinf(result) && std::isfinite(argument))
    throw EOverflow("Floating point overflow");
  return result;
}

long double ArcTan(long double x)
{
  return Checked(std::atan(x), x);
}

long double Cos(long double x)
{
  return Checked(std::cos(x), x);
}

long double Sin(long double x)
{
  return Checked(std::sin(x), x);
}

long double Exp(long double x)
{
  return Checked(std::exp(x), x);
}

long double Ln(long double x)
{
  // The logarithm of zero is minus infinity, which Checked would report as an overflow, so the
  // pole is caught first. Negative arguments give NaN and raise in Checked.
  if (x == 0)
    throw EZeroDivide("Floating point division by zero");
  return Checked(std::log(x), x);
}

long double Sqrt(long double x)
{
  return Checked(std::sqrt(x), x);
}

long double Frac(long double x)
{
  // Truncation is towards zero, so the fraction keeps the sign: -2.75 gives -0.75. An infinite
  // argument gives NaN and raises.
  return Checked(x - std::trunc(x), x);
}

long double Sqr(long double x)
{
  return Checked(x * x, x);
}

int64_t RoundScript(long double x)
{
  return RoundExtended(x);
}

int64_t TruncScript(long double x)
{
  return TruncExtended(x);
}

bool Odd(int32_t value)
{
  // The low bit also works for negative values, where -3 % 2 would be -1.
  return (value & 1) != 0;
}

long double Pi()
{
  return 3.1415926535897932385L;
}

int32_t RandomScript(int32_t range)
{
  return Random(range);
}

void Beep()
{
  MessageBeep(0xFFFF);
}

// The wrapper is instantiated from the function's own type, so changing a function's parameters
// changes what its script call reads.
#define FN(name, function) {&NativeFunction<name, &function>, name, "SYSFUNC"}
// For functions that take their arguments from the call themselves, here those that write back
// through `var` parameters.
#define RAW(name, function) {&function, name, "SYSFUNC"}

// Row order is part of the registration order, so moving a row changes its place in the full
// table.
const TDedaFuncItem SysFuncTable[] = {
    FN("SHOWMESSAGE", ShowMessage),
    FN("INTTOSTR", IntToStrScript),
    FN("STRTOINT", StrToIntScript),
    FN("STRTOINTDEF", StrToIntDefScript),
    FN("STRTOFLOAT", StrToFloatScript),
    FN("FLOATTOSTR", FloatToStrScript),
    FN("COPY", CopyScript),
    RAW("DELETE", DeleteNative),
    RAW("INSERT", InsertNative),
    FN("LENGTH", LengthScript),
    FN("POS", PosScript),
    FN("COMPARE", CompareBytes<UpperAscii>),
    FN("COMPARECASE", CompareBytes<SameByte>),
    FN("TRIM", TrimScript),
    FN("TRIMLEFT", TrimLeftScript),
    FN("TRIMRIGHT", TrimRightScript),
    FN("MAKESTR", MakeStr),
    FN("UPPERCASE", UpperCaseScript),
    FN("LOWERCASE", LowerCaseScript),
    FN("CHR", Chr),
    FN("CURRTOSTR", CurrToStrScript),
    FN("STRTOCURR", StrToCurrScript),
    FN("DATETIMETOSTR", DateTimeToStrScript),
    FN("STRTODATETIME", StrToDateTimeScript),
    FN("DATETOSTR", DateToStrScript),
    FN("STRTODATE", StrToDateScript),
    FN("TIMETOSTR", TimeToStrScript),
    FN("STRTOTIME", StrToTimeScript),
    FN("ABS", Abs),
    FN("ABSEXT", AbsExt),
    FN("ARCTAN", ArcTan),
    FN("COS", Cos),
    FN("SIN", Sin),
    FN("EXP", Exp),
    FN("FRAC", Frac),
    FN("LN", Ln),
    FN("ROUND", RoundScript),
    FN("TRUNC", TruncScript),
    FN("ODD", Odd),
    FN("PI", Pi),
    FN("RANDOM", RandomScript),
    FN("RANDOMIZE", Randomize),
    FN("SQR", Sqr),
    FN("SQRT", Sqrt),
    FN("BEEP", Beep),
    FN("DATE", DateScript),
    FN("DAYOFWEEK", DayOfWeekScript),
    RAW("BREAKUPDATE", BreakUpDate),
    RAW("BREAKUPTIME", BreakUpTime),
    FN("CREATEDATE", CreateDate),
    FN("CREATETIME", CreateTime),
    FN("NOW", NowScript),
    FN("QUOTEDSTR", QuotedStr),
};

#undef FN
#undef RAW

}  // namespace

std::span<const TDedaFuncItem> SysFuncNatives()
{
  return SysFuncTable;
}

}  // namespace ampwise
