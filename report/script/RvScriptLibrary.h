// The native function library: the table of the 727 native functions that scripts call, in
// registration order, and its registration.
#pragma once

#include <span>

#include "report/project/RvClass.h"

namespace ampwise {

// One row of the table: the function, its upper-case script name and its module name.
struct TDedaFuncItem {
  TDedaNativeFunction Code;
  const char* Name;
  const char* ModuleName;
};

// The rows of every module in table order: "SYSFUNC", "RVBASE", "RVCLASS", "RVCSBARS", "RVCSDATA",
// "RVCSDRAW", "RVCSRPT", "RVCSSTD", "RVDATA", "RVPROJ".
std::span<const TDedaFuncItem> NativeFunctionTable();

// The rows of one module, in table order (defined beside each module's wrappers).
std::span<const TDedaFuncItem> SysFuncNatives();
std::span<const TDedaFuncItem> ReportNatives();
std::span<const TDedaFuncItem> ComponentNatives();

}  // namespace ampwise
