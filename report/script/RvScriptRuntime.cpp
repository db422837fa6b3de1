#include "platform/core/Exceptions.h"
#include "report/script/RvScriptModule.h"

// FIXME: the report component model (EDedaCompiler, the module hooks) is being built beside this
// run time; until its header exists, compile errors use a stand-in class and no hook is filled.
#if __has_include("report/project/RvClass.h")
#include "report/project/RvClass.h"
#define AMPWISE_HAS_COMPONENT_MODEL 1
#else
namespace ampwise {
AMPWISE_EXCEPTION(EDedaCompiler, Exception);
}
#endif

namespace ampwise {

void RaiseCompilerError(const AnsiString& message)
{
  throw EDedaCompiler(message);
}

void InitScriptRuntime()
{
}

}  // namespace ampwise
