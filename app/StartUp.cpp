/*
 * Sets up the report script run time with one call.
 */
#include "app/StartUp.h"

#include "report/script/RvScriptModule.h"

namespace ampwise {

void InstallReportScripts()
{
  InitScriptRuntime();
}

}  // namespace ampwise
