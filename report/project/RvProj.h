// Reports and the project manager: the root of a report project, its report units and the
// references a stream reader leaves waiting until their targets are loaded.
#pragma once

#include <memory>
#include <string_view>

#include "report/project/RvClass.h"

namespace ampwise {

// A report of a project. Its pages, execution and layout join it with report execution.
class TDedaReport : public TDedaProjectItem {
  AMPWISE_CLASS(TDedaReport)
  explicit TDedaReport(TComponent* owner);
};

// The root of a report project. Lengths are stored in inches; UnitsFactor (report units per inch)
// converts only for display and input.
class TDedaProjectManager : public TDedaProjectItem {
  AMPWISE_CLASS(TDedaProjectManager)

  explicit TDedaProjectManager(TComponent* owner);
  ~TDedaProjectManager() override;

  double UnitsFactor() const { return FUnitsFactor; }
  // Ignored unless above 0.
  void SetUnitsFactor(double value);
  TDedaReport* CurrentReport = nullptr;
  // True while one of the project's reports runs.
  bool Printing = false;
  // The real project while an execution copy is read; "*" references are looked up there.
  TDedaProjectManager* MasterProject = nullptr;

  // Waiting references of a load. The key is `name` when it holds a ".", else root's name, "."
  // and `name`.
  void AddForwardRef(const AnsiString& name, TComponent* root, int index, const TPropInfo* prop, TObject* instance);
  // Satisfies the references waiting for `component` (key: its owner's name, "." and its name).
  void ComponentLoaded(TDedaComponent* component);
  void AddRename(const AnsiString& oldName, TDedaComponent* component);
  // Assigns what can be found now and drops the rest, then frees the lists.
  void ResolveForwardRefs();
  // Drops the waiting references whose instance `drop` selects (an object about to be freed).
  void DropForwardRefs(const std::function<bool(TObject* instance)>& drop);
  int ForwardRefCount() const;

  // "Owner.Name" or "Name" (owned by `defaultOwner`, or the project manager without one); owners
  // are the current report's pages, then the project's items; nullptr when not found.
  TDedaComponent* FindDedaComponent(const AnsiString& name, TComponent* defaultOwner);
  // The base name and the first number 1..9999 free within `owner`. In the class-name form `name`
  // is "wanted|ShortClass": the wanted name itself when it is free, else the short class name as base.
  AnsiString MakeUniqueName(const AnsiString& name, TComponent* owner, bool classNameForm);

private:
  double FUnitsFactor = 1.0;
  std::unique_ptr<TStringList> FForwardRefs;
  std::unique_ptr<TStringList> FRenames;
};

// Adds the "RVCL" procedure of this unit to the registration list (once).
void InitRvProjUnit();

}  // namespace ampwise
