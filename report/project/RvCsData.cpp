/*
 * Supplies the data-driven parts of a report: texts and memos filled from a data view, calculated
 * values and totals, and sections that choose what they mirror by a data value. While printing, a
 * controller tells its listeners first to initialise and then to take new data; the totals read
 * their source, let an event change it and accumulate it until they are printed. Variables can
 * feed one another through GetValue, and each kind formats its result in the same way. Outside
 * printing the texts show field names instead of data. Mirror sections must pair InitData with
 * DoneData, which puts the earlier mirrors back.
 */
#include "report/project/RvCsData.h"

#include <algorithm>
#include <cmath>

#include "platform/core/SysUtils.h"
#include "report/output/RpBase.h"
#include "report/output/RpDefine.h"
#include "report/project/RpUtils.h"
#include "report/project/RvData.h"
#include "report/project/RvDataField.h"
#include "report/project/RvProj.h"

namespace ampwise {

namespace {

const TTypeInfo* CalcTypeType()
{
  // Static, so that the pointer handed out stays valid after the return and each call yields the
  // same type record.
  static const TTypeInfo t = EnumTypeInfo("TDedaCalcType", {"ctCount", "ctSum", "ctMin", "ctMax", "ctAverage"});
  return &t;
}

const TTypeInfo* DisplayTypeType()
{
  static const TTypeInfo t = EnumTypeInfo("TDedaDisplayType", {"dtNumericFormat", "dtDateTimeFormat"});
  return &t;
}

const TTypeInfo* CalcOperatorType()
{
  static const TTypeInfo t = EnumTypeInfo(
      "TDedaCalcOperator", {"coAdd", "coSub", "coMul", "coDiv", "coMod", "coExp", "coGreater", "coLesser", "coAverage"});
  return &t;
}

const TTypeInfo* CalcFunctionType()
{
  static const TTypeInfo t = EnumTypeInfo(
      "TDedaCalcFunction",
      {"cfNone",      "cfTrunc",      "cfFrac",        "cfRound",      "cfNeg",        "cfAbs",         "cfSin",
       "cfCos",       "cfArcTan",     "cfSqr",         "cfSqrt",       "cfInc",        "cfDec",         "cfRandom",
       "cfRound1",    "cfRound2",     "cfRound3",      "cfRound4",     "cfRound5",     "cfSecsToTime",  "cfMinsToTime",
       "cfHoursToTime", "cfTimeToSecs", "cfTimeToMins", "cfTimeToHours", "cfPercent"});
  return &t;
}

bool IsPrinting(TDedaComponent* component)
{
  // A component without a project counts as not printing, so its texts show their design form.
  TDedaProjectManager* project = component->Project();
  return project && project->Printing;
}

// The value of a source: a variable that is not null, else a field of the view, else the data text
// read as a number, else `defaultValue`; then the function.
long double SourceValue(TDedaComponent* component, TDedaCalcVariable* variable, TDedaBaseDataView* view,
                        const AnsiString& fieldText, long double defaultValue, TDedaCalcFunction function, bool& valid)
{
  // Only a null data field clears this. A variable, a text that is evaluated or the default value
  // leaves it true.
  valid = true;
  long double value = defaultValue;
  // A null variable is passed over rather than read as 0, so the field text gets its turn.
  // `defaultValue` survives only if there is no usable variable and the field text is empty.
  if (variable && !variable->GetIsNull()) {
    value = variable->GetValue();
  } else if (!fieldText.empty()) {
    TDedaDataField* field = view ? view->FieldByName(fieldText) : nullptr;
    if (field) {
      value = field->AsFloat();
      // The number of a null field is still returned; callers that care must look at `valid`.
      valid = !field->IsNull();
    } else {
      // A text that names no field of the view, or has no view at all, is evaluated as an
      // expression, filtered to its numeric characters and read with 0 as the fallback, not
      // `defaultValue`.
      value = StrToFloatDot(NumericFilter(EvaluateDataText(component, view, fieldText)), 0);
    }
  }
  // The function applies to whichever source won, the default included: a constant of 9 with
  // cfSqrt gives 3.
  return ApplyCalcFunction(value, function);
}

AnsiString FormatValue(long double value, TDedaDisplayType type, const AnsiString& format)
{
  if (type == dtDateTimeFormat)
    return FormatDateTime(format, static_cast<double>(value));
  return FormatFloat(format, static_cast<double>(value));
}

long double FromEvent(TDedaFloatEvent* event, long double value)
{
  // Without a handler the value passes unchanged. Otherwise the handler finds the value in the
  // event, may overwrite it, and whatever stands there afterwards is the result.
  if (!event)
    return value;
  event->Value = value;
  event->Execute();
  return event->Value;
}

void RegisterRvCsDataComponents()
{
  static const TClass classes[] = {TDedaDataText::StaticClass(),       TDedaDataMemo::StaticClass(),
                                   TDedaCalcText::StaticClass(),       TDedaDataMirrorSection::StaticClass(),
                                   TDedaCalcOp::StaticClass(),         TDedaCalcTotal::StaticClass(),
                                   TDedaCalcController::StaticClass()};
  RegisterDedaComponents("Report", Translate("Report"), "RvCsData", classes);
  // The mirror entry and its list are persistent objects, not components, so they are registered
  // as classes only and not in the "Report" group.
  RegisterClasses({TDedaDataMirror::StaticClass(), TDedaDataMirrorList::StaticClass()});
}

template <class C>
void PublishDataView(TPropertyBuilder<C>& p, const char* name, TDedaBaseDataView* C::*field)
{
  // The setter lambda keeps its own copy of the member pointer, as it outlives this call. Writing
  // through it also invalidates the control, which a plain field property would not do.
  p.Property(name, ClassTypeInfo<TDedaBaseDataView>(), field, [field](C& c, TDedaBaseDataView* v) {
    c.*field = v;
    c.Invalidate();
  });
}

template <class C>
void PublishString(TPropertyBuilder<C>& p, const char* name, AnsiString C::*field)
{
  p.Property(name, TypeInfoAnsiString(), field, [field](C& c, const AnsiString& v) {
    c.*field = v;
    c.Invalidate();
  });
}

// The total's own properties.
template <class C>
void PublishTotal(TPropertyBuilder<C>& p)
{
  // CalcText and CalcTotal share this, so C must offer Total, DataView, DataField and the
  // controller and initializer accessors under these names.
  p.Property("CalcType", CalcTypeType(), [](C& c) { return c.Total.CalcType; },
             [](C& c, TDedaCalcType v) { c.Total.CalcType = v; }).Default(ctSum);
  // Goes through the setter, not a field, because a change has to move the listener from the old
  // component to the new one.
  p.Property("Controller", ClassTypeInfo<TDedaComponent>(), &C::Controller, &C::SetController);
  p.Property("Initializer", ClassTypeInfo<TDedaComponent>(), &C::Initializer, &C::SetInitializer);
  p.Property("CountBlanks", TypeInfoBoolean(), [](C& c) { return c.Total.CountBlanks; },
             [](C& c, bool v) { c.Total.CountBlanks = v; }).Default(1);
  p.Property("CountNulls", TypeInfoBoolean(), [](C& c) { return c.Total.CountNulls; },
             [](C& c, bool v) { c.Total.CountNulls = v; }).Default(0);
  p.Property("CountValue", TypeInfoAnsiString(), [](C& c) { return c.Total.CountValue; },
             [](C& c, const AnsiString& v) { c.Total.CountValue = v; });
  PublishDataView(p, "DataView", &C::DataView);
  PublishString(p, "DataField", &C::DataField);
}

}  // namespace

// ---- functions and operators ----

long double ApplyCalcFunction(long double x, TDedaCalcFunction function)
{
  // A function that has no finite result hands back its argument, so a bad input prints as it came
  // rather than as 0.
  long double r = x;
  try {
    switch (function) {
    // Returns before the finite check; an infinite or NaN argument passes through either way.
    case cfNone: return x;
    case cfTrunc: r = std::trunc(x); break;
    case cfFrac: r = x - std::trunc(x); break;
    case cfRound: r = static_cast<long double>(RoundExtended(x)); break;
    case cfNeg: r = -x; break;
    case cfAbs: r = std::fabs(x); break;
    case cfSin: r = std::sin(x); break;
    case cfCos: r = std::cos(x); break;
    case cfArcTan: r = std::atan(x); break;
    case cfSqr: r = x * x; break;
    // There is no real root of a negative number, so it stays as it is: -4 gives -4.
    case cfSqrt:
      if (x < 0)
        return x;
      r = std::sqrt(x);
      break;
    case cfInc: r = x + 1; break;
    case cfDec: r = x - 1; break;
    case cfRandom: r = x * static_cast<long double>(Random()); break;
    case cfRound1:
    case cfRound2:
    case cfRound3:
    case cfRound4:
    case cfRound5: {
      // The number of decimals comes from the distance to cfRound1, so the five cfRound1 to
      // cfRound5 values must stay consecutive. cfRound3 is 2 steps on, giving a scale of 1000:
      // 2.34567 becomes 2345.67, is rounded to 2346 and ends as 2.346.
      const long double scale = std::pow(10.0L, function - cfRound1 + 1);
      r = static_cast<long double>(RoundExtended(x * scale)) / scale;
      break;
    }
    // Times are fractions of a day here, so seconds are divided by the 86400 of a day: 43200 gives
    // 0.5, which is noon. The minute and hour cases use 1440 and 24 likewise, and the TimeTo cases
    // multiply back.
    case cfSecsToTime: r = x / 86400; break;
    case cfMinsToTime: r = x / 1440; break;
    case cfHoursToTime: r = x / 24; break;
    case cfTimeToSecs: r = x * 86400; break;
    case cfTimeToMins: r = x * 1440; break;
    case cfTimeToHours: r = x * 24; break;
    case cfPercent: r = x * 100; break;
    }
  } catch (const EInvalidOp&) {
    return x;
  }
  return std::isfinite(r) ? r : x;
}

long double ApplyCalcOperator(long double a, long double b, TDedaCalcOperator op)
{
  long double r = 0;
  try {
    switch (op) {
    case coAdd: r = a + b; break;
    case coSub: r = a - b; break;
    case coMul: r = a * b; break;
    // Division by zero is defined as 0, which keeps a ratio over an empty group printable.
    case coDiv: r = b == 0 ? 0 : a / b; break;
    case coMod: {
      // Both operands are cut to whole numbers first, so 7.9 mod 2.5 is 7 mod 2, which is 1. The
      // divisor is tested after the cut because 0.5 also becomes 0.
      const int64_t divisor = TruncExtended(b);
      if (divisor == 0)
        return 0;
      const int64_t dividend = TruncExtended(a);
      // The remainder by -1 is 0 for any number, and skipping the division avoids the overflow
      // that the smallest int64 value divided by -1 would cause.
      r = divisor == -1 ? 0 : static_cast<long double>(dividend % divisor);
      break;
    }
    case coExp:
      // The logarithm needs a positive base. A base of 0, whatever the exponent, and a negative
      // base with a fractional exponent end in the last branch as 0.
      if (a > 0) {
        r = std::exp(b * std::log(a));
      } else if (a < 0 && b == std::trunc(b)) {
        // A whole exponent has a real power of a negative base ((-2)^3 = -8), which totals print
        // rather than the 0 of a failed exponential; its sign follows the exponent's parity.
        const long double magnitude = std::exp(b * std::log(-a));
        r = std::fmod(b, 2.0L) == 0 ? magnitude : -magnitude;
      } else {
        return 0;
      }
      break;
    case coGreater: r = std::max(a, b); break;
    case coLesser: r = std::min(a, b); break;
    case coAverage: r = (a + b) / 2; break;
    }
  } catch (const EInvalidOp&) {
    return 0;
  }
  // Overflow to infinity and NaN count as failures too and give 0, so one bad pair cannot spoil a
  // total that reads this value.
  return std::isfinite(r) ? r : 0;
}

// ---- TDedaDataText ----

TClass TDedaDataText::StaticClass()
{
  using C = TDedaDataText;
  return DefineDedaClass<C, TDedaText>("TDedaDataText", [](TPropertyBuilder<C>& p) {
    PublishString(p, "DataField", &C::DataField);
    PublishDataView(p, "DataView", &C::DataView);
    PublishDataView(p, "LookupDataView", &C::LookupDataView);
    PublishString(p, "LookupField", &C::LookupField);
    PublishString(p, "LookupDisplay", &C::LookupDisplay);
    p.Property("LookupInvalid", TypeInfoAnsiString(), &C::LookupInvalid, &C::LookupInvalid);
    // A data text truncates from the start, and that is what a record without the property means.
    p.Property("Truncate", TypeInfoBoolean(), &C::Truncate, &C::Truncate).Default(1);
  });
}

// Has to agree with the published default of Truncate, because a property at its default may be
// absent from a record and the constructor's value then stands.
TDedaDataText::TDedaDataText(TComponent* owner) : TDedaText(owner) { Truncate = true; }

AnsiString TDedaDataText::GetText()
{
  // All three parts are needed for a lookup; with one missing the text is simply that of
  // DataField.
  const bool lookup = LookupDataView && !LookupField.empty() && !LookupDisplay.empty();
  if (!IsPrinting(this)) {
    // The design form names the field, or the control if no field is set. With a lookup the view
    // and display field follow: field CustNo, view Customers and display field Name show CustNo,
    // the separator, then Customers.Name.
    if (DataField.empty())
      return Name();
    AnsiString text = DataField;
    if (lookup)
      text += "\xBB" + LookupDataView->Name() + "." + LookupDisplay;
    return text;
  }
  AnsiString text = EvaluateDataText(this, DataView, DataField);
  if (lookup) {
    // If the lookup view is also the source view there is nothing to search: the display field is
    // evaluated directly on that view.
    if (LookupDataView == DataView) {
      text = EvaluateDataText(this, DataView, LookupDisplay);
    } else {
      // May be null if there is no view or DataField is an expression rather than a field name.
      // The evaluated text is passed along with it as the search value, and LookupInvalid as the
      // text for a failed lookup.
      TDedaDataField* field = DataView ? DataView->FieldByName(DataField) : nullptr;
      AnsiString result;
      LookupDataView->Lookup(text, field, LookupField, LookupDisplay, LookupInvalid, result);
      text = result;
    }
  }
  return text;
}

void TDedaDataText::ReplaceReference(TDedaComponent* oldComponent, TDedaComponent* newComponent)
{
  // Becomes null if the replacement is not a data view, which clears the reference instead of
  // leaving it on the old component. Both references are tested, since they may name the same
  // view.
  auto* view = dynamic_cast<TDedaBaseDataView*>(newComponent);
  if (DataView && DataView == oldComponent)
    DataView = view;
  if (LookupDataView && LookupDataView == oldComponent)
    LookupDataView = view;
  TDedaText::ReplaceReference(oldComponent, newComponent);
}

// ---- TDedaDataMemo ----

TClass TDedaDataMemo::StaticClass()
{
  using C = TDedaDataMemo;
  return DefineDedaClass<C, TDedaMemo>("TDedaDataMemo", [](TPropertyBuilder<C>& p) {
    p.Property("ContainsRTF", TypeInfoBoolean(), &C::ContainsRTF, &C::ContainsRTF).Default(0);
    PublishString(p, "DataField", &C::DataField);
    PublishDataView(p, "DataView", &C::DataView);
  });
}

AnsiString TDedaDataMemo::GetText()
{
  // Evaluates the field only while printing; otherwise the field name, or the control's name if
  // there is none, appears in square brackets.
  if (IsPrinting(this))
    return EvaluateDataText(this, DataView, DataField);
  return "[" + (DataField.empty() ? Name() : DataField) + "]";
}

void TDedaDataMemo::ReplaceReference(TDedaComponent* oldComponent, TDedaComponent* newComponent)
{
  if (DataView && DataView == oldComponent)
    DataView = dynamic_cast<TDedaBaseDataView*>(newComponent);
  TDedaMemo::ReplaceReference(oldComponent, newComponent);
}

// ---- totals ----

void TDedaTotal::Accumulate(long double x, bool valid, const AnsiString& text)
{
  // Null data does not count and does not lower an average. Sum, minimum and maximum do take the
  // number that came with it.
  if (!valid && (CalcType == ctCount || CalcType == ctAverage))
    return;
  switch (CalcType) {
  case ctCount:
    if (CountValue.empty()) {
      if (CountBlanks || x != 0 || text.empty())
        ++TotalCount;
    } else if (text == CountValue) {
      // With a CountValue set only rows whose text equals it exactly, case included, are counted;
      // the number x plays no part.
      ++TotalCount;
    }
    break;
  case ctSum: TotalValue += x; break;
  case ctMin:
    // For the minimum and maximum TotalCount is only a mark that a value has been taken. Without
    // it the starting 0 would win: for 5, 3 and 8 the minimum goes to 5, then 3, and stays there.
    if (TotalCount == 0 || TotalValue > x) {
      TotalCount = 1;
      TotalValue = x;
    }
    break;
  case ctMax:
    if (TotalCount == 0 || TotalValue < x) {
      TotalCount = 1;
      TotalValue = x;
    }
    break;
  case ctAverage:
    // The sum takes x in any case; a zero only decides whether the divisor grows. For 10, 0 and 20
    // the average is 30 / 3 = 10 with CountBlanks and 30 / 2 = 15 without.
    TotalValue += x;
    if (CountBlanks || x != 0)
      ++TotalCount;
    break;
  }
}

void TDedaTotal::Init(long double value)
{
  // Both fields are cleared first, whatever the type. Only a count and a sum then take the
  // starting value; minimum, maximum and average start empty.
  TotalCount = 0;
  TotalValue = 0;
  if (CalcType == ctCount) {
    const long double whole = std::trunc(value);
    // Converting a number outside the int32 range is undefined, so the range is checked before the
    // cast. A start of 12.7 gives 12, while infinity, NaN or 3000000000 gives 0.
    TotalCount = std::isfinite(whole) && std::fabs(whole) < 2147483648.0L ? static_cast<int32_t>(whole) : 0;
  } else if (CalcType == ctSum) {
    TotalValue = value;
  }
}

long double TDedaTotal::Result() const
{
  // An empty minimum, maximum or average yields 0, which also keeps the division from having a
  // zero divisor. A caller that must tell "empty" from 0 looks at TotalCount, as
  // TDedaCalcText::GetText does.
  switch (CalcType) {
  case ctCount: return TotalCount;
  case ctSum: return TotalValue;
  case ctMin:
  case ctMax: return TotalCount == 0 ? 0 : TotalValue;
  case ctAverage: return TotalCount == 0 ? 0 : TotalValue / TotalCount;
  }
  return 0;
}

namespace {

long double InitParameter(TObject* parameter)
{
  // A null parameter or one of another class means a start of 0.
  auto* init = dynamic_cast<TDedaCalcInitValue*>(parameter);
  return init ? init->Value : 0;
}

}  // namespace

void TDedaTotalLink::SetController(TDedaComponent* value, void (*handler)(TObject*, TObject*, TObject*))
{
  // Setting the same controller again must do nothing, else the handler would be listed twice and
  // each row added twice.
  if (value == FController)
    return;
  // The removal needs the same handler and data pair that was added, and must happen while
  // FController still names the old component.
  if (FController)
    FController->RemoveListener("CalcNewData", {handler, FData});
  FController = value;
  if (FController) {
    // Asks for word of the controller's end; the owner's Notification then calls Forget, so that
    // no pointer to a freed component remains.
    FSelf->FreeNotification(FController);
    FController->AddListener("CalcNewData", {handler, FData});
  }
}

void TDedaTotalLink::SetInitializer(TDedaComponent* value, void (*handler)(TObject*, TObject*, TObject*))
{
  if (value == FInitializer)
    return;
  // Works as in SetController, but on the "CalcInitData" list, so one component may serve as both
  // controller and initializer.
  if (FInitializer)
    FInitializer->RemoveListener("CalcInitData", {handler, FData});
  FInitializer = value;
  if (FInitializer) {
    FSelf->FreeNotification(FInitializer);
    FInitializer->AddListener("CalcInitData", {handler, FData});
  }
}

void TDedaTotalLink::Forget(TComponent* component)
{
  // Only drops the pointers. The component is going away along with its listener lists, so
  // RemoveListener is not called on it. Both are tested because they may be the same component.
  if (component == FController)
    FController = nullptr;
  if (component == FInitializer)
    FInitializer = nullptr;
}

void TDedaTotalLink::Detach(void (*newData)(TObject*, TObject*, TObject*), void (*initData)(TObject*, TObject*, TObject*))
{
  // Called from the owner's destructor with the handlers it registered; otherwise a controller
  // that lives longer would call back into a freed total.
  SetController(nullptr, newData);
  SetInitializer(nullptr, initData);
}

// ---- TDedaCalcVariable ----

TClass TDedaCalcVariable::StaticClass() { return DefineDedaClass<TDedaCalcVariable, TDedaComponent>("TDedaCalcVariable"); }

TDedaCalcVariable::~TDedaCalcVariable() = default;

void TDedaCalcVariable::PrintSelf(TBaseReport* report)
{
  // With no destination the value is not computed at all, so an OnGetValue handler does not run
  // from here.
  if (DestParam.empty() && DestPIVar.empty())
    return;
  // Computed once and used for both destinations, so the parameter and the PI variable get the
  // same text even if the event gives another value at each call.
  const AnsiString text = FormatValue(GetValue(), DisplayType, DisplayFormat);
  if (!DestParam.empty() && Project())
    Project()->SetParam(DestParam, text);
  if (!DestPIVar.empty() && report)
    report->SetPIVar(DestPIVar, text);
}

// ---- TDedaCalcOp ----

TClass TDedaCalcOp::StaticClass()
{
  using C = TDedaCalcOp;
  return DefineDedaClass<C, TDedaCalcVariable>("TDedaCalcOp", [](TPropertyBuilder<C>& p) {
    p.Property("DestParam", TypeInfoAnsiString(), &C::DestParam, &C::DestParam);
    p.Property("DestPIVar", TypeInfoAnsiString(), &C::DestPIVar, &C::DestPIVar);
    p.Property("DisplayFormat", TypeInfoAnsiString(), &C::DisplayFormat, &C::DisplayFormat);
    p.Property("DisplayType", DisplayTypeType(), &C::DisplayType, &C::DisplayType).Default(dtNumericFormat);
    p.Property("Operator", CalcOperatorType(), &C::Operator, &C::Operator).Default(coAdd);
    p.Property("ResultFunction", CalcFunctionType(), &C::ResultFunction, &C::ResultFunction).Default(cfNone);
    // Publishes one source's five properties under its prefix, so "Src1" yields Src1CalcVar,
    // Src1DataField and so on. The member pointer is captured by value since the accessors are
    // kept beyond this lambda's call.
    auto source = [&p](const char* prefix, TSource C::*src) {
      const AnsiString n(prefix);
      p.Property(n + "CalcVar", ClassTypeInfo<TDedaCalcVariable>(), [src](C& c) { return (c.*src).CalcVar; },
                 [src](C& c, TDedaCalcVariable* v) { (c.*src).CalcVar = v; });
      p.Property(n + "DataField", TypeInfoAnsiString(), [src](C& c) { return (c.*src).DataField; },
                 [src](C& c, const AnsiString& v) { (c.*src).DataField = v; });
      p.Property(n + "DataView", ClassTypeInfo<TDedaBaseDataView>(), [src](C& c) { return (c.*src).DataView; },
                 [src](C& c, TDedaBaseDataView* v) { (c.*src).DataView = v; });
      p.Property(n + "Value", TypeInfoExtended(), [src](C& c) { return (c.*src).Value; },
                 [src](C& c, long double v) { (c.*src).Value = v; });
      p.Property(n + "Function", CalcFunctionType(), [src](C& c) { return (c.*src).Function; },
                 [src](C& c, TDedaCalcFunction v) { (c.*src).Function = v; }).Default(cfNone);
    };
    source("Src1", &C::Src1);
    source("Src2", &C::Src2);
    PublishEvent<C, TDedaFloatEvent>(p, "OnGetValue", &C::FOnGetValue);
  });
}

long double TDedaCalcOp::GetValue()
{
  bool valid = true;
  // Each source gets its own function first, then the operator joins them, ResultFunction follows
  // and the event has the last word. With 10 and 4, coDiv and cfTrunc the steps are 2.5, then 2.
  // The null marks of fields are not used here.
  const long double a = SourceValue(this, Src1.CalcVar, Src1.DataView, Src1.DataField, Src1.Value, Src1.Function, valid);
  const long double b = SourceValue(this, Src2.CalcVar, Src2.DataView, Src2.DataField, Src2.Value, Src2.Function, valid);
  const long double result = ApplyCalcFunction(ApplyCalcOperator(a, b, Operator), ResultFunction);
  return FromEvent(FOnGetValue.get(), result);
}

bool TDedaCalcOp::GetIsNull()
{
  // Only a null variable makes the result null; a null field does not. GetValue would still return
  // a number then, so callers ask this first, as SourceValue and TDedaCalcTotal do.
  return (Src1.CalcVar && Src1.CalcVar->GetIsNull()) || (Src2.CalcVar && Src2.CalcVar->GetIsNull());
}

void TDedaCalcOp::ReplaceReference(TDedaComponent* oldComponent, TDedaComponent* newComponent)
{
  // Both sources are gone through in full, because the same component may stand in more than one
  // of the four references.
  for (TSource* src : {&Src1, &Src2}) {
    if (src->CalcVar && src->CalcVar == oldComponent)
      src->CalcVar = dynamic_cast<TDedaCalcVariable*>(newComponent);
    if (src->DataView && src->DataView == oldComponent)
      src->DataView = dynamic_cast<TDedaBaseDataView*>(newComponent);
  }
  TDedaCalcVariable::ReplaceReference(oldComponent, newComponent);
}

// ---- TDedaCalcText ----

TClass TDedaCalcText::StaticClass()
{
  using C = TDedaCalcText;
  return DefineDedaClass<C, TDedaText>("TDedaCalcText", [](TPropertyBuilder<C>& p) {
    PublishTotal(p);
    PublishString(p, "DisplayFormat", &C::DisplayFormat);
    p.Property("DisplayType", DisplayTypeType(), &C::DisplayType, &C::DisplayType).Default(dtNumericFormat);
    p.Property("RunningTotal", TypeInfoBoolean(), &C::RunningTotal, &C::RunningTotal).Default(0);
    PublishEvent<C, TDedaFloatEvent>(p, "OnCalcValue", &C::FOnCalcValue);
  });
}

// The link gets this object twice: as the component that asks for free notifications and as the
// data pointer the static handlers cast back.
TDedaCalcText::TDedaCalcText(TComponent* owner) : TDedaText(owner), FLink(this, this) {}

TDedaCalcText::~TDedaCalcText() { FLink.Detach(HandleNewData, HandleInitData); }

void TDedaCalcText::SetController(TDedaComponent* value) { FLink.SetController(value, HandleNewData); }

void TDedaCalcText::SetInitializer(TDedaComponent* value) { FLink.SetInitializer(value, HandleInitData); }

void TDedaCalcText::Notification(TComponent* component, TOperation operation)
{
  TDedaText::Notification(component, operation);
  // Forget has to follow each removal, as the link holds plain pointers to components this object
  // does not own.
  if (operation == TOperation::opRemove)
    FLink.Forget(component);
}

void TDedaCalcText::HandleNewData(TObject* data, TObject* sender, TObject* parameter)
{
  auto* self = static_cast<TDedaCalcText*>(data);
  bool valid = true;
  long double x = SourceValue(self, nullptr, self->DataView, self->DataField, 0, cfNone, valid);
  // The event runs before the null check, so a handler sees null rows too. It can change the
  // number but not make a null row count.
  x = FromEvent(self->FOnCalcValue.get(), x);
  // Accumulate would refuse these rows as well; returning here spares the evaluation of the text.
  if (!valid && (self->Total.CalcType == ctCount || self->Total.CalcType == ctAverage))
    return;
  self->Total.Accumulate(x, valid, EvaluateDataText(self, self->DataView, self->DataField));
}

void TDedaCalcText::HandleInitData(TObject* data, TObject* sender, TObject* parameter)
{
  static_cast<TDedaCalcText*>(data)->Total.Init(InitParameter(parameter));
}

AnsiString TDedaCalcText::GetText()
{
  if (IsPrinting(this)) {
    // An average over no rows has no value, and Result would give 0, which could be taken for a
    // real average.
    if (Total.CalcType == ctAverage && Total.TotalCount == 0)
      return Translate("undefined");
    return FormatValue(Total.Result(), DisplayType, DisplayFormat);
  }
  // Indexed by CalcType, so the order must follow the enum: count, sum, min, max, average. A sum
  // over Amount shows as "Sum(Amount)" in the design.
  static const char* const names[] = {"Count(", "Sum(", "Min(", "Max(", "Avg("};
  return AnsiString(names[Total.CalcType]) + (DataField.empty() ? Name() : DataField) + ")";
}

void TDedaCalcText::BeforeReport()
{
  // Clears what an earlier run left, so that a second report does not start from the first one's
  // totals.
  Total.Init(0);
  TDedaText::BeforeReport();
}

void TDedaCalcText::PrintSelf(TBaseReport* report)
{
  // Printing comes before the reset, since GetText reads Total. With rows 10 and 20 before the
  // first print and 5 before the second, the output is 30 then 5; with RunningTotal it is 30 then
  // 35.
  TDedaText::PrintSelf(report);
  if (!RunningTotal)
    Total.Init(0);
}

void TDedaCalcText::ReplaceReference(TDedaComponent* oldComponent, TDedaComponent* newComponent)
{
  if (DataView && DataView == oldComponent)
    DataView = dynamic_cast<TDedaBaseDataView*>(newComponent);
  // Goes through the setter so the listener moves along with the reference; a null replacement
  // simply unhooks it.
  if (Controller() && Controller() == oldComponent)
    SetController(newComponent);
  if (Initializer() && Initializer() == oldComponent)
    SetInitializer(newComponent);
  TDedaText::ReplaceReference(oldComponent, newComponent);
}

void TDedaCalcText::OverrideProperties(TDedaFiler* filer)
{
  // A record may give the controller under the name "ControllerBand". Its value is read into the
  // Controller property, whose setter also registers the listener; no callback for writing is
  // supplied.
  filer->AddOverride(
      "ControllerBand", [this](TDedaReader& reader) { reader.ReadValue(this, ClassType()->FindProperty("Controller")); },
      nullptr);
}

// ---- TDedaCalcTotal ----

TClass TDedaCalcTotal::StaticClass()
{
  using C = TDedaCalcTotal;
  return DefineDedaClass<C, TDedaCalcVariable>("TDedaCalcTotal", [](TPropertyBuilder<C>& p) {
    p.Property("CalcVar", ClassTypeInfo<TDedaCalcVariable>(), &C::CalcVar, &C::CalcVar);
    PublishTotal(p);
    p.Property("DestParam", TypeInfoAnsiString(), &C::DestParam, &C::DestParam);
    p.Property("DestPIVar", TypeInfoAnsiString(), &C::DestPIVar, &C::DestPIVar);
    p.Property("DisplayFormat", TypeInfoAnsiString(), &C::DisplayFormat, &C::DisplayFormat);
    p.Property("DisplayType", DisplayTypeType(), &C::DisplayType, &C::DisplayType).Default(dtNumericFormat);
    p.Property("RunningTotal", TypeInfoBoolean(), &C::RunningTotal, &C::RunningTotal).Default(0);
    PublishEvent<C, TDedaFloatEvent>(p, "OnCalcValue", &C::FOnCalcValue);
    PublishEvent<C, TDedaFloatEvent>(p, "OnGetValue", &C::FOnGetValue);
  });
}

TDedaCalcTotal::TDedaCalcTotal(TComponent* owner) : TDedaCalcVariable(owner), FLink(this, this) {}

// Detach must get the same two handlers that the setters registered, or the entries would stay in
// the controller's lists.
TDedaCalcTotal::~TDedaCalcTotal() { FLink.Detach(HandleNewData, HandleInitData); }

void TDedaCalcTotal::SetController(TDedaComponent* value) { FLink.SetController(value, HandleNewData); }

void TDedaCalcTotal::SetInitializer(TDedaComponent* value) { FLink.SetInitializer(value, HandleInitData); }

void TDedaCalcTotal::Notification(TComponent* component, TOperation operation)
{
  TDedaCalcVariable::Notification(component, operation);
  if (operation == TOperation::opRemove)
    FLink.Forget(component);
}

void TDedaCalcTotal::HandleNewData(TObject* data, TObject* sender, TObject* parameter)
{
  auto* self = static_cast<TDedaCalcTotal*>(data);
  // A null variable skips the row for all total types. Without this test SourceValue would fall
  // through to DataField, and OnCalcValue would run for a row that has no value.
  if (self->CalcVar && self->CalcVar->GetIsNull())
    return;
  bool valid = true;
  long double x = SourceValue(self, self->CalcVar, self->DataView, self->DataField, 0, cfNone, valid);
  x = FromEvent(self->FOnCalcValue.get(), x);
  // The text compared with CountValue is evaluated in the context of the component that sent the
  // notice, if it is one, else of this total. The number above is read in this total's own
  // context.
  auto* context = dynamic_cast<TDedaComponent*>(sender);
  self->Total.Accumulate(x, valid, EvaluateDataText(context ? context : self, self->DataView, self->DataField));
}

void TDedaCalcTotal::HandleInitData(TObject* data, TObject* sender, TObject* parameter)
{
  static_cast<TDedaCalcTotal*>(data)->Total.Init(InitParameter(parameter));
}

// The handler changes only the value returned; Total stays as accumulated, so repeated calls all
// start from the same result.
long double TDedaCalcTotal::GetValue() { return FromEvent(FOnGetValue.get(), Total.Result()); }

void TDedaCalcTotal::BeforeReport()
{
  Total.Init(0);
  TDedaCalcVariable::BeforeReport();
}

void TDedaCalcTotal::PrintSelf(TBaseReport* report)
{
  // The base writes the value to its destinations, which needs the total intact. The reset follows
  // even if no destination is set, so a total read by other variables must be read before this
  // component prints, unless RunningTotal is on.
  TDedaCalcVariable::PrintSelf(report);
  if (!RunningTotal)
    Total.Init(0);
}

void TDedaCalcTotal::ReplaceReference(TDedaComponent* oldComponent, TDedaComponent* newComponent)
{
  if (DataView && DataView == oldComponent)
    DataView = dynamic_cast<TDedaBaseDataView*>(newComponent);
  if (CalcVar && CalcVar == oldComponent)
    CalcVar = dynamic_cast<TDedaCalcVariable*>(newComponent);
  if (Controller() && Controller() == oldComponent)
    SetController(newComponent);
  if (Initializer() && Initializer() == oldComponent)
    SetInitializer(newComponent);
  TDedaCalcVariable::ReplaceReference(oldComponent, newComponent);
}

void TDedaCalcTotal::OverrideProperties(TDedaFiler* filer)
{
  filer->AddOverride(
      "ControllerBand", [this](TDedaReader& reader) { reader.ReadValue(this, ClassType()->FindProperty("Controller")); },
      nullptr);
}

// ---- TDedaCalcController ----

TClass TDedaCalcController::StaticClass()
{
  using C = TDedaCalcController;
  return DefineDedaClass<C, TDedaComponent>("TDedaCalcController", [](TPropertyBuilder<C>& p) {
    p.Property("InitCalcVar", ClassTypeInfo<TDedaCalcVariable>(), &C::InitCalcVar, &C::InitCalcVar);
    p.Property("InitDataField", TypeInfoAnsiString(), &C::InitDataField, &C::InitDataField);
    p.Property("InitValue", TypeInfoExtended(), &C::InitValue, &C::InitValue);
  });
}

TDedaCalcController::~TDedaCalcController() = default;

void TDedaCalcController::PrintSelf(TBaseReport* report)
{
  bool valid = true;
  // No view is passed, so InitDataField is evaluated as text and read as a number. The object
  // lives only for this call and listeners must not keep its address.
  TDedaCalcInitValue init(SourceValue(this, InitCalcVar, nullptr, InitDataField, InitValue, cfNone, valid));
  // Initialising comes first, as Init clears the total. For a sum with both links on this
  // controller, an InitValue of 100 and a row of 5 give 105; in the other order the row would be
  // lost.
  NotifyListeners(FInitDataListeners.get(), this, &init);
  NotifyListeners(FNewDataListeners.get(), this, nullptr);
}

void TDedaCalcController::AddListener(const AnsiString& name, const TDedaMethod& method)
{
  // Names are compared without regard to case, and an unknown name is ignored. The list itself is
  // created with its first listener, so either list may be null elsewhere.
  std::unique_ptr<TDedaMethodList>* list = SameText(name, "CalcNewData")    ? &FNewDataListeners
                                           : SameText(name, "CalcInitData") ? &FInitDataListeners
                                                                           : nullptr;
  if (!list)
    return;
  if (!*list)
    *list = std::make_unique<TDedaMethodList>();
  (*list)->AddMethod(method);
}

void TDedaCalcController::RemoveListener(const AnsiString& name, const TDedaMethod& method)
{
  if (SameText(name, "CalcNewData") && FNewDataListeners)
    FNewDataListeners->RemoveMethod(method);
  else if (SameText(name, "CalcInitData") && FInitDataListeners)
    FInitDataListeners->RemoveMethod(method);
}

bool TDedaCalcController::SupportsListener(const AnsiString& name)
{
  return SameText(name, "CalcNewData") || SameText(name, "CalcInitData");
}

void TDedaCalcController::ReplaceReference(TDedaComponent* oldComponent, TDedaComponent* newComponent)
{
  // The lists hold the listeners' object pointers, so these are swapped as well, or taken out if
  // there is no replacement. A list that never had a listener is null.
  for (TDedaMethodList* list : {FNewDataListeners.get(), FInitDataListeners.get()}) {
    if (!list)
      continue;
    if (newComponent)
      list->ReplaceObject(oldComponent, newComponent);
    else
      list->RemoveObject(oldComponent);
  }
  if (InitCalcVar && InitCalcVar == oldComponent)
    InitCalcVar = dynamic_cast<TDedaCalcVariable*>(newComponent);
  TDedaComponent::ReplaceReference(oldComponent, newComponent);
}

// ---- data mirrors ----

TClass TDedaDataMirror::StaticClass()
{
  using C = TDedaDataMirror;
  return DefineClass<C, TPersistent>("TDedaDataMirror", [](TPropertyBuilder<C>& p) {
    p.Property("DataValue", TypeInfoAnsiString(), &C::DataValue, &C::DataValue);
    p.Property("SectionMirror", ClassTypeInfo<TDedaSection>(), &C::SectionMirror, &C::SectionMirror);
    p.Property("IsDefault", TypeInfoBoolean(), &C::IsDefault, &C::IsDefault).Default(0);
  });
}

TClass TDedaDataMirrorList::StaticClass()
{
  return DefineClass<TDedaDataMirrorList, TDedaPersistentList>("TDedaDataMirrorList");
}

TPersistent* TDedaDataMirrorList::CreateItem(const AnsiString& className, TComponent* owner)
{
  // Entries are of one kind, so the class name is not consulted; the entry has no owner and is
  // left to the caller.
  return new TDedaDataMirror();
}

TClass TDedaDataMirrorSection::StaticClass()
{
  using C = TDedaDataMirrorSection;
  return DefineDedaClass<C, TDedaSection>("TDedaDataMirrorSection", [](TPropertyBuilder<C>& p) {
    PublishDataView(p, "DataView", &C::DataView);
    PublishString(p, "DataField", &C::DataField);
    p.Property("DataMirrors", ClassTypeInfo<TDedaDataMirrorList>(), &C::DataMirrors, &C::SetDataMirrors);
    p.Property("CompareCase", TypeInfoBoolean(), &C::CompareCase, &C::CompareCase).Default(0);
    PublishEvent<C, TDedaStringEvent>(p, "OnMirrorValue", &C::FOnMirrorValue);
  });
}

TDedaDataMirrorSection::TDedaDataMirrorSection(TComponent* owner)
    : TDedaSection(owner), FDataMirrors(new TDedaDataMirrorList())
{
}

TDedaDataMirrorSection::~TDedaDataMirrorSection()
{
  // Order matters: FreeOwnList compares against the saved list and leaves it alone if the two are
  // the same, so the delete that follows frees it exactly once.
  FreeOwnList();
  if (FSavedValid && !FSaved.Adopted)
    delete FSaved.DataMirrors;
}

void TDedaDataMirrorSection::FreeOwnList()
{
  // The list kept with the designed properties is freed with them.
  if (!FAdopted && !(FSavedValid && FDataMirrors == FSaved.DataMirrors))
    delete FDataMirrors;
  FDataMirrors = nullptr;
}

void TDedaDataMirrorSection::SetDataMirrors(TDedaDataMirrorList* value)
{
  if (value == FDataMirrors)
    return;
  // While printing the list is borrowed, not copied, so its owner must keep it alive until the
  // designed properties are put back. Otherwise the entries are copied into a list of this
  // section's own.
  if (IsPrinting(this)) {
    FreeOwnList();
    FDataMirrors = value;
    FAdopted = true;
    return;
  }
  // A borrowed list must not be cleared, as that would empty its owner's, so a new one is made
  // first.
  if (FAdopted || !FDataMirrors) {
    FDataMirrors = new TDedaDataMirrorList();
    FAdopted = false;
  }
  FDataMirrors->Clear();
  if (!value)
    return;
  for (int i = 0; i < value->Count(); ++i) {
    auto* copy = new TDedaDataMirror();
    // An entry of another class still gets an empty copy, which keeps count and positions the
    // same. The copy refers to the same mirrored section.
    if (auto* source = dynamic_cast<TDedaDataMirror*>(value->Item(i))) {
      copy->DataValue = source->DataValue;
      copy->SectionMirror = source->SectionMirror;
      copy->IsDefault = source->IsDefault;
    }
    FDataMirrors->Add(copy);
  }
}

void TDedaDataMirrorSection::InitData()
{
  // Repeated calls keep the first choice; running again would store the chosen mirror as the
  // previous one and DoneData could not restore the original.
  if (FInitialised)
    return;
  FPreviousMirror = Mirror();
  FChain.clear();
  std::vector<TDedaDataMirrorSection*> met{this};
  TDedaDataMirrorSection* s = this;
  // Follows the choice from section to section: if the chosen one is itself a data mirror section,
  // it makes its own choice from its own data. Each round handles one section; the loop ends at a
  // plain section, at none, or at a circle.
  for (;;) {
    AnsiString text = EvaluateDataText(s, s->DataView, s->DataField);
    if (s->FOnMirrorValue) {
      s->FOnMirrorValue->Value = text;
      s->FOnMirrorValue->Execute();
      text = s->FOnMirrorValue->Value;
    }
    TDedaSection* chosen = nullptr;
    for (int i = 0; s->FDataMirrors && i < s->FDataMirrors->Count(); ++i) {
      TDedaDataMirror* entry = s->FDataMirrors->Mirror(i);
      if (!entry)
        continue;
      // The first default is only held in reserve while the search goes on, and a match anywhere
      // in the list replaces it. With a default entry A and an entry B for "X", the text "X" picks
      // B and "Q" picks A. With neither, the mirror is cleared.
      if (entry->IsDefault && !chosen)
        chosen = entry->SectionMirror;
      if (s->CompareCase ? entry->DataValue == text : SameText(entry->DataValue, text)) {
        chosen = entry->SectionMirror;
        break;
      }
    }
    // A choice that would close a circle is not applied.
    if (chosen && std::find(met.begin(), met.end(), chosen) != met.end())
      break;
    // The old mirror must be noted before SetMirror replaces it. This section's own is already in
    // FPreviousMirror and is left out of the chain.
    if (s != this)
      FChain.emplace_back(s, s->Mirror());
    s->SetMirror(chosen);
    auto* next = dynamic_cast<TDedaDataMirrorSection*>(chosen);
    if (!next)
      break;
    met.push_back(next);
    s = next;
  }
  // The base runs only after the mirrors are set, so that it works with the chosen sections.
  TDedaSection::InitData();
  if (Parent() && Parent() == Page())
    SaveAdjusted();
  FInitialised = true;
}

void TDedaDataMirrorSection::DoneData()
{
  if (!FInitialised)
    return;
  // The base finishes while the chosen mirrors are still in place; only then are the chained
  // sections put back, last one first.
  TDedaSection::DoneData();
  for (auto it = FChain.rbegin(); it != FChain.rend(); ++it)
    it->first->SetMirror(it->second);
  FChain.clear();
  // Only a mirror that was really switched is restored to its design before the previous one
  // returns.
  if (Mirror() != FPreviousMirror) {
    if (Mirror())
      Mirror()->RestoreDesigned();
    SetMirror(FPreviousMirror);
  }
  FInitialised = false;
}

void TDedaDataMirrorSection::ReplaceReference(TDedaComponent* oldComponent, TDedaComponent* newComponent)
{
  if (DataView && DataView == oldComponent)
    DataView = dynamic_cast<TDedaBaseDataView*>(newComponent);
  // Each entry is checked, since several data values may lead to the same section.
  for (int i = 0; FDataMirrors && i < FDataMirrors->Count(); ++i) {
    TDedaDataMirror* entry = FDataMirrors->Mirror(i);
    if (entry && entry->SectionMirror && entry->SectionMirror == oldComponent)
      entry->SectionMirror = dynamic_cast<TDedaSection*>(newComponent);
  }
  TDedaSection::ReplaceReference(oldComponent, newComponent);
}

void TDedaDataMirrorSection::SaveDesigned()
{
  TDedaSection::SaveDesigned();
  // Saves the list's address, not a copy, together with whether it was borrowed. From here on
  // FreeOwnList spares that list.
  FSaved = {Anchor(), CompareCase, DataField, FDataMirrors, FAdopted, DataView, DisplayOn, Tag()};
  FSavedValid = true;
}

void TDedaDataMirrorSection::PutBackOwnProperties()
{
  if (!FSavedValid)
    return;
  SetAnchor(FSaved.Anchor);
  CompareCase = FSaved.CompareCase;
  DataField = FSaved.DataField;
  // If printing brought in another list, it is deleted unless borrowed, and the designed one
  // returns with its own ownership mark. If the list is unchanged, deleting it here would destroy
  // the saved one.
  if (FDataMirrors != FSaved.DataMirrors) {
    if (!FAdopted)
      delete FDataMirrors;
    FDataMirrors = FSaved.DataMirrors;
    FAdopted = FSaved.Adopted;
  }
  DataView = FSaved.DataView;
  DisplayOn = FSaved.DisplayOn;
  SetTag(FSaved.Tag);
}

void TDedaDataMirrorSection::RestoreDesigned()
{
  // Own properties go back before the mirrors are undone and the base restores its part. DoneData
  // does nothing if no choice is open, so this may also be called on a section that was not
  // initialised.
  PutBackOwnProperties();
  DoneData();
  TDedaSection::RestoreDesigned();
}

void TDedaDataMirrorSection::RestoreAdjusted()
{
  // Does not call DoneData, so the mirror chosen by InitData is not undone here.
  PutBackOwnProperties();
  TDedaSection::RestoreAdjusted();
}

void TDedaDataMirrorSection::Print(TBaseReport* report)
{
  // If the choice was made earlier this returns at once, and the DoneData below still ends it.
  InitData();
  try {
    TDedaSection::Print(report);
  } catch (...) {
    // A failed print must also put the mirrors back, else the sections would keep this row's
    // choice; the error then goes on to the caller.
    DoneData();
    throw;
  }
  DoneData();
}

void InitRvCsDataUnit()
{
  // Keeps a second call from adding the same registration procedure again.
  static bool done = false;
  if (!done) {
    done = true;
    AddRegistrationProc("RVCL", RegisterRvCsDataComponents);
  }
}

}  // namespace ampwise
