// The data components of a report page: data texts and data memos, the calculation components
// (totals, operations and their controller) and data mirror sections that choose their content by
// a data value.
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "report/project/RvCsStd.h"

namespace ampwise {

class TDedaBaseDataView;

// A text whose value is a data text evaluated while a report runs, optionally looked up in a second
// view. Its own Text is inert.
class TDedaDataText : public TDedaText {
  AMPWISE_CLASS(TDedaDataText)
  explicit TDedaDataText(TComponent* owner);

  AnsiString DataField;
  TDedaBaseDataView* DataView = nullptr;
  TDedaBaseDataView* LookupDataView = nullptr;
  AnsiString LookupField;
  AnsiString LookupDisplay;
  AnsiString LookupInvalid;

  void SetText(const AnsiString& value) override {}
  // The data text while printing; outside a run the designer's description.
  AnsiString GetText() override;
  void ReplaceReference(TDedaComponent* oldComponent, TDedaComponent* newComponent) override;
};

class TDedaDataMemo : public TDedaMemo {
  AMPWISE_CLASS(TDedaDataMemo)
  explicit TDedaDataMemo(TComponent* owner) : TDedaMemo(owner) {}

  AnsiString DataField;
  TDedaBaseDataView* DataView = nullptr;

  // The data text while printing, else "[" + DataField (or the name) + "]".
  AnsiString GetText() override;
  void ReplaceReference(TDedaComponent* oldComponent, TDedaComponent* newComponent) override;
};

enum TDedaCalcType : uint8_t { ctCount, ctSum, ctMin, ctMax, ctAverage };
enum TDedaDisplayType : uint8_t { dtNumericFormat, dtDateTimeFormat };
enum TDedaCalcOperator : uint8_t { coAdd, coSub, coMul, coDiv, coMod, coExp, coGreater, coLesser, coAverage };
enum TDedaCalcFunction : uint8_t {
  cfNone, cfTrunc, cfFrac, cfRound, cfNeg, cfAbs, cfSin, cfCos, cfArcTan, cfSqr, cfSqrt, cfInc, cfDec, cfRandom,
  cfRound1, cfRound2, cfRound3, cfRound4, cfRound5, cfSecsToTime, cfMinsToTime, cfHoursToTime, cfTimeToSecs,
  cfTimeToMins, cfTimeToHours, cfPercent
};

// `value` through a calculation function; a result outside the function's domain or not finite
// leaves `value` as it was.
long double ApplyCalcFunction(long double value, TDedaCalcFunction function);
// a `op` b; an operation that faults (zero divisor of coMod, a power without a real result, an
// overflow) gives 0, and coDiv by exactly 0 gives 0.
long double ApplyCalcOperator(long double a, long double b, TDedaCalcOperator op);

// The value a "CalcInitData" notification carries.
class TDedaCalcInitValue : public TObject {
public:
  explicit TDedaCalcInitValue(long double value) : Value(value) {}
  AnsiString ClassName() const override { return "TDedaCalcInitValue"; }
  long double Value;
};

// The running count and value of a total, as a calc text and a calc total keep them.
struct TDedaTotal {
  TDedaCalcType CalcType = ctSum;
  bool CountBlanks = true;
  bool CountNulls = false;
  AnsiString CountValue;
  int32_t TotalCount = 0;
  long double TotalValue = 0;

  // One row of value `x` (valid: not null) whose data text is `text`.
  void Accumulate(long double x, bool valid, const AnsiString& text);
  // Starts again from `value` (0 for none).
  void Init(long double value);
  long double Result() const;
};

// Holds a value other calculations take as a source and publishes it into a project parameter or a
// report variable when it prints.
class TDedaCalcVariable : public TDedaComponent {
  AMPWISE_CLASS(TDedaCalcVariable)
  explicit TDedaCalcVariable(TComponent* owner) : TDedaComponent(owner) {}
  ~TDedaCalcVariable() override;

  AnsiString DestParam;
  AnsiString DestPIVar;
  AnsiString DisplayFormat;
  TDedaDisplayType DisplayType = dtNumericFormat;
  std::unique_ptr<TDedaFloatEvent> FOnGetValue;

  virtual long double GetValue() = 0;
  virtual bool GetIsNull() { return false; }
  // Nothing is drawn: the formatted value goes to DestParam and DestPIVar.
  void PrintSelf(TBaseReport* report) override;
};

// Combines two sources with an operator.
class TDedaCalcOp : public TDedaCalcVariable {
  AMPWISE_CLASS(TDedaCalcOp)
  explicit TDedaCalcOp(TComponent* owner) : TDedaCalcVariable(owner) {}

  struct TSource {
    TDedaCalcVariable* CalcVar = nullptr;
    AnsiString DataField;
    TDedaBaseDataView* DataView = nullptr;
    long double Value = 0;
    TDedaCalcFunction Function = cfNone;
  };
  TSource Src1;
  TSource Src2;
  TDedaCalcOperator Operator = coAdd;
  TDedaCalcFunction ResultFunction = cfNone;

  long double GetValue() override;
  bool GetIsNull() override;
  void ReplaceReference(TDedaComponent* oldComponent, TDedaComponent* newComponent) override;
};

// What calc texts and calc totals share: the total and the components that drive it.
class TDedaTotalLink {
public:
  TDedaTotalLink(TDedaComponent* self, TObject* data) : FSelf(self), FData(data) {}
  TDedaComponent* Controller() const { return FController; }
  TDedaComponent* Initializer() const { return FInitializer; }
  // Moves the handler from the old component's listeners to the new one's.
  void SetController(TDedaComponent* value, void (*handler)(TObject*, TObject*, TObject*));
  void SetInitializer(TDedaComponent* value, void (*handler)(TObject*, TObject*, TObject*));
  // Forgets a component that is being destroyed.
  void Forget(TComponent* component);
  void Detach(void (*newData)(TObject*, TObject*, TObject*), void (*initData)(TObject*, TObject*, TObject*));

private:
  TDedaComponent* FSelf;
  TObject* FData;
  TDedaComponent* FController = nullptr;
  TDedaComponent* FInitializer = nullptr;
};

// A text that prints a total over the rows a report prints.
class TDedaCalcText : public TDedaText {
  AMPWISE_CLASS(TDedaCalcText)
  explicit TDedaCalcText(TComponent* owner);
  ~TDedaCalcText() override;

  TDedaTotal Total;
  TDedaBaseDataView* DataView = nullptr;
  AnsiString DataField;
  AnsiString DisplayFormat;
  TDedaDisplayType DisplayType = dtNumericFormat;
  bool RunningTotal = false;
  std::unique_ptr<TDedaFloatEvent> FOnCalcValue;

  TDedaComponent* Controller() const { return FLink.Controller(); }
  void SetController(TDedaComponent* value);
  TDedaComponent* Initializer() const { return FLink.Initializer(); }
  void SetInitializer(TDedaComponent* value);
  long double GetValue() const { return Total.Result(); }

  void SetText(const AnsiString& value) override {}
  // The formatted total while printing ("undefined" for an average of no rows), else "Sum(field)".
  AnsiString GetText() override;
  void BeforeReport() override;
  void PrintSelf(TBaseReport* report) override;
  void ReplaceReference(TDedaComponent* oldComponent, TDedaComponent* newComponent) override;
  // Streams that name the controller "ControllerBand" are read into Controller.
  void OverrideProperties(TDedaFiler* filer) override;
  void Notification(TComponent* component, TOperation operation) override;

private:
  static void HandleNewData(TObject* data, TObject* sender, TObject* parameter);
  static void HandleInitData(TObject* data, TObject* sender, TObject* parameter);
  TDedaTotalLink FLink;
};

// A total that prints nothing.
class TDedaCalcTotal : public TDedaCalcVariable {
  AMPWISE_CLASS(TDedaCalcTotal)
  explicit TDedaCalcTotal(TComponent* owner);
  ~TDedaCalcTotal() override;

  TDedaTotal Total;
  TDedaCalcVariable* CalcVar = nullptr;
  TDedaBaseDataView* DataView = nullptr;
  AnsiString DataField;
  bool RunningTotal = false;
  std::unique_ptr<TDedaFloatEvent> FOnCalcValue;

  TDedaComponent* Controller() const { return FLink.Controller(); }
  void SetController(TDedaComponent* value);
  TDedaComponent* Initializer() const { return FLink.Initializer(); }
  void SetInitializer(TDedaComponent* value);

  long double GetValue() override;
  void BeforeReport() override;
  void PrintSelf(TBaseReport* report) override;
  void ReplaceReference(TDedaComponent* oldComponent, TDedaComponent* newComponent) override;
  void OverrideProperties(TDedaFiler* filer) override;
  void Notification(TComponent* component, TOperation operation) override;

private:
  static void HandleNewData(TObject* data, TObject* sender, TObject* parameter);
  static void HandleInitData(TObject* data, TObject* sender, TObject* parameter);
  TDedaTotalLink FLink;
};

// Whenever it prints: starts the totals it initialises from its value, then adds one row to those
// it controls.
class TDedaCalcController : public TDedaComponent {
  AMPWISE_CLASS(TDedaCalcController)
  explicit TDedaCalcController(TComponent* owner) : TDedaComponent(owner) {}
  ~TDedaCalcController() override;

  TDedaCalcVariable* InitCalcVar = nullptr;
  AnsiString InitDataField;
  long double InitValue = 0;

  void PrintSelf(TBaseReport* report) override;
  void AddListener(const AnsiString& name, const TDedaMethod& method) override;
  void RemoveListener(const AnsiString& name, const TDedaMethod& method) override;
  bool SupportsListener(const AnsiString& name) override;
  void ReplaceReference(TDedaComponent* oldComponent, TDedaComponent* newComponent) override;

private:
  std::unique_ptr<TDedaMethodList> FNewDataListeners;
  std::unique_ptr<TDedaMethodList> FInitDataListeners;
};

// One choice of a data mirror section.
class TDedaDataMirror : public TPersistent {
  AMPWISE_CLASS(TDedaDataMirror)
  TDedaDataMirror() = default;
  AnsiString DataValue;
  TDedaSection* SectionMirror = nullptr;
  bool IsDefault = false;
};

class TDedaDataMirrorList : public TDedaPersistentList {
  AMPWISE_CLASS(TDedaDataMirrorList)
  TDedaDataMirrorList() = default;
  TDedaDataMirror* Mirror(int index) const { return static_cast<TDedaDataMirror*>(Item(index)); }
  TPersistent* CreateItem(const AnsiString& className, TComponent* owner) override;
};

// A section that shows, per data row, the children of the section its data value chooses.
class TDedaDataMirrorSection : public TDedaSection {
  AMPWISE_CLASS(TDedaDataMirrorSection)
  explicit TDedaDataMirrorSection(TComponent* owner);
  ~TDedaDataMirrorSection() override;

  TDedaBaseDataView* DataView = nullptr;
  AnsiString DataField;
  bool CompareCase = false;
  std::unique_ptr<TDedaStringEvent> FOnMirrorValue;

  TDedaDataMirrorList* DataMirrors() const { return FDataMirrors; }
  // While printing the list itself is taken (and not freed); otherwise its entries are copied.
  void SetDataMirrors(TDedaDataMirrorList* value);

  // Chooses the mirror for the current data; a chain that would come back to one of its sections
  // stops before it.
  void InitData() override;
  // Undoes the choice.
  void DoneData() override;
  void ReplaceReference(TDedaComponent* oldComponent, TDedaComponent* newComponent) override;
  void SaveDesigned() override;
  void RestoreDesigned() override;
  void RestoreAdjusted() override;
  void Print(TBaseReport* report) override;

private:
  struct TOwnProperties {
    uint8_t Anchor = 0;
    bool CompareCase = false;
    AnsiString DataField;
    TDedaDataMirrorList* DataMirrors = nullptr;
    bool Adopted = false;
    TDedaBaseDataView* DataView = nullptr;
    TDisplayOn DisplayOn = doParent;
    int Tag = 0;
  };
  void PutBackOwnProperties();
  void FreeOwnList();

  TDedaDataMirrorList* FDataMirrors = nullptr;
  bool FAdopted = false;
  bool FInitialised = false;
  TDedaControl* FPreviousMirror = nullptr;
  // Sections further down the chain with the mirror each had before the choice.
  std::vector<std::pair<TDedaDataMirrorSection*, TDedaControl*>> FChain;
  TOwnProperties FSaved;
  bool FSavedValid = false;
};

// Adds the "RVCL" procedure of this unit to the registration list (once).
void InitRvCsDataUnit();

}  // namespace ampwise
