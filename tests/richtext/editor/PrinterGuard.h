// A printer backend installed for the length of a test, with the editor's printer context.
#pragma once

#include <memory>
#include <utility>

#include "platform/graphics/PrinterBackend.h"
#include "richtext/model/WPDefs.h"

namespace ampwise::test {

// Installs `backend` for the guard's length, as TPrinterBackendGuard does. An edit control opens the
// library's printer context (the measuring canvas at the printer's resolution and the chosen printer)
// on the backend's printer; on leaving, the guard closes it too, so that controls of later tests lay
// out text as without that printer. Declare it before the controls, so that they end first.
class TTestPrinterBackend {
public:
  explicit TTestPrinterBackend(std::unique_ptr<TPrinterBackend> backend) : FGuard(std::move(backend)) {}
  ~TTestPrinterBackend()
  {
    WPPrinterClose();
    WPTPrinter = TWPTPrinter();
  }
  TTestPrinterBackend(const TTestPrinterBackend&) = delete;
  TTestPrinterBackend& operator=(const TTestPrinterBackend&) = delete;

private:
  TPrinterBackendGuard FGuard;
};

}  // namespace ampwise::test
