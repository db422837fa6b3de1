#include "platform/core/Exceptions.h"
#include "report/project/RvClass.h"
#include "report/script/RvScriptModule.h"

namespace ampwise {

void RaiseCompilerError(const AnsiString& message)
{
  throw EDedaCompiler(message);
}

void InitScriptRuntime()
{
  CreateModuleProc = [](TStream* stream, TDedaProjectItem* item, TDedaProjectItem* ownerItem) {
    return std::unique_ptr<TDedaModule>(TRCPUModule::Create(stream, item, ownerItem));
  };
  InitModuleDataProc = [](TDedaProjectItem* item) { InitModuleData(item); };
}

}  // namespace ampwise
