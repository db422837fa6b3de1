/*
 * Installs the script engine's functions behind global hook pointers and adds the native table's
 * registration under a name. InitScriptRuntime has to run before code that relies on these hooks.
 */
#include "platform/core/Exceptions.h"
#include "report/project/RvClass.h"
#include "report/script/RvScriptCompiler.h"
#include "report/script/RvScriptModule.h"
#include "report/script/RvScriptNative.h"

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
  LinkModuleProc = [](TDedaModule* module) { LinkModule(module); };
  // A hook installed earlier is kept here, while the other hooks are overwritten on every call.
  if (!RegisterNativeProc)
    RegisterNativeProc = [](TDedaNativeFunction code, const AnsiString& name, const AnsiString& moduleName) {
      RegisterNative(code, name, moduleName);
    };
  UnregisterNativeProc = [](const AnsiString& name, const AnsiString& moduleName) {
    UnregisterNative(name, moduleName);
  };
  EnumCompilersProc = [](TStrings* list) { EnumCompilers(list); };
  // Calling this function again sets the hooks anew but adds the registration procedure just once.
  static bool registered = false;
  if (!registered) {
    registered = true;
    AddRegistrationProc("RVCL", RegisterNativeTable);
  }
}

}  // namespace ampwise
