/*
 * Joins the native function rows of the three providers into one table, which is built on the
 * first request and shared afterwards, and raises the errors that native calls report under a
 * function's name or as cast and range failures.
 */
#include "report/script/RvScriptLibrary.h"

#include <vector>

#include "platform/core/Exceptions.h"
#include "platform/core/SysUtils.h"
#include "report/output/RpDefine.h"
#include "report/script/RvScriptNativeWrap.h"

namespace ampwise {

void RaiseNativeAccessViolation(const char* name)
{
  throw EAccessViolation(Format(Translate("Access violation in %s"), {AnsiString(name)}));
}

void RaiseNativeInvalidCast()
{
  throw EInvalidCast(Translate("Invalid class typecast"));
}

void RaiseNativeNotAvailable(const char* name)
{
  RaiseReportError(Format(Translate("Native function not available: %s"), {AnsiString(name)}));
}

void RaiseNativeRangeError()
{
  throw ERangeError(Translate("Range check error"));
}

std::span<const TDedaFuncItem> NativeFunctionTable()
{
  // The order of the three parts here fixes the table order. The vector is never changed after
  // this, so returned spans stay valid.
  static const std::vector<TDedaFuncItem> table = [] {
    std::vector<TDedaFuncItem> rows;
    for (std::span<const TDedaFuncItem> part : {SysFuncNatives(), ReportNatives(), ComponentNatives()})
      rows.insert(rows.end(), part.begin(), part.end());
    return rows;
  }();
  return table;
}

}  // namespace ampwise
