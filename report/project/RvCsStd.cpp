#include "report/project/RvCsStd.h"

#include "report/output/RpBase.h"

namespace ampwise {

// ---- TDedaPrintEvent ----

TClass TDedaPrintEvent::StaticClass()
{
  return DefineClass<TDedaPrintEvent, TDedaSimpleEvent>("TDedaPrintEvent", [](TPropertyBuilder<TDedaPrintEvent>& p) {
    p.Property("Report", ClassTypeInfo<TBaseReport>(), &TDedaPrintEvent::Report, &TDedaPrintEvent::Report);
  });
}

void TDedaPrintEvent::PushParams() { PushParam(TDedaModuleParam::OfComponent(Report)); }

}  // namespace ampwise
