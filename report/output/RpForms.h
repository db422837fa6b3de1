// The report system's windows: InstallReportWindows makes the status, output-options and preview
// windows serve every TRvSystem's default window handlers.
#pragma once

namespace ampwise {

// Installs the window kit (once per process; later calls do nothing).
void InstallReportWindows();

}  // namespace ampwise
