// What the program sets up before its first window: the report side's parts that are not windows.
#pragma once

namespace ampwise {

// Installs the script run time, so report projects that carry compiled event scripts run them.
// Called once, before the first report project object exists (that one registers the script
// library's native functions).
void InstallReportScripts();

}  // namespace ampwise
